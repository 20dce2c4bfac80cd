/*
 * Takes the first insert-bar item with m_id out of its holder, or, when it is the last child of a
 * holder whose id names a category other than the favourites, takes that category out whole;
 * UndoChange puts back what was taken, finding holders by id through HolderOf.
 */
#include "config/CZorbInsertbarItemChangeRemove.h"

#include "config/ConfigTreeEdit.h"
#include "config/ConfigXml.h"
#include "config/HostNodeMemory.h"

namespace {

// A category, or else a menubutton, with the id.
CZorbXmlObject* HolderOf(CZorbXmlObject* insertbar, const CString& id) {
  if (CZorbXmlObject* category = CZorbInsertbarChange::FindCategory(insertbar, id)) return category;
  CZorbXmlObject* item = CZorbInsertbarChange::FindItemAnywhere(insertbar, id);
  return cfgxml::HasTag(item, u"menubutton") ? item : nullptr;
}

}  // namespace

CZorbInsertbarItemChangeRemove::CZorbInsertbarItemChangeRemove() {
  m_tag = u"insertbar-item-remove";
}

CZorbInsertbarItemChangeRemove::~CZorbInsertbarItemChangeRemove() = default;

CZorbXmlObject* CZorbInsertbarItemChangeRemove::Clone() const {
  return new CZorbInsertbarItemChangeRemove(*this);
}

void CZorbInsertbarItemChangeRemove::GetTag(CString& tag) const {
  tag = u"insertbar-item-remove";
}

void CZorbInsertbarItemChangeRemove::BuildXml(int level, CString& out) const {
  cfgtree::BuildChangeXml(*this, RemoveAttributes(), false, level, out);
}

CZorbConfigChange::ErrorCode CZorbInsertbarItemChangeRemove::MakeChange(const CZorbConfigChanges*,
                                                                        CZorbXmlFile* file,
                                                                        const CZorbXmlFile*) const {
  CZorbXmlObject* insertbar = FindInsertbar(file);
  CZorbXmlObject* parent = nullptr;
  CZorbXmlObject* item = FindItem(insertbar, m_id, &parent);
  // A missing item or holder counts as done (0) only when hostnode::TookOutOthers reports true;
  // otherwise the result is 32.
  if (!item || !parent) return hostnode::TookOutOthers(*this) ? kNoError : kInsertbarChangeFailed;
  hostnode::Forget(*this);
  // A holder the item leaves empty takes the category with its id along
  // (not the favourites): that category is remembered whole instead.
  const CString parentId = cfgtree::IdOf(parent);
  CZorbXmlObject* emptied = nullptr;
  // The favourites id is compared ignoring case; a holder with more than one child never counts as
  // emptied.
  if (parent->m_children.size() == 1 && parentId.CompareNoCase(kFavoritesCategoryId) != 0)
    emptied = FindCategory(insertbar, parentId);
  // Example: category "C" holding only the item gives emptied == C, so the item stays in it and C
  // goes whole; the sole item of menubutton "M" goes alone, plus a category "M" if one exists.
  if (emptied != parent) {
    // Only a holder with an id is named to TakeOut, the id HolderOf resolves on undo; an id-less
    // holder's item goes by cfgtree::Remove.
    if (parentId.GetLength() > 0)
      hostnode::TakeOut(*this, *parent, item, parentId);
    else
      cfgtree::Remove(parent, item);
  }
  if (emptied) hostnode::TakeOut(*this, *insertbar, emptied, CString());
  return kNoError;
}

CZorbConfigChange::ErrorCode CZorbInsertbarItemChangeRemove::UndoChange(const CZorbConfigChanges*,
                                                                        CZorbXmlFile* file,
                                                                        const CZorbXmlFile*) const {
  cfgtree::PutBackTakenOut(*this, FindInsertbar(file), &HolderOf);
  return kNoError;
}
