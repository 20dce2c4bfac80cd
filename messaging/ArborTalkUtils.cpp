#include "messaging/ArborTalkUtils.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "messaging/DebugAlert.h"
#include "messaging/PDBConnector.h"
#include "platform/os/ArchiveSupport.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PlatformConfig.h"
#include "platform/os/PreferredLanguages.h"
#include "platform/os/RandomBytes.h"
#include "platform/os/SmallFiles.h"
#include "platform/os/SymbolicLink.h"

namespace Velt {

namespace {

constexpr char kUserFolder[] = "/.vesko";
constexpr char kHashKeyFile[] = "md5";
constexpr char kUserIDFile[] = "userid";
constexpr mode_t kFolderMode = 0771;
constexpr mode_t kFileMode = 0600;
constexpr size_t kRandomBytes = 16;
// Longer values are used but read again on the next call.
constexpr size_t kMaxCachedValue = 40;
// A value file is a few dozen bytes; anything far larger is not one.
constexpr size_t kMaxValueFile = 4096;
constexpr size_t kMaxDigestBytes = 32;
constexpr int32_t kMaxAliasPath = 1024;
// As many links as the system follows in one path.
constexpr int kMaxAliasHops = 40;
constexpr size_t kMaxLocaleLength = 15;
constexpr char kDefaultLocale[] = "en_us";
constexpr char kLaunchFolder[] = "/Vesko/Launch";

VtString toVt(const std::string& s) {
  return VtString(s.data(), static_cast<int32_t>(s.size()));
}

// Each byte as "%X": one or two characters.
VtString hexText(const unsigned char* bytes, size_t n) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string digits;
  digits.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] >= 0x10) digits += kHex[bytes[i] >> 4];
    digits += kHex[bytes[i] & 0xF];
  }
  return toVt(digits);
}

std::string homeFolder() {
  return platform::PlatformConfig::current().homeFolder();
}

// A per-user value, kept once read for the home folder it came from.
class CachedID {
 public:
  explicit CachedID(const char* name) : mName(name) {}

  VtString get() {
    const std::string home = homeFolder();
    {
      std::lock_guard<std::mutex> guard(mMutex);
      if (mValid && mHome == home) return toVt(mValue);
    }
    const VtString value = ArborTalkUtils::getID(mName);
    if (value.length() > 0 && static_cast<size_t>(value.length()) <= kMaxCachedValue) {
      std::lock_guard<std::mutex> guard(mMutex);
      mHome = home;
      mValue.assign(value.get(), static_cast<size_t>(value.length()));
      mValid = true;
    }
    return value;
  }

 private:
  const char* mName;
  std::mutex mMutex;
  bool mValid = false;
  std::string mHome;
  std::string mValue;
};

// The user's message key. The file is the one truth among the user's
// processes, so it is read at every use: a process never goes on with a key
// its peers no longer have. It stays open between uses, so a use costs a
// look at the path and one read; it is opened afresh when the path names
// another file or its status changed (a new mode may forbid reading it). A
// process that had the key and finds the file gone puts its key back, so
// that processes started later agree with it. No key (the file unreadable,
// or none can be stored) means no digest at all: a key this process alone
// knew, or the empty key, would only make messages that nobody can tell
// from forged ones or that peers refuse.
class MessageKey {
 public:
  VtString get() {
    const std::string home = homeFolder();
    std::lock_guard<std::mutex> guard(mMutex);
    if (home.empty()) return refuse("~" + std::string(kUserFolder), "HOME is not set");
    const std::string folder = home + kUserFolder;
    const std::string path = folder + "/" + kHashKeyFile;
    if (mHome != home) {
      mHome = home;
      mKey.clear();
      mReported = false;
      forgetFile();
    }
    std::string stored;
    int err = readKeyFile(path, stored);
    if (err == ENOENT) {
      const int folderErr = platform::fileSystem().mkdir(folder, kFolderMode);
      std::string fresh = mKey;
      if (fresh.empty()) {
        const VtString random = ArborTalkUtils::createRandomValue();
        fresh.assign(random.get(), static_cast<size_t>(random.length()));
      }
      if (fresh.empty()) return refuse(path, "no random bytes to make it from");
      err = platform::createFileExclusively(path, fresh.data(), fresh.size(), kFileMode);
      // Another process stored its key first; everyone uses that one.
      if (err == EEXIST)
        err = platform::readWholeFile(path, stored, kMaxValueFile);
      else if (err == 0)
        stored = fresh;
      // A folder that could not be made says more than the file missing in it.
      if (err == ENOENT && folderErr != 0 && folderErr != EEXIST)
        return refuse(folder, "it cannot be made: " + std::string(std::strerror(folderErr)));
      if (err != 0) return refuse(path, "it cannot be made: " + std::string(std::strerror(err)));
    } else if (err != 0) {
      return refuse(path, "it cannot be read: " + std::string(std::strerror(err)));
    }
    if (stored.empty()) return refuse(path, "it is empty");
    mKey = stored;
    mReported = false;
    return toVt(mKey);
  }

 private:
  // Says once why there is no key, until there is one again. Called with
  // the lock held. It goes to standard error, where the user sees it, not
  // to the program's log of alerts: it is the user's to mend.
  VtString refuse(const std::string& path, const std::string& why) {
    if (!mReported) {
      mReported = true;
      const std::string text = "ArborTalk: no message key (" + path + ": " + why +
                               "); signed messages are neither sent nor accepted.\n";
      debugStr(text.c_str());
    }
    return VtString();
  }

  // Reads the file at path whole, through the descriptor kept from the last
  // read while the path still names that file unchanged. Called with the
  // lock held.
  int readKeyFile(const std::string& path, std::string& out) {
    out.clear();
    struct stat named;
    if (::stat(path.c_str(), &named) != 0) {
      const int err = errno;
      forgetFile();
      return err;
    }
    platform::IFileSystem& fs = platform::fileSystem();
    if (mFd < 0 || named.st_dev != mOpened.st_dev || named.st_ino != mOpened.st_ino ||
        named.st_ctim.tv_sec != mOpened.st_ctim.tv_sec ||
        named.st_ctim.tv_nsec != mOpened.st_ctim.tv_nsec) {
      forgetFile();
      int fd = -1;
      if (int err = fs.open(path, O_RDONLY, 0, fd)) return err;
      // What was opened, which may have been replaced since the look.
      if (::fstat(fd, &mOpened) != 0) {
        const int err = errno;
        platform::closeQuietly(fs, fd);
        return err;
      }
      mFd = fd;
    }
    // One byte beyond the limit tells a file too long for a key; a read of
    // a file that comes back short has reached its end.
    char buffer[kMaxValueFile + 1];
    size_t got = 0;
    int err = fs.read(mFd, buffer, sizeof buffer, 0, got);
    if (!err && got > kMaxValueFile) err = EFBIG;
    if (err) {
      forgetFile();
      return err;
    }
    out.assign(buffer, got);
    return 0;
  }

  void forgetFile() {
    if (mFd >= 0) platform::closeQuietly(platform::fileSystem(), mFd);
    mFd = -1;
  }

  std::mutex mMutex;
  std::string mHome;
  std::string mKey;
  bool mReported = false;
  // The key file, open for the life of the process, and its status when
  // it was opened.
  int mFd = -1;
  struct stat mOpened {};
};

MessageKey& hashKey() {
  static MessageKey key;
  return key;
}

CachedID& userID() {
  static CachedID id(kUserIDFile);
  return id;
}

// The digest functions, taken from the crypto library when a message is
// first signed rather than at start: most runs sign none, and loading the
// library costs a short run more than all its own work. The library stays
// loaded for the life of the process.
struct Digests {
  decltype(&EVP_MD_CTX_new) contextNew = nullptr;
  decltype(&EVP_MD_CTX_free) contextFree = nullptr;
  decltype(&EVP_DigestInit_ex) init = nullptr;
  decltype(&EVP_DigestUpdate) update = nullptr;
  decltype(&EVP_DigestFinal_ex) final = nullptr;
  // Looked up once: finding the algorithm by name costs more than hashing
  // a message. Null when the library or a function is missing.
  EVP_MD* sha1 = nullptr;
};

const Digests& digests() {
  static const Digests loaded = [] {
    Digests d;
    void* library = ::dlopen(PLEXAR_CRYPTO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      VT_DEBUG_ALERT("ArborTalkUtils::digests - error: can't load the crypto library.");
      return d;
    }
    const auto find = [library](auto& function, const char* name) {
      function =
          reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
      return function != nullptr;
    };
    decltype(&EVP_MD_fetch) fetch = nullptr;
    if (find(fetch, "EVP_MD_fetch") && find(d.contextNew, "EVP_MD_CTX_new") &&
        find(d.contextFree, "EVP_MD_CTX_free") && find(d.init, "EVP_DigestInit_ex") &&
        find(d.update, "EVP_DigestUpdate") && find(d.final, "EVP_DigestFinal_ex"))
      d.sha1 = fetch(nullptr, "SHA1", nullptr);
    return d;
  }();
  return loaded;
}

}  // namespace

namespace ArborTalkUtils {

bool setup() {
  return true;
}

void init() {}

void exit() {}

VtString getMD5(const VtString& text) {
  const VtString key = hashKey().get();
  if (key.length() == 0) return VtString();
  return getDigest(text, key);
}

VtString getDigest(const VtString& text, const VtString& key) {
  const Digests& d = digests();
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(d.sha1 ? d.contextNew() : nullptr,
                                                             d.contextFree);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // key + "+" + text + "+" + key, hashed in place.
  if (!context || d.init(context.get(), d.sha1, nullptr) != 1 ||
      d.update(context.get(), key.get(), static_cast<size_t>(key.length())) != 1 ||
      d.update(context.get(), "+", 1) != 1 ||
      d.update(context.get(), text.get(), static_cast<size_t>(text.length())) != 1 ||
      d.update(context.get(), "+", 1) != 1 ||
      d.update(context.get(), key.get(), static_cast<size_t>(key.length())) != 1 ||
      d.final(context.get(), digest, &size) != 1) {
    VT_DEBUG_ALERT("ArborTalkUtils::getDigest - error: CSSM_DigestData .");
    return VtString();
  }
  return hexText(digest, size < kMaxDigestBytes ? size : kMaxDigestBytes);
}

VtString getUserID() {
  return userID().get();
}

VtString getSecurityID() {
  return getUserID();
}

VtString getSignature() {
  return getUserID();
}

VtString getSenderID() {
  // Every message names its sender: the id is asked of the system once, and
  // again in a child the process forks.
  static std::atomic<uint32_t> cached{0};
  static const bool forgetInChild = pthread_atfork(nullptr, nullptr, [] { cached.store(0); }) == 0;
  uint32_t pid = forgetInChild ? cached.load() : 0;
  if (pid == 0) {
    pid = platform::processId();
    if (forgetInChild) cached.store(pid);
  }
  VtString id("localhost:mac");
  id << pid;
  return id;
}

VtString createRandomValue() {
  unsigned char bytes[kRandomBytes];
  if (!platform::randomBytes(bytes, sizeof bytes)) {
    VT_DEBUG_ALERT("ArborTalkUtils::createRandomValue - error: CSSM_Init .");
    return VtString();
  }
  return hexText(bytes, sizeof bytes);
}

VtString getID(const char* name) {
  const std::string home = homeFolder();
  if (home.empty() || !name || !*name) return VtString();
  const std::string folder = home + kUserFolder;
  const std::string path = folder + "/" + name;

  std::string stored;
  if (platform::pathExists(path)) {
    // An unreadable file gives no value rather than a new one that would
    // differ from what the user's other applications use.
    if (platform::readWholeFile(path, stored, kMaxValueFile) != 0) return VtString();
    return toVt(stored);
  }

  // The folder may exist already; creating the file tells.
  (void)platform::fileSystem().mkdir(folder, kFolderMode);
  const VtString value = createRandomValue();
  // An empty value is never stored: it would become every later key.
  if (value.length() == 0) return value;
  const int err = platform::createFileExclusively(path, value.get(),
                                                  static_cast<size_t>(value.length()), kFileMode);
  if (err == EEXIST) {
    // Another process stored its value first; everyone uses that one.
    if (platform::readWholeFile(path, stored, kMaxValueFile) != 0) return VtString();
    return toVt(stored);
  }
  // Not stored: the value serves this process only.
  return value;
}

bool fileExists(const VtString& path) {
  return platform::pathExists(std::string(path.get(), static_cast<size_t>(path.length())));
}

bool deleteFile(const VtString& path) {
  if (!fileExists(path)) return false;
  return platform::fileSystem().unlink(path.get()) == 0;
}

bool mkdir(const VtString& path) {
  if (fileExists(path)) return true;
  return platform::fileSystem().mkdir(path.get(), kFolderMode) == 0;
}

bool rmdir(const VtString& path) {
  if (!fileExists(path)) return false;
  return platform::fileSystem().rmdir(path.get()) == 0;
}

const char* getFolderSeparator() {
  return "/";
}

VtString resolveAlias(const VtString& path) {
  if (path.length() == 0 || path.length() > kMaxAliasPath) return path;
  std::string current(path.get(), static_cast<size_t>(path.length()));
  int hops = 0;
  for (;;) {
    std::string target;
    const int err = platform::readSymbolicLink(current, target);
    // EINVAL: no link, the end of the chain.
    if (err == EINVAL) break;
    if (err != 0 || ++hops > kMaxAliasHops) return path;
    if (target.empty()) return path;
    if (target[0] != '/')
      current = current.substr(0, current.rfind('/') + 1) + target;
    else
      current = target;
  }
  if (hops == 0 || !platform::pathExists(current)) return path;
  return toVt(current);
}

bool createAlias(const VtString& aliasPath, const VtString& targetPath) {
  const std::string alias(aliasPath.get(), static_cast<size_t>(aliasPath.length()));
  std::string target(targetPath.get(), static_cast<size_t>(targetPath.length()));
  if (alias.empty() || target.empty() || !platform::pathExists(target)) return false;
  // A link keeps its text: a relative one would be read from the alias's
  // folder instead.
  if (target[0] != '/') {
    std::error_code ec;
    target = std::filesystem::absolute(target, ec).string();
    if (ec) return false;
  }
  const size_t slash = alias.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string folder = slash == 0 ? "/" : alias.substr(0, slash);
  if (!platform::pathExists(folder)) return false;
  const int err = platform::fileSystem().unlink(alias);
  if (err != 0 && err != ENOENT) return false;
  return platform::fileSystem().symlink(target, alias) == 0;
}

VtString getCurrentLocale() {
  // A language the settings force goes for the locale too.
  std::string name;
  const std::string& forced = platform::PlatformConfig::current().preferredLanguage;
  if (!forced.empty()) {
    const std::vector<std::string> languages = platform::preferredLanguagesFrom(forced, nullptr);
    if (!languages.empty()) name = languages.front();
  }
  if (name.empty()) name = platform::messagesLocaleName();
  if (name.empty()) return VtString(kDefaultLocale);
  return toVt(name.substr(0, kMaxLocaleLength)).lowercase();
}

VtString getLaunchFolderPath() {
  return toVt(platform::PlatformConfig::current().sharedAppDataFolder() + kLaunchFolder);
}

ArborTalkConnector* createConnector(const VtString& appName, const VtString& name) {
  if (name.length() != 0 && name != "default" && name != "PDB") return nullptr;
  ArborTalkConnector* connector = new PDBConnector(appName, true, PDBConnector::kOpal);
  if (!connector->isGood()) {
    delete connector;
    return nullptr;
  }
  return connector;
}

void sleep(uint32_t ms) {
  platform::currentClock().sleepFor(ms);
}

double getUTCTimeMilliSeconds() {
  return static_cast<double>(platform::currentClock().wallMs());
}

uint32_t getTimeSeconds() {
  return static_cast<uint32_t>(platform::currentClock().wallMs() / 1000);
}

VtString getTimeString(const uint32_t* time) {
  const uint32_t seconds = time ? *time : getTimeSeconds();
  platform::LocalTimeParts parts;
  if (!platform::localTimeOf(seconds, parts)) return VtString();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", parts.hour, parts.minute, parts.second);
  return VtString(text);
}

}  // namespace ArborTalkUtils

int readFile(const VtString& path, char*& data, uint32_t& size) {
  data = nullptr;
  size = 0;
  std::string content;
  if (int err = platform::readWholeFile(path.get(), content, UINT32_MAX - 1)) return err;
  char* buffer = static_cast<char*>(VtHeap::mallocHeap(content.size() + 1));
  if (!buffer) return ENOMEM;
  std::memcpy(buffer, content.data(), content.size());
  buffer[content.size()] = 0;
  data = buffer;
  size = static_cast<uint32_t>(content.size());
  return 0;
}

int writeFile(const VtString& path, const char* data, uint32_t size) {
  return platform::writeWholeFile(path.get(), data, size, kFileMode);
}

}  // namespace Velt
