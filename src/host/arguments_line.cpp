// Rebuilds a raw command line from an argument vector, for hosts that hand a program its
// arguments already split.
#include "host/host.h"

namespace tarvolix::host {

std::string commandLineFromArguments(int argc, char** argv) {
  // Every argument in double quotes, with the quotes it holds dropped: the tokenizer then
  // yields it as one token, spaces included, and an empty argument as an empty token.
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) line += ' ';
    line += '"';
    for (const char* c = argv[i]; *c != '\0'; ++c) {
      if (*c != '"') line += *c;
    }
    line += '"';
  }
  return line;
}

}  // namespace tarvolix::host
