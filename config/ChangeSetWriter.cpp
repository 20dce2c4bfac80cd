#include "config/ChangeSetWriter.h"

#include <string>
#include <string_view>

#include "config/CZorbExtensionButton.h"
#include "config/CZorbExtensionMenuSeparator.h"
#include "config/ConfigChangeKinds.h"
#include "config/ConfigNodeTable.h"
#include "foundation/CZorbXmlObject.h"

namespace cfgdesc {

namespace {

bool IsBlank(char16_t ch) {
  return ch == u' ' || ch == u'\t';
}

// A "<" the reader's line pass escapes itself: "<%" and "+<".
bool EscapedByReader(std::u16string_view text, size_t at) {
  return (at + 1 < text.size() && text[at + 1] == u'%') || (at > 0 && text[at - 1] == u'+');
}

std::u16string_view View(const CString& text) {
  return std::u16string_view(text.Get() ? text.Get() : u"", static_cast<size_t>(text.GetLength()));
}

// The "/ >" that starts at at, if any.
bool BrokenEndAt(std::u16string_view text, size_t at) {
  return text.substr(at, 3) == u"/ >";
}

}  // namespace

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
      out += u"&gt;";
    else
      out += ch;
  }
  return CString(out.data(), static_cast<uint32_t>(out.size()));
}

void AppendAttribute(CString& out, const char16_t* name, const CString& value) {
  out += u' ';
  out += name;
  out += u"=\"";
  out += AttributeValue(value);
  out += u'"';
}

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

}  // namespace cfgdesc

namespace {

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

// An element with its children between its start and end tag, or an empty
// one without children.
void AppendContainer(const ChangeSetWriter& writer, const CZorbXmlObject& node,
                     const CString& attributes, int level, CString& out) {
  const CString tag = AppendStart(node, attributes, level, out);
  if (node.m_children.empty()) {
    out += u" />\r";
    return;
  }
  out += u">\r";
  writer.Children(node, level, out);
  AppendIndent(out, level);
  out += u"</";
  out += tag;
  out += u">\r";
}

void AppendText(const CZorbXmlObject& node, int level, CString& out) {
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

// As the XML tree writes an element, with values in the description's form.
void AppendGeneric(const ChangeSetWriter& writer, const CZorbXmlObject& node,
                   const CString& attributes, int level, CString& out) {
  const CString tag = AppendStart(node, attributes, level, out);
  for (const auto& [name, value] : node.m_attributes)
    cfgdesc::AppendAttribute(out, name.c_str(),
                             CString(value.c_str(), static_cast<uint32_t>(value.size())));

  const bool hasText = node.m_text.GetLength() > 0;
  if (!hasText && node.m_children.empty() && !node.m_hasEndTag) {
    out += u" />\r";
    return;
  }
  out += u'>';
  if (hasText)
    AppendText(node, level, out);
  else
    out += u'\r';
  writer.Children(node, level, out);
  if (!hasText) AppendIndent(out, level);
  out += u"</";
  out += tag;
  out += u">\r";
}

// A comment element, which the reader makes a comment node again.
void AppendComment(const CZorbXmlComment& comment, int level, CString& out) {
  AppendIndent(out, level);
  if (comment.m_comment.GetLength() == 0) {
    out += u"<comment />\r";
    return;
  }
  out += u"<comment>";
  if (cfgdesc::NeedsCData(comment.m_comment)) {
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
void WriteNodeAttributes(const cfgnode::Table& table, const CZorbXmlObject& node, CString& out) {
  using cfgnode::Form;
  if (table.shared) WriteNodeAttributes(*table.shared, node, out);
  auto& field = const_cast<CZorbXmlObject&>(node);
  for (size_t i = 0; i < table.count; ++i) {
    const cfgnode::Attribute& row = table.rows[i];
    switch (row.form) {
      case Form::kText:
      case Form::kBareWord:
        if (const CString* text = row.text(field); text && text->GetLength() > 0)
          cfgdesc::AppendAttribute(out, row.name, *text);
        break;
      case Form::kTextAlways:
        if (const CString* text = row.text(field)) cfgdesc::AppendAttribute(out, row.name, *text);
        break;
      case Form::kHiddenWhenFalse:
        if (const bool* flag = row.flag(field); flag && !*flag)
          cfgdesc::AppendAttribute(out, row.name, CString(u"hidden"));
        break;
      case Form::kFalseWhenFalse:
        if (const bool* flag = row.flag(field); flag && !*flag)
          cfgdesc::AppendAttribute(out, row.name, CString(u"false"));
        break;
      case Form::kTrueWhenTrue:
        if (const bool* flag = row.flag(field); flag && *flag)
          cfgdesc::AppendAttribute(out, row.name, CString(u"true"));
        break;
      case Form::kReferences:
        if (const auto* separator = dynamic_cast<const CZorbExtensionMenuSeparator*>(&node)) {
          CString joined;
          for (const CString& reference : separator->m_references) {
            if (reference.GetLength() == 0) continue;
            if (joined.GetLength() > 0) joined += u',';
            joined += reference;
          }
          if (joined.GetLength() > 0) cfgdesc::AppendAttribute(out, row.name, joined);
        }
        break;
      case Form::kOthers:
        for (const auto& [name, value] : node.m_attributes)
          cfgdesc::AppendAttribute(out, name.c_str(),
                                   CString(value.c_str(), static_cast<uint32_t>(value.size())));
        break;
      case Form::kNotAnAttribute:
        break;
    }
  }
}

}  // namespace

void ChangeSetWriter::Children(const CZorbXmlObject& node, int level, CString& out) const {
  for (const CZorbXmlObject* child : node.m_children)
    if (child) Node(*child, level + 1, out);
}

void ChangeSetWriter::Node(const CZorbXmlObject& node, int level, CString& out) const {
  if (const auto* comment = dynamic_cast<const CZorbXmlComment*>(&node)) {
    AppendComment(*comment, level, out);
    return;
  }
  if (const cfgkind::SetKind* kind = cfgkind::SetKindOf(node)) {
    CString attributes;
    cfgkind::WriteAttributes(*kind, node, &cfgdesc::AppendAttribute, attributes);
    AppendContainer(*this, node, attributes, level, out);
    return;
  }
  if (const cfgkind::ChangeKind* kind = cfgkind::ChangeKindOf(node)) {
    CString attributes;
    cfgkind::WriteAttributes(*kind, node, &cfgdesc::AppendAttribute, attributes);
    AppendContainer(*this, node, attributes, level, out);
    return;
  }
  if (const auto* button = dynamic_cast<const CZorbExtensionButton*>(&node)) {
    CString attributes;
    if (button->m_labelResId.GetLength() > 0)
      cfgdesc::AppendAttribute(attributes, u"resid:label", button->m_labelResId);
    AppendGeneric(*this, node, attributes, level, out);
    return;
  }
  if (const cfgnode::Table* table = cfgnode::TableOf(node)) {
    CString attributes;
    WriteNodeAttributes(*table, node, attributes);
    AppendContainer(*this, node, attributes, level, out);
    return;
  }
  if (WriteOwn(node, level, out)) return;
  AppendGeneric(*this, node, CString(), level, out);
}

bool ChangeSetWriter::WriteOwn(const CZorbXmlObject&, int, CString&) const {
  return false;
}
