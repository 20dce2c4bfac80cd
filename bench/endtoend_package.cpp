// Packaging through the command line on the sample machine, beside
// `zip -r -q` of the same folder in the same run. Goal: within 1.5 times.
// 1,000 to 16,000 files of about 5 KB, 25 a folder or all in one; the cost
// per file (us_per_file) must stay flat across the sizes.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/SampleMachine.h"

namespace {

using benchdata::Quote;
using benchdata::SampleMachine;

void Package(benchmark::State& state) {
  SampleMachine& m = SampleMachine::Get();
  benchdata::LabelPinning(state, m);
  const SampleMachine::Bulk& bulk =
      m.BulkExtension(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::string made = m.Work() + "/made.yxp";
  const std::string zipped = m.Work() + "/zipped.zip";
  benchdata::SideBySide sides;
  bool floorFirst = false;
  auto floor = [&] {
    sides.Floor("zip",
                m.Shell("cd " + Quote(bulk.folder) + " && zip -r -q " + Quote(zipped) + " ."));
    m.Remove(zipped);
  };
  for (auto _ : state) {
    if (floorFirst) floor();
    const benchdata::Timed packaged = m.Run({"package", bulk.description, made});
    if (packaged.exitCode != 0)
      return state.SkipWithError(("packaging failed: " + packaged.errorOutput).c_str());
    sides.Program(packaged);
    if (!floorFirst) floor();
    floorFirst = !floorFirst;
    m.Remove(made);
    sides.Report(state);
  }
  sides.ReportPerFile(state, state.range(0));
  state.SetBytesProcessed(state.iterations() * bulk.bytes);
}
BENCHMARK(Package)
    ->ArgNames({"files", "per_folder"})
    ->Args({10000, 25})
    ->Args({1000, 25})
    ->Args({4000, 25})
    ->Args({16000, 25})
    ->Args({1000, 1000})
    ->Args({4000, 4000})
    ->Args({16000, 16000})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
