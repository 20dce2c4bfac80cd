#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/CliOptions.h"
#include "platform/os/SingleInstance.h"
#include "platform/tamb/Movie.h"
#include "platform/tamb/MovieCalls.h"
#include "platform/tamb/MovieWire.h"
#include "platform/tamb/Tamb.h"

namespace platform {
class LineReader;
class StandardStreams;
}  // namespace platform
namespace tamb {
class MainLoop;
}

// The movie of real runs ("movie = cli" in Plexo.qmv): it makes the program
// a command-line tool. It answers the start-up hand-shake from the command
// line, turns the command line into the program's external calls, answers
// the program's questions from options (or, in interactive runs, from lines
// of standard input read on a thread of its own), prints results and
// notices on standard output and errors on standard error, and asks the
// program to exit with the run's exit code.
//
// Settings of the movie file: "locales", the comma-separated locale codes
// the movie offers (default en_US).
class CliMovie final : public tamb::Movie {
 public:
  // The name under which the movie answers the program's requests.
  static constexpr const char* kAnswerName = tamb::call::kCallBack;

  // One host product as the program lists it.
  struct Product {
    std::string name;
    std::string family;
    std::string version;
    std::string installFolder;  // POSIX
    std::string group;
    std::string store;  // POSIX, empty when the product has none
    int bit = 0;        // 0 any, 1 for 32, 2 for 64
  };
  // One installed extension found in a product's store (or the one a
  // package holds, without a product).
  struct Installed {
    std::string product;
    std::string name;
    std::string version;
    std::string descriptionFile;  // "name.kxi"
    std::string id;
  };
  // What a yes/no question that replaces an installed extension is about.
  struct Replacement {
    enum class Kind {
      kNone,       // no such question
      kUpdate,     // the same extension, newer
      kSame,       // the same extension, the same version
      kDowngrade,  // the same extension, older
      kOther,      // another extension under the same description file
    };
    Kind kind = Kind::kNone;
    std::string name;       // the extension, or the one installed (kOther)
    std::string installed;  // its version (the installed one's name for kOther)
    std::string incoming;   // the package's version (its extension's name for kOther)
    std::string descriptionFile;
    // For kOther, the ids of the two when they are known.
    std::string installedId;
    std::string incomingId;
  };

  struct Streams {
    std::ostream* out;
    std::ostream* err;
    // Standard input of interactive runs; -1 for none.
    int inputFd;
    // Whether err is a terminal: progress is then one line rewritten in
    // place, else a line per step.
    bool errIsTerminal = false;
    // The descriptor err writes to, asked again at each line: a line handed
    // over from another process writes to that process's standard error.
    // -1 when err is no descriptor.
    int errFd = -1;
  };

  CliMovie(tamb::MovieSettings settings, tamb::MainLoop& loop, Streams streams);
  ~CliMovie() override;

  void start(tamb::MovieHost& host) override;
  tamb::Value invoke(const tamb::Invocation& call) override;

  // Registers the movie as "cli" with the program's main loop and the
  // process's standard streams.
  static void registerMovie();
  // Answers what needs no running program: --help and --about (0), a
  // command line that can't be read or has no operation (2, with the
  // reason on standard error). False for a line the program has to run.
  static bool answerLocally(const std::vector<std::string>& arguments, int& status);
  static bool answerLocally(const std::vector<std::string>& arguments,
                            const std::string& currentFolder, std::ostream& out, std::ostream& err,
                            int& status);
  // Which calls of the program take commands (the command factory's unless
  // a test says otherwise).
  void setCommandCheck(std::function<bool(const std::string& name)> check) {
    m_commandCheck = std::move(check);
  }

  // Whether the product supports a product element of a description: its
  // name or family equals the element's name ignoring case, its version
  // lies within the bounds (an open bound excludes its own value, an empty
  // one admits all) and the bits agree (0 admits any).
  static bool supports(const Product& product, const std::string& kxiName,
                       const std::string& minVersion, const std::string& maxVersion, bool minOpen,
                       bool maxOpen, int bit);
  // Whether path lies in folder or is it (lexically, POSIX).
  static bool isInside(const std::string& path, const std::string& folder);
  // The product entries of an answer to "externalGetSupportedProducts",
  // from its element 2 on; the texts of error entries go to errors.
  static std::vector<Product> readProducts(const std::vector<std::string>& answer,
                                           std::vector<std::string>* errors = nullptr);
  // The extensions whose descriptions lie in the store folder (POSIX), in
  // name order.
  static std::vector<Installed> readStore(const std::string& product, const std::string& store);
  // The name, version and id of a description file as the program reads
  // them (its encodings, marks, escapes and size limit), so that they match
  // what its questions say; false when it is none or can't be read.
  static bool readDescription(const std::string& path, Installed& out);
  // The description a package holds (or the description given itself),
  // unpacked as the program unpacks it; false when it can't be read.
  static bool readPackageDescription(const std::string& package, Installed& out);
  // Whether a question of the program (its message id and the texts of its
  // places) replaces what is installed, and how: the same extension (same
  // name and id) in a newer, the same or an older version, or another one
  // under the same description file. installed holds what the products'
  // stores hold; incoming the package's extension (null when it can't be
  // read).
  static Replacement judgeReplacement(unsigned messageId, const std::vector<std::string>& values,
                                      const std::vector<Installed>& installed,
                                      const Installed* incoming);
  // The products an extension needs, as a person reads them: the program
  // sends seven texts per product (name, version, highest version, whether
  // each bound is open, platform, bits), or three (name, version, highest
  // version) for the one product it was told to use.
  static std::string requiredProducts(const std::vector<std::string>& texts);
  // Why a folder was not taken as a host installation.
  static std::string importRefusal(const std::string& folder);
  // What the engine's load said of each installed extension, by product
  // and description file (in lower case).
  struct InstalledState {
    bool enabled = false;
    std::string type;
  };
  static std::map<std::pair<std::string, std::string>, InstalledState> readInstalledState(
      const std::vector<std::string>& answer);
  // Why a description was not converted into the folder, with the
  // system's reason where there is one.
  static std::string convertRefusal(const std::string& description, const std::string& folder);
  // Writes a description for a stand-alone bundle package from the
  // bundle's manifest; false, with a reason, when it can't.
  static bool writeStandaloneDescription(const std::string& manifest,
                                         const std::string& description,
                                         const std::string& packageName, std::string& error);

 private:
  // The operation table names the handlers.
  friend struct CliOptions;
  using Reply = std::function<void(const std::vector<std::string>& values)>;
  struct Question;

  // Calls to the program.
  void send(const std::string& name, const std::vector<std::string>& values);
  void request(const std::string& name, std::vector<std::string> values, Reply reply);
  void answer(const std::string& id, const std::vector<std::string>& values);

  // The hand-shake and the runs.
  using Sender = std::shared_ptr<platform::SingleInstance::Connection>;
  void handOver(const std::string& line, bool fromArguments, const std::string& handOverId);
  // A sender withdrew its line, or cancels it while it runs.
  void withdraw(uint64_t handOverId);
  // The input reader of interactive lines goes with the line that used it.
  void stopInput();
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
  void actOnInstalled(const CliOptions& options, const char* call, const char* doneVerb);
  void listProducts();
  void listInstalled(const CliOptions& options);

  // The program's questions.
  void question(const std::vector<std::string>& args);
  void messageBox(const std::string& id, const tamb::wire::MessageQuestion& question);
  void promptFolder(const std::string& id, const tamb::wire::FolderQuestion& question);
  void confirmLicence(const std::string& id, const std::string& heading);
  void chooseLocale(const std::string& id, const tamb::wire::LocaleQuestion& question);
  // told: whether the question holds a percentage at all.
  void progress(const tamb::wire::ProgressQuestion& question, bool told);
  // What the running operation does, for the progress line.
  std::string progressLabel() const;
  // Ends a progress line left open on the terminal before other output.
  void endProgressLine();
  // The program's own name and version, from its bundle.
  static std::string about();
  // A yes/no question that replaces an installed extension.
  void replace(const std::string& id, const std::string& text, const Replacement& replacement);
  Replacement replacementOf(const tamb::wire::MessageQuestion& question);
  // Interactive runs: the question waits for a line of input.
  void ask(const std::string& prompt, std::function<void(const std::string& line, bool eof)> then);
  void inputLine(const std::string& line, bool eof);

  void notice(const std::string& text);
  void error(const std::string& text);
  std::string licenceText() const;
  const Product* product(const std::string& name) const;

  tamb::MovieSettings m_settings;
  tamb::MainLoop& m_loop;
  Streams m_streams;
  tamb::MovieHost* m_host = nullptr;
  std::function<bool(const std::string&)> m_commandCheck;

  std::map<std::string, Reply> m_replies;
  uint64_t m_nextId = 1;

  bool m_startupSeen = false;
  CliOptions m_startup;
  struct Line {
    CliOptions options;
    // The process that handed the line over and waits for its answer;
    // null for the program's own lines.
    Sender from;
  };
  std::deque<Line> m_queue;
  bool m_running = false;
  // The program's own line has run (or was refused): a later end is not a
  // cancel of it.
  bool m_ownLineEnded = false;
  // The line that runs was handed over: its output goes to its sender's
  // terminal, its status back to it, and the program's own status stays.
  Sender m_from;
  std::unique_ptr<platform::StandardStreams> m_senderStreams;
  int32_t m_ownExitCode = 0;
  bool m_ownSuppress = true;
  bool m_cancelRequested = false;
  // The line said itself how its cancel ended.
  bool m_cancelTold = false;
  // Asked to end: the line that runs finishes or rolls back, none starts.
  bool m_stopping = false;
  bool m_exiting = false;
  CliOptions m_current;
  int m_exitCode = 0;
  std::vector<Product> m_products;
  std::vector<std::string> m_productErrors;
  bool m_productsRead = false;
  bool m_installedLoaded = false;
  std::map<std::pair<std::string, std::string>, InstalledState> m_installedState;
  int m_lastProgress = -1;
  // The width of the progress line open on the terminal; 0 for none.
  size_t m_progressWidth = 0;
  // The extension the current install brings, read when a question needs
  // it.
  bool m_incomingRead = false;
  bool m_hasIncoming = false;
  Installed m_incoming;

  // Interactive input: the reader, and the question waiting for a line.
  std::unique_ptr<platform::LineReader> m_reader;
  std::deque<std::pair<std::string, bool>> m_lines;
  std::function<void(const std::string&, bool)> m_waiting;
  bool m_inputEnded = false;
};
