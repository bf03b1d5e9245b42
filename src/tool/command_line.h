// Taking the raw command line apart: tokens, the image name, the one option, its operands,
// and the checks made before any file is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/stop.h"

// A token is collected in a 260-byte buffer on the device: 259 bytes and a terminator.
constexpr std::size_t kMaxTokenBytes = 259;

struct RunParameters {
  char command = 0;  // one of c d e l m r t v x, or 0 when no option was given
  bool force = false;
  std::string imageName;  // empty when none was given
  std::u16string ceName;  // the device-side path
  std::int32_t attributes = 0x20;
  bool attributesGiven = false;
};

// Splits a raw command line: spaces separate tokens outside double quotes, every double
// quote toggles quoting and is dropped, an unfinished quoted token at the end is dropped.
// The first token is the program's own name.
std::vector<std::string> tokenize(std::string_view rawLine);

// Tokenizes, classifies and checks a raw command line.
std::optional<Stop> parseCommandLine(std::string_view rawLine, RunParameters& parameters);

// The image to open: the given name, else a non-empty TARVOLIX, else Backup.dat.
std::optional<Stop> chooseImageName(const RunParameters& parameters, std::string& imageName);

// The usage text, as printed by -?.
std::string usageText();
