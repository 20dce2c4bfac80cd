#include "platform/os/MessagePort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/os/Clock.h"
#include "platform/os/PlatformConfig.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using namespace platform;

// Names of this process only, so that test runs in parallel never meet.
std::string uniqueName(const std::string& label) {
  static std::atomic<int> counter{0};
  return messagePortNamespace() + "port-test-" + std::to_string(::getpid()) + "-" +
         std::to_string(counter++) + "-" + label;
}

// A connection made by hand to the address of name, for frames the port
// itself would never send. -1 when it cannot connect.
// The socket address of a path, spelled as the port spells it: through its
// folder held open, so that a folder of any depth (a long TMPDIR) is reached.
class AddressOf {
 public:
  explicit AddressOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    m_folder = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const std::string spelled = "/proc/self/fd/" + std::to_string(m_folder) + path.substr(slash);
    m_to.sun_family = AF_UNIX;
    std::memcpy(m_to.sun_path, spelled.data(), std::min(spelled.size(), sizeof m_to.sun_path - 1));
    m_size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + spelled.size() + 1);
  }
  ~AddressOf() {
    if (m_folder >= 0) ::close(m_folder);
  }
  AddressOf(const AddressOf&) = delete;
  AddressOf& operator=(const AddressOf&) = delete;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&m_to); }
  socklen_t size() const { return m_size; }

 private:
  sockaddr_un m_to{};
  socklen_t m_size = 0;
  int m_folder = -1;
};

// The socket address of a path spelled whole, as another user's process
// would name it (the folder above it is a short one of the test's own).
socklen_t plainAddressOf(const std::string& path, sockaddr_un& to) {
  to = sockaddr_un{};
  to.sun_family = AF_UNIX;
  std::memcpy(to.sun_path, path.data(), std::min(path.size(), sizeof to.sun_path - 1));
  return static_cast<socklen_t>(sizeof to.sun_family + path.size() + 1);
}

int connectRaw(const std::string& name) {
  const AddressOf to(messagePortPath(name));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, to.get(), to.size()) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void writeRaw(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::string frame(const std::string& body, uint32_t length) {
  std::string out = "AKT1";
  out += static_cast<char>(length >> 24);
  out += static_cast<char>(length >> 16);
  out += static_cast<char>(length >> 8);
  out += static_cast<char>(length);
  return out + body;
}

std::string frame(const std::string& body) {
  return frame(body, static_cast<uint32_t>(body.size()));
}

TEST(MessagePort, MessagesArriveWholeAndInOrderOnlyWhenCollected) {
  MessagePort port;
  const std::string name = uniqueName("order");
  ASSERT_EQ(port.open(name), 0);
  const std::string withNul("a\0b", 3);
  const std::vector<std::string> sent = {"first", "", withNul, std::string(5000, 'x')};
  for (const std::string& text : sent)
    ASSERT_EQ(MessagePort::send(name, text.data(), text.size(), 1000), 0);

  std::vector<std::string> got;
  EXPECT_EQ(port.collect(got), sent.size());
  EXPECT_EQ(got, sent);
  EXPECT_EQ(port.collect(got), 0u);
}

// A reader collects again at once only when the last collect left
// something behind.
TEST(MessagePort, ACollectTellsWhetherItLeftAnythingBehind) {
  MessagePort port;
  const std::string name = uniqueName("tookall");
  ASSERT_EQ(port.open(name), 0);
  std::vector<std::string> got;
  EXPECT_EQ(port.collect(got), 0u);
  EXPECT_TRUE(port.tookAll());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(MessagePort::send(name, "m", 1, 1000), 0);
  EXPECT_EQ(port.collect(got), 3u);
  EXPECT_TRUE(port.tookAll());

  // A message still arriving is left behind until its rest comes.
  const int fd = connectRaw(name);
  ASSERT_GE(fd, 0);
  writeRaw(fd, frame("abc", 6));
  EXPECT_EQ(port.collect(got), 0u);
  EXPECT_FALSE(port.tookAll());
  writeRaw(fd, "def");
  EXPECT_EQ(port.collect(got), 1u);
  EXPECT_TRUE(port.tookAll());
  ::close(fd);
  EXPECT_EQ(got, (std::vector<std::string>{"m", "m", "m", "abcdef"}));
}

TEST(MessagePort, ANameHasOneOwnerUntilItIsGivenUp) {
  const std::string name = uniqueName("exclusive");
  MessagePort first, second;
  ASSERT_EQ(first.open(name), 0);
  EXPECT_EQ(second.open(name), EADDRINUSE);
  EXPECT_FALSE(second.isOpen());
  first.close();
  EXPECT_EQ(second.open(name), 0);
  EXPECT_EQ(second.name(), name);
  EXPECT_EQ(first.open(""), EINVAL);
}

// Asking whether a name is free takes nothing: no socket a sender could
// reach, no lock another probe or the owner-to-be would take for an owner.
TEST(MessagePort, AProbeTellsAnOwnedNameFromAFreeOneAndTakesNothing) {
  const std::string name = uniqueName("probe");
  // The folder of ports is made by the first port opened in this home; its
  // path is known only once it stands.
  {
    MessagePort other;
    ASSERT_EQ(other.open(uniqueName("probe-folder")), 0);
  }
  const std::string lockFile = messagePortPath(name) + "%lock";
  ASSERT_EQ(lockFile.rfind(messagePortFolder() + "/", 0), 0u) << lockFile;
  EXPECT_TRUE(MessagePort::isFree(name));
  EXPECT_NE(::access(lockFile.c_str(), F_OK), 0);
  EXPECT_FALSE(MessagePort::isFree(""));

  MessagePort owner;
  ASSERT_EQ(owner.open(name), 0);
  EXPECT_FALSE(MessagePort::isFree(name));
  owner.close();
  EXPECT_TRUE(MessagePort::isFree(name));

  // Another process's probe in the middle of its look (it shares the lock):
  // the name is still free to the next probe and nobody takes a send.
  const int probing = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(probing, 0);
  ASSERT_EQ(::flock(probing, LOCK_SH | LOCK_NB), 0);
  EXPECT_TRUE(MessagePort::isFree(name));
  EXPECT_EQ(MessagePort::send(name, "x", 1, 1000), ECONNREFUSED);
  ::close(probing);
  // A lock file its owner left when it died holds nothing.
  EXPECT_TRUE(MessagePort::isFree(name));
  ASSERT_EQ(owner.open(name), 0);
}

TEST(MessagePort, ASendToANameNobodyOwnsFailsAtOnce) {
  const std::string name = uniqueName("nobody");
  // A clock that never moves: a send that waited for it would never end.
  TestClock clock;
  ScopedClock scoped(clock);
  EXPECT_EQ(MessagePort::send(name, "x", 1, 60000), ECONNREFUSED);
  EXPECT_EQ(MessagePort::send("", "x", 1, 1000), EINVAL);
}

// A message that costs to make is made only for an owner that took the
// connection, once a send; one that cannot be made reaches nobody.
TEST(MessagePort, AComposedMessageIsMadeOnlyForAnOwner) {
  const std::string name = uniqueName("composed");
  int made = 0;
  std::string text = "signed";
  const std::function<bool(std::string_view&)> compose = [&](std::string_view& bytes) {
    ++made;
    bytes = text;
    return !text.empty();
  };
  TestClock clock;
  ScopedClock scoped(clock);
  EXPECT_EQ(MessagePort::send(name, compose, 60000), ECONNREFUSED);
  EXPECT_EQ(made, 0);

  MessagePort port;
  ASSERT_EQ(port.open(name), 0);
  EXPECT_EQ(MessagePort::send(name, compose, 1000), 0);
  EXPECT_EQ(made, 1);
  text.clear();
  EXPECT_EQ(MessagePort::send(name, compose, 1000), EINVAL);
  text.assign(kMessagePortMaxBytes + 1, 'x');
  EXPECT_EQ(MessagePort::send(name, compose, 1000), EMSGSIZE);
  EXPECT_EQ(made, 3);
  std::vector<std::string> got;
  EXPECT_EQ(port.collect(got), 1u);
  EXPECT_EQ(got, std::vector<std::string>{"signed"});
  EXPECT_EQ(port.collect(got), 0u);
}

// Two machines of one user, each with a home of its own as the sample
// machines have, keep their names apart: a name held in one is free in the
// other, and a send there neither waits on nor reaches the holder.
TEST(MessagePort, TwoHomesOfOneUserKeepTheirNamesApart) {
  TempDir first, second;
  PlatformConfig one = PlatformConfig::current();
  one.home = first.path();
  PlatformConfig other = PlatformConfig::current();
  other.home = second.path();
  const std::string name = uniqueName("home");
  MessagePort holder;
  {
    PlatformConfig::Override use(one);
    ASSERT_EQ(holder.open(name), 0);
    EXPECT_FALSE(MessagePort::isFree(name));
  }
  {
    PlatformConfig::Override use(other);
    TestClock clock;  // never moves: a send that waited would never end
    ScopedClock scoped(clock);
    EXPECT_TRUE(MessagePort::isFree(name));
    EXPECT_EQ(MessagePort::send(name, "x", 1, 60000), ECONNREFUSED);
    MessagePort own;
    ASSERT_EQ(own.open(name), 0);
    ASSERT_EQ(MessagePort::send(name, "y", 1, 60000), 0);
    std::vector<std::string> got;
    EXPECT_EQ(own.collect(got), 1u);
  }
  std::vector<std::string> got;
  EXPECT_EQ(holder.collect(got), 0u);
}

TEST(MessagePort, ASendWaitsForAnOwnerThatDoesNotCollectAndThenTimesOut) {
  MessagePort port;
  const std::string name = uniqueName("full");
  ASSERT_EQ(port.open(name), 0);
  // The kernel keeps a few connections for the owner; past them a send waits.
  int accepted = 0;
  int rc = 0;
  const uint64_t start = systemClock().nowMs();
  for (int i = 0; i < 4 * kMessagePortBacklog && rc == 0; ++i) {
    rc = MessagePort::send(name, "m", 1, 200);
    if (rc == 0) ++accepted;
  }
  EXPECT_EQ(rc, ETIMEDOUT);
  EXPECT_GE(accepted, kMessagePortBacklog);
  EXPECT_GE(systemClock().nowMs() - start, 200u);

  // Collecting makes room again, and nothing that was accepted is lost.
  std::vector<std::string> got;
  EXPECT_EQ(port.collect(got), static_cast<size_t>(accepted));
  EXPECT_EQ(MessagePort::send(name, "n", 1, 200), 0);
  EXPECT_EQ(port.collect(got), 1u);
  EXPECT_EQ(got.back(), "n");
}

TEST(MessagePort, AMessageLargerThanTheSocketBufferArrivesOverSeveralCollects) {
  MessagePort port;
  const std::string name = uniqueName("large");
  ASSERT_EQ(port.open(name), 0);
  std::string big(3u << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);

  std::atomic<int> result{-1};
  std::thread sender([&] { result = MessagePort::send(name, big.data(), big.size(), 20000); });
  std::vector<std::string> got;
  const uint64_t deadline = systemClock().nowMs() + 20000;
  while (got.empty() && systemClock().nowMs() < deadline) {
    port.collect(got);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  sender.join();
  EXPECT_EQ(result.load(), 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0] == big);
}

TEST(MessagePort, FramesThatAreNotMessagesAreDroppedAndTheNextOneStillArrives) {
  const std::string tooLong = frame("", kMessagePortMaxBytes + 1);
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"wrong magic", "AKT2" + frame("abc").substr(4)},
      {"cut in the header", std::string("AKT1\0", 5)},
      {"cut in the body", frame("abcdef", 10)},
      {"longer than the cap", tooLong},
      {"nothing at all", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MessagePort port;
    const std::string name = uniqueName("bad");
    ASSERT_EQ(port.open(name), 0);
    const int fd = connectRaw(name);
    ASSERT_GE(fd, 0);
    writeRaw(fd, c.bytes);
    ::close(fd);
    ASSERT_EQ(MessagePort::send(name, "good", 4, 1000), 0);
    std::vector<std::string> got;
    port.collect(got);
    EXPECT_EQ(got, std::vector<std::string>{"good"});
  }
}

TEST(MessagePort, AnUnfinishedConnectionIsDroppedAfterTheTransferLimit) {
  TestClock clock;
  ScopedClock scoped(clock);
  MessagePort port;
  const std::string name = uniqueName("stalled");
  ASSERT_EQ(port.open(name), 0);
  const int fd = connectRaw(name);
  ASSERT_GE(fd, 0);
  writeRaw(fd, frame("abc", 6));
  std::vector<std::string> got;
  EXPECT_EQ(port.collect(got), 0u);
  // Still within the limit, the rest completes it.
  clock.advance(kMessagePortSendTimeoutMs);
  writeRaw(fd, "de");
  EXPECT_EQ(port.collect(got), 0u);
  clock.advance(1);
  EXPECT_EQ(port.collect(got), 0u);
  // The port has let go of it: the rest finds nobody reading.
  EXPECT_EQ(::send(fd, "f", 1, MSG_NOSIGNAL), -1);
  ::close(fd);
  EXPECT_EQ(port.collect(got), 0u);
  EXPECT_TRUE(got.empty());
}

TEST(MessagePort, LongNamesAreHashedIntoTheFileNameAndStayApart) {
  const std::string base = uniqueName("long-") + std::string(200, 'n');
  const std::string a = base + "a", b = base + "b";
  MessagePort portA, portB;
  ASSERT_EQ(portA.open(a), 0);
  ASSERT_EQ(portB.open(b), 0);
  // The folder is there once a port is open, in a home that never had one.
  const std::string folder = messagePortFolder();
  ASSERT_FALSE(folder.empty());
  const std::string pathA = messagePortPath(a), pathB = messagePortPath(b);
  EXPECT_NE(pathA, pathB);
  EXPECT_EQ(pathA.rfind(folder + "/", 0), 0u);
  EXPECT_LE(pathA.size() - folder.size() - 1, 80u);
  EXPECT_EQ(messagePortPath("a/b"), folder + "/a%2Fb");
  EXPECT_EQ(messagePortPath(".hidden"), folder + "/%2Ehidden");
  ASSERT_EQ(MessagePort::send(b, "to b", 4, 1000), 0);
  std::vector<std::string> got;
  EXPECT_EQ(portA.collect(got), 0u);
  EXPECT_EQ(portB.collect(got), 1u);
}

TEST(MessagePort, NamesOfOneUserAreApartFromAnother) {
  EXPECT_EQ(messagePortNamespace(), "vesko-arbortalk/" + std::to_string(::geteuid()) + "/");
  // The folder is the user's alone.
  MessagePort port;
  ASSERT_EQ(port.open(uniqueName("folder")), 0);
  struct stat st;
  ASSERT_EQ(::lstat(messagePortFolder().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Any process of the user may start messages and never finish them: what
// the port holds of them stays within its bound, the senders beyond it wait,
// and bytes it has no room for wake nobody.
TEST(MessagePort, HalfSentMessagesHoldABoundedAmountOfMemory) {
  MessagePort port;
  const std::string name = uniqueName("bounded");
  ASSERT_EQ(port.open(name), 0);
  constexpr int kSenders = 3;
  // One byte short of the longest message: none ever completes.
  const size_t each = kMessagePortMaxBytes - 1;
  std::vector<int> fds;
  for (int i = 0; i < kSenders; ++i) {
    const int fd = connectRaw(name);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
    writeRaw(fd, frame("", kMessagePortMaxBytes));
  }
  const std::string chunk(64 * 1024, 'x');
  std::vector<size_t> sent(kSenders, 0);
  size_t mostHeld = 0;
  // Until neither side moves for a while: the senders' sockets are full.
  for (int still = 0; still < 20;) {
    bool moved = false;
    for (int i = 0; i < kSenders; ++i) {
      while (sent[i] < each) {
        const ssize_t n = ::send(fds[i], chunk.data(), std::min(chunk.size(), each - sent[i]),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) break;
        sent[i] += static_cast<size_t>(n);
        moved = true;
      }
    }
    std::vector<std::string> got;
    port.collect(got);
    EXPECT_TRUE(got.empty());
    mostHeld = std::max(mostHeld, port.bufferedBytes());
    still = moved ? 0 : still + 1;
  }
  EXPECT_LE(mostHeld, kMessagePortBufferedBytes);
  size_t total = 0;
  for (size_t n : sent) total += n;
  EXPECT_LT(total, kSenders * each);
  EXPECT_FALSE(port.waitForDelivery(50));
  for (int fd : fds) ::close(fd);
}

// An owner that died leaves its socket file; the name is still free.
TEST(MessagePort, ASocketLeftByADeadOwnerDoesNotHoldTheName) {
  const std::string name = uniqueName("dead-owner");
  {
    MessagePort first;
    ASSERT_EQ(first.open(name), 0);
  }
  // A socket bound at the path by hand and closed, as a killed owner leaves.
  const AddressOf at(messagePortPath(name));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::bind(fd, at.get(), at.size()), 0)
      << messagePortPath(name) << ": " << std::strerror(errno);
  ::close(fd);
  EXPECT_EQ(MessagePort::send(name, "x", 1, 1000), ECONNREFUSED);
  MessagePort next;
  ASSERT_EQ(next.open(name), 0);
  ASSERT_EQ(MessagePort::send(name, "y", 1, 1000), 0);
  std::vector<std::string> got;
  next.collect(got);
  EXPECT_EQ(got, std::vector<std::string>{"y"});
  next.close();
  // Nothing is left behind once the name is given up.
  EXPECT_NE(::access(messagePortPath(name).c_str(), F_OK), 0);
  EXPECT_NE(::access((messagePortPath(name) + "%lock").c_str(), F_OK), 0);
}

// Another user can reach neither the folder nor a name in it: it can send
// nothing, take no name, and a folder of ports it made first is refused
// rather than used.
TEST(MessagePort, AnotherUserCanNeitherReachNorTakeAName) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  constexpr uid_t kNobody = 65534;
  // A home of its own, whose run folder holds the ports: the test moves the
  // folder of ports.
  TempDir root;
  ASSERT_FALSE(root.path().empty());
  PlatformConfig config = PlatformConfig::current();
  config.home = root.path();
  config.tempRoot = root / "tmp";
  PlatformConfig::Override places(config);

  MessagePort port;
  const std::string name = uniqueName("other-user");
  ASSERT_EQ(port.open(name), 0);
  const std::string impostorName = uniqueName("impostor");

  // Everything the child needs is made before the fork.
  sockaddr_un ownerAddress, impostorAddress;
  const socklen_t ownerSize = plainAddressOf(messagePortPath(name), ownerAddress);
  const socklen_t impostorSize = plainAddressOf(messagePortPath(impostorName), impostorAddress);
  const std::string bytes = frame("from another user");

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) ::_exit(3);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&ownerAddress), ownerSize) == 0) ::_exit(4);
    const int squat = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (squat < 0) ::_exit(5);
    if (::bind(squat, reinterpret_cast<const sockaddr*>(&impostorAddress), impostorSize) == 0)
      ::_exit(6);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no user switch, 4: reached the port, 6: took a name";

  std::vector<std::string> got;
  port.collect(got);
  EXPECT_TRUE(got.empty());
  MessagePort mine;
  EXPECT_EQ(mine.open(impostorName), 0);
  mine.close();

  // A folder of ports that is not the user's own is never used.
  const std::string folder = messagePortFolder();
  port.close();
  const std::string moved = folder + "-kept";
  ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
  MessagePort refused;
  EXPECT_EQ(refused.open(name), EACCES);
  EXPECT_EQ(MessagePort::send(name, "x", 1, 1000), EACCES);
  ASSERT_EQ(::rmdir(folder.c_str()), 0);
  // Nor a link to a folder elsewhere.
  ASSERT_EQ(::symlink(moved.c_str(), folder.c_str()), 0);
  EXPECT_EQ(refused.open(name), EACCES);
  ASSERT_EQ(::unlink(folder.c_str()), 0);
  ASSERT_EQ(::rename(moved.c_str(), folder.c_str()), 0);
  EXPECT_EQ(refused.open(name), 0);
  refused.close();
}

// The waits run on a test clock that nobody advances unless the test says
// so: only a delivery or a wake-up can end them otherwise.
class MessagePortWait : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(port.open(name), 0); }

  TestClock clock;
  ScopedClock scoped{clock};
  MessagePort port;
  const std::string name = uniqueName("wait");
};

TEST_F(MessagePortWait, ADeliveryOrAWakeUpEndsTheWaitAtOnce) {
  struct Case {
    const char* label;
    void (*during)(MessagePort& owner, const std::string& to);
  };
  const Case cases[] = {
      {"a message sent meanwhile",
       [](MessagePort&, const std::string& to) {
         EXPECT_EQ(MessagePort::send(to, "hi", 2, 1000), 0);
       }},
      {"a wake-up from another thread",
       [](MessagePort& owner, const std::string&) { owner.wake(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::thread other([&] { c.during(port, name); });
    EXPECT_TRUE(port.waitForDelivery(60000));
    other.join();
    std::vector<std::string> got;
    port.collect(got);
    EXPECT_EQ(clock.nowMs(), 0u);
  }
}

TEST_F(MessagePortWait, WhatAlreadyWaitsEndsTheWaitAndAWakeUpIsTakenOnce) {
  port.wake();
  EXPECT_TRUE(port.waitForDelivery(60000));
  // The wake-up is spent; with nothing to collect the time runs out.
  EXPECT_FALSE(port.waitForDelivery(0));
  ASSERT_EQ(MessagePort::send(name, "x", 1, 1000), 0);
  EXPECT_TRUE(port.waitForDelivery(60000));
  // Until it is collected, it keeps ending waits.
  EXPECT_TRUE(port.waitForDelivery(60000));
  std::vector<std::string> got;
  EXPECT_EQ(port.collect(got), 1u);
  EXPECT_FALSE(port.waitForDelivery(0));
}

TEST_F(MessagePortWait, TheRestOfAMessageTakenInPartEndsTheWait) {
  const int fd = connectRaw(name);
  ASSERT_GE(fd, 0);
  writeRaw(fd, frame("ab", 5));
  std::vector<std::string> got;
  EXPECT_EQ(port.collect(got), 0u);
  // The connection is taken: only its next bytes mean something new.
  EXPECT_FALSE(port.waitForDelivery(0));
  std::thread sender([&] { writeRaw(fd, "cde"); });
  EXPECT_TRUE(port.waitForDelivery(60000));
  sender.join();
  EXPECT_EQ(port.collect(got), 1u);
  EXPECT_EQ(got, std::vector<std::string>{"abcde"});
  ::close(fd);
}

TEST_F(MessagePortWait, TheTimeRunsOutWhenTheClockPassesTheDeadline) {
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    EXPECT_FALSE(port.waitForDelivery(500));
    done = true;
  });
  clock.advance(499);
  EXPECT_FALSE(done.load());
  // Nothing but the clock ends this wait.
  while (!done.load()) {
    clock.advance(1);
    std::this_thread::yield();
  }
  waiter.join();
}

TEST_F(MessagePortWait, APausePassesTheTimeOnTheClockUnlessSomethingWaits) {
  EXPECT_FALSE(port.pauseForDelivery(40));
  EXPECT_EQ(clock.sleptMs(), 40u);
  ASSERT_EQ(MessagePort::send(name, "x", 1, 1000), 0);
  EXPECT_TRUE(port.pauseForDelivery(40));
  EXPECT_EQ(clock.sleptMs(), 40u);
  port.wake();
  std::vector<std::string> got;
  port.collect(got);
  EXPECT_TRUE(port.pauseForDelivery(40));
  EXPECT_EQ(clock.sleptMs(), 40u);
}

TEST(MessagePort, AWaitOnTheSystemClockEndsWithADeliveryLongBeforeItsTimeOut) {
  MessagePort port;
  const std::string name = uniqueName("system-wait");
  ASSERT_EQ(port.open(name), 0);
  std::thread sender([&] { EXPECT_EQ(MessagePort::send(name, "x", 1, 1000), 0); });
  // Ten minutes: the test would time out if the delivery did not end it.
  EXPECT_TRUE(port.waitForDelivery(600000));
  EXPECT_TRUE(port.pauseForDelivery(600000));
  sender.join();
  // An unopened port still hears its wake-up.
  MessagePort closed;
  closed.wake();
  EXPECT_TRUE(closed.waitForDelivery(600000));
  EXPECT_FALSE(closed.waitForDelivery(0));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
