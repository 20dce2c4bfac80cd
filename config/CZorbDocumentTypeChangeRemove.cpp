/*
 * Implements the "documenttype-remove" change. MakeChange asks the tree editor to take out the
 * entry under kRootTag whose id is m_id. UndoChange asks the editor to put back what was taken
 * out. Both editor calls receive the change object itself, which ties the put-back to the earlier
 * take-out, so undo only has something to restore after MakeChange has run on this same object.
 */
#include "config/CZorbDocumentTypeChangeRemove.h"

#include "config/ConfigTreeEdit.h"
#include "config/ConfigXml.h"

CZorbDocumentTypeChangeRemove::CZorbDocumentTypeChangeRemove() {
  m_tag = u"documenttype-remove";
}

CZorbDocumentTypeChangeRemove::~CZorbDocumentTypeChangeRemove() = default;

CZorbXmlObject* CZorbDocumentTypeChangeRemove::Clone() const {
  return new CZorbDocumentTypeChangeRemove(*this);
}

void CZorbDocumentTypeChangeRemove::GetTag(CString& tag) const {
  tag = u"documenttype-remove";
}

CZorbConfigChange::ErrorCode CZorbDocumentTypeChangeRemove::MakeChange(const CZorbConfigChanges*,
                                                                       CZorbXmlFile* file,
                                                                       const CZorbXmlFile*) const {
  // A false result from the editor becomes kDocumentTypeChangeFailed; that covers any reason the
  // entry could not be taken out.
  return cfgtree::TakeOutEntry(*this, file, kRootTag, kEntryTag, m_id) ? kNoError
                                                                       : kDocumentTypeChangeFailed;
}

CZorbConfigChange::ErrorCode CZorbDocumentTypeChangeRemove::UndoChange(const CZorbConfigChanges*,
                                                                       CZorbXmlFile* file,
                                                                       const CZorbXmlFile*) const {
  // The root is looked up again by kRootTag at undo time rather than kept from MakeChange, and the
  // result is always kNoError.
  cfgtree::PutBackTakenOut(*this, cfgtree::FindRoot(file, kRootTag), &cfgtree::RootOnly);
  return kNoError;
}
