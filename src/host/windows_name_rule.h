// Which names a file or folder can have on Windows, and so on the handheld: the one rule that
// the Windows host's folders, extracting to them and adding to an image all go by.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvolix::host {

// The longest name of one file or folder that Windows file systems take, in UTF-16 units.
constexpr std::size_t kMaxWindowsNameUnits = 255;

// Whether Windows can hold `name` as the name of one file or folder inside a folder, as it is
// and naming that entry alone. It cannot hold: an empty name, "." or "..", a name longer than
// 255 units, one holding a control character or any of \ / < > : " | ? * (a colon would name
// a stream of another file), one ending in a space or a dot (which Windows drops), and a
// device name with or without an extension and spaces before it (CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM0-COM9 and LPT0-LPT9, also with a superscript 1, 2 or 3; "CON .txt", "nul.tar").
bool windowsCanHoldName(std::u16string_view name);

}  // namespace tarvolix::host
