#include "platform/os/TemporaryRoot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os/FileSystem.h"
#include "platform/os/MacStatus.h"
#include "platform/os/RandomBytes.h"
#include "platform/os/SpecialFolders.h"

namespace platform {

namespace {

constexpr const char* kLive = ".live";
constexpr const char* kWork = "work";
constexpr const char* kEvents = "events";
// The message ports of every process of the user, the program's or not;
// each port's own lock tells whether it is still held.
constexpr const char* kPorts = "ports";
// Names taken by another process (or a lock a sweep holds) are passed over.
constexpr int kNameAttempts = 16;

std::mutex g_mutex;
int g_lock = -1;
pid_t g_pid = 0;
std::string g_root;
std::string g_name;

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// Without following links: a link is removed, never what it points at.
bool removeAll(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  return !ec;
}

bool isFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int makeFolder(const std::string& path) {
  const int rc = fileSystem().mkdir(path, 0700);
  return rc == EEXIST && isFolder(path) ? 0 : rc;
}

std::string randomName() {
  unsigned char bytes[4] = {};
  (void)randomBytes(bytes, sizeof bytes);  // a weak name is still checked below
  static const char digits[] = "0123456789abcdef";
  std::string name = std::to_string(::getpid()) + "-";
  for (const unsigned char byte : bytes) {
    name += digits[byte >> 4];
    name += digits[byte & 15];
  }
  return name;
}

// The process a lock name belongs to: the digits before the dash.
std::string pidOf(const std::string& name) {
  return name.substr(0, name.find('-'));
}

bool sameFile(int fd, const std::string& path) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// With g_mutex held.
int32_t holdLocked() {
  std::string root;
  if (int32_t rc = findSpecialFolder(SpecialFolder::TemporaryItems, true, root); rc != noErr)
    return rc;
  const pid_t pid = ::getpid();
  if (g_lock >= 0 && g_pid == pid && g_root == root) return noErr;
  // Inherited through a fork (the parent keeps its lock), or taken in
  // another root: this process needs its own.
  if (g_lock >= 0) ::close(g_lock);
  g_lock = -1;
  g_name.clear();
  const std::string live = root + "/" + kLive;
  if (int rc = makeFolder(live); rc != 0) return macStatusFromErrno(rc);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = randomName();
    const std::string path = live + "/" + name;
    int fd = -1;
    const int rc =
        fileSystem().open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600, fd);
    if (rc == EEXIST) continue;
    if (rc != 0) return macStatusFromErrno(rc);
    // A sweep that took the new file for a dead process's holds it or has
    // removed it: another name.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !sameFile(fd, path)) {
      ::close(fd);
      continue;
    }
    const std::string work = root + "/" + kWork;
    int err = makeFolder(work);
    if (err == 0) err = makeFolder(work + "/" + name);
    if (err != 0) {
      (void)fileSystem().unlink(path);
      ::close(fd);
      return macStatusFromErrno(err);
    }
    g_lock = fd;
    g_pid = pid;
    g_root = root;
    g_name = name;
    return noErr;
  }
  return afpAccessDenied;
}

}  // namespace

int32_t TemporaryRoot::holdProcessLock() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return holdLocked();
}

int32_t TemporaryRoot::workFolder(std::string& path) {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (int32_t rc = holdLocked(); rc != noErr) return rc;
  if (!isFolder(g_root + "/" + kWork + "/" + g_name)) {
    // Removed from outside while this process lives, perhaps with its
    // lock: a lock and folder of a new name.
    ::close(g_lock);
    g_lock = -1;
    if (int32_t rc = holdLocked(); rc != noErr) return rc;
  }
  path = g_root + "/" + kWork + "/" + g_name;
  return noErr;
}

std::string TemporaryRoot::heldWorkFolder() {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (g_lock < 0 || g_pid != ::getpid()) return std::string();
  return g_root + "/" + kWork + "/" + g_name;
}

std::string TemporaryRoot::processName() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return holdLocked() == noErr ? g_name : std::string();
}

void TemporaryRoot::leave(const std::vector<std::string>& keep) {
  std::lock_guard<std::mutex> guard(g_mutex);
  // Only a lock of this very process: a child made by fork holds none yet.
  if (g_lock < 0 || g_pid != ::getpid()) return;
  // The folder first, while the lock still tells a sweep it is in use.
  if (std::find(keep.begin(), keep.end(), g_name) == keep.end())
    (void)removeAll(g_root + "/" + kWork + "/" + g_name);
  (void)fileSystem().unlink(g_root + "/" + kLive + "/" + g_name);
  ::close(g_lock);
  g_lock = -1;
  g_name.clear();
  g_root.clear();
}

void TemporaryRoot::releaseProcessLockForTest() {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (g_lock >= 0) ::close(g_lock);
  g_lock = -1;
  g_name.clear();
  g_root.clear();
}

int TemporaryRoot::sweep(const std::vector<std::string>& keep) {
  std::string root, self;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (holdLocked() != noErr) return 0;
    root = g_root;
    self = g_name;
  }
  const std::set<std::string> kept(keep.begin(), keep.end());
  const std::string live = root + "/" + kLive;
  int removed = 0;
  std::set<std::string> living{self};
  std::set<std::string> livingPids{pidOf(self)};
  // The locks of the dead, held here while their work goes, so that no
  // other start takes them for living ones meanwhile.
  std::map<std::string, int> dead;
  for (const std::string& name : entries(live)) {
    if (name == self) continue;
    const int fd = ::open((live + "/" + name).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      dead[name] = fd;
    } else {
      living.insert(name);
      livingPids.insert(pidOf(name));
      ::close(fd);
    }
  }
  // A work folder without a lock file is a dead process's too: a process
  // takes its lock before it makes its folder. One that started after the
  // locks were listed is asked again.
  auto startedSince = [&](const std::string& name) {
    if (dead.count(name)) return false;
    const int fd = ::open((live + "/" + name).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
  };
  const std::string work = root + "/" + kWork;
  for (const std::string& name : entries(work))
    if (!living.count(name) && !kept.count(name) && !startedSince(name) &&
        removeAll(work + "/" + name))
      ++removed;
  for (const auto& [name, fd] : dead) {
    if (fileSystem().unlink(live + "/" + name) == 0) ++removed;
    ::close(fd);
  }
  // Event sockets of the dead. A process takes its lock before it binds
  // its socket, so the locks are asked again after the sockets are listed:
  // one that started since the first listing is seen living.
  const std::string events = root + "/" + kEvents;
  const std::vector<std::string> sockets = entries(events);
  for (const std::string& name : entries(live))
    if (name != self && !livingPids.count(pidOf(name)) && startedSince(name))
      livingPids.insert(pidOf(name));
  for (const std::string& name : sockets)
    if (!livingPids.count(name) && removeAll(events + "/" + name)) ++removed;
  // What lies loose in the root is no process's: it goes only while nobody
  // else works here and no dead process's work is kept.
  if (living.size() > 1 || !kept.empty()) return removed;
  for (const std::string& name : entries(root)) {
    if (name == kLive || name == kWork || name == kEvents || name == kPorts ||
        name.rfind("Plexar.", 0) == 0)
      continue;
    if (removeAll(root + "/" + name)) ++removed;
  }
  return removed;
}

}  // namespace platform
