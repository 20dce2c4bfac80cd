#include "config/CZorbMenuChangeRemove.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "config/CZorbExtensionMenu.h"
#include "config/CZorbExtensionMenuBar.h"
#include "config/CZorbExtensionMenuItem.h"
#include "config/CZorbExtensionMenuSeparator.h"
#include "config/CZorbExtensionServerFormat.h"
#include "config/CZorbHostNode.h"
#include "config/CZorbMenusXmlFile.h"
#include "config/ConfigXml.h"
#include "config/HostNodeMemory.h"
#include "config/MenuEdits.h"

namespace {

// An item or format is tidied away from a menubar too.
void TidyAny(CZorbXmlObject* container) {
  if (auto* menu = dynamic_cast<CZorbExtensionMenu*>(container)) menu->RemoveExtraSeparators();
}

// What a container held before a removal: each child, with a copy of the
// removed node (its whole subtree) and of every separator, whose
// references the tidying may change.
class Snapshot {
 public:
  Snapshot(CZorbXmlObject& container, const CZorbXmlObject* removed)
      : m_container(container), m_keys(hostnode::ChildKeys(container)) {
    for (CZorbXmlObject* child : container.m_children) {
      Entry entry{child, nullptr, {}};
      if (child == removed) {
        entry.copy.reset(cfgxml::DeepClone(child));
      } else if (auto* separator = dynamic_cast<CZorbExtensionMenuSeparator*>(child)) {
        entry.copy.reset(separator->Clone());
        entry.references = separator->m_references;
      }
      m_entries.push_back(std::move(entry));
    }
  }

  // Remembers in change, with their places and neighbours, the children
  // that are gone and the separators whose references changed. parent
  // names the container (empty for the file's top level).
  void Record(const CZorbXmlObject& change, const CString& parent) {
    const auto& now = m_container.m_children;
    for (size_t index = 0; index < m_entries.size(); ++index) {
      Entry& entry = m_entries[index];
      if (!entry.copy) continue;
      const bool gone = std::find(now.begin(), now.end(), entry.node) == now.end();
      if (!gone) {
        auto* separator = dynamic_cast<CZorbExtensionMenuSeparator*>(entry.node);
        if (!separator || separator->m_references == entry.references) continue;
      }
      auto* record = new CZorbHostNode(entry.copy.release());
      record->m_parent = parent;
      hostnode::NoteNeighbours(*record, m_keys, index);
      record->m_removed = gone;
      hostnode::Remember(change, record);
    }
  }

 private:
  struct Entry {
    CZorbXmlObject* node;  // compared only, never followed once removed
    std::unique_ptr<CZorbXmlObject> copy;
    CZorbTypedList<CString> references;
  };
  CZorbXmlObject& m_container;
  hostnode::Keys m_keys;
  std::vector<Entry> m_entries;
};

// The separator that stayed where the record's one stood: at the place its
// neighbours give, or right before it.
CZorbExtensionMenuSeparator* StayedSeparator(const CZorbHostNode& record,
                                             CZorbXmlObject& container) {
  auto& children = container.m_children;
  const size_t at = hostnode::PlaceAmong(record, hostnode::ChildKeys(container), false);
  for (size_t candidate : {at, at - 1}) {
    if (candidate >= children.size()) continue;
    if (auto* separator = dynamic_cast<CZorbExtensionMenuSeparator*>(
            *std::next(children.begin(), static_cast<std::ptrdiff_t>(candidate))))
      return separator;
  }
  return nullptr;
}

// The node whose children a record's place counts: the file, or the
// menubar or menu with the record's parent id.
CZorbXmlObject* ContainerOf(CZorbMenusXmlFile& file, const CString& parent) {
  if (parent.GetLength() == 0) return &file;
  if (CZorbExtensionMenuBar* menubar = file.FindMenuBar(parent)) return menubar;
  CZorbExtensionMenuBar* menubar = nullptr;
  CZorbExtensionMenu* holder = nullptr;
  return file.FindMenu(parent, menubar, holder);
}

}  // namespace

CZorbMenuChangeRemove::CZorbMenuChangeRemove() = default;

CZorbMenuChangeRemove::CZorbMenuChangeRemove(const CZorbMenuChangeRemove& other)
    : CZorbMenuChange(other), m_id(other.m_id) {}

CZorbMenuChangeRemove::~CZorbMenuChangeRemove() = default;

CZorbXmlObject* CZorbMenuChangeRemove::Clone() const {
  return new CZorbMenuChangeRemove(*this);
}

void CZorbMenuChangeRemove::GetTag(CString& tag) const {
  tag = u"menu-remove";
}

CZorbConfigChange::ErrorCode CZorbMenuChangeRemove::MakeChange(const CZorbConfigChanges*,
                                                               CZorbXmlFile* file,
                                                               const CZorbXmlFile*) const {
  auto* menus = dynamic_cast<CZorbMenusXmlFile*>(file);
  if (!menus) return kNoError;

  CZorbExtensionMenuBar* menubar = nullptr;
  CZorbExtensionMenu* parent = nullptr;
  CZorbXmlObject* node = menus->FindMenuBar(m_id);
  // A menu at the file's top level, outside every menubar, is taken out of
  // the file like any other.
  bool isMenu = false;
  if (!node) {
    node = menus->FindMenu(m_id, menubar, parent);
    isMenu = node != nullptr;
  }
  if (!node) node = menus->FindMenuItem(m_id, menubar, parent);
  if (!node) node = menus->FindFormat(m_id, menubar, parent);
  CZorbXmlObject* container = node ? menus->FindContainer(node) : nullptr;
  // What went with the extension that put it in stays known as that one's.
  if (!container && hostnode::TookOutOthers(*this)) return kNoError;
  hostnode::Forget(*this);
  if (!container) return kNoError;

  // The undo finds the container again by its id.
  const CString parentId = container == menus ? CString() : hostnode::IdOf(*container);
  const bool findable = container == menus || parentId.GetLength() > 0;
  Snapshot before(*container, node);
  menuedit::Remove(*menus, node);
  if (container != menus) {
    if (isMenu)
      menuedit::TidyMenu(container);
    else
      TidyAny(container);
  }
  if (findable) before.Record(*this, parentId);
  return kNoError;
}

CZorbConfigChange::ErrorCode CZorbMenuChangeRemove::UndoChange(const CZorbConfigChanges*,
                                                               CZorbXmlFile* file,
                                                               const CZorbXmlFile*) const {
  auto* menus = dynamic_cast<CZorbMenusXmlFile*>(file);
  if (!menus) return kNoError;
  std::vector<const CZorbHostNode*> records;
  for (const CZorbXmlObject* child : m_children)
    if (auto* record = dynamic_cast<const CZorbHostNode*>(child);
        record && record->Node() && record->Index() >= 0)
      records.push_back(record);
  if (records.empty()) return kNoError;
  CZorbXmlObject* container = ContainerOf(*menus, records.front()->m_parent);
  if (!container) return kNoError;
  // Each goes back between its neighbours, the last place first, so that
  // the ones after it are back when it looks for them.
  std::stable_sort(
      records.begin(), records.end(),
      [](const CZorbHostNode* a, const CZorbHostNode* b) { return a->Index() > b->Index(); });
  bool restored = false;
  for (const CZorbHostNode* record : records) {
    if (record->m_removed) {
      restored |= hostnode::PutBack(*record, *container);
    } else if (auto* original = dynamic_cast<const CZorbExtensionMenuSeparator*>(record->Node())) {
      if (CZorbExtensionMenuSeparator* separator = StayedSeparator(*record, *container))
        separator->m_references = original->m_references;
    }
  }
  if (restored) hostnode::Forget(*this);
  return kNoError;
}
