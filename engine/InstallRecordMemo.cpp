/*
 * Keeps the install records read during one operation, keyed by path in UTF-16, each with the
 * stamp it was read under, and keeps refusals in a separate map that Find never consults. Keep,
 * Forget and KeepRefusal keep the two maps apart for a path, and LetGo drops records by their
 * items pointer.
 */
#include "engine/InstallRecordMemo.h"

#include <atomic>
#include <iterator>

#include "foundation/StringUtil.h"

namespace {

// Counted from every thread, so it is atomic; relaxed order is enough because it is only read as a
// total.
std::atomic<uint64_t> sParsed{0};

}  // namespace

std::shared_ptr<const InstalledItems> InstallRecordMemo::Find(
    const CString& path, const CZorbOS::FileStamp& stamp) const {
  const auto found = m_kept.find(ToU16(path));
  // A kept record whose stamp no longer matches is not returned, but it stays in the map until
  // Keep or Forget replaces it.
  return found != m_kept.end() && found->second.stamp == stamp ? found->second.items : nullptr;
}

void InstallRecordMemo::Keep(const CString& path, const CZorbOS::FileStamp& stamp,
                             std::shared_ptr<const InstalledItems> items) {
  m_kept.insert_or_assign(ToU16(path), Kept{stamp, std::move(items)});
}

void InstallRecordMemo::Forget(const CString& path) {
  m_kept.erase(ToU16(path));
  m_refused.erase(ToU16(path));
}

void InstallRecordMemo::LetGo(const InstalledItems* items) {
  // This compares by pointer, so every path the same items were kept under is dropped; erase
  // returns the next iterator, which keeps the loop valid.
  for (auto it = m_kept.begin(); it != m_kept.end();)
    it = it->second.items.get() == items ? m_kept.erase(it) : std::next(it);
}

void InstallRecordMemo::KeepRefusal(const CString& path, const CString& refusal) {
  // Erasing the kept record first means a later Find cannot hand back a version of the record that
  // the operation refused.
  m_kept.erase(ToU16(path));
  m_refused.insert_or_assign(ToU16(path), refusal);
}

CString InstallRecordMemo::RefusalOf(const CString& path) const {
  const auto found = m_refused.find(ToU16(path));
  return found != m_refused.end() ? found->second : CString();
}

uint64_t InstallRecordMemo::Parsed() {
  return sParsed.load(std::memory_order_relaxed);
}

void InstallRecordMemo::CountParse() {
  sParsed.fetch_add(1, std::memory_order_relaxed);
}
