/*
 * Builds a pretend machine inside a fresh temporary directory and installs it as the platform
 * settings while the object lives. The constructor fills a PlatformConfig with a volume over the
 * directory, special folders given as templates and a pretended user, then makes the folders, the
 * private temporary root and the program's bundle on disk. apply() replaces the installed override
 * with one made from the current settings, and setUser changes the user fields and applies at
 * once. The path and file helpers take paths relative to the directory and report refusals through
 * ADD_FAILURE.
 */
#include "testsupport/SandboxMachine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/SuiteNames.h"
#include "platform/os/MacStatus.h"
#include "platform/os/SpecialFolders.h"
#include "platform/os/TemporaryRoot.h"
#include "platform/os/Utf.h"
#include "testsupport/AppBundle.h"

namespace fs = std::filesystem;

namespace testsupport {

SandboxMachine::SandboxMachine() : SandboxMachine(Options()) {}

SandboxMachine::Options SandboxMachine::bareVolume(const std::string& volumeName) {
  Options options;
  options.volumeName = volumeName;
  options.bare = true;
  return options;
}

SandboxMachine::SandboxMachine(const Options& options) : m_options(options) {
  const std::string& r = m_dir.path();
  // An empty path is reported but construction goes on, so the test fails rather than stops here.
  if (r.empty()) ADD_FAILURE() << "cannot make a sandbox directory";
  if (m_options.bare) {
    // A bare sandbox sets only the volume: no user, no folders, no bundle are made.
    m_config.volumes = {{m_options.volumeName, r}};
    apply();
    if (m_options.testClock) m_scopedClock = std::make_unique<platform::ScopedClock>(m_clock);
    return;
  }
  const std::string home = r + "/Users/" + m_options.userName;

  m_config.volumes = {{m_options.volumeName, r}};
  m_config.root = r;
  m_config.home = home;
  m_config.users = r + "/Users";
  m_config.sharedUser = r + "/Users/Shared";
  // These entries are templates expanded by the config, as tempRoot is expanded further down
  // before its folder is made.
  m_config.userLibrary = "<home>/Library";
  m_config.userAppData = "<home>/Library/Application Support";
  m_config.preferences = "<home>/Library/Preferences";
  m_config.userCaches = "<home>/Library/Caches";
  m_config.sharedAppData = "<root>/Library/Application Support";
  m_config.applications = "<root>/Applications";
  m_config.userApplications = "<home>/Applications";
  m_config.tempRoot = "<root>/tmp/plexar-<uid>";
  m_config.trash = "<home>/.Trash";
  m_config.fonts = "<root>/Library/Fonts";
  m_config.system = "<root>/System";
  m_config.appSearchRoots = {"<root>/Applications", "<home>/Applications"};
  m_config.adminGroups = {"admin", "wheel"};
  m_config.preferredLanguage.clear();
  // Comes after every field above is set, because applying installs an override made from
  // m_config.
  setUser(m_options.user);  // also applies

  // Made private at once: a wider one would not be taken as the temporary
  // root.
  const std::string temporary = m_config.expand(m_config.tempRoot);
  // Only the parents are made with create_directories; mkdir gives the last folder mode 0700 from
  // the start, and one that already exists is accepted.
  fs::create_directories(fs::path(temporary).parent_path());
  if (::mkdir(temporary.c_str(), 0700) != 0 && errno != EEXIST)
    ADD_FAILURE() << "cannot make " << temporary << ": " << std::strerror(errno);
  for (const std::string& folder :
       {m_config.applicationsFolder(), m_config.sharedAppDataFolder(), m_config.fontsFolder(),
        m_config.systemFolder(), m_config.usersFolder(), m_config.sharedUserFolder(),
        m_config.homeFolder(), m_config.userLibraryFolder(), m_config.userAppDataFolder(),
        m_config.preferencesFolder(), m_config.userCachesFolder(),
        m_config.userApplicationsFolder(), m_config.trashFolder(),
        // Where operations keep their journals, as the program's first run leaves it.
        m_config.userAppDataFolder() + suite::kProgramDataPosix + "/Journal"}) {
    std::error_code ec;
    // Each folder is made with its missing parents; a failure is reported and the loop goes on.
    fs::create_directories(folder, ec);
    if (ec) ADD_FAILURE() << "cannot make " << folder << ": " << ec.message();
  }
  std::error_code ec;

  const std::string program =
      makeAppBundle(r + "/Applications", "Plexar", "PqR5", "com.vesko.plexar", "5.0.0");
  fs::create_directories(program + "/Contents/Frameworks", ec);

  if (m_options.testClock) m_scopedClock = std::make_unique<platform::ScopedClock>(m_clock);
}

SandboxMachine::~SandboxMachine() {
  // Undoes the clock, then the settings, before the members go; m_dir is declared earlier, so it
  // is destroyed after them and the directory is removed only once nothing installed points into
  // it.
  m_scopedClock.reset();
  m_override.reset();
}

std::string SandboxMachine::posix(const std::string& relative) const {
  // posix("") is root() itself, with no trailing "/".
  if (relative.empty()) return root();
  return root() + "/" + relative;
}

std::u16string SandboxMachine::colon(const std::string& relative) const {
  // Relative paths in tests are UTF-8; a malformed one is a fault of the test.
  std::u16string inner = platform::utf8ToUtf16(relative).value();
  // Swaps the separators both ways, since a ':' inside a POSIX name shows as '/' in a colon path:
  // "Users/ann/a:b" gives "Disk:Users:ann:a/b".
  for (char16_t& unit : inner) {
    if (unit == u'/')
      unit = u':';
    else if (unit == u':')
      unit = u'/';
  }
  return platform::utf8ToUtf16(m_options.volumeName).value() + u":" + inner;
}

std::string SandboxMachine::homeRelative() const {
  return "Users/" + m_options.userName;
}

std::string SandboxMachine::appFolder() const {
  return root() + "/Applications/Plexar.app/Contents/MacOS/";
}

std::string SandboxMachine::temporaryRoot() const {
  std::string path;
  // On failure the test is marked failed and an empty path is returned.
  if (platform::findSpecialFolder(platform::SpecialFolder::TemporaryItems, true, path) !=
      platform::noErr)
    ADD_FAILURE() << "no temporary root";
  return path;
}

std::string SandboxMachine::workFolder() const {
  std::string path;
  if (platform::TemporaryRoot::workFolder(path) != platform::noErr)
    ADD_FAILURE() << "no work folder in the temporary root";
  return path;
}

void SandboxMachine::apply() {
  // The old override is undone before the new one is made, so two are never in force together.
  m_override.reset();
  m_override = std::make_unique<platform::PlatformConfig::Override>(m_config);
}

void SandboxMachine::setUser(User user) {
  m_options.user = user;
  switch (user) {
    case User::Standard:
      // Standard and Administrator share uid 501 and differ only by the admin group; Root has uid
      // 0 and wheel, and both admin and wheel are among adminGroups.
      m_config.effectiveUid = 501;
      m_config.groupNames = std::vector<std::string>{"staff"};
      break;
    case User::Administrator:
      m_config.effectiveUid = 501;
      m_config.groupNames = std::vector<std::string>{"staff", "admin"};
      break;
    case User::Root:
      m_config.effectiveUid = 0;
      m_config.groupNames = std::vector<std::string>{"wheel"};
      break;
  }
  // Applying here means a test needs no separate apply() after setUser.
  apply();
}

void SandboxMachine::makeFolder(const std::string& relative) const {
  std::error_code ec;
  fs::create_directories(posix(relative), ec);
  if (ec) ADD_FAILURE() << "cannot make " << posix(relative) << ": " << ec.message();
}

void SandboxMachine::writeFile(const std::string& relative, const std::string& content) const {
  fs::path p = posix(relative);
  std::error_code ec;
  // Missing parent folders are made first; an error there shows up when the stream cannot write
  // the file.
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) ADD_FAILURE() << "cannot write " << p;
}

std::string SandboxMachine::readFile(const std::string& relative) const {
  std::ifstream in(posix(relative), std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << posix(relative);
    // An unreadable file gives an empty string only after the failure is recorded, so it is not
    // mistaken for an empty file.
    return "";
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool SandboxMachine::exists(const std::string& relative) const {
  std::error_code ec;
  // symlink_status does not follow a last link, so a dangling link still exists; on an error the
  // status is not found and the result false.
  return fs::exists(fs::symlink_status(posix(relative), ec));
}

bool SandboxMachine::isFolder(const std::string& relative) const {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(posix(relative), ec));
}

std::vector<std::string> SandboxMachine::list(const std::string& relative) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(posix(relative), ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    names.push_back(it->path().filename().string());
  // A missing folder yields an empty list; sorting lets tests compare lists whatever order the
  // file system returns.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testsupport
