// The one new-file protocol of the image's save, -x and --extract: each kind of new file is
// written beside its target under the target's name, and leaves nothing when it is dropped.
#include <gtest/gtest.h>

#include <iterator>

#include "host/image_lock.h"
#include "host/local_tree.h"
#include "host/new_file.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace tarvolix {

namespace {

TEST(NewFile, EachKindIsWrittenBesideItsTargetAndDroppedWithoutATrace) {
  struct Case {
    const char* what;
    const char* target;
    // The host may make it without any name until the commit links it (O_TMPFILE).
    bool mayBeUnnamed;
    std::optional<host::NewFile::Failure> (*begin)(const fs::path& folder, host::NewFile& file,
                                                   host::OpenedImage& image,
                                                   host::LocalFolder& local);
  };
  const Case cases[] = {
      {"the image's replacement", "Backup.dat", false,
       [](const fs::path& folder, host::NewFile& file, host::OpenedImage& image,
          host::LocalFolder&) -> std::optional<host::NewFile::Failure> {
         if (host::Status opened =
                 host::openImageForEditing((folder / "Backup.dat").string(), image)) {
           return host::NewFile::Failure{host::NewFile::Step::begin, opened};
         }
         return file.beginImage(image);
       }},
      {"a file of -x", "local.bin", false,
       [](const fs::path& folder, host::NewFile& file, host::OpenedImage&, host::LocalFolder&) {
         return file.beginReplacing((folder / "local.bin").string());
       }},
      {"a file written into a local folder", "local.bin", true,
       [](const fs::path& folder, host::NewFile& file, host::OpenedImage&,
          host::LocalFolder& local) -> std::optional<host::NewFile::Failure> {
         if (host::Status opened = host::openLocalFolder(folder.string(), local)) {
           return host::NewFile::Failure{host::NewFile::Step::begin, opened};
         }
         return file.beginInFolder(local, u"local.bin", host::NewFile::Placing::replace, {}, 0x20);
       }},
  };
  const std::set<std::string> before = {"Backup.dat", "local.bin"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryFolder folder;
    writeFileBytes(folder.path / "Backup.dat", bytesOf("image"));
    writeFileBytes(folder.path / "local.bin", bytesOf("earlier"));
    {
      host::OpenedImage image;
      host::LocalFolder local;
      host::NewFile file;
      ASSERT_FALSE(c.begin(folder.path, file, image, local));
      ASSERT_FALSE(file.write(bytesOf("unfinished").data(), 10));
      std::set<std::string> during = namesIn(folder.path);
      for (const std::string& name : before) during.erase(name);
      // Only a lock file of the host's own may stand beside the new file.
      std::erase_if(during, [](const std::string& name) {
        return name.find(".tarvolix-lock") != std::string::npos;
      });
      if (!c.mayBeUnnamed || !during.empty()) {
        ASSERT_EQ(during.size(), 1u);
        EXPECT_EQ(during.begin()->rfind(std::string(c.target) + ".tarvolix-", 0), 0u)
            << *during.begin();
      }
    }
    EXPECT_EQ(namesIn(folder.path), before);
    EXPECT_EQ(readFileBytes(folder.path / "Backup.dat"), bytesOf("image"));
    EXPECT_EQ(readFileBytes(folder.path / "local.bin"), bytesOf("earlier"));
  }
}

}  // namespace

}  // namespace tarvolix
