#pragma once

// While a memo lives on a thread, an install record read again comes from
// what was read before, as long as the file has the size and time it had
// then and the engine has not written it since: one operation reads an
// extension's record for its check, for its chosen folders and for its
// files, a line per installed file each time. Memos on one thread nest, the
// outermost keeps what is read.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/InstallRecord.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/OutermostOnThread.h"

class InstallRecordMemo : public OutermostOnThread<InstallRecordMemo> {
 public:
  // The record kept for this path as it stood with this stamp, or null;
  // shared, so that a reader that only looks copies nothing.
  std::shared_ptr<const InstalledItems> Find(const CString& path,
                                             const CZorbOS::FileStamp& stamp) const;
  void Keep(const CString& path, const CZorbOS::FileStamp& stamp,
            std::shared_ptr<const InstalledItems> items);
  // The record of this path is being written.
  void Forget(const CString& path);
  // Lets go of these items, by whatever path they were kept: their reader
  // needs no more of them (a refusal stays).
  void LetGo(const InstalledItems* items);
  // A record refused once (it changed while it was read, or is too large)
  // stays refused for the rest of the operation, whatever stands there
  // later: the operation has already gone on without it, and must not
  // take out files by another version of it. Empty where none was refused.
  void KeepRefusal(const CString& path, const CString& refusal);
  CString RefusalOf(const CString& path) const;

  // How many records were read from their files, on every thread.
  static uint64_t Parsed();
  static void CountParse();

 private:
  struct Kept {
    CZorbOS::FileStamp stamp;
    std::shared_ptr<const InstalledItems> items;
  };
  std::unordered_map<std::u16string, Kept> m_kept;
  std::unordered_map<std::u16string, CString> m_refused;
};
