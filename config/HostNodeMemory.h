#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "foundation/CString.h"

class CZorbConfigChanges;
class CZorbHostNode;
class CZorbXmlFile;
class CZorbXmlObject;

// What a change remembers of the host's file: the nodes it merged into,
// overwrote or took out, kept as CZorbHostNode children of the change (so
// they are written, copied and read back with it). A change's apply and
// undo are const; the memory is the one thing they change on the change.
namespace hostnode {

// The node's id: the field of a menu node, shortcut, list or server
// format, else its "id" attribute.
CString IdOf(const CZorbXmlObject& node);

// Drops what the change remembered; each apply starts afresh.
void Forget(const CZorbXmlObject& change);
// Keeps a copy of node's attributes (no place) unless the change already
// remembers a node of its tag and id: the first one is the host's.
void RememberAttributes(const CZorbXmlObject& change, const CZorbXmlObject& node);
// Keeps a copy of node with its whole subtree, the same way.
void RememberSubtree(const CZorbXmlObject& change, const CZorbXmlObject& node);
// Keeps record as it stands (taken over).
void Remember(const CZorbXmlObject& change, CZorbHostNode* record);

// Keeps a copy of node, one of change's own in container that the person
// changed, with its neighbours, for the next apply to put in as it stands
// where it stood.
void RememberOwn(const CZorbXmlObject& change, const CZorbXmlObject& container,
                 const CZorbXmlObject& node);
// Takes from change the records RememberOwn kept, in their order.
std::vector<std::unique_ptr<CZorbHostNode>> TakeOwn(const CZorbXmlObject& change);

// The remembered node of like's kind and id (no place), or null. Menu
// nodes, shortcuts, lists and formats are of one kind each (a menubar and a
// formats section are one, so are a shortcut and an action); other
// elements are known by their id alone.
const CZorbXmlObject* Find(const CZorbXmlObject& change, const CZorbXmlObject& like);

// Two nodes are alike: the same element with the same attributes, text and
// children, whatever class holds them (a change element copied into a
// host's file is a plain element once read again), however an empty
// element or a text was written.
bool SameNode(const CZorbXmlObject& a, const CZorbXmlObject& b);

// What siblings are known by, in their order: an id, a line's text; empty
// for one known by nothing (a separator, a comment).
using Keys = std::vector<CString>;
// The ids of container's children.
Keys ChildKeys(const CZorbXmlObject& container);
// Notes in record the place of the node at position at of keys (the
// siblings as they stood, the node among them) and its neighbours.
void NoteNeighbours(CZorbHostNode& record, const Keys& keys, size_t at);
// Where the record's node goes back among siblings that have keys now: a
// position from 0 to keys.size(), between its neighbours wherever others
// moved them (keys compare as ids, ignoring case, or exactly); by its
// place where the record knows no neighbours or none is left.
size_t PlaceAmong(const CZorbHostNode& record, const Keys& keys, bool exact);

// Takes node out of container (deleting it) and has change remember it,
// its whole subtree, with its place and neighbours; parent names the
// container (empty for the root or the file's top level).
void TakeOut(const CZorbXmlObject& change, CZorbXmlObject& container, CZorbXmlObject* node,
             const CString& parent);
// What change took out, in the order it goes back (the records of one
// container by their places, the last first).
std::vector<const CZorbHostNode*> TakenOut(const CZorbXmlObject& change);
// Puts the record's node back into container between its neighbours;
// nothing when container already holds a node of its kind and id. True
// when it was put back.
bool PutBack(const CZorbHostNode& record, CZorbXmlObject& container);

// The sets of other installed extensions for the same host file: what
// they keep out of it, and what they hold, decides what an extension's
// removal gives back.
using OtherSets = std::vector<const CZorbConfigChanges*>;

// A change that took nothing out takes over the records of a change of
// others that is the same removal (the same element with the same
// attributes) and took its node out before: the host's node stays out
// while either is installed, and the last of them to go gives it back.
void AdoptTakenOut(const CZorbXmlObject& change, const OtherSets& others);

// A set of another installed extension for the same host file, with the
// name of the extension that holds it.
struct OwnedSet {
  CString owner;
  const CZorbXmlObject* set;
};
using OwnedSets = std::vector<OwnedSet>;

// Names in each record of change that names none yet the other extension
// whose insert put the node into the host's file (added it, rather than
// merged into the host's own): that one's node is not the host's, and
// goes with it.
void NoteOwners(const CZorbXmlObject& change, const OwnedSets& others);
// The removal of owner, an extension whose sets for the same host file are
// removed: change (of another extension) forgets every record that names
// owner (keeping of one it took out only the owner's name), and the nodes that owner's inserts put
// into the host's file from the host's nodes it remembers whole (a menu, toolbar or list that held
// one of owner's items). True when it forgot something.
bool ForgetOwnedBy(const CZorbXmlObject& change, const CString& owner,
                   const std::vector<const CZorbXmlObject*>& removed);
// Whether change took out a node that another extension had put in (its
// record names the owner, with the node or without it once the owner is
// gone): a removal that finds that node missing has nothing to do.
bool TookOutOthers(const CZorbXmlObject& change);
// Whether a record of change names owner: the change took out or
// replaced a node that owner put in.
bool StandsOn(const CZorbXmlObject& change, const CString& owner);
// The records of the changes of set, as they are written.
CString RecordsOf(const CZorbXmlObject& set);
// Gives every change of to the records of the change at its place in
// from, leaving all else of to as it is; false, changing nothing, when the
// two sets hold other changes.
bool TakeRecords(const CZorbXmlObject& from, CZorbXmlObject& to);

// For as long as it lives, keeps from change's memory the records of nodes
// that a change of others also keeps out of the file, so that an undo
// leaves them out; they are the change's again afterwards.
class HeldElsewhere {
 public:
  HeldElsewhere(const CZorbXmlObject& change, const OtherSets& others);
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;
  ~HeldElsewhere();

 private:
  CZorbXmlObject& m_change;
  std::vector<CZorbXmlObject*> m_held;
};

// Forgets what change remembered for an apply that starts afresh; when
// the apply takes nothing out, the records that named another extension
// come back: the node went with that one and is still its.
class OthersKept {
 public:
  explicit OthersKept(const CZorbXmlObject& change);
  OthersKept(const OthersKept&) = delete;
  OthersKept& operator=(const OthersKept&) = delete;
  ~OthersKept();

 private:
  CZorbXmlObject& m_change;
  std::vector<CZorbXmlObject*> m_kept;
};

// For as long as it lives, hides from the undo of change (of the extension
// named owner) what another enabled extension stands on as that one's own:
// a node change put in that the other's insert merged into or overwrote
// (its record names owner), and a separator of change's owner name where
// the other's insert places one too. Hidden, they stay in the file and go
// with the last that needs them.
class PassedOn {
 public:
  PassedOn(const CZorbXmlObject& change, CZorbXmlFile& file, const OwnedSets& others,
           const CString& owner);
  PassedOn(const PassedOn&) = delete;
  PassedOn& operator=(const PassedOn&) = delete;
  ~PassedOn();

  // Whether change's undo has nothing left to do: its one item of a text
  // file is the other's now (taken out and put in again as its own).
  bool Whole() const { return m_whole; }

 private:
  CZorbXmlFile& m_file;
  bool m_hidden = false;
  bool m_whole = false;
};

// After an enable's apply, its owners noted: change (of the extension
// named owner) forgets that it merged into a node, or took out an item,
// that another enabled extension's record names as owner's (merged into,
// or taken out and replaced): that one's change goes in again over it, as
// when both were installed.
void KeepPassedOn(const CZorbXmlObject& change, const OwnedSets& others, const CString& owner);

// For as long as it lives, stands in file the host's nodes that changes of
// others took out and that change, an insert, names (its place, or a node
// below it): it finds its place as when it was applied before those.
// Retake() takes them out again, their records holding what change put in.
class HeldPlaces {
 public:
  HeldPlaces(const CZorbXmlObject& change, CZorbXmlFile& file, const OwnedSets& others);
  HeldPlaces(const HeldPlaces&) = delete;
  HeldPlaces& operator=(const HeldPlaces&) = delete;
  ~HeldPlaces();

  // True when a record now holds another node.
  bool Retake();

 private:
  const CZorbXmlObject& m_change;
  CZorbXmlFile& m_file;
  // The records of one node that stands in file again.
  std::vector<std::vector<CZorbHostNode*>> m_standing;
};

// For as long as it lives, the undos that run on this thread have the
// nodes other enabled extensions stand on hidden from them (PassedOn): a
// node of an undo's own, found by its id, that is no longer as it put it
// is the person's edit, and the undo takes it out as she left it
// (RememberOwn). Without one, such a node may be another's in its place,
// and stays.
class OwnEditsKnown {
 public:
  OwnEditsKnown();
  OwnEditsKnown(const OwnEditsKnown&) = delete;
  OwnEditsKnown& operator=(const OwnEditsKnown&) = delete;
  ~OwnEditsKnown();

  // Whether one lives on this thread.
  static bool Active();

 private:
  bool m_was;
};

// After an insert's apply: change remembers as its place each container of
// another extension's own (one that the other's insert put in, not merged
// into the host's) that holds what change put in, naming the other as its
// owner. The container stays while that one stands; once it is removed
// (or disabled while change is undone) ForgetOwnedBy makes it change's,
// and it goes with change's undo. A container that change found and
// remembers as the host's is the other's when the other took it over so,
// or when it is a fallback (a toolbar, an insert-bar category) the other's
// item insert made: the record names it.
void NotePlaces(const CZorbXmlObject& change, CZorbXmlFile& file, const OwnedSets& others);
// After change's undo: takes out of file each container change took over
// from an extension that is gone, once the undo left nothing in it but
// comments (a toolbar or category, nothing at all), where it stood. True
// when one went.
bool TakeOutEmptiedPlaces(const CZorbXmlObject& change, CZorbXmlFile& file);

}  // namespace hostnode
