#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Other users' folders are worked on through folders held open, never
// through a path that may have changed: a folder below another user's home
// is reached from the users folder one name at a time, each opened with
// O_NOFOLLOW | O_DIRECTORY, and the call then acts on a name in the folder
// held (renameat, unlinkat, openat with O_NOFOLLOW, ...). A link that user
// made at any level stops the call (ELOOP, or ENOTDIR where a file stands)
// rather than leading it into a folder of somebody else's. The real file
// system (FileSystem.cpp) takes this road for every call on such a path, so
// steps, their undo and a recovery at start all keep to it.

// The home below which path lies when that home is another user's: a folder
// of the users folder other than this user's own home (the shared one too,
// which every user may change). Empty for any other path.
std::string otherUsersHome(const std::string& path);

// Whether otherUsersHome(path) is not empty, asked of every file call: no
// allocation, and the settings are looked at only to see they are the same.
bool belowOtherUsersHome(std::string_view path);

// A folder held open; closed when it goes.
class HeldFolder {
 public:
  HeldFolder() = default;
  ~HeldFolder();
  HeldFolder(HeldFolder&& other) noexcept;
  HeldFolder& operator=(HeldFolder&& other) noexcept;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // Opens folder, another user's home or a folder below it (see
  // otherUsersHome), from the users folder one name at a time without
  // following a link. 0 or an errno: EINVAL for a path that is no such
  // folder's or names "." or "..".
  [[nodiscard]] static int open(const std::string& folder, HeldFolder& out);

  int fd() const { return m_fd; }

 private:
  friend struct HeldName;
  int m_fd = -1;
};

// The folder holding path, held open, and path's last name: what a call on
// a path below another user's home acts on. The folder that holds the home
// itself is the users folder, opened as configured.
struct HeldName {
  HeldFolder folder;
  std::string name;

  // Holds the folder of path; 0 or an errno as HeldFolder::open.
  [[nodiscard]] int hold(const std::string& path);
};

// Whether path lies below home, another user's home (see otherUsersHome),
// reached from it one name at a time through folders held open, and is no
// link itself. Where it or a folder on the way is missing there is nothing
// to act on: true as well. False, with why telling it with the path on
// disk, where it lies elsewhere or a link or something other than a folder
// stands on the way.
[[nodiscard]] bool staysBelowHome(const std::string& home, const std::string& path,
                                  std::string& why);

// The same for many paths below one home: the folders reached for one path
// stay held for the next, so that a path walks only the names it does not
// share with the one before (a record lists its files folder by folder).
class HomeWalk {
 public:
  explicit HomeWalk(const std::string& home);
  ~HomeWalk();
  HomeWalk(const HomeWalk&) = delete;
  HomeWalk& operator=(const HomeWalk&) = delete;

  [[nodiscard]] bool staysBelow(const std::string& path, std::string& why);

 private:
  // Keeps the first count folders held.
  void KeepFirst(size_t count);

  std::string m_home;
  std::string m_users;
  // The names walked from the users folder and the folders they reached,
  // the users folder itself first (held[0]), held[i + 1] for names[i].
  std::vector<std::string> m_names;
  std::vector<int> m_held;
};

// Whether the item at path, below another user's home (see
// otherUsersHome), is that user's own file: a plain file owned by the
// home's owner, with no other link to it. Root reads or rewrites nothing
// else for them. True for a path below no other user's home or below one
// root owns (the shared one), and where nothing stands; false, with why
// telling it, otherwise.
[[nodiscard]] bool isHomeOwnersFile(const std::string& path, std::string& why);

// Whether a file or folder this process makes in folder is made for
// another user: folder lies below another user's home and the process may
// give what it makes away (root). Such an item is made readable by nobody
// else and given to that folder's owner before anything is put in it.
bool makesForOtherUser(const std::string& folder);

// While one lives, the thread that made it changes nothing outside the
// folders it names (and what lies below them): any other change through
// the file system is refused with EACCES. Root removing another user's copy
// works under one, so that nothing that user's files name leads it to
// change anything of anybody else's.
class ConfinedChanges {
 public:
  explicit ConfinedChanges(std::vector<std::string> folders);
  ~ConfinedChanges();
  ConfinedChanges(const ConfinedChanges&) = delete;
  ConfinedChanges& operator=(const ConfinedChanges&) = delete;

 private:
  std::vector<std::string> m_previous;
  bool m_wasConfined = false;
};

// Whether this thread may change path now (see ConfinedChanges).
bool changeAllowed(const std::string& path);

}  // namespace platform
