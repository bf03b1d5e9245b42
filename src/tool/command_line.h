// Taking the raw command line apart: tokens, the image name, the one option, its operands,
// and the checks made before any file is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/local_name.h"
#include "tool/command_table.h"
#include "tool/stop.h"

namespace tarvolix {

// A token is collected in a 260-byte buffer on the device: 259 bytes and a terminator.
constexpr std::size_t kMaxTokenBytes = 259;
// The attributes of a file copied in when none are given.
constexpr std::int32_t kDefaultAttributes = 0x20;

struct RunParameters {
  const Command* command = nullptr;  // null when no option was given
  bool force = false;                // the command's flag letter was given
  host::LocalName imageName;         // empty when none was given
  std::u16string ceName;             // the device-side path
  std::optional<std::int32_t> attributes;
  host::LocalName localName;        // the local file or folder of --extract and --add
  std::u16string newPath;           // --move: where the entry goes
  std::vector<std::string> values;  // --attributes: the value tokens
  std::size_t operandsTaken = 0;
  // The modifiers (the rows of modifierTable()).
  bool overwrite = false;                // --overwrite: --extract replaces existing local files
  bool dryRun = false;                   // --dry-run: say what would be done, change nothing
  bool verbose = false;                  // --verbose: name each entry as it is done
  std::vector<std::u16string> excludes;  // --exclude: patterns of entries left out
  std::u16string regRoot;                // --reg-root: the key --reg writes under (checked)
  // The value of an --exclude or a --reg-root is the next token.
  ModifierValue valueDue = ModifierValue::none;
  bool writable = false;  // --writable: --mount lets the folder change the image
  bool nonempty = false;  // --nonempty: --mount over a folder that holds entries
  bool utf8Text = false;  // --utf-8: the run's text as UTF-8
  // "--" stood after the command: every later token is an operand.
  bool operandsOnly = false;
  bool json = false;                     // --json after --salvage: the report as JSON
};

// Splits a raw command line: spaces separate tokens outside double quotes, every double
// quote toggles quoting and is dropped, an unfinished quoted token at the end is dropped.
// A backslash is an ordinary character, but an even run of them right before a closing
// quote stands for half as many, as launchers write a final backslash. The first token is
// the program's own name. The narrow form splits bytes, the wide one UTF-16 units.
std::vector<std::string> tokenize(std::string_view rawLine);
std::vector<std::wstring> tokenize(std::wstring_view rawLine);

// Parses an attributes operand as strtol does in base 16, clamped to a signed 32-bit value.
[[nodiscard]] std::optional<Stop> parseAttributes(const std::string& token,
                                                  std::int32_t& attributes);
// The tokens of a narrow raw command line in the host's form (on Windows each converted from
// the ANSI code page); the host's own line is split by tokenize() as it is.
std::vector<host::NativeName> tokensOf(std::string_view rawLine);

// Whether the tokens ask for the run's text as UTF-8 (--utf-8, wherever the line takes it).
bool asksForUtf8Text(const std::vector<host::NativeName>& tokens);

// Classifies and checks the tokens of a command line, the first the program's own name.
[[nodiscard]] std::optional<Stop> parseTokens(const std::vector<host::NativeName>& tokens,
                                              RunParameters& parameters);
// The same for a narrow raw command line. Either ends at a command that answers at once
// (Stage::commandLine), whatever follows.
[[nodiscard]] std::optional<Stop> parseCommandLine(std::string_view rawLine,
                                                   RunParameters& parameters);

// The image to open: the given name, else a non-empty TARVOLIX, else Backup.dat.
[[nodiscard]] std::optional<Stop> chooseImageName(const RunParameters& parameters,
                                                  host::LocalName& imageName);

}  // namespace tarvolix
