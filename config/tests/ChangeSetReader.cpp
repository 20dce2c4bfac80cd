#include "config/tests/ChangeSetReader.h"

#include <gtest/gtest.h>

#include <string>

#include "config/CZorbMenusXMLParser.h"
#include "config/ChangeSetBuilder.h"
#include "config/ChangeSetWriter.h"
#include "config/ConfigChangeKinds.h"
#include "config/ConfigXml.h"
#include "foundation/CZorbXMLParser.h"

namespace configtest {

namespace {

// The XML side of a description's reader: the change-set builder decides
// what each element makes, as it does for the description. A "comment"
// element is a comment, as the writer writes one.
class Reader : public CZorbXMLParser {
 public:
  std::vector<std::unique_ptr<CZorbConfigChanges>> sets;

  void OnElementStart(const char16_t* name, const char16_t** attrs) override {
    FlushText();
    const ChangeSetBuilder builder(nullptr);
    const ChangeSetBuilder::Attributes attributes = AttributesOf(attrs);
    ChangeSetBuilder::Built built;
    if (m_open.empty()) {
      // Only configuration sets: the help sets are not the host files'.
      const cfgkind::SetKind* kind = nullptr;
      built = builder.Set(name, attributes, &kind);
      if (built.notMine) return;
      if (kind->help) {
        delete built.object;
        return;
      }
      sets.emplace_back(dynamic_cast<CZorbConfigChanges*>(built.object));
      m_open.push_back(built.object);
      return;
    }
    CZorbXmlObject* top = m_open.back();
    if (cfgxml::NameIs(name, u"comment")) {
      auto* comment = new CZorbXmlComment();
      top->m_children.push_back(comment);
      m_open.push_back(comment);
      return;
    }
    if (m_recordDepth > 0) {
      built = builder.Remembered(name, top, attributes);
    } else {
      built = builder.Change(name, top, attributes);
      if (built.notMine) built = builder.Node(name, top, attributes);
      if (built.notMine && cfgxml::NameIs(name, u"host-node")) {
        built = builder.Record(top, attributes);
        if (!built.notMine) {
          m_recordDepth = m_open.size() + 1;
          m_record = built.object;
        }
      }
    }
    if (built.notMine) {
      // Any other element as a plain one, as the description reader takes it.
      built.object = new CZorbXmlObject(name);
      built.opens = true;
      const char16_t* attr = nullptr;
      CString value;
      while (attributes(attr, value))
        built.object->SetAttribute(attr, value.Get() ? value.Get() : u"");
      top->m_children.push_back(built.object);
    }
    if (built.opens) m_open.push_back(built.object);
  }

  void OnElementEnd(const char16_t* name) override {
    FlushText();
    if (m_open.empty()) return;
    if (dynamic_cast<CZorbXmlComment*>(m_open.back())) {
      m_open.pop_back();
      return;
    }
    CString tag;
    m_open.back()->GetTag(tag);
    if (cfgxml::EqualsNoCase(tag, name)) m_open.pop_back();
    if (m_open.size() < m_recordDepth) {
      if (m_record) cfgdesc::UnescapeRecord(*m_record);
      m_record = nullptr;
      m_recordDepth = 0;
    }
  }

  void OnCData(const char16_t* text, int length) override {
    if (m_open.empty() || length <= 0) return;
    if (auto* comment = dynamic_cast<CZorbXmlComment*>(m_open.back())) {
      comment->m_comment += CString(text, static_cast<uint32_t>(length));
      return;
    }
    // A section's text as it stands; other text trimmed as a whole, as
    // the description's reader takes it.
    if (m_inSection) {
      m_open.back()->m_text += CString(text, static_cast<uint32_t>(length));
      m_open.back()->m_isCData = true;
      return;
    }
    m_pending += CString(text, static_cast<uint32_t>(length));
  }

  void OnCDataSectionStart() override {
    FlushText();
    m_inSection = true;
  }
  void OnCDataSectionEnd() override { m_inSection = false; }

 private:
  ChangeSetBuilder::Attributes AttributesOf(const char16_t** attrs) {
    return [this, attrs, first = true](const char16_t*& name, CString& value) mutable {
      name = first ? GetFirstAttr(attrs) : GetNextAttr();
      first = false;
      if (!name) return false;
      value = GetValue();
      return true;
    };
  }

  void FlushText() {
    if (m_pending.GetLength() == 0) return;
    const CString text =
        cfgxml::Trimmed(m_pending.Get(), static_cast<size_t>(m_pending.GetLength()));
    m_pending.Empty();
    if (!m_open.empty() && text.GetLength() > 0) m_open.back()->m_text += text;
  }

  std::vector<CZorbXmlObject*> m_open;
  CString m_pending;
  bool m_inSection = false;
  // The depth of the open record of a host's node; 0 outside one.
  size_t m_recordDepth = 0;
  CZorbXmlObject* m_record = nullptr;
};

}  // namespace

std::vector<std::unique_ptr<CZorbConfigChanges>> ReadChangeSets(const CString& text) {
  CString document(u"<wrapper>");
  document += text;
  document += u"</wrapper>";
  // Values keep raw ampersands and script fragments for a reader's line
  // pass to escape: take them through the menus-file reader's pass.
  CZorbMenusXMLParser(nullptr).OnPreProcessLine(document);
  Reader reader;
  if (reader.Parse(document.Get(), document.GetLength(), true) != 1) return {};
  return std::move(reader.sets);
}

CString Written(const CZorbXmlObject& node) {
  CString text;
  ChangeSetWriter().Node(node, 0, text);
  return text;
}

std::unique_ptr<CZorbConfigChanges> ReadOne(const CString& text) {
  auto sets = ReadChangeSets(text);
  EXPECT_EQ(sets.size(), 1u);
  return sets.empty() ? nullptr : std::move(sets.front());
}

std::string PosixPathOf(const CZorbConfigChanges& set) {
  CString path;
  set.GetPath(path);
  std::string posix;
  for (int32_t i = 0; i < path.GetLength(); ++i) {
    const char16_t ch = path.GetAt(i);
    if (ch == u':') {
      if (!posix.empty()) posix += '/';
    } else {
      posix += static_cast<char>(ch);
    }
  }
  return posix;
}

}  // namespace configtest
