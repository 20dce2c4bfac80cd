#include "platform/os/PlatformConfig.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/os/FileSystem.h"
#include "platform/os/PosixNames.h"
#include "platform/os/SmallFiles.h"

namespace platform {

namespace {

// Room for the user's account record (getpwuid_r).
constexpr size_t kAccountRecordBytes = 16384;

std::string homeFromSystem() {
  const char* env = std::getenv("HOME");
  if (env != nullptr && *env != '\0') return env;
  // Without HOME, the password database still knows the home folder.
  struct passwd pw;
  struct passwd* found = nullptr;
  std::vector<char> buf(kAccountRecordBytes);
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0')
    return found->pw_dir;
  return "/";
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

void replaceAll(std::string& s, const std::string& what, const std::string& with) {
  size_t pos = 0;
  while ((pos = s.find(what, pos)) != std::string::npos) {
    s.replace(pos, what.size(), with);
    pos += with.size();
  }
}

bool parseUnsigned(const std::string& text, uint32_t& out) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || *end != '\0' || v > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// The settings in force: null until first needed.
struct State {
  std::mutex mutex;
  std::shared_ptr<const PlatformConfig> config;
  std::string resourcesFolder;
};

State& state() {
  static State s;
  return s;
}

std::shared_ptr<const PlatformConfig> loadCurrent(const std::string& resources) {
  auto config = std::make_shared<PlatformConfig>();
  if (!resources.empty()) {
    std::string path = resources + "/platform.conf";
    if (access(path.c_str(), F_OK) == 0) {
      std::vector<std::string> errors;
      if (!config->loadFile(path, &errors))
        for (const auto& e : errors) std::cerr << "platform.conf: " << e << '\n';
    }
  }
  return config;
}

}  // namespace

PlatformConfig::PlatformConfig()
    : volumes{{"Disk", "/"}},
      root("/"),
      home(homeFromSystem()),
      users("/home"),
      sharedUser("<root>"),
      userLibrary("<home>/Library"),
      userAppData("<home>/Library/Application Support"),
      preferences("<home>/Library/Preferences"),
      userCaches("<home>/Library/Caches"),
      sharedAppData("<root>/Library/Application Support"),
      applications("<root>/Applications"),
      userApplications("<home>/Applications"),
      tempRoot(""),
      trash("<home>/.Trash"),
      fonts("<root>/Library/Fonts"),
      system("<root>/System"),
      appSearchRoots{"<root>/Applications", "<home>/Applications"},
      adminGroups{"admin", "wheel"},
      systemVersion(0x1070) {}

std::string PlatformConfig::expand(const std::string& text) const {
  std::string s = text;
  // <home> first: a home given as "<root>/..." is expanded with the rest.
  replaceAll(s, "<home>", home);
  replaceAll(s, "<root>", root);
  // The user id is asked of the system only for a text that names it.
  if (s.find("<uid>") != std::string::npos)
    replaceAll(s, "<uid>", std::to_string(effectiveUid ? *effectiveUid : ::geteuid()));
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

std::string PlatformConfig::rootFolder() const {
  return expand(root);
}
std::string PlatformConfig::homeFolder() const {
  return expand(home);
}
std::string PlatformConfig::usersFolder() const {
  return expand(users);
}
std::string PlatformConfig::sharedUserFolder() const {
  return expand(sharedUser);
}
std::string PlatformConfig::userLibraryFolder() const {
  return expand(userLibrary);
}
std::string PlatformConfig::userAppDataFolder() const {
  return expand(userAppData);
}
std::string PlatformConfig::preferencesFolder() const {
  return expand(preferences);
}
std::string PlatformConfig::userCachesFolder() const {
  return expand(userCaches);
}
std::string PlatformConfig::sharedAppDataFolder() const {
  return expand(sharedAppData);
}
std::string PlatformConfig::applicationsFolder() const {
  return expand(applications);
}
std::string PlatformConfig::userApplicationsFolder() const {
  return expand(userApplications);
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

namespace {

std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(mode & 0777));
  return text;
}

// Whoever may change a folder may swap what lies in it for one of theirs.
// Where everybody may write, the sticky bit (as on /tmp) keeps each user's
// own entries; a group's write is left alone, as homes often belong to a
// group of the user alone.
bool othersMayChange(const struct stat& st) {
  return (st.st_mode & S_IWOTH) != 0 && (st.st_mode & S_ISVTX) == 0;
}

// Closes a descriptor when it goes.
struct HeldFolder {
  int fd = -1;
  HeldFolder() = default;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder() { reset(-1); }
  void reset(int other) {
    if (fd >= 0) ::close(fd);
    fd = other;
  }
};

// The check behind folderTrouble. From the home down every folder is the
// user's own and no link; a folder elsewhere only from itself down. Each is
// opened from the one above it without following a link, so what is checked
// is what lies there, whatever a path would lead to. The folder above the
// first of them is the system's, reached as any path is.
FolderTrouble checkFolder(const std::string& wanted, const std::string& homeFolder, bool closed,
                          std::string* why) {
  std::string text;
  auto said = [&](FolderTrouble trouble) {
    if (why) *why = text;
    return trouble;
  };
  const std::string path = withoutTrailingSlashes(wanted);
  const std::vector<std::string> names = posixNames(path);
  if (path.empty() || path[0] != '/' || names.empty()) {
    text = "is not a folder path";
    return said(FolderTrouble::kCantMake);
  }
  for (const std::string& name : names) {
    if (name == "." || name == "..") {
      text = "is not a plain folder path";
      return said(FolderTrouble::kCantMake);
    }
  }
  const std::string home = withoutTrailingSlashes(homeFolder);
  // The index of the first folder that must be the user's own.
  size_t own = names.size() - 1;
  if (home.size() > 1 && home[0] == '/' && (path == home || path.rfind(home + "/", 0) == 0))
    own = posixNames(home).size() - 1;
  auto pathOf = [&](size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += "/" + names[i];
    return out.empty() ? std::string("/") : out;
  };
  const uid_t me = ::geteuid();

  // The folder above: where it is missing, the nearest one there is, in
  // which the rest would be made.
  struct stat st;
  HeldFolder folder;
  size_t above = own;
  for (;;) {
    const std::string at = pathOf(above);
    folder.reset(::open(at.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd >= 0) break;
    if (errno != ENOENT && errno != ENOTDIR) {
      text = "can't be checked: " + at + ": " + std::strerror(errno);
      return said(FolderTrouble::kCantMake);
    }
    if (above == 0) return said(FolderTrouble::kNone);
    --above;
  }
  const std::string aboveName = pathOf(above);
  if (::fstat(folder.fd, &st) != 0) {
    text = "can't be checked: " + aboveName + ": " + std::strerror(errno);
    return said(FolderTrouble::kCantMake);
  }
  if ((st.st_uid != me && st.st_uid != 0) || othersMayChange(st)) {
    text = "lies in " + aboveName + ", which another user may change";
    return said(FolderTrouble::kOpenAbove);
  }
  if (above < own) {
    // Missing from below it on: made there, a folder of this user's.
    if (::lstat(pathOf(above + 1).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      text = "can't be made: " + pathOf(above + 1) + " is not a folder";
      return said(FolderTrouble::kCantMake);
    }
    return said(FolderTrouble::kNone);
  }

  for (size_t i = own; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    // The path so far, spelled out only for a message.
    const auto at = [&] { return pathOf(i + 1); };
    const int next =
        ::openat(folder.fd, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int error = errno;
      if (error == ENOENT) return said(FolderTrouble::kNone);  // made from here on
      const bool link = ::fstatat(folder.fd, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(st.st_mode);
      if (error == ELOOP || error == ENOTDIR) {
        if (last) {
          text = link ? "is a link" : "is not a folder";
          return said(FolderTrouble::kNotOwn);
        }
        if (link) {
          text = "lies in " + at() + ", which is a link";
          return said(FolderTrouble::kOpenAbove);
        }
        text = "can't be made: " + at() + " is not a folder";
        return said(FolderTrouble::kCantMake);
      }
      text = "can't be checked: " + at() + ": " + std::strerror(error);
      return said(FolderTrouble::kCantMake);
    }
    folder.reset(next);
    if (::fstat(folder.fd, &st) != 0) {
      text = "can't be checked: " + at() + ": " + std::strerror(errno);
      return said(FolderTrouble::kCantMake);
    }
    if (last) {
      text = st.st_uid != me ? "belongs to another user"
             : closed && (st.st_mode & 0077) != 0
                 ? "is open to other users (mode " + modeText(st.st_mode) + ")"
             : othersMayChange(st)
                 ? "may be changed by other users (mode " + modeText(st.st_mode) + ")"
                 : "";
      return said(text.empty() ? FolderTrouble::kNone : FolderTrouble::kNotOwn);
    }
    // Another user's folder, or one anybody may change: either may
    // swap what lies in it.
    if (st.st_uid != me || othersMayChange(st)) {
      text = "lies in " + at() + ", which another user may change";
      return said(FolderTrouble::kOpenAbove);
    }
  }
  return said(FolderTrouble::kNone);
}

}  // namespace

FolderTrouble folderTrouble(const std::string& path, std::string* why) {
  return checkFolder(path, PlatformConfig::current().homeFolder(), true, why);
}

FolderTrouble sharedFolderTrouble(const std::string& path, std::string* why) {
  return checkFolder(path, PlatformConfig::current().homeFolder(), false, why);
}

FolderTrouble homeFolderTrouble(const std::string& path, std::string* why) {
  const std::string home = withoutTrailingSlashes(PlatformConfig::current().homeFolder());
  if (home.size() <= 1 || home[0] != '/' ||
      withoutTrailingSlashes(path).rfind(home + "/", 0) != 0) {
    if (why) why->clear();
    return FolderTrouble::kNone;
  }
  return checkFolder(path, home, false, why);
}

FolderTrouble makePrivateFolder(const std::string& path, std::string* why) {
  FolderTrouble trouble = folderTrouble(path, why);
  struct stat st;
  if (trouble != FolderTrouble::kNone || ::lstat(path.c_str(), &st) == 0) return trouble;
  // Each missing folder from the top; only the last is closed to others.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const bool last = slash == std::string::npos;
    const std::string part = last ? path : path.substr(0, slash);
    const int err = fileSystem().mkdir(part, last ? 0700 : 0771);
    if (err != 0 && err != EEXIST) {
      if (why) *why = "can't be made: " + part + ": " + std::strerror(err);
      return FolderTrouble::kCantMake;
    }
    if (last) break;
  }
  // Checked again: made by this call or, meanwhile, by someone else.
  return folderTrouble(path, why);
}

namespace {

// Each notice once per process: the folder is asked for often.
void noticeOnce(const std::string& text) {
  static std::mutex* mutex = new std::mutex;
  static auto* said = new std::set<std::string>;
  std::lock_guard<std::mutex> lock(*mutex);
  if (said->insert(text).second) std::cerr << text << '\n';
}

constexpr char kTemporaryRecord[] = "/temporary-root";
constexpr size_t kMaxRecordBytes = 8192;
// How long a process waits for another one choosing the same folder.
constexpr int kRecordLockTries = 200;
constexpr useconds_t kRecordLockPauseUs = 10000;

// A folder made beside wanted whose name nobody can know in advance, the
// same for every process of the user: the first to need it records it in
// the user's run folder, where nobody else can write. Empty, with why, when
// none can be had.
std::string privatePlaceBeside(const std::string& wanted, const std::string& run,
                               std::string& why) {
  static std::mutex* mutex = new std::mutex;
  static auto* places = new std::map<std::string, std::string>;
  std::lock_guard<std::mutex> lock(*mutex);
  std::string& place = (*places)[run + '\n' + wanted];
  auto usable = [&](const std::string& candidate) {
    struct stat st;
    return candidate.size() == wanted.size() + 7 && candidate.rfind(wanted + ".", 0) == 0 &&
           folderTrouble(candidate) == FolderTrouble::kNone && ::lstat(candidate.c_str(), &st) == 0;
  };
  if (usable(place)) return place;
  place.clear();

  std::string trouble;
  if (makePrivateFolder(run, &trouble) != FolderTrouble::kNone) {
    why = "the run folder " + run + " " + trouble;
    return std::string();
  }
  // One process at a time chooses; a holder that never lets go only costs
  // the others the agreement, never the start.
  const int folder = ::open(run.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  for (int i = 0; folder >= 0 && i < kRecordLockTries && ::flock(folder, LOCK_EX | LOCK_NB) != 0;
       ++i)
    ::usleep(kRecordLockPauseUs);
  const std::string record = run + kTemporaryRecord;
  std::string stored;
  // The run folder is our own: a link or a FIFO there is nobody's record.
  if (readWholeFile(record, stored, kMaxRecordBytes, false) == 0) {
    std::istringstream lines(stored);
    std::string forWhat, recorded;
    if (std::getline(lines, forWhat) && std::getline(lines, recorded) && forWhat == wanted &&
        usable(recorded))
      place = recorded;
  }
  if (place.empty()) {
    std::string pattern = wanted + ".XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      why = "no folder can be made beside it: " + std::string(std::strerror(errno));
    } else {
      place = pattern;
      const std::string text = wanted + '\n' + place + '\n';
      const std::string fresh = record + ".new";
      // Unrecorded, the folder still serves this process.
      if (writeWholeFile(fresh, text.data(), text.size(), 0600) == 0)
        (void)fileSystem().rename(fresh, record, false);
    }
  }
  if (folder >= 0) ::close(folder);
  return place;
}

}  // namespace

std::string PlatformConfig::runFolder() const {
  return expand(home + "/.vesko/run");
}

std::string PlatformConfig::tempRootFolder() const {
  std::optional<FolderTrouble> checked;
  return tempRootFolder(checked);
}

std::string PlatformConfig::tempRootFolder(std::optional<FolderTrouble>& checked) const {
  checked.reset();
  std::string wanted = expand(tempRoot);
  if (wanted.empty()) wanted = userCachesFolder() + "/TemporaryItems/Plexar";
  while (wanted.size() > 1 && wanted.back() == '/') wanted.pop_back();
  std::string trouble;
  // Missing or the user's own: used (or made) as it is. Where nothing is
  // safe or nothing can be made, the check before use says why.
  if (const FolderTrouble found = folderTrouble(wanted, &trouble);
      found != FolderTrouble::kNotOwn) {
    checked = found;
    return wanted;
  }
  std::string why;
  const std::string place = privatePlaceBeside(wanted, runFolder(), why);
  if (place.empty()) {
    noticeOnce("Plexar: the temporary folder " + wanted + " " + trouble + ", and " + why);
    return wanted;
  }
  noticeOnce("Plexar: the temporary folder " + wanted + " " + trouble + "; using " + place +
             " instead");
  return place;
}
std::string PlatformConfig::trashFolder() const {
  return expand(trash);
}
std::string PlatformConfig::fontsFolder() const {
  return expand(fonts);
}
std::string PlatformConfig::systemFolder() const {
  return expand(system);
}

std::vector<std::string> PlatformConfig::appSearchRootFolders() const {
  std::vector<std::string> out;
  for (const auto& r : appSearchRoots) out.push_back(expand(r));
  return out;
}

bool PlatformConfig::parse(const std::string& text, std::vector<std::string>* errors) {
  bool ok = true;
  auto fail = [&](int line, const std::string& what) {
    ok = false;
    if (errors) errors->push_back("line " + std::to_string(line) + ": " + what);
  };
  // Lists named in this text start afresh at their first line.
  bool volumesSeen = false, searchSeen = false, adminSeen = false, groupsSeen = false;

  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      fail(lineNo, "expected \"key = value\"");
      continue;
    }
    std::string key = trim(line.substr(0, eq));
    std::string value = trim(line.substr(eq + 1));

    std::string* folder = nullptr;
    if (key == "root")
      folder = &root;
    else if (key == "home")
      folder = &home;
    else if (key == "users")
      folder = &users;
    else if (key == "shared_user")
      folder = &sharedUser;
    else if (key == "user_library")
      folder = &userLibrary;
    else if (key == "user_app_data")
      folder = &userAppData;
    else if (key == "preferences")
      folder = &preferences;
    else if (key == "user_caches")
      folder = &userCaches;
    else if (key == "shared_app_data")
      folder = &sharedAppData;
    else if (key == "applications")
      folder = &applications;
    else if (key == "user_applications")
      folder = &userApplications;
    else if (key == "temp_root")
      folder = &tempRoot;
    else if (key == "trash")
      folder = &trash;
    else if (key == "fonts")
      folder = &fonts;
    else if (key == "system")
      folder = &system;

    if (folder != nullptr) {
      if (value.empty() || (value[0] != '/' && value[0] != '<')) {
        fail(lineNo, "'" + key + "' needs an absolute folder");
        continue;
      }
      *folder = value;
    } else if (key == "volume") {
      size_t colon = value.find(':');
      std::string name = colon == std::string::npos ? "" : trim(value.substr(0, colon));
      std::string mount = colon == std::string::npos ? "" : trim(value.substr(colon + 1));
      if (name.empty() || mount.empty() || mount[0] != '/') {
        fail(lineNo, "'volume' needs \"<name>:<absolute mount point>\"");
        continue;
      }
      if (!volumesSeen) volumes.clear();
      volumesSeen = true;
      volumes.push_back({name, mount});
    } else if (key == "app_search_root") {
      if (value.empty() || (value[0] != '/' && value[0] != '<')) {
        fail(lineNo, "'app_search_root' needs an absolute folder");
        continue;
      }
      if (!searchSeen) appSearchRoots.clear();
      searchSeen = true;
      appSearchRoots.push_back(value);
    } else if (key == "admin_group") {
      if (value.empty()) {
        fail(lineNo, "'admin_group' needs a group name");
        continue;
      }
      if (!adminSeen) adminGroups.clear();
      adminSeen = true;
      adminGroups.push_back(value);
    } else if (key == "group") {
      if (!groupsSeen) groupNames = std::vector<std::string>();
      groupsSeen = true;
      if (!value.empty()) groupNames->push_back(value);
    } else if (key == "language") {
      preferredLanguage = value;
    } else if (key == "uid") {
      uint32_t v;
      if (!parseUnsigned(value, v)) {
        fail(lineNo, "'uid' needs a number");
        continue;
      }
      effectiveUid = v;
    } else if (key == "system_version") {
      uint32_t v;
      if (!parseUnsigned(value, v)) {
        fail(lineNo, "'system_version' needs a number");
        continue;
      }
      systemVersion = v;
    } else {
      fail(lineNo, "unknown key '" + key + "'");
    }
  }
  return ok;
}

bool PlatformConfig::loadFile(const std::string& path, std::vector<std::string>* errors) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errors) errors->push_back("cannot read " + path);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parse(text.str(), errors);
}

const PlatformConfig& PlatformConfig::current() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.config) s.config = loadCurrent(s.resourcesFolder);
  return *s.config;
}

void PlatformConfig::setResourcesFolder(const std::string& folder) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.resourcesFolder = folder;
  s.config.reset();
}

std::string PlatformConfig::resourcesFolder() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.resourcesFolder;
}

PlatformConfig::Override::Override(const PlatformConfig& config) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  previous_ = s.config;
  s.config = std::make_shared<const PlatformConfig>(config);
}

PlatformConfig::Override::~Override() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.config = previous_;
}

}  // namespace platform
