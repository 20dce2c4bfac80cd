#pragma once

// An install record's paths by their folded form (every unit through the
// case table CompareNoCase uses), so that a run over many files looks each
// one up instead of searching the record for it: a reinstall over ten
// thousand files would otherwise compare a hundred million paths.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/InstallRecord.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"

class InstallRecordIndex {
 public:
  using Items = InstalledItems;

  InstallRecordIndex() = default;
  // Indexes the files, stamps and replaced host files of items, which must
  // outlive the index unchanged.
  explicit InstallRecordIndex(const Items& items);
  // Only the stamps, for a run that asks nothing else: the files of a
  // large record are not held a second time.
  struct StampsOnly {};
  InstallRecordIndex(const Items& items, StampsOnly);

  // The path as every look-up compares it.
  static std::u16string Fold(const CString& path);

  const CZorbOS::FileStamp* StampOf(const std::u16string& folded) const;
  bool HasFile(const std::u16string& folded) const;
  // The record's entry for a replaced host file; null when it has none (or
  // the file was only noted).
  const Items::Replaced* ReplacedAt(const std::u16string& folded) const;
  bool KnowsReplaced(const std::u16string& folded) const;
  // Notes a host file replaced since; false when its path was known already.
  bool AddReplaced(const std::u16string& folded, const CString& savedName);
  // One more than the highest number a replaced file was saved under.
  int NextSavedNumber() const { return m_nextSaved; }

  // How many paths the look-ups of this process compared: a test counts
  // them to tell a look-up from a search.
  static uint64_t Comparisons();

 private:
  struct CountingEqual {
    bool operator()(const std::u16string& a, const std::u16string& b) const;
  };
  template <class Value>
  using Map = std::unordered_map<std::u16string, Value, std::hash<std::u16string>, CountingEqual>;
  // The files and stamps are keyed by views of the paths in items, folded
  // as they are hashed and compared: the index holds no copy of a path.
  // A look-up's key is folded already (Fold) and taken as it stands.
  struct FoldedKey {
    std::u16string_view folded;
  };
  struct FoldingHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view path) const;
    size_t operator()(FoldedKey key) const;
  };
  struct FoldingEqual {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const;
    bool operator()(FoldedKey key, std::u16string_view path) const;
    bool operator()(std::u16string_view path, FoldedKey key) const { return (*this)(key, path); }
  };

  void NoteSavedName(const CString& savedName);

  std::unordered_map<std::u16string_view, const CZorbOS::FileStamp*, FoldingHash, FoldingEqual>
      m_stamps;
  std::unordered_set<std::u16string_view, FoldingHash, FoldingEqual> m_files;
  Map<const Items::Replaced*> m_replaced;
  int m_nextSaved = 0;
};
