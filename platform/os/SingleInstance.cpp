/*
 * Lets one process per name hold a lock and serve messages that later processes send it over a
 * UNIX socket. claim takes an flock on the name's lock file in the run folder, and the holder's
 * listen binds the socket and starts run, which hands each accepted connection to serve on its own
 * thread. send connects, checks that the peer is the same user, and writes magic, length and
 * encoded body with the sender's three standard streams attached. It then waits for an accepted or
 * queued byte; waitForStatus reads the final status and cancelSent withdraws the message. On the
 * holder's side each message becomes a Connection, registered by id, whose state only moves
 * forward under its mutex and whose done pipe ends serve's wait.
 */
#include "platform/os/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <utility>

#include "platform/os/AppleEvents.h"
#include "platform/os/Applications.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/os/MacStatus.h"
#include "platform/os/SocketIo.h"
#include "platform/os/SpecialFolders.h"

namespace platform {

namespace {

using socketio::fillAddress;
using socketio::get32;
using socketio::kSliceMs;
using socketio::put32;
using socketio::recvAll;
using socketio::sendAll;
using socketio::waitReady;

// The four bytes that precede the length. serve drops a connection whose first four bytes differ.
constexpr char kMagic[] = "PSI1";
// 'A', 'Q' and 'R' answer a message, 'S' precedes a four-byte status, and 'C' is what a sender
// writes to cancel.
constexpr char kAccepted = 'A';
constexpr char kQueued = 'Q';
constexpr char kRefused = 'R';
constexpr char kStatus = 'S';
constexpr char kCancel = 'C';

// Connections waiting for their answer, by id.
std::mutex& registryMutex() {
  // Allocated and never deleted, so it is never destroyed at exit, and a Connection released late
  // can still lock it.
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
// weak_ptr entries do not keep a Connection alive. Each entry is erased by the Connection's
// destructor.
std::map<uint64_t, std::weak_ptr<SingleInstance::Connection>>& registry() {
  static auto* map = new std::map<uint64_t, std::weak_ptr<SingleInstance::Connection>>;
  return *map;
}
// Ids start at 1, so 0 never names a connection.
std::atomic<uint64_t> g_nextConnection{1};

// The sender's streams, with the first byte of the message.
int sendWithStreams(int fd, const std::string& bytes, uint64_t deadline) {
  int streams[3];
  int opened[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    streams[i] = i;
    // A stream the sender does not have becomes the null device.
    if (::fcntl(i, F_GETFD) < 0) {
      opened[i] = ::open("/dev/null", (i == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
      streams[i] = opened[i];
    }
  }
  char control[CMSG_SPACE(sizeof streams)] = {};
  // Only one byte is sent here; the sole caller's wire is at least 8 bytes long.
  iovec io{const_cast<char*>(bytes.data()), 1};
  msghdr header{};
  header.msg_iov = &io;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  cmsghdr* item = CMSG_FIRSTHDR(&header);
  item->cmsg_level = SOL_SOCKET;
  item->cmsg_type = SCM_RIGHTS;
  item->cmsg_len = CMSG_LEN(sizeof streams);
  std::memcpy(CMSG_DATA(item), streams, sizeof streams);
  int rc = 0;
  for (;;) {
    if (::sendmsg(fd, &header, MSG_NOSIGNAL) == 1) break;
    if (errno == EINTR) continue;
    // The socket is non-blocking, so a full buffer waits for POLLOUT until the deadline.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!waitReady(fd, POLLOUT, deadline)) {
        rc = ETIMEDOUT;
        break;
      }
      continue;
    }
    rc = errno;
    break;
  }
  // The null-device descriptors are closed once sent; the receiver holds its own duplicates.
  for (int o : opened)
    if (o >= 0) ::close(o);
  if (rc != 0) return rc;
  return sendAll(fd, bytes.substr(1), deadline);
}

// The first bytes of a message with the streams that came with them.
int recvWithStreams(int fd, char* into, size_t size, int streams[3], uint64_t deadline) {
  for (;;) {
    char control[CMSG_SPACE(3 * sizeof(int))] = {};
    iovec io{into, size};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &header, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitReady(fd, POLLIN, deadline)) return ETIMEDOUT;
      continue;
    }
    if (n < 0) return errno;
    // A peer that closed before sending anything reads as ECONNRESET.
    if (n == 0) return ECONNRESET;
    for (cmsghdr* item = CMSG_FIRSTHDR(&header); item; item = CMSG_NXTHDR(&header, item)) {
      if (item->cmsg_level != SOL_SOCKET || item->cmsg_type != SCM_RIGHTS) continue;
      // Example: three descriptors make cmsg_len exceed CMSG_LEN(0) by 12 bytes, and 12 / 4 gives
      // 3.
      const size_t count = (item->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      int received[3] = {-1, -1, -1};
      std::memcpy(received, CMSG_DATA(item), std::min<size_t>(count, 3) * sizeof(int));
      for (size_t i = 0; i < count && i < 3; ++i) {
        if (streams[i] >= 0) ::close(streams[i]);
        streams[i] = received[i];
      }
      // More than three are closed unread.
      for (size_t i = 3; i < count; ++i) {
        int extra = -1;
        std::memcpy(&extra, CMSG_DATA(item) + i * sizeof(int), sizeof extra);
        if (extra >= 0) ::close(extra);
      }
    }
    // Whatever the first recvmsg did not bring is read by recvAll, which receives no descriptors.
    if (static_cast<size_t>(n) == size) return 0;
    return recvAll(fd, into + n, size - static_cast<size_t>(n), deadline);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Connection
// ---------------------------------------------------------------------------

SingleInstance::Connection::Connection(int socket, const int streams[3])
    : m_id(g_nextConnection++), m_socket(socket) {
  // The Connection takes ownership of the socket and the streams, and its destructor closes them.
  for (int i = 0; i < 3; ++i) m_streams[i] = streams[i];
  // Non-blocking, so wake never blocks. If pipe2 fails, both ends are -1 and wake does nothing.
  if (::pipe2(m_done, O_CLOEXEC | O_NONBLOCK) != 0) m_done[0] = m_done[1] = -1;
}

// A connection still new when its last owner lets go is refused, so its sender stops waiting.
SingleInstance::Connection::~Connection() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Never taken: the sender runs its line itself.
    if (m_state == State::kNew) reply(std::string(1, kRefused));
  }
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    registry().erase(m_id);
  }
  ::close(m_socket);
  for (int fd : m_streams)
    if (fd >= 0) ::close(fd);
  for (int fd : m_done)
    if (fd >= 0) ::close(fd);
}

// The result is ignored: a sender that has gone cannot be answered.
void SingleInstance::Connection::reply(const std::string& bytes) {
  // A short deadline: the sender reads its answers at once.
  (void)sendAll(m_socket, bytes, currentClock().nowMs() + kTransferLimitMs);  // gone is gone
}

// Makes the done pipe readable, which ends serve's wait for this connection.
void SingleInstance::Connection::wake() {
  const char byte = 1;
  if (m_done[1] >= 0) {
    const ssize_t written = ::write(m_done[1], &byte, 1);
    (void)written;  // one byte is enough; a full pipe wakes as well
  }
}

// Only the first call moves a new connection to accepted and sends 'Q' or 'A'. Later calls just
// report whether it is accepted. A cancel that arrived while new makes this return false even
// though the acceptance was sent.
bool SingleInstance::Connection::accept(bool behind) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_state != State::kNew) return m_state == State::kAccepted;
  m_state = State::kAccepted;
  reply(std::string(1, behind ? kQueued : kAccepted));
  return !m_cancelled;
}

// Acts only on a new connection; once accepted, only giveBack or finish can answer it.
void SingleInstance::Connection::refuse() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_state != State::kNew) return;
  reply(std::string(1, kRefused));
  m_state = State::kDone;
  wake();
}

// Works from new or accepted. waitForStatus turns the 'R' into procNotFound.
void SingleInstance::Connection::giveBack() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_state == State::kDone) return;
  reply(std::string(1, kRefused));
  m_state = State::kDone;
  wake();
}

// Example: finish(3) from accepted sends 'S' followed by put32(3). From new it sends 'A' first, so
// send sees an acceptance and waitForStatus then sees the status.
void SingleInstance::Connection::finish(int status) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_state == State::kDone) return;
  std::string bytes(1, kStatus);
  put32(bytes, static_cast<uint32_t>(status));
  // A status without an acceptance first still tells the sender all.
  if (m_state == State::kNew) bytes.insert(bytes.begin(), kAccepted);
  reply(bytes);
  m_state = State::kDone;
  wake();
}

// Unlike refuse, giveBack and finish, this does not write to the done pipe; serve calls it and
// then leaves its loop by itself.
void SingleInstance::Connection::abandon() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_state == State::kNew) reply(std::string(1, kRefused));
  m_state = State::kDone;
  // The sender learns at once, whoever still holds this object.
  ::shutdown(m_socket, SHUT_RDWR);
}

// A cancel that came before the handler was set runs the handler at once, outside the lock so it
// can call back into this connection. Once the connection is done, a handler is stored but cancel
// never runs it.
void SingleInstance::Connection::setCancelHandler(std::function<void()> handler) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_cancelled && m_state != State::kDone) {
    lock.unlock();
    if (handler) handler();
    return;
  }
  m_onCancel = std::move(handler);
}

bool SingleInstance::Connection::cancelled() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_cancelled;
}

void SingleInstance::Connection::tell(const std::string& text) {
  // The sender's own standard error, received with the message; -1 when none came.
  const int fd = m_streams[2];
  if (fd < 0) return;
  // The descriptor is the sender's own: it stays blocking. A sender gone,
  // or reading nothing, is given up on.
  (void)socketio::writeAll(fd, text, currentClock().nowMs() + kTransferLimitMs);
}

// Only the first cancel, and only before done, takes the handler. It runs outside the lock, so it
// runs at most once.
void SingleInstance::Connection::cancel() {
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_cancelled || m_state == State::kDone) return;
    m_cancelled = true;
    handler = std::move(m_onCancel);
    m_onCancel = nullptr;
  }
  if (handler) handler();
}

// Null for an unknown id or for a connection whose last owner has released it.
std::shared_ptr<SingleInstance::Connection> SingleInstance::connection(uint64_t id) {
  std::lock_guard<std::mutex> lock(registryMutex());
  const auto it = registry().find(id);
  return it == registry().end() ? nullptr : it->second.lock();
}

// ---------------------------------------------------------------------------
// SingleInstance
// ---------------------------------------------------------------------------

SingleInstance::SingleInstance(std::string name) : m_name(std::move(name)) {}

SingleInstance::~SingleInstance() {
  release();
}

int32_t SingleInstance::folder(std::string& path) const {
  return findRunFolder(true, path);
}

std::string SingleInstance::lockPath() const {
  std::string path;
  // An empty path when the run folder cannot be found.
  return folder(path) == noErr ? path + "/" + m_name + ".lock" : std::string();
}

std::string SingleInstance::socketPath() const {
  std::string path;
  return folder(path) == noErr ? path + "/" + m_name + ".sock" : std::string();
}

// noErr with first false means another process holds the lock. The lock file stays open across
// calls, so a retry reuses the descriptor.
int32_t SingleInstance::claim(bool& first) {
  first = false;
  if (m_holds) {
    first = true;
    return noErr;
  }
  if (m_lock < 0) {
    std::string path;
    if (int32_t rc = folder(path); rc != noErr) return rc;
    path += "/" + m_name + ".lock";
    // Never through a link: the folder is ours, the file must be too.
    if (int rc = fileSystem().open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600, m_lock);
        rc != 0) {
      m_lock = -1;
      return macStatusFromErrno(rc);
    }
  }
  for (;;) {
    if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0) {
      m_holds = true;
      first = true;
      return noErr;
    }
    if (errno == EINTR) continue;
    // Another process holds the lock.
    if (errno == EWOULDBLOCK) return noErr;
    return macStatusFromErrno(errno);
  }
}

// Probes whether the holder has ended: if a non-holder with the lock file open can take the lock
// now, the holder is gone. The lock is let go at once, so probing never makes this process the
// holder.
bool SingleInstance::holderGone() {
  if (m_lock < 0 || m_holds) return false;
  if (::flock(m_lock, LOCK_EX | LOCK_NB) != 0) return false;
  ::flock(m_lock, LOCK_UN);
  return true;
}

int32_t SingleInstance::listen(Handler handler) {
  // Only the holder may listen, and only once.
  if (!m_holds || isListening()) return paramErr;
  const std::string path = socketPath();
  sockaddr_un address;
  UniqueFd folder;
  if (path.empty() || !fillAddress(path, address, folder)) return bdNamErr;
  // Whatever lies there belongs to an earlier holder: the lock is ours.
  if (int rc = fileSystem().unlink(path); rc != 0 && rc != ENOENT) return macStatusFromErrno(rc);

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return macStatusFromErrno(errno);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    const int err = errno;
    ::close(fd);
    return macStatusFromErrno(err);
  }
  if (::pipe2(m_wake, O_CLOEXEC) != 0) {
    const int err = errno;
    ::close(fd);
    (void)fileSystem().unlink(path);  // nothing listens on it
    return macStatusFromErrno(err);
  }
  ::signal(SIGPIPE, SIG_IGN);
  m_socket = fd;
  m_boundPath = path;
  m_handler = std::move(handler);
  // Started last, after every member that run and serve read has been set.
  m_thread = std::thread(&SingleInstance::run, this);
  return noErr;
}

void SingleInstance::release() {
  if (m_thread.joinable()) {
    const char byte = 1;
    // The byte is never read, so the wake pipe stays readable for run and for every serve loop
    // polling it.
    const ssize_t written = ::write(m_wake[1], &byte, 1);
    (void)written;  // the pipe is empty: the byte fits
    m_thread.join();
    // All server threads are joined before the descriptors they poll are closed.
    reap(true);
    ::close(m_socket);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_socket = m_wake[0] = m_wake[1] = -1;
    // The next holder replaces the socket anyway.
    (void)fileSystem().unlink(m_boundPath);
    m_boundPath.clear();
  }
  if (m_lock >= 0) {
    ::close(m_lock);  // lets the lock go
    m_lock = -1;
  }
  // Also closes a socket left over from this object acting as a sender.
  dropSent(-1);
  m_holds = false;
}

// Joins finished server threads, or all of them; a thread sets ended only after serve returns.
void SingleInstance::reap(bool all) {
  std::lock_guard<std::mutex> lock(m_serversMutex);
  for (auto it = m_servers.begin(); it != m_servers.end();) {
    if (all || it->ended) {
      it->thread.join();
      it = m_servers.erase(it);
    } else {
      ++it;
    }
  }
}

// Layout: kind as u32, then either the raw text or a count followed by each path as a u32 length
// and its bytes. Example: kDocuments with ["ab"] takes 4 + 4 + 4 + 2 = 14 bytes.
std::string SingleInstance::encode(const Message& message) {
  std::string body;
  put32(body, static_cast<uint32_t>(message.kind));
  if (message.kind == Kind::kForward) {
    body += message.text;
  } else {
    put32(body, static_cast<uint32_t>(message.paths.size()));
    for (const std::string& path : message.paths) {
      put32(body, static_cast<uint32_t>(path.size()));
      body += path;
    }
  }
  return body;
}

bool SingleInstance::decode(const std::string& body, Message& message) {
  message = Message();
  size_t pos = 0;
  uint32_t kind = 0;
  if (body.size() > kMaxBodyBytes || !get32(body, pos, kind)) return false;
  if (kind == static_cast<uint32_t>(Kind::kForward)) {
    message.kind = Kind::kForward;
    message.text = body.substr(pos);
    return true;
  }
  if (kind != static_cast<uint32_t>(Kind::kDocuments)) return false;
  message.kind = Kind::kDocuments;
  uint32_t count = 0;
  if (!get32(body, pos, count) || count > kMaxPaths) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t size = 0;
    // Written as a subtraction so that pos + size cannot overflow.
    if (!get32(body, pos, size) || body.size() - pos < size) return false;
    message.paths.push_back(body.substr(pos, size));
    pos += size;
  }
  // Trailing bytes after the last path reject the message.
  return pos == body.size();
}

void SingleInstance::setWaitNotice(uint32_t afterMs, std::function<void()> notice) {
  m_noticeMs = afterMs;
  m_notice = std::move(notice);
}

// Closes the sent socket, and alsoClose only when it is a different descriptor, so neither is
// closed twice.
void SingleInstance::dropSent(int alsoClose) {
  // Under the lock: a cancel sent meanwhile never writes to a descriptor
  // closed, or already reused for something else.
  std::lock_guard<std::mutex> lock(m_sentMutex);
  const int sent = m_sent.exchange(-1);
  if (sent >= 0) ::close(sent);
  if (alsoClose >= 0 && alsoClose != sent) ::close(alsoClose);
}

// m_cancelPending is cleared at the start, since cancelSent may set it from another thread while
// this call runs.
int32_t SingleInstance::send(const Message& message, uint32_t timeoutMs, bool* behind) {
  dropSent(-1);
  m_cancelPending = false;
  const std::string body = encode(message);
  if (body.size() > kMaxBodyBytes) return paramErr;
  sockaddr_un address;
  UniqueFd folder;
  if (!fillAddress(socketPath(), address, folder)) return bdNamErr;
  Clock& clock = currentClock();
  const uint64_t start = clock.nowMs();
  const uint64_t deadline = start + timeoutMs;
  bool noticed = !m_notice;
  // The holder lives (it holds the lock) but has not taken the message yet.
  auto stillWaiting = [&] {
    const uint64_t now = clock.nowMs();
    // Example: with m_noticeMs at 2000 and start at 1000, the notice fires at the first check at
    // or after 3000, and only once.
    if (!noticed && now - start >= m_noticeMs) {
      noticed = true;
      m_notice();
    }
    return now < deadline;
  };

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return macStatusFromErrno(errno);
  auto fail = [this, &fd](int32_t status) {
    dropSent(fd);
    return status;
  };
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    const int err = errno;
    if (err == EINTR) continue;
    // EAGAIN means the holder's queue is full, and ENOENT or ECONNREFUSED mean nothing is
    // listening yet or any more.
    if (err != EAGAIN && err != ENOENT && err != ECONNREFUSED) return fail(macStatusFromErrno(err));
    // Not listening yet (or no more), or its queue is full: try again
    // while it runs.
    if (holderGone()) return fail(procNotFound);
    if (m_cancelPending) return fail(userCanceledErr);
    if (!stillWaiting()) return fail(errAETimeout);
    // A poll on no descriptor just sleeps for one slice.
    pollfd none{-1, 0, 0};
    ::poll(&none, 1, kSliceMs);
  }
  // The socket's folder is private, but the peer must be this user still.
  if (!socketio::peerIsSameUser(fd)) return fail(afpAccessDenied);

  std::string wire(kMagic, 4);
  put32(wire, static_cast<uint32_t>(body.size()));
  wire += body;
  // The holder reads a message at once, whatever time is left to wait.
  if (int rc = sendWithStreams(fd, wire, std::max(deadline, clock.nowMs() + kTransferLimitMs));
      rc != 0) {
    // A holder that closed on us is ending, or never took us in.
    if (rc == EPIPE || rc == ECONNRESET) return fail(procNotFound);
    return fail(rc == ETIMEDOUT ? errAETimeout : connectionInvalid);
  }
  // From here on a cancel reaches the holder, also one asked for while the
  // message was on its way.
  {
    std::lock_guard<std::mutex> lock(m_sentMutex);
    // Published under m_sentMutex, so cancelSent and dropSent never see a descriptor about to be
    // closed.
    m_sent = fd;
  }
  // Covers a cancel asked for while the message was on its way.
  if (m_cancelPending) cancelSent();
  // Handed over only once the holder says it queued the message. It may
  // still be starting (its movie not ready yet).
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    const int r = ::poll(&ready, 1, kSliceMs);
    // A poll error other than EINTR falls through to recvAll, which reports it.
    if (r > 0 || (r < 0 && errno != EINTR)) break;
    // Withdrawn (the holder was told): it never runs, or is cancelled the
    // moment it starts.
    if (m_cancelPending) return fail(userCanceledErr);
    if (!stillWaiting()) {
      // The message has already gone, so it is withdrawn before giving up.
      cancelSent();
      return fail(errAETimeout);
    }
  }
  char answer = 0;
  if (int rc = recvAll(fd, &answer, 1, UINT64_MAX);
      rc != 0 || (answer != kAccepted && answer != kQueued))
    return fail(rc == 0 && answer != kRefused ? connectionInvalid : procNotFound);
  if (behind) *behind = answer == kQueued;
  return noErr;
}

// Blocks without a deadline on the socket of the last successful send.
int32_t SingleInstance::waitForStatus(int& status) {
  const int fd = m_sent.load();
  if (fd < 0) return paramErr;
  char kind = 0;
  if (recvAll(fd, &kind, 1, UINT64_MAX) != 0) return connectionInvalid;
  if (kind == kRefused) return procNotFound;
  char value[4];
  if (kind != kStatus || recvAll(fd, value, sizeof value, UINT64_MAX) != 0)
    return connectionInvalid;
  const std::string bytes(value, sizeof value);
  size_t pos = 0;
  uint32_t number = 0;
  get32(bytes, pos, number);
  // The double cast keeps the sign, so 0xFFFFFFFF becomes -1.
  status = static_cast<int>(static_cast<int32_t>(number));
  return noErr;
}

void SingleInstance::cancelSent() {
  // Set before taking the lock, so a send still connecting sees it on its next slice.
  m_cancelPending = true;
  std::lock_guard<std::mutex> lock(m_sentMutex);
  const int fd = m_sent.load();
  if (fd < 0) return;
  const char byte = kCancel;
  // MSG_DONTWAIT: the cancel byte never blocks the caller.
  const ssize_t written = ::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)written;  // a holder that is gone has nothing left to cancel
}

void SingleInstance::run() {
  for (;;) {
    pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake pipe is checked first, so release ends the loop even with connections pending.
    if (fds[1].revents) return;
    if (!fds[0].revents) continue;
    const int connection = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) continue;
    // Finished threads are joined before counting against kMaxConnections.
    reap(false);
    std::lock_guard<std::mutex> lock(m_serversMutex);
    if (m_servers.size() >= kMaxConnections) {
      ::close(connection);  // its sender tries again
      continue;
    }
    Server& server = m_servers.emplace_back();
    server.thread = std::thread([this, connection, &server] {
      serve(connection);
      server.ended = true;
    });
  }
}

void SingleInstance::serve(int connection) {
  if (!socketio::peerIsSameUser(connection)) {
    ::close(connection);
    return;
  }
  int streams[3] = {-1, -1, -1};
  auto fail = [&] {
    ::close(connection);
    for (int fd : streams)
      if (fd >= 0) ::close(fd);
  };
  // A single deadline covers both header and body.
  const uint64_t deadline = currentClock().nowMs() + kTransferLimitMs;
  // Four magic bytes, then the body's length.
  char header[8];
  if (recvWithStreams(connection, header, sizeof header, streams, deadline) != 0 ||
      std::memcmp(header, kMagic, 4) != 0)
    return fail();
  const std::string lengthBytes(header + 4, 4);
  size_t pos = 0;
  uint32_t length = 0;
  get32(lengthBytes, pos, length);
  if (length > kMaxBodyBytes) return fail();
  std::string body(length, '\0');
  if (length != 0 && recvAll(connection, body.data(), length, deadline) != 0) return fail();
  Message message;
  if (!decode(body, message)) return fail();

  // From here the Connection owns the socket and the streams, and fail() is no longer used.
  const std::shared_ptr<Connection> held(new Connection(connection, streams));
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    registry()[held->id()] = held;
  }
  // The handler receives a shared owner and may answer later from another thread.
  if (m_handler) m_handler(message, held);

  // Until the line is answered: the sender may withdraw it, or go away.
  bool senderOpen = true;
  // Runs until the done pipe is readable, the listener wakes it, or poll fails.
  for (;;) {
    pollfd fds[3] = {{held->m_done[0], POLLIN, 0},
                     {m_wake[0], POLLIN, 0},
                     {senderOpen ? connection : -1, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    // The listener ends: what is not taken yet is refused by the last
    // owner's release of it.
    if (fds[1].revents) {
      held->abandon();
      break;
    }
    // Any byte from the sender, or the end of its stream, counts as a cancel.
    if (fds[2].revents) {
      char byte = 0;
      const ssize_t n = ::recv(connection, &byte, 1, 0);
      // The socket is non-blocking, so a wake-up with nothing to read gives EAGAIN.
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // After end of stream the socket is dropped from the poll, which would otherwise report it
      // readable forever.
      if (n <= 0) senderOpen = false;
      held->cancel();
    }
  }
}

}  // namespace platform
