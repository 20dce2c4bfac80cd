#pragma once

// The end-to-end benchmarks: the built program on a sample machine beside
// the standard tools doing the same work, both sides timed from outside,
// alternating in one run, the minimum of each side kept.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace benchdata {

// Pins this process (and so every program it starts) to one CPU: the one
// PLEXAR_BENCH_CPU names, else the last this process may use. False when
// the machine does not allow it; the figures then say so.
bool PinToOneCpu();

// Wall-clock milliseconds of one program run from start to exit, and the
// CPU time (user and system) it and its children took: on a machine others
// load, the CPU time is the steadier figure.
struct Timed {
  int exitCode = -1;
  double ms = 0;
  double cpuMs = 0;
  // The program's peak resident memory in KiB (its own and its waited-for
  // children's largest), where the run measured it; else 0.
  long peakKb = 0;
  std::string output;
  std::string errorOutput;
};
Timed Time(const std::vector<std::string>& arguments, const std::string& folder = {});
// The same, measuring the program's peak memory too: its output goes to
// files, and it runs in this process's group.
Timed TimeWithPeak(const std::vector<std::string>& arguments, const std::string& folder = {});
// A shell line run by /bin/sh, for floors made of two tools.
Timed TimeShell(const std::string& line, const std::string& folder = {});
// Quotes a path for a shell line.
std::string Quote(const std::string& text);

// The minimum of each side over the runs; reported as counters: the two
// minimums in milliseconds and their ratio (program over floor); for runs
// given as Timed also the minimum CPU times (cpu_*) and their ratio (xcpu_*),
// and the peak memory in MiB (peak_mb_*) of the last run that measured it.
class SideBySide {
 public:
  void Program(double ms);
  void Floor(const std::string& name, double ms);
  void Program(const Timed& run);
  void Floor(const std::string& name, const Timed& run);
  // Sets the iteration's manual time to the program's last run.
  void Report(benchmark::State& state) const;
  // The best of each side per file in microseconds (us_per_file,
  // <floor>_us_per_file), to compare sizes with each other.
  void ReportPerFile(benchmark::State& state, int64_t files) const;

 private:
  double m_program = 0;
  double m_programCpu = 0;
  double m_programPeakMb = 0;
  double m_last = 0;
  std::vector<std::pair<std::string, double>> m_floors;
  std::vector<std::pair<std::string, double>> m_floorsCpu;
  std::vector<std::pair<std::string, double>> m_floorsPeakMb;
};

// An extension of many files for the sample web host: the files under
// <folder>/files/dNNN/ (perFolder a folder, about 5 KB each, text and
// noise mixed, as extensions ship them) and its description <folder>/<name>.kxi
// putting them under $loomwright/<name>/. Returns the bytes written.
int64_t WriteBulkExtension(const std::string& folder, const std::string& name, int files,
                           int perFolder);

}  // namespace benchdata
