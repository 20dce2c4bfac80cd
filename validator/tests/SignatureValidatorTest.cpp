/*
 * Checks SignatureValidator's verdicts on zip packages and unpacked folders, how TrustStore loads
 * roots, and how ValidationRequest::answer lays out its reply. SetUpTestSuite makes the Pki of
 * test certificates once for the whole suite. Before each test, SetUp adds its root to a fresh
 * TrustStore. checkZip or checkFolder then write a SignedPackageBuilder into the test's TempDir
 * and validate it against that store. Most tests run a table of cases, each naming one fault and
 * the status, certificate type or message text it must produce.
 */
#include "validator/SignatureValidator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempDir.h"
#include "testsupport/signing/SignedPackageBuilder.h"
#include "testsupport/signing/TestCertificate.h"
#include "validator/TrustStore.h"
#include "validator/ValidationRequest.h"

namespace {
namespace PLEXAR_UNITY_ID {

using nimbrel::SignatureValidator;
using nimbrel::SignatureVerdict;
using nimbrel::TrustStore;
using nimbrel::ValidationRequest;
using testsupport::SignedPackageBuilder;
using testsupport::TestCertificate;
using Status = SignatureVerdict::Status;

// One PKI for the whole suite: a trusted root and the signers below it,
// an untrusted root, a self-signed signer.
struct Pki {
  // Most certificates chain to root. otherSigner leads to otherRoot, which SetUp's store does not
  // hold, and makerLookalike repeats signer's names on a self-signed certificate. notForSigning
  // differs from signer only in its last flag, and serverSigner and noPurpose pass a purpose
  // argument, serverAuth or empty.
  Pki()
      : root(TestCertificate::selfSigned({"Test Root", "Vesko Roots", true, -10, 3650, true})),
        signer(TestCertificate::issuedBy(root, {"Signer", "Vesko Test", false, -1, 365, true})),
        expired(
            TestCertificate::issuedBy(root, {"Old Signer", "Vesko Test", false, -30, -1, true})),
        notForSigning(
            TestCertificate::issuedBy(root, {"Cipher", "Vesko Test", false, -1, 365, false})),
        otherRoot(TestCertificate::selfSigned({"Other Root", "", true, -10, 3650, true})),
        otherSigner(
            TestCertificate::issuedBy(otherRoot, {"Stranger", "Elsewhere", false, -1, 365, true})),
        selfSigned(TestCertificate::selfSigned({"Lone Signer", "", false, -1, 365, true})),
        makerLookalike(TestCertificate::selfSigned({"Signer", "Vesko Test", false, -1, 365, true})),
        serverSigner(TestCertificate::issuedBy(
            root, {"Web Server", "Vesko Test", false, -1, 365, true}, "serverAuth")),
        noPurpose(
            TestCertificate::issuedBy(root, {"Plain", "Vesko Test", false, -1, 365, true}, "")) {}

  TestCertificate root;
  TestCertificate signer;
  TestCertificate expired;
  TestCertificate notForSigning;
  TestCertificate otherRoot;
  TestCertificate otherSigner;
  TestCertificate selfSigned;
  TestCertificate makerLookalike;
  TestCertificate serverSigner;
  TestCertificate noPurpose;
};

class SignatureValidatorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pki = new Pki; }
  static void TearDownTestSuite() {
    delete pki;
    pki = nullptr;
  }
  // addPem returns how many certificates it added, and the root's PEM holds exactly one.
  void SetUp() override { ASSERT_EQ(trust.addPem(pki->root.pem()), 1u); }

  // A package of a few entries, signed by the trusted signer.
  static SignedPackageBuilder package() {
    // Three entries, one with a space and an ampersand in its name; each case adds its single
    // fault to this base by chaining builder calls.
    SignedPackageBuilder builder;
    builder.add("extension.kxi", "<quillory-extension/>")
        .add("content/tool.js", std::string(5000, 'j'), true)
        .add("content/my file & more.htm", "<html/>");
    builder.signer(pki->signer);
    return builder;
  }

  SignatureVerdict checkZip(const SignedPackageBuilder& builder) {
    // ++count gives each written package its own path (p1.yxp, p2.yxp and so on), so cases within
    // one test never overwrite each other.
    const std::string path = dir / ("p" + std::to_string(++count) + ".yxp");
    builder.writeZip(path);
    return SignatureValidator(trust).checkPackage(path);
  }
  SignatureVerdict checkFolder(const SignedPackageBuilder& builder) {
    const std::string path = dir / ("b" + std::to_string(++count));
    builder.writeFolder(path);
    return SignatureValidator(trust).checkFolder(path);
  }

  static Pki* pki;
  TrustStore trust;
  TempDir dir;
  int count = 0;
};

Pki* SignatureValidatorTest::pki = nullptr;

// Ends every text with a bar, so {"a", "b"} gives "a|b|"; it is used only for failure output.
std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += text + "|";
  return all;
}

TEST_F(SignatureValidatorTest, PackagesAreJudgedByTheirSignature) {
  struct Case {
    const char* what;
    std::function<SignedPackageBuilder()> build;
    Status status;
    std::string certificateType;
    std::string message;  // a part of the first message
  };
  // An empty message means the verdict must carry no messages at all. Faults in content, structure
  // or the signature itself give kInvalid with type "invalid". Doubts about the signer give
  // kWarning, except a certificate that may not sign, which is invalid.
  const std::vector<Case> cases = {
      {"signed by a trusted signer", [] { return package(); }, Status::kValid, "trusted", ""},
      {"a tampered entry",
       [] { return package().tamper("content/tool.js", std::string(5000, 'k')); }, Status::kInvalid,
       "invalid", "\"content/tool.js\" does not match"},
      {"an extra unsigned file", [] { return package().addUnsigned("content/extra.js", "evil()"); },
       Status::kInvalid, "invalid", "\"content/extra.js\" is not covered"},
      {"a reference to a missing entry",
       [] { return package().reference("content/missing.js", "x"); }, Status::kInvalid, "invalid",
       "names no entry"},
      {"an entry canonicalised before its digest",
       [] {
         // Both transform cases expect kInvalid: a reference whose digest is taken over
         // transformed content is refused.
         return package().transform("extension.kxi", "http://www.w3.org/2001/10/xml-exc-c14n#");
       },
       Status::kInvalid, "invalid", "\"extension.kxi\" transforms it"},
      {"an entry decoded before its digest",
       [] {
         return package().transform("content/tool.js", "http://www.w3.org/2000/09/xmldsig#base64");
       },
       Status::kInvalid, "invalid", "\"content/tool.js\" transforms it"},
      {"a reference that leaves the package",
       [] { return package().reference("../outside.txt", "x"); }, Status::kInvalid, "invalid",
       "\"../outside.txt\" leaves the package"},
      {"an absolute reference", [] { return package().reference("file:///etc/passwd", "x"); },
       Status::kInvalid, "invalid", "leaves the package"},
      {"a name held twice", [] { return package().add("content/tool.js", "again"); },
       Status::kInvalid, "invalid", "\"content/tool.js\" appears more than once"},
      {"an entry that climbs out", [] { return package().add("../evil.js", "x"); },
       Status::kInvalid, "invalid", "\"../evil.js\" is not allowed"},
      {"a backslash in a name", [] { return package().add("content\\evil.js", "x"); },
       Status::kInvalid, "invalid", "is not allowed"},
      {"unsigned",
       [] {
         // Built without a signer: an unsigned package is a warning with type "none", not invalid.
         SignedPackageBuilder builder;
         builder.add("extension.kxi", "<quillory-extension/>");
         return builder;
       },
       Status::kWarning, "none", "not signed"},
      {"a self-signed signer", [] { return package().signer(pki->selfSigned); }, Status::kWarning,
       "self-signed", "self-signed"},
      {"an expired signer", [] { return package().signer(pki->expired); }, Status::kWarning,
       "expired", "has expired"},
      {"a signer of an untrusted root",
       [] { return package().signer(pki->otherSigner, {pki->otherRoot}); }, Status::kWarning,
       "untrusted", "does not lead to a trusted root"},
      {"a self-made certificate with the maker's name",
       [] { return package().signer(pki->makerLookalike); }, Status::kWarning, "self-signed",
       "nothing confirms who made it (it names \"Vesko Test\")"},
      {"a signer for web servers only", [] { return package().signer(pki->serverSigner); },
       Status::kWarning, "untrusted", "not meant for code signing"},
      {"a signer that names no purpose", [] { return package().signer(pki->noPurpose); },
       Status::kWarning, "untrusted", "not meant for code signing"},
      {"a signature made with another key", [] { return package().signingKey(pki->otherSigner); },
       Status::kInvalid, "invalid", "signature value does not verify"},
      {"a certificate that may not sign", [] { return package().signer(pki->notForSigning); },
       Status::kInvalid, "invalid", "not for signing"},
      {"a compressed mimetype", [] { return package().compressMimetype(); }, Status::kInvalid,
       "invalid", "\"mimetype\" entry is compressed"},
      {"the mimetype not first", [] { return package().mimetypeLast(); }, Status::kInvalid,
       "invalid", "does not start with its \"mimetype\""},
      {"no mimetype", [] { return package().withoutMimetype(); }, Status::kInvalid, "invalid",
       "does not start with its \"mimetype\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes a fresh zip through checkZip and validates it against the suite's trusted
    // root.
    const SignatureVerdict verdict = checkZip(c.build());
    EXPECT_EQ(verdict.status, c.status) << joined(verdict.messages);
    EXPECT_EQ(verdict.certificateType, c.certificateType);
    if (c.message.empty()) {
      EXPECT_TRUE(verdict.messages.empty()) << joined(verdict.messages);
    } else {
      // ASSERT ends the loop here, since front() on an empty vector is undefined.
      ASSERT_FALSE(verdict.messages.empty());
      EXPECT_NE(verdict.messages.front().find(c.message), std::string::npos)
          << verdict.messages.front();
    }
  }
}

TEST_F(SignatureValidatorTest, ASignedPackageNamesItsPublisher) {
  SignatureVerdict verdict = checkZip(package());
  // The publisher comes from the signer's certificate, here its organisation.
  EXPECT_TRUE(verdict.isSigned);
  EXPECT_EQ(verdict.publisher, "Vesko Test");
  // Without an organisation the common name speaks.
  verdict = checkZip(package().signer(pki->selfSigned));
  EXPECT_EQ(verdict.publisher, "Lone Signer");
  // A package built without a signer is not signed and names no publisher.
  verdict = checkZip(SignedPackageBuilder().add("a.txt", "a"));
  EXPECT_FALSE(verdict.isSigned);
  EXPECT_EQ(verdict.publisher, "");
}

TEST_F(SignatureValidatorTest, UnpackedBundlesAreCheckedLikePackages) {
  // Folders get the same checks: a clean bundle is valid, and an extra unsigned file or a changed
  // entry makes it invalid.
  EXPECT_EQ(checkFolder(package()).status, Status::kValid);
  SignatureVerdict verdict = checkFolder(package().addUnsigned("WBXS/extra.js", "x"));
  EXPECT_EQ(verdict.status, Status::kInvalid);
  verdict = checkFolder(package().tamper("extension.kxi", "<changed/>"));
  EXPECT_EQ(verdict.status, Status::kInvalid);

  // A link in the folder is not signed content, wherever it points.
  const std::string folder = dir / "linked";
  package().writeFolder(folder);
  // The link points at a signed entry inside the same folder, yet the verdict is invalid and names
  // the link's own path.
  std::filesystem::create_symlink(folder + "/extension.kxi", folder + "/content/link.kxi");
  verdict = SignatureValidator(trust).checkFolder(folder);
  EXPECT_EQ(verdict.status, Status::kInvalid);
  ASSERT_FALSE(verdict.messages.empty());
  EXPECT_NE(verdict.messages.front().find("content/link.kxi"), std::string::npos);
}

TEST_F(SignatureValidatorTest, BrokenSignatureFilesAreInvalid) {
  // Each XML is written unsigned as META-INF/signatures.xml: unparsable, holding no signature,
  // carrying a DOCTYPE with an entity, or holding two Signature elements.
  const std::vector<std::pair<const char*, std::string>> files = {
      {"not XML", "<signatures><Signature"},
      {"no signature", "<signatures/>"},
      {"a document type", "<!DOCTYPE s [<!ENTITY a \"aaaa\">]><signatures>&a;</signatures>"},
      {"two signatures",
       "<s><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/>"
       "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/></s>"},
  };
  for (const auto& [what, xml] : files) {
    SCOPED_TRACE(what);
    SignedPackageBuilder builder;
    builder.add("a.txt", "a").addUnsigned("META-INF/signatures.xml", xml);
    const SignatureVerdict verdict = checkZip(builder);
    EXPECT_EQ(verdict.status, Status::kInvalid);
    // The signature file being present counts as signed even when it can't be used.
    EXPECT_TRUE(verdict.isSigned);
  }
}

TEST_F(SignatureValidatorTest, ReadingStopsAtTheContentLimit) {
  const std::string path = dir / "big.yxp";
  package().add("content/big.bin", std::string(1 << 20, 'b'), true).writeZip(path);
  EXPECT_EQ(SignatureValidator(trust).checkPackage(path).status, Status::kValid);
  // With the default limit the 1 MiB entry passes; a limit of 1 << 16 = 65,536 bytes, below the
  // entry's 1,048,576, makes the same package invalid.
  const SignatureVerdict verdict = SignatureValidator(trust, 1 << 16).checkPackage(path);
  EXPECT_EQ(verdict.status, Status::kInvalid);
}

TEST_F(SignatureValidatorTest, FilesThatAreNoPackagesAreInvalid) {
  TempDir::write(dir / "text.yxp", "not a zip at all");
  // checkPath on a file that is not a zip and on a missing path both give an invalid verdict
  // rather than throwing.
  for (const std::string& path : {dir / "text.yxp", dir / "missing.yxp"}) {
    const SignatureVerdict verdict = SignatureValidator(trust).checkPath(path);
    EXPECT_EQ(verdict.status, Status::kInvalid) << path;
    EXPECT_EQ(verdict.certificateType, "invalid");
  }
}

TEST_F(SignatureValidatorTest, TheAnswerHasFourTextsPerPackageAndTheMessagesLast) {
  const std::string valid = dir / "valid.yxp";
  const std::string plain = dir / "plain.yxp";
  const std::string tampered = dir / "tampered.yxp";
  package().writeZip(valid);
  SignedPackageBuilder().add("a.txt", "a").writeZip(plain);
  package().tamper("extension.kxi", "<x/>").writeZip(tampered);
  const std::string bundle = dir / "bundle";
  package().writeFolder(bundle);
  const SignatureValidator validator(trust);

  struct Case {
    const char* what;
    std::vector<std::string> request;
    std::vector<std::string> answer;
  };
  // In a request the second text is the kind: 0 for a package, 1 for bundles, 7 for none known.
  // Then come the name and the path, or pairs of id and folder for bundles. In the answer the
  // first text is 1 on an invalid package or a failed request, the second 1 on a warning, the
  // third the package count. After these come four texts per package and then the messages. The
  // 300-character name keeps its first 98 and last 99 characters around one ellipsis in the
  // message.
  const std::vector<Case> cases = {
      {"a valid package",
       {"1", "0", "My Ext", valid},
       {"0", "0", "1", "My Ext", "1", "Vesko Test", "trusted"}},
      {"an unsigned package",
       {"1", "0", "My Ext", plain},
       {"0", "1", "1", "My Ext", "0", "", "none", "My Ext: the package is not signed."}},
      {"bundles, one of them unsigned",
       {"0", "1", "My Ext", "com.vesko.a", bundle, "com.vesko.b", plain},
       {"0", "1", "2", "com.vesko.a", "1", "Vesko Test", "trusted", "com.vesko.b", "0", "", "none",
        "com.vesko.b: the package is not signed."}},
      {"a name with line ends",
       {"1", "0", "two\nlines\r", valid},
       {"0", "0", "1", "two lines ", "1", "Vesko Test", "trusted"}},
      // The sentence is for a person: the name is cut there, not in the four texts.
      {"a long name",
       {"1", "0", "A" + std::string(298, 'n') + "Z", plain},
       {"0", "1", "1", "A" + std::string(298, 'n') + "Z", "0", "", "none",
        "A" + std::string(97, 'n') + "\u2026" + std::string(98, 'n') +
            "Z: the package is not signed."}},
      {"an incomplete request",
       {"1", "0", "My Ext"},
       {"1", "0", "0", "Nimbrel: the validation request is incomplete."}},
      {"a bundle without its folder",
       {"1", "1", "My Ext", "com.vesko.a"},
       {"1", "0", "0", "Nimbrel: the validation request has a bundle without its folder."}},
      {"an unknown kind",
       {"1", "7", "My Ext", valid},
       {"1", "0", "0", "Nimbrel: the validation request is of an unknown kind."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ValidationRequest::answer(c.request, validator), c.answer);
  }

  // The tampered case is checked apart because only the start of its message is fixed.
  const std::vector<std::string> answer =
      ValidationRequest::answer({"1", "0", "My Ext", tampered}, validator);
  // Seven fixed texts and one message.
  ASSERT_EQ(answer.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(answer.begin(), answer.begin() + 7),
            (std::vector<std::string>{"1", "0", "1", "My Ext", "1", "Vesko Test", "invalid"}));
  EXPECT_EQ(answer[7].rfind("My Ext: the entry \"extension.kxi\" does not match", 0), 0u)
      << answer[7];
}

TEST_F(SignatureValidatorTest, TheTrustStoreReadsEveryCertificateOfItsFolder) {
  const std::string folder = dir / "TrustStore";
  std::filesystem::create_directories(folder);
  TempDir::write(folder + "/roots.pem", pki->root.pem() + pki->otherRoot.pem());
  TempDir::write(folder + "/notes.txt", "no certificates here");
  // Both roots in roots.pem are read and notes.txt adds none; a missing folder gives an empty
  // store rather than an error.
  EXPECT_EQ(TrustStore::fromFolder(folder).size(), 2u);
  EXPECT_EQ(TrustStore::fromFolder(dir / "missing").size(), 0u);
}

// The system's store is what OpenSSL's default paths name; SSL_CERT_FILE and
// SSL_CERT_DIR move it, here to a store of the test's own.
TEST_F(SignatureValidatorTest, TheSystemStoreAndTheProgramsFolderBothHoldRoots) {
  const std::string systemFile = dir / "system-roots.pem";
  const std::string systemFolder = dir / "system-certs";
  const std::string ownFolder = dir / "TrustStore";
  std::filesystem::create_directories(systemFolder);
  std::filesystem::create_directories(ownFolder);
  // The system store gets otherRoot and the program's folder gets root, so path needs the system
  // store and makerPath needs the folder.
  TempDir::write(systemFile, pki->otherRoot.pem());
  TempDir::write(ownFolder + "/maker.pem", pki->root.pem());
  const std::string path = dir / "stranger.yxp";
  package().signer(pki->otherSigner, {pki->otherRoot}).writeZip(path);
  const std::string makerPath = dir / "maker.yxp";
  package().writeZip(makerPath);

  {
    testsupport::ScopedEnvironment system(
        {{"SSL_CERT_FILE", systemFile.c_str()}, {"SSL_CERT_DIR", systemFolder.c_str()}});
    // systemAndFolder joins both sources in one store, so both packages are trusted.
    const TrustStore both = TrustStore::systemAndFolder(ownFolder);
    EXPECT_EQ(SignatureValidator(both).checkPackage(path).certificateType, "trusted");
    EXPECT_EQ(SignatureValidator(both).checkPackage(makerPath).certificateType, "trusted");
    // The system's file is read once for the store, at its first check: the
    // later checks of a run find its roots without reading it again.
    std::filesystem::rename(systemFile, systemFile + ".gone");
    EXPECT_EQ(SignatureValidator(both).checkPackage(path).certificateType, "trusted");
    // A store built now reads the system file afresh, finds it gone and rates the same package
    // untrusted.
    EXPECT_EQ(SignatureValidator(TrustStore::systemAndFolder(ownFolder))
                  .checkPackage(path)
                  .certificateType,
              "untrusted");
    std::filesystem::rename(systemFile + ".gone", systemFile);
    // Only the folder: the system's root is not one of them.
    const TrustStore own = TrustStore::fromFolder(ownFolder);
    // fromFolder leaves the system's store out, so otherRoot's signer is untrusted.
    EXPECT_EQ(SignatureValidator(own).checkPackage(path).certificateType, "untrusted");
  }
  {
    const std::string empty = dir / "empty.pem";
    TempDir::write(empty, "");
    // An empty SSL_CERT_FILE and an empty SSL_CERT_DIR give the system no roots, and the folder's
    // root does not cover otherSigner.
    testsupport::ScopedEnvironment none(
        {{"SSL_CERT_FILE", empty.c_str()}, {"SSL_CERT_DIR", systemFolder.c_str()}});
    const SignatureVerdict verdict =
        SignatureValidator(TrustStore::systemAndFolder(ownFolder)).checkPackage(path);
    EXPECT_EQ(verdict.certificateType, "untrusted");
    ASSERT_FALSE(verdict.messages.empty());
    EXPECT_NE(verdict.messages.front().find("does not lead to a trusted root"), std::string::npos);
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
