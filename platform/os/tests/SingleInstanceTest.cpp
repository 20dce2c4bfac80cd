#include "platform/os/SingleInstance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstring>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/os/AppleEvents.h"
#include "platform/os/Applications.h"
#include "platform/os/Clock.h"
#include "platform/os/MacStatus.h"
#include "testsupport/SandboxMachine.h"

namespace {
namespace PLEXAR_UNITY_ID {

using platform::SingleInstance;
using Message = platform::SingleInstance::Message;
using Kind = platform::SingleInstance::Kind;
using Connection = platform::SingleInstance::Connection;

// Collects what the holder's listener hands over.
class Inbox {
 public:
  // Queues the message, then accepts it: the sender's send returns once it
  // is taken, so its next message lands behind this one (as the program's
  // queue does).
  void take(const Message& message, const std::shared_ptr<Connection>& connection) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_messages.push_back(message);
      m_connections.push_back(connection);
      m_cv.notify_all();
    }
    if (m_accept) connection->accept();
  }
  // Takes messages without answering them.
  void holdUnanswered() { m_accept = false; }
  std::shared_ptr<Connection> connection(size_t i) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections.at(i);
  }
  void dropConnections() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.clear();
  }
  // On the real clock: the listener is a thread of its own.
  bool waitFor(size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_messages.size() >= n; });
  }
  std::vector<Message> messages() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<Message> m_messages;
  std::vector<std::shared_ptr<Connection>> m_connections;
  std::atomic<bool> m_accept{true};
};

Message forward(std::string text) {
  Message m;
  m.kind = Kind::kForward;
  m.text = std::move(text);
  return m;
}

Message documents(std::vector<std::string> paths) {
  Message m;
  m.kind = Kind::kDocuments;
  m.paths = std::move(paths);
  return m;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  testsupport::SandboxMachine sandbox;
  Inbox inbox;
};

TEST_F(SingleInstanceTest, TheFirstHoldsTheLockAndTakesWhatLaterOnesSend) {
  SingleInstance first("Plexar");
  SingleInstance second("Plexar");
  bool isFirst = false;
  ASSERT_EQ(first.claim(isFirst), platform::noErr);
  EXPECT_TRUE(isFirst);
  ASSERT_EQ(second.claim(isFirst), platform::noErr);
  EXPECT_FALSE(isFirst);
  EXPECT_FALSE(second.holdsLock());
  EXPECT_EQ(second.listen([](const Message&, const std::shared_ptr<Connection>&) {}),
            platform::paramErr);

  ASSERT_EQ(first.listen([this](const Message& m, const std::shared_ptr<Connection>& c) {
    inbox.take(m, c);
  }),
            platform::noErr);
  struct stat st;
  ASSERT_EQ(::stat(first.lockPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string line = "-install\n/tmp/a \"b\".kxp\n-CurrDir=\"/t\xC3\xA9st\"";
  EXPECT_EQ(second.send(forward(line), 20000), platform::noErr);
  EXPECT_EQ(second.send(documents({"/x/one.kxp", "", "/y/tw\xC3\xB6.kxi"}), 20000),
            platform::noErr);
  ASSERT_TRUE(inbox.waitFor(2));
  EXPECT_EQ(
      inbox.messages(),
      (std::vector<Message>{forward(line), documents({"/x/one.kxp", "", "/y/tw\xC3\xB6.kxi"})}));
}

// The lock and the socket lie in the user's run folder in the home, whose
// path may be longer than a socket's address holds: the socket is reached
// through its folder.
TEST_F(SingleInstanceTest, ARunFolderOfAnyLengthServes) {
  sandbox.config().home = sandbox.root() + "/" + std::string(120, 'l') + "/home";
  sandbox.apply();
  SingleInstance first("Plexar");
  SingleInstance second("Plexar");
  ASSERT_EQ(first.socketPath(), sandbox.config().runFolder() + "/Plexar.sock");
  ASSERT_GT(first.socketPath().size(), sizeof(sockaddr_un::sun_path));
  bool isFirst = false;
  ASSERT_EQ(first.claim(isFirst), platform::noErr);
  ASSERT_TRUE(isFirst);
  ASSERT_EQ(first.listen([this](const Message& m, const std::shared_ptr<Connection>& c) {
    inbox.take(m, c);
  }),
            platform::noErr);
  ASSERT_EQ(second.claim(isFirst), platform::noErr);
  ASSERT_FALSE(isFirst);
  EXPECT_EQ(second.send(forward("-list"), 20000), platform::noErr);
  ASSERT_TRUE(inbox.waitFor(1));
  EXPECT_EQ(inbox.messages(), std::vector<Message>{forward("-list")});
}

TEST_F(SingleInstanceTest, OnceTheHolderIsGoneALaterProcessSendsNothingAndTakesOver) {
  SingleInstance first("Plexar");
  bool isFirst = false;
  ASSERT_EQ(first.claim(isFirst), platform::noErr);
  ASSERT_EQ(first.listen([this](const Message& m, const std::shared_ptr<Connection>& c) {
    inbox.take(m, c);
  }),
            platform::noErr);
  SingleInstance second("Plexar");
  ASSERT_EQ(second.claim(isFirst), platform::noErr);
  ASSERT_FALSE(isFirst);

  first.release();
  EXPECT_FALSE(std::filesystem::exists(first.socketPath()));
  EXPECT_EQ(second.send(forward("-list"), 20000), platform::procNotFound);
  EXPECT_TRUE(inbox.messages().empty());

  ASSERT_EQ(second.claim(isFirst), platform::noErr);
  EXPECT_TRUE(isFirst);
}

TEST_F(SingleInstanceTest, AHolderThatCrashedLeavesASocketTheNextOneReplaces) {
  SingleInstance probe("Plexar");
  const std::string socket = probe.socketPath();
  std::ofstream(socket) << "left behind";

  SingleInstance first("Plexar");
  bool isFirst = false;
  ASSERT_EQ(first.claim(isFirst), platform::noErr);
  ASSERT_TRUE(isFirst);
  ASSERT_EQ(first.listen([this](const Message& m, const std::shared_ptr<Connection>& c) {
    inbox.take(m, c);
  }),
            platform::noErr);
  SingleInstance second("Plexar");
  ASSERT_EQ(second.claim(isFirst), platform::noErr);
  EXPECT_EQ(second.send(forward("again"), 20000), platform::noErr);
  ASSERT_TRUE(inbox.waitFor(1));
  EXPECT_EQ(inbox.messages()[0].text, "again");
}

TEST_F(SingleInstanceTest, ASenderWaitsForAHolderStillStartingUntilItsTimeOut) {
  SingleInstance first("Plexar");
  bool isFirst = false;
  ASSERT_EQ(first.claim(isFirst), platform::noErr);
  SingleInstance second("Plexar");
  ASSERT_EQ(second.claim(isFirst), platform::noErr);

  // The holder starts listening while the sender tries.
  std::atomic<int32_t> sent{1};
  std::thread sender([&] { sent = second.send(forward("late"), 20000); });
  ASSERT_EQ(first.listen([this](const Message& m, const std::shared_ptr<Connection>& c) {
    inbox.take(m, c);
  }),
            platform::noErr);
  sender.join();
  EXPECT_EQ(sent.load(), platform::noErr);
  ASSERT_TRUE(inbox.waitFor(1));

  // A holder that never listens: the sender gives up when its time is out.
  first.release();
  SingleInstance mute("Plexar");
  ASSERT_EQ(mute.claim(isFirst), platform::noErr);
  ASSERT_TRUE(isFirst);
  SingleInstance third("Plexar");
  ASSERT_EQ(third.claim(isFirst), platform::noErr);
  platform::TestClock clock;
  platform::ScopedClock useClock(clock);
  std::atomic<bool> done{false};
  std::thread ticker([&] {
    while (!done) {
      clock.advance(1000);
      std::this_thread::yield();
    }
  });
  EXPECT_EQ(third.send(forward("nobody"), 5000), platform::errAETimeout);
  done = true;
  ticker.join();
}

// Time that passes only as it is read, a step at each reading, until it is
// stopped: a waiting sender's time passes with its own checks, never
// behind its back.
class SteppingClock final : public platform::Clock {
 public:
  explicit SteppingClock(uint64_t stepMs) : m_step(stepMs) {}
  uint64_t nowMs() override { return m_stepping ? m_now.fetch_add(m_step) : m_now.load(); }
  uint64_t wallMs() override { return platform::TestClock::kWallStartMs + m_now; }
  void sleepFor(uint32_t ms) override { m_now += ms; }
  bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 uint64_t deadlineMs, const std::function<bool()>& pred) override {
    while (!pred() && nowMs() < deadlineMs) cv.wait_for(lock, std::chrono::milliseconds(1));
    return pred();
  }
  void stop() { m_stepping = false; }

 private:
  const uint64_t m_step;
  std::atomic<uint64_t> m_now{0};
  std::atomic<bool> m_stepping{true};
};

TEST_F(SingleInstanceTest, ASenderWaitsForAHolderSlowToListenAndSaysSoOnce) {
  SteppingClock clock(500);
  platform::ScopedClock useClock(clock);
  SingleInstance holder("Plexar");
  bool isFirst = false;
  ASSERT_EQ(holder.claim(isFirst), platform::noErr);
  SingleInstance sender("Plexar");
  ASSERT_EQ(sender.claim(isFirst), platform::noErr);
  // The holder holds the lock but does not listen for longer than the
  // notice time (as one rolling back a big journal may); then time stands
  // still.
  std::atomic<int> notices{0};
  std::atomic<uint64_t> noticedAt{0};
  sender.setWaitNotice(8000, [&] {
    clock.stop();
    noticedAt = clock.nowMs();
    ++notices;
  });
  auto sent = std::async(std::launch::async, [&] { return sender.send(forward("late"), 60000); });
  // (A sender that never says so gives up at its deadline.)
  while (notices == 0 && sent.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    std::this_thread::yield();
  ASSERT_EQ(notices.load(), 1);
  EXPECT_GE(noticedAt.load(), 8000u);
  ASSERT_EQ(sent.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  ASSERT_EQ(holder.listen([this](const Message& m, const std::shared_ptr<Connection>& c) {
    inbox.take(m, c);
  }),
            platform::noErr);
  ASSERT_EQ(sent.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(sent.get(), platform::noErr);
  EXPECT_EQ(notices.load(), 1);
  ASSERT_TRUE(inbox.waitFor(1));
  EXPECT_EQ(inbox.messages()[0].text, "late");
}

TEST_F(SingleInstanceTest, ALineNotTakenInTimeOrCancelledFirstIsWithdrawnAndNeverRuns) {
  platform::TestClock clock;
  platform::ScopedClock useClock(clock);
  SingleInstance holder("Plexar");
  bool isFirst = false;
  ASSERT_EQ(holder.claim(isFirst), platform::noErr);
  // Listening, but the lines wait (the holder is still starting).
  inbox.holdUnanswered();
  ASSERT_EQ(holder.listen([this](const Message& m, const std::shared_ptr<Connection>& c) {
    inbox.take(m, c);
  }),
            platform::noErr);
  SingleInstance sender("Plexar");
  ASSERT_EQ(sender.claim(isFirst), platform::noErr);

  // Ctrl-C before it was taken.
  auto cancelled = std::async(std::launch::async, [&] { return sender.send(forward("a"), 60000); });
  ASSERT_TRUE(inbox.waitFor(1));
  std::promise<void> told;
  inbox.connection(0)->setCancelHandler([&] { told.set_value(); });
  sender.cancelSent();
  ASSERT_EQ(cancelled.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(cancelled.get(), platform::userCanceledErr);
  EXPECT_EQ(told.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  // Taken later: nobody waits for it, so it is not run.
  EXPECT_FALSE(inbox.connection(0)->accept());

  // Never taken: the sender gives up when its time is out.
  auto late = std::async(std::launch::async, [&] { return sender.send(forward("b"), 30000); });
  ASSERT_TRUE(inbox.waitFor(2));
  std::promise<void> withdrawn;
  inbox.connection(1)->setCancelHandler([&] { withdrawn.set_value(); });
  while (late.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
         clock.nowMs() < 600000) {
    clock.advance(1000);
    std::this_thread::yield();
  }
  ASSERT_EQ(late.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(late.get(), platform::errAETimeout);
  EXPECT_EQ(withdrawn.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_FALSE(inbox.connection(1)->accept());
}

TEST(SingleInstanceWire, MessagesComeBackAndMalformedBodiesAreRefused) {
  for (const Message& m : {forward(""), forward(std::string("a\nb\0c", 5)), documents({}),
                           documents({"/p", std::string(300, 'x')})}) {
    Message back;
    ASSERT_TRUE(SingleInstance::decode(SingleInstance::encode(m), back));
    EXPECT_EQ(back, m);
  }
  const std::string docs = SingleInstance::encode(documents({"/p"}));
  const struct {
    const char* what;
    std::string body;
  } bad[] = {
      {"empty", ""},
      {"short kind", std::string("\0\0\0", 3)},
      {"unknown kind", std::string("\0\0\0\x09", 4)},
      {"missing count", std::string("\0\0\0\x02", 4)},
      {"count beyond the items", docs.substr(0, docs.size() - 1)},
      {"bytes after the items", docs + "x"},
      {"too many paths", std::string("\0\0\0\x02\x7f\xff\xff\xff", 8)},
      {"too large",
       SingleInstance::encode(forward(std::string(SingleInstance::kMaxBodyBytes, 'x')))},
  };
  for (const auto& b : bad) {
    Message back;
    EXPECT_FALSE(SingleInstance::decode(b.body, back)) << b.what;
  }
}

// A holder listening in this process, and a sender beside it.
class HandOverTest : public SingleInstanceTest {
 protected:
  void SetUp() override {
    bool isFirst = false;
    ASSERT_EQ(holder.claim(isFirst), platform::noErr);
    ASSERT_TRUE(isFirst);
    ASSERT_EQ(holder.listen([this](const Message& m, const std::shared_ptr<Connection>& c) {
      inbox.take(m, c);
    }),
              platform::noErr);
    ASSERT_EQ(sender.claim(isFirst), platform::noErr);
    ASSERT_FALSE(isFirst);
  }
  // A client that connects and then says nothing.
  int idleClient() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = holder.socketPath();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return fd;
  }

  // A clock a test may stand still; declared first, so that it outlives the
  // holder's serving threads, which may still read it as the holder closes.
  platform::TestClock standingClock;
  SingleInstance holder{"Plexar"};
  SingleInstance sender{"Plexar"};
};

bool sameFile(int a, int b) {
  struct stat sa, sb;
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

TEST_F(HandOverTest, TheSenderGetsItsLinesStatusAndTheHolderItsStreams) {
  ASSERT_EQ(sender.send(forward("-list"), 20000), platform::noErr);
  ASSERT_TRUE(inbox.waitFor(1));
  const std::shared_ptr<Connection> c = inbox.connection(0);
  EXPECT_EQ(SingleInstance::connection(c->id()), c);
  for (int fd : {0, 1, 2})
    EXPECT_TRUE(sameFile(fd, fd == 0 ? c->input() : fd == 1 ? c->output() : c->error()));
  auto status = std::async(std::launch::async, [&] {
    int s = -1;
    return sender.waitForStatus(s) == platform::noErr ? s : -100;
  });
  c->finish(3);
  EXPECT_EQ(status.get(), 3);
  EXPECT_EQ(SingleInstance::connection(c->id()), c);  // still held here, but answered
}

TEST_F(HandOverTest, ARefusedMessageIsNeverReportedAsHandedOver) {
  inbox.holdUnanswered();
  // Refused: the holder is ending.
  auto refused = std::async(std::launch::async, [&] { return sender.send(forward("a"), 20000); });
  ASSERT_TRUE(inbox.waitFor(1));
  inbox.connection(0)->refuse();
  EXPECT_EQ(refused.get(), platform::procNotFound);

  // The holder ends with a message taken but not answered.
  SingleInstance third("Plexar");
  bool isFirst = false;
  ASSERT_EQ(third.claim(isFirst), platform::noErr);
  auto pending = std::async(std::launch::async, [&] { return third.send(forward("c"), 20000); });
  ASSERT_TRUE(inbox.waitFor(2));
  holder.release();
  inbox.dropConnections();
  EXPECT_EQ(pending.get(), platform::procNotFound);
}

TEST_F(HandOverTest, ASenderWithdrawsItsLineAndAHolderThatEndsIsReported) {
  ASSERT_EQ(sender.send(forward("-install\nbig.kxp"), 20000), platform::noErr);
  ASSERT_TRUE(inbox.waitFor(1));
  std::promise<void> cancelled;
  inbox.connection(0)->setCancelHandler([&] { cancelled.set_value(); });
  sender.cancelSent();
  EXPECT_EQ(cancelled.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(inbox.connection(0)->cancelled());

  // Taken, then the holder ends before answering: the sender is told.
  auto status = std::async(std::launch::async, [&] {
    int s = 0;
    return sender.waitForStatus(s);
  });
  holder.release();
  inbox.dropConnections();
  EXPECT_EQ(status.get(), platform::connectionInvalid);
}

TEST_F(HandOverTest, IdleConnectionsDelayNoHandOver) {
  // The clock stands still: an idle connection is never given up on, so
  // the hand-over arrives only when connections are served side by side.
  platform::ScopedClock useClock(standingClock);
  std::vector<int> idle;
  for (int i = 0; i < 20; ++i) idle.push_back(idleClient());
  auto sent = std::async(std::launch::async, [&] { return sender.send(forward("-list"), 20000); });
  ASSERT_EQ(sent.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(sent.get(), platform::noErr);
  ASSERT_TRUE(inbox.waitFor(1));
  EXPECT_EQ(inbox.messages()[0].text, "-list");
  for (int fd : idle) ::close(fd);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
