/*
 * Implements the "documenttype-insert" change on a configuration tree. MakeChange hands the
 * change's own entries to the shared tree editor, which inserts them under kRootTag. UndoChange
 * asks the same editor to remove them again, using the same root and entry tags so that undo finds
 * what make added.
 */
#include "config/CZorbDocumentTypeChangeInsert.h"

#include "config/ConfigTreeEdit.h"

CZorbDocumentTypeChangeInsert::CZorbDocumentTypeChangeInsert() {
  m_tag = u"documenttype-insert";
}

CZorbDocumentTypeChangeInsert::~CZorbDocumentTypeChangeInsert() = default;

CZorbXmlObject* CZorbDocumentTypeChangeInsert::Clone() const {
  return new CZorbDocumentTypeChangeInsert(*this);
}

void CZorbDocumentTypeChangeInsert::GetTag(CString& tag) const {
  tag = u"documenttype-insert";
}

CZorbConfigChange::ErrorCode CZorbDocumentTypeChangeInsert::MakeChange(const CZorbConfigChanges*,
                                                                       CZorbXmlFile* file,
                                                                       const CZorbXmlFile*) const {
  // The editor's integer result is cast straight to ErrorCode, and kDocumentTypeChangeFailed is
  // passed in as the code it reports on failure.
  return static_cast<ErrorCode>(
      cfgtree::InsertEntries(*this, file, kRootTag, kEntryTag, kDocumentTypeChangeFailed));
}

CZorbConfigChange::ErrorCode CZorbDocumentTypeChangeInsert::UndoChange(const CZorbConfigChanges*,
                                                                       CZorbXmlFile* file,
                                                                       const CZorbXmlFile*) const {
  // Whatever the editor finds or misses, undo reports kNoError.
  cfgtree::UndoInsertEntries(*this, file, kRootTag, kEntryTag);
  return kNoError;
}
