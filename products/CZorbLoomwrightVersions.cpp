/*
 * Defines the version table and one subclass per host version, each handing its row to the family
 * constructor. Versions 3 and 4 map a single token; version 6 adds multi-user support; version 7
 * reroutes source-control destinations and the super-user's folder; version 8 adds a signature
 * version. Version 9 fills private tokens from the system's data folders and, when product
 * information exists, takes its folders from configuration tokens in Initialize. Versions 10 and
 * 11 build that product information in their constructor from a messaging name, and the
 * constructor's outcome (fail, install folder) decides what Initialize does.
 */
#include "products/CZorbLoomwrightVersions.h"

#include <string>
#include <string_view>

#include "foundation/AppGlobals.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbString.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/widechar/WideChar.h"
#include "products/CZoltProductInfoFromArbor.h"
#include "products/CZorbHostDiscovery.h"

namespace {

// The language used when no configured language is found, and the last folder of the bin path for
// versions 10 and 11.
constexpr char16_t kDefaultLocale[] = u"en_US";
// The folder placed between the base and the bin folder name in BuildBinPath.
constexpr char16_t kBinFolderParent[] = u"Vesko";
// A file of this name in the program's folder retires versions 10 and 11 in their constructor.
constexpr char kUseOldMarker[] = "Flag.useOld";

using Version = CZorbLoomwright::Version;

// The version table: major, name, executable, debug executable,
// application folder, executable package, bin folder (null: the name),
// version text, source-control year, messaging name.
constexpr Version kLoomwright3{
    3, u"Loomwright 3", u"Loomwright", u"", u"", u"", nullptr, u"", nullptr, nullptr,
};
constexpr Version kLoomwright4{
    4, u"Loomwright 4", u"Loomwright 4", u"", u"", u"", nullptr, u"", nullptr, nullptr,
};
constexpr Version kLoomwright6{
    6,   u"Loomwright QV", u"Loomwright QV", u"Loomwright QVD", u"", u"", nullptr,
    u"", nullptr,          nullptr,
};
// From version 7 the rows carry a source-control year, which MassageDestination puts in place of
// the configuration folder name.
constexpr Version kLoomwright7{
    7,
    u"Loomwright QV 2004",
    u"Loomwright",
    u"LoomwrightD",
    u"Quillory Loomwright QV 2004",
    u"Loomwright QV 2004",
    nullptr,
    u"QV 2004",
    u"2004",
    nullptr,
};
// From version 8 the bin folder is named in the row instead of falling back to the product name.
constexpr Version kLoomwright8{
    8,
    u"Loomwright 8",
    u"Loomwright",
    u"LoomwrightD",
    u"Quillory Loomwright 8",
    u"Loomwright 8",
    u"Loomwright 8",
    u"8",
    u"2005",
    nullptr,
};
constexpr Version kLoomwright9{
    9,
    u"Loomwright WB3",
    u"Loomwright",
    u"LoomwrightD",
    u"Vesko Loomwright WB3",
    u"Loomwright.app",
    u"Loomwright 9",
    u"9",
    u"2005",
    nullptr,
};
// Only versions 10 and 11 have a messaging name; with it set, IsRunning uses the base check
// instead of the signature search.
constexpr Version kLoomwright10{
    10,
    u"Loomwright WB4",
    u"Loomwright",
    u"LoomwrightD",
    u"Vesko Loomwright Marlin",
    u"Loomwright.app",
    u"Loomwright Marlin A0",
    u"10",
    u"2005",
    u"loomwright-10.0",
};
constexpr Version kLoomwright11{
    11,
    u"Loomwright WB5",
    u"Vesko Loomwright WB5",
    u"LoomwrightD",
    u"Vesko Loomwright Marlin",
    u"Vesko Loomwright WB5.app",
    u"Loomwright Marlin A0",
    u"11",
    u"2005",
    u"loomwright-11.0",
};

// Writes a debug entry with this file's name and the caller's line.
void logDebug(const std::u16string& text, int line) {
  Logger::write(Logger::kDebug, text, __FILE__, line);
}

void EndWithSeparator(CString& path) {
  // An empty path becomes ":", which is why folder checks treat a length of one as empty.
  if (path.GetLength() == 0 || path.GetAt(path.GetLength() - 1) != u':') path += u':';
}

// A POSIX folder in colon form ending with ":"; empty when it names no
// place.
CString ColonFolder(const CString& posix) {
  CString colon;
  // An empty input or a failed conversion gives an empty result instead of a lone separator.
  if (posix.GetLength() == 0 || !CZorbOS::convertPath(ToU16(posix), colon, true)) return CString();
  EndWithSeparator(colon);
  return colon;
}

// Whether the program's folder holds the marker that retires versions 10
// and 11.
bool ProgramFolderHasUseOldMarker() {
  // With no program path known, the marker counts as absent.
  if (gAppPath.empty()) return false;
  std::string posix = gAppPath;
  if (posix.back() != '/') posix += '/';
  posix += kUseOldMarker;
  CString wide;
  StringUtil::convertStringToWide(posix, wide);
  CString colon;
  return CZorbOS::convertPath(ToU16(wide), colon, false) && CZorbOS::FileExists(colon);
}

}  // namespace

// ---- Version 3 and 4 ----

CZorbLoomwright3::CZorbLoomwright3() : CZorbLoomwright3(kLoomwright3) {}
CZorbLoomwright3::CZorbLoomwright3(const Version& row) : CZorbLoomwright(row) {}
void CZorbLoomwright3::MapTokens(const CString&, const CString&, TokenMap& out) const {
  // Versions 3 and 4 map only "loomwright", always to the install folder, whatever the destination
  // and user folder.
  out.SetAt(u"loomwright", ToU16(m_installFolder));
}

// Version 4 keeps version 3's rules with its own row.
CZorbLoomwright4::CZorbLoomwright4() : CZorbLoomwright3(kLoomwright4) {}

// ---- Version 6 ----

CZorbLoomwright6::CZorbLoomwright6() : CZorbLoomwright6(kLoomwright6) {}
CZorbLoomwright6::CZorbLoomwright6(const Version& row) : CZorbLoomwright(row) {}
bool CZorbLoomwright6::SupportsMultiUser() const {
  return true;
}
bool CZorbLoomwright6::SupportsMultiUserAdmin() const {
  return true;
}
void CZorbLoomwright6::MassageExtension(CZorbExtension* extension) {
  // Version 6 passes true; version 7 passes false to the same helper.
  MassageExtension(extension, true);
}

// ---- Version 7 ----

CZorbLoomwright7::CZorbLoomwright7() : CZorbLoomwright7(kLoomwright7) {}
CZorbLoomwright7::CZorbLoomwright7(const Version& row) : CZorbLoomwright6(row) {}

void CZorbLoomwright7::SetPaths(const CString& installFolder, const CString& userName) {
  // Folders given back are those of the start, the super-user's too.
  const bool givenBack = GivesOwnFoldersBack(installFolder, userName);
  CZorbLoomwright::SetPaths(installFolder, userName);
  if (givenBack) return;
  CZorbOS::UserType type = CZorbOS::kStandardUser;
  // Only a nameless super-user run on a multi-user host takes the shared bin path as user folder;
  // the configuration folders the base call derived stay as they are.
  if (MultiUserApplies() && userName.GetLength() == 0 && CZorbOS::GetCurrentUserType(type) &&
      type == CZorbOS::kRootUser) {
    CZorbPath shared;
    if (GetSharedBinPath(shared)) m_userFolder = shared;
  }
}

namespace {

// Whether a path runs through the folder Configuration:SourceControl, in
// any case, the colon also written "~!". Asked for every file placed or
// deleted, so looked for in place.
bool ThroughSourceControl(std::u16string_view path) {
  // Compares word, which must be lower case, against path from position from, lower-casing only
  // the path's characters; a word that would run past the end never matches.
  const auto at = [&path](size_t from, std::u16string_view word) {
    if (path.size() - from < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
      if (platform::towlower(path[from + i]) != word[i]) return false;
    return true;
  };
  constexpr std::u16string_view kFolder = u"configuration";
  for (size_t start = 0; start + kFolder.size() <= path.size(); ++start) {
    // Only "c" and "C" fold to "c": the other starts are passed over at once.
    if ((path[start] | 0x20) != u'c' || !at(start, kFolder)) continue;
    size_t next = start + kFolder.size();
    // After "configuration" either ":" or "~!" must follow, then "sourcecontrol":
    // "Disk:LW:Configuration~!SourceControl:x" matches, "Disk:ConfigurationSourceControl" does
    // not.
    if (at(next, u":"))
      next += 1;
    else if (at(next, u"~!"))
      next += 2;
    else
      continue;
    if (at(next, u"sourcecontrol")) return true;
  }
  return false;
}

}  // namespace

void CZorbLoomwright7::MassageDestination(CString& path) const {
  // Only destinations through the SourceControl folder are changed.
  if (!ThroughSourceControl(U16View(path))) return;
  CString bin;
  GetBinFolderName(bin);
  // With row 8, "Disk:Loomwright 8:Configuration:SourceControl:a" becomes
  // "Disk:Common:2005:SourceControl:a".
  if (bin.GetLength() > 0) path.Replace(bin.Get(), u"Common");
  path.Replace(u"Configuration", m_row.sourceControlYear);
}

void CZorbLoomwright7::MassageExtension(CZorbExtension* extension) {
  CZorbLoomwright6::MassageExtension(extension, false);
}

// ---- Version 8 ----

CZorbLoomwright8::CZorbLoomwright8() : CZorbLoomwright8(kLoomwright8) {}
CZorbLoomwright8::CZorbLoomwright8(const Version& row) : CZorbLoomwright7(row) {}
uint32_t CZorbLoomwright8::GetAppSignatureVersion() const {
  // The signature version is the row's major number, 8 for version 8.
  return static_cast<uint32_t>(m_row.major);
}

// ---- Version 9 ----

CZorbLoomwright9::CZorbLoomwright9() : CZorbLoomwright9(kLoomwright9) {}

CZorbLoomwright9::CZorbLoomwright9(const Version& row) : CZorbLoomwright8(row) {
  // On multi-user systems the current user's and the shared data folders become $userdatafolder
  // and $shareddatafolder in POSIX form, each dropping its trailing separator first; a failed or
  // empty lookup leaves that token unset.
  MapSystemTokenToPrivateTokenReferrence(_SystemToken);
  if (!CZorbOS::IsSupportedMultiUserSystem()) return;
  const struct {
    bool (*get)(CZorbPath&);
    const char16_t* token;
  } folders[] = {{&CZorbOS::GetCurrentUserAppDataPath, u"$userdatafolder"},
                 {&CZorbOS::GetSharedAppDataPath, u"$shareddatafolder"}};
  for (const auto& folder : folders) {
    CZorbPath path;
    if (!folder.get(path) || path.GetLength() == 0) continue;
    CString posix;
    if (CZorbOS::convertPath(path.Left(path.GetLength() - 1), posix))
      m_privateTokens.SetAt(folder.token, ToU16(posix));
  }
}
bool CZorbLoomwright9::IsAKInitializeSuccess() const {
  return m_akInitialized;
}
bool CZorbLoomwright9::IsProductReservedTokenString(const CString&) const {
  return false;
}

void CZorbLoomwright9::fail() {
  // Emptying the install folder makes IsInstalled false, and clearing m_akInitialized stops
  // Initialize from searching for the host again.
  m_installFolder.Empty();
  m_akInitialized = false;
}

void CZorbLoomwright9::Initialize() {
  // With product information the folders come from its tokens; without it, a version that was not
  // retired is searched for as the family does.
  if (getProductInfo() != nullptr) {
    processPhysicalParam();
    processPXStorePath();
  } else if (m_akInitialized) {
    // A version the constructor retired is not searched for again.
    FindInstallation();
  }
  // The attribute readers need the configuration file's parameters: a host
  // found by its folder or signature has none, and is not broken for it.
  if (getProductInfo() == nullptr) return;
  evaluateAttributes();
}

void CZorbLoomwright9::GetLanguageCode(CString& out) const {
  if (hostdiscovery::ConfiguredLanguage(_defaultLocale, m_privateTokens, out) ==
      hostdiscovery::LanguageSource::kNone)
    out = kDefaultLocale;
}

void CZorbLoomwright9::processPhysicalParam() {
  CString code;
  GetLanguageCode(code);
  // The locale token is set before any other check, so it exists even when the install folder is
  // missing.
  m_privateTokens.SetAt(u"$locale", ToU16(code));
  logDebug(u"Language code for " + ToU16(m_name) + u" is " + ToU16(code), __LINE__);
  if (m_installFolder.GetLength() == 0) {
    m_akInitialized = false;
    return;
  }
  // A missing install folder is emptied, but processing goes on so the other folders are still
  // read.
  if (!CZorbOS::DirectoryExists(m_installFolder)) m_installFolder.Empty();
  // The configuration file's own tokens name this host's folders: without
  // them a destination such as "$userextensionfolder" is not this host's.
  processUserDefinedMappedToken(m_userDefinedTokens);

  // Each folder from its token when the configuration file gives one.
  auto fromToken = [this](const char16_t* key, CZorbPath& folder) {
    const auto it = m_privateTokens.find(key);
    if (it == m_privateTokens.end()) return;
    CString value = it->second.c_str();
    (void)processTokenString(key, value);  // an unresolved value is refused below
    folder = value;
  };
  // The user folder defaults to the install folder when no $userbinfolder token is given.
  m_userFolder = m_installFolder;
  fromToken(u"$userextensionfolder", m_userExtensionsFolder);
  logDebug(u"User extension folder for " + ToU16(m_name) + u" is " + ToU16(m_userExtensionsFolder),
           __LINE__);
  fromToken(u"$sharedextensionfolder", m_sharedExtensionsFolder);
  logDebug(
      u"Shared extension folder for " + ToU16(m_name) + u" is " + ToU16(m_sharedExtensionsFolder),
      __LINE__);
  fromToken(u"$userbinfolder", m_userFolder);
  logDebug(u"User bin folder for " + ToU16(m_name) + u" is " + ToU16(m_userFolder), __LINE__);
  CString config;
  GetConfigurationFolderName(config);
  m_appConfigFolder = m_installFolder;
  m_appConfigFolder.Append(config);
  logDebug(u"App configuration folder for " + ToU16(m_name) + u" is " + ToU16(m_appConfigFolder),
           __LINE__);

  CZorbPath* const folders[] = {&m_userExtensionsFolder, &m_sharedExtensionsFolder, &m_userFolder,
                                &m_appConfigFolder};
  for (CZorbPath* folder : folders) {
    CString value = *folder;
    // Values given as POSIX paths become colon paths; colon paths stay.
    if (value.GetLength() > 0 && value.GetAt(0) == u'/') value = ColonFolder(value);
    EndWithSeparator(value);
    // An empty value, which became ":", or one still holding a "$" fails the whole host, leaving
    // the folders before it already rewritten.
    if (value.GetLength() <= 1 || value.Find(u'$') >= 0) {
      fail();
      return;
    }
    *folder = value;
  }
  // Root installs for every user: its descriptions lie in the all-users
  // folder, where every user's listing finds them, as they do when the host
  // is set up for nobody in particular (SetPaths).
  CZorbOS::UserType type = CZorbOS::kStandardUser;
  // A super-user run on a multi-user host lists extensions from the shared extensions folder.
  if (MultiUserApplies() && CZorbOS::GetCurrentUserType(type) && type == CZorbOS::kRootUser)
    m_userExtensionsFolder = m_sharedExtensionsFolder;
  // Configuration files are edited in the user's folder.
  m_userConfigFolder = m_userFolder;
  m_userConfigFolder.Append(config);
  m_userConfigFolder.TerminateWithSeparator();
  m_helpFolder = m_installFolder;
  m_helpFolder.Append(u"Help");
  m_helpFolder.TerminateWithSeparator();
  // A host the current program cannot support keeps its other folders but is reported as not
  // installed.
  if (!canBeSupportedByCurPlexo()) m_installFolder.Empty();
}

void CZorbLoomwright9::MapTokens(const CString& destination, const CString& userFolder,
                                 TokenMap& out) const {
  auto* self = const_cast<CZorbLoomwright9*>(this);
  // Without product information the family token rule applies unchanged.
  if (self->getProductInfo() == nullptr) {
    MapFamilyTokens(destination, userFolder, out);
    return;
  }
  mapUserDefinedMappedToken(out);
  CString config;
  GetConfigurationFolderName(config);
  CZorbString key = u"$loomwright";
  const CZorbString text = destination;
  // The key becomes "$loomwright:" plus the configuration folder name, then lower case, when a
  // multi-user destination names either token followed by that folder.
  const bool inConfiguration =
      MultiUserApplies() && (text.FindNoCase((CString(u"$loomwright:") + config).Get(), 0) >= 0 ||
                             text.FindNoCase((CString(u"$farstage:") + config).Get(), 0) >= 0);
  if (inConfiguration) {
    key += u":";
    key += config;
  }
  key.MakeLower();
  CString value;
  const auto it = m_privateTokens.find(ToU16(key));
  if (it != m_privateTokens.end()) value = it->second.c_str();
  (void)processTokenString(key, value);  // a partial value is still handed on
  // A POSIX value is converted to colon form through TokenFolder's cache.
  if (value.GetLength() > 0 && value.GetAt(0) == u'/') value = TokenFolder(value);
  // That value names the configuration folder itself, which the
  // destination names again after the token: the token stands for the
  // folder holding it.
  if (inConfiguration && config.GetLength() > 0) {
    CString folder = value;
    if (folder.GetLength() > 0 && folder.GetAt(folder.GetLength() - 1) == u':')
      folder.Delete(folder.GetLength() - 1, 1);
    const CString last = CString(u":") + config;
    // Example: "Disk:Users:u:LW:Configuration:" loses its trailing colon, ends in ":Configuration"
    // and becomes "Disk:Users:u:LW:", the colon before the folder name kept.
    if (folder.GetLength() > last.GetLength() &&
        folder.Right(last.GetLength()).CompareNoCase(last.Get()) == 0)
      value = folder.Left(folder.GetLength() - config.GetLength());
  }
  out.SetAt(u"loomwright", ToU16(value));
  out.SetAt(u"farstage", ToU16(value));
}

CString CZorbLoomwright9::TokenFolder(const CString& posix) const {
  // The method is const but updates the one-entry cache, so the lock guards both reading and
  // writing it.
  std::lock_guard<std::mutex> guard(m_keptFolder.mutex);
  if (m_keptFolder.colon.GetLength() > 0 && m_keptFolder.posix == posix) return m_keptFolder.colon;
  CString colon;
  // A failed conversion hands back the POSIX form unchanged and caches nothing.
  if (!CZorbOS::convertPath(ToU16(posix), colon, true)) return posix;
  // Only conversions naming an existing folder are kept, so a missing folder is converted again on
  // the next call.
  if (CZorbOS::DirectoryExists(colon)) {
    m_keptFolder.posix = posix;
    m_keptFolder.colon = colon;
  }
  return colon;
}

void CZorbLoomwright9::BuildBinPath(const CString& base, CZorbPath& out) const {
  CString bin;
  GetBinFolderName(bin);
  out = base;
  // The result is base, then the parent folder, then the bin folder name, ending in a separator.
  out.Append(kBinFolderParent);
  out.Append(bin);
  out.TerminateWithSeparator();
}

int32_t CZorbLoomwright9::ProcessHelpChanges(StepVector*, CZorbPlexarUI*, const CZorbExtension*,
                                             CString&, CZorbPlexarUI::OperationType) {
  // Version 9 and its subclasses apply no help changes and report success.
  return 0;
}

// ---- Versions 10 and 11 ----

CZorbLoomwright10::CZorbLoomwright10(const CString& folder)
    : CZorbLoomwright10(folder, kLoomwright10) {}

CZorbLoomwright10::CZorbLoomwright10(const CString& folder, const Version& row)
    : CZorbLoomwright9(row) {
  // Set first, so IsRunning uses the base check even when the constructor fails below.
  m_arborName = row.messagingName;
  // A retired version has no product information, so Initialize neither searches for it nor reads
  // attributes.
  if (ProgramFolderHasUseOldMarker()) {
    fail();
    return;
  }
  CZorbVersionNumber low;
  CZorbVersionNumber high;
  GetAppVersionRange(low, high);
  // The version is the low end of the row's range; no file version is read.
  m_version = low;
  m_productInfo = std::make_unique<CZoltProductInfoFromArbor>(m_arborName, &m_vornConfigTokens,
                                                              &m_privateTokens);
  CString path;
  m_productInfo->GetInstallFolderName(path);
  logDebug(u"Application path is " + ToU16(path), __LINE__);
  // Without an install folder name the host fails, though its product information stays for
  // Initialize.
  if (path.GetLength() == 0) {
    fail();
    return;
  }
  m_privateTokens.SetAt(u"$installfolder", ToU16(path));
  m_installFolder = ColonFolder(path);
  // A folder that does not exist empties the install folder without fail, so m_akInitialized keeps
  // its value.
  if (m_installFolder.GetLength() == 0 || !CZorbOS::DirectoryExists(m_installFolder)) {
    logDebug(ToU16(path) + u" does not exist", __LINE__);
    m_installFolder.Empty();
    return;
  }
  const CString configFolder =
      folder.GetLength() > 0 ? ColonFolder(folder) : CString(m_installFolder);
  if (configFolder.GetLength() > 0 &&
      m_productInfo->processTokenString(configFolder, m_vornConfigPath, false))
    return;
  // Failure records an error message built from the folder tried and the product information's
  // refusal.
  updateErrorMessageByCheckVornConfig(configFolder, m_productInfo->Refusal());
}

CZorbLoomwright10::~CZorbLoomwright10() = default;

CZorbProductInfo* CZorbLoomwright10::getProductInfo() {
  return m_productInfo.get();
}
void CZorbLoomwright10::BuildBinPath(const CString& base, CZorbPath& out) const {
  CZorbLoomwright9::BuildBinPath(base, out);
  // Versions 10 and 11 add the default locale as a last folder below the bin folder.
  out.Append(kDefaultLocale);
  out.TerminateWithSeparator();
}

// Version 11 keeps version 10's rules with its own row.
CZorbLoomwright11::CZorbLoomwright11(const CString& folder)
    : CZorbLoomwright10(folder, kLoomwright11) {}
