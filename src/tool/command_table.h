// The table of commands: one row per command with its option letter, its operands, the
// modifiers it takes, the stage at which it answers, the function that performs it, its line
// of the usage text and whether it edits the image; the table of the modifiers; and the usage
// and help texts made of their lines.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/image_lock.h"
#include "image/entry_table.h"
#include "tool/local_contents.h"
#include "tool/shown_text.h"
#include "tool/stop.h"
#include "tool/text_format.h"

namespace tarvolix {

struct RunParameters;

// What a command works on. At Stage::commandLine the image is neither opened nor loaded:
// `image` is empty and `opened` holds no file.
struct StreamCheckpoint;

struct CommandContext {
  const RunParameters& parameters;
  Image& image;
  host::OpenedImage& opened;  // the image file, where what the image only noted is read again
  LocalContents& localFiles;  // the local files the save reads into the image
  OutputText& standardOutput;
  Controls controls;             // how control characters in names and registry strings are shown
  bool modified = false;         // set by a command that changed the table
  std::vector<Message> notices;  // told on standard error without stopping the run
  // For a command that notesCheckpoints: those the load noted of the image's stream.
  std::vector<StreamCheckpoint>* checkpoints = nullptr;
  // For a command whose row loads: what its load left to be done once the command is under
  // way, or empty.
  std::function<void()>* afterLoad = nullptr;
};

// What follows the option on the command line.
enum class Operands {
  none,               // nothing
  path,               // one absolute path inside the image
  pathAndAttributes,  // a path, then optionally the attributes in hex
  pathThenLocal,      // optionally a path, then optionally a local folder; --overwrite anywhere
  localThenPath,      // a local name, then optionally a folder path inside the image
  twoPaths,           // a path inside the image, then its new path
  pathAndValues,      // a path, then one or more values
  optionalPath,       // optionally a path or pattern inside the image
  optionalLocal,      // optionally a local file name
  localFolder,        // a local folder; --writable anywhere
  salvageTarget,      // a local folder, or a new image (a name ending in .dat); --json and
                      // --overwrite anywhere
};

// The options that modify a command rather than name one, as bits of the set a command takes.
enum class Modifier : std::uint8_t {
  none = 0,
  overwrite = 1 << 0,  // --overwrite
  dryRun = 1 << 1,     // --dry-run
  verbose = 1 << 2,    // --verbose
  exclude = 1 << 3,    // --exclude PATTERN
  writable = 1 << 4,   // --writable
  utf8Text = 1 << 5,   // --utf-8
  nonempty = 1 << 6,   // --nonempty
  regRoot = 1 << 7,    // --reg-root KEY
};

// What a modifier that takes a value, as the next token or after "=", is given.
enum class ModifierValue : std::uint8_t {
  none,
  pattern,      // --exclude: a pattern of entries left out
  registryKey,  // --reg-root: the key --reg writes under
};
constexpr Modifier operator|(Modifier a, Modifier b) {
  return static_cast<Modifier>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool includes(Modifier set, Modifier one) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(one)) != 0;
}

// When a command gives its answer.
enum class Stage {
  commandLine,  // as soon as the command line names it, before any other token is looked at
                // and before anything is opened (-?, --help, --version)
  loadedImage,  // once the image is opened and loaded
  openedImage,  // once the image is opened: the command reads it itself, however damaged
};

// Performs the command; a stop for a failure, or for an answer told by a message or status.
using CommandFunction = std::optional<Stop> (*)(CommandContext& context);

// One row of the table. Rows name their fields, so a row says only what sets it apart.
struct Command {
  char letter = 0;            // the option letter, lower case (0 for a long name only)
  std::string_view longName;  // the name of --name, empty when the command has none
  char flagLetter = 0;        // a letter that may follow the option letter (the f of -rf), or 0
  Operands operands = Operands::none;
  Modifier modifiers = Modifier::none;  // the modifiers it takes besides those every command takes
  Stage when = Stage::loadedImage;
  CommandFunction run = nullptr;
  // UTF-8: its line of the usage text, or for a command with a long name only, its line of
  // the list of long options that --help adds.
  std::string_view usageLine;
  // Where the messages follow the locale, its line of --help: the option as typed, and what
  // it does in English, marked english("...") for the catalogs.
  std::string_view helpOption;
  const char* help = nullptr;
  // The command may change the table. It is refused on an image cut short, which saving
  // would turn into a whole-looking image without the part that was lost.
  bool edits = false;
  // A long save shows a progress line on a terminal (the command adds whole trees).
  bool showsProgress = false;
  // The command reads the registry: a small tail is kept in memory as the image loads, so
  // that reading it needs no second pass over the image.
  bool readsTail = false;
  // The load notes the checkpoints of the image's stream on its way (CommandContext), for a
  // command that reads files at random places.
  bool notesCheckpoints = false;
  // For a command that notesCheckpoints: loads the image in place of the plain load. What it
  // leaves in `afterLoad` is work the command does once it is under way, off the path to its
  // first answer.
  std::optional<Stop> (*load)(host::OpenedImage& opened, Image& image,
                              std::vector<StreamCheckpoint>& checkpoints,
                              std::function<void()>& afterLoad,
                              const RunParameters& parameters) = nullptr;
};

// One option that modifies a command, wherever it stands on the line (where the Windows
// tool's own commands take every later token as an operand, only before the command). A row
// without a name is a line of --help alone.
struct ModifierOption {
  Modifier modifier = Modifier::none;
  std::string_view longName;            // the name of --name
  bool RunParameters::*flag = nullptr;  // the flag it sets
  // The next token, or what follows "=", is its value.
  ModifierValue value = ModifierValue::none;
  bool everyCommand = false;  // every command takes it; else those whose row names it
  // A command that does not take it refuses it with this message, which may name the
  // modifier and the command.
  MessageId refusal = MessageId::modifierNotWanted;
  // Its line of --help, where the messages are the Windows tool's (UTF-8), or empty; where
  // the messages follow the locale, the option as typed and its English for the catalogs.
  std::string_view usageLine;
  std::string_view helpOption;
  const char* help = nullptr;
};

// Every command, in the order of the usage text.
std::span<const Command> commandTable();
// The command of an option letter (any case), or null.
const Command* commandForLetter(char letter);
// The command of a long option's name (what follows "--", exactly), or null.
const Command* commandForLongName(std::string_view name);
// Every modifier, in the order of --help; the modifier of a long option's name, or null.
std::span<const ModifierOption> modifierTable();
const ModifierOption* modifierForLongName(std::string_view name);
// Whether `command` takes `modifier`.
bool takesModifier(const Command& command, const ModifierOption& modifier);

// The commands, each in the file for its kind.
[[nodiscard]] std::optional<Stop> listBrief(CommandContext& context);       // -t
[[nodiscard]] std::optional<Stop> listDetailed(CommandContext& context);    // -l
[[nodiscard]] std::optional<Stop> listEverything(CommandContext& context);  // -v
[[nodiscard]] std::optional<Stop> listRegistry(CommandContext& context);    // --registry
[[nodiscard]] std::optional<Stop> extractFile(CommandContext& context);     // -x
[[nodiscard]] std::optional<Stop> copyFileIn(CommandContext& context);      // -c
[[nodiscard]] std::optional<Stop> deleteFile(CommandContext& context);      // -d
[[nodiscard]] std::optional<Stop> testExists(CommandContext& context);      // -e
[[nodiscard]] std::optional<Stop> makeFolder(CommandContext& context);      // -m
[[nodiscard]] std::optional<Stop> removeFolder(CommandContext& context);    // -r, -rf
[[nodiscard]] std::optional<Stop> extractTree(CommandContext& context);     // --extract
[[nodiscard]] std::optional<Stop> addTree(CommandContext& context);         // --add
[[nodiscard]] std::optional<Stop> mountImage(CommandContext& context);      // --mount
// --mount's load: from the index a former mount kept of the unchanged image, where it can;
// after a load, the index to keep is left in `afterLoad`.
[[nodiscard]] std::optional<Stop> loadMountedImage(host::OpenedImage& opened, Image& image,
                                                   std::vector<StreamCheckpoint>& checkpoints,
                                                   std::function<void()>& afterLoad,
                                                   const RunParameters& parameters);
[[nodiscard]] std::optional<Stop> printUsage(CommandContext& context);    // -?
[[nodiscard]] std::optional<Stop> printHelp(CommandContext& context);     // --help
[[nodiscard]] std::optional<Stop> printVersion(CommandContext& context);  // --version

// The usage text of -?: its head, the lines of the commands with an option letter, its foot.
std::string usageText();
// The text of --help: the usage text, then the lines of the commands with a long name only.
std::string helpText();

// The everyday commands, each in a file of its own.
[[nodiscard]] std::optional<Stop> moveEntry(CommandContext& context);         // --move
[[nodiscard]] std::optional<Stop> changeAttributes(CommandContext& context);  // --attributes
[[nodiscard]] std::optional<Stop> printFile(CommandContext& context);         // --cat
[[nodiscard]] std::optional<Stop> testImage(CommandContext& context);         // --test
[[nodiscard]] std::optional<Stop> listForPeople(CommandContext& context);     // --list
[[nodiscard]] std::optional<Stop> listAsJson(CommandContext& context);        // --json
[[nodiscard]] std::optional<Stop> exportRegistry(CommandContext& context);    // --reg
[[nodiscard]] std::optional<Stop> salvageImage(CommandContext& context);      // --salvage

}  // namespace tarvolix
