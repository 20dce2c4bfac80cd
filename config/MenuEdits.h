#pragma once

#include <vector>

class CZorbConfigChanges;
class CZorbExtensionMenu;
class CZorbMenusXmlFile;
class CZorbXmlObject;

// Taking nodes out of a menus file, shared by the menu changes.
namespace menuedit {

// Takes node out of whatever holds it and deletes it. Returns the former
// container (the file for a top-level node), or null when node is not in
// the file (it is then left alone).
CZorbXmlObject* Remove(CZorbMenusXmlFile& file, CZorbXmlObject* node);

// Takes menu out as Remove does, and with it the separators beside it that
// belong to it (those whose references name its id, such as the one the
// fallback menu for commands is put behind). Returns the former container.
CZorbXmlObject* RemoveMenu(CZorbMenusXmlFile& file, CZorbExtensionMenu* menu);

// A menu that was changed loses its stray separators; a menubar is left as
// it is.
void TidyMenu(CZorbXmlObject* container);

// What is left after a removal from container. Only the menus the program
// itself makes for the set's last resort are tidied, and go once nothing but
// comments is left: the miscellaneous menu (known by the separator made for
// it) and, when that went, the commands menu emptied with it. Any other
// container stays as it is, empty or not, and so do its separators: a
// host's menu waits for the undos of others that took its items out (which
// give back the separators their tidying took), and an extension's own menu
// goes by the undo of the change that put it. Returns the containers taken
// out (deleted, so their addresses only tell which ones are gone).
std::vector<const CZorbXmlObject*> CleanUpAfterRemoval(CZorbMenusXmlFile& file,
                                                       CZorbXmlObject* container,
                                                       const CZorbConfigChanges* changes);

// The node that a change put among the children of containers (or below
// them, with below): of expected's class and id, written as expected is,
// children aside. Null when there is none: a node of the same id that is
// otherwise another's (the host's, or another extension's) is left.
CZorbXmlObject* FindPut(const std::vector<CZorbXmlObject*>& containers,
                        const CZorbXmlObject& expected, bool below);

}  // namespace menuedit
