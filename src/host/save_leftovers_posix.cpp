// The leftovers of cut-short saves on POSIX systems: IMAGE.tarvolix- and six letters beside the
// file the image's name resolves to, found in the image's folder as it is held, removed with
// unlinkat after a look at what each is, never through a link.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "host/image_lock_parts.h"
#include "host/posix_host.h"
#include "host/save_leftovers.h"

namespace tarvolix::host {

namespace {

// As new_file_posix.cpp names a new image: as much of the target's last name as leaves room
// for the suffix, ".tarvolix-" and six letters or digits.
constexpr std::size_t kKeptNameBytes = 200;
constexpr std::size_t kRandomLetters = 6;

bool isLeftoverName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kRandomLetters || name.substr(0, prefix.size()) != prefix) {
    return false;
  }
  for (char letter : name.substr(prefix.size())) {
    if (!std::isalnum(static_cast<unsigned char>(letter))) return false;
  }
  return true;
}

}  // namespace

void removeSaveLeftovers(const OpenedImage& image, std::vector<LocalName>& removed) {
  if (!image.editing || image.resolvedName.empty()) return;
  const std::string& resolved = image.resolvedName;
  const std::string folderPath = folderPart(resolved);
  const std::string prefix = basePart(resolved).substr(0, kKeptNameBytes) + ".tarvolix-";
  const int folder = descriptorOf(image.hold->folder);
  int listed = folder == AT_FDCWD ? ::open(folderPath.empty() ? "." : folderPath.c_str(),
                                           O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                  : ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;  // a folder that cannot be read keeps what it holds
  DIR* listing = ::fdopendir(listed);
  if (listing == nullptr) {
    ::close(listed);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (!isLeftoverName(name, prefix)) continue;
    std::string path = nameInFolder(image.hold->folder, folderPath + std::string(name));
    struct stat status {};
    if (::fstatat(folder, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || status.st_nlink != 1) {
      continue;
    }
    if (::unlinkat(folder, path.c_str(), 0) == 0) {
      removed.push_back(LocalName::fromNative(folderPath + std::string(name)));
    }
  }
  ::closedir(listing);
}

}  // namespace tarvolix::host
