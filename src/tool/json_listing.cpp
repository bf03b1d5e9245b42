// --json: the whole image as one JSON document for scripts, written with nlohmann-json. Paths
// and names are UTF-8 as stored (backslashes kept); one that is not valid UTF-16 also comes
// as its units, so that it stays representable.
#include <nlohmann/json.hpp>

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
#include "tool/messages.h"

namespace tarvolix {

namespace {

using Json = nlohmann::ordered_json;

// `key` holds the text as UTF-8; when it is not valid UTF-16, `key` + "Units" holds its units.
void putText(Json& object, const std::string& key, std::u16string_view text) {
  bool valid = true;
  object[key] = utf8Of(text, valid);
  if (!valid) {
    Json units = Json::array();
    for (char16_t unit : text) units.push_back(static_cast<unsigned>(unit));
    object[key + "Units"] = std::move(units);
  }
}

Json stampOf(FileTime stamp) {
  std::optional<std::string> iso = isoUtcOf(stamp);
  return iso ? Json(*iso) : Json(nullptr);
}

// `shadowedBy`: the earlier entry of the same path that every lookup finds instead.
Json entryOf(const Entry& entry, const Entry* shadowedBy) {
  Json object = Json::object();
  putText(object, "path", entry.path);
  object["type"] = entry.isFolder() ? "folder" : "file";
  if (shadowedBy != nullptr) {
    object["reachable"] = false;
    putText(object, "shadowedBy", shadowedBy->path);
  }
  if (entry.isFolder()) return object;
  object["size"] = entry.size;
  object["attributes"] = entry.attributes;
  object["attributeNames"] = attributeNames(entry.attributes);
  // In the order the find-data structure keeps them.
  object["creation"] = stampOf(entry.times[0]);
  object["lastAccess"] = stampOf(entry.times[1]);
  object["lastWrite"] = stampOf(entry.times[2]);
  object["fileTimes"] = {entry.times[0], entry.times[1], entry.times[2]};
  return object;
}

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

std::u16string unitsOf(const std::vector<std::uint8_t>& data) {
  std::u16string text(data.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(u16At(data.data() + 2 * i));
  }
  return text;
}

std::string hexOf(const std::vector<std::uint8_t>& data) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : data) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// The value decoded where its type says how: text without its terminating zero, a list of
// texts, a number; else only its bytes.
void putDecoded(Json& object, const RegistryValue& value) {
  const std::vector<std::uint8_t>& data = value.data;
  switch (value.type) {
    case kTextValue:
    case kExpandableTextValue:
      if (data.size() % 2 == 0) {
        std::u16string text = unitsOf(data);
        if (!text.empty() && text.back() == u'\0') text.pop_back();
        putText(object, "value", text);
      }
      break;
    case kTextListValue:
      if (data.size() % 2 == 0) {
        std::u16string text = unitsOf(data);
        // The list ends with an empty text: a zero after the last one's own.
        if (!text.empty() && text.back() == u'\0') text.pop_back();
        if (!text.empty() && text.back() == u'\0') text.pop_back();
        Json list = Json::array();
        bool allValid = true;
        std::size_t start = 0;
        while (!text.empty()) {
          std::size_t end = text.find(u'\0', start);
          std::u16string_view part = std::u16string_view(text).substr(start, end - start);
          bool valid = true;
          list.push_back(utf8Of(part, valid));
          allValid = allValid && valid;
          if (end == std::u16string::npos) break;
          start = end + 1;
        }
        object["value"] = std::move(list);
        // A text that is not valid UTF-16 also comes whole, with its units.
        if (!allValid) putText(object, "text", text);
      }
      break;
    case kNumberValue:
      if (data.size() == 4) object["value"] = u32At(data.data());
      break;
    case 5:  // big-endian number
      if (data.size() == 4) {
        object["value"] =
            static_cast<std::uint32_t>(data[0] << 24 | data[1] << 16 | data[2] << 8 | data[3]);
      }
      break;
    case 11:  // 64-bit number
      if (data.size() == 8) object["value"] = u64At(data.data());
      break;
    default:
      break;
  }
}

Json valueOf(const RegistryValue& value) {
  Json object = Json::object();
  putText(object, "name", value.name);
  object["type"] = value.type;
  if (const char* name = typeName(value.type)) object["typeName"] = name;
  object["size"] = value.data.size();
  putDecoded(object, value);
  object["data"] = hexOf(value.data);
  return object;
}

Json valuesOf(const std::vector<RegistryValue>& values) {
  Json list = Json::array();
  for (const RegistryValue& value : values) list.push_back(valueOf(value));
  return list;
}

Json registryOf(const Registry& registry, bool whole) {
  Json object = Json::object();
  object["whole"] = whole;
  Json keys = Json::array();
  for (const RegistryKey& key : registry.keys) {
    Json entry = Json::object();
    std::u16string_view path = key.path;
    if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
    putText(entry, "path", path);
    entry["record"] = key.subkey ? "subkey" : "key";
    putText(entry, "second", key.second);
    entry["values"] = valuesOf(key.values);
    keys.push_back(std::move(entry));
  }
  object["keys"] = std::move(keys);
  if (!registry.valuesOutsideKeys.empty()) {
    object["valuesOutsideKeys"] = valuesOf(registry.valuesOutsideKeys);
  }
  Json tables = Json::array();
  for (const RegistryTable& table : registry.tables) {
    Json entry = Json::object();
    putText(entry, "path", table.path);
    entry["data"] = hexOf(std::vector<std::uint8_t>(table.bytes.begin(), table.bytes.end()));
    tables.push_back(std::move(entry));
  }
  object["tables"] = std::move(tables);
  return object;
}

}  // namespace

std::string jsonDocument(const EntryTable& table, const std::vector<std::size_t>& listed,
                         const Registry& registry, const ImageFacts& facts) {
  Json document = Json::object();
  Json image = Json::object();
  putText(image, "file", facts.name);
  image["size"] = facts.size;
  std::size_t folders = 0;
  std::uint64_t bytes = 0;
  for (const Entry& entry : table) {
    if (entry.isFolder()) ++folders;
    if (entry.isFile()) bytes += static_cast<std::uint64_t>(entry.size);
  }
  image["entries"] = table.size();
  image["folders"] = folders;
  image["files"] = table.size() - folders;
  image["contentBytes"] = bytes;
  image["cutAt"] = facts.cutAt ? Json(*facts.cutAt) : Json(nullptr);
  document["image"] = std::move(image);
  // An entry whose path an earlier one has, letter case aside, is listed but never found.
  std::vector<const Entry*> shadowedBy(table.size(), nullptr);
  for (const HeldTwice& held : pathsHeldTwice(table)) shadowedBy[held.later] = &table[held.first];
  Json entries = Json::array();
  for (std::size_t i : listed) entries.push_back(entryOf(table[i], shadowedBy[i]));
  document["entries"] = std::move(entries);
  document["registry"] = registryOf(registry, facts.registryWhole);
  Json databases = Json::array();
  if (registry.database) {
    bool valid = true;
    databases.push_back(utf8Of(*registry.database, valid));
  }
  document["databases"] = std::move(databases);
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<Stop> listAsJson(CommandContext& context) {
  const EntryTable& table = context.image.table;
  const std::u16string& path = context.parameters.ceName;
  Selection selection = listedEntries(table, path);
  if (!selection.matched) return messages::stop(MessageId::fileNotFound, messages::pathName(path));
  const std::vector<std::size_t>& listed = selection.entries;
  Registry registry;
  std::optional<ImageError> fault = readImageRegistry(context.opened, context.image, registry);
  ImageFacts facts;
  facts.name = context.opened.name.wide();
  (void)host::fileSize(context.opened.file, facts.size);  // a size the host cannot tell stays 0
  facts.cutAt = context.image.cutAt;
  facts.registryWhole = !fault;
  context.standardOutput.text += jsonDocument(table, listed, registry, facts);
  // The document is whole either way; the fault is told after it, as -v tells it.
  if (fault) return openedImageError(context.opened, *fault);
  return std::nullopt;
}

}  // namespace tarvolix
