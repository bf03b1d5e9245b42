// Compares local files with the image's files they are to replace: the image's contents are
// decoded again in one forward pass and each piece is compared with the local file's next.
#include "tool/unchanged_files.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "host/files.h"
#include "host/local_tree.h"

namespace tarvolix {

namespace {

constexpr int kDiffers = 1;  // the drain's "error" that stops a copy at the first difference

struct Comparison {
  host::File local;
  std::unique_ptr<std::uint8_t[]> piece;
  std::size_t capacity = 0;
};

// Takes the next `count` bytes of the local file and compares them with the image's.
int compareWithLocal(void* context, const std::uint8_t* bytes, std::size_t count) {
  auto& comparison = *static_cast<Comparison*>(context);
  if (comparison.capacity < count) {
    comparison.piece.reset(new std::uint8_t[count]);
    comparison.capacity = count;
  }
  for (std::size_t done = 0; done < count;) {
    std::size_t got = 0;
    if (host::readFile(comparison.local, comparison.piece.get() + done, count - done, got) ||
        got == 0) {
      return kDiffers;
    }
    done += got;
  }
  return std::memcmp(comparison.piece.get(), bytes, count) == 0 ? 0 : kDiffers;
}

}  // namespace

std::vector<std::size_t> unchangedFiles(const EntryTable& table, std::vector<Replacing> replacing,
                                        ImageContents& contents) {
  std::erase_if(replacing,
                [&](const Replacing& file) { return table[file.index].origin != Origin::image; });
  // The image is read once, forwards: in the order its contents lie there.
  std::sort(replacing.begin(), replacing.end(), [&](const Replacing& a, const Replacing& b) {
    return table[a.index].imageOffset < table[b.index].imageOffset;
  });
  std::vector<std::size_t> unchanged;
  for (const Replacing& file : replacing) {
    const Entry& entry = table[file.index];
    Comparison comparison;
    host::Status error =
        file.pathInFolder.empty()
            ? host::openRegularFileForReading(file.localName, comparison.local)
            : host::openLocalFileInTree(file.localName, file.pathInFolder, comparison.local);
    if (error) continue;
    host::LocalFileInfo info;
    if (host::inspectOpenFile(comparison.local, info) || info.identity != file.identity ||
        info.size != static_cast<std::uint64_t>(entry.size)) {
      continue;
    }
    if (entry.size > 0 && contents.copyOf(entry, compareWithLocal, &comparison)) continue;
    unchanged.push_back(file.index);
  }
  return unchanged;
}

}  // namespace tarvolix
