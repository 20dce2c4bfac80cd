#pragma once

#include "config/CZorbShortcutChange.h"

// "shortcut-remove": takes a shortcut list, or else a shortcut, of the host
// out of its menus file, and remembers it so that its undo puts it back.
class CZorbShortcutChangeRemove : public CZorbShortcutChange {
 public:
  CZorbShortcutChangeRemove();
  CZorbShortcutChangeRemove(const CZorbShortcutChangeRemove& other);
  ~CZorbShortcutChangeRemove() override;

  CZorbXmlObject* Clone() const override;
  void GetTag(CString& tag) const override;

  // Always 0.
  ErrorCode MakeChange(const CZorbConfigChanges* changes, CZorbXmlFile* file,
                       const CZorbXmlFile* reference) const override;
  // Puts back what MakeChange took out, between its neighbours; 0.
  ErrorCode UndoChange(const CZorbConfigChanges* changes, CZorbXmlFile* file,
                       const CZorbXmlFile* reference) const override;

  CString m_id;
};
