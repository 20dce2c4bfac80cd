#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
namespace PLEXAR_UNITY_ID {

std::filesystem::path markOf(pid_t process) {
  return std::filesystem::path(std::getenv("HOME")) / (".home-of-" + std::to_string(process));
}

// A child that made a home of its own would leave it behind: it ends
// without the teardown that removes it.
[[noreturn]] void exitWhetherInParentsHome() {
  std::_Exit(std::filesystem::exists(markOf(::getppid())) ? 0 : 1);
}

TEST(PrivateHomeDeathTest, AChildStartedAfreshKeepsItsParentsHome) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this body again from its start, in its own home if it
  // made one.
  std::ofstream(markOf(::getpid())).put('x');
  EXPECT_EXIT(exitWhetherInParentsHome(), ::testing::ExitedWithCode(0), "");
  std::filesystem::remove(markOf(::getpid()));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
