#include "config/CZorbShortcutChangeRemove.h"

#include "config/CZorbExtensionShortcut.h"
#include "config/CZorbExtensionShortcutList.h"
#include "config/CZorbHostNode.h"
#include "config/CZorbMenusXmlFile.h"
#include "config/ConfigXml.h"
#include "config/HostNodeMemory.h"
#include "config/MenuEdits.h"

namespace {

// A removal's record names the list that held the shortcut; an empty name
// is the file's top level.
CZorbXmlObject* HolderOf(CZorbMenusXmlFile& file, const CString& id) {
  if (id.GetLength() == 0) return &file;
  return file.FindShortcutList(id);
}

}  // namespace

CZorbShortcutChangeRemove::CZorbShortcutChangeRemove() = default;

CZorbShortcutChangeRemove::CZorbShortcutChangeRemove(const CZorbShortcutChangeRemove& other)
    : CZorbShortcutChange(other), m_id(other.m_id) {}

CZorbShortcutChangeRemove::~CZorbShortcutChangeRemove() = default;

CZorbXmlObject* CZorbShortcutChangeRemove::Clone() const {
  return new CZorbShortcutChangeRemove(*this);
}

void CZorbShortcutChangeRemove::GetTag(CString& tag) const {
  tag = u"shortcut-remove";
}

CZorbConfigChange::ErrorCode CZorbShortcutChangeRemove::MakeChange(const CZorbConfigChanges*,
                                                                   CZorbXmlFile* file,
                                                                   const CZorbXmlFile*) const {
  auto* menus = dynamic_cast<CZorbMenusXmlFile*>(file);
  if (!menus) return kNoError;
  if (CZorbExtensionShortcutList* list = menus->FindShortcutList(m_id)) {
    hostnode::Forget(*this);
    hostnode::TakeOut(*this, *menus, list, CString());
    return kNoError;
  }
  CZorbExtensionShortcutList* list = nullptr;
  CZorbExtensionShortcut* shortcut = menus->FindShortcut(m_id, list);
  // What went with the extension that put it in stays known as that one's.
  if ((!shortcut || !list) && hostnode::TookOutOthers(*this)) return kNoError;
  hostnode::Forget(*this);
  if (!shortcut || !list) return kNoError;
  // A list without an id could not be found again: its shortcut goes as
  // before, and stays gone.
  if (list->m_id.GetLength() > 0)
    hostnode::TakeOut(*this, *list, shortcut, list->m_id);
  else
    menuedit::Remove(*menus, shortcut);
  return kNoError;
}

CZorbConfigChange::ErrorCode CZorbShortcutChangeRemove::UndoChange(const CZorbConfigChanges*,
                                                                   CZorbXmlFile* file,
                                                                   const CZorbXmlFile*) const {
  auto* menus = dynamic_cast<CZorbMenusXmlFile*>(file);
  if (!menus) return kNoError;
  for (const CZorbHostNode* record : hostnode::TakenOut(*this))
    if (CZorbXmlObject* holder = HolderOf(*menus, record->m_parent))
      hostnode::PutBack(*record, *holder);
  return kNoError;
}
