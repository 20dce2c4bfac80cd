#include "config/HostFileWriter.h"

#include <algorithm>
#include <cwctype>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include <memory>

#include "config/CZorbExtensionMenuItem.h"
#include "config/CZorbExtensionMenuSeparator.h"
#include "config/CZorbExtensionServerFormat.h"
#include "config/CZorbExtensionShortcut.h"
#include "config/CZorbGenericXmlFile.h"
#include "config/ConfigXml.h"
#include "config/XmlMarkupScanner.h"
#include "foundation/CZorbUnicodeConverter.h"
#include "foundation/CZorbXmlFile.h"

namespace {

// Units written before a writing that encodes as it goes encodes them.
constexpr size_t kEncodeEvery = size_t(1) << 16;

std::u16string_view View(const CString& text) {
  return std::u16string_view(text.Get() ? text.Get() : u"", static_cast<size_t>(text.GetLength()));
}

// Whether a new node of a file that reader reads is written in the form of
// the file's first element without content (a menus file: its items,
// separators, shortcuts and formats; a generic file: every element).
bool TakesFileForm(const CZorbXmlObject& node, HostSource::Reader reader) {
  if (reader != HostSource::Reader::kMenus) return true;
  return dynamic_cast<const CZorbExtensionMenuItem*>(&node) ||
         dynamic_cast<const CZorbExtensionMenuSeparator*>(&node) ||
         dynamic_cast<const CZorbExtensionShortcut*>(&node) ||
         dynamic_cast<const CZorbExtensionServerFormat*>(&node);
}

// A node no reader made, nor anything below it; each without a form takes
// form where it takes one.
void MakeNew(CZorbXmlObject& node, HostSource::Reader reader, CZorbXmlObject::EmptyForm form) {
  node.m_source.reset();
  node.m_sourceIndex = 0;
  if (form != CZorbXmlObject::EmptyForm::kUnread &&
      node.m_emptyForm == CZorbXmlObject::EmptyForm::kUnread && TakesFileForm(node, reader))
    node.m_emptyForm = form;
  for (CZorbXmlObject* child : node.m_children)
    if (child) MakeNew(*child, reader, form);
}

// Gives node and the nodes below it that are not added the places of
// read's, in order, in source; the added ones are new. False when the two
// do not pair off so.
bool MapOnto(CZorbXmlObject& node, const CZorbXmlObject& read,
             const std::shared_ptr<HostSource>& source,
             const std::function<bool(const CZorbXmlObject&)>& added,
             CZorbXmlObject::EmptyForm form) {
  CString tag;
  CString readTag;
  node.GetTag(tag);
  read.GetTag(readTag);
  if (typeid(node) != typeid(read) || tag.CompareNoCase(readTag) != 0) return false;
  // A store's copy keeps no form, nor whether an end tag stood apart (a
  // generic node's own part is written with one or without): the text's
  // are the host's.
  if (node.m_emptyForm == CZorbXmlObject::EmptyForm::kUnread) {
    node.m_emptyForm = read.m_emptyForm;
    node.m_hasEndTag = read.m_hasEndTag;
  }
  node.m_source = source;
  node.m_sourceIndex = read.m_sourceIndex;
  auto twin = read.m_children.begin();
  for (CZorbXmlObject* child : node.m_children) {
    if (!child) continue;
    if (added(*child)) {
      MakeNew(*child, source->reader(), form);
      continue;
    }
    while (twin != read.m_children.end() && !*twin) ++twin;
    if (twin == read.m_children.end() || !MapOnto(*child, **twin, source, added, form))
      return false;
    ++twin;
  }
  while (twin != read.m_children.end() && !*twin) ++twin;
  return twin == read.m_children.end();
}

}  // namespace

HostFileWriter::HostFileWriter(HostSource& source, HostSource::Writer write,
                               const HostFileForm& form)
    : m_source(source), m_write(std::move(write)), m_form(form) {}

bool HostFileWriter::Write(const CZorbXmlObject& file, CString& out) {
  std::u16string text;
  if (!Write(file, text)) return false;
  out.Assign(text.data(), static_cast<uint32_t>(text.size()));
  return true;
}

bool HostFileWriter::Write(const CZorbXmlObject& file, std::u16string& out) {
  if (!WriteText(file)) return false;
  out = std::move(m_out);
  m_out = std::u16string();
  m_form.ApplyFinalLineEnd(out);
  return true;
}

std::optional<int> HostFileWriter::Save(const CZorbXmlObject& file, const char16_t* path,
                                        uint32_t encoding, bool mark) {
  // Whether the source serves is known before the file is touched.
  if (!Serves()) {
    // Cancelled: the file stays as it was, never written whole instead.
    if (m_source.Cancelled()) return -1;
    return std::nullopt;
  }
  return CZorbXmlFile::WriteStreamed(
      path, [&](const CZorbXmlFile::ByteSink& sink, std::string& why) {
        std::string bytes;
        CZorbXmlFile::StartDocument(encoding, mark, bytes);
        // In UTF-8 each part goes to the file once encoded.
        m_sink = &sink;
        const Encoded encoded = Write(file, encoding, bytes);
        m_sink = nullptr;
        if (encoded == Encoded::kUnencodable) {
          why = "the text encoding " + std::to_string(encoding) + " cannot be written";
          return false;
        }
        // Cancelled, or a part could not be written (the save tells why).
        if (encoded != Encoded::kWritten) return false;
        return sink(bytes) == 0;
      });
}

HostFileWriter::Encoded HostFileWriter::Write(const CZorbXmlObject& file, uint32_t encoding,
                                              std::string& bytes) {
  if (!CZorbUnicodeConverter::EncodingIsUTF8(encoding)) {
    std::u16string text;
    if (!Write(file, text)) return Encoded::kNotServed;
    if (text.size() > UINT32_MAX ||
        !CZorbXmlFile::AppendEncoded(text.data(), static_cast<uint32_t>(text.size()), encoding,
                                     bytes))
      return Encoded::kUnencodable;
    return Encoded::kWritten;
  }
  m_bytes = &bytes;
  m_encoding = encoding;
  m_encodedAny = false;
  m_unencodable = false;
  const bool written = WriteText(file);
  m_bytes = nullptr;
  if (m_unencodable) return Encoded::kUnencodable;
  if (!written) return Encoded::kNotServed;
  m_form.ApplyFinalLineEnd(m_out);
  const bool encoded = CZorbXmlFile::AppendEncoded(
      m_out.data(), static_cast<uint32_t>(m_out.size()), encoding, bytes);
  std::u16string().swap(m_out);
  return encoded ? Encoded::kWritten : Encoded::kUnencodable;
}

bool HostFileWriter::Serves() {
  m_reading = &m_source.Read();
  return m_reading->ok && Spliceable(0, true);
}

bool HostFileWriter::WriteText(const CZorbXmlObject& file) {
  if (!Serves()) return false;
  m_out.clear();
  m_out.reserve(m_bytes ? kEncodeEvery + 4096 : m_source.Text().size() + 256);
  m_asReadNode.assign(m_reading->Size(), nullptr);
  m_asReadSame.assign(m_reading->Size(), false);
  m_written = 0;
  m_cancelled = false;
  WriteChildren(file, 0, std::u16string(), 0, m_source.Text().size());
  std::vector<const CZorbXmlObject*>().swap(m_asReadNode);
  std::vector<bool>().swap(m_asReadSame);
  if (m_cancelled) {
    std::u16string().swap(m_out);
    return false;
  }
  return true;
}

void HostFileWriter::EncodeWritten() {
  if (m_cancelled) return;
  size_t cut = m_out.size();
  while (cut > 0 && (m_out[cut - 1] == u'\r' || m_out[cut - 1] == u'\n')) --cut;
  if (cut > 0 && m_out[cut - 1] >= 0xD800 && m_out[cut - 1] <= 0xDBFF) --cut;
  if (cut == 0) return;
  if (!CZorbXmlFile::AppendEncoded(m_out.data(), static_cast<uint32_t>(cut), m_encoding,
                                   *m_bytes)) {
    m_unencodable = true;
    m_cancelled = true;
    return;
  }
  m_out.erase(0, cut);
  m_encodedAny = true;
  if (!m_sink) return;
  // A part that can't be written (a full disk) stops the writing: the save
  // fails and says why.
  if ((*m_sink)(*m_bytes) != 0) m_cancelled = true;
  m_bytes->clear();
}

std::u16string HostFileWriter::WriteInto(const CZorbXmlObject& node, const std::u16string& text,
                                         const std::function<bool(const CZorbXmlObject&)>& added) {
  // The text is read as HostSource::Without reads it.
  const HostSource::Reader reader = HostSource::ReaderOf(node);
  const HostSource::Alone alone = HostSource::ReadAlone(node, text);
  if (!alone.top) return std::u16string();
  const std::shared_ptr<HostSource>& source = alone.source;
  const HostSource::Reading& reading = source->Read();
  const CZorbXmlObject* holder = alone.holder;
  const CZorbXmlObject& top = *alone.top;
  const std::u16string& head = alone.head;
  const std::u16string& tail = alone.tail;

  // New nodes take the form of the text's first element without content,
  // as a save gives them the file's.
  CZorbXmlObject::EmptyForm form = CZorbXmlObject::EmptyForm::kUnread;
  for (const CZorbXmlObject* read : reading.nodes) {
    if (!read ||
        (read->m_emptyForm != CZorbXmlObject::EmptyForm::kSpaced &&
         read->m_emptyForm != CZorbXmlObject::EmptyForm::kTight) ||
        !TakesFileForm(*read, reader))
      continue;
    form = read->m_emptyForm;
    break;
  }
  std::unique_ptr<CZorbXmlObject> written(cfgxml::DeepClone(&node));
  if (!written || !MapOnto(*written, top, source, added, form)) return std::u16string();

  // The document: the node, in its container when it has one.
  CZorbXmlObject document;
  CZorbXmlObject* within = &document;
  if (!head.empty()) {
    within = holder->Clone();
    for (CZorbXmlObject* child : within->m_children) delete child;
    within->m_children.clear();
    within->m_source = source;
    within->m_sourceIndex = holder->m_sourceIndex;
    document.m_children.push_back(within);
  }
  within->m_children.push_back(written.release());

  HostFileForm lines;
  if (const size_t end = text.find_first_of(u"\r\n"); end != std::u16string::npos)
    lines.m_lineEnd = text.compare(end, 2, u"\r\n") == 0 ? u"\r\n" : text.substr(end, 1);
  HostSource::Writer write = HostSource::WriterFor(reader);
  if (reader == HostSource::Reader::kGeneric) {
    const CZorbXmlObject::EmptyForm newForm =
        form == CZorbXmlObject::EmptyForm::kUnread ? CZorbXmlObject::EmptyForm::kSpaced : form;
    write = [newForm](const CZorbXmlObject& of, CString& out) {
      CZorbGenericXmlFile::WriteNode(of, newForm, out);
    };
  }
  HostFileWriter writer(*source, write, lines);
  CString out;
  if (!writer.Write(document, out)) return std::u16string();
  const std::u16string_view whole = View(out);
  if (whole.size() < head.size() + tail.size() || whole.substr(0, head.size()) != head ||
      whole.substr(whole.size() - tail.size()) != tail)
    return std::u16string();
  return std::u16string(whole.substr(head.size(), whole.size() - head.size() - tail.size()));
}

int32_t HostFileWriter::PlaceOf(const CZorbXmlObject& node) const {
  if (node.m_source.get() != &m_source || node.m_sourceIndex <= 0) return 0;
  const size_t place = static_cast<size_t>(node.m_sourceIndex);
  if (!m_reading->Has(place)) return 0;
  return node.m_sourceIndex;
}

bool HostFileWriter::AsRead(const CZorbXmlObject& node) {
  const int32_t place = PlaceOf(node);
  if (place <= 0) return false;
  const size_t at = static_cast<size_t>(place);
  if (at < m_asReadNode.size() && m_asReadNode[at] == &node) return m_asReadSame[at];
  const std::vector<int32_t> readChildren = m_reading->ChildPlaces(at);
  bool same =
      node.m_children.size() == readChildren.size() && m_source.SameOwnPartAt(node, place, m_write);
  auto twin = readChildren.begin();
  for (const CZorbXmlObject* child : node.m_children) {
    if (!same) break;
    const int32_t readPlace = *twin++;
    if (!child || readPlace <= 0) {
      same = false;
    } else if (const int32_t childPlace = PlaceOf(*child)) {
      same = childPlace == readPlace && AsRead(*child);
    } else {
      // A node put back from elsewhere (a change's record) that writes
      // as the one read there is that one.
      const CZorbXmlObject* readChild = m_source.ReadNodeAt(readPlace);
      same = readChild && HostSource::SameWritten(*child, *readChild, m_write);
    }
  }
  if (at < m_asReadNode.size()) {
    m_asReadNode[at] = &node;
    m_asReadSame[at] = same;
  }
  return same;
}

void HostFileWriter::AppendSource(size_t begin, size_t end) {
  if (m_cancelled) return;
  // A large node kept as read goes out a part at a time where the text is
  // encoded as it is written.
  while (m_bytes && end > begin + kEncodeEvery) {
    m_out.append(m_source.Text(), begin, kEncodeEvery);
    begin += kEncodeEvery;
    EncodeWritten();
  }
  if (end > begin) m_out.append(m_source.Text(), begin, end - begin);
}

void HostFileWriter::AppendAtEndOfLine(const CString& text) {
  size_t cut = m_out.size();
  while (cut > 0 && (m_out[cut - 1] == u'\r' || m_out[cut - 1] == u'\n')) --cut;
  const std::u16string lineEnd = m_out.substr(cut);
  m_out.resize(cut);
  m_out.append(View(text));
  m_out += lineEnd;
}

bool HostFileWriter::AtLineStart() const {
  // Only a line's own units are encoded before its line end is written.
  if (m_out.empty()) return !m_encodedAny;
  return m_out.back() == u'\r' || m_out.back() == u'\n';
}

std::vector<HostSource::Range> HostFileWriter::ChildRanges(int32_t place, size_t end,
                                                           std::vector<bool>* shared) {
  std::vector<HostSource::Range> ranges;
  if (shared) shared->clear();
  for (const int32_t child : m_reading->ChildPlaces(static_cast<size_t>(place))) {
    HostSource::Range range;
    if (child <= 0 || !m_source.RangeOf(child, range)) range = HostSource::Range{end, end};
    bool overlap = false;
    if (!ranges.empty() && ranges.back().end > range.begin && ranges.back().begin <= range.begin) {
      const size_t sharedBegin = range.begin;
      range.begin = ranges.back().end;
      ranges.back().end = sharedBegin;
      overlap = true;
    }
    ranges.push_back(range);
    if (shared) shared->push_back(overlap);
  }
  return ranges;
}

bool HostFileWriter::Spliceable(int32_t place, bool exact) {
  const HostSource::Span& span = m_reading->spans[static_cast<size_t>(place)];
  size_t at = 0;
  size_t end = 0;
  if (exact && span.exact && span.endTag) {
    at = span.headMarkEnd;
    end = span.tailMarkBegin;
  } else if (span.split) {
    at = span.headEnd;
    end = span.tailBegin;
  } else {
    return false;
  }
  for (const int32_t child : m_reading->ChildPlaces(static_cast<size_t>(place))) {
    HostSource::Range range;
    if (child <= 0 || !m_source.RangeOf(child, range)) return false;
  }
  for (const HostSource::Range& range : ChildRanges(place, end)) {
    if (range.begin < at || range.end > end || range.end < range.begin) return false;
    at = range.end;
  }
  return true;
}

void HostFileWriter::WriteNode(const CZorbXmlObject& node, const std::u16string& indent,
                               const HostSource::Range* given) {
  const size_t resume = std::exchange(m_resume, std::u16string::npos);
  if (const int32_t place = PlaceOf(node)) {
    const HostSource::Span& span = m_reading->spans[static_cast<size_t>(place)];
    HostSource::Range range;
    if (!m_source.RangeOf(place, range)) {
      WriteNew(node, place, indent, false);
      return;
    }
    if (given) range = *given;
    if (range.inLine) {
      WriteInLine(node, place, range, indent);
      return;
    }
    // Its indentation may be written already, with what was put in front
    // of it.
    size_t from = span.begin;
    if (resume != std::u16string::npos && resume >= span.begin && resume <= span.end)
      from = resume;
    else
      AppendSource(range.begin, span.begin);
    if (AsRead(node)) {
      AppendSource(from, span.end);
      return;
    }
    if (m_source.SameOwnPartAt(node, place, m_write)) {
      if (span.split && node.m_text.GetLength() == 0) {
        // Its own lines as read; the children as they are now.
        AppendSource(from, span.headEnd);
        WriteChildren(node, place, m_source.IndentAt(span.begin), span.headEnd, span.tailBegin);
        AppendSource(span.tailBegin, span.end);
        return;
      }
      if (Spliceable(place, true)) {
        // Its tags as read, and whatever stands between its children (a
        // text, a section, a comment, children sharing lines).
        AppendSource(from, span.headMarkEnd);
        WriteChildren(node, place, m_source.IndentAt(span.begin), span.headMarkEnd,
                      span.tailMarkBegin);
        AppendSource(span.tailMarkBegin, span.end);
        return;
      }
    }
    WriteNew(node, place, m_source.IndentAt(span.begin), true);
    return;
  }
  // A node kept for later, or read from another text of the file: as the
  // host wrote it while it still reads so.
  const CString kept = HostSource::TextOf(node);
  if (kept.GetLength() > 0) {
    m_out.append(View(kept));
    return;
  }
  WriteNew(node, -1, indent, false);
}

void HostFileWriter::WriteInLine(const CZorbXmlObject& node, int32_t place,
                                 const HostSource::Range& range, const std::u16string& indent) {
  const HostSource::Span& span = m_reading->spans[static_cast<size_t>(place)];
  AppendSource(range.begin, span.markBegin);
  if (AsRead(node)) {
    AppendSource(span.markBegin, span.markEnd);
  } else if (span.endTag && m_source.SameOwnPartAt(node, place, m_write) &&
             Spliceable(place, true)) {
    AppendSource(span.markBegin, span.headMarkEnd);
    WriteChildren(node, place, indent, span.headMarkEnd, span.tailMarkBegin);
    AppendSource(span.tailMarkBegin, span.markEnd);
  } else {
    WriteNewInLine(node, indent);
  }
  AppendSource(span.markEnd, range.end);
}

void HostFileWriter::WriteNewInLine(const CZorbXmlObject& node, const std::u16string& indent) {
  CString made = HostSource::TextOf(node);
  const bool kept = made.GetLength() > 0;
  if (!kept) m_write(node, made);
  std::u16string_view text = View(made);
  const size_t first = text.find_first_not_of(u" \t\r\n");
  if (first == text.npos) return;
  const size_t last = text.find_last_not_of(u"\r\n");
  // A kept text that shares a line keeps its blanks.
  const size_t from = kept && !HostSource::EndsLine(text) ? 0 : first;
  text = text.substr(from, last + 1 - from);
  if (kept) {
    m_out.append(text);
    return;
  }
  AppendMade(CString(text.data(), static_cast<uint32_t>(text.size())), indent, false);
}

void HostFileWriter::WriteNew(const CZorbXmlObject& node, int32_t place,
                              const std::u16string& indent, bool leadWritten) {
  CString made;
  m_write(node, made);
  // The blank lines before the node stood in the source already.
  if (leadWritten) {
    const std::u16string_view whole = View(made);
    const size_t skip = std::min(whole.size(), whole.find_first_not_of(u"\r\n"));
    if (skip > 0) {
      const std::u16string rest(whole.substr(skip));
      made = rest.empty() ? CString() : CString(rest.data(), static_cast<uint32_t>(rest.size()));
    }
  }
  const std::u16string_view text = View(made);
  // A container without text: its start and end tags are the first and
  // last lines, and its children go between them as WriteChildren puts
  // them.
  // (A blank line the writer puts before a node goes with its start tag.)
  const size_t firstEnd = text.find(u'\r', text.find_first_not_of(u"\r\n"));
  const size_t lastStart = text.size() >= 2 ? text.rfind(u'\r', text.size() - 2) : text.npos;
  if (node.m_children.empty() || node.m_text.GetLength() > 0 || firstEnd == text.npos ||
      lastStart == text.npos || lastStart <= firstEnd) {
    AppendMade(made, indent);
    return;
  }
  AppendMade(CString(text.data(), static_cast<uint32_t>(firstEnd + 1)), indent);
  const HostSource::Span* span =
      place > 0 ? &m_reading->spans[static_cast<size_t>(place)] : nullptr;
  if (span && span->split)
    WriteChildren(node, place, indent, span->headEnd, span->tailBegin);
  else
    WriteChildren(node, -1, indent, 0, 0);
  AppendMade(
      CString(text.data() + lastStart + 1, static_cast<uint32_t>(text.size() - lastStart - 1)),
      indent);
}

// One node's children as WriteChildren writes them: the children as read
// and where each stands, which of the node's children are the read ones,
// and how far the host's text around them is written. What stands between
// read children (and before the first, after the last) stays wherever they
// go; a read child that is gone takes only its own range.
class HostFileWriter::ChildWalk {
 public:
  ChildWalk(HostFileWriter& writer, const CZorbXmlObject& node, int32_t place,
            const std::u16string& indent, size_t begin, size_t end)
      : m_writer(writer), m_reading(*writer.m_reading), m_node(node), m_place(place) {
    if (place >= 0) {
      m_read = m_reading.ChildPlaces(static_cast<size_t>(place));
      m_ranges = writer.ChildRanges(place, end, &m_shared);
      m_cursor = begin;
      m_end = end;
    }
    m_childIndent = FirstChildIndent(indent);
    MatchReadChildren();
  }

  void Run() {
    size_t index = 0;
    for (const CZorbXmlObject* child : m_node.m_children) {
      const int at = m_readAt[index++];
      if (!child) continue;
      // A large file is written for seconds: a cancel is asked now and then.
      constexpr uint32_t kCancelAskEvery = 4096;
      if (m_writer.m_cancelled ||
          (++m_writer.m_written % kCancelAskEvery == 0 && m_writer.m_source.Cancelled())) {
        m_writer.m_cancelled = true;
        return;
      }
      if (m_writer.m_bytes && m_writer.m_out.size() >= kEncodeEvery) {
        m_writer.EncodeWritten();
        if (m_writer.m_cancelled) return;
      }
      if (at >= 0)
        WriteRead(*child, static_cast<size_t>(at));
      else
        WriteAdded(*child, index);
    }
    Flush(m_read.size());
  }

 private:
  // The indentation of the first read child that has its lines to itself;
  // else a level below the node's.
  std::u16string FirstChildIndent(const std::u16string& indent) const {
    for (size_t i = 0; i < m_read.size(); ++i)
      if (!m_ranges[i].inLine)
        return m_writer.m_source.IndentAt(m_reading.spans[static_cast<size_t>(m_read[i])].begin);
    return m_place == 0 ? std::u16string() : indent + m_reading.indentUnit;
  }

  // Which of the node's children are the read ones, in their order.
  void MatchReadChildren() {
    m_readAt.reserve(m_node.m_children.size());
    size_t next = 0;
    for (const CZorbXmlObject* child : m_node.m_children) {
      int at = -1;
      const int32_t childPlace = child ? m_writer.PlaceOf(*child) : 0;
      if (childPlace > 0 && m_reading.parents[static_cast<size_t>(childPlace)] == m_place) {
        const auto found =
            std::find(m_read.begin() + static_cast<ptrdiff_t>(next), m_read.end(), childPlace);
        if (found != m_read.end()) {
          at = static_cast<int>(found - m_read.begin());
          next = static_cast<size_t>(at) + 1;
        }
      }
      m_readAt.push_back(at);
    }
  }

  size_t RangeBegin(size_t i) const { return i < m_ranges.size() ? m_ranges[i].begin : m_end; }

  // Blanks two read children share stay only while both do.
  bool Keeps(size_t i) const {
    return i >= m_shared.size() || !m_shared[i] || m_lastWritten == static_cast<int64_t>(i) - 1;
  }

  // Writes what stands before read child upTo (upTo == m_read.size():
  // before the end tag), leaving out the read children before it that are
  // gone.
  void Flush(size_t upTo) {
    if (upTo < m_nextRead) return;
    for (; m_nextRead < upTo; ++m_nextRead) {
      // Read child m_nextRead is gone, and the blanks it shared with the
      // one before it.
      if (m_nextRead >= m_shared.size() || !m_shared[m_nextRead])
        m_writer.AppendSource(m_cursor, m_ranges[m_nextRead].begin);
      m_cursor = std::max(m_cursor, m_ranges[m_nextRead].end);
    }
    if (Keeps(upTo)) m_writer.AppendSource(m_cursor, RangeBegin(upTo));
    m_cursor = std::max(m_cursor, RangeBegin(upTo));
  }

  // An element the host wrote: at its range, after what stands before it.
  void WriteRead(const CZorbXmlObject& child, size_t at) {
    Flush(at);
    m_writer.WriteNode(child, m_childIndent, &m_ranges[at]);
    m_lastWritten = static_cast<int64_t>(at);
    m_cursor = m_ranges[at].end;
    m_nextRead = at + 1;
    m_inLine = m_ranges[at].inLine;
    m_lastWhole = !m_inLine;
  }

  // A node that is not the host's (made by a change, or given back with
  // its kept text), whose next sibling is the index-th child.
  void WriteAdded(const CZorbXmlObject& child, size_t index) {
    // The first read child after it, or -1.
    int next = -1;
    for (size_t later = index; later < m_readAt.size() && next < 0; ++later) next = m_readAt[later];
    const CString kept = HostSource::TextOf(child);
    if (PutWithinLine(child, next, kept)) return;
    m_lastWhole = false;
    PutOnLinesOfItsOwn(child, next, kept);
  }

  // A new node goes beside a neighbour that shares its line, right after
  // the one before it or right before the one after it; a node that shared
  // a line (its text kept) goes back beside the neighbour it stood with:
  // after the one before it when its blanks led, else before the one after
  // it; on that one's line when it has lines of its own. False when it
  // goes on lines of its own.
  bool PutWithinLine(const CZorbXmlObject& child, int next, const CString& kept) {
    const bool nextInLine = next >= 0 && m_ranges[static_cast<size_t>(next)].inLine;
    const bool keptInLine = kept.GetLength() > 0 && !HostSource::EndsLine(View(kept));
    const bool keptAfter = keptInLine && (kept.GetAt(0) == u' ' || kept.GetAt(0) == u'\t');
    const bool keptBefore = keptInLine && (kept.GetAt(kept.GetLength() - 1) == u' ' ||
                                           kept.GetAt(kept.GetLength() - 1) == u'\t');
    const bool atEndOfLine = m_lastWhole && m_writer.AtLineStart();
    if (m_inLine && (!keptBefore || !nextInLine)) {
      m_writer.WriteNewInLine(child, m_childIndent);
      return true;
    }
    if (keptInLine && keptAfter && atEndOfLine) {
      m_writer.AppendAtEndOfLine(kept);
      return true;
    }
    if (nextInLine) {
      Flush(static_cast<size_t>(next));
      m_writer.WriteNewInLine(child, m_childIndent);
      m_inLine = true;
      m_lastWhole = false;
      return true;
    }
    if (keptInLine && !keptAfter && next >= 0) {
      Flush(static_cast<size_t>(next));
      const HostSource::Span& nextSpan =
          m_reading.spans[static_cast<size_t>(m_read[static_cast<size_t>(next)])];
      const size_t indentEnd = nextSpan.begin + m_writer.m_source.IndentAt(nextSpan.begin).size();
      m_writer.AppendSource(m_cursor, indentEnd);
      m_writer.m_out.append(View(kept));
      m_writer.m_resume = indentEnd;
      m_inLine = true;
      m_lastWhole = false;
      return true;
    }
    if (keptInLine && atEndOfLine) {
      m_writer.AppendAtEndOfLine(kept);
      return true;
    }
    return false;
  }

  // On lines of its own after what stands before the next read child, or
  // before what stands before the end tag.
  void PutOnLinesOfItsOwn(const CZorbXmlObject& child, int next, const CString& kept) {
    if (next >= 0) {
      Flush(static_cast<size_t>(next));
    } else if (!m_read.empty()) {
      Flush(m_read.size() - 1);
    } else if (m_place == 0 && m_cursor < m_writer.TopLevelEnd()) {
      // Nothing of the top level is left to go by: inside the root, after
      // the declaration and the prolog.
      m_writer.AppendSource(m_cursor, m_writer.TopLevelEnd());
      m_cursor = m_writer.TopLevelEnd();
    }
    if (!m_writer.AtLineStart() && !ToNextLine(next)) {
      m_writer.WriteNewInLine(child, m_childIndent);
      m_inLine = true;
      return;
    }
    if (kept.GetLength() > 0 && !HostSource::EndsLine(View(kept))) {
      // The host's kept text of a node that shared a line, on a line of
      // its own now.
      m_writer.m_out += m_childIndent;
      const std::u16string_view text = View(kept);
      const size_t first = text.find_first_not_of(u" \t");
      if (first != text.npos) m_writer.m_out.append(text.substr(first));
      m_writer.m_out += m_writer.m_form.m_lineEnd;
    } else {
      m_writer.WriteNode(child, m_childIndent);
    }
    m_inLine = false;
  }

  // Within a line (after a start tag that shares its line): writes the
  // rest of it, so that what comes next starts the next line; false when
  // no line ends before the next read child (or the end tag).
  bool ToNextLine(int next) {
    const std::u16string& text = m_writer.m_source.Text();
    const size_t stop = next >= 0
                            ? m_ranges[static_cast<size_t>(next)].begin
                            : (m_nextRead < m_ranges.size() ? m_ranges[m_nextRead].begin : m_end);
    size_t eol = m_cursor;
    while (eol < stop && text[eol] != u'\r' && text[eol] != u'\n') ++eol;
    if (eol >= stop) return false;
    eol += text[eol] == u'\r' && eol + 1 < stop && text[eol + 1] == u'\n' ? 2 : 1;
    m_writer.AppendSource(m_cursor, eol);
    m_cursor = eol;
    return true;
  }

  HostFileWriter& m_writer;
  const HostSource::Reading& m_reading;
  const CZorbXmlObject& m_node;
  const int32_t m_place;
  // The read children's places, their ranges, and which share blanks with
  // the one before them.
  std::vector<int32_t> m_read;
  std::vector<HostSource::Range> m_ranges;
  std::vector<bool> m_shared;
  // For each of the node's children, which read child it is (-1: none).
  std::vector<int> m_readAt;
  std::u16string m_childIndent;
  size_t m_end = 0;
  // The source is written up to m_cursor; read children before m_nextRead
  // are written or gone.
  size_t m_cursor = 0;
  size_t m_nextRead = 0;
  // The read child written last (-1: none yet).
  int64_t m_lastWritten = -1;
  // The last thing written shares its line with what follows it; or is a
  // read node with lines of its own.
  bool m_inLine = false;
  bool m_lastWhole = false;
};

void HostFileWriter::WriteChildren(const CZorbXmlObject& node, int32_t place,
                                   const std::u16string& indent, size_t begin, size_t end) {
  ChildWalk(*this, node, place, indent, begin, end).Run();
}

size_t HostFileWriter::TopLevelEnd() const {
  const std::u16string& text = m_source.Text();
  if (m_source.reader() != HostSource::Reader::kMenus) return text.size();
  // A menus file's nodes stand inside its menus root, when it has one:
  // before the line of its end tag.
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t' || text[end - 1] == u'\r' ||
                     text[end - 1] == u'\n'))
    --end;
  static constexpr std::u16string_view kEndTag = u"</menus";
  const size_t open = end == 0 ? std::u16string::npos : text.rfind(u'<', end - 1);
  if (open == std::u16string::npos || text[end - 1] != u'>' || end - open < kEndTag.size() + 1)
    return text.size();
  for (size_t i = 0; i < kEndTag.size(); ++i)
    if (std::towlower(static_cast<wint_t>(text[open + i])) != static_cast<wint_t>(kEndTag[i]))
      return text.size();
  const char16_t after = text[open + kEndTag.size()];
  if (after != u'>' && after != u' ' && after != u'\t' && after != u'\r' && after != u'\n')
    return text.size();
  size_t line = open;
  while (line > 0 && (text[line - 1] == u' ' || text[line - 1] == u'\t')) --line;
  return line > 0 && text[line - 1] != u'\r' && text[line - 1] != u'\n' ? open : line;
}

void HostFileWriter::AppendMade(const CString& piece, const std::u16string& indent,
                                bool indentFirst) {
  CString ended(piece);
  m_form.ApplyLineEnds(ended);
  const std::u16string_view text = View(ended);
  const std::u16string& unit = m_reading->indentUnit;
  // Only a line that starts markup outside a section, comment or value is
  // indented anew; a text's own lines keep their white space.
  XmlMarkupScanner markup;
  bool lineStart = indentFirst;
  for (size_t i = 0; i < text.size();) {
    if (lineStart && markup.state() == XmlMarkupScanner::State::kText) {
      size_t tabs = 0;
      while (i + tabs < text.size() && text[i + tabs] == u'\t') ++tabs;
      if (i + tabs < text.size() && text[i + tabs] == u'<') {
        m_out += indent;
        for (size_t level = 0; level < tabs; ++level) m_out += unit;
        i += tabs;
      }
    }
    lineStart = false;
    const size_t taken = markup.Step(text, i);
    m_out.append(text.substr(i, taken));
    const char16_t last = text[i + taken - 1];
    i += taken;
    if (last == u'\n' || (last == u'\r' && (i >= text.size() || text[i] != u'\n')))
      lineStart = true;
  }
}
