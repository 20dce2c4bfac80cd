/*
 * Tests how special folders are located and vetted. PlatformConfig supplies default paths from
 * home and root, and parse overrides them. findSpecialFolder either only finds a folder or also
 * creates it. TemporaryItems must be private: when the plain path is opened up, is a link, belongs
 * to someone else or can be swapped, a private folder beside it is used, or access is refused. The
 * run folder must be the user's own, is never repaired or followed, and is refused as it stands.
 * makeFolders, executableFolder and the symbolic-link helpers get smaller checks. SandboxMachine
 * supplies the machine paths, and FaultInjectingFileSystem makes chosen operations fail.
 */
#include "platform/os/SpecialFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "platform/os/AppPath.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/MacStatus.h"
#include "platform/os/PlatformConfig.h"
#include "platform/os/SymbolicLink.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/TempDir.h"

namespace platform {

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

// lstat reports the link itself, not its target, so a link left where a folder belongs can't pass
// for the folder's mode.
mode_t modeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(SpecialFolders, SettingsKeysForTheNewFolders) {
  PlatformConfig c;
  c.home = "/h/ann";
  c.root = "/r";
  // With no settings, trash sits under home, fonts and system under root, and the shared user
  // folder is root itself.
  EXPECT_EQ(c.trashFolder(), "/h/ann/.Trash");
  EXPECT_EQ(c.fontsFolder(), "/r/Library/Fonts");
  EXPECT_EQ(c.systemFolder(), "/r/System");
  EXPECT_EQ(c.sharedUserFolder(), "/r");
  std::vector<std::string> errors;
  EXPECT_TRUE(
      c.parse("trash = <home>/T\nfonts = /f\nsystem = /s\nshared_user = /Users/Shared\n", &errors));
  // The <home> placeholder in a setting is expanded to the home path.
  EXPECT_EQ(c.trashFolder(), "/h/ann/T");
  EXPECT_EQ(c.fontsFolder(), "/f");
  EXPECT_EQ(c.systemFolder(), "/s");
  EXPECT_EQ(c.sharedUserFolder(), "/Users/Shared");
  // A relative path is rejected and parse returns false.
  EXPECT_FALSE(c.parse("trash = relative\n", &errors));
}

TEST(SpecialFolders, FoundOrMadeAsAsked) {
  testsupport::SandboxMachine sandbox;
  std::string path;
  EXPECT_EQ(findSpecialFolder(SpecialFolder::Users, false, path), noErr);
  EXPECT_EQ(path, sandbox.posix("Users"));
  EXPECT_EQ(findSpecialFolder(SpecialFolder::Home, false, path), noErr);
  EXPECT_EQ(path, sandbox.posix("Users/ann"));

  // The trailing slash is dropped in the returned path, as the check below shows.
  sandbox.config().fonts = sandbox.posix("More/Library/Fonts/");
  sandbox.apply();
  path = "unchanged";
  // Without permission to create, a missing folder gives fnfErr and the output path keeps its
  // earlier value.
  EXPECT_EQ(findSpecialFolder(SpecialFolder::Fonts, false, path), fnfErr);
  EXPECT_EQ(path, "unchanged");
  EXPECT_EQ(findSpecialFolder(SpecialFolder::Fonts, true, path), noErr);
  EXPECT_EQ(path, sandbox.posix("More/Library/Fonts"));
  EXPECT_TRUE(sandbox.isFolder("More/Library/Fonts"));

  // A failed creation is reported and leaves no half-made folder claimed.
  sandbox.config().system = sandbox.posix("Sys/Deep");
  sandbox.apply();
  FaultInjectingFileSystem faults;
  FileSystemOverride use(faults);
  // Only the mkdir of the last component fails; the test expects ENOSPC to surface as dskFulErr
  // and no Sys/Deep to exist afterwards.
  faults.failPath("Deep", ENOSPC, kFsMkdir);
  EXPECT_EQ(findSpecialFolder(SpecialFolder::System, true, path), dskFulErr);
  EXPECT_FALSE(sandbox.exists("Sys/Deep"));
}

TEST(SpecialFolders, TemporaryItemsArePrivate) {
  testsupport::SandboxMachine sandbox;
  const std::string temp = sandbox.posix("tmp/plexar-501");
  fs::remove_all(temp);
  std::string path;
  ASSERT_EQ(findSpecialFolder(SpecialFolder::TemporaryItems, true, path), noErr);
  EXPECT_EQ(path, temp);
  EXPECT_EQ(modeOf(temp), 0700u);

  // Opened up, a link in its place wherever it leads, or made first by
  // another user: never used, nor followed. A private folder beside it takes
  // its place, the same each time.
  const auto beside = [&](const std::string& p) {
    // Beside means the plain path, a dot, and six more characters: 7 characters longer in all.
    return p.size() == temp.size() + 7 && p.rfind(temp + ".", 0) == 0;
  };
  // Mode 0777 makes the plain folder open to everyone; it must be passed over and left at 0777,
  // not narrowed.
  fs::permissions(temp, fs::perms::all, fs::perm_options::replace);
  ASSERT_EQ(findSpecialFolder(SpecialFolder::TemporaryItems, true, path), noErr);
  EXPECT_TRUE(beside(path)) << path;
  EXPECT_EQ(modeOf(path), 0700u);
  EXPECT_EQ(modeOf(temp), 0777u);
  const std::string first = path;
  fs::remove_all(temp);
  sandbox.makeFolder("elsewhere");
  fs::create_directory_symlink(sandbox.posix("elsewhere"), temp);
  ASSERT_EQ(findSpecialFolder(SpecialFolder::TemporaryItems, true, path), noErr);
  // The same beside folder comes back, and the link's target stays empty, so the link was not
  // followed.
  EXPECT_EQ(path, first);
  EXPECT_TRUE(fs::is_empty(sandbox.posix("elsewhere")));
  // Only root can chown to another uid, so the ownership checks run only as root.
  if (::geteuid() == 0) {
    fs::remove(temp);
    fs::create_directory(temp);
    fs::permissions(temp, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_EQ(::chown(temp.c_str(), 12345, 12345), 0);
    ASSERT_EQ(findSpecialFolder(SpecialFolder::TemporaryItems, true, path), noErr);
    EXPECT_EQ(path, first);
    // The folder beside it handed to another user: it is not taken again.
    ASSERT_EQ(::chown(first.c_str(), 12345, 12345), 0);
    ASSERT_EQ(findSpecialFolder(SpecialFolder::TemporaryItems, true, path), noErr);
    EXPECT_TRUE(beside(path) && path != first) << path;
  }

  // Where the user's run folder is not private, there is no record that
  // all the user's processes agree on, so no folder beside it either.
  const std::string run = sandbox.config().runFolder();
  fs::remove_all(run);
  fs::create_directories(run);
  fs::permissions(run, fs::perms::all, fs::perm_options::replace);
  sandbox.config().tempRoot = sandbox.posix("tmp/second");
  sandbox.apply();
  fs::create_directory_symlink(sandbox.posix("elsewhere"), sandbox.posix("tmp/second"));
  // A tempRoot that is a link, with no private run folder, leaves no fallback, so access is
  // refused and the link's target stays empty.
  EXPECT_EQ(findSpecialFolder(SpecialFolder::TemporaryItems, true, path), afpAccessDenied);
  EXPECT_TRUE(fs::is_empty(sandbox.posix("elsewhere")));
  fs::remove_all(run);

  // Nor is one made where another user could swap it for one of theirs: in
  // a folder everybody may write to without the sticky bit.
  fs::remove_all(temp);
  sandbox.makeFolder("open");
  fs::permissions(sandbox.posix("open"), fs::perms::all, fs::perm_options::replace);
  sandbox.config().tempRoot = sandbox.posix("open/plexar");
  sandbox.apply();
  EXPECT_EQ(findSpecialFolder(SpecialFolder::TemporaryItems, true, path), afpAccessDenied);
  EXPECT_FALSE(fs::exists(sandbox.posix("open/plexar")));
  std::string why;
  // folderTrouble names the world-writable parent in its explanation, and nothing was created
  // under it.
  EXPECT_EQ(folderTrouble(sandbox.posix("open/plexar"), &why), FolderTrouble::kOpenAbove);
  EXPECT_EQ(why, "lies in " + sandbox.posix("open") + ", which another user may change");
  // With the sticky bit, as on /tmp, each user's entries are their own.
  fs::permissions(sandbox.posix("open"), fs::perms::sticky_bit, fs::perm_options::add);
  ASSERT_EQ(findSpecialFolder(SpecialFolder::TemporaryItems, true, path), noErr);
  // With the sticky bit set, the configured path itself is used.
  EXPECT_EQ(path, sandbox.posix("open/plexar"));
}

// The run folder holds the sockets and locks: it is made private, and one
// that is not is refused as it stands, never mended or followed.
TEST(SpecialFolders, TheRunFolderIsTheUsersOwnOrNone) {
  testsupport::SandboxMachine sandbox;
  const std::string run = sandbox.config().runFolder();
  EXPECT_EQ(run, sandbox.config().homeFolder() + "/.vesko/run");
  // Removing the parent too makes a create rebuild both levels.
  fs::remove_all(fs::path(run).parent_path());
  std::string path, why;
  EXPECT_EQ(findRunFolder(false, path, &why), fnfErr);
  EXPECT_FALSE(fs::exists(run));
  ASSERT_EQ(findRunFolder(true, path, &why), noErr) << why;
  EXPECT_EQ(path, run);
  EXPECT_EQ(modeOf(run), 0700u);

  // make builds one bad state at the run path, said is the exact explanation expected, and
  // needsRoot marks the case that needs chown.
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string said;
    bool needsRoot;
  };
  const std::string vesko = fs::path(run).parent_path().string();
  const Case cases[] = {
      {"a link", [&] { fs::create_directory_symlink(sandbox.posix("elsewhere"), run); },
       "is a link", false},
      {"a file", [&] { TempDir::write(run, ""); }, "is not a folder", false},
      {"open to others",
       [&] {
         fs::create_directory(run);
         fs::permissions(run, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                         fs::perm_options::replace);
       },
       "is open to other users (mode 750)", false},
      {"in a folder anybody may change",
       [&] { fs::permissions(vesko, fs::perms::all, fs::perm_options::replace); },
       "lies in " + vesko + ", which another user may change", false},
      {"another user's",
       [&] {
         fs::create_directory(run);
         fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
         ASSERT_EQ(::chown(run.c_str(), 12345, 12345), 0);
       },
       "belongs to another user", true},
  };
  sandbox.makeFolder("elsewhere");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) continue;
    fs::remove_all(run);
    // make may fail an ASSERT inside its lambda (the chown case), and that only returns from the
    // lambda, so the loop must catch it here.
    ASSERT_NO_FATAL_FAILURE(c.make());
    // symlink_status counts a link as present even when its target is missing, so a refused link
    // must still be there afterwards.
    const bool missing = !fs::exists(fs::symlink_status(run));
    why.clear();
    EXPECT_EQ(findRunFolder(true, path, &why), afpAccessDenied);
    EXPECT_EQ(why, c.said);
    // Left as it stands: not made, not narrowed.
    EXPECT_EQ(fs::exists(fs::symlink_status(run)), !missing);
    if (c.what == std::string("open to others")) {
      EXPECT_EQ(modeOf(run), 0750u);
    }
    EXPECT_TRUE(fs::is_empty(sandbox.posix("elsewhere")));
    // Restores the parent's private mode that one case opens up, so the next case fails only for
    // its own reason.
    fs::permissions(vesko, fs::perms::owner_all, fs::perm_options::replace);
  }
}

TEST(SpecialFolders, MakeFoldersNeedsAnAbsolutePath) {
  EXPECT_EQ(makeFolders("relative/path"), paramErr);
  EXPECT_EQ(makeFolders(""), paramErr);
  // "/" already exists, so making it succeeds with nothing to create.
  EXPECT_EQ(makeFolders("/"), noErr);
}

TEST(AppPath, ExecutableFolderHoldsThisTest) {
  auto folder = executableFolder();
  ASSERT_TRUE(folder.has_value());
  ASSERT_FALSE(folder->empty());
  EXPECT_EQ(folder->front(), '/');
  // The trailing slash lets a file name be appended directly, as with the test binary below.
  EXPECT_EQ(folder->back(), '/');
  EXPECT_TRUE(fs::exists(*folder + "platform_tests"));
}

TEST(SymbolicLink, CopiedAsALinkThroughTheSeam) {
  testsupport::SandboxMachine sandbox;
  // The target is relative, has a space and doesn't exist, so only a verbatim copy of the link
  // text can pass.
  fs::create_symlink("../target name", sandbox.posix("link"));
  EXPECT_EQ(copySymbolicLink(sandbox.posix("link"), sandbox.posix("copy")), 0);
  std::string target;
  EXPECT_EQ(readSymbolicLink(sandbox.posix("copy"), target), 0);
  EXPECT_EQ(target, "../target name");
  EXPECT_EQ(readSymbolicLink(sandbox.posix("missing"), target), ENOENT);

  FaultInjectingFileSystem faults;
  FileSystemOverride use(faults);
  // Only the symlink operation on copy2 fails, so the error must come back as EIO and leave no
  // copy2.
  faults.failPath("copy2", EIO, kFsSymlink);
  EXPECT_EQ(copySymbolicLink(sandbox.posix("link"), sandbox.posix("copy2")), EIO);
  EXPECT_FALSE(sandbox.exists("copy2"));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
}  // namespace platform
