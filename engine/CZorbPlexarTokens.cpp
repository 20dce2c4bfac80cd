// Paths of a description's files: tokens, sources and destinations.
#include <string>
#include <string_view>

#include "engine/CZorbPlexar.h"
#include "engine/ChosenFolders.h"
#include "engine/ProductTokenMemo.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionToken.h"
#include "extension/CZorbExtensionXMLParser.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "foundation/SuiteNames.h"
#include "platform/widechar/WideChar.h"
#include "transaction/CZorbPlexarUI.h"

namespace {

// Tokens every host gives a folder of its own by: only the host acted on
// answers them, never another host that happens to know the name.
bool IsHostsOwnFolderToken(const CString& lowerName) {
  static constexpr std::u16string_view kHostsOwnFolderTokens[] = {
      u"userextensionfolder",     u"sharedextensionfolder", u"userbinfolder",
      u"installfolder",           u"userdatafolder",        u"shareddatafolder",
      u"extensionspecificpxstore"};
  for (const std::u16string_view token : kHostsOwnFolderTokens)
    if (U16View(lowerName) == token) return true;
  return false;
}

CString withColon(const CString& folder) {
  CString out = folder;
  if (out.GetLength() == 0 || out.GetAt(out.GetLength() - 1) != u':') out += u":";
  return out;
}

// Where a description's destination puts a file: a destination that ends
// in the file's own name (one with an extension) names its folder; a
// leading ":" (not "::") goes and a trailing one is added.
void DestinationFolderOf(CZorbPath& destination, std::u16string_view sourceName) {
  if (destination.GetLength()) destination.LocalizePathSeparators();
  {
    // Looked at in place: asked for every file.
    const std::u16string_view text = U16View(destination);
    const size_t colon = text.rfind(u':');
    const size_t name = colon == std::u16string_view::npos ? 0 : colon + 1;
    const size_t dot = text.rfind(u'.');
    const bool named = dot != std::u16string_view::npos && dot >= name && dot + 1 < text.size();
    const size_t length = sourceName.size();
    if (named && colon != std::u16string_view::npos && text.size() - name == length &&
        platform::wcsnicmp(text.data() + name, sourceName.data(), length) == 0)
      destination = destination.GetFolder();
  }
  if (destination.GetLength() && destination.GetAt(0) == u':' &&
      (destination.GetLength() < 2 || destination.GetAt(1) != u':'))
    destination = destination.Mid(1);
  if (destination.GetLength() == 0 || destination.GetAt(destination.GetLength() - 1) != u':')
    destination += u":";
}

enum class OwnDefinition { kNone, kTaken, kRefused };

// The extension's own definition of the token name (lower case, without
// its "$"): kTaken with value; kRefused with value the path refused; kNone
// where the description defines no such token.
OwnDefinition ExtensionsOwnDefinition(const CZorbExtension& extension, const CString& name,
                                      const ChosenFolders& chosen, CString& value) {
  CZorbTypedMap<std::u16string, std::u16string, CZorbMapStringLessThan> tokens;
  extension.GetUserDefinedTokens(tokens);
  for (const auto& [tokenName, definition] : tokens) {
    // A description may write the name as it is used, with its "$".
    CString written(tokenName.c_str());
    if (written.GetLength() > 1 && written.GetAt(0) == u'$') written = written.Mid(1);
    if (written.CompareNoCase(name.Get()) != 0) continue;
    // A package's own definition may only lead to another token; a folder
    // comes from a person or from the tables above.
    CZorbPath localized(CString(definition.c_str()));
    localized.LocalizePathSeparators();
    value = localized;
    if (localized.GetLength() && localized.GetAt(0) != u'$' &&
        !chosen.IsChosen(localized, &extension))
      return OwnDefinition::kRefused;
    if (!ChosenFolders::StaysBelow(
            U16View(localized.GetAt(0) == u'$' ? localized.Mid(1) : CString(localized))))
      return OwnDefinition::kRefused;
    return OwnDefinition::kTaken;
  }
  return OwnDefinition::kNone;
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up tokens
// ---------------------------------------------------------------------------

void CZorbPlexar::AddStartupToken(const CString& name, const CString& folder) {
  if (folder.GetLength() == 0) return;
  m_systemTokens.SetAt(name, withColon(folder));
  CString value = folder;
  if (value.GetAt(value.GetLength() - 1) == u':') value.Delete(value.GetLength() - 1, 1);
  m_dollarTokens.SetAt(CString(u"$") + name, value);
}

void CZorbPlexar::processApplicationSupport() {
  CZorbPath common;
  if (CZorbOS::GetCommonAppPath(common)) AddStartupToken(u"applicationsupport", withColon(common));
}

void CZorbPlexar::processMediaServiceCoreTokenValue() {
  CZorbPath common;
  if (CZorbOS::GetCommonAppPath(common))
    AddStartupToken(u"corvidplug-ins",
                    withColon(common) + u"Vesko:Common:Plug-ins:" + suite::kName + u":Corvid:");
}

// ---------------------------------------------------------------------------
// Expanding texts
// ---------------------------------------------------------------------------

void CZorbPlexar::processTokenString(CString& text) {
  for (int round = 0; round < kMaxTokens; ++round) {
    const int32_t dollar = text.Find(u'$');
    if (dollar < 0) return;
    const int32_t slash = text.Find(u'/', dollar + 1);
    const CString token = slash < 0 ? text.Mid(dollar) : text.Mid(dollar, slash - dollar);
    CString key = token;
    key.MakeLower();
    CString value;
    if (!m_dollarTokens.Lookup(key, value)) return;
    // Only whole tokens: "$install" must not eat the start of
    // "$installfolder".
    const std::u16string whole(text.Get());
    const std::u16string name(token.Get());
    std::u16string out;
    size_t from = 0;
    for (size_t at = whole.find(name); at != std::u16string::npos; at = whole.find(name, at + 1)) {
      const size_t end = at + name.size();
      if (end < whole.size() && whole[end] != u'/') continue;
      out.append(whole, from, at - from).append(value.Get());
      from = end;
      at = end - 1;
    }
    out.append(whole, from, std::u16string::npos);
    text = out.c_str();
  }
}

// ---------------------------------------------------------------------------
// Sources and destinations
// ---------------------------------------------------------------------------

int CZorbPlexar::LocalizeSource(CZorbPath& source, const CString& root) const {
  if (source.GetLength() == 0) return 0;
  // The colon form is made in place behind the root, in the one buffer the
  // result keeps: a source is localized for every file.
  const uint32_t base = static_cast<uint32_t>(root.GetLength());
  const uint32_t length = static_cast<uint32_t>(source.GetLength());
  CString joined(root.Get(), base, source.Get(), length);
  CZorbExtensionXMLParser::SourceUnitsToColon(
      joined.GetBuffer(static_cast<int32_t>(base + length)) + base, length);
  joined.ReleaseBuffer(static_cast<int32_t>(base + length));
  const std::u16string_view colon = U16View(joined).substr(base);
  // A source names a file of the package: nothing outside the folder it
  // was unpacked into.
  const bool relative = colon[0] != u':' || colon.size() == 1 || colon[1] != u':';
  const std::u16string_view inner = colon[0] == u':' ? colon.substr(1) : colon;
  if (!relative || !ChosenFolders::StaysBelow(inner)) {
    source = CString(colon.data(), static_cast<uint32_t>(colon.size()));
    RefuseDestination(source);
    return -1;
  }
  if (base == 0) {
    source = std::move(joined);
  } else if (inner.empty()) {
    source = root;
  } else {
    // The root ends in ":", so a leading one would climb out of it.
    if (inner.size() != colon.size()) joined.Delete(static_cast<int32_t>(base), 1);
    source = std::move(joined);
  }
  return 0;
}

bool CZorbPlexar::LeavesTokenUndefined(const CZorbExtension& description, const CString& name) {
  auto bare = [](const CString& written) {
    return written.GetLength() > 1 && written.GetAt(0) == u'$' ? written.Mid(1) : written;
  };
  const CString wanted = bare(name);
  for (const CZorbXmlObject* child : description.m_tokens.m_children) {
    const auto* token = dynamic_cast<const CZorbExtensionToken*>(child);
    if (token != nullptr && bare(token->m_name).CompareNoCase(wanted.Get()) == 0)
      return token->m_definition.GetLength() == 0;
  }
  return false;
}

bool CZorbPlexar::IsConfined(const CString& destination, const CZorbTypedVector<CString>& roots,
                             const CZorbExtension* extension) const {
  // Asked of every root for every file: compared in place, without copies.
  const std::u16string_view path = U16View(destination);
  auto below = [&path](const CString& root) {
    const size_t length = static_cast<size_t>(root.GetLength());
    if (length < 2) return false;  // a bare ":" is no folder
    const bool closed = root.GetAt(root.GetLength() - 1) == u':';
    const size_t folder = closed ? length : length + 1;
    if (path.size() < folder) return false;
    if (platform::wcsnicmp(path.data(), root.Get(), length) != 0) return false;
    if (!closed && path[length] != u':') return false;
    return ChosenFolders::StaysBelow(path.substr(folder));
  };
  for (const auto& [name, folder] : m_systemTokens)
    if (name != u"suiteversion" && below(folder)) return true;
  if (m_chosen.AnyFolder(extension, below)) return true;
  for (const CString& folder : roots)
    if (below(folder)) return true;
  return false;
}

void CZorbPlexar::RefuseDestination(const CString& destination) const {
  Logger::write(
      Logger::kError,
      u"Refused a path outside the extension's folders: " + std::u16string(destination.Get()),
      __FILE__, __LINE__);
  // A path on no volume (a token left, or a relative one) is shown as the
  // description wrote it, with "/" between the names.
  CString shown = Shown(destination);
  if (shown == destination) shown.Replace(u':', u'/');
  switch (m_refusalTold) {
    case RefusalTold::kNothing:
      return;
    case RefusalTold::kLeftInPlace:
      ShowError(Message(msg::kUnknownToken, shown) + u" " + Message(msg::kFilesLeftThere));
      return;
    case RefusalTold::kNotInstalled:
      break;
  }
  ShowError(Message(msg::kUnknownToken, shown) + u" " + Message(msg::kNotInstalled));
}

int CZorbPlexar::LocalizeDestination(CZorbPath& destination, const CZorbProduct* product,
                                     const CZorbPath& source, const CZorbPath& folder,
                                     const CZorbExtension* extension, const CString& /*first*/,
                                     const CString& /*second*/) {
  // The source's file name (its whole text without a ":"), read in place:
  // the source is never the destination.
  std::u16string_view sourceName = U16View(source);
  if (const size_t colon = sourceName.rfind(u':'); colon != std::u16string_view::npos)
    sourceName.remove_prefix(colon + 1);
  DestinationFolderOf(destination, sourceName);

  // Folders the resolution took from the products' tokens: a destination
  // may lie below them.
  CZorbTypedVector<CString> roots;
  // The files of one destination folder share its resolution: only the
  // last product's adjustment and the check sees each file's own name.
  ProductTokenMemo* memo = ProductTokenMemo::Current();
  if (memo != nullptr && destination.GetLength() && destination.GetAt(0) == u'$') {
    if (const ProductTokenMemo::Resolved* kept =
            memo->FindResolved(product, extension, destination, folder)) {
      destination.Assign(kept->folder.Get(), static_cast<uint32_t>(kept->folder.GetLength()),
                         sourceName.data(), static_cast<uint32_t>(sourceName.size()));
      if (kept->last) MassageProductDestination(kept->last, destination);
      if (!IsConfined(destination, kept->roots, extension)) {
        RefuseDestination(destination);
        return -1;
      }
      return 0;
    }
  }
  const CString asWritten = memo != nullptr ? CString(destination) : CString();
  // What is kept of the resolution: none where the extension's own tokens
  // took part (an extension's tokens may change while the memo lives).
  ProductTokenMemo::Resolved resolved;
  bool keep = memo != nullptr;
  // Kept only where the name went on once, by the last round.
  int named = 0;
  bool endedNamed = false;
  int count = 0;
  while (destination.GetLength() && destination.GetAt(0) == u'$') {
    if (++count > kMaxTokens) return -6;
    const int32_t colon = destination.Find(u':');
    CString name = destination.Mid(1, colon - 1);
    name.MakeLower();
    CString value;
    const CZorbProduct* remembered = nullptr;
    if (!m_systemTokens.Lookup(name, value)) {
      if (product && ProductToken(product, name, destination, folder, extension, value, roots)) {
        remembered = product;
      } else if (const CZorbProduct* other = product && IsHostsOwnFolderToken(name)
                                                 ? nullptr
                                                 : InstalledProductToken(name, destination, folder,
                                                                         extension, value, roots)) {
        remembered = other;
      } else if (extension) {
        switch (ExtensionsOwnDefinition(*extension, name, m_chosen, value)) {
          case OwnDefinition::kRefused:
            RefuseDestination(value);
            return -1;
          case OwnDefinition::kTaken:
            keep = false;
            break;
          case OwnDefinition::kNone:
            break;
        }
      }
    }
    if (value.GetLength() == 0) return -6;
    value = withColon(value);
    const CString rest = colon < 0 ? CString() : destination.Mid(colon + 1);
    destination = value + rest;
    // The file name goes on once, after the last token.
    const bool last = destination.GetAt(0) != u'$';
    named += last ? 1 : 0;
    endedNamed = last;
    if (last) {
      resolved.folder = destination;
      resolved.last = remembered;
      // The name runs to the source's terminator.
      destination.Append(sourceName.data());
    }
    if (remembered) MassageProductDestination(remembered, destination);
    // The adjustment of a folder still holding a token ends the tokens
    // unusually: such a resolution is not kept.
    if (!last && (destination.GetLength() == 0 || destination.GetAt(0) != u'$')) keep = false;
  }
  if (keep && named == 1 && endedNamed && resolved.folder.GetLength()) {
    resolved.roots = roots;
    memo->KeepResolved(product, extension, asWritten, folder, std::move(resolved));
  }
  if (!IsConfined(destination, roots, extension)) {
    RefuseDestination(destination);
    return -1;
  }
  return 0;
}

int CZorbPlexar::LocalizeFiles(CZorbPath& source, CZorbPath& destination,
                               const CZorbProduct* product, const CZorbPath& folder,
                               const CZorbExtension* extension, const CString& first,
                               const CString& second, const CString& sourceRoot) {
  if (LocalizeSource(source, sourceRoot) != 0) return -1;
  return LocalizeDestination(destination, product, source, folder, extension, first, second);
}

// ---------------------------------------------------------------------------
// Files inside copied folders
// ---------------------------------------------------------------------------

void CZorbPlexar::getFullFolderPath(const CString& file, const CString& root,
                                    const CString& destinationA, const CString& destinationB,
                                    CString& outA, CString& outB) {
  const int32_t slash = root.ReverseFind(u'/');
  const CString folderName = slash < 0 ? CString(root) : root.Mid(slash + 1);
  CString relative = folderName;
  if (file.GetLength() > root.GetLength()) relative += file.Mid(root.GetLength());
  relative.Replace(u'/', u':');
  auto cut = [&](const CString& destination) {
    const int32_t keep = destination.GetLength() - folderName.GetLength();
    return (keep > 0 ? destination.Left(keep) : CString()) + relative;
  };
  outB = cut(destinationB);
  outA = cut(destinationA);
}

void CZorbPlexar::getPluginPath(const CString& file, const CString& root,
                                const CString& destinationA, const CString& destinationB,
                                CZorbPath& out) {
  out = destinationB;
  if (root.GetLength() == 0) return;
  CString discarded;
  CString full;
  getFullFolderPath(file, root, destinationA, destinationB, discarded, full);
  out = full;
}

void CZorbPlexar::handleOrignalDestination(const CString& fullPath, const CString& prefix,
                                           CString& path) {
  CString part =
      fullPath.GetLength() > prefix.GetLength() ? fullPath.Mid(prefix.GetLength()) : CString();
  const int32_t slash = part.ReverseFind(u'/');
  if (slash == 0)
    part.Empty();
  else if (slash > 0)
    part = part.Left(slash);
  const int32_t keep = path.GetLength() - part.GetLength();
  path = keep > 0 ? path.Left(keep) : CString();
}

// ---------------------------------------------------------------------------
// The locale whose files are copied
// ---------------------------------------------------------------------------

void CZorbPlexar::GetCopyFilePreferredLocale(const CZorbProduct* product,
                                             const CZorbExtension* extension, CString& locale,
                                             bool mayAsk) {
  locale.Empty();
  if (!extension) return;
  CString productLocale;
  CString productName;
  if (product) ProductLocaleAndName(product, productLocale, productName);
  if (extension->filesExistForLocale(productLocale)) {
    locale = productLocale;
    return;
  }
  CString current;
  CZorbOS::getLocale(current);
  if (current.GetLength() && extension->filesExistForLocale(current)) {
    locale = current;
    return;
  }
  if (m_pUI && mayAsk && !extension->m_localesWithFiles.empty()) {
    CZorbTypedVector<CString> locales;
    for (const auto& [code, unused] : extension->m_localesWithFiles) locales.push_back(code);
    CString name;
    extension->GetName(name);
    CString chosen;
    if (m_pUI->PromptForLocale(productName, name, locales, chosen) && chosen.GetLength()) {
      locale = chosen;
      return;
    }
  }
  if (extension->m_defaultLanguageGiven && extension->m_defaultLanguage.GetLength() &&
      extension->filesExistForLocale(extension->m_defaultLanguage)) {
    locale = extension->m_defaultLanguage;
    return;
  }
  CString name;
  extension->GetName(name);
  Logger::write(Logger::kDebug,
                u"GetCopyFilePreferredLocale can't be decided. Extension: " +
                    std::u16string(name.Get()) + u" productName: " +
                    std::u16string(productName.Get()),
                __FILE__, __LINE__);
}
