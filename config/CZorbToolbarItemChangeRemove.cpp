/*
 * Implements the "toolbar-item-remove" change. MakeChange looks in the file's toolbar set for the
 * first item with m_id and removes it, through hostnode when its toolbar has an id and straight
 * through cfgtree when it has none. UndoChange passes the toolbar set and ToolbarOf to
 * cfgtree::PutBackTakenOut, which finds each toolbar again by its id.
 */
#include "config/CZorbToolbarItemChangeRemove.h"

#include "config/ConfigTreeEdit.h"
#include "config/HostNodeMemory.h"

namespace {

// A plain function with the shape PutBackTakenOut takes, so that the lookup can be passed by
// pointer.
CZorbXmlObject* ToolbarOf(CZorbXmlObject* toolbarset, const CString& id) {
  return CZorbToolbarChange::FindToolbar(toolbarset, id);
}

}  // namespace

CZorbToolbarItemChangeRemove::CZorbToolbarItemChangeRemove() {
  m_tag = u"toolbar-item-remove";
}

CZorbToolbarItemChangeRemove::~CZorbToolbarItemChangeRemove() = default;

CZorbXmlObject* CZorbToolbarItemChangeRemove::Clone() const {
  return new CZorbToolbarItemChangeRemove(*this);
}

void CZorbToolbarItemChangeRemove::GetTag(CString& tag) const {
  tag = u"toolbar-item-remove";
}

void CZorbToolbarItemChangeRemove::BuildXml(int level, CString& out) const {
  cfgtree::BuildChangeXml(*this, RemoveAttributes(), false, level, out);
}

CZorbConfigChange::ErrorCode CZorbToolbarItemChangeRemove::MakeChange(const CZorbConfigChanges*,
                                                                      CZorbXmlFile* file,
                                                                      const CZorbXmlFile*) const {
  CZorbXmlObject* toolbar = nullptr;
  CZorbXmlObject* item = FindItem(FindToolbarSet(file), m_id, &toolbar);
  // With no item found, the result depends on whether hostnode has taken out others for this
  // change: kNoError if so, else kToolbarChangeFailed.
  if (!item) return hostnode::TookOutOthers(*this) ? kNoError : kToolbarChangeFailed;
  hostnode::Forget(*this);
  const CString toolbarId = cfgtree::IdOf(toolbar);
  // A toolbar without an id could not be found again: its item goes as
  // the host's file has it, and stays gone.
  if (toolbarId.GetLength() > 0)
    hostnode::TakeOut(*this, *toolbar, item, toolbarId);
  else
    cfgtree::Remove(toolbar, item);
  return kNoError;
}

CZorbConfigChange::ErrorCode CZorbToolbarItemChangeRemove::UndoChange(const CZorbConfigChanges*,
                                                                      CZorbXmlFile* file,
                                                                      const CZorbXmlFile*) const {
  cfgtree::PutBackTakenOut(*this, FindToolbarSet(file), &ToolbarOf);
  return kNoError;
}
