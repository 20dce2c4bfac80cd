#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "foundation/CString.h"

class CZorbHostNode;
class CZorbXmlFile;
class CZorbXmlObject;

// Tree edits shared by the changes that work on a host's XML registries
// (toolbars, insert bar, document types, tag libraries, help books). Tags
// and ids compare ignoring case; an empty id finds nothing.
namespace cfgtree {

// The node's "id" attribute (empty when it has none).
CString IdOf(const CZorbXmlObject* node);
// The first top-level element of the file whose tag is rootTag.
CZorbXmlObject* FindRoot(CZorbXmlFile* file, const char16_t* rootTag);
// The first direct child of parent whose tag is tag (any tag when null) and
// whose id is id.
CZorbXmlObject* FindChild(const CZorbXmlObject* parent, const char16_t* tag, const CString& id);
// Takes child out of parent's children without deleting it; false when it
// is not a child.
bool Unlink(CZorbXmlObject* parent, CZorbXmlObject* child);
// Unlinks child and deletes it with its subtree.
void Remove(CZorbXmlObject* parent, CZorbXmlObject* child);
// Gives existing the tag, attributes, text and (copied) children of item;
// existing keeps its place in the tree.
void Overwrite(CZorbXmlObject* existing, const CZorbXmlObject& item);

// Finds an item with the id anywhere below root; null when none.
using ItemFinder = CZorbXmlObject* (*)(const CZorbXmlObject* root, const CString& id);
// Adjusts a node just put into the file from item (overwritten or copied).
using ItemFixup = void (*)(CZorbXmlObject* placed, const CZorbXmlObject& item);

// Puts the children of change into the file as the item inserts do. kind
// is 1 (before reference), 2 (after reference), 3 (front of container) or
// 4 (end of container); the items are taken so that they keep their order.
// An item whose id find locates anywhere is overwritten where it stands,
// and change remembers it as it was. The change's own records are no items.
void PlaceItems(const CZorbXmlObject& change, int kind, const CZorbXmlObject* root,
                CZorbXmlObject* container, CZorbXmlObject* reference, ItemFinder find,
                ItemFixup fixup);

// The nodes without an id that PlaceItems put into container for change
// (separators, elements copied as they stood), found where they went:
// beside the change's own items that are still there, else at the place
// that kind and reference give (reference may be null for kinds 3 and 4).
// Each is a child of container that is like the item (after fixup).
std::vector<CZorbXmlObject*> PlacedWithoutId(const CZorbXmlObject& change, int kind,
                                             const CZorbXmlObject& container,
                                             const CZorbXmlObject* reference, ItemFixup fixup);
// Takes the nodes out of container and deletes them.
void RemoveAll(CZorbXmlObject& container, const std::vector<CZorbXmlObject*>& nodes);
// The children of a container that a whole copy of whole put there: each
// of whole's children by its id, or, without one, the first like it not
// taken yet.
std::vector<CZorbXmlObject*> CopiedChildren(const CZorbXmlObject& whole,
                                            const CZorbXmlObject& container, ItemFixup fixup);

// The host's node with tag and id that change remembers as it was when the
// change merged into it (a toolbar, a category); null when the change
// found none and added its own.
const CZorbXmlObject* MergedInto(const CZorbXmlObject& change, const char16_t* tag,
                                 const CString& id);

// Overwrites existing with item where it stands, remembering in change the
// node as it was.
void OverwriteRemembered(const CZorbXmlObject& change, CZorbXmlObject* existing,
                         const CZorbXmlObject& item);
// When change overwrote the node with item's id, that node gets back what
// it was (found through find below root) and the result is true; false when
// the item was added instead. A node that is no longer as item made it
// (another's insert overwrote it since) is left as it is.
bool RestoreItem(const CZorbXmlObject& change, const CZorbXmlObject& item,
                 const CZorbXmlObject* root, ItemFinder find, ItemFixup fixup = nullptr);
// Whether node is item as an insert put it into the file (after fixup):
// an undo takes out or gives back only such a node, never a namesake.
bool IsPlaced(const CZorbXmlObject& node, const CZorbXmlObject& item, ItemFixup fixup);

// The registry edits of the document-type, tag-library and help-book
// changes. Insert: each child of change tagged entryTag overwrites the
// entry with its id in place (which change remembers), or is appended to
// the root; 0 when one was handled, else failCode (also without a file or a
// root).
int InsertEntries(const CZorbXmlObject& change, CZorbXmlFile* file, const char16_t* rootTag,
                  const char16_t* entryTag, int failCode);
// Removes and deletes the entry with the id; true when one was removed.
bool RemoveEntry(CZorbXmlFile* file, const char16_t* rootTag, const char16_t* entryTag,
                 const CString& id);
// The same as a removal change remembers, so that its undo gives the entry
// back (PutBackTakenOut with the root); an entry that went with the
// extension that put it in is no failure.
bool TakeOutEntry(const CZorbXmlObject& change, CZorbXmlFile* file, const char16_t* rootTag,
                  const char16_t* entryTag, const CString& id);

// The node below root that holds the children a removal's record names by
// its id (an empty id is root itself); null when it is gone.
using HolderFinder = CZorbXmlObject* (*)(CZorbXmlObject* root, const CString& id);
// Puts back every node change took out (hostnode::TakeOut), each into the
// holder its record names, between its neighbours; a holder that is gone
// takes nothing.
void PutBackTakenOut(const CZorbXmlObject& change, CZorbXmlObject* root, HolderFinder find);
// The holder of a registry's entries: the root.
CZorbXmlObject* RootOnly(CZorbXmlObject* root, const CString& id);
// For every child of change tagged entryTag: the host's entry it
// overwrote gets back what it was; an entry it added is removed (by its
// id; children without an id are left).
void UndoInsertEntries(const CZorbXmlObject& change, CZorbXmlFile* file, const char16_t* rootTag,
                       const char16_t* entryTag);

// The element text of a change: level tabs, "<" and the change's tag, the
// attributes already formatted, then " />" (withChildren false) or ">",
// the children one level deeper and the end tag. Lines end with a carriage
// return.
void BuildChangeXml(const CZorbXmlObject& change, const CString& attributes, bool withChildren,
                    int level, CString& out);

// Finds the node with the id below a file's root, and the node that holds
// it.
using Locate = std::function<CZorbXmlObject*(const CString& id, CZorbXmlObject** holder)>;
// The undo of change's item, an item the insert added, whose node (found
// through locate) is no longer as the insert put it (after fixup): while
// own edits are known (hostnode::OwnEditsKnown) that is the person's edit
// of the change's own node, which goes, and change remembers it as she
// left it, with its neighbours (hostnode::RememberOwn). True when it went.
bool TakeOutEdited(const CZorbXmlObject& change, const CZorbXmlObject& item, const Locate& locate,
                   ItemFixup fixup);
// After an apply, the change's own nodes as the person left them (what
// hostnode::TakeOwn took from change before the apply) take the places of
// the nodes the apply put in for them (found through locate by their ids;
// never one merged into a node of the host's): each goes into the holder
// its record names (through holderOf below root, else the one the apply
// used), between its neighbours.
void PutEditedIn(const CZorbXmlObject& change,
                 const std::vector<std::unique_ptr<CZorbHostNode>>& edited, CZorbXmlObject* root,
                 const Locate& locate, HolderFinder holderOf);

// The record of whole, a container (a toolbar, a category) that change's
// insert added, standing in holder as container, which its undo takes out:
// while own edits are known, when the person changed it (its own part, or
// an item of whole's in it, after fixup), the container as she left it,
// with its neighbours, for the next apply to put in (PutEditedIn); null
// otherwise. The undo has change remember it once the container went.
std::unique_ptr<CZorbHostNode> EditedWhole(const CZorbXmlObject& whole,
                                           const CZorbXmlObject& holder,
                                           const CZorbXmlObject& container, ItemFixup fixup);

}  // namespace cfgtree
