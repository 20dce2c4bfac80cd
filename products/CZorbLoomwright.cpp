// CZorbLoomwright: the web host family's folders, support decisions and
// tokens.

#include "products/CZorbLoomwright.h"

#include <cctype>
#include <memory>
#include <string>

#include "config/CZorbDocumentTypeConfigChanges.h"
#include "config/CZorbExtensionsChanges.h"
#include "config/CZorbFTPExtensionMapChanges.h"
#include "config/CZorbInsertbarConfigChanges.h"
#include "config/CZorbMasterConfigChanges.h"
#include "config/CZorbSourceFormatChanges.h"
#include "config/CZorbTagLibraryConfigChanges.h"
#include "config/CZorbToolbarConfigChanges.h"
#include "extension/CZorbExtension.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbString.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"

namespace {

// The folder name GetConfigurationFolderName returns; the application configuration, user
// configuration, user extensions and shared extensions folders are all built by appending it.
constexpr char16_t kConfigurationFolder[] = u"Configuration";
constexpr char16_t kExtensionsFolder[] = u"Extensions";
constexpr char16_t kHelpFolder[] = u"Help";
// GetBazaarName returns this, and Supports accepts a requirement's name when the letters before
// its first digit are a case-insensitive prefix of it.
constexpr char16_t kBazaarName[] = u"loomwright";
// RequiresRestart(path, flag) looks for this anywhere in the path, case ignored.
constexpr char16_t kScriptFolder[] = u"jsextensions";
// The token a host's configuration names the user's data folder by.
constexpr char16_t kUserDataToken[] = u"$userdatafolder";
// A path buffer of the application searches.
constexpr uint32_t kMaxAppPath = 2048;

// Matches anywhere in text with case ignored; FindNoCase from position 0 gives a negative result
// when part is absent.
bool ContainsNoCase(const CString& text, const char16_t* part) {
  return CZorbString(text).FindNoCase(part, 0) >= 0;
}

// An empty start never matches, so an empty folder cannot claim every path; a text shorter than
// start is refused before Left is asked for more than it holds.
bool BeginsWithNoCase(const CString& text, const CString& start) {
  if (start.GetLength() == 0 || text.GetLength() < start.GetLength()) return false;
  return text.Left(start.GetLength()).CompareNoCase(start) == 0;
}

// "<major>.0.0".
CString VersionText(int major) {
  CString out;
  // Each byte of the decimal digits and dots is widened on its own, which is enough because all of
  // them are ASCII: major 9 gives "9.0.0", major 10 gives "10.0.0".
  for (const char c : std::to_string(major) + ".0.0") out += static_cast<char16_t>(c);
  return out;
}

// A version argument of a requirement; null reads as empty.
CZorbVersionNumber VersionOf(const char16_t* text) {
  // A null argument builds the same version as an empty string.
  return CZorbVersionNumber(text ? text : u"");
}

}  // namespace

// m_row is kept by reference, so the row passed in must outlive the product; the version table's
// rows are static constants.
CZorbLoomwright::CZorbLoomwright(const Version& row) : m_row(row), m_name(row.name) {}
CZorbLoomwright::~CZorbLoomwright() = default;

void CZorbLoomwright::Terminate() {}

void CZorbLoomwright::GetBazaarName(CString& out) const {
  out = kBazaarName;
}
void CZorbLoomwright::GetConfigurationFolderName(CString& out) const {
  out = kConfigurationFolder;
}
void CZorbLoomwright::GetProductFamily(CString& out) const {
  out = kFamily;
}
bool CZorbLoomwright::IsSupported() const {
  return true;
}
// Adds nothing, and does not clear out either.
void CZorbLoomwright::GetAppRegPaths(CZorbTypedList<CZorbString>&) const {}

// The result is base followed by the configuration folder and Extensions, always ending in a
// separator.
void CZorbLoomwright::GetExtensionsFolderFor(const CZorbPath& base, CZorbPath& out) const {
  CString config;
  GetConfigurationFolderName(config);
  out = base;
  out.Append(config);
  out.Append(kExtensionsFolder);
  out.TerminateWithSeparator();
}

// Case-insensitive prefix test against the install folder and the user folder; a folder that is
// still empty is skipped, so a host that was never found claims no path.
bool CZorbLoomwright::BelongsTo(const char16_t* path) const {
  if (path == nullptr) return false;
  const CString text(path);
  return (m_installFolder.GetLength() > 0 && BeginsWithNoCase(text, m_installFolder)) ||
         (m_userFolder.GetLength() > 0 && BeginsWithNoCase(text, m_userFolder));
}

// Deletion is refused only while the host is running. In these colon-form paths the surrounding
// colons make ":jsextensions:" and ":objects:" match whole folder names only, and under an objects
// folder only files with the qmc extension are kept.
bool CZorbLoomwright::CanDelete(const char16_t* path) const {
  if (!IsRunning() || path == nullptr) return true;
  const CZorbPath text = CString(path);
  if (ContainsNoCase(text, u":jsextensions:")) return false;
  if (ContainsNoCase(text, u":objects:") && text.GetExtension().CompareNoCase(u"qmc") == 0)
    return false;
  return true;
}

// A null extension never needs a restart. Only a host newer than 3.0.644, asked with flag set,
// spares command and object extensions (type compared without case); every other type, and every
// extension on older hosts or with flag clear, needs a restart.
bool CZorbLoomwright::RequiresRestart(CZorbExtension* extension, bool flag) const {
  if (extension == nullptr) return false;
  if (m_version > u"3.0.644" && flag) {
    const CString& type = extension->m_typeText;
    return type.CompareNoCase(u"command") != 0 && type.CompareNoCase(u"object") != 0;
  }
  return true;
}

// True only with flag set and a non-null path that runs through a jsextensions folder name
// anywhere, case ignored.
bool CZorbLoomwright::RequiresRestart(const char16_t* path, bool flag) const {
  return path != nullptr && flag && ContainsNoCase(CString(path), kScriptFolder);
}

// Each transient getter clears out first, then adds exactly one entry.
void CZorbLoomwright::GetTransientFolders(CZorbTypedList<CZorbString>& out) const {
  out.clear();
  out.push_back(CZorbString(CString(u"_notes")));
}
void CZorbLoomwright::GetTransientFileExtensions(CZorbTypedList<CZorbString>& out) const {
  out.clear();
  out.push_back(CZorbString(CString(u"mno")));
}
void CZorbLoomwright::GetTransientFileExceptions(CZorbTypedList<CZorbString>& out) const {
  out.clear();
  out.push_back(CZorbString(CString(u"Welcome_onOpen.htm.mno")));
}

void CZorbLoomwright::Refresh() {
  platform::FSRef app;
  platform::ProcessSerialNumber psn{};
  // A non-zero result means no matching process was found, so nothing is sent.
  if (CZorbOS::FindProcess(GetAppSignature(), app, psn) != 0) return;
  // Nothing to report when the host does not answer: it reloads at its
  // next start anyway.
  (void)CZorbOS::SendCommandLine(app, psn, kReloadEventId, kReloadCommand);
}

bool CZorbLoomwright::IsRunning() const {
  if (m_arborName.GetLength() > 0) return CZorbProduct::IsRunning();
  // The range comes from the row: major 8 searches from 8.0.0 up to 9.0.0, and CheckLoomwrightPath
  // filters out the former edition.
  CZorbVersionNumber low;
  CZorbVersionNumber high;
  GetAppVersionRange(low, high);
  return CZorbOS::IsAppRunning(GetAppSignature(), low, high, &CheckLoomwrightPath);
}

// Takes the last path component and refuses it when its lower-case form contains "farstage". The
// search for '/' starts before the final character, so a trailing slash stays part of the name:
// "/Apps/Farstage 4.app/" gives "farstage 4.app/" and is refused. An empty path has no slash,
// gives an empty name and is accepted.
bool CZorbLoomwright::CheckLoomwrightPath(const platform::FSRef& application) {
  const std::string& path = application.path;
  const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find("farstage") == std::string::npos;
}

void CZorbLoomwright::Initialize() {
  FindInstallation();
}

// Tries the row's application folder under the system application path first, then a search by
// signature and version range. When neither gives a file whose version can be read, the version
// falls back to the range's low end and the install folder is emptied without SetPaths being
// called; otherwise the install folder is the candidate's parent.
void CZorbLoomwright::FindInstallation() {
  CZorbVersionNumber low;
  CZorbVersionNumber high;
  GetAppVersionRange(low, high);

  char16_t apps[kMaxAppPath + 1] = {};
  CString candidate;
  if (CZorbOS::GetAppPath(apps, kMaxAppPath)) {
    CString folderName;
    CString packageName;
    GetApplicationFolderName(folderName);
    GetExecutablePackageName(packageName);
    CString applicationFolder = CString(apps);
    // A trailing colon is dropped before exactly one is added, so the joined path never holds
    // "::".
    if (applicationFolder.GetLength() > 0 &&
        applicationFolder.GetAt(applicationFolder.GetLength() - 1) == u':')
      applicationFolder = applicationFolder.Left(applicationFolder.GetLength() - 1);
    applicationFolder += u":";
    applicationFolder += folderName;
    const CString tried = applicationFolder + CString(u":") + packageName;
    // This try is made only when the row names both an application folder and a package, the
    // folder exists and the package file exists.
    if (folderName.GetLength() > 0 && packageName.GetLength() > 0 &&
        CZorbOS::DirectoryExists(applicationFolder) && CZorbOS::FileExists(tried))
      candidate = tried;
  }
  if (candidate.GetLength() == 0) {
    char16_t found[kMaxAppPath + 1] = {};
    platform::FSRef ref;
    // Some searches do not apply the filter: the former edition is never
    // taken whichever search found it.
    if (CZorbOS::FindApp(GetAppSignature(), low, high, &CheckLoomwrightPath, found) &&
        CZorbOS::GetFSRefFromFilePath(found, ref) && CheckLoomwrightPath(ref))
      candidate = found;
  }

  platform::FSRef app;
  CZorbVersionNumber version;
  if (candidate.GetLength() == 0 || !CZorbOS::GetFSRefFromFilePath(candidate, app) ||
      !CZorbOS::GetFileVersionNumber(app, GetAppSignature(), version, false)) {
    m_version = low;
    m_installFolder.Empty();
    return;
  }
  m_version = version;
  // Trailing colons are stripped so ReverseFind finds the parent's separator:
  // "Disk:Apps:LW:LW.app:" becomes "Disk:Apps:LW:LW.app" and its parent is "Disk:Apps:LW:".
  while (candidate.GetLength() > 0 && candidate.GetAt(candidate.GetLength() - 1) == u':')
    candidate = candidate.Left(candidate.GetLength() - 1);
  const int32_t colon = candidate.ReverseFind(u':');
  // A candidate with no colon has no parent folder, so SetPaths gets an empty install folder and
  // IsInstalled is false afterwards.
  SetPaths(colon < 0 ? CString() : candidate.Left(colon + 1), CString());
}

bool CZorbLoomwright::MultiUserApplies() const {
  return SupportsMultiUser() && CZorbOS::IsSupportedMultiUserSystem();
}

bool CZorbLoomwright::GivesOwnFoldersBack(const CString& installFolder,
                                          const CString& userName) const {
  // Only a nameless call for the same install folder as the saved one, and only while a saved set
  // exists.
  return userName.GetLength() == 0 && m_ownFolders &&
         CString(m_ownFolders->installFolder) == installFolder;
}

void CZorbLoomwright::SetPaths(const CString& installFolder, const CString& userName) {
  // The first named-user call saves the current folders; later named-user calls keep that first
  // snapshot instead of overwriting it with another user's folders.
  if (userName.GetLength() > 0 && !m_ownFolders) {
    m_ownFolders = OwnFolders{m_installFolder,          m_userFolder, m_userConfigFolder,
                              m_appConfigFolder,        m_helpFolder, m_userExtensionsFolder,
                              m_sharedExtensionsFolder, std::nullopt};
    // The user data token is saved only when present, so it is put back only when it existed.
    if (std::u16string data; m_privateTokens.Lookup(kUserDataToken, data))
      m_ownFolders->userDataToken = data;
  } else if (GivesOwnFoldersBack(installFolder, userName)) {
    if (m_ownFolders->userDataToken)
      m_privateTokens.SetAt(kUserDataToken, *m_ownFolders->userDataToken);
    m_installFolder = m_ownFolders->installFolder;
    m_userFolder = m_ownFolders->userFolder;
    m_userConfigFolder = m_ownFolders->userConfigFolder;
    m_appConfigFolder = m_ownFolders->appConfigFolder;
    m_helpFolder = m_ownFolders->helpFolder;
    m_userExtensionsFolder = m_ownFolders->userExtensionsFolder;
    m_sharedExtensionsFolder = m_ownFolders->sharedExtensionsFolder;
    m_ownFolders.reset();
    m_namedUser = false;
    return;
  }
  // A nameless call for another install folder drops the snapshot, so no later call can restore
  // folders of a different install.
  if (userName.GetLength() == 0) m_ownFolders.reset();
  CString config;
  GetConfigurationFolderName(config);
  // m_namedUser is set again only in the named-user branch below.
  m_namedUser = false;
  m_installFolder = installFolder;
  m_appConfigFolder = m_installFolder;
  m_appConfigFolder.Append(config);
  m_appConfigFolder.TerminateWithSeparator();

  if (MultiUserApplies()) {
    CZorbPath shared;
    // A failed lookup leaves shared empty rather than partly filled.
    if (!GetSharedBinPath(shared)) shared.Empty();
    CZorbOS::UserType type = CZorbOS::kStandardUser;
    if (userName.GetLength() > 0) {
      if (!GetUserBinPathFor(CZorbString(userName), m_userFolder)) m_userFolder.Empty();
      m_userConfigFolder = m_userFolder;
      m_namedUser = true;
      // The host's tokens of the user's folders name that user's, as they
      // do in that user's own runs.
      CZorbPath data;
      CString posix;
      // The token is rewritten only when the host had it at snapshot time; the data path's last
      // character, its trailing separator, is dropped before conversion to POSIX form.
      if (m_ownFolders && m_ownFolders->userDataToken &&
          CZorbOS::GetAppDataPathFor(CZorbString(userName), data) &&
          CZorbOS::convertPath(data.Left(data.GetLength() - 1), posix))
        m_privateTokens.SetAt(kUserDataToken, ToU16(posix));
    } else if (CZorbOS::GetCurrentUserType(type) && type == CZorbOS::kRootUser) {
      m_userFolder = m_installFolder;
      m_userConfigFolder = shared;
    } else {
      if (!GetCurrentUserBinPath(m_userFolder)) m_userFolder.Empty();
      m_userConfigFolder = m_userFolder;
    }
    m_userConfigFolder.Append(config);
    m_userConfigFolder.TerminateWithSeparator();
    m_sharedExtensionsFolder = shared;
    m_sharedExtensionsFolder.Append(config);
    m_sharedExtensionsFolder.Append(kExtensionsFolder);
  } else {
    // Without multi-user rules, user configuration is the application's own configuration and the
    // shared extensions folder keeps whatever it held.
    m_userConfigFolder = m_appConfigFolder;
    m_userFolder = m_installFolder;
  }
  // The help and user extensions folders are derived the same way in every case.
  m_helpFolder = m_installFolder;
  m_helpFolder.Append(kHelpFolder);
  m_helpFolder.TerminateWithSeparator();
  m_userExtensionsFolder = m_userConfigFolder;
  m_userExtensionsFolder.Append(kExtensionsFolder);
  m_userExtensionsFolder.TerminateWithSeparator();
}

bool CZorbLoomwright::Supports(const char16_t* product, const char16_t* version,
                               const char16_t* maxVersion) const {
  if (product == nullptr) return false;
  CString name(product);
  int32_t digit = 0;
  // The base name is everything before the first digit, right-trimmed: "Loomwright 8" gives
  // "Loomwright", so "Loom" would also match.
  while (digit < name.GetLength() && !(name.GetAt(digit) >= u'0' && name.GetAt(digit) <= u'9'))
    ++digit;
  CString base = name.Left(digit);
  base.TrimRight();
  const CString family(kBazaarName);
  // An empty base would be a prefix of every name.
  const bool nameMatches = base.GetLength() > 0 && base.GetLength() <= family.GetLength() &&
                           family.Left(base.GetLength()).CompareNoCase(base) == 0;
  const CZorbVersionNumber minimum = VersionOf(version);
  // A null or empty maximum means there is no upper bound.
  const bool maxOpen = maxVersion == nullptr || maxVersion[0] == 0;
  // A version no field holds can't be judged: the requirement is unmet.
  if (minimum.IsOutOfRange() || m_version.IsOutOfRange() ||
      (!maxOpen && VersionOf(maxVersion).IsOutOfRange()))
    return false;
  // Example: host 9.0.0 with requirement "Loomwright", "8" and no maximum: the name matches and
  // 9.0.0 >= 8, so it is supported.
  if (nameMatches && m_version >= minimum && (maxOpen || VersionOf(maxVersion) >= m_version))
    return true;
  // Requirements written for the former edition at version 4 or below are met by hosts from
  // version 6.
  if (name.CompareNoCase(kFormerEdition) == 0 && m_version >= int16_t{6} && minimum <= u"4")
    return true;
  // This name is matched whole, case ignored, and accepted on the version alone, whatever this
  // host's own name is.
  if (name.CompareNoCase(u"tessel builder") == 0 && m_version >= minimum) return true;
  // Only when this host's own name is one of these two, and only for requirements of version 7 or
  // below.
  if (nameMatches && (m_name == u"Tessel Builder" || m_name == u"Tessel Builder 1.5") &&
      m_version >= int16_t{1} && minimum <= u"7")
    return true;
  return false;
}

void CZorbLoomwright::GetRequiredNameAndVersion(CString& name, CString& version) const {
  // The name is never changed; for the former edition only version "1" is rewritten, to "4".
  if (name.CompareNoCase(kFormerEdition) == 0) {
    if (version == u"1") version = u"4";
    return;
  }
  // The labels of versions 8 to 10 are their GetVersionAsString.
  static const struct {
    const char16_t* from;
    const char16_t* to;
  } labels[] = {{u"3", u"4"}, {u"5", u"QV"}, {u"6", u"QV"}, {u"7", u"QV 2004"},
                {u"8", u"8"}, {u"9", u"9"},  {u"10", u"10"}};
  // The version label is rewritten in place by the first row it equals exactly; a label no row has
  // stays as it was.
  for (const auto& label : labels) {
    if (version == label.from) {
      version = label.to;
      return;
    }
  }
}

void CZorbLoomwright::MapFamilyTokens(const CString& destination, const CString& userFolder,
                                      TokenMap& out) const {
  CString config;
  GetConfigurationFolderName(config);
  CString value = m_installFolder;
  // Inside a configuration folder on a multi-user host the token names the given user folder, or
  // the host's own user folder when none is given; elsewhere it names the install folder.
  if (MultiUserApplies() && ContainsNoCase(destination, (CString(u":") + config).Get()))
    value = userFolder.GetLength() > 0 ? userFolder : CString(m_userFolder);
  // Both token names get the same value, so destinations written for the former edition resolve to
  // this host's folders too.
  out.SetAt(u"loomwright", ToU16(value));
  out.SetAt(u"farstage", ToU16(value));
}

void CZorbLoomwright::MapTokens(const CString& destination, const CString& userFolder,
                                TokenMap& out) const {
  MapFamilyTokens(destination, userFolder, out);
}

bool CZorbLoomwright::IsExtensionObsolete(const CZorbExtension* extension, CString& reason) const {
  // Nothing is obsolete before host version 8.0.0.
  if (extension == nullptr || m_version < u"8.0.0") return false;
  static const struct {
    const char16_t* name;
    const char16_t* author;
    const char16_t* highest;
  } obsolete[] = {
      {u"Lumen Video", u"Quillory", u"1.0.0"},
      {u"IBQV7 Extensions", u"Ferrocast Online", u"1.0.0"},
      {u"Chorale 3 with LumenPaper", u"Quillory, Inc.", u"1.0.0"},
      {u"Favorites Menu", u"Quillory", u"1.0.7"},
      {u"Check Page for Accessibility", u"Quillory", u"1.1.0"},
  };
  CString name;
  CString author;
  extension->GetName(name);
  extension->GetAuthorName(author);
  bool found = false;
  for (const auto& row : obsolete) {
    // A row matches only by exact name and author and an extension version at or below the row's
    // highest.
    if (name == row.name && author == row.author && extension->m_version <= row.highest) {
      found = true;
      break;
    }
  }
  // From host version 9.0.0 every extension of this author is obsolete, listed or not.
  if (!found && m_version >= u"9.0.0" && author == u"Ferrocast Online") found = true;
  if (!found) return false;
  CString display;
  GetDisplayName(display);
  reason = FormatMessage(msg::kObsoleteIn, name, display);
  return true;
}

void CZorbLoomwright::GetName(CString& out) const {
  out = m_name;
}
uint32_t CZorbLoomwright::GetAppSignature() const {
  return kSignature;
}
void CZorbLoomwright::GetAppVersionRange(CZorbVersionNumber& low, CZorbVersionNumber& high) const {
  // Major 8 gives low "8.0.0" and high "9.0.0".
  low = VersionText(m_row.major).Get();
  high = VersionText(m_row.major + 1).Get();
}
void CZorbLoomwright::GetExecutableFileName(CString& out) const {
  out = m_row.executable;
}
void CZorbLoomwright::GetDebugExecutableFileName(CString& out) const {
  out = m_row.debugExecutable;
}
void CZorbLoomwright::GetApplicationFolderName(CString& out) const {
  out = m_row.applicationFolder;
}
void CZorbLoomwright::GetExecutablePackageName(CString& out) const {
  out = m_row.package;
}
void CZorbLoomwright::GetBinFolderName(CString& out) const {
  // A null bin folder falls back to the product name.
  if (m_row.binFolder)
    out = m_row.binFolder;
  else
    GetName(out);
}
bool CZorbLoomwright::IsInstalled() const {
  return m_installFolder.GetLength() > 0;
}
void CZorbLoomwright::GetInstallFolder(CString& out) const {
  out = m_installFolder;
}
void CZorbLoomwright::GetExtensionsFolder(CString& out) const {
  out = m_userExtensionsFolder;
}
void CZorbLoomwright::GetSharedExtensionsFolder(CString& out) const {
  out = m_sharedExtensionsFolder;
}
void CZorbLoomwright::GetVersion(CZorbVersionNumber& out) const {
  out = m_version;
}
void CZorbLoomwright::GetVersionAsString(CString& out) const {
  out = m_row.versionText;
}

bool CZorbLoomwright::IsEditedConfigurationFile(const CString& path) const {
  // The base rule is asked first; without a user folder no file of the change sets can be placed.
  if (CZorbProduct::IsEditedConfigurationFile(path)) return true;
  if (m_userFolder.GetLength() == 0) return false;
  CString config;
  GetConfigurationFolderName(config);
  // The method is const but rebuilds a shared cache, so the lock guards both the rebuild and the
  // lookup.
  std::lock_guard<std::mutex> guard(m_editedFiles.mutex);
  // The cache is rebuilt when empty or when the user folder or configuration folder name it was
  // made for has changed.
  if (m_editedFiles.paths.empty() || m_editedFiles.userFolder != m_userFolder ||
      m_editedFiles.config != config) {
    m_editedFiles.paths.clear();
    // The files whose place does not depend on a server model.
    const std::unique_ptr<CZorbConfigChanges> sets[] = {
        std::make_unique<CZorbMasterConfigChanges>(),
        std::make_unique<CZorbToolbarConfigChanges>(),
        std::make_unique<CZorbInsertbarConfigChanges>(),
        std::make_unique<CZorbDocumentTypeConfigChanges>(),
        std::make_unique<CZorbTagLibraryConfigChanges>(),
        std::make_unique<CZorbExtensionsChanges>(),
        std::make_unique<CZorbFTPExtensionMapChanges>(),
        std::make_unique<CZorbSourceFormatChanges>(),
    };
    for (const auto& set : sets) {
      CString relative;
      set->GetPath(relative);
      // Each path is the user folder, then the configuration folder, then the set's relative path.
      CZorbPath edited = m_userFolder;
      edited.Append(config);
      edited.Append(relative);
      m_editedFiles.paths.push_back(edited);
    }
    m_editedFiles.userFolder = m_userFolder;
    m_editedFiles.config = config;
  }
  // Asked for every file placed: case folding keeps the length, so most
  // paths are told apart by it alone.
  for (const CString& edited : m_editedFiles.paths)
    if (path.GetLength() == edited.GetLength() && path.CompareNoCase(edited) == 0) return true;
  return false;
}
