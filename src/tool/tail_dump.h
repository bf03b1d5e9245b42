// The registry dump of -v: walks the tail's keys, subkeys, values and tables and prints
// them, stopping at the first database record.
#pragma once

#include <optional>
#include <string>

#include "image/entry_table.h"
#include "tool/shown_text.h"
#include "tool/stop.h"

namespace tarvolix {

// Appends the dump of `tail` to `output` (narrow text), showing control characters in names
// and strings as `controls` says. Returns the reason when the tail is malformed; whatever was
// appended before the fault stays in `output`.
[[nodiscard]] std::optional<Stop> dumpTail(const TailBlob& tail, std::string& output,
                                           Controls controls = Controls::kept);

}  // namespace tarvolix
