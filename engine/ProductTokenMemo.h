#pragma once

// While a memo lives on a thread, the tokens a product maps for one
// destination folder are mapped once: an operation localizes the
// destination of every file it places or deletes, and the files of a folder
// share theirs. A memo lives as long as one loop over an extension's files,
// during which no product's tokens change; memos on one thread nest, the
// outermost keeps what is mapped.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/CString.h"
#include "foundation/CZorbTypedVector.h"
#include "foundation/OutermostOnThread.h"

class CZorbExtension;
class CZorbProduct;

class ProductTokenMemo : public OutermostOnThread<ProductTokenMemo> {
 public:
  // What a product mapped for a token of a destination: whether it knew the
  // token, its value, and every folder the map held.
  struct Mapped {
    bool found = false;
    CString value;
    std::vector<CString> roots;
  };
  // The mapping kept for these, or null.
  const Mapped* Find(const CZorbProduct* product, const CZorbExtension* extension,
                     const CString& name, const CString& destination, const CString& folder) const;
  void Keep(const CZorbProduct* product, const CZorbExtension* extension, const CString& name,
            const CString& destination, const CString& folder, Mapped mapped);

  // What a destination folder as written resolved to: the folder with
  // every token replaced, before a file's name goes on; the product whose
  // token came last, which adjusts each file's full destination; and every
  // folder the maps held.
  struct Resolved {
    CString folder;
    const CZorbProduct* last = nullptr;
    CZorbTypedVector<CString> roots;
  };
  // The resolution kept for these, or null.
  const Resolved* FindResolved(const CZorbProduct* product, const CZorbExtension* extension,
                               const CString& destination, const CString& folder) const;
  void KeepResolved(const CZorbProduct* product, const CZorbExtension* extension,
                    const CString& destination, const CString& folder, Resolved resolved);

 private:
  static std::u16string Key(const CZorbProduct* product, const CZorbExtension* extension,
                            const CString& name, const CString& destination, const CString& folder);

  std::unordered_map<std::u16string, Mapped> m_mapped;
  std::unordered_map<std::u16string, Resolved> m_resolved;
  // The resolution found last and what it was found for: the files of one
  // folder come one after another, and are told by comparing, without a
  // key built and hashed for each.
  struct LastResolved {
    const CZorbProduct* product = nullptr;
    const CZorbExtension* extension = nullptr;
    std::u16string destination;
    std::u16string folder;
    const Resolved* resolved = nullptr;
  };
  mutable LastResolved m_lastResolved;
};
