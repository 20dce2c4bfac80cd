#include "products/CZoltProductInfoFromArbor.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "foundation/AppGlobals.h"
#include "foundation/CZorbFile.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbPath.h"
#include "foundation/CZorbUnicodeConverter.h"
#include "foundation/FileLimits.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "messaging/Specifier.h"
#include "messaging/VtString.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileSystem.h"
#include "platform/os/RegularFile.h"

namespace {

using logging::Log;

// The program's folder (gAppPath, a POSIX folder with or without its final
// "/") followed by name, in colon form; empty when it has none.
CString inProgramFolder(const std::string& name) {
  if (gAppPath.empty()) return CString();
  std::string posix = gAppPath;
  if (posix.back() != '/') posix += '/';
  posix += name;
  std::u16string wide;
  try {
    StringUtil::convertStringToWide(posix, wide);
  } catch (const std::runtime_error&) {
    return CString();
  }
  CString colon;
  if (!CZorbOS::convertPath(wide, colon, false)) return CString();
  return colon;
}

}  // namespace

CZoltProductInfoFromArbor::CZoltProductInfoFromArbor(const CString& name,
                                                     ConfigTokenMap* configTokens,
                                                     TokenMap* privateTokens)
    : m_name(name), m_privateTokens(privateTokens), m_configTokens(configTokens) {
  // Messaging names are ASCII; the low byte of each unit is what the
  // library is given.
  const size_t length = std::min(static_cast<size_t>(name.GetLength()), kMaxNameLength);
  m_name8.reserve(length);
  for (size_t i = 0; i < length; ++i)
    m_name8 += static_cast<char>(name.GetAt(static_cast<int32_t>(i)) & 0xFF);
}

CZoltProductInfoFromArbor::~CZoltProductInfoFromArbor() = default;

void CZoltProductInfoFromArbor::GetValue(const CString& key, CString& out) const {
  if (const CZorbGetXMLProxy* proxy = CZorbGetXMLProxy::GetInstance()) out = proxy->getValue(key);
}

void CZoltProductInfoFromArbor::GetInstallFolderName(CString& out) {
  const Velt::ArborTalk::Specifier specifier(m_name8.c_str(), true);
  CString path;
  StringUtil::convertVTStringToCString(specifier.getApplicationPath(), path);
  if (path.GetLength() > kMaxPathLength) path = path.Left(kMaxPathLength);
  const int32_t slash = path.ReverseFind(u'/');
  out = slash < 0 ? path : path.Left(slash);
}

bool CZoltProductInfoFromArbor::isLegalContext(CString& key, CString& value) {
  const int32_t slash = key.Find(u'/');
  if (slash < 0) return true;
  const CString tail = key.Mid(slash);
  // A value shorter than the tail cannot end with it.
  if (value.GetLength() < tail.GetLength()) return false;
  const int32_t cut = value.GetLength() - tail.GetLength();
  if (value.Mid(cut).CompareNoCase(tail) != 0) return false;
  key.Replace(u'/', u':');
  value = value.Left(cut);
  return true;
}

void CZoltProductInfoFromArbor::mapToProductTokens(TokenMap& tokens, bool caseSensitive) {
  const CZorbGetXMLProxy* proxy = CZorbGetXMLProxy::GetInstance();
  if (proxy == nullptr) return;
  for (const auto& [pairKey, pairValue] : proxy->GetResults()) {
    CString key = pairKey;
    CString value = pairValue;
    if (!isLegalContext(key, value)) continue;
    if (!caseSensitive) key.MakeLower();
    tokens.SetAt(TSTRING(key), TSTRING(value));
    if (m_configTokens) m_configTokens->SetAt(key, CString());
  }
}

void CZoltProductInfoFromArbor::readFile(const CString& path, bool mock) {
  Log(Logger::kDebug,
      mock ? u"---Begin to read mocked data file---"
           : u"---Begin to read vorn configuration data file---",
      __LINE__);
  Log(Logger::kDebug,
      (mock ? u"The present mocked data file is:" : u"The present vorn data file is:") +
          TSTRING(path),
      __LINE__);
  CZorbFile file(CZorbUnicodeConverter::kUTF8);
  // The host's file: no larger than a product file may be.
  file.SetSizeLimit(filelimit::kProductFile);
  if (file.Open(path, 0)) {
    // A file that cannot be read whole leaves the text empty: no configuration.
    (void)file.ReadFile(m_fileText);
    file.Close();
  } else {
    Log(Logger::kDebug, u"File open error", __LINE__);
  }
  Log(Logger::kDebug,
      mock ? u"---End to read mocked data file---"
           : u"---End to read  vorn configuration data file---",
      __LINE__);
}

void CZoltProductInfoFromArbor::setMockConnectData() {
  // The name is a file name in the program's folder, never a path out of it.
  const bool plainName = !m_name8.empty() && m_name8.find('/') == std::string::npos &&
                         m_name8 != "." && m_name8 != "..";
  readFile(plainName ? inProgramFolder(m_name8) : CString(), true);
}

bool CZoltProductInfoFromArbor::processTokenString(const CString& installFolder,
                                                   CString& outConfigPath, bool caseSensitive) {
  m_fileText.Empty();
  m_refusal.Empty();
  const CString marker = inProgramFolder(kMockMarker);
  const bool mock = marker.GetLength() > 0 && CZorbOS::FileExists(marker);

  // Whatever stands under the sub-folder's name is the file, be it one or
  // not.
  CZorbPath configPath(installFolder);
  configPath.Append(kConfigFolderName);
  configPath.Append(kConfigFileName);
  if (!CZorbOS::FileExists(configPath) && !CZorbOS::DirectoryExists(configPath)) {
    configPath = installFolder;
    configPath.Append(kConfigFileName);
  }

  if (mock) {
    setMockConnectData();
  } else {
    outConfigPath = configPath;
    // A file that stands there but can't be read is told as such, not as
    // one that lacks every attribute; a missing one is no configuration.
    const std::optional<std::string> posixFile = platform::colonToPosix(TSTRING(configPath));
    int fd = -1;
    std::string why;
    if (posixFile) {
      const int error = platform::openRegularFile(*posixFile, 0, fd, &why);
      if (error == 0) platform::closeQuietly(platform::fileSystem(), fd);
      if (error == 0 || error == ENOENT) why.clear();
    }
    if (!why.empty()) {
      m_refusal = FromUtf8(why);
      Logger::write(Logger::kDebug,
                    u"The configuration file " + TSTRING(configPath) + u" " + TSTRING(m_refusal),
                    __FILE__, __LINE__);
      return false;
    }
    readFile(configPath, false);
  }

  if (m_fileText.GetLength() == 0) {
    if (m_privateTokens) m_privateTokens->clear();
    if (m_configTokens) m_configTokens->clear();
    return true;
  }

  const CString folder = configPath.GetFolder();
  CString posix;
  if (!CZorbOS::convertPath(folder, posix)) {
    Logger::write(Logger::kError, u"Macintosh to Posix failed for " + TSTRING(folder), __FILE__,
                  __LINE__);
    return true;
  }
  if (posix.GetLength() == 0 || posix.GetAt(posix.GetLength() - 1) != u'/') posix += u'/';
  posix += configPath.GetFileName();

  if (CZorbGetXMLProxy* proxy = CZorbGetXMLProxy::GetInstance()) {
    if (!proxy->getXMLinfoFromBareString(posix, kKeyPrefix)) {
      // Read whole just before: what its parse refused is its form.
      m_refusal = u"is not well-formed XML";
      return false;
    }
  }
  if (m_privateTokens) mapToProductTokens(*m_privateTokens, caseSensitive);
  return true;
}

CString CZoltProductInfoFromArbor::soStringToCString(const Velt::VtString& in) {
  CString out;
  StringUtil::convertVTStringToCString(in, out);
  return out;
}
