// The language of the messages on POSIX: the locale's, through gettext, unless narrow text is
// code page 932, where the tool keeps the Windows tool's words and the C library's English.
#include <libintl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <string>

#include "host/message_language.h"
#include "host/narrow_text.h"

namespace tarvolix::host {

namespace {

constexpr const char* kDomain = "tarvolix";

bool followsLocale() {
  return narrowCodeset() != "CP932";
}

// The folder of the running executable, or empty when the system cannot tell.
std::string programFolder(const char* programPath) {
  std::string path;
  char found[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", found, sizeof found - 1);
  if (length > 0) {
    path.assign(found, static_cast<std::size_t>(length));
  } else if (programPath != nullptr &&
             std::string_view(programPath).find('/') != std::string_view::npos &&
             ::realpath(programPath, found) != nullptr) {
    path = found;
  }
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool holdsCatalogs(const std::string& folder) {
  struct stat status {};
  std::string probe = folder + "/" TARVOLIX_PROBE_LANGUAGE "/LC_MESSAGES/tarvolix.mo";
  return ::stat(probe.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The catalogs of a build tree stand beside the executable, those of an install tree (a
// package's too, whatever its prefix) in share/locale beside its bin folder.
std::string catalogFolder(const char* programPath) {
  std::string folder = programFolder(programPath);
  if (!folder.empty()) {
    for (const std::string& candidate : {folder + "/locale", folder + "/../share/locale"}) {
      if (holdsCatalogs(candidate)) return candidate;
    }
  }
  return TARVOLIX_INSTALL_LOCALEDIR;
}

}  // namespace

void startMessageLanguage(const char* programPath) {
  if (!followsLocale()) return;
  std::setlocale(LC_MESSAGES, "");
  ::bindtextdomain(kDomain, catalogFolder(programPath).c_str());
  // The tool converts its texts to narrow text itself, as it does its built-in ones.
  ::bind_textdomain_codeset(kDomain, "UTF-8");
}

bool messagesFollowLocale() {
  return followsLocale();
}

const char* translated(const char* english) {
  return ::dgettext(kDomain, english);
}

}  // namespace tarvolix::host
