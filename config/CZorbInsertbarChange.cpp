/*
 * Holds the look-ups that the insert-bar changes share: the insertbar root, a category by id, and
 * an item by id through the categories and nested menubuttons. It also removes an item and gives a
 * placed button its label. FindItem walks the categories in order, FindItemIn goes depth first,
 * and both stop at the first id that matches.
 */
#include "config/CZorbInsertbarChange.h"

#include "config/CZorbExtensionButton.h"
#include "config/ConfigTreeEdit.h"
#include "config/ConfigXml.h"
#include "foundation/CZorbXmlFile.h"

const char16_t* const CZorbInsertbarChange::kCommonCategoryId = u"LW_Insertbar_Common";
const char16_t* const CZorbInsertbarChange::kFavoritesCategoryId = u"LW_Insertbar_Favorites";

CZorbInsertbarChange::CZorbInsertbarChange() = default;

CZorbInsertbarChange::~CZorbInsertbarChange() = default;

CZorbXmlObject* CZorbInsertbarChange::FindInsertbar(CZorbXmlFile* file) {
  return cfgtree::FindRoot(file, u"insertbar");
}

CZorbXmlObject* CZorbInsertbarChange::FindCategory(const CZorbXmlObject* insertbar,
                                                   const CString& id) {
  return cfgtree::FindChild(insertbar, u"category", id);
}

CZorbXmlObject* CZorbInsertbarChange::FindItemIn(const CZorbXmlObject* container, const CString& id,
                                                 CZorbXmlObject** parent) {
  // *parent is cleared first, so a caller sees null whenever nothing is found; an empty id matches
  // nothing.
  if (parent) *parent = nullptr;
  if (!container || id.GetLength() == 0) return nullptr;
  for (CZorbXmlObject* child : container->m_children) {
    if (!child) continue;
    // A matching item is returned before its own children are searched, and only menubutton
    // children are descended into.
    if (cfgxml::SameId(cfgtree::IdOf(child), id)) {
      // The holder is handed back writable so that the caller can unlink the item from it.
      if (parent) *parent = const_cast<CZorbXmlObject*>(container);
      return child;
    }
    if (cfgxml::HasTag(child, u"menubutton")) {
      if (CZorbXmlObject* found = FindItemIn(child, id, parent)) return found;
    }
  }
  return nullptr;
}

CZorbXmlObject* CZorbInsertbarChange::FindItem(const CZorbXmlObject* insertbar, const CString& id,
                                               CZorbXmlObject** parent) {
  if (parent) *parent = nullptr;
  if (!insertbar || id.GetLength() == 0) return nullptr;
  for (CZorbXmlObject* category : insertbar->m_children) {
    // Top-level children that are not categories are skipped.
    if (!cfgxml::HasTag(category, u"category")) continue;
    if (CZorbXmlObject* found = FindItemIn(category, id, parent)) return found;
  }
  return nullptr;
}

CZorbXmlObject* CZorbInsertbarChange::FindItemAnywhere(const CZorbXmlObject* insertbar,
                                                       const CString& id) {
  return FindItem(insertbar, id, nullptr);
}

bool CZorbInsertbarChange::RemoveItem(CZorbXmlObject* insertbar, const CString& id,
                                      const CZorbXmlObject* category, const CZorbXmlObject* like) {
  CZorbXmlObject* parent = nullptr;
  // The given category is searched first, and the whole insertbar only when it holds no match.
  // parent comes from whichever search found the item.
  CZorbXmlObject* item = category ? FindItemIn(category, id, &parent) : nullptr;
  if (!item) item = FindItem(insertbar, id, &parent);
  // With like, IsPlaced decides the match and is given AdoptLabel. When Unlink fails, the item
  // stays in the tree and is not deleted.
  if (!item || (like && !cfgtree::IsPlaced(*item, *like, &AdoptLabel))) return false;
  if (!cfgtree::Unlink(parent, item)) return false;
  delete item;
  return true;
}

void CZorbInsertbarChange::AdoptLabel(CZorbXmlObject* placed, const CZorbXmlObject& item) {
  // The label is copied only when the description item is a CZorbExtensionButton with label text.
  // The resource id is emptied whenever placed is such a button, even if there is no label text.
  if (auto* button = dynamic_cast<const CZorbExtensionButton*>(&item)) {
    if (button->m_labelText.GetLength() > 0) placed->SetAttribute(u"label", button->m_labelText);
  }
  if (auto* button = dynamic_cast<CZorbExtensionButton*>(placed)) button->m_labelResId.Empty();
}

CString CZorbInsertbarChange::RemoveAttributes() const {
  return cfgxml::IdAttributes(m_id, m_locale);
}
