#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/os/FileSystem.h"

namespace platform {

// A folder tree read through folders held open: each item is reached from
// the root one name at a time, each folder opened in the one before it and
// no link followed, and a folder once held stays held. What is read is what
// stood at the name when it was opened, whatever is exchanged meanwhile; a
// link met anywhere on the way stops the read and is named. A name spelled
// otherwise on disk (in case or composition) finds the item as the
// program's look-ups do. Relative names are "/"-separated, "" the root.
class HeldTree {
 public:
  HeldTree() = default;
  ~HeldTree();
  HeldTree(const HeldTree&) = delete;
  HeldTree& operator=(const HeldTree&) = delete;

  // Holds root, a folder (the path as given; below another user's home it
  // is held from the users folder as every call there is). 0 or an errno.
  [[nodiscard]] int open(const std::string& root);
  const std::string& root() const { return m_root; }

  // What stopped a call: the relative name of the item where it stopped
  // (empty for none), and errno: ELOOP where a link stands, ENOTDIR where
  // a folder was looked for and something else stands, EINVAL where a file
  // was looked for and something else stands (why says what), ENOENT where
  // nothing stands.
  struct Stop {
    std::string where;
    std::string why;
  };

  // The folder at relative, held. 0 or an errno (see Stop).
  [[nodiscard]] int folder(const std::string& relative, int& fd, Stop& stop);
  // The items of the folder at relative, each with its kind as it stands
  // (DT_REG, DT_DIR, DT_LNK, ... from an lstat, never DT_UNKNOWN).
  [[nodiscard]] int list(const std::string& relative, std::vector<RawDirEntry>& entries,
                         Stop& stop);
  // The kinds list gives.
  static bool isFile(const RawDirEntry& entry);
  static bool isFolder(const RawDirEntry& entry);
  static bool isLink(const RawDirEntry& entry);
  // The file at relative, open for reading (a regular file only). The
  // caller closes it.
  [[nodiscard]] int openFile(const std::string& relative, int& fd, Stop& stop);
  // Copies the file at relative to target (a new file, mode 0600, made
  // through the file system): its data with its holes, its modification
  // time, its Finder info and the resource fork of its sidecar, all read
  // through what was held. size gets the file's length; a file longer than
  // largest is not copied (EFBIG). 0 or an errno.
  [[nodiscard]] int copyFile(const std::string& relative, const std::string& target, Stop& stop,
                             uint64_t* size = nullptr, uint64_t largest = UINT64_MAX);

 private:
  std::string m_root;
  // Relative folder names to their descriptors; "" is the root.
  std::map<std::string, int> m_folders;
};

}  // namespace platform
