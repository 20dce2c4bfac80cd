#pragma once

#include "config/CZorbDocumentTypeChange.h"
#include "foundation/CString.h"

// "documenttype-remove": removes the entry with the id.
class CZorbDocumentTypeChangeRemove : public CZorbDocumentTypeChange {
 public:
  CZorbDocumentTypeChangeRemove();
  ~CZorbDocumentTypeChangeRemove() override;

  CZorbXmlObject* Clone() const override;
  void GetTag(CString& tag) const override;
  // 0 when removed; 29 when there was nothing to remove.
  ErrorCode MakeChange(const CZorbConfigChanges* changes, CZorbXmlFile* file,
                       const CZorbXmlFile* reference) const override;
  // Puts the entry it took back where it stood; 0.
  ErrorCode UndoChange(const CZorbConfigChanges* changes, CZorbXmlFile* file,
                       const CZorbXmlFile* reference) const override;

  CString m_id;
};
