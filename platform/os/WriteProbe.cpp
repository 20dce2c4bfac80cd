/*
 * Asks the current file system for a nameless file in the folder, then sorts the outcome into
 * writable, not writable or unknown.
 */
#include "platform/os/WriteProbe.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/os/FileSystem.h"

namespace platform {

FolderWrite probeFolderWrite(const std::string& folder) {
  IFileSystem& fs = fileSystem();
  int fd = -1;
  // The final "/" makes the path name the folder itself.
  const std::string path = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  const int error = fs.open(path, O_TMPFILE | O_WRONLY, 0600, fd);
  if (error == 0) {
    closeQuietly(fs, fd);
    return FolderWrite::kWritable;
  }
  // These errors mean nameless files cannot be made here, not that writes are refused; every other
  // error counts as refused.
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL ? FolderWrite::kUnknown
                                                                   : FolderWrite::kNotWritable;
}

}  // namespace platform
