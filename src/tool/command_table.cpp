// The rows of the command and modifier tables, and the usage and help texts made of their
// lines. A new command is one more row here and its function in the file for its kind.
#include "tool/command_table.h"

#include "host/message_language.h"
#include "tool/command_line.h"
#include "tool/locale_words.h"
#include "tool/messages.h"

namespace tarvolix {

namespace {

// Keeps the command rows and the modifier rows as constant data, answers lookups by letter or long
// name from them, and joins their text fields into the usage and help texts. The command that
// parses and the text that documents it thus come from one row, and the order of rows is the order
// of lines shown. Lookups walk a table from the top and hand back a pointer into static storage,
// or null when no row matches. The printing commands pick between two sets of wording, the fixed
// Japanese lines and the tabbed English ones, by asking whether messages follow the locale.
// Nothing here changes at run time, so calls need no order.
constexpr Command kCommands[] = {
    {.letter = 't',
     .run = listBrief,
     .usageLine = "                    -t  一覧表示\n",
     .helpOption = "-t",
     .help = english("list the tree briefly")},
    {.letter = 'l',
     .run = listDetailed,
     .usageLine = "                    -l  一覧詳細  (size attr time*3)\n",
     .helpOption = "-l",
     .help = english("list it with sizes, attributes and stamps")},
    {.letter = 'v',
     .run = listEverything,
     .usageLine = "                    -v  全情報表示 (レジストリ等含む)\n",
     .helpOption = "-v",
     .help = english("the -l listing, then the registry")},
    {.letter = 'x',
     .operands = Operands::path,
     .run = extractFile,
     .usageLine = "       -x CEファイル名  ファイルコピー(CE→Win)\n",
     .helpOption = "-x PATH",
     .help = english("copy a file out into the current folder")},
    {.letter = 'c',
     .operands = Operands::pathAndAttributes,
     .run = copyFileIn,
     .usageLine = "-c CEファイル名 [attr]  ファイルコピー(Win→CE)\n",
     .helpOption = "-c PATH [ATTR]",
     .help = english("copy a file of the current folder in"),
     .edits = true},
    {.letter = 'd',
     .operands = Operands::path,
     .run = deleteFile,
     .usageLine = "       -d CEファイル名  ファイル削除\n",
     .helpOption = "-d PATH",
     .help = english("delete a file"),
     .edits = true},
    {.letter = 'e',
     .operands = Operands::path,
     .run = testExists,
     .usageLine = "       -e CEファイル名  ファイル存在チェック フォルダ名なら最後に\\\n",
     .helpOption = "-e PATH",
     .help = english("test whether it exists (exit status only)")},
    {.letter = 'm',
     .operands = Operands::path,
     .run = makeFolder,
     .usageLine = "       -m CEフォルダ名  フォルダ作成\n",
     .helpOption = "-m PATH",
     .help = english("create a folder"),
     .edits = true},
    {.letter = 'r',
     .flagLetter = 'f',
     .operands = Operands::path,
     .run = removeFolder,
     .usageLine = "    -r[f] CEフォルダ名  フォルダ削除  f:中身ごと削除\n",
     .helpOption = "-r[f] PATH",
     .help = english("remove an empty folder (f: with everything in it)"),
     .edits = true},
    {.letter = '?',
     .when = Stage::commandLine,
     .run = printUsage,
     .usageLine = "                    -?  ヘルプ表示\n",
     .helpOption = "-?",
     .help = english("print the short usage text on standard error")},
    {.longName = "registry",
     .run = listRegistry,
     .usageLine = "  --registry  レジストリ等のみ表示 (-v の一覧なし)\n",
     .helpOption = "--registry",
     .help = english("the registry alone")},
    {.longName = "help",
     .when = Stage::commandLine,
     .run = printHelp,
     .usageLine = "  --help      このヘルプを標準出力に表示\n",
     .helpOption = "-h, --help",
     .help = english("print this help")},
    {.longName = "version",
     .when = Stage::commandLine,
     .run = printVersion,
     .usageLine = "  --version   バージョンを表示\n",
     .helpOption = "--version",
     .help = english("print the version")},
    {.longName = "extract",
     .operands = Operands::pathThenLocal,
     .modifiers = Modifier::overwrite | Modifier::dryRun | Modifier::verbose | Modifier::exclude,
     .run = extractTree,
     .usageLine =
         "  --extract [CEパス [フォルダ]]  フォルダごとコピー(CE→Win) --overwrite で上書き\n",
     .helpOption = "--extract [PATH [DIR]]",
     .help = english("write a file or folder into DIR (made if missing)")},
    {.longName = "add",
     .operands = Operands::localThenPath,
     .modifiers = Modifier::dryRun | Modifier::verbose | Modifier::exclude,
     .run = addTree,
     .usageLine = "  --add Win名 [CEフォルダ名]     フォルダごとコピー(Win→CE)\n",
     .helpOption = "--add LOCAL [PATH]",
     .help = english("copy a local file or folder into folder PATH"),
     .edits = true,
     .showsProgress = true},
    {.longName = "move",
     .operands = Operands::twoPaths,
     .modifiers = Modifier::dryRun,
     .run = moveEntry,
     .usageLine = "  --move CEパス 新CEパス         名前変更・移動 (フォルダは中身ごと)\n",
     .helpOption = "--move PATH NEWPATH",
     .help = english("rename or move an entry (a folder with its contents)"),
     .edits = true},
    {.longName = "attributes",
     .operands = Operands::pathAndValues,
     .modifiers = Modifier::dryRun,
     .run = changeAttributes,
     .usageLine = "  --attributes CEファイル名 値   アトリビュート設定 (16進 または +r -h +s +a)\n",
     .helpOption = "--attributes PATH VALUE",
     .help = english("set attributes (hex, or +r -h +s +a)"),
     .edits = true},
    {.longName = "cat",
     .operands = Operands::path,
     .run = printFile,
     .usageLine = "  --cat CEファイル名             ファイルの内容を標準出力へ\n",
     .helpOption = "--cat PATH",
     .help = english("print a file of the image on standard output")},
    {.longName = "mount",
     .operands = Operands::localFolder,
     .modifiers = Modifier::writable | Modifier::nonempty,
     .run = mountImage,
     .usageLine = "  --mount フォルダ [--writable]  フォルダとしてマウント (Linux と macOS のみ)\n",
     .helpOption = "--mount FOLDER [--writable] [--nonempty]",
     .help = english("show the image as a folder until it is unmounted (Linux and macOS)"),
     .notesCheckpoints = true,
     .load = loadMountedImage},
    {.longName = "test",
     .run = testImage,
     .usageLine = "  --test                         イメージ全体を検査 (書き込みなし)\n",
     .helpOption = "--test",
     .help = english("check the whole image, writing nothing"),
     .readsTail = true},
    {.longName = "list",
     .operands = Operands::optionalPath,
     .run = listForPeople,
     .usageLine = "  --list [CEパス]                一覧 (見出し付き, 年は4桁)\n",
     .helpOption = "--list [PATH]",
     .help = english("list for people: header, attributes, size, local time, path")},
    {.longName = "json",
     .operands = Operands::optionalPath,
     .run = listAsJson,
     .usageLine = "  --json [CEパス]                全情報を JSON で表示\n",
     .helpOption = "--json [PATH]",
     .help = english("everything the image holds as one JSON document"),
     .readsTail = true},
    {.longName = "reg",
     .operands = Operands::optionalLocal,
     .modifiers = Modifier::regRoot,
     .run = exportRegistry,
     .usageLine = "  --reg [Win名]                  レジストリを .reg 形式で書き出し\n",
     .helpOption = "--reg [FILE]",
     .help = english("the registry as a .reg file regedit imports; an import writes only "
                     "under HKEY_CURRENT_USER\\Software\\tarvolix\\IMAGE (or --reg-root KEY)"),
     .readsTail = true},
    {.longName = "salvage",
     .operands = Operands::salvageTarget,
     .modifiers = Modifier::overwrite,
     .when = Stage::openedImage,
     .run = salvageImage,
     .usageLine =
         "  --salvage フォルダ|新.dat [--json]  損傷したイメージから読めるものを全て救出\n",
     .helpOption = "--salvage DIR|NEW.dat [--json]",
     .help = english("read a damaged image past its damage: every file still whole into DIR, or "
                     "into a new image NEW.dat; a report of what was lost")},
};

// Which fields a row fills decides where it shows up. --exclude and --reg-root take a value and so
// have a `value` kind but a null `flag`, which must be tested before it is used to set anything.
// The wildcard row has neither name nor modifier bit and exists for its two help texts.
// --overwrite has no `usageLine` because the line of --extract already mentions it.
constexpr ModifierOption kModifiers[] = {
    {.modifier = Modifier::overwrite,
     .longName = "overwrite",
     .flag = &RunParameters::overwrite,
     .refusal = MessageId::overwriteNotWanted,
     .helpOption = "--overwrite",
     .help = english("with --extract: replace existing local files")},
    {.modifier = Modifier::dryRun,
     .longName = "dry-run",
     .flag = &RunParameters::dryRun,
     .usageLine = "  --dry-run  (--add --extract --move --attributes) 何も変えずに内容を表示\n",
     .helpOption = "--dry-run",
     .help = english("show what --move, --attributes, --extract, --add would do")},
    {.modifier = Modifier::verbose,
     .longName = "verbose",
     .flag = &RunParameters::verbose,
     .usageLine = "  --verbose  (--add --extract) 処理したパスを表示\n",
     .helpOption = "--verbose",
     .help = english("with --extract and --add: name every entry")},
    {.modifier = Modifier::exclude,
     .longName = "exclude",
     .value = ModifierValue::pattern,
     .usageLine = "  --exclude パターン  (--add --extract) 一致するものを除外, 複数可\n",
     .helpOption = "--exclude PATTERN",
     .help = english("with --extract and --add: leave out what matches")},
    {.modifier = Modifier::regRoot,
     .longName = "reg-root",
     .value = ModifierValue::registryKey,
     .usageLine = "  --reg-root キー  (--reg) このキーの下に書き出す "
                  "(既定 HKEY_CURRENT_USER\\Software\\tarvolix\\イメージ名)\n",
     .helpOption = "--reg-root KEY",
     .help = english("with --reg: the key to write everything under, and so all an import "
                     "touches (default HKEY_CURRENT_USER\\Software\\tarvolix\\IMAGE)")},
    {.usageLine = "  CEパスには * と ? が使えます (--extract --list --json)\n",
     .helpOption = "* ?",
     .help = english("wildcards in the PATH of --extract, --list and --json")},
    {.modifier = Modifier::utf8Text,
     .longName = "utf-8",
     .flag = &RunParameters::utf8Text,
     .everyCommand = true,
     .usageLine = "  --utf-8     オプションの前に: 名前とメッセージを UTF-8 で出力\n",
     .helpOption = "--utf-8",
     .help = english("before the option: names and messages in UTF-8")},
    // In the line of --mount.
    {.modifier = Modifier::writable, .longName = "writable", .flag = &RunParameters::writable},
    {.modifier = Modifier::nonempty, .longName = "nonempty", .flag = &RunParameters::nonempty},
};

// The lines --help adds for the modifiers, where the messages are the Windows tool's.
std::string modifierLines() {
  std::string lines;
  // A row without a `usageLine` appends an empty view, so it needs no test. Each line that is
  // present carries its own line feed; one left off a new row would run two lines together.
  for (const ModifierOption& modifier : kModifiers) lines += modifier.usageLine;
  return lines;
}

// Every line of --help where the messages follow the locale (or those of the options with a
// letter, for -?): the option, a tab, its English.
std::string localeHelpLines(bool lettersOnly) {
  std::string lines;
  // Builds one line, such as "-t", a tab, "list the tree briefly" and a line feed. `help` is a
  // plain C string and appending a null one is undefined, so both loops test it before they call
  // this.
  auto add = [&lines](std::string_view option, const char* help) {
    lines.append(option);
    lines += '\t';
    lines += help;
    lines += '\n';
  };
  for (const Command& command : kCommands) {
    // With `lettersOnly` set, -t through -? pass and rows such as --registry, whose letter is 0,
    // are left out. A command row without English help would be skipped in either mode.
    if (command.help != nullptr && (!lettersOnly || command.letter != 0)) {
      add(command.helpOption, command.help);
    }
  }
  // The short text stops here: the modifiers are long options and belong to --help alone.
  if (lettersOnly) return lines;
  for (const ModifierOption& modifier : kModifiers) {
    // --writable and --nonempty have no help of their own and are skipped, being shown in the
    // option column of --mount. The wildcard row does have help and gets its line, although it
    // names no option.
    if (modifier.help != nullptr) add(modifier.helpOption, modifier.help);
  }
  return lines;
}

// The usage lines of the commands with an option letter, or of those with a long name only.
std::string usageLines(bool letters) {
  std::string lines;
  for (const Command& command : kCommands) {
    // Comparing the two truth values lets one loop serve both halves. A command falls in exactly
    // one of them, so --help, which joins the results for true and false, shows each command once.
    // The row of -? counts as a letter row, since its letter is not 0.
    if ((command.letter != 0) == letters) lines += command.usageLine;
  }
  return lines;
}

}  // namespace

std::span<const Command> commandTable() {
  // The span views the static array itself, so it and pointers to its rows stay valid for the
  // whole run.
  return kCommands;
}

// Setting bit 0x20 turns an upper case ASCII letter into its lower case form: 'T' is 0x54 and
// becomes 0x74, 't'. A letter already in lower case is unchanged. Row letters have to be lower
// case for this to work, as a row with 'T' would match a typed 'T' but not 't'.
const Command* commandForLetter(char letter) {
  // Letters match in either case; other characters only as they are.
  auto lower = static_cast<char>(letter | 0x20);
  for (const Command& command : kCommands) {
    // This looks at the letter of the row, not at the typed one. Without it the folded value could
    // match '?' by accident: the control character 0x1F with bit 0x20 set is 0x3F, which is '?'.
    bool isLetter = command.letter >= 'a' && command.letter <= 'z';
    // Rows with a long name alone hold letter 0. Without the first test, a NUL character passed in
    // would find the first of them, --registry.
    if (command.letter != 0 &&
        (command.letter == letter || (isLetter && command.letter == lower))) {
      return &command;
    }
  }
  return nullptr;
}

const Command* commandForLongName(std::string_view name) {
  for (const Command& command : kCommands) {
    // The letter rows have an empty `longName`, so without the first test an empty name, as a bare
    // "--" would leave, would find the row of -t. The comparison respects case: "Help" finds
    // nothing.
    if (!command.longName.empty() && command.longName == name) return &command;
  }
  return nullptr;
}

std::span<const ModifierOption> modifierTable() {
  // The wildcard row is included, so a caller that walks the table must expect an empty `longName`
  // and a null `flag`.
  return kModifiers;
}

const ModifierOption* modifierForLongName(std::string_view name) {
  for (const ModifierOption& modifier : kModifiers) {
    // The empty name is kept from matching the wildcard row. The name must come without its value:
    // "exclude=*.txt" is not equal to "exclude" and would give null.
    if (!modifier.longName.empty() && modifier.longName == name) return &modifier;
  }
  return nullptr;
}

bool takesModifier(const Command& command, const ModifierOption& modifier) {
  // --utf-8 is accepted through `everyCommand`, as no command row lists its bit. For the rest the
  // bits decide: --extract holds 1 + 2 + 4 + 8 = 15, so --verbose (4) is taken and --writable (16)
  // is not. The wildcard row has no bit and gives false for every command. All eight bits of
  // Modifier are in use, so a ninth modifier needs a wider underlying type.
  return modifier.everyCommand || includes(command.modifiers, modifier.modifier);
}

// Answers before an image is opened, so the context goes unused and must not be relied on here.
// The text is handed back as the stop that ends the run instead of being written to the output.
std::optional<Stop> printUsage(CommandContext&) {
  if (host::messagesFollowLocale()) return messages::localeUsage(localeHelpLines(true));
  return messages::usage(usageLines(true));
}

std::optional<Stop> printHelp(CommandContext&) {
  if (host::messagesFollowLocale()) return messages::localeHelp(localeHelpLines(false));
  // The first argument is the same block of letter lines that -? shows; the second holds the
  // long-name commands, with the modifiers after them. The locale form above gets all of these as
  // a single string instead.
  return messages::help(usageLines(true), usageLines(false) + modifierLines());
}

std::optional<Stop> printVersion(CommandContext&) {
  return messages::stop(MessageId::version);
}

std::string usageText() {
  // Does not ask about the locale: the result is the text of the fixed wording even where
  // printUsage would choose the other. A change to how printUsage builds that wording has to be
  // made here too.
  return messages::textOf(messages::usage(usageLines(true)));
}

std::string helpText() {
  // Takes the same two arguments as the last line of printHelp, and the two have to be kept alike
  // for this text to match what --help gives in the fixed wording.
  return messages::textOf(messages::help(usageLines(true), usageLines(false) + modifierLines()));
}

}  // namespace tarvolix
