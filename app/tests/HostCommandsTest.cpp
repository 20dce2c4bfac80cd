// The send-message, error-report and help commands.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/CCommandFactory.h"
#include "app/PlexarEngine.h"
#include "app/tests/MovieTestSupport.h"
#include "foundation/Logger.h"
#include "platform/help/VeskoHelpClient.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/LogCapture.h"
#include "testsupport/StreamCapture.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;

using Texts = std::vector<std::string>;

// Each test gets its own engine, with the log captured into a string and the help client's
// recorded state cleared. TearDown shuts down in reverse: it resets help, finalizes the logger,
// drops the capture, then runs the base teardown.
class HostCommands : public movietest::MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    Logger::resetForTest(testsupport::LogToString);
    // Commands reach the engine through the front controller's manager, so it must point at this
    // fixture's engine before any command runs.
    CTAMBFrontController::m_manager = &m_engine;
    // The help client's last record and scripted results persist between calls, so they are
    // cleared on both sides of each test.
    platform::help::resetForTest();
  }
  void TearDown() override {
    platform::help::resetForTest();
    Logger::finalize();
    Logger::resetForTest(nullptr);
    // The captured stream is dropped after the logger is reset, so the next fixture starts with no
    // capture attached.
    testsupport::CapturedLogStream() = nullptr;
    MovieTest::TearDown();
  }

  // Parses [id, args...] and runs the command; what it sent to the movie.
  std::vector<movietest::Sent> run(const char* call, const Texts& args) {
    // Clearing the sink first makes the returned list hold only this command's messages.
    m_sink.clear();
    std::unique_ptr<CBrioCommand> command = CCommandFactory::getInstance()->getCommand(call);
    EXPECT_TRUE(command) << call;
    if (!command) return {};
    // The request id "-7" goes in both as argument 0 and as the request id. For example, args
    // {"1","Host"} become {"-7","1","Host"}, and every reply starts with "-7".
    Texts all{"-7"};
    all.insert(all.end(), args.begin(), args.end());
    command->setRequestId("-7");
    command->setArguments(makeArguments(all));
    EXPECT_TRUE(command->parseArguments());
    command->execute();
    return m_sink.sent();
  }
  // Expects exactly one message and returns its arguments. It returns an empty list when nothing
  // was sent, so the comparison fails instead of indexing an empty vector.
  Texts reply(const char* call, const Texts& args) {
    const auto sent = run(call, args);
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? Texts{} : sent[0].args;
  }
  CZorbPlexar& plexar() { return m_engine.plexar(); }

  movietest::RecordingSink m_sink;
  PlexarEngine m_engine;
};

// Each case answers "2". The "too few" case has four arguments after the id, five items in all,
// which is under the six the command checks for.
TEST_F(HostCommands, SendMessageNeedsAKnownSourceType) {
  struct Case {
    const char* name;
    Texts args;
  };
  for (const Case& c : {Case{"too few", {"1", "Host", "3", "err"}},
                        Case{"unknown type", {"7", "Host", "3", "err", "msg"}},
                        Case{"no type", {"", "Host", "3", "err", "msg"}}}) {
    SCOPED_TRACE(c.name);
    // Zeroed before each case, so any write by a rejected call would show.
    g_exitCode = 0;
    EXPECT_EQ(reply("externalSendAKMessage", c.args), (Texts{"-7", "2"}));
    // Nothing of the call was taken.
    EXPECT_EQ(g_exitCode.load(), 0);
    EXPECT_EQ(EngineAccess::lastError(plexar()).GetLength(), 0);
  }
  EXPECT_NE(testsupport::CapturedLog().find("Arguments are less than 6"), std::string::npos);
}

TEST_F(HostCommands, SendMessageFillsTheResponseAndTheExitCode) {
  struct Case {
    const char* exitText;
    int32_t exitCode;
  };
  // The expected values show how the exit text is read. "0" and "" keep the preset 11, a leading
  // number is taken ("12abc" gives 12), and "abc" gives 0.
  for (const Case& c : {Case{"0", 11}, Case{"", 11}, Case{"3", 3}, Case{"-2", -2},
                        Case{"12abc", 12}, Case{"abc", 0}}) {
    SCOPED_TRACE(c.exitText);
    // Preset to 11, so a case that leaves the exit code alone can be told apart from one that sets
    // it.
    g_exitCode = 11;
    EngineAccess::lastError(plexar()).Empty();
    // A host nobody runs: the engine gives the response up once it tried.
    EXPECT_EQ(reply("externalSendAKMessage", {"0", "nohost-1.0", c.exitText, "broke", "done"}),
              (Texts{"-7", "0"}));
    EXPECT_EQ(g_exitCode.load(), c.exitCode);
    // Whatever the exit text, no response is left pending afterwards and the source reads
    // "UnKnown".
    EXPECT_EQ(EngineAccess::notificationState(plexar()), CZorbPlexar::kNoPendingResponse);
    EXPECT_EQ(EngineAccess::notificationSource(plexar()), CString(u"UnKnown"));
  }
}

TEST_F(HostCommands, TheErrorReportBecomesTheLastErrorAndGoesToStandardErrorOnlyWhenSuppressed) {
  testsupport::StreamCapture unsuppressed(STDERR_FILENO);
  // The &apos; entities are decoded before the text becomes the last error.
  EXPECT_EQ(reply("externalUpdateBrioErrorMessageToCLI", {"It&apos;s &apos;broken&apos;"}),
            (Texts{"-7", "0"}));
  EXPECT_EQ(unsuppressed.take(), "");
  EXPECT_EQ(EngineAccess::lastError(plexar()), CString(u"It's 'broken'"));

  g_isInSuppressMode = true;
  testsupport::StreamCapture suppressed(STDERR_FILENO);
  EXPECT_EQ(reply("externalUpdateBrioErrorMessageToCLI", {"Gr\xC3\xBC\xC3\x9F"}),
            (Texts{"-7", "0"}));
  // A call with no message still answers "0". It writes nothing to standard error and leaves the
  // last error as the previous call set it, but it logs the short-argument line.
  EXPECT_EQ(reply("externalUpdateBrioErrorMessageToCLI", {}), (Texts{"-7", "0"}));
  // The echoed bytes match the argument exactly, followed by one newline.
  EXPECT_EQ(suppressed.take(), "Gr\xC3\xBC\xC3\x9F\n");
  EXPECT_EQ(EngineAccess::lastError(plexar()), CString(u"Gr\u00FC\u00DF"));
  EXPECT_NE(testsupport::CapturedLog().find("Arguments are less than 2"), std::string::npos);
}

// The help command sends no reply at all. An empty locale becomes "en_us", and a longer code is
// cut to nine characters: "a_much_longer_code" becomes "a_much_lo".
TEST_F(HostCommands, HelpOpensTheHomePageInTheStartUpLocaleWithoutAnswering) {
  struct Case {
    const char16_t* locale;
    const char* sent;
  };
  for (const Case& c :
       {Case{u"", "en_us"}, Case{u"de_de", "de_de"}, Case{u"a_much_longer_code", "a_much_lo"}}) {
    SCOPED_TRACE(c.sent);
    CStartupCLIParser::getInstance()->setLocaleCode(c.locale);
    EXPECT_TRUE(run("externalShowHelp", {}).empty());
    const platform::help::Record record = platform::help::lastRecord();
    EXPECT_EQ(record.applicationKey, "Plexar_3.0");
    EXPECT_EQ(record.locale, c.sent);
    EXPECT_EQ(record.page, "GB_HOME");
  }
  struct Outcome {
    int32_t init, display;
    const char* logged;
  };
  // The pair is the help client's init and display results. Display 7 logs both an error and the
  // missing-page text, any other nonzero display logs "UnKnown error", and a nonzero init logs the
  // initialization failure.
  for (const Outcome& o : {Outcome{0, 0, "Launch help Success"}, Outcome{0, 7, "[ERROR]"},
                           Outcome{0, 7, " PageID does not exist "},
                           Outcome{0, 42, "UnKnown error "}, Outcome{0, -1, "UnKnown error "},
                           Outcome{3, 0, "Could not initialize help client library"}}) {
    SCOPED_TRACE(o.logged);
    // The logger is restarted for each outcome so that the search looks at that case's text.
    Logger::finalize();
    Logger::resetForTest(testsupport::LogToString);
    platform::help::setResultsForTest(o.init, o.display);
    EXPECT_TRUE(run("externalShowHelp", {}).empty());
    EXPECT_NE(testsupport::CapturedLog().find(o.logged), std::string::npos)
        << testsupport::CapturedLog();
  }
  // The startup parser is a singleton, so its locale is put back to empty for later tests.
  CStartupCLIParser::getInstance()->setLocaleCode(u"");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
