// The install operation: one function per phase over the run's record.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "engine/CInstallCreateExtensionPathFile.h"
#include "engine/CZorbPlexar.h"
#include "engine/CZorbPlexarInstallRun.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionFile.h"
#include "extension/CZorbExtensionPaths.h"
#include "extension/CZorbExtensionProduct.h"
#include "extension/CZorbExtensionToken.h"
#include "extension/CZorbExtensionXMLParser.h"
#include "extension/ExtensionXml.h"
#include "foundation/CZorbDateTime.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbUnicodeConverter.h"
#include "foundation/Logger.h"
#include "foundation/MessageText.h"
#include "foundation/StringUtil.h"
#include "foundation/SuiteNames.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileRef.h"
#include "platform/os/FileSystem.h"
#include "platform/os/RegularFile.h"
#include "platform/tamb/MovieCalls.h"
#include "products/CZorbProduct.h"
#include "transaction/CInstallAddFontResource.h"
#include "transaction/CInstallCopyDirectory.h"
#include "transaction/CInstallCopyFile.h"
#include "transaction/CInstallCopyFileAndOverwriteFolder.h"
#include "transaction/CInstallDeleteFile.h"
#include "transaction/CInstallGuardedChange.h"
#include "transaction/CZorbBusyFileHelper.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/CZorbPlexarUI.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;
using logging::Log;

namespace {

// Loads that fail for a reason of their own.
constexpr int kLoadMalformedTag = -3;
// Compared with the loader's result in LoadDescription, where each of these two values picks its
// own message; a result of -1 instead takes the first listed error, and any other nonzero value
// reads as unreadable.
constexpr int kLoadClimbingPath = -5;

// Only these two kinds are unpacked. Any other path is taken as the description itself, and the
// size check and the in-package naming in LoadDescription apply only to these kinds.
bool IsPackageKind(int kind) {
  return kind == CZorbPlexar::kPackageYxp || kind == CZorbPlexar::kPackageKxp;
}

// std::to_string yields only ASCII digits and an optional '-', so widening each char to one
// char16_t keeps the text as it is: -12 becomes u"-12". Used for line and column numbers and for
// platform and bit values.
CString Decimal(long long value) {
  const std::string digits = std::to_string(value);
  return CString(std::u16string(digits.begin(), digits.end()).c_str());
}

// Wraps GetName's out parameter so the name can be used inside a message expression, as
// AgreeOnTargetProduct does.
CString NameOfExtension(const CZorbExtension& extension) {
  CString name;
  extension.GetName(name);
  return name;
}

// The hosts the description's primary elements name (a family's name for
// an element without one), as a message lists them.
CString PrimaryHostNames(const CZorbExtension& extension) {
  CString list;
  // Children that are not CZorbExtensionProduct are skipped by the dynamic_cast, and so are
  // non-primary elements.
  for (const CZorbXmlObject* child : extension.m_products.m_children) {
    const auto* element = dynamic_cast<const CZorbExtensionProduct*>(child);
    if (!element || !element->m_primary) continue;
    // An element's own name wins, and its family name is used only when the own name is empty.
    const CString& name = element->m_name.GetLength() ? element->m_name : element->m_familyName;
    // An element with neither name adds nothing, so the list never holds an empty entry.
    if (!name.GetLength()) continue;
    // The separator goes only between entries: two named hosts A and B give "A, B".
    if (list.GetLength()) list += u", ";
    list += name;
  }
  return list;
}

// The description named by its name inside the package, where it is not
// well-formed and why.
CString NotWellFormedInPackage(const CString& name, const CString& package,
                               const CZorbExtension::NotWellFormed& fault) {
  CString format, text;
  // If the format text fails to load, text stays empty and the caller's reason becomes empty too.
  // The package is shown through ShownPath, and both names are cut to kMessageNameLimit.
  if (format.LoadString(msg::kNotWellFormedInPackage))
    text.Format(platform::RuntimeFormat(format.Get()), ShortenedForMessage(name, kMessageNameLimit),
                ShortenedForMessage(CZorbBusyFileHelper::ShownPath(package), kMessageNameLimit),
                fault.reason, Decimal(fault.line), Decimal(fault.column));
  return text;
}

}  // namespace

// Orders by name first and by folder only on a tie. Keys whose name and folder both compare equal
// count as one key in an ordered container.
bool CZorbPlexar::ExtensionFileKey::operator<(const ExtensionFileKey& other) const {
  const int first = m_name.Compare(other.m_name.Get());
  if (first != 0) return first < 0;
  return m_folder.Compare(other.m_folder.Get()) < 0;
}

// ---------------------------------------------------------------------------
// The entry point
// ---------------------------------------------------------------------------

CZorbExtension* CZorbPlexar::InstallExtension(
    CZorbProduct** products, const CString& path, CZorbExtension** replaced, bool quiet,
    const bool& newInstall, bool resolveUserFolders, int& restartFlags, bool strictProduct,
    bool replaceInstalled, bool showProgress, bool& askLicence, int timeOut,
    CZorbExtension* extension, CZorbExtension** clone,
    const CZorbExtensionProduct* primaryRequirement, CZorbExtensionProduct* chosenRequirement,
    bool* primaryAccepted, CString* chosenProductName, const CString* primaryProductName,
    bool* mayRetry) {
  // Packs the positional arguments into an InstallRequest. restartFlags and askLicence are stored
  // by address, so the request refers to the caller's variables rather than to copies.
  return InstallExtension(InstallRequest{.products = products,
                                         .path = path,
                                         .replaced = replaced,
                                         .quiet = quiet,
                                         .newInstall = newInstall,
                                         .resolveUserFolders = resolveUserFolders,
                                         .restartFlags = &restartFlags,
                                         .strictProduct = strictProduct,
                                         .replaceInstalled = replaceInstalled,
                                         .showProgress = showProgress,
                                         .askLicence = &askLicence,
                                         .timeOut = timeOut,
                                         .extension = extension,
                                         .clone = clone,
                                         .primaryRequirement = primaryRequirement,
                                         .chosenRequirement = chosenRequirement,
                                         .primaryAccepted = primaryAccepted,
                                         .chosenProductName = chosenProductName,
                                         .primaryProductName = primaryProductName,
                                         .mayRetry = mayRetry});
}

CZorbExtension* CZorbPlexar::InstallExtension(const InstallRequest& request) {
  // The run holds the state that every phase shares; each phase reads fields that earlier phases
  // set.
  InstallRun run(request);
  // These three phases run before the transaction scope opens, so a failure returns at once
  // without calling InstallRollBackAndTidy.
  if (!InstallEntry(run)) return nullptr;
  if (!InstallPrimaryAgreement(run)) return nullptr;
  if (!InstallPackagePresent(run)) return nullptr;
  // Whether a host runs is asked once in the operation.
  CZorbOS::RunningAnswerScope runningAnswers;
  // An install from the store's own package is an enable, and is told so.
  CZorbInstallTransaction::Scope scope(
      m_transaction,
      CZorbOperationJournal::Label(run.newInstall ? u"install of" : u"enabling of", run.path));
  // Phases reach the open scope through the run.
  run.scope = &scope;
  // && stops at the first phase that returns false, and no later phase runs. The order matters:
  // InstallTargetProduct, for example, needs run.loaded, which InstallDescription sets.
  const bool installed =
      InstallUnpack(run) && InstallDescription(run) && InstallEngineVersion(run) &&
      InstallTargetProduct(run) && InstallNameChecks(run) && InstallLicence(run) &&
      InstallOlderCopy(run) && InstallUserConflicts(run) && InstallTokenFolders(run) &&
      InstallFiles(run) && InstallConfigChanges(run) && InstallDescriptionCopies(run);
  // Runs whether or not the chain finished, and is given the outcome.
  InstallRollBackAndTidy(run, installed);
  if (!installed) return nullptr;
  // Only a completed chain reaches stamping and notification; run.result is what the caller
  // receives.
  InstallStampAndNotify(run);
  return run.result;
}

// ---------------------------------------------------------------------------
// Entry, the primary product's agreement, the package's presence
// ---------------------------------------------------------------------------

bool CZorbPlexar::InstallEntry(InstallRun& run) {
  // Clears the restart value and the caller's replaced pointer first, so a failed run leaves no
  // stale value behind.
  run.restart = 0;
  if (run.replaced) *run.replaced = nullptr;
  // Without a UI or a products array the install fails at once; later phases dereference both.
  return m_pUI != nullptr && run.products != nullptr;
}

bool CZorbPlexar::InstallPrimaryAgreement(InstallRun& run) {
  // The agreement check applies only when the caller names a primary requirement.
  if (!run.primaryRequirement) return true;
  const CZorbExtensionProduct empty;
  // An absent chosen requirement is searched as a default-constructed one.
  const CZorbExtensionProduct& chosen = run.chosenRequirement ? *run.chosenRequirement : empty;
  const CString chosenName = run.chosenProductName ? *run.chosenProductName : CString();
  const CString primaryName = run.primaryProductName ? *run.primaryProductName : CString();
  const CZorbExtensionProduct& primary = *run.primaryRequirement;
  CZorbProduct* first =
      FindProduct(chosen.m_name.Get(), chosen.m_version.Get(), chosen.m_maxVersion.Get(),
                  chosen.m_familyName, chosenName, chosen.m_minVersionOpen, chosen.m_maxVersionOpen,
                  chosen.m_platform, chosen.m_bit);
  CZorbProduct* second =
      FindProduct(primary.m_name.Get(), primary.m_version.Get(), primary.m_maxVersion.Get(),
                  primary.m_familyName, primaryName, primary.m_minVersionOpen,
                  primary.m_maxVersionOpen, primary.m_platform, primary.m_bit);
  // If either product cannot be found, there is nothing to settle and the install goes on.
  if (!first || !second) return true;
  CString a, b;
  first->GetName(a);
  second->GetName(b);
  // When both requirements resolve to products with the same name, the install stops here.
  if (a == b) return false;
  // With nowhere to record a refusal, the different product is accepted without asking.
  if (!run.primaryAccepted) return true;
  // A Yes accepts the different product. Any other answer records the refusal through
  // primaryAccepted and stops the install.
  if (m_pUI->ShowFailedPrimaryProduct(a) == CZorbPlexarUI::kAnswerYes) return true;
  *run.primaryAccepted = false;
  return false;
}

bool CZorbPlexar::InstallPackagePresent(InstallRun& run) {
  // A missing package is reported and ends the install before any progress is shown.
  if (!CZorbOS::FileExists(run.path)) {
    ShowError(Message(msg::kPackageMissing, Shown(run.path)));
    return false;
  }
  // A FIFO, a socket or a device is no package: refused at once, before
  // anything waits on it.
  if (const std::optional<std::string> posix = platform::colonToPosix(ToU16(run.path))) {
    int fd = -1;
    std::string why;
    // The file found above, in whatever case its name is stored (a kept
    // package is looked for under the word of its kind).
    if (platform::openRegularFile(platform::spelledAsStored(*posix), 0, fd, &why) != 0) {
      ShowError(Message(msg::kPackageRefused, Shown(run.path), FromUtf8(why)) + u" " +
                Message(run.newInstall ? msg::kNotInstalled : msg::kNotEnabled));
      return false;
    }
    // The descriptor was opened only for the check and is closed at once.
    platform::closeQuietly(platform::fileSystem(), fd);
  }
  // The kind comes from the file name, not from the contents.
  run.kind = CZorbPackageUtility::getPackageTypeOfFileName(run.path);
  if (run.showProgress) {
    if (run.newInstall) {
      m_pUI->ShowProgress(Message(msg::kInstalling).Get(), u"", true);
    } else {
      CString name;
      if (run.extension) run.extension->GetName(name);
      m_pUI->ShowProgress(Message(msg::kReinstalling).Get(), name.Get(), true);
    }
    // A scale of 20 steps; InstallDescription rescales it for a bare description.
    m_pUI->SetProgressCount(20);
    m_pUI->UpdateProgress(++run.progress);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Unpacking, the description, the engine's version
// ---------------------------------------------------------------------------

bool CZorbPlexar::InstallUnpack(InstallRun& run) {
  CString drive, folder, name, extension;
  CZorbPath(run.path).Split(drive, folder, name, extension);
  // Split gives the extension without its dot, so the dot is put back, as in "Foo.yxp".
  run.packageFileName = name + u"." + extension;
  // Reset before the read and again after a failed read, so a date that can't be read leaves the
  // current time.
  run.packageTime.ResetToNow();
  if (!CZorbOS::GetFileDateTime(run.path, run.packageTime)) run.packageTime.ResetToNow();
  // A bare description needs no unpacking: package and description are both the given file, and
  // the source root is its folder.
  if (!IsPackageKind(run.kind)) {
    run.package = run.path;
    run.description = run.path;
    run.sourceRoot = CZorbPath(run.path).GetFolder();
    return true;
  }
  run.encoding = CZorbUnicodeConverter::GetDefaultEncoding();
  // The package may change or be swapped while the install runs: the
  // program's own copy is what is unpacked, checked and kept.
  platform::clearLastWriteError();
  // A nonzero result is a failure. The message names the system temporary folder and the last
  // write error, which was cleared just before, so that error belongs to this attempt.
  if (CreateTemporaryFolder(u"PKG", run.packageFolder) != 0) {
    char16_t temp[kZorbMaxPath + 1] = {};
    CZorbOS::GetTempPath(temp, kZorbMaxPath + 1);
    ShowError(
        CZorbBusyFileHelper::NotUnpacked(run.path, CString(temp), platform::lastWriteError()) +
        u" " + Message(msg::kNotInstalled));
    // Clears the folder so the run holds no path that was never created.
    run.packageFolder.Empty();
    return false;
  }
  // The path of the program's copy inside the new folder. UnpackExtensionFile receives both this
  // and the original path.
  run.package = run.packageFolder + u":" + run.packageFileName;
  // Fills the description, unpack folder, names, format version, encoding, standalone flag and
  // temporary folder in the run.
  if (UnpackExtensionFile(run.showProgress, run.progress, run.path, run.description,
                          run.unpackFolder, run.names, run.formatVersion, run.encoding, run.kind,
                          run.standalone, run.temporaryFolder, run.package) != 0)
    return false;
  // The source root is the unpacked description's folder, not the package's folder.
  run.sourceRoot = CZorbPath(run.description).GetFolder();
  // A standalone package (flag 1) with no caller-supplied description gets a description created
  // for it. If that fails, the install stops.
  if (run.standalone == 1 && !run.extension &&
      CreateKxiForStandaloneWBXSYxp(run.path, run.temporaryFolder, run.description) != 0) {
    ShowError(Message(msg::kStandaloneNotDescribed, Shown(run.path)) + u" " +
              Message(msg::kNotInstalled));
    return false;
  }
  return true;
}

bool CZorbPlexar::LoadDescription(InstallRun& run) {
  // One too large to read is named inside the package the person gave, not
  // in the temporary folder it was unpacked into.
  if (IsPackageKind(run.kind)) {
    // Uses the unpacked file's stamp. If the stamp can't be read, the size check is skipped and
    // the parser decides.
    CZorbOS::FileStamp unpacked;
    if (CZorbOS::GetFileStamp(run.description, unpacked) &&
        unpacked.size > static_cast<uint64_t>(CZorbExtensionXMLParser::kMaxDescriptionBytes)) {
      // Shifting right by 20 gives whole megabytes rounded down: 8388608 bytes shows as "8".
      const std::string megabytes =
          std::to_string(CZorbExtensionXMLParser::kMaxDescriptionBytes >> 20);
      ShowError(Message(msg::kTooLargeInPackage, CZorbPath(run.description).GetFileName(),
                        Shown(run.path), FromUtf8(megabytes)) +
                u" " + Message(msg::kNotInstalled));
      return false;
    }
  }
  // Owned by unique_ptr so every early return frees it; it is released to the run only on success.
  auto loaded = std::make_unique<CZorbExtension>();
  CZorbTypedList<CZorbString> errors;
  // Loading copies the description's resources to the shared resource
  // folder: that change is undone with the rest.
  const CString name = CZorbPath(run.description).GetFileName();
  CString resources;
  CZorbPath common;
  // The resources path is built only when the file name is not empty and the common path is known:
  // a description named x.kxi gives <common>:<program data>:x.kxi_Resources.
  if (name.GetLength() && CZorbOS::GetCommonAppPath(common))
    resources = WithColon(common) + suite::kProgramDataColon + u":" + name + u"_Resources";
  int result = 0;
  // The lambda stores the loader's result outside and always returns true. The guarded change
  // therefore counts as done even when loading fails, and the load is judged by result below.
  auto load = [&] {
    result = loaded->LoadWithLoadResourceFlagAndCheck(run.description, true, &errors, nullptr);
    return true;
  };
  if (resources.GetLength()) {
    // Running the load inside a guarded change on the resources folder puts it in the transaction.
    // A nonzero Add is reported as an unreadable description.
    if (m_transaction.Add(new CInstallGuardedChange(resources, load)) != 0) {
      ShowError(Message(msg::kDescriptionUnreadable) + u" " + Message(msg::kNotInstalled));
      return false;
    }
  } else {
    // With no resources folder, the load runs directly, outside the transaction.
    load();
  }
  // One unpacked from a package that is not well-formed is named inside the
  // package the person gave, not in the temporary folder.
  const CZorbExtension::NotWellFormed& fault = loaded->m_notWellFormed;
  // A line number above zero means the parser recorded where the text stopped being well-formed.
  const bool notWellFormedInPackage = fault.line > 0 && IsPackageKind(run.kind);
  if (result != 0) {
    // A description left unread says why (it is too large, or where it is
    // not well-formed).
    CString reason = Message(result == kLoadClimbingPath   ? msg::kClimbingPath
                             : result == kLoadMalformedTag ? msg::kMalformedTag
                                                           : msg::kDescriptionUnreadable);
    // For -1 the first listed error replaces the generic text.
    if (result == -1) getFirstErrorMsg(errors, reason);
    // The in-package wording wins over both of the reasons above.
    if (notWellFormedInPackage) reason = NotWellFormedInPackage(name, run.path, fault);
    // Neither a package's name nor a description's (an archive of another
    // kind, say): read as a description it could only be "not well-formed".
    if (!IsPackageKind(run.kind) &&
        CZorbPath(run.path).GetFileName().Right(4).CompareNoCase(u".kxi") != 0)
      reason = Message(msg::kNotPackageOrDescription, Shown(run.path));
    // Every nonzero result ends the install.
    ShowError(reason + u" " + Message(msg::kNotInstalled));
    return false;
  }
  // A load that returns 0 but lists errors still fails, and shows the first error.
  if (!errors.empty()) {
    CString first;
    getFirstErrorMsg(errors, first);
    if (notWellFormedInPackage) first = NotWellFormedInPackage(name, run.path, fault);
    ShowError(first + u" " + Message(msg::kNotInstalled));
    return false;
  }
  // A description from an earlier load is deleted, unless it is the caller's, which the run does
  // not own. LoadDescription runs twice when InstallEngineVersion reads the names again.
  if (run.loaded && run.loaded != run.extension) delete run.loaded;
  run.loaded = loaded.release();
  return true;
}

bool CZorbPlexar::InstallDescription(InstallRun& run) {
  // A caller-supplied description is used as it is, and a clone of it is kept.
  if (run.extension) {
    // A failed install gives the caller its description back as it was.
    run.originalExtension.reset(run.extension->Clone());
    run.loaded = run.extension;
  } else {
    if (!LoadDescription(run)) return false;
    // Only a freshly loaded description is modified.
    ModifyPrimaryIfWBXSExtension(run.loaded);
  }
  if (!IsPackageKind(run.kind) && run.showProgress) {
    // For a bare description, 50 file entries give a total of int(2.0*50*1.1)+1 = 111 and a start
    // of 11. With no entries the total is 1 and the start is 0, so no update is made.
    const int files = static_cast<int>(run.loaded->m_files.m_children.size());
    const int total = static_cast<int>(2.0 * files * 1.1) + 1;
    m_pUI->SetProgressCount(total);
    run.progress = total / 10;
    if (run.progress > 0) m_pUI->UpdateProgress(run.progress);
  }
  if (run.clone) {
    // The caller reads the copy's products; the file entries, the bulk of
    // a large description, stay out of it rather than double the install's
    // memory.
    struct Aside {
      CZorbTypedList<CZorbXmlObject*>& entries;
      CZorbTypedList<CZorbXmlObject*> held;
      // The destructor swaps the entries back even if Clone throws, so run.loaded always keeps its
      // files.
      ~Aside() { entries.swap(held); }
    } aside{run.loaded->m_files.m_children, {}};
    // The entries move into held, leaving the list empty while the clone is made.
    aside.entries.swap(aside.held);
    *run.clone = run.loaded->Clone();
  }
  return true;
}

bool CZorbPlexar::InstallEngineVersion(InstallRun& run) {
  // A description that needs a newer engine is refused before anything is read again.
  if (EngineTooOld(*run.loaded)) {
    ShowError(Message(msg::kEngineTooOld));
    return false;
  }
  // A legacy package holds its names in the charset of the system that made
  // it, which its description declares: names read in another are read
  // again in that one. Names are bytes, so a declared UTF-16 or UTF-32 is
  // no charset of theirs.
  uint32_t declared = 0;
  // The names are read again only for a kxp of format 3 or lower that this run loaded itself and
  // that declares a one-byte-unit encoding different from the one used.
  if (run.kind == kPackageKxp && run.formatVersion <= 3 && !run.extension &&
      run.loaded->GetDeclaredEncoding(declared) &&
      CZorbUnicodeConverter::GetCodeUnitSize(declared) == 1 &&
      !CZorbUnicodeConverter::EquivalentEncodings(declared, run.encoding)) {
    // The re-read happens only when some name has a code unit at or above 0x80.
    bool ascii = true;
    for (const CString& name : run.names)
      for (int32_t i = 0; i < name.GetLength() && ascii; ++i)
        if (name.Get()[i] >= 0x80) ascii = false;
    if (!ascii) {
      // The first unpack's files are removed first, so the second unpack does not mix with them.
      DeleteUnpackedKXPFiles(run.unpackFolder, run.names);
      run.names.clear();
      int step = 0;
      CString bundle;
      run.encoding = declared;
      // Unpacks again from the program's copy at run.package, without progress, using a throwaway
      // step counter and bundle folder.
      if (UnpackExtensionFile(false, step, run.package, run.description, run.unpackFolder,
                              run.names, run.formatVersion, run.encoding, kPackageKxp,
                              run.standalone, bundle) != 0)
        return false;
      run.sourceRoot = CZorbPath(run.description).GetFolder();
      // Loads the description again; the first load is deleted in LoadDescription.
      if (!LoadDescription(run)) return false;
    }
  }
  CString name;
  run.loaded->GetName(name);
  // A description without a name is refused.
  if (name.GetLength() == 0) {
    ShowError(Message(msg::kNoName) + u" " + Message(msg::kNotInstalled));
    return false;
  }
  // What the packaging refuses is not installed either; an extension
  // installed before is enabled from its store as it stands.
  if (run.newInstall && !run.extension) {
    // Only a new install of a loaded description is checked. A refusal text that is not empty
    // means the description is refused.
    if (const CString refusal = VersionRefusal(*run.loaded); refusal.GetLength() > 0) {
      ShowError(refusal + u" " + Message(msg::kNotInstalled));
      return false;
    }
  }
  return true;
}

bool CZorbPlexar::EngineTooOld(const CZorbExtension& extension) const {
  // No required version, or no own product, never counts as too old.
  if (extension.m_plexoVersion.IsEmpty() || !m_ownProduct) return false;
  CZorbVersionNumber own;
  m_ownProduct->GetVersion(own);
  // An empty own version never refuses; otherwise the engine is too old when its version is below
  // the one required.
  return !own.IsEmpty() && own < extension.m_plexoVersion;
}

// ---------------------------------------------------------------------------
// The target product
// ---------------------------------------------------------------------------

bool CZorbPlexar::InstallTargetProduct(InstallRun& run) {
  CZorbProduct* chosen = nullptr;
  const CZorbExtensionProduct* chosenReq = nullptr;
  CZorbTypedVector<CString> required;
  // Returns -1 when the caller gave a primary requirement, otherwise the number of installed
  // primary hosts.
  const int primaryCount = FindTargetProduct(run, chosen, chosenReq, required);
  if (run.showProgress) m_pUI->UpdateProgressWithPriProductCount(++run.progress, primaryCount);
  // With no product chosen, a new install lists the requirements it found unmet.
  if (!chosen) {
    if (run.newInstall && !required.empty()) m_pUI->ShowRequiredProducts(required);
    return false;
  }
  if (run.chosenProductName) chosen->GetName(*run.chosenProductName);
  // Only a new install negotiates, and AgreeOnTargetProduct may replace *run.products.
  if (run.newInstall && !AgreeOnTargetProduct(run, chosen, chosenReq, required)) return false;
  // The product is read from *run.products after the negotiation, not taken from chosen.
  run.product = *run.products;
  if (!run.product) return false;
  run.pathFile = NeedCreateExtensionPathFile(run.product, run.loaded);
  return true;
}

void CZorbPlexar::ChooseTargetRequirement(InstallRun& run, const CZorbExtensionProduct& requirement,
                                          CZorbProduct* product, CZorbProduct*& chosen,
                                          const CZorbExtensionProduct*& chosenReq) {
  // Copies only the requirement's matching fields into the caller's requirement; flags such as
  // m_primary are left as they were.
  chosen = product;
  chosenReq = &requirement;
  if (run.chosenRequirement) {
    CZorbExtensionProduct& out = *run.chosenRequirement;
    out.m_name = requirement.m_name;
    out.m_version = requirement.m_version;
    out.m_maxVersion = requirement.m_maxVersion;
    out.m_familyName = requirement.m_familyName;
    out.m_minVersionOpen = requirement.m_minVersionOpen;
    out.m_maxVersionOpen = requirement.m_maxVersionOpen;
    out.m_platform = requirement.m_platform;
    out.m_bit = requirement.m_bit;
  }
}

int CZorbPlexar::FindTargetProduct(InstallRun& run, CZorbProduct*& chosen,
                                   const CZorbExtensionProduct*& chosenReq,
                                   CZorbTypedVector<CString>& required) {
  // A caller-supplied primary requirement replaces the description's list and returns -1, whether
  // or not a product is found.
  if (run.primaryRequirement) {
    const CZorbExtensionProduct& primary = *run.primaryRequirement;
    const CString hostName = run.primaryProductName ? *run.primaryProductName : CString();
    CZorbProduct* found =
        FindProduct(primary.m_name.Get(), primary.m_version.Get(), primary.m_maxVersion.Get(),
                    primary.m_familyName, hostName, primary.m_minVersionOpen,
                    primary.m_maxVersionOpen, primary.m_platform, primary.m_bit);
    if (found) ChooseTargetRequirement(run, primary, found, chosen, chosenReq);
    return -1;
  }
  int primaryCount = 0;
  for (CZorbXmlObject* child : run.loaded->m_products.m_children) {
    const CZorbExtensionProduct* requirement = dynamic_cast<const CZorbExtensionProduct*>(child);
    // Only primary or required elements are considered.
    if (!requirement || !(requirement->m_primary || requirement->m_required)) continue;
    CZorbProduct* found = FindProduct(
        requirement->m_name.Get(), requirement->m_version.Get(), requirement->m_maxVersion.Get(),
        requirement->m_familyName, CString(), requirement->m_minVersionOpen,
        requirement->m_maxVersionOpen, requirement->m_platform, requirement->m_bit);
    // Installed primaries are counted, and the first one in order is chosen: three installed
    // primaries give a count of 3 with the first one chosen.
    if (found && found->IsInstalled()) {
      if (requirement->m_primary) {
        if (!chosen) {
          ChooseTargetRequirement(run, *requirement, found, chosen, chosenReq);
          primaryCount = 1;
        } else {
          ++primaryCount;
        }
      }
      // A satisfied required element that is not primary records nothing.
      continue;
    }
    // Each unmet requirement, including a primary that was found but is not installed, adds seven
    // strings in a fixed order: shown name, version, maximum version, the two open flags as "1" or
    // "0", platform and bit.
    CString shown;
    if (found) found->GetName(shown);
    if (!shown.GetLength()) shown = requirement->m_name;
    if (!shown.GetLength()) shown = requirement->m_familyName;
    required.push_back(shown);
    required.push_back(requirement->m_version);
    required.push_back(requirement->m_maxVersion);
    required.push_back(CString(requirement->m_minVersionOpen ? u"1" : u"0"));
    required.push_back(CString(requirement->m_maxVersionOpen ? u"1" : u"0"));
    required.push_back(Decimal(requirement->m_platform));
    required.push_back(Decimal(requirement->m_bit));
  }
  return primaryCount;
}

bool CZorbPlexar::AgreeOnTargetProduct(InstallRun& run, CZorbProduct*& chosen,
                                       const CZorbExtensionProduct*& chosenReq,
                                       CZorbTypedVector<CString>& required) {
  // The product the caller proposed; it can be null.
  CZorbProduct* proposed = *run.products;
  bool keep = false;
  CString proposedName;
  if (proposed) {
    proposed->GetName(proposedName);
    // The proposal is kept when the UI says it supports the chosen requirement and the platform is
    // satisfied.
    keep = m_pUI->Supports(proposedName, chosenReq->m_name, chosenReq->m_version,
                           chosenReq->m_maxVersion, chosenReq->m_minVersionOpen,
                           chosenReq->m_maxVersionOpen, chosenReq->m_bit) &&
           isPlatformStatified(chosenReq->m_platform);
    // Another primary host of the description: the product asked for
    // takes it as well as the first one found.
    if (!keep) {
      // Otherwise the proposal can still be kept if another primary element of the description
      // fits it; that element becomes the chosen requirement.
      if (const CZorbExtensionProduct* other = run.loaded->GetPrimaryProduct(m_pUI, proposed)) {
        ChooseTargetRequirement(run, *other, proposed, chosen, chosenReq);
        if (run.chosenProductName) *run.chosenProductName = proposedName;
        keep = true;
      }
    }
  }
  if (keep) return true;
  // The product asked for is not one of the extension's: another one is
  // taken only when the person agrees.
  if (proposed && !run.strictProduct && run.primaryAccepted) {
    CString other;
    chosen->GetName(other);
    if (m_pUI->ShowFailedPrimaryProduct(other) != CZorbPlexarUI::kAnswerYes) {
      *run.primaryAccepted = false;
      if (run.mayRetry) *run.mayRetry = false;
      ShowError(Message(msg::kProductNotTaken, proposedName, NameOfExtension(*run.loaded),
                        PrimaryHostNames(*run.loaded)) +
                u" " + Message(msg::kNotInstalled));
      return false;
    }
  }
  // If the mode is not strict, the chosen product is written to the caller's slot. This also
  // happens when no product was proposed.
  if (!run.strictProduct) {
    *run.products = chosen;
    return true;
  }
  // In strict mode the install stops: an obsolescence reason is shown unless quiet, then the
  // requirement is listed.
  CString reason;
  if (!run.quiet && chosen->IsExtensionObsolete(run.loaded, reason)) ShowError(reason);
  required.push_back(chosenReq->m_name);
  required.push_back(chosenReq->m_version);
  required.push_back(chosenReq->m_maxVersion);
  m_pUI->ShowRequiredProducts(required);
  return false;
}

// ---------------------------------------------------------------------------
// Name checks, warnings, the licence
// ---------------------------------------------------------------------------

bool CZorbPlexar::InstallNameChecks(InstallRun& run) {
  if (run.newInstall) {
    CString message;
    const CString pure = run.loaded->m_name;
    const CString fileName = CZorbPath(run.description).GetFileName();
    // The description's file name is checked first. The extension name is checked only when that
    // check finds nothing and leaves no message.
    bool used = checkIfKXIHasBeenUsed(run.product, fileName, pure, message, run.standalone);
    if (!used && message.GetLength() == 0) {
      CString name;
      run.loaded->GetName(name);
      used = checkIfExtensionNameHasBeenUsed(run.product, pure, message, name, run.loaded);
    }
    // A name already in use ends the install and blocks a retry.
    if (used) {
      if (run.mayRetry) *run.mayRetry = false;
      ShowError(message);
      return false;
    }
  }
  CString text;
  // Obsolescence is checked for new installs and for enables alike.
  if (run.product->IsExtensionObsolete(run.loaded, text)) {
    ShowError(text);
    return false;
  }
  // A warning is shown only when not quiet, and any answer but Yes stops the install.
  if (!run.quiet && run.product->GetExtensionWarning(run.loaded, text) &&
      m_pUI->MessageBox(text.Get(), CZorbPlexarUI::kYesNo, false) != CZorbPlexarUI::kAnswerYes)
    return false;
  return true;
}

bool CZorbPlexar::InstallLicence(InstallRun& run) {
  // The backed-up file list is shared by all installs and is cleared at the start of each one,
  // even a quiet one.
  CZorbProduct::m_backedUpFiles.clear();
  // A quiet install skips the licence entirely, including writing the file.
  if (run.quiet) return true;
  CString name;
  run.loaded->GetName(name);
  const CString heading = Message(msg::kLicenceHeading, name);
  // The licence file is written only when the data folder is known.
  if (m_dataFolder.GetLength()) {
    CString licence;
    run.loaded->GetLicenseAgreement(licence);
    const CString file = WithColon(m_dataFolder) + FromUtf8(tamb::question::kLicenceFile);
    std::string utf8;
    StringUtil::convertStringToSingle(licence, utf8);
    // Only the folder is converted: the conversion makes what is missing
    // as a folder, which would stand in the file's place.
    CString posix;
    std::string folder;
    // The folder is converted, and the file name is appended in POSIX form.
    const bool converted = CZorbOS::convertPathWithNoLog(m_dataFolder, posix);
    if (converted) StringUtil::convertStringToSingle(posix, folder);
    // A failed conversion or a failed write stops the install and clears asksLicence.
    if (!converted || platform::atomicWriteFile(folder + "/" + tamb::question::kLicenceFile,
                                                utf8.data(), utf8.size()) != 0) {
      ShowError(Message(msg::kCannotWrite) + u" " + Shown(file));
      Log(Logger::kFatal, u"Can not write the licence file " + ToU16(file), __LINE__);
      run.asksLicence = false;
      return false;
    }
  }
  // Read and then cleared, so the licence is asked at most once in a run.
  const bool ask = run.asksLicence;
  run.asksLicence = false;
  // A declined licence stops the install and blocks a retry.
  if (ask && !m_pUI->ConfirmInstall(heading.Get(), u"")) {
    if (run.mayRetry) *run.mayRetry = false;
    return false;
  }
  return true;
}
