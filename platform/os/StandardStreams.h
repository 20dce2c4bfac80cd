#pragma once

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

 private:
  int m_saved[3] = {-1, -1, -1};
};

}  // namespace platform
