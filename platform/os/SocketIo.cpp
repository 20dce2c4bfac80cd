/*
 * Shared helpers for the local-socket channels: 32-bit big-endian numbers packed into and read
 * from strings, and whole sends, receives and writes bounded by an absolute clock deadline.
 * sendAll and recvAll retry on EINTR and wait in waitReady on EAGAIN, while writeAll waits before
 * every write. waitReady polls in kSliceMs slices and rereads the clock between them. fillAddress
 * builds Unix socket addresses, and peerIsSameUser compares the peer's uid with this process's.
 */
#include "platform/os/SocketIo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/os/Clock.h"

namespace platform::socketio {

// Most significant byte first: 0x01020304 appends the bytes 01 02 03 04.
void put32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

bool get32(const std::string& bytes, size_t& pos, uint32_t& v) {
  // Testing pos first keeps bytes.size() - pos from wrapping when pos lies past the end.
  if (pos > bytes.size() || bytes.size() - pos < 4) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + pos);
  v = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  pos += 4;
  return true;
}

bool waitReady(int fd, short events, uint64_t deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, kSliceMs);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return true;  // the next call reports it
    // The clock is read only after a slice, so a deadline already passed still gets one poll.
    if (currentClock().nowMs() >= deadline) return false;
  }
}

int sendAll(int fd, const std::string& bytes, uint64_t deadline) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitReady(fd, POLLOUT, deadline)) return ETIMEDOUT;
    } else {
      return n < 0 ? errno : EIO;
    }
  }
  return 0;
}

int writeAll(int fd, const std::string& bytes, uint64_t deadline) {
  for (size_t done = 0; done < bytes.size();) {
    if (!waitReady(fd, POLLOUT, deadline)) return ETIMEDOUT;
    // A write of at most PIPE_BUF bytes to a pipe is atomic, so it never interleaves with others'
    // output; with PIPE_BUF 4096, 10000 bytes go as 4096, 4096 and 1808.
    const size_t chunk = std::min<size_t>(bytes.size() - done, PIPE_BUF);
    const ssize_t n = ::write(fd, bytes.data() + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int recvAll(int fd, char* into, size_t size, uint64_t deadline) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::recv(fd, into + done, size - done, 0);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      // The peer closed before size bytes arrived.
      return ECONNRESET;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!waitReady(fd, POLLIN, deadline)) return ETIMEDOUT;
    } else {
      return errno;
    }
  }
  return 0;
}

bool fillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating NUL as well, hence >=.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool fillAddress(const std::string& path, sockaddr_un& address, UniqueFd& folder) {
  folder.reset();
  if (fillAddress(path, address)) return true;
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return false;
  // The folder descriptor must stay open until the bind or connect, because the /proc path names
  // it.
  folder.reset(::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return false;
  // substr(slash) keeps the slash, so fd 7 gives "/proc/self/fd/7/name.sock".
  return fillAddress("/proc/self/fd/" + std::to_string(folder.get()) + path.substr(slash), address);
}

bool peerIsSameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == ::geteuid();
}

}  // namespace platform::socketio
