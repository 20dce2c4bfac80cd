// The install operation, phases 9 to 15: older copies, conflicts, token
// folders, the files, the configuration changes, the copies of the
// description, the commit and the clean-up.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/CInstallCreateExtensionPathFile.h"
#include "engine/CInstallDisableExtension.h"
#include "engine/CInstallRemoveExtension.h"
#include "engine/CZorbPlexar.h"
#include "engine/CZorbPlexarInstallRun.h"
#include "engine/DestinationFolders.h"
#include "engine/InstallRecord.h"
#include "engine/ProductTokenMemo.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionFile.h"
#include "extension/CZorbExtensionPaths.h"
#include "extension/CZorbExtensionProduct.h"
#include "extension/CZorbExtensionToken.h"
#include "extension/CZorbExtensionXMLParser.h"
#include "extension/ExtensionXml.h"
#include "foundation/CZorbDateTime.h"
#include "foundation/CZorbFileFinder.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/os/FileRef.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Utf.h"
#include "platform/widechar/WideChar.h"
#include "products/CZorbProduct.h"
#include "transaction/CInstallAddFontResource.h"
#include "transaction/CInstallCopyDirectory.h"
#include "transaction/CInstallCopyFile.h"
#include "transaction/CInstallCreateFolder.h"
#include "transaction/CInstallDeleteFile.h"
#include "transaction/CInstallGuardedChange.h"
#include "transaction/CZorbBusyFileHelper.h"
#include "transaction/CZorbPlexarUI.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;
using logging::Log;

namespace {

// Walks the tree below source beside the place it lands below target:
// visit gets each item's path below target and whether it is a folder;
// false from visit stops the walk and is returned.
template <class Visit>
bool WalkBeside(const CString& source, const CString& target, Visit visit) {
  std::vector<std::pair<CString, CString>> pending{{WithoutColon(source), WithoutColon(target)}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    CZorbFileFinder finder;
    for (bool found = finder.FindFirst(WithColon(from) + u"*.*"); found;
         found = finder.FindNext()) {
      const CString name = finder.GetFileName();
      const bool folder = finder.IsFolder();
      if (folder) pending.emplace_back(WithColon(from) + name, WithColon(to) + name);
      if (!visit(WithColon(to) + name, folder)) return false;
    }
  }
  return true;
}

// The folders a folder copy makes below its target, one for each folder
// below its source: the target was not there, so each is the extension's,
// and its removal takes it away again once empty.
void AppendCopiedFolders(const CString& source, const CString& target, std::vector<CString>& made) {
  (void)WalkBeside(source, target, [&made](const CString& at, bool folder) {
    if (folder) made.push_back(at);
    return true;
  });
}

bool IsPackageKind(int kind) {
  return kind == CZorbPlexar::kPackageYxp || kind == CZorbPlexar::kPackageKxp;
}

// Whether part occurs in the text as lower case; part is matched as given.
// Compared unit by unit: no lowered copy of the text is made.
bool Contains(const CString& text, const char16_t* part) {
  if (text.Get() == nullptr || part == nullptr) return false;
  const std::u16string_view in = U16View(text);
  const std::u16string_view want(part);
  if (want.empty()) return true;
  // An ASCII unit that is no letter ("$") is the lower case of itself
  // alone: the search jumps from one to the next (asked twice of every file).
  const char16_t folded = static_cast<char16_t>(want[0] | 0x20);
  const bool jumps = want[0] < 0x80 && !(folded >= u'a' && folded <= u'z');
  for (size_t at = 0; at + want.size() <= in.size(); ++at) {
    if (jumps) {
      at = in.find(want[0], at);
      if (at == std::u16string_view::npos || at + want.size() > in.size()) return false;
    }
    size_t n = 0;
    while (n < want.size() && platform::towlowerInline(in[at + n]) == want[n]) ++n;
    if (n == want.size()) return true;
  }
  return false;
}

// A path as a key: its trailing colon dropped and its units lowered as
// CString::MakeLower does, built in one go.
std::u16string LoweredWithoutColon(const CString& path) {
  std::u16string_view text = U16View(path);
  if (!text.empty() && text.back() == u':') text.remove_suffix(1);
  std::u16string key(text.size(), u'\0');
  std::transform(text.begin(), text.end(), key.begin(), platform::towlowerInline);
  return key;
}

bool IsAdministrator() {
  CZorbOS::UserType type = CZorbOS::kStandardUser;
  if (!CZorbOS::GetCurrentUserType(type)) return false;
  return type == CZorbOS::kAdministrator || type == CZorbOS::kRootUser;
}

// A product with a store per user keeps an extension installed for one user
// (level 0) apart from one installed for every user (level 2).
bool StoredPerUser(const CZorbProduct* product, const CZorbExtension& extension) {
  return product && product->m_userLevelStore.GetLength() > 0 && extension.m_installLevel != 2;
}

bool StampsInstallTime(const CZorbProduct* product, const CZorbExtension& extension) {
  return product && product->m_userLevelStore.GetLength() > 0 && extension.m_installLevel == 0;
}

// Installing such a copy again asks nothing and copies nothing: the user's
// files stay as they are.
bool StoredPerUserAgain(bool newInstall, const CZorbProduct* product,
                        const CZorbExtension& extension) {
  return !newInstall && StoredPerUser(product, extension);
}

// A source as the file system matches names: case and composition aside,
// appended to key. Asked of every entry.
void AppendSourceKey(const CString& source, std::string& key) {
  const std::u16string_view units = U16View(source);
  if (std::all_of(units.begin(), units.end(), [](char16_t unit) { return unit < 0x80; })) {
    // ASCII: the colon mapping, the leading colons dropped and the lower
    // case the match key gives, in one pass.
    const bool onDisk = units.find(u'/') != std::u16string_view::npos;
    const size_t start = key.size();
    for (const char16_t unit : units) {
      char ch = static_cast<char>(unit);
      if (ch == '/' || ch == '\\')
        ch = ':';
      else if (ch == ':' && onDisk)
        ch = '/';
      if (ch == ':' && key.size() == start) continue;
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      key.push_back(ch);
    }
    return;
  }
  std::u16string colon(units);
  CZorbExtensionXMLParser::SourceUnitsToColon(colon.data(), colon.size());
  std::u16string_view text(colon);
  while (!text.empty() && text.front() == u':') text.remove_prefix(1);
  key += platform::nameMatchKey(platform::utf16ToUtf8Lossy(text));
}

std::string SourceKey(const CString& source) {
  std::string key;
  AppendSourceKey(source, key);
  return key;
}

// What an entry's paths are worked out from, as written, for the localized
// paths kept of it.
std::u16string WrittenAs(const CZorbExtensionFile& file) {
  std::u16string key;
  for (const CString* part :
       {&file.m_source, &file.m_destination, &file.m_folder, &file.GetWinExtension()}) {
    key += U16View(*part);
    key += u'\0';
  }
  return key;
}

// The entry still says what the paths were worked out from; compared in
// place.
bool StillWrittenAs(const CZorbExtensionFile& file, std::u16string_view written) {
  for (const CString* part : {&file.m_source, &file.m_destination, &file.m_folder}) {
    const std::u16string_view text = U16View(*part);
    if (written.size() <= text.size() || written.compare(0, text.size(), text) != 0 ||
        written[text.size()] != u'\0')
      return false;
    written.remove_prefix(text.size() + 1);
  }
  const CString& extension = file.GetWinExtension();
  return written.size() == static_cast<size_t>(extension.GetLength()) + 1 &&
         written.compare(0, written.size() - 1, U16View(extension)) == 0 && written.back() == u'\0';
}

// The entries of an unpacked package whose source exactly one entry reads
// and no folder entry holds, the description aside: those are renamed into
// place rather than copied, since nothing reads them again. Sorted by
// address, for a binary search.
std::vector<const CZorbExtensionFile*> SourcesReadOnce(const CZorbExtension& extension,
                                                       const CString& description) {
  // Every key in one buffer, views taken once it is whole: one allocation
  // for all the entries, not one each.
  std::string keyUnits;
  std::vector<std::pair<const CZorbExtensionFile*, std::pair<size_t, size_t>>> spans;
  spans.reserve(extension.m_files.m_children.size());
  std::vector<std::string> folders;
  for (const CZorbXmlObject* child : extension.m_files.m_children) {
    const auto* file = dynamic_cast<const CZorbExtensionFile*>(child);
    if (!file) continue;
    const size_t start = keyUnits.size();
    AppendSourceKey(file->m_source, keyUnits);
    spans.push_back({file, {start, keyUnits.size() - start}});
    if (file->m_folder.GetLength()) folders.push_back(SourceKey(file->m_folder) + ":");
  }
  const std::string_view allKeys(keyUnits);
  std::unordered_map<std::string_view, int> uses;
  uses.reserve(spans.size());
  for (const auto& [file, span] : spans) ++uses[allKeys.substr(span.first, span.second)];
  std::vector<const CZorbExtensionFile*> once;
  once.reserve(spans.size());
  const std::string own = SourceKey(description);
  for (const auto& [file, span] : spans) {
    const std::string_view key = allKeys.substr(span.first, span.second);
    if (uses[key] != 1 || key.empty() || key == own) continue;
    const bool inFolder = std::any_of(folders.begin(), folders.end(), [&key](const std::string& f) {
      return key.compare(0, f.size(), f) == 0;
    });
    if (!inFolder) once.push_back(file);
  }
  std::sort(once.begin(), once.end(), std::less<const CZorbExtensionFile*>());
  return once;
}

}  // namespace

// ---------------------------------------------------------------------------
// The older copy: signatures, a running host, its disable or removal
// ---------------------------------------------------------------------------

bool CZorbPlexar::InstallOlderCopy(InstallRun& run) {
  CZorbExtension& extension = *run.loaded;
  CString name;
  extension.GetName(name);
  if (run.newInstall) {
    extension.clearSigInfoEntry();
    if (IsPackageKind(run.kind) && run.standalone != 1 && run.kind != kPackageKxp) {
      CZorbTypedVector<CString> results;
      if (!validateNonWBXS(name, run.package, results, run.path) || results.size() != 4) {
        Log(Logger::kDebug, u"validation failed.", __LINE__);
        return false;
      }
      addSignInfo(&extension, results, u"0");
    }
  }
  if (extension.m_forceQuit && HelpShutDownPointProduct(run.product, run.relaunch, run.timeOut))
    return false;

  CString store;
  getPXStoreFromProductOrPlexo(run.product, store);
  // The store keeps the description copy under the description's name.
  const CString storePath = store + CZorbPath(run.description).GetFileName();
  const bool storeFileExists = CZorbOS::FileExists(storePath);
  CZorbExtension* older = FindByProductAndPath(run.product, storePath, false);
  const bool foundByPath = older != nullptr;
  if (!older && storeFileExists) {
    older = FindByNameAndAuthor(run.product, extension.m_name, extension.m_authorName,
                                run.replaceInstalled);
    if (older && run.product->SupportsMultiUserAdmin() && CZorbOS::IsSupportedMultiUserSystem() &&
        older->m_allUsers != IsAdministrator())
      older = nullptr;
  }
  if (!older) return true;
  // An update: what the installed version wrote, as its record tells.
  if (run.newInstall && extension.m_name.CompareNoCase(older->m_name.Get()) == 0 &&
      extension.m_authorName.CompareNoCase(older->m_authorName.Get()) == 0 &&
      InstallRecord::Read(InstallRecordPath(run.product, older), run.updatedRecord)) {
    run.updatedIndex = InstallRecordIndex(run.updatedRecord);
    const CString kept = ReplacedFilesFolder(run.product, older);
    for (const InstalledItems::Replaced& replaced : run.updatedRecord.m_replaced) {
      if (replaced.m_owner.GetLength() > 0) continue;
      const std::u16string folded = InstallRecordIndex::Fold(replaced.m_path);
      const bool asLeft =
          older->Enabled()
              ? InstallRecord::ChangeSince(run.updatedIndex.StampOf(folded), replaced.m_path) ==
                    InstallRecord::FileChange::kUnchanged
              : StandsAsKept(replaced.m_path, WithColon(kept) + replaced.m_saved);
      if (asLeft) run.handedOn.insert(folded);
    }
  }

  CString olderName;
  older->GetName(olderName);
  auto ask = [&](const CString& text, const CZorbPlexarUI::MessageSource& source) {
    return m_pUI->MessageBoxFor(source, text.Get(), CZorbPlexarUI::kYesNo, false) ==
           CZorbPlexarUI::kAnswerYes;
  };
  auto replaceWith = [&](bool disable) {
    // The removal or disable joins this transaction: the install's
    // rollback brings the copy back.
    CZorbExtensionInstallStep* step =
        disable ? static_cast<CZorbExtensionInstallStep*>(
                      new CInstallDisableExtension(this, run.product, older, run.timeOut))
                : new CInstallRemoveExtension(this, run.product, older, run.timeOut);
    if (m_transaction.Add(step) != 0) return false;
    // A removed copy no longer exists: only a disabled one is handed out.
    if (run.replaced && disable) *run.replaced = older;
    return true;
  };
  if (storeFileExists && foundByPath && run.newInstall && older->Enabled()) {
    if (!ask(Message(msg::kSameStoreFile) + u" " +
                 Message(msg::kReplaceEnabled, name, olderName, run.packageFileName),
             {msg::kReplaceEnabled, {name, olderName, run.packageFileName}}) ||
        !replaceWith(false))
      return false;
    extension.updateResourceFile(run.description);
    run.notification = kNotifyUpdate;
    return true;
  }
  if (extension.m_name.CompareNoCase(older->m_name.Get()) == 0 &&
      extension.m_authorName.CompareNoCase(older->m_authorName.Get()) == 0) {
    if (older->Enabled() && run.replaceInstalled) {
      if (run.replaced) *run.replaced = older;
      return true;
    }
    if (!run.newInstall) return true;
    const int order = extension.m_version.Compare(older->m_version);
    const unsigned int id = order > 0    ? msg::kInstalledOlder
                            : order == 0 ? msg::kInstalledSame
                                         : msg::kInstalledNewer;
    return ask(Message(id, name), {id, {name}}) && replaceWith(false);
  }
  if (!ask(Message(msg::kSameStoreFile) + u" " +
               Message(msg::kDisableOther, name, olderName, run.packageFileName),
           {msg::kDisableOther, {name, olderName, run.packageFileName}}) ||
      !replaceWith(true))
    return false;
  run.notification = kNotifyUpdate;
  return true;
}

// ---------------------------------------------------------------------------
// Other users' copies, folders for tokens
// ---------------------------------------------------------------------------

bool CZorbPlexar::InstallUserConflicts(InstallRun& run) {
  if (!IsAdministrator()) return true;
  CZorbTypedVector<CString> conflicts;
  CheckForUserLevelConflicts(run.product, run.loaded, conflicts);
  if (conflicts.empty()) return true;
  if (m_pUI->MessageBox(Message(msg::kUserCopiesConflict).Get(), CZorbPlexarUI::kYesNo, false) ==
      CZorbPlexarUI::kAnswerNo)
    return false;
  CString message;
  if (RemoveUserLevelConflicts(run.product, conflicts, run.timeOut, message)) return true;
  ShowError(message);
  return false;
}

bool CZorbPlexar::InstallTokenFolders(InstallRun& run) {
  // Installed again (an enable): the folders chosen when it was installed
  // are trusted for it, and stay in its record.
  if (!run.newInstall) {
    // Without them in its record: the package being installed again tells
    // which definitions were the person's.
    std::unique_ptr<CZorbExtension> package;
    run.recordedFolders.emplace(*this, run.product, run.loaded, [&]() -> const CZorbExtension* {
      if (!IsPackageKind(run.kind)) return nullptr;
      package = LoadUnpackedDescription(CZorbPath(run.description).GetFolder(),
                                        CZorbPath(run.description).GetFileName());
      return package.get();
    });
    for (const CString& folder : run.recordedFolders->Folders())
      run.written.m_chosenFolders.push_back(folder);
    run.recordedFolders->GiveBackQuotes(*run.loaded);
  }
  if (!run.resolveUserFolders) return true;
  for (CZorbXmlObject* child : run.loaded->m_tokens.m_children) {
    CZorbExtensionToken* token = dynamic_cast<CZorbExtensionToken*>(child);
    if (!token || token->m_definition.GetLength()) continue;
    // The default is resolved as a destination is; one that does not resolve
    // to a folder the extension may use is not proposed.
    CString fallback;
    if (token->m_default.GetLength()) {
      CZorbPath folder(token->m_default);
      const RefusalTelling silent(*this, RefusalTold::kNothing);
      if (LocalizeDestination(folder, run.product, CZorbPath(), CZorbPath(), run.loaded, CString(),
                              CString()) == 0 &&
          folder.GetLength() && folder.GetAt(0) != u'$')
        fallback = WithoutColon(folder);
    }
    const CString prompt = Message(msg::kChooseFolder, token->m_name);
    for (;;) {
      CString chosen;
      if (m_pUI->PromptForFolderFor({msg::kChooseFolder, {token->m_name}}, prompt, fallback,
                                    chosen) &&
          chosen.GetLength()) {
        m_chosen.Add(chosen, run.loaded);
        run.written.m_chosenFolders.push_back(chosen);
        token->m_definition = chosen;
        break;
      }
      if (m_pUI->MessageBoxFor({msg::kNoFolderChosen, {}}, Message(msg::kNoFolderChosen).Get(),
                               CZorbPlexarUI::kYesNo, false) == CZorbPlexarUI::kAnswerNo)
        return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// The files
// ---------------------------------------------------------------------------

bool CZorbPlexar::FileApplies(const InstallRun& run, const CZorbExtensionFile& file) const {
  if (file.m_fileType == extcode::kFileTypeNone || file.m_fileType == extcode::kFileTypeInvalid)
    return false;
  if (run.locale.GetLength() && file.m_language.GetLength() &&
      file.m_language.CompareNoCase(run.locale.Get()) != 0)
    return false;
  if (!run.productVersion.IsEmpty()) {
    if (!file.m_minVersion.IsEmpty() && file.m_minVersion > run.productVersion) return false;
    if (!file.m_maxVersion.IsEmpty() && file.m_maxVersion < run.productVersion) return false;
  }
  return true;
}

bool CZorbPlexar::RunStepWithRetry(CZorbExtensionInstallStep* step, const CString& path,
                                   bool folder) {
  platform::clearLastWriteError();
  if (m_transaction.Add(step) == 0) return true;
  return BusyHelper().RetryWhileHeld([step] { return step->Do() == 0; }, path, folder);
}

bool CZorbPlexar::InstallFiles(InstallRun& run) {
  // Every file's destination is localized, twice; those of a folder share
  // what the product maps.
  const ProductTokenMemo tokens;
  m_pUI->ShowWaitCursor();
  run.restart = 0;
  run.product->GetVersion(run.productVersion);
  if (run.productVersion.IsEmpty()) {
    CString productName;
    run.product->GetName(productName);
    Log(Logger::kInfo, u"Product " + ToU16(productName) + u" version is empty", __LINE__);
  }
  run.bundleCapable = (run.loaded->m_fileTypes & extcode::kFileTypeWbxs) != 0;
  if (!run.newInstall && checkIfExtensionHasBeenEnabledOnce(run.loaded)) run.bundleCapable = false;
  if (run.bundleCapable && !InstallBundleFolders(run)) return false;
  run.product->GetApplicationFolder(run.applicationFolder);
  if (run.loaded->m_multilingual)
    GetCopyFilePreferredLocale(run.product, run.loaded, run.locale, true);

  if (IsPackageKind(run.kind)) {
    for (CZorbXmlObject* child : run.loaded->m_files.m_children) {
      CZorbExtensionFile* file = dynamic_cast<CZorbExtensionFile*>(child);
      if (!file || !FileApplies(run, *file)) continue;
      if (!handleEmptyFolderForKXI(run.products, run.loaded, file, run.applicationFolder,
                                   file->m_fileType == extcode::kFileTypeWbxs, run.sourceRoot))
        return false;
    }
  }
  if (!InstallFileDestinations(run)) return false;
  run.product->MassageExtension(run.loaded);
  if (!InstallBundles(run)) return false;
  return InstallFileSteps(run);
}

bool CZorbPlexar::InstallBundleFolders(InstallRun& run) {
  if (m_serviceFrameworkFolder.GetLength() == 0) {
    ShowError(Message(msg::kOperationFailed));
    return false;
  }
  auto refuse = [this](const CString& folder) {
    ShowError(FolderNotCreated(folder) + u" " + Message(msg::kNotInstalled));
    return false;
  };
  platform::clearLastWriteError();
  const CString folder = WithoutColon(m_serviceFrameworkFolder);
  const Kind kind = KindOf(folder);
  if (kind == Kind::kNothing) {
    // Made as steps, outermost first, so that a failed install takes them
    // back; the removal takes them once they are empty again.
    std::vector<CString> missing = MissingFolders(folder);
    missing.insert(missing.begin(), folder);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (m_transaction.Add(new CInstallCreateFolder(it->Get())) != 0) return refuse(*it);
      run.written.m_folders.push_back(WithoutColon(*it));
    }
  } else if (kind != Kind::kFolder) {
    // Bundles are never written through a link.
    return refuse(folder);
  }
  if (run.temporaryFolder.GetLength() == 0 &&
      CreateTemporaryFolder(u"SCZ", run.temporaryFolder) != 0)
    return refuse(run.temporaryFolder);
  return true;
}

bool CZorbPlexar::InstallBundleEntry(InstallRun& run, CZorbExtensionFile& file) {
  // Entries naming the same bundle share one record.
  const CString key = file.m_folder.GetLength() ? file.m_folder : file.m_source;
  WBXSProcessedInfo known;
  if (run.bundles.Lookup(key, known)) {
    file.m_wbxsId = known.m_id;
    file.m_wbxsVersion = known.m_version;
    return true;
  }
  CZorbPath source(file.m_source);
  if (LocalizeSource(source, run.sourceRoot) != 0) return false;
  CString prepared = run.temporaryFolder;
  if (!PrepareWBXSExtensionFolder(file.m_folder, source, source, run.standalone, prepared,
                                  static_cast<int>(run.bundles.size()) + 1, run.sourceRoot))
    return false;
  if (!isValidWBXSExtensionDir(prepared)) {
    if (isWBXS1_4ExtensionDir(prepared))
      ShowError(Message(msg::kOldBundle));
    else
      ShowError(Message(msg::kNeitherExtensionNorBundle, Shown(prepared)) + u" " +
                Message(msg::kCheckThePackage));
    return false;
  }
  CString id = file.m_wbxsId;
  CString version = file.m_wbxsVersion;
  if (id.GetLength() == 0 || version.GetLength() == 0) {
    CString manifestId, manifestVersion;
    if (!GetWBXSIdAndVersion(prepared, manifestId, manifestVersion)) {
      ShowError(Message(msg::kBundleUnreadable, Shown(prepared)));
      return false;
    }
    if (id.GetLength() == 0) id = manifestId;
    if (version.GetLength() == 0) version = manifestVersion;
  }
  // The id names the bundle's folder: one plain name below the bundle
  // folder, whoever wrote it.
  if (!IsPlainBundleId(id)) {
    ShowError(Message(msg::kBundleUnreadable, Shown(prepared)));
    return false;
  }
  // The description's copies name the bundle, so that its removal finds it.
  file.m_wbxsId = id;
  file.m_wbxsVersion = version;
  WBXSProcessedInfo record;
  record.m_id = id;
  record.m_version = version;
  record.m_folders =
      DirectoryPair{WithoutColon(prepared), WithColon(m_serviceFrameworkFolder) + id, true};
  run.bundles.SetAt(key, record);
  return true;
}

bool CZorbPlexar::InstallBundles(InstallRun& run) {
  if (!run.bundleCapable) return true;
  if (run.newInstall) {
    CString name;
    run.loaded->GetName(name);
    CZorbTypedVector<CString> results;
    if (!validateWBXS(name, run.bundles, results)) {
      Log(Logger::kDebug, u"validation failed.", __LINE__);
      return false;
    }
    if (results.size() % 4 != 0) {
      Log(Logger::kDebug, u"validation WBXS failed.", __LINE__);
      return false;
    }
    addSignInfo(run.loaded, results, u"1");
  }
  for (auto& [key, bundle] : run.bundles) {
    DirectoryPair& pair = bundle.m_folders;
    const Kind existing = KindOf(pair.m_destination);
    if (existing == Kind::kLink || existing == Kind::kUnknown) {
      ShowError(Message(msg::kFolderNotCreated, Shown(pair.m_destination)) + u" " +
                Message(msg::kNotInstalled));
      return false;
    }
    bool toAll = false;
    if (!handleDestinationFolderOrFileExist(toAll, pair, run.standalone, bundle.m_id,
                                            bundle.m_version))
      return false;
    // Kept as it stands: not the extension's, so its removal leaves it.
    if (!pair.m_overwrite) continue;
    if (!RunStepWithRetry(
            new CInstallCopyDirectory(pair.m_source.Get(), pair.m_destination.Get(), false, false),
            pair.m_destination, true))
      return false;
    run.written.m_folders.push_back(WithoutColon(pair.m_destination));
  }
  return true;
}

bool CZorbPlexar::InstallFileDestinations(InstallRun& run) {
  CString extensionName;
  run.loaded->GetName(extensionName);
  const bool storedPerUser = StoredPerUserAgain(run.newInstall, run.product, *run.loaded);
  // Nothing is made here before the copies: a destination whose folder is
  // missing needs no look of its own (a missing folder costs a look at each
  // folder above it).
  DestinationFolders folders;
  // Each file destination (folded) and the source of the entry writing it,
  // which no entry leaves while this check runs. Hashed: the paths share
  // long beginnings, which an ordered set compares again at every step.
  std::unordered_map<std::u16string, const CString*> destinations;
  destinations.reserve(run.loaded->m_files.m_children.size());
  run.checked.reserve(run.checked.size() + run.loaded->m_files.m_children.size());
  for (CZorbXmlObject* child : run.loaded->m_files.m_children) {
    CZorbExtensionFile* file = dynamic_cast<CZorbExtensionFile*>(child);
    if (!file || !FileApplies(run, *file)) continue;
    ++run.progress;
    if (run.showProgress) m_pUI->UpdateProgress(run.progress);
    if (file->m_fileType == extcode::kFileTypeWbxs) {
      // A bundle may make folders: what was missing is looked at again.
      folders.Forget();
      // A re-install of an extension enabled before keeps the bundles it
      // placed then.
      if (run.bundleCapable && !InstallBundleEntry(run, *file)) return false;
      continue;
    }
    bool sourceIsFolder = false;
    if (!CheckFileDestination(run, file, destinations, sourceIsFolder)) return false;
    const bool inStore = Contains(file->m_destination, u"$extensionspecificpxstore");
    InstallRun::Checked& checked = run.checked[file];
    const CZorbPath& destination = checked.destination;
    if (file->m_folder.GetLength()) {
      folders.Forget();
      bool merged = false;
      if (!PlanFolderEntry(run, *file, destination, extensionName, storedPerUser, merged))
        return false;
      if (!merged) continue;
    }
    if (!InstallExistingDestination(run, folders, file, destination, sourceIsFolder, inStore,
                                    storedPerUser))
      return false;
    if (!sourceIsFolder && folders.FolderMissing(destination)) checked.inMissingFolder = true;
  }
  if (!run.pairs.empty() || !run.mergedFolders.empty() || !run.bundles.empty())
    run.missingFoldersHold = false;
  return true;
}

bool CZorbPlexar::CheckFileDestination(
    InstallRun& run, CZorbExtensionFile* file,
    std::unordered_map<std::u16string, const CString*>& destinations, bool& sourceIsFolder) {
  auto fail = [&](const CString& text) {
    ShowError(text + u" " + Message(msg::kNotInstalled));
    return false;
  };
  if (file->m_destination.GetLength() == 0 || file->m_destination.Get()[0] != u'$')
    return fail(Message(msg::kNoLeadingToken, file->m_destination));
  // Worked out where the copies read it.
  InstallRun::Checked& checked = run.checked[file];
  checked = InstallRun::Checked();
  checked.source = file->m_source;
  checked.destination = file->m_destination;
  const CZorbPath& source = checked.source;
  const CZorbPath& destination = checked.destination;
  const int localized =
      LocalizeFiles(checked.source, checked.destination, run.product, run.applicationFolder,
                    run.loaded, file->m_folder, file->GetWinExtension(), run.sourceRoot);
  if (localized == -1) return false;
  if (localized != 0 || (destination.GetLength() && destination.Get()[0] == u'$')) {
    if (EngineTooOld(*run.loaded)) return fail(Message(msg::kEngineTooOld));
    return fail(Message(msg::kUnknownToken, Shown(destination)));
  }
  checked.writtenAs = WrittenAs(*file);
  CString protectedText;
  if (!isFileAllowToBeModified(destination, protectedText)) return fail(protectedText);
  // A file whose entries the program edits for the host is never replaced
  // whole: its removal would lose the host's file.
  if (run.product->IsEditedConfigurationFile(destination))
    return fail(Message(msg::kConfigurationFileProtected, Shown(destination)));
  // A plain file is told by its own entry; anything else is asked as before.
  std::optional<CZorbOS::FileStamp> stamp;
  const bool plainFile = file->m_isEmptyFolder == 0 && KindOf(source, stamp) == Kind::kFile;
  if (plainFile) {
    checked.plainFile = true;
    checked.stamp = stamp;
  }
  sourceIsFolder = !plainFile && (file->m_isEmptyFolder != 0 || CZorbOS::DirectoryExists(source));
  if (sourceIsFolder && !CZorbOS::DirectoryExists(source))
    return fail(Message(msg::kFolderMissing, Shown(source)));
  if (!plainFile && !sourceIsFolder && !CZorbOS::FileExists(source))
    return fail(Message(msg::kFileMissing, Shown(source)));
  if (!sourceIsFolder) {
    // A second entry writing the same file would silently win over the first.
    const auto [first, fresh] =
        destinations.emplace(LoweredWithoutColon(destination), &file->m_source);
    if (!fresh) {
      return fail(
          Message(msg::kSameDestination, Shown(destination), *first->second, file->m_source));
    }
  }
  return true;
}

bool CZorbPlexar::PlanFolderEntry(InstallRun& run, const CZorbExtensionFile& file,
                                  const CZorbPath& destination, const CString& extensionName,
                                  bool storedPerUser, bool& merged) {
  // The package's folder lands where the removal will look for it; over a
  // folder of the host's of the same name its files go in one by one, each
  // asked about like any file, and the host's own stay.
  const CString base = FolderEntryTarget(file.m_source, file.m_folder, destination);
  const ExtensionFileKey key{extensionName, base};
  if (!run.pairs.count(key) && !run.mergedFolders.count(key)) {
    if (KindOf(base) == Kind::kFolder) {
      run.mergedFolders.insert(key);
    } else {
      CZorbPath folderSource(file.m_folder);
      if (LocalizeSource(folderSource, run.sourceRoot) != 0) return false;
      DirectoryPair pair{WithoutColon(folderSource), WithoutColon(base), true};
      if (!storedPerUser &&
          !handleDestinationFolderOrFileExist(run.yesToAll, pair, 0, CString(), CString()))
        return false;
      run.pairs[key] = pair;
    }
  }
  merged = run.mergedFolders.count(key) > 0;
  return true;
}

// An existing destination: asked about (unless the person said yes to
// all, or it is the extension's own), then made writable. False when the
// install stops.
bool CZorbPlexar::InstallExistingDestination(InstallRun& run, DestinationFolders& folders,
                                             const CZorbExtensionFile* file,
                                             const CZorbPath& destination, bool sourceIsFolder,
                                             bool inStore, bool storedPerUser) {
  auto fail = [&](const CString& text) {
    ShowError(text + u" " + Message(msg::kNotInstalled));
    return false;
  };
  const Kind existing = folders.KindOf(destination);
  if (existing == Kind::kNothing) return true;
  if (inStore) {
    if (!run.newInstall) run.skipped.insert(ToU16(destination));
    return true;
  }
  if (storedPerUser) return true;
  if (existing == Kind::kLink || existing == Kind::kUnknown)
    return fail(Message(msg::kExistingFile, Shown(destination)));
  // An empty folder's entry asks for nothing more than a folder standing
  // there: what the folder holds is neither replaced nor touched.
  if (existing == Kind::kFolder && file->m_isEmptyFolder != 0) return true;
  if (existing == Kind::kFolder && !sourceIsFolder) {
    // A file never takes the place of a host's folder.
    return fail(Message(msg::kExistingFolder, Shown(destination)));
  }
  if (existing == Kind::kFile && sourceIsFolder)
    return fail(Message(msg::kExistingFile, Shown(destination)));
  const bool folder = existing == Kind::kFolder;
  const std::u16string folded = folder ? std::u16string() : InstallRecordIndex::Fold(destination);
  // A file an earlier install of this extension left untouched is the
  // package's own, whatever its date says (looked at where it is asked
  // about, or where an enable finds the host's file).
  const bool looks = !folder && (!run.yesToAll || !run.newInstall);
  if (looks) (void)EarlierRecord(run);
  const bool untouched =
      looks && InstallRecord::ChangeSince(run.earlierIndex.StampOf(folded), destination) ==
                   InstallRecord::FileChange::kUnchanged;
  // The host's file an earlier install replaced, changed since a disable
  // gave it back (by the person or a host update): asked about as an
  // install asks, and then what stands there is what the removal gives
  // back.
  const bool keptChanged =
      !folder && !run.newInstall && !untouched && KeptHostFileChanged(run, destination);
  if (keptChanged && run.yesToAll) run.keptAnew.insert(folded);
  if (!run.yesToAll) {
    if (const std::optional<CString> question =
            ExistingItemQuestion(run, *file, destination, folder, folded, untouched, keptChanged)) {
      m_pUI->HideWaitCursor();
      const int answer = m_pUI->MessageBox(question->Get(), CZorbPlexarUI::kExistingItem, true);
      m_pUI->ShowWaitCursor();
      // The person may have changed the folders while asked.
      folders.Forget();
      if (answer == CZorbPlexarUI::kAnswerNo) {
        // The changed file stays the person's; the copy the first install
        // kept stays with the record.
        if (const InstalledItems::Replaced* kept =
                keptChanged ? run.earlierIndex.ReplacedAt(folded) : nullptr) {
          run.written.m_replaced.push_back(*kept);
          (void)run.writtenReplaced.AddReplaced(folded, kept->m_saved);
        }
        run.skipped.insert(ToU16(destination));
        return true;
      }
      if (answer == CZorbPlexarUI::kAnswerOverwriteAll)
        run.yesToAll = true;
      else if (answer != CZorbPlexarUI::kAnswerYes)
        return false;
      if (keptChanged) run.keptAnew.insert(folded);
    }
  }
  return MakeExistingDestinationWritable(*file, destination, folder);
}

std::optional<CString> CZorbPlexar::ExistingItemQuestion(InstallRun& run,
                                                         const CZorbExtensionFile& file,
                                                         const CZorbPath& destination, bool folder,
                                                         const std::u16string& folded,
                                                         bool untouched, bool keptChanged) {
  if (folder) return Message(msg::kExistingFolder, Shown(destination));
  CZorbDateTime existingTime;
  const bool dated = CZorbOS::GetFileDateTime(destination, existingTime);
  const int64_t mine = static_cast<int64_t>(run.packageTime.GetTime());
  const int64_t theirs = static_cast<int64_t>(existingTime.GetTime());
  const unsigned int id = !dated || untouched ||
                                  (theirs <= mine + InstallRecord::kArchiveTimeStep &&
                                   theirs >= mine - InstallRecord::kArchiveTimeStep)
                              ? msg::kExistingFileSame
                          : theirs > mine ? msg::kExistingFileNewer
                                          : msg::kExistingFileOlder;
  bool silent = id != msg::kExistingFileNewer && file.m_shared != 0;
  // The file another installed extension placed there is asked about by
  // that extension's name.
  CString placedBy;
  if (const OtherInstallRecords::Other* owner = OthersOf(run).OwnerOf(destination))
    placedBy = NameOfOther(owner->extension);
  // The host's file an earlier install of it replaced, given back by a
  // disable as it was kept: the person agreed to replace it then (not a
  // file another extension placed there since).
  if (!run.newInstall && placedBy.GetLength() == 0 && !keptChanged &&
      run.earlierIndex.ReplacedAt(folded) != nullptr)
    silent = true;
  // The installed version's own file, as it left it, and the host's file
  // it replaced, which its removal gave back: the update's takes its
  // place, as the person agreed to then.
  if (placedBy.GetLength() == 0 &&
      (run.handedOn.count(folded) > 0 ||
       InstallRecord::ChangeSince(run.updatedIndex.StampOf(folded), destination) ==
           InstallRecord::FileChange::kUnchanged))
    silent = true;
  if (silent) return std::nullopt;
  return placedBy.GetLength() > 0
             ? Message(msg::kExistingFileOfExtension, Shown(destination), placedBy)
             : Message(id, Shown(destination));
}

bool CZorbPlexar::MakeExistingDestinationWritable(const CZorbExtensionFile& file,
                                                  const CZorbPath& destination, bool folder) {
  platform::clearLastWriteError();
  if (folder) {
    const auto canUpdate = [&destination] { return CZorbOS::CanUpdateDirectory(destination); };
    if (!canUpdate() && !BusyHelper().RetryWhileHeld(canUpdate, destination, true)) return false;
    return true;
  }
  if (Contains(file.m_destination, u"$system")) return true;
  const auto canUpdate = [&destination] { return CZorbOS::CanUpdateFile(destination); };
  if (!canUpdate() && !BusyHelper().RetryWhileHeld(canUpdate, destination, false)) return false;
  return true;
}

bool CZorbPlexar::InstallFolderEntry(InstallRun& run, const ExtensionFileKey& key,
                                     const CString& destination) {
  const auto pair = run.pairs.find(key);
  if (pair == run.pairs.end()) {
    Log(Logger::kError, u"the package folder data are not consistent.", __LINE__);
    return true;
  }
  if (!pair->second.m_overwrite) return true;
  run.written.m_files.push_back(destination);
  if (run.copiedPairs.count(key)) return true;
  run.copiedPairs.insert(key);
  const CString target = pair->second.m_destination;
  std::vector<CString> made = MissingFolders(target);
  if (!ItemExists(target)) made.insert(made.begin(), WithoutColon(target));
  const CString parent = FolderOf(target);
  if (!EnsureFolderExists(parent)) {
    Log(Logger::kError, u"Can not create parent folder: " + ToU16(parent), __LINE__);
    return false;
  }
  if (!KeepReplacedHostFiles(run, pair->second.m_source, target)) return false;
  if (!RunStepWithRetry(
          // The contents fill the target: the files land where the
          // record names them, whatever the folders' names.
          new CInstallCopyDirectory(pair->second.m_source.Get(), target.Get(), /*move=*/false,
                                    false),
          target, true))
    return false;
  AppendCopiedFolders(pair->second.m_source, target, made);
  for (const CString& folder : made) run.written.m_folders.push_back(folder);
  return true;
}

bool CZorbPlexar::InstallEntryStep(InstallRun& run, const CZorbExtensionFile& file, bool checkHolds,
                                   CString& source, CString& destination, bool system, bool fonts,
                                   const std::vector<const CZorbExtensionFile*>& movable) {
  InstallRun::Checked* checked = checkHolds ? &run.checked.find(&file)->second : nullptr;
  std::vector<CString> made;
  CZorbExtensionInstallStep* step = nullptr;
  CInstallCopyFile* copy = nullptr;
  bool folder = false;
  // A plain file is told by its own entry; anything else is asked as before.
  // What the check found holds only where the entry leads where it did.
  if (checked != nullptr && (checked->source != source || checked->destination != destination))
    checked = nullptr;
  const bool plainFile = file.m_isEmptyFolder == 0 && ((checked != nullptr && checked->plainFile) ||
                                                       KindOf(source) == Kind::kFile);
  if (fonts) {
    made = MissingFolders(destination);
    step = new CInstallAddFontResource(source.Get(), destination.Get());
  } else if (!plainFile && (file.m_isEmptyFolder != 0 || CZorbOS::DirectoryExists(source))) {
    made = MissingFolders(destination);
    step = new CInstallCreateFolder(destination.Get());
    folder = true;
    if (!ItemExists(destination)) made.insert(made.begin(), WithoutColon(destination));
  } else {
    Kind standing = Kind::kUnknown;
    if (checked != nullptr && checked->inMissingFolder && run.missingFoldersHold)
      standing = Kind::kNothing;
    else if (!KeepReplacedHostFile(run, destination, &standing))
      return false;
    const bool own = !system && std::binary_search(movable.begin(), movable.end(), &file,
                                                   std::less<const CZorbExtensionFile*>());
    copy = new CInstallCopyFile(std::move(source), std::move(destination), system, own);
    if (standing == Kind::kNothing) copy->SetDestinationFoundEmpty();
    // The unpack folder goes whole when the install ends.
    if (own) copy->SetSourceInScratch();
    step = copy;
  }
  const CString& placed = copy != nullptr ? copy->GetDestination() : destination;
  if (!RunStepWithRetry(step, placed, folder)) return false;
  // The copy looked for the folders it had to make when it ran.
  if (copy != nullptr) made = copy->GetCreatedFolders();
  if (copy != nullptr && copy->Renamed() && checked != nullptr && checked->stamp)
    run.placedStamps.insert_or_assign(ToU16(placed), *checked->stamp);
  if (system) run.restart |= kRestartComputer;
  if (!folder) run.written.m_files.push_back(placed);
  for (CString& folderMade : made) run.written.m_folders.push_back(std::move(folderMade));
  return true;
}

bool CZorbPlexar::InstallFileSteps(InstallRun& run) {
  CString extensionName;
  run.loaded->GetName(extensionName);
  const bool storedPerUser = StoredPerUserAgain(run.newInstall, run.product, *run.loaded);
  const CString descriptionName = CZorbPath(run.description).GetFileName();
  // The files of an unpacked package are the operation's own.
  const std::vector<const CZorbExtensionFile*> movable =
      IsPackageKind(run.kind) && run.unpackFolder.GetLength()
          ? SourcesReadOnce(*run.loaded, descriptionName)
          : std::vector<const CZorbExtensionFile*>();
  // Entries kept as the person asked are not the extension's: a later
  // removal must not delete them.
  auto& entries = run.loaded->m_files.m_children;
  // One path a file, kept for the removal.
  run.written.m_files.reserve(run.written.m_files.size() + entries.size());
  // The listed paths only grow during the loop.
  CZorbExtensionPaths::PathMap::iterator lastPath = run.paths.m_files.end();
  for (auto it = entries.begin(); it != entries.end();) {
    auto* file = dynamic_cast<CZorbExtensionFile*>(*it);
    if (!file || !FileApplies(run, *file)) {
      ++it;
      continue;
    }
    if (file->m_fileType == extcode::kFileTypeWbxs) {
      if (file->m_wbxsId.GetLength() == 0)
        Log(Logger::kDebug, u"wbxs is is empty. source: " + ToU16(file->m_source), __LINE__);
      else
        run.paths.InsertWBXSId(file->m_wbxsId);
      ++it;
      continue;
    }
    if (file->m_fileType != extcode::kFileTypeOrdinary &&
        file->m_fileType != extcode::kFileTypePlugin) {
      ++it;
      continue;
    }
    ++run.progress;
    if (run.showProgress) m_pUI->UpdateProgress(run.progress);
    if (file->m_isResourceFile) {
      if (InsertResourceFileIntoExtensionPathFile(file, descriptionName, &run.paths,
                                                  run.sourceRoot) != 0)
        run.pathFile = false;
      ++it;
      continue;
    }
    // Bundles placed since may have made folders the tokens lead to.
    const auto known = run.checked.find(file);
    InstallRun::Checked* checked =
        known != run.checked.end() && StillWrittenAs(*file, known->second.writtenAs)
            ? &known->second
            : nullptr;
    // What the check worked out is read in place.
    const bool localized = checked != nullptr && run.bundles.empty();
    CZorbPath localSource, localDestination;
    if (!localized) {
      localSource = file->m_source;
      localDestination = file->m_destination;
      if (LocalizeFiles(localSource, localDestination, run.product, run.applicationFolder,
                        run.loaded, file->m_folder, file->GetWinExtension(), run.sourceRoot) != 0)
        return false;
    }
    // A file's copy takes these paths: nothing reads them after its step.
    CString& source = localized ? checked->source : localSource;
    CString& destination = localized ? checked->destination : localDestination;
    if (!run.skipped.empty() && run.skipped.count(ToU16(destination))) {
      it = entries.erase(it);
      delete file;
      continue;
    }
    ++it;
    const bool system = Contains(file->m_destination, u"$system");
    const bool fonts = Contains(file->m_destination, u"$fonts");
    if (file->m_fileType == extcode::kFileTypePlugin) {
      CZorbPath plugin;
      getPluginPath(file->m_source, file->m_folder, destination, destination, plugin);
      run.paths.InsertAbsoluteFilePath(plugin.GetLength() ? CString(plugin) : CString(destination),
                                       file->m_fileType, lastPath);
    } else {
      run.paths.InsertAbsoluteFilePath(destination, file->m_fileType, lastPath);
    }
    // A per-user copy installed again keeps the files it has.
    if (storedPerUser) continue;

    // Only an entry of a folder has a key of its folder.
    const std::optional<ExtensionFileKey> folderKey =
        file->m_folder.GetLength()
            ? std::optional<ExtensionFileKey>(ExtensionFileKey{
                  extensionName, FolderEntryTarget(file->m_source, file->m_folder, destination)})
            : std::nullopt;
    if (folderKey && !run.mergedFolders.count(*folderKey)) {
      if (!InstallFolderEntry(run, *folderKey, destination)) return false;
      continue;
    }
    if (!InstallEntryStep(run, *file, checked != nullptr, source, destination, system, fonts,
                          movable))
      return false;
  }
  return true;
}

CString CZorbPlexar::FolderEntryTarget(const CString& source, const CString& folder,
                                       const CString& destination) {
  // An entry that is the folder itself (an empty one, listed alone) lands
  // at its own destination, not in the folder above it.
  CString top = WithoutColon(source == folder ? destination : FolderOf(destination));
  handleOrignalDestination(source, folder, top);
  CString full, unused;
  getFullFolderPath(folder, folder, top, top, full, unused);
  return full;
}

const InstalledItems& CZorbPlexar::EarlierRecord(InstallRun& run) {
  if (!run.earlierRecordRead) {
    run.earlierRecordRead = true;
    (void)InstallRecord::Read(InstallRecordPath(run.product, run.loaded), run.earlierRecord);
    run.earlierIndex = InstallRecordIndex(run.earlierRecord);
  }
  return run.earlierRecord;
}

const OtherInstallRecords& CZorbPlexar::OthersOf(InstallRun& run) {
  if (!run.others) {
    run.others = std::make_unique<OtherInstallRecords>();
    CollectOtherRecords(run.product, run.loaded, *run.others);
  }
  return *run.others;
}

bool CZorbPlexar::KeepReplacedHostFile(InstallRun& run, const CString& destination, Kind* found) {
  const Kind kind = KindOf(destination);
  if (found != nullptr) *found = kind;
  if (kind != Kind::kFile) return true;
  const std::u16string folded = InstallRecordIndex::Fold(destination);
  if (run.writtenReplaced.KnowsReplaced(folded)) return true;
  (void)EarlierRecord(run);
  const InstalledItems::Replaced* earlier = run.earlierIndex.ReplacedAt(folded);
  // A file another installed extension placed is kept as that one's: the
  // removal of either then leaves the other's file, and the host's, where
  // they belong.
  const OtherInstallRecords::Other* owner = OthersOf(run).OwnerOf(destination);
  if (owner == nullptr) {
    // The host's file an earlier install kept stays kept (the file there
    // now is the host's again after a disable, or the extension's); what
    // an earlier install wrote where nothing stood is the extension's own.
    if (earlier != nullptr && earlier->m_owner.GetLength() == 0) {
      // Changed since a disable gave it back, and replaced with the
      // person's leave: what stands there now is the host's file.
      if (run.keptAnew.count(folded) > 0 &&
          !KeepHostFileAs(run, destination, ReplacedFilesFolder(run.product, run.loaded),
                          earlier->m_saved))
        return false;
      run.written.m_replaced.push_back(*earlier);
      (void)run.writtenReplaced.AddReplaced(folded, earlier->m_saved);
      return true;
    }
    if (earlier == nullptr && run.earlierIndex.HasFile(folded)) return true;
  }
  // Nor is the file of the version this install replaces, as it left it.
  if (owner == nullptr &&
      InstallRecord::ChangeSince(run.updatedIndex.StampOf(folded), destination) ==
          InstallRecord::FileChange::kUnchanged)
    return true;
  int next = std::max(run.earlierIndex.NextSavedNumber(), run.writtenReplaced.NextSavedNumber());
  const CString folder = ReplacedFilesFolder(run.product, run.loaded);
  if (folder.GetLength() == 0 || !EnsureFolderExists(folder)) {
    ShowError(Message(msg::kFolderNotCreated, Shown(folder)) + u" " + Message(msg::kNotInstalled));
    return false;
  }
  // A copy no record names any longer (the record was lost) is the host's
  // still: never written over. One the earlier record names takes what
  // stands there now.
  CString name;
  CString saved;
  if (earlier != nullptr) {
    name = earlier->m_saved;
    saved = WithColon(folder) + name;
  } else {
    for (;; ++next) {
      const std::string number = std::to_string(next);
      name = std::u16string(number.begin(), number.end()).c_str();
      saved = WithColon(folder) + name;
      if (!ItemExists(saved)) break;
    }
  }
  if (!KeepHostFileAs(run, destination, folder, name)) return false;
  run.written.m_replaced.push_back(
      {destination, name, owner != nullptr ? owner->recordName : CString()});
  (void)run.writtenReplaced.AddReplaced(folded, name);
  return true;
}

bool CZorbPlexar::KeepHostFileAs(InstallRun& run, const CString& destination, const CString& folder,
                                 const CString& name) {
  const CString saved = WithColon(folder) + name;
  platform::clearLastWriteError();
  if (!EnsureFolderExists(folder) ||
      m_transaction.Add(new CInstallCopyFile(destination.Get(), saved.Get(), false, false)) != 0 ||
      !MatchPermissions(destination, saved)) {
    // The host's own file, kept so that a removal gives it back.
    ShowError(CZorbBusyFileHelper::NotCopied(destination, saved, platform::lastWriteError()) +
              u" " + Message(run.newInstall ? msg::kNotInstalled : msg::kNotEnabled));
    return false;
  }
  return true;
}

bool CZorbPlexar::KeptHostFileChanged(InstallRun& run, const CString& destination) {
  const InstalledItems::Replaced* kept =
      run.earlierIndex.ReplacedAt(InstallRecordIndex::Fold(destination));
  if (kept == nullptr || kept->m_owner.GetLength() > 0 ||
      OthersOf(run).OwnerOf(destination) != nullptr)
    return false;
  return !StandsAsKept(destination,
                       WithColon(ReplacedFilesFolder(run.product, run.loaded)) + kept->m_saved);
}

bool CZorbPlexar::StandsAsKept(const CString& path, const CString& kept) {
  PermissionInfo standing;
  PermissionInfo copy;
  return SameFileBytes(path, kept) && CZorbOS::GetPermissionsImpl(path, &standing) &&
         CZorbOS::GetPermissionsImpl(kept, &copy) && (standing.mode & 07777) == (copy.mode & 07777);
}

bool CZorbPlexar::KeepReplacedHostFiles(InstallRun& run, const CString& source,
                                        const CString& target) {
  if (KindOf(target) != Kind::kFolder) return true;
  return WalkBeside(source, target, [this, &run](const CString& at, bool folder) {
    return folder || KeepReplacedHostFile(run, at);
  });
}

// ---------------------------------------------------------------------------
// Configuration changes
// ---------------------------------------------------------------------------

bool CZorbPlexar::InstallConfigChanges(InstallRun& run) {
  const CZorbPlexarUI::OperationType operation =
      run.newInstall ? CZorbPlexarUI::kInstall : CZorbPlexarUI::kEnable;
  m_pUI->ShowWaitCursor();
  CString error;
  const OtherExtensionsScope others(*this, run.product, run.loaded);
  // What an enable remembers of the host's nodes, it remembers anew.
  // An enable may put its items into what the others' records hold of the
  // host's nodes they took out: those records are written again.
  std::vector<std::pair<const CZorbExtension*, CString>> othersRecords;
  if (!run.newInstall) {
    run.nodeRecords = NodeRecordsOf(*run.loaded);
    for (const CZorbExtension* other : run.product->m_otherExtensions)
      if (other != nullptr) othersRecords.emplace_back(other, NodeRecordsOf(*other));
  }
  int result = run.product->ProcessConfigChanges(&GetSteps(), m_pUI, run.loaded, error, operation);
  if (result == 0)
    result = run.product->ProcessHelpChanges(&GetSteps(), m_pUI, run.loaded, error, operation);
  m_pUI->HideWaitCursor();
  if (result != 0 && error.GetLength()) ShowError(error + u" " + Message(msg::kNotInstalled));
  if (result != 0) return false;
  for (const auto& [other, records] : othersRecords) {
    if (NodeRecordsOf(*other) == records) continue;
    CString failure;
    if (!WriteOthersNodeRecords(run.product, *other, failure)) {
      if (failure.GetLength() > 0) ShowError(failure + u" " + Message(msg::kNotEnabled));
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// The copies of the description and the commit
// ---------------------------------------------------------------------------

bool CZorbPlexar::InstallDescriptionCopies(InstallRun& run) {
  if (!InstallWorkingCopies(run) || !InstallProductCopy(run) || !InstallPathAndPluginFiles(run) ||
      !InstallStoreCopies(run) || !InstallRecord(run))
    return false;
  InstallListed(run);
  return true;
}

// A copy of the description that could not be written: which, and why.
// One that would be larger than the program reads is never written: the
// extension would stand installed but could be neither listed nor removed.
bool CZorbPlexar::DescriptionCopyNotWritten(const InstallRun& run, int result,
                                            const CString& path) {
  if (result == CZorbXmlFile::kSaveTooLarge) {
    const std::string megabytes =
        std::to_string(CZorbExtensionXMLParser::kMaxDescriptionBytes >> 20);
    ShowError(Message(msg::kDescriptionCopyTooLarge, Shown(run.path), FromUtf8(megabytes)) + u" " +
              Message(msg::kNotInstalled));
  } else {
    ShowError(CZorbBusyFileHelper::NotWritable(path, platform::lastWriteError()) + u" " +
              Message(msg::kNotInstalled));
  }
  return false;
}

bool CZorbPlexar::InstallWorkingCopies(InstallRun& run) {
  CZorbExtension& extension = *run.loaded;
  const CZorbPath description(run.description);
  CZorbPath working = description;
  if (IsPackageKind(run.kind)) {
    working.SetExtension(u"kxi_brio");
  } else {
    CZorbPath folder;
    if (createTempInstallPath(description.GetFileName(), folder) != 0) return false;
    run.temporaryInstallFolder = folder;
    working = CString(folder) + description.GetFileName();
    working.SetExtension(u"kxi_brio");
  }
  extension.m_path = working;
  extension.m_packageType = IsPackageKind(run.kind) ? run.kind : kPackageKxp;
  // Disable and enable find the kept package by the kind the copy records.
  extension.m_writePackageType = IsPackageKind(run.kind);
  const bool wasTimeSet = extension.m_installTimeSet;
  if (run.newInstall && StampsInstallTime(run.product, extension)) {
    extension.m_installTime.ResetToNow();
    extension.m_installTimeSet = true;
  }
  platform::clearLastWriteError();
  // A new install writes the description with its changes too (below, or
  // the store's copy of a package's): both come from one pass over the
  // tree, which nothing changes in between.
  const int saved = run.newInstall ? extension.SaveWithoutConfigChangeSection(working, run.fullText)
                                   : extension.SaveWithoutConfigChangeSection(working);
  extension.m_installTimeSet = wasTimeSet;
  if (saved != 0) return DescriptionCopyNotWritten(run, saved, working);
  CString fullDescription = run.description;
  if (!IsPackageKind(run.kind) && run.newInstall) {
    CZorbPath full = working;
    full.SetExtension(u"kxi");
    platform::clearLastWriteError();
    const int result = extension.SaveBuilt(full, std::move(run.fullText));
    if (result != 0) return DescriptionCopyNotWritten(run, result, full);
    extension.m_path = working;
    fullDescription = full;
  }
  run.workingDescription = working;
  run.fullDescription = fullDescription;
  return true;
}

bool CZorbPlexar::InstallProductCopy(InstallRun& run) {
  const CZorbPath description(run.description);
  const CString& fullDescription = run.fullDescription;
  CString extensionsFolder;
  run.product->GetExtensionsFolder(extensionsFolder);
  if (extensionsFolder.GetLength()) {
    const CString copy = WithColon(extensionsFolder) + description.GetFileName();
    run.productCopy = copy;
    platform::clearLastWriteError();
    if (m_transaction.Add(new CInstallCopyFile(fullDescription.Get(), copy.Get(), false, false)) !=
        0) {
      ShowError(CZorbBusyFileHelper::NotCopied(fullDescription, copy, platform::lastWriteError()) +
                u" " + Message(msg::kNotInstalled));
      return false;
    }
  }
  return true;
}

bool CZorbPlexar::InstallPathAndPluginFiles(InstallRun& run) {
  CZorbExtension& extension = *run.loaded;
  CString store;
  getPXStoreFromProductOrPlexo(run.product, store);
  CZorbPath base = store + CZorbPath(run.description).GetFileName();
  base.SetExtension(nullptr);
  run.store = store;
  run.storeBase = base;
  if (run.pathFile) {
    const CString pathFile = CString(base) + u".kxi_path";
    run.paths.m_path = pathFile;
    if (m_transaction.Add(new CInstallCreateExtensionPathFile(&run.paths, pathFile)) != 0)
      Log(Logger::kDebug, u"Failed to create file " + ToU16(pathFile), __LINE__);
  }
  m_pUI->HideWaitCursor();
  if (run.showProgress) m_pUI->HideProgress();

  if (run.product->m_pluginConfigFile.GetLength() &&
      extension.m_pluginManagerType != extcode::kPluginSettingUnset) {
    const CZorbExtensionPaths& paths = run.paths;
    CZorbProduct* product = run.product;
    auto update = [this, &extension, product, &paths] {
      return updatePluginFile(&extension, product, paths, true);
    };
    if (m_transaction.Add(new CInstallGuardedChange(product->m_pluginConfigFile, update)) != 0) {
      ShowError(Message(msg::kPluginFileNotUpdated) + u" " +
                Message(run.newInstall ? msg::kNotInstalled : msg::kNotEnabled));
      return false;
    }
  }
  return true;
}

bool CZorbPlexar::InstallStoreCopies(InstallRun& run) {
  if (!run.newInstall) {
    // The store's copy is left as it stands, but for the host's nodes,
    // which the enable found as they stand now (the person may have
    // edited them while it was disabled): its removal gives those back.
    CString failure;
    if (run.nodeRecords && *run.nodeRecords != NodeRecordsOf(*run.loaded) &&
        !WriteNodeRecords(*run.loaded, CString(run.storeBase) + u".kxi", failure)) {
      ShowError(failure + u" " + Message(msg::kNotEnabled));
      return false;
    }
    return true;
  }
  CZorbExtension& extension = *run.loaded;
  const CString& store = run.store;
  const CString& base = run.storeBase;
  const CZorbPath working(run.workingDescription);
  // The kind the package's name gave; a bare description is kept as a KXP.
  const bool yxp = run.kind == kPackageYxp;
  const CString packageCopy = CString(base) + (yxp ? u".yxp" : u".kxp");
  const CString otherPackage = CString(base) + (yxp ? u".kxp" : u".yxp");
  // The store's copy of a package's description records the package's
  // kind: a later disable or enable finds the kept package by it. The
  // host's copy keeps the author's bytes.
  CString storeDescription = run.fullDescription;
  if (IsPackageKind(run.kind)) {
    CZorbPath recorded = working;
    recorded.SetExtension(u"kxi_kind");
    platform::clearLastWriteError();
    const int result = extension.SaveBuilt(recorded, std::move(run.fullText));
    if (result != 0) return DescriptionCopyNotWritten(run, result, recorded);
    extension.m_path = working;
    storeDescription = recorded;
  }
  // A bare description is kept as a package made of it and its files:
  // the store's copies are all an enable has once its folder is gone.
  CString package = run.package;
  if (!IsPackageKind(run.kind) && !MakeKeptPackage(run, packageCopy, package)) return false;
  const CString copies[3][2] = {{package, packageCopy},
                                {working, CString(base) + u".kxi_brio"},
                                {storeDescription, CString(base) + u".kxi"}};
  if (!EnsureFolderExists(store)) return false;
  for (const auto& [from, to] : copies) {
    platform::clearLastWriteError();
    if (m_transaction.Add(new CInstallCopyFile(from.Get(), to.Get(), false, false)) != 0) {
      // The package is among them: the message names what was copied,
      // where, and why it failed.
      ShowError(CZorbBusyFileHelper::NotCopied(from == package ? run.path : from, to,
                                               platform::lastWriteError()) +
                u" " + Message(msg::kNotInstalled));
      return false;
    }
    run.storeCopies.push_back(to);
  }
  if (CZorbOS::FileExists(otherPackage)) {
    Log(Logger::kError, u"Same yxp and kxp exists. File: " + ToU16(otherPackage), __LINE__);
    if (m_transaction.Add(new CInstallDeleteFile(otherPackage.Get())) != 0) return false;
  }
  return true;
}

bool CZorbPlexar::InstallRecord(InstallRun& run) {
  CZorbExtension& extension = *run.loaded;
  const CString& base = run.storeBase;
  // What this install placed, so that a removal takes only that, and how
  // each file and description copy looked when it was left. The copies are
  // dated after the commit, with the times chosen here.
  run.storeTime.ResetToNow();
  const CString storeCopy = CString(base) + u".kxi";
  // A re-install leaves the store's copy as it stands.
  const std::vector<InstallRecord::StampedFile> stamps = InstallRecord::StampFiles(
      run.written.m_files, run.newInstall ? nullptr : &storeCopy, &run.placedStamps);
  run.written.m_stamps.clear();
  auto stampDatedCopy = [&run](const CString& path, time_t date) {
    InstalledItems::Stamped stamped;
    stamped.m_path = path;
    if (!CZorbOS::GetFileStamp(path, stamped.m_stamp)) return;
    stamped.m_stamp.seconds = date;
    stamped.m_stamp.nanoseconds = 0;
    run.written.m_stamps.push_back(std::move(stamped));
  };
  if (run.productCopy.GetLength()) stampDatedCopy(run.productCopy, run.packageTime.GetTime());
  if (run.newInstall) stampDatedCopy(storeCopy, run.storeTime.GetTime());
  platform::clearLastWriteError();
  const CString record = InstallRecordPath(run.product, &extension);
  if (InstallRecord::Write(m_transaction, record, run.written, stamps) != 0) {
    // A cancel refused the record's step: nothing failed to be written.
    if (!CZorbInstallTransaction::CancelRequested())
      ShowError(CZorbBusyFileHelper::RecordNotWritten(record, platform::lastWriteError()) + u" " +
                Message(msg::kNotInstalled));
    return false;
  }
  return true;
}

void CZorbPlexar::InstallListed(InstallRun& run) {
  CZorbExtension& extension = *run.loaded;
  const CString& base = run.storeBase;
  // Nothing fails past here: the lists change and the steps are released.
  // The listed extension is the store's copy, as a later load reads it: the
  // working copy goes with the unpack folder.
  if (run.newInstall) extension.m_path = CString(base) + u".kxi";
  if (run.newInstall) {
    if (m_ownProduct) {
      CZorbExtension* copy = extension.Clone();
      copy->SetEnabled(false);
      AddExtension(m_ownProduct, copy);
    }
    for (CZorbProduct* other : m_products) {
      if (!other || other == run.product) continue;
      CString otherName, family;
      other->GetName(otherName);
      other->GetProductFamily(family);
      for (CZorbXmlObject* child : extension.m_products.m_children) {
        const CZorbExtensionProduct* requirement =
            dynamic_cast<const CZorbExtensionProduct*>(child);
        if (!requirement || !(requirement->m_primary || requirement->m_required)) continue;
        const bool named = requirement->m_name.GetLength()
                               ? requirement->m_name == otherName
                               : requirement->m_familyName.CompareNoCase(family.Get()) == 0;
        if (!named || !isPlatformStatified(requirement->m_platform)) continue;
        if (!m_pUI->Supports(otherName, requirement->m_name, requirement->m_version,
                             requirement->m_maxVersion, requirement->m_minVersionOpen,
                             requirement->m_maxVersionOpen, requirement->m_bit))
          continue;
        CZorbExtension* copy = extension.Clone();
        copy->SetEnabled(false);
        if (StampsInstallTime(other, *copy)) copy->m_installTimeSet = true;
        AddExtension(other, copy);
        break;
      }
    }
  }
  extension.SetEnabled(true);
  if (StampsInstallTime(run.product, extension)) extension.m_installTimeSet = true;
  AddExtension(run.product, &extension);
  run.loadedOwnedByList = true;
  run.scope->Commit(CZorbInstallTransaction::Order::kFirstToLast);
  run.result = &extension;
}

// ---------------------------------------------------------------------------
// Rolling back or tidying up, and what is told after the commit
// ---------------------------------------------------------------------------

void CZorbPlexar::InstallRollBackAndTidy(InstallRun& run, bool installed) {
  // Hiding shows the progress full: a failed install has told why instead.
  if (run.showProgress && installed) m_pUI->HideProgress();
  if (!installed) {
    run.scope->Rollback(m_pUI);
    if (run.replaced) *run.replaced = nullptr;
    if (run.extension && run.originalExtension) *run.extension = *run.originalExtension;
  }
  if (run.loaded && run.loaded != run.extension && !run.loadedOwnedByList) delete run.loaded;
  if (!installed) run.loaded = nullptr;
  for (const CString& folder : {run.unpackFolder, run.temporaryInstallFolder, run.packageFolder}) {
    if (folder.GetLength() && !CZorbOS::DeleteDirectoryWithoutRollback(folder, true))
      Log(Logger::kDebug, u"Can't delete folder " + ToU16(folder), __LINE__);
  }
  if (run.temporaryFolder.GetLength() &&
      !CZorbOS::DeleteDirectoryWithoutRollback(run.temporaryFolder, true))
    Log(Logger::kDebug, u"Can't delete folder " + ToU16(run.temporaryFolder), __LINE__);
}

void CZorbPlexar::InstallStampAndNotify(InstallRun& run) {
  for (const CString& copy : run.storeCopies)
    if (!CZorbOS::SetFileDateTime(copy, run.storeTime))
      Log(Logger::kDebug, u"Can't stamp " + ToU16(copy), __LINE__);
  if (run.productCopy.GetLength() && !CZorbOS::SetFileDateTime(run.productCopy, run.packageTime))
    Log(Logger::kDebug, u"Can't stamp " + ToU16(run.productCopy), __LINE__);
  CString name;
  run.result->GetName(name);
  // Told now, or after the commit of an operation that runs this install.
  CString notice;
  CZorbPlexarUI::MessageSource noticeSource;
  bool refresh = false;
  const bool running = run.product->IsRunning();
  if (running) {
    if (run.result->m_requiresRestart || run.product->RequiresRestart(run.result, true))
      run.restart |= kRestartHost;
    if (!run.quiet && (run.restart & (kRestartHost | kRestartComputer))) {
      if (run.restart & kRestartComputer) {
        notice = Message(msg::kRestartComputer, name);
        noticeSource = {msg::kRestartComputer, {name}};
      } else {
        CString display;
        run.product->GetDisplayName(display);
        notice.Format(platform::RuntimeFormat(Message(msg::kRestartHost).Get()), name, display);
        noticeSource = {msg::kRestartHost, {name, display}};
      }
    }
    refresh = notice.GetLength() == 0;
  } else if (!run.quiet && (run.restart & kRestartComputer)) {
    notice = Message(msg::kRestartComputer, name);
    noticeSource = {msg::kRestartComputer, {name}};
  }
  CString hostNotice;
  const bool notify = run.product->m_needOperationNotification;
  if (notify)
    populateNotificationByExtensionAndProduct(
        run.result, static_cast<NotificationOperation>(run.notification), hostNotice);
  CZorbProduct* product = run.product;
  WhenCommitted([this, product, notice, noticeSource, refresh, running, notify, hostNotice,
                 relaunch = run.relaunch] {
    if (notice.GetLength() > 0) {
      if (running) m_pUI->SetProgressCount(95);
      m_pUI->MessageBoxFor(noticeSource, notice.Get(), CZorbPlexarUI::kNotice, false);
    }
    if (refresh) product->Refresh();
    if (notify) SendAKMessageToProduct(product, hostNotice);
    if (relaunch) launchPointProduct(product);
  });
}
