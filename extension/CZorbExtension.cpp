/*
 * Models an extension description and reads and writes it. Load runs the description parser into
 * the object. A description that breaks off keeps what was read, plus an error. Check then tidies
 * texts, picks the primary product, types the files and gathers every locale in use. For
 * multilingual descriptions, the resource folder next to the description is copied to a shared
 * place and its strings are loaded into m_resources, which the display getters consult before the
 * plain fields. Writing builds the text in three parts: BuildDescription writes the root and its
 * elements, the configuration-change section is written in place or apart with its insert
 * position, and AppendClosing closes the root. The object owns its change sets: copying clones
 * them and destruction deletes them.
 */
#include "extension/CZorbExtension.h"

#include <atomic>
#include <exception>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/CZorbConfigChange.h"
#include "config/CZorbConfigChanges.h"
#include "config/CZorbHelpChange.h"
#include "config/CZorbHelpChanges.h"
#include "config/CZorbInsertbarConfigChanges.h"
#include "config/CZorbMasterConfigChanges.h"
#include "config/CZorbStandardHelpChanges.h"
#include "extension/CZorbExtensionFile.h"
#include "extension/CZorbExtensionProduct.h"
#include "extension/CZorbExtensionSignInfo.h"
#include "extension/CZorbExtensionToken.h"
#include "extension/CZorbExtensionXMLParser.h"
#include "extension/ExtensionXml.h"
#include "extension/KxiChanges.h"
#include "extension/KxiFormat.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbPath.h"
#include "foundation/CZorbString.h"
#include "foundation/CZorbUnicodeConverter.h"
#include "foundation/Logger.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "foundation/SuiteNames.h"
#include "package/CZorbPackageUtility.h"
#include "platform/os/Catalog.h"
#include "platform/os/XmlEscape.h"
#include "platform/widechar/WideChar.h"
#include "transaction/CZorbPlexarUI.h"

namespace {

// Creator code stamped on the object's own description path after every save in Save and SaveText,
// together with the text file type.
constexpr uint32_t kCreatorQqXm = 0x5171586D;  // 'QqXm'

// Where the shared copies of resource folders lie, below the folder for
// data shared by all users.
constexpr char16_t kResourcesSuffix[] = u"_Resources";

// Process-wide hook set through SetProductNamesReader and read by GetPrimaryProduct. While it is
// null, GetPrimaryProduct finds no product for any non-null product argument. It is atomic so a
// store and a load from different threads do not race.
std::atomic<CZorbExtension::ProductNamesReader> g_productNamesReader{nullptr};

// The digits are ASCII, so widening each char to char16_t is exact; for example -12 gives u"-12".
// Used for the line and column in the not-well-formed message.
CString Number(long long value) {
  const std::string digits = std::to_string(value);
  return CString(std::u16string(digits.begin(), digits.end()).c_str());
}

// Clones of the sets that are of the class Set; null entries and clones of
// another class are left out.
template <class Set>
CZorbTypedVector<Set*> CloneSets(const CZorbTypedVector<Set*>& sets) {
  // Clones are held in unique_ptrs until the end, so if a later Clone or push_back throws, the
  // clones already made are freed.
  std::vector<std::unique_ptr<Set>> clones;
  for (const Set* set : sets) {
    if (!set) continue;
    // Clone hands back the base type. copy owns it until the cast succeeds; a clone of another
    // class is deleted when copy goes out of scope.
    std::unique_ptr<CZorbXmlObject> copy(set->Clone());
    if (auto* typed = dynamic_cast<Set*>(copy.get())) {
      // Ownership moves from copy to the typed unique_ptr, so the object is never owned twice.
      copy.release();
      clones.emplace_back(typed);
    }
  }
  CZorbTypedVector<Set*> out;
  // Only here do the raw pointers leave the unique_ptrs, after every clone has succeeded.
  for (auto& clone : clones) out.push_back(clone.release());
  return out;
}

// Deletes each set once, except those that keep still holds.
void DeleteSets(const CZorbTypedVector<CZorbConfigChanges*>& configs,
                const CZorbTypedVector<CZorbHelpChanges*>& helps, const CZorbExtension* keep) {
  // Holds every set already deleted or held by keep. insert().second is false for a pointer seen
  // before, so a set listed twice is deleted once, and a set keep holds is never deleted.
  std::set<const CZorbXmlObject*> spared;
  if (keep) {
    spared.insert(keep->m_configChanges.begin(), keep->m_configChanges.end());
    spared.insert(keep->m_helpChanges.begin(), keep->m_helpChanges.end());
  }
  for (CZorbConfigChanges* set : configs)
    if (set && spared.insert(set).second) delete set;
  for (CZorbHelpChanges* set : helps)
    if (set && spared.insert(set).second) delete set;
}

// Debug note for copy assignment when a menu or button registry is not empty; name is the
// extension's plain name.
void LogRegistriesInUse(const CString& name) {
  Logger::write(Logger::kDebug,
                u"CZorbExtension::operator=: menuMap|m_buttonMap is not empty. Extension Name: " +
                    ToU16(name),
                __FILE__, __LINE__);
}

// The folder that holds the shared copies of resource folders.
bool ResourcesHome(CZorbPath& folder) {
  // On failure folder is left as GetCommonAppPath left it, and the caller must not use it.
  if (!CZorbOS::GetCommonAppPath(folder)) return false;
  folder.Append(suite::kProgramDataColon);
  return true;
}

}  // namespace

// One reader serves all extensions; storing null turns the product lookup off.
void CZorbExtension::SetProductNamesReader(ProductNamesReader reader) {
  g_productNamesReader.store(reader);
}

CZorbExtension::CZorbExtension() {
  // The document size cap starts at the parser's limit for descriptions.
  m_largestDocument = CZorbExtensionXMLParser::kMaxDescriptionBytes;
}

// Delegating to the default constructor first gives operator= empty change vectors, so it has
// nothing of its own to delete.
CZorbExtension::CZorbExtension(const CZorbExtension& other) : CZorbExtension() {
  *this = other;
}

CZorbExtension& CZorbExtension::operator=(const CZorbExtension& other) {
  // Self-assignment returns at once, because otherwise the sets would be swapped for clones of
  // themselves.
  if (this == &other) return *this;

  // Cloning happens before any member changes, so a throw during cloning leaves this object as it
  // was.
  CZorbTypedVector<CZorbConfigChanges*> configs = CloneSets(other.m_configChanges);
  CZorbTypedVector<CZorbHelpChanges*> helps = CloneSets(other.m_helpChanges);

  if (!menuMap.empty()) LogRegistriesInUse(m_name);
  if (!other.menuMap.empty() || !other.m_buttonMap.empty()) LogRegistriesInUse(other.m_name);
  // The registries point into the change sets that go now.
  menuMap.clear();
  m_buttonMap.clear();

  // The old sets are this extension's own: a set it handed on left its
  // vectors through RemoveAllConfigChanges.
  DeleteSets(m_configChanges, m_helpChanges, &other);
  // After the swaps, the local vectors hold the old pointers. Those were deleted above and are not
  // used again.
  m_configChanges.swap(configs);
  m_helpChanges.swap(helps);

  // Only the locale keys are copied, each with an empty value, the same form that Check fills in.
  m_localesWithFiles.clear();
  for (const auto& [locale, unused] : other.m_localesWithFiles)
    m_localesWithFiles.SetAt(locale, CString());

  // m_notWellFormed, m_largestDocument and the cleared registries are not copied; they keep this
  // object's own state.
  m_xmlDecl = other.m_xmlDecl;
  m_encoding = other.m_encoding;
  m_id = other.m_id;
  m_name = other.m_name;
  m_icon = other.m_icon;
  m_version = other.m_version;
  m_versionText = other.m_versionText;
  m_description = other.m_description;
  m_descriptionHref = other.m_descriptionHref;
  m_descriptionSource = other.m_descriptionSource;
  m_uiAccess = other.m_uiAccess;
  m_licenseAgreement = other.m_licenseAgreement;
  m_type = other.m_type;
  m_typeText = other.m_typeText;
  m_requiresRestart = other.m_requiresRestart;
  m_authorName = other.m_authorName;
  m_path = other.m_path;
  SetEnabled(other.Enabled());
  m_allUsers = other.m_allUsers;
  m_severalPrimaryProducts = other.m_severalPrimaryProducts;
  m_windowsCharset = other.m_windowsCharset;
  m_tokens = other.m_tokens;
  m_files = other.m_files;
  m_products = other.m_products;
  m_updateInfo = other.m_updateInfo;
  m_signInfos = other.m_signInfos;
  m_plexoVersion = other.m_plexoVersion;
  m_kxiVersion = other.m_kxiVersion;
  m_forceCheck = other.m_forceCheck;
  m_defaultLanguage = other.m_defaultLanguage;
  m_defaultLanguageGiven = other.m_defaultLanguageGiven;
  m_multilingual = other.m_multilingual;
  m_nameResId = other.m_nameResId;
  m_authorResId = other.m_authorResId;
  m_uiAccessResId = other.m_uiAccessResId;
  m_descriptionResId = other.m_descriptionResId;
  m_licenseResId = other.m_licenseResId;
  m_resources = other.m_resources;
  m_filesForDefaultLanguage = other.m_filesForDefaultLanguage;
  m_fileTypes = other.m_fileTypes;
  m_writePackageType = other.m_writePackageType;
  m_packageType = other.m_packageType;
  m_forceQuit = other.m_forceQuit;
  m_locked = other.m_locked;
  m_showFiles = other.m_showFiles;
  m_pluginManagerType = other.m_pluginManagerType;
  m_enabledForEnableAll = other.m_enabledForEnableAll;
  m_timeStamp = other.m_timeStamp;
  m_installLevel = other.m_installLevel;
  m_installTime = other.m_installTime;
  m_installTimeSet = other.m_installTimeSet;
  return *this;
}

CZorbExtension::~CZorbExtension() {
  // Without a keep, every owned set is deleted exactly once. Sets handed away through
  // RemoveAllConfigChanges are no longer in the vectors and survive.
  DeleteSets(m_configChanges, m_helpChanges, nullptr);
}

CZorbExtension* CZorbExtension::Clone() const {
  // A deep copy through the copy constructor; the caller owns the result.
  return new CZorbExtension(*this);
}

void CZorbExtension::GetTag(CString& tag) const {
  tag = u"quillory-extension";
}

// The base save writes UTF-8, and the object's own encoding is put back afterwards, so saving does
// not change what later saves or writes report. A null or empty path means m_path. A failure to
// set the type and creator is only logged; the base save's result is what is returned.
int CZorbExtension::Save(const char16_t* path) {
  const uint32_t encoding = m_encoding;
  m_encoding = CZorbUnicodeConverter::kUTF8;
  const CString target = path && *path ? CString(path) : m_path;
  const int result = CZorbXmlFile::Save(target);
  m_encoding = encoding;
  // The own path, also when the text went elsewhere.
  if (CZorbOS::SetFileTypeAndCreator(m_path, platform::kTextFileType, kCreatorQqXm) != 0)
    Logger::write(Logger::kDebug, u"cannot set the type and creator of " + ToU16(m_path), __FILE__,
                  __LINE__);
  return result;
}

int CZorbExtension::Load(const char16_t* path, CZorbTypedList<CZorbString>* messages) {
  // Resources are loaded and no error list is kept; messages receive the parser's warnings.
  return LoadWithLoadResourceFlagAndCheck(path, true, nullptr, messages);
}

// Returns 0 on success. It returns -1 for a malformed document whose root element was never seen,
// -2 for a parse without a root element, another parser code on other failures, or Check's code.
int CZorbExtension::LoadWithLoadResourceFlagAndCheck(const char16_t* path, bool loadResources,
                                                     CZorbTypedList<CZorbString>* errors,
                                                     CZorbTypedList<CZorbString>* warnings) {
  CZorbExtensionXMLParser reader(this);
  // The path is kept before parsing, so it stays set even when the load fails, and
  // updateResourceFile uses it below.
  m_path = path;
  menuMap.clear();
  m_buttonMap.clear();
  // Clears the record from any earlier load, so a good load does not report an old error.
  m_notWellFormed = NotWellFormed();

  int result = reader.ParseDescription(path);
  if (result == CZorbXMLParser::kMalformedDocument) {
    // What was read stays: a description that breaks off loads as far as it
    // goes, and an error keeps it from being installed as if it were whole.
    // The error names the file on disk, the place and why. Without its
    // root element nothing of it was read: the load fails.
    result = 0;
    // A document without a single element has no root element (-2 below).
    const bool empty =
        !reader.RootSeen() && reader.GetErrorCode() == CZorbXMLParser::kErrorNoElements;
    // A malformed document whose root closed gets no error and loads as read. For example, a
    // description that breaks off inside its root has RootSeen true and RootClosed false: the
    // error is recorded and result stays 0, so loading goes on with the partial tree. An empty
    // document skips this and becomes -2 below.
    if (!reader.RootClosed() && !empty) {
      m_notWellFormed = {reader.GetErrorLine(), reader.GetErrorColumn(), reader.GetErrorReason()};
      CString shown;
      // The message shows the converted path when conversion works, and the path as given
      // otherwise.
      if (!path || !CZorbOS::convertPath(CString(path), shown)) shown = path;
      // Pushed to the front, because only the first parser error reaches the caller's error list
      // below.
      reader.m_errors.push_front(CZorbString(
          extxml::FormatMessage(msg::kDescriptionNotWellFormed, shown, m_notWellFormed.reason,
                                Number(m_notWellFormed.line), Number(m_notWellFormed.column))));
      if (!reader.RootSeen()) result = -1;
    }
  }
  // The elements still open belong to the tree; the stack only borrowed them.
  m_openElements.clear();

  // Resources are resolved even when the load failed, as long as loadResources is set.
  if (loadResources) updateResourceFile(m_path);
  // The registries serve only to reach menus and buttons while their labels are resolved; emptying
  // them here keeps no pointers into the tree past this load.
  menuMap.clear();
  m_buttonMap.clear();

  // The declaration, encoding and charset flag are taken only from a parse that counts as good.
  if (result == 0) {
    m_xmlDecl = reader.m_xmlDecl;
    m_encoding = reader.m_encoding;
    m_windowsCharset = reader.m_convertToWindows;
    if (!reader.RootSeen()) result = -2;
  }
  // Check runs only when everything before it passed; its errors are added ahead of the parser's
  // first error.
  if (result == 0) result = Check(errors);

  if (errors && !reader.m_errors.empty()) errors->push_back(reader.m_errors.front());
  // Unlike the errors, every parser warning is passed on.
  if (warnings)
    warnings->insert(warnings->end(), reader.m_warnings.begin(), reader.m_warnings.end());
  return result;
}

// Returns 0 with name, version and id filled in, -2 when there is no root element, or -1 on
// another parse failure. out is reset first, so it is empty on any failure.
int CZorbExtension::ReadIdentity(const char16_t* path, Identity& out) {
  out = Identity();
  // The root element stands at the start: only the first lines are parsed,
  // the others only checked. A document whose root was not found there is
  // read whole, so its answer is the whole document's.
  const auto read = [path, &out](bool head) {
    // A throwaway extension receives the parse; only three values leave it.
    CZorbExtension e;
    CZorbExtensionXMLParser reader(&e);
    reader.m_rootOnly = true;
    if (head) reader.SetHead(kIdentityHeadUnits);
    const int result = reader.ParseDescription(path);
    e.m_openElements.clear();
    const bool root = result == 0 && reader.RootSeen();
    // 1 means "read again whole". It is returned only when the head limit cut the parse short
    // before a root was found.
    if (head && reader.HeadCut() && !root &&
        (result == 0 || result == CZorbXMLParser::kMalformedDocument))
      return 1;
    // A start tag that breaks off is no root element read.
    if (result == CZorbXMLParser::kMalformedDocument || (result == 0 && !root)) return -2;
    if (result != 0) return -1;
    out.name = e.m_name;
    // The version is taken as the parser read it, not from the throwaway extension.
    out.version = reader.m_versionText;
    out.id = e.m_id;
    return 0;
  };
  const int result = read(true);
  // For example, a root found within the head returns 0 after one pass; a head cut before the root
  // leads to a second, unlimited read, whose answer stands.
  return result == 1 ? read(false) : result;
}

int CZorbExtension::Check(CZorbTypedList<CZorbString>* errors) {
  int result = 0;
  // Errors only go into the list; result stays 0 for them, and only the ".." case below changes
  // it.
  const auto addError = [errors](const CString& text) {
    if (errors) errors->push_back(CZorbString(text));
  };

  CleanUpText(m_description);
  CleanUpText(m_uiAccess);
  CleanUpText(m_licenseAgreement);
  CleanUpText(m_defaultLanguage);

  // Products: a WBXS extension, and the primary product.
  bool wbxs = false;
  CZorbExtensionProduct* first = nullptr;
  CZorbExtensionProduct* primary = nullptr;
  // The first product is remembered, a WBXS product is found without regard to case, and each
  // primary after the first sets m_severalPrimaryProducts. Nothing here clears that flag.
  for (CZorbXmlObject* child : m_products.m_children) {
    auto* product = dynamic_cast<CZorbExtensionProduct*>(child);
    if (!product) continue;
    if (!first) first = product;
    if (product->m_name.CompareNoCase(u"WBXS") == 0) wbxs = true;
    if (!product->m_primary) continue;
    if (primary)
      m_severalPrimaryProducts = true;
    else
      primary = product;
  }
  if (wbxs && m_files.m_defaultTypeGiven)
    addError(extxml::FormatMessage(msg::kNotForServiceExtension, CString(u"default-file-type")));
  // With no primary product, the first one becomes primary. For example, products A and B with no
  // primary flag leave A primary.
  if (!primary && first) first->m_primary = true;

  // Files: their languages and types.
  for (CZorbXmlObject* child : m_files.m_children) {
    auto* file = dynamic_cast<CZorbExtensionFile*>(child);
    if (!file) continue;
    // Resource files do not count as files for a locale.
    if (!file->m_isResourceFile && file->m_language.GetLength() > 0)
      m_localesWithFiles.SetAt(file->m_language, CString());
    // Outside WBXS an unset type becomes ordinary. In WBXS an unset type becomes the WBXS type and
    // is marked as implied, while a given type is an error and is marked invalid.
    if (!wbxs) {
      if (file->m_fileType == extcode::kFileTypeNone) file->m_fileType = extcode::kFileTypeOrdinary;
    } else if (file->m_fileType == extcode::kFileTypeNone) {
      file->m_fileType = extcode::kFileTypeWbxs;
      file->m_typeImplied = true;
    } else {
      addError(extxml::FormatMessage(msg::kNotForServiceExtension, CString(u"file-type")));
      file->m_fileType = extcode::kFileTypeInvalid;
    }
    // Types are gathered as bits, so the result is the union over the files reached before any
    // break.
    m_fileTypes |= file->m_fileType;
    // ".." anywhere in a source or destination fails the check, "a..b" as well as "../x". The loop
    // stops there, so later files are neither typed nor counted for locales.
    if (file->m_source.Find(u"..") >= 0 || file->m_destination.Find(u"..") >= 0) {
      result = -5;
      break;
    }
  }

  // The languages of the changes.
  const auto addLocale = [this](const CZorbXmlObject* change) {
    CString locale;
    if (const auto* config = dynamic_cast<const CZorbConfigChange*>(change))
      locale = config->m_locale;
    else if (const auto* help = dynamic_cast<const CZorbHelpChange*>(change))
      locale = help->m_locale;
    else if (change)
      change->GetAttribute(u"xml:lang", locale);
    if (locale.GetLength() > 0) m_localesWithFiles.SetAt(locale, CString());
  };
  for (const CZorbConfigChanges* set : m_configChanges)
    if (set)
      for (const CZorbXmlObject* change : set->m_children) addLocale(change);
  for (const CZorbHelpChanges* set : m_helpChanges)
    if (set)
      for (const CZorbXmlObject* change : set->m_children) addLocale(change);

  // Several primary products are an error only when a plugin manager type is set.
  if (m_severalPrimaryProducts && m_pluginManagerType != extcode::kPluginSettingUnset)
    addError(extxml::FormatMessage(msg::kSeveralPrimaryProducts));

  // A URL without a method implies a direct link; a direct link without a URL is an error.
  if (m_updateInfo.m_urlGiven && m_updateInfo.m_method == extcode::kUpdateMethodNone)
    m_updateInfo.m_method = extcode::kUpdateMethodDirectLink;
  if (m_updateInfo.m_method == extcode::kUpdateMethodDirectLink && !m_updateInfo.m_urlGiven)
    addError(extxml::FormatMessage(msg::kMissingAttribute, CString(u"url"), CString(u"update")));

  // Computed last, after all locales are gathered. An empty default language gives false here,
  // even though filesExistForLocale accepts an empty locale.
  m_filesForDefaultLanguage =
      m_defaultLanguage.GetLength() > 0 && filesExistForLocale(m_defaultLanguage);
  return result;
}

bool CZorbExtension::GetUserDefinedTokens(
    CZorbTypedMap<std::u16string, std::u16string, CZorbMapStringLessThan>& tokens) const {
  // Tokens missing a name or a definition are left out. The return is whether any token was kept.
  tokens.clear();
  for (const CZorbXmlObject* child : m_tokens.m_children) {
    const auto* token = dynamic_cast<const CZorbExtensionToken*>(child);
    if (!token || token->m_name.GetLength() == 0 || token->m_definition.GetLength() == 0) continue;
    tokens.SetAt(ToU16(token->m_name), ToU16(token->m_definition));
  }
  return !tokens.empty();
}

bool CZorbExtension::filesExistForLocale(const CString& locale) const {
  // An empty locale always counts as present. Matching ignores case, so "en_us" finds "en_US".
  if (locale.GetLength() == 0) return true;
  for (const auto& [known, unused] : m_localesWithFiles)
    if (known.CompareNoCase(locale) == 0) return true;
  return false;
}

bool CZorbExtension::GetDeclaredEncoding(uint32_t& encoding) const {
  // False when there is no declaration, or when the converter finds no encoding in the declaration
  // text.
  return m_xmlDecl.GetLength() > 0 &&
         CZorbUnicodeConverter::GetEncodingFromCharsetName(
             m_xmlDecl.Get(), static_cast<uint32_t>(m_xmlDecl.GetLength()), encoding);
}

void CZorbExtension::updateResourceFile(const CString& path) {
  // Only multilingual descriptions copy and read the resource folder; the labels are resolved from
  // whatever m_resources holds either way.
  if (m_multilingual) {
    GenerateResourceBundle(path);
    mapResourceID(path);
  }
  getResourceValueForMenuAndButton();
}

void CZorbExtension::getResourceValueForMenuAndButton() {
  // A menu or button keeps its text when its resource id is empty or the lookup yields nothing.
  for (CZorbExtensionMenuBase* menu : menuMap) {
    if (!menu || menu->m_resourceName.GetLength() == 0) continue;
    CString text;
    if (getStringValueByResID(menu->m_resourceName, text)) menu->m_resolvedName = text;
  }
  for (CZorbExtensionButton* button : m_buttonMap) {
    if (!button || button->m_labelResId.GetLength() == 0) continue;
    CString text;
    if (getStringValueByResID(button->m_labelResId, text)) button->m_labelText = text;
  }
}

void CZorbExtension::SetVersion(const char16_t* text) {
  // Both the parsed value and its text form are set from the same string.
  m_version = text;
  m_versionText = text;
}

// Accepts up to three dot-separated numbers, each at most 32767, and after a third dot any
// non-empty rest. "1.0.0" and "1.0.0.beta" are given. "1..0", "40000", "1.0." and "1.0.0." are not
// numbers, and "1.2.3x" fails at the "x".
CZorbExtension::VersionGiven CZorbExtension::GetVersionGiven() const {
  // The largest number a version's field holds.
  constexpr int32_t kLargest = 32767;
  const CString& text = m_versionText;
  const int32_t length = text.GetLength();
  if (length == 0) return VersionGiven::kLacking;
  int32_t at = 0;
  for (int number = 0; number < 3; ++number) {
    const int32_t start = at;
    int32_t value = 0;
    for (; at < length && text.GetAt(at) >= u'0' && text.GetAt(at) <= u'9'; ++at) {
      value = value * 10 + (text.GetAt(at) - u'0');
      // Checking inside the digit loop stops the value before a long digit run could overflow
      // int32_t.
      if (value > kLargest) return VersionGiven::kNotANumber;
    }
    if (at == start) return VersionGiven::kNotANumber;
    if (at == length) break;
    if (text.GetAt(at) != u'.') return VersionGiven::kNotANumber;
    ++at;
    // After a third dot any text is the rest, but some there must be.
    if (number == 2 && at == length) return VersionGiven::kNotANumber;
  }
  // The text decides whether the form is valid, but an empty parsed m_version still counts as
  // lacking.
  return m_version.IsEmpty() ? VersionGiven::kLacking : VersionGiven::kGiven;
}

void CZorbExtension::SetPlexoVersion(const char16_t* text) {
  m_plexoVersion = text;
}

void CZorbExtension::SetKXIVersion(const char16_t* text) {
  m_kxiVersion = text;
}

CString& CZorbExtension::GetName(CString& out) const {
  // Multilingual descriptions use the resource string when there is one; otherwise the plain field
  // is used.
  if (m_multilingual) return getDisplayName(out);
  out = m_name;
  return out;
}

CString& CZorbExtension::GetDesc(CString& out) const {
  if (m_multilingual) return getDisplayDescription(out);
  out = m_description;
  return out;
}

CString& CZorbExtension::GetUIAccess(CString& out) const {
  if (m_multilingual) return getDisplayUiAccess(out);
  out = m_uiAccess;
  return out;
}

CString& CZorbExtension::GetLicenseAgreement(CString& out) const {
  if (m_multilingual) return getDisplayLicense(out);
  out = m_licenseAgreement;
  return out;
}

CString& CZorbExtension::GetAuthorName(CString& out) const {
  if (m_multilingual) return getDisplayAuthorName(out);
  out = m_authorName;
  return out;
}

CString& CZorbExtension::getDisplayName(CString& out) const {
  // Falls back to the plain name when the id is unknown or maps to empty text, and the same holds
  // for the four getters below.
  if (!getStringValueByResID(m_nameResId, out)) out = m_name;
  return out;
}

CString& CZorbExtension::getDisplayDescription(CString& out) const {
  if (!getStringValueByResID(m_descriptionResId, out)) out = m_description;
  return out;
}

CString& CZorbExtension::getDisplayUiAccess(CString& out) const {
  if (!getStringValueByResID(m_uiAccessResId, out)) out = m_uiAccess;
  return out;
}

CString& CZorbExtension::getDisplayLicense(CString& out) const {
  if (!getStringValueByResID(m_licenseResId, out)) out = m_licenseAgreement;
  return out;
}

CString& CZorbExtension::getDisplayAuthorName(CString& out) const {
  if (!getStringValueByResID(m_authorResId, out)) out = m_authorName;
  return out;
}

bool CZorbExtension::getStringValueByResID(const CString& resid, CString& out) const {
  CString text;
  // The key is kResourceKeyPrefix followed by the id. out is left untouched on failure.
  if (!m_resources.Lookup(CString(kResourceKeyPrefix) + resid, text) || text.GetLength() == 0)
    return false;
  out = text;
  return true;
}

int CZorbExtension::Compare(const CZorbExtension& other) const {
  CString mine, theirs;
  GetName(mine);
  other.GetName(theirs);
  // Display names decide first; on equal names, m_version is compared through CString::Compare as
  // text, not field by field.
  const int byName = mine.Compare(theirs);
  return byName != 0 ? byName : m_version.Compare(other.m_version);
}

CZorbExtensionProduct* CZorbExtension::GetPrimaryProduct(CZorbPlexarUI* ui,
                                                         const CZorbProduct* product) const {
  // Without a product, the first primary element is the answer and ui is not consulted.
  if (!product) return GetPrimaryProductFor(ui, nullptr);
  const ProductNamesReader reader = g_productNamesReader.load();
  ProductNames names;
  // No reader, or a reader that fails for this product, means no primary product.
  if (!reader || !reader(product, names)) return nullptr;
  return GetPrimaryProductFor(ui, &names);
}

// Without names, the first primary element wins. Otherwise a primary element qualifies only with a
// name, or with an empty name whose family matches the group case-insensitively, in which case the
// family name stands in. It also needs no platform or the Mac platform, and ui must support it.
// Without ui, nothing qualifies.
CZorbExtensionProduct* CZorbExtension::GetPrimaryProductFor(CZorbPlexarUI* ui,
                                                            const ProductNames* names) const {
  for (CZorbXmlObject* child : m_products.m_children) {
    // Comments and unknown elements may stand between the products.
    auto* element = dynamic_cast<CZorbExtensionProduct*>(child);
    if (!element || !element->m_primary) continue;
    if (!names) return element;

    CString name = element->m_name;
    if (name.GetLength() == 0 && element->m_familyName.CompareNoCase(names->groupName) == 0)
      name = names->family;
    if (name.GetLength() == 0) continue;
    if (element->m_platform != extcode::kPlatformNone &&
        element->m_platform != extcode::kPlatformMac)
      continue;
    if (ui && ui->Supports(names->name, name, element->m_version, element->m_maxVersion,
                           element->m_minVersionOpen, element->m_maxVersionOpen, element->m_bit))
      return element;
  }
  return nullptr;
}

bool CZorbExtension::HasMenuChanges() const {
  // True only when some set is a master configuration set.
  return GetMasterConfigChanges() != nullptr;
}

bool CZorbExtension::HasInsertbarConfigChanges() const {
  for (CZorbConfigChanges* set : m_configChanges)
    if (dynamic_cast<CZorbInsertbarConfigChanges*>(set)) return true;
  return false;
}

CZorbMasterConfigChanges* CZorbExtension::GetMasterConfigChanges() const {
  // The first master set in vector order is returned.
  for (CZorbConfigChanges* set : m_configChanges)
    if (auto* master = dynamic_cast<CZorbMasterConfigChanges*>(set)) return master;
  return nullptr;
}

// Only tokens with a prompt count here, unlike GetUserDefinedTokens, which needs a name and a
// definition.
bool CZorbExtension::HasUserDefinedTokens() const {
  for (const CZorbXmlObject* child : m_tokens.m_children) {
    const auto* token = dynamic_cast<const CZorbExtensionToken*>(child);
    if (token && token->m_prompt.GetLength() > 0) return true;
  }
  return false;
}

// The pointers are dropped without deleting them: whoever took the sets owns them, and the
// destructor and operator= no longer touch them.
void CZorbExtension::RemoveAllConfigChanges() {
  m_configChanges.clear();
  m_helpChanges.clear();
}

void CZorbExtension::addSignInfo(const CString& name, bool isSigned, const CString& certificateType,
                                 const CString& publisher, const CString& extensionType) {
  // The new info belongs to m_signInfos' children from here on.
  auto* info = new CZorbExtensionSignInfo();
  info->m_name = name;
  info->m_signed = isSigned;
  info->m_certificateType = certificateType;
  info->m_publisher = publisher;
  info->m_extensionType = extensionType;
  m_signInfos.m_children.push_back(info);
}

void CZorbExtension::clearSigInfoEntry() {
  // A fresh, empty set replaces the old one.
  m_signInfos = CZorbExtensionSignInfos();
}

// Trims, decodes the escapes listed, shrinks doubled blanks and line ends, and turns line ends
// into "<br>" with no blanks around it. For example, "x\r\n\r\ny" becomes "x\r\ny" at the fourth
// step and "x<br>y" at the CR LF step.
void CZorbExtension::CleanUpText(CString& text) {
  text.TrimLeft();
  text.TrimRight();
  static constexpr const char16_t* kSteps[][2] = {
      {u"&amp;", u"&"},
      {u"&apos;", u"'"},
      {u"+&lt;", u"+<"},
      {u"+&gt;", u"+>"},
      {u"  ", u" "},
      {u"\r\n\r\n", u"\r\n"},
      {u"\r\r", u"\r"},
      {u"\n\n", u"\n"},
      {u"<BR>", u"<br>"},
      {u" <br>", u"<br>"},
      {u"<br> ", u"<br>"},
      {u"<br>\r\n", u"<br>"},
      {u"<br>\r", u"<br>"},
      {u"<br>\n", u"<br>"},
      // A CR LF pair is one line end, not two.
      {u"\r\n", u"<br>"},
      {u"\r", u"<br>"},
      {u"\n", u"<br>"},
  };
  // Each step scans the whole text; most texts hold no ampersand, no "<"
  // and no line end, and the steps for those are skipped (no step makes an
  // ampersand or a line end, and only the ampersand steps make a "<").
  const std::u16string_view units(text.Get() ? text.Get() : u"",
                                  static_cast<size_t>(text.GetLength()));
  // The three flags are taken once, from the text before any step runs.
  const bool amp = units.find(u'&') != std::u16string_view::npos;
  const bool angle = amp || units.find(u'<') != std::u16string_view::npos;
  const bool lineEnd = units.find_first_of(u"\r\n") != std::u16string_view::npos;
  for (size_t i = 0; i < std::size(kSteps); ++i) {
    const char16_t first = kSteps[i][0][0];
    // Steps starting with "&" or "+" need an ampersand, and line-end steps need a line end. Steps
    // with "<" first or second, such as " <br>", need an angle. The double-blank step always runs,
    // so "Hello world" only ever meets that step.
    const bool skip = (first == u'&' || first == u'+')             ? !amp
                      : (first == u'\r' || first == u'\n')         ? !lineEnd
                      : (first == u'<' || kSteps[i][0][1] == u'<') ? !angle
                                                                   : false;
    if (!skip) text.Replace(kSteps[i][0], kSteps[i][1]);
  }
}

void CZorbExtension::ConvertBadXml(CString& text) {
  const char16_t* units = text.Get();
  const size_t length = static_cast<size_t>(text.GetLength());
  // Text with none of the four characters is left as it is, with no copy made.
  if (!units ||
      std::u16string_view(units, length).find_first_of(u"&<>'") == std::u16string_view::npos)
    return;
  std::u16string out;
  AppendBadXmlEscaped(units, length, out);
  text = CString(out.data(), static_cast<uint32_t>(out.size()));
}

void CZorbExtension::AppendBadXmlEscaped(const char16_t* text, size_t length, std::u16string& out) {
  // One pass: no escape makes a unit that another escape looks for, so
  // each unit is decided by its neighbours in the text as given.
  for (size_t i = 0; i < length; ++i)
    AppendBadXmlUnit(i > 0 ? text[i - 1] : 0, text[i], i + 1 < length ? text[i + 1] : 0, out);
}

// "&" and "'" are always escaped. "<" is escaped only before "%" or after "+", and ">" only after
// "%" or "+". For example, "<%= x %>" becomes "&lt;%= x %&gt;", while "a < b" is kept. Returns
// whether the unit was escaped.
bool CZorbExtension::AppendBadXmlUnit(char16_t before, char16_t unit, char16_t after,
                                      std::u16string& out) {
  bool escaped = false;
  switch (unit) {
    case u'&':
    case u'\'':
      escaped = true;
      break;
    case u'<':
      escaped = after == u'%' || before == u'+';
      break;
    case u'>':
      escaped = before == u'%' || before == u'+';
      break;
    default:
      break;
  }
  if (escaped)
    out += platform::xmlEntity(unit);
  else
    out += unit;
  return escaped;
}

void CZorbExtension::RevertBadXml(CString& text) {
  // Undoes ConvertBadXml's forms, for example "&lt;%= x %&gt;" back to "<%= x %>". A "&lt;" not
  // next to "%" or "+" stays escaped.
  text.Replace(u"&amp;", u"&");
  text.Replace(u"&lt;%", u"<%");
  text.Replace(u"%&gt;", u"%>");
  text.Replace(u"+&lt;", u"+<");
  text.Replace(u"+&gt;", u"+>");
  text.Replace(u"&apos;", u"'");
}

// The resource folder lies beside the description, with the suffix added to its whole path:
// ".../Brushes.kxi" gives ".../Brushes.kxi_Resources". A missing folder is no error; a failed copy
// is only logged.
void CZorbExtension::GenerateResourceBundle(const CString& kxiPath) {
  const CString source = kxiPath + kResourcesSuffix;
  if (!CZorbOS::DirectoryExists(source)) return;
  CZorbPath home;
  if (!ResourcesHome(home) || !CZorbOS::CopyDirectory(source, home))
    Logger::write(Logger::kDebug, u"cannot copy the resource folder " + ToU16(source), __FILE__,
                  __LINE__);
}

void CZorbExtension::mapResourceID(const CString& kxiPath) {
  CZorbPath folder;
  if (!ResourcesHome(folder)) return;
  const CZorbPath description(kxiPath);
  folder.Append(description.GetFileName() + kResourcesSuffix);
  if (!CZorbOS::DirectoryExists(folder)) return;
  CString posix;
  if (!CZorbOS::convertPath(folder, posix)) return;
  CZorbGetXMLProxy* proxy = CZorbGetXMLProxy::GetInstance();
  if (!proxy) return;
  proxy->getXMLinfoFromBareString(CString(u"file://") + posix, CString(kResourceDataPrefix));
  for (const auto& [key, value] : proxy->GetResults()) m_resources.SetAt(key, value);
}

// ---------------------------------------------------------------------------
// Writing

namespace {

CString Tabs(int level) {
  CString out;
  for (int i = 0; i < level; ++i) out += u'\t';
  return out;
}

// A root attribute on its own line; the blank before it is part of the
// attribute text (some are written without).
void AppendRootAttribute(CString& out, const CString& indent, const char16_t* name,
                         const CString& value, bool blank = true) {
  // Each root attribute starts a line of its own, indented one level deeper than the root.
  out += u'\r';
  out += indent;
  // Straight into out: a name may be megabytes long.
  const int32_t at = out.GetLength();
  kxi::AppendAttribute(out, name, value);
  // at marks where the attribute began, so its leading blank can be removed: "\r\t\tname=..."
  // instead of "\r\t\t name=...".
  if (!blank) out.Delete(at, 1);
}

const char16_t* TrueFalse(bool flag) {
  return flag ? u"true" : u"false";
}

}  // namespace

void CZorbExtension::BuildXml(int level, CString& out) const {
  // The whole description, with the configuration changes inline.
  DoBuildXml(level, out, true);
}

// Writes the declaration, the root start tag with its attributes in a fixed order, and the root's
// elements, but not the closing part, which AppendClosing writes. name, version and type are
// always written, even when empty, and locked is always written as true or false.
void CZorbExtension::BuildDescription(int level, CString& out) const {
  const CString indent = Tabs(level);
  const CString inner = Tabs(level + 1);
  CString resolved;

  if (m_xmlDecl.GetLength() > 0) {
    out += m_xmlDecl;
    out += u'\r';
  }
  out += indent;
  out += u"<quillory-extension";
  AppendRootAttribute(out, inner, u"name", m_name);
  if (m_nameResId.GetLength() > 0) {
    AppendRootAttribute(out, inner, u"name_resid", m_nameResId);
    if (getStringValueByResID(m_nameResId, resolved))
      AppendRootAttribute(out, inner, u"localize-name", resolved);
  }
  AppendRootAttribute(out, inner, u"version", m_version);
  if (m_id.GetLength() > 0) AppendRootAttribute(out, inner, u"id", m_id);
  AppendRootAttribute(out, inner, u"type", m_typeText);
  if (m_icon.GetLength() > 0) AppendRootAttribute(out, inner, u"icon", m_icon);
  if (m_requiresRestart) AppendRootAttribute(out, inner, u"requires-restart", u"true");
  if (m_forceQuit) AppendRootAttribute(out, inner, u"force-quit", u"true");
  AppendRootAttribute(out, inner, u"locked", TrueFalse(m_locked));
  if (!m_showFiles) AppendRootAttribute(out, inner, u"show-files", u"false");
  if (m_multilingual) AppendRootAttribute(out, inner, u"ismultilingual", u"true");
  if (m_forceCheck) AppendRootAttribute(out, inner, u"forcecheck", u"true");
  if (!m_kxiVersion.IsEmpty()) AppendRootAttribute(out, inner, u"kxiversion", m_kxiVersion);
  if (!m_plexoVersion.IsEmpty()) AppendRootAttribute(out, inner, u"vornversion", m_plexoVersion);
  if (m_writePackageType)
    AppendRootAttribute(out, inner, u"pkgtype",
                        CZorbPackageUtility::getStringTraslationForPackageType(m_packageType));
  // Only all-users entries carry a time stamp and the enabled-for-all flag, written without the
  // leading blank.
  if (m_pluginManagerType == extcode::kPluginAllUsers) {
    AppendRootAttribute(out, inner, u"plugin-manager-type", u"all-users", false);
    AppendRootAttribute(out, inner, u"time-stamp", m_timeStamp, false);
    AppendRootAttribute(out, inner, u"enabled-for-enabled-all", TrueFalse(m_enabledForEnableAll),
                        false);
  } else if (m_pluginManagerType == extcode::kPluginCurrentUser) {
    AppendRootAttribute(out, inner, u"plugin-manager-type", u"current-user", false);
  }
  out += u">\r";

  if (m_defaultLanguage.GetLength() > 0) {
    out += u'\r';
    out += inner;
    out += u"<defaultLanguage>";
    // A locale stands bare; any text that markup would break goes into a
    // section, so the rest of the description still reads.
    if (kxi::NeedsCData(m_defaultLanguage)) {
      out += u"<![CDATA[";
      out += kxi::CDataText(m_defaultLanguage);
      out += u"]]>";
    } else {
      out += m_defaultLanguage;
    }
    out += u"</defaultLanguage>\r";
  }
  if (m_authorName.GetLength() > 0) {
    out += u'\r';
    out += inner;
    out += u"<author";
    kxi::AppendAttribute(out, u"name", m_authorName);
    if (m_authorResId.GetLength() > 0) {
      kxi::AppendAttribute(out, u"author_resid", m_authorResId);
      if (getStringValueByResID(m_authorResId, resolved))
        kxi::AppendAttribute(out, u"localize-author", resolved);
    }
    out += u" />\r";
  }

  out += u'\r';
  kxi::AppendNode(m_products, level + 1, out);
  out += u'\r';
  kxi::AppendNode(m_updateInfo, level + 1, out);

  struct TextElement {
    // References to members, valid only for this call.
    const CString& text;
    const CString& resid;
    const char16_t* tag;
    const char16_t* localized;
  };
  const TextElement texts[] = {
      {m_description, m_descriptionResId, u"description", u"localize-description"},
      {m_uiAccess, m_uiAccessResId, u"ui-access", u"localize-ui-access"},
      {m_licenseAgreement, m_licenseResId, u"license-agreement", u"localize-license-agreement"},
  };
  // Every text element is written, even an empty one. Its resolved translation follows when the id
  // maps to text.
  for (const TextElement& element : texts) {
    OutputText(element.text, element.tag, inner, element.resid, out);
    if (element.resid.GetLength() > 0 && getStringValueByResID(element.resid, resolved))
      OutputText(resolved, element.localized, inner, element.resid, out);
  }

  // Tokens and files are written only when they have children.
  if (!m_tokens.m_children.empty()) {
    out += u'\r';
    kxi::AppendNode(m_tokens, level + 1, out);
  }
  if (!m_files.m_children.empty()) {
    out += u'\r';
    kxi::AppendNode(m_files, level + 1, out);
  }
}

namespace {

// A change section. Its first set, when it is the section's own kind, gives
// only its changes; every other set is written whole inside it. When the
// first set is of another kind, the sets are written side by side without
// the section, so a reader gets the same list back (it would otherwise
// make a set of the section's own kind first).
template <class Own, class Set>
void AppendSection(const CZorbTypedVector<Set*>& sets, const char16_t* section, int level,
                   CString& out) {
  // For example, [master, insertbar] gives <configuration-changes>, the master's changes, the
  // insertbar set whole one level deeper, then the end tag. [insertbar, master] gives both sets
  // side by side, with no section.
  if (sets.empty()) return;
  const CString inner = Tabs(level + 1);
  // A null first entry fails the cast, so the wrapped branch always starts with a real set.
  const bool wrapped = dynamic_cast<const Own*>(sets.front()) != nullptr;
  if (!wrapped) {
    for (const Set* set : sets) {
      if (!set) continue;
      out += u'\r';
      kxi::AppendNode(*set, level + 1, out);
    }
    return;
  }
  out += u'\r';
  out += inner;
  out += u'<';
  out += section;
  out += u">\r";
  bool first = true;
  for (const Set* set : sets) {
    if (set) {
      if (first)
        kxi::AppendChildren(*set, level + 1, out);
      else
        kxi::AppendNode(*set, level + 2, out);
    }
    first = false;
  }
  out += inner;
  out += u"</";
  out += section;
  out += u">\r";
}

}  // namespace

// withChanges decides whether the configuration changes are written inline or left out.
void CZorbExtension::DoBuildXml(int level, CString& text, bool withChanges) const {
  BuildXml(level, text, withChanges, nullptr, nullptr);
}

void CZorbExtension::DoBuildXml(int level, CString& text, CString* section, int32_t* at) const {
  // No inline changes. With section and at given, the changes go into section instead.
  BuildXml(level, text, false, section, at);
}

void CZorbExtension::BuildXml(int level, CString& text, bool withChanges, CString* section,
                              int32_t* at) const {
  // Into text itself when it is empty: a long description is not copied
  // once more.
  CString own;
  const bool intoText = text.GetLength() == 0;
  // out is text itself or a scratch string appended at the end.
  CString& out = intoText ? text : own;
  BuildDescription(level, out);
  // Only the description part is converted, since the change sections and the closing part are
  // appended afterwards. The conversion keeps the length, so the buffer is released at the same
  // size.
  if (m_windowsCharset && out.GetLength() > 0) {
    const int32_t length = out.GetLength();
    CZorbString::MacToWin(out.GetBuffer(length));
    out.ReleaseBuffer(length);
  }
  if (withChanges) {
    AppendSection<CZorbMasterConfigChanges>(m_configChanges, u"configuration-changes", level, out);
  } else if (section && at) {
    *at = out.GetLength() + (intoText ? 0 : text.GetLength());
    AppendSection<CZorbMasterConfigChanges>(m_configChanges, u"configuration-changes", level,
                                            *section);
  }
  AppendClosing(level, out);
  if (!intoText) text += out;
}

// Help changes are wrapped only when the first help set is a standard one; sign infos and the end
// tag follow.
void CZorbExtension::AppendClosing(int level, CString& out) const {
  AppendSection<CZorbStandardHelpChanges>(m_helpChanges, u"help-changes", level, out);
  out += u'\r';
  kxi::AppendNode(m_signInfos, level + 1, out);
  out += u'\r';
  out += Tabs(level);
  out += u"</quillory-extension>\r";
}

void CZorbExtension::OutputText(const CString& text, const char16_t* tag, const CString& indent,
                                const CString& resid, CString& out) const {
  CString body(text);
  // Each "<br>" ends an output line.
  body.Replace(u"<br>", u"<br>\r");
  out += u'\r';
  out += indent;
  out += u'<';
  out += tag;
  // Only the description element carries href and source.
  if (platform::wcscmp(tag, u"description") == 0) {
    if (m_descriptionHref.GetLength() > 0) kxi::AppendAttribute(out, u"href", m_descriptionHref);
    if (m_descriptionSource.GetLength() > 0)
      kxi::AppendAttribute(out, u"source", m_descriptionSource);
  }
  if (resid.GetLength() > 0) {
    kxi::AppendAttribute(out, u"resid", resid);
    // With a resource id, escaped angle brackets are written as real ones inside the section.
    body.Replace(u"&lt;", u"<");
    body.Replace(u"&gt;", u">");
  }
  out += u">\r";
  // An empty text gives only the opening and closing tags.
  if (body.GetLength() > 0) {
    out += indent;
    out += u"<![CDATA[\r";
    out += indent;
    out += kxi::CDataText(body);
    out += u'\r';
    out += indent;
    out += u"]]>\r";
  }
  out += indent;
  out += u"</";
  out += tag;
  out += u">\r";
}

int CZorbExtension::SaveWithoutConfigChangeSection(const char16_t* path) {
  CZorbString text;
  // With no section and no position given, the configuration changes are left out of the saved
  // text.
  DoBuildXml(0, text, nullptr, nullptr);
  return SaveText(path, text);
}

// built keeps the saved text and the separate change section, so that SaveBuilt can later write
// the whole description without building it again. On either fallback built stays null.
int CZorbExtension::SaveWithoutConfigChangeSection(const char16_t* path,
                                                   std::unique_ptr<BuiltText>& built) {
  built.reset();
  // What Save refuses is left to it.
  if (IsNestedDeeperThan(kMaxDepth)) return SaveWithoutConfigChangeSection(path);
  try {
    built = std::make_unique<BuiltText>();
    DoBuildXml(0, built->text, &built->section, &built->at);
  } catch (const std::exception&) {
    built.reset();
    return SaveWithoutConfigChangeSection(path);
  }
  return SaveText(path, built->text);
}

int CZorbExtension::SaveBuilt(const char16_t* path, std::unique_ptr<BuiltText> built) {
  // Without built text, a full build and save happens.
  if (!built) return Save(path);
  // The text grows in place: the save that left it held it already.
  if (built->section.GetLength() > 0)
    built->text.Insert(built->section.Get(), static_cast<uint32_t>(built->section.GetLength()),
                       static_cast<uint32_t>(built->at));
  return SaveText(path, built->text);
}

// Same encoding and stamping steps as Save, but the given text is written instead of a fresh
// build.
int CZorbExtension::SaveText(const char16_t* path, const CZorbString& text) {
  const uint32_t encoding = m_encoding;
  m_encoding = CZorbUnicodeConverter::kUTF8;
  const CString target = path && *path ? CString(path) : m_path;
  const int result = DoSave(target, text);
  m_encoding = encoding;
  // The own path, also when the text went elsewhere.
  if (CZorbOS::SetFileTypeAndCreator(m_path, platform::kTextFileType, kCreatorQqXm) != 0)
    Logger::write(Logger::kDebug, u"cannot set the type and creator of " + ToU16(m_path), __FILE__,
                  __LINE__);
  return result;
}

// Writes a copy of the description, without configuration changes, into folder under the
// description's own file name: ".../Brushes.kxi" with folder X gives X/Brushes.kxi. It temporarily
// turns package-type writing on and sets the enabled-for-all flag.
int CZorbExtension::createZIRForEnableALL(const CZorbPath& folder, bool enabledForAll) {
  CZorbPath target(folder);
  target.Append(CZorbPath(m_path).GetFileName());

  const bool writePackageType = m_writePackageType;
  const bool enabledForEnableAll = m_enabledForEnableAll;
  const CString ownPath = m_path;
  m_writePackageType = true;
  m_enabledForEnableAll = enabledForAll;
  // SaveText uses m_path for a null path and for stamping, so the temporary path sends both to the
  // copy.
  m_path = target;
  const int result = SaveWithoutConfigChangeSection(nullptr);
  // The three fields are put back whatever the save returned.
  m_writePackageType = writePackageType;
  m_enabledForEnableAll = enabledForEnableAll;
  m_path = ownPath;
  if (result != 0)
    Logger::write(Logger::kDebug, u"Failed to save flag kxi " + ToU16(target), __FILE__, __LINE__);
  return result;
}
