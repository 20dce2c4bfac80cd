#include "platform/os/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os/Clock.h"
#include "platform/os/SocketIo.h"

namespace platform {

namespace {

void put(int from, int onto) {
  while (::dup2(from, onto) < 0 && errno == EINTR) {
  }
}

constexpr uint64_t kTellLimitMs = 2000;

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

void StandardStreams::openMissing() {
  for (int stream = 0; stream < 3; ++stream) {
    if (::fcntl(stream, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lower ones are open by now: the lowest free number is this one.
    const int null = ::open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY);
    if (null < 0 || null == stream) continue;
    put(null, stream);
    ::close(null);
  }
}

void StandardStreams::tellOwnError(const std::string& text) const {
  const int own = m_saved[2] >= 0 ? m_saved[2] : 2;
  // Gone is gone: its terminal was closed, or nobody reads it.
  (void)socketio::writeAll(own, text, currentClock().nowMs() + kTellLimitMs);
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
