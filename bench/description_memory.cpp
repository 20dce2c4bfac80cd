// Memory of loading a description against its size: the peak resident
// memory a load (CZorbExtension) adds, per byte of the description, for
// descriptions just under the size limit: one long name, one long name full
// of entities (which the reader escapes again), and many ordinary file entries. Beside
// it, UTF-8 expat reading the same bytes with element and attribute
// handlers. Each load runs in a child process of its own, its peak measured
// from a reset of the high-water mark, so that nothing the benchmark did
// before counts. The figures are counters; the times mean little.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "bench/support/Utf8Expat.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionXMLParser.h"
#include "platform/os/ColonPath.h"

namespace {

constexpr int64_t kLimit = CZorbExtensionXMLParser::kMaxDescriptionBytes;

enum Shape : int64_t { kLongName = 0, kLongEscapedName = 1, kManyFiles = 2 };

std::string Description(Shape shape) {
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quillory-extension name=\"";
  const std::string body =
      "\" version=\"1.0.0\" id=\"com.example.big\" type=\"command\">\n"
      "\t<products>\n\t\t<product name=\"Loomwright\" version=\"5\" primary=\"true\" />\n"
      "\t</products>\n";
  const std::string tail = "</quillory-extension>\n";
  // A little under the limit, whatever the shape.
  const size_t room = static_cast<size_t>(kLimit) - 4096;
  if (shape != kManyFiles) {
    std::string name;
    name.reserve(room);
    const std::string unit = shape == kLongName ? "Tools " : "A &amp; B ";
    while (name.size() + unit.size() < room - head.size() - body.size() - tail.size()) name += unit;
    return head + name + body + tail;
  }
  std::string out = head + "Many Files" + body;
  out += "\t<description><![CDATA[Tables & lists.\nA second line.]]></description>\n";
  out += "\t<files>\n";
  for (int i = 0; out.size() + 200 + tail.size() < room; ++i) {
    const std::string n = std::to_string(i);
    out += "\t\t<file source=\"tools/part" + n + "/file" + n +
           ".htm\" destination=\"$installfolder/Commands/Tools/Part " + n + "\" />\n";
  }
  out += "\t</files>\n" + tail;
  return out;
}

long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
  return -1;
}

// The peak resident bytes that work adds in a child of its own; -1 when it
// can't be measured (or the work failed).
int64_t PeakInChild(const std::function<bool()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    close(fds[0]);
    malloc_trim(0);
    // Resets the high-water mark to what is resident now.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long before = StatusKb("VmRSS");
    const bool ok = work();
    const long peak = StatusKb("VmHWM");
    const int64_t added = ok && before >= 0 && peak >= before ? (peak - before) * 1024 : -1;
    const ssize_t written = write(fds[1], &added, sizeof added);
    _exit(written == sizeof added ? 0 : 1);
  }
  close(fds[1]);
  int64_t added = -1;
  if (read(fds[0], &added, sizeof added) != sizeof added) added = -1;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return added;
}

void LoadPeak(benchmark::State& state) {
  const Shape shape = static_cast<Shape>(state.range(0));
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("plexar-bench-kxi-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "Big.kxi").string();
  const std::string text = Description(shape);
  std::ofstream(path, std::ios::binary) << text;
  const std::u16string colon = platform::posixToColon(path).value();
  const double size = static_cast<double>(text.size());

  int64_t load = -1;
  int64_t floor = -1;
  for (auto _ : state) {
    load = PeakInChild([&colon] {
      CZorbExtension extension;
      CZorbTypedList<CZorbString> errors;
      CZorbTypedList<CZorbString> warnings;
      return extension.LoadWithLoadResourceFlagAndCheck(colon.c_str(), false, &errors, &warnings) ==
                 0 &&
             errors.empty();
    });
    floor = PeakInChild([&path] {
      std::ifstream in(path, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      benchdata::XmlCounts counts;
      return benchdata::ParseUtf8Expat(bytes.data(), bytes.size(), counts);
    });
  }
  std::filesystem::remove_all(folder);
  if (load < 0 || floor < 0) {
    state.SkipWithError("a load failed or its memory could not be measured");
    return;
  }
  state.counters["description_bytes"] = size;
  state.counters["load_peak_per_byte"] = static_cast<double>(load) / size;
  state.counters["expat_peak_per_byte"] = static_cast<double>(floor) / size;
}

BENCHMARK(LoadPeak)
    ->ArgName("shape")
    ->Arg(kLongName)
    ->Arg(kLongEscapedName)
    ->Arg(kManyFiles)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
