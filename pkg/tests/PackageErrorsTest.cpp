/*
 * Tests the exception code table, the hex-string helpers, the factory's path rules and the
 * first-time creation of the two singletons. Messages are a fixed prefix plus the table text for
 * the code, unless text is given. Integers go to hex as their little-endian byte image in
 * uppercase, and anything else is refused with 22. Path rules are reached through PathRules, a
 * factory whose every open, create and accept method returns null or false. The singleton race
 * runs in a death-test child, so that no earlier test has already created the objects.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pkg/BasePackageFactory.h"
#include "pkg/BasePkgFileSystem.h"
#include "pkg/BasePkgHexStrings.h"
#include "pkg/PackageException.h"

namespace {
namespace PLEXAR_UNITY_ID {

using pkg::PackageException;
using pkg::PackageIOException;

TEST(PackageException, MessagesFollowTheCodeTable) {
  const std::string prefix = "PKGLIB SAMPLE ERROR MESSAGE: ";
  struct Case {
    int code;
    const char* words;
  } cases[] = {
      {0, "NONE"},
      {3, "Bad CDH signature"},
      {11, "Could not find ECD"},
      {16, "Detected a Split Zip file"},
      {31, "Error Decompressing File"},
      {49, "Error Deleting Temp File"},
      {50, "UNKNOWN Error Code"},
      {1000, "UNKNOWN Error Code"},
      {-7, "UNKNOWN Error Code"},
  };
  for (const Case& c : cases) {
    PackageException e(c.code);
    // Codes outside the table (50, 1000, -7) get the unknown text, but getErrorCode returns them
    // unchanged.
    EXPECT_EQ(prefix + c.words, e.what()) << c.code;
    EXPECT_EQ(c.code, e.getErrorCode());
  }
}

TEST(PackageException, IOExceptionCarriesTheSystemTextWithCode50) {
  PackageIOException fromSystem("No space left on device");
  // Text given directly is used as the whole message, with no prefix, and the code is 50.
  EXPECT_STREQ("No space left on device", fromSystem.what());
  EXPECT_EQ(50, fromSystem.getErrorCode());

  PackageIOException fromCode(pkg::kPkgErrCreatingTempFile);
  EXPECT_EQ(48, fromCode.getErrorCode());
  EXPECT_STREQ("PKGLIB SAMPLE ERROR MESSAGE: Error Creating Temp File", fromCode.what());

  // Both are caught as the library's one exception class.
  try {
    // PackageIOException derives from PackageException, so the catch takes it and keeps code 10.
    throw PackageIOException(pkg::kPkgErrReadECD);
  } catch (const PackageException& e) {
    EXPECT_EQ(10, e.getErrorCode());
  }

  PackageException custom(31, "Zip inflate exception: -3 invalid block type");
  // The text replaces the table message but the given code stays.
  EXPECT_STREQ("Zip inflate exception: -3 invalid block type", custom.what());
  EXPECT_EQ(31, custom.getErrorCode());
}

TEST(HexStrings, IntegersAreWrittenAsTheirLittleEndianImage) {
  auto* hex = pkg::BasePkgHexStrings::getInstance();
  EXPECT_EQ("0A", hex->iToHexString(static_cast<unsigned char>(10)));
  EXPECT_EQ("01000000", hex->iToHexString(1));
  // Bytes are written in memory order, least significant first, two uppercase digits each: 0x1234
  // gives 34 then 12. Signed values use their two's-complement bytes, so short -2 gives FE FF.
  EXPECT_EQ("3412", hex->iToHexString(static_cast<unsigned short>(0x1234)));
  EXPECT_EQ("FF", hex->iToHexString(static_cast<char>(-1)));
  EXPECT_EQ("FEFF", hex->iToHexString(static_cast<short>(-2)));
  EXPECT_EQ("EFCDAB8967452301", hex->iToHexString(0x0123456789ABCDEFull));
  EXPECT_EQ("FFFFFFFFFFFFFFFF", hex->iToHexString(-1ll));
  EXPECT_EQ("78563412", hex->iToHexString(0x12345678u));

  int i = 99;
  hex->hexStringToI("01000000", i);
  EXPECT_EQ(1, i);
  short s = 0;
  hex->hexStringToI("FEFF", s);
  EXPECT_EQ(-2, s);
  unsigned long long u = 0;
  hex->hexStringToI("EFCDAB8967452301", u);
  EXPECT_EQ(0x0123456789ABCDEFull, u);
  // Odd lengths are rounded down; short texts stop early; long ones are cut.
  unsigned int v = 0;
  // Five characters round down to four, giving bytes 34 and 12, so v becomes 0x1234.
  hex->hexStringToI("3412F", v);
  EXPECT_EQ(0x1234u, v);
  unsigned char c = 0;
  // A one-byte target takes only the first byte, 7F, and the rest is ignored.
  hex->hexStringToI("7F0102", c);
  EXPECT_EQ(0x7F, c);
  long long empty = 5;
  // Empty text still writes 0 over the old value 5.
  hex->hexStringToI("", empty);
  EXPECT_EQ(0, empty);
}

TEST(HexStrings, BytesRoundTripAndCountsFollowTheText) {
  auto* hex = pkg::BasePkgHexStrings::getInstance();
  const uint8_t bytes[] = {0x00, 0x7F, 0x80, 0xFF, 0x5A};
  EXPECT_EQ("007F80FF5A", hex->encodeHexString(bytes, sizeof(bytes)));

  uint32_t count = 0;
  // The return value counts the whole bytes in the text (5 characters give 2), whatever the
  // buffer, and a null buffer is accepted.
  EXPECT_EQ(2u, hex->decodeHexString("ABCDE", nullptr, count));
  uint8_t out[4] = {0, 0, 0, 0};
  count = 1;
  // count goes in as the buffer's capacity and comes back as the number of bytes written, so only
  // AB is stored and out[1] keeps its 0.
  EXPECT_EQ(2u, hex->decodeHexString("ABCDE", out, count));
  EXPECT_EQ(1u, count);
  EXPECT_EQ(0xAB, out[0]);
  EXPECT_EQ(0, out[1]);
  count = 4;
  // Ten characters hold 5 bytes, but the capacity of 4 caps the write, and out[3] is the fourth
  // byte, FF.
  EXPECT_EQ(5u, hex->decodeHexString("007F80FF5A", out, count));
  EXPECT_EQ(4u, count);
  EXPECT_EQ(0xFF, out[3]);
}

TEST(HexStrings, TextsThatAreNotUpperCaseHexAreRefused) {
  auto* hex = pkg::BasePkgHexStrings::getInstance();
  // Lowercase digits, spaces, a sign and a 0x prefix are all refused.
  for (const char* bad : {"0G", "ab", "12 4", "-1", "0x12"}) {
    int value = 7;
    try {
      hex->hexStringToI(bad, value);
      ADD_FAILURE() << bad;
    } catch (const PackageException& e) {
      EXPECT_EQ(22, e.getErrorCode()) << bad;
    }
    // hexStringToI has cleared the target to 0 before it throws.
    EXPECT_EQ(0, value) << bad;
    uint8_t out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint32_t count = 8;
    EXPECT_THROW(hex->decodeHexString(bad, out, count), PackageException) << bad;
    EXPECT_EQ(1, out[0]) << "a refused text leaves the buffer alone: " << bad;
  }
}

// The factory's path rules need a concrete factory.
class PathRules : public pkg::BasePackageFactory {
 public:
  std::shared_ptr<pkg::IPackage> openPackage(const std::string&, pkg::openmode,
                                             pkg::IPkgFileSystem*, pkg::IPkgPolicies*,
                                             pkg::IXMLParser*) override {
    return nullptr;
  }
  std::shared_ptr<pkg::IPackage> openPackage(std::shared_ptr<pkg::IPkgFSFileName>, pkg::openmode,
                                             pkg::IPkgPolicies*, pkg::IXMLParser*) override {
    return nullptr;
  }
  std::shared_ptr<pkg::IPackage> openPackage(std::shared_ptr<pkg::IPkgFSFile>, pkg::IPkgPolicies*,
                                             pkg::IXMLParser*) override {
    return nullptr;
  }
  std::shared_ptr<pkg::IPackage> createConformingPackage(const std::string&, const std::string&,
                                                         bool, pkg::IPkgFileSystem*,
                                                         pkg::IPkgPolicies*,
                                                         pkg::IXMLParser*) override {
    return nullptr;
  }
  // Never called; the tests use only the inherited canonicalize and the separator getters.
  bool acceptPackage(const std::string&, pkg::IPkgFileSystem*) override { return false; }
  bool acceptPackage(std::shared_ptr<pkg::IPkgFSFileName>) override { return false; }
  bool acceptPackage(std::shared_ptr<pkg::IPkgFSFile>) override { return false; }
  void setDefaultFileSystem(pkg::IPkgFileSystem*) override {}
  void setPackageXMLParser(pkg::IXMLParser*) override {}
};

TEST(Canonicalize, SegmentsAreCleanedUpAndTheAnchorEndsTheScan) {
  PathRules rules;
  struct Case {
    const char* in;
    bool keepAnchor;
    const char* out;
  } cases[] = {
      {"/", true, "/"},
      {"/", false, "/"},
      {"a//b/./c/../d", false, "a/b/d"},
      {"/a/b", true, "/a/b"},
      {"/a/b", false, "a/b"},
      {"a/b", true, "a/b"},
      {"a/..", false, "/"},
      {"..", true, "/"},
      {"../../x", false, "x"},
      {"a/b#x/y", false, "a/b#x/y"},
      {"a/./b/", false, "a/b/"},
      {"dir/", true, "dir/"},
      {"./mimetype", false, "mimetype"},
      {"//a", true, "/a"},
      {"a/b/..", false, "a/"},
      {"#top", false, "#top"},
  };
  for (const Case& c : cases) {
    // The text of the failing path is added to each failure message.
    EXPECT_EQ(c.out, rules.canonicalize(c.in, c.keepAnchor)) << c.in;
  }
  try {
    // Empty input is refused with 22.
    rules.canonicalize("", true);
    ADD_FAILURE();
  } catch (const PackageException& e) {
    EXPECT_EQ(22, e.getErrorCode());
  }
  EXPECT_EQ("/", rules.getPathSeparator());
  EXPECT_EQ(".", rules.getPathDot());
  EXPECT_EQ(":", rules.getSchemaSeparator());
  EXPECT_EQ("#", rules.getPathAnchor());
}

// Exits 0 when threads asking at once for each singleton all get one object.
void raceForTheFirstInstances() {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  // Pre-sized so each thread writes only its own slot; join() comes before any slot is read, so no
  // lock is needed.
  std::vector<const void*> hexSeen(8), fsSeen(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      hexSeen[i] = pkg::BasePkgHexStrings::getInstance();
      fsSeen[i] = pkg::BasePkgFileSystem::getInstance();
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  const bool one = std::set<const void*>(hexSeen.begin(), hexSeen.end()).size() == 1 &&
                   std::set<const void*>(fsSeen.begin(), fsSeen.end()).size() == 1;
  // The object must also be non-null and the same one that a later call from this thread returns.
  const bool stays = hexSeen[0] != nullptr && fsSeen[0] != nullptr &&
                     hexSeen[0] == pkg::BasePkgHexStrings::getInstance() &&
                     fsSeen[0] == pkg::BasePkgFileSystem::getInstance();
  if (!one) std::fprintf(stderr, "the threads got different objects\n");
  if (!stays) std::fprintf(stderr, "the first object did not stay\n");
  // The verdict leaves through the exit code, because this runs in the death-test child, where
  // gtest assertions would not reach the parent.
  std::exit(one && stays ? 0 : 1);
}

TEST(SingletonsDeathTest, ThreadsRacingForTheFirstInstanceGetOneObject) {
  // In a fresh process: earlier tests here have made both singletons already.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The "threadsafe" style re-runs the test binary for just this test, so the child reaches the
  // race before any singleton exists. The empty pattern accepts any stderr.
  EXPECT_EXIT(raceForTheFirstInstances(), ::testing::ExitedWithCode(0), "");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
