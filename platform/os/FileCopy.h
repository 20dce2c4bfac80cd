#pragma once

// Copies of the bytes of files the program did not write (a person's, a
// host's, another user's): a file may be sparse, many times larger than
// the blocks it takes, so a copy writes only its data and keeps its holes,
// and one that would not fit in the room left on the target's volume is
// refused before anything of it is written. Everything is read through the
// one descriptor the caller opened and checked.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace platform {

// What a copy of an open file takes, as its descriptor shows it.
struct CopySize {
  uint64_t length = 0;     // the file's size
  uint64_t dataBytes = 0;  // bytes that are no hole
  uint64_t extents = 0;    // runs of data
};

// Measures the file open for reading as fd (SEEK_DATA and SEEK_HOLE; on a
// file system that tells no holes the whole file is data). 0 or an errno.
[[nodiscard]] int measureForCopy(int fd, CopySize& size);

// The blocks of blockSize a copy of that size takes: its data rounded up,
// and a block more for each run that may not start on a block's edge.
uint64_t blocksForCopy(const CopySize& size, uint64_t blockSize);

// Whether a copy of that size, and extraBytes more (a resource fork), fits
// in the room left on the volume of folder (POSIX): 0, ENOSPC when it does
// not (noted as the last write error), or the errno of asking the volume.
[[nodiscard]] int roomForCopy(const CopySize& size, const std::string& folder,
                              uint64_t extraBytes = 0);

// Copies the data of source (open for reading) into target (a file open
// for writing, empty), only the runs of data of the first size.length
// bytes: what was a hole stays one, and target ends with that length.
// Through the file system the program's calls go through. 0 or an errno.
[[nodiscard]] int copyKeepingHoles(int source, int target, const CopySize& size);

}  // namespace platform
