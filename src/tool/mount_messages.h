// The texts of --mount: that the build cannot mount, what the folder leaves out, and how the
// mount ended: saved, unchanged, or not saved with where the changed files are.
#pragma once

#include <string>

#include "tool/stop.h"

namespace tarvolix::messages {

Stop mountUnavailable();
Stop mountFailed(const std::string& folder, const std::string& reason);
// One line per entry left out; `path` as the listings show it.
std::string mountLeavesOut(const std::string& path, bool folder);
std::string mounted(const std::string& folder, bool writable);
std::string mountSaved(const std::string& imageName);
std::string mountUnchanged(const std::string& imageName);
// The save failed (`failure`) and the image is as it was: where the changed files are.
Stop mountChangesKept(Stop failure, const std::string& stagingFolder);

}  // namespace tarvolix::messages
