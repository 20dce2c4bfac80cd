// Reads arbitrary bytes as a buffer of messages, the way a receiver takes
// what arrived: each message is read, then checked (digest and repeat)
// before anything would act on it. Checks that reading always moves on
// within the buffer, that only a message whose digest heading it matches is
// ever taken, and that whatever was read writes and reads back with the same
// body and, signed, is taken once and only once. The first byte picks the
// two digest switches.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "messaging/ArborTalkUtils.h"
#include "messaging/Message.h"
#include "platform/os/PlatformConfig.h"

using Velt::VtString;
using Message = Velt::ArborTalk::Message;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr char kKey[] = "FUZZKEY0123456789";

bool plainHeaders(const VtString& version) {
  return version == "" || version == "1.0" || version == "2.0";
}

// What a message taken must satisfy: its first line is the digest line, and
// it is the digest of everything after that line up to the end of the body.
// Only line feeds may follow the body, so the end is one of those places.
void checkTaken(const char* start, const char* end) {
  const std::string text(start, static_cast<size_t>(end - start));
  check(text.rfind("@AK>MD5:", 0) == 0);
  const size_t lineEnd = text.find('\n');
  check(lineEnd != std::string::npos);
  const std::string digest = text.substr(8, lineEnd - 8);
  size_t bodyEnd = text.size();
  for (;;) {
    const std::string covered = text.substr(lineEnd + 1, bodyEnd - lineEnd - 1);
    const VtString expected = Velt::ArborTalkUtils::getDigest(
        VtString(covered.data(), static_cast<int32_t>(covered.size())), VtString(kKey));
    if (digest == std::string(expected.get(), static_cast<size_t>(expected.length()))) return;
    check(bodyEnd > lineEnd + 1 && text[bodyEnd - 1] == '\n');
    --bodyEnd;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A home of its own with a fixed key, so that digests can be made and
  // checked; the key is read from it, nothing else is written.
  static char folder[] = "/tmp/plexar-fuzz-XXXXXX";
  check(::mkdtemp(folder) != nullptr);
  const std::string vesko = std::string(folder) + "/.vesko";
  check(::mkdir(vesko.c_str(), 0700) == 0);
  FILE* key = std::fopen((vesko + "/md5").c_str(), "w");
  check(key != nullptr);
  std::fputs(kKey, key);
  std::fclose(key);
  // Gone with the process.
  std::atexit([] {
    const std::string home(folder);
    (void)std::remove((home + "/.vesko/md5").c_str());
    (void)std::remove((home + "/.vesko").c_str());
    (void)std::remove(home.c_str());
  });
  static platform::PlatformConfig config;
  config.home = folder;
  static platform::PlatformConfig::Override ownHome(config);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Message::setAuthentication(data[0] & 1);
  Message::setCreateDigest(data[0] & 2);
  const char* text = reinterpret_cast<const char*>(data + 1);
  const char* const end = text + (size - 1);

  for (const char* p = text; p < end;) {
    Message m;
    const char* next = m.readFromString(p, static_cast<size_t>(end - p));
    check(next > p && next <= end);
    // Checked before anything acts on it, as the receiver does.
    const bool authentication = Message::getAuthentication();
    if (m.acceptOnce()) {
      if (authentication) checkTaken(p, next);
    } else {
      check(authentication && m.isRejected());
    }
    p = next;

    VtString dump;
    m.logToString("FUZZ", dump, true);
    m.appendDiagnostics(dump, "/fuzz");

    VtString written;
    if (!m.writeToString(written)) {
      check(m.mTarget.length() == 0 || m.mSender.length() == 0);
      continue;
    }
    Message::setAuthentication(true);
    Message back;
    check(back.readFromString(written.get(), static_cast<size_t>(written.length())) ==
          written.get() + written.length());
    check(back.mBody.length() == m.mBody.length() &&
          std::string(back.mBody.get(), back.mBody.length()) ==
              std::string(m.mBody.get(), m.mBody.length()));
    if (Message::getCreateDigest()) {
      if (!plainHeaders(m.mVersion)) {
        check(back.mAuthenticationStatus == "");
        // Taken once; the same bytes again are a repeat.
        check(back.acceptOnce());
        Message again;
        again.readFromString(written.get(), static_cast<size_t>(written.length()));
        check(!again.acceptOnce() && again.isRepeat());
      }
    } else {
      check(back.isRejected());
    }
    Message::setAuthentication(data[0] & 1);
  }

  // The C-string form stops at the first NUL.
  const std::string copy(text, static_cast<size_t>(end - text));
  Message c;
  const char* stop = c.readFromString(copy.c_str());
  check(stop >= copy.c_str() && stop <= copy.c_str() + copy.size());
  return 0;
}
