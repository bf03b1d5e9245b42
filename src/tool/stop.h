// How a run ends before its normal finish: an exit status and the exact bytes of the message
// for standard error (or, for an answer such as --help, standard output). Every part of the
// tool reports failures this way instead of exiting.
#pragma once

#include <string>
#include <string_view>

namespace tarvolix {

struct Stop {
  int status = 0;
  std::string message;            // narrow text, ready to print; may be empty
  bool toStandardOutput = false;  // an answer the user asked for, not a failure
  // The data ran out before what was being read did. On an image cut short that is the cut
  // itself, which the run reports in its own words instead.
  bool endOfData = false;
};

// A stop whose message is the tool's own text, written in UTF-8 in the source.
Stop stopWith(int status, std::string_view utf8Message);
// The same with one printf-style format, for messages that carry numbers.
Stop stopWithFormat(int status, const char* utf8Format, ...);

}  // namespace tarvolix
