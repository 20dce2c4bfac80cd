#include "config/HostNodeMemory.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "config/CZorbConfigChange.h"
#include "config/CZorbConfigChanges.h"
#include "config/CZorbExtensionMenu.h"
#include "config/CZorbExtensionMenuBar.h"
#include "config/CZorbExtensionMenuBase.h"
#include "config/CZorbExtensionMenuItem.h"
#include "config/CZorbExtensionMenuSeparator.h"
#include "config/CZorbExtensionServerFormat.h"
#include "config/CZorbExtensionShortcut.h"
#include "config/CZorbExtensionShortcutList.h"
#include "config/CZorbExtensionTool.h"
#include "config/CZorbExtensionsChangeInsert.h"
#include "config/CZorbFTPExtensionMapChangeInsert.h"
#include "config/CZorbHelpChange.h"
#include "config/CZorbHostNode.h"
#include "config/CZorbMenuChangeInsert.h"
#include "config/CZorbMenusXmlFile.h"
#include "config/CZorbSourceFormatChange.h"
#include "config/CZorbTextConfigFile.h"
#include "config/ChangeSetWriter.h"
#include "config/ConfigChangeKinds.h"
#include "config/ConfigXml.h"
#include "config/HostFileWriter.h"
#include "config/HostSource.h"
#include "config/MenuEdits.h"
#include "foundation/CZorbXmlFile.h"

namespace hostnode {

namespace {

CZorbXmlObject& Writable(const CZorbXmlObject& change) {
  return const_cast<CZorbXmlObject&>(change);
}

// The kinds that stand for one another: a menubar and a formats section,
// a shortcut and an action; other elements by their tag.
enum class Kind { kMenuBar, kTool, kMenu, kItem, kSeparator, kShortcut, kList, kFormat, kOther };

Kind KindOf(const CZorbXmlObject& node) {
  if (dynamic_cast<const CZorbExtensionMenuBar*>(&node)) return Kind::kMenuBar;
  if (dynamic_cast<const CZorbExtensionTool*>(&node)) return Kind::kTool;
  if (dynamic_cast<const CZorbExtensionMenu*>(&node)) return Kind::kMenu;
  if (dynamic_cast<const CZorbExtensionMenuItem*>(&node)) return Kind::kItem;
  if (dynamic_cast<const CZorbExtensionMenuSeparator*>(&node)) return Kind::kSeparator;
  if (dynamic_cast<const CZorbExtensionShortcut*>(&node)) return Kind::kShortcut;
  if (dynamic_cast<const CZorbExtensionShortcutList*>(&node)) return Kind::kList;
  if (dynamic_cast<const CZorbExtensionServerFormat*>(&node)) return Kind::kFormat;
  return Kind::kOther;
}

// Elements of a registry, toolbar or insert bar are known by their id
// alone: an item may overwrite one of another tag.
bool SameKind(const CZorbXmlObject& a, const CZorbXmlObject& b) {
  return KindOf(a) == KindOf(b) && cfgxml::SameId(IdOf(a), IdOf(b));
}

// A node as the description writes it, whatever its class, with the forms
// of empty elements and texts set aside.
void Normalise(CZorbXmlObject& node) {
  node.m_hasEndTag = false;
  node.m_emptyForm = CZorbXmlObject::EmptyForm::kUnread;
  node.m_isCData = false;
  for (CZorbXmlObject* child : node.m_children)
    if (child) Normalise(*child);
}

CString NormalForm(const CZorbXmlObject& node) {
  std::unique_ptr<CZorbXmlObject> copy(cfgxml::DeepClone(&node));
  CString text;
  if (!copy) return text;
  Normalise(*copy);
  ChangeSetWriter().Node(*copy, 0, text);
  return text;
}

bool SameKey(const CString& a, const CString& b, bool exact) {
  return exact ? a == b : cfgxml::SameId(a, b);
}

// The position of the sibling with key, the one nearest near where several
// have it; -1 when none has.
int64_t Position(const Keys& keys, const CString& key, bool exact, int32_t near) {
  int64_t found = -1;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].GetLength() == 0 || !SameKey(keys[i], key, exact)) continue;
    const auto at = static_cast<int64_t>(i);
    if (found < 0 || (near >= 0 && std::llabs(at - near) < std::llabs(found - near))) found = at;
  }
  return found;
}

// The same removal: the same kind of remove change with the same
// attributes (ids compare ignoring case).
bool SameRemoval(const CZorbXmlObject& a, const CZorbXmlObject& b) {
  const cfgkind::ChangeKind* kind = cfgkind::ChangeKindOf(a);
  if (!kind || kind != cfgkind::ChangeKindOf(b)) return false;
  const CString element(kind->element);
  if (element.GetLength() < 7 || element.Right(7).CompareNoCase(u"-remove") != 0) return false;
  CString first, second;
  cfgkind::WriteAttributes(*kind, a, &cfgdesc::AppendAttribute, first);
  cfgkind::WriteAttributes(*kind, b, &cfgdesc::AppendAttribute, second);
  return first.CompareNoCase(second.Get()) == 0;
}

bool SameRecord(const CZorbHostNode& a, const CZorbHostNode& b) {
  return a.m_removed && b.m_removed && a.Node() && b.Node() &&
         a.m_parent.CompareNoCase(b.m_parent.Get()) == 0 && SameNode(*a.Node(), *b.Node());
}

bool HasTakenOut(const CZorbXmlObject& change) {
  for (const CZorbXmlObject* child : change.m_children)
    if (auto* record = dynamic_cast<const CZorbHostNode*>(child);
        record && record->m_removed && record->Node())
      return true;
  return false;
}

// Whether a change of others keeps record's node out too.
bool KeptOutElsewhere(const CZorbHostNode& record, const OtherSets& others) {
  for (const CZorbConfigChanges* set : others) {
    if (!set) continue;
    for (const CZorbXmlObject* change : set->m_children) {
      if (!change) continue;
      for (const CZorbXmlObject* child : change->m_children)
        if (auto* other = dynamic_cast<const CZorbHostNode*>(child);
            other && SameRecord(record, *other))
          return true;
    }
  }
  return false;
}

bool IsChangeKind(const CZorbXmlObject& change, const char16_t* element) {
  const cfgkind::ChangeKind* kind = cfgkind::ChangeKindOf(change);
  return kind && CString(kind->element).CompareNoCase(element) == 0;
}

// Whether node, or with deep a node below it, is of like's kind and id.
bool Holds(const CZorbXmlObject& node, const CZorbXmlObject& like, bool deep) {
  if (SameKind(node, like)) return true;
  if (!deep) return false;
  for (const CZorbXmlObject* child : node.m_children)
    if (child && Holds(*child, like, true)) return true;
  return false;
}

// Whether separator holds references of insert's separators only.
bool SeparatorOf(const CZorbXmlObject& insert, const CZorbExtensionMenuSeparator& separator) {
  if (separator.m_references.empty()) return false;
  for (const CString& reference : separator.m_references) {
    bool ours = false;
    for (const CZorbXmlObject* child : insert.m_children)
      if (auto* own = dynamic_cast<const CZorbExtensionMenuSeparator*>(child);
          own && own->m_id.GetLength() > 0 && cfgxml::MenusValue(own->m_id) == reference)
        ours = true;
    if (!ours) return false;
  }
  return true;
}

// The text of a line before its first tab.
CString FirstField(const CString& line) {
  const int32_t tab = line.Find(u'\t');
  return tab < 0 ? line : line.Left(tab);
}

// Whether line is a tag line of the name: "<", the name, then a blank or
// ">", after any blanks.
bool TagLineOf(const CString& line, const CString& name) {
  int32_t at = 0;
  while (at < line.GetLength() && (line.GetAt(at) == u' ' || line.GetAt(at) == u'\t')) ++at;
  const int32_t end = at + 1 + name.GetLength();
  if (name.GetLength() == 0 || end >= line.GetLength() || line.GetAt(at) != u'<') return false;
  const char16_t after = line.GetAt(end);
  return (after == u' ' || after == u'>') &&
         line.Mid(at + 1, name.GetLength()).CompareNoCase(name.Get()) == 0;
}

// Whether insert, a change of another extension, put node into the host's
// file as an element of its own: by its kind and id, among what the insert
// places and did not merge into the host's own (a menu insert places its
// children alone, the others whole), or a separator of its alone.
bool PlacedBy(const CZorbXmlObject& insert, const CZorbXmlObject& node) {
  if (auto* separator = dynamic_cast<const CZorbExtensionMenuSeparator*>(&node))
    return dynamic_cast<const CZorbMenuChangeInsert*>(&insert) && SeparatorOf(insert, *separator);
  if (IdOf(node).GetLength() == 0 || Find(insert, node)) return false;
  const bool deep = !dynamic_cast<const CZorbMenuChangeInsert*>(&insert);
  for (const CZorbXmlObject* child : insert.m_children)
    if (child && !dynamic_cast<const CZorbHostNode*>(child) && Holds(*child, node, deep))
      return true;
  return false;
}

// Whether insert, a change of another extension, put the node of record
// (one of change's) into the host's file as its own.
bool PutIn(const CZorbXmlObject& insert, const CZorbXmlObject& change,
           const CZorbHostNode& record) {
  const CZorbXmlObject* node = record.Node();
  if (!node) return false;
  if (IsChangeKind(insert, u"extension-insert")) {
    const auto& extension = static_cast<const CZorbExtensionsChangeInsert&>(insert);
    if (cfgxml::HasTag(node, u"item"))
      return node->m_text.CompareNoCase(extension.m_extension.Get()) == 0 &&
             record.m_parent.CompareNoCase(extension.m_description.Get()) == 0;
    const CString line = extension.m_extension + u":" + extension.m_description;
    return cfgxml::HasTag(node, u"line") && node->m_text.CompareNoCase(line.Get()) == 0;
  }
  if (IsChangeKind(insert, u"FTP-extension-insert")) {
    const auto& mapping = static_cast<const CZorbFTPExtensionMapChangeInsert&>(insert);
    return cfgxml::HasTag(node, u"line") && mapping.m_extension.GetLength() > 0 &&
           FirstField(node->m_text).CompareNoCase(mapping.m_extension.Get()) == 0;
  }
  const bool element = IsChangeKind(insert, u"element-insert");
  if (element || IsChangeKind(insert, u"attribute-insert")) {
    // A tag of the same section only: the remove or insert that took it
    // out is of the same family.
    const cfgkind::ChangeKind* kind = cfgkind::ChangeKindOf(change);
    const CString family = kind ? CString(kind->element) : CString();
    if (family.Left(element ? 8 : 10).CompareNoCase(element ? u"element-" : u"attribute-") != 0)
      return false;
    CString name;
    static_cast<const CZorbSourceFormatChange&>(insert).GetTagName(name);
    return cfgxml::HasTag(node, u"line") && TagLineOf(node->m_text, name);
  }
  return PlacedBy(insert, *node);
}

// Takes out of node's subtree what one of the inserts put in; true when
// something went. With gone, notes where each stood (from below at).
bool Prune(CZorbXmlObject& node, const std::vector<const CZorbXmlObject*>& inserts,
           std::vector<HostSource::Path>* gone = nullptr, const HostSource::Path& at = {}) {
  bool pruned = false;
  auto& children = node.m_children;
  size_t place = 0;
  for (auto it = children.begin(); it != children.end(); ++place) {
    CZorbXmlObject* child = *it;
    HostSource::Path path;
    if (gone) {
      path = at;
      path.push_back(place);
    }
    const bool theirs =
        child && std::any_of(inserts.begin(), inserts.end(), [child](const CZorbXmlObject* insert) {
          return insert && PlacedBy(*insert, *child);
        });
    if (theirs) {
      delete child;
      it = children.erase(it);
      pruned = true;
      if (gone) gone->push_back(std::move(path));
      continue;
    }
    if (child) pruned |= Prune(*child, inserts, gone, path);
    ++it;
  }
  return pruned;
}

// The record among the changes of the owner's sets that took out the same
// node of the host's as record (taken out again from the owner), or null.
const CZorbHostNode* OwnersKept(const CZorbHostNode& record,
                                const std::vector<const CZorbXmlObject*>& sets) {
  for (const CZorbXmlObject* set : sets) {
    if (!set) continue;
    for (const CZorbXmlObject* change : set->m_children) {
      if (!change) continue;
      for (const CZorbXmlObject* child : change->m_children)
        if (auto* kept = dynamic_cast<const CZorbHostNode*>(child);
            kept && kept->m_owner.GetLength() == 0 && SameRecord(record, *kept))
          return kept;
    }
  }
  return nullptr;
}

// Prunes the node of record, a host's node: the host's text it keeps loses
// what stood for the nodes that went, so that the node goes back with the
// host's own bytes, blank lines and all. True when something went.
bool PruneRecord(CZorbHostNode& record, const std::vector<const CZorbXmlObject*>& inserts) {
  CZorbXmlObject* node = record.Node();
  if (!node) return false;
  const CString kept = HostSource::TextOf(*node);
  const CString before = record.m_hostText;
  std::vector<HostSource::Path> gone;
  if (!Prune(*node, inserts, &gone)) return false;
  // The text stood for the node with those; a text that is not the node's
  // is none to keep.
  record.m_hostText.Empty();
  if (kept.GetLength() == 0) {
    // A record that took the items in after the host's text (a place held
    // for an enable) has that text again once they are gone.
    if (before.GetLength() == 0) return true;
    const std::u16string text = CZorbHostNode::DecodeText(before);
    HostSource::Attach(*node, text);
    if (HostSource::TextOf(*node).GetLength() > 0) record.m_hostText = before;
    return true;
  }
  const std::u16string text = HostSource::Without(
      *node, std::u16string(kept.Get(), static_cast<size_t>(kept.GetLength())), gone);
  if (text.empty()) return true;
  HostSource::Attach(*node, text);
  const CString now = HostSource::TextOf(*node);
  if (now.GetLength() > 0) record.m_hostText = CZorbHostNode::EncodeText(now);
  return true;
}

// The values of change's own attributes: the places it names.
std::vector<CString> NamedPlaces(const CZorbXmlObject& change) {
  std::vector<CString> named;
  const cfgkind::ChangeKind* kind = cfgkind::ChangeKindOf(change);
  if (!kind) return named;
  CString values;
  cfgkind::WriteAttributes(
      *kind, change,
      [](CString& out, const char16_t*, const CString& value) {
        out += value;
        out += u"\n";
      },
      values);
  int32_t start = 0;
  while (start < values.GetLength()) {
    int32_t end = values.Find(u'\n', start);
    if (end < 0) end = values.GetLength();
    if (end > start) named.push_back(values.Mid(start, end - start));
    start = end + 1;
  }
  return named;
}

// Whether node or one below it has an id of named.
bool BearsNamed(const CZorbXmlObject& node, const std::vector<CString>& named) {
  const CString id = IdOf(node);
  if (id.GetLength() > 0 && std::any_of(named.begin(), named.end(), [&id](const CString& name) {
        return cfgxml::SameId(id, name);
      }))
    return true;
  for (const CZorbXmlObject* child : node.m_children)
    if (child && BearsNamed(*child, named)) return true;
  return false;
}

// The node below container of like's tag and id, and the node that holds
// it; null when there is none.
CZorbXmlObject* StandingLike(CZorbXmlObject& container, const CZorbXmlObject& like,
                             CZorbXmlObject** holder) {
  const CString id = IdOf(like);
  if (id.GetLength() == 0) return nullptr;
  CString tag;
  like.GetTag(tag);
  for (CZorbXmlObject* child : container.m_children) {
    if (!child) continue;
    if (cfgxml::HasTag(child, tag.Get()) && cfgxml::SameId(IdOf(*child), id)) {
      if (holder) *holder = &container;
      return child;
    }
    if (CZorbXmlObject* found = StandingLike(*child, like, holder)) return found;
  }
  return nullptr;
}

// What a hidden node's id, or a hidden separator's reference, carries at
// its end while an undo runs.
constexpr char16_t kPassedMark[] = u"|passed-on";
constexpr int32_t kPassedMarkLength = static_cast<int32_t>(std::size(kPassedMark) - 1);

bool Marked(const CString& value) {
  return value.GetLength() > kPassedMarkLength &&
         value.Right(kPassedMarkLength) == CString(kPassedMark);
}

CString Unmarked(const CString& value) {
  return value.Left(value.GetLength() - kPassedMarkLength);
}

void SetIdOf(CZorbXmlObject& node, const CString& id) {
  if (auto* menu = dynamic_cast<CZorbExtensionMenuBase*>(&node))
    menu->m_id = id;
  else if (auto* shortcut = dynamic_cast<CZorbExtensionShortcut*>(&node))
    shortcut->m_id = id;
  else if (auto* list = dynamic_cast<CZorbExtensionShortcutList*>(&node))
    list->m_id = id;
  else if (auto* format = dynamic_cast<CZorbExtensionServerFormat*>(&node))
    format->m_id = id;
  else
    node.SetAttribute(u"id", id.Get());
}

bool IsInsert(const CZorbXmlObject& change) {
  const cfgkind::ChangeKind* kind = cfgkind::ChangeKindOf(change);
  const CString element = kind ? CString(kind->element) : CString();
  return element.GetLength() >= 7 && element.Right(7).CompareNoCase(u"-insert") == 0;
}

// Marks the id of every node below container of like's kind and id; true
// when one was marked.
bool HideLike(CZorbXmlObject& container, const CZorbXmlObject& like) {
  bool hidden = false;
  for (CZorbXmlObject* child : container.m_children) {
    if (!child) continue;
    if (const CString id = IdOf(*child); id.GetLength() > 0 && SameKind(*child, like)) {
      SetIdOf(*child, id + kPassedMark);
      hidden = true;
    }
    hidden |= HideLike(*child, like);
  }
  return hidden;
}

void Unhide(CZorbXmlObject& container) {
  for (CZorbXmlObject* child : container.m_children) {
    if (!child) continue;
    if (const CString id = IdOf(*child); Marked(id)) SetIdOf(*child, Unmarked(id));
    if (auto* separator = dynamic_cast<CZorbExtensionMenuSeparator*>(child))
      for (CString& reference : separator->m_references)
        if (Marked(reference)) reference = Unmarked(reference);
    Unhide(*child);
  }
}

// Whether insert has a separator of name.
bool HasSeparatorNamed(const CZorbXmlObject& insert, const CString& name) {
  for (const CZorbXmlObject* child : insert.m_children)
    if (auto* separator = dynamic_cast<const CZorbExtensionMenuSeparator*>(child);
        separator && separator->m_id.GetLength() > 0 && cfgxml::MenusValue(separator->m_id) == name)
      return true;
  return false;
}

// The id of the node beside at in list, before it or after it, hidden or
// not; empty when there is none or it has none.
template <class List, class Iterator>
CString IdBeside(const List& list, Iterator at, bool after) {
  CString id;
  if (after) {
    const auto next = std::next(at);
    if (next != list.end() && *next) id = IdOf(**next);
  } else if (at != list.begin() && *std::prev(at)) {
    id = IdOf(**std::prev(at));
  }
  return Marked(id) ? Unmarked(id) : id;
}

// Marks, for each separator of other (an insert of another extension) that
// change has too, the reference of a separator standing where other places
// its own: that one is other's as well. Of several, the one between the
// nodes other has it between.
bool HideSeparators(const CZorbXmlObject& change, const CZorbXmlObject& other,
                    const CZorbXmlObject* set, CZorbXmlFile& file) {
  auto* theirs = dynamic_cast<const CZorbMenuChangeInsert*>(&other);
  auto* menus = dynamic_cast<CZorbMenusXmlFile*>(&file);
  if (!theirs || !menus || !dynamic_cast<const CZorbMenuChangeInsert*>(&change)) return false;
  bool hidden = false;
  std::vector<CZorbXmlObject*> places;
  bool placesKnown = false;
  std::vector<const CZorbXmlObject*> nodes;
  for (const CZorbXmlObject* child : theirs->m_children)
    if (child && !dynamic_cast<const CZorbHostNode*>(child)) nodes.push_back(child);
  for (auto it = nodes.begin(); it != nodes.end(); ++it) {
    auto* separator = dynamic_cast<const CZorbExtensionMenuSeparator*>(*it);
    if (!separator || separator->m_id.GetLength() == 0) continue;
    const CString name = cfgxml::MenusValue(separator->m_id);
    if (!HasSeparatorNamed(change, name)) continue;
    if (!placesKnown) {
      places = theirs->Places(static_cast<const CZorbConfigChanges*>(set), *menus);
      placesKnown = true;
    }
    const CString before = IdBeside(nodes, it, false);
    const CString after = IdBeside(nodes, it, true);
    CString* chosen = nullptr;
    bool between = false;
    for (CZorbXmlObject* place : places) {
      auto& list = place->m_children;
      for (auto at = list.begin(); at != list.end() && !between; ++at) {
        auto* standing = dynamic_cast<CZorbExtensionMenuSeparator*>(*at);
        if (!standing) continue;
        for (CString& reference : standing->m_references) {
          if (reference != name) continue;
          between = (before.GetLength() > 0 && cfgxml::SameId(IdBeside(list, at, false), before)) ||
                    (after.GetLength() > 0 && cfgxml::SameId(IdBeside(list, at, true), after));
          if (!chosen || between) chosen = &reference;
          break;
        }
      }
      if (between) break;
    }
    if (!chosen) continue;
    *chosen += kPassedMark;
    hidden = true;
  }
  return hidden;
}

}  // namespace

CString IdOf(const CZorbXmlObject& node) {
  if (auto* menu = dynamic_cast<const CZorbExtensionMenuBase*>(&node)) return menu->m_id;
  if (auto* shortcut = dynamic_cast<const CZorbExtensionShortcut*>(&node)) return shortcut->m_id;
  if (auto* list = dynamic_cast<const CZorbExtensionShortcutList*>(&node)) return list->m_id;
  if (auto* format = dynamic_cast<const CZorbExtensionServerFormat*>(&node)) return format->m_id;
  CString id;
  node.GetAttribute(u"id", id);
  return id;
}

void Forget(const CZorbXmlObject& change) {
  auto& children = Writable(change).m_children;
  for (auto it = children.begin(); it != children.end();) {
    if (dynamic_cast<CZorbHostNode*>(*it)) {
      delete *it;
      it = children.erase(it);
    } else {
      ++it;
    }
  }
}

void Remember(const CZorbXmlObject& change, CZorbHostNode* record) {
  if (record) Writable(change).m_children.push_back(record);
}

void RememberAttributes(const CZorbXmlObject& change, const CZorbXmlObject& node) {
  if (Find(change, node)) return;
  Remember(change, new CZorbHostNode(node.Clone()));
}

void RememberSubtree(const CZorbXmlObject& change, const CZorbXmlObject& node) {
  if (Find(change, node)) return;
  Remember(change, new CZorbHostNode(cfgxml::DeepClone(&node)));
}

void RememberOwn(const CZorbXmlObject& change, const CZorbXmlObject& container,
                 const CZorbXmlObject& node) {
  const auto& children = container.m_children;
  const auto it = std::find(children.begin(), children.end(), &node);
  if (it == children.end()) return;
  auto* record = new CZorbHostNode(cfgxml::DeepClone(&node));
  record->m_own = true;
  record->m_parent = IdOf(container);
  NoteNeighbours(*record, ChildKeys(container),
                 static_cast<size_t>(std::distance(children.begin(), it)));
  Remember(change, record);
}

std::vector<std::unique_ptr<CZorbHostNode>> TakeOwn(const CZorbXmlObject& change) {
  std::vector<std::unique_ptr<CZorbHostNode>> own;
  auto& children = Writable(change).m_children;
  for (auto it = children.begin(); it != children.end();) {
    auto* record = dynamic_cast<CZorbHostNode*>(*it);
    if (!record || !record->m_own) {
      ++it;
      continue;
    }
    own.emplace_back(record);
    it = children.erase(it);
  }
  return own;
}

const CZorbXmlObject* Find(const CZorbXmlObject& change, const CZorbXmlObject& like) {
  for (const CZorbXmlObject* child : change.m_children) {
    auto* record = dynamic_cast<const CZorbHostNode*>(child);
    if (!record || record->m_own || record->m_place || record->m_index.GetLength() > 0) continue;
    const CZorbXmlObject* node = record->Node();
    if (node && SameKind(*node, like)) return node;
  }
  return nullptr;
}

bool SameNode(const CZorbXmlObject& a, const CZorbXmlObject& b) {
  return &a == &b || NormalForm(a) == NormalForm(b);
}

Keys ChildKeys(const CZorbXmlObject& container) {
  Keys keys;
  keys.reserve(container.m_children.size());
  for (const CZorbXmlObject* child : container.m_children)
    keys.push_back(child ? IdOf(*child) : CString());
  return keys;
}

void NoteNeighbours(CZorbHostNode& record, const Keys& keys, size_t at) {
  record.SetIndex(static_cast<int32_t>(at));
  record.m_neighbours = true;
  record.m_after.Empty();
  record.m_before.Empty();
  int32_t afterGap = 0;
  for (size_t i = at; i > 0; --i) {
    if (keys[i - 1].GetLength() > 0) {
      record.m_after = keys[i - 1];
      break;
    }
    ++afterGap;
  }
  int32_t beforeGap = 0;
  for (size_t i = at + 1; i < keys.size(); ++i) {
    if (keys[i].GetLength() > 0) {
      record.m_before = keys[i];
      break;
    }
    ++beforeGap;
  }
  record.SetGaps(afterGap, beforeGap);
}

size_t PlaceAmong(const CZorbHostNode& record, const Keys& keys, bool exact) {
  const size_t size = keys.size();
  const int32_t index = record.Index();
  const size_t byIndex = index < 0 ? size : std::min(static_cast<size_t>(index), size);
  if (!record.HasNeighbours()) return byIndex;
  const auto unkeyed = [&keys](size_t at) { return keys[at].GetLength() == 0; };
  const size_t beforeGap = static_cast<size_t>(record.BeforeGap());
  const size_t afterGap = static_cast<size_t>(record.AfterGap());
  // The sibling after it first: what others inserted after the one before
  // it then stays before it. Unless others put one of theirs between it
  // and the siblings without a key that stood between: then the sibling
  // before it tells better.
  size_t byBefore = size + 1;
  if (record.m_before.GetLength() > 0) {
    const int64_t found = Position(keys, record.m_before, exact, index + 1);
    if (found >= 0) {
      auto at = static_cast<size_t>(found);
      const size_t anchor = at;
      while (at > 0 && anchor - at < beforeGap && unkeyed(at - 1)) --at;
      if (anchor - at == beforeGap) return at;
      byBefore = at;
    }
  }
  if (record.m_after.GetLength() > 0) {
    const int64_t found = Position(keys, record.m_after, exact, index - 1);
    if (found >= 0) {
      const auto anchor = static_cast<size_t>(found);
      size_t at = anchor + 1;
      while (at < size && at - anchor - 1 < afterGap && unkeyed(at)) ++at;
      return at;
    }
  }
  if (byBefore <= size) return byBefore;
  if (record.m_before.GetLength() == 0) {
    size_t at = size;
    while (at > 0 && size - at < beforeGap && unkeyed(at - 1)) --at;
    return at;
  }
  if (record.m_after.GetLength() == 0) {
    size_t at = 0;
    while (at < size && at < afterGap && unkeyed(at)) ++at;
    return at;
  }
  return byIndex;
}

void TakeOut(const CZorbXmlObject& change, CZorbXmlObject& container, CZorbXmlObject* node,
             const CString& parent) {
  auto& children = container.m_children;
  const auto it = std::find(children.begin(), children.end(), node);
  if (!node || it == children.end()) return;
  auto* record = new CZorbHostNode(cfgxml::DeepClone(node));
  record->m_parent = parent;
  record->m_removed = true;
  NoteNeighbours(*record, ChildKeys(container),
                 static_cast<size_t>(std::distance(children.begin(), it)));
  children.erase(it);
  delete node;
  Remember(change, record);
}

std::vector<const CZorbHostNode*> TakenOut(const CZorbXmlObject& change) {
  std::vector<const CZorbHostNode*> records;
  for (const CZorbXmlObject* child : change.m_children)
    if (auto* record = dynamic_cast<const CZorbHostNode*>(child);
        record && record->m_removed && record->Node())
      records.push_back(record);
  // A change's records share one container: the last place first, so that
  // each finds the ones after it back.
  std::stable_sort(
      records.begin(), records.end(),
      [](const CZorbHostNode* a, const CZorbHostNode* b) { return a->Index() > b->Index(); });
  return records;
}

bool PutBack(const CZorbHostNode& record, CZorbXmlObject& container) {
  const CZorbXmlObject* node = record.Node();
  if (!node) return false;
  // Not twice: the host may have the node again by now.
  const CString id = IdOf(*node);
  if (id.GetLength() > 0) {
    CString tag;
    node->GetTag(tag);
    for (const CZorbXmlObject* child : container.m_children)
      if (cfgxml::HasTag(child, tag.Get()) && cfgxml::SameId(IdOf(*child), id)) return false;
  }
  const size_t at = PlaceAmong(record, ChildKeys(container), false);
  auto& children = container.m_children;
  children.insert(std::next(children.begin(), static_cast<std::ptrdiff_t>(at)),
                  cfgxml::DeepClone(node));
  return true;
}

void AdoptTakenOut(const CZorbXmlObject& change, const OtherSets& others) {
  if (HasTakenOut(change)) return;
  for (const CZorbConfigChanges* set : others) {
    if (!set) continue;
    for (const CZorbXmlObject* other : set->m_children) {
      if (!other || !HasTakenOut(*other) || !SameRemoval(change, *other)) continue;
      for (const CZorbXmlObject* child : other->m_children)
        if (auto* record = dynamic_cast<const CZorbHostNode*>(child))
          Remember(change, new CZorbHostNode(*record));
      return;
    }
  }
}

void NoteOwners(const CZorbXmlObject& change, const OwnedSets& others) {
  if (others.empty()) return;
  for (CZorbXmlObject* child : change.m_children) {
    auto* record = dynamic_cast<CZorbHostNode*>(child);
    if (!record || record->m_owner.GetLength() > 0) continue;
    for (const OwnedSet& other : others) {
      if (!other.set || other.owner.GetLength() == 0) continue;
      const auto& inserts = other.set->m_children;
      if (std::any_of(inserts.begin(), inserts.end(), [&](const CZorbXmlObject* insert) {
            return insert && PutIn(*insert, change, *record);
          })) {
        record->m_owner = other.owner;
        break;
      }
    }
  }
}

bool ForgetOwnedBy(const CZorbXmlObject& change, const CString& owner,
                   const std::vector<const CZorbXmlObject*>& removed) {
  if (owner.GetLength() == 0) return false;
  std::vector<const CZorbXmlObject*> inserts;
  for (const CZorbXmlObject* set : removed)
    if (set) inserts.insert(inserts.end(), set->m_children.begin(), set->m_children.end());
  bool forgot = false;
  auto& children = Writable(change).m_children;
  for (auto it = children.begin(); it != children.end();) {
    auto* record = dynamic_cast<CZorbHostNode*>(*it);
    if (record && record->m_owner.CompareNoCase(owner.Get()) == 0) {
      // The owner's container that change's items stand in is change's
      // now: it goes with the last of them.
      if (record->m_place) {
        record->m_owner.Empty();
        ++it;
        forgot = true;
        continue;
      }
      // A node of the host's that the owner had taken out and this change
      // took out again as the owner's passes to it: its undo puts it back.
      if (const CZorbHostNode* kept = record->m_removed ? OwnersKept(*record, removed) : nullptr) {
        auto* adopted = new CZorbHostNode(*kept);
        delete record;
        *it = adopted;
        ++it;
        forgot = true;
        continue;
      }
      // What the change took out stays known as the owner's, without the
      // node: its next apply finds it gone and is none the worse.
      if (record->m_removed) {
        if (!record->Node()) {
          ++it;
          continue;
        }
        for (CZorbXmlObject* node : record->m_children) delete node;
        record->m_children.clear();
        record->m_hostText.Empty();
        ++it;
      } else {
        delete record;
        it = children.erase(it);
      }
      forgot = true;
      continue;
    }
    if (record && record->m_owner.GetLength() == 0) forgot |= PruneRecord(*record, inserts);
    ++it;
  }
  return forgot;
}

bool TookOutOthers(const CZorbXmlObject& change) {
  for (const CZorbXmlObject* child : change.m_children)
    if (auto* record = dynamic_cast<const CZorbHostNode*>(child);
        record && record->m_removed && record->m_owner.GetLength() > 0)
      return true;
  return false;
}

bool StandsOn(const CZorbXmlObject& change, const CString& owner) {
  if (owner.GetLength() == 0) return false;
  for (const CZorbXmlObject* child : change.m_children)
    if (auto* record = dynamic_cast<const CZorbHostNode*>(child);
        record && !record->m_place && record->m_owner.CompareNoCase(owner.Get()) == 0)
      return true;
  return false;
}

CString RecordsOf(const CZorbXmlObject& set) {
  CString text;
  for (const CZorbXmlObject* change : set.m_children) {
    if (!change) continue;
    for (const CZorbXmlObject* child : change->m_children)
      if (dynamic_cast<const CZorbHostNode*>(child)) child->BuildXml(0, text);
    text += u"\n";
  }
  return text;
}

bool TakeRecords(const CZorbXmlObject& from, CZorbXmlObject& to) {
  if (from.m_children.size() != to.m_children.size()) return false;
  CString tag, otherTag;
  auto source = from.m_children.begin();
  for (const CZorbXmlObject* change : to.m_children) {
    const CZorbXmlObject* mine = *source++;
    if (!change || !mine) return false;
    change->GetTag(tag);
    mine->GetTag(otherTag);
    if (tag.CompareNoCase(otherTag.Get()) != 0) return false;
  }
  source = from.m_children.begin();
  for (CZorbXmlObject* change : to.m_children) {
    Forget(*change);
    for (const CZorbXmlObject* child : (*source++)->m_children)
      if (auto* record = dynamic_cast<const CZorbHostNode*>(child))
        Remember(*change, new CZorbHostNode(*record));
  }
  return true;
}

HeldElsewhere::HeldElsewhere(const CZorbXmlObject& change, const OtherSets& others)
    : m_change(Writable(change)) {
  if (others.empty()) return;
  auto& children = m_change.m_children;
  for (auto it = children.begin(); it != children.end();) {
    auto* record = dynamic_cast<CZorbHostNode*>(*it);
    if (record && record->m_removed && KeptOutElsewhere(*record, others)) {
      m_held.push_back(record);
      it = children.erase(it);
    } else {
      ++it;
    }
  }
}

HeldElsewhere::~HeldElsewhere() {
  for (CZorbXmlObject* record : m_held) m_change.m_children.push_back(record);
}

OthersKept::OthersKept(const CZorbXmlObject& change) : m_change(Writable(change)) {
  auto& children = m_change.m_children;
  for (auto it = children.begin(); it != children.end();) {
    auto* record = dynamic_cast<CZorbHostNode*>(*it);
    if (record && record->m_removed && record->m_owner.GetLength() > 0) {
      m_kept.push_back(record);
      it = children.erase(it);
    } else {
      ++it;
    }
  }
  Forget(m_change);
}

OthersKept::~OthersKept() {
  const bool none = std::none_of(
      m_change.m_children.begin(), m_change.m_children.end(),
      [](const CZorbXmlObject* child) { return dynamic_cast<const CZorbHostNode*>(child); });
  for (CZorbXmlObject* record : m_kept) {
    if (none)
      m_change.m_children.push_back(record);
    else
      delete record;
  }
}

HeldPlaces::HeldPlaces(const CZorbXmlObject& change, CZorbXmlFile& file, const OwnedSets& others)
    : m_change(change), m_file(file) {
  const cfgkind::ChangeKind* kind = cfgkind::ChangeKindOf(change);
  const CString element = kind ? CString(kind->element) : CString();
  if (element.GetLength() < 7 || element.Right(7).CompareNoCase(u"-insert") != 0) return;
  const std::vector<CString> named = NamedPlaces(change);
  if (named.empty()) return;
  std::vector<const CZorbXmlObject*> standing;
  for (const OwnedSet& other : others) {
    if (!other.set) continue;
    for (const CZorbXmlObject* entry : other.set->m_children) {
      if (!dynamic_cast<const CZorbConfigChange*>(entry)) continue;
      // The host's own nodes only: another's went with it.
      std::vector<CZorbHostNode*> held;
      for (CZorbXmlObject* child : entry->m_children)
        if (auto* record = dynamic_cast<CZorbHostNode*>(child);
            record && record->m_removed && record->m_owner.GetLength() == 0 && record->Node() &&
            BearsNamed(*record->Node(), named) && !StandingLike(m_file, *record->Node(), nullptr))
          held.push_back(record);
      if (held.empty()) continue;
      // That change's own undo puts them back where they stood.
      std::unique_ptr<CZorbXmlObject> copy(cfgxml::DeepClone(entry));
      auto* undo = dynamic_cast<CZorbConfigChange*>(copy.get());
      if (!undo) continue;
      Forget(*undo);
      // What change put in before stands as change puts it now, not as
      // the host's.
      const std::vector<const CZorbXmlObject*> own{&change};
      for (const CZorbHostNode* record : held) {
        auto* copied = new CZorbHostNode(*record);
        Remember(*undo, copied);
        if (copied->Node()) (void)Prune(*copied->Node(), own);
      }
      (void)undo->UndoChange(static_cast<const CZorbConfigChanges*>(other.set), &m_file, nullptr);
      for (CZorbHostNode* record : held) {
        const CZorbXmlObject* node = StandingLike(m_file, *record->Node(), nullptr);
        if (!node) continue;
        // Several may hold one node: it stands once.
        const auto at = std::find(standing.begin(), standing.end(), node);
        if (at == standing.end()) {
          standing.push_back(node);
          m_standing.push_back({record});
        } else {
          m_standing[static_cast<size_t>(at - standing.begin())].push_back(record);
        }
      }
    }
  }
}

HeldPlaces::~HeldPlaces() = default;

bool HeldPlaces::Retake() {
  bool changed = false;
  // The last put back first: one may stand inside another.
  for (auto records = m_standing.rbegin(); records != m_standing.rend(); ++records) {
    CZorbXmlObject* holder = nullptr;
    CZorbXmlObject* node = StandingLike(m_file, *records->front()->Node(), &holder);
    if (!node || !holder) continue;
    auto& children = holder->m_children;
    children.erase(std::find(children.begin(), children.end(), node));
    const std::unique_ptr<CZorbXmlObject> taken(node);
    for (CZorbHostNode* record : *records) {
      if (SameNode(*record->Node(), *taken)) continue;
      // The host's text of the node, with what change put in written into
      // it: the node goes back with the host's bytes whichever of the two
      // extensions goes first.
      const CString kept = HostSource::TextOf(*record->Node());
      std::u16string text;
      if (kept.GetLength() > 0)
        text = HostFileWriter::WriteInto(
            *taken, std::u16string(kept.Get(), static_cast<size_t>(kept.GetLength())),
            [this](const CZorbXmlObject& below) { return PlacedBy(m_change, below); });
      for (CZorbXmlObject* old : record->m_children) delete old;
      record->m_children.clear();
      CZorbXmlObject* copy = cfgxml::DeepClone(taken.get());
      record->m_children.push_back(copy);
      if (!text.empty()) {
        HostSource::Attach(*copy, text);
        const CString now = HostSource::TextOf(*copy);
        if (now.GetLength() > 0) record->m_hostText = CZorbHostNode::EncodeText(now);
      }
      changed = true;
    }
  }
  m_standing.clear();
  return changed;
}

PassedOn::PassedOn(const CZorbXmlObject& change, CZorbXmlFile& file, const OwnedSets& others,
                   const CString& owner)
    : m_file(file) {
  if (owner.GetLength() == 0) return;
  const bool text = dynamic_cast<CZorbTextConfigFile*>(&file) != nullptr;
  for (const OwnedSet& other : others) {
    if (!other.set) continue;
    for (const CZorbXmlObject* entry : other.set->m_children) {
      // A help file's changes stand on one another as a configuration
      // file's do.
      if (!entry || (!dynamic_cast<const CZorbConfigChange*>(entry) &&
                     !dynamic_cast<const CZorbHelpChange*>(entry)))
        continue;
      for (const CZorbXmlObject* child : entry->m_children) {
        auto* record = dynamic_cast<const CZorbHostNode*>(child);
        // A container the other's items stand in stays for them anyway;
        // what change put into it goes.
        if (!record || !record->Node() || record->m_place ||
            record->m_owner.CompareNoCase(owner.Get()) != 0 || !PutIn(change, *entry, *record))
          continue;
        if (text) {
          // The other's insert took change's item out and put its own in.
          if (record->m_removed && IsInsert(*entry)) m_whole = true;
        } else if (!record->m_removed) {
          m_hidden |= HideLike(m_file, *record->Node());
        }
      }
      if (!text) m_hidden |= HideSeparators(change, *entry, other.set, m_file);
    }
  }
}

PassedOn::~PassedOn() {
  if (m_hidden) Unhide(m_file);
}

void KeepPassedOn(const CZorbXmlObject& change, const OwnedSets& others, const CString& owner) {
  if (owner.GetLength() == 0 || others.empty()) return;
  // Whether another's record names owner for a node change put in: one of
  // like's kind and id it merged into, or with taken an item of the other's
  // that change took out, the other's in turn.
  const auto passed = [&](const CZorbHostNode& mine) {
    for (const OwnedSet& other : others) {
      if (!other.set) continue;
      for (const CZorbXmlObject* entry : other.set->m_children) {
        if (!entry) continue;
        for (const CZorbXmlObject* child : entry->m_children) {
          auto* record = dynamic_cast<const CZorbHostNode*>(child);
          if (!record || !record->Node() || record->m_owner.CompareNoCase(owner.Get()) != 0)
            continue;
          if (!mine.m_removed && !record->m_removed && SameKind(*record->Node(), *mine.Node()))
            return true;
          if (mine.m_removed && record->m_removed &&
              mine.m_owner.CompareNoCase(other.owner.Get()) == 0 &&
              PutIn(change, *entry, *record) && PutIn(*entry, change, mine))
            return true;
        }
      }
    }
    return false;
  };
  auto& children = Writable(change).m_children;
  for (auto it = children.begin(); it != children.end();) {
    auto* record = dynamic_cast<CZorbHostNode*>(*it);
    const bool merged = record && !record->m_removed && !record->m_place &&
                        record->m_owner.GetLength() == 0 && record->m_index.GetLength() == 0;
    const bool taken = record && record->m_removed && record->m_owner.GetLength() > 0;
    if (record && !record->m_own && record->Node() && (merged || taken) && passed(*record)) {
      delete record;
      it = children.erase(it);
    } else {
      ++it;
    }
  }
}

namespace {

thread_local bool t_ownEditsKnown = false;

}  // namespace

OwnEditsKnown::OwnEditsKnown() : m_was(t_ownEditsKnown) {
  t_ownEditsKnown = true;
}

OwnEditsKnown::~OwnEditsKnown() {
  t_ownEditsKnown = m_was;
}

bool OwnEditsKnown::Active() {
  return t_ownEditsKnown;
}

namespace {

// Whether change took node over as its own from an extension that is gone.
bool PassedTo(const CZorbXmlObject& change, const CZorbXmlObject& node) {
  return std::any_of(change.m_children.begin(), change.m_children.end(),
                     [&](const CZorbXmlObject* child) {
                       auto* record = dynamic_cast<const CZorbHostNode*>(child);
                       return record && record->m_place && record->m_owner.GetLength() == 0 &&
                              record->Node() && SameKind(*record->Node(), node);
                     });
}

// The other extension whose insert put node into the host's file as its
// own, or took it over so, or null.
const OwnedSet* PlacedByOther(const CZorbXmlObject& node, const OwnedSets& others) {
  for (const OwnedSet& other : others) {
    if (!other.set || other.owner.GetLength() == 0) continue;
    for (const CZorbXmlObject* insert : other.set->m_children)
      if (insert && dynamic_cast<const CZorbConfigChange*>(insert) && IsInsert(*insert) &&
          (PlacedBy(*insert, node) || PassedTo(*insert, node)))
        return &other;
  }
  return nullptr;
}

// A container with the one that holds it.
struct Held {
  const CZorbXmlObject* node;
  const CZorbXmlObject* holder;
};

// Adds to holders each container on the way to a node that change put in
// below node; path holds the containers above node.
void CollectHolders(const CZorbXmlObject& change, const CZorbXmlObject& node,
                    std::vector<const CZorbXmlObject*>& path, std::vector<Held>& holders) {
  path.push_back(&node);
  for (const CZorbXmlObject* child : node.m_children) {
    if (!child) continue;
    if (!PlacedBy(change, *child)) {
      CollectHolders(change, *child, path, holders);
      continue;
    }
    for (size_t i = 1; i < path.size(); ++i)
      if (std::none_of(holders.begin(), holders.end(),
                       [&](const Held& held) { return held.node == path[i]; }))
        holders.push_back({path[i], path[i - 1]});
  }
  path.pop_back();
}

// Whether insert, an item insert of another extension, made container, the
// fallback it went to: its items stand in it, no place it names stands in
// the file, and it remembers no container of the fallback's id that stood
// there before.
bool MadeFallback(const CZorbXmlObject& insert, const CZorbXmlObject& container,
                  const CZorbXmlFile& file) {
  if (!IsChangeKind(insert, u"toolbar-item-insert") &&
      !IsChangeKind(insert, u"insertbar-item-insert"))
    return false;
  if (Find(insert, container) || BearsNamed(file, NamedPlaces(insert))) return false;
  return std::any_of(
      container.m_children.begin(), container.m_children.end(),
      [&](const CZorbXmlObject* child) { return child && PlacedBy(insert, *child); });
}

}  // namespace

void NotePlaces(const CZorbXmlObject& change, CZorbXmlFile& file, const OwnedSets& others) {
  if (others.empty() || !IsInsert(change) || dynamic_cast<CZorbTextConfigFile*>(&file)) return;
  // A container change found and remembers as the host's is the other's
  // that made it (a fallback) or took it over.
  for (CZorbXmlObject* child : change.m_children) {
    auto* record = dynamic_cast<CZorbHostNode*>(child);
    if (!record || record->m_removed || record->m_place || record->m_own ||
        record->m_owner.GetLength() > 0 || record->Index() >= 0 || !record->Node())
      continue;
    const CZorbXmlObject* standing = StandingLike(file, *record->Node(), nullptr);
    if (!standing) continue;
    for (const OwnedSet& other : others) {
      if (!other.set || other.owner.GetLength() == 0) continue;
      const auto& inserts = other.set->m_children;
      if (std::any_of(inserts.begin(), inserts.end(), [&](const CZorbXmlObject* insert) {
            return insert &&
                   (MadeFallback(*insert, *standing, file) || PassedTo(*insert, *standing));
          })) {
        record->m_owner = other.owner;
        break;
      }
    }
  }
  std::vector<const CZorbXmlObject*> path;
  std::vector<Held> holders;
  CollectHolders(change, file, path, holders);
  for (const Held& held : holders) {
    const CZorbXmlObject& node = *held.node;
    // Its own, or one it merged into, is none of the other's to pass on.
    if (IdOf(node).GetLength() == 0 || PlacedBy(change, node) || Find(change, node)) continue;
    const OwnedSet* owner = PlacedByOther(node, others);
    if (!owner) continue;
    const bool known = std::any_of(
        change.m_children.begin(), change.m_children.end(), [&](const CZorbXmlObject* child) {
          auto* record = dynamic_cast<const CZorbHostNode*>(child);
          return record && record->m_place && record->Node() && SameKind(*record->Node(), node);
        });
    if (known) continue;
    CZorbXmlObject* copy = node.Clone();
    if (!copy) continue;
    for (CZorbXmlObject* child : copy->m_children) delete child;
    copy->m_children.clear();
    auto* record = new CZorbHostNode(copy);
    record->m_hostText.Empty();
    record->m_place = true;
    record->m_owner = owner->owner;
    record->m_parent = IdOf(*held.holder);
    Remember(change, record);
  }
}

bool TakeOutEmptiedPlaces(const CZorbXmlObject& change, CZorbXmlFile& file) {
  std::vector<const CZorbHostNode*> places;
  for (const CZorbXmlObject* child : change.m_children)
    if (auto* record = dynamic_cast<const CZorbHostNode*>(child);
        record && record->m_place && record->m_owner.GetLength() == 0 && record->Node())
      places.push_back(record);
  auto* menus = dynamic_cast<CZorbMenusXmlFile*>(&file);
  bool taken = false;
  // One may hold another: the inner one goes first, then the one it left
  // empty. Each is looked up afresh, as a node taken out is deleted.
  for (bool again = !places.empty(); again;) {
    again = false;
    for (const CZorbHostNode* record : places) {
      CZorbXmlObject* holder = nullptr;
      CZorbXmlObject* node = StandingLike(file, *record->Node(), &holder);
      if (!node || !holder || IdOf(*holder).CompareNoCase(record->m_parent.Get()) != 0) continue;
      if (menus ? node->ContainsNonComments() : !node->m_children.empty()) continue;
      auto* menu = dynamic_cast<CZorbExtensionMenu*>(node);
      if (menus && menu && !dynamic_cast<CZorbExtensionMenuBar*>(node)) {
        menuedit::RemoveMenu(*menus, menu);
      } else if (menus) {
        menuedit::Remove(*menus, node);
      } else {
        holder->m_children.remove(node);
        delete node;
      }
      taken = again = true;
    }
  }
  return taken;
}

}  // namespace hostnode
