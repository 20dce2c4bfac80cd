// A signal while the program installs many files, from a shell on a fake
// machine: one signal before the commit rolls back and says only that it
// was cancelled; one after the commit lets the operation finish; two end
// the program at once and the next start rolls back.
//
// The program is stopped (SIGSTOP) at the point wanted, the signals are
// sent, and it goes on (SIGCONT): no fixed waits. Before the commit, that
// point is where the program opens the host's menus, after every file is
// in: a lease the test holds on that file keeps it waiting there, so no
// machine is fast or slow enough to pass it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "app/tests/EndToEndTerminal.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 300;
constexpr size_t kNoisyFileBytes = 64 * 1024;
constexpr char kCancelled[] = "Plexar: the operation was cancelled; what it had changed was undone";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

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

// Watches folders for the events asked, until a test says the moment has
// come; the waits are bounded.
class Watch {
 public:
  Watch() : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {}
  ~Watch() {
    if (m_fd >= 0) ::close(m_fd);
  }
  void add(const std::string& folder, uint32_t events) {
    ASSERT_GE(::inotify_add_watch(m_fd, folder.c_str(), events), 0) << folder;
  }
  // Waits for events until done() says so; false after a minute or once
  // the program ended.
  bool until(const std::function<bool()>& done, pid_t pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end || ::kill(pid, 0) != 0) return false;
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      alignas(inotify_event) char buffer[65536];
      ssize_t got = 0;
      while ((got = ::read(m_fd, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(at);
          // A package file's own event, not its folder's.
          if (event->len > 0 && std::string(event->name).rfind("file", 0) == 0) ++m_fileEvents;
          at += sizeof(inotify_event) + event->len;
        }
      }
    }
    return true;
  }
  int fileEvents() const { return m_fileEvents; }

 private:
  int m_fd;
  int m_fileEvents = 0;
};

// A write lease on a file: a process that opens it waits until the lease
// is let go (or the system's lease-break time passes), and the holder is
// told by a signal, here turned into a byte on a pipe.
class Lease {
 public:
  explicit Lease(const std::string& path) {
    if (::pipe2(s_told, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action = {};
    action.sa_handler = [](int) {
      const char byte = 1;
      const ssize_t written = ::write(s_told[1], &byte, 1);
      (void)written;
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(kSignal, &action, &m_saved) != 0) return;
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    m_held = m_fd >= 0 && ::fcntl(m_fd, F_SETSIG, kSignal) == 0 &&
             ::fcntl(m_fd, F_SETLEASE, F_WRLCK) == 0;
  }
  ~Lease() {
    release();
    ::sigaction(kSignal, &m_saved, nullptr);
    for (int& fd : s_told) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }
  bool held() const { return m_held; }
  // Waits until another process opens the file; false after a minute or
  // once that process ended.
  bool waitForOpen(pid_t pid) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end && ::kill(pid, 0) == 0) {
      pollfd p{s_told[0], POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) return true;
    }
    return false;
  }
  void release() {
    if (m_fd >= 0) ::close(m_fd);  // closing lets the lease go
    m_fd = -1;
  }

 private:
  // Ignored by default: one that came late could harm nothing.
  static constexpr int kSignal = SIGURG;
  static inline int s_told[2] = {-1, -1};
  struct sigaction m_saved = {};
  int m_fd = -1;
  bool m_held = false;
};

class EndToEndSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* call : {"externalInstallExtension", "externalPackageExtension"})
      if (!endtoend::Machine::hasCommand(call))
        GTEST_SKIP() << "this build has no command behind " << call;
    machine = std::make_unique<endtoend::Machine>();
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
    // Where the package's files go; made before, so that it can be watched.
    fs::create_directories(commands());
  }

  std::string userFolder() const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Loomwright Marlin A0");
  }
  std::string commands() const { return userFolder() + "/en_US/Commands"; }
  std::string journals() const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Plexar WB5/Journal");
  }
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
  std::string makePackage() const {
    testsupport::SignedPackageBuilder builder;
    builder.add("Big.kxi", description());
    for (int n = 0; n < kFiles; ++n)
      builder.add("Commands/" + fileName(n), "<p>" + std::to_string(n) + "</p>");
    builder.writeZip(machine->work() + "/Big.yxp");
    return "Big.yxp";
  }

  std::string menus() const { return userFolder() + "/en_US/Configuration/Menus/Menus.xml"; }

  // Runs an install of the package and stops it before its commit: every
  // file in the host, the menus not yet changed and the journal still
  // there.
  void stopBeforeTheCommit(std::unique_ptr<endtoend::Terminal>& t, const std::string& package) {
    ASSERT_TRUE(fs::is_regular_file(menus())) << menus();
    fs::create_directories(journals());
    const std::string menusBefore = readFile(menus());
    Lease lease(menus());
    if (!lease.held()) GTEST_SKIP() << "this file system gives no leases: " << menus();
    t = std::make_unique<endtoend::Terminal>(
        machine->program(), std::vector<std::string>{"install", package}, machine->work(), true);
    ASSERT_TRUE(lease.waitForOpen(t->pid())) << t->output();
    ASSERT_EQ(::kill(t->pid(), SIGSTOP), 0);
    lease.release();
    EXPECT_EQ(copied(), kFiles);
    EXPECT_EQ(readFile(menus()), menusBefore);
    EXPECT_FALSE(fs::is_empty(journals()));
  }

  std::unique_ptr<endtoend::Machine> machine;
};

}  // namespace

TEST_F(EndToEndSignals, OneSignalBeforeTheCommitCancelsTheInstallAndSaysOnlyThat) {
  const std::string package = makePackage();
  const auto before = hostTrees();
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    std::unique_ptr<endtoend::Terminal> t;
    ASSERT_NO_FATAL_FAILURE(stopBeforeTheCommit(t, package));
    if (IsSkipped()) return;
    ASSERT_EQ(::kill(t->pid(), signal), 0);
    ASSERT_EQ(::kill(t->pid(), SIGCONT), 0);
    EXPECT_EQ(t->wait(), 1) << t->output();
    // Not a busy file, nor a record that could not be written.
    EXPECT_EQ(lines(t->output()), std::vector<std::string>{kCancelled}) << t->output();
    const auto after = hostTrees();
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_TRUE(testsupport::sameTree(before[i], after[i])) << i;
    const platform::SpawnResult list = machine->run({"list"});
    EXPECT_EQ(list.output, "No extensions installed.\n");
    EXPECT_EQ(list.errorOutput, "");
  }
}

TEST_F(EndToEndSignals, OneSignalAfterTheCommitLetsTheInstallFinish) {
  const std::string package = makePackage();
  fs::create_directories(journals());
  endtoend::Terminal t(machine->program(), {"install", package}, machine->work(), true);
  // The commit's last act removes the journal, once every file is in.
  Watch watch;
  watch.add(commands(), IN_CREATE | IN_MOVED_TO);
  watch.add(journals(), IN_CREATE | IN_DELETE);
  ASSERT_TRUE(watch.until([&] { return copied() == kFiles && fs::is_empty(journals()); }, t.pid()))
      << t.output();
  (void)::kill(t.pid(), SIGSTOP);  // it may have ended already
  (void)::kill(t.pid(), SIGTERM);
  (void)::kill(t.pid(), SIGCONT);
  EXPECT_EQ(t.wait(), 0) << t.output();
  EXPECT_EQ(lines(t.output()), std::vector<std::string>{"Installed Big.kxi for Loomwright WB5."})
      << t.output();
  EXPECT_TRUE(contains(machine->run({"list"}).output, "\tBig Tools\t"));
}

TEST_F(EndToEndSignals, TwoSignalsEndAtOnceAndTheNextStartUndoesTheInstall) {
  const std::string package = makePackage();
  const auto before = hostTrees();
  std::unique_ptr<endtoend::Terminal> t;
  ASSERT_NO_FATAL_FAILURE(stopBeforeTheCommit(t, package));
  if (IsSkipped()) return;
  // Both wait while it is stopped; the second ends it at once.
  ASSERT_EQ(::kill(t->pid(), SIGINT), 0);
  ASSERT_EQ(::kill(t->pid(), SIGTERM), 0);
  ASSERT_EQ(::kill(t->pid(), SIGCONT), 0);
  const int status = t->wait();
  EXPECT_TRUE(status == 128 + SIGINT || status == 128 + SIGTERM) << status << "\n" << t->output();
  EXPECT_FALSE(contains(t->output(), "Installed")) << t->output();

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
}

TEST_F(EndToEndSignals, OneSignalWhilePackagingKeepsTheDescriptionAndTheOldPackage) {
  const std::string source = machine->work() + "/extension";
  fs::create_directories(source + "/Commands");
  std::ofstream(source + "/Big.kxi", std::ios::binary) << description();
  // Files that take a while to deflate, so that the packing is still under
  // way when a loaded machine gets round to stopping it.
  std::mt19937 random(7);
  std::string noise(kNoisyFileBytes, '\0');
  for (int n = 0; n < kFiles; ++n) {
    for (char& byte : noise) byte = static_cast<char>(random());
    std::ofstream(source + "/Commands/" + fileName(n), std::ios::binary) << noise;
  }
  const std::string oldPackage = "the old package";
  std::ofstream(machine->work() + "/Big.yxp", std::ios::binary) << oldPackage;
  const auto sources = testsupport::TreeSnapshot::take(source);

  endtoend::Terminal t(machine->program(), {"package", "extension/Big.kxi", "Big.yxp"},
                       machine->work(), true);
  // Stopped once the zip tool it runs opens the files it packs.
  Watch watch;
  watch.add(source + "/Commands", IN_OPEN);
  ASSERT_TRUE(watch.until([&] { return watch.fileEvents() > 0; }, t.pid())) << t.output();
  ASSERT_EQ(::kill(t.pid(), SIGSTOP), 0);
  ASSERT_EQ(readFile(machine->work() + "/Big.yxp"), oldPackage)
      << "the packing ended before the program was stopped";
  ASSERT_EQ(::kill(t.pid(), SIGTERM), 0);
  ASSERT_EQ(::kill(t.pid(), SIGCONT), 0);
  EXPECT_EQ(t.wait(), 1) << t.output();
  EXPECT_EQ(lines(t.output()), std::vector<std::string>{kCancelled}) << t.output();
  EXPECT_EQ(readFile(machine->work() + "/Big.yxp"), oldPackage);
  EXPECT_TRUE(testsupport::sameTree(sources, testsupport::TreeSnapshot::take(source)));
}
