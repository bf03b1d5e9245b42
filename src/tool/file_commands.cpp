// The file commands: -x copies a file out of the image, -c copies one in, -d deletes one
// and -e tests whether a file or folder exists.
#include <cstdint>
#include <memory>
#include <new>

#include "host/host.h"
#include "tool/commands.h"
#include "tool/parent_search.h"

namespace {

// The first file (never a folder) whose path matches, in table order.
std::optional<std::size_t> findFile(const EntryTable& table, std::u16string_view path) {
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    const Entry& entry = table.entries[i];
    if (entry.isFile() && equalsNoCase(entry.path, path)) return i;
  }
  return std::nullopt;
}

// The local file of -x and -c: the last component of the path, in the narrow code page.
// Empty when that name could reach anything but a file of the current directory (".", "..",
// a folder separator, a drive or stream colon, an embedded NUL) or does not fit the name
// buffer.
std::string localFileName(std::u16string_view path) {
  std::string name = host::wideToNarrow(path.substr(path.rfind(u'\\') + 1));
  if (name == "." || name == ".." || name.size() > kMaxPathUnits ||
      name.find_first_of(std::string_view("/:\0", 3)) != std::string::npos) {
    return {};
  }
  return name;
}

Stop readError() {
  return stopWith(2, "ファイル読み取りエラー\n");
}

// Reads a whole local file into `contents`, refusing one larger than an entry can hold.
std::optional<Stop> readLocalFile(const std::string& name,
                                  std::unique_ptr<std::uint8_t[]>& contents, std::int32_t& size) {
  host::File file;
  if (host::openRegularFileForReading(name, file) != 0) {
    return stopWith(2, "ファイルオープンエラー\n");
  }
  std::uint64_t fileSize = 0;
  if (host::fileSize(file, fileSize) != 0 || fileSize > INT32_MAX) {
    host::closeFile(file);
    return readError();
  }
  contents.reset(new (std::nothrow) std::uint8_t[fileSize]);
  std::size_t total = 0;
  while (contents && total < fileSize) {
    std::size_t got = 0;
    if (host::readFile(file, contents.get() + total, fileSize - total, got) != 0 || got == 0) {
      break;
    }
    total += got;
  }
  host::closeFile(file);
  if (!contents || total < fileSize) return readError();
  size = static_cast<std::int32_t>(fileSize);
  return std::nullopt;
}

Stop fileNotFound() {
  return stopWith(1, "ファイルが見つかりません\n");
}

}  // namespace

std::optional<Stop> extractFile(CommandContext& context) {
  const EntryTable& table = context.image.table;
  std::optional<std::size_t> found = findFile(table, context.parameters.ceName);
  if (!found) return fileNotFound();
  const Entry& entry = table.entries[*found];

  Stop createError = stopWith(2, "ファイル作成エラー\n");
  std::string localName = localFileName(context.parameters.ceName);
  if (localName.empty()) return createError;
  // The contents go to a new file that replaces the local one only once complete, so a
  // failed copy leaves neither a truncated file nor a damaged earlier one.
  host::Replacement replacement;
  if (host::beginCreateOrReplace(localName, replacement) != 0) return createError;
  int error = 0;
  if (entry.size > 0) {
    error =
        host::writeFile(replacement.file, entry.data.get(), static_cast<std::size_t>(entry.size));
  }
  if (error == 0) error = host::syncFile(replacement.file);
  if (error == 0) error = host::closeFile(replacement.file);
  if (error != 0) {
    host::abandonReplacement(replacement);
    return stopWith(2, "ファイル書き込みエラー\n");
  }
  if (host::commitReplacement(replacement) != 0) {
    host::abandonReplacement(replacement);
    return createError;
  }
  return std::nullopt;
}

std::optional<Stop> copyFileIn(CommandContext& context) {
  const RunParameters& parameters = context.parameters;
  const std::u16string& ceName = parameters.ceName;
  std::vector<Entry>& entries = context.image.table.entries;
  if (ceName.back() == u'\\') return stopWith(2, "エラー: ファイル名がありません\n");
  std::size_t prefixLength = ceName.rfind(u'\\') + 1;

  ParentRun run = findParentRun(context.image.table, ceName, prefixLength);
  std::optional<std::size_t> replaced;
  if (run.parent) {
    for (std::size_t i = *run.parent + 1; i < run.end; ++i) {
      const Entry& entry = entries[i];
      if (entry.isFolder() && entry.path.size() == ceName.size() + 1 &&
          prefixEqualsNoCase(entry.path, ceName, ceName.size())) {
        return stopWith(1, "同名のフォルダがあります\n");
      }
      if (entry.isFile() && equalsNoCase(entry.path, ceName)) {
        replaced = i;
        break;
      }
    }
  }
  if (!run.parent) return stopWith(1, "ディレクトリが見つかりません\n");
  if (!replaced) {
    if (auto stop = checkRoomForEntry(context.image.table)) return stop;
  }

  std::string localName = localFileName(ceName);
  if (localName.empty()) return stopWith(2, "ファイルオープンエラー\n");
  std::unique_ptr<std::uint8_t[]> contents;
  std::int32_t size = 0;
  if (auto stop = readLocalFile(localName, contents, size)) return stop;

  if (!replaced) {
    Entry added;
    added.type = File;
    added.attributes = static_cast<std::uint32_t>(parameters.attributes);
    added.path = pathInParent(entries[*run.parent], ceName, prefixLength);
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(run.end), std::move(added));
    replaced = run.end;
  } else if (parameters.attributesGiven) {
    entries[*replaced].attributes = static_cast<std::uint32_t>(parameters.attributes);
  }
  Entry& entry = entries[*replaced];
  FileTime now = host::currentFileTime();
  entry.times = {now, now, now};
  entry.data = std::move(contents);
  entry.size = size;
  context.modified = true;
  return std::nullopt;
}

std::optional<Stop> deleteFile(CommandContext& context) {
  std::vector<Entry>& entries = context.image.table.entries;
  std::optional<std::size_t> found = findFile(context.image.table, context.parameters.ceName);
  if (!found) return fileNotFound();
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*found));
  context.modified = true;
  return std::nullopt;
}

std::optional<Stop> testExists(CommandContext& context) {
  for (const Entry& entry : context.image.table.entries) {
    if (equalsNoCase(entry.path, context.parameters.ceName)) return Stop{0, ""};
  }
  return Stop{1, ""};
}
