/*
 * Places the change's insert-bar items and takes them out again. MakeChange resolves a container
 * and a reference item from m_position and m_id, falls back to the category m_categoryId and then
 * to the common category (made when missing), places the items, then puts back the person's edited
 * copies kept as host nodes. UndoChange repeats that lookup to find where they went, so the two
 * lookups must change together. PostMakeChange answers the fallback result with a folder below the
 * product's install folder.
 */
#include "config/CZorbInsertbarItemChangeInsert.h"

#include <atomic>
#include <memory>
#include <vector>

#include "config/CZorbHostNode.h"
#include "config/ConfigTreeEdit.h"
#include "config/ConfigXml.h"
#include "config/HostNodeMemory.h"
#include "foundation/CZorbPath.h"
#include "transaction/CInstallCreateFolder.h"

namespace {

// Null until SetInstallFolderReader runs, and then PostMakeChange turns a fallback result into 32;
// atomic, so setting and reading it need no lock.
std::atomic<CZorbInsertbarItemChangeInsert::InstallFolderReader> gInstallFolderReader{nullptr};

// A category, or a menu button, that holds items.
CZorbXmlObject* InsertbarHolding(CZorbXmlObject* insertbar, const CString& id) {
  if (CZorbXmlObject* category = CZorbInsertbarChange::FindCategory(insertbar, id)) return category;
  CZorbXmlObject* item = CZorbInsertbarChange::FindItemAnywhere(insertbar, id);
  // Any other item with the id yields null, so only categories and menubuttons act as holders.
  return cfgxml::HasTag(item, u"menubutton") ? item : nullptr;
}

cfgtree::Locate InsertbarItemIn(const CZorbXmlObject* insertbar) {
  return [insertbar](const CString& id, CZorbXmlObject** holder) {
    return CZorbInsertbarChange::FindItem(insertbar, id, holder);
  };
}

}  // namespace

void CZorbInsertbarItemChangeInsert::SetInstallFolderReader(InstallFolderReader reader) {
  gInstallFolderReader = reader;
}

CZorbInsertbarItemChangeInsert::CZorbInsertbarItemChangeInsert() {
  m_tag = u"insertbar-item-insert";
}

CZorbInsertbarItemChangeInsert::~CZorbInsertbarItemChangeInsert() = default;

CZorbXmlObject* CZorbInsertbarItemChangeInsert::Clone() const {
  return new CZorbInsertbarItemChangeInsert(*this);
}

void CZorbInsertbarItemChangeInsert::GetTag(CString& tag) const {
  tag = u"insertbar-item-insert";
}

void CZorbInsertbarItemChangeInsert::BuildXml(int level, CString& out) const {
  CString attributes;
  // The id is written under the attribute named for m_position, even when it is empty.
  cfgxml::AppendAttributeAlways(attributes, cfgxml::PositionName(m_position), m_id);
  cfgxml::AppendAttribute(attributes, u"category", m_categoryId);
  AppendLocaleAttribute(attributes);
  cfgtree::BuildChangeXml(*this, attributes, true, level, out);
}

CZorbConfigChange::ErrorCode CZorbInsertbarItemChangeInsert::MakeChange(const CZorbConfigChanges*,
                                                                        CZorbXmlFile* file,
                                                                        const CZorbXmlFile*) const {
  CZorbXmlObject* insertbar = FindInsertbar(file);
  // Without an insert bar it fails before the edited nodes are taken or forgotten, so they stay
  // recorded.
  if (!insertbar) return kInsertbarChangeFailed;
  // Its own items as the person left them go in as they stood.
  const std::vector<std::unique_ptr<CZorbHostNode>> edited = hostnode::TakeOwn(*this);
  // TakeOwn hands the edited nodes to edited, which owns them, before Forget runs; they are put in
  // only after the new items are placed.
  hostnode::Forget(*this);

  int32_t kind = m_position;
  CZorbXmlObject* container = nullptr;
  CZorbXmlObject* reference = nullptr;
  if (kind == kInsertBefore || kind == kInsertAfter) {
    // Example: kInsertAfter with item "X" missing and category "C" present appends to the end of
    // C; with C missing too, the common category takes them.
    reference = FindItem(insertbar, m_id, &container);
    if (!reference && m_categoryId.GetLength() > 0) {
      container = FindCategory(insertbar, m_categoryId);
      kind = kAppendTo;
    }
  } else if (kind == kPrependTo || kind == kAppendTo) {
    // For kinds 3 and 4 a category with the id wins over a menubutton item with it.
    container = FindCategory(insertbar, m_id);
    if (!container) {
      CZorbXmlObject* item = FindItem(insertbar, m_id, nullptr);
      if (cfgxml::HasTag(item, u"menubutton")) container = item;
    }
  }

  ErrorCode result = kNoError;
  if (!container) {
    container = FindCategory(insertbar, CString(kCommonCategoryId));
    // One that stood there already stays after the undo.
    if (container) hostnode::RememberSubtree(*this, *container);
    if (!container) {
      // The made category gets the common id and the folder "Common" and goes to the end of the
      // insert bar.
      container = new CZorbXmlObject(u"category");
      container->SetAttribute(u"id", kCommonCategoryId);
      container->SetAttribute(u"folder", u"Common");
      insertbar->m_children.push_back(container);
    }
    kind = kAppendTo;
    reference = nullptr;
    result = kPlacedInFallbackCategory;
  }

  cfgtree::PlaceItems(*this, kind, insertbar, container, reference, &FindItemAnywhere, &AdoptLabel);
  // Edited copies go in after placing, found by FindItem within this insert bar, with
  // InsertbarHolding naming their holders.
  cfgtree::PutEditedIn(*this, edited, insertbar, InsertbarItemIn(insertbar), &InsertbarHolding);
  return result;
}

CZorbConfigChange::ErrorCode CZorbInsertbarItemChangeInsert::UndoChange(const CZorbConfigChanges*,
                                                                        CZorbXmlFile* file,
                                                                        const CZorbXmlFile*) const {
  CZorbXmlObject* insertbar = FindInsertbar(file);
  if (!insertbar) return kNoError;
  // Where the items went, found as MakeChange found it.
  int32_t kind = m_position;
  CZorbXmlObject* container = nullptr;
  CZorbXmlObject* reference = nullptr;
  if (kind == kInsertBefore || kind == kInsertAfter) {
    reference = FindItem(insertbar, m_id, &container);
    if (!reference && m_categoryId.GetLength() > 0) {
      container = FindCategory(insertbar, m_categoryId);
      kind = kAppendTo;
    }
  } else if (kind == kPrependTo || kind == kAppendTo) {
    container = FindCategory(insertbar, m_id);
    if (!container) {
      CZorbXmlObject* item = FindItem(insertbar, m_id, nullptr);
      if (cfgxml::HasTag(item, u"menubutton")) container = item;
    }
  }
  const CString common(kCommonCategoryId);
  // The undo never makes the common category; a missing one leaves container null, and only the
  // per-id steps below run.
  const bool fellBack = !container;
  if (fellBack) {
    container = FindCategory(insertbar, common);
    kind = kAppendTo;
    reference = nullptr;
  }
  // What it put there without an id (a separator, an element copied as it
  // stood) goes too.
  if (container)
    cfgtree::RemoveAll(*container,
                       cfgtree::PlacedWithoutId(*this, kind, *container, reference, &AdoptLabel));
  // For each own child with an id: RestoreItem first; when it reports false, RemoveItem by id;
  // when that also reports false, TakeOutEdited, whose result is ignored.
  for (const CZorbXmlObject* item : m_children)
    if (!dynamic_cast<const CZorbHostNode*>(item) && cfgtree::IdOf(item).GetLength() > 0 &&
        !cfgtree::RestoreItem(*this, *item, insertbar, &FindItemAnywhere, &AdoptLabel) &&
        !RemoveItem(insertbar, cfgtree::IdOf(item), nullptr, item))
      (void)cfgtree::TakeOutEdited(*this, *item, InsertbarItemIn(insertbar), &AdoptLabel);
  // Of the categories only the fallback one it made goes, once it is empty;
  // the host's stay for the undos of others that took their items out.
  CZorbXmlObject* fallback = fellBack ? FindCategory(insertbar, common) : nullptr;
  // It goes only when the lookup fell back, the category is empty, and cfgtree::MergedInto reports
  // false for a category with the common id.
  if (fallback && fallback->m_children.empty() && !cfgtree::MergedInto(*this, u"category", common))
    cfgtree::Remove(insertbar, fallback);
  return kNoError;
}

CZorbConfigChange::ErrorCode CZorbInsertbarItemChangeInsert::PostMakeChange(
    ErrorCode code, const CZorbProduct* product,
    CZorbTypedVector<CZorbExtensionInstallStep*>* steps) {
  // Any other code, or a null product or steps, passes through unchanged.
  if (code != kPlacedInFallbackCategory || !product || !steps) return code;
  const InstallFolderReader reader = gInstallFolderReader;
  CString installFolder;
  // A missing reader, a false read or an empty folder gives 32.
  if (!reader || !reader(product, installFolder) || installFolder.GetLength() == 0)
    return kInsertbarChangeFailed;
  CZorbPath folder(installFolder);
  folder.Append(u"Configuration");
  folder.Append(u"Objects");
  folder.Append(u"Common");
  auto* step = new CInstallCreateFolder(folder);
  // The step joins steps before Do runs, so it is there even when Do fails and 32 is returned.
  steps->push_back(step);
  return step->Do() == 0 ? code : kInsertbarChangeFailed;
}

bool CZorbInsertbarItemChangeInsert::DescribeMissingPlace(const CZorbConfigChanges*,
                                                          CZorbXmlFile* file,
                                                          MissingPlace& out) const {
  out.place = Quoted(m_id);
  out.alternative.Empty();
  // The category is offered as the alternative only for kinds 1 and 2, the only kinds MakeChange
  // lets fall back to it.
  if ((m_position == kInsertBefore || m_position == kInsertAfter) && m_categoryId.GetLength() > 0)
    out.alternative = Quoted(m_categoryId);
  const CString common(kCommonCategoryId);
  const CZorbXmlObject* category = FindCategory(FindInsertbar(file), common);
  CString name;
  // The common category is named by a non-empty label, else a non-empty folder, else its id; the
  // id also stands when there is no such category.
  if (!category || ((!category->GetAttribute(u"label", name) || name.GetLength() == 0) &&
                    (!category->GetAttribute(u"folder", name) || name.GetLength() == 0)))
    name = common;
  out.placed = Quoted(name);
  return true;
}
