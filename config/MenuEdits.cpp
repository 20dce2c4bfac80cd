/*
 * Takes nodes out of a loaded menus file and tidies what their removal leaves behind. Remove and
 * RemoveMenu ask the file for a node's container, detach the node and delete it. RemoveMenu first
 * strips the menu's owner name from the separators beside it, and deletes any separator left with
 * no references. CleanUpAfterRemoval goes further only for the last-resort menus: the
 * miscellaneous menu, and then the commands menu it sat in, go once each holds nothing but
 * comments. FindPut searches containers, optionally depth-first, for a node matching an expected
 * node's class, id and own part as read.
 */
#include "config/MenuEdits.h"

#include <typeinfo>

#include "config/CZorbConfigChanges.h"
#include "config/CZorbExtensionMenu.h"
#include "config/CZorbExtensionMenuBar.h"
#include "config/CZorbExtensionMenuSeparator.h"
#include "config/CZorbMenusXmlFile.h"
#include "config/ConfigXml.h"
#include "config/HostNodeMemory.h"
#include "config/HostSource.h"

namespace menuedit {

CZorbXmlObject* Remove(CZorbMenusXmlFile& file, CZorbXmlObject* node) {
  CZorbXmlObject* container = file.FindContainer(node);
  if (!container) return nullptr;
  // The node is detached before it is deleted, so the container never keeps a pointer to freed
  // memory.
  container->m_children.remove(node);
  delete node;
  return container;
}

CZorbXmlObject* RemoveMenu(CZorbMenusXmlFile& file, CZorbExtensionMenu* menu) {
  CZorbXmlObject* container = file.FindContainer(menu);
  if (!container) return nullptr;
  // When the owner value is empty, the separator sweep is skipped and only the menu goes.
  const CString owner = cfgxml::MenusValue(menu->m_id);
  if (owner.GetLength() > 0) {
    // The iterator is advanced by hand because erase hands back the next position; incrementing an
    // erased iterator would be invalid.
    for (auto it = container->m_children.begin(); it != container->m_children.end();) {
      auto* separator = dynamic_cast<CZorbExtensionMenuSeparator*>(*it);
      if (separator && separator->HasReference(owner)) {
        separator->RemoveReference(owner);
        // A separator that still names other owners stays with its remaining references; only one
        // left with none is deleted.
        if (separator->m_references.empty()) {
          delete separator;
          it = container->m_children.erase(it);
          continue;
        }
      }
      ++it;
    }
  }
  // Only sibling separators were erased, so the menu is still in container and Remove finds it
  // again.
  return Remove(file, menu);
}

void TidyMenu(CZorbXmlObject* container) {
  // The menubar test runs before the menu cast, so a menubar is left alone even if it also casts
  // to a menu.
  if (dynamic_cast<CZorbExtensionMenuBar*>(container)) return;
  if (auto* menu = dynamic_cast<CZorbExtensionMenu*>(container)) menu->RemoveExtraSeparators();
}

namespace {

// The miscellaneous menu the program made for the last resort: a separator
// beside it names it (a host's menu of that id has none).
bool IsMadeLastResort(CZorbMenusXmlFile& file, CZorbExtensionMenu* menu,
                      const CZorbConfigChanges* changes) {
  CString id;
  // Without a change set, a last-resort id, or a matching menu id, the menu is not the made one.
  if (!changes || !changes->GetLastResortId(id) || !cfgxml::SameId(menu->m_id, id)) return false;
  CZorbXmlObject* holder = file.FindContainer(menu);
  if (!holder) return false;
  const CString owner = cfgxml::MenusValue(menu->m_id);
  // Only the menu's direct siblings are checked for a separator naming it.
  for (CZorbXmlObject* child : holder->m_children)
    if (auto* separator = dynamic_cast<CZorbExtensionMenuSeparator*>(child);
        separator && separator->HasReference(owner))
      return true;
  return false;
}

}  // namespace

std::vector<const CZorbXmlObject*> CleanUpAfterRemoval(CZorbMenusXmlFile& file,
                                                       CZorbXmlObject* container,
                                                       const CZorbConfigChanges* changes) {
  std::vector<const CZorbXmlObject*> removed;
  auto* menu = dynamic_cast<CZorbExtensionMenu*>(container);
  if (!menu || dynamic_cast<CZorbExtensionMenuBar*>(container) ||
      !IsMadeLastResort(file, menu, changes))
    return removed;
  // Stray separators are dropped first, so they alone do not keep the menu alive.
  menu->RemoveExtraSeparators();
  if (menu->ContainsNonComments()) return removed;
  // The menu itself is tracked, not looked up again by its id: another
  // menu elsewhere may carry the same id.
  removed.push_back(menu);
  // RemoveMenu deletes the menu, so from here on its pointer in removed only identifies it.
  CZorbXmlObject* holder = RemoveMenu(file, menu);
  auto* commands = dynamic_cast<CZorbExtensionMenu*>(holder);
  // A null holder, or a holder that is a menubar or the file itself, ends the cleanup after the
  // first removal.
  if (!commands || dynamic_cast<CZorbExtensionMenuBar*>(holder)) return removed;
  commands->RemoveExtraSeparators();
  CString commandsId;
  // With no change set, commandsId stays empty and the commands menu is kept.
  if (changes) changes->GetLastResortAppendToID(commandsId);
  // The commands menu it was made in, left with nothing of its own.
  if (commandsId.GetLength() > 0 && cfgxml::SameId(commands->m_id, commandsId) &&
      !commands->ContainsNonComments()) {
    removed.push_back(commands);
    // Remove returns the commands menu's former container; it is tidied only when it is a menubar.
    if (auto* menubar = dynamic_cast<CZorbExtensionMenuBar*>(Remove(file, commands)))
      menubar->RemoveExtraSeparators();
  }
  return removed;
}

namespace {

CZorbXmlObject* FindPutIn(CZorbXmlObject& container, const CZorbXmlObject& expected,
                          const CString& id, const CString& own, bool below) {
  for (CZorbXmlObject* child : container.m_children) {
    if (!child) continue;
    // Its own part as a save and a reading leave it, whatever form a save
    // gave it.
    if (typeid(*child) == typeid(expected) && cfgxml::SameId(hostnode::IdOf(*child), id) &&
        HostSource::OwnPartAsRead(*child) == own)
      return child;
    // The search is pre-order and depth-first: a child is tested, then its subtree, before its
    // next sibling, and the first match wins.
    if (below)
      if (CZorbXmlObject* found = FindPutIn(*child, expected, id, own, below)) return found;
  }
  return nullptr;
}

}  // namespace

CZorbXmlObject* FindPut(const std::vector<CZorbXmlObject*>& containers,
                        const CZorbXmlObject& expected, bool below) {
  const CString id = hostnode::IdOf(expected);
  // An expected node without an id is never matched, so nothing is searched for it.
  if (id.GetLength() == 0) return nullptr;
  const CString own = HostSource::OwnPartAsRead(expected);
  // Containers are tried in the order given, null ones are skipped, and the first hit ends the
  // search.
  for (CZorbXmlObject* container : containers)
    if (container)
      if (CZorbXmlObject* found = FindPutIn(*container, expected, id, own, below)) return found;
  return nullptr;
}

}  // namespace menuedit
