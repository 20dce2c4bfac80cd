/*
 * Tests a scripted movie running in a player, and the entry points that load movies from settings
 * files. Stage owns a main loop, a player on that loop and a ScriptMovie loaded into the player.
 * Each request text the player hands out is parsed back into an Invocation and recorded. A test
 * queues canned answers or responders on the movie, invokes calls through the player, and then
 * pumps the loop with receive until the expected answers have arrived. The later tests cover how a
 * movie file is parsed, player attributes, and the size cap on movie files.
 */
#include "platform/tamb/ScriptMovie.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/os/MacStatus.h"
#include "platform/tamb/MainLoop.h"
#include "platform/tamb/Player.h"
#include "platform/tamb/Tamb.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using tamb::Invocation;
using tamb::ScriptMovie;

// Upper bound given to runUntil, so a receive that never completes fails the test instead of
// hanging it.
constexpr uint32_t kBoundMs = 20000;

// A player running a script movie, with the external calls it delivers.
struct Stage {
  tamb::MainLoop loop;
  // Declared after loop, so the loop is built before the player that takes it and is destroyed
  // after it.
  tamb::Player player{loop};
  // Not owning: the player owns the movie once load takes it.
  ScriptMovie* movie = nullptr;
  std::vector<Invocation> received;

  Stage() {
    player.setExternalCallHandler([this](const std::string& text) {
      auto call = tamb::parseRequest(text);
      // A fatal assertion inside the lambda returns only from the lambda, so an unparsable text
      // fails the test and is not recorded.
      ASSERT_TRUE(call.has_value()) << text;
      received.push_back(*call);
    });
    auto made = std::make_unique<ScriptMovie>();
    // The pointer is taken before the move, because after the move made no longer holds the movie.
    movie = made.get();
    player.load(std::move(made));
  }
  bool receive(size_t count) {
    // Runs the loop until at least count calls are recorded and returns false if the bound runs
    // out first.
    return loop.runUntil([&] { return received.size() >= count; }, kBoundMs);
  }
};

// Writes a movie file in the folder.
std::string writeMovieFile(const TempDir& folder, const std::string& text) {
  // Every call uses the same name, so each write replaces the file the last call wrote.
  const std::string path = folder / "Plexo.qmv";
  TempDir::write(path, text);
  return path;
}

// Canned answers for one name are used in the order they were queued, and each goes out with the
// caller's first argument prepended. brioSetLocale has no answer, so only two replies arrive, but
// it still counts as one of three calls and stays unanswered.
TEST(ScriptMovie, CannedAnswersGoOutInOrderUnderTheCallersId) {
  Stage stage;
  stage.movie->expect("brioParseLocale", {"0", "de_DE"});
  stage.movie->expect("brioParseLocale", {"1"}, "otherAnswer");
  stage.player.invoke(Invocation::of("brioParseLocale", {"-4", "line"}));
  stage.player.invoke(Invocation::of("brioParseLocale", {"-5", "line"}));
  stage.player.invoke(Invocation::of("brioSetLocale", {"-6", "de_DE"}));
  ASSERT_TRUE(stage.receive(2));
  EXPECT_EQ(stage.received[0], Invocation::of(ScriptMovie::kAnswerName, {"-4", "0", "de_DE"}));
  EXPECT_EQ(stage.received[1], Invocation::of("otherAnswer", {"-5", "1"}));
  EXPECT_EQ(stage.movie->callCount(), 3u);
  EXPECT_EQ(stage.movie->callsNamed("brioSetLocale").size(), 1u);
  ASSERT_EQ(stage.movie->unansweredCalls().size(), 1u);
  EXPECT_EQ(stage.movie->unansweredCalls()[0].name, "brioSetLocale");
  EXPECT_EQ(stage.movie->pendingAnswers(), 0u);
}

// A canned answer is used before a responder for the same name, and respondToOthers handles names
// with neither. The id argument leads every reply.
TEST(ScriptMovie, RespondersAnswerWhatHasNoCannedAnswer) {
  Stage stage;
  stage.movie->expect("q", {"canned"});
  stage.movie->respond("q", [](const Invocation& call, ScriptMovie& movie) {
    movie.answer(call, {"from responder"});
  });
  stage.movie->respondToOthers(
      [](const Invocation& call, ScriptMovie& movie) { movie.answer(call, {call.name}); });
  for (const char* name : {"q", "q", "other"}) stage.player.invoke(Invocation::of(name, {"id"}));
  ASSERT_TRUE(stage.receive(3));
  EXPECT_EQ(stage.received[0].strings(), (std::vector<std::string>{"id", "canned"}));
  EXPECT_EQ(stage.received[1].strings(), (std::vector<std::string>{"id", "from responder"}));
  EXPECT_EQ(stage.received[2].strings(), (std::vector<std::string>{"id", "other"}));
  EXPECT_TRUE(stage.movie->unansweredCalls().empty());
}

// Three threads inject 100 calls each while the loop runs. Calls from different threads may
// interleave, but each thread's calls must arrive in the order it injected them.
TEST(ScriptMovie, CallsInjectedFromOtherThreadsArriveOnTheLoop) {
  Stage stage;
  constexpr int kThreads = 3;
  constexpr int kEach = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        stage.movie->inject("externalCall" + std::to_string(t), {std::to_string(i)});
    });
  ASSERT_TRUE(stage.receive(kThreads * kEach));
  // Each thread is joined before the vector is destroyed, because destroying a joinable
  // std::thread terminates the program.
  for (auto& th : threads) th.join();
  std::vector<int> next(kThreads, 0);
  for (const Invocation& call : stage.received) {
    // The thread number is the name's last digit, which holds only while kThreads is at most 10.
    // next[t] is the index that thread's next call must carry.
    const int t = call.name.back() - '0';
    EXPECT_EQ(call.strings()[0], std::to_string(next[t]++));
  }
}

// The decoder is applied to arguments as they are recorded ("7" becomes "dec(7)"), and the encoder
// to each outgoing string. The echoed id therefore goes out as "enc(dec(7))".
TEST(ScriptMovie, TheTextCodecDecodesWhatItRecordsAndEncodesWhatItSends) {
  Stage stage;
  stage.movie->setTextCodec([](const std::string& s) { return "enc(" + s + ")"; },
                            [](const std::string& s) { return "dec(" + s + ")"; });
  stage.movie->expect("ask", {"yes"});
  stage.player.invoke(Invocation::of("ask", {"7"}));
  ASSERT_TRUE(stage.receive(1));
  EXPECT_EQ(stage.movie->calls()[0].strings(), (std::vector<std::string>{"dec(7)"}));
  EXPECT_EQ(stage.received[0].strings(), (std::vector<std::string>{"enc(dec(7))", "enc(yes)"}));
}

TEST(ScriptMovie, RawRequestTextReachesTheHandlerAsWritten) {
  tamb::MainLoop loop;
  tamb::Player player(loop);
  std::vector<std::string> texts;
  player.setExternalCallHandler([&](const std::string& text) { texts.push_back(text); });
  auto movie = std::make_unique<ScriptMovie>();
  ScriptMovie* script = movie.get();
  player.load(std::move(movie));
  script->injectText("<invoke name=\"x\"><arguments><number>1</number></arguments></invoke>");
  // Delivers the posted text. The handler receives it unparsed, exactly as injected.
  loop.runPending();
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "<invoke name=\"x\"><arguments><number>1</number></arguments></invoke>"}));
}

TEST(ScriptMovie, CallsPostedBeforeThePlayerGoesAreDropped) {
  tamb::MainLoop loop;
  bool delivered = false;
  {
    tamb::Player player(loop);
    player.setExternalCallHandler([&](const std::string&) { delivered = true; });
    // The call is posted to the loop, and the player is destroyed before the loop runs it, so the
    // call must never reach the handler.
    player.externalCall(Invocation::of("late", {}));
  }
  loop.runPending();
  EXPECT_FALSE(delivered);
}

TEST(Tamb, TheMovieFileChoosesABuiltInMovie) {
  TempDir folder;
  tamb::MainLoop loop;
  tamb::Player player(loop);
  const TAMBInitParams params{1, 0};
  ASSERT_EQ(TAMBInitialize(&params), platform::noErr);

  struct Case {
    const char* text;
    int32_t status;
  };
  // Comment lines, blank lines and spaces around "=" are accepted. An unknown movie, a missing
  // movie key, a line without "=" and an empty key are all rejected.
  const Case cases[] = {
      {"# test movie\n\nmovie = script\nlocales=en_US,de_DE\n", platform::noErr},
      {"movie=nosuchmovie\n", platform::paramErr},
      {"locales=en_US\n", platform::paramErr},
      {"movie\n", platform::paramErr},
      {"=script\n", platform::paramErr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TAMBLumenPlayerLoadMovie(&player, writeMovieFile(folder, c.text), 1), c.status)
        << c.text;
  EXPECT_EQ(TAMBLumenPlayerLoadMovie(&player, writeMovieFile(folder, "movie=script"), 1),
            platform::noErr);
  EXPECT_NE(dynamic_cast<ScriptMovie*>(player.movie()), nullptr);
  EXPECT_EQ(TAMBLumenPlayerLoadMovie(&player, "/nonexistent/Plexo.qmv", 1), platform::fnfErr);
  EXPECT_EQ(TAMBLumenPlayerLoadMovie(nullptr, writeMovieFile(folder, "movie=script"), 1),
            platform::paramErr);

  tamb::MovieSettings seen;
  // Registers a factory under a new name, so that a file naming it can pick it. The test keeps the
  // settings it is given.
  tamb::registerMovie("recording", [&](const tamb::MovieSettings& settings) {
    seen = settings;
    return std::make_unique<ScriptMovie>();
  });
  EXPECT_EQ(TAMBLumenPlayerLoadMovie(
                &player, writeMovieFile(folder, "movie=recording\nlocales = en_US , fr_FR"), 1),
            platform::noErr);
  // Only the spaces at the ends are trimmed, so the spaces inside the value survive.
  EXPECT_EQ(seen["locales"], "en_US , fr_FR");

  TAMBTerminate();
  // After termination every load fails, and initializing without parameters is refused.
  EXPECT_EQ(TAMBLumenPlayerLoadMovie(&player, writeMovieFile(folder, "movie=script"), 1),
            platform::paramErr);
  EXPECT_EQ(TAMBInitialize(nullptr), platform::paramErr);
}

TEST(Tamb, PlayerAttributesAreSetThenCleared) {
  tamb::MainLoop loop;
  tamb::Player player(loop);
  // The second argument sets bits and the third clears them: first 2|8 = 10, then set 1 and clear
  // 8 gives 3.
  TAMBLumenPlayerChangeAttributes(&player, 2 | 8, 0);
  TAMBLumenPlayerChangeAttributes(&player, 1, 8);
  EXPECT_EQ(TAMBLumenPlayerGetAttributes(&player), 3u);
  EXPECT_EQ(TAMBLumenPlayerGetAttributes(nullptr), 0u);
}

// A movie file is read whole however many reads it takes, up to its cap;
// one byte more is refused.
TEST(MovieFile, IsReadUpToTheCapAndRefusedWhenLarger) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string last = "\nmovie = script\n";
  for (const size_t size :
       {size_t{10000}, tamb::kMaxMovieFileBytes, tamb::kMaxMovieFileBytes + 1}) {
    const std::string path = dir.path() + "/Plexo" + std::to_string(size) + ".qmv";
    // The file is exactly size bytes: the leading "#", then size − 17 filler bytes, then the
    // 16-byte last line. For 10000 that is 1 + 9983 + 16.
    TempDir::write(path, "#" + std::string(size - 1 - last.size(), 'c') + last);
    tamb::MovieSettings settings;
    std::string error;
    const bool read = tamb::readMovieFile(path, settings, &error);
    // A file passes when it is at or below kMaxMovieFileBytes, even though it is one long comment
    // line followed by the setting.
    EXPECT_EQ(read, size <= tamb::kMaxMovieFileBytes) << size;
    if (read) {
      EXPECT_EQ(settings["movie"], "script") << size;
    } else {
      EXPECT_EQ(error, "movie file too large");
    }
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
