#include "platform/os/HeldTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/AppleDouble.h"
#include "platform/os/Catalog.h"
#include "platform/os/FileSystem.h"
#include "platform/os/SmallFiles.h"
#include "testsupport/TempDir.h"

namespace platform {

namespace {
namespace PLEXAR_UNITY_ID {

namespace stdfs = std::filesystem;

// A link at any depth stops a read and is named where it stands; so does
// anything that is not what was looked for.
TEST(HeldTree, ALinkAnywhereOnTheWayIsNamedAndNeverFollowed) {
  TempDir dir;
  const std::string root = dir / "root";
  TempDir::write(dir / "secret.txt", "the other's");
  stdfs::create_directories(root + "/a/b");
  TempDir::write(root + "/a/b/plain.txt", "plain");
  stdfs::create_directory_symlink(dir.path(), root + "/a/up");
  stdfs::create_symlink(dir / "secret.txt", root + "/a/b/abs.txt");
  stdfs::create_symlink("../../../secret.txt", root + "/a/b/rel.txt");
  stdfs::create_symlink("gone", root + "/a/b/dangling.txt");
  ASSERT_EQ(::mkfifo((root + "/a/b/pipe").c_str(), 0600), 0);
  HeldTree tree;
  ASSERT_EQ(tree.open(root), 0);
  const struct {
    const char* relative;
    int error;
    const char* where;
  } cases[] = {
      {"a/b/plain.txt", 0, ""},
      {"A/b/PLAIN.txt", 0, ""},
      {"a/up/secret.txt", ELOOP, "a/up"},
      {"a/b/abs.txt", ELOOP, "a/b/abs.txt"},
      {"a/b/rel.txt", ELOOP, "a/b/rel.txt"},
      {"a/b/dangling.txt", ELOOP, "a/b/dangling.txt"},
      {"a/b/pipe", EINVAL, "a/b/pipe"},
      {"a/b", EISDIR, "a/b"},
      {"a/b/plain.txt/x", ENOTDIR, "a/b/plain.txt"},
      {"a/none.txt", ENOENT, "a/none.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    int fd = -1;
    HeldTree::Stop stop;
    EXPECT_EQ(tree.openFile(c.relative, fd, stop), c.error);
    if (c.error == 0) {
      std::string bytes;
      EXPECT_EQ(readOpenFileBounded(fd, 100, bytes), BoundedRead::kRead);
      EXPECT_EQ(bytes, "plain");
      closeQuietly(fileSystem(), fd);
    } else {
      EXPECT_EQ(stop.where, c.where);
    }
  }
  // A folder once held stays held: exchanged afterwards, the read still
  // goes to what was held.
  int fd = -1;
  HeldTree::Stop stop;
  ASSERT_EQ(tree.folder("a/b", fd, stop), 0);
  stdfs::rename(root + "/a/b", root + "/a/held");
  stdfs::create_directory_symlink(dir.path(), root + "/a/b");
  ASSERT_EQ(tree.openFile("a/b/plain.txt", fd, stop), 0);
  closeQuietly(fileSystem(), fd);
  // The listing tells each kind as it stands.
  std::vector<RawDirEntry> entries;
  ASSERT_EQ(tree.list("a", entries, stop), 0);
  for (const RawDirEntry& entry : entries)
    EXPECT_EQ(HeldTree::isLink(entry), entry.name == "up" || entry.name == "b") << entry.name;
}

// A copy carries the data with its holes, the modification time, the Finder
// info and the resource fork's sidecar; a file over the size given is not
// copied.
TEST(HeldTree, ACopyCarriesWhatAPackageReadsOfTheFile) {
  TempDir dir;
  const std::string root = dir / "root";
  stdfs::create_directories(root);
  stdfs::create_directories(dir / "out");
  const std::string file = root + "/f.bin";
  {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "end", 3, 1 << 20), 3);
    ::close(fd);
  }
  uint8_t info[kFinderInfoSize] = {'T', 'E', 'X', 'T', 'Q', 'q', 'X', 'm'};
  ASSERT_EQ(writeFinderInfo(file, info), 0);
  const std::vector<uint8_t> sidecar = appleDoubleHeader(4);
  std::string sidecarBytes(sidecar.begin(), sidecar.end());
  TempDir::write(root + "/._f.bin", sidecarBytes + "fork");
  const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  HeldTree tree;
  ASSERT_EQ(tree.open(root), 0);
  HeldTree::Stop stop;
  uint64_t size = 0;
  const std::string copy = dir / "out/f.bin";
  EXPECT_EQ(tree.copyFile("f.bin", copy, stop, &size, (1 << 20) + 2), EFBIG);
  EXPECT_FALSE(stdfs::exists(copy));
  ASSERT_EQ(tree.copyFile("f.bin", copy, stop, &size), 0);
  EXPECT_EQ(size, (1u << 20) + 3);
  struct stat st;
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, (1 << 20) + 3);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_LT(st.st_blocks * 512, 1 << 20);  // the hole stays one
  uint8_t copied[kFinderInfoSize];
  ASSERT_EQ(readFinderInfo(copy, copied), 0);
  EXPECT_EQ(finderInfoType(copied), finderInfoType(info));
  std::string fork;
  ASSERT_EQ(readWholeFile(dir / "out/._f.bin", fork), 0);
  EXPECT_EQ(fork, sidecarBytes + "fork");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace

}  // namespace platform
