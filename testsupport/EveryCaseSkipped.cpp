// CTest runs a whole suite in one process (cmake/AddTestSuites.cmake), so
// GoogleTest's "[  SKIPPED ]" lines cannot mark the run skipped: a suite of
// which one case skips and another fails must fail. This line, printed only
// when every case that ran was skipped and nothing failed, is what CTest
// looks for instead.
#include <gtest/gtest.h>

#include <cstdio>

namespace {

class EveryCaseSkipped : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
    if (unit.Passed() && unit.test_to_run_count() > 0 &&
        unit.skipped_test_count() == unit.test_to_run_count()) {
      std::fputs("plexar-tests: every case skipped\n", stdout);
      std::fflush(stdout);
    }
  }
};

[[maybe_unused]] const bool gEveryCaseSkipped = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EveryCaseSkipped);
  return true;
}();

}  // namespace
