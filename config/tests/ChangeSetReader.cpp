#include "config/tests/ChangeSetReader.h"

#include <string>

#include "config/CZorbMenusXMLParser.h"
#include "config/ConfigChangeKinds.h"
#include "config/ConfigNodeTable.h"
#include "config/ConfigXml.h"
#include "foundation/CZorbXMLParser.h"

namespace configtest {

namespace {

class Reader : public CZorbXMLParser {
 public:
  std::vector<std::unique_ptr<CZorbConfigChanges>> sets;

  void OnElementStart(const char16_t* name, const char16_t** attrs) override {
    if (m_open.empty()) {
      // Only configuration sets: the help sets are not the host files'.
      const cfgkind::SetKind* kind = cfgkind::FindSetKind(name);
      if (!kind || kind->help) return;
      auto* set = dynamic_cast<CZorbConfigChanges*>(kind->create());
      for (const char16_t* attr = GetFirstAttr(attrs); attr; attr = GetNextAttr())
        cfgkind::ReadAttribute(*kind, *set, name, attr, GetValue(), nullptr);
      sets.emplace_back(set);
      m_open.push_back(set);
      return;
    }
    CZorbXmlObject* top = m_open.back();
    CZorbXmlObject* object =
        top == sets.back().get() ? NewChange(name, attrs) : NewNode(name, attrs);
    if (!object) return;
    // As the description reader does: every object under the one it is in.
    top->m_children.push_back(object);
    m_open.push_back(object);
  }

  void OnElementEnd(const char16_t* name) override {
    if (m_open.empty()) return;
    CString tag;
    m_open.back()->GetTag(tag);
    if (cfgxml::EqualsNoCase(tag, name)) m_open.pop_back();
  }

  void OnComment(const char16_t* text) override {
    if (m_open.size() < 2) return;
    auto* comment = new CZorbXmlComment(text);
    cfgxml::Trim(comment->m_comment);
    m_open.back()->m_children.push_back(comment);
  }

 private:
  // A change as the description reader makes it, through the table of
  // change kinds.
  CZorbXmlObject* NewChange(const char16_t* name, const char16_t** attrs) {
    const cfgkind::ChangeKind* kind = cfgkind::FindChangeKind(name);
    if (!kind) return nullptr;
    CZorbXmlObject* change = kind->create();
    for (const char16_t* attr = GetFirstAttr(attrs); attr; attr = GetNextAttr())
      cfgkind::ReadAttribute(*kind, *change, name, attr, GetValue(), nullptr);
    return change;
  }

  // The nodes of the menus files through their tables; any other element
  // (a registry's entry) as a plain element.
  CZorbXmlObject* NewNode(const char16_t* name, const char16_t** attrs) {
    CZorbXmlObject* node = cfgnode::CreateNode(name);
    if (!node) {
      node = new CZorbXmlObject(name);
      for (const char16_t* attr = GetFirstAttr(attrs); attr; attr = GetNextAttr())
        node->SetAttribute(attr, GetValue());
      return node;
    }
    if (const cfgnode::Table* table = cfgnode::TableOf(*node))
      for (const char16_t* attr = GetFirstAttr(attrs); attr; attr = GetNextAttr())
        cfgnode::ReadAttribute(*table, *node, attr, GetValue());
    return node;
  }

  std::vector<CZorbXmlObject*> m_open;
};

}  // namespace

std::vector<std::unique_ptr<CZorbConfigChanges>> ReadChangeSets(const CString& text) {
  CString document(u"<wrapper>");
  document += text;
  document += u"</wrapper>";
  // The nodes are written in the host files' own syntax (raw ampersands,
  // script fragments, the bare word dynamic): read them as the menus-file
  // reader does.
  CZorbMenusXMLParser(nullptr).OnPreProcessLine(document);
  Reader reader;
  if (reader.Parse(document.Get(), document.GetLength(), true) != 1) return {};
  return std::move(reader.sets);
}

CString Written(const CZorbXmlObject& node) {
  CString text;
  node.BuildXml(0, text);
  return text;
}

}  // namespace configtest
