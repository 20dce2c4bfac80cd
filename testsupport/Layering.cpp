/*
 * Checks the quoted includes of the source tree against folder rules. Both checks share one path:
 * sourcesBelow lists a folder's source files in sorted order, forEachInclude reads each file line
 * by line, and quotedInclude takes out the text between the quotes; only the part before the first
 * '/' is compared with the rules. checkLayers lets each library use the transitive closure of its
 * listed folders. checkPart puts a wall around a named set of files in one folder and flags
 * includes that cross it in either direction. The project's rule table and its one separate part
 * are static locals, built on first use.
 */
#include "testsupport/Layering.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace testsupport {

namespace fs = std::filesystem;

// The table is a std::map, so checkLayers visits libraries alphabetically by name, not in the
// order written here.
const LayerRules& projectLayers() {
  static const LayerRules rules = {
      {"platform", {}},
      {"support", {"platform"}},
      {"messaging", {"platform"}},
      {"pkg", {"platform"}},
      {"foundation", {"platform", "support", "messaging", "pkg"}},
      {"transaction", {"foundation"}},
      {"config", {"foundation", "transaction"}},
      {"package", {"foundation", "pkg"}},
      {"extension", {"config", "package", "foundation", "transaction"}},
      {"products", {"extension", "config", "package", "messaging", "foundation", "transaction"}},
      {"engine",
       {"products", "extension", "config", "package", "messaging", "foundation", "transaction",
        "support", "pkg", "platform"}},
      {"app",
       {"engine", "products", "extension", "config", "package", "messaging", "foundation",
        "transaction", "support", "pkg", "platform"}},
      {"validator", {"support", "platform", "pkg"}},
  };
  return rules;
}

const SeparatePart& moviePart() {
  static const SeparatePart part = {
      "the command-line movie",
      "app",
      {"CliAnswers", "CliLineQueue", "CliMovie", "CliOptions", "CliStore", "CliTerminal",
       "CliText"},
      {"platform", "foundation"},
      {{"app/PlexarMain.cpp", "the program's main: registers the movie with the program's side"}},
  };
  return part;
}

// For example "app/Foo.cpp:12: includes \"engine/Bar.h\"".
std::string LayerViolation::text() const {
  return file + ":" + std::to_string(line) + ": includes \"" + included + "\"";
}

namespace {

// Depth-first walk of the rules. The seen set both collects the result and stops revisits, so
// shared dependencies and cycles end. A name with no entry adds nothing beyond itself. For
// "config" the result is {config, foundation, transaction, platform, support, messaging, pkg}.
std::set<std::string> closure(const LayerRules& rules, const std::string& library) {
  std::set<std::string> seen;
  std::function<void(const std::string&)> visit = [&](const std::string& lib) {
    auto it = rules.find(lib);
    if (it == rules.end()) return;
    for (const std::string& dep : it->second)
      if (seen.insert(dep).second) visit(dep);
  };
  // The library goes in before the walk, so it may always include itself and a rule that leads
  // back to it does not recurse again.
  seen.insert(library);
  visit(library);
  return seen;
}

bool isSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".inc";
}

// True when the path lies in a tests/, fuzz/ or testdata folder of the library.
bool isTestFile(const fs::path& relative) {
  // Each path component is compared whole, at any depth, so a folder named "mytests" does not
  // count.
  for (const auto& part : relative)
    if (part == "tests" || part == "fuzz" || part == "testdata") return true;
  return false;
}

// Reads `#include "x"` (spaces allowed around the '#'); false for any other line.
bool quotedInclude(const std::string& line, std::string& included) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return false;
  i = line.find_first_not_of(" \t", i + 1);
  // Spaces may appear between '#' and "include". Angle-bracket includes fail the quote check
  // below.
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || line[i] != '"') return false;
  const size_t end = line.find('"', i + 1);
  if (end == std::string::npos) return false;
  // The name is everything between the first two quotes; escapes are not handled.
  included = line.substr(i + 1, end - i - 1);
  return true;
}

// The library's source files under folder, sorted.
std::vector<fs::path> sourcesBelow(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // Any directory error ends the walk quietly and keeps what was collected, so a missing folder
  // gives an empty list. Sorting keeps the order of violations stable from run to run.
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && isSource(it->path())) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

// Calls back with each quoted include of the file and its line.
void forEachInclude(const fs::path& file,
                    const std::function<void(int line, const std::string& included)>& visit) {
  std::ifstream in(file);
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    // Line numbers start at 1, to match the file:line form of LayerViolation::text.
    ++number;
    std::string included;
    if (quotedInclude(text, included)) visit(number, included);
  }
}

}  // namespace

std::vector<LayerViolation> checkPart(const std::string& root, const SeparatePart& part,
                                      const LayerRules& rules,
                                      const std::set<std::string>& testFolders) {
  // Keys in own are root-relative paths without an extension, such as "app/CliMovie". isOwn strips
  // the extension from whatever path it gets, so "app/CliMovie.h" and "app/CliMovie.cpp" both
  // match. Include names share that root-relative form, so the same test works on them.
  const fs::path folder = fs::path(root) / part.folder;
  // The part's files by their path from the root without extension.
  std::set<std::string> own;
  for (const std::string& name : part.files) own.insert(part.folder + "/" + name);
  auto isOwn = [&own](const std::string& path) {
    return own.count(fs::path(path).replace_extension().generic_string()) != 0;
  };
  std::set<std::string> meetings;
  for (const auto& [file, reason] : part.meetings) meetings.insert(file);
  const std::set<std::string> uses(part.uses.begin(), part.uses.end());

  std::vector<LayerViolation> found;
  for (const fs::path& file : sourcesBelow(folder)) {
    // Test, fuzz and test-data files are judged relative to the part's folder and skipped, because
    // they may see both sides.
    if (isTestFile(fs::relative(file, folder))) continue;
    // generic_string gives '/' separators, which is the form the own keys and meeting paths use.
    const std::string relative = fs::relative(file, root).generic_string();
    const bool inPart = isOwn(relative);
    // A meeting may include the part. A file that is itself in the part stays checked even if it
    // is also listed as a meeting.
    if (!inPart && meetings.count(relative)) continue;
    forEachInclude(file, [&](int line, const std::string& included) {
      const std::string top = included.substr(0, included.find('/'));
      // An include without a '/' names no tree folder and is never flagged.
      if (top.size() == included.size()) return;
      bool crosses = false;
      // A part file crosses the wall when it includes a tree folder outside its uses, other files
      // of its own folder included: with uses {platform, foundation}, "app/Engine.h" or
      // "engine/X.h" is flagged, while "platform/os/Utf.h" and "gtest/gtest.h" are not.
      if (inPart)
        crosses =
            !isOwn(included) && !uses.count(top) && (rules.count(top) || testFolders.count(top));
      else
        crosses = isOwn(included);
      if (crosses) found.push_back({relative, line, included});
    });
  }
  return found;
}

std::vector<LayerViolation> checkLayers(const std::string& root, const LayerRules& rules,
                                        const std::set<std::string>& testFolders) {
  std::vector<LayerViolation> found;
  for (const auto& [library, deps] : rules) {
    const fs::path folder = fs::path(root) / library;
    std::error_code ec;
    // Rule entries with no folder under root are skipped.
    if (!fs::is_directory(folder, ec)) continue;
    const std::set<std::string> allowed = closure(rules, library);
    for (const fs::path& file : sourcesBelow(folder)) {
      // Unlike checkPart, this path keeps the platform's native separators.
      const std::string relative = fs::relative(file, root).string();
      const bool test = isTestFile(fs::relative(file, folder));
      forEachInclude(file, [&](int line, const std::string& included) {
        const std::string top = included.substr(0, included.find('/'));
        if (top.size() == included.size()) return;
        // Only folders of the tree count; "gtest/gtest.h" and the like are
        // system headers found through the include path.
        if (!rules.count(top) && !testFolders.count(top)) return;
        // Anything in the closure is allowed. Test files may also include the test folders.
        if (allowed.count(top) || (test && testFolders.count(top))) return;
        found.push_back({relative, line, included});
      });
    }
  }
  return found;
}

}  // namespace testsupport
