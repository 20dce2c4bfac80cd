#pragma once

// Checks that every quoted include of a library names only folders the
// library may use, so the dependency list stays a picture of the code.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// For each library folder, the folders it may include directly. A library
// may always include itself; allowed uses are closed transitively.
using LayerRules = std::map<std::string, std::vector<std::string>>;

// The project's own list, in build order.
const LayerRules& projectLayers();

struct LayerViolation {
  std::string file;  // relative to the root
  int line = 0;
  std::string included;
  std::string text() const;
};

// Walks the library folders named in `rules` under `root` and returns every
// quoted include that names a top-level folder the rules do not allow. A
// folder's tests/, fuzz/ and testdata may also use `testFolders`.
std::vector<LayerViolation> checkLayers(const std::string& root, const LayerRules& rules,
                                        const std::set<std::string>& testFolders);

// A part of a library folder kept apart from the rest of it as a library
// of its own would be: its files include only each other and the folders
// it uses, and the folder's other files include none of its files, save
// the meetings, the few files that put both together. Tests, fuzz targets
// and test data see both.
struct SeparatePart {
  std::string name;
  std::string folder;
  // Its files by name without extension ("CliMovie" for CliMovie.h and
  // CliMovie.cpp), in the folder itself.
  std::vector<std::string> files;
  std::vector<std::string> uses;
  // A file of the folder (relative to the root) that may include the part,
  // with the reason.
  std::vector<std::pair<std::string, std::string>> meetings;
};

// The command-line movie in app/: a peer of the program behind the wire.
const SeparatePart& moviePart();

// Every quoted include that crosses the part's wall, either way: a file of
// the part naming a folder of the tree (one of the rules' or the test
// folders) it does not use, or a file of the folder outside it; a file of
// the folder outside it naming one of its files.
std::vector<LayerViolation> checkPart(const std::string& root, const SeparatePart& part,
                                      const LayerRules& rules,
                                      const std::set<std::string>& testFolders);

}  // namespace testsupport
