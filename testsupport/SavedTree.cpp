#include "testsupport/SavedTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

bool skipped(const std::string& relative, const std::vector<std::string>& skip) {
  return std::any_of(skip.begin(), skip.end(), [&](const std::string& s) {
    return relative == s || (relative.size() > s.size() && relative.compare(0, s.size(), s) == 0 &&
                             relative[s.size()] == '/');
  });
}

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> attributesOf(const std::string& path) {
  std::map<std::string, std::string> out;
  const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
  if (size <= 0) return out;
  std::string names(static_cast<size_t>(size), '\0');
  const ssize_t got = ::llistxattr(path.c_str(), names.data(), names.size());
  if (got <= 0) return out;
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
  if (have == want) return;
  for (const auto& [name, value] : have)
    if (!want.count(name)) ::lremovexattr(path.c_str(), name.c_str());
  for (const auto& [name, value] : want)
    ::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0);
}

// Every item below root, relative, parents before children.
std::vector<std::string> walk(const std::string& root, const std::vector<std::string>& skip) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return out;
  const std::string prefix = root.back() == '/' ? root : root + "/";
  fs::recursive_directory_iterator it(prefix, fs::directory_options::none, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string relative = it->path().generic_string().substr(prefix.size());
    if (skipped(relative, skip)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) it.disable_recursion_pending();
      continue;
    }
    out.push_back(relative);
  }
  return out;
}

// Removes the item, whatever its bits or its folder's bits.
void removeItem(const std::string& path) {
  std::error_code ec;
  const std::string folder = fs::path(path).parent_path().string();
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
  if (::lstat(path.c_str(), &st) != 0 || (st.st_uid == owner && st.st_gid == group)) return;
  (void)::lchown(path.c_str(), owner, group);
}

}  // namespace

SavedTree SavedTree::take(const std::string& root, const std::vector<std::string>& skip) {
  SavedTree saved;
  saved.m_root = root.size() > 1 && root.back() == '/' ? root.substr(0, root.size() - 1) : root;
  saved.m_skip = skip;
  for (const std::string& relative : walk(saved.m_root, skip)) {
    const std::string path = saved.m_root + "/" + relative;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    Item item;
    item.mode = st.st_mode & 07777;
    item.owner = st.st_uid;
    item.group = st.st_gid;
    item.modified = st.st_mtim;
    if (!S_ISLNK(st.st_mode)) item.attributes = attributesOf(path);
    if (S_ISREG(st.st_mode)) {
      item.kind = 'f';
      item.bytes = bytesOf(path);
    } else if (S_ISDIR(st.st_mode)) {
      item.kind = 'd';
    } else if (S_ISLNK(st.st_mode)) {
      item.kind = 'l';
      std::error_code ec;
      item.bytes = fs::read_symlink(path, ec).string();
    } else {
      continue;
    }
    saved.m_items[relative] = std::move(item);
  }
  return saved;
}

void SavedTree::restore() const {
  std::error_code ec;
  fs::create_directories(m_root, ec);
  // What was not there, or is of another kind now, goes.
  for (const std::string& relative : walk(m_root, m_skip)) {
    const std::string path = m_root + "/" + relative;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;  // went with its folder
    const auto it = m_items.find(relative);
    const char kind = S_ISREG(st.st_mode)   ? 'f'
                      : S_ISDIR(st.st_mode) ? 'd'
                      : S_ISLNK(st.st_mode) ? 'l'
                                            : 'o';
    if (kind == 'o' && it == m_items.end()) continue;
    if (it == m_items.end() || it->second.kind != kind) removeItem(path);
  }
  // Parents come before their children in the map's order.
  for (const auto& [relative, item] : m_items) {
    const std::string path = m_root + "/" + relative;
    struct stat st;
    const bool there = ::lstat(path.c_str(), &st) == 0;
    if (item.kind == 'd') {
      if (!there) fs::create_directory(path, ec);
      // Opened up while the items below are put back; closed at the end.
      fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
      setAttributes(path, item.attributes);
      setOwner(path, item.owner, item.group);
      continue;
    }
    if (item.kind == 'l') {
      if (!there || fs::read_symlink(path, ec).string() != item.bytes) {
        if (there) removeItem(path);
        fs::create_symlink(item.bytes, path, ec);
      }
      setOwner(path, item.owner, item.group);
      continue;
    }
    if (there && static_cast<size_t>(st.st_size) == item.bytes.size() &&
        (st.st_mode & 07777) == item.mode && st.st_uid == item.owner && st.st_gid == item.group &&
        st.st_mtim.tv_sec == item.modified.tv_sec && st.st_mtim.tv_nsec == item.modified.tv_nsec &&
        bytesOf(path) == item.bytes && attributesOf(path) == item.attributes)
      continue;
    if (there) removeItem(path);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(item.bytes.data(), static_cast<std::streamsize>(item.bytes.size()));
    }
    setAttributes(path, item.attributes);
    // Before the mode: a change of owner clears the set-id bits.
    setOwner(path, item.owner, item.group);
    ::chmod(path.c_str(), item.mode);
    const timespec times[2] = {item.modified, item.modified};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  // Folder bits last, the deepest first.
  for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
    if (it->second.kind == 'd') ::chmod((m_root + "/" + it->first).c_str(), it->second.mode);
}

std::vector<std::string> SavedTree::paths() const {
  std::vector<std::string> out;
  for (const auto& [relative, item] : m_items) out.push_back(relative);
  return out;
}

std::vector<std::string> SavedTree::pathsBelow(const std::string& root) {
  return walk(root, {});
}

}  // namespace testsupport
