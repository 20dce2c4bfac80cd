#include "engine/InstallRecordIndex.h"

#include <algorithm>
#include <atomic>

#include "foundation/StringUtil.h"
#include "platform/widechar/WideChar.h"

namespace {

std::atomic<uint64_t> sComparisons{0};

}  // namespace

InstallRecordIndex::InstallRecordIndex(const Items& items)
    : InstallRecordIndex(items, StampsOnly{}) {
  m_files.reserve(items.m_files.size());
  for (const CString& file : items.m_files) m_files.insert(Fold(file));
}

InstallRecordIndex::InstallRecordIndex(const Items& items, StampsOnly) {
  m_stamps.reserve(items.m_stamps.size());
  // The first of several spellings answers, as a search from the front did.
  for (const Items::Stamped& stamped : items.m_stamps)
    m_stamps.emplace(Fold(stamped.m_path), &stamped.m_stamp);
  for (const Items::Replaced& kept : items.m_replaced) {
    m_replaced.emplace(Fold(kept.m_path), &kept);
    NoteSavedName(kept.m_saved);
  }
}

std::u16string InstallRecordIndex::Fold(const CString& path) {
  std::u16string folded = ToU16(path);
  for (char16_t& unit : folded) unit = platform::towlower(unit);
  return folded;
}

const CZorbOS::FileStamp* InstallRecordIndex::StampOf(const std::u16string& folded) const {
  const auto found = m_stamps.find(folded);
  return found == m_stamps.end() ? nullptr : found->second;
}

bool InstallRecordIndex::HasFile(const std::u16string& folded) const {
  return m_files.count(folded) > 0;
}

const InstallRecordIndex::Items::Replaced* InstallRecordIndex::ReplacedAt(
    const std::u16string& folded) const {
  const auto found = m_replaced.find(folded);
  return found == m_replaced.end() ? nullptr : found->second;
}

bool InstallRecordIndex::KnowsReplaced(const std::u16string& folded) const {
  return m_replaced.count(folded) > 0;
}

bool InstallRecordIndex::AddReplaced(const std::u16string& folded, const CString& savedName) {
  if (!m_replaced.emplace(folded, nullptr).second) return false;
  NoteSavedName(savedName);
  return true;
}

void InstallRecordIndex::NoteSavedName(const CString& savedName) {
  m_nextSaved = std::max(m_nextSaved, platform::wtoi(savedName.Get()) + 1);
}

uint64_t InstallRecordIndex::Comparisons() {
  return sComparisons.load(std::memory_order_relaxed);
}

bool InstallRecordIndex::CountingEqual::operator()(const std::u16string& a,
                                                   const std::u16string& b) const {
  sComparisons.fetch_add(1, std::memory_order_relaxed);
  return a == b;
}
