// Removal and disabling through the command line on the sample machine,
// beside the standard tools in the same run: a copy of the installed tree
// moved aside by `cp -r` and both deleted by `rm -rf` (a backup that is a
// copy), and by `mv` and `rm -rf` (a backup that is a rename). Goals: within
// 2 times the first floor, aiming at the second. 10,000 files of about
// 5 KB, 25 a folder; then 1,000, 4,000 and 16,000 spread and in one folder,
// whose cost per file (us_per_file) must stay flat.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/SampleMachine.h"

namespace {

using benchdata::Quote;
using benchdata::SampleMachine;

// Two copies of the installed tree beside it, for the floors.
bool CopiesForTheFloors(const SampleMachine& m, const std::string& installed) {
  const std::string copy = m.Work() + "/floor";
  m.Remove(copy + "1");
  m.Remove(copy + "2");
  return m.Shell("cp -r " + Quote(installed) + " " + Quote(copy + "1") + " && cp -r " +
                 Quote(installed) + " " + Quote(copy + "2"))
             .exitCode == 0;
}

void TimeFloors(const SampleMachine& m, benchdata::SideBySide& sides) {
  const std::string copy = Quote(m.Work() + "/floor1");
  const std::string renamed = Quote(m.Work() + "/floor2");
  sides.Floor("cp_rm", m.Shell("cp -r " + copy + " " + copy + ".aside && rm -rf " + copy + " " +
                               copy + ".aside"));
  sides.Floor("mv_rm",
              m.Shell("mv " + renamed + " " + renamed + ".aside && rm -rf " + renamed + ".aside"));
}

void Remove(benchmark::State& state) {
  SampleMachine& m = SampleMachine::Get();
  benchdata::LabelPinning(state, m);
  const SampleMachine::Bulk& bulk =
      m.BulkExtension(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::string package = m.Package(bulk);
  if (package.empty()) return state.SkipWithError("the program could not make the package");
  const std::string installed = m.Loomwright() + "/" + bulk.name;
  benchdata::SideBySide sides;
  bool floorFirst = false;
  for (auto _ : state) {
    if (m.Run({"install", package}).exitCode != 0) return state.SkipWithError("the install failed");
    if (!CopiesForTheFloors(m, installed)) return state.SkipWithError("the floor's copy failed");
    if (floorFirst) TimeFloors(m, sides);
    const benchdata::Timed removed = m.Run({"remove", bulk.name});
    if (removed.exitCode != 0 || std::filesystem::exists(installed))
      return state.SkipWithError(("the removal failed: " + removed.errorOutput).c_str());
    sides.Program(removed);
    if (!floorFirst) TimeFloors(m, sides);
    floorFirst = !floorFirst;
    sides.Report(state);
  }
  sides.ReportPerFile(state, state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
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
BENCHMARK(Remove)->Apply(Sizes);

// Disabling an installed extension; enabling it again is left out of the
// time.
void Disable(benchmark::State& state) {
  SampleMachine& m = SampleMachine::Get();
  benchdata::LabelPinning(state, m);
  const SampleMachine::Bulk& bulk =
      m.BulkExtension(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::string package = m.Package(bulk);
  if (package.empty()) return state.SkipWithError("the program could not make the package");
  const std::string installed = m.Loomwright() + "/" + bulk.name;
  if (m.Run({"install", package}).exitCode != 0) return state.SkipWithError("the install failed");
  benchdata::SideBySide sides;
  bool floorFirst = false;
  for (auto _ : state) {
    if (!CopiesForTheFloors(m, installed)) return state.SkipWithError("the floor's copy failed");
    if (floorFirst) TimeFloors(m, sides);
    const benchdata::Timed disabled = m.Run({"disable", bulk.name});
    if (disabled.exitCode != 0 || std::filesystem::exists(installed))
      return state.SkipWithError(("disabling failed: " + disabled.errorOutput).c_str());
    sides.Program(disabled);
    if (!floorFirst) TimeFloors(m, sides);
    floorFirst = !floorFirst;
    if (m.Run({"enable", bulk.name}).exitCode != 0)
      return state.SkipWithError("enabling it again failed");
    sides.Report(state);
  }
  (void)m.Run({"remove", bulk.name});
  sides.ReportPerFile(state, state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Disable)->Apply(Sizes);

}  // namespace
