// Every test program runs in a home folder of its own, made afresh: no test
// meets the files of the user who runs it (the run folder with its message
// ports, the temporary root with its event sockets, swept by every start of
// the program) nor those of another test program running at the same time.
// The processes a test starts inherit it through HOME. A test that needs a
// whole machine still makes a SandboxMachine over it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/os/PlatformConfig.h"

namespace {

class PrivateHome : public ::testing::Environment {
 public:
  void SetUp() override {
    // A death test's child started afresh ends without TearDown: it keeps
    // the home its parent made and passed on through HOME.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary && *temporary ? temporary : "/tmp") + "/plexar-home-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a home folder for the tests: " << std::strerror(errno);
      return;
    }
    m_folder = pattern;
    if (const char* home = std::getenv("HOME")) m_previous = home;
    ::setenv("HOME", m_folder.c_str(), 1);
    reloadSettings();
  }

  void TearDown() override {
    if (m_folder.empty()) return;
    if (m_previous)
      ::setenv("HOME", m_previous->c_str(), 1);
    else
      ::unsetenv("HOME");
    reloadSettings();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

 private:
  // Settings read before now name the home they were read with. Nothing
  // is held that must be undone at exit: a death test's child ends with
  // exit() after the settings are gone.
  static void reloadSettings() {
    platform::PlatformConfig::setResourcesFolder(platform::PlatformConfig::resourcesFolder());
  }

  std::string m_folder;
  std::optional<std::string> m_previous;
};

[[maybe_unused]] ::testing::Environment* const gPrivateHome =
    ::testing::AddGlobalTestEnvironment(new PrivateHome);

}  // namespace
