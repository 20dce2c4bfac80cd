// The program as a person runs it from a shell: the built Plexar, laid out
// on a fake machine with a web host and a graphics host, run in processes
// of its own in suppress mode, judged by its output, its exit status and
// the machine's files.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/PlexarApp.h"
#include "app/tests/EndToEndMachine.h"
#include "app/tests/EndToEndTerminal.h"
#include "platform/os/SingleInstance.h"
#include "testsupport/FilesAndTexts.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::contains;

class EndToEndCli : public ::testing::Test {
 protected:
  endtoend::Machine machine;
};

TEST_F(EndToEndCli, ListsTheHostsAndWhatIsInstalled) {
  platform::SpawnResult products = machine.run({"products"});
  ASSERT_EQ(products.startError, 0);
  EXPECT_EQ(products.exitCode, 0) << products.errorOutput;
  EXPECT_TRUE(contains(products.output, "Loomwright WB5\t11")) << products.output;
  EXPECT_TRUE(contains(products.output, "Emberly WB5\t11")) << products.output;
  // The program itself is no host.
  EXPECT_FALSE(contains(products.output, "Plexar")) << products.output;

  platform::SpawnResult list = machine.run({"list"});
  EXPECT_EQ(list.exitCode, 0) << list.errorOutput;
  EXPECT_EQ(list.output, "No extensions installed.\n");
}

// A machine without a product database: the messaging library's own
// complaint goes to the log, not to the person's terminal.
TEST_F(EndToEndCli, NoProductDatabaseGivesNoDebugTextOnTheTerminal) {
  std::error_code ec;
  std::filesystem::remove(machine.machine().productDatabase().productDatabase(), ec);
  ASSERT_FALSE(std::filesystem::exists(machine.machine().productDatabase().productDatabase()));
  for (const char* operation : {"products", "list"}) {
    SCOPED_TRACE(operation);
    const platform::SpawnResult run = machine.run({operation});
    ASSERT_EQ(run.startError, 0);
    EXPECT_FALSE(contains(run.errorOutput, "+++")) << run.errorOutput;
    EXPECT_FALSE(contains(run.errorOutput, "Assert")) << run.errorOutput;
  }
}

TEST_F(EndToEndCli, BadCommandLinesSayWhyAndEndWithTheirOwnCode) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int exitCode;
    std::string errorPart;
  } cases[] = {
      {"unknown operation", {"frobnicate"}, 2, "unknown operation \"frobnicate\""},
      {"missing argument", {"install"}, 2, "install needs an argument"},
      {"unknown option", {"list", "--colour"}, 2, "unknown option --colour"},
      {"bad time-out", {"install", "x.kxp", "--timeout", "soon"}, 2, "--timeout"},
      {"no such host", {"list", "--product", "Lumen 11"}, 1, "no host product is called"},
      {"nothing to remove",
       {"remove", "Nothing Here"},
       1,
       "no installed extension \"Nothing Here\""},
  };
  for (const Case& c : cases) {
    const platform::SpawnResult result = machine.run(c.arguments);
    ASSERT_EQ(result.startError, 0) << c.what;
    EXPECT_EQ(result.exitCode, c.exitCode) << c.what << "\n" << result.errorOutput;
    EXPECT_TRUE(contains(result.errorOutput, c.errorPart)) << c.what << "\n" << result.errorOutput;
    EXPECT_EQ(result.output, "") << c.what;
  }

  const platform::SpawnResult help = machine.run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(contains(help.output, "Usage: Plexar")) << help.output;
  const platform::SpawnResult bare = machine.run({});
  EXPECT_EQ(bare.exitCode, 0);
  EXPECT_TRUE(contains(bare.output, "Usage: Plexar")) << bare.output;
}

TEST_F(EndToEndCli, ASecondProcessHandsItsLineToTheRunningOneAndEndsWithItsStatus) {
  // This test holds the place of the running Plexar: the same per-user lock
  // and socket, in the machine's temporary folder.
  platform::SingleInstance running(PlexarApp::kInstanceName);
  bool first = false;
  ASSERT_EQ(running.claim(first), 0);
  ASSERT_TRUE(first);
  std::mutex mutex;
  std::vector<platform::SingleInstance::Message> messages;
  ASSERT_EQ(running.listen([&](const platform::SingleInstance::Message& message,
                               const std::shared_ptr<platform::SingleInstance::Connection>& from) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      messages.push_back(message);
    }
    ASSERT_TRUE(from->accept());
    const std::string text = "ran it\n";
    ASSERT_EQ(::write(from->output(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    from->finish(5);
  }),
            0);

  const platform::SpawnResult second = machine.run({"install", "a b.kxp", "--product", "X"});
  ASSERT_EQ(second.startError, 0);
  EXPECT_EQ(second.exitCode, 5) << second.errorOutput;
  EXPECT_EQ(second.output, "ran it\n");
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, platform::SingleInstance::Kind::kForward);
  EXPECT_EQ(messages[0].text,
            "install\na b.kxp\n--product\nX\n-CurrDir=\"" + machine.work() + "\"");
  running.release();
}

TEST_F(EndToEndCli, ASecondProcessWaitsForARunningOneSlowToTakeLinesAndMayWithdrawItsLine) {
  // This test holds the place of a running Plexar that is still starting
  // (rolling back what a dead one left): it holds the lock, takes no lines.
  platform::SingleInstance running(PlexarApp::kInstanceName);
  bool first = false;
  ASSERT_EQ(running.claim(first), 0);
  ASSERT_TRUE(first);
  const std::string waits = "has not taken this command yet";
  {
    endtoend::Terminal withdrawn(machine.program(), {"list"}, machine.work(), true);
    ASSERT_TRUE(withdrawn.waitFor(waits)) << withdrawn.output();
    ASSERT_EQ(::kill(withdrawn.pid(), SIGINT), 0);
    EXPECT_EQ(withdrawn.wait(), 1);
    const std::string said = withdrawn.output();
    const size_t at = said.find("withdrawn before the running Plexar took it");
    ASSERT_NE(at, std::string::npos) << said;
    // Said once: nothing is waited for after the withdrawal.
    EXPECT_EQ(said.find("withdrawn", at + 1), std::string::npos) << said;
  }
  std::atomic<int> handed{0};
  endtoend::Terminal waiting(machine.program(), {"list"}, machine.work(), true);
  ASSERT_TRUE(waiting.waitFor(waits)) << waiting.output();
  ASSERT_EQ(running.listen([&](const platform::SingleInstance::Message&,
                               const std::shared_ptr<platform::SingleInstance::Connection>& from) {
    ++handed;
    ASSERT_TRUE(from->accept());
    const std::string text = "ran it\n";
    ASSERT_EQ(::write(from->output(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    from->finish(0);
  }),
            0);
  EXPECT_EQ(waiting.wait(), 0) << waiting.output();
  EXPECT_TRUE(contains(waiting.output(), "ran it\n")) << waiting.output();
  // The withdrawn line never reached it.
  EXPECT_EQ(handed.load(), 1);
  running.release();
}

// Ctrl-C while the line waits for a running Plexar that then ends without
// taking it: the second process does not run the line itself either,
// whichever it learns of first.
TEST_F(EndToEndCli, ASecondProcessInterruptedAsTheRunningOneEndsRunsNothing) {
  auto running = std::make_unique<platform::SingleInstance>(PlexarApp::kInstanceName);
  bool first = false;
  ASSERT_EQ(running->claim(first), 0);
  ASSERT_TRUE(first);
  endtoend::Terminal waiting(machine.program(), {"list"}, machine.work(), true);
  ASSERT_TRUE(waiting.waitFor("has not taken this command yet")) << waiting.output();
  // Both at once, as it sees them: the signal and the lock let go.
  ASSERT_EQ(::kill(waiting.pid(), SIGSTOP), 0);
  ASSERT_EQ(::kill(waiting.pid(), SIGINT), 0);
  running->release();
  running.reset();
  ASSERT_EQ(::kill(waiting.pid(), SIGCONT), 0);
  EXPECT_EQ(waiting.wait(), 1) << waiting.output();
  EXPECT_TRUE(contains(waiting.output(), "it did not run")) << waiting.output();
  EXPECT_FALSE(contains(waiting.output(), "No extensions installed.")) << waiting.output();
}

TEST_F(EndToEndCli, HelpAndBadLinesAreAnsweredWhileAnotherPlexarRuns) {
  platform::SingleInstance running(PlexarApp::kInstanceName);
  bool first = false;
  ASSERT_EQ(running.claim(first), 0);
  ASSERT_TRUE(first);
  std::atomic<int> handed{0};
  ASSERT_EQ(running.listen([&](const platform::SingleInstance::Message&,
                               const std::shared_ptr<platform::SingleInstance::Connection>& from) {
    ++handed;
    from->finish(0);
  }),
            0);
  // Each would wait behind the running one's line if it were handed over.
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string output;
    std::string errors;
  } cases[] = {
      {{"--help"}, 0, "Usage: Plexar", ""},  {{"help"}, 0, "Usage: Plexar", ""},
      {{"--about"}, 0, "Plexar ", ""},       {{"-V"}, 0, "Plexar ", ""},
      {{"install"}, 2, "", "Plexar --help"}, {{"-i"}, 2, "", "no operation given"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const platform::SpawnResult r = machine.run(c.arguments);
    EXPECT_EQ(r.exitCode, c.status) << r.output << r.errorOutput;
    EXPECT_TRUE(contains(r.output, c.output)) << r.output;
    EXPECT_FALSE(contains(r.output, "can't be read")) << r.output;
    EXPECT_TRUE(contains(r.errorOutput, c.errors)) << r.errorOutput;
  }

  // Too long to hand over (1.2 MB; one argument may not pass 128 KB):
  // refused here, with the reason.
  std::vector<std::string> longLine{"install", "a.kxp"};
  for (int i = 0; i < 12; ++i) {
    longLine.push_back("--folder");
    longLine.push_back("T" + std::to_string(i) + "=/" + std::string(100000, 'x'));
  }
  const platform::SpawnResult huge = machine.run(longLine);
  EXPECT_EQ(huge.exitCode, 2);
  EXPECT_TRUE(contains(huge.errorOutput, "was not handed over")) << huge.errorOutput.substr(0, 300);
  EXPECT_EQ(handed.load(), 0);
  running.release();
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
