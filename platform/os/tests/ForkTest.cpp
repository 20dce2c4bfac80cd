/*
 * Checks Fork, which opens the data fork of a file or its resource fork, the latter kept in an
 * AppleDouble "._" sidecar beside the file, and which reads, writes, resizes, flushes and closes
 * it with Mac status codes. Each test writes a ten-byte file "0123456789" in a fresh TempDir and
 * opens forks on it through resolvePath and Fork::open. Other tests build sidecars by hand,
 * including damaged or look-alike ones, and check what is read and what is refused. Where disk
 * calls matter, FaultInjectingFileSystem is installed with FileSystemOverride for the rest of the
 * scope, to count or fail calls, and DeferredSync scopes gather syncs until commit.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/AppleDouble.h"
#include "platform/os/Catalog.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/FileRef.h"
#include "platform/os/Fork.h"
#include "platform/os/MacStatus.h"
#include "testsupport/TempDir.h"

namespace platform {

namespace {
namespace PLEXAR_UNITY_ID {

class ForkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = dir / "file";
    TempDir::write(file, "0123456789");
  }
  // Resolves the fixture's file each time, so a test that repoints `file` opens the new path;
  // `expected` lets a test check a refused open, and the fork is returned as Fork::open left it.
  std::unique_ptr<Fork> open(Fork::Kind kind, bool write, int32_t expected = noErr) {
    FSRef ref;
    EXPECT_EQ(resolvePath(file, ref), noErr);
    std::unique_ptr<Fork> fork;
    EXPECT_EQ(Fork::open(ref, kind, write, fork), expected);
    return fork;
  }
  // Reads from position 0 into a 64-byte buffer and trims it to the count delivered, so only forks
  // of at most 64 bytes come back whole.
  std::string readAll(Fork& fork) {
    std::string out(64, '\0');
    uint32_t got = 0;
    EXPECT_EQ(fork.setPosition(0), noErr);
    // Reading to the end reports eofErr with what there was.
    const int32_t status = fork.read(out.data(), static_cast<uint32_t>(out.size()), got);
    EXPECT_TRUE(status == noErr || status == eofErr) << status;
    out.resize(got);
    return out;
  }
  TempDir dir;
  std::string file;
};

// From position 7 of the 10 bytes, a read of 8 delivers 3 ("789") and reports eofErr; a second
// read at the end delivers 0 and reports eofErr again.
TEST_F(ForkTest, DataForkReadReportsEndWithTheBytesDelivered) {
  auto fork = open(Fork::Kind::Data, false);
  ASSERT_TRUE(fork);
  char buf[8];
  uint32_t got = 0;
  ASSERT_EQ(fork->setPosition(7), noErr);
  EXPECT_EQ(fork->read(buf, 8, got), eofErr);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(fork->read(buf, 8, got), eofErr);
  EXPECT_EQ(got, 0u);
  // Both moves would land at -1 (the second is 10 - 11), so both are refused; the fork was opened
  // read-only, hence wrPermErr on write.
  EXPECT_EQ(fork->setPosition(-1), posErr);
  EXPECT_EQ(fork->movePosition(-11), posErr);
  EXPECT_EQ(fork->write("x", 1), wrPermErr);
}

TEST_F(ForkTest, DataForkWritesAndResizes) {
  auto fork = open(Fork::Kind::Data, true);
  ASSERT_TRUE(fork);
  // Writing 4 bytes at 8 gives "01234567abcd", 12 bytes; shrinking to 5 then pulls the position
  // back from 12 to the new end.
  ASSERT_EQ(fork->setPosition(8), noErr);
  ASSERT_EQ(fork->write("abcd", 4), noErr);
  int64_t size = 0;
  ASSERT_EQ(fork->getSize(size), noErr);
  EXPECT_EQ(size, 12);
  ASSERT_EQ(fork->setSize(5), noErr);
  EXPECT_EQ(fork->position(), 5);
  ASSERT_EQ(fork->close(), noErr);
  EXPECT_EQ(TempDir::read(file), "01234");
}

TEST_F(ForkTest, ResourceForkRoundTripMakesSidecarOnlyWhenNonEmpty) {
  {
    auto fork = open(Fork::Kind::Resource, true);
    ASSERT_TRUE(fork);
    // Opening for write alone makes no sidecar, and closing an empty fork does not make one
    // either.
    EXPECT_FALSE(TempDir::exists(dir / "._file"));  // nothing written yet
    ASSERT_EQ(fork->close(), noErr);
    EXPECT_FALSE(TempDir::exists(dir / "._file"));
  }
  {
    auto fork = open(Fork::Kind::Resource, true);
    ASSERT_EQ(fork->write("resource bytes", 14), noErr);
    ASSERT_EQ(fork->close(), noErr);
  }
  EXPECT_TRUE(hasSidecar(file));
  EXPECT_EQ(TempDir::read(file), "0123456789");  // the data fork is untouched
  {
    auto fork = open(Fork::Kind::Resource, false);
    int64_t size = 0;
    ASSERT_EQ(fork->getSize(size), noErr);
    EXPECT_EQ(size, 14);
    EXPECT_EQ(readAll(*fork), "resource bytes");
  }
  CatalogInfo info;
  FSRef ref;
  ASSERT_EQ(resolvePath(file, ref), noErr);
  ASSERT_EQ(getCatalogInfo(ref, info), noErr);
  // The catalog reports the resource fork's length from the sidecar, the same 14 bytes getSize
  // gave.
  EXPECT_EQ(info.rsrcLogicalSize, 14u);
  {
    // Emptying the fork removes the sidecar when it is closed.
    auto fork = open(Fork::Kind::Resource, true);
    ASSERT_EQ(fork->setSize(0), noErr);
    ASSERT_EQ(fork->close(), noErr);
  }
  EXPECT_FALSE(TempDir::exists(dir / "._file"));
}

TEST_F(ForkTest, ResourceForkOverwriteInPlaceKeepsLength) {
  {
    // The fork is dropped at the end of the block without close(), and the next open still finds
    // all six bytes written.
    auto fork = open(Fork::Kind::Resource, true);
    ASSERT_EQ(fork->write("abcdef", 6), noErr);
  }
  {
    auto fork = open(Fork::Kind::Resource, true);
    ASSERT_EQ(fork->setPosition(2), noErr);
    ASSERT_EQ(fork->write("XY", 2), noErr);
    int64_t size = 0;
    EXPECT_EQ(fork->getSize(size), noErr);
    EXPECT_EQ(size, 6);
  }
  auto fork = open(Fork::Kind::Resource, false);
  EXPECT_EQ(readAll(*fork), "abXYef");
}

TEST_F(ForkTest, ForeignSidecarIsReadAndRewrittenBeforeAWrite) {
  // Finder info entry first, the fork in the middle, padding after it.
  std::string sidecar;
  // Appends v as four big-endian bytes.
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) sidecar += static_cast<char>((v >> s) & 0xFF);
  };
  be32(kAppleDoubleMagic);
  be32(kAppleDoubleVersion);
  // The header comes to 4 + 4 + 16 + 2 + 2 × 12 = 50 bytes, so the 32 zero bytes fill offsets 50
  // to 81 and "RSC" starts at 82, which the read of exactly "RSC" below bears out.
  sidecar += std::string(16, ' ');
  sidecar += std::string("\0\2", 2);
  be32(9);
  be32(50);
  be32(32);
  be32(2);
  be32(82);
  be32(3);
  sidecar += std::string(32, '\0');
  sidecar += "RSC";
  sidecar += "padding";
  TempDir::write(dir / "._file", sidecar);

  {
    auto fork = open(Fork::Kind::Resource, false);
    EXPECT_EQ(readAll(*fork), "RSC");
  }
  {
    // The write goes through a sidecar rewritten in its own layout: afterwards it is
    // kAppleDoubleForkOffset plus the 8 bytes "RSC+more", with the foreign entry and the padding
    // gone.
    auto fork = open(Fork::Kind::Resource, true);
    ASSERT_TRUE(fork);
    ASSERT_EQ(fork->setPosition(3), noErr);
    ASSERT_EQ(fork->write("+more", 5), noErr);
  }
  auto fork = open(Fork::Kind::Resource, false);
  EXPECT_EQ(readAll(*fork), "RSC+more");
  EXPECT_EQ(TempDir::read(dir / "._file").size(), kAppleDoubleForkOffset + 8);
}

TEST_F(ForkTest, DamagedSidecarsAreHandledSafely) {
  // An entry pointing past the end of the file: read as an empty fork.
  std::string header(kAppleDoubleForkOffset, '\0');
  // The header says the fork is 1000 bytes long, but only the 5 bytes "short" follow, so the entry
  // runs past the end of the sidecar.
  const auto valid = appleDoubleHeader(1000);
  header.assign(valid.begin(), valid.end());
  TempDir::write(dir / "._file", header + "short");
  {
    auto fork = open(Fork::Kind::Resource, false);
    ASSERT_TRUE(fork);
    int64_t size = -1;
    EXPECT_EQ(fork->getSize(size), noErr);
    EXPECT_EQ(size, 0);
  }
  // An ordinary file named like a sidecar is never overwritten.
  TempDir::write(dir / "._file", "my notes");
  // Opening for write refuses with dupFNErr a "._file" that is not a sidecar, while opening for
  // read treats it as an empty fork.
  open(Fork::Kind::Resource, true, dupFNErr);
  EXPECT_EQ(TempDir::read(dir / "._file"), "my notes");
  auto fork = open(Fork::Kind::Resource, false);
  ASSERT_TRUE(fork);
  EXPECT_EQ(readAll(*fork), "");
}

TEST_F(ForkTest, NamesAndFolders) {
  FSRef ref;
  ASSERT_EQ(resolvePath(file, ref), noErr);
  std::unique_ptr<Fork> fork;
  HFSUniStr255 other;
  other.length = 1;
  other.unicode[0] = u'x';
  // A fork name that is neither the data nor the resource name is not found; the names map to
  // Fork::Kind as checked.
  EXPECT_EQ(Fork::open(ref, other, false, fork), errFSForkNotFound);
  EXPECT_EQ(Fork::open(ref, resourceForkName(), false, fork), noErr);
  EXPECT_EQ(fork->kind(), Fork::Kind::Resource);
  EXPECT_EQ(Fork::open(ref, dataForkName(), false, fork), noErr);
  EXPECT_EQ(fork->kind(), Fork::Kind::Data);
  FSRef folder;
  ASSERT_EQ(resolvePath(dir.path(), folder), noErr);
  // A folder has no forks to open.
  EXPECT_EQ(Fork::open(folder, Fork::Kind::Data, false, fork), notAFileErr);
  ::unlink(file.c_str());
  // The ref was made before the unlink, so opening through it now finds nothing.
  EXPECT_EQ(Fork::open(ref, Fork::Kind::Data, false, fork), fnfErr);
}

// A fork made new in an open folder: written, dated and made durable like
// any other; an existing item of the name (a link too) is refused untouched.
TEST_F(ForkTest, CreateNewMakesOnlyANewFile) {
  ASSERT_EQ(::symlink(file.c_str(), (dir / "link").c_str()), 0);
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  std::unique_ptr<Fork> fork;
  // An existing file, a link to it, and ".." are all refused, no fork is handed back, and the file
  // behind the link keeps its bytes.
  EXPECT_EQ(Fork::createNew(folder, dir.path(), "file", fork), dupFNErr);
  EXPECT_EQ(Fork::createNew(folder, dir.path(), "link", fork), dupFNErr);
  EXPECT_EQ(Fork::createNew(folder, dir.path(), "..", fork), bdNamErr);
  EXPECT_FALSE(fork);
  EXPECT_EQ(TempDir::read(file), "0123456789");

  FaultInjectingFileSystem fs;
  FileSystemOverride use(fs);
  // Syncs are deferred to this scope, so the failure set up after close() is still met when
  // commit() syncs the new file.
  DeferredSync durable;
  ASSERT_EQ(Fork::createNew(folder, dir.path(), "new", fork), noErr);
  ASSERT_EQ(fork->write("abc", 3), noErr);
  ASSERT_EQ(fork->flush(), noErr);
  ASSERT_EQ(fork->setModificationTime(timespec{1000000000, 0}), noErr);
  EXPECT_EQ(fork->close(), noErr);
  EXPECT_EQ(TempDir::read(dir / "new"), "abc");
  struct stat st;
  ASSERT_EQ(::stat((dir / "new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  fs.failPath(dir / "new", EIO, kFsSync);
  EXPECT_EQ(durable.commit(), macStatusFromErrno(EIO));
  ::close(folder);
}

// The sidecar of a file made new for another user is made new as well, and
// is theirs before its first byte; whatever already has its name (a link to
// a file elsewhere, a sidecar-looking file linked in, a FIFO) is refused
// untouched and nothing is written anywhere.
TEST_F(ForkTest, CreateNewSidecarMakesOnlyANewSidecarGivenAway) {
  // Only root can give the sidecar to uid and gid 1234; otherwise the owner and group are this
  // process's own, so the same checks run either way.
  const bool root = ::geteuid() == 0;
  const uid_t owner = root ? 1234 : ::geteuid();
  const gid_t group = root ? 1234 : ::getegid();
  const std::string outside = dir / "outside";
  const std::vector<uint8_t> header = appleDoubleHeader(3);
  const std::string magic = std::string(header.begin(), header.end()) + "xyz";
  struct Case {
    const char* what;
    std::function<void(const std::string& at)> put;
  };
  const Case cases[] = {
      {"nothing", [](const std::string&) {}},
      {"a file", [](const std::string& at) { TempDir::write(at, "mine"); }},
      {"a link to a file outside",
       [&](const std::string& at) { ASSERT_EQ(::symlink(outside.c_str(), at.c_str()), 0); }},
      {"a hard link to a sidecar",
       [&](const std::string& at) { ASSERT_EQ(::link(outside.c_str(), at.c_str()), 0); }},
      {"a FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir / "f";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    TempDir::write(outside, magic);
    const std::string sidecar = folder + "/._new";
    c.put(sidecar);
    // Only the empty name may be taken; every other case must come back dupFNErr.
    const bool free = std::string(c.what) == "nothing";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    FaultInjectingFileSystem fs;
    FileSystemOverride use(fs);
    struct stat first {};
    int writes = 0;
    FaultInjectingFileSystem::Rule rule;
    rule.ops = kFsWrite | kFsTruncate;
    // Counts every write or truncate, and at the first one records the sidecar's owner and mode,
    // to show they were set before any byte went in.
    rule.before = [&](int number) {
      ++writes;
      if (number == 1) {
        EXPECT_EQ(::lstat(sidecar.c_str(), &first), 0);
      }
    };
    fs.addRule(rule);
    std::unique_ptr<Fork> fork;
    EXPECT_EQ(Fork::createNewSidecar(fd, folder, "new", owner, group, fork, 0600),
              free ? noErr : dupFNErr);
    if (free) {
      ASSERT_TRUE(fork);
      EXPECT_EQ(first.st_uid, owner);
      EXPECT_EQ(first.st_gid, group);
      EXPECT_EQ(first.st_mode & 07777, 0600u);
      EXPECT_EQ(fork->kind(), Fork::Kind::Resource);
      ASSERT_EQ(fork->write("abc", 3), noErr);
      EXPECT_EQ(fork->close(), noErr);
      // An empty data file is made beside the sidecar so that the fixture's open() can resolve it
      // and read the sidecar back.
      TempDir::write(folder + "/new", "");
      file = folder + "/new";
      auto reading = open(Fork::Kind::Resource, false);
      ASSERT_TRUE(reading);
      EXPECT_EQ(readAll(*reading), "abc");
    } else {
      EXPECT_FALSE(fork);
      // A refusal makes no write, truncate or chown, and the existing item is still there.
      EXPECT_EQ(writes, 0);
      EXPECT_EQ(fs.callCount(kFsChown), 0);
      struct stat st {};
      EXPECT_EQ(::lstat(sidecar.c_str(), &st), 0);
    }
    // "outside" is the target of the symlink and shares its inode with the hard link, so any write
    // through either would show here.
    EXPECT_EQ(TempDir::read(outside), magic);
    ::close(fd);
  }

  // Where it can't be given away, it goes again unwritten.
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FaultInjectingFileSystem fs;
  FileSystemOverride use(fs);
  // When the chown to the owner fails, the error comes back mapped from EPERM, nothing is written,
  // and the half-made sidecar is removed.
  fs.failPath("._given", EPERM, kFsChown);
  std::unique_ptr<Fork> fork;
  EXPECT_EQ(Fork::createNewSidecar(fd, dir.path(), "given", owner, group, fork, 0600),
            macStatusFromErrno(EPERM));
  EXPECT_FALSE(fork);
  EXPECT_EQ(fs.callCount(kFsWrite), 0);
  EXPECT_FALSE(TempDir::exists(dir / "._given"));
  ::close(fd);
}

TEST_F(ForkTest, FailedSidecarCreationLeavesNoSidecar) {
  FaultInjectingFileSystem fs;
  FileSystemOverride use(fs);
  // The first write to the sidecar fails with ENOSPC, reported as dskFulErr; close still succeeds
  // and leaves no partial sidecar.
  fs.failPath("._file", ENOSPC, kFsWrite, 1);
  auto fork = open(Fork::Kind::Resource, true);
  EXPECT_EQ(fork->write("abc", 3), dskFulErr);
  EXPECT_EQ(fork->close(), noErr);
  EXPECT_FALSE(TempDir::exists(dir / "._file"));
}

// In a deferred scope a flush writes but does not wait for the disk; the
// commit syncs each flushed file and its folder once, and reports the first
// failure.
TEST_F(ForkTest, DeferredSyncMakesFlushedFilesDurableAtCommit) {
  FaultInjectingFileSystem fs;
  FileSystemOverride use(fs);
  {
    DeferredSync durable;
    // Each of two rounds flushes the same file twice, once inside a nested scope, yet nothing is
    // synced until the outer commit.
    for (int round = 0; round < 2; ++round) {
      std::unique_ptr<Fork> fork = open(Fork::Kind::Data, true);
      ASSERT_EQ(fork->write("abc", 3), noErr);
      ASSERT_EQ(fork->flush(), noErr);
      {
        DeferredSync nested;  // the outer scope commits
        ASSERT_EQ(fork->flush(), noErr);
        EXPECT_EQ(nested.commit(), noErr);
      }
    }
    EXPECT_EQ(fs.callCount(kFsSync), 0);
    // "abc" written at position 0 overwrote the first three bytes of the ten.
    EXPECT_EQ(readAll(*open(Fork::Kind::Data, false)), "abc3456789");
    EXPECT_EQ(durable.commit(), noErr);
    // Four flushes of one file give one sync of it and one of its folder; a second commit finds
    // nothing left to sync.
    EXPECT_EQ(fs.callCount(kFsSync), 2);  // the file, then its folder
    EXPECT_EQ(durable.commit(), noErr);   // nothing new to sync
    EXPECT_EQ(fs.callCount(kFsSync), 2);
  }
  {
    DeferredSync durable;
    std::unique_ptr<Fork> fork = open(Fork::Kind::Data, true);
    ASSERT_EQ(fork->write("x", 1), noErr);
    ASSERT_EQ(fork->flush(), noErr);
    fs.failPath("file", EIO, kFsSync);
    EXPECT_EQ(durable.commit(), macStatusFromErrno(EIO));
  }
  // Many files: their volume is synced once, not each file.
  {
    DeferredSync durable;
    // With 70 flushed files the commit adds no kFsSync call at all, and each file still holds its
    // byte.
    for (int i = 0; i < 70; ++i) {
      const std::string path = dir / ("many" + std::to_string(i));
      TempDir::write(path, "m");
      FSRef ref;
      ASSERT_EQ(resolvePath(path, ref), noErr);
      std::unique_ptr<Fork> fork;
      ASSERT_EQ(Fork::open(ref, Fork::Kind::Data, true, fork), noErr);
      ASSERT_EQ(fork->write("n", 1), noErr);
      ASSERT_EQ(fork->flush(), noErr);
    }
    // Drops the EIO rule from the block above so this commit can succeed.
    fs.clearRules();
    const int before = fs.callCount(kFsSync);
    EXPECT_EQ(durable.commit(), noErr);
    EXPECT_EQ(fs.callCount(kFsSync), before);
    EXPECT_EQ(TempDir::read(dir / "many69"), "n");
  }
  // Outside a scope a flush syncs at once.
  fs.clearRules();
  std::unique_ptr<Fork> fork = open(Fork::Kind::Data, true);
  const int before = fs.callCount(kFsSync);
  ASSERT_EQ(fork->flush(), noErr);
  EXPECT_EQ(fs.callCount(kFsSync), before + 1);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
}  // namespace platform
