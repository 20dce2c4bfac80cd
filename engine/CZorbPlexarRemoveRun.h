#pragma once

// The working record of one removal or disable (CZorbPlexarRemove.cpp only).

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "engine/InstallRecordIndex.h"
#include "engine/OtherInstallRecords.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionPaths.h"
#include "platform/widechar/WideChar.h"

struct CZorbPlexar::UninstallRun : UninstallRequest {
  UninstallRun(const CZorbProduct* product_, CZorbExtension* extension_,
               const UninstallRequest& request)
      : UninstallRequest(request),
        product(product_),
        extension(extension_),
        restart(request.restartNeeded ? *request.restartNeeded : unwantedRestart) {}
  UninstallRun(const UninstallRun&) = delete;
  UninstallRun& operator=(const UninstallRun&) = delete;

  // Where the restart goes when the request wants none.
  int unwantedRestart = 0;
  // The request's fields are the run's (notifyHost is cleared when nothing
  // of the extension runs anywhere); the product and extension as
  // UninstallExtension received them.
  const CZorbProduct* product;
  // Gone from the lists (and freed) once UninstallLists takes it out.
  CZorbExtension* extension;
  // The request's restartNeeded, or unwantedRestart.
  int& restart;

  // Null for a removal inside another operation, which owns the steps.
  CZorbInstallTransaction::Scope* scope = nullptr;
  // What the failed phase tells the person; empty when it told already.
  CString failure;
  // Whether the wait cursor is up, for a failure to take it down.
  bool waitCursor = false;
  bool enabledHere = false;
  CString name;
  // The host was shut down for the removal and is started again after it.
  bool relaunch = false;
  // Folders the person chose at the install, found again while the run
  // lives.
  std::optional<RecordedFolders> trusted;

  // Taking out the files.
  bool deleteBundles = false;
  int progress = 1;
  // The plug-ins taken out, for the host's plug-in file.
  CZorbExtensionPaths paths;
  std::set<std::pair<std::u16string, std::u16string>> folderKeys;
  std::set<std::u16string> bundles;
  // What the install recorded. Without a record only files that equal the
  // kept package's copies count as the extension's, and only folders the
  // package holds.
  bool recorded = false;
  bool packageTried = false;
  // The kept package unpacked (a colon path ending in ":"); empty when
  // there is none.
  CString packageFolder;
  CString packageTemp;
  // Its own description, read once.
  bool keptDescriptionTried = false;
  std::unique_ptr<CZorbExtension> keptDescription;
  // Folders the person chose that the record does not keep (ending in
  // ":"): what lies there goes only with the package's bytes.
  CZorbTypedVector<CString> unrecordedFolders;
  // The install record as the removal found it, when it could be read.
  bool recordRead = false;
  // Shared with the operation's memo of records: not copied.
  std::shared_ptr<const InstalledItems> read;
  const InstalledItems& Record() const {
    static const InstalledItems kNone;
    return read ? *read : kNone;
  }
  // Host files put back from their kept copies in this run (folded paths).
  std::set<std::u16string> givenBack;
  // Files another extension's file stands over, whose kept copies went on
  // to that extension (folded paths, as givenBack).
  std::set<std::u16string> handedOn;
  // The records of the product's other enabled extensions, read on the
  // first file one of them may stand over (OthersOf); the own record
  // indexed and its name, as their links give it.
  std::unique_ptr<OtherInstallRecords> others;
  InstallRecordIndex ownIndex;
  CString ownRecordName;
  // The record of another extension as this run leaves it: the copies
  // handed on to it and the ones it no longer keeps (their saved names
  // emptied), written once the files are done.
  struct HandedOnRecord {
    CString record;
    CString folder;
    InstalledItems items;
    // Folded path (InstallRecordIndex::Fold) to its entry of items.
    std::map<std::u16string, size_t> entries;
    int nextSaved = 0;
    bool changed = false;
  };
  // By the folded record path.
  std::map<std::u16string, HandedOnRecord> handedOnRecords;
  // The entry for other's record, begun from what was read of it; its
  // folder of kept copies is filled in by the caller.
  HandedOnRecord& HandedOnTo(const OtherInstallRecords::Other& other) {
    auto [slot, fresh] = handedOnRecords.try_emplace(InstallRecordIndex::Fold(other.record));
    HandedOnRecord& to = slot->second;
    if (fresh) {
      to.record = other.record;
      to.items = other.items;
      for (size_t i = 0; i < to.items.m_replaced.size(); ++i)
        to.entries.emplace(InstallRecordIndex::Fold(to.items.m_replaced[i].m_path), i);
      to.nextSaved = other.index.NextSavedNumber();
    }
    return to;
  }
  // A recorded path as the removal compares it: without a closing colon,
  // every unit folded as MakeLower folds it; computed as it is compared,
  // so that a look-up holds a view into the record, never a folded copy.
  struct FoldedPath {
    static std::u16string_view Trimmed(std::u16string_view path) {
      return !path.empty() && path.back() == u':' ? path.substr(0, path.size() - 1) : path;
    }
    struct Hash {
      size_t operator()(std::u16string_view path) const {
        uint64_t hash = 14695981039346656037ull;
        for (const char16_t unit : Trimmed(path))
          hash = (hash ^ platform::towlowerInline(unit)) * 1099511628211ull;
        return static_cast<size_t>(hash);
      }
    };
    struct Equal {
      bool operator()(std::u16string_view a, std::u16string_view b) const {
        a = Trimmed(a);
        b = Trimmed(b);
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
          if (a[i] != b[i] && platform::towlowerInline(a[i]) != platform::towlowerInline(b[i]))
            return false;
        return true;
      }
    };
    // Folded path against a folded key (as Folded gives it), unit by unit.
    static int Compare(std::u16string_view path, std::u16string_view folded) {
      return CompareUnits(Trimmed(path), folded);
    }
    // Both folded, in the order of their folded forms.
    static bool Less(std::u16string_view a, std::u16string_view b) {
      a = Trimmed(a);
      b = Trimmed(b);
      const size_t common = std::min(a.size(), b.size());
      for (size_t i = 0; i < common; ++i) {
        const char16_t left = platform::towlowerInline(a[i]);
        const char16_t right = platform::towlowerInline(b[i]);
        if (left != right) return left < right;
      }
      return a.size() < b.size();
    }
    static bool StartsWith(std::u16string_view path, std::u16string_view folded) {
      path = Trimmed(path);
      return path.size() >= folded.size() &&
             CompareUnits(path.substr(0, folded.size()), folded) == 0;
    }

   private:
    static int CompareUnits(std::u16string_view path, std::u16string_view folded) {
      const size_t common = std::min(path.size(), folded.size());
      for (size_t i = 0; i < common; ++i) {
        const char16_t unit = platform::towlowerInline(path[i]);
        if (unit != folded[i]) return unit < folded[i] ? -1 : 1;
      }
      return path.size() < folded.size() ? -1 : path.size() > folded.size() ? 1 : 0;
    }
  };
  // The record's files (views into read, not copied): a look-up a file,
  // hashed, for the paths of a large extension share long beginnings.
  std::unordered_set<std::u16string_view, FoldedPath::Hash, FoldedPath::Equal> writtenFiles;
  // The same in folded order, the first spelling of each, so that what
  // lies below a folder is one range; made by WrittenInOrder when a folder
  // entry first needs it.
  std::vector<std::u16string_view> writtenInOrder;
  bool writtenOrdered = false;
  std::map<std::u16string, CString> createdFolders;
  // Only the files' phase looks a file up: what it indexed of a large
  // record goes before the host's files are read.
  void ForgetFileLookUps() {
    decltype(writtenFiles)().swap(writtenFiles);
    std::vector<std::u16string_view>().swap(writtenInOrder);
    writtenOrdered = false;
    stamps.reset();
  }
  // Host files the install replaced (folded path) and their kept copies.
  std::map<std::u16string, CString> replaced;
  // The folders files were deleted from (folded path to path): each is
  // cleaned up once, after the last of its files.
  std::map<std::u16string, CString> emptied;
  // The folder last noted there, as spelled: the files of a folder come
  // one after another and note it once.
  CString lastEmptied;

  // The record's stamps by folded path, indexed on the first file asked
  // about (EditedSinceInstall).
  std::optional<InstallRecordIndex> stamps;
  // The edited files kept and where, told once the removal stands; the
  // number of the next folder to try for one.
  std::vector<std::pair<CString, CString>> keptEdits;
  int nextKept = 1;

  // The store copies stay for other products.
  bool storeKept = false;
  bool storeEmptied = false;
  // The enable-for-all description of a disable.
  CString tempFolder;

  // The description as it was before the lists let it go: the plug-in
  // file and the host's notice work from it.
  std::optional<CZorbExtension> listedCopy;
  // What the host is told once the change stands.
  bool refresh = false;
  CString restartNotice;
  bool notify = false;
  CString notice;
};
