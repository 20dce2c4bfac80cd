#pragma once

#include <string>

namespace platform {

// Advisory whole-file locks (flock) on an open descriptor. A lock lives as
// long as the descriptor and dies with the process that holds it, so a file
// that can be locked belongs to no living process.
//
// Takes the lock without waiting: 0, EWOULDBLOCK when another descriptor
// holds it, or another errno.
[[nodiscard]] int tryLockFile(int fd);

// True when path still names the very file open at fd (not a file made
// anew under the same name after fd was opened).
bool isSameFile(int fd, const std::string& path);

// True when fd is open on a plain file of the effective user; else why,
// when given, says what it is ("belongs to another user", ...).
bool isOwnPlainFile(int fd, std::string* why = nullptr);

// The calling process's id.
long currentProcessId();

}  // namespace platform
