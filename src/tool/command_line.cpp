// The tokenizer, the classification of every token, the attributes operand and the checks of
// a command line, and the choice of the image file.
#include "tool/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "host/console.h"
#include "host/environment.h"
#include "host/message_language.h"
#include "image/format.h"
#include "tool/messages.h"
#include "tool/reg_export.h"

namespace tarvolix {

namespace {

template <typename Char>
std::vector<std::basic_string<Char>> splitLine(std::basic_string_view<Char> rawLine) {
  std::vector<std::basic_string<Char>> tokens;
  std::size_t i = 0;
  for (;;) {
    while (i < rawLine.size() && rawLine[i] == ' ') ++i;
    if (i == rawLine.size()) return tokens;
    std::basic_string<Char> token;
    bool quoted = false;
    for (; i < rawLine.size() && (quoted || rawLine[i] != ' '); ++i) {
      if (rawLine[i] != '"') {
        token += rawLine[i];
        continue;
      }
      if (quoted) {
        // Launchers that quote an argument double the backslashes before its closing quote
        // ("\My Documents\\"): an even run stands for half as many. An odd run, as typed
        // by hand ("\My Documents\"), is kept as it is.
        std::size_t run = 0;
        while (run < i && rawLine[i - 1 - run] == '\\') ++run;
        if (run % 2 == 0) token.erase(token.size() - run / 2);
      }
      quoted = !quoted;
    }
    if (quoted) return tokens;  // an unclosed quote drops the unfinished token
    tokens.push_back(std::move(token));
  }
}

}  // namespace

std::vector<std::string> tokenize(std::string_view rawLine) {
  return splitLine(rawLine);
}

std::vector<std::wstring> tokenize(std::wstring_view rawLine) {
  return splitLine(rawLine);
}

std::optional<Stop> parseAttributes(const std::string& token, std::int32_t& attributes) {
  const char* begin = token.c_str();
  char* rest = nullptr;
  errno = 0;
  long long value = std::strtoll(begin, &rest, 16);
  if (*rest != '\0') return messages::stop(MessageId::badAttributes, token);
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  attributes = static_cast<std::int32_t>(value);
  return std::nullopt;
}

namespace {

// The option of a command as the messages name it.
std::string optionName(const Command& command) {
  if (command.letter != 0) return std::string{'-', command.letter};
  return "--" + std::string(command.longName);
}

// A token in the forms its classification takes: as the host has it, which reaches names
// exactly, and as narrow text for what the line's rules read from it.
struct Token {
  const host::NativeName& native;
  std::string narrow;
};

// A local name or the image name, as the host names files (on Windows the UTF-16 token as it
// is); none when it is longer than the host takes.
std::optional<host::LocalName> localNameOf(const host::NativeName& token) {
  host::LocalName name = host::LocalName::fromNative(token);
  if (name.length() > host::longestLocalName()) return std::nullopt;
  return name;
}

bool isOptionToken(std::string_view token) {
  return !token.empty() && (token[0] == '-' || (token[0] == '/' && host::slashBeginsOption()));
}

// A path inside the image. Where the messages follow the locale (POSIX outside code page 932),
// a slash separates its folders too, so that it needs no quoting in a shell: no stored name
// can hold one, and the listings keep printing backslashes.
std::u16string imagePath(const host::NativeName& token) {
  std::u16string path = host::wideFromNative(token);
  if (host::messagesFollowLocale()) std::replace(path.begin(), path.end(), u'/', u'\\');
  return path;
}

std::optional<Stop> classifyOption(const std::string& token, RunParameters& parameters) {
  bool longOption = token.size() > 2 && token[0] == '-' && token[1] == '-';
  const Command* command = longOption ? commandForLongName(std::string_view(token).substr(2))
                                      : commandForLetter(token.size() > 1 ? token[1] : '\0');
  // Where the messages follow the locale, -h is --help, as for the system's other tools.
  if (command == nullptr && !longOption && host::messagesFollowLocale() && token.size() > 1 &&
      (token[1] | 0x20) == 'h') {
    command = commandForLongName("help");
  }
  // One dash or a slash before a long option's name (-extract, /extract) would be the option
  // of its second letter; where the messages may say more than the Windows tool's, they say so.
  if (!longOption && token.size() > 2 && host::messagesFollowLocale()) {
    const Command* named = commandForLongName(std::string_view(token).substr(1));
    if (named != nullptr && named != command) {
      return messages::stop(MessageId::longOptionOneDash, token, "--" + token.substr(1));
    }
  }
  if (command == nullptr) return messages::stop(MessageId::unknownOption, token);
  parameters.command = command;
  parameters.force =
      command->flagLetter != 0 && token.size() > 2 && (token[2] | 0x20) == command->flagLetter;
  return std::nullopt;
}

// The operands of the whole-tree commands, taken by their place: a path inside the image and
// a local name, in the order of the command's rule.
std::optional<Stop> classifyTreeOperand(const Token& operand, RunParameters& parameters) {
  const std::string& token = operand.narrow;
  Operands rule = parameters.command->operands;
  std::size_t place = parameters.operandsTaken++;
  if (place > 1) return messages::stop(MessageId::severalPaths, token);
  bool local = (place == 0) == (rule == Operands::localThenPath);
  if (local) {
    std::optional<host::LocalName> name = localNameOf(operand.native);
    if (!name) return messages::stop(MessageId::argumentTooLong, token);
    parameters.localName = std::move(*name);
  } else {
    std::u16string path = imagePath(operand.native);
    if (path.size() > kMaxPathUnits) return messages::stop(MessageId::argumentTooLong, token);
    parameters.ceName = std::move(path);
  }
  return std::nullopt;
}

bool isTreeRule(Operands rule) {
  return rule == Operands::pathThenLocal || rule == Operands::localThenPath;
}

// The pattern that follows an --exclude.
std::optional<Stop> takeExcludePattern(const Token& operand, RunParameters& parameters) {
  parameters.valueDue = ModifierValue::none;
  std::u16string pattern = host::wideFromNative(operand.native);
  if (pattern.empty()) return messages::stop(MessageId::patternNeeded);
  if (pattern.size() > kMaxPathUnits)
    return messages::stop(MessageId::argumentTooLong, operand.narrow);
  parameters.excludes.push_back(std::move(pattern));
  return std::nullopt;
}

// The key that follows a --reg-root.
std::optional<Stop> takeRegRoot(const Token& operand, RunParameters& parameters) {
  parameters.valueDue = ModifierValue::none;
  std::u16string given = host::wideFromNative(operand.native);
  std::optional<std::u16string> root = checkedRegRoot(given);
  if (!root) {
    return messages::stop(MessageId::badRegRoot,
                          host::shownFromWide(given, host::StandardStream::error));
  }
  parameters.regRoot = std::move(*root);
  return std::nullopt;
}

std::optional<Stop> takeValue(ModifierValue value, const Token& operand,
                              RunParameters& parameters) {
  return value == ModifierValue::registryKey ? takeRegRoot(operand, parameters)
                                             : takeExcludePattern(operand, parameters);
}

// The operands of the newer commands, taken by their place.
std::optional<Stop> classifyPlacedOperand(const Token& operand, RunParameters& parameters) {
  const std::string& token = operand.narrow;
  Operands rule = parameters.command->operands;
  std::size_t place = parameters.operandsTaken++;
  if (rule == Operands::pathAndValues && place > 0) {
    if (token.size() > kMaxTokenBytes) return messages::stop(MessageId::argumentTooLong, token);
    parameters.values.push_back(token);
    return std::nullopt;
  }
  std::size_t places = rule == Operands::twoPaths ? 2 : 1;
  if (place >= places) return messages::stop(MessageId::severalPaths, token);
  if (rule == Operands::optionalLocal) {
    std::optional<host::LocalName> name = localNameOf(operand.native);
    if (!name) return messages::stop(MessageId::argumentTooLong, token);
    parameters.localName = std::move(*name);
    return std::nullopt;
  }
  std::u16string path = imagePath(operand.native);
  if (path.size() > kMaxPathUnits) return messages::stop(MessageId::argumentTooLong, token);
  (place == 0 ? parameters.ceName : parameters.newPath) = std::move(path);
  return std::nullopt;
}

// The checks of the newer commands' operands, once all are taken.
std::optional<Stop> checkPlacedOperands(const RunParameters& parameters) {
  Operands rule = parameters.command->operands;
  bool needsPath = rule == Operands::twoPaths || rule == Operands::pathAndValues;
  for (const std::u16string* path : {&parameters.ceName, &parameters.newPath}) {
    if (path->empty()) {
      if (needsPath && (path == &parameters.ceName || rule == Operands::twoPaths)) {
        return messages::stop(MessageId::pathNeeded, optionName(*parameters.command));
      }
    } else if ((*path)[0] != u'\\') {
      return messages::stop(MessageId::pathNotAbsolute,
                            host::shownFromWide(*path, host::StandardStream::error));
    }
  }
  if (rule == Operands::pathAndValues && parameters.values.empty()) {
    return messages::stop(MessageId::attributesNeeded);
  }
  return std::nullopt;
}

bool isPlacedRule(Operands rule) {
  return rule == Operands::twoPaths || rule == Operands::pathAndValues ||
         rule == Operands::optionalPath || rule == Operands::optionalLocal;
}

// The operand of --mount: the folder.
std::optional<Stop> classifyMountOperand(const Token& operand, RunParameters& parameters) {
  if (!parameters.localName.empty()) return messages::stop(MessageId::severalPaths);
  std::optional<host::LocalName> name = localNameOf(operand.native);
  if (!name) return messages::stop(MessageId::argumentTooLong);
  parameters.localName = std::move(*name);
  return std::nullopt;
}

// The operand of --salvage: the folder or new image.
std::optional<Stop> classifySalvageOperand(const Token& operand, RunParameters& parameters) {
  if (!parameters.localName.empty()) return messages::stop(MessageId::severalPaths, operand.narrow);
  std::optional<host::LocalName> name = localNameOf(operand.native);
  if (!name) return messages::stop(MessageId::argumentTooLong, operand.narrow);
  parameters.localName = std::move(*name);
  return std::nullopt;
}

std::optional<Stop> classifyOperand(const Token& operand, RunParameters& parameters) {
  const std::string& token = operand.narrow;
  Operands rule = parameters.command->operands;
  if (rule == Operands::localFolder) return classifyMountOperand(operand, parameters);
  if (rule == Operands::salvageTarget) return classifySalvageOperand(operand, parameters);
  if (isPlacedRule(rule)) return classifyPlacedOperand(operand, parameters);
  if (isTreeRule(rule)) return classifyTreeOperand(operand, parameters);
  if (parameters.ceName.empty()) {
    // The path's limit is that of a path in the image, in units: in a multi-byte encoding
    // (UTF-8 takes three bytes for a kanji) a byte limit would leave long names unreachable.
    std::u16string path = imagePath(operand.native);
    if (path.size() > kMaxPathUnits) return messages::stop(MessageId::argumentTooLong, token);
    parameters.ceName = std::move(path);
    return std::nullopt;
  }
  if (token.size() > kMaxTokenBytes) return messages::stop(MessageId::argumentTooLong, token);
  if (parameters.command->operands != Operands::pathAndAttributes ||
      (!token.empty() && (token[0] == '\\' || (token[0] == '/' && host::messagesFollowLocale())))) {
    return messages::stop(MessageId::severalPaths, token);
  }
  if (parameters.attributes) return messages::stop(MessageId::severalAttributes, token);
  std::int32_t attributes = 0;
  if (auto stop = parseAttributes(token, attributes)) return stop;
  parameters.attributes = attributes;
  return std::nullopt;
}

// Whether a token that begins with "--" is an option after the command: for the commands
// with a long name, and where the messages follow the locale for every command, as for the
// system's other tools, until a "--" of its own. The Windows tool's own commands take every
// later token as an operand.
bool optionsAfterTheCommand(const RunParameters& parameters) {
  return !parameters.operandsOnly &&
         (parameters.command->letter == 0 || host::messagesFollowLocale());
}

// The modifier that a token beginning with "--" names, as --name or, for one that takes a
// pattern, --name=PATTERN; null for any other.
struct NamedModifier {
  const ModifierOption* modifier = nullptr;
  std::optional<std::size_t> patternAt;  // where the pattern after the "=" begins
};
NamedModifier modifierOf(std::string_view token) {
  std::string_view name = token.substr(2);
  std::size_t equals = name.find('=');
  if (equals == std::string_view::npos) return {modifierForLongName(name)};
  const ModifierOption* modifier = modifierForLongName(name.substr(0, equals));
  if (modifier == nullptr || modifier->value == ModifierValue::none) return {};
  return {modifier, 2 + equals + 1};
}

std::optional<Stop> takeModifier(const NamedModifier& named, const Token& operand,
                                 RunParameters& parameters) {
  const ModifierOption& modifier = *named.modifier;
  if (modifier.flag != nullptr) parameters.*modifier.flag = true;
  if (modifier.value == ModifierValue::none) return std::nullopt;
  if (!named.patternAt) {
    parameters.valueDue = modifier.value;
    return std::nullopt;
  }
  // The pattern as the host has it: what follows the first "=" of the token.
  host::NativeName native = operand.native.substr(operand.native.find('=') + 1);
  return takeValue(modifier.value, Token{native, operand.narrow.substr(*named.patternAt)},
                   parameters);
}

// A token after the command that begins with "--" and names no modifier: the end of the
// options, a command that answers at once (--help, --version), another command, or an unknown
// option.
std::optional<Stop> classifyLaterOption(const std::string& token, RunParameters& parameters) {
  if (token == "--") {
    parameters.operandsOnly = true;
    return std::nullopt;
  }
  if (const Command* other = commandForLongName(std::string_view(token).substr(2))) {
    if (other->when == Stage::commandLine) {
      parameters.command = other;
      return std::nullopt;
    }
    return messages::stop(MessageId::modifierNotWanted, token, optionName(*parameters.command));
  }
  return messages::stop(MessageId::unknownOption, token);
}

std::optional<Stop> classify(const Token& operand, RunParameters& parameters) {
  const std::string& token = operand.narrow;
  // The pattern of an --exclude, the key of a --reg-root, is the next token, whatever it is.
  if (parameters.valueDue != ModifierValue::none) {
    return takeValue(parameters.valueDue, operand, parameters);
  }
  bool commandGiven = parameters.command != nullptr;
  bool longOption = token.size() >= 2 && token[0] == '-' && token[1] == '-';
  if (commandGiven && !(longOption && optionsAfterTheCommand(parameters))) {
    return classifyOperand(operand, parameters);
  }
  // After --salvage, --json asks for its report as JSON (before any command it names the
  // JSON listing).
  if (commandGiven && token == "--json" && parameters.command->operands == Operands::salvageTarget) {
    parameters.json = true;
    return std::nullopt;
  }
  bool namesImage = !commandGiven && !isOptionToken(token);
  // The image name may be as long as the host takes; every other token fits the buffer.
  if (!namesImage && token.size() > kMaxTokenBytes)
    return messages::stop(MessageId::argumentTooLong, token);
  // The words that change a command may stand before it as well as after it; whether the
  // command takes them is checked once the line is read.
  if (longOption) {
    if (NamedModifier named = modifierOf(token); named.modifier != nullptr) {
      return takeModifier(named, operand, parameters);
    }
    if (commandGiven) return classifyLaterOption(token, parameters);
  }
  if (namesImage) {
    if (token.empty()) return std::nullopt;  // an empty token names no image
    std::optional<host::LocalName> name = localNameOf(operand.native);
    if (!name) return messages::stop(MessageId::argumentTooLong, token);
    if (!parameters.imageName.empty()) return messages::stop(MessageId::severalImages, token);
    parameters.imageName = std::move(*name);
    return std::nullopt;
  }
  return classifyOption(token, parameters);
}

// The modifiers the command does not take, in the order of their table, and an --exclude
// without its pattern.
std::optional<Stop> checkModifiers(const RunParameters& parameters) {
  const Command& command = *parameters.command;
  for (const ModifierOption& modifier : modifierTable()) {
    bool given = modifier.flag != nullptr ? parameters.*modifier.flag
                 : modifier.value == ModifierValue::none
                     ? false
                     : parameters.valueDue == modifier.value ||
                           (modifier.value == ModifierValue::pattern ? !parameters.excludes.empty()
                                                                     : !parameters.regRoot.empty());
    if (!given || takesModifier(command, modifier)) continue;
    return messages::stop(modifier.refusal, "--" + std::string(modifier.longName),
                          optionName(command));
  }
  if (parameters.valueDue == ModifierValue::pattern)
    return messages::stop(MessageId::patternNeeded);
  if (parameters.valueDue == ModifierValue::registryKey) {
    return messages::stop(MessageId::regRootNeeded);
  }
  return std::nullopt;
}

}  // namespace

std::vector<host::NativeName> tokensOf(std::string_view rawLine) {
  std::vector<host::NativeName> tokens;
  for (const std::string& token : tokenize(rawLine))
    tokens.push_back(host::nativeFromNarrow(token));
  return tokens;
}

bool asksForUtf8Text(const std::vector<host::NativeName>& tokens) {
  // The line read as the run reads it, before the run chooses the form of its text; what it
  // finds wrong is said by the run itself.
  RunParameters parameters;
  (void)parseTokens(tokens, parameters);
  return parameters.utf8Text;
}

std::optional<Stop> parseCommandLine(std::string_view rawLine, RunParameters& parameters) {
  return parseTokens(tokensOf(rawLine), parameters);
}

std::optional<Stop> parseTokens(const std::vector<host::NativeName>& tokens,
                                RunParameters& parameters) {
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    if (auto stop = classify(Token{tokens[i], host::narrowFromNative(tokens[i])}, parameters)) {
      return stop;
    }
    // A command that answers at once takes nothing more of the line.
    if (parameters.command != nullptr && parameters.command->when == Stage::commandLine) {
      return std::nullopt;
    }
  }
  if (parameters.command == nullptr) return messages::stop(MessageId::noCommand);
  if (auto stop = checkModifiers(parameters)) return stop;
  Operands rule = parameters.command->operands;
  if (isPlacedRule(rule)) return checkPlacedOperands(parameters);
  if (rule == Operands::localFolder) {
    if (parameters.localName.empty()) return messages::stop(MessageId::pathNeeded);
    return std::nullopt;
  }
  if (rule == Operands::salvageTarget) {
    if (parameters.localName.empty()) return messages::stop(MessageId::pathNeeded, optionName(*parameters.command));
    return std::nullopt;
  }
  if (rule == Operands::pathThenLocal || rule == Operands::localThenPath) {
    // The image path may be left out (the root); the local name of --add may not.
    if (rule == Operands::localThenPath && parameters.localName.empty()) {
      return messages::stop(MessageId::pathNeeded, optionName(*parameters.command));
    }
    if (!parameters.ceName.empty() && parameters.ceName[0] != u'\\') {
      return messages::stop(MessageId::pathNotAbsolute,
                            host::shownFromWide(parameters.ceName, host::StandardStream::error));
    }
    return std::nullopt;
  }
  if (rule == Operands::none) {
    if (!parameters.ceName.empty())
      return messages::stop(MessageId::pathNotWanted, optionName(*parameters.command),
                            host::shownFromWide(parameters.ceName, host::StandardStream::error));
  } else if (parameters.ceName.empty()) {
    return messages::stop(MessageId::pathNeeded, optionName(*parameters.command));
  } else if (parameters.ceName[0] != u'\\') {
    return messages::stop(MessageId::pathNotAbsolute,
                          host::shownFromWide(parameters.ceName, host::StandardStream::error));
  }
  return std::nullopt;
}

std::optional<Stop> chooseImageName(const RunParameters& parameters, host::LocalName& imageName) {
  imageName = parameters.imageName;
  if (!imageName.empty()) return std::nullopt;
  std::optional<host::LocalName> fromEnvironment = host::environmentLocalName("TARVOLIX");
  if (fromEnvironment && !fromEnvironment->empty()) {
    imageName = std::move(*fromEnvironment);
    if (imageName.length() > host::longestLocalName()) {
      return messages::stop(MessageId::environmentImageNameTooLong);
    }
    return std::nullopt;
  }
  imageName = "Backup.dat";
  return std::nullopt;
}

}  // namespace tarvolix
