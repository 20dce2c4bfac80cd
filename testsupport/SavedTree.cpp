/*
 * Takes a snapshot of a directory tree and later puts the tree back the way it was. take walks it
 * without following links and records, for each file, folder and symbolic link, its permission
 * bits, owner, group, modification time, extended attributes and, for files and links, their bytes
 * or target. A previous snapshot passed as like lends its byte buffers where content has not
 * changed. restore first removes what the snapshot lacks or holds as another kind, then recreates
 * or updates items parents first, and sets folder modes last, deepest first. Paths in skip, and
 * what lies below them, are left out of both steps.
 */
#include "testsupport/SavedTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

bool skipped(const std::string& relative, const std::vector<std::string>& skip) {
  return std::any_of(skip.begin(), skip.end(), [&](const std::string& s) {
    // An entry covers itself and what is below it: "a" skips "a" and "a/b" but not "ab".
    return relative == s || (relative.size() > s.size() && relative.compare(0, s.size(), s) == 0 &&
                             relative[s.size()] == '/');
  });
}

// The file's bytes into out (reusing its room); empty when it can't be
// read. Read in a few calls: a probe reads the whole world at every step.
void readBytes(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // A failed open, a last link refused by O_NOFOLLOW included, leaves out empty.
  if (fd < 0) return;
  struct stat st;
  // The fstat size sizes the first buffer; a size of 0, or a failed fstat, starts from a single
  // byte.
  size_t room = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  size_t have = 0;
  for (;;) {
    // One byte more than the size, so that the end is seen in the same call.
    if (out.size() < room + 1) out.resize(room + 1);
    const ssize_t got = ::read(fd, out.data() + have, out.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<size_t>(got);
    // A full buffer means the file is longer than measured, so room doubles: a size-10 file that
    // grew fills all 11 bytes, and the next pass has 23.
    if (have == out.size()) room = out.size() * 2;
  }
  ::close(fd);
  out.resize(have);
}

std::map<std::string, std::string> attributesOf(const std::string& path) {
  std::map<std::string, std::string> out;
  // The l-variants act on a link itself, not its target; the first call only asks how long the
  // name list is.
  const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
  if (size <= 0) return out;
  std::string names(static_cast<size_t>(size), '\0');
  const ssize_t got = ::llistxattr(path.c_str(), names.data(), names.size());
  if (got <= 0) return out;
  // The list holds NUL-terminated names; a value that cannot be read, or whose length changed
  // between the two calls, is left out.
  for (size_t at = 0; at < static_cast<size_t>(got);) {
    const std::string name(names.c_str() + at);
    at += name.size() + 1;
    const ssize_t length = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (length < 0) continue;
    std::string value(static_cast<size_t>(length), '\0');
    if (::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size()) == length)
      out[name] = value;
  }
  return out;
}

void setAttributes(const std::string& path, const std::map<std::string, std::string>& want) {
  const std::map<std::string, std::string> have = attributesOf(path);
  // Comparing first avoids any write when nothing differs; otherwise names not wanted are removed
  // and every wanted one is set, and failures are ignored.
  if (have == want) return;
  for (const auto& [name, value] : have)
    if (!want.count(name)) ::lremovexattr(path.c_str(), name.c_str());
  for (const auto& [name, value] : want)
    ::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0);
}

struct Found {
  std::string relative;
  struct stat st;
};

// Every item below root, relative, sorted (parents before children). A
// folder that can't be listed is left unlisted; the walk goes on. Kept on a
// list of its own, not the call stack, however deep the tree.
std::vector<Found> walk(const std::string& root, const std::vector<std::string>& skip) {
  std::vector<Found> out;
  // A stack of folders still to list, starting with the root as the empty relative path.
  std::vector<std::string> folders{""};
  while (!folders.empty()) {
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    const std::string path = folder.empty() ? root : root + "/" + folder;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) continue;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      Found found;
      found.relative = folder.empty() ? std::string(name) : folder + "/" + std::string(name);
      if (skipped(found.relative, skip)) continue;
      // lstat does not follow links, so a link to a folder is recorded but not walked into; an
      // item that is gone by now is dropped.
      if (::lstat((root + "/" + found.relative).c_str(), &found.st) != 0) continue;
      if (S_ISDIR(found.st.st_mode)) folders.push_back(found.relative);
      out.push_back(std::move(found));
    }
    ::closedir(dir);
  }
  // Plain string order puts a parent before its children because a prefix sorts first: "a" < "a-b"
  // < "a/c".
  std::sort(out.begin(), out.end(),
            [](const Found& a, const Found& b) { return a.relative < b.relative; });
  return out;
}

// Removes the item, whatever its bits or its folder's bits.
void removeItem(const std::string& path) {
  std::error_code ec;
  const std::string folder = fs::path(path).parent_path().string();
  // Owner rwx goes onto the parent so the entry can be unlinked, and onto each folder inside so
  // its contents can be listed and removed; links are not followed.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
  if (fs::is_directory(fs::symlink_status(path, ec))) {
    for (auto it = fs::recursive_directory_iterator(path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path, ec);
}

// Gives the item its owner where it has another; a process that may not
// (not root) only ever saw its own.
void setOwner(const std::string& path, uid_t owner, gid_t group) {
  struct stat st;
  // No lchown is made when owner and group already match, so a process that is not root makes no
  // change it could be refused; the result is ignored.
  if (::lstat(path.c_str(), &st) != 0 || (st.st_uid == owner && st.st_gid == group)) return;
  (void)::lchown(path.c_str(), owner, group);
}

}  // namespace

SavedTree SavedTree::take(const std::string& root, const std::vector<std::string>& skip) {
  return take(root, skip, nullptr);
}

SavedTree SavedTree::take(const std::string& root, const std::vector<std::string>& skip,
                          const SavedTree& like) {
  return take(root, skip, &like);
}

SavedTree SavedTree::take(const std::string& root, const std::vector<std::string>& skip,
                          const SavedTree* like) {
  SavedTree saved;
  // A trailing '/' is dropped except on "/" itself, so paths join as root + "/" + relative.
  saved.m_root = root.size() > 1 && root.back() == '/' ? root.substr(0, root.size() - 1) : root;
  saved.m_skip = skip;
  std::string read;
  for (const Found& found : walk(saved.m_root, skip)) {
    const std::string path = saved.m_root + "/" + found.relative;
    const struct stat& st = found.st;
    Item item;
    // Keeps permission, set-id and sticky bits, without the type bits.
    item.mode = st.st_mode & 07777;
    item.owner = st.st_uid;
    item.group = st.st_gid;
    item.modified = st.st_mtim;
    if (!S_ISLNK(st.st_mode)) item.attributes = attributesOf(path);
    if (S_ISREG(st.st_mode)) {
      item.kind = 'f';
      readBytes(path, read);
    } else if (S_ISDIR(st.st_mode)) {
      item.kind = 'd';
    } else if (S_ISLNK(st.st_mode)) {
      item.kind = 'l';
      std::error_code ec;
      read = fs::read_symlink(path, ec).string();
    } else {
      // Items that are neither file, folder nor link, such as sockets or pipes, are not recorded.
      continue;
    }
    if (item.kind != 'd') {
      const Item* before = nullptr;
      if (like) {
        const auto it = like->m_items.find(found.relative);
        // A buffer is shared only with an item of the same kind at the same path whose bytes are
        // equal, so unchanged content is stored once across snapshots; folders get no bytes.
        if (it != like->m_items.end() && it->second.kind == item.kind) before = &it->second;
      }
      if (before && *before->bytes == read)
        item.bytes = before->bytes;
      else
        item.bytes = std::make_shared<const std::string>(read);
    }
    saved.m_items.emplace(found.relative, std::move(item));
  }
  return saved;
}

void SavedTree::restore() const {
  std::error_code ec;
  fs::create_directories(m_root, ec);
  // What was not there, or is of another kind now, goes.
  bool removed = false;
  for (const Found& found : walk(m_root, m_skip)) {
    const std::string& relative = found.relative;
    const std::string path = m_root + "/" + relative;
    struct stat st = found.st;
    // After a removal, each later item is looked at again: a removed folder's children come after
    // it in sorted order and went with it.
    if (removed && ::lstat(path.c_str(), &st) != 0) continue;  // went with its folder
    const auto it = m_items.find(relative);
    const char kind = S_ISREG(st.st_mode)   ? 'f'
                      : S_ISDIR(st.st_mode) ? 'd'
                      : S_ISLNK(st.st_mode) ? 'l'
                                            : 'o';
    // An item of another sort that the snapshot lacks stays; one found where the snapshot holds a
    // file, folder or link is removed.
    if (kind == 'o' && it == m_items.end()) continue;
    if (it == m_items.end() || it->second.kind != kind) {
      removeItem(path);
      removed = true;
    }
  }
  std::string read;
  // Parents come before their children in the map's order.
  for (const auto& [relative, item] : m_items) {
    const std::string path = m_root + "/" + relative;
    struct stat st;
    const bool there = ::lstat(path.c_str(), &st) == 0;
    if (item.kind == 'd') {
      // Opened before its children are handled, so they can be made whatever mode the snapshot
      // gives the folder.
      if (!there) fs::create_directory(path, ec);
      // Opened up while the items below are put back; closed at the end.
      fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
      setAttributes(path, item.attributes);
      setOwner(path, item.owner, item.group);
      continue;
    }
    if (item.kind == 'l') {
      // A link is replaced only when missing or pointing elsewhere; setOwner uses lchown, so the
      // link itself changes, not its target.
      if (!there || fs::read_symlink(path, ec).string() != *item.bytes) {
        if (there) removeItem(path);
        fs::create_symlink(*item.bytes, path, ec);
      }
      setOwner(path, item.owner, item.group);
      continue;
    }
    const std::string& bytes = *item.bytes;
    // An unchanged file is left alone; the content check comes last, since it reads the whole
    // file, and runs only when every cheaper field already matches.
    if (there && static_cast<size_t>(st.st_size) == bytes.size() &&
        (st.st_mode & 07777) == item.mode && st.st_uid == item.owner && st.st_gid == item.group &&
        st.st_mtim.tv_sec == item.modified.tv_sec && st.st_mtim.tv_nsec == item.modified.tv_nsec &&
        attributesOf(path) == item.attributes && (readBytes(path, read), read == bytes))
      continue;
    // A changed file is removed and written anew rather than overwritten in place.
    if (there) removeItem(path);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    setAttributes(path, item.attributes);
    // Before the mode: a change of owner clears the set-id bits.
    setOwner(path, item.owner, item.group);
    ::chmod(path.c_str(), item.mode);
    // Access and modification times both become the saved modification time.
    const timespec times[2] = {item.modified, item.modified};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  // Folder bits last, the deepest first.
  for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
    if (it->second.kind == 'd') ::chmod((m_root + "/" + it->first).c_str(), it->second.mode);
}

std::vector<std::string> SavedTree::paths() const {
  std::vector<std::string> out;
  // Relative paths in the map's sorted order.
  for (const auto& [relative, item] : m_items) out.push_back(relative);
  return out;
}

std::vector<std::string> SavedTree::pathsBelow(const std::string& root) {
  std::vector<std::string> out;
  // Lists what is below any root as it is now, nothing skipped, without making a snapshot.
  for (Found& found : walk(root, {})) out.push_back(std::move(found.relative));
  return out;
}

}  // namespace testsupport
