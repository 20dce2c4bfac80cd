/*
 * Indexes an install record's items for case-insensitive lookup by path: its file paths, its
 * stamps and its replaced host files. The hash and equality functors lowercase each unit with
 * towlower, so a raw path and a key already lowercased by Fold hash and compare alike. The index
 * keeps views and pointers into the given items, which stay valid only while those lists are
 * neither added to nor destroyed. Every equality test counts into one process-wide atomic, read
 * through Comparisons.
 */
#include "engine/InstallRecordIndex.h"

#include <algorithm>
#include <atomic>

#include "foundation/StringUtil.h"
#include "platform/widechar/WideChar.h"

namespace {

std::atomic<uint64_t> sComparisons{0};

}  // namespace

// Stamps and replaced entries are built by the delegated constructor first; the file paths are
// then added as views into items.m_files, not copies.
InstallRecordIndex::InstallRecordIndex(const Items& items)
    : InstallRecordIndex(items, StampsOnly{}) {
  m_files.reserve(items.m_files.size());
  for (size_t i = 0; i < items.m_files.size(); ++i) m_files.insert(items.m_files.View(i));
}

InstallRecordIndex::InstallRecordIndex(const Items& items, StampsOnly) {
  m_stamps.reserve(items.m_stamps.size());
  // The first of several spellings answers, as a search from the front did.
  for (size_t i = 0; i < items.m_stamps.size(); ++i)
    m_stamps.emplace(items.m_stamps.PathAt(i), &items.m_stamps.StampAt(i));
  // Replaced files are keyed by a lowercased copy of the path; on duplicates emplace keeps the
  // first entry.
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
  const auto found = m_stamps.find(FoldedKey{folded});
  return found == m_stamps.end() ? nullptr : found->second;
}

bool InstallRecordIndex::HasFile(const std::u16string& folded) const {
  return m_files.find(FoldedKey{folded}) != m_files.end();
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
  // A null entry marks a path as known to be replaced without an entry in the record:
  // KnowsReplaced is then true while ReplacedAt gives null. A path already present returns false
  // and leaves m_nextSaved as it was.
  if (!m_replaced.emplace(folded, nullptr).second) return false;
  NoteSavedName(savedName);
  return true;
}

void InstallRecordIndex::NoteSavedName(const CString& savedName) {
  // m_nextSaved stays one above the largest number seen; for example, saved names "3" then "7"
  // leave it at 8.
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

namespace {

// FNV-1a over the units, the same for a path folded as it is hashed and
// for a key folded before.
template <class Unit>
size_t HashUnits(std::u16string_view units, Unit unit) {
  // These are the 64-bit FNV offset basis and prime.
  uint64_t hash = 14695981039346656037ull;
  for (const char16_t each : units) hash = (hash ^ unit(each)) * 1099511628211ull;
  return static_cast<size_t>(hash);
}

}  // namespace

size_t InstallRecordIndex::FoldingHash::operator()(std::u16string_view path) const {
  return HashUnits(path, [](char16_t unit) { return platform::towlower(unit); });
}

size_t InstallRecordIndex::FoldingHash::operator()(FoldedKey key) const {
  // The key's units are taken as they stand, so its hash matches a raw path's only when the key
  // was lowercased as Fold does.
  return HashUnits(key.folded, [](char16_t unit) { return unit; });
}

bool InstallRecordIndex::FoldingEqual::operator()(std::u16string_view a,
                                                  std::u16string_view b) const {
  sComparisons.fetch_add(1, std::memory_order_relaxed);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && platform::towlower(a[i]) != platform::towlower(b[i])) return false;
  return true;
}

bool InstallRecordIndex::FoldingEqual::operator()(FoldedKey key, std::u16string_view path) const {
  sComparisons.fetch_add(1, std::memory_order_relaxed);
  if (key.folded.size() != path.size()) return false;
  for (size_t i = 0; i < path.size(); ++i)
    if (platform::towlower(path[i]) != key.folded[i]) return false;
  return true;
}
