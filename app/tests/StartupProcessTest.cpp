// The program's start-up and end as real processes: the start-up with a
// test movie (tests/helpers/StartupTestApp.cpp) is laid out in a bundle of
// its own, whose settings put the per-user lock and socket in a fresh
// folder, and run as "Plexar".

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Process.h"
#include "testsupport/PlantedJournal.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

constexpr uint32_t kProcessLimitMs = 60000;

// The lines the test movie writes to a named pipe as it records them, so a
// test waits for a line without polling the record. The pipe is held open
// for writing here too: it never reaches its end between two programs.
class LineWatch {
 public:
  explicit LineWatch(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) == 0) m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (m_fd >= 0) m_reader = std::thread([this] { read(); });
  }
  ~LineWatch() {
    if (m_fd < 0) return;
    const std::string stop = std::string(kStop) + "\n";
    if (::write(m_fd, stop.data(), stop.size()) == static_cast<ssize_t>(stop.size()))
      m_reader.join();
    else
      m_reader.detach();
    ::close(m_fd);
  }
  bool ready() const { return m_fd >= 0; }
  // Waits, on the real clock as another process works, for the line; it
  // and the lines before it are then used up, so a later program has to
  // write it anew.
  bool waitFor(const std::string& line) {
    std::unique_lock<std::mutex> lock(m_mutex);
    std::vector<std::string>::iterator found;
    if (!m_seen.wait_for(lock, std::chrono::seconds(60), [&] {
          found = std::find(m_lines.begin(), m_lines.end(), line);
          return found != m_lines.end();
        }))
      return false;
    m_lines.erase(m_lines.begin(), found + 1);
    return true;
  }

 private:
  static constexpr const char* kStop = "\x01stop";
  void read() {
    std::string pending;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      pending.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (line == kStop) return;
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_lines.push_back(std::move(line));
        }
        m_seen.notify_all();
      }
    }
  }

  int m_fd = -1;
  std::mutex m_mutex;
  std::condition_variable m_seen;
  std::vector<std::string> m_lines;
  std::thread m_reader;
};

class StartupProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string root = m_temp.path();
    contents = root + "/Plexar.app/Contents";
    fs::create_directories(contents + "/MacOS");
    fs::create_directories(contents + "/Resources");
    fs::create_directories(root + "/home");
    program = contents + "/MacOS/Plexar";
    // A hard link where the file system allows it: the program is large.
    std::error_code ec;
    fs::create_hard_link(PLEXAR_STARTUP_TEST_APP, program, ec);
    if (ec) fs::copy_file(PLEXAR_STARTUP_TEST_APP, program);
    write(contents + "/Resources/platform.conf",
          "temp_root = " + root + "/tmp/plexar-<uid>\nhome = " + root + "/home\n");
    record = root + "/record.txt";
    workFolder = root + "/work \"dir\"";
    fs::create_directories(workFolder);
    m_watch = std::make_unique<LineWatch>(root + "/record.pipe");
    ASSERT_TRUE(m_watch->ready());
  }

  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  void movie(const std::string& settings) {
    write(contents + "/Resources/Plexo.qmv", "movie = startup-test\nrecord = " + record +
                                                 "\nnotify = " + m_temp.path() + "/record.pipe\n" +
                                                 settings);
  }
  platform::SpawnResult run(std::vector<std::string> arguments) {
    platform::SpawnOptions options;
    options.arguments = {program};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.workingFolder = workFolder;
    options.timeoutMs = kProcessLimitMs;
    return platform::runProcess(options);
  }
  std::vector<std::string> recorded() const {
    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("pid|", 0) != 0) lines.push_back(line);
    return lines;
  }
  bool recordedLine(const std::string& line) const {
    for (const std::string& l : recorded())
      if (l == line) return true;
    return false;
  }
  bool waitForLine(const std::string& line) { return m_watch->waitFor(line); }
  pid_t recordedPid() const {
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("pid|", 0) == 0) return static_cast<pid_t>(std::stol(line.substr(4)));
    return 0;
  }
  std::string currDir() const {
    return "-CurrDir=\"" + std::string(m_temp.path()) + "/work \\\"dir\\\"\"";
  }
  // The folder the test lays everything out in.
  std::string root() const { return m_temp.path(); }

  std::string contents;
  std::string program;
  std::string record;
  std::string workFolder;

 private:
  TempDir m_temp;
  std::unique_ptr<LineWatch> m_watch;
};

// Runs the first instance on a thread of its own.
class Background {
 public:
  explicit Background(std::function<platform::SpawnResult()> run)
      : m_thread([this, run] { m_result = run(); }) {}
  ~Background() {
    if (m_thread.joinable()) m_thread.join();
  }
  platform::SpawnResult result() {
    if (m_thread.joinable()) m_thread.join();
    return m_result;
  }

 private:
  platform::SpawnResult m_result;
  std::thread m_thread;
};

TEST_F(StartupProcess, TheMoviesExitCodeIsTheProcesssInEveryMode) {
  movie("suppress = 1\non_enable_ui = exit\nexit_code = 3\n");
  platform::SpawnResult result = run({"-install", "a b.kxp"});
  ASSERT_EQ(result.startError, 0);
  EXPECT_EQ(result.exitCode, 3) << result.errorOutput;
  const std::string line = "-install\\na b.kxp\\n" + currDir();
  EXPECT_EQ(recorded(), (std::vector<std::string>{
                            "brioParseSuppress|-1|" + line + "|1|1", "brioGetLocaleList|-2",
                            "brioParseLocale|-3|" + line + "|1|1", "brioSetLocale|-4|en_US",
                            "brioNotifyReady|-5", "brioHandleCommandLine|-6|" + line + "|1|1",
                            "brioEnableUI|-7"}));

  // A person's run ends with the status of what it did as well.
  movie("suppress = 0\non_enable_ui = exit\nexit_code = 3\n");
  EXPECT_EQ(run({"-install", "a.kxp"}).exitCode, 3);
}

TEST_F(StartupProcess, StartedThroughThePathTheProgramStillFindsItsBundle) {
  movie("suppress = 1\non_enable_ui = exit\nexit_code = 6\n");
  testsupport::ScopedEnvironment env({{"PATH", (contents + "/MacOS").c_str()}});
  platform::SpawnOptions options;
  options.arguments = {"Plexar", "-list"};
  options.workingFolder = workFolder;
  options.timeoutMs = kProcessLimitMs;
  const platform::SpawnResult result = platform::runProcess(options);
  ASSERT_EQ(result.startError, 0);
  EXPECT_EQ(result.exitCode, 6) << result.errorOutput;
}

TEST_F(StartupProcess, LaunchOptionsWinOverArgumentsAndNoneMeansNoLine) {
  movie("suppress = 1\non_enable_ui = exit\n");
  {
    testsupport::ScopedEnvironment env({{"PLEXAR_TEST_LAUNCH_OPTIONS", "-remove ext"}});
    ASSERT_EQ(run({"-install", "a.kxp"}).exitCode, 0);
  }
  EXPECT_TRUE(recordedLine("brioHandleCommandLine|-6|-remove ext " + currDir() + "|1|0"));

  fs::remove(record);
  ASSERT_EQ(run({}).exitCode, 0);
  const std::vector<std::string> lines = recorded();
  EXPECT_EQ(lines, (std::vector<std::string>{"brioGetLocaleList|-1", "brioSetLocale|-2|en_US",
                                             "brioNotifyReady|-3", "brioEnableUI|-4"}));
}

TEST_F(StartupProcess, ASecondProcessHandsItsLineOverAndEndsWithItsStatus) {
  movie("on_enable_ui = wait\non_forwarded = exit\nforwarded_code = 4\n");
  const std::string staleLog = contents + "/MacOS/Plexar.log";
  write(staleLog, "an earlier run");
  Background first([&] { return run({}); });
  ASSERT_TRUE(waitForLine("brioEnableUI|-4"));
  EXPECT_FALSE(fs::exists(staleLog));  // the first instance removed it

  write(staleLog, "the first one's");
  const platform::SpawnResult second = run({"-remove", "ext"});
  // The line's answer comes back to the process that typed it.
  EXPECT_EQ(second.exitCode, 4) << second.errorOutput;
  EXPECT_EQ(second.output, "ran -remove\next\n" + currDir() + "\n") << second.errorOutput;
  EXPECT_TRUE(fs::exists(staleLog));  // the second one left it

  const platform::SpawnResult result = first.result();
  // Not the handed-over line's status.
  EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
  EXPECT_TRUE(recordedLine("brioHandleCommandLine|-5|-remove\\next\\n" + currDir() + "|0|1|1"));

  // Once it has ended, the next process is the first again.
  movie("on_enable_ui = exit\n");
  EXPECT_EQ(run({"-remove", "ext"}).exitCode, 0);
}

TEST_F(StartupProcess, ALineHandedToAProgramThatEndsRunsInItsOwnProcess) {
  // The first one takes no line: it ends, and the sender runs its own.
  movie("on_enable_ui = wait\non_post_exit = exit\non_forwarded = wait\ntake_forwarded = 0\n");
  Background first([&] { return run({}); });
  ASSERT_TRUE(waitForLine("brioEnableUI|-4"));
  movie("on_enable_ui = exit\nsuppress = 1\nexit_code = 6\n");
  Background second([&] { return run({"-list"}); });
  // Its line reaches the first one's movie, which never takes it.
  ASSERT_TRUE(waitForLine("brioHandleCommandLine|-5|-list\\n" + currDir() + "|0|1|1"));
  ASSERT_EQ(::kill(recordedPid(), SIGTERM), 0);
  EXPECT_EQ(first.result().exitCode, 0);
  const platform::SpawnResult result = second.result();
  EXPECT_EQ(result.exitCode, 6) << result.errorOutput;
  // It ran as the first process: its own start-up line.
  EXPECT_TRUE(recordedLine("brioHandleCommandLine|-6|-list\\n" + currDir() + "|1|1"));
}

// A current folder deleted by another process is none: the line still goes
// to the movie, first or handed over, with an empty one (the movie runs
// what needs none and refuses a relative path).
TEST_F(StartupProcess, ALineFromADeletedCurrentFolderGoesWithNone) {
  const std::string gone = workFolder + "/gone";
  auto fromGone = [&] {
    fs::create_directories(gone);
    platform::SpawnOptions options;
    options.arguments = {"/bin/sh", "-c", "cd \"$1\" && rmdir \"$1\" && exec \"$2\" -list",
                         "sh",      gone, program};
    options.timeoutMs = kProcessLimitMs;
    return platform::runProcess(options);
  };
  const std::string line = "-list\\n-CurrDir=\"\"";

  movie("suppress = 1\non_enable_ui = exit\n");
  const platform::SpawnResult alone = fromGone();
  EXPECT_EQ(alone.exitCode, 0) << alone.errorOutput;
  EXPECT_TRUE(recordedLine("brioHandleCommandLine|-6|" + line + "|1|1"));

  fs::remove(record);
  movie("on_enable_ui = wait\non_forwarded = exit\non_post_exit = exit\n");
  Background first([&] { return run({}); });
  ASSERT_TRUE(waitForLine("brioEnableUI|-4"));
  const platform::SpawnResult second = fromGone();
  EXPECT_EQ(second.exitCode, 0) << second.errorOutput;
  EXPECT_EQ(second.output, "ran -list\n-CurrDir=\"\"\n") << second.errorOutput;
  EXPECT_EQ(first.result().exitCode, 0);
  EXPECT_TRUE(recordedLine("brioHandleCommandLine|-5|" + line + "|0|1|1"));
}

TEST_F(StartupProcess, ATerminationSignalAsksTheMovieAndASecondOneEndsAtOnce) {
  movie("on_enable_ui = wait\non_post_exit = exit\n");
  {
    Background first([&] { return run({}); });
    ASSERT_TRUE(waitForLine("brioEnableUI|-4"));
    ASSERT_EQ(::kill(recordedPid(), SIGTERM), 0);
    EXPECT_EQ(first.result().exitCode, 0);
    EXPECT_TRUE(recordedLine("brioPostExit|-5"));
  }

  // A movie that never answers: the second signal ends the process.
  fs::remove(record);
  movie("on_enable_ui = wait\non_post_exit = ignore\n");
  Background first([&] { return run({}); });
  ASSERT_TRUE(waitForLine("brioEnableUI|-4"));
  ASSERT_EQ(::kill(recordedPid(), SIGINT), 0);
  ASSERT_TRUE(waitForLine("brioPostExit|-5"));
  ASSERT_EQ(::kill(recordedPid(), SIGINT), 0);
  EXPECT_EQ(first.result().exitCode, 128 + SIGINT);
}

TEST_F(StartupProcess, AnExitWhileACommandWaitsLetsTheCommandFinish) {
  movie("suppress = 1\non_enable_ui = ask\non_question = exit\nexit_code = 4\n");
  const platform::SpawnResult result = run({"-x"});
  // The command failed after the exit request: its failure is the status.
  EXPECT_EQ(result.exitCode, 1) << result.errorOutput;
  const std::vector<std::string> lines = recorded();
  ASSERT_GE(lines.size(), 4u);
  // The question was never answered; its wait ended with Cancel (2) and
  // the command's reply still reached the movie before the end.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
            (std::vector<std::string>{"command-asks", "brioCallBack|m2|8|4|Go on?",
                                      "command-ends|2|1", "brioCallBack|m2|2"}));
}

TEST_F(StartupProcess, ACommandDeafToTheStopIsLeftBehindOnceTheBoundPasses) {
  movie("suppress = 1\non_enable_ui = stuck\nexit_code = 4\n");
  testsupport::ScopedEnvironment env({{"PLEXAR_TEST_STOP_BOUND_MS", "200"}});
  const platform::SpawnResult result = run({"-x"});
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 4) << result.errorOutput;
  EXPECT_NE(result.errorOutput.find("The worker did not stop in time"), std::string::npos)
      << result.errorOutput;
  const std::vector<std::string> lines = recorded();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"command-stuck", "brioCallBack|m2|stuck"}));
}

TEST_F(StartupProcess, StartUpFailuresEndWithOneAndSaySo) {
  const struct {
    const char* what;
    const char* variable;
    const char* value;
    const char* movieFile;
    const char* nibName;
    const char* nibText;
    const char* said;
  } cases[] = {
      {"the UI framework", "PLEXAR_TEST_TAMB_STATUS", "-108", nullptr, nullptr, nullptr,
       "TAMBInitialize error : -108"},
      {"no movie", nullptr, nullptr, "", nullptr, nullptr, "Load movie error : -43"},
      {"an unknown movie", nullptr, nullptr, "movie = nothing\n", nullptr, nullptr,
       "Load movie error : -50"},
      {"a malformed window resource", nullptr, nullptr, nullptr, "TAMBMain", "[MainWindow]\n",
       "can not get the main bundle resource, exit"},
      {"a malformed menu bar", nullptr, nullptr, nullptr, "menubar", "kind = menubar\n",
       "can not get the menubar resource, exit"},
      {"no main window", nullptr, nullptr, nullptr, "TAMBMain", "[Other]\nkind = window\n",
       "can not create the MainWindow"},
      {"no player view", nullptr, nullptr, nullptr, "TAMBMain",
       "[MainWindow]\nkind = window\nview = Side 0\n", "can not find the player view"},
      {"the engine", "PLEXAR_TEST_ENGINE_INIT", "fail", nullptr, nullptr, nullptr,
       "Plexar can't start: TAMB Controller initialized failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    movie("suppress = 1\non_enable_ui = exit\nexit_code = 3\n");
    fs::remove(contents + "/Resources/TAMBMain.nib");
    fs::remove(contents + "/Resources/menubar.nib");
    if (c.movieFile) {
      if (*c.movieFile)
        write(contents + "/Resources/Plexo.qmv", c.movieFile);
      else
        fs::remove(contents + "/Resources/Plexo.qmv");
    }
    if (c.nibName) write(contents + "/Resources/" + c.nibName + ".nib", c.nibText);
    testsupport::ScopedEnvironment env({{c.variable ? c.variable : "PLEXAR_TEST_UNUSED", c.value}});
    const platform::SpawnResult result = run({"-x"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errorOutput.find(c.said), std::string::npos) << result.errorOutput;
  }

  // No private run folder, or no private temporary folder: the program says
  // which folder and why, and does not start.
  const std::string home = root() + "/home";
  const std::string runFolder = home + "/.vesko/run";
  const std::string configured = root() + "/tmp/plexar-" + std::to_string(::geteuid());
  struct Folder {
    const char* what;
    std::function<void()> make;
    std::string said;
  };
  const Folder folders[] = {
      {"a link for the run folder",
       [&] {
         fs::create_directories(home + "/.vesko");
         fs::create_directory_symlink(root(), runFolder);
       },
       "Plexar can't start: the run folder " + runFolder + " is a link"},
      {"a run folder open to others",
       [&] {
         fs::create_directories(runFolder);
         fs::permissions(runFolder,
                         fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec,
                         fs::perm_options::replace);
       },
       "Plexar can't start: the run folder " + runFolder + " is open to other users (mode 705)"},
      {"a file for the home",
       [&] {
         fs::remove_all(home);
         write(home, "");
       },
       "Plexar can't start: the run folder " + runFolder + " can't be made: " + home +
           " is not a folder"},
      {"a file for the temporary folder's", [&] { write(root() + "/tmp", ""); },
       "Plexar can't start: no private temporary folder can be had: " + configured +
           " can't be made: " + root() + "/tmp is not a folder"},
      {"a temporary folder where anybody may change it",
       [&] {
         fs::create_directories(root() + "/tmp");
         fs::permissions(root() + "/tmp", fs::perms::all, fs::perm_options::replace);
       },
       "Plexar can't start: no private temporary folder can be had: " + configured + " lies in " +
           root() + "/tmp, which another user may change"},
  };
  movie("suppress = 1\non_enable_ui = exit\n");
  for (const Folder& f : folders) {
    SCOPED_TRACE(f.what);
    fs::remove_all(home);
    fs::remove_all(root() + "/tmp");
    fs::create_directories(home);
    ASSERT_NO_FATAL_FAILURE(f.make());
    const platform::SpawnResult result = run({"-x"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errorOutput.find(f.said), std::string::npos) << result.errorOutput;
  }
  fs::remove_all(home);
  fs::remove_all(root() + "/tmp");
  fs::create_directories(home);
}

// Run as root with HOME set to a user's home, every folder the start relies
// on from the home down is checked without following a link: where the
// user could have planted a journal that names root's files, or swapped a
// folder for a link, the program says which folder and why and does not
// start, and a journal that is not root's own is not read. The journal
// planted here would delete a root file and open a root folder to all;
// with the home root's own, it is undone as any other.
TEST_F(StartupProcess, AJournalPlantedInAHomeRootCannotTrustIsNeverReplayed) {
  if (::geteuid() != 0) {
    std::printf("skipped: needs root to give a home to another user\n");
    return;
  }
  constexpr uid_t kNobody = 65534;
  const std::string home = root() + "/home";
  const std::string runFolder = home + "/.vesko/run";
  const std::string support = home + "/Library/Application Support";
  const std::string journals = support + "/Vesko/Plexar WB5/Journal";
  const std::string caches = home + "/Library/Caches";
  const std::string victim = root() + "/victim";
  const std::string elsewhere = root() + "/elsewhere";
  const std::string conf = contents + "/Resources/platform.conf";
  auto colon = [](const std::string& posix) {
    std::u16string out = u"Disk:";
    for (const char c : posix.substr(1)) out += c == '/' ? u':' : static_cast<char16_t>(c);
    return out;
  };
  testsupport::PlantedJournal planted("999999-0a0b0c0d");
  planted.folder(colon(victim))
      .step({u"Z", colon(victim + "/keep.txt")})
      .step({u"M", u"777", colon(victim + "/locked")});
  auto linked = [&](const std::string& folder) {
    fs::rename(folder, elsewhere + "/moved");
    fs::create_directory_symlink(elsewhere + "/moved", folder);
  };
  auto give = [&](const std::string& item) {
    ASSERT_EQ(::chown(item.c_str(), kNobody, kNobody), 0);
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string said;
    bool starts;
  };
  const std::vector<Case> cases = {
      {"the home another user's", [&] { give(home); },
       "Plexar can't start: the run folder " + runFolder + " lies in " + home +
           ", which another user may change",
       false},
      {"~/.vesko a link",
       [&] {
         fs::create_directories(runFolder);
         fs::permissions(runFolder, fs::perms::owner_all, fs::perm_options::replace);
         linked(home + "/.vesko");
       },
       "Plexar can't start: the run folder " + runFolder + " lies in " + home +
           "/.vesko, which is a link",
       false},
      {"~/Library/Caches a link, the temporary root in it",
       [&] {
         write(conf, "home = " + home + "\n");
         linked(caches);
       },
       "Plexar can't start: no private temporary folder can be had: " + caches +
           "/TemporaryItems/Plexar lies in " + caches + ", which is a link",
       false},
      {"~/Library/Application Support a link", [&] { linked(support); },
       "Plexar can't start: the journal folder " + journals + " lies in " + support +
           ", which is a link",
       false},
      {"the journal folder another user's", [&] { give(journals); },
       "Plexar can't start: the journal folder " + journals + " belongs to another user", false},
      {"the journal another user's", [&] { give(journals + "/" + planted.name()); },
       "Plexar: the journal " + journals + "/" + planted.name() +
           " is not read: it belongs to another user.",
       true},
  };
  movie("suppress = 1\non_enable_ui = exit\n");
  const std::string settings = "temp_root = " + root() + "/tmp/plexar-<uid>\nhome = " + home + "\n";
  auto lay = [&] {
    fs::remove_all(home);
    fs::remove_all(root() + "/tmp");
    fs::remove_all(elsewhere);
    fs::remove_all(victim);
    write(conf, settings);
    for (const std::string& folder : {journals, caches, elsewhere, victim + "/locked"})
      fs::create_directories(folder);
    fs::permissions(journals, fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(victim + "/locked", fs::perms::owner_all, fs::perm_options::replace);
    write(victim + "/keep.txt", "root's own");
    planted.writeIn(journals);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lay();
    ASSERT_NO_FATAL_FAILURE(c.make());
    const platform::SpawnResult result = run({"-x"});
    if (!c.starts) {
      EXPECT_EQ(result.exitCode, 1) << result.errorOutput;
    }
    EXPECT_NE(result.errorOutput.find(c.said), std::string::npos) << result.errorOutput;
    // Nothing of the journal was done, and it is still there.
    std::ifstream in(victim + "/keep.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "root's own");
    EXPECT_EQ(fs::status(victim + "/locked").permissions(), fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(journals + "/" + planted.name()));
    (void)::chown(home.c_str(), 0, 0);
  }

  // Root's own home: the same journal is rolled back, as the program's own
  // would be.
  lay();
  const platform::SpawnResult result = run({"-x"});
  EXPECT_NE(result.errorOutput.find("Plexar: the install of Tool.yxp was interrupted"),
            std::string::npos)
      << result.errorOutput;
  EXPECT_FALSE(fs::exists(victim + "/keep.txt"));
  EXPECT_EQ(fs::status(victim + "/locked").permissions(), fs::perms::all);
  EXPECT_FALSE(fs::exists(journals + "/" + planted.name()));
  fs::remove_all(home);
  fs::remove_all(root() + "/tmp");
  fs::create_directories(home);
}

// The configured temporary folder is not the user's own (a link; with root
// also another user's folder): every process of this user takes the same
// private folder beside it instead, says so, and the second still hands its
// line to the first.
TEST_F(StartupProcess, ATemporaryFolderNotTheUsersOwnSendsEveryProcessToTheSamePrivateOne) {
  constexpr uid_t kNobody = 65534;
  const std::string configured = root() + "/tmp/plexar-" + std::to_string(::geteuid());
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* trouble;
  };
  const std::vector<Case> cases = {
      {"a link",
       [&] {
         fs::create_directories(root() + "/elsewhere");
         fs::create_directory_symlink(root() + "/elsewhere", configured);
       },
       "is a link"},
      {"another user's",
       [&] {
         fs::create_directories(configured);
         fs::permissions(configured, fs::perms::owner_all, fs::perm_options::replace);
         ASSERT_EQ(::chown(configured.c_str(), kNobody, kNobody), 0);
       },
       "belongs to another user"},
  };
  movie("on_enable_ui = wait\non_forwarded = exit\nforwarded_code = 4\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.what == std::string("another user's") && ::geteuid() != 0) {
      std::printf("skipped \"%s\": needs root to make a folder as another user\n", c.what);
      continue;
    }
    fs::remove_all(root() + "/tmp");
    fs::remove_all(root() + "/elsewhere");
    fs::create_directories(root() + "/tmp");
    ASSERT_NO_FATAL_FAILURE(c.make());
    // The folder a process says it uses instead.
    const auto placeIn = [&](const std::string& text) {
      const std::string said =
          "Plexar: the temporary folder " + configured + " " + c.trouble + "; using ";
      const size_t at = text.find(said);
      const size_t end = at == std::string::npos ? at : text.find(" instead", at);
      return end == std::string::npos ? std::string()
                                      : text.substr(at + said.size(), end - at - said.size());
    };
    Background first([&] { return run({}); });
    ASSERT_TRUE(waitForLine("brioEnableUI|-4"));
    const platform::SpawnResult second = run({"-remove", "ext"});
    EXPECT_EQ(second.exitCode, 4) << second.errorOutput;
    EXPECT_EQ(second.output, "ran -remove\next\n" + currDir() + "\n") << second.errorOutput;
    const platform::SpawnResult result = first.result();
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    // Both name the same folder beside it, one of their own.
    const std::string place = placeIn(result.errorOutput);
    EXPECT_EQ(place.size(), configured.size() + 7) << result.errorOutput;
    EXPECT_EQ(place.rfind(configured + ".", 0), 0u) << result.errorOutput;
    EXPECT_EQ(placeIn(second.errorOutput), place) << second.errorOutput;
    struct stat st;
    ASSERT_EQ(::lstat(place.c_str(), &st), 0) << place;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Nothing was put where the configured folder leads.
    if (fs::is_directory(root() + "/elsewhere")) {
      EXPECT_TRUE(fs::is_empty(root() + "/elsewhere"));
    }
    if (!fs::is_symlink(configured)) {
      EXPECT_TRUE(fs::is_empty(configured));
    }
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
