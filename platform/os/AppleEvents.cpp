/*
 * Carries events between processes of one user over Unix stream sockets. Each receiving process
 * has one socket, named by its process id, in a private folder under the temporary root.
 * sendAppleEvent connects, writes an "AEV1" header with the body length followed by the encoded
 * body, and when a reply is wanted reads an "AER1" header whose count is the status.
 * AppleEventListener::start binds the socket and starts a thread that accepts one connection at a
 * time and runs the handler on that thread. stop wakes the thread through a pipe, joins it and
 * removes the socket.
 */
#include "platform/os/AppleEvents.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/Applications.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/os/MacStatus.h"
#include "platform/os/PlatformConfig.h"
#include "platform/os/Process.h"
#include "platform/os/SocketIo.h"
#include "platform/os/SpecialFolders.h"
#include "platform/os/TemporaryRoot.h"
#include "platform/os/UniqueFd.h"

namespace platform {

namespace {

using socketio::fillAddress;
using socketio::kSliceMs;
using socketio::put32;
using socketio::recvAll;
using socketio::sendAll;

constexpr char kEventMagic[] = "AEV1";
constexpr char kReplyMagic[] = "AER1";
constexpr size_t kMagicLength = sizeof kEventMagic - 1;
// A message starts with its magic and a 32-bit count: the body's length, or
// the reply's status.
constexpr size_t kHeaderLength = kMagicLength + 4;
// Connections that may wait for the listener at once.
constexpr int kListenBacklog = 16;
// Bodies above 16 MiB are refused by both the sender and the listener.
constexpr uint32_t kMaxBody = 16u << 20;
// A list or event claiming more items than this fails decoding at once.
constexpr uint32_t kMaxParams = 4096;
// How long a listener gives a sender to deliver its event, and the limit
// of a send that names none.
constexpr uint32_t kTransferLimitMs = 10000;
constexpr uint32_t kDefaultTimeoutMs = 60000;

// Does not copy the string it reads, so the string must outlive the reader. A read that finds too
// few bytes left fails without moving the position.
class ByteReader {
 public:
  explicit ByteReader(const std::string& bytes) : m_bytes(bytes) {}
  bool get32(uint32_t& v) { return socketio::get32(m_bytes, m_pos, v); }
  bool getBytes(uint32_t n, std::string& out) {
    // m_pos never passes the end, so this subtraction cannot wrap.
    if (m_bytes.size() - m_pos < n) return false;
    out.assign(m_bytes, m_pos, n);
    m_pos += n;
    return true;
  }
  bool atEnd() const { return m_pos == m_bytes.size(); }

 private:
  const std::string& m_bytes;
  size_t m_pos = 0;
};

// Makes the folder (mode 0700) or checks that an existing one is the user's
// own and closed to others.
int32_t ensurePrivateFolder(const std::string& path) {
  struct stat st;
  // lstat does not follow a link standing in the folder's place, so such a link fails the
  // directory test below.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return macStatusFromErrno(errno);
    int rc = fileSystem().mkdir(path, 0700);
    // EEXIST means another process made the folder between the two calls; the second lstat checks
    // whatever is there now.
    if (rc != 0 && rc != EEXIST) return macStatusFromErrno(rc);
    if (::lstat(path.c_str(), &st) != 0) return macStatusFromErrno(errno);
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return afpAccessDenied;
  // Any other bit, setuid, setgid and sticky included, is reset to plain 0700.
  if ((st.st_mode & 07777) != 0700) {
    int rc = fileSystem().chmod(path, 0700);
    if (rc != 0) return macStatusFromErrno(rc);
  }
  return noErr;
}

}  // namespace

// A keyword already present keeps its place and takes the new value, so keywords stay unique and
// in the order they were first put.
void AppleEvent::put(uint32_t keyword, AEDesc desc) {
  for (auto& param : params) {
    if (param.first == keyword) {
      param.second = std::move(desc);
      return;
    }
  }
  params.emplace_back(keyword, std::move(desc));
}

const AEDesc* AppleEvent::find(uint32_t keyword) const {
  for (const auto& param : params)
    if (param.first == keyword) return &param.second;
  return nullptr;
}

// Layout: the count, then type, byte length and bytes for each item. One item with 3 bytes encodes
// to 4+4+4+3 = 15 bytes.
std::string encodeList(const std::vector<AEDesc>& items) {
  std::string out;
  put32(out, static_cast<uint32_t>(items.size()));
  for (const auto& item : items) {
    put32(out, item.type);
    put32(out, static_cast<uint32_t>(item.bytes.size()));
    out += item.bytes;
  }
  return out;
}

bool decodeList(const std::string& bytes, std::vector<AEDesc>& items) {
  items.clear();
  ByteReader in(bytes);
  uint32_t count = 0;
  if (!in.get32(count) || count > kMaxParams) return false;
  for (uint32_t i = 0; i < count; ++i) {
    AEDesc item;
    uint32_t size = 0;
    if (!in.get32(item.type) || !in.get32(size) || !in.getBytes(size, item.bytes)) return false;
    items.push_back(std::move(item));
  }
  // Bytes left after the last item make the whole list invalid.
  return in.atEnd();
}

// Layout: class, id, flags (bit 0 asks for a reply), parameter count, then keyword, type, length
// and bytes for each parameter. An event without parameters is 16 bytes.
std::string encodeAppleEvent(const AppleEvent& event, bool wantsReply) {
  std::string body;
  put32(body, event.eventClass);
  put32(body, event.eventId);
  put32(body, wantsReply ? 1u : 0u);
  put32(body, static_cast<uint32_t>(event.params.size()));
  for (const auto& [keyword, desc] : event.params) {
    put32(body, keyword);
    put32(body, desc.type);
    put32(body, static_cast<uint32_t>(desc.bytes.size()));
    body += desc.bytes;
  }
  return body;
}

bool decodeAppleEvent(const std::string& body, AppleEvent& event, bool& wantsReply) {
  event = AppleEvent();
  ByteReader in(body);
  uint32_t flags = 0, count = 0;
  if (!in.get32(event.eventClass) || !in.get32(event.eventId) || !in.get32(flags) ||
      !in.get32(count) || count > kMaxParams)
    return false;
  wantsReply = (flags & 1u) != 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t keyword = 0, size = 0;
    AEDesc desc;
    if (!in.get32(keyword) || !in.get32(desc.type) || !in.get32(size) ||
        !in.getBytes(size, desc.bytes))
      return false;
    // Unlike put, decoding keeps repeated keywords as separate entries.
    event.params.emplace_back(keyword, std::move(desc));
  }
  return in.atEnd();
}

std::string appleEventFolder() {
  return PlatformConfig::current().tempRootFolder() + "/events";
}

std::string appleEventSocketPath(pid_t pid) {
  return appleEventFolder() + "/" + std::to_string(pid);
}

int32_t sendAppleEvent(pid_t pid, const AppleEvent& event, bool waitReply, uint32_t timeoutMs) {
  if (pid <= 0) return procNotFound;
  if (!processExists(pid)) return procNotFound;
  sockaddr_un address;
  UniqueFd folder;
  if (!fillAddress(appleEventSocketPath(pid), address, folder)) return bdNamErr;

  Clock& clock = currentClock();
  // A zero timeout picks the default: 60 s when waiting for a reply, 10 s otherwise. One deadline
  // covers connecting, sending and the reply.
  uint32_t limit = timeoutMs != 0 ? timeoutMs : (waitReply ? kDefaultTimeoutMs : kTransferLimitMs);
  const uint64_t deadline = clock.nowMs() + limit;

  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return macStatusFromErrno(errno);
  for (;;) {
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      break;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      // The listener's queue is full: try again until the deadline.
      if (clock.nowMs() >= deadline) return errAETimeout;
      pollfd none{-1, 0, 0};
      ::poll(&none, 1, kSliceMs);
      continue;
    }
    // With no socket or no listener, the process is checked again to tell a vanished process from
    // one that is not listening.
    if (errno == ENOENT || errno == ECONNREFUSED)
      return processExists(pid) ? connectionInvalid : procNotFound;
    return macStatusFromErrno(errno);
  }

  std::string body = encodeAppleEvent(event, waitReply);
  if (body.size() > kMaxBody) return paramErr;
  std::string message(kEventMagic, kMagicLength);
  put32(message, static_cast<uint32_t>(body.size()));
  message += body;
  if (int rc = sendAll(fd.get(), message, deadline); rc != 0)
    return rc == ETIMEDOUT ? errAETimeout : connectionInvalid;
  if (!waitReply) return noErr;

  char reply[kHeaderLength];
  if (int rc = recvAll(fd.get(), reply, sizeof reply, deadline); rc != 0)
    return rc == ETIMEDOUT ? errAETimeout : connectionInvalid;
  if (std::memcmp(reply, kReplyMagic, kMagicLength) != 0) return errAECorruptData;
  std::string statusBytes(reply + kMagicLength, kHeaderLength - kMagicLength);
  ByteReader in(statusBytes);
  uint32_t status = 0;
  // The status travels as an unsigned count; the cast gives back negative statuses.
  in.get32(status);
  return static_cast<int32_t>(status);
}

AppleEventListener::AppleEventListener() = default;

AppleEventListener::~AppleEventListener() {
  stop();
}

int32_t AppleEventListener::start(Handler handler) {
  if (isListening()) return paramErr;
  // The temporary root is made with the folders above it: a new user has
  // no caches folder yet.
  std::string root;
  if (int32_t rc = findSpecialFolder(SpecialFolder::TemporaryItems, true, root); rc != noErr)
    return rc;
  if (int32_t rc = ensurePrivateFolder(appleEventFolder()); rc != noErr) return rc;
  // The lock that tells a start-up's sweep this process and its folder live.
  (void)TemporaryRoot::holdProcessLock();  // without it the folder may go; events still work

  std::string path = appleEventSocketPath(::getpid());
  sockaddr_un address;
  UniqueFd folder;
  if (!fillAddress(path, address, folder)) return bdNamErr;
  // A socket left by an earlier process of the same id.
  int rc = fileSystem().unlink(path);
  // bind fails while the old path exists, so any error except ENOENT stops start.
  if (rc != 0 && rc != ENOENT) return macStatusFromErrno(rc);

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return macStatusFromErrno(errno);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, kListenBacklog) != 0) {
    int err = errno;
    ::close(fd);
    return macStatusFromErrno(err);
  }
  if (::pipe2(m_wake, O_CLOEXEC) != 0) {
    int err = errno;
    ::close(fd);
    // The failure is what the caller hears; a stale socket is replaced by
    // the next listener.
    (void)fileSystem().unlink(path);
    return macStatusFromErrno(err);
  }
  m_socket = fd;
  m_path = path;
  m_handler = std::move(handler);
  // The thread starts last, once the socket, pipe, path and handler it reads are all set.
  m_thread = std::thread(&AppleEventListener::run, this);
  return noErr;
}

void AppleEventListener::stop() {
  // A listener that never started or has already stopped returns here, so stop may run twice,
  // including from the destructor.
  if (!m_thread.joinable()) return;
  char byte = 1;
  // The byte makes the wake end readable so the thread's poll returns. The descriptors are closed
  // only after join, once the thread no longer polls them.
  ssize_t ignored = ::write(m_wake[1], &byte, 1);
  (void)ignored;
  m_thread.join();
  ::close(m_socket);
  ::close(m_wake[0]);
  ::close(m_wake[1]);
  m_socket = m_wake[0] = m_wake[1] = -1;
  // A stale socket is replaced by the next listener.
  (void)fileSystem().unlink(m_path);
  m_path.clear();
}

void AppleEventListener::run() {
  for (;;) {
    pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    // Waits without a limit; only the wake pipe or a poll error other than EINTR ends the loop.
    int r = ::poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake pipe is tested first, so stop wins over connections still waiting.
    if (fds[1].revents) return;
    if (fds[0].revents) {
      int connection = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      // Served inline: the next connection waits until this one ends, up to the transfer limit for
      // its bytes.
      if (connection >= 0) serve(connection);
    }
  }
}

void AppleEventListener::serve(int connection) {
  UniqueFd fd(connection);
  // Events from another user are dropped unread.
  if (!socketio::peerIsSameUser(connection)) return;
  // One 10 s deadline covers the header and the body together.
  const uint64_t deadline = currentClock().nowMs() + kTransferLimitMs;
  char header[kHeaderLength];
  if (recvAll(connection, header, sizeof header, deadline) != 0) return;
  if (std::memcmp(header, kEventMagic, kMagicLength) != 0) return;
  std::string lengthBytes(header + kMagicLength, kHeaderLength - kMagicLength);
  ByteReader lengthReader(lengthBytes);
  uint32_t length = 0;
  lengthReader.get32(length);
  // An oversized body or a wrong magic closes the connection without a reply.
  if (length > kMaxBody) return;
  std::string body(length, '\0');
  // A zero-length body skips the read and then fails decoding, which needs at least 16 bytes.
  if (length != 0 && recvAll(connection, body.data(), length, deadline) != 0) return;

  AppleEvent event;
  bool wantsReply = false;
  // The status stays errAECorruptData when decoding fails; a missing handler, or one that throws,
  // gives errAEEventNotHandled.
  int32_t status = errAECorruptData;
  bool wellFormed = decodeAppleEvent(body, event, wantsReply);
  if (wellFormed) {
    try {
      status = m_handler ? m_handler(event) : errAEEventNotHandled;
    } catch (...) {
      status = errAEEventNotHandled;
    }
  }
  // A malformed body is answered even when no reply was asked for, so a waiting sender sees
  // errAECorruptData. A send failure is ignored because the connection closes next.
  if (!wantsReply && wellFormed) return;
  std::string reply(kReplyMagic, kMagicLength);
  put32(reply, static_cast<uint32_t>(status));
  sendAll(connection, reply, currentClock().nowMs() + kTransferLimitMs);
}

}  // namespace platform
