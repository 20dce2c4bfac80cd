#include "app/CliMovie.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <system_error>
#include <utility>

#include "app/CCommandFactory.h"
#include "app/CTAMBFrontController.h"
#include "app/MovieConnection.h"
#include "engine/OperationRequests.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionXMLParser.h"
#include "foundation/AppGlobals.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbTypedVector.h"
#include "foundation/CZorbVersionNumber.h"
#include "foundation/CZorbXmlPairs.h"
#include "foundation/ExitStatus.h"
#include "foundation/MessageIds.h"
#include "foundation/MessageText.h"
#include "foundation/StringUtil.h"
#include "package/CZorbPackage.h"
#include "package/CZorbPackageUtility.h"
#include "platform/os/Applications.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/LineReader.h"
#include "platform/os/PlatformConfig.h"
#include "platform/os/StandardStreams.h"
#include "platform/os/Terminal.h"
#include "platform/tamb/Invocation.h"
#include "platform/tamb/MainLoop.h"
#include "platform/tamb/MovieCalls.h"
#include "transaction/CZorbInstallTransaction.h"
#include "transaction/CZorbPlexarUI.h"

namespace fs = std::filesystem;

namespace {

using Operation = CliOptions::Operation;

// Messages of the string tables the movie reads the program's questions by.
// The notices the program shows without marking them as errors: restarts,
// a package made, messages to hosts that could not be sent.
constexpr unsigned kPlainNotices[] = {
    msg::kRestartHost,        msg::kRemoveRestart,         msg::kPackaged,
    msg::kRestartComputer,    msg::kEnableRestartComputer, msg::kEnableRestartHost,
    msg::kDisableRestartHost, msg::kNoSuchProduct,         msg::kNotSent,
    msg::kNoProductToNotify,  msg::kNoMessagingInstance};

// Message box types and answers of the program's questions, as the
// program's side defines them.
constexpr unsigned kNotice = CZorbPlexarUI::kNotice;
constexpr unsigned kExistingItemDuringBundle = CZorbPlexarUI::kExistingItemDuringBundle;
constexpr unsigned kYesNo = CZorbPlexarUI::kYesNo;
constexpr unsigned kRetryCancel = CZorbPlexarUI::kRetryCancel;
constexpr unsigned kExistingItem = CZorbPlexarUI::kExistingItem;
constexpr unsigned kRetryWhileHostRuns = CZorbPlexarUI::kRetryWhileHostRuns;
constexpr unsigned kQuitRunningHost = CZorbPlexarUI::kQuitRunningHost;
constexpr int kAnswerOk = CZorbPlexarUI::kAnswerOk;
constexpr int kAnswerCancel = CZorbPlexarUI::kAnswerCancel;
constexpr int kAnswerRetry = CZorbPlexarUI::kAnswerRetry;
constexpr int kAnswerYes = CZorbPlexarUI::kAnswerYes;
constexpr int kAnswerNo = CZorbPlexarUI::kAnswerNo;
constexpr int kAnswerOverwriteAll = CZorbPlexarUI::kAnswerOverwriteAll;
constexpr int kAnswerGoOnWhileRunning = CZorbPlexarUI::kAnswerRetryAndRelaunch;
constexpr int kAnswerGoOnQuit = CZorbPlexarUI::kAnswerQuitAndRelaunch;

// The program's answer to a request, read by name: on the wire it is the
// request's id, its status, then the values of the call.
class Answer {
 public:
  explicit Answer(const std::vector<std::string>& fields) : m_fields(fields) {}
  // "0" done, "1" nothing to act on, another value failed.
  const std::string& status() const { return at(1); }
  bool done() const { return status() == "0"; }
  bool foundNothing() const { return status() == "1"; }
  // The call's values after the status; "" past the last.
  const std::string& value(size_t i) const { return at(2 + i); }
  size_t valueCount() const { return m_fields.size() > 2 ? m_fields.size() - 2 : 0; }

 private:
  const std::string& at(size_t i) const {
    static const std::string none;
    return i < m_fields.size() ? m_fields[i] : none;
  }
  const std::vector<std::string>& m_fields;
};

// The values of an install's answer: the product and the extension, then
// five per product that did not take it (its name, its lowest and highest
// version, two more).
constexpr size_t kInstalledProduct = 0;
constexpr size_t kInstalledExtension = 1;
constexpr size_t kFirstRefusal = 2;
constexpr size_t kRefusalValues = 5;
constexpr size_t kRefusedProduct = 0;
constexpr size_t kRefusedLow = 1;
constexpr size_t kRefusedHigh = 2;

// A line cancelled (or a program asked to end) before its operation began.
constexpr char kCancelledBeforeItBegan[] =
    "the command was cancelled before it began; nothing was done";

// The program reads no description larger than this.
constexpr int64_t kMaxDescriptionBytes = CZorbExtensionXMLParser::kMaxDescriptionBytes;
constexpr size_t kMaxStoreEntries = 100000;

const MessageEscapeCodec& codec() {
  return CTAMBFrontController::getInstance()->codec();
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool equalNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && lower(a) == lower(b);
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Paths travel with XML entities, which the program decodes.
std::string pathArgument(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

std::string xmlAttribute(const std::string& text) {
  std::string out;
  tamb::appendXmlEscaped(out, text);
  return out;
}

// A name as the program's messages show it: a long one cut in the middle,
// as the program cuts the names it puts in its own messages.
std::string shown(const std::string& name) {
  // UTF-8 takes at least a byte a unit.
  if (name.size() <= static_cast<size_t>(kMessageNameLimit)) return name;
  const CString whole = FromUtf8(name);
  if (whole.GetLength() > 0) return ToUtf8Lossy(ShortenedForMessage(whole, kMessageNameLimit));
  // Not UTF-8: cut between characters all the same.
  auto boundary = [&name](size_t at) {
    while (at > 0 && at < name.size() && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80)
      --at;
    return at;
  };
  const size_t half = static_cast<size_t>(kMessageNameLimit) / 2;
  return name.substr(0, boundary(half)) + "\xE2\x80\xA6" +
         name.substr(boundary(name.size() - half));
}

CZorbVersionNumber versionOf(const std::string& text) {
  const CString w = FromUtf8(text);
  return CZorbVersionNumber(w.Get());
}

}  // namespace

CliMovie::CliMovie(tamb::MovieSettings settings, tamb::MainLoop& loop, Streams streams)
    : m_settings(std::move(settings)), m_loop(loop), m_streams(streams) {}

CliMovie::~CliMovie() {
  if (m_reader) m_reader->stop();
}

void CliMovie::registerMovie() {
  tamb::registerMovie("cli", [](const tamb::MovieSettings& settings) {
    return std::make_unique<CliMovie>(
        settings, MovieConnection::mainLoop(),
        Streams{&std::cout, &std::cerr, 0, platform::isTerminal(2), 2});
  });
}

bool CliMovie::answerLocally(const std::vector<std::string>& arguments, int& status) {
  std::error_code ec;
  const std::string folder = fs::current_path(ec).string();
  return answerLocally(arguments, ec ? std::string() : folder, std::cout, std::cerr, status);
}

bool CliMovie::answerLocally(const std::vector<std::string>& arguments,
                             const std::string& currentFolder, std::ostream& out, std::ostream& err,
                             int& status) {
  // Without arguments a launching host may have given options.
  if (arguments.empty()) return false;
  const CliOptions options = CliOptions::parse(arguments, currentFolder);
  if (!options.ok()) {
    err << "Plexar: " << options.error << " (Plexar --help shows how to use it)\n";
    status = exitstatus::kBadCommandLine;
  } else if (options.operation == Operation::kHelp) {
    out << CliOptions::usage();
    status = 0;
  } else if (options.operation == Operation::kAbout) {
    // Read from the bundle: no need to wait behind another Plexar's line.
    out << about() << "\n";
    status = 0;
  } else if (options.operation == Operation::kNone) {
    err << "Plexar: no operation given (Plexar --help shows how to use it)\n";
    status = exitstatus::kBadCommandLine;
  } else {
    return false;
  }
  out.flush();
  err.flush();
  return true;
}

// ---------------------------------------------------------------------------
// Calls between the movie and the program
// ---------------------------------------------------------------------------

void CliMovie::start(tamb::MovieHost& host) {
  m_host = &host;
  send(tamb::call::kBrioCallBackReady, {"c0"});
}

void CliMovie::send(const std::string& name, const std::vector<std::string>& values) {
  if (!m_host) return;
  std::vector<std::string> encoded;
  encoded.reserve(values.size());
  for (const std::string& v : values) encoded.push_back(codec().encode(v));
  m_host->externalCall(tamb::Invocation::of(name, encoded));
}

void CliMovie::request(const std::string& name, std::vector<std::string> values, Reply reply) {
  // Every call of a line comes before its operation's end: once cancelled,
  // nothing more is asked and nothing starts.
  if (cancelled()) {
    if (!m_cancelTold) error(kCancelledBeforeItBegan);
    m_cancelTold = true;
    finish(exitstatus::kFailed);
    return;
  }
  // A call no command takes would be read as an answer and never replied
  // to.
  const bool known =
      m_commandCheck ? m_commandCheck(name) : CCommandFactory::getInstance()->hasCommand(name);
  if (!known) {
    error("this Plexar can't carry out \"" + name + "\"");
    finish(exitstatus::kFailed);
    return;
  }
  const std::string id = "c" + std::to_string(m_nextId++);
  m_replies[id] = std::move(reply);
  values.insert(values.begin(), id);
  send(name, values);
}

void CliMovie::answer(const std::string& id, const std::vector<std::string>& values) {
  std::vector<std::string> all{id};
  all.insert(all.end(), values.begin(), values.end());
  send(kAnswerName, all);
}

tamb::Value CliMovie::invoke(const tamb::Invocation& call) {
  std::vector<std::string> args;
  for (const std::string& s : call.strings()) args.push_back(codec().decode(s));
  const std::string id = args.empty() ? std::string() : args[0];
  const std::string& name = call.name;

  if (name == tamb::call::kBrioParseSuppress) {
    if (args.size() > 1) {
      m_startup = CliOptions::parseLine(args[1], args.size() > 3 && args[3] == "1");
      m_startupSeen = true;
    }
    answer(id, {m_startupSeen && m_startup.suppress() ? "0" : "1"});
  } else if (name == tamb::call::kBrioGetLocaleList) {
    const auto it = m_settings.find("locales");
    answer(id, {"0", it == m_settings.end() || it->second.empty() ? "en_US" : it->second});
  } else if (name == tamb::call::kBrioParseLocale) {
    CliOptions options;
    if (args.size() > 1)
      options = CliOptions::parseLine(args[1], args.size() > 3 && args[3] == "1");
    if (options.locale.empty())
      answer(id, {"1"});
    else
      answer(id, {"0", options.locale});
  } else if (name == tamb::call::kBrioNotifyReady) {
    send(tamb::call::kBrioCommandLineRequestReady, {"c" + std::to_string(m_nextId++)});
  } else if (name == tamb::call::kBrioEnableUI) {
    // Without a command line there is nothing to do but say how to use the
    // program; a line forwarded meanwhile comes right behind.
    if (!m_startupSeen)
      m_loop.post([this] {
        if (m_running || !m_queue.empty() || m_exiting) return;
        *m_streams.out << CliOptions::usage();
        m_streams.out->flush();
        exitProgram();
      });
  } else if (name == tamb::call::kBrioHandleCommandLine) {
    if (args.size() > 1)
      handOver(args[1], args.size() > 3 && args[3] == "1", args.size() > 4 ? args[4] : "");
  } else if (name == tamb::call::kBrioParseXML) {
    CZorbXmlPairs::Pairs pairs;
    const CZorbXmlPairs::Answer read =
        CZorbXmlPairs::Read(FromUtf8(args.size() > 1 ? args[1] : std::string()),
                            FromUtf8(args.size() > 2 ? args[2] : std::string()), pairs);
    std::vector<std::string> values{std::to_string(static_cast<int>(read))};
    if (read == CZorbXmlPairs::kPairs)
      for (const auto& [key, value] : pairs) {
        values.push_back(ToUtf8Lossy(key));
        values.push_back(ToUtf8Lossy(value));
      }
    answer(id, values);
  } else if (name == tamb::call::kBrioCallBack) {
    if (args.size() < 2) return {};
    const std::string& code = args[1];
    const auto waiting = m_replies.find(id);
    if (waiting != m_replies.end() && (code == "0" || code == "1" || code == "2")) {
      Reply reply = std::move(waiting->second);
      m_replies.erase(waiting);
      reply(args);
    } else {
      question(args);
    }
  } else if (name == tamb::call::kBrioPostExit) {
    // The program is asked to end (a signal). The line that runs is
    // cancelled: it rolls back unless it has committed, and says which; no
    // other line starts.
    m_stopping = true;
    if (m_running) {
      cancelRunning();
      return {};
    }
    // Before the program's own line ran: it never will.
    if (!m_ownLineEnded && !m_exiting) {
      error(kCancelledBeforeItBegan);
      m_exitCode = exitstatus::kFailed;
    }
    exitProgram();
  }
  return {};
}

// ---------------------------------------------------------------------------
// Runs
// ---------------------------------------------------------------------------

void CliMovie::handOver(const std::string& line, bool fromArguments,
                        const std::string& handOverId) {
  Sender from;
  if (!handOverId.empty()) {
    from = platform::SingleInstance::connection(std::strtoull(handOverId.c_str(), nullptr, 10));
    // Answered or gone already: nobody waits for it.
    if (!from) return;
  }
  if (m_exiting) {
    // Its sender runs it itself once this program has ended.
    if (from) from->refuse();
    return;
  }
  if (from) {
    // Withdrawn before it was taken: nobody waits for it.
    if (!from->accept(m_running || !m_queue.empty())) {
      from->finish(exitstatus::kFailed);
      return;
    }
    const uint64_t id = from->id();
    from->setCancelHandler([this, id] { m_loop.post([this, id] { withdraw(id); }); });
  }
  m_queue.push_back({CliOptions::parseLine(line, fromArguments), std::move(from)});
  if (!m_running) runNext();
}

void CliMovie::withdraw(uint64_t handOverId) {
  if (m_from && m_from->id() == handOverId) {
    // Running: as Ctrl-C in this program would.
    cancelRunning();
    return;
  }
  for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
    if (!it->from || it->from->id() != handOverId) continue;
    const Sender from = it->from;
    m_queue.erase(it);
    // Straight to its sender: the line that runs keeps this process's
    // streams and its progress line.
    from->tell("Plexar: the command was withdrawn before it ran\n");
    from->finish(exitstatus::kFailed);
    return;
  }
}

bool CliMovie::cancelled() const {
  // A signal raises the operation's cancel before the movie hears of it.
  return m_cancelRequested || CZorbInstallTransaction::CancelRequested();
}

void CliMovie::cancelRunning() {
  m_cancelRequested = true;
  CZorbInstallTransaction::RequestCancel();
  // A question waiting for the person is answered as cancelled.
  if (m_waiting) inputLine(std::string(), true);
}

void CliMovie::stopInput() {
  if (m_reader) m_reader->stop();
  m_reader.reset();
  m_lines.clear();
  m_waiting = nullptr;
  m_inputEnded = false;
}

void CliMovie::runNext() {
  if (m_running || m_exiting) return;
  if (m_queue.empty() || m_stopping) {
    exitProgram();
    return;
  }
  Line next = std::move(m_queue.front());
  m_queue.pop_front();
  m_running = true;
  m_cancelRequested = false;
  m_cancelTold = false;
  CZorbInstallTransaction::ClearCancel();
  if (next.from) {
    m_streams.out->flush();
    m_streams.err->flush();
    // The program's own reader is done with its line.
    stopInput();
    m_from = std::move(next.from);
    m_senderStreams = std::make_unique<platform::StandardStreams>(m_from->input(), m_from->output(),
                                                                  m_from->error());
    // What the engine sets for this line is its sender's.
    m_ownExitCode = g_exitCode;
    m_ownSuppress = g_isInSuppressMode;
    g_exitCode = exitstatus::kDone;
  }
  // Each line says for itself whether a person answers.
  g_isInSuppressMode = next.options.suppress();
  run(next.options);
}

void CliMovie::run(const CliOptions& options) {
  m_current = options;
  m_lastProgress = -1;
  m_incomingRead = false;
  m_hasIncoming = false;
  m_incoming = Installed();
  if (m_streams.errFd >= 0) m_streams.errIsTerminal = platform::isTerminal(m_streams.errFd);
  if (!options.ok()) {
    error(options.error + " (Plexar --help shows how to use it)");
    finish(exitstatus::kBadCommandLine);
    return;
  }
  if (options.interactive && !m_reader && m_streams.inputFd >= 0) {
    m_reader = std::make_unique<platform::LineReader>();
    const int32_t status =
        m_reader->start(m_streams.inputFd, [this](const std::string& line, bool eof) {
          m_loop.post([this, line, eof] { inputLine(line, eof); });
        });
    if (status != 0) m_inputEnded = true;
  }
  const CliOptions::OperationRow* row = CliOptions::operationRow(options.operation);
  if (!row) {
    error("no operation given (Plexar --help shows how to use it)");
    finish(exitstatus::kBadCommandLine);
    return;
  }
  if (row->needs == CliOptions::OperationRow::Needs::kNothing) {
    (this->*row->run)(options);
    return;
  }
  // What follows may ask which products support an extension.
  withProducts([this, row] {
    const CliOptions& o = m_current;
    if (row->needs == CliOptions::OperationRow::Needs::kProduct && !o.product.empty() &&
        !product(o.product)) {
      error("no host product is called \"" + o.product + "\" (Plexar products lists them)");
      finish(exitstatus::kFailed);
      return;
    }
    (this->*row->run)(o);
  });
}

void CliMovie::withProducts(std::function<void()> then) {
  if (m_productsRead) {
    then();
    return;
  }
  request(tamb::call::kGetSupportedProducts, {},
          [this, then = std::move(then)](const std::vector<std::string>& values) {
            m_productErrors.clear();
            m_products = readProducts(values, &m_productErrors);
            m_productsRead = true;
            then();
          });
}

void CliMovie::withInstalled(std::function<void()> then) {
  if (m_installedLoaded) {
    then();
    return;
  }
  request(tamb::call::kLoadExtension, {},
          [this, then = std::move(then)](const std::vector<std::string>& values) {
            m_installedLoaded = true;
            m_installedState = readInstalledState(values);
            then();
          });
}

void CliMovie::finish(int code) {
  if (!m_running) return;
  if (cancelled() && !m_cancelTold && code != 0) {
    error("the operation was cancelled; what it had changed was undone");
    code = exitstatus::kFailed;
    // Whatever the engine set for the failure it was made to have.
    if (!m_from) g_exitCode = exitstatus::kFailed;
  }
  m_running = false;
  endProgressLine();
  m_streams.out->flush();
  m_streams.err->flush();
  if (m_from) {
    stopInput();
    m_senderStreams.reset();
    g_exitCode = m_ownExitCode;
    g_isInSuppressMode = m_ownSuppress;
    m_from->finish(code);
    m_from.reset();
  } else {
    m_ownLineEnded = true;
    if (m_exitCode == 0) m_exitCode = code;
  }
  m_loop.post([this] { runNext(); });
}

void CliMovie::exitProgram() {
  if (m_exiting) return;
  m_exiting = true;
  if (m_reader) m_reader->stop();
  m_streams.out->flush();
  m_streams.err->flush();
  // Lines taken but not run (the program was asked to end): their senders
  // run them themselves.
  for (Line& line : m_queue)
    if (line.from) line.from->giveBack();
  m_queue.clear();
  send(tamb::call::kAppExit, {"c" + std::to_string(m_nextId++), std::to_string(m_exitCode)});
}

// ---------------------------------------------------------------------------
// Operations: the handlers of the operation table's rows
// ---------------------------------------------------------------------------

void CliMovie::help(const CliOptions&) {
  *m_streams.out << CliOptions::usage();
  finish(exitstatus::kDone);
}

void CliMovie::showAbout(const CliOptions&) {
  notice(about());
  finish(exitstatus::kDone);
}

void CliMovie::migrate(const CliOptions&) {
  request(tamb::call::kMigratePreferredExtension, {},
          [this](const std::vector<std::string>& reply) {
            if (cancelled() && !Answer(reply).done()) {
              // Each package is an operation of its own: only the one that
              // ran was undone.
              error(
                  "the migration was cancelled; the package it was migrating was put back, and "
                  "those migrated before it stay migrated");
              m_cancelTold = true;
              if (!m_from) g_exitCode = exitstatus::kFailed;
              finish(exitstatus::kFailed);
              return;
            }
            notice("Migration finished.");
            finish(exitstatus::kDone);
          });
}

void CliMovie::import(const CliOptions& options) {
  request(tamb::call::kImportProduct, {pathArgument(options.arguments[0])},
          [this](const std::vector<std::string>& reply) {
            m_productsRead = false;
            m_installedLoaded = false;
            const std::string& folder = m_current.arguments[0];
            if (!Answer(reply).done()) {
              error(folder + ": not imported: " + importRefusal(folder));
              finish(exitstatus::kFailed);
              return;
            }
            notice("Imported " + folder + ".");
            finish(exitstatus::kDone);
          });
}

void CliMovie::install(const CliOptions&) {
  withInstalled([this] { installPackage(m_current); });
}

void CliMovie::remove(const CliOptions&) {
  withInstalled([this] { actOnInstalled(m_current, tamb::call::kRemoveExtension, "Removed"); });
}

void CliMovie::enable(const CliOptions&) {
  withInstalled([this] { actOnInstalled(m_current, tamb::call::kEnableExtension, "Enabled"); });
}

void CliMovie::disable(const CliOptions&) {
  withInstalled([this] { actOnInstalled(m_current, tamb::call::kDisableExtension, "Disabled"); });
}

void CliMovie::products(const CliOptions&) {
  listProducts();
}

void CliMovie::list(const CliOptions&) {
  // Whether each is enabled is the engine's to say, as of now.
  m_installedLoaded = false;
  withInstalled([this] { listInstalled(m_current); });
}

void CliMovie::installPackage(const CliOptions& o) {
  std::error_code ec;
  if (fs::is_directory(o.arguments[0], ec)) {
    error(o.arguments[0] +
          " is a folder, not a package: give a KXP or YXP package or a KXI "
          "description");
    finish(exitstatus::kFailed);
    return;
  }
  const std::string timeout = o.timeout.empty() ? std::to_string(kHostQuitSeconds) : o.timeout;
  request(tamb::call::kInstallExtension, {o.product, pathArgument(o.arguments[0]), timeout},
          [this](const std::vector<std::string>& reply) {
            const std::string& package = m_current.arguments[0];
            const Answer answer(reply);
            if (!answer.done() || answer.valueCount() < kFirstRefusal) {
              // A cancel says so alone when the line ends.
              if (!cancelled()) error(package + ": the extension was not installed");
              finish(exitstatus::kFailed);
              return;
            }
            std::string text = "Installed " + shown(answer.value(kInstalledExtension)) + " for " +
                               answer.value(kInstalledProduct) + ".";
            for (size_t i = kFirstRefusal; i + kRefusalValues <= answer.valueCount();
                 i += kRefusalValues) {
              const std::string& name = answer.value(i + kRefusedProduct);
              const std::string& low = answer.value(i + kRefusedLow);
              const std::string& high = answer.value(i + kRefusedHigh);
              text += "\n  (" + name + (low.empty() ? "" : " " + low) +
                      (high.empty() ? "" : " to " + high) + " did not take it)";
            }
            notice(text);
            finish(exitstatus::kDone);
          });
}

void CliMovie::actOnInstalled(const CliOptions& o, const char* call, const char* doneVerb) {
  const std::string wanted = o.arguments[0];
  std::vector<Installed> found;
  for (const Product& p : m_products) {
    if (!o.product.empty() && p.name != o.product) continue;
    if (p.store.empty()) continue;
    for (const Installed& e : readStore(p.name, p.store)) {
      const std::string bareFile = endsWith(lower(e.descriptionFile), ".kxi")
                                       ? e.descriptionFile.substr(0, e.descriptionFile.size() - 4)
                                       : e.descriptionFile;
      if (!equalNoCase(e.name, wanted) && !equalNoCase(e.descriptionFile, wanted) &&
          !equalNoCase(bareFile, wanted))
        continue;
      if (!o.version.empty() && versionOf(e.version).Compare(versionOf(o.version)) != 0) continue;
      found.push_back(e);
    }
  }
  if (found.empty()) {
    error("no installed extension \"" + shown(wanted) + "\"" +
          (o.product.empty() ? std::string() : " for " + o.product) +
          (o.version.empty() ? std::string() : " in version " + shown(o.version)) +
          " (Plexar list shows them)");
    finish(exitstatus::kFailed);
    return;
  }
  if (found.size() > 1) {
    std::string where;
    for (const Installed& e : found)
      where += "\n  " + e.product + ": " + shown(e.name) + " " + shown(e.version);
    error("\"" + shown(wanted) +
          "\" names more than one installed extension; choose with --product" +
          std::string(" or --version:") + where);
    finish(exitstatus::kFailed);
    return;
  }
  const Installed target = found.front();
  const std::string timeout = o.timeout.empty() ? std::to_string(kHostQuitSeconds) : o.timeout;
  const std::string verb = doneVerb;
  request(call, {target.product, "", target.descriptionFile, target.version, timeout},
          [this, target, verb](const std::vector<std::string>& reply) {
            const std::string what =
                shown(target.name) + " " + shown(target.version) + " (" + target.product + ")";
            const Answer answer(reply);
            if (answer.done() && answer.value(0) == tamb::reply::kUnchanged) {
              // "Enabled" gives "already enabled".
              notice(what + " is already " + lower(verb) + ".");
              finish(exitstatus::kDone);
            } else if (answer.done()) {
              notice(verb + " " + what + ".");
              finish(exitstatus::kDone);
            } else {
              // "Removed" gives "not removed". A cancel says so alone when
              // the line ends.
              if (!cancelled())
                error(what + ": not " + lower(verb) +
                      (answer.foundNothing() ? ": there was nothing to act on" : ""));
              finish(exitstatus::kFailed);
            }
          });
}

void CliMovie::package(const CliOptions& o) {
  std::string type = o.packageType;
  const std::string target = lower(o.arguments[1]);
  if (type.empty()) {
    if (endsWith(target, ".kxp")) type = "kxp";
    if (endsWith(target, ".yxp")) type = "yxp";
  }
  if (type.empty()) {
    error("the package's name ends in neither .kxp nor .yxp: give --type kxp or --type yxp");
    finish(exitstatus::kBadCommandLine);
    return;
  }
  request(tamb::call::kPackageExtension,
          {pathArgument(o.arguments[0]), pathArgument(o.arguments[1]), type},
          [this](const std::vector<std::string>& reply) {
            if (Answer(reply).done()) {
              notice("Made " + m_current.arguments[1] + ".");
              finish(exitstatus::kDone);
            } else {
              if (!cancelled()) error(m_current.arguments[1] + ": the package was not made");
              finish(exitstatus::kNotPackaged);
            }
          });
}

void CliMovie::convert(const CliOptions& o) {
  request(tamb::call::kConvertKxiFileToKxiBrioFile,
          {pathArgument(o.arguments[0]), pathArgument(o.arguments[1])},
          [this](const std::vector<std::string>& reply) {
            const fs::path source(m_current.arguments[0]);
            const std::string written =
                (fs::path(m_current.arguments[1]) / source.stem()).string() + ".kxi_brio";
            const Answer answer(reply);
            if (answer.done()) {
              notice("Wrote " + written + ".");
              finish(exitstatus::kDone);
            } else if (!answer.value(0).empty()) {
              error(written + ": not written. " + answer.value(0));
              finish(exitstatus::kFailed);
            } else {
              error(convertRefusal(m_current.arguments[0], m_current.arguments[1]));
              finish(exitstatus::kFailed);
            }
          });
}

void CliMovie::listProducts() {
  if (m_products.empty()) {
    // Why hosts that were looked for can't be used; with a host at hand
    // these only name versions that are not installed.
    for (const std::string& text : m_productErrors) error(text);
    notice("No host products found.");
  } else {
    for (const Product& p : m_products)
      *m_streams.out << p.name << "\t" << p.version << "\t" << p.installFolder << "\n";
  }
  finish(exitstatus::kDone);
}

void CliMovie::listInstalled(const CliOptions& o) {
  size_t count = 0;
  for (const Product& p : m_products) {
    if (!o.product.empty() && p.name != o.product) continue;
    if (p.store.empty()) continue;
    for (const Installed& e : readStore(p.name, p.store)) {
      const auto state = m_installedState.find({e.product, lower(e.descriptionFile)});
      const bool known = state != m_installedState.end();
      *m_streams.out << e.product << "\t" << e.name << "\t" << e.version << "\t"
                     << e.descriptionFile << "\t"
                     << (known ? (state->second.enabled ? "enabled" : "disabled") : "unknown")
                     << "\t" << (known ? state->second.type : std::string("unknown")) << "\n";
      ++count;
    }
  }
  if (count == 0) notice("No extensions installed.");
  finish(exitstatus::kDone);
}

// ---------------------------------------------------------------------------
// The program's questions
// ---------------------------------------------------------------------------

void CliMovie::question(const std::vector<std::string>& args) {
  const std::string& id = args[0];
  const std::string& op = args[1];
  auto arg = [&](size_t i) { return i < args.size() ? args[i] : std::string(); };
  if (op == tamb::question::kOtherProduct) {
    const std::string other = arg(2);
    if (m_current.interactive) {
      ask(other + " would take the extension instead. Try it? [Y/n] ",
          [this, id](const std::string& line, bool eof) {
            answer(id, {std::to_string(!eof && lower(line).rfind("n", 0) == 0 ? kAnswerNo
                                                                              : kAnswerYes)});
          });
      return;
    }
    // A product named on the command line is the only one wanted.
    const bool goOn = m_current.product.empty();
    if (goOn) notice("Trying " + other + ".");
    answer(id, {std::to_string(goOn ? kAnswerYes : kAnswerNo)});
  } else if (op == tamb::question::kRequiredProducts) {
    error("no host product here fits the extension: it needs " +
          requiredProducts(std::vector<std::string>(args.begin() + 2, args.end())) +
          " (Plexar products lists the hosts found)");
    answer(id, {"0"});
  } else if (op == tamb::question::kSupports) {
    const Product* p = product(arg(2));
    const bool yes = p && supports(*p, arg(3), arg(4), arg(5), arg(6) == "1", arg(7) == "1",
                                   std::atoi(arg(8).c_str()));
    answer(id, {yes ? "0" : "1"});
  } else if (op == tamb::question::kFolder) {
    promptFolder(id, arg(2), arg(3));
  } else if (op == tamb::question::kLicence) {
    confirmLicence(id, arg(2));
  } else if (op == tamb::question::kMessage) {
    messageBox(id, static_cast<unsigned>(std::strtoul(arg(2).c_str(), nullptr, 10)), arg(3));
  } else if (op == tamb::question::kProgress) {
    progress(args);
  } else if (op == tamb::question::kLocale) {
    chooseLocale(id, args);
  } else if (op == tamb::question::kStandaloneDescription) {
    std::string why;
    if (writeStandaloneDescription(arg(2), arg(3), arg(4), why)) {
      // What the install brings is what was just written.
      m_incomingRead = true;
      m_hasIncoming = readDescription(arg(3), m_incoming);
      answer(id, {"0"});
    } else {
      error(shown(arg(4)) + ": no description can be made for the bundle: " + why);
      answer(id, {"1"});
    }
  } else if (op == tamb::question::kSignatureWarning) {
    std::string text;
    for (size_t i = 2; i < args.size(); ++i) text += (i > 2 ? "\n" : "") + args[i];
    if (m_current.interactive) {
      ask(text + "\nInstall it anyway? [y/N] ", [this, id](const std::string& line, bool eof) {
        answer(id, {!eof && lower(line).rfind("y", 0) == 0 ? "0" : "1"});
      });
      return;
    }
    error(text);
    answer(id, {"0"});
  } else {
    answer(id, {"1"});
  }
}

void CliMovie::messageBox(const std::string& id, unsigned type, const std::string& text) {
  if (type == kNotice) {
    // Without -i the program runs in suppress mode and writes every notice
    // on standard error itself. With -i, notices it shows as such go to
    // standard output, the rest (its errors) to standard error.
    if (m_current.interactive) {
      bool plain = false;
      for (unsigned notice : kPlainNotices) plain = plain || matchesFormat(text, format(notice));
      if (plain)
        notice(text);
      else
        error(text);
    }
    answer(id, {std::to_string(kAnswerOk)});
    return;
  }
  const bool existing = type == kExistingItem || type == kExistingItemDuringBundle;
  if (m_current.interactive) {
    std::string prompt;
    std::function<int(const std::string&)> read;
    int fallback = kAnswerCancel;
    if (type == kYesNo) {
      if (const Replacement r = replacementOf(text); r.kind != Replacement::Kind::kNone) {
        replace(id, text, r);
        return;
      }
      prompt = text + " [y/N] ";
      fallback = kAnswerNo;
      read = [](const std::string& l) {
        return lower(l).rfind("y", 0) == 0 ? kAnswerYes : kAnswerNo;
      };
    } else if (existing) {
      prompt = text + " [o]verwrite, [s]kip, overwrite [a]ll, [c]ancel? ";
      read = [](const std::string& l) {
        const std::string c = lower(l);
        if (c.rfind("o", 0) == 0) return kAnswerYes;
        if (c.rfind("s", 0) == 0) return kAnswerNo;
        if (c.rfind("a", 0) == 0) return kAnswerOverwriteAll;
        return kAnswerCancel;
      };
    } else if (type == kRetryCancel) {
      prompt = text + " [r]etry or [c]ancel? ";
      read = [](const std::string& l) {
        return lower(l).rfind("r", 0) == 0 ? kAnswerRetry : kAnswerCancel;
      };
    } else if (type == kRetryWhileHostRuns || type == kQuitRunningHost) {
      const int goOn = type == kRetryWhileHostRuns ? kAnswerGoOnWhileRunning : kAnswerGoOnQuit;
      prompt = text + " [g]o on or [c]ancel? ";
      read = [goOn](const std::string& l) {
        return lower(l).rfind("g", 0) == 0 ? goOn : kAnswerCancel;
      };
    } else {
      prompt = text + " [y/N] ";
      read = [](const std::string& l) {
        return lower(l).rfind("y", 0) == 0 ? kAnswerYes : kAnswerCancel;
      };
    }
    ask(prompt, [this, id, read, fallback](const std::string& line, bool eof) {
      answer(id, {std::to_string(eof ? fallback : read(line))});
    });
    return;
  }

  int result = kAnswerCancel;
  if (type == kYesNo) {
    if (const Replacement r = replacementOf(text); r.kind != Replacement::Kind::kNone) {
      replace(id, text, r);
      return;
    }
    const bool newer = matchesFormat(text, format(msg::kInstalledOlder)) ||
                       matchesFormat(text, format(msg::kInstalledSame));
    // Yes to "no folder, choose one?" would only ask for the folder again.
    const bool noFolder = matchesFormat(text, format(msg::kNoFolderChosen));
    // Nobody is asked: the question is shown with the answer given.
    if (newer) {
      result = kAnswerYes;
      error(text + " (answered yes)");
    } else if (!noFolder && m_current.force) {
      result = kAnswerYes;
      error(text + " (answered yes: --force)");
    } else {
      result = kAnswerNo;
      error(text + (noFolder ? " (answered no)" : " (answered no; --force answers yes)"));
    }
  } else if (existing) {
    switch (m_current.overwrite) {
      case CliOptions::Overwrite::kAll:
        result = kAnswerOverwriteAll;
        error(text + " (replaced, with all later ones: --overwrite all)");
        break;
      case CliOptions::Overwrite::kSkip:
        result = kAnswerNo;
        error(text + " (kept: --overwrite skip)");
        break;
      case CliOptions::Overwrite::kCancel:
        result = kAnswerCancel;
        error(text + " (cancelled; --overwrite all or --overwrite skip goes on)");
        break;
    }
  } else {
    // Retry questions, busy files and running hosts: the person is not
    // there to free anything.
    error(text);
    result = kAnswerCancel;
  }
  answer(id, {std::to_string(result)});
}

void CliMovie::promptFolder(const std::string& id, const std::string& title,
                            const std::string& folder) {
  std::string token;
  const std::string format4106 = format(msg::kChooseFolder);
  if (const size_t place = format4106.find("%s");
      place != std::string::npos && matchesFormat(title, format4106)) {
    const std::string tail = format4106.substr(place + 2);
    token = title.substr(place, title.size() - place - tail.size());
  }
  if (m_current.interactive) {
    ask(title + (folder.empty() ? std::string() : " [" + folder + "]") + " ",
        [this, id, folder](const std::string& line, bool eof) {
          if (eof) {
            answer(id, {"1"});
            return;
          }
          const std::string chosen =
              line.empty() ? folder : CliOptions::absolutePath(line, m_current.currentFolder);
          if (chosen.empty())
            answer(id, {"1"});
          else
            answer(id, {"0", chosen});
        });
    return;
  }
  std::string chosen;
  if (const auto it = m_current.folders.find(token);
      !token.empty() && it != m_current.folders.end())
    chosen = it->second;
  else if (const auto any = m_current.folders.find(""); any != m_current.folders.end())
    chosen = any->second;
  else if (!folder.empty())
    for (const Product& p : m_products)
      if ((!p.installFolder.empty() && isInside(folder, p.installFolder)) ||
          (!p.store.empty() && isInside(folder, p.store)))
        chosen = folder;
  if (chosen.empty()) {
    const std::string name = token.empty() ? std::string("TOKEN") : token;
    error(title + " The install needs a folder: give it with --folder " + name + "=FOLDER" +
          (folder.empty() ? std::string() : " (the extension proposes " + folder + ")"));
    answer(id, {"1"});
    return;
  }
  answer(id, {"0", chosen});
}

void CliMovie::confirmLicence(const std::string& id, const std::string& heading) {
  const std::string text = licenceText();
  if (text.empty()) {
    answer(id, {"0"});
    return;
  }
  if (m_current.interactive) {
    *m_streams.out << heading << "\n" << text << "\n";
    ask("Accept the licence agreement? [y/N] ", [this, id](const std::string& line, bool eof) {
      answer(id, {!eof && lower(line).rfind("y", 0) == 0 ? "0" : "1"});
    });
    return;
  }
  if (m_current.acceptLicense) {
    answer(id, {"0"});
    return;
  }
  error(heading +
        " The extension comes with a licence agreement: read it with Plexar -i, or "
        "accept it with --accept-license");
  answer(id, {"1"});
}

void CliMovie::chooseLocale(const std::string& id, const std::vector<std::string>& args) {
  const std::string extension = shown(args.size() > 3 ? args[3] : std::string());
  std::vector<std::string> locales(args.begin() + std::min<size_t>(4, args.size()), args.end());
  if (locales.empty()) {
    answer(id, {"1"});
    return;
  }
  if (m_current.interactive) {
    std::string list;
    for (const std::string& l : locales) list += (list.empty() ? "" : ", ") + l;
    ask("Language of " + extension + " (" + list + ") [" + locales.front() + "] ",
        [this, id, locales](const std::string& line, bool eof) {
          std::string chosen = locales.front();
          if (!eof)
            for (const std::string& l : locales)
              if (equalNoCase(l, line)) chosen = l;
          answer(id, {"0", chosen});
        });
    return;
  }
  std::string chosen;
  for (const std::string& l : locales)
    if (!m_current.locale.empty() && equalNoCase(l, m_current.locale)) chosen = l;
  if (chosen.empty()) {
    chosen = locales.front();
    for (const std::string& l : locales)
      if (l == "en_US") chosen = l;
    notice("Installing the " + chosen + " files of " + extension + " (--locale chooses another).");
  }
  answer(id, {"0", chosen});
}

CliMovie::Replacement CliMovie::replacementOf(const std::string& text) {
  const std::string sameStoreFile = format(msg::kSameStoreFile);
  const std::string replaceEnabled = format(msg::kReplaceEnabled);
  // Only these questions need the package's extension: read it once.
  if (!m_incomingRead && !sameStoreFile.empty() &&
      matchesFormat(text, sameStoreFile + " " + replaceEnabled) && !m_current.arguments.empty()) {
    m_incomingRead = true;
    m_hasIncoming = readPackageDescription(m_current.arguments[0], m_incoming);
  }
  std::vector<Installed> installed;
  for (const Product& p : m_products) {
    if (!m_current.product.empty() && p.name != m_current.product) continue;
    if (p.store.empty()) continue;
    for (Installed& e : readStore(p.name, p.store)) installed.push_back(std::move(e));
  }
  return judgeReplacement(text, sameStoreFile, replaceEnabled, format(msg::kDisableOther),
                          installed, m_hasIncoming ? &m_incoming : nullptr);
}

void CliMovie::replace(const std::string& id, const std::string& text,
                       const Replacement& replacement) {
  using Kind = Replacement::Kind;
  // The names and versions as a message shows them.
  Replacement r = replacement;
  for (std::string* part :
       {&r.name, &r.installed, &r.incoming, &r.descriptionFile, &r.installedId, &r.incomingId})
    *part = shown(*part);
  if (m_current.interactive) {
    std::string prompt;
    switch (r.kind) {
      case Kind::kUpdate:
        prompt = "Update " + r.name + " from " + r.installed + " to " + r.incoming + "?";
        break;
      case Kind::kSame:
        prompt = r.name + " " + r.installed + " is installed already. Install it again?";
        break;
      case Kind::kDowngrade:
        prompt = r.name + " " + r.installed + " is installed, newer than this " + r.incoming +
                 ". Replace it with the older version?";
        break;
      default: {
        auto withId = [](const std::string& name, const std::string& extensionId) {
          return extensionId.empty() ? name : name + " (" + extensionId + ")";
        };
        prompt = "Another extension, " + withId(r.name, r.installedId) +
                 ", is installed under the description file " +
                 (r.descriptionFile.empty() ? std::string("of this package") : r.descriptionFile) +
                 ". Put " + withId(r.incoming, r.incomingId) + " in its place?";
        break;
      }
    }
    ask(prompt + " [y/N] ", [this, id](const std::string& line, bool eof) {
      answer(id, {std::to_string(!eof && lower(line).rfind("y", 0) == 0 ? kAnswerYes : kAnswerNo)});
    });
    return;
  }
  int result = kAnswerNo;
  switch (r.kind) {
    case Kind::kUpdate:
      notice("Updating " + r.name + " from " + r.installed + " to " + r.incoming + ".");
      result = kAnswerYes;
      break;
    case Kind::kSame:
      notice("Installing " + r.name + " " + r.installed + " again.");
      result = kAnswerYes;
      break;
    case Kind::kDowngrade:
      if (m_current.force) {
        notice("Replacing " + r.name + " " + r.installed + " with the older " + r.incoming + ".");
        result = kAnswerYes;
      } else {
        error(r.name + " " + r.installed + " is installed, newer than this " + r.incoming +
              ": it stays (--force installs the older version)");
      }
      break;
    default:
      if (m_current.force)
        result = kAnswerYes;
      else
        error(text + " (answered no; --force answers yes)");
      break;
  }
  answer(id, {std::to_string(result)});
}

void CliMovie::progress(const std::vector<std::string>& args) {
  if (m_current.quiet || args.size() < 3) return;
  const int percent = std::clamp(std::atoi(args[2].c_str()), 0, 100);
  if (percent == m_lastProgress) return;
  m_lastProgress = percent;
  if (!m_streams.errIsTerminal) {
    *m_streams.err << "  " << percent << "%\n";
    m_streams.err->flush();
    return;
  }
  std::string line = progressLabel() + ": " + std::to_string(percent) + "%";
  // Blanks cover what a longer line before left.
  const size_t width = line.size();
  if (width < m_progressWidth) line += std::string(m_progressWidth - width, ' ');
  m_progressWidth = std::max<size_t>(width, 1);
  *m_streams.err << "\r" << line;
  m_streams.err->flush();
}

std::string CliMovie::progressLabel() const {
  const CliOptions::OperationRow* row = CliOptions::operationRow(m_current.operation);
  if (!row || !row->progress) return "Working";
  const std::string what = m_current.arguments.empty()
                               ? std::string()
                               : fs::path(m_current.arguments[0]).filename().string();
  return row->progress + what;
}

void CliMovie::endProgressLine() {
  if (m_progressWidth == 0) return;
  m_progressWidth = 0;
  *m_streams.err << "\n";
  m_streams.err->flush();
}

std::string CliMovie::about() {
  // The application folder is <bundle>/Contents/MacOS.
  const size_t contents = gAppPath.rfind("/Contents");
  platform::BundleInfo info;
  std::string why;
  if (contents == std::string::npos ||
      platform::readBundle(gAppPath.substr(0, contents), info, &why) != 0)
    return "Plexar (its version can't be read" + (why.empty() ? std::string() : ": " + why) + ")";
  const std::string& version = info.shortVersion.empty() ? info.version : info.shortVersion;
  return "Plexar " + (version.empty() ? std::string("(no version in its Info.plist)") : version);
}

void CliMovie::ask(const std::string& prompt,
                   std::function<void(const std::string& line, bool eof)> then) {
  endProgressLine();
  *m_streams.out << prompt;
  m_streams.out->flush();
  if (!m_lines.empty()) {
    auto [line, eof] = m_lines.front();
    if (!eof) m_lines.pop_front();
    then(line, eof);
    return;
  }
  if (m_inputEnded || !m_reader) {
    *m_streams.out << "\n";
    then(std::string(), true);
    return;
  }
  m_waiting = std::move(then);
}

void CliMovie::inputLine(const std::string& line, bool eof) {
  if (eof) m_inputEnded = true;
  if (m_waiting) {
    auto then = std::move(m_waiting);
    m_waiting = nullptr;
    then(line, eof);
    return;
  }
  // Typed ahead: kept for the next question.
  if (m_lines.size() < 64) m_lines.emplace_back(line, eof);
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

void CliMovie::notice(const std::string& text) {
  endProgressLine();
  *m_streams.out << text << "\n";
  m_streams.out->flush();
}

void CliMovie::error(const std::string& text) {
  endProgressLine();
  *m_streams.err << "Plexar: " << text << "\n";
  m_streams.err->flush();
}

std::string CliMovie::format(unsigned id) const {
  CString text;
  if (!text.LoadString(id)) return {};
  return ToUtf8Lossy(text);
}

const CliMovie::Product* CliMovie::product(const std::string& name) const {
  for (const Product& p : m_products)
    if (p.name == name) return &p;
  return nullptr;
}

std::string CliMovie::licenceText() const {
  // The engine writes the agreement of the extension it installs here.
  const std::string path =
      platform::PlatformConfig::current().userAppDataFolder() + "/Vesko/Plexar WB5/licenseFile.txt";
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec) return {};
  // A description's text in UTF-8 takes at most two bytes for each of the
  // description's.
  constexpr uintmax_t kMost = 2 * static_cast<uintmax_t>(kMaxDescriptionBytes);
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text(static_cast<size_t>(std::min(size, kMost)), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  const size_t last = text.find_last_not_of(" \t\r\n");
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

bool CliMovie::supports(const Product& product, const std::string& kxiName,
                        const std::string& minVersion, const std::string& maxVersion, bool minOpen,
                        bool maxOpen, int bit) {
  if (kxiName.empty()) return false;
  if (!equalNoCase(kxiName, product.name) && !equalNoCase(kxiName, product.family)) return false;
  if (bit != 0 && product.bit != 0 && bit != product.bit) return false;
  // A bound, or a host version, that no field holds can't be judged: the
  // requirement is unmet.
  const CZorbVersionNumber version = versionOf(product.version);
  if ((!minVersion.empty() || !maxVersion.empty()) && version.IsOutOfRange()) return false;
  if (!minVersion.empty()) {
    const CZorbVersionNumber low = versionOf(minVersion);
    if (low.IsOutOfRange()) return false;
    const int c = version.Compare(low);
    if (c < 0 || (minOpen && c == 0)) return false;
  }
  if (!maxVersion.empty()) {
    // A bound "12" admits 12.0.5: it names the major version as a whole.
    const CZorbVersionNumber high = versionOf(maxVersion);
    if (high.IsOutOfRange()) return false;
    int c = version.Compare(high);
    const bool majorOnly = maxVersion.find('.') == std::string::npos;
    if (majorOnly)
      c = version.GetMajor() < high.GetMajor() ? -1 : version.GetMajor() > high.GetMajor() ? 1 : 0;
    if (c > 0 || (maxOpen && c == 0)) return false;
  }
  return true;
}

bool CliMovie::matchesFormat(const std::string& text, const std::string& format) {
  std::vector<std::string> values;
  return readFormat(text, format, values);
}

bool CliMovie::readFormat(const std::string& text, const std::string& format,
                          std::vector<std::string>& values) {
  values.clear();
  if (format.empty()) return false;
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() &&
        (format[i + 1] == 's' || format[i + 1] == 'd')) {
      pieces.emplace_back();
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
      pieces.back() += '%';
      ++i;
    } else {
      pieces.back() += format[i];
    }
  }
  if (pieces.size() == 1) return text == pieces[0];
  if (text.compare(0, pieces.front().size(), pieces.front()) != 0) return false;
  if (!endsWith(text, pieces.back())) return false;
  size_t at = pieces.front().size();
  const size_t end = text.size() - pieces.back().size();
  if (end < at) return false;
  for (size_t i = 1; i + 1 < pieces.size(); ++i) {
    const size_t found = text.find(pieces[i], at);
    if (found == std::string::npos || found + pieces[i].size() > end) return false;
    values.push_back(text.substr(at, found - at));
    at = found + pieces[i].size();
  }
  values.push_back(text.substr(at, end - at));
  return true;
}

bool CliMovie::isInside(const std::string& path, const std::string& folder) {
  const std::string p = fs::path(path).lexically_normal().string();
  std::string f = fs::path(folder).lexically_normal().string();
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  if (p == f) return true;
  if (f == "/") return !p.empty() && p[0] == '/';
  return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

std::vector<CliMovie::Product> CliMovie::readProducts(const std::vector<std::string>& answer,
                                                      std::vector<std::string>* errors) {
  std::vector<Product> products;
  size_t i = 2;
  while (i < answer.size()) {
    if (answer[i] == "1") {
      if (errors && i + 1 < answer.size()) errors->push_back(answer[i + 1]);
      i += 2;
      continue;
    }
    if (answer[i] != "0" || i + 16 > answer.size()) break;
    Product p;
    p.name = answer[i + 1];
    p.family = answer[i + 2];
    p.version = answer[i + 3];
    p.installFolder = answer[i + 4];
    p.group = answer[i + 8];
    p.store = answer[i + 9];
    p.bit = std::atoi(answer[i + 15].c_str());
    products.push_back(std::move(p));
    i += 16;
  }
  return products;
}

std::vector<CliMovie::Installed> CliMovie::readStore(const std::string& product,
                                                     const std::string& store) {
  std::vector<Installed> found;
  std::error_code ec;
  fs::directory_iterator it(store, ec);
  size_t seen = 0;
  for (; !ec && it != fs::directory_iterator() && seen < kMaxStoreEntries;
       it.increment(ec), ++seen) {
    const fs::path path = it->path();
    if (lower(path.extension().string()) != ".kxi") continue;
    // Never through a link: the store holds files.
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) continue;
    Installed e;
    if (!readDescription(path.string(), e)) continue;
    e.product = product;
    found.push_back(std::move(e));
  }
  std::sort(found.begin(), found.end(), [](const Installed& a, const Installed& b) {
    return a.descriptionFile < b.descriptionFile;
  });
  return found;
}

bool CliMovie::readDescription(const std::string& path, Installed& out) {
  // As the program reads it: its encoding and mark, its line fix-ups, its
  // size limit.
  CString colon;
  if (path.empty() || !CZorbOS::convertPath(ToU16(FromUtf8(pathArgument(path))), colon, false))
    return false;
  CZorbExtension::Identity identity;
  if (CZorbExtension::ReadIdentity(colon.Get(), identity) != 0) return false;
  out = Installed();
  // In the form the program's questions reach the movie.
  out.name = ToUtf8Lossy(identity.name);
  out.version = ToUtf8Lossy(identity.version);
  out.id = ToUtf8Lossy(identity.id);
  out.descriptionFile = fs::path(path).filename().string();
  if (out.name.empty()) out.name = fs::path(path).stem().string();
  return true;
}

bool CliMovie::readPackageDescription(const std::string& package, Installed& out) {
  const std::string kind = lower(fs::path(package).extension().string());
  const int type = kind == ".yxp"   ? CZorbPackageUtility::kYxp
                   : kind == ".kxp" ? CZorbPackageUtility::kKxp
                                    : CZorbPackageUtility::kUnknown;
  if (type == CZorbPackageUtility::kUnknown) return readDescription(package, out);

  // As the program finds it: the first description at the package's top.
  const CString posixPath = FromUtf8(pathArgument(package));
  CString colon;
  if (posixPath.GetLength() == 0 ||
      !CZorbOS::convertPath(std::u16string(posixPath.Get()), colon, false))
    return false;
  const std::unique_ptr<CZorbPackage> packager(
      CZorbPackageUtility::createPackager(type, colon.Get()));
  CZorbTypedVector<CString> names;
  if (!packager || packager->UnPackFileNames(names) != 0) return false;
  CString description;
  for (const CString& name : names) {
    if (name.Find(u':') >= 0) continue;
    if (lower(fs::path(ToUtf8Lossy(name)).extension().string()) == ".kxi") {
      description = name;
      break;
    }
  }
  if (description.GetLength() == 0) return false;
  CString folder;
  CZorbOS::getTempPathForFolderOperation(u"cli", folder);
  if (folder.GetLength() == 0 || !CZorbOS::CreateDirectory(folder.Get(), true)) return false;
  bool read = false;
  CString posix;
  if (packager->UnPackTo((folder + u":").Get()) == 0 &&
      CZorbOS::convertPathWithNoLog(folder + u":" + description, posix))
    read = readDescription(ToUtf8Lossy(posix), out);
  // A folder of ours in the temporary items: what is left there goes with
  // the next clean-up.
  (void)CZorbOS::DeleteDirectoryWithoutRollback(folder.Get(), true);
  return read;
}

CliMovie::Replacement CliMovie::judgeReplacement(const std::string& text,
                                                 const std::string& sameStoreFile,
                                                 const std::string& replaceEnabled,
                                                 const std::string& disableOther,
                                                 const std::vector<Installed>& installed,
                                                 const Installed* incoming) {
  using Kind = Replacement::Kind;
  Replacement r;
  if (sameStoreFile.empty()) return r;
  std::vector<std::string> values;
  // Another extension, disabled, under the same description file.
  if (!disableOther.empty() && readFormat(text, sameStoreFile + " " + disableOther, values) &&
      values.size() == 3) {
    r.kind = Kind::kOther;
    r.name = values[1];
    r.incoming = values[0];
    r.descriptionFile = incoming ? incoming->descriptionFile : std::string();
    return r;
  }
  // An enabled copy under the same description file: the same extension or
  // another one.
  if (replaceEnabled.empty() || !readFormat(text, sameStoreFile + " " + replaceEnabled, values) ||
      values.size() != 3)
    return r;
  r.kind = Kind::kOther;
  r.name = values[1];
  r.incoming = values[0];
  if (!incoming) return r;
  r.descriptionFile = incoming->descriptionFile;
  std::vector<const Installed*> copies;
  // The program's question holds the installed one's name as its messages
  // show names: a long one cut.
  for (const Installed& e : installed)
    if (equalNoCase(e.descriptionFile, incoming->descriptionFile) && shown(e.name) == values[1])
      copies.push_back(&e);
  if (copies.empty()) return r;
  // The same extension in every product that holds it; the oldest answer
  // wins, so a newer copy anywhere makes it a downgrade.
  int order = 1;
  const Installed* compared = copies.front();
  for (const Installed* e : copies) {
    if (!equalNoCase(e->name, incoming->name) || e->id != incoming->id) {
      r.installedId = e->id;
      r.incomingId = incoming->id;
      return r;
    }
    const int c = versionOf(incoming->version).Compare(versionOf(e->version));
    const int sign = (c > 0) - (c < 0);
    if (sign < order) {
      order = sign;
      compared = e;
    }
  }
  r.kind = order > 0 ? Kind::kUpdate : order == 0 ? Kind::kSame : Kind::kDowngrade;
  r.name = incoming->name;
  r.installed = compared->version;
  r.incoming = incoming->version;
  return r;
}

std::map<std::pair<std::string, std::string>, CliMovie::InstalledState>
CliMovie::readInstalledState(const std::vector<std::string>& answer) {
  std::map<std::pair<std::string, std::string>, InstalledState> states;
  if (answer.size() < 2 || answer[1] != "0") return states;
  for (size_t i = 2; i + 4 <= answer.size(); i += 4)
    states[{answer[i], lower(answer[i + 1])}] = InstalledState{answer[i + 2] == "1", answer[i + 3]};
  return states;
}

std::string CliMovie::convertRefusal(const std::string& description, const std::string& folder) {
  std::error_code ec;
  const fs::file_status target = fs::status(folder, ec);
  if (!fs::exists(target)) return folder + ": not converted: there is no such folder";
  if (!fs::is_directory(target)) return folder + ": not converted: it is not a folder";
  std::ifstream in(description, std::ios::binary);
  if (!in) {
    const int error = errno;
    return description + ": the description could not be read" +
           (error ? std::string(": ") + std::strerror(error) : std::string());
  }
  return description + ": the description could not be converted into " + folder +
         " (it is not a description Plexar can read, or the folder can't be written to)";
}

namespace {

// One product and the versions it must have.
std::string productWithVersions(const std::string& name, const std::string& low,
                                const std::string& high, bool lowOpen, bool highOpen) {
  std::string text = name.empty() ? std::string("a product without a name") : name;
  if (!low.empty() && !high.empty())
    text += " " + std::string(lowOpen ? "later than " : "") + low + " to " +
            (highOpen ? "before " : "") + high;
  else if (!low.empty())
    text += lowOpen ? " later than " + low : " " + low + " or later";
  else if (!high.empty())
    text += (highOpen ? " before " : " up to ") + high;
  return text;
}

}  // namespace

std::string CliMovie::requiredProducts(const std::vector<std::string>& texts) {
  std::vector<std::string> products;
  size_t i = 0;
  // Groups of seven, then (only for the product that was to be used) one of
  // three.
  const size_t sevens = texts.size() % 7 == 0 ? texts.size() : texts.size() - texts.size() % 7;
  const bool lastOfThree = texts.size() % 7 == 3;
  for (; i + 7 <= (lastOfThree ? texts.size() - 3 : sevens); i += 7) {
    std::string text = productWithVersions(texts[i], texts[i + 1], texts[i + 2],
                                           texts[i + 3] == "1", texts[i + 4] == "1");
    const std::string platform = texts[i + 5] == "1" ? "Mac" : texts[i + 5] == "2" ? "Windows" : "";
    const std::string bits = texts[i + 6] == "1" ? "32-bit" : texts[i + 6] == "2" ? "64-bit" : "";
    if (!platform.empty() || !bits.empty())
      text += " (" + platform + (platform.empty() || bits.empty() ? "" : ", ") + bits + ")";
    products.push_back(text);
  }
  if (lastOfThree) {
    products.push_back(productWithVersions(texts[i], texts[i + 1], texts[i + 2], false, false));
    i += 3;
  }
  // Texts of no known form are shown as they came.
  for (; i < texts.size(); ++i)
    if (!texts[i].empty()) products.push_back(texts[i]);
  if (products.empty()) return "a product";
  std::string out;
  for (size_t n = 0; n < products.size(); ++n)
    out += (n == 0 ? "" : n + 1 == products.size() ? " and " : ", ") + products[n];
  return out;
}

std::string CliMovie::importRefusal(const std::string& folder) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) return "there is no such folder";
  if (!fs::is_directory(folder, ec)) return "it is not a folder";
  if (!fs::is_regular_file(fs::path(folder) / "VornConfig.xml", ec) &&
      !fs::is_regular_file(fs::path(folder) / "Configuration" / "VornConfig.xml", ec))
    return "it holds no host (no VornConfig.xml in it or in its Configuration folder)";
  return "Plexar could not add it to its list of hosts";
}

bool CliMovie::writeStandaloneDescription(const std::string& manifest,
                                          const std::string& description,
                                          const std::string& packageName, std::string& why) {
  CZorbXmlPairs::Pairs pairs;
  const CZorbXmlPairs::Answer read = CZorbXmlPairs::Read(FromUtf8(manifest), u"WBXS.Data", pairs);
  if (read != CZorbXmlPairs::kPairs || pairs.size() != 1) {
    why = "its manifest names no single bundle id and version";
    return false;
  }
  const std::string id = ToUtf8Lossy(pairs.begin()->first);
  const std::string version = ToUtf8Lossy(pairs.begin()->second);
  if (id.empty()) {
    why = "its manifest names no bundle id";
    return false;
  }
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += "<quillory-extension name=\"" + xmlAttribute(id) + "\" version=\"" +
          xmlAttribute(version) + "\" id=\"" + xmlAttribute(id) + "\">\n";
  text += "  <description>" + xmlAttribute(packageName) + "</description>\n";
  text += "  <files default-file-type=\"wbxs\">\n";
  text += "    <file source=\"WBXS\" destination=\"$wbxs\" file-type=\"wbxs\"/>\n";
  text += "  </files>\n";
  text += "</quillory-extension>\n";
  const int status = platform::atomicWriteFile(description, text.data(), text.size());
  if (status != 0) {
    why = "the description can't be written (" + std::to_string(status) + ")";
    return false;
  }
  return true;
}
