#pragma once

#include <cstdint>
#include <string>

#include "validator/SignatureValidator.h"

namespace nimbrel {

// The check of a signed content with the signature file's text: the
// signature must verify and cover every file but the signature file; the
// signer's chain is judged against the trust store.
SignatureVerdict checkSigned(SignedContent& content, const std::string& xml,
                             const TrustStore& trust, uint64_t maxContentBytes);
}  // namespace nimbrel
