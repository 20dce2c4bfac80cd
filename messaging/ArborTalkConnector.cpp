/*
 * Holds the process-wide current connector and, for each connector, a registry of applications and
 * group entries that is loaded on first use and dropped to force a reload. getAppInfoList loads
 * the application list and the group cache together through initLists and returns null while that
 * load has failed; clearCache discards both. Registrations, removals and group edits go to the
 * store through registerApplication(info), unregisterApplication(entry), addToGroup and
 * removeFromGroup, and then patch the loaded list, dropping it when the patch fails. Methods that
 * read or change the lists take the object lock, and methods called under it take it again.
 * InitTerm::init must run before get returns a connector, and exit deletes it.
 */
#include "messaging/ArborTalkConnector.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

#include "messaging/ArborTalkContext.h"
#include "messaging/ArborTalkThread.h"
#include "messaging/ArborTalkUtils.h"
#include "messaging/DebugAlert.h"
#include "messaging/Launcher.h"
#include "messaging/Specifier.h"
#include "platform/os/XmlEscape.h"

namespace Velt {

namespace {

// The current connector, owned through this pointer; it is swapped with exchange so that a
// replaced connector is deleted exactly once.
std::atomic<ArborTalkConnector*> gCurrent{nullptr};
// Set by exit and cleared by init. While it is set, get raises a debug alert and set deletes what
// it is handed instead of keeping it.
std::atomic<bool> gExited{false};

// The applications that are registered when they answer a ping although
// the store does not know them.
constexpr const char* kKnownApplications[] = {
    "docuvane-8.0",
    "vectora-13.0-en_us",
    "pagecraft-5.0-en_us",
    "pixmere-10.0-en_us",
    "motionforge-8.0",
    "wavecut-3.0",
    "discmaker-3.0",
    "reelhousepro-3.0-en_us",
    "chorale-4.5",
    "loomwright-9.0",
    "emberly-9.0",
    "lumen-9.0-en_us",
    "arbor-2.0",
    "handsethub-1.0",
    "pagecraftserver-5.0-en_us",
    "textcraft-5.0-en_us",
    "sitewing-9.0",
    "tonebox-1.0",
    "qrelt-1.0",
    "orkit-2.0",
    "gantry-2.0",
    "pylon-2.0",
};

// The path stored for an application that registerRunningApps registers because it is running
// although it is not installed.
constexpr char kRunningPath[] = "(running)";
// The file name looked for in the folder of a registered location; launchTarget starts it in place
// of the application.
constexpr char kDeveloperApp[] = "DeveloperApp";
// getOMVDictionary reports this for a registered entry whose dictionary is empty, and
// getConnectorConfig leaves the key out when an entry holds it.
constexpr char kNoDictionary[] = "none";
// findGroupForSpecifier uses this version in a member key when the completed specifier has none,
// so "app" is looked up as "app-1.0".
constexpr char kDefaultMemberVersion[] = "1.0";

// A group entry split at its first and its last "/".
struct GroupEntry {
  VtString group;
  VtString edition;
  VtString member;
};

// Example: "office/2/app-1.0" has its first slash at 6 and its last at 8, which gives group
// "office", edition "2" and member "app-1.0".
bool splitGroupEntry(const VtString& entry, GroupEntry& out) {
  int32_t first = -1;
  int32_t last = -1;
  for (int32_t i = 0; i < entry.length(); ++i) {
    if (entry.get()[i] != '/') continue;
    if (first < 0) first = i;
    last = i;
  }
  // No slash, or a single one (first equals last), gives no edition to split off, so the entry
  // counts as malformed.
  if (first < 0 || first == last) return false;
  out.group = VtString(entry.get(), first);
  // Everything between the two outer slashes goes here, so the edition may be empty ("g//m") or
  // may itself contain slashes.
  out.edition = VtString(entry.get() + first + 1, last - first - 1);
  out.member = VtString(entry.get() + last + 1, entry.length() - last - 1);
  return true;
}

// Parses a leading decimal number: "10.0" gives 10 and "2.5b" gives 2.5. from_chars leaves value
// untouched when nothing parses, so empty or non-numeric text (and leading spaces or "+") gives 0.
double number(const VtString& text) {
  double value = 0;
  std::from_chars(text.get(), text.get() + text.length(), value);
  return value;
}

// Returns -1 when c does not occur, and also for empty text.
int32_t lastIndexOf(const VtString& text, char c) {
  for (int32_t i = text.length() - 1; i >= 0; --i)
    if (text.get()[i] == c) return i;
  return -1;
}

// An empty tail always matches. A tail longer than the text fails before any substring is built.
bool endsWith(const VtString& text, const char* tail) {
  const VtString end(tail);
  return text.length() >= end.length() &&
         VtString(text.get() + text.length() - end.length(), end.length()) == end;
}

}  // namespace

// ---- the current connector

bool ArborTalkConnector::InitTerm::init(const VtString& appSpecifier) {
  // The library may be started again after it was stopped.
  gExited.store(false);
  // An existing connector is kept and init still reports success. When createConnector yields
  // null, set sees the same null it already holds and returns, so the result is true here too.
  if (gCurrent.load() != nullptr) return true;
  set(ArborTalkUtils::createConnector(appSpecifier, VtString("default")));
  return true;
}

// The pointer is cleared before the old connector is deleted, so a concurrent get sees null rather
// than an object being destroyed. The result is true even when there was no connector.
bool ArborTalkConnector::InitTerm::exit() {
  delete gCurrent.exchange(nullptr);
  gExited.store(true);
  return true;
}

// The alert only warns. The pointer is still returned, and it is null after exit unless init has
// run again.
ArborTalkConnector* ArborTalkConnector::get() {
  if (gExited.load())
    VT_DEBUG_ALERT(
        "You are using ArborTalkConnector after ArborTalkConnector::InitTerm::exit() has been "
        "called.");
  return gCurrent.load();
}

// Takes ownership of connector and deletes the one it replaces. Passing null deletes the current
// connector and leaves none.
void ArborTalkConnector::set(ArborTalkConnector* connector) {
  // Handing in the current connector again must not delete it, which the exchange below would
  // otherwise do.
  if (connector == gCurrent.load()) return;
  if (gExited.load()) {
    // Nobody else owns it any more.
    delete connector;
    return;
  }
  // The old connector is deleted after the swap, so get never returns it once this store is done.
  delete gCurrent.exchange(connector);
}

// ---- construction and the lists

ArborTalkConnector::ArborTalkConnector(const VtString& appSpecifier)
    : mAppSpecifier(appSpecifier),
      mAppSubdomainPrefix(kAppSubdomainPrefix),
      mGroupSubdomainPrefix(kGroupSubdomainPrefix),
      mGroupKeyPrefix("Group"),
      mGuidKey("Specifier"),
      mLocationKey("Path"),
      mWinClassNameKey("WindowClassName"),
      mDisplayNameKey("DisplayName"),
      mBundleIdentifierKey("BundleIdentifier"),
      mArborTalkVersionKey("ArborTalkVersion"),
      mAllowMultipleInstancesKey("AllowMultipleInstances"),
      mIsShellToolKey("IsShellTool"),
      mMessageAuthenticationKey("MessageAuthentication"),
      mMessageDigestKey("MessageDigest"),
      mSupportsOrktKey("SupportsORKT"),
      mExecutableBasenameKey("ExecutableBasename"),
      mExecutableExtensionKey(kExecutableExtensionKey),
      mOMVDictionaryKey("OMVDictionary"),
      mDeveloperInstallPathKey("DeveloperInstallPath"),
      mRedirectToKey("RedirectTo"),
      mExecutablePathKey(kExecutablePathKey) {}

// Deletes both loaded lists; the store itself is left as it is.
ArborTalkConnector::~ArborTalkConnector() {
  clearCache();
}

// Loads lazily under the lock. After a failed load mAppInfoList stays allocated while mListsLoaded
// stays false, so this keeps returning null without retrying until clearCache resets both.
AKConnectorAppInfoList* ArborTalkConnector::getAppInfoList() const {
  ObjectLock lock(*this);
  // The group cache is freed first because initLists fills a fresh one together with the
  // application list.
  if (mAppInfoList == nullptr) {
    // The method is const, but it caches the load; clearGroupsCache is not const, hence the cast.
    auto* self = const_cast<ArborTalkConnector*>(this);
    self->clearGroupsCache();
    mAppInfoList = new AKConnectorAppInfoList;
    mGroupsCache = new VtVector<VtString>;
    mListsLoaded = self->initLists(*mAppInfoList, *mGroupsCache);
  }
  // Callers treat null as "registry unavailable" and fall back to false, 0 or empty results.
  return mListsLoaded ? mAppInfoList : nullptr;
}

// Triggers the load when nothing is cached. After a failed load it still returns whatever group
// list initLists left, which is why getConnectorConfig checks getAppInfoList first.
VtVector<VtString>* ArborTalkConnector::getGroupsCache() const {
  ObjectLock lock(*this);
  if (mGroupsCache == nullptr && getAppInfoList() == nullptr) return nullptr;
  return mGroupsCache;
}

// The vector holds pointers to its strings, so each one is deleted as it is removed, working from
// the back.
void ArborTalkConnector::clearGroupsCache() {
  ObjectLock lock(*this);
  if (mGroupsCache == nullptr) return;
  for (int32_t i = mGroupsCache->length() - 1; i >= 0; --i) delete mGroupsCache->removeAt(i);
  delete mGroupsCache;
  mGroupsCache = nullptr;
}

// The next call that reads the registry reloads both lists from the store through getAppInfoList.
void ArborTalkConnector::clearCache() {
  ObjectLock lock(*this);
  clearGroupsCache();
  delete mAppInfoList;
  mAppInfoList = nullptr;
  mListsLoaded = false;
}

// Also triggers the first load, so a false result means initLists failed.
bool ArborTalkConnector::isGood() const {
  return getAppInfoList() != nullptr;
}

// An empty specifier is refused before the lock-protected load is even attempted. On success the
// entry's fields are copied into out.
bool ArborTalkConnector::findEntry(const VtString& specifier, AKConnectorAppInfo& out) const {
  ObjectLock lock(*this);
  if (specifier.length() == 0) return false;
  const AKConnectorAppInfoList* list = getAppInfoList();
  return list != nullptr && list->find(specifier, out);
}

// ---- lookups

int32_t ArborTalkConnector::getNumberOfRegisteredApplications() const {
  ObjectLock lock(*this);
  const AKConnectorAppInfoList* list = getAppInfoList();
  return list ? list->length() : 0;
}

VtString ArborTalkConnector::getApplicationSpecifier(int32_t index) const {
  // -1 asks for this connector's own application specifier, which comes from the constructor and
  // needs no lock or loaded list. Any index for which get yields no entry gives an empty string.
  if (index == -1) return mAppSpecifier;
  ObjectLock lock(*this);
  const AKConnectorAppInfoList* list = getAppInfoList();
  const AKConnectorAppInfo* entry = list ? list->get(index) : nullptr;
  return entry ? entry->mSpecifier : VtString();
}

// The suffix is cleared before the lookup, so specifiers that differ only in it find the same
// entry. The second parameter is ignored.
VtString ArborTalkConnector::getApplicationPath(const VtString& specifier, const char*) const {
  Specifier plain(specifier, false);
  plain.setSuffix(VtString());
  AKConnectorAppInfo entry;
  return findEntry(plain, entry) ? entry.mLocation : VtString();
}

// Reports true only when the completed specifier is installed and its registered entry has the
// flag set.
bool ArborTalkConnector::supportsORKT(const VtString& specifier) const {
  ObjectLock lock(*this);
  const Specifier completed(specifier, true);
  AKConnectorAppInfo entry;
  return completed.isInstalled() && findEntry(completed, entry) && entry.mSupportsORKT;
}

bool ArborTalkConnector::isShellTool(const VtString& specifier) const {
  AKConnectorAppInfo entry;
  return findEntry(specifier, entry) && entry.mIsShellTool;
}

// An unregistered specifier gets true, so messages to unknown targets are authenticated by
// default. getMessageDigest follows the same rule.
bool ArborTalkConnector::getMessageAuthentication(const VtString& specifier) const {
  AKConnectorAppInfo entry;
  return findEntry(specifier, entry) ? entry.mMessageAuthentication : true;
}

bool ArborTalkConnector::getMessageDigest(const VtString& specifier) const {
  AKConnectorAppInfo entry;
  return findEntry(specifier, entry) ? entry.mMessageDigest : true;
}

VtString ArborTalkConnector::getBundleIdentifier(const VtString& specifier) const {
  AKConnectorAppInfo entry;
  return findEntry(specifier, entry) ? entry.mBundleIdentifier : VtString();
}

VtString ArborTalkConnector::getExecutableBasename(const VtString& specifier) const {
  AKConnectorAppInfo entry;
  return findEntry(specifier, entry) ? entry.mExecutableBasename : VtString();
}

VtString ArborTalkConnector::getExecutableExtension(const VtString& specifier) const {
  AKConnectorAppInfo entry;
  return findEntry(specifier, entry) ? entry.mExecutableExtension : VtString();
}

// Distinguishes the two cases: empty text for an unregistered specifier, "none" for a registered
// entry without a dictionary.
VtString ArborTalkConnector::getOMVDictionary(const VtString& specifier) const {
  AKConnectorAppInfo entry;
  if (!findEntry(specifier, entry)) return VtString();
  return entry.mOMVDictionary.length() > 0 ? entry.mOMVDictionary : VtString(kNoDictionary);
}

VtString ArborTalkConnector::getDeveloperInstallPath(const VtString& specifier) const {
  AKConnectorAppInfo entry;
  return findEntry(specifier, entry) ? entry.mDeveloperInstallPath : VtString();
}

VtString ArborTalkConnector::getRedirectTo(const VtString& specifier) const {
  AKConnectorAppInfo entry;
  return findEntry(specifier, entry) ? entry.mRedirectTo : VtString();
}

// False when the list cannot be loaded or when the list's setProcessID refuses the specifier.
bool ArborTalkConnector::setProcessID(const VtString& specifier, uint32_t processID) {
  ObjectLock lock(*this);
  AKConnectorAppInfoList* list = getAppInfoList();
  return list != nullptr && list->setProcessID(specifier, processID);
}

uint32_t ArborTalkConnector::getProcessID(const VtString& specifier) {
  AKConnectorAppInfo entry;
  return findEntry(specifier, entry) ? entry.mProcessID : 0;
}

// Builds "name-version-locale" with the locale lowercased: ("app", "2.0", "EN_US") gives
// "app-2.0-en_us", which is then completed and looked up. Without a stored display name it falls
// back to the last component of the location, cut at its last dot.
VtString ArborTalkConnector::getDisplayName(const VtString& name, const VtString& version,
                                            const VtString& locale) const {
  ObjectLock lock(*this);
  VtString text(name);
  if (version.length() > 0) text << '-' << version;
  if (locale.length() > 0) text << '-' << locale.lowercase();
  const Specifier completed(text, true);
  AKConnectorAppInfo entry;
  if (!findEntry(completed, entry)) return VtString();
  if (entry.mDisplayName.length() > 0) return entry.mDisplayName;
  // Only the first character of the platform's folder separator is searched for. With "/", a
  // location of "/opt/tools/Editor.v2.bin" yields "Editor.v2", and a location without any
  // separator yields an empty name.
  const int32_t slash = lastIndexOf(entry.mLocation, ArborTalkUtils::getFolderSeparator()[0]);
  if (slash < 0) return VtString();
  const VtString last(entry.mLocation.get() + slash + 1, entry.mLocation.length() - slash - 1);
  const int32_t dot = lastIndexOf(last, '.');
  return dot < 0 ? last : VtString(last.get(), dot);
}

VtString ArborTalkConnector::getAppSubdomainName(const VtString& name) const {
  VtString text(mAppSubdomainPrefix);
  text << name;
  return text;
}

// Rebuilds the member from the parsed specifier as the app name, then "-version" and "#suffix"
// when present; "app", "1.0" and "x" give the group prefix followed by "app-1.0#x".
VtString ArborTalkConnector::getGroupSubdomainName(const VtString& entry) const {
  Specifier plain(entry, false);
  VtString member = plain.appName();
  if (plain.version().length() > 0) member << '-' << plain.version();
  if (plain.suffix().length() > 0) member << '#' << plain.suffix();
  VtString text(mGroupSubdomainPrefix);
  text << member;
  return text;
}

uint64_t ArborTalkConnector::getTimestamp() const {
  return 0;
}

// In this class no entry is skipped, so importFrom offers every readable entry to
// doRegisterApplication.
bool ArborTalkConnector::skipImport(const AKConnectorAppInfo&) const {
  return false;
}

// ---- launching

bool ArborTalkConnector::launchTarget(const VtString& specifier, const VtString& parameters,
                                      bool toFront, ArborTalkContext*) {
  // The target must be registered and must have a non-empty location; an entry without a location
  // cannot be launched.
  AKConnectorAppInfo entry;
  if (!findEntry(specifier, entry) || entry.mLocation.length() == 0) return false;

  // A developer build beside the application is launched in its place.
  VtString path = entry.mLocation;
  // For "/opt/tools/Editor.bin" the check is for "/opt/tools/DeveloperApp". It is used only when
  // both that file and what its alias resolves to exist; otherwise the registered location is
  // launched.
  const int32_t slash = lastIndexOf(path, ArborTalkUtils::getFolderSeparator()[0]);
  if (slash >= 0) {
    VtString developerApp(path.get(), slash + 1);
    developerApp << kDeveloperApp;
    if (ArborTalkUtils::fileExists(developerApp)) {
      const VtString resolved = ArborTalkUtils::resolveAlias(developerApp);
      if (ArborTalkUtils::fileExists(resolved)) path = resolved;
    }
  }

  // The launcher runs without the connector's lock.
  uint32_t processID = 0;
  const bool launched = ArborTalkUtils::Launcher::launch(
      specifier, path, parameters.length() > 0 ? parameters.get() : nullptr,
      toFront ? ArborTalkUtils::Launcher::kFront : ArborTalkUtils::Launcher::kBackground,
      &processID);

  // The process ID is recorded whether or not the launch succeeded. It stays 0 when the launcher
  // did not set it.
  ObjectLock lock(*this);
  // Without an instance part, the registered entry's process ID is updated. With one, the entry
  // for that exact instance is updated; when there is none, a copy of the base entry under the
  // instance specifier is appended.
  if (Specifier(specifier, false).instance().length() == 0) {
    setProcessID(specifier, processID);
  } else if (AKConnectorAppInfoList* list = getAppInfoList()) {
    if (!list->setProcessID(specifier, processID)) {
      auto* copy = new AKConnectorAppInfo(entry);
      copy->mSpecifier = specifier;
      copy->mProcessID = processID;
      list->append(copy);
    }
  }
  return launched;
}

void ArborTalkConnector::bringToFront(const char* specifier, ArborTalkContext*) const {
  const Specifier completed(specifier, true);
  AKConnectorAppInfo entry;
  if (completed.length() == 0 || !findEntry(completed, entry)) return;
  ArborTalkUtils::Launcher::bringToFront(entry.mLocation,
                                         ArborTalkUtils::Launcher::kByBundleLocation);
}

// ---- registration

bool ArborTalkConnector::registerApplication(const Specifier& specifier, const VtString& path,
                                             const VtString* displayName, bool shellTool,
                                             bool orkt) {
  // Empty input fails before locking, and an unloadable registry fails before anything is stored.
  if (specifier.length() == 0 || path.length() == 0) return false;
  ObjectLock lock(*this);
  if (getAppInfoList() == nullptr) return false;
  AKConnectorAppInfo info;
  info.mSpecifier = specifier;
  info.mLocation = path;
  if (displayName != nullptr && displayName->length() > 0) info.mDisplayName = *displayName;
  info.mIsShellTool = shellTool;
  info.mSupportsORKT = orkt;
  // Defaults the display name to the specifier text, so the name derivation in
  // doRegisterApplication does not apply to calls that come through here.
  if (info.mDisplayName.length() == 0) info.mDisplayName = specifier;
  return doRegisterApplication(info);
}

// Shared by registerApplication and importFrom. It writes through the store first and then appends
// a copy to the loaded list.
bool ArborTalkConnector::doRegisterApplication(AKConnectorAppInfo& info) {
  if (info.mSpecifier.length() == 0 || info.mLocation.length() == 0) return false;
  ObjectLock lock(*this);
  const AKConnectorAppInfoList* list = getAppInfoList();
  if (list == nullptr) return false;
  AKConnectorAppInfo existing;
  // An entry already registered at the same location is refused with false and nothing changes.
  // One at a different location is unregistered first, and a failure there stops the registration.
  if (list->find(info.mSpecifier, existing)) {
    if (existing.mLocation == info.mLocation) return false;
    if (!unregisterApplication(Specifier(info.mSpecifier, false), &info.mDisplayName)) return false;
  }
  if (info.mDisplayName.length() == 0) {
    // The installed item's name without its extension.
    const int32_t slash = lastIndexOf(info.mLocation, '/');
    if (slash >= 0) {
      const VtString last(info.mLocation.get() + slash + 1, info.mLocation.length() - slash - 1);
      const int32_t dot = lastIndexOf(last, '.');
      info.mDisplayName = dot < 0 ? last : VtString(last.get(), dot);
    }
  }
  // The overload taking the full entry writes it to the store; its result is what this method
  // returns.
  const bool stored = registerApplication(info);
  if (stored) {
    // The store and the list disagree when the list refuses: reload.
    AKConnectorAppInfoList* current = getAppInfoList();
    // The store already holds the entry, so when the list is gone or refuses the append, dropping
    // the cache makes the next read reload a list that matches the store.
    if (current == nullptr || !current->append(new AKConnectorAppInfo(info))) clearCache();
  }
  return stored;
}

// The display name parameter is not used here. The entry found in the list is what the store is
// asked to remove, and the list is then patched or dropped.
bool ArborTalkConnector::unregisterApplication(const Specifier& specifier, const VtString*) {
  ObjectLock lock(*this);
  const AKConnectorAppInfoList* list = getAppInfoList();
  AKConnectorAppInfo entry;
  if (list == nullptr || !list->find(specifier, entry)) return false;
  const bool removed = unregisterApplication(entry);
  if (removed) {
    AKConnectorAppInfoList* current = getAppInfoList();
    if (current == nullptr || !current->remove(entry)) clearCache();
  }
  return removed;
}

// Unregisters every application and removes every group entry, reporting false if any step failed.
// It always ends by dropping the cache so that the next read reloads from the store.
bool ArborTalkConnector::removeAll() {
  ObjectLock lock(*this);
  const AKConnectorAppInfoList* list = getAppInfoList();
  if (list == nullptr) return false;
  bool ok = true;
  // Each step may reload the lists; walk copies of them.
  std::vector<std::pair<VtString, VtString>> apps;
  // Each unregistration may call clearCache, which deletes the list that list points to, so
  // specifiers and names are copied out before any of them runs.
  for (int32_t i = 0; i < list->length(); ++i) {
    AKConnectorAppInfo entry;
    if (list->getItemAt(i, entry)) apps.emplace_back(entry.mSpecifier, entry.mDisplayName);
  }
  // The call comes before "&& ok", so a failure does not stop the remaining removals from being
  // tried.
  for (auto it = apps.rbegin(); it != apps.rend(); ++it)
    ok = unregisterApplication(Specifier(it->first, false), &it->second) && ok;

  // The group cache may be reloaded or freed while entries are removed, so its texts are copied
  // first as well.
  std::vector<VtString> groups;
  if (const VtVector<VtString>* cache = getGroupsCache())
    for (int32_t i = 0; i < cache->length(); ++i) groups.push_back(*(*cache)[i]);
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
    GroupEntry entry;
    // A group entry that cannot be split is counted as a failure and skipped. An empty edition is
    // passed as null.
    if (!splitGroupEntry(*it, entry)) {
      ok = false;
      continue;
    }
    ok = removeFromGroup(Specifier(entry.member, false), entry.group,
                         entry.edition.length() > 0 ? &entry.edition : nullptr) &&
         ok;
  }
  clearCache();
  return ok;
}

// Empties the registry through removeAll, then reloads it. With force, the result is whether any
// running application got registered; otherwise it is whether the reload succeeded.
bool ArborTalkConnector::updateCache(bool force) {
  ObjectLock lock(*this);
  // removeAll ends by dropping the lists, so its result does not stop the
  // reload.
  [[maybe_unused]] const bool removed = removeAll();
  if (getAppInfoList() == nullptr) return false;
  // registerRunningApps returns false when nothing was found running, even after a good reload.
  return force ? registerRunningApps() : isGood();
}

// Each known specifier gets the current locale before the check, so a locale-tagged entry is tried
// in the user's locale. It returns true when at least one registration succeeded.
bool ArborTalkConnector::registerRunningApps() {
  ObjectLock lock(*this);
  const VtString currentLocale = ArborTalkUtils::getCurrentLocale();
  bool any = false;
  for (const char* text : kKnownApplications) {
    Specifier specifier(text, false);
    if (specifier.locale() != currentLocale) specifier.setLocale(currentLocale);
    // Only applications that are running but not installed are registered: at the "(running)"
    // path, with no display name, not as a shell tool, and with ORKT set.
    if (!specifier.isInstalled() && specifier.isRunning() &&
        registerApplication(specifier, VtString(kRunningPath), nullptr, false, true))
      any = true;
  }
  return any;
}

// ---- groups

ArborTalk::Specifier ArborTalkConnector::resolveSpecifier(const VtString& fallback,
                                                          const VtString& text) {
  // The text is used when non-empty, else fallback. An installed result is returned as is;
  // otherwise only a wildcard version leads to a result, and anything else gives an empty
  // specifier.
  Specifier specifier(text.length() > 0 ? text : fallback, false);
  specifier.fixUp(false);
  if (specifier.isInstalled()) return specifier;
  const VtString version = specifier.version();
  // The version must be longer than ".*" itself: "5.*" becomes the version "-5.99", while a bare
  // ".*" yields the empty specifier.
  if (version.length() > 2 && endsWith(version, ".*")) {
    // "3.*" asks for the highest registered version up to 3.99.
    VtString request("-");
    request << VtString(version.get(), version.length() - 2) << ".99";
    specifier.setVersion(request);
    return specifier;
  }
  return Specifier();
}

// Returns the group whose entry for this app and version has the numerically highest edition, and
// stores that edition in edition when it is given. An empty result means no match or no groups.
VtString ArborTalkConnector::findGroupForSpecifier(const Specifier& specifier, VtString* edition) {
  ObjectLock lock(*this);
  // Clears any edition the caller passed in, so a miss leaves it empty.
  if (edition != nullptr && edition->length() > 0) *edition = VtString();
  VtString result;
  const VtVector<VtString>* groups = getGroupsCache();
  if (groups == nullptr || groups->length() == 0) return result;
  const Specifier completed(specifier, true);
  if (completed.length() == 0) return result;
  VtString key = completed.appName();
  const VtString version = completed.version();
  // The key has the same form as the member part of a group entry, for example "app-1.0".
  key << '-' << (version.length() > 0 ? version : VtString(kDefaultMemberVersion));

  groups = getGroupsCache();
  double best = 0;
  // The walk runs from the back and a later match must be strictly greater, so on ties the entry
  // last in the list wins. Editions that parse to 0 or less are never chosen because best starts
  // at 0.
  for (int32_t i = groups ? groups->length() - 1 : -1; i >= 0; --i) {
    GroupEntry entry;
    if (!splitGroupEntry(*(*groups)[i], entry) || entry.member != key) continue;
    const double value = number(entry.edition);
    // With "g/2/app-1.0" and "h/3/app-1.0" the result is group "h" with edition "3".
    if (value > best) {
      best = value;
      result = entry.group;
      if (edition != nullptr) *edition = entry.edition;
    }
  }
  return result;
}

// Looks for the last entry of group and edition whose member has this app name, and resolves that
// member when it is installed. Otherwise it resolves appName alone, which can yield an empty
// specifier.
VtString ArborTalkConnector::findSpecifierInGroup(const VtString& appName, const VtString& group,
                                                  const VtString& edition) {
  ObjectLock lock(*this);
  const VtVector<VtString>* groups = getGroupsCache();
  VtString member;
  for (int32_t i = groups ? groups->length() - 1 : -1; i >= 0; --i) {
    GroupEntry entry;
    if (!splitGroupEntry(*(*groups)[i], entry) || entry.group != group ||
        entry.edition != edition || Specifier(entry.member, false).appName() != appName)
      continue;
    member = entry.member;
    break;
  }
  if (member.length() > 0 && Specifier(member, true).isInstalled())
    return resolveSpecifier(appName, member);
  return resolveSpecifier(appName, VtString());
}

// Picks the target member that shares an edition of group with a caller member whose version does
// not exceed the caller's. Failing that, it takes the first target met in the walk, and failing
// that the target itself; every result goes through resolveSpecifier.
VtString ArborTalkConnector::findPreferredApp(const VtString& caller, const VtString& target,
                                              const VtString& group) {
  ObjectLock lock(*this);
  const VtVector<VtString>* groups = getGroupsCache();
  const Specifier callerSpecifier(caller, false);
  const Specifier targetSpecifier(target, false);
  if (groups == nullptr || groups->length() == 0 || callerSpecifier.length() == 0 ||
      targetSpecifier.length() == 0)
    return resolveSpecifier(target, VtString());

  // A caller without a version parses as 0, and then every caller member qualifies, because
  // memberVersion stays 0.
  const double callerVersion = number(callerSpecifier.version());
  const VtString callerName = callerSpecifier.appName();
  const VtString targetName = targetSpecifier.appName();
  VtString currentEdition;
  VtString callerMember;
  VtString firstTarget;
  VtString fallback;
  // Backwards: the newest editions stand last.
  for (int32_t i = groups->length() - 1; i >= 0; --i) {
    GroupEntry entry;
    if (!splitGroupEntry(*(*groups)[i], entry) || entry.group != group) continue;
    // callerMember and firstTarget apply only within one edition, so both reset when the edition
    // changes; fallback keeps the first target met overall.
    if (entry.edition != currentEdition) {
      currentEdition = entry.edition;
      callerMember = VtString();
      firstTarget = VtString();
    }
    const Specifier member(entry.member, false);
    const VtString memberName = member.appName();
    if (memberName == callerName) {
      double memberVersion = 0;
      // A member version that parses negative is set above the caller's, so that member never
      // qualifies.
      if (callerVersion != 0) {
        memberVersion = number(member.version());
        if (memberVersion < 0) memberVersion = callerVersion + 1;
      }
      // Example: for "g/1/editor-1.0", "g/1/viewer-1.0", "g/2/editor-2.0", "g/2/viewer-2.0" with
      // caller "editor-1.5" and target "viewer", editor-2.0 fails this test, while editor-1.0
      // passes and returns the viewer-1.0 already seen in edition 1.
      if (callerVersion >= memberVersion) {
        if (firstTarget.length() > 0) return resolveSpecifier(target, firstTarget);
        callerMember = entry.member;
      }
    }
    // When caller and target have the same app name, an entry can take both branches.
    if (memberName == targetName) {
      if (callerMember.length() > 0) return resolveSpecifier(target, entry.member);
      if (firstTarget.length() == 0) {
        firstTarget = entry.member;
        if (fallback.length() == 0) fallback = entry.member;
      }
    }
  }
  // Reached when no edition paired the two; falls back to the first target seen, or to the target
  // text.
  return resolveSpecifier(target, fallback.length() > 0 ? fallback : target);
}

// ---- whole-registry services

namespace {

// The value of which that asks getConnectorConfig for the group lines instead of one application's
// lines.
constexpr char kGroupsRequest[] = "groups";
// Text placed between the group subdomain prefix and each default member when a loaded registry
// defines no groups.
constexpr char kDefaultGroupEdition[] = "wb/3/";
// The group lines of a registry that defines no groups.
constexpr const char* kDefaultGroupMembers[] = {
    "arbor-2.0",     "vectora-13.0", "pagecraft-5.0", "pagecraftserver-5.0",
    "textcraft-5.0", "pixmere-10.0", "docuvane-8.0",  "orkit-2.0",
    "sitewing-9.0",  "gantry-2.0",   "pylon-2.0",
};
// Prefix for every debug alert raised by isEqual's counterpart validate and by compareEntries.
constexpr char kValidationPrefix[] = "ArborTalkConnector validation failed: ";
// Wait for each "INFO" ping in appendDiagnostics; there are up to two per running target that is
// not this process.
constexpr int32_t kInfoTimeoutSeconds = 10;

// Registry texts may hold any byte; markup in them must not end the
// element or open another one.
void appendEscaped(VtString& out, const VtString& text) {
  // Each character with an entity in attribute mode is replaced by it; all others are copied
  // unchanged. The same escaping serves attribute values and element text.
  for (int32_t i = 0; i < text.length(); ++i) {
    const char c = text.get()[i];
    if (const char* entity = platform::xmlEntity(c, platform::kXmlAttribute))
      out << entity;
    else
      out << c;
  }
}

// Writes one line of the form <Data key="...">value</Data>, indented by two tabs, with key and
// value escaped.
void appendValueLine(VtString& out, const VtString& key, const VtString& value) {
  out << "\t\t<Data key=\"";
  appendEscaped(out, key);
  out << "\">";
  appendEscaped(out, value);
  out << "</Data>\n";
}

void appendOtherOpening(VtString& out, const VtString& code) {
  out << "\t<Other veskoCode=\"";
  appendEscaped(out, code);
  out << "\">\n";
}

// Zero-pads to at least three digits: 7 gives "007", 1234 gives "1234".
VtString threeDigits(int32_t index) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d", static_cast<int>(index));
  return VtString(text);
}

const char* onOff(bool on) {
  return on ? "ON" : "OFF";
}

// Copies the records of text under prefix; with filter, the root record of
// specifier and the name, path and status items stay out (the registry
// lines say those already). The walk ends at the first malformed line.
void copyRecords(VtString& out, const VtString& prefix, const VtString& text,
                 const VtString& specifier, bool filter) {
  // With filter, a record whose path equals "/" plus the specifier is the target's root record and
  // is left out.
  VtString root("/");
  root << specifier;
  VtString path, label, value;
  bool heading = false;
  const char* line = text.get();
  const char* end = text.get() + text.length();
  while (line < end) {
    // parseInfoLine fills path, label, value and heading for one line and returns the start of the
    // next, or null, which ends the walk.
    const char* next = ArborTalkUtils::parseInfoLine(line, path, label, value, heading);
    if (next == nullptr) break;
    const char* lineEnd = next;
    // The newline is cut off and one is added back when the line is written, so a final line
    // without a newline is terminated too.
    if (lineEnd > line && lineEnd[-1] == '\n') --lineEnd;
    // Filtering also drops records with an empty path; empty lines are never copied.
    const bool keep = !filter || (path.length() > 0 && path != root && label != "Name" &&
                                  label != "Path" && label != "Status");
    if (keep && lineEnd > line) {
      out << prefix;
      out.append(line, static_cast<int32_t>(lineEnd - line));
      out << '\n';
    }
    line = next;
  }
}

// Debug-only report; it does not change any result.
void alert(const char* what) {
  VtString text(kValidationPrefix);
  text << what;
  VT_DEBUG_ALERT(text.get());
}

// The fields of two entries in the order their differences are reported.
bool compareEntries(const AKConnectorAppInfo& a, const AKConnectorAppInfo& b, bool report) {
  struct Field {
    const char* name;
    bool same;
  };
  const Field fields[] = {
      {"mSpecifier", a.mSpecifier == b.mSpecifier},
      {"mLocation", a.mLocation == b.mLocation},
      {"mWindowClassName", a.mWindowClassName == b.mWindowClassName},
      {"mBundleIdentifier", a.mBundleIdentifier == b.mBundleIdentifier},
      {"mArborTalkVersion", a.mArborTalkVersion == b.mArborTalkVersion},
      {"mAllowMultipleInstances", a.mAllowMultipleInstances == b.mAllowMultipleInstances},
      {"mDisplayName", a.mDisplayName == b.mDisplayName},
      {"mMessageAuthentication", a.mMessageAuthentication == b.mMessageAuthentication},
      {"mMessageDigest", a.mMessageDigest == b.mMessageDigest},
      {"mSupportsORKT", a.mSupportsORKT == b.mSupportsORKT},
      {"mExecutableBasename", a.mExecutableBasename == b.mExecutableBasename},
      {"mExecutableExtension", a.mExecutableExtension == b.mExecutableExtension},
      {"mOMVDictionary", a.mOMVDictionary == b.mOMVDictionary},
      {"mDeveloperInstallPath", a.mDeveloperInstallPath == b.mDeveloperInstallPath},
      {"mRedirectTo", a.mRedirectTo == b.mRedirectTo},
      {"mIsShellTool", a.mIsShellTool == b.mIsShellTool},
  };
  // Without report, it returns at the first difference. With report, every differing field raises
  // its own alert before false is returned.
  bool same = true;
  for (const Field& field : fields) {
    if (field.same) continue;
    same = false;
    if (!report) return false;
    VtString text("appInfo's '");
    text << field.name << "' are different";
    alert(text.get());
  }
  return same;
}

// Linear search by exact text.
bool groupListHolds(const VtVector<VtString>& list, const VtString& entry) {
  for (int32_t i = 0; i < list.length(); ++i)
    if (*list[i] == entry) return true;
  return false;
}

}  // namespace

// Builds the configuration document for one registered application, or the group lines when which
// is "groups". An empty which, an unregistered application or an unloadable registry yields an
// empty string rather than a partial document.
VtString ArborTalkConnector::getConnectorConfig(const VtString& which) const {
  if (which.length() == 0) return VtString();
  ObjectLock lock(*this);
  VtString out("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration>\n");
  // The Payload names the application's subdomain code, and the Other element keyed by that code
  // holds its values. Most values are written only when they differ from what an absent key means.
  if (which != kGroupsRequest) {
    AKConnectorAppInfo entry;
    if (!findEntry(which, entry)) return VtString();
    const VtString code = getAppSubdomainName(entry.mSpecifier);
    out << "\t<Payload>\n";
    appendValueLine(out, VtString(kArborTalkCodeKey), code);
    out << "\t</Payload>\n\n";
    appendOtherOpening(out, code);
    appendValueLine(out, mGuidKey, entry.mSpecifier);
    if (entry.mWindowClassName.length() > 0)
      appendValueLine(out, mWinClassNameKey, entry.mWindowClassName);
    if (entry.mBundleIdentifier.length() > 0)
      appendValueLine(out, mBundleIdentifierKey, entry.mBundleIdentifier);
    if (entry.mDisplayName.length() > 0) appendValueLine(out, mDisplayNameKey, entry.mDisplayName);
    // 1.0 is left out; any other version is written as formatted by VtString's number output.
    if (entry.mArborTalkVersion != 1.0) {
      VtString version;
      version << entry.mArborTalkVersion;
      appendValueLine(out, mArborTalkVersionKey, version);
    }
    // Flags are written only on their non-default side: multiple instances, shell tool and ORKT
    // when true; authentication and digest when false.
    if (entry.mAllowMultipleInstances)
      appendValueLine(out, mAllowMultipleInstancesKey, VtString("true"));
    if (entry.mIsShellTool) appendValueLine(out, mIsShellToolKey, VtString("true"));
    if (!entry.mMessageAuthentication)
      appendValueLine(out, mMessageAuthenticationKey, VtString("false"));
    if (!entry.mMessageDigest) appendValueLine(out, mMessageDigestKey, VtString("false"));
    if (entry.mSupportsORKT) appendValueLine(out, mSupportsOrktKey, VtString("true"));
    // An extension is written only together with a basename.
    if (entry.mExecutableBasename.length() > 0) {
      appendValueLine(out, mExecutableBasenameKey, entry.mExecutableBasename);
      if (entry.mExecutableExtension.length() > 0)
        appendValueLine(out, mExecutableExtensionKey, entry.mExecutableExtension);
    }
    if (entry.mOMVDictionary.length() > 0 && entry.mOMVDictionary != kNoDictionary)
      appendValueLine(out, mOMVDictionaryKey, entry.mOMVDictionary);
    if (entry.mDeveloperInstallPath.length() > 0)
      appendValueLine(out, mDeveloperInstallPathKey, entry.mDeveloperInstallPath);
    if (entry.mRedirectTo.length() > 0) appendValueLine(out, mRedirectToKey, entry.mRedirectTo);
    out << "\t</Other>\n";
  } else {
    // The group lines sit in an Other element whose code is the application prefix followed by
    // "groups".
    VtString code(mAppSubdomainPrefix);
    code << kGroupsRequest;
    appendOtherOpening(out, code);
    // A failed load leaves an empty group list behind: no fixed lines for it.
    const VtVector<VtString>* groups = getAppInfoList() ? getGroupsCache() : nullptr;
    // Only a failed load gets here, and then the whole document is empty.
    if (groups == nullptr) return VtString();
    // A loaded registry without groups gets the eleven fixed members as keys Group000 through
    // Group010.
    if (groups->length() == 0) {
      int32_t index = 0;
      for (const char* member : kDefaultGroupMembers) {
        VtString key(mGroupKeyPrefix);
        key << threeDigits(index++);
        VtString value(mGroupSubdomainPrefix);
        value << kDefaultGroupEdition << member;
        appendValueLine(out, key, value);
      }
    } else {
      // Otherwise each cached entry gets key "Group" plus its zero-padded index, with the value
      // built by getGroupSubdomainName.
      for (int32_t i = 0; i < groups->length(); ++i) {
        VtString key(mGroupKeyPrefix);
        key << threeDigits(i);
        appendValueLine(out, key, getGroupSubdomainName(*(*groups)[i]));
      }
    }
    out << "\t</Other>\n";
  }
  out << "</Configuration>\n";
  return out;
}

void ArborTalkConnector::appendDiagnostics(VtString& out, const VtString& path) const {
  // What the registry says is read under its lock; whether a target runs,
  // its status and its own records are asked afterwards. Asking them under
  // the lock would hold every other use of the registry for up to two pings
  // per running target, and the background thread answering an "INFO"
  // request holds its own lock while it waits for this one.
  struct Target {
    VtString specifier;
    VtString group;
    VtString path;
    VtString displayName;
    bool authentication = true;
    bool digest = true;
    bool orkt = false;
    VtString bundleId;
    VtString basename;
    VtString extension;
  };
  std::vector<Target> targets;
  std::vector<VtString> groups;
  bool groupsDefined = false;
  VtString name;
  int32_t count = 0;
  {
    ObjectLock lock(*this);
    // findGroupForSpecifier is not const, hence the cast; it only reads the group cache here.
    auto* self = const_cast<ArborTalkConnector*>(this);
    name = getName();
    count = getNumberOfRegisteredApplications();
    for (int32_t i = 0; i < count; ++i) {
      Target target;
      target.specifier = getApplicationSpecifier(i);
      const Specifier parsed(target.specifier, false);
      // Every lookup below takes the lock again, which is already held for this whole block.
      target.group = self->findGroupForSpecifier(parsed, nullptr);
      target.path = getApplicationPath(parsed, nullptr);
      target.displayName = getDisplayName(parsed.appName(), parsed.version(), parsed.locale());
      target.authentication = getMessageAuthentication(parsed);
      target.digest = getMessageDigest(parsed);
      target.orkt = supportsORKT(parsed);
      target.bundleId = getBundleIdentifier(parsed);
      target.basename = getExecutableBasename(parsed);
      target.extension = getExecutableExtension(parsed);
      targets.push_back(target);
    }
    // groupsDefined is false both for an unloadable cache and for an empty one; both produce "(no
    // groups defined)".
    if (const VtVector<VtString>* cache = getGroupsCache()) {
      groupsDefined = cache->length() > 0;
      for (int32_t i = 0; i < cache->length(); ++i) groups.push_back(*(*cache)[i]);
    }
  }

  VtString root(path);
  root << "/targets";
  VtString running(root);
  running << "/running";
  VtString installed(root);
  installed << "/installed";
  // Each record is "path;flag;label;value;". The flag is 1 on records that head others and 0 on
  // leaves, which is how this method writes them throughout.
  out << root << ";1;Targets;" << count << ";\n";
  out << root << "/connector;0;Connector;" << name << ";\n";
  // The two headings are written first with count 0 so that they precede their children; records
  // carrying the real counts follow after the walk.
  out << installed << ";1;Installed;0;\n" << running << ";1;Running;0;\n";

  ArborTalkContext* ownContext = ArborTalk::getSharedContext();
  const VtString ownSpecifier = ArborTalk::getSharedAppName();
  uint32_t installedCount = 0;
  uint32_t runningCount = 0;
  for (const Target& target : targets) {
    const VtString& specifier = target.specifier;
    const Specifier parsed(specifier, false);
    // Whether the target is this process is decided by an exact text match with the shared
    // application name.
    const bool own = ownSpecifier.length() > 0 && specifier == ownSpecifier;
    VtString status;
    VtString entry;
    if (parsed.isRunning()) {
      // This process reads its own status: a ping of itself from its
      // background thread would wait for that very thread.
      ArborTalkThread* ownThread = own && ownContext ? ownContext->getThread() : nullptr;
      status = ownThread ? ownThread->getValueForKey(VtString(ArborTalkThread::AK_STATUS))
                         : parsed.status();
      entry = running;
      ++runningCount;
    } else {
      entry = installed;
      ++installedCount;
    }
    // The target's record path is, for example, "<path>/targets/running/app-1.0".
    entry << '/' << specifier;
    out << entry << ";1;" << specifier << ';' << status << ";\n";
    if (target.group.length() > 0) out << entry << "/group;0;Group;" << target.group << ";\n";
    out << entry << "/path;0;Path;" << target.path << ";\n";
    if (target.displayName.length() > 0)
      out << entry << "/displayname;0;Display Name;" << target.displayName << ";\n";
    out << entry << "/authentication;0;MsgAuthentication;" << onOff(target.authentication) << ";\n";
    out << entry << "/digest;0;MsgDigest;" << onOff(target.digest) << ";\n";
    out << entry << "/orkt;0;ORKT;" << onOff(target.orkt) << ";\n";
    if (target.bundleId.length() > 0)
      out << entry << "/bundleid;0;BundleID;" << target.bundleId << ";\n";
    // An empty status is shown as "(not running)" even under the running heading, and no further
    // records are gathered for that target.
    if (status.length() == 0) {
      out << entry << "/status;0;Status;(not running);\n";
    } else {
      out << entry << "/status;0;Status;" << status << ";\n";
      VtString contextText;
      VtString threadText;
      // The context and thread records are written under "/" plus the specifier, the same root
      // that copyRecords filters out.
      if (own && ownContext) {
        VtString ownRoot("/");
        ownRoot << specifier;
        ownContext->appendDiagnostics(contextText, ownRoot);
        if (ArborTalkThread* thread = ownContext->getThread())
          thread->appendDiagnostics(threadText, ownRoot);
      } else {
        // The two pings ask for the context records and the thread records of the target; each
        // waits up to 10 seconds.
        const VtString contextPart("context");
        const VtString threadPart("thread");
        contextText = ArborTalk::Thread::ping(specifier.get(), ArborTalkThread::AK_INFO,
                                              kInfoTimeoutSeconds, &contextPart);
        threadText = ArborTalk::Thread::ping(specifier.get(), ArborTalkThread::AK_INFO,
                                             kInfoTimeoutSeconds, &threadPart);
      }
      // The incoming paths start with "/" and the specifier, so prefixing the running heading puts
      // them under the target's record. The context part is filtered and the thread part is copied
      // whole.
      copyRecords(out, running, contextText, specifier, true);
      copyRecords(out, running, threadText, specifier, false);
    }
    if (target.basename.length() > 0)
      out << entry << "/exename;0;ExeName;" << target.basename << '.' << target.extension << ";\n";
  }
  // These repeat the two headings with the counts gathered in the walk.
  out << installed << ";1;Installed;" << installedCount << ";\n";
  out << running << ";1;Running;" << runningCount << ";\n";

  VtString groupsPath(root);
  groupsPath << "/groups";
  if (!groupsDefined) {
    out << groupsPath << ";0;Groups;(no groups defined);\n";
    return;
  }
  out << groupsPath << ";1;Groups;" << static_cast<uint32_t>(groups.size()) << ";\n";
  VtString previous;
  // Each group entry becomes a node record followed by a member leaf. A node record is written
  // whenever the node differs from the previous entry's, carrying that first member as an extra
  // field.
  for (size_t i = 0; i < groups.size(); ++i) {
    const VtString& entry = groups[i];
    // The node is everything before the last slash with the slashes removed: "g/2/app-1.0" gives
    // node "g2" and member "app-1.0". An entry without a slash gives an empty node and the whole
    // text as member.
    const int32_t slash = lastIndexOf(entry, '/');
    VtString node;
    for (int32_t j = 0; j < slash; ++j)
      if (entry.get()[j] != '/') node << entry.get()[j];
    const VtString member(entry.get() + slash + 1, entry.length() - slash - 1);
    if (i == 0 || node != previous)
      out << groupsPath << '/' << node << ";1;" << node << ";;" << member << ";\n";
    previous = node;
    out << groupsPath << '/' << node << '/' << member << ";0;" << member << ";;\n";
  }
}

// Copies the other connector's applications and group entries into this one. It returns false when
// this registry cannot load, when both connectors share a name, when the other cannot load, or
// when any step fails.
bool ArborTalkConnector::importFrom(const ArborTalkConnector& other) {
  ObjectLock lock(*this);
  if (getAppInfoList() == nullptr) return false;
  // Equal names are refused, which includes importing a connector into itself.
  if (getName() == other.getName()) return false;
  ObjectLock otherLock(other);
  const AKConnectorAppInfoList* entries = other.getAppInfoList();
  if (entries == nullptr) return false;
  bool ok = true;
  for (int32_t i = 0; i < entries->length(); ++i) {
    AKConnectorAppInfo entry;
    // Unreadable entries and those refused by skipImport are skipped without counting as failures.
    if (!entries->getItemAt(i, entry) || skipImport(entry)) continue;
    // An entry already registered here at the same location makes doRegisterApplication return
    // false, so it counts as a failure.
    ok = doRegisterApplication(entry) && ok;
  }
  if (const VtVector<VtString>* groups = other.getGroupsCache()) {
    for (int32_t i = 0; i < groups->length(); ++i) {
      GroupEntry entry;
      if (!splitGroupEntry(*(*groups)[i], entry)) {
        ok = false;
        continue;
      }
      // A malformed group entry counts as a failure; an empty edition is passed as null.
      ok = addToGroup(Specifier(entry.member, false), entry.group,
                      entry.edition.length() > 0 ? &entry.edition : nullptr) &&
           ok;
    }
  }
  return ok;
}

// True only when all twenty key and prefix texts match, both registries load, the group caches
// have the same length with each of ours found in theirs, and the application lists have the same
// length with each of our entries equal to the one found under the same specifier in theirs.
bool ArborTalkConnector::isEqual(const ArborTalkConnector& other) const {
  const AKConnectorAppInfoList* theirs = other.getAppInfoList();
  if (theirs == nullptr) return false;
  // The two tables are compared position by position, so a key added here must be added at the
  // same place below and in validate's table.
  const VtString* const mine[] = {
      &mAppSpecifier,
      &mAppSubdomainPrefix,
      &mGroupSubdomainPrefix,
      &mGroupKeyPrefix,
      &mGuidKey,
      &mLocationKey,
      &mWinClassNameKey,
      &mDisplayNameKey,
      &mBundleIdentifierKey,
      &mArborTalkVersionKey,
      &mAllowMultipleInstancesKey,
      &mIsShellToolKey,
      &mMessageAuthenticationKey,
      &mMessageDigestKey,
      &mSupportsOrktKey,
      &mExecutableBasenameKey,
      &mExecutableExtensionKey,
      &mOMVDictionaryKey,
      &mDeveloperInstallPathKey,
      &mRedirectToKey,
  };
  const VtString* const yours[] = {
      &other.mAppSpecifier,
      &other.mAppSubdomainPrefix,
      &other.mGroupSubdomainPrefix,
      &other.mGroupKeyPrefix,
      &other.mGuidKey,
      &other.mLocationKey,
      &other.mWinClassNameKey,
      &other.mDisplayNameKey,
      &other.mBundleIdentifierKey,
      &other.mArborTalkVersionKey,
      &other.mAllowMultipleInstancesKey,
      &other.mIsShellToolKey,
      &other.mMessageAuthenticationKey,
      &other.mMessageDigestKey,
      &other.mSupportsOrktKey,
      &other.mExecutableBasenameKey,
      &other.mExecutableExtensionKey,
      &other.mOMVDictionaryKey,
      &other.mDeveloperInstallPathKey,
      &other.mRedirectToKey,
  };
  for (size_t i = 0; i < std::size(mine); ++i)
    if (*mine[i] != *yours[i]) return false;
  const AKConnectorAppInfoList* ours = getAppInfoList();
  const VtVector<VtString>* ourGroups = getGroupsCache();
  const VtVector<VtString>* theirGroups = other.getGroupsCache();
  // theirs is already known to be non-null here, so an unloadable registry on our side is what
  // fails this test.
  if ((ours == nullptr) != (theirs == nullptr)) return false;
  if ((ourGroups == nullptr) != (theirGroups == nullptr)) return false;
  if (ourGroups != nullptr && ourGroups->length() != theirGroups->length()) return false;
  if (ours != nullptr && ours->length() != theirs->length()) return false;
  // Group entries are matched by exact text, in any order.
  for (int32_t i = 0; ourGroups != nullptr && i < ourGroups->length(); ++i)
    if (!groupListHolds(*theirGroups, *(*ourGroups)[i])) return false;
  for (int32_t i = 0; ours != nullptr && i < ours->length(); ++i) {
    AKConnectorAppInfo entry;
    AKConnectorAppInfo found;
    if (!ours->getItemAt(i, entry) || !theirs->find(entry.mSpecifier, found) || entry != found)
      return false;
  }
  return true;
}

// Makes the same comparison as isEqual but raises an alert for every difference and keeps going.
// Its result is false when any check failed.
bool ArborTalkConnector::validate(const ArborTalkConnector& other) const {
  bool valid = true;
  struct Text {
    const char* name;
    const VtString& mine;
    const VtString& yours;
  };
  const Text texts[] = {
      {"mAppSpecifier", mAppSpecifier, other.mAppSpecifier},
      {"mAppSubdomainPrefix", mAppSubdomainPrefix, other.mAppSubdomainPrefix},
      {"mGroupSubdomainPrefix", mGroupSubdomainPrefix, other.mGroupSubdomainPrefix},
      {"mGroupKeyPrefix", mGroupKeyPrefix, other.mGroupKeyPrefix},
      {"mGuidKey", mGuidKey, other.mGuidKey},
      {"mLocationKey", mLocationKey, other.mLocationKey},
      {"mWinClassNameKey", mWinClassNameKey, other.mWinClassNameKey},
      {"mDisplayNameKey", mDisplayNameKey, other.mDisplayNameKey},
      {"mBundleIdentifierKey", mBundleIdentifierKey, other.mBundleIdentifierKey},
      {"mArborTalkVersionKey", mArborTalkVersionKey, other.mArborTalkVersionKey},
      {"mAllowMultipleInstancesKey", mAllowMultipleInstancesKey, other.mAllowMultipleInstancesKey},
      {"mIsShellToolKey", mIsShellToolKey, other.mIsShellToolKey},
      {"mMessageAuthenticationKey", mMessageAuthenticationKey, other.mMessageAuthenticationKey},
      {"mMessageDigestKey", mMessageDigestKey, other.mMessageDigestKey},
      {"mSupportsOrktKey", mSupportsOrktKey, other.mSupportsOrktKey},
      {"mExecutableBasenameKey", mExecutableBasenameKey, other.mExecutableBasenameKey},
      {"mExecutableExtensionKey", mExecutableExtensionKey, other.mExecutableExtensionKey},
      {"mOMVDictionaryKey", mOMVDictionaryKey, other.mOMVDictionaryKey},
      {"mDeveloperInstallPathKey", mDeveloperInstallPathKey, other.mDeveloperInstallPathKey},
      {"mRedirectToKey", mRedirectToKey, other.mRedirectToKey},
  };
  // Each differing key or prefix is reported by name, and the walk continues.
  for (const Text& text : texts) {
    if (text.mine == text.yours) continue;
    valid = false;
    VtString message("'");
    message << text.name << "' are different";
    alert(message.get());
  }

  const AKConnectorAppInfoList* ours = getAppInfoList();
  const AKConnectorAppInfoList* theirs = other.getAppInfoList();
  const VtVector<VtString>* ourGroups = getGroupsCache();
  const VtVector<VtString>* theirGroups = other.getGroupsCache();
  const char* const missing[] = {"mAppInfoList is NULL", "other's mAppInfoList is NULL",
                                 "mGroupsCache is NULL", "other's mGroupsCache is NULL"};
  const bool absent[] = {ours == nullptr, theirs == nullptr, ourGroups == nullptr,
                         theirGroups == nullptr};
  // Each missing list or cache is reported on its own; the comparisons below run only for pairs
  // that are both present.
  for (size_t i = 0; i < std::size(missing); ++i) {
    if (!absent[i]) continue;
    valid = false;
    alert(missing[i]);
  }

  if (ourGroups != nullptr && theirGroups != nullptr) {
    if (ourGroups->length() != theirGroups->length()) {
      valid = false;
      alert("different group cache lengths.");
    }
    // The longer list is walked and the shorter one searched, so each extra entry of the longer
    // list is reported; with equal lengths ours is walked.
    const bool walkOurs = ourGroups->length() >= theirGroups->length();
    const VtVector<VtString>& walked = walkOurs ? *ourGroups : *theirGroups;
    const VtVector<VtString>& searched = walkOurs ? *theirGroups : *ourGroups;
    for (int32_t i = 0; i < walked.length(); ++i) {
      if (groupListHolds(searched, *walked[i])) continue;
      valid = false;
      VtString message("Can't find group entry for '");
      message << *walked[i] << "'\n";
      alert(message.get());
    }
  }

  if (ours != nullptr && theirs != nullptr) {
    if (ours->length() != theirs->length()) {
      valid = false;
      alert("different appInfo list lengths.");
    }
    // As for the groups, matching is by specifier, and the longer list drives the walk.
    const bool walkOurs = ours->length() >= theirs->length();
    const AKConnectorAppInfoList& walked = walkOurs ? *ours : *theirs;
    const AKConnectorAppInfoList& searched = walkOurs ? *theirs : *ours;
    for (int32_t i = 0; i < walked.length(); ++i) {
      AKConnectorAppInfo entry;
      if (!walked.getItemAt(i, entry)) continue;
      AKConnectorAppInfo found;
      if (!searched.find(entry.mSpecifier, found)) {
        valid = false;
        VtString message("Can't find app info for '");
        message << entry.mSpecifier << "'\n";
        alert(message.get());
        continue;
      }
      // compareEntries raises one alert per differing field of the matched pair.
      if (!compareEntries(entry, found, true)) valid = false;
    }
  }
  return valid;
}

}  // namespace Velt
