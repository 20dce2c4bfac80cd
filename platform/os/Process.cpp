#include "platform/os/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/Clock.h"
#include "platform/os/FileRef.h"
#include "platform/os/UniqueFd.h"

extern char** environ;

namespace platform {

namespace {

// How often a wait without a way to be woken looks at the child and the
// clock again.
constexpr int kSliceMs = 20;

// The signals every child starts with at their default handling, whatever
// the caller made of them.
constexpr int kDefaultSignals[] = {SIGPIPE, SIGCHLD, SIGINT,  SIGQUIT,
                                   SIGTERM, SIGHUP,  SIGUSR1, SIGUSR2};

bool isDefaultSignal(int s) {
  for (int d : kDefaultSignals)
    if (d == s) return true;
  return false;
}

// File actions and attributes of a detached start: nothing inherited
// beyond the standard streams, default signal handling and an empty mask.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : kDefaultSignals) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  int finish(const std::string& workingFolder) {
    if (!workingFolder.empty()) {
      int rc = posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
      if (rc != 0) return rc;
    }
    return posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
};

std::vector<char*> argvOf(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// What a child is given; made before the start, as the child shares the
// caller's memory until it runs the program.
struct ChildStart {
  const char* program;
  char* const* argv;
  const char* workingFolder;  // null keeps the caller's
  int inFd;                   // -1: the null device
  int outFd;
  int errFd;
  int reportFd;  // the start's errno goes here should it fail
  bool limited;  // whether limit holds for the files it writes
  rlim_t limit;
  pid_t parent;  // the caller's process
};

// Puts fd on target, to be kept across the exec.
bool onto(int fd, int target) {
  if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
  return ::dup2(fd, target) == target;
}

// The child's side of startChild: system calls only, then the program.
[[noreturn]] void runChild(const ChildStart& start) {
  int failed = 0;
  const rlimit limit{start.limit, start.limit};
  int in = start.inFd;
  // A group of its own: a terminal's signals are for the caller, which
  // decides whether the work ends. Killed with the caller's thread, so it
  // is never left behind where no terminal can stop it; a caller already
  // gone would not kill it.
  if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failed = errno;
  if (!failed && ::getppid() != start.parent) failed = ESRCH;
  if (!failed && start.limited && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) failed = errno;
  if (!failed && in < 0 && (in = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) < 0) failed = errno;
  if (!failed && (!onto(in, 0) || !onto(start.outFd, 1) || !onto(start.errFd, 2))) failed = errno;
  if (!failed && start.workingFolder && ::chdir(start.workingFolder) != 0) failed = errno;
  if (!failed) {
    // Nothing beyond the standard streams and the report, which closes
    // itself when the program starts.
    if (start.reportFd > 3)
      ::syscall(SYS_close_range, 3u, static_cast<unsigned>(start.reportFd - 1), 0u);
    ::syscall(SYS_close_range, static_cast<unsigned>(start.reportFd + 1), ~0u, 0u);
    // A handler of the caller must not run in this child, which shares its
    // memory: handled signals go back to their default before any is let in.
    // The listed ones go there whatever they are, without asking; an
    // ignored one stays ignored, as it would through the exec.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s = 1; s < NSIG; ++s) {
      if (s == SIGKILL || s == SIGSTOP) continue;  // never handled
      if (!isDefaultSignal(s)) {
        struct sigaction now {};
        if (::sigaction(s, nullptr, &now) != 0) continue;
        if (now.sa_handler == SIG_IGN || now.sa_handler == SIG_DFL) continue;
      }
      ::sigaction(s, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (std::strchr(start.program, '/'))
      ::execve(start.program, start.argv, environ);
    else
      ::execvp(start.program, start.argv);
    failed = errno;
  }
  ssize_t ignored = ::write(start.reportFd, &failed, sizeof failed);
  (void)ignored;
  ::_exit(127);
}

// Starts the program with its streams on in (or the null device), out and
// err, and the file-size limit, when given, set in the child alone (a limit
// of our own process would hold for every thread's files). The child does
// only what it must before the exec: no second copy of our memory, no
// stack of its own, and one system call for each signal that might have a
// handler. 0, or the errno that kept the program from starting.
int startChild(pid_t& pid, const std::vector<std::string>& arguments, int in, int out, int err,
               const std::string& workingFolder, bool limited, uint64_t bytes) {
  std::vector<char*> argv = argvOf(arguments);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  UniqueFd reportRead(report[0]), reportWrite(report[1]);
  const ChildStart start{arguments.front().c_str(),
                         argv.data(),
                         workingFolder.empty() ? nullptr : workingFolder.c_str(),
                         in,
                         out,
                         err,
                         reportWrite.get(),
                         limited,
                         static_cast<rlim_t>(bytes),
                         ::getpid()};
  // What the child writes, no listing of ours has heard of.
  noteChangesElsewhere();
  // No signal reaches the child before its handlers are the defaults.
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  // The child borrows our memory and stack until it runs the program or
  // ends, which is all it does: no second copy of a large process.
  const pid_t child = ::vfork();
  if (child == 0) runChild(start);
  const int forkError = child < 0 ? errno : 0;
  // The child has put itself in its group by now; this closes the gap
  // should it ever run beside us (it fails, harmlessly, after the exec).
  if (child > 0) (void)::setpgid(child, child);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (child < 0) return forkError;
  reportWrite.reset();
  int failed = 0;
  ssize_t got;
  while ((got = ::read(reportRead.get(), &failed, sizeof failed)) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof failed)) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return failed != 0 ? failed : EIO;
  }
  pid = child;
  return 0;
}

// Reads what the pipe has now. False at its end (or on an error).
bool drain(int fd, std::string& into, size_t cap, bool& truncated) {
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      size_t room = into.size() < cap ? cap - into.size() : 0;
      size_t keep = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
      into.append(buf, keep);
      if (keep < static_cast<size_t>(n)) truncated = true;
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

// Writes what the socket takes now of the input from sent on. False once
// the whole input is written or the reader has gone.
bool feed(int fd, const std::string& input, size_t& sent) {
  while (sent < input.size()) {
    ssize_t n = ::send(fd, input.data() + sent, input.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return false;
}

void recordStatus(int status, SpawnResult& result) {
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
}

// Whether the child has ended, leaving it unreaped (its id, and with it
// its group's, stays taken until it is reaped).
enum class Child { kRuns, kEnded, kGone };
Child childState(pid_t pid, bool block = false) {
  siginfo_t info{};
  const int options = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
  for (;;) {
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, options) == 0)
      return info.si_pid == pid ? Child::kEnded : Child::kRuns;
    // Reaped elsewhere (SIGCHLD ignored): its id may be another's now.
    if (errno != EINTR) return Child::kGone;
  }
}

pid_t waitChild(pid_t pid, int& status, int options) {
  for (;;) {
    pid_t r = ::waitpid(pid, &status, options);
    if (r < 0 && errno == EINTR) continue;
    noteChangesElsewhere();
    return r;
  }
}

}  // namespace

SpawnResult runProcess(const SpawnOptions& options) {
  SpawnResult result;
  if (options.arguments.empty() || options.arguments.front().empty()) {
    result.startError = EINVAL;
    return result;
  }
  if (options.cancelled && options.cancelled()) {
    result.cancelled = true;
    return result;
  }

  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    result.startError = errno;
    return result;
  }
  UniqueFd outRead(outPipe[0]), outWrite(outPipe[1]);
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    result.startError = errno;
    return result;
  }
  UniqueFd errRead(errPipe[0]), errWrite(errPipe[1]);
  // The input goes through a socket rather than a pipe: a child that ends
  // without reading it all costs an error (MSG_NOSIGNAL), not SIGPIPE.
  UniqueFd inWrite, inRead;
  if (!options.input.empty()) {
    int inPair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inPair) != 0) {
      result.startError = errno;
      return result;
    }
    inWrite.reset(inPair[0]);
    inRead.reset(inPair[1]);
    ::shutdown(inRead.get(), SHUT_WR);
    ::shutdown(inWrite.get(), SHUT_RD);
  }

  pid_t pid = -1;
  if (int rc = startChild(pid, options.arguments, inRead.get(), outWrite.get(), errWrite.get(),
                          options.workingFolder, options.fileSizeLimit.has_value(),
                          options.fileSizeLimit.value_or(0));
      rc != 0) {
    result.startError = rc;
    return result;
  }
  outWrite.reset();
  errWrite.reset();
  inRead.reset();
  ::fcntl(outRead.get(), F_SETFL, O_NONBLOCK);
  ::fcntl(errRead.get(), F_SETFL, O_NONBLOCK);

  // A pidfd wakes the poll when the child ends, even while a grandchild
  // keeps the pipes open; without one the loop looks every slice.
  UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

  Clock& clock = currentClock();
  const uint64_t deadline = clock.nowMs() + options.timeoutMs;
  bool outOpen = true, errOpen = true;
  Child child = Child::kRuns;
  size_t inputSent = 0;
  int status = 0;
  for (;;) {
    pollfd fds[4];
    nfds_t n = 0;
    int outIx = -1, errIx = -1, inIx = -1;
    if (inWrite.get() >= 0) {
      inIx = static_cast<int>(n);
      fds[n++] = {inWrite.get(), POLLOUT, 0};
    }
    if (outOpen) {
      outIx = static_cast<int>(n);
      fds[n++] = {outRead.get(), POLLIN, 0};
    }
    if (errOpen) {
      errIx = static_cast<int>(n);
      fds[n++] = {errRead.get(), POLLIN, 0};
    }
    if (pidFd.get() >= 0) fds[n++] = {pidFd.get(), POLLIN, 0};
    const bool looks = options.timeoutMs != 0 || pidFd.get() < 0 || options.cancelled;
    int wait = looks ? kSliceMs : -1;
    int ready = ::poll(fds, n, wait);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      if (inIx >= 0 && fds[inIx].revents && !feed(inWrite.get(), options.input, inputSent))
        inWrite.reset();  // all written, or the child takes no more
      if (outIx >= 0 && fds[outIx].revents)
        outOpen =
            drain(outRead.get(), result.output, options.maxOutputBytes, result.outputTruncated);
      if (errIx >= 0 && fds[errIx].revents)
        errOpen = drain(errRead.get(), result.errorOutput, options.maxOutputBytes,
                        result.outputTruncated);
    }
    if ((child = childState(pid)) != Child::kRuns) break;
    if (options.cancelled && options.cancelled()) {
      result.cancelled = true;
      break;
    }
    if (options.timeoutMs != 0 && clock.nowMs() >= deadline) {
      result.timedOut = true;
      break;
    }
  }
  // Should the poll fail, the child still runs to its end.
  if (child == Child::kRuns && !result.cancelled && !result.timedOut) child = childState(pid, true);
  // The child, or what is left of its group once it ended: nothing it
  // started outlives the run. The group is still its own until the child
  // is reaped.
  if (child != Child::kGone) {
    ::kill(-pid, SIGKILL);
    waitChild(pid, status, 0);
  }
  // What the child wrote before it ended.
  if (outOpen) drain(outRead.get(), result.output, options.maxOutputBytes, result.outputTruncated);
  if (errOpen)
    drain(errRead.get(), result.errorOutput, options.maxOutputBytes, result.outputTruncated);
  recordStatus(status, result);
  return result;
}

int spawnDetached(const std::vector<std::string>& arguments, const std::string& workingFolder,
                  pid_t& pid) {
  pid = -1;
  if (arguments.empty() || arguments.front().empty()) return EINVAL;
  noteChangesElsewhere();

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  if (int rc = setup.finish(workingFolder); rc != 0) return rc;
  std::vector<char*> argv = argvOf(arguments);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  UniqueFd reportRead(report[0]), reportWrite(report[1]);

  pid_t middle = ::fork();
  if (middle < 0) return errno;
  if (middle == 0) {
    // The intermediate child: a new session, the program, its id back to
    // the caller, and gone, so that the program is nobody's child.
    int32_t message[2] = {0, -1};
    if (::setsid() < 0) {
      message[0] = errno;
    } else {
      pid_t child = -1;
      const std::string& program = arguments.front();
      int rc = program.find('/') == std::string::npos
                   ? posix_spawnp(&child, program.c_str(), &setup.actions, &setup.attr, argv.data(),
                                  environ)
                   : posix_spawn(&child, program.c_str(), &setup.actions, &setup.attr, argv.data(),
                                 environ);
      message[0] = rc;
      message[1] = rc == 0 ? child : -1;
    }
    ssize_t ignored = ::write(reportWrite.get(), message, sizeof message);
    (void)ignored;
    ::_exit(0);
  }
  reportWrite.reset();

  int32_t message[2] = {EIO, -1};
  size_t got = 0;
  while (got < sizeof message) {
    ssize_t n =
        ::read(reportRead.get(), reinterpret_cast<char*>(message) + got, sizeof message - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  int status = 0;
  waitChild(middle, status, 0);
  if (got < sizeof message) return EIO;
  if (message[0] != 0) return message[0];
  pid = message[1];
  return 0;
}

bool processExists(pid_t pid) {
  if (pid <= 0) return false;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

int killProcess(pid_t pid) {
  if (pid <= 0) return EINVAL;
  return ::kill(pid, SIGKILL) == 0 ? 0 : errno;
}

}  // namespace platform
