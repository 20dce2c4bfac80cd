#include "config/CZorbMenuChangeInsert.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <typeinfo>
#include <vector>

#include "config/CZorbConfigChanges.h"
#include "config/CZorbExtensionMenu.h"
#include "config/CZorbExtensionMenuBar.h"
#include "config/CZorbExtensionMenuItem.h"
#include "config/CZorbExtensionMenuSeparator.h"
#include "config/CZorbExtensionServerFormat.h"
#include "config/CZorbHostNode.h"
#include "config/CZorbMenusXmlFile.h"
#include "config/ConfigXml.h"
#include "config/HostNodeMemory.h"
#include "config/MenuEdits.h"

namespace {

// The most menus named on the way to the last-resort menu.
constexpr int kMaxShownDepth = 64;

struct IdReplacement {
  const char16_t* oldId;
  const char16_t* newId;
};

// Ids of older hosts and the ids that replaced them.
constexpr IdReplacement kReplacements[] = {
    {u"LWMenu_Window_Templates", u"LWMenu_Window_Timelines"},
    {u"LWMenu_File_SaveAllFrames", u"LWMenu_File_SaveAll"},
    {u"LWMenu_MainSite_File_CheckLinks_Site", u"LWMenu_MainSite_File_CheckLinksSelection"},
    {u"LWMenu_Insert_Frames_Split", u"LWMenu_Modify_Frameset_SplitDown"},
    {u"LWMenu_Insert_LiveObjects_MasterDetail", u"LWMenu_Insert_ServerObjects_MasterDetail"},
    {u"LWMenu_Modify_Templates_UnmarkEditable", u"LWMenu_Modify_Templates_RemoveTemplateContent"},
    {u"LWMenu_File_NewFromTemplate", u"LWMenu_MainSite_File_NewFile"},
    {u"LWMenu_Help_ResourceCenter", u"LWMenu_LW_Help_ResourceCenter"},
    {u"LWPopup_SplitDesignOptions_HideAllVisualAids", u"LWPopup_SplitDesignOptions_DesignPrimary"},
    {u"LWPopup_SplitDesignOptions_VisualAids", u"LWPopup_SplitDesignOptions_DesignPrimary"},
    {u"LWPopup_SplitDesignOptionsTableWidths", u"LWPopup_SplitDesignOptions_DesignPrimary"},
    {u"LWPopup_SplitDesignOptions_TableBorders", u"LWPopup_SplitDesignOptions_DesignPrimary"},
    {u"LWPopup_SplitDesignOptions_LayerBorders", u"LWPopup_SplitDesignOptions_DesignPrimary"},
    {u"LWPopup_SplitDesignOptions_FrameBorders", u"LWPopup_SplitDesignOptions_DesignPrimary"},
    {u"LWPopup_SplitDesignOptions_ImageMaps", u"LWPopup_SplitDesignOptions_DesignPrimary"},
    {u"LWPopup_SplitDesignOptions_Invisibles", u"LWPopup_SplitDesignOptions_DesignPrimary"},
    {u"LWPopup_SplitCodeOptions_HideAllVisualAids", u"LWPopup_SplitCodeOptions_DesignPrimary"},
    {u"LWPopup_SplitCodeOptions_VisualAids", u"LWPopup_SplitCodeOptions_DesignPrimary"},
    {u"LWPopup_SplitCodeOptions_TableWidths", u"LWPopup_SplitCodeOptions_DesignPrimary"},
    {u"LWPopup_SplitCodeOptions_TableBorders", u"LWPopup_SplitCodeOptions_DesignPrimary"},
    {u"LWPopup_SplitCodeOptions_LayerBorders", u"LWPopup_SplitCodeOptions_DesignPrimary"},
    {u"LWPopup_SplitCodeOptions_FrameBorders", u"LWPopup_SplitCodeOptions_DesignPrimary"},
    {u"LWPopup_SplitCodeOptions_ImageMaps", u"LWPopup_SplitCodeOptions_DesignPrimary"},
    {u"LWPopup_SplitCodeOptions_Invisibles", u"LWPopup_SplitCodeOptions_DesignPrimary"},
    {u"LWPopup_DesignOnlyOptions_HideAllVisualAids", u"LWPopup_DesignOnlyOptions_DesignPrimary"},
    {u"LWPopup_DesignOnlyOptions_VisualAids", u"LWPopup_DesignOnlyOptions_DesignPrimary"},
    {u"LWPopup_DesignOnlyOptions_TableWidths", u"LWPopup_DesignOnlyOptions_DesignPrimary"},
    {u"LWPopup_DesignOnlyOptions_TableBorders", u"LWPopup_DesignOnlyOptions_DesignPrimary"},
    {u"LWPopup_DesignOnlyOptions_LayerBorders", u"LWPopup_DesignOnlyOptions_DesignPrimary"},
    {u"LWPopup_DesignOnlyOptions_FrameBorders", u"LWPopup_DesignOnlyOptions_DesignPrimary"},
    {u"LWPopup_DesignOnlyOptions_ImageMaps", u"LWPopup_DesignOnlyOptions_DesignPrimary"},
    {u"LWPopup_DesignOnlyOptions_Invisibles", u"LWPopup_DesignOnlyOptions_DesignPrimary"},
    {u"LWMenu_Edit_CopyHTML", u"LWMenu_Edit_Copy"},
    {u"LWMenu_Edit_PasteHTML", u"LWMenu_Edit_Paste"},
    {u"LWMenu_Edit_PasteText", u"LWMenu_Edit_PasteSpecial"},
    {u"LWMenu_Modify_Align", u"LWMenu_Modify_Arrange"},
    {u"LWMenu_Commands_SetColorScheme", u"LWMenu_Commands_CreateWebPhotoAlbum"},
};

// Where the copies go: the file's top level (menubars and comments only),
// directly into a menubar, or into a menu.
enum class Where { TopLevel, MenuBar, Menu };

CZorbExtensionMenu* AsPlainMenu(const CZorbXmlObject* node) {
  auto* menu = dynamic_cast<CZorbExtensionMenu*>(const_cast<CZorbXmlObject*>(node));
  return menu && cfgxml::HasTag(menu, u"menu") ? menu : nullptr;
}

// The name the description's resource table gave the source replaces the
// node's own; the resource reference itself never reaches the host file.
void UseResolvedName(CZorbExtensionMenuBase* node, const CZorbExtensionMenuBase* source) {
  if (source->m_resolvedName.GetLength() > 0) {
    if (auto* menu = dynamic_cast<CZorbExtensionMenu*>(node)) menu->m_name = source->m_resolvedName;
    if (auto* item = dynamic_cast<CZorbExtensionMenuItem*>(node))
      item->m_name = source->m_resolvedName;
  }
  node->m_resourceName.Empty();
}

// Server formats carry no resource name.
void UseResolvedName(CZorbExtensionServerFormat*, const CZorbExtensionServerFormat*) {}

template <class Node>
Node* DirectChild(CZorbXmlObject* container, const CString& id, const char16_t* tag) {
  for (CZorbXmlObject* child : container->m_children) {
    auto* node = dynamic_cast<Node*>(child);
    if (node && cfgxml::HasTag(node, tag) && cfgxml::SameId(node->m_id, id)) return node;
  }
  return nullptr;
}

struct Target {
  CZorbMenusXmlFile& file;
  CZorbXmlObject* container;  // the file, a menubar or a menu
  Where where;
  // The change, which remembers the host's nodes it merges into.
  const CZorbXmlObject& change;
  bool menusAndCommentsOnly = false;
};

// The node that a copy of source would duplicate takes source's attributes
// (the change remembers it as it was) and null is returned; without one,
// the copy to insert.
template <class Node>
CZorbXmlObject* MergeOrCopy(const Target& at, Node* existing, const Node* source) {
  if (existing) {
    hostnode::RememberAttributes(at.change, *existing);
    existing->Merge(source);
    UseResolvedName(existing, source);
    return nullptr;
  }
  auto* copy = new Node(source);
  UseResolvedName(copy, source);
  return copy;
}

// The node with the id that a copy would duplicate: anywhere below a
// menubar, among a menu's direct children.
template <class Node>
Node* ExistingIn(const Target& at, const CString& id, const char16_t* tag,
                 Node* (CZorbExtensionMenu::*findBelow)(const CString&, CZorbExtensionMenu*&)) {
  if (at.where != Where::MenuBar) return DirectChild<Node>(at.container, id, tag);
  CZorbExtensionMenu* holder = nullptr;
  return (static_cast<CZorbExtensionMenu*>(at.container)->*findBelow)(id, holder);
}

// The node to insert for one child of the change, or null when the child
// was merged into a node that is already there, or does not belong here.
CZorbXmlObject* CopyFor(const CZorbXmlObject* child, const Target& at) {
  if (!child) return nullptr;
  // A comment as the file will hold it, and find it again.
  if (auto* comment = dynamic_cast<const CZorbXmlComment*>(child))
    return new CZorbXmlComment(cfgxml::CommentText(comment->m_comment).Get());

  if (auto* menubar = dynamic_cast<const CZorbExtensionMenuBar*>(child)) {
    if (at.where != Where::TopLevel) return nullptr;
    return MergeOrCopy(at, at.file.FindMenuBar(menubar->m_id), menubar);
  }
  if (at.where == Where::TopLevel) return nullptr;

  if (CZorbExtensionMenu* menu = AsPlainMenu(child))
    return MergeOrCopy(at, DirectChild<CZorbExtensionMenu>(at.container, menu->m_id, u"menu"),
                       menu);
  if (at.menusAndCommentsOnly) return nullptr;

  if (auto* item = dynamic_cast<const CZorbExtensionMenuItem*>(child))
    return MergeOrCopy(
        at, ExistingIn(at, item->m_id, u"menuitem", &CZorbExtensionMenu::FindMenuItem), item);
  if (auto* format = dynamic_cast<const CZorbExtensionServerFormat*>(child))
    return MergeOrCopy(at, ExistingIn(at, format->m_id, u"format", &CZorbExtensionMenu::FindFormat),
                       format);
  if (auto* separator = dynamic_cast<const CZorbExtensionMenuSeparator*>(child)) {
    // The separator's id names its owner; the undo finds it by that, in
    // the form the file holds it.
    auto* copy = new CZorbExtensionMenuSeparator(separator);
    copy->AddReference(cfgxml::MenusValue(separator->m_id));
    return copy;
  }
  return nullptr;
}

// The nodes an insert places: its children without the host nodes it keeps
// (which it adds to while it places, so the children are never walked
// while nodes are placed).
using Children = std::vector<const CZorbXmlObject*>;

Children NodesOf(const CZorbXmlObject& change) {
  Children nodes;
  for (const CZorbXmlObject* child : change.m_children)
    if (child && !dynamic_cast<const CZorbHostNode*>(child)) nodes.push_back(child);
  return nodes;
}

// Each child beside anchor, so they keep their order: in order directly
// before it, or from the last child to the first directly after it.
void PlaceBeside(const Children& children, const Target& at, CZorbXmlObject* anchor, bool after) {
  const auto place = [&](const CZorbXmlObject* child) {
    CZorbXmlObject* copy = CopyFor(child, at);
    if (!copy) return;
    auto& list = at.container->m_children;
    auto it = std::find(list.begin(), list.end(), anchor);
    if (it == list.end()) {
      delete copy;
      return;
    }
    list.insert(after ? std::next(it) : it, copy);
  };
  if (after)
    std::for_each(children.rbegin(), children.rend(), place);
  else
    std::for_each(children.begin(), children.end(), place);
}

void PlaceBefore(const Children& children, const Target& at, CZorbXmlObject* anchor) {
  PlaceBeside(children, at, anchor, false);
}

void PlaceAfter(const Children& children, const Target& at, CZorbXmlObject* anchor) {
  PlaceBeside(children, at, anchor, true);
}

// From the last child to the first, each to the front.
void PlaceAtFront(const Children& children, const Target& at) {
  for (auto child = children.rbegin(); child != children.rend(); ++child)
    if (CZorbXmlObject* copy = CopyFor(*child, at)) at.container->m_children.push_front(copy);
}

void PlaceAtEnd(const Children& children, const Target& at) {
  for (const CZorbXmlObject* child : children)
    if (CZorbXmlObject* copy = CopyFor(child, at)) at.container->m_children.push_back(copy);
}

// The host's node that an insert merged source into, as the merge left it.
template <class Node>
std::unique_ptr<CZorbXmlObject> AsMerged(const CZorbXmlObject& original, const Node* source) {
  auto* host = dynamic_cast<const Node*>(&original);
  if (!host) return nullptr;
  auto merged = std::make_unique<Node>(host);
  merged->Merge(source);
  UseResolvedName(merged.get(), source);
  return merged;
}

// What the insert put into the file for source: a copy of it, or, when it
// merged source into a node of the host's, that node as the merge left
// it.
std::unique_ptr<CZorbXmlObject> PutFor(const CZorbXmlObject& child,
                                       const CZorbXmlObject* original) {
  if (auto* bar = dynamic_cast<const CZorbExtensionMenuBar*>(&child)) {
    if (original) return AsMerged(*original, bar);
    auto copy = std::make_unique<CZorbExtensionMenuBar>(bar);
    UseResolvedName(copy.get(), bar);
    return copy;
  }
  if (CZorbExtensionMenu* menu = AsPlainMenu(&child)) {
    if (original) return AsMerged(*original, static_cast<const CZorbExtensionMenu*>(menu));
    auto copy = std::make_unique<CZorbExtensionMenu>(menu);
    UseResolvedName(copy.get(), menu);
    return copy;
  }
  if (auto* item = dynamic_cast<const CZorbExtensionMenuItem*>(&child)) {
    if (original) return AsMerged(*original, item);
    auto copy = std::make_unique<CZorbExtensionMenuItem>(item);
    UseResolvedName(copy.get(), item);
    return copy;
  }
  if (auto* format = dynamic_cast<const CZorbExtensionServerFormat*>(&child)) {
    if (original) return AsMerged(*original, format);
    return std::make_unique<CZorbExtensionServerFormat>(format);
  }
  return nullptr;
}

// The node among the direct children of places of like's class and id,
// with the place that holds it; null when there is none.
CZorbXmlObject* OwnIn(const std::vector<CZorbXmlObject*>& places, const CZorbXmlObject& like,
                      CZorbXmlObject** holder) {
  const CString id = hostnode::IdOf(like);
  if (id.GetLength() == 0) return nullptr;
  for (CZorbXmlObject* place : places)
    for (CZorbXmlObject* node : place->m_children)
      if (node && typeid(*node) == typeid(like) && cfgxml::SameId(hostnode::IdOf(*node), id)) {
        if (holder) *holder = place;
        return node;
      }
  return nullptr;
}

Where WhereIn(CZorbXmlObject* container) {
  return dynamic_cast<CZorbExtensionMenuBar*>(container) ? Where::MenuBar : Where::Menu;
}

// With skipSeparator, a separator right after the target is passed over.
CZorbXmlObject* AnchorAfter(CZorbXmlObject* container, CZorbXmlObject* target, bool skipSeparator) {
  if (!skipSeparator) return target;
  auto& list = container->m_children;
  auto it = std::find(list.begin(), list.end(), target);
  if (it == list.end() || std::next(it) == list.end()) return target;
  CZorbXmlObject* next = *std::next(it);
  return dynamic_cast<CZorbExtensionMenuSeparator*>(next) ? next : target;
}

}  // namespace

CZorbMenuChangeInsert::CZorbMenuChangeInsert() = default;

CZorbMenuChangeInsert::CZorbMenuChangeInsert(const CZorbMenuChangeInsert& other)
    : CZorbMenuChange(other),
      m_targetId(other.m_targetId),
      m_position(other.m_position),
      m_skipSeparator(other.m_skipSeparator) {}

CZorbMenuChangeInsert::~CZorbMenuChangeInsert() = default;

CZorbXmlObject* CZorbMenuChangeInsert::Clone() const {
  return new CZorbMenuChangeInsert(*this);
}

void CZorbMenuChangeInsert::GetTag(CString& tag) const {
  tag = u"menu-insert";
}

bool CZorbMenuChangeInsert::GetReplacementId(const CString& id, CString& replacement) {
  for (const IdReplacement& row : kReplacements)
    if (cfgxml::EqualsNoCase(id, row.oldId)) {
      replacement = row.newId;
      return true;
    }
  return false;
}

CZorbConfigChange::ErrorCode CZorbMenuChangeInsert::MakeChange(const CZorbConfigChanges* changes,
                                                               CZorbXmlFile* file,
                                                               const CZorbXmlFile*) const {
  auto* menus = dynamic_cast<CZorbMenusXmlFile*>(file);
  if (!menus) return kMenuChangeFailed;
  // Its own nodes as the person left them go in as they stood.
  const std::vector<std::unique_ptr<CZorbHostNode>> edited = hostnode::TakeOwn(*this);
  hostnode::Forget(*this);
  const ErrorCode code = Insert(changes, *menus);
  if (IsFailure(code)) return code;
  for (const auto& record : edited) {
    const CZorbXmlObject* node = record->Node();
    CZorbXmlObject* holder = nullptr;
    CZorbXmlObject* placed = node ? OwnIn(Places(changes, *menus), *node, &holder) : nullptr;
    // One merged into a node of the host's is not its own.
    if (!placed || hostnode::Find(*this, *placed)) continue;
    if (!placed->m_children.empty()) {
      if (auto* base = dynamic_cast<CZorbExtensionMenuBase*>(placed))
        base->Merge(static_cast<const CZorbExtensionMenuBase*>(node));
      continue;
    }
    auto& list = holder->m_children;
    list.erase(std::find(list.begin(), list.end(), placed));
    delete placed;
    const size_t at = hostnode::PlaceAmong(*record, hostnode::ChildKeys(*holder), false);
    list.insert(std::next(list.begin(), static_cast<std::ptrdiff_t>(at)), cfgxml::DeepClone(node));
  }
  return code;
}

CZorbConfigChange::ErrorCode CZorbMenuChangeInsert::Insert(const CZorbConfigChanges* changes,
                                                           CZorbMenusXmlFile& file) const {
  CZorbMenusXmlFile* const menus = &file;
  CString target = m_targetId;
  bool tryReplacement = true;
  for (;;) {
    bool notFound = false;
    const ErrorCode result = Place(changes, *menus, target, notFound);
    if (!notFound) return result;
    CString replacement;
    if (tryReplacement && GetReplacementId(target, replacement)) {
      // The search starts again under the id that replaced the old one.
      target = replacement;
      tryReplacement = false;
      continue;
    }
    break;
  }

  CString lastResortId;
  if (!changes || !changes->GetLastResortId(lastResortId)) return kMenuChangeFailed;
  CZorbExtensionMenuBar* menubar = nullptr;
  CZorbExtensionMenu* parent = nullptr;
  CZorbExtensionMenu* lastResort = menus->FindMenu(lastResortId, menubar, parent);
  if (!lastResort)
    lastResort = dynamic_cast<CZorbExtensionMenu*>(changes->CreateLastResortObject(menus));
  if (!lastResort) return kMenuChangeFailed;
  const Target at{*menus, lastResort, WhereIn(lastResort), *this};
  PlaceAtEnd(NodesOf(*this), at);
  menuedit::TidyMenu(lastResort);
  return kPlacedInLastResort;
}

CZorbConfigChange::ErrorCode CZorbMenuChangeInsert::Place(const CZorbConfigChanges* changes,
                                                          CZorbMenusXmlFile& file,
                                                          const CString& target,
                                                          bool& notFound) const {
  notFound = false;
  const Children nodes = NodesOf(*this);
  if (target.GetLength() == 0) {
    // Menubars and comments at the end of the file, the last child first.
    const Target at{file, &file, Where::TopLevel, *this};
    for (auto child = nodes.rbegin(); child != nodes.rend(); ++child)
      if (CZorbXmlObject* copy = CopyFor(*child, at)) file.m_children.push_back(copy);
    return kNoError;
  }

  if (CZorbExtensionMenuBar* menubar = file.FindMenuBar(target)) {
    switch (m_position) {
      case kInsertBefore:
        PlaceBefore(nodes, {file, &file, Where::TopLevel, *this}, menubar);
        return kNoError;
      case kInsertAfter:
        PlaceAfter(nodes, {file, &file, Where::TopLevel, *this}, menubar);
        return kNoError;
      case kPrependTo:
        PlaceAtFront(nodes, {file, menubar, Where::MenuBar, *this});
        return kNoError;
      case kAppendTo:
        PlaceAtEnd(nodes, {file, menubar, Where::MenuBar, *this});
        return kNoError;
      default:
        return kMenuChangeFailed;
    }
  }

  CZorbExtensionMenuBar* menubar = nullptr;
  CZorbExtensionMenu* parent = nullptr;
  if (CZorbExtensionMenu* menu = file.FindMenu(target, menubar, parent)) {
    switch (m_position) {
      case kInsertBefore:
      case kInsertAfter: {
        Target at{file, nullptr, Where::Menu, *this};
        if (parent) {
          at.container = parent;
          at.where = WhereIn(parent);
        } else if (menubar) {
          // Beside a menu of a menubar only menus and comments belong.
          at.container = menubar;
          at.where = Where::MenuBar;
          at.menusAndCommentsOnly = true;
        } else {
          // A menu at the file's top level outside any menubar takes nothing.
          return kNoError;
        }
        if (m_position == kInsertBefore)
          PlaceBefore(nodes, at, menu);
        else
          PlaceAfter(nodes, at, AnchorAfter(at.container, menu, m_skipSeparator));
        menuedit::TidyMenu(at.container);
        return kNoError;
      }
      case kPrependTo:
        PlaceAtFront(nodes, {file, menu, Where::Menu, *this});
        menuedit::TidyMenu(menu);
        return kNoError;
      case kAppendTo:
        PlaceAtEnd(nodes, {file, menu, Where::Menu, *this});
        menuedit::TidyMenu(menu);
        return kNoError;
      default:
        return kMenuChangeFailed;
    }
  }

  CZorbXmlObject* node = file.FindMenuItem(target, menubar, parent);
  if (!node) node = file.FindFormat(target, menubar, parent);
  if (node && parent) {
    const Target at{file, parent, WhereIn(parent), *this};
    switch (m_position) {
      case kInsertBefore:
        PlaceBefore(nodes, at, node);
        break;
      case kInsertAfter:
        PlaceAfter(nodes, at, AnchorAfter(parent, node, m_skipSeparator));
        break;
      default:
        return kMenuChangeFailed;
    }
    menuedit::TidyMenu(parent);
    return kNoError;
  }

  if (changes && changes->AppendIfLocationNotFound()) {
    for (CZorbXmlObject* child : file.m_children) {
      auto* first = dynamic_cast<CZorbExtensionMenuBar*>(child);
      if (first && (cfgxml::HasTag(first, u"menubar") || cfgxml::HasTag(first, u"formats"))) {
        PlaceAtEnd(nodes, {file, first, Where::MenuBar, *this});
        return kNoError;
      }
    }
    return kMenuChangeFailed;
  }

  notFound = true;
  return kMenuChangeFailed;
}

std::vector<CZorbXmlObject*> CZorbMenuChangeInsert::Places(const CZorbConfigChanges* changes,
                                                           CZorbMenusXmlFile& file) const {
  std::vector<CZorbXmlObject*> places;
  const auto add = [&places](CZorbXmlObject* place) {
    if (place && std::find(places.begin(), places.end(), place) == places.end())
      places.push_back(place);
  };
  CString target = m_targetId;
  for (int round = 0; round < 2; ++round) {
    if (target.GetLength() == 0) {
      add(&file);
      return places;
    }
    CZorbExtensionMenuBar* menubar = nullptr;
    CZorbExtensionMenu* parent = nullptr;
    if (CZorbExtensionMenuBar* bar = file.FindMenuBar(target)) {
      add(m_position == kInsertBefore || m_position == kInsertAfter
              ? static_cast<CZorbXmlObject*>(&file)
              : bar);
    } else if (CZorbExtensionMenu* menu = file.FindMenu(target, menubar, parent)) {
      if (m_position == kInsertBefore || m_position == kInsertAfter)
        add(parent ? static_cast<CZorbXmlObject*>(parent) : menubar);
      else
        add(menu);
    } else {
      CZorbXmlObject* node = file.FindMenuItem(target, menubar, parent);
      if (!node) node = file.FindFormat(target, menubar, parent);
      if (node) add(parent);
    }
    CString replacement;
    if (round > 0 || !GetReplacementId(target, replacement)) break;
    target = replacement;
  }
  if (changes && changes->AppendIfLocationNotFound()) {
    for (CZorbXmlObject* child : file.m_children) {
      auto* first = dynamic_cast<CZorbExtensionMenuBar*>(child);
      if (first && (cfgxml::HasTag(first, u"menubar") || cfgxml::HasTag(first, u"formats"))) {
        add(first);
        break;
      }
    }
  }
  CString lastResortId;
  if (changes && changes->GetLastResortId(lastResortId)) {
    CZorbExtensionMenuBar* menubar = nullptr;
    CZorbExtensionMenu* parent = nullptr;
    add(file.FindMenu(lastResortId, menubar, parent));
  }
  return places;
}

CZorbConfigChange::ErrorCode CZorbMenuChangeInsert::UndoChange(const CZorbConfigChanges* changes,
                                                               CZorbXmlFile* file,
                                                               const CZorbXmlFile*) const {
  auto* menus = dynamic_cast<CZorbMenusXmlFile*>(file);
  if (!menus) return kNoError;

  // Only what this insert put where it put it goes: a node elsewhere that
  // carries the same id is the host's or another extension's.
  std::vector<CZorbXmlObject*> places = Places(changes, *menus);
  // Menubars go only to the file's top level.
  const auto topLevel = [&places, menus]() {
    return std::find(places.begin(), places.end(), menus) != places.end()
               ? std::vector<CZorbXmlObject*>{menus}
               : std::vector<CZorbXmlObject*>{};
  };
  // A place taken out on the way is looked at no more.
  const auto gone = [&places](const std::vector<const CZorbXmlObject*>& removed) {
    for (const CZorbXmlObject* node : removed) std::erase(places, node);
  };
  const auto cleanUp = [&](CZorbXmlObject* container) {
    gone(menuedit::CleanUpAfterRemoval(*menus, container, changes));
  };
  for (const CZorbXmlObject* child : m_children) {
    if (!child || dynamic_cast<const CZorbHostNode*>(child)) continue;

    if (auto* comment = dynamic_cast<const CZorbXmlComment*>(child)) {
      for (CZorbXmlObject* place : places) {
        CZorbXmlObject* found = nullptr;
        for (CZorbXmlObject* node : place->m_children)
          if (auto* candidate = dynamic_cast<CZorbXmlComment*>(node);
              candidate && cfgxml::SameComment(candidate->m_comment, comment->m_comment)) {
            found = candidate;
            break;
          }
        if (found) {
          cleanUp(menuedit::Remove(*menus, found));
          break;
        }
      }
      continue;
    }
    if (auto* separator = dynamic_cast<const CZorbExtensionMenuSeparator*>(child)) {
      const CString owner = cfgxml::MenusValue(separator->m_id);
      CZorbExtensionMenuSeparator* found = nullptr;
      for (CZorbXmlObject* place : places) {
        for (CZorbXmlObject* node : place->m_children)
          if (auto* candidate = dynamic_cast<CZorbExtensionMenuSeparator*>(node);
              candidate && candidate->HasReference(owner)) {
            found = candidate;
            break;
          }
        if (found) break;
      }
      if (!found) continue;
      found->RemoveReference(owner);
      if (found->m_references.empty()) {
        cleanUp(menuedit::Remove(*menus, found));
      } else if (found->m_references.size() == 1 &&
                 found->m_references.front() == CZorbExtensionMenuSeparator::kStandard) {
        // The host had it before: it stays as the host's own, without the
        // owner's name that a merged copy may have brought as its id.
        found->RemoveReference(CZorbExtensionMenuSeparator::kStandard);
        found->m_id.Empty();
      }
      continue;
    }

    // A node the insert merged into was the host's: it gets its own
    // attributes back and stays, while it is as the merge left it.
    const CZorbXmlObject* original = hostnode::Find(*this, *child);
    const std::unique_ptr<CZorbXmlObject> put = PutFor(*child, original);
    if (!put) continue;
    const bool isBar = dynamic_cast<const CZorbExtensionMenuBar*>(child) != nullptr;
    // Where the insert looked for a node to merge into: below a menubar
    // for its items and formats.
    const bool below = original && !isBar && !AsPlainMenu(child);
    CZorbXmlObject* found = menuedit::FindPut(isBar ? topLevel() : places, *put, below);
    // Its own node where it put it, whatever the person changed in it: it
    // goes, and the next apply puts it in as the person left it.
    if (!found && !original && !isBar) {
      CZorbXmlObject* holder = nullptr;
      found = OwnIn(places, *put, &holder);
      if (found) hostnode::RememberOwn(*this, *holder, *found);
    }
    // Its place may be gone (another change took the target out): then
    // anywhere, still only as it put it.
    if (!found && !isBar) found = menuedit::FindPut({menus}, *put, true);
    if (!found) continue;
    if (original) {
      if (auto* node = dynamic_cast<CZorbExtensionMenuBase*>(found))
        node->Merge(static_cast<const CZorbExtensionMenuBase*>(original));
      else if (auto* format = dynamic_cast<CZorbExtensionServerFormat*>(found))
        format->Merge(static_cast<const CZorbExtensionServerFormat*>(original));
      continue;
    }
    if (isBar) {
      if (!static_cast<CZorbExtensionMenuBar*>(found)->ContainsNonComments()) {
        gone({found});
        menuedit::Remove(*menus, found);
      }
    } else if (auto* menu = dynamic_cast<CZorbExtensionMenu*>(found); menu && AsPlainMenu(child)) {
      // Its own menu goes once only comments are left in it; what held it
      // stays.
      if (!menu->ContainsNonComments()) {
        gone({menu});
        cleanUp(menuedit::RemoveMenu(*menus, menu));
      }
    } else {
      cleanUp(menuedit::Remove(*menus, found));
    }
  }
  return kNoError;
}

bool CZorbMenuChangeInsert::DescribeMissingPlace(const CZorbConfigChanges* changes,
                                                 CZorbXmlFile* file, MissingPlace& out) const {
  auto* menus = dynamic_cast<CZorbMenusXmlFile*>(file);
  CString id;
  if (!menus || !changes || !changes->GetLastResortId(id)) return false;
  out.place = Quoted(m_targetId);
  out.alternative.Empty();
  // A menu's name as the host shows it: "_" marks the key that chooses it.
  auto shown = [](const CString& name) {
    CString text;
    for (int32_t i = 0; i < name.GetLength(); ++i)
      if (name.GetAt(i) != u'_' || (i > 0 && name.GetAt(i - 1) == u'_')) text += name.GetAt(i);
    return text;
  };
  // The names from the last-resort menu up to its menubar; nesting is
  // bounded, as in any file the program reads.
  std::vector<CString> names;
  for (int depth = 0; id.GetLength() > 0 && depth < kMaxShownDepth; ++depth) {
    CZorbExtensionMenuBar* menubar = nullptr;
    CZorbExtensionMenu* parent = nullptr;
    const CZorbExtensionMenu* menu = menus->FindMenu(id, menubar, parent);
    if (!menu) break;
    names.push_back(shown(menu->m_name));
    id = parent ? parent->m_id : CString();
  }
  CString path;
  for (auto name = names.rbegin(); name != names.rend(); ++name)
    path += (path.GetLength() > 0 ? CString(u" > ") : CString()) + *name;
  out.placed = Quoted(path);
  return true;
}
