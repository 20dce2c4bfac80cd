/*
 * Implements the shared file and folder helpers of the install steps: splitting colon paths,
 * telling what stands at a path, naming temporary and saved copies, saving and restoring items
 * with their permissions, and tidying folders afterwards. KindOf is the central look-up; most
 * other helpers decide on its answer, and every call to it is counted in one counter shared by all
 * threads. Saved names come from SavedCopyFolder, which follows the current operation journal when
 * one is enabled and otherwise TempFolder, whose result a TempFolderScope on the thread keeps. The
 * backup functions pair a fresh saved name with SaveFile or SaveFolder, which note each finished
 * copy with the journal and remove a partial copy on failure.
 */
#include "transaction/StepFiles.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/CFile.h"
#include "foundation/CZorbFileFinder.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbPath.h"
#include "foundation/FSRefCache.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "foundation/SuiteNames.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileRef.h"
#include "platform/os/MacStatus.h"
#include "platform/os/PlatformConfig.h"
#include "transaction/CZorbOperationJournal.h"

namespace stepfiles {

namespace {

// Shared by every thread; only the count matters, so relaxed increments and loads are enough.
std::atomic<uint64_t> sKindLookups{0};

}  // namespace

uint64_t KindLookups() {
  return sKindLookups.load(std::memory_order_relaxed);
}

CString WithColon(const CString& path) {
  const int32_t n = path.GetLength();
  // "Disk:a" gives "Disk:a:", "Disk:a:" stays as it is, and an empty path gives ":".
  return n > 0 && path.GetAt(n - 1) == u':' ? path : path + u":";
}

CString WithoutColon(const CString& path) {
  const int32_t n = path.GetLength();
  // Only one colon goes: "Disk:a::" gives "Disk:a:".
  return n > 0 && path.GetAt(n - 1) == u':' ? path.Left(n - 1) : path;
}

CString FolderOf(const CString& path) {
  const CString item = WithoutColon(path);
  const int32_t colon = item.ReverseFind(u':');
  // "Disk:a:b:" becomes "Disk:a:b", its last colon is at 6, so Left(7) gives "Disk:a:"; a bare
  // "Disk" has no colon and gives an empty folder.
  return colon < 0 ? CString() : item.Left(colon + 1);
}

CString NameOf(const CString& path) {
  const CString item = WithoutColon(path);
  const int32_t colon = item.ReverseFind(u':');
  // "Disk:a:b:" gives "b"; a path without any colon is returned whole.
  return colon < 0 ? item : item.Mid(colon + 1);
}

Kind KindOf(const CString& path) {
  // The stamp is looked up but thrown away.
  std::optional<CZorbOS::FileStamp> unused;
  return KindOf(path, unused);
}

Kind KindOf(const CString& path, std::optional<CZorbOS::FileStamp>& stamp) {
  sKindLookups.fetch_add(1, std::memory_order_relaxed);
  // The path is looked at where it lies: a copy is made only for the
  // look-ups that need one, which few items reach.
  std::u16string_view itemView = U16View(path);
  // The trailing colon is dropped from the view only, without copying the string.
  if (!itemView.empty() && itemView.back() == u':') itemView.remove_suffix(1);
  // Builds the CString only when the cache or the path look-up below needs it.
  auto item = [itemView] {
    return itemView.empty() ? CString()
                            : CString(itemView.data(), static_cast<uint32_t>(itemView.size()));
  };
  // An item named as stored is told by one look-up of its entry; only a
  // name not found so is looked for in other spellings.
  platform::FSRef ref;
  // When the path converts to a POSIX path, one getItemInfo call usually decides the kind.
  if (const auto posix = platform::colonToPosix(itemView)) {
    platform::ItemInfo entry;
    const int32_t found = platform::getItemInfo(*posix, entry);
    // The stamp is set only for a plain, non-link file; in every other case it is left as the
    // caller passed it.
    if (found == platform::noErr && entry.isRegular && !entry.isSymlink)
      stamp = CZorbOS::FileStamp{entry.size, entry.modified.tv_sec,
                                 static_cast<int32_t>(entry.modified.tv_nsec)};
    if (found == platform::noErr)
      return entry.isSymlink   ? Kind::kLink
             : entry.isFolder  ? Kind::kFolder
             : entry.isRegular ? Kind::kFile
                               : Kind::kUnknown;
    // Not there as spelled: that look-up is not made again.
    if (found == platform::fnfErr && !GetFSRefCachedMissing(item(), *posix, ref))
      return Kind::kNothing;
  }
  // Reached when the path did not convert, the look-up failed for another reason, or the cache
  // gave a reference; an empty path or a failed path look-up means nothing is there.
  if (ref.isNull() && (itemView.empty() || !CZorbOS::GetFSRefFromFilePath(item(), ref)))
    return Kind::kNothing;
  // The reference was made, or found still valid, by a look at the item's
  // own entry: it knows the kind.
  switch (ref.kind) {
    case platform::ItemKind::kFile:
      return Kind::kFile;
    case platform::ItemKind::kFolder:
      return Kind::kFolder;
    case platform::ItemKind::kLink:
      return Kind::kLink;
    case platform::ItemKind::kOther:
      return Kind::kUnknown;
    case platform::ItemKind::kUnknown:
      break;
  }
  // Only the item's own entry is asked: the file system's answer about its
  // forks or attributes does not change what it is.
  std::error_code error;
  // symlink_status does not follow a link, so a link reports as kLink rather than as its target;
  // an error gives kUnknown, so the step stops.
  const std::filesystem::file_status status = std::filesystem::symlink_status(ref.path, error);
  if (error) return Kind::kUnknown;
  switch (status.type()) {
    case std::filesystem::file_type::regular:
      return Kind::kFile;
    case std::filesystem::file_type::directory:
      return Kind::kFolder;
    case std::filesystem::file_type::symlink:
      return Kind::kLink;
    case std::filesystem::file_type::not_found:
      return Kind::kNothing;
    default:
      return Kind::kUnknown;
  }
}

bool ItemExists(const CString& path) {
  return KindOf(path) != Kind::kNothing;
}

CString TempFolder() {
  TempFolderScope* const scope = TempFolderScope::Current();
  // A cached folder is reused only when it is not empty.
  if (scope != nullptr && scope->m_folder.GetLength() > 0) return scope->m_folder;
  char16_t temp[kZorbMaxPath + 1];
  CZorbOS::GetTempPath(temp, kZorbMaxPath + 1);
  const CString folder = WithoutColon(CString(temp));
  // Only a folder that was had is kept: a failure is asked again.
  if (scope != nullptr) scope->m_folder = folder;
  return folder;
}

namespace {

CString NameIn(const CString& folder, const char16_t* prefix, bool look) {
  // An empty folder gives an empty name, which every caller treats as failure.
  if (folder.GetLength() == 0) return CString();
  char16_t name[kZorbMaxPath + 1];
  // look is passed through: true checks the disk for a free name, false only makes one new to this
  // process.
  if (!CZorbOS::GetTempFileName(folder, prefix, 0, name, look)) return CString();
  return CString(name);
}

}  // namespace

CString NewTempName(const char16_t* prefix) {
  return NameIn(TempFolder(), prefix, true);
}

CString NewAsideName(const char16_t* prefix) {
  return NameIn(TempFolder(), prefix, false);
}

CString SavedCopyFolder() {
  // The journal's saved folder is used only when a journal exists and journaling is enabled; it
  // may be empty.
  if (CZorbOperationJournal::Current() == nullptr || !CZorbOperationJournal::Enabled())
    return TempFolder();
  return CZorbOperationJournal::CurrentSavedFolder();
}

CString NewSavedName(const char16_t* prefix) {
  return NameIn(SavedCopyFolder(), prefix, true);
}

CString NewSavedAsideName(const char16_t* prefix) {
  return NameIn(SavedCopyFolder(), prefix, false);
}

bool NewFolderBackup(const char16_t* prefix, const CString& name, CString& fresh, CString& saved) {
  fresh = NewSavedName(prefix);
  if (fresh.GetLength() == 0) return false;
  // With a fresh folder F and the name "Fonts", the copy's path is "F:Fonts".
  saved = WithColon(fresh) + name;
  return true;
}

bool SaveFolder(const CString& folder, const CString& fresh) {
  const CString item = WithoutColon(folder);
  // The copy lands as fresh:<name>; it is noted with the journal only when both the copy and the
  // permission match succeed, otherwise the whole fresh folder is discarded.
  if (CZorbOS::CopyDirectory(item, fresh) &&
      MatchPermissions(item, WithColon(fresh) + NameOf(item))) {
    CZorbOperationJournal::NoteSavedCopy(fresh);
    return true;
  }
  DiscardTree(fresh);
  return false;
}

bool SaveFile(const CString& file, const CString& backup) {
  // The journal learns of the backup only once its bytes and permissions are in place.
  if (CZorbOS::CopyFile(file, backup) && MatchPermissions(file, backup)) {
    CZorbOperationJournal::NoteSavedCopy(backup);
    return true;
  }
  // The name was new: whatever stands there now is a partial copy.
  DiscardFile(backup);
  return false;
}

bool BackUpFolder(const char16_t* prefix, const CString& folder, CString& fresh, CString& saved) {
  // Any failure empties both outputs, so a caller never holds the name of a half-made backup.
  if (NewFolderBackup(prefix, NameOf(folder), fresh, saved) && SaveFolder(folder, fresh))
    return true;
  fresh.Empty();
  saved.Empty();
  return false;
}

bool BackUpFile(const char16_t* prefix, const CString& file, CString& backup) {
  backup = NewSavedName(prefix);
  // An empty name means no saved folder; SaveFile is then not tried.
  if (backup.GetLength() > 0 && SaveFile(file, backup)) return true;
  backup.Empty();
  return false;
}

bool RestoreFile(const CString& backup, const CString& item) {
  // A locked item in the way would make the copy over it fail.
  if (ItemExists(item)) Unlock(item);
  return CZorbOS::CopyFile(backup, item) && MatchPermissions(backup, item);
}

bool RestoreFolder(const CString& backup, const CString& parent) {
  // What stands in the way goes without a copy of its own: the saved folder
  // is the one to keep.
  const CString target = WithColon(parent) + NameOf(backup);
  // The whole existing tree is removed first; if that fails nothing is copied.
  if (ItemExists(target) && !DiscardTree(target)) return false;
  return CZorbOS::CopyDirectory(WithoutColon(backup), parent) &&
         MatchPermissions(backup, WithColon(parent) + NameOf(backup));
}

bool SameContent(const CString& a, const CString& b) {
  if (KindOf(a) != Kind::kFile || KindOf(b) != Kind::kFile) return false;
  CFile first, second;
  if (!first.Open(WithoutColon(a), 0, true) || !second.Open(WithoutColon(b), 0, true)) return false;
  // Different lengths decide at once, without reading any bytes.
  if (first.GetLength() != second.GetLength()) return false;
  constexpr unsigned int kChunk = 64 * 1024;
  const std::unique_ptr<char[]> one(new char[kChunk]);
  const std::unique_ptr<char[]> two(new char[kChunk]);
  for (int64_t left = first.GetLength(); left > 0;) {
    // A 150000-byte file is compared in reads of 65536, 65536 and 18928 bytes; a short read counts
    // as different.
    const unsigned int want = left < kChunk ? static_cast<unsigned int>(left) : kChunk;
    if (first.Read(one.get(), want) != want || second.Read(two.get(), want) != want) return false;
    if (std::memcmp(one.get(), two.get(), want) != 0) return false;
    left -= want;
  }
  return true;
}

bool MatchPermissions(const CString& model, const CString& copy) {
  const CString from = WithoutColon(model);
  const CString to = WithoutColon(copy);
  PermissionInfo want, have;
  // Both items must have readable permissions before anything is changed.
  if (!CZorbOS::GetPermissionsImpl(from, &want) || !CZorbOS::GetPermissionsImpl(to, &have))
    return false;
  if (KindOf(from) == Kind::kFolder) {
    // A listing broken off would leave items unmatched.
    CZorbFileFinder finder;
    std::vector<CString> names;
    // Names are gathered first and matched afterwards, so the listing is finished before any
    // recursion.
    for (bool found = finder.FindFirst(WithColon(from) + u"*.*"); found; found = finder.FindNext())
      names.emplace_back(finder.GetFileName());
    if (finder.m_error) return false;
    for (const CString& name : names) {
      const CString entry = WithColon(from) + name;
      // Links are skipped: their own permissions are not matched.
      if (KindOf(entry) == Kind::kLink) continue;
      if (!MatchPermissions(entry, WithColon(to) + name)) return false;
    }
  }
  // Equal permission bits (set-id and sticky included), owner and group need no write.
  if ((want.mode & 07777) == (have.mode & 07777) && want.owner == have.owner &&
      want.group == have.group)
    return true;
  // The owner and group follow where the process may give them (as root);
  // a copy a person could not give away stays theirs.
  have = want;
  // Only the 0777 bits are checked after the write, so unset owner, group or special bits do not
  // fail the match.
  return CZorbOS::SetPermissionsImpl(to, &have) && CZorbOS::GetPermissionsImpl(to, &have) &&
         (have.mode & 0777) == (want.mode & 0777);
}

CString KeepSavedCopy(const CString& item, const CString& saved) {
  const std::optional<std::u16string> data =
      platform::posixToColon(platform::PlatformConfig::current().userAppDataFolder() +
                             suite::kProgramDataPosix + "/Not restored");
  const Kind kind = KindOf(saved);
  // Only a saved file or folder is moved; anything else, or no data folder, keeps the saved path.
  if (!data || (kind != Kind::kFile && kind != Kind::kFolder)) return saved;
  const CString kept(data->c_str());
  if (!CZorbOS::DirectoryExists(kept) && !CZorbOS::CreateDirectory(kept, true)) return saved;
  // A folder of its own, so that no earlier kept copy is replaced.
  CString folder;
  // Tries "1" up to "9999" and takes the first number that is free and can be created.
  for (int n = 1; n < 10000 && folder.GetLength() == 0; ++n) {
    const std::string digits = std::to_string(n);
    const CString fresh =
        WithColon(kept) + CString(std::u16string(digits.begin(), digits.end()).c_str());
    if (!ItemExists(fresh) && CZorbOS::CreateDirectory(fresh, false)) folder = fresh;
  }
  if (folder.GetLength() == 0) return saved;
  // A saved folder already bears the item's name.
  if (kind == Kind::kFolder) {
    if (CZorbOS::MoveDirectory(WithoutColon(saved), folder))
      return WithColon(folder) + NameOf(saved);
  } else {
    const CString target = WithColon(folder) + NameOf(item);
    // A move within the volume is tried first, then a general move.
    if (CZorbOS::MoveFileInVolume(saved, target) || CZorbOS::MoveFile(saved, target)) return target;
  }
  (void)CZorbOS::RemoveDirectory(folder);
  return saved;
}

bool RemoveSavedTree(const CString& folder, bool force) {
  return CZorbOS::DeleteDirectoryWithoutRollback(WithoutColon(folder), force);
}

void Unlock(const CString& path) {
  (void)CZorbOS::MakeFileWritable(path);
}

bool DiscardFile(const CString& path) {
  // Nothing there counts as success.
  if (!ItemExists(path)) return true;
  Unlock(path);
  return CZorbOS::DeleteFile(path, true);
}

bool DiscardTree(const CString& path) {
  const CString item = WithoutColon(path);
  // A folder goes as a whole tree; anything else, a link included, is removed as a single item.
  if (KindOf(item) == Kind::kFolder) return CZorbOS::DeleteDirectoryWithoutRollback(item, true);
  return DiscardFile(item);
}

std::vector<CString> MissingFolders(const CString& path) {
  std::vector<CString> missing;
  CString folder = WithoutColon(FolderOf(path));
  // Stops at a volume or at the first item that exists: for "Disk:a:b:c.txt" with only "Disk:a"
  // present the result is just "Disk:a:b".
  while (folder.Find(u':') >= 0 && KindOf(folder) == Kind::kNothing) {
    missing.push_back(folder);
    folder = WithoutColon(FolderOf(folder));
  }
  return missing;
}

void RemoveCreatedFolders(const std::vector<CString>& folders) {
  for (const CString& folder : folders) {
    if (KindOf(folder) != Kind::kFolder) continue;
    // Stops at the first folder that is not empty or cannot be removed, since the folders outside
    // it hold it.
    if (!CZorbOS::IsDirectoryEmpty(folder) || !CZorbOS::RemoveDirectory(folder)) return;
  }
}

void RemoveEmptiedParents(const CString& source) {
  const CString temp = TempFolder();
  CString folder = WithoutColon(FolderOf(source));
  // A folder without ":" is a volume.
  while (folder.Find(u':') >= 0) {
    // The temporary folder is compared without case and never removed.
    if (temp.GetLength() > 0 && folder.CompareNoCase(temp) == 0) return;
    if (KindOf(folder) != Kind::kFolder || !CZorbOS::IsDirectoryEmpty(folder)) return;
    if (!CZorbOS::RemoveDirectory(folder)) return;
    folder = WithoutColon(FolderOf(folder));
  }
}

void LogStepError(const char16_t* what, const CString& path, const char* file, int line) {
  std::u16string message(what);
  // A path with no text adds nothing to the message.
  message += path.Get() ? path.Get() : u"";
  Logger::write(Logger::kError, message, file, line);
}

}  // namespace stepfiles
