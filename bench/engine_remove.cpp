// Removing an installed extension of 1,000, 4,000 and 16,000 small files,
// all in one folder or 25 to a folder, from a host of the fake machine,
// beside the floors measured in the same run on the same tree, the sides
// alternating: a copy of the tree aside then both trees deleted (what a
// removal that keeps a saved copy must at least do), and a move aside then
// the delete. The goals: the time per file flat over the three sizes, and
// the removal within 2x of the copy floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/AcceptingUI.h"
#include "bench/support/BenchData.h"
#include "bench/support/SideBySide.h"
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

constexpr int kPerFolder = 25;

using bench::AcceptingUI;

// A package of count files of about 1 KB, in one folder or spread, made as
// the program makes one.
struct Fixture {
  Fixture(int count, bool spread) : files(count) {
    gAppPath = std::string(PLEXAR_BINARY_DIR) + "/Plexar.app/Contents/Resources";
    const std::string src = machine.posix("src");
    std::mt19937 rng(static_cast<unsigned>(count));
    std::string entries;
    for (int i = 0; i < count; ++i) {
      const std::string folder = spread ? "folder" + std::to_string(i / kPerFolder) : "all";
      const std::string name = folder + "/file" + std::to_string(i) + ".js";
      fs::create_directories(src + "/" + folder);
      std::ofstream(src + "/" + name, std::ios::binary) << benchdata::Text(rng, 1000);
      entries += "\t\t<file source=\"" + name + "\" destination=\"$hostfolder/Content/" + folder +
                 "\" />\n";
    }
    std::ofstream(src + "/Tool.kxi")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<quillory-extension name=\"Tool\" version=\"1.0\" type=\"command\">\n"
           "\t<author name=\"Vesko\" />\n"
           "\t<products>\n\t\t<product name=\"Lumen 11\" version=\"11\" primary=\"true\" />\n"
           "\t</products>\n\t<files>\n"
        << entries << "\t</files>\n</quillory-extension>\n";
    if (benchdata::ZipAsThePackerDoes(src, machine.posix("Tool.yxp")) != 0) std::abort();
    fs::remove_all(src);

    host.m_installFolder = machine.colon("Host") + u":";
    host.m_extensionsFolder = machine.colon("Host/Extensions");
    host.m_pxStorePath = CString(machine.colon("Store").c_str());
    EngineAccess::systemTokens(engine).SetAt(u"hostfolder",
                                             CString(machine.colon("Host").c_str()) + u":");
    EngineAccess::products(engine).push_back(&host);
  }
  ~Fixture() {
    engine.ClearLists();
    EngineAccess::products(engine).clear();
  }

  // The host with the extension installed; null when the install failed.
  CZorbExtension* Install() {
    engine.ClearLists();
    for (const char* folder : {"Host", "Store", "aside"}) fs::remove_all(machine.posix(folder));
    for (const char* folder : {"Host/Extensions", "Store"})
      fs::create_directories(machine.posix(folder));
    CZorbProduct* slot = &host;
    CZorbExtension* replaced = nullptr;
    CZorbExtensionProduct chosen;
    bool licence = true, accepted = true, retry = true;
    int restart = 0;
    CString chosenName, primaryName;
    return engine.InstallExtension(&slot, CString(machine.colon("Tool.yxp").c_str()), &replaced,
                                   false, true, true, restart, false, false, true, licence, 30,
                                   nullptr, nullptr, nullptr, &chosen, &accepted, &chosenName,
                                   &primaryName, &retry);
  }

  const int files;
  testsupport::FakeMachine machine;
  testsupport::TestProduct host{u"Lumen 11"};
  AcceptingUI ui;
  CZorbPlexar engine{&ui};
};

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The removal and both floors on the same installed tree, alternating in one
// run; the minimum of each side is kept. Each run lays out its own machine:
// only one fake machine may live at a time.
void Remove(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)), state.range(1) != 0);
  const std::string content = f.machine.posix("Host/Content");
  const std::string aside = f.machine.posix("aside");
  benchdata::SideBySide sides;
  auto floors = [&]() -> bool {
    for (const bool copy : {true, false}) {
      if (f.Install() == nullptr) return false;
      const auto start = std::chrono::steady_clock::now();
      const int moved = copy ? benchdata::Run({"cp", "-r", content, aside})
                             : benchdata::Run({"mv", content, aside});
      if (moved != 0 || benchdata::Run({"rm", "-rf", content, aside}) != 0) return false;
      sides.Floor(copy ? "cp_rm" : "mv_rm", MsSince(start));
    }
    return true;
  };
  bool floorFirst = false;
  double best = 0;
  for (auto _ : state) {
    if (floorFirst && !floors()) return state.SkipWithError("the floor failed");
    CZorbExtension* installed = f.Install();
    if (installed == nullptr) return state.SkipWithError("the install failed");
    int restart = 0;
    const auto start = std::chrono::steady_clock::now();
    if (f.engine.UninstallExtension(
            &f.host, installed,
            UninstallRequest{
                .deleteStoreCopies = false, .restartNeeded = &restart, .notifyHost = false}) != 0)
      return state.SkipWithError("the removal failed");
    const double ms = MsSince(start);
    sides.Program(ms);
    best = best == 0 ? ms : std::min(best, ms);
    if (!floorFirst && !floors()) return state.SkipWithError("the floor failed");
    floorFirst = !floorFirst;
    sides.Report(state);
  }
  state.counters["per_file_us"] = 1000.0 * best / f.files;
}

// {files, spread over folders}: 1,000, 4,000 and 16,000 files, in one
// folder and spread over folders.
void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"files", "spread"})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
  for (int spread : {0, 1})
    for (int files : {1000, 4000, 16000}) b->Args({files, spread});
}
BENCHMARK(Remove)->Apply(Sizes);

}  // namespace
