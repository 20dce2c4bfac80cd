#include "platform/os/FileRef.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utf8proc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/os/FileSystem.h"
#include "platform/os/MacStatus.h"
#include "platform/os/Utf.h"
#include "platform/widechar/WideChar.h"

namespace platform {

namespace {

// Looks for a name in the folder that matches the wanted one (see
// nameMatchKey); the smallest such name wins so the choice does not depend
// on the directory order.
bool findCaseVariant(const std::string& folder, const std::string& wanted, std::string& found) {
  std::vector<RawDirEntry> entries;
  if (fileSystem().listDirectory(folder, entries) != 0) return false;
  const std::string key = nameMatchKey(wanted);
  bool any = false;
  for (const RawDirEntry& entry : entries) {
    const std::string& name = entry.name;
    if (nameMatchKey(name) != key) continue;
    if (!any || name < found) found = name;
    any = true;
  }
  return any;
}

}  // namespace

std::string nameMatchKey(const std::string& name) {
  // An ASCII name folds to its lower case and has nothing to compose.
  bool ascii = true;
  for (const char ch : name) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii) {
    std::string key = name;
    for (char& ch : key)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return key;
  }
  // Case folding first, then the composed form, so that "Café" typed in a
  // description finds "cafe" plus a combining accent from a package made on
  // a Mac, whatever the case of either.
  utf8proc_uint8_t* mapped = nullptr;
  const utf8proc_ssize_t length = utf8proc_map(
      reinterpret_cast<const utf8proc_uint8_t*>(name.data()),
      static_cast<utf8proc_ssize_t>(name.size()), &mapped,
      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD));
  if (length < 0) return name;  // not UTF-8: compared byte for byte
  std::string key(reinterpret_cast<const char*>(mapped), static_cast<size_t>(length));
  std::free(mapped);
  return key;
}

// How many folders of each path length a scope's table holds: a path of a
// length none has is not in it, which tells without hashing the path. The
// file calls ask for every name they change, nearly all of them files.
class FolderKeyLengths {
 public:
  void Add(size_t length) {
    if (length >= m_counts.size()) m_counts.resize(length + 1);
    ++m_counts[length];
  }
  void Remove(size_t length) {
    if (length < m_counts.size() && m_counts[length] > 0) --m_counts[length];
  }
  void Clear() { m_counts.clear(); }
  bool Any(size_t length) const { return length < m_counts.size() && m_counts[length] > 0; }

 private:
  std::vector<uint32_t> m_counts;
};

// Each folder listed in the scope: its node and modification time as the
// listing left them, and its names by match key (the smallest of several,
// as findCaseVariant picks it, and how many there are; 0 for a name looked
// up and not found).
struct NameLookupScope::Folders {
  // Looked up by views of the paths changed, with no copy per look.
  struct ViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  struct Names {
    std::string name;
    int count = 0;
  };
  struct Listing {
    bool listed = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    std::unordered_map<std::string, Names> names;
  };
  std::unordered_map<std::string, Listing, ViewHash, std::equal_to<>> byPath;
  FolderKeyLengths lengths;
};

namespace {

thread_local NameLookupScope::Folders* tActiveScope = nullptr;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// findCaseVariant through the scope's listing of the folder. known is the
// folder's lstat when the caller has it (a link is looked at again). A
// folder changed since its listing by anything but this thread's own calls
// (which keep the listing up to date) is listed again.
bool findCaseVariantInScope(NameLookupScope::Folders& scope, const std::string& folder,
                            const std::string& wanted, std::string& found,
                            const struct stat* known = nullptr) {
  struct stat st;
  if (known && !S_ISLNK(known->st_mode))
    st = *known;
  else if (::stat(folder.c_str(), &st) != 0)
    return false;
  const auto [slot, fresh] = scope.byPath.try_emplace(folder);
  if (fresh) scope.lengths.Add(folder.size());
  NameLookupScope::Folders::Listing& listing = slot->second;
  if (!listing.listed || listing.device != st.st_dev || listing.inode != st.st_ino ||
      !SameTime(listing.modified, st.st_mtim)) {
    std::vector<RawDirEntry> entries;
    if (fileSystem().listDirectory(folder, entries) != 0) return false;
    listing = NameLookupScope::Folders::Listing{true, st.st_dev, st.st_ino, st.st_mtim, {}};
    for (const RawDirEntry& entry : entries) {
      const std::string& name = entry.name;
      auto [at, added] =
          listing.names.emplace(nameMatchKey(name), NameLookupScope::Folders::Names{name, 1});
      if (added) continue;
      ++at->second.count;
      if (name < at->second.name) at->second.name = name;
    }
  }
  const std::string key = nameMatchKey(wanted);
  const auto at = listing.names.find(key);
  struct stat item;
  if (at == listing.names.end() || at->second.count == 0 ||
      ::lstat(joinPath(folder, at->second.name).c_str(), &item) != 0) {
    // The caller may be about to create it.
    if (at == listing.names.end())
      listing.names.emplace(key, NameLookupScope::Folders::Names{wanted, 0});
    return false;
  }
  found = at->second.name;
  return true;
}

}  // namespace

// Each folder a scope looked at: whether it is listed (one of this
// process's own that nobody else may write) and its names as they stand.
struct MoveListingScope::Folders {
  // Looked up by views of the paths moved, with no copy per look.
  struct ViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  struct Listing {
    bool listed = false;
    std::unordered_set<std::string, ViewHash, std::equal_to<>> names;
  };
  std::unordered_map<std::string, Listing, ViewHash, std::equal_to<>> byPath;
  FolderKeyLengths lengths;
  // The folder below which folders are listed, and "/"; empty for none.
  std::string ownPrefix;
  // The count of changes the listings have heard of (g_folderChanges).
  uint64_t heard = 0;
  // The folder asked about last (a view of its key in byPath) and its
  // listing: the questions come in runs for one folder.
  std::string_view lastFolder;
  Listing* lastListing = nullptr;
  // The last folder whose items were looked at, held open so that each look
  // walks one name, not the whole path; -1 where it is not one of ours.
  std::string heldPath;
  int heldFd = -1;
  // The last folder a rename put an item into, held the same way for the
  // folder's run of files; -1 where it is walked by path.
  std::string targetPath;
  int targetFd = -1;
  // That folder's own entry, looked at once while it is held (the count of
  // owner and mode changes made by path then, g_attributeChanges), and the
  // name of the last item looked at in it.
  struct stat targetStat {};
  bool targetKnown = false;
  uint64_t attributesHeard = 0;
  std::string targetName;

  void Release() {
    if (heldFd >= 0) ::close(heldFd);
    heldFd = -1;
    heldPath.clear();
  }
  void ReleaseTarget() {
    if (targetFd >= 0) ::close(targetFd);
    targetFd = -1;
    targetPath.clear();
    targetKnown = false;
  }
  // Drops a handle on path or on a folder below it: it is no longer what
  // the path names.
  void Forget(const std::string& path) {
    auto at = [&path](const std::string& held) {
      return held.size() >= path.size() && !held.empty() &&
             held.compare(0, path.size(), path) == 0 &&
             (held.size() == path.size() || held[path.size()] == '/');
    };
    if (at(heldPath)) Release();
    if (at(targetPath)) ReleaseTarget();
  }
  // A change elsewhere came: which, nobody can tell.
  void CatchUp(uint64_t now) {
    lastListing = nullptr;
    byPath.clear();
    lengths.Clear();
    Release();
    ReleaseTarget();
    heard = now;
  }
  ~Folders() {
    Release();
    ReleaseTarget();
  }
};

namespace {

thread_local MoveListingScope::Folders* tMoveScope = nullptr;

// Counts every change to a folder the file system made, in any thread, and
// every child process started or ended: a scope whose listings have not
// heard of each one lists its folders again.
std::atomic<uint64_t> g_folderChanges{0};

// Counts every change of an owner or mode the file system made by a path,
// in any thread: what a scope remembers of its held folder's entry holds
// only while no such change came.
std::atomic<uint64_t> g_attributeChanges{0};

// The folder part of a path and its last name; false for a path without
// both.
bool splitPath(std::string_view path, std::string_view& folder, std::string_view& name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash + 1 >= path.size()) return false;
  folder = path.substr(0, slash == 0 ? 1 : slash);
  name = path.substr(slash + 1);
  return true;
}

// A folder below the scope's own, named without "." or "..", and so one
// nobody else can change.
bool isOwnFolder(const MoveListingScope::Folders& scope, std::string_view folder) {
  const std::string& prefix = scope.ownPrefix;
  if (prefix.empty() || folder.size() < prefix.size() || folder.compare(0, prefix.size(), prefix))
    return false;
  for (size_t at = prefix.size() - 1; at < folder.size(); at = folder.find('/', at + 1)) {
    const std::string_view rest = folder.substr(at + 1);
    const std::string_view part = rest.substr(0, rest.find('/'));
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

void listInto(const std::string& folder, MoveListingScope::Folders::Listing& listing) {
  int fd = -1;
  if (fileSystem().open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0, fd) != 0)
    return;
  struct stat st;
  // Another user's say in the folder would make its listing a guess.
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
    ::close(fd);
    return;
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(dir);
    if (item == nullptr) break;
    listing.names.insert(item->d_name);
  }
  const bool read = errno == 0;
  ::closedir(dir);
  if (read) {
    listing.listed = true;
  } else {
    listing.names.clear();
  }
}

// The scope's listing of the folder of path, made at the first question;
// null when there is no scope or the folder is not one it lists.
MoveListingScope::Folders::Listing* scopedListing(const std::string& path, std::string_view* name) {
  MoveListingScope::Folders* scope = tMoveScope;
  if (scope == nullptr) return nullptr;
  std::string_view folder;
  if (!splitPath(path, folder, *name)) return nullptr;
  if (const uint64_t now = g_folderChanges.load(); now != scope->heard) scope->CatchUp(now);
  if (scope->lastListing == nullptr || scope->lastFolder != folder) {
    auto it = scope->byPath.find(folder);
    if (it == scope->byPath.end()) {
      it = scope->byPath.emplace(std::string(folder), MoveListingScope::Folders::Listing()).first;
      scope->lengths.Add(folder.size());
      if (isOwnFolder(*scope, folder)) listInto(it->first, it->second);
    }
    scope->lastFolder = it->first;
    scope->lastListing = &it->second;
  }
  return scope->lastListing->listed ? scope->lastListing : nullptr;
}

// Whether nobody but this user (or the system) may change what the folder
// holds, nor put another in its place: the folder and the one holding it.
bool onlyOursAt(int fd) {
  const uid_t me = ::geteuid();
  auto ours = [me](const struct stat& st) {
    return (st.st_uid == me || st.st_uid == 0) && !(st.st_mode & (S_IWGRP | S_IWOTH));
  };
  struct stat self, parent;
  return ::fstat(fd, &self) == 0 && S_ISDIR(self.st_mode) && ours(self) &&
         ::fstatat(fd, "..", &parent, 0) == 0 && ours(parent);
}

// The scope's handle on one of the process's own folders, opened and
// checked at the first question after a change; -1 where it is not one.
int holdOwnFolder(MoveListingScope::Folders& scope, std::string_view folder) {
  if (const uint64_t now = g_folderChanges.load(); now != scope.heard) scope.CatchUp(now);
  if (scope.heldPath == folder) return scope.heldFd;
  // A look elsewhere keeps the folder held for the next item of its run.
  if (!isOwnFolder(scope, folder)) return -1;
  scope.Release();
  scope.heldPath = folder;
  int fd = -1;
  if (fileSystem().open(scope.heldPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0, fd) !=
      0)
    return -1;
  struct stat own;
  // Another user's say in the folder would make what it holds a guess.
  if (::fstat(fd, &own) != 0 || own.st_uid != ::geteuid() || (own.st_mode & (S_IWGRP | S_IWOTH))) {
    ::close(fd);
    return -1;
  }
  scope.heldFd = fd;
  return fd;
}

// Looks at the item at path through the scope's open handle on its folder
// (one of the process's own, where nobody else works): 0 with st filled,
// an errno, or -1 where the scope does not hold the folder and the caller
// looks by path.
int statInOwnFolder(const std::string& path, struct stat& st) {
  MoveListingScope::Folders* scope = tMoveScope;
  if (scope == nullptr) return -1;
  std::string_view folder, name;
  if (!splitPath(path, folder, name) || name == "." || name == "..") return -1;
  const int fd = holdOwnFolder(*scope, folder);
  if (fd < 0) return -1;
  return ::fstatat(fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

}  // namespace

int heldForRename(const std::string& path, bool target, std::string& name) {
  MoveListingScope::Folders* scope = tMoveScope;
  if (scope == nullptr) return -1;
  std::string_view folder, last;
  if (!splitPath(path, folder, last) || last == "." || last == ".." || folder.size() < 2) return -1;
  int fd = -1;
  if (!target) {
    fd = holdOwnFolder(*scope, folder);
  } else {
    // The source's handle may be taken already: a change elsewhere drops
    // only this one here, and the rest at the next question.
    if (g_folderChanges.load() != scope->heard) scope->ReleaseTarget();
    if (scope->targetPath != folder) {
      scope->ReleaseTarget();
      scope->targetPath = folder;
      // The folder as its path leads to it now, never a link at its own
      // name; held only where no other user can change it or swap it.
      const int held =
          ::open(scope->targetPath.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (held >= 0 && onlyOursAt(held))
        scope->targetFd = held;
      else if (held >= 0)
        ::close(held);
    }
    fd = scope->targetFd;
  }
  if (fd >= 0) name.assign(last);
  return fd;
}

int heldRenameTarget(const std::string& path, std::string& name) {
  MoveListingScope::Folders* scope = tMoveScope;
  if (scope == nullptr || scope->targetFd < 0) return -1;
  // A change the scope has not heard of may have moved the folder away.
  if (g_folderChanges.load() != scope->heard) return -1;
  std::string_view folder, last;
  if (!splitPath(path, folder, last) || last == "." || last == ".." || scope->targetPath != folder)
    return -1;
  name.assign(last);
  return scope->targetFd;
}

void noteAttributeChange(const std::string& /*path*/) {
  // The item may be the held folder under another spelling: its entry is
  // looked at again.
  g_attributeChanges.fetch_add(1);
}

MoveListingScope::MoveListingScope(const std::string& ownFolder) {
  if (tMoveScope) return;
  m_folders = new Folders();
  m_folders->heard = g_folderChanges.load();
  if (!ownFolder.empty() && ownFolder[0] == '/')
    m_folders->ownPrefix = ownFolder.back() == '/' ? ownFolder : ownFolder + "/";
  tMoveScope = m_folders;
}

void noteChangesElsewhere() {
  g_folderChanges.fetch_add(1);
}

MoveListingScope::~MoveListingScope() {
  if (!m_folders) return;
  tMoveScope = nullptr;
  delete m_folders;
}

bool sidecarAbsentInMoveScope(const std::string& path) {
  std::string_view name;
  const MoveListingScope::Folders::Listing* listing = scopedListing(path, &name);
  if (listing == nullptr) return false;
  // Made in one buffer of the thread's: asked for every file moved.
  thread_local std::string sidecar;
  sidecar.assign("._").append(name);
  return listing->names.count(std::string_view(sidecar)) == 0;
}

bool listedInMoveScope(const std::string& path) {
  std::string_view name;
  const MoveListingScope::Folders::Listing* listing = scopedListing(path, &name);
  return listing != nullptr && listing->names.count(name) > 0;
}

namespace {

// Keeps the listings of the scope of this thread true to a change this
// thread made (from noteNameChange).
void noteMoveListingChange(const std::string& path, bool added) {
  MoveListingScope::Folders* scope = tMoveScope;
  const uint64_t before = g_folderChanges.fetch_add(1);
  if (scope == nullptr ||
      (scope->byPath.empty() && scope->heldPath.empty() && scope->targetPath.empty()))
    return;
  // A change elsewhere came between: which, nobody can tell.
  if (before != scope->heard) return;
  scope->heard = before + 1;
  // A folder of the scope's that goes or is replaced is listed again
  // should it be asked for, and so is every folder below it.
  scope->Forget(path);
  const auto self =
      scope->lengths.Any(path.size()) ? scope->byPath.find(path) : scope->byPath.end();
  if (self != scope->byPath.end()) {
    scope->lastListing = nullptr;
    scope->byPath.erase(self);
    scope->lengths.Remove(path.size());
    const std::string below = path + "/";
    for (auto it = scope->byPath.begin(); it != scope->byPath.end();) {
      if (it->first.compare(0, below.size(), below) != 0) {
        ++it;
        continue;
      }
      scope->lengths.Remove(it->first.size());
      it = scope->byPath.erase(it);
    }
  }
  std::string_view folder, name;
  if (!splitPath(path, folder, name)) return;
  MoveListingScope::Folders::Listing* listing = nullptr;
  if (scope->lastListing != nullptr && scope->lastFolder == folder) {
    listing = scope->lastListing;
  } else if (scope->lengths.Any(folder.size())) {
    if (const auto it = scope->byPath.find(folder); it != scope->byPath.end())
      listing = &it->second;
  }
  if (listing == nullptr || !listing->listed) return;
  if (added) {
    listing->names.emplace(name);
  } else if (const auto at = listing->names.find(name); at != listing->names.end()) {
    listing->names.erase(at);
  }
}

}  // namespace

void noteNameChange(const std::string& path, bool added) {
  noteMoveListingChange(path, added);
  NameLookupScope::Folders* scope = tActiveScope;
  if (scope == nullptr || scope->byPath.empty()) return;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 >= path.size()) return;
  // Asked for every name a file call adds or removes: the folder is looked
  // up by a view of the path, not a copy of it.
  const std::string_view folder = std::string_view(path).substr(0, slash == 0 ? 1 : slash);
  if (!scope->lengths.Any(folder.size())) return;
  const auto it = scope->byPath.find(folder);
  if (it == scope->byPath.end() || !it->second.listed) return;
  NameLookupScope::Folders::Listing& listing = it->second;
  struct stat st;
  if (::stat(it->first.c_str(), &st) != 0 || st.st_dev != listing.device ||
      st.st_ino != listing.inode) {
    listing.listed = false;
    return;
  }
  const std::string name = path.substr(slash + 1);
  const std::string key = nameMatchKey(name);
  auto at = listing.names.find(key);
  if (added) {
    if (at != listing.names.end() && at->second.count > 0 && at->second.name == name) {
      // Opened again, or replaced by a rename: no new name.
    } else if (at == listing.names.end() || at->second.count == 0) {
      listing.names[key] = NameLookupScope::Folders::Names{name, 1};
    } else {
      ++at->second.count;
      if (name < at->second.name) at->second.name = name;
    }
  } else if (at != listing.names.end() && at->second.count > 0) {
    if (at->second.count == 1 && at->second.name == name) {
      listing.names.erase(at);
    } else {
      // Another spelling stays: which one, a new listing tells.
      listing.listed = false;
      return;
    }
  }
  listing.modified = st.st_mtim;
}

bool absentInScopedListing(const std::string& folder, const std::string& name) {
  NameLookupScope::Folders* scope = tActiveScope;
  if (scope == nullptr) return false;
  const auto it = scope->byPath.find(folder);
  if (it == scope->byPath.end() || !it->second.listed) return false;
  const auto at = it->second.names.find(nameMatchKey(name));
  return at == it->second.names.end() || at->second.count == 0;
}

NameLookupScope::NameLookupScope() {
  if (tActiveScope) return;
  m_folders = new Folders();
  tActiveScope = m_folders;
}

NameLookupScope::~NameLookupScope() {
  if (!m_folders) return;
  tActiveScope = nullptr;
  delete m_folders;
}

std::string foldCase(const std::string& name) {
  // The same case table as every other comparison of names in the program.
  auto utf16 = utf8ToUtf16(name);
  if (!utf16) return name;  // not UTF-8: compared byte for byte
  for (char16_t& c : *utf16) c = towlower(c);
  auto folded = utf16ToUtf8(*utf16);
  return folded ? *folded : name;
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool hfsNameToPosix(const HFSUniStr255& name, std::string& posix) {
  const uint16_t length = name.length > kMaxNameUnits ? kMaxNameUnits : name.length;
  std::u16string text(name.unicode, name.unicode + length);
  for (char16_t& c : text) {
    if (c == u'/')
      c = u':';
    else if (c == 0)
      return false;
  }
  auto utf8 = utf16ToUtf8(text);
  if (!utf8 || utf8->empty() || *utf8 == "." || *utf8 == "..") return false;
  posix = std::move(*utf8);
  return true;
}

bool posixNameToHfs(const std::string& posix, HFSUniStr255& name) {
  // Decoded into room of its own, not through a text: every listed name
  // comes through here. The name is left as it was when posix is no UTF-8.
  char16_t units[kMaxNameUnits];
  uint16_t length = 0;
  bool full = false;
  const bool decoded = decodeUtf8(posix, [&units, &length, &full](char16_t c) {
    // A surrogate pair goes whole or not at all.
    if (full || length == kMaxNameUnits ||
        (length == kMaxNameUnits - 1 && c >= 0xD800 && c <= 0xDBFF)) {
      full = true;
      return;
    }
    units[length++] = c == u':' ? u'/' : c;
  });
  if (!decoded) return false;
  name = HFSUniStr255();
  std::copy(units, units + length, name.unicode);
  name.length = length;
  return true;
}

namespace {

ItemKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return ItemKind::kFile;
  if (S_ISDIR(mode)) return ItemKind::kFolder;
  if (S_ISLNK(mode)) return ItemKind::kLink;
  return ItemKind::kOther;
}

}  // namespace

int32_t makeRef(const std::string& posixPath, FSRef& ref) {
  if (posixPath.empty() || posixPath[0] != '/') return paramErr;
  struct stat st;
  if (::lstat(posixPath.c_str(), &st) != 0) return macStatusFromErrno(errno);
  ref.path = posixPath;
  ref.device = st.st_dev;
  ref.inode = st.st_ino;
  ref.kind = kindOf(st.st_mode);
  return noErr;
}

namespace {

// Closes a folder handle of the walk on every way out.
struct FolderHandle {
  int fd = -1;
  ~FolderHandle() {
    if (fd >= 0) ::close(fd);
  }
};

int32_t finishRef(const std::string& path, const struct stat& st, bool wantFolder, FSRef& ref) {
  if (wantFolder && !S_ISDIR(st.st_mode)) {
    struct stat target;
    if (!S_ISLNK(st.st_mode) || ::stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
      return dirNFErr;
  }
  ref.path = path;
  ref.device = st.st_dev;
  ref.inode = st.st_ino;
  ref.kind = kindOf(st.st_mode);
  return noErr;
}

// The path as given, repeated and trailing slashes dropped as the walk
// below drops them.
std::string givenPath(const std::string& posixPath) {
  std::string given;
  given.reserve(posixPath.size());
  for (size_t i = 0; i < posixPath.size(); ++i)
    if (posixPath[i] != '/' || (i + 1 < posixPath.size() && posixPath[i + 1] != '/'))
      given += posixPath[i];
  if (given.empty()) given = "/";
  return given;
}

// resolvePath once the path as given was looked up and missing (errno).
int32_t resolveOtherSpelling(const std::string& given, int missing, bool wantFolder, FSRef& ref);

}  // namespace

int32_t resolvePath(const std::string& posixPath, FSRef& ref) {
  if (posixPath.empty() || posixPath[0] != '/') return paramErr;
  if (posixPath.find('\0') != std::string::npos) return paramErr;
  const bool wantFolder = posixPath.size() > 1 && posixPath.back() == '/';

  // The path as given, in one look-up: when it names an item, every name on
  // the way is spelled as stored.
  const std::string given = givenPath(posixPath);
  struct stat st;
  if (::lstat(given.c_str(), &st) == 0) return finishRef(given, st, wantFolder, ref);
  const int missing = errno;
  if (missing != ENOENT && missing != ENOTDIR) return macStatusFromErrno(missing);
  return resolveOtherSpelling(given, missing, wantFolder, ref);
}

int32_t resolveMissingPath(const std::string& posixPath, FSRef& ref) {
  if (posixPath.empty() || posixPath[0] != '/') return paramErr;
  if (posixPath.find('\0') != std::string::npos) return paramErr;
  const bool wantFolder = posixPath.size() > 1 && posixPath.back() == '/';
  return resolveOtherSpelling(givenPath(posixPath), ENOENT, wantFolder, ref);
}

namespace {

int32_t resolveOtherSpelling(const std::string& given, int missing, bool wantFolder, FSRef& ref) {
  struct stat st;

  // Most often only the last name is missing (an item about to be made):
  // its folder is then found as given, and only that folder is searched.
  const size_t slash = given.rfind('/');
  const std::string last = given.substr(slash + 1);
  const std::string parent = slash == 0 ? std::string("/") : given.substr(0, slash);
  const bool parentFound = ::lstat(parent.c_str(), &st) == 0;
  const int parentMissing = parentFound ? 0 : errno;
  if (missing == ENOENT && last != "." && last != ".." && parentFound) {
    std::string match;
    if (!(tActiveScope ? findCaseVariantInScope(*tActiveScope, parent, last, match, &st)
                       : findCaseVariant(parent, last, match)))
      return fnfErr;
    const std::string found = joinPath(parent, match);
    if (::lstat(found.c_str(), &st) != 0)
      return errno == ENOENT || errno == ENOTDIR ? fnfErr : macStatusFromErrno(errno);
    return finishRef(found, st, wantFolder, ref);
  }

  // Some name on the way differs: walk from one open folder to the next, so that each
  // step looks up one name rather than the whole path again. The walk starts at the
  // deepest folder found as given, whose names are all spelled as stored.
  std::string current;
  size_t pos = 1;
  if (slash > 0) {
    std::string start = parent;
    int error = parentMissing;
    int belowStart = 0;  // how the name under the start was missing
    while (error != 0) {
      const size_t up = start.rfind('/');
      if ((error != ENOENT && error != ENOTDIR) || up == 0 || up == std::string::npos) {
        start.clear();
        break;
      }
      belowStart = error;
      start.resize(up);
      error = ::lstat(start.c_str(), &st) == 0 ? 0 : errno;
    }
    if (!start.empty()) {
      current = start;
      pos = start.size() + 1;
      // The name under the start was just found missing as spelled: where
      // the scope knows the start, it tells at once that no other spelling
      // stands there either (a folder an install is about to make).
      if (tActiveScope && belowStart == ENOENT) {
        const size_t end = given.find('/', pos);
        const std::string component =
            given.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        std::string match;
        if (component != "." && component != ".." &&
            !findCaseVariantInScope(*tActiveScope, current, component, match, &st))
          return fnfErr;
      }
    }
  }
  FolderHandle folder;
  folder.fd = ::open(current.empty() ? "/" : current.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder.fd < 0) {
    if (!current.empty() && (errno == ENOTDIR || errno == ENOENT)) return fnfErr;
    return macStatusFromErrno(errno);
  }
  std::string pending;  // the last name found, entered before the next look-up
  while (pos <= given.size()) {
    size_t end = given.find('/', pos);
    if (end == std::string::npos) end = given.size();
    const std::string component = given.substr(pos, end - pos);
    pos = end + 1;
    if (component.empty()) continue;
    if (!pending.empty()) {
      // Follows a link on the way, as a path look-up does.
      const int next = ::openat(folder.fd, pending.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (next < 0) return errno == ENOTDIR || errno == ENOENT ? fnfErr : macStatusFromErrno(errno);
      ::close(folder.fd);
      folder.fd = next;
    }
    std::string name = component;
    if (::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOTDIR) return fnfErr;
      if (errno != ENOENT) return macStatusFromErrno(errno);
      if (component == "." || component == "..") return fnfErr;
      std::string match;
      const std::string folderPath = current.empty() ? "/" : current;
      if (!(tActiveScope ? findCaseVariantInScope(*tActiveScope, folderPath, component, match)
                         : findCaseVariant(folderPath, component, match)))
        return fnfErr;
      name = std::move(match);
      if (::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || errno == ENOTDIR ? fnfErr : macStatusFromErrno(errno);
    }
    current += "/";
    current += name;
    pending = std::move(name);
  }
  if (current.empty()) {
    current = "/";
    if (::lstat("/", &st) != 0) return macStatusFromErrno(errno);
  }
  return finishRef(current, st, wantFolder, ref);
}

}  // namespace

std::string spelledAsStored(const std::string& posixPath) {
  if (posixPath.empty() || posixPath[0] != '/') return posixPath;
  const std::string given = givenPath(posixPath);
  // From the whole path up, the first part that names an item; what
  // follows it does not exist yet and keeps its spelling.
  for (size_t end = given.size(); end > 0;) {
    FSRef ref;
    if (resolvePath(given.substr(0, end), ref) == noErr) {
      std::string rest = given.substr(end);
      if (ref.path == "/" && !rest.empty() && rest[0] == '/') rest.erase(0, 1);
      return ref.path + rest;
    }
    end = given.rfind('/', end - 1);
  }
  return given;
}

namespace {

void fillItemInfo(const struct stat& st, ItemInfo& info) {
  info.isFolder = S_ISDIR(st.st_mode);
  info.isSymlink = S_ISLNK(st.st_mode);
  info.isRegular = S_ISREG(st.st_mode);
  info.modified = st.st_mtim;
  info.size = static_cast<uint64_t>(st.st_size);
  info.mode = static_cast<uint32_t>(st.st_mode & 07777);
  info.uid = static_cast<uint32_t>(st.st_uid);
  info.gid = static_cast<uint32_t>(st.st_gid);
}

}  // namespace

int32_t getItemInfo(const std::string& posixPath, ItemInfo& info) {
  if (posixPath.empty() || posixPath[0] != '/') return paramErr;
  struct stat st;
  const int held = statInOwnFolder(posixPath, st);
  if (held > 0) return macStatusFromErrno(held);
  if (held < 0 && ::lstat(posixPath.c_str(), &st) != 0) return macStatusFromErrno(errno);
  fillItemInfo(st, info);
  return noErr;
}

int getHeldItemInfo(const std::string& posixPath, ItemInfo& folder, ItemInfo& item) {
  MoveListingScope::Folders* scope = tMoveScope;
  if (scope == nullptr) return -1;
  const int fd = heldRenameTarget(posixPath, scope->targetName);
  if (fd < 0) return -1;
  if (const uint64_t now = g_attributeChanges.load();
      !scope->targetKnown || scope->attributesHeard != now) {
    if (::fstat(fd, &scope->targetStat) != 0) return errno;
    scope->targetKnown = true;
    scope->attributesHeard = now;
  }
  struct stat st;
  if (::fstatat(fd, scope->targetName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  fillItemInfo(scope->targetStat, folder);
  fillItemInfo(st, item);
  return 0;
}

bool isRefValid(const FSRef& ref) {
  if (ref.isNull()) return false;
  struct stat st;
  if (::lstat(ref.path.c_str(), &st) != 0) return false;
  return st.st_dev == ref.device && st.st_ino == ref.inode &&
         (ref.kind == ItemKind::kUnknown || ref.kind == kindOf(st.st_mode));
}

std::string refName(const FSRef& ref) {
  const size_t slash = ref.path.rfind('/');
  return slash == std::string::npos ? ref.path : ref.path.substr(slash + 1);
}

std::string refFolderPath(const FSRef& ref) {
  const size_t slash = ref.path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : ref.path.substr(0, slash);
}

}  // namespace platform
