#pragma once

#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/UniqueFd.h"

// What the local-socket channels (Apple events, the single instance) share:
// big-endian counts, whole reads and writes against a clock deadline, and
// the peer check.
namespace platform::socketio {

// How long one wait lasts before the clock is read again.
constexpr int kSliceMs = 20;

void put32(std::string& out, uint32_t v);
// Reads four bytes at pos and moves past them; false when fewer are left.
bool get32(const std::string& bytes, size_t& pos, uint32_t& v);

// Waits until fd is ready for `events` or the clock passes the deadline;
// true also when poll fails, so that the next call reports why.
bool waitReady(int fd, short events, uint64_t deadline);
// 0, ETIMEDOUT past the deadline, or the errno of the failure.
int sendAll(int fd, const std::string& bytes, uint64_t deadline);
// The same for a blocking descriptor that may be no socket (a terminal, a
// pipe) and that others share: each write waits for room first and takes
// no more than fits.
int writeAll(int fd, const std::string& bytes, uint64_t deadline);
// 0, ETIMEDOUT, ECONNRESET at a premature end, or the errno of the failure.
int recvAll(int fd, char* into, size_t size, uint64_t deadline);

// False when the path does not fit a socket address.
bool fillAddress(const std::string& path, sockaddr_un& address);
// The same for a path of any length: one too long for an address is reached
// through its folder, opened into folder (held until the bind or connect is
// done). False when the folder can't be opened or the name alone is too
// long.
bool fillAddress(const std::string& path, sockaddr_un& address, UniqueFd& folder);
// True when the process at the other end runs as this user.
bool peerIsSameUser(int fd);

}  // namespace platform::socketio
