/*
 * Writes the text of description elements and the messages about them: tab indents, attributes,
 * self-closing elements and a small keyed list document, plus the mapping between file-type words
 * and codes. Every writer only appends to the caller's CString, so calls simply follow one another
 * in document order.
 */
#include "extension/ExtensionXml.h"

#include "extension/KxiFormat.h"
#include "platform/widechar/Format.h"

namespace extxml {

void AppendIndent(CString& out, int level) {
  for (int i = 0; i < level; ++i) out += u'\t';
}

void AppendAttributeAlways(CString& out, const char16_t* name, const CString& value) {
  kxi::AppendAttribute(out, name, value);
}

void AppendAttributeAlways(CString& out, const char16_t* name, const char16_t* value) {
  // A null value is written as an empty attribute, so the name still appears.
  cfgdesc::AppendAttributeText(out, name, std::u16string_view(value ? value : u""));
}

void AppendAttribute(CString& out, const char16_t* name, const CString& value) {
  if (value.GetLength() > 0) AppendAttributeAlways(out, name, value);
}

void AppendTrue(CString& out, const char16_t* name, bool set) {
  if (set) AppendAttributeAlways(out, name, u"true");
}

void AppendEmptyElement(CString& out, int level, const char16_t* tag, const CString& attributes) {
  AppendIndent(out, level);
  out += u'<';
  out += tag;
  out += attributes;
  out += u" />";
  out += kCR;
}

void AppendListDocument(CString& out, int level, const CString& tag,
                        std::initializer_list<std::pair<const char16_t*, const KeyMap*>> lists) {
  AppendIndent(out, level);
  out += u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  out += kCR;
  AppendIndent(out, level);
  out += u'<';
  out += tag;
  out += u'>';
  out += kCR;
  for (const auto& [element, keys] : lists) {
    // Only the map's keys are written, in the map's order; its values are ignored.
    for (const auto& [key, unused] : *keys) {
      AppendIndent(out, level + 1);
      out += u'<';
      out += element;
      out += u'>';
      out += key;
      out += u"</";
      out += element;
      out += u'>';
      out += kCR;
    }
  }
  AppendIndent(out, level);
  out += u"</";
  out += tag;
  out += u'>';
  out += kCR;
}

int32_t FileTypeCode(const CString& text) {
  // Case is ignored, so "WBXS" gives 2; an empty text is not none but -1, like any other unknown
  // word.
  if (text.CompareNoCase(u"wbxs") == 0) return extcode::kFileTypeWbxs;
  if (text.CompareNoCase(u"ordinary") == 0) return extcode::kFileTypeOrdinary;
  if (text.CompareNoCase(u"plugin") == 0) return extcode::kFileTypePlugin;
  return extcode::kFileTypeInvalid;
}

const char16_t* FileTypeWord(int32_t code) {
  switch (code) {
    // Only single codes have a word: a union such as 3 (ordinary plus wbxs) falls to "invalid",
    // like -1.
    case extcode::kFileTypeNone:
      return nullptr;
    case extcode::kFileTypeWbxs:
      return u"wbxs";
    case extcode::kFileTypeOrdinary:
      return u"ordinary";
    case extcode::kFileTypePlugin:
      return u"plugin";
    default:
      return u"invalid";
  }
}

CString FormatMessage(unsigned int id) {
  CString message;
  // A missing id leaves the message empty.
  if (!message.LoadString(id)) message.Empty();
  return message;
}

CString FormatMessage(unsigned int id, const CString& a) {
  CString format, message;
  // The table's text is passed through platform::RuntimeFormat before it is used as the format;
  // when the id is missing, the arguments are dropped and the message stays empty.
  if (format.LoadString(id)) message.Format(platform::RuntimeFormat(format.Get()), a);
  return message;
}

CString FormatMessage(unsigned int id, const CString& a, const CString& b) {
  CString format, message;
  if (format.LoadString(id)) message.Format(platform::RuntimeFormat(format.Get()), a, b);
  return message;
}

CString FormatMessage(unsigned int id, const CString& a, const CString& b, const CString& c) {
  CString format, message;
  if (format.LoadString(id)) message.Format(platform::RuntimeFormat(format.Get()), a, b, c);
  return message;
}

CString FormatMessage(unsigned int id, const CString& a, const CString& b, const CString& c,
                      const CString& d) {
  CString format, message;
  if (format.LoadString(id)) message.Format(platform::RuntimeFormat(format.Get()), a, b, c, d);
  return message;
}

}  // namespace extxml
