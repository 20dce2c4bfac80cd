/*
 * Describes a host product from its messaging-library product information. The constructor takes
 * the install folder from that information, else from the given path. It stores the folder as the
 * $installfolder token in POSIX form and as a colon path ending in ':', then reads the
 * configuration file. Initialize then resolves the named parameters in m_privateTokens into the
 * name, version, extensions folder, icon, executable and user-defined tokens. Failure shows as an
 * empty m_installFolder, with m_initialized false where fail() runs; the getters copy fields that
 * stay empty until this sequence has filled them.
 */
#include "products/CZorbCommonProduct.h"

#include <string>

#include "extension/CZorbExtension.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbString.h"
#include "foundation/Logger.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "platform/os/ColonPath.h"
#include "products/CZoltProductInfoFromArbor.h"
#include "products/CZorbHostDiscovery.h"

namespace {

using logging::Log;

// A POSIX path in colon form, or the text unchanged when it is none (the
// refusal is logged when log is set).
CString colonFormOf(const CString& value, bool log) {
  CString colon;
  // On a failed conversion the input comes back unchanged, so text that is no POSIX path passes
  // through.
  if (!CZorbOS::convertPath(TSTRING(value), colon, log)) return value;
  return colon;
}

// The POSIX form of a folder given either way, without a final "/"; empty
// when a colon path names no place.
CString posixFolderOf(const CString& folder) {
  CString posix;
  // A leading '/' marks a POSIX path, kept as it is; anything else is read as a colon path, and
  // one that converts to nothing gives an empty result. Trailing slashes go but a lone '/' stays:
  // '/Apps/Host//' becomes '/Apps/Host'.
  if (folder.GetLength() > 0 && folder.GetAt(0) == u'/') {
    posix = folder;
  } else {
    const std::optional<std::string> converted = platform::colonToPosix(TSTRING(folder));
    if (!converted) return CString();
    StringUtil::convertStringToWide(*converted, posix);
  }
  while (posix.GetLength() > 1 && posix.GetAt(posix.GetLength() - 1) == u'/')
    posix = posix.Left(posix.GetLength() - 1);
  return posix;
}

// An empty path stays empty, so callers can still test for no folder.
void endWithSeparator(CString& path) {
  if (path.GetLength() > 0 && path.GetAt(path.GetLength() - 1) != u':') path += u':';
}

// The head is cut to the prefix's length, so a text shorter than the prefix can't match;
// 'disk:app:plug' against 'Disk:App:' is true.
bool beginsWithNoCase(const char16_t* text, const CString& start) {
  if (text == nullptr) return false;
  const CString head = CString(text).Left(start.GetLength());
  return head.GetLength() == start.GetLength() && head.CompareNoCase(start) == 0;
}

}  // namespace

CZorbCommonProduct::CZorbCommonProduct(const CString& name, const CString& path) {
  m_arborName = name;
  MapSystemTokenToPrivateTokenReferrence(_SystemToken);

  // The product information gets pointers to both token maps, which by now already hold the mapped
  // system tokens.
  m_productInfo =
      std::make_unique<CZoltProductInfoFromArbor>(name, &m_vornConfigTokens, &m_privateTokens);
  CString found;
  m_productInfo->GetInstallFolderName(found);
  if (found.GetLength() == 0) found = path;
  Log(Logger::kDebug, u"Application path is " + TSTRING(found), __LINE__);
  if (found.GetLength() == 0) {
    m_initialized = false;
    return;
  }

  // The token is the POSIX form whichever way the folder came.
  const CString posix = posixFolderOf(found);
  m_privateTokens.SetAt(u"$installfolder", TSTRING(posix));
  CString colon;
  // m_installFolder is set only when the POSIX form is non-empty and converts back; otherwise the
  // check below ends construction.
  if (posix.GetLength() > 0 && CZorbOS::convertPath(TSTRING(posix), colon, true)) {
    m_installFolder = colon;
    endWithSeparator(m_installFolder);
  }
  if (m_installFolder.GetLength() == 0 || !CZorbOS::DirectoryExists(m_installFolder)) {
    Log(Logger::kDebug, TSTRING(found) + u" does not exist", __LINE__);
    m_installFolder.Empty();
    return;
  }

  CString configFolder = m_installFolder;
  // A given path chooses where the configuration is read, even when the install folder came from
  // the product information; if it names no place, configFolder stays empty and the product fails
  // below.
  if (path.GetLength() > 0) {
    configFolder.Empty();
    const CString givenPosix = posixFolderOf(path);
    if (givenPosix.GetLength() > 0 && CZorbOS::convertPath(TSTRING(givenPosix), configFolder, true))
      endWithSeparator(configFolder);
  }
  // Success leaves the product ready for Initialize, with m_vornConfigPath filled.
  if (configFolder.GetLength() > 0 &&
      m_productInfo->processTokenString(configFolder, m_vornConfigPath, false))
    return;
  // The message names the file that was refused, wherever it was found.
  const CString refused = CZorbPath(m_vornConfigPath).GetFolder();
  updateErrorMessageByCheckVornConfig(refused.GetLength() > 0 ? refused : configFolder,
                                      m_productInfo->Refusal());
  fail();
}

CZorbCommonProduct::~CZorbCommonProduct() = default;

void CZorbCommonProduct::fail() {
  m_installFolder.Empty();
  m_initialized = false;
}

bool CZorbCommonProduct::GetErrorString(CString& out) const {
  return CZorbProduct::GetErrorString(out);
}

// evaluateAttributes runs even when processParams has failed.
void CZorbCommonProduct::Initialize() {
  processParams();
  evaluateAttributes();
}

bool CZorbCommonProduct::IsAKInitializeSuccess() const {
  return m_initialized;
}

void CZorbCommonProduct::Terminate() {}
void CZorbCommonProduct::Refresh() {}
void CZorbCommonProduct::GetExtensionsFolderFor(const CZorbPath&, CZorbPath&) const {}

void CZorbCommonProduct::GetName(CString& out) const {
  out = m_displayName;
}
void CZorbCommonProduct::GetInstallFolder(CString& out) const {
  out = m_installFolder;
}
void CZorbCommonProduct::GetExtensionsFolder(CString& out) const {
  out = m_extensionsFolder;
}
void CZorbCommonProduct::GetProductFamily(CString& out) const {
  out = m_productName;
}
void CZorbCommonProduct::GetBazaarName(CString& out) const {
  out = m_productName;
}
void CZorbCommonProduct::GetGroupName(CString& out) const {
  out = m_groupName;
}
void CZorbCommonProduct::GetExecutableFileName(CString& out) const {
  out = m_executableFileName;
}
void CZorbCommonProduct::GetProductIconPath(CString& out) const {
  out = m_iconPath;
}
void CZorbCommonProduct::GetVersion(CZorbVersionNumber& out) const {
  out = m_version;
}

bool CZorbCommonProduct::IsInstalled() const {
  return m_installFolder.GetLength() > 0;
}

bool CZorbCommonProduct::IsRunning() const {
  // Without a messaging name the product never counts as running.
  return m_arborName.GetLength() > 0 && CZorbProduct::IsRunning();
}

bool CZorbCommonProduct::BelongsTo(const char16_t* path) const {
  return m_installFolder.GetLength() > 0 && beginsWithNoCase(path, m_installFolder);
}

bool CZorbCommonProduct::CanDelete(const char16_t*) const {
  return true;
}
bool CZorbCommonProduct::IsSupported() const {
  return true;
}
bool CZorbCommonProduct::IsNeededNoCaseSensitiveTokens() const {
  return false;
}

bool CZorbCommonProduct::RequiresRestart(CZorbExtension* extension, bool) const {
  return extension == nullptr || extension->m_type != kCommandExtensionType;
}

bool CZorbCommonProduct::RequiresRestart(const char16_t* path, bool flag) const {
  return path != nullptr && flag && CZorbString(path).FindNoCase(kScriptExtensionsFolder, 0) >= 0;
}

bool CZorbCommonProduct::Supports(const char16_t* product, const char16_t*, const char16_t*) const {
  // Only the product name prefix is checked; the version arguments are ignored, and an empty
  // product name supports nothing.
  return m_productName.GetLength() > 0 && beginsWithNoCase(product, m_productName);
}

void CZorbCommonProduct::GetAppVersionRange(CZorbVersionNumber& low,
                                            CZorbVersionNumber& high) const {
  // The range runs from the version to the next major: 5.2.1 gives 5.2.1 to 6.0.0; no version
  // gives 0.0.0 to 0.0.0.
  if (m_version.IsEmpty()) {
    low = u"0.0.0";
    high = u"0.0.0";
    return;
  }
  low = m_version;
  CString next;
  CZorbOS::ansiCharToCString((std::to_string(m_version.GetMajor() + 1) + ".0.0").c_str(), next);
  high = next.Get();
}

void CZorbCommonProduct::MapTokens(const CString&, const CString&, TokenMap& out) const {
  mapUserDefinedMappedToken(out);
}

void CZorbCommonProduct::SetVersion(const CZorbVersionNumber& version) {
  m_version = version;
}

void CZorbCommonProduct::GetLanguageCode(CString& out) const {
  using hostdiscovery::LanguageSource;
  // ConfiguredLanguage fills out and reports where the code came from; any found source is kept,
  // and only kNone falls back to kDefaultLocale.
  const LanguageSource source =
      hostdiscovery::ConfiguredLanguage(_defaultLocale, m_privateTokens, out);
  if (source == LanguageSource::kUserPreference)
    Log(Logger::kDebug, u"The User perferred language code is " + TSTRING(out), __LINE__);
  if (source != LanguageSource::kNone) return;
  out = kDefaultLocale;
  Log(Logger::kDebug, u"No valid preferred lanuage code found,use default as en_US", __LINE__);
}

// Without a desttokenname token m_displayName keeps what it held and is only logged.
void CZorbCommonProduct::processDestTokenName() {
  const auto it = m_privateTokens.find(u"desttokenname");
  if (it != m_privateTokens.end()) {
    m_displayName = it->second.c_str();
    (void)processTokenString(u"desttokenname", m_displayName);  // a partial name is still logged
    if (m_displayName.GetLength() > 0) m_displayName = colonFormOf(m_displayName, true);
  }
  Log(Logger::kDebug,
      u"Dest token Name for " + TSTRING(m_arborName) + u" is " + TSTRING(m_displayName), __LINE__);
}

void CZorbCommonProduct::processParams() {
  if (m_installFolder.GetLength() == 0) {
    m_initialized = false;
    return;
  }
  // The folder may be gone since construction; the product then counts as not installed.
  if (!CZorbOS::DirectoryExists(m_installFolder)) {
    m_installFolder.Empty();
    return;
  }
  processUserFolderName();

  CString version;
  CString extensionsFolder;
  // Short-circuit: the first of product name, display name and version that is missing or still
  // holds '$' skips the rest, and m_version is only replaced when all three resolved.
  const bool complete =
      processTextParam(u"productname", m_productName, u"Product Name for ", m_arborName, true) &&
      processTextParam(u"displayname", m_displayName, u"Display Name for ", m_arborName, true) &&
      processTextParam(u"productversion", version, u"Product version for", m_displayName, true);
  if (complete) m_version = version;
  bool ok = complete;
  if (ok) {
    processLanguageCode();
    ok = processTextParam(u"userextensionfolder", extensionsFolder, u"User extension folder for",
                          m_displayName, true);
    // Every extensions folder ends with the separator.
    endWithSeparator(extensionsFolder);
    m_extensionsFolder = extensionsFolder;
  }
  if (ok) processIconPath();
  if (!ok) {
    fail();
    return;
  }

  // The family name is optional: its result is ignored and m_groupName may stay empty.
  processTextParam(u"familyname", m_groupName, u"Product Family Name for ", m_arborName, false);
  processPXStorePath();
  processExecutable();
  if (!processMappedToken()) {
    fail();
    return;
  }
  // A product canBeSupportedByCurPlexo refuses stays initialized but counts as not installed.
  if (!canBeSupportedByCurPlexo()) m_installFolder.Empty();
}

void CZorbCommonProduct::processUserFolderName() {
  const struct {
    bool (*get)(CZorbPath&);
    const char16_t* token;
  } folders[] = {{&CZorbOS::GetCurrentUserAppDataPath, u"$userdatafolder"},
                 {&CZorbOS::GetSharedAppDataPath, u"$shareddatafolder"}};
  for (const auto& folder : folders) {
    CZorbPath path;
    if (!folder.get(path) || path.GetLength() == 0) continue;
    CString posix;
    // Left drops the path's last character before converting; empty paths are skipped above so
    // Left never gets a negative length.
    if (CZorbOS::convertPath(path.Left(path.GetLength() - 1), posix))
      m_privateTokens.SetAt(folder.token, TSTRING(posix));
  }
}

// The stored token value replaces field only when the key exists, else field keeps what it held;
// the result is then resolved and put in colon form. With canFail it passes only when non-empty
// and free of '$'; without, it always passes.
bool CZorbCommonProduct::processTextParam(const char16_t* key, CString& field,
                                          const char16_t* logPrefix, const CString& logName,
                                          bool canFail) {
  const auto it = m_privateTokens.find(key);
  if (it != m_privateTokens.end()) field = it->second.c_str();
  // An unresolved value keeps its "$" and is refused below.
  (void)processTokenString(key, field);
  if (field.GetLength() > 0) field = colonFormOf(field, true);
  Log(Logger::kDebug, logPrefix + TSTRING(logName) + u" is " + TSTRING(field), __LINE__);
  if (!canFail) return true;
  return field.GetLength() > 0 && field.Find(u'$') < 0;
}

void CZorbCommonProduct::processLanguageCode() {
  CString code;
  GetLanguageCode(code);
  m_privateTokens.SetAt(u"$locale", TSTRING(code));
  Log(Logger::kDebug, u"Language code for " + TSTRING(m_displayName) + u" is " + TSTRING(code),
      __LINE__);
}

// An icon needs a non-empty iconpath token and a convertible install folder; '/Apps/Host' and
// 'icon.png' give '/Apps/Host/icon.png', else the kNoIcon marker is stored.
void CZorbCommonProduct::processIconPath() {
  const auto it = m_privateTokens.find(u"iconpath");
  CString posix;
  if (it != m_privateTokens.end() && !it->second.empty() &&
      CZorbOS::convertPath(m_installFolder, posix)) {
    if (posix.GetLength() == 0 || posix.GetAt(posix.GetLength() - 1) != u'/') posix += u'/';
    m_iconPath = posix + it->second.c_str();
    Log(Logger::kDebug, u"Icon Path for " + TSTRING(m_displayName) + u" is " + TSTRING(m_iconPath),
        __LINE__);
    return;
  }
  m_iconPath = kNoIcon;
  Log(Logger::kDebug, u"Icon Path for " + TSTRING(m_displayName) + u" is not defined.", __LINE__);
}

// The binaryname token, with separators localized and the extension 'app', must exist as a file
// under the install folder; only the name is kept, and any miss leaves none.
void CZorbCommonProduct::processExecutable() {
  const auto it = m_privateTokens.find(u"binaryname");
  CZorbPath tried;
  if (it != m_privateTokens.end() && !it->second.empty()) {
    CZorbPath name = CString(it->second.c_str());
    name.LocalizePathSeparators();
    name.SetExtension(u"app");
    tried = m_installFolder;
    tried.Append(name);
    if (CZorbOS::FileExists(tried)) {
      m_executableFileName = name;
      return;
    }
  }
  m_executableFileName.Empty();
  const std::u16string where = tried.GetLength() > 0 ? u": " + TSTRING(tried) : u"";
  Log(Logger::kDebug,
      u"Executable file name for " + TSTRING(m_displayName) + where + u" is not defined.",
      __LINE__);
}

bool CZorbCommonProduct::processMappedToken() {
  // A copy: resolving reads the map while the loop walks it.
  const TokenMap tokens = m_privateTokens;
  // Only keys starting with '$' are user-defined: '$docs' is resolved and stored in
  // m_userDefinedTokens as 'docs'.
  for (const auto& [key, stored] : tokens) {
    if (key.empty() || key[0] != u'$') continue;
    const std::u16string name = key.substr(1);
    CString value = stored.c_str();
    // The key as stored names the token; the result goes under the plain name.
    const bool resolved = processTokenString(key.c_str(), value);
    if (resolved && value.GetLength() > 0) value = colonFormOf(value, true);
    // The first unresolved token fails the product; tokens stored before it stay in
    // m_userDefinedTokens.
    if (!resolved) {
      Log(Logger::kDebug,
          u"Token " + name + u" has unresolved value, contains $,the invalid value is " +
              TSTRING(value),
          __LINE__);
      m_errorString = FormatMessage(msg::kTokenUnresolved, m_displayName, name.c_str(), value);
      return false;
    }
    m_userDefinedTokens.SetAt(name, TSTRING(value));
  }
  return true;
}
