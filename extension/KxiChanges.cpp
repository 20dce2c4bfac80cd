#include "extension/KxiChanges.h"

#include <string>

#include "config/CZorbExtensionButton.h"
#include "config/CZorbExtensionMenuSeparator.h"
#include "config/ConfigNodeTable.h"
#include "extension/CZorbExtensionFile.h"
#include "extension/CZorbExtensionProduct.h"
#include "extension/CZorbExtensionSignInfo.h"
#include "extension/CZorbExtensionToken.h"
#include "extension/CZorbExtensionUpdateInfo.h"
#include "foundation/CZorbXmlObject.h"

namespace kxi {

namespace {

void AppendIndent(CString& out, int level) {
  for (int i = 0; i < level; ++i) out += u'\t';
}

void AppendTag(const CZorbXmlObject& node, CString& tag) {
  node.GetTag(tag);
}

// An element with its children between its start and end tag, or an empty
// one without children.
void AppendContainer(const CZorbXmlObject& node, const CString& attributes, int level,
                     CString& out) {
  CString tag;
  AppendTag(node, tag);
  AppendIndent(out, level);
  out += u'<';
  out += tag;
  out += attributes;
  if (node.m_children.empty()) {
    out += u" />\r";
    return;
  }
  out += u">\r";
  AppendChildren(node, level, out);
  AppendIndent(out, level);
  out += u"</";
  out += tag;
  out += u">\r";
}

void AppendText(const CZorbXmlObject& node, int level, CString& out) {
  if (node.m_isCData || NeedsCData(node.m_text)) {
    out += u'\r';
    AppendIndent(out, level + 1);
    out += u"<![CDATA[";
    out += CDataText(node.m_text);
    out += u"]]>\r";
    AppendIndent(out, level);
  } else {
    out += node.m_text;
  }
}

// As the XML tree writes an element, with values in the description's form.
void AppendGeneric(const CZorbXmlObject& node, const CString& attributes, int level, CString& out) {
  CString tag;
  AppendTag(node, tag);
  AppendIndent(out, level);
  out += u'<';
  out += tag;
  out += attributes;
  for (const auto& [name, value] : node.m_attributes)
    AppendAttribute(out, name.c_str(), CString(value.c_str(), static_cast<uint32_t>(value.size())));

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
  AppendChildren(node, level, out);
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
  if (NeedsCData(comment.m_comment)) {
    out += u"<![CDATA[";
    out += CDataText(comment.m_comment);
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
          AppendAttribute(out, row.name, *text);
        break;
      case Form::kTextAlways:
        if (const CString* text = row.text(field)) AppendAttribute(out, row.name, *text);
        break;
      case Form::kHiddenWhenFalse:
        if (const bool* flag = row.flag(field); flag && !*flag)
          AppendAttribute(out, row.name, CString(u"hidden"));
        break;
      case Form::kFalseWhenFalse:
        if (const bool* flag = row.flag(field); flag && !*flag)
          AppendAttribute(out, row.name, CString(u"false"));
        break;
      case Form::kTrueWhenTrue:
        if (const bool* flag = row.flag(field); flag && *flag)
          AppendAttribute(out, row.name, CString(u"true"));
        break;
      case Form::kReferences:
        if (const auto* separator = dynamic_cast<const CZorbExtensionMenuSeparator*>(&node)) {
          CString joined;
          for (const CString& reference : separator->m_references) {
            if (reference.GetLength() == 0) continue;
            if (joined.GetLength() > 0) joined += u',';
            joined += reference;
          }
          if (joined.GetLength() > 0) AppendAttribute(out, row.name, joined);
        }
        break;
      case Form::kOthers:
        for (const auto& [name, value] : node.m_attributes)
          AppendAttribute(out, name.c_str(),
                          CString(value.c_str(), static_cast<uint32_t>(value.size())));
        break;
      case Form::kNotAnAttribute:
        break;
    }
  }
}

// The description children that write their own element line.
bool WritesItself(const CZorbXmlObject& node) {
  return dynamic_cast<const CZorbExtensionFile*>(&node) ||
         dynamic_cast<const CZorbExtensionProduct*>(&node) ||
         dynamic_cast<const CZorbExtensionToken*>(&node) ||
         dynamic_cast<const CZorbExtensionSignInfo*>(&node) ||
         dynamic_cast<const CZorbExtensionUpdateInfo*>(&node);
}

}  // namespace

void MessageReports::UnknownAttribute(const char16_t* name) const {
  m_messages.UnknownAttribute(name);
}

void MessageReports::InvalidBoolean(const char16_t* attribute, const char16_t* element,
                                    const CString& value) const {
  m_messages.InvalidBoolean(attribute, element, value);
}

void AppendChildren(const CZorbXmlObject& node, int level, CString& out) {
  for (const CZorbXmlObject* child : node.m_children)
    if (child) AppendNode(*child, level + 1, out);
}

void AppendNode(const CZorbXmlObject& node, int level, CString& out) {
  if (const auto* comment = dynamic_cast<const CZorbXmlComment*>(&node)) {
    AppendComment(*comment, level, out);
    return;
  }
  if (const cfgkind::SetKind* kind = cfgkind::SetKindOf(node)) {
    CString attributes;
    cfgkind::WriteAttributes(*kind, node, &AppendAttribute, attributes);
    AppendContainer(node, attributes, level, out);
    return;
  }
  if (const cfgkind::ChangeKind* kind = cfgkind::ChangeKindOf(node)) {
    CString attributes;
    cfgkind::WriteAttributes(*kind, node, &AppendAttribute, attributes);
    AppendContainer(node, attributes, level, out);
    return;
  }
  if (const auto* button = dynamic_cast<const CZorbExtensionButton*>(&node)) {
    CString attributes;
    if (button->m_labelResId.GetLength() > 0)
      AppendAttribute(attributes, u"resid:label", button->m_labelResId);
    AppendGeneric(node, attributes, level, out);
    return;
  }
  if (const cfgnode::Table* table = cfgnode::TableOf(node)) {
    CString attributes;
    WriteNodeAttributes(*table, node, attributes);
    AppendContainer(node, attributes, level, out);
    return;
  }
  if (WritesItself(node)) {
    node.BuildXml(level, out);
    return;
  }
  AppendGeneric(node, CString(), level, out);
}

}  // namespace kxi
