// Package creation: a description and the files it lists become a KXP or
// YXP package.
#include <cerrno>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/CZorbPlexar.h"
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
#include "platform/os/AtomicFile.h"
#include "platform/os/Catalog.h"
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

// The whole file; false when it cannot be read.
bool ReadAll(const CString& path, std::string& out) {
  out.clear();
  CFile file;
  if (!file.Open(path, 0)) return false;
  std::vector<char> buffer(kCopyChunk);
  for (;;) {
    const unsigned int got = file.Read(buffer.data(), static_cast<unsigned int>(buffer.size()));
    if (got == 0) break;
    out.append(buffer.data(), got);
  }
  file.Close();
  return true;
}

bool SameBytes(const CString& a, const CString& b) {
  std::string first, second;
  return ReadAll(a, first) && ReadAll(b, second) && first == second;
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

int CZorbPlexar::CreatePackage(const CString& description, const CString& package,
                               CZorbProduct* product, int packageType, bool skipChecks,
                               bool showProgress, bool severalPrimaries, bool quiet) {
  // Sources are taken below the description's folder whatever the product.
  (void)product;
  if (m_pUI == nullptr) {
    g_exitCode = exitstatus::kNotPackaged;
    return -1;
  }
  auto fail = [this](const CString& text) {
    m_pUI->MessageBox(text.Get(), CZorbPlexarUI::kNotice, true);
  };
  const CString notPackaged = Message(msg::kNotPackaged);

  int result = 0;
  CString backup;
  std::unique_ptr<CZorbPackage> packager;
  // The description is rewritten and empty folders become placeholder
  // files while packing: the journal gives them back after a crash.
  // Whether a host runs is asked once in the operation.
  CZorbOS::RunningAnswerScope runningAnswers;
  CZorbInstallTransaction::Scope journal(
      m_transaction, CZorbOperationJournal::Label(u"packaging of", description));
  bool progressShown = false;

  // Set-up and checks; each sets result and leaves the loop on failure.
  do {
    if (!CZorbOS::FileExists(description)) {
      fail(Joined(Message(msg::kFileMissing, Shown(description)), notPackaged));
      result = -1;
      break;
    }
    // The description is saved in place for packing; without a copy known
    // to hold its bytes it is not touched at all.
    if (!BackUpFile(u"KXIBK", description, backup) || !SameBytes(description, backup) ||
        !CZorbOperationJournal::Note(
            &backup,
            CZorbOperationJournal::Entry().RestoreFile(description, backup).Release(backup))) {
      if (backup.GetLength()) (void)DiscardFile(backup);
      backup.Empty();
      fail(Joined(Message(msg::kDescriptionNotBackedUp, Shown(description)), notPackaged));
      result = -1;
      break;
    }
    CZorbExtension extension;
    CZorbTypedList<CZorbString> errors;
    const int loaded =
        extension.LoadWithLoadResourceFlagAndCheck(description, false, &errors, nullptr);
    if (loaded == 0) {
      if (extension.Save(description) != 0) {
        fail(Joined(Message(msg::kNotPacked, Shown(description)), notPackaged));
        result = -1;
        break;
      }
    }
    CString firstError;
    getFirstErrorMsg(errors, firstError);
    if (firstError.GetLength()) {
      fail(Joined(firstError, notPackaged));
      result = -1;
      break;
    }
    if (!(severalPrimaries && CountPrimaries(extension) > 1) && loaded != 0 &&
        loaded != kLoadNotPrimaryOnly) {
      const unsigned int id = loaded == kLoadMalformedTag   ? msg::kMalformedTag
                              : loaded == kLoadClimbingPath ? msg::kClimbingPath
                                                            : msg::kDescriptionUnreadable;
      fail(Joined(Message(id), notPackaged));
      result = loaded;
      break;
    }
    const int version = FormatVersion(extension);

    if (!skipChecks) {
      CZorbTypedVector<CString> lacks;
      CString name;
      if (extension.GetName(name).GetLength() == 0) lacks.push_back(Message(msg::kLacksName));
      if (extension.m_version.IsEmpty()) lacks.push_back(Message(msg::kLacksVersion));
      if (extension.m_products.m_children.empty()) lacks.push_back(Message(msg::kLacksProduct));
      if (!lacks.empty()) {
        CString text = Message(msg::kDescriptionLacks) + u"\r";
        for (const CString& item : lacks) text += CString(u"\r") + item;
        text += CString(u"\r\r") + notPackaged;
        fail(text);
        result = -1;
        break;
      }
      if (CountPrimaries(extension) == 0) {
        fail(Joined(Message(msg::kNoPrimary), notPackaged));
        result = -1;
        break;
      }
    }

    // Packing.
    const CString prefix = packageType == kPackageYxp   ? CString(u"yxp")
                           : packageType == kPackageKxp ? CString(u"kxp")
                                                        : CString();
    if (prefix.GetLength() == 0) {
      Log(Logger::kError, u"createPackage(): unknown file type.", __LINE__);
      if (!quiet) fail(notPackaged);
      result = -1;
      break;
    }
    const CString temporary = NewTempName(prefix.Get());
    packager.reset(CZorbPackageUtility::createPackager(packageType, nullptr));
    if (temporary.GetLength() == 0 || !packager) {
      fail(Joined(Message(msg::kPackageNotCreated, Shown(package)), notPackaged));
      result = -1;
      break;
    }
    packager->SetCreator(kCreator);
    // A YXP starts with its "mimetype" entry, stored; the packer writes it
    // first, so the archive is not written a second time.
    if (auto* yxp = dynamic_cast<CZorbYxpPackage*>(packager.get()))
      yxp->SetLeadingMimeType(kYxpMimeType);
    result = packager->Create(temporary, version);
    if (result != 0) {
      fail(Joined(Message(msg::kPackageNotCreated, Shown(package)), notPackaged));
      packager.reset();
      (void)DiscardFile(temporary);
      break;
    }

    const int elements = static_cast<int>(extension.m_files.m_children.size());
    if (showProgress) {
      m_pUI->ShowProgress(Message(msg::kPackagingTitle).Get(), u"", false);
      progressShown = true;
      m_pUI->SetProgressCount(packageType == kPackageYxp ? (elements + 1) * 3 : elements);
    }
    const CString folder = FolderOf(description);
    packager->SetRelativeRoot(folder);
    if (CZorbOS::SetFileTypeAndCreator(description, platform::kTextFileType, kCreator) != 0)
      Log(Logger::kDebug, u"Can't set the type of " + ToU16(description), __LINE__);
    result = packager->PackFile(description, false, false);
    if (result != 0) {
      fail(Joined(Message(msg::kNotPacked, Shown(description)), notPackaged));
      packager.reset();
      (void)DiscardFile(temporary);
      break;
    }
    if (showProgress) m_pUI->UpdateProgress(1);

    const bool kxp = packageType == kPackageKxp;
    int packed = 0;
    for (CZorbXmlObject* child : extension.m_files.m_children) {
      CZorbOS::AllowBackgroundProcessing();
      // Cancelled: the half-made package goes, the description comes back.
      if (CZorbInstallTransaction::CancelRequested()) {
        result = -1;
        break;
      }
      const auto* entry = dynamic_cast<const CZorbExtensionFile*>(child);
      if (entry == nullptr || !IsTyped(*entry)) continue;
      CZorbPath path = entry->m_source;
      // A source that leaves the description's folder is refused (the
      // person was told).
      if (LocalizeSource(path, folder) != 0) {
        result = -1;
        break;
      }
      bool placeholder = false;
      if (kxp && entry->m_isEmptyFolder != 0) {
        if (!CZorbOS::DirectoryExists(path)) {
          if (!quiet) fail(Joined(Message(msg::kFolderMissing, Shown(path)), notPackaged));
          result = -1;
          break;
        }
        const CString parent = WithoutColon(FolderOf(path));
        if (CString why; !CZorbBusyFileHelper::CheckFolderWritable(parent, why)) {
          if (!quiet) fail(Joined(why, notPackaged));
          result = -1;
          break;
        }
        PermissionInfo folderMode;
        if (!CZorbOS::GetPermissionsImpl(path, &folderMode) ||
            !CZorbOperationJournal::Note(
                entry,
                CZorbOperationJournal::Entry().Discard(path).MakeFolder(path, folderMode.mode))) {
          if (!quiet) fail(Joined(Message(msg::kFolderNotReadable, Shown(parent)), notPackaged));
          result = -1;
          break;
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
        fail(Message(msg::kFileInUse, Shown(path)));
        result = -1;
        break;
      }
      if (!CZorbOS::FileExists(path) && !CZorbOS::DirectoryExists(path)) {
        recover();
        if (!quiet) fail(Joined(Message(msg::kFileMissing, Shown(path)), notPackaged));
        result = -1;
        break;
      }
      result = packager->PackFile(path, true, false);
      recover();
      if (result != 0) {
        if (!quiet) {
          const bool readable = CZorbOS::DirectoryExists(path) || CZorbOS::CanReadFile(path);
          fail(Joined(Message(readable ? msg::kNotPacked : msg::kFolderNotReadable, Shown(path)),
                      notPackaged));
        }
        break;
      }
      ++packed;
      if (showProgress) m_pUI->UpdateProgress(packed + 1);
    }
    if (result == 0) {
      result = packager->PackComplete();
      if (result == 0) {
        if (showProgress && !kxp) m_pUI->UpdateProgress(elements * 2);
        packager.reset();
        // The last moment to stop: replacing the package is the commit.
        // The sibling the new package is written to goes after a crash.
        platform::clearLastWriteError();
        if (CZorbInstallTransaction::CancelRequested()) {
          result = -1;
        } else if (!CZorbOperationJournal::Note(
                       &package, CZorbOperationJournal::Entry().SavesIn(FolderOf(package))) ||
                   !ReplaceWith(temporary, package)) {
          // Where the package was to go, and what the system said.
          fail(Joined(CZorbBusyFileHelper::NotWritable(package, platform::lastWriteError()),
                      notPackaged));
          result = 1;
        } else if (showProgress && !kxp) {
          m_pUI->UpdateProgress(elements * 3);
        }
      } else if (!quiet) {
        fail(notPackaged);
      }
    }
    packager.reset();
    // The finished package was copied, or nothing of it is wanted.
    (void)DiscardFile(temporary);
  } while (false);

  // Hiding shows the progress full: a failed packing has told why instead.
  if (progressShown && result == 0) m_pUI->HideProgress();
  bool restored = false;
  if (backup.GetLength()) {
    // The person's description gets its own bytes and Finder info back;
    // the copy stays where it is when that cannot be done.
    for (int attempt = 0; !restored && attempt < kRestoreAttempts; ++attempt)
      restored = CZorbOS::CopyFile(backup, description) && SameBytes(backup, description);
    if (!restored) {
      Log(Logger::kFatal, u"Can't restore the description " + ToU16(description), __LINE__);
      // The temporary folder is emptied at a later start: the copy goes
      // where it stays.
      const CString kept = KeepSavedCopy(description, backup);
      CString format;
      CString text;
      if (format.LoadString(msg::kNotRestored))
        text.Format(platform::RuntimeFormat(format.Get()), Shown(description), Shown(kept));
      fail(text);
      if (result == 0) result = -1;
    }
  }
  // Everything the packing changed is back, or its copy kept beside the
  // program's data: the journal goes, and the copy of a description given
  // back only then, since until the commit a recovery may still need it.
  journal.Commit(CZorbInstallTransaction::Order::kFirstToLast);
  if (restored) (void)DiscardFile(backup);
  if (result == 0) {
    g_exitCode = exitstatus::kDone;
    m_pUI->MessageBox(Message(msg::kPackaged).Get(), CZorbPlexarUI::kNotice, false);
  } else {
    g_exitCode = exitstatus::kNotPackaged;
  }
  return result;
}
