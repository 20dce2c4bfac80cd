#include "platform/os/TerminationSignals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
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
  for (int signal : {SIGINT, SIGTERM}) {
    ASSERT_EQ(::raise(signal), 0);
    struct sigaction now = {};
    ASSERT_EQ(::sigaction(signal, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ::signal(signal, SIG_DFL);
  }
  EXPECT_FALSE(platform::TerminationSignals::arrived());
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
