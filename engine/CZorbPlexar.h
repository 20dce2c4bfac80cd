#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/ChosenFolders.h"
#include "engine/InstallRequest.h"
#include "engine/OperationRequests.h"
#include "engine/OperationResult.h"
#include "foundation/CString.h"
#include "foundation/CZorbMapComparators.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbPath.h"
#include "foundation/CZorbString.h"
#include "foundation/CZorbTypedList.h"
#include "foundation/CZorbTypedMap.h"
#include "foundation/CZorbTypedVector.h"
#include "foundation/CZorbVersionNumber.h"
#include "foundation/MessageIds.h"
#include "package/CZorbPackageUtility.h"
#include "platform/os/FileRef.h"
#include "transaction/CZorbBusyFileHelper.h"
#include "transaction/CZorbInstallTransaction.h"
#include "transaction/StepFiles.h"

class CZorbExtension;
class CZorbExtensionFile;
class CZorbExtensionInstallStep;
class CZorbDateTime;
class CZorbExtensionPaths;
class CZorbExtensionProduct;
class CZorbPlexarUI;
class DestinationFolders;
class CZorbProduct;
class OtherInstallRecords;
struct InstalledItems;
namespace testsupport {
struct EngineAccess;
}

// The extension engine: it opens packages, has their signatures checked and
// carries out the operations on extensions for the commands. Its sources
// are split by area, and each section below names the files that hold it:
// CZorbPlexar.cpp (the object, start-up, the registry, messages),
// CZorbPlexarMakers.cpp (host objects by name, from CZorbHostLines.cpp),
// CZorbPlexarUnpack.cpp (packages, bundles, signatures),
// CZorbPlexarTokens.cpp (tokens, sources and destinations),
// CZorbPlexarFiles.cpp (temporary folders), CZorbPlexarSteps.cpp (the
// transaction, busy files), CZorbPlexarHelpers.cpp (file and folder
// helpers), CZorbPlexarRunning.cpp (running hosts, notifications),
// CZorbPlexarStores.cpp (stores, path files, plug-in files),
// CZorbPlexarConfigFiles.cpp (the hosts' configuration files),
// CZorbPlexarLists.cpp (the installed-extension lists),
// CZorbPlexarInstallHosts.cpp (an install on any host: the first attempt,
// then one per other requirement or host of the family),
// CZorbPlexarInstall.cpp, CZorbPlexarInstallChecks.cpp and
// CZorbPlexarInstallFiles.cpp (the install: an InstallRequest carried out
// in phases over an InstallRun, CZorbPlexarInstallRun.h),
// CZorbPlexarKeptPackage.cpp (the package the store keeps for an extension
// installed from its bare description),
// CZorbPlexarRemove.cpp (removal and disable, in phases over an
// UninstallRun, CZorbPlexarRemoveRun.h), CZorbPlexarRemoveRecord.cpp (where
// the install records lie), CZorbPlexarNodeRecords.cpp (the records of host
// nodes that the stores' copies of the changes keep),
// CZorbPlexarKeptJournals.cpp (what a start could not undo of an
// interrupted operation, as it bears on one extension),
// CZorbPlexarEnable.cpp (enable, disable),
// CZorbPlexarPackage.cpp (packaging, whose phases over a PackageRun are
// Packaging's) and CZorbPlexarMigrate.cpp (migration, over a
// MigrationRun). Beside them: the steps only the engine
// adds (CInstallCreateExtensionPathFile, CInstallDisableExtension,
// CInstallRemoveExtension), the messages to running hosts
// (CZorbHostMessenger), the install record's form, reading and writing
// (InstallRecord), the index of an install record's paths
// (InstallRecordIndex), the records of the other extensions of a product
// over whose files one is installed (OtherInstallRecords) and the products'
// tokens, mapped once per loop over an extension's files (ProductTokenMemo).
// What one install, removal, packaging or migration works on lives in its
// run record and is passed from phase to phase, not kept in the engine's
// fields.
// Its fields are private, grouped at the end of the class; the commands
// read them through the accessors, tests through testsupport::EngineAccess.
//
// Every operation runs on the engine's worker thread.
class CZorbPlexar {
 public:
  // A folder to be copied as a whole: from where, to where, and whether an
  // existing destination may be replaced.
  struct DirectoryPair {
    CString m_source;
    CString m_destination;
    bool m_overwrite = true;
  };

  // One service-framework bundle of an extension: its id and version, and
  // its prepared folder (m_folders.m_source) with its destination.
  struct WBXSProcessedInfo {
    CString m_id;
    CString m_version;
    DirectoryPair m_folders;
  };

  // The bundles of an extension by path, in text order.
  using WBXSMap = CZorbTypedMap<CString, WBXSProcessedInfo, CZorbMapCStringLessThan>;

  // Package type codes.
  enum : int { kPackageYxp = CZorbPackageUtility::kYxp, kPackageKxp = CZorbPackageUtility::kKxp };

  // The UI is borrowed; it may be null until the program sets it.
  explicit CZorbPlexar(CZorbPlexarUI* ui);
  virtual ~CZorbPlexar();
  CZorbPlexar(const CZorbPlexar&) = delete;
  CZorbPlexar& operator=(const CZorbPlexar&) = delete;

  void SetUI(CZorbPlexarUI* ui) { m_pUI = ui; }
  CZorbPlexarUI* GetUI() const { return m_pUI; }

  // ---------------------------------------------------------------------
  // Packages, bundles and signatures (CZorbPlexarUnpack.cpp)
  // ---------------------------------------------------------------------

  // Lists the package, finds its description (a ".kxi" file at its top)
  // and unpacks it into a fresh temporary install folder. A YXP package
  // without description that holds a service-framework bundle is
  // "stand-alone" (standalone 1): it is unpacked into a fresh bundle folder
  // instead, and its description is to be made in the install folder under
  // the package's name. description receives the description's path in the
  // install folder. With a privateCopy, the package is first copied there
  // and only that copy is read (messages name the package). 0, or -1 after
  // a message to the user.
  int UnpackExtensionFile(bool showProgress, int& progressStep, const CString& package,
                          CString& description, CString& installFolder,
                          CZorbTypedVector<CString>& names, unsigned int& version,
                          uint32_t& encoding, int packageType, int& standalone,
                          CString& bundleFolder, const CString& privateCopy = CString());

 private:
  // Of UnpackExtensionFile: listing and unpacking write into the temporary
  // folder, and a full or unwritable one is told as such (true when told);
  // the reason the packager gives for refusing the package, or otherwise;
  // the package's private copy taken and its names listed; the
  // description's file name among them, or the one a stand-alone bundle
  // package's is to have. False after a message.
  bool TellUnwritableTemp(const CString& package) const;
  void TellPackageRefused(const CZorbPackage& packager, const CString& package,
                          const char16_t* otherwise) const;
  bool ListPackage(CZorbPackage& packager, const CString& package, const CString& privateCopy,
                   CZorbTypedVector<CString>& names);
  bool NameListedDescription(const CString& package, int packageType,
                             const CZorbTypedVector<CString>& names, CString& descriptionName,
                             int& standalone);

 public:
  // The name of a package's description among the names it lists: the
  // first ".kxi" file at its top; empty when there is none.
  static CString DescriptionNameIn(const CZorbTypedVector<CString>& names);
  // The name, version and id of the description a package of packageType
  // (colon path) holds, found and read as an install finds and reads it,
  // and the description's file name. It is unpacked into a temporary folder
  // of its own, removed after. False when there is none or it can't be read.
  static bool ReadPackageIdentity(const CString& package, int packageType, CString& name,
                                  CString& version, CString& id, CString& descriptionName);
  // Unpacks a ".kxp" or ".yxp" package into an existing folder; type
  // receives its type code. On failure the folder is deleted (logged).
  bool UnpackFile(const CString& package, const CString& folder, int& type);
  // A fresh folder in the temporary folder, named from the prefix. 0 or -1.
  int CreateTemporaryFolder(const CString& prefix, CString& folder);
  // Where a bundle's files are found: the folder the description names
  // (below sourceRoot, see LocalizeSource), or, for a bundle kept as a
  // package (source), a folder "index" below out into which it is unpacked.
  // False after a message to the user.
  bool PrepareWBXSExtensionFolder(const CString& folder, const CString& source, const CString& name,
                                  int kind, CString& out, int index, const CString& sourceRoot);
  // The POSIX path of a file below a folder, for the movie.
  bool getFilePathForBrio(const CString& folder, const CString& relative, CString& out);
  // A bundle's id and version from its "WBXS:manifest.xml".
  bool GetWBXSIdAndVersion(const CString& folder, CString& id, CString& version);
  // A bundle folder in the 1.4 format ("META-INF:manifest.xml").
  bool isWBXS1_4ExtensionDir(const CString& folder);
  // A bundle folder with its manifest and its signatures.
  bool isValidWBXSExtensionDir(const CString& folder);
  // A package listing of a stand-alone bundle.
  bool isYXPWBXSExtension(const CZorbTypedVector<CString>& names);
  // A bundle id names one folder directly below the bundle folder: a plain
  // name of bounded length, no separator, no control character, not "."
  // or "..", and no name the listings hide.
  static bool IsPlainBundleId(const CString& id);
  // Has the UI write the description of a stand-alone bundle package at
  // description (the path UnpackExtensionFile gave). 0 or -1.
  int CreateKxiForStandaloneWBXSYxp(const CString& package, const CString& bundleFolder,
                                    const CString& description);
  // Have the signatures of the extension's bundles, respectively of its
  // package, checked; results receive four texts per bundle or package
  // (name, "1" when signed, publisher, certificate type). False when the
  // extension is not to be installed: the check failed, was declined, or
  // answered with texts that don't make whole groups. The user has then
  // been told.
  bool validateWBXS(const CString& name, const WBXSMap& bundles,
                    CZorbTypedVector<CString>& results);
  // A package that was refused and lacks the stored "mimetype" entry a
  // package starts with was made with a zip tool: the person is told that,
  // with the package as given (shown, when not empty), rather than of
  // signatures.
  bool validateNonWBXS(const CString& name, const CString& package,
                       CZorbTypedVector<CString>& results, const CString& shown = CString());
  // Records each whole group of four results as a signature of the extension.
  void addSignInfo(CZorbExtension* extension, const CZorbTypedVector<CString>& results,
                   const CString& extensionType);

  // ---------------------------------------------------------------------
  // Paths of a description's files (CZorbPlexarTokens.cpp)
  // ---------------------------------------------------------------------

  // Makes a description's source path a path below root, the folder the
  // package was unpacked into (ending in ":"; empty leaves the path as the
  // description has it). A source that would leave it is refused (the user
  // is told): -1; else 0.
  int LocalizeSource(CZorbPath& source, const CString& root) const;

  // ---------------------------------------------------------------------
  // Temporary folders (CZorbPlexarFiles.cpp)
  // ---------------------------------------------------------------------

  // A fresh, empty folder in the temporary folder named after the
  // description's file name; out ends in ":". 0, or -1 after a message.
  int createTempInstallPath(const CString& descriptionName, CZorbPath& out);

  // ---------------------------------------------------------------------
  // Start-up and the product registry (CZorbPlexar.cpp; the makers in
  // CZorbPlexarMakers.cpp)
  // ---------------------------------------------------------------------

  // Makes a host object of a built-in line ("loomwright-10.0", ...) with
  // its configuration folder (may be empty); null for a line it has no
  // class for. Installed by the program; without one no built-in host is
  // made.
  using BuiltInHostMaker = CZorbProduct* (*)(const CString& specifier, const CString& folder);
  static void SetBuiltInHostMaker(BuiltInHostMaker maker);
  // The program's maker of the built-in lines ("loomwright-9.0" to
  // "lumen-11.0"); null for any other specifier.
  static CZorbProduct* MakeBuiltInHost(const CString& specifier, const CString& folder);
  // A new, set-up host object of the class whose display name is `name`
  // (any case), its folders set from `installFolder` when that is given;
  // null for an unknown name. The caller owns it.
  static CZorbProduct* CreateProduct(const CString& name, const CString& installFolder);
  // Makes the program as a product for each new engine; installed by the
  // program, so that tests give an engine their own.
  using OwnProductMaker = CZorbProduct* (*)();
  static void SetOwnProductMaker(OwnProductMaker maker);
  static CZorbProduct* MakeOwnProduct();
  // Makes a host described by its "VornConfig.xml" (specifier, POSIX
  // folder); without one start-up makes the common product itself.
  using CommonProductMaker = CZorbProduct* (*)(const CString& specifier, const CString& folder);
  static void SetCommonProductMaker(CommonProductMaker maker);

  // Start-up: tokens, derived and registered hosts, the built-in lines,
  // their set-up and extensions folders, the type labels. 0, or -1 when a
  // store in the home is not the user's alone (or a folder on the way to
  // it): StartupTrouble then says which and why, and nothing is made.
  int Init();
  const CString& StartupTrouble() const { return m_startupTrouble; }
  // Has every installed product set up its folders for the user.
  void LoginAs(const CString& user);
  // Platforms 0 and 1.
  bool isPlatformStatified(int platform) const;
  // Marks a product whose extensions are to be imported from its
  // preferred folder, and counts it.
  bool checkWhetherProductNeedImport(CZorbProduct* product);
  // An installed product of that name (ignoring case).
  bool IsProductInstalled(const char16_t* name) const;
  // The host for an install from a description's product element: by
  // group, then running, then installed, each through the UI's Supports;
  // null when none (or for another platform).
  CZorbProduct* FindProduct(const char16_t* first, const char16_t* second, const char16_t* third,
                            const CString& group, const CString& productName, bool flagA,
                            bool flagB, int platform, int option);

  // Over the registry: removes the extension of that description file
  // name and version from every product (the count leaves out the
  // program's own); counts the products where it is enabled; whether one
  // holds an equal, enabled extension.
  int RemoveExtensionFromAllProducts(CZorbExtension* extension);
  int CountEnabledProducts(const CZorbExtension* extension) const;
  bool checkIfExtensionHasBeenEnabledOnce(const CZorbExtension* extension) const;
  bool IsProductsEqual(const CZorbProduct* a, const CZorbProduct* b) const;
  bool NeedCreateExtensionPathFile(const CZorbProduct* product,
                                   const CZorbExtension* extension) const;
  // False, with message 4231, for a product's "VornConfig.xml".
  bool isFileAllowToBeModified(const CString& path, CString& message) const;
  // The program itself as a product; null while there is none.
  const CZorbProduct* OwnProduct() const { return m_ownProduct; }
  // The host products, in creation order.
  const CZorbTypedVector<CZorbProduct*>& Products() const { return m_products; }

  // ---------------------------------------------------------------------
  // The install transaction and busy files (CZorbPlexarSteps.cpp)
  // ---------------------------------------------------------------------

  // The open transaction: helpers append their steps here and run them.
  CZorbInstallTransaction& GetTransaction() { return m_transaction; }
  CZorbInstallTransaction::StepVector& GetSteps() { return m_transaction.GetSteps(); }
  // The folders the engine's operations work below: every product's
  // install, extensions and user folders and store, the token folders and
  // the program's data folder. A recovery after a crash acts only there
  // (and where a step named an item of another folder).
  std::vector<CString> JournalFolders() const;
  // Runs the step's Do until it succeeds; while it fails, tells the person
  // the file is in use and tries again after Retry. False when the folder
  // cannot be written to, on any other answer, or for a null step or UI.
  bool handleFileOperationWithCheckingFileOccupied(CZorbExtensionInstallStep* step,
                                                   const CZorbPath& path);
  // The file, respectively the folder, is in use: Retry (4, after a 5 s
  // wait) or another answer; -1 without a UI.
  int HelpUserFreeFile(const CString& path, bool plain);
  int HelpUserFreeFolder(const CString& path);
  // Deletes a folder tree as a step of the open transaction, retrying while
  // it is busy; 0, or 1 on failure.
  int DeleteDirectoryHelper(const CString& path);
  // Creates every missing folder of path, outermost first, as steps of the
  // open transaction.
  bool EnsureFolderExists(const CString& path);
  // What a person or a running host is told about a change (notices,
  // refreshes, relaunches) happens once the change stands: at once outside
  // an operation, else after the commit of the operation that runs this one.
  void WhenCommitted(std::function<void()> action) { m_transaction.AfterCommit(std::move(action)); }

  // ---------------------------------------------------------------------
  // File and folder helpers (CZorbPlexarHelpers.cpp)
  // ---------------------------------------------------------------------

  // Whether the product whose folder holds path lets it be deleted; true
  // when no product claims it.
  bool CanDeleteFile(const CString& path);
  // Results of findExistYxpOrKxpPackage.
  enum : int { kNoPackage = 0, kFoundYxp = 1, kFoundKxp = 2, kFoundBoth = 3 };
  // Looks for the package kept beside a description: path (the
  // description's) becomes the one package found; both or none leave it
  // ending in "kxp".
  int findExistYxpOrKxpPackage(CZorbPath& path);
  // Removes a folder tree, deepest items first, as steps of the open
  // transaction.
  void RemoveNoEmptyDirectory(CZorbPath folder);
  // Deletes, as steps of the open transaction, the files of the tree whose
  // extension is listed (every file with an empty list) and whose name is
  // not kept, and the folders emptied so. True when the folder is empty
  // afterwards; false as soon as a file stays or a deletion fails.
  bool DeleteFolderContents(const CString& folder, const CZorbTypedList<CZorbString>& extensions,
                            const CZorbTypedList<CZorbString>& keep);
  // Deletes the files unpacked from a legacy package (names relative to
  // folder) and the folders they leave empty, folder included.
  void DeleteUnpackedKXPFiles(const CString& folder, CZorbTypedVector<CString>& names);
  // The files of folder (not of its sub-folders) with the extension.
  void scanFilesFromByExtensionName(const CString& folder, CZorbTypedVector<CString>& out,
                                    const CString& extension);
  // A package's placeholder for an empty folder becomes the folder again.
  void RecoverEmptyDirectory(const CZorbExtensionFile* entry, const CString& path);

  // Ends the waits of the helpers and of the running-host loops at their
  // next check, as if the person had cancelled: the program is shutting
  // down. Any thread may call it.
  void CancelWaits() { m_waitsCancelled = true; }
  bool WaitsCancelled() const { return m_waitsCancelled; }

  // ---------------------------------------------------------------------
  // Running hosts, quitting, relaunch and notifications
  // (CZorbPlexarRunning.cpp)
  // ---------------------------------------------------------------------

  enum NotificationOperation : int { kNotifyEnable = 0, kNotifyDisable = 1, kNotifyUpdate = 2 };
  // Who is waiting for the response to the current operation.
  enum : int { kSourceBySpecifier = 0, kSourceByProductName = 1, kNoPendingResponse = 2 };

  // No response pending: source "UnKnown", code "0", no last error.
  void CleanSourcePDBEntry();
  // "Enable", "Disable" or "Update"; any other value leaves out unchanged.
  void getNotificationOperationLabelByType(NotificationOperation op, CString& out);
  // Notification Operation="<label>" Name="<name>" Type="<type>".
  void populateNotificationByExtensionAndProduct(const CZorbExtension* extension,
                                                 NotificationOperation op, CString& out);
  // The target answers a ping.
  bool IsProductRunning(const CString& specifier);
  // An application is registered under exactly this specifier.
  bool IsExsitedPDBEntry(const CString& specifier);
  // The specifier of the installed product of that name (exact); empty.
  void caculatePDBEntryNameByProductName(const CString& name, CString& out);
  // The name of the running, installed product that holds the file; out is
  // unchanged when there is none.
  void getOwnFileAndRunningProduct(const char16_t* file, CString& out);
  // Whether a message can reach the host now; the person is told why not
  // where it matters.
  bool checkWhetherProductHasPDBEntryAndRunning(CString& specifier);
  bool checkWhetherProductHasPDBEntryAndRunning(const CZorbProduct* product, CString& specifier);
  // Sends one message (UTF-8) without waiting; a failure is shown.
  void sendRealMessageToProduct(const CString& specifier, const CString& body);
  // Sends the pending response with the run's exit status, then forgets
  // it.
  void sendRealMessageToProduct(const CString& specifier, int32_t status);
  void SendAKMessageToProduct(const CZorbProduct* product, const CString& text);
  void SendAKMessageToProduct(int32_t status);
  // Before a host's files change: 0 when it does not run or was closed, 1
  // when the person cancelled (or nobody can close it). relaunch is set
  // when the host is to be started again afterwards.
  int HelpShutDownPointProduct(const CZorbProduct* product, bool& relaunch, int seconds);
  int ConfirmQuitForRunningPorduct(const CZorbProduct* product, bool& relaunch, int seconds);
  int ConfirmRetryForRunningPorduct(const CZorbProduct* product, bool& relaunch);
  // Starts the host again: at most ten attempts a second apart.
  void launchPointProduct(const CZorbProduct* product);

  // The pending response (who waits for it: kSourceBy..., the host, the
  // code it gets) and the last message text the person was shown, as the
  // commands hand them over.
  void SetPendingResponse(int state, const CString& source, const CString& code) {
    m_notificationState = state;
    m_notificationSource = source;
    m_responseCode = code;
  }
  int NotificationState() const { return m_notificationState; }
  const CString& NotificationSource() const { return m_notificationSource; }
  const CString& ResponseCode() const { return m_responseCode; }
  const CString& LastError() const { return m_lastError; }
  void SetLastError(const CString& text) { m_lastError = text; }

  // ---------------------------------------------------------------------
  // Extension stores, path files and plug-in files (CZorbPlexarStores.cpp)
  // ---------------------------------------------------------------------

  // The product's store folder, ending in ":"; the program's own when the
  // product has none.
  void getPXStoreFromProductOrPlexo(const CZorbProduct* product, CString& out);
  void getPXStoreFromProductOrPlexo(const CZorbProduct* product, CZorbPath& out);
  // The path with the package type's extension; false (logged) for an
  // unknown type.
  bool getPkgFileNameByPkgType(CZorbPath& path, int type);
  // Builds the path file of the extension's files for the product, and
  // writes it to pathFile when write is set. Sources lie below sourceRoot
  // (see LocalizeSource). 0, -1 without an extension, or the first failure
  // of a file's resolution.
  int CreateExtensionPathFile(const CZorbProduct* product, const CZorbExtension* extension,
                              const CString& pathFile, CZorbExtensionPaths* pluginPaths, bool write,
                              const CString& sourceRoot);
  // Writes the path file when the product shows installed files and the
  // extension lets it; false when it had to be written and was not.
  bool checkAndGenerateKXIPathFile(const CZorbProduct* product, const CZorbExtension* extension,
                                   const CZorbPath& pathFile, CZorbExtensionPaths* pluginPaths,
                                   const CString& sourceRoot);
  // Records a multilingual extension's resource file; -1 when its source
  // cannot be localised.
  int InsertResourceFileIntoExtensionPathFile(const CZorbExtensionFile* file,
                                              const CString& descriptionName,
                                              CZorbExtensionPaths* paths,
                                              const CString& sourceRoot);
  // Brings the host's plug-in configuration file in line with the
  // extension's plug-ins; false when it could not be updated.
  bool updatePluginFile(const CZorbExtension* extension, const CZorbProduct* product,
                        const CZorbExtensionPaths& paths, bool enable);
  // Copies an extension found in the product's folders into the store.
  void copyFromProductHelper(const CZorbProduct* product, CZorbExtension* extension);

  // Loads the installed extensions of every product. Always 0.
  int Load();
  // Fills the store from the extensions found in every product's
  // configuration folders. Always 0.
  int CreatePXStore();

  // ---------------------------------------------------------------------
  // Product configuration files (CZorbPlexarConfigFiles.cpp)
  // ---------------------------------------------------------------------

  // A registered host's "VornConfig.xml" path (in its folder's
  // "Configuration" sub-folder when there is one there); refreshes the
  // master entry. Empty when the registry knows no application path.
  void generateVornConfigPath(CString& path, const char* specifier);
  // Reads the host folder's "VornMaster.xml": the first of its values that
  // names a folder with a "VornConfig.xml" becomes the master entry.
  void ProcessMasterConfigManagedProducts(const CString& folder, const char* specifier);
  // Whether the folder holds a "VornConfig.xml"; out becomes the folder
  // without a trailing ":".
  bool processValidVornConfigFile(const CString& folder, CString& out);
  // The whole file as UTF-8 text; empty when it cannot be read.
  void readMasterConfigContent(const CString& path, CString& text);
  // Makes "VornDerive.xml" when missing and reads it into the derived
  // products.
  void ProcessVornDrivedProducts();
  void ProcessValidVornConfigPath(const CString& path);
  // A new UTF-8 file with the text; an existing file is left alone.
  void CreateFileWithConstString(const CString& path, const CString& text);
  // Whether the derived-products file at path lists the folder (ignoring
  // case and a trailing ":").
  bool isProductHasBeenInegrated(const CString& folder, const CString& path);
  bool isProductAlreadyMastered(const CString& specifier);
  // Registers a host by its folder (program form) in "VornDerive.xml".
  // 0 when it was added; kAlreadyRegistered when the file lists that folder
  // already, in any spelling (a link, a final "/", other case), or a host
  // the program knows by another route is that folder's, after telling the
  // user; -1 when the folder has no "VornConfig.xml" or the file could not
  // take it.
  static constexpr int kAlreadyRegistered = 1;
  int AddIntegratedProductByPath(const CString& folder);

  // ---------------------------------------------------------------------
  // Installed-extension lists and lookups (CZorbPlexarLists.cpp)
  // ---------------------------------------------------------------------

  using ExtensionList = CZorbTypedList<CZorbExtension*>;
  using ExtensionListMap =
      CZorbTypedMap<const CZorbProduct*, ExtensionList*, CZorbMapProductCompare>;
  // Each product's installed extensions (the engine's).
  const ExtensionListMap& ExtensionLists() const { return m_extensionLists; }

  // Deletes every list and the extensions in them; loading starts from here.
  void ClearLists();
  // Appends the extension to the product's list (made when missing), which
  // takes it over; a pointer the list holds already is not added again.
  void AddExtension(const CZorbProduct* product, CZorbExtension* extension);
  // Takes the extension out of the product's list and deletes it; a
  // pointer the list does not hold is left alone.
  void RemoveExtension(const CZorbProduct* product, CZorbExtension* extension);
  // Appends the product's extensions (still the engine's) to out; 0 when
  // the product has no list.
  int GetExtensions(const CZorbProduct* product, CZorbTypedList<CZorbExtension*>* out) const;

  // The first extension of the product's list that matches, or null:
  // display name, name attribute, name resource id (all ignoring case);
  // display and author name (ignoring case), enabled ones only when asked;
  // the description's file name (exact) or whole path (ignoring case); the
  // description's file name (ignoring case) and version.
  CZorbExtension* FindByName(const CZorbProduct* product, const CString& name) const;
  CZorbExtension* FindByPureName(const CZorbProduct* product, const CString& name) const;
  CZorbExtension* FindByResID(const CZorbProduct* product, const CString& resid) const;
  CZorbExtension* FindByNameAndAuthor(const CZorbProduct* product, const CString& name,
                                      const CString& author, bool enabledOnly) const;
  CZorbExtension* FindByProductAndPath(const CZorbProduct* product, const CString& path,
                                       bool wholePath) const;
  CZorbExtension* GetExtensionByName(const CZorbProduct* product, const CZorbPath& fileName,
                                     const CZorbVersionNumber& version) const;
  // Over every list: the description path, ignoring case.
  CZorbExtension* FindByPath(const char16_t* path) const;
  bool checkWhetherNeedUpdate(const CZorbExtension& candidate,
                              const CZorbExtension& installed) const;

  // Orders of the list views; 0 when either is null.
  int CompareName(const CZorbExtension* a, const CZorbExtension* b) const;
  int CompareAuthor(const CZorbExtension* a, const CZorbExtension* b) const;
  int CompareVersion(const CZorbExtension* a, const CZorbExtension* b) const;
  // Enabled ones first.
  int CompareEnabled(const CZorbExtension* a, const CZorbExtension* b) const;
  int CompareType(const CZorbExtension* a, const CZorbExtension* b) const;
  // The label of an extension-type code; false (out unchanged) for none.
  bool GetTypeLabel(int code, CString& out) const;

  // The description and ui-access texts with their markup made plain.
  void GetExtensionDetail(const CZorbExtension* extension, CString& out) const;
  // The licence texts, line ends as "<BR>".
  void BuildLegalAgreement(CString& out) const;
  void AlertExtensionNotExited(const CString& name) const;
  void DisplayRequiredProducts(const CZorbTypedVector<CString>& names) const;
  void getFirstErrorMsg(const CZorbTypedList<CZorbString>& messages, CString& out) const;
  // The low byte of each unit; out holds at least length + 1 bytes.
  static int wCharToChar(const CString& text, char* out);
  // A service-framework extension installs for every product it names but
  // the framework itself.
  void ModifyPrimaryIfWBXSExtension(CZorbExtension* extension) const;
  static bool IsServiceFrameworkExtension(const CZorbExtension& extension);

  // ---------------------------------------------------------------------
  // Install checks and the install operation (CZorbPlexarInstall*.cpp)
  // ---------------------------------------------------------------------

  // An extension's name and the base destination folder of a file entry.
  struct ExtensionFileKey {
    CString m_name;
    CString m_folder;
    bool operator<(const ExtensionFileKey& other) const;
  };
  // One folder entry copied as a whole, by its key.
  using DirectoryPairMap = std::map<ExtensionFileKey, DirectoryPair>;
  // Bits of the restart flags an install, enable, removal or disable sets.
  enum : int { kRestartHost = 1, kRestartComputer = 2 };

  // Installs the package or description the request names into one
  // product; the installed extension (the product's list owns it) or null
  // after the user was told why. Every change is a step of the open
  // transaction: a failed install leaves files, configuration, store and
  // lists as they were.
  virtual CZorbExtension* InstallExtension(const InstallRequest& request);
  // A fresh install from a file into the product proposed (in, may be
  // null; out, the one used), asking the person what it needs and the
  // licence once. While another product may mend a failure, the
  // description's other primary requirements are tried in turn, a family's
  // hosts one by one, last registered first, until one takes it or the
  // person declines.
  HostsInstall InstallOnAnyHost(CZorbProduct*& product, const CString& path, int timeOut);
  // The same with the request's fields in their order (InstallRequest).
  CZorbExtension* InstallExtension(CZorbProduct** products, const CString& path,
                                   CZorbExtension** replaced, bool quiet, const bool& newInstall,
                                   bool resolveUserFolders, int& restartFlags, bool strictProduct,
                                   bool replaceInstalled, bool showProgress, bool& askLicence,
                                   int timeOut, CZorbExtension* extension, CZorbExtension** clone,
                                   const CZorbExtensionProduct* primaryRequirement,
                                   CZorbExtensionProduct* chosenRequirement, bool* primaryAccepted,
                                   CString* chosenProductName, const CString* primaryProductName,
                                   bool* mayRetry);

  // Whether another installed extension uses the description file name;
  // message then holds the text to show. It may hold the product list with
  // a false result: the target itself holds the same extension.
  bool checkIfKXIHasBeenUsed(const CZorbProduct* product, const CString& descriptionFileName,
                             const CString& pureName, CString& message, int standalone);
  // Whether an extension of that name is installed in a product the
  // extension targets; message then holds the text to show.
  bool checkIfExtensionNameHasBeenUsed(const CZorbProduct* product, const CString& pureName,
                                       CString& message, const CString& name,
                                       const CZorbExtension* extension);
  // Appends the descriptions of other users' copies of the extension.
  void CheckForUserLevelConflicts(const CZorbProduct* product, const CZorbExtension* extension,
                                  CZorbTypedVector<CString>& paths);
  // Removes them within the open transaction (the install's); false, with
  // message set, when one cannot be removed.
  bool RemoveUserLevelConflicts(CZorbProduct* product, const CZorbTypedVector<CString>& paths,
                                int timeOut, CString& message);

 private:
  // Of RemoveUserLevelConflicts: one copy removed as its user, with what
  // their own store says of it; false, with message set, when it stays.
  bool RemoveOtherUsersCopy(CZorbProduct* product, const CString& path, int timeOut,
                            CString& message);
  // The product's list as the user the engine is logged in as has it in
  // their own runs: their store's descriptions, each enabled where their
  // extensions folder holds its copy. Never null; the caller owns it.
  ExtensionList* OtherUsersList(const CZorbProduct* product);

 public:
  // Whether every path the install record of another user's copy names
  // (files, made folders, chosen folders, replaced host files and their
  // kept copies) lies below home, that user's home, reached without a link:
  // what their record says never leads a removal elsewhere. False with
  // refusal naming the first entry that does not and why.
  bool OtherUsersRecordStaysHome(const CZorbProduct* product, const CZorbExtension* copy,
                                 const std::string& home, CString& refusal);
  // Makes sure the source of a folder entry exists as a folder in the
  // package unpacked into sourceRoot; false after a message.
  bool handleEmptyFolderForKXI(CZorbProduct** products, const CZorbExtension* extension,
                               const CZorbExtensionFile* file, const CString& applicationFolder,
                               bool bundle, const CString& sourceRoot);
  // The question about an existing destination; false when none is asked.
  bool BuildMessageForHandleDestinationFolderOrFileExist(CString& message,
                                                         const CString& destination, bool isFolder,
                                                         const CString& bundleId,
                                                         const CString& bundleVersion);
  // Asks about an existing destination and makes it writable; false when
  // the install must stop. A "skip" answer clears the pair's overwrite flag.
  bool handleDestinationFolderOrFileExist(bool& yesToAll, DirectoryPair& pair, int mode,
                                          const CString& bundleId, const CString& bundleVersion);

 private:
  struct InstallRun;
  bool EngineTooOld(const CZorbExtension& extension) const;
  bool InstallEntry(InstallRun& run);
  bool InstallPrimaryAgreement(InstallRun& run);
  bool InstallPackagePresent(InstallRun& run);
  bool InstallUnpack(InstallRun& run);
  bool InstallDescription(InstallRun& run);
  bool InstallEngineVersion(InstallRun& run);
  bool InstallTargetProduct(InstallRun& run);
  // Of InstallTargetProduct: the installed product a requirement of the
  // description names (the count of primary ones found, -1 for the one
  // asked for), with the rows of those missing; the requirement taken;
  // whether the product the person asked for is the one, or another is
  // agreed to (false after telling why not).
  int FindTargetProduct(InstallRun& run, CZorbProduct*& chosen,
                        const CZorbExtensionProduct*& chosenReq,
                        CZorbTypedVector<CString>& required);
  void ChooseTargetRequirement(InstallRun& run, const CZorbExtensionProduct& requirement,
                               CZorbProduct* product, CZorbProduct*& chosen,
                               const CZorbExtensionProduct*& chosenReq);
  bool AgreeOnTargetProduct(InstallRun& run, CZorbProduct*& chosen,
                            const CZorbExtensionProduct*& chosenReq,
                            CZorbTypedVector<CString>& required);
  bool InstallNameChecks(InstallRun& run);
  bool InstallLicence(InstallRun& run);
  bool InstallOlderCopy(InstallRun& run);
  bool InstallUserConflicts(InstallRun& run);
  bool InstallTokenFolders(InstallRun& run);
  bool InstallFiles(InstallRun& run);
  bool InstallFileDestinations(InstallRun& run);
  // Of InstallFileDestinations: a file entry's destination worked out and
  // checked, and its source found (false after a message); a folder
  // entry's folder paired with its destination, or merged into the host's
  // folder of that name (merged: its files are then checked one by one).
  bool CheckFileDestination(InstallRun& run, CZorbExtensionFile* file,
                            std::unordered_map<std::u16string, const CString*>& destinations,
                            bool& sourceIsFolder);
  bool PlanFolderEntry(InstallRun& run, const CZorbExtensionFile& file,
                       const CZorbPath& destination, const CString& extensionName,
                       bool storedPerUser, bool& merged);
  bool InstallExistingDestination(InstallRun& run, DestinationFolders& folders,
                                  const CZorbExtensionFile* file, const CZorbPath& destination,
                                  bool sourceIsFolder, bool inStore, bool storedPerUser);
  // Of InstallExistingDestination: the question about what stands there,
  // none when it is taken over silently; then what stands there made
  // writable (false when the install stops).
  std::optional<CString> ExistingItemQuestion(InstallRun& run, const CZorbExtensionFile& file,
                                              const CZorbPath& destination, bool folder,
                                              const std::u16string& folded, bool untouched,
                                              bool keptChanged);
  bool MakeExistingDestinationWritable(const CZorbExtensionFile& file, const CZorbPath& destination,
                                       bool folder);
  bool InstallFileSteps(InstallRun& run);
  // Of InstallFileSteps: a folder entry's folder, copied whole once; one
  // other entry's step (a font, a folder, a file's copy), with whether what
  // the check found for it holds. False when the install must stop.
  bool InstallFolderEntry(InstallRun& run, const ExtensionFileKey& key, const CString& destination);
  bool InstallEntryStep(InstallRun& run, const CZorbExtensionFile& file, bool checkHolds,
                        CString& source, CString& destination, bool system, bool fonts,
                        const std::vector<const CZorbExtensionFile*>& movable);
  bool InstallBundleFolders(InstallRun& run);
  bool InstallBundleEntry(InstallRun& run, CZorbExtensionFile& file);
  bool InstallBundles(InstallRun& run);
  bool InstallConfigChanges(InstallRun& run);
  // The description's copies, the path and plug-in files, the install
  // record, then the lists and the commit.
  bool InstallDescriptionCopies(InstallRun& run);
  bool InstallWorkingCopies(InstallRun& run);
  bool InstallProductCopy(InstallRun& run);
  bool InstallPathAndPluginFiles(InstallRun& run);
  bool InstallStoreCopies(InstallRun& run);
  bool InstallRecord(InstallRun& run);
  // The records of host nodes that extension's changes hold, as written
  // (CZorbPlexarNodeRecords.cpp).
  static CString NodeRecordsOf(const CZorbExtension& extension);
  // Writes the store's copy of a description (copy) again with the
  // records of host nodes extension's changes hold now, everything else as
  // the copy has it, dated as it was: a step of the open transaction.
  // Nothing is written where no copy stands or it holds other changes.
  // False, with why in failure, when it can't be written.
  bool WriteNodeRecords(const CZorbExtension& extension, const CString& copy, CString& failure);
  // Writes other's store copy with the records its changes hold now, and
  // dates its install record's stamp of that copy anew, so that its
  // disable takes the copy as untouched. False, with why in failure
  // (empty when the person cancelled), when either can't be written.
  bool WriteOthersNodeRecords(const CZorbProduct* product, const CZorbExtension& other,
                              CString& failure);
  void InstallListed(InstallRun& run);
  bool DescriptionCopyNotWritten(const InstallRun& run, int result, const CString& path);
  // The package the store keeps for a bare description: the description
  // as the person gave it and the files it lists (folders whole), as a KXP
  // in the run's temporary install folder (made). False after a message
  // naming what could not go in.
  bool MakeKeptPackage(InstallRun& run, const CString& storePackage, CString& made);
  // A failed install rolls back; the unpacked and temporary folders go
  // either way.
  void InstallRollBackAndTidy(InstallRun& run, bool installed);
  // After the commit: the copies are dated, and the person and the host
  // are told (restart notices, a refresh, the notification, a relaunch).
  void InstallStampAndNotify(InstallRun& run);
  bool LoadDescription(InstallRun& run);
  bool FileApplies(const InstallRun& run, const CZorbExtensionFile& file) const;
  bool RunStepWithRetry(CZorbExtensionInstallStep* step, const CString& path, bool folder);

 public:
  // ---------------------------------------------------------------------
  // Uninstall, enable and disable (CZorbPlexarRemove*.cpp,
  // CZorbPlexarEnable.cpp)
  // ---------------------------------------------------------------------

  // Takes an installed extension out of the product: removes it
  // (remove), or disables it and keeps its store copies. Only what the
  // install wrote is deleted (its record in the store), and only folders
  // it made, once empty. Every change is a step of the open transaction;
  // with ownTransaction the operation commits or rolls back what it
  // opened. 0, or -1 after a message to the user.
  int UninstallExtension(const CZorbProduct* product, CZorbExtension* extension,
                         const UninstallRequest& request = {});
  // Whether another enabled extension of the product installs a file at
  // path (ignoring case). The destinations of the other extensions are
  // resolved once per operation.
  bool IsFileReferenced(const CZorbProduct* product, const CString& path,
                        const CZorbExtension* extension);
  // Another installed extension (enabled or not, in any product; not a
  // copy of extension) whose entries place the bundle id; its product in
  // product. Null when none does.
  const CZorbExtension* FindBundleUser(const CZorbExtension* extension, const CString& id,
                                       const CZorbProduct*& product) const;
  // Writes the enable-for-all form of the description into a fresh
  // temporary folder, dated as the store copy. 0 or -1.
  int createKXIForEnableALLForUninstall(const CZorbProduct* product,
                                        const CZorbExtension* extension, CString& folder);

  // Whether the store's file under a package's name holds a description:
  // what earlier versions kept for an extension installed from its bare
  // description, which no enable can install again.
  static bool KeptPackageIsDescription(const CString& package);
  // Installs the kept package again: kDone, kReinstallFailed after a
  // message, or kFailed when there is nothing to install again.
  OperationResult EnableExtension(const CZorbProduct* product, CZorbExtension* extension,
                                  const EnableRequest& request = {});
  // Uninstalls without deleting the store copies, after asking when an
  // installed file changed or the kept package is missing. 0 or -1.
  int DisableExtension(const CZorbProduct* product, CZorbExtension* extension,
                       const DisableRequest& request = {});
  // Whether the extension's description, or a file it installs in the
  // product, was modified after date; newer receives that path. The
  // description is taken as loaded, not read again. package: the kept
  // package, whose description tells the folders a person chose where the
  // install record does not. looks, when given, receives each plain file
  // found as spelled, by its path, for a disable that follows at once.
  bool ExtensionHasFilesNewerThan(
      const CZorbProduct* product, const CZorbExtension* extension, const CZorbDateTime& date,
      CString& newer, const CString& package = CString(),
      std::unordered_map<std::u16string, platform::FSRef>* looks = nullptr);
  // The plug-in file's entries of the extension's plug-ins, at start-up.
  bool UpdatePluginConfigInLoadProcess(const CZorbProduct* product, CZorbExtension* extension,
                                       const CString& pathFile, bool add);
  // Start-up: brings the product's copy of a current-user extension in line
  // with the store, and writes the product's enable-all file.
  void ProcessEnableAllExtensionForPXStart(const CZorbProduct* product, CZorbExtension* extension);
  void ProcessEnableAllExtensionsForPXStart(const CZorbProduct* product, ExtensionList* list);
  // Enables what the product's "Disabled Extensions" folder lists, and
  // disables every enabled extension into it. 0 or -1.
  int ReEnableExtensions(const CZorbProduct* product);
  int DisableAllExtensions(const CZorbProduct* product);

  // Where the install record (engine/InstallRecord.h) of the extension in
  // the product lies: in the product's store.
  CString InstallRecordPath(const CZorbProduct* product, const CZorbExtension* extension);
  // The folder beside the record that keeps the host files the install
  // replaced: the record's path with "kxi_replaced" for "kxi_written".
  CString ReplacedFilesFolder(const CZorbProduct* product, const CZorbExtension* extension);

 private:
  // The install's use of the record (CZorbPlexarInstallFiles.cpp): the
  // record of an earlier install of the run's extension in its product,
  // read once (empty when there is none).
  const InstalledItems& EarlierRecord(InstallRun& run);
  // Keeps a host file the install is about to replace (bytes and mode) in
  // the replaced folder, and notes it in the run's record; the second form
  // every file of target that the copy of the source folder will replace.
  // found, when given, learns what stood at the destination.
  bool KeepReplacedHostFile(InstallRun& run, const CString& destination,
                            stepfiles::Kind* found = nullptr);
  bool KeepReplacedHostFiles(InstallRun& run, const CString& source, const CString& target);
  // Why the extension is not to be changed while a start could not undo an
  // interrupted operation on it (its journal is kept and names the
  // extension's copies in the product's store or extensions folder): what
  // the person is told; empty when no such journal stands in the way.
  CString KeptJournalOver(const CZorbProduct* product, const CZorbExtension* extension);
  // Copies the file at destination, bytes and mode, to name in folder as a
  // step; false, told, when it can't.
  bool KeepHostFileAs(InstallRun& run, const CString& destination, const CString& folder,
                      const CString& name);
  // Whether the host's file an earlier install of the run's extension kept
  // at destination stands there other than as kept (changed since a
  // disable gave it back); false where none was kept of the host's.
  bool KeptHostFileChanged(InstallRun& run, const CString& destination);
  // Whether the file at path has the bytes and permission bits of kept.
  static bool StandsAsKept(const CString& path, const CString& kept);
  // The records of the product's other enabled extensions, read on the
  // first look-up of the install.
  const OtherInstallRecords& OthersOf(InstallRun& run);
  // Reads into out the records of the product's enabled extensions but
  // self (and any copy of it: the same record).
  void CollectOtherRecords(const CZorbProduct* product, const CZorbExtension* self,
                           OtherInstallRecords& out);
  // The name of the extension another one's record belongs to, as the
  // person knows it.
  static CString NameOfOther(const CZorbExtension* other);

  // Destinations of the other enabled extensions of one product, folded to
  // lower case; built on the first question of an operation.
  struct ReferenceCache {
    const CZorbProduct* product = nullptr;
    const CZorbExtension* extension = nullptr;
    bool built = false;
    std::unordered_set<std::u16string> paths;
  };
  // The removal's phases, in their order, over one UninstallRun (declared
  // in CZorbPlexarRemoveRun.h). A phase that fails leaves what to tell in
  // the run; UninstallFailed tells it and rolls back.
  struct UninstallRun;
  bool UninstallEntry(UninstallRun& run);
  void UninstallStart(UninstallRun& run);
  bool UninstallAllowed(UninstallRun& run);
  bool UninstallShowProgress(UninstallRun& run);
  bool UninstallHostReady(UninstallRun& run);
  // The files, entry by entry: the install record read first, bundles,
  // folder entries and plain files each a step of their own.
  bool UninstallFiles(UninstallRun& run);
  // Shows, once each, why descriptions the products' lists left out could
  // not be read.
  void TellUnreadDescriptions();
  // False, with the run's failure, where the record stands but is refused.
  [[nodiscard]] bool UninstallReadRecord(UninstallRun& run);
  // Once the record is written or gone: run keeps of it only what the
  // later phases read.
  void ForgetRecordedFiles(UninstallRun& run);
  bool UninstallBundleEntry(UninstallRun& run, const CZorbExtensionFile* entry, bool mayDelete);
  bool UninstallFolderEntry(UninstallRun& run, const CZorbExtensionFile* entry,
                            const CString& destination, bool mayDelete);
  bool UninstallFileEntry(UninstallRun& run, const CZorbExtensionFile* entry,
                          const CString& destination, bool mayDelete, platform::FSRef found);
  // The files the install wrote, by folded path in order.
  static const std::vector<std::u16string_view>& WrittenInOrder(UninstallRun& run);
  bool UninstallRecord(UninstallRun& run);
  bool UninstallDescriptionCopies(UninstallRun& run);
  bool UninstallStoreCopies(UninstallRun& run);
  bool UninstallConfigChanges(UninstallRun& run);
  // Takes this one's changes out of the host's files.
  bool UndoConfigChanges(UninstallRun& run);
  // A removal: what the other listed extensions took out of the host's
  // files that this one put in is not the host's; their records forget
  // it, in their store's copies too (CZorbPlexarNodeRecords.cpp).
  bool UninstallOthersRecords(UninstallRun& run);
  // A removal or disable: what this one took out that a disabled
  // extension put in stays out; that one's enable puts it in again.
  void UninstallLeaveOutDisabledOwners(UninstallRun& run);
  bool UninstallPluginFile(UninstallRun& run);
  void UninstallHostNotice(UninstallRun& run);
  void UninstallLists(UninstallRun& run);
  void UninstallCommit(UninstallRun& run);
  int UninstallFailed(UninstallRun& run);
  void UninstallTemporaries(UninstallRun& run);
  bool CleanUpAfterDeletion(UninstallRun& run, const CString& folder);
  // Without an install record: the kept package's copy of an entry's
  // source (the package unpacked once per run); false when there is none.
  bool PackageCopyOf(UninstallRun& run, const CString& source, CString& copy);
  // Deletes the files below full that equal the package's copies in the
  // packaged folder, then the folders of the packaged tree left empty,
  // deepest first. 0 or -1.
  int UninstallUnrecordedTree(UninstallRun& run, const CString& packaged, const CString& full);
  static bool SameFileBytes(const CString& a, const CString& b);
  // Whether the person changed path, a file the install wrote, since: its
  // stamp as the install left it tells, and where that differs the kept
  // package's copy of its source (packaged, as the description names it);
  // without a stamp, its date after the kept package's. A file nothing
  // tells of counts as changed.
  bool EditedSinceInstall(UninstallRun& run, const CString& path, const CString& packaged);
  // A removal or a disable never takes a person's edits with it: a copy of
  // path goes into a folder of its own in the "Not restored" folder of the
  // person whose file it is, told once the operation stands. False after a
  // failed step, with the failure in the run.
  bool KeepEditedFile(UninstallRun& run, const CString& path);
  // For another user's copy: false, with the run's failure, where the file
  // at path is not theirs alone.
  bool OthersFileIsTheirs(UninstallRun& run, const CString& path);
  // Puts back the host's file the install replaced at path, from its kept
  // copy, with its mode; true when there is none to put back.
  bool RestoreReplacedHostFile(UninstallRun& run, const CString& path);
  // Where another installed extension's file stands over this one's at a
  // path this one wrote, the file stays, and the copy this one kept of
  // what it replaced goes on to that extension (which keeps nothing there
  // when this one's file was the first): kHandedOn. kFailed after a failed
  // step (told); kNotCovered where the file is this one's.
  enum class Covered { kNotCovered, kHandedOn, kFailed };
  Covered HandOnCoveredFile(UninstallRun& run, const CString& path);
  // The records of the product's other enabled extensions, read once per
  // removal.
  const OtherInstallRecords& OthersOf(UninstallRun& run);
  // A folder the install made that stays because another enabled
  // extension's files lie in it goes into that one's record, so that the
  // last of them to go takes it.
  void HandOnMadeFolders(UninstallRun& run);
  // Writes the records of the other extensions the removal handed copies
  // or folders on to; false after a failure (told).
  bool WriteHandedOnRecords(UninstallRun& run);
  // The kept copies of host files the install replaced, once the store
  // copies go: a copy whose file the host has back goes; one nothing
  // stands in the place of is put back there first; the others, and every
  // copy no readable record names, stay in the folder, and the person is
  // told where. false after a failed step.
  bool ReleaseReplacedCopies(UninstallRun& run, const CString& folder);
  // The kept package's own description, read once per run; null when there
  // is none.
  const CZorbExtension* KeptDescription(UninstallRun& run);
  // Whether path lies below a folder trusted only from the description
  // copy (see RecordedFolders::Unrecorded).
  static bool InUnrecordedFolder(const UninstallRun& run, const CString& path);
  bool BackUpPluginFile(const CZorbProduct* product);
  // Adds the bundle folder, and the bundle folders above it, that this
  // install made to the install record of user in product, so that the
  // last removal takes them. 0 or -1.
  int HandOverBundle(const UninstallRun& run, const CString& bundle, const CZorbProduct* product,
                     const CZorbExtension* user);

 public:
  // ---------------------------------------------------------------------
  // Packaging and migration (CZorbPlexarPackage.cpp,
  // CZorbPlexarMigrate.cpp)
  // ---------------------------------------------------------------------

  // Builds a package of type 1 (YXP) or 2 (KXP) at package from the
  // description and the files it lists, and tells the person the outcome
  // (failures unless quiet). The description is backed up, and given back
  // byte for byte, before it is saved in place for packing; empty folders
  // replaced by placeholders in a KXP package are folders again afterwards.
  // An existing package is replaced only once the new one is complete.
  // kDone or kNotPackaged.
  OperationResult CreatePackage(const PackageRequest& request);

  // How far one migration has come, for its progress: the products done
  // and the extensions recorded (a path file written).
  struct MigrationRun {
    int products = 0;
    int extensions = 0;
  };
  // Migrates the packages in the preferred folder of every product marked
  // for it (m_importCount of them), each package on its own. The number of
  // extensions recorded.
  int migrateExtensionsFromProductsPreferredFolders();
  // One product's packages; true when one was migrated.
  bool migrateExtensionsFromProductPreferredFolder(MigrationRun& run, CZorbProduct* product);
  // One package: unpacked and recorded, its files rolled back together on
  // failure. True on success or when the store holds this package already.
  bool migrateExtensionFromExtensionFile(MigrationRun& run, const CString& package,
                                         const CString& store, const CString& hostExtensionsFolder,
                                         CZorbProduct* product);
  // Records one extension unpacked into unpackFolder in the store and the
  // host's extensions folder, and moves its package to the preferred
  // folder's "REMOVED".
  bool migrateFiles(MigrationRun& run, const CString& store, const CZorbPath& unpackFolder,
                    const CZorbPath& description, const CZorbPath& package,
                    const CZorbPath& hostExtensionsFolder, CZorbProduct* product, int packageType);

 private:
  // Of migrateFiles: the unpacked description loaded, with no error in it
  // (false after a log line); the path file and the plug-in file written
  // for the recorded extension (a path file made here goes again on
  // failure).
  bool LoadMigratedDescription(const CZorbPath& description, CZorbExtension& extension);
  bool RecordMigratedPlugins(MigrationRun& run, CZorbProduct* product, CZorbExtension& extension,
                             const CString& storedDescription, const CZorbPath& unpackFolder);

 public:
  // ---------------------------------------------------------------------
  // Tokens and path localisation (CZorbPlexarTokens.cpp; the kept
  // package's unpacking in CZorbPlexarRemove.cpp, FolderEntryTarget in
  // CZorbPlexarInstallFiles.cpp)
  // ---------------------------------------------------------------------

  // The start-up tokens "applicationsupport" and "corvidplug-ins".
  void processApplicationSupport();
  void processMediaServiceCoreTokenValue();
  // Expands the "$" tokens of the dollar-token map in the text in place.
  void processTokenString(CString& text);
  // Resolves a description's destination for the product: a folder ending
  // in ":" without a leading token, else the resolved folder followed by
  // the source's file name. -6 for a token that cannot be resolved or more
  // than ten tokens. A destination that does not end below a folder of the
  // system tokens, of a product's tokens (the store among them) or chosen
  // by a person, or a package's token definition that names a folder
  // itself or climbs, is refused: the user is told and the result is -1.
  int LocalizeDestination(CZorbPath& destination, const CZorbProduct* product,
                          const CZorbPath& source, const CZorbPath& folder,
                          const CZorbExtension* extension, const CString& first,
                          const CString& second);
  // LocalizeSource below sourceRoot, then LocalizeDestination; -1 when the
  // source is refused.
  int LocalizeFiles(CZorbPath& source, CZorbPath& destination, const CZorbProduct* product,
                    const CZorbPath& folder, const CZorbExtension* extension, const CString& first,
                    const CString& second, const CString& sourceRoot);
  // The folders a person chose for an extension, which its destinations
  // may lead below.
  ChosenFolders& Chosen() { return m_chosen; }
  const ChosenFolders& Chosen() const { return m_chosen; }
  // What a refusal adds to 4047: the install stopped (4043); a removal or
  // disable left the files there as they are (4263); nothing at all, for a
  // look-up whose answer only keeps files.
  enum class RefusalTold { kNotInstalled, kLeftInPlace, kNothing };
  // Sets what refusals tell while it lives.
  class RefusalTelling {
   public:
    RefusalTelling(CZorbPlexar& engine, RefusalTold told)
        : m_engine(engine), m_saved(engine.m_refusalTold) {
      engine.m_refusalTold = told;
    }
    ~RefusalTelling() { m_engine.m_refusalTold = m_saved; }
    RefusalTelling(const RefusalTelling&) = delete;
    RefusalTelling& operator=(const RefusalTelling&) = delete;

   private:
    CZorbPlexar& m_engine;
    RefusalTold m_saved;
  };
  // Whether the description leaves a token of that name (with or without
  // its "$") undefined: one a person chooses a folder for.
  static bool LeavesTokenUndefined(const CZorbExtension& description, const CString& name);
  // The kept package (a file of the store) unpacked into a new temporary
  // folder (ending in ":"); false when there is none or it cannot be
  // unpacked (then nothing is left behind).
  bool UnpackKeptPackage(const CString& package, CString& folder);
  // The description of a package unpacked into folder: the one of that
  // name, else the only one at its top; null when there is none or it
  // cannot be read.
  static std::unique_ptr<CZorbExtension> LoadUnpackedDescription(const CString& folder,
                                                                 const CString& name);
  // Destinations of a file inside a copied folder: root and file are POSIX
  // paths, file below root.
  static void getFullFolderPath(const CString& file, const CString& root,
                                const CString& destinationA, const CString& destinationB,
                                CString& outA, CString& outB);
  static void getPluginPath(const CString& file, const CString& root, const CString& destinationA,
                            const CString& destinationB, CZorbPath& out);
  // Cuts from the end of path the sub-folder that fullPath names below
  // prefix.
  static void handleOrignalDestination(const CString& fullPath, const CString& prefix,
                                       CString& path);
  // Where the folder tree of a folder entry lands: the folder of the
  // entry's localised destination (the destination itself for an entry that
  // is the folder), cut back to the level of the package's folder. The
  // install copies there and the removal looks there.
  static CString FolderEntryTarget(const CString& source, const CString& folder,
                                   const CString& destination);
  // The locale whose files of a multilingual extension are copied; with
  // mayAsk the UI may be asked. Empty when none can be decided.
  void GetCopyFilePreferredLocale(const CZorbProduct* product, const CZorbExtension* extension,
                                  CString& locale, bool mayAsk);

 protected:
  // ---------------------------------------------------------------------
  // Messages and questions (CZorbPlexar.cpp; BusyHelper in
  // CZorbPlexarSteps.cpp, RunningHostQuestion in CZorbPlexarRunning.cpp)
  // ---------------------------------------------------------------------

  // The localised text of a message id, formatted with the texts given,
  // each cut to what a message shows of a name.
  static CString Message(unsigned int id);
  static CString Message(unsigned int id, const CString& argument);
  static CString Message(unsigned int id, const CString& first, const CString& second);
  static CString Message(unsigned int id, const CString& first, const CString& second,
                         const CString& third);
  // A path of the program's own (colon) form as a person types it (POSIX);
  // a text that is no such path stays as it is.
  static CString Shown(const CString& path);
  // A folder that could not be made, with what the system said when the
  // last write error (cleared before the try) tells it.
  static CString FolderNotCreated(const CString& folder);
  // A package made with a zip tool, what marks it so (words after "it"),
  // and how one is made; the install ends.
  static CString MadeWithZipTool(const CString& package, const std::string& mark);
  // Why an extension's version can't be packaged or freshly installed
  // (its description gives none, or text that is no version); empty when
  // it can.
  static CString VersionRefusal(const CZorbExtension& extension);
  // Shows a failure through the UI (when there is one); its answer.
  int ShowError(const CString& text) const;

  // The busy-file helper over the open transaction.
  CZorbBusyFileHelper BusyHelper();
  // Message 4213, a blank and the given one, with the host's name twice.
  CString RunningHostQuestion(const CZorbProduct& product, unsigned int second) const;

 public:
  using TextMap = CZorbTypedMap<CString, CString, CZorbMapCStringLessThan>;

 protected:
  // ---------------------------------------------------------------------
  // Product registry, tokens and configuration files (CZorbPlexar.cpp,
  // CZorbPlexarTokens.cpp, CZorbPlexarConfigFiles.cpp, CZorbPlexarLists.cpp)
  // ---------------------------------------------------------------------

  // Token expansions a text or destination may take.
  static constexpr int kMaxTokens = 10;
  // The folder of "VornDerive.xml"; false when the user has no
  // application-data folder.
  bool derivedProductsFolder(CString& folder);
  ExtensionList* ListOf(const CZorbProduct* product) const;
  // The enabled extensions of product other than extension (and any copy
  // of it under its description's name): the ones whose changes stand in
  // the host's files beside extension's.
  std::vector<const CZorbExtension*> OtherEnabledExtensions(const CZorbProduct* product,
                                                            const CZorbExtension* extension) const;
  // The same, enabled or disabled: the ones whose store copies keep
  // records of the host's files.
  std::vector<const CZorbExtension*> OtherListedExtensions(const CZorbProduct* product,
                                                           const CZorbExtension* extension) const;
  // For as long as it lives, product's change processing knows the other
  // enabled extensions beside extension.
  class OtherExtensionsScope {
   public:
    OtherExtensionsScope(const CZorbPlexar& engine, const CZorbProduct* product,
                         const CZorbExtension* extension);
    OtherExtensionsScope(const OtherExtensionsScope&) = delete;
    OtherExtensionsScope& operator=(const OtherExtensionsScope&) = delete;
    ~OtherExtensionsScope();

   private:
    CZorbProduct* m_product;
  };
  // Start-up: the multi-user facts and the system and dollar tokens, and
  // the type labels.
  void InitTokens();
  void BuildTypeLabels();
  void AddStartupToken(const CString& name, const CString& folder);
  bool IsConfined(const CString& destination, const CZorbTypedVector<CString>& roots,
                  const CZorbExtension* extension) const;
  // Tells the user a path was refused: 4047 and what came of it (see
  // RefusalTold).
  void RefuseDestination(const CString& destination) const;
  // What the token resolution asks of products (CZorbPlexar.cpp):
  // a token of the product's own map (its values join roots); the same
  // from the installed products, last first, giving the product that had
  // it; the product's adjustment of a resolved destination; its locale
  // and name.
  bool ProductToken(const CZorbProduct* product, const CString& name, const CString& destination,
                    const CZorbPath& folder, const CZorbExtension* extension, CString& value,
                    CZorbTypedVector<CString>& roots);
  const CZorbProduct* InstalledProductToken(const CString& name, const CString& destination,
                                            const CZorbPath& folder,
                                            const CZorbExtension* extension, CString& value,
                                            CZorbTypedVector<CString>& roots);
  void MassageProductDestination(const CZorbProduct* product, CZorbPath& destination);
  void ProductLocaleAndName(const CZorbProduct* product, CString& locale, CString& name);
  CZorbProduct* MakeCommonProduct(const CString& specifier, const CString& folder);
  // Appends a product that was made; null is passed over.
  void AppendProduct(CZorbProduct* product);
  // Start-up steps: the hosts the messaging registry knows, and the
  // built-in lines.
  void RegisterMessagingHosts();
  void MakeBuiltInHosts();
  CZorbExtension* FindFirst(const CZorbProduct* product,
                            const std::function<bool(const CZorbExtension&)>& test) const;

 private:
  // Tests set up and look at the fields through this one helper
  // (testsupport/EngineAccess.h).
  friend struct testsupport::EngineAccess;
  // The undo of a removal puts the list entries back where they stood.
  friend class CInstallRemoveExtension;
  // Packaging's phases tell the person through the engine's UI.
  friend class Packaging;

  // ---------------------------------------------------------------------
  // The registry: products, the program's own, configuration folders,
  // type labels, the program's data folder
  // ---------------------------------------------------------------------

  // The host products, in creation order (owned); searches run from the
  // last back to the first.
  CZorbTypedVector<CZorbProduct*> m_products;
  // The program itself as a product (not owned): its store is the store of
  // products without one of their own.
  std::unique_ptr<CZorbProduct> m_ownedProduct;
  CZorbProduct* m_ownProduct = nullptr;
  // Products marked for import from their preferred folders.
  int m_importCount = 0;
  // At most one entry: specifier to the configuration folder its
  // "VornMaster.xml" names; rebuilt for each product.
  TextMap m_masterEntry;
  // Specifier of a built-in host line to its configuration folder.
  TextMap m_masteredHosts;
  // Key of "VornDerive.xml" to configuration folder.
  TextMap m_derivedProducts;
  // Extension-type code to its label.
  CZorbTypedMap<int, CString, CZorbMapIntLessThan> m_typeLabels;
  // The program's own per-user folder, set at start-up: an install writes
  // the licence text there for the movie (tamb::question::kLicenceFile);
  // nothing is written while it is empty.
  CString m_dataFolder;

  // ---------------------------------------------------------------------
  // Tokens and the folders destinations may lead below
  // ---------------------------------------------------------------------

  // Token name without "$" to its folder ending in ":".
  TextMap m_systemTokens;
  // "$" + token name to folder without a trailing ":".
  TextMap m_dollarTokens;
  // The service framework's extensions folder; empty when the common
  // folder is unknown.
  CString m_serviceFrameworkFolder;
  // Folders a person chose in this run, and those recorded for an
  // extension while an operation on it runs.
  ChosenFolders m_chosen;
  // What a refused destination tells (RefusalTelling sets it).
  RefusalTold m_refusalTold = RefusalTold::kNotInstalled;

  // ---------------------------------------------------------------------
  // The notification: the pending response to a host that asked for the
  // operation
  // ---------------------------------------------------------------------

  int m_notificationState = kNoPendingResponse;
  CString m_notificationSource = u"UnKnown";
  CString m_responseCode = u"0";
  // The last message text the person was shown.
  CString m_lastError;
  // Why the start can't go on (a store another user could change).
  CString m_startupTrouble;
  // True for a store outside the home, or in it and the user's alone;
  // else m_startupTrouble says why.
  bool StoreIsTheUsers(const CString& store);

  // ---------------------------------------------------------------------
  // The installed-extension lists
  // ---------------------------------------------------------------------

  // Installed extensions per product; owns the lists and the extensions.
  ExtensionListMap m_extensionLists;
  ReferenceCache m_referenceCache;

  // ---------------------------------------------------------------------
  // The UI, the transaction and per-operation state
  // ---------------------------------------------------------------------

  CZorbPlexarUI* m_pUI;
  // The open install transaction (CZorbPlexarSteps.cpp).
  CZorbInstallTransaction m_transaction;
  // The files a disable's check just found, by path: its removal of them
  // takes each one from there once instead of looking again.
  std::unordered_map<std::u16string, platform::FSRef> m_checkedFiles;
  // Where the same check placed each entry of the description, and the
  // destination it placed: the removal right after it, over the same
  // entries with the same folders trusted, takes the path instead of
  // resolving its tokens again, unless the host has rewritten the entry
  // since.
  struct CheckedDestination {
    CString written;
    CString placed;
  };
  std::unordered_map<const CZorbExtensionFile*, CheckedDestination> m_checkedDestinations;
  void ForgetCheckedFiles();
  std::atomic<bool> m_waitsCancelled{false};
  // While another user's copy is removed: the product's list is that
  // user's, the others stay this user's. m_otherUser names that user.
  bool m_otherUsersCopy = false;
  CString m_otherUser;
};
