#pragma once

// The record of what an install wrote into one product, kept in the store
// beside the description copy: its form, reading and writing. A removal
// deletes only what the record lists.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/PathStore.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbTypedVector.h"
#include "foundation/StringUtil.h"

class CZorbInstallTransaction;

// What an install wrote into one product: the files it placed and the
// folders it made (colon paths). A record lists a line per file: the files
// are held in one store.
struct InstalledItems {
  PathStore m_files;
  CZorbTypedVector<CString> m_folders;
  // How each file the install wrote looked when it was left (size and
  // time), so that a later run can tell an untouched file from an edited
  // one whatever the clocks and the archive's time steps say. Records
  // written before these were kept have none.
  struct Stamped {
    CString m_path;
    CZorbOS::FileStamp m_stamp;
  };
  // A stamp a file, as many as files: the paths in one store beside their
  // stamps. An entry is read as a Stamped of its own, or by its parts.
  class Stamps {
   public:
    using const_iterator = IndexIterator<Stamps, Stamped>;
    using iterator = const_iterator;
    using value_type = Stamped;

    size_t size() const { return m_stamps.size(); }
    bool empty() const { return m_stamps.empty(); }
    void clear() {
      m_paths.clear();
      m_stamps.clear();
    }
    void reserve(size_t stamps) {
      m_paths.reserve(stamps);
      m_stamps.reserve(stamps);
    }
    void ReserveUnits(size_t units) { m_paths.ReserveUnits(units); }
    size_t Units() const { return m_paths.Units(); }

    void push_back(std::u16string_view path, const CZorbOS::FileStamp& stamp) {
      m_paths.push_back(path);
      m_stamps.push_back(stamp);
    }
    void push_back(const Stamped& stamped) { push_back(U16View(stamped.m_path), stamped.m_stamp); }

    std::u16string_view PathAt(size_t index) const { return m_paths.View(index); }
    // Stays where it is while no stamp is added.
    const CZorbOS::FileStamp& StampAt(size_t index) const { return m_stamps[index]; }
    CZorbOS::FileStamp& StampAt(size_t index) { return m_stamps[index]; }
    Stamped operator[](size_t index) const { return {m_paths[index], m_stamps[index]}; }

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

   private:
    PathStore m_paths;
    std::vector<CZorbOS::FileStamp> m_stamps;
  };
  Stamps m_stamps;
  // Folders the person chose for the extension's tokens: trusted again for
  // its later removal, disable and enable.
  CZorbTypedVector<CString> m_chosenFolders;
  // Host files the install replaced: the path and the name of the copy
  // (bytes and mode) kept in the extension's replaced folder of the store.
  // Where the file replaced was another installed extension's, the copy
  // is that one's and m_owner names its install record (the file name in
  // the same store); empty for the host's own file.
  struct Replaced {
    CString m_path;
    CString m_saved;
    CString m_owner;
  };
  std::vector<Replaced> m_replaced;
};

class InstallRecord {
 public:
  // Stamps of files by colon path, found by a view of the path: a look-up
  // builds no key.
  struct PathViewHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view path) const {
      return std::hash<std::u16string_view>{}(path);
    }
  };
  // Paths compared as bytes: a unit-by-unit compare costs more than the
  // hash.
  struct PathViewEqual {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const {
      return a.size() == b.size() &&
             std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
    }
  };
  using StampsByPath =
      std::unordered_map<std::u16string, CZorbOS::FileStamp, PathViewHash, PathViewEqual>;
  // A stamp of a file whose path a list of the record holds: written
  // without a copy of the path.
  struct StampedFile {
    std::u16string_view m_path;
    CZorbOS::FileStamp m_stamp;
  };
  // Stamps every file of files, and extra when given, as they stand now;
  // those in known by the stamp given there. A file that can't be looked at
  // gets none. The stamps are views into files and of extra.
  static std::vector<StampedFile> StampFiles(const PathStore& files, const CString* extra,
                                             const StampsByPath* known = nullptr);
  // Whether a file the record knows was changed since it was stamped: true
  // when it was, false when not, and nothing when the record has no stamp.
  enum class FileChange { kUnchanged, kChanged, kUnknown };
  // Zip entries keep times in two-second steps, rounded up: a file unpacked
  // from a package may look up to that many seconds newer than the package.
  static constexpr int64_t kArchiveTimeStep = 2;
  // Against the stamp the record kept for the path (null when none).
  static FileChange ChangeSince(const CZorbOS::FileStamp* recorded, const CString& path);

  // store + description name + "." + the product's name + ".kxi_written".
  static CString PathIn(const CString& store, const CString& descriptionName,
                        const CString& productName);
  // False when there is no record or it cannot be read.
  static bool Read(const CString& path, InstalledItems& items);
  // What ReadShared makes of a record that stands but can't be read as one
  // (damaged, no record of ours, no plain file, unopened): taken as no
  // record, or refused as a record too large is.
  enum class Unreadable { kTakenAsNone, kRefused };
  // The same, shared with the operation's memo of records: null where
  // Read fails. A record larger than a record may be, or one that changes
  // while it is read, is not used, nor is it read again while the
  // operation's memo lives; refusal then says so, naming it (it is empty
  // otherwise).
  static std::shared_ptr<const InstalledItems> ReadShared(
      const CString& path, CString* refusal = nullptr,
      Unreadable unreadable = Unreadable::kTakenAsNone);
  // Writes the record as a step of the transaction (an earlier one comes
  // back on undo). The stamps of files come before those items holds.
  // 0 or -1.
  static int Write(CZorbInstallTransaction& transaction, const CString& path,
                   const InstalledItems& items, const std::vector<StampedFile>& files = {});
};
