/*
 * Stresses the hand-over of command lines that arrive while the movie gets ready. One thread
 * receives lines into the parser singleton while a worker runs CLIReadyCommand, which sends each
 * pending line to the movie as "brioHandleCommandLine". Both singletons are reset at the start of
 * each round, so the rounds do not affect one another. The checks read the line number back from
 * each message's second argument and require every line, once each, in order, with nothing left
 * pending.
 */
#include "app/CRuntimeCLIParser.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/CLIReadyCommand.h"
#include "app/tests/MovieTestSupport.h"

namespace {
namespace PLEXAR_UNITY_ID {

using movietest::MovieTest;
using movietest::RecordingSink;
using movietest::Sent;

class RuntimeLines : public MovieTest {};

// The line's text is its decimal index, ASCII widened to UTF-16, so stoi can read it back from the
// sent message.
CString lineFor(int i) {
  const std::string digits = std::to_string(i);
  return CString(std::u16string(digits.begin(), digits.end()).c_str());
}

TEST_F(RuntimeLines, LinesArrivingWhileTheMovieGetsReadyAreNeitherLostNorDoubled) {
  constexpr int kLines = 200;
  // Twenty rounds give receive and the ready command many chances to interleave differently.
  for (int round = 0; round < 20; ++round) {
    CRequestIdManager::getInstance()->resetForTest();
    CRuntimeCLIParser::getInstance()->resetForTest();
    RecordingSink sink;
    // The main thread takes documents while the worker runs the ready
    // command.
    std::thread documents([] {
      for (int i = 0; i < kLines; ++i) CRuntimeCLIParser::getInstance()->receive(lineFor(i), true);
    });
    std::thread worker([] {
      CLIReadyCommand ready;
      ready.setRequestId("r");
      ready.doComand();
    });
    documents.join();
    worker.join();

    // Documents are someone's commands too: none replaces another, each
    // comes once, in order.
    std::vector<int> handed;
    // Other messages the ready command sends are skipped; only hand-overs are counted.
    for (const Sent& s : sink.sent())
      if (s.name == "brioHandleCommandLine") handed.push_back(std::stoi(s.args[1]));
    ASSERT_EQ(handed.size(), static_cast<size_t>(kLines)) << round;
    for (int i = 0; i < kLines; ++i) EXPECT_EQ(handed[static_cast<size_t>(i)], i) << round;
    // Whatever the interleaving, no line may stay pending in the parser afterwards.
    CString pending;
    CRuntimeCLIParser::getInstance()->getCommandLine(pending);
    EXPECT_EQ(pending, CString()) << round;
  }
}

// With a third argument to receive, each hand-over has five arguments, and the last one is that
// number (here the index plus one). The number must therefore travel with its own line, not with a
// neighbour's.
TEST_F(RuntimeLines, EveryHandedOverLineComesOnceInOrder) {
  constexpr int kLines = 200;
  for (int round = 0; round < 5; ++round) {
    CRequestIdManager::getInstance()->resetForTest();
    CRuntimeCLIParser::getInstance()->resetForTest();
    RecordingSink sink;
    std::thread senders([] {
      for (int i = 0; i < kLines; ++i)
        CRuntimeCLIParser::getInstance()->receive(lineFor(i), true, static_cast<uint64_t>(i + 1));
    });
    std::thread worker([] {
      CLIReadyCommand ready;
      ready.setRequestId("r");
      ready.doComand();
    });
    senders.join();
    worker.join();
    std::vector<int> handed;
    for (const Sent& s : sink.sent()) {
      if (s.name != "brioHandleCommandLine") continue;
      handed.push_back(std::stoi(s.args[1]));
      ASSERT_EQ(s.args.size(), 5u);
      EXPECT_EQ(s.args[4], std::to_string(handed.back() + 1));
    }
    ASSERT_EQ(handed.size(), static_cast<size_t>(kLines)) << round;
    for (int i = 0; i < kLines; ++i) EXPECT_EQ(handed[static_cast<size_t>(i)], i) << round;
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
