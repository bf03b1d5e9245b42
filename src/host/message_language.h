// The language of the tool's messages: the Windows tool's own words, or the locale's language
// through the message catalogs installed with the tool.
#pragma once

namespace tarvolix::host {

// Chooses the language from the locale, once narrow text is chosen (startNarrowText). Where
// messages follow the locale, the system's error texts follow it too, and the catalogs are
// looked for beside the executable `programPath` (the build tree), then in the install tree
// around it, then where the tool was configured to be installed.
void startMessageLanguage(const char* programPath);
// True where the messages speak the locale's language; false on Windows and where narrow text
// is code page 932, which keep the Windows tool's words byte for byte.
bool messagesFollowLocale();
// The catalog's text (UTF-8) for the English text `english`, or `english` itself.
const char* translated(const char* english);

}  // namespace tarvolix::host
