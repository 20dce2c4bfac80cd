#include "platform/os/TemporaryRoot.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/os/MacStatus.h"
#include "platform/os/SpecialFolders.h"
#include "testsupport/SandboxMachine.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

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

// Another process of the user, forked from this one: it takes a lock and a
// work folder of its own, leaves a file there and an event folder, and
// lives until told to go (or ends at once).
class OtherProcess {
 public:
  explicit OtherProcess(bool live) {
    int ready[2], go[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(go), 0);
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      std::string work;
      if (platform::TemporaryRoot::workFolder(work) != platform::noErr) ::_exit(1);
      touch(work + "/unpacked.htm");
      fs::create_directories(work + "/SCZ1/Commands");
      fs::create_directories(fs::path(work).parent_path().parent_path() / "events" /
                             std::to_string(::getpid()));
      const std::string name = platform::TemporaryRoot::processName();
      if (::write(ready[1], name.data(), name.size()) != static_cast<ssize_t>(name.size()))
        ::_exit(1);
      ::close(ready[1]);
      char byte = 0;
      while (live && ::read(go[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char buffer[64];
    ssize_t got = 0;
    while ((got = ::read(ready[0], buffer, sizeof buffer)) > 0)
      m_name.append(buffer, static_cast<size_t>(got));
    ::close(ready[0]);
    m_go = go[1];
    if (!live) end();
  }
  ~OtherProcess() { end(); }
  void end() {
    if (m_pid <= 0) return;
    ::close(m_go);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
  }
  const std::string& name() const { return m_name; }
  std::string pid() const { return m_name.substr(0, m_name.find('-')); }

 private:
  pid_t m_pid = -1;
  int m_go = -1;
  std::string m_name;
};

class TemporaryRootTest : public testsupport::SandboxTest {
 protected:
  void SetUp() override {
    platform::TemporaryRoot::releaseProcessLockForTest();
    ASSERT_EQ(platform::findSpecialFolder(platform::SpecialFolder::TemporaryItems, true, root),
              platform::noErr);
    ASSERT_EQ(platform::TemporaryRoot::workFolder(work), platform::noErr);
    self = platform::TemporaryRoot::processName();
  }
  void TearDown() override { platform::TemporaryRoot::releaseProcessLockForTest(); }

  std::string root, work, self;
};

TEST_F(TemporaryRootTest, EachProcessWorksInAFolderNamedByItsOwnLock) {
  EXPECT_EQ(work, root + "/work/" + self);
  EXPECT_EQ(self.rfind(std::to_string(::getpid()) + "-", 0), 0u) << self;
  EXPECT_TRUE(fs::exists(root + "/.live/" + self));
  EXPECT_EQ(fs::status(work).permissions(), fs::perms::owner_all);
  // A child made by fork does not share it.
  OtherProcess child(false);
  EXPECT_NE(child.name(), self);
  EXPECT_TRUE(fs::exists(root + "/work/" + child.name() + "/unpacked.htm"));
  // Removed from outside: this process takes a new name.
  fs::remove_all(work);
  std::string again;
  ASSERT_EQ(platform::TemporaryRoot::workFolder(again), platform::noErr);
  EXPECT_NE(again, work);
  EXPECT_TRUE(fs::is_directory(again));
}

TEST_F(TemporaryRootTest, WhatDeadProcessesLeftGoesAndALivingProcesssWorkStays) {
  touch(work + "/mine.TMP");
  fs::create_directories(root + "/events/" + std::to_string(::getpid()));
  touch(root + "/Plexar.lock");
  OtherProcess dead(false);
  OtherProcess alsoDead(false);
  // A work folder whose lock went (a sweep cut off), and an older
  // version's loose leftovers.
  fs::create_directories(root + "/work/4242-00000000/SCZ2");
  touch(root + "/del12.TMP");
  {
    OtherProcess living(true);
    platform::TemporaryRoot::sweep({alsoDead.name()});
    // The dead one's lock, work and events went while another process
    // lives; the living one's and what is kept stay.
    EXPECT_EQ(names(root + "/.live"), (std::set<std::string>{self, living.name()}));
    EXPECT_EQ(names(root + "/work"), (std::set<std::string>{self, living.name(), alsoDead.name()}));
    EXPECT_TRUE(fs::exists(root + "/work/" + living.name() + "/SCZ1/Commands"));
    EXPECT_TRUE(fs::exists(root + "/work/" + alsoDead.name() + "/unpacked.htm"));
    EXPECT_EQ(names(root + "/events"),
              (std::set<std::string>{std::to_string(::getpid()), living.pid()}));
    // Nobody's loose items wait until nobody else works here.
    EXPECT_TRUE(fs::exists(root + "/del12.TMP"));
    living.end();
  }
  // While a dead process's work is kept, loose items stay too.
  platform::TemporaryRoot::sweep({alsoDead.name()});
  EXPECT_EQ(names(root + "/work"), (std::set<std::string>{self, alsoDead.name()}));
  EXPECT_TRUE(fs::exists(root + "/del12.TMP"));
  // Once nothing is kept, everything of the dead goes; this process's own
  // work and the single-instance files stay.
  platform::TemporaryRoot::sweep();
  EXPECT_EQ(names(root), (std::set<std::string>{".live", "work", "events", "Plexar.lock"}));
  EXPECT_EQ(names(root + "/.live"), std::set<std::string>{self});
  EXPECT_EQ(names(root + "/work"), std::set<std::string>{self});
  EXPECT_EQ(names(work), std::set<std::string>{"mine.TMP"});
  EXPECT_EQ(names(root + "/events"), std::set<std::string>{std::to_string(::getpid())});
}

TEST_F(TemporaryRootTest, AProcessThatLeavesTakesItsLockAndWorkAndLeavesOthersAlone) {
  OtherProcess living(true);
  for (const bool keepWork : {false, true}) {
    SCOPED_TRACE(keepWork ? "a journal still names the work folder" : "nothing names it");
    std::string mine;
    ASSERT_EQ(platform::TemporaryRoot::workFolder(mine), platform::noErr);
    const std::string name = platform::TemporaryRoot::processName();
    fs::create_directories(mine + "/SCZ3/Commands");
    touch(mine + "/SCZ3/Commands/a.htm");
    platform::TemporaryRoot::leave(keepWork ? std::vector<std::string>{"4242-00000000", name}
                                            : std::vector<std::string>{"4242-00000000"});
    EXPECT_EQ(names(root + "/.live"), (std::set<std::string>{living.name()}));
    EXPECT_EQ(fs::exists(mine + "/SCZ3/Commands/a.htm"), keepWork);
    EXPECT_TRUE(fs::exists(root + "/work/" + living.name() + "/unpacked.htm"));
    // Let go: work after it takes a lock of a new name.
    const std::string next = platform::TemporaryRoot::processName();
    EXPECT_FALSE(next.empty());
    EXPECT_NE(next, name);
    platform::TemporaryRoot::leave();
    if (keepWork) fs::remove_all(mine);
  }
  // Holding none, it takes none to leave.
  platform::TemporaryRoot::leave();
  EXPECT_EQ(names(root + "/.live"), (std::set<std::string>{living.name()}));
  EXPECT_EQ(names(root + "/work"), (std::set<std::string>{living.name()}));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
