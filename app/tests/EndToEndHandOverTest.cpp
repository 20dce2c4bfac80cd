// Many command lines at once on a fake machine: one Plexar runs, every
// other process hands its line over, and each line runs and answers in the
// terminal it was typed in, with its own exit status. And what a signal
// does to the operation that runs.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "app/tests/EndToEndTerminal.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

using testsupport::contains;
using testsupport::readFile;
using testsupport::sample;

class EndToEndHandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* call : {"externalInstallExtension", "externalGetSupportedProducts"})
      if (!endtoend::Machine::hasCommand(call))
        GTEST_SKIP() << "this build has no command behind " << call;
    machine = std::make_unique<endtoend::Machine>();
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
  }

  std::string makePackage(int n) const { return endtoend::writeNumberedSample(*machine, n); }

  // The sample with a licence agreement.
  void makeLicensedPackage(const std::string& name) const {
    std::string kxi = sample("SampleTools.kxi");
    const std::string anchor = "\t<files>";
    const size_t at = kxi.find(anchor);
    ASSERT_NE(at, std::string::npos);
    kxi.insert(at, "\t<license-agreement><![CDATA[Use it kindly.]]></license-agreement>\n");
    testsupport::SignedPackageBuilder()
        .add("SampleTools.kxi", kxi)
        .add("Commands/SampleTools.htm", sample("Commands/SampleTools.htm"))
        .writeZip(machine->work() + "/" + name);
  }

  // A package the web host's store keeps for a later enable.
  std::string storedPackage(const std::string& name) const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Loomwright Marlin A0/PXStore/" +
                          name);
  }

  std::unique_ptr<endtoend::Machine> machine;
};

TEST_F(EndToEndHandOver, TwentyInstallsAtOnceAllRunEachAnsweringInItsOwnTerminal) {
  constexpr int kInstalls = 20;
  std::vector<std::string> packages;
  for (int n = 0; n < kInstalls; ++n) packages.push_back(makePackage(n));
  // One of them fails: its package is not there.
  packages[7] = "missing.yxp";

  std::vector<std::future<platform::SpawnResult>> runs;
  for (const std::string& package : packages)
    runs.push_back(std::async(std::launch::async, [this, package] {
      return machine->run({"install", package});
    }));
  for (int n = 0; n < kInstalls; ++n) {
    const platform::SpawnResult r = runs[static_cast<size_t>(n)].get();
    if (n == 7) {
      EXPECT_EQ(r.exitCode, 1) << r.output << r.errorOutput;
      EXPECT_TRUE(contains(r.errorOutput, "missing.yxp")) << r.errorOutput;
      continue;
    }
    const std::string tag = "Tool" + std::to_string(n);
    EXPECT_EQ(r.exitCode, 0) << tag << "\n" << r.output << r.errorOutput;
    // Its own result, and no other's.
    EXPECT_TRUE(contains(r.output, "Installed " + tag + ".kxi for Loomwright WB5.")) << tag << "\n"
                                                                                     << r.output;
    EXPECT_EQ(r.output.find("Installed "), r.output.rfind("Installed ")) << r.output;
  }
  const platform::SpawnResult list = machine->run({"list"});
  for (int n = 0; n < kInstalls; ++n)
    EXPECT_EQ(contains(list.output, "\tSample Tool" + std::to_string(n) + "\t"), n != 7)
        << n << "\n"
        << list.output;
}

TEST_F(EndToEndHandOver, TwentyListsAtOncePrintTwentyLists) {
  std::vector<std::future<platform::SpawnResult>> runs;
  for (int i = 0; i < 20; ++i)
    runs.push_back(std::async(std::launch::async, [this] { return machine->run({"list"}); }));
  for (auto& run : runs) {
    const platform::SpawnResult r = run.get();
    EXPECT_EQ(r.exitCode, 0) << r.errorOutput;
    EXPECT_EQ(r.output, "No extensions installed.\n") << r.errorOutput;
  }
}

TEST_F(EndToEndHandOver, ALineHandedToAWaitingProgramAnswersInItsTerminalAndCanBeWithdrawn) {
  makePackage(1);
  // The first one waits for its person.
  endtoend::Terminal first(machine->program(), {"-i", "install", "Tool1.yxp"}, machine->work());
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(first.waitFor("Install it anyway? [y/N]")) << first.output();

  // A second one hands over its line and waits; a signal withdraws it.
  endtoend::Terminal second(machine->program(), {"list"}, machine->work(), true);
  ASSERT_TRUE(second.waitFor("waits its turn")) << second.output();
  // A third hands over a line that runs once the first has.
  auto third = std::async(std::launch::async, [this] { return machine->run({"list"}); });

  ASSERT_EQ(::kill(second.pid(), SIGINT), 0);
  EXPECT_EQ(second.wait(), 1);
  EXPECT_TRUE(contains(second.output(), "withdrawn")) << second.output();

  first.type("y");
  EXPECT_EQ(first.wait(), 0);
  EXPECT_TRUE(contains(first.output(), "Installed Tool1.kxi")) << first.output();
  const platform::SpawnResult listed = third.get();
  EXPECT_EQ(listed.exitCode, 0) << listed.errorOutput;
  EXPECT_TRUE(contains(listed.output, "Sample Tool1")) << listed.output;
  EXPECT_FALSE(contains(first.output(), "Sample Tool1\t")) << first.output();
}

TEST_F(EndToEndHandOver, ASenderKilledWhileWaitingHarmsNothingAndAReceiverThatDiesIsReported) {
  makePackage(4);
  endtoend::Terminal first(machine->program(), {"-i", "install", "Tool4.yxp"}, machine->work());
  ASSERT_TRUE(first.waitFor("Install it anyway? [y/N]")) << first.output();
  // Killed while its line waits: the line goes, the running one goes on.
  {
    endtoend::Terminal killed(machine->program(), {"list"}, machine->work(), true);
    ASSERT_TRUE(killed.waitFor("waits its turn")) << killed.output();
    ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
    EXPECT_EQ(killed.wait(), -1);
  }
  endtoend::Terminal waiting(machine->program(), {"list"}, machine->work(), true);
  ASSERT_TRUE(waiting.waitFor("waits its turn")) << waiting.output();
  // The running one dies: the waiting one says so and fails.
  ASSERT_EQ(::kill(first.pid(), SIGKILL), 0);
  EXPECT_EQ(first.wait(), -1);
  EXPECT_EQ(waiting.wait(), 1);
  EXPECT_TRUE(contains(waiting.output(), "ended before it finished")) << waiting.output();
  // The next command runs as usual.
  const platform::SpawnResult list = machine->run({"list"});
  EXPECT_EQ(list.exitCode, 0) << list.errorOutput;
}

TEST_F(EndToEndHandOver, ALineQueuedWhileTheRunningProgramEndsRunsInItsOwnProcess) {
  makePackage(5);
  endtoend::Terminal first(machine->program(), {"-i", "install", "Tool5.yxp"}, machine->work(),
                           true);
  ASSERT_TRUE(first.waitFor("Install it anyway? [y/N]")) << first.output();
  endtoend::Terminal second(machine->program(), {"list"}, machine->work(), true);
  ASSERT_TRUE(second.waitFor("waits its turn")) << second.output();
  // The running one is asked to end: its own line is cancelled, the queued
  // one goes back to its sender, which runs it once the lock is free.
  ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
  EXPECT_EQ(first.wait(), 1);
  EXPECT_TRUE(contains(first.output(), "the operation was cancelled")) << first.output();
  EXPECT_EQ(second.wait(), 0) << second.output();
  EXPECT_TRUE(contains(second.output(), "No extensions installed.\n")) << second.output();
  EXPECT_FALSE(contains(first.output(), "No extensions installed.")) << first.output();
}

TEST_F(EndToEndHandOver, HandedOverLinesThatFailOrAreCancelledLeaveTheRunningOnesStatusAlone) {
  makePackage(6);
  makePackage(8);
  endtoend::Terminal first(machine->program(), {"-i", "install", "Tool6.yxp"}, machine->work(),
                           true);
  ASSERT_TRUE(first.waitFor("Install it anyway? [y/N]")) << first.output();
  endtoend::Terminal failing(machine->program(), {"install", "missing.yxp"}, machine->work(), true);
  ASSERT_TRUE(failing.waitFor("waits its turn")) << failing.output();
  endtoend::Terminal cancelled(machine->program(), {"-i", "install", "Tool8.yxp"}, machine->work(),
                               true);
  ASSERT_TRUE(cancelled.waitFor("waits its turn")) << cancelled.output();

  first.type("y");
  ASSERT_TRUE(first.waitFor("Installed Tool6.kxi")) << first.output();
  // Its package is not there: it fails in its own terminal.
  EXPECT_EQ(failing.wait(), 1) << failing.output();
  EXPECT_TRUE(contains(failing.output(), "missing.yxp")) << failing.output();
  // Ctrl-C while its line runs (it asks in its own terminal) cancels it.
  ASSERT_TRUE(cancelled.waitFor("Install it anyway? [y/N]")) << cancelled.output();
  ASSERT_EQ(::kill(cancelled.pid(), SIGINT), 0);
  EXPECT_EQ(cancelled.wait(), 1) << cancelled.output();
  EXPECT_TRUE(contains(cancelled.output(), "the operation was cancelled")) << cancelled.output();
  EXPECT_FALSE(contains(cancelled.output(), "Installed")) << cancelled.output();

  // The running one's own install stands, and so does its status.
  EXPECT_EQ(first.wait(), 0) << first.output();
  EXPECT_FALSE(contains(first.output(), "missing.yxp")) << first.output();
  EXPECT_FALSE(contains(first.output(), "cancelled")) << first.output();
  const std::string list = machine->run({"list"}).output;
  EXPECT_TRUE(contains(list, "\tSample Tool6\t")) << list;
  EXPECT_FALSE(contains(list, "Tool8")) << list;
}

// A handed-over line's progress takes the form its sender's terminal
// wants: one line rewritten in place on a terminal, a line per step
// elsewhere, whatever the running program's own standard error is.
TEST_F(EndToEndHandOver, ProgressFollowsTheTerminalOfTheLinesSender) {
  using Errors = endtoend::Terminal::Errors;
  const struct {
    const char* what;
    Errors running;
    Errors sender;
  } cases[] = {
      {"sender on a terminal", Errors::kWithOutput, Errors::kOnATerminal},
      {"running one on a terminal", Errors::kOnATerminal, Errors::kWithOutput},
  };
  if (!endtoend::Terminal::terminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  int n = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string own = "Tool" + std::to_string(n);
    makePackage(n++);
    const std::string handed = "Tool" + std::to_string(n);
    makePackage(n++);
    endtoend::Terminal first(machine->program(), {"-i", "install", own + ".yxp"}, machine->work(),
                             c.running);
    ASSERT_TRUE(first.waitFor("Install it anyway? [y/N]")) << first.output();
    endtoend::Terminal second(machine->program(), {"install", handed + ".yxp"}, machine->work(),
                              c.sender);
    const bool onATerminal = c.sender == Errors::kOnATerminal;
    ASSERT_TRUE(onATerminal ? second.waitForError("waits its turn")
                            : second.waitFor("waits its turn"))
        << second.output() << second.errors();
    first.type("y");
    EXPECT_EQ(first.wait(), 0) << first.output() << first.errors();
    EXPECT_EQ(second.wait(), 0) << second.output() << second.errors();
    EXPECT_TRUE(contains(second.output(), "Installed " + handed + ".kxi")) << second.output();
    // One line per step starts each with two blanks.
    const std::string errors = onATerminal ? second.errors() : second.output();
    EXPECT_EQ(contains(errors, "\rInstalling " + handed + ".yxp: "), onATerminal) << errors;
    EXPECT_EQ(contains(errors, "%\n  "), !onATerminal) << errors;
  }
}

TEST_F(EndToEndHandOver, InteractiveRunsEndWithTheStatusOfWhatTheyDid) {
  makePackage(2);
  makeLicensedPackage("Licensed.yxp");
  const std::string anyway = "Install it anyway? [y/N]";
  const std::string licence = "Accept the licence agreement? [y/N]";
  // The stored copy an enable installs again no longer unpacks.
  auto spoilStoredCopy = [this] {
    ASSERT_EQ(machine->run({"disable", "Sample Tool2"}).exitCode, 0);
    const std::string copy = storedPackage("Tool2.yxp");
    ASSERT_TRUE(fs::exists(copy)) << copy;
    std::ofstream(copy, std::ios::trunc) << "not a package";
  };
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    // Each question awaited, and the answer typed.
    std::vector<std::pair<std::string, std::string>> answers;
    int status;
    std::function<void()> before;
  } cases[] = {
      {"no operation", {"-i"}, {}, 2, nullptr},
      {"nothing to remove", {"-i", "remove", "Nothing"}, {}, 1, nullptr},
      {"an install declined", {"-i", "install", "Tool2.yxp"}, {{anyway, "n"}}, 1, nullptr},
      {"a licence declined", {"-i", "install", "Licensed.yxp"}, {{licence, "n"}}, 1, nullptr},
      {"an install", {"-i", "install", "Tool2.yxp"}, {{anyway, "y"}}, 0, nullptr},
      {"a list", {"-i", "list"}, {}, 0, nullptr},
      {"a bad line", {"-i", "list", "extra"}, {}, 2, nullptr},
      {"a failed re-install", {"-i", "enable", "Sample Tool2"}, {}, 3, spoilStoredCopy},
      {"a package not made", {"-i", "package", "missing.kxi", "Made.yxp"}, {}, 5, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.before) c.before();
    endtoend::Terminal t(machine->program(), c.arguments, machine->work());
    ASSERT_TRUE(t.started());
    for (const auto& [question, answer] : c.answers) {
      ASSERT_TRUE(t.waitFor(question)) << t.output();
      t.type(answer);
    }
    // A question not awaited here reads the input's end (and is answered no).
    t.closeInput();
    EXPECT_EQ(t.wait(), c.status) << t.output();
  }
  // Declined, the licensed one is not there.
  EXPECT_FALSE(contains(machine->run({"list"}).output, "Sample Tools"));
}

TEST_F(EndToEndHandOver, ASignalBeforeTheCommitRollsBackAndSaysSo) {
  makePackage(3);
  const std::string command = machine->posix(
      machine->machine().homeRelative() +
      "/Library/Application Support/Vesko/Loomwright Marlin A0/en_US/Commands/Tool3.htm");
  fs::create_directories(fs::path(command).parent_path());
  std::ofstream(command) << "older";
  // SIGHUP: the terminal went away while the question waited.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    endtoend::Terminal t(machine->program(), {"-i", "install", "Tool3.yxp"}, machine->work(), true);
    ASSERT_TRUE(t.waitFor("Install it anyway? [y/N]")) << t.output();
    t.type("y");
    // Asked about the file in the way, mid-install.
    ASSERT_TRUE(t.waitFor("[o]verwrite")) << t.output();
    ASSERT_EQ(::kill(t.pid(), signal), 0);
    EXPECT_EQ(t.wait(), 1) << t.output();
    EXPECT_TRUE(contains(t.output(), "the operation was cancelled")) << t.output();
    EXPECT_FALSE(contains(t.output(), "Installed")) << t.output();
    EXPECT_EQ(readFile(command), "older");
    EXPECT_FALSE(contains(machine->run({"list"}).output, "Tool3"));
  }
}

// The descriptors a process holds other than sockets: its streams, and
// those handed to it with a line.
size_t streamsHeld(pid_t pid) {
  size_t count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code unread;
    const std::string target = fs::read_symlink(entry.path(), unread).string();
    if (!unread && target.rfind("socket:", 0) != 0) ++count;
  }
  return count;
}

// Waits until the process holds that many such descriptors; false after a
// minute.
bool holdsStreams(pid_t pid, size_t count) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (streamsHeld(pid) < count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A command started with some of its standard streams closed, run by itself
// or handed over to a running Plexar: nothing hangs, a question reads the
// end of input and is answered no, what it says on a stream that is open
// is there, and its status is its command's. A closed stream is never
// mistaken for a descriptor the program opened later (its signal pipe,
// its lock).
TEST_F(EndToEndHandOver, AStartWithClosedStandardStreamsHangsOnNothingAndLosesNothingSaid) {
  using Errors = endtoend::Terminal::Errors;
  using Terminal = endtoend::Terminal;
  const struct {
    const char* what;
    int closed;
    bool asked;  // -i: the unsigned package's question is asked
    int status;
    std::vector<std::string> said;
    std::vector<std::string> notSaid;
  } cases[] = {
      {"input closed, asked",
       Terminal::kInputClosed,
       true,
       1,
       {"Install it anyway? [y/N]", "the extension was not installed"},
       {"Installed"}},
      {"output closed", Terminal::kOutputClosed, false, 0, {"the package is not signed"}, {}},
      {"errors closed", Terminal::kErrorsClosed, false, 0, {"Installed Tool"}, {"not signed"}},
      {"output and errors closed",
       Terminal::kOutputClosed | Terminal::kErrorsClosed,
       false,
       0,
       {},
       {}},
      {"all closed, asked",
       Terminal::kInputClosed | Terminal::kOutputClosed | Terminal::kErrorsClosed,
       true,
       1,
       {},
       {}},
      {"all closed",
       Terminal::kInputClosed | Terminal::kOutputClosed | Terminal::kErrorsClosed,
       false,
       0,
       {},
       {}},
  };
  int n = 100;
  for (const bool handedOver : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (handedOver ? ", handed over" : ", run by itself"));
      // A running Plexar waits for its person meanwhile.
      std::unique_ptr<Terminal> first;
      size_t before = 0;
      if (handedOver) {
        makePackage(n);
        first = std::make_unique<Terminal>(
            machine->program(),
            std::vector<std::string>{"-i", "install", "Tool" + std::to_string(n++) + ".yxp"},
            machine->work(), Errors::kWithOutput);
        ASSERT_TRUE(first->waitFor("Install it anyway? [y/N]")) << first->output();
        before = streamsHeld(first->pid());
      }
      const std::string tag = "Tool" + std::to_string(n);
      const std::string package = makePackage(n++);
      std::vector<std::string> arguments{"install", package};
      if (c.asked) arguments.insert(arguments.begin(), "-i");
      Terminal t(machine->program(), arguments, machine->work(), Errors::kWithOutput, -1, c.closed);
      ASSERT_TRUE(t.started());
      if (first) {
        // Its streams, whatever they are, reached the running one with its
        // line; that one's own goes on.
        EXPECT_TRUE(holdsStreams(first->pid(), before + 3));
        first->type("y");
      }
      EXPECT_EQ(t.wait(), c.status) << t.output();
      for (const std::string& text : c.said) EXPECT_TRUE(contains(t.output(), text)) << t.output();
      for (const std::string& text : c.notSaid)
        EXPECT_FALSE(contains(t.output(), text)) << t.output();
      if (first) {
        EXPECT_EQ(first->wait(), 0) << first->output();
      }
      EXPECT_EQ(contains(machine->run({"list"}).output, "\tSample " + tag + "\t"), c.status == 0);
    }
  }
}

// A sender whose terminal goes away (SIGHUP) withdraws its line, or
// cancels it while it runs and has it undone, as Ctrl-C there does; it
// says so and ends with 1, and the running Plexar goes on.
TEST_F(EndToEndHandOver, ASenderWhoseTerminalGoesAwayWithdrawsOrCancelsItsLine) {
  makePackage(30);
  makePackage(31);
  const std::string command = machine->posix(
      machine->machine().homeRelative() +
      "/Library/Application Support/Vesko/Loomwright Marlin A0/en_US/Commands/Tool31.htm");
  fs::create_directories(fs::path(command).parent_path());
  std::ofstream(command) << "older";
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "while it runs" : "while it waits its turn");
    endtoend::Terminal first(machine->program(), {"-i", "install", "Tool30.yxp"}, machine->work(),
                             true);
    ASSERT_TRUE(first.waitFor("Install it anyway? [y/N]")) << first.output();
    endtoend::Terminal second(machine->program(), {"-i", "install", "Tool31.yxp"}, machine->work(),
                              true);
    ASSERT_TRUE(second.waitFor("waits its turn")) << second.output();
    if (running) {
      first.type("y");
      ASSERT_TRUE(first.waitFor("Installed Tool30.kxi")) << first.output();
      // Asked in its own terminal, then about the file in the way.
      ASSERT_TRUE(second.waitFor("Install it anyway? [y/N]")) << second.output();
      second.type("y");
      ASSERT_TRUE(second.waitFor("[o]verwrite")) << second.output();
    }
    ASSERT_EQ(::kill(second.pid(), SIGHUP), 0);
    EXPECT_EQ(second.wait(), 1) << second.output();
    EXPECT_TRUE(contains(second.output(), running ? "the operation was cancelled" : "withdrawn"))
        << second.output();
    EXPECT_FALSE(contains(second.output(), "Installed")) << second.output();
    if (!running) first.type("y");
    EXPECT_EQ(first.wait(), 0) << first.output();
    EXPECT_EQ(readFile(command), "older");
    const std::string list = machine->run({"list"}).output;
    EXPECT_FALSE(contains(list, "Tool31")) << list;
    ASSERT_EQ(machine->run({"remove", "Sample Tool30"}).exitCode, 0);
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
