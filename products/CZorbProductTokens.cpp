// CZorbProduct: tokens and the attributes read from the token map.
#include <algorithm>
#include <optional>
#include <string>

#include "foundation/CZorbOS.h"
#include "foundation/CZorbPath.h"
#include "foundation/Logger.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "platform/os/ColonPath.h"
#include "platform/os/PlatformConfig.h"
#include "products/CZoltProductInfoFromArbor.h"
#include "products/CZorbHostDiscovery.h"
#include "products/CZorbProduct.h"

namespace {

// A pass makes at most this many substitutions.
constexpr int kMaxSubstitutions = 10;
// A value that grows past this many units while it is resolved (tokens
// that name themselves) fails like an unresolved one.
constexpr int32_t kMaxResolvedLength = 32 * 1024;

// Flag values are compared exactly, so "True" or "TRUE" is rejected as an unknown value.
// kTrueOrFalse is only the list of allowed values shown in the error message.
constexpr char16_t kTrue[] = u"true";
constexpr char16_t kFalse[] = u"false";
constexpr char16_t kTrueOrFalse[] = u"true,false";

// Takes its argument by value and returns a lower-cased copy. Lookups in m_vornConfigTokens and
// m_privateTokens go through it, so both maps are only found by lower-case keys.
CString Lowered(CString text) {
  text.MakeLower();
  return text;
}

using logging::Log;

// The token that starts at pos: up to the next "/" or the end.
int32_t TokenEnd(const CString& text, int32_t pos) {
  // A token stops only at "/", not at the next "$". For "$home/docs" with pos 0, the slash is at
  // 5, so the token is "$home"; for "$a$b" the whole text is one token.
  const int32_t slash = text.Find(u'/', pos);
  return slash < 0 ? text.GetLength() : slash;
}

// Replaces every occurrence of token that is a whole token (it ends at a
// "/" or the end), so "$a" leaves "$ab" alone. One pass: what is put in is
// not searched again.
void ReplaceToken(CString& value, const CString& token, const CString& with) {
  // For value "$a/$ab/$a", token "$a" and with "X": the match at 0 ends at "/" and is replaced,
  // the match at 3 is followed by "b" and skipped, and the match at 7 ends the text. The result is
  // "X/$ab/X".
  const int32_t length = token.GetLength();
  CString out;
  int32_t from = 0;
  for (int32_t at = value.Find(token.Get()); at >= 0; at = value.Find(token.Get(), at + 1)) {
    // Skips a match that starts inside a stretch already copied or replaced, so overlapping
    // occurrences are not replaced twice.
    if (at < from) continue;
    const int32_t end = at + length;
    if (end < value.GetLength() && value.GetAt(end) != u'/') continue;
    out += value.Mid(from, at - from);
    out += with;
    from = end;
  }
  out += value.Mid(from);
  value = out;
}

// A POSIX path given back in colon form; any other text stays.
void ToColonPath(CString& value) {
  // An empty value stays empty rather than being passed to the converter.
  if (value.GetLength() == 0) return;
  CString colon;
  // The value is replaced only when the conversion succeeds; otherwise the original text is kept.
  if (CZorbOS::convertPath(ToU16(value), colon, true)) value = colon;
}

}  // namespace

// Each name gains a leading "$" here, so callers pass names without it.
void CZorbProduct::SetSystemToken(const TokenMap& tokens) {
  for (const auto& [name, value] : tokens) {
    CString text = FromU16(value);
    // Only a colon path is a folder: a plain text such as a suite name
    // keeps its text, and nothing is created for it.
    if (text.Find(u':') > 0) {
      CString posix;
      if (CZorbOS::convertPathWithNoLog(text, posix)) text = posix;
    }
    _SystemToken.SetAt(u"$" + name, ToU16(text));
  }
}

void CZorbProduct::MapSystemTokenToPrivateTokenReferrence(const TokenMap& tokens) {
  for (const auto& [key, value] : tokens) m_privateTokens.SetAt(key, value);
}

// Looks up the name exactly as given, unlike processTokenString, which lower-cases it. The caller
// must include any "$" and use the stored case.
bool CZorbProduct::isTokenSpecified(const CString& name) const {
  return m_privateTokens.count(ToU16(name)) != 0;
}

int32_t CZorbProduct::FindTokenDefinedInVornConfig(const CString& text) const {
  // No defined name is longer than this, so a longer token is not looked
  // up: a text of many "$" costs time linear in its length.
  size_t longest = 0;
  // The longest name is recomputed on every call. The loop therefore walks the whole configuration
  // map each time processTokenString looks for the next token.
  for (const auto& entry : m_vornConfigTokens)
    longest = std::max(longest, static_cast<size_t>(entry.first.GetLength()));

  int32_t pos = text.Find(u'$');
  int32_t end = -1;
  // For "$a$b/x", the "$" at 0 sets end to 4 and tests "$a$b". The "$" at 2 is before end, so it
  // keeps end 4 and tests "$b".
  while (pos >= 0) {
    // Every "$" before the same "/" ends its token there.
    if (pos >= end) end = TokenEnd(text, pos);
    if (static_cast<size_t>(end - pos) <= longest &&
        m_vornConfigTokens.count(Lowered(text.Mid(pos, end - pos))) != 0)
      return pos;
    pos = text.Find(u'$', pos + 1);
  }
  // This point is reached only after Find has returned a negative value, so the result is
  // negative.
  return pos;
}

bool CZorbProduct::processTokenString(const CString& name, CString& value) const {
  // A name the configuration file does not define returns true at once, even when value still
  // holds tokens.
  if (m_vornConfigTokens.count(Lowered(name)) == 0) return true;

  // Tokens the configuration file defines, every occurrence at once.
  int count = 0;
  // Each pass searches again from the start of value, so text that was just put in is searched
  // too. A defined token whose value holds another defined token is expanded in a later pass. A
  // token that names itself ends at the 10-pass limit or the length cap.
  for (int32_t pos = FindTokenDefinedInVornConfig(value); pos >= 0;
       pos = FindTokenDefinedInVornConfig(value)) {
    if (++count > kMaxSubstitutions) return false;
    const CString token = value.Mid(pos, TokenEnd(value, pos) - pos);
    std::u16string resolved;
    // The lookup key is the lower-cased token, so the private map must store it in lower case. On
    // failure, value keeps the substitutions made so far.
    if (!m_privateTokens.Lookup(ToU16(Lowered(token)), resolved)) return false;
    ReplaceToken(value, token, FromU16(resolved));
    if (value.GetLength() > kMaxResolvedLength) return false;
  }

  // Every other token, left to right.
  count = 0;
  // The second phase treats any remaining "$" as the start of a token, even in the middle of a
  // word. Every such token must be in the private map or the call fails. The count restarts, so
  // this phase also allows up to 10 substitutions.
  for (int32_t pos = value.Find(u'$'); pos >= 0;) {
    if (++count > kMaxSubstitutions) return false;
    const int32_t end = TokenEnd(value, pos);
    std::u16string resolved;
    if (!m_privateTokens.Lookup(ToU16(Lowered(value.Mid(pos, end - pos))), resolved)) return false;
    value = value.Left(pos) + FromU16(resolved) + value.Mid(end);
    if (value.GetLength() > kMaxResolvedLength) return false;
    // The search resumes after the inserted text, so a "$" inside a resolved value is not expanded
    // in this phase.
    pos = value.Find(u'$', pos + static_cast<int32_t>(resolved.size()));
  }
  return true;
}

// Runs through the private map in its own order and stops at the first token that cannot be
// resolved. out keeps whatever it gained before that, and m_errorString is overwritten.
void CZorbProduct::processUserDefinedMappedToken(TokenMap& out) {
  for (const auto& [key, stored] : m_privateTokens) {
    const CString name = FromU16(key);
    if (IsNotDeliveredTokenString(name) || IsProductReservedTokenString(name)) continue;
    // Keys without "$" are attribute names such as "pxstorepath" and are never handed on.
    if (key.empty() || key[0] != u'$') continue;

    const std::u16string plain = key.substr(1);
    CString value = FromU16(stored);
    // The configuration file's names keep their "$": resolve by the name as
    // stored.
    const bool resolved = processTokenString(name, value);
    // The conversion happens before the failure check, so the logged and reported value is in
    // colon form whenever it converts.
    ToColonPath(value);
    if (!resolved) {
      Log(Logger::kDebug,
          u"Token " + plain + u" has unresolved value, contains $,the invalid value is " +
              ToU16(value),
          __LINE__);
      // What stands on the machine's shared folder resolves only while it
      // is there: its absence is the cause.
      CZorbPath shared;
      // The case-insensitive search catches the token whatever its case. The specific message is
      // used only when the system actually reports no shared folder; otherwise the generic
      // unresolved-token message follows.
      if (Lowered(value).Find(u"$shareddatafolder") >= 0 &&
          !CZorbOS::GetSharedAppDataPath(shared)) {
        m_errorString = FormatMessage(
            msg::kSharedFolderMissing,
            FromUtf8(platform::PlatformConfig::current().sharedUserFolder()), ProductName());
        return;
      }
      m_errorString = FormatMessage(msg::kTokenUnresolved, ProductName(), FromU16(plain), value);
      return;
    }
    out.SetAt(plain, ToU16(value));
  }
}

void CZorbProduct::mapUserDefinedMappedToken(TokenMap& out) const {
  for (const auto& [key, value] : m_userDefinedTokens) out.SetAt(key, value);
}

// The scan is linear because the key may be stored in any case. The first match in map order wins.
void CZorbProduct::GetProductLocale(CString& out) const {
  out.Empty();
  for (const auto& [key, value] : m_privateTokens) {
    if (FromU16(key).CompareNoCase(u"$locale") == 0) {
      out = FromU16(value);
      break;
    }
  }
  if (out.GetLength() == 0)
    Log(Logger::kDebug, u"Locale for " + ToU16(ProductName()) + u" is empty", __LINE__);
}

// When key is absent, field keeps its earlier value, and that value is still checked and, if
// missing, created below.
void CZorbProduct::ProcessFolderAttribute(const char16_t* key, const char16_t* logText,
                                          CString& field) {
  std::u16string value;
  bool resolved = true;
  if (m_privateTokens.Lookup(key, value)) {
    field = FromU16(value);
    // Tokens are resolved only when the configuration file defines key, as processTokenString
    // requires.
    resolved = processTokenString(key, field);
    ToColonPath(field);
  }
  Log(Logger::kDebug, logText + ToU16(ProductName()) + u" is " + ToU16(field), __LINE__);
  // A folder named after a token that could not be resolved would be the
  // wrong folder: it is dropped like one that cannot be made.
  if (!resolved) {
    field.Empty();
    return;
  }
  // An empty field or an existing folder needs nothing more.
  if (field.GetLength() == 0 || CZorbOS::DirectoryExists(field)) return;
  // Nothing is made in the home through a link or a folder another user
  // could change; the engine's start says why.
  std::u16string colon = ToU16(field);
  // The trailing ":" is removed before conversion. If the path cannot be converted to POSIX form,
  // the home check is skipped and creation is attempted.
  if (!colon.empty() && colon.back() == u':') colon.pop_back();
  // When the home check reports trouble, the function returns with field still holding the path of
  // a folder that does not exist.
  if (const std::optional<std::string> posix = platform::colonToPosix(colon);
      posix && platform::homeFolderTrouble(*posix) != platform::FolderTrouble::kNone)
    return;
  // The folder is checked again after creation. A failure on either call empties field, and no
  // error text is set.
  if (!CZorbOS::CreateDirectory(field, true) || !CZorbOS::DirectoryExists(field)) field.Empty();
}

// evaluateAttributes does not call this, so a host runs it separately.
void CZorbProduct::processPXStorePath() {
  ProcessFolderAttribute(u"pxstorepath", u"PX Store path for ", m_pxStorePath);
}

void CZorbProduct::processPreferredExtensionFolder() {
  ProcessFolderAttribute(u"preextensionfolder", u"Preferred folder for ",
                         m_preferredExtensionFolder);
}

// An absent key leaves the field and the error text untouched. A key present but empty after
// resolution counts as missing.
void CZorbProduct::evaluatePluginConfigFilePath() {
  constexpr char16_t kKey[] = u"pluginconfigfile";
  std::u16string value;
  if (!m_privateTokens.Lookup(kKey, value)) return;
  m_pluginConfigFile = FromU16(value);
  const bool resolved = processTokenString(kKey, m_pluginConfigFile);
  ToColonPath(m_pluginConfigFile);
  if (m_pluginConfigFile.GetLength() == 0) {
    m_errorString = FormatMessage(msg::kAttributeMissing, u"PluginConfigFile", ProductName());
  } else if (!resolved) {
    Log(Logger::kDebug,
        std::u16string(u"Token ") + kKey +
            u" has unresolved value, contains $,the invalid value is " + ToU16(m_pluginConfigFile),
        __LINE__);
    m_errorString = FormatMessage(msg::kTokenUnresolved, ProductName(), kKey, m_pluginConfigFile);
  } else {
    const CString folder = CZorbPath(m_pluginConfigFile).GetFolder();
    // Failing to create the parent folder is only logged; it does not become the product's error.
    if (folder.GetLength() && !CZorbOS::DirectoryExists(folder) &&
        !CZorbOS::CreateDirectory(folder, true))
      Log(Logger::kDebug,
          u"cannot create the folder of the plug-in configuration file " + ToU16(folder), __LINE__);
  }
}

// An absent key keeps the field's earlier text. The error is set only when the field is still
// empty after the lookup.
void CZorbProduct::EvaluateRequiredText(const char16_t* key, const char16_t* displayName,
                                        CString& field) {
  std::u16string value;
  if (m_privateTokens.Lookup(key, value)) field = FromU16(value);
  if (field.GetLength() == 0)
    m_errorString = FormatMessage(msg::kAttributeMissing, displayName, ProductName());
}

void CZorbProduct::evaluateHostId() {
  EvaluateRequiredText(u"hostnameforwbxs", u"HostNameForWBXS", m_hostNameForWBXS);
}

void CZorbProduct::evaluateGlobalProductName() {
  EvaluateRequiredText(u"globalproductname", u"GlobalProductName", m_globalProductName);
}

// Only "true" changes the flag, so "false" leaves whatever value the flag already had. Any other
// value sets the error and also leaves the flag unchanged.
void CZorbProduct::EvaluateFlag(const char16_t* key, const char16_t* displayName, bool& flag) {
  std::u16string value;
  if (!m_privateTokens.Lookup(key, value)) return;
  if (value == kTrue) {
    flag = true;
  } else if (value != kFalse) {
    m_errorString = FormatMessage(msg::kAttributeValue, displayName, ProductName(), FromU16(value),
                                  kTrueOrFalse);
  }
}

void CZorbProduct::evaluateWhetherNeedNotification() {
  EvaluateFlag(u"needoperationnotification", u"NeedOperationNotification",
               m_needOperationNotification);
}

void CZorbProduct::evaluateWhetherNeedShowFiles() {
  EvaluateFlag(u"showinstalledfiles", u"ShowInstalledFiles", m_showInstalledFiles);
}

void CZorbProduct::evaluateWhetherSupportLockedExtensions() {
  EvaluateFlag(u"needlockableextension", u"NeedLockableExtension", m_supportsLockableExtension);
}

// Every reader can overwrite m_errorString. When several fail, the message of the last one in this
// order remains, with evaluateProductBit last.
void CZorbProduct::evaluateAttributes() {
  // A host that is not there has no attributes to lack.
  if (!IsInstalled()) return;
  evaluateWhetherNeedNotification();
  evaluateQuitMessage();
  evaluateWhetherNeedShowFiles();
  evaluateWhetherSupportLockedExtensions();
  processPreferredExtensionFolder();
  evaluateHostId();
  evaluatePluginConfigFilePath();
  evaluateGlobalProductName();
  evaluateProductBit();
}

bool CZorbProduct::readInstallation(CZoltProductInfoFromArbor& info, const CString& folder,
                                    CZorbPath& installFolder) {
  CString found;
  info.GetInstallFolderName(found);
  Logger::write(Logger::kDebug, u"Application path is " + ToU16(found), __FILE__, __LINE__);
  if (found.GetLength() == 0) return false;
  // The token receives the text exactly as info gave it, before conversion to colon form.
  m_privateTokens.SetAt(u"$installfolder", ToU16(found));
  installFolder = hostdiscovery::ColonFolder(found);
  // A named but missing install folder still returns true, with installFolder empty and no
  // configuration path read.
  if (installFolder.GetLength() == 0 || !CZorbOS::DirectoryExists(installFolder)) {
    Logger::write(Logger::kDebug, ToU16(found) + u" does not exist", __FILE__, __LINE__);
    installFolder.Empty();
    return true;
  }
  const CString configFolder =
      folder.GetLength() > 0 ? hostdiscovery::ColonFolder(folder) : CString(installFolder);
  // An empty configuration folder, or a refusal from info, ends in the configuration error.
  // info.Refusal() supplies the reason.
  if (configFolder.GetLength() > 0 &&
      info.processTokenString(configFolder, m_vornConfigPath, false))
    return true;
  updateErrorMessageByCheckVornConfig(configFolder, info.Refusal());
  return true;
}

void CZorbProduct::evaluateProductBit() {
  std::u16string value;
  if (!m_privateTokens.Lookup(u"bit", value)) return;
  const CString text = FromU16(value);
  // The comparison ignores case. An absent "bit" leaves m_productBit as it was, kBitUnknown by
  // default.
  if (text.CompareNoCase(u"32") == 0)
    m_productBit = kBit32;
  else if (text.CompareNoCase(u"64") == 0)
    m_productBit = kBit64;
  else
    m_errorString = FormatMessage(msg::kAttributeValue, u"Bit", ProductName(), text, u"32,64");
}

void CZorbProduct::evaluateQuitMessage() {
  constexpr char16_t kScript[] = u"quitscript";
  constexpr char16_t kStandard[] = u"canacceptstandardquitmessage";
  std::u16string script;
  std::u16string standard;
  const bool hasScript = m_privateTokens.Lookup(kScript, script);
  const bool hasStandard = m_privateTokens.Lookup(kStandard, standard);

  // Giving both attributes is an error whatever their values, and no quit message is kept.
  if (hasScript && hasStandard) {
    m_errorString = FormatMessage(msg::kBothQuitAttributes, u"CanAcceptStandardQuitMessage",
                                  u"QuitScript", ProductName());
    m_quitMessage.Empty();
    return;
  }
  if (hasStandard) {
    if (standard == kTrue) {
      // "true" selects the standard "-quit" message; "false" means the host gets no quit message.
      m_quitMessage = kStandardQuitMessage;
    } else if (standard == kFalse) {
      m_quitMessage.Empty();
    } else {
      m_errorString = FormatMessage(msg::kAttributeValue, u"CanAcceptStandardQuitMessage",
                                    ProductName(), FromU16(standard), kTrueOrFalse);
      m_quitMessage.Empty();
      return;
    }
  }
  // Reached only when quitscript is present without the other attribute. When neither attribute is
  // present, m_quitMessage is left as it was.
  if (hasScript) {
    m_quitMessage = FromU16(script);
    if (m_quitMessage.GetLength() == 0)
      m_errorString = FormatMessage(msg::kAttributeMissing, u"QuitScript", ProductName());
  }
}

bool CZorbProduct::canBeSupportedByCurPlexo() {
  // Without the attribute, a product counts as supported by the previous suite, not the current
  // one.
  m_supportedInSuite = kPreviousSuite;
  std::u16string value;
  if (m_privateTokens.Lookup(u"supportedinsuite", value)) m_supportedInSuite = FromU16(value);
  // The comparison is exact and case-sensitive.
  const bool supported = m_supportedInSuite == kCurrentSuite;
  Log(Logger::kDebug,
      u"The product " + ToU16(m_arborName) +
          (supported ? u" is supported by " : u" is not supported by ") + kCurrentSuite,
      __LINE__);
  return supported;
}

bool CZorbProduct::IsSupportedInLastSuite() const {
  // Reads the field that canBeSupportedByCurPlexo sets. Before that call the field is empty, so
  // the result is false.
  const bool supported = m_supportedInSuite == kPreviousSuite;
  Log(Logger::kDebug,
      u"The product " + ToU16(m_arborName) +
          (supported ? u" is supported by " : u" is not supported by ") + kPreviousSuite,
      __LINE__);
  return supported;
}

CString CZorbProduct::FormatMessage(unsigned int id, const CString& a) {
  CString format, text;
  // When the message id cannot be loaded, the result is an empty text. The other overloads differ
  // only in how many texts they pass.
  if (format.LoadString(id)) text.Format(platform::RuntimeFormat(format.Get()), a);
  return text;
}

CString CZorbProduct::FormatMessage(unsigned int id, const CString& a, const CString& b) {
  CString format, text;
  if (format.LoadString(id)) text.Format(platform::RuntimeFormat(format.Get()), a, b);
  return text;
}

CString CZorbProduct::FormatMessage(unsigned int id, const CString& a, const CString& b,
                                    const CString& c) {
  CString format, text;
  if (format.LoadString(id)) text.Format(platform::RuntimeFormat(format.Get()), a, b, c);
  return text;
}

CString CZorbProduct::FormatMessage(unsigned int id, const CString& a, const CString& b,
                                    const CString& c, const CString& d) {
  CString format, text;
  if (format.LoadString(id)) text.Format(platform::RuntimeFormat(format.Get()), a, b, c, d);
  return text;
}
