/*
 * Builds a SignedCheck that loads the signature module at the first signed content and then runs
 * the module's exported check. The module is looked up once per process, and a failure is kept as
 * a problem string, so each later check reports the same reason. The trust store is made by the
 * module at the first check that reaches it, shared by every copy of the returned function, and
 * freed through the module when the last copy goes.
 */
#include "validator/SignatureModule.h"

#include <memory>
#include <utility>

#include "platform/os/DynamicLibrary.h"

namespace nimbrel {

namespace {

// The module, once loaded, stays: the libraries it brings keep handlers
// of their own until the process ends.
struct Module {
  platform::DynamicLibrary library;
  module::TrustNew trustNew = nullptr;
  module::TrustFree trustFree = nullptr;
  module::Check check = nullptr;
  std::string problem;
};

const Module& loadModule(const std::string& file) {
  // A function-local static: the lambda runs once, at the first call, and every call returns the
  // module it made, which is never deleted.
  static const Module* loaded = [&file] {
    auto* found = new Module;
    platform::DynamicLibrary* library = &found->library;
    if (!library->open(file)) {
      found->problem = library->error();
      return found;
    }
    found->trustNew = reinterpret_cast<module::TrustNew>(library->symbol(module::kTrustNew));
    found->trustFree = reinterpret_cast<module::TrustFree>(library->symbol(module::kTrustFree));
    found->check = reinterpret_cast<module::Check>(library->symbol(module::kCheck));
    // All three exports are required; if any one is missing, the module can't be used and this is
    // the reason given.
    if (!found->trustNew || !found->trustFree || !found->check)
      found->problem = "it lacks the functions of the check";
    return found;
  }();
  return *loaded;
}

// The trust store a validator reads at its first signed content.
struct Trust {
  const Module* module = nullptr;
  void* store = nullptr;
  ~Trust() {
    if (store) module->trustFree(store);
  }
};

}  // namespace

SignatureValidator::SignedCheck loadedSignedCheck(const std::string& moduleFile,
                                                  const std::string& trustStoreFolder) {
  auto trust = std::make_shared<Trust>();
  return [trust, moduleFile, trustStoreFolder](SignedContent& content, const std::string& xml) {
    SignatureVerdict verdict;
    verdict.isSigned = true;
    const Module& found = loadModule(moduleFile);
    if (!found.problem.empty())
      return SignatureVerdict::invalid("the signature can't be checked: the module " + moduleFile +
                                           " can't be loaded (" + found.problem + ")",
                                       std::move(verdict));
    // The store is created at the first check that reaches a loaded module, so a failed load never
    // calls into the module.
    if (!trust->store) {
      trust->module = &found;
      trust->store = found.trustNew(trustStoreFolder);
    }
    found.check(trust->store, content, xml, SignatureValidator::kDefaultMaxContentBytes, verdict);
    return verdict;
  };
}

}  // namespace nimbrel
