/*
 * Loads and saves a generic XML tree. Load clears the tree and parses the path with
 * CZorbGenericXMLParser, which hangs nodes below the file through the open-element stack. On
 * success, Load keeps the declaration, the encoding, the form for new empty elements and the
 * source text. Save refuses a failed load. It first tries HostFileWriter over the kept source,
 * with Write as its node writer, and when that gives no result it lays out the whole tree itself
 * through Write and WriteElement.
 */
#include "config/CZorbGenericXmlFile.h"

#include <string>
#include <typeinfo>

#include "config/CZorbExtensionButton.h"
#include "config/CZorbGenericXMLParser.h"
#include "config/CZorbXmlCommentElement.h"
#include "config/ConfigXml.h"
#include "config/HostFileWriter.h"
#include "config/HostSource.h"
#include "platform/os/XmlEscape.h"

namespace {

// An attribute value written so that the file loads again and a value read
// from it comes back unchanged: only "<" and the double quote are escaped
// ("&", ">" and "'" stand bare in these files).
void AppendValue(CString& out, const char16_t* name, size_t nameLength, const CString& value) {
  out += u' ';
  out.Append(name, static_cast<uint32_t>(nameLength));
  out += u"=\"";
  CString escaped(value);
  escaped.Replace(u"<", platform::xmlEntity(u'<'));
  escaped.Replace(u"\"", platform::xmlEntity(u'"'));
  out += escaped;
  out += u'"';
}

using EmptyForm = CZorbXmlObject::EmptyForm;

// Declared ahead because WriteElement recurses into Write for each child.
void Write(const CZorbXmlObject& node, int level, EmptyForm newForm, CString& out);

// An element as the tree's own writer lays it out; texts are kept as they
// were read (CDATA exactly), and what an outside text could bring that
// would not load again is escaped: "<" in a text, "]]>" in a CDATA section.
void WriteElement(const CZorbXmlObject& node, int level, EmptyForm newForm, CString& out) {
  CString tag;
  node.GetTag(tag);
  cfgxml::AppendIndent(out, level);
  out += u'<';
  out += tag;
  // A button with a label resource id gets a "resid:label" attribute ahead of its stored
  // attributes; 11 is that name's length.
  if (auto* button = dynamic_cast<const CZorbExtensionButton*>(&node);
      button && button->m_labelResId.GetLength() > 0)
    AppendValue(out, u"resid:label", 11, button->m_labelResId);
  for (const auto& [name, value] : node.m_attributes)
    AppendValue(out, name.c_str(), name.size(), CString(value.c_str()));

  const bool hasText = node.m_text.GetLength() > 0;
  // No text, no children and no end tag noted: written as an empty element in the form it was read
  // in, or in newForm when none was read.
  if (!hasText && node.m_children.empty() && !node.m_hasEndTag) {
    cfgxml::AppendEmptyEnd(node.m_emptyForm == EmptyForm::kUnread ? newForm : node.m_emptyForm, tag,
                           out);
    out += cfgxml::kCR;
    return;
  }
  out += u'>';
  if (hasText) {
    CString text(node.m_text);
    if (node.m_isCData) {
      // The text is split across two CDATA sections so it reads back exactly: "a]]>b" becomes
      // "a]]]]><![CDATA[>b", which loads again as "a]]>b".
      text.Replace(u"]]>", u"]]]]><![CDATA[>");
      out += cfgxml::kCR;
      cfgxml::AppendIndent(out, level + 1);
      out += u"<![CDATA[";
      out += text;
      out += u"]]>";
      out += cfgxml::kCR;
      cfgxml::AppendIndent(out, level);
    } else {
      // Texts hold entity references as the source wrote them, because the parser escapes each "&"
      // before reading, so "&" is written bare.
      text.Replace(u"<", platform::xmlEntity(u'<'));
      out += text;
    }
  } else {
    out += cfgxml::kCR;
  }
  for (const CZorbXmlObject* child : node.m_children)
    if (child) Write(*child, level + 1, newForm, out);
  // After a text, the end tag follows on the same line (for CDATA, after its own indent); only a
  // list of children gets an indented end tag.
  if (!hasText) cfgxml::AppendIndent(out, level);
  out += u"</";
  out += tag;
  out += u'>';
  out += cfgxml::kCR;
}

void Write(const CZorbXmlObject& node, int level, EmptyForm newForm, CString& out) {
  // Elements named "comment" write themselves and are checked before plain comments.
  if (dynamic_cast<const CZorbXmlCommentElement*>(&node)) {
    node.BuildXml(level, out);
  } else if (auto* comment = dynamic_cast<const CZorbXmlComment*>(&node)) {
    cfgxml::AppendIndent(out, level);
    out += u"<!-- ";
    out += cfgxml::CommentText(comment->m_comment);
    out += u" -->";
    out += cfgxml::kCR;
  } else if (typeid(node) == typeid(CZorbXmlObject) ||
             typeid(node) == typeid(CZorbExtensionButton)) {
    WriteElement(node, level, newForm, out);
  } else {
    // Markup, and nodes of other kinds, as they write themselves.
    node.BuildXml(level, out);
  }
}

}  // namespace

CZorbGenericXmlFile::CZorbGenericXmlFile() {
  // The file sits at the bottom of the stack, so top-level elements the parser opens become the
  // file's children.
  m_openElements.push_back(this);
}

CZorbGenericXmlFile::CZorbGenericXmlFile(const CZorbGenericXmlFile& other)
    : CZorbXmlFile(other),
      m_path(other.m_path),
      m_form(other.m_form),
      m_hostSource(other.m_hostSource),
      m_newEmptyForm(other.m_newEmptyForm),
      m_loadFailed(other.m_loadFailed) {
  // The copy gets a stack holding only itself rather than the other file's open nodes.
  m_openElements.clear();
  m_openElements.push_back(this);
}

CZorbGenericXmlFile::~CZorbGenericXmlFile() = default;

CZorbXmlObject* CZorbGenericXmlFile::Clone() const {
  return new CZorbGenericXmlFile(*this);
}

void CZorbGenericXmlFile::GetTag(CString& tag) const {
  tag.Empty();
}

void CZorbGenericXmlFile::BuildXml(int, CString&) const {}

int CZorbGenericXmlFile::Load(const char16_t* path, CZorbTypedList<CZorbString>*) {
  DeleteChildren();
  m_xmlDecl.Empty();
  // Spaced is the default form for new empty elements until a parse reads one.
  m_newEmptyForm = EmptyForm::kSpaced;
  m_path = path;
  m_openElements.clear();
  m_openElements.push_back(this);

  m_hostSource.reset();
  auto source = std::make_shared<HostSource>(HostSource::Reader::kGeneric);
  HostReading reading;
  reading.m_source = source;
  int result;
  {
    CZorbGenericXMLParser parser(this);
    parser.m_reading = &reading;
    parser.m_cancelled = m_cancelled;
    parser.KeepSource(false);
    result = parser.ParseFile(path, false);
    if (result == 0) {
      m_xmlDecl = parser.m_xmlDecl;
      m_encoding = parser.m_encoding;
      // With no element read empty, new empty elements use the spaced form.
      m_newEmptyForm = parser.m_firstEmptyForm == EmptyForm::kUnread ? EmptyForm::kSpaced
                                                                     : parser.m_firstEmptyForm;
      source->SetText(parser.TakeSource());
      source->SetCancelled(m_cancelled);
      // The source is kept only after a clean parse; after a failure, m_hostSource stays reset.
      m_hostSource = std::move(source);
    }
  }
  // Nodes left open by an error stay on the stack, so it is reset to the file alone.
  m_openElements.clear();
  m_openElements.push_back(this);
  // A tree cut short by a syntax error must never be written back.
  m_loadFailed = result != 0;
  if (m_loadFailed) DeleteChildren();
  // The file's form is read only from a file that loaded.
  if (!m_loadFailed) m_form.Read(path);
  return result;
}

void CZorbGenericXmlFile::WriteNode(const CZorbXmlObject& node, EmptyForm newForm, CString& out) {
  Write(node, 0, newForm, out);
}

int CZorbGenericXmlFile::Save(const char16_t* path) {
  // A null path or a failed load gives -1 before anything is written.
  if (!path || m_loadFailed) return -1;
  if (m_hostSource) {
    const EmptyForm newForm = m_newEmptyForm;
    HostFileWriter writer(
        *m_hostSource,
        [newForm](const CZorbXmlObject& node, CString& out) { Write(node, 0, newForm, out); },
        m_form);
    // When the writer returns no value, saving falls through to a full layout below.
    if (const std::optional<int> saved = writer.Save(*this, path, m_encoding, m_form.m_mark))
      return *saved;
  }
  CString text;
  LayOut(text);
  return WriteDocument(path, text, m_encoding, m_form.m_mark);
}

void CZorbGenericXmlFile::LayOut(CString& text) const {
  text.Empty();
  if (m_xmlDecl.GetLength() > 0) {
    text += m_xmlDecl;
    text += cfgxml::kCR;
  }
  for (const CZorbXmlObject* child : m_children)
    if (child) Write(*child, 0, m_newEmptyForm, text);
  // The form is applied once, to the whole text after the declaration and every node.
  m_form.Apply(text);
}
