// The tokenizer, the classification of every token, the attributes operand and the checks of
// a command line; also the usage text and the choice of the image file.
#include "tool/command_line.h"

#include <cerrno>
#include <cstdlib>

#include "host/host.h"

std::vector<std::string> tokenize(std::string_view rawLine) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  for (;;) {
    while (i < rawLine.size() && rawLine[i] == ' ') ++i;
    if (i == rawLine.size()) return tokens;
    std::string token;
    bool quoted = false;
    for (; i < rawLine.size() && (quoted || rawLine[i] != ' '); ++i) {
      if (rawLine[i] == '"') {
        quoted = !quoted;
      } else {
        token += rawLine[i];
      }
    }
    if (quoted) return tokens;  // an unclosed quote drops the unfinished token
    tokens.push_back(std::move(token));
  }
}

namespace {

// Parses the attributes operand as strtol does in base 16, clamped to a signed 32-bit value.
std::optional<Stop> parseAttributes(const std::string& token, std::int32_t& attributes) {
  const char* begin = token.c_str();
  char* rest = nullptr;
  errno = 0;
  long long value = std::strtoll(begin, &rest, 16);
  if (*rest != '\0') return stopWith(2, "エラー: アトリビュート\n");
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  attributes = static_cast<std::int32_t>(value);
  return std::nullopt;
}

std::optional<Stop> classifyOption(const std::string& token, RunParameters& parameters) {
  char second = token.size() > 1 ? token[1] : '\0';
  if (second == '?') return Stop{2, usageText()};
  char lower = static_cast<char>(second | 0x20);
  switch (lower) {
    case 'c':
    case 'd':
    case 'e':
    case 'l':
    case 'm':
    case 't':
    case 'v':
    case 'x':
      parameters.command = lower;
      return std::nullopt;
    case 'r':
      parameters.command = 'r';
      parameters.force = token.size() > 2 && (token[2] | 0x20) == 'f';
      return std::nullopt;
    default:
      return stopWith(2, "エラー: 不明なオプション\n");
  }
}

std::optional<Stop> classifyOperand(const std::string& token, RunParameters& parameters) {
  if (parameters.ceName.empty()) {
    parameters.ceName = host::narrowToWide(token);
    return std::nullopt;
  }
  if (parameters.command != 'c' || (!token.empty() && token[0] == '\\')) {
    return stopWith(2, "エラー: ファイル指定が複数\n");
  }
  if (parameters.attributesGiven) return stopWith(2, "エラー: アトリビュートが複数\n");
  if (auto stop = parseAttributes(token, parameters.attributes)) return stop;
  parameters.attributesGiven = true;
  return std::nullopt;
}

std::optional<Stop> classify(const std::string& token, RunParameters& parameters) {
  if (token.size() > kMaxTokenBytes) return stopWith(2, "エラー: 引数が長すぎます\n");
  if (parameters.command != 0) return classifyOperand(token, parameters);
  if (token.empty() || (token[0] != '/' && token[0] != '-')) {
    if (token.empty()) return std::nullopt;  // an empty token names no image
    if (!parameters.imageName.empty()) return stopWith(2, "エラー: バックアップファイルが複数\n");
    parameters.imageName = token;
    return std::nullopt;
  }
  return classifyOption(token, parameters);
}

}  // namespace

std::optional<Stop> parseCommandLine(std::string_view rawLine, RunParameters& parameters) {
  std::vector<std::string> tokens = tokenize(rawLine);
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    if (auto stop = classify(tokens[i], parameters)) return stop;
  }
  if (parameters.command == 0) {
    return stopWith(2, "操作指定ありません: tarvolix -? でヘルプ\n");
  }
  bool listing =
      parameters.command == 't' || parameters.command == 'l' || parameters.command == 'v';
  if (listing) {
    if (!parameters.ceName.empty()) return stopWith(2, "エラー: ファイル名は不要\n");
  } else if (parameters.ceName.empty()) {
    return stopWith(2, "エラー: ファイル名が必要\n");
  } else if (parameters.ceName[0] != u'\\') {
    return stopWith(2, "エラー: ファイル名は絶対パス\n");
  }
  return std::nullopt;
}

std::optional<Stop> chooseImageName(const RunParameters& parameters, std::string& imageName) {
  imageName = parameters.imageName;
  if (!imageName.empty()) return std::nullopt;
  if (host::environmentVariable("TARVOLIX", imageName) && !imageName.empty()) {
    if (imageName.size() > kMaxTokenBytes) {
      return stopWith(2, "エラー: 環境変数 TARVOLIX が長すぎます\n");
    }
    return std::nullopt;
  }
  imageName = "Backup.dat";
  return std::nullopt;
}

std::string usageText() {
  return host::shiftJisFromUtf8(
      "\n"
      "usage: tarvolix [Backupファイル名] -option [CEファイル名]\n"
      "                    -t  一覧表示\n"
      "                    -l  一覧詳細  (size attr time*3)\n"
      "                    -v  全情報表示 (レジストリ等含む)\n"
      "       -x CEファイル名  ファイルコピー(CE→Win)\n"
      "-c CEファイル名 [attr]  ファイルコピー(Win→CE)\n"
      "       -d CEファイル名  ファイル削除\n"
      "       -e CEファイル名  ファイル存在チェック フォルダ名なら最後に\\\n"
      "       -m CEフォルダ名  フォルダ作成\n"
      "    -r[f] CEフォルダ名  フォルダ削除  f:中身ごと削除\n"
      "                    -?  ヘルプ表示\n"
      "※CEファイル名は \\ではじまる絶対パス。\n"
      "  DOS側ファイル名は現在のディレクトリの同名のファイル。\n"
      "  空白を含むファイル名は全体を \" \" で囲む。\n"
      "※Backupファイル名は指定なしなら環境変数 TARVOLIX の値、\n"
      "  それがなければ現在のディレクトリの Backup.dat。\n");
}
