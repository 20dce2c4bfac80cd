#include "platform/os/TerminationSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/os/MacStatus.h"

namespace platform {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kStatusBase = 128;
// The byte that stops the thread; a signal travels as its number, with
// this bit when it came while sparing.
constexpr char kStopByte = 0;
constexpr int kSparedBit = 0x40;

// What the signal handler touches: lock-free atomics and a descriptor.
std::atomic<int> g_received{0};
std::atomic<int> g_writeEnd{-1};
std::atomic<bool> g_sparing{false};
// SIGHUP was ignored before the handling came (nohup): it stays ignored.
bool g_hangupIgnored = false;

struct State {
  std::mutex mutex;
  std::thread thread;
  int pipe[2] = {-1, -1};
};

State& state() {
  static State* s = new State;  // the handler may run while the process ends
  return *s;
}

extern "C" void onTerminationSignal(int signal) {
  int byte = signal;
  if (g_sparing.load()) {
    byte |= kSparedBit;
  } else if (g_received.fetch_add(1) > 0) {
    if (signal != SIGHUP) ::_exit(kStatusBase + signal);
    return;  // the same hangup again: the first one is being handled
  }
  const int saved = errno;
  const int fd = g_writeEnd.load();
  if (fd >= 0) {
    const char sent = static_cast<char>(byte);
    const ssize_t written = ::write(fd, &sent, 1);
    (void)written;  // a full pipe already carries a wake-up
  }
  errno = saved;
}

// The signals as a set, to block them.
sigset_t terminationSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) sigaddset(&set, signal);
  return set;
}

// Blocks the signals on the calling thread while it lives.
class BlockedHere {
 public:
  BlockedHere() {
    const sigset_t set = terminationSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &m_before);
  }
  ~BlockedHere() { ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
  BlockedHere(const BlockedHere&) = delete;
  BlockedHere& operator=(const BlockedHere&) = delete;

 private:
  sigset_t m_before;
};

// Runs on a thread that blocks the signals (it starts so and keeps them
// blocked): a signal is never taken here. Were it taken here, a thread that
// asks arrived() could find it neither waiting nor counted, between the
// system handing it over and the signal handler running.
void watch(int readEnd, TerminationSignals::Handler handler, TerminationSignals::Handler spared) {
  for (;;) {
    pollfd p{readEnd, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    char byte = kStopByte;
    const ssize_t n = ::read(readEnd, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0 || byte == kStopByte) return;
    const int value = static_cast<unsigned char>(byte);
    const TerminationSignals::Handler& to = (value & kSparedBit) != 0 ? spared : handler;
    if (to) to(value & ~kSparedBit);
  }
}

// Ends the thread once it has handed on what came before the stop byte;
// what comes after it stays in the pipe.
void stopThreadLocked(State& s) {
  if (!s.thread.joinable()) return;
  const char byte = kStopByte;
  const ssize_t written = ::write(s.pipe[1], &byte, 1);
  (void)written;  // the thread also ends when the pipe closes
  s.thread.join();
}

void stopLocked(State& s, void (*disposition)(int) = SIG_DFL) {
  for (int signal : kSignals) {
    struct sigaction action = {};
    action.sa_handler = signal == SIGHUP && g_hangupIgnored ? SIG_IGN : disposition;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
  g_writeEnd = -1;
  stopThreadLocked(s);
  for (int& fd : s.pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace

int32_t TerminationSignals::install(Handler handler, Handler spared) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // No signal is taken on this thread while the handling changes: one that
  // comes meanwhile waits, and the new handling takes it as its first. The
  // thread started here inherits the block.
  const BlockedHere blocked;
  // What SIGHUP did before: only a handling of ours stands there after a
  // first install, and it remembers.
  struct sigaction before = {};
  if (::sigaction(SIGHUP, nullptr, &before) == 0 && before.sa_handler != onTerminationSignal)
    g_hangupIgnored = before.sa_handler == SIG_IGN;
  if (s.pipe[0] >= 0) {
    // Installed again: the signal handler and its pipe stay, so a signal
    // another thread takes meanwhile is neither lost nor fatal; what the old
    // thread has not handed on goes to the new handlers.
    stopThreadLocked(s);
  } else if (::pipe2(s.pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return macStatusFromErrno(errno);
  }
  g_received = 0;
  g_sparing = false;
  g_writeEnd = s.pipe[1];
  s.thread = std::thread(watch, s.pipe[0], std::move(handler), std::move(spared));
  struct sigaction action = {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) {
    if (signal == SIGHUP && g_hangupIgnored) continue;
    if (::sigaction(signal, &action, nullptr) != 0) {
      const int err = errno;
      stopLocked(s);
      return macStatusFromErrno(err);
    }
  }
  return noErr;
}

void TerminationSignals::uninstall() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  stopLocked(s);
}

void TerminationSignals::ignoreFromNowOn() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  stopLocked(s, SIG_IGN);
}

void TerminationSignals::spare(bool on) {
  g_sparing = on;
}

bool TerminationSignals::arrived() {
  // A signal waiting to be taken while sparing will be spared too.
  if (g_writeEnd.load() < 0 || g_sparing.load()) return false;
  // Waiting first, then counted: a signal this thread takes as it asks (on
  // the way out of sigpending, or later where a sanitizer holds it back to
  // a call of its own) is counted by the time the count is read.
  sigset_t pending;
  if (::sigpending(&pending) == 0)
    for (int signal : kSignals)
      if (::sigismember(&pending, signal) == 1) return true;
  return g_received.load() > 0;
}

bool TerminationSignals::received() {
  return g_writeEnd.load() >= 0 && !g_sparing.load() && g_received.load() > 0;
}

bool TerminationSignals::blockedHere() {
  sigset_t mask;
  if (::pthread_sigmask(SIG_BLOCK, nullptr, &mask) != 0) return true;
  for (int signal : kSignals)
    if (::sigismember(&mask, signal) == 1) return true;
  return false;
}

void exitNow(int status) {
  ::_exit(status);
}

}  // namespace platform
