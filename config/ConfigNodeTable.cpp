#include "config/ConfigNodeTable.h"

#include <array>
#include <memory>
#include <vector>

#include "config/CZorbExtensionAction.h"
#include "config/CZorbExtensionMenu.h"
#include "config/CZorbExtensionMenuBar.h"
#include "config/CZorbExtensionMenuItem.h"
#include "config/CZorbExtensionMenuSeparator.h"
#include "config/CZorbExtensionServerFormat.h"
#include "config/CZorbExtensionShortcut.h"
#include "config/CZorbExtensionShortcutList.h"
#include "config/CZorbExtensionTool.h"
#include "config/CZorbHostNode.h"
#include "config/ConfigXml.h"

namespace cfgnode {

namespace {

inline bool Is(const char16_t* name, const char16_t* expected) {
  // Most names differ from the one asked for in their first unit: two ASCII
  // ones that differ in more than case decide it without the call.
  if (name && expected) {
    const char16_t a = *name;
    const char16_t b = *expected;
    if (a < 0x80 && b < 0x80 && (a | 0x20) != (b | 0x20)) return false;
  }
  return cfgxml::NameIs(name, expected);
}

// Calls visit(row) for the shared rows first, then the kind's own.
template <class Visit>
void ForEachRow(const Table& table, const Visit& visit) {
  if (table.shared) ForEachRow(*table.shared, visit);
  for (size_t i = 0; i < table.count; ++i) visit(table.rows[i]);
}

void ReadReferences(const char16_t* value, CZorbExtensionMenuSeparator& separator) {
  const CString text(value);
  int32_t start = 0;
  for (int32_t comma; (comma = text.Find(u',', start)) >= 0; start = comma + 1)
    separator.AddReference(text.Mid(start, comma - start));
  const CString rest = text.Mid(start);
  if (rest.GetLength() > 0) separator.AddReference(rest);
}

void AppendValue(CString& out, const char16_t* name, const CString& value) {
  cfgxml::AppendAttributeAlways(out, name, cfgxml::MenusValue(value));
}

}  // namespace

CZorbXmlObject* CreateNode(const char16_t* element) {
  const Table* table = nullptr;
  return CreateNode(element, table);
}

CZorbXmlObject* CreateNode(const char16_t* element, const Table*& table) {
  table = nullptr;
  if (!element) return nullptr;
  const auto made = [&table](CZorbXmlObject* node, const Table& kind) {
    table = &kind;
    return node;
  };
  if (Is(element, u"menubar") || Is(element, u"formats")) {
    auto* menubar = new CZorbExtensionMenuBar();
    menubar->m_tag.AssignExact(element);
    return made(menubar, CZorbExtensionMenuBar::AttributeTable());
  }
  if (Is(element, u"menu"))
    return made(new CZorbExtensionMenu(), CZorbExtensionMenu::AttributeTable());
  if (Is(element, u"menuitem"))
    return made(new CZorbExtensionMenuItem(), CZorbExtensionMenuItem::AttributeTable());
  if (Is(element, u"separator"))
    return made(new CZorbExtensionMenuSeparator(), CZorbExtensionMenuSeparator::AttributeTable());
  if (Is(element, u"format"))
    return made(new CZorbExtensionServerFormat(), CZorbExtensionServerFormat::AttributeTable());
  if (Is(element, u"shortcutlist") || Is(element, u"snippets")) {
    auto* list = new CZorbExtensionShortcutList();
    list->m_tag.AssignExact(element);
    return made(list, CZorbExtensionShortcutList::AttributeTable());
  }
  if (Is(element, u"shortcut"))
    return made(new CZorbExtensionShortcut(), CZorbExtensionShortcut::AttributeTable());
  if (Is(element, u"tool"))
    return made(new CZorbExtensionTool(), CZorbExtensionTool::AttributeTable());
  if (Is(element, u"activate") || Is(element, u"action") || Is(element, u"override"))
    return made(new CZorbExtensionAction(element), CZorbExtensionShortcut::AttributeTable());
  if (Is(element, u"host-node")) return made(new CZorbHostNode(), CZorbHostNode::AttributeTable());
  return nullptr;
}

const Table* TableOf(const CZorbXmlObject& node) {
  // Derived kinds before their bases.
  if (dynamic_cast<const CZorbExtensionMenuBar*>(&node))
    return &CZorbExtensionMenuBar::AttributeTable();
  if (dynamic_cast<const CZorbExtensionTool*>(&node)) return &CZorbExtensionTool::AttributeTable();
  if (dynamic_cast<const CZorbExtensionMenu*>(&node)) return &CZorbExtensionMenu::AttributeTable();
  if (dynamic_cast<const CZorbExtensionMenuItem*>(&node))
    return &CZorbExtensionMenuItem::AttributeTable();
  if (dynamic_cast<const CZorbExtensionMenuSeparator*>(&node))
    return &CZorbExtensionMenuSeparator::AttributeTable();
  if (dynamic_cast<const CZorbExtensionMenuBase*>(&node))
    return &CZorbExtensionMenuBase::AttributeTable();
  if (dynamic_cast<const CZorbExtensionShortcut*>(&node))
    return &CZorbExtensionShortcut::AttributeTable();
  if (dynamic_cast<const CZorbExtensionShortcutList*>(&node))
    return &CZorbExtensionShortcutList::AttributeTable();
  if (dynamic_cast<const CZorbExtensionServerFormat*>(&node))
    return &CZorbExtensionServerFormat::AttributeTable();
  if (dynamic_cast<const CZorbHostNode*>(&node)) return &CZorbHostNode::AttributeTable();
  return nullptr;
}

namespace {

// A table's named rows in reading order, by the first unit of their names
// as NameIs compares it: a name is compared only with the rows it may be.
struct RowIndex {
  static char16_t Key(char16_t first) {
    const char16_t lower = first | 0x20;
    return lower >= u'a' && lower <= u'z' ? lower : first;
  }

  explicit RowIndex(const Table& kind)
      : table(&kind), shared(kind.shared), rows(kind.rows), count(kind.count) {
    ForEachRow(kind, [&](const Attribute& row) {
      if (row.form == Form::kOthers) keepsOthers = true;
      if (!row.name) return;
      all.push_back(&row);
      if (row.name[0] >= 0x80)
        wide = true;
      else
        byFirst[Key(row.name[0])].push_back(&row);
    });
  }

  // The rows name may be: beyond ASCII, case folding may land anywhere.
  const std::vector<const Attribute*>& Candidates(const char16_t* name) const {
    return name[0] < 0x80 && !wide ? byFirst[Key(name[0])] : all;
  }

  // The table as indexed: the tables are static, but one that is not
  // and takes another's place is indexed anew.
  bool Indexes(const Table& kind) const {
    return table == &kind && shared == kind.shared && rows == kind.rows && count == kind.count;
  }

  const Table* table;
  const Table* shared;
  const Attribute* rows;
  size_t count;
  bool keepsOthers = false;
  bool wide = false;  // a row's name starts beyond ASCII
  std::vector<const Attribute*> all;
  std::array<std::vector<const Attribute*>, 128> byFirst;
};

// Each thread builds its own on first use: readers on different threads
// share nothing.
const RowIndex& IndexOf(const Table& table) {
  thread_local std::vector<std::unique_ptr<RowIndex>> indexes;
  for (auto& index : indexes) {
    if (index->Indexes(table)) return *index;
    if (index->table == &table) {
      index = std::make_unique<RowIndex>(table);
      return *index;
    }
  }
  indexes.push_back(std::make_unique<RowIndex>(table));
  return *indexes.back();
}

// Sets the row's field from value; false for a row that is not read.
bool ReadRow(const Attribute& row, CZorbXmlObject& node, const char16_t* value) {
  switch (row.form) {
    case Form::kText:
    case Form::kTextAlways:
    case Form::kBareWord:
      // Kept as read: a large file has many, each with no room to spare.
      if (CString* text = row.text(node)) text->AssignExact(value);
      return true;
    case Form::kHiddenWhenFalse:
      if (bool* flag = row.flag(node)) *flag = !Is(value, u"hidden");
      return true;
    case Form::kFalseWhenFalse:
    case Form::kTrueWhenTrue:
      if (bool* flag = row.flag(node)) *flag = cfgxml::IsTrueValue(value);
      return true;
    case Form::kReferences:
      if (auto* separator = dynamic_cast<CZorbExtensionMenuSeparator*>(&node))
        ReadReferences(value, *separator);
      return true;
    case Form::kOthers:
    case Form::kNotAnAttribute:
      return false;
  }
  return false;
}

}  // namespace

bool ReadAttribute(const Table& table, CZorbXmlObject& node, const char16_t* name,
                   const char16_t* value) {
  if (!name) return false;
  if (!value) value = u"";
  // The first row of that name decides, as the table lists them.
  const RowIndex& index = IndexOf(table);
  for (const Attribute* row : index.Candidates(name))
    if (Is(name, row->name) && ReadRow(*row, node, value)) return true;
  if (index.keepsOthers) node.SetAttribute(name, value);
  return false;
}

void WriteAttributes(const Table& table, const CZorbXmlObject& node, CString& out) {
  auto& field = const_cast<CZorbXmlObject&>(node);
  ForEachRow(table, [&](const Attribute& row) {
    switch (row.form) {
      case Form::kText:
        if (const CString* text = row.text(field); text && text->GetLength() > 0)
          AppendValue(out, row.name, *text);
        break;
      case Form::kTextAlways:
        if (const CString* text = row.text(field)) AppendValue(out, row.name, *text);
        break;
      case Form::kBareWord:
        if (const CString* text = row.text(field); text && text->GetLength() > 0) {
          // Only "true" is what the bare word says; any other value, such
          // as "false", is written as it was read.
          if (*text == u"true") {
            out += u' ';
            out += row.name;
          } else {
            AppendValue(out, row.name, *text);
          }
        }
        break;
      case Form::kHiddenWhenFalse:
        if (const bool* flag = row.flag(field); flag && !*flag)
          AppendValue(out, row.name, CString(u"hidden"));
        break;
      case Form::kFalseWhenFalse:
        if (const bool* flag = row.flag(field); flag && !*flag)
          AppendValue(out, row.name, CString(u"false"));
        break;
      case Form::kTrueWhenTrue:
        if (const bool* flag = row.flag(field); flag && *flag)
          AppendValue(out, row.name, CString(u"true"));
        break;
      case Form::kReferences:
        if (auto* separator = dynamic_cast<const CZorbExtensionMenuSeparator*>(&node);
            separator && !separator->m_references.empty()) {
          CString joined;
          for (const CString& reference : separator->m_references) {
            if (reference.GetLength() == 0) continue;
            if (joined.GetLength() > 0) joined += u',';
            joined += reference;
          }
          AppendValue(out, row.name, joined);
        }
        break;
      case Form::kOthers:
        for (const auto& [name, value] : node.m_attributes)
          AppendValue(out, name.c_str(), CString(value.c_str()));
        break;
      case Form::kNotAnAttribute:
        break;
    }
  });
}

void Merge(const Table& table, CZorbXmlObject& node, const CZorbXmlObject& source) {
  if (&node == &source) return;
  auto& from = const_cast<CZorbXmlObject&>(source);
  ForEachRow(table, [&](const Attribute& row) {
    if (!row.merged) return;
    if (row.form == Form::kOthers) {
      for (const auto& [name, value] : source.m_attributes)
        node.SetAttribute(name.c_str(), value.c_str());
      return;
    }
    if (row.text) {
      CString* to = row.text(node);
      const CString* value = row.text(from);
      if (to && value) *to = *value;
    }
    if (row.flag) {
      bool* to = row.flag(node);
      const bool* value = row.flag(from);
      if (to && value) *to = *value;
    }
  });
  // A host's node that takes back what a change kept of it is written as
  // the host wrote it again (a container keeps its lines: its children
  // may be others' now).
  if (source.m_source && node.m_children.empty() && source.m_children.empty())
    node.KeepReadFormOf(source);
}

}  // namespace cfgnode
