#include "app/CInstallExCommand.h"

#include <memory>
#include <optional>

#include "app/CRemoveExCommand.h"
#include "app/CTAMBFrontController.h"
#include "app/IEngine.h"
#include "engine/CZorbPlexar.h"
#include "engine/InstallRequest.h"
#include "engine/OperationResult.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionProduct.h"
#include "foundation/AppGlobals.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbPath.h"
#include "foundation/ExitStatus.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/os/Utf.h"
#include "products/CZorbProduct.h"

namespace {

constexpr size_t kArgumentCount = 4;

using logging::Log;

bool SameRequirement(const CZorbExtensionProduct& a, const CZorbExtensionProduct& b) {
  return a.m_name == b.m_name && a.m_version == b.m_version && a.m_maxVersion == b.m_maxVersion &&
         a.m_familyName == b.m_familyName && a.m_platform == b.m_platform;
}

std::vector<std::string> FailedReply() {
  tamb::wire::InstallReply reply;
  reply.status = tamb::reply::kFailed;
  return reply.fields();
}

}  // namespace

bool CInstallExCommand::parseArguments() {
  m_productName.Empty();
  m_packagePath.Empty();
  if (argumentCount() != kArgumentCount) {
    Log(Logger::kError, "Install Extensions: arguments not correct", __LINE__);
    return false;
  }
  m_productName = FromUtf8(argumentText(1));
  m_packagePath = FromUtf8(argumentText(2));
  m_timeOut = CRemoveExCommand::ReadTimeOut(argumentText(3), "InstallExtension");
  return true;
}

void CInstallExCommand::AppendFailed(std::vector<tamb::wire::InstallReply::Refusal>& list,
                                     const CString& name, const CString& version,
                                     const CString& maxVersion, int32_t platform, int32_t bit) {
  list.push_back({ToUtf8Lossy(name), ToUtf8Lossy(version), ToUtf8Lossy(maxVersion),
                  std::to_string(platform), std::to_string(bit)});
}

void CInstallExCommand::execute() {
  g_exitCode = exitstatus::kDone;
  auto fail = [this] {
    Log(Logger::kError, "Install extension failed, return null extension", __LINE__);
    sendReply(FailedReply());
  };
  IEngine* manager = CTAMBFrontController::m_manager;
  CZorbPlexar* engine = manager != nullptr ? manager->GetMutablePlexar() : nullptr;
  if (engine == nullptr) return fail();
  // The folders this person chooses during the install are the only ones
  // destinations may lead into besides the products' own.
  engine->ClearChosenFolders();

  CZorbProduct* matched = CRemoveExCommand::MatchProduct(*engine, m_productName);
  CZorbProduct* slot = matched;
  CString path;
  if (!CZorbOS::convertPath(std::u16string(m_packagePath.Get() ? m_packagePath.Get() : u"",
                                           static_cast<size_t>(m_packagePath.GetLength())),
                            path, true)) {
    Log(Logger::kError, "Install extension,  convert extension path failed", __LINE__);
    sendReply(FailedReply());
    return;
  }

  CZorbExtension* replaced = nullptr;
  int restart = 0;
  bool askLicence = true;
  bool accepted = true;
  bool mayRetry = true;
  CString chosenName;
  CZorbExtensionProduct record;
  CZorbExtension* cloned = nullptr;
  // A fresh install that asks the person what it needs, the licence once
  // for every product tried.
  InstallRequest request{.products = &slot,
                         .path = path,
                         .replaced = &replaced,
                         .restartFlags = &restart,
                         .askLicence = &askLicence,
                         .timeOut = m_timeOut,
                         .chosenRequirement = &record,
                         .primaryAccepted = &accepted,
                         .chosenProductName = &chosenName};
  InstallRequest first = request;
  first.clone = &cloned;
  first.mayRetry = &mayRetry;
  CZorbExtension* installed = engine->InstallExtension(first);
  // The description copy is the command's on every path.
  const std::unique_ptr<CZorbExtension> clone(cloned);
  std::vector<tamb::wire::InstallReply::Refusal> failed;

  // Another primary requirement of the description, or another host of its
  // family.
  auto attempt = [&](const CZorbExtensionProduct& element, const CString& host) {
    InstallRequest again = request;
    again.primaryRequirement = &element;
    again.primaryProductName = &host;
    return engine->InstallExtension(again);
  };
  if (!installed && mayRetry && clone &&
      (record.m_name.GetLength() || record.m_familyName.GetLength())) {
    if (record.m_name.GetLength())
      AppendFailed(failed, record.m_name, record.m_version, record.m_maxVersion, record.m_platform,
                   record.m_bit);
    for (CZorbXmlObject* child : clone->m_products.m_children) {
      const auto* element = dynamic_cast<const CZorbExtensionProduct*>(child);
      if (!element || !element->m_primary) continue;
      if (element->m_name.GetLength()) {
        if (SameRequirement(*element, record)) continue;
        installed = attempt(*element, CString());
        if (!installed)
          AppendFailed(failed, element->m_name, element->m_version, element->m_maxVersion,
                       element->m_platform, element->m_bit);
      } else {
        // A family: each of its hosts in turn, last registered first.
        const CZorbTypedVector<CZorbProduct*> products = engine->Products();
        bool walked = true;
        for (auto it = products.rbegin(); it != products.rend() && !installed; ++it) {
          CZorbProduct* product = *it;
          if (!product) continue;
          CString family, name, group;
          product->GetProductFamily(family);
          product->GetName(name);
          product->GetGroupName(group);
          if (name == chosenName) {
            AppendFailed(failed, family, element->m_version, element->m_maxVersion,
                         element->m_platform, element->m_bit);
            continue;
          }
          if (!family.GetLength() && !group.GetLength()) continue;
          installed = attempt(*element, name);
          if (installed || !accepted) {
            walked = false;
            break;
          }
          chosenName = name;
          AppendFailed(failed, family, element->m_version, element->m_maxVersion,
                       element->m_platform, element->m_bit);
        }
        if (!installed && walked) chosenName.Empty();
      }
      if (installed || !accepted) break;
    }
  }
  // What the attempts came to is the program's status, also when the
  // person declined the product offered.
  g_exitCode =
      ExitStatusOf(installed ? OperationResult::kDone : InstallFailure(request.newInstall));
  if (!installed) return fail();

  CString productName;
  if (slot && slot != matched)
    slot->GetName(productName);
  else if (matched)
    matched->GetName(productName);
  else
    productName = m_productName;
  tamb::wire::InstallReply reply;
  reply.product = ToUtf8Lossy(productName);
  reply.extension = ToUtf8Lossy(CZorbPath(installed->m_path).GetFileName());
  reply.refusals = std::move(failed);
  sendReply(reply.fields());
}
