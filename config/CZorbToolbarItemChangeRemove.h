#pragma once

#include "config/CZorbToolbarChange.h"

class CZorbToolbarItemChangeRemove : public CZorbToolbarChange {
 public:
  CZorbToolbarItemChangeRemove();
  ~CZorbToolbarItemChangeRemove() override;

  CZorbXmlObject* Clone() const override;
  void GetTag(CString& tag) const override;
  // The element as it stands in a host's file where another change's
  // insert carries it (a description writes it through ChangeSetWriter).
  void BuildXml(int level, CString& out) const override;
  // Removes the first item with the id in any toolbar (never the toolbar);
  // 31 when there is none.
  ErrorCode MakeChange(const CZorbConfigChanges* changes, CZorbXmlFile* file,
                       const CZorbXmlFile* reference) const override;
  // Puts the item it took back into its toolbar, between its neighbours; 0.
  ErrorCode UndoChange(const CZorbConfigChanges* changes, CZorbXmlFile* file,
                       const CZorbXmlFile* reference) const override;
};
