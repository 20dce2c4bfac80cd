#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/FSRefCopyFile.h"
#include "platform/os/AppleDouble.h"
#include "platform/os/Catalog.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/FileRef.h"
#include "platform/os/Fork.h"
#include "platform/os/MacStatus.h"
#include "platform/os/PlatformConfig.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using platform::noErr;

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + i / 97);
  return s;
}

platform::HFSUniStr255 hfsName(const std::string& name) {
  platform::HFSUniStr255 out;
  EXPECT_TRUE(platform::posixNameToHfs(name, out));
  return out;
}

class CopyFile : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(dir / "dest"); }
  platform::FSRef ref(const std::string& path) {
    platform::FSRef r;
    EXPECT_EQ(platform::resolvePath(path, r), noErr) << path;
    return r;
  }
  void setResourceFork(const std::string& path, const std::string& bytes) {
    std::unique_ptr<platform::Fork> fork;
    ASSERT_EQ(platform::Fork::open(ref(path), platform::Fork::Kind::Resource, true, fork), noErr);
    ASSERT_EQ(fork->write(bytes.data(), static_cast<uint32_t>(bytes.size())), noErr);
  }
  std::string resourceFork(const std::string& path) {
    std::unique_ptr<platform::Fork> fork;
    EXPECT_EQ(platform::Fork::open(ref(path), platform::Fork::Kind::Resource, false, fork), noErr);
    std::string out(1 << 20, '\0');
    uint32_t got = 0;
    // Reading to the end reports eofErr with what there was.
    const int32_t status = fork->read(out.data(), static_cast<uint32_t>(out.size()), got);
    EXPECT_TRUE(status == noErr || status == platform::eofErr) << status;
    out.resize(got);
    return out;
  }
  int32_t copy(const std::string& name = "copy") {
    return FSRefCopyFile(ref(dir / "src"), ref(dir / "dest"), hfsName(name));
  }
  bool destIsEmpty() { return std::filesystem::is_empty(dir / "dest"); }
  // The users' folders below the test's, "me" the one running and ann's
  // home hers (only root can give it), while the override lives.
  static constexpr uid_t kAnn = 1234;
  std::unique_ptr<platform::PlatformConfig::Override> AnnsHome() {
    platform::PlatformConfig config;
    config.users = dir / "Users";
    config.home = dir / "Users/me";
    std::filesystem::create_directories(dir / "Users/me");
    std::filesystem::create_directories(dir / "Users/ann");
    EXPECT_EQ(::lchown((dir / "Users/ann").c_str(), kAnn, kAnn), 0);
    return std::make_unique<platform::PlatformConfig::Override>(config);
  }

  TempDir dir;
};

TEST_F(CopyFile, CopiesBothForksAndAttributes) {
  const std::string data = pattern(300000);
  const std::string rsrc = pattern(5000);
  TempDir::write(dir / "src", data);
  setResourceFork(dir / "src", rsrc);
  uint8_t info[platform::kFinderInfoSize] = {};
  platform::setFinderInfoType(info, 0x54455854);
  platform::setFinderInfoCreator(info, 0x74747874);
  platform::setFinderInfoFlags(info, 0x0100 | 0x4000);
  ASSERT_EQ(platform::writeFinderInfo(dir / "src", info), noErr);
  ::chmod((dir / "src").c_str(), 0640);
  platform::CatalogInfo when;
  when.contentModDate.tv_sec = 1234567890;
  ASSERT_EQ(platform::setCatalogInfo(ref(dir / "src"), platform::kCatContentModDate, when), noErr);

  ASSERT_EQ(copy(), noErr);
  EXPECT_EQ(TempDir::read(dir / "dest/copy"), data);
  EXPECT_EQ(resourceFork(dir / "dest/copy"), rsrc);
  platform::CatalogInfo out;
  ASSERT_EQ(platform::getCatalogInfo(ref(dir / "dest/copy"), out), noErr);
  EXPECT_EQ(platform::finderInfoType(out.finderInfo), 0x54455854u);
  EXPECT_EQ(platform::finderInfoCreator(out.finderInfo), 0x74747874u);
  EXPECT_EQ(platform::finderInfoFlags(out.finderInfo), 0x4000);  // "inited" cleared
  EXPECT_EQ(out.mode, 0640u);
  EXPECT_EQ(out.contentModDate.tv_sec, 1234567890);
}

TEST_F(CopyFile, EmptyForksAreNotCopied) {
  TempDir::write(dir / "src", "");
  ASSERT_EQ(copy(), noErr);
  EXPECT_EQ(TempDir::read(dir / "dest/copy"), "");
  EXPECT_FALSE(TempDir::exists(dir / "dest/._copy"));

  // Only a resource fork.
  setResourceFork(dir / "src", "rsrc only");
  ASSERT_EQ(copy("second"), noErr);
  EXPECT_EQ(TempDir::read(dir / "dest/second"), "");
  EXPECT_EQ(resourceFork(dir / "dest/second"), "rsrc only");
}

TEST_F(CopyFile, LockedSourceGivesLockedCopy) {
  TempDir::write(dir / "src", "locked");
  ::chmod((dir / "src").c_str(), 0444);
  ASSERT_EQ(copy(), noErr);
  EXPECT_EQ(TempDir::read(dir / "dest/copy"), "locked");
  struct stat st;
  ::stat((dir / "dest/copy").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(CopyFile, RefusalsChangeNothing) {
  TempDir::write(dir / "src", pattern(10000));
  platform::FaultInjectingFileSystem fs;
  platform::FileSystemOverride use(fs);
  // Not enough room: nothing is created.
  fs.setFreeBlocks(1);
  EXPECT_EQ(copy(), platform::dskFulErr);
  EXPECT_TRUE(destIsEmpty());
  fs.setFreeBlocks(std::nullopt);

  // The destination is a file.
  TempDir::write(dir / "plain", "x");
  EXPECT_EQ(FSRefCopyFile(ref(dir / "src"), ref(dir / "plain"), hfsName("copy")),
            platform::dirNFErr);

  // The name exists: the create fails and the existing file stays.
  TempDir::write(dir / "dest/copy", "keep me");
  EXPECT_EQ(copy(), platform::dupFNErr);
  EXPECT_EQ(TempDir::read(dir / "dest/copy"), "keep me");
  EXPECT_EQ(fs.callCount(platform::kFsUnlink), 0);
}

// Whichever call fails, the copy either fails and leaves nothing behind, or
// succeeds with both forks intact; it never reports success with a fork lost.
TEST_F(CopyFile, AnyFailedCallLeavesNoHalfWrittenTarget) {
  const std::string data = pattern(140000);
  const std::string rsrc = pattern(5000);
  TempDir::write(dir / "src", data);
  setResourceFork(dir / "src", rsrc);
  const uint32_t kinds[] = {platform::kFsOpenRead, platform::kFsOpenWrite, platform::kFsRead,
                            platform::kFsWrite,    platform::kFsTruncate,  platform::kFsClose,
                            platform::kFsSetXattr, platform::kFsChmod,     platform::kFsSetTimes};
  int failedCopies = 0;
  for (uint32_t kind : kinds) {
    for (int skip = 0;; ++skip) {
      int32_t result;
      int injected;
      {
        platform::FaultInjectingFileSystem fs;
        platform::FileSystemOverride use(fs);
        platform::FaultInjectingFileSystem::Rule rule;
        rule.ops = kind;
        rule.skip = skip;
        rule.error = ENOSPC;
        fs.addRule(rule);
        result = copy();
        injected = fs.injectedFailures();
      }
      if (result != noErr) {
        ++failedCopies;
        EXPECT_TRUE(destIsEmpty()) << "op " << kind << " call " << skip;
      } else {
        EXPECT_TRUE(TempDir::read(dir / "dest/copy") == data) << "op " << kind << " call " << skip;
        EXPECT_TRUE(resourceFork(dir / "dest/copy") == rsrc) << "op " << kind << " call " << skip;
        std::filesystem::remove(dir / "dest/copy");
        std::filesystem::remove(dir / "dest/._copy");
      }
      if (injected == 0) break;
    }
  }
  EXPECT_GT(failedCopies, 20);
}

// A copy root makes in another user's folder is theirs from its first
// byte: made readable by nobody else and given to the folder's owner
// before anything is written, and theirs once it stands. Where it can't be
// given, nothing is copied and nothing stays.
TEST_F(CopyFile, ACopyForAnotherUserIsTheirsFromItsFirstByte) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root makes files for another user";
  const auto home = AnnsHome();
  const std::string kept = dir / "Users/ann/Kept";
  std::filesystem::create_directories(kept);
  ASSERT_EQ(::lchown(kept.c_str(), kAnn, kAnn), 0);
  const std::string data = pattern(300000);
  TempDir::write(dir / "src", data);
  ASSERT_EQ(::chmod((dir / "src").c_str(), 0644), 0);
  {
    platform::FaultInjectingFileSystem fs;
    platform::FileSystemOverride intercept(fs);
    struct stat first {};
    int writes = 0;
    platform::FaultInjectingFileSystem::Rule rule;
    rule.ops = platform::kFsWrite;
    rule.pathContains = "copy";
    rule.before = [&](int number) {
      ++writes;
      if (number == 1) {
        EXPECT_EQ(::lstat((kept + "/copy").c_str(), &first), 0);
      }
    };
    fs.addRule(rule);
    ASSERT_EQ(FSRefCopyFile(ref(dir / "src"), ref(kept), hfsName("copy")), noErr);
    ASSERT_GT(writes, 0);
    EXPECT_EQ(first.st_uid, kAnn);
    EXPECT_EQ(first.st_gid, kAnn);
    EXPECT_EQ(first.st_mode & 07777, 0600u);
  }
  EXPECT_TRUE(TempDir::read(kept + "/copy") == data);
  struct stat after {};
  ASSERT_EQ(::lstat((kept + "/copy").c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, kAnn);

  std::filesystem::remove(kept + "/copy");
  platform::FaultInjectingFileSystem fs;
  platform::FileSystemOverride intercept(fs);
  platform::FaultInjectingFileSystem::Rule rule;
  rule.ops = platform::kFsChown;
  rule.error = EPERM;
  fs.addRule(rule);
  EXPECT_NE(FSRefCopyFile(ref(dir / "src"), ref(kept), hfsName("copy")), noErr);
  EXPECT_EQ(fs.callCount(platform::kFsWrite), 0);
  EXPECT_TRUE(std::filesystem::is_empty(kept));
}

// So is its resource fork's sidecar: made new beside it, theirs before its
// first byte. Whatever already has the sidecar's name is refused, left as
// it stands, and no part of the copy stays; a folder swapped for a link to
// one of root's meanwhile gets nothing.
TEST_F(CopyFile, ASidecarForAnotherUserIsTheirsFromItsFirstByte) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root makes files for another user";
  const auto home = AnnsHome();
  const std::string kept = dir / "Users/ann/Kept";
  const std::string outside = dir / "outside";
  const std::string rootFolder = dir / "root";
  std::filesystem::create_directories(rootFolder);
  const std::string data = pattern(5000);
  const std::string rsrc = pattern(70000);
  TempDir::write(dir / "src", data);
  setResourceFork(dir / "src", rsrc);
  const std::vector<uint8_t> header = platform::appleDoubleHeader(3);
  const std::string magic = std::string(header.begin(), header.end()) + "xyz";

  enum class Stands { Nothing, File, Symlink, HardLink, Fifo, FolderSwapped };
  for (Stands stands : {Stands::Nothing, Stands::File, Stands::Symlink, Stands::HardLink,
                        Stands::Fifo, Stands::FolderSwapped}) {
    SCOPED_TRACE(static_cast<int>(stands));
    std::filesystem::remove_all(kept);
    std::filesystem::remove_all(dir / "Users/ann/Was");
    std::filesystem::create_directories(kept);
    ASSERT_EQ(::lchown(kept.c_str(), kAnn, kAnn), 0);
    TempDir::write(outside, magic);
    const std::string sidecar = kept + "/._copy";
    switch (stands) {
      case Stands::File:
        TempDir::write(sidecar, "mine");
        break;
      case Stands::Symlink:
        ASSERT_EQ(::symlink(outside.c_str(), sidecar.c_str()), 0);
        break;
      case Stands::HardLink:
        ASSERT_EQ(::link(outside.c_str(), sidecar.c_str()), 0);
        break;
      case Stands::Fifo:
        ASSERT_EQ(::mkfifo(sidecar.c_str(), 0600), 0);
        break;
      default:
        break;
    }

    const std::string madeAt =
        stands == Stands::FolderSwapped ? std::string(dir / "Users/ann/Was/._copy") : sidecar;
    platform::FaultInjectingFileSystem fs;
    platform::FileSystemOverride intercept(fs);
    struct stat first {};
    int writes = 0;
    platform::FaultInjectingFileSystem::Rule rule;
    rule.ops = platform::kFsWrite | platform::kFsTruncate;
    rule.pathContains = "._copy";
    rule.before = [&](int number) {
      ++writes;
      if (number == 1) {
        EXPECT_EQ(::lstat(madeAt.c_str(), &first), 0);
      }
    };
    fs.addRule(rule);
    if (stands == Stands::FolderSwapped) {
      // Once the data file is given away, Ann puts a link to root's folder
      // where hers was.
      platform::FaultInjectingFileSystem::Rule swap;
      swap.ops = platform::kFsChown;
      swap.pathContains = "copy";
      swap.before = [&](int number) {
        if (number != 1) return;
        EXPECT_EQ(::rename(kept.c_str(), (dir / "Users/ann/Was").c_str()), 0);
        EXPECT_EQ(::symlink(rootFolder.c_str(), kept.c_str()), 0);
      };
      fs.addRule(swap);
    }
    const int32_t status = FSRefCopyFile(ref(dir / "src"), ref(kept), hfsName("copy"));
    EXPECT_TRUE(TempDir::read(outside) == magic) << "the file outside was written";
    EXPECT_TRUE(std::filesystem::is_empty(rootFolder));
    if (stands == Stands::Nothing) {
      ASSERT_EQ(status, noErr);
      EXPECT_GT(writes, 0);
      EXPECT_EQ(first.st_uid, kAnn);
      EXPECT_EQ(first.st_gid, kAnn);
      EXPECT_EQ(first.st_mode & 07777, 0600u);
      EXPECT_TRUE(TempDir::read(kept + "/copy") == data);
      EXPECT_TRUE(resourceFork(kept + "/copy") == rsrc);
      struct stat after {};
      ASSERT_EQ(::lstat(sidecar.c_str(), &after), 0);
      EXPECT_EQ(after.st_uid, kAnn);
      EXPECT_EQ(after.st_mode & 07777, 0600u);
    } else if (stands == Stands::FolderSwapped) {
      // What was made went into Ann's folder held open, never into root's,
      // and is hers.
      EXPECT_NE(status, noErr);
      EXPECT_EQ(first.st_uid, kAnn);
      for (const auto& entry : std::filesystem::directory_iterator(dir / "Users/ann/Was")) {
        SCOPED_TRACE(entry.path());
        struct stat made {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &made), 0);
        EXPECT_EQ(made.st_uid, kAnn);
        EXPECT_EQ(made.st_mode & 07777, 0600u);
      }
    } else {
      EXPECT_EQ(status, platform::dupFNErr);
      EXPECT_EQ(writes, 0);
      EXPECT_FALSE(TempDir::exists(kept + "/copy"));
      struct stat st {};
      EXPECT_EQ(::lstat(sidecar.c_str(), &st), 0);
      if (stands == Stands::File) {
        EXPECT_EQ(TempDir::read(sidecar), "mine");
      }
    }
  }
}

TEST_F(CopyFile, ForkCopyTransferSizes) {
  TempDir::write(dir / "src", pattern(10000));
  TempDir::write(dir / "dst", "");
  const struct {
    uint32_t bufferSize;
    int writes;
  } cases[] = {{5000, 3}, {1000, 10}, {131072, 1}, {4096, 3}};
  for (const auto& c : cases) {
    std::unique_ptr<platform::Fork> source, dest;
    ASSERT_EQ(platform::Fork::open(ref(dir / "src"), platform::Fork::Kind::Data, false, source),
              noErr);
    ASSERT_EQ(platform::Fork::open(ref(dir / "dst"), platform::Fork::Kind::Data, true, dest),
              noErr);
    platform::FaultInjectingFileSystem fs;
    platform::FileSystemOverride use(fs);
    std::string buffer(c.bufferSize, '\0');
    ASSERT_EQ(FSCopyFork(*source, *dest, buffer.data(), c.bufferSize), noErr);
    EXPECT_EQ(fs.callCount(platform::kFsWrite), c.writes) << c.bufferSize;
    EXPECT_EQ(dest->close(), noErr);
    EXPECT_EQ(TempDir::read(dir / "dst"), pattern(10000));
  }
  std::unique_ptr<platform::Fork> source, dest;
  ASSERT_EQ(platform::Fork::open(ref(dir / "src"), platform::Fork::Kind::Data, false, source),
            noErr);
  ASSERT_EQ(platform::Fork::open(ref(dir / "dst"), platform::Fork::Kind::Data, true, dest), noErr);
  char buffer[16];
  EXPECT_EQ(FSCopyFork(*source, *dest, nullptr, 16), platform::paramErr);
  EXPECT_EQ(FSCopyFork(*source, *dest, buffer, 0), platform::paramErr);
}

// A file of length bytes that holds data only in its runs: the rest is
// holes, which take no blocks.
struct DataRun {
  off_t at;
  size_t size;
};
void writeSparse(const std::string& path, off_t length, const std::vector<DataRun>& runs) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  for (const DataRun& run : runs) {
    const std::string bytes = pattern(run.size);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), run.at), static_cast<ssize_t>(bytes.size()));
  }
  ASSERT_EQ(::ftruncate(fd, length), 0);
  ASSERT_EQ(::close(fd), 0);
}

uint64_t bytesTaken(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
}

bool sameBytes(const std::string& a, const std::string& b) {
  std::FILE* one = std::fopen(a.c_str(), "rb");
  std::FILE* two = std::fopen(b.c_str(), "rb");
  bool same = one != nullptr && two != nullptr;
  std::vector<char> x(1 << 16), y(1 << 16);
  while (same) {
    const size_t got = std::fread(x.data(), 1, x.size(), one);
    same = std::fread(y.data(), 1, y.size(), two) == got &&
           std::equal(x.begin(), x.begin() + got, y.begin());
    if (got == 0) break;
  }
  if (one) std::fclose(one);
  if (two) std::fclose(two);
  return same;
}

// A fresh folder on another volume than $TMPDIR (a disk beside a memory
// file system, or the reverse); empty when the machine has none.
class OtherVolumeFolder {
 public:
  explicit OtherVolumeFolder(const std::string& beside) {
    struct stat here {};
    if (::stat(beside.c_str(), &here) != 0) return;
    for (const char* candidate : {"/dev/shm", "/var/tmp", "/tmp"}) {
      struct stat there {};
      if (::stat(candidate, &there) != 0 || there.st_dev == here.st_dev) continue;
      std::string pattern = std::string(candidate) + "/plexar-other-XXXXXX";
      if (::mkdtemp(pattern.data()) == nullptr) continue;
      m_path = pattern;
      return;
    }
  }
  ~OtherVolumeFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  OtherVolumeFolder(const OtherVolumeFolder&) = delete;
  OtherVolumeFolder& operator=(const OtherVolumeFolder&) = delete;
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// A copy writes a sparse file's data only, on the same volume or across
// two: its holes stay holes, and its bytes are the file's.
TEST_F(CopyFile, ASparseFileKeepsItsHolesInItsCopy) {
  constexpr off_t kLength = off_t{64} << 20;
  const struct {
    const char* what;
    std::vector<DataRun> runs;
  } cases[] = {
      {"data, then a hole to the end", {{0, 8192}}},
      {"a hole, then data at the end", {{kLength - 4096, 4096}}},
      {"runs of data between holes",
       {{0, 4096}, {off_t{16} << 20, 4096}, {(off_t{40} << 20) + 123, 100}}},
      {"nothing but a hole", {}},
  };
  OtherVolumeFolder other(dir.path());
  if (other.path().empty())
    std::printf("this machine has one volume: the copies are made on it only\n");
  std::vector<std::string> targets = {dir / "dest"};
  if (!other.path().empty()) targets.push_back(other.path());
  for (const auto& c : cases) {
    for (const std::string& target : targets) {
      SCOPED_TRACE(std::string(c.what) + " into " + target);
      ASSERT_NO_FATAL_FAILURE(writeSparse(dir / "src", kLength, c.runs));
      std::filesystem::remove(target + "/copy");
      ASSERT_EQ(FSRefCopyFile(ref(dir / "src"), ref(target), hfsName("copy")), noErr);
      EXPECT_EQ(std::filesystem::file_size(target + "/copy"), static_cast<uintmax_t>(kLength));
      EXPECT_TRUE(sameBytes(dir / "src", target + "/copy"));
      // Far below the size: the blocks of the data, and a few more.
      EXPECT_LE(bytesTaken(target + "/copy"), bytesTaken(dir / "src") + (uint64_t{64} << 10));
    }
  }
}

// The room a copy needs is the blocks its data takes: a sparse file larger
// than the room left is copied when its data fits, and a file whose data
// does not fit is refused before anything of the copy is written.
TEST_F(CopyFile, TheRoomACopyNeedsIsTheBlocksOfItsData) {
  struct statvfs volume {};
  ASSERT_EQ(::statvfs(dir.path().c_str(), &volume), 0);
  // A quarter of a megabyte left.
  const uint64_t room =
      (uint64_t{256} << 10) / (volume.f_frsize ? volume.f_frsize : volume.f_bsize);
  writeSparse(dir / "src", off_t{64} << 20, {{0, 8192}});
  {
    platform::FaultInjectingFileSystem fs;
    platform::FileSystemOverride use(fs);
    fs.setFreeBlocks(room);
    ASSERT_EQ(copy(), noErr);
  }
  EXPECT_TRUE(sameBytes(dir / "src", dir / "dest/copy"));
  std::filesystem::remove(dir / "dest/copy");

  writeSparse(dir / "src", off_t{1} << 20, {{0, size_t{1} << 20}});
  platform::FaultInjectingFileSystem fs;
  platform::FileSystemOverride use(fs);
  fs.setFreeBlocks(room);
  EXPECT_EQ(copy(), platform::dskFulErr);
  EXPECT_TRUE(destIsEmpty());
  EXPECT_EQ(fs.callCount(platform::kFsMutatingOps), 0);
}

TEST(CopyBlocks, EstimateRoundsToClumpsAndSurvivesTinyClumps) {
  const struct {
    uint64_t size, block, clump, blocks;
  } cases[] = {
      {0, 4096, 4096, 0},   {1, 4096, 4096, 1},       {4096, 4096, 4096, 1}, {4097, 4096, 4096, 2},
      {1, 4096, 65536, 16}, {70000, 4096, 65536, 32}, {5000, 4096, 512, 2},  {5000, 4096, 0, 2},
      {5000, 0, 4096, 0},   {1000, 1000, 3000, 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FSCopyBlocksNeeded(c.size, c.block, c.clump), c.blocks)
        << c.size << " " << c.block << " " << c.clump;
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
