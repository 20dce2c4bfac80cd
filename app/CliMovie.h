#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/CliAnswers.h"
#include "app/CliLineQueue.h"
#include "app/CliOptions.h"
#include "app/CliStore.h"
#include "app/CliTerminal.h"
#include "platform/tamb/Movie.h"
#include "platform/tamb/MovieCalls.h"
#include "platform/tamb/MovieWire.h"
#include "platform/tamb/Tamb.h"

namespace tamb {
class MainLoop;
}

// The movie of real runs ("movie = cli" in Plexo.qmv): it makes the program
// a command-line tool. It answers the start-up hand-shake from the command
// line, runs the lines handed to it one after the other, turns each into
// the program's external calls, and asks the program to exit with the run's
// exit code. Its parts: CliLineQueue holds the lines to run and gives a
// handed-over one its sender's streams, CliAnswers answers the program's
// questions, CliTerminal is the person's end (output, progress,
// interactive input), CliStore reads the program's replies on the products
// and their installed extensions.
//
// Settings of the movie file: "locales", the comma-separated locale codes
// the movie offers (default en_US).
class CliMovie final : public tamb::Movie {
 public:
  // The name under which the movie answers the program's requests.
  static constexpr const char* kAnswerName = tamb::call::kCallBack;

  using Streams = CliTerminal::Streams;
  using Product = CliStore::Product;
  using Installed = CliStore::Installed;

  CliMovie(tamb::MovieSettings settings, tamb::MainLoop& loop, Streams streams);
  ~CliMovie() override;

  void start(tamb::MovieHost& host) override;
  tamb::Value invoke(const tamb::Invocation& call) override;

  // Registers the movie as "cli" with the program's side (its main loop,
  // the calls its commands serve), which outlives every movie made, and the
  // process's standard streams.
  static void registerMovie(tamb::ProgramSide& program);
  // Answers what needs no running program: --help and --about (0), a
  // command line that can't be read or has no operation (2, with the
  // reason on standard error). False for a line the program has to run.
  static bool answerLocally(const std::vector<std::string>& arguments, int& status);
  static bool answerLocally(const std::vector<std::string>& arguments,
                            const std::string& currentFolder, std::ostream& out, std::ostream& err,
                            int& status);
  // Which calls of the program take commands (the program's side says it
  // for a registered movie; every call when not set).
  void setCommandCheck(std::function<bool(const std::string& name)> check) {
    m_commandCheck = std::move(check);
  }

  // Why a folder was not taken as a host installation.
  static std::string importRefusal(const std::string& folder);
  // Why a description was not converted into the folder, with the
  // system's reason where there is one.
  static std::string convertRefusal(const std::string& description, const std::string& folder);

 private:
  // The operation table names the handlers.
  friend struct CliOptions;
  // Called with the reply's fields: its status, then its values.
  using Reply = std::function<void(const std::vector<std::string>& fields)>;

  // Calls to the program.
  void send(const std::string& name, const std::vector<std::string>& values);
  // Asks the program with a call's fields (tamb::wire) and takes its reply.
  void request(const std::string& name, const std::vector<std::string>& fields, Reply reply);
  // A call that waits for no reply, under an id of its own.
  void tell(const char* name, const std::vector<std::string>& fields);
  void answer(const std::string& id, const std::vector<std::string>& values);

  // The hand-shake and the runs.
  void handOver(const std::string& line, bool fromArguments, uint64_t handOverId);
  // A sender withdrew its line, or cancels it while it runs.
  void withdraw(uint64_t handOverId);
  // Cancels the line that runs: it stops before its next change and rolls
  // back, unless it has committed.
  void cancelRunning();
  // The line that runs was cancelled: by the movie, or by a signal.
  bool cancelled() const;
  void runNext();
  void run(const CliOptions& options);
  void withProducts(std::function<void()> then);
  // The engine knows the installed extensions only once it has loaded them.
  void withInstalled(std::function<void()> then);
  void finish(int code);
  void exitProgram();

  // The handlers of the operation table's rows.
  void help(const CliOptions& options);
  void showAbout(const CliOptions& options);
  void install(const CliOptions& options);
  void remove(const CliOptions& options);
  void enable(const CliOptions& options);
  void disable(const CliOptions& options);
  void package(const CliOptions& options);
  void convert(const CliOptions& options);
  void import(const CliOptions& options);
  void migrate(const CliOptions& options);
  void products(const CliOptions& options);
  void list(const CliOptions& options);

  void installPackage(const CliOptions& options);
  void actOnInstalled(const CliOptions& options, const char* doneVerb);
  // Acts on the one extension the program found for the name, or says why
  // it can't.
  void actOnFound(const CliOptions& options, const std::vector<Installed>& found,
                  const std::string& verb);
  void requestInstall(const CliOptions& options);
  // Asks the program which installed extensions the call means; a reply
  // that does not read ends the line, said.
  void findInstalled(const tamb::wire::FindInstalledCall& call,
                     std::function<void(CliStore::FoundReply)> then);
  // The call the running line's operation makes, from its row.
  const char* operationCall() const;
  void listProducts();
  void listInstalled(const CliOptions& options);

  // The program's own name and version, from its bundle.
  static std::string about();
  const Product* product(const std::string& name) const;

  tamb::MovieSettings m_settings;
  tamb::MainLoop& m_loop;
  tamb::MovieHost* m_host = nullptr;
  std::function<bool(const std::string&)> m_commandCheck;

  std::map<std::string, Reply> m_replies;
  uint64_t m_nextId = 1;

  bool m_startupSeen = false;
  CliOptions m_startup;
  bool m_running = false;
  // The program's own line has run (or was refused): a later end is not a
  // cancel of it.
  bool m_ownLineEnded = false;
  // Its own terminal was told why the program goes on after that line.
  bool m_toldWhyItStays = false;
  bool m_cancelRequested = false;
  // The line said itself how its cancel ended.
  bool m_cancelTold = false;
  // A cancel made the line fail: the program's own status says so.
  bool m_failedByCancel = false;
  // Asked to end: the line that runs finishes or rolls back, none starts.
  bool m_stopping = false;
  bool m_exiting = false;
  CliOptions m_current;
  int m_exitCode = 0;
  std::vector<Product> m_products;
  std::vector<std::string> m_productErrors;
  bool m_productsRead = false;
  bool m_installedLoaded = false;
  CliTerminal m_terminal;
  CliLineQueue m_lines;
  CliAnswers m_answers;
};
