/*
 * Each public method checks one kind of element against top, the open object, and answers with a
 * Built. notMine hands the element back to the reader, a null object skips it, and each object
 * made here other than a set is added to its owner's m_children before its attributes are read.
 * Sets and changes come from cfgkind's kinds and pass each attribute to cfgkind with m_reports.
 * Menu, shortcut and host nodes come from cfgnode's tables, and a null value reaches them as an
 * empty one.
 */
#include "config/ChangeSetBuilder.h"

#include "config/CZorbConfigChanges.h"
#include "config/CZorbExtensionMenuItem.h"
#include "config/CZorbExtensionServerFormat.h"
#include "config/CZorbExtensionShortcut.h"
#include "config/CZorbMenuChangeInsert.h"
#include "config/CZorbShortcutChangeInsert.h"
#include "config/ConfigNodeTable.h"
#include "config/ConfigXml.h"
#include "foundation/CZorbXmlObject.h"

namespace {

// A null name never matches.
bool Is(const char16_t* name, const char16_t* expected) {
  return name && cfgxml::NameIs(name, expected);
}

// The change a menu or shortcut node must stand in.
enum class Holder { kNone, kMenuInsert, kShortcutInsert };

// For example "menuitem" gives kMenuInsert, "shortcut" gives kShortcutInsert, and "toolbar" gives
// kNone.
Holder HolderOf(const char16_t* element) {
  for (const char16_t* name : {u"menubar", u"menu", u"menuitem", u"format", u"separator"})
    if (Is(element, name)) return Holder::kMenuInsert;
  for (const char16_t* name : {u"shortcutlist", u"shortcut"})
    if (Is(element, name)) return Holder::kShortcutInsert;
  return Holder::kNone;
}

// Checks the shared table first and then this table's own rows. A kOthers row anywhere in the
// chain means unknown attributes are kept, not reported.
bool KeepsOthers(const cfgnode::Table& table) {
  if (table.shared && KeepsOthers(*table.shared)) return true;
  for (size_t i = 0; i < table.count; ++i)
    if (table.rows[i].form == cfgnode::Form::kOthers) return true;
  return false;
}

// A file path takes "/" for every ":" and "\".
void UseSlashes(CZorbXmlObject& node) {
  CString* file = nullptr;
  if (auto* item = dynamic_cast<CZorbExtensionMenuItem*>(&node)) file = &item->m_file;
  if (auto* format = dynamic_cast<CZorbExtensionServerFormat*>(&node)) file = &format->m_file;
  if (auto* shortcut = dynamic_cast<CZorbExtensionShortcut*>(&node)) file = &shortcut->m_file;
  // Other node kinds have no file path to rewrite.
  if (!file) return;
  // Colons go first, then backslashes: "C:\dir\a" becomes "C/\dir\a" and then "C//dir/a".
  file->Replace(u':', u'/');
  file->Replace(u'\\', u'/');
}

// Every attribute through the node's table, as the host's file holds it.
void ReadThroughTable(const cfgnode::Table& table, CZorbXmlObject& node,
                      const ChangeSetBuilder::Attributes& attributes) {
  const char16_t* name = nullptr;
  CString value;
  while (attributes(name, value))
    cfgnode::ReadAttribute(table, node, name, value.Get() ? value.Get() : u"");
}

// A host node read through its table and added under its owner; its
// children follow.
ChangeSetBuilder::Built Adopted(CZorbXmlObject& owner, CZorbXmlObject& node,
                                const cfgnode::Table& table,
                                const ChangeSetBuilder::Attributes& attributes) {
  owner.m_children.push_back(&node);
  ReadThroughTable(table, node, attributes);
  ChangeSetBuilder::Built built;
  built.object = &node;
  // It opens, so the host's nodes nested inside the record become its children.
  built.opens = true;
  return built;
}

ChangeSetBuilder::Built NotMine() {
  ChangeSetBuilder::Built built;
  built.notMine = true;
  return built;
}

}  // namespace

ChangeSetBuilder::Built ChangeSetBuilder::Set(const char16_t* element, const Attributes& attributes,
                                              const cfgkind::SetKind** kind) const {
  const cfgkind::SetKind* found = cfgkind::FindSetKind(element);
  // kind is written even when no set kind matches, so the caller sees null there.
  if (kind) *kind = found;
  if (!found) return NotMine();
  Built built;
  // The new set is added to no parent: placing it is left to the caller.
  built.object = found->create();
  built.opens = true;
  const char16_t* name = nullptr;
  CString value;
  while (attributes(name, value))
    cfgkind::ReadAttribute(*found, *built.object, element, name, value, m_reports);
  return built;
}

ChangeSetBuilder::Built ChangeSetBuilder::Change(const char16_t* element, CZorbXmlObject* top,
                                                 const Attributes& attributes) const {
  const cfgkind::ChangeKind* kind = cfgkind::FindChangeKind(element);
  if (!kind) return NotMine();
  Built built;
  // Skipped without an object: no node is open, or no set where one is due.
  if (!top || (kind->inSet && !dynamic_cast<CZorbConfigChanges*>(top))) return built;
  built.object = kind->create();
  top->m_children.push_back(built.object);
  const char16_t* name = nullptr;
  CString value;
  while (attributes(name, value))
    cfgkind::ReadAttribute(*kind, *built.object, element, name, value, m_reports);
  // Unlike a set, a change opens only when its kind says so. The records of a change that does not
  // open reach it through Record.
  built.opens = kind->opens;
  return built;
}

ChangeSetBuilder::Built ChangeSetBuilder::Node(const char16_t* element, CZorbXmlObject* top,
                                               const Attributes& attributes) const {
  const Holder holder = HolderOf(element);
  if (holder == Holder::kNone) return NotMine();
  // The holder decides which insert must be on top: a menu node needs a CZorbMenuChangeInsert, a
  // shortcut node a CZorbShortcutChangeInsert.
  const bool inPlace = holder == Holder::kMenuInsert
                           ? dynamic_cast<CZorbMenuChangeInsert*>(top) != nullptr
                           : dynamic_cast<CZorbShortcutChangeInsert*>(top) != nullptr;
  // Elsewhere a separator is an element like any other; the other nodes
  // are skipped without an object.
  if (!inPlace) return Is(element, u"separator") ? NotMine() : Built{};
  CZorbXmlObject* node = cfgnode::CreateNode(element);
  // table stays null when no node was made; a node made without a table gets none of its
  // attributes read.
  const cfgnode::Table* table = node ? cfgnode::TableOf(*node) : nullptr;
  if (!node) return NotMine();
  Built built;
  built.object = node;
  top->m_children.push_back(node);
  const char16_t* name = nullptr;
  CString value;
  while (attributes(name, value)) {
    // The loop still runs to the end, so every attribute is consumed even when none of them can be
    // read.
    if (!table || !name) continue;
    // An attribute the table can't read is reported only when no table in its chain keeps others
    // and there is someone to report to.
    if (!cfgnode::ReadAttribute(*table, *node, name, value.Get() ? value.Get() : u"") &&
        !KeepsOthers(*table) && m_reports)
      m_reports->UnknownAttribute(name);
  }
  // Runs after the attributes, so a path that has just been read from the element is rewritten.
  UseSlashes(*node);
  // opens stays false: the items of a menu follow it in the insert and are not its children.
  return built;
}

ChangeSetBuilder::Built ChangeSetBuilder::Record(CZorbXmlObject* top,
                                                 const Attributes& attributes) const {
  CZorbXmlObject* owner = nullptr;
  // top owns the record when it is a change. When top is a set, the set's last child owns it, but
  // only if that child is a change that does not open.
  if (top && cfgkind::ChangeKindOf(*top)) {
    owner = top;
  } else if (top && cfgkind::SetKindOf(*top) && !top->m_children.empty()) {
    CZorbXmlObject* last = top->m_children.back();
    const cfgkind::ChangeKind* kind = last ? cfgkind::ChangeKindOf(*last) : nullptr;
    if (kind && !kind->opens) owner = last;
  }
  if (!owner) return NotMine();
  const cfgnode::Table* table = nullptr;
  CZorbXmlObject* record = cfgnode::CreateNode(u"host-node", table);
  // Nothing was added to an owner yet, so the node is freed here.
  if (!record || !table) {
    delete record;
    return NotMine();
  }
  return Adopted(*owner, *record, *table, attributes);
}

ChangeSetBuilder::Built ChangeSetBuilder::Remembered(const char16_t* element, CZorbXmlObject* top,
                                                     const Attributes& attributes) const {
  const cfgnode::Table* table = nullptr;
  CZorbXmlObject* node = cfgnode::CreateNode(element, table);
  // A node is made only when the name has a table and there is an open object to hold it; anything
  // else is freed and handed back.
  if (!node || !table || !top) {
    delete node;
    return NotMine();
  }
  return Adopted(*top, *node, *table, attributes);
}
