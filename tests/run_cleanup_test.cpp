// A run ended from outside while it writes a new file: the unfinished file is removed and what
// was there before stays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "command_runs.h"
#include "host/environment.h"
#include "host/image_lock.h"
#include "host/local_tree.h"
#include "host/new_file.h"
#include "host/run_cleanup.h"

namespace fs = std::filesystem;

namespace tarvolix {

namespace {

// The folder a test works in, shared with the child of a death test, which may run the test
// again from its start in a process of its own: the parent's folder, handed down through the
// environment.
constexpr const char* kSharedFolderVariable = "TARVOLIX_TEST_SHARED_FOLDER";

TEST(RunEnd, AnInterruptRemovesTheUnfinishedNewFileAndLeavesTheOldOnes) {
  struct Case {
    const char* what;
    void (*startAndInterrupt)(const fs::path& folder);
  };
  static const Bytes unfinished(1 << 16, 0x5A);
  const Case cases[] = {
      {"the image's replacement",
       [](const fs::path& folder) {
         host::OpenedImage image;
         host::NewFile replacement;
         if (host::openImageForEditing((folder / "Backup.dat").string(), image).ok() &&
             !replacement.beginImage(image) &&
             !replacement.write(unfinished.data(), unfinished.size())) {
           host::endRunAsInterrupted();
         }
         std::exit(0);  // a step failed: the parent sees the wrong status
       }},
      {"a local file's replacement",
       [](const fs::path& folder) {
         host::NewFile replacement;
         if (!replacement.beginReplacing((folder / "local.bin").string()) &&
             !replacement.write(unfinished.data(), unfinished.size())) {
           host::endRunAsInterrupted();
         }
         std::exit(0);
       }},
      {"a file written into a local folder",
       [](const fs::path& folder) {
         host::LocalFolder local;
         host::NewFile file;
         if (host::openLocalFolder(folder.string(), local).ok() &&
             !file.beginInFolder(local, u"local.bin", host::NewFile::Placing::replace, {}, 0x20) &&
             !file.write(unfinished.data(), unfinished.size())) {
           host::endRunAsInterrupted();
         }
         std::exit(0);
       }},
  };
  std::optional<TemporaryFolder> own;
  std::string shared;
  if (std::optional<std::string> inherited = host::environmentVariable(kSharedFolderVariable)) {
    shared = *inherited;
  } else {
    own.emplace();
    shared = own->path.string();
    host::setEnvironmentVariable(kSharedFolderVariable, shared.c_str());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path folder = fs::path(shared) / "run";
    fs::remove_all(folder);
    fs::create_directory(folder);
    writeFileBytes(folder / "Backup.dat", bytesOf("image"));
    writeFileBytes(folder / "local.bin", bytesOf("earlier"));
    EXPECT_EXIT(
        c.startAndInterrupt(folder), [](int status) { return status != 0; }, "");
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"Backup.dat", "local.bin"}));
    EXPECT_EQ(readFileBytes(folder / "Backup.dat"), bytesOf("image"));
    EXPECT_EQ(readFileBytes(folder / "local.bin"), bytesOf("earlier"));
  }
  host::setEnvironmentVariable(kSharedFolderVariable, nullptr);
}

}  // namespace

}  // namespace tarvolix
