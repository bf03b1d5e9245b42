// The console and the standard streams: how the tool's text is shown in each, whether each is
// a terminal, and writing to them. console_posix.cpp, console_windows.cpp; console.cpp for both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/local_name.h"
#include "host/status.h"

namespace tarvolix::host {

// The standard stream a text is made for. Each shows text in a form of its own (on Windows a
// console in full, a redirected stream in the Windows tool's bytes), so that the text of each
// is made for it.
enum class StandardStream : std::uint8_t { output, error };

// How the tool's text reaches each standard stream, chosen before any text is made (and again
// by the run once it has read the command line): UTF-8 when `utf8` is asked for, and on
// Windows also for a stream that is a console (which is written in UTF-16, whatever its code
// page); else narrow text and the messages' own bytes, exactly.
void chooseShownText(bool utf8);
bool shownTextIsUtf8(StandardStream stream);
// Sets what shownTextIsUtf8() tells of a stream, for the host's own chooseShownText().
void setShownTextUtf8(StandardStream stream, bool utf8);
// The bytes that show UTF-16 text (an image path, a name) in `stream`: narrow text, or UTF-8
// while that stream's text is UTF-8 (a lone surrogate becomes '?' either way).
std::string shownFromWide(std::u16string_view text, StandardStream stream);
// The bytes that show a local name in `stream`: its narrow form, or on Windows while that
// stream's text is UTF-8 its UTF-8 form. Elsewhere the bytes are shown as they are.
std::string shownLocalName(const LocalName& name, StandardStream stream);

// Converts the tool's own message text (UTF-8 in the source) to the bytes it prints in
// `stream`: narrow text (on Windows the ANSI code page, '?' for what has no form there; code
// page 932 where it is the Windows tool's words); UTF-8 while that stream's text is UTF-8.
std::string messageFromUtf8(std::string_view utf8, StandardStream stream);

// Whether standard output is a terminal (on Windows a console), where control characters
// in the text act on the screen instead of being shown.
bool standardOutputIsTerminal();
// Whether standard error is a terminal, for the progress line of long runs.
bool standardErrorIsTerminal();

// Writes bytes to standard output or standard error as they are (text-mode line ends on
// hosts that have them). On Windows a stream that is a console is written in UTF-16 instead,
// from the bytes read as that stream's text: UTF-8 (as chosen for a console), or before the
// choice code page 932 on standard error (the messages) and the ANSI code page on standard
// output (the listings).
// Standard output's result tells what kept the bytes from being written, if anything did.
Status writeStandardOutput(std::string_view bytes);
void writeStandardError(std::string_view bytes);
// Writes a file's own bytes to standard output exactly: no text-mode line ends, and on Windows
// into a console too as they are, which the console reads in its own code page (as `type`
// shows a file).
Status writeStandardOutputBytes(std::string_view bytes);

}  // namespace tarvolix::host
