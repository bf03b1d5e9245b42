// A test program: writes an image whose registry holds hostile key and value names, has the
// tool export it, imports the .reg with regedit /S and with reg import, and reads back every
// key and value under the root key with its exact type and bytes, and the places a name
// could have escaped to.
// Usage: test_registry_import TARVOLIX_EXE   (in a folder of its own; status 0 when all hold)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "image_builder.h"

using namespace tarvolix;

namespace {

// Builds a hostile image and an expected registry tree from the same list of values, then lets
// each importer load the exported .reg and compares what it left in HKEY_CURRENT_USER with that
// tree in both directions. Names that the import must not bring back go into the image but not
// into the expected tree, so that their arrival shows as something extra. Each importer starts
// from a deleted root key, so its result is its own. Mismatches are only counted here, and one run
// therefore reports them all before the count decides the exit status.
int failures = 0;

void fail(const std::string& what) {
  std::printf("FAILED: %s\n", what.c_str());
  ++failures;
}

// Copies unit by unit without converting: wchar_t has 16 bits on Windows, so even a lone surrogate
// such as D800 keeps its value.
std::wstring wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

std::string shown(const std::wstring& text) {
  std::string out;
  for (wchar_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(unit));
      out += escaped;
    }
  }
  return out;
}

// Runs a command line and returns its exit status (-1 when it cannot start).
int runLine(std::wstring line) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line, so it gets the function's own copy. With no
  // application name given, the program is the first word of the line, and a path with spaces must
  // come quoted.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

struct Value {
  DWORD type = 0;
  Bytes data;
  bool operator==(const Value&) const = default;
};
// Key path (below the root, "" for the root) -> value name -> value.
using Tree = std::map<std::wstring, std::map<std::wstring, Value>>;

// Walks depth first, values before subkeys. Touching tree[path] first makes an entry even for a
// key without values, so that an empty key still counts as found.
void readTree(HKEY key, const std::wstring& path, Tree& tree) {
  std::map<std::wstring, Value>& values = tree[path];
  for (DWORD i = 0;; ++i) {
    std::vector<wchar_t> name(32768);
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD type = 0;
    DWORD size = 0;
    // The first call asks only for the name, the type and the size of the data. The loop ends at
    // the first status other than success, which is how the end of the list shows.
    if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      break;
    }
    Value value{type, Bytes(size)};
    // The length is both input and output: the first call left the name's own length here, too
    // small a room for the second call, which fetches the data.
    nameLength = static_cast<DWORD>(name.size());
    RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, value.data.data(), &size);
    // Built from the returned length, not up to the first zero, so the name is kept exactly.
    values[std::wstring(name.data(), nameLength)] = value;
  }
  for (DWORD i = 0;; ++i) {
    // Key names have at most 255 units in the registry, so this room is enough.
    wchar_t name[512];
    DWORD nameLength = 512;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    std::wstring child(name, nameLength);
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, child.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) {
      fail("cannot open the imported key " + shown(path + L"\\" + child));
      continue;
    }
    // The root's children get no leading backslash: "K" comes first, then "K\inner", in the form
    // the expected tree uses.
    readTree(sub, path.empty() ? child : path + L"\\" + child, tree);
    RegCloseKey(sub);
  }
}

// A key that cannot be opened for any reason counts as absent.
bool keyExists(HKEY root, const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool valueExists(HKEY root, const wchar_t* path, const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  // With no room given for type or data, the call only tells whether the value is there.
  bool found = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return found;
}

// Lowest byte first, as the registry stores a REG_DWORD: 5 gives 05 00 00 00.
Bytes dword(std::uint32_t number) {
  return Bytes{static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
               static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
}

Bytes text(std::u16string_view units) {
  return utf16Bytes(units);
}

// Wine's importers end a text value whose data lacks its terminating zero with one, where the
// .reg gave the bytes exactly (hex(1):...); that is the importer's doing.
bool importerEndsText(const Value& written, const Value& read) {
  // Only the two single-text types are excused; a REG_MULTI_SZ must come back byte for byte.
  if (written.type != REG_SZ && written.type != REG_EXPAND_SZ) return false;
  Bytes ended = written.data;
  // Exactly one UTF-16 zero is allowed: "ab", written as 61 00 62 00, may come back with 00 00
  // after it and nothing else.
  ended.insert(ended.end(), {0, 0});
  return read.type == written.type && read.data == ended;
}

}  // namespace

// Status 2 means that the test could not be set up, 1 that some check failed.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: test_registry_import TARVOLIX_EXE\n");
    return 2;
  }
  // Put unescaped into a .reg, this name would close its own key line and open a section that sets
  // an autorun value. Its last bracket stays open, so that the closing one written after the name
  // would make the key HKEY_CURRENT_USER\x. Both places are looked at after each import.
  const std::u16string breakout =
      u"Soft]\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]"
      u"\r\n\"evil\"=\"calc.exe\"\r\n\r\n[HKEY_CURRENT_USER\\x";
  // Characters with a meaning in .reg syntax, control characters and a lone high surrogate: odd,
  // but a valid key name that must survive.
  const std::u16string oddKey = u"-[x]=\"@\x01\x1B\xD800";
  const std::u16string longKey(255, u'k');
  // What the import must give back under the root: the key K and these values in it.
  struct Kept {
    std::u16string name;
    DWORD type;
    Bytes data;
  };
  // Texts with a zero in them are built with a count, as a literal alone would end at the first
  // zero: C:\a "b" has 8 units and its zero makes 9. The empty name is the key's default value.
  const std::vector<Kept> kept = {
      {u"[x]\"=@\\\x1B\x7F\x9B\xDC00", 4, dword(5)},
      {u"@", 4, dword(6)},
      {u"-", 4, dword(7)},
      {u"", 1, text(std::u16string(u"C:\\a \"b\"\0", 9))},
      {u"two lines", 1, text(std::u16string(u"a\r\nb\0", 5))},
      {u"escape", 1, text(std::u16string(u"\x1B[2J\0", 5))},
      {u"lone", 1, text(std::u16string(u"x\xD800y\0", 4))},
      {u"pair", 1, text(std::u16string(u"\xD83D\xDE00\0", 3))},
      {u"no zero", 1, text(u"ab")},
      {u"expand", 2, text(std::u16string(u"%TEMP%\\x\0", 9))},
      {u"list", 7, text(std::u16string(u"A\0B\0\0", 5))},
      {u"binary", 3, Bytes(100, 0xAB)},
      {u"odd type", 0x12345, Bytes{1, 2, 3}},
      {u"empty", 0, {}},
      {u"short", 4, Bytes{1, 2}},
  };
  StreamBuilder stream;
  stream.start().folder(u"\\").up();
  stream.registryKey(u"K", u"");
  for (const Kept& value : kept) stream.registryValue(value.name, value.type, value.data);
  stream.registrySubkey(breakout, u"").registryValue(u"inside", 4, dword(1));
  // Six backslashes part the name into seven, so seven steps up lead back to K.
  for (int level = 0; level < 7; ++level) stream.up();  // its backslashes open seven levels
  // From here to the 256-unit name, nothing is in the expected tree: line breaks in value names, a
  // backslash or a zero in a key name, and a name one unit over the limit.
  stream.registryValue(u"two\r\nlines", 4, dword(2)).registryValue(u"LF\n", 4, dword(3));
  stream.registrySubkey(u"a\\b", u"").up().up();
  stream.registrySubkey(std::u16string(u"z\0", 2), u"").up();
  stream.registrySubkey(std::u16string(256, u'L'), u"").up();
  stream.registrySubkey(longKey, u"").up();
  stream.registrySubkey(oddKey, u"").registryValue(u"inner", 4, dword(8)).up();
  stream.up().up();
  if (!writeWhole("hostile.dat", encodeImage(stream.bytes))) {
    std::perror("hostile.dat");
    return 2;
  }
  std::wstring tool(argv[1], argv[1] + std::strlen(argv[1]));
  int exported = runLine(L"\"" + tool + L"\" hostile.dat --reg hostile.reg");
  // The image holds names that must be left out, so a plain 0 would be wrong too.
  if (exported != 1) fail("--reg: status " + std::to_string(exported) + ", not 1");

  Tree expected;
  // Naming the path alone makes an entry without values: the root must exist and hold none itself.
  expected[L""];
  for (const Kept& value : kept) expected[L"K"][wide(value.name)] = {value.type, value.data};
  expected[L"K\\" + wide(longKey)];
  expected[L"K\\" + wide(oddKey)][L"inner"] = {4, dword(8)};

  const wchar_t* root = L"Software\\tarvolix\\hostile.dat";
  const wchar_t* importers[] = {L"regedit.exe /S hostile.reg", L"reg.exe import hostile.reg"};
  for (const wchar_t* importer : importers) {
    std::string name = shown(importer);
    // Keys left by the importer before would hide what this one misses. The status is not looked
    // at, since at first there may be nothing to delete.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\tarvolix");
    int status = runLine(importer);
    if (status != 0) fail(name + ": status " + std::to_string(status));
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, root, 0, KEY_READ, &key) != ERROR_SUCCESS) {
      fail(name + ": no root key HKEY_CURRENT_USER\\Software\\tarvolix\\hostile.dat");
      continue;
    }
    Tree got;
    readTree(key, L"", got);
    RegCloseKey(key);
    for (const auto& [path, values] : expected) {
      auto found = got.find(path);
      if (found == got.end()) {
        fail(name + ": key missing: " + shown(path));
        continue;
      }
      for (const auto& [valueName, value] : values) {
        auto one = found->second.find(valueName);
        if (one == found->second.end()) {
          fail(name + ": value missing: " + shown(path + L" : " + valueName));
        } else if (!(one->second == value) && !importerEndsText(value, one->second)) {
          fail(name + ": value differs: " + shown(path + L" : " + valueName) + " (type " +
               std::to_string(one->second.type) + ", " + std::to_string(one->second.data.size()) +
               " bytes)");
        }
      }
      // The other direction: a value the importer added or renamed fails here.
      for (const auto& [valueName, value] : found->second) {
        if (!values.count(valueName)) fail(name + ": value not in the image's: " + shown(valueName));
      }
    }
    // Catches whole keys that should have been left out, such as K\a from the name "a\b".
    for (const auto& [path, values] : got) {
      if (!expected.count(path)) fail(name + ": key not in the image's: " + shown(path));
    }
    // Nothing a name held reached another place.
    if (valueExists(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                    L"evil")) {
      fail(name + ": the autorun value of a key's name was imported");
    }
    if (keyExists(HKEY_CURRENT_USER, L"x")) fail(name + ": HKEY_CURRENT_USER\\x was created");
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\tarvolix");
  std::printf("registry import: %d failures\n", failures);
  return failures == 0 ? 0 : 1;
}
