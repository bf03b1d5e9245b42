// The messages of --mount, chosen here and worded with every other in messages.cpp: that the
// build cannot mount, what the folder leaves out, and how the mount ended.
#pragma once

#include <string>

#include "tool/stop.h"

namespace tarvolix::messages {

// An entry the folder leaves out; `path` as the listings show it. With `folder`, everything
// it holds goes with it.
Message mountLeavesOut(const std::string& path, bool folder);
// An entry the folder leaves out, as `other` before it takes its name; both as the listings
// show them.
Message mountNameTaken(const std::string& path, const std::string& other, bool folder);
Message mounted(const std::string& folder, bool writable);
// The save failed (`failure`) and the image is as it was: where the changed files are.
Stop mountChangesKept(Stop failure, const std::string& stagingFolder);

}  // namespace tarvolix::messages
