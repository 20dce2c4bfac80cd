#include "platform/os/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/FileRef.h"
#include "platform/os/HeldFolder.h"

namespace platform {

IFileSystem::~IFileSystem() = default;

namespace {

int errnoOr(int result) {
  return result < 0 ? errno : 0;
}

thread_local int t_lastWriteError = 0;

// A failed call that would have written: kept as this thread's last one.
int noted(int error) {
  if (error != 0) t_lastWriteError = error;
  return error;
}

bool writes(int flags) {
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

// Makes the call again as long as a signal interrupts it.
template <class Call>
auto retryingOnSignal(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace

int IFileSystem::createAt(int folderFd, const std::string& name, mode_t mode, int& fd) {
  // A name that walks out of the folder is not a name in it.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return EINVAL;
  const int r = retryingOnSignal([&] {
    return ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    mode);
  });
  if (r < 0) return noted(errno);
  fd = r;
  return 0;
}

int IFileSystem::statAt(int folderFd, const std::string& name, struct stat& st) {
  if (name.empty() || name.find('/') != std::string::npos) return EINVAL;
  return errnoOr(::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW));
}

int IFileSystem::openAt(int folderFd, const std::string& name, int flags, int& fd) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return EINVAL;
  const int r = retryingOnSignal([&] {
    return ::openat(folderFd, name.c_str(),
                    (flags & ~(O_ACCMODE | O_CREAT | O_TRUNC)) | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  });
  if (r < 0) return errno;
  fd = r;
  return 0;
}

int IFileSystem::setFileTimes(int fd, const timespec& access, const timespec& modification) {
  const timespec times[2] = {access, modification};
  return errnoOr(::futimens(fd, times));
}

int IFileSystem::setFileOwner(int fd, uid_t uid, gid_t gid) {
  return errnoOr(::fchown(fd, uid, gid));
}

namespace {

// Keeps the name look-ups of the thread's scope true to what a call changed.
int changed(const std::string& path, bool added, int err) {
  if (err == 0) noteNameChange(path, added);
  return err;
}

// Where a call on a path acts: the path itself, or below another user's
// home a name in its folder held open.
struct Place {
  HeldName held;
  int folder = AT_FDCWD;
  const char* name = nullptr;

  int take(const std::string& path) {
    if (!belowOtherUsersHome(path)) {
      name = path.c_str();
      return 0;
    }
    if (const int err = held.hold(path)) return err;
    folder = held.folder.fd();
    name = held.name.c_str();
    return 0;
  }
  bool isHeld() const { return folder != AT_FDCWD; }

  // The same for a rename: within a move scope, the folders of a run of
  // renames stay open, so each walks one name (see heldForRename).
  int takeForRename(const std::string& path, bool target) {
    if (!belowOtherUsersHome(path)) {
      const int fd = heldForRename(path, target, held.name);
      if (fd >= 0) {
        folder = fd;
        name = held.name.c_str();
        return 0;
      }
    }
    return take(path);
  }

  // An item of the folder a rename in a move scope just put it into: by
  // its name from the folder held for the rename, where the scope holds it.
  bool takeRenameTarget(const std::string& path) {
    if (belowOtherUsersHome(path)) return false;
    const int fd = heldRenameTarget(path, held.name);
    if (fd < 0) return false;
    folder = fd;
    name = held.name.c_str();
    return true;
  }
};

// A call on path: refused where this thread may not change it, else made
// on its place.
template <class Call>
int onPath(const std::string& path, bool changes, Call call) {
  if (changes && !changeAllowed(path)) return EACCES;
  Place place;
  if (const int err = place.take(path)) return err;
  return call(place);
}

int renameOnce(const Place& from, const Place& to, bool noReplace) {
  if (!noReplace) return noted(errnoOr(::renameat(from.folder, from.name, to.folder, to.name)));
  if (::renameat2(from.folder, from.name, to.folder, to.name, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return noted(errno);
  // The file system cannot refuse by itself; check first.
  struct stat st;
  if (::fstatat(to.folder, to.name, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return noted(errnoOr(::renameat(from.folder, from.name, to.folder, to.name)));
}

// The path of a name in a folder held open, for the calls that have no
// form relative to a folder: the folder is reached through its descriptor
// and only the name is looked up (and not followed) after it.
std::string heldPath(const Place& place) {
  return "/proc/self/fd/" + std::to_string(place.folder) + "/" + place.name;
}

class RealFileSystem final : public IFileSystem {
 public:
  int open(const std::string& path, int flags, mode_t mode, int& fd) override {
    int r = -1;
    const int err = onPath(path, writes(flags), [&](const Place& at) {
      // Below another user's home not even the last name is followed.
      const int extra = at.isHeld() ? O_NOFOLLOW : 0;
      r = retryingOnSignal(
          [&] { return ::openat(at.folder, at.name, flags | extra | O_CLOEXEC, mode); });
      return r < 0 ? errno : 0;
    });
    if (err != 0) return writes(flags) ? noted(err) : err;
    fd = r;
    if (flags & O_CREAT) noteNameChange(path, true);
    return 0;
  }

  int close(int fd) override {
    // Linux releases the descriptor even when close reports an error, so it
    // must never be retried.
    return errnoOr(::close(fd));
  }

  int read(int fd, void* buf, size_t n, off_t offset, size_t& got) override {
    got = 0;
    const ssize_t r = retryingOnSignal([&] { return ::pread(fd, buf, n, offset); });
    if (r < 0) return errno;
    got = static_cast<size_t>(r);
    return 0;
  }

  int write(int fd, const void* buf, size_t n, off_t offset, size_t& written) override {
    written = 0;
    const ssize_t r = retryingOnSignal([&] { return ::pwrite(fd, buf, n, offset); });
    if (r < 0) return noted(errno);
    written = static_cast<size_t>(r);
    return 0;
  }

  int fsync(int fd) override { return noted(errnoOr(::fsync(fd))); }
  int datasync(int fd) override { return noted(errnoOr(::fdatasync(fd))); }

  int truncate(int fd, off_t size) override {
    return noted(errnoOr(retryingOnSignal([&] { return ::ftruncate(fd, size); })));
  }

  int rename(const std::string& from, const std::string& to, bool noReplace) override {
    if (!changeAllowed(from) || !changeAllowed(to)) return noted(EACCES);
    Place source, target;
    if (const int err = source.takeForRename(from, false)) return noted(err);
    if (const int err = target.takeForRename(to, true)) return noted(err);
    const int err = renameOnce(source, target, noReplace);
    if (err == 0) {
      noteNameChange(from, false);
      noteNameChange(to, true);
    }
    return err;
  }

  int unlink(const std::string& path) override {
    return changed(path, false, onPath(path, true, [](const Place& at) {
                     return errnoOr(::unlinkat(at.folder, at.name, 0));
                   }));
  }
  int mkdir(const std::string& path, mode_t mode) override {
    return changed(path, true, noted(onPath(path, true, [mode](const Place& at) {
                     return errnoOr(::mkdirat(at.folder, at.name, mode));
                   })));
  }
  int rmdir(const std::string& path) override {
    return changed(path, false, onPath(path, true, [](const Place& at) {
                     return errnoOr(::unlinkat(at.folder, at.name, AT_REMOVEDIR));
                   }));
  }

  int chmod(const std::string& path, mode_t mode) override {
    if (!changeAllowed(path)) return EACCES;
    if (Place at; at.takeRenameTarget(path)) {
      // Linux cannot refuse a link here: the name is looked at right
      // before, in a folder no other user can change.
      struct stat st;
      if (::fstatat(at.folder, at.name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
      if (S_ISLNK(st.st_mode)) return EOPNOTSUPP;
      return errnoOr(::fchmodat(at.folder, at.name, mode, 0));
    }
    noteAttributeChange(path);
    return onPath(path, true, [mode](const Place& at) {
      return errnoOr(::fchmodat(at.folder, at.name, mode, AT_SYMLINK_NOFOLLOW));
    });
  }

  int chown(const std::string& path, uid_t uid, gid_t gid) override {
    if (!changeAllowed(path)) return EACCES;
    if (Place at; at.takeRenameTarget(path))
      return errnoOr(::fchownat(at.folder, at.name, uid, gid, AT_SYMLINK_NOFOLLOW));
    noteAttributeChange(path);
    return onPath(path, true, [uid, gid](const Place& at) {
      return errnoOr(::fchownat(at.folder, at.name, uid, gid, AT_SYMLINK_NOFOLLOW));
    });
  }

  int setXattr(const std::string& path, const std::string& name, const void* value,
               size_t size) override {
    return onPath(path, true, [&](const Place& at) {
      const std::string where = at.isHeld() ? heldPath(at) : path;
      return errnoOr(::lsetxattr(where.c_str(), name.c_str(), value, size, 0));
    });
  }

  int removeXattr(const std::string& path, const std::string& name) override {
    return onPath(path, true, [&](const Place& at) {
      const std::string where = at.isHeld() ? heldPath(at) : path;
      if (::lremovexattr(where.c_str(), name.c_str()) == 0) return 0;
      return errno == ENODATA ? 0 : errno;
    });
  }

  int setTimes(const std::string& path, const timespec& access,
               const timespec& modification) override {
    const timespec times[2] = {access, modification};
    return onPath(path, true, [&times](const Place& at) {
      return errnoOr(::utimensat(at.folder, at.name, times, AT_SYMLINK_NOFOLLOW));
    });
  }

  int symlink(const std::string& target, const std::string& path) override {
    return changed(path, true, noted(onPath(path, true, [&target](const Place& at) {
                     return errnoOr(::symlinkat(target.c_str(), at.folder, at.name));
                   })));
  }

  int volumeInfo(const std::string& path, VolumeInfo& info) override {
    struct statvfs sv;
    if (::statvfs(path.c_str(), &sv) != 0) return errno;
    info.blockSize = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    info.freeBlocks = sv.f_bavail;
    info.totalBlocks = sv.f_blocks;
    return 0;
  }

  int listDirectory(const std::string& path, std::vector<RawDirEntry>& entries) override {
    entries.clear();
    DIR* dir = nullptr;
    if (!belowOtherUsersHome(path)) {
      dir = ::opendir(path.c_str());
      if (!dir) return errno;
    } else {
      // Another user's folder is listed as held, not through a link.
      HeldFolder held;
      if (const int err = HeldFolder::open(path, held)) return err;
      const int fd = ::openat(held.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return errno;
      dir = ::fdopendir(fd);
      if (!dir) {
        const int err = errno;
        ::close(fd);
        return err;
      }
    }
    int err = 0;
    for (;;) {
      errno = 0;
      dirent* entry = ::readdir(dir);
      if (!entry) {
        err = errno;
        break;
      }
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      entries.push_back(RawDirEntry{entry->d_name, entry->d_type});
    }
    ::closedir(dir);
    return err;
  }
};

RealFileSystem& realInstance() {
  static RealFileSystem instance;
  return instance;
}

std::atomic<IFileSystem*> gCurrent{nullptr};

}  // namespace

IFileSystem& realFileSystem() {
  return realInstance();
}

int lastWriteError() {
  return t_lastWriteError;
}

void clearLastWriteError() {
  t_lastWriteError = 0;
}

void noteWriteError(int error) {
  (void)noted(error);
}

IFileSystem& fileSystem() {
  IFileSystem* fs = gCurrent.load(std::memory_order_acquire);
  return fs ? *fs : realInstance();
}

FileSystemOverride::FileSystemOverride(IFileSystem& fs)
    : m_previous(gCurrent.exchange(&fs, std::memory_order_acq_rel)) {}

FileSystemOverride::~FileSystemOverride() {
  gCurrent.store(m_previous, std::memory_order_release);
}

int writeAll(IFileSystem& fs, int fd, const void* buf, size_t n, off_t offset) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    size_t written = 0;
    if (int err = fs.write(fd, p, n, offset, written)) return err;
    if (written == 0) return ENOSPC;
    p += written;
    n -= written;
    offset += static_cast<off_t>(written);
  }
  return 0;
}

void closeQuietly(IFileSystem& fs, int fd) {
  (void)fs.close(fd);
}

}  // namespace platform
