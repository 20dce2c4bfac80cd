/*
 * Turns each special folder named in the settings into an absolute POSIX path with no trailing
 * slash, and makes it when asked. findSpecialFolder takes the path from configured(), refuses a
 * temporary folder that another user could control, creates missing ones through makeFolders, then
 * checks the result with checkPrivateFolder. makeFolders walks the path from the top and makes
 * each missing component through the current IFileSystem. findRunFolder leaves its checks and its
 * making to folderTrouble and makePrivateFolder.
 */
#include "platform/os/SpecialFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/os/FileSystem.h"
#include "platform/os/MacStatus.h"
#include "platform/os/PlatformConfig.h"

namespace platform {

namespace {

// checked: see PlatformConfig::tempRootFolder.
std::string configured(SpecialFolder which, std::optional<FolderTrouble>& checked) {
  // Only TemporaryItems can fill checked; every other case leaves it empty.
  const PlatformConfig& c = PlatformConfig::current();
  switch (which) {
    case SpecialFolder::TemporaryItems:
      return c.tempRootFolder(checked);
    case SpecialFolder::Trash:
      return c.trashFolder();
    case SpecialFolder::Fonts:
      return c.fontsFolder();
    case SpecialFolder::System:
      return c.systemFolder();
    case SpecialFolder::Applications:
      return c.applicationsFolder();
    case SpecialFolder::UserApplications:
      return c.userApplicationsFolder();
    case SpecialFolder::ApplicationSupport:
      return c.sharedAppDataFolder();
    case SpecialFolder::Users:
      return c.usersFolder();
    case SpecialFolder::SharedUser:
      return c.sharedUserFolder();
    case SpecialFolder::Home:
      return c.homeFolder();
  }
  // An enum value outside the cases gives "", which findSpecialFolder reports as fnfErr.
  return "";
}

std::string withoutTrailingSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

bool isFolder(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a folder counts as a folder here; checkPrivateFolder uses
  // lstat so that it refuses links.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The temporary folder must be ours alone: a folder, not a link, ours,
// closed to others. One open to others may hold what they put there.
int32_t checkPrivateFolder(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return macStatusFromErrno(errno);
  // Any group or other bit fails the mask: 0750 is refused, 0700 passes.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0)
    return afpAccessDenied;
  return noErr;
}

}  // namespace

int32_t makeFolders(const std::string& path, uint32_t lastMode) {
  const std::string target = withoutTrailingSlash(path);
  // Empty or relative paths are refused with paramErr.
  if (target.empty() || target[0] != '/') return paramErr;
  if (isFolder(target)) return noErr;
  // Each missing component in turn, from the top.
  size_t pos = 1;
  for (;;) {
    const size_t slash = target.find('/', pos);
    const bool last = slash == std::string::npos;
    // For "/a/b": pos 1 finds the slash at 2, so part is "/a"; pos 3 finds none, so part is
    // "/a/b", the last one, made with lastMode.
    const std::string part = last ? target : target.substr(0, slash);
    if (!part.empty() && part != "/" && !isFolder(part)) {
      const int err = fileSystem().mkdir(part, last ? static_cast<mode_t>(lastMode) : 0777);
      // EEXIST is tolerated when a folder now stands there, since someone else may have made it
      // between the check and mkdir.
      if (err != 0 && !(err == EEXIST && isFolder(part))) return macStatusFromErrno(err);
    }
    if (last) return noErr;
    pos = slash + 1;
  }
}

int32_t findSpecialFolder(SpecialFolder which, bool create, std::string& path) {
  std::optional<FolderTrouble> checked;
  const std::string folder = withoutTrailingSlash(configured(which, checked));
  if (folder.empty() || folder[0] != '/') return fnfErr;
  const bool temporary = which == SpecialFolder::TemporaryItems;
  // Not made, nor used, where another user could have a say. The walk
  // that chose the folder a moment ago need not be made twice.
  if (temporary) {
    // Reuses the walk configured() already made; without one, folderTrouble walks the path now.
    const FolderTrouble trouble = checked ? *checked : folderTrouble(folder);
    if (trouble == FolderTrouble::kNotOwn || trouble == FolderTrouble::kOpenAbove)
      return afpAccessDenied;
  }
  if (!isFolder(folder)) {
    if (!create) return fnfErr;
    // Only the last component gets 0700; its parents get 0777.
    if (int32_t err = makeFolders(folder, temporary ? 0700 : 0777)) return err;
  }
  if (temporary) {
    // Checked again after making or finding it, because an existing folder may be a link, another
    // user's, or open to others.
    if (int32_t err = checkPrivateFolder(folder)) return err;
  }
  path = folder;
  return noErr;
}

int32_t findRunFolder(bool create, std::string& path, std::string* why) {
  const std::string folder = PlatformConfig::current().runFolder();
  std::string trouble;
  FolderTrouble found = folderTrouble(folder, &trouble);
  // A missing folder is made only when nothing else is wrong with it; without create, why says it
  // does not exist.
  if (found == FolderTrouble::kNone && !isFolder(folder)) {
    if (!create) {
      if (why) *why = "does not exist";
      return fnfErr;
    }
    found = makePrivateFolder(folder, &trouble);
  }
  if (found != FolderTrouble::kNone) {
    if (why) *why = trouble;
    // kCantMake becomes dirNFErr; any other trouble becomes afpAccessDenied.
    return found == FolderTrouble::kCantMake ? dirNFErr : afpAccessDenied;
  }
  path = folder;
  return noErr;
}

}  // namespace platform
