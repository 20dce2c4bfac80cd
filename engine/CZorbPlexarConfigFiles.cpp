// The product-configuration files: a host's "VornConfig.xml" and
// "VornMaster.xml", and the user's "VornDerive.xml" of hosts added by folder.
#include <optional>
#include <string>
#include <string_view>

#include "engine/CZorbPlexar.h"
#include "foundation/CZorbFile.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbUnicodeConverter.h"
#include "foundation/CZorbXmlFile.h"
#include "foundation/CZorbXmlPairs.h"
#include "foundation/FileLimits.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "foundation/SuiteNames.h"
#include "messaging/Specifier.h"
#include "platform/os/AccessProbe.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileRef.h"
#include "platform/os/SmallFiles.h"
#include "platform/os/Utf.h"
#include "platform/os/XmlEscape.h"
#include "products/CZorbProduct.h"
#include "transaction/CZorbPlexarUI.h"

namespace {

constexpr const char16_t* kConfigFile = u"VornConfig.xml";
constexpr const char16_t* kConfigSubFolderFile = u"Configuration:VornConfig.xml";
constexpr const char16_t* kMasterFile = u"VornMaster.xml";
constexpr const char16_t* kMasterSubFolderFile = u"Configuration:VornMaster.xml";
constexpr const char16_t* kDeriveFile = u"VornDerive.xml";
constexpr const char16_t* kPairsPrefix = u"Configuration.VariableForPlexo.Data";
constexpr const char16_t* kDeriveTemplate =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<Configuration>\r  <VariableForPlexo>\r"
    u"  </VariableForPlexo>\r</Configuration>\r";
constexpr const char16_t* kVariablesEnd = u"</VariableForPlexo>";
// The longest application path the registry is asked for.
constexpr int32_t kMaxApplicationPath = 2048;

using logging::Log;

CString withColon(const CString& folder) {
  CString out = folder;
  if (out.GetLength() == 0 || out.GetAt(out.GetLength() - 1) != u':') out += u":";
  return out;
}
CString withoutColon(const CString& folder) {
  CString out = folder;
  if (out.GetLength() && out.GetAt(out.GetLength() - 1) == u':') out.Delete(out.GetLength() - 1, 1);
  return out;
}

// The file in the folder's "Configuration" sub-folder, else in the folder
// itself; empty when neither exists.
CString configurationFile(const CString& folder, const char16_t* inSub, const char16_t* direct) {
  const CString base = withColon(folder);
  if (CZorbOS::FileExists(base + inSub)) return base + inSub;
  if (CZorbOS::FileExists(base + direct)) return base + direct;
  return CString();
}

// Markup characters of a text written into an element or attribute.
std::u16string escapeXml(const CString& text) {
  std::u16string out;
  platform::appendXmlEscaped(out, TSTRING(text), platform::kXmlAttribute);
  return out;
}

int refuseDerivedFile(const CString& path, int line) {
  Log(Logger::kError,
      u"Vorn mastered products Derive file: " + TSTRING(path) + u" is not in the expected form",
      line);
  return -1;
}

// A folder in the program's form without a trailing ":"; a POSIX folder
// (as the product files give them, read as they stand) is converted.
bool programForm(const CString& folder, CString& colon) {
  if (folder.GetLength() == 0) return false;
  if (folder.GetAt(0) != u'/') {
    colon = withoutColon(folder);
    return true;
  }
  // The conversion reads entities: a folder named with one is not another.
  std::u16string escaped;
  platform::appendXmlEscaped(escaped, TSTRING(folder), platform::kXmlText);
  CString converted;
  if (!CZorbOS::convertPath(escaped, converted, false)) return false;
  colon = withoutColon(converted);
  return true;
}

// The POSIX form of a folder of the program's form, each name spelt as on
// disk where it exists.
std::optional<std::string> storedPosix(const CString& colon) {
  const std::optional<std::string> posix = platform::colonToPosix(TSTRING(withoutColon(colon)));
  if (!posix) return std::nullopt;
  return platform::spelledAsStored(*posix);
}

// Whether two folders of the program's form are one: their text alike but
// for case, or one folder on disk (a link, another spelling).
bool sameFolder(const CString& a, const CString& b) {
  if (withoutColon(a).CompareNoCase(withoutColon(b)) == 0) return true;
  const std::optional<std::string> first = storedPosix(a);
  const std::optional<std::string> second = storedPosix(b);
  platform::NodeId one;
  platform::NodeId other;
  return first && second && platform::nodeOf(*first, one) && platform::nodeOf(*second, other) &&
         one == other;
}

// Whether a host the program knows, by whatever route it came (built in,
// the product database, the derived file), is the one in the folder (program
// form): its install or application folder is that folder, or the
// configuration file the folder gives is that host's. A host listed with
// an error counts as known too.
bool knownHost(const CZorbTypedVector<CZorbProduct*>& products, const CString& colon) {
  const CString file = configurationFile(colon, kConfigSubFolderFile, kConfigFile);
  for (const CZorbProduct* product : products) {
    CString error;
    if (product == nullptr || (!product->IsInstalled() && !product->GetErrorString(error)))
      continue;
    CString folders[2];
    product->GetInstallFolder(folders[0]);
    product->GetApplicationFolder(folders[1]);
    for (const CString& folder : folders) {
      if (folder.GetLength() == 0) continue;
      if (sameFolder(folder, colon)) return true;
      const CString own = configurationFile(folder, kConfigSubFolderFile, kConfigFile);
      if (file.GetLength() > 0 && own.GetLength() > 0 && sameFolder(own, file)) return true;
    }
  }
  return false;
}

}  // namespace

void CZorbPlexar::generateVornConfigPath(CString& path, const char* specifier) {
  path.Empty();
  // A host without a folder must not inherit the master entry of the one
  // before it.
  m_masterEntry.clear();
  CString application;
  const Velt::ArborTalk::Specifier target(specifier, false);
  StringUtil::convertVTStringToCString(target.getApplicationPath(), application);
  if (application.GetLength() > kMaxApplicationPath)
    application = application.Left(kMaxApplicationPath);
  const int32_t slash = application.ReverseFind(u'/');
  if (slash < 0) return;
  CString folder;
  if (!CZorbOS::convertPath(std::u16string(application.Left(slash).Get()), folder, true)) return;
  ProcessMasterConfigManagedProducts(folder, specifier);
  const CString base = withColon(folder);
  path = CZorbOS::FileExists(base + kConfigSubFolderFile) ? base + kConfigSubFolderFile
                                                          : base + kConfigFile;
}

void CZorbPlexar::ProcessMasterConfigManagedProducts(const CString& folder, const char* specifier) {
  if (folder.GetLength() == 0) return;
  m_masterEntry.clear();
  m_dollarTokens.SetAt(CString(u"$installfolder"), withoutColon(folder));
  const CString master = configurationFile(folder, kMasterSubFolderFile, kMasterFile);
  if (master.GetLength() == 0) return;
  CString text;
  readMasterConfigContent(master, text);
  CZorbGetXMLProxy* proxy = CZorbGetXMLProxy::GetInstance();
  if (text.GetLength() == 0 || !proxy) return;
  CZorbPath file(master);
  CString posix;
  if (!getFilePathForBrio(file.GetFolder(), file.GetFileName(), posix)) return;
  if (!proxy->getXMLinfoFromBareString(posix, kPairsPrefix)) return;
  CString name;
  StringUtil::convertStringToWide(std::string(specifier ? specifier : ""), name);
  for (const auto& [key, raw] : proxy->GetResults()) {
    CString value = raw;
    processTokenString(value);
    CString valid;
    if (!processValidVornConfigFile(value, valid)) continue;
    CString colon;
    if (!programForm(valid, colon)) continue;
    m_masterEntry.SetAt(name, colon);
    return;
  }
}

bool CZorbPlexar::processValidVornConfigFile(const CString& folder, CString& out) {
  CString colon;
  if (!programForm(folder, colon)) return false;
  if (configurationFile(colon, kConfigSubFolderFile, kConfigFile).GetLength() == 0) return false;
  out = withoutColon(folder);
  return true;
}

void CZorbPlexar::readMasterConfigContent(const CString& path, CString& text) {
  Log(Logger::kDebug, u"---Begin to read vorn master configuration data file---", __LINE__);
  Log(Logger::kDebug, u"The present vorn master configuration data file is:", __LINE__);
  Log(Logger::kDebug, TSTRING(path), __LINE__);
  text.Empty();
  CZorbFile file(CZorbUnicodeConverter::kUTF8);
  file.SetSizeLimit(filelimit::kProductFile);
  if (file.Open(path.Get(), 0)) {
    // A file that cannot be read whole gives no text.
    (void)file.ReadFile(text);
    file.Close();
  } else if (file.RefusedSize() >= 0) {
    Log(Logger::kError,
        TSTRING(filelimit::Refusal(filelimit::Outcome::kTooLarge, Shown(path),
                                   filelimit::kProductFile)),
        __LINE__);
  } else {
    Log(Logger::kDebug, u"File open error", __LINE__);
  }
  Log(Logger::kDebug, u"---End to read  vorn master configuration data file---", __LINE__);
}

bool CZorbPlexar::derivedProductsFolder(CString& folder) {
  // The per-user folders need the multi-user facts (set once).
  CZorbOS::InitMultiUserMembers();
  CZorbPath appData;
  if (!CZorbOS::GetCurrentUserAppDataPath(appData)) return false;
  folder = withColon(appData) + suite::kProgramDataColon;
  return true;
}

void CZorbPlexar::ProcessVornDrivedProducts() {
  CString folder;
  if (!derivedProductsFolder(folder)) {
    Log(Logger::kError, u"Vorn drived folder:  not exist", __LINE__);
    return;
  }
  if (!CZorbOS::DirectoryExists(folder) && !CZorbOS::CreateDirectory(folder, true))
    Log(Logger::kDebug, u"Can not create " + TSTRING(folder), __LINE__);
  if (!CZorbOS::DirectoryExists(folder)) {
    Log(Logger::kError, u"Vorn drived folder: " + TSTRING(folder) + u" not exist", __LINE__);
    return;
  }
  const CString path = folder + u":" + kDeriveFile;
  if (!CZorbOS::FileExists(path)) CreateFileWithConstString(path, kDeriveTemplate);
  if (!CZorbOS::FileExists(path)) {
    Log(Logger::kError, u"Vorn mastered products Derive file: " + TSTRING(path) + u" not exist",
        __LINE__);
    return;
  }
  ProcessValidVornConfigPath(path);
}

void CZorbPlexar::ProcessValidVornConfigPath(const CString& path) {
  CString text;
  readMasterConfigContent(path, text);
  CZorbGetXMLProxy* proxy = CZorbGetXMLProxy::GetInstance();
  if (text.GetLength() == 0 || !proxy) return;
  CZorbPath file(path);
  CString posix;
  if (!getFilePathForBrio(file.GetFolder(), file.GetFileName(), posix)) return;
  if (!proxy->getXMLinfoFromBareString(posix, kPairsPrefix)) return;
  for (const auto& [key, raw] : proxy->GetResults()) {
    CString value = raw;
    processTokenString(value);
    CString valid;
    if (!processValidVornConfigFile(value, valid)) {
      Log(Logger::kDebug, u"Vorn not find valid VornConfig.xml from path: " + TSTRING(value),
          __LINE__);
      continue;
    }
    // A folder the file lists twice (an earlier version wrote it so) is one
    // host.
    CString colon;
    bool listed = false;
    if (programForm(valid, colon)) {
      for (const auto& [otherKey, other] : m_derivedProducts) {
        CString otherColon;
        listed = listed || (programForm(other, otherColon) && sameFolder(colon, otherColon));
      }
    }
    if (listed) {
      Log(Logger::kDebug, u"Vorn derived folder listed again: " + TSTRING(value), __LINE__);
      continue;
    }
    m_derivedProducts.SetAt(key, valid);
  }
}

void CZorbPlexar::CreateFileWithConstString(const CString& path, const CString& text) {
  if (path.GetLength() == 0) {
    Log(Logger::kDebug, u"The input file name in function CreateFileWithConstString is null ",
        __LINE__);
    return;
  }
  // Never over a file of the user's, and never half written.
  if (CZorbOS::FileExists(path) ||
      CZorbXmlFile::WriteDocument(path.Get(), text, CZorbUnicodeConverter::kUTF8, false) != 0)
    Log(Logger::kDebug, u"The file is can not be opened correctly: " + TSTRING(path), __LINE__);
}

bool CZorbPlexar::isProductHasBeenInegrated(const CString& folder, const CString& path) {
  // The folders already listed are the values the parse of the file gives,
  // tokens expanded, as start-up reads them.
  CZorbGetXMLProxy::ResultMap pairs;
  CZorbGetXMLProxy* proxy = CZorbGetXMLProxy::GetInstance();
  CZorbPath file(path);
  CString posix;
  if (!getFilePathForBrio(file.GetFolder(), file.GetFileName(), posix)) return false;
  if (proxy) {
    if (proxy->getXMLinfoFromBareString(posix, kPairsPrefix)) pairs = proxy->GetResults();
  } else {
    (void)CZorbXmlPairs::Read(posix, kPairsPrefix, pairs);
  }
  CString wanted;
  if (!programForm(folder, wanted)) return false;
  for (const auto& [key, raw] : pairs) {
    CString value = raw;
    processTokenString(value);
    CString listed;
    if (programForm(value, listed) && sameFolder(listed, wanted)) return true;
  }
  return false;
}

bool CZorbPlexar::isProductAlreadyMastered(const CString& specifier) {
  return m_masteredHosts.find(specifier) != m_masteredHosts.end();
}

int CZorbPlexar::AddIntegratedProductByPath(const CString& folder) {
  CString valid;
  CString colon;
  CString posix;
  if (!processValidVornConfigFile(folder, valid) || !programForm(valid, colon) ||
      !CZorbOS::convertPath(colon, posix)) {
    Log(Logger::kDebug, u"Vorn not find valid VornConfig.xml from path: " + TSTRING(folder),
        __LINE__);
    return -1;
  }
  // The file keeps folders in POSIX form, as the common product takes them,
  // spelt as on disk.
  valid = posix;
  if (valid.GetLength() > 1 && valid.GetAt(valid.GetLength() - 1) == u'/')
    valid.Delete(valid.GetLength() - 1, 1);
  if (const std::optional<std::string> stored = storedPosix(colon)) valid = FromUtf8(*stored);
  // Added again, a host the program has already would be listed twice,
  // and each of its extensions with it.
  if (knownHost(m_products, colon)) {
    if (m_pUI) m_pUI->MessageBox(Message(msg::kProductAlreadyImported, valid).Get(), 0, true);
    return kAlreadyRegistered;
  }
  CString derived;
  if (!derivedProductsFolder(derived) || !CZorbOS::DirectoryExists(derived)) {
    Log(Logger::kError, u"Vorn drived folder: " + TSTRING(derived) + u" not exist", __LINE__);
    return -1;
  }
  const CString path = derived + u":" + kDeriveFile;
  CString text;
  // The user's file keeps its byte-order mark; the program's own has none.
  bool mark = false;
  if (CZorbOS::FileExists(path)) {
    if (isProductHasBeenInegrated(valid, path)) {
      if (m_pUI) m_pUI->MessageBox(Message(msg::kProductAlreadyImported, valid).Get(), 0, true);
      return kAlreadyRegistered;
    }
    readMasterConfigContent(path, text);
    // Every byte of the user's must come back around the new entry, its
    // mark and line ends too: a file that the UTF-8 reading does not give
    // back whole (bytes that are not UTF-8, another encoding's mark) is
    // left as it is.
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    CString filePosix;
    std::optional<std::string> file;
    if (CZorbOS::convertPath(path, filePosix)) file = platform::utf16ToUtf8(TSTRING(filePosix));
    std::string bytes;
    std::string why;
    if (!file || platform::readWholeFile(*file, bytes, filelimit::kProductFile, true, &why) != 0) {
      if (!why.empty()) Log(Logger::kError, ToU16(FromUtf8(*file + " " + why)), __LINE__);
      return refuseDerivedFile(path, __LINE__);
    }
    mark = bytes.compare(0, kMark.size(), kMark) == 0;
    const std::optional<std::string> reread = platform::utf16ToUtf8(TSTRING(text));
    if (!reread || bytes.compare(mark ? kMark.size() : 0, std::string::npos, *reread) != 0)
      return refuseDerivedFile(path, __LINE__);
  } else {
    text = kDeriveTemplate;
  }

  // The entry goes inside the variables, so the file stays one the parse
  // at start-up reads; a file of another shape is left as it is.
  const std::u16string whole(text.Get());
  const size_t end = whole.rfind(kVariablesEnd);
  if (end == std::u16string::npos) return refuseDerivedFile(path, __LINE__);
  size_t at = end;
  while (at > 0 && (whole[at - 1] == u' ' || whole[at - 1] == u'\t')) --at;
  const char16_t* lineEnd = whole.find(u'\r') == std::u16string::npos     ? u"\n"
                            : whole.find(u"\r\n") != std::u16string::npos ? u"\r\n"
                                                                          : u"\r";
  // The key names the host by its folder, which is unique in the file.
  const std::u16string entry =
      u"    <Data key=\"" + escapeXml(valid) + u"\">" + escapeXml(valid) + u"</Data>" + lineEnd;
  const std::u16string updated = whole.substr(0, at) + entry + whole.substr(at);

  // The new entry must come back from the parse, or nothing is written.
  const std::optional<std::string> bytes = platform::utf16ToUtf8(updated);
  CZorbGetXMLProxy::ResultMap pairs;
  CString found;
  if (!bytes ||
      CZorbXmlPairs::ReadBytes(bytes->data(), bytes->size(), kPairsPrefix, pairs) !=
          CZorbXmlPairs::kPairs ||
      !pairs.Lookup(valid, found) || found != valid)
    return refuseDerivedFile(path, __LINE__);
  if (CZorbXmlFile::WriteDocument(path.Get(), CString(updated.c_str()),
                                  CZorbUnicodeConverter::kUTF8, mark) != 0) {
    Log(Logger::kError, u"The file is can not be opened correctly: " + TSTRING(path), __LINE__);
    return -1;
  }
  return 0;
}
