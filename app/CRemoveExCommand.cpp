/*
 * Removes one extension from one host product, and holds the shared steps for commands built on
 * it. parseArguments stores the product, description file, version and time-out. Run finds the
 * engine, the product and the extension, applies the given operation and maps its result to the
 * reply status. MatchProduct and ReadTimeOut are static, so the install command reuses them.
 */
#include "app/CRemoveExCommand.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "app/CTAMBFrontController.h"
#include "app/IEngine.h"
#include "engine/CZorbPlexar.h"
#include "foundation/CZorbPath.h"
#include "foundation/CZorbVersionNumber.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/os/Utf.h"
#include "platform/tamb/MovieWire.h"
#include "products/CZorbProduct.h"

namespace {

using logging::Log;

}  // namespace

bool CRemoveExCommand::parseArguments() {
  m_productName.Empty();
  m_secondText.Empty();
  m_descriptionFileName.Empty();
  m_version.Empty();
  const tamb::wire::ActCall call = tamb::wire::ActCall::read(argumentFields());
  if (!call.wellFormed) {
    Log(Logger::kError, "Remove Extensions: arguments not correct", __LINE__);
    return false;
  }
  m_productName = FromUtf8(call.product);
  m_secondText = FromUtf8(call.unused);
  m_descriptionFileName = FromUtf8(call.descriptionFile);
  m_version = FromUtf8(call.version);
  m_timeOut = ReadTimeOut(call.timeout, "RemoveExtension");
  return true;
}

int32_t CRemoveExCommand::ReadTimeOut(const std::string& text, const char* operation) {
  errno = 0;
  // Trailing letters are ignored, so "30s" reads as 30; text with no leading digits reads as 0.
  long value = std::strtol(text.c_str(), nullptr, 10);
  // Out of range counts as no value, as letters do.
  if (errno == ERANGE || value > INT32_MAX || value < INT32_MIN) value = 0;
  // Any zero falls through to the logged default: a zero that was sent, an unreadable text, or an
  // out-of-range value such as "9999999999".
  if (value != 0) return static_cast<int32_t>(value);
  Logger::write(Logger::kDebug,
                std::string(operation) + ": receive unknown timeout value. value=" + text, __FILE__,
                __LINE__);
  return kHostQuitSeconds;
}

void CRemoveExCommand::SetResponse(Result result, bool unchanged) const {
  tamb::wire::ActReply reply;
  // The enum value is sent as its number, so kNotFound goes out as "1".
  reply.status = std::to_string(static_cast<int>(result));
  reply.unchanged = unchanged;
  sendReply(reply.fields());
}

CZorbProduct* CRemoveExCommand::MatchProduct(CZorbPlexar& engine) const {
  return MatchProduct(engine, m_productName);
}

CZorbProduct* CRemoveExCommand::MatchProduct(CZorbPlexar& engine, const CString& wanted) {
  // Walks from the last registered product, so of two with the same name the later one wins.
  for (auto it = engine.Products().rbegin(); it != engine.Products().rend(); ++it) {
    CZorbProduct* product = *it;
    if (product == nullptr || !product->IsInstalled() || !product->IsSupported()) continue;
    CString name;
    product->GetName(name);
    if (name.CompareNoCase(u"Emberly 4") == 0 || name.CompareNoCase(u"Emberly 3") == 0) continue;
    // Unlike the exclusions above, this match is case-sensitive.
    if (name.Compare(wanted) == 0) return product;
  }
  return nullptr;
}

void CRemoveExCommand::Run(const Words& words, const Operation& operation) {
  IEngine* manager = CTAMBFrontController::m_manager;
  CZorbPlexar* engine = manager != nullptr ? manager->GetMutablePlexar() : nullptr;
  if (engine == nullptr) {
    Log(Logger::kError, words.failed, __LINE__);
    SetResponse(kFailed);
    return;
  }
  CZorbProduct* product = MatchProduct(*engine);
  // The version is parsed before the product check and is used only for the extension lookup.
  const CZorbVersionNumber version(m_version.Get());
  if (product == nullptr) {
    Log(Logger::kError, words.productNotFound, __LINE__);
    SetResponse(kNotFound);
    return;
  }
  CZorbExtension* extension =
      engine->GetExtensionByName(product, CZorbPath(m_descriptionFileName), version);
  if (extension == nullptr) {
    // Only a missing extension, not a missing product, raises the engine's alert.
    engine->AlertExtensionNotExited(m_descriptionFileName);
    Log(Logger::kError, words.extensionNotFound, __LINE__);
    SetResponse(kNotFound);
    return;
  }
  const int result = operation(*engine, product, extension);
  // kAlreadySo is 1, which would otherwise fall into the failure branch, so it is tested first and
  // answers done with the unchanged flag.
  if (result == kAlreadySo) {
    SetResponse(kDone, true);
    return;
  }
  if (result != 0) {
    Log(words.failedIsError ? Logger::kError : Logger::kDebug, words.failed, __LINE__);
    // The failure needs its own code: the product and extension were found.
    SetResponse(kFailed);
    return;
  }
  SetResponse(kDone);
}

void CRemoveExCommand::execute() {
  // failedIsError is false, so a failed removal is logged at debug level, not as an error.
  static const Words words = {
      "Remove Extensions: Can not find the product based on the product name",
      "Remove Extensions: Can not find the extension", "Remove extension failed", false};
  // The lambda captures this to pass the parsed time-out into the uninstall request.
  Run(words, [this](CZorbPlexar& engine, CZorbProduct* product, CZorbExtension* extension) {
    const int result =
        engine.UninstallExtension(product, extension, UninstallRequest{.timeOut = m_timeOut});
    if (result == 0) Log(Logger::kDebug, "Remove extension successful", __LINE__);
    return result;
  });
}
