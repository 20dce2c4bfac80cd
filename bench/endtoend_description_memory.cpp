// Memory of an install through the command line against the size of its
// description: a bare description of 100,000 file entries, a little under
// the 16 MiB a description may hold, every entry left out by its version
// range, so that what is measured is the description itself and not the
// files. Its copies kept in the store come out larger than the limit, so
// the install is refused at the end, after every phase ran. Beside it the
// program's own floor: `list` on the same machine. The figures are the
// peak resident bytes of each run (counters); the times mean little.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/SampleMachine.h"

namespace {

using benchdata::SampleMachine;

constexpr int kEntries = 100000;

// The description, written once in the work folder; its size in bytes.
int64_t WriteDescription(const std::string& path) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<quillory-extension name=\"Many Entries\" version=\"1.0.0\" id=\"com.example.many\" "
      "type=\"command\">\n\t<author name=\"Plexar\" />\n\t<products>\n"
      "\t\t<product name=\"Loomwright\" version=\"11\" primary=\"true\" />\n\t</products>\n"
      "\t<files>\n";
  for (int i = 0; i < kEntries; ++i) {
    char n[16];
    std::snprintf(n, sizeof n, "%06d", i);
    text += std::string("\t\t<file source=\"tools/section-") + n + "/a-somewhat-longer-file-" + n +
            ".htm\" destination=\"$loomwright/Commands/Tools/Section " + n +
            "\" minversion=\"99\" />\n";
  }
  text += "\t</files>\n</quillory-extension>\n";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return static_cast<int64_t>(text.size());
}

// The peak resident bytes of the program run with these arguments, -1 when
// it could not be run. A child of its own runs it, so that the peak of the
// children it reads is this run's alone.
int64_t PeakOf(const SampleMachine& m, const std::vector<std::string>& arguments) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    close(fds[0]);
    (void)m.Run(arguments);
    struct rusage usage {};
    int64_t peak = getrusage(RUSAGE_CHILDREN, &usage) == 0 ? usage.ru_maxrss * 1024 : -1;
    const ssize_t written = write(fds[1], &peak, sizeof peak);
    _exit(written == sizeof peak ? 0 : 1);
  }
  close(fds[1]);
  int64_t peak = -1;
  if (read(fds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return peak;
}

void InstallPeak(benchmark::State& state) {
  SampleMachine& m = SampleMachine::Get();
  benchdata::LabelPinning(state, m);
  const std::string description = m.Work() + "/ManyEntries.kxi";
  const double bytes = static_cast<double>(WriteDescription(description));
  int64_t install = -1;
  int64_t floor = -1;
  for (auto _ : state) {
    install = PeakOf(m, {"install", description});
    floor = PeakOf(m, {"list"});
  }
  (void)m.Run({"remove", "Many Entries"});
  m.Remove(description);
  if (install < 0 || floor < 0) return state.SkipWithError("a run could not be measured");
  state.counters["description_bytes"] = bytes;
  state.counters["install_peak_mb"] = static_cast<double>(install) / (1 << 20);
  state.counters["list_peak_mb"] = static_cast<double>(floor) / (1 << 20);
  state.counters["install_peak_per_byte"] = static_cast<double>(install) / bytes;
  state.counters["above_floor_per_byte"] = static_cast<double>(install - floor) / bytes;
}
BENCHMARK(InstallPeak)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
