// Writes the host's narrow text table (narrow_table.h) to the file named on its command line;
// run under wine, it records the Windows build's code page 932 for the tests.
// Usage: dump_narrow_table OUTPUT
#include <cstdio>
#include <string>

#include "host/files.h"
#include "host/narrow_text.h"
#include "narrow_table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dump_narrow_table OUTPUT\n");
    return 2;
  }
  tarvolix::host::NarrowTextFailure failure;
  if (!tarvolix::host::startNarrowText(failure)) {
    std::fprintf(stderr, "dump_narrow_table: iconv cannot convert %s here (%s)\n",
                 failure.codeset.c_str(), tarvolix::host::errorText(failure.error).c_str());
    return 2;
  }
  const char* build = tarvolix::host::narrowTextFollowsLocale() ? "POSIX" : "Windows";
  std::string table = "# " + tarvolix::host::narrowCodeset() + " as the " + build +
                      " build converts it, written by dump_narrow_table.\n"
                      "# One line per byte sequence and unit; the format is in narrow_table.h.\n" +
                      tarvolix::narrowTable();
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(table.data(), 1, table.size(), out) != table.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  return 0;
}
