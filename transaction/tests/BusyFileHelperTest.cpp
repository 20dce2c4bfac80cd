/*
 * Exercises CZorbBusyFileHelper against a sandboxed machine, a scripted UI that records every call
 * and hands back queued answers, and a fault-injecting file system. Each test queues message-box
 * answers, then drives RunWhileBusy, RetryWhileHeld, the HelpUserFree calls, DeleteDirectory or
 * EnsureFolderExists, and checks the recorded UI calls, the sandbox clock and the files left
 * behind. The fixture swaps in short message formats so that each shown text can be compared
 * exactly. A FileSystemOverride scope decides which calls see the injected faults. The callback
 * that may be given to the helper supplies the name of the program holding a path.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/os/FaultInjectingFileSystem.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/ScriptedUI.h"
#include "transaction/CInstallCopyFile.h"
#include "transaction/CInstallCreateFolder.h"
#include "transaction/CZorbBusyFileHelper.h"
#include "transaction/tests/StepTestSupport.h"

namespace {
namespace PLEXAR_UNITY_ID {

using steptest::Colon;
using testsupport::ScriptedUI;

// Fails its first `failures` runs of Do.
class BusyStep : public CZorbExtensionInstallStep {
 public:
  // failures is how many leading runs of Do return -1. BusyStep(2) fails runs 1 and 2 and succeeds
  // on run 3. A value of 5 is more than any test here lets the helper retry.
  explicit BusyStep(int failures) : m_failures(failures) {}
  int Do() override {
    // Every call is counted, failed or not, so a test can tell exactly how often the helper ran
    // the step.
    ++runs;
    return runs > m_failures ? 0 : -1;
  }
  // Undo always succeeds, so only Do's result steers the helper.
  int Undo() override { return 0; }
  int runs = 0;

 private:
  int m_failures;
};

class BusyFileHelperTest : public testsupport::SandboxTest {
 protected:
  // The whole shared message table is copied before entries are overwritten, so one test's formats
  // do not leak into the next.
  BusyFileHelperTest() : m_saved(CString::g_DataMap) {
    // Each %s slot is filled in order by the helper's arguments; short formats keep the expected
    // strings easy to build from P.
    CString::g_DataMap[4023] = "file %s held by %s, quit %s";
    CString::g_DataMap[4027] = "cannot create %s";
    CString::g_DataMap[4046] = "file %s busy";
    CString::g_DataMap[4139] = "not writable";
    CString::g_DataMap[4189] = "folder %s busy";
    CString::g_DataMap[4221] = "folder %s held by %s, quit %s";
    CString::g_DataMap[4240] = "%s: disk full";
    CString::g_DataMap[4241] = "%s: name too long";
    CString::g_DataMap[4242] = "folder %s not writable (%s)";
    CString::g_DataMap[4243] = "%s not written (%s)";
    // Every test works under this folder, so it must exist before any helper call.
    sandbox.makeFolder("Users/ann/Site");
  }
  // The saved copy replaces the table wholesale, which also drops any entries the constructor
  // added.
  ~BusyFileHelperTest() override { CString::g_DataMap = m_saved; }

  // U gives the colon form of a path, the form the helper and the host callback receive.
  std::u16string U(const std::string& relative) const { return sandbox.colon(relative); }
  // The path as messages show it.
  std::u16string P(const std::string& relative) const {
    // The path is widened byte by byte, which matches the shown text only while the sandbox path
    // is ASCII.
    const std::string posix = sandbox.posix(relative);
    return std::u16string(posix.begin(), posix.end());
  }

  ScriptedUI ui;

 private:
  std::map<uint32_t, std::string> m_saved;
};

TEST_F(BusyFileHelperTest, RetriesAfterEachRetryAndAFiveSecondWait) {
  CZorbBusyFileHelper helper(&ui, [](const CString&, CString& product) { product = u"Host"; });
  // Two failures answered by two Retries: run 1 fails, Retry, wait; run 2 fails, Retry, wait; run
  // 3 succeeds. That gives 3 runs and 2 waits of kRetryWaitMs each on the sandbox clock.
  BusyStep step(2);
  ui.answerMessageBox(CZorbPlexarUI::kAnswerRetry);
  ui.answerMessageBox(CZorbPlexarUI::kAnswerRetry);
  const uint64_t start = sandbox.clock().nowMs();
  EXPECT_TRUE(helper.RunWhileBusy(&step, Colon(sandbox, "Users/ann/Site/a.txt")));
  EXPECT_EQ(step.runs, 3);
  EXPECT_EQ(sandbox.clock().nowMs() - start, 2u * CZorbBusyFileHelper::kRetryWaitMs);
  const auto calls = ui.calls();
  // The six calls are expected as two rounds of question, wait cursor shown and wait cursor
  // hidden; only the first round is checked in detail.
  ASSERT_EQ(calls.size(), 6u);
  // The plain question: no host is named.
  EXPECT_EQ(calls[0].args, (std::vector<std::u16string>{
                               u"file " + P("Users/ann/Site/a.txt") + u" busy", u"5", u"1"}));
  EXPECT_EQ(calls[1].name, "ShowWaitCursor");
  EXPECT_EQ(calls[2].name, "HideWaitCursor");
}

TEST_F(BusyFileHelperTest, CancelEndsTheLoopWithoutRunningTheStepAgain) {
  CZorbBusyFileHelper helper(&ui);
  // The step would keep failing, so only the answer to the question can end the loop.
  BusyStep step(5);
  ui.answerMessageBox(CZorbPlexarUI::kAnswerCancel);
  const uint64_t start = sandbox.clock().nowMs();
  EXPECT_FALSE(helper.RunWhileBusy(&step, Colon(sandbox, "Users/ann/Site/a.txt")));
  EXPECT_EQ(step.runs, 1);
  // Cancel on the first question leaves the step at one run, and the sandbox clock does not move
  // at all.
  EXPECT_EQ(sandbox.clock().nowMs(), start) << "no wait after Cancel";

  // A helper with no UI cannot ask, so it returns false without running the step; a null step also
  // gives false. runs stays at 1 through both calls.
  CZorbBusyFileHelper noUI(nullptr);
  EXPECT_FALSE(noUI.RunWhileBusy(&step, Colon(sandbox, "Users/ann/Site/a.txt")));
  EXPECT_FALSE(helper.RunWhileBusy(nullptr, Colon(sandbox, "Users/ann/Site/a.txt")));
  EXPECT_EQ(step.runs, 1);
  // Without a UI, both HelpUserFree calls return -1 instead of an answer.
  EXPECT_EQ(noUI.HelpUserFreeFile(Colon(sandbox, "Users/ann/a"), true), -1);
  EXPECT_EQ(noUI.HelpUserFreeFolder(Colon(sandbox, "Users/ann/a")), -1);
}

TEST_F(BusyFileHelperTest, AFolderThatCannotBeWrittenToEndsTheLoop) {
  CZorbBusyFileHelper helper(&ui);
  BusyStep step(5);
  ui.answerMessageBox(CZorbPlexarUI::kAnswerYes);
  platform::FaultInjectingFileSystem fs;
  platform::FileSystemOverride use(fs);
  // Opening any file for writing in the site folder fails with EACCES. The helper reports this as
  // an unwritable folder instead of asking Retry or Cancel.
  fs.failPath("/Users/ann/Site/", EACCES, platform::kFsOpenWrite);
  // The queued Yes only dismisses the notice; the step is not run again.
  EXPECT_FALSE(helper.RunWhileBusy(&step, Colon(sandbox, "Users/ann/Site/a.txt")));
  EXPECT_EQ(step.runs, 1);
  // The reason in parentheses is the system's text for EACCES, and the folder named is the parent
  // of a.txt.
  EXPECT_EQ(
      ui.calls()[0].args,
      (std::vector<std::u16string>{
          u"folder " + P("Users/ann/Site") + u" not writable (Permission denied)", u"0", u"1"}));
}

TEST_F(BusyFileHelperTest, TheQuestionNamesTheHostThatHoldsTheItem) {
  std::vector<std::u16string> asked;
  // The callback records each colon path it is asked about and names the holder. Both the file
  // message and the folder message use that name twice.
  CZorbBusyFileHelper helper(&ui, [&](const CString& path, CString& product) {
    asked.push_back(path.Get());
    product = u"Loomwright";
  });
  ui.answerMessageBox(CZorbPlexarUI::kAnswerCancel);
  ui.answerMessageBox(CZorbPlexarUI::kAnswerCancel);
  EXPECT_EQ(helper.HelpUserFreeFile(Colon(sandbox, "Users/ann/f"), false),
            CZorbPlexarUI::kAnswerCancel);
  EXPECT_EQ(helper.HelpUserFreeFolder(Colon(sandbox, "Users/ann/d")), CZorbPlexarUI::kAnswerCancel);
  const auto calls = ui.calls();
  EXPECT_EQ(calls[0].args[0],
            u"file " + P("Users/ann/f") + u" held by Loomwright, quit Loomwright");
  EXPECT_EQ(calls[1].args[0],
            u"folder " + P("Users/ann/d") + u" held by Loomwright, quit Loomwright");
  // The order is file first, then folder, matching the order of the two calls; both are in colon
  // form.
  EXPECT_EQ(asked, (std::vector<std::u16string>{U("Users/ann/f"), U("Users/ann/d")}));
}

// The loop after a first failed try: the question names the host that holds
// the item, Retry tries again, and a folder that cannot be written ends it,
// saying which and why.
TEST_F(BusyFileHelperTest, RetryWhileHeldAsksUntilATrySucceedsOrThePersonStops) {
  CZorbBusyFileHelper helper(&ui, [](const CString&, CString& product) { product = u"Host"; });
  int tries = 0;
  // tries counts across calls: the first try makes it 1 (fail) and the second makes it 2
  // (success). Any later try would make it 3 and fail.
  const auto secondTrySucceeds = [&tries] { return ++tries == 2; };
  ui.answerMessageBox(CZorbPlexarUI::kAnswerRetry);
  ui.answerMessageBox(CZorbPlexarUI::kAnswerRetry);
  // As a caller does before its first try: what an earlier call left is no
  // reason of this item's.
  platform::clearLastWriteError();
  // The question comes before each try. Question, Retry, try 1 fails; question, Retry, try 2
  // succeeds. That makes two file questions.
  EXPECT_TRUE(
      helper.RetryWhileHeld(secondTrySucceeds, Colon(sandbox, "Users/ann/Site/a.txt"), false));
  EXPECT_EQ(tries, 2);
  ui.answerMessageBox(CZorbPlexarUI::kAnswerCancel);
  // Cancel answers the folder question before any try, so tries stays at 2.
  EXPECT_FALSE(helper.RetryWhileHeld(secondTrySucceeds, Colon(sandbox, "Users/ann/Site"), true));
  EXPECT_EQ(tries, 2) << "no try after Cancel";
  std::vector<std::u16string> shown;
  for (const auto& call : ui.calls())
    if (call.name == "MessageBox") shown.push_back(call.args[0]);
  EXPECT_EQ(shown, (std::vector<std::u16string>{
                       u"file " + P("Users/ann/Site/a.txt") + u" held by Host, quit Host",
                       u"file " + P("Users/ann/Site/a.txt") + u" held by Host, quit Host",
                       u"folder " + P("Users/ann/Site") + u" held by Host, quit Host"}));

  // A fresh ScriptedUI counts calls from zero, so its single call can be checked alone.
  ScriptedUI answers;
  answers.answerMessageBox(CZorbPlexarUI::kAnswerYes);
  CZorbBusyFileHelper readOnly(&answers);
  platform::FaultInjectingFileSystem fs;
  platform::FileSystemOverride use(fs);
  fs.failPath("/Users/ann/Site/", EACCES, platform::kFsOpenWrite);
  // An unwritable folder ends the loop on its first question, with no try made.
  EXPECT_FALSE(
      readOnly.RetryWhileHeld(secondTrySucceeds, Colon(sandbox, "Users/ann/Site/a.txt"), false));
  EXPECT_EQ(tries, 2);
  ASSERT_EQ(answers.calls().size(), 1u);
  // The folder that can't be written to is named, with the system's reason.
  EXPECT_EQ(
      answers.calls()[0].args,
      (std::vector<std::u16string>{
          u"folder " + P("Users/ann/Site") + u" not writable (Permission denied)", u"0", u"1"}));
}

TEST_F(BusyFileHelperTest, DeleteDirectoryRetriesABusyFolder) {
  sandbox.writeFile("Users/ann/Site/Tree/a.txt", "a");
  CZorbBusyFileHelper helper(&ui);
  CZorbInstallTransaction transaction;
  // The scope ties this transaction to the Rollback at the end of the first half.
  CZorbInstallTransaction::Scope scope(transaction);
  ui.answerMessageBox(CZorbPlexarUI::kAnswerRetry);
  platform::FaultInjectingFileSystem fs;
  {
    platform::FileSystemOverride use(fs);
    // Busy through the deletion's own three retries, then free.
    fs.failPath("Tree/a.txt", EBUSY, platform::kFsUnlink, 4);
    // The count of 4 covers the deletion's first attempt and its three retries. Only the helper's
    // run after the person's Retry finds the file free.
    EXPECT_EQ(helper.DeleteDirectory(transaction, Colon(sandbox, "Users/ann/Site/Tree")), 0);
  }
  EXPECT_FALSE(sandbox.exists("Users/ann/Site/Tree"));
  EXPECT_EQ(ui.calls()[0].args[0], u"folder " + P("Users/ann/Site/Tree") + u" busy");
  // Retry runs the same step again; it does not add a second one.
  EXPECT_EQ(transaction.GetSteps().size(), 1u) << "one step, run twice";
  // Rollback puts the deleted tree back with its file's content intact.
  EXPECT_EQ(scope.Rollback(nullptr), 0);
  EXPECT_EQ(sandbox.readFile("Users/ann/Site/Tree/a.txt"), "a");

  CZorbInstallTransaction second;
  ui.answerMessageBox(CZorbPlexarUI::kAnswerCancel);
  {
    platform::FileSystemOverride use(fs);
    // With no count given, the unlink keeps failing. Cancel then makes DeleteDirectory return 1,
    // and the rollback still restores the file.
    fs.failPath("Tree/a.txt", EBUSY, platform::kFsUnlink);
    EXPECT_EQ(helper.DeleteDirectory(second, Colon(sandbox, "Users/ann/Site/Tree")), 1);
  }
  second.Rollback(nullptr);
  EXPECT_EQ(sandbox.readFile("Users/ann/Site/Tree/a.txt"), "a");
}

TEST_F(BusyFileHelperTest, EnsureFolderExistsMakesEachMissingFolderAsAStep) {
  CZorbBusyFileHelper helper(&ui);
  CZorbInstallTransaction transaction;
  // A folder that already exists adds no step.
  EXPECT_TRUE(helper.EnsureFolderExists(transaction, Colon(sandbox, "Users/ann/Site")));
  EXPECT_TRUE(transaction.GetSteps().empty());
  // Even with a trailing colon, the steps come out parent first: b, then b:c, each a
  // CInstallCreateFolder.
  EXPECT_TRUE(helper.EnsureFolderExists(transaction, Colon(sandbox, "Users/ann/Site/b/c") + u":"));
  ASSERT_EQ(transaction.GetSteps().size(), 2u);
  EXPECT_EQ(static_cast<CInstallCreateFolder*>(transaction.GetSteps()[0])->GetPath(),
            Colon(sandbox, "Users/ann/Site/b"));
  EXPECT_EQ(static_cast<CInstallCreateFolder*>(transaction.GetSteps()[1])->GetPath(),
            Colon(sandbox, "Users/ann/Site/b/c"));
  // Undoing both steps removes the two new folders, which leaves Site empty again.
  EXPECT_EQ(transaction.Rollback(nullptr), 0);
  EXPECT_EQ(sandbox.list("Users/ann/Site"), std::vector<std::string>{});

  // An unknown volume and a path with no colon are both refused.
  EXPECT_FALSE(helper.EnsureFolderExists(transaction, CString(u"NoSuchVolume:a:b")));
  EXPECT_FALSE(helper.EnsureFolderExists(transaction, CString(u"nocolon")));

  ui.answerMessageBox(CZorbPlexarUI::kAnswerYes);
  platform::FaultInjectingFileSystem fs;
  platform::FileSystemOverride use(fs);
  // mkdir of Site/x fails with EACCES. The message names the parent, Site, as the folder that
  // cannot be written.
  fs.failPath("/Site/x", EACCES, platform::kFsMkdir);
  EXPECT_FALSE(helper.EnsureFolderExists(transaction, Colon(sandbox, "Users/ann/Site/x/y")));
  EXPECT_EQ(ui.calls().back().args[0],
            u"folder " + P("Users/ann/Site") + u" not writable (Permission denied)");
  transaction.Rollback(nullptr);
}

// What the system said when a file could not be written picks the message;
// only a busy file is asked about again.
TEST_F(BusyFileHelperTest, EachFailureCauseGivesItsOwnMessage) {
  // This is the copy source for every case; the faults touch only the destination folder.
  sandbox.writeFile("Users/ann/source.txt", "new bytes");
  const struct {
    const char* what;
    int error;
    uint32_t ops;
    std::u16string shown;
    bool asked;  // a Retry/Cancel question rather than a notice
  } cases[] = {
      {"disk full", ENOSPC, platform::kFsWrite, P("Users/ann/Site/a.txt") + u": disk full", false},
      {"over quota", EDQUOT, platform::kFsWrite, P("Users/ann/Site/a.txt") + u": disk full", false},
      {"name too long", ENAMETOOLONG, platform::kFsOpenWrite,
       P("Users/ann/Site/a.txt") + u": name too long", false},
      {"read-only volume", EROFS, platform::kFsOpenWrite,
       u"folder " + P("Users/ann/Site") + u" not writable (Read-only file system)", false},
      {"input/output error", EIO, platform::kFsWrite,
       P("Users/ann/Site/a.txt") + u" not written (Input/output error)", false},
      {"busy", EBUSY, platform::kFsWrite, u"file " + P("Users/ann/Site/a.txt") + u" busy", true},
  };
  // Each case gets its own UI and helper, so calls()[0] is that case's first message. The single
  // Cancel answers the busy question.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUI answers;
    answers.answerMessageBox(CZorbPlexarUI::kAnswerCancel);
    CZorbBusyFileHelper helper(&answers);
    CInstallCopyFile step(Colon(sandbox, "Users/ann/source.txt").Get(),
                          Colon(sandbox, "Users/ann/Site/a.txt").Get(), false, false);
    {
      platform::FaultInjectingFileSystem fs;
      platform::FileSystemOverride use(fs);
      // The copy writes a sibling first: every file of the folder fails.
      fs.failPath("/Site/", c.error, c.ops);
      EXPECT_FALSE(helper.RunWhileBusy(&step, Colon(sandbox, "Users/ann/Site/a.txt")));
    }
    ASSERT_FALSE(answers.calls().empty());
    EXPECT_EQ(answers.calls()[0].args[0], c.shown);
    // The second argument tells a Retry/Cancel question ("5") from a notice ("0"), as the asked
    // field expects.
    EXPECT_EQ(answers.calls()[0].args[1], c.asked ? u"5" : u"0");
    // Whichever call failed, undoing the copy must leave no a.txt behind.
    step.Undo();
    EXPECT_FALSE(sandbox.exists("Users/ann/Site/a.txt"));
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
