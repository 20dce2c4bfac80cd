/*
 * Applies the taglibrary-insert change through the shared tree-edit helpers. MakeChange hands its
 * entries to InsertEntries under the root and entry tags, and UndoChange hands the same tags to
 * UndoInsertEntries.
 */
#include "config/CZorbTagLibraryChangeInsert.h"

#include "config/ConfigTreeEdit.h"

CZorbTagLibraryChangeInsert::CZorbTagLibraryChangeInsert() {
  m_tag = u"taglibrary-insert";
}

CZorbTagLibraryChangeInsert::~CZorbTagLibraryChangeInsert() = default;

CZorbXmlObject* CZorbTagLibraryChangeInsert::Clone() const {
  return new CZorbTagLibraryChangeInsert(*this);
}

void CZorbTagLibraryChangeInsert::GetTag(CString& tag) const {
  tag = u"taglibrary-insert";
}

CZorbConfigChange::ErrorCode CZorbTagLibraryChangeInsert::MakeChange(const CZorbConfigChanges*,
                                                                     CZorbXmlFile* file,
                                                                     const CZorbXmlFile*) const {
  // The helper's int result is cast straight to ErrorCode, with kTagLibraryChangeFailed passed as
  // the code for failure.
  return static_cast<ErrorCode>(
      cfgtree::InsertEntries(*this, file, kRootTag, kEntryTag, kTagLibraryChangeFailed));
}

CZorbConfigChange::ErrorCode CZorbTagLibraryChangeInsert::UndoChange(const CZorbConfigChanges*,
                                                                     CZorbXmlFile* file,
                                                                     const CZorbXmlFile*) const {
  // The helper's outcome is not checked; the undo reports success whatever it finds.
  cfgtree::UndoInsertEntries(*this, file, kRootTag, kEntryTag);
  return kNoError;
}
