#include "platform/os/SmallFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os/FileSystem.h"
#include "platform/os/RandomBytes.h"
#include "platform/os/RegularFile.h"

namespace platform {

namespace {

constexpr size_t kReadChunk = 4096;
constexpr int kTempAttempts = 16;

std::string temporarySibling(const std::string& path) {
  unsigned char bytes[8] = {};
  if (!randomBytes(bytes, sizeof bytes)) {
    // Only a name: the exclusive open below still refuses a taken one.
    static unsigned counter = 0;
    const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
    for (size_t i = 0; i < sizeof bytes; ++i)
      bytes[i] = static_cast<unsigned char>(seed >> (i * 4));
  }
  char hex[2 * sizeof bytes + 1];
  for (size_t i = 0; i < sizeof bytes; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
  return path + ".tmp-" + hex;
}

}  // namespace

bool pathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

int readWholeFile(const std::string& path, std::string& out, size_t limit, bool followLink,
                  std::string* why) {
  out.clear();
  IFileSystem& fs = fileSystem();
  int fd = -1;
  if (int err = openRegularFile(path, followLink ? 0 : O_NOFOLLOW, fd, why)) return err;
  int err = 0;
  char buffer[kReadChunk];
  for (;;) {
    size_t got = 0;
    err = fs.read(fd, buffer, sizeof buffer, static_cast<off_t>(out.size()), got);
    if (err || got == 0) break;
    if (got > limit - out.size()) {
      err = EFBIG;
      break;
    }
    out.append(buffer, got);
  }
  // Nothing was written, so a failing close loses nothing.
  (void)fs.close(fd);
  if (err) out.clear();
  return err;
}

BoundedRead readOpenFileBounded(int fd, uint64_t limit, std::string& out, int64_t* size) {
  out.clear();
  if (size) *size = 0;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return BoundedRead::kFailed;
  if (size) *size = st.st_size;
  const uint64_t length = static_cast<uint64_t>(st.st_size);
  if (length > limit || length > out.max_size()) return BoundedRead::kTooLarge;
  IFileSystem& fs = fileSystem();
  out.resize(static_cast<size_t>(length));
  size_t got = 0;
  while (got < out.size()) {
    size_t n = 0;
    if (fs.read(fd, out.data() + got, out.size() - got, static_cast<off_t>(got), n) != 0) {
      out.clear();
      return BoundedRead::kFailed;
    }
    if (n == 0) break;
    got += n;
  }
  // One byte more tells a file that grew; it is never kept.
  char more = 0;
  size_t extra = 0;
  const int probe = got == out.size() ? fs.read(fd, &more, 1, static_cast<off_t>(got), extra) : 0;
  if (got == out.size() && probe == 0 && extra == 0) return BoundedRead::kRead;
  out.clear();
  return probe != 0 ? BoundedRead::kFailed : BoundedRead::kChanged;
}

BoundedRead readFileBounded(const std::string& path, bool followLink, uint64_t limit,
                            std::string& out, int64_t* size, int* err) {
  out.clear();
  if (size) *size = 0;
  // Opened without waiting: a FIFO with no writer, or a device, would hold
  // the open for good. The one status look-up of the read then refuses
  // anything but a regular file, which reads the same waiting or not.
  IFileSystem& fs = fileSystem();
  int fd = -1;
  const int opened = fs.open(path, O_RDONLY | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW), 0, fd);
  if (err) *err = opened;
  if (opened != 0) return BoundedRead::kFailed;
  const BoundedRead result = readOpenFileBounded(fd, limit, out, size);
  // Only read: a failing close loses nothing.
  closeQuietly(fs, fd);
  return result;
}

int writeWholeFile(const std::string& path, const void* data, size_t n, mode_t mode) {
  IFileSystem& fs = fileSystem();
  int fd = -1;
  if (int err = fs.open(path, O_WRONLY | O_CREAT | O_TRUNC, mode, fd)) return err;
  int err = writeAll(fs, fd, data, n, 0);
  const int closeErr = fs.close(fd);
  return err ? err : closeErr;
}

int createFileExclusively(const std::string& path, const void* data, size_t n, mode_t mode) {
  if (path.empty()) return EINVAL;
  if (pathExists(path)) return EEXIST;
  IFileSystem& fs = fileSystem();
  std::string temp;
  int fd = -1;
  int err = EEXIST;
  for (int attempt = 0; attempt < kTempAttempts && err == EEXIST; ++attempt) {
    temp = temporarySibling(path);
    err = fs.open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode, fd);
  }
  if (err) return err;
  err = writeAll(fs, fd, data, n, 0);
  if (!err) err = fs.fsync(fd);
  const int closeErr = fs.close(fd);
  if (!err) err = closeErr;
  if (!err) err = fs.rename(temp, path, true);
  // Gone after a rename; left behind by any failure.
  if (err) (void)fs.unlink(temp);
  return err;
}

}  // namespace platform
