/*
 * Edits a host's text configuration file as a u16string held in Work, together with a lower-cased
 * copy that Splice rebuilds after every edit. Prepare loads the content and settles the line end
 * that new lines take, TakeOutLine and PutBackLine splice whole lines or line rests out and back,
 * and Store writes the text back. Both edits recompute Lines from the current text on each call,
 * because offsets taken before a Splice are stale after it. A removed line is kept as a
 * CZorbHostNode around a "line" node, handed to hostnode::Remember, and found again through
 * LineRecords.
 */
#include "config/ConfigTextEdit.h"

#include <algorithm>

#include "config/CZorbHostNode.h"
#include "config/CZorbTextConfigFile.h"
#include "config/HostNodeMemory.h"
#include "platform/widechar/WideChar.h"

namespace cfgtext {

void Work::Splice(size_t at, size_t count, const std::u16string& with) {
  text.replace(at, count, with);
  // The whole mirror is lowered again rather than only the spliced span, so every position stays
  // equal in both strings.
  lower = Lowered(text);
}

CZorbTextConfigFile* AsTextFile(CZorbXmlFile* file) {
  return dynamic_cast<CZorbTextConfigFile*>(file);
}

std::u16string Lowered(const std::u16string& text) {
  std::u16string lower(text);
  for (char16_t& ch : lower) ch = platform::towlower(ch);
  return lower;
}

bool IsLineEnd(char16_t ch) {
  return ch == u'\r' || ch == u'\n';
}

size_t LineEnd(const std::u16string& text, size_t from) {
  const size_t at = text.find_first_of(u"\r\n", from);
  return at == std::u16string::npos ? text.size() : at;
}

size_t LineEndLength(const std::u16string& text, size_t pos) {
  if (pos >= text.size() || !IsLineEnd(text[pos])) return 0;
  if (text[pos] == u'\r' && pos + 1 < text.size() && text[pos + 1] == u'\n') return 2;
  return 1;
}

size_t LineStart(const std::u16string& text, size_t pos) {
  while (pos > 0 && !IsLineEnd(text[pos - 1])) --pos;
  return pos;
}

void Prepare(const CZorbTextConfigFile& file, Work& work) {
  work.text = ToU16(file.m_content);
  const size_t first = work.text.find_first_of(u"\r\n");
  // Example: "a\r\nb" gives "\r\n", while a text with no line end at all gives "\r".
  work.eol = first == std::u16string::npos
                 ? u"\r"
                 : work.text.substr(first, LineEndLength(work.text, first));
  // Ending each non-empty text with a line end lets every line, the last one included, be taken
  // out together with its own line end.
  if (!work.text.empty() && !IsLineEnd(work.text.back())) work.text += work.eol;
  work.lower = Lowered(work.text);
}

void Store(CZorbTextConfigFile& file, const Work& work) {
  if (work.text.empty())
    file.m_content.Empty();
  else
    file.m_content = CString(work.text.data(), static_cast<uint32_t>(work.text.size()));
}

std::vector<Line> Lines(const std::u16string& text) {
  std::vector<Line> lines;
  // For "a\r\nb\n" this yields {0,1,3} and {3,4,5}; a last line with no line end has end and next
  // both at text.size(), which ends the loop.
  for (size_t start = 0; start < text.size();) {
    const size_t end = LineEnd(text, start);
    const size_t next = end + LineEndLength(text, end);
    lines.push_back(Line{start, end, next});
    start = next;
  }
  return lines;
}

CString LineEndName(const std::u16string& text, size_t at) {
  const size_t length = LineEndLength(text, at);
  if (length == 2) return CString(u"crlf");
  // An empty name means there is no line end at at, as at the text's end.
  if (length == 1) return CString(text[at] == u'\r' ? u"cr" : u"lf");
  return CString();
}

std::u16string LineEndNamed(const CString& name, const std::u16string& fallback) {
  if (name.CompareNoCase(u"crlf") == 0) return u"\r\n";
  if (name.CompareNoCase(u"cr") == 0) return u"\r";
  if (name.CompareNoCase(u"lf") == 0) return u"\n";
  return fallback;
}

namespace {

CString Slice(const std::u16string& text, size_t from, size_t to) {
  return CString(text.data() + from, static_cast<uint32_t>(to - from));
}

hostnode::Keys LineKeys(const std::u16string& text, const std::vector<Line>& lines) {
  hostnode::Keys keys;
  keys.reserve(lines.size());
  for (const Line& line : lines) keys.push_back(Slice(text, line.start, line.end));
  return keys;
}

}  // namespace

void TakeOutLine(const CZorbXmlObject& change, Work& work, size_t from) {
  const std::vector<Line> lines = Lines(work.text);
  const auto line = std::find_if(lines.begin(), lines.end(), [from](const Line& candidate) {
    return from >= candidate.start && from < candidate.next;
  });
  // A from at or past the text's end matches no line, so nothing is taken out or remembered.
  if (line == lines.end()) return;
  auto* node = new CZorbXmlObject(u"line");
  node->m_text = Slice(work.text, from, line->end);
  const CString end = LineEndName(work.text, line->end);
  if (end.GetLength() > 0) node->SetAttribute(u"end", end);
  auto* record = new CZorbHostNode(node);
  record->m_removed = true;
  const auto at = static_cast<size_t>(std::distance(lines.begin(), line));
  // A whole line records its neighbours by its index among all line keys; a rest instead records
  // the line's index and keeps the line's leading text in m_parent.
  if (from == line->start) {
    hostnode::NoteNeighbours(*record, LineKeys(work.text, lines), at);
  } else {
    // The rest of a line goes back behind the text before it.
    record->SetIndex(static_cast<int32_t>(at));
    record->m_neighbours = true;
    record->m_parent = Slice(work.text, line->start, from);
    node->SetAttribute(u"rest", u"true");
  }
  // The line end goes out too, so for a rest the text before from joins the following line.
  work.Splice(from, line->next - from, u"");
  hostnode::Remember(change, record);
}

bool PutBackLine(const CZorbHostNode& record, Work& work) {
  const CZorbXmlObject* node = record.Node();
  if (!node || !record.m_removed) return false;
  CString end;
  node->GetAttribute(u"end", end);
  // A record without "end" takes the file's current line end.
  const std::u16string text = ToU16(node->m_text) + LineEndNamed(end, work.eol);
  CString rest;
  node->GetAttribute(u"rest", rest);
  const std::vector<Line> lines = Lines(work.text);
  if (rest.GetLength() > 0) {
    // Behind the text that stood before it, on the line that starts so.
    const std::u16string before = ToU16(record.m_parent);
    for (const Line& line : lines) {
      // Only the first line that starts with the remembered text is tried; if the rest already
      // follows it there, nothing is inserted.
      if (work.text.compare(line.start, before.size(), before) != 0) continue;
      const size_t at = line.start + before.size();
      if (work.text.compare(at, text.size(), text) == 0) return false;
      work.Splice(at, 0, text);
      return true;
    }
    // With no such line, the text goes after the line at the remembered index, or nowhere when
    // that index is out of range.
    const int32_t index = record.Index();
    if (index < 0 || static_cast<size_t>(index) >= lines.size()) return false;
    work.Splice(lines[static_cast<size_t>(index)].next, 0, text);
    return true;
  }
  const hostnode::Keys keys = LineKeys(work.text, lines);
  // Not twice: the host may have the line again by now.
  for (const CString& key : keys)
    if (key.GetLength() > 0 && key == node->m_text) return false;
  // An index past the last line appends the text at the text's end.
  const size_t at = hostnode::PlaceAmong(record, keys, true);
  work.Splice(at < lines.size() ? lines[at].start : work.text.size(), 0, text);
  return true;
}

std::vector<const CZorbHostNode*> LineRecords(const CZorbXmlObject& change) {
  std::vector<const CZorbHostNode*> records;
  // Children that are not removed host nodes, or that have no node, are skipped, so the result
  // keeps the children's order.
  for (const CZorbXmlObject* child : change.m_children)
    if (auto* record = dynamic_cast<const CZorbHostNode*>(child);
        record && record->m_removed && record->Node())
      records.push_back(record);
  return records;
}

}  // namespace cfgtext
