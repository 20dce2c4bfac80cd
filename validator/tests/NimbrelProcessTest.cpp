// Nimbrel as the program runs it: the laid-out executable in a child
// process, its answer on standard output and its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/Process.h"
#include "testsupport/TempDir.h"
#include "testsupport/signing/SignedPackageBuilder.h"
#include "testsupport/signing/TestCertificate.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;
using testsupport::SignedPackageBuilder;
using testsupport::TestCertificate;
using namespace std::string_literals;

// A child that runs longer than this has hung.
constexpr uint32_t kBoundMs = 60000;

// The request's texts go on standard input, each ended by a zero byte.
std::string framed(const std::vector<std::string>& texts) {
  // Each text is followed by one zero byte: {"1", "My Ext"} becomes the nine bytes "1", NUL, "My
  // Ext", NUL.
  std::string bytes;
  for (const std::string& text : texts) {
    bytes += text;
    bytes += '\0';
  }
  return bytes;
}

// argv[0] is the executable's path and any extra arguments follow it. The request goes on standard
// input, the run is bounded by kBoundMs, and maxOutputBytes is 64u << 20 = 67,108,864 bytes.
platform::SpawnResult runNimbrelWith(const std::string& executable, const std::string& input,
                                     const std::vector<std::string>& arguments = {}) {
  platform::SpawnOptions options;
  options.arguments = {executable};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.input = input;
  options.timeoutMs = kBoundMs;
  options.maxOutputBytes = 64u << 20;
  return platform::runProcess(options);
}

platform::SpawnResult runNimbrel(const std::string& executable,
                                 const std::vector<std::string>& request) {
  return runNimbrelWith(executable, framed(request));
}

// Keeps only lines ended by '\n': "a\nb\n" gives {"a", "b"}, "a\nb" gives {"a"}, and empty output
// gives none.
std::vector<std::string> lines(const std::string& output) {
  std::vector<std::string> found;
  size_t start = 0;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
    found.push_back(output.substr(start, end - start));
  return found;
}

// The program lays Nimbrel out inside its own bundle, with its component
// file and its trust store beside it.
TEST(NimbrelProcess, TheLaidOutValidatorAnswersForARealPackage) {
  const fs::path nimbrel(PLEXAR_NIMBREL);
  EXPECT_EQ(
      nimbrel.parent_path().string(),
      std::string(PLEXAR_BINARY_DIR) + "/Plexar.app/Contents/MacOS/Nimbrel.app/Contents/MacOS");
  // ASSERT stops here, so a missing layout is not reported as a wrong answer.
  ASSERT_TRUE(fs::exists(nimbrel.parent_path() / "Component.ulp"));
  ASSERT_TRUE(fs::is_directory(nimbrel.parent_path() / "TrustStore"));

  TempDir dir;
  // The test makes its own root, so no shipped trust store can hold it.
  const TestCertificate root =
      TestCertificate::selfSigned({"Root", "Roots", true, -10, 3650, true});
  const TestCertificate signer =
      TestCertificate::issuedBy(root, {"Signer", "Vesko Test", false, -1, 365, true});
  const std::string signedPath = dir / "signed.yxp";
  SignedPackageBuilder().add("extension.kxi", "<x/>").signer(signer).writeZip(signedPath);

  // The shipped trust store does not hold the test root.
  platform::SpawnResult result = runNimbrel(PLEXAR_NIMBREL, {"1", "0", "My Ext", signedPath});
  // A nonzero startError means the child never started.
  ASSERT_EQ(result.startError, 0);
  EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
  // The second text is 1 because an untrusted signer is a warning. The third counts one package,
  // followed by its name, 1 for signed, the publisher, the certificate type and the message.
  EXPECT_EQ(lines(result.output),
            (std::vector<std::string>{"0", "1", "1", "My Ext", "1", "Vesko Test", "untrusted",
                                      "My Ext: the signer's certificate does not lead to a "
                                      "trusted root (it names \"Vesko Test\")."}));
}

// Shares one copy of Nimbrel, in a folder of its own, across the suite, so each test chooses what
// lies beside it. Tests write or remove Component.ulp there before each run, and no
// NimbrelSignatures.so is put there.
class NimbrelCopyTest : public ::testing::Test {
 protected:
  // One copy of the executable for the suite, in a folder of its own.
  static void SetUpTestSuite() {
    folder = new TempDir;
    executable = *folder / "Nimbrel";
    std::error_code error;
    // Where a hard link fails, for instance across file systems, the file is copied instead; this
    // copy_file overload throws if that fails too.
    fs::create_hard_link(PLEXAR_NIMBREL, executable, error);
    if (error) fs::copy_file(PLEXAR_NIMBREL, executable);
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  void component(const std::string& text) { TempDir::write(*folder / "Component.ulp", text); }

  static TempDir* folder;
  static std::string executable;
};

TempDir* NimbrelCopyTest::folder = nullptr;
std::string NimbrelCopyTest::executable;

TEST_F(NimbrelCopyTest, TheParentSeesTheFailureStatuses) {
  fs::remove(*folder / "Component.ulp");
  platform::SpawnResult result = runNimbrel(executable, {"1", "0", "Ext", "/p.yxp"});
  // With no component file the status is 252 and the runtime's error goes only to standard error.
  EXPECT_EQ(result.exitCode, 252);
  EXPECT_EQ(result.output, "");
  EXPECT_NE(result.errorOutput.find("UlpPlayerLoadComponent returns error code"),
            std::string::npos);

  // An answer under another message name ends with 251.
  component("component=script\nmessage=Elsewhere\ntext=0\n");
  result = runNimbrel(executable, {"1", "0", "Ext", "/p.yxp"});
  EXPECT_EQ(result.exitCode, 251);
  EXPECT_EQ(result.output, "");
}

TEST_F(NimbrelCopyTest, AnAnswerLargerThanAPipeBufferArrivesWhole) {
  component("component=script\ndeliver=echo\n");
  // 1000 texts of 120 bytes come back as 121,000 bytes of lines, more than a typical 64 KiB pipe
  // buffer.
  const std::vector<std::string> arguments(1000, std::string(120, 'w'));
  const platform::SpawnResult result = runNimbrel(executable, arguments);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_GT(result.output.size(), 64u * 1024);
  EXPECT_EQ(lines(result.output), arguments);
}

// One text larger than a command line may hold (an argument of more than
// 128 KiB is refused by the system whatever the limits).
TEST_F(NimbrelCopyTest, ARequestLongerThanACommandLineIsAnswered) {
  component("component=script\ndeliver=echo\n");
  // A 4 MiB text; EXPECT_TRUE keeps a failure from printing it, so only the output size is shown.
  const std::vector<std::string> request{"1", "0", std::string(4u << 20, 'n'), "/p.yxp"};
  const platform::SpawnResult result = runNimbrel(executable, request);
  EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
  EXPECT_TRUE(lines(result.output) == request) << result.output.size();
}

// The signature libraries come with the module beside Nimbrel, loaded at
// the first signed content; an unsigned package is answered without it,
// and a signed one it can't check is invalid, never passed.
TEST_F(NimbrelCopyTest, WithoutItsSignatureModuleOnlySignedContentFails) {
  ASSERT_TRUE(fs::exists(fs::path(PLEXAR_NIMBREL).parent_path() / "NimbrelSignatures.so"));
  // The copy's folder lacks the module that the laid-out executable has beside it.
  ASSERT_FALSE(fs::exists(*folder / "NimbrelSignatures.so"));
  component("component=validation\n");
  TempDir dir;
  const std::string unsignedPath = dir / "unsigned.yxp";
  SignedPackageBuilder().add("extension.kxi", "<x/>").writeZip(unsignedPath);
  platform::SpawnResult result = runNimbrel(executable, {"1", "0", "My Ext", unsignedPath});
  EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
  EXPECT_EQ(lines(result.output),
            (std::vector<std::string>{"0", "1", "1", "My Ext", "0", "", "none",
                                      "My Ext: the package is not signed."}));

  const TestCertificate signer =
      TestCertificate::selfSigned({"Signer", "Vesko Test", false, -1, 365, true});
  const std::string signedPath = dir / "signed.yxp";
  SignedPackageBuilder().add("extension.kxi", "<x/>").signer(signer).writeZip(signedPath);
  // This self-signed package needs the module. Failing to load it makes the verdict invalid and
  // sets the first text to 1.
  result = runNimbrel(executable, {"1", "0", "My Ext", signedPath});
  EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
  const std::vector<std::string> answer = lines(result.output);
  ASSERT_EQ(answer.size(), 8u) << result.output;
  EXPECT_EQ(std::vector<std::string>(answer.begin(), answer.begin() + 7),
            (std::vector<std::string>{"1", "0", "1", "My Ext", "1", "", "invalid"}));
  // rfind(prefix, 0) == 0 means the message starts with the prefix. The folder is canonicalised
  // because the message names the module's resolved path, and the loader's reason after "(" is
  // left unchecked.
  EXPECT_EQ(answer[7].rfind("My Ext: the signature can't be checked: the module " +
                                (fs::canonical(folder->path()) / "NimbrelSignatures.so").string() +
                                " can't be loaded (",
                            0),
            0u)
      << answer[7];
}

TEST_F(NimbrelCopyTest, ARequestThatCannotBeReadEndsWithItsReason) {
  component("component=script\ndeliver=echo\n");
  // The first literal is split so "\0" and the next "0" are not read as one octal escape, and the
  // s suffix keeps the zero bytes. "My" lacks its closing zero, so the request breaks off. The
  // last input is 64 MiB plus one byte.
  const struct {
    const char* what;
    std::string input;
    std::vector<std::string> arguments;
    std::string reason;
  } cases[] = {
      {"a request that breaks off",
       "1\0"
       "0\0My"s,
       {},
       "Nimbrel: the validation request breaks off\n"},
      {"an empty request", "", {}, "Nimbrel: the validation request is empty\n"},
      {"a request on the command line",
       "",
       {"1", "0", "My Ext", "/p.yxp"},
       "Nimbrel: the request is read from standard input; arguments are not taken\n"},
      {"a request larger than the limit",
       std::string((64u << 20) + 1, 'n'),
       {},
       "Nimbrel: the validation request is larger than 64 MB\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::SpawnResult result = runNimbrelWith(executable, c.input, c.arguments);
    // Each unreadable request ends with 250, prints nothing on standard output, and writes exactly
    // its reason line to standard error.
    EXPECT_EQ(result.exitCode, 250);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errorOutput, c.reason);
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
