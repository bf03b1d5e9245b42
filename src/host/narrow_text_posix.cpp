// Narrow text on POSIX systems: the locale's codeset, converted here for UTF-8 and through
// iconv for every other, with code page 932 for the Shift_JIS family.
#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/narrow_text.h"

namespace tarvolix::host {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Narrow text in one encoding. UTF-8 is converted here; every other encoding goes through a
// pair of iconv converters, and a unit's form counts only when iconv converts it exactly
// (no error and no count of inexact conversions) and the form reads back as that same unit,
// which is what "no best fit" means on Windows: a look-alike is never printed for a unit.
class NarrowCodec {
 public:
  NarrowCodec() = default;
  NarrowCodec(const NarrowCodec&) = delete;
  NarrowCodec& operator=(const NarrowCodec&) = delete;
  ~NarrowCodec() { closeConverters(); }

  // Sets the encoding for a locale's codeset; false with `failure` when it is code page 932
  // and iconv cannot convert it, in which case the codec stays UTF-8.
  bool choose(std::string_view codeset, NarrowTextFailure& failure) {
    family_ = codesetFamily(codeset);
    if (family_ == CodesetFamily::utf8) return true;
    std::vector<std::string> names = {std::string(codeset)};
    if (family_ == CodesetFamily::codePage932) names = {"CP932", "WINDOWS-31J"};
    int error = 0;
    for (const std::string& name : names) {
      if (openConverters(name.c_str(), error)) {
        name_ = name;
        return true;
      }
    }
    bool mustFollow = family_ == CodesetFamily::codePage932;
    family_ = CodesetFamily::utf8;  // a codeset iconv does not know is shown as UTF-8
    if (!mustFollow) return true;
    failure = {std::string(codeset), error};
    return false;
  }

  std::string name() const { return family_ == CodesetFamily::utf8 ? "UTF-8" : name_; }

  std::string fromWide(std::u16string_view wide) {
    if (family_ == CodesetFamily::utf8) return utf8FromUtf16(wide);
    std::string narrow;
    narrow.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
      char16_t unit = wide[i];
      if (unit < 0x80) {
        narrow += static_cast<char>(unit);
      } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
                 wide[i + 1] <= 0xDFFF) {
        std::string form;
        narrow += exactForm(wide.substr(i, 2), form) ? form : "??";
        ++i;
      } else {
        narrow += formOf(unit);
      }
    }
    return narrow;
  }

  std::u16string toWide(std::string_view narrow) {
    if (family_ == CodesetFamily::utf8) return utf16FromUtf8(narrow);
    std::u16string wide;
    wide.reserve(narrow.size());
    for (std::size_t i = 0; i < narrow.size();) {
      auto byte = static_cast<unsigned char>(narrow[i]);
      std::optional<char16_t> special;
      if (family_ == CodesetFamily::codePage932) special = windowsOnlyCodePage932Unit(byte);
      if (byte < 0x80 || special) {
        wide += byte < 0x80 ? static_cast<char16_t>(byte) : *special;
        ++i;
        continue;
      }
      std::size_t length = characterAt(narrow.substr(i), wide);
      if (length == 0) {
        wide += u'\uFFFD';  // not valid narrow text: one replacement per offending byte
        ++i;
      } else {
        i += length;
      }
    }
    return wide;
  }

 private:
  static constexpr std::size_t kLongestCharacter = 4;  // the longest any locale codeset uses

  bool openConverters(const char* name, int& error) {
    closeConverters();
    toNarrow_ = iconv_open(name, "UTF-16LE");
    if (toNarrow_ != kNoConverter) toWide_ = iconv_open("UTF-16LE", name);
    if (toNarrow_ != kNoConverter && toWide_ != kNoConverter) return true;
    error = errno != 0 ? errno : EINVAL;
    closeConverters();
    return false;
  }

  void closeConverters() {
    if (toNarrow_ != kNoConverter) iconv_close(toNarrow_);
    if (toWide_ != kNoConverter) iconv_close(toWide_);
    toNarrow_ = toWide_ = kNoConverter;
    forms_.clear();
  }

  // Runs one whole conversion from the initial state back to it; false unless all of `in` was
  // converted exactly.
  static bool convertExactly(iconv_t converter, std::string_view in, char* out,
                             std::size_t& outSize) {
    char* inPointer = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPointer = out;
    std::size_t outLeft = outSize;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    errno = 0;
    std::size_t inexact = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    if (inexact != 0 || inLeft != 0) return false;  // an error, or a count of inexact ones
    if (iconv(converter, nullptr, nullptr, &outPointer, &outLeft) != 0) return false;
    outSize = static_cast<std::size_t>(outPointer - out);
    return true;
  }

  // The narrow form of one character (one unit or a surrogate pair), if it has an exact one.
  bool exactForm(std::u16string_view units, std::string& form) {
    char in[4];
    for (std::size_t i = 0; i < units.size(); ++i) {
      in[2 * i] = static_cast<char>(units[i] & 0xFF);
      in[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    char out[16];
    std::size_t outSize = sizeof out;
    if (!convertExactly(toNarrow_, std::string_view(in, 2 * units.size()), out, outSize) ||
        outSize == 0) {
      return false;
    }
    // A single ASCII byte stands only for itself: no other unit may print as a backslash,
    // a slash or a control character, whatever the codeset's table says.
    if (outSize == 1 && static_cast<unsigned char>(out[0]) < 0x80) return false;
    std::u16string back;
    if (characterAt(std::string_view(out, outSize), back) != outSize || back != units) {
      return false;
    }
    form.assign(out, outSize);
    return true;
  }

  // The form of one BMP unit, or '?' when it has none; each unit is worked out once.
  const std::string& formOf(char16_t unit) {
    auto found = forms_.find(unit);
    if (found != forms_.end()) return found->second;
    return forms_.emplace(unit, workOutForm(unit)).first->second;
  }

  std::string workOutForm(char16_t unit) {
    if (family_ == CodesetFamily::codePage932) {
      if (auto special = windowsOnlyCodePage932Form(unit)) return std::string(*special);
    }
    std::string form;
    bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
    if (surrogate || !exactForm(std::u16string_view(&unit, 1), form)) return "?";
    return form;
  }

  // Reads the character that begins `narrow` (a unit or a surrogate pair) onto `wide`; its
  // length in bytes, or 0 when no character begins there. The shortest sequence that converts
  // is the character, as no character's bytes begin another's in a locale codeset.
  std::size_t characterAt(std::string_view narrow, std::u16string& wide) {
    if (!narrow.empty() && static_cast<unsigned char>(narrow[0]) < 0x80) {
      wide += static_cast<char16_t>(narrow[0]);
      return 1;
    }
    for (std::size_t length = 1; length <= kLongestCharacter && length <= narrow.size(); ++length) {
      char out[8];
      std::size_t outSize = sizeof out;
      if (convertExactly(toWide_, narrow.substr(0, length), out, outSize)) {
        auto unitAt = [&out](std::size_t i) {
          return static_cast<char16_t>(static_cast<unsigned char>(out[2 * i]) |
                                       static_cast<unsigned char>(out[2 * i + 1]) << 8);
        };
        bool single = outSize == 2 && !(unitAt(0) >= 0xD800 && unitAt(0) <= 0xDFFF);
        bool pair = outSize == 4 && unitAt(0) >= 0xD800 && unitAt(0) <= 0xDBFF &&
                    unitAt(1) >= 0xDC00 && unitAt(1) <= 0xDFFF;
        if (!single && !pair) return 0;
        wide += unitAt(0);
        if (pair) wide += unitAt(1);
        return length;
      }
      if (errno != EINVAL) return 0;  // anything but "incomplete": no longer one will do
    }
    return 0;
  }

  CodesetFamily family_ = CodesetFamily::utf8;
  std::string name_;
  iconv_t toNarrow_ = kNoConverter;
  iconv_t toWide_ = kNoConverter;
  std::unordered_map<char16_t, std::string> forms_;
};

std::unique_ptr<NarrowCodec>& chosenCodec() {
  static std::unique_ptr<NarrowCodec> chosen;
  return chosen;
}

// The process's narrow text, chosen from the locale on first use if the tool has not.
NarrowCodec& codec() {
  if (!chosenCodec()) {
    NarrowTextFailure failure;
    startNarrowText(failure);
  }
  return *chosenCodec();
}

}  // namespace

std::u16string narrowToWide(std::string_view narrow) {
  return codec().toWide(narrow);
}

std::string wideToNarrow(std::u16string_view wide) {
  return codec().fromWide(wide);
}

bool startNarrowText(NarrowTextFailure& failure) {
  // Only the character set follows the locale: the system's error texts keep the words they
  // have on Windows, and numbers print as in the C locale.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_MESSAGES, "C");
  std::setlocale(LC_NUMERIC, "C");
  const char* codeset = nl_langinfo(CODESET);
  return useNarrowCodeset(codeset != nullptr ? codeset : "", failure);
}

bool narrowTextFollowsLocale() {
  return true;
}

bool useNarrowCodeset(std::string_view codeset, NarrowTextFailure& failure) {
  chosenCodec() = std::make_unique<NarrowCodec>();
  return chosenCodec()->choose(codeset, failure);
}

std::string narrowCodeset() {
  return codec().name();
}

std::string messageBytesFromUtf8(std::string_view utf8) {
  return codec().fromWide(utf16FromUtf8(utf8));
}

}  // namespace tarvolix::host
