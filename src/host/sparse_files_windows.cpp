// Holes on Windows: a file written with holes is first marked sparse (FSCTL_SET_SPARSE), so
// that NTFS allocates nothing for them; where the file system has no sparse files (FAT, exFAT)
// the skipped bytes are zeros it writes itself. Sparse local files are read whole.
#include "host/sparse_files.h"

// <windows.h> (through windows_host.h) before <winioctl.h>, which needs its types.
#include "host/windows_host.h"

#include <io.h>
#include <winioctl.h>

#include <cerrno>
#include <cstdint>

#include "host/last_error.h"

namespace tarvolix::host {

namespace {

int descriptorOf(const File& file) {
  return static_cast<int>(file.handle());
}

// NTFS keeps holes in units of 16 clusters, 64 KiB on a volume of 4 KiB clusters: a shorter
// run of zeros would take its unit anyway.
constexpr std::uint64_t kSparseUnit = 64 * 1024;

}  // namespace

std::uint64_t holeSize(const File& file) {
  (void)file;
  return kSparseUnit;
}

Status skipHole(const File& file, std::uint64_t count) {
  if (count > static_cast<std::uint64_t>(INT64_MAX)) return EFBIG;
  // Marking a file sparse again changes nothing; a file system that cannot refuses, and the
  // skipped bytes are then zeros on its disk.
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptorOf(file)));
  DWORD returned = 0;
  DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  if (_lseeki64(descriptorOf(file), static_cast<__int64>(count), SEEK_CUR) < 0) {
    return lastError();
  }
  return 0;
}

Status endAtWritePosition(const File& file) {
  __int64 here = _lseeki64(descriptorOf(file), 0, SEEK_CUR);
  if (here < 0) return lastError();
  return _chsize_s(descriptorOf(file), here);
}

Status findData(const File& file, std::uint64_t& hole, std::uint64_t& data) {
  (void)file;
  hole = 0;
  data = UINT64_MAX;
  return 0;
}

}  // namespace tarvolix::host
