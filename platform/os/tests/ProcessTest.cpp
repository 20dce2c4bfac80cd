#include "platform/os/Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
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
