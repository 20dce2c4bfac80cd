/*
 * Locates applications on the machine by creator signature, bundle identifier or document type,
 * and opens URLs through a replaceable opener. Each FindApp variant tries a chain: running
 * processes first, then the newest installed bundle, then a scan of the installed applications
 * that climbs from an executable to its bundle and filters each candidate by runnable executable,
 * version and an optional callback. Versions come from a bundle's version strings or from a plain
 * file's 'vers' resource, and must lie in a range whose minimum is inclusive and whose maximum is
 * exclusive. Found paths go into caller buffers of 2048 UTF-16 units, which stay untouched on
 * failure. IsAppRunning answers are kept per thread only while a RunningAnswerScope is open, and
 * the outermost scope owns that store.
 */
#include "foundation/CZorbOS.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "foundation/Logger.h"
#include "platform/os/FourCharCode.h"
#include "platform/os/MacStatus.h"
#include "platform/os/PlatformConfig.h"
#include "platform/os/Process.h"
#include "platform/os/ResourceMap.h"
#include "platform/os/Utf.h"
#include "platform/widechar/WideChar.h"

namespace {

// Size of every path buffer here, terminator included: a 2047-unit path plus its terminator fills
// it exactly, and a 2048-unit path is refused.
constexpr size_t kPathUnits = 2048;

// Returns noErr when spawnDetached reports 0, otherwise that errno converted to a Mac status.
int32_t openWithDesktop(const std::string& url) {
  pid_t pid = -1;
  int err = platform::spawnDetached({"xdg-open", url}, "/", pid);
  return err == 0 ? platform::noErr : platform::macStatusFromErrno(err);
}

// The opener BrowseTo calls; SetURLOpener swaps it for the whole process, since it is a plain
// global and not per thread.
int32_t (*g_opener)(const std::string&) = &openWithDesktop;

// The colon path of a reference into the buffer (2048 units with the
// terminator). False, the buffer untouched, when the item lies on none of
// the machine's volumes or its path does not fit: neither finds anything.
bool writePath(const platform::FSRef& ref, char16_t* buf) {
  if (buf == nullptr) return false;
  const CString path = CZorbOS::GetFilePathFromFSRef(ref);
  // A path cut to fit the buffer would name another folder.
  if (path.GetLength() <= 0 || static_cast<size_t>(path.GetLength()) >= kPathUnits) return false;
  // The path is built a second time, now written into buf, because the first call only measured
  // it.
  CZorbOS::GetFilePathFromFSRef(ref, buf, kPathUnits);
  return true;
}

// Example with min 1.0 and max 2.0: 1.0 and 1.9 pass, 2.0 fails; with an empty max, 5.0 passes
// too.
bool inRange(const CZorbVersionNumber& version, const CZorbVersionNumber& min,
             const CZorbVersionNumber& max) {
  if (version < min) return false;
  return max.IsEmpty() || version < max;
}

// Gives an empty string for null and for text utf16ToUtf8 cannot convert; the finders treat empty
// as no constraint.
std::string utf8(const char16_t* text) {
  if (text == nullptr) return {};
  auto out = platform::utf16ToUtf8(std::u16string_view(text, platform::wcslen(text)));
  return out ? *out : std::string();
}

// Strings of different byte lengths are rejected before any folding is done.
bool equalsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && platform::foldCase(a) == platform::foldCase(b);
}

// Whether the application takes the role asked for: a viewer may be any
// application that opens the files, an editor must say it edits them.
bool takesRole(const std::string& role, bool editor) {
  // Example: takesRole("viewer", true) is false, takesRole("viewer", false) is true, and "EDITOR"
  // passes either way.
  if (equalsNoCase(role, "Editor")) return true;
  return !editor && equalsNoCase(role, "Viewer");
}

bool refOf(const platform::BundleInfo& bundle, platform::FSRef& ref) {
  return platform::makeRef(bundle.path, ref) == platform::noErr;
}

// The bundle created last; of several created at once, the first.
const platform::BundleInfo* newest(const std::vector<const platform::BundleInfo*>& found) {
  // createdLater is asked only whether a bundle is later, so a tie keeps the earlier entry; an
  // empty list gives null.
  const platform::BundleInfo* best = nullptr;
  for (const auto* bundle : found)
    if (best == nullptr || platform::createdLater(*bundle, *best)) best = bundle;
  return best;
}

// Text of a version as a bundle or a resource gives it.
CZorbVersionNumber versionFrom(const std::string& text) {
  // A text that fails UTF-8 conversion yields a default-constructed version.
  CZorbVersionNumber version;
  auto wide = platform::utf8ToUtf16(text);
  if (wide) version = wide->c_str();
  return version;
}

}  // namespace

bool CZorbOS::GetCurrentProcessPath(char16_t* buf) {
  std::string bundle = platform::bundleOfCurrentProcess();
  platform::FSRef ref;
  // False when the process has no bundle path or no reference can be made from it.
  if (bundle.empty() || platform::makeRef(bundle, ref) != platform::noErr) return false;
  return writePath(ref, buf);
}

bool CZorbOS::IsPackage(const platform::FSRef& item, platform::BundleInfo& bundle) {
  // A null reference or a folder that is not a bundle is not a package; bundle is then left as
  // readBundle never saw it.
  if (item.isNull() || !platform::isBundleFolder(item.path)) return false;
  return platform::readBundle(item.path, bundle) == platform::noErr;
}

bool CZorbOS::GetFileVersionNumber(const platform::FSRef& app, uint32_t,
                                   CZorbVersionNumber& version, bool) {
  platform::BundleInfo bundle;
  if (IsPackage(app, bundle)) {
    // The full version string wins; the short one is used only when it is empty.
    const std::string& text = !bundle.version.empty() ? bundle.version : bundle.shortVersion;
    if (!text.empty()) {
      version = versionFrom(text);
    } else {
      // A bundle with neither string still counts as read, with version zero.
      uint32_t none = 0;
      version = none;
    }
    return true;
  }
  // A plain file: the short version of its 'vers' resource 1, a Pascal
  // string 6 bytes in.
  std::string data;
  if (app.isNull() ||
      platform::readResource(app, platform::fourCC("vers"), 1, data) != platform::noErr)
    return false;
  if (data.size() < 7) return false;
  // Example: 12 bytes with data[6] = 5 give the text at bytes 7 to 11; 11 bytes would fail the
  // check below.
  size_t length = static_cast<unsigned char>(data[6]);
  if (length == 0 || data.size() < 7 + length) return false;
  // Version texts are ASCII; other bytes read as Latin-1 rather than fail.
  std::u16string text;
  for (size_t i = 0; i < length; ++i)
    text += static_cast<char16_t>(static_cast<unsigned char>(data[7 + i]));
  version = text.c_str();
  return true;
}

bool CZorbOS::GetFileCarbonized(platform::FSRef& app) {
  platform::BundleInfo bundle;
  // A plain file always gives false, since only a package reaches hasRunnableExecutable.
  return IsPackage(app, bundle) && platform::hasRunnableExecutable(bundle);
}

void CZorbOS::NormalizePackagedAppFSRef(platform::FSRef& ref) {
  // <bundle>/Contents/MacOS/<executable>: three folders up.
  constexpr int kLevelsToBundle = 3;
  // The climb works on a copy, so ref changes only when all three steps succeed and land on a
  // bundle folder; a reference already at /Applications/X.app climbs to the root, which is no
  // bundle, and stays as it was.
  platform::FSRef step = ref;
  for (int i = 0; i < kLevelsToBundle; ++i) {
    std::string parent = platform::refFolderPath(step);
    if (parent.empty() || platform::makeRef(parent, step) != platform::noErr) return;
  }
  if (platform::isBundleFolder(step.path)) ref = step;
}

namespace {

// The answers of the outermost open RunningAnswerScope of the thread.
thread_local std::unordered_map<std::string, bool>* tRunningAnswers = nullptr;

// The uncached check: a process of the creator must be found, its version read and in range, and
// the filter, when given, must accept it.
bool FindRunningApp(uint32_t creator, const CZorbVersionNumber& min, const CZorbVersionNumber& max,
                    bool (*filter)(const platform::FSRef&)) {
  platform::FSRef app;
  platform::ProcessSerialNumber psn;
  if (CZorbOS::FindProcess(creator, app, psn) != platform::noErr) return false;
  CZorbVersionNumber version;
  if (!CZorbOS::GetFileVersionNumber(app, creator, version, false)) return false;
  if (!inRange(version, min, max)) return false;
  return filter == nullptr || filter(app);
}

}  // namespace

bool CZorbOS::IsAppRunning(uint32_t creator, const CZorbVersionNumber& min,
                           const CZorbVersionNumber& max, bool (*filter)(const platform::FSRef&)) {
  // The key covers every argument, the filter's address included, so the same creator asked with
  // another range or filter is looked up and kept separately.
  std::string key = "process:" + std::to_string(creator) + ":" + utf8(CString(min).Get()) + ":" +
                    utf8(CString(max).Get()) + ":" +
                    std::to_string(reinterpret_cast<uintptr_t>(filter));
  // -1 means nothing is kept or no scope is open, and the lookup is then made.
  if (const int kept = KeptRunningAnswer(key); kept >= 0) return kept == 1;
  const bool running = FindRunningApp(creator, min, max, filter);
  KeepRunningAnswer(key, running);
  return running;
}

CZorbOS::RunningAnswerScope::RunningAnswerScope() {
  // A nested scope shares the outer map and owns nothing, so only the first scope sets m_owner.
  if (tRunningAnswers != nullptr) return;
  tRunningAnswers = new std::unordered_map<std::string, bool>();
  m_owner = true;
}

CZorbOS::RunningAnswerScope::~RunningAnswerScope() {
  // Inner scopes leave the map alone, so answers kept under them stay until the outermost one
  // ends.
  if (!m_owner) return;
  delete tRunningAnswers;
  tRunningAnswers = nullptr;
}

int CZorbOS::KeptRunningAnswer(const std::string& key) {
  if (tRunningAnswers == nullptr) return -1;
  const auto it = tRunningAnswers->find(key);
  // Three values: -1 nothing kept, 1 running, 0 not running.
  return it == tRunningAnswers->end() ? -1 : it->second ? 1 : 0;
}

void CZorbOS::KeepRunningAnswer(const std::string& key, bool running) {
  // Outside any scope nothing is kept, so each IsAppRunning call looks again.
  if (tRunningAnswers != nullptr) (*tRunningAnswers)[key] = running;
}

void CZorbOS::ForgetRunningAnswers() {
  // The map is emptied but kept, so the scope stays open for new answers.
  if (tRunningAnswers != nullptr) tRunningAnswers->clear();
}

bool CZorbOS::FindAppFromLaunchServices(uint32_t creator, platform::FSRef& app,
                                        const char16_t* bundleId) {
  // A null or empty bundleId lets any identifier match.
  std::string id = utf8(bundleId);
  std::vector<platform::BundleInfo> all = platform::findInstalledApplications();
  std::vector<const platform::BundleInfo*> found;
  for (const auto& bundle : all) {
    if (bundle.creator() != creator) continue;
    if (!id.empty() && !equalsNoCase(bundle.identifier, id)) continue;
    // Pointers into all, which lives until this function returns.
    found.push_back(&bundle);
  }
  const platform::BundleInfo* best = newest(found);
  return best != nullptr && refOf(*best, app);
}

bool CZorbOS::FindAppFromLaunchServices(platform::FSRef& app, const char16_t* extension,
                                        uint32_t fileType) {
  std::string ext = utf8(extension);
  // ".txt" and "txt" match the same declared extensions.
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  std::vector<platform::BundleInfo> all = platform::findInstalledApplications();
  std::vector<const platform::BundleInfo*> found;
  for (const auto& bundle : all) {
    bool opens = false;
    for (const auto& type : bundle.documentTypes) {
      // Only the Editor role counts here, so an application that only views the files is not
      // chosen.
      if (!takesRole(type.role, true)) continue;
      for (const auto& e : type.extensions)
        if (!ext.empty() && equalsNoCase(e, ext)) opens = true;
      // A fileType of 0 or an empty extension plays no part in the match.
      if (fileType != 0 &&
          std::find(type.fileTypes.begin(), type.fileTypes.end(), fileType) != type.fileTypes.end())
        opens = true;
    }
    if (opens) found.push_back(&bundle);
  }
  const platform::BundleInfo* best = newest(found);
  return best != nullptr && refOf(*best, app);
}

bool CZorbOS::FindAppFromDesktopCatalog(uint32_t creator, platform::FSRef& app,
                                        const CZorbVersionNumber& min,
                                        const CZorbVersionNumber& max,
                                        bool (*filter)(const platform::FSRef&), bool localOnly) {
  std::vector<platform::BundleInfo> all = platform::findInstalledApplications();
  const platform::BundleInfo* best = nullptr;
  // The normalized reference is kept beside the bundle, because it may differ from the catalog's
  // own path.
  platform::FSRef bestRef;
  for (const auto& bundle : all) {
    if (bundle.creator() != creator) continue;
    // With localOnly, applications on network volumes are skipped.
    if (localOnly && platform::isOnNetworkVolume(bundle.path)) continue;
    platform::FSRef ref;
    if (!refOf(bundle, ref)) continue;
    // A reference to an executable inside Contents/MacOS becomes its bundle; any other stays as it
    // is.
    NormalizePackagedAppFSRef(ref);
    if (!GetFileCarbonized(ref)) continue;
    CZorbVersionNumber version;
    if (!GetFileVersionNumber(ref, creator, version, false)) continue;
    if (!inRange(version, min, max)) continue;
    if (filter != nullptr && !filter(ref)) continue;
    if (best == nullptr || platform::createdLater(bundle, *best)) {
      best = &bundle;
      bestRef = ref;
    }
  }
  if (best == nullptr) return false;
  app = bestRef;
  return true;
}

bool CZorbOS::FindApp(uint32_t creator, const CZorbVersionNumber& min,
                      const CZorbVersionNumber& max, bool (*filter)(const platform::FSRef&),
                      char16_t* path) {
  // A running application first: any of that signature in the range.
  auto running = [&](const std::string& bundlePath) {
    if (bundlePath.empty()) return false;
    platform::BundleInfo bundle;
    platform::FSRef ref;
    if (platform::readBundle(bundlePath, bundle) != platform::noErr ||
        bundle.creator() != creator || platform::makeRef(bundlePath, ref) != platform::noErr)
      return false;
    CZorbVersionNumber version;
    if (!GetFileVersionNumber(ref, creator, version, false) || !inRange(version, min, max))
      return false;
    if (filter != nullptr && !filter(ref)) return false;
    // A copy running outside the machine's volumes cannot be named; the
    // installed ones still can.
    return writePath(ref, path);
  };
  // This program runs: asked for its own signature, it answers without a
  // look at every process of the machine.
  static const std::pair<std::string, uint32_t> own = [] {
    const std::string bundle = platform::bundleOfCurrentProcess();
    platform::BundleInfo info;
    const bool read = !bundle.empty() && platform::readBundle(bundle, info) == platform::noErr;
    return std::make_pair(bundle, read ? info.creator() : 0u);
  }();
  // When the own bundle does not qualify, the full process scan follows and may check it again.
  if (own.second == creator && running(own.first)) return true;
  for (const auto& process : platform::runningProcesses())
    if (running(process.bundlePath)) return true;
  platform::FSRef app;
  // Only the newest bundle of that creator is tried; if its version is outside the range, the
  // catalog scan below searches instead of older LaunchServices matches.
  if (platform::PlatformConfig::current().systemVersion >= 0x1000 &&
      FindAppFromLaunchServices(creator, app, nullptr)) {
    CZorbVersionNumber version;
    if (GetFileVersionNumber(app, creator, version, false) && inRange(version, min, max) &&
        writePath(app, path))
      return true;
  }
  // Local volumes only; a catalog match whose path does not fit still makes the result false.
  if (FindAppFromDesktopCatalog(creator, app, min, max, filter, true)) return writePath(app, path);
  return false;
}

bool CZorbOS::FindApp(uint32_t creator, const CZorbVersionNumber& min,
                      const CZorbVersionNumber& max, char16_t* path) {
  return FindApp(creator, min, max, nullptr, path);
}

bool CZorbOS::IsAppInstalled(uint32_t creator, const CZorbVersionNumber& min,
                             const CZorbVersionNumber& max) {
  // The buffer only satisfies FindApp; the path written into it is dropped.
  char16_t scratch[kPathUnits];
  return FindApp(creator, min, max, scratch);
}

bool CZorbOS::FindAppByBundleID(uint32_t creator, const char16_t* bundleId,
                                const CZorbVersionNumber& min, const CZorbVersionNumber& max,
                                char16_t* path) {
  platform::FSRef app;
  platform::ProcessSerialNumber psn;
  CZorbVersionNumber version;
  // Only the single process FindProcess reports is tried, and bundleId narrows just the
  // LaunchServices step.
  if (FindProcess(creator, app, psn) == platform::noErr &&
      GetFileVersionNumber(app, creator, version, false) && inRange(version, min, max) &&
      writePath(app, path))
    return true;
  if (platform::PlatformConfig::current().systemVersion >= 0x1000 &&
      FindAppFromLaunchServices(creator, app, bundleId) &&
      GetFileVersionNumber(app, creator, version, false) && inRange(version, min, max) &&
      writePath(app, path))
    return true;
  if (FindAppFromDesktopCatalog(creator, app, min, max, nullptr, true)) return writePath(app, path);
  return false;
}

bool CZorbOS::FindAppByExtension(uint32_t, uint32_t fileType, const char16_t* extension,
                                 const CZorbVersionNumber&, const CZorbVersionNumber&,
                                 char16_t* path) {
  // Creator and version range play no part; the extension or file type alone decides.
  if (platform::PlatformConfig::current().systemVersion < 0x1000) return false;
  platform::FSRef app;
  if (!FindAppFromLaunchServices(app, extension, fileType)) return false;
  return writePath(app, path);
}

bool CZorbOS::FindDefaultBrowser(platform::FSRef& app) {
  std::vector<platform::BundleInfo> all = platform::findInstalledApplications();
  std::vector<const platform::BundleInfo*> found;
  for (const auto& bundle : all) {
    for (const auto& type : bundle.documentTypes) {
      if (!takesRole(type.role, false)) continue;
      // Any bundle declaring html in an Editor or Viewer role qualifies, and the newest of them
      // wins.
      if (std::any_of(type.extensions.begin(), type.extensions.end(),
                      [](const std::string& e) { return equalsNoCase(e, "html"); })) {
        found.push_back(&bundle);
        break;
      }
    }
  }
  const platform::BundleInfo* best = newest(found);
  return best != nullptr && refOf(*best, app);
}

int32_t CZorbOS::BrowseTo(const char16_t* url) {
  if (url == nullptr) return platform::paramErr;
  std::u16string text(url, platform::wcslen(url));
  // Every colon after the first becomes a slash while the scheme's colon stays: "http:host:page"
  // becomes "http:host/page".
  size_t first = text.find(u':');
  if (first != std::u16string::npos)
    std::replace(text.begin() + static_cast<std::ptrdiff_t>(first) + 1, text.end(), u':', u'/');
  auto bytes = platform::utf16ToUtf8(text);
  // Null, failed conversion or empty text give paramErr before the opener is called.
  if (!bytes || bytes->empty()) return platform::paramErr;
  return g_opener(*bytes);
}

void CZorbOS::SetURLOpener(int32_t (*opener)(const std::string& url)) {
  // Passing null restores openWithDesktop.
  g_opener = opener != nullptr ? opener : &openWithDesktop;
}
