/*
 * Tests CZorbTimer against a TestClock installed with ScopedClock, so time moves only when the
 * test sets it or when Wait sleeps on the fake clock. IsDone compares the elapsed ticks with the
 * duration. Wait sleeps in steps of kPollStepMs, and a timer that was never started counts from
 * tick zero.
 */
#include "foundation/CZorbTimer.h"

#include <gtest/gtest.h>

#include "foundation/CZorbOS.h"
#include "platform/os/Clock.h"

namespace {
namespace PLEXAR_UNITY_ID {

TEST(CZorbTimer, DoneAfterItsDurationWithoutRealWaiting) {
  platform::TestClock clock(5000);
  platform::ScopedClock scoped(clock);
  EXPECT_EQ(CZorbOS::GetTickCount(), 5000u);

  CZorbTimer timer(1000);
  EXPECT_EQ(timer.Start(), 5000u);
  // Polling only compares: it never sleeps, however often it is asked.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(timer.IsDone());
  EXPECT_EQ(clock.nowMs(), 5000u);
  EXPECT_EQ(clock.sleepCalls(), 0u);
  // The timer is done exactly at start + duration: 5999 is one tick short, and 6000 is done.
  clock.set(5999);
  EXPECT_FALSE(timer.IsDone());
  clock.set(6000);
  EXPECT_TRUE(timer.IsDone());
  EXPECT_EQ(clock.sleepCalls(), 0u);
}

TEST(CZorbTimer, WaitSleepsInShortStepsAcrossTheTickWrap) {
  // The start is 256 ticks below the 32-bit top, so the 1000 ms wait crosses the wrap; unsigned
  // subtraction still measures 1000.
  platform::TestClock clock(0xFFFFFF00ull);
  platform::ScopedClock scoped(clock);
  CZorbTimer timer(1000);
  uint32_t start = timer.Start();
  timer.Wait();
  EXPECT_EQ(clock.nowMs(), 0xFFFFFF00ull + 1000);
  EXPECT_EQ(static_cast<uint32_t>(CZorbOS::GetTickCount() - start), 1000u);
  EXPECT_EQ(clock.sleptMs(), 1000u);
  // 1000 ms in full steps means exactly 1000 / kPollStepMs sleeps, with no extra poll.
  EXPECT_EQ(clock.sleepCalls(), 1000u / CZorbTimer::kPollStepMs);

  // The last step never overshoots the end.
  clock.set(0x1000);
  timer.Start();
  // With 5 ms left, Wait sleeps only those 5 and stops exactly at start + 1000.
  clock.set(0x1000 + 995);
  timer.Wait();
  EXPECT_EQ(clock.nowMs(), 0x1000u + 1000);
}

TEST(CZorbTimer, NeverStartedCountsFromTickZero) {
  platform::TestClock clock(300);
  platform::ScopedClock scoped(clock);
  // At tick 300, with no Start, 300 - 0 reaches a duration of 300 but not 301, and a duration of 0
  // is done at once.
  EXPECT_TRUE(CZorbTimer(300).IsDone());
  EXPECT_FALSE(CZorbTimer(301).IsDone());
  EXPECT_TRUE(CZorbTimer(0).IsDone());
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
