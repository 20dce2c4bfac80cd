// Running hosts: asking them to quit, starting them again, and the
// notifications and responses sent to them.
#include <string>

#include "engine/CZorbHostMessenger.h"
#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "foundation/AppGlobals.h"
#include "foundation/CZorbTimer.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "foundation/SuiteNames.h"
#include "products/CZorbProduct.h"
#include "transaction/CZorbPlexarUI.h"

namespace {

// The pause between two looks at a host that was asked to quit or start.
constexpr uint32_t kHostPollMs = 1000;
// launchPointProduct asks the messenger to start the host at most this many times, with a pause of
// kHostPollMs before each try after the first. Ten tries mean at most nine pauses, about nine
// seconds.
constexpr int kLaunchAttempts = 10;
// In a command-line run nobody can close a host: the question is not
// repeated beyond this.
constexpr int kUnattendedRetries = 1;

// The low byte of each unit, as the messaging library takes specifiers.
// Not the UTF-8 of StringUtil.h on purpose: a specifier names a port byte
// for byte as the registry holds it, one byte per unit.
std::string Narrow(const CString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.GetLength()));
  // Only the low eight bits of each unit are kept: u'é' (0x00E9) becomes the byte 0xE9, and a unit
  // above 0xFF loses its high byte.
  for (int32_t i = 0; i < text.GetLength(); ++i) out += static_cast<char>(text.GetAt(i) & 0xFF);
  return out;
}

CString Format(unsigned int id, const CString& a) {
  CString format, text;
  // Empty when the string resource can't be loaded; otherwise a fills the format's placeholder.
  if (format.LoadString(id)) text.Format(platform::RuntimeFormat(format.Get()), a);
  return text;
}

void Pause() {
  // Blocks the calling thread for kHostPollMs.
  CZorbTimer pause(kHostPollMs);
  pause.Start();
  pause.Wait();
}

CString NameOf(const CZorbProduct& product) {
  CString name;
  product.GetName(name);
  return name;
}

}  // namespace

void CZorbPlexar::CleanSourcePDBEntry() {
  // Resets the pending response, so the next operation starts with no source, code or error from
  // an earlier one. It runs after every response sent and whenever one is given up.
  m_notificationSource = u"UnKnown";
  m_notificationState = kNoPendingResponse;
  m_lastError.Empty();
  m_responseCode = u"0";
}

void CZorbPlexar::getNotificationOperationLabelByType(NotificationOperation op, CString& out) {
  // Any other value leaves out as it was.
  switch (op) {
    case kNotifyEnable:
      out = u"Enable";
      break;
    case kNotifyDisable:
      out = u"Disable";
      break;
    case kNotifyUpdate:
      out = u"Update";
      break;
  }
}

void CZorbPlexar::populateNotificationByExtensionAndProduct(const CZorbExtension* extension,
                                                            NotificationOperation op,
                                                            CString& out) {
  if (extension == nullptr) {
    Logger::write(Logger::kError,
                  std::string("Unexpected error when populate notification message, pExtension "
                              "or is NULL."),
                  __FILE__, __LINE__);
    return;
  }
  CString label, name;
  getNotificationOperationLabelByType(op, label);
  extension->getDisplayName(name);
  // For an enable of an extension shown as "Tools", the text begins: Notification
  // Operation="Enable" Name="Tools" Type=" and then gives the extension's type text.
  out = CString(u"Notification") + u" " + u"Operation=\"" + label + u"\" " + u"Name=\"" + name +
        u"\" " + u"Type=\"" + extension->m_typeText + u"\"";
}

bool CZorbPlexar::IsProductRunning(const CString& specifier) {
  return CZorbHostMessenger::Current().IsRunning(Narrow(specifier));
}

bool CZorbPlexar::IsExsitedPDBEntry(const CString& specifier) {
  const CZorbHostMessenger& messenger = CZorbHostMessenger::Current();
  const std::string wanted = Narrow(specifier);
  const int32_t count = messenger.RegisteredCount();
  // An exact byte comparison with each registered specifier, so it is case-sensitive.
  for (int32_t i = 0; i < count; ++i)
    if (messenger.RegisteredSpecifier(i) == wanted) return true;
  return false;
}

void CZorbPlexar::caculatePDBEntryNameByProductName(const CString& name, CString& out) {
  out.Empty();
  for (CZorbProduct* product : m_products) {
    if (product == nullptr || !product->IsAKInitializeSuccess() || !product->IsInstalled())
      continue;
    // The first product that is initialized and installed and whose name matches exactly gives its
    // specifier; out stays empty when none matches.
    if (NameOf(*product).Compare(name) == 0) {
      out = product->m_arborName;
      return;
    }
  }
}

void CZorbPlexar::getOwnFileAndRunningProduct(const char16_t* file, CString& out) {
  for (CZorbProduct* product : m_products) {
    if (product == nullptr || !product->IsAKInitializeSuccess() || !product->IsInstalled())
      continue;
    // Unlike the name look-up, out is not emptied first, so it keeps its old value when no running
    // product owns the file.
    if (product->BelongsTo(file) && product->IsRunning()) {
      out = NameOf(*product);
      return;
    }
  }
}

bool CZorbPlexar::checkWhetherProductHasPDBEntryAndRunning(CString& specifier) {
  // An empty specifier means no product to notify, and the person is told when there is a UI.
  if (specifier.GetLength() == 0) {
    if (m_pUI)
      m_pUI->MessageBoxFor({msg::kNoProductToNotify, {}}, Message(msg::kNoProductToNotify),
                           CZorbPlexarUI::kNotice, false);
    return false;
  }
  // A host that isn't running is only logged; no message is shown.
  if (!IsProductRunning(specifier)) {
    Logger::write(Logger::kDebug, ToU16(Format(msg::kHostNotAnswering, specifier)), __FILE__,
                  __LINE__);
    return false;
  }
  if (!CZorbHostMessenger::Current().HasInstance()) {
    Logger::write(Logger::kError,
                  std::string(suite::kProgramName) + "'s AK instance failed to initialize.",
                  __FILE__, __LINE__);
    if (m_pUI)
      m_pUI->MessageBoxFor({msg::kNoMessagingInstance, {}}, Message(msg::kNoMessagingInstance),
                           CZorbPlexarUI::kNotice, false);
    return false;
  }
  return true;
}

bool CZorbPlexar::checkWhetherProductHasPDBEntryAndRunning(const CZorbProduct* product,
                                                           CString& specifier) {
  if (product == nullptr) {
    Logger::write(Logger::kError, std::string("Unexpected error, pProduct is NULL."), __FILE__,
                  __LINE__);
    return false;
  }
  // The specifier is set even when the checks below fail.
  specifier = product->m_arborName;
  return checkWhetherProductHasPDBEntryAndRunning(specifier);
}

void CZorbPlexar::sendRealMessageToProduct(const CString& specifier, const CString& body) {
  // A failed send shows a notice only when there is a UI.
  if (!CZorbHostMessenger::Current().Send(Narrow(specifier), ToUtf8Lossy(body)) && m_pUI)
    m_pUI->MessageBoxFor({msg::kNotSent, {specifier}}, Format(msg::kNotSent, specifier),
                         CZorbPlexarUI::kNotice, false);
}

void CZorbPlexar::sendRealMessageToProduct(const CString& specifier, int32_t status) {
  CString response;
  // With status 0, response code "0" and no error, the text sent is "Response 0 0 ". The pending
  // state is cleared afterwards whether the send worked or not.
  response.Format(u"Response %d ", static_cast<int>(status));
  response += m_responseCode + u" " + m_lastError;
  sendRealMessageToProduct(specifier, response);
  CleanSourcePDBEntry();
}

void CZorbPlexar::SendAKMessageToProduct(const CZorbProduct* product, const CString& text) {
  CString specifier;
  if (checkWhetherProductHasPDBEntryAndRunning(product, specifier))
    sendRealMessageToProduct(specifier, text);
}

void CZorbPlexar::SendAKMessageToProduct(int32_t status) {
  CString specifier;
  // Where the response goes depends on how the notification named its source: by product name,
  // which must be looked up among the installed products, or by specifier, which is used as it is.
  switch (m_notificationState) {
    case kNoPendingResponse:
      CleanSourcePDBEntry();
      return;
    case kSourceByProductName:
      caculatePDBEntryNameByProductName(m_notificationSource, specifier);
      if (specifier.GetLength() == 0) {
        if (m_pUI)
          m_pUI->MessageBoxFor({msg::kNoSuchProduct, {m_notificationSource}},
                               Format(msg::kNoSuchProduct, m_notificationSource),
                               CZorbPlexarUI::kNotice, false);
        CleanSourcePDBEntry();
        return;
      }
      break;
    case kSourceBySpecifier:
      specifier = m_notificationSource;
      break;
    default:
      Logger::write(Logger::kError,
                    std::string("Unexpected error, the source type is not a valid type."), __FILE__,
                    __LINE__);
      CleanSourcePDBEntry();
      return;
  }
  if (checkWhetherProductHasPDBEntryAndRunning(specifier)) {
    sendRealMessageToProduct(specifier, status);
  } else {
    // Given up: the next operation starts without it.
    CleanSourcePDBEntry();
  }
}

int CZorbPlexar::HelpShutDownPointProduct(const CZorbProduct* product, bool& relaunch,
                                          int seconds) {
  // Returns 1 to stop the operation and 0 once the host is not running. A host with a quit message
  // is asked to quit; any other host is left for the person to close.
  if (product == nullptr) return 1;
  if (!product->IsRunning()) return 0;
  if (product->m_quitMessage.GetLength() > 0)
    return ConfirmQuitForRunningPorduct(product, relaunch, seconds);
  return ConfirmRetryForRunningPorduct(product, relaunch);
}

CString CZorbPlexar::RunningHostQuestion(const CZorbProduct& product, unsigned int second) const {
  const CString name = NameOf(product);
  CString first, then, text;
  first.LoadString(msg::kHostRunning);
  then.LoadString(second);
  // The two resource strings are joined by a space and formatted as one, with the product's name
  // given for two placeholders.
  text.Format(platform::RuntimeFormat((first + u" " + then).Get()), name, name);
  return text;
}

int CZorbPlexar::ConfirmQuitForRunningPorduct(const CZorbProduct* product, bool& relaunch,
                                              int seconds) {
  if (product == nullptr) return 1;
  // Without a UI, or once waits are cancelled, nobody can answer, so the operation stops.
  if (m_pUI == nullptr || m_waitsCancelled) return 1;
  const int answer = m_pUI->MessageBox(RunningHostQuestion(*product, msg::kQuitHost),
                                       CZorbPlexarUI::kQuitRunningHost, true);
  if (answer == CZorbPlexarUI::kAnswerCancel || m_waitsCancelled) return 1;
  // The person may have quit it meanwhile: each answer from here on is new.
  CZorbOS::ForgetRunningAnswers();
  if (!product->IsRunning()) {
    if (answer == CZorbPlexarUI::kAnswerQuitAndRelaunch) relaunch = true;
    return 0;
  }
  // The quit message goes only when there is a messaging instance and a specifier. Then the host
  // is checked seconds + 1 times, one pause apart: with seconds = 5 that is up to six checks,
  // about six seconds. If it still runs, the person is asked to close it.
  if (CZorbHostMessenger::Current().HasInstance() && product->m_arborName.GetLength() > 0) {
    sendRealMessageToProduct(product->m_arborName, product->m_quitMessage);
    m_pUI->ShowWaitCursor();
    for (int i = 0; i < seconds + 1; ++i) {
      Pause();
      // The wait cursor shown before the loop goes down after the first pause; later rounds only
      // call hide again.
      m_pUI->HideWaitCursor();
      if (m_waitsCancelled) return 1;
      CZorbOS::ForgetRunningAnswers();
      if (!product->IsRunning()) {
        if (answer == CZorbPlexarUI::kAnswerQuitAndRelaunch) relaunch = true;
        return 0;
      }
    }
  }
  return ConfirmRetryForRunningPorduct(product, relaunch);
}

int CZorbPlexar::ConfirmRetryForRunningPorduct(const CZorbProduct* product, bool& relaunch) {
  if (product == nullptr) return 1;
  int asked = 0;
  int answer;
  do {
    // Nobody is there to answer, or to close the host, any more.
    if (m_pUI == nullptr || m_waitsCancelled) return 1;
    // In a command-line run the question is asked at most twice: asked is 0 and then 1, and at 2
    // the run gives up with 1.
    if (g_isInSuppressMode && asked > kUnattendedRetries) return 1;
    answer = m_pUI->MessageBox(RunningHostQuestion(*product, msg::kCloseHost),
                               CZorbPlexarUI::kRetryWhileHostRuns, true);
    ++asked;
    // A negative answer counts as a cancel.
    if (answer == CZorbPlexarUI::kAnswerCancel || answer < 0) return 1;
    CZorbOS::ForgetRunningAnswers();
  } while (product->IsRunning());
  // Relaunch is set only when the host has a specifier, because launching it needs one.
  if (answer == CZorbPlexarUI::kAnswerRetryAndRelaunch && product->m_arborName.GetLength() > 0)
    relaunch = true;
  return 0;
}

void CZorbPlexar::launchPointProduct(const CZorbProduct* product) {
  if (product == nullptr) {
    Logger::write(Logger::kDebug, std::string("product is null in function launchPointProduct"),
                  __FILE__, __LINE__);
    return;
  }
  if (product->m_arborName.GetLength() == 0) {
    Logger::write(Logger::kDebug, std::string("PDBEntry is empty in function launchPointProduct"),
                  __FILE__, __LINE__);
    return;
  }
  Logger::write(Logger::kDebug, std::string("try to launch product"), __FILE__, __LINE__);
  // Each round first looks again at whether the host runs, so the loop ends as soon as it is up.
  // The result of Launch is not used: the next round's check decides.
  for (int attempt = 0; attempt < kLaunchAttempts; ++attempt) {
    CZorbOS::ForgetRunningAnswers();
    if (product->IsRunning() || m_waitsCancelled) return;
    if (attempt > 0) {
      Pause();
      Logger::write(Logger::kDebug, std::string("pProduct is still not running "), __FILE__,
                    __LINE__);
    }
    (void)CZorbHostMessenger::Current().Launch(Narrow(product->m_arborName));
  }
}
