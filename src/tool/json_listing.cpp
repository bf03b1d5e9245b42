// --json: the whole image as one JSON document for scripts, written as it goes: the image's
// facts, the entries, then the registry's records in stream order as the walk reads them.
// Paths and names are UTF-8 as stored (backslashes kept); one that is not valid UTF-16 also
// comes as its units, so that it stays representable.
#include "host/files.h"
#include "image/attribute_names.h"
#include "image/export_forms.h"
#include "image/held_twice.h"
#include "image/path_patterns.h"
#include "image/record_fields.h"
#include "tool/command_line.h"
#include "tool/command_table.h"
#include "tool/exports.h"
#include "tool/image_file.h"
#include "tool/image_registry.h"
#include "tool/json_writer.h"
#include "tool/messages.h"

namespace tarvolix {

namespace {

// `key` holds the text; when it is not valid UTF-16, `key` + "Units" holds its units.
void putText(JsonWriter& json, const std::string& key, std::u16string_view text) {
  bool valid = true;
  json.key(key);
  json.text(text, valid);
  if (!valid) {
    json.key(key + "Units");
    json.beginArray();
    for (char16_t unit : text) json.number(unit);
    json.endArray();
  }
}

std::u16string_view withoutFinalBackslash(std::u16string_view path) {
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  return path;
}

void putStamp(JsonWriter& json, const char* key, FileTime stamp) {
  json.key(key);
  std::optional<std::string> iso = isoUtcOf(stamp);
  if (iso) {
    json.ascii(*iso);
  } else {
    json.null();
  }
}

// `shadowedBy`: the earlier entry of the same path that every lookup finds instead.
void putEntry(JsonWriter& json, const Entry& entry, const Entry* shadowedBy) {
  json.beginObject();
  putText(json, "path", entry.path);
  json.key("type");
  json.ascii(entry.isFolder() ? "folder" : "file");
  if (shadowedBy != nullptr) {
    json.key("reachable");
    json.boolean(false);
    putText(json, "shadowedBy", shadowedBy->path);
  }
  if (!entry.isFolder()) {
    json.key("size");
    json.number(static_cast<std::uint64_t>(entry.size));
    json.key("attributes");
    json.number(entry.attributes);
    json.key("attributeNames");
    json.beginArray();
    for (const std::string& name : attributeNames(entry.attributes)) json.ascii(name);
    json.endArray();
    // In the order the find-data structure keeps them.
    putStamp(json, "creation", entry.times[0]);
    putStamp(json, "lastAccess", entry.times[1]);
    putStamp(json, "lastWrite", entry.times[2]);
    json.key("fileTimes");
    json.beginArray();
    for (FileTime stamp : entry.times) json.number(stamp);
    json.endArray();
  }
  json.endObject();
}

// The table is indexed by the type number itself, so the order of the names matters: 0 gives
// REG_NONE and 11 gives REG_QWORD. From 12 on the result is null, and valueOf then leaves
// "typeName" out.
const char* typeName(std::uint32_t type) {
  static const char* const kNames[] = {"REG_NONE",
                                       "REG_SZ",
                                       "REG_EXPAND_SZ",
                                       "REG_BINARY",
                                       "REG_DWORD",
                                       "REG_DWORD_BIG_ENDIAN",
                                       "REG_LINK",
                                       "REG_MULTI_SZ",
                                       "REG_RESOURCE_LIST",
                                       "REG_FULL_RESOURCE_DESCRIPTOR",
                                       "REG_RESOURCE_REQUIREMENTS_LIST",
                                       "REG_QWORD"};
  return type < std::size(kNames) ? kNames[type] : nullptr;
}

std::u16string unitsOf(std::span<const std::uint8_t> data) {
  std::u16string text(data.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(u16At(data.data() + 2 * i));
  }
  return text;
}

std::string hexOf(std::span<const std::uint8_t> data) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * data.size());
  for (std::uint8_t byte : data) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// The value decoded where its type says how: text without its terminating zero, a list of
// texts, a number; else nothing (its bytes follow as data).
void putDecoded(JsonWriter& json, std::uint32_t type, std::span<const std::uint8_t> data) {
  switch (type) {
    case kTextValue:
    case kExpandableTextValue:
      if (data.size() % 2 == 0) {
        std::u16string text = unitsOf(data);
        if (!text.empty() && text.back() == u'\0') text.pop_back();
        putText(json, "value", text);
      }
      break;
    case kTextListValue:
      if (data.size() % 2 == 0) {
        std::u16string text = unitsOf(data);
        // The list ends with an empty text: a zero after the last one's own.
        if (!text.empty() && text.back() == u'\0') text.pop_back();
        if (!text.empty() && text.back() == u'\0') text.pop_back();
        json.key("value");
        json.beginArray();
        bool allValid = true;
        std::size_t start = 0;
        while (!text.empty()) {
          std::size_t end = text.find(u'\0', start);
          json.text(std::u16string_view(text).substr(start, end - start), allValid);
          if (end == std::u16string::npos) break;
          start = end + 1;
        }
        json.endArray();
        // A text that is not valid UTF-16 also comes whole, with its units.
        if (!allValid) putText(json, "text", text);
      }
      break;
    case kNumberValue:
      if (data.size() == 4) {
        json.key("value");
        json.number(u32At(data.data()));
      }
      break;
    case 5:  // big-endian number
      if (data.size() == 4) {
        json.key("value");
        json.number(
            static_cast<std::uint32_t>(data[0] << 24 | data[1] << 16 | data[2] << 8 | data[3]));
      }
      break;
    case 11:  // 64-bit number
      if (data.size() == 8) {
        json.key("value");
        json.number(u64At(data.data()));
      }
      break;
    default:
      break;
  }
}

// Writes each registry record as one object of the "records" array as the walk meets it.
struct JsonRecords final : RegistryVisitor {
  JsonWriter& json;
  const OutputText& output;
  std::optional<std::u16string> databaseName;
  std::size_t valueLength = 0;
  bool valueOpen = false;
  bool dataBegun = false;

  JsonRecords(JsonWriter& json, const OutputText& output) : json(json), output(output) {}

  void key(const RegistryRecord& record, std::u16string_view path,
           std::u16string_view second) override {
    json.flushIfLarge();
    json.beginObject();
    json.key("record");
    json.ascii(record.code == RecordCode::registryKey ? "key" : "subkey");
    putText(json, "path", withoutFinalBackslash(path));
    putText(json, "second", second);
    json.endObject();
  }

  void valueBegins(const RegistryRecord& record, std::u16string_view keyPath,
                   const RegistryValueHead& head) override {
    json.flushIfLarge();
    json.beginObject();
    json.key("record");
    json.ascii("value");
    putText(json, "key", withoutFinalBackslash(keyPath));
    putText(json, "name", record.name);
    json.key("type");
    json.number(head.type);
    if (const char* name = typeName(head.type)) {
      json.key("typeName");
      json.ascii(name);
    }
    json.key("size");
    json.number(static_cast<std::uint64_t>(head.length));
    valueLength = static_cast<std::size_t>(head.length);
    valueOpen = true;
    dataBegun = false;
    type = head.type;
  }

  void valueData(std::span<const std::uint8_t> piece) override {
    // A value that comes whole is decoded as well; a larger one has its bytes only.
    if (!dataBegun) {
      if (valueLength <= kRegistryValuePiece) putDecoded(json, type, piece);
      json.key("data");
      json.beginString();
      dataBegun = true;
    }
    json.stringPart(hexOf(piece));
    json.flushIfLarge();
  }

  void valueEnds() override {
    if (!dataBegun) {  // empty data
      putDecoded(json, type, {});
      json.key("data");
      json.beginString();
    }
    json.endString();
    json.endObject();
    valueOpen = false;
  }

  // A value whose data the tail cut short: its bytes as far as they were read.
  void endCutValue() {
    if (!valueOpen) return;
    if (!dataBegun) {
      json.key("data");
      json.beginString();
    }
    json.endString();
    json.endObject();
    valueOpen = false;
  }

  void table(const RegistryRecord& record, std::u16string_view keyPath,
             std::span<const std::uint8_t, kTableRecordBytes> bytes) override {
    json.flushIfLarge();
    json.beginObject();
    json.key("record");
    json.ascii("table");
    putText(json, "key", withoutFinalBackslash(keyPath));
    putText(json, "name", record.name);
    json.key("data");
    json.ascii(hexOf(bytes));
    json.endObject();
  }

  void database(const RegistryRecord& record) override { databaseName = record.name; }

  bool stopped() const override { return output.error != 0; }

 private:
  std::uint32_t type = 0;
};

void putImageFacts(JsonWriter& json, const EntryTable& table, const ImageFacts& facts) {
  json.key("image");
  json.beginObject();
  putText(json, "file", facts.name);
  json.key("size");
  json.number(facts.size);
  std::size_t folders = 0;
  std::uint64_t bytes = 0;
  for (const Entry& entry : table) {
    if (entry.isFolder()) ++folders;
    if (entry.isFile()) bytes += static_cast<std::uint64_t>(entry.size);
  }
  json.key("entries");
  json.number(table.size());
  json.key("folders");
  json.number(folders);
  json.key("files");
  json.number(table.size() - folders);
  json.key("contentBytes");
  json.number(bytes);
  json.key("cutAt");
  if (facts.cutAt) {
    json.number(*facts.cutAt);
  } else {
    json.null();
  }
  json.endObject();
}

}  // namespace

std::optional<ImageError> writeJsonDocument(const EntryTable& table,
                                            const std::vector<std::size_t>& listed,
                                            const ImageFacts& facts, const RegistryWalk& walk,
                                            OutputText& output) {
  JsonWriter json(output);
  json.beginObject();
  putImageFacts(json, table, facts);
  // An entry whose path an earlier one has, letter case aside, is listed but never found.
  std::vector<const Entry*> shadowedBy(table.size(), nullptr);
  for (const HeldTwice& held : pathsHeldTwice(table)) shadowedBy[held.later] = &table[held.first];
  json.key("entries");
  json.beginArray();
  for (std::size_t i : listed) {
    putEntry(json, table[i], shadowedBy[i]);
    json.flushIfLarge();
  }
  json.endArray();
  json.key("registry");
  json.beginObject();
  json.key("records");
  json.beginArray();
  JsonRecords records(json, output);
  std::optional<ImageError> fault = walk(records);
  records.endCutValue();
  json.endArray();
  json.key("whole");
  json.boolean(!fault);
  json.endObject();
  json.key("databases");
  json.beginArray();
  if (records.databaseName) {
    bool valid = true;
    json.text(*records.databaseName, valid);
  }
  json.endArray();
  json.endObject();
  output.text += '\n';
  return fault;
}

std::optional<Stop> listAsJson(CommandContext& context) {
  const EntryTable& table = context.image.table;
  const std::u16string& path = context.parameters.ceName;
  Selection selection = listedEntries(table, path);
  if (!selection.matched) return messages::stop(MessageId::fileNotFound, messages::pathName(path));
  ImageFacts facts;
  facts.name = context.opened.name.wide();
  (void)host::fileSize(context.opened.file, facts.size);  // a size the host cannot tell stays 0
  facts.cutAt = context.image.cutAt;
  std::optional<ImageError> fault = writeJsonDocument(
      table, selection.entries, facts,
      [&context](RegistryVisitor& visitor) {
        return walkImageRegistry(context.opened, context.image, visitor);
      },
      context.standardOutput);
  // The document is whole either way; the fault is told after it, as -v tells it.
  if (fault) return openedImageError(context.opened, *fault);
  return std::nullopt;
}

}  // namespace tarvolix
