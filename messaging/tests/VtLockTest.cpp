/*
 * Checks VtLock and the ObjectLock guard on VtLockable objects: a thread may take a lock it
 * already holds, other threads are shut out, a copied object gets a lock of its own, and misuse is
 * reported through alerts that AlertCapture gathers by message text.
 */
#include "messaging/VtLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "messaging/VtLockable.h"
#include "messaging/tests/AlertCapture.h"

namespace {
namespace PLEXAR_UNITY_ID {

using Velt::ObjectLock;
using Velt::VtLock;
using Velt::VtLockable;

// read() takes the object's lock itself, so calling it inside an ObjectLock scope also tests
// re-entry by the same thread.
struct Counter : VtLockable {
  int value = 0;
  int read() const {
    ObjectLock lock(*this);
    return value;
  }
};

TEST(VtLockTest, RecursiveAndExclusive) {
  Counter counter;
  {
    ObjectLock outer(counter);
    // Second hold by the same thread; with the one inside read() the lock is three deep and must
    // not block.
    ObjectLock inner(counter);
    EXPECT_EQ(counter.read(), 0);
  }

  constexpr int kRounds = 20000;
  auto work = [&counter] {
    for (int i = 0; i < kRounds; ++i) {
      ObjectLock lock(counter);
      ObjectLock again(counter);
      ++counter.value;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  // Each thread adds kRounds under the lock, so any lost update leaves the total below 40000.
  EXPECT_EQ(counter.read(), 2 * kRounds);
}

TEST(VtLockTest, CopyGetsItsOwnLock) {
  Counter original;
  original.value = 5;
  ObjectLock held(original);
  Counter copy(original);
  EXPECT_EQ(copy.value, 5);
  // Would block forever if the copy shared the original's lock.
  std::thread other([&copy] { ObjectLock lock(copy); });
  other.join();
}

TEST(VtLockTest, ReleaseByAThreadThatDoesNotHoldItIsReported) {
  AlertCapture capture;
  VtLock lock;
  lock.acquire();
  std::thread other([&lock] { lock.release(); });
  other.join();
  // The release from the other thread is refused with one alert and leaves the lock held here.
  EXPECT_EQ(capture.count("Cannot unlock mutex"), 1);
  // Still held by this thread, and released normally.
  lock.release();
  std::thread taker([&lock] {
    lock.acquire();
    lock.release();
  });
  taker.join();
  EXPECT_EQ(capture.alerts().size(), 1u);
}

TEST(VtLockTest, DestroyingALockHeldElsewhereWarnsAndWaits) {
  AlertCapture capture;
  auto* lock = new VtLock;
  std::atomic<bool> held{false};
  int before = AlertCapture::total().load();
  std::thread holder([&] {
    lock->acquire();
    held = true;
    // Let go only once the destructor has reported.
    while (AlertCapture::total().load() == before) std::this_thread::yield();
    lock->release();
  });
  while (!held) std::this_thread::yield();
  // delete finds the lock held by the holder thread, reports, and waits; the holder sees the new
  // alert and releases, which lets delete finish.
  delete lock;
  holder.join();
  EXPECT_EQ(capture.count("Object still in use"), 1);
}

TEST(VtLockTest, DestroyingALockHeldByTheSameThreadIsQuiet) {
  AlertCapture capture;
  auto* lock = new VtLock;
  lock->acquire();
  lock->acquire();
  delete lock;
  EXPECT_TRUE(capture.alerts().empty());
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
