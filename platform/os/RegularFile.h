#pragma once

#include <string>

namespace platform {

// Opens path for reading (with the given extra flags, O_NOFOLLOW where a link
// must not be taken) without waiting for anybody: O_NONBLOCK, as a FIFO with
// no writer, or a device, would hold the open or the first read for good.
// fstat then keeps it only when it is a regular file, and the descriptor
// blocks as usual from there. 0 with fd; otherwise an errno (EINVAL where
// something else than a file stands), and why, when given, tells a person
// what stands there ("is a FIFO, not a file").
[[nodiscard]] int openRegularFile(const std::string& path, int flags, int& fd,
                                  std::string* why = nullptr);

// Whether a descriptor's file is a regular one; why as above.
[[nodiscard]] int regularFileCheck(int fd, std::string* why = nullptr);

}  // namespace platform
