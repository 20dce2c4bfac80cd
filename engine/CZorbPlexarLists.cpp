// The installed extensions of each product, their lookups and the texts
// made from them for the user.
#include <algorithm>

#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionProduct.h"
#include "extension/ExtensionXml.h"
#include "foundation/CZorbPath.h"
#include "products/CZorbProduct.h"
#include "transaction/CZorbPlexarUI.h"

namespace {

// Returns what GetName gives back after filling a local buffer; this user-facing name is what
// FindByName, FindByNameAndAuthor and CompareName match on, unlike the raw m_name field.
CString displayName(const CZorbExtension& extension) {
  CString name;
  return extension.GetName(name);
}
CString authorName(const CZorbExtension& extension) {
  CString name;
  return extension.GetAuthorName(name);
}
// Keeps only the last part of a path, so copies of one extension file that sit in different
// folders compare as the same.
CString fileNameOf(const CString& path) {
  return CZorbPath(path).GetFileName();
}

}  // namespace

// Gives the product's listed extensions other than the given one, enabled or not, in list order.
// It skips the given pointer itself and any entry with the same file name, ignoring case. For
// example, with the given path a/Foo.kxi, the entry b/foo.KXI is skipped and c/Bar.kxi is kept.
// The result is empty for a null extension or a product with no list. The pointers stay owned by
// the engine.
std::vector<const CZorbExtension*> CZorbPlexar::OtherListedExtensions(
    const CZorbProduct* product, const CZorbExtension* extension) const {
  std::vector<const CZorbExtension*> others;
  const ExtensionList* list = ListOf(product);
  if (list == nullptr || extension == nullptr) return others;
  const CString name = fileNameOf(extension->m_path);
  for (const CZorbExtension* other : *list) {
    // Null entries are skipped here, so the callers never see one.
    if (other == nullptr || other == extension) continue;
    if (fileNameOf(other->m_path).CompareNoCase(name.Get()) == 0) continue;
    others.push_back(other);
  }
  return others;
}

std::vector<const CZorbExtension*> CZorbPlexar::OtherEnabledExtensions(
    const CZorbProduct* product, const CZorbExtension* extension) const {
  // The filter below keeps the surviving entries in their list order.
  std::vector<const CZorbExtension*> others = OtherListedExtensions(product, extension);
  others.erase(std::remove_if(others.begin(), others.end(),
                              [](const CZorbExtension* other) { return !other->Enabled(); }),
               others.end());
  return others;
}

// For the scope's lifetime, the product's m_otherExtensions holds the other enabled extensions;
// the destructor empties it again. A null product makes both ends do nothing. The pointers are
// only valid while the engine's lists keep those extensions.
CZorbPlexar::OtherExtensionsScope::OtherExtensionsScope(const CZorbPlexar& engine,
                                                        const CZorbProduct* product,
                                                        const CZorbExtension* extension)
    : m_product(const_cast<CZorbProduct*>(product)) {
  if (m_product) m_product->m_otherExtensions = engine.OtherEnabledExtensions(product, extension);
}

CZorbPlexar::OtherExtensionsScope::~OtherExtensionsScope() {
  if (m_product) m_product->m_otherExtensions.clear();
}

// Null until AddExtension has run for this product, or again after ClearLists.
CZorbPlexar::ExtensionList* CZorbPlexar::ListOf(const CZorbProduct* product) const {
  auto it = m_extensionLists.find(product);
  return it == m_extensionLists.end() ? nullptr : it->second;
}

// The engine owns every list and every extension in it, so this deletes both; any pointer handed
// out by the lookups dangles afterwards.
void CZorbPlexar::ClearLists() {
  for (auto& [product, list] : m_extensionLists) {
    for (CZorbExtension* extension : *list) delete extension;
    delete list;
  }
  m_extensionLists.clear();
}

void CZorbPlexar::AddExtension(const CZorbProduct* product, CZorbExtension* extension) {
  // The first add for a product creates its list. The list takes ownership of each extension
  // pushed into it.
  ExtensionList*& list = m_extensionLists[product];
  if (!list) list = new ExtensionList;
  // Held twice, it would be deleted twice.
  if (std::find(list->begin(), list->end(), extension) != list->end()) return;
  list->push_back(extension);
}

// Deletes the extension only when this product's list held it. A pointer the list never had is
// left alone and stays the caller's.
void CZorbPlexar::RemoveExtension(const CZorbProduct* product, CZorbExtension* extension) {
  ExtensionList* list = ListOf(product);
  if (!list || !extension) return;
  const auto before = list->size();
  list->remove(extension);
  // Only what this list held is this list's to delete.
  if (list->size() != before) delete extension;
}

// Returns 0 when the product has no list and 1 otherwise, even for an empty list; out may be null
// just to test for a list. The entries are appended to out without clearing it, and they stay
// owned by the engine.
int CZorbPlexar::GetExtensions(const CZorbProduct* product,
                               CZorbTypedList<CZorbExtension*>* out) const {
  const ExtensionList* list = ListOf(product);
  if (!list) return 0;
  if (out)
    for (CZorbExtension* extension : *list)
      if (extension) out->push_back(extension);
  return 1;
}

// Gives the first extension in list order that passes test, or null for a null product, a product
// with no list, or no match.
CZorbExtension* CZorbPlexar::FindFirst(
    const CZorbProduct* product, const std::function<bool(const CZorbExtension&)>& test) const {
  if (!product) return nullptr;
  const ExtensionList* list = ListOf(product);
  if (!list) return nullptr;
  for (CZorbExtension* extension : *list)
    if (extension && test(*extension)) return extension;
  return nullptr;
}

CZorbExtension* CZorbPlexar::FindByName(const CZorbProduct* product, const CString& name) const {
  return FindFirst(product, [&](const CZorbExtension& e) {
    return displayName(e).CompareNoCase(name.Get()) == 0;
  });
}

// Matches the raw m_name field, not the name GetName reports.
CZorbExtension* CZorbPlexar::FindByPureName(const CZorbProduct* product,
                                            const CString& name) const {
  return FindFirst(
      product, [&](const CZorbExtension& e) { return e.m_name.CompareNoCase(name.Get()) == 0; });
}

CZorbExtension* CZorbPlexar::FindByResID(const CZorbProduct* product, const CString& resid) const {
  return FindFirst(product, [&](const CZorbExtension& e) {
    return e.m_nameResId.CompareNoCase(resid.Get()) == 0;
  });
}

// With enabledOnly, a disabled extension is rejected before its names are compared. Both the
// display name and the author must match, ignoring case.
CZorbExtension* CZorbPlexar::FindByNameAndAuthor(const CZorbProduct* product, const CString& name,
                                                 const CString& author, bool enabledOnly) const {
  return FindFirst(product, [&](const CZorbExtension& e) {
    if (enabledOnly && !e.Enabled()) return false;
    return displayName(e).CompareNoCase(name.Get()) == 0 &&
           authorName(e).CompareNoCase(author.Get()) == 0;
  });
}

// With wholePath, the full stored path must match, ignoring case; otherwise only the file names
// are compared, so the folders may differ. The wanted file name is worked out once, outside the
// test.
CZorbExtension* CZorbPlexar::FindByProductAndPath(const CZorbProduct* product, const CString& path,
                                                  bool wholePath) const {
  const CString wanted = fileNameOf(path);
  return FindFirst(product, [&](const CZorbExtension& e) {
    if (wholePath) return e.m_path.CompareNoCase(path.Get()) == 0;
    return fileNameOf(e.m_path) == wanted;
  });
}

// Needs both the file name, ignoring case, and an exactly equal version.
CZorbExtension* CZorbPlexar::GetExtensionByName(const CZorbProduct* product,
                                                const CZorbPath& fileName,
                                                const CZorbVersionNumber& version) const {
  return FindFirst(product, [&](const CZorbExtension& e) {
    return fileNameOf(e.m_path).CompareNoCase(fileName.Get()) == 0 &&
           e.m_version.Compare(version) == 0;
  });
}

// Searches every product's list, so the first match in map order wins when several products hold
// the same path.
CZorbExtension* CZorbPlexar::FindByPath(const char16_t* path) const {
  if (!path) return nullptr;
  for (const auto& [product, list] : m_extensionLists)
    for (CZorbExtension* extension : *list)
      if (extension && extension->m_path.CompareNoCase(path) == 0) return extension;
  return nullptr;
}

// True only for a strictly newer candidate; an equal version gives false, so migrateFiles keeps
// the stored copy.
bool CZorbPlexar::checkWhetherNeedUpdate(const CZorbExtension& candidate,
                                         const CZorbExtension& installed) const {
  return candidate.m_version.Compare(installed.m_version) > 0;
}

// A null on either side compares as equal, so nulls tie with everything in the sorts.
int CZorbPlexar::CompareName(const CZorbExtension* a, const CZorbExtension* b) const {
  if (!a || !b) return 0;
  return displayName(*a).CompareNoCase(displayName(*b).Get());
}

int CZorbPlexar::CompareAuthor(const CZorbExtension* a, const CZorbExtension* b) const {
  if (!a || !b) return 0;
  return authorName(*a).CompareNoCase(authorName(*b).Get());
}

int CZorbPlexar::CompareVersion(const CZorbExtension* a, const CZorbExtension* b) const {
  if (!a || !b) return 0;
  return a->m_version.Compare(b->m_version);
}

// Enabled extensions sort before disabled ones; equal states tie.
int CZorbPlexar::CompareEnabled(const CZorbExtension* a, const CZorbExtension* b) const {
  if (!a || !b || a->Enabled() == b->Enabled()) return 0;
  return a->Enabled() ? -1 : 1;
}

int CZorbPlexar::CompareType(const CZorbExtension* a, const CZorbExtension* b) const {
  if (!a || !b) return 0;
  CString first;
  CString second;
  (void)GetTypeLabel(a->m_type, first);  // a code without label counts as empty
  (void)GetTypeLabel(b->m_type, second);
  return first.CompareNoCase(second.Get());
}

bool CZorbPlexar::GetTypeLabel(int code, CString& out) const {
  return m_typeLabels.Lookup(code, out);
}

// A null extension gives an empty text. Otherwise the description and the UI access text are
// joined by two \r only when both are non-empty. Then the HTML line breaks and non-breaking spaces
// are turned into plain text.
void CZorbPlexar::GetExtensionDetail(const CZorbExtension* extension, CString& out) const {
  out.Empty();
  if (extension) {
    CString description;
    CString access;
    extension->GetDesc(description);
    extension->GetUIAccess(access);
    out = description;
    if (description.GetLength() && access.GetLength()) out += u"\r\r";
    out += access;
  }
  out.Replace(u"<BR>", u"\r");
  out.Replace(u"<br>", u"\r");
  out.Replace(u"&nbsp;", u" ");
  out.Replace(u"&amp;nbsp;", u" ");
}

void CZorbPlexar::BuildLegalAgreement(CString& out) const {
  out.Empty();
  // Joins every message id from kLegalFirst through kLegalLast inclusive. Then it turns \r into
  // <BR>, the reverse of what GetExtensionDetail does.
  for (unsigned int id = msg::kLegalFirst; id <= msg::kLegalLast; ++id) out += Message(id);
  out.Replace(u"\r", u"<BR>");
}

void CZorbPlexar::AlertExtensionNotExited(const CString& name) const {
  // Without a UI, nothing is shown.
  if (m_pUI) m_pUI->MessageBox(Message(msg::kExtensionNotInstalled, name).Get(), 0, true);
}

void CZorbPlexar::DisplayRequiredProducts(const CZorbTypedVector<CString>& names) const {
  if (m_pUI) m_pUI->ShowRequiredProducts(names);
}

void CZorbPlexar::getFirstErrorMsg(const CZorbTypedList<CZorbString>& messages,
                                   CString& out) const {
  // An empty list leaves out unchanged.
  if (!messages.empty()) out = messages.front();
}

// Keeps only the low byte of each character; for example, U+0141 becomes 0x41. out must hold
// length + 1 bytes for the terminator. The returned count leaves the terminator out.
int CZorbPlexar::wCharToChar(const CString& text, char* out) {
  const int32_t length = text.GetLength();
  for (int32_t i = 0; i < length; ++i) out[i] = static_cast<char>(text.GetAt(i) & 0xFF);
  out[length] = 0;
  return length;
}

// Only for service framework extensions: the WBXS product entry becomes neither primary nor
// required, and each other entry becomes primary. The walk stops at the first child that is not a
// CZorbExtensionProduct.
void CZorbPlexar::ModifyPrimaryIfWBXSExtension(CZorbExtension* extension) const {
  if (!extension || !IsServiceFrameworkExtension(*extension)) return;
  for (CZorbXmlObject* child : extension->m_products.m_children) {
    auto* product = dynamic_cast<CZorbExtensionProduct*>(child);
    if (!product) break;
    if (product->m_name.CompareNoCase(u"WBXS") == 0) {
      product->m_primary = false;
      product->m_required = false;
    } else {
      product->m_primary = true;
    }
  }
}

bool CZorbPlexar::IsServiceFrameworkExtension(const CZorbExtension& extension) {
  return (extension.m_fileTypes & extcode::kFileTypeWbxs) != 0;
}
