// The host's narrow text as a table: every BMP unit's narrow form and every one- and two-byte
// sequence's unit, for comparing one host's conversion with another's.
#pragma once

#include <string>

namespace tarvolix {

// One line per byte sequence that reads as one unit, "BYTES UNIT" in upper-case hex, one- and
// two-byte sequences in order; " <" ends the line when the unit's own form is other bytes.
// Then one line "BYTES UNIT >" for every unit whose form reads as something else. A unit that
// is in neither has no form ('?'); a sequence that is in neither is not valid narrow text.
std::string narrowTable();

}  // namespace tarvolix
