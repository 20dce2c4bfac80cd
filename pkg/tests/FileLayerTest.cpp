/*
 * Tests the package file layer reached through BasePkgFileSystem. This covers how openmode flags
 * decide whether a file is opened, truncated or refused, and how reads, writes, seeks and
 * truncates behave like a stream. It also checks that system failures surface as
 * PackageIOException with code 50 and the system's text, and how temporary files are named,
 * protected and recreated. Each FileLayer test runs inside a SandboxMachine, which gives the paths
 * and the caches folder that temporary files go into. Faults and call counts come from a
 * FaultInjectingFileSystem, which FileSystemOverride installs for the rest of the enclosing scope.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "pkg/BasePkgFSFile.h"
#include "pkg/BasePkgFileSystem.h"
#include "pkg/PackageException.h"
#include "pkg/PkgTempFile.h"
#include "pkg/tests/ZipTestSupport.h"
#include "platform/os/ArchiveSupport.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/PlatformConfig.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using pkg::BasePkgFileSystem;
using pkg::PackageException;
using pkg::PackageIOException;
using pkgtest::codeOf;

const std::ios_base::openmode in = std::ios_base::in;
const std::ios_base::openmode out = std::ios_base::out;
const std::ios_base::openmode trunc = std::ios_base::trunc;

// A sandbox machine, so temporary files land there.
class FileLayer : public ::testing::Test {
 protected:
  // Maps a bare name to its path inside the sandbox.
  std::string path(const std::string& name) { return m_sandbox.posix(name); }
  // Converts the path with getFSFileName before opening. Failures throw, which is why the tests
  // wrap calls in codeOf.
  std::shared_ptr<pkg::IPkgFSFile> open(const std::string& name, std::ios_base::openmode mode) {
    auto* fs = BasePkgFileSystem::getInstance();
    return fs->openFile(fs->getFSFileName(path(name)), mode);
  }
  // The expected temporary folder, compared with getTempDir in the tests.
  std::string tempFolder() { return m_sandbox.config().userCachesFolder() + "/TemporaryItems"; }

  testsupport::SandboxMachine m_sandbox;
};

// Returns 0 on error, so a missing path fails any comparison with 0600 or 0700. The 07777 mask
// keeps only permission, setuid, setgid and sticky bits.
unsigned modeOf(const std::string& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  return ec ? 0u : static_cast<unsigned>(status.permissions()) & 07777u;
}

TEST_F(FileLayer, OpenModesMapToTheirStdioCounterparts) {
  TempDir::write(path("existing"), "0123456789");

  // in: read only.
  auto reader = open("existing", in | std::ios_base::binary);
  char buffer[16];
  // A request for 16 bytes returns the 10 that exist, and a short read is not an error.
  EXPECT_EQ(10, reader->read(buffer, 16));
  EXPECT_EQ(50, codeOf([&] { reader->write("x", 1); }));
  EXPECT_EQ(in | std::ios_base::binary, reader->getMode());
  reader->close();

  // in|out: read and write in place, nothing truncated.
  auto both = open("existing", in | out);
  // Writes over positions 2 and 3 only, which is how "0123456789" becomes "01AB456789".
  both->seek(2, SEEK_SET);
  both->write("AB", 2);
  both->close();
  EXPECT_EQ("01AB456789", TempDir::read(path("existing")));

  // out (with or without trunc): made or emptied, write only.
  for (auto mode : {out, out | trunc, out | std::ios_base::ate}) {
    auto writer = open("existing", mode);
    EXPECT_EQ(0, writer->seek(0, SEEK_END));
    writer->write("w", 1);
    EXPECT_EQ(50, codeOf([&] { writer->read(buffer, 1); }));
    writer->close();
    EXPECT_EQ("w", TempDir::read(path("existing")));
  }

  // in|out|trunc: made or emptied, read and write.
  auto fresh = open("new", in | out | trunc);
  fresh->write("abc", 3);
  fresh->seek(0, SEEK_SET);
  EXPECT_EQ(3, fresh->read(buffer, 16));
  fresh->close();

  // These combinations are all refused with the same code before any file is touched.
  for (auto mode : {std::ios_base::app, in | std::ios_base::app, out | std::ios_base::app,
                    std::ios_base::binary, in | trunc}) {
    EXPECT_EQ(23, codeOf([&] { open("existing", mode); })) << mode;
  }

  // A missing file gives the system's text.
  try {
    open("missing", in);
    ADD_FAILURE();
  } catch (const PackageIOException& e) {
    EXPECT_EQ(50, e.getErrorCode());
    EXPECT_NE(std::string::npos, std::string(e.what()).find("No such file"));
  }
}

TEST_F(FileLayer, ReadsWritesSeeksAndTruncatesLikeAStream) {
  auto file = open("data", in | out | trunc);
  EXPECT_EQ(31, file->getCapabilities());
  EXPECT_TRUE(file->isSeekable());
  std::string block(100000, '\0');
  // Casting i * 7 to char gives a repeating pattern, so any byte that lands in the wrong place
  // shows up.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
  // Writes 33 full 3000-byte chunks, then one of min(3000, 100000 - 99000) = 1000 bytes.
  for (size_t i = 0; i < block.size(); i += 3000) {
    file->write(block.data() + i, static_cast<int>(std::min<size_t>(3000, block.size() - i)));
  }
  EXPECT_EQ(100000, file->tell());
  EXPECT_EQ(100000, file->seek(0, SEEK_END)) << "the size counts bytes not yet flushed";
  EXPECT_EQ(10, file->seek(10, SEEK_SET));
  char piece[5];
  ASSERT_EQ(5, file->read(piece, 5));
  EXPECT_EQ(block.substr(10, 5), std::string(piece, 5));
  // After the read the position is 15, so moving 5 from the current position lands at 20, where XY
  // overwrites bytes 20 and 21.
  EXPECT_EQ(20, file->seek(5, SEEK_CUR));
  file->write("XY", 2);
  // The 5 bytes from 18 are two original bytes, then XY, then original byte 22. This shows the
  // write reached the same stream the read sees.
  file->seek(18, SEEK_SET);
  ASSERT_EQ(5, file->read(piece, 5));
  EXPECT_EQ(block.substr(18, 2) + "XY" + block.substr(22, 1), std::string(piece, 5));
  EXPECT_EQ(0, file->seek(100000, SEEK_SET) - 100000);
  EXPECT_EQ(0, file->read(piece, 5)) << "0 at the end is not a failure";
  // A position before the start is refused with the I/O code instead of being clamped.
  EXPECT_EQ(50, codeOf([&] { file->seek(-1, SEEK_SET); }));
  file->truncate(50);
  EXPECT_EQ(50, file->seek(0, SEEK_END));
  file->close();
  file->close();  // a second close does nothing
  EXPECT_EQ(50u, std::filesystem::file_size(path("data")));
  EXPECT_EQ(50, codeOf([&] { file->read(piece, 1); })) << "closed";
}

TEST_F(FileLayer, ReadingAnEntryDoesNotGoToTheDiskForEveryPiece) {
  // One megabyte stored: read in 4096-byte pieces it must come in large
  // reads, not one system call (and seek) per piece.
  {
    auto target = open("big.zip", out | trunc);
    pkgtest::ArchiveWriter writer(target);
    writer.add("big", std::string(1 << 20, 'b'), pkg::stored);
    writer.add("small", "small", pkg::deflate);
    writer.finish();
    target->close();
  }
  platform::FaultInjectingFileSystem counting;
  platform::FileSystemOverride use(counting);
  pkgtest::ArchiveReader reader(open("big.zip", in));
  EXPECT_EQ(std::string(1 << 20, 'b'), reader.read(*reader.entries()[0]));
  EXPECT_EQ("small", reader.read(*reader.entries()[1]));
  // 1 << 20 bytes read in 4096-byte pieces would take 256 reads. The limit of 40 is met only if
  // the reader buffers large blocks. Counting starts after the archive is written, so the writes
  // are not counted.
  EXPECT_LE(counting.callCount(platform::kFsRead), 40);
}

TEST_F(FileLayer, WriteFailuresSurfaceAsIOExceptions) {
  platform::FaultInjectingFileSystem faults;
  platform::FileSystemOverride use(faults);
  auto file = open("full", out | trunc);
  // The fault is installed after the open, so the open succeeds and the buffered write only fails
  // when it reaches the disk.
  faults.failPath("full", ENOSPC, platform::kFsWrite);
  file->write("buffered", 8);
  try {
    file->flush();
    ADD_FAILURE();
  } catch (const PackageIOException& e) {
    EXPECT_EQ(50, e.getErrorCode());
    EXPECT_NE(std::string::npos, std::string(e.what()).find("No space"));
  }
  // A write is still accepted after the failed flush. Close then throws, but it leaves the file
  // closed.
  file->write("again", 5);
  EXPECT_EQ(50, codeOf([&] { file->close(); }));
  EXPECT_FALSE(std::dynamic_pointer_cast<pkg::BasePkgFSFile>(file)->isOpen());

  // A failure inside the destructor's close stays there.
  {
    auto doomed = open("doomed", out | trunc);
    faults.failPath("doomed", EIO, platform::kFsWrite);
    // Leaving this scope must not throw, even though the implicit close fails.
    doomed->write("x", 1);
  }
  faults.failPath("trunc", EIO, platform::kFsTruncate);
  // The open with trunc succeeds here, so truncating at open does not go through the failing
  // truncate call. Only the explicit truncate below fails.
  auto t = open("trunc", in | out | trunc);
  EXPECT_EQ(50, codeOf([&] { t->truncate(0); }));
}

TEST_F(FileLayer, TemporaryFilesArePrivateAndUniquelyNamed) {
  auto* fs = BasePkgFileSystem::getInstance();
  auto first = fs->createTempFile();
  auto second = fs->createTempFile();
  const std::string folder = tempFolder();
  EXPECT_EQ(folder + "/", fs->getTempDir());
  EXPECT_EQ(0700u, modeOf(folder));
  auto looksRight = [](const std::string& leaf) {
    // A name passes only if it is "ucf" followed by uppercase hex digits, with at least 12
    // characters in all.
    if (leaf.size() < 12 || leaf.compare(0, 3, "ucf") != 0) return false;
    return leaf.find_first_not_of("0123456789ABCDEF", 3) == std::string::npos;
  };
  for (const auto& file : {first, second}) {
    std::string name = file->getName();
    ASSERT_EQ(0u, name.find(folder + "/"));
    std::string leaf = name.substr(folder.size() + 1);
    EXPECT_TRUE(looksRight(leaf)) << leaf;
    EXPECT_EQ(0600u, modeOf(name));
    EXPECT_EQ(in | out | trunc, file->getMode());
  }
  EXPECT_NE(first->getName(), second->getName());
  // The exact length of 12 is only checked when the process id is at most 0xFFFFF. Larger ids can
  // lengthen the name.
  if (platform::processId() <= 0xFFFFF) {
    EXPECT_EQ(12u, first->getName().size() - folder.size() - 1);
  }
  first->write("temp", 4);
  first->seek(0, SEEK_SET);
  char back[4];
  EXPECT_EQ(4, first->read(back, 4));

  std::string name = second->getName();
  second->close();
  fs->deleteTempFileByName(second->getFileName());
  EXPECT_FALSE(TempDir::exists(name));

  // The folder comes back when it was removed while the program ran.
  first->close();
  // Removing the folder while files are in use is allowed. The next create rebuilds it with mode
  // 0700.
  std::filesystem::remove_all(folder);
  auto third = fs->createTempFile();
  EXPECT_EQ(0700u, modeOf(folder));
}

TEST_F(FileLayer, TakenNamesAreSkippedAndOtherFailuresReported) {
  auto* fs = BasePkgFileSystem::getInstance();
  platform::FaultInjectingFileSystem faults;
  platform::FileSystemOverride use(faults);
  // The first two names are taken: the third is used.
  faults.addRule({platform::kFsOpenWrite, "ucf", 0, 2, EEXIST});
  auto file = fs->createTempFile();
  EXPECT_TRUE(TempDir::exists(file->getName()));
  file->close();

  faults.clearRules();
  faults.addRule({platform::kFsOpenWrite, "ucf", 0, 1, EACCES});
  try {
    fs->createTempFile();
    ADD_FAILURE();
  } catch (const PackageIOException& e) {
    EXPECT_EQ(50, e.getErrorCode());
    EXPECT_NE(std::string::npos, std::string(e.what()).find("Permission denied"));
  }

  // Without a folder there is nowhere to make one: code 48.
  faults.clearRules();
  std::filesystem::remove_all(m_sandbox.config().userCachesFolder());
  // The caches folder is gone and creating it fails, so no temporary folder can exist. Both
  // temporary-path queries then return empty strings.
  faults.failPath("Library", EACCES, platform::kFsMkdir);
  EXPECT_EQ(48, codeOf([&] { fs->createTempFile(); }));
  EXPECT_EQ("", fs->getTempDir());
  EXPECT_EQ("", fs->getTempFilePath());
}

// PkgTempFile allows one live file at a time. close keeps it on disk, remove deletes it and allows
// a new create, and the destructor deletes whatever file is still there.
TEST_F(FileLayer, EntryTemporaryFilesLiveUntilRemoved) {
  auto* fs = BasePkgFileSystem::getInstance();
  std::string name;
  {
    pkg::PkgTempFile temp(fs);
    EXPECT_FALSE(temp.exists());
    EXPECT_EQ(nullptr, temp.getTempFSFilePtr());
    temp.create();
    EXPECT_EQ(24, codeOf([&] { temp.create(); })) << "one per entry";
    name = temp.getName()->getName();
    temp.getTempFSFilePtr()->write("kept", 4);
    temp.close();
    EXPECT_TRUE(TempDir::exists(name)) << "closing keeps the file";
    // After close, this reopens the same file in in|out mode at its start, which is why the read
    // gets back "kept".
    auto reopened = temp.getTempFSFilePtr();
    char back[4];
    EXPECT_EQ(4, reopened->read(back, 4));
    EXPECT_EQ("kept", std::string(back, 4));
    EXPECT_EQ(in | out, reopened->getMode());
    temp.remove();
    EXPECT_FALSE(TempDir::exists(name));
    EXPECT_FALSE(temp.exists());
    temp.create();
    name = temp.getName()->getName();
  }
  EXPECT_FALSE(TempDir::exists(name)) << "the destructor removes it";
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
