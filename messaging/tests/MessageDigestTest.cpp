#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "messaging/ArborTalkUtils.h"
#include "messaging/Message.h"
#include "messaging/MessageGlobals.h"
#include "messaging/VtHeap.h"
#include "messaging/tests/MessagingFixture.h"
#include "platform/os/ArchiveSupport.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/FileSystem.h"
#include "testsupport/StreamCapture.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using Velt::VtString;
using Message = Velt::ArborTalk::Message;

namespace Utils = Velt::ArborTalkUtils;
namespace fs = std::filesystem;

bool isKeyText(const std::string& s) {
  if (s.size() < 16 || s.size() > 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

fs::perms permsOf(const std::string& path) {
  return fs::status(path).permissions();
}

class Digest : public MessagingTest {
 protected:
  std::string vesko(const char* name = nullptr) const {
    return home() + "/.vesko" + (name ? std::string("/") + name : std::string());
  }

  // The text of a message written with a digest.
  static std::string signedText(const std::string& body) {
    Message m;
    m.mTarget = "T";
    m.mSender = "S";
    m.mBody = vt(body);
    VtString text;
    EXPECT_TRUE(m.writeToString(text));
    return bytes(text);
  }

  static std::string statusOf(const std::string& text) {
    Message m;
    m.readFromString(text.data(), text.size());
    return bytes(m.mAuthenticationStatus);
  }
};

// Expected values from an independent SHA-1 of key + "+" + text + "+" + key,
// each byte as "%X".
TEST_F(Digest, MatchesAnIndependentShaOne) {
  const struct {
    const char* text;
    const char* key;
    const char* digest;
  } cases[] = {
      {"abc", "K", "AF536ACD989BCEA6ED8B7E172A4B85769DC045"},
      {"K", "abc", "FED64ADC5E6D272537F2B495AC213D705BECBE"},
      {"abc", "", "EF91F1604B6A8CBBA8C2872D4C91E61D3F4EF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bytes(Utils::getDigest(c.text, c.key)), c.digest) << c.text << " / " << c.key;
}

TEST_F(Digest, TheDigestCoversBytesAfterANul) {
  const std::string a("a\0b", 3), b("a\0c", 3);
  EXPECT_NE(bytes(Utils::getDigest(vt(a), "K")), bytes(Utils::getDigest(vt(b), "K")));
}

TEST_F(Digest, AFreshHomeGetsItsKeyAndIdFilesOnce) {
  const std::string before = bytes(Utils::getMD5("abc"));
  ASSERT_TRUE(fs::is_directory(vesko()));
  const std::string key = TempDir::read(vesko("md5"));
  EXPECT_TRUE(isKeyText(key)) << key;
  EXPECT_EQ(before, bytes(Utils::getDigest("abc", vt(key))));
  EXPECT_EQ(permsOf(vesko("md5")), fs::perms::owner_read | fs::perms::owner_write);
  // Never writable by the group or others, whatever the umask adds.
  EXPECT_EQ(permsOf(vesko()) & (fs::perms::group_write | fs::perms::others_write), fs::perms::none);

  const std::string id = bytes(Utils::getUserID());
  EXPECT_TRUE(isKeyText(id)) << id;
  EXPECT_EQ(TempDir::read(vesko("userid")), id);
  EXPECT_EQ(bytes(Utils::getSecurityID()), id);
  EXPECT_EQ(bytes(Utils::getSignature()), id);
  EXPECT_NE(id, key);
  // What a second process finds.
  EXPECT_EQ(bytes(Utils::getID("md5")), key);
  EXPECT_EQ(bytes(Utils::getID("userid")), id);
}

TEST_F(Digest, AStoredKeyIsUsedAsItStands) {
  fs::create_directory(vesko());
  TempDir::write(vesko("md5"), "SECRET");
  EXPECT_EQ(bytes(Utils::getMD5("abc")), bytes(Utils::getDigest("abc", "SECRET")));
}

TEST_F(Digest, WithoutAHomeThereIsNoKeyAndNoDigest) {
  setHome("");
  EXPECT_EQ(bytes(Utils::getID("md5")), "");
  // Never the digest under the empty key, which anyone can make.
  EXPECT_EQ(bytes(Utils::getMD5("abc")), "");
}

TEST_F(Digest, RacingCreatorsAllGetTheStoredValue) {
  constexpr int kThreads = 8;
  std::vector<std::string> values(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&values, i] { values[i] = bytes(Utils::getID("userid")); });
  for (auto& t : threads) t.join();
  const std::string stored = TempDir::read(vesko("userid"));
  EXPECT_TRUE(isKeyText(stored));
  for (const std::string& v : values) EXPECT_EQ(v, stored);
}

TEST_F(Digest, AValueThatCannotBeStoredServesThisCallOnly) {
  platform::FaultInjectingFileSystem faults;
  platform::FileSystemOverride use(faults);
  faults.failPath("/.vesko/", EACCES, platform::kFsRename);
  const std::string first = bytes(Utils::getID("md5"));
  const std::string second = bytes(Utils::getID("md5"));
  EXPECT_TRUE(isKeyText(first));
  EXPECT_TRUE(isKeyText(second));
  EXPECT_NE(first, second);
  // Nothing stored, nor left half-made; the run folder of the ports aside.
  for (const auto& entry : fs::directory_iterator(vesko()))
    EXPECT_EQ(entry.path().filename(), "run");
}

TEST_F(Digest, ShortValuesAreCachedLongOnesReadEachTime) {
  fs::create_directory(vesko());
  TempDir::write(vesko("userid"), "FIRST");
  EXPECT_EQ(bytes(Utils::getUserID()), "FIRST");
  TempDir::write(vesko("userid"), "CHANGED");
  EXPECT_EQ(bytes(Utils::getUserID()), "FIRST");

  // Another home is another user's folder.
  setHome(sandbox.posix("Users/bob"));
  sandbox.makeFolder("Users/bob/.vesko");
  const std::string longValue(41, 'A');
  sandbox.writeFile("Users/bob/.vesko/userid", longValue);
  EXPECT_EQ(bytes(Utils::getUserID()), longValue);
  sandbox.writeFile("Users/bob/.vesko/userid", "SHORT");
  EXPECT_EQ(bytes(Utils::getUserID()), "SHORT");
}

TEST_F(Digest, AuthenticationStates) {
  const std::string good = signedText("payload");
  const size_t firstLine = good.find('\n') + 1;
  const std::string unsignedText = good.substr(firstLine);
  std::string tampered = good;
  tampered.back() = 'X';
  const struct {
    const char* name;
    std::string text;
    bool authentication;
    const char* status;
    bool rejected;
    const char* body;
  } cases[] = {
      {"intact", good, true, "", false, "payload"},
      {"body changed", tampered, true, "REJECTED", true, "payloaX"},
      {"wrong digest", "@AK>MD5:0\n" + unsignedText, true, "REJECTED", true, "payload"},
      {"empty digest", "@AK>MD5:\n" + unsignedText, true, "REJECTED", true, "payload"},
      // Only a digest heading the text counts: whatever stands above it
      // would not be covered.
      {"no digest line", unsignedText, true, "NODIGEST", true, "payload"},
      {"alternative digest", "@AK>Digest:whatever\n" + unsignedText, true, "NODIGEST", true,
       "payload"},
      {"alternative hides a wrong digest", "@AK>Digest:x\n@AK>MD5:0\n" + unsignedText, true,
       "NODIGEST", true, "payload"},
      {"alternative above a good digest", "@AK>Digest:x\n" + good, true, "NODIGEST", true,
       "payload"},
      {"line prepended", "Response-Request:Result\n" + good, true, "NODIGEST", true, "payload"},
      {"second digest line inside", good.substr(0, firstLine) + "@AK>MD5:0\n" + unsignedText, true,
       "REJECTED", true, "payload"},
      {"not checked", tampered, false, "NODIGEST", true, "payloaX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Message::setAuthentication(c.authentication);
    Message m;
    m.readFromString(c.text.data(), c.text.size());
    EXPECT_EQ(bytes(m.mAuthenticationStatus), c.status);
    EXPECT_EQ(m.isRejected(), c.rejected);
    EXPECT_EQ(bytes(m.mBody), c.body);
  }
}

TEST_F(Digest, ABodyWithANulIsReadWholeAndChecked) {
  const std::string body("a\0b", 3);
  const std::string text = signedText(body);

  Message whole;
  whole.readFromString(text.data(), text.size());
  EXPECT_EQ(bytes(whole.mBody), body);
  EXPECT_EQ(bytes(whole.mAuthenticationStatus), "");

  // Read as a C string the body ends at the NUL, which the digest notices.
  Message cut;
  cut.readFromString(text.c_str());
  EXPECT_EQ(bytes(cut.mBody), "a");
  EXPECT_EQ(bytes(cut.mAuthenticationStatus), "REJECTED");

  // Nothing after the NUL can be changed unnoticed.
  std::string changed = text;
  changed.back() = 'c';
  EXPECT_EQ(statusOf(changed), "REJECTED");
}

// Without the shared key nothing is signed and nothing signed is taken: a
// key of this process alone, or the empty one, only makes messages that
// peers refuse or that anyone could forge.
TEST_F(Digest, WithoutTheSharedKeyNothingIsSignedOrAccepted) {
  const std::string signedByPeer = signedText("payload");
  fs::remove(vesko("md5"));
  const struct {
    const char* name;
    void (*spoil)(const std::string& vesko);
    int mkdirError;  // the home refuses the user's folder
    std::string said;
  } cases[] = {
      // Unreadable (also for root): the key's name is a folder.
      {"key unreadable", [](const std::string& v) { fs::create_directories(v + "/md5"); }, 0,
       vesko("md5") + ": it cannot be read: Is a directory"},
      // Nowhere to store a key: the user's folder is a file.
      {"user's folder a file", [](const std::string& v) { TempDir::write(v, "not a folder"); }, 0,
       vesko("md5") + ": it cannot be read: Not a directory"},
      {"home unwritable", [](const std::string&) {}, EACCES,
       vesko() + ": it cannot be made: Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(vesko());
    c.spoil(vesko());
    platform::FaultInjectingFileSystem faults;
    if (c.mkdirError != 0) faults.failPath("/.vesko", c.mkdirError, platform::kFsMkdir);
    std::optional<platform::FileSystemOverride> refusing;
    if (c.mkdirError != 0) refusing.emplace(faults);
    testsupport::StreamCapture err(STDERR_FILENO);
    EXPECT_EQ(bytes(Utils::getMD5("abc")), "");
    Message m;
    m.mTarget = "T";
    m.mSender = "S";
    VtString text("kept");
    EXPECT_FALSE(m.writeToString(text));
    EXPECT_EQ(bytes(text), "kept");
    EXPECT_EQ(statusOf(signedByPeer), "REJECTED");
    // Said once, naming the file and why, where the user sees it.
    EXPECT_EQ(err.take(), "ArborTalk: no message key (" + c.said +
                              "); signed messages are neither sent nor accepted.\n");
    refusing.reset();
    // Once the key can be had again, signing works.
    fs::remove_all(vesko());
    EXPECT_NE(bytes(Utils::getMD5("abc")), "");
  }
}

TEST_F(Digest, ADeletedKeyIsPutBackByAProcessThatHadIt) {
  const std::string key = bytes(Utils::getID("md5"));
  const std::string digest = bytes(Utils::getMD5("abc"));
  fs::remove(vesko("md5"));
  // The running process keeps signing as its peers still do, and a process
  // started later finds the same key.
  EXPECT_EQ(bytes(Utils::getMD5("abc")), digest);
  EXPECT_EQ(TempDir::read(vesko("md5")), key);
  // A key replaced on disk is the one every process uses from then on.
  TempDir::write(vesko("md5"), "NEWKEY");
  EXPECT_EQ(bytes(Utils::getMD5("abc")), bytes(Utils::getDigest("abc", "NEWKEY")));
}

// Every signed message and every check reads the key, but the file stays
// open between them: it is opened again only when the path names another
// file, and what it holds now is what is used.
TEST_F(Digest, TheKeyFileIsOpenedAgainOnlyWhenReplaced) {
  (void)Utils::getMD5("abc");
  (void)Utils::getMD5("abc");
  platform::FaultInjectingFileSystem counting;
  platform::FileSystemOverride use(counting);
  const auto opens = [&] {
    int n = 0;
    for (const auto& call : counting.calls())
      if (call.op == platform::kFsOpenRead && call.path == vesko("md5")) ++n;
    return n;
  };
  for (int i = 0; i < 20; ++i) EXPECT_EQ(statusOf(signedText("body")), "");
  EXPECT_EQ(opens(), 0);

  TempDir::write(vesko("md5.new"), "REPLACED");
  fs::rename(vesko("md5.new"), vesko("md5"));
  EXPECT_EQ(bytes(Utils::getMD5("abc")), bytes(Utils::getDigest("abc", "REPLACED")));
  EXPECT_EQ(opens(), 1);
  // Rewritten in place, through the descriptor already open or a new one.
  TempDir::write(vesko("md5"), "REWRITTEN");
  EXPECT_EQ(bytes(Utils::getMD5("abc")), bytes(Utils::getDigest("abc", "REWRITTEN")));
  TempDir::write(vesko("md5"), std::string(5000, 'K'));
  testsupport::StreamCapture err(STDERR_FILENO);
  EXPECT_EQ(bytes(Utils::getMD5("abc")), "");
  EXPECT_NE(err.take().find("md5: it cannot be read: File too large"), std::string::npos);
}

TEST_F(Digest, ASignedMessageIsTakenOnceWithinItsLifetime) {
  const std::string first = signedText("same body");
  // The same content signed again is other bytes, and is taken as well.
  const std::string second = signedText("same body");
  ASSERT_NE(first, second);
  auto accept = [](const std::string& text) {
    Message m;
    m.readFromString(text.data(), text.size());
    const bool taken = m.acceptOnce();
    EXPECT_EQ(m.isRepeat(), !taken && bytes(m.mAuthenticationStatus) == "REJECTED");
    return taken;
  };
  EXPECT_TRUE(accept(first));
  EXPECT_TRUE(accept(second));
  EXPECT_FALSE(accept(first));
  EXPECT_FALSE(accept(second));

  // Past its lifetime a message is refused even when never seen.
  const std::string late = signedText("late");
  clock.advance(1000ull * (Velt::MessageGlobals::kMessageLifetimeSeconds + 1));
  EXPECT_FALSE(accept(late));
  // Stamped too far ahead of this clock: refused as well.
  const std::string early = signedText("early");
  Message future;
  future.readFromString(early.data(), early.size());
  future.mTimestamp += Velt::MessageGlobals::kClockSlackSeconds + 1;
  EXPECT_FALSE(future.acceptOnce());

  // Not signed: never taken, and not a repeat.
  Message plain;
  const std::string unsignedText = first.substr(first.find('\n') + 1);
  plain.readFromString(unsignedText.data(), unsignedText.size());
  EXPECT_FALSE(plain.acceptOnce());
  EXPECT_FALSE(plain.isRepeat());
}

TEST_F(Digest, AHeadOfTooManyLinesIsReadToItsEndButRefused) {
  std::string text = signedText("body");
  const size_t firstLine = text.find('\n') + 1;
  std::string many;
  for (uint32_t i = 0; i < 100000; ++i) many += "H" + std::to_string(i) + ":v\n";
  // The digest line stays first; the extra lines are not covered by it, so
  // the digest fails as well, but the bound refuses the message first.
  text.insert(firstLine, many);
  Message m;
  const char* end = m.readFromString(text.data(), text.size());
  EXPECT_EQ(end, text.data() + text.size());
  EXPECT_EQ(bytes(m.mBody), "body");
  EXPECT_TRUE(m.isRejected());
  size_t kept = 0;
  for (const auto* h = m.getHeaders(); h; h = h->next) ++kept;
  EXPECT_LE(kept, Message::kMaxHeaderLines);
  // The copy the receiver makes keeps every header it holds.
  const Message copy(m);
  size_t copied = 0;
  for (const auto* h = copy.getHeaders(); h; h = h->next) ++copied;
  EXPECT_EQ(copied, kept);

  // Within the bound, a signed message with many headers is taken.
  Message wide;
  wide.mTarget = "T";
  wide.mSender = "S";
  for (uint32_t i = 0; i < Message::kMaxHeaderLines - 20; ++i)
    wide.setHeader(("H" + std::to_string(i)).c_str(), "v");
  VtString wideText;
  ASSERT_TRUE(wide.writeToString(wideText));
  EXPECT_EQ(statusOf(bytes(wideText)), "");
}

TEST_F(Digest, SenderIdNamesThisProcess) {
  const auto own = [] { return "localhost:mac" + std::to_string(platform::processId()); };
  EXPECT_EQ(bytes(Utils::getSenderID()), own());
  EXPECT_EQ(bytes(Utils::getSenderID()), own());
  // A forked child names itself, not its parent.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(bytes(Utils::getSenderID()) == own() ? 0 : 1);
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Digest, FileHelpers) {
  platform::FaultInjectingFileSystem faults;
  platform::FileSystemOverride use(faults);
  const std::string folder = home() + "/f";
  EXPECT_TRUE(Utils::mkdir(vt(folder)));
  EXPECT_TRUE(Utils::fileExists(vt(folder)));
  // An existing folder is not made again.
  const int mkdirs = faults.callCount(platform::kFsMkdir);
  EXPECT_TRUE(Utils::mkdir(vt(folder)));
  EXPECT_EQ(faults.callCount(platform::kFsMkdir), mkdirs);

  const std::string file = folder + "/data";
  EXPECT_EQ(Velt::writeFile(vt(file), "12345", 5), 0);
  char* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(Velt::readFile(vt(file), data, size), 0);
  EXPECT_EQ(std::string(data, size), "12345");
  Velt::VtHeap::freeHeap(data);
  EXPECT_EQ(Velt::readFile(vt(folder + "/missing"), data, size), ENOENT);
  EXPECT_EQ(data, nullptr);

  EXPECT_FALSE(Utils::rmdir(vt(folder)));  // not empty
  EXPECT_TRUE(Utils::deleteFile(vt(file)));
  EXPECT_FALSE(Utils::deleteFile(vt(file)));
  EXPECT_TRUE(Utils::rmdir(vt(folder)));
  EXPECT_FALSE(Utils::rmdir(vt(folder)));
  EXPECT_FALSE(Utils::fileExists(vt(folder)));
}

TEST_F(Digest, TimeHelpersReadTheClock) {
  const uint32_t start = Utils::getTimeSeconds();
  EXPECT_EQ(start, nowSeconds());
  EXPECT_EQ(Utils::getUTCTimeMilliSeconds(), static_cast<double>(clock.wallMs()));
  Utils::sleep(61000);
  EXPECT_EQ(Utils::getTimeSeconds(), start + 61);
  const uint32_t at = 12 * 3600 + 7;
  const std::string text = bytes(Utils::getTimeString(&at));
  ASSERT_EQ(text.size(), 8u);
  EXPECT_EQ(text.substr(2, 1) + text.substr(5, 1), "::");
  EXPECT_EQ(text.substr(6), "07");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
