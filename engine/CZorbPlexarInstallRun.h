#pragma once

// The working record of one install (CZorbPlexarInstall*.cpp only).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/CZorbPlexar.h"
#include "engine/InstallRecord.h"
#include "engine/InstallRecordIndex.h"
#include "engine/OtherInstallRecords.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionPaths.h"
#include "foundation/CZorbDateTime.h"
#include "foundation/CZorbPath.h"
#include "transaction/CZorbExtensionInstallStep.h"

class CZorbExtension;
class CZorbExtensionFile;
class CZorbExtensionProduct;

struct CZorbPlexar::InstallRun : InstallRequest {
  explicit InstallRun(const InstallRequest& request)
      : InstallRequest(request),
        restart(request.restartFlags ? *request.restartFlags : unwantedRestartFlags),
        asksLicence(request.askLicence ? *request.askLicence : licenceUnasked) {}
  InstallRun(const InstallRun&) = delete;
  InstallRun& operator=(const InstallRun&) = delete;

  // Where the flags go when the request wants none, and the licence
  // question when the request does not say.
  int unwantedRestartFlags = 0;
  bool licenceUnasked = true;
  // The request's fields are the run's (see InstallRequest); its
  // restartFlags and askLicence, or the two above.
  int& restart;
  bool& asksLicence;

  CZorbInstallTransaction::Scope* scope = nullptr;
  // 0 a bare description, else kPackageYxp or kPackageKxp.
  int kind = 0;
  int progress = 0;
  // Unpacking. The program's own copy of the package, in a folder of its
  // own: what is unpacked, checked and kept (a bare description is used
  // where it lies). path is the person's file, which messages name.
  CString package;
  CString packageFolder;
  // The file name of the person's package, which questions name.
  CString packageFileName;
  // The folder every source path of the description lies below: the one
  // the package was unpacked into, or the bare description's.
  CString sourceRoot;
  CString description;
  CString unpackFolder;
  CString temporaryFolder;
  CZorbTypedVector<CString> names;
  unsigned int formatVersion = 0;
  uint32_t encoding = 0;
  int standalone = 0;
  CZorbDateTime packageTime;
  // The description being installed; owned unless it is `extension` or was
  // added to a list.
  CZorbExtension* loaded = nullptr;
  bool loadedOwnedByList = false;
  CZorbProduct* product = nullptr;
  bool pathFile = false;
  // InstallOlderCopy.
  int notification = 0;
  bool relaunch = false;
  // InstallFiles.
  CZorbVersionNumber productVersion;
  bool bundleCapable = false;
  CString applicationFolder;
  CString locale;
  bool yesToAll = false;
  // The stamps of the files renamed into place from the package: a file
  // keeps its size and content date through a rename, so the record needs
  // no look at it again.
  InstallRecord::StampsByPath placedStamps;
  // What the check of the destinations worked out and found for each
  // entry, with everything it was worked out from as written: the copies
  // take it from here while the entry still says the same (an entry
  // changed or replaced since is worked out and looked at again).
  struct Checked {
    // Source, destination, folder and extension as written, each ended by
    // a zero unit.
    std::u16string writtenAs;
    CZorbPath source;
    CZorbPath destination;
    // The source was a plain file, with its stamp where that look gave
    // one: the unpacked package is the install's own, so it stays so.
    bool plainFile = false;
    std::optional<CZorbOS::FileStamp> stamp;
    // The destination's folder was missing: while the install copies no
    // folder whole (missingFoldersHold), nothing but its own files can come
    // to stand there, so its copy needs no look at what stands there, nor
    // anything kept of it.
    bool inMissingFolder = false;
  };
  std::unordered_map<const CZorbExtensionFile*, Checked> checked;
  bool missingFoldersHold = true;
  // The record of an earlier install of this extension, read on the first
  // existing destination.
  InstalledItems earlierRecord;
  // Its paths, indexed when it is read.
  InstallRecordIndex earlierIndex;
  std::optional<RecordedFolders> recordedFolders;
  bool earlierRecordRead = false;
  // The record of the installed version this install replaces (the same
  // extension), read before its removal takes it, and indexed: its files
  // that nobody changed are replaced without a question.
  InstalledItems updatedRecord;
  InstallRecordIndex updatedIndex;
  // The host files that version kept where its own file stood unchanged
  // (or, disabled, where the host's stood again as kept) when the update
  // began: its removal gives them back, and the update replaces them
  // without a question and keeps them as the host's in turn.
  std::unordered_set<std::u16string> handedOn;
  // The host files an earlier install kept that were changed since a
  // disable gave them back and are replaced with the person's leave: what
  // stands there now is what the removal gives back.
  std::unordered_set<std::u16string> keptAnew;
  // Destinations the person chose to keep; entries for them are recorded
  // as not installed.
  std::unordered_set<std::u16string> skipped;
  DirectoryPairMap pairs;
  std::set<ExtensionFileKey> copiedPairs;
  // Folder entries whose folder stands already (the host's own): their
  // files go in one by one, beside the host's.
  std::set<ExtensionFileKey> mergedFolders;
  WBXSMap bundles;
  CZorbExtensionPaths paths;
  // What the steps placed and the folders they made, for the removal.
  InstalledItems written;
  // The host files written.m_replaced names, by path.
  InstallRecordIndex writtenReplaced;
  // The records of the product's other enabled extensions, read on the
  // first destination that exists (OthersOf).
  std::unique_ptr<OtherInstallRecords> others;
  // The given description as it came, for a failed install.
  std::unique_ptr<CZorbExtension> originalExtension;
  // InstallDescriptionCopies.
  // The description's working copy and the one the host and the store
  // get (the working one with its changes, for a bare description).
  CString workingDescription;
  CString fullDescription;
  // The text of the description with its changes, built with the working
  // copy from the same tree, for the store's copy of a package's.
  std::unique_ptr<CZorbExtension::BuiltText> fullText;
  CString temporaryInstallFolder;
  CString productCopy;
  // The product's store, and its path of the extension's copies without
  // their extension.
  CString store;
  CString storeBase;
  // The date the store's copies take after the commit.
  CZorbDateTime storeTime;
  CZorbTypedVector<CString> storeCopies;
  // An enable's records of host nodes as they were before its changes.
  std::optional<CString> nodeRecords;
  CZorbExtension* result = nullptr;
};
