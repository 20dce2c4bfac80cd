#include "platform/os/Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Clock.h"
#include "testsupport/SandboxMachine.h"

namespace {
namespace PLEXAR_UNITY_ID {

using namespace platform;

TEST(Process, CapturesBothStreamsAndTheExitCode) {
  SpawnOptions o;
  o.arguments = {"/bin/sh", "-c", "echo out; echo err >&2; printf 'a b'; exit 3"};
  SpawnResult r = runProcess(o);
  EXPECT_EQ(r.startError, 0);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.output, "out\na b");
  EXPECT_EQ(r.errorOutput, "err\n");
  EXPECT_FALSE(r.succeeded());
}

TEST(Process, ArgumentsReachTheProgramUntouchedByAShell) {
  SpawnOptions o;
  o.arguments = {"printf", "%s|", "a b", "$HOME", "*", "'q'"};
  SpawnResult r = runProcess(o);
  ASSERT_TRUE(r.succeeded()) << r.startError << " " << r.errorOutput;
  EXPECT_EQ(r.output, "a b|$HOME|*|'q'|");
}

TEST(Process, WorkingFolderAndNullInput) {
  testsupport::SandboxMachine box;
  SpawnOptions o;
  o.arguments = {"/bin/sh", "-c", "pwd; cat; echo end"};
  o.workingFolder = box.root();
  SpawnResult r = runProcess(o);
  ASSERT_TRUE(r.succeeded());
  // cat ends at once on the null device.
  EXPECT_EQ(r.output, std::filesystem::canonical(box.root()).string() + "\nend\n");
}

TEST(Process, InputReachesTheChildWhileItsOutputIsRead) {
  // Larger than the socket's and the pipe's buffers: both sides must move
  // at once or they stall.
  std::string input(4u << 20, 'i');
  for (size_t i = 0; i < input.size(); i += 4096) input[i] = static_cast<char>('a' + i % 26);
  SpawnOptions o;
  o.arguments = {"cat"};
  o.input = input;
  o.maxOutputBytes = input.size();
  SpawnResult r = runProcess(o);
  ASSERT_TRUE(r.succeeded()) << r.errorOutput;
  EXPECT_FALSE(r.outputTruncated);
  EXPECT_TRUE(r.output == input) << r.output.size();
}

TEST(Process, AChildThatReadsNoInputStillEnds) {
  SpawnOptions o;
  o.arguments = {"/bin/sh", "-c", "exec 0<&-; echo done"};
  o.input = std::string(4u << 20, 'i');
  SpawnResult r = runProcess(o);
  ASSERT_TRUE(r.succeeded()) << r.errorOutput;
  EXPECT_EQ(r.output, "done\n");
}

TEST(Process, AProgramThatCannotStart) {
  SpawnOptions o;
  o.arguments = {"/nonexistent/program"};
  EXPECT_EQ(runProcess(o).startError, ENOENT);
  o.arguments = {"no-such-program-plexar"};
  EXPECT_EQ(runProcess(o).startError, ENOENT);
  o.arguments = {};
  EXPECT_EQ(runProcess(o).startError, EINVAL);
  o.arguments = {"/bin/true"};
  o.workingFolder = "/nonexistent/folder";
  EXPECT_NE(runProcess(o).startError, 0);
}

// A caller started without its standard streams holds its own pipes on 0
// to 2: the child still gets each stream in its place, and a start that
// fails is still told as one. In a child process of the test's own, which
// closes them; its exit status names what went wrong.
TEST(Process, ACallerWithoutStandardStreamsStillPassesEachOneRight) {
  for (const bool limited : {false, true}) {
    SCOPED_TRACE(limited ? "with a file-size limit" : "without a limit");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int fd = 0; fd < 3; ++fd) ::close(fd);
      SpawnOptions o;
      o.arguments = {"/bin/sh", "-c", "cat; echo out; echo err >&2"};
      o.input = "in\n";
      if (limited) o.fileSizeLimit = uint64_t{1} << 20;
      const SpawnResult r = runProcess(o);
      if (r.startError != 0 || r.exitCode != 0) _exit(1);
      if (r.output != "in\nout\n") _exit(2);
      if (r.errorOutput != "err\n") _exit(3);
      o.arguments = {"/nonexistent/program"};
      if (runProcess(o).startError != ENOENT) _exit(4);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: the run failed; 2: the output went astray; 3: the error output went astray; "
           "4: a start that failed was not told";
  }
}

TEST(Process, DescriptorsOfTheCallerAreNotInherited) {
  // A descriptor without close-on-exec, at a number nothing else takes.
  int fd = ::fcntl(1, F_DUPFD, 200);
  ASSERT_GE(fd, 200);
  SpawnOptions o;
  o.arguments = {
      "/bin/sh", "-c",
      "if [ -e /proc/self/fd/" + std::to_string(fd) + " ]; then echo leaked; else echo clean; fi"};
  SpawnResult r = runProcess(o);
  ::close(fd);
  ASSERT_TRUE(r.succeeded());
  EXPECT_EQ(r.output, "clean\n");
}

TEST(Process, OutputBeyondTheCapIsDropped) {
  SpawnOptions o;
  o.arguments = {"/bin/sh", "-c", "head -c 300000 /dev/zero"};
  o.maxOutputBytes = 1000;
  SpawnResult r = runProcess(o);
  EXPECT_TRUE(r.succeeded());
  EXPECT_EQ(r.output.size(), 1000u);
  EXPECT_TRUE(r.outputTruncated);
}

TEST(Process, TimeOutKillsTheChild) {
  TestClock clock(1000);
  ScopedClock scoped(clock);
  std::atomic<bool> done{false};
  // The clock moves only when told; move it until the run gives up.
  std::thread mover([&] {
    while (!done) {
      clock.advance(1000);
      std::this_thread::yield();
    }
  });
  SpawnOptions o;
  o.arguments = {"/bin/sh", "-c", "echo started; exec sleep 60"};
  o.timeoutMs = 5000;
  SpawnResult r = runProcess(o);
  done = true;
  mover.join();
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_FALSE(r.succeeded());
}

// The numbers a child wrote to the file, once it is complete (the child
// renames it into place).
std::vector<pid_t> pidsIn(const std::string& file) {
  std::ifstream in(file);
  std::vector<pid_t> pids;
  for (long pid = 0; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
  return pids;
}

// Whether the process is gone or no longer runs (a zombie that whoever
// took it over has not reaped yet), waiting for it up to a minute: a
// SIGKILL takes effect as the process is next scheduled.
bool endsSoon(pid_t pid) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  do {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = text.rfind(')');
    if (!stat || close == std::string::npos || text.compare(close, 3, ") Z") == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// A child runs in a process group of its own, with a limit or without, so
// that a signal for the caller's group (a terminal's Ctrl-C) misses it.
TEST(Process, AChildRunsInAProcessGroupOfItsOwn) {
  for (const bool limited : {false, true}) {
    SCOPED_TRACE(limited ? "limited" : "plain");
    SpawnOptions o;
    o.arguments = {"/bin/sh", "-c", "echo $$; cut -d' ' -f5 /proc/$$/stat"};
    if (limited) o.fileSizeLimit = 1u << 30;
    const SpawnResult r = runProcess(o);
    ASSERT_TRUE(r.succeeded()) << r.startError << " " << r.errorOutput;
    std::istringstream said(r.output);
    long pid = 0, group = 0;
    ASSERT_TRUE(said >> pid >> group) << r.output;
    EXPECT_EQ(group, pid);
    EXPECT_NE(group, ::getpgrp());
  }
}

// Whether the run ends on its own or is cancelled while it runs, the child
// is reaped and nothing it started in its group is left running; a run
// cancelled before it starts starts nothing.
TEST(Process, NothingOfAChildOutlivesItsRun) {
  testsupport::SandboxMachine box;
  const std::string pids = box.root() + "/pids";
  const std::string started = box.root() + "/started";
  const std::string script = "echo > '" + started +
                             "'; sleep 1000 >/dev/null 2>&1 & echo $$ $! > '" + pids +
                             ".new' && mv '" + pids + ".new' '" + pids + "'";
  // When the caller cancels: never, once the pids are written, at once.
  enum class Cancel { kNever, kOnceWritten, kAtOnce };
  const struct {
    const char* what;
    std::string script;
    Cancel cancel;
  } cases[] = {
      {"ended on its own", script, Cancel::kNever},
      {"cancelled while it runs", script + "; wait", Cancel::kOnceWritten},
      {"cancelled before it starts", script, Cancel::kAtOnce},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(pids);
    std::filesystem::remove(started);
    SpawnOptions o;
    o.arguments = {"/bin/sh", "-c", c.script};
    if (c.cancel != Cancel::kNever) {
      const bool atOnce = c.cancel == Cancel::kAtOnce;
      o.cancelled = [&pids, atOnce] { return atOnce || std::filesystem::exists(pids); };
    }
    const SpawnResult r = runProcess(o);
    EXPECT_EQ(r.cancelled, c.cancel != Cancel::kNever);
    EXPECT_EQ(r.succeeded(), c.cancel == Cancel::kNever) << r.errorOutput;
    if (c.cancel == Cancel::kAtOnce) {
      EXPECT_FALSE(std::filesystem::exists(started));
      continue;
    }
    if (c.cancel == Cancel::kOnceWritten) {
      EXPECT_EQ(r.signal, SIGKILL);
    }
    const std::vector<pid_t> written = pidsIn(pids);
    ASSERT_EQ(written.size(), 2u);
    // Reaped: no zombie of ours is left.
    EXPECT_EQ(::waitpid(written[0], nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_FALSE(processExists(written[0]));
    EXPECT_TRUE(endsSoon(written[1])) << "what the child started runs on";
    if (processExists(written[1])) ::kill(written[1], SIGKILL);
  }
}

// The program gone, however it ended (here killed), its child goes with it
// rather than run on where no terminal's Ctrl-C reaches it. In a child
// process of the test's own, which the test kills.
TEST(Process, AChildEndsWithTheProgramThatStartedIt) {
  testsupport::SandboxMachine box;
  const std::string pids = box.root() + "/pids";
  const pid_t program = fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    SpawnOptions o;
    o.arguments = {
        "/bin/sh", "-c",
        "echo $$ > '" + pids + ".new' && mv '" + pids + ".new' '" + pids + "' && exec sleep 1000"};
    (void)runProcess(o);
    _exit(0);
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!std::filesystem::exists(pids) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::kill(program, SIGKILL);
  ASSERT_EQ(::waitpid(program, nullptr, 0), program);
  const std::vector<pid_t> written = pidsIn(pids);
  ASSERT_EQ(written.size(), 1u) << "the child did not start";
  EXPECT_TRUE(endsSoon(written[0])) << "the child runs on without the program";
  if (processExists(written[0])) ::kill(written[0], SIGKILL);
}

TEST(Process, DetachedProgramIsNotOurChild) {
  pid_t pid = -1;
  ASSERT_EQ(spawnDetached({"sleep", "30"}, "/", pid), 0);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(processExists(pid));
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // A session of its own, apart from ours.
  EXPECT_NE(::getsid(pid), ::getsid(0));
  ::kill(pid, SIGKILL);

  EXPECT_EQ(spawnDetached({"/nonexistent/program"}, "/", pid), ENOENT);
  EXPECT_EQ(pid, -1);
  EXPECT_FALSE(processExists(0));
}

void ignoreNothing(int) {}

// Reads a signal set of /proc/<pid>/status ("SigIgn", ...) from its text,
// the C library's own signals (above 31) left out.
uint64_t signalSet(const std::string& status, const std::string& name) {
  const size_t at = status.find("\n" + name + ":\t");
  if (at == std::string::npos) return ~uint64_t{0};
  return std::stoull(status.substr(at + name.size() + 3, 16), nullptr, 16) & 0x7fffffffu;
}

uint64_t bit(int signal) {
  return uint64_t{1} << (signal - 1);
}

// Whatever the caller made of its signals, a child starts with none blocked
// and the listed ones at their default; a signal the caller ignores
// otherwise stays ignored, as through any exec. With or without a limit.
TEST(Process, AChildStartsWithItsSignalsReset) {
  struct sigaction ignore {
  }, handle{}, usr1{}, winch{}, alrm{};
  ignore.sa_handler = SIG_IGN;
  handle.sa_handler = ignoreNothing;
  ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &usr1), 0);
  ASSERT_EQ(::sigaction(SIGWINCH, &ignore, &winch), 0);
  ASSERT_EQ(::sigaction(SIGALRM, &handle, &alrm), 0);
  sigset_t blocked, mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  sigaddset(&blocked, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &mask), 0);
  for (const bool limited : {false, true}) {
    SCOPED_TRACE(limited ? "limited" : "plain");
    SpawnOptions o;
    o.arguments = {"cat", "/proc/self/status"};
    if (limited) o.fileSizeLimit = 1u << 30;
    const SpawnResult r = runProcess(o);
    ASSERT_TRUE(r.succeeded()) << r.startError << " " << r.errorOutput;
    EXPECT_EQ(signalSet(r.output, "SigBlk"), 0u);
    EXPECT_EQ(signalSet(r.output, "SigIgn"), bit(SIGWINCH));
    EXPECT_EQ(signalSet(r.output, "SigCgt"), 0u);
  }
  ::sigaction(SIGUSR1, &usr1, nullptr);
  ::sigaction(SIGWINCH, &winch, nullptr);
  ::sigaction(SIGALRM, &alrm, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

// A child given a file-size limit starts as any other does (streams, working
// folder, input, errors, descriptors, signals), and the limit holds for it
// and what it starts, never for the caller.
TEST(Process, AFileSizeLimitHoldsForTheChildAlone) {
  testsupport::SandboxMachine box;
  // A descriptor without close-on-exec, and SIGUSR1 ignored and SIGUSR2
  // blocked here: the child gets neither. (The C library's own signals,
  // above the 28 the child's status shows, are its own business.)
  int fd = ::fcntl(1, F_DUPFD, 200);
  ASSERT_GE(fd, 200);
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &before), 0);
  sigset_t usr2, mask;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr2, &mask), 0);
  const std::string fdSeen = "[ -e /proc/self/fd/" + std::to_string(fd) + " ] && echo leaked; ";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string workingFolder;
    std::string input;
  } cases[] = {
      {"streams and code", {"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, "", ""},
      {"folder, null input and what is inherited",
       {"/bin/sh", "-c",
        "pwd; cat; " + fdSeen +
            "grep -E '^Sig(Blk|Ign)' /proc/self/status | sed -E 's/.*(.{7})$/\\1/'; echo end"},
       box.root(),
       ""},
      {"input", {"cat"}, "", std::string(1u << 20, 'i')},
      {"a missing program", {"/nonexistent/program"}, "", ""},
      {"a missing program in PATH", {"no-such-program-plexar"}, "", ""},
      {"a missing folder", {"/bin/true"}, "/nonexistent/folder", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpawnOptions o;
    o.arguments = c.arguments;
    o.workingFolder = c.workingFolder;
    o.input = c.input;
    o.maxOutputBytes = 2u << 20;
    const SpawnResult plain = runProcess(o);
    o.fileSizeLimit = 1u << 30;
    const SpawnResult limited = runProcess(o);
    EXPECT_EQ(limited.startError, plain.startError);
    EXPECT_EQ(limited.exitCode, plain.exitCode);
    EXPECT_EQ(limited.signal, plain.signal);
    EXPECT_EQ(limited.output, plain.output);
    EXPECT_EQ(limited.errorOutput, plain.errorOutput);
  }
  ::close(fd);
  ::sigaction(SIGUSR1, &before, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);

  rlimit ours{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &ours), 0);
  for (const uint64_t limit : {uint64_t{0}, uint64_t{1000}}) {
    SCOPED_TRACE(limit);
    const std::string file = box.root() + "/big-" + std::to_string(limit);
    SpawnOptions o;
    // The shell's child writes; the shell still ends as it chooses.
    o.arguments = {"/bin/sh", "-c", "head -c 5000 /dev/zero > '" + file + "'; echo $?"};
    o.fileSizeLimit = limit;
    const SpawnResult r = runProcess(o);
    ASSERT_TRUE(r.succeeded()) << r.startError << " " << r.errorOutput;
    EXPECT_NE(r.output, "0\n");
    EXPECT_EQ(std::filesystem::file_size(file), limit);
  }
  rlimit after{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &after), 0);
  EXPECT_EQ(after.rlim_cur, ours.rlim_cur);
  EXPECT_EQ(after.rlim_max, ours.rlim_max);
  // Our own writes are not held to the child's limit.
  const std::string mine = box.root() + "/mine";
  box.writeFile("mine", std::string(5000, 'm'));
  EXPECT_EQ(std::filesystem::file_size(mine), 5000u);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
