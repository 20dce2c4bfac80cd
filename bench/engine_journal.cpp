// What the journal of an operation costs: a 1,000-file install (as in
// engine_install) and a 10,000-file removal, each run with and without the
// journal in the same run, the two sides alternating. The goal: with the
// journal within 10% of without. The counters give both sides' mean time
// and the journal's cost in percent.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "bench/support/AcceptingUI.h"
#include "bench/support/BenchData.h"
#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionProduct.h"
#include "foundation/AppGlobals.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/FakeMachine.h"
#include "testsupport/TestProduct.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/CZorbPlexarUI.h"

using testsupport::EngineAccess;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::AcceptingUI;

// A package of files files, perFolder to a folder, of about size bytes each
// (0: the install benchmark's mix of sizes).
struct Fixture {
  // The name sets both the description's extension name and the package file. With size 0, the rng
  // draws run in the same order as in engine_install with the same seed, so Tool here gets the
  // same files. A nonzero size skips the size draws, and only the noise choice is drawn per file.
  Fixture(const std::string& name, int files, int perFolder, size_t size) {
    gAppPath = std::string(PLEXAR_BINARY_DIR) + "/Plexar.app/Contents/Resources";
    const std::string src = machine.posix("src");
    std::mt19937 rng(42);
    std::string entries;
    for (int i = 0; i < files; ++i) {
      const std::string folder = "folder" + std::to_string(i / perFolder);
      const bool noise = rng() % 3 == 0;
      size_t bytes = size;
      if (bytes == 0) {
        bytes = 1000 + rng() % 80000;
        if (rng() % 50 == 0) bytes = 150000 + rng() % 250000;
      }
      const std::string file = folder + "/file" + std::to_string(i) + (noise ? ".png" : ".js");
      fs::create_directories(src + "/" + folder);
      std::ofstream(src + "/" + file, std::ios::binary)
          << (noise ? benchdata::Noise(rng, bytes) : benchdata::Text(rng, bytes));
      entries += "\t\t<file source=\"" + file + "\" destination=\"$hostfolder/Content/" + folder +
                 "\" />\n";
    }
    std::ofstream(src + "/" + name + ".kxi")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<quillory-extension name=\""
        << name
        << "\" version=\"1.0\" type=\"command\">\n"
           "\t<author name=\"Vesko\" />\n"
           "\t<products>\n\t\t<product name=\"Lumen 11\" version=\"11\" primary=\"true\" />\n"
           "\t</products>\n\t<files>\n"
        << entries << "\t</files>\n</quillory-extension>\n";
    // The constructor has no benchmark state to skip with, so a failed package ends the program.
    if (benchdata::ZipAsThePackerDoes(src, machine.posix(name + ".yxp")) != 0) std::abort();
    package = CString(machine.colon(name + ".yxp").c_str());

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

  // Same as the install benchmark's reset, without the floor folder.
  void Reset() {
    engine.ClearLists();
    for (const char* folder : {"Host", "Store"}) fs::remove_all(machine.posix(folder));
    for (const char* folder : {"Host/Extensions", "Store"})
      fs::create_directories(machine.posix(folder));
  }

  // Returns the installed extension, or null on failure; the removal benchmark passes that pointer
  // to Remove.
  CZorbExtension* Install() {
    CZorbProduct* slot = &host;
    CZorbExtension* replaced = nullptr;
    CZorbExtension* clone = nullptr;
    CZorbExtensionProduct chosen;
    bool licence = true, accepted = true, retry = true;
    int restart = 0;
    CString chosenName, primaryName;
    const bool fresh = true;
    CZorbExtension* installed = engine.InstallExtension(
        &slot, package, &replaced, false, fresh, true, restart, false, false, true, licence, 30,
        nullptr, &clone, nullptr, &chosen, &accepted, &chosenName, &primaryName, &retry);
    delete clone;
    return installed;
  }

  // True only when UninstallExtension returns 0.
  bool Remove(CZorbExtension* extension) {
    int restart = 0;
    return engine.UninstallExtension(
               &host, extension,
               UninstallRequest{
                   .restartNeeded = &restart, .showProgress = false, .notifyHost = false}) == 0;
  }

  // Built in this order and destroyed in reverse: the engine goes before ui and host, whose
  // addresses it holds.
  testsupport::FakeMachine machine;
  testsupport::TestProduct host{u"Lumen 11"};
  AcceptingUI ui;
  CZorbPlexar engine{&ui};
  CString package;
};

// Runs one side of a pair, timed; the journal on or off for it.
template <class Work>
double Timed(bool journal, Work work) {
  // The journal switch is global, so it is set back to on after every side, whichever side ran;
  // later code always sees the journal on.
  CZorbOperationJournal::SetEnabled(journal);
  const Clock::time_point start = Clock::now();
  const bool ok = work();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  CZorbOperationJournal::SetEnabled(true);
  // A failure is signalled by -1, which callers test with seconds < 0.
  return ok ? seconds : -1;
}

// Each iteration runs one side of each kind, so dividing the totals by the iterations gives a mean
// per side. With 2.2 s with and 2.0 s without over 10 iterations: with_ms 220, without_ms 200,
// cost_pct 10.
void Report(benchmark::State& state, double with, double without) {
  const double n = static_cast<double>(state.iterations());
  state.counters["with_ms"] = with / n * 1000;
  state.counters["without_ms"] = without / n * 1000;
  // When no time was recorded without the journal, the cost is reported as 0 rather than dividing
  // by zero.
  state.counters["cost_pct"] = without > 0 ? (with / without - 1) * 100 : 0;
}

void InstallWithAndWithoutJournal(benchmark::State& state) {
  // Each run lays out its own machine: only one fake machine may live at a
  // time, and it must go before the program ends.
  Fixture f("Tool", 1000, 25, 0);
  double with = 0, without = 0;
  int round = 0;
  for (auto _ : state) {
    double pair = 0;
    // Alternating which side goes first.
    for (int side = 0; side < 2; ++side) {
      // In round 0 the journal runs first (side 0) and in round 1 second, so each side goes first
      // in half of the rounds.
      const bool journal = (side + round) % 2 == 0;
      f.Reset();
      const double seconds = Timed(journal, [&f] { return f.Install() != nullptr; });
      if (seconds < 0) state.SkipWithError("install failed");
      (journal ? with : without) += seconds;
      pair += seconds;
    }
    // The reported time per iteration is the sum of both sides, a full pair.
    state.SetIterationTime(pair);
    ++round;
  }
  Report(state, with, without);
}
BENCHMARK(InstallWithAndWithoutJournal)->Unit(benchmark::kMillisecond)->UseManualTime();

void RemoveWithAndWithoutJournal(benchmark::State& state) {
  // 10,000 files of 2,000 bytes at 100 a folder: 100 folders. The fixed size skips the size draws.
  Fixture f("Many", 10000, 100, 2000);
  double with = 0, without = 0;
  int round = 0;
  for (auto _ : state) {
    double pair = 0;
    for (int side = 0; side < 2; ++side) {
      const bool journal = (side + round) % 2 == 0;
      f.Reset();
      // Both the reset and the install stay outside Timed; only the removal is measured.
      CZorbExtension* installed = f.Install();
      if (installed == nullptr) {
        state.SkipWithError("install failed");
        // Leaves the side loop; the time of any side already run is still recorded for the pair.
        break;
      }
      const double seconds = Timed(journal, [&f, installed] { return f.Remove(installed); });
      if (seconds < 0) state.SkipWithError("removal failed");
      (journal ? with : without) += seconds;
      pair += seconds;
    }
    state.SetIterationTime(pair);
    ++round;
  }
  Report(state, with, without);
}
// Four rounds give eight removals, with the journal first in two of the rounds.
BENCHMARK(RemoveWithAndWithoutJournal)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);

}  // namespace
