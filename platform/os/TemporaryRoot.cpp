#include "platform/os/TemporaryRoot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os/FileSystem.h"
#include "platform/os/MacStatus.h"
#include "platform/os/SpecialFolders.h"

namespace platform {

namespace {

constexpr const char* kLive = ".live";
constexpr const char* kEvents = "events";
// The message ports of every process of the user, the program's or not;
// each port's own lock tells whether it is still held.
constexpr const char* kPorts = "ports";

std::mutex g_mutex;
int g_lock = -1;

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

}  // namespace

int32_t TemporaryRoot::holdProcessLock() {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (g_lock >= 0) return noErr;
  std::string root;
  if (int32_t rc = findSpecialFolder(SpecialFolder::TemporaryItems, true, root); rc != noErr)
    return rc;
  const std::string live = root + "/" + kLive;
  if (int rc = fileSystem().mkdir(live, 0700); rc != 0 && rc != EEXIST)
    return macStatusFromErrno(rc);
  const std::string path = live + "/" + std::to_string(::getpid());
  int fd = -1;
  if (int rc = fileSystem().open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600, fd);
      rc != 0)
    return macStatusFromErrno(rc);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    return macStatusFromErrno(err);
  }
  g_lock = fd;
  return noErr;
}

void TemporaryRoot::releaseProcessLockForTest() {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (g_lock >= 0) ::close(g_lock);
  g_lock = -1;
}

int TemporaryRoot::sweep() {
  if (holdProcessLock() != noErr) return 0;
  std::string root;
  if (findSpecialFolder(SpecialFolder::TemporaryItems, false, root) != noErr) return 0;
  const std::string live = root + "/" + kLive;
  const std::string self = std::to_string(::getpid());
  int removed = 0;
  std::set<std::string> living{self};
  for (const std::string& name : entries(live)) {
    if (name == self) continue;
    const std::string path = live + "/" + name;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Dead: its lock file goes while held here, so nobody takes it over.
      if (fileSystem().unlink(path) == 0) ++removed;
    } else {
      living.insert(name);
    }
    ::close(fd);
  }
  // Event folders of the dead, by the same locks.
  const std::string events = root + "/" + kEvents;
  for (const std::string& name : entries(events))
    if (!living.count(name) && removeAll(events + "/" + name)) ++removed;
  // Another process works here: its files are not told apart from the
  // dead's, so they stay until a start finds it gone.
  if (living.size() > 1) return removed;
  for (const std::string& name : entries(root)) {
    if (name == kLive || name == kEvents || name == kPorts || name.rfind("Plexar.", 0) == 0)
      continue;
    if (removeAll(root + "/" + name)) ++removed;
  }
  return removed;
}

}  // namespace platform
