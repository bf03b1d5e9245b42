# The Windows executable carries its message catalogs: each po/LANG.po compiled with msgfmt
# --check, as for POSIX, and their bytes written into a source of the host library.
find_program(TARVOLIX_MSGFMT msgfmt)
if(NOT TARVOLIX_MSGFMT)
  message(FATAL_ERROR "msgfmt not found: install gettext (apt-get install gettext)")
endif()
set(catalog_folder ${CMAKE_BINARY_DIR}/catalogs)
set(compiled "")
foreach(language ${TARVOLIX_LANGUAGES})
  add_custom_command(OUTPUT ${catalog_folder}/${language}.mo
    COMMAND ${CMAKE_COMMAND} -E make_directory ${catalog_folder}
    COMMAND ${TARVOLIX_MSGFMT} --check -o ${catalog_folder}/${language}.mo
            ${PROJECT_SOURCE_DIR}/po/${language}.po
    DEPENDS ${PROJECT_SOURCE_DIR}/po/${language}.po
    COMMENT "Compiling the ${language} message catalog" VERBATIM)
  list(APPEND compiled ${catalog_folder}/${language}.mo)
endforeach()
add_custom_command(OUTPUT ${catalog_folder}/built_in_catalogs.cpp
  COMMAND ${CMAKE_COMMAND} -DFOLDER=${catalog_folder} "-DLANGUAGES=${TARVOLIX_LANGUAGES}"
          -DOUTPUT=${catalog_folder}/built_in_catalogs.cpp
          -P ${PROJECT_SOURCE_DIR}/cmake/write_built_in_catalogs.cmake
  DEPENDS ${compiled} ${PROJECT_SOURCE_DIR}/cmake/write_built_in_catalogs.cmake
  COMMENT "Building the message catalogs into the executable" VERBATIM)
target_sources(tarvolix_host PRIVATE ${catalog_folder}/built_in_catalogs.cpp)
