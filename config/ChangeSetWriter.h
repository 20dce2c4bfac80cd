#pragma once

#include <string>
#include <string_view>

#include "foundation/CString.h"

class CZorbXmlObject;

// Writes change sets, their changes and the nodes they carry as an
// extension's description holds them: each set and change through its row
// of the change kinds (config/ConfigChangeKinds.h), each menu or shortcut
// node through its node table, so that ChangeSetBuilder reads back what
// was written. Level tabs, every line ended by a carriage return. The
// description's writer and every change's BuildXml write through it.
class ChangeSetWriter {
 public:
  virtual ~ChangeSetWriter() = default;

  // A change set (with its changes), a change, a menu, shortcut or button
  // node, a comment (as a "comment" element, so it is read again), or a
  // generic element with its attributes, text and children. A record of a
  // host's node is written well-formed: its values escaped
  // (cfgdesc::RecordValue), its texts escaped or in the CDATA sections the
  // host wrote, and marked so that the reader unescapes them.
  void Node(const CZorbXmlObject& node, int level, CString& out) const;
  // The children of node, each at level + 1.
  void Children(const CZorbXmlObject& node, int level, CString& out) const;

 protected:
  // A node of the caller's own kinds, which writes itself: true when it was
  // written. Asked first for every node outside a record of a host's node,
  // so it must claim none of the kinds this writer knows.
  virtual bool WriteOwn(const CZorbXmlObject& node, int level, CString& out) const;

 private:
  // strict: inside a record of a host's node.
  void Write(const CZorbXmlObject& node, int level, CString& out, bool strict) const;
  void WriteChildren(const CZorbXmlObject& node, int level, CString& out, bool strict) const;
};

// The forms in which a description's values are written so that its
// reader gives them back unchanged.
namespace cfgdesc {

// An attribute value in the form the description reader reads back as it
// stands: a double quote becomes an apostrophe (the reader turns every one
// into that); a "<" stays, as the reader escapes it inside a quoted value;
// the ">" of "/ >", which the reader refuses on any line, becomes "&gt;".
CString AttributeValue(const CString& value);
// ` name="value"` in that form.
void AppendAttribute(CString& out, const char16_t* name, const CString& value);
void AppendAttributeText(CString& out, const char16_t* name, std::u16string_view value);
void AppendAttributeText(std::u16string& out, const char16_t* name, std::u16string_view value);

// Whether a text must go into a CDATA section to come back as it is: it
// holds markup, "]]>" or "/ >", has white space at either end, or ends in
// "+" (which the end tag after it would turn into "+<").
bool NeedsCData(const CString& text);
// A text inside a CDATA section that the reader gives back whole: "]]>"
// is split over two sections, and so is the ">" of "/ >".
CString CDataText(const CString& text);

// A value or text of a host's node as its record holds it, so that the
// description stays well-formed XML whatever the host's file held: "&",
// "<", ">" and the double quote as entities, tabs, line ends and the
// blanks at either end as character references.
CString RecordValue(const CString& value);
// ` name="value"` in that form.
void AppendRecordAttribute(CString& out, const char16_t* name, const CString& value);
// What the reader gives back of such a value (the description reader
// keeps the entities as text): the value itself. Other text stays.
CString UnescapeRecordValue(const CString& value);
// Every value and text of a record's node (but those of CDATA sections)
// unescaped, where the record says its values are written escaped; the
// record then holds them as the host's file does.
void UnescapeRecord(CZorbXmlObject& record);

}  // namespace cfgdesc
