/*
 * Holds the system facts and the current-user answers of CZorbOS. InitMultiUserMembers fills the
 * static members once, under a mutex, from the platform configuration; GetCurrentUserType answers
 * nothing until it has run on a multi-user system. User-type answers are kept in the
 * running-answer store while a scope is open, so an operation asks the system once. The locale
 * string has a mutex of its own.
 */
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

}  // namespace

void CZorbOS::InitMultiUserMembers() {
  std::lock_guard<std::mutex> g(initMutex());
  if (g_multiUserInitDone) return;
  g_multiUserInitDone = true;
  fOSVersion = platform::PlatformConfig::current().systemVersion;
  // Versions are one digit per 4 bits, so 0x1000 is 10.0.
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
  // Both answers must be kept; root wins over administrator. With either one missing the system is
  // asked again.
  if (keptRoot >= 0 && keptAdmin >= 0) {
    type = keptRoot == 1 ? kRootUser : keptAdmin == 1 ? kAdministrator : kStandardUser;
    return true;
  }
  auto identity = platform::currentUserIdentity();
  if (!identity) return false;
  // Stores both answers so that later calls skip the lookup; KeepRunningAnswer keeps them only
  // while a scope is open.
  const auto keep = [&type](UserType found) {
    type = found;
    KeepRunningAnswer(kUserIsRootKey, found == kRootUser);
    KeepRunningAnswer(kUserIsAdminKey, found == kAdministrator);
    return true;
  };
  if (identity->effectiveUid == 0) return keep(kRootUser);
  // No group to compare: false, with type left standard and nothing kept.
  if (identity->groupCount < 1) return false;
  const auto& admins = platform::PlatformConfig::current().adminGroups;
  // Administrator when any of the user's group names equals any admin group name.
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
  // The copy is made before the lock is taken, so the lock covers only the assignment.
  CString copy(locale);
  std::lock_guard<std::mutex> g(localeMutex());
  plexoLocale() = copy;
}

void CZorbOS::ansiCharToCString(const char* text, CString& out) {
  // UTF-8 that is not well formed still arrives as text.
  std::u16string wide = text != nullptr ? platform::utf8ToUtf16Lossy(text) : std::u16string();
  out = CString(wide.c_str(), static_cast<uint32_t>(wide.size()));
}
