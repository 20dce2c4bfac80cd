/*
 * Removes one help-book entry by its id and gives it back on undo, leaving the tree work to
 * cfgtree helpers. MakeChange takes the entry out of the file through TakeOutEntry, and UndoChange
 * has PutBackTakenOut return what was taken under the root that FindRoot finds for kRootTag.
 */
#include "config/CZorbHelpBookChangeRemove.h"

#include "config/ConfigTreeEdit.h"
#include "config/ConfigXml.h"

CZorbHelpBookChangeRemove::CZorbHelpBookChangeRemove() {
  m_tag = u"helpbook-remove";
}

CZorbHelpBookChangeRemove::~CZorbHelpBookChangeRemove() = default;

CZorbXmlObject* CZorbHelpBookChangeRemove::Clone() const {
  return new CZorbHelpBookChangeRemove(*this);
}

void CZorbHelpBookChangeRemove::GetTag(CString& tag) const {
  tag = u"helpbook-remove";
}

void CZorbHelpBookChangeRemove::BuildXml(int level, CString& out) const {
  // The attributes carry only the id and the locale, because a remove change has no position to
  // write.
  cfgtree::BuildChangeXml(*this, cfgxml::IdAttributes(m_id, m_locale), false, level, out);
}

CZorbHelpChange::ErrorCode CZorbHelpBookChangeRemove::MakeChange(const CZorbHelpChanges*,
                                                                 CZorbXmlFile* file,
                                                                 const CZorbXmlFile*) const {
  // Any false result from TakeOutEntry becomes kHelpBooksRootMissing; the change set and the
  // reference file are not used.
  return cfgtree::TakeOutEntry(*this, file, kRootTag, kEntryTag, m_id)
             ? CZorbConfigChange::kNoError
             : CZorbConfigChange::kHelpBooksRootMissing;
}

CZorbHelpChange::ErrorCode CZorbHelpBookChangeRemove::UndoChange(const CZorbHelpChanges*,
                                                                 CZorbXmlFile* file,
                                                                 const CZorbXmlFile*) const {
  // The result of PutBackTakenOut is not checked, so undo returns kNoError in every case.
  cfgtree::PutBackTakenOut(*this, cfgtree::FindRoot(file, kRootTag), &cfgtree::RootOnly);
  return CZorbConfigChange::kNoError;
}
