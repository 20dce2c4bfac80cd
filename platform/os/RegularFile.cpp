/*
 * Opens a path for reading only when a regular file stands there, and classifies what a descriptor
 * refers to. openRegularFile opens without blocking through the shared file-system object, vets
 * the descriptor with regularFileCheck, then clears O_NONBLOCK before handing it over.
 */
#include "platform/os/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/os/FileSystem.h"

namespace platform {

int regularFileCheck(int fd, std::string* why) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    if (why) *why = std::string("can't be read (") + std::strerror(err) + ")";
    return err;
  }
  if (S_ISREG(st.st_mode)) return 0;
  if (why) {
    *why = S_ISDIR(st.st_mode)                          ? "is a folder, not a file"
           : S_ISFIFO(st.st_mode)                       ? "is a FIFO, not a file"
           : S_ISSOCK(st.st_mode)                       ? "is a socket, not a file"
           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "is a device, not a file"
                                                        : "is not a file";
  }
  // EISDIR for a folder and EINVAL for every other kind; a failed fstat returns its own errno.
  return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

int openRegularFile(const std::string& path, int flags, int& fd, std::string* why) {
  IFileSystem& fs = fileSystem();
  int opened = -1;
  if (const int err = fs.open(path, O_RDONLY | O_NONBLOCK | flags, 0, opened)) {
    if (why) {
      *why = err == ENOENT  ? "does not exist"
             : err == ENXIO ? "is a socket, not a file"
                            : std::string("can't be opened (") + std::strerror(err) + ")";
    }
    return err;
  }
  int err = regularFileCheck(opened, why);
  if (err == 0) {
    const int status = ::fcntl(opened, F_GETFL);
    // A failure to restore blocking mode also closes the descriptor and fails, so a caller never
    // receives a non-blocking one.
    if (status < 0 || ::fcntl(opened, F_SETFL, status & ~O_NONBLOCK) != 0) err = errno;
  }
  if (err != 0) {
    closeQuietly(fs, opened);
    return err;
  }
  fd = opened;
  return 0;
}

}  // namespace platform
