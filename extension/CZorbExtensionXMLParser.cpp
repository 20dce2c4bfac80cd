#include "extension/CZorbExtensionXMLParser.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/CZorbConfigChanges.h"
#include "config/CZorbExtensionButton.h"
#include "config/CZorbExtensionMenuBase.h"
#include "config/CZorbHelpChanges.h"
#include "config/ChangeSetBuilder.h"
#include "config/ChangeSetWriter.h"
#include "config/ConfigXml.h"
#include "config/XmlMarkupScanner.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionFile.h"
#include "extension/CZorbExtensionFiles.h"
#include "extension/CZorbExtensionProduct.h"
#include "extension/CZorbExtensionSignInfo.h"
#include "extension/CZorbExtensionToken.h"
#include "extension/ExtensionXml.h"
#include "extension/KxiChanges.h"
#include "foundation/CFile.h"
#include "foundation/CZorbFileFinder.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbPath.h"
#include "foundation/Logger.h"
#include "foundation/MessageIds.h"
#include "package/CZorbPackageUtility.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileRef.h"
#include "platform/os/FileSystem.h"
#include "platform/os/MacStatus.h"
#include "platform/os/Utf.h"
#include "platform/os/XmlEscape.h"
#include "platform/widechar/WideChar.h"

namespace {

// The units of line buffer a reader keeps from one line to the next.
constexpr size_t kKeptLineUnits = 64 * 1024;

constexpr char16_t kWordDynamic[] = u"dynamic";
constexpr size_t kWordDynamicLength = 7;

std::u16string Ascii(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

bool Is(const char16_t* name, const char16_t* expected) {
  return name && cfgxml::NameIs(name, expected);
}

bool IsBlank(char16_t ch) {
  return ch == u' ' || ch == u'\t';
}

// The names the reader tells apart. Each name is folded and looked up once:
// a description has an element and a few attributes per file it installs.
enum class Word : uint8_t {
  kOther,
  // elements
  kQuilloryExtension,
  kQuilloryPackage,
  kDescription,
  kUIAccess,
  kLicenseAgreement,
  kDefaultLanguage,
  kAuthor,
  kFileTokens,
  kToken,
  kFiles,
  kFile,
  kUpdate,
  kProducts,
  kProduct,
  kSignatures,
  kSignature,
  kButton,
  kHostNode,
  kComment,
  // attributes of a file entry
  kSource,
  kName,
  kDestination,
  kLocation,
  kFolder,
  kIsEmptyFolder,
  kPlatform,
  kFileType,
  kShared,
  kIsResourceFile,
  kSystemFile,
  kSystem,
  kActualPath,
  kWinExtension,
  kXmlLang,
  kMinVersion,
  kMaxVersion,
  kWbxsId,
  kWbxsVersion,
};

struct WordRow {
  std::u16string_view folded;  // as FoldedWord folds it
  Word word;
};

// Rows in the order of how often descriptions use them: the search ends at
// the first that matches.
constexpr WordRow kElementWords[] = {
    {u"file", Word::kFile},
    {u"files", Word::kFiles},
    {u"quillory-extension", Word::kQuilloryExtension},
    {u"quillory-package", Word::kQuilloryPackage},
    {u"description", Word::kDescription},
    {u"ui-access", Word::kUIAccess},
    {u"license-agreement", Word::kLicenseAgreement},
    {u"defaultlanguage", Word::kDefaultLanguage},
    {u"author", Word::kAuthor},
    {u"file-tokens", Word::kFileTokens},
    {u"token", Word::kToken},
    {u"update", Word::kUpdate},
    {u"products", Word::kProducts},
    {u"product", Word::kProduct},
    {u"signatures", Word::kSignatures},
    {u"signature", Word::kSignature},
    {u"button", Word::kButton},
    {u"host-node", Word::kHostNode},
    {u"comment", Word::kComment},
};

constexpr WordRow kFileAttributeWords[] = {
    {u"source", Word::kSource},
    {u"destination", Word::kDestination},
    {u"file-type", Word::kFileType},
    {u"name", Word::kName},
    {u"location", Word::kLocation},
    {u"folder", Word::kFolder},
    {u"isemptyfolder", Word::kIsEmptyFolder},
    {u"platform", Word::kPlatform},
    {u"shared", Word::kShared},
    {u"isresourcefile", Word::kIsResourceFile},
    {u"systemfile", Word::kSystemFile},
    {u"system", Word::kSystem},
    {u"actual-path", Word::kActualPath},
    {u"win-extension", Word::kWinExtension},
    {u"xml:lang", Word::kXmlLang},
    {u"minversion", Word::kMinVersion},
    {u"maxversion", Word::kMaxVersion},
    {u"wbxsid", Word::kWbxsId},
    {u"wbxsversion", Word::kWbxsVersion},
};

// The row whose name equals name as cfgxml::NameIs compares names: unit by
// unit, each folded by towlower, so the rows hold their names folded. The
// first unit is folded once and passes over the rows that start otherwise.
template <size_t N>
Word FoldedWord(const char16_t* name, const WordRow (&rows)[N]) {
  if (!name || !*name) return Word::kOther;
  const char16_t first = platform::towlowerInline(name[0]);
  for (const WordRow& row : rows) {
    if (row.folded[0] != first) continue;
    // A name that ends early stops at its terminator, which no row holds.
    size_t i = 1;
    for (; i < row.folded.size(); ++i)
      if (name[i] != row.folded[i] && platform::towlowerInline(name[i]) != row.folded[i]) break;
    if (i == row.folded.size() && name[i] == 0) return row.word;
  }
  return Word::kOther;
}

// Whether two texts hold the same units, compared as bytes: the character
// comparison goes unit by unit, and the paths compared are long.
bool SameUnits(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

std::u16string_view View(const CString& text) {
  return std::u16string_view(text.Get() ? text.Get() : u"", static_cast<size_t>(text.GetLength()));
}

CString Trimmed(const CString& text) {
  CString out(text);
  out.TrimLeft();
  out.TrimRight();
  return out;
}

// A unit the line fix-ups may write otherwise: one an escape looks for,
// or, in a start tag, the first of the word dynamic.
bool MayEscape(char16_t ch, bool inStartTag) {
  return ch == u'&' || ch == u'\'' || ch == u'<' || ch == u'>' || (inStartTag && ch == u'd');
}

enum class LineScan { kPlain, kBrokenEmptyTagEnd, kMayChange };

// One pass over a line: whether it holds "/ >" (see kxi::HasBrokenEmptyTagEnd)
// or something the line fix-ups could change (a unit an escape may write:
// "<" next to "%" or "+" or inside a quoted value, ">" next to "%" or "+";
// or the word dynamic), up to the first of them. The markup follows the
// units before it.
LineScan ScanLine(std::u16string_view in, XmlMarkupScanner& markup) {
  // The units either test looks for, and every unit at which the markup may
  // change (see XmlMarkupScanner::NextStop).
  static constexpr auto kMarks = [] {
    std::array<bool, 128> marks{};
    for (const char16_t ch : std::u16string_view(u"<>\"'&%+]d")) marks[ch] = true;
    return marks;
  }();
  size_t taken = 0;  // the units the markup has taken already end here
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t ch = in[i];
    if (ch >= kMarks.size() || !kMarks[ch]) continue;
    switch (ch) {
      case u'&':
      case u'\'':
      case u'%':
      case u'+':
        return LineScan::kMayChange;
      case u'd':
        if (i + 1 < in.size() && in[i + 1] == u'y' &&
            in.substr(i, kWordDynamicLength) == kWordDynamic)
          return LineScan::kMayChange;
        continue;  // never a change of the markup
      case u'<':
        // Not where markup starts: possibly inside a quoted value.
        if (i > 0 && in[i - 1] != u' ' && in[i - 1] != u'\t' && in[i - 1] != u'>')
          return LineScan::kMayChange;
        break;
      case u'>':
        if (i >= 2 && in[i - 1] == u' ' && in[i - 2] == u'/') return LineScan::kBrokenEmptyTagEnd;
        break;
      default:
        break;
    }
    if (i >= taken) taken = i + markup.Step(in, i);
  }
  return LineScan::kPlain;
}

// A file entry's source as a path below the description's folder: no "/"
// at either end and no empty parts.
CString NormalisedSource(const CString& value) {
  std::u16string out;
  for (char16_t ch : View(value)) {
    if (ch == u'/' && (out.empty() || out.back() == u'/')) continue;
    out += ch;
  }
  while (!out.empty() && out.back() == u'/') out.pop_back();
  return CString(out.data(), static_cast<uint32_t>(out.size()));
}

// Whether NormalisedSource would give value back as it is.
bool IsNormalisedSource(const CString& value) {
  const std::u16string_view in = View(value);
  return in.empty() ||
         (in.front() != u'/' && in.back() != u'/' && in.find(u"//") == std::u16string_view::npos);
}

// The part of a listed path that goes after the template's destination:
// counted from the source folder's own name, up to the last "/".
CString FolderPart(const CString& source, const CString& path, bool& hasFolder) {
  const int32_t slash = source.ReverseFind(u'/');
  const CString parent = slash >= 0 ? source.Left(slash + 1) : CString();
  CString relative = path;
  if (parent.GetLength() > 0 && path.Left(parent.GetLength()) == parent)
    relative = path.Mid(parent.GetLength());
  const int32_t last = relative.ReverseFind(u'/');
  hasFolder = last >= 0;
  return hasFolder ? relative.Left(last) : CString();
}

// Whether a plain file stands at exactly this colon path. Most sources are
// one: a single look-up settles them without finding other spellings.
bool PlainFileAt(const CString& colon) {
  const std::optional<std::string> posix = platform::colonToPosix(View(colon));
  platform::ItemInfo item;
  return posix && platform::getItemInfo(*posix, item) == platform::noErr && item.isRegular;
}

// Whether the source (in colon form), or a folder on its way below base,
// is a link.
bool ThroughLink(const CString& base, std::u16string_view parts) {
  CString path = base;
  size_t from = 0;
  while (from <= parts.size()) {
    size_t to = parts.find(u':', from);
    if (to == std::u16string_view::npos) to = parts.size();
    if (from > 0) path += u':';
    path += CString(parts.data() + from, static_cast<uint32_t>(to - from));
    if (CZorbOS::IsFileSymbolicLink(path)) return true;
    from = to + 1;
  }
  return false;
}

void AppendClone(const CZorbExtensionFile& entry, CZorbExtensionFiles& list, const CString& path,
                 bool emptyFolder) {
  auto* clone = entry.Clone();
  clone->m_source = path;
  clone->m_folder = entry.m_source;
  bool hasFolder = false;
  const CString part = FolderPart(entry.m_source, path, hasFolder);
  CString destination = entry.m_destination;
  if (!emptyFolder || hasFolder) {
    if (destination.GetLength() == 0 || destination.GetAt(destination.GetLength() - 1) != u'/')
      destination += u'/';
    destination += part;
  }
  clone->m_destination = destination;
  if (emptyFolder) clone->m_isEmptyFolder = 1;
  list.m_children.push_back(clone);
}

}  // namespace

// Where the line pass stands in the markup, over the lines of a load.
struct CZorbExtensionXMLParser::TagScan {
  XmlMarkupScanner markup;
  std::u16string out;
};

CZorbExtensionXMLParser::CZorbExtensionXMLParser(CZorbExtension* extension)
    : m_extension(extension), m_scan(std::make_unique<TagScan>()) {}

CZorbExtensionXMLParser::~CZorbExtensionXMLParser() {
  m_warnings.clear();
  m_errors.clear();
}

// ---------------------------------------------------------------------------
// Line fix-ups

int CZorbExtensionXMLParser::OnPreProcessLine(CString& line) const {
  return FixLine(line);
}

int CZorbExtensionXMLParser::OnPreProcessCDATALine(CString& line) const {
  return FixLine(line);
}

int CZorbExtensionXMLParser::PreProcessLineInto(std::u16string_view line, bool, CString&,
                                                std::u16string& text) const {
  bool changed = false;
  return FixLineInto(line, text, changed);
}

int CZorbExtensionXMLParser::CheckLine(std::u16string_view line, bool) const {
  return kxi::HasBrokenEmptyTagEnd(line.data(), static_cast<int32_t>(line.size())) ? -3 : 0;
}

int CZorbExtensionXMLParser::FixLine(CString& line) const {
  // The buffer of the last line is used again.
  std::u16string& out = m_scan->out;
  out.clear();
  bool changed = false;
  const int result = FixLineInto(View(line), out, changed);
  if (result == 0 && changed) line.Assign(out.data(), static_cast<uint32_t>(out.size()));
  // Kept for the next line, unless a long one made it large: it would stay
  // for the whole load.
  if (out.capacity() > kKeptLineUnits) std::u16string().swap(out);
  return result;
}

int CZorbExtensionXMLParser::FixLineInto(std::u16string_view in, std::u16string& out,
                                         bool& changed) const {
  using State = XmlMarkupScanner::State;
  XmlMarkupScanner& markup = m_scan->markup;
  // Most lines hold nothing to escape and no word dynamic: for them only
  // the state is followed, and the line goes out as it came. Any other
  // line is taken again from where the markup stood before it.
  const XmlMarkupScanner atStart = markup;
  const LineScan scan = ScanLine(in, markup);
  if (scan == LineScan::kPlain) {
    out.append(in);
    return 0;
  }
  markup = atStart;
  if (scan == LineScan::kBrokenEmptyTagEnd ||
      kxi::HasBrokenEmptyTagEnd(in.data(), static_cast<int32_t>(in.size())))
    return -3;
  // Markup and text outside sections are escaped unit by unit. The units
  // next to one are taken from the line as given: where a section or the
  // word dynamic cuts the text, they are never ones an escape looks for.
  const auto escape = [&in, &out, &changed](size_t i) {
    changed |= CZorbExtension::AppendBadXmlUnit(i > 0 ? in[i - 1] : 0, in[i],
                                                i + 1 < in.size() ? in[i + 1] : 0, out);
  };
  // One unit (or a section's mark) as the markup stands before it; returns
  // where the next one starts.
  const auto unit = [&](size_t i) -> size_t {
    const State before = markup.state();
    if (before == State::kStartTag && in[i] == u'd' &&
        XmlMarkupScanner::AttributeAt(in, i, kWordDynamic)) {
      // A bare attribute: the word alone, not a name with a value.
      size_t next = i + kWordDynamicLength;
      while (next < in.size() && IsBlank(in[next])) ++next;
      if (next == in.size() || in[next] != u'=') {
        out += u"dynamic=\"true\"";
        changed = true;
        return i + kWordDynamicLength;
      }
    }
    const size_t taken = markup.Step(in, i);
    if (before == State::kQuoted && in[i] == u'<') {
      // A value holds it as the host wrote it (a script's "'<!--'").
      out += platform::xmlEntity(u'<');
      changed = true;
      return i + 1;
    }
    if (before == State::kCData || markup.state() == State::kCData) {
      // A section's text, and the marks around it, stay as they are.
      out += in.substr(i, taken);
      return i + taken;
    }
    escape(i);
    return i + 1;
  };
  // Up to the next place where the markup may change, a run of units that
  // no escape and no word touches goes out whole; the units in it leave
  // the markup as it is.
  for (size_t i = 0; i < in.size();) {
    const State state = markup.state();
    const size_t stop = markup.NextStop(in, i);
    while (i < stop) {
      size_t plain = i;
      if (state == State::kCData) {
        plain = stop;
      } else {
        while (plain < stop && !MayEscape(in[plain], state == State::kStartTag)) ++plain;
      }
      out.append(in.substr(i, plain - i));
      i = plain;
      if (i < stop) i = unit(i);
    }
    if (i < in.size()) i = unit(i);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Helpers

kxi::Messages CZorbExtensionXMLParser::Messages() {
  return kxi::Messages{&m_warnings, &m_errors};
}

const char16_t* CZorbExtensionXMLParser::GetValue() {
  const char16_t* value = CZorbXMLParser::GetValue();
  if (!value) return nullptr;
  m_convertBuffer = value;
  m_convertBuffer.Replace(u'"', u'\'');
  return m_convertBuffer.Get() ? m_convertBuffer.Get() : u"";
}

int CZorbExtensionXMLParser::ParseDescription(const char16_t* path) {
  // The size is that of the descriptor read, checked before a byte of it is
  // read: a size looked up first could be another file's by the time the
  // file is opened.
  SetSizeLimit(kMaxDescriptionBytes);
  const int result = ParseFile(path, false);
  const filelimit::Outcome outcome = ReadOutcome();
  if (outcome != filelimit::Outcome::kTooLarge && outcome != filelimit::Outcome::kChanged)
    return result;
  CString shown;
  if (!path || !CZorbOS::convertPath(CString(path), shown)) shown = path;
  m_errors.push_front(CZorbString(
      outcome == filelimit::Outcome::kTooLarge
          ? extxml::FormatMessage(msg::kDescriptionTooLarge, shown,
                                  Ascii(std::to_string(kMaxDescriptionBytes >> 20)).c_str())
          : filelimit::Refusal(outcome, shown, kMaxDescriptionBytes)));
  return -1;
}

CString CZorbExtensionXMLParser::TakeValue() {
  CString value;
  TakeValue(value);
  return value;
}

void CZorbExtensionXMLParser::TakeValue(CString& into) {
  // Straight from expat's value: a copy through the scratch buffer would
  // keep one more copy of a long value alive for the whole load.
  const char16_t* raw = CZorbXMLParser::GetValue();
  if (!raw) raw = u"";
  size_t length = 0;
  bool quoted = false;
  for (; raw[length]; ++length) quoted |= raw[length] == u'"';
  into.Assign(raw, static_cast<uint32_t>(length));
  if (quoted) into.Replace(u'"', u'\'');
}

CZorbXmlObject* CZorbExtensionXMLParser::Top() const {
  const auto& stack = m_extension->m_openElements;
  return stack.empty() ? nullptr : stack.back();
}

void CZorbExtensionXMLParser::Push(CZorbXmlObject* node) {
  m_extension->m_openElements.push_back(node);
}

void CZorbExtensionXMLParser::Attach(CZorbXmlObject* node) {
  if (CZorbXmlObject* top = Top())
    top->m_children.push_back(node);
  else
    m_orphans.emplace_back(node);
}

void CZorbExtensionXMLParser::AttachAndOpen(CZorbXmlObject* node) {
  Attach(node);
  Push(node);
}

void CZorbExtensionXMLParser::setErrorStringForAttribute(const char16_t* attribute,
                                                         const char16_t* element,
                                                         const CString& value,
                                                         const char16_t* allowed) {
  Messages().InvalidValue(attribute, element, value, allowed);
}

void CZorbExtensionXMLParser::setErrorStringForConditionalAttribute(const char16_t* attribute,
                                                                    const char16_t* element,
                                                                    const CString& value) {
  Messages().InvalidBoolean(attribute, element, value);
}

// ---------------------------------------------------------------------------
// Elements

void CZorbExtensionXMLParser::OnElementStart(const char16_t* name, const char16_t** attributes) {
  if (!m_extension || !name) return;
  FlushText();
  ++m_depth;
  ReadElement(name, attributes);
}

void CZorbExtensionXMLParser::ReadElement(const char16_t* name, const char16_t** attributes) {
  CZorbExtension& e = *m_extension;
  // A host's node is taken as it stood, whatever its name means here.
  if (m_hostNodeDepth > 0) {
    ReadRemembered(name, attributes);
    return;
  }
  const Word word = FoldedWord(name, kElementWords);
  if (m_depth == 1 && (word == Word::kQuilloryExtension || word == Word::kQuilloryPackage)) {
    ReadRoot(name, attributes);
    if (m_rootOnly) StopParsing();
    return;
  }
  if (m_rootOnly) {
    StopParsing();
    return;
  }
  switch (word) {
    case Word::kDescription:
      if (Top()) break;
      m_inDescription = true;
      ParseAttributesOfDescriptionTag(attributes);
      return;
    case Word::kUIAccess:
      m_inUIAccess = true;
      ReadTextElement(name, attributes, &e.m_uiAccessResId);
      return;
    case Word::kLicenseAgreement:
      m_inLicense = true;
      ReadTextElement(name, attributes, &e.m_licenseResId);
      return;
    case Word::kDefaultLanguage:
      m_inDefaultLanguage = true;
      e.m_defaultLanguageGiven = true;
      return;
    case Word::kAuthor:
      ReadAuthor(name, attributes);
      return;
    case Word::kFileTokens:
      Push(&e.m_tokens);
      return;
    case Word::kToken:
      ReadToken(name, attributes);
      return;
    case Word::kFiles:
      ReadFiles(name, attributes);
      return;
    case Word::kFile:
      AppendPossbileFilesFromDirectory(name, attributes);
      return;
    case Word::kUpdate:
      ReadUpdate(name, attributes);
      return;
    case Word::kProducts:
      Push(&e.m_products);
      return;
    case Word::kProduct:
      ReadProduct(name, attributes);
      return;
    case Word::kSignatures:
      Push(&e.m_signInfos);
      return;
    case Word::kSignature:
      ReadSignature(name, attributes);
      return;
    case Word::kButton:
      ReadButton(attributes);
      return;
    case Word::kHostNode:
      if (ReadHostNode(attributes)) return;
      break;
    default:
      break;
  }
  if (ReadChangeElement(name, attributes) || ReadNode(name, attributes)) return;
  if (word == Word::kComment)
    ReadComment();
  else
    ReadGeneric(name, attributes);
}

void CZorbExtensionXMLParser::ReadRoot(const char16_t* name, const char16_t** attributes) {
  CZorbExtension& e = *m_extension;
  const kxi::Messages messages = Messages();
  m_rootSeen = true;
  for (const char16_t* attr = GetFirstAttr(attributes); attr; attr = GetNextAttr()) {
    // The texts that may be long go straight where they stay.
    if (Is(attr, u"id")) {
      TakeValue(e.m_id);
      continue;
    }
    if (Is(attr, u"name")) {
      TakeValue(e.m_name);
      continue;
    }
    const CString value = TakeValue();
    if (Is(attr, u"version")) {
      e.SetVersion(value);
      if (m_rootOnly) m_versionText = value;
    } else if (Is(attr, u"ismultilingual")) {
      e.m_multilingual = kxi::ReadBoolean(attr, name, value, messages);
    } else if (Is(attr, u"name_resid")) {
      e.m_nameResId = value;
    } else if (Is(attr, u"icon")) {
      e.m_icon = value;
    } else if (Is(attr, u"requires-restart")) {
      e.m_requiresRestart = kxi::ReadBoolean(attr, name, value, messages);
    } else if (Is(attr, u"kxiversion")) {
      e.SetKXIVersion(value);
    } else if (Is(attr, u"vornversion")) {
      e.SetPlexoVersion(value);
    } else if (Is(attr, u"forcecheck")) {
      e.m_forceCheck = kxi::ReadBoolean(attr, name, value, messages);
    } else if (Is(attr, u"force-quit")) {
      e.m_forceQuit = kxi::ReadBoolean(attr, name, value, messages);
    } else if (Is(attr, u"locked")) {
      e.m_locked = kxi::ReadBoolean(attr, name, value, messages);
    } else if (Is(attr, u"show-files")) {
      // Shown unless the description says "false".
      e.m_showFiles = true;
      if (value.CompareNoCase(u"false") == 0)
        e.m_showFiles = false;
      else if (value.CompareNoCase(u"true") != 0)
        messages.InvalidBoolean(attr, name, value);
    } else if (Is(attr, u"type")) {
      e.m_typeText = value;
      e.m_type = kxi::TypeCode(value);
    } else if (Is(attr, u"pkgtype")) {
      e.m_packageType = CZorbPackageUtility::getIntTraslationForPackageType(value);
    } else if (Is(attr, u"plugin-manager-type")) {
      e.m_pluginManagerType = extcode::kPluginCurrentUser;
      if (value.CompareNoCase(u"all-users") == 0)
        e.m_pluginManagerType = extcode::kPluginAllUsers;
      else if (value.CompareNoCase(u"current-user") != 0)
        messages.InvalidValue(attr, name, value, u"all-users,current-user");
    } else if (Is(attr, u"enabled-for-enabled-all")) {
      e.m_enabledForEnableAll = value.CompareNoCase(u"false") != 0;
    } else if (Is(attr, u"time-stamp")) {
      e.m_timeStamp.setDateTimeSting(value);
    } else {
      messages.UnknownAttribute(attr);
    }
  }
}

void CZorbExtensionXMLParser::ParseAttributesOfDescriptionTag(const char16_t** attributes) {
  CZorbExtension& e = *m_extension;
  for (const char16_t* attr = GetFirstAttr(attributes); attr; attr = GetNextAttr()) {
    const CString value = TakeValue();
    if (Is(attr, u"href")) {
      e.m_descriptionHref = value;
    } else if (Is(attr, u"source")) {
      e.m_descriptionSource = value;
    } else if (Is(attr, u"resid")) {
      e.m_descriptionResId = value;
    } else {
      CZorbString warning(u"Unknown attribute of tag 'description': ");
      warning += attr;
      warning += u'.';
      m_warnings.push_back(warning);
    }
  }
}

void CZorbExtensionXMLParser::ReadTextElement(const char16_t*, const char16_t** attributes,
                                              CString* resid) {
  for (const char16_t* attr = GetFirstAttr(attributes); attr; attr = GetNextAttr()) {
    const CString value = TakeValue();
    if (Is(attr, u"resid"))
      *resid = value;
    else
      Messages().UnknownAttribute(attr);
  }
}

void CZorbExtensionXMLParser::ReadAuthor(const char16_t*, const char16_t** attributes) {
  CZorbExtension& e = *m_extension;
  for (const char16_t* attr = GetFirstAttr(attributes); attr; attr = GetNextAttr()) {
    const CString value = TakeValue();
    if (Is(attr, u"name"))
      e.m_authorName = value;
    else if (Is(attr, u"author_resid"))
      e.m_authorResId = value;
    else
      Messages().UnknownAttribute(attr);
  }
}

void CZorbExtensionXMLParser::ReadToken(const char16_t*, const char16_t** attributes) {
  if (Top() != &m_extension->m_tokens) return;
  auto* token = new CZorbExtensionToken();
  m_extension->m_tokens.m_children.push_back(token);
  for (const char16_t* attr = GetFirstAttr(attributes); attr; attr = GetNextAttr()) {
    const CString value = TakeValue();
    if (Is(attr, u"name"))
      token->m_name = value;
    else if (Is(attr, u"prompt"))
      token->m_prompt = value;
    else if (Is(attr, u"default"))
      token->m_default = value;
    else if (Is(attr, u"definition"))
      token->m_definition = value;
    else
      Messages().UnknownAttribute(attr);
  }
}

void CZorbExtensionXMLParser::ReadFiles(const char16_t*, const char16_t** attributes) {
  CZorbExtensionFiles& files = m_extension->m_files;
  files.m_defaultFileType = extcode::kFileTypeNone;
  files.m_language.Empty();
  for (const char16_t* attr = GetFirstAttr(attributes); attr; attr = GetNextAttr()) {
    const CString value = TakeValue();
    if (Is(attr, u"xml:lang")) {
      files.m_language = value;
    } else if (Is(attr, u"default-file-type")) {
      CString message;
      if (!files.SetDefaultType(value, message)) Messages().Error(message);
    } else {
      Messages().UnknownAttribute(attr);
    }
  }
  Push(&files);
}

void CZorbExtensionXMLParser::ReadUpdate(const char16_t*, const char16_t** attributes) {
  CZorbExtensionUpdateInfo& update = m_extension->m_updateInfo;
  for (const char16_t* attr = GetFirstAttr(attributes); attr; attr = GetNextAttr()) {
    const CString value = TakeValue();
    CString message;
    if (Is(attr, u"url")) {
      if (!update.SetURL(value, message)) Messages().Error(message);
    } else if (Is(attr, u"method")) {
      if (!update.SetUpdateMethod(value, message)) Messages().Error(message);
    } else {
      Messages().UnknownAttribute(attr);
    }
  }
  Push(&update);
}

void CZorbExtensionXMLParser::ReadProduct(const char16_t* name, const char16_t** attributes) {
  if (Top() != &m_extension->m_products) return;
  const kxi::Messages messages = Messages();
  auto* product = new CZorbExtensionProduct();
  m_extension->m_products.m_children.push_back(product);
  for (const char16_t* attr = GetFirstAttr(attributes); attr; attr = GetNextAttr()) {
    const CString value = TakeValue();
    if (Is(attr, u"name")) {
      product->m_name = value;
    } else if (Is(attr, u"familyname")) {
      product->m_familyName = value;
    } else if (Is(attr, u"version")) {
      product->m_version = value;
    } else if (Is(attr, u"maxversion")) {
      product->m_maxVersion = value;
    } else if (Is(attr, u"primary")) {
      product->m_primary = kxi::ReadBoolean(attr, name, value, messages);
    } else if (Is(attr, u"required")) {
      product->m_required = kxi::ReadBoolean(attr, name, value, messages);
    } else if (Is(attr, u"is-min-version-open")) {
      product->m_minVersionOpen = kxi::ReadBoolean(attr, name, value, messages);
    } else if (Is(attr, u"is-max-version-open")) {
      product->m_maxVersionOpen = kxi::ReadBoolean(attr, name, value, messages);
    } else if (Is(attr, u"platform")) {
      if (value.CompareNoCase(u"win") == 0)
        product->m_platform = extcode::kPlatformWin;
      else if (value.CompareNoCase(u"mac") == 0)
        product->m_platform = extcode::kPlatformMac;
      else
        messages.InvalidValue(attr, name, value, u"win,mac");
    } else if (Is(attr, u"bit")) {
      if (value.CompareNoCase(u"64") == 0)
        product->m_bit = extcode::kBit64;
      else if (value.CompareNoCase(u"32") == 0)
        product->m_bit = extcode::kBit32;
      else
        messages.InvalidValue(attr, name, value, u"32,64");
    } else {
      messages.UnknownAttribute(attr);
    }
  }
}

void CZorbExtensionXMLParser::ReadSignature(const char16_t* name, const char16_t** attributes) {
  if (Top() != &m_extension->m_signInfos) return;
  auto* signature = new CZorbExtensionSignInfo();
  m_extension->m_signInfos.m_children.push_back(signature);
  for (const char16_t* attr = GetFirstAttr(attributes); attr; attr = GetNextAttr()) {
    const CString value = TakeValue();
    if (Is(attr, u"name"))
      signature->m_name = value;
    else if (Is(attr, u"extensiontype"))
      signature->m_extensionType = value;
    else if (Is(attr, u"certificateType"))
      signature->m_certificateType = value;
    else if (Is(attr, u"publisher"))
      signature->m_publisher = value;
    else if (Is(attr, u"signed"))
      signature->m_signed = kxi::ReadBoolean(attr, name, value, Messages());
    else
      Messages().UnknownAttribute(attr);
  }
}

void CZorbExtensionXMLParser::ReadButton(const char16_t** attributes) {
  auto* button = new CZorbExtensionButton();
  AttachAndOpen(button);
  m_extension->m_buttonMap.push_back(button);
  for (const char16_t* attr = GetFirstAttr(attributes); attr; attr = GetNextAttr()) {
    const CString value = TakeValue();
    if (Is(attr, u"resid:label"))
      button->m_labelResId = value;
    else
      button->SetAttribute(attr, value.Get() ? value.Get() : u"");
  }
}

ChangeSetBuilder::Attributes CZorbExtensionXMLParser::AttributesOf(const char16_t** attributes) {
  return [this, attributes, first = true](const char16_t*& name, CString& value) mutable {
    name = first ? GetFirstAttr(attributes) : GetNextAttr();
    first = false;
    if (!name) return false;
    TakeValue(value);
    return true;
  };
}

bool CZorbExtensionXMLParser::ReadChangeElement(const char16_t* name, const char16_t** attributes) {
  const kxi::MessageReports reports(Messages());
  const ChangeSetBuilder builder(&reports);
  const cfgkind::SetKind* kind = nullptr;
  ChangeSetBuilder::Built built = builder.Set(name, AttributesOf(attributes), &kind);
  if (!built.notMine) {
    if (kind->help)
      m_extension->m_helpChanges.push_back(dynamic_cast<CZorbHelpChanges*>(built.object));
    else
      m_extension->m_configChanges.push_back(dynamic_cast<CZorbConfigChanges*>(built.object));
    Push(built.object);
    if (Is(name, u"configuration-changes") || Is(name, u"help-changes")) m_convertEnabled = true;
    return true;
  }
  built = builder.Change(name, Top(), AttributesOf(attributes));
  if (built.notMine) return false;
  if (built.opens) Push(built.object);
  return true;
}

bool CZorbExtensionXMLParser::ReadNode(const char16_t* name, const char16_t** attributes) {
  const kxi::MessageReports reports(Messages());
  const ChangeSetBuilder::Built built =
      ChangeSetBuilder(&reports).Node(name, Top(), AttributesOf(attributes));
  if (built.notMine) return false;
  if (Is(name, u"menu") || Is(name, u"menuitem"))
    if (auto* menu = dynamic_cast<CZorbExtensionMenuBase*>(built.object))
      m_extension->menuMap.push_back(menu);
  return true;
}

bool CZorbExtensionXMLParser::ReadHostNode(const char16_t** attributes) {
  const ChangeSetBuilder::Built built =
      ChangeSetBuilder(nullptr).Record(Top(), AttributesOf(attributes));
  if (built.notMine) return false;
  Push(built.object);
  m_hostNodeDepth = m_depth;
  m_hostNodeRecord = built.object;
  return true;
}

void CZorbExtensionXMLParser::ReadRemembered(const char16_t* name, const char16_t** attributes) {
  if (Is(name, u"comment")) {
    ReadComment();
    return;
  }
  // Nested as in the host's file (a removed menu keeps its items), with
  // its values as the host wrote them: no path rewrite, no resource lookup.
  const ChangeSetBuilder::Built built =
      ChangeSetBuilder(nullptr).Remembered(name, Top(), AttributesOf(attributes));
  if (built.notMine)
    ReadGeneric(name, attributes);
  else
    Push(built.object);
}

void CZorbExtensionXMLParser::ReadComment() {
  CZorbXmlObject* top = Top();
  if (!top) return;
  auto* comment = new CZorbXmlComment();
  top->m_children.push_back(comment);
  Push(comment);
  m_inComment = true;
}

void CZorbExtensionXMLParser::ReadGeneric(const char16_t* name, const char16_t** attributes) {
  auto* node = new CZorbXmlObject(name);
  AttachAndOpen(node);
  for (const char16_t* attr = GetFirstAttr(attributes); attr; attr = GetNextAttr()) {
    const CString value = TakeValue();
    node->SetAttribute(attr, value.Get() ? value.Get() : u"");
  }
}

void CZorbExtensionXMLParser::OnElementEnd(const char16_t* name) {
  if (!m_extension || !name) return;
  FlushText();
  --m_depth;
  if (m_depth == 0 && m_rootSeen) m_rootClosed = true;
  if (m_depth < m_hostNodeDepth) {
    // A record written well-formed holds its values escaped.
    if (m_hostNodeRecord) cfgdesc::UnescapeRecord(*m_hostNodeRecord);
    m_hostNodeRecord = nullptr;
    m_hostNodeDepth = 0;
  }
  if (m_hostNodeDepth > 0) {
    // Inside a record names mean nothing special: each element only closes.
    auto& open = m_extension->m_openElements;
    if (open.empty()) return;
    if (Is(name, u"comment") && dynamic_cast<CZorbXmlComment*>(open.back())) {
      m_inComment = false;
      open.pop_back();
      return;
    }
    CString tag;
    open.back()->GetTag(tag);
    if (tag.CompareNoCase(name) == 0) open.pop_back();
    return;
  }

  auto& stack = m_extension->m_openElements;
  switch (FoldedWord(name, kElementWords)) {
    case Word::kDescription:
      if (Top()) break;
      m_inDescription = false;
      return;
    case Word::kUIAccess:
      m_inUIAccess = false;
      return;
    case Word::kLicenseAgreement:
      m_inLicense = false;
      return;
    case Word::kDefaultLanguage:
      m_inDefaultLanguage = false;
      return;
    case Word::kComment:
      m_inComment = false;
      if (!stack.empty() && dynamic_cast<CZorbXmlComment*>(stack.back())) stack.pop_back();
      return;
    default:
      break;
  }
  if (stack.empty()) return;
  // Into a buffer kept for its room: every file entry's end comes here.
  stack.back()->GetTag(m_endTag);
  // Names compared as the case-blind comparison of texts compares them.
  if (Is(m_endTag.Get(), name)) stack.pop_back();
  if (Is(m_endTag.Get(), u"configuration-changes") || Is(m_endTag.Get(), u"help-changes"))
    m_convertEnabled = false;
}

// ---------------------------------------------------------------------------
// Character data

void CZorbExtensionXMLParser::OnCData(const char16_t* text, int length) {
  if (!m_extension || !text || length <= 0) return;
  if (m_inComment) {
    auto* comment = dynamic_cast<CZorbXmlComment*>(Top());
    if (!comment) return;
    const CString chunk(text, static_cast<uint32_t>(length));
    const int32_t end = chunk.Find(u"</");
    comment->m_comment += end >= 0 ? chunk.Left(end) : chunk;
    return;
  }
  if (m_inCDATA) {
    TakeText(CString(text, static_cast<uint32_t>(length)));
    return;
  }
  // The parser hands a text over in pieces (at every line end and entity);
  // it is trimmed as a whole, so "a & b" keeps its blanks. Blanks ahead of
  // a text would be trimmed away: they are not kept at all.
  if (m_pendingText.GetLength() == 0 && std::all_of(text, text + length, platform::iswspace))
    return;
  m_pendingText.Append(text, static_cast<uint32_t>(length));
}

void CZorbExtensionXMLParser::FlushText() {
  if (m_pendingText.GetLength() == 0) return;
  // Mostly the line end between two tags: trimmed, nothing is left to take.
  const std::u16string_view pending = View(m_pendingText);
  if (std::all_of(pending.begin(), pending.end(), platform::iswspace)) {
    m_pendingText.Empty();
    return;
  }
  CString text = Trimmed(m_pendingText);
  m_pendingText.Empty();
  TakeText(text);
}

void CZorbExtensionXMLParser::TakeText(CString chunk) {
  CZorbExtension& e = *m_extension;
  bool sectionEnd = false;
  if (m_inCDATA) {
    if (const int32_t at = chunk.Find(u"]]>"); at >= 0) {
      chunk = chunk.Left(at);
      sectionEnd = true;
    }
  }
  if (m_inDescription) {
    if (sectionEnd) m_inDescription = false;
    if (chunk.GetLength() == 0 || chunk.GetAt(0) != u'\n') chunk = Trimmed(chunk);
    e.m_description += chunk;
    return;
  }
  if (chunk.GetLength() == 0) return;
  if (m_inUIAccess) {
    if (sectionEnd) m_inUIAccess = false;
    e.m_uiAccess += chunk;
  } else if (m_inLicense) {
    if (sectionEnd) m_inLicense = false;
    e.m_licenseAgreement += chunk;
  } else if (m_inDefaultLanguage) {
    e.m_defaultLanguage += chunk;
  } else if (CZorbXmlObject* top = Top()) {
    top->m_text += chunk;
    top->m_isCData = m_inCDATA;
  }
}

void CZorbExtensionXMLParser::OnCDataSectionStart() {
  FlushText();
  m_inCDATA = true;
}

void CZorbExtensionXMLParser::OnCDataSectionEnd() {
  m_inCDATA = false;
}

// ---------------------------------------------------------------------------
// File entries

void CZorbExtensionXMLParser::AppendPossbileFilesFromDirectory(const char16_t* element,
                                                               const char16_t** attributes) {
  auto* list = dynamic_cast<CZorbExtensionFiles*>(Top());
  if (!list) return;
  const kxi::Messages messages = Messages();
  auto entry = std::make_unique<CZorbExtensionFile>();
  CString& value = m_entryValue;
  for (const char16_t* attr = GetFirstAttr(attributes); attr; attr = GetNextAttr()) {
    const Word word = FoldedWord(attr, kFileAttributeWords);
    // The texts every entry has go straight where they stay.
    if (word == Word::kSource || word == Word::kName) {
      TakeValue(entry->m_source);
      if (!IsNormalisedSource(entry->m_source)) entry->m_source = NormalisedSource(entry->m_source);
      continue;
    }
    if (word == Word::kDestination || word == Word::kLocation) {
      TakeValue(entry->m_destination);
      continue;
    }
    TakeValue(value);
    switch (word) {
      case Word::kFolder:
        entry->m_folder = value;
        break;
      case Word::kIsEmptyFolder:
        entry->m_isEmptyFolder = kxi::ReadBoolean(attr, element, value, messages) ? 1 : 0;
        break;
      case Word::kPlatform: {
        const CString w = value.Left(3);
        entry->m_platform = w.CompareNoCase(u"mac") == 0   ? extcode::kPlatformMac
                            : w.CompareNoCase(u"win") == 0 ? extcode::kPlatformWin
                                                           : extcode::kPlatformNone;
        break;
      }
      case Word::kFileType: {
        CString message;
        if (!entry->SetFileType(value, message)) messages.Error(message);
        break;
      }
      case Word::kShared:
        entry->m_shared = kxi::ReadBoolean(attr, element, value, messages) ? 1 : 0;
        break;
      case Word::kIsResourceFile:
        entry->m_isResourceFile = kxi::ReadBoolean(attr, element, value, messages);
        break;
      case Word::kSystemFile:
      case Word::kSystem:
        entry->m_systemFile = kxi::ReadBoolean(attr, element, value, messages);
        break;
      case Word::kActualPath:
        entry->m_actualPath = value;
        break;
      case Word::kWinExtension:
        entry->m_winExtension = value;
        break;
      case Word::kXmlLang:
        entry->m_language = value;
        break;
      case Word::kMinVersion:
        entry->m_minVersion = value;
        break;
      case Word::kMaxVersion:
        entry->m_maxVersion = value;
        break;
      case Word::kWbxsId:
        entry->m_wbxsId = value;
        break;
      case Word::kWbxsVersion:
        entry->m_wbxsVersion = value;
        break;
      default:
        messages.UnknownAttribute(attr);
        break;
    }
  }
  if (entry->m_language.GetLength() == 0) entry->m_language = list->m_language;
  if (entry->m_fileType == extcode::kFileTypeNone) entry->m_fileType = list->m_defaultFileType;

  // A source that climbs out of the package is never looked at on disk (the
  // load refuses it afterwards); nor is the package's own folder, nor a
  // folder reached through a link.
  // The description's folder, worked out once for all its entries.
  if (!m_baseKnown || m_baseOf != m_extension->m_path) {
    m_baseKnown = true;
    m_baseOf = m_extension->m_path;
    m_base = CZorbPath(m_extension->m_path).GetFolder();
  }
  const CString& base = m_base;
  // The source in colon form after that folder, put together in a buffer
  // kept for its room: most entries need it only for the tests below.
  CString& path = m_entryPath;
  const auto baseLength = static_cast<uint32_t>(base.GetLength());
  const auto sourceLength = static_cast<uint32_t>(entry->m_source.GetLength());
  path.Assign(base.Get(), baseLength, entry->m_source.Get(), sourceLength);
  SourceUnitsToColon(path.GetBuffer(static_cast<int32_t>(baseLength + sourceLength)) + baseLength,
                     sourceLength);
  path.ReleaseBuffer(static_cast<int32_t>(baseLength + sourceLength));
  const std::u16string_view source = View(path).substr(baseLength);
  // An empty folder a package's description lists as an item of its folder
  // entry is that item already: listed again, it would become a folder
  // entry of its own and land beside the folder it belongs in.
  const bool itemOfFolder = entry->m_isEmptyFolder != 0 && entry->m_folder.GetLength() > 0;
  bool folder = !itemOfFolder && !source.empty() &&
                source.find(u"..") == std::u16string_view::npos && baseLength > 0 &&
                FoldersOnTheWayExist(base, source);
  if (folder)
    folder = !ListedAsPlainFile(path) && !PlainFileAt(path) && CZorbOS::DirectoryExists(path) &&
             !ThroughLink(base, source);
  if (!folder) {
    list->m_children.push_back(entry.release());
    return;
  }

  CZorbTypedList<CZorbString> files;
  CZorbTypedList<CZorbString> folders;
  GetFileList(files, folders, path, base);
  appendFileObjectFromFolder(*entry, *list, files);
  appendFolderObjectFromFolder(*entry, *list, folders);
}

namespace {

// Whether the item at the colon path is known to be absent from a listing
// of its folder made in the look-up scope that runs.
bool AbsentFromListedFolder(const CString& colon) {
  const auto posix = platform::colonToPosix(View(colon));
  if (!posix) return false;
  const size_t slash = posix->rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 >= posix->size()) return false;
  return platform::absentInScopedListing(posix->substr(0, slash), posix->substr(slash + 1));
}

}  // namespace

namespace {

// The POSIX form of a colon path's last component as the conversion of the
// whole path gives it; none where the whole path must be converted.
std::optional<std::string> PosixName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u".." ||
      name.find(u'\0') != std::u16string_view::npos)
    return std::nullopt;
  // Most names are ASCII, whose units are their bytes.
  std::string ascii(name.size(), '\0');
  size_t i = 0;
  for (; i < name.size() && name[i] < 0x80; ++i)
    ascii[i] = name[i] == u'/' ? ':' : static_cast<char>(name[i]);
  if (i == name.size()) return ascii;
  std::optional<std::string> posix = platform::utf16ToUtf8(name);
  if (posix)
    for (char& unit : *posix)
      if (unit == '/') unit = ':';
  return posix;
}

}  // namespace

namespace {

bool ByName(const platform::RawDirEntry& a, const platform::RawDirEntry& b) {
  return a.name < b.name;
}

}  // namespace

bool CZorbExtensionXMLParser::ListedAsPlainFile(const CString& path) {
  // The folder's POSIX path is worked out once for the entries that follow
  // one another in it; only the name is converted for the others.
  const std::u16string_view colon = View(path);
  const size_t cut = colon.rfind(u':');
  std::string converting;
  const std::string* folderPath = &m_lastPosixFolder;
  ListedFolder* listed = m_lastListed;
  std::string name;
  std::optional<std::string> converted;
  if (cut != std::u16string_view::npos && listed && !m_lastColonFolder.empty() &&
      SameUnits(colon.substr(0, cut), m_lastColonFolder))
    converted = PosixName(colon.substr(cut + 1));
  if (converted) {
    name = std::move(*converted);
  } else {
    const auto posix = platform::colonToPosix(colon);
    if (!posix) return false;
    const size_t slash = posix->rfind('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= posix->size()) return false;
    converting = posix->substr(0, slash);
    folderPath = &converting;
    name = posix->substr(slash + 1);
    listed = &m_listedFolders[converting];
    // Kept only where the path splits the same way in both forms.
    m_lastListed = nullptr;
    if (cut != std::u16string_view::npos && PosixName(colon.substr(cut + 1)) == name) {
      m_lastColonFolder = colon.substr(0, cut);
      m_lastPosixFolder = converting;
      m_lastListed = listed;
    }
  }
  ListedFolder& folder = *listed;
  if (!folder.listed) {
    // A folder with one source is looked at through that source alone.
    if (++folder.asked < 2) return false;
    folder.listed = true;
    if (platform::fileSystem().listDirectory(*folderPath, folder.entries) != 0) {
      folder.entries.clear();
      return false;
    }
    std::sort(folder.entries.begin(), folder.entries.end(), ByName);
  }
  // Only a name listed as spelled, and listed as a plain file, is told;
  // another spelling, or a kind the listing does not give, is looked at.
  const auto found =
      std::lower_bound(folder.entries.begin(), folder.entries.end(), name,
                       [](const platform::RawDirEntry& entry, const std::string& wanted) {
                         return entry.name < wanted;
                       });
  return found != folder.entries.end() && found->name == name && found->type == DT_REG;
}

bool CZorbExtensionXMLParser::FoldersOnTheWayExist(const CString& base, std::u16string_view parts) {
  // A source below a folder that is not there is no folder either. The
  // entries of a description mostly share a few folders, which a store of
  // installed descriptions lacks: each is looked up once a load.
  // The entries of one folder come one after another: the folders of the
  // one before are known to be there.
  const size_t last = parts.rfind(u':');
  if (last == std::u16string_view::npos) return true;
  if (m_lastFoldersThere && SameUnits(parts.substr(0, last), m_lastFolders)) return true;
  m_lastFoldersThere = false;
  for (size_t colon = parts.find(u':'); colon != std::u16string_view::npos;
       colon = parts.find(u':', colon + 1)) {
    // The key is built in a buffer kept for its room: an entry's folders
    // are mostly known already, and then nothing is allocated.
    m_folderKey.assign(parts.substr(0, colon));
    auto at = m_folderExists.find(m_folderKey);
    if (at == m_folderExists.end()) {
      at = m_folderExists.emplace(m_folderKey, false).first;
      const CString path =
          base + CString(at->first.data(), static_cast<uint32_t>(at->first.size()));
      // A load lists the store once; a name it does not hold needs no look-up.
      at->second = !AbsentFromListedFolder(path) && CZorbOS::DirectoryExists(path);
    }
    if (!at->second) return false;
  }
  m_lastFolders.assign(parts.substr(0, last));
  m_lastFoldersThere = true;
  return true;
}

void CZorbExtensionXMLParser::GetFileList(CZorbTypedList<CZorbString>& files,
                                          CZorbTypedList<CZorbString>& folders,
                                          const CString& folder, const CString& base) {
  if (!CZorbOS::DirectoryExists(folder)) return;
  const auto relative = [&base](const CString& path, CZorbTypedList<CZorbString>& to) {
    if (path.GetLength() <= base.GetLength() || path.Left(base.GetLength()) != base) return;
    // A listed name keeps its ":" (the colon path holds it as "/"): only
    // the folder levels become "/".
    std::u16string part(View(path).substr(static_cast<size_t>(base.GetLength())));
    for (char16_t& ch : part) ch = ch == u':' ? u'/' : ch == u'/' ? u':' : ch;
    to.push_back(CZorbString(CString(part.data(), static_cast<uint32_t>(part.size()))));
  };

  // Depth first in listing order, without recursion: a folder's entries are
  // read whole before they are visited.
  struct Listed {
    CString path;
    bool folder;
  };
  struct Frame {
    std::vector<Listed> entries;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  const auto list = [&](const CString& path) {
    Frame frame;
    CZorbFileFinder finder;
    CString pattern = path;
    pattern += u":*.*";
    for (bool found = finder.FindFirst(pattern); found; found = finder.FindNext()) {
      const char16_t* name = finder.GetFileName();
      if (Is(name, u".") || Is(name, u"..") || platform::wcscmp(name, u".DS_Store") == 0) continue;
      CString child = path;
      child += u':';
      child += name;
      // A link to a folder is neither entered nor listed: it may lead
      // anywhere, back into the package too.
      if (!finder.IsFolder() && CZorbOS::IsFileSymbolicLink(child) &&
          CZorbOS::DirectoryExists(child))
        continue;
      frame.entries.push_back({child, finder.IsFolder()});
    }
    if (finder.m_error) {
      m_errors.push_back(CZorbString(extxml::FormatMessage(msg::kFolderNotReadable, path)));
      return;
    }
    if (frame.entries.empty()) {
      relative(path, folders);
      return;
    }
    stack.push_back(std::move(frame));
  };

  list(folder);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.entries.size()) {
      stack.pop_back();
      continue;
    }
    const Listed item = top.entries[top.next++];
    if (item.folder)
      list(item.path);  // may grow the stack: top is not used again
    else
      relative(item.path, files);
  }
}

CString CZorbExtensionXMLParser::SourceToColon(const CString& source) {
  // Mapped in a copy of the text itself: a source is read for every entry.
  CString path = source;
  const int32_t length = source.GetLength();
  if (length == 0) return path;
  SourceUnitsToColon(path.GetBuffer(length), static_cast<size_t>(length));
  path.ReleaseBuffer(length);
  return path;
}

void CZorbExtensionXMLParser::SourceUnitsToColon(char16_t* units, size_t count) {
  const std::u16string_view in(units, count);
  const bool onDisk = in.find(u'/') != std::u16string_view::npos;
  for (size_t i = 0; i < count; ++i) {
    const char16_t ch = units[i];
    if (ch == u'/' || ch == u'\\' || ch == u'\u00A5')
      units[i] = u':';
    else if (ch == u':' && onDisk)
      units[i] = u'/';
  }
}

void CZorbExtensionXMLParser::appendFileObjectFromFolder(const CZorbExtensionFile& entry,
                                                         CZorbExtensionFiles& list,
                                                         const CZorbTypedList<CZorbString>& paths) {
  for (const CZorbString& path : paths) AppendClone(entry, list, path, false);
}

void CZorbExtensionXMLParser::appendFolderObjectFromFolder(
    const CZorbExtensionFile& entry, CZorbExtensionFiles& list,
    const CZorbTypedList<CZorbString>& paths) {
  for (const CZorbString& path : paths) AppendClone(entry, list, path, true);
}
