// Streams of two real processes: the test and the peer program.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "messaging/InterAppStream.h"
#include "messaging/tests/MessagingFixture.h"
#include "messaging/tests/StreamTestSupport.h"
#include "platform/os/ArchiveSupport.h"
#include "platform/os/Clock.h"
#include "platform/os/Process.h"
#include "platform/os/SmallFiles.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using Velt::VtString;

// Bounds each wait on the peer program and also serves as the run time-out for the sending peer.
constexpr uint32_t kPatienceMs = 20000;

// Polls on real time until done() holds or the patience runs out.
template <class Done>
bool eventually(Done done) {
  // The deadline is checked before each 5 ms sleep, so the result is true as soon as done() holds
  // and false once the deadline has passed.
  const uint64_t deadline = platform::systemClock().nowMs() + kPatienceMs;
  while (!done()) {
    if (platform::systemClock().nowMs() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string text(const VtString& s) {
  return std::string(s.get(), static_cast<size_t>(s.length()));
}

// The peer owning a port until the test ends it.
class PortOwner {
 public:
  explicit PortOwner(const VtString& specifier) {
    const std::string ready = mFolder / "ready";
    // The peer gets "own", the specifier, the path of a ready file and this process's id. The
    // owner counts as started only if spawnDetached returns 0.
    mStarted = platform::spawnDetached({PLEXAR_MESSAGING_PEER, "own", text(specifier), ready,
                                        std::to_string(platform::processId())},
                                       "/", mPid) == 0;
    // The state is read only after the ready file appears. If it never appears, the state stays
    // empty and the test's state check fails.
    if (mStarted && eventually([&] { return platform::pathExists(ready); }))
      (void)platform::readWholeFile(ready, mState);
  }
  // Kills the peer even when an assertion ends the test early.
  ~PortOwner() { kill(); }
  PortOwner(const PortOwner&) = delete;
  PortOwner& operator=(const PortOwner&) = delete;

  // "good" or "bad" once the peer has tried to own the port.
  const std::string& state() const { return mState; }
  void kill() {
    // mPid becomes -1 after one kill, so a second call, such as the destructor's after an explicit
    // kill, does nothing.
    if (mPid > 0) (void)platform::killProcess(mPid);
    mPid = -1;
  }

 private:
  TempDir mFolder;
  pid_t mPid = -1;
  bool mStarted = false;
  std::string mState;
};

TEST(InterAppStreamProcesses, ANameOwnedByAnotherProcessIsFreedWhenItIsKilled) {
  const VtString name = uniqueSpecifier("crossowner");
  PortOwner owner(name);
  ASSERT_EQ(owner.state(), "good");

  auto mine = makeStream(name);
  EXPECT_FALSE(mine->isGood());
  EXPECT_FALSE(mine->canOpen(name, false));
  // The other process holds the port: texts reach it.
  auto sender = makeStream(uniqueSpecifier("crosssender"));
  EXPECT_TRUE(sender->send(name, VtString("to the other process")));

  owner.kill();
  // Polled because the port is freed only some time after the peer process dies.
  EXPECT_TRUE(eventually([&] { return mine->canOpen(name, false); }));
  EXPECT_TRUE(makeStream(name)->isGood());
}

TEST(InterAppStreamProcesses, TheSecondOfTwoProcessesDoesNotGetTheName) {
  const VtString name = uniqueSpecifier("crosspair");
  auto mine = makeStream(name);
  ASSERT_TRUE(mine->isGood());
  // This process holds the name first, so the peer reports "bad".
  PortOwner other(name);
  EXPECT_EQ(other.state(), "bad");
}

TEST(InterAppStreamProcesses, ThreeDeliveriesOfAnotherProcessArriveInOrder) {
  auto receiver = makeStream(uniqueSpecifier("crossreceiver"));
  ASSERT_TRUE(receiver->isGood());
  platform::SpawnOptions peer;
  // The "\\0" in these arguments is a backslash followed by a zero, passed as text. The received
  // bytes hold real NUL bytes: 6 plus 8 plus 6 makes the 20 bytes expected.
  peer.arguments = {PLEXAR_MESSAGING_PEER,
                    "send",
                    text(uniqueSpecifier("crosspeer")),
                    text(receiver->getSpecifier()),
                    "first;",
                    "sec\\0ond;",
                    "third\\0"};
  peer.timeoutMs = kPatienceMs;
  const platform::SpawnResult result = platform::runProcess(peer);
  ASSERT_EQ(result.exitCode, 0) << result.errorOutput;

  // All three wait; one question takes them.
  EXPECT_TRUE(receiver->messagePending());
  // One receive per delivery and a fourth that finds nothing. getMessages then returns all three
  // texts joined.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(receiver->receive());
  EXPECT_FALSE(receiver->receive());
  EXPECT_EQ(bytes(receiver->getMessages()), std::string("first;sec\0ond;third\0", 20));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
