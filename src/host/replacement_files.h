// The platform steps of a file replacement, which the Replacement class puts in order:
// each platform's host file implements them.
#pragma once

#include <string>

#include "host/host.h"

namespace tarvolix::host {

int beginReplacement(OpenedImage& image, ReplacementFiles& files);
int beginCreateOrReplace(const std::string& name, ReplacementFiles& files);
// Puts the closed new file in place of the target.
int commitReplacement(ReplacementFiles& files);
// Flushes the folder of the moved file, so that the move survives a power cut.
int syncReplacementFolder(ReplacementFiles& files);
void abandonReplacement(ReplacementFiles& files);

}  // namespace tarvolix::host
