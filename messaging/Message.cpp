/*
 * Implements the ArborTalk message: fixed fields plus a singly linked list of custom headers,
 * guarded by the object's lock. A message is written to and read from text made of "key:value"
 * lines, a blank line, and a body of Content-Length bytes. writeToString can put an MD5 line in
 * front of the rest. readFromString checks that line when authentication is on and records the
 * outcome in mAuthenticationStatus; acceptOnce then asks MessageGlobals whether the digest was
 * seen before. Answer fields read in are folded into the serial number and type. The
 * authentication and digest switches are process-wide.
 */
#include "messaging/Message.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "messaging/ArborTalkUtils.h"
#include "messaging/MessageGlobals.h"
#include "platform/os/Clock.h"
#include "platform/os/RandomBytes.h"

namespace Velt {

using namespace ArborTalkData;

namespace {

constexpr uint32_t kNone = AK_INVALID_MESSAGE_NUMBER;
// isRejected counts both statuses. Every read starts at NODIGEST, and only a matching digest
// clears it.
constexpr char kStatusRejected[] = "REJECTED";
constexpr char kStatusNoDigest[] = "NODIGEST";
// Assumed for text with no version line; it also counts as a version that writes plain headers.
constexpr char kOldestVersion[] = "1.0";
constexpr char kReceivedLabel[] = "Received";
constexpr char kResultLabel[] = "Result";
constexpr char kErrorLabel[] = "Error";
// Messages of this type keep their answer numbers as they came.
constexpr char kRawDebugType[] = "debug";
// sizeof includes the terminating null, hence the minus one.
constexpr size_t kPrefixLength = sizeof kHeaderPrefix - 1;

// Written only when signing, and reserved so that a custom header of this name is prefixed.
constexpr char kNonceKey[] = "@AK>Nonce";

// This process's messages, numbered from a random start so that a process
// reusing an earlier one's id does not repeat its numbers.
VtString nextNonce() {
  // The counter starts from random bytes, or from the wall clock in milliseconds when none can be
  // had. Each call takes the next value, so the first nonce is the start plus one.
  static std::atomic<uint64_t> counter{[] {
    uint64_t start = 0;
    if (!platform::randomBytes(&start, sizeof start)) start = platform::systemClock().wallMs();
    return start;
  }()};
  // Sixteen zero-padded uppercase hex digits cover any 64-bit value, and with the null they fit in
  // 24 bytes.
  char text[24];
  std::snprintf(text, sizeof text, "%016llX",
                static_cast<unsigned long long>(counter.fetch_add(1) + 1));
  return VtString(text);
}

// Uses the stored length, so bytes after an embedded null still count.
std::string_view view(const VtString& s) {
  return std::string_view(s.get(), static_cast<size_t>(s.length()));
}

bool sameBytes(const VtString& a, const VtString& b) {
  return view(a) == view(b);
}

VtString toVt(std::string_view s) {
  return VtString(s.data(), static_cast<int32_t>(s.size()));
}

// Versions whose writers put custom headers under their own names.
bool writesPlainHeaders(const VtString& version) {
  // The reader uses this too: once it meets such a version, it stops stripping prefixes from
  // custom headers.
  return version == "" || version == kOldestVersion || version == ArborTalk::kVersion;
}

// A custom header a reader would take for something else unless prefixed.
bool needsPrefix(const VtString& name) {
  static const char* const kReserved[] = {
      AK_SENDER, AK_SENDER_ID, AK_TARGET, AK_TIMEOUT, AK_TYPE, AK_RESPONSE_REQUEST, AK_TIMESTAMP,
      AK_CONTENT_LENGTH, AK_SERIAL_NUMBER, AK_RECEIVED, AK_RESULT, AK_ERROR, AK_ERROR_CODE,
      AK_VERSION,
      // Read as the version or the digest, so lost without the prefix.
      kOldVersionKey, AK_MD5, AK_DIGEST, kNonceKey};
  for (const char* key : kReserved)
    if (name == key) return true;
  // A reader strips one prefix; a name that has one would lose it.
  return view(name).substr(0, kPrefixLength) == kHeaderPrefix;
}

// Unsigned decimal after leading blanks, up to the first other byte; no
// digits give 0 and values beyond 32 bits stay at the largest.
uint32_t parseNumber(std::string_view text) {
  // Example: " 42x" skips the blank, reads 4 and 2, stops at x and gives 42.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    // Pinning one above the limit marks the value as too large and keeps later digits from
    // overflowing 64 bits; "4294967296" is pinned at its last digit and returns 0xFFFFFFFF.
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull + 1;
  }
  return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// The wire form has no blank after the colon; the dump helpers below add one.
void appendLine(VtString& out, const char* key, const VtString& value) {
  out << key << ':' << value << '\n';
}

void appendLine(VtString& out, const char* key, uint32_t value) {
  out << key << ':' << value << '\n';
}

// "key: value" of the readable dump.
void appendDumpLine(VtString& out, const char* key, const VtString& value) {
  out << key << ": " << value << '\n';
}

void appendDumpLine(VtString& out, const char* key, uint32_t value) {
  out << key << ": " << value << '\n';
}

}  // namespace

// A fresh message has type kTypeOrrery, the current time in seconds and the current message
// version.
ArborTalk::Message::Message()
    : mType(kTypeOrrery), mTimestamp(ArborTalkUtils::getTimeSeconds()), mVersion(kMessageVersion) {}

// Holds the source's lock for the whole copy, and turns an empty source type into kTypeOrrery.
ArborTalk::Message::Message(const Message& other) : VtLockable(other) {
  ObjectLock lock(other);
  mTarget = other.mTarget;
  mSender = other.mSender;
  mTimeout = other.mTimeout;
  mType = other.mType.length() > 0 ? other.mType : VtString(kTypeOrrery);
  mResponseRequest = other.mResponseRequest;
  mTimestamp = other.mTimestamp;
  mContentLength = other.mContentLength;
  mSerialNumber = other.mSerialNumber;
  mReceived = other.mReceived;
  mResult = other.mResult;
  mError = other.mError;
  mBody = other.mBody;
  mVersion = other.mVersion;
  mAuthenticationStatus = other.mAuthenticationStatus;
  mDigest = other.mDigest;
  mRepeat = other.mRepeat;
  // The source's names are distinct already: each is put in front without a
  // search, so a copy costs the same per header however many there are.
  for (const Header* h = other.mHeaders; h; h = h->next) {
    // Pushing each header to the front leaves the copy's list in the reverse order of the
    // source's.
    Header* header = new Header(h->name, h->value);
    header->next = mHeaders;
    mHeaders = header;
  }
}

ArborTalk::Message::~Message() {
  deleteHeaders();
}

// Leaves mHeaders null, so deleting again or adding afterwards is harmless.
void ArborTalk::Message::deleteHeaders() {
  while (mHeaders) {
    Header* next = mHeaders->next;
    delete mHeaders;
    mHeaders = next;
  }
}

// Takes no lock of its own. It leaves the version, timestamp, authentication status, digest and
// repeat flag as they are; readFromString sets those itself.
void ArborTalk::Message::clear() {
  deleteHeaders();
  mTimeout = 0;
  mContentLength = 0;
  mSerialNumber = 0;
  mReceived = kNone;
  mResult = kNone;
  mError = kNone;
  mTarget = "";
  mSender = "";
  mType = "";
  mResponseRequest = "";
  mBody = "";
}

VtString ArborTalk::Message::getVersion() const {
  ObjectLock lock(*this);
  return mVersion;
}

// Empty names are ignored. A name already present has its value replaced in place, which keeps
// names distinct; the copy constructor relies on that.
void ArborTalk::Message::setHeader(const VtString& name, const VtString& value) {
  if (name.length() == 0) return;
  ObjectLock lock(*this);
  for (Header* h = mHeaders; h; h = h->next) {
    if (h->name == name) {
      h->value = value;
      return;
    }
  }
  Header* header = new Header(name, value);
  header->next = mHeaders;
  mHeaders = header;
}

// A null or empty name is dropped before anything is converted.
void ArborTalk::Message::setHeader(const char* name, const char* value) {
  if (!name || !*name) return;
  setHeader(VtString(name), VtString(value));
}

// A signed 32-bit value needs at most 11 characters plus the null, well within 16.
void ArborTalk::Message::setHeader(const char* name, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  setHeader(name, text);
}

void ArborTalk::Message::setHeader(const char* name, uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
  setHeader(name, text);
}

void ArborTalk::Message::removeHeader(const char* name) {
  if (!name) return;
  ObjectLock lock(*this);
  // Walking the links by address unlinks the head and inner nodes alike; only the first match is
  // removed.
  for (Header** link = &mHeaders; *link; link = &(*link)->next) {
    if ((*link)->name == name) {
      Header* found = *link;
      *link = found->next;
      delete found;
      return;
    }
  }
}

// Gives an empty string both when the header is absent and when it is set to empty.
VtString ArborTalk::Message::getUserHeaderValue(const char* name) const {
  ObjectLock lock(*this);
  for (const Header* h = mHeaders; h; h = h->next)
    if (h->name == name) return h->value;
  return VtString();
}

bool ArborTalk::Message::isUserType() const {
  return !isSystemType(mType.get());
}

bool ArborTalk::Message::isRejected() const {
  return mAuthenticationStatus == kStatusRejected || mAuthenticationStatus == kStatusNoDigest;
}

// With authentication off, every message passes. Otherwise a rejected or undigested message fails.
// A digest that MessageGlobals reports as already seen within its timestamp and timeout marks the
// message as a rejected repeat.
bool ArborTalk::Message::acceptOnce() {
  ObjectLock lock(*this);
  if (!getAuthentication()) return true;
  if (isRejected()) return false;
  if (!MessageGlobals::get()->firstSighting(view(mDigest), mTimestamp, mTimeout)) {
    mAuthenticationStatus = kStatusRejected;
    mRepeat = true;
    return false;
  }
  return true;
}

// Builds the whole text in t first, because the digest covers all of it. The result is appended to
// text rather than replacing it.
bool ArborTalk::Message::writeToString(VtString& text) const {
  // Target and sender are required; without them nothing is written and false is returned.
  if (mTarget.length() == 0 || mSender.length() == 0) return false;

  VtString t;
  appendLine(t, AK_VERSION, mVersion);
  appendLine(t, AK_TARGET, mTarget);
  appendLine(t, AK_SENDER, mSender);
  appendLine(t, AK_SENDER_ID, ArborTalkUtils::getSenderID());
  // Two signed messages are never the same bytes, so a receiver can refuse
  // a repeat; readers that do not know the line keep it as a header.
  const bool signing = getCreateDigest();
  if (signing) appendLine(t, kNonceKey, nextNonce());
  if (mTimeout != 0) appendLine(t, AK_TIMEOUT, mTimeout);
  if (mType.length() > 0) appendLine(t, AK_TYPE, mType);
  if (mResponseRequest.length() > 0) appendLine(t, AK_RESPONSE_REQUEST, mResponseRequest);
  const bool plain = writesPlainHeaders(mVersion);
  for (const Header* h = mHeaders; h; h = h->next) {
    if (!plain && needsPrefix(h->name)) t << kHeaderPrefix;
    t << h->name << ':' << h->value << '\n';
  }
  // Writes the time of writing, not mTimestamp, and unlike the other lines puts a blank after the
  // colon.
  t << AK_TIMESTAMP << ": " << ArborTalkUtils::getTimeSeconds() << '\n';
  appendLine(t, AK_SERIAL_NUMBER, mSerialNumber);
  if (mReceived != kNone) appendLine(t, AK_RECEIVED, mReceived);
  if (mResult != kNone) appendLine(t, AK_RESULT, mResult);
  if (mError != kNone) appendLine(t, AK_ERROR, mError);
  // Content-Length is taken from the body itself, not from mContentLength.
  appendLine(t, AK_CONTENT_LENGTH, static_cast<uint32_t>(mBody.length()));
  t << '\n';
  t.append(mBody.get(), mBody.length());

  if (signing) {
    const VtString digest = ArborTalkUtils::getMD5(t);
    // Without the user's key no digest can be made that a peer would take.
    if (digest.length() == 0) return false;
    // The digest line heads the text, the only place where readFromString accepts a digest.
    appendLine(text, AK_MD5, digest);
  }
  text << t;
  return true;
}

// Null text is read as length 0, and null is returned.
const char* ArborTalk::Message::readFromString(const char* text) {
  return readFromString(text, text ? std::strlen(text) : 0);
}

const char* ArborTalk::Message::readFromString(const char* text, size_t length) {
  if (!text) return text;
  ObjectLock lock(*this);
  const char* const end = text + length;

  // Every read starts as version 1.0 with NODIGEST, whatever the previous read left.
  mVersion = kOldestVersion;
  // A previous read's fields are cleared only if it left a target. Otherwise the current custom
  // headers stay and are updated by name below.
  if (mTarget.length() > 0) clear();
  mAuthenticationStatus = kStatusNoDigest;

  mDigest = "";
  mRepeat = false;

  // Prefix stripping stays on until a version line names a version that writes plain headers.
  bool prefixedHeaders = true;
  const char* digestStart = text;
  bool digestReceived = false;
  bool firstLine = true;
  uint32_t lines = 0;

  // Custom headers by name, so that many of them still read in linear time.
  std::unordered_map<std::string, Header*> headers;
  // Seeds the index with the headers already present, so a repeated name updates its entry rather
  // than adding a duplicate.
  for (Header* h = mHeaders; h; h = h->next) headers.emplace(std::string(view(h->name)), h);

  const char* p = text;
  while (p < end) {
    // A blank line ends the headers, and the body starts right after it.
    if (*p == '\n') {
      ++p;
      break;
    }
    // The key runs to the first colon, across line ends if need be.
    const char* colon = static_cast<const char*>(std::memchr(p, ':', end - p));
    // Example: "ab\ncd:e\n" yields the key "ab\ncd" and the value "e".
    const char* lineEnd =
        colon ? static_cast<const char*>(std::memchr(colon + 1, '\n', end - colon - 1)) : nullptr;
    if (!lineEnd) {
      // A line cut short by the end of the text ends the headers.
      p = end;
      break;
    }
    std::string_view key(p, colon - p);
    const std::string_view value(colon + 1, lineEnd - colon - 1);
    p = lineEnd + 1;
    // atStart tells the digest branch whether this was the very first line.
    const bool atStart = firstLine;
    firstLine = false;

    if (key == kOldVersionKey || key == AK_VERSION) {
      // Older peers send the bare number under the short key.
      if (key == AK_VERSION) {
        mVersion = toVt(value);
      } else {
        mVersion = "@AK>";
        mVersion << toVt(value);
      }
      // Stops prefix stripping for the custom headers that follow this line.
      if (writesPlainHeaders(mVersion)) prefixedHeaders = false;
    } else if (key == AK_SENDER) {
      mSender = toVt(value);
    } else if (key == AK_TARGET) {
      mTarget = toVt(value);
    } else if (key == AK_TYPE) {
      mType = toVt(value);
    } else if (key == AK_RESPONSE_REQUEST) {
      mResponseRequest = toVt(value);
    } else if (key == AK_TIMEOUT) {
      // parseNumber turns junk into 0 and caps overflow, so no numeric header can fail the read.
      mTimeout = parseNumber(value);
    } else if (key == AK_TIMESTAMP) {
      mTimestamp = parseNumber(value);
    } else if (key == AK_CONTENT_LENGTH) {
      mContentLength = parseNumber(value);
    } else if (key == AK_SERIAL_NUMBER) {
      mSerialNumber = parseNumber(value);
    } else if (key == AK_RECEIVED) {
      mReceived = parseNumber(value);
    } else if (key == AK_RESULT) {
      mResult = parseNumber(value);
    } else if (key == AK_ERROR) {
      mError = parseNumber(value);
    } else if (key == kNonceKey) {
      // Only makes the bytes unique; the digest covers it.
    } else if (key == AK_DIGEST || key == AK_MD5) {
      // Only a digest heading the text covers the whole message; a digest
      // line further down lies inside what the first one covers.
      if (atStart && key == AK_MD5) {
        mDigest = toVt(value);
        digestReceived = true;
        digestStart = p;
      }
    } else {
      // Past the bound the lines are only read past, to find the body.
      if (++lines > kMaxHeaderLines) continue;
      // Strips exactly one prefix, restoring names that writeToString prefixed.
      if (prefixedHeaders && key.substr(0, kPrefixLength) == kHeaderPrefix)
        key.remove_prefix(kPrefixLength);
      // Names are C strings everywhere else.
      key = key.substr(0, key.find('\0'));
      // A name that is empty, or that starts with a null byte, is dropped.
      if (key.empty()) continue;
      std::string name(key);
      auto found = headers.find(name);
      if (found != headers.end()) {
        // A repeated name keeps its place in the list and takes the last value read.
        found->second->value = toVt(value);
      } else {
        Header* header = new Header(toVt(key), toVt(value));
        header->next = mHeaders;
        mHeaders = header;
        headers.emplace(std::move(name), header);
      }
    }
  }

  const size_t available = static_cast<size_t>(end - p);
  // The body is Content-Length bytes, cut to what remains: Content-Length 10 with 4 bytes left
  // gives a 4-byte body.
  const size_t bodyLength = mContentLength < available ? mContentLength : available;
  mBody.assign(p, static_cast<int32_t>(bodyLength));
  const char* bodyEnd = p + bodyLength;

  // With authentication off, or with no digest line, the status stays NODIGEST; acceptOnce still
  // lets the message through when authentication is off.
  if (getAuthentication()) {
    if (digestReceived) {
      // The bytes exactly as they came, body included.
      const VtString digested(digestStart, static_cast<int32_t>(bodyEnd - digestStart));
      const VtString expected = ArborTalkUtils::getMD5(digested);
      // Without a key nothing can be checked, so nothing is accepted.
      mAuthenticationStatus =
          expected.length() > 0 && sameBytes(expected, mDigest) ? "" : kStatusRejected;
    }
  }
  // Too many custom header lines reject the message even when its digest matched.
  if (lines > kMaxHeaderLines) mAuthenticationStatus = kStatusRejected;

  // Blank lines after the body are skipped, so the returned pointer lands on whatever follows.
  p = bodyEnd;
  while (p < end && *p == '\n') ++p;

  // A message with a timeout but no timestamp is stamped on arrival, so its deadline counts from
  // now.
  if (mTimeout > 0 && mTimestamp == 0) mTimestamp = ArborTalkUtils::getTimeSeconds();

  // An answer travels under the number of the message it answers.
  if (mType != kRawDebugType) {
    const struct {
      uint32_t* field;
      const char* type;
    } answers[] = {{&mReceived, kReceivedLabel}, {&mResult, kResultLabel}, {&mError, kErrorLabel}};
    for (const auto& answer : answers) {
      if (*answer.field == kNone) continue;
      // Example: a Received line of 7 on a message of user type X sets the serial number to 7,
      // clears mReceived and makes the type ReceivedX. A system type becomes just Received.
      mSerialNumber = *answer.field;
      *answer.field = kNone;
      // A type already equal to the label is left as it is.
      if (mType == answer.type) continue;
      if (isSystemType(mType.get()))
        mType = answer.type;
      else
        mType = VtString(answer.type) << VtString(mType);
    }
  }
  return p;
}

// Produces a readable dump rather than the wire form: blanks after the colons, the deadline and
// current time added, and the body replaced by a marker unless withBody is set. It replaces out
// and always returns true.
bool ArborTalk::Message::logToString(const char* label, VtString& out, bool withBody) const {
  VtString s;
  s << "AK " << label << "------------------\n";
  appendDumpLine(s, AK_TARGET, mTarget);
  appendDumpLine(s, AK_SENDER, mSender);
  if (mType.length() > 0) appendDumpLine(s, AK_TYPE, mType);
  if (mResponseRequest.length() > 0) appendDumpLine(s, AK_RESPONSE_REQUEST, mResponseRequest);
  if (mTimeout != 0) {
    appendDumpLine(s, AK_TIMEOUT, mTimeout);
    // The deadline is the timestamp plus the timeout, cast to 32 bits: a timestamp of 100 with a
    // timeout of 30 prints 130.
    s << "Deadline: " << static_cast<uint32_t>(mTimestamp + mTimeout) << '\n';
  }
  s << "Now: " << ArborTalkUtils::getTimeSeconds() << '\n';
  s << "Serial-Number:" << mSerialNumber << '\n';
  s << "Version:" << mVersion << '\n';
  if (mReceived != kNone) appendDumpLine(s, AK_RECEIVED, mReceived);
  if (mResult != kNone) appendDumpLine(s, AK_RESULT, mResult);
  if (mError != kNone) appendDumpLine(s, AK_ERROR, mError);
  appendDumpLine(s, AK_CONTENT_LENGTH, static_cast<uint32_t>(mBody.length()));
  if (mHeaders) {
    s << "Custom Headers:\n";
    for (const Header* h = mHeaders; h; h = h->next)
      s << "   " << h->name << ": " << h->value << '\n';
  }
  s << '\n';
  if (withBody) {
    s.append(mBody.get(), mBody.length());
    s << '\n';
  } else {
    s << "<<BODY OMITTED>>\n";
  }
  out = s;
  return true;
}

// Appends semicolon-separated rows under root/msgN: path, flag, label and value. The flag is 1
// only on rows that have rows under their path. Absent values print as undefined.
void ArborTalk::Message::appendDiagnostics(VtString& out, const VtString& root) const {
  VtString path(root);
  path << "/msg" << mSerialNumber;
  char serial[16];
  // Pads the serial to eight digits: 42 becomes 00000042.
  std::snprintf(serial, sizeof serial, "%08u", mSerialNumber);

  VtString s;
  s << path << ";1;msg[" << ArborTalkUtils::getTimeString(&mTimestamp) << "];" << serial << ";\n";
  s << path << "/version;0;" << AK_VERSION << ';' << mVersion << ";\n";
  s << path << "/target;0;" << AK_TARGET << ';' << mTarget << ";\n";
  s << path << "/sender;0;" << AK_SENDER << ';' << mSender << ";\n";
  s << path << "/senderid;0;" << AK_SENDER_ID << ';' << ArborTalkUtils::getSenderID() << ";\n";
  s << path << "/timeout;0;" << AK_TIMEOUT << ';';
  if (mTimeout != 0) {
    const uint32_t deadline = mTimestamp + mTimeout;
    s << ArborTalkUtils::getTimeString(&deadline) << ";\n";
  } else {
    s << "undefined;\n";
  }
  s << path << "/type;0;" << AK_TYPE << ';';
  if (mType.length() > 0)
    s << mType << ";\n";
  else
    s << "undefined;\n";
  s << path << "/request;0;" << AK_RESPONSE_REQUEST << ';';
  if (mResponseRequest.length() > 0)
    s << mResponseRequest << '\n';
  else
    s << "undefined;\n";
  if (mHeaders) {
    s << path << "/headers;1;Headers;;\n";
    for (const Header* h = mHeaders; h; h = h->next)
      s << path << "/headers/" << h->name << ";0;" << h->name << ';' << h->value << ";\n";
  } else {
    s << path << "/headers;0;Headers;(no headers);\n";
  }
  s << path << "/timestamp;0;Timestamp;";
  if (mTimestamp != 0)
    s << ArborTalkUtils::getTimeString(&mTimestamp) << ";\n";
  else
    s << "undefined;\n";
  s << path << "/serialnumber;0;Serial-Number;" << mSerialNumber << ";\n";
  const struct {
    const char* name;
    const char* label;
    uint32_t value;
  } answers[] = {{"received", AK_RECEIVED, mReceived},
                 {"result", AK_RESULT, mResult},
                 {"error", AK_ERROR, mError}};
  for (const auto& answer : answers) {
    s << path << '/' << answer.name << ";0;" << answer.label << ';';
    if (answer.value != kNone)
      s << answer.value << ";\n";
    else
      s << "undefined;\n";
  }
  if (mBody.length() == 0) {
    s << path << "/body;0;Body;(empty);\n";
  } else {
    s << path << "/body;1;Body;" << static_cast<uint32_t>(mBody.length()) << " bytes;\n";
    const std::string_view body = view(mBody);
    // Shows only the body's first line. With no newline, find gives npos and substr keeps the
    // whole body.
    const std::string_view firstLine = body.substr(0, body.find('\n'));
    s << path << "/body/text;0;Text;";
    s.append(firstLine.data(), static_cast<int32_t>(firstLine.size()));
    s << '\n';
  }
  out << s;
}

// These switches live in MessageGlobals, so each one affects every message in the process, not
// just this one.
void ArborTalk::Message::setAuthentication(bool on) {
  MessageGlobals::get()->setAuthentication(on);
}

bool ArborTalk::Message::getAuthentication() {
  return MessageGlobals::get()->getAuthentication();
}

void ArborTalk::Message::setCreateDigest(bool on) {
  MessageGlobals::get()->setCreateDigest(on);
}

bool ArborTalk::Message::getCreateDigest() {
  return MessageGlobals::get()->getCreateDigest();
}

}  // namespace Velt
