// The environment of a run: the command line a POSIX run rebuilds from its argument vector (each
// argument reaches the tokenizer as one token, exactly as the shell gave it, less its quotes),
// and environment variables set, empty and removed.
#include <gtest/gtest.h>

#include <algorithm>

#include "command_runs.h"
#include "host/environment.h"
#include "tool/command_line.h"
#include "tool/run.h"

namespace tarvolix {

namespace {

std::string rebuilt(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  return host::commandLineFromArguments(static_cast<int>(argv.size()), argv.data());
}

// The Windows tool's own tokenizer, as a user meets it when typing a line by hand: every
// double quote switches quoting and is dropped, a backslash is an ordinary character, also
// before a quote, and an unfinished quoted token is dropped.
std::vector<std::string> typedTokens(std::string_view line) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size()) return tokens;
    std::string token;
    bool quoted = false;
    for (; i < line.size() && (quoted || line[i] != ' '); ++i) {
      if (line[i] == '"') {
        quoted = !quoted;
      } else {
        token += line[i];
      }
    }
    if (quoted) return tokens;
    tokens.push_back(token);
  }
}

TEST(ArgumentsLine, EveryEndingGivesTheTokenTheSameTextTypedGives) {
  // Runs of backslashes and quotes at either end and inside, each as the last argument and
  // before another one. Typed by hand, an argument with an odd number of quotes is closed by
  // one more at its end.
  const char* const endings[] = {
      "\\\\\"",    "\\\"",          "\"\\\\",           "a\\\\\\\\\"", "\\",
      "\\\\",      "\\\\\\",        "\\\\\"\"",         "\"\\\\\"",    "\\\"\\\"",
      "a\\\"b",    "\"a b\\\\\"",   "\\My Documents\\", "\"\"",        "\"",
      "x\"\"\\\\", "\\\\\"x\\\\\"", "\"\\\\\\\""};
  for (const char* ending : endings) {
    SCOPED_TRACE(ending);
    std::string typed = ending;
    if (std::count(typed.begin(), typed.end(), '"') % 2 != 0) typed += '"';
    // A space of the argument is the shell's: typed by hand it stands inside quotes.
    std::string typedWhole;
    bool quoted = false;
    for (char c : typed) {
      quoted = quoted != (c == '"');
      typedWhole += c == ' ' && !quoted ? std::string("\" \"") : std::string(1, c);
    }
    std::vector<std::string> expected = typedTokens("tarvolix " + typedWhole);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(tokenize(rebuilt({"tarvolix", ending})),
              (std::vector<std::string>{"tarvolix", expected[1]}));
    EXPECT_EQ(tokenize(rebuilt({"tarvolix", ending, "-t"})),
              (std::vector<std::string>{"tarvolix", expected[1], "-t"}));
  }
}

// tarvolix -rf '\\"' names the folder \\, which no image holds: the root and all it holds
// stay.
TEST(ArgumentsLine, AFolderEndingInBackslashesAndAQuoteIsNotTheRoot) {
  ImageFolder image(imageOf(docsTree()));
  RunOutput output;
  int status = runTool(rebuilt({"tarvolix", "Backup.dat", "-rf", "\\\\\""}), output);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(output.standardError, sjis("フォルダが見つかりません\n"));
  image.expectUntouched();
}

TEST(HostCommandLine, EachArgumentBecomesOneToken) {
  // Final backslashes, one or two, and a double-byte character whose second byte is 0x5C.
  std::vector<std::string> arguments = {"tarvolix", "my image.dat",       "-c", "",        "a\"b",
                                        "\\Docs\\", "\\My Documents\\\\", "\\", "\x95\x5C"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  std::vector<std::string> tokens =
      tokenize(host::commandLineFromArguments(static_cast<int>(argv.size()), argv.data()));
  EXPECT_EQ(tokens, (std::vector<std::string>{"tarvolix", "my image.dat", "-c", "", "ab",
                                              "\\Docs\\", "\\My Documents\\\\", "\\", "\x95\x5C"}));
}

TEST(HostEnvironment, SetEmptyAndRemovedAreTold) {
  const char* name = "TARVOLIX_HOST_TEST";
  struct Case {
    const char* value;  // null: removed
  };
  const std::string longValue(700, 'x');  // longer than a path buffer
  const Case cases[] = {{nullptr},           {""},
                        {"image.dat"},       {"\x93\xFA\x8B\x4C\\\x95\x5C.dat"},  // 日記\表.dat
                        {longValue.c_str()}, {nullptr}};
  for (const Case& c : cases) {
    host::setEnvironmentVariable(name, c.value);
    std::optional<std::string> value = host::environmentVariable(name);
    EXPECT_EQ(value.has_value(), c.value != nullptr);
    if (c.value != nullptr && value) {
      EXPECT_EQ(*value, c.value);
    }
  }
}

}  // namespace

}  // namespace tarvolix
