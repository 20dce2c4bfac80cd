// What a start could not undo of an interrupted operation, as it bears on
// one extension.
#include <optional>
#include <string>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "foundation/CZorbPath.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "platform/os/Utf.h"
#include "products/CZorbProduct.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/StepFiles.h"

namespace {

// The start of the names of an extension's copies in a folder: its
// description's base name and a point.
CString CopiesIn(const CString& folder, const CString& description) {
  // With no folder the prefix is empty, which StartsWith never matches.
  if (folder.GetLength() == 0) return CString();
  CZorbPath base = description;
  base.SetExtension(u"");
  CString name = base;
  // A point left by removing the extension is dropped, so the prefix ends in exactly one:
  // "Tool.xml" gives the folder, then "Tool.".
  if (name.GetLength() > 0 && name.GetAt(name.GetLength() - 1) == u'.')
    name = name.Left(name.GetLength() - 1);
  return name.GetLength() > 0 ? stepfiles::WithColon(folder) + name + u"." : CString();
}

bool StartsWith(const std::u16string& item, const CString& prefix) {
  const auto n = static_cast<size_t>(prefix.GetLength());
  // The comparison ignores case, and an item must run past the prefix, so the bare prefix itself
  // is no copy.
  return n > 0 && item.size() > n && FromU16(item.substr(0, n)).CompareNoCase(prefix.Get()) == 0;
}

}  // namespace

CString CZorbPlexar::KeptJournalOver(const CZorbProduct* product, const CZorbExtension* extension) {
  if (product == nullptr || extension == nullptr) return CString();
  const std::vector<CZorbOperationJournal::Kept> kept = CZorbOperationJournal::KeptJournals();
  if (kept.empty()) return CString();
  const CString description = CZorbPath(extension->m_path).GetFileName();
  CString store, extensions;
  getPXStoreFromProductOrPlexo(product, store);
  product->GetExtensionsFolder(extensions);
  // Copies may stand in the store or in the product's extensions folder; a match under either
  // prefix counts.
  const CString prefixes[] = {CopiesIn(store, description), CopiesIn(extensions, description)};
  // The first journal item under either prefix decides the message; no match anywhere gives an
  // empty string.
  for (const CZorbOperationJournal::Kept& journal : kept)
    for (const std::u16string& item : journal.items)
      for (const CString& prefix : prefixes) {
        if (!StartsWith(item, prefix)) continue;
        CString name;
        extension->GetName(name);
        // A journal path that does not convert from UTF-8 leaves the message without a path.
        const std::optional<std::u16string> path = platform::utf8ToUtf16(journal.path);
        return Message(msg::kInterruptedStands, name, FromU16(journal.operation),
                       path ? FromU16(*path) : CString());
      }
  return CString();
}
