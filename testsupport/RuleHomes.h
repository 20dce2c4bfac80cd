#pragma once

// Checks that each rule the program writes once (the UTF-8 bit layout, the
// spelling of XML's entity references, and for the tests how a standard
// stream is captured and where temporary files go) stays in its one home:
// a second copy of it anywhere else in the sources is named by file and
// line.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A line of source as the signatures see it: comments taken out, string
// and character literals kept.
struct SourceLine {
  struct Literal {
    std::string text;  // between the quotes, escapes as written
    size_t end = 0;    // in code, just after the closing quote
    bool string = true;
  };
  std::string code;
  // code with what the literals hold taken out, their quotes kept.
  std::string bare;
  // code without blanks, hexadecimal digits in upper case and integer
  // suffixes dropped: "(c & 0x3fu)" is "(c&0x3F)".
  std::string packed;
  std::vector<Literal> literals;
};

// What a copy of a rule looks like on one line.
struct RuleSignature {
  std::string what;
  std::function<bool(const SourceLine&)> matches;
};

struct RuleHome {
  std::string rule;
  std::vector<RuleSignature> signatures;
  // Files (relative to the root) that are the rule's home.
  std::vector<std::string> home;
  // Files allowed a copy all the same, each with the reason.
  std::vector<std::pair<std::string, std::string>> exceptions;
  // Whether the rule holds in the tests' sources too.
  bool testsToo = false;
};

struct RuleCopy {
  std::string file;  // relative to the root
  int line = 0;
  std::string rule;
  std::string what;
  std::string text() const;
};

// The program's rules and their homes.
const std::vector<RuleHome>& projectRuleHomes();

// Signatures to build rows from.
// The packed line holds every piece of one of the groups.
RuleSignature packedHolds(std::string what, std::vector<std::vector<std::string>> groups);
// A string literal that is exactly one of the texts and is not the first of
// two literals (that pair reads the text back, as in Replace(u"&amp;", u"&")).
RuleSignature writesLiteral(std::string what, std::vector<std::string> texts);

// A name of the code (not of a comment or a literal) that is one of names.
RuleSignature usesName(std::string what, std::vector<std::string> names);
// A string literal that begins with prefix and holds every piece.
RuleSignature literalStartsWith(std::string what, std::string prefix,
                                std::vector<std::string> pieces);

// Splits a source into lines as the signatures see them.
std::vector<SourceLine> sourceLines(std::string_view source);

// Walks the sources below root/folder for each folder (their fuzz/ and
// testdata folders aside, their tests/ only for the rules that hold there)
// and returns every line outside a rule's home and exceptions that matches
// one of its signatures.
std::vector<RuleCopy> findRuleCopies(const std::string& root, const std::vector<RuleHome>& rules,
                                     const std::vector<std::string>& folders);

}  // namespace testsupport
