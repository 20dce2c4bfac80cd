/*
 * Edits the XML trees of a host's registries on behalf of changes. It finds roots and children by
 * tag and id, compared ignoring case, and overwrites, unlinks or deletes nodes. PlaceItems inserts
 * a change's items or overwrites namesakes in place, and OverwriteRemembered keeps the prior node
 * in the change. The undo paths (RestoreItem, UndoInsertEntries, PlacedWithoutId with RemoveAll)
 * use IsPlaced so they touch only nodes still as the insert left them. TakeOutEdited and
 * EditedWhole turn a person's edits into CZorbHostNode records, and PutEditedIn puts those edits
 * back after the next apply. CZorbHostNode children of a change are records, never items.
 */
#include "config/ConfigTreeEdit.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "config/CZorbHostNode.h"
#include "config/ConfigXml.h"
#include "config/HostNodeMemory.h"
#include "config/HostSource.h"
#include "foundation/CZorbXmlFile.h"
#include "foundation/CZorbXmlObject.h"

namespace cfgtree {

// A null node gives an empty id, and FindChild and SameId let an empty id match nothing.
CString IdOf(const CZorbXmlObject* node) {
  CString id;
  if (node) node->GetAttribute(u"id", id);
  return id;
}

// Only the file's top-level children are searched and the first match wins; a null file gives
// null.
CZorbXmlObject* FindRoot(CZorbXmlFile* file, const char16_t* rootTag) {
  if (!file) return nullptr;
  for (CZorbXmlObject* child : file->m_children)
    if (cfgxml::HasTag(child, rootTag)) return child;
  return nullptr;
}

CZorbXmlObject* FindChild(const CZorbXmlObject* parent, const char16_t* tag, const CString& id) {
  // A null parent or an empty id finds nothing, so callers may pass FindRoot's result unchecked.
  if (!parent || id.GetLength() == 0) return nullptr;
  for (CZorbXmlObject* child : parent->m_children) {
    // Null children are skipped, and a null tag accepts every tag, as PlacedWithoutId and
    // EditedWhole rely on.
    if (!child || (tag && !cfgxml::HasTag(child, tag))) continue;
    if (cfgxml::SameId(IdOf(child), id)) return child;
  }
  return nullptr;
}

// Matches by pointer, not by id, and erases only the first occurrence; the caller then owns child.
bool Unlink(CZorbXmlObject* parent, CZorbXmlObject* child) {
  if (!parent || !child) return false;
  for (auto it = parent->m_children.begin(); it != parent->m_children.end(); ++it) {
    if (*it == child) {
      // Returns at once because erase invalidates the iterator.
      parent->m_children.erase(it);
      return true;
    }
  }
  return false;
}

void Remove(CZorbXmlObject* parent, CZorbXmlObject* child) {
  // Deletion happens only after a successful unlink, so a node that is not parent's child stays
  // with whoever holds it.
  if (Unlink(parent, child)) delete child;
}

void Overwrite(CZorbXmlObject* existing, const CZorbXmlObject& item) {
  // A null target or self-assignment does nothing.
  if (!existing || existing == &item) return;
  // The qualified call runs the base-class assignment without virtual dispatch, so only the
  // CZorbXmlObject part of existing is assigned.
  existing->CZorbXmlObject::operator=(item);
  // The item may name its tag through GetTag only (a button does).
  item.GetTag(existing->m_tag);
}

namespace {

// Depth-first search by pointer identity; top is dereferenced, so callers pass a non-null node.
bool InSubtree(const CZorbXmlObject* top, const CZorbXmlObject* node) {
  if (top == node) return true;
  for (const CZorbXmlObject* child : top->m_children)
    if (child && InSubtree(child, node)) return true;
  return false;
}

}  // namespace

void PlaceItems(const CZorbXmlObject& change, int kind, const CZorbXmlObject* root,
                CZorbXmlObject* container, CZorbXmlObject* reference, ItemFinder find,
                ItemFixup fixup) {
  if (!container) return;
  // Kinds 1 and 2 place relative to reference and cannot work without it; kinds 3, 4 and any other
  // value need none.
  if ((kind == 1 || kind == 2) && !reference) return;
  // Each item goes next to the reference or the front, so those are taken
  // last first.
  const bool reversed = kind == 2 || kind == 3;
  std::vector<const CZorbXmlObject*> items;
  for (const CZorbXmlObject* child : change.m_children)
    if (!dynamic_cast<const CZorbHostNode*>(child)) items.push_back(child);
  // Example, kind 2 with items A, B, C after R: the reversed order C, B, A gives R C, then R B C,
  // then R A B C.
  if (reversed) std::reverse(items.begin(), items.end());
  for (const CZorbXmlObject* item : items) {
    if (!item) continue;
    // find searches the whole tree below root, so a namesake anywhere is overwritten where it
    // stands instead of moved next to reference.
    CZorbXmlObject* placed = find(root, IdOf(item));
    if (placed) {
      // Overwriting the container (or what holds it) replaces the nodes the
      // other items were to go next to: they go to its end instead.
      const bool holdsContainer = InSubtree(placed, container);
      OverwriteRemembered(change, placed, *item);
      if (holdsContainer) {
        container = placed;
        reference = nullptr;
        kind = 4;
      }
    } else {
      placed = item->Clone();
      switch (kind) {
        case 1:
          container->InsertObjectBefore(placed, reference);
          break;
        case 2:
          container->InsertObjectAfter(placed, reference);
          break;
        case 3:
          container->m_children.push_front(placed);
          break;
        default:
          container->m_children.push_back(placed);
          break;
      }
    }
    // fixup runs on overwritten and newly cloned nodes alike, after they are in the tree.
    if (fixup) fixup(placed, *item);
  }
}

namespace {

// The items of change in their order (its records are none).
std::vector<const CZorbXmlObject*> ItemsOf(const CZorbXmlObject& change) {
  std::vector<const CZorbXmlObject*> items;
  for (const CZorbXmlObject* child : change.m_children)
    if (child && !dynamic_cast<const CZorbHostNode*>(child)) items.push_back(child);
  return items;
}

// Whether node is item as PlaceItems put it into the file.
bool IsPlacedCopy(const CZorbXmlObject& node, const CZorbXmlObject& item, ItemFixup fixup) {
  // With a fixup, an expected node is cloned from item and adjusted the same way, so what the
  // fixup changed does not make a placed node look unlike its item; the unique_ptr frees that
  // temporary.
  if (!fixup) return hostnode::SameNode(node, item);
  std::unique_ptr<CZorbXmlObject> expected(item.Clone());
  fixup(expected.get(), item);
  return hostnode::SameNode(node, *expected);
}

// Zero-based index of node among container's direct children by pointer; -1 when it is not there.
int64_t PositionOf(const CZorbXmlObject& container, const CZorbXmlObject* node) {
  int64_t at = 0;
  for (const CZorbXmlObject* child : container.m_children) {
    if (child == node) return at;
    ++at;
  }
  return -1;
}

}  // namespace

std::vector<CZorbXmlObject*> PlacedWithoutId(const CZorbXmlObject& change, int kind,
                                             const CZorbXmlObject& container,
                                             const CZorbXmlObject* reference, ItemFixup fixup) {
  // The items PlaceItems put next to each other: those without an id, and
  // those with one that overwrote nothing.
  std::vector<const CZorbXmlObject*> placed;
  // An item with an id that remembers no original was added; one with an original overwrote in
  // place and is not part of the inserted run.
  for (const CZorbXmlObject* item : ItemsOf(change))
    if (IdOf(item).GetLength() == 0 || !hostnode::Find(change, *item)) placed.push_back(item);
  const std::vector<CZorbXmlObject*> children(container.m_children.begin(),
                                              container.m_children.end());
  const auto size = static_cast<int64_t>(children.size());
  const auto count = static_cast<int64_t>(placed.size());
  // Where each item with an id stands now.
  std::vector<int64_t> at(placed.size(), -1);
  // at[i] stays -1 for items without an id and for those whose id is no longer a direct child of
  // container.
  for (size_t i = 0; i < placed.size(); ++i)
    if (const CString id = IdOf(placed[i]); id.GetLength() > 0)
      at[i] = PositionOf(container, FindChild(&container, nullptr, id));

  std::vector<CZorbXmlObject*> found;
  // A node matched once is not matched again, so two identical separators map to two different
  // nodes.
  const auto taken = [&found](const CZorbXmlObject* node) {
    return std::find(found.begin(), found.end(), node) != found.end();
  };
  const auto fits = [&](int64_t candidate, const CZorbXmlObject& item) {
    if (candidate < 0 || candidate >= size) return false;
    // A change element copied as it stood has an id once the file is read
    // again: likeness decides.
    CZorbXmlObject* node = children[static_cast<size_t>(candidate)];
    return node && !taken(node) && IsPlacedCopy(*node, item, fixup);
  };
  // -1 when reference is null or no longer a child, which disables the kind 1 and 2 candidates.
  const int64_t referenceAt = reference ? PositionOf(container, reference) : -1;
  for (size_t i = 0; i < placed.size(); ++i) {
    const CZorbXmlObject& item = *placed[i];
    // Items with an id only serve as anchors; only those without one are searched for.
    if (IdOf(&item).GetLength() > 0) continue;
    const auto index = static_cast<int64_t>(i);
    std::vector<int64_t> candidates;
    // Beside the nearest item with an id on either side that is still
    // there, with only items without one between.
    for (int64_t j = index - 1; j >= 0; --j) {
      if (at[static_cast<size_t>(j)] >= 0) {
        candidates.push_back(at[static_cast<size_t>(j)] + (index - j));
        break;
      }
      if (IdOf(placed[static_cast<size_t>(j)]).GetLength() > 0) break;
    }
    for (int64_t k = index + 1; k < count; ++k) {
      if (at[static_cast<size_t>(k)] >= 0) {
        // Example: placed = [s, B] with B at 9 gives s the candidate 9 - 1 = 8.
        candidates.push_back(at[static_cast<size_t>(k)] - (k - index));
        break;
      }
      if (IdOf(placed[static_cast<size_t>(k)]).GetLength() > 0) break;
    }
    // Else where the whole run went.
    if (kind == 1 && referenceAt >= 0) candidates.push_back(referenceAt - (count - index));
    if (kind == 2 && referenceAt >= 0) candidates.push_back(referenceAt + 1 + index);
    // Kind 3 put the run at the front, so index is the position; any other kind put it at the end,
    // e.g. size 12, count 3, index 0 gives 9.
    if (kind == 3) candidates.push_back(index);
    if (kind != 1 && kind != 2 && kind != 3) candidates.push_back(size - count + index);
    CZorbXmlObject* match = nullptr;
    // Candidates are tried in order: the backward anchor, the forward anchor, then the run's
    // place.
    for (int64_t candidate : candidates)
      if (fits(candidate, item)) {
        match = children[static_cast<size_t>(candidate)];
        break;
      }
    // Others may have put their own beside it meanwhile: the nearest like
    // it within the run's length.
    for (int64_t distance = 1; !match && !candidates.empty() && distance <= count; ++distance)
      for (int64_t candidate : {candidates.front() - distance, candidates.front() + distance})
        if (!match && fits(candidate, item)) match = children[static_cast<size_t>(candidate)];
    // An item that matches nowhere adds nothing, so the result can be shorter than the run.
    if (match) found.push_back(match);
  }
  return found;
}

const CZorbXmlObject* MergedInto(const CZorbXmlObject& change, const char16_t* tag,
                                 const CString& id) {
  for (const CZorbXmlObject* child : change.m_children) {
    auto* record = dynamic_cast<const CZorbHostNode*>(child);
    // Only records not flagged m_removed and with a negative Index() are considered; the first
    // whose node has the tag and id wins.
    if (!record || record->m_removed || record->Index() >= 0) continue;
    const CZorbXmlObject* node = record->Node();
    if (cfgxml::HasTag(node, tag) && cfgxml::SameId(IdOf(node), id)) return node;
  }
  return nullptr;
}

void RemoveAll(CZorbXmlObject& container, const std::vector<CZorbXmlObject*>& nodes) {
  // A node that is not a child of container is neither unlinked nor deleted.
  for (CZorbXmlObject* node : nodes) Remove(&container, node);
}

std::vector<CZorbXmlObject*> CopiedChildren(const CZorbXmlObject& whole,
                                            const CZorbXmlObject& container, ItemFixup fixup) {
  std::vector<CZorbXmlObject*> copied;
  // Output follows whole's child order; a child of whole with no match adds nothing, and each
  // container child is used at most once.
  for (const CZorbXmlObject* item : whole.m_children) {
    if (!item) continue;
    const CString id = IdOf(item);
    CZorbXmlObject* match = nullptr;
    for (CZorbXmlObject* child : container.m_children) {
      if (!child || std::find(copied.begin(), copied.end(), child) != copied.end()) continue;
      if (id.GetLength() > 0 ? cfgxml::SameId(IdOf(child), id)
                             : IsPlacedCopy(*child, *item, fixup)) {
        match = child;
        break;
      }
    }
    if (match) copied.push_back(match);
  }
  return copied;
}

namespace {

// The entry of a registry with the id, held by the root.
Locate RegistryEntryIn(CZorbXmlObject* root, const char16_t* entryTag) {
  // root and entryTag are captured by value, so the entryTag text must outlive the returned
  // Locate; holder is root only when an entry was found.
  return [root, entryTag](const CString& id, CZorbXmlObject** holder) {
    CZorbXmlObject* entry = FindChild(root, entryTag, id);
    if (holder) *holder = entry ? root : nullptr;
    return entry;
  };
}

}  // namespace

int InsertEntries(const CZorbXmlObject& change, CZorbXmlFile* file, const char16_t* rootTag,
                  const char16_t* entryTag, int failCode) {
  CZorbXmlObject* root = FindRoot(file, rootTag);
  if (!root) return failCode;
  // Its own entries as the person left them go in as they stood.
  const std::vector<std::unique_ptr<CZorbHostNode>> edited = hostnode::TakeOwn(change);
  hostnode::Forget(change);
  bool handled = false;
  for (const CZorbXmlObject* entry : change.m_children) {
    // Children with another tag, and null ones (HasTag is false), are ignored.
    if (!cfgxml::HasTag(entry, entryTag)) continue;
    handled = true;
    if (CZorbXmlObject* existing = FindChild(root, entryTag, IdOf(entry)))
      OverwriteRemembered(change, existing, *entry);
    else
      root->m_children.push_back(entry->Clone());
  }
  PutEditedIn(change, edited, root, RegistryEntryIn(root, entryTag), &RootOnly);
  // PutEditedIn runs whether or not an entry was handled; the return code alone reports that.
  return handled ? 0 : failCode;
}

bool RemoveEntry(CZorbXmlFile* file, const char16_t* rootTag, const char16_t* entryTag,
                 const CString& id) {
  CZorbXmlObject* root = FindRoot(file, rootTag);
  // A null file or root gives a null root, and FindChild then finds nothing.
  CZorbXmlObject* entry = FindChild(root, entryTag, id);
  if (!entry) return false;
  Remove(root, entry);
  return true;
}

bool TakeOutEntry(const CZorbXmlObject& change, CZorbXmlFile* file, const char16_t* rootTag,
                  const char16_t* entryTag, const CString& id) {
  CZorbXmlObject* root = FindRoot(file, rootTag);
  CZorbXmlObject* entry = FindChild(root, entryTag, id);
  // A missing entry is judged by hostnode::TookOutOthers instead of failing outright.
  if (!entry) return hostnode::TookOutOthers(change);
  hostnode::Forget(change);
  // The empty parent id names the root itself, which PutBackTakenOut and RootOnly read back the
  // same way.
  hostnode::TakeOut(change, *root, entry, CString());
  return true;
}

void PutBackTakenOut(const CZorbXmlObject& change, CZorbXmlObject* root, HolderFinder find) {
  if (!root) return;
  for (const CZorbHostNode* record : hostnode::TakenOut(change)) {
    CZorbXmlObject* holder =
        record->m_parent.GetLength() == 0 ? root : find(root, record->m_parent);
    if (holder) hostnode::PutBack(*record, *holder);
  }
}

CZorbXmlObject* RootOnly(CZorbXmlObject* root, const CString& id) {
  // A non-empty id gives null, so PutBackTakenOut skips that record and PutEditedIn falls back to
  // the holder the apply used.
  return id.GetLength() == 0 ? root : nullptr;
}

void UndoInsertEntries(const CZorbXmlObject& change, CZorbXmlFile* file, const char16_t* rootTag,
                       const char16_t* entryTag) {
  // root may be null; FindChild then yields no existing entry, and nothing is removed or
  // overwritten.
  CZorbXmlObject* root = FindRoot(file, rootTag);
  // Every entry the insert added goes, not only the first one found.
  for (const CZorbXmlObject* entry : change.m_children) {
    if (!cfgxml::HasTag(entry, entryTag)) continue;
    const CZorbXmlObject* original = hostnode::Find(change, *entry);
    CZorbXmlObject* existing = FindChild(root, entryTag, IdOf(entry));
    // An entry another's insert overwrote since is that one's; one the
    // person changed of those it added goes as she left it.
    if (existing && !IsPlaced(*existing, *entry, nullptr)) {
      // Only an entry this change added (no original) can be the person's edit; TakeOutEdited
      // removes it and has change remember it.
      if (!original) (void)TakeOutEdited(change, *entry, RegistryEntryIn(root, entryTag), nullptr);
      continue;
    }
    // Remembered original and entry present: restore it; no original: the entry was added and is
    // deleted; entry gone: nothing to do.
    if (original && existing)
      Overwrite(existing, *original);
    else if (!original && existing)
      Remove(root, existing);
  }
}

void OverwriteRemembered(const CZorbXmlObject& change, CZorbXmlObject* existing,
                         const CZorbXmlObject& item) {
  if (!existing) return;
  // The subtree is remembered first because Overwrite replaces existing's children.
  hostnode::RememberSubtree(change, *existing);
  Overwrite(existing, item);
}

bool RestoreItem(const CZorbXmlObject& change, const CZorbXmlObject& item,
                 const CZorbXmlObject* root, ItemFinder find, ItemFixup fixup) {
  const CZorbXmlObject* original = hostnode::Find(change, item);
  // True whenever an original is remembered, even when the node is gone or changed since and is
  // left as it is.
  if (!original) return false;
  if (CZorbXmlObject* existing = find(root, IdOf(&item));
      existing && IsPlaced(*existing, item, fixup))
    Overwrite(existing, *original);
  return true;
}

bool IsPlaced(const CZorbXmlObject& node, const CZorbXmlObject& item, ItemFixup fixup) {
  // Its own part as the file holds it: what the file's reader makes of a
  // value (a double quote read as an apostrophe) is the same on both
  // sides, and what others put inside it since does not count.
  std::unique_ptr<CZorbXmlObject> expected(item.Clone());
  // The same fixup the placement applied, so both sides are compared in the form the file holds.
  if (fixup) fixup(expected.get(), item);
  return HostSource::OwnPartAsRead(node) == HostSource::OwnPartAsRead(*expected);
}

void BuildChangeXml(const CZorbXmlObject& change, const CString& attributes, bool withChildren,
                    int level, CString& out) {
  CString tag;
  change.GetTag(tag);
  // Even with withChildren, AppendElement writes a childless change as an empty element unless its
  // empty form is kUnread.
  if (withChildren)
    cfgxml::AppendElement(change, tag, attributes, level, out);
  else
    cfgxml::AppendEmptyElement(tag, attributes, level, out);
}

bool TakeOutEdited(const CZorbXmlObject& change, const CZorbXmlObject& item, const Locate& locate,
                   ItemFixup fixup) {
  const CString id = IdOf(&item);
  // Nothing goes unless own edits are being tracked and the item has an id.
  if (!hostnode::OwnEditsKnown::Active() || id.GetLength() == 0) return false;
  CZorbXmlObject* holder = nullptr;
  CZorbXmlObject* node = locate(id, &holder);
  // A node still as the insert placed it is no edit and is left for the ordinary undo.
  if (!node || !holder || IsPlaced(*node, item, fixup)) return false;
  // Remembered before Remove, which deletes the node.
  hostnode::RememberOwn(change, *holder, *node);
  Remove(holder, node);
  return true;
}

void PutEditedIn(const CZorbXmlObject& change,
                 const std::vector<std::unique_ptr<CZorbHostNode>>& edited, CZorbXmlObject* root,
                 const Locate& locate, HolderFinder holderOf) {
  for (const auto& record : edited) {
    const CZorbXmlObject* node = record ? record->Node() : nullptr;
    const CString id = node ? IdOf(node) : CString();
    // Records without a node, or whose node has no id, are skipped.
    if (id.GetLength() == 0) continue;
    CZorbXmlObject* holder = nullptr;
    CZorbXmlObject* placed = locate(id, &holder);
    // One merged into a node of the host's is not its own.
    if (!placed || !holder || hostnode::Find(change, *placed)) continue;
    CZorbXmlObject* into = root ? holderOf(root, record->m_parent) : nullptr;
    if (!into) into = holder;
    // The apply's node is removed before the position is worked out, so it is not counted among
    // into's children.
    Remove(holder, placed);
    auto& list = into->m_children;
    const size_t at = hostnode::PlaceAmong(*record, hostnode::ChildKeys(*into), false);
    // A deep clone goes in, so the record keeps its own node.
    list.insert(std::next(list.begin(), static_cast<std::ptrdiff_t>(at)), cfgxml::DeepClone(node));
  }
}

std::unique_ptr<CZorbHostNode> EditedWhole(const CZorbXmlObject& whole,
                                           const CZorbXmlObject& holder,
                                           const CZorbXmlObject& container, ItemFixup fixup) {
  if (!hostnode::OwnEditsKnown::Active()) return nullptr;
  // First the container's own part is compared with whole, then each of whole's children by id;
  // the loop stops at the first difference.
  bool edited = !IsPlaced(container, whole, nullptr);
  for (const CZorbXmlObject* item : whole.m_children) {
    if (edited) break;
    // Items without an id find no node (FindChild returns null) and never count as edited.
    const CZorbXmlObject* node = item ? FindChild(&container, nullptr, IdOf(item)) : nullptr;
    edited = node && !IsPlaced(*node, *item, fixup);
  }
  const auto& children = holder.m_children;
  const auto it = std::find(children.begin(), children.end(), &container);
  // Null when nothing was edited or when container is not a direct child of holder.
  if (!edited || it == children.end()) return nullptr;
  // A full snapshot of the container as the person left it, marked as the change's own, with
  // holder's id as its parent and the container's index among holder's children for placing it
  // later.
  auto record = std::make_unique<CZorbHostNode>(cfgxml::DeepClone(&container));
  record->m_own = true;
  record->m_parent = hostnode::IdOf(holder);
  hostnode::NoteNeighbours(*record, hostnode::ChildKeys(holder),
                           static_cast<size_t>(std::distance(children.begin(), it)));
  return record;
}

}  // namespace cfgtree
