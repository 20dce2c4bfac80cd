#pragma once

#include "config/CZorbInsertbarChange.h"

class CZorbInsertbarChangeRemove : public CZorbInsertbarChange {
 public:
  CZorbInsertbarChangeRemove();
  ~CZorbInsertbarChangeRemove() override;

  CZorbXmlObject* Clone() const override;
  void GetTag(CString& tag) const override;
  // The element as it stands in a host's file where another change's
  // insert carries it (a description writes it through ChangeSetWriter).
  void BuildXml(int level, CString& out) const override;
  // Removes the category with the id and all it holds; 32 when there is none.
  ErrorCode MakeChange(const CZorbConfigChanges* changes, CZorbXmlFile* file,
                       const CZorbXmlFile* reference) const override;
  // Puts the category it took back where it stood; 0.
  ErrorCode UndoChange(const CZorbConfigChanges* changes, CZorbXmlFile* file,
                       const CZorbXmlFile* reference) const override;
};
