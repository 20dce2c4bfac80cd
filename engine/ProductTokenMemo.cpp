/*
 * Remembers values per product, extension and set of texts in maps keyed by one UTF-16 string,
 * made of the two objects' addresses as raw units and then the texts parted by NUL. Find and Keep
 * serve entries that also carry a name. FindResolved and KeepResolved serve entries without one,
 * and FindResolved remembers its last hit, so a repeat lookup with the same four values builds no
 * key.
 */
#include "engine/ProductTokenMemo.h"

#include <cstring>

#include "foundation/StringUtil.h"

namespace {

// Copies the pointer's own bytes, not what it points to, so a key tells objects apart only by
// address; on a 64-bit build each pointer adds four units.
void AppendPointer(std::u16string& key, const void* pointer) {
  char16_t units[sizeof pointer / sizeof(char16_t)];
  std::memcpy(units, &pointer, sizeof pointer);
  key.append(units, sizeof units / sizeof units[0]);
}

}  // namespace

std::u16string ProductTokenMemo::Key(const CZorbProduct* product, const CZorbExtension* extension,
                                     const CString& name, const CString& destination,
                                     const CString& folder) {
  // For name "a", destination "b" and folder "c" on a 64-bit build, the key is 8 address units
  // followed by a, NUL, b, NUL, c: 13 units in all.
  std::u16string key;
  key.reserve(16 +
              static_cast<size_t>(name.GetLength() + destination.GetLength() + folder.GetLength()) +
              2);
  AppendPointer(key, product);
  AppendPointer(key, extension);
  // Texts hold no NUL: it parts them.
  key.append(U16View(name));
  // The separator keeps name "ab" with destination "c" apart from name "a" with destination "bc".
  key += u'\0';
  key.append(U16View(destination));
  key += u'\0';
  key.append(U16View(folder));
  return key;
}

const ProductTokenMemo::Mapped* ProductTokenMemo::Find(const CZorbProduct* product,
                                                       const CZorbExtension* extension,
                                                       const CString& name,
                                                       const CString& destination,
                                                       const CString& folder) const {
  const auto found = m_mapped.find(Key(product, extension, name, destination, folder));
  if (found == m_mapped.end()) return nullptr;
  return &found->second;
}

void ProductTokenMemo::Keep(const CZorbProduct* product, const CZorbExtension* extension,
                            const CString& name, const CString& destination, const CString& folder,
                            Mapped mapped) {
  m_mapped.insert_or_assign(Key(product, extension, name, destination, folder), std::move(mapped));
}

const ProductTokenMemo::Resolved* ProductTokenMemo::FindResolved(const CZorbProduct* product,
                                                                 const CZorbExtension* extension,
                                                                 const CString& destination,
                                                                 const CString& folder) const {
  LastResolved& last = m_lastResolved;
  // A repeat of the last hit is matched by comparing the pointers and texts directly, without
  // building a key.
  if (last.resolved != nullptr && last.product == product && last.extension == extension &&
      last.destination == U16View(destination) && last.folder == U16View(folder))
    return last.resolved;
  // An empty name gives resolved entries the same key layout, in a map of their own.
  const auto found = m_resolved.find(Key(product, extension, CString(), destination, folder));
  if (found == m_resolved.end()) return nullptr;
  // Only a hit is remembered; a miss leaves the earlier hit in place.
  last.product = product;
  last.extension = extension;
  last.destination.assign(U16View(destination));
  last.folder.assign(U16View(folder));
  last.resolved = &found->second;
  return last.resolved;
}

void ProductTokenMemo::KeepResolved(const CZorbProduct* product, const CZorbExtension* extension,
                                    const CString& destination, const CString& folder,
                                    Resolved resolved) {
  // The remembered hit is dropped before the map changes, so the next FindResolved looks the entry
  // up again instead of using a pointer taken earlier.
  m_lastResolved.resolved = nullptr;
  m_resolved.insert_or_assign(Key(product, extension, CString(), destination, folder),
                              std::move(resolved));
}
