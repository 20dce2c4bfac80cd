#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/CString.h"
#include "foundation/StringUtil.h"

class CZorbHostNode;
class CZorbTextConfigFile;
class CZorbXmlFile;
class CZorbXmlObject;

// Search-and-splice editing of a host's text configuration file. The text
// is searched on a lower-cased mirror that keeps every unit in its place,
// so positions found there are valid in the text itself. A line ends with
// a carriage return, a line feed, or both; new lines take the file's own
// line end (its first one, else a carriage return).
namespace cfgtext {

struct Work {
  std::u16string text;
  std::u16string lower;
  std::u16string eol;

  // Replaces [at, at + count) by with and refreshes the mirror.
  void Splice(size_t at, size_t count, const std::u16string& with);
};

// The file as a text file, or null.
CZorbTextConfigFile* AsTextFile(CZorbXmlFile* file);
// Loads the content into work; a content that does not end with a line end
// gets one (an empty one stays empty).
void Prepare(const CZorbTextConfigFile& file, Work& work);
void Store(CZorbTextConfigFile& file, const Work& work);

using ::ToU16;
// Unit for unit, so the length never changes.
std::u16string Lowered(const std::u16string& text);
bool IsLineEnd(char16_t ch);
// The first line end at or after from (text.size() when none).
size_t LineEnd(const std::u16string& text, size_t from);
// The units of the line end at pos (2 for CR LF, else 1; 0 at the end).
size_t LineEndLength(const std::u16string& text, size_t pos);
size_t LineStart(const std::u16string& text, size_t pos);

// A line of a text: where it starts, where its line end starts, and where
// the next line starts.
struct Line {
  size_t start;
  size_t end;
  size_t next;
};
std::vector<Line> Lines(const std::u16string& text);

// What a change takes out of a text file, it remembers as host nodes (see
// config/HostNodeMemory.h): a "line" holds the text it took, without the
// line end, which is its attribute "end" ("cr", "lf" or "crlf"). A whole
// line knows the lines around it by their texts; the rest of a line (the
// text from a tag on to the line end) knows the text before it on its line.

// Takes the text from from to the end of its line, line end included, out
// of work, and has change remember it.
void TakeOutLine(const CZorbXmlObject& change, Work& work, size_t from);
// Puts a line record's text back: a whole line between its neighbours
// (unless the same line stands there already), the rest of a line behind
// the text that stood before it. True when it was put back.
bool PutBackLine(const CZorbHostNode& record, Work& work);
// The line records of change (in the order they were taken).
std::vector<const CZorbHostNode*> LineRecords(const CZorbXmlObject& change);
// The units of a line end by the name a record gives it (the file's own
// line end for none).
std::u16string LineEndNamed(const CString& name, const std::u16string& fallback);
CString LineEndName(const std::u16string& text, size_t at);

}  // namespace cfgtext
