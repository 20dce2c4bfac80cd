#pragma once

#include "config/CZorbInsertbarChange.h"

class CZorbInsertbarItemChangeRemove : public CZorbInsertbarChange {
 public:
  CZorbInsertbarItemChangeRemove();
  ~CZorbInsertbarItemChangeRemove() override;

  CZorbXmlObject* Clone() const override;
  void GetTag(CString& tag) const override;
  // The element as it stands in a host's file where another change's
  // insert carries it (a description writes it through ChangeSetWriter).
  void BuildXml(int level, CString& out) const override;
  // Removes the first item with the id (an emptied category goes with it,
  // unless it is the favourites); 32 when there is none.
  ErrorCode MakeChange(const CZorbConfigChanges* changes, CZorbXmlFile* file,
                       const CZorbXmlFile* reference) const override;
  // Puts back what it took (the item, or its category whole), between
  // its neighbours; 0.
  ErrorCode UndoChange(const CZorbConfigChanges* changes, CZorbXmlFile* file,
                       const CZorbXmlFile* reference) const override;
};
