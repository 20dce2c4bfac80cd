/*
 * Turns change sets, changes, host-node records and the nodes inside them back into description
 * text that the description reader rebuilds into the same objects. Write picks one form for each
 * node, tried in order: the caller's WriteOwn, comments, set and change kinds through cfgkind,
 * records, buttons, nodes that have a table, and then any other element. A strict flag chooses the
 * escaping. Outside records, values go through AppendAttribute and text may become a CDATA
 * section. Inside a CZorbHostNode every value is entity-escaped by RecordValue and the record is
 * marked m_escaped, so that UnescapeRecord can restore the values after reading. Indents are tabs
 * and lines end with a bare "\r".
 */
#include "config/ChangeSetWriter.h"

#include <string>
#include <string_view>

#include "config/CZorbExtensionButton.h"
#include "config/CZorbExtensionMenuSeparator.h"
#include "config/CZorbHostNode.h"
#include "config/ConfigChangeKinds.h"
#include "config/ConfigNodeTable.h"
#include "foundation/CZorbXmlObject.h"
#include "foundation/UnitScan.h"
#include "platform/os/XmlEscape.h"

namespace cfgdesc {

namespace {

bool IsBlank(char16_t ch) {
  return ch == u' ' || ch == u'\t';
}

// A "<" the reader's line pass escapes itself: "<%" and "+<".
bool EscapedByReader(std::u16string_view text, size_t at) {
  // For example, in "a<%b" the "<" at 1 counts, and so does any "<" right after a "+".
  return (at + 1 < text.size() && text[at + 1] == u'%') || (at > 0 && text[at - 1] == u'+');
}

std::u16string_view View(const CString& text) {
  // A null buffer gives an empty view.
  return std::u16string_view(text.Get() ? text.Get() : u"", static_cast<size_t>(text.GetLength()));
}

// The "/ >" that starts at at, if any.
bool BrokenEndAt(std::u16string_view text, size_t at) {
  // substr stops at the end of the text, so a tail shorter than three units simply doesn't match.
  return text.substr(at, 3) == u"/ >";
}

}  // namespace

// A value holding none of the three characters comes back unchanged. Otherwise each double quote
// becomes a single quote, so `say "hi"` gives `say 'hi'`. Only a ">" that closes "/ >" becomes its
// entity; any other ">" stays.
CString AttributeValue(const CString& value) {
  const std::u16string_view in = View(value);
  if (in.find_first_of(u"\"<>") == std::u16string_view::npos) return value;
  std::u16string out;
  out.reserve(in.size() + 8);
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t ch = in[i];
    // A "<" stays as it is: the reader escapes it inside a quoted value, so
    // a host's value comes back as the host wrote it.
    if (ch == u'"')
      out += u'\'';
    else if (ch == u'>' && i >= 2 && BrokenEndAt(in, i - 2))
      out += platform::xmlEntity(ch);
    else
      out += ch;
  }
  return CString(out.data(), static_cast<uint32_t>(out.size()));
}

void AppendAttribute(CString& out, const char16_t* name, const CString& value) {
  AppendAttributeText(out, name, View(value));
}

namespace {

// The CString overload skips an empty run; the std::u16string overload appends whatever count it
// is given.
void AppendUnits(CString& out, const char16_t* units, size_t count) {
  if (count > 0) out.Append(units, static_cast<uint32_t>(count));
}

void AppendUnits(std::u16string& out, const char16_t* units, size_t count) {
  out.append(units, count);
}

// Written straight into out, a run of plain units at a time: a description
// holds an attribute or more per file entry.
template <typename Text>
void AppendAttributeInto(Text& out, const char16_t* name, std::u16string_view in) {
  // A null name writes an empty attribute name.
  const std::u16string_view tag(name ? name : u"");
  AppendUnits(out, u" ", 1);
  AppendUnits(out, tag.data(), tag.size());
  AppendUnits(out, u"=\"", 2);
  size_t run = 0;
  const char16_t* const end = in.data() + in.size();
  for (const char16_t* at = in.data();; ++at) {
    // Jumps to the next double quote or ">"; at equals end when there is none, which ends the
    // loop.
    at = unitscan::FirstOf<u'"', u'>'>(at, end);
    if (at == end) break;
    const size_t i = static_cast<size_t>(at - in.data());
    if (*at == u'"') {
      // The plain run since the last special unit is copied before the replacement. For example
      // `a"b` gives ` name="a'b"`: "a", then "'", and after the loop "b".
      AppendUnits(out, in.data() + run, i - run);
      AppendUnits(out, u"'", 1);
      run = i + 1;
    } else if (i >= 2 && BrokenEndAt(in, i - 2)) {
      AppendUnits(out, in.data() + run, i - run);
      const std::u16string_view entity = platform::xmlEntity(u'>');
      AppendUnits(out, entity.data(), entity.size());
      run = i + 1;
    }
  }
  AppendUnits(out, in.data() + run, in.size() - run);
  AppendUnits(out, u"\"", 1);
}

}  // namespace

void AppendAttributeText(CString& out, const char16_t* name, std::u16string_view value) {
  AppendAttributeInto(out, name, value);
}

void AppendAttributeText(std::u16string& out, const char16_t* name, std::u16string_view value) {
  AppendAttributeInto(out, name, value);
}

// True for text that starts or ends with a blank or a line break, holds "]]>" or "/ >", ends in
// "+", or has a "<" that the reader doesn't escape itself. For example "a<b" needs a section and
// "a<%b" doesn't. Empty text never does.
bool NeedsCData(const CString& text) {
  const std::u16string_view in = View(text);
  if (in.empty()) return false;
  if (IsBlank(in.front()) || IsBlank(in.back()) || in.front() == u'\r' || in.back() == u'\r' ||
      in.front() == u'\n' || in.back() == u'\n')
    return true;
  if (in.find(u"]]>") != std::u16string_view::npos || in.find(u"/ >") != std::u16string_view::npos)
    return true;
  // With the end tag after it, a last "+" would make "+<", which the reader
  // escapes as text.
  if (in.back() == u'+') return true;
  for (size_t i = 0; i < in.size(); ++i)
    if (in[i] == u'<' && !EscapedByReader(in, i)) return true;
  return false;
}

// For example "x]]>y" becomes "x]]]]><![CDATA[>y": the ">" closes the current section and stands
// alone at the start of the next.
CString CDataText(const CString& text) {
  const std::u16string_view in = View(text);
  if (in.find(u"]]>") == std::u16string_view::npos && in.find(u"/ >") == std::u16string_view::npos)
    return text;
  std::u16string out;
  out.reserve(in.size() + 16);
  for (size_t i = 0; i < in.size(); ++i) {
    // The ">" goes into a section of its own, so neither "]]>" nor "/ >"
    // stands in the text as written.
    if (in[i] == u'>' && i >= 2 && (in.substr(i - 2, 3) == u"]]>" || BrokenEndAt(in, i - 2))) {
      out += u"]]><![CDATA[>";
      continue;
    }
    out += in[i];
  }
  return CString(out.data(), static_cast<uint32_t>(out.size()));
}

namespace {

void AppendReference(std::u16string& out, const char* digits) {
  out += u"&#";
  // The digits are ASCII, so each byte widens to one UTF-16 unit.
  for (const char* d = digits; *d; ++d) out += static_cast<char16_t>(*d);
  out += u';';
}

}  // namespace

// Characters that need an entity in an attribute get it first. Tab, line feed and carriage return
// become numeric references, and so does each space at either end. For example "  a b " becomes
// "&#32;&#32;a b&#32;": first is 2 and last is 5, so only the inner space stays plain. A text of
// only spaces has all of them written as references.
CString RecordValue(const CString& value) {
  const std::u16string_view in = View(value);
  std::u16string out;
  out.reserve(in.size() + 8);
  // The blanks at either end: a reader trims a text there.
  size_t first = 0;
  while (first < in.size() && in[first] == u' ') ++first;
  size_t last = in.size();
  while (last > first && in[last - 1] == u' ') --last;
  for (size_t i = 0; i < in.size(); ++i) {
    if (const char16_t* entity = platform::xmlEntity(in[i], platform::kXmlAttribute)) {
      out += entity;
      continue;
    }
    switch (in[i]) {
      case u'\t':
        AppendReference(out, "9");
        break;
      case u'\n':
        AppendReference(out, "10");
        break;
      case u'\r':
        AppendReference(out, "13");
        break;
      case u' ':
        if (i < first || i >= last)
          AppendReference(out, "32");
        else
          out += u' ';
        break;
      default:
        out += in[i];
        break;
    }
  }
  return CString(out.data(), static_cast<uint32_t>(out.size()));
}

void AppendRecordAttribute(CString& out, const char16_t* name, const CString& value) {
  out += u' ';
  out += name;
  out += u"=\"";
  out += RecordValue(value);
  out += u'"';
}

CString UnescapeRecordValue(const CString& value) {
  const std::u16string_view in = View(value);
  // A value without "&" has nothing to decode and is returned as it is.
  if (in.find(u'&') == std::u16string_view::npos) return value;
  std::u16string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const size_t end = in[i] == u'&' ? in.find(u';', i) : std::u16string_view::npos;
    // A reference with no ";" or a name longer than eight units is copied as text. That limit
    // keeps a number to seven decimal or six hex digits, so it cannot overflow.
    if (end == std::u16string_view::npos || end - i > 9) {
      out += in[i];
      continue;
    }
    const std::u16string_view name = in.substr(i + 1, end - i - 1);
    char32_t unit = 0;
    if (name == u"amp") {
      unit = u'&';
    } else if (name == u"lt") {
      unit = u'<';
    } else if (name == u"gt") {
      unit = u'>';
    } else if (name == u"quot") {
      unit = u'"';
    } else if (name == u"apos") {
      unit = u'\'';
    } else if (name.size() > 1 && name[0] == u'#') {
      const bool hex = name[1] == u'x' || name[1] == u'X';
      uint32_t number = 0;
      // "&#;" and "&#x;" have no digits and stay as written.
      bool digits = name.size() > (hex ? 2u : 1u);
      for (size_t d = hex ? 2 : 1; d < name.size() && digits; ++d) {
        const char16_t ch = name[d];
        uint32_t digit = 0;
        if (ch >= u'0' && ch <= u'9')
          digit = ch - u'0';
        else if (hex && ch >= u'a' && ch <= u'f')
          digit = ch - u'a' + 10;
        else if (hex && ch >= u'A' && ch <= u'F')
          digit = ch - u'A' + 10;
        else
          digits = false;
        number = number * (hex ? 16 : 10) + digit;
      }
      // Only units a record writes: no surrogate halves, nothing beyond
      // the basic plane.
      if (digits && number > 0 && number < 0xD800) unit = static_cast<char32_t>(number);
    }
    // An unknown name, a bad digit, zero or a number out of range leaves the "&" as text, and the
    // scan goes on from the next unit.
    if (unit == 0) {
      out += in[i];
      continue;
    }
    out += static_cast<char16_t>(unit);
    // Skips the rest of the reference, up to its ";". For example "&#32;" becomes one space.
    i = end;
  }
  return CString(out.data(), static_cast<uint32_t>(out.size()));
}

namespace {

void UnescapeText(CString& text) {
  text = UnescapeRecordValue(text);
}

// Restores every value a record's node can carry: table text rows along the shared chain,
// separator references, comment text, map attributes, and its own text. It then does the same for
// each child, down the whole tree.
void UnescapeNode(CZorbXmlObject& node) {
  if (const cfgnode::Table* table = cfgnode::TableOf(node)) {
    for (const cfgnode::Table* kind = table; kind; kind = kind->shared)
      for (size_t i = 0; i < kind->count; ++i)
        if (kind->rows[i].text)
          if (CString* text = kind->rows[i].text(node)) UnescapeText(*text);
    if (auto* separator = dynamic_cast<CZorbExtensionMenuSeparator*>(&node)) {
      CZorbTypedList<CString> references;
      for (const CString& reference : separator->m_references)
        references.push_back(UnescapeRecordValue(reference));
      separator->m_references = references;
    }
  }
  if (auto* comment = dynamic_cast<CZorbXmlComment*>(&node)) UnescapeText(comment->m_comment);
  for (auto& [name, value] : node.m_attributes) {
    const CString unescaped =
        UnescapeRecordValue(CString(value.c_str(), static_cast<uint32_t>(value.size())));
    value.assign(unescaped.Get() ? unescaped.Get() : u"",
                 static_cast<size_t>(unescaped.GetLength()));
  }
  // A CDATA text is written unescaped inside a record, so it is left as read.
  if (!node.m_isCData) UnescapeText(node.m_text);
  for (CZorbXmlObject* child : node.m_children)
    if (child) UnescapeNode(*child);
}

}  // namespace

void UnescapeRecord(CZorbXmlObject& record) {
  auto* host = dynamic_cast<CZorbHostNode*>(&record);
  // Only a record marked as escaped is decoded. The mark is cleared afterwards, so a second call
  // changes nothing.
  if (!host || !host->m_escaped) return;
  // The record's own values (its neighbours) are written escaped too.
  UnescapeText(host->m_parent);
  UnescapeText(host->m_after);
  UnescapeText(host->m_before);
  UnescapeText(host->m_owner);
  for (CZorbXmlObject* child : host->m_children)
    if (child) UnescapeNode(*child);
  host->m_escaped = false;
}

}  // namespace cfgdesc

namespace {

using AppendFn = void (*)(CString& out, const char16_t* name, const CString& value);

// How values go out: as the description reader gives them back, or, in a
// record of a host's node, escaped.
AppendFn AppenderFor(bool strict) {
  // strict holds inside a record of a host's node.
  return strict ? &cfgdesc::AppendRecordAttribute : &cfgdesc::AppendAttribute;
}

void AppendIndent(CString& out, int level) {
  for (int i = 0; i < level; ++i) out += u'\t';
}

// Indent, "<", the node's tag and the attributes already formatted; the tag
// is given back for the end tag.
CString AppendStart(const CZorbXmlObject& node, const CString& attributes, int level,
                    CString& out) {
  CString tag;
  node.GetTag(tag);
  AppendIndent(out, level);
  out += u'<';
  out += tag;
  out += attributes;
  return tag;
}

void AppendEnd(const CString& tag, int level, CString& out) {
  AppendIndent(out, level);
  out += u"</";
  out += tag;
  out += u">\r";
}

void AppendText(const CZorbXmlObject& node, int level, CString& out, bool strict) {
  // In a record, a text is escaped unless the host wrote it as a section.
  if (strict && !node.m_isCData) {
    out += cfgdesc::RecordValue(node.m_text);
    return;
  }
  // A section goes on its own line, one level deeper, and the end tag that follows is indented
  // back to the element's level.
  if (node.m_isCData || cfgdesc::NeedsCData(node.m_text)) {
    out += u'\r';
    AppendIndent(out, level + 1);
    out += u"<![CDATA[";
    out += cfgdesc::CDataText(node.m_text);
    out += u"]]>\r";
    AppendIndent(out, level);
  } else {
    out += node.m_text;
  }
}

// A comment element, which the reader makes a comment node again.
void AppendComment(const CZorbXmlComment& comment, int level, CString& out, bool strict) {
  AppendIndent(out, level);
  if (comment.m_comment.GetLength() == 0) {
    out += u"<comment />\r";
    return;
  }
  out += u"<comment>";
  if (strict) {
    out += cfgdesc::RecordValue(comment.m_comment);
  } else if (cfgdesc::NeedsCData(comment.m_comment)) {
    out += u"<![CDATA[";
    out += cfgdesc::CDataText(comment.m_comment);
    out += u"]]>";
  } else {
    out += comment.m_comment;
  }
  out += u"</comment>\r";
}

// A node's attributes in its table's order, each in the form the
// description reader gives back. A bare word is written with its value, so
// "false" stays "false".
void WriteNodeAttributes(const cfgnode::Table& table, const CZorbXmlObject& node, CString& out,
                         AppendFn append) {
  using cfgnode::Form;
  // The shared table's attributes are written first, so they come before the node's own.
  if (table.shared) WriteNodeAttributes(*table.shared, node, out, append);
  // The row accessors take a non-const node; here they are only read from.
  auto& field = const_cast<CZorbXmlObject&>(node);
  for (size_t i = 0; i < table.count; ++i) {
    const cfgnode::Attribute& row = table.rows[i];
    switch (row.form) {
      case Form::kText:
      case Form::kBareWord:
        // Text and bare-word rows are left out when empty, while kTextAlways rows are written even
        // when empty.
        if (const CString* text = row.text(field); text && text->GetLength() > 0)
          append(out, row.name, *text);
        break;
      case Form::kTextAlways:
        if (const CString* text = row.text(field)) append(out, row.name, *text);
        break;
      // Flags are written only in one state: "hidden" or "false" when false, "true" when true.
      case Form::kHiddenWhenFalse:
        if (const bool* flag = row.flag(field); flag && !*flag)
          append(out, row.name, CString(u"hidden"));
        break;
      case Form::kFalseWhenFalse:
        if (const bool* flag = row.flag(field); flag && !*flag)
          append(out, row.name, CString(u"false"));
        break;
      case Form::kTrueWhenTrue:
        if (const bool* flag = row.flag(field); flag && *flag)
          append(out, row.name, CString(u"true"));
        break;
      case Form::kReferences:
        // The references are joined by commas and empty ones are skipped, so {"a", "", "b"} gives
        // "a,b". The row is dropped when nothing is left.
        if (const auto* separator = dynamic_cast<const CZorbExtensionMenuSeparator*>(&node)) {
          CString joined;
          for (const CString& reference : separator->m_references) {
            if (reference.GetLength() == 0) continue;
            if (joined.GetLength() > 0) joined += u',';
            joined += reference;
          }
          if (joined.GetLength() > 0) append(out, row.name, joined);
        }
        break;
      case Form::kOthers:
        // The kept unknown attributes go out at the kOthers row's place, in the map's order.
        for (const auto& [name, value] : node.m_attributes)
          append(out, name.c_str(), CString(value.c_str(), static_cast<uint32_t>(value.size())));
        break;
      case Form::kNotAnAttribute:
        break;
    }
  }
}

void AppendMapAttributes(const CZorbXmlObject& node, CString& out, AppendFn append) {
  for (const auto& [name, value] : node.m_attributes)
    append(out, name.c_str(), CString(value.c_str(), static_cast<uint32_t>(value.size())));
}

}  // namespace

void ChangeSetWriter::Children(const CZorbXmlObject& node, int level, CString& out) const {
  // Both public entry points write outside a record, with strict false.
  WriteChildren(node, level, out, false);
}

void ChangeSetWriter::Node(const CZorbXmlObject& node, int level, CString& out) const {
  Write(node, level, out, false);
}

void ChangeSetWriter::WriteChildren(const CZorbXmlObject& node, int level, CString& out,
                                    bool strict) const {
  for (const CZorbXmlObject* child : node.m_children)
    if (child) Write(*child, level + 1, out, strict);
}

void ChangeSetWriter::Write(const CZorbXmlObject& node, int level, CString& out,
                            bool strict) const {
  // The caller's own kinds are asked for first: a description holds one
  // such node per file, and none of them is a change set's kind.
  if (!strict && WriteOwn(node, level, out)) return;
  if (const auto* comment = dynamic_cast<const CZorbXmlComment*>(&node)) {
    AppendComment(*comment, level, out, strict);
    return;
  }
  const AppendFn append = AppenderFor(strict);
  // An element with its children between its start and end tag, or an
  // empty one without children.
  const auto container = [&](const CString& attributes, bool childrenStrict) {
    const CString tag = AppendStart(node, attributes, level, out);
    if (node.m_children.empty()) {
      out += u" />\r";
      return;
    }
    out += u">\r";
    WriteChildren(node, level, out, childrenStrict);
    AppendEnd(tag, level, out);
  };
  // Set and change kinds write their own attributes through cfgkind, with the appender chosen by
  // strict.
  if (const cfgkind::SetKind* kind = cfgkind::SetKindOf(node)) {
    CString attributes;
    cfgkind::WriteAttributes(*kind, node, append, attributes);
    container(attributes, strict);
    return;
  }
  if (const cfgkind::ChangeKind* kind = cfgkind::ChangeKindOf(node)) {
    CString attributes;
    cfgkind::WriteAttributes(*kind, node, append, attributes);
    container(attributes, strict);
    return;
  }
  if (const auto* record = dynamic_cast<const CZorbHostNode*>(&node)) {
    // Its values, and everything in it, escaped, and said so.
    CZorbHostNode marked(*record);
    marked.m_escaped = true;
    CString attributes;
    WriteNodeAttributes(CZorbHostNode::AttributeTable(), marked, attributes,
                        &cfgdesc::AppendRecordAttribute);
    container(attributes, true);
    return;
  }
  // The generic form writes the given attributes, then the map attributes, and may carry text. It
  // self-closes only with no text, no children and no m_hasEndTag.
  const auto generic = [&](const CString& own) {
    const CString tag = AppendStart(node, own, level, out);
    AppendMapAttributes(node, out, append);
    const bool hasText = node.m_text.GetLength() > 0;
    if (!hasText && node.m_children.empty() && !node.m_hasEndTag) {
      out += u" />\r";
      return;
    }
    out += u'>';
    if (hasText)
      AppendText(node, level, out, strict);
    else
      out += u'\r';
    WriteChildren(node, level, out, strict);
    // After text, the end tag follows on the same line; without text it gets a line of its own,
    // indented.
    if (!hasText) AppendIndent(out, level);
    out += u"</";
    out += tag;
    out += u">\r";
  };
  if (const auto* button = dynamic_cast<const CZorbExtensionButton*>(&node)) {
    CString attributes;
    // Of a button's own fields only the label resource id is written; its other attributes come
    // from its map.
    if (button->m_labelResId.GetLength() > 0)
      append(attributes, u"resid:label", button->m_labelResId);
    generic(attributes);
    return;
  }
  if (const cfgnode::Table* table = cfgnode::TableOf(node)) {
    CString attributes;
    WriteNodeAttributes(*table, node, attributes, append);
    container(attributes, strict);
    return;
  }
  // An element with no known kind keeps just its map attributes, its text and its children.
  generic(CString());
}

// Here no node counts as the caller's own, so Write goes on to the shared forms.
bool ChangeSetWriter::WriteOwn(const CZorbXmlObject&, int, CString&) const {
  return false;
}
