// What every run pays to learn where the hosts lie: the product-
// configuration library and SQLite loaded, the product database opened and
// its registry read, all of it let go again. Each iteration is a process of
// its own (forked, so it starts with nothing loaded, as a run does, and the
// fork's cost is part of every figure). The databases hold a few hosts;
// with a payload, one more host is placed through the installer database,
// which is then opened as well.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "messaging/PDBConnector.h"
#include "messaging/SharedLib.h"
#include "platform/os/ArchiveSupport.h"

namespace {

using Velt::PDBConnector;
using Velt::ArborTalkUtils::SharedLib;

constexpr int kHosts = 4;

// A program bundle of its own: a copy of the library whose configuration
// file names the benchmark's databases.
class Bundle {
 public:
  explicit Bundle(bool payload)
      : mRoot(std::filesystem::temp_directory_path() /
              ("bench-pdb-" + std::to_string(platform::processId()))) {
    std::filesystem::remove_all(mRoot);
    const std::filesystem::path frameworks = mRoot / "Bench.app/Contents/Frameworks";
    std::filesystem::create_directories(frameworks);
    std::filesystem::copy_file(PLEXAR_BINARY_DIR "/Plexar.app/Contents/Frameworks/libvesko_tarn.so",
                               frameworks / "libvesko_tarn.so");
    std::ofstream(frameworks / "vesko_tarn.conf")
        << "product_database = " << (mRoot / "ProductDatabase.db").string() << "\n"
        << "installer_database = " << (mRoot / "InstallerDatabase.db").string() << "\n";
    const std::string command = std::string(PLEXAR_TARN_DATABASES) + " '" + mRoot.string() + "' " +
                                std::to_string(kHosts) + (payload ? " 1" : " 0");
    const int status = std::system(command.c_str());
    mGood = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    SharedLib::setApplicationBundle((mRoot / "Bench.app").c_str());
  }
  ~Bundle() {
    SharedLib::setApplicationBundle("");
    std::error_code ignored;
    std::filesystem::remove_all(mRoot, ignored);
  }
  bool good() const { return mGood; }

 private:
  std::filesystem::path mRoot;
  bool mGood = false;
};

void open(benchmark::State& state, bool payload) {
  Bundle bundle(payload);
  if (!bundle.good()) {
    state.SkipWithError("the databases could not be written");
    return;
  }
  const int32_t expected = kHosts + (payload ? 1 : 0);
  for (auto _ : state) {
    const pid_t child = ::fork();
    if (child == 0) {
      bool whole = false;
      {
        PDBConnector connector("plexo-5.0", true, PDBConnector::kOpal);
        whole = connector.isGood() && connector.getNumberOfRegisteredApplications() == expected;
      }
      ::_exit(whole ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      state.SkipWithError("the registry was not read whole");
      return;
    }
  }
}

// The floor: a child that does nothing, to subtract from the others.
void ForkAlone(benchmark::State& state) {
  for (auto _ : state) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
      state.SkipWithError("no child could be started");
      return;
    }
  }
}
BENCHMARK(ForkAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Hosts registered with their paths: the product database alone.
void ProductDatabaseOnly(benchmark::State& state) {
  open(state, false);
}
BENCHMARK(ProductDatabaseOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A host placed by an installer payload: both databases.
void WithAnInstallerPayload(benchmark::State& state) {
  open(state, true);
}
BENCHMARK(WithAnInstallerPayload)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
