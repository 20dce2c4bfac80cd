#include "config/HostSource.h"

#include <typeinfo>
#include <utility>
#include <vector>

#include "config/CZorbExtensionAction.h"
#include "config/CZorbExtensionMenu.h"
#include "config/CZorbExtensionShortcut.h"
#include "config/CZorbExtensionShortcutList.h"
#include "config/CZorbExtensionTool.h"
#include "config/CZorbGenericXMLParser.h"
#include "config/CZorbGenericXmlFile.h"
#include "config/CZorbMenusXMLParser.h"
#include "config/CZorbMenusXmlFile.h"
#include "config/ConfigNodeTable.h"

namespace {

bool IsLineEnd(char16_t ch) {
  return ch == u'\r' || ch == u'\n';
}

bool IsWhite(char16_t ch) {
  return ch == u' ' || ch == u'\t' || IsLineEnd(ch);
}

// Reads text as the reader reads a host file; null when it does not parse.
std::unique_ptr<CZorbXmlObject> ReadText(HostSource::Reader reader, const std::u16string& text,
                                         HostReading& reading) {
  static constexpr char16_t kName[] = u"a host file's text";
  int result = -1;
  if (reader == HostSource::Reader::kMenus) {
    auto file = std::make_unique<CZorbMenusXmlFile>();
    {
      CZorbMenusXMLParser parser(file.get());
      parser.m_reading = &reading;
      parser.KeepSource(true);
      result = parser.ParseSource(kName, text, true);
    }
    file->m_openElements.clear();
    if (result == 0) return file;
    return nullptr;
  }
  auto file = std::make_unique<CZorbGenericXmlFile>();
  {
    CZorbGenericXMLParser parser(file.get());
    parser.m_reading = &reading;
    parser.KeepSource(true);
    result = parser.ParseSource(kName, text, false);
  }
  file->m_openElements.clear();
  if (result == 0) return file;
  return nullptr;
}

// Detaches a node's children while it is written without them.
class WithoutChildren {
 public:
  explicit WithoutChildren(const CZorbXmlObject& node) : m_node(const_cast<CZorbXmlObject&>(node)) {
    m_children.swap(m_node.m_children);
  }
  ~WithoutChildren() { m_children.swap(m_node.m_children); }
  WithoutChildren(const WithoutChildren&) = delete;
  WithoutChildren& operator=(const WithoutChildren&) = delete;

 private:
  CZorbXmlObject& m_node;
  CZorbTypedList<CZorbXmlObject*> m_children;
};

CString OwnPart(const CZorbXmlObject& node, const HostSource::Writer& write) {
  CString out;
  WithoutChildren bare(node);
  write(node, out);
  return out;
}

// The subtree as write writes it with every element without content in
// one form: a record does not keep the form, and a save gives forms to
// nodes without one.
CString AnyForm(const CZorbXmlObject& node, const HostSource::Writer& write) {
  std::vector<std::pair<CZorbXmlObject*, CZorbXmlObject::EmptyForm>> forms;
  std::vector<CZorbXmlObject*> pending{&const_cast<CZorbXmlObject&>(node)};
  while (!pending.empty()) {
    CZorbXmlObject* next = pending.back();
    pending.pop_back();
    forms.emplace_back(next, next->m_emptyForm);
    next->m_emptyForm = CZorbXmlObject::EmptyForm::kSpaced;
    for (CZorbXmlObject* child : next->m_children)
      if (child) pending.push_back(child);
  }
  CString out;
  try {
    write(node, out);
  } catch (...) {
    for (const auto& [at, form] : forms) at->m_emptyForm = form;
    throw;
  }
  for (const auto& [at, form] : forms) at->m_emptyForm = form;
  return out;
}

// Where the blank lines right before the line that starts at at start.
size_t LeadBegin(const std::u16string& text, size_t at) {
  size_t pos = at;
  while (pos > 0 && IsLineEnd(text[pos - 1])) {
    size_t contentEnd = pos - 1;
    if (text[contentEnd] == u'\n' && contentEnd > 0 && text[contentEnd - 1] == u'\r') --contentEnd;
    size_t start = contentEnd;
    while (start > 0 && !IsLineEnd(text[start - 1])) --start;
    for (size_t i = start; i < contentEnd; ++i)
      if (!IsWhite(text[i])) return pos;
    pos = start;
  }
  return pos;
}

}  // namespace

HostSource::HostSource(Reader reader) : m_reader(reader) {}

namespace {

size_t CountNodes(const CZorbXmlObject& node) {
  size_t count = 0;
  std::vector<const CZorbXmlObject*> pending{&node};
  while (!pending.empty()) {
    const CZorbXmlObject* next = pending.back();
    pending.pop_back();
    ++count;
    for (const CZorbXmlObject* child : next->m_children)
      if (child) pending.push_back(child);
  }
  return count;
}

// Whether text, read as a host file's reader reads it, is node's text: one
// node of node's kind and tag, with as many nodes below it. (The store's
// copy of a node need not keep all a reader made of it, so the nodes are
// not compared further; the text must not bring in more than the node.)
bool ReadsAs(const std::u16string& text, const CZorbXmlObject& node, HostSource::Reader reader) {
  // An item, a shortcut or an action is read only inside its container.
  std::u16string wrapper;
  if (reader == HostSource::Reader::kGeneric)
    wrapper = u"host-fragment";
  else if (typeid(node) == typeid(CZorbExtensionAction))
    wrapper = u"tool";
  else if (dynamic_cast<const CZorbExtensionShortcut*>(&node))
    wrapper = u"shortcutlist";
  else if (!dynamic_cast<const CZorbExtensionMenu*>(&node) &&
           !dynamic_cast<const CZorbExtensionShortcutList*>(&node) &&
           !dynamic_cast<const CZorbExtensionTool*>(&node))
    wrapper = u"menu";
  std::u16string wrapped;
  if (!wrapper.empty()) wrapped += u"<" + wrapper + u">\r";
  wrapped += text;
  if (!wrapper.empty()) wrapped += u"\r</" + wrapper + u">\r";
  HostReading notes;
  const std::unique_ptr<CZorbXmlObject> file = ReadText(reader, wrapped, notes);
  if (!file) return false;
  const CZorbXmlObject* holder = file.get();
  if (!wrapper.empty()) {
    if (holder->m_children.size() != 1 || !holder->m_children.front()) return false;
    holder = holder->m_children.front();
  }
  if (holder->m_children.size() != 1 || !holder->m_children.front()) return false;
  const CZorbXmlObject& read = *holder->m_children.front();
  CString tag;
  CString readTag;
  node.GetTag(tag);
  read.GetTag(readTag);
  return typeid(read) == typeid(node) && tag.CompareNoCase(readTag) == 0 &&
         CountNodes(read) == CountNodes(node);
}

}  // namespace

void HostSource::Attach(CZorbXmlObject& node, std::u16string text) {
  const Reader reader = ReaderOf(node);
  if (!ReadsAs(text, node, reader)) return;
  auto source = std::make_shared<HostSource>(reader);
  source->m_fragment = true;
  source->m_text = std::move(text);
  source->m_fragmentNode = AnyForm(node, WriterFor(reader));
  node.m_source = std::move(source);
  node.m_sourceIndex = 1;
}

std::u16string HostSource::IndentAt(size_t at) const {
  size_t end = at;
  while (end < m_text.size() && (m_text[end] == u' ' || m_text[end] == u'\t')) ++end;
  return m_text.substr(at, end - at);
}

size_t HostSource::LeadBeginAt(size_t at) const {
  return LeadBegin(m_text, at);
}

const HostSource::Reading& HostSource::Read() {
  if (m_reading) return *m_reading;
  m_reading = std::make_unique<Reading>();
  Reading& reading = *m_reading;
  reading.nodes.push_back(nullptr);
  reading.parents.push_back(-1);
  Span root;
  root.end = root.tailBegin = m_text.size();
  root.whole = root.split = true;
  reading.spans.push_back(root);
  HostReading notes;
  notes.m_reading = &reading;
  reading.file = ReadText(m_reader, m_text, notes);
  if (!reading.file) return reading;

  // Each node by its place, and its parent's; a node splits when its
  // children all stand on lines of their own.
  reading.nodes[0] = reading.file.get();
  bool unitFound = false;
  std::vector<int32_t> pending{0};
  while (!pending.empty()) {
    const int32_t place = pending.back();
    pending.pop_back();
    const CZorbXmlObject* node = reading.nodes[static_cast<size_t>(place)];
    Span& span = reading.spans[static_cast<size_t>(place)];
    if (node->m_text.GetLength() > 0) span.split = false;
    for (const CZorbXmlObject* child : node->m_children) {
      const int32_t at = child ? child->m_sourceIndex : 0;
      if (at <= 0 || static_cast<size_t>(at) >= reading.nodes.size()) {
        span.split = false;
        continue;
      }
      reading.nodes[static_cast<size_t>(at)] = child;
      reading.parents[static_cast<size_t>(at)] = place;
      const Span& childSpan = reading.spans[static_cast<size_t>(at)];
      if (!childSpan.whole) span.split = false;
      if (!unitFound && childSpan.whole && span.whole) {
        const std::u16string outer = place == 0 ? std::u16string() : IndentAt(span.begin);
        const std::u16string inner = IndentAt(childSpan.begin);
        if (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0) {
          reading.indentUnit = inner.substr(outer.size());
          unitFound = true;
        }
      }
      pending.push_back(at);
    }
  }
  reading.ok = true;
  return reading;
}

HostSource::Writer HostSource::WriterFor(Reader reader) {
  if (reader == Reader::kMenus)
    return
        [](const CZorbXmlObject& node, CString& out) { CZorbMenusXmlFile::WriteNode(node, out); };
  return [](const CZorbXmlObject& node, CString& out) {
    CZorbGenericXmlFile::WriteNode(node, CZorbXmlObject::EmptyForm::kSpaced, out);
  };
}

HostSource::Reader HostSource::ReaderOf(const CZorbXmlObject& node) {
  return cfgnode::TableOf(node) ? Reader::kMenus : Reader::kGeneric;
}

bool HostSource::SameOwnPart(const CZorbXmlObject& node, const CZorbXmlObject& other,
                             const Writer& write) {
  if (typeid(node) != typeid(other)) return false;
  return OwnPart(node, write) == OwnPart(other, write);
}

bool HostSource::SameWritten(const CZorbXmlObject& node, const CZorbXmlObject& other,
                             const Writer& write) {
  return typeid(node) == typeid(other) && AnyForm(node, write) == AnyForm(other, write);
}

bool HostSource::SameSubtree(const CZorbXmlObject& node, const CZorbXmlObject& other,
                             const Writer& write) {
  if (node.m_children.size() != other.m_children.size()) return false;
  if (!SameOwnPart(node, other, write)) return false;
  auto it = other.m_children.begin();
  for (const CZorbXmlObject* child : node.m_children) {
    const CZorbXmlObject* twin = *it++;
    if (!child || !twin) {
      if (child != twin) return false;
      continue;
    }
    if (!SameSubtree(*child, *twin, write)) return false;
  }
  return true;
}

CString HostSource::TextOf(const CZorbXmlObject& node) {
  auto* source = dynamic_cast<HostSource*>(node.m_source.get());
  if (!source || node.m_sourceIndex <= 0) return CString();
  const std::u16string& text = source->m_text;
  if (source->m_fragment) {
    // The store's copy of a node need not keep all a reader made of it (a
    // misc node's markup): it is compared with itself as it came back.
    if (node.m_sourceIndex != 1 || text.empty()) return CString();
    if (AnyForm(node, WriterFor(source->m_reader)) != source->m_fragmentNode) return CString();
    return CString(text.data(), static_cast<uint32_t>(text.size()));
  }
  const Reading& reading = source->Read();
  const size_t place = static_cast<size_t>(node.m_sourceIndex);
  if (!reading.ok || place >= reading.nodes.size() || !reading.nodes[place]) return CString();
  const Span& span = reading.spans[place];
  if (!span.whole || span.end <= span.begin) return CString();
  if (!SameSubtree(node, *reading.nodes[place], WriterFor(source->m_reader))) return CString();
  const size_t begin = LeadBegin(text, span.begin);
  return CString(text.data() + begin, static_cast<uint32_t>(span.end - begin));
}

// ---------------------------------------------------------------------------
// HostReading

void HostReading::Made(CZorbXmlObject* node) {
  if (!node) return;
  node->m_sourceIndex = ++m_count;
  node->m_source = m_source;
  if (m_reading) {
    const size_t size = static_cast<size_t>(m_count) + 1;
    m_reading->spans.resize(size);
    m_reading->nodes.resize(size, nullptr);
    m_reading->parents.resize(size, -1);
  }
}

HostSource::Span* HostReading::SpanOf(const CZorbXmlObject* node) {
  if (!m_reading || !node || node->m_sourceIndex <= 0) return nullptr;
  const size_t place = static_cast<size_t>(node->m_sourceIndex);
  return place < m_reading->spans.size() ? &m_reading->spans[place] : nullptr;
}

void HostReading::Opened(const CZorbXMLParser& parser, CZorbXmlObject* node) {
  Made(node);
  if (!m_reading) return;
  Open open{node, {}, false};
  open.placed = parser.CurrentPlace(open.start);
  m_open.push_back(open);
}

void HostReading::Closed(const CZorbXMLParser& parser) {
  if (!m_reading || m_open.empty()) return;
  const Open open = m_open.back();
  m_open.pop_back();
  HostSource::Span* span = SpanOf(open.node);
  if (!span || !open.placed) return;
  const CZorbXMLParser::SourcePlace& start = open.start;
  CZorbXMLParser::SourcePlace end;
  span->begin = start.lineBegin;
  if (parser.CurrentPlace(end)) {
    span->end = end.lineEnd;
    span->whole = start.startsLine && end.endsLine;
    span->headEnd = start.lineEnd;
    span->tailBegin = end.lineBegin;
    span->split =
        span->whole && start.endsLine && end.startsLine && span->headEnd <= span->tailBegin;
  } else {
    // An empty-element tag: its end has no markup of its own.
    span->end = span->headEnd = span->tailBegin = start.lineEnd;
    span->whole = start.startsLine && start.endsLine;
  }
}

void HostReading::Leaf(const CZorbXMLParser& parser, CZorbXmlObject* node) {
  Made(node);
  HostSource::Span* span = SpanOf(node);
  CZorbXMLParser::SourcePlace place;
  if (!span || !parser.CurrentPlace(place)) return;
  span->begin = place.lineBegin;
  span->end = span->headEnd = span->tailBegin = place.lineEnd;
  span->whole = place.startsLine && place.endsLine;
}

void HostReading::MarkupPiece(const CZorbXMLParser& parser, bool first, CZorbXmlObject* made) {
  if (first && m_reading) m_markupPlaced = parser.CurrentPlace(m_markupStart);
  if (!made) return;
  Made(made);
  HostSource::Span* span = SpanOf(made);
  CZorbXMLParser::SourcePlace end;
  if (!span || !m_markupPlaced || !parser.CurrentPlace(end)) return;
  span->begin = m_markupStart.lineBegin;
  span->end = span->headEnd = span->tailBegin = end.lineEnd;
  span->whole = m_markupStart.startsLine && end.endsLine;
}
