// Removing an installed extension of 1,000, 4,000 and 16,000 small files,
// all in one folder or 25 to a folder, from a host of the fake machine,
// beside the floors measured in the same run on the same tree: a copy of
// the tree aside then both trees deleted (what a removal that keeps a saved
// copy must at least do), and a move aside then the delete. The goals: the
// time per file flat over the three sizes, and the removal within 2x of
// the copy floor.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "bench/support/AcceptingUI.h"
#include "bench/support/BenchData.h"
#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionProduct.h"
#include "foundation/AppGlobals.h"
#include "foundation/CZorbOS.h"
#include "testsupport/FakeMachine.h"
#include "testsupport/TestProduct.h"
#include "transaction/CZorbPlexarUI.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPerFolder = 25;

using bench::AcceptingUI;

// A package of count files of about 1 KB, in one folder or spread.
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
    if (benchdata::Run({"zip", "-q", "-r", "-y", machine.posix("Tool.yxp"), "."}, src) != 0)
      std::abort();
    fs::remove_all(src);

    host.m_installFolder = machine.colon("Host") + u":";
    host.m_extensionsFolder = machine.colon("Host/Extensions");
    host.m_pxStorePath = CString(machine.colon("Store").c_str());
    engine.m_systemTokens.SetAt(u"hostfolder", CString(machine.colon("Host").c_str()) + u":");
    engine.m_products.push_back(&host);
  }
  ~Fixture() {
    engine.ClearLists();
    engine.m_products.clear();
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

Fixture& Shared(int count, bool spread) {
  static std::map<std::pair<int, bool>, std::unique_ptr<Fixture>> fixtures;
  auto& fixture = fixtures[{count, spread}];
  if (!fixture) fixture = std::make_unique<Fixture>(count, spread);
  return *fixture;
}

void Remove(benchmark::State& state) {
  Fixture& f = Shared(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    CZorbExtension* installed = f.Install();
    state.ResumeTiming();
    int restart = 0;
    if (installed == nullptr ||
        f.engine.UninstallExtension(&f.host, installed, true, false, true, true, false, restart,
                                    true, 30, false, false) != 0)
      state.SkipWithError("install or removal failed");
  }
  state.counters["per_file_us"] = benchmark::Counter(
      static_cast<double>(state.iterations() * f.files),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

// The floors on the installed tree: "cp -r" aside, or "mv" aside, then
// "rm -rf" of what is left.
void Floor(benchmark::State& state, bool copy) {
  Fixture& f = Shared(static_cast<int>(state.range(0)), state.range(1) != 0);
  const std::string content = f.machine.posix("Host/Content");
  const std::string aside = f.machine.posix("aside");
  for (auto _ : state) {
    state.PauseTiming();
    if (f.Install() == nullptr) state.SkipWithError("install failed");
    state.ResumeTiming();
    const int moved = copy ? benchdata::Run({"cp", "-r", content, aside})
                           : benchdata::Run({"mv", content, aside});
    if (moved != 0 || benchdata::Run({"rm", "-rf", content, aside}) != 0)
      state.SkipWithError("the floor failed");
  }
  state.counters["per_file_us"] = benchmark::Counter(
      static_cast<double>(state.iterations() * f.files),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
void CopyAsideAndDelete(benchmark::State& state) {
  Floor(state, true);
}
void MoveAsideAndDelete(benchmark::State& state) {
  Floor(state, false);
}

// {files, spread over folders}.
// 1,000, 4,000 and 16,000 files, in one folder and spread over folders.
void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"files", "spread"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
  for (int spread : {0, 1})
    for (int files : {1000, 4000, 16000}) b->Args({files, spread});
}
BENCHMARK(Remove)->Apply(Sizes);
BENCHMARK(CopyAsideAndDelete)->Apply(Sizes);
BENCHMARK(MoveAsideAndDelete)->Apply(Sizes);

}  // namespace
