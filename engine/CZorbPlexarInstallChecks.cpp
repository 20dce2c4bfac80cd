// The install's checks: names and description files already in use, other
// users' copies, folder entries of a package and existing destinations.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "engine/CZorbPlexarInstallRun.h"
#include "engine/ExtensionStatus.h"
#include "engine/InstallRecord.h"
#include "engine/InstallRecordMemo.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionFile.h"
#include "extension/CZorbExtensionProduct.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HeldFolder.h"
#include "platform/os/PlatformConfig.h"
#include "products/CZorbProduct.h"
#include "transaction/CZorbBusyFileHelper.h"
#include "transaction/CZorbInstallTransaction.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/CZorbPlexarUI.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;
using logging::Log;

namespace {

// The store of another user: the current user's lies in their own
// application data folder, and the user's at the same place in theirs.
// Empty where the store lies anywhere else.
CString StoreOfUser(const CString& store, const CString& user) {
  CZorbPath mine, theirs;
  if (!CZorbOS::GetCurrentUserAppDataPath(mine) ||
      !CZorbOS::GetAppDataPathFor(CZorbString(user), theirs))
    return CString();
  const CString base = WithColon(mine);
  const CString path = WithColon(store);
  if (path.GetLength() <= base.GetLength() ||
      path.Left(base.GetLength()).CompareNoCase(base.Get()) != 0)
    return CString();
  return WithColon(theirs) + path.Mid(base.GetLength());
}

// Gives a store field its value back.
struct StoreSwap {
  CString* field;
  CString saved;
  ~StoreSwap() {
    if (field) *field = saved;
  }
};

// "a, b, c" from the list built with a comma and a blank after each name.
void DropLastComma(CString& list) {
  if (list.GetLength() >= 2 && list.Right(2) == u", ") list = list.Left(list.GetLength() - 2);
}

}  // namespace

bool CZorbPlexar::checkIfKXIHasBeenUsed(const CZorbProduct* product,
                                        const CString& descriptionFileName, const CString& pureName,
                                        CString& message, int standalone) {
  message.Empty();
  if (!product || descriptionFileName.GetLength() == 0) return false;
  bool conflict = false;
  CString storedName;
  bool loadedOne = false;
  for (auto it = m_products.rbegin(); it != m_products.rend(); ++it) {
    const CZorbProduct* candidate = *it;
    if (!candidate) continue;
    CString store;
    getPXStoreFromProductOrPlexo(candidate, store);
    const CString storePath = store + descriptionFileName;
    const CZorbExtension* stored = FindByProductAndPath(candidate, storePath, false);
    if (!stored) continue;
    CString name;
    candidate->GetName(name);
    message += name + u", ";
    if (candidate != product || stored->m_name != pureName) conflict = true;
    if (!loadedOne) {
      loadedOne = true;
      CZorbExtension copy;
      if (copy.Load(storePath, nullptr) == 0)
        copy.GetName(storedName);
      else
        stored->GetName(storedName);
    }
  }
  if (!conflict || message.GetLength() == 0) return false;
  DropLastComma(message);
  CString text;
  text.Format(platform::RuntimeFormat(
                  Message(standalone == 1 ? msg::kNameUsed : msg::kDescriptionFileUsed).Get()),
              storedName, message);
  message = text;
  return true;
}

bool CZorbPlexar::checkIfExtensionNameHasBeenUsed(const CZorbProduct* product,
                                                  const CString& pureName, CString& message,
                                                  const CString& name,
                                                  const CZorbExtension* extension) {
  message.Empty();
  if (!product || pureName.GetLength() == 0 || !extension) return false;
  for (auto it = m_products.rbegin(); it != m_products.rend(); ++it) {
    const CZorbProduct* candidate = *it;
    if (!candidate || !extension->GetPrimaryProduct(m_pUI, candidate)) continue;
    CString candidateName;
    candidate->GetName(candidateName);
    if (FindByPureName(candidate, pureName))
      message += candidateName + u", ";
    else if (candidate == product && FindByName(candidate, name))
      message += candidateName + u", ";
  }
  if (message.GetLength() == 0) return false;
  DropLastComma(message);
  CString text;
  text.Format(platform::RuntimeFormat(Message(msg::kNameUsed).Get()), name, message);
  message = text;
  return true;
}

void CZorbPlexar::CheckForUserLevelConflicts(const CZorbProduct* product,
                                             const CZorbExtension* extension,
                                             CZorbTypedVector<CString>& paths) {
  if (!product || !extension) return;
  const CString& name = extension->m_name;
  const CString& author = extension->m_authorName;
  CZorbTypedList<CZorbString> folders;
  if (!product->GetAllUserBinPaths(folders)) return;
  CZorbPath shared, current;
  const bool haveShared = product->GetSharedBinPath(shared);
  const bool haveCurrent = product->GetCurrentUserBinPath(current);
  for (const CZorbString& folder : folders) {
    if ((haveShared && WithoutColon(folder) == WithoutColon(shared)) ||
        (haveCurrent && WithoutColon(folder) == WithoutColon(current)))
      continue;
    CZorbPath extensions;
    product->GetExtensionsFolderFor(CZorbPath(folder), extensions);
    CZorbProduct::ExtensionList found;
    product->AddExtensionsFrom(extensions, true, false, &found, nullptr, 10);
    product->AddExtensionsFrom(CZorbPath(WithColon(extensions) + u"Disabled"), false, false, &found,
                               nullptr, 10);
    // A copy the user has disabled lies only in their store.
    CString store;
    getPXStoreFromProductOrPlexo(product, store);
    if (CString user; store.GetLength() > 0 && CZorbOS::ExtractUserName(folder, user)) {
      const CString theirs = StoreOfUser(store, user);
      if (theirs.GetLength() > 0)
        product->AddExtensionsFrom(CZorbPath(theirs), false, false, &found, nullptr, 10);
    }
    for (CZorbExtension* copy : found) {
      if (copy->m_name.CompareNoCase(name.Get()) == 0 &&
          copy->m_authorName.CompareNoCase(author.Get()) == 0)
        paths.push_back(copy->m_path);
      delete copy;
    }
  }
}

bool CZorbPlexar::RemoveUserLevelConflicts(CZorbProduct* product,
                                           const CZorbTypedVector<CString>& paths, int timeOut,
                                           CString& message) {
  message.Empty();
  if (!product || paths.empty()) return false;
  bool ok = true;
  // The copies are in none of the lists: the removals leave them alone.
  struct OtherUsersCopy {
    bool& flag;
    bool saved;
    CString& user;
    ~OtherUsersCopy() {
      flag = saved;
      user.Empty();
    }
  } guard{m_otherUsersCopy, m_otherUsersCopy, m_otherUser};
  m_otherUsersCopy = true;
  for (const CString& path : paths) {
    if (!RemoveOtherUsersCopy(product, path, timeOut, message)) {
      ok = false;
      break;
    }
  }
  LoginAs(CString());
  return ok;
}

bool CZorbPlexar::RemoveOtherUsersCopy(CZorbProduct* product, const CString& path, int timeOut,
                                       CString& message) {
  // A copy that stays would keep the conflict: the install stops, saying
  // which copy stays.
  auto stays = [&](const std::u16string& why) {
    Log(Logger::kError, u"The copy " + ToU16(path) + u" stays: " + why, __LINE__);
    message = Message(msg::kOtherUsersCopyStays, Shown(path));
    return false;
  };
  CString user;
  if (!CZorbOS::ExtractUserName(path, user) || user.GetLength() == 0)
    return stays(u"no user owns it");
  // Everything of that user's is reached below their home, through folders
  // held open.
  const std::optional<std::string> posix = platform::colonToPosix(ToU16(WithoutColon(path)));
  const std::string home = posix ? platform::otherUsersHome(*posix) : std::string();
  if (home.empty()) return stays(u"it lies in no other user's home");
  LoginAs(user);
  m_otherUser = user;
  // The copy goes with what that user's own store says of it: their
  // record, their package, their store copies. A store that is not kept
  // per user can't tell their copy from anybody else's.
  CString* storeField = product->m_pxStorePath.GetLength() > 0 ? &product->m_pxStorePath
                        : m_ownProduct                         ? &m_ownProduct->m_pxStorePath
                                                               : nullptr;
  const CString usersStore = storeField ? StoreOfUser(*storeField, user) : CString();
  if (usersStore.GetLength() == 0) return stays(u"the store is not kept per user");
  const StoreSwap swapped{storeField, *storeField};
  *storeField = usersStore;
  // The copy goes as their own removal takes it: the one of their lists,
  // whose store copy remembers the host's items it took out, beside their
  // other extensions, whose records and files it hands on to.
  struct ListSwap {
    ExtensionListMap& lists;
    const CZorbProduct* product;
    std::unique_ptr<ExtensionList> theirs;
    std::optional<ExtensionList*> saved;
    ~ListSwap() {
      if (saved)
        lists[product] = *saved;
      else
        lists.erase(product);
      for (CZorbExtension* extension : *theirs) delete extension;
    }
  } swappedList{m_extensionLists, product, std::unique_ptr<ExtensionList>(OtherUsersList(product)),
                std::nullopt};
  if (const auto it = m_extensionLists.find(product); it != m_extensionLists.end())
    swappedList.saved = it->second;
  m_extensionLists[product] = swappedList.theirs.get();
  // The copy found is what they have now: one that no longer loads (changed
  // meanwhile) stays.
  CZorbExtension loaded;
  CZorbTypedList<CZorbString> errors;
  if (loaded.Load(path, &errors) != 0) return stays(u"it does not load");
  const CString descriptionName = CZorbPath(path).GetFileName();
  CZorbExtension* listed = nullptr;
  for (CZorbExtension* theirs : *swappedList.theirs)
    if (theirs != nullptr &&
        CZorbPath(theirs->m_path).GetFileName().CompareNoCase(descriptionName.Get()) == 0 &&
        theirs->m_name.CompareNoCase(loaded.m_name.Get()) == 0 &&
        theirs->m_authorName.CompareNoCase(loaded.m_authorName.Get()) == 0)
      listed = theirs;
  if (listed == nullptr) {
    // Not in their store: the copy in their host's folders is all there is.
    CString extensionsFolder;
    product->GetExtensionsFolder(extensionsFolder);
    loaded.SetEnabled(ExtensionStatus::EnabledInFolders(
        *product, loaded, WithColon(extensionsFolder) + descriptionName));
  }
  CZorbExtension& copy = listed != nullptr ? *listed : loaded;
  // One view of their record for the check and the removal: a record
  // refused once (changed while read) stays refused, and the removal says so.
  const InstallRecordMemo records;
  // Whatever their record names lies in their own folders, or nothing of
  // it is acted on.
  if (CString refusal; !OtherUsersRecordStaysHome(product, &copy, home, refusal)) {
    Log(Logger::kError, u"The copy " + ToU16(path) + u" stays: " + ToU16(refusal), __LINE__);
    message = refusal + u" " + Message(msg::kOtherUsersCopyStays, Shown(path));
    return false;
  }
  // Whatever the user's files name, nothing outside their home changes,
  // except this process's own saved copies and journal.
  const platform::ConfinedChanges confined({home,
                                            platform::PlatformConfig::current().tempRootFolder(),
                                            CZorbOperationJournal::Folder()});
  // The removal has told why it failed; the install says what stays.
  int restart = 0;
  if (UninstallExtension(product, &copy,
                         UninstallRequest{.refreshHost = false,
                                          .quiet = true,
                                          .ownTransaction = false,
                                          .restartNeeded = &restart,
                                          .showProgress = false,
                                          .timeOut = timeOut}) != 0)
    return stays(u"its removal failed");
  return true;
}

CZorbPlexar::ExtensionList* CZorbPlexar::OtherUsersList(const CZorbProduct* product) {
  CString store;
  getPXStoreFromProductOrPlexo(product, store);
  // What cannot be read there is theirs to hear of, not this user's.
  const std::vector<CString> unread = product->m_unreadDescriptions;
  ExtensionList stored;
  if (store.GetLength() > 0) {
    product->AddExtensionsFrom(CZorbPath(store), true, false, &stored, nullptr, 10);
    product->AddExtensionsFrom(CZorbPath(WithColon(store) + u"Disabled"), false, false, &stored,
                               nullptr, 10);
  }
  product->m_unreadDescriptions = unread;
  std::unique_ptr<ExtensionList> theirs(
      stored.empty() ? nullptr : product->GetExtensionsFromPXStore(m_pUI, &stored));
  for (CZorbExtension* extension : stored) delete extension;
  if (theirs == nullptr) return new ExtensionList;
  // Enabled for that user where their extensions folder holds its copy;
  // an all-users copy is nobody's in particular.
  CString extensionsFolder;
  product->GetExtensionsFolder(extensionsFolder);
  for (CZorbExtension* extension : *theirs) {
    if (extension == nullptr) continue;
    CZorbPath flag(CZorbPath(extension->m_path).GetFileName());
    flag.SetExtension(u"kxi");
    extension->SetEnabled(ExtensionStatus::EnabledInFolders(*product, *extension,
                                                            WithColon(extensionsFolder) + flag));
    extension->m_allUsers = false;
  }
  return theirs.release();
}

bool CZorbPlexar::OtherUsersRecordStaysHome(const CZorbProduct* product, const CZorbExtension* copy,
                                            const std::string& home, CString& refusal) {
  refusal.Empty();
  const CString record = InstallRecordPath(product, copy);
  // A record that stands but can't be read is refused for the operation,
  // as one too large is: the removal then stops on it, named, rather than
  // taking her copy as one without a record.
  const std::shared_ptr<const InstalledItems> read =
      InstallRecord::ReadShared(record, nullptr, InstallRecord::Unreadable::kRefused);
  if (read == nullptr) return true;
  auto refuse = [&](const CString& entry, const std::string& why) {
    refusal = Message(msg::kRecordEntryRefused, Shown(record), Shown(entry), FromUtf8(why));
    return false;
  };
  // The folders of one entry stay held for the next: a record lists a
  // line per file, folder by folder.
  platform::HomeWalk walk(home);
  auto staysHome = [&](const CString& entry) {
    // A cancel is answered at once, whatever the record's size.
    if (CZorbInstallTransaction::CancelRequested()) {
      refusal = Message(msg::kOperationFailed);
      return false;
    }
    const std::optional<std::string> posix = platform::colonToPosix(ToU16(WithoutColon(entry)));
    std::string why;
    if (!posix) return refuse(entry, "is no path");
    return walk.staysBelow(*posix, why) || refuse(entry, why);
  };
  const InstalledItems& items = *read;
  for (const CString& entry : items.m_files)
    if (!staysHome(entry)) return false;
  for (const CZorbTypedVector<CString>* list : {&items.m_folders, &items.m_chosenFolders})
    for (const CString& entry : *list)
      if (!staysHome(entry)) return false;
  const CString kept = WithColon(ReplacedFilesFolder(product, copy));
  for (const InstalledItems::Replaced& replaced : items.m_replaced) {
    // The copy of a replaced file is a name in the folder beside the
    // record, nothing below or above it.
    if (replaced.m_saved.Find(u':') >= 0 || replaced.m_saved == u"." || replaced.m_saved == u"..")
      return refuse(kept + replaced.m_saved, "is not a file of " + ToUtf8Lossy(Shown(kept)));
    if (!staysHome(replaced.m_path) || !staysHome(kept + replaced.m_saved)) return false;
  }
  return true;
}

bool CZorbPlexar::handleEmptyFolderForKXI(CZorbProduct** products, const CZorbExtension* extension,
                                          const CZorbExtensionFile* file,
                                          const CString& applicationFolder, bool bundle,
                                          const CString& sourceRoot) {
  if (!products || !extension || !file || !m_pUI) return false;
  // An empty folder a folder entry holds travels in a KXP as a placeholder
  // file under its own name: it is a folder again before anything reads it.
  if (!bundle && file->m_isEmptyFolder != 0 && file->m_folder.GetLength() != 0) {
    CZorbPath own(file->m_source);
    if (LocalizeSource(own, sourceRoot) != 0) return false;
    if (KindOf(own) == Kind::kFile) {
      if (!CZorbOS::DeleteFile(own, true)) {
        ShowError(Message(msg::kFileInUse, Shown(own)));
        return false;
      }
      platform::clearLastWriteError();
      if (!CZorbOS::CreateDirectory(own, true)) {
        ShowError(FolderNotCreated(own));
        return false;
      }
    }
  }
  if (file->m_folder.GetLength() == 0) return true;
  CZorbPath source(file->m_folder);
  CZorbPath destination(file->m_destination);
  int result = 0;
  if (bundle) {
    // A bundle folder outside the unpacked package is refused, and the
    // person has been told so: the install stops here.
    if (LocalizeSource(source, sourceRoot) != 0) return false;
  } else {
    result = LocalizeFiles(source, destination, *products, applicationFolder, extension,
                           file->m_folder, file->GetWinExtension(), sourceRoot);
  }
  // A refused path: the person has been told once, and the install stops
  // here rather than telling again when it places the files.
  if (result == -1) return false;
  const Kind kind = KindOf(source);
  if (kind == Kind::kFolder) return true;
  if (kind == Kind::kFile) {
    if (!CZorbOS::DeleteFile(source, true)) {
      ShowError(Message(msg::kFileInUse, Shown(source)));
      return false;
    }
    platform::clearLastWriteError();
    if (!CZorbOS::CreateDirectory(source, true)) {
      ShowError(FolderNotCreated(source));
      return false;
    }
    return true;
  }
  ShowError(Message(msg::kFolderMissing, Shown(source)) + u" " + Message(msg::kNotInstalled));
  return false;
}

bool CZorbPlexar::BuildMessageForHandleDestinationFolderOrFileExist(CString& message,
                                                                    const CString& destination,
                                                                    bool isFolder,
                                                                    const CString& bundleId,
                                                                    const CString& bundleVersion) {
  message.Empty();
  if (bundleId.GetLength() == 0) {
    message = Message(isFolder ? msg::kExistingFolder : msg::kExistingFile, Shown(destination));
    return true;
  }
  if (!isFolder || !isValidWBXSExtensionDir(destination)) return false;
  CString id, version;
  if (!GetWBXSIdAndVersion(destination, id, version)) {
    Log(Logger::kDebug, u"Can't get wbxs id and version for " + ToU16(destination), __LINE__);
    return false;
  }
  if (id != bundleId) return false;
  message.Format(platform::RuntimeFormat(Message(msg::kBundleInstalled).Get()), bundleId,
                 bundleVersion, version);
  return true;
}

bool CZorbPlexar::handleDestinationFolderOrFileExist(bool& yesToAll, DirectoryPair& pair, int mode,
                                                     const CString& bundleId,
                                                     const CString& bundleVersion) {
  const CString destination = pair.m_destination;
  const Kind kind = KindOf(destination);
  if (kind == Kind::kNothing) {
    if (CString why;
        mode == 1 && !CZorbBusyFileHelper::CheckFolderWritable(FolderOf(destination), why)) {
      ShowError(why);
      return false;
    }
    return true;
  }
  const bool folder = kind == Kind::kFolder;
  if (!yesToAll) {
    CString question;
    if (BuildMessageForHandleDestinationFolderOrFileExist(question, destination, folder, bundleId,
                                                          bundleVersion) &&
        m_pUI) {
      const int answer = m_pUI->MessageBox(
          question.Get(),
          mode == 1 ? CZorbPlexarUI::kExistingItemDuringBundle : CZorbPlexarUI::kExistingItem,
          true);
      if (answer == CZorbPlexarUI::kAnswerNo) {
        pair.m_overwrite = false;
        return true;
      }
      if (answer == CZorbPlexarUI::kAnswerOverwriteAll) yesToAll = true;
      if (answer == CZorbPlexarUI::kAnswerCancel) return false;
    }
  }
  const auto canUpdate = [&destination, folder] {
    if (folder) return CZorbOS::CanUpdateDirectory(destination);
    if (CZorbOS::CanUpdateFile(destination)) return true;
    (void)CZorbOS::MakeFileWritable(destination);  // the next check says whether it helped
    platform::clearLastWriteError();               // a check, not a write that failed
    return CZorbOS::CanUpdateFile(destination);
  };
  platform::clearLastWriteError();
  return canUpdate() || BusyHelper().RetryWhileHeld(canUpdate, destination, folder);
}
