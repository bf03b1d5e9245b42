// An image file's 32 attribute bits, creation stamp and place kept with a local file where the
// local file system has no place of its own for them: a user extended attribute on POSIX systems.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/files.h"
#include "host/local_tree.h"

namespace tarvolix::host {

// The record, one extended attribute a file or folder: a file's holds its bits as 8
// lower-case hexadecimal digits ("00000027", as -l prints them), a space, its creation stamp
// as the 16 digits of its FILETIME, a space, and its place among the entries of its folder in
// the image as 8 digits ("00000027 01b7e2a6c0e8d000 00000003"); a folder's holds its place
// alone ("00000003"). The place lets adding the tree back keep the image's order.
inline constexpr const char* kRecordName = "user.tarvolix";
// The earlier form, three extended attributes of the same digits, still read where a file or
// folder has no record of the current form.
inline constexpr const char* kEarlierAttributesName = "user.tarvolix.attributes";
inline constexpr const char* kEarlierCreatedName = "user.tarvolix.created";
inline constexpr const char* kEarlierPlaceName = "user.tarvolix.place";

struct RecordedAttributes {
  std::uint32_t attributes = 0;
  std::uint64_t creation = 0;  // a FILETIME
};

// What is recorded with a local file or folder, in either form.
struct LocalRecord {
  std::optional<RecordedAttributes> attributes;  // a folder's record has none
  std::optional<std::uint32_t> place;
};

// The record's value for a file, and for a folder.
std::string fileRecordText(const RecordedAttributes& recorded, std::uint32_t place);
std::string folderRecordText(std::uint32_t place);
// What a value of the current form says: nothing when it is not exactly one of the two forms
// above. And the same for the value of one attribute of the earlier form, of `digits` digits.
LocalRecord parseRecordText(std::string_view text);
std::optional<std::uint64_t> parseRecordDigits(std::string_view text, std::size_t digits);

// Whether this host keeps them in records of its own; false where the file system keeps
// attributes and creation itself (Windows).
bool attributesAreRecorded();
// Whether a local file with the hidden or system attribute is left out of the usual listings
// (on Windows, Explorer's and dir's), so that one written is worth a word.
bool attributesHideFiles();

// Records them on the open file, which the caller may write, in one call; or the place of the
// open folder. Returns done, or why the file system keeps none (ENOTSUP where it has no user
// extended attributes); on a host that keeps no records, done with nothing done.
Status recordFile(const File& file, const RecordedAttributes& recorded, std::uint32_t place);
Status recordPlace(const LocalFolder& folder, std::uint32_t place);

// Reads what is recorded on the open file or folder: the current form where it has one, else
// the earlier form, each attribute of which counts only in exactly its form (the bits and the
// creation stamp only together). Done with nothing in `record` where nothing is recorded;
// ENOTSUP where the file system keeps no user extended attributes, so that asking about
// other files of that file system (the same device) is of no use either.
Status readLocalRecord(const File& file, LocalRecord& record);
Status readLocalRecord(const LocalFolder& folder, LocalRecord& record);
// The same for the file or folder `name` inside `folder`, opened without following a link
// and without waiting on a pipe.
Status readLocalRecord(const LocalFolder& folder, std::u16string_view name, LocalRecord& record);

// The bits and creation stamp recorded on the open file, and the place recorded on `name`
// inside `folder`, read as readLocalRecord() reads them: nothing where none is recorded.
std::optional<RecordedAttributes> recordedAttributes(const File& file);
std::optional<std::uint32_t> recordedPlace(const LocalFolder& folder, std::u16string_view name);

// One user extended attribute of the open file, set or read as it is: for checking and making
// records of either form by hand. ENOTSUP on hosts that keep none.
Status setUserAttribute(const File& file, const char* name, std::string_view value);
Status setUserAttribute(const LocalFolder& folder, const char* name, std::string_view value);
Status userAttribute(const File& file, const char* name, std::string& value);

}  // namespace tarvolix::host
