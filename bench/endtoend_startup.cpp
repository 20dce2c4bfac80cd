// Start-up through the command line on the sample machine, beside
// /bin/true and beside a program that loads the same shared libraries and
// does nothing (/bin/true plus the dynamic loading), in the same run. Goals: `--help` and a bad
// command line within 2 times /bin/true plus the loading; `list` on a machine without extensions
// within 10 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/SampleMachine.h"

namespace {

using benchdata::SampleMachine;

double Loading() {
  return benchdata::Time({PLEXAR_STARTUP_FLOOR}).ms;
}

void Startup(benchmark::State& state, const std::vector<std::string>& arguments,
             int expectedStatus) {
  SampleMachine& m = SampleMachine::Get();
  benchdata::LabelPinning(state, m);
  benchdata::SideBySide sides;
  bool floorFirst = false;
  auto floors = [&] {
    sides.Floor("true", benchdata::Time({"/bin/true"}));
    sides.Floor("loading", Loading());
  };
  for (auto _ : state) {
    if (floorFirst) floors();
    const benchdata::Timed run = m.Run(arguments);
    if (run.exitCode != expectedStatus)
      return state.SkipWithError(
          ("unexpected exit status " + std::to_string(run.exitCode) + ": " + run.errorOutput)
              .c_str());
    sides.Program(run);
    if (!floorFirst) floors();
    floorFirst = !floorFirst;
    sides.Report(state);
  }
}

void Help(benchmark::State& state) {
  Startup(state, {"--help"}, 0);
}
BENCHMARK(Help)->Iterations(100)->Unit(benchmark::kMillisecond)->UseManualTime();

void BadLine(benchmark::State& state) {
  Startup(state, {"--no-such-option"}, 2);
}
BENCHMARK(BadLine)->Iterations(100)->Unit(benchmark::kMillisecond)->UseManualTime();

void ListEmpty(benchmark::State& state) {
  Startup(state, {"list"}, 0);
}
BENCHMARK(ListEmpty)->Iterations(100)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
