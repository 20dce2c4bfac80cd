/*
 * Checks the clock seam. TestClock's time moves only when the test advances it or code sleeps on
 * it, and its timed waits end when another thread moves it past a deadline or when the predicate
 * holds. A ScopedClock installs a clock as the current one for its lifetime and restores the
 * previous clock, and scopes nest. The real system clock is checked for monotonic readings, for
 * waits that honour their predicate, and for calendar wall time, which the TestClock derives from
 * its ticks.
 */
#include "platform/os/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {
namespace PLEXAR_UNITY_ID {

using platform::TestClock;

TEST(TestClock, SleepAdvancesInsteadOfSleeping) {
  TestClock clock(1000);
  EXPECT_EQ(clock.nowMs(), 1000u);
  clock.sleepFor(250);
  // A zero sleep still counts as a call but adds no time, so the totals are 250 ms over 2 calls.
  clock.sleepFor(0);
  EXPECT_EQ(clock.nowMs(), 1250u);
  EXPECT_EQ(clock.sleptMs(), 250u);
  EXPECT_EQ(clock.sleepCalls(), 2u);
  // advance() moves time without counting as sleep, which is why sleptMs() stays at 250.
  clock.advance(50);
  EXPECT_EQ(clock.nowMs(), 1300u);
  EXPECT_EQ(clock.sleptMs(), 250u);
}

TEST(TestClock, TickIsTheLow32BitsAndDifferencesSurviveTheWrap) {
  // Starts 16 ms below the 32-bit wrap: adding 0x20 gives 0x1'0000'0010, whose low 32 bits are
  // 0x10, and unsigned 0x10 - 0xFFFFFFF0 wraps back to 0x20.
  TestClock clock(0xFFFFFFF0ull);
  uint32_t start = clock.tickMs();
  clock.advance(0x20);
  uint32_t now = clock.tickMs();
  EXPECT_EQ(now, 0x10u);
  EXPECT_EQ(static_cast<uint32_t>(now - start), 0x20u);
}

TEST(TestClock, TimedWaitEndsWhenAnotherThreadPassesTheDeadline) {
  TestClock clock;
  std::mutex m;
  std::condition_variable cv;
  std::atomic<bool> waiting{false};
  bool result = true;
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lock(m);
    waiting = true;
    // An absolute deadline: the advances below may come before the wait starts.
    result = clock.waitUntil(lock, cv, 100, [] { return false; });
  });
  while (!waiting) std::this_thread::yield();
  // The first advance stops 1 ms short of the deadline and the second brings time to 100, so the
  // waiter, whose predicate never holds, must return false.
  clock.advance(99);
  clock.advance(1);
  waiter.join();
  EXPECT_FALSE(result);
}

TEST(TestClock, TimedWaitEndsEarlyWhenThePredicateHolds) {
  TestClock clock;
  std::mutex m;
  std::condition_variable cv;
  bool ready = false;
  bool result = false;
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lock(m);
    // A relative wait of 100 ms; ready is set under the same mutex before the notify, so the
    // waiter sees it whether it starts waiting before or after.
    result = clock.waitFor(lock, cv, 100, [&] { return ready; });
  });
  {
    std::lock_guard<std::mutex> g(m);
    ready = true;
  }
  cv.notify_all();
  waiter.join();
  EXPECT_TRUE(result);
  // The wait ended through the predicate, not through time, so the clock never moved.
  EXPECT_EQ(clock.nowMs(), 0u);
}

TEST(Clock, ScopedClockInstallsAndRestores) {
  platform::Clock* before = &platform::currentClock();
  EXPECT_EQ(before, &platform::systemClock());
  TestClock a, b;
  {
    platform::ScopedClock sa(a);
    EXPECT_EQ(&platform::currentClock(), &a);
    {
      platform::ScopedClock sb(b);
      EXPECT_EQ(&platform::currentClock(), &b);
    }
    EXPECT_EQ(&platform::currentClock(), &a);
  }
  EXPECT_EQ(&platform::currentClock(), before);
}

TEST(SystemClock, IsMonotonicAndWaitsHonourThePredicate) {
  platform::SystemClock& clock = platform::systemClock();
  uint64_t t1 = clock.nowMs();
  uint64_t t2 = clock.nowMs();
  EXPECT_LE(t1, t2);
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(m);
  EXPECT_TRUE(clock.waitFor(lock, cv, 60000, [] { return true; }));
  // A zero timeout with a false predicate returns false at once; the next line shows a true
  // predicate returns true even with the largest deadline.
  EXPECT_FALSE(clock.waitFor(lock, cv, 0, [] { return false; }));
  EXPECT_TRUE(clock.waitUntil(lock, cv, UINT64_MAX, [] { return true; }));
}

TEST(Clock, WallTimeIsCalendarTimeAndTheTestClockMovesItWithItsTicks) {
  // Any system clock of this century reads after 2020.
  EXPECT_GT(platform::systemClock().wallMs(), TestClock::kWallStartMs);
  TestClock clock(500);
  // Wall time is kWallStartMs plus the ticks, so the 500 ms start and a later 61000 ms advance
  // both show in it.
  EXPECT_EQ(clock.wallMs(), TestClock::kWallStartMs + 500);
  clock.advance(61000);
  EXPECT_EQ(clock.wallMs(), TestClock::kWallStartMs + 61500);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
