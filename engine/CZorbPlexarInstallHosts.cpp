/*
 * Installs an extension and, when the first try fails but allows a retry, falls back to the
 * description's other primary requirements. The first call gets extra outputs, and each retry
 * copies the shared base request with another requirement and host. A requirement without a name
 * stands for a family, whose registered products are tried in turn. Each failed try adds a refusal
 * to the outcome, and the search ends at the first install or when the person declines.
 */
#include <memory>

#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionProduct.h"
#include "products/CZorbProduct.h"

namespace {

// Two requirements match when name, version range, family and platform agree; m_bit is not
// compared, though RefusalOf reports it.
bool SameRequirement(const CZorbExtensionProduct& a, const CZorbExtensionProduct& b) {
  return a.m_name == b.m_name && a.m_version == b.m_version && a.m_maxVersion == b.m_maxVersion &&
         a.m_familyName == b.m_familyName && a.m_platform == b.m_platform;
}

InstallRefusal RefusalOf(const CString& name, const CZorbExtensionProduct& requirement) {
  return {name, requirement.m_version, requirement.m_maxVersion, requirement.m_platform,
          requirement.m_bit};
}

}  // namespace

HostsInstall CZorbPlexar::InstallOnAnyHost(CZorbProduct*& product, const CString& path,
                                           int timeOut) {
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
  InstallRequest request{.products = &product,
                         .path = path,
                         .replaced = &replaced,
                         .restartFlags = &restart,
                         .askLicence = &askLicence,
                         .timeOut = timeOut,
                         .chosenRequirement = &record,
                         .primaryAccepted = &accepted,
                         .chosenProductName = &chosenName};
  // Only the first call is given clone and mayRetry; each retry copies request, which sets
  // neither.
  InstallRequest first = request;
  first.clone = &cloned;
  first.mayRetry = &mayRetry;
  HostsInstall outcome;
  CZorbExtension* installed = InstallExtension(first);
  // The description copy is this call's on every path.
  const std::unique_ptr<CZorbExtension> clone(cloned);
  std::vector<InstallRefusal>& failed = outcome.refusals;

  // Another primary requirement of the description, or another host of its
  // family.
  auto attempt = [&](const CZorbExtensionProduct& element, const CString& host) {
    InstallRequest again = request;
    again.primaryRequirement = &element;
    again.primaryProductName = &host;
    return InstallExtension(again);
  };
  // Retrying needs a copy of the description to walk and a first requirement with a name or a
  // family; otherwise the first call's result stands.
  if (!installed && mayRetry && clone &&
      (record.m_name.GetLength() || record.m_familyName.GetLength())) {
    if (record.m_name.GetLength()) failed.push_back(RefusalOf(record.m_name, record));
    for (CZorbXmlObject* child : clone->m_products.m_children) {
      const auto* element = dynamic_cast<const CZorbExtensionProduct*>(child);
      if (!element || !element->m_primary) continue;
      if (element->m_name.GetLength()) {
        // The requirement the first call already tried is skipped, not refused a second time.
        if (SameRequirement(*element, record)) continue;
        installed = attempt(*element, CString());
        if (!installed) failed.push_back(RefusalOf(element->m_name, *element));
      } else {
        // A family: each of its hosts in turn, last registered first.
        const CZorbTypedVector<CZorbProduct*> products = Products();
        bool walked = true;
        for (auto it = products.rbegin(); it != products.rend() && !installed; ++it) {
          CZorbProduct* host = *it;
          if (!host) continue;
          CString family, name, group;
          host->GetProductFamily(family);
          host->GetName(name);
          host->GetGroupName(group);
          // A host whose name equals chosenName, which every call shares through
          // chosenProductName, is counted as refused without another try.
          if (name == chosenName) {
            failed.push_back(RefusalOf(family, *element));
            continue;
          }
          if (!family.GetLength() && !group.GetLength()) continue;
          installed = attempt(*element, name);
          // Success or a declined product ends the walk early. walked stays true only when every
          // host was tried, and then chosenName is cleared after the loop. With products P1 and P2
          // registered in that order, P2 is tried first; if it fails, it becomes chosenName and P1
          // is tried next.
          if (installed || !accepted) {
            walked = false;
            break;
          }
          chosenName = name;
          failed.push_back(RefusalOf(family, *element));
        }
        if (!installed && walked) chosenName.Empty();
      }
      if (installed || !accepted) break;
    }
  }
  // What the attempts came to, also when the person declined the product
  // offered.
  outcome.installed = installed;
  // A failed install takes the failure InstallFailure gives for whether the request was a new
  // install.
  outcome.result = installed ? OperationResult::kDone : InstallFailure(request.newInstall);
  return outcome;
}
