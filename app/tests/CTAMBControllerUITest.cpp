/*
 * Tests the UI adapter that turns the engine's dialogs, prompts and progress into "brioCallBack"
 * questions to the movie. A question is sent only while a command is set as current. It carries
 * that command's request id and a numeric kind, and its answer is read from the command's
 * arguments. Without a command, or after cancelAllWaits, the adapter answers by itself and sends
 * nothing. The fixture installs the adapter on the engine and wraps work in inCommand. The last
 * test checks the console UI's built-in answers.
 */
#include "app/CTAMBControllerUI.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/CManagerConsoleUI.h"
#include "app/tests/MovieTestSupport.h"
#include "platform/os/ColonPath.h"
#include "platform/os/PlatformConfig.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/StreamCapture.h"

namespace {
namespace PLEXAR_UNITY_ID {

using movietest::MovieTest;
using movietest::RecordingSink;
using movietest::ScriptedCommand;
using movietest::Sent;

class ControllerUI : public MovieTest {
 protected:
  // The engine must use this adapter so that its calls reach the sink; every sent message should
  // begin with the id m1.
  void SetUp() override {
    MovieTest::SetUp();
    engine.SetUI(&ui);
    cmd.setRequestId("m1");
  }
  // Runs the work as the current command.
  void inCommand(const std::function<void()>& work) {
    ui.setCurrentCommand(&cmd);
    work();
    ui.setCurrentCommand(nullptr);
  }
  // Keeps only each message's arguments, so whole sequences compare at once.
  std::vector<std::vector<std::string>> sentArgs() const {
    std::vector<std::vector<std::string>> out;
    for (const Sent& s : sink.sent()) out.push_back(s.args);
    return out;
  }

  CTAMBControllerUI ui;
  ScriptedCommand cmd{"test", nullptr};
  RecordingSink sink;
};

// With no command there is nobody to ask, so the answer depends only on the type: 4 gives 6, 6 and
// 8 give 10, and 0, 1 and 5 give 11.
TEST_F(ControllerUI, MessageBoxWithoutACommandAnswersByType) {
  const struct {
    unsigned type;
    int answer;
  } cases[] = {{4, 6}, {6, 10}, {8, 10}, {0, 11}, {1, 11}, {5, 11}};
  for (const auto& c : cases) EXPECT_EQ(ui.MessageBox(u"text", c.type, false), c.answer) << c.type;
  EXPECT_TRUE(sink.sent().empty());
}

// Angle brackets become apostrophes, so "<b>" is sent as "'b'" and "</b>" as "'/b'". The type 4
// follows kind 8, and the answer "7" is returned as is.
TEST_F(ControllerUI, MessageBoxAsksTheMovieWithMarkupTurnedIntoApostrophes) {
  sink.answerWith({"7"});
  int answer = 0;
  inCommand([&] { answer = ui.MessageBox(u"Replace <b>file</b>?", 4, false); });
  EXPECT_EQ(answer, 7);
  ASSERT_EQ(sink.sent().size(), 1u);
  EXPECT_EQ(sink.sent()[0].name, "brioCallBack");
  EXPECT_EQ(sink.sent()[0].args,
            (std::vector<std::string>{"m1", "8", "4", "Replace 'b'file'/b'?"}));

  // A message of the strings file goes with its id and the texts of its
  // places, whole: the movie decides by these.
  inCommand([&] {
    // Only the main text is rewritten. The id 4020 and the place texts follow it unchanged, and an
    // empty place still goes as an empty text.
    answer = ui.MessageBoxFor({4020, {CString(u"A <b>"), CString(u"")}}, u"Older <b>?", 4, false);
  });
  ASSERT_EQ(sink.sent().size(), 2u);
  EXPECT_EQ(sink.sent()[1].args,
            (std::vector<std::string>{"m1", "8", "4", "Older 'b'?", "4020", "A <b>", ""}));
}

// In suppress mode an error notice goes to standard error as UTF-8 with a line feed and is kept as
// the engine's lastError.
TEST_F(ControllerUI, AnErrorNoticeIsLoggedKeptAndInSuppressModeEveryNoticeIsPrinted) {
  g_isInSuppressMode = true;
  sink.answerWith({"0"});
  testsupport::StreamCapture errorNotice(STDERR_FILENO);
  inCommand([&] { ui.MessageBox(u"Install failed: d\u00e9j\u00e0", 0, true); });
  const std::string printed = errorNotice.take();
  EXPECT_NE(printed.find("Install failed: d\xC3\xA9j\xC3\xA0\n"), std::string::npos) << printed;
  EXPECT_EQ(engine.lastError, CString(u"Install failed: d\u00e9j\u00e0"));
  // Still asked: the movie shows it too.
  EXPECT_EQ(sink.sent().size(), 1u);

  // A notice that is no error (a restart, a migration that left packages)
  // is printed too, once, with or without a command.
  sink.answerWith({"0"});
  testsupport::StreamCapture notices(STDERR_FILENO);
  inCommand([&] { ui.MessageBox(u"Restart Loomwright.", 0, false); });
  // Outside a command the notice is still printed, although nothing is sent.
  ui.MessageBox(u"Not migrated: a.yxp.", 0, false);
  EXPECT_EQ(notices.take(), "Restart Loomwright.\nNot migrated: a.yxp.\n");

  // With suppress mode off nothing is printed, error or not.
  g_isInSuppressMode = false;
  testsupport::StreamCapture quiet(STDERR_FILENO);
  inCommand([&] { ui.MessageBox(u"quiet", 0, true); });
  inCommand([&] { ui.MessageBox(u"quiet too", 0, false); });
  EXPECT_EQ(quiet.take().find("quiet"), std::string::npos);
}

// After shutdown each question returns its negative answer without waiting. Type 4 gives No, types
// 8 and 5 give Cancel, and the yes/no questions give false. The locale is cleared rather than
// kept.
TEST_F(ControllerUI, AfterShutdownQuestionsAnswerCancelNoOrFalse) {
  CRequestIdManager::getInstance()->cancelAllWaits();
  inCommand([&] {
    EXPECT_EQ(ui.MessageBox(u"q", 4, false), CZorbPlexarUI::kAnswerNo);
    EXPECT_EQ(ui.MessageBox(u"q", 8, false), CZorbPlexarUI::kAnswerCancel);
    EXPECT_EQ(ui.MessageBox(u"q", 5, false), CZorbPlexarUI::kAnswerCancel);
    EXPECT_FALSE(ui.ConfirmInstall(u"a", u"b"));
    CString locale(u"kept?");
    EXPECT_FALSE(ui.PromptForLocale(u"P", u"E", {CString(u"en_US")}, locale));
    EXPECT_EQ(locale, CString());
    EXPECT_FALSE(ui.Supports(u"P", u"P", u"1", u"2", false, false, 0));
    EXPECT_FALSE(ui.CreateKXIFromStandaloneWBXS(u"f", u"p", u"t"));
    EXPECT_EQ(ui.ShowFailedPrimaryProduct(u"P"), CZorbPlexarUI::kAnswerCancel);
  });
  EXPECT_TRUE(sink.sent().empty());
}

// UpdateProgress adds its steps to a running count: 1, then 1, then 2 of a total of 4 give 25, 50
// and 100. After HideProgress the count starts again, so 1 gives 25. The product-count variant
// here sends 50 and 100 for 2 and 4 of 4, with one more text after the percentage.
TEST_F(ControllerUI, ProgressIsSentOncePerPercentage) {
  ui.SetProgressCount(4);
  EXPECT_EQ(ui.getTotalProgressCount(), 4);
  inCommand([&] {
    ui.ShowProgress(u"t", u"x", false);
    ui.UpdateProgress(1);
    ui.UpdateProgress(1);
    ui.UpdateProgress(2);
    ui.HideProgress();
    ui.UpdateProgress(1);
    ui.UpdateProgressWithPriProductCount(2, 0);
    ui.UpdateProgressWithPriProductCount(4, 3);
  });
  EXPECT_EQ(sentArgs(), (std::vector<std::vector<std::string>>{{"m1", "9", "25"},
                                                               {"m1", "9", "50"},
                                                               {"m1", "9", "100"},
                                                               {"m1", "9", "25"},
                                                               {"m1", "9", "50", "1"},
                                                               {"m1", "9", "100", "3"}}));
}

// A total of zero or below sends nothing. Without a current command, even a valid total sends
// nothing.
TEST_F(ControllerUI, ProgressWithoutATotalOrACommandSendsNothing) {
  inCommand([&] {
    ui.SetProgressCount(0);
    ui.UpdateProgress(3);
    ui.SetProgressCount(-2);
    ui.UpdateProgressWithPriProductCount(1, 1);
  });
  ui.SetProgressCount(4);
  ui.UpdateProgress(2);
  ui.HideProgress();
  EXPECT_TRUE(sink.sent().empty());
}

// Kind 5 goes with the four texts, both flags as "1"/"0", and the mode. Modes 7 and 0 both go out
// as "0". Any single answer other than "1" counts as supported ("x" too), while an answer holding
// only the id does not.
TEST_F(ControllerUI, SupportsSendsTheRequirementAndReadsTheAnswer) {
  const struct {
    int mode;
    const char* modeText;
    std::vector<std::string> answer;
    bool supported;
  } cases[] = {
      {1, "1", {"0"}, true},
      {2, "2", {"1"}, false},
      {7, "0", {"x"}, true},
      {0, "0", {}, false},  // only the id: not supported
  };
  for (const auto& c : cases) {
    sink.clear();
    sink.answerWith(c.answer);
    bool supported = !c.supported;
    inCommand([&] {
      supported = ui.Supports(u"Loomwright", u"Loomwright", u"9", u"11", true, false, c.mode);
    });
    EXPECT_EQ(supported, c.supported) << c.mode;
    ASSERT_EQ(sink.sent().size(), 1u);
    EXPECT_EQ(sink.sent()[0].args, (std::vector<std::string>{"m1", "5", "Loomwright", "Loomwright",
                                                             "9", "11", "1", "0", c.modeText}));
  }
}

// Kind 10 goes with the two names and every offered locale. The locale is set only on "0" followed
// by a name; any other answer clears it to empty rather than keeping "old".
TEST_F(ControllerUI, LocalePromptAnswers) {
  const struct {
    std::vector<std::string> answer;
    bool ok;
    const char16_t* locale;
  } cases[] = {
      {{"0", "de_DE"}, true, u"de_DE"},
      {{"0"}, false, u""},
      {{"1", "de_DE"}, false, u""},
      {{}, false, u""},
  };
  for (const auto& c : cases) {
    sink.clear();
    sink.answerWith(c.answer);
    CString locale(u"old");
    bool ok = false;
    inCommand([&] {
      ok = ui.PromptForLocale(u"Emberly", u"Ext", {CString(u"en_US"), CString(u"de_DE")}, locale);
    });
    EXPECT_EQ(ok, c.ok) << testing::PrintToString(c.answer);
    EXPECT_EQ(locale, CString(c.locale));
    EXPECT_EQ(sink.sent()[0].args,
              (std::vector<std::string>{"m1", "10", "Emberly", "Ext", "en_US", "de_DE"}));
  }
}

// The bundle description succeeds only on exactly "0". The failed primary product returns the
// number answered (6). The required products go out as kind 4 with each product text, and an empty
// answer is enough for them.
TEST_F(ControllerUI, BundleDescriptionAndFailedPrimaryAndRequiredProducts) {
  const struct {
    std::vector<std::string> answer;
    bool ok;
  } kxi[] = {{{"0"}, true}, {{"0", "x"}, false}, {{"1"}, false}, {{}, false}};
  for (const auto& c : kxi) {
    sink.answerWith(c.answer);
    bool ok = !c.ok;
    inCommand([&] { ok = ui.CreateKXIFromStandaloneWBXS(u"/f", u"pkg", u"third"); });
    EXPECT_EQ(ok, c.ok) << testing::PrintToString(c.answer);
  }
  sink.clear();
  sink.answerWith({"6"});
  int primary = 0;
  inCommand([&] { primary = ui.ShowFailedPrimaryProduct(u"Lumen"); });
  EXPECT_EQ(primary, 6);
  sink.answerWith({});
  inCommand([&] { ui.ShowRequiredProducts({CString(u"Lumen 11"), CString(u"Emberly 10")}); });
  EXPECT_EQ(sentArgs(), (std::vector<std::vector<std::string>>{
                            {"m1", "3", "Lumen"}, {"m1", "4", "Lumen 11", "Emberly 10"}}));

  // Without a running command nothing can be asked.
  sink.clear();
  EXPECT_FALSE(ui.CreateKXIFromStandaloneWBXS(u"/f", u"pkg", u"third"));
  // Without a command, this answers Yes, whereas after shutdown it answers Cancel.
  EXPECT_EQ(ui.ShowFailedPrimaryProduct(u"Lumen"), CZorbPlexarUI::kAnswerYes);
  ui.ShowRequiredProducts({CString(u"x")});
  EXPECT_FALSE(ui.ConfirmInstall(u"a", u"b"));
  EXPECT_TRUE(sink.sent().empty());
}

// Kind 7, the title, then the text.
TEST_F(ControllerUI, ConfirmationAsksWithBothTexts) {
  sink.answerWith({"0"});
  bool ok = false;
  inCommand([&] { ok = ui.ConfirmInstall(u"Licence", u"Accept?"); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(sentArgs(), (std::vector<std::vector<std::string>>{{"m1", "7", "Licence", "Accept?"}}));
}

// The caller gives and gets colon paths, while the movie sends and receives POSIX paths; the
// sandbox maps one form to the other. A file is written so that the chosen folder exists in the
// sandbox.
TEST_F(ControllerUI, FolderPromptTravelsAsPosixPathsBothWays) {
  testsupport::SandboxMachine sandbox;
  sandbox.writeFile("Users/ann/chosen/keep.txt", "x");
  sink.setResponder([&](const Sent&) {
    return std::optional<std::vector<std::string>>({"0", sandbox.posix("Users/ann/chosen")});
  });
  CString chosen;
  bool ok = false;
  inCommand([&] {
    ok = ui.PromptForFolder(u"Where?", CString(sandbox.colon("Users/ann/default").c_str()), false,
                            chosen);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(std::u16string(chosen.Get()), sandbox.colon("Users/ann/chosen"));
  ASSERT_EQ(sink.sent().size(), 1u);
  EXPECT_EQ(sink.sent()[0].args,
            (std::vector<std::string>{"m1", "6", "Where?", sandbox.posix("Users/ann/default")}));

  // The token whose folder is asked for goes with the title's message id.
  inCommand([&] {
    // The title's message id and its place texts follow the default folder.
    ok = ui.PromptForFolderFor({4106, {CString(u"brushes")}}, u"Choose brushes",
                               CString(sandbox.colon("Users/ann/default").c_str()), chosen);
  });
  ASSERT_EQ(sink.sent().size(), 2u);
  EXPECT_EQ(sink.sent()[1].args,
            (std::vector<std::string>{"m1", "6", "Choose brushes",
                                      sandbox.posix("Users/ann/default"), "4106", "brushes"}));

  // Refused: false, the folder unchanged.
  sink.answerWith({"1"});
  CString untouched(u"before");
  inCommand([&] { ok = ui.PromptForFolder(u"Where?", u"", false, untouched); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(untouched, CString(u"before"));
  // Without a running command: false at once.
  EXPECT_FALSE(ui.PromptForFolder(u"Where?", u"", false, untouched));
}

// A folder question proposes only a folder that lasts: none without a
// default, none in the temporary root (where every run's work folder
// lies), and proposing one makes nothing on disk.
TEST_F(ControllerUI, AFolderPromptProposesNoFolderTheProgramRemovesAndMakesNone) {
  // The temporary proposal lies under the platform's temp root, converted to colon form like any
  // path the engine passes. The first two cases go out as an empty folder, the third as its POSIX
  // path.
  testsupport::SandboxMachine sandbox;
  const std::optional<std::u16string> temporary = platform::posixToColon(
      platform::PlatformConfig::current().tempRootFolder() + "/work/1-2/Tools");
  ASSERT_TRUE(temporary);
  sink.answerWith({"1"});
  const struct {
    const char* what;
    std::u16string proposed;
    std::string sent;
  } cases[] = {
      {"no default", u"", ""},
      {"in the temporary root", *temporary, ""},
      {"the extension's own", sandbox.colon("Users/ann/Tools"), sandbox.posix("Users/ann/Tools")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CString chosen;
    inCommand(
        [&] { (void)ui.PromptForFolder(u"Where?", CString(c.proposed.c_str()), false, chosen); });
    EXPECT_EQ(sentArgs().back(), (std::vector<std::string>{"m1", "6", "Where?", c.sent}));
  }
  // Proposing the third folder did not create it.
  EXPECT_FALSE(std::filesystem::exists(sandbox.posix("Users/ann/Tools")));
}

// Only the pure members are stubbed, so every other answer checked here is the console UI's own.
TEST(ManagerConsoleUI, AnswersYesAndShowsNothing) {
  struct Console final : CManagerConsoleUI {
    int MessageBox(const char16_t*, unsigned int, bool) const override { return -1; }
    bool PromptForLocale(CString, CString, CZorbTypedVector<CString>, CString&) const override {
      return false;
    }
    bool CreateKXIFromStandaloneWBXS(CString, CString, CString) const override { return false; }
    int getTotalProgressCount() override { return 0; }
    bool Supports(CString, CString, CString, CString, bool, bool, int) override { return false; }
    bool validation(CZorbTypedVector<CString>, CZorbTypedVector<CString>&) const override {
      return false;
    }
    void ShowRequiredProducts(CZorbTypedVector<CString>) override {}
  } console;
  // Called through a base reference, because the struct's own MessageBox override hides the base's
  // other overloads; the two-argument form then gives 0, not the stub's -1.
  const CManagerConsoleUI& quiet = console;
  EXPECT_EQ(quiet.MessageBox(u"x", 4u), 0);
  EXPECT_TRUE(console.ConfirmInstall(u"a", u"b"));
  CString folder(u"kept");
  EXPECT_TRUE(console.PromptForFolder(u"t", u"d", false, folder));
  EXPECT_EQ(folder, CString(u"kept"));
  CZorbPlexarUI::AdminInstallType type = CZorbPlexarUI::kInstallForAllUsers;
  EXPECT_TRUE(console.GetInstallType(type));
  EXPECT_EQ(type, CZorbPlexarUI::kInstallForAllUsers);
  // The folder and the install type are left as they were, and the failed primary product is
  // accepted with Yes.
  EXPECT_EQ(console.ShowFailedPrimaryProduct(u"p"), CZorbPlexarUI::kAnswerYes);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
