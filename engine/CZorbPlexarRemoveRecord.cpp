// The engine's use of install records: where each extension's lies, the
// records of the other extensions of a product, and the folder of the host
// files an install replaced.
#include "engine/CZorbPlexar.h"
#include "engine/InstallRecord.h"
#include "engine/OtherInstallRecords.h"
#include "extension/CZorbExtension.h"
#include "foundation/CZorbOSFileHelpers.h"
#include "products/CZorbProduct.h"

// Empty when either pointer is null. Otherwise the record lies in the product's store, or in the
// program's own product's store when the product names none. It is named by InstallRecord::PathIn
// from the file name of the extension's description and the product's name.
CString CZorbPlexar::InstallRecordPath(const CZorbProduct* product,
                                       const CZorbExtension* extension) {
  if (product == nullptr || extension == nullptr) return CString();
  CString store;
  getPXStoreFromProductOrPlexo(product, store);
  CString name;
  product->GetName(name);
  return InstallRecord::PathIn(store, CZorbPath(extension->m_path).GetFileName(), name);
}

void CZorbPlexar::CollectOtherRecords(const CZorbProduct* product, const CZorbExtension* self,
                                      OtherInstallRecords& out) {
  const ExtensionList* list = ListOf(product);
  if (list == nullptr) return;
  // Stays empty when self is null, so then no other record is skipped for its name.
  const CString own =
      self != nullptr ? OtherInstallRecords::NameOf(InstallRecordPath(product, self)) : CString();
  for (CZorbExtension* other : *list) {
    // Null entries, self and disabled extensions are not others.
    if (other == nullptr || other == self || !other->Enabled()) continue;
    const CString record = InstallRecordPath(product, other);
    // A record named like the own one, compared without case, is passed over, so two extensions
    // that share a record name never count as each other's others.
    if (record.GetLength() == 0 ||
        OtherInstallRecords::NameOf(record).CompareNoCase(own.Get()) == 0)
      continue;
    out.Add(other, record);
  }
}

CString CZorbPlexar::NameOfOther(const CZorbExtension* other) {
  CString name;
  if (other != nullptr) other->GetName(name);
  return name;
}

CString CZorbPlexar::ReplacedFilesFolder(const CZorbProduct* product,
                                         const CZorbExtension* extension) {
  CZorbPath folder = InstallRecordPath(product, extension);
  // No record path means no folder.
  if (folder.GetLength() == 0) return CString();
  // The record path with its extension replaced: a record "X.rec" would give "X.kxi_replaced".
  folder.SetExtension(u"kxi_replaced");
  return folder;
}
