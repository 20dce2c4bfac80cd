/*
 * Tests MainLoop. post queues tasks from any thread to run on the thread inside run, runUntil or
 * runPending. run may nest, with depth counting the levels. quit ends the innermost level and is
 * remembered if it comes before run; quitAll ends every level; wake makes runUntil check its
 * condition again.
 */
#include "platform/tamb/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Clock.h"

namespace {
namespace PLEXAR_UNITY_ID {

using tamb::MainLoop;

// A generous bound for waits on other threads; a passing test never
// reaches it.
constexpr uint32_t kBoundMs = 20000;

TEST(MainLoop, TasksFromManyThreadsRunOnTheLoopThreadInEachPostersOrder) {
  MainLoop loop;
  constexpr int kThreads = 4;
  constexpr int kEach = 250;
  std::vector<std::vector<int>> seen(kThreads);
  // seen, ran and offThread are plain rather than atomic, because only tasks running on the loop
  // thread touch them.
  int ran = 0;
  const auto loopThread = std::this_thread::get_id();
  bool offThread = false;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        loop.post([&, t, i] {
          offThread |= std::this_thread::get_id() != loopThread;
          seen[t].push_back(i);
          ++ran;
        });
    });
  // The loop runs while the posters are still posting; they are joined only afterwards.
  EXPECT_TRUE(loop.runUntil([&] { return ran == kThreads * kEach; }, kBoundMs));
  for (auto& p : posters) p.join();
  EXPECT_FALSE(offThread);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kEach));
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[t][i], i);
  }
}

TEST(MainLoop, ATaskMayPostAndQuitWithoutDeadlock) {
  MainLoop loop;
  std::vector<std::string> order;
  loop.post([&] {
    order.push_back("first");
    loop.post([&] {
      order.push_back("posted by first");
      loop.quit();
    });
  });
  loop.post([&] { order.push_back("second"); });
  loop.run();
  // A task posted while another runs goes behind the already queued "second", so tasks run in the
  // order they were posted.
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "posted by first"}));
  EXPECT_EQ(loop.depth(), 0u);
}

TEST(MainLoop, NestedRunEndsOnItsOwnQuitAndTheOuterGoesOn) {
  MainLoop loop;
  std::vector<std::string> order;
  loop.post([&] {
    order.push_back("outer task");
    loop.post([&] {
      order.push_back("inner task, depth " + std::to_string(loop.depth()));
      loop.quit();
    });
    // This nested run executes inside a task, where depth is 2. Its quit ends only this level, and
    // the outer run then continues with later tasks.
    loop.run();
    order.push_back("nested returned");
    loop.post([&] {
      order.push_back("outer again");
      loop.quit();
    });
  });
  loop.run();
  EXPECT_EQ(order, (std::vector<std::string>{"outer task", "inner task, depth 2", "nested returned",
                                             "outer again"}));
}

TEST(MainLoop, QuitAllEndsEveryLevel) {
  MainLoop loop;
  bool after = false;
  loop.post([&] {
    loop.post([&] {
      loop.quitAll();
      // Posted after quitAll, this task never runs and stays queued, which the pendingCount of one
      // shows.
      loop.post([&] { ADD_FAILURE() << "a level ran on after quitAll"; });
    });
    loop.run();
    after = true;
  });
  loop.run();
  EXPECT_TRUE(after);
  EXPECT_EQ(loop.pendingCount(), 1u);
}

TEST(MainLoop, QuitFromAnotherThreadBeforeOrDuringRunEndsIt) {
  MainLoop early;
  early.quit();
  early.run();  // returns at once: the quit was remembered
  MainLoop loop;
  // The thread may quit before run starts or while it runs; either way run returns.
  std::thread quitter([&] { loop.quit(); });
  loop.run();
  quitter.join();
  EXPECT_EQ(loop.depth(), 0u);
}

TEST(MainLoop, RunUntilEndsAtItsBoundOnTheCurrentClock) {
  platform::TestClock clock(100);
  platform::ScopedClock use(clock);
  MainLoop loop;
  std::thread advancer([&] {
    // Waits for the loop to be inside its wait, then passes the bound.
    while (loop.depth() == 0) std::this_thread::yield();
    clock.advance(50);
  });
  // Only the advancer moves the clock, from 100 to 150. That reaches the 50 ms bound, so runUntil
  // returns false.
  EXPECT_FALSE(loop.runUntil([] { return false; }, 50));
  advancer.join();
  EXPECT_EQ(clock.nowMs(), 150u);
}

TEST(MainLoop, WakeLetsRunUntilSeeAConditionSetElsewhere) {
  MainLoop loop;
  std::atomic<bool> done{false};
  std::thread setter([&] {
    done = true;
    // Without wake, the loop could go on sleeping without checking done again.
    loop.wake();
  });
  EXPECT_TRUE(loop.runUntil([&] { return done.load(); }, kBoundMs));
  setter.join();
}

TEST(MainLoop, RunPendingRunsWhatIsQueuedAndWhatItPosts) {
  MainLoop loop;
  int n = 0;
  loop.post([&] {
    ++n;
    loop.post([&] { ++n; });
  });
  // runPending counts the task posted during it as well, and a second call finds the queue empty.
  EXPECT_EQ(loop.runPending(), 2u);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(loop.runPending(), 0u);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
