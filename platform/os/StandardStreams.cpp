#include "platform/os/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

namespace {

void put(int from, int onto) {
  while (::dup2(from, onto) < 0 && errno == EINTR) {
  }
}

}  // namespace

StandardStreams::StandardStreams(int input, int output, int error) {
  std::fflush(nullptr);
  const int given[3] = {input, output, error};
  for (int i = 0; i < 3; ++i) {
    if (given[i] < 0) continue;
    m_saved[i] = ::fcntl(i, F_DUPFD_CLOEXEC, 3);
    if (m_saved[i] >= 0) put(given[i], i);
  }
}

StandardStreams::~StandardStreams() {
  std::fflush(nullptr);
  for (int i = 0; i < 3; ++i) {
    if (m_saved[i] < 0) continue;
    put(m_saved[i], i);
    ::close(m_saved[i]);
  }
}

}  // namespace platform
