#include "extension/KxiChanges.h"

#include <typeinfo>

#include "config/ChangeSetWriter.h"
#include "extension/CZorbExtensionFile.h"
#include "extension/CZorbExtensionProduct.h"
#include "extension/CZorbExtensionSignInfo.h"
#include "extension/CZorbExtensionToken.h"
#include "extension/CZorbExtensionUpdateInfo.h"
#include "foundation/CZorbXmlObject.h"

namespace kxi {

namespace {

// The description children that write their own element line.
bool WritesItself(const CZorbXmlObject& node) {
  // A file entry, by far the most common, is told without a cast.
  return typeid(node) == typeid(CZorbExtensionFile) ||
         dynamic_cast<const CZorbExtensionFile*>(&node) ||
         dynamic_cast<const CZorbExtensionProduct*>(&node) ||
         dynamic_cast<const CZorbExtensionToken*>(&node) ||
         dynamic_cast<const CZorbExtensionSignInfo*>(&node) ||
         dynamic_cast<const CZorbExtensionUpdateInfo*>(&node);
}

// The description's own children, which write their own element line.
class DescriptionWriter final : public ChangeSetWriter {
 protected:
  bool WriteOwn(const CZorbXmlObject& node, int level, CString& out) const override {
    if (!WritesItself(node)) return false;
    node.BuildXml(level, out);
    return true;
  }
};

const DescriptionWriter kWriter;

}  // namespace

void MessageReports::UnknownAttribute(const char16_t* name) const {
  m_messages.UnknownAttribute(name);
}

void MessageReports::InvalidBoolean(const char16_t* attribute, const char16_t* element,
                                    const CString& value) const {
  m_messages.InvalidBoolean(attribute, element, value);
}

void AppendChildren(const CZorbXmlObject& node, int level, CString& out) {
  kWriter.Children(node, level, out);
}

void AppendNode(const CZorbXmlObject& node, int level, CString& out) {
  kWriter.Node(node, level, out);
}

}  // namespace kxi
