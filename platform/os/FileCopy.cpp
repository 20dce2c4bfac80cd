#include "platform/os/FileCopy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/os/FileSystem.h"

namespace platform {

namespace {

constexpr size_t kCopyBuffer = 128 * 1024;

// The next run of data at or after from, before end: false when none is
// left. A file system that tells no holes has one run, the whole rest.
bool nextRun(int fd, off_t from, off_t end, off_t& start, off_t& stop, int& error) {
  error = 0;
  if (from >= end) return false;
  const off_t data = ::lseek(fd, from, SEEK_DATA);
  if (data < 0) {
    if (errno == ENXIO) return false;  // holes up to the end
    if (errno != EINVAL && errno != EOPNOTSUPP) {
      error = errno;
      return false;
    }
    start = from;
    stop = end;
    return true;
  }
  if (data >= end) return false;
  const off_t hole = ::lseek(fd, data, SEEK_HOLE);
  start = data;
  stop = hole < 0 ? end : std::min(hole, end);
  return true;
}

}  // namespace

int measureForCopy(int fd, CopySize& size) {
  size = CopySize{};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  size.length = static_cast<uint64_t>(st.st_size);
  const off_t end = st.st_size;
  off_t at = 0, start = 0, stop = 0;
  int error = 0;
  while (nextRun(fd, at, end, start, stop, error)) {
    size.dataBytes += static_cast<uint64_t>(stop - start);
    ++size.extents;
    at = stop;
  }
  return error;
}

uint64_t blocksForCopy(const CopySize& size, uint64_t blockSize) {
  if (blockSize == 0) return 0;
  return (size.dataBytes + blockSize - 1) / blockSize + size.extents;
}

int roomForCopy(const CopySize& size, const std::string& folder, uint64_t extraBytes) {
  VolumeInfo info;
  if (const int error = fileSystem().volumeInfo(folder, info); error != 0) return error;
  if (info.blockSize == 0) return 0;
  const uint64_t extra = (extraBytes + info.blockSize - 1) / info.blockSize;
  if (blocksForCopy(size, info.blockSize) + extra <= info.freeBlocks) return 0;
  // Told as the full disk it is, not as a file in use.
  noteWriteError(ENOSPC);
  return ENOSPC;
}

int copyKeepingHoles(int source, int target, const CopySize& size) {
  IFileSystem& fs = fileSystem();
  // One buffer per thread: a copy is made per file of an operation.
  thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer.reset(new char[kCopyBuffer]);
  const off_t end = static_cast<off_t>(size.length);
  off_t at = 0, start = 0, stop = 0;
  int error = 0;
  while (nextRun(source, at, end, start, stop, error)) {
    for (off_t offset = start; offset < stop;) {
      const size_t want = static_cast<size_t>(std::min<off_t>(stop - offset, kCopyBuffer));
      size_t got = 0;
      if (const int read = fs.read(source, buffer.get(), want, offset, got); read != 0) return read;
      // Shorter than it was measured: the rest reads as the zeros of a hole.
      if (got == 0) {
        stop = end;
        break;
      }
      if (const int written = writeAll(fs, target, buffer.get(), got, offset); written != 0)
        return written;
      offset += static_cast<off_t>(got);
    }
    at = stop;
  }
  if (error != 0) return error;
  return fs.truncate(target, end);
}

}  // namespace platform
