/*
 * Presents the program itself as a CZorbProduct whose extensions live in its own configuration
 * folders. Initialize locates the application bundle within the 5.0.0 to 6.0.0 signature range,
 * takes its executable name and hands its folder to SetPaths. SetPaths derives the folders that
 * the getters later return, including the previous version's folders, which it finds by swapping
 * the bin-folder marker. The folder getters only copy members, so they report empty paths until
 * SetPaths has run. Several answers are fixed: the product counts as installed, running and
 * supported, is never deletable and never needs a restart.
 */
#include "products/CZorbPlexarProduct.h"

#include <string>

#include "foundation/CZorbOS.h"
#include "foundation/CZorbString.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "products/CZorbHostDiscovery.h"

namespace {

// Stripped from the bundle name in Initialize, where it is compared without case.
constexpr char16_t kAppSuffix[] = u".app";
constexpr char16_t kConfiguration[] = u"Configuration";
constexpr char16_t kExtensions[] = u"Extensions";

}  // namespace

CZorbPlexarProduct::CZorbPlexarProduct() = default;
CZorbPlexarProduct::~CZorbPlexarProduct() = default;

void CZorbPlexarProduct::Initialize() {
  // Bounds for the bundle search; low also stands in as the version when no bundle version can be
  // read.
  CZorbVersionNumber low;
  CZorbVersionNumber high;
  GetAppVersionRange(low, high);
  CString appPath;
  hostdiscovery::FindApplication(GetAppSignature(), low, high, appPath);
  // Only a bundle whose version reads sets the executable name and the folders; otherwise every
  // path member stays empty.
  if (hostdiscovery::ReadVersion(appPath, GetAppSignature(), m_version)) {
    CString fileName = CZorbPath(appPath).GetFileName();
    // Only a real ".app" suffix is dropped: a bare name keeps every unit.
    const CString suffix(kAppSuffix);
    if (fileName.GetLength() >= suffix.GetLength() &&
        fileName.Right(suffix.GetLength()).CompareNoCase(suffix) == 0)
      fileName = fileName.Left(fileName.GetLength() - suffix.GetLength());
    // Example: a bundle named "Plexar.APP" gives "Plexar".
    m_executableFileName = fileName;
    Logger::write(Logger::kDebug,
                  u"Application name is " + std::u16string(m_executableFileName.Get()), __FILE__,
                  __LINE__);
    SetPaths(hostdiscovery::FolderOf(appPath), CString());
  } else {
    m_version = low;
  }
  // Whatever was read or defaulted above, the reported version ends as kFixedVersion, which is
  // what Supports compares against.
  m_version = kFixedVersion;
}

void CZorbPlexarProduct::Terminate() {}
void CZorbPlexarProduct::Refresh() {}
void CZorbPlexarProduct::MapTokens(const CString&, const CString&, TokenMap&) const {}

// Rebuilds every folder member from the install folder. A non-empty userName targets that user's
// data folder instead of the current user's and sets m_pathsForNamedUser, which nothing here
// clears.
void CZorbPlexarProduct::SetPaths(const CString& installFolder, const CString& userName) {
  m_installFolder = installFolder;
  // The configuration folder inside the install folder, ending with a separator; single-user
  // systems use it as the configuration folder.
  m_appConfigurationFolder = m_installFolder;
  m_appConfigurationFolder.Append(kConfiguration);
  m_appConfigurationFolder.Append(u":");

  // SupportsMultiUser is always true here, so only the system decides the branch.
  if (SupportsMultiUser() && CZorbOS::IsSupportedMultiUserSystem()) {
    CZorbPath sharedBin;
    (void)GetSharedBinPath(sharedBin);  // left empty where the system has none
    if (userName.GetLength() > 0) {
      (void)GetUserBinPathFor(CZorbString(userName), m_userBinFolder);
      m_pathsForNamedUser = true;
    } else {
      (void)GetCurrentUserBinPath(m_userBinFolder);
    }
    // No separator is appended here, unlike m_appConfigurationFolder; the extensions folder below
    // is built on this value in either branch.
    m_configurationFolder = m_userBinFolder;
    m_configurationFolder.Append(kConfiguration);
    m_sharedExtensionsFolder = sharedBin;
    m_sharedExtensionsFolder.Append(kConfiguration);
    m_sharedExtensionsFolder.Append(kExtensions);
  } else {
    m_configurationFolder = m_appConfigurationFolder;
    // On a single-user system the user bin folder is the install folder, and the shared extensions
    // folder keeps whatever value it had.
    m_userBinFolder = m_installFolder;
  }

  m_extensionsFolder = m_configurationFolder;
  CZorbPath parent = m_extensionsFolder;
  // The parent of a folder path, whether or not it ends with ":".
  if (parent.GetLength() > 0 && parent.GetAt(parent.GetLength() - 1) == u':')
    parent = parent.Left(parent.GetLength() - 1);
  // The folder's name as it follows its parent's.
  const CString marker = CString(u":") + kBinFolderName;
  // The previous version's installer folder comes from the configuration folder's parent, with ':'
  // + kBinFolderName swapped for kLastBinFolderMarker; where the marker is absent, it comes back
  // unchanged.
  CZorbString installer = CZorbPath(parent).GetFolder();
  installer.Replace(marker.Get(), kLastBinFolderMarker);
  m_lastVersionInstallerFolder = installer;
  m_extensionsFolder.Append(kExtensions);
  m_extensionsFolder.Append(u":");
  // The same swap on the finished extensions folder yields the previous version's extensions
  // folder that GetExtensionsFolderForLastVersion returns.
  CZorbString last = m_extensionsFolder;
  last.Replace(marker.Get(), kLastBinFolderMarker);
  m_lastVersionExtensionsFolder = last;
}

void CZorbPlexarProduct::GetName(CString& out) const {
  out = m_name;
}
void CZorbPlexarProduct::GetConfigurationFolderName(CString& out) const {
  out = kConfiguration;
}

// Same layout as the shared extensions folder, base + Configuration + Extensions, but with a
// closing separator.
void CZorbPlexarProduct::GetExtensionsFolderFor(const CZorbPath& base, CZorbPath& out) const {
  out = base;
  out.Append(kConfiguration);
  out.Append(kExtensions);
  out.Append(u":");
}

bool CZorbPlexarProduct::IsInstalled() const {
  return true;
}
bool CZorbPlexarProduct::IsRunning() const {
  return true;
}
bool CZorbPlexarProduct::IsSupported() const {
  return true;
}
void CZorbPlexarProduct::GetInstallFolder(CString& out) const {
  out = m_installFolder;
}
void CZorbPlexarProduct::GetExtensionsFolder(CString& out) const {
  out = m_extensionsFolder;
}
void CZorbPlexarProduct::GetVersion(CZorbVersionNumber& out) const {
  out = m_version;
}
void CZorbPlexarProduct::GetExecutableFileName(CString& out) const {
  out = m_executableFileName;
}

// An empty install folder answers false, since every path would begin with it.
bool CZorbPlexarProduct::BelongsTo(const char16_t* path) const {
  return m_installFolder.GetLength() > 0 &&
         hostdiscovery::BeginsWithNoCase(path, m_installFolder.Get());
}

bool CZorbPlexarProduct::CanDelete(const char16_t*) const {
  return false;
}
bool CZorbPlexarProduct::RequiresRestart(CZorbExtension*, bool) const {
  return false;
}
bool CZorbPlexarProduct::RequiresRestart(const char16_t*, bool) const {
  return false;
}
void CZorbPlexarProduct::GetBazaarName(CString& out) const {
  out.Empty();
}

bool CZorbPlexarProduct::Supports(const char16_t* product, const char16_t* version,
                                  const char16_t*) const {
  // Prefix match without case, so "Plexar" and "PLEXAR Pro" both qualify; the third argument is
  // not consulted.
  if (!hostdiscovery::BeginsWithNoCase(product, u"plexar")) return false;
  // A version no field holds can't be judged: the requirement is unmet.
  const CZorbVersionNumber minimum(version != nullptr ? version : u"");
  // With m_version at 5.0.4, a required "5.0" is met and "5.1" is not.
  return !minimum.IsOutOfRange() && !m_version.IsOutOfRange() && m_version >= minimum;
}

void CZorbPlexarProduct::GetProductFamily(CString& out) const {
  out = u"Plexar";
}
uint32_t CZorbPlexarProduct::GetAppSignature() const {
  return kSignature;
}
// These bounds also serve Initialize as its search range and fallback version.
void CZorbPlexarProduct::GetAppVersionRange(CZorbVersionNumber& low,
                                            CZorbVersionNumber& high) const {
  low = u"5.0.0";
  high = u"6.0.0";
}
bool CZorbPlexarProduct::SupportsMultiUser() const {
  return true;
}
bool CZorbPlexarProduct::SupportsMultiUserAdmin() const {
  return false;
}
void CZorbPlexarProduct::GetBinFolderName(CString& out) const {
  out = kBinFolderName;
}

// Replaces the base layout of Quillory plus the bin name with Vesko plus kBinFolderName and an
// explicit separator.
void CZorbPlexarProduct::BuildBinPath(const CString& base, CZorbPath& out) const {
  out = base;
  out.Append(u"Vesko");
  out.Append(kBinFolderName);
  out.Append(u":");
}

void CZorbPlexarProduct::GetExtensionsFolderForLastVersion(CString& out) const {
  out = m_lastVersionExtensionsFolder;
}
int32_t CZorbPlexarProduct::GetAppSignatureVersion() const {
  return 5;
}
void CZorbPlexarProduct::getLastVersionInstallerCreateFolder(CString& out) const {
  out = m_lastVersionInstallerFolder;
}
