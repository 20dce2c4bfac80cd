/*
 * Tests the small-file helpers and randomBytes. readWholeFile is checked for its size limit, for
 * refusing FIFOs, folders and links it may not follow without blocking, and for emptying its
 * output on failure. writeWholeFile must replace longer content outright. createFileExclusively is
 * checked under write, sync and rename faults injected through a FaultInjectingFileSystem that a
 * FileSystemOverride installs for its scope, for the mode it sets, and for a race among threads.
 * Each failing path must leave nothing behind in the folder.
 */
#include "platform/os/SmallFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/FileSystem.h"
#include "platform/os/RandomBytes.h"
#include "testsupport/TempDir.h"

namespace platform {

namespace {
namespace PLEXAR_UNITY_ID {

// Sorted, so comparisons against expected vectors don't depend on directory iteration order;
// without an error_code the iterator throws if the folder is missing.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The 07777 mask keeps the setuid, setgid and sticky bits along with the permissions; stat follows
// links, and a failed stat gives 0.
mode_t modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// At 10000 bytes the file needs more than one read, so a reader that stopped after its first chunk
// would return a truncated string.
TEST(SmallFiles, ReadWholeFileReadsPastOneChunkAndHonoursTheLimit) {
  TempDir dir;
  const std::string big(10000, 'x');
  TempDir::write(dir / "big", big);
  std::string out;
  EXPECT_EQ(readWholeFile(dir / "big", out), 0);
  EXPECT_EQ(out, big);
  EXPECT_EQ(readWholeFile(dir / "big", out, big.size()), 0);
  // 9999 is one byte under the 10000-byte file, so the read fails with EFBIG and must also clear
  // out, which still held the previous read's content.
  EXPECT_EQ(readWholeFile(dir / "big", out, big.size() - 1), EFBIG);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(readWholeFile(dir / "missing", out), ENOENT);
}

TEST(SmallFiles, ReadWholeFileRefusesWhatIsNotAFileWithoutWaiting) {
  TempDir dir;
  TempDir::write(dir / "file", "bytes");
  // No writer ever opens the FIFO: an open that waited would hang here.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(dir / "file", dir / "link");
  struct Case {
    const char* name;
    bool followLink;
    int expected;
    const char* why;  // null: read
  } cases[] = {
      {"fifo", true, EINVAL, "is a FIFO, not a file"},
      {"fifo", false, EINVAL, "is a FIFO, not a file"},
      {"folder", true, EISDIR, "is a folder, not a file"},
      {"link", true, 0, nullptr},
      {"link", false, ELOOP, "can't be opened"},
      {"file", false, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.followLink ? " followed" : " not followed"));
    // Filled beforehand so the empty check proves a refused read clears the output rather than
    // just leaving it alone.
    std::string out = "stale";
    std::string why;
    EXPECT_EQ(readWholeFile(dir / c.name, out, 100, c.followLink, &why), c.expected);
    if (c.why) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      EXPECT_TRUE(out.empty());
    } else {
      EXPECT_EQ(out, "bytes");
    }
  }
}

TEST(SmallFiles, WriteWholeFileReplacesLongerContent) {
  TempDir dir;
  TempDir::write(dir / "f", "a much longer old text");
  ASSERT_EQ(writeWholeFile(dir / "f", "new", 3, 0600), 0);
  EXPECT_EQ(TempDir::read(dir / "f"), "new");
}

TEST(SmallFiles, CreateFileExclusivelyPublishesWholeFilesOnly) {
  struct Case {
    const char* name;
    bool existing;
    uint32_t failOps;  // 0: no fault
    int failError;
    int expected;
    const char* content;  // what the path holds afterwards; null: nothing
  };
  const Case cases[] = {
      {"fresh", false, 0, 0, 0, "value"},
      {"taken", true, 0, 0, EEXIST, "winner"},
      {"write fails", false, kFsWrite, ENOSPC, ENOSPC, nullptr},
      {"flush fails", false, kFsSync, EIO, EIO, nullptr},
      {"rename fails", false, kFsRename, EACCES, EACCES, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "md5";
    // The pre-existing file must survive with its own content, and the call must report EEXIST.
    if (c.existing) TempDir::write(path, "winner");
    FaultInjectingFileSystem fs;
    FileSystemOverride use(fs);
    if (c.failOps) fs.failPath("", c.failError, c.failOps);
    EXPECT_EQ(createFileExclusively(path, "value", 5, 0600), c.expected);
    if (c.content) {
      EXPECT_EQ(TempDir::read(path), c.content);
      // Only the target name remains, so a successful create leaves no companion file in the
      // folder.
      EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"md5"});
    } else {
      // After a write, sync or rename fault, neither the target nor anything else may be left in
      // the folder.
      EXPECT_TRUE(namesIn(dir.path()).empty());
    }
  }
}

TEST(SmallFiles, CreateFileExclusivelyGivesTheModeAsked) {
  TempDir dir;
  ASSERT_EQ(createFileExclusively(dir / "userid", "v", 1, 0600), 0);
  EXPECT_EQ(modeOf(dir / "userid"), 0600u);
}

TEST(SmallFiles, OfManyRacingCreatorsExactlyOneWins) {
  TempDir dir;
  const std::string path = dir / "md5";
  // Each thread writes its own slot of results, so no lock is needed; a slot still at -1 after
  // join would mean a thread never stored a result.
  constexpr int kThreads = 8;
  std::vector<int> results(kThreads, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      const std::string value = "value-" + std::to_string(i);
      results[i] = createFileExclusively(path, value.data(), value.size(), 0600);
    });
  }
  for (auto& t : threads) t.join();
  int winner = -1;
  for (int i = 0; i < kThreads; ++i) {
    if (results[i] == 0) {
      EXPECT_EQ(winner, -1) << "two winners";
      winner = i;
    } else {
      EXPECT_EQ(results[i], EEXIST);
    }
  }
  ASSERT_NE(winner, -1);
  // The surviving file must hold the winner's own value, so a loser never overwrote it partway.
  EXPECT_EQ(TempDir::read(path), "value-" + std::to_string(winner));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"md5"});
}

TEST(RandomBytes, FillsTheWholeBufferDifferentlyEachTime) {
  unsigned char a[64] = {}, b[64] = {};
  ASSERT_TRUE(randomBytes(a, sizeof a));
  ASSERT_TRUE(randomBytes(b, sizeof b));
  // The odds of a false failure are 2^-512.
  EXPECT_NE(std::string(reinterpret_cast<char*>(a), sizeof a),
            std::string(reinterpret_cast<char*>(b), sizeof b));
  // Both buffers start zeroed; more than 8 distinct values in 64 bytes catches a buffer left
  // mostly unfilled or filled with a short repeating pattern.
  std::set<unsigned char> distinct(a, a + sizeof a);
  EXPECT_GT(distinct.size(), 8u);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
}  // namespace platform
