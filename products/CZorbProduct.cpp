// CZorbProduct: the object, its default answers, folders, the running test
// and the extension lists.
#include "products/CZorbProduct.h"

#include <atomic>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "config/CZorbInsertbarItemChangeInsert.h"
#include "extension/CZorbExtension.h"
#include "foundation/AppGlobals.h"
#include "foundation/CZorbFileFinder.h"
#include "foundation/CZorbFolder.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "platform/widechar/WideChar.h"
#include "transaction/CZorbBusyFileHelper.h"

namespace {

// The default pinger: whatever target it is asked about, it answers with an empty string, which
// IsRunning then compares with kEchoResponse.
std::string NoAnswer(const char*, const char*, int32_t) {
  return std::string();
}

// Atomic so that SetPinger may swap it while another thread is inside IsRunning, which loads it
// once into a local before calling.
std::atomic<CZorbProduct::Pinger> gPinger{&NoAnswer};

constexpr char16_t kDescriptionSuffix[] = u".kxi";
constexpr char16_t kDescriptionExtension[] = u"kxi";
// The sibling of the extensions folder that holds disabled extensions.
constexpr char16_t kDisabledExtensions[] = u"Disabled Extensions";
// The folder inside an extensions folder or store that holds the disabled
// descriptions.
constexpr char16_t kDisabledSubfolder[] = u"Disabled:";
// Below each application-data folder.
constexpr char16_t kBinFolderParent[] = u"Quillory";

// Adds ':' unless one already ends the path, so "Disk:Ext" becomes "Disk:Ext:"; an empty path
// becomes ":" rather than staying empty.
void EndWithSeparator(CString& path) {
  if (path.GetLength() == 0 || path.GetAt(path.GetLength() - 1) != u':') path += u':';
}

// The readers that the libraries below this one call for a product.
bool ReadInstallFolder(const CZorbProduct* product, CString& folder) {
  // A null product and an empty install folder both answer false.
  if (!product) return false;
  product->GetInstallFolder(folder);
  return folder.GetLength() > 0;
}

// Fills all three names through the product's virtuals, so the reader sees a subclass's own group
// name and family.
bool ReadProductNames(const CZorbProduct* product, CZorbExtension::ProductNames& names) {
  if (!product) return false;
  product->GetName(names.name);
  product->GetGroupName(names.groupName);
  product->GetProductFamily(names.family);
  return true;
}

void InstallReaders() {
  // A function-local static runs its initializer once even when products are constructed on
  // several threads, so only the first constructor registers the readers.
  static const bool installed = [] {
    CZorbInsertbarItemChangeInsert::SetInstallFolderReader(&ReadInstallFolder);
    CZorbExtension::SetProductNamesReader(&ReadProductNames);
    return true;
  }();
  (void)installed;
}

// Whether the shared (all-users) folders are searched: the product
// supports them, the system keeps several users and the user is known and
// not the super-user.
bool SearchSharedFolders(const CZorbProduct& product) {
  // A failed user-type query counts as not searching. For a product whose SupportsMultiUserAdmin
  // is false, as in CZorbPlexarProduct, the shared folders are never searched.
  if (!product.SupportsMultiUserAdmin() || !CZorbOS::IsSupportedMultiUserSystem()) return false;
  CZorbOS::UserType type = CZorbOS::kStandardUser;
  return CZorbOS::GetCurrentUserType(type) && type != CZorbOS::kRootUser;
}

}  // namespace

CZorbProduct::TokenMap CZorbProduct::_SystemToken;
// Static, so every product shares one record of backed-up files.
CZorbTypedList<CString> CZorbProduct::m_backedUpFiles;
CString CZorbProduct::_defaultLocale;

// A null pinger restores NoAnswer rather than leaving a null pointer to be called.
void CZorbProduct::SetPinger(Pinger pinger) {
  gPinger = pinger ? pinger : &NoAnswer;
}

// Both data-folder tokens get the converted application-support folder. If conversion fails the
// raw path is used, and if no folder is found both tokens get an empty string.
CZorbProduct::CZorbProduct() {
  InstallReaders();
  CZorbPath support;
  CString folder;
  if (CZorbOS::GetApplicationSupportFolder(support) && support.GetLength() &&
      !CZorbOS::convertPath(support, folder))
    folder = support;
  m_privateTokens.SetAt(u"$sharedkilndatafolder", ToU16(folder));
  m_privateTokens.SetAt(u"$sharedcommondatafolder", ToU16(folder));
}

CZorbProduct::~CZorbProduct() = default;

// Returns false and leaves out untouched when neither message is set.
bool CZorbProduct::GetErrorString(CString& out) const {
  // What its attributes lack follows from a file that could not be read.
  const CString& error = m_configError.GetLength() > 0 ? m_configError : m_errorString;
  if (error.GetLength() == 0) return false;
  out = error;
  return true;
}

void CZorbProduct::Initialize() {}
bool CZorbProduct::IsNotDeliveredTokenString(const CString&) const {
  return false;
}
bool CZorbProduct::IsProductReservedTokenString(const CString&) const {
  return false;
}
bool CZorbProduct::IsAKInitializeSuccess() const {
  return true;
}
void CZorbProduct::Terminate() {}
void CZorbProduct::SetPaths(const CString&, const CString&) {}
void CZorbProduct::GetConfigurationFolderName(CString&) const {}

// A product without an arbor name is never running. Otherwise CZorbOS caches the answer under
// "ping:" plus the name, so only the first check for a name pings, waiting up to
// kRunningPingSeconds; a negative cached value means no answer is kept yet.
bool CZorbProduct::IsRunning() const {
  if (m_arborName.GetLength() == 0) return false;
  // One extra char holds the terminator that wCharToChar writes at index n.
  std::vector<char> target(static_cast<size_t>(m_arborName.GetLength()) + 1);
  wCharToChar(target.data(), m_arborName);
  const std::string key = std::string("ping:") + target.data();
  if (const int kept = CZorbOS::KeptRunningAnswer(key); kept >= 0) return kept == 1;
  // Loaded once so that a concurrent SetPinger cannot change the function between the test and the
  // call.
  const Pinger ping = gPinger;
  const bool running = ping(target.data(), nullptr, kRunningPingSeconds) == kEchoResponse;
  CZorbOS::KeepRunningAnswer(key, running);
  return running;
}

void CZorbProduct::GetSharedExtensionsFolder(CString&) const {}
void CZorbProduct::GetGroupName(CString& out) const {
  GetProductFamily(out);
}

// Families compare without case, so "Plexar" and "plexar" are one family.
bool CZorbProduct::IsInProductFamily(const CZorbProduct& other) const {
  CString mine;
  CString theirs;
  GetProductFamily(mine);
  other.GetProductFamily(theirs);
  return mine.CompareNoCase(theirs) == 0;
}

uint32_t CZorbProduct::GetAppSignature() const {
  return 0;
}
CZorbProductInfo* CZorbProduct::getProductInfo() {
  return nullptr;
}
void CZorbProduct::GetAppRegKey(CString&) const {}
void CZorbProduct::GetAppRegValName(CString&) const {}
void CZorbProduct::GetAppRegPaths(CZorbTypedList<CZorbString>&) const {}
void CZorbProduct::MassageDestination(CString&) const {}
void CZorbProduct::MassageExtension(CZorbExtension*) {}

CString CZorbProduct::ChangeOwnerName(const CZorbExtension& extension) {
  // Example: an extension at "Disk:Ext:Tool.kxi" yields "Tool"; the check below drops a trailing
  // dot should one remain after the extension is removed.
  CZorbPath name(CZorbPath(extension.m_path).GetFileName());
  name.SetExtension(u"");
  CString owner = name;
  if (owner.GetLength() > 0 && owner.GetAt(owner.GetLength() - 1) == u'.')
    owner = owner.Left(owner.GetLength() - 1);
  return owner;
}

void CZorbProduct::DetermineExecutableFileName(const CString&) {}
void CZorbProduct::GetExecutableFileName(CString&) const {}

// Searches upward from folder, plus the executable package name when there is one, for the
// executable. On success installRoot holds the folder where it was found; otherwise installRoot is
// untouched. Example: for "Disk:Apps:Plexar:Sub:" it tries Sub, then Plexar, then Apps, then Disk.
bool CZorbProduct::IsFolderPartOfInstall(const CString& folder, CString& installRoot) const {
  CZorbPath path(folder);
  CString package;
  GetExecutablePackageName(package);
  if (package.GetLength()) path.Append(package);
  EndWithSeparator(path);
  CString executable;
  GetExecutableFileName(executable);
  // Without a name there is nothing to look for.
  if (executable.GetLength() == 0) return false;

  // One component less each round, so the walk ends at the top.
  while (path.GetLength() > 0 && path != u":") {
    CZorbPath candidate(path);
    candidate.SetFileName(executable);
    if (CZorbOS::FileExists(candidate)) {
      installRoot = candidate.GetFolder();
      return true;
    }
    // A separator is appended to the parent so that SetFileName sees a folder path, just as for
    // the starting path.
    path = CZorbFolder(path).GetParentFolder();
    path += u':';
  }
  return false;
}

void CZorbProduct::GetDebugExecutableFileName(CString& out) const {
  out.Empty();
}
void CZorbProduct::GetTransientFolders(CZorbTypedList<CZorbString>& out) const {
  out.clear();
}
void CZorbProduct::GetTransientFileExtensions(CZorbTypedList<CZorbString>& out) const {
  out.clear();
}
void CZorbProduct::GetTransientFileExceptions(CZorbTypedList<CZorbString>& out) const {
  out.clear();
}
bool CZorbProduct::SupportsMultiUser() const {
  return false;
}
bool CZorbProduct::SupportsMultiUserAdmin() const {
  return false;
}
void CZorbProduct::GetRequiredNameAndVersion(CString&, CString&) const {}
// By default the bin folder is named after the product.
void CZorbProduct::GetBinFolderName(CString& out) const {
  GetName(out);
}
void CZorbProduct::GetExecutablePackageName(CString& out) const {
  out.Empty();
}
void CZorbProduct::GetApplicationFolderName(CString& out) const {
  out.Empty();
}
bool CZorbProduct::IsNeededNoCaseSensitiveTokens() const {
  return true;
}

int32_t CZorbProduct::ProcessConfigChanges(StepVector*, CZorbPlexarUI*, const CZorbExtension*,
                                           CString&, CZorbPlexarUI::OperationType) {
  return 0;
}

int32_t CZorbProduct::ProcessHelpChanges(StepVector*, CZorbPlexarUI*, const CZorbExtension*,
                                         CString&, CZorbPlexarUI::OperationType) {
  return 0;
}

void CZorbProduct::GetApplicationFolder(CString& out) const {
  GetInstallFolder(out);
}
void CZorbProduct::GetDisplayName(CString& out) const {
  GetName(out);
}
bool CZorbProduct::IsExtensionObsolete(const CZorbExtension*, CString&) const {
  return false;
}
bool CZorbProduct::GetExtensionWarning(const CZorbExtension*, CString&) const {
  return false;
}

// Example: base "Data:" and name "Tool" give Data, Quillory, Tool with a closing separator.
// GetSharedBinPath and the user variants all build through this virtual, so an override changes
// them all.
void CZorbProduct::BuildBinPath(const CString& base, CZorbPath& out) const {
  CString name;
  GetBinFolderName(name);
  out = base;
  out.Append(kBinFolderParent);
  out.Append(name);
  out.TerminateWithSeparator();
}

void CZorbProduct::GetProductIconPath(CString& out) const {
  out = u"NoDefined";
}

// Out is empty when the extensions folder has no parent, and ExtensionsAreDisabled then answers
// false. This folder is not the "Disabled:" subfolder that the list builders scan.
void CZorbProduct::GetDisabledExtensionsFolder(CString& out) const {
  CString folder;
  GetExtensionsFolder(folder);
  out.Empty();
  // The sibling in the same parent, whatever the extensions folder's name.
  const CZorbFolder parent = CZorbFolder(folder).GetParentFolder();
  if (parent.GetLength() == 0) return;
  out = parent;
  out += u':';
  out += kDisabledExtensions;
}

// Disabled means the folder exists, whatever it contains.
bool CZorbProduct::ExtensionsAreDisabled() const {
  CString folder;
  GetDisabledExtensionsFolder(folder);
  return folder.GetLength() > 0 && CZorbOS::DirectoryExists(folder);
}

// Returns false and leaves out untouched when the system gives no base folder; the two user
// variants below behave the same way.
bool CZorbProduct::GetSharedBinPath(CZorbPath& out) const {
  CZorbPath base;
  if (!CZorbOS::GetSharedAppDataPath(base)) return false;
  BuildBinPath(base, out);
  return true;
}

bool CZorbProduct::GetCurrentUserBinPath(CZorbPath& out) const {
  CZorbPath base;
  if (!CZorbOS::GetCurrentUserAppDataPath(base)) return false;
  BuildBinPath(base, out);
  return true;
}

bool CZorbProduct::GetUserBinPathFor(const CZorbString& user, CZorbPath& out) const {
  CZorbPath base;
  if (!CZorbOS::GetAppDataPathFor(user, base)) return false;
  BuildBinPath(base, out);
  return true;
}

// Appends to out without clearing it; on failure nothing is added.
bool CZorbProduct::GetAllUserBinPaths(CZorbTypedList<CZorbString>& out) const {
  CZorbTypedList<CZorbString> bases;
  if (!CZorbOS::GetAllUserAppDataPaths(bases)) return false;
  for (const CZorbString& base : bases) {
    CZorbPath path;
    BuildBinPath(base, path);
    out.push_back(path);
  }
  return true;
}

namespace {

// Two file names CompareNoCase finds equal have the same key.
std::u16string NoCaseKey(const CString& name) {
  // Lowercases char by char, and a null name gives an empty key. Example: "Tool.KXI" and
  // "tool.kxi" share the key "tool.kxi".
  std::u16string key;
  key.reserve(static_cast<size_t>(name.GetLength()));
  for (const char16_t* c = name; c != nullptr && *c != 0; ++c) key += platform::towlower(*c);
  return key;
}

}  // namespace

// Loads a description and, unless its name is already in listed, appends it to list, which takes
// ownership of the raw pointer. On every other path the unique_ptr frees the extension. A non-zero
// load result skips the file.
void CZorbProduct::addExtensionToList(const CString& fileName, const CZorbPath& path, bool enabled,
                                      bool allUsers, ExtensionList* list,
                                      std::unordered_set<std::u16string>& listed) const {
  if (!list) return;
  auto extension = std::make_unique<CZorbExtension>();
  CZorbTypedList<CZorbString> errors;
  if (const int result =
          extension->LoadWithLoadResourceFlagAndCheck(path, true, &errors, nullptr)) {
    // Not read at all: the error says why (a file that went says nothing).
    if (result == -1 && !errors.empty()) m_unreadDescriptions.push_back(errors.front());
    return;
  }
  // The first description of a name wins.
  if (listed.count(NoCaseKey(fileName)) != 0) return;
  // The key recorded comes from the loaded extension's own path, while later files are checked by
  // their found file name.
  listed.insert(NoCaseKey(CZorbPath(extension->m_path).GetFileName()));
  extension->SetEnabled(enabled);
  extension->m_allUsers = allUsers;
  list->push_back(extension.release());
}

// Files are gathered first and loaded afterwards, so no loading runs while the finder is open.
// listed starts from what list already holds, so a call for the Disabled subfolder after the main
// folder cannot add a name already listed as enabled.
void CZorbProduct::AddExtensionsFrom(const CZorbPath& folder, bool enabled, bool allUsers,
                                     ExtensionList* list, CZorbPlexarUI* ui,
                                     int progressBase) const {
  if (!list || folder.GetLength() == 0) return;
  CZorbPath where(folder);
  EndWithSeparator(where);
  CZorbPath pattern(where);
  pattern.Append(u"*");
  pattern.SetExtension(kDescriptionExtension);

  // The suffix test counts case: "A.KXI" is not a description here.
  std::vector<CZorbPath> paths;
  CZorbFileFinder finder;
  for (bool found = finder.FindFirst(pattern); found; found = finder.FindNext()) {
    if (finder.IsFolder()) continue;
    const CString name(finder.GetFileName());
    if (name.GetLength() < 4 || name.Right(4) != kDescriptionSuffix) continue;
    CZorbPath path(where);
    path += name;
    paths.push_back(path);
  }

  // One index of the names listed, so that a store of many descriptions
  // is not compared with the whole list at each one.
  std::unordered_set<std::u16string> listed;
  listed.reserve(list->size() + paths.size());
  for (const CZorbExtension* extension : *list)
    if (extension) listed.insert(NoCaseKey(CZorbPath(extension->m_path).GetFileName()));
  const int total = static_cast<int>(paths.size());
  int count = 0;
  for (const CZorbPath& path : paths) {
    addExtensionToList(path.GetFileName(), path, enabled, allUsers, list, listed);
    if (ui) {
      ++count;
      // Progress climbs by up to 10 from progressBase: with base 40 and four files it reports 42,
      // 45, 47 and 50. total is never zero here, because the loop only runs when there are paths.
      ui->UpdateProgress(progressBase + count * 10 / total);
    }
  }
}

// Returns nullptr and adds nothing when the product is not installed or has no store path, even if
// a list was given. Otherwise the store's descriptions go in as enabled and those in its Disabled
// subfolder as disabled, all per-user.
CZorbProduct::ExtensionList* CZorbProduct::AppendExtensionsFromOtherProductSpecPxStoreFolder(
    ExtensionList* list, CZorbPlexarUI* ui, int progressBase) const {
  if (!IsInstalled() || m_pxStorePath.GetLength() == 0) return nullptr;
  std::unique_ptr<ExtensionList> made;
  ExtensionList* target = list;
  if (!target) {
    made = std::make_unique<ExtensionList>();
    target = made.get();
  }
  CZorbPath store(m_pxStorePath);
  EndWithSeparator(store);
  AddExtensionsFrom(store, true, false, target, ui, progressBase);
  // The disabled pass reports no progress.
  AddExtensionsFrom(store + kDisabledSubfolder, false, false, target, nullptr, 10);
  // An empty list made here goes; one the caller gave stays the caller's.
  if (target->empty()) return nullptr;
  made.release();
  return target;
}

// The caller owns the returned list and its extensions. The order sets precedence: the user's
// enabled descriptions, then the user's disabled ones, then the shared folder's, so a name in the
// user's folder hides the same name in the shared one.
CZorbProduct::ExtensionList* CZorbProduct::GetExtensionsFromConfigurationFolders() const {
  if (!IsInstalled()) return nullptr;
  auto list = std::make_unique<ExtensionList>();
  CString folder;
  GetExtensionsFolder(folder);
  if (folder.GetLength()) {
    EndWithSeparator(folder);
    AddExtensionsFrom(folder, true, false, list.get(), nullptr, 10);
    AddExtensionsFrom(folder + kDisabledSubfolder, false, false, list.get(), nullptr, 10);
  }
  if (SearchSharedFolders(*this)) {
    CString shared;
    GetSharedExtensionsFolder(shared);
    if (shared.GetLength()) {
      EndWithSeparator(shared);
      AddExtensionsFrom(shared, true, true, list.get(), nullptr, 10);
      AddExtensionsFrom(shared + kDisabledSubfolder, false, true, list.get(), nullptr, 10);
    }
  }
  // An empty list is freed by the unique_ptr and nullptr is returned.
  if (list->empty()) return nullptr;
  return list.release();
}

// Copies each store extension whose primary product is this one, disabled and per-user, then
// enables those that have a same-named .kxi flag in the extensions folder; a flag in the shared
// folder also marks it for all users. Returns nullptr when the product is not installed, store is
// null or nothing matched.
CZorbProduct::ExtensionList* CZorbProduct::GetExtensionsFromPXStore(
    CZorbPlexarUI* ui, const ExtensionList* store) const {
  if (!IsInstalled() || !store) return nullptr;
  auto list = std::make_unique<ExtensionList>();
  // The list owns its copies until it is handed out.
  struct Owner {
    ExtensionList* list;
    ~Owner() {
      if (list)
        for (CZorbExtension* extension : *list) delete extension;
    }
  } owner{list.get()};

  for (const CZorbExtension* extension : *store) {
    if (!extension || !extension->GetPrimaryProduct(ui, this)) continue;
    auto copy = std::make_unique<CZorbExtension>(*extension);
    copy->SetEnabled(false);
    copy->m_allUsers = false;
    list->push_back(copy.release());
  }

  // A description in the extensions folder is the flag that the store's
  // extension is enabled for this product.
  CString folder;
  GetExtensionsFolder(folder);
  CString shared;
  if (SearchSharedFolders(*this)) GetSharedExtensionsFolder(shared);
  for (CZorbExtension* copy : *list) {
    CZorbPath name(CZorbPath(copy->m_path).GetFileName());
    // Example: a store extension at "Store:Tool.zip" is flagged by "Tool.kxi".
    name.SetExtension(kDescriptionExtension);
    if (folder.GetLength()) {
      CZorbPath flag(folder);
      flag.Append(name);
      if (CZorbOS::FileExists(flag)) copy->SetEnabled(true);
    }
    if (shared.GetLength()) {
      CZorbPath flag(shared);
      flag.Append(name);
      if (CZorbOS::FileExists(flag)) {
        copy->SetEnabled(true);
        copy->m_allUsers = true;
      }
    }
  }
  if (list->empty()) return nullptr;
  owner.list = nullptr;
  return list.release();
}

// Deletes each .kxi flag in the extensions folder that has no plain file of the same name in
// storeFolder. Names are gathered before any deletion so that the finder does not walk a changing
// folder. A failed delete is logged and the rest continue. Unlike AddExtensionsFrom, this
// extension test ignores case.
void CZorbProduct::deleteUnnecessaryKxiFileFromFlagFolder(const CZorbPath& storeFolder) const {
  // Without a store every flag would look unnecessary.
  if (storeFolder.GetLength() == 0 || !CZorbOS::DirectoryExists(storeFolder)) return;
  CString folder;
  GetExtensionsFolder(folder);
  if (folder.GetLength() == 0 || !CZorbOS::DirectoryExists(folder)) return;
  EndWithSeparator(folder);
  CZorbPath store(storeFolder);
  EndWithSeparator(store);

  std::vector<CZorbPath> unneeded;
  CZorbFileFinder finder;
  for (bool found = finder.FindFirst(folder + u"*.*"); found; found = finder.FindNext()) {
    if (finder.IsFolder()) continue;
    const CZorbPath name(finder.GetFileName());
    if (name.GetExtension().CompareNoCase(kDescriptionExtension) != 0) continue;
    CZorbPath inStore(store);
    inStore += name;
    // A folder in the store with the flag's name does not keep the flag.
    if (CZorbOS::FileExists(inStore) && !CZorbOS::isFolder(inStore)) continue;
    CZorbPath flag(folder);
    flag += name;
    unneeded.push_back(flag);
  }
  for (const CZorbPath& flag : unneeded)
    if (!CZorbOS::DeleteFile(flag, false))
      Logger::write(Logger::kError, u"cannot delete the flag file " + ToU16(flag), __FILE__,
                    __LINE__);
}

bool CZorbProduct::pathIsVornconfigPath(const CString& path) const {
  return path.CompareNoCase(m_vornConfigPath) == 0;
}

// The plugin file is compared only when one is set.
bool CZorbProduct::IsEditedConfigurationFile(const CString& path) const {
  return pathIsVornconfigPath(path) ||
         (m_pluginConfigFile.GetLength() > 0 && path.CompareNoCase(m_pluginConfigFile) == 0);
}

// Without a reason, the generic message names folder plus VornConfig.xml and m_configError is left
// as it is. With a reason, the message names m_vornConfigPath when that is set, and it is also
// copied to m_configError, which GetErrorString prefers.
void CZorbProduct::updateErrorMessageByCheckVornConfig(const CString& folder, const CString& why) {
  CZorbPath file(folder);
  file.Append(u"VornConfig.xml");
  if (why.GetLength() == 0) {
    m_errorString = FormatMessage(msg::kConfigUnreadable, CZorbBusyFileHelper::ShownPath(file));
    return;
  }
  const CString read = m_vornConfigPath.GetLength() > 0 ? m_vornConfigPath : CString(file);
  m_errorString =
      FormatMessage(msg::kHostConfigUnreadable, CZorbBusyFileHelper::ShownPath(read), why);
  m_configError = m_errorString;
}

// Each char is cut to its low byte; out must hold GetLength() + 1 chars. Returns the count
// written, not counting the terminator.
int CZorbProduct::wCharToChar(char* out, const CString& text) {
  const int32_t n = text.GetLength();
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<char>(text.GetAt(i) & 0xFF);
  out[n] = 0;
  return n;
}

// Keeps the first letter of the extension and adds "bk", so "Prefs.xml" becomes "Prefs.xbk"; a
// file without an extension gets "bk".
CString CZorbProduct::BackupPathFor(const CString& path) {
  CZorbPath backup = path;
  const CString extension = backup.GetExtension();
  CString replaced;
  if (extension.GetLength() > 0) replaced += extension.GetAt(0);
  replaced += u"bk";
  backup.SetExtension(replaced);
  return backup;
}

// Looks in the list shared by all products.
bool CZorbProduct::BackUpFileExists(const CString& path) {
  return m_backedUpFiles.Exists(path);
}
void CZorbProduct::AddBackUpFile(const CString& path) {
  m_backedUpFiles.push_back(path);
}

CString CZorbProduct::ProductName() const {
  CString name;
  GetName(name);
  return name;
}

// True when target is writable or already backed up. Otherwise the user is asked, unless there is
// no UI or suppress mode is on, in which case it refuses. Only a false answer leaves refusal set,
// naming the path as shown to the user.
bool CZorbProduct::MayChangeReadOnly(CZorbPlexarUI* ui, const CString& target, CString& refusal) {
  refusal.Empty();
  if (!CZorbOS::IsFileReadOnly(target) || BackUpFileExists(target)) return true;
  const CString shown = CZorbBusyFileHelper::ShownPath(target);
  if (ui != nullptr && !g_isInSuppressMode &&
      ui->MessageBox(FormatMessage(msg::kReadOnlyAsk, shown), CZorbPlexarUI::kYesNo, false) ==
          CZorbPlexarUI::kAnswerYes)
    return true;
  refusal = FormatMessage(msg::kReadOnlyRefused, shown);
  return false;
}
