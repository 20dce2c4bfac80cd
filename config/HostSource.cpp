/*
 * Keeps a host file's text beside what a reader made of it, so that a node still as it was read
 * can give back its own text, blank lines and indentation included, instead of being written anew.
 * HostReading takes the parser's callbacks as nodes are made, opened, closed or read as leaves: it
 * numbers each node by its place (0 is the file itself), scans the text for each node's markup and
 * fills the Reading's spans and parents. Read builds one Reading per source and keeps it, except a
 * reading a cancel cut short. The light reading lets each node go as it closes and keeps only its
 * own part, packed with zlib; otherwise the reading keeps the whole tree. TextOf, RangeOf and
 * Without map a node's place back to text once SameSubtreeAt has shown the node still matches.
 */
#include "config/HostSource.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <typeinfo>
#include <utility>
#include <vector>

#include <zlib.h>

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
    // The root is set before parsing so that ParentOf can recognise a top-level node as the last
    // child of the file itself.
    reading.m_root = file.get();
    {
      CZorbMenusXMLParser parser(file.get());
      parser.m_reading = &reading;
      parser.KeepPlaces();
      // The parse shares the caller's cancel flag, so a cancel can stop it partway; such a parse
      // does not return 0 and yields null below.
      parser.m_cancelled = reading.m_cancelled;
      result = parser.ParseSource(kName, text, true);
    }
    // Cleared once the parser is gone, whatever the result. During the parse, Let uses this list
    // to refuse letting go a node that is still open.
    file->m_openElements.clear();
    // Only a result of 0 counts as a reading; the partly built file is dropped on any other
    // result.
    if (result == 0) return file;
    return nullptr;
  }
  auto file = std::make_unique<CZorbGenericXmlFile>();
  reading.m_root = file.get();
  {
    CZorbGenericXMLParser parser(file.get());
    parser.m_reading = &reading;
    parser.KeepPlaces();
    parser.m_cancelled = reading.m_cancelled;
    result = parser.ParseSource(kName, text, false);
  }
  file->m_openElements.clear();
  if (result == 0) return file;
  return nullptr;
}

// Detaches a node's children while it is written without them.
class WithoutChildren {
 public:
  // Callers hold the node as const, but its child list is swapped with an empty one for this
  // object's life and swapped back on destruction, also when the write throws, so the tree is as
  // it was afterwards.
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

// The node's own markup as write writes it, its children left out, for example an element's tags
// and attributes alone.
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
  // Walks the whole subtree with an explicit stack, skipping null children. Each node's form is
  // saved and then set to kSpaced, so two subtrees that differ only in how their empty elements
  // were written come out alike.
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
  // The saved forms are put back whether the write returns or throws, so the nodes keep the forms
  // they had.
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
  // Walks back over whole lines made only of spaces and tabs and stops at the first line with
  // content. Example: in "a\r\n\r\n  <x/>" with at 5, the line before is blank, so pos moves to 3;
  // the next line holds "a", so 3 is returned. When at is not right after a line end, it comes
  // back unchanged.
  size_t pos = at;
  while (pos > 0 && IsLineEnd(text[pos - 1])) {
    size_t contentEnd = pos - 1;
    // A "\r\n" pair is one line end; a lone "\r" or "\n" also ends a line.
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

// The node with all its descendants, null children not counted.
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
// The container an item, a shortcut or an action is read in (none for
// the others).
std::u16string WrapperFor(const CZorbXmlObject& node, HostSource::Reader reader) {
  // The generic reader always wraps its input in "host-fragment". For menus, an action, matched by
  // its exact class, goes in "tool"; any shortcut goes in "shortcutlist"; any node that is neither
  // a menu, a shortcut list nor a tool goes in "menu". A menu, a shortcut list or a tool is read
  // with no wrapper.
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
  return wrapper;
}

bool ReadsAs(const std::u16string& text, const CZorbXmlObject& node, HostSource::Reader reader) {
  // An item, a shortcut or an action is read only inside its container.
  const std::u16string wrapper = WrapperFor(node, reader);
  // Example: an item's text T becomes "<menu>\rT\r</menu>\r"; the line ends keep T on lines of its
  // own.
  std::u16string wrapped;
  if (!wrapper.empty()) wrapped += u"<" + wrapper + u">\r";
  wrapped += text;
  if (!wrapper.empty()) wrapped += u"\r</" + wrapper + u">\r";
  HostReading notes;
  const std::unique_ptr<CZorbXmlObject> file = ReadText(reader, wrapped, notes);
  if (!file) return false;
  const CZorbXmlObject* holder = file.get();
  if (!wrapper.empty()) {
    // The wrapper must come back as the file's one child; otherwise the text closed it or added
    // siblings beside it.
    if (holder->m_children.size() != 1 || !holder->m_children.front()) return false;
    holder = holder->m_children.front();
  }
  // The text must give exactly one node, so text holding two items fails here.
  if (holder->m_children.size() != 1 || !holder->m_children.front()) return false;
  const CZorbXmlObject& read = *holder->m_children.front();
  CString tag;
  CString readTag;
  node.GetTag(tag);
  read.GetTag(readTag);
  // The node read back must be of node's exact class, its tag must match ignoring case, and its
  // subtree must hold as many nodes: text with an extra child fails on the count.
  return typeid(read) == typeid(node) && tag.CompareNoCase(readTag) == 0 &&
         CountNodes(read) == CountNodes(node);
}

}  // namespace

// Gives the node's own part after a round trip through its reader. It is written bare, read back
// in its wrapper and written again. When the reading does not give exactly one node, the first
// writing is returned.
CString HostSource::OwnPartAsRead(const CZorbXmlObject& node) {
  const Reader reader = ReaderOf(node);
  const Writer write = WriterFor(reader);
  // Without its children, an element's forms of an empty element do not
  // count.
  const auto plain = [&write](const CZorbXmlObject& of) {
    // The end-tag flag and the empty form are switched off only for the write, then restored, also
    // on a throw, so an element without children is written the same however its empty form was
    // kept.
    auto& writable = const_cast<CZorbXmlObject&>(of);
    const bool endTag = writable.m_hasEndTag;
    const CZorbXmlObject::EmptyForm form = writable.m_emptyForm;
    writable.m_hasEndTag = false;
    writable.m_emptyForm = CZorbXmlObject::EmptyForm::kSpaced;
    CString out;
    try {
      out = OwnPart(writable, write);
    } catch (...) {
      writable.m_hasEndTag = endTag;
      writable.m_emptyForm = form;
      throw;
    }
    writable.m_hasEndTag = endTag;
    writable.m_emptyForm = form;
    return out;
  };
  const CString own = plain(node);
  const std::u16string wrapper = WrapperFor(node, reader);
  std::u16string wrapped;
  if (!wrapper.empty()) wrapped += u"<" + wrapper + u">\r";
  wrapped += std::u16string(own.Get() ? own.Get() : u"", static_cast<size_t>(own.GetLength()));
  if (!wrapper.empty()) wrapped += u"\r</" + wrapper + u">\r";
  HostReading notes;
  const std::unique_ptr<CZorbXmlObject> file = ReadText(reader, wrapped, notes);
  const CZorbXmlObject* holder = file.get();
  if (holder && !wrapper.empty())
    holder = holder->m_children.size() == 1 ? holder->m_children.front() : nullptr;
  if (!holder || holder->m_children.size() != 1 || !holder->m_children.front()) return own;
  return plain(*holder->m_children.front());
}

// The text is kept only when it reads back as node; otherwise node keeps whatever source it had.
// Index 1 marks node as the fragment's one node. The AnyForm writing of node as it stands now is
// what TextOf compares against later.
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

// Cuts out of text the nodes that paths lead to. Each path is a list of child positions from the
// top node. An empty string stands for failure: the text does not read alone, a step is out of
// range or null, a path leads to the top itself, or a range falls outside the text.
std::u16string HostSource::Without(const CZorbXmlObject& node, const std::u16string& text,
                                   const std::vector<Path>& paths) {
  const Alone alone = ReadAlone(node, text);
  if (!alone.top) return std::u16string();
  const size_t head = alone.head.size();
  std::vector<Range> cuts;
  for (const Path& path : paths) {
    const CZorbXmlObject* at = alone.top;
    for (const size_t step : path) {
      if (step >= at->m_children.size()) return std::u16string();
      at = *std::next(at->m_children.begin(), static_cast<std::ptrdiff_t>(step));
      if (!at) return std::u16string();
    }
    Range range;
    // Ranges are places in the wrapped text, so each must lie between the head and the end of
    // text; head is subtracted before cutting.
    if (at == alone.top || !alone.source->RangeOf(at->m_sourceIndex, range) || range.begin < head ||
        range.end > head + text.size() || range.end < range.begin)
      return std::u16string();
    cuts.push_back(range);
  }
  // The last first, so that the places before it hold; siblings that share
  // blanks are cut as one.
  std::sort(cuts.begin(), cuts.end(),
            [](const Range& a, const Range& b) { return a.begin > b.begin; });
  // Cutting from the last range back keeps the places of earlier ranges valid. floor clamps each
  // end to the begin of the cut made after it, so overlapping ranges are not cut twice. Example
  // with head 0: ranges [15,30) and [10,20) erase 15 to 30 first, then only 10 to 15.
  std::u16string out = text;
  size_t floor = out.size();
  for (const Range& cut : cuts) {
    const size_t begin = cut.begin - head;
    const size_t end = std::min(cut.end - head, floor);
    if (end > begin) out.erase(begin, end - begin);
    floor = begin;
  }
  return out;
}

// Reads text on its own, inside the same wrapper ReadsAs uses, with a fresh source. Alone keeps
// that source, so the reading it points into lives as long as the result. top stays null when the
// read fails or does not give exactly one node.
HostSource::Alone HostSource::ReadAlone(const CZorbXmlObject& node, const std::u16string& text) {
  const Reader reader = ReaderOf(node);
  const std::u16string wrapper = WrapperFor(node, reader);
  Alone alone;
  if (!wrapper.empty()) {
    alone.head = u"<" + wrapper + u">\r";
    alone.tail = u"\r</" + wrapper + u">\r";
  }
  alone.source = std::make_shared<HostSource>(reader);
  alone.source->m_text = alone.head + text + alone.tail;
  const Reading& reading = alone.source->Read();
  if (!reading.ok || !reading.file) return alone;
  const CZorbXmlObject* holder = reading.file.get();
  if (!wrapper.empty())
    holder = holder->m_children.size() == 1 ? holder->m_children.front() : nullptr;
  if (!holder || holder->m_children.size() != 1 || !holder->m_children.front()) return alone;
  alone.holder = holder;
  alone.top = holder->m_children.front();
  return alone;
}

// The run of spaces and tabs that starts at at; empty when none does.
std::u16string HostSource::IndentAt(size_t at) const {
  size_t end = at;
  while (end < m_text.size() && (m_text[end] == u' ' || m_text[end] == u'\t')) ++end;
  return m_text.substr(at, end - at);
}

// Finds one step of indentation from a parent and a child that both stand on whole lines. The
// child's indentation must extend the parent's, and the rest is the step: a parent at "  " and a
// child at "    " give "  ". The top node counts as indented by nothing.
bool HostSource::IndentStep(const Span& parent, bool top, const Span& child,
                            std::u16string& unit) const {
  if (!child.whole || !parent.whole) return false;
  const std::u16string outer = top ? std::u16string() : IndentAt(parent.begin);
  const std::u16string inner = IndentAt(child.begin);
  if (inner.size() <= outer.size() || inner.compare(0, outer.size(), outer) != 0) return false;
  unit = inner.substr(outer.size());
  return true;
}

size_t HostSource::LeadBeginAt(size_t at) const {
  return LeadBegin(m_text, at);
}

// Child places in order: a light reading follows the firstChild and nextSibling links, where 0
// ends the chain because place 0 is the file and never a child; a tree reading takes each child's
// index, 0 for a null child.
std::vector<int32_t> HostSource::Reading::ChildPlaces(size_t place) const {
  std::vector<int32_t> places;
  if (place >= spans.size()) return places;
  if (light) {
    places.reserve(twins[place].children);
    for (int32_t child = twins[place].firstChild; child > 0;
         child = twins[static_cast<size_t>(child)].nextSibling)
      places.push_back(child);
  } else if (const CZorbXmlObject* node = nodes[place]) {
    for (const CZorbXmlObject* child : node->m_children)
      places.push_back(child ? child->m_sourceIndex : 0);
  }
  return places;
}

namespace {

// Room for every node of text at once: each starts with a "<" that no "/"
// follows, so the lists never grow by copying what they hold.
size_t MostNodes(const std::u16string& text) {
  // Counts every "<" not followed by "/", plus one for the file itself. Example: "<a><b/></a>"
  // gives 3: the file, a and b. Comments and other markup count too, so the result may be more
  // than the nodes.
  size_t most = 1;
  for (size_t at = text.find(u'<'); at != std::u16string::npos; at = text.find(u'<', at + 1))
    if (at + 1 >= text.size() || text[at + 1] != u'/') ++most;
  return most;
}

}  // namespace

// The file's own span: all of the text, on whole lines, split, exact and with an end tag; the
// fields not set keep their defaults.
HostSource::Span HostSource::WholeText() const {
  Span whole;
  whole.end = whole.tailBegin = whole.tailMarkBegin = whole.markEnd =
      static_cast<uint32_t>(m_text.size());
  whole.whole = whole.split = whole.exact = whole.endTag = true;
  return whole;
}

// Tries a reading without a tree: each node is let go as it closes, keeping its type, parent and
// packed own part. On failure m_reading is cleared, so Read can fall back to a tree.
bool HostSource::ReadLight() {
  m_reading = std::make_unique<Reading>();
  Reading& reading = *m_reading;
  reading.light = true;
  // Place 0 is the file itself, with no parent.
  reading.parents.push_back(-1);
  const Span root = WholeText();
  reading.spans.push_back(root);
  reading.twins.emplace_back();
  HostReading notes;
  notes.m_reading = &reading;
  notes.m_text = &m_text;
  notes.m_write = WriterFor(m_reader);
  notes.m_cancelled = m_cancelled;
  notes.m_room = MostNodes(m_text);
  reading.file = ReadText(m_reader, m_text, notes);
  // Every node was let go as it was read whole.
  if (!reading.file || reading.irregular || !reading.file->m_children.empty()) {
    m_reading.reset();
    return false;
  }
  Twin& top = reading.twins[0];
  const CZorbXmlObject& file = *reading.file;
  top.type = &typeid(file);
  top.text = reading.file->m_text.GetLength() > 0;
  top.present = true;
  // Each node's children in order: the places of a node's children
  // follow one another as they were read.
  std::vector<int32_t> last(reading.twins.size(), 0);
  for (size_t place = 1; place < reading.twins.size(); ++place) {
    Twin& twin = reading.twins[place];
    const int32_t parent = reading.parents[place];
    if (!twin.present || parent < 0 || static_cast<size_t>(parent) >= place ||
        !reading.twins[static_cast<size_t>(parent)].present) {
      m_reading.reset();
      return false;
    }
    Twin& holder = reading.twins[static_cast<size_t>(parent)];
    if (holder.children++ == 0)
      holder.firstChild = static_cast<int32_t>(place);
    else
      reading.twins[static_cast<size_t>(last[static_cast<size_t>(parent)])].nextSibling =
          static_cast<int32_t>(place);
    last[static_cast<size_t>(parent)] = static_cast<int32_t>(place);
  }
  // The swap frees last's memory before the walk below.
  std::vector<int32_t>().swap(last);

  // A node splits when its children all stand on lines of their own (in
  // the order the reading with a tree finds it, for the indentation step).
  bool unitFound = false;
  // A node with text, or with any child not on whole lines, does not split. The first parent and
  // child pair that shows an indentation step sets the reading's unit; children are pushed in
  // order and popped last first, just as in Read.
  std::vector<int32_t> pending{0};
  while (!pending.empty()) {
    const int32_t place = pending.back();
    pending.pop_back();
    Span& span = reading.spans[static_cast<size_t>(place)];
    const Twin& twin = reading.twins[static_cast<size_t>(place)];
    if (twin.text) span.split = false;
    for (int32_t at = twin.firstChild; at > 0;
         at = reading.twins[static_cast<size_t>(at)].nextSibling) {
      const Span& childSpan = reading.spans[static_cast<size_t>(at)];
      if (!childSpan.whole) span.split = false;
      if (!unitFound) unitFound = IndentStep(span, place == 0, childSpan, reading.indentUnit);
      pending.push_back(at);
    }
  }
  reading.ok = true;
  return true;
}

// Compares node's own part with the part kept for place. A tree reading compares two nodes
// directly; a light reading compares the exact class and then the bytes kept at that place, run by
// run, without unpacking more than it needs.
bool HostSource::SameOwnPartAt(const CZorbXmlObject& node, int32_t place, const Writer& write) {
  const Reading& reading = Read();
  if (place <= 0 || !reading.Has(static_cast<size_t>(place))) return false;
  if (!reading.light) return SameOwnPart(node, *reading.nodes[static_cast<size_t>(place)], write);
  const Twin& twin = reading.twins[static_cast<size_t>(place)];
  if (typeid(node) != *twin.type) return false;
  const CString own = OwnPart(node, write);
  const size_t length = static_cast<size_t>(own.GetLength());
  const char16_t* units = own.Get() ? own.Get() : u"";
  if (twin.wide) {
    // Kept as bytes, whatever their alignment there.
    const char* bytes = reinterpret_cast<const char*>(units);
    return twin.ownLength == length * sizeof(char16_t) &&
           reading.ownParts.Same(twin.ownAt, twin.ownLength,
                                 [bytes](const char* run, size_t size, size_t done) {
                                   return std::memcmp(bytes + done, run, size) == 0;
                                 });
  }
  // A narrow part holds one byte per unit, each below 0x80, and is widened back for the
  // comparison; the kept length is in units.
  return twin.ownLength == length &&
         reading.ownParts.Same(
             twin.ownAt, twin.ownLength, [units](const char* run, size_t size, size_t done) {
               for (size_t i = 0; i < size; ++i)
                 if (units[done + i] != static_cast<char16_t>(static_cast<unsigned char>(run[i])))
                   return false;
               return true;
             });
}

bool HostSource::OwnParts::Append(const char* bytes, size_t size, uint32_t& at) {
  // Refuses any append that would bring the total to UINT32_MAX or more, so every offset fits the
  // uint32_t that a twin keeps.
  if (size >= UINT32_MAX - m_size) return false;
  at = static_cast<uint32_t>(m_size);
  m_size += size;
  while (size > 0) {
    // Bytes fill the open block; a partial block stays open and unpacked. Offsets count unpacked
    // bytes, so byte at lies in block at / kBlock.
    const size_t take = std::min(size, kBlock - m_open.size());
    m_open.append(bytes, take);
    bytes += take;
    size -= take;
    if (m_open.size() < kBlock) break;
    // A whole block: packed, fast rather than small.
    uLongf packed = compressBound(kBlock);
    const size_t start = m_packed.size();
    m_packed.resize(start + packed);
    if (compress2(reinterpret_cast<Bytef*>(m_packed.data() + start), &packed,
                  reinterpret_cast<const Bytef*>(m_open.data()), kBlock, Z_BEST_SPEED) != Z_OK)
      throw std::bad_alloc();
    m_packed.resize(start + packed);
    m_packedEnds.push_back(static_cast<uint32_t>(m_packed.size()));
    m_open.clear();
  }
  return true;
}

// Gives block index unpacked: the open block for the index just past the packed ones, null beyond.
// One packed block at a time is unpacked into a cache, and the pointer lasts until another packed
// block is asked for.
const char* HostSource::OwnParts::Block(size_t index) const {
  if (index == m_packedEnds.size()) return m_open.data();
  if (index > m_packedEnds.size()) return nullptr;
  if (m_unpackedIndex != index) {
    // The cache is marked empty first, so a failed or short unpack leaves no stale block behind
    // it.
    m_unpackedIndex = SIZE_MAX;
    m_unpacked.resize(kBlock);
    uLongf size = kBlock;
    const uint32_t begin = index == 0 ? 0 : m_packedEnds[index - 1];
    if (uncompress(reinterpret_cast<Bytef*>(m_unpacked.data()), &size,
                   reinterpret_cast<const Bytef*>(m_packed.data() + begin),
                   m_packedEnds[index] - begin) != Z_OK ||
        size != kBlock)
      return nullptr;
    m_unpackedIndex = index;
  }
  return m_unpacked.data();
}

bool HostSource::OwnParts::Same(
    uint32_t at, uint32_t size,
    const std::function<bool(const char* run, size_t size, size_t done)>& same) const {
  // A range past what was appended is not the same. Otherwise each run of the range lying in one
  // block goes to same with the count done before it. Example: at kBlock - 2 and size 5 give 2
  // bytes from block 0, then 3 bytes from block 1 with done 2.
  if (static_cast<size_t>(at) + size > m_size) return false;
  size_t offset = at;
  size_t done = 0;
  while (done < size) {
    const char* block = Block(offset / kBlock);
    if (!block) return false;
    const size_t within = offset % kBlock;
    const size_t take = std::min<size_t>(size - done, kBlock - within);
    if (!same(block + within, take, done)) return false;
    offset += take;
    done += take;
  }
  return true;
}

// Checks that the child count and own part match, then compares each child with the place its
// sibling links lead to, recursively. A null child, or a chain that ends too early, does not
// match.
bool HostSource::SameSubtreeAt(const CZorbXmlObject& node, int32_t place, const Writer& write) {
  const Reading& reading = Read();
  if (place <= 0 || !reading.Has(static_cast<size_t>(place))) return false;
  if (!reading.light) return SameSubtree(node, *reading.nodes[static_cast<size_t>(place)], write);
  const Twin& twin = reading.twins[static_cast<size_t>(place)];
  if (node.m_children.size() != twin.children) return false;
  if (!SameOwnPartAt(node, place, write)) return false;
  int32_t at = twin.firstChild;
  for (const CZorbXmlObject* child : node.m_children) {
    if (!child || at <= 0 || !SameSubtreeAt(*child, at, write)) return false;
    at = reading.twins[static_cast<size_t>(at)].nextSibling;
  }
  return true;
}

// For a light reading, the text is read once more as a tree, kept in m_tree and indexed by place.
// The parser numbers nodes in the order it makes them, as it did in the light reading, so each
// child's index is its place there.
const CZorbXmlObject* HostSource::ReadNodeAt(int32_t place) {
  const Reading& reading = Read();
  if (place <= 0 || !reading.Has(static_cast<size_t>(place))) return nullptr;
  if (!reading.light) return reading.nodes[static_cast<size_t>(place)];
  if (!m_tree) {
    HostReading notes;
    m_tree = ReadText(m_reader, m_text, notes);
    if (!m_tree) return nullptr;
    m_treeNodes.assign(reading.Size(), nullptr);
    std::vector<const CZorbXmlObject*> pending{m_tree.get()};
    while (!pending.empty()) {
      const CZorbXmlObject* next = pending.back();
      pending.pop_back();
      for (const CZorbXmlObject* child : next->m_children) {
        if (!child) continue;
        if (child->m_sourceIndex > 0 &&
            static_cast<size_t>(child->m_sourceIndex) < m_treeNodes.size())
          m_treeNodes[static_cast<size_t>(child->m_sourceIndex)] = child;
        pending.push_back(child);
      }
    }
  }
  return static_cast<size_t>(place) < m_treeNodes.size() ? m_treeNodes[static_cast<size_t>(place)]
                                                         : nullptr;
}

const HostSource::Reading& HostSource::Read() {
  // A reading a cancel cut short is not kept: once the cancel is gone the
  // text is read again.
  static const Reading kCancelled;
  if (m_reading) return *m_reading;
  // A text this long is kept as an empty reading, so it is not read again and everything that
  // needs ok gives nothing.
  if (m_text.size() >= kMostUnits) {
    // Its places would not fit a span: not read (not ok), so a save
    // writes the file whole by its own writer.
    m_reading = std::make_unique<Reading>();
    return *m_reading;
  }
  // The light reading is tried first when m_light asks for it; when it fails and a cancel is set,
  // nothing is kept, so the text is read again later.
  if (m_light && ReadLight()) return *m_reading;
  if (Cancelled()) return kCancelled;
  m_reading = std::make_unique<Reading>();
  Reading& reading = *m_reading;
  reading.nodes.push_back(nullptr);
  reading.parents.push_back(-1);
  const Span root = WholeText();
  reading.spans.push_back(root);
  HostReading notes;
  notes.m_room = MostNodes(m_text);
  notes.m_reading = &reading;
  notes.m_text = &m_text;
  notes.m_cancelled = m_cancelled;
  reading.file = ReadText(m_reader, m_text, notes);
  if (!reading.file && Cancelled()) {
    m_reading.reset();
    return kCancelled;
  }
  // A failed parse with no cancel is kept not ok, so it is not parsed again.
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
      if (!unitFound) unitFound = IndentStep(span, place == 0, childSpan, reading.indentUnit);
      pending.push_back(at);
    }
  }
  reading.ok = true;
  return reading;
}

// Menus nodes are written by the menus file's writer, every other node by the generic writer with
// the kSpaced form for empty elements.
HostSource::Writer HostSource::WriterFor(Reader reader) {
  if (reader == Reader::kMenus)
    return
        [](const CZorbXmlObject& node, CString& out) { CZorbMenusXmlFile::WriteNode(node, out); };
  return [](const CZorbXmlObject& node, CString& out) {
    CZorbGenericXmlFile::WriteNode(node, CZorbXmlObject::EmptyForm::kSpaced, out);
  };
}

HostSource::Reader HostSource::ReaderOf(const CZorbXmlObject& node) {
  // A node that cfgnode::TableOf knows is read as menus; every other node as generic XML.
  return cfgnode::TableOf(node) ? Reader::kMenus : Reader::kGeneric;
}

bool HostSource::SameOwnPart(const CZorbXmlObject& node, const CZorbXmlObject& other,
                             const Writer& write) {
  // Same own part means the same exact class and the same written text, children left out.
  if (typeid(node) != typeid(other)) return false;
  return OwnPart(node, write) == OwnPart(other, write);
}

bool HostSource::SameWritten(const CZorbXmlObject& node, const CZorbXmlObject& other,
                             const Writer& write) {
  // Like SameSubtree, but compares whole subtrees at once with every empty element in one form, so
  // differences in form alone do not count.
  return typeid(node) == typeid(other) && AnyForm(node, write) == AnyForm(other, write);
}

bool HostSource::SameSubtree(const CZorbXmlObject& node, const CZorbXmlObject& other,
                             const Writer& write) {
  // Children are compared pairwise in order; a null child matches only a null child in the same
  // position.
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

// Gives the text a node was read from, or an empty string when the node no longer matches it. A
// fragment has one node, at index 1, checked against the writing kept when it was attached.
// Otherwise the node's place must be read ok, have a range and match the kept reading subtree and
// all.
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
  if (!reading.ok || !reading.Has(place)) return CString();
  Range range;
  if (!source->RangeOf(static_cast<int32_t>(place), range)) return CString();
  if (!source->SameSubtreeAt(node, static_cast<int32_t>(place), WriterFor(source->m_reader)))
    return CString();
  return CString(text.data() + range.begin, static_cast<uint32_t>(range.end - range.begin));
}

// A span on whole lines runs from its leading blank lines (LeadBegin) to its end, flagged as whole
// lines. Any other span needs its exact markup. Blanks before it go with it, except when they
// reach the start of its line: then the indentation stays and the blanks after it go instead.
// Example: in "x  <a/> y" the range is "  <a/>"; in "  <a/>  z" it is "<a/>  ".
bool HostSource::RawRange(const Span& span, Range& range) const {
  if (span.whole) {
    if (span.end <= span.begin) return false;
    range = Range{LeadBegin(m_text, span.begin), span.end, false};
    return true;
  }
  if (!span.exact || span.markEnd <= span.markBegin || span.markEnd > m_text.size()) return false;
  const auto blank = [this](size_t at) { return m_text[at] == u' ' || m_text[at] == u'\t'; };
  size_t begin = span.markBegin;
  size_t end = span.markEnd;
  while (begin > 0 && blank(begin - 1)) --begin;
  if (begin == 0 || IsLineEnd(m_text[begin - 1])) {
    // It starts its line: the blanks after it go with it, the indentation
    // stays.
    begin = span.markBegin;
    while (end < m_text.size() && blank(end)) ++end;
  }
  range = Range{begin, end, true};
  return true;
}

// Place 0 is the file itself and has no range.
bool HostSource::RangeOf(int32_t place, Range& range) {
  const Reading& reading = Read();
  if (!reading.ok || place <= 0 || !reading.Has(static_cast<size_t>(place))) return false;
  return RawRange(reading.spans[static_cast<size_t>(place)], range);
}

// ---------------------------------------------------------------------------
// HostReading

void HostReading::Made(CZorbXmlObject* node) {
  // Numbers nodes 1, 2, 3 in the order they are made; 0 stays the file's place.
  if (!node) return;
  node->m_sourceIndex = ++m_count;
  node->m_source = m_source;
  if (m_reading && m_room > 0) {
    // Made at the first node: by then the parser's copies of the text are
    // gone.
    m_reading->spans.reserve(m_room);
    m_reading->parents.reserve(m_room);
    if (m_reading->light) {
      m_reading->twins.reserve(m_room);
    } else {
      m_reading->nodes.reserve(m_room);
    }
    m_room = 0;
  }
  // Every list grows to the newest place plus one, so each index a node gets is a valid index into
  // all of them. The room reserved at the first node means these resizes do not copy what the
  // lists hold.
  if (m_reading) {
    const size_t size = static_cast<size_t>(m_count) + 1;
    m_reading->spans.resize(size);
    if (m_reading->light)
      m_reading->twins.resize(size);
    else
      m_reading->nodes.resize(size, nullptr);
    m_reading->parents.resize(size, -1);
  }
}

// Null without a reading, for a null node or one with no place, or for a place the reading has no
// span for.
HostSource::Span* HostReading::SpanOf(const CZorbXmlObject* node) {
  if (!m_reading || !node || node->m_sourceIndex <= 0) return nullptr;
  const size_t place = static_cast<size_t>(node->m_sourceIndex);
  return place < m_reading->spans.size() ? &m_reading->spans[place] : nullptr;
}

namespace {

bool IsStartTag(HostReading::MarkKind kind) {
  return kind == HostReading::MarkKind::kStart;
}
bool IsEndTag(HostReading::MarkKind kind) {
  return kind == HostReading::MarkKind::kEnd;
}
bool IsComment(HostReading::MarkKind kind) {
  return kind == HostReading::MarkKind::kComment;
}
// Declarations and instructions are both taken by MarkupPiece. A CDATA section's kind matches none
// of these tests, so its marks are scanned past and never taken.
bool IsOtherMarkup(HostReading::MarkKind kind) {
  return kind == HostReading::MarkKind::kInstruction || kind == HostReading::MarkKind::kDeclaration;
}

// A place in a span (the text read fits one: see HostSource::kMostUnits).
uint32_t Place(size_t at) {
  return static_cast<uint32_t>(at);
}

// A leaf's markup, once found.
void SetMark(HostSource::Span& span, size_t begin, size_t end) {
  if (begin == std::u16string::npos || end == std::u16string::npos) return;
  span.markBegin = Place(begin);
  span.headMarkEnd = span.tailMarkBegin = span.markEnd = Place(end);
  span.exact = true;
}

}  // namespace

// Gives where the next markup of the wanted kind starts on place's lines, or npos. The text is
// scanned only once across calls: m_scanned and m_scanner carry on from the last call, and each
// markup start found is recorded with its kind.
size_t HostReading::TakeMark(const CZorbXMLParser::SourcePlace& place, bool (*kind)(MarkKind)) {
  if (!m_text) return std::u16string::npos;
  const std::u16string_view text(*m_text);
  // The markup that starts before the end of place's lines.
  const size_t limit = std::min(place.lineEnd, text.size());
  while (m_scanned < limit) {
    const size_t stop = m_scanner.NextStop(text, m_scanned);
    // A stop at or past the limit is not stepped yet; scanning resumes at it on a later call with
    // a larger limit.
    if (stop >= limit) {
      m_scanned = std::max(m_scanned, std::min(stop, text.size()));
      break;
    }
    const bool inText = m_scanner.state() == XmlMarkupScanner::State::kText;
    const size_t taken = m_scanner.Step(text, stop);
    // A mark is recorded where the scanner leaves text. Its kind comes from the new state: kMarkup
    // is an end tag when "/" follows the "<", otherwise a declaration, and states not listed count
    // as a start tag.
    if (inText && m_scanner.state() != XmlMarkupScanner::State::kText) {
      MarkKind found = MarkKind::kStart;
      switch (m_scanner.state()) {
        case XmlMarkupScanner::State::kCData:
          found = MarkKind::kSection;
          break;
        case XmlMarkupScanner::State::kComment:
          found = MarkKind::kComment;
          break;
        case XmlMarkupScanner::State::kInstruction:
          found = MarkKind::kInstruction;
          break;
        case XmlMarkupScanner::State::kMarkup:
          found = stop + 1 < text.size() && text[stop + 1] == u'/' ? MarkKind::kEnd
                                                                   : MarkKind::kDeclaration;
          break;
        default:
          break;
      }
      m_marks.push_back(Found{stop, found});
    }
    m_scanned = stop + taken;
  }
  // The first recorded mark at or after lineBegin, before the limit and of the wanted kind is
  // taken. Marks passed over on the way, earlier ones or other kinds, are never offered again,
  // since m_taken moves past them.
  for (size_t i = m_taken; i < m_marks.size() && m_marks[i].at < limit; ++i) {
    if (m_marks[i].at < place.lineBegin || !kind(m_marks[i].kind)) continue;
    const size_t at = m_marks[i].at;
    m_taken = i + 1;
    // The marks before it are passed for good: let go of them now and then.
    constexpr size_t kPassedKept = 1024;
    // Once 1024 marks are passed, they are erased and m_taken starts again at 0, so the list stays
    // short on long texts.
    if (m_taken >= kPassedKept) {
      m_marks.erase(m_marks.begin(), m_marks.begin() + static_cast<std::ptrdiff_t>(m_taken));
      m_taken = 0;
    }
    return at;
  }
  return std::u16string::npos;
}

// Steps a fresh scanner from the markup's start until it is back in text and gives that place,
// just past the markup. npos when at is npos or the markup runs to the end of the text.
size_t HostReading::MarkEnd(size_t at) const {
  if (!m_text || at == std::u16string::npos) return std::u16string::npos;
  const std::u16string_view text(*m_text);
  XmlMarkupScanner scanner;
  for (size_t i = at; i < text.size();) {
    i += scanner.Step(text, i);
    if (scanner.state() == XmlMarkupScanner::State::kText) return i;
    i = std::max(i, scanner.NextStop(text, i));
  }
  return std::u16string::npos;
}

void HostReading::Opened(const CZorbXMLParser& parser, CZorbXmlObject* node) {
  Made(node);
  if (!m_reading) return;
  Open open{node, {}, false, std::u16string::npos};
  // The start place and the start tag's mark are taken now, while the parser stands at the
  // opening. In a light reading the parent is found now too, as the element whose last child node
  // just became.
  open.placed = parser.CurrentPlace(open.start);
  if (open.placed) open.mark = TakeMark(open.start, &IsStartTag);
  if (node && Light()) {
    open.parent = ParentOf(node);
    // A node with no parent found cannot be placed among its siblings later, so the reading falls
    // back to a tree.
    if (!open.parent) m_reading->irregular = true;
  }
  m_open.push_back(open);
}

CZorbXmlObject* HostReading::ParentOf(const CZorbXmlObject* node) const {
  // The innermost open element other than node whose last child is node. Failing that, the file
  // itself when node is its last child; null otherwise.
  for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
    if (it->node && it->node != node && !it->node->m_children.empty() &&
        it->node->m_children.back() == node)
      return it->node;
  if (m_root && !m_root->m_children.empty() && m_root->m_children.back() == node) return m_root;
  return nullptr;
}

// Lets a closed node go in a light reading. It keeps the node's type, whether it holds text, its
// parent's place and its own part as written, then takes it out of its parent and deletes it. Any
// case it cannot handle marks the reading irregular, and once irregular, nothing more is let go.
void HostReading::Let(CZorbXmlObject* node, CZorbXmlObject* parent) {
  HostSource::Reading& reading = *m_reading;
  if (reading.irregular) return;
  const int32_t place = node ? node->m_sourceIndex : 0;
  // The file itself is place 0; a null parent gives -1, which the check below refuses.
  const int32_t parentPlace = parent == m_root ? 0 : parent ? parent->m_sourceIndex : -1;
  // A node that still holds children kept a child that was not let go, so the node is refused too.
  if (!node || !parent || place <= 0 || static_cast<size_t>(place) >= reading.twins.size() ||
      parentPlace < 0 || (parent != m_root && parentPlace == 0) || !node->m_children.empty() ||
      !m_write) {
    reading.irregular = true;
    return;
  }
  // A node the reader still holds open (what it reads next may go into it)
  // is not let go: the text is read with a tree instead.
  if (m_root && std::find(m_root->m_openElements.begin(), m_root->m_openElements.end(), node) !=
                    m_root->m_openElements.end()) {
    reading.irregular = true;
    return;
  }
  auto& siblings = parent->m_children;
  auto at = siblings.end();
  // The node was added last, so the search starts from the back.
  while (at != siblings.begin())
    if (*--at == node) break;
  if (at == siblings.end() || *at != node) {
    reading.irregular = true;
    return;
  }
  HostSource::Twin& twin = reading.twins[static_cast<size_t>(place)];
  twin.type = &typeid(*node);
  twin.text = node->m_text.GetLength() > 0;
  twin.present = true;
  reading.parents[static_cast<size_t>(place)] = parentPlace;
  CString own;
  m_write(*node, own);
  const size_t length = static_cast<size_t>(own.GetLength());
  const char16_t* units = own.Get() ? own.Get() : u"";
  // Any unit of 0x80 or more makes the part wide, kept as UTF-16 bytes; otherwise it is kept at
  // one byte per unit. Example: an attribute holding "é" (0xE9) makes the part wide.
  char16_t all = 0;
  for (size_t i = 0; i < length; ++i) all |= units[i];
  twin.wide = all >= 0x80;
  bool kept = false;
  if (twin.wide) {
    kept = reading.ownParts.Append(reinterpret_cast<const char*>(units), length * sizeof(char16_t),
                                   twin.ownAt);
  } else {
    std::string narrow(length, '\0');
    for (size_t i = 0; i < length; ++i) narrow[i] = static_cast<char>(units[i]);
    kept = reading.ownParts.Append(narrow.data(), narrow.size(), twin.ownAt);
  }
  // Own parts beyond what a twin's place takes: read with a tree instead.
  if (!kept) {
    reading.irregular = true;
    return;
  }
  twin.ownLength = static_cast<uint32_t>(twin.wide ? length * sizeof(char16_t) : length);
  siblings.erase(at);
  delete node;
}

// Closes the innermost open node: places its end, then in a light reading lets it go, using the
// parent found when it opened.
void HostReading::Closed(const CZorbXMLParser& parser) {
  if (!m_reading || m_open.empty()) return;
  const Open open = m_open.back();
  m_open.pop_back();
  PlaceEnd(parser, open);
  if (open.node && Light()) Let(open.node, open.parent);
}

void HostReading::PlaceEnd(const CZorbXMLParser& parser, const Open& open) {
  CZorbXMLParser::SourcePlace end;
  // The end tag's mark is taken before the checks below, so it is used up even when the node has
  // no span or no start place.
  const bool endPlaced = open.placed && parser.CurrentPlace(end);
  const size_t endMark = endPlaced ? TakeMark(end, &IsEndTag) : std::u16string::npos;
  HostSource::Span* span = SpanOf(open.node);
  if (!span || !open.placed) return;
  const CZorbXMLParser::SourcePlace& start = open.start;
  span->begin = Place(start.lineBegin);
  if (endPlaced) {
    span->end = Place(end.lineEnd);
    // A span is on whole lines when its start tag begins a line and its end tag ends one. It
    // splits when, besides, the start tag ends its line and the end tag begins its own, with the
    // head's line ending no later than where the tail's line begins.
    span->whole = start.startsLine && end.endsLine;
    span->headEnd = Place(start.lineEnd);
    span->tailBegin = Place(end.lineBegin);
    span->split =
        span->whole && start.endsLine && end.startsLine && span->headEnd <= span->tailBegin;
  } else {
    // An empty-element tag: its end has no markup of its own.
    span->end = span->headEnd = span->tailBegin = Place(start.lineEnd);
    span->whole = start.startsLine && start.endsLine;
  }
  // The markup is exact only when both tags are found, each one's end is known and the end tag
  // comes after the start tag's end; otherwise the line-based span stays.
  const size_t headEnd = MarkEnd(open.mark);
  if (headEnd == std::u16string::npos) return;
  if (!endPlaced) {
    SetMark(*span, open.mark, headEnd);
    return;
  }
  const size_t tailEnd = MarkEnd(endMark);
  if (tailEnd == std::u16string::npos || endMark < headEnd) return;
  span->markBegin = Place(open.mark);
  span->headMarkEnd = Place(headEnd);
  span->tailMarkBegin = Place(endMark);
  span->markEnd = Place(tailEnd);
  span->exact = span->endTag = true;
}

// Places a leaf on the lines it was read from. Only a comment's markup is searched for, so another
// leaf gets an exact mark only when a comment mark is found on its lines. In a light reading the
// leaf is let go at once.
void HostReading::Leaf(const CZorbXMLParser& parser, CZorbXmlObject* node) {
  Made(node);
  HostSource::Span* span = SpanOf(node);
  CZorbXMLParser::SourcePlace place;
  if (span && parser.CurrentPlace(place)) {
    span->begin = Place(place.lineBegin);
    span->end = span->headEnd = span->tailBegin = Place(place.lineEnd);
    span->whole = place.startsLine && place.endsLine;
    const size_t mark = TakeMark(place, &IsComment);
    SetMark(*span, mark, MarkEnd(mark));
  }
  if (node && Light()) Let(node, ParentOf(node));
}

void HostReading::MarkupPiece(const CZorbXMLParser& parser, bool first, CZorbXmlObject* made) {
  // Markup may come in several pieces. Its start place and mark are taken from the first piece
  // only and kept for the nodes that later pieces make.
  if (first && m_reading) {
    m_markupPlaced = parser.CurrentPlace(m_markupStart);
    m_markupMark = m_markupPlaced ? TakeMark(m_markupStart, &IsOtherMarkup) : std::u16string::npos;
  }
  if (!made) return;
  Made(made);
  PlaceMarkup(parser, made);
  if (Light()) Let(made, ParentOf(made));
}

// A node made from markup spans from the line where the markup began to the line the parser stands
// on now.
void HostReading::PlaceMarkup(const CZorbXMLParser& parser, CZorbXmlObject* made) {
  HostSource::Span* span = SpanOf(made);
  CZorbXMLParser::SourcePlace end;
  if (!span || !m_markupPlaced || !parser.CurrentPlace(end)) return;
  span->begin = Place(m_markupStart.lineBegin);
  span->end = span->headEnd = span->tailBegin = Place(end.lineEnd);
  span->whole = m_markupStart.startsLine && end.endsLine;
  const size_t markEnd = MarkEnd(m_markupMark);
  // A declaration with an inner part may hold a ">" before its end.
  if (markEnd != std::u16string::npos && markEnd <= end.lineEnd &&
      std::u16string_view(*m_text).substr(m_markupMark, markEnd - m_markupMark).find(u'[') ==
          std::u16string_view::npos)
    SetMark(*span, m_markupMark, markEnd);
}
