// Migration: extension packages that earlier installers left in a host's
// preferred folder are recorded as installed for that host, and the
// packages are moved aside so that they are not migrated twice.
#include <string>

#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionPaths.h"
#include "foundation/AppGlobals.h"
#include "foundation/CZorbDateTime.h"
#include "foundation/CZorbFileFinder.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbString.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "package/CZorbPackageUtility.h"
#include "products/CZorbProduct.h"
#include "transaction/CInstallCopyFile.h"
#include "transaction/CInstallDeleteFile.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/CZorbPlexarUI.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;

namespace {

// Progress is counted in hundredths of a product.
constexpr int kProgressPerProduct = 100;
// Failed packages named in the message; more are shown as "...".
constexpr int kNamedFailures = 10;
// The subfolder of the preferred folder that takes a copy of each migrated package, once its
// original is deleted.
constexpr char16_t kRemovedFolder[] = u"REMOVED";

using logging::Log;

std::u16string Quoted(const CString& path) {
  return u"\"" + ToU16(path) + u"\"";
}

CString WithExtension(const CString& path, const char16_t* extension) {
  CZorbPath out = path;
  out.SetExtension(extension);
  return out;
}

// In suppress mode, the progress updates are skipped; the not-migrated notice still goes out.
bool Suppressed() {
  return g_isInSuppressMode.load();
}

}  // namespace

// Returns how many extensions were recorded across all hosts. Progress runs from 0 to
// m_importCount × 100; for example, 3 imports give 300. The first eligible host moves the bar to 1
// to show that work began. The bar is set to full only when something was recorded.
int CZorbPlexar::migrateExtensionsFromProductsPreferredFolders() {
  if (m_importCount <= 0) return 0;
  MigrationRun run;
  const int total = m_importCount * kProgressPerProduct;
  if (m_pUI) m_pUI->SetProgressCount(total);
  bool first = true;
  for (CZorbProduct* product : m_products) {
    // Cancelled: the package being migrated was rolled back; no other
    // starts.
    if (CZorbInstallTransaction::CancelRequested()) break;
    // Only hosts that initialized, are installed and are flagged for migration are handled.
    if (product == nullptr || !product->IsAKInitializeSuccess() || !product->IsInstalled() ||
        !product->m_needsMigration)
      continue;
    if (first && m_pUI && !Suppressed()) m_pUI->UpdateProgress(1);
    first = false;
    (void)migrateExtensionsFromProductPreferredFolder(run, product);
  }
  if (run.extensions > 0 && m_pUI && !Suppressed()) m_pUI->UpdateProgress(total);
  return run.extensions;
}

// Returns true when at least one package of this host migrated. Failures are gathered into one
// notice instead of stopping the loop.
bool CZorbPlexar::migrateExtensionsFromProductPreferredFolder(MigrationRun& run,
                                                              CZorbProduct* product) {
  if (product == nullptr || product->m_preferredExtensionFolder.GetLength() == 0) return false;
  const CString preferred = product->m_preferredExtensionFolder;
  // The packages by the kind their names give, KXP ones first.
  CZorbTypedVector<CString> packages;
  CZorbTypedVector<CString> yxpPackages;
  {
    const CString folder = WithColon(preferred);
    CZorbFileFinder finder;
    for (bool found = finder.FindFirst(folder + u"*.*"); found; found = finder.FindNext()) {
      if (finder.IsFolder()) continue;
      const CString name = finder.GetFileName();
      const int kind = CZorbPackageUtility::getPackageTypeOfFileName(name);
      // Files of other kinds in the folder are ignored.
      if (kind == kPackageKxp) packages.push_back(folder + name);
      if (kind == kPackageYxp) yxpPackages.push_back(folder + name);
    }
  }
  packages.insert(packages.end(), yxpPackages.begin(), yxpPackages.end());

  // With an empty store, no migration is tried, so every package counts as failed.
  CString store;
  getPXStoreFromProductOrPlexo(product, store);
  CString hostFolder;
  product->GetExtensionsFolder(hostFolder);

  bool migrated = false;
  int failures = 0;
  CString failed;
  const int count = static_cast<int>(packages.size());
  // Starts at 1, so the first success reports one package of this host done.
  int done = 1;
  for (const CString& package : packages) {
    if (CZorbInstallTransaction::CancelRequested()) break;
    if (store.GetLength() > 0 &&
        migrateExtensionFromExtensionFile(run, package, store, hostFolder, product)) {
      if (run.extensions > 0 && m_pUI && !Suppressed())
        m_pUI->UpdateProgress((run.products * count + done) * kProgressPerProduct / count);
      ++done;
      migrated = true;
      continue;
    }
    // A cancel is no failure of the package's.
    if (CZorbInstallTransaction::CancelRequested()) break;
    ++failures;
    // The first ten failures are named, the eleventh adds "..." once, and later ones add nothing.
    if (failures <= kNamedFailures)
      failed += NameOf(package) + u", ";
    else if (failures == kNamedFailures + 1)
      failed += u"..., ";
  }
  // Counted even when nothing migrated, so the next host's progress starts after this host's
  // share.
  ++run.products;

  if (failed.GetLength() > 0) {
    // Drops the trailing ", " left by the last name.
    failed.Delete(failed.GetLength() - 2, 2);
    CString name;
    product->GetDisplayName(name);
    CString format;
    CString text;
    if (format.LoadString(msg::kNotMigrated))
      text.Format(platform::RuntimeFormat(format.Get()), failed, name);
    Log(Logger::kError, u"Packages not migrated: " + ToU16(failed), __LINE__);
    // In suppress mode too: the UI writes it on standard error.
    if (m_pUI) m_pUI->MessageBox(text.Get(), CZorbPlexarUI::kNotice, false);
  }
  return migrated;
}

// Returns true at once when the store already holds the same package file with an equal timestamp.
// Otherwise it unpacks the package into a temporary folder and runs migrateFiles as one
// transaction, committed on success and rolled back on failure.
bool CZorbPlexar::migrateExtensionFromExtensionFile(MigrationRun& run, const CString& package,
                                                    const CString& store,
                                                    const CString& hostExtensionsFolder,
                                                    CZorbProduct* product) {
  // The store holds this very package: it was migrated before.
  const CString stored = WithColon(store) + NameOf(package);
  CZorbDateTime storedStamp;
  CZorbDateTime packageStamp;
  if (CZorbOS::FileExists(stored) && CZorbOS::GetFileDateTime(stored, storedStamp) &&
      CZorbOS::GetFileDateTime(package, packageStamp) && storedStamp == packageStamp)
    return true;

  CZorbPath unpackFolder;
  if (createTempInstallPath(NameOf(package), unpackFolder) != 0) {
    Log(Logger::kError, u"Create tmp path: " + Quoted(package) + u" failed", __LINE__);
    return false;
  }
  int type = 0;
  if (!UnpackFile(package, unpackFolder, type)) return false;

  // The description sits in the unpack folder under the package's name with the kxi extension.
  const CZorbPath description = WithExtension(unpackFolder + NameOf(package), u"kxi");
  bool ok = false;
  {
    // Whether a host runs is asked once in the operation.
    CZorbOS::RunningAnswerScope runningAnswers;
    // Every step that migrateFiles adds to m_transaction belongs to this scope: on commit the
    // steps are finished last to first, and on failure they are undone.
    CZorbInstallTransaction::Scope scope(m_transaction,
                                         CZorbOperationJournal::Label(u"migration of", package));
    ok = migrateFiles(run, store, unpackFolder, description, CZorbPath(package),
                      CZorbPath(hostExtensionsFolder), product, type);
    if (ok)
      scope.Commit(CZorbInstallTransaction::Order::kLastToFirst);
    else
      (void)scope.Rollback(m_pUI);
  }
  // The scope has closed by now, so the unpacked files are no longer needed. They are removed
  // directly rather than as a step, and a failure is only logged.
  if (!CZorbOS::DeleteDirectoryWithoutRollback(WithoutColon(unpackFolder), true))
    Log(Logger::kDebug, u"Can't delete folder " + ToU16(unpackFolder), __LINE__);
  return ok;
}

// Adds the steps in this order: drop older stored copies, copy the description, its converted form
// and the package into the store, copy the package into REMOVED and delete it, copy the
// description to the host folder, then record the plugins. It also returns true when the stored
// description is already as new.
bool CZorbPlexar::migrateFiles(MigrationRun& run, const CString& store,
                               const CZorbPath& unpackFolder, const CZorbPath& description,
                               const CZorbPath& package, const CZorbPath& hostExtensionsFolder,
                               CZorbProduct* product, int packageType) {
  if (product == nullptr) return false;
  const CString converted = WithExtension(description, u"kxi_brio");

  CZorbDateTime stamp;
  // The package's timestamp is read first, since the stored description is later given it.
  if (!CZorbOS::GetFileDateTime(package, stamp)) {
    Log(Logger::kError, u"Can't get time stamp for kxp/yxp file: " + ToU16(package), __LINE__);
    return false;
  }
  if (!CZorbOS::CopyFile(description, converted)) {
    Log(Logger::kError, u"KXI file copied to : " + Quoted(converted) + u" failed.", __LINE__);
    return false;
  }

  CZorbExtension extension;
  if (!LoadMigratedDescription(description, extension)) return false;
  // The package type is written into the saved descriptions.
  extension.m_writePackageType = true;
  extension.m_packageType = packageType;

  const CString folder = WithColon(store);
  const CString storedDescription = folder + NameOf(description);
  const CString storedConverted = folder + NameOf(converted);
  const CString storedPackage = folder + NameOf(package);
  // Empty when the host reports no extensions folder; then no copy is made for the host.
  const CString host = hostExtensionsFolder.GetLength() > 0
                           ? WithColon(hostExtensionsFolder) + NameOf(description)
                           : CString();

  // remove and copy only add steps to the transaction, where 0 means the step was accepted; a
  // refused step is logged and fails the migration.
  auto remove = [this](const CString& path) {
    if (m_transaction.Add(new CInstallDeleteFile(path)) == 0) return true;
    Log(Logger::kDebug, u"Failed to delete file " + ToU16(path), __LINE__);
    return false;
  };
  auto copy = [this](const CString& from, const CString& to) {
    if (m_transaction.Add(new CInstallCopyFile(from, to, false, false)) == 0) return true;
    Log(Logger::kDebug, u"file: " + ToU16(to) + u"failed to copy ", __LINE__);
    return false;
  };

  if (CZorbOS::FileExists(storedDescription)) {
    CZorbExtension installed;
    // A stored description that fails to load counts as older, so it is replaced.
    if (installed.LoadWithLoadResourceFlagAndCheck(storedDescription, true, nullptr, nullptr) ==
            0 &&
        !checkWhetherNeedUpdate(extension, installed)) {
      // As new as what the host has already: nothing to record.
      Log(Logger::kError,
          u"existed destinated file : " + Quoted(storedDescription) + u" failed to delete.",
          __LINE__);
      return true;
    }
    if (!remove(storedDescription)) return false;
  }

  // The converted copy is saved without the config change section; the description itself is then
  // saved in full.
  if (extension.SaveWithoutConfigChangeSection(converted) != 0) {
    Log(Logger::kError, u"Extension file : " + Quoted(converted) + u" failed to save.", __LINE__);
    return false;
  }
  if (extension.Save(description) != 0) {
    Log(Logger::kError, u"Extension file : " + Quoted(description) + u" failed to save.", __LINE__);
    return false;
  }

  // Stale copies are deleted before the new ones are copied in; an empty host path is skipped.
  for (const CString& old : {storedPackage, storedConverted, host})
    if (old.GetLength() > 0 && CZorbOS::FileExists(old) && !remove(old)) return false;

  if (!copy(description, storedDescription)) return false;
  // A failure to set the time is only logged.
  if (!CZorbOS::SetFileDateTime(storedDescription, stamp))
    Log(Logger::kDebug, u"Can't set the time of " + ToU16(storedDescription), __LINE__);
  if (!copy(converted, storedConverted) || !copy(package, storedPackage)) return false;

  // The package moves aside, so the next migration passes it over.
  const CString removed = WithColon(product->m_preferredExtensionFolder) + kRemovedFolder;
  // The REMOVED folder is created when it is missing.
  if (!CZorbOS::DirectoryExists(removed) && !EnsureFolderExists(removed)) return false;
  if (!copy(package, WithColon(removed) + NameOf(package))) return false;
  // A refused delete of the original package is only logged; the migration still goes on.
  if (m_transaction.Add(new CInstallDeleteFile(package)) != 0)
    Log(Logger::kDebug, u"Failed to delete file " + ToU16(package), __LINE__);

  if (host.GetLength() > 0 && !copy(storedDescription, host)) return false;

  return RecordMigratedPlugins(run, product, extension, storedDescription, unpackFolder);
}

// Fails on a non-zero load result and also on any reported error. Only the first error is logged.
bool CZorbPlexar::LoadMigratedDescription(const CZorbPath& description, CZorbExtension& extension) {
  CZorbTypedList<CZorbString> errors;
  const int loaded =
      extension.LoadWithLoadResourceFlagAndCheck(description, true, &errors, nullptr);
  if (loaded != 0) {
    Log(Logger::kError, u"Extension file : " + Quoted(description) + u" failed to load.", __LINE__);
    return false;
  }
  if (!errors.empty()) {
    CString first;
    getFirstErrorMsg(errors, first);
    Log(Logger::kError,
        u"Extension file : " + Quoted(description) + u" failed to load. " + ToU16(first), __LINE__);
    return false;
  }
  return true;
}

bool CZorbPlexar::RecordMigratedPlugins(MigrationRun& run, CZorbProduct* product,
                                        CZorbExtension& extension, const CString& storedDescription,
                                        const CZorbPath& unpackFolder) {
  // The path file is written outside the steps: one made here goes again
  // when the steps are rolled back.
  const CString pathFile = WithExtension(storedDescription, u"kxi_path");
  // Only a path file that this run created is discarded on failure; one that existed before is
  // kept.
  const bool hadPathFile = ItemExists(pathFile);
  CZorbExtensionPaths plugins;
  // The description's sources lie in the unpacked package.
  if (!checkAndGenerateKXIPathFile(product, &extension, CZorbPath(pathFile), &plugins,
                                   unpackFolder)) {
    if (!hadPathFile) (void)DiscardFile(pathFile);
    return false;
  }
  // Counted once the path file is generated, even when updatePluginFile fails afterwards.
  ++run.extensions;
  if (updatePluginFile(&extension, product, plugins, true)) return true;
  if (!hadPathFile) (void)DiscardFile(pathFile);
  return false;
}
