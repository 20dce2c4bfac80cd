/*
 * Finds lines outside a rule's home files that repeat one of the program's written-once rules.
 * projectRuleHomes lists each rule with its signatures, home files and exceptions, and
 * packedHolds, writesLiteral, usesName and literalStartsWith each build a signature whose
 * predicate judges one SourceLine. sourceLines turns a file's text into those lines, with comments
 * dropped, literals recorded and a packed form made by pack. findRuleCopies gathers and sorts the
 * source files under each folder, splits a file only once some rule applies to it, and reports at
 * most one copy per rule for each line.
 */
#include "testsupport/RuleHomes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

namespace fs = std::filesystem;

const std::vector<RuleHome>& projectRuleHomes() {
  // Built on the first call and kept for the process, since a function-local static is initialized
  // only once. The first two rules name this file as an exception because the signature strings
  // below would match themselves. The last two set testsToo, so they are also checked in the
  // tests' sources.
  static const std::vector<RuleHome> rules = {
      {"UTF-8 by hand",
       {
           packedHolds("builds a trail byte", {{"0x80|", "0x3F"}, {"|0x80", "0x3F"}}),
           packedHolds("builds a lead byte", {{"0xC0|"}, {"0xE0|"}, {"0xF0|"}}),
           packedHolds("gathers six bits a byte", {{"<<6", "0x3F"}, {"<<6", "0x7F"}}),
           packedHolds("tests for a trail byte",
                       {{"&0xC0)==0x80"}, {"&0xC0)!=0x80"}, {"&0xC0==0x80"}, {"&0xC0!=0x80"}}),
           packedHolds("tells a sequence's length from its lead byte",
                       {{"&0xE0)==0xC0"}, {"&0xF0)==0xE0"}, {"&0xF8)==0xF0"}}),
           packedHolds("takes the range of lead or trail bytes", {{"0xC2", "0xDF", "<="},
                                                                  {",0xC2,0xDF)"},
                                                                  {"0xF0", "0xF4", "<="},
                                                                  {",0xF0,0xF4)"},
                                                                  {"0x80", "0xBF", "<="},
                                                                  {",0x80,0xBF)"}}),
       },
       {"platform/os/Utf.h", "platform/os/Utf.cpp"},
       {{"testsupport/RuleHomes.cpp", "spells the signatures it looks for"}}},
      {"XML escaping",
       {writesLiteral("spells an entity reference", {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})},
       {"platform/os/XmlEscape.h"},
       {{"testsupport/RuleHomes.cpp", "spells the signatures it looks for"}}},
      // GoogleTest's capture makes its file in /tmp whatever $TMPDIR says:
      // a run in a private /tmp fails, and one killed leaves the file.
      {"Capturing a standard stream",
       {usesName("uses GoogleTest's capture",
                 {"CaptureStdout", "CaptureStderr", "GetCapturedStdout", "GetCapturedStderr"})},
       {"testsupport/StreamCapture.h", "testsupport/StreamCapture.cpp"},
       {},
       true},
      {"A temporary file or folder in $TMPDIR",
       {{"names a template in /tmp",
         [inTmp = literalStartsWith("", "/tmp/", {}),
          unique = literalStartsWith("", "", {"XXXXXX"})](const SourceLine& line) {
           // The two checks look at the whole line, not at one literal, so "/tmp/a" and "XXXXXX"
           // as two literals on the same line still match; the empty prefix lets unique accept any
           // string literal that holds XXXXXX.
           return inTmp.matches(line) && unique.matches(line);
         }},
        {"makes one with a path in /tmp",
         [maker = usesName("", {"mkdtemp", "mkstemp", "mkostemp", "mkstemps", "mkostemps"}),
          inTmp = literalStartsWith("", "/tmp/", {})](const SourceLine& line) {
           // A maker call and a /tmp/ literal on the same line count; a call given a path built on
           // another line does not.
           return maker.matches(line) && inTmp.matches(line);
         }}},
       {"testsupport/TempDir.h", "testsupport/StreamCapture.cpp"},
       {},
       true},
  };
  return rules;
}

std::string RuleCopy::text() const {
  // Gives "file:line: rule (what)", e.g. "platform/a.cpp:12: XML escaping (spells an entity
  // reference)".
  return file + ":" + std::to_string(line) + ": " + rule + " (" + what + ")";
}

RuleSignature packedHolds(std::string what, std::vector<std::vector<std::string>> groups) {
  // A line matches when any one group has all its pieces in the packed form: "b = (b << 6) | (c &
  // 0x3fU);" packs to "b=(b<<6)|(c&0x3F);", which holds both pieces of the group {"<<6", "0x3F"}.
  return {std::move(what), [groups = std::move(groups)](const SourceLine& line) {
            return std::any_of(groups.begin(), groups.end(), [&line](const auto& group) {
              return std::all_of(group.begin(), group.end(), [&line](const std::string& piece) {
                return line.packed.find(piece) != std::string::npos;
              });
            });
          }};
}

namespace {

bool isPrefixLetter(char c) {
  return c == 'u' || c == 'U' || c == 'L' || c == '8';
}

// Whether a literal (string or character) begins at code[at], after an
// optional prefix.
bool literalBeginsAt(const std::string& code, size_t at) {
  while (at < code.size() && isPrefixLetter(code[at])) ++at;
  return at < code.size() && (code[at] == '"' || code[at] == '\'');
}

}  // namespace

RuleSignature writesLiteral(std::string what, std::vector<std::string> texts) {
  return {
      std::move(what), [texts = std::move(texts)](const SourceLine& line) {
        // Only a string literal whose whole text equals one of the texts counts; a longer string
        // that merely contains "&lt;" does not.
        for (const SourceLine::Literal& literal : line.literals) {
          if (!literal.string || std::find(texts.begin(), texts.end(), literal.text) == texts.end())
            continue;
          // Looks past blanks after the closing quote: a comma and then another literal mean the
          // text is read back, so that literal is passed over. The first listed literal not
          // followed that way makes the line match, e.g. out += "&lt;"; because a ';' follows it.
          size_t at = line.code.find_first_not_of(" \t", literal.end);
          const bool readBack =
              at != std::string::npos && line.code[at] == ',' &&
              literalBeginsAt(line.code, line.code.find_first_not_of(" \t", at + 1));
          if (!readBack) return true;
        }
        return false;
      }};
}

namespace {

bool isIdentifier(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

}  // namespace

RuleSignature usesName(std::string what, std::vector<std::string> names) {
  return {std::move(what), [names = std::move(names)](const SourceLine& line) {
            // Searches bare, where comments are gone and literals are emptied to their quotes, so
            // a name inside a comment or a string never matches.
            const std::string& bare = line.bare;
            for (const std::string& name : names)
              for (size_t at = bare.find(name); at != std::string::npos;
                   at = bare.find(name, at + 1)) {
                // Only a whole name counts: neither neighbour may be a letter, digit or '_'.
                // ::testing::internal::CaptureStdout() matches CaptureStdout, but CaptureStdoutTo
                // does not, and each later occurrence is then tried.
                const size_t end = at + name.size();
                if ((at == 0 || !isIdentifier(bare[at - 1])) &&
                    (end == bare.size() || !isIdentifier(bare[end])))
                  return true;
              }
            return false;
          }};
}

RuleSignature literalStartsWith(std::string what, std::string prefix,
                                std::vector<std::string> pieces) {
  return {std::move(what),
          [prefix = std::move(prefix), pieces = std::move(pieces)](const SourceLine& line) {
            return std::any_of(
                line.literals.begin(), line.literals.end(), [&](const SourceLine::Literal& l) {
                  // rfind from position 0 tests for the prefix at the very start only. An empty
                  // prefix accepts every string literal, and empty pieces ask for nothing more;
                  // character literals never match.
                  return l.string && l.text.rfind(prefix, 0) == 0 &&
                         std::all_of(pieces.begin(), pieces.end(), [&](const std::string& piece) {
                           return l.text.find(piece) != std::string::npos;
                         });
                });
          }};
}

namespace {

// The packed form of a line of code.
std::string pack(const std::string& code) {
  std::string out;
  for (size_t i = 0; i < code.size();) {
    const char c = code[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // A hexadecimal number starts at a 0 followed by x or X that does not end a name, so "a0x1" is
    // copied unchanged. Its digits are upper-cased and a run of u, U, l, L after them is dropped:
    // "0x80ul | b" packs to "0x80|b". Decimal numbers and their suffixes are copied unchanged.
    const bool hex = c == '0' && i + 1 < code.size() &&
                     (code[i + 1] == 'x' || code[i + 1] == 'X') &&
                     (i == 0 || !isIdentifier(code[i - 1]));
    if (!hex) {
      out += c;
      ++i;
      continue;
    }
    out += "0x";
    i += 2;
    while (i < code.size() && std::isxdigit(static_cast<unsigned char>(code[i])))
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(code[i++])));
    while (i < code.size() &&
           (code[i] == 'u' || code[i] == 'U' || code[i] == 'l' || code[i] == 'L'))
      ++i;
  }
  return out;
}

}  // namespace

std::vector<SourceLine> sourceLines(std::string_view source) {
  // Starts with one empty line and opens a new one at each newline, so index k is line k + 1 and a
  // text ending in a newline ends with an empty line.
  std::vector<SourceLine> lines(1);
  bool inBlockComment = false;
  size_t i = 0;
  const auto newLine = [&lines]() { lines.emplace_back(); };
  while (i < source.size()) {
    SourceLine& line = lines.back();
    const char c = source[i];
    // Newlines are handled first, so a block comment that spans lines still advances the line
    // count.
    if (c == '\n') {
      newLine();
      ++i;
      continue;
    }
    if (inBlockComment) {
      if (source.compare(i, 2, "*/") == 0) {
        inBlockComment = false;
        i += 2;
      } else {
        ++i;
      }
      continue;
    }
    // The comment is skipped up to its newline, which the next pass then counts.
    if (source.compare(i, 2, "//") == 0) {
      while (i < source.size() && source[i] != '\n') ++i;
      continue;
    }
    if (source.compare(i, 2, "/*") == 0) {
      inBlockComment = true;
      i += 2;
      continue;
    }
    // A raw string: R"delim( ... )delim", kept whole on its first line.
    if (c == 'R' && i + 1 < source.size() && source[i + 1] == '"' &&
        (i == 0 || !isIdentifier(source[i - 1]) || isPrefixLetter(source[i - 1]))) {
      const size_t open = source.find('(', i + 2);
      if (open != std::string_view::npos) {
        // The closing is ')' plus the delimiter between the quote and '(' plus a quote: for
        // R"xy(a)xy" the search is for )xy". Without one, the rest of the source joins this line.
        const std::string close = ")" + std::string(source.substr(i + 2, open - i - 2)) + "\"";
        const size_t end = source.find(close, open + 1);
        const size_t stop = end == std::string_view::npos ? source.size() : end + close.size();
        line.code.append(source.substr(i, stop - i));
        // bare gets an empty pair of quotes, as for other literals, and the recorded text is what
        // lies between the parentheses.
        line.bare += "\"\"";
        line.literals.push_back(
            {std::string(source.substr(open + 1, end - open - 1)), line.code.size(), true});
        // Its line ends still count, so later lines keep their numbers.
        const auto ends = std::count(source.begin() + static_cast<std::ptrdiff_t>(i),
                                     source.begin() + static_cast<std::ptrdiff_t>(stop), '\n');
        for (std::ptrdiff_t k = 0; k < ends; ++k) newLine();
        i = stop;
        continue;
      }
    }
    // A ' right after a hex digit is taken for a digit separator, as in 1'000, and is copied as
    // plain code.
    if (c == '"' ||
        (c == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(source[i - 1]))))) {
      // A literal; a ' between digits is a digit separator.
      size_t j = i + 1;
      std::string text;
      while (j < source.size() && source[j] != c && source[j] != '\n') {
        // A backslash and the character after it are taken together, so \" does not end the
        // literal and the text keeps escapes as written.
        if (source[j] == '\\' && j + 1 < source.size()) text += source[j++];
        text += source[j++];
      }
      line.code.append(source.substr(i, j + 1 - i));
      line.bare.append(2, c);
      // end is the code length just after the closing quote, where writesLiteral looks for a
      // following comma.
      line.literals.push_back({text, line.code.size(), c == '"'});
      i = j + 1;
      continue;
    }
    line.code += c;
    line.bare += c;
    ++i;
  }
  for (SourceLine& line : lines) line.packed = pack(line.code);
  return lines;
}

namespace {

bool isSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".inc";
}

bool isUnder(const fs::path& relative, const char* folder) {
  // Compares whole path components: "src/tests/b.h" is under tests, "mytests/c.cpp" is not.
  return std::any_of(relative.begin(), relative.end(),
                     [folder](const fs::path& part) { return part == folder; });
}

}  // namespace

std::vector<RuleCopy> findRuleCopies(const std::string& root, const std::vector<RuleHome>& rules,
                                     const std::vector<std::string>& folders) {
  // Each source with whether it is one of the tests'.
  std::vector<std::pair<fs::path, bool>> files;
  for (const std::string& folder : folders) {
    std::error_code ec;
    // An error, such as a folder that does not exist, ends that folder's walk quietly, and its
    // files are not checked.
    for (auto it = fs::recursive_directory_iterator(fs::path(root) / folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const fs::path relative = fs::relative(it->path(), fs::path(root) / folder);
      if (it->is_regular_file() && isSource(it->path()) && !isUnder(relative, "fuzz") &&
          !isUnder(relative, "testdata"))
        files.emplace_back(it->path(), isUnder(relative, "tests"));
    }
  }
  // Sorting by path keeps the report in the same order on every run, whatever order the file
  // system lists entries in.
  std::sort(files.begin(), files.end());
  std::vector<RuleCopy> found;
  for (const auto& [file, ofTests] : files) {
    const std::string relative = fs::relative(file, root).string();
    std::ifstream in(file, std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    std::vector<SourceLine> lines;
    for (const RuleHome& rule : rules) {
      if (ofTests && !rule.testsToo) continue;
      const auto named = [&relative](const std::string& path) { return path == relative; };
      if (std::any_of(rule.home.begin(), rule.home.end(), named) ||
          std::any_of(rule.exceptions.begin(), rule.exceptions.end(),
                      [&](const auto& exception) { return named(exception.first); }))
        continue;
      // Splitting waits until some rule applies and happens once per file, so a file that every
      // rule skips is never parsed.
      if (lines.empty()) lines = sourceLines(source);
      for (size_t n = 0; n < lines.size(); ++n)
        for (const RuleSignature& signature : rule.signatures)
          if (signature.matches(lines[n])) {
            // Line numbers count from 1. The break stops at the first matching signature, so a
            // line gives at most one copy for each rule.
            found.push_back({relative, static_cast<int>(n + 1), rule.rule, signature.what});
            break;
          }
    }
  }
  return found;
}

}  // namespace testsupport
