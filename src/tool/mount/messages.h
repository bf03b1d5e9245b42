// The messages of --mount, chosen here and worded with every other in messages.cpp: that the
// build cannot mount, what the folder leaves out, and how the mount ended.
#pragma once

#include <string>

#include "tool/stop.h"

namespace tarvolix::messages {

Stop mountUnavailable();
// The folder could not be mounted, for the system's reason `error`.
Stop mountFailed(const std::string& folder, const host::Status& error);
// An entry the folder leaves out; `path` as the listings show it.
Message mountLeavesOut(const std::string& path, bool folder);
Message mounted(const std::string& folder, bool writable);
Message mountSaved(const std::string& imageName);
Message mountUnchanged(const std::string& imageName);
// The save failed (`failure`) and the image is as it was: where the changed files are.
Stop mountChangesKept(Stop failure, const std::string& stagingFolder);

}  // namespace tarvolix::messages
