/*
 * Applies the toolbar-remove change. MakeChange finds the toolbar whose id is m_id and takes it
 * out, with everything it holds, through TakeOut. UndoChange has PutBackTakenOut return it to the
 * toolbarset found again in the file. BuildXml writes the element with the id and locale
 * attributes from RemoveAttributes.
 */
#include "config/CZorbToolbarChangeRemove.h"

#include "config/ConfigTreeEdit.h"
#include "config/HostNodeMemory.h"

CZorbToolbarChangeRemove::CZorbToolbarChangeRemove() {
  m_tag = u"toolbar-remove";
}

CZorbToolbarChangeRemove::~CZorbToolbarChangeRemove() = default;

CZorbXmlObject* CZorbToolbarChangeRemove::Clone() const {
  return new CZorbToolbarChangeRemove(*this);
}

void CZorbToolbarChangeRemove::GetTag(CString& tag) const {
  tag = u"toolbar-remove";
}

void CZorbToolbarChangeRemove::BuildXml(int level, CString& out) const {
  cfgtree::BuildChangeXml(*this, RemoveAttributes(), false, level, out);
}

CZorbConfigChange::ErrorCode CZorbToolbarChangeRemove::MakeChange(const CZorbConfigChanges*,
                                                                  CZorbXmlFile* file,
                                                                  const CZorbXmlFile*) const {
  CZorbXmlObject* toolbarset = FindToolbarSet(file);
  CZorbXmlObject* toolbar = FindToolbar(toolbarset, m_id);
  // When the toolbar is not found, TookOutOthers decides: true gives success and false gives
  // kToolbarChangeFailed.
  if (!toolbar) return hostnode::TookOutOthers(*this) ? kNoError : kToolbarChangeFailed;
  // Whatever the change remembered is forgotten before the new take-out is recorded, so the undo
  // puts back only this toolbar.
  hostnode::Forget(*this);
  hostnode::TakeOut(*this, *toolbarset, toolbar, CString());
  return kNoError;
}

CZorbConfigChange::ErrorCode CZorbToolbarChangeRemove::UndoChange(const CZorbConfigChanges*,
                                                                  CZorbXmlFile* file,
                                                                  const CZorbXmlFile*) const {
  cfgtree::PutBackTakenOut(*this, FindToolbarSet(file), &cfgtree::RootOnly);
  return kNoError;
}
