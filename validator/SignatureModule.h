#pragma once

#include <cstdint>
#include <string>

#include "validator/SignatureValidator.h"

namespace nimbrel {

// The same check from the module that holds the signature libraries,
// loaded at the first signed content: Nimbrel links none of them, so that
// an unsigned package costs no loading of them. The trust store is read
// from the folder at the first check and kept for the later ones.
SignatureValidator::SignedCheck loadedSignedCheck(const std::string& moduleFile,
                                                  const std::string& trustStoreFolder);

// The module's name beside Nimbrel, and what it exports (C names, C++
// arguments: the module is built with Nimbrel).
inline constexpr char kSignatureModuleFile[] = "NimbrelSignatures.so";
namespace module {
using TrustNew = void* (*)(const std::string& folder);
using TrustFree = void (*)(void* trust);
using Check = void (*)(void* trust, SignedContent& content, const std::string& xml,
                       uint64_t maxContentBytes, SignatureVerdict& verdict);
inline constexpr char kTrustNew[] = "nimbrel_signatures_trust_new";
inline constexpr char kTrustFree[] = "nimbrel_signatures_trust_free";
inline constexpr char kCheck[] = "nimbrel_signatures_check";
}  // namespace module

}  // namespace nimbrel
