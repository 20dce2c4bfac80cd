/*
 * Tests that each install step (making a folder, copying or moving a file, backing one up,
 * deleting a file or folder, copying a folder, overwriting a folder with a file, adding a font)
 * changes a sandboxed file tree on Do and leaves it exactly as before on Undo. Each test drives
 * one step through Do and then Undo or Release, with Undo comparing a TreeSnapshot taken
 * beforehand against one taken afterwards. Release is checked to remove the saved copies the step
 * keeps in the temporary folder. Failures are staged with a FaultInjectingFileSystem, which only
 * takes effect while a FileSystemOverride for it is alive, so each override's scope marks exactly
 * which calls can fail.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "foundation/CZorbTypedVector.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/FileRef.h"
#include "testsupport/LogCapture.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/UserScope.h"
#include "transaction/CInstallAddFontResource.h"
#include "transaction/CInstallBackupFile.h"
#include "transaction/CInstallCopyDirectory.h"
#include "transaction/CInstallCopyFile.h"
#include "transaction/CInstallCopyFileAndOverwriteFolder.h"
#include "transaction/CInstallCreateFolder.h"
#include "transaction/CInstallDeleteDirectory.h"
#include "transaction/CInstallDeleteFile.h"
#include "transaction/StepFiles.h"
#include "transaction/tests/StepTestSupport.h"

namespace {
namespace PLEXAR_UNITY_ID {

using steptest::Colon;
using testsupport::SandboxTest;
using testsupport::TreeSnapshot;

// Fixture whose sandbox, inherited from SandboxTest, is a private file tree the tests write in by
// POSIX-style relative paths.
class InstallStepTest : public SandboxTest {
 protected:
  // Turns a sandbox-relative POSIX path into the colon-separated path the steps take.
  CString C(const std::string& relative) const { return Colon(sandbox, relative); }
  // Records the whole sandbox except its tmp entry, so whatever lies there does not count when two
  // snapshots are compared.
  TreeSnapshot Snapshot() const { return TreeSnapshot::take(sandbox.root(), {"tmp"}); }
};

// Only Config exists, so Do makes two levels, Objects and Common. Undo has to remove both of them,
// but not Config, which was there before.
TEST_F(InstallStepTest, CreateFolderMakesTheFolderAndUndoRemovesIt) {
  sandbox.makeFolder("Users/ann/Config");
  CInstallCreateFolder step(C("Users/ann/Config/Objects/Common"));
  EXPECT_EQ(step.Do(), 0);
  EXPECT_TRUE(sandbox.isFolder("Users/ann/Config/Objects/Common"));
  EXPECT_EQ(step.Undo(), 0);
  EXPECT_FALSE(sandbox.exists("Users/ann/Config/Objects")) << "the parent the step made goes too";
  EXPECT_TRUE(sandbox.isFolder("Users/ann/Config"));
}

// The folder already exists, so Do makes nothing and Undo must not remove it.
TEST_F(InstallStepTest, CreateFolderLeavesAFolderThatWasThere) {
  sandbox.makeFolder("Users/ann/Config");
  CInstallCreateFolder step(C("Users/ann/Config"));
  EXPECT_EQ(step.Do(), 0);
  EXPECT_EQ(step.Undo(), 0);
  EXPECT_TRUE(sandbox.isFolder("Users/ann/Config"));
}

// A file that appears after Do makes the folder non-empty. Undo then reports -1 and removes
// nothing.
TEST_F(InstallStepTest, CreateFolderUndoLeavesAFolderThatIsNoLongerEmpty) {
  CInstallCreateFolder step(C("Users/ann/New"));
  ASSERT_EQ(step.Do(), 0);
  sandbox.writeFile("Users/ann/New/file.txt", "kept");
  EXPECT_EQ(step.Undo(), -1);
  EXPECT_EQ(sandbox.readFile("Users/ann/New/file.txt"), "kept");
}

// Covers two kinds of failure: mkdir refused by the file system, and a path whose volume does not
// resolve.
TEST_F(InstallStepTest, CreateFolderReportsFailure) {
  platform::FaultInjectingFileSystem fs;
  platform::FileSystemOverride use(fs);
  // Any mkdir on a path containing "Blocked" fails with EACCES, so Do must fail and leave nothing
  // behind.
  fs.failPath("Blocked", EACCES, platform::kFsMkdir);
  CInstallCreateFolder step(C("Users/ann/Blocked"));
  EXPECT_NE(step.Do(), 0);
  EXPECT_FALSE(sandbox.exists("Users/ann/Blocked"));

  CInstallCreateFolder outside(u"NoSuchVolume:Folder");
  EXPECT_NE(outside.Do(), 0);
}

// The destination already exists, so it is saved aside before being overwritten. The CRLF in the
// old bytes shows that Undo restores them unchanged.
TEST_F(InstallStepTest, CopyOverAFileSavesItAndRollsBackByteForByte) {
  sandbox.writeFile("Users/ann/src.txt", "new");
  sandbox.writeFile("Users/ann/Site/page.txt", "old\r\nbytes");
  const TreeSnapshot before = Snapshot();
  CInstallCopyFile step(C("Users/ann/src.txt"), C("Users/ann/Site/page.txt"), false, false);
  ASSERT_EQ(step.Do(), 0);
  EXPECT_EQ(sandbox.readFile("Users/ann/Site/page.txt"), "new");
  const std::vector<std::string> temp = steptest::TempItems(sandbox);
  ASSERT_EQ(temp.size(), 1u);
  EXPECT_EQ(temp[0].substr(0, 3), "cpy");
  // 3 + 8 + 4 = 15: the "cpy" prefix, an eight-character middle and ".TMP". That is why the suffix
  // check starts at 11.
  EXPECT_EQ(temp[0].size(), 3u + 8u + 4u) << temp[0];
  EXPECT_EQ(temp[0].substr(11), ".TMP");
  EXPECT_EQ(step.Undo(), 0);
  EXPECT_TRUE(testsupport::sameTree(before, Snapshot()));
  // After Undo, Release still has to remove the saved copy from the temporary folder.
  step.Release();
  EXPECT_EQ(steptest::TempItems(sandbox), std::vector<std::string>{});
}

// Do refuses to copy over a folder and returns -1. Undo after that refused Do is still 0 and
// changes nothing.
TEST_F(InstallStepTest, CopyRefusesAFolderAtTheDestination) {
  sandbox.writeFile("Users/ann/src.txt", "new");
  sandbox.writeFile("Users/ann/Site/page/inner.txt", "kept");
  const TreeSnapshot before = Snapshot();
  CInstallCopyFile step(C("Users/ann/src.txt"), C("Users/ann/Site/page"), false, false);
  EXPECT_EQ(step.Do(), -1);
  EXPECT_EQ(step.Undo(), 0);
  EXPECT_TRUE(testsupport::sameTree(before, Snapshot()));
}

// The final true makes the step a move out of the temporary folder. Release after a successful Do
// removes the source and every folder the removal left empty, but stops at a folder that still
// holds something.
TEST_F(InstallStepTest, AMoveReleasedAfterSuccessRemovesTheSourceAndItsEmptiedFolders) {
  const std::string temp = steptest::TempRelative(sandbox);
  sandbox.writeFile(temp + "/Unpacked/a/b/file.txt", "moved");
  sandbox.writeFile(temp + "/Unpacked/other.txt", "stays");
  CInstallCopyFile step(C(temp + "/Unpacked/a/b/file.txt"), C("Users/ann/Site/file.txt"), false,
                        true);
  ASSERT_EQ(step.Do(), 0);
  step.Release();
  EXPECT_EQ(sandbox.readFile("Users/ann/Site/file.txt"), "moved");
  EXPECT_FALSE(sandbox.exists(temp + "/Unpacked/a")) << "a:b: and a: were left empty";
  EXPECT_TRUE(sandbox.exists(temp + "/Unpacked/other.txt"));

  // The temporary folder itself is never removed, even when emptied.
  sandbox.writeFile(temp + "/last.txt", "moved");
  CInstallCopyFile last(C(temp + "/last.txt"), C("Users/ann/Site/last.txt"), false, true);
  // Clearing Unpacked leaves last.txt as the only item, so after Release the temporary folder is
  // empty but must still exist.
  steptest::RemoveTree(sandbox, temp + "/Unpacked");
  ASSERT_EQ(last.Do(), 0);
  last.Release();
  EXPECT_TRUE(sandbox.isFolder(temp));
  EXPECT_EQ(steptest::TempItems(sandbox), std::vector<std::string>{});
}

// A file moved into place takes its folder's owner, group and mode, as a
// copy would: executable only where it was, never a set-id or sticky bit,
// and what matches already is left alone. Right after the rename the folder
// is held open where no other user may change it or its parent, and both
// entries are read and changed through it; elsewhere, and with no move
// scope, by their paths. Either way the file ends the same.
TEST_F(InstallStepTest, AMovedFileTakesItsFoldersOwnerAndMode) {
  // The cases that give the file or folder to another owner or group need root; run as any other
  // user they are skipped.
  const testsupport::UserScope user(sandbox, testsupport::SandboxMachine::User::Administrator);
  const bool asRoot = ::geteuid() == 0;
  const gid_t otherGroup = 65534;
  const std::string temp = steptest::TempRelative(sandbox);
  const std::string source = temp + "/Unpacked/f.txt";
  // Each case gives the folder's and file's modes, the mode expected after the move, and how many
  // chmod and chown calls the step may make. Example: a 0644 file in a 0750 folder has no execute
  // bit, so it takes 0750 without execute, 0640, in one chmod. A 0644 file in the sticky 01755
  // folder already matches 0644, so there is no chmod.
  const struct {
    const char* what;
    mode_t folder, file;
    bool othersFile, othersGroup;  // as root only
    mode_t expected;
    int chmods, chowns;
  } cases[] = {
      {"a plain file", 0750, 0644, false, false, 0640, 1, 0},
      {"an executable", 0750, 0755, false, false, 0750, 1, 0},
      {"executable by its owner only", 0755, 0700, false, false, 0755, 1, 0},
      {"in a set-group-id folder", 02750, 0644, false, false, 0640, 1, 0},
      {"in a sticky folder", 01755, 0644, false, false, 0644, 0, 0},
      {"set-user-id", 0755, 04755, false, false, 0755, 1, 0},
      {"another user's", 0755, 0644, true, false, 0644, 0, 1},
      {"in a folder of another group", 02750, 0640, false, true, 0640, 0, 1},
  };
  // Three routes: a parent of 0777 stops the folder from being held, and no scope at all forces
  // the path-walking route. Each case must end the same on every route.
  const struct {
    const char* what;
    mode_t parent;
    bool scope;
  } routes[] = {
      {"held", 0755, true},
      {"walked: others may change the folder's parent", 0777, true},
      {"walked: no move scope", 0755, false},
  };
  for (const auto& route : routes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(route.what) + ", " + c.what);
      if ((c.othersFile || c.othersGroup) && !asRoot) continue;
      // Every case starts from a freshly made Site/In, so no mode or owner carries over between
      // cases.
      steptest::RemoveTree(sandbox, "Users/ann/Site");
      sandbox.makeFolder("Users/ann/Site/In");
      const std::string folder = sandbox.posix("Users/ann/Site/In");
      ASSERT_EQ(::chmod(sandbox.posix("Users/ann/Site").c_str(), route.parent), 0);
      ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
      if (c.othersGroup) {
        ASSERT_EQ(::chown(folder.c_str(), 0, otherGroup), 0);
      }
      sandbox.writeFile(source, "ours");
      ASSERT_EQ(::chmod(sandbox.posix(source).c_str(), c.file), 0);
      if (c.othersFile) {
        ASSERT_EQ(::chown(sandbox.posix(source).c_str(), 65534, 65534), 0);
      }
      // The folder's owner and group, read before the move, are what the moved file must end with.
      struct stat folderEntry;
      ASSERT_EQ(::lstat(folder.c_str(), &folderEntry), 0);

      // No rules are set: the fault file system here only counts chmod and chown calls.
      platform::FaultInjectingFileSystem faults;
      platform::FileSystemOverride use(faults);
      std::optional<platform::MoveListingScope> moves;
      // The move scope covers the temporary folder and is opened only for routes that use one.
      if (route.scope) moves.emplace(sandbox.posix(temp));
      CInstallCopyFile step(C(source), C("Users/ann/Site/In/f.txt"), false, true);
      // The hint tells the step it may skip looking at the destination first.
      step.SetDestinationFoundEmpty();
      ASSERT_EQ(step.Do(), 0);
      struct stat moved;
      ASSERT_EQ(::lstat((folder + "/f.txt").c_str(), &moved), 0);
      EXPECT_EQ(moved.st_mode & 07777, c.expected);
      EXPECT_EQ(moved.st_uid, folderEntry.st_uid);
      EXPECT_EQ(moved.st_gid, folderEntry.st_gid);
      // The exact counts prove that the step leaves alone any mode or owner that already matches.
      EXPECT_EQ(faults.callCount(platform::kFsChmod), c.chmods);
      EXPECT_EQ(faults.callCount(platform::kFsChown), c.chowns);
      EXPECT_EQ(sandbox.readFile("Users/ann/Site/In/f.txt"), "ours");
    }
  }

  // The folder's mode changed by the program while it is held: the next
  // file follows the new one.
  steptest::RemoveTree(sandbox, "Users/ann/Site");
  // Second part: while the scope holds the folder, the folder's mode is changed through CZorbOS
  // between two moves.
  sandbox.makeFolder("Users/ann/Site/In");
  ASSERT_EQ(::chmod(sandbox.posix("Users/ann/Site/In").c_str(), 0750), 0);
  sandbox.writeFile(temp + "/Unpacked/1.txt", "1");
  sandbox.writeFile(temp + "/Unpacked/2.txt", "2");
  platform::MoveListingScope moves(sandbox.posix(temp));
  CInstallCopyFile first(C(temp + "/Unpacked/1.txt"), C("Users/ann/Site/In/1.txt"), false, true);
  ASSERT_EQ(first.Do(), 0);
  PermissionInfo info;
  ASSERT_TRUE(CZorbOS::GetPermissionsImpl(C("Users/ann/Site/In"), &info));
  info.mode = 0700;
  ASSERT_TRUE(CZorbOS::SetPermissionsImpl(C("Users/ann/Site/In"), &info));
  CInstallCopyFile second(C(temp + "/Unpacked/2.txt"), C("Users/ann/Site/In/2.txt"), false, true);
  ASSERT_EQ(second.Do(), 0);
  struct stat st;
  ASSERT_EQ(::lstat(sandbox.posix("Users/ann/Site/In/1.txt").c_str(), &st), 0);
  // The first file followed 0750 without execute, 0640.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(::lstat(sandbox.posix("Users/ann/Site/In/2.txt").c_str(), &st), 0);
  // The second followed the new 0700, giving 0600, so the held folder's mode is read again for
  // each move rather than cached.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Two moves, a file and a folder, are undone in the reverse order of their Do. Each undo has to
// put the only copy back at its source, and Release must not remove it afterwards.
TEST_F(InstallStepTest, AnUndoneMoveKeepsItsSource) {
  sandbox.writeFile("Users/ann/Drop/file.txt", "the only copy");
  sandbox.writeFile("Users/ann/Drop/pkg/a.txt", "the only folder");
  CInstallCopyFile file(C("Users/ann/Drop/file.txt"), C("Users/ann/Site/file.txt"), false, true);
  CInstallCopyDirectory folder(C("Users/ann/Drop/pkg"), C("Users/ann/Site/pkg"), true, true);
  ASSERT_EQ(file.Do(), 0);
  ASSERT_EQ(folder.Do(), 0);
  EXPECT_EQ(folder.Undo(), 0);
  folder.Release();
  EXPECT_EQ(file.Undo(), 0);
  file.Release();
  EXPECT_EQ(sandbox.readFile("Users/ann/Drop/file.txt"), "the only copy");
  EXPECT_EQ(sandbox.readFile("Users/ann/Drop/pkg/a.txt"), "the only folder");
  EXPECT_FALSE(sandbox.exists("Users/ann/Site/file.txt"));
  EXPECT_FALSE(sandbox.exists("Users/ann/Site/pkg"));
}

// The caller may tell the step it found nothing at the destination; what
// has come to stand there since is never replaced, and neither the undo nor
// the release takes it or the source away.
TEST_F(InstallStepTest, AMoveToldTheDestinationWasEmptyLeavesWhatCameThereSince) {
  // Each case puts something at the destination after the step was told it was empty. Do must then
  // refuse with -1, and both Undo and Release must leave the new item and the source alone.
  const std::string temp = steptest::TempRelative(sandbox);
  struct Case {
    const char* what;
    void (*make)(testsupport::SandboxMachine&);
  };
  const Case cases[] = {
      {"a file",
       [](testsupport::SandboxMachine& s) { s.writeFile("Users/ann/Site/f.txt", "theirs"); }},
      {"a folder",
       [](testsupport::SandboxMachine& s) {
         s.writeFile("Users/ann/Site/f.txt/in.txt", "theirs");
       }},
      {"a link",
       [](testsupport::SandboxMachine& s) {
         s.writeFile("Users/ann/target.txt", "theirs");
         s.makeFolder("Users/ann/Site");
         std::filesystem::create_symlink(s.posix("Users/ann/target.txt"),
                                         s.posix("Users/ann/Site/f.txt"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    steptest::RemoveTree(sandbox, "Users/ann/Site");
    steptest::RemoveTree(sandbox, "Users/ann/target.txt");
    sandbox.writeFile(temp + "/Unpacked/f.txt", "ours");
    CInstallCopyFile step(C(temp + "/Unpacked/f.txt"), C("Users/ann/Site/f.txt"), false, true);
    step.SetDestinationFoundEmpty();
    // The item is made after SetDestinationFoundEmpty, so the hint the step holds is already out
    // of date.
    c.make(sandbox);
    const TreeSnapshot before = Snapshot();
    EXPECT_EQ(step.Do(), -1);
    EXPECT_EQ(step.Undo(), 0);
    step.Release();
    EXPECT_TRUE(testsupport::sameTree(before, Snapshot()));
    EXPECT_EQ(sandbox.readFile(temp + "/Unpacked/f.txt"), "ours");
    // Unpacked is cleared so the next case writes its source fresh.
    steptest::RemoveTree(sandbox, temp + "/Unpacked");
  }

  // Where the destination is still empty the hint only spares the look.
  sandbox.writeFile(temp + "/Unpacked/g.txt", "ours");
  // New does not exist yet, so Do makes it. Undo has to remove that folder and move g.txt back to
  // its source.
  CInstallCopyFile step(C(temp + "/Unpacked/g.txt"), C("Users/ann/New/g.txt"), false, true);
  step.SetDestinationFoundEmpty();
  ASSERT_EQ(step.Do(), 0);
  EXPECT_EQ(sandbox.readFile("Users/ann/New/g.txt"), "ours");
  EXPECT_EQ(step.Undo(), 0);
  EXPECT_FALSE(sandbox.exists("Users/ann/New")) << "the folder the step made goes on undo";
  EXPECT_EQ(sandbox.readFile(temp + "/Unpacked/g.txt"), "ours");
}

TEST_F(InstallStepTest, UndoAfterAFailedBackupLeavesTheOriginalAlone) {
  // The copy to the backup fails: Undo must neither delete the destination
  // nor put a missing backup over it.
  sandbox.writeFile("Users/ann/src.txt", "new");
  sandbox.writeFile("Users/ann/Site/page.txt", "original");
  platform::FaultInjectingFileSystem fs;
  CInstallCopyFile copy(C("Users/ann/src.txt"), C("Users/ann/Site/page.txt"), false, false);
  CInstallBackupFile backup(C("Users/ann/Site/page.txt"), C("Users/ann/Site/page.bak"));
  {
    platform::FileSystemOverride use(fs);
    // Writes to any path containing /tmp/ fail with ENOSPC, so the copy step fails while saving
    // the old bytes. page.txt must not be touched.
    fs.failPath("/tmp/", ENOSPC, platform::kFsWrite);
    EXPECT_EQ(copy.Do(), -1);
    // The rules are cleared so that only the backup's own write fails in the next Do.
    fs.clearRules();
    fs.failPath("page.bak", ENOSPC, platform::kFsWrite);
    EXPECT_EQ(backup.Do(), -1);
  }
  EXPECT_FALSE(sandbox.exists("Users/ann/Site/page.bak")) << "no partial backup stays";
  // Both Undos, after failed Do calls and in reverse order, return 0 and leave only the untouched
  // original.
  EXPECT_EQ(backup.Undo(), 0);
  EXPECT_EQ(copy.Undo(), 0);
  EXPECT_EQ(sandbox.readFile("Users/ann/Site/page.txt"), "original");
  EXPECT_EQ(sandbox.list("Users/ann/Site"), std::vector<std::string>{"page.txt"});
}

// Do copies Menus.xml to the .xbk name. Undo must bring back those saved bytes over the creator's
// later edit and remove the .xbk.
TEST_F(InstallStepTest, BackupUndoPutsTheFileBackAfterTheCreatorChangedIt) {
  sandbox.writeFile("Users/ann/Site/Menus.xml", "<menus/>");
  CInstallBackupFile step(C("Users/ann/Site/Menus.xml"), C("Users/ann/Site/Menus.xbk"));
  ASSERT_EQ(step.Do(), 0);
  sandbox.writeFile("Users/ann/Site/Menus.xml", "<menus><item/></menus>");
  EXPECT_EQ(step.Undo(), 0);
  EXPECT_EQ(sandbox.readFile("Users/ann/Site/Menus.xml"), "<menus/>");
  EXPECT_EQ(sandbox.list("Users/ann/Site"), std::vector<std::string>{"Menus.xml"});

  // After a successful operation the backup stays.
  CInstallBackupFile kept(C("Users/ann/Site/Menus.xml"), C("Users/ann/Site/Menus.xbk"));
  ASSERT_EQ(kept.Do(), 0);
  kept.Release();
  EXPECT_EQ(sandbox.readFile("Users/ann/Site/Menus.xbk"), "<menus/>");
}

// The file on disk is spelled ReadMe.TXT, but the step is given readme.txt. Either way GetPath
// must report the spelling found on disk.
TEST_F(InstallStepTest, DeleteFileTakesTheSpellingOnDisk) {
  // Looked up by the step, or handed the file its caller has just found.
  for (const bool handed : {false, true}) {
    SCOPED_TRACE(handed ? "handed the file found" : "looked up");
    sandbox.writeFile("Users/ann/Site/ReadMe.TXT", "x");
    const TreeSnapshot before = Snapshot();
    platform::FSRef found;
    // Resolving the lower-case path still finds the file, which shows the lookup ignores case.
    ASSERT_TRUE(CZorbOS::GetFSRefFromFilePath(C("Users/ann/Site/readme.txt"), found));
    std::unique_ptr<CInstallDeleteFile> step =
        handed ? std::make_unique<CInstallDeleteFile>(C("Users/ann/Site/readme.txt"), found)
               : std::make_unique<CInstallDeleteFile>(C("Users/ann/Site/readme.txt"));
    EXPECT_EQ(step->GetPath(), C("Users/ann/Site/ReadMe.TXT"));
    ASSERT_EQ(step->Do(), 0);
    EXPECT_FALSE(sandbox.exists("Users/ann/Site/ReadMe.TXT"));
    // The saved copy's path starts with the temporary folder's colon path followed by ":del",
    // which is 4 more characters.
    EXPECT_EQ(step->GetBackupPath().Left(C(steptest::TempRelative(sandbox)).GetLength() + 4),
              C(steptest::TempRelative(sandbox)) + u":del");
    ASSERT_EQ(step->Undo(), 0);
    EXPECT_TRUE(testsupport::sameTree(before, Snapshot()));
    step->Release();
  }
  // By now the file is gone, so deleting it again succeeds with 0 and nothing to save.
  ASSERT_EQ(CInstallDeleteFile(C("Users/ann/Site/readme.txt")).Do(), 0);

  sandbox.writeFile("Users/ann/Site/abc.txt", "not this one");
  // The asterisk is not expanded: the path stays literal, Do fails, and abc.txt survives.
  CInstallDeleteFile wildcard(C("Users/ann/Site/a*.txt"));
  EXPECT_EQ(wildcard.GetPath(), C("Users/ann/Site/a*.txt"));
  EXPECT_EQ(wildcard.Do(), -1);
  EXPECT_EQ(sandbox.readFile("Users/ann/Site/abc.txt"), "not this one");
}

// The name of the saved copy is not looked for before the rename: one that
// stands (no name of this process's, so something broke in) is never
// replaced, and the step takes another.
TEST_F(InstallStepTest, DeleteFileTakesAnotherNameWhereItsSavedCopysNameIsTaken) {
  sandbox.writeFile("Users/ann/Site/page.txt", "the host's page");
  const TreeSnapshot before = Snapshot();
  // The names come from one counter: the step's first is the one after
  // this.
  const CString probe = stepfiles::NewAsideName(u"del");
  // The last 12 characters are the eight counter digits followed by ".TMP"; this takes the digits.
  const CString hex = probe.Right(12).Left(8);
  std::string digits;
  // Narrows the UTF-16 digits to ASCII so std::stoul can parse them.
  for (int32_t i = 0; i < hex.GetLength(); ++i) digits += static_cast<char>(hex.GetAt(i));
  char taken[32];
  // Formats the next counter value, wrapped to 32 bits, as eight lower-case hex digits. For
  // example, del0000001f.TMP would be followed by del00000020.TMP.
  std::snprintf(taken, sizeof taken, "del%08x.TMP",
                static_cast<unsigned>(static_cast<uint32_t>(std::stoul(digits, nullptr, 16) + 1)));
  const std::string standing = steptest::TempRelative(sandbox) + "/" + taken;
  // A file is planted under the name the step would take first.
  sandbox.writeFile(standing, "not the step's");

  CInstallDeleteFile step(C("Users/ann/Site/page.txt"));
  ASSERT_EQ(step.Do(), 0);
  EXPECT_FALSE(sandbox.exists("Users/ann/Site/page.txt"));
  EXPECT_NE(testsupport::NarrowAscii(stepfiles::NameOf(step.GetBackupPath())), taken);
  EXPECT_EQ(sandbox.readFile(standing), "not the step's");
  ASSERT_EQ(step.Undo(), 0);
  EXPECT_TRUE(testsupport::sameTree(before, Snapshot()));
  step.Release();
  EXPECT_EQ(sandbox.readFile(standing), "not the step's");
  // After Release, only the planted file is left in the temporary folder.
  EXPECT_EQ(steptest::TempItems(sandbox), std::vector<std::string>{taken});
}

// Deleting a folder that does not exist succeeds and saves nothing, and its Undo is also 0.
TEST_F(InstallStepTest, FolderStepsOnWhatIsNotThere) {
  const TreeSnapshot before = Snapshot();
  CInstallDeleteDirectory missing(C("Users/ann/Nothing"));
  EXPECT_EQ(missing.Do(), 0);
  EXPECT_EQ(missing.Undo(), 0);

  sandbox.writeFile("Users/ann/file.txt", "a file");
  const TreeSnapshot withFile = Snapshot();
  // The destination is a file, not a folder, so Do fails. The tree and the temporary folder stay
  // as they were.
  CInstallCopyFileAndOverwriteFolder overFile(C("Users/ann/file.txt"), C("Users/ann/file.txt"),
                                              false);
  EXPECT_EQ(overFile.Do(), -1);
  EXPECT_EQ(overFile.Undo(), 0);
  EXPECT_TRUE(testsupport::sameTree(withFile, Snapshot()));
  EXPECT_EQ(steptest::TempItems(sandbox), std::vector<std::string>{});
}

// All three folder-saving steps put their saved folder at temp:<prefix><eight
// characters>.TMP:Tree, inside a fresh folder of its own.
TEST_F(InstallStepTest, SavedFoldersLieInAFreshFolderUnderTheirOwnName) {
  sandbox.writeFile("Users/ann/Site/Tree/a.txt", "a");
  sandbox.writeFile("Users/ann/src/Tree/b.txt", "b");
  sandbox.writeFile("Users/ann/new.txt", "file");
  struct Expect {
    CZorbExtensionInstallStep* step;
    const char* prefix;
  };
  CInstallDeleteDirectory del(C("Users/ann/Site/Tree"));
  ASSERT_EQ(del.Do(), 0);
  EXPECT_EQ(del.Undo(), 0);
  CInstallCopyDirectory copy(C("Users/ann/src/Tree"), C("Users/ann/Site/Tree"), false, true);
  ASSERT_EQ(copy.Do(), 0);
  EXPECT_EQ(copy.Undo(), 0);
  CInstallCopyFileAndOverwriteFolder over(C("Users/ann/new.txt"), C("Users/ann/Site/Tree"), false);
  ASSERT_EQ(over.Do(), 0);
  // The temporary folder's colon path with a trailing colon, which is the start every saved path
  // must share.
  const std::u16string temp = sandbox.colon(steptest::TempRelative(sandbox)) + u":";
  for (const Expect& e : {Expect{&del, "fol"}, Expect{&copy, "cop"}, Expect{&over, "ove"}}) {
    CString item, backup;
    ASSERT_TRUE(e.step->GetRestoreInfo(item, backup));
    const std::u16string saved(backup.Get());
    const std::u16string prefix(e.prefix, e.prefix + 3);
    EXPECT_EQ(saved.substr(0, temp.size() + 3), temp + prefix);
    EXPECT_EQ(saved.substr(temp.size() + 3 + 8), u".TMP:Tree");
    EXPECT_EQ(item, C("Users/ann/Site/Tree"));
  }
  // One fresh folder per step: three in all, each of which its Release must remove.
  EXPECT_EQ(steptest::TempItems(sandbox).size(), 3u);
  for (CZorbExtensionInstallStep* step : {static_cast<CZorbExtensionInstallStep*>(&del),
                                          static_cast<CZorbExtensionInstallStep*>(&copy),
                                          static_cast<CZorbExtensionInstallStep*>(&over)})
    step->Release();
  EXPECT_EQ(steptest::TempItems(sandbox), std::vector<std::string>{});
}

// A font already at the destination is kept by Do, which still returns 0, and Undo must not remove
// it.
TEST_F(InstallStepTest, AFontThatIsThereIsNeitherReplacedNorRemoved) {
  sandbox.writeFile("Users/ann/src/font.ttf", "new glyphs");
  sandbox.writeFile("Library/Fonts/font.ttf", "the user's glyphs");
  CInstallAddFontResource step(C("Users/ann/src/font.ttf"), C("Library/Fonts/font.ttf"));
  EXPECT_EQ(step.Do(), 0);
  EXPECT_EQ(sandbox.readFile("Library/Fonts/font.ttf"), "the user's glyphs");
  EXPECT_EQ(step.Undo(), 0);
  EXPECT_EQ(sandbox.readFile("Library/Fonts/font.ttf"), "the user's glyphs");
}

// The first Do saves the file by copying it, then fails to delete it. Running Do again has to
// reuse that saved copy rather than make a second one.
TEST_F(InstallStepTest, AFailedDoRunAgainGoesOnWhereItStopped) {
  // The busy-file retries run Do again: one saved copy, not two.
  sandbox.writeFile("Users/ann/Site/busy.txt", "in use");
  CInstallDeleteFile step(C("Users/ann/Site/busy.txt"));
  platform::FaultInjectingFileSystem fs;
  {
    platform::FileSystemOverride use(fs);
    // Not on the temporary folder's volume: saved by a copy, then deleted.
    fs.failPath("busy.txt", EXDEV, platform::kFsRename);
    fs.failPath("busy.txt", EBUSY, platform::kFsUnlink);
    EXPECT_EQ(step.Do(), -1);
  }
  // Three retries spaced one second apart make 3000 ms on the sandbox clock.
  EXPECT_EQ(sandbox.clock().sleptMs(), 3000u) << "three busy retries, a second apart";
  // With the faults gone the second Do finishes the delete. The single temporary item shows it did
  // not copy again.
  EXPECT_EQ(step.Do(), 0);
  EXPECT_EQ(steptest::TempItems(sandbox).size(), 1u);
  EXPECT_EQ(step.Undo(), 0);
  EXPECT_EQ(sandbox.readFile("Users/ann/Site/busy.txt"), "in use");
}

// An entry's inode and permission bits. Both stay 0 when lstat fails.
struct Node {
  ino_t inode = 0;
  mode_t mode = 0;
};

// Uses lstat, so a link is described as itself rather than the file it points to.
Node NodeOf(const std::string& posix) {
  struct stat st {};
  if (::lstat(posix.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_mode & 07777};
}

// Turns a step's colon path into a POSIX path, or an empty string if it cannot be converted.
std::string Posix(const CString& colon) {
  return platform::colonToPosix(std::u16string_view(colon.Get(), colon.GetLength())).value_or("");
}

// On the temporary folder's volume the deleted file is moved aside whole:
// no copy is made, and the undo gives back the very file, mode and all.
// Elsewhere (a rename that cannot cross) it is copied, and the undo gives
// back its bytes and mode.
TEST_F(InstallStepTest, DeleteFileMovesTheFileAsideOrCopiesItAcrossVolumes) {
  for (const bool acrossVolumes : {false, true}) {
    SCOPED_TRACE(acrossVolumes ? "across volumes" : "one volume");
    sandbox.writeFile("Users/ann/Site/locked.txt", "the host's bytes");
    // Read-only, 0444, so the test shows the mode survives being saved and restored.
    std::filesystem::permissions(sandbox.posix("Users/ann/Site/locked.txt"),
                                 std::filesystem::perms(0444));
    const Node before = NodeOf(sandbox.posix("Users/ann/Site/locked.txt"));
    const TreeSnapshot tree = Snapshot();
    CInstallDeleteFile step(C("Users/ann/Site/locked.txt"));
    platform::FaultInjectingFileSystem fs;
    {
      platform::FileSystemOverride use(fs);
      // A rename that fails with EXDEV stands for a temporary folder on another volume, which
      // forces a copy.
      if (acrossVolumes) fs.failPath("locked.txt", EXDEV, platform::kFsRename);
      ASSERT_EQ(step.Do(), 0);
    }
    EXPECT_FALSE(sandbox.exists("Users/ann/Site/locked.txt"));
    // A copy is made while the file still stands: another node.
    const Node saved = NodeOf(Posix(step.GetBackupPath()));
    // A rename keeps the inode, while a copy makes a new one.
    EXPECT_EQ(saved.inode == before.inode, !acrossVolumes);
    EXPECT_EQ(saved.mode, before.mode);
    ASSERT_EQ(step.Undo(), 0);
    if (!acrossVolumes) {
      // Only the rename route can give back the very same node.
      EXPECT_EQ(NodeOf(sandbox.posix("Users/ann/Site/locked.txt")).inode, before.inode);
    }
    EXPECT_TRUE(testsupport::sameTree(tree, Snapshot()));
    step.Release();
    EXPECT_EQ(steptest::TempItems(sandbox), std::vector<std::string>{});
    // Write permission is restored, and the file removed, so the next round can write it afresh.
    std::filesystem::permissions(sandbox.posix("Users/ann/Site/locked.txt"),
                                 std::filesystem::perms(0644));
    std::filesystem::remove(sandbox.posix("Users/ann/Site/locked.txt"));
  }
}

// Space actually allocated on disk: st_blocks counts 512-byte units. Returns 0 if lstat fails.
uint64_t BytesTaken(const std::string& posix) {
  struct stat st {};
  return ::lstat(posix.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
}

// A file saved by a copy (one a copy replaces, or one deleted on another
// volume than the saved copies) keeps its holes in the copy and when it
// comes back: a sparse file of the person's takes no more room there than
// it did.
TEST_F(InstallStepTest, ASparseFileSavedByACopyKeepsItsHoles) {
  // A 256 MiB file, 268435456 bytes. If it were copied densely it would take far more than the 1
  // MiB bound kFar.
  constexpr off_t kLength = off_t{256} << 20;
  constexpr uint64_t kFar = uint64_t{1} << 20;
  sandbox.writeFile("Users/ann/src/new.bin", "the extension's");
  for (const bool deleted : {true, false}) {
    SCOPED_TRACE(deleted ? "deleted across volumes" : "replaced by a copy");
    const std::string big = sandbox.posix("Users/ann/Site/big.bin");
    sandbox.writeFile("Users/ann/Site/big.bin", "the person's data");
    // Extending the file with resize_file leaves a hole after the first few bytes.
    std::filesystem::resize_file(big, kLength);
    // A precondition: the sandbox's file system actually stored the file sparse.
    ASSERT_LT(BytesTaken(big), kFar);
    const TreeSnapshot tree = Snapshot();
    std::unique_ptr<CZorbExtensionInstallStep> step;
    if (deleted)
      step = std::make_unique<CInstallDeleteFile>(C("Users/ann/Site/big.bin"));
    else
      step = std::make_unique<CInstallCopyFile>(C("Users/ann/src/new.bin"),
                                                C("Users/ann/Site/big.bin"), false, false);
    {
      platform::FaultInjectingFileSystem fs;
      platform::FileSystemOverride use(fs);
      // The rename aside a deletion takes on one volume cannot cross.
      if (deleted) fs.failPath("big.bin", EXDEV, platform::kFsRename);
      ASSERT_EQ(step->Do(), 0);
    }
    CString item, saved;
    ASSERT_TRUE(step->GetRestoreInfo(item, saved));
    // The saved copy has the full logical length but still takes under 1 MiB, so its holes were
    // kept.
    EXPECT_EQ(std::filesystem::file_size(Posix(saved)), static_cast<uintmax_t>(kLength));
    EXPECT_LT(BytesTaken(Posix(saved)), kFar);
    ASSERT_EQ(step->Undo(), 0);
    EXPECT_TRUE(testsupport::sameTree(tree, Snapshot()));
    // The file brought back by Undo is sparse too.
    EXPECT_LT(BytesTaken(big), kFar);
    step->Release();
    std::filesystem::remove(big);
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
