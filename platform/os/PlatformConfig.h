#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One entry of the volume table: colon paths start with a volume name, which
// stands for the POSIX folder mountPoint.
struct Volume {
  std::string name;        // UTF-8, never contains ":"
  std::string mountPoint;  // absolute POSIX path
};

// The settings of the platform layer. The running program reads them once
// from "platform.conf" in the application's Resources folder over the
// built-in defaults; tests install their own values with
// PlatformConfig::Override.
//
// platform.conf holds one setting per line, "key = value"; blank lines and
// lines starting with "#" are ignored, spaces around key and value are
// trimmed. Folder values may use the placeholders <root>, <home> and <uid>
// (the effective user id); runs of "/" collapse to one. Keys marked
// (repeatable) build a list: their first line in a file replaces the
// built-in list, later lines append to it.
//
//   volume = <name>:<mount point>   (repeatable) e.g. "volume = Disk:/"
//   root = /                        machine root
//   home = /home/ann                the user's home (default: $HOME)
//   users = /home                   the folder of all users' homes
//   shared_user = <root>            the folder whose Library holds data
//                                   shared by all users
//   user_library = <home>/Library
//   user_app_data = <home>/Library/Application Support
//   preferences = <home>/Library/Preferences
//   user_caches = <home>/Library/Caches
//   shared_app_data = <root>/Library/Application Support
//   applications = <root>/Applications
//   user_applications = <home>/Applications
//   temp_root = <home>/tmp/plexar   the user's temporary root, made with mode 0700
//                                   (default <user_caches>/TemporaryItems/Plexar)
//   trash = <home>/.Trash           the user's trash
//   fonts = <root>/Library/Fonts
//   system = <root>/System
//   app_search_root = <folder>      (repeatable) where host applications are looked for
//   admin_group = admin             (repeatable) groups whose members administer
//   language = fr_FR                preferred UI language (empty: ask the system)
//   uid = 501                       pretend to be this effective user
//   group = staff                   (repeatable) pretend to be in these groups
//   system_version = 0x1070         the system version reported to the program
// What keeps a folder from being a private folder of this user: kNone when
// it is a real folder of the user's closed to others, or is missing and can
// be made, in a folder no other user may change; kNotOwn when it is a link,
// a file, another user's, or open to the group or others; kOpenAbove when
// a folder it lies in is a link, another user's or anybody may change it,
// so that nothing there is safe; kCantMake when what stands above it is not
// a folder. A folder in the home is checked from the home down (the home and
// every folder below it on the way are the user's own and no link), one
// elsewhere from itself down; each is opened from the one above it without
// following a link. why, when given, gets it for a person ("belongs to
// another user", "can't be made: /x is not a folder", "lies in /x, which
// another user may change", "lies in /x, which is a link", ...).
enum class FolderTrouble { kNone, kNotOwn, kOpenAbove, kCantMake };
FolderTrouble folderTrouble(const std::string& path, std::string* why = nullptr);
// The same for a folder others may read but not change (a store): the
// folder itself may be open to reading.
FolderTrouble sharedFolderTrouble(const std::string& path, std::string* why = nullptr);
// sharedFolderTrouble for a folder in the home; kNone for one elsewhere,
// which may be shared with others (a store all users' hosts use).
FolderTrouble homeFolderTrouble(const std::string& path, std::string* why = nullptr);

// path without the slashes that end it ("/" stays "/"), as folders are
// compared.
std::string withoutTrailingSlashes(std::string path);

// Makes path with mode 0700 (missing folders above it with 0771) unless it
// is there, then checks it as folderTrouble does. kNone when it now is a
// private folder of this user; otherwise why says what is wrong, or what
// failed and why.
FolderTrouble makePrivateFolder(const std::string& path, std::string* why = nullptr);

class PlatformConfig {
 public:
  // The built-in defaults (the home folder from HOME).
  PlatformConfig();

  std::vector<Volume> volumes;
  std::string root;
  std::string home;
  std::string users;
  std::string sharedUser;
  std::string userLibrary;
  std::string userAppData;
  std::string preferences;
  std::string userCaches;
  std::string sharedAppData;
  std::string applications;
  std::string userApplications;
  std::string tempRoot;
  std::string trash;
  std::string fonts;
  std::string system;
  std::vector<std::string> appSearchRoots;
  std::vector<std::string> adminGroups;
  std::string preferredLanguage;
  std::optional<uint32_t> effectiveUid;
  std::optional<std::vector<std::string>> groupNames;
  uint32_t systemVersion;

  // Folders with their placeholders expanded.
  std::string rootFolder() const;
  std::string homeFolder() const;
  std::string usersFolder() const;
  std::string sharedUserFolder() const;
  std::string userLibraryFolder() const;
  std::string userAppDataFolder() const;
  std::string preferencesFolder() const;
  std::string userCachesFolder() const;
  std::string sharedAppDataFolder() const;
  std::string applicationsFolder() const;
  std::string userApplicationsFolder() const;
  // The user's run folder, <home>/.vesko/run: the message ports and the
  // single instance's lock and socket live there.
  std::string runFolder() const;
  // The configured temporary root, or <user_caches>/TemporaryItems/Plexar.
  // When that one is a link, a file, another user's or open to others, a
  // folder made beside it with mkdtemp, whose name nobody knows in advance;
  // it is recorded in the run folder, so every process of the user takes the
  // same one, and said once on standard error. When no such folder can be
  // had, the configured one, which the check before use refuses.
  std::string tempRootFolder() const;
  // The same; checked gets the folderTrouble of the folder given when this
  // call has just checked that folder, and is left empty otherwise.
  std::string tempRootFolder(std::optional<FolderTrouble>& checked) const;
  std::string trashFolder() const;
  std::string fontsFolder() const;
  std::string systemFolder() const;
  std::vector<std::string> appSearchRootFolders() const;

  // Replaces <root>, <home> and <uid> in text and collapses runs of "/".
  std::string expand(const std::string& text) const;

  // Applies "key = value" lines over this object. Bad lines are skipped and
  // described in errors (with their line numbers); the result is true when
  // every line was good.
  [[nodiscard]] bool parse(const std::string& text, std::vector<std::string>* errors);
  // parse() of a whole file; false (with an error) when it cannot be read.
  [[nodiscard]] bool loadFile(const std::string& path, std::vector<std::string>* errors);

  // The settings in force. The first call after start (or after
  // setResourcesFolder) reads platform.conf when there is one; its errors go
  // to standard error.
  static const PlatformConfig& current();

  // Where platform.conf lies; empty (the default) means built-ins only.
  static void setResourcesFolder(const std::string& folder);
  static std::string resourcesFolder();

  // Installs settings for as long as it lives and then restores the old
  // ones. Meant for tests; not to be nested out of order.
  class Override {
   public:
    explicit Override(const PlatformConfig& config);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

   private:
    std::shared_ptr<const PlatformConfig> previous_;
  };
};

}  // namespace platform
