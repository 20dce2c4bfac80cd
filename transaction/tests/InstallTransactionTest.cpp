/*
 * Tests for CZorbInstallTransaction. Add runs each step's Do at once and keeps the step in order.
 * A Scope then either commits, releasing and deleting every step in the chosen order, or rolls
 * back, undoing, releasing and deleting from the last step to the first. A Scope that ends with
 * neither rolls back, and a Scope nested in another is not the owner and leaves its steps to the
 * outer one. JournalStep logs every call into a shared vector so the order can be compared
 * exactly. Real steps check failed undos, bytes left aside by a copy, and refusal in folders other
 * users can change.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/CZorbOS.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/PlatformConfig.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/ScriptedUI.h"
#include "testsupport/TreeSnapshot.h"
#include "transaction/CInstallCopyDirectory.h"
#include "transaction/CInstallCopyFile.h"
#include "transaction/CInstallCreateFolder.h"
#include "transaction/CInstallDeleteDirectory.h"
#include "transaction/CInstallDeleteFile.h"
#include "transaction/CInstallNewConfigFile.h"
#include "transaction/CZorbInstallTransaction.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/tests/StepTestSupport.h"

namespace {
namespace PLEXAR_UNITY_ID {

using steptest::Colon;
using Order = CZorbInstallTransaction::Order;

// Writes what happens to it into a shared journal.
class JournalStep : public CZorbExtensionInstallStep {
 public:
  // A step that appends "do", "undo", "release" or "delete" plus its name to the journal. Undo
  // returns the given result, so a failing undo can be staged.
  JournalStep(std::vector<std::string>& journal, std::string name, int undoResult = 0)
      : m_journal(journal), m_name(std::move(name)), m_undoResult(undoResult) {}
  ~JournalStep() override { m_journal.push_back("delete " + m_name); }
  int Do() override {
    m_journal.push_back("do " + m_name);
    return 0;
  }
  int Undo() override {
    m_journal.push_back("undo " + m_name);
    return m_undoResult;
  }
  void Release() override { m_journal.push_back("release " + m_name); }

 private:
  // Held by reference, so the journal must outlive every step, including those the transaction
  // deletes.
  std::vector<std::string>& m_journal;
  std::string m_name;
  int m_undoResult;
};

using Journal = std::vector<std::string>;

TEST(InstallTransaction, RollbackGoesFromTheLastStepToTheFirst) {
  Journal journal;
  CZorbInstallTransaction transaction;
  {
    CZorbInstallTransaction::Scope scope(transaction);
    EXPECT_TRUE(scope.IsOwner());
    EXPECT_EQ(transaction.Add(new JournalStep(journal, "a")), 0);
    // A null pointer pushed straight into the step list must be skipped by rollback without harm.
    transaction.GetSteps().push_back(nullptr);
    EXPECT_EQ(transaction.Add(new JournalStep(journal, "b")), 0);
    // Add rejects a null step with -1, and the journal shows no Do for it.
    EXPECT_EQ(transaction.Add(nullptr), -1);
    // Rollback returns 0 when every undo succeeds. For each step, last first, the journal shows
    // undo, release, then delete.
    EXPECT_EQ(scope.Rollback(nullptr), 0);
    EXPECT_FALSE(transaction.IsOpen());
  }
  EXPECT_EQ(journal, (Journal{"do a", "do b", "undo b", "release b", "delete b", "undo a",
                              "release a", "delete a"}));
  EXPECT_TRUE(transaction.GetSteps().empty());
}

TEST(InstallTransaction, CommitReleasesInTheOrderTheOperationAsks) {
  // Commit never undoes. It only releases and deletes each step, in the order it is given.
  for (Order order : {Order::kFirstToLast, Order::kLastToFirst}) {
    Journal journal;
    CZorbInstallTransaction transaction;
    CZorbInstallTransaction::Scope scope(transaction);
    transaction.Add(new JournalStep(journal, "a"));
    transaction.Add(new JournalStep(journal, "b"));
    scope.Commit(order);
    const Journal forward{"do a", "do b", "release a", "delete a", "release b", "delete b"};
    const Journal backward{"do a", "do b", "release b", "delete b", "release a", "delete a"};
    EXPECT_EQ(journal, order == Order::kFirstToLast ? forward : backward);
  }
}

// The inner Scope does not own the transaction, so both its Commit and its Rollback leave the
// steps in place. Only the outer Rollback undoes both.
TEST(InstallTransaction, ANestedOperationJoinsItsOwnersTransaction) {
  Journal journal;
  CZorbInstallTransaction transaction;
  CZorbInstallTransaction::Scope outer(transaction);
  transaction.Add(new JournalStep(journal, "outer"));
  {
    CZorbInstallTransaction::Scope inner(transaction);
    EXPECT_FALSE(inner.IsOwner());
    transaction.Add(new JournalStep(journal, "inner"));
    inner.Commit(Order::kFirstToLast);
    EXPECT_EQ(inner.Rollback(nullptr), 0);
  }
  EXPECT_EQ(transaction.GetSteps().size(), 2u) << "the inner operation leaves its steps";
  EXPECT_TRUE(transaction.IsOpen());
  outer.Rollback(nullptr);
  EXPECT_EQ(journal, (Journal{"do outer", "do inner", "undo inner", "release inner", "delete inner",
                              "undo outer", "release outer", "delete outer"}));
}

// Leaving the scope without Commit or Rollback undoes the step and closes the transaction.
TEST(InstallTransaction, AnOperationThatEndsWithoutAVerdictIsRolledBack) {
  Journal journal;
  CZorbInstallTransaction transaction;
  {
    CZorbInstallTransaction::Scope scope(transaction);
    transaction.Add(new JournalStep(journal, "a"));
  }
  EXPECT_EQ(journal, (Journal{"do a", "undo a", "release a", "delete a"}));
  EXPECT_FALSE(transaction.IsOpen());
}

TEST(InstallTransaction, AFailedUndoKeepsItsCopyAndIsReported) {
  testsupport::SandboxMachine sandbox;
  // A message template with two %s: the path that was not restored and where its copy was kept.
  CString::g_DataMap[msg::kNotRestored] = "%s could not be restored. Its saved copy is kept at %s.";
  sandbox.writeFile("Users/ann/Site/a.txt", "first");
  sandbox.writeFile("Users/ann/Site/b.txt", "second");
  sandbox.writeFile("Users/ann/src.txt", "new");
  Journal journal;
  testsupport::ScriptedUI ui;
  ui.answerMessageBox(CZorbPlexarUI::kAnswerYes);
  CZorbInstallTransaction transaction;
  CZorbInstallTransaction::Scope scope(transaction);
  transaction.Add(new JournalStep(journal, "first"));
  auto* deleteA = new CInstallDeleteFile(Colon(sandbox, "Users/ann/Site/a.txt"));
  ASSERT_EQ(transaction.Add(deleteA), 0);
  // The backup paths are read right after Add, because Do has already run and saved the originals.
  const CString backupA = deleteA->GetBackupPath();
  auto* copyB = new CInstallCopyFile(Colon(sandbox, "Users/ann/src.txt"),
                                     Colon(sandbox, "Users/ann/Site/b.txt"), false, false);
  ASSERT_EQ(transaction.Add(copyB), 0);
  const CString backupB = copyB->GetBackupPath();
  transaction.Add(new JournalStep(journal, "failing", -1));

  platform::FaultInjectingFileSystem fs;
  {
    platform::FileSystemOverride use(fs);
    // a.txt cannot be written or moved back; b.txt can.
    fs.failPath("Site/a.txt", EACCES, platform::kFsOpenWrite | platform::kFsRename);
    // Two undos fail, the JournalStep named "failing" and the delete of a.txt, so Rollback returns
    // 2.
    EXPECT_EQ(scope.Rollback(&ui), 2);
  }
  EXPECT_EQ(journal, (Journal{"do first", "do failing", "undo failing", "delete failing",
                              "undo first", "release first", "delete first"}))
      << "a failed undo is not released; the later steps are still undone";
  EXPECT_EQ(sandbox.readFile("Users/ann/Site/b.txt"), "second");
  EXPECT_FALSE(sandbox.exists("Users/ann/Site/a.txt"));
  // b.txt was restored, and its saved copy is gone.
  EXPECT_FALSE(CZorbOS::FileExists(backupB));
  // The only copy of a.txt is kept out of the temporary folder, which a
  // later start empties, under the file's own name.
  EXPECT_FALSE(CZorbOS::FileExists(backupA));
  const std::string kept =
      platform::PlatformConfig::current().userAppDataFolder() + "/Vesko/Plexar WB5/Not restored";
  std::ifstream copy(kept + "/1/a.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), std::istreambuf_iterator<char>()),
            "first");

  // The failure is reported through exactly one MessageBox, whose first argument is the filled-in
  // template.
  const auto calls = ui.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "MessageBox");
  const std::string site = sandbox.posix("Users/ann/Site/a.txt");
  const std::string expected =
      site + " could not be restored. Its saved copy is kept at " + kept + "/1/a.txt.";
  EXPECT_EQ(calls[0].args[0], std::u16string(expected.begin(), expected.end()));
  EXPECT_EQ(calls[0].args[1], u"0");
  EXPECT_EQ(calls[0].args[2], u"1");
  // The template is removed again so no other test sees it.
  CString::g_DataMap.erase(msg::kNotRestored);
}

// c is made inside b, so the rollback must remove c before b can go. At the end a is left empty.
TEST(InstallTransaction, FoldersMadeOneByOneAreRemovedInReverse) {
  testsupport::SandboxMachine sandbox;
  sandbox.makeFolder("Users/ann/a");
  CZorbInstallTransaction transaction;
  CZorbInstallTransaction::Scope scope(transaction);
  transaction.Add(new CInstallCreateFolder(Colon(sandbox, "Users/ann/a/b")));
  transaction.Add(new CInstallCreateFolder(Colon(sandbox, "Users/ann/a/b/c")));
  ASSERT_TRUE(sandbox.isFolder("Users/ann/a/b/c"));
  EXPECT_EQ(scope.Rollback(nullptr), 0);
  EXPECT_EQ(sandbox.list("Users/ann/a"), std::vector<std::string>{});
}

// The copy replaces a.txt but cannot unlink the old bytes it set aside. Whichever way the owning
// scope ends, those old bytes must be removed and a.txt must keep the new bytes.
TEST(InstallTransaction, EitherEndRemovesTheOldBytesACopyLeftAside) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    testsupport::SandboxMachine sandbox;
    sandbox.writeFile("Users/ann/src.txt", "new");
    sandbox.writeFile("Users/ann/Site/a.txt", "old");
    Journal journal;
    CZorbInstallTransaction transaction;
    {
      CZorbInstallTransaction::Scope scope(transaction);
      transaction.Add(new JournalStep(journal, "a"));
      {
        platform::FaultInjectingFileSystem fs;
        platform::FileSystemOverride use(fs);
        // Unlinks of any path containing "/.plexar-old-" fail with EBUSY, so the replaced bytes
        // stay next to a.txt.
        fs.failPath("/.plexar-old-", EBUSY, platform::kFsUnlink);
        ASSERT_TRUE(CZorbOS::CopyFile(Colon(sandbox, "Users/ann/src.txt"),
                                      Colon(sandbox, "Users/ann/Site/a.txt")));
      }
      ASSERT_EQ(sandbox.list("Users/ann/Site").size(), 2u) << "the old bytes wait";
      {
        // A nested operation's end leaves them to its owner.
        CZorbInstallTransaction::Scope nested(transaction);
        nested.Commit(Order::kFirstToLast);
      }
      EXPECT_EQ(sandbox.list("Users/ann/Site").size(), 2u);
      if (commit)
        scope.Commit(Order::kFirstToLast);
      else
        EXPECT_EQ(scope.Rollback(nullptr), 0);
    }
    EXPECT_EQ(sandbox.list("Users/ann/Site"), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(sandbox.readFile("Users/ann/Site/a.txt"), "new");
  }
}

// No step changes anything in a folder of the home that is reached through
// a link, is another user's, or that anybody may change: the step is
// refused before it changes anything, the operation's message names the
// folder and why, and after the rollback every tree is as it was, the one
// a link leads to too. The same steps in a sound folder go through.
TEST(InstallTransaction, NoStepChangesAnythingInAFolderOthersHaveASayIn) {
  namespace fs = std::filesystem;
  testsupport::SandboxMachine sandbox;
  // The host folder lies under the sandbox's home. The Outside tree receives any folder that is
  // moved behind a link.
  const std::string host = sandbox.homeRelative() + "/Host";
  const std::string outside = "Outside";
  enum class Trouble { kSound, kLink, kOpen, kOthers };
  const struct {
    const char* what;
    // The folder made troublesome. "a" puts the trouble above a/b, where the steps write.
    const char* folder;  // below the host folder; a/b is written in
    Trouble trouble;
    // The message must contain the folder's path followed directly by this text.
    const char* why;  // after the folder's path in the message
  } troubles[] = {
      {"a sound folder", "a/b", Trouble::kSound, nullptr},
      {"a link above", "a", Trouble::kLink, ", which is a link"},
      {"a link at the folder", "a/b", Trouble::kLink, " is a link"},
      {"a folder above anybody may change", "a", Trouble::kOpen, ", which another user may change"},
      {"a folder anybody may change", "a/b", Trouble::kOpen, " may be changed by other users"},
      {"another user's folder above", "a", Trouble::kOthers, ", which another user may change"},
      {"another user's folder", "a/b", Trouble::kOthers, " belongs to another user"},
  };
  const std::string in = host + "/a/b/";
  const struct {
    const char* what;
    std::function<CZorbExtensionInstallStep*()> make;
  } steps[] = {
      {"a file copied in",
       [&] {
         return new CInstallCopyFile(Colon(sandbox, "Src/new.txt"), Colon(sandbox, in + "new.txt"),
                                     false, false);
       }},
      {"a file replaced",
       [&] {
         return new CInstallCopyFile(Colon(sandbox, "Src/new.txt"), Colon(sandbox, in + "old.txt"),
                                     false, false);
       }},
      {"a folder copied in",
       [&] {
         return new CInstallCopyDirectory(Colon(sandbox, "Src/tree"), Colon(sandbox, in + "tree"),
                                          false, false);
       }},
      {"a file removed", [&] { return new CInstallDeleteFile(Colon(sandbox, in + "old.txt")); }},
      {"a folder removed", [&] { return new CInstallDeleteDirectory(Colon(sandbox, in + "sub")); }},
      {"a configuration file made",
       [&] { return new CInstallNewConfigFile(Colon(sandbox, in + "new.xml")); }},
  };
  // The sources lie outside the host folder, so they are never the troublesome folder.
  sandbox.writeFile("Src/new.txt", "new");
  sandbox.writeFile("Src/tree/t.txt", "tree");
  for (const auto& trouble : troubles) {
    // Giving a folder to another user needs root; otherwise the case is skipped with a notice.
    if (trouble.trouble == Trouble::kOthers && ::geteuid() != 0) {
      std::cout << "[  SKIPPED ] " << trouble.what
                << ": needs root to give a folder to another user\n";
      continue;
    }
    for (const auto& step : steps) {
      SCOPED_TRACE(std::string(trouble.what) + ", " + step.what);
      // Each pair of trouble and step starts from freshly made trees.
      steptest::RemoveTree(sandbox, host);
      steptest::RemoveTree(sandbox, outside);
      sandbox.writeFile(host + "/a/b/old.txt", "old");
      sandbox.writeFile(host + "/a/b/sub/s.txt", "sub");
      sandbox.makeFolder(outside);
      const std::string place = sandbox.posix(host + "/" + trouble.folder);
      switch (trouble.trouble) {
        case Trouble::kSound:
          break;
        // The folder is moved into Outside and a directory link is left in its place, so its path
        // is reached through a link.
        case Trouble::kLink: {
          const std::string moved =
              sandbox.posix(outside) + "/" + fs::path(place).filename().string();
          fs::rename(place, moved);
          fs::create_directory_symlink(moved, place);
          break;
        }
        case Trouble::kOpen:
          ASSERT_EQ(::chmod(place.c_str(), 0777), 0);
          break;
        case Trouble::kOthers:
          // chown to an unrelated owner and group, which only root can do.
          ASSERT_EQ(::chown(place.c_str(), 1234, 1234), 0);
          break;
      }
      // Both trees are recorded, because the step must not change the tree a link leads to either.
      const auto hostBefore = testsupport::TreeSnapshot::take(sandbox.posix(host));
      const auto outsideBefore = testsupport::TreeSnapshot::take(sandbox.posix(outside));
      CZorbInstallTransaction transaction;
      CString message;
      {
        CZorbInstallTransaction::Scope scope(transaction);
        const int done = transaction.Add(step.make());
        // The operation's journal is current while the Scope lives. TakeFailureMessage collects
        // whatever the refusal reported.
        ASSERT_NE(CZorbOperationJournal::Current(), nullptr);
        message = CZorbOperationJournal::Current()->TakeFailureMessage();
        // A sound folder: the step goes through, nothing is reported, and the scope commits.
        if (trouble.why == nullptr) {
          EXPECT_EQ(done, 0);
          EXPECT_EQ(message.GetLength(), 0);
          scope.Commit(Order::kFirstToLast);
          continue;
        }
        EXPECT_EQ(done, -1);
        // Every later step is refused too.
        EXPECT_EQ(transaction.Add(new CInstallNewConfigFile(Colon(sandbox, host + "/c.xml"))), -1);
        scope.Rollback(nullptr);
      }
      const std::string said = ToUtf8Lossy(message);
      // The message must contain the folder's POSIX path followed directly by the reason.
      EXPECT_NE(said.find(place + trouble.why), std::string::npos) << said;
      EXPECT_TRUE(
          testsupport::sameTree(hostBefore, testsupport::TreeSnapshot::take(sandbox.posix(host))));
      EXPECT_TRUE(testsupport::sameTree(outsideBefore,
                                        testsupport::TreeSnapshot::take(sandbox.posix(outside))));
    }
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
