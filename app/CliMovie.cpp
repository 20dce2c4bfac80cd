/*
 * Runs command lines for the program through the movie calls, one at a time, and answers in the
 * terminal. Calls go out through send, escaped with the shared codec and tagged "c" plus a
 * counter. invoke decodes what comes back: it answers the program's parse, locale and XML queries,
 * runs the waiting reply of a kBrioCallBack, and passes any other callback to CliAnswers as a
 * question. Lines enter CliLineQueue through handOver, start in runNext, and run dispatches them
 * to an operation handler; the handlers shown end in finish, which posts runNext again. runNext
 * calls exitProgram once the queue is empty or a stop was asked for. answerLocally settles help,
 * about and command-line errors before any program is needed.
 */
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

#include "app/CliText.h"
#include "foundation/AppGlobals.h"
#include "foundation/CString.h"
#include "foundation/CZorbXmlPairs.h"
#include "foundation/ExitStatus.h"
#include "foundation/MessageIds.h"
#include "foundation/MessageText.h"
#include "foundation/StringUtil.h"
#include "platform/os/Applications.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/LineReader.h"
#include "platform/os/PlatformConfig.h"
#include "platform/os/Terminal.h"
#include "platform/os/TerminationSignals.h"
#include "platform/tamb/CallText.h"
#include "platform/tamb/Invocation.h"
#include "platform/tamb/MainLoop.h"
#include "platform/tamb/MessageEscapeCodec.h"
#include "platform/tamb/MovieCalls.h"
#include "platform/tamb/MovieWire.h"
#include "platform/tamb/PackageKinds.h"

namespace fs = std::filesystem;

namespace {

// A line cancelled (or a program asked to end) before its operation began.
constexpr char kCancelledBeforeItBegan[] =
    "the command was cancelled before it began; nothing was done";
// The program's own line has ended: why it goes on, in its own terminal.
constexpr char kStayingForHandedOverLines[] =
    "this terminal's command has ended; Plexar stays to run the commands other terminals "
    "handed over to it, and ends after them (Ctrl-C here ends it once the one running has "
    "finished; Ctrl-C in their own terminal cancels them)";
constexpr char kEndingAfterHandedOverLine[] =
    "the command running now is another terminal's, and Ctrl-C there cancels it; Plexar ends "
    "once it has finished, and the commands still waiting run in their own terminals";

// The escapes of the texts crossing to the program and back.
const MessageEscapeCodec& codec() {
  // A function-local static, built on first use, so send and invoke escape and unescape with the
  // same codec.
  static const MessageEscapeCodec escapes;
  return escapes;
}

}  // namespace

// m_lines and m_answers keep references to m_terminal, and m_answers keeps references to
// m_current, m_products and m_productErrors, so those members must already exist when these two
// are built.
CliMovie::CliMovie(tamb::MovieSettings settings, tamb::MainLoop& loop, Streams streams)
    : m_settings(std::move(settings)),
      m_loop(loop),
      m_terminal(loop, streams),
      m_lines(m_terminal),
      m_answers(m_terminal, m_current, m_products, m_productErrors,
                [this](const std::string& id, const std::vector<std::string>& values) {
                  // CliAnswers' answers go through answer(), which puts the question's id first
                  // and sends them as kAnswerName.
                  answer(id, values);
                }) {}

CliMovie::~CliMovie() = default;

void CliMovie::registerMovie(tamb::ProgramSide& program) {
  // Registers a factory under "cli"; each movie it makes writes to std::cout and std::cerr and is
  // told whether descriptor 2 is a terminal.
  tamb::registerMovie("cli", [&program](const tamb::MovieSettings& settings) {
    auto movie = std::make_unique<CliMovie>(
        settings, program.loop(), Streams{&std::cout, &std::cerr, 0, platform::isTerminal(2), 2});
    // With this check in place, request refuses a call the program does not serve instead of
    // sending it and waiting for a reply that never comes.
    movie->setCommandCheck(
        [&program](const std::string& name) { return program.servesCall(name); });
    return movie;
  });
}

bool CliMovie::answerLocally(const std::vector<std::string>& arguments, int& status) {
  // If the current folder can't be read, an empty folder is passed on instead of failing here;
  // relative paths then end up in relativeWithoutFolder.
  std::error_code ec;
  const std::string folder = fs::current_path(ec).string();
  return answerLocally(arguments, ec ? std::string() : folder, std::cout, std::cerr, status);
}

// Returns true when the line was answered here, with status set; false sends the line on to the
// program, and that is the result for no arguments and for any valid operation other than help and
// about.
bool CliMovie::answerLocally(const std::vector<std::string>& arguments,
                             const std::string& currentFolder, std::ostream& out, std::ostream& err,
                             int& status) {
  // Without arguments a launching host may have given options.
  if (arguments.empty()) return false;
  const CliOptions options = CliOptions::parse(arguments, currentFolder);
  // errno is cleared so that a failed write below reports its own errno and not an older one.
  errno = 0;
  if (!options.ok()) {
    err << "Plexar: " << options.error << " (Plexar --help shows how to use it)\n";
    status = exitstatus::kBadCommandLine;
  } else if (options.operation == "help") {
    out << CliOptions::usage();
    status = 0;
  } else if (options.operation == "about") {
    // Read from the bundle: no need to wait behind another Plexar's line.
    out << about() << "\n";
    status = 0;
  } else if (options.operation.empty()) {
    err << "Plexar: no operation given (Plexar --help shows how to use it)\n";
    status = exitstatus::kBadCommandLine;
  } else if (!options.relativeWithoutFolder.empty()) {
    // A relative path was given but the current folder could not be read: this fails the run, with
    // kFailed rather than kBadCommandLine.
    err << "Plexar: " << CliOptions::folderGone(options.relativeWithoutFolder) << "\n";
    status = exitstatus::kFailed;
  } else {
    // Nothing is written or flushed on this path, and status is left as the caller passed it.
    return false;
  }
  out.flush();
  // What was asked for is the output: not written, it failed.
  if (out.fail()) {
    // errno is read at once, before the writes to err can change it.
    const int error = errno;
    err << "Plexar: standard output could not be written: "
        << (error != 0 ? std::strerror(error) : "the write failed") << "\n";
    // Only a kDone status is turned into kFailed; an error status already chosen stays.
    if (status == exitstatus::kDone) status = exitstatus::kFailed;
  }
  err.flush();
  return true;
}

// ---------------------------------------------------------------------------
// Calls between the movie and the program
// ---------------------------------------------------------------------------

void CliMovie::start(tamb::MovieHost& host) {
  // m_host must be set before the first send, which drops calls while there is no host.
  m_host = &host;
  // The first call tells the program the movie is ready, using the fixed id c0.
  send(tamb::call::kBrioCallBackReady, {"c0"});
}

void CliMovie::send(const std::string& name, const std::vector<std::string>& values) {
  if (!m_host) return;
  std::vector<std::string> encoded;
  encoded.reserve(values.size());
  // Every value, the id included, is escaped; invoke undoes it with the same codec.
  for (const std::string& v : values) encoded.push_back(codec().encode(v));
  m_host->externalCall(tamb::Invocation::of(name, encoded));
}

// The reply is kept under the new id and runs from invoke once a kBrioCallBack with that id and a
// status code arrives.
void CliMovie::request(const std::string& name, const std::vector<std::string>& fields,
                       Reply reply) {
  // Every call of a line comes before its operation's end: once cancelled,
  // nothing more is asked and nothing starts.
  if (cancelled()) {
    // The message appears once per line; runNext clears m_cancelTold, and finish skips its own
    // cancel message while it is set.
    if (!m_cancelTold) m_terminal.error(kCancelledBeforeItBegan);
    m_cancelTold = true;
    finish(exitstatus::kFailed);
    return;
  }
  // A call no command takes would be read as an answer and never replied
  // to.
  if (m_commandCheck && !m_commandCheck(name)) {
    // m_commandCheck is set by registerMovie; a movie made without it sends every name.
    m_terminal.error("this Plexar can't carry out \"" + name + "\"");
    finish(exitstatus::kFailed);
    return;
  }
  // Ids take the form "c" plus the counter, e.g. c5, c6; tell and the kBrioNotifyReady branch draw
  // from the same counter, so no two calls from this movie share an id.
  const std::string id = "c" + std::to_string(m_nextId++);
  m_replies[id] = std::move(reply);
  std::vector<std::string> values{id};
  values.insert(values.end(), fields.begin(), fields.end());
  send(name, values);
}

// A one-way call: it takes an id but keeps no reply and skips the cancel and command checks, so a
// callback carrying its id goes to CliAnswers as a question.
void CliMovie::tell(const char* name, const std::vector<std::string>& fields) {
  std::vector<std::string> values{"c" + std::to_string(m_nextId++)};
  values.insert(values.end(), fields.begin(), fields.end());
  send(name, values);
}

// Uses the program's own id so the program can match the answer to its question.
void CliMovie::answer(const std::string& id, const std::vector<std::string>& values) {
  std::vector<std::string> all{id};
  all.insert(all.end(), values.begin(), values.end());
  send(kAnswerName, all);
}

tamb::Value CliMovie::invoke(const tamb::Invocation& call) {
  std::vector<std::string> args;
  for (const std::string& s : call.strings()) args.push_back(codec().decode(s));
  // An empty call gives an empty id and no fields.
  const std::string id = args.empty() ? std::string() : args[0];
  // What follows the id: the call's fields.
  const std::vector<std::string> fields =
      args.empty() ? args : std::vector<std::string>(args.begin() + 1, args.end());
  const std::string& name = call.name;

  // The startup line is recorded once it is given; a later call without fields is answered from
  // the recorded line. m_startupSeen also decides what kBrioEnableUI does.
  if (name == tamb::call::kBrioParseSuppress) {
    if (!fields.empty()) {
      const tamb::wire::CommandLineCall line = tamb::wire::CommandLineCall::read(fields);
      m_startup = CliOptions::parseLine(line.line, line.fromArguments);
      m_startupSeen = true;
    }
    tamb::wire::SuppressReply reply;
    // Reports done only when the startup line asks for suppression; otherwise the reply keeps its
    // default status.
    if (m_startupSeen && m_startup.suppress()) reply.status = tamb::reply::kDone;
    answer(id, reply.fields());
  } else if (name == tamb::call::kBrioGetLocaleList) {
    const auto it = m_settings.find("locales");
    tamb::wire::LocaleListReply reply;
    // With no "locales" setting, or an empty one, "en_US" is offered.
    reply.locales = it == m_settings.end() || it->second.empty() ? "en_US" : it->second;
    answer(id, reply.fields());
  } else if (name == tamb::call::kBrioParseLocale) {
    // The line is parsed afresh here and m_startup is left alone; an empty locale leaves the reply
    // at its default status.
    CliOptions options;
    if (!fields.empty()) {
      const tamb::wire::CommandLineCall line = tamb::wire::CommandLineCall::read(fields);
      options = CliOptions::parseLine(line.line, line.fromArguments);
    }
    tamb::wire::LocaleReply reply;
    if (!options.locale.empty()) {
      reply.status = tamb::reply::kDone;
      reply.locale = options.locale;
    }
    answer(id, reply.fields());
  } else if (name == tamb::call::kBrioNotifyReady) {
    // The program is ready: the movie asks it for the command line, under a new id.
    send(tamb::call::kBrioCommandLineRequestReady, {"c" + std::to_string(m_nextId++)});
  } else if (name == tamb::call::kBrioEnableUI) {
    // Without a command line there is nothing to do but say how to use the
    // program; a line forwarded meanwhile comes right behind.
    if (!m_startupSeen)
      m_loop.post([this] {
        // The check is posted, so a kBrioHandleCommandLine that arrives meanwhile is queued first
        // and the usage text is skipped; it is also skipped once the program is exiting.
        if (m_running || !m_lines.empty() || m_exiting) return;
        m_terminal.out() << CliOptions::usage();
        m_terminal.flush();
        exitProgram();
      });
  } else if (name == tamb::call::kBrioHandleCommandLine) {
    if (!fields.empty()) {
      const tamb::wire::CommandLineCall line = tamb::wire::CommandLineCall::read(fields);
      // A malformed line is dropped and gets no reply.
      if (line.wellFormed) handOver(line.line, line.fromArguments, line.handOverId);
    }
  } else if (name == tamb::call::kBrioParseXML) {
    const tamb::wire::XmlCall xml = tamb::wire::XmlCall::read(fields);
    CZorbXmlPairs::Pairs pairs;
    // The text and the prefix go in as wide strings and the pairs come back as UTF-8 lossily;
    // kNoSuchElement is answered as kNothing, any other failure as kFailed.
    const CZorbXmlPairs::Answer read =
        CZorbXmlPairs::Read(FromUtf8(xml.text), FromUtf8(xml.keyPrefix), pairs);
    tamb::wire::XmlReply reply;
    if (read == CZorbXmlPairs::kPairs) {
      for (const auto& [key, value] : pairs)
        reply.pairs.emplace_back(ToUtf8Lossy(key), ToUtf8Lossy(value));
    } else {
      reply.status =
          read == CZorbXmlPairs::kNoSuchElement ? tamb::reply::kNothing : tamb::reply::kFailed;
    }
    answer(id, reply.fields());
  } else if (name == tamb::call::kBrioCallBack) {
    // A callback without fields is ignored.
    if (fields.empty()) return {};
    const std::string& code = fields.front();
    const auto waiting = m_replies.find(id);
    // A callback counts as a reply only when its id is waiting and its first field is a status
    // code; anything else is a question of the program.
    if (waiting != m_replies.end() && tamb::reply::isStatus(code.c_str())) {
      // The reply is moved out and its entry erased before it runs, because a reply may send new
      // requests, which add entries to m_replies.
      Reply reply = std::move(waiting->second);
      m_replies.erase(waiting);
      // The program could not read the call this movie sent: the line fails and the reply never
      // runs.
      if (tamb::wire::MalformedReply::is(fields)) {
        m_terminal.error("this Plexar could not read the call \"" +
                         tamb::wire::MalformedReply::read(fields).call + "\"");
        finish(exitstatus::kFailed);
        return {};
      }
      reply(fields);
    } else {
      m_answers.question(id, fields);
    }
  } else if (name == tamb::call::kBrioPostExit) {
    // The program is asked to end (a signal). The line that runs is
    // cancelled: it rolls back unless it has committed, and says which; no
    // other line starts.
    m_stopping = true;
    // m_stopping keeps runNext from starting any further line; once the running one ends, runNext
    // calls exitProgram.
    if (m_running) {
      // Another terminal's line: the signal came from this program's own
      // terminal, which has no say over it. It finishes, and the program
      // ends then; the lines still waiting go back to their senders.
      if (m_lines.handedOver()) {
        m_lines.tellOwnError(kEndingAfterHandedOverLine);
        return {};
      }
      // The program's own line: the cancel is sent, and the line ends through its reply and
      // finish.
      cancelRunning();
      return {};
    }
    // Before the program's own line ran: it never will.
    if (!m_ownLineEnded && !m_exiting) {
      // The program's own line never started, so the exit status becomes kFailed; nothing happens
      // here once it has ended or the program is exiting.
      m_terminal.error(kCancelledBeforeItBegan);
      m_exitCode = exitstatus::kFailed;
    }
    exitProgram();
  }
  return {};
}

// ---------------------------------------------------------------------------
// Runs
// ---------------------------------------------------------------------------

void CliMovie::handOver(const std::string& line, bool fromArguments, uint64_t handOverId) {
  // busy is m_running, so the sender learns whether it will wait. The withdrawn callback runs on
  // the sender's thread, so it only posts the withdrawal to the loop.
  const bool queued =
      m_lines.add(line, fromArguments, handOverId, m_running, m_exiting,
                  [this](uint64_t id) { m_loop.post([this, id] { withdraw(id); }); });
  // While a line runs, the new one waits; the runNext that finish posts picks it up.
  if (queued && !m_running) runNext();
}

void CliMovie::withdraw(uint64_t handOverId) {
  // A queued line is dropped inside CliLineQueue; only the running one is cancelled here.
  if (m_lines.withdraw(handOverId)) cancelRunning();
}

bool CliMovie::cancelled() const {
  // A signal cancels the operation before the movie hears of it; one that
  // spares the line does not count.
  return m_cancelRequested || platform::TerminationSignals::arrived();
}

void CliMovie::cancelRunning() {
  // The flag stays set for the rest of the line; runNext clears it before the next one.
  m_cancelRequested = true;
  tell(tamb::call::kCancelOperation, {});
  // A question waiting for the person is answered as cancelled.
  m_terminal.cancelWaiting();
}

void CliMovie::runNext() {
  // Reentry guard: finish posts runNext, and handOver may call it too.
  if (m_running || m_exiting) return;
  if (m_lines.empty() || m_stopping) {
    exitProgram();
    return;
  }
  // Another terminal's line: this program's own signals spare it (its
  // sender cancels it), from before it starts.
  const bool handedOver = m_lines.nextHandedOver();
  // Sparing is set before the line starts, so a signal that arrives in between does not cancel
  // another terminal's line.
  if (handedOver) platform::TerminationSignals::spare(true);
  m_running = true;
  // The cancel state is per line and starts cleared for each one.
  m_cancelRequested = false;
  m_cancelTold = false;
  m_failedByCancel = false;
  // The explanation is given once per program, and only after the program's own line has ended.
  if (handedOver && m_ownLineEnded && !m_toldWhyItStays) {
    m_toldWhyItStays = true;
    m_terminal.error(kStayingForHandedOverLines);
  }
  const CliOptions next = m_lines.startNext();
  // The program clears its cancel and takes the line's answering mode; a
  // handed-over line's status is its sender's.
  tell(tamb::call::kBeginLine, tamb::wire::BeginLineCall{next.suppress(), handedOver}.fields());
  // BeginLine goes first, so the program has cleared its cancel and set the answering mode before
  // the operation's first call.
  run(next);
}

void CliMovie::run(const CliOptions& options) {
  // next is local to runNext, so the handlers' later replies read the line from m_current, not
  // from options.
  m_current = options;
  m_terminal.beginLine();
  m_answers.beginLine();
  // A parse error still ends through finish, so the program gets its kEndLine and the queue moves
  // on.
  if (!options.ok()) {
    m_terminal.error(options.error + " (Plexar --help shows how to use it)");
    finish(exitstatus::kBadCommandLine);
    return;
  }
  // Input starts only for interactive lines, and before any question can come.
  if (options.interactive) m_terminal.startInput();
  const CliOptions::OperationRow* row = CliOptions::operationRow(options.operation);
  if (!row) {
    m_terminal.error("no operation given (Plexar --help shows how to use it)");
    finish(exitstatus::kBadCommandLine);
    return;
  }
  // The missing folder matters only for rows that call the program; rows without a call still run.
  if (!options.relativeWithoutFolder.empty() && row->call) {
    m_terminal.error(CliOptions::folderGone(options.relativeWithoutFolder));
    finish(exitstatus::kFailed);
    return;
  }
  // Rows that need nothing start at once, without the product list.
  if (row->needs == CliOptions::OperationRow::Needs::kNothing) {
    (this->*row->run)(options);
    return;
  }
  // What follows may ask which products support an extension.
  withProducts([this, row] {
    const CliOptions& o = m_current;
    // Only kProduct rows check --product, and an empty --product is not checked at all.
    if (row->needs == CliOptions::OperationRow::Needs::kProduct && !o.product.empty() &&
        !product(o.product)) {
      m_terminal.error("no host product is called \"" + o.product +
                       "\" (Plexar products lists them)");
      finish(exitstatus::kFailed);
      return;
    }
    (this->*row->run)(o);
  });
}

// The product list is fetched once and reused until import clears m_productsRead.
void CliMovie::withProducts(std::function<void()> then) {
  if (m_productsRead) {
    then();
    return;
  }
  request(tamb::call::kGetSupportedProducts, {},
          [this, then = std::move(then)](const std::vector<std::string>& values) {
            // The old refusals are cleared so they don't pile up across reads; CliAnswers sees the
            // new list through its references.
            m_productErrors.clear();
            m_products = CliStore::readProducts(values, &m_productErrors);
            m_productsRead = true;
            then();
          });
}

// kLoadExtension is sent once and its reply's contents are ignored; list clears m_installedLoaded
// to force a new load.
void CliMovie::withInstalled(std::function<void()> then) {
  if (m_installedLoaded) {
    then();
    return;
  }
  request(tamb::call::kLoadExtension, {},
          [this, then = std::move(then)](const std::vector<std::string>&) {
            m_installedLoaded = true;
            then();
          });
}

void CliMovie::findInstalled(const tamb::wire::FindInstalledCall& call,
                             std::function<void(CliStore::FoundReply)> then) {
  request(tamb::call::kFindInstalled, call.fields(),
          [this, then = std::move(then)](const std::vector<std::string>& reply) {
            // An incomplete answer fails the line; then is not called.
            CliStore::FoundReply found = CliStore::readFound(reply);
            // Nothing is acted on by a guess.
            if (!found.complete) {
              m_terminal.error("could not tell which extensions are installed: the answer to \"" +
                               std::string(tamb::call::kFindInstalled) + "\" could not be read");
              finish(exitstatus::kFailed);
              return;
            }
            then(std::move(found));
          });
}

void CliMovie::finish(int code) {
  // No-op when no line runs, so a second finish for the same line changes nothing.
  if (!m_running) return;
  // After a cancel, a failing code becomes kFailed with this message unless a message was already
  // given; a code of 0 stays, since the operation finished. For example, kNotPackaged after a
  // cancel becomes kFailed.
  if (cancelled() && !m_cancelTold && code != 0) {
    m_terminal.error("the operation was cancelled; what it had changed was undone");
    code = exitstatus::kFailed;
    m_failedByCancel = true;
  }
  m_running = false;
  m_terminal.endProgressLine();
  m_terminal.flush();
  // Output a script keeps that was not written is no success: said before
  // the status is chosen.
  if (std::string cause; m_terminal.outputLost(cause)) {
    const CliOptions::OperationRow* row = CliOptions::operationRow(m_current.operation);
    // With no row, or when the output is the result, losing it fails the line; otherwise only the
    // closing notice was lost and the status stays.
    if (!row || row->outputIsTheResult) {
      m_terminal.error("standard output could not be written: " + cause);
      if (code == exitstatus::kDone) code = exitstatus::kFailed;
    } else {
      m_terminal.error("standard output could not be written: " + cause +
                       "; the line saying how the command ended was lost (what it did stands, "
                       "and the exit status says how it ended)");
    }
  }
  // EndLine is sent while a handed-over line still holds its sender's streams.
  tell(tamb::call::kEndLine, tamb::wire::EndLineCall{code, m_failedByCancel}.fields());
  if (!m_lines.endRunning(code)) {
    m_ownLineEnded = true;
    // The program's own line: its status is kept unless an earlier non-zero status is already
    // there.
    if (m_exitCode == 0) m_exitCode = code;
    // What runs from now on is other terminals' lines: this program's
    // signals no longer cancel, nor end it at once.
    platform::TerminationSignals::spare(true);
  }
  // Posted, not called, so the reply handler that called finish returns before the next line
  // starts.
  m_loop.post([this] { runNext(); });
}

void CliMovie::exitProgram() {
  // Runs once; the terminal stops and the queued lines go back to their senders before kAppExit
  // carries m_exitCode.
  if (m_exiting) return;
  m_exiting = true;
  m_terminal.stop();
  m_terminal.flush();
  // Lines taken but not run (the program was asked to end): their senders
  // run them themselves.
  m_lines.giveBackAll();
  tell(tamb::call::kAppExit, tamb::wire::AppExitCall{true, m_exitCode}.fields());
}

// ---------------------------------------------------------------------------
// Operations: the handlers of the operation table's rows
// ---------------------------------------------------------------------------

void CliMovie::help(const CliOptions&) {
  m_terminal.out() << CliOptions::usage();
  finish(exitstatus::kDone);
}

void CliMovie::showAbout(const CliOptions&) {
  m_terminal.notice(about());
  finish(exitstatus::kDone);
}

void CliMovie::migrate(const CliOptions&) {
  request(operationCall(), {}, [this](const std::vector<std::string>& reply) {
    // A cancel that stopped the migration gives its own message; m_cancelTold and m_failedByCancel
    // keep finish from adding the generic one.
    if (cancelled() && !tamb::wire::StatusReply::read(reply).done()) {
      // Each package is an operation of its own: only the one that
      // ran was undone.
      m_terminal.error(
          "the migration was cancelled; the package it was migrating was put back, and "
          "those migrated before it stay migrated");
      m_cancelTold = true;
      m_failedByCancel = true;
      finish(exitstatus::kFailed);
      return;
    }
    m_terminal.notice("Migration finished.");
    finish(exitstatus::kDone);
  });
}

void CliMovie::import(const CliOptions& options) {
  request(operationCall(),
          tamb::wire::ImportCall{tamb::text::pathArgument(options.arguments[0])}.fields(),
          [this](const std::vector<std::string>& reply) {
            // An imported host can change both the products and what is installed, so both caches
            // are dropped, whatever the outcome.
            m_productsRead = false;
            m_installedLoaded = false;
            const std::string& folder = m_current.arguments[0];
            const tamb::wire::StatusReply answer = tamb::wire::StatusReply::read(reply);
            // kNothing: the program has already said why, so no message is added here.
            if (answer.status == tamb::reply::kNothing) {
              // Registered already, as the program has said: nothing done.
              finish(exitstatus::kFailed);
              return;
            }
            if (!answer.done()) {
              // The program gives no reason for a refusal, so importRefusal derives one from the
              // file system.
              m_terminal.error(folder + ": not imported: " + importRefusal(folder));
              finish(exitstatus::kFailed);
              return;
            }
            m_terminal.notice("Imported " + folder + ".");
            finish(exitstatus::kDone);
          });
}

void CliMovie::install(const CliOptions&) {
  withInstalled([this] { installPackage(m_current); });
}

void CliMovie::remove(const CliOptions&) {
  withInstalled([this] { actOnInstalled(m_current, "Removed"); });
}

void CliMovie::enable(const CliOptions&) {
  withInstalled([this] { actOnInstalled(m_current, "Enabled"); });
}

void CliMovie::disable(const CliOptions&) {
  withInstalled([this] { actOnInstalled(m_current, "Disabled"); });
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
  // A folder is refused before any call, and so is a --folder value that is not an existing
  // folder.
  if (fs::is_directory(o.arguments[0], ec)) {
    m_terminal.error(o.arguments[0] +
                     " is a folder, not a package: give a KXP or YXP package or a KXI "
                     "description");
    finish(exitstatus::kFailed);
    return;
  }
  // A folder given for the folder questions must be one: said once, before
  // anything is done.
  for (const auto& [token, folder] : o.folders) {
    const std::string refusal = CliAnswers::notAFolder(folder);
    if (refusal.empty()) continue;
    // A --folder value given without a token is shown as "--folder path", with one as "--folder
    // token=path".
    m_terminal.error("--folder " + (token.empty() ? std::string() : token + "=") + folder + ": " +
                     refusal);
    finish(exitstatus::kFailed);
    return;
  }
  // What is installed, and what the package brings, as the program finds
  // them: the questions of a replacement are judged by them.
  findInstalled(
      tamb::wire::FindInstalledCall{o.product, {}, {}, tamb::text::pathArgument(o.arguments[0])},
      [this](CliStore::FoundReply found) {
        std::vector<Installed> installed;
        for (CliStore::Found& f : found.extensions) installed.push_back(std::move(f.extension));
        // CliAnswers judges the replacement questions from this; incoming is passed as null when
        // the program could not read the package.
        m_answers.setInstalled(std::move(installed), found.hasIncoming ? &found.incoming : nullptr);
        requestInstall(m_current);
      });
}

void CliMovie::requestInstall(const CliOptions& o) {
  // Without --timeout, tamb::wire::kHostQuitSeconds is sent, as a decimal string.
  const std::string timeout =
      o.timeout.empty() ? std::to_string(tamb::wire::kHostQuitSeconds) : o.timeout;
  request(operationCall(),
          tamb::wire::InstallCall{o.product, tamb::text::pathArgument(o.arguments[0]), timeout}
              .fields(),
          [this](const std::vector<std::string>& reply) {
            const std::string& package = m_current.arguments[0];
            const tamb::wire::InstallReply answer = tamb::wire::InstallReply::read(reply);
            if (!answer.complete) {
              // A cancel says so alone when the line ends.
              if (!cancelled()) m_terminal.error(package + ": the extension was not installed");
              finish(exitstatus::kFailed);
              return;
            }
            std::string text =
                "Installed " + clitext::shown(answer.extension) + " for " + answer.product + ".";
            // Each refusal adds a line; for example a product P with version 1 and max version 2
            // gives "(P 1 to 2 did not take it)", and empty versions are left out.
            for (const tamb::wire::InstallReply::Refusal& r : answer.refusals) {
              text += "\n  (" + r.product + (r.version.empty() ? "" : " " + r.version) +
                      (r.maxVersion.empty() ? "" : " to " + r.maxVersion) + " did not take it)";
            }
            m_terminal.notice(text);
            finish(exitstatus::kDone);
          });
}

void CliMovie::actOnInstalled(const CliOptions& o, const char* doneVerb) {
  // The program says which extension the name means.
  findInstalled(tamb::wire::FindInstalledCall{o.product, o.arguments[0], o.version, {}},
                [this, verb = std::string(doneVerb)](CliStore::FoundReply reply) {
                  std::vector<Installed> found;
                  for (CliStore::Found& f : reply.extensions)
                    found.push_back(std::move(f.extension));
                  actOnFound(m_current, found, verb);
                });
}

void CliMovie::actOnFound(const CliOptions& o, const std::vector<Installed>& found,
                          const std::string& verb) {
  const std::string wanted = o.arguments[0];
  // Exactly one match is acted on: none or several end the line as kFailed, and several are listed
  // by product, name and version.
  if (found.empty()) {
    m_terminal.error(
        "no installed extension \"" + clitext::shown(wanted) + "\"" +
        (o.product.empty() ? std::string() : " for " + o.product) +
        (o.version.empty() ? std::string() : " in version " + clitext::shown(o.version)) +
        " (Plexar list shows them)");
    finish(exitstatus::kFailed);
    return;
  }
  if (found.size() > 1) {
    std::string where;
    for (const Installed& e : found)
      where += "\n  " + e.product + ": " + clitext::shown(e.name) + " " + clitext::shown(e.version);
    m_terminal.error("\"" + clitext::shown(wanted) +
                     "\" names more than one installed extension; choose with --product" +
                     std::string(" or --version:") + where);
    finish(exitstatus::kFailed);
    return;
  }
  // Copied because the reply lambda captures it by value after found is gone.
  const Installed target = found.front();
  const std::string timeout =
      o.timeout.empty() ? std::to_string(tamb::wire::kHostQuitSeconds) : o.timeout;
  request(
      operationCall(),
      tamb::wire::ActCall{target.product, {}, target.descriptionFile, target.version, timeout}
          .fields(),
      [this, target, verb](const std::vector<std::string>& reply) {
        const std::string what = clitext::shown(target.name) + " " +
                                 clitext::shown(target.version) + " (" + target.product + ")";
        const tamb::wire::ActReply answer = tamb::wire::ActReply::read(reply);
        // unchanged is checked before done, so an extension already in the wanted state is
        // reported as such.
        if (answer.unchanged) {
          // "Enabled" gives "already enabled".
          m_terminal.notice(what + " is already " + tamb::text::lower(verb) + ".");
          finish(exitstatus::kDone);
        } else if (answer.done()) {
          m_terminal.notice(verb + " " + what + ".");
          finish(exitstatus::kDone);
        } else {
          // "Removed" gives "not removed". A cancel says so alone when
          // the line ends.
          if (!cancelled())
            m_terminal.error(
                what + ": not " + tamb::text::lower(verb) +
                (answer.status == tamb::reply::kNothing ? ": there was nothing to act on" : ""));
          finish(exitstatus::kFailed);
        }
      });
}

void CliMovie::package(const CliOptions& o) {
  std::string type = o.packageType;
  if (type.empty()) {
    // Only the word after the last dot is read: a name whose other bytes
    // are no UTF-8 still has a kind.
    const std::string& name = o.arguments[1];
    // For example "out/a.kxp" gives ".kxp" and so "kxp"; a name with no dot is kUnknown and needs
    // --type.
    const size_t dot = name.rfind('.');
    const int kind = dot == std::string::npos
                         ? tamb::package::kUnknown
                         : tamb::package::kindOfFileName(ToU16(FromUtf8(name.substr(dot))));
    if (kind == tamb::package::kKxp) type = "kxp";
    if (kind == tamb::package::kYxp) type = "yxp";
  }
  if (type.empty()) {
    m_terminal.error(
        "the package's name ends in neither .kxp nor .yxp: give --type kxp or --type yxp");
    finish(exitstatus::kBadCommandLine);
    return;
  }
  request(operationCall(),
          tamb::wire::PackageCall{tamb::text::pathArgument(o.arguments[0]),
                                  tamb::text::pathArgument(o.arguments[1]), type}
              .fields(),
          [this](const std::vector<std::string>& reply) {
            if (tamb::wire::StatusReply::read(reply).done()) {
              m_terminal.notice("Made " + m_current.arguments[1] + ".");
              finish(exitstatus::kDone);
            } else {
              if (!cancelled())
                m_terminal.error(m_current.arguments[1] + ": the package was not made");
              // A failed packaging ends with kNotPackaged, not kFailed.
              finish(exitstatus::kNotPackaged);
            }
          });
}

void CliMovie::convert(const CliOptions& o) {
  request(operationCall(),
          tamb::wire::ConvertCall{tamb::text::pathArgument(o.arguments[0]),
                                  tamb::text::pathArgument(o.arguments[1])}
              .fields(),
          [this](const std::vector<std::string>& reply) {
            const fs::path source(m_current.arguments[0]);
            // For example source "in/a.kxi" and folder "out" give "out/a.kxi_brio".
            const std::string written =
                (fs::path(m_current.arguments[1]) / source.stem()).string() + ".kxi_brio";
            const tamb::wire::ConvertReply answer = tamb::wire::ConvertReply::read(reply);
            if (answer.done()) {
              m_terminal.notice("Wrote " + written + ".");
              finish(exitstatus::kDone);
            } else if (!answer.refusal.empty()) {
              m_terminal.error(written + ": not written. " + answer.refusal);
              finish(exitstatus::kFailed);
            } else {
              m_terminal.error(convertRefusal(m_current.arguments[0], m_current.arguments[1]));
              finish(exitstatus::kFailed);
            }
          });
}

void CliMovie::listProducts() {
  // Why hosts that are there can't be used (the engine names no host that
  // is not installed), whether others can or not.
  // Once each: hosts that share a configuration file are refused for it
  // alike.
  std::vector<std::string> told;
  // Refusals are shown even when some products can be used, and identical texts only once.
  for (const std::string& text : m_productErrors) {
    if (std::find(told.begin(), told.end(), text) != told.end()) continue;
    told.push_back(text);
    m_terminal.error(text);
  }
  if (m_products.empty()) {
    m_terminal.notice("No host products found.");
  } else {
    // With --product, only that product's line is written; the fields are separated by tabs.
    for (const Product& p : m_products)
      if (m_current.product.empty() || p.name == m_current.product)
        m_terminal.out() << p.name << "\t" << p.version << "\t" << p.installFolder << "\n";
  }
  finish(exitstatus::kDone);
}

void CliMovie::listInstalled(const CliOptions& o) {
  findInstalled(tamb::wire::FindInstalledCall{o.product, {}, {}, {}},
                [this](CliStore::FoundReply reply) {
                  const std::vector<CliStore::Found>& found = reply.extensions;
                  for (const CliStore::Found& f : found) {
                    const Installed& e = f.extension;
                    // When the state isn't known, both the enabled column and the type column read
                    // "unknown".
                    m_terminal.out() << e.product << "\t" << e.name << "\t" << e.version << "\t"
                                     << e.descriptionFile << "\t"
                                     << (f.known ? (f.enabled ? "enabled" : "disabled") : "unknown")
                                     << "\t" << (f.known ? f.type : std::string("unknown")) << "\n";
                  }
                  // The notice appears only when nothing was listed.
                  if (found.empty()) m_terminal.notice("No extensions installed.");
                  finish(exitstatus::kDone);
                });
}

// ---------------------------------------------------------------------------
// The program's questions
// ---------------------------------------------------------------------------

std::string CliMovie::about() {
  // The application folder is <bundle>/Contents/MacOS.
  const size_t contents = gAppPath.rfind("/Contents");
  platform::BundleInfo info;
  std::string why;
  // The bundle is gAppPath up to its last "/Contents", e.g.
  // "/Applications/Plexar.app/Contents/MacOS" gives "/Applications/Plexar.app"; a non-zero
  // readBundle result means it could not be read.
  if (contents == std::string::npos ||
      platform::readBundle(gAppPath.substr(0, contents), info, &why) != 0)
    return "Plexar (its version can't be read" + (why.empty() ? std::string() : ": " + why) + ")";
  // The short version is preferred, then the full one.
  const std::string& version = info.shortVersion.empty() ? info.version : info.shortVersion;
  return "Plexar " + (version.empty() ? std::string("(no version in its Info.plist)") : version);
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

const char* CliMovie::operationCall() const {
  const CliOptions::OperationRow* row = CliOptions::operationRow(m_current.operation);
  // Empty for an unknown operation or a row without a call.
  return row && row->call ? row->call : "";
}

const CliMovie::Product* CliMovie::product(const std::string& name) const {
  for (const Product& p : m_products)
    if (p.name == name) return &p;
  return nullptr;
}

std::string CliMovie::convertRefusal(const std::string& description, const std::string& folder) {
  std::error_code ec;
  // With an error code given, a folder that can't be stat'ed reads as not existing.
  const fs::file_status target = fs::status(folder, ec);
  if (!fs::exists(target)) return folder + ": not converted: there is no such folder";
  if (!fs::is_directory(target)) return folder + ": not converted: it is not a folder";
  // errno is taken straight after the failed open, before anything else can change it.
  std::ifstream in(description, std::ios::binary);
  if (!in) {
    const int error = errno;
    return description + ": the description could not be read" +
           (error ? std::string(": ") + std::strerror(error) : std::string());
  }
  // Neither check failed, so the reason is unknown and both likely causes are named.
  return description + ": the description could not be converted into " + folder +
         " (it is not a description Plexar can read, or the folder can't be written to)";
}

std::string CliMovie::importRefusal(const std::string& folder) {
  std::error_code ec;
  // The checks run from the most basic up: existence, folder, then VornConfig.xml in the folder or
  // in its Configuration folder.
  if (!fs::exists(folder, ec)) return "there is no such folder";
  if (!fs::is_directory(folder, ec)) return "it is not a folder";
  if (!fs::is_regular_file(fs::path(folder) / "VornConfig.xml", ec) &&
      !fs::is_regular_file(fs::path(folder) / "Configuration" / "VornConfig.xml", ec))
    return "it holds no host (no VornConfig.xml in it or in its Configuration folder)";
  // The folder looks like a host, so the refusal is put down to the list of hosts.
  return "Plexar could not add it to its list of hosts";
}
