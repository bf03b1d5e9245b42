// Writing a local file out of an image with holes: bytes through the host's writes, runs of
// zeros by moving the write position, and the length set when the file ends in a hole.
#include "tool/sparse_writing.h"

#include "host/sparse_files.h"

namespace tarvolix {

namespace {

int writeBytes(void* writing, const std::uint8_t* bytes, std::size_t count) {
  auto& into = *static_cast<SparseWriting*>(writing);
  into.endsInHole = false;
  return host::writeFile(into.file, bytes, count).errorNumber();
}

int leaveHole(void* writing, std::uint64_t count) {
  auto& into = *static_cast<SparseWriting*>(writing);
  into.endsInHole = true;
  return host::skipHole(into.file, count).errorNumber();
}

}  // namespace

ContentsDrain SparseWriting::drain() {
  return ContentsDrain{writeBytes, holeSize > 0 ? leaveHole : nullptr, holeSize, this};
}

host::Status SparseWriting::finish() const {
  return endsInHole ? host::endAtWritePosition(file) : host::Status();
}

}  // namespace tarvolix
