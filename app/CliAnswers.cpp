/*
 * Answers the engine's questions for the command-line front end. question reads the kind from
 * field 0 and sends it to a handler. Each handler either asks the person through the terminal
 * (with -i) and answers from the terminal's callback, or decides from the command-line options and
 * answers at once. Each question other than a progress report gets one answer through m_answer,
 * carrying its id. beginLine clears the state kept for one line, and setInstalled supplies the
 * installed extensions and the package's own. replacementOf reads these to tell whether a yes/no
 * box is an update, a reinstall, a downgrade or another extension.
 */
#include "app/CliAnswers.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <system_error>
#include <utility>

#include "app/CliText.h"
#include "foundation/CString.h"
#include "foundation/CZorbVersionNumber.h"
#include "foundation/CZorbXmlPairs.h"
#include "foundation/FileLimits.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "foundation/SuiteNames.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/PlatformConfig.h"
#include "platform/tamb/CallText.h"

namespace fs = std::filesystem;

namespace {

// The notices the program shows without marking them as errors, by their
// message ids: restarts, a package made, messages to hosts that could not be
// sent.
constexpr unsigned kCliPlainNotices[] = {
    msg::kRestartHost,        msg::kRemoveRestart,         msg::kPackaged,
    msg::kRestartComputer,    msg::kEnableRestartComputer, msg::kEnableRestartHost,
    msg::kDisableRestartHost, msg::kNoSuchProduct,         msg::kNotSent,
    msg::kNoProductToNotify,  msg::kNoMessagingInstance};

std::vector<std::string> choice(int answer) {
  return tamb::wire::ChoiceAnswer{answer, true}.fields();
}

std::vector<std::string> yesNo(bool yes) {
  return tamb::wire::YesNoAnswer{yes, true}.fields();
}

// An empty value goes with an answer saying nothing was chosen.
std::vector<std::string> chosenAnswer(bool chosen, const std::string& value = {}) {
  return tamb::wire::ChosenAnswer{chosen, value, true}.fields();
}

// A folder goes as every path to the program does, its markup characters
// escaped: the program reads entities in it.
std::vector<std::string> chosenFolder(const std::string& folder) {
  return chosenAnswer(true, tamb::text::pathArgument(folder));
}

}  // namespace

CliAnswers::CliAnswers(CliTerminal& terminal, const CliOptions& current,
                       const std::vector<Product>& products,
                       const std::vector<std::string>& refusals, AnswerFn answer)
    : m_terminal(terminal),
      m_current(current),
      m_products(products),
      m_refusals(refusals),
      m_answer(std::move(answer)) {}

// Runs before each command line: forgets the package's extension read for the last line, so
// replacementOf reads it afresh, and empties the installed list until setInstalled gives the new
// one.
void CliAnswers::beginLine() {
  m_incomingRead = false;
  m_hasIncoming = false;
  m_incoming = Installed();
  m_installed.clear();
  m_hasPackageIncoming = false;
  m_packageIncoming = Installed();
}

// A null incoming means the package's extension is unknown, and replacements are then judged
// without it; a non-null one is copied, so the caller's object need not outlive the line.
void CliAnswers::setInstalled(std::vector<Installed> installed, const Installed* incoming) {
  m_installed = std::move(installed);
  m_hasPackageIncoming = incoming != nullptr;
  m_packageIncoming = incoming ? *incoming : Installed();
}

void CliAnswers::question(const std::string& id, const std::vector<std::string>& fields) {
  // Field 0 names the kind of question; the fields after it are read by the matching wire type.
  const std::string& op = tamb::wire::field(fields, 0);
  if (op == tamb::question::kOtherProduct) {
    const std::string other = tamb::wire::field(tamb::wire::TextsQuestion::read(fields).texts, 0);
    if (m_current.interactive) {
      // A product named on the command line is left only on a yes; nobody
      // there to say yes (the end of input) says no.
      const bool named = !m_current.product.empty();
      m_terminal.ask(
          other + " would take the extension instead. Try it? " + (named ? "[y/N] " : "[Y/n] "),
          [this, id, named](const std::string& line, bool eof) {
            const std::string answer = eof ? std::string() : tamb::text::lower(line);
            // With a product named, only an answer starting with y says yes; otherwise anything
            // not starting with n says yes, an empty line included.
            const bool yes =
                !eof && (named ? answer.rfind("y", 0) == 0 : answer.rfind("n", 0) != 0);
            m_answer(id, choice(yes ? tamb::choice::kYes : tamb::choice::kNo));
          });
      return;
    }
    // A product named on the command line is the only one wanted.
    const bool goOn = m_current.product.empty();
    // Without -i, the other product is tried only when none was named on the command line, and the
    // person is told.
    if (goOn) m_terminal.notice("Trying " + other + ".");
    m_answer(id, choice(goOn ? tamb::choice::kYes : tamb::choice::kNo));
  } else if (op == tamb::question::kRequiredProducts) {
    const std::string needs = requiredProducts(tamb::wire::RequiredProductsQuestion::read(fields));
    if (m_refusals.empty()) {
      m_terminal.error("no host product here fits the extension: it needs " + needs +
                       " (Plexar products lists the hosts found)");
    } else {
      // A host that is there but can't be used is the likelier cause: it
      // is named, once, and no host is said not to fit.
      std::vector<std::string> told;
      // Each refusal is printed once, in the order first seen.
      for (const std::string& refusal : m_refusals) {
        if (std::find(told.begin(), told.end(), refusal) != told.end()) continue;
        told.push_back(refusal);
        m_terminal.error(refusal);
      }
      m_terminal.error("the extension needs " + needs +
                       ", and none of the hosts here that can be used is one");
    }
    m_answer(id, yesNo(true));
  } else if (op == tamb::question::kSupports) {
    const tamb::wire::SupportsQuestion q = tamb::wire::SupportsQuestion::read(fields);
    // A product name not in the list gives null and so a no.
    const CliStore::Product* p = product(q.product);
    const bool yes =
        p && CliStore::supports(*p, q.name, q.version, q.maxVersion, q.minOpen, q.maxOpen, q.bit);
    m_answer(id, yesNo(yes));
  } else if (op == tamb::question::kFolder) {
    promptFolder(id, tamb::wire::FolderQuestion::read(fields));
  } else if (op == tamb::question::kLicence) {
    confirmLicence(id, tamb::wire::field(tamb::wire::TextsQuestion::read(fields).texts, 0));
  } else if (op == tamb::question::kMessage) {
    messageBox(id, tamb::wire::MessageQuestion::read(fields));
  } else if (op == tamb::question::kProgress) {
    // Quiet mode, or a report without its percent field, draws nothing; no answer is sent for a
    // progress report.
    if (!m_current.quiet && fields.size() > 1)
      m_terminal.progress(tamb::wire::ProgressQuestion::read(fields).percent, progressLabel());
  } else if (op == tamb::question::kLocale) {
    chooseLocale(id, tamb::wire::LocaleQuestion::read(fields));
  } else if (op == tamb::question::kStandaloneDescription) {
    const tamb::wire::StandaloneQuestion q = tamb::wire::StandaloneQuestion::read(fields);
    std::string why;
    // m_incoming is filled from the description just written, so a later replacement question
    // compares against it.
    if (writeStandaloneDescription(q.manifest, q.description, q.package, why, &m_incoming)) {
      // What the install brings is what was just written.
      m_incomingRead = true;
      m_hasIncoming = true;
      m_answer(id, yesNo(true));
    } else {
      m_terminal.error(clitext::shown(q.package) +
                       ": no description can be made for the bundle: " + why);
      m_answer(id, yesNo(false));
    }
  } else if (op == tamb::question::kSignatureWarning) {
    std::string text;
    const std::vector<std::string> texts = tamb::wire::TextsQuestion::read(fields).texts;
    // The texts are joined with newlines between them, with no newline at the end.
    for (size_t i = 0; i < texts.size(); ++i) text += (i > 0 ? "\n" : "") + texts[i];
    if (m_current.interactive) {
      m_terminal.ask(text + "\nInstall it anyway? [y/N] ",
                     [this, id](const std::string& line, bool eof) {
                       m_answer(id, yesNo(!eof && tamb::text::lower(line).rfind("y", 0) == 0));
                     });
      return;
    }
    // Without -i the warning is printed and the install goes on with a yes.
    m_terminal.error(text);
    m_answer(id, yesNo(true));
  } else {
    // A question of any other kind is answered no.
    m_answer(id, yesNo(false));
  }
}

void CliAnswers::messageBox(const std::string& id, const tamb::wire::MessageQuestion& question) {
  const unsigned type = question.type;
  const std::string& text = question.text;
  if (type == tamb::box::kNotice) {
    // Without -i the program runs in suppress mode and writes every notice
    // on standard error itself. With -i, notices it shows as such go to
    // standard output, the rest (its errors) to standard error.
    if (m_current.interactive) {
      const bool plain = std::find(std::begin(kCliPlainNotices), std::end(kCliPlainNotices),
                                   question.messageId) != std::end(kCliPlainNotices);
      if (plain)
        m_terminal.notice(text);
      else
        m_terminal.error(text);
    }
    m_answer(id, choice(tamb::choice::kOk));
    return;
  }
  // Both kinds of existing-item box take the same overwrite, skip, all or cancel answers.
  const bool existing =
      type == tamb::box::kExistingItem || type == tamb::box::kExistingItemDuringBundle;
  if (m_current.interactive) {
    std::string prompt;
    std::function<int(const std::string&)> read;
    // This is the answer sent at the end of input; only the yes/no box changes it, to no.
    int fallback = tamb::choice::kCancel;
    if (type == tamb::box::kYesNo) {
      // A yes/no box that turns out to be a replacement is asked about with the versions instead
      // of its own text.
      if (const Replacement r = replacementOf(question); r.kind != Replacement::Kind::kNone) {
        replace(id, text, r);
        return;
      }
      prompt = text + " [y/N] ";
      fallback = tamb::choice::kNo;
      read = [](const std::string& l) {
        return tamb::text::lower(l).rfind("y", 0) == 0 ? tamb::choice::kYes : tamb::choice::kNo;
      };
    } else if (existing) {
      prompt = text + " [o]verwrite, [s]kip, overwrite [a]ll, [c]ancel? ";
      read = [](const std::string& l) {
        const std::string c = tamb::text::lower(l);
        if (c.rfind("o", 0) == 0) return tamb::choice::kYes;
        if (c.rfind("s", 0) == 0) return tamb::choice::kNo;
        if (c.rfind("a", 0) == 0) return tamb::choice::kOverwriteAll;
        return tamb::choice::kCancel;
      };
    } else if (type == tamb::box::kRetryCancel) {
      prompt = text + " [r]etry or [c]ancel? ";
      read = [](const std::string& l) {
        return tamb::text::lower(l).rfind("r", 0) == 0 ? tamb::choice::kRetry
                                                       : tamb::choice::kCancel;
      };
    } else if (type == tamb::box::kRetryWhileHostRuns || type == tamb::box::kQuitRunningHost) {
      // Going on maps to the relaunch choice of that box: g in a retry-while-the-host-runs box
      // answers kRetryAndRelaunch.
      const int goOn = type == tamb::box::kRetryWhileHostRuns ? tamb::choice::kRetryAndRelaunch
                                                              : tamb::choice::kQuitAndRelaunch;
      prompt = text + " [g]o on or [c]ancel? ";
      read = [goOn](const std::string& l) {
        return tamb::text::lower(l).rfind("g", 0) == 0 ? goOn : tamb::choice::kCancel;
      };
    } else {
      // For any other box, y says yes and anything else cancels.
      prompt = text + " [y/N] ";
      read = [](const std::string& l) {
        return tamb::text::lower(l).rfind("y", 0) == 0 ? tamb::choice::kYes : tamb::choice::kCancel;
      };
    }
    m_terminal.ask(prompt, [this, id, read, fallback](const std::string& line, bool eof) {
      // read and fallback are captured by value, because the callback can run after messageBox has
      // returned.
      m_answer(id, choice(eof ? fallback : read(line)));
    });
    return;
  }

  int result = tamb::choice::kCancel;
  if (type == tamb::box::kYesNo) {
    if (const Replacement r = replacementOf(question); r.kind != Replacement::Kind::kNone) {
      replace(id, text, r);
      return;
    }
    // The kInstalledOlder and kInstalledSame messages are answered yes even without --force.
    const bool newer =
        question.messageId == msg::kInstalledOlder || question.messageId == msg::kInstalledSame;
    // Yes to "no folder, choose one?" would only ask for the folder again.
    const bool noFolder = question.messageId == msg::kNoFolderChosen;
    // Nobody is asked: the question is shown with the answer given.
    if (newer) {
      result = tamb::choice::kYes;
      m_terminal.error(text + " (answered yes)");
    } else if (!noFolder && m_current.force) {
      result = tamb::choice::kYes;
      m_terminal.error(text + " (answered yes: --force)");
    } else {
      result = tamb::choice::kNo;
      m_terminal.error(text +
                       (noFolder ? " (answered no)" : " (answered no; --force answers yes)"));
    }
  } else if (existing) {
    // Each overwrite mode gives its choice and prints the question with the mode that answered it.
    switch (m_current.overwrite) {
      case CliOptions::Overwrite::kAll:
        result = tamb::choice::kOverwriteAll;
        m_terminal.error(text + " (replaced, with all later ones: --overwrite all)");
        break;
      case CliOptions::Overwrite::kSkip:
        result = tamb::choice::kNo;
        m_terminal.error(text + " (kept: --overwrite skip)");
        break;
      case CliOptions::Overwrite::kCancel:
        result = tamb::choice::kCancel;
        m_terminal.error(text + " (cancelled; --overwrite all or --overwrite skip goes on)");
        break;
    }
  } else {
    // Retry questions, busy files and running hosts: the person is not
    // there to free anything.
    m_terminal.error(text);
    result = tamb::choice::kCancel;
  }
  m_answer(id, choice(result));
}

void CliAnswers::promptFolder(const std::string& id, const tamb::wire::FolderQuestion& question) {
  const std::string& title = question.title;
  const std::string& folder = question.defaultFolder;
  // The token whose folder is asked for, when the title says which.
  const std::string token = question.messageId == msg::kChooseFolder
                                ? CliOptions::folderToken(question.token)
                                : std::string();
  // A folder given with --folder answers the question, with -i too.
  std::string chosen;
  // A folder given for the asked token is preferred; otherwise the entry stored without a token is
  // used, if there is one.
  if (const auto it = m_current.folders.find(token);
      !token.empty() && it != m_current.folders.end())
    chosen = it->second;
  else if (const auto any = m_current.folders.find(""); any != m_current.folders.end())
    chosen = any->second;
  // With -i and no --folder, the person is asked, with the proposed folder shown in brackets.
  if (chosen.empty() && m_current.interactive) {
    askFolder(id, title + (folder.empty() ? std::string() : " [" + folder + "]") + " ", folder);
    return;
  }
  // Without -i, the extension's proposed folder is taken only when it lies inside the install
  // folder or store of a known product; a proposal outside all of them leaves chosen empty, and
  // the install is refused with a hint.
  if (chosen.empty() && !folder.empty())
    for (const Product& p : m_products)
      if ((!p.installFolder.empty() && CliStore::isInside(folder, p.installFolder)) ||
          (!p.store.empty() && CliStore::isInside(folder, p.store)))
        chosen = folder;
  if (chosen.empty()) {
    const std::string name = token.empty() ? std::string("TOKEN") : token;
    m_terminal.error(title + " The install needs a folder: give it with --folder " + name +
                     "=FOLDER" +
                     (folder.empty() ? std::string() : " (the extension proposes " + folder + ")"));
    m_answer(id, chosenAnswer(false));
    return;
  }
  m_answer(id, chosenFolder(chosen));
}

void CliAnswers::askFolder(const std::string& id, const std::string& prompt,
                           const std::string& folder) {
  m_terminal.ask(prompt, [this, id, prompt, folder](const std::string& line, bool eof) {
    // At the end of input, the answer says no folder was chosen.
    if (eof) {
      m_answer(id, chosenAnswer(false));
      return;
    }
    // The extension's own folder is taken as it stands (the install makes
    // it); one typed must be there.
    if (line.empty() && !folder.empty()) {
      m_answer(id, chosenFolder(folder));
      return;
    }
    // A relative path can't be made absolute without a known current folder, so the person is told
    // and asked again.
    if (m_current.currentFolder.empty() && !line.empty() && fs::path(line).is_relative()) {
      m_terminal.error(CliOptions::folderGone(line));
      askFolder(id, prompt, folder);
      return;
    }
    const std::string chosen =
        line.empty() ? std::string() : CliOptions::absolutePath(line, m_current.currentFolder);
    const std::string refusal = chosen.empty() ? std::string() : notAFolder(chosen);
    // An empty line with no proposed folder, or a path that is not an existing directory, asks
    // again; the asking ends only with a folder or at the end of input.
    if (chosen.empty() || !refusal.empty()) {
      if (!refusal.empty()) m_terminal.error(chosen + ": " + refusal);
      askFolder(id, prompt, folder);
      return;
    }
    m_answer(id, chosenFolder(chosen));
  });
}

// Returns an empty text for an existing directory, else why the path can't be used; a missing
// path, or a file in the path's prefix, is reported as no such folder rather than as an error.
std::string CliAnswers::notAFolder(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::is_directory(status)) return {};
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    return "it can't be looked at (" + ec.message() + ")";
  if (!fs::exists(status)) return "there is no such folder";
  return "it is a file, not a folder";
}

void CliAnswers::confirmLicence(const std::string& id, const std::string& heading) {
  const std::string text = licenceText();
  // With no licence file, or one holding only whitespace, the licence is accepted without asking.
  if (text.empty()) {
    m_answer(id, yesNo(true));
    return;
  }
  if (m_current.interactive) {
    // The whole agreement is printed before the question.
    m_terminal.out() << heading << "\n" << text << "\n";
    m_terminal.ask("Accept the licence agreement? [y/N] ",
                   [this, id](const std::string& line, bool eof) {
                     m_answer(id, yesNo(!eof && tamb::text::lower(line).rfind("y", 0) == 0));
                   });
    return;
  }
  // --accept-license counts only without -i.
  if (m_current.acceptLicense) {
    m_answer(id, yesNo(true));
    return;
  }
  m_terminal.error(heading +
                   " The extension comes with a licence agreement: read it with Plexar -i, or "
                   "accept it with --accept-license");
  m_answer(id, yesNo(false));
}

void CliAnswers::chooseLocale(const std::string& id, const tamb::wire::LocaleQuestion& question) {
  const std::string extension = clitext::shown(question.extension);
  const std::vector<std::string>& locales = question.locales;
  // With no locales offered, the answer says none was chosen.
  if (locales.empty()) {
    m_answer(id, chosenAnswer(false));
    return;
  }
  if (m_current.interactive) {
    std::string list;
    for (const std::string& l : locales) list += (list.empty() ? "" : ", ") + l;
    m_terminal.ask("Language of " + extension + " (" + list + ") [" + locales.front() + "] ",
                   [this, id, locales](const std::string& line, bool eof) {
                     // The first locale is the default; a typed name matching a locale, ignoring
                     // case, takes that locale's own spelling, and the last match wins.
                     std::string chosen = locales.front();
                     if (!eof)
                       for (const std::string& l : locales)
                         if (tamb::text::equalNoCase(l, line)) chosen = l;
                     m_answer(id, chosenAnswer(true, chosen));
                   });
    return;
  }
  std::string chosen;
  // --locale is matched ignoring case; without a match the choice falls to en_US if it is offered,
  // else to the first locale, and the person is told which.
  for (const std::string& l : locales)
    if (!m_current.locale.empty() && tamb::text::equalNoCase(l, m_current.locale)) chosen = l;
  if (chosen.empty()) {
    chosen = locales.front();
    for (const std::string& l : locales)
      if (l == "en_US") chosen = l;
    m_terminal.notice("Installing the " + chosen + " files of " + extension +
                      " (--locale chooses another).");
  }
  m_answer(id, chosenAnswer(true, chosen));
}

CliAnswers::Replacement CliAnswers::replacementOf(const tamb::wire::MessageQuestion& question) {
  // Only these questions need the package's extension: read it once.
  if (!m_incomingRead && question.messageId == msg::kReplaceEnabled &&
      !m_current.arguments.empty()) {
    m_incomingRead = true;
    m_hasIncoming = m_hasPackageIncoming;
    m_incoming = m_packageIncoming;
  }
  return judgeReplacement(question.messageId, question.values, m_installed,
                          m_hasIncoming ? &m_incoming : nullptr);
}

void CliAnswers::replace(const std::string& id, const std::string& text,
                         const Replacement& replacement) {
  using Kind = Replacement::Kind;
  // The names and versions as a message shows them.
  Replacement r = replacement;
  // A copy is changed, so the caller's replacement stays as it was judged.
  for (std::string* part :
       {&r.name, &r.installed, &r.incoming, &r.descriptionFile, &r.installedId, &r.incomingId})
    *part = clitext::shown(*part);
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
    m_terminal.ask(prompt + " [y/N] ", [this, id](const std::string& line, bool eof) {
      m_answer(id, choice(!eof && tamb::text::lower(line).rfind("y", 0) == 0 ? tamb::choice::kYes
                                                                             : tamb::choice::kNo));
    });
    return;
  }
  // Without -i, updates and reinstalls go on; a downgrade or another extension goes on only with
  // --force.
  int result = tamb::choice::kNo;
  switch (r.kind) {
    case Kind::kUpdate:
      m_terminal.notice("Updating " + r.name + " from " + r.installed + " to " + r.incoming + ".");
      result = tamb::choice::kYes;
      break;
    case Kind::kSame:
      m_terminal.notice("Installing " + r.name + " " + r.installed + " again.");
      result = tamb::choice::kYes;
      break;
    case Kind::kDowngrade:
      if (m_current.force) {
        m_terminal.notice("Replacing " + r.name + " " + r.installed + " with the older " +
                          r.incoming + ".");
        result = tamb::choice::kYes;
      } else {
        m_terminal.error(r.name + " " + r.installed + " is installed, newer than this " +
                         r.incoming + ": it stays (--force installs the older version)");
      }
      break;
    default:
      if (m_current.force)
        result = tamb::choice::kYes;
      else
        m_terminal.error(text + " (answered no; --force answers yes)");
      break;
  }
  m_answer(id, choice(result));
}

std::string CliAnswers::progressLabel() const {
  const CliOptions::OperationRow* row = CliOptions::operationRow(m_current.operation);
  // An operation without a progress text in its row shows Working.
  if (!row || !row->progress) return "Working";
  const std::string what = m_current.arguments.empty()
                               ? std::string()
                               : fs::path(m_current.arguments[0]).filename().string();
  return row->progress + what;
}

std::string CliAnswers::licenceText() const {
  // The engine writes the agreement of the extension it installs here
  // before it asks: the question carries only the heading.
  const std::string path = platform::PlatformConfig::current().userAppDataFolder() +
                           suite::kProgramDataPosix + "/" + tamb::question::kLicenceFile;
  std::error_code ec;
  // A missing or unreadable file gives an empty text, which confirmLicence takes as no licence.
  const uintmax_t size = fs::file_size(path, ec);
  if (ec) return {};
  // A description's text in UTF-8 takes at most two bytes for each of the
  // description's.
  constexpr uintmax_t kMost = 2 * static_cast<uintmax_t>(filelimit::kDescription);
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  // At most kMost bytes are read, and a longer file is cut there; gcount shrinks the text if fewer
  // bytes could be read.
  std::string text(static_cast<size_t>(std::min(size, kMost)), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  // Trailing blanks and line ends are dropped; a text of only whitespace becomes empty.
  const size_t last = text.find_last_not_of(" \t\r\n");
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

const CliStore::Product* CliAnswers::product(const std::string& name) const {
  // Names are compared exactly, and the first match is returned.
  for (const Product& p : m_products)
    if (p.name == name) return &p;
  return nullptr;
}

CliAnswers::Replacement CliAnswers::judgeReplacement(unsigned messageId,
                                                     const std::vector<std::string>& values,
                                                     const std::vector<Installed>& installed,
                                                     const Installed* incoming) {
  using Kind = Replacement::Kind;
  Replacement r;
  // Both questions name the package's extension, the installed one and the
  // package.
  const bool disableOther = messageId == msg::kDisableOther;
  // Any other message, or one without exactly three values, returns r as it was constructed; the
  // callers compare its kind with kNone.
  if ((!disableOther && messageId != msg::kReplaceEnabled) || values.size() != 3) return r;
  r.kind = Kind::kOther;
  // By position, values[0] is the package's extension and values[1] the installed one.
  r.name = values[1];
  r.incoming = values[0];
  // Another extension, disabled, under the same description file.
  if (disableOther) {
    r.descriptionFile = incoming ? incoming->descriptionFile : std::string();
    return r;
  }
  // An enabled copy under the same description file: the same extension or
  // another one.
  if (!incoming) return r;
  r.descriptionFile = incoming->descriptionFile;
  std::vector<const Installed*> copies;
  // An installed copy matches on the description file, ignoring case, and on the exact installed
  // name from the question.
  for (const Installed& e : installed)
    if (tamb::text::equalNoCase(e.descriptionFile, incoming->descriptionFile) &&
        e.name == values[1])
      copies.push_back(&e);
  if (copies.empty()) return r;
  // The same extension in every product that holds it; the oldest answer
  // wins, so a newer copy anywhere makes it a downgrade.
  int order = 1;
  const Installed* compared = copies.front();
  for (const Installed* e : copies) {
    // A copy with another name or id makes this another extension, and both ids go into the
    // prompt.
    if (!tamb::text::equalNoCase(e->name, incoming->name) || e->id != incoming->id) {
      r.installedId = e->id;
      r.incomingId = incoming->id;
      return r;
    }
    const int c = clitext::versionOf(incoming->version).Compare(clitext::versionOf(e->version));
    // order starts at 1 and only falls, so it ends as the lowest sign: incoming 2.0 against copies
    // 1.0 and 3.0 gives signs 1 and -1, so order is -1, a downgrade compared with 3.0.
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

namespace {

// One product and the versions it must have.
std::string productWithVersions(const std::string& name, const std::string& low,
                                const std::string& high, bool lowOpen, bool highOpen) {
  std::string text = name.empty() ? std::string("a product without a name") : name;
  // Bounds are worded by openness: low 10 and high 12 with only highOpen give "X 10 to before 12".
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

std::string CliAnswers::requiredProducts(const tamb::wire::RequiredProductsQuestion& question) {
  std::vector<std::string> products;
  for (const tamb::wire::RequiredProductsQuestion::Product& p : question.products) {
    std::string text = productWithVersions(p.name, p.version, p.maxVersion, p.minOpen, p.maxOpen);
    // Other platform or bit values add nothing; platform 2 with bit 2 gives " (Windows, 64-bit)".
    const std::string platform = p.platform == 1 ? "Mac" : p.platform == 2 ? "Windows" : "";
    const std::string bits = p.bit == 1 ? "32-bit" : p.bit == 2 ? "64-bit" : "";
    if (!platform.empty() || !bits.empty())
      text += " (" + platform + (platform.empty() || bits.empty() ? "" : ", ") + bits + ")";
    products.push_back(text);
  }
  // Texts of no known form are shown as they came.
  for (const std::string& text : question.unread)
    if (!text.empty()) products.push_back(text);
  if (products.empty()) return "a product";
  std::string out;
  for (size_t n = 0; n < products.size(); ++n)
    out += (n == 0 ? "" : n + 1 == products.size() ? " and " : ", ") + products[n];
  return out;
}

bool CliAnswers::writeStandaloneDescription(const std::string& manifest,
                                            const std::string& description,
                                            const std::string& packageName, std::string& why,
                                            Installed* written) {
  CZorbXmlPairs::Pairs pairs;
  // The manifest must hold exactly one pair under WBXS.Data: its key is the bundle id and its
  // value the version.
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
  // The bundle id serves as both the name and the id of the description, with the package name as
  // its text.
  text += "<quillory-extension name=\"" + clitext::xmlAttribute(id) + "\" version=\"" +
          clitext::xmlAttribute(version) + "\" id=\"" + clitext::xmlAttribute(id) + "\">\n";
  text += "  <description>" + clitext::xmlAttribute(packageName) + "</description>\n";
  text += "  <files default-file-type=\"wbxs\">\n";
  text += "    <file source=\"WBXS\" destination=\"$wbxs\" file-type=\"wbxs\"/>\n";
  text += "  </files>\n";
  text += "</quillory-extension>\n";
  const int status = platform::atomicWriteFile(description, text.data(), text.size());
  if (status != 0) {
    // A nonzero status from the write is reported in why, with its number.
    why = "the description can't be written (" + std::to_string(status) + ")";
    return false;
  }
  if (written) {
    // The program takes attribute values as they are written, escapes and
    // all.
    *written = Installed();
    written->name = clitext::xmlAttribute(id);
    written->version = clitext::xmlAttribute(version);
    written->id = written->name;
    written->descriptionFile = fs::path(description).filename().string();
  }
  return true;
}
