// How text from the image is shown on standard output: exactly, or, on a terminal, with its
// control characters masked so that a hostile name cannot act on the screen.
#pragma once

#include <string>
#include <string_view>

namespace tarvolix {

enum class Controls {
  kept,    // every unit as it is (a file or a pipe gets the exact bytes)
  masked,  // C0 controls, DEL and C1 controls become '?', as ls shows them
};

// `text` as it is to be shown; units in `escaped` stay, as the caller escapes them itself.
std::u16string shownText(std::u16string_view text, Controls controls,
                         std::u16string_view escaped = {});

}  // namespace tarvolix
