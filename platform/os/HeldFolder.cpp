#include "platform/os/HeldFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/os/PlatformConfig.h"

namespace platform {

namespace {

// The settings are read while they load (a link check, a folder made): no
// path is another user's then.
thread_local bool t_reading = false;

thread_local std::vector<std::string> t_confined;
thread_local bool t_isConfined = false;

bool below(std::string_view path, std::string_view folder) {
  if (folder.empty()) return false;
  if (path.substr(0, folder.size()) != folder) return false;
  return path.size() == folder.size() || path[folder.size()] == '/' || folder == "/";
}

// The users folder and this user's own home as the settings in force give
// them. Every file call asks, so they are worked out once and then only
// compared with the settings they came from, without allocating.
struct Homes {
  std::string rawUsers, rawHome, rawRoot;
  std::optional<uint32_t> rawUid;
  bool usesUid = false;
  uid_t uid = 0;
  bool known = false;
  std::string users;  // without trailing slashes
  std::string own;
  ~Homes();
};
thread_local Homes t_homes;

// A thread's copy is destroyed as the thread ends, and the main thread's
// before the handlers of exit() run, which may still call on files: from
// then on a copy that is never destroyed stands in (leaving no check out).
thread_local bool t_homesGone = false;
thread_local Homes* t_lateHomes = nullptr;

Homes::~Homes() {
  if (this == &t_homes) t_homesGone = true;
}

// Null while the settings load.
const Homes* homes() {
  if (t_reading) return nullptr;
  t_reading = true;
  const PlatformConfig& config = PlatformConfig::current();
  if (t_homesGone && t_lateHomes == nullptr) t_lateHomes = new Homes;
  Homes& h = t_homesGone ? *t_lateHomes : t_homes;
  const bool same = h.known && config.users == h.rawUsers && config.home == h.rawHome &&
                    config.root == h.rawRoot && config.effectiveUid == h.rawUid &&
                    (!h.usesUid || config.effectiveUid || h.uid == ::geteuid());
  if (!same) {
    h.rawUsers = config.users;
    h.rawHome = config.home;
    h.rawRoot = config.root;
    h.rawUid = config.effectiveUid;
    h.usesUid = (config.users + config.home + config.root).find("<uid>") != std::string::npos;
    h.uid = ::geteuid();
    h.users = withoutTrailingSlashes(config.usersFolder());
    h.own = withoutTrailingSlashes(config.homeFolder());
    h.known = true;
  }
  t_reading = false;
  return &h;
}

// The home path lies below when it is another user's (see otherUsersHome):
// the users folder and the first name below it. Empty for any other path.
std::string_view otherHomeOf(std::string_view path, std::string_view& users) {
  const Homes* h = homes();
  if (h == nullptr) return {};
  users = h->users;
  if (users.empty() || users == "/" || !below(path, users) || path.size() == users.size())
    return {};
  size_t at = users.size() + 1;
  while (at < path.size() && path[at] == '/') ++at;
  if (at >= path.size()) return {};
  const size_t end = std::min(path.find('/', at), path.size());
  const std::string_view name = path.substr(at, end - at);
  // This user's own home is the user's to arrange as they like.
  const std::string_view own = h->own;
  if (own.size() > users.size() && own.substr(0, users.size()) == users &&
      own[users.size()] == '/' && below(own.substr(users.size() + 1), name))
    return {};
  return path.substr(0, end);
}

// The users folder and the names from it down to path; false when path
// does not lie below another user's home.
bool splitBelowUsers(const std::string& path, std::string& users, std::vector<std::string>& names) {
  std::string_view usersView;
  if (otherHomeOf(path, usersView).empty()) return false;
  users = usersView;
  names.clear();
  size_t at = users.size() + 1;
  while (at <= path.size()) {
    const size_t end = std::min(path.find('/', at), path.size());
    if (end > at) names.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return !names.empty();
}

// Opens name in folder without following it: a link is ELOOP, a file
// ENOTDIR.
int openFolderAt(int folder, const std::string& name, int& out) {
  if (name == "." || name == "..") return EINVAL;
  const int fd = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  if (!S_ISDIR(st.st_mode)) {
    ::close(fd);
    return S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
  }
  out = fd;
  return 0;
}

// The users folder itself is the system's, as configured.
int openUsers(const std::string& users, int& out) {
  const int fd = ::open(users.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  out = fd;
  return 0;
}

// Holds the folder reached through the first count names below users.
int walk(const std::string& users, const std::vector<std::string>& names, size_t count, int& out) {
  int fd = -1;
  if (const int err = openUsers(users, fd)) return err;
  for (size_t i = 0; i < count; ++i) {
    int next = -1;
    const int err = openFolderAt(fd, names[i], next);
    ::close(fd);
    if (err != 0) return err;
    fd = next;
  }
  out = fd;
  return 0;
}

}  // namespace

std::string otherUsersHome(const std::string& path) {
  std::string_view users;
  const std::string_view home = otherHomeOf(path, users);
  if (home.empty()) return std::string();
  // The home as users/name, however many slashes the path has between.
  std::string out(users);
  out += '/';
  out += home.substr(home.find_first_not_of('/', users.size()));
  return out;
}

bool belowOtherUsersHome(std::string_view path) {
  std::string_view users;
  return !otherHomeOf(path, users).empty();
}

HeldFolder::~HeldFolder() {
  if (m_fd >= 0) ::close(m_fd);
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

int HeldFolder::open(const std::string& folder, HeldFolder& out) {
  std::string users;
  std::vector<std::string> names;
  if (!splitBelowUsers(folder, users, names)) return EINVAL;
  int fd = -1;
  if (const int err = walk(users, names, names.size(), fd)) return err;
  out = HeldFolder();
  out.m_fd = fd;
  return 0;
}

int HeldName::hold(const std::string& path) {
  std::string users;
  std::vector<std::string> names;
  if (!splitBelowUsers(path, users, names)) return EINVAL;
  if (names.back() == "." || names.back() == "..") return EINVAL;
  int fd = -1;
  if (const int err = walk(users, names, names.size() - 1, fd)) return err;
  folder = HeldFolder();
  folder.m_fd = fd;
  name = names.back();
  return 0;
}

bool staysBelowHome(const std::string& home, const std::string& path, std::string& why) {
  HomeWalk walk(home);
  return walk.staysBelow(path, why);
}

HomeWalk::HomeWalk(const std::string& home) : m_home(withoutTrailingSlashes(home)) {}

HomeWalk::~HomeWalk() {
  KeepFirst(0);
}

void HomeWalk::KeepFirst(size_t count) {
  while (m_held.size() > count) {
    ::close(m_held.back());
    m_held.pop_back();
  }
  if (m_names.size() + 1 > m_held.size()) m_names.resize(m_held.empty() ? 0 : m_held.size() - 1);
}

bool HomeWalk::staysBelow(const std::string& path, std::string& why) {
  auto refuse = [&why](std::string text) {
    why = std::move(text);
    return false;
  };
  std::string users;
  std::vector<std::string> names;
  if (m_home.empty() || otherUsersHome(path) != m_home || !splitBelowUsers(path, users, names) ||
      names.size() < 2 || std::any_of(names.begin(), names.end(), [](const std::string& name) {
        return name == "." || name == "..";
      }))
    return refuse("lies outside " + m_home);
  // The folders held for the path before, as far as this one shares its
  // names; from there folder by folder, so that the first name that is a
  // link or no folder is the one told.
  if (users != m_users) {
    KeepFirst(0);
    m_users = users;
  }
  size_t shared = 0;
  while (shared < m_names.size() && shared + 1 < names.size() && m_names[shared] == names[shared])
    ++shared;
  KeepFirst(m_held.empty() ? 0 : shared + 1);
  if (m_held.empty()) {
    int fd = -1;
    if (openUsers(users, fd) != 0) return refuse("can't be reached");
    m_held.push_back(fd);
  }
  for (size_t i = m_names.size(); i + 1 < names.size(); ++i) {
    int next = -1;
    const int err = openFolderAt(m_held.back(), names[i], next);
    if (err == ENOENT) return true;
    std::string at = users;
    for (size_t j = 0; j <= i; ++j) at += "/" + names[j];
    if (err == ELOOP) return refuse("lies in " + at + ", which is a link");
    if (err == ENOTDIR) return refuse("lies in " + at + ", which is not a folder");
    if (err != 0) return refuse("lies in " + at + ", which can't be opened");
    m_held.push_back(next);
    m_names.push_back(names[i]);
  }
  struct stat st;
  const int err =
      ::fstatat(m_held.back(), names.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
  if (err == ENOENT) return true;
  if (err != 0) return refuse("can't be looked at");
  if (S_ISLNK(st.st_mode)) return refuse("is a link");
  return true;
}

bool isHomeOwnersFile(const std::string& path, std::string& why) {
  const std::string home = otherUsersHome(path);
  if (home.empty()) return true;
  HeldFolder held;
  HeldName item;
  struct stat owner;
  if (HeldFolder::open(home, held) != 0 || ::fstat(held.fd(), &owner) != 0) {
    why = "is in " + home + ", which can't be opened";
    return false;
  }
  // A home of root's own (the shared one) is no other user's to keep
  // anything from.
  if (owner.st_uid == 0) return true;
  if (const int err = item.hold(path); err == ENOENT) {
    return true;
  } else if (err != 0) {
    why =
        err == ELOOP ? "lies in a folder that is a link" : "lies in a folder that can't be opened";
    return false;
  }
  struct stat st;
  if (::fstatat(item.folder.fd(), item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    why = "can't be looked at";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = S_ISLNK(st.st_mode) ? "is a link" : "is no plain file";
    return false;
  }
  if (st.st_uid != owner.st_uid) {
    why = "is not owned by the owner of " + home;
    return false;
  }
  if (st.st_nlink != 1) {
    why = "has " + std::to_string(st.st_nlink) + " links";
    return false;
  }
  return true;
}

bool makesForOtherUser(const std::string& folder) {
  return ::geteuid() == 0 && belowOtherUsersHome(folder);
}

ConfinedChanges::ConfinedChanges(std::vector<std::string> folders)
    : m_previous(std::move(t_confined)), m_wasConfined(t_isConfined) {
  t_confined.clear();
  for (std::string& folder : folders)
    if (!folder.empty()) t_confined.push_back(withoutTrailingSlashes(std::move(folder)));
  t_isConfined = true;
}

ConfinedChanges::~ConfinedChanges() {
  t_confined = std::move(m_previous);
  t_isConfined = m_wasConfined;
}

bool changeAllowed(const std::string& path) {
  if (!t_isConfined) return true;
  for (const std::string& folder : t_confined)
    if (below(path, folder)) return true;
  return false;
}

}  // namespace platform
