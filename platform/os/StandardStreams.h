#pragma once

#include <string>

namespace platform {

// Puts other files in place of the process's standard input, output and
// error while it lives, and the process's own back after; everything
// written meanwhile (by any thread, through stdio, iostreams or the
// descriptors) reaches the files given. Both changes flush stdio first. A
// descriptor below 0 leaves that stream as it is.
class StandardStreams {
 public:
  StandardStreams(int input, int output, int error);
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  // Puts the null device on each of the descriptors 0, 1 and 2 that is
  // closed: a descriptor opened later would take its number and be read
  // or written as that stream. For the start of a program.
  static void openMissing();

  // Writes on the process's own standard error, which these streams
  // replace; a reader that takes nothing for a while is given up on.
  void tellOwnError(const std::string& text) const;

 private:
  int m_saved[3] = {-1, -1, -1};
};

}  // namespace platform
