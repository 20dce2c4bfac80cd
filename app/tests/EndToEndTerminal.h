#pragma once

// A program run from a terminal, for the end-to-end tests: standard input
// and output are pipes the test holds; standard error is dropped, goes to
// the output's pipe, or is a terminal of its own (a pseudo-terminal the
// test reads). A descriptor the test gives becomes the program's
// descriptor 3. Standard streams the test names start closed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace endtoend {

class Terminal {
 public:
  enum class Errors { kDropped, kWithOutput, kOnATerminal };
  // Standard streams closed at the start, or-ed.
  enum Closed { kNoneClosed = 0, kInputClosed = 1, kOutputClosed = 2, kErrorsClosed = 4 };

  // With errorsToo, standard error goes to the same pipe as the output.
  Terminal(const std::string& program, const std::vector<std::string>& arguments,
           const std::string& folder, bool errorsToo = false)
      : Terminal(program, arguments, folder, errorsToo ? Errors::kWithOutput : Errors::kDropped) {}

  Terminal(const std::string& program, const std::vector<std::string>& arguments,
           const std::string& folder, Errors errors, int descriptor3 = -1, int closed = 0) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    int terminal = -1;
    int terminalSide = -1;
    if (errors == Errors::kOnATerminal && !openTerminal(terminal, terminalSide)) {
      for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
      return;
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
      // Out of the way of the ones below until it moves to 3.
      const int given = descriptor3 >= 0 ? ::fcntl(descriptor3, F_DUPFD_CLOEXEC, 10) : -1;
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      if (errors == Errors::kWithOutput) {
        ::dup2(out[1], 2);
      } else if (errors == Errors::kOnATerminal) {
        ::dup2(terminalSide, 2);
      } else {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
      }
      if (given >= 0) ::dup2(given, 3);
      for (int stream = 0; stream < 3; ++stream)
        if ((closed & (1 << stream)) != 0) ::close(stream);
      if (::chdir(folder.c_str()) != 0) ::_exit(127);
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The terminal ends once the program and whoever it gave it to let go.
    if (terminalSide >= 0) ::close(terminalSide);
    m_input = in[1];
    m_output.start(out[0]);
    if (terminal >= 0) m_errors.start(terminal);
  }
  ~Terminal() {
    if (m_input >= 0) ::close(m_input);
    if (m_pid > 0 && !m_reaped) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  // Whether this machine gives pseudo-terminals.
  static bool terminalsAvailable() {
    int terminal = -1;
    int side = -1;
    if (!openTerminal(terminal, side)) return false;
    ::close(side);
    ::close(terminal);
    return true;
  }
  bool started() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }
  // Waits, on the real clock as the program works, until its output holds
  // the text.
  bool waitFor(const std::string& text) { return m_output.waitFor(text); }
  // The same for a standard error on a terminal of its own.
  bool waitForError(const std::string& text) { return m_errors.waitFor(text); }
  void type(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(::write(m_input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Ends standard input: a question asked from now on reads its end.
  void closeInput() {
    if (m_input >= 0) ::close(m_input);
    m_input = -1;
  }
  // The exit status once the program ended (and everything it wrote).
  // A program that does not end within a minute is killed and fails the
  // test, rather than holding the suite until its time-out.
  int wait() {
    int status = 0;
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    if (ended >= 0) {
      pollfd p{ended, POLLIN, 0};
      int ready = 0;
      while ((ready = ::poll(&p, 1, kEndLimitMs)) < 0 && errno == EINTR) {
      }
      ::close(ended);
      if (ready == 0) {
        ADD_FAILURE() << "the program did not end within " << kEndLimitMs / 1000 << " s";
        ::kill(m_pid, SIGKILL);
      }
    }
    ::waitpid(m_pid, &status, 0);
    m_reaped = true;
    // A running Plexar that took its line may hold its streams a moment
    // longer; one that holds them for good fails the test, not hangs it.
    if (!m_output.finish(kEndLimitMs) || !m_errors.finish(kEndLimitMs))
      ADD_FAILURE() << "its output is still held open by another process";
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string output() { return m_output.text(); }
  // What reached a standard error on a terminal of its own.
  std::string errors() { return m_errors.text(); }

 private:
  static constexpr int kEndLimitMs = 60000;

  // What one descriptor of the program gives, read on a thread of its own.
  class Reader {
   public:
    ~Reader() {
      m_stop = true;
      if (m_thread.joinable()) m_thread.join();
      if (m_fd >= 0) ::close(m_fd);
    }
    void start(int fd) {
      m_fd = fd;
      m_thread = std::thread([this] {
        char buffer[4096];
        for (;;) {
          // Stopped: another process holds the other end for good.
          pollfd p{m_fd, POLLIN, 0};
          const int ready = ::poll(&p, 1, kStopCheckMs);
          if (m_stop) break;
          if (ready <= 0) continue;
          const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
          if (n <= 0) break;  // a terminal nobody holds reads as an error
          std::lock_guard<std::mutex> lock(m_mutex);
          m_text.append(buffer, static_cast<size_t>(n));
          m_changed.notify_all();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
      });
    }
    // Waits for the end of what the descriptor gives; false when it has
    // not come within limitMs. Reading stops either way.
    bool finish(int limitMs) {
      if (!m_thread.joinable()) return true;
      bool ended = false;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        ended =
            m_changed.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return m_ended; });
      }
      m_stop = true;
      m_thread.join();
      return ended;
    }
    bool waitFor(const std::string& text) {
      std::unique_lock<std::mutex> lock(m_mutex);
      return m_changed.wait_for(lock, std::chrono::seconds(60), [&] {
        return m_text.find(text) != std::string::npos || m_ended;
      }) && m_text.find(text) != std::string::npos;
    }
    std::string text() {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_text;
    }

   private:
    static constexpr int kStopCheckMs = 100;

    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_text;
    bool m_ended = false;
  };

  // A pseudo-terminal that passes bytes unchanged.
  static bool openTerminal(int& terminal, int& side) {
    terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return false;
    termios raw{};
    if (::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0 ||
        (side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0 ||
        ::tcgetattr(side, &raw) != 0) {
      ::close(terminal);
      return false;
    }
    ::cfmakeraw(&raw);
    (void)::tcsetattr(side, TCSANOW, &raw);
    return true;
  }

  pid_t m_pid = -1;
  bool m_reaped = false;
  int m_input = -1;
  // Last: their threads end before the rest goes.
  Reader m_output;
  Reader m_errors;
};

}  // namespace endtoend
