#pragma once

#include "config/CZorbSourceFormatChange.h"
#include "foundation/CString.h"

// "element-remove": removes the element's tag line.
class CZorbSourceFormatChangeElementRemove : public CZorbSourceFormatChange {
 public:
  CZorbSourceFormatChangeElementRemove();
  ~CZorbSourceFormatChangeElementRemove() override;

  CZorbXmlObject* Clone() const override;
  // 0, also when there is no such line; 11 without a text file, 15
  // without a name, 19 without the section, 21 when the tag does not stand
  // alone on its line.
  ErrorCode MakeChange(const CZorbConfigChanges* changes, CZorbXmlFile* file,
                       const CZorbXmlFile* reference) const override;
  // Puts the tag it took back where it stood; 0.
  ErrorCode UndoChange(const CZorbConfigChanges* changes, CZorbXmlFile* file,
                       const CZorbXmlFile* reference) const override;
  void GetTagName(CString& name) const override;

  CString m_name;
};
