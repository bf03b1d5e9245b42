# Writes the C++ source that carries the compiled message catalogs inside the Windows
# executable, so that it speaks every language of po/ with nothing installed beside it:
#   cmake -DFOLDER=DIR -DLANGUAGES="ja;..." -DOUTPUT=SOURCE -P write_built_in_catalogs.cmake
# (DIR holds LANG.mo for each language).
set(source "// Made by cmake/write_built_in_catalogs.cmake from the compiled catalogs; not to be edited.\n")
string(APPEND source "#include \"host/built_in_catalogs.h\"\n\nnamespace tarvolix::host {\n\nnamespace {\n\n")
set(rows "")
foreach(language ${LANGUAGES})
  file(READ "${FOLDER}/${language}.mo" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n" bytes "${bytes}")
  string(MAKE_C_IDENTIFIER "${language}" symbol)
  string(APPEND source "const char catalog_${symbol}[] = {\n${bytes}'\\0'};\n\n")
  string(APPEND rows "    {\"${language}\", std::string_view(catalog_${symbol}, ${size})},\n")
endforeach()
string(APPEND source "}  // namespace\n\nconst std::vector<BuiltInCatalog>& builtInCatalogs() {\n")
string(APPEND source "  static const std::vector<BuiltInCatalog> catalogs = {\n${rows}  };\n")
string(APPEND source "  return catalogs;\n}\n\n}  // namespace tarvolix::host\n")
file(WRITE "${OUTPUT}.new" "${source}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
