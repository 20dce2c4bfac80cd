#pragma once

#include "config/CZorbToolbarChange.h"

class CZorbToolbarChangeRemove : public CZorbToolbarChange {
 public:
  CZorbToolbarChangeRemove();
  ~CZorbToolbarChangeRemove() override;

  CZorbXmlObject* Clone() const override;
  void GetTag(CString& tag) const override;
  // The element as it stands in a host's file where another change's
  // insert carries it (a description writes it through ChangeSetWriter).
  void BuildXml(int level, CString& out) const override;
  // Removes the toolbar with the id and all it holds; 31 when there is none.
  ErrorCode MakeChange(const CZorbConfigChanges* changes, CZorbXmlFile* file,
                       const CZorbXmlFile* reference) const override;
  // Puts the toolbar it took back where it stood; 0.
  ErrorCode UndoChange(const CZorbConfigChanges* changes, CZorbXmlFile* file,
                       const CZorbXmlFile* reference) const override;
};
