#include "platform/os/HeldFolder.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/ArchiveSupport.h"
#include "platform/os/Catalog.h"
#include "platform/os/FileRef.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Fork.h"
#include "platform/os/MacStatus.h"
#include "platform/os/PlatformConfig.h"
#include "platform/os/RegularFile.h"
#include "testsupport/TempDir.h"

namespace platform {

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

constexpr uid_t kOtherUid = 65534;

mode_t CurrentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// A machine with a users folder: this user's home "me", another user's
// home "bob" (given to uid 65534 when run as root), and a folder of this
// user's outside both that bob's links point at.
class OtherUsersFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    config.users = dir / "Users";
    config.home = dir / "Users/me";
    fs::create_directories(dir / "Users/me/Library");
    fs::create_directories(dir / "Users/bob/Library/Extensions");
    fs::create_directories(dir / "Mine/Extensions");
    TempDir::write(dir / "Mine/Extensions/Tool.kxi", "mine");
    TempDir::write(dir / "Users/bob/Library/Extensions/Tool.kxi", "bob's");
    if (::geteuid() == 0) {
      for (const auto& item : fs::recursive_directory_iterator(dir / "Users/bob"))
        ASSERT_EQ(::lchown(item.path().c_str(), kOtherUid, kOtherUid), 0);
      ASSERT_EQ(::lchown((dir / "Users/bob").c_str(), kOtherUid, kOtherUid), 0);
    }
    use.emplace(config);
  }

  // Bob swaps his Extensions folder for a link to a folder of this user's.
  void swapForLink() {
    fs::rename(dir / "Users/bob/Library/Extensions", dir / "Users/bob/Library/Moved");
    fs::create_directory_symlink(dir / "Mine/Extensions", dir / "Users/bob/Library/Extensions");
  }

  std::vector<std::string> mine() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(dir / "Mine/Extensions"))
      names.push_back(item.path().filename().string() + "=" + TempDir::read(item.path()));
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  PlatformConfig config;
  std::optional<PlatformConfig::Override> use;
};

TEST_F(OtherUsersFolders, AreTheHomesOfTheUsersFolderOtherThanThisUsers) {
  EXPECT_EQ(otherUsersHome(dir / "Users/bob/Library/x"), dir / "Users/bob");
  EXPECT_EQ(otherUsersHome(dir / "Users/bob"), dir / "Users/bob");
  EXPECT_EQ(otherUsersHome(dir / "Users/Shared/x"), dir / "Users/Shared");
  EXPECT_EQ(otherUsersHome(dir / "Users/me/Library/x"), "");
  EXPECT_EQ(otherUsersHome(dir / "Users"), "");
  EXPECT_EQ(otherUsersHome(dir / "Usersbob/x"), "");
  EXPECT_EQ(otherUsersHome(dir / "Mine/Extensions"), "");
}

// Calls made while the program exits (handlers of exit() run after the
// thread's own state is gone) still know whose folder a path is in.
const std::string* gBobPath = nullptr;
const std::string* gBobHome = nullptr;

TEST_F(OtherUsersFolders, AreKnownWhileTheProgramExits) {
  EXPECT_EXIT(
      {
        gBobPath = new std::string(dir / "Users/bob/Library/x");
        gBobHome = new std::string(dir / "Users/bob");
        (void)otherUsersHome(*gBobPath);
        std::atexit([] { std::_Exit(otherUsersHome(*gBobPath) == *gBobHome ? 0 : 3); });
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Every call on a path in bob's folder, with his folder swapped for a link
// to one of this user's: refused, and this user's folder stays as it was.
TEST_F(OtherUsersFolders, NoCallFollowsALinkOfTheirs) {
  swapForLink();
  const std::string through = dir / "Users/bob/Library/Extensions";
  IFileSystem& real = fileSystem();
  const struct {
    const char* what;
    std::function<int()> call;
  } cases[] = {
      {"rename out", [&] { return real.rename(through + "/Tool.kxi", dir / "taken", false); }},
      {"rename in",
       [&] { return real.rename(dir / "Users/me/new", through + "/Tool.kxi", false); }},
      {"unlink", [&] { return real.unlink(through + "/Tool.kxi"); }},
      {"mkdir", [&] { return real.mkdir(through + "/made", 0755); }},
      {"rmdir", [&] { return real.rmdir(through); }},
      {"chmod", [&] { return real.chmod(through + "/Tool.kxi", 0777); }},
      {"chown", [&] { return real.chown(through + "/Tool.kxi", kOtherUid, kOtherUid); }},
      {"set times",
       [&] {
         const timespec t{1, 0};
         return real.setTimes(through + "/Tool.kxi", t, t);
       }},
      {"set xattr", [&] { return real.setXattr(through + "/Tool.kxi", "user.x", "1", 1); }},
      {"symlink", [&] { return real.symlink("/", through + "/link"); }},
      {"open to write",
       [&] {
         int fd = -1;
         const int err = real.open(through + "/Tool.kxi", O_WRONLY | O_TRUNC, 0, fd);
         if (err == 0) ::close(fd);
         return err;
       }},
      {"create",
       [&] {
         int fd = -1;
         const int err = real.open(through + "/New.kxi", O_WRONLY | O_CREAT | O_EXCL, 0644, fd);
         if (err == 0) ::close(fd);
         return err;
       }},
      {"open to read",
       [&] {
         int fd = -1;
         const int err = real.open(through + "/Tool.kxi", O_RDONLY, 0, fd);
         if (err == 0) ::close(fd);
         return err;
       }},
      {"list",
       [&] {
         std::vector<RawDirEntry> entries;
         return real.listDirectory(through, entries);
       }},
  };
  TempDir::write(dir / "Users/me/new", "new");
  for (const auto& c : cases) {
    const int err = c.call();
    EXPECT_TRUE(err == ELOOP || err == ENOTDIR) << c.what << ": " << std::strerror(err);
    EXPECT_EQ(mine(), std::vector<std::string>{"Tool.kxi=mine"}) << c.what;
  }
  struct stat st;
  ASSERT_EQ(::stat((dir / "Mine/Extensions/Tool.kxi").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  // Listing through the catalog does not see into this user's folder either.
  bool saw = false;
  (void)visitFolder(through, [&saw](const DirEntry&) { return saw = true; });
  EXPECT_FALSE(saw);
  // A link further up stops the walk just the same.
  fs::rename(dir / "Users/bob/Library", dir / "Users/bob/Elsewhere");
  fs::create_directory_symlink(dir / "Mine", dir / "Users/bob/Library");
  EXPECT_EQ(real.unlink(dir / "Users/bob/Library/Extensions/Tool.kxi"), ELOOP);
  EXPECT_EQ(mine(), std::vector<std::string>{"Tool.kxi=mine"});
}

// Without a link the same calls work in their folders, and this user's
// own home keeps its links.
TEST_F(OtherUsersFolders, WorkInTheirFoldersAsUsual) {
  IFileSystem& real = fileSystem();
  const std::string folder = dir / "Users/bob/Library/Extensions";
  EXPECT_EQ(real.rename(folder + "/Tool.kxi", dir / "aside", false), 0);
  EXPECT_EQ(TempDir::read(dir / "aside"), "bob's");
  EXPECT_EQ(real.rename(dir / "aside", folder + "/Tool.kxi", true), 0);
  EXPECT_EQ(real.rename(dir / "Mine/Extensions/Tool.kxi", folder + "/Tool.kxi", true), EEXIST);
  std::vector<RawDirEntry> entries;
  ASSERT_EQ(real.listDirectory(folder, entries), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "Tool.kxi");
  EXPECT_EQ(real.mkdir(folder + "/made", 0755), 0);
  EXPECT_EQ(real.rmdir(folder + "/made"), 0);
  EXPECT_EQ(real.chmod(folder + "/Tool.kxi", 0600), 0);
  EXPECT_EQ(real.unlink(folder + "/Tool.kxi"), 0);
  EXPECT_FALSE(TempDir::exists(folder + "/Tool.kxi"));
  // ".." never walks out of the home.
  EXPECT_EQ(real.unlink(dir / "Users/bob/../me/x"), EINVAL);

  fs::create_directory_symlink(dir / "Mine", dir / "Users/me/Linked");
  int fd = -1;
  ASSERT_EQ(real.open(dir / "Users/me/Linked/Extensions/Tool.kxi", O_RDONLY, 0, fd), 0);
  ::close(fd);
}

// Under a confinement nothing outside its folders changes; reading does.
TEST_F(OtherUsersFolders, AConfinementRefusesChangesOutsideItsFolders) {
  IFileSystem& real = fileSystem();
  {
    const ConfinedChanges confined({dir / "Users/bob", dir / "Users/me/Library"});
    EXPECT_EQ(real.unlink(dir / "Mine/Extensions/Tool.kxi"), EACCES);
    EXPECT_EQ(real.rename(dir / "Users/bob/Library/Extensions/Tool.kxi",
                          dir / "Mine/Extensions/Bob.kxi", false),
              EACCES);
    EXPECT_EQ(real.mkdir(dir / "Mine/made", 0755), EACCES);
    int fd = -1;
    EXPECT_EQ(real.open(dir / "Mine/Extensions/Tool.kxi", O_WRONLY | O_TRUNC, 0, fd), EACCES);
    ASSERT_EQ(real.open(dir / "Mine/Extensions/Tool.kxi", O_RDONLY, 0, fd), 0);
    ::close(fd);
    EXPECT_EQ(real.rename(dir / "Users/bob/Library/Extensions/Tool.kxi",
                          dir / "Users/me/Library/aside", false),
              0);
    EXPECT_EQ(real.rename(dir / "Users/me/Library/aside",
                          dir / "Users/bob/Library/Extensions/Tool.kxi", false),
              0);
    // Another thread is not confined.
    std::thread([&] { EXPECT_EQ(real.mkdir(dir / "Mine/other", 0755), 0); }).join();
  }
  EXPECT_EQ(mine(), std::vector<std::string>{"Tool.kxi=mine"});
  EXPECT_EQ(real.mkdir(dir / "Mine/made", 0755), 0);
}

// A path read from bob's files is reached from his home name by name: one
// outside it, or one a link of his stands on the way to, is refused with
// the name that stops it; one not there has nothing to act on.
TEST_F(OtherUsersFolders, APathIsReachedBelowTheirHomeWithoutALink) {
  const std::string bob = dir / "Users/bob";
  fs::create_directory_symlink(dir / "Mine", bob + "/Library/Linked");
  TempDir::write(bob + "/Library/file", "x");
  fs::create_symlink(dir / "Mine/Extensions/Tool.kxi", bob + "/Library/Extensions/Link.kxi");
  const struct {
    std::string path;
    bool stays;
    std::string why;
  } cases[] = {
      {bob + "/Library/Extensions/Tool.kxi", true, ""},
      {bob + "/Library/Extensions", true, ""},
      {bob + "/Library/Extensions/Gone.kxi", true, ""},
      {bob + "/Library/Gone/Tool.kxi", true, ""},
      {bob + "/Library/Linked/Extensions/Tool.kxi", false,
       "lies in " + bob + "/Library/Linked, which is a link"},
      {bob + "/Library/Linked", false, "is a link"},
      {bob + "/Library/Extensions/Link.kxi", false, "is a link"},
      {bob + "/Library/file/Tool.kxi", false,
       "lies in " + bob + "/Library/file, which is not a folder"},
      {dir / "Mine/Extensions/Tool.kxi", false, "lies outside " + bob},
      {dir / "Users/me/Library", false, "lies outside " + bob},
      {bob, false, "lies outside " + bob},
      {bob + "/../me/Library", false, "lies outside " + bob},
      {dir / "Users/Shared/Library", false, "lies outside " + bob},
  };
  // Alone, and one after another through the folders the walk keeps held
  // from path to path, twice over.
  HomeWalk walk(bob);
  for (int round = 0; round < 2; ++round)
    for (const auto& c : cases) {
      std::string why;
      EXPECT_EQ(staysBelowHome(bob, c.path, why), c.stays) << c.path;
      EXPECT_EQ(why, c.why) << c.path;
      std::string walked;
      EXPECT_EQ(walk.staysBelow(c.path, walked), c.stays) << c.path;
      EXPECT_EQ(walked, c.why) << c.path;
    }
}

// Root reads or rewrites for bob only a file of his alone: his own plain
// file with no other link to it. Anything else is refused, saying why.
TEST_F(OtherUsersFolders, AFileIsTheirsWhenTheyOwnItAndNoOtherLinkSharesIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give files to another user";
  const std::string bob = dir / "Users/bob";
  const std::string extensions = bob + "/Library/Extensions";
  TempDir::write(dir / "Mine/secret", "root's");
  ASSERT_EQ(::chmod((dir / "Mine/secret").c_str(), 0600), 0);
  fs::create_hard_link(dir / "Mine/secret", extensions + "/Root.kxi");
  TempDir::write(extensions + "/Pair.kxi", "his");
  fs::create_hard_link(extensions + "/Pair.kxi", bob + "/Library/Pair");
  for (const std::string& his : {extensions + "/Pair.kxi", bob + "/Library/Pair"})
    ASSERT_EQ(::lchown(his.c_str(), kOtherUid, kOtherUid), 0);
  TempDir::write(extensions + "/Mine.kxi", "mine");
  fs::create_symlink(dir / "Mine/secret", extensions + "/Link.kxi");
  fs::create_directory_symlink(dir / "Mine", bob + "/Library/Linked");
  const struct {
    std::string path;
    bool his;
    std::string why;
  } cases[] = {
      {extensions + "/Tool.kxi", true, ""},
      {extensions + "/Gone.kxi", true, ""},
      {dir / "Mine/secret", true, ""},
      {extensions + "/Root.kxi", false, "is not owned by the owner of " + bob},
      {extensions + "/Mine.kxi", false, "is not owned by the owner of " + bob},
      {extensions + "/Pair.kxi", false, "has 2 links"},
      {extensions + "/Link.kxi", false, "is a link"},
      {bob + "/Library/Linked/secret", false, "lies in a folder that is a link"},
      {extensions, false, "is no plain file"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(isHomeOwnersFile(c.path, why), c.his) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
  }
  EXPECT_EQ(TempDir::read(dir / "Mine/secret"), "root's");
}

// What root makes in bob's folders is open to nobody else from its making
// until it is given to him; elsewhere it takes the usual mode.
TEST_F(OtherUsersFolders, WhatRootMakesForThemIsOpenToNobodyElse) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root makes files for another user";
  const std::string folder = dir / "Users/bob/Library";
  EXPECT_TRUE(makesForOtherUser(folder));
  EXPECT_FALSE(makesForOtherUser(dir / "Users/me/Library"));
  EXPECT_FALSE(makesForOtherUser(dir / "Mine"));
  for (const auto& [parent, mode] :
       {std::pair<std::string, mode_t>{folder, 0700}, {dir / "Mine", 0777 & ~CurrentUmask()}}) {
    FSRef held, made;
    ASSERT_EQ(resolvePath(parent, held), noErr);
    ASSERT_EQ(createFolder(held, "Made", made), noErr) << parent;
    struct stat st {};
    ASSERT_EQ(::lstat((parent + "/Made").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << parent;
  }
}

// A package that is no file is refused at once, however it is opened: the
// test would hang on a FIFO otherwise (and CTest's time-out tell).
TEST(RegularFile, AnythingButAFileIsRefusedAtOnce) {
  TempDir dir;
  TempDir::write(dir / "file.yxp", "PK");
  ASSERT_EQ(::mkfifo((dir / "fifo.yxp").c_str(), 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir / "socket.yxp";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(sock, 1), 0);
  fs::create_directory(dir / "folder.yxp");

  const struct {
    std::string path;
    std::string why;
  } cases[] = {
      {dir / "fifo.yxp", "is a FIFO, not a file"}, {socketPath, "is a socket, not a file"},
      {"/dev/null", "is a device, not a file"},    {dir / "folder.yxp", "is a folder, not a file"},
      {dir / "missing.yxp", "does not exist"},
  };
  for (const auto& c : cases) {
    int fd = -1;
    std::string why;
    EXPECT_NE(openRegularFile(c.path, 0, fd, &why), 0) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
    EXPECT_NE(openArchiveFile(c.path, ArchiveOpenMode::kRead, fd), 0) << c.path;
    FSRef ref;
    std::unique_ptr<Fork> fork;
    if (makeRef(c.path, ref) == noErr) {
      EXPECT_NE(Fork::open(ref, Fork::Kind::Data, false, fork), noErr) << c.path;
    }
  }
  ::close(sock);

  int fd = -1;
  ASSERT_EQ(openRegularFile(dir / "file.yxp", O_NOFOLLOW, fd), 0);
  // It blocks as any descriptor does from there on.
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  char bytes[2];
  EXPECT_EQ(::read(fd, bytes, 2), 2);
  ::close(fd);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
}  // namespace platform
