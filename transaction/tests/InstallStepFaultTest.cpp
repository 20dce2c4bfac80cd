// Every file-only install step, failed at each of its file-system calls in
// turn: Undo must give back the tree exactly as it was, and Release must
// leave none of the step's saved copies behind.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CZorbUnicodeConverter.h"
#include "foundation/CZorbXmlFile.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/TreeSnapshot.h"
#include "transaction/CInstallAddFontResource.h"
#include "transaction/CInstallBackupFile.h"
#include "transaction/CInstallCopyDirectory.h"
#include "transaction/CInstallCopyFile.h"
#include "transaction/CInstallCopyFileAndOverwriteFolder.h"
#include "transaction/CInstallCreateFolder.h"
#include "transaction/CInstallDeleteDirectory.h"
#include "transaction/CInstallDeleteFile.h"
#include "transaction/CInstallDeleteFolder.h"
#include "transaction/CInstallGuardedChange.h"
#include "transaction/CInstallNewConfigFile.h"
#include "transaction/CInstallSaveFile.h"
#include "transaction/CInstallTemporaryBackup.h"
#include "transaction/CInstallWriteTextFile.h"
#include "transaction/tests/StepTestSupport.h"

namespace {
namespace PLEXAR_UNITY_ID {

using steptest::Colon;
using testsupport::SandboxMachine;
using testsupport::TreeSnapshot;

// All case paths sit under this folder, relative to the sandbox root. Arrange deletes it and
// rebuilds it before every run.
const std::string kWork = "Users/ann/Work";
// More file-system calls than any of the steps makes.
constexpr int kMaxCalls = 600;

// One row of the table. The name serves as the test name and the trace label. arrange lays out the
// files, make builds the step, and checkDone checks a fault-free Do.
struct StepCase {
  const char* name;
  // Lays out the work area (which starts empty).
  std::function<void(const SandboxMachine&)> arrange;
  // make returns a newly allocated step, and every caller takes ownership in a unique_ptr.
  std::function<CZorbExtensionInstallStep*(const SandboxMachine&)> make;
  // What a successful Do leaves.
  std::function<void(const SandboxMachine&)> checkDone;
};

// W joins a case path onto kWork; C gives the same path in colon form for step constructors.
std::string W(const std::string& relative) {
  return kWork + "/" + relative;
}

CString C(const SandboxMachine& sandbox, const std::string& relative) {
  return Colon(sandbox, W(relative));
}

// With locked set, the file is also passed to steptest::Lock, so the case covers a locked item.
void Write(const SandboxMachine& s, const std::string& relative, const std::string& text,
           bool locked = false) {
  s.writeFile(W(relative), text);
  if (locked) steptest::Lock(s, W(relative));
}

// Package builds the source tree for the folder-copy cases: one file at the top and one in a
// subfolder.
void Package(const SandboxMachine& s) {
  Write(s, "src/pkg/a.txt", "package a");
  Write(s, "src/pkg/sub/b.txt", "package b");
}

// The change a guarded step stands guard over: a text written at path.
std::function<bool()> WriteText(const CString& path, const char16_t* text) {
  // The path is captured by value. The text pointer is kept as given, which is safe only for the
  // string literals passed here. The lambda reports success when WriteDocument returns 0.
  return [path, text] {
    return CZorbXmlFile::WriteDocument(path, CString(text), CZorbUnicodeConverter::kUTF8, false) ==
           0;
  };
}

// A folder with a locked file deeper down and a folder of its own mode.
void HostFolder(const SandboxMachine& s, const std::string& relative) {
  Write(s, relative + "/a.txt", "folder content a");
  Write(s, relative + "/sub/b.txt", "folder content b", true);
  // The subfolder's permissions are replaced with owner-only rwx, so its mode differs from the
  // folders around it.
  std::filesystem::permissions(s.posix(W(relative + "/sub")), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
}

const std::vector<StepCase>& Cases() {
  // The table is a function-local static, built once on first use. The parameterized instantiation
  // and the tests that look cases up by name see the same vector, so indices and names match.
  static const std::vector<StepCase> cases = {
      {"CopyFileOverALockedFile",
       [](const SandboxMachine& s) {
         Write(s, "src/new.txt", "new bytes of the extension");
         Write(s, "site/page.txt", "the host's own page", true);
       },
       [](const SandboxMachine& s) {
         return new CInstallCopyFile(C(s, "src/new.txt"), C(s, "site/page.txt"), false, false);
       },
       [](const SandboxMachine& s) {
         EXPECT_EQ(s.readFile(W("site/page.txt")), "new bytes of the extension");
       }},
      {"CopyFileIntoFoldersThatAreNotThere",
       [](const SandboxMachine& s) { Write(s, "src/new.txt", "new bytes of the extension"); },
       [](const SandboxMachine& s) {
         return new CInstallCopyFile(C(s, "src/new.txt"), C(s, "site/x/y/new.txt"), false, false);
       },
       [](const SandboxMachine& s) {
         EXPECT_EQ(s.readFile(W("site/x/y/new.txt")), "new bytes of the extension");
       }},
      {"MoveFile", [](const SandboxMachine& s) { Write(s, "src/deep/moved.txt", "moved bytes"); },
       [](const SandboxMachine& s) {
         return new CInstallCopyFile(C(s, "src/deep/moved.txt"), C(s, "site/moved.txt"), false,
                                     true);
       },
       [](const SandboxMachine& s) { EXPECT_EQ(s.readFile(W("site/moved.txt")), "moved bytes"); }},
      // A move looks for the folders on the way only once its rename is
      // refused for want of one.
      {"MoveFileIntoFoldersThatAreNotThere",
       [](const SandboxMachine& s) {
         Write(s, "src/deep/moved.txt", "moved bytes");
         s.makeFolder(W("site"));
       },
       [](const SandboxMachine& s) {
         return new CInstallCopyFile(C(s, "src/deep/moved.txt"), C(s, "site/x/y/moved.txt"), false,
                                     true);
       },
       [](const SandboxMachine& s) {
         EXPECT_EQ(s.readFile(W("site/x/y/moved.txt")), "moved bytes");
       }},
      {"MoveFileIntoAFolderThatStands",
       [](const SandboxMachine& s) {
         Write(s, "src/deep/moved.txt", "moved bytes");
         Write(s, "site/x/other.txt", "the host's other file", true);
       },
       [](const SandboxMachine& s) {
         return new CInstallCopyFile(C(s, "src/deep/moved.txt"), C(s, "site/x/moved.txt"), false,
                                     true);
       },
       [](const SandboxMachine& s) {
         EXPECT_EQ(s.readFile(W("site/x/moved.txt")), "moved bytes");
         EXPECT_EQ(s.readFile(W("site/x/other.txt")), "the host's other file");
       }},
      {"DeleteALockedFile",
       [](const SandboxMachine& s) { Write(s, "site/page.txt", "the host's own page", true); },
       [](const SandboxMachine& s) { return new CInstallDeleteFile(C(s, "site/page.txt")); },
       [](const SandboxMachine& s) { EXPECT_FALSE(s.exists(W("site/page.txt"))); }},
      {"BackUpAFile", [](const SandboxMachine& s) { Write(s, "site/Menus.xml", "<menus/>\r"); },
       [](const SandboxMachine& s) {
         return new CInstallBackupFile(C(s, "site/Menus.xml"), C(s, "site/Menus.xbk"));
       },
       [](const SandboxMachine& s) { EXPECT_EQ(s.readFile(W("site/Menus.xbk")), "<menus/>\r"); }},
      {"BackUpAFileOverAnEarlierBackup",
       [](const SandboxMachine& s) {
         Write(s, "site/Menus.xml", "<menus/>\r");
         Write(s, "site/Menus.xbk", "<menus>earlier</menus>", true);
       },
       [](const SandboxMachine& s) {
         return new CInstallBackupFile(C(s, "site/Menus.xml"), C(s, "site/Menus.xbk"));
       },
       [](const SandboxMachine& s) { EXPECT_EQ(s.readFile(W("site/Menus.xbk")), "<menus/>\r"); }},
      {"CopyAFileOverAFolder",
       [](const SandboxMachine& s) {
         Write(s, "src/thing.txt", "a file in place of a folder");
         HostFolder(s, "site/thing");
       },
       [](const SandboxMachine& s) {
         return new CInstallCopyFileAndOverwriteFolder(C(s, "src/thing.txt"), C(s, "site/thing"),
                                                       false);
       },
       [](const SandboxMachine& s) {
         EXPECT_EQ(s.readFile(W("site/thing")), "a file in place of a folder");
       }},
      {"DeleteAFolderTree", [](const SandboxMachine& s) { HostFolder(s, "site/thing"); },
       [](const SandboxMachine& s) { return new CInstallDeleteDirectory(C(s, "site/thing")); },
       [](const SandboxMachine& s) { EXPECT_FALSE(s.exists(W("site/thing"))); }},
      {"DeleteAFileThroughTheFolderStep",
       [](const SandboxMachine& s) { Write(s, "site/page.txt", "the host's own page", true); },
       [](const SandboxMachine& s) { return new CInstallDeleteDirectory(C(s, "site/page.txt")); },
       [](const SandboxMachine& s) { EXPECT_FALSE(s.exists(W("site/page.txt"))); }},
      {"CopyFolderContentsOverAFolder",
       [](const SandboxMachine& s) {
         Package(s);
         HostFolder(s, "site/pkg");
       },
       [](const SandboxMachine& s) {
         return new CInstallCopyDirectory(C(s, "src/pkg"), C(s, "site/pkg"), false, false);
       },
       [](const SandboxMachine& s) {
         EXPECT_EQ(s.list(W("site/pkg")), (std::vector<std::string>{"a.txt", "sub"}));
         EXPECT_EQ(s.readFile(W("site/pkg/sub/b.txt")), "package b");
       }},
      {"CopyAFolderAsAFolderOverAFolder",
       [](const SandboxMachine& s) {
         Package(s);
         HostFolder(s, "site/pkg");
       },
       [](const SandboxMachine& s) {
         return new CInstallCopyDirectory(C(s, "src/pkg"), C(s, "site/pkg"), true, true);
       },
       [](const SandboxMachine& s) {
         EXPECT_EQ(s.readFile(W("site/pkg/sub/b.txt")), "package b");
       }},
      {"CopyAFolderOverAFile",
       [](const SandboxMachine& s) {
         Package(s);
         Write(s, "site/plain", "a file where a folder goes", true);
       },
       [](const SandboxMachine& s) {
         return new CInstallCopyDirectory(C(s, "src/pkg"), C(s, "site/plain"), false, false);
       },
       [](const SandboxMachine& s) { EXPECT_EQ(s.readFile(W("site/plain/a.txt")), "package a"); }},
      {"CopyAFolderIntoFoldersThatAreNotThere", Package,
       [](const SandboxMachine& s) {
         return new CInstallCopyDirectory(C(s, "src/pkg"), C(s, "site/n/m/pkg"), false, true);
       },
       [](const SandboxMachine& s) {
         EXPECT_EQ(s.readFile(W("site/n/m/pkg/sub/b.txt")), "package b");
       }},
      {"AddAFont", [](const SandboxMachine& s) { Write(s, "src/font.ttf", "glyphs"); },
       [](const SandboxMachine& s) {
         return new CInstallAddFontResource(C(s, "src/font.ttf"), C(s, "Fonts/font.ttf"));
       },
       [](const SandboxMachine& s) { EXPECT_EQ(s.readFile(W("Fonts/font.ttf")), "glyphs"); }},
      {"DeleteAnEmptyFolder",
       [](const SandboxMachine& s) {
         s.makeFolder(W("site/empty"));
         std::filesystem::permissions(s.posix(W("site/empty")), std::filesystem::perms::owner_all,
                                      std::filesystem::perm_options::replace);
       },
       [](const SandboxMachine& s) { return new CInstallDeleteFolder(C(s, "site/empty")); },
       [](const SandboxMachine& s) { EXPECT_FALSE(s.exists(W("site/empty"))); }},
      {"CreateFolders", [](const SandboxMachine& s) { s.makeFolder(W("site")); },
       [](const SandboxMachine& s) { return new CInstallCreateFolder(C(s, "site/p/q/r")); },
       [](const SandboxMachine& s) { EXPECT_TRUE(s.isFolder(W("site/p/q/r"))); }},
      {"GuardAFileItsActionRewrites",
       [](const SandboxMachine& s) { Write(s, "site/plugins.cfg", "the host's plug-ins", true); },
       [](const SandboxMachine& s) {
         // The guarded path is a locked file, and the action given to the step rewrites that same
         // file.
         return new CInstallGuardedChange(C(s, "site/plugins.cfg"),
                                          WriteText(C(s, "site/plugins.cfg"), u"rewritten"));
       },
       [](const SandboxMachine& s) { EXPECT_EQ(s.readFile(W("site/plugins.cfg")), "rewritten"); }},
      {"GuardAFolderItsActionAddsTo", [](const SandboxMachine& s) { HostFolder(s, "site/res"); },
       [](const SandboxMachine& s) {
         // The guard covers the folder, while the action writes a new file deeper inside it.
         // checkDone also confirms that the locked b.txt is untouched.
         return new CInstallGuardedChange(C(s, "site/res"),
                                          WriteText(C(s, "site/res/sub/new.txt"), u"added"));
       },
       [](const SandboxMachine& s) {
         EXPECT_EQ(s.readFile(W("site/res/sub/new.txt")), "added");
         EXPECT_EQ(s.readFile(W("site/res/sub/b.txt")), "folder content b");
       }},
      {"GuardWhereNothingStands", [](const SandboxMachine& s) { s.makeFolder(W("site")); },
       [](const SandboxMachine& s) {
         // Nothing stands at made.txt before Do, so the guard has nothing to save.
         return new CInstallGuardedChange(C(s, "site/made.txt"),
                                          WriteText(C(s, "site/made.txt"), u"made"));
       },
       [](const SandboxMachine& s) { EXPECT_EQ(s.readFile(W("site/made.txt")), "made"); }},
      {"SaveAFileBeforeItIsRewritten",
       [](const SandboxMachine& s) { Write(s, "site/plugins.cfg", "the host's plug-ins", true); },
       [](const SandboxMachine& s) { return new CInstallSaveFile(C(s, "site/plugins.cfg")); },
       [](const SandboxMachine& s) {
         EXPECT_EQ(s.readFile(W("site/plugins.cfg")), "the host's plug-ins");
       }},
      {"WriteATextFileOverAFile",
       [](const SandboxMachine& s) { Write(s, "site/record.txt", "the earlier record", true); },
       [](const SandboxMachine& s) {
         return new CInstallWriteTextFile(C(s, "site/record.txt"), CString(u"F 1 2 3 a\n"));
       },
       [](const SandboxMachine& s) { EXPECT_EQ(s.readFile(W("site/record.txt")), "F 1 2 3 a\n"); }},
      {"BackUpAFileIntoTheTemporaryFolder",
       [](const SandboxMachine& s) { Write(s, "site/Menus.xml", "<menus/>\r"); },
       [](const SandboxMachine& s) { return new CInstallTemporaryBackup(C(s, "site/Menus.xml")); },
       [](const SandboxMachine& s) { EXPECT_EQ(s.readFile(W("site/Menus.xml")), "<menus/>\r"); }},
      {"MakeTheFoldersOfANewConfigurationFile",
       [](const SandboxMachine& s) { s.makeFolder(W("site")); },
       [](const SandboxMachine& s) {
         // checkDone expects only the folders on the way; the file itself must not be created.
         return new CInstallNewConfigFile(C(s, "site/Configuration/Menus/Custom.xml"));
       },
       [](const SandboxMachine& s) {
         EXPECT_TRUE(s.isFolder(W("site/Configuration/Menus")));
         EXPECT_FALSE(s.exists(W("site/Configuration/Menus/Custom.xml")));
       }},
      {"WriteATextFileWhereNoneIs", [](const SandboxMachine& s) { s.makeFolder(W("site")); },
       [](const SandboxMachine& s) {
         return new CInstallWriteTextFile(C(s, "site/record.txt"), CString(u"F 1 2 3 a\n"));
       },
       [](const SandboxMachine& s) { EXPECT_EQ(s.readFile(W("site/record.txt")), "F 1 2 3 a\n"); }},
  };
  return cases;
}

class InstallStepFaults : public testsupport::SandboxTest,
                          public ::testing::WithParamInterface<size_t> {
 protected:
  // The old work tree and the temporary folder are cleared first, so each run starts from the
  // case's layout alone and TempItems starts empty.
  void Arrange(const StepCase& c) {
    steptest::RemoveTree(sandbox, kWork);
    steptest::ClearTemp(sandbox);
    sandbox.makeFolder(kWork);
    c.arrange(sandbox);
  }
  // The steps work in the work area alone; the temporary folder is checked
  // on its own.
  TreeSnapshot Snapshot() const { return TreeSnapshot::take(sandbox.posix(kWork)); }
};

TEST_P(InstallStepFaults, UndoAfterAFailureAtAnyCallGivesTheTreeBack) {
  // GetParam indexes Cases directly, so the order of the table fixes each test's index.
  const StepCase& c = Cases()[GetParam()];
  Arrange(c);
  const TreeSnapshot before = Snapshot();
  // k is declared outside the loop so that after it, k shows whether a round got through without a
  // fault.
  int k = 1;
  for (; k < kMaxCalls; ++k) {
    SCOPED_TRACE("failing call " + std::to_string(k));
    // A fresh step each round means nothing from an earlier failed Do carries over.
    std::unique_ptr<CZorbExtensionInstallStep> step(c.make(sandbox));
    platform::FaultInjectingFileSystem fs;
    int result;
    {
      platform::FileSystemOverride use(fs);
      // Only the k-th file-system call, of any kind, fails with EIO. For a step making 7 calls,
      // rounds 1 to 7 each fail one call. Round 8 injects nothing, so Do must return 0, and the
      // loop breaks at k = 8.
      fs.failNth(k, EIO, platform::kFsAllOps);
      result = step->Do();
    }
    // No injected failure means k passed the step's last call, so this round ran clean.
    const bool injected = fs.injectedFailures() > 0;
    // Undo runs after the override scope has closed, on the real file system. It must succeed
    // whatever stage Do reached.
    EXPECT_EQ(step->Undo(), 0);
    // The tree the next round starts from is this one: it must be the
    // first.
    const ::testing::AssertionResult same = testsupport::sameTree(before, Snapshot());
    EXPECT_TRUE(same);
    CString item, backup;
    // The restore info is read before Release, because Release must remove the copy it names.
    const bool kept = step->GetRestoreInfo(item, backup);
    step->Release();
    if (kept) {
      EXPECT_FALSE(CZorbOS::FileExists(backup) || CZorbOS::DirectoryExists(backup));
    }
    if (!injected) {
      EXPECT_EQ(result, 0);
      break;
    }
    // The tree is rebuilt only when it drifted, so a failure already reported does not spoil the
    // rounds after it.
    if (!same) Arrange(c);
  }
  // Reaching kMaxCalls means every round injected a fault and Do never completed.
  EXPECT_LT(k, kMaxCalls) << "the step never got through";

  // And without faults: done, then released, nothing of it is left in the
  // temporary folder.
  Arrange(c);
  std::unique_ptr<CZorbExtensionInstallStep> step(c.make(sandbox));
  ASSERT_EQ(step->Do(), 0);
  c.checkDone(sandbox);
  step->Release();
  EXPECT_EQ(steptest::TempItems(sandbox), std::vector<std::string>{});
}

class InstallStepUndoFaults : public InstallStepFaults {};

TEST_F(InstallStepUndoFaults, AFailedUndoKeepsItsSavedCopy) {
  int withCopies = 0;
  // This is a plain loop over the whole table rather than a parameterized test. Each case is
  // arranged afresh.
  for (const StepCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Arrange(c);
    std::unique_ptr<CZorbExtensionInstallStep> step(c.make(sandbox));
    ASSERT_EQ(step->Do(), 0);
    CString item, backup;
    // Steps that keep no saved copy are skipped; withCopies counts the rest.
    if (!step->GetRestoreInfo(item, backup)) continue;
    ++withCopies;
    // A backed-up file is changed after its backup (else its undo has
    // nothing to write).
    if (std::string(c.name).rfind("BackUpAFile", 0) == 0)
      Write(sandbox, "site/Menus.xml", "<menus>changed</menus>");
    platform::FaultInjectingFileSystem fs;
    {
      platform::FileSystemOverride use(fs);
      // Writes, folder creation and renames all fail, so Undo cannot put the item back and must
      // report -1.
      fs.failPath("", EIO, platform::kFsOpenWrite | platform::kFsMkdir | platform::kFsRename);
      EXPECT_EQ(step->Undo(), -1);
    }
    EXPECT_TRUE(CZorbOS::FileExists(backup) || CZorbOS::DirectoryExists(backup))
        << "the copy is all that is left of the item";
  }
  // The exact count of 15 keeps the skip above from silently passing the test with fewer checked
  // cases.
  EXPECT_EQ(withCopies, 15);
}

// A folder that refuses the delete leaves its file as it was, but for the
// lock lifted before: undoing that writes nothing in the folder, which
// would refuse it too and report a never-changed file as not restored.
TEST_F(InstallStepUndoFaults, ADeleteItsFolderRefusedIsUndoneWithoutWritingThere) {
  const StepCase* c = nullptr;
  // The case is found by name; if its name changes, the assertion below fails instead of testing
  // nothing.
  for (const StepCase& each : Cases())
    if (std::string(each.name) == "DeleteALockedFile") c = &each;
  ASSERT_NE(c, nullptr);
  Arrange(*c);
  const TreeSnapshot before = Snapshot();
  std::unique_ptr<CZorbExtensionInstallStep> step(c->make(sandbox));
  platform::FaultInjectingFileSystem fs;
  {
    platform::FileSystemOverride use(fs);
    // Every kind of change under site is refused with EACCES, rmdir included. Do fails, yet Undo
    // must still return 0 and leave the tree as it was.
    fs.failPath(sandbox.posix(W("site")) + "/", EACCES,
                platform::kFsUnlink | platform::kFsOpenWrite | platform::kFsRename |
                    platform::kFsMkdir | platform::kFsRmdir);
    EXPECT_NE(step->Do(), 0);
    EXPECT_EQ(step->Undo(), 0);
  }
  EXPECT_TRUE(testsupport::sameTree(before, Snapshot()));
  step->Release();
  EXPECT_EQ(steptest::TempItems(sandbox), std::vector<std::string>{});
}

// A file backed up and never changed (the operation failed before it
// wrote, say in a folder that can't be written to) is undone without
// writing there, so it is not reported as not restored.
TEST_F(InstallStepUndoFaults, ABackedUpFileNeverChangedIsUndoneWithoutWritingThere) {
  const StepCase* c = nullptr;
  for (const StepCase& each : Cases())
    if (std::string(each.name) == "BackUpAFile") c = &each;
  ASSERT_NE(c, nullptr);
  Arrange(*c);
  const TreeSnapshot before = Snapshot();
  std::unique_ptr<CZorbExtensionInstallStep> step(c->make(sandbox));
  // Do must succeed first, so that a backup exists for Undo to consider.
  ASSERT_EQ(step->Do(), 0);
  platform::FaultInjectingFileSystem fs;
  {
    platform::FileSystemOverride use(fs);
    // Writes, renames, mkdir and chmod under site fail with EROFS. Undo must succeed without
    // touching Menus.xml, which never changed.
    fs.failPath(
        sandbox.posix(W("site")) + "/", EROFS,
        platform::kFsOpenWrite | platform::kFsRename | platform::kFsMkdir | platform::kFsChmod);
    EXPECT_EQ(step->Undo(), 0);
  }
  EXPECT_TRUE(testsupport::sameTree(before, Snapshot()));
  step->Release();
}

// Range yields one instance per table row, each named after its case, so a failure names the step
// that broke.
INSTANTIATE_TEST_SUITE_P(Steps, InstallStepFaults, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                           return std::string(Cases()[param.param].name);
                         });

}  // namespace PLEXAR_UNITY_ID
}  // namespace
