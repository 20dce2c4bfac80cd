#pragma once

// The sample machine of the end-to-end tests (the web and graphics hosts,
// the built program laid out in its application folder), for the
// end-to-end benchmarks, with the bulk extensions they install.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "bench/support/SideBySide.h"

namespace benchdata {

class SampleMachine {
 public:
  // One machine a program; the process is pinned first.
  static SampleMachine& Get() {
    static SampleMachine machine;
    return machine;
  }

  std::string Work() const { return m_machine.work(); }
  // The web host's folder behind $loomwright.
  std::string Loomwright() const { return m_loomwright; }
  std::string Program() const { return m_machine.program(); }
  bool Pinned() const { return m_pinned; }

  // The program with these arguments, from the work folder.
  Timed Run(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), m_machine.program());
    return Time(arguments, Work());
  }
  Timed Shell(const std::string& line) const { return TimeShell(line, Work()); }

  // The bulk extension of this many files: its folder (with <name>.kxi)
  // under the work folder, written once.
  struct Bulk {
    std::string name;
    std::string folder;
    std::string description;
    int64_t bytes = 0;
  };
  const Bulk& BulkExtension(int files, int perFolder = 25) {
    const std::string name = "Bulk" + std::to_string(files) + "x" + std::to_string(perFolder);
    auto found = m_bulk.find(name);
    if (found != m_bulk.end()) return found->second;
    Bulk bulk;
    bulk.name = name;
    bulk.folder = Work() + "/" + name;
    bulk.description = bulk.folder + "/" + name + ".kxi";
    bulk.bytes = WriteBulkExtension(bulk.folder, name, files, perFolder);
    return m_bulk.emplace(name, bulk).first->second;
  }
  // Its package as the program makes it, made once: empty when packaging
  // failed.
  std::string Package(const Bulk& bulk) {
    const std::string package = Work() + "/" + bulk.name + ".yxp";
    if (!std::filesystem::exists(package) &&
        Run({"package", bulk.description, package}).exitCode != 0)
      return {};
    return package;
  }

  void Remove(const std::string& path) const {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }

 private:
  SampleMachine()
      : m_pinned(PinToOneCpu()),
        m_loomwright(
            m_machine.posix(m_machine.machine().homeRelative() +
                            "/Library/Application Support/Vesko/Loomwright Marlin A0/en_US")) {}

  bool m_pinned;
  endtoend::Machine m_machine;
  std::string m_loomwright;
  std::map<std::string, Bulk> m_bulk;
};

// Notes in the benchmark's label whether the run was pinned.
inline void LabelPinning(benchmark::State& state, const SampleMachine& machine) {
  state.SetLabel(machine.Pinned() ? "pinned" : "not pinned");
}

}  // namespace benchdata
