// The image of an editing run: the lock between editing runs, the check at commit that the
// name still leads to the file read, and a copy into the image that fails midway.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "command_runs.h"
#include "host/files.h"
#include "host/image_lock.h"
#include "host/new_file.h"
#include "seams/faults.h"

namespace fs = std::filesystem;

namespace tarvolix {

namespace {

// Replaces the opened image with `contents`; the status of the step that failed.
host::Status replaceWith(host::OpenedImage& image, const Bytes& contents) {
  host::NewFile replacement;
  std::optional<host::NewFile::Failure> failure = replacement.beginImage(image);
  if (!failure) failure = replacement.write(contents.data(), contents.size());
  if (!failure) failure = replacement.commit();
  return failure ? failure->status : host::Status();
}

TEST(EditLock, ASecondEditorWaitsForTheFirstAndReadersGoOn) {
  TemporaryFolder folder;
  std::string name = (folder.path / "Backup.dat").string();
  writeFileBytes(name, bytesOf("first"));
  host::OpenedImage first;
  ASSERT_EQ(host::openImageForEditing(name, first).errorNumber(), 0);

  host::OpenedImage second;
  EXPECT_EQ(host::openImageForEditing(name, second, 100).kind(), host::StatusKind::imageBusy);
  host::OpenedImage reader;
  EXPECT_EQ(host::openImageForReading(name, reader).errorNumber(), 0);
  host::closeImage(reader);

  // A second editor waiting meanwhile gets the new image the first one puts in place.
  int waited = -1;
  std::thread waiting([&] { waited = host::openImageForEditing(name, second).errorNumber(); });
  EXPECT_EQ(replaceWith(first, bytesOf("second")).errorNumber(), 0);
  host::closeImage(first);
  waiting.join();
  ASSERT_EQ(waited, 0);
  std::uint8_t read[16];
  std::size_t got = 0;
  EXPECT_EQ(host::readFile(second.file, read, sizeof read, got).errorNumber(), 0);
  EXPECT_EQ(Bytes(read, read + got), bytesOf("second"));
  host::closeImage(second);
  EXPECT_EQ(namesIn(folder.path), std::set<std::string>{"Backup.dat"});
}

TEST(EditLock, ACommitRefusesANameThatNoLongerLeadsToTheFileRead) {
  struct Case {
    const char* what;
    const char* opened;  // the name the image is opened by
    bool throughLink;    // `opened` is a link to image.dat
  };
  const Case cases[] = {
      {"another file renamed over the image", "image.dat", false},
      {"the image's link flipped to another file", "link.dat", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryFolder folder;
    fs::path image = folder.path / "image.dat";
    fs::path other = folder.path / "other.dat";
    fs::path opened = folder.path / c.opened;
    writeFileBytes(image, bytesOf("image"));
    writeFileBytes(other, bytesOf("other"));
    std::error_code error;
    if (c.throughLink && !plantLink("image.dat", opened)) GTEST_SKIP() << kNoLinksHere;

    host::OpenedImage edited;
    ASSERT_EQ(host::openImageForEditing(opened.string(), edited).errorNumber(), 0);
    if (c.throughLink) {
      fs::remove(opened);
      ASSERT_TRUE(plantLink("other.dat", opened));
    } else {
      fs::rename(other, image, error);
      if (error) GTEST_SKIP() << "this host renames nothing over an open file";
    }
    EXPECT_EQ(replaceWith(edited, bytesOf("new")).kind(), host::StatusKind::imageReplaced);
    host::closeImage(edited);
    EXPECT_EQ(readFileBytes(opened), bytesOf("other"));
    if (c.throughLink) {
      EXPECT_EQ(readFileBytes(image), bytesOf("image"));
    }
    EXPECT_EQ(namesIn(folder.path).size(), c.throughLink ? 3u : 1u);
  }
}

// The lock file of the image `name`, as a path of this test (without a \\?\ prefix).
fs::path lockFileOf(const fs::path& name) {
  std::u16string lock = host::imageLockFileName(name.string())->wide();
  if (lock.starts_with(u"\\\\?\\")) lock.erase(0, 4);
  return fs::path(lock);
}

TEST(EditLock, TheLockFileIsBesideTheFileTheImageNameResolvesTo) {
  TemporaryFolder folder;
  writeFileBytes(folder.path / "Backup.dat", bytesOf("image"));
  fs::create_directory(folder.path / "away");
  if (!host::imageLockFileName((folder.path / "Backup.dat").string())) {
    GTEST_SKIP() << "this host locks the image file itself";
  }
  bool links = plantLink("Backup.dat", folder.path / "link.dat") &&
               plantLink(fs::path("away") / "Gone.dat", folder.path / "gone.dat");
  struct Case {
    const char* what;
    const char* opened;  // the name the image is opened by
    const char* folder;  // where its lock is, and under which name
    const char* lock;
    bool throughLink;
  };
  const Case cases[] = {
      {"the image's name", "Backup.dat", "", "Backup.dat.tarvolix-lock", false},
      // Two names of one file share its lock: the name the file system gives it decides.
      {"its name in other letters", "BACKUP.DAT", "", "Backup.dat.tarvolix-lock", false},
      {"a name that leads nowhere", "Missing.dat", "", "Missing.dat.tarvolix-lock", false},
      {"a link to the image", "link.dat", "", "Backup.dat.tarvolix-lock", true},
      // The moment another run puts its new image in place, a link's target may be missing.
      {"a link whose target is missing", "gone.dat", "away", "Gone.dat.tarvolix-lock", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.throughLink && !links) {
      std::printf("not run here: %s (%s)\n", c.what, kNoLinksHere);
      continue;
    }
    fs::path lock = lockFileOf(folder.path / c.opened);
    EXPECT_EQ(lock.filename().string(), c.lock);
    host::LocalFileInfo lockFolder;
    host::LocalFileInfo expected;
    ASSERT_EQ(host::inspectLocalPath(lock.parent_path().string(), lockFolder).errorNumber(), 0);
    ASSERT_EQ(host::inspectLocalPath((folder.path / c.folder).string(), expected).errorNumber(), 0);
    EXPECT_EQ(lockFolder.identity, expected.identity) << lock.string();
  }
}

TEST(EditLock, ASecondEditorMeetingALinkWhoseTargetIsBeingReplacedWaitsForTheFirst) {
  TemporaryFolder folder;
  fs::create_directory(folder.path / "real");
  fs::path image = folder.path / "real" / "Backup.dat";
  writeFileBytes(image, bytesOf("first"));
  if (!host::imageLockFileName(image.string())) {
    GTEST_SKIP() << "this host locks the image file itself, whose replacement is one rename";
  }
  fs::path link = folder.path / "link.dat";
  if (!plantLink(fs::path("real") / "Backup.dat", link)) GTEST_SKIP() << kNoLinksHere;
  host::OpenedImage first;
  ASSERT_EQ(host::openImageForEditing(image.string(), first).errorNumber(), 0);
  // The first run's new image is on its way into place: the link leads nowhere for a moment.
  fs::path aside = folder.path / "real" / "aside.dat";
  fs::rename(image, aside);
  host::OpenedImage second;
  int waited = -1;
  std::thread waiting(
      [&] { waited = host::openImageForEditing(link.string(), second).errorNumber(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  fs::rename(aside, image);
  host::closeImage(first);
  waiting.join();
  EXPECT_EQ(waited, 0);
  host::closeImage(second);
}

TEST(EditLock, AFailedCopyIntoTheImageKeepsTheCompleteNewImage) {
  // Windows replaces an image that has other names as any other; a POSIX host copies the new
  // image into it, so that every name keeps leading to the image.
  if (windowsHost()) GTEST_SKIP() << "this host renames the new image over any image";
  ImageFolder image(imageOf(docsTree()));
  std::error_code error;
  fs::create_hard_link("Backup.dat", "second.dat", error);
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();
  // The new file's flush goes through; the image's, after the copy into it, fails.
  host::injectFailure(host::FileOperation::sync, 1, EIO);
  RunResult result = image.run("-m \\New");
  host::clearInjectedFailures();

  std::set<std::string> names = image.names();
  ASSERT_EQ(names.size(), 3u);
  std::string kept = *std::next(names.begin());  // Backup.dat, Backup.dat.tarvolix-..., second
  EXPECT_EQ(kept.rfind("Backup.dat.tarvolix-", 0), 0u);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "Backup.dat: " + host::errorText(EIO) + "\n" + sjis("新しいイメージは ") +
                            (fs::current_path() / kept).string() + sjis(" にあります\n"));
  Lines expected = docsTree();
  expected.push_back("\\New\\");
  EXPECT_EQ(describe(reloaded(readFileBytes(kept)).table), describe(tableOf(expected)));
}

TEST(EditLock, ACopyIntoTheImageCopiesTheNewImageItWroteWhateverItsNameLeadsToBy) {
  // Anyone who may write the image's folder can rename a link over the new image's name once
  // it is written: the copy into the image must take the file the run wrote, never the file
  // the name leads to then (another user's secret, /etc/shadow for root).
  if (windowsHost()) GTEST_SKIP() << "this host renames the new image over any image";
  struct Case {
    const char* what;
    void (*plant)(const fs::path& secret, const fs::path& at);
  };
  const Case cases[] = {
      {"a symbolic link",
       [](const fs::path& secret, const fs::path& at) { fs::create_symlink(secret, at); }},
      {"a hard link",
       [](const fs::path& secret, const fs::path& at) { fs::create_hard_link(secret, at); }},
  };
  const Bytes secret = bytesOf("another user's secret");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageFolder image(imageOf(docsTree()));
    std::error_code error;
    fs::create_hard_link("Backup.dat", "second.dat", error);  // so the image is copied into
    if (error) GTEST_SKIP() << "no hard links here: " << error.message();
    writeFileBytes("secret", secret);
    bool planted = false;
    // Consulted as the finished new image is put in place, before the copy begins.
    host::runAtOperation(host::FileOperation::rename, [&] {
      for (const std::string& name : image.names()) {
        if (name.rfind("Backup.dat.tarvolix-", 0) != 0) continue;
        c.plant(fs::current_path() / "secret", "planted");
        fs::rename("planted", name);
        planted = true;
      }
    });
    RunResult result = image.run("-m \\New");
    host::clearInjectedFailures();
    ASSERT_TRUE(planted);
    expectSilentSuccess(result);
    Lines expected = docsTree();
    expected.push_back("\\New\\");
    EXPECT_EQ(describe(reloaded(readFileBytes("Backup.dat")).table), describe(tableOf(expected)));
    EXPECT_EQ(readFileBytes("second.dat"), readFileBytes("Backup.dat"));
    EXPECT_EQ(readFileBytes("secret"), secret);
  }
}

}  // namespace

}  // namespace tarvolix
