#include "foundation/CZorbOS.h"

#include <mutex>
#include <string>

#include "platform/os/Clock.h"
#include "platform/os/PlatformConfig.h"
#include "platform/os/UserIdentity.h"
#include "platform/os/Utf.h"

uint32_t CZorbOS::fOSVersion = 0;
bool CZorbOS::fIsOSX = false;
bool CZorbOS::m_IsSupportedMultiUserSystem = false;
CString CZorbOS::m_appDataFolderName;
CString CZorbOS::m_appLibraryFolderName;

namespace {

// The keys under which an operation keeps who runs it.
constexpr char kUserIsRootKey[] = "user:root";
constexpr char kUserIsAdminKey[] = "user:admin";

std::mutex& initMutex() {
  static std::mutex m;
  return m;
}
bool g_multiUserInitDone = false;

std::mutex& localeMutex() {
  static std::mutex m;
  return m;
}
CString& plexoLocale() {
  static CString locale;
  return locale;
}

// UTF-8 that is not well formed still arrives as text: each byte that
// starts no valid sequence becomes U+FFFD.
std::u16string decodeLeniently(const std::string& text) {
  if (auto strict = platform::utf8ToUtf16(text)) return *strict;
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80             ? 1
                 : (c & 0xE0) == 0xC0 ? 2
                 : (c & 0xF0) == 0xE0 ? 3
                 : (c & 0xF8) == 0xF0 ? 4
                                      : 0;
    if (len != 0 && i + len <= text.size()) {
      if (auto one = platform::utf8ToUtf16(std::string_view(text).substr(i, len))) {
        out += *one;
        i += len;
        continue;
      }
    }
    out += u'\uFFFD';
    ++i;
  }
  return out;
}

}  // namespace

void CZorbOS::InitMultiUserMembers() {
  std::lock_guard<std::mutex> g(initMutex());
  if (g_multiUserInitDone) return;
  g_multiUserInitDone = true;
  fOSVersion = platform::PlatformConfig::current().systemVersion;
  if (fOSVersion >= 0x1000) {
    fIsOSX = true;
    m_IsSupportedMultiUserSystem = true;
    m_appDataFolderName = u"Library:Application Support";
    m_appLibraryFolderName = u"Library";
  } else {
    m_IsSupportedMultiUserSystem = false;
  }
}

void CZorbOS::ResetMultiUserMembersForTest() {
  std::lock_guard<std::mutex> g(initMutex());
  g_multiUserInitDone = false;
  fOSVersion = 0;
  fIsOSX = false;
  m_IsSupportedMultiUserSystem = false;
  m_appDataFolderName.Empty();
  m_appLibraryFolderName.Empty();
}

bool CZorbOS::IsSupportedMultiUserSystem() {
  return m_IsSupportedMultiUserSystem;
}

bool CZorbOS::GetCurrentUserType(UserType& type) {
  type = kStandardUser;
  if (!m_IsSupportedMultiUserSystem) return false;
  // Who runs the program does not change within an operation, which asks
  // it for every file it places: kept with the operation's other answers.
  const int keptRoot = KeptRunningAnswer(kUserIsRootKey);
  const int keptAdmin = KeptRunningAnswer(kUserIsAdminKey);
  if (keptRoot >= 0 && keptAdmin >= 0) {
    type = keptRoot == 1 ? kRootUser : keptAdmin == 1 ? kAdministrator : kStandardUser;
    return true;
  }
  auto identity = platform::currentUserIdentity();
  if (!identity) return false;
  const auto keep = [&type](UserType found) {
    type = found;
    KeepRunningAnswer(kUserIsRootKey, found == kRootUser);
    KeepRunningAnswer(kUserIsAdminKey, found == kAdministrator);
    return true;
  };
  if (identity->effectiveUid == 0) return keep(kRootUser);
  if (identity->groupCount < 1) return false;
  const auto& admins = platform::PlatformConfig::current().adminGroups;
  for (const auto& name : identity->groupNames)
    for (const auto& admin : admins)
      if (name == admin) return keep(kAdministrator);
  return keep(kStandardUser);
}

uint32_t CZorbOS::GetTickCount() {
  return platform::currentClock().tickMs();
}

void CZorbOS::AllowBackgroundProcessing() {}

bool CZorbOS::FileIsOpenWithExclusive(const char16_t*) {
  return false;
}

void CZorbOS::getLocale(CString& out) {
  std::lock_guard<std::mutex> g(localeMutex());
  out = plexoLocale();
}

void CZorbOS::setLocale(const CString& locale) {
  CString copy(locale);
  std::lock_guard<std::mutex> g(localeMutex());
  plexoLocale() = copy;
}

void CZorbOS::ansiCharToCString(const char* text, CString& out) {
  std::u16string wide = text != nullptr ? decodeLeniently(text) : std::u16string();
  out = CString(wide.c_str(), static_cast<uint32_t>(wide.size()));
}
