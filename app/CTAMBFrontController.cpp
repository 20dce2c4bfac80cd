#include "app/CTAMBFrontController.h"

#include <cstdio>
#include <new>
#include <string>

#include "app/CCommandFactory.h"
#include "app/CGetSupportedLocalList.h"
#include "app/CLIParseLocaleCmd.h"
#include "app/CLIParseSuppressCmd.h"
#include "app/CRequestIdManager.h"
#include "app/CRuntimeCLIParser.h"
#include "app/CTAMBControllerUI.h"
#include "app/CommandExecutor.h"
#include "app/IEngine.h"
#include "app/MovieConnection.h"
#include "engine/CZorbPlexar.h"
#include "foundation/AppGlobals.h"
#include "foundation/CStartupCLIParser.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbUnicodeConverter.h"
#include "foundation/ExitStatus.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/tamb/MovieCalls.h"
#include "platform/tamb/MovieWire.h"
#include "support/empty_t.h"
#include "support/string_t.h"
#include "transaction/CZorbInstallTransaction.h"
#include "transaction/CZorbOperationJournal.h"

IEngine* CTAMBFrontController::m_manager = nullptr;
std::atomic<CommandExecutor*> CTAMBFrontController::m_CommandExecutor{nullptr};

namespace {

using logging::Log;

bool isString(const vesko::any_regular_t& v) {
  return v.type_info() == vesko::type_info<vesko::string_t>();
}

void logWrongType(const vesko::any_regular_t& v, int line) {
  Log(Logger::kDebug, std::string("Not Correct type:") + v.type_info().name(), line);
}

// The start-up line goes to the movie as any command line does, marked as
// the start-up one.
void handOverStartupLine(const CString& line, bool fromArguments) {
  CRuntimeCLIParser::handOver(line, true, fromArguments);
}

// The UI adapter the hand-shake gives the engine; it lives to the end of
// the process (a later hand-shake replaces it).
std::unique_ptr<CTAMBControllerUI>& theAdapter() {
  static std::unique_ptr<CTAMBControllerUI>* adapter = new std::unique_ptr<CTAMBControllerUI>;
  return *adapter;
}

// The start-up command line as UTF-8 and its from-arguments flag; false
// when there is none.
// The start-up line as a call for the movie to read; false when there is
// none.
bool startupLine(tamb::wire::CommandLineCall& call) {
  CStartupCLIParser* parser = CStartupCLIParser::getInstance();
  CString line;
  parser->getCommandLine(line);
  if (line.GetLength() == 0) return false;
  try {
    StringUtil::convertStringToSingle(line, call.line);
  } catch (const std::exception& e) {
    Log(Logger::kError, std::string("The start-up command line is not text: ") + e.what(),
        __LINE__);
    return false;
  }
  call.startup = true;
  call.fromArguments = parser->isFromArguments();
  return true;
}

}  // namespace

CTAMBFrontController* CTAMBFrontController::getInstance() {
  static CTAMBFrontController* instance = [] {
    CStartupCLIParser::setHandOver(&handOverStartupLine);
    return new CTAMBFrontController;
  }();
  return instance;
}

void CTAMBFrontController::sendCallbackMessage(const char* name, const ArgumentVector& args) {
  if (!name) {
    Log(Logger::kFatal, "A call to the movie without a name", __LINE__);
    return;
  }
  auto request = std::make_unique<request_t>();
  // Callers pass literals: the name is the text itself.
  request->name_m = vesko::name_t(name, vesko::dont_copy_t());
  Log(Logger::kDebug, "sendCallbackMessage start", __LINE__);
  Log(Logger::kDebug, std::string("Method Name: ") + name, __LINE__);
  for (const vesko::any_regular_t& arg : args) {
    if (!isString(arg)) {
      logWrongType(arg, __LINE__);
      continue;
    }
    try {
      const std::string encoded = m_codec.encode(std::string(arg.cast<vesko::string_t>()));
      Log(Logger::kDebug, encoded, __LINE__);
      request->arguments_m.push_back(vesko::any_regular_t(vesko::string_t(encoded)));
    } catch (const std::bad_alloc&) {
      Log(Logger::kFatal, "Can't malloc enough memory", __LINE__);
    }
  }
  Log(Logger::kDebug, "sendCallbackMessage end", __LINE__);
  MovieConnection::post(std::move(request));
}

void CTAMBFrontController::evaluateSupressMode() {
  tamb::wire::CommandLineCall line;
  if (!startupLine(line)) return;
  CLIParseSuppressCmd cmd;
  std::string id;
  CRequestIdManager::getInstance()->getRequestIdToBrio(id);
  cmd.setRequestId(id);
  Log(Logger::kDebug, "Sending Suppress contents to Brio", __LINE__);
  if (!CRequestIdManager::getInstance()->SendRequestAndWait(&cmd, makeArguments(id, line.fields())))
    return;
  const std::vector<std::string> fields = cmd.argumentFields();
  if (!fields.empty()) {
    if (tamb::wire::SuppressReply::read(fields).suppress()) g_isInSuppressMode = true;
  } else {
    Log(Logger::kError, "Brio send error response for suppress arguments", __LINE__);
  }
}

bool CTAMBFrontController::Initialize() {
  evaluateSupressMode();

  CGetSupportedLocalList localeList;
  localeList.getLocaleListAndStore();

  std::string requested;
  tamb::wire::CommandLineCall line;
  if (startupLine(line)) {
    CLIParseLocaleCmd cmd;
    std::string id;
    CRequestIdManager::getInstance()->getRequestIdToBrio(id);
    cmd.setRequestId(id);
    Log(Logger::kDebug, "Sending Locale contents to Brio", __LINE__);
    if (CRequestIdManager::getInstance()->SendRequestAndWait(&cmd,
                                                             makeArguments(id, line.fields()))) {
      const std::vector<std::string> fields = cmd.argumentFields();
      if (!fields.empty()) {
        const tamb::wire::LocaleReply reply = tamb::wire::LocaleReply::read(fields);
        if (reply.status == tamb::reply::kDone) {
          if (reply.complete)
            requested = reply.locale;
          else
            Log(Logger::kError, "Brio's Locale arguments size not correct", __LINE__);
        }
      } else {
        Log(Logger::kError, "Brio send error response for Locale arguments", __LINE__);
      }
    }
  }

  CStartupCLIParser* parser = CStartupCLIParser::getInstance();
  const bool valid = !requested.empty() && CZorbOS::isValidLang(requested);
  const std::string code = valid ? requested : CZorbOS::GetUserPreferredLanguageCode();
  CString wideCode;
  CZorbOS::ansiCharToCString(code.c_str(), wideCode);
  parser->setLocaleCode(wideCode);
  if (valid && m_manager) m_manager->SetDefaultProductLocale(wideCode);

  std::string id;
  CRequestIdManager::getInstance()->getRequestIdToBrio(id);
  sendCallbackMessage(tamb::call::kBrioSetLocale, makeArguments({id, code}));

  CString::processStringDataMap();
  CZorbOS::setLocale(wideCode);
  CZorbUnicodeConverter::Initialize();

  if (!m_manager) {
    Log(Logger::kFatal, "Plexar initialized failed: no engine", __LINE__);
    return false;
  }
  // A shutdown during the hand-shake must not start the engine's work.
  if (CRequestIdManager::getInstance()->isCancellingWaits()) return false;
  theAdapter() = std::make_unique<CTAMBControllerUI>();
  m_manager->SetUI(theAdapter().get());
  if (m_manager->Init() != 0) {
    Log(Logger::kFatal, "Plexar initialized failed", __LINE__);
    // Which folder and why, where the person who started it sees it.
    const CZorbPlexar* plexar = m_manager->GetPlexar();
    if (plexar != nullptr && plexar->StartupTrouble().GetLength() > 0) {
      const std::string text = "Plexar can't start: " + ToUtf8Lossy(plexar->StartupTrouble());
      std::fprintf(stderr, "%s\n", text.c_str());
      Log(Logger::kFatal, text, __LINE__);
    }
    return false;
  }
  // What dead processes left in the temporary root goes once the start has
  // rolled back their unfinished operations, whose saved copies lie there;
  // the work of those whose journal is kept stays.
  const int swept = CZorbOperationJournal::SweepTemporaryRoot();
  if (swept > 0)
    Log(Logger::kDebug, "Removed " + std::to_string(swept) + " leftovers of ended processes",
        __LINE__);
  return true;
}

bool CTAMBFrontController::takeLineCall(const std::string& name,
                                        const std::vector<std::string>& fields) {
  if (name == tamb::call::kCancelOperation) {
    // What runs stops before its next change and rolls back.
    CZorbInstallTransaction::RequestCancel();
    return true;
  }
  if (name == tamb::call::kBeginLine) {
    const tamb::wire::BeginLineCall call = tamb::wire::BeginLineCall::read(fields);
    if (!call.wellFormed) Log(Logger::kError, "externalBeginLine: the fields don't read", __LINE__);
    CZorbInstallTransaction::ClearCancel();
    m_lineHandedOver = call.handedOver;
    if (call.handedOver) {
      // What the engine sets for this line is its sender's.
      m_ownExitCode = g_exitCode;
      m_ownSuppress = g_isInSuppressMode;
      g_exitCode = exitstatus::kDone;
    }
    // Each line says for itself whether a person answers.
    g_isInSuppressMode = call.suppress;
    return true;
  }
  if (name == tamb::call::kEndLine) {
    const tamb::wire::EndLineCall call = tamb::wire::EndLineCall::read(fields);
    if (!call.wellFormed) Log(Logger::kError, "externalEndLine: the fields don't read", __LINE__);
    if (m_lineHandedOver) {
      g_exitCode = m_ownExitCode;
      g_isInSuppressMode = m_ownSuppress;
    } else if (call.cancelled) {
      // Whatever the engine set for the failure it was made to have.
      g_exitCode = exitstatus::kFailed;
    }
    m_lineHandedOver = false;
    return true;
  }
  return false;
}

void CTAMBFrontController::dispatchInvocation(request_t& request) {
  const std::string name = request.name_m.c_str();
  Log(Logger::kDebug, "Receive the request from Brio, Request name is " + name, __LINE__);
  ArgumentVector args;
  for (const vesko::any_regular_t& arg : request.arguments_m) {
    if (!isString(arg)) {
      logWrongType(arg, __LINE__);
      continue;
    }
    try {
      const std::string decoded = m_codec.decode(std::string(arg.cast<vesko::string_t>()));
      args.push_back(vesko::any_regular_t(vesko::string_t(decoded)));
    } catch (const std::bad_alloc&) {
      Log(Logger::kFatal, "Can't malloc enough memory", __LINE__);
    }
  }

  // A new command for every call: two calls of one name never share one.
  std::unique_ptr<CBrioCommand> cmd = CCommandFactory::getInstance()->getCommand(name);
  if (args.empty()) {
    Log(Logger::kError, "The size of arguments from Brio is zero, it is invalid", __LINE__);
    return;
  }
  const std::string id = std::string(args[0].cast<vesko::string_t>());
  std::vector<std::string> fields;
  for (size_t i = 1; i < args.size(); ++i)
    fields.push_back(std::string(args[i].cast<vesko::string_t>()));
  if (takeLineCall(name, fields)) return;
  if (cmd) {
    cmd->setRequestId(id);
    cmd->setArguments(args);
    if (!cmd->parseArguments()) {
      // The caller waits for the reply: it hears why none will come.
      Log(Logger::kError, "The call " + name + " has fields that don't read", __LINE__);
      cmd->sendReply(tamb::wire::MalformedReply{name}.fields());
      return;
    }
    CommandExecutor* executor = m_CommandExecutor.load();
    if (!executor) {
      Log(Logger::kError, "No worker yet; the call " + name + " is dropped", __LINE__);
      return;
    }
    executor->postMessage(std::move(cmd));
    return;
  }
  Log(Logger::kDebug, "RequestId is" + id + ". It is a request used to unlock OK/Cancel", __LINE__);
  CRequestIdManager::getInstance()->NotifyCommand(id, args);
}
