/*
 * Converts paths between colon and POSIX form, trims and adds trailing colons, splits a path into
 * its last component and parent, and lists a folder as FolderItems named the way the program
 * writes them. The path helpers work on text alone; only ListFolder reads the disk, resolving the
 * folder through the reference cache first.
 */
#include "foundation/CZorbOSFileHelpers.h"

#include "foundation/FSRefCache.h"
#include "platform/os/Catalog.h"
#include "platform/os/ColonPath.h"
#include "platform/os/MacStatus.h"

namespace zorbos {

std::optional<std::string> ColonToPosix(const CString& colon) {
  return platform::colonToPosix(U16View(colon));
}

bool ColonToPosixInto(const CString& colon, std::string& out) {
  return platform::colonToPosixInto(U16View(colon), out);
}

// An empty result stands for refusal; LogKeptAside and RemoveCopyLeftovers then log the raw path
// instead.
CString PosixToColon(const std::string& posix) {
  auto colon = platform::posixToColon(posix);
  return colon ? FromU16(*colon) : CString();
}

bool IsBlank(const char16_t* path) {
  return path == nullptr || *path == 0;
}

bool EndsWithColon(const CString& path) {
  return path.GetLength() > 0 && path.GetAt(path.GetLength() - 1) == u':';
}

CString WithColon(const CString& path) {
  return EndsWithColon(path) ? path : path + u':';
}

CString WithoutColon(const CString& path) {
  return EndsWithColon(path) ? path.Left(path.GetLength() - 1) : path;
}

// A path with no colon, such as "Disk", comes back whole.
CString LastComponent(const CString& path) {
  CString p = WithoutColon(path);
  const int32_t colon = p.ReverseFind(u':');
  return colon < 0 ? p : p.Mid(colon + 1);
}

// "Disk:a:b" gives "Disk:a" and "Disk" gives empty, which is what ends NearestExisting's climb.
CString ParentOf(const CString& path) {
  CString p = WithoutColon(path);
  const int32_t colon = p.ReverseFind(u':');
  return colon < 0 ? CString() : p.Left(colon);
}

bool ListFolder(const CString& folder, std::vector<FolderItem>& items) {
  items.clear();
  platform::FSRef ref;
  if (!GetFSRefCached(WithColon(folder), ref)) return false;
  std::vector<platform::DirEntry> entries;
  size_t unnamed = 0;
  // Entries the platform listing could not name are counted here; names that fail conversion below
  // are added to the same count, and either makes the call fail while items still holds the rest.
  const int32_t status = platform::listFolder(ref.path, entries, &unnamed);
  for (const auto& entry : entries) {
    platform::HFSUniStr255 name;
    if (!platform::posixNameToHfs(entry.name, name)) {
      ++unnamed;
      continue;
    }
    FolderItem item;
    item.name.Assign(name.unicode, name.length);
    item.isFolder = entry.isFolder;
    item.isSymlink = entry.isSymlink;
    items.push_back(item);
  }
  // Items the program cannot name are not in the list: a walk that copies or
  // checks a tree must not take it for complete.
  return status == platform::noErr && unnamed == 0;
}

}  // namespace zorbos
