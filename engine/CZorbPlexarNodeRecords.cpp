// The records of host nodes that extensions' changes keep in their store's
// copies: written again when an enable remembered the host's nodes anew,
// and when a removal takes from other extensions' records the nodes that
// were the removed one's.
#include <memory>
#include <string>
#include <vector>

#include "config/CZorbConfigChanges.h"
#include "config/CZorbHelpChanges.h"
#include "config/HostNodeMemory.h"
#include "engine/CZorbPlexar.h"
#include "engine/CZorbPlexarRemoveRun.h"
#include "engine/InstallRecord.h"
#include "engine/InstallRecordIndex.h"
#include "extension/CZorbExtension.h"
#include "foundation/CZorbDateTime.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "platform/os/FileSystem.h"
#include "products/CZorbProduct.h"
#include "transaction/CInstallGuardedChange.h"
#include "transaction/CZorbBusyFileHelper.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;

namespace {

using logging::Log;

// Gives the sets of to the records of the sets at their places in from;
// false, changing nothing, when the two hold other sets or changes.
template <class Set>
bool TakeSetRecords(const CZorbTypedVector<Set*>& from, CZorbTypedVector<Set*>& to) {
  if (from.size() != to.size()) return false;
  for (size_t i = 0; i < from.size(); ++i) {
    if (from[i] == nullptr || to[i] == nullptr) return false;
    CString path, otherPath;
    from[i]->GetPath(path);
    to[i]->GetPath(otherPath);
    if (path.CompareNoCase(otherPath.Get()) != 0 ||
        from[i]->m_children.size() != to[i]->m_children.size())
      return false;
  }
  for (size_t i = 0; i < from.size(); ++i)
    if (!hostnode::TakeRecords(*from[i], *to[i])) return false;
  return true;
}

// Has the changes of sets forget what owner, whose sets for the same host
// files are removedSets, put in; true when they forgot something.
template <class Sets, class RemovedSets>
bool ForgetOwned(const CString& owner, const Sets& sets, const RemovedSets& removedSets) {
  bool forgot = false;
  for (const auto* set : sets) {
    if (set == nullptr) continue;
    CString path;
    set->GetPath(path);
    std::vector<const CZorbXmlObject*> removed;
    for (const auto* mine : removedSets) {
      CString minePath;
      if (mine != nullptr) mine->GetPath(minePath);
      if (mine != nullptr && minePath.CompareNoCase(path.Get()) == 0) removed.push_back(mine);
    }
    for (const CZorbXmlObject* change : set->m_children)
      if (change != nullptr) forgot |= hostnode::ForgetOwnedBy(*change, owner, removed);
  }
  return forgot;
}

}  // namespace

CString CZorbPlexar::NodeRecordsOf(const CZorbExtension& extension) {
  CString text;
  for (const CZorbConfigChanges* set : extension.m_configChanges)
    if (set != nullptr) text += hostnode::RecordsOf(*set);
  for (const CZorbHelpChanges* set : extension.m_helpChanges)
    if (set != nullptr) text += hostnode::RecordsOf(*set);
  return text;
}

bool CZorbPlexar::WriteNodeRecords(const CZorbExtension& extension, const CString& copy,
                                   CString& failure) {
  if (KindOf(copy) != Kind::kFile) return true;
  // The copy as it stands, with only the records changed: what else the
  // list holds of the extension (its state, what the host made of it) is
  // not the copy's.
  auto stored = std::make_shared<CZorbExtension>();
  if (stored->LoadWithLoadResourceFlagAndCheck(copy, true, nullptr, nullptr) != 0 ||
      !TakeSetRecords(extension.m_configChanges, stored->m_configChanges) ||
      !TakeSetRecords(extension.m_helpChanges, stored->m_helpChanges)) {
    Log(Logger::kError, u"The records of host nodes were not written into " + ToU16(copy),
        __LINE__);
    return true;
  }
  stored->m_writePackageType = true;
  CZorbDateTime dated;
  const bool hasDate = CZorbOS::GetFileDateTime(copy, dated);
  const auto write = [stored, copy, dated, hasDate] {
    if (stored->Save(copy) != 0) return false;
    if (hasDate) (void)CZorbOS::SetFileDateTime(copy, dated);
    return true;
  };
  platform::clearLastWriteError();
  if (m_transaction.Add(new CInstallGuardedChange(copy, write)) == 0) return true;
  failure = CZorbBusyFileHelper::NotWritable(copy, platform::lastWriteError());
  return false;
}

bool CZorbPlexar::UninstallOthersRecords(UninstallRun& run) {
  // Another user's copy goes beside that user's list, as in their runs.
  if (!run.remove) return true;
  const CString owner = CZorbProduct::ChangeOwnerName(*run.extension);
  // A disabled one's records too: its enable and removal read them.
  for (const CZorbExtension* other : OtherListedExtensions(run.product, run.extension)) {
    bool forgot = ForgetOwned(owner, other->m_configChanges, run.extension->m_configChanges);
    forgot |= ForgetOwned(owner, other->m_helpChanges, run.extension->m_helpChanges);
    if (!forgot) continue;
    CString failure;
    if (!WriteOthersNodeRecords(run.product, *other, failure)) {
      if (failure.GetLength() > 0) run.failure = failure + u" " + Message(msg::kNotRemoved);
      return false;
    }
  }
  return true;
}

bool CZorbPlexar::WriteOthersNodeRecords(const CZorbProduct* product, const CZorbExtension& other,
                                         CString& failure) {
  CString store;
  getPXStoreFromProductOrPlexo(product, store);
  CZorbPath copy = store + CZorbPath(other.m_path).GetFileName();
  copy.SetExtension(u"kxi");
  if (!WriteNodeRecords(other, copy, failure)) return false;
  // The other's record dates its copy as it now stands, so that its
  // disable takes it as untouched.
  const CString record = InstallRecordPath(product, &other);
  InstalledItems items;
  if (!InstallRecord::Read(record, items)) return true;
  bool stamped = false;
  const std::u16string folded = InstallRecordIndex::Fold(copy);
  for (size_t i = 0; i < items.m_stamps.size(); ++i)
    if (InstallRecordIndex::Fold(items.m_stamps[i].m_path) == folded)
      stamped |= CZorbOS::GetFileStamp(copy, items.m_stamps.StampAt(i));
  platform::clearLastWriteError();
  if (stamped && InstallRecord::Write(m_transaction, record, items) != 0) {
    if (!CZorbInstallTransaction::CancelRequested())
      failure = CZorbBusyFileHelper::RecordNotWritten(record, platform::lastWriteError());
    return false;
  }
  return true;
}

void CZorbPlexar::UninstallLeaveOutDisabledOwners(UninstallRun& run) {
  if (!run.enabledHere) return;
  for (const CZorbExtension* other : OtherListedExtensions(run.product, run.extension)) {
    if (other->Enabled()) continue;
    const CString owner = CZorbProduct::ChangeOwnerName(*other);
    (void)ForgetOwned(owner, run.extension->m_configChanges, other->m_configChanges);
    (void)ForgetOwned(owner, run.extension->m_helpChanges, other->m_helpChanges);
  }
}
