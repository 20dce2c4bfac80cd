/*
 * Exercises the text form of a message: writeToString lays fields out as header lines, a blank
 * line and a body, and readFromString parses such text back. The header list, the user-type check,
 * the log dump and the diagnostics records are also checked against exact strings. Digest creation
 * and authentication are static switches shared by every Message. The fixture constructor
 * therefore turns digests off and the read helper turns authentication off, while tests that need
 * either set it again. Expected time stamps come from nowSeconds(), so each such check relies on
 * writing and comparing within one second.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "messaging/ArborTalkUtils.h"
#include "messaging/Message.h"
#include "messaging/tests/MessagingFixture.h"

namespace {
namespace PLEXAR_UNITY_ID {

using Velt::VtString;
using Message = Velt::ArborTalk::Message;

// Every bit set. It is the mReceived each odd-text case expects unless the case gives its own, and
// the value a too-large serial number stops at.
constexpr uint32_t kNone = 0xFFFFFFFFu;

class MessageText : public MessagingTest {
 protected:
  // Digest creation is static, so this also governs every later message in the process until a
  // test turns it on again, as the two-message test does.
  MessageText() { Message::setCreateDigest(false); }

  // Walks the list from getHeaders() through next, so the vector shows the list's order front
  // first; tests compare it with where setHeader and reading put new entries.
  static std::vector<std::string> headerNames(const Message& m) {
    std::vector<std::string> names;
    for (const Message::Header* h = m.getHeaders(); h; h = h->next) names.push_back(bytes(h->name));
    return names;
  }

  // Reads text with authentication off and returns the message.
  static void read(Message& m, const std::string& text) {
    // Static like the digest switch, so it stays off after this call; the tests that read with
    // authentication on set it themselves.
    Message::setAuthentication(false);
    // Uses the counted overload, so the text needs no terminator; where reading stopped is not
    // passed back to callers.
    m.readFromString(text.data(), text.size());
  }
};

TEST_F(MessageText, WritesTheStandardLinesInOrder) {
  Message m;
  m.mTarget = "T";
  m.mSender = "S";
  m.mSerialNumber = 7;
  m.mBody = "8 bytes!";
  // Starts non-empty to show that writing appends to what the string holds rather than replacing
  // it.
  VtString text("kept:");
  ASSERT_TRUE(m.writeToString(text));
  // The version line carries the "@AK>" prefix and Type falls back to "Orrery" on a fresh message.
  // Timestamp alone has a blank after its colon, and Content-Length 8 is the byte count of "8
  // bytes!". A blank line separates headers from body.
  const std::string expected = "kept:@AK>Version:2.05\nTarget:T\nSender:S\nSender-ID:" +
                               bytes(Velt::ArborTalkUtils::getSenderID()) +
                               "\nType:Orrery\nTimestamp: " + std::to_string(nowSeconds()) +
                               "\nSerial-Number:7\nContent-Length:8\n\n8 bytes!";
  EXPECT_EQ(bytes(text), expected);
}

TEST_F(MessageText, WritesOptionalLinesOnlyWhenSet) {
  Message m;
  m.mTarget = "T";
  m.mSender = "S";
  // An empty type suppresses the Type line altogether.
  m.mType = "";
  m.mTimeout = 30;
  m.mResponseRequest = "Received Timeout";
  m.mReceived = 4;
  m.mError = 6;
  m.setHeader("A", "1");
  m.setHeader("B", "2");
  VtString text;
  ASSERT_TRUE(m.writeToString(text));
  const std::string s = bytes(text);
  EXPECT_EQ(s.find("Type:"), std::string::npos);
  // mResult was never set, so no Result line is written, while the Received and Error numbers set
  // above are.
  EXPECT_EQ(s.find("Result:"), std::string::npos);
  // Custom headers newest first, between the request and the time stamp.
  const size_t request = s.find("Response-Request:Received Timeout\n");
  const size_t b = s.find("\nB:2\n"), a = s.find("\nA:1\n"), stamp = s.find("Timestamp: ");
  // The order checked is Timeout, Response-Request, the custom headers, Timestamp, then Received,
  // Error and Content-Length 0 for the empty body.
  EXPECT_LT(s.find("Timeout:30\n"), request);
  EXPECT_LT(request, b);
  EXPECT_LT(b, a);
  EXPECT_LT(a, stamp);
  EXPECT_LT(stamp, s.find("Received:4\nError:6\nContent-Length:0\n\n"));
}

// Each case leaves target, sender or both empty, and writing must fail for every one of them.
TEST_F(MessageText, RefusesToWriteWithoutTargetOrSender) {
  const struct {
    const char* target;
    const char* sender;
  } cases[] = {{"", "S"}, {"T", ""}, {"", ""}};
  for (const auto& c : cases) {
    Message m;
    m.mTarget = c.target;
    m.mSender = c.sender;
    VtString text("before");
    EXPECT_FALSE(m.writeToString(text)) << c.target << "/" << c.sender;
    // A refused write appends nothing, not even part of a header.
    EXPECT_EQ(bytes(text), "before");
  }
}

// Shows how mVersion decides the written form of a custom header. At 2.05 a custom "Target" gets
// the "@HDR>" prefix and reads back as a custom header, while mTarget stays "T". At 2.0 and 1.0 it
// is written bare, so the reader takes it for the standard Target line: mTarget becomes "X" and no
// custom header remains. The "Note" row is written without a prefix and keeps its carriage returns
// through the round trip.
TEST_F(MessageText, CustomHeadersRoundTripByVersion) {
  const struct {
    const char* version;
    const char* name;
    const char* value;
    const char* line;        // as written
    const char* target;      // read back
    const char* customName;  // read back; null: no such custom header
    const char* readVersion;
  } cases[] = {
      {"2.05", "Target", "X", "\n@HDR>Target:X\n", "T", "Target", "2.05"},
      {"2.0", "Target", "X", "\nTarget:X\n", "X", nullptr, "2.0"},
      {"1.0", "Target", "X", "\nTarget:X\n", "X", nullptr, "1.0"},
      {"2.05", "Error-Code", "59", "\n@HDR>Error-Code:59\n", "T", "Error-Code", "2.05"},
      {"2.05", "Note", "a\rb\r", "\nNote:a\rb\r\n", "T", "Note", "2.05"},
      // Names the reader takes for the version or the digest, or whose own
      // prefix it would strip.
      {"2.05", "Version", "9", "\n@HDR>Version:9\n", "T", "Version", "2.05"},
      {"2.05", "@AK>Digest", "d", "\n@HDR>@AK>Digest:d\n", "T", "@AK>Digest", "2.05"},
      {"2.05", "@HDR>x", "v", "\n@HDR>@HDR>x:v\n", "T", "@HDR>x", "2.05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.name);
    Message m;
    m.mTarget = "T";
    m.mSender = "S";
    // Set before writing, since the writer picks the custom header form from it.
    m.mVersion = c.version;
    m.setHeader(c.name, c.value);
    VtString text;
    ASSERT_TRUE(m.writeToString(text));
    // Searched with the surrounding newlines, so only a whole line matches.
    EXPECT_NE(bytes(text).find(c.line), std::string::npos) << bytes(text);

    Message back;
    read(back, bytes(text));
    EXPECT_EQ(bytes(back.mTarget), c.target);
    EXPECT_EQ(bytes(back.mVersion), c.readVersion);
    if (c.customName) {
      EXPECT_EQ(bytes(back.getUserHeaderValue(c.customName)), c.value);
    } else {
      // The header became a standard field, so nothing is left under its custom name.
      EXPECT_EQ(bytes(back.getUserHeaderValue(c.name)), "");
    }
  }
}

TEST_F(MessageText, RoundTripKeepsEveryField) {
  Message m;
  m.mTarget = "loomwright-9.0";
  m.mSender = "plexo-5.0";
  m.mTimeout = 45;
  m.mType = "Ping";
  m.mResponseRequest = "Received Processed";
  m.mSerialNumber = 31;
  // The body ends in two line feeds, which only Content-Length can tell apart from the header
  // separator.
  m.mBody = "line one\r\nline two\n\n";
  m.setHeader("First", "1");
  m.setHeader("Second", "two words");
  VtString text;
  ASSERT_TRUE(m.writeToString(text));

  Message back;
  const char* end = back.readFromString(text.get());
  // Reading stops exactly at the end of the text: Content-Length made the reader take the trailing
  // "\n\n" as body.
  EXPECT_EQ(end, text.get() + text.length());
  EXPECT_EQ(bytes(back.mTarget), "loomwright-9.0");
  EXPECT_EQ(bytes(back.mSender), "plexo-5.0");
  EXPECT_EQ(back.mTimeout, 45u);
  EXPECT_EQ(bytes(back.mType), "Ping");
  EXPECT_EQ(bytes(back.mResponseRequest), "Received Processed");
  EXPECT_EQ(back.mSerialNumber, 31u);
  // The write stamped the current second, and the reader took it back from the Timestamp line.
  EXPECT_EQ(back.mTimestamp, nowSeconds());
  EXPECT_EQ(bytes(back.mBody), "line one\r\nline two\n\n");
  // The 20 bytes are "line one" (8) + "\r\n" (2) + "line two" (8) + "\n\n" (2).
  EXPECT_EQ(back.mContentLength, 20u);
  EXPECT_EQ(bytes(back.mVersion), "2.05");
  // Written without a digest: read, but never accepted.
  EXPECT_EQ(bytes(back.mAuthenticationStatus), "NODIGEST");
  // Read in line order, each put in front: the opposite of the lines.
  EXPECT_EQ(headerNames(back), (std::vector<std::string>{"First", "Second", "Sender-ID"}));
}

// Each row gives one text and every field expected after reading it. Rows without a version line
// read as "1.0" and rows without a Type line as "Orrery". Without a Content-Length line the body
// is empty even when text follows the blank line, as the empty-name row shows.
TEST_F(MessageText, ReadsOddTextsAsDocumented) {
  struct Case {
    const char* name;
    std::string text;
    const char* target;
    const char* type;
    uint32_t serial;
    const char* body;
    const char* customName;  // null: none checked
    const char* customValue;
    const char* version;
    // Defaulted so most rows need not spell it out; only the raw debug row overrides it.
    uint32_t received = kNone;
  };
  // Rows worth tracing: "Serial-Number:  12x" gives 12, skipping leading blanks and stopping at
  // the first non-digit. Type Result with Received:5 turns the type into "Received" and puts 5 in
  // mSerialNumber, not mReceived. Type Ping with Result:12 becomes "ResultPing" with serial 12. Of
  // Received:4 then Error:8, the later line sets type and serial. Lowercase "debug" keeps serial 3
  // and received 4 untouched.
  const Case cases[] = {
      {"blank before a number", "Target:T\nTimestamp: 99\nSerial-Number:  12x\n\n", "T", "Orrery",
       12, "", nullptr, nullptr, "1.0"},
      {"body shorter than its length", "Target:T\nContent-Length:50\n\nonly this", "T", "Orrery", 0,
       "only this", nullptr, nullptr, "1.0"},
      {"body longer than its length", "Target:T\nContent-Length:4\n\nbodyrest", "T", "Orrery", 0,
       "body", nullptr, nullptr, "1.0"},
      {"received of a system type", "Type:Result\nReceived:5\n\n", "", "Received", 5, "", nullptr,
       nullptr, "1.0"},
      {"result of a user type", "Type:Ping\nSerial-Number:3\nResult:12\n\n", "", "ResultPing", 12,
       "", nullptr, nullptr, "1.0"},
      {"the last answer wins", "Type:Orrery\nReceived:4\nError:8\n\n", "", "Error", 8, "", nullptr,
       nullptr, "1.0"},
      {"raw debug keeps its numbers", "Type:debug\nSerial-Number:3\nReceived:4\n\n", "", "debug", 3,
       "", nullptr, nullptr, "1.0", 4},
      {"line without colon", "F\nTarget:X\n\n", "", "Orrery", 0, "", "F\nTarget", "X", "1.0"},
      {"repeated header keeps the last", "K:1\nK:2\n\n", "", "Orrery", 0, "", "K", "2", "1.0"},
      {"line cut short ends the headers", "Target:T\nSender:S", "T", "Orrery", 0, "", nullptr,
       nullptr, "1.0"},
      {"old version key", "Version:2.0\n@HDR>Target:X\n\n", "", "Orrery", 0, "", "Target", "X",
       "@AK>2.0"},
      {"plain headers after 2.0", "@AK>Version:2.0\n@HDR>Target:X\n\n", "", "Orrery", 0, "",
       "@HDR>Target", "X", "2.0"},
      {"prefix stripped after 2.05", "@AK>Version:2.05\n@HDR>Target:X\n\n", "", "Orrery", 0, "",
       "Target", "X", "2.05"},
      {"huge number stays at the top", "Serial-Number:99999999999999999999\n\n", "", "Orrery",
       0xFFFFFFFFu, "", nullptr, nullptr, "1.0"},
      {"empty name is dropped", ":v\n@HDR>:w\n\nb", "", "Orrery", 0, "", nullptr, nullptr, "1.0"},
  };
  // More rows: a line without a colon runs on into the next, so "F\nTarget" becomes one custom
  // name with value "X" and mTarget stays empty. A bare "Version:2.0" key leaves "@AK>2.0" as the
  // version and strips "@HDR>". After "@AK>Version:2.0" the prefix stays in the name; after 2.05
  // it is stripped. A serial past 32 bits stops at 0xFFFFFFFF, and empty names, plain or prefixed,
  // add no header.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Message m;
    // The helper reads with authentication off.
    read(m, c.text);
    EXPECT_EQ(bytes(m.mTarget), c.target);
    EXPECT_EQ(bytes(m.mType), c.type);
    EXPECT_EQ(m.mSerialNumber, c.serial);
    EXPECT_EQ(m.mReceived, c.received);
    EXPECT_EQ(bytes(m.mBody), c.body);
    EXPECT_EQ(bytes(m.mVersion), c.version);
    if (c.customName) {
      // Only checked when the row names a custom header.
      EXPECT_EQ(bytes(m.getUserHeaderValue(c.customName)), c.customValue);
    }
  }
}

TEST_F(MessageText, TimestampAndSenderEdgeCases) {
  Message stamped;
  // A blank after the colon is skipped before the number.
  read(stamped, "Timestamp: 99\n\n");
  EXPECT_EQ(stamped.mTimestamp, 99u);

  // A timeout without a time stamp counts from the reading.
  Message late;
  read(late, "Timeout:10\nTimestamp:0\n\n");
  EXPECT_EQ(late.mTimestamp, nowSeconds());

  Message cut;
  read(cut, "Target:T\nSender:S");
  // The Sender line has no closing newline, so it is not taken, while the Target line before it
  // is.
  EXPECT_EQ(bytes(cut.mSender), "");
}

TEST_F(MessageText, TwoMessagesInOneBufferReadOneAfterTheOther) {
  // Turned on so each written message carries a digest; it stays on until the next fixture
  // constructor turns it off.
  Message::setCreateDigest(true);
  VtString buffer;
  for (uint32_t serial : {1u, 2u}) {
    Message m;
    m.mTarget = "T";
    m.mSender = "S";
    m.mSerialNumber = serial;
    m.mBody = serial == 1 ? "first\n" : "second";
    // Both messages are appended to one buffer, each followed by two line feeds.
    ASSERT_TRUE(m.writeToString(buffer));
    // Line feeds between messages are skipped.
    buffer << "\n\n";
  }
  // With authentication on, each status is expected to be empty, unlike the "NODIGEST" of a
  // message written without a digest.
  Message::setAuthentication(true);
  Message first, second;
  const char* next = first.readFromString(buffer.get());
  // The first read stops after message one, so the second read starts at the remainder.
  ASSERT_NE(next, buffer.get());
  const char* end = second.readFromString(next);
  // The second read also consumes the two line feeds after message two.
  EXPECT_EQ(end, buffer.get() + buffer.length());
  EXPECT_EQ(first.mSerialNumber, 1u);
  EXPECT_EQ(bytes(first.mBody), "first\n");
  EXPECT_EQ(bytes(first.mAuthenticationStatus), "");
  EXPECT_EQ(second.mSerialNumber, 2u);
  EXPECT_EQ(bytes(second.mBody), "second");
  EXPECT_EQ(bytes(second.mAuthenticationStatus), "");
}

TEST_F(MessageText, ReadingAgainReplacesWhatAMessageHeld) {
  Message m;
  read(m, "Target:T\nSender:S\nTimeout:5\nOld:1\nResponse-Request:Received\n\nbody");
  const uint32_t stamp = m.mTimestamp;
  // The second text has far fewer lines, and every field it lacks is expected to be cleared rather
  // than kept.
  read(m, "Target:U\n\n");
  EXPECT_EQ(bytes(m.mTarget), "U");
  EXPECT_EQ(bytes(m.mSender), "");
  EXPECT_EQ(m.mTimeout, 0u);
  // Cleared to empty, not the "Orrery" a fresh message reads when the Type line is missing.
  EXPECT_EQ(bytes(m.mType), "");
  EXPECT_EQ(bytes(m.mResponseRequest), "");
  EXPECT_EQ(bytes(m.mBody), "");
  EXPECT_EQ(m.getHeaders(), nullptr);
  // The first read had a timeout and no time stamp, so it took the current second; the second
  // read, with neither, leaves that value.
  EXPECT_EQ(m.mTimestamp, stamp);
}

// For any input, including empty text, a lone colon or text without a closing newline, reading
// must never step past the end. It must also consume at least one byte when there is one, so a
// caller looping over a buffer always moves on.
TEST_F(MessageText, EveryInputIsConsumedAndReadingAlwaysMovesOn) {
  const std::string texts[] = {"", "\n", "x", ":", "a:b", "a:b\n", "\n\n\nrest", "K:v\n\nbody\n\n"};
  for (const std::string& text : texts) {
    Message m;
    Message::setAuthentication(true);
    const char* end = m.readFromString(text.data(), text.size());
    if (text.empty()) {
      // Empty input is the only case where the returned pointer equals the start.
      EXPECT_EQ(end, text.data());
    } else {
      EXPECT_GT(end, text.data()) << text;
    }
    EXPECT_LE(end, text.data() + text.size()) << text;
  }
}

TEST_F(MessageText, HeaderListOperations) {
  Message m;
  m.setHeader("A", "1");
  m.setHeader("B", "2");
  // Setting an existing name replaces its value where it stands, so A keeps its place at the back.
  m.setHeader("A", "3");
  // An empty or null name adds nothing, while a null value still adds "N".
  m.setHeader("", "ignored");
  m.setHeader(static_cast<const char*>(nullptr), "ignored");
  m.setHeader("N", static_cast<const char*>(nullptr));
  // The integer overloads store decimal text, signed and unsigned alike.
  m.setHeader("S", int32_t{-5});
  m.setHeader("U", uint32_t{4000000000u});
  EXPECT_EQ(headerNames(m), (std::vector<std::string>{"U", "S", "N", "B", "A"}));
  EXPECT_EQ(bytes(m.getUserHeaderValue("A")), "3");
  EXPECT_EQ(bytes(m.getUserHeaderValue("S")), "-5");
  EXPECT_EQ(bytes(m.getUserHeaderValue("U")), "4000000000");
  EXPECT_EQ(bytes(m.getUserHeaderValue("missing")), "");
  m.removeHeader("B");
  // Removing a name that is not there changes nothing.
  m.removeHeader("missing");
  EXPECT_EQ(headerNames(m), (std::vector<std::string>{"U", "S", "N", "A"}));

  m.mType = "";
  Message copy(m);
  // The copy holds the headers in reverse order.
  EXPECT_EQ(headerNames(copy), (std::vector<std::string>{"A", "N", "S", "U"}));
  // The copy turns the empty type into "Orrery".
  EXPECT_EQ(bytes(copy.mType), "Orrery");
}

// Matching is exact and case-sensitive: lowercase names, the empty type and a combined name such
// as "ResultPing" all count as user types.
TEST_F(MessageText, SystemTypesAreNotUserTypes) {
  const char* system[] = {"Orrery", "Debug",   "Receive", "Received", "Result",    "Error",
                          "Idle",   "Timeout", "Log",     "Ignore",   "Processed", "Launched"};
  for (const char* type : system) {
    Message m;
    m.mType = type;
    EXPECT_FALSE(m.isUserType()) << type;
  }
  for (const char* type : {"ping", "orrery", "", "ResultPing"}) {
    Message m;
    m.mType = type;
    EXPECT_TRUE(m.isUserType()) << type;
  }
}

TEST_F(MessageText, ReadableDump) {
  Message m;
  m.mTarget = "T";
  m.mSender = "S";
  m.mTimeout = 30;
  m.mTimestamp = 1000;
  m.mSerialNumber = 9;
  m.mResult = 4;
  m.mBody = "body";
  m.setHeader("H", "v");
  VtString out("replaced");
  // logToString replaces what out held. Deadline is mTimestamp plus mTimeout, 1000 + 30 = 1030,
  // and Now is the current second. Content-Length 4 counts "body", and custom headers are listed
  // indented by three blanks.
  ASSERT_TRUE(m.logToString("SEND", out, true));
  const std::string now = std::to_string(nowSeconds());
  EXPECT_EQ(bytes(out),
            "AK SEND------------------\nTarget: T\nSender: S\nType: Orrery\n"
            "Timeout: 30\nDeadline: 1030\nNow: " +
                now +
                "\nSerial-Number:9\nVersion:2.05\nResult: 4\nContent-Length: 4\n"
                "Custom Headers:\n   H: v\n\nbody\n");
  ASSERT_TRUE(m.logToString("X", out, false));
  // With the last argument false, a marker line stands in for the body.
  EXPECT_NE(bytes(out).find("\n\n<<BODY OMITTED>>\n"), std::string::npos);
}

TEST_F(MessageText, DiagnosticsRecords) {
  Message m;
  m.mTarget = "T";
  m.mSender = "S";
  m.mSerialNumber = 42;
  m.mReceived = 41;
  m.mResponseRequest = "Received";
  m.mBody = "first line\nsecond";
  // A new message already holds a time stamp, formatted here the way the records print it.
  const std::string stamp = bytes(Velt::ArborTalkUtils::getTimeString(&m.mTimestamp));
  const std::string sender = bytes(Velt::ArborTalkUtils::getSenderID());
  VtString out("before\n");
  m.appendDiagnostics(out, "/app/in");
  // Records go under the given base path plus "/msg" and the serial number; the first record shows
  // the serial padded to eight digits.
  const std::string p = "/app/in/msg42";
  // Each record reads path;flag;label;value. The flag is 1 on the message and body records, the
  // two followed by child records. Unset numbers print "undefined", "17 bytes" counts "first
  // line\nsecond", and the text child shows only the first line.
  EXPECT_EQ(
      bytes(out),
      "before\n" + p + ";1;msg[" + stamp + "];00000042;\n" + p + "/version;0;@AK>Version;2.05;\n" +
          p + "/target;0;Target;T;\n" + p + "/sender;0;Sender;S;\n" + p + "/senderid;0;Sender-ID;" +
          sender + ";\n" + p + "/timeout;0;Timeout;undefined;\n" + p + "/type;0;Type;Orrery;\n" +
          p + "/request;0;Response-Request;Received\n" + p + "/headers;0;Headers;(no headers);\n" +
          p + "/timestamp;0;Timestamp;" + stamp + ";\n" + p +
          "/serialnumber;0;Serial-Number;42;\n" + p + "/received;0;Received;41;\n" + p +
          "/result;0;Result;undefined;\n" + p + "/error;0;Error;undefined;\n" + p +
          "/body;1;Body;17 bytes;\n" + p + "/body/text;0;Text;first line\n");

  // Every record keeps the path;flag;label;value form, also without
  // headers or time stamp.
  Message bare;
  // A zero time stamp prints as "undefined". Serial 0 gives the path "/r/msg0", and the empty body
  // prints "(empty)" with flag 0.
  bare.mTimestamp = 0;
  VtString records;
  bare.appendDiagnostics(records, "/r");
  const std::string all = bytes(records);
  EXPECT_NE(all.find("/r/msg0/headers;0;Headers;(no headers);\n"), std::string::npos);
  EXPECT_NE(all.find("/r/msg0/timestamp;0;Timestamp;undefined;\n"), std::string::npos);
  EXPECT_NE(all.find("/r/msg0/body;0;Body;(empty);\n"), std::string::npos);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
