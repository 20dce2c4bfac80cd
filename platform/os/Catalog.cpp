/*
 * Implements Finder info, catalog info, and the creating, deleting, moving and listing of items on
 * POSIX files. Finder info lives in an extended attribute, and a resource fork lives in an
 * AppleDouble sidecar found through sidecarPath. Reads call stat and xattr functions directly,
 * while every change goes through the IFileSystem from fileSystem(), and status turns errno values
 * into Mac statuses. Deletes and moves check a reference through statOfRef against its stored
 * device and inode, and carry the sidecar along with its item; listings hide sidecars that stand
 * beside their file.
 */
#include "platform/os/Catalog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/os/AppleDouble.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HeldFolder.h"
#include "platform/os/MacStatus.h"
#include "platform/os/Utf.h"

namespace platform {

namespace {

int32_t status(int err) {
  return macStatusFromErrno(err);
}

// Reads the attribute, following a final link when `follow` is set.
int32_t readFinderInfoAt(const std::string& path, bool follow, uint8_t info[kFinderInfoSize]) {
  // Zeroed first so that a missing attribute, or one shorter than 32 bytes, leaves the rest of
  // info as zero; n can never exceed the buffer, so the memcpy stays in bounds.
  std::memset(info, 0, kFinderInfoSize);
  uint8_t buffer[kFinderInfoSize];
  // The buffer holds exactly kFinderInfoSize bytes, so an attribute longer than that fails with
  // ERANGE and is then read as all zero below.
  const ssize_t n = follow ? ::getxattr(path.c_str(), kFinderInfoXattr, buffer, sizeof buffer)
                           : ::lgetxattr(path.c_str(), kFinderInfoXattr, buffer, sizeof buffer);
  if (n >= 0) {
    std::memcpy(info, buffer, static_cast<size_t>(n));
    return noErr;
  }
  // No attribute, an oversized one, or a file system without attributes: zero.
  if (errno == ENODATA || errno == ERANGE || errno == ENOTSUP) return noErr;
  return status(errno);
}

// No sidecar gives length 0 with noErr. The sidecar is opened with O_NOFOLLOW, so a link standing
// in its place is refused rather than read.
int32_t resourceForkLength(const std::string& path, uint64_t& length) {
  length = 0;
  bool present = false;
  if (int err = checkSidecar(path, present)) return status(err);
  if (!present) return noErr;
  IFileSystem& fs = fileSystem();
  int fd = -1;
  if (int err = fs.open(sidecarPath(path), O_RDONLY | O_NOFOLLOW, 0, fd)) return status(err);
  AppleDoubleLayout layout;
  const int err = parseAppleDouble(fd, layout);
  closeQuietly(fs, fd);
  if (err == 0 && layout.hasFork) length = layout.forkLength;
  // The descriptor is closed before err is looked at, so it is released on every path; a sidecar
  // rejected with EINVAL counts as having no fork, so a malformed sidecar never fails a catalog
  // read.
  return err == 0 || err == EINVAL ? noErr : status(err);
}

bool folderExists(const FSRef& folder) {
  if (!isRefValid(folder)) return false;
  struct stat st;
  // stat rather than lstat, so a symbolic link to a folder counts as a folder to create items in.
  return ::stat(folder.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool isValidItemName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

int32_t readFinderInfo(const std::string& path, uint8_t info[kFinderInfoSize]) {
  struct stat st;
  // The lstat tells a missing item apart from one without Finder info: only the first returns an
  // error, and both leave info zeroed. The attribute comes from the item itself, never through a
  // final link.
  if (::lstat(path.c_str(), &st) != 0) {
    std::memset(info, 0, kFinderInfoSize);
    return status(errno);
  }
  return readFinderInfoAt(path, false, info);
}

int32_t writeFinderInfo(const std::string& path, const uint8_t info[kFinderInfoSize]) {
  IFileSystem& fs = fileSystem();
  const int err = finderInfoIsZero(info)
                      ? fs.removeXattr(path, kFinderInfoXattr)
                      : fs.setXattr(path, kFinderInfoXattr, info, kFinderInfoSize);
  return status(err);
}

bool finderInfoIsZero(const uint8_t info[kFinderInfoSize]) {
  return std::all_of(info, info + kFinderInfoSize, [](uint8_t b) { return b == 0; });
}

uint32_t finderInfoType(const uint8_t info[kFinderInfoSize]) {
  return readBigEndian32(info);
}
uint32_t finderInfoCreator(const uint8_t info[kFinderInfoSize]) {
  return readBigEndian32(info + 4);
}
uint16_t finderInfoFlags(const uint8_t info[kFinderInfoSize]) {
  // Bytes 8 and 9, big-endian: info[8] = 0x01 and info[9] = 0x00 give 0x0100, kFinderFlagInited.
  return uint16_t((info[8] << 8) | info[9]);
}
void setFinderInfoType(uint8_t info[kFinderInfoSize], uint32_t type) {
  writeBigEndian32(info, type);
}
void setFinderInfoCreator(uint8_t info[kFinderInfoSize], uint32_t creator) {
  writeBigEndian32(info + 4, creator);
}
void setFinderInfoFlags(uint8_t info[kFinderInfoSize], uint16_t flags) {
  info[8] = uint8_t(flags >> 8);
  info[9] = uint8_t(flags);
}

int32_t getCatalogInfo(const FSRef& ref, CatalogInfo& info) {
  // Reset first, so any field not reached before an early error return keeps its default.
  info = CatalogInfo();
  if (!isRefValid(ref)) return fnfErr;
  struct stat st;
  if (::lstat(ref.path.c_str(), &st) != 0) return status(errno);
  bool follow = false;
  // A link whose target exists reports the target's size, dates, mode and Finder info; a dangling
  // link reports the link itself. isSymlink is set in both cases.
  if (S_ISLNK(st.st_mode)) {
    info.isSymlink = true;
    struct stat target;
    if (::stat(ref.path.c_str(), &target) == 0) {
      st = target;
      follow = true;
    }
  }
  if (S_ISDIR(st.st_mode)) info.nodeFlags |= kNodeIsDirectory;
  // Only the owner-write bit decides the locked flag: 0444 and 0464 are locked, 0644 is not.
  if (!(st.st_mode & S_IWUSR)) info.nodeFlags |= kNodeLocked;
  info.dataLogicalSize = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  info.contentModDate = st.st_mtim;
  info.accessDate = st.st_atim;
  info.attributeModDate = st.st_ctim;
  info.uid = st.st_uid;
  info.gid = st.st_gid;
  info.mode = st.st_mode & 07777;
  if (int32_t err = readFinderInfoAt(ref.path, follow, info.finderInfo)) return err;
  // The fork length is looked up beside ref.path, the link's own name, even when the link was
  // followed.
  return resourceForkLength(ref.path, info.rsrcLogicalSize);
}

int32_t setCatalogInfo(const FSRef& ref, uint32_t which, const CatalogInfo& info) {
  if (!isRefValid(ref)) return fnfErr;
  IFileSystem& fs = fileSystem();
  struct stat st;
  if (::lstat(ref.path.c_str(), &st) != 0) return status(errno);

  const mode_t oldMode = st.st_mode & 07777;
  mode_t newMode = oldMode;
  if (which & kCatPermissions) newMode = info.mode & 07777;
  // Worked example with oldMode 0664: kCatNodeFlags alone with kNodeLocked gives 0444; the same
  // with kCatPermissions and info.mode 0664 gives 0464; unlocking 0444 with kCatNodeFlags alone
  // gives 0644.
  if (which & kCatNodeFlags) {
    // Given with a mode, the flag decides the owner-write bit only; alone,
    // locking takes every write bit away.
    if (!(info.nodeFlags & kNodeLocked))
      newMode |= S_IWUSR;
    else if (which & kCatPermissions)
      newMode &= ~mode_t(S_IWUSR);
    else
      newMode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
  }
  const bool changeMode = newMode != oldMode;

  // Owner and group change only for an effective root caller, and only when either differs; for
  // anyone else these fields of info are ignored.
  if ((which & kCatPermissions) && ::geteuid() == 0 &&
      (info.uid != st.st_uid || info.gid != st.st_gid)) {
    if (int err = fs.chown(ref.path, info.uid, info.gid)) return status(err);
  }
  // Unlock before writing the other attributes, lock after them.
  if (changeMode && (newMode & S_IWUSR)) {
    // Write bits are added before the Finder info and times are written, and removed only after
    // them, because a file without write permission can refuse those changes. A failure partway
    // leaves the earlier steps in effect.
    if (int err = fs.chmod(ref.path, newMode)) return status(err);
  }
  if (which & kCatFinderInfo) {
    if (int32_t err = writeFinderInfo(ref.path, info.finderInfo)) return err;
  }
  if (which & (kCatContentModDate | kCatAccessDate)) {
    timespec omit{};
    // UTIME_OMIT leaves the time not named in which unchanged, so either date can be set alone.
    omit.tv_nsec = UTIME_OMIT;
    const timespec access = (which & kCatAccessDate) ? info.accessDate : omit;
    const timespec modification = (which & kCatContentModDate) ? info.contentModDate : omit;
    if (int err = fs.setTimes(ref.path, access, modification)) return status(err);
  }
  if (changeMode && !(newMode & S_IWUSR)) {
    if (int err = fs.chmod(ref.path, newMode)) return status(err);
  }
  return noErr;
}

int32_t setLocked(const FSRef& ref, bool locked) {
  CatalogInfo info;
  info.nodeFlags = locked ? kNodeLocked : 0;
  return setCatalogInfo(ref, kCatNodeFlags, info);
}

int32_t createFile(const FSRef& folder, const std::string& name, const uint8_t* finderInfo,
                   FSRef& created) {
  // The name is checked before the folder, so a bad name reports bdNamErr even inside a missing
  // folder.
  if (!isValidItemName(name)) return bdNamErr;
  if (!folderExists(folder)) return dirNFErr;
  IFileSystem& fs = fileSystem();
  const std::string path = joinPath(folder.path, name);
  int fd = -1;
  // O_EXCL makes an existing name fail instead of being truncated, O_NOFOLLOW refuses a link in
  // its place, and the 0666 mode is trimmed by the process umask.
  if (int err = fs.open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666, fd))
    return status(err);
  // A failed close fails the create as well.
  const int closeErr = fs.close(fd);
  int32_t err = status(closeErr);
  if (!err && finderInfo && !finderInfoIsZero(finderInfo)) err = writeFinderInfo(path, finderInfo);
  if (!err) err = makeRef(path, created);
  // The failure is what the caller hears; an empty file left over is
  // harmless.
  if (err) (void)fs.unlink(path);
  return err;
}

int32_t createFolder(const FSRef& folder, const std::string& name, FSRef& created) {
  if (!isValidItemName(name)) return bdNamErr;
  if (!folderExists(folder)) return dirNFErr;
  const std::string path = joinPath(folder.path, name);
  // One made for another user is open to nobody else until it is given
  // to them (see makesForOtherUser).
  const mode_t mode = makesForOtherUser(folder.path) ? 0700 : 0777;
  if (int err = fileSystem().mkdir(path, mode)) return status(err);
  return makeRef(path, created);
}

namespace {

// The item's lstat while the reference still names it: fnfErr for a
// reference gone stale.
int32_t statOfRef(const FSRef& ref, struct stat& st) {
  if (ref.isNull()) return fnfErr;
  if (::lstat(ref.path.c_str(), &st) != 0) return fnfErr;
  // The device and inode comparison catches a path that now names a different item, such as a name
  // reused after the original was deleted.
  return st.st_dev == ref.device && st.st_ino == ref.inode ? noErr : fnfErr;
}

}  // namespace

int32_t deleteObject(const FSRef& ref) {
  struct stat st;
  if (int32_t err = statOfRef(ref, st)) return err;
  IFileSystem& fs = fileSystem();
  // The item is there: only its sidecar is to be looked for.
  const bool sidecar = hasAppleDoubleMagic(sidecarPath(ref.path));
  // rmdir succeeds only on an empty folder, and unlink removes a link itself, never its target.
  const int err = S_ISDIR(st.st_mode) ? fs.rmdir(ref.path) : fs.unlink(ref.path);
  // rmdir can report a non-empty folder as EEXIST or as ENOTEMPTY; both map to the same status.
  if (err) return status(err == EEXIST ? ENOTEMPTY : err);
  // The item is gone; a sidecar left behind would surface as an ordinary file.
  if (sidecar) return status(fs.unlink(sidecarPath(ref.path)));
  return noErr;
}

namespace {

// Whether the item at path has a sidecar: from the scope's listing where it
// has none, else by a look.
bool sidecarOf(const std::string& path) {
  // sidecarAbsentInMoveScope can only rule a sidecar out; when it does, no look at the file system
  // is made.
  return !sidecarAbsentInMoveScope(path) && hasAppleDoubleMagic(sidecarPath(path));
}

}  // namespace

int32_t moveObject(FSRef& ref, const std::string& newPath, bool* movedSidecar, bool fresh) {
  // Cleared first, so every failure reports that no sidecar moved.
  if (movedSidecar != nullptr) *movedSidecar = false;
  if (newPath.empty() || newPath[0] != '/') return paramErr;
  if (ref.isNull()) return fnfErr;
  struct stat st;
  // With fresh set, the device and inode check is skipped; a missing item then fails at the rename
  // instead.
  if (!fresh)
    if (int32_t err = statOfRef(ref, st)) return err;
  IFileSystem& fs = fileSystem();
  const bool sidecar = sidecarOf(ref.path);
  // A sidecar already at the destination stops the move before anything is renamed, so a name
  // clash never separates an item from its fork.
  if (sidecar && ::lstat(sidecarPath(newPath).c_str(), &st) == 0) return dupFNErr;
  if (int err = fs.rename(ref.path, newPath, true)) return status(err);
  if (sidecar) {
    if (int err = fs.rename(sidecarPath(ref.path), sidecarPath(newPath), true)) {
      // Put the item back so it keeps its fork; where that fails too, the
      // reference follows the item to its new name.
      if (fs.rename(newPath, ref.path, true) != 0) {
        FSRef moved;
        if (makeRef(newPath, moved) == noErr) ref = std::move(moved);
      }
      return status(err);
    }
  }
  // A rename keeps the node.
  ref.path = newPath;
  if (movedSidecar != nullptr) *movedSidecar = sidecar;
  return noErr;
}

int32_t listFolder(const std::string& folderPath, std::vector<DirEntry>& entries, size_t* unnamed,
                   int* readErrorOut) {
  // A failed read still lists whatever listDirectory returned; the returned status carries the
  // read error.
  entries.clear();
  if (unnamed != nullptr) *unnamed = 0;
  std::vector<RawDirEntry> raw;
  const int readError = fileSystem().listDirectory(folderPath, raw);
  if (readErrorOut != nullptr) *readErrorOut = readError;

  // The listing's order, worked out first (on indices: a name moves only
  // once, into its entry), so that the file a sidecar belongs to is found
  // by a search.
  std::vector<uint32_t> order(raw.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&raw](uint32_t a, uint32_t b) { return raw[a].name < raw[b].name; });
  // Binary search over the sorted indices, comparing the names still held in raw in std::string
  // byte order.
  const auto present = [&raw, &order](std::string_view name) {
    const auto at = std::lower_bound(
        order.begin(), order.end(), name,
        [&raw](uint32_t item, std::string_view wanted) { return raw[item].name < wanted; });
    return at != order.end() && raw[*at].name == name;
  };
  // The "._" names that stand beside their file, found before any name moves.
  std::vector<uint32_t> beside;
  for (const uint32_t i : order) {
    const std::string& name = raw[i].name;
    // Example: with "a" and "._a" both listed, "._a" is recorded; a lone "._b" is not, and "._"
    // alone is too short to qualify.
    if (name.size() > 2 && name.compare(0, 2, "._") == 0 &&
        present(std::string_view(name).substr(2)))
      beside.push_back(i);
  }
  entries.reserve(raw.size());
  // beside was filled while walking order, and the loop below walks order again, so one iterator
  // moving forward on each match stays in step.
  auto nextBeside = beside.begin();
  for (const uint32_t i : order) {
    RawDirEntry& item = raw[i];
    const bool hasFile = nextBeside != beside.end() && *nextBeside == i;
    // The match is used up before the UTF-8 check, so a skipped name cannot leave nextBeside
    // behind.
    if (hasFile) ++nextBeside;
    if (!isValidUtf8(item.name)) {
      if (unnamed != nullptr) ++*unnamed;
      continue;
    }
    unsigned char type = item.type;
    // Without a type from the entry, lstat supplies it; if lstat fails, the item is listed as
    // neither folder nor link.
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::lstat(joinPath(folderPath, item.name).c_str(), &st) == 0)
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    const bool isFolder = type == DT_DIR;
    // A "._" name is hidden only when it is not a folder, its file is listed, and its content
    // carries the AppleDouble magic; otherwise it appears as an ordinary item.
    if (!isFolder && hasFile && hasAppleDoubleMagic(joinPath(folderPath, item.name))) continue;
    DirEntry& entry = entries.emplace_back();
    entry.name = std::move(item.name);
    entry.isFolder = isFolder;
    entry.isSymlink = type == DT_LNK;
  }
  return status(readError);
}

bool visitFolder(const std::string& folderPath, const std::function<bool(const DirEntry&)>& visit) {
  DIR* dir = nullptr;
  if (!belowOtherUsersHome(folderPath)) {
    dir = ::opendir(folderPath.c_str());
  } else {
    // Another user's folder is read as held, never through a link.
    HeldFolder held;
    // openat on "." gives fdopendir a descriptor of its own, which closedir later closes, while
    // held keeps its own descriptor.
    const int fd = HeldFolder::open(folderPath, held) == 0
                       ? ::openat(held.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                       : -1;
    // If fdopendir fails, nothing owns the new descriptor, so it is closed here.
    if (fd >= 0 && (dir = ::fdopendir(fd)) == nullptr) ::close(fd);
  }
  if (dir == nullptr) return false;
  bool read = true;
  for (;;) {
    // errno is cleared before each readdir because a null result means either the end (errno still
    // 0) or an error, and only the end counts as a full read.
    errno = 0;
    const dirent* item = ::readdir(dir);
    if (item == nullptr) {
      read = errno == 0;
      break;
    }
    DirEntry entry;
    entry.name = item->d_name;
    if (entry.name == "." || entry.name == ".." || !isValidUtf8(entry.name)) continue;
    unsigned char type = item->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::lstat(joinPath(folderPath, entry.name).c_str(), &st) == 0)
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    entry.isFolder = type == DT_DIR;
    entry.isSymlink = type == DT_LNK;
    if (!entry.isFolder && isSidecar(folderPath, entry.name)) continue;
    // Stopping at visit's request still counts as a successful read.
    if (!visit(entry)) break;
  }
  ::closedir(dir);
  return read;
}

bool folderLooksEmpty(const std::string& folderPath) {
  bool empty = true;
  // The lambda clears empty and returns the value of that assignment, false, so the walk stops at
  // the first visible item.
  const bool read = visitFolder(folderPath, [&empty](const DirEntry&) { return empty = false; });
  // A folder that cannot be read is reported as not empty.
  return read && empty;
}

int32_t getUserPrivileges(const FSRef& folder, uint8_t& privileges) {
  privileges = 0;
  if (!isRefValid(folder)) return fnfErr;
  const char* path = folder.path.c_str();
  // AT_EACCESS checks with the effective user and group IDs. An unreadable folder gets both no-see
  // bits, and making changes needs write and search permission together.
  if (::faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) != 0) privileges |= kNoSeeFolders | kNoSeeFiles;
  if (::faccessat(AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) != 0) privileges |= kNoMakeChanges;
  return noErr;
}

int32_t getVolumeSizes(const FSRef& ref, uint64_t& blockSize, uint64_t& freeBlocks) {
  // Zeroed first, so any failure leaves both outputs 0.
  blockSize = 0;
  freeBlocks = 0;
  if (!isRefValid(ref)) return fnfErr;
  VolumeInfo info;
  if (int err = fileSystem().volumeInfo(ref.path, info)) return status(err);
  blockSize = info.blockSize;
  freeBlocks = info.freeBlocks;
  return noErr;
}

}  // namespace platform
