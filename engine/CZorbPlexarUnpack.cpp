// Opening packages, preparing service-framework bundles, and having their
// signatures checked.
#include <memory>
#include <string>

#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbPath.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "package/CZorbPackage.h"
#include "package/CZorbPackageUtility.h"
#include "package/CZorbYxpPackage.h"
#include "platform/os/FileSystem.h"
#include "transaction/CZorbBusyFileHelper.h"
#include "transaction/CZorbPlexarUI.h"

namespace {

// What a package listing returns for a legacy package that can't be told
// from its description file.
constexpr int kListingAmbiguous = -4;

constexpr char16_t kBundleManifest[] = u"WBXS:manifest.xml";
constexpr char16_t kBundleManifestPosix[] = u"WBXS/manifest.xml";
constexpr char16_t kBundleSignatures[] = u"META-INF:signatures.xml";
constexpr char16_t kFormatManifest[] = u"META-INF:manifest.xml";
constexpr char16_t kFormatManifestPosix[] = u"META-INF/manifest.xml";
// A bundle id becomes one folder name: the longest a volume takes.
constexpr int32_t kMaxBundleIdLength = 255;

using logging::Log;

// A file (not a folder) at folder + ":" + relative.
bool fileBelow(const CString& folder, const char16_t* relative) {
  CZorbPath path(folder);
  path.Append(relative);
  return CZorbOS::FileExists(path) && !CZorbOS::isFolder(path);
}

}  // namespace

int CZorbPlexar::UnpackExtensionFile(bool showProgress, int& progressStep, const CString& package,
                                     CString& description, CString& installFolder,
                                     CZorbTypedVector<CString>& names, unsigned int& version,
                                     uint32_t& encoding, int packageType, int& standalone,
                                     CString& bundleFolder, const CString& privateCopy) {
  // The packager makes its folder in the temporary folder at once.
  platform::clearLastWriteError();
  std::unique_ptr<CZorbPackage> packager(CZorbPackageUtility::createPackager(packageType, package));
  if (!packager) return -1;
  packager->SetFileNameEncoding(encoding);
  if (!ListPackage(*packager, package, privateCopy, names)) return -1;

  // The description's file name; it also names the install folder.
  CString descriptionName;
  if (!NameListedDescription(package, packageType, names, descriptionName, standalone)) return -1;

  CZorbPath install;
  if (createTempInstallPath(descriptionName, install) != 0) return -1;
  installFolder = install;

  CString target = installFolder;
  if (standalone == 1) {
    platform::clearLastWriteError();
    if (CreateTemporaryFolder(u"SCZ", bundleFolder) != 0) {
      ShowError(FolderNotCreated(bundleFolder));
      bundleFolder.Empty();
      return -1;
    }
    target = bundleFolder;
  }

  // The packager logs why; a full or unwritable temporary folder is told.
  platform::clearLastWriteError();
  if (packager->UnPackTo(target) != 0) {
    if (!TellUnwritableTemp(package))
      TellPackageRefused(*packager, package, u"could not be unpacked");
    return -1;
  }

  if (showProgress && m_pUI) {
    const int count = static_cast<int>(names.size());
    const int total = static_cast<int>((2.0 * count - 2.0) * 1.1) + 1;
    m_pUI->SetProgressCount(total);
    progressStep = total / 10;
    if (progressStep > 0) m_pUI->UpdateProgress(progressStep);
  }

  description = installFolder + descriptionName;
  version = packager->GetVersion();
  encoding = packager->GetFileNameEncoding();
  return 0;
}

bool CZorbPlexar::TellUnwritableTemp(const CString& package) const {
  const int error = platform::lastWriteError();
  if (error == 0) return false;
  char16_t temp[kZorbMaxPath + 1] = {};
  CZorbOS::GetTempPath(temp, kZorbMaxPath + 1);
  ShowError(CZorbBusyFileHelper::NotUnpacked(package, CString(temp), error) + u" " +
            Message(msg::kNotInstalled));
  return true;
}

void CZorbPlexar::TellPackageRefused(const CZorbPackage& packager, const CString& package,
                                     const char16_t* otherwise) const {
  CString reason = FromUtf8(packager.GetRefusal());
  // A name inside it in no known encoding is part of some reasons.
  if (reason.GetLength() == 0) reason = otherwise;
  ShowError(Message(msg::kPackageRefused, Shown(package), reason) + u" " +
            Message(msg::kNotInstalled));
}

bool CZorbPlexar::ListPackage(CZorbPackage& packager, const CString& package,
                              const CString& privateCopy, CZorbTypedVector<CString>& names) {
  if (privateCopy.GetLength() && packager.TakePrivateCopy(privateCopy) != 0) {
    if (!TellUnwritableTemp(package))
      ShowError(Message(msg::kPackageUnreadable) + u" " + Message(msg::kNotInstalled));
    return false;
  }
  const int listed = packager.UnPackFileNames(names);
  if (listed == 0) return true;
  // An extension's files zipped with a zip tool as a legacy package: what
  // is wrong with them is said once, with how a package is made.
  if (!packager.GetZipToolMark().empty()) {
    ShowError(MadeWithZipTool(package, packager.GetZipToolMark()));
    return false;
  }
  if (listed == kListingAmbiguous) {
    ShowError(Message(msg::kPackageDamaged) + u" " + Message(msg::kNotEnabled));
    return false;
  }
  if (!TellUnwritableTemp(package)) TellPackageRefused(packager, package, u"is damaged");
  return false;
}

bool CZorbPlexar::NameListedDescription(const CString& package, int packageType,
                                        const CZorbTypedVector<CString>& names,
                                        CString& descriptionName, int& standalone) {
  descriptionName = DescriptionNameIn(names);
  if (descriptionName.GetLength()) {
    standalone = 0;
    return true;
  }
  if (packageType != kPackageYxp) {
    ShowError(Message(msg::kNotAPackage, Shown(package)));
    return false;
  }
  if (!isYXPWBXSExtension(names)) {
    ShowError(Message(msg::kNeitherExtensionNorBundle, Shown(package)) + u" " +
              Message(msg::kCheckThePackage));
    return false;
  }
  standalone = 1;
  CZorbPath name(CZorbPath(package).GetFileName());
  name.SetExtension(u"kxi");
  descriptionName = name;
  return true;
}

CString CZorbPlexar::DescriptionNameIn(const CZorbTypedVector<CString>& names) {
  for (const CString& name : names) {
    if (name.Find(u':') >= 0) continue;
    if (CZorbPath(name).GetExtension().CompareNoCase(u"kxi") == 0) return name;
  }
  return CString();
}

bool CZorbPlexar::ReadPackageIdentity(const CString& package, int packageType, CString& name,
                                      CString& version, CString& id, CString& descriptionName) {
  const std::unique_ptr<CZorbPackage> packager(
      CZorbPackageUtility::createPackager(packageType, package));
  CZorbTypedVector<CString> names;
  if (!packager || packager->UnPackFileNames(names) != 0) return false;
  descriptionName = DescriptionNameIn(names);
  if (descriptionName.GetLength() == 0) return false;
  CString folder;
  CZorbOS::getTempPathForFolderOperation(u"cli", folder);
  if (folder.GetLength() == 0 || !CZorbOS::CreateDirectory(folder.Get(), true)) return false;
  CZorbExtension::Identity identity;
  const bool read =
      packager->UnPackTo((folder + u":").Get()) == 0 &&
      CZorbExtension::ReadIdentity((folder + u":" + descriptionName).Get(), identity) == 0;
  // A folder of ours in the temporary items: what is left there goes with
  // the next clean-up.
  (void)CZorbOS::DeleteDirectoryWithoutRollback(folder.Get(), true);
  if (!read) return false;
  name = identity.name;
  version = identity.version;
  id = identity.id;
  return true;
}

bool CZorbPlexar::UnpackFile(const CString& package, const CString& folder, int& type) {
  const int kind = CZorbPackageUtility::getPackageTypeOfFileName(package);
  if (kind == kPackageKxp || kind == kPackageYxp) {
    type = kind;
  } else {
    Log(Logger::kError, u"The input file: \"" + ToU16(package) + u"\" is not KXP or YXP file",
        __LINE__);
    if (!CZorbOS::DeleteDirectoryWithoutRollback(folder, true))
      Log(Logger::kDebug, u"Can't delete folder " + ToU16(folder), __LINE__);
    return false;
  }

  std::unique_ptr<CZorbPackage> packager(CZorbPackageUtility::createPackager(type, package));
  if (!packager) {
    Logger::write(Logger::kFatal, "Fatal error, packager can not be created correctly", __FILE__,
                  __LINE__);
    if (!CZorbOS::DeleteDirectoryWithoutRollback(folder, true))
      Log(Logger::kDebug, u"Can't delete folder " + ToU16(folder), __LINE__);
    return false;
  }
  CZorbTypedVector<CString> names;
  // A package that can't be listed can't be unpacked either.
  if (packager->UnPackFileNames(names) != 0 || packager->UnPackTo(folder) != 0) {
    Log(Logger::kError, u"Package file : \"" + ToU16(package) + u"\" failed to unpacked", __LINE__);
    packager.reset();
    if (!CZorbOS::DeleteDirectoryWithoutRollback(folder, true))
      Log(Logger::kDebug, u"Can't delete folder " + ToU16(folder), __LINE__);
    return false;
  }
  return true;
}

int CZorbPlexar::CreateTemporaryFolder(const CString& prefix, CString& folder) {
  CZorbOS::getTempPathForFolderOperation(prefix, folder);
  if (folder.GetLength() && CZorbOS::CreateDirectory(folder, true)) return 0;
  Log(Logger::kDebug, u"Error, can't create folder " + ToU16(folder), __LINE__);
  return -1;
}

bool CZorbPlexar::PrepareWBXSExtensionFolder(const CString& folder, const CString& source,
                                             const CString& name, int kind, CString& out, int index,
                                             const CString& sourceRoot) {
  if (folder.GetLength()) {
    CZorbPath localised(folder);
    // A folder that would leave the unpacked package is refused (the user
    // has been told): nothing outside it is taken for a bundle.
    if (LocalizeSource(localised, sourceRoot) != 0) return false;
    out = localised;
    return true;
  }
  if (kind == 1) return true;
  if (CZorbPackageUtility::getPackageTypeOfFileName(source) != kPackageYxp) {
    ShowError(Message(msg::kBundleNotYxp, name));
    return false;
  }
  CZorbPath target(out);
  const std::string digits = std::to_string(index);
  target.Append(std::u16string(digits.begin(), digits.end()).c_str());
  out = target;
  platform::clearLastWriteError();
  if (!CZorbOS::CreateDirectory(out, true)) {
    ShowError(FolderNotCreated(out));
    return false;
  }
  int type = 0;
  if (!UnpackFile(source, out, type)) {
    ShowError(Message(msg::kBundleNotUnpacked, Shown(source)));
    return false;
  }
  return true;
}

bool CZorbPlexar::getFilePathForBrio(const CString& folder, const CString& relative, CString& out) {
  CString posix;
  if (!CZorbOS::convertPath(folder, posix)) {
    Log(Logger::kError, u"Macintosh to Posix failed for " + ToU16(folder), __LINE__);
    return false;
  }
  if (posix.GetLength() == 0 || posix.GetAt(posix.GetLength() - 1) != u'/') posix += u"/";
  posix += relative;
  out = posix;
  return true;
}

bool CZorbPlexar::GetWBXSIdAndVersion(const CString& folder, CString& id, CString& version) {
  CZorbGetXMLProxy* proxy = CZorbGetXMLProxy::GetInstance();
  if (!proxy) {
    Logger::write(Logger::kFatal, "g_XMLParser is null", __FILE__, __LINE__);
    return false;
  }
  if (!fileBelow(folder, kBundleManifest)) {
    Logger::write(Logger::kFatal, "WBXS manifest doesn't exist.", __FILE__, __LINE__);
    return false;
  }
  CString manifest;
  if (!getFilePathForBrio(folder, kBundleManifestPosix, manifest)) return false;
  // A refusal leaves no pairs, which the count below rejects.
  proxy->getXMLinfoFromBareString(manifest, u"WBXS.Data");
  const CZorbGetXMLProxy::ResultMap& pairs = proxy->GetResults();
  if (pairs.size() != 1) {
    Logger::write(Logger::kFatal, "WBXS information be one element <id, version>", __FILE__,
                  __LINE__);
    return false;
  }
  id = pairs.begin()->first;
  version = pairs.begin()->second;
  return true;
}

bool CZorbPlexar::isWBXS1_4ExtensionDir(const CString& folder) {
  CZorbGetXMLProxy* proxy = CZorbGetXMLProxy::GetInstance();
  if (!proxy) {
    Logger::write(Logger::kFatal, "g_XMLParser is null", __FILE__, __LINE__);
    return false;
  }
  if (!fileBelow(folder, kFormatManifest)) return false;
  CString manifest;
  if (!getFilePathForBrio(folder, kFormatManifestPosix, manifest)) return false;
  proxy->getXMLinfoFromBareString(manifest, u"WBXS.Version");
  const CZorbGetXMLProxy::ResultMap& pairs = proxy->GetResults();
  if (pairs.size() != 1) {
    Logger::write(Logger::kFatal, "WBXS information be one element <version, version number>",
                  __FILE__, __LINE__);
    return false;
  }
  return pairs.begin()->second == u"1.4";
}

bool CZorbPlexar::isValidWBXSExtensionDir(const CString& folder) {
  return fileBelow(folder, kBundleManifest) && fileBelow(folder, kBundleSignatures);
}

bool CZorbPlexar::isYXPWBXSExtension(const CZorbTypedVector<CString>& names) {
  bool manifest = false;
  bool signatures = false;
  for (const CString& name : names) {
    if (name.GetAt(0) == u':') continue;
    if (name.CompareNoCase(kBundleManifest) == 0) manifest = true;
    if (name.CompareNoCase(kBundleSignatures) == 0) signatures = true;
  }
  return manifest && signatures;
}

bool CZorbPlexar::IsPlainBundleId(const CString& id) {
  const int32_t length = id.GetLength();
  if (length == 0 || length > kMaxBundleIdLength) return false;
  if (id == u"." || id == u"..") return false;
  // "._name" is where a file's resource fork lives; listings hide it.
  if (length > 1 && id.GetAt(0) == u'.' && id.GetAt(1) == u'_') return false;
  for (int32_t i = 0; i < length; ++i) {
    const char16_t unit = id.GetAt(i);
    if (unit < 0x20 || unit == 0x7F || unit == u'/' || unit == u':') return false;
  }
  return true;
}

int CZorbPlexar::CreateKxiForStandaloneWBXSYxp(const CString& package, const CString& bundleFolder,
                                               const CString& description) {
  CString manifest;
  CString written;
  if (!getFilePathForBrio(bundleFolder, kBundleManifestPosix, manifest)) return -1;
  const CZorbPath path(description);
  if (!getFilePathForBrio(path.GetFolder(), path.GetFileName(), written)) return -1;
  if (!m_pUI) return -1;
  return m_pUI->CreateKXIFromStandaloneWBXS(manifest, written, CZorbPath(package).GetFileName())
             ? 0
             : -1;
}

CString CZorbPlexar::MadeWithZipTool(const CString& package, const std::string& mark) {
  return Message(msg::kMadeWithZipTool, Shown(package), FromUtf8(mark)) + u" " +
         Message(msg::kNotInstalled);
}

bool CZorbPlexar::validateNonWBXS(const CString& name, const CString& package,
                                  CZorbTypedVector<CString>& results, const CString& shown) {
  CZorbTypedVector<CString> arguments;
  arguments.push_back(CString(u"0"));
  arguments.push_back(name);
  CString posix;
  if (!CZorbOS::convertPath(package, posix)) {
    Log(Logger::kError, u"Macintosh to Posix failed for " + ToU16(package), __LINE__);
    ShowError(Message(msg::kSignaturesRefused, name) + u" " + Message(msg::kNotInstalled));
    return false;
  }
  arguments.push_back(posix);
  // One package gives one group of texts; anything else is no answer.
  if (!m_pUI || !m_pUI->validation(arguments, results) || results.size() != 4) {
    // The person's no is the cause; a package refused for how it was made
    // is not refused for its signatures.
    if (m_pUI && m_pUI->ValidationDeclined())
      ShowError(Message(msg::kSignatureWarningDeclined, name));
    else if (const std::string mark = CZorbYxpPackage::ZipToolMarkOf(package); !mark.empty())
      ShowError(MadeWithZipTool(shown.GetLength() ? shown : package, mark));
    else
      ShowError(Message(msg::kSignaturesRefused, name) + u" " + Message(msg::kNotInstalled));
    return false;
  }
  return true;
}

bool CZorbPlexar::validateWBXS(const CString& name, const WBXSMap& bundles,
                               CZorbTypedVector<CString>& results) {
  CZorbTypedVector<CString> arguments;
  arguments.push_back(CString(u"1"));
  arguments.push_back(name);
  for (const auto& [path, bundle] : bundles) {
    CString posix;
    if (!CZorbOS::convertPath(bundle.m_folders.m_source, posix)) {
      Log(Logger::kError, u"Macintosh to Posix failed for " + ToU16(bundle.m_folders.m_source),
          __LINE__);
      ShowError(Message(msg::kSignaturesRefused, name) + u" " + Message(msg::kNotInstalled));
      return false;
    }
    arguments.push_back(bundle.m_id);
    arguments.push_back(posix);
  }
  if (!m_pUI || !m_pUI->validation(arguments, results) || results.size() % 4 != 0) {
    if (m_pUI && m_pUI->ValidationDeclined())
      ShowError(Message(msg::kSignatureWarningDeclined, name));
    else
      ShowError(Message(msg::kSignaturesRefused, name) + u" " + Message(msg::kNotInstalled));
    return false;
  }
  return true;
}

void CZorbPlexar::addSignInfo(CZorbExtension* extension, const CZorbTypedVector<CString>& results,
                              const CString& extensionType) {
  if (!extension) return;
  for (size_t i = 0; i + 4 <= results.size(); i += 4)
    extension->addSignInfo(results[i], results[i + 1] == u"1", results[i + 3], results[i + 2],
                           extensionType);
}
