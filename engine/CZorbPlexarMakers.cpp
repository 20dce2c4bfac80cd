// The host classes the engine knows by name: the built-in lines that
// start-up makes, and the factory by display name, both from the table of
// host lines.

#include <memory>

#include "engine/CZorbHostLines.h"
#include "engine/CZorbPlexar.h"
#include "products/CZorbPlexarProduct.h"

CZorbProduct* CZorbPlexar::CreateProduct(const CString& name, const CString& installFolder) {
  if (name.GetLength() == 0) return nullptr;
  // The display name each class reports is its key, so the table can not
  // drift from the classes.
  for (const CZorbHostLines::Line& line : CZorbHostLines::Lines())
    for (const CZorbHostLines::Version& version : line.versions) {
      std::unique_ptr<CZorbProduct> candidate(version.make(CString()));
      CString candidateName;
      candidate->GetName(candidateName);
      if (candidateName.CompareNoCase(name.Get()) != 0) continue;
      candidate->Initialize();
      if (installFolder.GetLength()) candidate->SetPaths(installFolder, CString());
      return candidate.release();
    }
  return nullptr;
}

CZorbProduct* CZorbPlexar::MakeBuiltInHost(const CString& specifier, const CString& folder) {
  for (const CZorbHostLines::Line& line : CZorbHostLines::Lines())
    for (const CZorbHostLines::Version& version : line.versions)
      if (version.made != CZorbHostLines::Made::kByName &&
          specifier.CompareNoCase(CZorbHostLines::Specifier(line, version).Get()) == 0)
        return version.make(folder);
  return nullptr;
}

CZorbProduct* CZorbPlexar::MakeOwnProduct() {
  return new CZorbPlexarProduct();
}
