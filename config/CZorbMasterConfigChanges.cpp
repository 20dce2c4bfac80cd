/*
 * Supplies the settings of the host's menus file and builds the last-resort menu that
 * CZorbMenuChangeInsert::Insert uses when a target is missing and no menu with the last-resort id
 * exists. CreateLastResortObject finds or makes the commands menu, then adds the miscellaneous
 * menu and a separator that references it.
 */
#include "config/CZorbMasterConfigChanges.h"

#include "config/CZorbExtensionMenu.h"
#include "config/CZorbExtensionMenuBar.h"
#include "config/CZorbExtensionMenuItem.h"
#include "config/CZorbExtensionMenuSeparator.h"
#include "config/CZorbMenusXmlFile.h"
#include "foundation/MessageIds.h"

namespace {

// The commands id is both the last-resort append-to id and the menu made before Help when the file
// lacks it.
constexpr char16_t kCommandsMenuId[] = u"LWMenu_Commands";
constexpr char16_t kMiscMenuId[] = u"LWMenu_Commands_Misc";
constexpr char16_t kHelpMenuId[] = u"LWMenu_Help";
constexpr char16_t kGetMoreCommandsId[] = u"LWMenu_Commands_GetMoreCommands";

// A menu named by the string table; the fallback stands when the table has
// no text for the id.
CZorbExtensionMenu* NewMenu(const char16_t* id, unsigned int nameId, const char16_t* fallback) {
  auto* menu = new CZorbExtensionMenu();
  menu->m_id = id;
  menu->m_name = fallback;
  menu->m_name.LoadString(nameId);
  return menu;
}

}  // namespace

CZorbMasterConfigChanges::CZorbMasterConfigChanges() = default;

// The class has no fields of its own, so copying the base is the whole copy.
CZorbMasterConfigChanges::CZorbMasterConfigChanges(const CZorbMasterConfigChanges& other)
    : CZorbConfigChanges(other) {}

CZorbMasterConfigChanges::~CZorbMasterConfigChanges() = default;

CZorbXmlObject* CZorbMasterConfigChanges::Clone() const {
  return new CZorbMasterConfigChanges(*this);
}

void CZorbMasterConfigChanges::GetTag(CString& tag) const {
  tag = u"configuration-changes";
}

// The exists flag is ignored: a new menus file is returned either way.
CZorbXmlFile* CZorbMasterConfigChanges::CreateConfigFile(bool) const {
  return new CZorbMenusXmlFile();
}

void CZorbMasterConfigChanges::GetFolder(CString& folder) const {
  folder = u"Menus";
}

void CZorbMasterConfigChanges::GetFileName(CString& name) const {
  name = u"Menus.xml";
}

bool CZorbMasterConfigChanges::UseReferenceFile() const {
  return true;
}

void CZorbMasterConfigChanges::GetLastResortAppendToID(CString& id) const {
  id = kCommandsMenuId;
}

bool CZorbMasterConfigChanges::GetLastResortId(CString& id) const {
  id = kMiscMenuId;
  return true;
}

CZorbXmlObject* CZorbMasterConfigChanges::CreateLastResortObject(CZorbXmlFile* file) const {
  auto* menus = dynamic_cast<CZorbMenusXmlFile*>(file);
  if (!menus) return nullptr;

  CZorbExtensionMenuBar* menubar = nullptr;
  CZorbExtensionMenu* parent = nullptr;
  // menubar and parent are out values; the Help lookup below reuses them, so they then describe
  // Help's place.
  CZorbExtensionMenu* commands = menus->FindMenu(kCommandsMenuId, menubar, parent);
  if (!commands) {
    CZorbExtensionMenu* help = menus->FindMenu(kHelpMenuId, menubar, parent);
    // A Help menu for which no menubar is reported also gives null.
    if (!help || !menubar) return nullptr;
    // Before the Help menu, in whatever holds it.
    CZorbXmlObject* container = parent ? static_cast<CZorbXmlObject*>(parent) : menubar;
    commands = NewMenu(kCommandsMenuId, msg::kCommandsMenuName, u"Commands");
    container->InsertObjectBefore(commands, help);
  }

  // A new miscellaneous menu is made on every call, so the caller asks for it only after FindMenu
  // found none.
  CZorbExtensionMenu* misc = NewMenu(kMiscMenuId, msg::kMiscMenuName, u"Miscellaneous");
  // The separator belongs to the new menu (a separator without references
  // would be the host's): it goes when the emptied menu goes.
  auto* separator = new CZorbExtensionMenuSeparator();
  separator->AddReference(kMiscMenuId);
  CZorbExtensionMenu* itemParent = nullptr;
  if (CZorbExtensionMenuItem* item = commands->FindMenuItem(kGetMoreCommandsId, itemParent)) {
    // The item, the separator, the new menu.
    itemParent->InsertObjectAfter(misc, item);
    itemParent->InsertObjectAfter(separator, item);
  } else {
    // Without that item the separator and then the menu go to the end of the commands menu.
    commands->m_children.push_back(separator);
    commands->m_children.push_back(misc);
  }
  return misc;
}
