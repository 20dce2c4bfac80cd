/*
 * Applies the taglibrary-remove change. MakeChange takes the entry whose id is m_id out from under
 * the root through TakeOutEntry, passing the change itself. UndoChange hands the same change to
 * PutBackTakenOut with the root found again in the file.
 */
#include "config/CZorbTagLibraryChangeRemove.h"

#include "config/ConfigTreeEdit.h"
#include "config/ConfigXml.h"

CZorbTagLibraryChangeRemove::CZorbTagLibraryChangeRemove() {
  m_tag = u"taglibrary-remove";
}

CZorbTagLibraryChangeRemove::~CZorbTagLibraryChangeRemove() = default;

CZorbXmlObject* CZorbTagLibraryChangeRemove::Clone() const {
  return new CZorbTagLibraryChangeRemove(*this);
}

void CZorbTagLibraryChangeRemove::GetTag(CString& tag) const {
  tag = u"taglibrary-remove";
}

CZorbConfigChange::ErrorCode CZorbTagLibraryChangeRemove::MakeChange(const CZorbConfigChanges*,
                                                                     CZorbXmlFile* file,
                                                                     const CZorbXmlFile*) const {
  // A false result from TakeOutEntry, such as when no entry carries the id, becomes
  // kTagLibraryChangeFailed.
  return cfgtree::TakeOutEntry(*this, file, kRootTag, kEntryTag, m_id) ? kNoError
                                                                       : kTagLibraryChangeFailed;
}

CZorbConfigChange::ErrorCode CZorbTagLibraryChangeRemove::UndoChange(const CZorbConfigChanges*,
                                                                     CZorbXmlFile* file,
                                                                     const CZorbXmlFile*) const {
  // The root is looked up in the file given to the undo, and the helper's outcome is ignored, so
  // the undo always reports success.
  cfgtree::PutBackTakenOut(*this, cfgtree::FindRoot(file, kRootTag), &cfgtree::RootOnly);
  return kNoError;
}
