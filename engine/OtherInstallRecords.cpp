/*
 * Reads the other extensions' install records, indexes each one, and answers for one host file
 * which of them placed it, which stands over a given record, or which keeps the host's original.
 * Links in Replaced entries, whose m_owner names another record's file name, decide first. Stamps
 * are used only where links say nothing. Each query folds the path once and looks it up in every
 * index.
 */
#include "engine/OtherInstallRecords.h"
#include "engine/InstallRecord.h"

#include "foundation/CZorbPath.h"

CString OtherInstallRecords::NameOf(const CString& record) {
  return CZorbPath(record).GetFileName();
}

void OtherInstallRecords::Add(CZorbExtension* extension, const CString& record) {
  auto other = std::make_unique<Other>();
  // An unreadable record adds nothing. The Other lives on the heap, so the views its index holds
  // into items stay valid as m_others grows.
  if (!InstallRecord::Read(record, other->items)) return;
  other->extension = extension;
  other->record = record;
  other->recordName = NameOf(record);
  other->index = InstallRecordIndex(other->items);
  m_others.push_back(std::move(other));
}

bool OtherInstallRecords::Stamped(const Other& other, const std::u16string& folded,
                                  const CString& path) {
  const CZorbOS::FileStamp* stamp = other.index.StampOf(folded);
  CZorbOS::FileStamp now;
  // False when the record has no stamp for the path, or when the file's stamp cannot be read now.
  return stamp != nullptr && CZorbOS::GetFileStamp(path, now) && now == *stamp;
}

const OtherInstallRecords::Other* OtherInstallRecords::OwnerOf(const CString& path) const {
  if (m_others.empty()) return nullptr;
  const std::u16string folded = InstallRecordIndex::Fold(path);
  std::vector<const Other*> placed;
  for (const auto& other : m_others)
    if (other->index.HasFile(folded)) placed.push_back(other.get());
  if (placed.size() <= 1) return placed.empty() ? nullptr : placed.front();
  // The one on top is the one no other kept a copy of.
  std::vector<const Other*> top;
  for (const Other* candidate : placed) {
    bool under = false;
    for (const Other* other : placed) {
      const Items::Replaced* kept = other == candidate ? nullptr : other->index.ReplacedAt(folded);
      under = under || (kept != nullptr && kept->m_owner.GetLength() > 0 &&
                        kept->m_owner.CompareNoCase(candidate->recordName.Get()) == 0);
    }
    if (!under) top.push_back(candidate);
  }
  if (top.size() == 1) return top.front();
  // Several records on top means links decided nothing, so the first whose stamp still matches the
  // file wins.
  for (const Other* candidate : top)
    if (Stamped(*candidate, folded, path)) return candidate;
  // Nothing tells which: as though none of them placed it.
  return nullptr;
}

const OtherInstallRecords::Other* OtherInstallRecords::OverAt(
    const CString& path, const CString& selfName, const CZorbOS::FileStamp* selfStamp) const {
  if (m_others.empty()) return nullptr;
  const std::u16string folded = InstallRecordIndex::Fold(path);
  bool linked = false;
  for (const auto& other : m_others) {
    const Items::Replaced* kept = other->index.ReplacedAt(folded);
    if (kept == nullptr || kept->m_owner.GetLength() == 0) continue;
    if (kept->m_owner.CompareNoCase(selfName.Get()) == 0) return other.get();
    linked = true;
  }
  // Where copies link, they tell the whole chain.
  if (linked) return nullptr;
  CZorbOS::FileStamp now;
  // Also null when the file still has self's own stamp, because then self's file is the one that
  // stands there.
  if (!CZorbOS::GetFileStamp(path, now) || (selfStamp != nullptr && now == *selfStamp))
    return nullptr;
  for (const auto& other : m_others) {
    const CZorbOS::FileStamp* stamp = other->index.StampOf(folded);
    if (other->index.HasFile(folded) && stamp != nullptr && now == *stamp) return other.get();
  }
  return nullptr;
}

const OtherInstallRecords::Other* OtherInstallRecords::KeeperOf(
    const CString& path, const Items::Replaced*& kept) const {
  kept = nullptr;
  const std::u16string folded = InstallRecordIndex::Fold(path);
  for (const auto& other : m_others) {
    const Items::Replaced* entry = other->index.ReplacedAt(folded);
    // An entry with an owner links to another record; only an ownerless entry holds the host's own
    // file, and the first such record is returned.
    if (entry == nullptr || entry->m_owner.GetLength() > 0) continue;
    kept = entry;
    return other.get();
  }
  return nullptr;
}
