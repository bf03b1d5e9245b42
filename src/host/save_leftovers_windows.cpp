// The leftovers of cut-short saves on Windows: IMAGE.tarvolix-PID-N.tmp beside the file the
// image's name resolves to, each removed unless the process that made it still runs, and never
// a folder or a reparse point.
#include <cwchar>
#include <string>

#include "host/save_leftovers.h"
#include "host/windows_host.h"

namespace tarvolix::host {

namespace {

// As new_file_windows.cpp names a new image: as much of the target's last name as leaves room
// for the suffix.
constexpr std::size_t kKeptNameUnits = 200;

bool processRuns(unsigned long id) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return runs;
}

}  // namespace

void removeSaveLeftovers(const OpenedImage& image, std::vector<LocalName>& removed) {
  if (!image.editing || image.resolvedName.empty()) return;
  const std::wstring folder = folderOf(image.resolvedName);
  std::wstring stem = image.resolvedName.substr(folder.size(), kKeptNameUnits);
  if (!stem.empty() && stem.back() >= 0xD800 && stem.back() <= 0xDBFF) stem.pop_back();
  const std::wstring prefix = stem + L".tarvolix-";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + prefix + L"*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    std::wstring name = found.cFileName;
    unsigned long process = 0;
    unsigned counter = 0;
    wchar_t rest[8] = {};
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        std::swscanf(name.c_str() + prefix.size(), L"%lx-%x%7ls", &process, &counter, rest) != 3 ||
        std::wstring(rest) != L".tmp" || processRuns(process)) {
      continue;
    }
    if (DeleteFileW((folder + name).c_str())) {
      removed.push_back(LocalName::fromNative(folder + name));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace tarvolix::host
