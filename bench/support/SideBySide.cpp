/*
 * Times child programs for the side-by-side benchmarks and keeps the best results. Time and
 * TimeShell start a child through runProcess and take its CPU time from the change in this
 * process's totals for its children. TimeWithPeak forks and waits for the child itself, so that
 * the child's own rusage also gives its peak memory. SideBySide holds the least wall and CPU
 * milliseconds of the program and of each named floor, and Report turns them into counters and
 * ratios. PinToOneCpu and WriteBulkExtension ready the machine and the inputs before any timing.
 */
#include "bench/support/SideBySide.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench/support/BenchData.h"
#include "platform/os/Process.h"

namespace benchdata {

namespace fs = std::filesystem;

bool PinToOneCpu() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  int cpu = -1;
  if (const char* chosen = std::getenv("PLEXAR_BENCH_CPU")) cpu = std::atoi(chosen);
  // PLEXAR_BENCH_CPU is used only if it names an allowed CPU. Otherwise the loop keeps overwriting
  // cpu, so the highest allowed CPU wins: with CPUs 0 to 3 allowed and the variable unset or set
  // to 9, the process is pinned to CPU 3.
  if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed))
    for (int i = 0; i < CPU_SETSIZE; ++i)
      if (CPU_ISSET(i, &allowed)) cpu = i;
  if (cpu < 0) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}

namespace {

// Sums user and system time of the children reaped so far, in milliseconds, and gives 0 if
// getrusage fails. The total only grows, so callers take the difference around one run.
double ChildrenCpuMs() {
  rusage usage{};
  if (getrusage(RUSAGE_CHILDREN, &usage) != 0) return 0;
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Keeps the least value per name by a linear search. A new name is appended, so names stay in the
// order they were first seen.
void KeepLeast(std::vector<std::pair<std::string, double>>& sides, const std::string& name,
               double value) {
  for (auto& [known, best] : sides)
    if (known == name) {
      best = std::min(best, value);
      return;
    }
  sides.emplace_back(name, value);
}

}  // namespace

Timed Time(const std::vector<std::string>& arguments, const std::string& folder) {
  platform::SpawnOptions options;
  options.arguments = arguments;
  options.workingFolder = folder;
  // The difference counts every child reaped between the two readings, not only this one.
  const double cpuBefore = ChildrenCpuMs();
  const auto start = std::chrono::steady_clock::now();
  platform::SpawnResult result = platform::runProcess(options);
  Timed timed;
  timed.ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  timed.cpuMs = ChildrenCpuMs() - cpuBefore;
  timed.exitCode = result.startError == 0 ? result.exitCode : -1;
  timed.output = std::move(result.output);
  timed.errorOutput = std::move(result.errorOutput);
  return timed;
}

namespace {

// What an unlinked file holds, from its start.
std::string ReadBack(std::FILE* file) {
  std::string text;
  // The child wrote through a descriptor sharing this file's offset, which now sits at the end, so
  // the file is rewound before reading. Closing the file here ends the caller's ownership of it.
  std::rewind(file);
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, got);
  std::fclose(file);
  return text;
}

}  // namespace

Timed TimeWithPeak(const std::vector<std::string>& arguments, const std::string& folder) {
  Timed timed;
  // Empty arguments, or temporary files that cannot be made, return a Timed left at its defaults
  // without starting anything.
  if (arguments.empty()) return timed;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (!out || !err) {
    if (out) std::fclose(out);
    if (err) std::fclose(err);
    return timed;
  }
  // Only the copies on 1 and 2 reach the program.
  (void)::fcntl(::fileno(out), F_SETFD, FD_CLOEXEC);
  (void)::fcntl(::fileno(err), F_SETFD, FD_CLOEXEC);
  std::vector<char*> line;
  // The pointers borrow from arguments, which outlives the exec. The cast only fits the type
  // execvp takes.
  for (const std::string& argument : arguments) line.push_back(const_cast<char*>(argument.c_str()));
  line.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    // A failure in any step of the setup ends the child with 127 through _exit, which skips the
    // exit handlers and the stdio buffers copied from this process.
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(::fileno(out), 1) < 0 ||
        ::dup2(::fileno(err), 2) < 0 || (!folder.empty() && ::chdir(folder.c_str()) != 0))
      ::_exit(127);
    ::execvp(line[0], line.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  pid_t waited = -1;
  // A failed fork skips the wait, so waited stays -1 and CPU, peak and exit code keep their
  // defaults. A wait cut short by a signal is tried again.
  if (child > 0)
    while ((waited = ::wait4(child, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
  timed.ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (waited == child) {
    const auto ms = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    timed.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    // Taken from the rusage wait4 returns for this child, in kilobytes as on Linux.
    timed.peakKb = usage.ru_maxrss;
    // A child ended by a signal gets -1.
    timed.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  timed.output = ReadBack(out);
  timed.errorOutput = ReadBack(err);
  return timed;
}

Timed TimeShell(const std::string& line, const std::string& folder) {
  return Time({"/bin/sh", "-c", line}, folder);
}

// Wraps the text in single quotes for the shell and turns each single quote inside into '\''
// (close, escaped quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void SideBySide::Program(double ms) {
  m_last = ms;
  // Zero stands for no run yet, so the first run is taken as it is and later ones only lower the
  // best. m_last keeps the latest run for Report.
  m_program = m_program == 0 ? ms : std::min(m_program, ms);
}

void SideBySide::Floor(const std::string& name, double ms) {
  KeepLeast(m_floors, name, ms);
}

void SideBySide::Program(const Timed& run) {
  Program(run.ms);
  m_programCpu = m_programCpu == 0 ? run.cpuMs : std::min(m_programCpu, run.cpuMs);
  // The peak keeps the latest run that reported one, not the largest.
  if (run.peakKb > 0) m_programPeakMb = static_cast<double>(run.peakKb) / 1024.0;
}

void SideBySide::Floor(const std::string& name, const Timed& run) {
  Floor(name, run.ms);
  KeepLeast(m_floorsCpu, name, run.cpuMs);
  // As for the program, a floor's peak is replaced by its latest reading rather than kept as a
  // maximum.
  if (run.peakKb > 0) {
    const double mb = static_cast<double>(run.peakKb) / 1024.0;
    for (auto& [known, peak] : m_floorsPeakMb)
      if (known == name) {
        peak = mb;
        return;
      }
    m_floorsPeakMb.emplace_back(name, mb);
  }
}

void SideBySide::Report(benchmark::State& state) const {
  // The latest run is given as the iteration's manual time. The ratios compare best to best: a
  // program at 130 ms beside a floor at 100 ms gives x_ of 1.3, and an unknown floor of 0 gives 0.
  state.SetIterationTime(m_last / 1000.0);
  state.counters["plexar_ms"] = m_program;
  for (const auto& [name, best] : m_floors) {
    state.counters[name + "_ms"] = best;
    state.counters["x_" + name] = best > 0 ? m_program / best : 0;
  }
  if (m_programCpu > 0) state.counters["cpu_plexar_ms"] = m_programCpu;
  for (const auto& [name, best] : m_floorsCpu) {
    state.counters["cpu_" + name + "_ms"] = best;
    state.counters["xcpu_" + name] = best > 0 ? m_programCpu / best : 0;
  }
  if (m_programPeakMb > 0) state.counters["peak_mb_plexar"] = m_programPeakMb;
  for (const auto& [name, peak] : m_floorsPeakMb) state.counters["peak_mb_" + name] = peak;
}

void SideBySide::ReportPerFile(benchmark::State& state, int64_t files) const {
  if (files <= 0) return;
  const double count = static_cast<double>(files);
  // Milliseconds times 1000 over the count: 250 ms for 2000 files is 125 microseconds a file.
  state.counters["us_per_file"] = m_program * 1000.0 / count;
  for (const auto& [name, best] : m_floors)
    state.counters[name + "_us_per_file"] = best * 1000.0 / count;
}

int64_t WriteBulkExtension(const std::string& folder, const std::string& name, int files,
                           int perFolder) {
  // Seeded by the file count, so the same count always writes the same tree. File i goes to
  // subfolder d(i / perFolder); with 25 a folder, file 30 lands in d1.
  std::mt19937 rng(static_cast<uint32_t>(files));
  std::string entries;
  int64_t bytes = 0;
  for (int i = 0; i < files; ++i) {
    const std::string sub = "d" + std::to_string(i / perFolder);
    const bool noise = rng() % 3 == 0;
    // Sizes run from 1000 to 8999 bytes. About one file in three is incompressible and named .png,
    // the rest text named .js.
    const size_t size = 1000 + rng() % 8000;
    const std::string file = "files/" + sub + "/f" + std::to_string(i) + (noise ? ".png" : ".js");
    fs::create_directories(folder + "/files/" + sub);
    std::ofstream(folder + "/" + file, std::ios::binary)
        << (noise ? Noise(rng, size) : Text(rng, size));
    bytes += static_cast<int64_t>(size);
    entries += "\t\t<file source=\"" + file + "\" destination=\"$loomwright/" + name + "/" + sub +
               "\" />\n";
  }
  // The descriptor is written after every file and lists each one with a destination ending in the
  // extension's name and its subfolder. The byte total returned counts the file contents only.
  std::ofstream(folder + "/" + name + ".kxi", std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<quillory-extension name=\""
      << name << "\" version=\"1.0.0\" id=\"com.plexar.bench." << name
      << "\" type=\"command\">\n"
         "\t<author name=\"Plexar\" />\n"
         "\t<products>\n\t\t<product name=\"Loomwright\" version=\"11\" primary=\"true\" />\n"
         "\t</products>\n\t<files>\n"
      << entries << "\t</files>\n</quillory-extension>\n";
  return bytes;
}

}  // namespace benchdata
