// Package creation: a description and the files it lists become a KXP or
// YXP package.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "engine/CZorbPlexarPackageRun.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionFile.h"
#include "extension/CZorbExtensionProduct.h"
#include "extension/ExtensionXml.h"
#include "foundation/AppGlobals.h"
#include "foundation/CFile.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbString.h"
#include "foundation/ExitStatus.h"
#include "foundation/Logger.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "package/CZorbPackage.h"
#include "package/CZorbPackageUtility.h"
#include "package/CZorbYxpPackage.h"
#include "pkg/IPackage.h"
#include "pkg/IXMLParser.h"
#include "pkg/PackageException.h"
#include "pkg/PkgTypes.h"
#include "pkg/ZipPackageFactory.h"
#include "platform/os/AccessProbe.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Catalog.h"
#include "platform/os/FileRef.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Utf.h"
#include "transaction/CZorbBusyFileHelper.h"
#include "transaction/CZorbInstallTransaction.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/CZorbPlexarUI.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;

namespace {

constexpr uint32_t kCreator = 0x51717858;  // 'QqXm'
constexpr int kPlainFormat = 3;
constexpr int kWideFormat = 4;
// A restore that fails is tried again this often before the backup is kept.
constexpr int kRestoreAttempts = 3;
constexpr size_t kCopyChunk = 64 * 1024;

// Load results with a message of their own.
constexpr int kLoadMalformedTag = -3;
constexpr int kLoadNotPrimaryOnly = -4;
constexpr int kLoadClimbingPath = -5;

using logging::Log;

// a, one blank, b.
CString Joined(const CString& a, const CString& b) {
  return a + u" " + b;
}

// Fills the buffer as far as the file goes: the count read.
unsigned int ReadFull(CFile& file, char* buffer, unsigned int size) {
  unsigned int total = 0;
  while (total < size) {
    const unsigned int got = file.Read(buffer + total, size - total);
    if (got == 0) break;
    total += got;
  }
  return total;
}

// Compared a chunk at a time: a large description is never held whole.
bool SameBytes(const CString& a, const CString& b) {
  CFile first;
  if (!first.Open(a, 0)) return false;
  CFile second;
  if (!second.Open(b, 0)) {
    first.Close();
    return false;
  }
  bool same = first.GetLength() == second.GetLength();
  std::vector<char> one(kCopyChunk);
  std::vector<char> two(kCopyChunk);
  const auto size = static_cast<unsigned int>(kCopyChunk);
  while (same) {
    const unsigned int got = ReadFull(first, one.data(), size);
    same =
        ReadFull(second, two.data(), size) == got && std::memcmp(one.data(), two.data(), got) == 0;
    if (got < size) break;
  }
  first.Close();
  second.Close();
  return same;
}

// The POSIX form of a file that need not exist yet: its folder's, then
// its own name with "/" for ":".
bool PosixOfFile(const CString& path, std::string& out) {
  CString folderPosix;
  if (!CZorbOS::convertPathWithNoLog(WithoutColon(FolderOf(path)), folderPosix)) return false;
  std::u16string name = ToU16(NameOf(path));
  for (char16_t& unit : name)
    if (unit == u'/') unit = u':';
  if (name.empty()) return false;
  std::u16string full = ToU16(folderPosix);
  if (full.empty() || full.back() != u'/') full += u'/';
  out = platform::utf16ToUtf8Lossy((full + name).c_str());
  return true;
}

// Puts the finished package at destination in one step: its bytes go to a
// sibling that is renamed over the old package, so an existing package
// stays whole until the new one is.
bool ReplaceWith(const CString& finished, const CString& destination) {
  std::string source, target;
  if (!PosixOfFile(finished, source) || !PosixOfFile(destination, target)) return false;
  const uint32_t type = CZorbOS::GetFileType(finished);
  const uint32_t creator = CZorbOS::GetFileCreator(finished);
  // On one volume the finished package itself is flushed and renamed into
  // place; elsewhere its bytes are copied.
  platform::AtomicFileWriter adopted(target);
  const int taken = adopted.adopt(source);
  if (taken == 0) {
    if (adopted.commit() != 0) return false;
    if (CZorbOS::SetFileTypeAndCreator(destination, type, creator) != 0)
      Log(Logger::kDebug, u"Can't set the type of " + ToU16(destination), __LINE__);
    return true;
  }
  if (taken != EXDEV) return false;
  std::ifstream in(source, std::ios::binary);
  if (!in) return false;
  platform::AtomicFileWriter writer(target);
  if (writer.begin() != 0) return false;
  std::vector<char> buffer(kCopyChunk);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = in.gcount();
    if (got > 0 && writer.write(buffer.data(), static_cast<size_t>(got)) != 0) return false;
  }
  if (in.bad() || writer.commit() != 0) return false;
  // The package's kind travels with it; without it the package still opens.
  if (CZorbOS::SetFileTypeAndCreator(destination, type, creator) != 0)
    Log(Logger::kDebug, u"Can't set the type of " + ToU16(destination), __LINE__);
  return true;
}

// What a YXP's leading "mimetype" entry holds.
constexpr char kYxpMimeType[] = "application/vnd.vesko.yxp";

int CountPrimaries(const CZorbExtension& extension) {
  int count = 0;
  for (const CZorbXmlObject* child : extension.m_products.m_children)
    if (const auto* product = dynamic_cast<const CZorbExtensionProduct*>(child))
      count += product->m_primary ? 1 : 0;
  return count;
}

bool IsTyped(const CZorbExtensionFile& entry) {
  return entry.m_fileType != extcode::kFileTypeNone &&
         entry.m_fileType != extcode::kFileTypeInvalid;
}

int FormatVersion(const CZorbExtension& extension) {
  CString licence;
  if (extension.GetLicenseAgreement(licence).GetLength() > 0) return kWideFormat;
  for (const CZorbXmlObject* child : extension.m_files.m_children) {
    const auto* entry = dynamic_cast<const CZorbExtensionFile*>(child);
    if (entry != nullptr && IsTyped(*entry) && !CZorbString(entry->m_source).IsAscii())
      return kWideFormat;
  }
  return kPlainFormat;
}

}  // namespace

// ---------------------------------------------------------------------------
// The entry point
// ---------------------------------------------------------------------------

OperationResult CZorbPlexar::CreatePackage(const PackageRequest& request) {
  PackageRun run(request);
  if (!PackageEntry(run)) return OperationResult::kNotPackaged;
  // The description is rewritten and empty folders become placeholder
  // files while packing: the journal gives them back after a crash.
  // Whether a host runs is asked once in the operation.
  CZorbOS::RunningAnswerScope runningAnswers;
  CZorbInstallTransaction::Scope journal(
      m_transaction, CZorbOperationJournal::Label(u"packaging of", run.description));
  if (PackageDescriptionPresent(run) && PackageBackUp(run) && PackageLoad(run) &&
      PackageChecks(run) && PackageOpen(run) && PackageDescription(run) && PackageFiles(run))
    PackageComplete(run);
  PackageDiscardTemporary(run);
  // Hiding shows the progress full: a failed packing has told why instead.
  if (run.progressShown && run.result == 0) m_pUI->HideProgress();
  PackageRestoreDescription(run);
  // Everything the packing changed is back, or its copy kept beside the
  // program's data: the journal goes, and the copy of a description given
  // back only then, since until the commit a recovery may still need it.
  journal.Commit(CZorbInstallTransaction::Order::kFirstToLast);
  if (run.restored) (void)DiscardFile(run.backup);
  PackageTellOutcome(run);
  return run.result == 0 ? OperationResult::kDone : OperationResult::kNotPackaged;
}

// ---------------------------------------------------------------------------
// The phases
// ---------------------------------------------------------------------------

void CZorbPlexar::PackageFailed(PackageRun& run, const CString& text, int result) {
  m_pUI->MessageBox(text.Get(), CZorbPlexarUI::kNotice, true);
  run.result = result;
}

bool CZorbPlexar::PackageEntry(PackageRun& run) {
  if (m_pUI == nullptr) return false;
  run.notPackaged = Message(msg::kNotPackaged);
  return true;
}

bool CZorbPlexar::PackageDescriptionPresent(PackageRun& run) {
  if (CZorbOS::FileExists(run.description)) return true;
  PackageFailed(run, Joined(Message(msg::kFileMissing, Shown(run.description)), run.notPackaged));
  return false;
}

bool CZorbPlexar::PackageBackUp(PackageRun& run) {
  // The description is saved in place for packing; without a copy known
  // to hold its bytes it is not touched at all.
  if (BackUpFile(u"KXIBK", run.description, run.backup) && SameBytes(run.description, run.backup) &&
      CZorbOperationJournal::Note(&run.backup, CZorbOperationJournal::Entry()
                                                   .RestoreFile(run.description, run.backup)
                                                   .Release(run.backup)))
    return true;
  if (run.backup.GetLength()) (void)DiscardFile(run.backup);
  run.backup.Empty();
  PackageFailed(
      run, Joined(Message(msg::kDescriptionNotBackedUp, Shown(run.description)), run.notPackaged));
  return false;
}

bool CZorbPlexar::PackageLoad(PackageRun& run) {
  CZorbTypedList<CZorbString> errors;
  const int loaded =
      run.extension.LoadWithLoadResourceFlagAndCheck(run.description, false, &errors, nullptr);
  // Refused before the description is touched: nothing changes.
  if (!PackageOutputApart(run)) return false;
  run.touched = loaded == 0;
  if (loaded == 0 && run.extension.Save(run.description) != 0) {
    PackageFailed(run, Joined(Message(msg::kNotPacked, Shown(run.description)), run.notPackaged));
    return false;
  }
  CString firstError;
  getFirstErrorMsg(errors, firstError);
  if (firstError.GetLength()) {
    PackageFailed(run, Joined(firstError, run.notPackaged));
    return false;
  }
  if (!(run.severalPrimaries && CountPrimaries(run.extension) > 1) && loaded != 0 &&
      loaded != kLoadNotPrimaryOnly) {
    const unsigned int id = loaded == kLoadMalformedTag   ? msg::kMalformedTag
                            : loaded == kLoadClimbingPath ? msg::kClimbingPath
                                                          : msg::kDescriptionUnreadable;
    PackageFailed(run, Joined(Message(id), run.notPackaged), loaded);
    return false;
  }
  run.formatVersion = FormatVersion(run.extension);
  return true;
}

bool CZorbPlexar::PackageOutputApart(PackageRun& run) {
  // What stands at the package's place, every link followed, and the
  // folder it would be written into.
  platform::FSRef output;
  platform::NodeId outputNode;
  const bool outputExists = ItemExists(run.package) &&
                            CZorbOS::GetFSRefFromFilePath(run.package, output) &&
                            platform::nodeOf(output.path, outputNode);
  platform::FSRef holder;
  platform::HFSUniStr255 unusedName;
  const std::string place = outputExists ? output.path
                            : CZorbOS::GetFSRefFromFilePath(run.package, holder, unusedName)
                                ? holder.path
                                : std::string();
  auto isOutput = [&](const CString& input) {
    platform::FSRef ref;
    platform::NodeId node;
    return outputExists && CZorbOS::GetFSRefFromFilePath(input, ref) &&
           platform::nodeOf(ref.path, node) && node == outputNode;
  };
  auto refuse = [&](unsigned int id, const CString& input) {
    PackageFailed(run, Joined(Message(id, Shown(run.package), Shown(input)), run.notPackaged));
    return false;
  };
  if (isOutput(run.description)) return refuse(msg::kPackageIsItsInput, run.description);
  // Sources the packing refuses are told of then.
  const RefusalTelling silent(*this, RefusalTold::kNothing);
  const CString root = FolderOf(run.description);
  // A folder the description names is read whole at every load: a package
  // put in it would go into the extension's next package and install.
  std::set<std::u16string> folders;
  auto inFolder = [&](CZorbPath folder) {
    platform::FSRef ref;
    CString key = folder;
    key.MakeLower();
    return !place.empty() && LocalizeSource(folder, root) == 0 &&
           folders.insert(ToU16(key)).second && CZorbOS::DirectoryExists(folder) &&
           CZorbOS::GetFSRefFromFilePath(folder, ref) && platform::liesWithin(place, ref.path);
  };
  for (const CZorbXmlObject* child : run.extension.m_files.m_children) {
    const auto* entry = dynamic_cast<const CZorbExtensionFile*>(child);
    if (entry == nullptr || !IsTyped(*entry)) continue;
    CZorbPath source = entry->m_source;
    if (LocalizeSource(source, root) != 0) continue;
    if (isOutput(source)) return refuse(msg::kPackageIsItsInput, source);
    // A folder source was read as its files and folders, each naming it.
    for (const CString& folder :
         {entry->m_folder, entry->m_isEmptyFolder != 0 ? entry->m_source : CString()}) {
      if (folder.GetLength() && inFolder(CZorbPath(folder))) {
        CZorbPath shown = folder;
        (void)LocalizeSource(shown, root);
        return refuse(msg::kPackageInItsFolder, shown);
      }
    }
  }
  return true;
}

bool CZorbPlexar::PackageChecks(PackageRun& run) {
  if (run.skipChecks) return true;
  const CZorbExtension& extension = run.extension;
  CZorbTypedVector<CString> lacks;
  CString name;
  if (extension.GetName(name).GetLength() == 0) lacks.push_back(Message(msg::kLacksName));
  const CZorbExtension::VersionGiven version = extension.GetVersionGiven();
  if (version == CZorbExtension::VersionGiven::kLacking)
    lacks.push_back(Message(msg::kLacksVersion));
  if (extension.m_products.m_children.empty()) lacks.push_back(Message(msg::kLacksProduct));
  if (!lacks.empty()) {
    CString listed;
    for (const CString& item : lacks) {
      if (listed.GetLength() > 0) listed += u", ";
      listed += item;
    }
    PackageFailed(run, Joined(Message(msg::kDescriptionLacks, listed), run.notPackaged));
    return false;
  }
  if (version != CZorbExtension::VersionGiven::kGiven) {
    PackageFailed(run, Joined(VersionRefusal(extension), run.notPackaged));
    return false;
  }
  if (CountPrimaries(extension) == 0) {
    PackageFailed(run, Joined(Message(msg::kNoPrimary), run.notPackaged));
    return false;
  }
  return true;
}

CString CZorbPlexar::VersionRefusal(const CZorbExtension& extension) {
  switch (extension.GetVersionGiven()) {
    case CZorbExtension::VersionGiven::kLacking:
      return Message(msg::kDescriptionLacks, Message(msg::kLacksVersion));
    case CZorbExtension::VersionGiven::kNotANumber:
      return Message(msg::kVersionNotANumber, CString(u"\"") + extension.m_versionText + u"\"");
    default:
      return CString();
  }
}

bool CZorbPlexar::PackageOpen(PackageRun& run) {
  if (run.packageType != kPackageYxp && run.packageType != kPackageKxp) {
    Log(Logger::kError, u"createPackage(): unknown file type.", __LINE__);
    if (!run.quiet) PackageFailed(run, run.notPackaged);
    run.result = -1;
    return false;
  }
  run.temporary =
      NewTempName(CZorbPackageUtility::getStringTraslationForPackageType(run.packageType));
  run.packager.reset(CZorbPackageUtility::createPackager(run.packageType, nullptr));
  if (run.temporary.GetLength() == 0 || !run.packager) {
    PackageFailed(run,
                  Joined(Message(msg::kPackageNotCreated, Shown(run.package)), run.notPackaged));
    return false;
  }
  run.packager->SetCreator(kCreator);
  // A YXP starts with its "mimetype" entry, stored; the packer writes it
  // first, so the archive is not written a second time.
  if (auto* yxp = dynamic_cast<CZorbYxpPackage*>(run.packager.get()))
    yxp->SetLeadingMimeType(kYxpMimeType);
  run.temporaryMade = true;
  const int created = run.packager->Create(run.temporary, run.formatVersion);
  if (created == 0) return true;
  PackageFailed(run, Joined(Message(msg::kPackageNotCreated, Shown(run.package)), run.notPackaged),
                created);
  return false;
}

bool CZorbPlexar::PackageDescription(PackageRun& run) {
  run.elements = static_cast<int>(run.extension.m_files.m_children.size());
  if (run.showProgress) {
    m_pUI->ShowProgress(Message(msg::kPackagingTitle).Get(), u"", false);
    run.progressShown = true;
    m_pUI->SetProgressCount(run.packageType == kPackageYxp ? (run.elements + 1) * 3 : run.elements);
  }
  const CString folder = FolderOf(run.description);
  run.packager->SetRelativeRoot(folder);
  run.touched = true;
  if (CZorbOS::SetFileTypeAndCreator(run.description, platform::kTextFileType, kCreator) != 0)
    Log(Logger::kDebug, u"Can't set the type of " + ToU16(run.description), __LINE__);
  const int packed = run.packager->PackFile(run.description, false, false);
  if (packed != 0) {
    PackageFailed(run, Joined(Message(msg::kNotPacked, Shown(run.description)), run.notPackaged),
                  packed);
    return false;
  }
  if (run.showProgress) m_pUI->UpdateProgress(1);
  run.sourceRoot = folder;
  return true;
}

bool CZorbPlexar::PackageFiles(PackageRun& run) {
  const bool kxp = run.packageType == kPackageKxp;
  int packed = 0;
  for (CZorbXmlObject* child : run.extension.m_files.m_children) {
    CZorbOS::AllowBackgroundProcessing();
    // Cancelled: the half-made package goes, the description comes back.
    if (CZorbInstallTransaction::CancelRequested()) {
      run.result = -1;
      return false;
    }
    const auto* entry = dynamic_cast<const CZorbExtensionFile*>(child);
    if (entry == nullptr || !IsTyped(*entry)) continue;
    CZorbPath path = entry->m_source;
    // A source that leaves the description's folder is refused (the
    // person was told).
    if (LocalizeSource(path, run.sourceRoot) != 0) {
      run.result = -1;
      return false;
    }
    bool placeholder = false;
    if (kxp && entry->m_isEmptyFolder != 0) {
      if (!CZorbOS::DirectoryExists(path)) {
        if (!run.quiet)
          PackageFailed(run, Joined(Message(msg::kFolderMissing, Shown(path)), run.notPackaged));
        run.result = -1;
        return false;
      }
      const CString parent = WithoutColon(FolderOf(path));
      if (CString why; !CZorbBusyFileHelper::CheckFolderWritable(parent, why)) {
        if (!run.quiet) PackageFailed(run, Joined(why, run.notPackaged));
        run.result = -1;
        return false;
      }
      PermissionInfo folderMode;
      if (!CZorbOS::GetPermissionsImpl(path, &folderMode) ||
          !CZorbOperationJournal::Note(
              entry,
              CZorbOperationJournal::Entry().Discard(path).MakeFolder(path, folderMode.mode))) {
        if (!run.quiet)
          PackageFailed(run,
                        Joined(Message(msg::kFolderNotReadable, Shown(parent)), run.notPackaged));
        run.result = -1;
        return false;
      }
      if (!CZorbOS::RemoveDirectory(path)) {
        Log(Logger::kFatal, u"Can't remove directory: " + ToU16(path), __LINE__);
        continue;
      }
      CreateFileWithConstString(path, path);
      if (!CZorbOS::FileExists(path)) {
        Log(Logger::kFatal,
            u"The new dummy file for empty directory: " + ToU16(path) + u" does not exist",
            __LINE__);
        // The person's empty folder comes back whatever stopped the
        // placeholder.
        RecoverEmptyDirectory(entry, path);
        continue;
      }
      placeholder = true;
    }
    auto recover = [&] {
      if (placeholder) RecoverEmptyDirectory(entry, path);
    };
    if (CZorbOS::FileIsOpenWithExclusive(path)) {
      recover();
      PackageFailed(run, Message(msg::kFileInUse, Shown(path)));
      return false;
    }
    // The packer looks at each item it takes: only an item it refused is
    // looked for again, to tell a missing one from one that is not packed.
    const int result = run.packager->PackFile(path, true, false);
    const bool missing =
        result != 0 && !CZorbOS::FileExists(path) && !CZorbOS::DirectoryExists(path);
    recover();
    if (missing) {
      if (!run.quiet)
        PackageFailed(run, Joined(Message(msg::kFileMissing, Shown(path)), run.notPackaged));
      run.result = -1;
      return false;
    }
    if (result != 0) {
      if (!run.quiet) {
        const bool readable = CZorbOS::DirectoryExists(path) || CZorbOS::CanReadFile(path);
        PackageFailed(
            run, Joined(Message(readable ? msg::kNotPacked : msg::kFolderNotReadable, Shown(path)),
                        run.notPackaged));
      }
      run.result = result;
      return false;
    }
    ++packed;
    if (run.showProgress) m_pUI->UpdateProgress(packed + 1);
  }
  return true;
}

void CZorbPlexar::PackageComplete(PackageRun& run) {
  const bool kxp = run.packageType == kPackageKxp;
  const int completed = run.packager->PackComplete();
  if (completed != 0) {
    if (!run.quiet) PackageFailed(run, run.notPackaged);
    run.result = completed;
    return;
  }
  if (run.showProgress && !kxp) m_pUI->UpdateProgress(run.elements * 2);
  run.packager.reset();
  // The last moment to stop: replacing the package is the commit.
  // The sibling the new package is written to goes after a crash.
  platform::clearLastWriteError();
  if (CZorbInstallTransaction::CancelRequested()) {
    run.result = -1;
  } else if (!CZorbOperationJournal::Note(
                 &run.package, CZorbOperationJournal::Entry().SavesIn(FolderOf(run.package))) ||
             !ReplaceWith(run.temporary, run.package)) {
    // Where the package was to go, and what the system said.
    PackageFailed(run,
                  Joined(CZorbBusyFileHelper::NotWritable(run.package, platform::lastWriteError()),
                         run.notPackaged),
                  1);
  } else if (run.showProgress && !kxp) {
    m_pUI->UpdateProgress(run.elements * 3);
  }
}

void CZorbPlexar::PackageDiscardTemporary(PackageRun& run) {
  run.packager.reset();
  // The finished package was copied, or nothing of it is wanted.
  if (run.temporaryMade) (void)DiscardFile(run.temporary);
}

void CZorbPlexar::PackageRestoreDescription(PackageRun& run) {
  if (!run.backup.GetLength()) return;
  // Never touched: it has its bytes, and only the copy goes.
  if (!run.touched) {
    run.restored = true;
    return;
  }
  // The person's description gets its own bytes and Finder info back; the
  // copy stays where it is when that cannot be done.
  for (int attempt = 0; !run.restored && attempt < kRestoreAttempts; ++attempt)
    run.restored =
        CZorbOS::CopyFile(run.backup, run.description) && SameBytes(run.backup, run.description);
  if (run.restored) return;
  Log(Logger::kFatal, u"Can't restore the description " + ToU16(run.description), __LINE__);
  // The temporary folder is emptied at a later start: the copy goes where
  // it stays.
  const CString kept = KeepSavedCopy(run.description, run.backup);
  CString format;
  CString text;
  if (format.LoadString(msg::kNotRestored))
    text.Format(platform::RuntimeFormat(format.Get()), Shown(run.description), Shown(kept));
  PackageFailed(run, text, run.result == 0 ? -1 : run.result);
}

void CZorbPlexar::PackageTellOutcome(PackageRun& run) {
  if (run.result == 0)
    m_pUI->MessageBoxFor({msg::kPackaged, {}}, Message(msg::kPackaged).Get(),
                         CZorbPlexarUI::kNotice, false);
}
