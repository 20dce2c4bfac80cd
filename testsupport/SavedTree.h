#pragma once

// A folder tree kept in memory (each file's bytes, mode, owner,
// modification time and extended attributes, each folder's mode, owner and
// attributes, each link's target and owner) and put back in place, touching only what differs: a
// probe that runs an operation many times brings its world back without making it again, or brings
// back the state a crash would have left.
//
//   const auto saved = testsupport::SavedTree::take(sandbox.posix("site"));
//   ... run ...
//   saved.restore();

#include <sys/types.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class SavedTree {
 public:
  // The tree below root, without the skipped relative paths (and what lies
  // below them). A missing root saves an empty tree.
  static SavedTree take(const std::string& root, const std::vector<std::string>& skip = {});
  // The same, sharing with like (a tree taken earlier) the bytes of every
  // file that still holds them: a probe that keeps the world at each of
  // many steps keeps each unchanged file once.
  static SavedTree take(const std::string& root, const std::vector<std::string>& skip,
                        const SavedTree& like);

  // Makes the tree at root hold what it held: what was not there goes
  // (read-only items too), what differs is written again. Skipped paths
  // and items of other kinds (sockets) are left as they are.
  void restore() const;

  // Every saved path, relative to the root, "/" between names.
  std::vector<std::string> paths() const;
  // Every path below root now (nothing skipped), relative.
  static std::vector<std::string> pathsBelow(const std::string& root);

 private:
  struct Item {
    char kind = 'f';  // 'f' file, 'd' folder, 'l' link
    unsigned mode = 0;
    // Put back where the process may (as root); a host's files belong to
    // its person, not to whoever runs the test.
    uid_t owner = 0;
    gid_t group = 0;
    // A file's bytes, a link's target (shared between trees); none for a
    // folder.
    std::shared_ptr<const std::string> bytes;
    timespec modified{};
    std::map<std::string, std::string> attributes;
  };

  static SavedTree take(const std::string& root, const std::vector<std::string>& skip,
                        const SavedTree* like);

  std::string m_root;
  std::vector<std::string> m_skip;
  std::map<std::string, Item> m_items;
};

}  // namespace testsupport
