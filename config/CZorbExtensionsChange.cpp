/*
 * Edits a plain-text file whose lines look like "ext1,ext2:description". RemoveExtension finds an
 * extension as a whole list item and cuts out that item, or the whole line when it is the only
 * item. It can restrict the search to lines with a given description, and when given a change it
 * records what it removed there. PutBackExtensions replays those records in reverse, putting items
 * back beside their remembered neighbours and whole lines back through cfgtext. Both search
 * work.lower, edit work.text at the same positions, and store the file only if something changed.
 */
#include "config/CZorbExtensionsChange.h"

#include <vector>

#include "config/CZorbHostNode.h"
#include "config/CZorbTextConfigFile.h"
#include "config/ConfigTextEdit.h"
#include "config/ConfigXml.h"
#include "config/HostNodeMemory.h"

CZorbExtensionsChange::CZorbExtensionsChange() = default;

CZorbExtensionsChange::~CZorbExtensionsChange() = default;

namespace {

// The next place where extension stands as a whole item of a line's list,
// on a line whose description qualifies; npos when none is left.
size_t FindItem(const cfgtext::Work& work, const std::u16string& extension,
                const std::u16string& description) {
  // Matching runs on work.lower, so extension must already be lowered; RemoveExtension lowers it
  // before calling.
  const std::u16string& lower = work.lower;
  for (size_t at = lower.find(extension); at != std::u16string::npos;
       at = lower.find(extension, at + 1)) {
    const size_t after = at + extension.size();
    // An item must start at the text start, after a comma or after a line end, and must be
    // followed by a comma or a colon. Example: in "htm,html:web", "htm" matches at 0, but the
    // "htm" inside "html" fails because "l" follows it.
    const bool starts = at == 0 || lower[at - 1] == u',' || cfgtext::IsLineEnd(lower[at - 1]);
    const bool ends = after < lower.size() && (lower[after] == u',' || lower[after] == u':');
    if (!starts || !ends) continue;
    // Only the list before the line's first colon holds extensions.
    const size_t lineStart = cfgtext::LineStart(lower, at);
    const size_t lineEnd = cfgtext::LineEnd(lower, at);
    const size_t colon = lower.find(u':', lineStart);
    // A colon before the item's end means the hit lies in the description, not in the list. An
    // empty description accepts any line; otherwise the lowered text after the colon must equal it
    // exactly.
    if (colon == std::u16string::npos || colon >= lineEnd || colon < after) continue;
    if (!description.empty() && lower.compare(colon + 1, lineEnd - colon - 1, description) != 0)
      continue;
    return at;
  }
  return std::u16string::npos;
}

// The items of a line's list: where each starts and ends.
struct Item {
  size_t start;
  size_t end;
};

// The list of the line that holds at: its items up to the first colon.
std::vector<Item> ItemsOf(const std::u16string& text, const cfgtext::Line& line, size_t colon) {
  std::vector<Item> items;
  // A line that begins with its colon has an empty list.
  if (colon == line.start) return items;
  // Example: for "a,b:x" with the colon at 3, the loop gives items {0,1} and {2,3}. A comma found
  // beyond the colon is clipped to the colon, and the loop ends once start passes the colon.
  for (size_t start = line.start; start <= colon;) {
    size_t end = text.find(u',', start);
    if (end == std::u16string::npos || end > colon) end = colon;
    items.push_back(Item{start, end});
    start = end + 1;
  }
  return items;
}

CString Slice(const std::u16string& text, size_t from, size_t to) {
  return CString(text.data() + from, static_cast<uint32_t>(to - from));
}

hostnode::Keys KeysOf(const std::u16string& text, const std::vector<Item>& items) {
  hostnode::Keys keys;
  for (const Item& item : items) keys.push_back(Slice(text, item.start, item.end));
  return keys;
}

size_t ColonOf(const std::u16string& text, const cfgtext::Line& line) {
  const size_t colon = text.find(u':', line.start);
  // Returns npos when the line has no colon before its end.
  return colon < line.end ? colon : std::u16string::npos;
}

// Has change remember the item at at (of length length) with its
// neighbours in its line's list and its line's description.
void RememberItem(const CZorbXmlObject& change, const cfgtext::Work& work, size_t at,
                  size_t length) {
  const size_t lineStart = cfgtext::LineStart(work.text, at);
  const cfgtext::Line line{lineStart, cfgtext::LineEnd(work.text, at), 0};
  const size_t colon = ColonOf(work.text, line);
  if (colon == std::u16string::npos) return;
  const std::vector<Item> items = ItemsOf(work.text, line, colon);
  size_t index = 0;
  while (index < items.size() && items[index].start != at) ++index;
  // An item is recorded only when one of the list's items starts exactly at at; otherwise nothing
  // is remembered.
  if (index == items.size()) return;
  // The record keeps the item as written in work.text, marks it as removed, and stores the text
  // after the colon as m_parent. Neighbours are noted from the full list as it stood before the
  // cut.
  auto* node = new CZorbXmlObject(u"item");
  node->m_text = Slice(work.text, at, at + length);
  auto* record = new CZorbHostNode(node);
  record->m_removed = true;
  record->m_parent = Slice(work.text, colon + 1, line.end);
  hostnode::NoteNeighbours(*record, KeysOf(work.text, items), index);
  hostnode::Remember(change, record);
}

bool Holds(const hostnode::Keys& keys, const CString& key) {
  for (const CString& candidate : keys)
    if (candidate.CompareNoCase(key.Get()) == 0) return true;
  return false;
}

// Puts an item back into the list of a line of its description: the line
// whose list holds one of its neighbours, else the first; a new line when
// none is left. True when it was put back.
bool PutBackItem(const CZorbHostNode& record, cfgtext::Work& work) {
  const CZorbXmlObject* node = record.Node();
  // A record without a node or with empty text cannot be put back.
  if (!node || node->m_text.GetLength() == 0) return false;
  const std::u16string description = cfgtext::Lowered(cfgtext::ToU16(record.m_parent));
  const cfgtext::Line* chosen = nullptr;
  size_t chosenColon = 0;
  const std::vector<cfgtext::Line> lines = cfgtext::Lines(work.text);
  // Only lines whose text after the colon equals the lowered description are candidates. The first
  // candidate is the fallback, and the first one whose list holds m_after or m_before wins and
  // ends the scan.
  for (const cfgtext::Line& line : lines) {
    const size_t colon = ColonOf(work.text, line);
    if (colon == std::u16string::npos ||
        work.lower.compare(colon + 1, line.end - colon - 1, description) != 0)
      continue;
    const hostnode::Keys keys = KeysOf(work.text, ItemsOf(work.text, line, colon));
    const bool neighbour = (record.m_after.GetLength() > 0 && Holds(keys, record.m_after)) ||
                           (record.m_before.GetLength() > 0 && Holds(keys, record.m_before));
    if (!chosen || neighbour) {
      chosen = &line;
      chosenColon = colon;
      if (neighbour) break;
    }
  }
  const std::u16string item = cfgtext::ToU16(node->m_text);
  if (!chosen) {
    // If no line has that description, a new "item:description" line is appended at the end using
    // the file's line ending.
    work.Splice(work.text.size(), 0, item + u":" + cfgtext::ToU16(record.m_parent) + work.eol);
    return true;
  }
  const std::vector<Item> items = ItemsOf(work.text, *chosen, chosenColon);
  const hostnode::Keys keys = KeysOf(work.text, items);
  // Not twice: the line may hold it again by now.
  if (Holds(keys, node->m_text)) return false;
  // PlaceAmong gives the index to insert at. Example: keys {a, c} and at = 1 splice ",b" after a,
  // giving "a,b,c"; at = 0 puts "b," before the first item.
  const size_t at = hostnode::PlaceAmong(record, keys, false);
  if (items.empty())
    work.Splice(chosen->start, 0, item);
  else if (at == 0)
    work.Splice(items.front().start, 0, item + u",");
  else
    work.Splice(items[at - 1].end, 0, u"," + item);
  return true;
}

}  // namespace

void CZorbExtensionsChange::PutBackExtensions(const CZorbXmlObject& change, CZorbXmlFile* xmlFile) {
  CZorbTextConfigFile* file = cfgtext::AsTextFile(xmlFile);
  // Records are replayed in reverse order, so the last removal is restored first.
  const std::vector<const CZorbHostNode*> records = cfgtext::LineRecords(change);
  if (!file || records.empty()) return;
  cfgtext::Work work;
  cfgtext::Prepare(*file, work);
  bool changed = false;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    // Records whose node is tagged "item" came from RememberItem; all other records are restored
    // as whole lines.
    if (cfgxml::HasTag((*it)->Node(), u"item"))
      changed |= PutBackItem(**it, work);
    else
      changed |= cfgtext::PutBackLine(**it, work);
  }
  if (changed) cfgtext::Store(*file, work);
}

void CZorbExtensionsChange::RemoveExtension(CZorbTextConfigFile& file, const CString& extension,
                                            const CString& description,
                                            const CZorbXmlObject* rememberIn) {
  // Both values are lowered, so matching ignores case. An empty extension returns without reading
  // the file.
  const std::u16string wanted = cfgtext::Lowered(cfgtext::ToU16(extension));
  const std::u16string lowerDescription = cfgtext::Lowered(cfgtext::ToU16(description));
  if (wanted.empty()) return;
  cfgtext::Work work;
  cfgtext::Prepare(file, work);
  bool removed = false;
  // Every splice changes the text, so the search starts over after each cut. The loop ends only
  // when no qualifying occurrence is left.
  for (size_t at = FindItem(work, wanted, lowerDescription); at != std::u16string::npos;
       at = FindItem(work, wanted, lowerDescription)) {
    const size_t after = at + wanted.size();
    removed = true;
    // alone means there is no comma on either side, so the extension is the only item in its list.
    // Single items are recorded here; whole lines are recorded by TakeOutLine instead.
    const bool alone = !(at > 0 && work.text[at - 1] == u',') && work.text[after] != u',';
    if (rememberIn && !alone) RememberItem(*rememberIn, work, at, wanted.size());
    // The preceding comma is cut when there is one: removing b from "a,b:x" gives "a:x". A first
    // item loses the comma after it: removing a gives "b:x".
    if (at > 0 && work.text[at - 1] == u',') {
      work.Splice(at - 1, wanted.size() + 1, u"");
    } else if (work.text[after] == u',') {
      work.Splice(at, wanted.size() + 1, u"");
    } else if (rememberIn) {
      cfgtext::TakeOutLine(*rememberIn, work, cfgtext::LineStart(work.text, at));
    } else {
      // Without a change to record in, the whole line is deleted together with its line ending.
      const size_t lineStart = cfgtext::LineStart(work.text, at);
      const size_t lineEnd = cfgtext::LineEnd(work.text, at);
      work.Splice(lineStart, lineEnd - lineStart + cfgtext::LineEndLength(work.text, lineEnd), u"");
    }
  }
  if (removed) cfgtext::Store(file, work);
}
