/*
 * Turns a handed-over command line into a CliOptions: splitLine breaks the text into words and
 * takes the -CurrDir= word out as the current folder, parse walks the words against two static
 * tables (the operation rows and the option rows), and parseLine chains the two. Each option row's
 * read function writes its field or sets error, and parse stops at the first error because fail
 * keeps only the first reason. After the walk, parse checks the argument count against the
 * operation's least and most, and makes path arguments absolute against the current folder. usage
 * builds the help text from the same two tables, so a row added there is both read and listed.
 */
#include "app/CliOptions.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>

#include "app/CliMovie.h"
#include "foundation/CString.h"
#include "foundation/StringUtil.h"
#include "platform/tamb/MovieCalls.h"
#include "platform/tamb/MovieWire.h"
#include "platform/tamb/PackageKinds.h"

namespace {

// The prefix of the word that carries the current folder; take removes such a word from the word
// list instead of keeping it.
constexpr const char* kCurrDir = "-CurrDir=";
// Lines and words longer than this are refused: nobody types them.
constexpr size_t kMaxWords = 4096;

// Other names of operations, read but not listed.
struct OperationAlias {
  // The word as read on the command line.
  const char* name;
  // The name of the operation row it stands for.
  const char* operation;
};
// Only findOperation resolves these; operationRow matches row names alone, so
// operationRow("uninstall") returns null.
constexpr OperationAlias kAliases[] = {
    {"uninstall", "remove"},
    {"list-products", "products"},
};

// The column where the usage text's descriptions start.
constexpr size_t kUsageColumn = 31;

// Replaces an alias by its operation name, then scans the rows in order, so "uninstall" yields the
// remove row; null for a word no row or alias names.
const CliOptions::OperationRow* findOperation(const std::string& word) {
  std::string name = word;
  for (const OperationAlias& alias : kAliases)
    if (word == alias.name) name = alias.operation;
  for (const CliOptions::OperationRow& op : CliOptions::operations())
    if (name == op.name) return &op;
  return nullptr;
}

// Matches the long name, the one-letter name and each non-null alias exactly and case-sensitively,
// and the first matching row wins; because bare strips either dash prefix, "-h" and "--h" both
// find the help row.
const CliOptions::OptionRow* findOption(const std::string& name) {
  for (const CliOptions::OptionRow& option : CliOptions::options()) {
    if (name == option.name || (option.shortName && name == option.shortName)) return &option;
    for (const char* alias : option.aliases)
      if (alias && name == alias) return &option;
  }
  return nullptr;
}

// A line of the usage text: the label, then what it does from the column on.
std::string usageLine(const std::string& label, const std::string& what) {
  // The label is indented two blanks and padded to the column, e.g. "install <package>" gives a
  // 19-character start and 12 blanks; a label that reaches the column puts the description on the
  // next line.
  std::string line = "  " + label;
  line += line.size() < kUsageColumn ? std::string(kUsageColumn - line.size(), ' ')
                                     : "\n" + std::string(kUsageColumn, ' ');
  // Each newline in the description continues at the column, so rows with several lines stay
  // aligned.
  for (const char c : what)
    line += c == '\n' ? "\n" + std::string(kUsageColumn, ' ') : std::string(1, c);
  return line + "\n";
}

// --folder [TOKEN=]FOLDER.
void readFolder(CliOptions& o, const std::string& value) {
  const size_t eq = value.find('=');
  // A path may hold "=" too: only a token name before it counts, with or
  // without its "$".
  std::string token;
  std::string path = value;
  // The "=" splits only when no "/" comes before it (find returns npos, the largest value, when
  // there is none): "TOKEN=/x" and "T=a/b" split, "/a=b/c" is a plain path.
  if (eq != std::string::npos && value.find('/') > eq) {
    token = CliOptions::folderToken(value.substr(0, eq));
    path = value.substr(eq + 1);
    // "$name=..." in a line a shell read unquoted loses its name.
    if (token.empty()) {
      o.error = "--folder " + value +
                " names no token: give it as TOKEN=FOLDER (a $ before the token needs quotes)";
      return;
    }
  }
  if (path.empty()) {
    o.error = "--folder needs a folder";
    return;
  }
  // Only the first relative folder seen without a current folder is recorded, so the caller can
  // refuse the line; the folder is still stored, resolved against "/".
  if (o.currentFolder.empty() && std::filesystem::path(path).is_relative() &&
      o.relativeWithoutFolder.empty())
    o.relativeWithoutFolder = path;
  // Without a token the key is "", the folder for any token; a later --folder with the same key
  // replaces the earlier one.
  o.folders[token] = CliOptions::absolutePath(path, o.currentFolder);
}

// A word without its leading "-" or "--".
std::string bare(const std::string& word) {
  // rfind(x, 0) == 0 is a prefix test; "--" is tested first so "--x" loses both dashes and "-x"
  // only one.
  if (word.rfind("--", 0) == 0) return word.substr(2);
  if (word.rfind("-", 0) == 0) return word.substr(1);
  return word;
}

// A package or a bare description, by the word's extension in any case.
bool isPackagePath(const std::string& word) {
  // The extension keeps its dot, e.g. "a.b.kxi" gives ".kxi"; a word with no dot is never a
  // package.
  const size_t dot = word.rfind('.');
  if (dot == std::string::npos) return false;
  const CString extension = FromUtf8(word.substr(dot));
  return tamb::package::kindOfFileName(U16View(extension)) != tamb::package::kUnknown ||
         extension.CompareNoCase(u".kxi") == 0;
}

// Reads a quoted word: "..." with backslash escapes; from just after the
// opening quote, up to and past the closing one. closed says whether there
// was one.
std::string unquote(const std::string& text, size_t& i, bool* closed = nullptr) {
  std::string out;
  while (i < text.size() && text[i] != '"') {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out += text[i++];
  }
  if (closed) *closed = i < text.size();
  if (i < text.size()) ++i;
  return out;
}

}  // namespace

// Both the handlers and the call names are constant, so the table is constexpr with static storage
// and the span stays valid for the whole program. least and most default to 0, so migrate,
// products, list, help and about take no arguments.
std::span<const CliOptions::OperationRow> CliOptions::operations() {
  using Needs = OperationRow::Needs;
  // Defined here, where the movie lets the table name its handlers.
  namespace call = tamb::call;
  static constexpr OperationRow kOperations[] = {
      {.name = "install",
       .least = 1,
       .most = 1,
       .paths = true,
       .needs = Needs::kProduct,
       .usageArguments = "<package>",
       .usage = "install a KXP or YXP package (or a KXI description)",
       .progress = "Installing ",
       .call = call::kInstallExtension,
       .run = &CliMovie::install},
      {.name = "remove",
       .least = 1,
       .most = 1,
       .needs = Needs::kProduct,
       .usageArguments = "<extension>",
       .usage = "remove an installed extension",
       .progress = "Removing ",
       .call = call::kRemoveExtension,
       .run = &CliMovie::remove},
      {.name = "enable",
       .least = 1,
       .most = 1,
       .needs = Needs::kProduct,
       .usageArguments = "<extension>",
       .usage = "enable a disabled extension",
       .progress = "Enabling ",
       .call = call::kEnableExtension,
       .run = &CliMovie::enable},
      {.name = "disable",
       .least = 1,
       .most = 1,
       .needs = Needs::kProduct,
       .usageArguments = "<extension>",
       .usage = "disable an installed extension",
       .progress = "Disabling ",
       .call = call::kDisableExtension,
       .run = &CliMovie::disable},
      {.name = "package",
       .least = 2,
       .most = 2,
       .paths = true,
       .needs = Needs::kProducts,
       .usageArguments = "<description> <package>",
       .usage = "make a KXP or YXP package of a KXI description",
       .progress = "Packaging ",
       .call = call::kPackageExtension,
       .run = &CliMovie::package},
      {.name = "convert",
       .least = 2,
       .most = 2,
       .paths = true,
       .usageArguments = "<description> <folder>",
       .usage = "write the description without its configuration\n"
                "changes (name.kxi_brio) into the folder",
       .call = call::kConvertKxiFileToKxiBrioFile,
       .run = &CliMovie::convert},
      {.name = "import",
       .least = 1,
       .most = 1,
       .paths = true,
       .usageArguments = "<host folder>",
       .usage = "add a host installation by its folder",
       .call = call::kImportProduct,
       .run = &CliMovie::import},
      {.name = "migrate",
       .usage = "bring in extensions of earlier host versions",
       .progress = "Migrating extensions",
       .call = call::kMigratePreferredExtension,
       .run = &CliMovie::migrate},
      {.name = "products",
       .outputIsTheResult = true,
       .needs = Needs::kProduct,
       .usage = "list the host products found",
       .call = call::kGetSupportedProducts,
       .run = &CliMovie::products},
      {.name = "list",
       .outputIsTheResult = true,
       .needs = Needs::kProduct,
       .usage = "list the installed extensions",
       .call = call::kLoadExtension,
       .run = &CliMovie::list},
      // Shown among the options, as --help and --about; the movie answers
      // them alone.
      {.name = "help", .outputIsTheResult = true, .run = &CliMovie::help},
      {.name = "about", .outputIsTheResult = true, .run = &CliMovie::showAbout},
  };
  return kOperations;
}

// Exact name match only: unlike findOperation, no alias is resolved here.
const CliOptions::OperationRow* CliOptions::operationRow(const std::string& operation) {
  for (const OperationRow& op : operations())
    if (operation == op.name) return &op;
  return nullptr;
}

// Static const rather than constexpr because the timeout row's usage is a std::string built on
// first call; each read is a captureless lambda, so it converts to the row's function pointer.
std::span<const CliOptions::OptionRow> CliOptions::options() {
  static const OptionRow kOptions[] = {
      {.name = "product",
       .aliases = {"p"},
       .value = "NAME",
       .usage = "the host product to act on",
       .read = [](CliOptions& o, const std::string& value) { o.product = value; }},
      {.name = "version",
       .value = "VERSION",
       .usage = "the extension's version, when several are installed",
       .read = [](CliOptions& o, const std::string& value) { o.version = value; }},
      {.name = "timeout",
       .value = "SECONDS",
       .usage = "how long to wait for a running host (default " +
                std::to_string(tamb::wire::kHostQuitSeconds) + ")",
       .read =
           [](CliOptions& o, const std::string& value) {
             // Accepts 1 to 6 ASCII digits and nothing else, refusing all zeros: "30" is kept as a
             // string, while "0", "000", "-5", "1.5" and "1234567" set error.
             size_t digits = 0;
             while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
             if (digits == 0 || digits != value.size() || digits > 6 ||
                 value == std::string(digits, '0'))
               o.error = "--timeout needs a whole number of seconds above 0";
             else
               o.timeout = value;
           }},
      {.name = "type",
       .value = "kxp|yxp",
       .usage = "the kind of package to make (default: by its name)",
       .read =
           [](CliOptions& o, const std::string& value) {
             // The stored word is the kind's own word, not the text as typed, so any spelling
             // kindOfWord accepts comes out the same.
             const int kind = tamb::package::kindOfWord(FromUtf8(value).Get());
             if (kind == tamb::package::kUnknown)
               o.error = "--type is kxp or yxp";
             else
               o.packageType = ToUtf8Lossy(tamb::package::word(kind));
           }},
      {.name = "accept-license",
       .aliases = {"accept-licence"},
       .usage = "accept the extension's licence agreement",
       .read = [](CliOptions& o, const std::string&) { o.acceptLicense = true; }},
      {.name = "overwrite",
       .value = "all|skip|cancel",
       .usage = "what to do with files that exist (default cancel)",
       .read =
           [](CliOptions& o, const std::string& value) {
             // Exact, case-sensitive words; any other value sets error and leaves the earlier
             // setting.
             if (value == "all")
               o.overwrite = Overwrite::kAll;
             else if (value == "skip")
               o.overwrite = Overwrite::kSkip;
             else if (value == "cancel")
               o.overwrite = Overwrite::kCancel;
             else
               o.error = "--overwrite is all, skip or cancel";
           }},
      {.name = "folder",
       .value = "[TOKEN=]FOLDER",
       .usage = "the folder for the extension's folder questions",
       .read = &readFolder},
      {.name = "locale",
       .value = "CODE",
       .usage = "the language of messages and of the extension",
       .read = [](CliOptions& o, const std::string& value) { o.locale = value; }},
      {.name = "force",
       .usage = "answer yes to questions that downgrade what is\n"
                "installed, put another extension in its place or\n"
                "remove copies (a newer version needs none)",
       .read = [](CliOptions& o, const std::string&) { o.force = true; }},
      {.name = "interactive",
       .shortName = "i",
       .usage = "ask on the terminal instead of answering from options",
       .read = [](CliOptions& o, const std::string&) { o.interactive = true; }},
      {.name = "quiet",
       .shortName = "q",
       .usage = "no progress",
       .read = [](CliOptions& o, const std::string&) { o.quiet = true; }},
      {.name = "help",
       .shortName = "h",
       .usage = "this text",
       .read = [](CliOptions& o, const std::string&) { o.operation = "help"; }},
      // --version names an extension's version: the program's own has these
      // names.
      {.name = "about",
       .shortName = "V",
       .aliases = {"program-version"},
       .usage = "Plexar's own name and version",
       .read =
           [](CliOptions& o, const std::string&) {
             // --help wins over --about in either order: about does not replace help, and help's
             // read overwrites about.
             if (o.operation != "help") o.operation = "about";
           }},
  };
  return kOptions;
}

std::vector<std::string> CliOptions::splitLine(const std::string& line, bool fromArguments,
                                               std::string& currentFolder) {
  std::vector<std::string> words;
  // Every word passes through here; unquoted is true for a word the argument loop already
  // unquoted, so neither rule below applies to it and a quoted argument that starts with -CurrDir=
  // stays a word. Past kMaxWords further words are dropped without error.
  auto take = [&](std::string word, bool unquoted) {
    // An opened document comes quoted, with a backslash before each quote.
    if (!unquoted && fromArguments && word.size() >= 2 && word.front() == '"' &&
        word.back() == '"') {
      // Text after the first unescaped closing quote is discarded.
      size_t i = 1;
      word = unquote(word, i);
    }
    if (!unquoted && word.rfind(kCurrDir, 0) == 0) {
      // A later -CurrDir= word replaces an earlier one's folder.
      std::string value = word.substr(std::string(kCurrDir).size());
      if (!value.empty() && value[0] == '"') {
        size_t i = 1;
        value = unquote(value, i);
      }
      currentFolder = value;
      return;
    }
    if (words.size() < kMaxWords) words.push_back(std::move(word));
  };
  // Arguments mode: each line of the text is one argument.
  if (fromArguments) {
    size_t start = 0;
    for (;;) {
      // A quoted line runs to its closing quote, newlines and all, when the
      // line ends there: how an argument that holds a newline travels. The
      // current folder may hold one too.
      const size_t currDir = std::string(kCurrDir).size();
      // Checks whether this line starts with -CurrDir= followed by an opening quote, so the folder
      // may span newlines like a quoted argument.
      const bool folder = line.compare(start, currDir + 1, std::string(kCurrDir) + '"') == 0;
      if (folder || (start < line.size() && line[start] == '"')) {
        // i starts just past the opening quote, after the -CurrDir= prefix when there is one.
        size_t i = start + (folder ? currDir : 0) + 1;
        bool closed = false;
        std::string word = unquote(line, i, &closed);
        // The quoted form holds only when its closing quote ends the text or its line; otherwise,
        // e.g. "a" b, the line up to the newline is taken as a plain word.
        if (closed && (i == line.size() || line[i] == '\n')) {
          if (folder)
            currentFolder = std::move(word);
          else
            take(std::move(word), true);
          // A quoted word ending the text ends the loop; otherwise reading resumes after the
          // newline that follows it.
          if (i == line.size()) break;
          start = i + 1;
          continue;
        }
      }
      const size_t end = line.find('\n', start);
      take(line.substr(start, end == std::string::npos ? std::string::npos : end - start), false);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // Only the program's arguments: an empty first line is no argument.
    if (!words.empty() && words.front().empty() && words.size() == 1) words.clear();
    return words;
  }
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
    if (i >= line.size()) break;
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\n') {
      if (line[i] == '"') {
        ++i;
        word += unquote(line, i);
      } else if (line[i] == '\\' && i + 1 < line.size()) {
        word += line[i + 1];
        i += 2;
      } else {
        word += line[i++];
      }
    }
    take(std::move(word), false);
  }
  return words;
}

CliOptions CliOptions::parse(const std::vector<std::string>& words,
                             const std::string& currentFolder) {
  CliOptions o;
  o.currentFolder = currentFolder;
  const OperationRow* op = nullptr;
  bool optionsEnd = false;
  // Keeps only the first reason, so a later failure never hides the one that stopped the walk.
  auto fail = [&](std::string why) {
    if (o.error.empty()) o.error = std::move(why);
  };

  // The walk stops as soon as error is set, whether by fail or by an option's read.
  for (size_t i = 0; i < words.size() && o.ok(); ++i) {
    const std::string& word = words[i];
    if (word.empty()) continue;
    // Only the first "--" ends the options; after it, "--" and dashed words are plain words.
    if (!optionsEnd && word == "--") {
      optionsEnd = true;
      continue;
    }
    // A lone "-" is not dashed, so it is read as an operation or an argument.
    const bool dashed = !optionsEnd && word[0] == '-' && word.size() > 1;
    if (!dashed) {
      // Only the first non-dashed word that names an operation selects it; later ones, operation
      // names included, are arguments.
      if (!op && findOperation(word)) {
        op = findOperation(word);
        continue;
      }
      // A package given alone (an opened document) is installed.
      if (!op && isPackagePath(word)) op = findOperation("install");
      if (!op) {
        fail("unknown operation \"" + word + "\"");
        break;
      }
      o.arguments.push_back(word);
      continue;
    }

    // The split is at the first "=", so a value may itself hold "=".
    std::string name = bare(word);
    std::string value;
    bool hasValue = false;
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    // Without "=value" the next word is taken as the value, even one starting with "-", and i
    // moves past it so the loop does not read it again.
    auto needValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= words.size()) {
        fail("option --" + name + " needs a value");
        return false;
      }
      value = words[++i];
      return true;
    };
    const OptionRow* option = findOption(name);
    // Options take precedence, so "help" and "about", which name both, are read as options; the
    // dashed operation spelling counts only before any operation and without "=".
    if (!option && !op && !hasValue && findOperation(name)) {
      // The older spelling of operations: -install, --remove.
      op = findOperation(name);
      continue;
    }
    if (!option) {
      fail("unknown option " + word);
    } else if (!option->value && hasValue) {
      fail("option --" + name + " takes no value");
    } else if (!option->value || needValue()) {
      option->read(o, value);
    }
  }

  if (!o.ok()) return o;
  // Set by --help or --about, these return before op or the arguments are checked, so "install
  // --help" shows help whatever the arguments.
  if (o.operation == "help" || o.operation == "about") return o;
  // A line of options alone leaves the operation empty without an error.
  if (!op) {
    o.operation.clear();
    return o;
  }
  o.operation = op->name;
  // E.g. package with one argument fails "package needs 2 arguments", and remove with none fails
  // "remove needs an argument".
  if (o.arguments.size() < op->least) {
    fail(std::string(op->name) + " needs " +
         (op->least == 1 ? std::string("an argument") : std::to_string(op->least) + " arguments"));
  } else if (o.arguments.size() > op->most) {
    fail(std::string("too many arguments for ") + op->name);
  }
  // Only for operations whose arguments are paths, and only on a line still without error;
  // relative paths with no current folder are resolved against "/".
  if (o.ok() && op->paths)
    for (std::string& argument : o.arguments) {
      if (currentFolder.empty() && std::filesystem::path(argument).is_relative() &&
          o.relativeWithoutFolder.empty())
        o.relativeWithoutFolder = argument;
      argument = absolutePath(argument, currentFolder);
    }
  return o;
}

CliOptions CliOptions::parseLine(const std::string& line, bool fromArguments) {
  std::string folder;
  // The folder splitLine finds, empty when the line has none, becomes parse's current folder.
  const std::vector<std::string> words = splitLine(line, fromArguments, folder);
  return parse(words, folder);
}

std::string CliOptions::folderToken(const std::string& name) {
  // Strips one leading "$" and lowers ASCII A to Z only, so "$HOME" and "home" give the same key.
  std::string token = !name.empty() && name[0] == '$' ? name.substr(1) : name;
  for (char& c : token)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return token;
}

std::string CliOptions::folderGone(const std::string& relativePath) {
  return "the current folder no longer exists, so the relative path \"" + relativePath +
         "\" leads nowhere: give it as an absolute path, or run Plexar from a folder that exists";
}

std::string CliOptions::absolutePath(const std::string& path, const std::string& currentFolder) {
  std::filesystem::path p(path);
  // A relative path is joined onto the current folder, or "/" when it is empty; lexically_normal
  // removes "." and ".." without touching the disk, and trailing slashes go except for "/", so
  // "../b/" against "/x/y" gives "/x/b".
  if (p.is_relative()) p = std::filesystem::path(currentFolder.empty() ? "/" : currentFolder) / p;
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string CliOptions::usage() {
  std::string operations;
  // Rows without usage (help and about) are skipped here, while every option is listed, so those
  // two appear only as --help and --about.
  for (const OperationRow& op : CliOptions::operations()) {
    if (!op.usage) continue;
    std::string label = op.name;
    // usageArguments defaults to "", so testing its first character tests for any text.
    if (*op.usageArguments) label += std::string(" ") + op.usageArguments;
    operations += usageLine(label, op.usage);
  }
  std::string options;
  for (const OptionRow& option : CliOptions::options()) {
    // E.g. "--quiet, -q" or "--timeout SECONDS"; aliases are never shown.
    std::string label = std::string("--") + option.name;
    if (option.value) label += std::string(" ") + option.value;
    if (option.shortName) label += std::string(", -") + option.shortName;
    options += usageLine(label, option.usage);
  }
  return "Usage: Plexar [options] <operation> [arguments]\n"
         "\n"
         "Operations:\n" +
         operations +
         "\n"
         "An extension is named by its name or its description file (name.kxi).\n"
         "\n"
         "Options:\n" +
         options +
         "\n"
         "Exit status: 0 done, 1 failed, 2 bad command line, 3 a re-install failed,\n"
         "5 the package could not be made.\n";
}
