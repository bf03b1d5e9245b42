// The language of the tool's messages: the Windows tool's own words, or the user's language
// through the message catalogs (installed with the tool on POSIX, inside the .exe on Windows).
#pragma once

namespace tarvolix::host {

// Chooses the language, once narrow text is chosen (startNarrowText): on POSIX from the locale
// (and LANGUAGE), the system's error texts following it too, with the catalogs looked for
// beside the executable `programPath` (the build tree), then in the install tree around it,
// then where the tool was configured to be installed; on Windows from LANGUAGE, else the
// user's interface language, with the catalogs the executable carries.
void startMessageLanguage(const char* programPath);
// True where the messages speak the user's language; false where narrow text is code page 932
// (a POSIX locale of that codeset, Windows of that ANSI code page), which keeps the Windows
// tool's words byte for byte.
bool messagesFollowLocale();
// The catalog's text (UTF-8) for the English text `english`, or `english` itself.
const char* translated(const char* english);

}  // namespace tarvolix::host
