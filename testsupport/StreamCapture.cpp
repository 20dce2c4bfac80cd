/*
 * The constructor makes a temporary file, unlinks it, and puts it in place of the descriptor with
 * dup2, keeping a duplicate of the descriptor's old target in m_saved. restore puts that target
 * back and closes the duplicate. take restores, then reads the file from offset zero. Every
 * failing step closes what it had already opened and leaves m_saved at -1, so restore and take
 * then leave the descriptor alone.
 */
#include "testsupport/StreamCapture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace testsupport {

namespace {

// What the C and C++ streams still hold belongs to the side of the switch
// it was written on.
void flushStreams() {
  std::cout.flush();
  std::cerr.flush();
  std::clog.flush();
  // A null argument flushes every open C output stream, not just stdout and stderr.
  std::fflush(nullptr);
}

std::string why() {
  return std::strerror(errno);
}

// dup2 is repeated while a signal interrupts it; any other error is returned as is.
int dup2Retrying(int from, int to) {
  int result;
  do result = ::dup2(from, to);
  while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace

StreamCapture::StreamCapture(int fd) : m_fd(fd) {
  const std::string stream = "cannot capture descriptor " + std::to_string(fd) + ": ";
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) {
    const char* named = std::getenv("TMPDIR");
    ADD_FAILURE() << stream << "no temporary folder ($TMPDIR is " << (named ? named : "unset")
                  << "): " << ec.message();
    return;
  }
  std::string name = (folder / "plexar-capture-XXXXXX").string();
  // mkostemp fills in the XXXXXX of name in place, which is why name is a writable copy. O_CLOEXEC
  // keeps the file out of programs the code under test executes.
  const int file = ::mkostemp(name.data(), O_CLOEXEC);
  if (file < 0) {
    ADD_FAILURE() << stream << "cannot make " << name << ": " << why();
    return;
  }
  // Unnamed from the start, nothing is left behind however the test ends.
  if (::unlink(name.c_str()) != 0) {
    ADD_FAILURE() << stream << "cannot unlink " << name << ": " << why();
    ::close(file);
    return;
  }
  flushStreams();
  // The copy also carries close-on-exec, so a child started during the capture cannot keep the old
  // target open.
  const int saved = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (saved < 0) {
    ADD_FAILURE() << stream << "cannot keep it aside: " << why();
    ::close(file);
    return;
  }
  if (dup2Retrying(file, fd) < 0) {
    ADD_FAILURE() << stream << "cannot send it into " << name << ": " << why();
    ::close(saved);
    ::close(file);
    return;
  }
  // Set only once every step has succeeded; until then the destructor and take see no capture.
  m_saved = saved;
  m_file = file;
}

StreamCapture::~StreamCapture() {
  restore();
  if (m_file >= 0) ::close(m_file);
}

void StreamCapture::restore() {
  // -1 means there is no capture or it was already given back, so repeated calls do nothing.
  if (m_saved < 0) return;
  flushStreams();
  if (dup2Retrying(m_saved, m_fd) < 0)
    ADD_FAILURE() << "cannot give descriptor " << m_fd << " back: " << why();
  ::close(m_saved);
  m_saved = -1;
}

std::string StreamCapture::take() {
  restore();
  std::string written;
  if (m_file < 0) return written;
  char buffer[4096];
  for (off_t at = 0;;) {
    // pread from an explicit offset, because the writes have left the shared file position at the
    // end.
    const ssize_t got = ::pread(m_file, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ADD_FAILURE() << "cannot read what descriptor " << m_fd << " wrote: " << why();
      break;
    }
    if (got == 0) break;
    written.append(buffer, static_cast<size_t>(got));
    at += got;
  }
  ::close(m_file);
  m_file = -1;
  return written;
}

}  // namespace testsupport
