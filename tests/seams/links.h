// Symbolic links that the tests plant, made in each platform's own way (links_posix.cpp,
// links_windows.cpp).
#pragma once

#include <filesystem>

namespace tarvolix::host {

// Makes `link` a symbolic link to `target`; false where the system made none.
bool makeTestLink(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace tarvolix::host
