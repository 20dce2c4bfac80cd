// What Nimbrel adds to every install of a YXP package: its whole run on an
// unsigned package of one file, fed its request on standard input as the
// program feeds it, beside /bin/true fed the same request the same way, in
// the same run. The package is made at start in a temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/BenchData.h"
#include "bench/support/SideBySide.h"

namespace {

namespace fs = std::filesystem;

struct Request {
  Request() {
    std::string pattern = (fs::temp_directory_path() / "plexar-bench-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    const fs::path tree = fs::path(folder) / "One";
    fs::create_directories(tree / "Files");
    std::ofstream(tree / "Files" / "one.txt", std::ios::binary) << "one file\n";
    const std::string package = folder + "/One.yxp";
    made = benchdata::ZipAsThePackerDoes(tree.string(), package) == 0;
    // The suppress flag, the package kind, the name and the package.
    file = folder + "/request";
    std::ofstream(file, std::ios::binary) << std::string(
                                                 "0\0"
                                                 "0\0"
                                                 "One\0",
                                                 8)
                                          << package << std::string(1, '\0');
  }
  ~Request() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::string folder;
  std::string file;
  bool made = false;
};

void UnsignedPackage(benchmark::State& state) {
  static Request request;
  if (!request.made) return state.SkipWithError("the package could not be made with zip");
  state.SetLabel(benchdata::PinToOneCpu() ? "pinned" : "not pinned");
  const std::string input = " < " + benchdata::Quote(request.file);
  benchdata::SideBySide sides;
  bool floorFirst = false;
  auto floor = [&] { sides.Floor("true", benchdata::TimeShell("/bin/true" + input)); };
  for (auto _ : state) {
    if (floorFirst) floor();
    const benchdata::Timed run = benchdata::TimeShell(benchdata::Quote(PLEXAR_NIMBREL) + input);
    if (run.exitCode != 0 || run.output.find("the package is not signed") == std::string::npos)
      return state.SkipWithError(
          ("Nimbrel did not find the package unsigned: " + run.output + run.errorOutput).c_str());
    sides.Program(run);
    if (!floorFirst) floor();
    floorFirst = !floorFirst;
    sides.Report(state);
  }
}
BENCHMARK(UnsignedPackage)->Iterations(200)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
