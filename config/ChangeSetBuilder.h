#pragma once

#include <functional>

#include "config/ConfigChangeKinds.h"
#include "foundation/CString.h"

class CZorbXmlObject;

// Builds the objects of change sets from the elements of a description as
// a reader meets them: which element makes a set, a change, a menu or
// shortcut node, or a record of a host's node, where each object goes and
// whether it stays open for the elements inside it. The reader keeps its
// stack of open objects, its own elements and the end tags; the
// description's reader and the configuration tests both build through
// this class, so the two read alike.
class ChangeSetBuilder {
 public:
  // The attributes of one start tag, in order: each call gives the next
  // one, false after the last.
  using Attributes = std::function<bool(const char16_t*& name, CString& value)>;

  struct Built {
    // The element is not one of this class's: the reader reads it itself.
    bool notMine = false;
    // The object made, null for an element skipped without one. A set is
    // the caller's to place; every other object is already a child of the
    // open object it was made under.
    CZorbXmlObject* object = nullptr;
    // The elements inside it become its children: push it.
    bool opens = false;
  };

  // reports (may be null) hears of unknown attributes and bad booleans.
  explicit ChangeSetBuilder(const cfgkind::Reports* reports) : m_reports(reports) {}

  // A change-set element: a new set of its kind (kind tells which) with its
  // attributes read; it opens. Not mine for any other name.
  Built Set(const char16_t* element, const Attributes& attributes,
            const cfgkind::SetKind** kind) const;
  // A change element under top, the open object: made under top when top
  // may hold it (a change of a set needs a set there), skipped otherwise.
  // Not mine for any other name.
  Built Change(const char16_t* element, CZorbXmlObject* top, const Attributes& attributes) const;
  // A menu node ("menubar", "menu", "menuitem", "format", "separator") in a
  // menu insert, or a shortcut node ("shortcutlist", "shortcut") in a
  // shortcut insert: made under the insert and not opened (a menu's items
  // follow it in the insert), a file path taking "/" for every ":" and
  // "\". Such a node elsewhere is skipped; a separator elsewhere, and any
  // other name, are not mine.
  Built Node(const char16_t* element, CZorbXmlObject* top, const Attributes& attributes) const;
  // A "host-node" record of what a change found in a host's file: made
  // under the change it belongs to (top when top is a change, else the last
  // change of a set on top when that change does not open, as its records
  // follow its start tag) and opened. Not mine where no change takes it.
  Built Record(CZorbXmlObject* top, const Attributes& attributes) const;
  // An element inside a record: a host's node as it stood, nested as in the
  // host's file and with its values as the host wrote them, opened. Not
  // mine for a name without a node table.
  Built Remembered(const char16_t* element, CZorbXmlObject* top,
                   const Attributes& attributes) const;

 private:
  const cfgkind::Reports* m_reports;
};
