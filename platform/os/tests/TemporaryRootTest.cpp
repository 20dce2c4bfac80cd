#include "platform/os/TemporaryRoot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/os/MacStatus.h"
#include "platform/os/SpecialFolders.h"
#include "testsupport/SandboxMachine.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> names(const std::string& folder) {
  std::set<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    found.insert(entry.path().filename().string());
  return found;
}

void touch(const std::string& path) {
  std::ofstream(path) << "x";
}

// Another process of the user working in the root: it holds its lock and
// has an event folder until told to go.
class OtherProcess {
 public:
  explicit OtherProcess(const std::string& root) {
    int ready[2], go[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(go), 0);
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      const std::string lock = root + "/.live/" + std::to_string(::getpid());
      const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      ::mkdir((root + "/events/" + std::to_string(::getpid())).c_str(), 0700);
      char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
      while (::read(go[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    m_go = go[1];
  }
  ~OtherProcess() { end(); }
  void end() {
    if (m_pid <= 0) return;
    ::close(m_go);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
  }
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  int m_go = -1;
};

}  // namespace

TEST(TemporaryRoot, WhatDeadProcessesLeftGoesAndALivingProcesssWorkStays) {
  testsupport::SandboxMachine sandbox;
  platform::TemporaryRoot::releaseProcessLockForTest();
  std::string root;
  ASSERT_EQ(platform::findSpecialFolder(platform::SpecialFolder::TemporaryItems, true, root),
            platform::noErr);
  ASSERT_EQ(platform::TemporaryRoot::holdProcessLock(), platform::noErr);
  const std::string self = std::to_string(::getpid());
  fs::create_directories(root + "/events/" + self);
  // A dead process's leftovers: its lock file (nobody holds it), its event
  // folder, an unpack folder and saved copies.
  touch(root + "/.live/999999");
  fs::create_directories(root + "/events/999999");
  fs::create_directories(root + "/unpack-1/Commands");
  touch(root + "/unpack-1/Commands/a.htm");
  touch(root + "/del12.TMP");
  touch(root + "/xbk34.TMP");
  touch(root + "/Plexar.lock");

  {
    OtherProcess other(root);
    const std::string pid = std::to_string(other.pid());
    platform::TemporaryRoot::sweep();
    // The dead one's lock and events went; the living one's stay, and so
    // does all work in the root while it lives.
    EXPECT_EQ(names(root + "/.live"), (std::set<std::string>{self, pid}));
    EXPECT_EQ(names(root + "/events"), (std::set<std::string>{self, pid}));
    EXPECT_TRUE(fs::exists(root + "/unpack-1/Commands/a.htm"));
    EXPECT_TRUE(fs::exists(root + "/del12.TMP"));
    other.end();
  }
  // Once it has ended, its work goes too; this process's own stays.
  platform::TemporaryRoot::sweep();
  EXPECT_EQ(names(root), (std::set<std::string>{".live", "events", "Plexar.lock"}));
  EXPECT_EQ(names(root + "/.live"), std::set<std::string>{self});
  EXPECT_EQ(names(root + "/events"), std::set<std::string>{self});
  platform::TemporaryRoot::releaseProcessLockForTest();
}
