/*
 * Judges signed content once its signature file's text is in hand. The XML signature must verify
 * and cover every file entry. The signer's key usage must allow signing, and the trust store must
 * accept its chain. Problems that leave the signature standing (untrusted root, wrong extended
 * usage, self-signed, out of date) add warnings, and the last of these that applies sets the
 * certificate type. The SignatureValidator constructor that takes a store captures it by
 * reference, so the store must outlive that validator.
 */
#include "validator/SignedCheck.h"

#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "validator/TrustStore.h"
#include "validator/XmlSignatureVerifier.h"

namespace nimbrel {

namespace {

std::string subjectEntry(X509* certificate, int nid) {
  X509_NAME* subject = X509_get_subject_name(certificate);
  // A subject with no entry of that kind, or an entry whose text can't be turned into UTF-8, gives
  // an empty string.
  const int index = X509_NAME_get_index_by_NID(subject, nid, -1);
  if (index < 0) return {};
  ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, data);
  if (length < 0) return {};
  std::string text(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length));
  OPENSSL_free(utf8);
  return text;
}

std::string publisherOf(X509* certificate) {
  std::string name = subjectEntry(certificate, NID_organizationName);
  // Uses the organisation if there is one, otherwise the common name, otherwise an empty string.
  if (name.empty()) name = subjectEntry(certificate, NID_commonName);
  return name;
}

bool maySign(X509* certificate) {
  // Without the extension any use is allowed.
  const uint32_t usage = X509_get_key_usage(certificate);
  // X509_get_key_usage returns UINT32_MAX when the extension is absent; otherwise the
  // digital-signature bit or the non-repudiation bit must be set.
  return usage == UINT32_MAX || (usage & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) != 0;
}

}  // namespace

SignatureValidator::SignatureValidator(const TrustStore& trust, uint64_t maxContentBytes)
    : m_checkSigned([&trust, maxContentBytes](SignedContent& content, const std::string& xml) {
        return checkSigned(content, xml, trust, maxContentBytes);
      }) {}

SignatureVerdict checkSigned(SignedContent& content, const std::string& xml,
                             const TrustStore& trust, uint64_t maxContentBytes) {
  SignatureVerdict verdict;
  verdict.isSigned = true;
  const XmlSignatureResult result = XmlSignatureVerifier::verify(xml, content, maxContentBytes);
  // The publisher is filled in before the outcome is checked, so even an invalid verdict names who
  // the first certificate claims to be.
  if (!result.certificates.empty())
    verdict.publisher = publisherOf(result.certificates.front().get());
  if (result.outcome != XmlSignatureResult::Outcome::kVerified)
    return SignatureVerdict::invalid(result.problem, verdict);

  for (const std::string& name : content.names()) {
    // Folder entries (names ending in '/') and the signature file itself need no coverage.
    if (name.back() == '/' || name == SignatureValidator::kSignatureFileName) continue;
    if (!result.covered.count(name))
      return SignatureVerdict::invalid(
          "the entry " + SignatureVerdict::quoted(name) + " is not covered by the signature",
          verdict);
  }

  X509* signer = result.certificates.front().get();
  if (!maySign(signer))
    return SignatureVerdict::invalid("the signer's certificate is not for signing", verdict);
  std::vector<X509*> others;
  // Every certificate after the first is offered as an intermediate for building the chain.
  for (size_t i = 1; i < result.certificates.size(); ++i)
    others.push_back(result.certificates[i].get());
  const ChainVerdict chain = trust.verify(signer, others);
  if (!chain.valid)
    return SignatureVerdict::invalid(
        "the signer's certificate chain is not valid (" + chain.problem + ")", verdict);

  // Who the certificate claims to be, which nothing confirms unless it is
  // trusted.
  const std::string claim =
      verdict.publisher.empty() ? std::string() : " (it names \"" + verdict.publisher + "\")";
  verdict.certificateType = "trusted";
  // A self-signed signer gets its own message below, so the untrusted message is not added on top
  // of it.
  if (chain.untrusted && !chain.selfSigned) {
    verdict.certificateType = "untrusted";
    verdict.messages.push_back("the signer's certificate does not lead to a trusted root" + claim);
  }
  if (chain.notForCode) {
    verdict.certificateType = "untrusted";
    verdict.messages.push_back(
        "the signer's certificate is not meant for code signing (no code-signing extended key "
        "usage in its chain)");
  }
  if (chain.selfSigned) {
    verdict.certificateType = "self-signed";
    verdict.messages.push_back(
        "the signer's certificate is self-signed: nothing confirms who made it" + claim);
  }
  // The type is overwritten in this order, so the last one that applies wins. For example, an
  // expired self-signed signer is typed "expired" but carries both messages.
  if (chain.expired || chain.notYetValid) {
    verdict.certificateType = "expired";
    verdict.messages.push_back(chain.expired ? "a certificate of the signature has expired"
                                             : "a certificate of the signature is not valid yet");
  }
  // Any message makes the verdict a warning; with none, it is valid and typed "trusted".
  verdict.status = verdict.messages.empty() ? SignatureVerdict::Status::kValid
                                            : SignatureVerdict::Status::kWarning;
  return verdict;
}

}  // namespace nimbrel
