// Root's install for all users over a copy another user, ann, installed
// for herself, whose menus file and install record she has grown to a
// given size (both within what the program reads of them): root takes her
// copy out through her own folders, rewriting her menus file and checking
// every entry of her record. Beside it, her own removal of the same copy.
// Goal: root's cost proportional to the size, of the order of hers, and
// the limit itself handled in well under a minute, in a few times the
// files' size of memory (peak_mb_*). Sizes in MB: 0.5, 1, 2, 8 and 64 (the
// limit of either file).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "bench/support/SideBySide.h"
#include "foundation/FileLimits.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {

namespace fs = std::filesystem;
using User = testsupport::SandboxMachine::User;

// Ann's uid, where the benchmark may give her files to her.
constexpr uid_t kAnn = 1234;

// A machine on which ann has installed the sample and grown her menus file
// and her record to about bytes each.
struct Takeover {
  std::unique_ptr<endtoend::Machine> machine;
  std::string annFolder;
  std::string error;

  explicit Takeover(int64_t bytes) {
    machine = std::make_unique<endtoend::Machine>();
    if (machine->run({"list"}).exitCode != 0) {
      error = "the first run failed";
      return;
    }
    testsupport::SignedPackageBuilder()
        .add("SampleTools.kxi", testsupport::sample("SampleTools.kxi"))
        .add("Commands/SampleTools.htm", testsupport::sample("Commands/SampleTools.htm"))
        .writeZip(machine->work() + "/SampleTools.yxp");
    annFolder =
        machine->posix("Users/ann") + "/Library/Application Support/Vesko/Loomwright Marlin A0";
    const platform::SpawnResult installed = machine->run({"install", "SampleTools.yxp"});
    if (installed.exitCode != 0) {
      error = "her install failed: " + installed.errorOutput;
      return;
    }
    if (!GrowMenus(bytes) || !GrowRecord(bytes)) error = "her files could not be grown";
  }

  // Menu items of her own in a menu bar of her own, before the file's end.
  bool GrowMenus(int64_t bytes) const {
    const std::string menus = annFolder + "/en_US/Configuration/Menus/Menus.xml";
    std::string text = testsupport::readFile(menus);
    const size_t end = text.rfind("</menus>");
    if (end == std::string::npos) return false;
    std::string items =
        "<menubar id=\"Anns_Bar\" name=\"Ann's\">\n\t<menu id=\"Anns_Menu\" "
        "name=\"Ann's\">\n";
    for (int64_t n = 0; static_cast<int64_t>(text.size() + items.size()) < bytes; ++n) {
      const std::string id = std::to_string(n);
      items += "\t\t<menuitem name=\"Ann's item " + id + "\" id=\"Anns_Item_" + id +
               "\" file=\"Commands/Anns" + id + ".htm\" />\n";
    }
    items += "\t</menu>\n</menubar>\n";
    text.insert(end, items);
    std::ofstream(menus, std::ios::binary | std::ios::trunc) << text;
    return true;
  }

  // Files of hers in her host's folders, as many as make the size.
  bool GrowRecord(int64_t bytes) const {
    std::string record;
    for (const auto& item : fs::directory_iterator(annFolder + "/PXStore"))
      if (item.path().extension() == ".kxi_written") record = item.path().string();
    if (record.empty()) return false;
    const std::u16string folder =
        machine->machine().colon(fs::path(annFolder + "/en_US/Commands")
                                     .lexically_relative(machine->posix(""))
                                     .generic_string());
    const std::string colon(folder.begin(), folder.end());
    std::string text = testsupport::readFile(record);
    for (int64_t n = 0; static_cast<int64_t>(text.size()) < bytes; ++n)
      text += "F " + colon + ":Anns" + std::to_string(n / 1000) + ":Anns" + std::to_string(n) +
              ".htm\n";
    std::ofstream(record, std::ios::binary | std::ios::trunc) << text;
    return true;
  }

  // Everything in her home, to her (only root may give files away).
  void GiveHerHome() const {
    if (::geteuid() != 0) return;
    const std::string home = machine->posix("Users/ann");
    (void)::lchown(home.c_str(), kAnn, kAnn);
    for (const auto& item : fs::recursive_directory_iterator(home))
      (void)::lchown(item.path().c_str(), kAnn, kAnn);
  }

  benchdata::Timed Run(const std::vector<std::string>& arguments) const {
    std::vector<std::string> line{machine->program()};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return benchdata::TimeWithPeak(line, machine->work());
  }
};

void RootTakesHerCopy(benchmark::State& state) {
  benchdata::PinToOneCpu();
  const int64_t bytes = state.range(0) * 1024;
  benchdata::SideBySide sides;
  for (auto _ : state) {
    {
      // Her own removal of the same copy.
      Takeover hers(bytes);
      if (!hers.error.empty()) return state.SkipWithError(hers.error.c_str());
      const benchdata::Timed removed = hers.Run({"remove", "Sample Tools"});
      if (removed.exitCode != 0)
        return state.SkipWithError(("her removal failed: " + removed.errorOutput).c_str());
      sides.Floor("her_removal", removed);
    }
    Takeover root(bytes);
    if (!root.error.empty()) return state.SkipWithError(root.error.c_str());
    root.GiveHerHome();
    root.machine->setUserAndHome(User::Root, "var/root");
    if (root.machine->run({"list"}).exitCode != 0)
      return state.SkipWithError("root's first run failed");
    const benchdata::Timed taken = root.Run({"install", "--force", "SampleTools.yxp"});
    if (taken.exitCode != 0)
      return state.SkipWithError(("root's install failed: " + taken.errorOutput).c_str());
    sides.Program(taken);
    sides.Report(state);
  }
}
// KiB of either file; the last just within the limit.
BENCHMARK(RootTakesHerCopy)
    ->ArgName("kib")
    ->Arg(512)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(8192)
    ->Arg((filelimit::kInstallRecord >> 10) - 64)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
