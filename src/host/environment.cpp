// Rebuilds a raw command line from an argument vector, for hosts that hand a program its
// arguments already split.
#include "host/environment.h"

namespace tarvolix::host {

std::string commandLineFromArguments(int argc, char** argv) {
  // Every argument in double quotes, with the quotes it holds dropped: the tokenizer then
  // yields it as one token, spaces included, and an empty argument as an empty token. The
  // backslashes that end it once its quotes are gone follow the closing quote, where the
  // tokenizer keeps them as they are (before a closing quote it would halve an even run).
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) line += ' ';
    std::string argument;
    for (const char* c = argv[i]; *c != '\0'; ++c) {
      if (*c != '"') argument += *c;
    }
    std::size_t end = argument.find_last_not_of('\\') + 1;  // 0 when all are backslashes
    line += '"';
    line.append(argument, 0, end);
    line += '"';
    line.append(argument, end);
  }
  return line;
}

}  // namespace tarvolix::host
