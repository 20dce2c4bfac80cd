/*
 * Makes the benchmarks' inputs: seeded pseudo-random text and incompressible bytes, child programs
 * run through runProcess, and a zip laid out with a stored first entry as the packer makes one.
 * With the same generator state, Text and Noise give the same bytes on every run.
 */
#include "bench/support/BenchData.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/os/Heap.h"
#include "platform/os/Process.h"

namespace benchdata {

std::string Text(std::mt19937& rng, size_t size) {
  static const char* const words[] = {"extension ", "menu ", "<item id=\"", "\" name=\"",
                                      "toolbar ",   "\n",    "function(",   ") { return ",
                                      "}\n",        "0123 ", "Loomwright ", "insertbar "};
  std::string data;
  data.reserve(size + 16);
  while (data.size() < size) {
    const uint32_t r = rng();
    data += words[r % (sizeof words / sizeof *words)];
    // When bits 8 to 11 of the draw are all zero (one draw in sixteen), the draw's decimal digits
    // follow the word, so the text is not made only of the twelve fixed pieces.
    if ((r >> 8) % 16 == 0) data += std::to_string(r);
  }
  // The last piece usually runs past size, so the string is cut back to exactly size bytes.
  data.resize(size);
  return data;
}

std::string Noise(std::mt19937& rng, size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; i += 4) {
    const uint32_t r = rng();
    // The last group copies only what is left: a size of 10 takes copies of 4, 4 and 2 bytes, so
    // nothing is written past the end.
    std::memcpy(&data[i], &r, std::min<size_t>(4, size - i));
  }
  return data;
}

int Run(const std::vector<std::string>& arguments, const std::string& folder) {
  platform::SpawnOptions options;
  options.arguments = arguments;
  options.workingFolder = folder;
  const platform::SpawnResult result = platform::runProcess(options);
  // A child that could not be started counts as -1, not as its exit code.
  return result.startError == 0 ? result.exitCode : -1;
}

int ZipAsThePackerDoes(const std::string& folder, const std::string& package) {
  namespace fs = std::filesystem;
  const fs::path beside = fs::path(package).parent_path() / ".mimetype-for-bench";
  fs::create_directories(beside);
  std::ofstream(beside / "mimetype", std::ios::binary) << "application/vnd.vesko.yxp";
  // Run from the helper folder so the entry is named just "mimetype"; -0 stores it uncompressed
  // and -X leaves out extra file attributes.
  int status = Run({"zip", "-q", "-X", "-0", package, "mimetype"}, beside.string());
  // Runs only if the first zip succeeded, and from inside the tree, so entry names are relative to
  // it; -y keeps symbolic links as links.
  if (status == 0) status = Run({"zip", "-q", "-r", "-y", package, "."}, folder);
  std::error_code ignored;
  // The helper folder goes whichever status came back.
  fs::remove_all(beside, ignored);
  return status;
}

void HeapAsInTheProgram() {
  // A function-local static runs reserveHeap once, on the first call only, with the language
  // making that initialization thread-safe.
  static const bool reserved = platform::reserveHeap(platform::kCommandHeapReserve);
  (void)reserved;
}

}  // namespace benchdata
