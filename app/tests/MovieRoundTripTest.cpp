// The whole road between the program and its movie: a scripted movie in a
// player on a main loop run by the test thread, the front controller, the
// request ids and the worker thread.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/CCommandFactory.h"
#include "app/CommandExecutor_Impl.h"
#include "app/tests/MovieTestSupport.h"
#include "foundation/CZorbOS.h"
#include "platform/tamb/MainLoop.h"
#include "platform/tamb/Player.h"
#include "platform/tamb/ScriptMovie.h"
#include "transaction/CZorbPlexarUI.h"

namespace {
namespace PLEXAR_UNITY_ID {

using movietest::eventually;
using movietest::MovieTest;
using movietest::ScriptedCommand;
using tamb::Invocation;
using tamb::ScriptMovie;

namespace lei = vesko::tamb_canvas::lumen_external_interface;

// Upper bound in milliseconds for every loop run and worker wait.
constexpr uint32_t kBoundMs = 30000;

// Answers questions from a thread of its own after a random number of
// yields, so answers race the asking thread's wait and the main loop.
class LateAnswerer {
 public:
  explicit LateAnswerer(ScriptMovie& movie) : m_movie(movie), m_thread([this] { run(); }) {}
  // Sets stop under the lock, wakes the thread and joins it. Answers still pending are dropped.
  ~LateAnswerer() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_cond.notify_all();
    m_thread.join();
  }
  void answerLater(const std::string& id, const std::string& value) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_pending.push_back({id, value});
    }
    m_cond.notify_all();
  }

 private:
  void run() {
    // A fixed seed repeats the choice sequence, but the thread timing still varies from run to
    // run.
    std::mt19937 random(99);
    for (;;) {
      std::pair<std::string, std::string> next;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [&] { return m_stop || !m_pending.empty(); });
        // Stop is checked before taking work, so nothing more is injected once destruction begins.
        if (m_stop) return;
        // Any one waiting may be answered first. Only a few yields vary
        // the timing: on a busy machine each costs a time slice, and
        // hundreds per answer made the thousand answers outlast the bound.
        const auto chosen = m_pending.begin() + static_cast<long>(random() % m_pending.size());
        next = *chosen;
        m_pending.erase(chosen);
      }
      for (unsigned i = random() % 4; i > 0; --i) std::this_thread::yield();
      // The answer is injected outside the lock, so answerLater never waits on an injection.
      m_movie.inject(ScriptMovie::kAnswerName, {next.first, next.second});
    }
  }

  ScriptMovie& m_movie;
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::deque<std::pair<std::string, std::string>> m_pending;
  bool m_stop = false;
  std::thread m_thread;
};

class RoundTrip : public MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    auto made = std::make_unique<ScriptMovie>();
    movie = made.get();
    const MessageEscapeCodec& codec = CTAMBFrontController::getInstance()->codec();
    // Both directions use the front controller's codec, so escaped characters travel as the
    // program expects.
    movie->setTextCodec([&codec](const std::string& s) { return codec.encode(s); },
                        [&codec](const std::string& s) { return codec.decode(s); });
    // What the player-view handler does with the movie's external calls.
    player.setExternalCallHandler([](const std::string& text) {
      lei::request_t request = lei::read_request(text.c_str(), static_cast<unsigned>(text.size()));
      CTAMBFrontController::getInstance()->dispatchInvocation(request);
    });
    player.load(std::move(made));
    MovieConnection::setMainLoop(&loop);
    MovieConnection::setPlayer(&player);
  }
  void TearDown() override {
    // The worker is stopped and joined before commands are unregistered and the connection is
    // cleared, because a running command still uses them.
    if (executor) {
      executor->stop();
      EXPECT_TRUE(executor->waitForEnd(kBoundMs));
      executor.reset();
    }
    for (const char* name : m_registered) CCommandFactory::getInstance()->unregisterCommand(name);
    MovieConnection::setPlayer(nullptr);
    MovieConnection::setMainLoop(nullptr);
    MovieTest::TearDown();
  }

  void startWorker(CommandExecutor_Impl::InitJob init = [] { return true; }) {
    executor = std::make_unique<CommandExecutor_Impl>(std::move(init));
    // The front controller hands work to this executor, so it is set before the executor starts.
    CTAMBFrontController::m_CommandExecutor = executor.get();
    ASSERT_TRUE(executor->start());
  }
  void registerCommand(const char* name, ScriptedCommand::Work work) {
    CCommandFactory::getInstance()->registerCommand(
        [name, work] { return std::make_unique<ScriptedCommand>(name, work); });
    // The stored names are unregistered in TearDown, so they must outlive the test, as string
    // literals do.
    m_registered.push_back(name);
  }
  bool runUntil(const std::function<bool()>& done) { return loop.runUntil(done, kBoundMs); }

  // The movie's calls of one name whose argument 1 is the given text.
  std::vector<std::vector<std::string>> calls(const std::string& name, const std::string& arg1) {
    std::vector<std::vector<std::string>> out;
    for (const Invocation& call : movie->callsNamed(name)) {
      const auto strings = call.strings();
      if (strings.size() > 1 && strings[1] == arg1) out.push_back(strings);
    }
    return out;
  }

  tamb::MainLoop loop;
  tamb::Player player{loop};
  ScriptMovie* movie = nullptr;
  std::unique_ptr<CommandExecutor_Impl> executor;

 private:
  std::vector<const char*> m_registered;
};

// Asks OK/Cancel with its argument 1 and replies [id, "0", the movie's answer].
void askThenReply(ScriptedCommand& cmd) {
  cmd.askOKCancel(cmd.argumentText(1), CZorbPlexarUI::kYesNo);
  cmd.sendReply({"0", cmd.argumentText(1)});
}

TEST_F(RoundTrip, TheStartUpHandShakeThenTheCommandLine) {
  std::string savedPath = gAppPath;
  gAppPath.clear();
  CString savedLocale;
  CZorbOS::getLocale(savedLocale);
  CZorbOS::ResetLocaleListForTest();
  // A startup line with suppression is set. The three expected answers script the movie's side of
  // the handshake, and the test checks the order of the movie calls below.
  setStartupLine(u"-install <a>.kxp", true);
  movie->expect("brioParseSuppress", {"0"});
  movie->expect("brioGetLocaleList", {"0", "en_US,de_DE"});
  movie->expect("brioParseLocale", {"0", "de_DE"});

  // The real init job drives the handshake, unlike the default job, which only returns true.
  startWorker(&CommandExecutor::init);
  ASSERT_TRUE(runUntil([&] { return !movie->callsNamed("brioNotifyReady").empty(); }));
  std::vector<std::string> names;
  for (const Invocation& call : movie->calls()) names.push_back(call.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"brioParseSuppress", "brioGetLocaleList", "brioParseLocale",
                                      "brioSetLocale", "brioNotifyReady"}));
  EXPECT_EQ(movie->callsNamed("brioParseSuppress")[0].strings()[1], "-install <a>.kxp");
  EXPECT_TRUE(g_isInSuppressMode);
  EXPECT_EQ(movie->callsNamed("brioSetLocale")[0].strings()[1], "de_DE");
  EXPECT_EQ(engine.initCalls, 1);

  // Handing over the command line starts only after the movie reports it is ready for it. The UI
  // is enabled once that is done.
  movie->inject("brioCommandLineRequestReady", {"r1"});
  ASSERT_TRUE(runUntil([&] { return !movie->callsNamed("brioEnableUI").empty(); }));
  const auto handed = movie->callsNamed("brioHandleCommandLine");
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].strings()[1], "-install <a>.kxp");
  EXPECT_TRUE(movie->unansweredCalls().size() >= 3u);  // the posts that need no answer

  // The saved path and locale are restored, and the locale list is cleared, so later tests see the
  // earlier state.
  gAppPath = savedPath;
  CZorbOS::setLocale(savedLocale);
  CZorbOS::ResetLocaleListForTest();
}

TEST_F(RoundTrip, AThousandMixedCommandsEachReplyOnceWithItsOwnId) {
  registerCommand("testAsk", &askThenReply);
  registerCommand("testQuick", [](ScriptedCommand& cmd) {
    cmd.sendReply({"0", cmd.argumentText(1)});
  });
  LateAnswerer answerer(*movie);
  size_t replies = 0;
  movie->respond("brioCallBack", [&](const Invocation& call, ScriptMovie&) {
    const auto s = call.strings();
    // A question arrives as four strings: id, "8", a kind and the asked text. A reply is an id
    // followed by "0".
    if (s.size() == 4 && s[1] == "8") answerer.answerLater(s[0], "answer to " + s[3]);
    if (s.size() > 1 && s[1] == "0") ++replies;
  });
  startWorker();

  constexpr int kCommands = 1000;
  std::map<std::string, std::string> expected;
  std::mt19937 random(1);
  std::vector<std::tuple<std::string, std::string, std::string>> plan;
  for (int i = 0; i < kCommands; ++i) {
    // About half the commands ask a question, so quick replies overtake commands still waiting for
    // late answers.
    const bool asks = random() % 2;
    const std::string id = "c" + std::to_string(i);
    // Texts with escaped characters travel both ways.
    const std::string value = "v<" + std::to_string(i) + ">&#";
    plan.push_back({asks ? "testAsk" : "testQuick", id, value});
    // A command that asked replies with the movie's answer to it.
    expected[id] = asks ? "answer to " + value : value;
  }
  // Injection runs on its own thread while the test thread drives the loop that delivers it.
  std::thread injector([&] {
    for (const auto& [name, id, value] : plan) movie->inject(name, {id, value});
  });
  const bool allReplied = runUntil([&] { return replies == kCommands; });
  // Joined before the assertion, because returning early would destroy a joinable thread and end
  // the program.
  injector.join();
  ASSERT_TRUE(allReplied);

  std::set<std::string> seen;
  for (const auto& reply : calls("brioCallBack", "0")) {
    ASSERT_EQ(reply.size(), 3u);
    EXPECT_TRUE(seen.insert(reply[0]).second) << "second reply for " << reply[0];
    EXPECT_EQ(reply[2], expected[reply[0]]) << reply[0];
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kCommands));
  // Every id that waited for an answer was released.
  EXPECT_EQ(CRequestIdManager::getInstance()->waitingCount(), 0u);
}

TEST_F(RoundTrip, TwoCallsOfOneNameAtOnceKeepTheirOwnIdsAndAnswers) {
  registerCommand("testAsk", [](ScriptedCommand& cmd) {
    const std::string asked = cmd.argumentText(1);
    const int answer = cmd.askOKCancel(asked, CZorbPlexarUI::kYesNo);
    cmd.sendReply({"0", asked, std::to_string(answer)});
  });
  std::vector<Invocation> questions;
  movie->respond("brioCallBack", [&](const Invocation& call, ScriptMovie&) {
    if (call.strings()[1] == "8") questions.push_back(call);
  });
  startWorker();

  movie->inject("testAsk", {"first", "a"});
  ASSERT_TRUE(runUntil([&] { return questions.size() == 1; }));
  // The second call arrives while the first waits for its answer.
  movie->inject("testAsk", {"second", "b"});
  // A queue count of one shows the second call waiting behind the first rather than running beside
  // it.
  ASSERT_TRUE(runUntil([&] { return executor->queuedCount() == 1; }));
  movie->answer(questions[0], {"6"});
  ASSERT_TRUE(runUntil([&] { return questions.size() == 2; }));
  movie->answer(questions[1], {"7"});
  ASSERT_TRUE(runUntil([&] { return calls("brioCallBack", "0").size() == 2; }));

  // Each question carries its own id and text, and each reply carries the answer given to that id.
  EXPECT_EQ(questions[0].strings(), (std::vector<std::string>{"first", "8", "4", "a"}));
  EXPECT_EQ(questions[1].strings(), (std::vector<std::string>{"second", "8", "4", "b"}));
  EXPECT_EQ(calls("brioCallBack", "0"), (std::vector<std::vector<std::string>>{
                                            {"first", "0", "a", "6"}, {"second", "0", "b", "7"}}));
}

TEST_F(RoundTrip, ShutdownWhileTheWorkerWaitsForTheMovie) {
  int answer = 0;
  bool finished = false;
  registerCommand("testAsk", [&](ScriptedCommand& cmd) {
    answer = cmd.askOKCancel("Quit the host?", CZorbPlexarUI::kQuitRunningHost);
    finished = true;
  });
  startWorker();
  movie->inject("testAsk", {"m1"});
  ASSERT_TRUE(runUntil([&] { return !movie->callsNamed("brioCallBack").empty(); }));
  // This polls because the worker registers its wait on its own thread, possibly after the movie
  // has already seen the question.
  ASSERT_TRUE(eventually([] { return CRequestIdManager::getInstance()->threadsInWait() == 1; }));

  // Stopping while the question is unanswered makes it return the cancel answer, and the command
  // finishes.
  executor->stop();
  // The worker wakes the loop when it ends.
  ASSERT_TRUE(runUntil([&] { return executor->hasEnded(); }));
  ASSERT_TRUE(executor->waitForEnd(kBoundMs));
  EXPECT_TRUE(finished);
  EXPECT_EQ(answer, CZorbPlexarUI::kAnswerCancel);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
