#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

// Whole-file reads and writes of small files, through the file-system seam.
// Functions return 0 or an errno value.
namespace platform {

// Whether the path names an existing item; links are followed.
bool pathExists(const std::string& path);

// Reads the whole regular file into out. EFBIG when it holds more than limit
// bytes (out is then empty). Opened as openRegularFile does, so a FIFO or a
// device standing at path is refused (EINVAL, EISDIR for a folder) instead of
// holding the open; a final link is taken only with followLink (ELOOP
// otherwise). why, when given, tells a person what stands there.
[[nodiscard]] int readWholeFile(const std::string& path, std::string& out,
                                size_t limit = std::numeric_limits<size_t>::max(),
                                bool followLink = true, std::string* why = nullptr);

// How a bounded read of a whole file ended.
enum class BoundedRead {
  kRead,
  kFailed,    // not opened, not a regular file, or a read failed
  kTooLarge,  // larger than the limit: nothing was read
  kChanged,   // cut short or grown while it was read: nothing is kept
};

// Reads the whole regular file open as fd, from its start: the size fstat
// of fd tells is checked against limit before a byte is read, at most that
// many bytes are held, and a file whose length changes while it is read is
// refused, so that no read goes past the limit whatever the file does
// meanwhile. size: what fstat told (0 where it failed). out is empty
// unless the file was read.
[[nodiscard]] BoundedRead readOpenFileBounded(int fd, uint64_t limit, std::string& out,
                                              int64_t* size = nullptr);
// Opens path for reading without waiting for anybody, taking a final link
// only with followLink, and reads it as above; err: the open's errno, or 0.
[[nodiscard]] BoundedRead readFileBounded(const std::string& path, bool followLink, uint64_t limit,
                                          std::string& out, int64_t* size = nullptr,
                                          int* err = nullptr);

// Creates the file with the given mode, or empties an existing one, and
// writes the n bytes.
[[nodiscard]] int writeWholeFile(const std::string& path, const void* data, size_t n, mode_t mode);

// Puts a file holding the n bytes at path unless something is there already.
// The bytes go to a temporary sibling first, which is flushed and then renamed
// into place without replacing, so no reader ever sees the file half-written
// and of several processes racing to make it exactly one succeeds. EEXIST
// when the name was taken; the temporary file is removed whatever happens.
[[nodiscard]] int createFileExclusively(const std::string& path, const void* data, size_t n,
                                        mode_t mode);

}  // namespace platform
