// The record kept beside a local file where its file system has no place for an image file's
// attributes, creation stamp and place: its one-attribute form, and the earlier three-attribute
// form, both read back, each only in exactly the form written.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/local_tree.h"
#include "host/recorded_attributes.h"
#include "test_support.h"

namespace tarvolix {

namespace {

using host::LocalRecord;
using host::RecordedAttributes;

// Has a leading zero and hex letters on purpose: its text must keep all sixteen digits, and the
// same stamp in upper case must be refused.
constexpr std::uint64_t kCreation = 0x01b7e2a6c0e8d009;

// Puts both optional parts into one string, so a single EXPECT_EQ compares them together and a
// failure prints them. Numbers come out in decimal: a record holding only place 0xabc reads "no
// attributes at 2748", and an empty one "no attributes nowhere".
std::string describe(const LocalRecord& record) {
  std::string text = record.attributes ? std::to_string(record.attributes->attributes) + "/" +
                                             std::to_string(record.attributes->creation)
                                       : "no attributes";
  return text + (record.place ? " at " + std::to_string(*record.place) : " nowhere");
}

// An argument of std::nullopt leaves that part absent, which is not the same as a zero value.
LocalRecord expected(std::optional<RecordedAttributes> attributes,
                     std::optional<std::uint32_t> place) {
  LocalRecord record;
  record.attributes = attributes;
  record.place = place;
  return record;
}

TEST(RecordedAttributes, TheRecordsTextIsReadBackOnlyInExactlyItsForm) {
  // Fields are padded to 8, 16 and 8 lower-case hex digits with one space between, 34 characters
  // in all. A folder's record is its place alone, 8 digits.
  EXPECT_EQ(host::fileRecordText({0x80000027, kCreation}, 3), "80000027 01b7e2a6c0e8d009 00000003");
  EXPECT_EQ(host::folderRecordText(0xabc), "00000abc");
  struct Case {
    const char* text;
    LocalRecord record;
  };
  // The row of all ones shows that no value is set aside to mean "absent": 0xffffffff comes back
  // as a real place. The refused rows vary the digit count, letter case, separators or ending of a
  // valid text, and `{}` expects both parts missing.
  const Case cases[] = {
      {"80000027 01b7e2a6c0e8d009 00000003",
       expected(RecordedAttributes{0x80000027, kCreation}, 3)},
      {"ffffffff ffffffffffffffff ffffffff",
       expected(RecordedAttributes{0xffffffff, ~std::uint64_t{0}}, 0xffffffff)},
      {"00000abc", expected(std::nullopt, 0xabc)},
      // Anything else is no record at all, not a part of one.
      {"", {}},
      {"0000ABC", {}},
      {"00000ABC", {}},
      {"00000abc\n", {}},
      {"80000027  01b7e2a6c0e8d009 00000003", {}},
      {"80000027 01b7e2a6c0e8d009 0000003", {}},
      {"80000027 01b7e2a6c0e8d009 000000030", {}},
      {"80000027-01b7e2a6c0e8d009-00000003", {}},
      {"8000002g 01b7e2a6c0e8d009 00000003", {}},
      {"80000027 01b7e2a6c0e8d009", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(describe(host::parseRecordText(c.text)), describe(c.record));
  }
}

TEST(RecordedAttributes, EitherFormIsReadFromAFileOrFolderTheCurrentOneFirst) {
  if (!host::attributesAreRecorded()) GTEST_SKIP() << "this host records no attributes";
  using Attributes = std::vector<std::pair<const char*, const char*>>;
  const char* current = host::kRecordName;
  const char* bits = host::kEarlierAttributesName;
  const char* created = host::kEarlierCreatedName;
  const char* place = host::kEarlierPlaceName;
  struct Case {
    const char* what;
    Attributes attributes;
    LocalRecord record;
  };
  // In the earlier form the attribute bits and the creation stamp count only as a pair, while the
  // place stands by itself: bits 00000027 with place 00000005 and no stamp give place 5 and no
  // attributes. With both forms present nothing is mixed: the current one gives 0x01 and place 2,
  // not 0x27 and 9.
  const Case cases[] = {
      {"nothing recorded", {}, {}},
      {"only attributes of another program's", {{"user.other", "00000027"}}, {}},
      {"the current form of a file",
       {{current, "00000021 01b7e2a6c0e8d009 00000002"}, {"user.other", "x"}},
       expected(RecordedAttributes{0x21, kCreation}, 2)},
      {"the current form of a folder", {{current, "0000000a"}}, expected(std::nullopt, 10)},
      {"the earlier form",
       {{bits, "00000027"}, {created, "01b7e2a6c0e8d009"}, {place, "00000005"}},
       expected(RecordedAttributes{0x27, kCreation}, 5)},
      {"the earlier form of a folder", {{place, "00000007"}}, expected(std::nullopt, 7)},
      {"the earlier form without its creation stamp",
       {{bits, "00000027"}, {place, "00000005"}},
       expected(std::nullopt, 5)},
      {"the earlier form with a bad stamp and no place",
       {{bits, "00000027"}, {created, "01B7E2A6C0E8D009"}},
       {}},
      {"both forms",
       {{bits, "00000027"},
        {created, "0000000000000001"},
        {place, "00000009"},
        {current, "00000001 01b7e2a6c0e8d009 00000002"}},
       expected(RecordedAttributes{0x01, kCreation}, 2)},
      // A current record that is not exact stands for none, whatever the earlier form says.
      {"a damaged current form beside the earlier one",
       {{bits, "00000027"},
        {created, "01b7e2a6c0e8d009"},
        {current,
         "00000001"
         " 01b7e2a6c0e8d009 2"}},
       {}},
  };
  // What is read depends on the attributes found, not on the kind of entry, so a folder carrying a
  // file's record must yield that record too.
  for (bool folder : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (folder ? ", on a folder" : ", on a file"));
      // Made anew for each case, so no attribute of an earlier case is left on the entry. The
      // handles below are declared after it and are therefore destroyed before it.
      TemporaryFolder temporary;
      host::LocalFolder root;
      ASSERT_TRUE(host::openLocalFolder(temporary.path.string(), root).ok());
      if (folder) {
        std::filesystem::create_directory(temporary.path / "entry");
      } else {
        writeFileBytes(temporary.path / "entry", bytesOf("contents"));
      }
      // Only one of these two is opened in a pass, chosen by `folder`. The same handle then serves
      // for setting the attributes and for reading the record back.
      host::LocalFolder inner;
      host::File file;
      ASSERT_TRUE(folder ? host::openLocalSubfolder(root, u"entry", inner).ok()
                         : host::openLocalFileForReading(root, u"entry", file).ok());
      for (const auto& [name, value] : c.attributes) {
        host::Status set = folder ? host::setUserAttribute(inner, name, value)
                                  : host::setUserAttribute(file, name, value);
        // Support depends on the file system, so it shows only when an attribute is first set.
        // GTEST_SKIP returns from the test function, which ends the remaining cases as well.
        if (set.is(ENOTSUP)) {
          GTEST_SKIP() << "the temporary folder's file system keeps no user extended attributes";
        }
        ASSERT_TRUE(set.ok()) << name;
      }
      LocalRecord record;
      ASSERT_TRUE(
          (folder ? host::readLocalRecord(inner, record) : host::readLocalRecord(file, record))
              .ok());
      EXPECT_EQ(describe(record), describe(c.record));
      // The same by the entry's name, as --add finds a folder's order.
      ASSERT_TRUE(host::readLocalRecord(root, u"entry", record).ok());
      // This lookup gets only the parent folder and a name, with no word on whether the entry is a
      // file or a folder, and must agree with the read through the open handle.
      EXPECT_EQ(describe(record), describe(c.record));
    }
  }
}

}  // namespace

}  // namespace tarvolix
