/*
 * Checks the file-system seam. Errno values are mapped to status codes, and nested
 * FileSystemOverride scopes install and restore the file system in force. The
 * FaultInjectingFileSystem fails chosen calls by order, kind or path (descriptor calls being
 * matched by the path they were opened with), logs every call, and can report less free space.
 * Calls made relative to an open folder are covered, as is atomic saving: the data is written to a
 * temporary sibling that then replaces the target, the file's mode and Finder info are kept, and
 * the original stays intact when any step fails.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/os/AtomicFile.h"
#include "platform/os/Catalog.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/FileSystem.h"
#include "platform/os/MacStatus.h"
#include "testsupport/TempDir.h"

namespace platform {

namespace {
namespace PLEXAR_UNITY_ID {

// Several errno values share one status: EBUSY and ENOTEMPTY, EACCES and EPERM, EIO and ELOOP;
// zero maps to zero.
TEST(MacStatus, ErrnoTable) {
  const struct {
    int err;
    int32_t status;
  } cases[] = {
      {0, 0},        {ENOENT, -43},    {EEXIST, -48},       {ENOSPC, -34},
      {EBUSY, -47},  {ENOTEMPTY, -47}, {EACCES, -5000},     {EPERM, -5000},
      {EROFS, -46},  {EINVAL, -50},    {ENAMETOOLONG, -37}, {EXDEV, -1303},
      {EMFILE, -42}, {EIO, -36},       {ELOOP, -36},
  };
  for (const auto& c : cases) EXPECT_EQ(macStatusFromErrno(c.err), c.status) << c.err;
}

TEST(FileSystemOverride, InstallsAndRestores) {
  IFileSystem* real = &fileSystem();
  FaultInjectingFileSystem outer;
  {
    FileSystemOverride useOuter(outer);
    EXPECT_EQ(&fileSystem(), &outer);
    FaultInjectingFileSystem inner;
    {
      FileSystemOverride useInner(inner);
      EXPECT_EQ(&fileSystem(), &inner);
    }
    EXPECT_EQ(&fileSystem(), &outer);
  }
  EXPECT_EQ(&fileSystem(), real);
}

class FaultInjection : public ::testing::Test {
 protected:
  TempDir dir;
  FaultInjectingFileSystem fs;
};

TEST_F(FaultInjection, FailsOnlyTheNthMatchingCall) {
  // Fails only the second mkdir. "a" is the first, the rmdir is not counted, "b" is the second and
  // fails, and "c" succeeds, giving one injected failure among three counted mkdir calls.
  fs.failNth(2, ENOSPC, kFsMkdir);
  EXPECT_EQ(fs.mkdir(dir / "a", 0777), 0);
  // Calls of other kinds do not count towards the rule.
  EXPECT_EQ(fs.rmdir(dir / "a"), 0);
  EXPECT_EQ(fs.mkdir(dir / "b", 0777), ENOSPC);
  // The injected failure happens without doing the operation, so no folder is made.
  EXPECT_FALSE(TempDir::exists(dir / "b"));
  EXPECT_EQ(fs.mkdir(dir / "c", 0777), 0);
  EXPECT_EQ(fs.injectedFailures(), 1);
  EXPECT_EQ(fs.callCount(kFsMkdir), 3);
}

TEST_F(FaultInjection, ReadsAreNotCountedAsMutations) {
  TempDir::write(dir / "f", "data");
  // With no kind given, only mutating calls are counted: the read-only open, the read and that
  // descriptor's close are skipped, so the unlink is the first match.
  fs.failNth(1, EIO);
  int fd = -1;
  ASSERT_EQ(fs.open(dir / "f", O_RDONLY, 0, fd), 0);
  char buf[4];
  size_t got = 0;
  EXPECT_EQ(fs.read(fd, buf, 4, 0, got), 0);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(fs.close(fd), 0);
  EXPECT_EQ(fs.unlink(dir / "f"), EIO);
  EXPECT_TRUE(TempDir::exists(dir / "f"));
}

TEST_F(FaultInjection, MatchesDescriptorCallsByTheirPath) {
  // The write on descriptor b fails because b was opened with the matching path; descriptor a,
  // opened with another path, is untouched.
  fs.failPath("target", EIO, kFsWrite);
  int a = -1, b = -1;
  ASSERT_EQ(fs.open(dir / "other", O_WRONLY | O_CREAT, 0644, a), 0);
  ASSERT_EQ(fs.open(dir / "target", O_WRONLY | O_CREAT, 0644, b), 0);
  size_t written = 0;
  EXPECT_EQ(fs.write(a, "x", 1, 0, written), 0);
  EXPECT_EQ(fs.write(b, "x", 1, 0, written), EIO);
  EXPECT_EQ(fs.write(b, "x", 1, 0, written), EIO);  // every later match too
  EXPECT_EQ(fs.close(a), 0);
  EXPECT_EQ(fs.close(b), 0);
  // Both writes to the target failed, so it stays empty.
  EXPECT_EQ(TempDir::read(dir / "target"), "");
}

TEST_F(FaultInjection, FailedCloseStillReleasesTheDescriptor) {
  fs.failNth(1, EIO, kFsClose);
  int fd = -1;
  ASSERT_EQ(fs.open(dir / "f", O_WRONLY | O_CREAT, 0644, fd), 0);
  EXPECT_EQ(fs.close(fd), EIO);
  // F_GETFD failing shows the descriptor is already closed even though close reported EIO.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST_F(FaultInjection, RenameMatchesEitherPathAndVolumeCanBeShrunk) {
  TempDir::write(dir / "from", "x");
  // With a limit of one here, only the first matching rename fails and the identical retry goes
  // through.
  fs.failPath("to-here", EXDEV, kFsRename, 1);
  EXPECT_EQ(fs.rename(dir / "from", dir / "to-here", false), EXDEV);
  EXPECT_EQ(fs.rename(dir / "from", dir / "to-here", false), 0);

  // Only the reported free space shrinks; the block size still comes from the real volume.
  fs.setFreeBlocks(3);
  VolumeInfo info;
  ASSERT_EQ(fs.volumeInfo(dir.path(), info), 0);
  EXPECT_EQ(info.freeBlocks, 3u);
  EXPECT_GT(info.blockSize, 0u);
}

TEST_F(FaultInjection, RenameWithoutReplaceRefusesAnExistingTarget) {
  TempDir::write(dir / "a", "a");
  TempDir::write(dir / "b", "b");
  // With the flag true, an existing target is refused with EEXIST and left as it was; with false,
  // it is replaced.
  EXPECT_EQ(fs.rename(dir / "a", dir / "b", true), EEXIST);
  EXPECT_EQ(TempDir::read(dir / "b"), "b");
  EXPECT_EQ(fs.rename(dir / "a", dir / "b", false), 0);
  EXPECT_EQ(TempDir::read(dir / "b"), "a");
}

// Making files relative to an open folder: only a new name is made, a link
// of that name is never opened, and the calls are seen and matched by the
// folder's path joined with the name.
TEST_F(FaultInjection, CallsRelativeToAnOpenFolder) {
  TempDir::write(dir / "old", "old");
  ASSERT_EQ(::symlink((dir / "old").c_str(), (dir / "link").c_str()), 0);
  ::mkdir((dir / "sub").c_str(), 0777);
  int folder = -1;
  ASSERT_EQ(fs.open(dir.path(), O_RDONLY | O_DIRECTORY, 0, folder), 0);

  int fd = -1;
  for (const char* taken : {"old", "link", "sub"}) {
    SCOPED_TRACE(taken);
    // Any existing name is refused, including a link (even one pointing at an existing file) and a
    // folder, so nothing is opened through it.
    EXPECT_EQ(fs.createAt(folder, taken, 0644, fd), EEXIST);
  }
  for (const char* bad : {"", ".", "..", "sub/new"}) {
    SCOPED_TRACE(bad);
    // Names that are empty, dot names or contain a slash are refused as EINVAL.
    EXPECT_EQ(fs.createAt(folder, bad, 0644, fd), EINVAL);
  }
  EXPECT_EQ(TempDir::read(dir / "old"), "old");
  EXPECT_FALSE(TempDir::exists(dir / "sub/new"));

  struct stat st;
  // statAt reports the link itself, not its target.
  ASSERT_EQ(fs.statAt(folder, "link", st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(fs.statAt(folder, "none", st), ENOENT);

  // The rule matches the folder's path joined with the name, for writes and time changes only, so
  // the createAt itself still succeeds.
  fs.failPath(dir / "made", EIO, kFsSetTimes | kFsWrite);
  ASSERT_EQ(fs.createAt(folder, "made", 0644, fd), 0);
  size_t written = 0;
  EXPECT_EQ(fs.write(fd, "x", 1, 0, written), EIO);
  // UTIME_OMIT leaves the access time alone; the modification time set here is checked after the
  // close.
  timespec access{0, UTIME_OMIT};
  timespec modification{1000000000, 0};
  EXPECT_EQ(fs.setFileTimes(fd, access, modification), EIO);
  // Once the rules are cleared, the same call succeeds on the same descriptor.
  fs.clearRules();
  EXPECT_EQ(fs.setFileTimes(fd, access, modification), 0);
  EXPECT_EQ(fs.close(fd), 0);
  ASSERT_EQ(::stat((dir / "made").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);

  // A kFsOpenWrite rule fails the create itself, and no file is left behind.
  fs.failPath(dir / "refused", ENOSPC, kFsOpenWrite);
  EXPECT_EQ(fs.createAt(folder, "refused", 0644, fd), ENOSPC);
  EXPECT_FALSE(TempDir::exists(dir / "refused"));
  EXPECT_EQ(fs.close(folder), 0);

  bool sawCreate = false;
  // createAt is logged as a kFsOpenWrite call on the joined path.
  for (const FaultInjectingFileSystem::Call& call : fs.calls())
    sawCreate |= call.op == kFsOpenWrite && call.path == dir / "made" && call.result == 0;
  EXPECT_TRUE(sawCreate);
}

class AtomicSave : public FaultInjection {
 protected:
  // Gives the target mode 0640 and old content, so that the tests can check the mode is kept and
  // the original survives a failure.
  void SetUp() override {
    target = dir / "config.xml";
    TempDir::write(target, "old");
    ::chmod(target.c_str(), 0640);
  }
  // Only the target may be left: no temporary sibling.
  void expectOnlyTarget() {
    // Counts every entry, so a leftover temporary sibling makes the count exceed one.
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      (void)entry;
      ++count;
    }
    EXPECT_EQ(count, 1);
  }
  std::string target;
};

TEST_F(AtomicSave, ReplacesContentKeepingModeAndFinderInfo) {
  // Finder info is written before the save, so the check after it shows the info moved to the
  // replacing file.
  uint8_t info[kFinderInfoSize] = {};
  setFinderInfoType(info, 0x54455854);
  ASSERT_EQ(writeFinderInfo(target, info), 0);
  ASSERT_EQ(atomicWriteFile(target, "new content", 11), 0);
  EXPECT_EQ(TempDir::read(target), "new content");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  uint8_t back[kFinderInfoSize];
  ASSERT_EQ(readFinderInfo(target, back), 0);
  EXPECT_EQ(finderInfoType(back), 0x54455854u);
  expectOnlyTarget();
}

TEST_F(AtomicSave, AnyFailedStepLeavesTheOriginal) {
  // Fails each step of the save in turn, each with a fresh file system so that its call counts
  // start from zero.
  for (uint32_t op : {kFsOpenWrite, kFsWrite, kFsSync, kFsClose, kFsChmod, kFsRename}) {
    FaultInjectingFileSystem failing;
    FileSystemOverride use(failing);
    failing.failNth(1, ENOSPC, op);
    EXPECT_NE(atomicWriteFile(target, "new", 3), 0) << op;
    EXPECT_EQ(TempDir::read(target), "old") << op;
    expectOnlyTarget();
  }
}

TEST_F(AtomicSave, WriterWithoutCommitRemovesItsTemporaryFile) {
  {
    // The writer is destroyed without a commit, which must delete its temporary file and leave the
    // target as it was.
    AtomicFileWriter writer(target);
    ASSERT_EQ(writer.begin(), 0);
    ASSERT_EQ(writer.write("half", 4), 0);
    EXPECT_TRUE(TempDir::exists(writer.tempPath()));
  }
  EXPECT_EQ(TempDir::read(target), "old");
  expectOnlyTarget();
}

TEST_F(AtomicSave, WritesThroughASymbolicLink) {
  // A relative link; the save replaces the file the link points to and keeps the link itself a
  // link.
  ASSERT_EQ(::symlink("config.xml", (dir / "link").c_str()), 0);
  ASSERT_EQ(atomicWriteFile(dir / "link", "via link", 8), 0);
  struct stat st;
  ASSERT_EQ(::lstat((dir / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(TempDir::read(target), "via link");
}

TEST_F(AtomicSave, CreatesAMissingFile) {
  ASSERT_EQ(atomicWriteFile(dir / "fresh", "x", 1), 0);
  EXPECT_EQ(TempDir::read(dir / "fresh"), "x");
  // A missing parent folder makes the save fail with ENOENT.
  EXPECT_EQ(atomicWriteFile(dir / "missing-folder/fresh", "x", 1), ENOENT);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
}  // namespace platform
