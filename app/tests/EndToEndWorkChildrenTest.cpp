// The programs Plexar starts for its work (here the signature check) and a
// terminal's signals, each terminal's program in a process group of its
// own as a shell puts it: the signal sent to the group of a terminal whose
// own line has ended misses the check working for another terminal's line,
// which runs to its end; the signal for the line's own terminal stops the
// check, and the operation is undone.
//
// The check is held by a stand-in that runs the real one once the test lets
// it go on; only the run the test names waits.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "app/tests/EndToEndTerminal.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

// Starts a program as the leader of a process group (and session) of its
// own, as a shell starts a job: a terminal's signals go to that group.
constexpr char kOwnGroup[] = "/usr/bin/setsid";
constexpr char kCancelled[] = "Plexar: the operation was cancelled; what it had changed was undone";
constexpr char kSpared[] = "Plexar: the command running now is another terminal's";

using testsupport::contains;
using testsupport::readFile;

// Whether the process is gone or no longer runs (a zombie nobody reaped
// yet), waiting for it up to a minute.
bool endsSoon(pid_t pid) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  do {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = text.rfind(')');
    if (!stat || close == std::string::npos || text.compare(close, 3, ") Z") == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

class EndToEndWorkChildren : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!endtoend::Machine::hasCommand("externalInstallExtension"))
      GTEST_SKIP() << "this build has no command behind externalInstallExtension";
    if (::access(kOwnGroup, X_OK) != 0) GTEST_SKIP() << kOwnGroup << " is not there";
    machine = std::make_unique<endtoend::Machine>();
    checks = machine->work() + "/checks";
    fs::create_directories(checks);
    ASSERT_EQ(::mkfifo((checks + "/go").c_str(), 0600), 0) << std::strerror(errno);
    holdTheCheck();
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
  }
  void TearDown() override {
    if (const pid_t pid = held(false); pid > 0 && !endsSoon(pid)) ::kill(pid, SIGKILL);
  }

  // The laid-out check becomes a stand-in: the first run after hold() says
  // its process id and waits for the test, then runs the real check and
  // records how it ended; every other run is the real check.
  void holdTheCheck() const {
    const std::string real = std::string(PLEXAR_BINARY_DIR) +
                             "/Plexar.app/Contents/MacOS/Nimbrel.app/Contents/MacOS/Nimbrel";
    const std::string laidOut =
        machine->posix("Applications/Plexar.app/Contents/MacOS/Nimbrel.app/Contents/MacOS/Nimbrel");
    fs::remove(laidOut);  // a link into the build: never written through
    std::ofstream(laidOut, std::ios::binary)
        << "#!/bin/sh\n"
           "dir='"
        << checks
        << "'\n"
           "request=\"$dir/request.$$\"\n"
           "cat > \"$request\"\n"
           "if mv \"$dir/hold\" \"$dir/hold.taken\" 2>/dev/null; then\n"
           "  echo $$ > \"$dir/held.new\" && mv \"$dir/held.new\" \"$dir/held\"\n"
           "  read go < \"$dir/go\"\n"
           "  '"
        << real
        << "' < \"$request\"\n"
           "  status=$?\n"
           "  echo $status > \"$dir/done\"\n"
           "  exit $status\n"
           "fi\n"
           "exec '"
        << real << "' < \"$request\"\n";
    fs::permissions(laidOut, fs::perms(0755));
  }
  // The next check waits for the test.
  void hold() const { std::ofstream(checks + "/hold"); }
  // The process id of the check that waits, once it does (0 when none
  // waits within a minute, or at once without wait).
  pid_t held(bool wait = true) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
      std::ifstream in(checks + "/held");
      long pid = 0;
      if (in >> pid) return static_cast<pid_t>(pid);
      if (!wait || std::chrono::steady_clock::now() >= end) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The check that waits goes on.
  void letGo() const {
    const int fd = ::open((checks + "/go").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(::write(fd, "\n", 1), 1);
    ::close(fd);
  }
  // What the held check ended with, once it ran to its end; empty when it
  // did not.
  std::string heldCheckEnded() const { return readFile(checks + "/done"); }

  std::unique_ptr<endtoend::Terminal> terminal(const std::vector<std::string>& arguments) const {
    std::vector<std::string> line{machine->program()};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return std::make_unique<endtoend::Terminal>(kOwnGroup, line, machine->work(), true);
  }

  std::string makePackage(int n) const { return endtoend::writeNumberedSample(*machine, n); }

  std::unique_ptr<endtoend::Machine> machine;
  std::string checks;
};

// A signal for a terminal's group while the check of an install runs: in
// the terminal whose own line it is, or whose handed-over line it is, it
// stops the check and the install is undone; in the terminal of the
// program running another terminal's line, its own having ended, it
// reaches neither the line nor its check.
TEST_F(EndToEndWorkChildren, ATerminalsSignalStopsOnlyTheChecksOfItsOwnLine) {
  enum class Whose { kOwnLine, kRunningProgram, kSender };
  const struct {
    const char* what;
    Whose whose;
    int signal;
  } cases[] = {
      {"Ctrl-C in the terminal of the line", Whose::kOwnLine, SIGINT},
      {"the terminal of the line gone", Whose::kOwnLine, SIGHUP},
      {"Ctrl-C in the terminal whose line ended", Whose::kRunningProgram, SIGINT},
      {"the terminal whose line ended gone", Whose::kRunningProgram, SIGHUP},
      {"Ctrl-C in the terminal that handed the line over", Whose::kSender, SIGINT},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(checks + "/held");
    fs::remove(checks + "/done");
    const std::string own = makePackage(++n);
    const std::string theirs = makePackage(++n);
    const std::string ownTag = own.substr(0, own.size() - 4);
    const std::string theirTag = theirs.substr(0, theirs.size() - 4);
    std::unique_ptr<endtoend::Terminal> first;
    std::unique_ptr<endtoend::Terminal> second;
    if (c.whose == Whose::kOwnLine) {
      hold();
      first = terminal({"install", theirs});
    } else {
      first = terminal({"-i", "install", own});
      ASSERT_TRUE(first->waitFor("Install it anyway? [y/N]")) << first->output();
      hold();
      second = terminal({"install", theirs});
      ASSERT_TRUE(second->waitFor("waits its turn")) << second->output();
      first->type("y");
    }
    const pid_t check = held();
    ASSERT_GT(check, 0) << first->output();
    endtoend::Terminal& line = second ? *second : *first;
    const pid_t group = c.whose == Whose::kSender ? second->pid() : first->pid();
    ASSERT_EQ(::kill(-group, c.signal), 0);

    const bool cancels = c.whose != Whose::kRunningProgram;
    if (cancels) {
      EXPECT_EQ(line.wait(), 1) << line.output();
      EXPECT_TRUE(contains(line.output(), kCancelled)) << line.output();
      EXPECT_TRUE(endsSoon(check)) << "the check runs on";
      EXPECT_EQ(heldCheckEnded(), "");
    } else {
      ASSERT_TRUE(first->waitFor(kSpared)) << first->output();
      ASSERT_NO_FATAL_FAILURE(letGo());
      EXPECT_EQ(line.wait(), 0) << line.output();
      EXPECT_TRUE(contains(line.output(), "Installed " + theirTag + ".kxi")) << line.output();
      EXPECT_FALSE(contains(line.output(), "cancelled")) << line.output();
      EXPECT_EQ(heldCheckEnded(), "0\n");
    }
    if (second) {
      EXPECT_EQ(first->wait(), 0) << first->output();
      EXPECT_TRUE(contains(first->output(), "Installed " + ownTag + ".kxi")) << first->output();
    }
    const std::string list = machine->run({"list"}).output;
    EXPECT_EQ(contains(list, "\tSample " + theirTag + "\t"), !cancels) << list;
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
