// The signature check as the UI adapter runs it: the real Nimbrel, laid
// out inside a program bundle of the test's own with a trust store of the
// test's own, on packages signed at test time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/CTAMBControllerUI.h"
#include "app/tests/MovieTestSupport.h"
#include "foundation/AppGlobals.h"
#include "foundation/Logger.h"
#include "platform/os/Clock.h"
#include "testsupport/StreamCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/signing/SignedPackageBuilder.h"
#include "testsupport/signing/TestCertificate.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;
using movietest::MovieTest;
using movietest::RecordingSink;
using movietest::ScriptedCommand;
using movietest::Sent;
using testsupport::SignedPackageBuilder;
using testsupport::TestCertificate;
using Texts = std::vector<std::string>;

// Set by logToString and cleared in TearDown, so log() can read what the current logger wrote.
std::ostringstream* g_log = nullptr;
// The factory handed to Logger::resetForTest. The Logger takes ownership of the stream, and g_log
// keeps a raw pointer to it.
Logger* logToString() {
  auto stream = std::make_unique<std::ostringstream>();
  g_log = stream.get();
  return new Logger(std::move(stream));
}

// One PKI for the suite: a root the trust store holds and a signer below
// it, a root it does not hold with its signer, a self-signed signer and an
// expired one.
struct Pki {
  Pki()
      : root(TestCertificate::selfSigned({"Test Root", "Vesko Roots", true, -10, 3650, true})),
        signer(TestCertificate::issuedBy(root, {"Signer", "Vesko Test", false, -1, 365, true})),
        expired(
            TestCertificate::issuedBy(root, {"Old Signer", "Vesko Test", false, -30, -1, true})),
        otherRoot(TestCertificate::selfSigned({"Other Root", "", true, -10, 3650, true})),
        stranger(
            TestCertificate::issuedBy(otherRoot, {"Stranger", "Elsewhere", false, -1, 365, true})),
        loner(TestCertificate::selfSigned({"Lone Signer", "Loners", false, -1, 365, true})) {}

  TestCertificate root;
  TestCertificate signer;
  TestCertificate expired;
  TestCertificate otherRoot;
  TestCertificate stranger;
  TestCertificate loner;
};

class Validation : public MovieTest {
 protected:
  // One program bundle for the suite, with Nimbrel inside its executable
  // folder and the suite's root in its trust store.
  static void SetUpTestSuite() {
    // Built once for the suite and freed in TearDownTestSuite; every test reuses the same bundle
    // and certificates.
    pki = new Pki;
    bundle = new TempDir;
    contents = *bundle / "Plexar.app/Contents";
    fs::create_directories(contents + "/Resources");
    nimbrelFolder = contents + "/MacOS/Nimbrel.app/Contents/MacOS";
    fs::create_directories(nimbrelFolder + "/TrustStore");
    // Nimbrel and the module it loads for signed content.
    const fs::path built = fs::path(PLEXAR_NIMBREL).parent_path();
    for (const char* name : {"Nimbrel", "NimbrelSignatures.so"}) {
      std::error_code error;
      // A hard link avoids copying the binaries. When linking fails, for example across file
      // systems, the files are copied, and a failed copy throws.
      fs::create_hard_link(built / name, nimbrelFolder + "/" + name, error);
      if (error) fs::copy_file(built / name, nimbrelFolder + "/" + name);
    }
    // Only the suite's root is trusted, so the chains of stranger and loner cannot reach it.
    TempDir::write(nimbrelFolder + "/TrustStore/roots.pem", pki->root.pem());
  }
  static void TearDownTestSuite() {
    delete bundle;
    bundle = nullptr;
    delete pki;
    pki = nullptr;
  }

  // Each test starts with the validation component and points gAppPath into the bundle, from which
  // the adapter locates Nimbrel; the saved path is restored in TearDown.
  void SetUp() override {
    MovieTest::SetUp();
    engine.SetUI(&ui);
    cmd.setRequestId("m1");
    component("component=validation\n");
    m_savedAppPath = gAppPath;
    // As the program holds it once its strings are loaded.
    gAppPath = contents + "/Resources";
    // Each test logs to a new string stream.
    Logger::resetForTest(logToString);
  }
  void TearDown() override {
    // The logger is finalized before g_log is cleared and the previous gAppPath restored.
    Logger::finalize();
    Logger::resetForTest(nullptr);
    g_log = nullptr;
    gAppPath = m_savedAppPath;
    MovieTest::TearDown();
  }

  // Component.ulp in Nimbrel's folder decides how Nimbrel answers the next check: "validation"
  // runs the real signature check, and "script" answers with the given lines.
  static void component(const std::string& text) {
    TempDir::write(nimbrelFolder + "/Component.ulp", text);
  }
  // A component that answers with these texts, one line each.
  static void answer(const Texts& texts) {
    std::string text = "component=script\n";
    for (const std::string& t : texts) text += "text=" + t + "\n";
    component(text);
  }
  std::string log() const { return g_log ? g_log->str() : std::string(); }

  // Each package gets a new numbered name in the test's own folder, so packages in one test do not
  // overwrite each other.
  std::string package(const SignedPackageBuilder& builder) {
    const std::string path = dir / ("p" + std::to_string(++m_count) + ".yxp");
    builder.writeZip(path);
    return path;
  }
  // Every package holds the same two entries; the tests vary only the signer, tampering, extra
  // entries or references.
  static SignedPackageBuilder content() {
    SignedPackageBuilder builder;
    builder.add("extension.kxi", "<quillory-extension/>")
        .add("content/tool.js", std::string(3000, 'j'), true);
    return builder;
  }

  // Runs the check as the running command; the texts it handed back.
  bool validate(const Texts& input, Texts& texts) {
    CZorbTypedVector<CString> in;
    // Inputs are ASCII, widened byte by byte to UTF-16 and narrowed the same way afterwards.
    for (const std::string& t : input)
      in.push_back(CString(std::u16string(t.begin(), t.end()).c_str()));
    CZorbTypedVector<CString> out;
    // validation asks through the current command, so the command is set only around the call.
    ui.setCurrentCommand(&cmd);
    const bool ok = ui.validation(in, out);
    ui.setCurrentCommand(nullptr);
    texts.clear();
    for (const CString& t : out) {
      const std::u16string wide(t.Get(), static_cast<size_t>(t.GetLength()));
      texts.emplace_back(wide.begin(), wide.end());
    }
    return ok;
  }

  static Pki* pki;
  static TempDir* bundle;
  static std::string contents;
  static std::string nimbrelFolder;
  TempDir dir;
  CTAMBControllerUI ui;
  ScriptedCommand cmd{"test", nullptr};
  RecordingSink sink;

 private:
  std::string m_savedAppPath;
  int m_count = 0;
};

Pki* Validation::pki = nullptr;
TempDir* Validation::bundle = nullptr;
std::string Validation::contents;
std::string Validation::nimbrelFolder;

// The exact warning for the stranger signer, sent as the only question text.
const char kUntrusted[] =
    "My Ext: the signer's certificate does not lead to a trusted root (it names \"Elsewhere\").";

// A signer under the trusted root gives four texts: the name, "1" for signed, the signer's
// organisation and the trust word. Nothing is asked, and the request is logged with its inputs
// separated by semicolons.
TEST_F(Validation, ATrustedPackageIsValidWithoutAQuestion) {
  const std::string path = package(content().signer(pki->signer));
  Texts texts;
  EXPECT_TRUE(validate({"0", "My Ext", path}, texts)) << log();
  EXPECT_EQ(texts, (Texts{"My Ext", "1", "Vesko Test", "trusted"}));
  EXPECT_TRUE(sink.sent().empty());
  EXPECT_NE(log().find("to request brio to validation:  0; My Ext; " + path + ";"),
            std::string::npos)
      << log();
}

// An untrusted signer is asked about with kind 102 and the warning. "0" accepts and "1" declines,
// and the four texts come back either way.
TEST_F(Validation, AWarningIsAskedAboutAndTheAnswerDecides) {
  const std::string path = package(content().signer(pki->stranger));
  for (const char* reply : {"0", "1"}) {
    sink.clear();
    sink.answerWith({reply});
    Texts texts;
    const bool accepted = validate({"0", "My Ext", path}, texts);
    EXPECT_EQ(accepted, std::string(reply) == "0") << reply;
    EXPECT_EQ(texts, (Texts{"My Ext", "1", "Elsewhere", "untrusted"}));
    ASSERT_EQ(sink.sent().size(), 1u);
    EXPECT_EQ(sink.sent()[0].name, "brioCallBack");
    EXPECT_EQ(sink.sent()[0].args, (Texts{"m1", "102", kUntrusted}));
  }
  // An answer of another length declines.
  sink.clear();
  sink.answerWith({"0", "extra"});
  Texts texts;
  EXPECT_FALSE(validate({"0", "My Ext", path}, texts));
  EXPECT_NE(log().find("warning response is returned with wrong argument count"),
            std::string::npos);
}

// With suppress mode on, untrusted, self-signed, expired and unsigned packages are all accepted.
// Nothing is sent; each warning goes to standard error, followed by the note that it was accepted.
TEST_F(Validation, InSuppressModeAWarningIsAcceptedWithoutAQuestion) {
  g_isInSuppressMode = true;
  const struct {
    SignedPackageBuilder builder;
    Texts texts;
  } cases[] = {
      {content().signer(pki->stranger), {"My Ext", "1", "Elsewhere", "untrusted"}},
      {content().signer(pki->loner), {"My Ext", "1", "Loners", "self-signed"}},
      {content().signer(pki->expired), {"My Ext", "1", "Vesko Test", "expired"}},
      {content(), {"My Ext", "0", "", "none"}},
  };
  const char* const warnings[] = {"does not lead to a trusted root (it names \"Elsewhere\")",
                                  "self-signed: nothing confirms who made it (it names \"Loners\")",
                                  "has expired", "the package is not signed"};
  // Steps through warnings alongside cases.
  size_t i = 0;
  for (const auto& c : cases) {
    Texts texts;
    testsupport::StreamCapture err(STDERR_FILENO);
    EXPECT_TRUE(validate({"0", "My Ext", package(c.builder)}, texts)) << c.texts[3];
    const std::string shown = err.take();
    EXPECT_EQ(texts, c.texts);
    // Nobody was asked, but the warning and the answer given are shown.
    EXPECT_EQ(shown.rfind("Plexar: warning: My Ext: ", 0), 0u) << shown;
    EXPECT_NE(shown.find(warnings[i++]), std::string::npos) << shown;
    EXPECT_NE(shown.find("Going on: without -i a signature warning is accepted."),
              std::string::npos)
        << shown;
  }
  EXPECT_TRUE(sink.sent().empty());
}

// A certificate under the trusted root but issued for server authentication is still reported
// untrusted, and the question says why.
TEST_F(Validation, ASignerNotMeantForCodeSigningIsUntrustedWithTheReason) {
  const TestCertificate server = TestCertificate::issuedBy(
      pki->root, {"Web", "Vesko Test", false, -1, 365, true}, "serverAuth");
  sink.answerWith({"1"});
  Texts texts;
  EXPECT_FALSE(validate({"0", "My Ext", package(content().signer(server))}, texts));
  EXPECT_EQ(texts, (Texts{"My Ext", "1", "Vesko Test", "untrusted"}));
  ASSERT_EQ(sink.sent().size(), 1u);
  ASSERT_EQ(sink.sent()[0].args.size(), 3u);
  EXPECT_NE(sink.sent()[0].args[2].find("not meant for code signing"), std::string::npos)
      << sink.sent()[0].args[2];
}

// An unsigned package is handled like the other warnings: kind 102, and "0" goes on with the texts
// "0", empty, "none".
TEST_F(Validation, AnUnsignedPackageAsksWhetherToGoOn) {
  sink.answerWith({"0"});
  Texts texts;
  EXPECT_TRUE(validate({"0", "My Ext", package(content())}, texts));
  EXPECT_EQ(texts, (Texts{"My Ext", "0", "", "none"}));
  ASSERT_EQ(sink.sent().size(), 1u);
  ASSERT_EQ(sink.sent()[0].args.size(), 3u);
  EXPECT_EQ(sink.sent()[0].args[1], "102");
  EXPECT_EQ(sink.sent()[0].args[2].rfind("My Ext: ", 0), 0u) << sink.sent()[0].args[2];
}

// Each package breaks its signature differently: an entry changed after signing, an entry added
// without a signature, or a reference that leaves the package.
TEST_F(Validation, AnInvalidPackageIsRefusedWithItsReasonLogged) {
  const SignedPackageBuilder cases[] = {
      content().tamper("content/tool.js", "changed").signer(pki->signer),
      content().addUnsigned("extra.js", "x").signer(pki->signer),
      content().reference("../outside.txt", "x").signer(pki->signer),
  };
  const char* const reasons[] = {"My Ext: the entry \"content/tool.js\" does not match",
                                 "My Ext: the entry \"extra.js\" is not covered",
                                 "My Ext: the reference \"../outside.txt\" leaves the package"};
  // Asked about nothing, the person is shown why: on standard error in
  // suppress mode, else as a notice.
  for (const bool suppress : {true, false}) {
    // In suppress mode the reason goes to standard error and nothing is sent. Otherwise nothing is
    // printed, and the reason is sent as kind 8 with type 0, as an error notice would be.
    g_isInSuppressMode = suppress;
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(reasons[i]);
      sink.clear();
      sink.answerWith({"1"});
      Texts texts;
      testsupport::StreamCapture err(STDERR_FILENO);
      EXPECT_FALSE(validate({"0", "My Ext", package(cases[i])}, texts));
      const std::string shown = err.take();
      EXPECT_TRUE(texts.empty());
      if (suppress) {
        EXPECT_TRUE(sink.sent().empty());
        EXPECT_EQ(shown.rfind(std::string("Plexar: ") + reasons[i], 0), 0u) << shown;
      } else {
        EXPECT_EQ(shown, "");
        ASSERT_EQ(sink.sent().size(), 1u);
        ASSERT_EQ(sink.sent()[0].args.size(), 4u);
        EXPECT_EQ(sink.sent()[0].args[1], "8");
        EXPECT_EQ(sink.sent()[0].args[2], "0");
        EXPECT_EQ(sink.sent()[0].args[3].rfind(reasons[i], 0), 0u) << sink.sent()[0].args[3];
      }
    }
  }
  // Both modes log the failure and its reason.
  EXPECT_NE(log().find("Signature validation failed."), std::string::npos) << log();
  EXPECT_NE(log().find("Signature validation: My Ext: "), std::string::npos) << log();
}

// Input "1" marks bundles: the name, then id and folder pairs. Each folder gives four texts led by
// its id rather than by the name.
TEST_F(Validation, BundlesGiveFourTextsEach) {
  const std::string first = dir / "first";
  const std::string second = dir / "second";
  content().signer(pki->signer).writeFolder(first);
  content().signer(pki->signer).writeFolder(second);
  Texts texts;
  EXPECT_TRUE(validate({"1", "My Ext", "com.a", first, "com.b", second}, texts)) << log();
  EXPECT_EQ(texts,
            (Texts{"com.a", "1", "Vesko Test", "trusted", "com.b", "1", "Vesko Test", "trusted"}));
}

TEST_F(Validation, TheSuppressFlagComesFirst) {
  component("component=script\ndeliver=echo\n");
  for (bool suppress : {true, false}) {
    g_isInSuppressMode = suppress;
    Texts texts;
    // The adapter sends the suppress flag ahead of these inputs, and the echo returns it as the
    // status line. It comes back as "0" only in suppress mode, so only then are the four texts
    // accepted.
    const bool ok = validate({"0", "1", "a", "b", "c", "d"}, texts);
    // The echo's first line is the flag: "0" reads as valid.
    EXPECT_EQ(ok, suppress);
    EXPECT_EQ(texts, suppress ? (Texts{"a", "b", "c", "d"}) : Texts{});
  }
}

TEST_F(Validation, AnAnswerLargerThanAPipeBufferIsReadWhole) {
  // More than 64 KiB of signature texts, read while Nimbrel writes them:
  // the echo answers with the flag and the input.
  component("component=script\ndeliver=echo\n");
  g_isInSuppressMode = true;
  Texts signatures;
  // 800 texts of 101 to 103 bytes plus line feeds come to about 82 KB. The count 200 is 800 / 4,
  // four texts per entry.
  for (int i = 0; i < 800; ++i) signatures.push_back(std::to_string(i) + std::string(100, 's'));
  Texts input{"0", "200"};
  input.insert(input.end(), signatures.begin(), signatures.end());
  Texts texts;
  EXPECT_TRUE(validate(input, texts)) << log().substr(0, 2000);
  EXPECT_EQ(texts, signatures);
}

// The name travels to Nimbrel on its standard input: one of 4 MiB is more
// than a command line may hold.
TEST_F(Validation, ANameLongerThanACommandLineReachesNimbrelWhole) {
  component("component=script\ndeliver=echo\n");
  g_isInSuppressMode = true;
  const std::string name(4u << 20, 'n');
  Texts texts;
  EXPECT_TRUE(validate({"0", "1", name, "b", "c", "d"}, texts)) << log().substr(0, 2000);
  // Compared with EXPECT_TRUE, so a failure prints only the size, not 4 MiB of text.
  EXPECT_TRUE(texts == (Texts{name, "b", "c", "d"})) << texts.size();
}

// The answer lines are a status, a second line, the count, then four texts per entry, and lines
// after those are ignored. Any of these fails with no texts: a count of 0, below 0, too large, or
// not a number; too few lines for the count (2 needs 8); or a status other than exactly "0".
TEST_F(Validation, TheCountMustFitTheLines) {
  const struct {
    Texts lines;
    bool ok;
    size_t texts;
  } cases[] = {
      {{"0", "0", "1", "a", "b", "c", "d"}, true, 4},
      {{"0", "0", "1", "a", "b", "c", "d", "w"}, true, 4},
      {{"0", "0", "2", "a", "b", "c", "d"}, false, 0},
      {{"0", "0", "0", "a", "b", "c", "d"}, false, 0},
      {{"0", "0", "-1", "a", "b", "c", "d"}, false, 0},
      {{"0", "0", "99999999999999999999", "a", "b", "c", "d"}, false, 0},
      {{"0", "0", "x", "a", "b", "c", "d"}, false, 0},
      {{"0", "0", "1", "a", "b", "c"}, false, 0},
      {{"0", "0"}, false, 0},
      {{"1", "0", "1", "a", "b", "c", "d"}, false, 0},
      {{"00", "0", "1", "a", "b", "c", "d"}, false, 0},
  };
  for (const auto& c : cases) {
    answer(c.lines);
    Texts texts;
    EXPECT_EQ(validate({"0", "My Ext", "/p.yxp"}, texts), c.ok) << c.lines[2];
    EXPECT_EQ(texts.size(), c.texts) << c.lines[2];
  }
  // The script component answers by itself, so nothing is asked of the movie.
  EXPECT_TRUE(sink.sent().empty());
}

TEST_F(Validation, ALastLineWithoutALineFeedIsNotALine) {
  // A stand-in that prints what it is told, in a bundle of its own.
  const std::string other = dir / "Script.app/Contents";
  const std::string folder = other + "/MacOS/Nimbrel.app/Contents/MacOS";
  fs::create_directories(folder);
  // gAppPath moves into the other bundle, so the adapter starts the shell script under
  // MacOS/Nimbrel.app there.
  gAppPath = other + "/MacOS/";
  for (const bool lineFeed : {false, true}) {
    const std::string nimbrel = folder + "/Nimbrel";
    fs::remove(nimbrel);
    TempDir::write(nimbrel, std::string("#!/bin/sh\nprintf '0\\n0\\n1\\na\\nb\\nc\\nd") +
                                (lineFeed ? "\\n" : "") + "'\n");
    // Only the owner needs to run it.
    fs::permissions(nimbrel, fs::perms::owner_all);
    Texts texts;
    // Without the final line feed the seventh line is not counted, so the check fails and logs
    // "less then 7.".
    EXPECT_EQ(validate({"0", "My Ext", "/p.yxp"}, texts), lineFeed);
    EXPECT_EQ(texts, lineFeed ? (Texts{"a", "b", "c", "d"}) : Texts{});
  }
  EXPECT_NE(log().find("less then 7."), std::string::npos) << log();
}

// Nimbrel's own failures reach the adapter only as its exit status, which is logged. Here that is
// 252 with no component file and 251 for a script that gives a message.
TEST_F(Validation, NimbrelsFailuresAreSeenAsItsExitStatus) {
  fs::remove(nimbrelFolder + "/Component.ulp");
  Texts texts;
  EXPECT_FALSE(validate({"0", "My Ext", "/p.yxp"}, texts));
  EXPECT_NE(log().find("Signature validation failed. Exit code = 252"), std::string::npos) << log();

  component("component=script\nmessage=Elsewhere\ntext=0\n");
  EXPECT_FALSE(validate({"0", "My Ext", "/p.yxp"}, texts));
  EXPECT_NE(log().find("Exit code = 251"), std::string::npos) << log();

  // An answer without texts prints nothing.
  component("component=script\n");
  EXPECT_FALSE(validate({"0", "My Ext", "/p.yxp"}, texts));
  EXPECT_NE(log().find("Signature validation returned null data."), std::string::npos);
  EXPECT_TRUE(texts.empty());
}

// The path to Nimbrel is built from gAppPath. A path inside no ".app" bundle starts nothing, and a
// bundle without the executable fails at launch; both cases are logged.
TEST_F(Validation, WithoutNimbrelNothingIsValid) {
  Texts texts;
  // Outside any bundle nothing is started.
  gAppPath = dir / "loose/";
  EXPECT_FALSE(validate({"0", "My Ext", "/p.yxp"}, texts));
  EXPECT_NE(log().find("lies in no bundle"), std::string::npos) << log();
  // A bundle without Nimbrel: the launch fails.
  gAppPath = dir / "Other.app/Contents/MacOS/";
  EXPECT_FALSE(validate({"0", "My Ext", "/p.yxp"}, texts));
  EXPECT_NE(log().find("Signature validation could not start " + dir.path() +
                       "/Other.app/Contents/MacOS/Nimbrel.app/Contents/MacOS/Nimbrel"),
            std::string::npos)
      << log();
  EXPECT_TRUE(texts.empty());
}

// The check's time limit is measured on the platform clock, replaced here by a test clock that
// starts at 1000 ms. Another thread moves it 10 s at a time, so the limit logged as 300 s passes
// in moments.
TEST_F(Validation, ANimbrelThatNeverAnswersIsStopped) {
  component("component=script\ndeliver=silent\n");
  platform::TestClock clock(1000);
  platform::ScopedClock scoped(clock);
  std::atomic<bool> done{false};
  // The clock moves only when told: move it until the check gives up.
  std::thread mover([&] {
    while (!done) {
      clock.advance(10000);
      std::this_thread::yield();
    }
  });
  Texts texts;
  const bool ok = validate({"0", "My Ext", "/p.yxp"}, texts);
  done = true;
  mover.join();
  EXPECT_FALSE(ok);
  // The clock had passed at least the timeout before the check gave up.
  EXPECT_GE(clock.nowMs(), 1000 + CTAMBControllerUI::kValidationTimeoutMs);
  EXPECT_NE(log().find("did not finish within 300 s"), std::string::npos) << log();
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
