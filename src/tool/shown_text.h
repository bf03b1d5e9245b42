// How text from the image is shown on standard output: exactly, or, on a terminal, with its
// control characters masked so that a hostile name cannot act on the screen.
#pragma once

#include <string>
#include <string_view>

namespace tarvolix {

enum class Controls {
  kept,    // every unit as it is (a file or a pipe gets the exact bytes)
  masked,  // C0 controls, DEL, C1 controls and the bidirectional controls become '?', as ls
           // shows the controls
};

// The characters that reorder the text around them on a screen (U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069): "a\u202Egnp.exe" shows as "aexe.png".
bool isBidirectionalControl(char32_t c);

// `text` as it is to be shown; units in `escaped` stay, as the caller escapes them itself.
std::u16string shownText(std::u16string_view text, Controls controls,
                         std::u16string_view escaped = {});

}  // namespace tarvolix
