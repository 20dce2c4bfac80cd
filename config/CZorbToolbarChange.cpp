/*
 * Provides shared look-ups for the toolbar changes over a tree whose root is toolbarset and whose
 * toolbar children hold the items. FindItem walks the toolbars in order and returns the first item
 * with the id, also reporting its toolbar. RemoveItem uses FindItem to choose the item when the
 * given toolbar has none, and RemoveAttributes supplies the id and locale attributes that the
 * remove changes write.
 */
#include "config/CZorbToolbarChange.h"

#include "config/ConfigTreeEdit.h"
#include "config/ConfigXml.h"
#include "foundation/CZorbXmlFile.h"

const char16_t* const CZorbToolbarChange::kMiscellaneousToolbarId = u"Miscellaneous_Toolbar";

CZorbToolbarChange::CZorbToolbarChange() = default;

CZorbToolbarChange::~CZorbToolbarChange() = default;

CZorbXmlObject* CZorbToolbarChange::FindToolbarSet(CZorbXmlFile* file) {
  return cfgtree::FindRoot(file, u"toolbarset");
}

CZorbXmlObject* CZorbToolbarChange::FindToolbar(const CZorbXmlObject* toolbarset,
                                                const CString& id) {
  return cfgtree::FindChild(toolbarset, u"toolbar", id);
}

CZorbXmlObject* CZorbToolbarChange::FindItem(const CZorbXmlObject* toolbarset, const CString& id,
                                             CZorbXmlObject** toolbar) {
  // The out parameter is cleared first, so a caller never sees a stale toolbar when nothing is
  // found.
  if (toolbar) *toolbar = nullptr;
  // An empty id matches nothing.
  if (!toolbarset || id.GetLength() == 0) return nullptr;
  for (CZorbXmlObject* candidate : toolbarset->m_children) {
    if (!cfgxml::HasTag(candidate, u"toolbar")) continue;
    if (CZorbXmlObject* item = cfgtree::FindChild(candidate, nullptr, id)) {
      if (toolbar) *toolbar = candidate;
      return item;
    }
  }
  return nullptr;
}

CZorbXmlObject* CZorbToolbarChange::FindItemAnywhere(const CZorbXmlObject* toolbarset,
                                                     const CString& id) {
  return FindItem(toolbarset, id, nullptr);
}

bool CZorbToolbarChange::RemoveItem(CZorbXmlObject* toolbarset, const CString& id,
                                    CZorbXmlObject* toolbar, const CZorbXmlObject* like) {
  CZorbXmlObject* item = toolbar ? cfgtree::FindChild(toolbar, nullptr, id) : nullptr;
  if (!item) item = FindItem(toolbarset, id, &toolbar);
  // With like, an item that IsPlaced rejects stays where it is, and the call reports false just as
  // when nothing is found.
  if (!item || (like && !cfgtree::IsPlaced(*item, *like, nullptr))) return false;
  cfgtree::Remove(toolbar, item);
  return true;
}

CString CZorbToolbarChange::RemoveAttributes() const {
  return cfgxml::IdAttributes(m_id, m_locale);
}
