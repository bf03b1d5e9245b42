// Places what a salvage found in one tree and says what happened, in the locale's words (the
// Windows tool's language where the messages keep its bytes) or as JSON.
#include "tool/salvage_report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

#include "host/console.h"
#include "host/narrow_text.h"
#include "host/message_language.h"
#include "image/export_forms.h"
#include "image/paths.h"
#include "tool/locale_words.h"

namespace tarvolix {

Entry PlannedEntry::entryCopy() const {
  Entry entry;
  entry.type = type;
  entry.path = path;
  entry.attributes = attributes;
  entry.times = times;
  entry.size = size;
  // Only files carry contents. The key is the index in the salvage result, which SalvagedContents
  // uses to find the bytes again; folders keep the defaults.
  if (type == RecordCode::file) {
    entry.origin = Origin::supplied;
    entry.suppliedKey = found.value_or(0);
  }
  return entry;
}

// Pads to eight hex digits, so 0x1A2C gives "found-at-0x00001a2c"; larger offsets simply grow
// longer, and 16 digits still fit the buffer. The text is plain ASCII, so widening it char by char
// is exact.
std::u16string foundAtName(std::uint64_t offset) {
  char text[40];
  std::snprintf(text, sizeof text, "found-at-0x%08" PRIx64, offset);
  return std::u16string(text, text + std::strlen(text));
}

namespace {

// Folder paths end in a backslash, the root being a lone one, and the tree's keys depend on that.
std::u16string parentOf(const std::u16string& path) {
  return path.substr(0, parentPathLength(path));
}

// Folders and their contents in the order found, then written out depth first.
struct TreeBuilder {
  // `children` runs parallel to this: each entry added here needs a slot added there. Links
  // between entries are indices, because both vectors move their elements as they grow.
  std::vector<PlannedEntry> all;
  std::unordered_map<std::u16string, std::size_t> folders;  // folded path -> index in all
  std::unordered_set<std::u16string> files;                 // folded paths
  std::vector<std::vector<std::size_t>> children;

  // Returns the folder's index, first making it and any missing ancestors by recursion: `\a\b\` in
  // an empty tree adds `\`, `\a\` and `\a\b\` as 0, 1 and 2. A folder met again, in whatever ASCII
  // case, yields the existing index and keeps its first spelling.
  std::size_t folder(const std::u16string& path) {
    std::u16string key = foldedAscii(path);
    if (auto it = folders.find(key); it != folders.end()) return it->second;
    // The parent is resolved before this entry is added, so it has the lower index. SIZE_MAX marks
    // the root, which has no parent to be listed under.
    std::size_t parent = path.size() > 1 ? folder(parentOf(path)) : SIZE_MAX;
    PlannedEntry entry;
    entry.type = RecordCode::folder;
    entry.path = path;
    all.push_back(entry);
    children.emplace_back();
    std::size_t index = all.size() - 1;
    folders.emplace(key, index);
    if (parent != SIZE_MAX) children[parent].push_back(index);
    return index;
  }

  bool file(PlannedEntry entry) {
    std::u16string key = foldedAscii(entry.path);
    // The first file to claim a path wins: after `\a.txt`, `\A.TXT` is refused, and so is a file
    // named like a known folder. Nothing is added to the tree on refusal.
    if (folders.count(key + u'\\') != 0 || !files.insert(key).second) return false;
    std::size_t parent = folder(parentOf(entry.path));
    all.push_back(std::move(entry));
    // A file never has children, but without its empty slot later indices would no longer match
    // `all`.
    children.emplace_back();
    children[parent].push_back(all.size() - 1);
    return true;
  }

  std::vector<PlannedEntry> inTreeOrder() {
    std::vector<PlannedEntry> ordered;
    if (all.empty()) return ordered;
    // The root already exists whenever `all` is not empty, because adding any folder or file
    // creates its ancestors up to it; this call only looks up its index.
    std::vector<std::size_t> stack = {folder(u"\\")};
    while (!stack.empty()) {
      std::size_t index = stack.back();
      stack.pop_back();
      ordered.push_back(all[index]);
      const std::vector<std::size_t>& inside = children[index];
      // Pushed in reverse so that the first child is popped first: with a and b under the root, a
      // and everything inside it come out before b.
      for (auto it = inside.rbegin(); it != inside.rend(); ++it) stack.push_back(*it);
    }
    return ordered;
  }
};

std::string shown(std::u16string_view path, Controls controls) {
  // Masking works on the wide text, before conversion to the encoding of standard output, so the
  // result must not be converted again.
  return host::shownFromWide(shownText(path, controls), host::StandardStream::output);
}

std::string number(std::uint64_t value) {
  return std::to_string(value);
}

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%" PRIx64, value);
  return text;
}

// A line in the locale's words, or in the Windows tool's language (`japanese`, UTF-8, with
// the same %s in the same order).
std::string line(const char* japanese, const char* englishText,
                 const std::vector<std::string>& subjects) {
  // Views into `subjects`, which must stay unchanged while they are in use.
  std::vector<std::string_view> views(subjects.begin(), subjects.end());
  if (host::messagesFollowLocale()) {
    return localeWords(englishText, views, host::StandardStream::output) + "\n";
  }
  std::string text;
  std::size_t next = 0;
  // Each %s becomes a one-byte mark first, so that only the fixed text is converted from UTF-8:
  // the subjects are already in the output's encoding and a second conversion would garble them. A
  // %s beyond the last subject stays as it is.
  for (const char* p = japanese; *p != 0; ++p) {
    if (p[0] == '%' && p[1] == 's' && next < subjects.size()) {
      text += "\x01";
      ++p;
      ++next;
    } else {
      text += *p;
    }
  }
  std::string narrowed = host::messageFromUtf8(text, host::StandardStream::output);
  std::string result;
  next = 0;
  for (char c : narrowed) {
    // Subjects go in without being scanned again, so a \x01 or a %s inside a file name is not
    // taken for a placeholder. "%s / %s" with 3 and 9 becomes "3 / 9".
    if (c == '\x01' && next < subjects.size()) {
      result += subjects[next++];
    } else {
      result += c;
    }
  }
  return result + "\n";
}

// The path under the folder of what was found at an offset, where the entry's is unknown.
std::u16string imagePathOf(const SalvagedEntry& entry) {
  if (!entry.foundAt) return entry.path;
  std::u16string path(1, u'\\');
  path.append(foundAtName(*entry.foundAt));
  // The entry's path brings its own leading backslash: `\a.txt` found at 0x200 becomes
  // `\found-at-0x00000200\a.txt`.
  path.append(entry.path);
  return path;
}

std::u16string writtenPath(const SalvagedEntry& entry) {
  std::u16string path = imagePathOf(entry);
  // Only files get the suffix, after their whole name: `\a.txt` becomes `\a.txt.damaged`, which
  // also keeps it apart from an exact file at the same path.
  if (entry.type == RecordCode::file && entry.damaged) path.append(kDamagedSuffix);
  return path;
}

}  // namespace

// Takes the entries in the order found, which decides who keeps a path met twice. Only files that
// were placed enter the exact and damaged counts.
SalvagePlan planSalvage(const SalvageResult& result) {
  SalvagePlan plan;
  TreeBuilder tree;
  std::unordered_set<std::uint64_t> foundAt;
  for (std::size_t i = 0; i < result.entries.size(); ++i) {
    const SalvagedEntry& found = result.entries[i];
    // Each offset is listed once, in the order first met, even if the entry that brought it is not
    // placed afterwards.
    if (found.foundAt && foundAt.insert(*found.foundAt).second)
      plan.foundAt.push_back(*found.foundAt);
    std::u16string path = writtenPath(found);
    // Measured on the path as written: the found-at folder or the eight units of ".damaged" can
    // push a path over the limit that would fit by itself.
    if (path.size() > kMaxPathUnits) {
      plan.notPlaced.push_back(i);
      continue;
    }
    if (found.type == RecordCode::folder) {
      tree.folder(path);
      continue;
    }
    PlannedEntry entry;
    entry.type = RecordCode::file;
    entry.path = path;
    entry.found = i;
    entry.attributes = found.attributes;
    entry.times = found.times;
    // Clamped because the entry's size is a signed 32-bit number while the recovered count is
    // 64-bit.
    entry.size = static_cast<std::int32_t>(std::min<std::uint64_t>(found.recovered, INT32_MAX));
    if (!tree.file(std::move(entry))) {
      plan.notPlaced.push_back(i);
      continue;
    }
    if (found.damaged) {
      plan.damaged.push_back(i);
      // A size of 100 with 60 recovered adds 40. The comparison also keeps the unsigned
      // subtraction from wrapping when all the bytes were recovered.
      if (!found.sizeUnknown && static_cast<std::uint64_t>(found.size) > found.recovered) {
        plan.bytesMissing += static_cast<std::uint64_t>(found.size) - found.recovered;
      }
    } else {
      ++plan.exactFiles;
    }
  }
  plan.entries = tree.inTreeOrder();
  for (const SalvagedStretch& stretch : result.stretches)
    plan.bytesLost += stretch.end - stretch.start;
  // A tail alone is enough to count as readable, even when there is no entry to write.
  plan.readable = !result.entries.empty() || result.tail.found;
  // Any one of these makes the status 1, so a run with every file exact still ends with 1 if, say,
  // only the signature was damaged. Nothing readable takes precedence and gives 2.
  bool lost = !result.stretches.empty() || !result.signature || !plan.notPlaced.empty() ||
              !plan.damaged.empty() || !result.tail.whole;
  plan.status = !plan.readable ? 2 : lost ? 1 : 0;
  return plan;
}

// The text for each line is chosen by the first test that fits, so the order of the branches
// matters. Subjects must match the %s in both languages, in number and order.
std::string salvageReport(const SalvagePlan& plan, const SalvageResult& result, Controls controls) {
  std::string text;
  if (!result.signature) {
    text += line("損傷: ヘッダの識別子 (バイト 4-13)",
                 english("damaged: the header's signature (bytes 4-13)"), {});
  }
  for (const SalvagedStretch& stretch : result.stretches) {
    std::string reached;
    for (std::size_t index : stretch.entries) {
      if (!reached.empty()) reached += ", ";
      reached += shown(imagePathOf(result.entries[index]), controls);
    }
    std::vector<std::string> subjects = {hex(stretch.start), hex(stretch.end),
                                         number(stretch.end - stretch.start)};
    // An empty stretch at the image's end has no range to show. It must be tested before the
    // general tail case, which it would also satisfy.
    if (!stretch.resumed && stretch.tail && stretch.start == stretch.end) {
      text +=
          line("欠落: イメージはレジストリの前で終わっています (位置 %s)",
               english("lost: the image ends before its registry (at %s)"), {hex(stretch.start)});
      continue;
    }
    // Tested before `resumed`, so damage in the tail is described as part of the registry even
    // when nothing was readable after it.
    if (stretch.tail) {
      text +=
          line("欠落: イメージの %s-%s (%s バイト), レジストリ等の一部",
               english("lost: image bytes %s-%s (%s bytes), part of the registry and databases"),
               subjects);
    } else if (!stretch.resumed) {
      text +=
          line("欠落: イメージの %s-%s (%s バイト), 以降は読めません",
               english("lost: image bytes %s-%s (%s bytes), nothing readable after it"), subjects);
    } else {
      text += line("欠落: イメージの %s-%s (%s バイト)",
                   english("lost: image bytes %s-%s (%s bytes)"), subjects);
    }
    if (!reached.empty()) {
      text += line("  範囲内: %s", english("  it reached: %s"), {reached});
    }
  }
  for (std::size_t index : plan.damaged) {
    const SalvagedEntry& entry = result.entries[index];
    std::vector<std::string> subjects = {shown(imagePathOf(entry), controls),
                                         shown(writtenPath(entry), controls),
                                         number(entry.recovered)};
    // Comes first because the branches below compare with the recorded size, which means nothing
    // here.
    if (entry.sizeUnknown) {
      text +=
          line("損傷: %s -> %s: %s バイト (記録のサイズは不正)",
               english("damaged: %s -> %s: %s bytes read in step (its size field was out of step)"),
               subjects);
    } else if (entry.recovered >= static_cast<std::uint64_t>(entry.size)) {
      subjects.push_back(number(static_cast<std::uint64_t>(entry.size)));
      text += line("損傷: %s -> %s: %s / %s バイト (記録が損傷)",
                   english("damaged: %s -> %s: all %s of %s bytes, but its record was damaged"),
                   subjects);
    } else {
      subjects.push_back(number(static_cast<std::uint64_t>(entry.size)));
      subjects.push_back(number(entry.recovered));
      // The range is inclusive: 60 bytes recovered of 100 reads "60 of 100 bytes, bytes 60-99
      // missing". The size exceeds the recovered count in this branch, so it is at least 1 and the
      // subtraction cannot wrap.
      subjects.push_back(number(static_cast<std::uint64_t>(entry.size) - 1));
      text += line("損傷: %s -> %s: %s / %s バイト, バイト %s-%s が欠落",
                   english("damaged: %s -> %s: %s of %s bytes, bytes %s-%s missing"), subjects);
    }
  }
  for (std::size_t index : plan.notPlaced) {
    text += line("未書き出し: %s (同じパスが既出, またはパスが長すぎる)",
                 english("not written: %s (its path was met before, or is too long)"),
                 {shown(imagePathOf(result.entries[index]), controls)});
  }
  for (std::uint64_t offset : plan.foundAt) {
    text += line("所属不明: 位置 %s 以降に見つかった項目は %s に",
                 english("folder unknown: what was found at %s is in %s"),
                 {hex(offset), shown(foundAtName(offset), controls)});
  }
  if (plan.tailLeftOut) {
    text += line("注意: レジストリ等は完全でないため新しいイメージには空のレジストリを書きました",
                 english("note: the registry and databases were not found whole; the new image "
                         "holds an empty registry"),
                 {});
  }
  // Files that were not written are in neither the exact nor the damaged count; only their own
  // lines above mention them.
  text += line(
      "救出: 完全なファイル %s, 損傷 %s, 欠落範囲 %s (イメージの %s バイト), "
      "ファイルの欠落 %s バイト",
      english("salvage: %s files exact, %s damaged, %s stretches lost (%s bytes of the "
              "image), %s bytes of files missing"),
      {number(plan.exactFiles), number(plan.damaged.size()), number(result.stretches.size()),
       number(plan.bytesLost), number(plan.bytesMissing)});
  return text;
}

// Keys appear in the order they are set, as ordered_json keeps it. Offsets are plain numbers here,
// not the hex strings of the report, and names are UTF-8 whatever the locale.
std::string salvageJson(const SalvagePlan& plan, const SalvageResult& result) {
  using Json = nlohmann::ordered_json;
  auto utf8 = [](std::u16string_view text) {
    bool valid = true;
    return utf8Of(text, valid);
  };
  Json document = Json::object();
  document["status"] = plan.status;
  document["filesExact"] = plan.exactFiles;
  document["filesDamaged"] = plan.damaged.size();
  document["stretchesLost"] = result.stretches.size();
  document["imageBytesLost"] = plan.bytesLost;
  document["fileBytesMissing"] = plan.bytesMissing;
  document["signatureWhole"] = result.signature;
  document["tail"] = {{"found", result.tail.found},
                      {"whole", result.tail.whole},
                      {"length", result.tail.length},
                      {"leftOut", plan.tailLeftOut}};
  Json stretches = Json::array();
  for (const SalvagedStretch& stretch : result.stretches) {
    Json reached = Json::array();
    for (std::size_t index : stretch.entries)
      reached.push_back(utf8(imagePathOf(result.entries[index])));
    stretches.push_back({{"start", stretch.start},
                         {"end", stretch.end},
                         {"bytes", stretch.end - stretch.start},
                         {"resumed", stretch.resumed},
                         {"tail", stretch.tail},
                         {"reached", std::move(reached)}});
  }
  document["stretches"] = std::move(stretches);
  Json damaged = Json::array();
  for (std::size_t index : plan.damaged) {
    const SalvagedEntry& entry = result.entries[index];
    Json item = {{"path", utf8(imagePathOf(entry))},
                 {"writtenAs", utf8(writtenPath(entry))},
                 {"size", entry.size},
                 {"sizeKnown", !entry.sizeUnknown},
                 {"bytesInStep", entry.recovered}};
    if (!entry.sizeUnknown && static_cast<std::uint64_t>(entry.size) > entry.recovered) {
      // A half-open pair, unlike the inclusive range in the report: 60 recovered of 100 gives [60,
      // 100].
      item["missing"] = {entry.recovered, static_cast<std::uint64_t>(entry.size)};
    }
    damaged.push_back(std::move(item));
  }
  document["damaged"] = std::move(damaged);
  Json notPlaced = Json::array();
  for (std::size_t index : plan.notPlaced)
    notPlaced.push_back(utf8(imagePathOf(result.entries[index])));
  document["notWritten"] = std::move(notPlaced);
  Json folders = Json::array();
  for (std::uint64_t offset : plan.foundAt) {
    folders.push_back({{"offset", offset}, {"folder", utf8(foundAtName(offset))}});
  }
  document["foundInUnknownFolders"] = std::move(folders);
  Json files = Json::array();
  for (const PlannedEntry& entry : plan.entries) {
    // Folders are skipped, which is also what makes the dereference below valid: planSalvage sets
    // `found` on every file, while folders leave it unset.
    if (entry.type != RecordCode::file) continue;
    const SalvagedEntry& found = result.entries[*entry.found];
    // Here `bytes` is the size written, so for a damaged file it can be smaller than the `size`
    // given under "damaged".
    files.push_back({{"path", utf8(entry.path)},
                     {"exact", !found.damaged},
                     {"bytes", entry.size},
                     {"imageOffset", found.recordAt}});
  }
  document["files"] = std::move(files);
  return document.dump(2) + "\n";
}

}  // namespace tarvolix
