#include "platform/os/MessagePort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/os/MacStatus.h"
#include "platform/os/SocketIo.h"
#include "platform/os/SpecialFolders.h"
#include "platform/os/UniqueFd.h"

namespace platform {

namespace {

constexpr char kMagic[] = "AKT1";
constexpr size_t kHeaderBytes = 8;
constexpr char kNamespaceHead[] = "vesko-arbortalk/";
constexpr char kPortFolder[] = "ports";
// Beside each port's socket, the file whose lock says who owns the name. A
// name's escaped form never holds "%l", so no port's file is another's lock.
constexpr char kLockSuffix[] = "%lock";
constexpr int kSliceMs = 10;
// Connections read at a time; the rest wait in the kernel's queue.
constexpr size_t kMaxConnections = 64;
constexpr size_t kReadChunk = 64 * 1024;
// A socket's address is "/proc/self/fd/<folder>/<file>", so a folder of any
// length serves; the file name keeps to what the address holds.
constexpr size_t kMaxFileName = 80;
// A long name keeps this much of its escaped head, then "~" and 16 hex digits.
constexpr size_t kHashedHead = kMaxFileName - 17;

uint64_t fnv1a(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The name as one file name: bytes other than letters, digits and "-_.#+"
// become %XX ("/" included); a leading "." too, so no name is hidden or
// means a folder.
std::string portFileName(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '#' || c == '+' || (c == '.' && i > 0);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  if (out.size() <= kMaxFileName) return out;
  out.resize(kHashedHead);
  out += '~';
  const uint64_t hash = fnv1a(name);
  for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(hash >> shift) & 0xF];
  return out;
}

// The address of a file in the folder open as dirFd.
socklen_t fillAddress(int dirFd, const std::string& file, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string path = "/proc/self/fd/" + std::to_string(dirFd) + "/" + file;
  std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
}

// The user's private folder of ports, open, or -errno. It lies in the
// user's run folder, which is the user's own and closed to others, and is
// itself checked the same way before use: a folder (not a link), owned
// by this user, no access for the group or others.
int openPortFolder(bool create) {
  std::string root;
  const int32_t status = findRunFolder(create, root);
  if (status == afpAccessDenied) return -EACCES;
  if (status != noErr) return -ENOENT;
  const std::string folder = root + "/" + kPortFolder;
  if (create) {
    const int err = fileSystem().mkdir(folder, 0700);
    if (err != 0 && err != EEXIST) return -err;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP || errno == ENOTDIR ? -EACCES : -errno;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      ((st.st_mode & 0077) != 0 && ::fchmod(fd, 0700) != 0)) {
    ::close(fd);
    return -EACCES;
  }
  return fd;
}

// Rounds an opener waits for probes that share a name's lock, and the real
// time of each: a probe holds it for a few system calls.
constexpr int kMaxProbeWaits = 50;
constexpr long kProbeWaitNs = 100 * 1000;

void waitForProbe() {
  timespec pause{0, kProbeWaitNs};
  (void)::nanosleep(&pause, nullptr);
}

// Waits one slice for fd to be ready for events, or for the slice to pass.
void waitSlice(int fd, short events) {
  pollfd p{fd, events, 0};
  (void)::poll(&p, 1, kSliceMs);
}

uint32_t get32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

struct MessagePort::Connection {
  enum class State { Reading, Complete, Broken };

  explicit Connection(int descriptor) : fd(descriptor), startMs(currentClock().nowMs()) {}
  ~Connection() { ::close(fd); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Reads what has arrived, without waiting; the body grows by at most
  // room bytes, which is counted down.
  State read(size_t& room) {
    for (;;) {
      const bool inHeader = headerGot < kHeaderBytes;
      if (!inHeader && bodyGot == length) return State::Complete;
      // The body grows with what arrives, not with what the header claims,
      // and only while the port has room for it.
      if (!inHeader && bodyGot == body.size()) {
        const size_t step = std::min<size_t>(length - bodyGot, kReadChunk);
        if (step > room) return State::Reading;
        room -= step;
        body.resize(bodyGot + step);
      }
      char* into = inHeader ? reinterpret_cast<char*>(header) + headerGot : body.data() + bodyGot;
      const size_t wanted = inHeader ? kHeaderBytes - headerGot : body.size() - bodyGot;
      const ssize_t n = ::recv(fd, into, wanted, 0);
      if (n == 0) return State::Broken;
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? State::Reading : State::Broken;
      }
      if (!inHeader) {
        bodyGot += static_cast<size_t>(n);
        continue;
      }
      headerGot += static_cast<size_t>(n);
      if (headerGot < kHeaderBytes) continue;
      if (std::memcmp(header, kMagic, 4) != 0) return State::Broken;
      length = get32(header + 4);
      if (length > kMessagePortMaxBytes) return State::Broken;
    }
  }

  // Its body must grow before more can be read, by more than room.
  bool waitsForRoom(size_t room) const {
    return headerGot == kHeaderBytes && bodyGot < length && bodyGot == body.size() &&
           std::min<size_t>(length - bodyGot, kReadChunk) > room;
  }

  int fd;
  uint64_t startMs;
  unsigned char header[kHeaderBytes] = {};
  size_t headerGot = 0;
  uint32_t length = 0;
  std::string body;
  size_t bodyGot = 0;
};

std::string messagePortNamespace() {
  return kNamespaceHead + std::to_string(::geteuid()) + "/";
}

std::string messagePortFolder() {
  std::string root;
  if (findRunFolder(false, root) != noErr) return std::string();
  return root + "/" + kPortFolder;
}

std::string messagePortPath(const std::string& name) {
  const std::string folder = messagePortFolder();
  return folder.empty() ? std::string() : folder + "/" + portFileName(name);
}

MessagePort::MessagePort() : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

MessagePort::~MessagePort() {
  close();
  if (m_wakeFd >= 0) ::close(m_wakeFd);
}

int MessagePort::open(const std::string& name) {
  close();
  if (name.empty()) return EINVAL;
  const int dir = openPortFolder(true);
  if (dir < 0) return -dir;
  const std::string file = portFileName(name);
  const std::string lockFile = file + kLockSuffix;
  // The name is this port's while it holds the lock; a lock file replaced
  // meanwhile (its owner let go of the name) is taken afresh.
  int lock = -1;
  int probeWaits = 0;
  for (int attempt = 0; attempt < 8 && lock < 0; ++attempt) {
    const int fd = ::openat(dir, lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int err = errno;
      ::close(dir);
      return err;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      // An owner holds the lock alone; probes (isFree) share it for a
      // moment, and must not cost the name its owner.
      const bool probed = err == EWOULDBLOCK && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
      ::close(fd);
      if (probed && probeWaits++ < kMaxProbeWaits) {
        --attempt;
        waitForProbe();
        continue;
      }
      ::close(dir);
      return err == EWOULDBLOCK ? EADDRINUSE : err;
    }
    struct stat held, named;
    if (::fstat(fd, &held) == 0 &&
        ::fstatat(dir, lockFile.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      lock = fd;
    } else {
      ::close(fd);
    }
  }
  if (lock < 0) {
    ::close(dir);
    return EADDRINUSE;
  }
  // A socket left by an owner that died.
  (void)::unlinkat(dir, file.c_str(), 0);
  sockaddr_un address;
  const socklen_t size = fillAddress(dir, file, address);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
      ::listen(fd, kMessagePortBacklog) != 0) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    (void)::unlinkat(dir, file.c_str(), 0);
    (void)::unlinkat(dir, lockFile.c_str(), 0);
    ::close(lock);
    ::close(dir);
    return err;
  }
  m_socket = fd;
  m_folder = dir;
  m_lock = lock;
  m_file = file;
  m_name = name;
  return 0;
}

bool MessagePort::isFree(const std::string& name) {
  if (name.empty()) return false;
  const int dir = openPortFolder(false);
  if (dir < 0) return dir == -ENOENT;
  UniqueFd folder(dir);
  // An owner keeps its lock file while it owns the name.
  UniqueFd lock(::openat(dir, (portFileName(name) + kLockSuffix).c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (lock.get() < 0) return errno == ENOENT;
  // Closing the descriptor lets go of the shared lock.
  return ::flock(lock.get(), LOCK_SH | LOCK_NB) == 0;
}

void MessagePort::close() {
  dropConnections();
  if (m_socket >= 0) {
    // The lock goes last, so nobody takes the name while its files go.
    (void)::unlinkat(m_folder, m_file.c_str(), 0);
    (void)::unlinkat(m_folder, (m_file + kLockSuffix).c_str(), 0);
    ::close(m_socket);
    ::close(m_lock);
    ::close(m_folder);
  }
  m_socket = -1;
  m_lock = -1;
  m_folder = -1;
  m_file.clear();
  m_name.clear();
}

void MessagePort::dropConnections() {
  std::lock_guard<std::mutex> guard(m_connectionsMutex);
  for (Connection* connection : m_connections) delete connection;
  m_connections.clear();
}

size_t MessagePort::collect(std::vector<std::string>& messages) {
  if (m_socket < 0) return 0;
  std::lock_guard<std::mutex> guard(m_connectionsMutex);
  bool queueEmpty = false;
  while (m_connections.size() < kMaxConnections) {
    const int fd = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      queueEmpty = errno == EAGAIN || errno == EWOULDBLOCK;
      break;
    }
    // Another user may reach the name; what it sends is never read.
    if (!socketio::peerIsSameUser(fd)) {
      ::close(fd);
      continue;
    }
    m_connections.push_back(new Connection(fd));
  }

  const uint64_t now = currentClock().nowMs();
  // What is held already, and what this call hands out, count alike.
  size_t held = 0;
  for (const Connection* connection : m_connections) held += connection->body.size();
  size_t room = held < kMessagePortBufferedBytes ? kMessagePortBufferedBytes - held : 0;
  size_t appended = 0;
  size_t kept = 0;
  for (Connection* connection : m_connections) {
    const Connection::State state = connection->read(room);
    if (state == Connection::State::Complete) {
      messages.push_back(std::move(connection->body));
      ++appended;
      delete connection;
    } else if (state == Connection::State::Broken ||
               now - connection->startMs > kMessagePortSendTimeoutMs) {
      delete connection;
    } else {
      m_connections[kept++] = connection;
    }
  }
  m_connections.resize(kept);
  m_tookAll = queueEmpty && kept == 0;
  return appended;
}

bool MessagePort::tookAll() const {
  std::lock_guard<std::mutex> guard(m_connectionsMutex);
  return m_tookAll;
}

size_t MessagePort::bufferedBytes() const {
  std::lock_guard<std::mutex> guard(m_connectionsMutex);
  size_t held = 0;
  for (const Connection* connection : m_connections) held += connection->body.size();
  return held;
}

void MessagePort::wake() {
  if (m_wakeFd < 0) return;
  const uint64_t one = 1;
  // A full counter already wakes the waiter.
  (void)!::write(m_wakeFd, &one, sizeof one);
}

bool MessagePort::pollOnce(int ms) {
  std::vector<pollfd> watched;
  if (m_wakeFd >= 0) watched.push_back({m_wakeFd, POLLIN, 0});
  {
    std::lock_guard<std::mutex> guard(m_connectionsMutex);
    // With no room for more connections, waiting ones must not wake the
    // owner again and again: it takes them once some have finished.
    if (m_socket >= 0 && m_connections.size() < kMaxConnections)
      watched.push_back({m_socket, POLLIN, 0});
    // Nor may bytes that can't be taken for want of room: only a
    // connection that ends or times out makes room again.
    size_t held = 0;
    for (const Connection* connection : m_connections) held += connection->body.size();
    const size_t room = held < kMessagePortBufferedBytes ? kMessagePortBufferedBytes - held : 0;
    for (const Connection* connection : m_connections)
      if (!connection->waitsForRoom(room)) watched.push_back({connection->fd, POLLIN, 0});
  }
  // A descriptor that collect() closes meanwhile wakes nobody; the time-out
  // still ends the wait.
  const int ready = ::poll(watched.data(), watched.size(), ms);
  if (ready <= 0) return false;
  if (m_wakeFd >= 0 && watched[0].revents != 0) {
    uint64_t count = 0;
    (void)!::read(m_wakeFd, &count, sizeof count);
  }
  return true;
}

bool MessagePort::waitForDelivery(uint32_t timeoutMs) {
  Clock& clock = currentClock();
  // The system clock's time passes in poll(2) itself; a test's clock is
  // looked at between short real slices.
  const bool systemTime = &clock == &systemClock();
  const uint64_t deadline = clock.nowMs() + timeoutMs;
  for (;;) {
    const uint64_t now = clock.nowMs();
    if (now >= deadline) return false;
    const uint64_t left = deadline - now;
    const uint64_t slice = systemTime ? left : std::min<uint64_t>(left, kSliceMs);
    if (pollOnce(static_cast<int>(std::min<uint64_t>(slice, 1u << 30)))) return true;
  }
}

bool MessagePort::pauseForDelivery(uint32_t timeoutMs) {
  Clock& clock = currentClock();
  if (&clock == &systemClock()) return waitForDelivery(timeoutMs);
  if (pollOnce(0)) return true;
  clock.sleepFor(timeoutMs);
  return pollOnce(0);
}

int MessagePort::send(const std::string& name, const void* data, size_t size, uint32_t timeoutMs) {
  if (size > kMessagePortMaxBytes) return name.empty() ? EINVAL : EMSGSIZE;
  const std::function<bool(std::string_view&)> given = [&](std::string_view& bytes) {
    bytes = std::string_view(static_cast<const char*>(data), size);
    return true;
  };
  return send(name, given, timeoutMs);
}

int MessagePort::send(const std::string& name,
                      const std::function<bool(std::string_view&)>& compose, uint32_t timeoutMs) {
  if (name.empty()) return EINVAL;
  // Only the user's own folder is looked in: a name outside it is nobody's.
  const int dir = openPortFolder(false);
  if (dir < 0) return dir == -ENOENT ? ECONNREFUSED : -dir;
  UniqueFd folder(dir);
  sockaddr_un address;
  const socklen_t addressSize = fillAddress(folder.get(), portFileName(name), address);
  // The time-out runs on the current clock; counting the slices waited
  // bounds it in real time as well, also under a clock that stands still.
  Clock& clock = currentClock();
  const uint64_t deadline = clock.nowMs() + timeoutMs;
  uint64_t waitedMs = 0;
  auto timedOut = [&] { return clock.nowMs() >= deadline || waitedMs >= timeoutMs; };

  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return errno;
  for (;;) {
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), addressSize) == 0) break;
    const int err = errno;
    if (err == EINTR) continue;
    // The owner's queue of connections is full: it is not collecting.
    if (err != EAGAIN) return err == ENOENT ? ECONNREFUSED : err;
    if (timedOut()) return ETIMEDOUT;
    waitSlice(-1, 0);
    waitedMs += kSliceMs;
  }
  if (!socketio::peerIsSameUser(fd.get())) return EACCES;
  std::string_view bytes;
  if (!compose(bytes)) return EINVAL;
  if (bytes.size() > kMessagePortMaxBytes) return EMSGSIZE;
  const void* data = bytes.data();
  const size_t size = bytes.size();

  unsigned char header[kHeaderBytes];
  std::memcpy(header, kMagic, 4);
  const uint32_t length = static_cast<uint32_t>(size);
  header[4] = static_cast<unsigned char>(length >> 24);
  header[5] = static_cast<unsigned char>(length >> 16);
  header[6] = static_cast<unsigned char>(length >> 8);
  header[7] = static_cast<unsigned char>(length);

  // The caller's bytes go out as they lie, behind the header.
  const char* parts[2] = {reinterpret_cast<const char*>(header), static_cast<const char*>(data)};
  size_t left[2] = {kHeaderBytes, size};
  while (left[0] + left[1] > 0) {
    iovec pieces[2];
    int count = 0;
    for (int i = 0; i < 2; ++i) {
      if (left[i] == 0) continue;
      pieces[count].iov_base = const_cast<char*>(parts[i]);
      pieces[count].iov_len = left[i];
      ++count;
    }
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = static_cast<size_t>(count);
    const ssize_t n = ::sendmsg(fd.get(), &message, MSG_NOSIGNAL);
    if (n > 0) {
      size_t sent = static_cast<size_t>(n);
      for (int i = 0; i < 2; ++i) {
        const size_t step = sent < left[i] ? sent : left[i];
        parts[i] += step;
        left[i] -= step;
        sent -= step;
      }
      continue;
    }
    const int err = n < 0 ? errno : EIO;
    if (err == EINTR) continue;
    if (err != EAGAIN && err != EWOULDBLOCK) return err;
    if (timedOut()) return ETIMEDOUT;
    waitSlice(fd.get(), POLLOUT);
    waitedMs += kSliceMs;
  }
  return 0;
}

}  // namespace platform
