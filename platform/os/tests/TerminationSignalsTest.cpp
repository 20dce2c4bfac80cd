#include "platform/os/TerminationSignals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/os/MacStatus.h"

namespace {
namespace PLEXAR_UNITY_ID {

// A second signal ends the process at once, so only the first one is sent
// here; the program's tests send both to a process of its own.
TEST(TerminationSignals, TheFirstSignalReachesTheHandlerOnAThreadOfItsOwn) {
  std::mutex mutex;
  std::condition_variable cv;
  int received = 0;
  std::thread::id handlerThread;
  ASSERT_EQ(platform::TerminationSignals::install([&](int signal) {
              std::lock_guard<std::mutex> lock(mutex);
              received = signal;
              handlerThread = std::this_thread::get_id();
              cv.notify_all();
            }),
            platform::noErr);
  ASSERT_EQ(::raise(SIGTERM), 0);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return received != 0; }));
  }
  EXPECT_EQ(received, SIGTERM);
  EXPECT_NE(handlerThread, std::this_thread::get_id());
  platform::TerminationSignals::uninstall();

  // Installed afresh, a signal counts as the first again.
  received = 0;
  ASSERT_EQ(platform::TerminationSignals::install([&](int signal) {
              std::lock_guard<std::mutex> lock(mutex);
              received = signal;
              cv.notify_all();
            }),
            platform::noErr);
  ASSERT_EQ(::raise(SIGINT), 0);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return received != 0; }));
  }
  EXPECT_EQ(received, SIGINT);
  platform::TerminationSignals::uninstall();
  struct sigaction now = {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A signal counts from the moment it arrives: while no thread has taken it
// yet, and once taken while the handler's thread has not run.
TEST(TerminationSignals, ASignalHasArrivedBeforeTheHandlersThreadRuns) {
  EXPECT_FALSE(platform::TerminationSignals::arrived());
  std::mutex gate;
  std::unique_lock<std::mutex> held(gate);
  ASSERT_EQ(
      platform::TerminationSignals::install([&](int) { std::lock_guard<std::mutex> wait(gate); }),
      platform::noErr);
  EXPECT_FALSE(platform::TerminationSignals::arrived());
  EXPECT_FALSE(platform::TerminationSignals::received());
  EXPECT_FALSE(platform::TerminationSignals::blockedHere());
  // Blocked in this thread, a signal raised here waits, taken by nobody:
  // only asking the system sees it.
  sigset_t term, before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &before), 0);
  EXPECT_TRUE(platform::TerminationSignals::blockedHere());
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_TRUE(platform::TerminationSignals::arrived());
  EXPECT_FALSE(platform::TerminationSignals::received());
  // Taken now, by the signal handler; its thread still waits at the gate.
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
  EXPECT_FALSE(platform::TerminationSignals::blockedHere());
  EXPECT_TRUE(platform::TerminationSignals::arrived());
  EXPECT_TRUE(platform::TerminationSignals::received());
  held.unlock();
  platform::TerminationSignals::uninstall();
  EXPECT_FALSE(platform::TerminationSignals::arrived());
  EXPECT_FALSE(platform::TerminationSignals::received());
}

// A program that only has its status left to give is not ended by a signal.
TEST(TerminationSignals, IgnoredFromNowOnASignalEndsNothing) {
  ASSERT_EQ(platform::TerminationSignals::install([](int) {}), platform::noErr);
  platform::TerminationSignals::ignoreFromNowOn();
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    ASSERT_EQ(::raise(signal), 0);
    struct sigaction now = {};
    ASSERT_EQ(::sigaction(signal, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ::signal(signal, SIG_DFL);
  }
  EXPECT_FALSE(platform::TerminationSignals::arrived());
}

// In a child of its own: the signals sent after the first would end this
// test program if they ended the process. The child's status says which
// handler took what: 0 when all went as expected.
template <typename Body>
void inAChild(Body body) {
  // A fresh process, not a fork of this one and its threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_DFL);
        std::_Exit(body());
      },
      ::testing::ExitedWithCode(0), "");
}

// Waits for the count to reach n on the handler's thread; false after 20 s.
bool reaches(std::atomic<int>& count, int n) {
  for (int i = 0; i < 2000 && count < n; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return count >= n;
}

// A terminal that goes away may send SIGHUP more than once: the first is
// handled like SIGTERM, the others change nothing. A SIGINT after it still
// ends the process at once.
TEST(TerminationSignals, AHangupIsHandledOnceAndASecondOneEndsNothing) {
  inAChild([] {
    static std::atomic<int> taken{0};
    static std::atomic<int> last{0};
    if (platform::TerminationSignals::install([](int signal) {
          last = signal;
          ++taken;
        }) != platform::noErr)
      return 10;
    ::raise(SIGHUP);
    if (!reaches(taken, 1) || last != SIGHUP) return 11;
    if (!platform::TerminationSignals::received()) return 12;
    ::raise(SIGHUP);
    ::raise(SIGHUP);
    return taken == 1 ? 0 : 13;
  });
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_DFL);
        (void)platform::TerminationSignals::install([](int) {});
        ::raise(SIGHUP);
        ::raise(SIGINT);
        std::_Exit(14);
      },
      ::testing::ExitedWithCode(128 + SIGINT), "");
}

// Started with SIGHUP ignored (nohup), the program keeps it ignored, also
// across a new install and after the handling is taken down; the other
// signals are taken as ever.
TEST(TerminationSignals, AHangupIgnoredBeforeStaysIgnored) {
  inAChild([] {
    ::signal(SIGHUP, SIG_IGN);
    static std::atomic<int> taken{0};
    for (int round = 0; round < 2; ++round) {
      if (platform::TerminationSignals::install([](int) { ++taken; }) != platform::noErr) return 10;
      ::raise(SIGHUP);
      if (platform::TerminationSignals::arrived() || taken != 0) return 11;
    }
    struct sigaction now = {};
    ::sigaction(SIGHUP, nullptr, &now);
    if (now.sa_handler != SIG_IGN) return 12;
    ::raise(SIGTERM);
    if (!reaches(taken, 1)) return 13;
    platform::TerminationSignals::uninstall();
    ::sigaction(SIGHUP, nullptr, &now);
    if (now.sa_handler != SIG_IGN) return 14;
    ::sigaction(SIGTERM, nullptr, &now);
    return now.sa_handler == SIG_DFL ? 0 : 15;
  });
}

// While sparing, signals go to the spared handler: the work that runs
// never sees them, and however many come none ends the process. Once
// sparing ends, a signal counts again.
TEST(TerminationSignals, WhileSparingASignalCancelsNothingAndEndsNothing) {
  inAChild([] {
    static std::atomic<int> taken{0};
    static std::atomic<int> spared{0};
    if (platform::TerminationSignals::install([](int) { ++taken; }, [](int) { ++spared; }) !=
        platform::noErr)
      return 10;
    platform::TerminationSignals::spare(true);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGINT}) {
      ::raise(signal);
      if (platform::TerminationSignals::arrived() || platform::TerminationSignals::received())
        return 11;
    }
    // One blocked and waiting would be spared too once taken.
    sigset_t term, before;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &term, &before);
    ::raise(SIGTERM);
    if (platform::TerminationSignals::arrived()) return 12;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!reaches(spared, 5) || taken != 0) return 13;
    platform::TerminationSignals::spare(false);
    ::raise(SIGTERM);
    if (!platform::TerminationSignals::received() || !reaches(taken, 1)) return 14;
    return spared == 5 ? 0 : 15;
  });
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
