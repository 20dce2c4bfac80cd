/*
 * Supplies the shared machinery of the movie's commands: string argument vectors, the text fields
 * after the request id, running a command with the UI adapter pointing at it, and
 * question-and-answer round trips with the movie. Each ask method gives
 * CRequestIdManager::SendRequestAndWait a lambda that posts the question as a brioCallBack
 * message. Once the wait returns, the matching reader parses the answer out of m_arguments. Every
 * reader checks m_cancelled first, so a wait that ended without an answer gives a fixed result
 * without parsing.
 */
#include "app/CBrioCommand.h"

#include <cstdlib>
#include <exception>

#include "app/CRequestIdManager.h"
#include "app/CTAMBControllerUI.h"
#include "app/CTAMBFrontController.h"
#include "app/CommandText.h"
#include "app/IEngine.h"
#include "foundation/Logger.h"
#include "foundation/MessageIds.h"
#include "platform/tamb/MovieCalls.h"
#include "platform/tamb/MovieWire.h"
#include "support/string_t.h"
#include "transaction/CZorbPlexarUI.h"

namespace {

using logging::Log;

// Makes the command the adapter's current one for as long as it runs.
class CurrentCommand {
 public:
  // The UI is found through the global engine; with no engine, or a UI that is not a
  // CTAMBControllerUI, the guard does nothing.
  explicit CurrentCommand(CBrioCommand* cmd) {
    IEngine* engine = CTAMBFrontController::m_manager;
    m_ui = engine ? dynamic_cast<CTAMBControllerUI*>(engine->GetUI()) : nullptr;
    if (m_ui) m_ui->setCurrentCommand(cmd);
  }
  ~CurrentCommand() {
    // The command is deleted after it ran: the adapter must not keep it.
    if (m_ui) m_ui->setCurrentCommand(nullptr);
  }
  // Deleted so that no copy can clear the current command a second time.
  CurrentCommand(const CurrentCommand&) = delete;
  CurrentCommand& operator=(const CurrentCommand&) = delete;

 private:
  CTAMBControllerUI* m_ui = nullptr;
};

}  // namespace

CBrioCommand::ArgumentVector makeArguments(const std::vector<std::string>& strings) {
  CBrioCommand::ArgumentVector args;
  args.reserve(strings.size());
  // Every value is wrapped as vesko::string_t, the only type argumentText reads back.
  for (const std::string& s : strings) args.push_back(vesko::any_regular_t(vesko::string_t(s)));
  return args;
}

CBrioCommand::ArgumentVector makeArguments(const std::string& id,
                                           const std::vector<std::string>& fields) {
  // The id goes first, so it lands at index 0, which argumentFields skips.
  std::vector<std::string> strings{id};
  strings.insert(strings.end(), fields.begin(), fields.end());
  return makeArguments(strings);
}

std::vector<std::string> CBrioCommand::argumentFields() const {
  std::vector<std::string> fields;
  // Starts at 1 to skip the request id; arguments of only [id] give an empty vector.
  for (size_t i = 1; i < m_arguments.size(); ++i) fields.push_back(argumentText(i));
  return fields;
}

std::string CBrioCommand::argumentText(size_t i) const {
  if (i >= m_arguments.size()) return {};
  const vesko::any_regular_t& v = m_arguments[i];
  // An argument of another type gives empty text rather than a failed cast.
  if (v.type_info() != vesko::type_info<vesko::string_t>()) return {};
  return std::string(v.cast<vesko::string_t>());
}

void CBrioCommand::doComand() {
  // The guard is built before the try, so its destructor clears the current command after a normal
  // return, after a caught std::exception, and during unwinding from anything else, which is not
  // caught here.
  CurrentCommand current(this);
  try {
    execute();
  } catch (const std::exception& e) {
    Log(Logger::kFatal, std::string("Command ") + getCommandName() + " failed: " + e.what(),
        __LINE__);
  }
}

void CBrioCommand::onSendPromptFolderMsg(const std::string& a, const std::string& b) {
  CTAMBFrontController::getInstance()->sendCallbackMessage(
      tamb::call::kBrioCallBack,
      makeArguments(m_requestId, tamb::wire::FolderQuestion{a, b, 0, {}}.fields()));
}

void CBrioCommand::onProcessAcceptMessage(std::string& a, std::string& b) {
  CTAMBFrontController::getInstance()->sendCallbackMessage(
      tamb::call::kBrioCallBack,
      makeArguments(m_requestId,
                    tamb::wire::TextsQuestion{tamb::question::kLicence, {a, b}}.fields()));
}

int CBrioCommand::onRecvOKCancelMsg() {
  // A cancelled wait leaves only [id], so kAnswerCancel is returned before anything is parsed.
  if (m_cancelled) return CZorbPlexarUI::kAnswerCancel;
  const tamb::wire::ChoiceAnswer answer = tamb::wire::ChoiceAnswer::read(argumentFields());
  if (!answer.complete) {
    Log(Logger::kError, "Receive error arguments on responding OK/Cacel button", __LINE__);
    return 3;
  }
  return answer.choice;
}

bool CBrioCommand::OnConfirmLegalMsg() {
  if (m_cancelled) return false;
  const tamb::wire::YesNoAnswer answer = tamb::wire::YesNoAnswer::read(argumentFields());
  if (!answer.complete) {
    Log(Logger::kError, "Receive error arguments on responding Confirmation button", __LINE__);
    return false;
  }
  return answer.yes;
}

bool CBrioCommand::onHandlePromptMsg(std::string& folder) {
  if (m_cancelled) return false;
  const char* malformed = "Receive error arguments on responding PromptFolder message";
  // The fields are parsed before the emptiness check. An empty answer is logged as malformed,
  // while a present answer that reports nothing chosen returns false quietly.
  const std::vector<std::string> fields = argumentFields();
  const tamb::wire::ChosenAnswer answer = tamb::wire::ChosenAnswer::read(fields);
  if (fields.empty()) {
    Log(Logger::kError, malformed, __LINE__);
    return false;
  }
  // This test comes before the completeness test, so a declined prompt without a value is not
  // logged as malformed.
  if (!answer.chosen) return false;
  if (!answer.complete) {
    Log(Logger::kError, malformed, __LINE__);
    return false;
  }
  folder = answer.value;
  return true;
}

int CBrioCommand::askOKCancel(std::string text, unsigned int type) {
  // The question is posted from inside the wait call, after this command has been handed to the
  // request manager; the answer is read only once that call returns.
  CRequestIdManager::getInstance()->SendRequestAndWait(this, [&] {
    CTAMBFrontController::getInstance()->sendCallbackMessage(
        tamb::call::kBrioCallBack,
        makeArguments(m_requestId, tamb::wire::MessageQuestion{type, text, 0, {}}.fields()));
  });
  return onRecvOKCancelMsg();
}

void CBrioCommand::showInvalidPath(const CString& path) {
  const std::string text = commandUtf8(commandMessage(msg::kInvalidPath, path));
  // The text goes out where nobody is asked and is also put to the movie as a kNotice question.
  CTAMBControllerUI::NoticeWhereNobodyIsAsked(text);
  // Whatever the person answers, the path stays invalid.
  (void)askOKCancel(text, CZorbPlexarUI::kNotice);
}

bool CBrioCommand::askConfirmation(std::string a, std::string b) {
  CRequestIdManager::getInstance()->SendRequestAndWait(this, [&] { onProcessAcceptMessage(a, b); });
  return OnConfirmLegalMsg();
}

bool CBrioCommand::askFolder(const std::string& a, const std::string& b, std::string& folder) {
  CRequestIdManager::getInstance()->SendRequestAndWait(this, [&] { onSendPromptFolderMsg(a, b); });
  return onHandlePromptMsg(folder);
}

void CBrioCommand::sendReply(const std::vector<std::string>& values) const {
  std::vector<std::string> strings;
  strings.reserve(values.size() + 1);
  // The request id leads, which is why one extra slot is reserved.
  strings.push_back(m_requestId);
  strings.insert(strings.end(), values.begin(), values.end());
  CTAMBFrontController::getInstance()->sendCallbackMessage(getCommandCBName(),
                                                           makeArguments(strings));
}
