/*
 * Locks and checks a descriptor the caller opened: a non-blocking exclusive flock, a
 * device-and-inode match against a path, and a check for a regular file of the effective user.
 */
#include "platform/os/FileLock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int tryLockFile(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // A signal cutting into flock retries instead of failing.
    if (errno == EINTR) continue;
    return errno == EAGAIN ? EWOULDBLOCK : errno;
  }
  return 0;
}

bool isSameFile(int fd, const std::string& path) {
  struct stat open {};
  struct stat named {};
  // lstat, so a symlink at path never matches the file it points to.
  if (::fstat(fd, &open) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool isOwnPlainFile(int fd, std::string* why) {
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) != 0)
    text = "can't be looked at";
  else if (!S_ISREG(st.st_mode))
    text = "is not a plain file";
  else if (st.st_uid != ::geteuid())
    text = "belongs to another user";
  // On success why is set to an empty string.
  if (why) *why = text;
  return text.empty();
}

long currentProcessId() {
  return static_cast<long>(::getpid());
}

}  // namespace platform
