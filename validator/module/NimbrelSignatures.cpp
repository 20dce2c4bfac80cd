// The signature check that needs the XML-signature and crypto libraries,
// as a module Nimbrel loads at the first signed content it meets (see
// validator/SignatureModule.h).
#include "validator/SignatureModule.h"
#include "validator/SignedCheck.h"
#include "validator/TrustStore.h"

extern "C" {

[[gnu::visibility("default")]] void* nimbrel_signatures_trust_new(const std::string& folder) {
  return new nimbrel::TrustStore(nimbrel::TrustStore::systemAndFolder(folder));
}

[[gnu::visibility("default")]] void nimbrel_signatures_trust_free(void* trust) {
  delete static_cast<nimbrel::TrustStore*>(trust);
}

[[gnu::visibility("default")]] void nimbrel_signatures_check(void* trust,
                                                             nimbrel::SignedContent& content,
                                                             const std::string& xml,
                                                             uint64_t maxContentBytes,
                                                             nimbrel::SignatureVerdict& verdict) {
  verdict = nimbrel::checkSigned(content, xml, *static_cast<const nimbrel::TrustStore*>(trust),
                                 maxContentBytes);
}
}

// The signatures the loader expects.
static_assert(std::is_same_v<decltype(&nimbrel_signatures_trust_new), nimbrel::module::TrustNew>);
static_assert(std::is_same_v<decltype(&nimbrel_signatures_trust_free), nimbrel::module::TrustFree>);
static_assert(std::is_same_v<decltype(&nimbrel_signatures_check), nimbrel::module::Check>);
