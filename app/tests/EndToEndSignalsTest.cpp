// A signal while the program installs or packs many files, from a shell on
// a fake machine: one signal before the commit rolls back and says only
// that it was cancelled; one after the commit lets the operation finish;
// two end the program at once and the next start rolls back. One that
// comes before the operation began ends the run with nothing done, also
// when the program was started with the signal ignored. A run that ends in
// order leaves nothing of its own in the temporary root.
//
// The machine runs the program's test build (tests/helpers/PausingPlexar),
// which holds the thread making a file call the test names until the test
// lets it go on: the signals come at that very point, however loaded the
// machine is, with no waits of a fixed length.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "app/tests/EndToEndTerminal.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

using testsupport::contains;
using testsupport::readFile;

constexpr int kFiles = 300;
constexpr char kCancelled[] = "Plexar: the operation was cancelled; what it had changed was undone";
constexpr char kNotBegun[] = "Plexar: the command was cancelled before it began; nothing was done";
// Where an install is held mid-copy: about to place the package's file in
// the middle of the list.
constexpr char kMidCopy[] = "en_US/Commands/file150.htm";
// Where it is held with every file in: about to change the host's menus.
constexpr char kMenus[] = "en_US/Configuration/Menus/Menus.xml";
// Where a packing is held with the new package made and the old one still
// in place: the packer clears its scratch folder.
constexpr char kScratch[] = "zip_PACKAGE";
// Where the install of the other extension is held mid-copy.
constexpr char kOtherMidCopy[] = "en_US/Commands/other010.htm";
constexpr int kOtherFiles = 20;

std::string fileName(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "file%03d.htm", n);
  return name;
}

// The lines of the output that say something: no progress figures, and
// not the warning every run of the unsigned test package gives.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find_first_not_of(" \r");
    if (start == std::string::npos) continue;
    const std::string said = line.substr(start);
    if (said.back() == '%' && said.find_first_not_of("0123456789%") == std::string::npos) continue;
    if (said.rfind("Plexar: warning: Big Tools: the package is not signed.", 0) == 0) continue;
    out.push_back(said);
  }
  return out;
}

// A signal ignored in the programs started meanwhile, which inherit it: a
// shell starts the background jobs of a script with SIGINT ignored, nohup
// starts its command with SIGHUP ignored.
template <int kSignal>
class Ignored {
 public:
  Ignored() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(kSignal, &ignore, &m_saved);
  }
  ~Ignored() { ::sigaction(kSignal, &m_saved, nullptr); }
  Ignored(const Ignored&) = delete;
  Ignored& operator=(const Ignored&) = delete;

 private:
  struct sigaction m_saved = {};
};
using InterruptsIgnored = Ignored<SIGINT>;
using HangupsIgnored = Ignored<SIGHUP>;

// A run of the program that is held before the first file call of the
// kinds named whose path holds the text, and waits there until the test
// lets it go on (or ends).
class HeldRun {
 public:
  HeldRun(const std::string& program, const std::vector<std::string>& arguments,
          const std::string& folder, const std::string& calls, const std::string& text) {
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) ends[0] = ends[1] = -1;
    m_channel = ends[0];
    {
      // Only this run is held: not the runs the test makes next.
      const std::string pause = calls + ":" + text;
      testsupport::ScopedEnvironment held({{"PLEXAR_TEST_PAUSE", pause.c_str()}});
      m_terminal = std::make_unique<endtoend::Terminal>(
          program, arguments, folder, endtoend::Terminal::Errors::kWithOutput, ends[1]);
    }
    if (ends[1] >= 0) ::close(ends[1]);
  }
  ~HeldRun() {
    m_terminal.reset();
    if (m_channel >= 0) ::close(m_channel);
  }
  endtoend::Terminal& terminal() { return *m_terminal; }
  pid_t pid() const { return m_terminal ? m_terminal->pid() : -1; }
  // Waits until the program is held; the id of the thread held, or 0 when
  // the program ended first or a minute passed.
  pid_t held() {
    if (m_channel < 0 || !m_terminal || !m_terminal->started()) return 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string said;
    while (said.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return 0;
      pollfd p{m_channel, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return 0;
      char buffer[32];
      const ssize_t got = ::read(m_channel, buffer, sizeof buffer);
      // Ended: the program let go of its end.
      if (got <= 0) return 0;
      said.append(buffer, static_cast<size_t>(got));
    }
    return static_cast<pid_t>(std::stol(said));
  }
  // The held thread makes its call and goes on.
  void goOn() {
    const char byte = 1;
    ASSERT_EQ(::write(m_channel, &byte, 1), 1);
  }
  // A signal for the held thread alone. Taken by it before it goes on, as
  // if it had come between two of its calls: sent to the process, it could
  // be taken by a thread that has not yet run the handler when this one
  // reaches the commit.
  void signalHeld(pid_t thread, int signal) {
    ASSERT_EQ(::tgkill(pid(), thread, signal), 0) << signal;
  }

 private:
  int m_channel = -1;
  std::unique_ptr<endtoend::Terminal> m_terminal;
};

class EndToEndSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* call : {"externalInstallExtension", "externalPackageExtension"})
      if (!endtoend::Machine::hasCommand(call))
        GTEST_SKIP() << "this build has no command behind " << call;
    machine = std::make_unique<endtoend::Machine>(PLEXAR_PAUSING_APP);
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
  }

  std::string userFolder() const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Loomwright Marlin A0");
  }
  std::string commands() const { return userFolder() + "/en_US/Commands"; }
  std::string store() const { return userFolder() + "/PXStore"; }
  // What the runs of the program left of their own in the temporary root:
  // their locks and work folders.
  std::vector<std::string> leftovers() const {
    const platform::PlatformConfig& config = machine->machine().config();
    const std::string root = config.expand(config.tempRoot);
    std::vector<std::string> found;
    for (const char* folder : {".live", "work"}) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(root + "/" + folder, ec))
        found.push_back(std::string(folder) + "/" + entry.path().filename().string());
    }
    return found;
  }
  // The big extension installed, and enabled or not.
  void bring(const std::string& state) {
    const std::string listed = machine->run({"list"}).output;
    const bool installed = contains(listed, "\tBig Tools\t");
    const bool enabled = contains(listed, "\tenabled\t");
    std::vector<std::vector<std::string>> runs;
    if (state == "absent" && installed) runs.push_back({"remove", "Big Tools"});
    if (state != "absent" && !installed) runs.push_back({"install", makePackage()});
    if (state == "disabled" && (!installed || enabled)) runs.push_back({"disable", "Big Tools"});
    if (state == "enabled" && installed && !enabled) runs.push_back({"enable", "Big Tools"});
    for (const std::vector<std::string>& arguments : runs) {
      const platform::SpawnResult result = machine->run(arguments);
      ASSERT_EQ(result.exitCode, 0) << arguments[0] << ": " << result.errorOutput;
    }
  }
  // The extension's own folder, with a description of many files.
  void layOutSources() const {
    const std::string source = machine->work() + "/extension";
    fs::create_directories(source + "/Commands");
    std::ofstream(source + "/Big.kxi", std::ios::binary) << description();
    for (int n = 0; n < kFiles; ++n)
      std::ofstream(source + "/Commands/" + fileName(n), std::ios::binary) << "<p>" << n << "</p>";
  }
  std::string menus() const { return userFolder() + "/" + kMenus; }
  std::string journals() const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Plexar WB5/Journal");
  }
  bool journalKept() const { return fs::exists(journals()) && !fs::is_empty(journals()); }
  std::vector<testsupport::TreeSnapshot> hostTrees() const {
    return {testsupport::TreeSnapshot::take(machine->posix("Applications/Vesko Loomwright Marlin")),
            testsupport::TreeSnapshot::take(userFolder())};
  }
  int copied() const {
    int count = 0;
    for (int n = 0; n < kFiles; ++n) count += fs::exists(commands() + "/" + fileName(n)) ? 1 : 0;
    return count;
  }

  // A description of many small files and a menu item.
  std::string description() const {
    std::string files;
    for (int n = 0; n < kFiles; ++n)
      files += "\t\t<file source=\"Commands/" + fileName(n) +
               "\" destination=\"$loomwright/Commands\" />\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<quillory-extension name=\"Big Tools\" version=\"1.0.0\" id=\"com.plexar.big\" "
           "type=\"command\">\n"
           "\t<author name=\"Plexar\" />\n"
           "\t<products>\n\t\t<product name=\"Loomwright\" version=\"11\" primary=\"true\" />\n"
           "\t</products>\n"
           "\t<files>\n" +
           files +
           "\t</files>\n"
           "\t<configuration-changes>\n"
           "\t\t<menu-insert appendTo=\"LWMenu_File\">\n"
           "\t\t\t<menuitem name=\"Big Tools\" id=\"Big_Tools_Item\" "
           "file=\"Commands/file000.htm\" />\n"
           "\t\t</menu-insert>\n"
           "\t</configuration-changes>\n"
           "</quillory-extension>\n";
  }
  // Another extension, of a few files of other names and no menu item.
  std::string makeOtherPackage() const {
    std::string files;
    testsupport::SignedPackageBuilder builder;
    for (int n = 0; n < kOtherFiles; ++n) {
      const std::string name = "Commands/other" + fileName(n).substr(4);
      files += "\t\t<file source=\"" + name + "\" destination=\"$loomwright/Commands\" />\n";
      builder.add(name, "<p>other " + std::to_string(n) + "</p>");
    }
    builder.add(
        "Other.kxi",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<quillory-extension name=\"Other Tools\" version=\"1.0.0\" "
        "id=\"com.plexar.other\" type=\"command\">\n"
        "\t<author name=\"Plexar\" />\n"
        "\t<products>\n\t\t<product name=\"Loomwright\" version=\"11\" primary=\"true\" />\n"
        "\t</products>\n"
        "\t<files>\n" +
            files + "\t</files>\n</quillory-extension>\n");
    builder.writeZip(machine->work() + "/Other.yxp");
    return "Other.yxp";
  }
  std::string makePackage() const {
    testsupport::SignedPackageBuilder builder;
    builder.add("Big.kxi", description());
    for (int n = 0; n < kFiles; ++n)
      builder.add("Commands/" + fileName(n), "<p>" + std::to_string(n) + "</p>");
    builder.writeZip(machine->work() + "/Big.yxp");
    return "Big.yxp";
  }

  // An install held mid-copy: some of its files, not all, are in the host,
  // and nothing is committed. The thread held.
  pid_t heldMidCopy(HeldRun& run) {
    const pid_t thread = run.held();
    EXPECT_GT(thread, 0) << "the install ended before it was held\n" << run.terminal().output();
    if (thread <= 0) return 0;
    const int count = copied();
    EXPECT_GT(count, 0);
    EXPECT_LT(count, kFiles);
    EXPECT_TRUE(journalKept());
    return count > 0 && count < kFiles ? thread : 0;
  }

  std::unique_ptr<endtoend::Machine> machine;
};

TEST_F(EndToEndSignals, OneSignalBeforeTheCommitCancelsTheInstallAndSaysOnlyThat) {
  const std::string package = makePackage();
  const auto before = hostTrees();
  const std::string menusBefore = readFile(menus());
  for (const bool midCopy : {true, false}) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(midCopy ? "mid-copy, " : "every file in, ") +
                   std::to_string(signal));
      HeldRun run(machine->program(), {"install", package}, machine->work(),
                  midCopy ? "mutating" : "open-read,mutating", midCopy ? kMidCopy : kMenus);
      pid_t held = 0;
      if (midCopy) {
        held = heldMidCopy(run);
      } else {
        held = run.held();
        EXPECT_EQ(copied(), kFiles);
        EXPECT_EQ(readFile(menus()), menusBefore);
        EXPECT_TRUE(journalKept());
      }
      ASSERT_GT(held, 0) << run.terminal().output();
      ASSERT_NO_FATAL_FAILURE(run.signalHeld(held, signal));
      ASSERT_NO_FATAL_FAILURE(run.goOn());
      endtoend::Terminal& t = run.terminal();
      EXPECT_EQ(t.wait(), 1) << t.output();
      // Not a busy file, nor a record that could not be written.
      EXPECT_EQ(lines(t.output()), std::vector<std::string>{kCancelled}) << t.output();
      const auto after = hostTrees();
      for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(testsupport::sameTree(before[i], after[i])) << i;
      EXPECT_FALSE(journalKept());
      const platform::SpawnResult list = machine->run({"list"});
      EXPECT_EQ(list.output, "No extensions installed.\n");
      EXPECT_EQ(list.errorOutput, "");
    }
  }
}

TEST_F(EndToEndSignals, OneSignalAfterTheCommitLetsTheInstallFinish) {
  const std::string package = makePackage();
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ASSERT_NO_FATAL_FAILURE(bring("absent"));
    // The commit's last act removes the journal (open under the name it was
    // made with, "<name>.partial"): held as it lets go of it.
    HeldRun run(machine->program(), {"install", package}, machine->work(), "close", ".partial");
    const pid_t held = run.held();
    ASSERT_GT(held, 0) << run.terminal().output();
    EXPECT_EQ(copied(), kFiles);
    EXPECT_FALSE(journalKept());
    ASSERT_NO_FATAL_FAILURE(run.signalHeld(held, signal));
    ASSERT_NO_FATAL_FAILURE(run.goOn());
    endtoend::Terminal& t = run.terminal();
    EXPECT_EQ(t.wait(), 0) << t.output();
    EXPECT_EQ(lines(t.output()), std::vector<std::string>{"Installed Big.kxi for Loomwright WB5."})
        << t.output();
    EXPECT_TRUE(contains(machine->run({"list"}).output, "\tBig Tools\t"));
  }
}

TEST_F(EndToEndSignals, TwoSignalsEndAtOnceAndTheNextStartUndoesTheInstall) {
  const std::string package = makePackage();
  const auto before = hostTrees();
  HeldRun run(machine->program(), {"install", package}, machine->work(), "mutating", kMidCopy);
  const pid_t held = heldMidCopy(run);
  ASSERT_GT(held, 0);
  // Both wait while it is stopped; the second ends it at once. It is never
  // let go on.
  ASSERT_EQ(::kill(run.pid(), SIGSTOP), 0);
  ASSERT_NO_FATAL_FAILURE(run.signalHeld(held, SIGINT));
  ASSERT_NO_FATAL_FAILURE(run.signalHeld(held, SIGTERM));
  ASSERT_EQ(::kill(run.pid(), SIGCONT), 0);
  endtoend::Terminal& t = run.terminal();
  const int status = t.wait();
  EXPECT_TRUE(status == 128 + SIGINT || status == 128 + SIGTERM) << status << "\n" << t.output();
  EXPECT_FALSE(contains(t.output(), "Installed")) << t.output();
  EXPECT_TRUE(journalKept());

  const platform::SpawnResult list = machine->run({"list"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.output, "No extensions installed.\n");
  EXPECT_TRUE(contains(list.errorOutput,
                       "Plexar: the install of " + machine->work() + "/Big.yxp was interrupted"))
      << list.errorOutput;
  EXPECT_TRUE(contains(list.errorOutput, "and has been undone.")) << list.errorOutput;
  const auto after = hostTrees();
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_TRUE(testsupport::sameTree(before[i], after[i])) << i;
  EXPECT_FALSE(journalKept());
}

// A terminal that goes away may send SIGHUP more than once (the kernel,
// then the shell): the install is cancelled and undone as after one, never
// cut off half done. Started with SIGHUP ignored (nohup), the program lets
// the install finish.
TEST_F(EndToEndSignals, HangupsCancelAndUndoTheInstallUnlessIgnoredAtStart) {
  const std::string package = makePackage();
  const auto before = hostTrees();
  for (const bool ignoredAtStart : {false, true}) {
    SCOPED_TRACE(ignoredAtStart ? "started ignoring SIGHUP" : "two hangups");
    ASSERT_NO_FATAL_FAILURE(bring("absent"));
    std::optional<HangupsIgnored> ignored;
    if (ignoredAtStart) ignored.emplace();
    HeldRun run(machine->program(), {"install", package}, machine->work(), "mutating", kMidCopy);
    ignored.reset();
    const pid_t held = heldMidCopy(run);
    ASSERT_GT(held, 0);
    // Two at once: one for the held thread, one for the process (a second
    // one for the same thread would merge into the first).
    ASSERT_EQ(::kill(run.pid(), SIGSTOP), 0);
    ASSERT_NO_FATAL_FAILURE(run.signalHeld(held, SIGHUP));
    ASSERT_EQ(::kill(run.pid(), SIGHUP), 0);
    ASSERT_EQ(::kill(run.pid(), SIGCONT), 0);
    ASSERT_NO_FATAL_FAILURE(run.goOn());
    endtoend::Terminal& t = run.terminal();
    if (ignoredAtStart) {
      EXPECT_EQ(t.wait(), 0) << t.output();
      EXPECT_EQ(lines(t.output()),
                std::vector<std::string>{"Installed Big.kxi for Loomwright WB5."})
          << t.output();
      EXPECT_TRUE(contains(machine->run({"list"}).output, "\tBig Tools\t"));
      continue;
    }
    EXPECT_EQ(t.wait(), 1) << t.output();
    EXPECT_EQ(lines(t.output()), std::vector<std::string>{kCancelled}) << t.output();
    const auto after = hostTrees();
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_TRUE(testsupport::sameTree(before[i], after[i])) << i;
    EXPECT_FALSE(journalKept());
    EXPECT_EQ(machine->run({"list"}).output, "No extensions installed.\n");
  }
}

TEST_F(EndToEndSignals, OneSignalWhilePackagingKeepsTheDescriptionAndTheOldPackage) {
  const std::string source = machine->work() + "/extension";
  fs::create_directories(source + "/Commands");
  std::ofstream(source + "/Big.kxi", std::ios::binary) << description();
  for (int n = 0; n < kFiles; ++n)
    std::ofstream(source + "/Commands/" + fileName(n), std::ios::binary) << "<p>" << n << "</p>";
  const std::string oldPackage = "the old package";
  std::ofstream(machine->work() + "/Big.yxp", std::ios::binary) << oldPackage;
  const auto sources = testsupport::TreeSnapshot::take(source);

  // Held once the zip tool has made the new package, as the packer clears
  // its scratch folder: the old package is still there.
  HeldRun run(machine->program(), {"package", "extension/Big.kxi", "Big.yxp"}, machine->work(),
              "rmdir", kScratch);
  const pid_t held = run.held();
  ASSERT_GT(held, 0) << "the packing ended before it was held\n" << run.terminal().output();
  ASSERT_EQ(readFile(machine->work() + "/Big.yxp"), oldPackage);
  EXPECT_TRUE(journalKept());
  // Rewritten for the packing: it is to come back.
  EXPECT_NE(readFile(source + "/Big.kxi"), description());
  ASSERT_NO_FATAL_FAILURE(run.signalHeld(held, SIGTERM));
  ASSERT_NO_FATAL_FAILURE(run.goOn());
  endtoend::Terminal& t = run.terminal();
  EXPECT_EQ(t.wait(), 1) << t.output();
  EXPECT_EQ(lines(t.output()), std::vector<std::string>{kCancelled}) << t.output();
  EXPECT_EQ(readFile(machine->work() + "/Big.yxp"), oldPackage);
  EXPECT_TRUE(testsupport::sameTree(sources, testsupport::TreeSnapshot::take(source)));
  EXPECT_FALSE(journalKept());
}

// A signal that comes before the operation began, at a moment of the
// start-up or of the hand-shake between the program and its movie: the run
// ends with 1 and says only that nothing was done; host, store, list and the package's folder stay
// as they were, and nothing of the run stays behind. The same when the program was started with
// SIGINT ignored: it is never ignored.
TEST_F(EndToEndSignals, OneSignalBeforeTheOperationBeganEndsTheRunWithNothingDone) {
  layOutSources();
  struct Point {
    const char* what;
    const char* calls;
    std::string text;
  };
  // The start-up, on the main thread: it takes its lock in the temporary
  // root.
  const Point startUp{"at start-up", "open-write", "/.live/"};
  // The hand-shake, on the worker: the engine starts by reading what the
  // store holds.
  const Point readingTheStore{"in the hand-shake", "open-read", "/PXStore/Big.kxi"};
  const struct {
    const char* state;  // of the extension before
    std::vector<std::string> arguments;
    Point point;
    bool ignoredAtStart;
    int signal = SIGINT;
  } cases[] = {
      {"absent", {"install", "Big.yxp"}, startUp, true},
      {"absent", {"install", "Big.yxp"}, startUp, false},
      {"absent", {"install", "Big.yxp"}, startUp, false, SIGHUP},
      {"absent", {"package", "extension/Big.kxi", "Made.yxp"}, startUp, false},
      {"enabled", {"remove", "Big Tools"}, startUp, true},
      {"enabled", {"remove", "Big Tools"}, readingTheStore, false},
      {"enabled", {"remove", "Big Tools"}, readingTheStore, false, SIGHUP},
      {"enabled", {"disable", "Big Tools"}, readingTheStore, false},
      {"disabled", {"enable", "Big Tools"}, readingTheStore, false},
      {"disabled", {"enable", "Big Tools"}, startUp, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " (" + c.state + "), " + c.point.what +
                 (c.ignoredAtStart ? ", started ignoring SIGINT" : "") + ", signal " +
                 std::to_string(c.signal));
    makePackage();
    ASSERT_NO_FATAL_FAILURE(bring(c.state));
    const std::string listed = machine->run({"list"}).output;
    const auto before = hostTrees();
    const auto storeBefore = testsupport::TreeSnapshot::take(store());
    const auto sources = testsupport::TreeSnapshot::take(machine->work() + "/extension");
    std::optional<InterruptsIgnored> ignored;
    if (c.ignoredAtStart) ignored.emplace();
    HeldRun run(machine->program(), c.arguments, machine->work(), c.point.calls, c.point.text);
    ignored.reset();
    const pid_t held = run.held();
    ASSERT_GT(held, 0) << "it ended before it was held\n" << run.terminal().output();
    ASSERT_NO_FATAL_FAILURE(run.signalHeld(held, c.signal));
    ASSERT_NO_FATAL_FAILURE(run.goOn());
    endtoend::Terminal& t = run.terminal();
    EXPECT_EQ(t.wait(), 1) << t.output();
    EXPECT_EQ(lines(t.output()), std::vector<std::string>{kNotBegun}) << t.output();
    const auto after = hostTrees();
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_TRUE(testsupport::sameTree(before[i], after[i])) << i;
    EXPECT_TRUE(testsupport::sameTree(storeBefore, testsupport::TreeSnapshot::take(store())));
    EXPECT_TRUE(testsupport::sameTree(
        sources, testsupport::TreeSnapshot::take(machine->work() + "/extension")));
    EXPECT_FALSE(fs::exists(machine->work() + "/Made.yxp"));
    EXPECT_FALSE(journalKept());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_EQ(machine->run({"list"}).output, listed);
  }
}

// A program whose own line has ended and that runs another terminal's
// line is sent a signal (Ctrl-C in its terminal, that terminal going away,
// Ctrl-C twice): nothing of that line is cancelled, as only its sender may
// cancel it. The program said on its terminal why it stays, says now that
// it ends once that line has finished, and does so with its own status;
// the line still waiting goes back to its sender, which runs it itself.
TEST_F(EndToEndSignals, ASignalToAProgramWhoseOwnLineEndedSparesAnotherTerminalsLine) {
  const std::string big = makePackage();
  const std::string other = makeOtherPackage();
  const struct {
    const char* what;
    std::vector<int> signals;
  } cases[] = {
      {"Ctrl-C", {SIGINT}},
      {"its terminal gone", {SIGHUP}},
      {"two signals", {SIGINT, SIGTERM}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(bring("absent"));
    if (contains(machine->run({"list"}).output, "\tOther Tools\t")) {
      ASSERT_EQ(machine->run({"remove", "Other Tools"}).exitCode, 0);
    }
    // Those that handed their lines over end after it, whatever happens:
    // it holds their streams.
    std::unique_ptr<endtoend::Terminal> theirs[2];
    // Held only in the other terminal's line, which it runs.
    HeldRun first(machine->program(), {"-i", "install", big}, machine->work(), "mutating",
                  kOtherMidCopy);
    endtoend::Terminal& own = first.terminal();
    ASSERT_TRUE(own.waitFor("Install it anyway? [y/N]")) << own.output();
    theirs[0] = std::make_unique<endtoend::Terminal>(
        machine->program(), std::vector<std::string>{"install", other}, machine->work(), true);
    endtoend::Terminal& second = *theirs[0];
    ASSERT_TRUE(second.waitFor("waits its turn")) << second.output();
    theirs[1] = std::make_unique<endtoend::Terminal>(
        machine->program(), std::vector<std::string>{"list"}, machine->work(), true);
    endtoend::Terminal& third = *theirs[1];
    ASSERT_TRUE(third.waitFor("waits its turn")) << third.output();
    own.type("y");
    const pid_t held = first.held();
    ASSERT_GT(held, 0) << own.output();
    EXPECT_TRUE(contains(own.output(), "Installed Big.kxi for Loomwright WB5.")) << own.output();
    EXPECT_TRUE(contains(own.output(), "Plexar: this terminal's command has ended; Plexar stays"))
        << own.output();
    const bool several = c.signals.size() > 1;
    // Several wait while it is stopped, and come together.
    if (several) {
      ASSERT_EQ(::kill(first.pid(), SIGSTOP), 0);
    }
    for (int signal : c.signals) ASSERT_NO_FATAL_FAILURE(first.signalHeld(held, signal));
    if (several) {
      ASSERT_EQ(::kill(first.pid(), SIGCONT), 0);
    }
    ASSERT_TRUE(own.waitFor("Plexar: the command running now is another terminal's"))
        << own.output();
    ASSERT_NO_FATAL_FAILURE(first.goOn());

    EXPECT_EQ(second.wait(), 0) << second.output();
    EXPECT_TRUE(contains(second.output(), "Installed Other.kxi for Loomwright WB5."))
        << second.output();
    EXPECT_FALSE(contains(second.output(), "cancelled")) << second.output();
    EXPECT_EQ(own.wait(), 0) << own.output();
    EXPECT_EQ(third.wait(), 0) << third.output();
    EXPECT_TRUE(contains(third.output(), "\tBig Tools\t")) << third.output();
    EXPECT_TRUE(contains(third.output(), "\tOther Tools\t")) << third.output();
    EXPECT_FALSE(contains(own.output(), "Other Tools\t")) << own.output();
  }
}

// A signal while removing, disabling, enabling or packing: what the
// operation had done is undone, the run ends with 1 and says so, and
// nothing of it stays in the temporary root.
TEST_F(EndToEndSignals, OneSignalInsideEachOperationUndoesIt) {
  layOutSources();
  const std::string oldPackage = "the old package";
  std::ofstream(machine->work() + "/Made.yxp", std::ios::binary) << oldPackage;
  const struct {
    const char* state;  // of the extension before
    std::vector<std::string> arguments;
    const char* calls;
    const char* text;
  } cases[] = {
      // Half of the files gone or back.
      {"enabled", {"remove", "Big Tools"}, "mutating", kMidCopy},
      {"enabled", {"disable", "Big Tools"}, "mutating", kMidCopy},
      {"disabled", {"enable", "Big Tools"}, "mutating", kMidCopy},
      // Every file gone, and the host's menus about to be given back.
      {"enabled", {"remove", "Big Tools"}, "open-read,mutating", kMenus},
      // The new package made beside, the old one still in place.
      {"absent", {"package", "extension/Big.kxi", "Made.yxp"}, "rmdir", kScratch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " (" + c.state + ") held at " + c.text);
    ASSERT_NO_FATAL_FAILURE(bring(c.state));
    const std::string listed = machine->run({"list"}).output;
    const auto before = hostTrees();
    const auto storeBefore = testsupport::TreeSnapshot::take(store());
    const auto sources = testsupport::TreeSnapshot::take(machine->work() + "/extension");
    HeldRun run(machine->program(), c.arguments, machine->work(), c.calls, c.text);
    const pid_t held = run.held();
    ASSERT_GT(held, 0) << "it ended before it was held\n" << run.terminal().output();
    EXPECT_TRUE(journalKept());
    ASSERT_NO_FATAL_FAILURE(run.signalHeld(held, SIGINT));
    ASSERT_NO_FATAL_FAILURE(run.goOn());
    endtoend::Terminal& t = run.terminal();
    EXPECT_EQ(t.wait(), 1) << t.output();
    EXPECT_EQ(lines(t.output()), std::vector<std::string>{kCancelled}) << t.output();
    const auto after = hostTrees();
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_TRUE(testsupport::sameTree(before[i], after[i])) << i;
    EXPECT_TRUE(testsupport::sameTree(storeBefore, testsupport::TreeSnapshot::take(store())));
    EXPECT_TRUE(testsupport::sameTree(
        sources, testsupport::TreeSnapshot::take(machine->work() + "/extension")));
    EXPECT_EQ(readFile(machine->work() + "/Made.yxp"), oldPackage);
    EXPECT_FALSE(journalKept());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_EQ(machine->run({"list"}).output, listed);
  }
}

// However a run ends in order (done, failed, cancelled), its lock and work
// folder in the temporary root go with it: the next run has nothing of it
// to sweep.
TEST_F(EndToEndSignals, ARunThatEndsInOrderLeavesNeitherItsLockNorItsWorkFolder) {
  EXPECT_EQ(leftovers(), std::vector<std::string>{}) << "after the first list";
  const platform::SpawnResult failed = machine->run({"install", "Missing.yxp"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(leftovers(), std::vector<std::string>{}) << "after a failed install";
  const std::string package = makePackage();
  const platform::SpawnResult installed = machine->run({"install", package});
  EXPECT_EQ(installed.exitCode, 0) << installed.errorOutput;
  EXPECT_EQ(leftovers(), std::vector<std::string>{}) << "after an install";
  const platform::SpawnResult removed = machine->run({"remove", "Big Tools"});
  EXPECT_EQ(removed.exitCode, 0) << removed.errorOutput;
  EXPECT_EQ(leftovers(), std::vector<std::string>{}) << "after a removal";
}

// The store is its person's, who may cut the install record short or add to
// it while the program reads it: a removal or a disable held at its first
// read of the record, which then changes, refuses the record and names it,
// and the host keeps every byte. A mapping of the record would end the
// program with SIGBUS instead.
TEST_F(EndToEndSignals, ARecordChangedWhileItIsReadIsRefusedAndNamed) {
  ASSERT_NO_FATAL_FAILURE(bring("enabled"));
  std::string record;
  for (const auto& entry : fs::directory_iterator(store()))
    if (entry.path().filename().string().ends_with(".kxi_written")) record = entry.path().string();
  ASSERT_FALSE(record.empty());
  const std::string kept = readFile(record);
  const std::function<void()> cutShort = [&] { fs::resize_file(record, kept.size() / 2); };
  const std::function<void()> grown = [&] {
    std::ofstream(record, std::ios::binary | std::ios::app) << "F Disk:etc:hostname\n";
  };
  const struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const std::function<void()>& change;
    const char* notDone;
  } cases[] = {
      {"remove, cut short", {"remove", "Big Tools"}, cutShort, "The extension was not removed."},
      {"remove, grown", {"remove", "Big Tools"}, grown, "The extension was not removed."},
      {"disable, cut short", {"disable", "Big Tools"}, cutShort, "The extension was not disabled."},
      {"disable, grown", {"disable", "Big Tools"}, grown, "The extension was not disabled."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = hostTrees();
    HeldRun run(machine->program(), c.arguments, machine->work(), "read", ".kxi_written");
    const pid_t held = run.held();
    ASSERT_GT(held, 0) << "the run ended before it read the record\n" << run.terminal().output();
    c.change();
    ASSERT_NO_FATAL_FAILURE(run.goOn());
    endtoend::Terminal& t = run.terminal();
    EXPECT_EQ(t.wait(), 1) << t.output();
    EXPECT_TRUE(contains(
        t.output(), record + " changed while Plexar read it, so it was not used. " + c.notDone))
        << t.output();
    // The person's record as it was, and the host as it stood.
    std::ofstream(record, std::ios::binary | std::ios::trunc) << kept;
    const auto after = hostTrees();
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_TRUE(testsupport::sameTree(before[i], after[i])) << i;
    EXPECT_FALSE(journalKept());
    EXPECT_TRUE(contains(machine->run({"list"}).output, "\tenabled\t"));
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
