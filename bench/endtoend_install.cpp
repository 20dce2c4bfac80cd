// Installing and enabling through the command line on the sample machine,
// beside the standard tools in the same run: `unzip -q` of the same package
// into a folder, then `cp -r` of its files into the host's folder. Goal:
// within 1.5 times. The package is made by the program itself (stored
// mimetype first); 1,000 to 16,000 files of about 5 KB, 25 a folder or all
// in one. The cost per file (us_per_file) must stay flat across the sizes.
// Each install also carries the start of a run (the program's own, the
// validator's and the unpacker's), the same for one file as for thousands:
// a one-file package of the same layout is installed beside each size
// (start_ms), and us_per_file_beyond_start is what each further file costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/SampleMachine.h"

namespace {

using benchdata::Quote;
using benchdata::SampleMachine;

// The best of the program's runs of a size and of one file beside it.
struct Start {
  double best = 0;
  double single = 0;
  void Program(double ms) { best = best == 0 ? ms : std::min(best, ms); }
  void Single(double ms) { single = single == 0 ? ms : std::min(single, ms); }
  void Report(benchmark::State& state, int64_t files) const {
    if (files <= 1 || single == 0) return;
    state.counters["start_ms"] = single;
    state.counters["us_per_file_beyond_start"] =
        (best - single) * 1000.0 / static_cast<double>(files - 1);
  }
};

benchdata::Timed Floor(const SampleMachine& m, const std::string& package) {
  const std::string unpacked = m.Work() + "/unpacked";
  const std::string target = m.Loomwright() + "/Floor";
  const benchdata::Timed run =
      m.Shell("unzip -q " + Quote(package) + " -d " + Quote(unpacked) + " && cp -r " +
              Quote(unpacked + "/files") + " " + Quote(target));
  m.Remove(unpacked);
  m.Remove(target);
  return run;
}

void Install(benchmark::State& state) {
  SampleMachine& m = SampleMachine::Get();
  benchdata::LabelPinning(state, m);
  const SampleMachine::Bulk& bulk =
      m.BulkExtension(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::string package = m.Package(bulk);
  const SampleMachine::Bulk& one = m.BulkExtension(1, static_cast<int>(state.range(1)));
  const std::string onePackage = m.Package(one);
  if (package.empty() || onePackage.empty())
    return state.SkipWithError("the program could not make the package");
  benchdata::SideBySide sides;
  Start start;
  bool floorFirst = false;
  for (auto _ : state) {
    if (floorFirst) sides.Floor("unzip_cp", Floor(m, package));
    const benchdata::Timed installed = m.Run({"install", package});
    if (installed.exitCode != 0)
      return state.SkipWithError(("the install failed: " + installed.errorOutput).c_str());
    sides.Program(installed);
    start.Program(installed.ms);
    if (!floorFirst) sides.Floor("unzip_cp", Floor(m, package));
    floorFirst = !floorFirst;
    if (m.Run({"remove", bulk.name}).exitCode != 0)
      return state.SkipWithError("the removal between runs failed");
    // On the same machine as the size's own run, no other extension there.
    const benchdata::Timed single = m.Run({"install", onePackage});
    if (single.exitCode != 0 || m.Run({"remove", one.name}).exitCode != 0)
      return state.SkipWithError("the one-file install beside it failed");
    start.Single(single.ms);
    sides.Report(state);
  }
  sides.ReportPerFile(state, state.range(0));
  start.Report(state, state.range(0));
  state.SetBytesProcessed(state.iterations() * bulk.bytes);
}
// Files, files a folder: the goal's size, then the flatness sizes spread
// and in one folder.
void Sizes(benchmark::internal::Benchmark* bench) {
  for (const auto& [files, perFolder] : std::vector<std::pair<int, int>>{{10000, 25},
                                                                         {1000, 25},
                                                                         {4000, 25},
                                                                         {16000, 25},
                                                                         {1000, 1000},
                                                                         {4000, 4000},
                                                                         {16000, 16000}})
    bench->Args({files, perFolder});
  bench->ArgNames({"files", "per_folder"})
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
}
BENCHMARK(Install)->Apply(Sizes);

// Enabling a disabled extension; disabling it again is left out of the
// time.
void Enable(benchmark::State& state) {
  SampleMachine& m = SampleMachine::Get();
  benchdata::LabelPinning(state, m);
  const SampleMachine::Bulk& bulk =
      m.BulkExtension(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::string package = m.Package(bulk);
  if (package.empty()) return state.SkipWithError("the program could not make the package");
  if (m.Run({"install", package}).exitCode != 0) return state.SkipWithError("the install failed");
  benchdata::SideBySide sides;
  bool floorFirst = false;
  for (auto _ : state) {
    if (m.Run({"disable", bulk.name}).exitCode != 0)
      return state.SkipWithError("disabling it failed");
    if (floorFirst) sides.Floor("unzip_cp", Floor(m, package));
    const benchdata::Timed enabled = m.Run({"enable", bulk.name});
    if (enabled.exitCode != 0)
      return state.SkipWithError(("enabling failed: " + enabled.errorOutput).c_str());
    sides.Program(enabled);
    if (!floorFirst) sides.Floor("unzip_cp", Floor(m, package));
    floorFirst = !floorFirst;
    sides.Report(state);
  }
  (void)m.Run({"remove", bulk.name});
  sides.ReportPerFile(state, state.range(0));
  state.SetBytesProcessed(state.iterations() * bulk.bytes);
}
BENCHMARK(Enable)->Apply(Sizes);

}  // namespace
