#include "config/HostFileWriter.h"

#include <algorithm>
#include <typeinfo>
#include <utility>
#include <vector>

#include "config/XmlMarkupScanner.h"

namespace {

std::u16string_view View(const CString& text) {
  return std::u16string_view(text.Get() ? text.Get() : u"", static_cast<size_t>(text.GetLength()));
}

}  // namespace

HostFileWriter::HostFileWriter(HostSource& source, HostSource::Writer write,
                               const HostFileForm& form)
    : m_source(source), m_write(std::move(write)), m_form(form) {}

bool HostFileWriter::Write(const CZorbXmlObject& file, CString& out) {
  m_reading = &m_source.Read();
  if (!m_reading->ok || !m_reading->spans[0].split) {
    return false;
  }
  m_out.clear();
  m_out.reserve(m_source.Text().size() + 256);
  m_asRead.clear();
  WriteChildren(file, 0, std::u16string());
  out.Assign(m_out.data(), static_cast<uint32_t>(m_out.size()));
  m_form.ApplyFinalLineEnd(out);
  return true;
}

int32_t HostFileWriter::PlaceOf(const CZorbXmlObject& node) const {
  if (node.m_source.get() != &m_source || node.m_sourceIndex <= 0) return 0;
  const size_t place = static_cast<size_t>(node.m_sourceIndex);
  if (place >= m_reading->nodes.size() || !m_reading->nodes[place]) return 0;
  return node.m_sourceIndex;
}

bool HostFileWriter::AsRead(const CZorbXmlObject& node) {
  if (const auto found = m_asRead.find(&node); found != m_asRead.end()) return found->second;
  bool same = false;
  if (const int32_t place = PlaceOf(node)) {
    const CZorbXmlObject& read = *m_reading->nodes[static_cast<size_t>(place)];
    same = node.m_children.size() == read.m_children.size() &&
           HostSource::SameOwnPart(node, read, m_write);
    auto twin = read.m_children.begin();
    for (const CZorbXmlObject* child : node.m_children) {
      if (!same) break;
      const CZorbXmlObject* readChild = *twin++;
      if (!child || !readChild) {
        same = false;
      } else if (const int32_t childPlace = PlaceOf(*child)) {
        same = childPlace == readChild->m_sourceIndex && AsRead(*child);
      } else {
        // A node put back from elsewhere (a change's record) that writes
        // as the one read there is that one.
        same = HostSource::SameWritten(*child, *readChild, m_write);
      }
    }
  }
  m_asRead.emplace(&node, same);
  return same;
}

void HostFileWriter::AppendSource(size_t begin, size_t end) {
  if (end > begin) m_out.append(m_source.Text(), begin, end - begin);
}

void HostFileWriter::WriteNode(const CZorbXmlObject& node, const std::u16string& indent) {
  if (const int32_t place = PlaceOf(node)) {
    const HostSource::Span& span = m_reading->spans[static_cast<size_t>(place)];
    if (!span.whole) {
      WriteNew(node, place, indent, false);
      return;
    }
    AppendSource(m_source.LeadBeginAt(span.begin), span.begin);
    if (AsRead(node)) {
      AppendSource(span.begin, span.end);
      return;
    }
    const CZorbXmlObject& read = *m_reading->nodes[static_cast<size_t>(place)];
    if (span.split && node.m_text.GetLength() == 0 &&
        HostSource::SameOwnPart(node, read, m_write)) {
      // Its own lines as read; the children as they are now.
      AppendSource(span.begin, span.headEnd);
      WriteChildren(node, place, m_source.IndentAt(span.begin));
      AppendSource(span.tailBegin, span.end);
      return;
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
  WriteChildren(node, span && span->split ? place : -1, indent);
  AppendMade(
      CString(text.data() + lastStart + 1, static_cast<uint32_t>(text.size() - lastStart - 1)),
      indent);
}

void HostFileWriter::WriteChildren(const CZorbXmlObject& node, int32_t place,
                                   const std::u16string& indent) {
  const std::u16string& unit = m_reading->indentUnit;
  // The children as read: their places in order, and the text between
  // them. What stands between two of them, other than the blank lines
  // right before a child, stays wherever they go.
  std::vector<int32_t> read;
  const HostSource::Span* span = nullptr;
  if (place >= 0) {
    span = &m_reading->spans[static_cast<size_t>(place)];
    for (const CZorbXmlObject* child : m_reading->nodes[static_cast<size_t>(place)]->m_children)
      read.push_back(child->m_sourceIndex);
  }
  const auto spanOf = [&](int32_t at) -> const HostSource::Span& {
    return m_reading->spans[static_cast<size_t>(at)];
  };
  // The text that stays before read child i (i == read.size(): before
  // the end tag).
  const auto fixedBefore = [&](size_t i) -> std::pair<size_t, size_t> {
    const size_t begin = i == 0 ? span->headEnd : spanOf(read[i - 1]).end;
    if (i == read.size()) return {begin, span->tailBegin};
    return {begin, std::max(begin, m_source.LeadBeginAt(spanOf(read[i]).begin))};
  };
  std::u16string childIndent;
  if (!read.empty())
    childIndent = m_source.IndentAt(spanOf(read.front()).begin);
  else
    childIndent = place == 0 ? std::u16string() : indent + unit;

  // Which children are the read ones, in their order.
  std::vector<int> readAt;
  readAt.reserve(node.m_children.size());
  {
    size_t next = 0;
    for (const CZorbXmlObject* child : node.m_children) {
      int at = -1;
      const int32_t childPlace = child ? PlaceOf(*child) : 0;
      if (childPlace > 0 && m_reading->parents[static_cast<size_t>(childPlace)] == place) {
        const auto found =
            std::find(read.begin() + static_cast<ptrdiff_t>(next), read.end(), childPlace);
        if (found != read.end()) {
          at = static_cast<int>(found - read.begin());
          next = static_cast<size_t>(at) + 1;
        }
      }
      readAt.push_back(at);
    }
  }

  size_t flushed = 0;
  const auto flush = [&](size_t upTo) {
    if (!span) return;
    for (; flushed <= upTo && flushed <= read.size(); ++flushed) {
      const auto [begin, end] = fixedBefore(flushed);
      AppendSource(begin, end);
    }
  };
  size_t index = 0;
  for (const CZorbXmlObject* child : node.m_children) {
    const int at = readAt[index++];
    if (!child) continue;
    if (at >= 0) {
      flush(static_cast<size_t>(at));
      WriteNode(*child, childIndent);
      continue;
    }
    // A new node goes after what stands before the next read child, or
    // before what stands before the end tag.
    int nextRead = -1;
    for (size_t later = index; later < readAt.size() && nextRead < 0; ++later)
      nextRead = readAt[later];
    if (nextRead >= 0)
      flush(static_cast<size_t>(nextRead));
    else if (!read.empty())
      flush(read.size() - 1);
    WriteNode(*child, childIndent);
  }
  flush(read.size());
}

void HostFileWriter::AppendMade(const CString& piece, const std::u16string& indent) {
  CString ended(piece);
  m_form.ApplyLineEnds(ended);
  const std::u16string_view text = View(ended);
  const std::u16string& unit = m_reading->indentUnit;
  // Only a line that starts markup outside a section, comment or value is
  // indented anew; a text's own lines keep their white space.
  XmlMarkupScanner markup;
  bool lineStart = true;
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
