#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CliMovie;

// The command line of the command-line movie: one operation with its
// arguments and the options that answer the program's questions.
//
// A line handed over by the program is either the arguments joined by
// newlines (fromArguments; an argument that holds a newline or starts with
// a double quote comes quoted, with backslash escapes, so it stays whole) or
// one text of words separated by blanks, with double quotes and backslash
// escapes; either ends in -CurrDir="<folder>", against which relative paths
// are resolved.
struct CliOptions {
  enum class Overwrite { kCancel, kSkip, kAll };

  // One operation of the command line: how it is read, shown in the usage
  // text and run, and the call the movie makes for it. A new operation is a
  // row here, its handler in the movie, and the command that serves its
  // call in the program's command factory.
  struct OperationRow {
    // The command-line word.
    const char* name = nullptr;
    // Arguments the operation takes: at least, at most.
    size_t least = 0;
    size_t most = 0;
    // Whether its arguments are paths, made absolute.
    bool paths = false;
    // Whether what it writes on standard output is what it was asked for
    // (a list, the usage text): output that can't be written fails it. The
    // others have done their work by then, and only their result line is
    // lost.
    bool outputIsTheResult = false;
    // What the movie reads from the program before the handler runs: the
    // products, and whether --product must name one of them.
    enum class Needs { kNothing, kProducts, kProduct };
    Needs needs = Needs::kNothing;
    // The usage line: the arguments after the name, and what it does (lines
    // split by '\n'). An operation without one is not listed.
    const char* usageArguments = "";
    const char* usage = nullptr;
    // What the progress line says, followed by the first argument's name;
    // null for "Working".
    const char* progress = nullptr;
    // The movie's call to the program (tamb::call), null for an operation
    // the movie answers alone; a command of the program serves it.
    const char* call = nullptr;
    void (CliMovie::*run)(const CliOptions& options) = nullptr;
  };
  // The operations, in the order the usage text lists them.
  static std::span<const OperationRow> operations();
  // The row of an operation by its word; null for none.
  static const OperationRow* operationRow(const std::string& operation);

  // One option of the command line: the words it is read by, whether it
  // takes a value, its line in the usage text and what it sets. A new option
  // is a row here.
  struct OptionRow {
    // The name the usage text shows, with "--".
    const char* name = nullptr;
    // A one-letter name shown beside it, with "-"; null for none.
    const char* shortName = nullptr;
    // Other names it is read by, not shown; null for none.
    const char* aliases[2] = {nullptr, nullptr};
    // What the value is called in the usage text; null for an option that
    // takes none.
    const char* value = nullptr;
    // What it does (lines split by '\n').
    std::string usage;
    // Sets what the option says from its value ("" for one without); sets
    // error when the value won't do.
    void (*read)(CliOptions& options, const std::string& value) = nullptr;
  };
  // The options, in the order the usage text lists them.
  static std::span<const OptionRow> options();

  // The operation's word (its row's name); empty for none.
  std::string operation;
  // The operation's arguments as given (paths made absolute).
  std::vector<std::string> arguments;

  std::string product;
  std::string version;
  // Seconds the program waits for a running host; "" leaves the default.
  std::string timeout;
  std::string packageType;
  std::string locale;
  bool acceptLicense = false;
  Overwrite overwrite = Overwrite::kCancel;
  // Folders for the extension's folder questions: by token name (as
  // folderToken gives it), and one for any token ("" key).
  std::map<std::string, std::string> folders;
  bool force = false;
  bool interactive = false;
  bool quiet = false;

  // Empty when the line came from a folder that no longer exists.
  std::string currentFolder;
  // Why the line was refused; empty when it was read.
  std::string error;
  // A relative path given with no current folder to find it in (the first
  // one); the line can't run.
  std::string relativeWithoutFolder;

  bool ok() const { return error.empty(); }
  // Whether the program should run without a person: every line with an
  // operation, and every bad one, unless the person asked to be asked.
  bool suppress() const { return !interactive || !ok(); }

  // The words of a handed-over line, the -CurrDir= word taken out into
  // currentFolder.
  static std::vector<std::string> splitLine(const std::string& line, bool fromArguments,
                                            std::string& currentFolder);
  // Reads the words; error says what is wrong.
  static CliOptions parse(const std::vector<std::string>& words, const std::string& currentFolder);
  static CliOptions parseLine(const std::string& line, bool fromArguments);

  // A token's name as the folders are keyed by: without its "$", in lower
  // case, as descriptions name it either way.
  static std::string folderToken(const std::string& name);
  // Why a line with a relative path can't run from a current folder that
  // no longer exists.
  static std::string folderGone(const std::string& relativePath);
  // A path made absolute against the current folder and lexically
  // normalised.
  static std::string absolutePath(const std::string& path, const std::string& currentFolder);
  // The text shown for --help.
  static std::string usage();
};
