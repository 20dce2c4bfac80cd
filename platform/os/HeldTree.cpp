/*
 * Holds a root folder open and reaches every relative name from it one name at a time, keeping
 * each folder it opens in m_folders so that later calls start from the deepest folder already
 * held. open() must succeed first; before that, every look-up fails with EBADF. OpenIn tries the
 * exact name and falls back to another spelling found by listing the folder. Classify turns a
 * failed open into a named link or wrong kind. list, openFile and copyFile all reach their items
 * through folder(), and copyFile writes its copies through CopyOpen.
 */
#include "platform/os/HeldTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/AppleDouble.h"
#include "platform/os/Catalog.h"
#include "platform/os/FileCopy.h"
#include "platform/os/FileRef.h"
#include "platform/os/RegularFile.h"

namespace platform {

namespace {

// An empty folder is the root, so ("", "a") gives "a" and ("x", "a") gives "x/a".
std::string Joined(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// Why something that was to be opened is not: a link, or another kind.
int Classify(IFileSystem& fs, int folderFd, const std::string& name, int err, bool wantFolder,
             HeldTree::Stop& stop) {
  struct stat st;
  // If the item cannot be looked at either, the open's own error is returned unchanged, for
  // example ENOENT where nothing stands.
  if (fs.statAt(folderFd, name, st) != 0) return err;
  if (S_ISLNK(st.st_mode)) {
    stop.why = "is a link";
    return ELOOP;
  }
  // Only a folder look-up reports the wrong kind here; for a file, openFile leaves that to
  // regularFileCheck.
  if (wantFolder && !S_ISDIR(st.st_mode)) {
    stop.why = "is not a folder";
    return ENOTDIR;
  }
  return err;
}

// The name in the open folder that name spells otherwise (in case or
// composition), as the program's look-ups find it: the smallest of several.
// Empty for none.
std::string Variant(int folderFd, const std::string& name) {
  // A separate descriptor is used because readdir moves the position of the one it reads and
  // closedir closes it, so the held descriptor is left untouched.
  const int own = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = own < 0 ? nullptr : ::fdopendir(own);
  if (dir == nullptr) {
    if (own >= 0) ::close(own);
    return std::string();
  }
  const std::string key = nameMatchKey(name);
  std::string found;
  while (const dirent* item = ::readdir(dir)) {
    const std::string listed = item->d_name;
    // Taking the smallest match makes the choice independent of readdir's order when several names
    // match.
    if (listed != "." && listed != ".." && (found.empty() || listed < found) &&
        nameMatchKey(listed) == key)
      found = listed;
  }
  ::closedir(dir);
  return found;
}

// Opens name in the open folder, or the name it spells otherwise.
int OpenIn(IFileSystem& fs, int folderFd, std::string& name, int flags, int& fd) {
  int err = fs.openAt(folderFd, name, flags, fd);
  // Only a missing name tries another spelling; ELOOP and other errors pass through so that
  // Classify can name them.
  if (err != ENOENT) return err;
  const std::string other = Variant(folderFd, name);
  // name is updated in place so that the caller classifies, and reports on, the spelling that was
  // actually tried.
  if (other.empty() || other == name) return err;
  name = other;
  return fs.openAt(folderFd, name, flags, fd);
}

// Copies what remains of source (open for reading) into a new file at
// target, mode 0600. 0 or an errno.
int CopyOpen(IFileSystem& fs, int source, const std::string& target, const struct stat& from) {
  CopySize size;
  if (const int err = measureForCopy(source, size)) return err;
  const size_t slash = target.rfind('/');
  // Free space is checked in the target's own folder, or in "." when target has no slash.
  if (const int err = roomForCopy(
          size, slash == std::string::npos ? std::string(".") : target.substr(0, slash)))
    return err;
  int out = -1;
  // O_EXCL with O_NOFOLLOW makes the open fail if anything, a link included, already stands at
  // target.
  if (const int err = fs.open(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, out))
    return err;
  int err = copyKeepingHoles(source, out, size);
  if (err == 0) err = fs.setFileTimes(out, from.st_atim, from.st_mtim);
  // A close error counts only when the copy itself succeeded, so the first error is the one kept.
  if (const int closed = fs.close(out); err == 0) err = closed;
  if (err != 0) (void)fs.unlink(target);
  return err;
}

}  // namespace

HeldTree::~HeldTree() {
  for (const auto& [name, fd] : m_folders) closeQuietly(fileSystem(), fd);
}

int HeldTree::open(const std::string& root) {
  IFileSystem& fs = fileSystem();
  int fd = -1;
  // The new root is opened before the old descriptors are closed, so a failed open leaves the
  // previous tree held.
  if (const int err = fs.open(root, O_RDONLY | O_DIRECTORY, 0, fd)) return err;
  for (const auto& [name, held] : m_folders) closeQuietly(fs, held);
  m_folders.clear();
  m_folders.emplace(std::string(), fd);
  m_root = root;
  return 0;
}

int HeldTree::folder(const std::string& relative, int& fd, Stop& stop) {
  // For "a/b/c" with nothing held below the root, this holds "a/b" first, which in turn holds "a".
  // The recursion always ends at "", the root's key.
  stop = Stop();
  if (const auto held = m_folders.find(relative); held != m_folders.end()) {
    fd = held->second;
    return 0;
  }
  // The map is empty only when no root is held.
  if (m_folders.empty()) return EBADF;
  // The folder that holds it first, then the name in it.
  const size_t slash = relative.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string() : relative.substr(0, slash);
  std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  int parentFd = -1;
  if (const int err = folder(parent, parentFd, stop)) return err;
  IFileSystem& fs = fileSystem();
  int opened = -1;
  if (int err = OpenIn(fs, parentFd, name, O_DIRECTORY, opened)) {
    stop.where = relative;
    return Classify(fs, parentFd, name, err, true, stop);
  }
  // The folder is cached under the spelling asked for, even when a variant was opened, so that the
  // same request later finds it here.
  m_folders.emplace(relative, opened);
  fd = opened;
  return 0;
}

int HeldTree::list(const std::string& relative, std::vector<RawDirEntry>& entries, Stop& stop) {
  entries.clear();
  int fd = -1;
  if (const int err = folder(relative, fd, stop)) return err;
  // Listed through a descriptor of its own, which the listing moves along.
  const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = own < 0 ? nullptr : ::fdopendir(own);
  if (dir == nullptr) {
    const int err = errno;
    if (own >= 0) ::close(own);
    stop.where = relative;
    return err;
  }
  int err = 0;
  for (;;) {
    // readdir returns null both at the end and on error, so errno is cleared beforehand to tell
    // the two apart.
    errno = 0;
    const dirent* item = ::readdir(dir);
    if (item == nullptr) {
      err = errno;
      break;
    }
    if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
      entries.push_back(RawDirEntry{item->d_name, item->d_type});
  }
  ::closedir(dir);
  if (err != 0) {
    stop.where = relative;
    return err;
  }
  IFileSystem& fs = fileSystem();
  // Each kind is taken from a stat in the held folder rather than from d_type, which can be
  // DT_UNKNOWN. An item that vanishes after the listing fails the whole call, with where naming
  // it.
  for (RawDirEntry& entry : entries) {
    struct stat st;
    if (const int statted = fs.statAt(fd, entry.name, st)) {
      stop.where = Joined(relative, entry.name);
      return statted;
    }
    entry.type = S_ISREG(st.st_mode)    ? DT_REG
                 : S_ISDIR(st.st_mode)  ? DT_DIR
                 : S_ISLNK(st.st_mode)  ? DT_LNK
                 : S_ISFIFO(st.st_mode) ? DT_FIFO
                 : S_ISSOCK(st.st_mode) ? DT_SOCK
                 : S_ISCHR(st.st_mode)  ? DT_CHR
                 : S_ISBLK(st.st_mode)  ? DT_BLK
                                        : DT_UNKNOWN;
  }
  return 0;
}

bool HeldTree::isFile(const RawDirEntry& entry) {
  return entry.type == DT_REG;
}

bool HeldTree::isFolder(const RawDirEntry& entry) {
  return entry.type == DT_DIR;
}

bool HeldTree::isLink(const RawDirEntry& entry) {
  return entry.type == DT_LNK;
}

int HeldTree::openFile(const std::string& relative, int& fd, Stop& stop) {
  stop = Stop();
  const size_t slash = relative.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string() : relative.substr(0, slash);
  std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  int parentFd = -1;
  if (const int err = folder(parent, parentFd, stop)) return err;
  IFileSystem& fs = fileSystem();
  int opened = -1;
  // Without waiting for a writer: a FIFO would hold the open for good.
  if (int err = OpenIn(fs, parentFd, name, O_NONBLOCK, opened)) {
    stop.where = relative;
    return Classify(fs, parentFd, name, err, false, stop);
  }
  if (const int err = regularFileCheck(opened, &stop.why)) {
    closeQuietly(fs, opened);
    stop.where = relative;
    // Any refusal other than a folder becomes EINVAL, as Stop documents.
    return err == EISDIR ? EISDIR : EINVAL;
  }
  // O_NONBLOCK is cleared once the item is known to be a regular file, so the caller gets ordinary
  // blocking reads. A failure here leaves stop.where empty.
  const int status = ::fcntl(opened, F_GETFL);
  if (status < 0 || ::fcntl(opened, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int err = errno;
    closeQuietly(fs, opened);
    return err;
  }
  fd = opened;
  return 0;
}

int HeldTree::copyFile(const std::string& relative, const std::string& target, Stop& stop,
                       uint64_t* size, uint64_t largest) {
  IFileSystem& fs = fileSystem();
  int source = -1;
  if (const int err = openFile(relative, source, stop)) return err;
  struct stat from;
  int err = ::fstat(source, &from) == 0 ? 0 : errno;
  // The length is reported even when it is too large: with largest 1000, a 1001-byte file sets
  // *size to 1001 and returns EFBIG before any target is made.
  if (err == 0 && size) *size = static_cast<uint64_t>(from.st_size);
  if (err == 0 && static_cast<uint64_t>(from.st_size) > largest) err = EFBIG;
  if (err == 0) err = CopyOpen(fs, source, target, from);
  // The file's type and creator travel with it; a file without them has none.
  uint8_t info[kFinderInfoSize];
  // Only an attribute of the full size is copied; a missing or shorter one is skipped without
  // error.
  if (err == 0 &&
      ::fgetxattr(source, kFinderInfoXattr, info, sizeof info) == static_cast<ssize_t>(sizeof info))
    err = fs.setXattr(target, kFinderInfoXattr, info, sizeof info);
  closeQuietly(fs, source);
  if (err != 0) {
    stop.where = relative;
    return err;
  }
  // The resource fork lives in the sidecar beside it, read the same way; an
  // ordinary file of that name is no fork of it.
  const std::string sidecar = sidecarPath(relative);
  int fork = -1;
  Stop forkStop;
  // The sidecar is reached through the same held folders. If none exists, the call succeeds; any
  // other failure returns with the main copy already at target.
  if (const int opened = openFile(sidecar, fork, forkStop)) {
    if (opened == ENOENT) return 0;
    stop = forkStop;
    return opened;
  }
  AppleDoubleLayout layout;
  // A sidecar that does not parse is not copied, and err, still 0 here, gives success.
  if (parseAppleDouble(fork, layout) == 0) {
    struct stat forkInfo;
    err = ::fstat(fork, &forkInfo) == 0 ? 0 : errno;
    if (err == 0) err = CopyOpen(fs, fork, sidecarPath(target), forkInfo);
  }
  closeQuietly(fs, fork);
  if (err != 0) stop.where = sidecar;
  return err;
}

}  // namespace platform
