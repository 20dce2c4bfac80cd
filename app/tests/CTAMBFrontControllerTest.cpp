/*
 * Tests the front controller that turns the movie's calls into commands, answers the movie, and
 * runs the start-up hand-shake. The FrontController fixture points the controller's static
 * executor at a QueueingExecutor and registers two scripted commands, so a test can dispatch a
 * call and then inspect what was queued. A RecordingSink records each request the controller sends
 * to the movie and can answer it, either with a fixed answer or through a responder. The Handshake
 * fixture saves and restores the app path and locale around Initialize, which sends the suppress,
 * locale-list, locale-parse and locale-set requests in that order.
 */
#include "app/CTAMBFrontController.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CCommandFactory.h"
#include "app/CTAMBControllerUI.h"
#include "app/CommandExecutor.h"
#include "app/tests/MovieTestSupport.h"
#include "foundation/AppGlobals.h"
#include "foundation/CZorbOS.h"
#include "foundation/ExitStatus.h"
#include "platform/tamb/MainLoop.h"
#include "platform/tamb/MovieCalls.h"
#include "platform/tamb/Player.h"
#include "platform/tamb/ScriptMovie.h"
#include "transaction/CZorbInstallTransaction.h"

namespace {
namespace PLEXAR_UNITY_ID {

using movietest::movieCall;
using movietest::MovieTest;
using movietest::RecordingSink;
using movietest::ScriptedCommand;
using movietest::Sent;

// Keeps what it is given instead of running it.
class QueueingExecutor final : public CommandExecutor {
 public:
  // Reports a running worker so that the controller goes on to post commands, although none is
  // ever run.
  bool start() override { return true; }
  // Null commands are skipped, so the size of queued is the number of real commands the controller
  // posted, in posting order.
  void postMessage(std::unique_ptr<CBrioCommand> cmd) override {
    if (cmd) queued.push_back(std::move(cmd));
  }
  // Main-thread requests are handed straight to MovieConnection::post instead of being held, so
  // replies meant for the movie still reach it.
  void postMessageToMainThread(std::unique_ptr<request_t> request) override {
    MovieConnection::post(std::move(request));
  }
  bool getThreadID(std::thread::id*) override { return true; }

  std::vector<std::unique_ptr<CBrioCommand>> queued;
};

// Reads every argument's text by index, keeping order, so tests can compare decoded arguments as
// plain strings.
std::vector<std::string> texts(const CBrioCommand& cmd) {
  std::vector<std::string> out;
  for (size_t i = 0; i < cmd.argumentCount(); ++i) out.push_back(cmd.argumentText(i));
  return out;
}

class FrontController : public MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    // testCommand accepts its arguments; testRefuses is built with false and is what the dropping
    // test shows being refused.
    CCommandFactory::getInstance()->registerCommand(
        [] { return std::make_unique<ScriptedCommand>("testCommand", nullptr); });
    CCommandFactory::getInstance()->registerCommand(
        [] { return std::make_unique<ScriptedCommand>("testRefuses", nullptr, false); });
    // The executor pointer is static and some tests set it to nullptr, so it is reset here before
    // each test.
    CTAMBFrontController::m_CommandExecutor = &executor;
  }
  void TearDown() override {
    // The factory is a singleton, so the names are removed to keep them out of later tests.
    CCommandFactory::getInstance()->unregisterCommand("testCommand");
    CCommandFactory::getInstance()->unregisterCommand("testRefuses");
    MovieTest::TearDown();
  }
  // Builds a string-argument request with movieCall and dispatches it at once, on this thread.
  void dispatch(const std::string& name, const std::vector<std::string>& args) {
    auto request = movieCall(name, args);
    CTAMBFrontController::getInstance()->dispatchInvocation(request);
  }

  QueueingExecutor executor;
};

TEST_F(FrontController, ACommandCallIsQueuedWithItsIdAndDecodedArguments) {
  // The first argument "m1" becomes the request id and also stays argument 0; "a<b" and "#" arrive
  // unchanged.
  dispatch("testCommand", {"m1", "a<b", "#"});
  ASSERT_EQ(executor.queued.size(), 1u);
  EXPECT_EQ(executor.queued[0]->getRequestId(), "m1");
  EXPECT_EQ(texts(*executor.queued[0]), (std::vector<std::string>{"m1", "a<b", "#"}));
}

TEST_F(FrontController, TwoCallsOfOneNameGetTwoCommands) {
  dispatch("testCommand", {"m1", "first"});
  dispatch("testCommand", {"m2", "second"});
  ASSERT_EQ(executor.queued.size(), 2u);
  // Distinct pointers show the factory makes a new command for each call rather than reusing one
  // per name.
  EXPECT_NE(executor.queued[0].get(), executor.queued[1].get());
  EXPECT_EQ(texts(*executor.queued[0]), (std::vector<std::string>{"m1", "first"}));
  EXPECT_EQ(texts(*executor.queued[1]), (std::vector<std::string>{"m2", "second"}));
}

TEST_F(FrontController, CallsThatCantRunAreDropped) {
  // No string argument: not even an id.
  dispatch("testCommand", {});
  {
    // A request whose only argument is a number has no string at all, so it yields no id and is
    // dropped.
    movietest::lei::request_t numbers;
    numbers.name_m = vesko::name_t("testCommand");
    numbers.arguments_m.push_back(vesko::any_regular_t(5.0));
    CTAMBFrontController::getInstance()->dispatchInvocation(numbers);
  }
  // The command itself refuses its arguments.
  dispatch("testRefuses", {"m1"});
  EXPECT_TRUE(executor.queued.empty());

  // Before the worker exists a command has nowhere to go.
  CTAMBFrontController::m_CommandExecutor = nullptr;
  // The fixture's executor stays empty, so with the pointer cleared the command is dropped, not
  // sent elsewhere.
  dispatch("testCommand", {"m2"});
  EXPECT_TRUE(executor.queued.empty());
}

// Each operation's call without the fields its command needs is answered
// with a reply that says so, under the call's id, so that the movie is not
// left waiting; with its fields it is queued.
TEST_F(FrontController, AnOperationsCallWhoseFieldsDontReadIsAnsweredSo) {
  // Each case lists a call's complete fields; the test sends them once without the last field and
  // once whole.
  const struct {
    const char* call;
    std::vector<std::string> fields;
  } cases[] = {
      {tamb::call::kInstallExtension, {"Lumen 11", "/p/x.yxp", "45"}},
      {tamb::call::kRemoveExtension, {"Lumen 11", "", "x.kxi", "1.0", "30"}},
      {tamb::call::kEnableExtension, {"Lumen 11", "", "x.kxi", "1.0", "30"}},
      {tamb::call::kDisableExtension, {"Lumen 11", "", "x.kxi", "1.0", "30"}},
      {tamb::call::kPackageExtension, {"/d/x.kxi", "/d/x.yxp", "yxp"}},
      {tamb::call::kConvertKxiFileToKxiBrioFile, {"/d/x.kxi", "/out"}},
      {tamb::call::kImportProduct, {"/Applications/Lumen"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    RecordingSink sink;
    std::vector<std::string> cut{"m1"};
    // Copies every field but the last, e.g. for the install call: "m1", "Lumen 11", "/p/x.yxp",
    // leaving out "45".
    cut.insert(cut.end(), c.fields.begin(), c.fields.end() - 1);
    dispatch(c.call, cut);
    EXPECT_TRUE(executor.queued.empty());
    const std::vector<Sent> sent = sink.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, tamb::call::kBrioCallBack);
    // The single reply goes out under kBrioCallBack as the id, "2", "malformed" and the name of
    // the call that failed.
    EXPECT_EQ(sent[0].args, (std::vector<std::string>{"m1", "2", "malformed", c.call}));

    std::vector<std::string> whole{"m2"};
    whole.insert(whole.end(), c.fields.begin(), c.fields.end());
    dispatch(c.call, whole);
    EXPECT_EQ(executor.queued.size(), 1u);
    // The count stays at one: a well-formed call is only queued and sends no further message.
    EXPECT_EQ(sink.sent().size(), 1u);
    // Cleared so the next case starts from an empty queue.
    executor.queued.clear();
  }
}

// The movie's calls about the line that runs set the program's own state
// at once: its cancel, its answering mode, and around a handed-over line
// its status, which the sender's line does not touch.
TEST_F(FrontController, TheProgramKeepsItsOwnCancelAnsweringModeAndStatus) {
  // Starting values that differ from what the line calls set, so each change is visible.
  g_exitCode = exitstatus::kReinstallFailed;
  g_isInSuppressMode = false;
  CZorbInstallTransaction::RequestCancel();
  // Another terminal's line, with nobody to ask.
  dispatch(tamb::call::kBeginLine, {"c1", "1", "1"});
  // Beginning this line clears the pending cancel, turns suppress mode on and sets the exit code
  // to kDone.
  EXPECT_FALSE(CZorbInstallTransaction::CancelRequested());
  EXPECT_TRUE(g_isInSuppressMode);
  EXPECT_EQ(g_exitCode, exitstatus::kDone);
  // Set to a different value to show that ending the line discards it.
  g_exitCode = exitstatus::kFailed;
  dispatch(tamb::call::kCancelOperation, {"c2"});
  EXPECT_TRUE(CZorbInstallTransaction::CancelRequested());
  dispatch(tamb::call::kEndLine, {"c3", "1", "1"});
  // Ending the line brings back kReinstallFailed, the code held before it began, and suppress mode
  // goes off again.
  EXPECT_EQ(g_exitCode, exitstatus::kReinstallFailed);
  EXPECT_FALSE(g_isInSuppressMode);

  // Its own line, cancelled into a failure: the run fails, whatever the
  // engine had set.
  g_exitCode = exitstatus::kDone;
  // With "0", "0" the cancel is still cleared but suppress mode stays off.
  dispatch(tamb::call::kBeginLine, {"c4", "0", "0"});
  EXPECT_FALSE(CZorbInstallTransaction::CancelRequested());
  EXPECT_FALSE(g_isInSuppressMode);
  dispatch(tamb::call::kEndLine, {"c5", "1", "1"});
  EXPECT_EQ(g_exitCode, exitstatus::kFailed);
  // One that was not cancelled keeps what its command set.
  g_exitCode = exitstatus::kReinstallFailed;
  // Begun with "1", "0" and ended with "3", "0": the code set before the line survives unchanged.
  dispatch(tamb::call::kBeginLine, {"c6", "1", "0"});
  dispatch(tamb::call::kEndLine, {"c7", "3", "0"});
  EXPECT_EQ(g_exitCode, exitstatus::kReinstallFailed);
  // None of the line or cancel calls produces a queued command.
  EXPECT_TRUE(executor.queued.empty());
  // The cancel flag is shared program state, so it is cleared to keep it from leaking into other
  // tests.
  CZorbInstallTransaction::ClearCancel();
}

// The number 1.0 and the name value "true" are skipped; only the two string arguments reach the
// command, in their order.
TEST_F(FrontController, NonStringArgumentsAreLeftOutAndTheRestGoOn) {
  movietest::lei::request_t mixed;
  mixed.name_m = vesko::name_t("testCommand");
  mixed.arguments_m.push_back(vesko::any_regular_t(1.0));
  mixed.arguments_m.push_back(vesko::any_regular_t(vesko::string_t("m9")));
  mixed.arguments_m.push_back(vesko::any_regular_t(vesko::name_t("true")));
  mixed.arguments_m.push_back(vesko::any_regular_t(vesko::string_t("x")));
  CTAMBFrontController::getInstance()->dispatchInvocation(mixed);
  ASSERT_EQ(executor.queued.size(), 1u);
  EXPECT_EQ(texts(*executor.queued[0]), (std::vector<std::string>{"m9", "x"}));
}

TEST_F(FrontController, AnUnknownNameIsAnAnswerAndAnUnknownIdIsDropped) {
  // Nobody waits for "-7": the answer goes nowhere and nothing is queued.
  dispatch("externalCallBack", {"-7", "0"});
  dispatch("brioSomethingElse", {"-8"});
  EXPECT_TRUE(executor.queued.empty());
  // Neither call left a request waiting, so the id manager's count is still zero.
  EXPECT_EQ(CRequestIdManager::getInstance()->waitingCount(), 0u);

  // A waiting request gets the answer whatever name it comes under.
  RecordingSink sink;
  // The responder answers by dispatching the sent id under an arbitrary name; returning nullopt
  // leaves the sink adding no answer of its own.
  sink.setResponder([this](const Sent& sent) -> std::optional<std::vector<std::string>> {
    dispatch("anyNameTheMovieLikes", {sent.args[0], "yes", "&"});
    return std::nullopt;
  });
  ScriptedCommand asker("asker", nullptr);
  asker.setRequestId("-3");
  // The wait ends once the dispatched answer is matched to id "-3" and its values become the
  // asker's arguments.
  EXPECT_TRUE(CRequestIdManager::getInstance()->SendRequestAndWait(
      &asker, makeArguments({"-3", "question"})));
  EXPECT_EQ(texts(asker), (std::vector<std::string>{"-3", "yes", "&"}));
}

TEST_F(FrontController, CallsToTheMovieAreEscapedAndReachItBeforeTheWorkerExists) {
  // With no executor, the callback below must still reach the movie.
  CTAMBFrontController::m_CommandExecutor = nullptr;
  tamb::MainLoop loop;
  tamb::Player player(loop);
  auto movie = std::make_unique<tamb::ScriptMovie>();
  tamb::ScriptMovie* script = movie.get();
  player.load(std::move(movie));
  // Connecting the loop and player lets a posted request be run on the loop and played into the
  // script movie.
  MovieConnection::setMainLoop(&loop);
  MovieConnection::setPlayer(&player);

  CBrioCommand::ArgumentVector args = makeArguments({"-1", "a<b>&'\"#"});
  args.push_back(vesko::any_regular_t(3.0));
  CTAMBFrontController::getInstance()->sendCallbackMessage("brioShowAboutDialog", args);
  // The callback was posted as exactly one pending task, which this call runs.
  EXPECT_EQ(loop.runPending(), 1u);

  // Disconnected before the checks so that no later test reaches the loop and player that go out
  // of scope here.
  MovieConnection::setPlayer(nullptr);
  MovieConnection::setMainLoop(nullptr);
  ASSERT_EQ(script->callCount(), 1u);
  const tamb::Invocation call = script->calls()[0];
  EXPECT_EQ(call.name, "brioShowAboutDialog");
  // The special characters in the second string reach the movie in escaped form.
  EXPECT_EQ(call.strings(), (std::vector<std::string>{"-1", "a#Eb#F#B#C#D#A"}));
}

struct SuppressCase {
  std::vector<std::string> answer;
  bool suppress;
};

TEST_F(FrontController, SuppressModeIsOnOnlyForAnExactZero) {
  // Only a first answer value of exactly "0" turns suppress mode on: "00", "1" and no answer leave
  // it off, while values after "0" are ignored.
  const SuppressCase cases[] = {
      {{"0"}, true}, {{"00"}, false}, {{"1"}, false}, {{}, false}, {{"0", "extra"}, true},
  };
  for (const SuppressCase& c : cases) {
    g_isInSuppressMode = false;
    // Suppress mode and the sink are fresh for each case, so each case sends exactly one request.
    setStartupLine(u"-install x.kxp", true);
    RecordingSink sink;
    sink.answerWith(c.answer);
    CTAMBFrontController::getInstance()->evaluateSupressMode();
    EXPECT_EQ(g_isInSuppressMode.load(), c.suppress) << testing::PrintToString(c.answer);
    const auto sent = sink.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "brioParseSuppress");
    ASSERT_EQ(sent[0].args.size(), 4u);
    EXPECT_EQ(sent[0].args[1], "-install x.kxp");
    // The last two values of the request are both "1" here; Handshake's startup line given with
    // false yields "0" as the last one.
    EXPECT_EQ(sent[0].args[2], "1");
    EXPECT_EQ(sent[0].args[3], "1");
  }
}

// With no startup line set, no request is sent and suppress mode keeps its default of off.
TEST_F(FrontController, WithoutAStartupLineNothingIsAskedAndSuppressStaysOff) {
  RecordingSink sink;
  sink.answerWith({"0"});
  CTAMBFrontController::getInstance()->evaluateSupressMode();
  EXPECT_TRUE(sink.sent().empty());
  EXPECT_FALSE(g_isInSuppressMode);
}

// The hand-shake of Initialize, with the movie's answers given per request.
class Handshake : public MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    // The app path and locale are program-wide, so they are saved here and restored in TearDown.
    m_savedAppPath = gAppPath;
    gAppPath.clear();  // no string tables to load
    CZorbOS::getLocale(m_savedLocale);
    CZorbOS::ResetLocaleListForTest();
  }
  void TearDown() override {
    gAppPath = m_savedAppPath;
    CZorbOS::setLocale(m_savedLocale);
    CZorbOS::ResetLocaleListForTest();
    MovieTest::TearDown();
  }
  // Answers by request name; any other request that waits gets the bare
  // [id], so nothing waits for ever.
  void answers(std::map<std::string, std::vector<std::string>> byName) {
    // The map is captured by copy, so the responder does not depend on the argument's lifetime.
    sink.setResponder([byName](const Sent& sent) -> std::optional<std::vector<std::string>> {
      const auto it = byName.find(sent.name);
      if (it != byName.end()) return it->second;
      // The locale-set request gets no answer at all, unlike other unlisted requests, which get an
      // empty one.
      if (sent.name == "brioSetLocale") return std::nullopt;
      return std::vector<std::string>{};
    });
  }
  std::string chosenLocale() const {
    // Each code unit of the chosen locale is cast to char, which is enough for the ASCII codes
    // used here.
    CString code = CStartupCLIParser::getInstance()->getLocaleCode();
    std::string out;
    for (int32_t i = 0; i < code.GetLength(); ++i) out += static_cast<char>(code.GetAt(i));
    return out;
  }

  RecordingSink sink;

 private:
  std::string m_savedAppPath;
  CString m_savedLocale;
};

TEST_F(Handshake, AskedLocaleWinsWhenTheMovieOffersIt) {
  setStartupLine(u"-locale de_DE", false);
  answers({{"brioParseSuppress", {"1"}},
           {"brioGetLocaleList", {"0", "en_US,de_DE"}},
           {"brioParseLocale", {"0", "de_DE"}}});
  // Initialize sends suppress, locale list, locale parse and locale set, and succeeds once the
  // engine starts.
  ASSERT_TRUE(CTAMBFrontController::getInstance()->Initialize());
  EXPECT_EQ(sink.names(), (std::vector<std::string>{"brioParseSuppress", "brioGetLocaleList",
                                                    "brioParseLocale", "brioSetLocale"}));
  EXPECT_EQ(sink.sent()[2].args[3], "0");  // the line was not built from arguments
  EXPECT_EQ(sink.sent()[3].args[1], "de_DE");
  EXPECT_EQ(chosenLocale(), "de_DE");
  EXPECT_EQ(engine.productLocale, CString(u"de_DE"));
  EXPECT_EQ(engine.initCalls, 1);
  // Initialize installs the controller's UI into the engine.
  EXPECT_NE(dynamic_cast<CTAMBControllerUI*>(engine.GetUI()), nullptr);
  EXPECT_FALSE(g_isInSuppressMode);
  // The ids are fresh and in order.
  std::vector<std::string> ids;
  for (const Sent& s : sink.sent()) ids.push_back(s.args[0]);
  // Each request in the hand-shake takes the next negative id, counting down from "-1".
  EXPECT_EQ(ids, (std::vector<std::string>{"-1", "-2", "-3", "-4"}));
}

TEST_F(Handshake, AnyOtherLocaleAnswerFallsBackToThePreferredLanguage) {
  // Every answer that is not exactly "0" and an offered locale falls back to the user's preferred
  // language.
  const std::vector<std::vector<std::string>> localeAnswers = {
      {"0"},                    // size error
      {"1", "de_DE"},           // no locale asked for
      {},                       // no answer values
      {"0", "xx_XX"},           // not offered by the movie
      {"0", "de_DE", "extra"},  // size error
  };
  for (const auto& localeAnswer : localeAnswers) {
    CZorbOS::ResetLocaleListForTest();
    // Cleared each time so that a locale kept from an earlier case can't pass the check.
    engine.productLocale.Empty();
    setStartupLine(u"a\nb", true);
    sink.clear();
    answers({{"brioParseSuppress", {"1"}},
             {"brioGetLocaleList", {"0", "en_US,de_DE"}},
             {"brioParseLocale", localeAnswer}});
    ASSERT_TRUE(CTAMBFrontController::getInstance()->Initialize());
    const std::string preferred = CZorbOS::GetUserPreferredLanguageCode();
    EXPECT_EQ(chosenLocale(), preferred) << testing::PrintToString(localeAnswer);
    EXPECT_EQ(sink.sent().back().args[1], preferred);
    // On fallback the product locale is left empty rather than being set to the fallback.
    EXPECT_EQ(engine.productLocale, CString()) << testing::PrintToString(localeAnswer);
  }
}

// Only a two-value answer starting with "0" fills the locale list; "en_US,fr_FR" then yields two
// entries.
TEST_F(Handshake, LocaleListAnswersOfTheWrongShapeAreIgnored) {
  const struct {
    std::vector<std::string> answer;
    size_t expected;
  } cases[] = {
      {{"0", "en_US,fr_FR"}, 2},
      {{"1", "en_US,fr_FR"}, 0},
      {{"0"}, 0},
      {{"0", "en_US", "more"}, 0},
  };
  for (const auto& c : cases) {
    CZorbOS::ResetLocaleListForTest();
    answers({{"brioGetLocaleList", c.answer}});
    ASSERT_TRUE(CTAMBFrontController::getInstance()->Initialize());
    EXPECT_EQ(CZorbOS::m_LocaleListString.size(), c.expected) << testing::PrintToString(c.answer);
  }
}

TEST_F(Handshake, WithoutAStartupLineOnlyTheLocaleListIsAsked) {
  answers({{"brioGetLocaleList", {"0", "en_US"}}});
  ASSERT_TRUE(CTAMBFrontController::getInstance()->Initialize());
  EXPECT_EQ(sink.names(), (std::vector<std::string>{"brioGetLocaleList", "brioSetLocale"}));
  EXPECT_FALSE(g_isInSuppressMode);
}

TEST_F(Handshake, AFailingEngineFailsTheStartUp) {
  answers({{"brioGetLocaleList", {"0", "en_US"}}});
  // An engine result of -1 makes Initialize fail; clearing m_manager makes it fail as well.
  engine.initResult = -1;
  EXPECT_FALSE(CTAMBFrontController::getInstance()->Initialize());
  CTAMBFrontController::m_manager = nullptr;
  EXPECT_FALSE(CTAMBFrontController::getInstance()->Initialize());
}

TEST_F(Handshake, AShutdownDuringTheHandShakeDoesNotStartTheEngine) {
  // Cancelling all waits first makes the hand-shake's requests fail, so Initialize gives up before
  // starting the engine.
  CRequestIdManager::getInstance()->cancelAllWaits();
  setStartupLine(u"x", true);
  EXPECT_FALSE(CTAMBFrontController::getInstance()->Initialize());
  EXPECT_EQ(engine.initCalls, 0);
  EXPECT_FALSE(g_isInSuppressMode);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
