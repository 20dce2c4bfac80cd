#include "config/CZorbMenusXMLParser.h"

#include <array>
#include <bitset>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "config/CZorbExtensionAction.h"
#include "config/CZorbExtensionMenu.h"
#include "config/CZorbExtensionMenuBar.h"
#include "config/CZorbExtensionMenuItem.h"
#include "config/CZorbExtensionMenuSeparator.h"
#include "config/CZorbExtensionServerFormat.h"
#include "config/CZorbExtensionShortcut.h"
#include "config/CZorbExtensionShortcutList.h"
#include "config/CZorbExtensionTool.h"
#include "config/CZorbMenusXmlFile.h"
#include "config/ConfigNodeTable.h"
#include "config/ConfigXml.h"
#include "config/HostSource.h"
#include "config/XmlMarkupScanner.h"
#include "platform/os/XmlEscape.h"
#include "platform/widechar/WideChar.h"

namespace {

struct Replacement {
  const char16_t* find;
  const char16_t* with;
};

constexpr std::u16string_view kWordDynamic = u"dynamic";

// The pre-pass, in order. Rows 1 to 8 escape what expat would refuse; the
// rest repair single broken lines of known host files. Then the bare word
// dynamic of a start tag gets a value (GiveDynamicAValue).
constexpr Replacement kPrePass[] = {
    {u"&", platform::xmlEntity(u'&')},
    {u"<%", u"&lt;%"},
    {u"%>", u"%&gt;"},
    {u"+<", u"+&lt;"},
    {u"+>", u"+&gt;"},
    {u"/>;", u"/>"},
    {u"'<!--'", u"'&lt;!--'"},
    {u"'-->'", u"'--&gt;'"},
    {u") />", u" />"},
    {u")\t/>", u" />"},
    {u"<menu name=\"_Window\" id=\"LWMenu_MainSite_Window\"/>",
     u"<menu name=\"_Window\" id=\"LWMenu_MainSite_Window\">"},
    {u"Titles.htm\"  id=\"LWMenu_MainSite_Window\">",
     u"Titles.htm\"  id=\"LWMenu_MainSite_Window\" />"},
    {u"command=\"lw.getDocumentDOM().editAttribute('ID')\"\"",
     u"command=\"lw.getDocumentDOM().editAttribute('ID')\""},
    {u"<menu name=\"Form O_bject\" id=\"LWMenu_Insert_FormObject\" />",
     u"<menu name=\"Form O_bject\" id=\"LWMenu_Insert_FormObject\" >"},
    {u"<menu name=\"Frame_s\" id=\"LWMenu_Insert_Frames\" />",
     u"<menu name=\"Frame_s\" id=\"LWMenu_Insert_Frames\" >"},
    {u"<menu name=\"_Media\" id=\"LWMenu_Insert_Media\" />",
     u"<menu name=\"_Media\" id=\"LWMenu_Insert_Media\" >"},
    {u"<menu name=\"_Head\" id=\"LWMenu_Insert_Head\" />",
     u"<menu name=\"_Head\" id=\"LWMenu_Insert_Head\" >"},
    {u"<menu name=\"_Characters\" id=\"LWMenu_Insert_Characters\" />",
     u"<menu name=\"_Characters\" id=\"LWMenu_Insert_Characters\" >"},
    {u"\"\"Enregis_trer la carte du site,,,\"\"", u"\"Enregis_trer la carte du site,,,\""},
    {u"*#\"\t\" strNamedFormat=", u"*#\"\tstrNamedFormat="},
};

// What expat hands over raw keeps the escapes of rows 1 to 8; undone in
// reverse order, they give back the source's text.
constexpr Replacement kRestore[] = {
    {u"'--&gt;'", u"'-->'"}, {u"'&lt;!--'", u"'<!--'"}, {u"+&gt;", u"+>"}, {u"+&lt;", u"+<"},
    {u"%&gt;", u"%>"},       {u"&lt;%", u"<%"},         {u"&amp;", u"&"},
};

bool Is(const char16_t* name, const char16_t* expected) {
  // Most names differ from the one asked for in their first unit: two ASCII
  // ones that differ in more than case decide it without the call.
  if (name && expected) {
    const char16_t a = *name;
    const char16_t b = *expected;
    if (a < 0x80 && b < 0x80 && (a | 0x20) != (b | 0x20)) return false;
  }
  return cfgxml::NameIs(name, expected);
}

// Where an element's node goes in a menus file.
enum class Place {
  kTopLevel,   // menubars and formats sections: the file's top level; opened
  kContainer,  // menus, lists, tools: the open container, else the file; opened
  kInside,     // items, formats, separators: the open container, else dropped
  kInList,     // shortcuts: an open shortcut list, else dropped
  kInTool,     // actions: an open tool, else dropped
};

// By the node's kind, which its table names (a new node is of the kind
// itself, never derived from it).
Place PlaceOf(const CZorbXmlObject* node, const cfgnode::Table* table) {
  if (table == &CZorbExtensionMenuBar::AttributeTable()) return Place::kTopLevel;
  if (table == &CZorbExtensionMenu::AttributeTable() ||
      table == &CZorbExtensionTool::AttributeTable() ||
      table == &CZorbExtensionShortcutList::AttributeTable())
    return Place::kContainer;
  if (table == &CZorbExtensionShortcut::AttributeTable())
    return typeid(*node) == typeid(CZorbExtensionAction) ? Place::kInTool : Place::kInList;
  return Place::kInside;
}

}  // namespace

CZorbMenusXMLParser::CZorbMenusXMLParser(CZorbMenusXmlFile* file) : m_file(file) {}

CZorbMenusXMLParser::~CZorbMenusXMLParser() = default;

namespace {

constexpr size_t kPrePassRows = sizeof kPrePass / sizeof *kPrePass;

// Each row is looked for at its anchor, the unit of it that is rarest in
// host files (the first of these it holds, else its first): most units of
// a line anchor no row, and the rest only a few.
constexpr std::u16string_view kAnchors = u"&%+;!,#*-WTFI)";

struct PrePassIndex {
  struct Anchored {
    uint8_t row;
    uint8_t offset;  // of the anchor in the row
  };
  PrePassIndex() {
    for (size_t row = 0; row < kPrePassRows; ++row) {
      const std::u16string_view find = kPrePass[row].find;
      lengths[row] = find.size();
      size_t offset = 0;
      for (const char16_t anchor : kAnchors)
        if (const size_t at = find.find(anchor); at != std::u16string_view::npos) {
          offset = at;
          break;
        }
      byAnchor[find[offset]].push_back({static_cast<uint8_t>(row), static_cast<uint8_t>(offset)});
      anchors[find[offset]] = true;
    }
    // The bare word dynamic is looked for in the same scan.
    byAnchor[u'y'].push_back({static_cast<uint8_t>(kPrePassRows), 1});
    anchors[u'y'] = true;
    lengths[kPrePassRows] = kWordDynamic.size();
  }
  static const char16_t* Text(size_t row) {
    return row < kPrePassRows ? kPrePass[row].find : kWordDynamic.data();
  }
  std::array<bool, 128> anchors{};
  std::array<std::vector<Anchored>, 128> byAnchor;
  std::array<size_t, kPrePassRows + 1> lengths{};
};

const PrePassIndex& Index() {
  static const PrePassIndex index;
  return index;
}

// The rows of the pre-pass that stand in text; with dynamic, also whether
// the word dynamic does.
std::bitset<kPrePassRows> FindPrePassRows(const char16_t* text, size_t n, bool* dynamic = nullptr) {
  const PrePassIndex& index = Index();
  std::bitset<kPrePassRows + 1> found;
  for (size_t i = 0; i < n; ++i) {
    const char16_t ch = text[i];
    if (ch >= 128 || !index.anchors[ch]) continue;
    for (const PrePassIndex::Anchored& anchored : index.byAnchor[ch]) {
      const size_t k = index.lengths[anchored.row];
      if (i < anchored.offset || found.test(anchored.row)) continue;
      const size_t at = i - anchored.offset;
      if (n - at >= k &&
          std::char_traits<char16_t>::compare(text + at, PrePassIndex::Text(anchored.row), k) == 0)
        found.set(anchored.row);
    }
  }
  if (dynamic) *dynamic = found.test(kPrePassRows);
  found.reset(kPrePassRows);
  return std::bitset<kPrePassRows>(found.to_ullong());
}

// Makes the replacements of the rows found in line, in order. Once a
// replacement has changed the line, the later rows are looked for in the
// changed line by one scan again.
void ApplyPrePass(std::bitset<kPrePassRows> found, CString& line) {
  const auto scan = [&] {
    return FindPrePassRows(line.Get(), static_cast<size_t>(line.GetLength()));
  };
  for (size_t row = 0; row < kPrePassRows && found.any(); ++row) {
    if (!found.test(row)) continue;
    line.Replace(kPrePass[row].find, kPrePass[row].with);
    // An escaped ampersand makes no row and unmakes none but its own (no
    // other row holds "&" or starts or ends within "&amp;"): the rows found
    // stand. After any other row the line is looked at again.
    if (row != 0) found = scan();
    // Rows already done are not done again.
    for (size_t done = 0; done <= row; ++done) found.reset(done);
  }
}

}  // namespace

int CZorbMenusXMLParser::OnPreProcessLine(CString& line) const {
  // One scan finds the rows the line holds; only those are replaced.
  if (line.GetLength() == 0) return 0;
  ApplyPrePass(FindPrePassRows(line.Get(), static_cast<size_t>(line.GetLength())), line);
  GiveDynamicAValue(line);
  return 0;
}

int CZorbMenusXMLParser::PreProcessLineInto(std::u16string_view source, bool cdata,
                                            CString& scratch, std::u16string& text) const {
  if (cdata || source.empty())
    return CZorbXMLParser::PreProcessLineInto(source, cdata, scratch, text);
  // Most lines need no repair, or only their ampersands escaped: they go
  // into text without the copies through scratch.
  bool dynamic = false;
  const std::bitset<kPrePassRows> found = FindPrePassRows(source.data(), source.size(), &dynamic);
  if (found.none()) {
    AppendGivingDynamicAValue(source, text, dynamic);
    return 0;
  }
  if (found.count() == 1 && found.test(0)) {
    m_escaped.clear();
    for (size_t at = 0;;) {
      const size_t amp = source.find(u'&', at);
      m_escaped.append(source.substr(at, amp - at));
      if (amp == std::u16string_view::npos) break;
      m_escaped.append(platform::xmlEntity(u'&'));
      at = amp + 1;
    }
    AppendGivingDynamicAValue(m_escaped, text, dynamic);
    return 0;
  }
  scratch.Assign(source.data(), static_cast<uint32_t>(source.size()));
  ApplyPrePass(found, scratch);
  if (scratch.GetLength() > 0)
    AppendGivingDynamicAValue(
        std::u16string_view(scratch.Get(), static_cast<size_t>(scratch.GetLength())), text, true);
  return 0;
}

int CZorbMenusXMLParser::OnPreProcessCDATALine(CString& line) const {
  // A line with a section is left as it is; the markup around it still
  // counts for the lines after it.
  const std::u16string_view in(line.Get(), static_cast<size_t>(line.GetLength()));
  for (size_t i = m_scan.NextStop(in, 0); i < in.size(); i = m_scan.NextStop(in, i))
    i += m_scan.Step(in, i);
  return 0;
}

void CZorbMenusXMLParser::GiveDynamicAValue(CString& line) const {
  const std::u16string_view in(line.Get(), static_cast<size_t>(line.GetLength()));
  std::u16string out;
  AppendGivingDynamicAValue(in, out, true);
  if (out != in) line.Assign(out.data(), static_cast<uint32_t>(out.size()));
}

void CZorbMenusXMLParser::AppendGivingDynamicAValue(std::u16string_view in, std::u16string& out,
                                                    bool holdsWord) const {
  // The scanner jumps from one place where the markup may change to the
  // next; only the stretches inside a start tag can hold the word.
  const bool any = holdsWord && in.find(kWordDynamic) != std::u16string_view::npos;
  size_t copied = 0;  // in's units before this are in out already
  for (size_t i = 0; i < in.size();) {
    const size_t stop = m_scan.NextStop(in, i);
    if (any && m_scan.state() == XmlMarkupScanner::State::kStartTag) {
      // The word holds no quote and no ">": it lies wholly before stop.
      const std::u16string_view tag = in.substr(0, stop);
      for (size_t at = tag.find(kWordDynamic, i); at != std::u16string_view::npos;
           at = tag.find(kWordDynamic, at)) {
        if (!XmlMarkupScanner::AttributeAt(in, at, kWordDynamic)) {
          ++at;
          continue;
        }
        // The word alone, not a name with a value; the tabs around it
        // become blanks, as the hosts' own repair wrote it.
        size_t next = at + kWordDynamic.size();
        while (next < in.size() && (in[next] == u' ' || in[next] == u'\t')) ++next;
        if (next < in.size() && in[next] == u'=') {
          at = next;
          continue;
        }
        out.append(in.substr(copied, at - copied));
        if (at > copied && in[at - 1] == u'\t') out.back() = u' ';
        out += u"dynamic=\"true\"";
        at += kWordDynamic.size();
        if (at < in.size() && in[at] == u'\t') {
          out += u' ';
          ++at;
        }
        copied = at;
      }
    }
    if (stop >= in.size()) break;
    i = stop + m_scan.Step(in, stop);
  }
  out.append(in.substr(copied));
}

void CZorbMenusXMLParser::RestoreRawText(CString& text) {
  // Every escape of the pre-pass holds an ampersand.
  if (text.Find(u'&') < 0) return;
  for (const Replacement& row : kRestore) text.Replace(row.find, row.with);
}

const char16_t* CZorbMenusXMLParser::GetValue() {
  const char16_t* value = CZorbXMLParser::GetValue();
  if (!value) return nullptr;
  // Most values hold no double quote: they are used as they stand.
  const char16_t* quote = value;
  while (*quote && *quote != u'"') ++quote;
  if (!*quote) return value;
  m_convertBuffer = value;
  m_convertBuffer.Replace(u'"', u'\'');
  return m_convertBuffer.Get() ? m_convertBuffer.Get() : u"";
}

CZorbXmlObject* CZorbMenusXMLParser::Top() const {
  if (!m_file || m_file->m_openElements.empty()) return nullptr;
  return m_file->m_openElements.back();
}

void CZorbMenusXMLParser::AppendToTopOrFile(CZorbXmlObject* node) {
  CZorbXmlObject* parent = Top();
  (parent ? parent : m_file)->m_children.push_back(node);
}

void CZorbMenusXMLParser::OnElementStart(const char16_t* name, const char16_t** attrs) {
  CZorbXmlObject* made = Open(name, attrs);
  if (m_reading) m_reading->Opened(*this, made);
}

CZorbXmlObject* CZorbMenusXMLParser::Open(const char16_t* name, const char16_t** attrs) {
  m_justStarted = nullptr;
  if (!m_file || !name) return nullptr;
  if (Is(name, u"menus")) {
    ReadAttributes(attrs, [&](const char16_t* attr, const char16_t* value) {
      if (Is(attr, u"xmlns:QQString")) m_xmlns = value;
    });
    // What came before the root is written before it again.
    if (m_prologCount < 0) m_prologCount = static_cast<int32_t>(m_file->m_children.size());
    return nullptr;
  }
  // A host node is a change's own record, never part of a menus file.
  if (Is(name, u"host-node")) return nullptr;
  const cfgnode::Table* table = nullptr;
  std::unique_ptr<CZorbXmlObject> node(cfgnode::CreateNode(name, table));
  if (!node) return nullptr;

  CZorbXmlObject* top = Top();
  CZorbXmlObject* parent = nullptr;
  const Place place = PlaceOf(node.get(), table);
  switch (place) {
    case Place::kTopLevel:
      parent = m_file;
      break;
    case Place::kContainer:
      parent = top ? top : m_file;
      break;
    case Place::kInside:
      parent = top;
      break;
    case Place::kInList:
      parent = dynamic_cast<CZorbExtensionShortcutList*>(top);
      break;
    case Place::kInTool:
      parent = dynamic_cast<CZorbExtensionTool*>(top);
      break;
  }
  if (!parent) return nullptr;

  if (table)
    ReadAttributes(attrs, [&](const char16_t* attr, const char16_t* value) {
      cfgnode::ReadAttribute(*table, *node, attr, value);
    });
  CZorbXmlObject* placed = node.release();
  parent->m_children.push_back(placed);
  // An empty-element tag, with or without white space before "/>", is
  // written back as it stands.
  const std::u16string_view tag = CurrentMarkup();
  if (tag.size() >= 3 && tag.substr(tag.size() - 2) == u"/>") {
    placed->m_emptyForm = platform::iswspace(tag[tag.size() - 3])
                              ? CZorbXmlObject::EmptyForm::kSpaced
                              : CZorbXmlObject::EmptyForm::kTight;
    if (m_firstEmptyForm == CZorbXmlObject::EmptyForm::kUnread && place != Place::kTopLevel &&
        place != Place::kContainer)
      m_firstEmptyForm = placed->m_emptyForm;
  } else {
    m_justStarted = placed;
  }
  if (place == Place::kTopLevel || place == Place::kContainer)
    m_file->m_openElements.push_back(placed);
  return placed;
}

template <class Handle>
void CZorbMenusXMLParser::ReadAttributes(const char16_t** attrs, const Handle& handle) {
  for (const char16_t* attr = GetFirstAttr(attrs); attr; attr = GetNextAttr())
    handle(attr, GetValue());
}

void CZorbMenusXMLParser::OnElementEnd(const char16_t* name) {
  if (m_justStarted && !CurrentMarkup().empty())
    m_justStarted->m_emptyForm = CZorbXmlObject::EmptyForm::kPair;
  m_justStarted = nullptr;
  CloseContainer(name);
  // Noted once the element is whole, its form too.
  if (m_reading) m_reading->Closed(*this);
}

void CZorbMenusXMLParser::CloseContainer(const char16_t* name) {
  if (!m_file || !name || m_file->m_openElements.empty()) return;
  for (const char16_t* container :
       {u"menubar", u"formats", u"menu", u"shortcutlist", u"snippets", u"tool"})
    if (Is(name, container)) {
      m_file->m_openElements.pop_back();
      return;
    }
}

void CZorbMenusXMLParser::OnCData(const char16_t*, int) {
  m_justStarted = nullptr;
}

void CZorbMenusXMLParser::OnCDataSectionStart() {
  m_justStarted = nullptr;
}

void CZorbMenusXMLParser::OnComment(const char16_t* text) {
  m_justStarted = nullptr;
  if (!m_file) return;
  auto* comment = new CZorbXmlComment(text);
  cfgxml::Trim(comment->m_comment);
  RestoreRawText(comment->m_comment);
  AppendToTopOrFile(comment);
  if (m_reading) m_reading->Leaf(*this, comment);
}

void CZorbMenusXMLParser::OnDefault(const char16_t* text, int length) {
  m_justStarted = nullptr;
  if (!m_file) return;
  const bool wasEmpty = m_markup.pending.GetLength() == 0;
  CString markup;
  const bool done = m_markup.Take(text, length, markup);
  CZorbXmlMisc* made = nullptr;
  if (done) {
    RestoreRawText(markup);
    made = new CZorbXmlMisc(markup.Get());
    AppendToTopOrFile(made);
  }
  if (m_reading)
    m_reading->MarkupPiece(*this, wasEmpty && (done || m_markup.pending.GetLength() > 0), made);
}
