// Running hosts: asking them to quit, waiting for them, starting them
// again, and the notifications and responses sent to them.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/CZorbHostMessenger.h"
#include "engine/CZorbPlexar.h"
#include "engine/tests/ScriptedHost.h"
#include "extension/CZorbExtension.h"
#include "foundation/AppGlobals.h"
#include "foundation/CString.h"
#include "foundation/Logger.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/LogCapture.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/ScriptedUI.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;

using enginetest::ScriptedHost;
using testsupport::ScriptedUI;
using Question = ScriptedUI::Question;

using testsupport::LogToString;

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) out += unit < 0x80 ? static_cast<char>(unit) : '?';
  return out;
}

// Records what the engine asks of the messaging library.
class FakeMessenger : public CZorbHostMessenger {
 public:
  // The engine's reachability checks can be made to fail by setting instance to false, as one test
  // does.
  bool HasInstance() const override { return instance; }
  // Exact, case-sensitive match against runningTargets, so an empty list means no specifier counts
  // as running.
  bool IsRunning(const std::string& specifier) const override {
    for (const std::string& running : runningTargets)
      if (running == specifier) return true;
    return false;
  }
  int32_t RegisteredCount() const override { return static_cast<int32_t>(registered.size()); }
  // An index outside [0, RegisteredCount()) yields an empty string instead of reading past the
  // vector.
  std::string RegisteredSpecifier(int32_t index) const override {
    return index >= 0 && index < RegisteredCount() ? registered[static_cast<size_t>(index)]
                                                   : std::string();
  }
  // Every call is recorded before sendWorks is returned, so a test can check both what the engine
  // sent and how it reacts when sending fails.
  bool Send(const std::string& specifier, const std::string& body) override {
    sent.emplace_back(specifier, body);
    return sendWorks;
  }
  // Launching always reports success, so tests drive the retry loop only through what the host
  // says about running; the launched list counts the attempts.
  bool Launch(const std::string& specifier) override {
    launched.push_back(specifier);
    return true;
  }

  // Switches and recordings that tests set or read directly; a fresh fixture starts with a
  // reachable, working messenger and nothing registered or running.
  bool instance = true;
  bool sendWorks = true;
  std::vector<std::string> runningTargets;
  std::vector<std::string> registered;
  std::vector<std::pair<std::string, std::string>> sent;
  std::vector<std::string> launched;
};

// Each test gets its own messenger, scripted UI, engine and host; the sandbox supplies the clock
// whose sleeps the tests measure.
class RunningHosts : public testsupport::SandboxTest {
 protected:
  void SetUp() override {
    // The logger is reset first so everything the engine logs during the test can be read back
    // through Log().
    Logger::resetForTest(LogToString);
    CZorbHostMessenger::SetCurrent(&messenger);
    // The whole string table is saved before entries are overwritten, so TearDown can put it back
    // exactly.
    m_savedStrings = CString::g_DataMap;
    // The formats echo their own id around the argument, so a message shows which string was used;
    // 4198 with "Emberly 9" reads "4198[Emberly 9]".
    CString::g_DataMap[4198] = "4198[%s]";
    CString::g_DataMap[4205] = "4205[%s]";
    CString::g_DataMap[4208] = "4208[%s]";
    CString::g_DataMap[4209] = "4209";
    CString::g_DataMap[4210] = "4210";
    // The quit and retry questions expected below join 4213 with 4214 or 4215, giving "Lumen 11
    // runs. Quit Lumen 11?".
    CString::g_DataMap[4213] = "%s runs.";
    CString::g_DataMap[4214] = "Quit %s?";
    CString::g_DataMap[4215] = "Close %s?";
    // The messaging specifier and quit message are what FakeMessenger sees in IsRunning, Send and
    // Launch.
    host.m_arborName = u"lumen-11.0";
    host.m_quitMessage = u"-quit";
    // Globals are reset here and again in TearDown so a command-line run set by one test cannot
    // leak into the next.
    g_isInSuppressMode = false;
    g_exitCode = 0;
  }
  void TearDown() override {
    // The engine deletes the products of its registry; these are the test's.
    EngineAccess::products(engine).clear();
    g_isInSuppressMode = false;
    g_exitCode = 0;
    CString::g_DataMap = m_savedStrings;
    // The messenger is a fixture member, so the engine must stop pointing at it before the fixture
    // is destroyed.
    CZorbHostMessenger::SetCurrent(nullptr);
    Logger::finalize();
    Logger::resetForTest(nullptr);
    testsupport::CapturedLogStream() = nullptr;
  }
  // Each MessageBox call becomes "text #second argument", for example "Lumen 11 runs. Quit Lumen
  // 11? #258".
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const ScriptedUI::Call& call : ui.calls())
      if (call.name == "MessageBox")
        out.push_back(Narrow(call.args[0]) + " #" + Narrow(call.args[1]));
    return out;
  }
  std::string Log() const { return testsupport::CapturedLog(); }

  FakeMessenger messenger;
  ScriptedUI ui;
  // Members are built in declaration order, so ui exists before the engine receives its address.
  CZorbPlexar engine{&ui};
  ScriptedHost host{u"Lumen 11"};
  decltype(CString::g_DataMap) m_savedStrings;
};

// A host that is not running returns 0 with no question, send or relaunch flag; a null host
// returns 1.
TEST_F(RunningHosts, AHostThatDoesNotRunIsLeftAlone) {
  host.runs({false});
  bool relaunch = false;
  EXPECT_EQ(engine.HelpShutDownPointProduct(&host, relaunch, 5), 0);
  EXPECT_EQ(engine.HelpShutDownPointProduct(nullptr, relaunch, 5), 1);
  EXPECT_FALSE(relaunch);
  EXPECT_TRUE(ui.calls().empty());
  EXPECT_TRUE(messenger.sent.empty());
}

TEST_F(RunningHosts, AHostThatQuitsWithinTheWaitEndsItAtTheNextCheck) {
  // Running when asked, still at the first two checks, gone at the third.
  host.runs({true, true, true, true, false});
  // The queued answer goes to the single quit question; with it the quit message is sent once and
  // relaunch is set.
  ui.answerMessageBox(201);
  bool relaunch = false;
  EXPECT_EQ(engine.HelpShutDownPointProduct(&host, relaunch, 10), 0);
  EXPECT_TRUE(relaunch);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Lumen 11 runs. Quit Lumen 11? #258"});
  ASSERT_EQ(messenger.sent.size(), 1u);
  EXPECT_EQ(messenger.sent[0], std::make_pair(std::string("lumen-11.0"), std::string("-quit")));
  // 3000 ms is well under the limit of 10, showing the wait stops as soon as the host is seen gone
  // instead of running to its end.
  EXPECT_EQ(sandbox.clock().sleptMs(), 3000u);
}

// The host keeps running, so the quit wait runs out and the retry question follows; cancelling it
// returns 1 without setting relaunch.
TEST_F(RunningHosts, AHostThatNeverQuitsIsWaitedForAtMostTheTimeGivenThenAsked) {
  host.runs({true});
  ui.answerMessageBox(104);
  ui.answerMessageBox(CZorbPlexarUI::kAnswerCancel);
  bool relaunch = false;
  EXPECT_EQ(engine.HelpShutDownPointProduct(&host, relaunch, 4), 1);
  EXPECT_FALSE(relaunch);
  // The limit of 4 must give exactly 5000 ms of sleep, so any change to the wait's step or bound
  // shows up here.
  EXPECT_EQ(sandbox.clock().sleptMs(), 5000u);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Lumen 11 runs. Quit Lumen 11? #258",
                                                  "Lumen 11 runs. Close Lumen 11? #257"}));
}

// Cancel returns 1 from both questions, sends nothing and leaves relaunch as it was.
TEST_F(RunningHosts, CancellingEitherQuestionLeavesRelaunchAlone) {
  host.runs({true});
  ui.answerMessageBox(CZorbPlexarUI::kAnswerCancel);
  bool relaunch = false;
  EXPECT_EQ(engine.ConfirmQuitForRunningPorduct(&host, relaunch, 5), 1);
  ui.answerMessageBox(CZorbPlexarUI::kAnswerCancel);
  EXPECT_EQ(engine.ConfirmRetryForRunningPorduct(&host, relaunch), 1);
  EXPECT_FALSE(relaunch);
  EXPECT_TRUE(messenger.sent.empty());
}

// With no quit message nothing is sent and nothing is slept; each of the three answers leads to
// another check until the fourth sees the host gone.
TEST_F(RunningHosts, WithoutAQuitScriptThePersonIsAskedUntilTheHostIsClosed) {
  host.m_quitMessage.Empty();
  host.runs({true, true, true, false});
  ui.answerMessageBox(104);
  ui.answerMessageBox(104);
  ui.answerMessageBox(104);
  bool relaunch = false;
  EXPECT_EQ(engine.HelpShutDownPointProduct(&host, relaunch, 5), 0);
  EXPECT_TRUE(relaunch);
  EXPECT_EQ(Messages().size(), 3u);
  EXPECT_EQ(sandbox.clock().sleptMs(), 0u);
}

// In suppress mode an answer that never closes the host must still end with 1 after at most two
// questions, rather than asking forever.
TEST_F(RunningHosts, ACommandLineRunDoesNotWaitWithoutEnd) {
  g_isInSuppressMode = true;
  host.m_quitMessage.Empty();
  host.runs({true});
  // Whatever a run without a person answers, the host never goes away.
  ui.alwaysNumber(Question::MessageBox, 104);
  bool relaunch = false;
  EXPECT_EQ(engine.HelpShutDownPointProduct(&host, relaunch, 5), 1);
  EXPECT_FALSE(relaunch);
  EXPECT_LE(Messages().size(), 2u);
}

// After CancelWaits every wait returns 1 at once: no question, no launch and no sleep.
TEST_F(RunningHosts, ShuttingDownEndsTheWaitsAsCancelled) {
  host.runs({true});
  engine.CancelWaits();
  bool relaunch = false;
  EXPECT_EQ(engine.HelpShutDownPointProduct(&host, relaunch, 30), 1);
  EXPECT_EQ(engine.ConfirmRetryForRunningPorduct(&host, relaunch), 1);
  EXPECT_TRUE(ui.calls().empty());
  engine.launchPointProduct(&host);
  EXPECT_TRUE(messenger.launched.empty());
  EXPECT_EQ(sandbox.clock().sleptMs(), 0u);
}

// A host that never starts gets ten launches, with a one-second sleep between attempts but none
// after the last, hence 9000 ms.
TEST_F(RunningHosts, RelaunchTriesAtMostTenTimes) {
  host.runs({false});
  engine.launchPointProduct(&host);
  EXPECT_EQ(messenger.launched, std::vector<std::string>(10, "lumen-11.0"));
  EXPECT_EQ(sandbox.clock().sleptMs(), 9000u);

  // Started at the third look.
  messenger.launched.clear();
  // Here the third running check succeeds after two launches, so the loop stops early.
  host.runs({false, false, true});
  engine.launchPointProduct(&host);
  EXPECT_EQ(messenger.launched.size(), 2u);

  // Running already, or without a messaging name: nothing is launched.
  messenger.launched.clear();
  host.runs({true});
  engine.launchPointProduct(&host);
  host.m_arborName.Empty();
  engine.launchPointProduct(&host);
  engine.launchPointProduct(nullptr);
  EXPECT_TRUE(messenger.launched.empty());
  // Only the empty specifier is expected to log this; the running host and the null host are
  // skipped quietly.
  EXPECT_NE(Log().find("PDBEntry is empty in function launchPointProduct"), std::string::npos);
}

// The text is replaced whole, not appended to, for each operation; a null extension leaves it as
// it was and logs an error.
TEST_F(RunningHosts, TheNotificationTextByteForByte) {
  CZorbExtension extension;
  extension.m_name = u"Tool";
  extension.m_typeText = u"command";
  CString text = u"unchanged";
  engine.populateNotificationByExtensionAndProduct(&extension, CZorbPlexar::kNotifyUpdate, text);
  EXPECT_EQ(text, CString(u"Notification Operation=\"Update\" Name=\"Tool\" Type=\"command\""));
  engine.populateNotificationByExtensionAndProduct(&extension, CZorbPlexar::kNotifyDisable, text);
  EXPECT_EQ(text, CString(u"Notification Operation=\"Disable\" Name=\"Tool\" Type=\"command\""));
  CString untouched = u"as it was";
  engine.populateNotificationByExtensionAndProduct(nullptr, CZorbPlexar::kNotifyEnable, untouched);
  EXPECT_EQ(untouched, CString(u"as it was"));
  EXPECT_NE(Log().find("Unexpected error when populate notification message"), std::string::npos);

  // Sent as UTF-8 to a running host's specifier.
  extension.m_name = u"T\u00f6\u00f6l";
  messenger.runningTargets = {"lumen-11.0"};
  engine.populateNotificationByExtensionAndProduct(&extension, CZorbPlexar::kNotifyEnable, text);
  // The non-ASCII name must arrive as UTF-8, each ö becoming the two bytes C3 B6.
  engine.SendAKMessageToProduct(&host, text);
  ASSERT_EQ(messenger.sent.size(), 1u);
  EXPECT_EQ(messenger.sent[0].second,
            "Notification Operation=\"Enable\" Name=\"T\xc3\xb6\xc3\xb6l\" Type=\"command\"");
}

// The response carries the argument, the stored response code and the last error, and goes to the
// specifier of the product whose name matches the notification source.
TEST_F(RunningHosts, TheResponseGoesToTheHostThatAskedAndIsThenForgotten) {
  EngineAccess::products(engine).push_back(&host);
  messenger.runningTargets = {"lumen-11.0"};
  EngineAccess::notificationState(engine) = CZorbPlexar::kSourceByProductName;
  EngineAccess::notificationSource(engine) = u"Lumen 11";
  EngineAccess::responseCode(engine) = u"7";
  EngineAccess::lastError(engine) = u"It failed";
  engine.SendAKMessageToProduct(1);
  ASSERT_EQ(messenger.sent.size(), 1u);
  EXPECT_EQ(messenger.sent[0].first, "lumen-11.0");
  EXPECT_EQ(messenger.sent[0].second, "Response 1 7 It failed");
  // After sending, the pending state, source and code go back to their defaults, so one
  // notification gets at most one response.
  EXPECT_EQ(EngineAccess::notificationState(engine), CZorbPlexar::kNoPendingResponse);
  EXPECT_EQ(EngineAccess::notificationSource(engine), CString(u"UnKnown"));
  EXPECT_EQ(EngineAccess::responseCode(engine), CString(u"0"));

  // A product name that matches no installed product.
  EngineAccess::notificationState(engine) = CZorbPlexar::kSourceByProductName;
  // An unknown product name produces message 4198 naming it, and the pending state is still
  // cleared.
  EngineAccess::notificationSource(engine) = u"Emberly 9";
  ui.answerMessageBox(0);
  engine.SendAKMessageToProduct(1);
  EXPECT_EQ(Messages(), std::vector<std::string>{"4198[Emberly 9] #0"});
  EXPECT_EQ(EngineAccess::notificationState(engine), CZorbPlexar::kNoPendingResponse);
  // The host belongs to the test, so it is removed before the engine could delete it.
  EngineAccess::products(engine).clear();
}

// Every message box gets the default answer; the empty specifier, the host that is not running,
// the missing instance and the failed send must between them produce exactly these three boxes, in
// this order.
TEST_F(RunningHosts, AHostThatCannotBeReachedIsReported) {
  ui.always(Question::MessageBox, [](const ScriptedUI::Call&) { return ScriptedUI::Answer{}; });
  CString specifier;
  EXPECT_FALSE(engine.checkWhetherProductHasPDBEntryAndRunning(specifier));
  specifier = u"lumen-11.0";
  EXPECT_FALSE(engine.checkWhetherProductHasPDBEntryAndRunning(specifier));
  EXPECT_NE(Log().find("4208[lumen-11.0]"), std::string::npos);
  messenger.runningTargets = {"lumen-11.0"};
  messenger.instance = false;
  EXPECT_FALSE(engine.checkWhetherProductHasPDBEntryAndRunning(specifier));
  messenger.instance = true;
  messenger.sendWorks = false;
  engine.sendRealMessageToProduct(specifier, u"hello");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"4209 #0", "4210 #0", "4205[lumen-11.0] #0"}));
}

TEST_F(RunningHosts, RegisteredEntriesAndTheHostsThatHoldAFile) {
  messenger.registered = {"emberly-11.0", "lumen-11.0"};
  // Registered entries match only in full, so "lumen-11" does not match "lumen-11.0".
  EXPECT_TRUE(engine.IsExsitedPDBEntry(u"lumen-11.0"));
  EXPECT_FALSE(engine.IsExsitedPDBEntry(u"lumen-11"));
  host.m_installFolder = u"Disk:Applications:Lumen:";
  EngineAccess::products(engine).push_back(&host);
  CString holder;
  host.runs({false});
  // A file inside the install folder names its product only while that product runs; otherwise the
  // holder stays empty.
  engine.getOwnFileAndRunningProduct(u"Disk:Applications:Lumen:x.dll", holder);
  EXPECT_EQ(holder.GetLength(), 0);
  host.runs({true});
  engine.getOwnFileAndRunningProduct(u"Disk:Applications:Lumen:x.dll", holder);
  EXPECT_EQ(holder, CString(u"Lumen 11"));
  CString specifier = u"stale";
  // The output is cleared when nothing matches, and product names compare with case, so "lumen 11"
  // finds nothing.
  engine.caculatePDBEntryNameByProductName(u"lumen 11", specifier);
  EXPECT_EQ(specifier.GetLength(), 0) << "names compare exactly";
  engine.caculatePDBEntryNameByProductName(u"Lumen 11", specifier);
  EXPECT_EQ(specifier, CString(u"lumen-11.0"));
  EngineAccess::products(engine).clear();
}

TEST_F(RunningHosts, ABusyFileNamesTheRunningHostThatHoldsIt) {
  CString::g_DataMap[4023] = "4023[%s|%s|%s]";
  CString::g_DataMap[4046] = "4046[%s]";
  host.m_installFolder = u"Disk:Applications:Lumen:";
  host.runs({true});
  EngineAccess::products(engine).push_back(&host);
  ui.answerMessageBox(CZorbPlexarUI::kAnswerCancel);
  // With the holder running, the flag selects between message 4023, which names the file and the
  // host, and 4046, which names only the file.
  EXPECT_EQ(engine.HelpUserFreeFile(u"Disk:Applications:Lumen:x.dll", false),
            CZorbPlexarUI::kAnswerCancel);
  ui.answerMessageBox(CZorbPlexarUI::kAnswerRetry);
  EXPECT_EQ(engine.HelpUserFreeFile(u"Disk:Applications:Lumen:x.dll", true),
            CZorbPlexarUI::kAnswerRetry);
  // The file as a person types it.
  const std::string file = sandbox.posix("Applications/Lumen/x.dll");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"4023[" + file + "|Lumen 11|Lumen 11] #5",
                                                  "4046[" + file + "] #5"}));
  // Retry gives whoever holds the file five seconds, on the test's clock.
  EXPECT_EQ(sandbox.clock().sleptMs(), 5000u);
}

TEST_F(RunningHosts, ABusyFolderNamesTheRunningHostThatHoldsIt) {
  CString::g_DataMap[4189] = "4189[%s]";
  CString::g_DataMap[4221] = "4221[%s|%s|%s]";
  host.m_installFolder = u"Disk:Applications:Lumen:";
  EngineAccess::products(engine).push_back(&host);
  host.runs({true});
  ui.answerMessageBox(CZorbPlexarUI::kAnswerRetry);
  // A running holder gives 4221 with its name; with no running holder, 4189 names only the folder.
  EXPECT_EQ(engine.HelpUserFreeFolder(u"Disk:Applications:Lumen:Plug-ins"),
            CZorbPlexarUI::kAnswerRetry);
  host.runs({false});
  ui.answerMessageBox(CZorbPlexarUI::kAnswerCancel);
  EXPECT_EQ(engine.HelpUserFreeFolder(u"Disk:Applications:Lumen:Plug-ins"),
            CZorbPlexarUI::kAnswerCancel);
  const std::string folder = sandbox.posix("Applications/Lumen/Plug-ins");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"4221[" + folder + "|Lumen 11|Lumen 11] #5",
                                                  "4189[" + folder + "] #5"}));
  EXPECT_EQ(sandbox.clock().sleptMs(), 5000u) << "only Retry waits";
}

TEST_F(RunningHosts, TheProductThatHoldsAFileDecidesWhetherItMayGo) {
  host.m_installFolder = u"Disk:Applications:Lumen:";
  host.m_canDelete = false;
  EngineAccess::products(engine).push_back(&host);
  // A file under a product's install folder is kept or let go as that product decides; a file
  // outside every install folder may always be deleted.
  EXPECT_FALSE(engine.CanDeleteFile(u"Disk:Applications:Lumen:Configuration:x.htm"));
  EXPECT_TRUE(engine.CanDeleteFile(u"Disk:Users:ann:x.htm"));
  host.m_canDelete = true;
  EXPECT_TRUE(engine.CanDeleteFile(u"Disk:Applications:Lumen:Configuration:x.htm"));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
