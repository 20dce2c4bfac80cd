#pragma once

// The install records of the other enabled extensions of one product, read
// once per operation, for a file of the host that more than one of them
// replaced: whose file stands there now, and whose stands over whose. An
// extension that replaces another's file keeps a copy of it that names the
// other's record; the chain those links make has the host's own file at
// its foot, kept by the lowest.

#include <memory>
#include <string>
#include <vector>

#include "engine/InstallRecord.h"
#include "engine/InstallRecordIndex.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"

class CZorbExtension;

class OtherInstallRecords {
 public:
  using Items = InstalledItems;

  struct Other {
    // The listed entry (not owned).
    CZorbExtension* extension = nullptr;
    // Its install record: the path, and the file name a link names.
    CString record;
    CString recordName;
    Items items;
    // Over items.
    InstallRecordIndex index;
  };

  // The file name of a record, as links compare it.
  static CString NameOf(const CString& record);
  // Reads the record of an enabled extension; one without a readable
  // record is passed over (nothing is known of its files).
  void Add(CZorbExtension* extension, const CString& record);
  bool Empty() const { return m_others.empty(); }
  const std::vector<std::unique_ptr<Other>>& All() const { return m_others; }

  // The extension whose file stands at path: of those whose records name
  // the file, the one no other links over; where links do not decide
  // (records from before they were kept), the one whose stamp the file
  // still has. Null when none of them placed it.
  const Other* OwnerOf(const CString& path) const;
  // The extension whose file stands over the one of record selfName at
  // path: one whose copy of the file it replaced links to selfName; or,
  // where no copy of the file links to anything, one whose stamp the file
  // has while selfStamp (null when there is none) does not match it.
  const Other* OverAt(const CString& path, const CString& selfName,
                      const CZorbOS::FileStamp* selfStamp) const;
  // One that keeps a copy of the host's own file at path (its entry in
  // kept); null when none does.
  const Other* KeeperOf(const CString& path, const Items::Replaced*& kept) const;

 private:
  // Whether other's stamp for the folded path is what the file has now.
  static bool Stamped(const Other& other, const std::u16string& folded, const CString& path);

  std::vector<std::unique_ptr<Other>> m_others;
};
