// Installing a YXP package of 1,000 files (about 50 MB, text and already
// compressed data mixed, 25 files a folder) into a host of the fake
// machine, beside the floor measured in the same run: the unzip program
// unpacking the same package into a folder, then `cp -r` of that tree into
// the host's folders. The goal: the install within 2x the floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/support/AcceptingUI.h"
#include "bench/support/BenchData.h"
#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionProduct.h"
#include "foundation/AppGlobals.h"
#include "foundation/CZorbOS.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/FakeMachine.h"
#include "testsupport/TestProduct.h"
#include "transaction/CZorbPlexarUI.h"

using testsupport::EngineAccess;

namespace {

namespace fs = std::filesystem;

// With 25 files a folder, the 1,000 files fill folder0 to folder39 (i / 25 runs from 0 to 39), 40
// folders in all.
constexpr int kFiles = 1000;
constexpr int kPerFolder = 25;

using bench::AcceptingUI;

// Builds the source tree, its description and the package once, then wires the host's folders into
// the engine; both benchmarks share it through Shared(), so this setup is never inside a timed
// loop.
struct Fixture {
  Fixture() {
    gAppPath = std::string(PLEXAR_BINARY_DIR) + "/Plexar.app/Contents/Resources";
    const std::string src = machine.posix("src");
    // A fixed seed gives the same file kinds and sizes on every run. The order of the rng() calls
    // below fixes every later file, so adding or moving a draw changes the whole package.
    std::mt19937 rng(42);
    std::string files;
    for (int i = 0; i < kFiles; ++i) {
      const std::string folder = "folder" + std::to_string(i / kPerFolder);
      // About one file in three is noise named .png, the rest text named .js. Sizes run from 1,000
      // to 80,999 bytes, and about one in fifty is redrawn at 150,000 to 399,999.
      const bool noise = rng() % 3 == 0;
      size_t size = 1000 + rng() % 80000;
      if (rng() % 50 == 0) size = 150000 + rng() % 250000;
      const std::string name = folder + "/file" + std::to_string(i) + (noise ? ".png" : ".js");
      fs::create_directories(src + "/" + folder);
      std::ofstream(src + "/" + name, std::ios::binary)
          << (noise ? benchdata::Noise(rng, size) : benchdata::Text(rng, size));
      // Only the file payload is counted; the description and the zip's own overhead stay out of
      // the bytes used for throughput.
      bytes += static_cast<int64_t>(size);
      // Each entry sends its file to $hostfolder/Content/<folder>, which resolves through the
      // hostfolder token set below.
      files += "\t\t<file source=\"" + name + "\" destination=\"$hostfolder/Content/" + folder +
               "\" />\n";
    }
    // The description's product name is the same string as the host TestProduct's name.
    std::ofstream(src + "/Tool.kxi")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<quillory-extension name=\"Tool\" version=\"1.0\" type=\"command\">\n"
           "\t<author name=\"Vesko\" />\n"
           "\t<products>\n\t\t<product name=\"Lumen 11\" version=\"11\" primary=\"true\" />\n"
           "\t</products>\n\t<files>\n"
        << files << "\t</files>\n</quillory-extension>\n";
    // Made as the packer makes packages: a stored mimetype first.
    if (benchdata::ZipAsThePackerDoes(src, machine.posix("Tool.yxp")) != 0) std::abort();

    // Paths are given in colon form; the install folder carries a trailing colon, as the
    // hostfolder token does.
    host.m_installFolder = machine.colon("Host") + u":";
    host.m_extensionsFolder = machine.colon("Host/Extensions");
    host.m_pxStorePath = CString(machine.colon("Store").c_str());
    EngineAccess::systemTokens(engine).SetAt(u"hostfolder",
                                             CString(machine.colon("Host").c_str()) + u":");
    // The engine keeps a pointer to host; the destructor clears this list before the members are
    // destroyed.
    EngineAccess::products(engine).push_back(&host);
  }
  ~Fixture() {
    engine.ClearLists();
    EngineAccess::products(engine).clear();
  }

  // The host as before any install.
  void Reset() {
    // Clears the engine's lists and deletes Host, Store and floor, so each run installs fresh.
    // Host/Content is left absent so that cp -r creates it as a copy of floor.
    engine.ClearLists();
    for (const char* folder : {"Host", "Store", "floor"}) fs::remove_all(machine.posix(folder));
    for (const char* folder : {"Host/Extensions", "Store", "floor"})
      fs::create_directories(machine.posix(folder));
  }

  // Members are built in this order and destroyed in reverse, so ui outlives the engine that holds
  // its address.
  testsupport::FakeMachine machine;
  testsupport::TestProduct host{u"Lumen 11"};
  AcceptingUI ui;
  CZorbPlexar engine{&ui};
  int64_t bytes = 0;
};

// A function-local static, built on the first call and reused by both benchmarks.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void Install(benchmark::State& state) {
  Fixture& f = Shared();
  const CString package(f.machine.colon("Tool.yxp").c_str());
  for (auto _ : state) {
    // The reset's deletions stay out of the measured time.
    state.PauseTiming();
    f.Reset();
    state.ResumeTiming();
    CZorbProduct* slot = &f.host;
    CZorbExtension* replaced = nullptr;
    CZorbExtension* clone = nullptr;
    CZorbExtensionProduct chosen;
    bool licence = true, accepted = true, retry = true;
    int restart = 0;
    CString chosenName, primaryName;
    const bool fresh = true;
    if (!f.engine.InstallExtension(&slot, package, &replaced, false, fresh, true, restart, false,
                                   false, true, licence, 30, nullptr, &clone, nullptr, &chosen,
                                   &accepted, &chosenName, &primaryName, &retry))
      state.SkipWithError("install failed");
    // The clone comes back through an out-parameter and is deleted on each pass; deleting a null
    // pointer does nothing.
    delete clone;
  }
  state.SetBytesProcessed(state.iterations() * f.bytes);
}
// Real time is used so that both benchmarks count wall time, which includes the time spent in the
// child unzip and cp processes.
BENCHMARK(Install)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: unzip into a folder, then copy that tree into the host.
void UnzipAndCopy(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    f.Reset();
    state.ResumeTiming();
    if (benchdata::Run(
            {"unzip", "-q", f.machine.posix("Tool.yxp"), "-d", f.machine.posix("floor")}) != 0)
      state.SkipWithError("unzip failed");
    // Host/Content does not exist after Reset, so cp -r copies floor under that name, which gives
    // Host/Content/folderN as the install does.
    if (benchdata::Run({"cp", "-r", f.machine.posix("floor"), f.machine.posix("Host/Content")}) !=
        0)
      state.SkipWithError("cp -r failed");
  }
  state.SetBytesProcessed(state.iterations() * f.bytes);
}
BENCHMARK(UnzipAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
