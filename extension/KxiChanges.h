#pragma once

#include "config/ConfigChangeKinds.h"
#include "extension/KxiFormat.h"
#include "foundation/CString.h"

class CZorbXmlObject;

// The change sets and changes of a description written through the table
// of change kinds (config/ConfigChangeKinds.h), with the menu and shortcut
// nodes the changes carry; config/ChangeSetBuilder.h reads them.

namespace kxi {

// What reading a change kind's attributes reports, as the description's
// messages.
class MessageReports final : public cfgkind::Reports {
 public:
  explicit MessageReports(const Messages& messages) : m_messages(messages) {}
  void UnknownAttribute(const char16_t* name) const override;
  void InvalidBoolean(const char16_t* attribute, const char16_t* element,
                      const CString& value) const override;

 private:
  Messages m_messages;
};

// A node of a description below its root, written so that the description
// reader gives it back: a change set (with its changes), a change, a menu,
// shortcut or button node, a comment (as a "comment" element, so it is
// read again), or a generic element with its attributes, text and children.
// Level tabs, every line ended by a carriage return.
void AppendNode(const CZorbXmlObject& node, int level, CString& out);
// The children of node, each at level + 1.
void AppendChildren(const CZorbXmlObject& node, int level, CString& out);

}  // namespace kxi
