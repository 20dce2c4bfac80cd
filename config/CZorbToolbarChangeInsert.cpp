#include "config/CZorbToolbarChangeInsert.h"

#include <memory>
#include <vector>

#include "config/CZorbHostNode.h"
#include "config/ConfigTreeEdit.h"
#include "config/ConfigXml.h"
#include "config/HostNodeMemory.h"

CZorbToolbarChangeInsert::CZorbToolbarChangeInsert() {
  m_tag = u"toolbar-insert";
}

CZorbToolbarChangeInsert::~CZorbToolbarChangeInsert() = default;

CZorbXmlObject* CZorbToolbarChangeInsert::Clone() const {
  return new CZorbToolbarChangeInsert(*this);
}

void CZorbToolbarChangeInsert::GetTag(CString& tag) const {
  tag = u"toolbar-insert";
}

void CZorbToolbarChangeInsert::BuildXml(int level, CString& out) const {
  CString attributes;
  AppendLocaleAttribute(attributes);
  cfgtree::BuildChangeXml(*this, attributes, true, level, out);
}

CZorbConfigChange::ErrorCode CZorbToolbarChangeInsert::MakeChange(const CZorbConfigChanges*,
                                                                  CZorbXmlFile* file,
                                                                  const CZorbXmlFile*) const {
  CZorbXmlObject* toolbarset = FindToolbarSet(file);
  if (!toolbarset) return kToolbarChangeFailed;
  // Its own toolbars as the person left them go in as they stood.
  const std::vector<std::unique_ptr<CZorbHostNode>> edited = hostnode::TakeOwn(*this);
  hostnode::Forget(*this);
  bool handled = false;
  for (const CZorbXmlObject* toolbar : m_children) {
    if (!cfgxml::HasTag(toolbar, u"toolbar")) continue;
    handled = true;
    CZorbXmlObject* existing = FindToolbar(toolbarset, cfgtree::IdOf(toolbar));
    if (!existing) {
      toolbarset->m_children.push_back(toolbar->Clone());
      continue;
    }
    // The host's toolbar as it was: the undo leaves it, with its own items.
    hostnode::RememberSubtree(*this, *existing);
    for (const CZorbXmlObject* item : toolbar->m_children) {
      const CString id = cfgtree::IdOf(item);
      if (id.GetLength() == 0) continue;
      if (CZorbXmlObject* old = cfgtree::FindChild(existing, nullptr, id))
        cfgtree::OverwriteRemembered(*this, old, *item);
      else
        existing->m_children.push_back(item->Clone());
    }
  }
  cfgtree::PutEditedIn(
      *this, edited, toolbarset,
      [toolbarset](const CString& id, CZorbXmlObject** holder) {
        CZorbXmlObject* toolbar = FindToolbar(toolbarset, id);
        *holder = toolbar ? toolbarset : nullptr;
        return toolbar;
      },
      &cfgtree::RootOnly);
  return handled ? kNoError : kToolbarChangeFailed;
}

CZorbConfigChange::ErrorCode CZorbToolbarChangeInsert::UndoChange(const CZorbConfigChanges*,
                                                                  CZorbXmlFile* file,
                                                                  const CZorbXmlFile*) const {
  CZorbXmlObject* toolbarset = FindToolbarSet(file);
  if (!toolbarset) return kNoError;
  for (const CZorbXmlObject* toolbar : m_children) {
    if (!cfgxml::HasTag(toolbar, u"toolbar")) continue;
    const CString id = cfgtree::IdOf(toolbar);
    if (id.GetLength() == 0) continue;
    CZorbXmlObject* existing = FindToolbar(toolbarset, id);
    if (!existing) continue;
    const CZorbXmlObject* host = cfgtree::MergedInto(*this, u"toolbar", id);
    if (!host) {
      // The insert added the toolbar: what it copied goes, whatever it is,
      // and so does the toolbar unless another's items are in it now.
      std::unique_ptr<CZorbHostNode> edited =
          cfgtree::EditedWhole(*toolbar, *toolbarset, *existing, nullptr);
      cfgtree::RemoveAll(*existing, cfgtree::CopiedChildren(*toolbar, *existing, nullptr));
      if (existing->m_children.empty()) {
        cfgtree::Remove(toolbarset, existing);
        hostnode::Remember(*this, edited.release());
      }
      continue;
    }
    // The host's toolbar keeps its own items. The toolbar's own item goes,
    // not one of the host's elsewhere that carries the same id.
    for (const CZorbXmlObject* item : toolbar->m_children)
      if (cfgtree::IdOf(item).GetLength() > 0 &&
          !cfgtree::RestoreItem(*this, *item, toolbarset, &FindItemAnywhere))
        RemoveItem(toolbarset, cfgtree::IdOf(item), existing, item);
    // The toolbar stays, also when this leaves it empty: the undos of the
    // others that took its items out put them back into it.
  }
  return kNoError;
}
