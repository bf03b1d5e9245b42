// Symbolic links for the tests on POSIX systems, made by the C++ library.
#include "seams/links.h"

#include <filesystem>

namespace tarvolix::host {

bool makeTestLink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
  return !error && std::filesystem::is_symlink(std::filesystem::symlink_status(link));
}

}  // namespace tarvolix::host
