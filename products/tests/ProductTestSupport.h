/*
 * Supplies test helpers for the product tests: TestProduct answers the product queries from public
 * fields or fixed values, so a test shapes a host by assigning fields. MessageTexts temporarily
 * replaces six message templates in the global map with texts that echo their id and arguments,
 * and restores the whole map when it goes out of scope. Error turns a product's error string into
 * a std::u16string, or an empty one when the product reports no error.
 */
#pragma once

// A host product whose answers a test sets, and the message texts the
// product tests read.

#include <map>
#include <string>

#include "foundation/CString.h"
#include "foundation/CZorbPath.h"
#include "foundation/CZorbVersionNumber.h"
#include "products/CZorbProduct.h"

namespace producttest {

class TestProduct : public CZorbProduct {
 public:
  void GetName(CString& out) const override { out = name; }
  // The folder is derived from base alone by appending Extensions: to a copy of it.
  void GetExtensionsFolderFor(const CZorbPath& base, CZorbPath& out) const override {
    out = base;
    out.Append(u"Extensions:");
  }
  bool IsInstalled() const override { return installed; }
  void GetInstallFolder(CString& out) const override { out = installFolder; }
  void GetExtensionsFolder(CString& out) const override { out = extensionsFolder; }
  // When the field is empty the output is left as the caller passed it.
  void GetSharedExtensionsFolder(CString& out) const override {
    if (sharedExtensionsFolder.GetLength()) out = sharedExtensionsFolder;
  }
  bool BelongsTo(const char16_t*) const override { return false; }
  bool CanDelete(const char16_t*) const override { return true; }
  void Refresh() override {}
  bool RequiresRestart(CZorbExtension*, bool) const override { return false; }
  bool RequiresRestart(const char16_t*, bool) const override { return false; }
  void GetBazaarName(CString& out) const override { out = name; }
  bool IsSupported() const override { return true; }
  void GetVersion(CZorbVersionNumber& out) const override { out = u"1.0"; }
  bool Supports(const char16_t*, const char16_t*, const char16_t*) const override { return true; }
  void GetProductFamily(CString& out) const override { out = family; }
  // The supported range is fixed at 1.0 to 2.0 whatever the product's fields say.
  void GetAppVersionRange(CZorbVersionNumber& low, CZorbVersionNumber& high) const override {
    low = u"1.0";
    high = u"2.0";
  }
  // Both arguments are ignored; only the user-defined mapped tokens are added.
  void MapTokens(const CString&, const CString&, TokenMap& out) const override {
    mapUserDefinedMappedToken(out);
  }
  void GetExecutableFileName(CString& out) const override { out = executable; }
  void GetExecutablePackageName(CString& out) const override { out = executablePackage; }
  bool SupportsMultiUserAdmin() const override { return multiUserAdmin; }

  // The configuration file defines these names (lower case, "$" kept).
  void define(std::initializer_list<const char16_t*> names) {
    for (const char16_t* n : names) m_vornConfigTokens.SetAt(CString(n), CString());
  }
  void set(const char16_t* key, const char16_t* value) { m_privateTokens.SetAt(key, value); }

  CString name = u"Host";
  CString family = u"Hosts";
  bool installed = true;
  CString installFolder;
  CString extensionsFolder;
  CString sharedExtensionsFolder;
  CString executable;
  CString executablePackage;
  bool multiUserAdmin = false;
};

// Message texts that show their id and arguments: "4211[a|b]".
class MessageTexts {
 public:
  // The map is copied before the six ids are overwritten, so the destructor can put back the
  // previous contents, including dropping anything added in between.
  MessageTexts() : m_saved(CString::g_DataMap) {
    CString::g_DataMap[4185] = "4185[%s|%s|%s]";
    CString::g_DataMap[4193] = "4193[%s]";
    CString::g_DataMap[4211] = "4211[%s|%s]";
    CString::g_DataMap[4212] = "4212[%s|%s|%s]";
    CString::g_DataMap[4218] = "4218[%s|%s|%s|%s]";
    CString::g_DataMap[4487] = "4487[%s|%s]";
  }
  ~MessageTexts() { CString::g_DataMap = m_saved; }
  // Copying is removed so that only one object restores the saved map.
  MessageTexts(const MessageTexts&) = delete;
  MessageTexts& operator=(const MessageTexts&) = delete;

 private:
  std::map<uint32_t, std::string> m_saved;
};

inline std::u16string Error(const CZorbProduct& product) {
  CString text;
  // A false return from GetErrorString means no error, reported as an empty string; otherwise the
  // text is copied by its length.
  if (!product.GetErrorString(text)) return std::u16string();
  return std::u16string(text.Get(), static_cast<size_t>(text.GetLength()));
}

}  // namespace producttest
