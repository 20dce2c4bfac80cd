#include "config/CZorbInsertbarChangeInsert.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "config/CZorbHostNode.h"
#include "config/ConfigTreeEdit.h"
#include "config/ConfigXml.h"
#include "config/HostNodeMemory.h"

CZorbInsertbarChangeInsert::CZorbInsertbarChangeInsert() {
  m_tag = u"insertbar-insert";
}

CZorbInsertbarChangeInsert::~CZorbInsertbarChangeInsert() = default;

CZorbXmlObject* CZorbInsertbarChangeInsert::Clone() const {
  return new CZorbInsertbarChangeInsert(*this);
}

void CZorbInsertbarChangeInsert::GetTag(CString& tag) const {
  tag = u"insertbar-insert";
}

void CZorbInsertbarChangeInsert::BuildXml(int level, CString& out) const {
  CString attributes;
  if (m_position == kInsertBefore)
    cfgxml::AppendAttributeAlways(attributes, u"insertBefore", m_id);
  else if (m_position == kInsertAfter)
    cfgxml::AppendAttributeAlways(attributes, u"insertAfter", m_id);
  AppendLocaleAttribute(attributes);
  cfgtree::BuildChangeXml(*this, attributes, true, level, out);
}

CZorbConfigChange::ErrorCode CZorbInsertbarChangeInsert::MakeChange(const CZorbConfigChanges*,
                                                                    CZorbXmlFile* file,
                                                                    const CZorbXmlFile*) const {
  CZorbXmlObject* insertbar = FindInsertbar(file);
  if (!insertbar) return kInsertbarChangeFailed;
  // Its own categories as the person left them go in as they stood.
  const std::vector<std::unique_ptr<CZorbHostNode>> edited = hostnode::TakeOwn(*this);
  hostnode::Forget(*this);

  const bool relative = m_position == kInsertBefore || m_position == kInsertAfter;
  CZorbXmlObject* reference = relative ? FindCategory(insertbar, m_id) : nullptr;

  // After the reference each category goes right behind it, so they are
  // taken last first to keep their order; without it they go to the end in
  // their own order.
  std::vector<const CZorbXmlObject*> categories(m_children.begin(), m_children.end());
  if (reference && m_position == kInsertAfter) std::reverse(categories.begin(), categories.end());

  ErrorCode result = kInsertbarChangeFailed;
  bool first = true;
  for (const CZorbXmlObject* category : categories) {
    if (!cfgxml::HasTag(category, u"category")) break;
    if (first) result = kNoError;
    first = false;

    if (CZorbXmlObject* existing = FindCategory(insertbar, cfgtree::IdOf(category))) {
      // The host's category as it was: the undo leaves it, with its own
      // items.
      hostnode::RememberSubtree(*this, *existing);
      for (const CZorbXmlObject* item : category->m_children) {
        const CString id = cfgtree::IdOf(item);
        if (id.GetLength() == 0) continue;
        CZorbXmlObject* placed = FindItemIn(existing, id, nullptr);
        if (placed) {
          cfgtree::OverwriteRemembered(*this, placed, *item);
        } else {
          placed = item->Clone();
          existing->m_children.push_back(placed);
        }
        AdoptLabel(placed, *item);
      }
      continue;
    }

    CZorbXmlObject* copy = category->Clone();
    for (CZorbXmlObject* child : copy->m_children)
      if (child) AdoptLabel(child, *child);
    if (reference && m_position == kInsertBefore)
      insertbar->InsertObjectBefore(copy, reference);
    else if (reference)
      insertbar->InsertObjectAfter(copy, reference);
    else
      insertbar->m_children.push_back(copy);
  }
  cfgtree::PutEditedIn(
      *this, edited, insertbar,
      [insertbar](const CString& id, CZorbXmlObject** holder) {
        CZorbXmlObject* category = FindCategory(insertbar, id);
        *holder = category ? insertbar : nullptr;
        return category;
      },
      &cfgtree::RootOnly);
  return result;
}

CZorbConfigChange::ErrorCode CZorbInsertbarChangeInsert::UndoChange(const CZorbConfigChanges*,
                                                                    CZorbXmlFile* file,
                                                                    const CZorbXmlFile*) const {
  CZorbXmlObject* insertbar = FindInsertbar(file);
  if (!insertbar) return kNoError;
  for (const CZorbXmlObject* category : m_children) {
    const CString categoryId = cfgtree::IdOf(category);
    if (!cfgxml::HasTag(category, u"category") || categoryId.GetLength() == 0) continue;
    CZorbXmlObject* existing = FindCategory(insertbar, categoryId);
    if (!existing) continue;
    const CZorbXmlObject* host = cfgtree::MergedInto(*this, u"category", categoryId);
    if (!host) {
      // The insert added the category: what it copied goes, whatever it
      // is, and so does the category unless another's items are in it now.
      std::unique_ptr<CZorbHostNode> edited =
          cfgtree::EditedWhole(*category, *insertbar, *existing, &AdoptLabel);
      cfgtree::RemoveAll(*existing, cfgtree::CopiedChildren(*category, *existing, &AdoptLabel));
      if (existing->m_children.empty()) {
        cfgtree::Remove(insertbar, existing);
        hostnode::Remember(*this, edited.release());
      }
      continue;
    }
    // The host's category keeps its own items. The category's own item
    // goes, not one of the host's elsewhere that carries the same id. The
    // category is looked up for each item, as a removal may take it away;
    // one that held nothing when the insert came stays.
    for (const CZorbXmlObject* item : category->m_children) {
      const CString id = cfgtree::IdOf(item);
      if (id.GetLength() == 0 ||
          cfgtree::RestoreItem(*this, *item, insertbar, &FindItemAnywhere, &AdoptLabel))
        continue;
      CZorbXmlObject* holder = FindCategory(insertbar, categoryId);
      if (!host->m_children.empty()) {
        RemoveItem(insertbar, id, holder, item);
        continue;
      }
      CZorbXmlObject* parent = nullptr;
      CZorbXmlObject* own = holder ? FindItemIn(holder, id, &parent) : nullptr;
      if (own && cfgtree::IsPlaced(*own, *item, &AdoptLabel)) cfgtree::Remove(parent, own);
    }
  }
  return kNoError;
}
