/*
 * Takes the insert-bar category whose id is m_id out of the file, recording it with
 * hostnode::TakeOut; UndoChange hands that record to cfgtree::PutBackTakenOut.
 */
#include "config/CZorbInsertbarChangeRemove.h"

#include "config/ConfigTreeEdit.h"
#include "config/HostNodeMemory.h"

CZorbInsertbarChangeRemove::CZorbInsertbarChangeRemove() {
  m_tag = u"insertbar-remove";
}

CZorbInsertbarChangeRemove::~CZorbInsertbarChangeRemove() = default;

CZorbXmlObject* CZorbInsertbarChangeRemove::Clone() const {
  return new CZorbInsertbarChangeRemove(*this);
}

void CZorbInsertbarChangeRemove::GetTag(CString& tag) const {
  tag = u"insertbar-remove";
}

void CZorbInsertbarChangeRemove::BuildXml(int level, CString& out) const {
  cfgtree::BuildChangeXml(*this, RemoveAttributes(), false, level, out);
}

CZorbConfigChange::ErrorCode CZorbInsertbarChangeRemove::MakeChange(const CZorbConfigChanges*,
                                                                    CZorbXmlFile* file,
                                                                    const CZorbXmlFile*) const {
  CZorbXmlObject* insertbar = FindInsertbar(file);
  CZorbXmlObject* category = FindCategory(insertbar, m_id);
  // A missing category counts as done (0) only when hostnode::TookOutOthers reports true for this
  // change; otherwise the result is 32.
  if (!category) return hostnode::TookOutOthers(*this) ? kNoError : kInsertbarChangeFailed;
  hostnode::Forget(*this);
  // The empty id names the insert bar itself as the holder, as the item remove does when it takes
  // a whole category out.
  hostnode::TakeOut(*this, *insertbar, category, CString());
  return kNoError;
}

CZorbConfigChange::ErrorCode CZorbInsertbarChangeRemove::UndoChange(const CZorbConfigChanges*,
                                                                    CZorbXmlFile* file,
                                                                    const CZorbXmlFile*) const {
  // Holders are resolved with cfgtree::RootOnly, where the item remove uses HolderOf.
  cfgtree::PutBackTakenOut(*this, FindInsertbar(file), &cfgtree::RootOnly);
  return kNoError;
}
