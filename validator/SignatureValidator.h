#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pkg/IPkgFileSystem.h"
#include "validator/SignedContent.h"
#include "validator/TrustStore.h"

namespace nimbrel {

class PackageContent;

// What the check of one package or bundle found.
struct SignatureVerdict {
  enum class Status { kValid, kWarning, kInvalid };

  Status status = Status::kValid;
  bool isSigned = false;
  // The signer's organisation (or, without one, its common name).
  std::string publisher;
  // "trusted", "untrusted", "self-signed", "expired", "none" (unsigned) or
  // "invalid".
  std::string certificateType;
  // Each warning or reason, a sentence without the package's name.
  std::vector<std::string> messages;

  // The verdict made invalid for the reason given.
  static SignatureVerdict invalid(std::string reason, SignatureVerdict verdict) {
    verdict.status = Status::kInvalid;
    verdict.certificateType = "invalid";
    verdict.messages.push_back(std::move(reason));
    return verdict;
  }
  static SignatureVerdict invalid(std::string reason) {
    return invalid(std::move(reason), SignatureVerdict());
  }
  // A name as a message quotes it.
  static std::string quoted(const std::string& name) { return "\"" + name + "\""; }
};

// Checks the signatures of packages (zip files) and unpacked bundles
// (folders). The content must be sane (for a package: a stored "mimetype"
// entry first; for both: no name twice, none absolute, with "..", a
// backslash or a zero byte). Without "META-INF/signatures.xml" it is
// unsigned: valid with a warning. Otherwise its signature must verify, and
// cover every file but the signature file itself; a signer's certificate
// that leads to no root of the trust store, is self-signed or out of date
// gives a warning. Anything else makes it invalid.
class SignatureValidator {
 public:
  static constexpr const char* kSignatureFileName = "META-INF/signatures.xml";
  static constexpr uint64_t kDefaultMaxContentBytes = uint64_t{4} << 30;

  // The check of a signed content past its names, with the signature
  // file's text in hand: the signature, its coverage and its chain.
  using SignedCheck = std::function<SignatureVerdict(SignedContent&, const std::string& xml)>;

  // Checks signatures against the trust store (see SignedCheck.h).
  explicit SignatureValidator(const TrustStore& trust,
                              uint64_t maxContentBytes = kDefaultMaxContentBytes);
  explicit SignatureValidator(SignedCheck checkSigned);

  SignatureVerdict checkPackage(const std::string& path) const;
  SignatureVerdict checkPackage(std::shared_ptr<pkg::IPkgFSFile> file) const;
  SignatureVerdict checkFolder(const std::string& path) const;
  // A folder is checked as a bundle, anything else as a package.
  SignatureVerdict checkPath(const std::string& path) const;
  // The checks past the container's own: names, signature, coverage, chain.
  SignatureVerdict checkContent(SignedContent& content) const;

 private:
  SignatureVerdict checkOpened(const std::function<std::unique_ptr<PackageContent>()>& open) const;

  SignedCheck m_checkSigned;
};

}  // namespace nimbrel
