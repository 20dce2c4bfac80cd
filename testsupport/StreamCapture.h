#pragma once

// What the code under test writes to its standard output or error, for
// tests that check it. The stream goes into a file of the test's own
// temporary folder ($TMPDIR), never a fixed one: a test run in a private
// /tmp, or beside another run, meets nothing of anyone else's.

#include <string>

namespace testsupport {

class StreamCapture {
 public:
  // Sends descriptor fd (STDOUT_FILENO or STDERR_FILENO) into the file
  // from here on, once the C and C++ streams have written what they hold.
  // When that cannot be done the test fails, saying why, and the stream
  // is left as it was.
  explicit StreamCapture(int fd);
  // Gives the descriptor back if take() has not.
  ~StreamCapture();
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;

  // Gives the descriptor back and returns what was written to it since the
  // capture began; empty on every later call.
  std::string take();

 private:
  void restore();

  int m_fd;
  int m_saved = -1;  // the descriptor's own file, while captured
  int m_file = -1;   // the capture file, already unlinked
};

}  // namespace testsupport
