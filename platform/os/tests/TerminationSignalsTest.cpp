#include "platform/os/TerminationSignals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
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

// A terminal's signal is sent to the process, and any thread that does not
// block it may take it. The handler's own thread never does: taken there, a
// thread asking arrived() could find it neither waiting nor counted yet.
// So while the one thread that asks blocks it, it waits, and once that
// thread lets it in, it is counted before the thread runs on.
TEST(TerminationSignals, ASignalSentToTheProcessWaitsForAThreadThatAsks) {
  inAChild([] {
    static std::atomic<int> taken{0};
    static std::atomic<bool> blockedOnHandlersThread{false};
    if (platform::TerminationSignals::install([](int) {
          blockedOnHandlersThread = platform::TerminationSignals::blockedHere();
          ++taken;
        }) != platform::noErr)
      return 10;
    sigset_t term, before;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &term, &before);
    if (::kill(::getpid(), SIGTERM) != 0) return 11;
    if (!platform::TerminationSignals::arrived()) return 12;
    // Time for the handler's thread to take it, were it able to.
    for (int i = 0; i < 20 && taken == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (taken != 0 || platform::TerminationSignals::received()) return 13;
    if (!platform::TerminationSignals::arrived()) return 14;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!platform::TerminationSignals::received()) return 15;
    if (!reaches(taken, 1)) return 16;
    return blockedOnHandlersThread ? 0 : 17;
  });
}

// Whether the thread sleeps in the system (a futex, a poll): "S" in its
// stat line.
bool sleeping(pid_t thread) {
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  std::getline(in, line);
  const size_t name = line.rfind(')');
  return name != std::string::npos && line.compare(name, 3, ") S") == 0;
}

// Installed again while a signal comes (the program does so as a line it
// handed over stops waiting): nothing between the two handlings drops the
// signal or ends the process. One waiting on the installing thread goes to
// the new handling as its first.
TEST(TerminationSignals, ASignalAsTheHandlingIsInstalledAgainIsNeitherLostNorFatal) {
  enum class When { kWaitingBefore, kWhileTheOldThreadStops };
  for (const When when : {When::kWaitingBefore, When::kWhileTheOldThreadStops}) {
    SCOPED_TRACE(when == When::kWaitingBefore ? "waiting on this thread before"
                                              : "sent while install() stops the old thread");
    inAChild([when] {
      static std::atomic<int> spared{0};
      static std::atomic<int> now{0};
      static std::atomic<bool> go{false};
      static pid_t installer = 0;
      installer = ::getpid();
      // The first signal is spared, so the second is no reason to end at
      // once. Its handler sends the second from the old thread once this
      // thread sleeps inside install(), waiting for that thread to end.
      if (platform::TerminationSignals::install([](int) { ++now; },
                                                [](int) {
                                                  if (++spared > 1) return;
                                                  while (!go) std::this_thread::yield();
                                                  while (!sleeping(installer))
                                                    std::this_thread::yield();
                                                  ::kill(::getpid(), SIGINT);
                                                }) != platform::noErr)
        return 10;
      sigset_t intr, before;
      sigemptyset(&intr);
      sigaddset(&intr, SIGINT);
      if (when == When::kWaitingBefore) {
        ::pthread_sigmask(SIG_BLOCK, &intr, &before);
        ::raise(SIGINT);
      } else {
        platform::TerminationSignals::spare(true);
        ::raise(SIGTERM);
        while (spared == 0) std::this_thread::yield();
        go = true;
      }
      if (platform::TerminationSignals::install([](int signal) {
            if (signal == SIGINT) ++now;
          }) != platform::noErr)
        return 11;
      if (when == When::kWaitingBefore) {
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        if (!platform::TerminationSignals::received()) return 12;
        return reaches(now, 1) && now == 1 ? 0 : 13;
      }
      // Taken by the old thread's spared handler had it come before
      // install() (it did not wait long enough), else by the new handler.
      for (int i = 0; i < 2000 && now + spared < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return now + spared == 2 ? 0 : 14;
    });
  }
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
