/*
 * Answers only the "Validate" request, and answers it in a later frame rather than inside the
 * caller's call. There a SignatureValidator is built from the signed-check module and the
 * trust-store folder the component holds, and the request texts are answered through
 * ValidationRequest::answer. The factory builds the component from its source.
 */
#include "validator/ValidationComponent.h"

#include "validator/SignatureModule.h"
#include "validator/SignatureValidator.h"
#include "validator/ValidationRequest.h"
#include "validator/ValidatorGateway.h"

namespace nimbrel {

ValidationComponent::ValidationComponent(std::string trustStoreFolder, std::string moduleFile)
    : m_trustStoreFolder(std::move(trustStoreFolder)), m_moduleFile(std::move(moduleFile)) {}

void ValidationComponent::onRequest(ulp::Script& script, const std::string& name,
                                    const std::vector<std::string>& texts) {
  if (name != kValidateRequest) return;
  // The check runs in a frame of its own, after Nimbrel's call returned.
  script.later([this, texts](ulp::Script& frame) {
    const SignatureValidator validator(loadedSignedCheck(m_moduleFile, m_trustStoreFolder));
    answerTexts(frame, kValidationResponse, ValidationRequest::answer(texts, validator));
  });
}

std::unique_ptr<ulp::Component> makeValidationComponent(const ulp::ComponentSource& source) {
  std::string folder = source.value("truststore", kTrustStoreFolder);
  // An empty or relative value is joined to source.folder with no separator added, so "TrustStore"
  // under "/opt/n/" becomes "/opt/n/TrustStore".
  if (folder.empty() || folder.front() != '/') folder = source.folder + folder;
  return std::make_unique<ValidationComponent>(std::move(folder),
                                               source.folder + kSignatureModuleFile);
}

}  // namespace nimbrel
