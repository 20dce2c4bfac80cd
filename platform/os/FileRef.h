#pragma once

#include <sys/types.h>

#include <ctime>

#include <cstdint>
#include <string>

namespace platform {

// What kind of item a reference was made for. A node keeps its kind, so a
// reference that is still valid tells it without another look.
enum class ItemKind : uint8_t { kUnknown, kFile, kFolder, kLink, kOther };

// A reference to an existing item: its path as found on disk plus the device
// and inode it had then. It goes stale when the item at the path is no longer
// that same node (deleted, replaced, or moved away).
struct FSRef {
  std::string path;  // absolute POSIX path, with each name as stored on disk
  dev_t device = 0;
  ino_t inode = 0;
  ItemKind kind = ItemKind::kUnknown;  // the final link not followed

  bool isNull() const { return path.empty(); }
  bool operator==(const FSRef& other) const {
    return device == other.device && inode == other.inode && path == other.path;
  }
};

// Resolves an absolute POSIX path to an existing item. Each component is
// looked up by its exact name first, then by a match that ignores case and
// Unicode normalisation (nameMatchKey; the first such name in sorted order). A final symbolic link
// is not followed: the reference names the link. A path ending in "/" must name a folder (or a link
// to one). Returns noErr, fnfErr for a missing item, or another status.
[[nodiscard]] int32_t resolvePath(const std::string& posixPath, FSRef& ref);
// The same for a path whose exact look-up the caller just made and found
// nothing at: only other spellings are looked for.
[[nodiscard]] int32_t resolveMissingPath(const std::string& posixPath, FSRef& ref);

// While one lives on a thread, resolvePath lists a folder once for the names
// it does not find there, instead of at every such look-up, so an operation
// that creates many names in one folder (unpacking, copying a tree) costs
// time linear in their number. A name looked up and not found is remembered
// as the folder's, so once the operation creates it, a look-up that differs
// only in case or normalisation finds it as before. The names this thread
// adds and removes through the file system keep a listing up to date; a
// folder changed otherwise (another process, a call the listing does not
// hear of) is listed again at its next look-up. Scopes may nest; the
// outermost one counts.
class NameLookupScope {
 public:
  NameLookupScope();
  ~NameLookupScope();
  NameLookupScope(const NameLookupScope&) = delete;
  NameLookupScope& operator=(const NameLookupScope&) = delete;

  struct Folders;

 private:
  Folders* m_folders = nullptr;
};

// Tells the scope of this thread (if any) that this thread made (added) or
// removed the item at path, so a listing it holds stays true without being
// read again. The file system calls it for each change it makes.
void noteNameChange(const std::string& path, bool added);

// Within a scope of this thread: true when the scope has listed the folder
// and it holds the name in no spelling, as that listing and this thread's
// own changes since tell. False when there is no scope or no listing, or
// the name may stand there. Makes no system call, so that asking for many
// absent names in one large folder costs one listing a scope.
bool absentInScopedListing(const std::string& folder, const std::string& name);

// While one lives on a thread, a move out of a folder below ownFolder (this
// process's work folder in the temporary root, where nobody else works)
// takes what it must know of the folder from one listing of it, not a look
// per item: whether the item has a sidecar, and whether its name stands
// there as spelt. Only a folder of the effective user that no other user
// may write is listed; the names this thread adds and removes
// through the file system keep a listing true; a change by another thread
// or a child process makes the scope list again. Any other folder is looked
// at per item as before. getItemInfo of an item in such a folder looks it
// up through the folder held open (one name walked, not the whole path);
// the folder is opened again after any change to it or above it that the
// scope hears of. Scopes may nest; the outermost one counts.
class MoveListingScope {
 public:
  explicit MoveListingScope(const std::string& ownFolder);
  ~MoveListingScope();
  MoveListingScope(const MoveListingScope&) = delete;
  MoveListingScope& operator=(const MoveListingScope&) = delete;

  struct Folders;

 private:
  Folders* m_folders = nullptr;
};

// Within a scope of this thread: true when the scope's listing of the
// folder of path holds its name spelt exactly so. False when there is no
// scope, or the folder is not one it lists.
bool listedInMoveScope(const std::string& path);

// Within a scope of this thread: true when the scope's listing of the
// folder of path holds no sidecar of it ("._" and its name). False when
// there is no scope, or the folder is not one it lists.
bool sidecarAbsentInMoveScope(const std::string& path);

// Within a scope of this thread: a handle on the folder of path for a
// rename out of it (one of the process's own folders) or, with target,
// into it (a folder that neither it nor the folder holding it lets another
// user change), and path's last name; -1 where the path is to be walked
// whole. A rename walks one name from it, and a folder swapped for a link
// during a run of files cannot send the next file elsewhere. The handle
// stays the scope's: valid until the next call, and dropped as the folder
// or one above it changes.
int heldForRename(const std::string& path, bool target, std::string& name);

// Within a scope of this thread: the handle heldForRename keeps on the
// folder of path for renames into it, and path's last name, where the scope
// holds that folder now; -1 otherwise. Opens nothing: for the calls that
// follow a rename into the folder (an item's owner and mode), which then
// walk one name and cannot be led elsewhere by a folder swapped since.
int heldRenameTarget(const std::string& path, std::string& name);

// The file system changed the owner or mode of the item at path by its
// path: what a scope remembers of the folder it holds for renames may be
// old now.
void noteAttributeChange(const std::string& path);

// Something other than the file system's calls may have changed folders (a
// child process was started or has ended): the listings of every move
// scope are made again.
void noteChangesElsewhere();

// The path as a person finds it on disk: each name of its longest part that
// exists spelled as stored there (looked up as resolvePath does, ignoring
// case and composition, links on the way kept as links), the names below
// it as given. A path that is not absolute comes back as it is.
std::string spelledAsStored(const std::string& posixPath);

// Makes a reference to the item at exactly this path, with no case matching.
[[nodiscard]] int32_t makeRef(const std::string& posixPath, FSRef& ref);

// What the item at exactly this path is, its final link not followed: one
// look-up, for checks over many items.
struct ItemInfo {
  bool isFolder = false;
  bool isSymlink = false;
  bool isRegular = false;  // a plain file
  uint64_t size = 0;       // bytes of a file
  uint32_t mode = 0;       // permission bits
  uint32_t uid = 0;
  uint32_t gid = 0;
  timespec modified{};
};
[[nodiscard]] int32_t getItemInfo(const std::string& posixPath, ItemInfo& info);

// Within a move scope of this thread that holds the folder of path for
// renames into it (heldForRename): what that folder is, looked at once while
// the scope holds it, and what the item is, looked up by its name from the
// held folder, its link not followed. 0 with both filled, an errno where the
// item cannot be looked at, -1 where the folder is not held (the caller
// looks by path).
[[nodiscard]] int getHeldItemInfo(const std::string& posixPath, ItemInfo& folder, ItemInfo& item);

// True while the item at ref.path is still the node the reference was made for.
bool isRefValid(const FSRef& ref);

// The last component of the reference's path ("" for the root) and its folder.
std::string refName(const FSRef& ref);
std::string refFolderPath(const FSRef& ref);

// Joins a folder path and a name with one "/".
std::string joinPath(const std::string& folder, const std::string& name);

// A file or fork name as the program passes it: up to 255 UTF-16 units.
inline constexpr uint16_t kMaxNameUnits = 255;
struct HFSUniStr255 {
  uint16_t length = 0;
  char16_t unicode[kMaxNameUnits] = {};
};

// The name as one POSIX component: UTF-8, with "/" (allowed in the
// program's names) stored as ":". False for text that is not valid UTF-16,
// and for names no folder can hold: empty, ".", "..", or with NUL.
[[nodiscard]] bool hfsNameToPosix(const HFSUniStr255& name, std::string& posix);
// The reverse, cut to 255 units; false for text that is not valid UTF-8.
[[nodiscard]] bool posixNameToHfs(const std::string& posix, HFSUniStr255& name);

// Folds a UTF-8 name for comparisons that ignore case.
std::string foldCase(const std::string& name);

// Two names of one folder match when their keys are equal: the UTF-8 name
// case-folded, then in its composed form (NFC). A name that is not UTF-8 is
// its own key.
std::string nameMatchKey(const std::string& name);

}  // namespace platform
