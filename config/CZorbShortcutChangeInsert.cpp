#include "config/CZorbShortcutChangeInsert.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "config/CZorbExtensionShortcut.h"
#include "config/CZorbExtensionShortcutList.h"
#include "config/CZorbHostNode.h"
#include "config/CZorbMenusXmlFile.h"
#include "config/ConfigXml.h"
#include "config/HostNodeMemory.h"
#include "config/MenuEdits.h"

namespace {

CZorbXmlComment* CommentCopy(const CZorbXmlComment& comment) {
  return new CZorbXmlComment(cfgxml::CommentText(comment.m_comment).Get());
}

// Adds a copy of shortcut to list, or merges it into the list's shortcut
// with the same id, which change remembers as it was.
void AddShortcut(const CZorbXmlObject& change, CZorbExtensionShortcutList* list,
                 const CZorbExtensionShortcut* shortcut) {
  if (CZorbExtensionShortcut* existing = list->FindShortcut(shortcut->m_id)) {
    hostnode::RememberAttributes(change, *existing);
    existing->Merge(shortcut);
  } else if (CZorbXmlObject* copy = shortcut->Clone()) {
    list->m_children.push_back(copy);
  }
}

// The shortcuts and comments of node (a change, or a list it brings) go
// into list.
void AddContent(const CZorbXmlObject& change, CZorbExtensionShortcutList* list,
                const CZorbXmlObject& node) {
  for (const CZorbXmlObject* child : node.m_children) {
    if (auto* shortcut = dynamic_cast<const CZorbExtensionShortcut*>(child))
      AddShortcut(change, list, shortcut);
    else if (auto* comment = dynamic_cast<const CZorbXmlComment*>(child))
      list->m_children.push_back(CommentCopy(*comment));
  }
}

// A list the change added goes once it holds nothing but comments.
void RemoveIfEmpty(CZorbMenusXmlFile& file, CZorbExtensionShortcutList* list) {
  if (list && !list->ContainsNonComments()) menuedit::Remove(file, list);
}

}  // namespace

CZorbShortcutChangeInsert::CZorbShortcutChangeInsert() = default;

CZorbShortcutChangeInsert::CZorbShortcutChangeInsert(const CZorbShortcutChangeInsert& other)
    : CZorbShortcutChange(other), m_listId(other.m_listId) {}

CZorbShortcutChangeInsert::~CZorbShortcutChangeInsert() = default;

CZorbXmlObject* CZorbShortcutChangeInsert::Clone() const {
  return new CZorbShortcutChangeInsert(*this);
}

void CZorbShortcutChangeInsert::GetTag(CString& tag) const {
  tag = u"shortcut-insert";
}

CZorbConfigChange::ErrorCode CZorbShortcutChangeInsert::MakeChange(const CZorbConfigChanges*,
                                                                   CZorbXmlFile* file,
                                                                   const CZorbXmlFile*) const {
  auto* menus = dynamic_cast<CZorbMenusXmlFile*>(file);
  if (!menus) return kMenuChangeFailed;
  // Its own shortcuts as the person left them go in as they stood.
  const std::vector<std::unique_ptr<CZorbHostNode>> edited = hostnode::TakeOwn(*this);
  hostnode::Forget(*this);
  const ErrorCode code = Insert(*menus);
  if (code != kNoError) return code;
  for (const auto& record : edited) {
    auto* node = dynamic_cast<const CZorbExtensionShortcut*>(record->Node());
    CZorbExtensionShortcutList* list =
        node ? menus->FindShortcutList(m_listId.GetLength() > 0 ? m_listId : record->m_parent)
             : nullptr;
    CZorbExtensionShortcut* placed = list ? list->FindShortcut(node->m_id) : nullptr;
    // One merged into a shortcut of the host's is not its own.
    if (!placed || hostnode::Find(*this, *placed)) continue;
    auto& children = list->m_children;
    children.erase(std::find(children.begin(), children.end(), placed));
    delete placed;
    const size_t at = hostnode::PlaceAmong(*record, hostnode::ChildKeys(*list), false);
    children.insert(std::next(children.begin(), static_cast<std::ptrdiff_t>(at)),
                    cfgxml::DeepClone(node));
  }
  return code;
}

CZorbConfigChange::ErrorCode CZorbShortcutChangeInsert::Insert(CZorbMenusXmlFile& file) const {
  CZorbMenusXmlFile* const menus = &file;
  if (m_listId.GetLength() == 0) {
    // Lists and comments go to the end of the file, the last child first; a
    // list whose id the file already has is merged into that one. (The
    // children are taken first: the change adds what it remembers to them.)
    const std::vector<const CZorbXmlObject*> children(m_children.begin(), m_children.end());
    std::map<const CZorbXmlObject*, CZorbExtensionShortcutList*> placed;
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      if (auto* comment = dynamic_cast<const CZorbXmlComment*>(*child)) {
        menus->m_children.push_back(CommentCopy(*comment));
      } else if (auto* list = dynamic_cast<const CZorbExtensionShortcutList*>(*child)) {
        CZorbExtensionShortcutList* target = menus->FindShortcutList(list->m_id);
        if (target) {
          hostnode::RememberAttributes(*this, *target);
          target->Merge(list);
        } else {
          target = new CZorbExtensionShortcutList(list);
          menus->m_children.push_back(target);
        }
        AddContent(*this, target, *list);
        placed[list] = target;
      }
    }
    // A description may also write a list's shortcuts after it, side by
    // side in the change: they go into that list.
    CZorbExtensionShortcutList* current = nullptr;
    for (const CZorbXmlObject* child : children) {
      if (auto* list = dynamic_cast<const CZorbExtensionShortcutList*>(child))
        current = placed[list];
      else if (auto* shortcut = dynamic_cast<const CZorbExtensionShortcut*>(child);
               shortcut && current)
        AddShortcut(*this, current, shortcut);
    }
    return kNoError;
  }

  CZorbExtensionShortcutList* list = menus->FindShortcutList(m_listId);
  if (!list) return kShortcutListMissing;
  const std::vector<const CZorbXmlObject*> children(m_children.begin(), m_children.end());
  for (const CZorbXmlObject* child : children) {
    if (auto* shortcut = dynamic_cast<const CZorbExtensionShortcut*>(child))
      AddShortcut(*this, list, shortcut);
    else if (auto* comment = dynamic_cast<const CZorbXmlComment*>(child))
      list->m_children.push_back(CommentCopy(*comment));
  }
  return kNoError;
}

CZorbConfigChange::ErrorCode CZorbShortcutChangeInsert::UndoChange(const CZorbConfigChanges*,
                                                                   CZorbXmlFile* file,
                                                                   const CZorbXmlFile*) const {
  auto* menus = dynamic_cast<CZorbMenusXmlFile*>(file);
  if (!menus) return kNoError;

  // The host's own lists stay, also when the undo empties them.
  const auto ours = [&](const CZorbExtensionShortcutList* list) {
    return list && m_listId.GetLength() == 0 && !hostnode::Find(*this, *list);
  };
  // A shortcut the insert merged into gets its attributes back; one it
  // added goes. Either only in the list it went to, and only while it is
  // as the insert left it: a namesake is another's.
  const auto undoShortcut = [&](const CZorbExtensionShortcut& shortcut,
                                CZorbExtensionShortcutList* list) {
    if (!list) return;
    auto* original = dynamic_cast<const CZorbExtensionShortcut*>(hostnode::Find(*this, shortcut));
    std::unique_ptr<CZorbXmlObject> put(original ? original->Clone() : shortcut.Clone());
    if (original) static_cast<CZorbExtensionShortcut*>(put.get())->Merge(&shortcut);
    auto* found = dynamic_cast<CZorbExtensionShortcut*>(menuedit::FindPut({list}, *put, false));
    // Its own shortcut in that list, whatever the person changed in it: it
    // goes, and the next apply puts it in as the person left it.
    if (!found && !original) {
      found = list->FindShortcut(shortcut.m_id);
      if (found) hostnode::RememberOwn(*this, *list, *found);
    }
    if (!found) return;
    if (original) {
      found->Merge(original);
      return;
    }
    menuedit::Remove(*menus, found);
    if (ours(list)) RemoveIfEmpty(*menus, list);
  };
  const auto undoComment = [&](const CZorbXmlComment& comment, CZorbXmlObject* holder) {
    if (!holder) return;
    for (CZorbXmlObject* node : holder->m_children)
      if (auto* found = dynamic_cast<CZorbXmlComment*>(node);
          found && cfgxml::SameComment(found->m_comment, comment.m_comment)) {
        menuedit::Remove(*menus, found);
        if (auto* list = dynamic_cast<CZorbExtensionShortcutList*>(holder); ours(list))
          RemoveIfEmpty(*menus, list);
        return;
      }
  };

  // Where each child went, as MakeChange put it.
  CZorbExtensionShortcutList* current =
      m_listId.GetLength() > 0 ? menus->FindShortcutList(m_listId) : nullptr;
  for (const CZorbXmlObject* child : m_children) {
    if (auto* list = dynamic_cast<const CZorbExtensionShortcutList*>(child)) {
      if (m_listId.GetLength() > 0) continue;
      CZorbExtensionShortcutList* found = menus->FindShortcutList(list->m_id);
      current = found;
      for (const CZorbXmlObject* inner : list->m_children) {
        if (auto* shortcut = dynamic_cast<const CZorbExtensionShortcut*>(inner))
          undoShortcut(*shortcut, found);
        else if (auto* comment = dynamic_cast<const CZorbXmlComment*>(inner))
          undoComment(*comment, found);
      }
      found = menus->FindShortcutList(list->m_id);
      if (auto* original =
              dynamic_cast<const CZorbExtensionShortcutList*>(hostnode::Find(*this, *list))) {
        if (found) found->Merge(original);
      } else {
        RemoveIfEmpty(*menus, found);
      }
    } else if (auto* shortcut = dynamic_cast<const CZorbExtensionShortcut*>(child)) {
      undoShortcut(*shortcut, current);
    } else if (auto* comment = dynamic_cast<const CZorbXmlComment*>(child)) {
      undoComment(*comment, m_listId.GetLength() > 0 ? static_cast<CZorbXmlObject*>(current)
                                                     : static_cast<CZorbXmlObject*>(menus));
    }
  }
  return kNoError;
}

bool CZorbShortcutChangeInsert::DescribeMissingPlace(const CZorbConfigChanges*, CZorbXmlFile*,
                                                     MissingPlace& out) const {
  out.place = Quoted(m_listId);
  out.alternative.Empty();
  out.placed.Empty();
  return true;
}
