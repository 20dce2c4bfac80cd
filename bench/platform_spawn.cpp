// The cost of starting a child: runProcess of a program that ends at once,
// as the unpacker (with its file-size limit) and the validator (without)
// are started, and with input for the child. Counters: page faults of this
// process and of the children per start.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "platform/os/Process.h"

namespace {

struct Faults {
  long self = 0, children = 0;
  static Faults now() {
    rusage own{}, kids{};
    ::getrusage(RUSAGE_SELF, &own);
    ::getrusage(RUSAGE_CHILDREN, &kids);
    return {own.ru_minflt + own.ru_majflt, kids.ru_minflt + kids.ru_majflt};
  }
};

void Spawn(benchmark::State& state, bool limited, bool input) {
  platform::SpawnOptions options;
  options.arguments = {"/bin/true"};
  if (limited) options.fileSizeLimit = uint64_t{1} << 30;
  if (input) options.input = "names\n";
  const Faults before = Faults::now();
  for (auto _ : state) {
    const platform::SpawnResult r = platform::runProcess(options);
    if (!r.succeeded()) state.SkipWithError("the child failed");
  }
  const Faults after = Faults::now();
  const double n = static_cast<double>(state.iterations());
  state.counters["faults_self"] = static_cast<double>(after.self - before.self) / n;
  state.counters["faults_child"] = static_cast<double>(after.children - before.children) / n;
}

void BM_Spawn(benchmark::State& state) {
  Spawn(state, false, false);
}
void BM_SpawnLimited(benchmark::State& state) {
  Spawn(state, true, false);
}
void BM_SpawnWithInput(benchmark::State& state) {
  Spawn(state, false, true);
}

BENCHMARK(BM_Spawn)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SpawnLimited)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SpawnWithInput)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
