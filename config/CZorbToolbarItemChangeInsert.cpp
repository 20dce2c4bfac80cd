/*
 * Applies the toolbar-item-insert change. MakeChange finds the place from m_position and m_id:
 * before or after an existing item, or at the start or end of a toolbar. Failing that, it uses the
 * toolbar named by m_toolbarId, then the Miscellaneous toolbar, creating it if needed, and reports
 * kPlacedInFallbackToolbar. UndoChange repeats the same look-up, removes what was placed, restores
 * or removes each item by id, and drops a fallback toolbar left empty.
 */
#include "config/CZorbToolbarItemChangeInsert.h"

#include <memory>
#include <vector>

#include "config/CZorbHostNode.h"
#include "config/ConfigTreeEdit.h"
#include "config/ConfigXml.h"
#include "config/HostNodeMemory.h"
#include "foundation/MessageIds.h"

namespace {

CZorbXmlObject* ToolbarHolding(CZorbXmlObject* toolbarset, const CString& id) {
  return CZorbToolbarChange::FindToolbar(toolbarset, id);
}

// Wraps FindItem as a Locate callback that searches every toolbar and reports the holding toolbar
// through the out parameter.
cfgtree::Locate ToolbarItemIn(const CZorbXmlObject* toolbarset) {
  return [toolbarset](const CString& id, CZorbXmlObject** toolbar) {
    return CZorbToolbarChange::FindItem(toolbarset, id, toolbar);
  };
}

}  // namespace

CZorbToolbarItemChangeInsert::CZorbToolbarItemChangeInsert() {
  m_tag = u"toolbar-item-insert";
}

CZorbToolbarItemChangeInsert::~CZorbToolbarItemChangeInsert() = default;

CZorbXmlObject* CZorbToolbarItemChangeInsert::Clone() const {
  return new CZorbToolbarItemChangeInsert(*this);
}

void CZorbToolbarItemChangeInsert::GetTag(CString& tag) const {
  tag = u"toolbar-item-insert";
}

void CZorbToolbarItemChangeInsert::BuildXml(int level, CString& out) const {
  CString attributes;
  cfgxml::AppendAttributeAlways(attributes, cfgxml::PositionName(m_position), m_id);
  cfgxml::AppendAttribute(attributes, u"toolbar", m_toolbarId);
  AppendLocaleAttribute(attributes);
  cfgtree::BuildChangeXml(*this, attributes, true, level, out);
}

CZorbConfigChange::ErrorCode CZorbToolbarItemChangeInsert::MakeChange(const CZorbConfigChanges*,
                                                                      CZorbXmlFile* file,
                                                                      const CZorbXmlFile*) const {
  CZorbXmlObject* toolbarset = FindToolbarSet(file);
  if (!toolbarset) return kToolbarChangeFailed;
  // Its own items as the person left them go in as they stood.
  const std::vector<std::unique_ptr<CZorbHostNode>> edited = hostnode::TakeOwn(*this);
  hostnode::Forget(*this);

  int32_t kind = m_position;
  CZorbXmlObject* toolbar = nullptr;
  CZorbXmlObject* reference = nullptr;
  // For before or after, m_id names the reference item, whose toolbar is found with it; for
  // prepend or append, m_id names the toolbar itself.
  if (kind == kInsertBefore || kind == kInsertAfter) {
    reference = FindItem(toolbarset, m_id, &toolbar);
    // A missing reference item with m_toolbarId set switches to appending to that toolbar; if that
    // toolbar is missing too, the fallback below takes over.
    if (!reference && m_toolbarId.GetLength() > 0) {
      toolbar = FindToolbar(toolbarset, m_toolbarId);
      kind = kAppendTo;
    }
  } else if (kind == kPrependTo || kind == kAppendTo) {
    toolbar = FindToolbar(toolbarset, m_id);
  }

  ErrorCode result = kNoError;
  // Also reached when the position is none of the four kinds, since toolbar then stays null.
  if (!toolbar) {
    toolbar = FindToolbar(toolbarset, CString(kMiscellaneousToolbarId));
    // One that stood there already stays after the undo.
    if (toolbar) hostnode::RememberSubtree(*this, *toolbar);
    if (!toolbar) {
      // The new toolbar belongs to the toolbarset once pushed; its label starts as the English
      // text before LoadString is applied with kMiscMenuName.
      toolbar = new CZorbXmlObject(u"toolbar");
      toolbar->SetAttribute(u"id", kMiscellaneousToolbarId);
      CString label(u"Miscellaneous");
      label.LoadString(msg::kMiscMenuName);
      toolbar->SetAttribute(u"label", label);
      toolbarset->m_children.push_back(toolbar);
    }
    kind = kAppendTo;
    reference = nullptr;
    result = kPlacedInFallbackToolbar;
  }

  cfgtree::PlaceItems(*this, kind, toolbarset, toolbar, reference, &FindItemAnywhere, nullptr);
  cfgtree::PutEditedIn(*this, edited, toolbarset, ToolbarItemIn(toolbarset), &ToolbarHolding);
  return result;
}

CZorbConfigChange::ErrorCode CZorbToolbarItemChangeInsert::UndoChange(const CZorbConfigChanges*,
                                                                      CZorbXmlFile* file,
                                                                      const CZorbXmlFile*) const {
  CZorbXmlObject* toolbarset = FindToolbarSet(file);
  if (!toolbarset) return kNoError;
  // Where the items went, found as MakeChange found it.
  int32_t kind = m_position;
  CZorbXmlObject* toolbar = nullptr;
  CZorbXmlObject* reference = nullptr;
  if (kind == kInsertBefore || kind == kInsertAfter) {
    reference = FindItem(toolbarset, m_id, &toolbar);
    if (!reference && m_toolbarId.GetLength() > 0) {
      toolbar = FindToolbar(toolbarset, m_toolbarId);
      kind = kAppendTo;
    }
  } else if (kind == kPrependTo || kind == kAppendTo) {
    toolbar = FindToolbar(toolbarset, m_id);
  }
  const CString misc(kMiscellaneousToolbarId);
  // fellBack records that the Miscellaneous toolbar was the target, which alone lets it be removed
  // below.
  const bool fellBack = !toolbar;
  if (fellBack) {
    toolbar = FindToolbar(toolbarset, misc);
    kind = kAppendTo;
    reference = nullptr;
  }
  // What it put there without an id (a separator, an element copied as it
  // stood) goes too.
  if (toolbar)
    cfgtree::RemoveAll(*toolbar,
                       cfgtree::PlacedWithoutId(*this, kind, *toolbar, reference, nullptr));
  // Host nodes are skipped. An item with an id is restored when RestoreItem succeeds; otherwise a
  // matching copy is removed; failing both, an edited copy is taken out.
  for (const CZorbXmlObject* item : m_children)
    if (!dynamic_cast<const CZorbHostNode*>(item) && cfgtree::IdOf(item).GetLength() > 0 &&
        !cfgtree::RestoreItem(*this, *item, toolbarset, &FindItemAnywhere) &&
        !RemoveItem(toolbarset, cfgtree::IdOf(item), nullptr, item))
      (void)cfgtree::TakeOutEdited(*this, *item, ToolbarItemIn(toolbarset), nullptr);
  // The fallback toolbar it made goes once it is empty.
  CZorbXmlObject* fallback = fellBack ? FindToolbar(toolbarset, misc) : nullptr;
  // The fallback goes only when it is empty and MergedInto finds no host toolbar with that id, so
  // a Miscellaneous toolbar that stood before stays.
  if (fallback && fallback->m_children.empty() && !cfgtree::MergedInto(*this, u"toolbar", misc))
    cfgtree::Remove(toolbarset, fallback);
  return kNoError;
}

bool CZorbToolbarItemChangeInsert::DescribeMissingPlace(const CZorbConfigChanges*,
                                                        CZorbXmlFile* file,
                                                        MissingPlace& out) const {
  // place always names m_id; alternative is set only for a before or after insert that has
  // m_toolbarId.
  out.place = Quoted(m_id);
  out.alternative.Empty();
  if ((m_position == kInsertBefore || m_position == kInsertAfter) && m_toolbarId.GetLength() > 0)
    out.alternative = Quoted(m_toolbarId);
  const CString misc(kMiscellaneousToolbarId);
  const CZorbXmlObject* toolbar = FindToolbar(FindToolbarSet(file), misc);
  CString label;
  // The label falls back to the id when the toolbar, its label attribute or the label text is
  // missing, so with no Miscellaneous toolbar the quoted Miscellaneous_Toolbar is reported.
  if (!toolbar || !toolbar->GetAttribute(u"label", label) || label.GetLength() == 0) label = misc;
  out.placed = Quoted(label);
  return true;
}
