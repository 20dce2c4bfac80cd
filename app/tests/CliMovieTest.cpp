// The command-line movie on its own: its reading of command lines, its
// decisions, and its side of the conversation with a recording program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/CCommandFactory.h"
#include "app/CTAMBFrontController.h"
#include "app/CliAnswers.h"
#include "app/CliMovie.h"
#include "app/CliOptions.h"
#include "app/CliStore.h"
#include "app/FindInstalledCommand.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionXMLParser.h"
#include "foundation/AppGlobals.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/MessageIds.h"
#include "foundation/MessageText.h"
#include "foundation/StringUtil.h"
#include "platform/os/PlatformConfig.h"
#include "platform/tamb/MainLoop.h"
#include "testsupport/TempDir.h"
#include "transaction/CZorbInstallTransaction.h"

namespace {
namespace PLEXAR_UNITY_ID {

// Each case parses a word list against the current folder "/work". Relative paths become absolute
// there: "a b.kxp" gives "/work/a b.kxp" and "../x.yxp" gives "/x.yxp". A lone package path is
// read as install, --help overrides the operation, and "--" turns "-odd.kxp" into a path.
TEST(CliOptions, ReadsOperationsArgumentsAndOptions) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    std::string operation;
    std::vector<std::string> arguments;
    std::string error;  // a part of the error, "" for none
  } cases[] = {
      {"install, relative path", {"install", "a b.kxp"}, "install", {"/work/a b.kxp"}, ""},
      {"older spelling", {"-install", "../x.yxp"}, "install", {"/x.yxp"}, ""},
      {"a package alone is installed", {"/p/e.KXP"}, "install", {"/p/e.KXP"}, ""},
      {"remove by name",
       {"remove", "My Ext", "--product", "Loomwright 11"},
       "remove",
       {"My Ext"},
       ""},
      {"package", {"package", "d.kxi", "/o/p.yxp"}, "package", {"/work/d.kxi", "/o/p.yxp"}, ""},
      {"list", {"list"}, "list", {}, ""},
      {"help wins", {"install", "--help"}, "help", {}, ""},
      {"options end", {"install", "--", "-odd.kxp"}, "install", {"/work/-odd.kxp"}, ""},
      {"unknown operation", {"frobnicate"}, "", {}, "unknown operation"},
      {"unknown option", {"install", "a.kxp", "--bogus"}, "", {}, "unknown option"},
      {"missing value", {"install", "a.kxp", "--product"}, "", {}, "needs a value"},
      {"missing argument", {"install"}, "", {}, "needs an argument"},
      {"too many", {"remove", "a", "b"}, "", {}, "too many"},
      {"bad time-out", {"install", "a.kxp", "--timeout", "0"}, "", {}, "--timeout"},
      {"bad overwrite", {"install", "a.kxp", "--overwrite=some"}, "", {}, "--overwrite"},
      {"bad type", {"package", "a.kxi", "b", "--type", "zip"}, "", {}, "--type"},
      {"flag with value", {"list", "--force=yes"}, "", {}, "takes no value"},
      {"nothing", {}, "", {}, ""},
  };
  // Failing cases are matched by substring only, so rewording an error keeps a case passing as
  // long as the named part stays.
  for (const Case& c : cases) {
    // The second argument is the folder that relative paths are resolved against, so every
    // expected path in the table starts with "/work".
    const CliOptions o = CliOptions::parse(c.words, "/work");
    // For a line that does not parse, only the error and suppress() are checked; the operation and
    // arguments left behind are not compared.
    if (!c.error.empty()) {
      EXPECT_NE(o.error.find(c.error), std::string::npos) << c.what << ": " << o.error;
      // These cases expect every line that does not parse to be a suppress run.
      EXPECT_TRUE(o.suppress()) << c.what;
      continue;
    }
    // A good line must leave the error empty. The "nothing" case shows that an empty word list is
    // no error and names no operation.
    EXPECT_EQ(o.error, "") << c.what;
    EXPECT_EQ(o.operation, c.operation) << c.what;
    EXPECT_EQ(o.arguments, c.arguments) << c.what;
  }

  // One line sets each value option, mixing "--name=value" with "--name value". The relative
  // folder "b" is resolved against "/w", and a bare "/any" is stored under the empty token.
  const CliOptions o =
      CliOptions::parse({"install", "x.kxp", "--product=Emberly 11", "--timeout", "12",
                         "--accept-license", "--overwrite", "all", "--folder", "brushes=b",
                         "--folder", "/any", "--locale", "de_DE", "--force", "-q"},
                        "/w");
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.product, "Emberly 11");
  EXPECT_EQ(o.timeout, "12");
  EXPECT_TRUE(o.acceptLicense);
  EXPECT_EQ(o.overwrite, CliOptions::Overwrite::kAll);
  // The token "brushes" keeps its path made absolute ("/w/b"). A path given without a token is
  // stored under the key "", which answers any folder question.
  EXPECT_EQ(o.folders, (std::map<std::string, std::string>{{"brushes", "/w/b"}, {"", "/any"}}));
  EXPECT_EQ(o.locale, "de_DE");
  // -q without -i makes a suppress run; the next line shows that -i alone does not.
  EXPECT_TRUE(o.force && o.quiet && !o.interactive && o.suppress());
  EXPECT_FALSE(CliOptions::parse({"list", "-i"}, "/").suppress());
}

// --folder TOKEN=FOLDER names the token as descriptions do, with or
// without its "$" and in any case; a path alone answers every question. A
// token a shell took away is no token and no path.
TEST(CliOptions, AFolderOptionNamesItsTokenWithOrWithoutItsDollar) {
  using Folders = std::map<std::string, std::string>;
  // A single "--folder" value per case; an empty error means the value must parse and give exactly
  // the folders listed.
  struct Case {
    std::string value;
    Folders folders;
    std::string error;  // a part of it, "" when read
  } cases[] = {
      {"mydest=/d", {{"mydest", "/d"}}, ""},
      {"$mydest=/d", {{"mydest", "/d"}}, ""},
      {"MyDest=d", {{"mydest", "/w/d"}}, ""},
      {"/d", {{"", "/d"}}, ""},
      {"d/e=f", {{"", "/w/d/e=f"}}, ""},
      {"=/d", {}, "--folder =/d names no token"},
      {"$=/d", {}, "--folder $=/d names no token"},
      {"mydest=", {}, "--folder needs a folder"},
  };
  // Each case uses the same install line, so any difference in the result comes from the --folder
  // value alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The current folder "/w" is what turns "MyDest=d" into "/w/d" and "d/e=f" into "/w/d/e=f".
    // The second one has a slash before "=", so it is read as a path, not a token.
    const CliOptions o = CliOptions::parse({"install", "x.kxp", "--folder", c.value}, "/w");
    if (c.error.empty()) {
      EXPECT_EQ(o.error, "");
      EXPECT_EQ(o.folders, c.folders);
    } else {
      // Error cases check only that the named part appears, not the folders map.
      EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
    }
  }
}

// A line from a current folder that no longer exists (an empty one) keeps
// what needs none and names the first relative path that would need it.
TEST(CliOptions, ARelativePathWithoutACurrentFolderIsNamed) {
  // relative names the first word that would need a current folder, or is "" when none does.
  struct Case {
    std::vector<std::string> words;
    std::string relative;
  } cases[] = {
      {{"install", "/w/x.kxp"}, ""},
      {{"remove", "My Ext"}, ""},
      {{"list"}, ""},
      {{"install", "x.kxp"}, "x.kxp"},
      {{"package", "/w/a.kxi", "b.yxp"}, "b.yxp"},
      {{"convert", "a.kxi", "/w"}, "a.kxi"},
      {{"import", "Host"}, "Host"},
      {{"install", "/w/x.kxp", "--folder", "tools=t"}, "t"},
      {{"install", "/w/x.kxp", "--folder", "tools=/t"}, ""},
  };
  for (const Case& c : cases) {
    // The trace uses the second word only when there is one, so the one-word "list" case does not
    // index past the end.
    SCOPED_TRACE(c.words[0] + " " + (c.words.size() > 1 ? c.words[1] : ""));
    // The words are joined one per line and end with an empty -CurrDir, as a process started in a
    // deleted folder would send them; true selects that line-per-word form.
    const CliOptions gone = CliOptions::parseLine(
        [&] {
          std::string line;
          for (const std::string& w : c.words) line += w + "\n";
          return line + "-CurrDir=\"\"";
        }(),
        true);
    // A missing folder is not an error in itself; it is only recorded, together with the first
    // relative word.
    EXPECT_EQ(gone.error, "");
    EXPECT_EQ(gone.currentFolder, "");
    // The folder in "tools=t" counts as relative, while "tools=/t" does not, so only the token's
    // path is looked at, never the token.
    EXPECT_EQ(gone.relativeWithoutFolder, c.relative);
    // From a folder that exists, nothing is missing.
    EXPECT_EQ(CliOptions::parse(c.words, "/w").relativeWithoutFolder, "");
  }
}

// splitLine takes the form flag and writes the -CurrDir value into the out parameter, apart from
// the words it returns.
TEST(CliOptions, SplitsTheLinesTheProgramHandsOver) {
  // folder is reused across calls, and each splitLine that meets a -CurrDir overwrites it.
  std::string folder;
  // The process's arguments, one a line, then the quoted current folder.
  EXPECT_EQ(
      CliOptions::splitLine("install\na b.kxp\n-CurrDir=\"/w \\\"q\\\" \\\\x\"", true, folder),
      (std::vector<std::string>{"install", "a b.kxp"}));
  // The quoted value /w \"q\" \\x loses its outer quotes and has its escapes undone, giving: /w
  // "q" \x.
  EXPECT_EQ(folder, "/w \"q\" \\x");
  // Launch options: blanks between words, quotes and escapes kept together.
  EXPECT_EQ(
      CliOptions::splitLine("remove \"My Ext\" --product=Loom\\ 11 -CurrDir=\"/t\"", false, folder),
      (std::vector<std::string>{"remove", "My Ext", "--product=Loom 11"}));
  EXPECT_EQ(folder, "/t");
  // A document opened through the platform arrives quoted.
  folder.clear();
  // A single quoted path without -CurrDir is taken as a document to install, with its inner
  // escaped quotes undone.
  const CliOptions doc = CliOptions::parseLine("\"/d/a \\\"b\\\".kxp\"", true);
  EXPECT_EQ(doc.operation, "install");
  EXPECT_EQ(doc.arguments, (std::vector<std::string>{"/d/a \"b\".kxp"}));
  // A second process without arguments forwards only its folder.
  EXPECT_TRUE(CliOptions::splitLine("\n-CurrDir=\"/x\"", true, folder).empty());
}

// The movie's call for an operation reaches a command only when a command
// of the program gives that call as its name: the factory registers it by
// that name. The movie's rows name no command, so this sees both sides.
TEST(CliOptions, EveryOperationsCallIsACommandTheFactoryRegisters) {
  // The set catches two operation rows that share one call name.
  std::set<std::string> calls;
  for (const CliOptions::OperationRow& row : CliOptions::operations()) {
    SCOPED_TRACE(row.name);
    // A row without a call is skipped here, since there is no command to look up for it.
    if (!row.call) continue;
    EXPECT_TRUE(calls.insert(row.call).second) << "two operations make the call " << row.call;
    // The factory must return a command for the call name, and that command must report exactly
    // the same name; a match by prefix or case would fail the EXPECT_STREQ.
    const std::unique_ptr<CBrioCommand> served =
        CCommandFactory::getInstance()->getCommand(row.call);
    ASSERT_NE(served, nullptr);
    EXPECT_STREQ(served->getCommandName(), row.call);
  }
  // This guards against the table passing with no rows that carry a call.
  EXPECT_FALSE(calls.empty());
}

// Each option is read by every name it has, no name stands for two options,
// and the usage text lists each one under its shown names.
TEST(CliOptions, EveryOptionIsReadByItsNamesAndListedInTheUsage) {
  // The usage text is built once and searched for every name the table gives.
  const std::string usage = CliOptions::usage();
  std::set<std::string> names;
  for (const CliOptions::OptionRow& option : CliOptions::options()) {
    SCOPED_TRACE(option.name);
    // The names tried are the long name, the short name when there is one, and each alias that is
    // not null.
    std::vector<std::string> all = {option.name};
    if (option.shortName) all.push_back(option.shortName);
    for (const char* alias : option.aliases)
      if (alias) all.push_back(alias);
    for (const std::string& name : all) {
      // A name already in the set belongs to an earlier option, which fails the uniqueness rule.
      EXPECT_TRUE(names.insert(name).second) << name << " names two options";
      // Each name is tried with one dash and with two. Options that take a value get "/1", so a
      // missing value cannot mask an unknown name.
      for (const char* dashes : {"-", "--"}) {
        std::vector<std::string> words = {"list", dashes + name};
        if (option.value) words.push_back("/1");
        const CliOptions o = CliOptions::parse(words, "/");
        // Only "unknown option" is checked, so a value that does not suit the option does not fail
        // this test.
        EXPECT_EQ(o.error.find("unknown option"), std::string::npos) << dashes << name;
      }
    }
    // The usage must show "--name VALUE, -s " on a new line indented by two blanks, followed by
    // the first line of that option's own usage text.
    std::string shown = std::string("\n  --") + option.name;
    if (option.value) shown += std::string(" ") + option.value;
    if (option.shortName) shown += std::string(", -") + option.shortName;
    EXPECT_NE(usage.find(shown + " "), std::string::npos) << shown;
    EXPECT_NE(usage.find(option.usage.substr(0, option.usage.find('\n'))), std::string::npos);
  }
}

// The product has the family "Loomwright", version "11.0.3" and bit 0. Names match the family or
// the product name in any case, and a high bound "11" admits 11.0.3 unless it is open.
TEST(CliMovieDecisions, SupportsByNameFamilyBoundsAndBits) {
  // The fields follow the braced initialiser of CliMovie::Product: the name, family, version,
  // folder, group, store and bit the cases rely on.
  CliMovie::Product lw{"Loomwright 11", "Loomwright", "11.0.3", "/A/LW", "Web", "", 0};
  struct Case {
    const char* what;
    std::string name, low, high;
    bool lowOpen, highOpen;
    int bit;
    bool expected;
  } cases[] = {
      {"family, no bounds", "loomwright", "", "", false, false, 0, true},
      {"product name", "LOOMWRIGHT 11", "", "", false, false, 0, true},
      {"other family", "Emberly", "", "", false, false, 0, false},
      {"empty name", "", "", "", false, false, 0, false},
      {"within", "Loomwright", "10", "12", false, false, 0, true},
      {"below the low bound", "Loomwright", "12", "", false, false, 0, false},
      {"equal to a closed low bound", "Loomwright", "11.0.3", "", false, false, 0, true},
      {"equal to an open low bound", "Loomwright", "11.0.3", "", true, false, 0, false},
      {"a major high bound admits its minors", "Loomwright", "", "11", false, false, 0, true},
      {"an open major high bound excludes them", "Loomwright", "", "11", false, true, 0, false},
      {"above the high bound", "Loomwright", "", "10.5", false, false, 0, false},
      {"bits of an any-bit host", "Loomwright", "", "", false, false, 2, true},
      // Versions no 16-bit field holds are unmet; wrapped, each would pass.
      {"low bound 65547 (11)", "Loomwright", "65547", "", false, false, 0, false},
      {"low bound 65535 (-1)", "Loomwright", "65535", "", false, false, 0, false},
      {"low bound 11.65536 (11.0)", "Loomwright", "11.65536", "", false, false, 0, false},
      {"high bound 65547 (11)", "Loomwright", "", "65547", false, false, 0, false},
      {"high bound 11.65536.3 (11.0.3)", "Loomwright", "", "11.65536.3", false, false, 0, false},
      {"within, at the field's end", "Loomwright", "11", "32767", false, false, 0, true},
  };
  // Each row calls supports with the same product, so the expected result depends only on the
  // name, bounds, openness and bit of that row.
  for (const Case& c : cases)
    EXPECT_EQ(CliStore::supports(lw, c.name, c.low, c.high, c.lowOpen, c.highOpen, c.bit),
              c.expected)
        << c.what;
  // A host with bit 1 refuses a request for bit 2 and meets a request for bit 1. With bit 0, the
  // earlier case accepted a request for 2.
  lw.bit = 1;
  EXPECT_FALSE(CliStore::supports(lw, "Loomwright", "", "", false, false, 2));
  EXPECT_TRUE(CliStore::supports(lw, "Loomwright", "", "", false, false, 1));
  // A host whose own version no field holds meets no bound.
  lw.version = "65547";
  EXPECT_FALSE(CliStore::supports(lw, "Loomwright", "10", "", false, false, 0));
  EXPECT_TRUE(CliStore::supports(lw, "Loomwright", "", "", false, false, 0));
}

// The program's texts of the questions that replace an installed
// extension.
constexpr char kSameStoreFile[] = "Another extension is installed under the same description file.";
// kReplaceEnabled and kDisableOther each take three %s places, matching the three values the
// questions below send with ids 4181 and 4018.
constexpr char kReplaceEnabled[] = "Install %s in place of %s? (package: %s)";
constexpr char kDisableOther[] = "Install %s and disable %s? (package: %s)";

// judgeReplacement compares the installed copies with the incoming description and classifies the
// question. The version texts are returned only for the update, same and downgrade kinds.
TEST(CliMovieDecisions, TellsAnUpdateFromAnotherExtensionUnderTheSameFile) {
  using Kind = CliAnswers::Replacement::Kind;
  using Installed = CliMovie::Installed;
  // A question by its message id and the texts of its places.
  struct Asked {
    // id is the message id the program sends; values fill that message's %s places in order.
    unsigned id;
    std::vector<std::string> values;
  };
  // The same question is used for most cases: install "Tools" in place of "Tools" from package
  // "tools-2.yxp".
  const Asked replace{msg::kReplaceEnabled, {"Tools", "Tools", "tools-2.yxp"}};
  // Two copies with one file and id in different products. The "older than one of two copies" case
  // expects the comparison against the newer copy, 1.1.0.
  const Installed tools100{"Loomwright 11", "Tools", "1.0.0", "Tools.kxi", "com.x.tools"};
  const Installed tools110{"Emberly 11", "Tools", "1.1.0", "Tools.kxi", "com.x.tools"};
  // A 5000-character name shows that the comparison uses the whole name, not a shortened one.
  const std::string longName(5000, 'L');
  struct Case {
    const char* what;
    Asked asked;
    std::vector<Installed> installed;
    std::optional<Installed> incoming;
    Kind kind;
    std::string installedVersion;
  } cases[] = {
      {"newer",
       replace,
       {tools100},
       Installed{"", "Tools", "1.0.1", "Tools.kxi", "com.x.tools"},
       Kind::kUpdate,
       "1.0.0"},
      {"the same version",
       replace,
       {tools100},
       Installed{"", "tools", "1.0", "TOOLS.KXI", "com.x.tools"},
       Kind::kSame,
       "1.0.0"},
      {"older",
       replace,
       {tools100},
       Installed{"", "Tools", "0.9", "Tools.kxi", "com.x.tools"},
       Kind::kDowngrade,
       "1.0.0"},
      {"older than one of two copies",
       replace,
       {tools100, tools110},
       Installed{"", "Tools", "1.0.5", "Tools.kxi", "com.x.tools"},
       Kind::kDowngrade,
       "1.1.0"},
      {"the same name, another id",
       replace,
       {tools100},
       Installed{"", "Tools", "2.0", "Tools.kxi", "org.other.tools"},
       Kind::kOther,
       ""},
      {"another name",
       {msg::kReplaceEnabled, {"Other", "Tools", "o.yxp"}},
       {tools100},
       Installed{"", "Other", "2.0", "Tools.kxi", "com.x.tools"},
       Kind::kOther,
       ""},
      {"the package can't be read", replace, {tools100}, std::nullopt, Kind::kOther, ""},
      // The program's question names a long name whole.
      {"newer, a long name",
       {msg::kReplaceEnabled, {longName, longName, "t.yxp"}},
       {Installed{"Loomwright 11", longName, "1.0.0", "Tools.kxi", "com.x.tools"}},
       Installed{"", longName, "1.0.1", "Tools.kxi", "com.x.tools"},
       Kind::kUpdate,
       "1.0.0"},
      {"nothing of that name installed",
       replace,
       {Installed{"Loomwright 11", "Tools", "1.0.0", "Other.kxi", "com.x.tools"}},
       Installed{"", "Tools", "1.0.1", "Tools.kxi", "com.x.tools"},
       Kind::kOther,
       ""},
      {"another one, disabled",
       {msg::kDisableOther, {"Tools", "Old", "t.yxp"}},
       {tools100},
       Installed{"", "Tools", "1.0.1", "Tools.kxi", "com.x.tools"},
       Kind::kOther,
       ""},
      {"no such question",
       {msg::kInstalledOlder, {"Tools"}},
       {tools100},
       Installed{"", "Tools", "1.0.1", "Tools.kxi", "com.x.tools"},
       Kind::kNone,
       ""},
  };
  // A missing incoming description is passed as null. The table gives kOther in that case.
  for (const Case& c : cases) {
    const CliAnswers::Replacement r = CliAnswers::judgeReplacement(
        c.asked.id, c.asked.values, c.installed, c.incoming ? &*c.incoming : nullptr);
    EXPECT_EQ(r.kind, c.kind) << c.what;
    // Only the three comparing kinds carry versions; for the others r.installed and r.incoming are
    // not checked.
    if (c.kind == Kind::kUpdate || c.kind == Kind::kSame || c.kind == Kind::kDowngrade) {
      EXPECT_EQ(r.installed, c.installedVersion) << c.what;
      EXPECT_EQ(r.incoming, c.incoming->version) << c.what;
    }
  }
}

// isInside accepts a trailing slash on the folder and the folder itself. It refuses a sibling that
// only shares a prefix ("/A/LWX") and a path whose ".." climbs out.
TEST(CliMovieDecisions, ReadsPathsAndProductLists) {
  EXPECT_TRUE(CliStore::isInside("/A/LW/Config/x", "/A/LW/"));
  EXPECT_TRUE(CliStore::isInside("/A/LW", "/A/LW"));
  EXPECT_FALSE(CliStore::isInside("/A/LWX/y", "/A/LW"));
  EXPECT_FALSE(CliStore::isInside("/A/LW/../../etc", "/A/LW"));

  // The reply has three parts: a leading entry that carries an error text, a whole 16-field
  // product entry, and a trailing entry cut short.
  std::vector<std::string> answer{"0", "1", "a host that can't be read"};
  const std::vector<std::string> entry{"0",     "Emberly 11", "Emberly",  "11.0.0", "/A/EM", "d",
                                       "/icon", "d2",         "Graphics", "/S/EM",  "1",     "0",
                                       "h",     "p",          "g",        "2"};
  // Fields are appended flat, and readProducts must find the entry boundaries by itself.
  answer.insert(answer.end(), entry.begin(), entry.end());
  answer.insert(answer.end(), {"0", "cut short"});
  std::vector<std::string> errors;
  // Only the whole entry becomes a product. The first entry's text goes to errors, and the
  // cut-short tail adds neither a product nor an error.
  const auto products = CliStore::readProducts(answer, &errors);
  EXPECT_EQ(errors, (std::vector<std::string>{"a host that can't be read"}));
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(products[0].name, "Emberly 11");
  // group, store and bit come from the 9th, 10th and last fields of the entry.
  EXPECT_EQ(products[0].group, "Graphics");
  EXPECT_EQ(products[0].store, "/S/EM");
  EXPECT_EQ(products[0].bit, 2);
}

// The movie reads a description's name, version and id as the program
// does, whatever its encoding, mark and escapes, up to the program's size
// limit: its questions name the extension as the program read it.
TEST(CliMovieDecisions, ReadsDescriptionsAsTheProgramReadsThem) {
  // Each case writes its bytes to a numbered .kxi file, reads it with ReadDescription, and then
  // checks that the program's own loader reports the same name.
  TempDir dir;
  // Widens each ASCII byte to two bytes in the chosen byte order, with the byte order mark in
  // front when mark is set.
  const auto utf16 = [](const std::string& ascii, bool little, bool mark) {
    std::string out = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
    for (char c : ascii) {
      out += little ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return out;
  };
  // The entity "&amp;" is expected back undecoded, since the program keeps it in the name.
  const std::string root =
      "<quillory-extension name=\"Tools &amp; More\" version=\"1.0.1\" "
      "id=\"com.x.more\">\n</quillory-extension>\n";
  const std::string declared16 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + root;
  // The limit is taken from the program's parser, so the edge cases follow it if it changes.
  constexpr int64_t kLimit = CZorbExtensionXMLParser::kMaxDescriptionBytes;
  const std::string head = "<quillory-extension version=\"1\" name=\"";
  const std::string tail = "\"></quillory-extension>";
  // The run of 'n' is sized so that head, run and tail come to exactly kLimit bytes.
  const std::string atTheLimit =
      head + std::string(static_cast<size_t>(kLimit) - head.size() - tail.size(), 'n') + tail;
  // big is that run of 'n' alone, which is the name expected from the case at the limit.
  const std::string big(atTheLimit.size() - head.size() - tail.size(), 'n');
  struct Case {
    const char* what;
    std::string bytes;
    bool read;
    // As the program reads them.
    std::string name;
    std::string version;
    std::string id;
  } cases[] = {
      {"UTF-8, an entity", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + root, true,
       "Tools &amp; More", "1.0.1", "com.x.more"},
      {"a bare ampersand", "<quillory-extension name=\"Tools & More\" version=\"1\"/>", true,
       "Tools & More", "1", ""},
      {"UTF-16 LE with its mark", utf16(declared16, true, true), true, "Tools &amp; More", "1.0.1",
       "com.x.more"},
      {"UTF-16 BE with its mark", utf16(declared16, false, true), true, "Tools &amp; More", "1.0.1",
       "com.x.more"},
      {"UTF-16 LE without a mark", utf16(declared16, true, false), true, "Tools &amp; More",
       "1.0.1", "com.x.more"},
      {"Latin-1 declared",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<quillory-extension name=\"Caf\xE9\" "
       "version=\"1\"/>",
       true, "Caf\xC3\xA9", "1", ""},
      {"a package's root", "<quillory-package name=\"P\" version=\"2\"></quillory-package>", true,
       "P", "2", ""},
      // The program escapes the apostrophes descriptions write bare.
      {"a value in apostrophes", "<quillory-extension name='A' version=\"1\"/>", false, "", "", ""},
      {"no description", "not a description", false, "", "", ""},
      {"at the limit", atTheLimit, true, big, "1", ""},
      {"beyond the limit", head + "n" + atTheLimit.substr(head.size()), false, "", "", ""},
  };
  // n numbers the files so that each case reads its own file.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.path() + "/" + std::to_string(++n) + ".kxi";
    // Written in binary mode so the UTF-16 and Latin-1 bytes reach the file unchanged.
    std::ofstream(path, std::ios::binary) << c.bytes;
    CliMovie::Installed read;
    // Only cases the program reads go on to the name, version and id checks and the load.
    ASSERT_EQ(FindInstalledCommand::ReadDescription(path, read), c.read);
    if (!c.read) continue;
    // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing the name of the case at the
    // limit whole; only its first 100 characters are shown.
    EXPECT_TRUE(read.name == c.name) << read.name.substr(0, 100);
    EXPECT_EQ(read.version, c.version);
    EXPECT_EQ(read.id, c.id);
    // The program's own load names it alike.
    CString colon;
    // The path is widened byte by byte to UTF-16 and converted with CZorbOS::convertPath into the
    // form the loader takes.
    ASSERT_TRUE(CZorbOS::convertPath(std::u16string(path.begin(), path.end()), colon, false));
    CZorbExtension loaded;
    CZorbTypedList<CZorbString> errors;
    // The load must return 0 and is given an error list, so a description the loader refuses fails
    // here.
    ASSERT_EQ(loaded.LoadWithLoadResourceFlagAndCheck(colon.Get(), false, &errors, nullptr), 0);
    // The loader's name, converted to UTF-8, must equal what ReadDescription returned.
    EXPECT_TRUE(read.name == ToUtf8Lossy(loaded.m_name));
  }
}

TEST(CliMovieDecisions, ReadsTheStoreAndWritesBundleDescriptions) {
  TempDir dir;
  const std::string store = dir.path() + "/store";
  std::filesystem::create_directories(store);
  std::ofstream(store + "/b.kxi")
      << "<?xml version=\"1.0\"?>\n<quillory-extension\n"
         "  name=\"B &amp; Co\"\n  version=\"1.2.0\" >\n</quillory-extension>\n";
  std::ofstream(store + "/a.KXI") << "<quillory-package version=\"2\"></quillory-package>";
  std::ofstream(store + "/b.kxi_brio") << "<quillory-extension name=\"not this\"/>";
  std::ofstream(store + "/junk.kxi") << "not a description";
  std::filesystem::create_symlink(store + "/b.kxi", store + "/c.kxi");
  // The test expects the result sorted with a.KXI before b.kxi.
  const auto found = FindInstalledCommand::ReadStore("P", store);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].descriptionFile, "a.KXI");
  // a.KXI has no name attribute, so its name comes from the file name without the extension.
  EXPECT_EQ(found[0].name, "a");
  EXPECT_EQ(found[0].version, "2");
  // As the program reads it, which names it so in its messages.
  EXPECT_EQ(found[1].name, "B &amp; Co");
  EXPECT_EQ(found[1].version, "1.2.0");
  // A store folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(FindInstalledCommand::ReadStore("P", dir.path() + "/none").empty());

  const std::string manifest = dir.path() + "/manifest.xml";
  std::ofstream(manifest) << "<WBXS><Data key=\"com.x.bundle\">1.4.0</Data></WBXS>";
  std::string why;
  // writeStandaloneDescription turns the manifest's single Data entry into a description named
  // after the key, with the value as version. why receives the reason when it fails.
  ASSERT_TRUE(CliAnswers::writeStandaloneDescription(manifest, dir.path() + "/x.kxi", "x.yxp", why))
      << why;
  std::ifstream in(dir.path() + "/x.kxi");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("<quillory-extension name=\"com.x.bundle\" version=\"1.4.0\""),
            std::string::npos);
  // What the movie says it wrote is what the program reads of it.
  for (const char* data : {"<Data key=\"com.x.bundle\">1.4.0</Data>",
                           "<Data key=\"Tom &amp; Ann's &lt;x&gt; &quot;q&quot;\">2 &amp; 3</Data>",
                           "<Data key=\"caf\xC3\xA9\">\xE2\x80\x93</Data>"}) {
    SCOPED_TRACE(data);
    std::ofstream(manifest) << "<WBXS>" << data << "</WBXS>";
    CliMovie::Installed written, read;
    ASSERT_TRUE(CliAnswers::writeStandaloneDescription(manifest, dir.path() + "/w.kxi", "w.yxp",
                                                       why, &written))
        << why;
    ASSERT_TRUE(FindInstalledCommand::ReadDescription(dir.path() + "/w.kxi", read));
    EXPECT_EQ(written.name, read.name);
    EXPECT_EQ(written.version, read.version);
    EXPECT_EQ(written.id, read.id);
    EXPECT_EQ(written.descriptionFile, "w.kxi");
    EXPECT_EQ(read.descriptionFile, "w.kxi");
  }
  // A manifest with two Data entries is refused, and no file may be left behind.
  std::ofstream(manifest) << "<WBXS><Data key=\"a\">1</Data><Data key=\"b\">2</Data></WBXS>";
  EXPECT_FALSE(CliAnswers::writeStandaloneDescription(manifest, dir.path() + "/y.kxi", "y", why));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/y.kxi"));
}

// The program as the movie sees it: every call recorded, texts decoded.
class RecordingHost final : public tamb::MovieHost {
 public:
  // Keeps each call with every string argument decoded by the same codec that program() encodes
  // with, so tests compare plain texts.
  void externalCall(const tamb::Invocation& call) override {
    tamb::Invocation decoded;
    decoded.name = call.name;
    for (const std::string& s : call.strings())
      decoded.arguments.push_back(
          tamb::Value::string(CTAMBFrontController::getInstance()->codec().decode(s)));
    calls.push_back(decoded);
  }
  // Text calls are ignored; none of the tests look at them.
  void externalCallText(const std::string&) override {}
  std::vector<tamb::Invocation> calls;
};

// Drives a CliMovie through recorded calls, with strings for the message ids its questions use.
// The program() helpers also answer externalFindInstalled the way the program would.
class CliMovieRun : public ::testing::Test {
 protected:
  // The string map is global, so the original is copied here and restored in the destructor; the
  // texts below are set for these tests only.
  CliMovieRun() : m_savedStrings(CString::g_DataMap) {
    CString::g_DataMap[4043] = "The extension was not installed.";
    CString::g_DataMap[4019] =
        "A newer version of %s is installed. Replace it with this older version?";
    CString::g_DataMap[4020] = "An older version of %s is installed. Replace it?";
    CString::g_DataMap[4021] = "This version of %s is already installed. Install it again?";
    CString::g_DataMap[4099] = "No folder was chosen. Choose one now?";
    CString::g_DataMap[4106] = "Choose the folder for %s.";
    CString::g_DataMap[4102] = "Restart %s to finish enabling the extension.";
    CString::g_DataMap[4034] = "The change to %s takes effect when you restart %s.";
    CString::g_DataMap[4017] = kSameStoreFile;
    CString::g_DataMap[4181] = kReplaceEnabled;
    CString::g_DataMap[4018] = kDisableOther;
    // A name in unknownCommands is refused by the command check, which lets a test make one of the
    // program's calls unknown.
    movie.setCommandCheck([this](const std::string& name) { return !unknownCommands.count(name); });
    movie.start(host);
  }
  // Restores the global strings, which AnswersByTheMessageIdNotTheText rewords entirely.
  ~CliMovieRun() override { CString::g_DataMap = m_savedStrings; }

  // The program calls the movie, texts encoded as it encodes them.
  void program(const std::string& name, const std::vector<std::string>& args) {
    program(movie, name, args);
  }
  // Encodes, invokes, runs the loop's pending work, and then answers any externalFindInstalled
  // that has not been answered yet.
  void program(CliMovie& to, const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> encoded;
    for (const std::string& a : args)
      encoded.push_back(CTAMBFrontController::getInstance()->codec().encode(a));
    // The products and the load the program told, for it to find by.
    if (name == "brioCallBack" && !args.empty()) {
      const std::vector<std::string> fields(args.begin() + 1, args.end());
      if (asked("externalGetSupportedProducts", args[0]))
        m_products = tamb::wire::ProductsReply::read(fields);
      if (asked("externalLoadExtension", args[0]))
        m_loaded = tamb::wire::LoadReply::read(fields).extensions;
    }
    to.invoke(tamb::Invocation::of(name, encoded));
    // Work the movie posts to the loop runs now, so that its calls are recorded before the test
    // looks.
    loop.runPending();
    // The program says which extensions are meant, as it finds them.
    if (!answerFinds || count("externalFindInstalled") == 0) return;
    const std::vector<std::string> find = last("externalFindInstalled");
    // The recursive program() call below passes through here again. m_found makes it stop, because
    // the same id is already answered.
    if (!m_found.insert(find[0]).second) return;
    std::vector<std::string> reply{find[0]};
    // Find computes the reply from the products and loaded extensions recorded earlier, together
    // with the fields of the movie's call.
    for (const std::string& f : FindInstalledCommand::Find(m_products, m_loaded,
                                                           tamb::wire::FindInstalledCall::read(
                                                               {find.begin() + 1, find.end()}))
                                    .fields())
      reply.push_back(f);
    program(to, "brioCallBack", reply);
  }
  // Whether the movie's last call of that name has that id.
  bool asked(const std::string& name, const std::string& id) const {
    // Only the newest call of that name counts, so an id from an older call of that name gives
    // false.
    for (auto it = host.calls.rbegin(); it != host.calls.rend(); ++it)
      if (it->name == name) return it->strings().at(0) == id;
    return false;
  }
  // A movie of its own, started on fresh streams, for one case of a table.
  CliMovie& FreshMovie() {
    // Clears the recorded calls, the answered finds and both streams, so checks in one case see
    // nothing from the one before.
    host.calls.clear();
    m_found.clear();
    out.str("");
    err.str("");
    // The previous movie is destroyed before its replacement is built.
    own.reset();
    own =
        std::make_unique<CliMovie>(tamb::MovieSettings{}, loop, CliMovie::Streams{&out, &err, -1});
    // Unlike the fixture's movie, a fresh movie accepts every call name.
    own->setCommandCheck([](const std::string&) { return true; });
    own->start(host);
    return *own;
  }
  // The last call of that name the movie made; fails when there is none.
  std::vector<std::string> last(const std::string& name) const {
    // Searches from the end, so a later call of that name shadows an earlier one.
    for (auto it = host.calls.rbegin(); it != host.calls.rend(); ++it)
      if (it->name == name) return it->strings();
    ADD_FAILURE() << "no call " << name;
    // {"?"} lets callers index [0] after the failure without reading past the end.
    return {"?"};
  }
  size_t count(const std::string& name) const {
    size_t n = 0;
    for (const auto& c : host.calls) n += c.name == name;
    return n;
  }
  // The start-up hand-shake with that command line, up to the hand-over.
  void startWith(const std::string& line) {
    // The hand-shake in the order the program sends it, with negative request ids;
    // brioHandleCommandLine hands over the line.
    program("brioParseSuppress", {"-1", line, "1", "1"});
    program("brioGetLocaleList", {"-2"});
    program("brioParseLocale", {"-3", line, "1", "1"});
    program("brioNotifyReady", {"-5"});
    program("brioHandleCommandLine", {"-6", line, "1", "1"});
  }
  void answerProducts(const std::string& store = "/S/LW") { answerProducts(movie, store); }
  // Answers the movie's latest products request with one product whose store folder is given, then
  // the load request if there is one.
  void answerProducts(CliMovie& to, const std::string& store = "/S/LW") {
    const std::string id = last("externalGetSupportedProducts")[0];
    program(to, "brioCallBack",
            {id, "0", "0", "Loomwright 11", "Loomwright", "11.0.3", "/A/LW", "d", "i", "d", "Web",
             store, "1", "0", "h", "p", "g", "0"});
    answerLoad(to);
  }
  // The engine loads the installed extensions before it acts on them.
  void answerLoad(const std::vector<std::string>& installed = {}) { answerLoad(movie, installed); }
  void answerLoad(CliMovie& to, const std::vector<std::string>& installed = {}) {
    // When the movie has not asked for a load, nothing is sent.
    if (count("externalLoadExtension") == 0) return;
    // Installed entries follow the "0" flat, in groups of four as the tests give them: product,
    // file, a flag and a type.
    std::vector<std::string> reply{last("externalLoadExtension")[0], "0"};
    reply.insert(reply.end(), installed.begin(), installed.end());
    program(to, "brioCallBack", reply);
  }
  // The exit code is the second argument of the latest externalAppExit; this fails when the movie
  // never exited.
  std::string exitCode() const { return last("externalAppExit").at(1); }

  std::ostringstream out;
  std::ostringstream err;
  tamb::MainLoop loop;
  RecordingHost host;
  std::set<std::string> unknownCommands;
  // The "locales" setting is what the movie returns for brioGetLocaleList in the hand-shake test.
  CliMovie movie{{{"locales", "en_US,de_DE"}}, loop, {&out, &err, -1}};
  std::unique_ptr<CliMovie> own;
  // Whether the program answers "externalFindInstalled" by itself.
  bool answerFinds = true;

 private:
  std::map<uint32_t, std::string> m_savedStrings;
  tamb::wire::ProductsReply m_products;
  std::vector<tamb::wire::LoadReply::Extension> m_loaded;
  std::set<std::string> m_found;
};

// Starting the movie makes brioCallBackReady its first call. Each later request is answered
// through externalCallBack, which carries the request id first.
TEST_F(CliMovieRun, AnswersTheHandShakeFromTheCommandLine) {
  ASSERT_FALSE(host.calls.empty());
  EXPECT_EQ(host.calls[0].name, "brioCallBackReady");
  const std::string line = "list\n--locale\nde_DE\n-CurrDir=\"/w\"";
  program("brioParseSuppress", {"-1", line, "1", "1"});
  EXPECT_EQ(last("externalCallBack"), (std::vector<std::string>{"-1", "0"}));
  program("brioGetLocaleList", {"-2"});
  EXPECT_EQ(last("externalCallBack"), (std::vector<std::string>{"-2", "0", "en_US,de_DE"}));
  program("brioParseLocale", {"-3", line, "1", "1"});
  // The locale given with --locale in the line comes back as the answer to brioParseLocale.
  EXPECT_EQ(last("externalCallBack"), (std::vector<std::string>{"-3", "0", "de_DE"}));
  program("brioNotifyReady", {"-5"});
  EXPECT_EQ(count("brioCommandLineRequestReady"), 1u);

  // An interactive line is no suppress run; a bad one is.
  program("brioParseSuppress", {"-7", "list\n-i\n-CurrDir=\"/\"", "1", "1"});
  EXPECT_EQ(last("externalCallBack"), (std::vector<std::string>{"-7", "1"}));
  // A line that does not parse gets the other answer, even though it holds -i.
  program("brioParseSuppress", {"-8", "-i\n--nope\n-CurrDir=\"/\"", "1", "1"});
  EXPECT_EQ(last("externalCallBack"), (std::vector<std::string>{"-8", "0"}));
  // A line without --locale gets no locale text.
  program("brioParseLocale", {"-9", "list", "1", "1"});
  EXPECT_EQ(last("externalCallBack"), (std::vector<std::string>{"-9", "1"}));
}

// The third argument is a dotted path of element names. The reply carries the key and the value
// with "&amp;" decoded, while the "#" in the key stays.
TEST_F(CliMovieRun, ParsesXmlFilesForTheProgram) {
  TempDir dir;
  const std::string file = dir.path() + "/VornConfig.xml";
  std::ofstream(file) << "<Configuration><VariableForPlexo><Data key=\"a#b\">1&amp;2</Data>"
                         "</VariableForPlexo></Configuration>";
  program("brioParseXML", {"-4", file, "Configuration.VariableForPlexo.Data"});
  EXPECT_EQ(last("externalCallBack"), (std::vector<std::string>{"-4", "0", "a#b", "1&2"}));
  program("brioParseXML", {"-5", file, "Configuration.Nothing.Data"});
  // A path that matches nothing and a file that is not there get different codes, and neither
  // carries a value.
  EXPECT_EQ(last("externalCallBack"), (std::vector<std::string>{"-5", "1"}));
  program("brioParseXML", {"-6", dir.path() + "/missing.xml", "A.B"});
  EXPECT_EQ(last("externalCallBack"), (std::vector<std::string>{"-6", "2"}));
}

// Every question the table sends is answered from the line's options alone, and each answer is
// checked through the latest externalCallBack.
TEST_F(CliMovieRun, InstallsAndAnswersQuestionsFromOptions) {
  // The folder given for the folder questions is one.
  TempDir brushes;
  startWith("install\nx.kxp\n--overwrite\nskip\n--folder\nbrushes=" + brushes.path() +
            "\n-CurrDir=\"/w\"");
  answerProducts();
  const auto install = last("externalInstallExtension");
  // The install call carries the request id, an empty product (none was named), the path made
  // absolute against "/w", and "30".
  ASSERT_EQ(install.size(), 4u);
  EXPECT_EQ(install[1], "");
  EXPECT_EQ(install[2], "/w/x.kxp");
  EXPECT_EQ(install[3], "30");
  const std::string id = install[0];

  struct Case {
    const char* what;
    std::vector<std::string> question;
    std::vector<std::string> answer;
  } cases[] = {
      {"supported", {"5", "Loomwright 11", "loomwright", "10", "", "0", "0", "0"}, {"0"}},
      {"not supported", {"5", "Loomwright 11", "Emberly", "", "", "0", "0", "0"}, {"1"}},
      {"unknown product", {"5", "Lumen 9", "Lumen", "", "", "0", "0", "0"}, {"1"}},
      {"existing file", {"8", "8", "/A/LW/x exists."}, {"7"}},
      {"upgrade",
       {"8", "4", "An older version of X is installed. Replace it?", "4020", "X"},
       {"6"}},
      {"same version",
       {"8", "4", "This version of X is already installed. Install it again?", "4021", "X"},
       {"6"}},
      {"downgrade",
       {"8", "4", "A newer version of X is installed. Replace it with this older version?", "4019",
        "X"},
       {"7"}},
      {"running host", {"8", "258", "Quit Loomwright?"}, {"2"}},
      {"retry", {"8", "5", "Busy."}, {"2"}},
      {"token folder",
       {"6", "Choose the folder for brushes.", "/elsewhere", "4106", "brushes"},
       {"0", brushes.path()}},
      {"default inside the host",
       {"6", "Choose the folder for other.", "/A/LW/Other", "4106", "other"},
       {"0", "/A/LW/Other"}},
      {"default outside", {"6", "Choose the folder for other.", "/etc", "4106", "other"}, {"1"}},
      {"no folder: don't ask again",
       {"8", "4", "No folder was chosen. Choose one now?", "4099"},
       {"7"}},
      {"locale", {"10", "Loomwright 11", "X", "de_DE", "en_US"}, {"0", "en_US"}},
      {"no licence text", {"7", "Licence of X", ""}, {"0"}},
  };
  // Each question is prefixed with the install's request id, and the expected answer with that id
  // too.
  for (const Case& c : cases) {
    std::vector<std::string> args{id};
    args.insert(args.end(), c.question.begin(), c.question.end());
    program("brioCallBack", args);
    std::vector<std::string> expected{id};
    expected.insert(expected.end(), c.answer.begin(), c.answer.end());
    EXPECT_EQ(last("externalCallBack"), expected) << c.what;
  }
  // The refused folder outside the host and the refused downgrade leave hints on standard error
  // that name the option which would have answered them.
  EXPECT_NE(err.str().find("--folder other=FOLDER"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("--force answers yes"), std::string::npos);
  // Every question answered without a person is shown with its answer.
  for (const char* shown :
       {"Plexar: /A/LW/x exists. (kept: --overwrite skip)\n",
        "Plexar: An older version of X is installed. Replace it? (answered yes)\n",
        "Plexar: This version of X is already installed. Install it again? (answered yes)\n",
        "Plexar: No folder was chosen. Choose one now? (answered no)\n"})
    EXPECT_NE(err.str().find(shown), std::string::npos) << shown << err.str();

  // The locale question's choice is told on standard output.
  EXPECT_NE(out.str().find("Installing the en_US files of X"), std::string::npos);
  // Without -i the program writes every notice, error or not, on standard
  // error itself: the movie adds nothing.
  out.str("");
  err.str("");
  // Notices sent with code "0" in a run without -i add no output and do not end the run.
  program("brioCallBack", {id, "8", "0", "Broken. The extension was not installed."});
  program("brioCallBack", {id, "8", "0", "Restart Loomwright to finish enabling the extension."});
  // The restart notice of a removal too.
  program("brioCallBack",
          {id, "8", "0", "The change to X takes effect when you restart Loomwright."});
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(count("externalAppExit"), 0u);

  // The final success prints the installed file and product, and the exit code is "0".
  program("brioCallBack", {id, "0", "Loomwright 11", "x.kxi"});
  EXPECT_NE(out.str().find("Installed x.kxi for Loomwright 11."), std::string::npos);
  EXPECT_EQ(exitCode(), "0");
}

// What the program asks is read from the message id it sends, never from
// the words: with every text of the strings file reworded, each question
// and notice gets the answer its id calls for, and a text without an id
// that reads like one of the messages is taken as no such message.
TEST_F(CliMovieRun, AnswersByTheMessageIdNotTheText) {
  // With every text reworded, no question can be recognised by its words; the id sent after the
  // text is all that identifies it.
  for (auto& [id, text] : CString::g_DataMap) text = "Reworded " + std::to_string(id) + " %s";
  TempDir brushes;
  const std::string older = "An older version of X is installed. Replace it?";
  const std::string noFolder = "No folder was chosen. Choose one now?";
  struct Case {
    const char* what;
    std::vector<std::string> question;
    std::string answer;
    std::string said;  // a part of standard error
  } cases[] = {
      {"older installed", {"8", "4", "?", "4020", "X"}, "6", "? (answered yes)"},
      {"the same installed", {"8", "4", "?", "4021", "X"}, "6", "? (answered yes)"},
      {"newer installed", {"8", "4", "?", "4019", "X"}, "7", "--force answers yes"},
      {"no folder chosen", {"8", "4", "?", "4099"}, "7", "? (answered no)\n"},
      {"older, without its id", {"8", "4", older}, "7", older + " (answered no; --force"},
      {"no folder, without its id", {"8", "4", noFolder}, "7", noFolder + " (answered no; --force"},
      {"another extension", {"8", "4", "?", "4181", "A", "B", "p.yxp"}, "7", "? (answered no"},
      {"another, disabled", {"8", "4", "?", "4018", "A", "B", "p.yxp"}, "7", "? (answered no"},
      {"the token's folder", {"6", "?", "/elsewhere", "4106", "brushes"}, "0", ""},
      {"a title without its id",
       {"6", "Choose the folder for brushes.", "/elsewhere"},
       "1",
       "--folder TOKEN=FOLDER"},
  };
  // Each case gets a fresh movie, so an answer in one case cannot change the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CliMovie& m = FreshMovie();
    // The line is handed over without the hand-shake, and the install is reached after the
    // products and load are answered.
    program(m, "brioHandleCommandLine",
            {"-6", "install\nx.kxp\n--folder\nbrushes=" + brushes.path() + "\n-CurrDir=\"/w\"", "1",
             "1"});
    answerProducts(m);
    const std::string id = last("externalInstallExtension")[0];
    std::vector<std::string> args{id};
    args.insert(args.end(), c.question.begin(), c.question.end());
    program(m, "brioCallBack", args);
    const std::vector<std::string> answer = last("externalCallBack");
    ASSERT_GE(answer.size(), 2u);
    EXPECT_EQ(answer[1], c.answer);
    // An answer of "0" here is the folder question, so the token's folder from the line must
    // follow it.
    if (c.answer == "0") {
      EXPECT_EQ(answer, (std::vector<std::string>{id, "0", brushes.path()}));
    }
    // An empty said matches any output, so "the token's folder" checks only the answer.
    EXPECT_NE(err.str().find(c.said), std::string::npos) << err.str();
  }

  // With -i, the notices the program shows as such go to standard output by
  // their id, everything else to standard error as an error.
  const unsigned plain[] = {4026, 4034, 4042, 4072, 4101, 4102, 4103, 4198, 4205, 4209, 4210};
  for (unsigned notice : plain) {
    SCOPED_TRACE(notice);
    CliMovie& m = FreshMovie();
    program(m, "brioHandleCommandLine", {"-6", "install\nx.kxp\n-i\n-CurrDir=\"/w\"", "1", "1"});
    answerProducts(m);
    const std::string id = last("externalInstallExtension")[0];
    program(m, "brioCallBack", {id, "8", "0", "said", std::to_string(notice), "v"});
    EXPECT_EQ(out.str(), "said\n");
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(last("externalCallBack"), (std::vector<std::string>{id, "1"}));
    program(m, "brioCallBack", {id, "8", "0", "failed", "4043"});
    program(m, "brioCallBack", {id, "8", "0", "failed too"});
    EXPECT_EQ(err.str(), "Plexar: failed\nPlexar: failed too\n");
  }
}

// --force answers even the downgrade, and --overwrite=all is read in its "=" form. Any reason the
// movie used is shown on standard error.
TEST_F(CliMovieRun, ForcedRunsSayYesAndFailedInstallsEndWithOne) {
  startWith("install\n/x.kxp\n--force\n--overwrite=all\n--product\nLoomwright 11\n-CurrDir=\"/\"");
  answerProducts();
  const auto install = last("externalInstallExtension");
  // The product named with --product is passed as the install's second argument.
  EXPECT_EQ(install[1], "Loomwright 11");
  const std::string id = install[0];
  program("brioCallBack",
          {id, "8", "4", "A newer version of X is installed. Replace it with this older version?",
           "4019", "X"});
  EXPECT_EQ(last("externalCallBack"), (std::vector<std::string>{id, "6"}));
  program("brioCallBack", {id, "8", "8", "x exists."});
  EXPECT_EQ(last("externalCallBack"), (std::vector<std::string>{id, "10"}));
  EXPECT_NE(err.str().find("Plexar: A newer version of X is installed. Replace it with this older "
                           "version? (answered yes: --force)\n"),
            std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("Plexar: x exists. (replaced, with all later ones: --overwrite all)\n"),
            std::string::npos)
      << err.str();
  // Another product than the one named is not wanted.
  program("brioCallBack", {id, "3", "Emberly 11"});
  EXPECT_EQ(last("externalCallBack"), (std::vector<std::string>{id, "7"}));
  // The install fails, so the exit code is "1" and standard error names the package.
  program("brioCallBack", {id, "2"});
  EXPECT_EQ(exitCode(), "1");
  EXPECT_NE(err.str().find("/x.kxp: the extension was not installed"), std::string::npos);
}

// A line missing its argument ends with "2" before any install call is made.
TEST_F(CliMovieRun, BadLinesHelpAndUnknownNames) {
  startWith("install\n-CurrDir=\"/\"");
  EXPECT_EQ(exitCode(), "2");
  EXPECT_NE(err.str().find("install needs an argument"), std::string::npos);
  EXPECT_EQ(count("externalInstallExtension"), 0u);
}

// The named product is not among those answered, so the list ends with "1" and says so.
TEST_F(CliMovieRun, NamesAProductThatIsNotThere) {
  startWith("list\n--product\nLumen 9\n-CurrDir=\"/\"");
  answerProducts();
  EXPECT_EQ(exitCode(), "1");
  EXPECT_NE(err.str().find("no host product is called \"Lumen 9\""), std::string::npos);
}

TEST_F(CliMovieRun, HelpAndNoCommandLine) {
  startWith("--help\n-CurrDir=\"/\"");
  EXPECT_NE(out.str().find("Usage: Plexar"), std::string::npos);
  EXPECT_EQ(exitCode(), "0");
}

// With no command line handed over, brioEnableUI leads to the usage and exit "0".
TEST_F(CliMovieRun, WithoutACommandLineItShowsTheUsage) {
  program("brioGetLocaleList", {"-1"});
  program("brioNotifyReady", {"-2"});
  program("brioEnableUI", {"-3"});
  EXPECT_NE(out.str().find("Usage: Plexar"), std::string::npos);
  EXPECT_EQ(exitCode(), "0");
}

// With the install call refused by the command check, the movie never makes it and ends with "1"
// instead of waiting for a reply.
TEST_F(CliMovieRun, ACallNoCommandTakesIsRefusedNotAwaited) {
  unknownCommands.insert("externalInstallExtension");
  startWith("install\n/x.kxp\n-CurrDir=\"/\"");
  answerProducts();
  EXPECT_EQ(count("externalInstallExtension"), 0u);
  EXPECT_EQ(exitCode(), "1");
}

// A line handed over during a run waits. It starts once the running one ends, and it gets its own
// load request.
TEST_F(CliMovieRun, ForwardedLinesRunAfterTheCurrentOne) {
  TempDir dir;
  const std::string store = dir.path();
  // The description has no closing tag, yet its name and version reach the remove call below.
  std::ofstream(store + "/x.kxi") << "<quillory-extension name=\"X\" version=\"1.0\">";
  startWith("remove\nX\n-CurrDir=\"/\"");
  const std::string id = last("externalGetSupportedProducts")[0];
  // A second process hands over its line while the first one runs.
  program("brioHandleCommandLine", {"-9", "list\n-CurrDir=\"/\"", "0", "1"});
  program("brioCallBack", {id, "0", "0", "Loomwright 11", "Loomwright", "11.0.3", "/A/LW", "d", "i",
                           "d", "Web", store, "1", "0", "h", "p", "g", "0"});
  // The engine knows what is installed only once it has loaded it.
  EXPECT_EQ(count("externalRemoveExtension"), 0u);
  ASSERT_EQ(count("externalLoadExtension"), 1u);
  answerLoad();
  const auto remove = last("externalRemoveExtension");
  // The remove call carries the id, the product, an empty field, the file found in the store, its
  // version and "30".
  EXPECT_EQ(remove,
            (std::vector<std::string>{remove[0], "Loomwright 11", "", "x.kxi", "1.0", "30"}));
  EXPECT_EQ(count("externalAppExit"), 0u);
  // The remove fails, but the app does not exit yet, because the queued list still has to run.
  program("brioCallBack", {remove[0], "2"});
  EXPECT_NE(err.str().find("not removed"), std::string::npos);
  // The forwarded list asks the engine again what is enabled.
  ASSERT_EQ(count("externalLoadExtension"), 2u);
  // The file in the load reply is matched to the store's x.kxi despite the case difference, and
  // the flag "0" shows as disabled.
  answerLoad({"Loomwright 11", "X.KXI", "0", "Command"});
  // The forwarded list ran and the first failure stays the exit code.
  EXPECT_NE(out.str().find("Loomwright 11\tX\t1.0\tx.kxi\tdisabled\tCommand\n"), std::string::npos)
      << out.str();
  // The first line's failure stays the exit code after the list succeeds.
  EXPECT_EQ(exitCode(), "1");
}

// A call the program could not read is answered so: the line says which
// call and fails, rather than waiting for a reply that never comes.
TEST_F(CliMovieRun, AReplyThatTheCallDidNotReadEndsTheLineSayingSo) {
  // Each line leads to exactly one operation call. Its reply names the call the program could not
  // read, and the movie quotes it and ends with "1".
  const struct {
    const char* line;
    const char* call;
  } cases[] = {
      {"install\n/x.kxp\n-CurrDir=\"/\"", "externalInstallExtension"},
      {"package\n/d/x.kxi\n/d/x.yxp\n-CurrDir=\"/\"", "externalPackageExtension"},
      {"import\n/A/LW\n-CurrDir=\"/\"", "externalImportProduct"},
      {"migrate\n-CurrDir=\"/\"", "externalMigratePreferredExtension"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    CliMovie& one = FreshMovie();
    program(one, "brioParseSuppress", {"-1", c.line, "1", "1"});
    program(one, "brioNotifyReady", {"-2"});
    program(one, "brioHandleCommandLine", {"-3", c.line, "1", "1"});
    // Only lines whose movie asks for products get them answered, so this loop also reaches
    // operations that are sent without that request.
    if (count("externalGetSupportedProducts") > 0) answerProducts(one);
    ASSERT_EQ(count(c.call), 1u);
    program(one, "brioCallBack", {last(c.call)[0], "2", "malformed", c.call});
    EXPECT_EQ(err.str(),
              std::string("Plexar: this Plexar could not read the call \"") + c.call + "\"\n");
    EXPECT_EQ(exitCode(), "1");
  }
}

// Which extension a name means is the program's to say: an answer that
// does not read ends the line, said, with nothing done.
TEST_F(CliMovieRun, AnAnswerOfWhatIsInstalledThatDoesNotReadEndsTheLine) {
  // With the automatic find reply off, each line gets a failure or a whole reply missing its last
  // field.
  answerFinds = false;
  const std::vector<std::string> whole =
      tamb::wire::FindInstalledReply{
          "0", false, {}, {{"Loomwright 11", "X", "1", "x.kxi", "i", true, true, "Command"}}}
          .fields();
  const struct {
    const char* what;
    std::vector<std::string> reply;
  } replies[] = {
      {"failed", {"2"}},
      {"cut short", std::vector<std::string>(whole.begin(), whole.end() - 1)},
  };
  // Every line that needs to know what is installed, list included, must end the same way: one
  // message, nothing on standard output, exit "1", and no operation call made.
  for (const char* line : {"install\n/x.kxp", "remove\nX", "enable\nX", "disable\nX", "list"}) {
    for (const auto& r : replies) {
      SCOPED_TRACE(std::string(line) + ", " + r.what);
      CliMovie& one = FreshMovie();
      const std::string text = std::string(line) + "\n-CurrDir=\"/\"";
      program(one, "brioParseSuppress", {"-1", text, "1", "1"});
      program(one, "brioNotifyReady", {"-2"});
      program(one, "brioHandleCommandLine", {"-3", text, "1", "1"});
      answerProducts(one);
      std::vector<std::string> reply{last("externalFindInstalled")[0]};
      reply.insert(reply.end(), r.reply.begin(), r.reply.end());
      program(one, "brioCallBack", reply);
      EXPECT_EQ(err.str(),
                "Plexar: could not tell which extensions are installed: the answer to "
                "\"externalFindInstalled\" could not be read\n");
      EXPECT_EQ(out.str(), "");
      EXPECT_EQ(exitCode(), "1");
      for (const char* acted : {"externalInstallExtension", "externalRemoveExtension",
                                "externalEnableExtension", "externalDisableExtension"})
        EXPECT_EQ(count(acted), 0u) << acted;
    }
  }
}

// brioPostExit asks the program to cancel the running operation. The exit waits for the
// operation's own reply, which decides the exit code and message.
TEST_F(CliMovieRun, ASignalCancelsTheLineThatRunsWhichThenSaysHowItEnded) {
  const struct {
    const char* what;
    std::vector<std::string> reply;  // after the request id
    const char* exitCode;
    const char* outPart;
    const char* errPart;
  } cases[] = {
      // Stopped before its commit: rolled back.
      {"before the commit", {"2"}, "1", "", "the operation was cancelled"},
      // Past it: the install finished.
      {"after the commit", {"0", "Loomwright 11", "x.kxi"}, "0", "Installed x.kxi", ""},
  };
  for (const auto& c : cases) {
    CliMovie& one = FreshMovie();
    auto call = [&](const std::string& name, const std::vector<std::string>& args) {
      program(one, name, args);
    };
    const std::string line = "install\n/x.kxp\n-CurrDir=\"/\"";
    call("brioParseSuppress", {"-1", line, "1", "1"});
    call("brioNotifyReady", {"-2"});
    call("brioHandleCommandLine", {"-3", line, "1", "1"});
    call("brioCallBack",
         {last("externalGetSupportedProducts")[0], "0", "0", "Loomwright 11", "Loomwright",
          "11.0.3", "/A/LW", "d", "i", "d", "Web", "/S/LW", "1", "0", "h", "p", "g", "0"});
    call("brioCallBack", {last("externalLoadExtension")[0], "0"});
    const std::string id = last("externalInstallExtension")[0];
    // A line handed over meanwhile does not start after the signal.
    call("brioHandleCommandLine", {"-8", "list\n-CurrDir=\"/\"", "0", "1"});

    call("brioPostExit", {"-9"});
    // The program is asked to cancel what runs.
    EXPECT_EQ(count("externalCancelOperation"), 1u) << c.what;
    // The program ends only once the line has.
    EXPECT_EQ(count("externalAppExit"), 0u) << c.what;
    std::vector<std::string> reply{id};
    reply.insert(reply.end(), c.reply.begin(), c.reply.end());
    call("brioCallBack", reply);
    EXPECT_EQ(exitCode(), c.exitCode) << c.what;
    EXPECT_NE(out.str().find(c.outPart), std::string::npos) << c.what << ": " << out.str();
    EXPECT_NE(err.str().find(c.errPart), std::string::npos) << c.what << ": " << err.str();
    EXPECT_EQ(count("externalGetSupportedProducts"), 1u) << c.what;
    EXPECT_EQ(out.str().find("No extensions"), std::string::npos) << c.what;
    // Clears CZorbInstallTransaction's cancel state so the next case starts uncancelled.
    CZorbInstallTransaction::ClearCancel();
  }
}

// A signal before the line's operation began: the line never runs it, the
// program ends with 1 and says so once, whatever the line was waiting for.
TEST_F(CliMovieRun, ASignalBeforeTheOperationBeganEndsTheLineWithNothingDone) {
  // waitsFor picks where the signal lands: "-" skips the hand-shake, "" stops before the
  // hand-over, and a call name stops while that request is open.
  TempDir dir;
  const std::string store = dir.path();
  std::ofstream(store + "/x.kxi") << "<quillory-extension name=\"X\" version=\"1.0\">";
  const std::string products = "externalGetSupportedProducts";
  const std::string load = "externalLoadExtension";
  const struct {
    const char* what;
    std::string line;
    // The calls of the program before the signal, up to the hand-over ("")
    // or a request the movie waits for.
    const char* waitsFor;
    const char* operation;
  } cases[] = {
      {"before the hand-shake", "install\n/x.kxp", "-", "externalInstallExtension"},
      {"before the hand-over", "install\n/x.kxp", "", "externalInstallExtension"},
      {"while the products are asked for", "install\n/x.kxp", "externalGetSupportedProducts",
       "externalInstallExtension"},
      {"while the installed ones are loaded", "remove\nX", "externalLoadExtension",
       "externalRemoveExtension"},
      {"enable, while loaded", "enable\nX", "externalLoadExtension", "externalEnableExtension"},
      {"package, before the hand-over", "package\n/x.kxi\n/x.yxp", "", "externalPackageExtension"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CliMovie& one = FreshMovie();
    auto call = [&](const std::string& name, const std::vector<std::string>& args) {
      program(one, name, args);
    };
    const std::string line = c.line + "\n-CurrDir=\"/\"";
    const std::string waitsFor = c.waitsFor;
    // For any case but "-", the movie has been told the line's suppress state and is ready before
    // the signal.
    if (waitsFor != "-") {
      call("brioParseSuppress", {"-1", line, "1", "1"});
      call("brioNotifyReady", {"-2"});
    }
    if (!waitsFor.empty() && waitsFor != "-") {
      call("brioHandleCommandLine", {"-3", line, "1", "1"});
      // A load is requested only after the products are answered, so that case answers them first.
      if (waitsFor == load)
        call("brioCallBack", {last(products)[0], "0", "0", "Loomwright 11", "Loomwright", "11.0.3",
                              "/A/LW", "d", "i", "d", "Web", store, "1", "0", "h", "p", "g", "0"});
      ASSERT_EQ(count(waitsFor), 1u);
    }
    // Whatever comes after the signal, an awaited reply or a late hand-over, must start no
    // operation. The movie then exits once, with "1" and a single message.
    call("brioPostExit", {"-9"});
    // What it waited for comes, or the line is handed over late: neither
    // starts anything.
    if (waitsFor == products)
      call("brioCallBack", {last(products)[0], "0", "0", "Loomwright 11", "Loomwright", "11.0.3",
                            "/A/LW", "d", "i", "d", "Web", store, "1", "0", "h", "p", "g", "0"});
    else if (waitsFor == load)
      call("brioCallBack", {last(load)[0], "0"});
    else
      call("brioHandleCommandLine", {"-3", line, "1", "1"});
    EXPECT_EQ(count(c.operation), 0u);
    EXPECT_EQ(count("externalAppExit"), 1u);
    EXPECT_EQ(exitCode(), "1");
    EXPECT_EQ(err.str(), "Plexar: the command was cancelled before it began; nothing was done\n");
    EXPECT_EQ(out.str(), "");
    CZorbInstallTransaction::ClearCancel();
  }
}

// Enable of an enabled extension, disable of a disabled one: done, and said
// as it is.
TEST_F(CliMovieRun, AnExtensionAlreadyInTheStateAskedForIsSaidToBe) {
  TempDir dir;
  const std::string store = dir.path();
  std::ofstream(store + "/x.kxi") << "<quillory-extension name=\"X\" version=\"1.0\">";
  const struct {
    const char* operation;
    const char* call;
    std::vector<std::string> reply;  // after the request id
    const char* said;
  } cases[] = {
      {"enable",
       "externalEnableExtension",
       {"0", "unchanged"},
       "X 1.0 (Loomwright 11) is already enabled.\n"},
      {"disable",
       "externalDisableExtension",
       {"0", "unchanged"},
       "X 1.0 (Loomwright 11) is already disabled.\n"},
      {"enable", "externalEnableExtension", {"0"}, "Enabled X 1.0 (Loomwright 11).\n"},
      {"disable", "externalDisableExtension", {"0"}, "Disabled X 1.0 (Loomwright 11).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.said);
    CliMovie& one = FreshMovie();
    auto call = [&](const std::string& name, const std::vector<std::string>& args) {
      program(one, name, args);
    };
    const std::string line = std::string(c.operation) + "\nX\n-CurrDir=\"/\"";
    call("brioParseSuppress", {"-1", line, "1", "1"});
    call("brioNotifyReady", {"-2"});
    call("brioHandleCommandLine", {"-3", line, "1", "1"});
    call("brioCallBack",
         {last("externalGetSupportedProducts")[0], "0", "0", "Loomwright 11", "Loomwright",
          "11.0.3", "/A/LW", "d", "i", "d", "Web", store, "1", "0", "h", "p", "g", "0"});
    call("brioCallBack", {last("externalLoadExtension")[0], "0"});
    // The reply goes to the enable or disable call named by the case, with the fields that follow
    // the id.
    std::vector<std::string> reply{last(c.call)[0]};
    reply.insert(reply.end(), c.reply.begin(), c.reply.end());
    call("brioCallBack", reply);
    EXPECT_EQ(exitCode(), "0");
    EXPECT_EQ(out.str(), c.said);
    EXPECT_EQ(err.str(), "");
  }
}

// A migration runs one package at a time: a signal puts back the package
// that runs, and the line says that those before it stay migrated.
TEST_F(CliMovieRun, ASignalDuringAMigrationSaysWhatStaysMigrated) {
  const struct {
    const char* what;
    const char* reply;
    const char* exitCode;
    const char* outPart;
    const char* errPart;
  } cases[] = {
      {"a package put back", "1", "1", "",
       "the migration was cancelled; the package it was migrating was put back, and those "
       "migrated before it stay migrated"},
      {"every package done before the signal", "0", "0", "Migration finished.", ""},
  };
  for (const auto& c : cases) {
    CliMovie& one = FreshMovie();
    auto call = [&](const std::string& name, const std::vector<std::string>& args) {
      program(one, name, args);
    };
    const std::string line = "migrate\n-CurrDir=\"/\"";
    call("brioParseSuppress", {"-1", line, "1", "1"});
    call("brioNotifyReady", {"-2"});
    call("brioHandleCommandLine", {"-3", line, "1", "1"});
    const std::string id = last("externalMigratePreferredExtension")[0];
    call("brioPostExit", {"-9"});
    // The program is asked to cancel what runs.
    EXPECT_EQ(count("externalCancelOperation"), 1u) << c.what;
    EXPECT_EQ(count("externalAppExit"), 0u) << c.what;
    call("brioCallBack", {id, c.reply});
    EXPECT_EQ(exitCode(), c.exitCode) << c.what;
    EXPECT_NE(out.str().find(c.outPart), std::string::npos) << c.what << ": " << out.str();
    EXPECT_NE(err.str().find(c.errPart), std::string::npos) << c.what << ": " << err.str();
    // find("") matches anything, so an empty errPart instead requires standard error to be empty.
    if (*c.errPart == '\0') {
      EXPECT_EQ(err.str(), "") << c.what;
    }
    CZorbInstallTransaction::ClearCancel();
  }
}

// Progress on a terminal is one line rewritten in place; elsewhere a line
// per step; with -q none.
// A terminal (the far side of a pseudo-terminal) or a pipe, to stand for
// standard error.
class Descriptors {
 public:
  // For a terminal, the read end is a pseudo-terminal master opened with posix_openpt, grantpt and
  // unlockpt, and the write end is its slave opened by ptsname. Otherwise both ends come from a
  // pipe. Any failure leaves -1, which the test's assertion reports with errno.
  explicit Descriptors(bool terminal) {
    if (terminal) {
      m_read = ::posix_openpt(O_RDWR | O_NOCTTY);
      if (m_read < 0 || ::grantpt(m_read) != 0 || ::unlockpt(m_read) != 0) return;
      const char* name = ::ptsname(m_read);
      if (name != nullptr) m_write = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    } else {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) return;
      m_read = ends[0];
      m_write = ends[1];
    }
  }
  // Either end may still be -1 after a failed setup, so each one is closed only when it was
  // opened.
  ~Descriptors() {
    if (m_write >= 0) ::close(m_write);
    if (m_read >= 0) ::close(m_read);
  }
  Descriptors(const Descriptors&) = delete;
  Descriptors& operator=(const Descriptors&) = delete;
  int writeEnd() const { return m_write; }

 private:
  int m_read = -1;
  int m_write = -1;
};

// The terminal flag in Streams is used only when no descriptor is given. A descriptor overrides it
// both ways, as the last two cases show.
TEST_F(CliMovieRun, ProgressIsOneLineOnATerminalAndALinePerStepElsewhere) {
  // The descriptor standard error stands for is asked at each line (a line
  // handed over writes to its sender's), whatever it was at the start.
  enum class Descriptor { kNone, kTerminal, kPipe };
  const struct {
    bool terminal;
    const char* options;
    std::string shown;
    Descriptor descriptor = Descriptor::kNone;
  } cases[] = {
      {true, "", "\rInstalling x.kxp: 25%\rInstalling x.kxp: 50%\n"},
      {false, "", "  25%\n  50%\n"},
      {true, "\n-q", ""},
      {false, "\n-q", ""},
      {false, "", "\rInstalling x.kxp: 25%\rInstalling x.kxp: 50%\n", Descriptor::kTerminal},
      {true, "", "  25%\n  50%\n", Descriptor::kPipe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.terminal ? "terminal" : "no terminal") + c.options + " descriptor " +
                 std::to_string(static_cast<int>(c.descriptor)));
    std::ostringstream termOut;
    std::ostringstream termErr;
    RecordingHost termHost;
    Descriptors descriptors(c.descriptor == Descriptor::kTerminal);
    // Without a descriptor the movie gets -1 and falls back on the flag.
    const int errFd = c.descriptor == Descriptor::kNone ? -1 : descriptors.writeEnd();
    ASSERT_TRUE(c.descriptor == Descriptor::kNone || errFd >= 0) << std::strerror(errno);
    // The streams are output, error, input (-1 for none), the terminal flag, and the descriptor
    // that stands for standard error.
    CliMovie term{{{"locales", "en_US"}}, loop, {&termOut, &termErr, -1, c.terminal, errFd}};
    term.setCommandCheck([](const std::string&) { return true; });
    term.start(termHost);
    auto send = [&](const std::string& name, const std::vector<std::string>& args) {
      std::vector<std::string> encoded;
      for (const std::string& a : args)
        encoded.push_back(CTAMBFrontController::getInstance()->codec().encode(a));
      term.invoke(tamb::Invocation::of(name, encoded));
      loop.runPending();
    };
    auto lastOf = [&](const std::string& name) {
      for (auto it = termHost.calls.rbegin(); it != termHost.calls.rend(); ++it)
        if (it->name == name) return it->strings();
      return std::vector<std::string>{"?"};
    };
    const std::string line = std::string("install\n/x.kxp") + c.options + "\n-CurrDir=\"/\"";
    send("brioParseSuppress", {"-1", line, "1", "1"});
    send("brioNotifyReady", {"-5"});
    send("brioHandleCommandLine", {"-6", line, "1", "1"});
    send("brioCallBack",
         {lastOf("externalGetSupportedProducts")[0], "0", "0", "Loomwright 11", "Loomwright",
          "11.0.3", "/A/LW", "d", "i", "d", "Web", "/S/LW", "1", "0", "h", "p", "g", "0"});
    send("brioCallBack", {lastOf("externalLoadExtension")[0], "0"});
    std::vector<std::string> found{lastOf("externalFindInstalled")[0]};
    for (const std::string& f : tamb::wire::FindInstalledReply{}.fields()) found.push_back(f);
    send("brioCallBack", found);
    const std::string id = lastOf("externalInstallExtension")[0];
    // The second "50" changes nothing, so the expected text shows 50% only once: three progress
    // calls, two steps shown.
    for (const char* percent : {"25", "50", "50"}) send("brioCallBack", {id, "9", percent});
    send("brioCallBack", {id, "0", "Loomwright 11", "x.kxi"});
    EXPECT_EQ(termErr.str(), c.shown);
    EXPECT_EQ(termOut.str(), "Installed x.kxi for Loomwright 11.\n");
  }
}

// Each store description is listed with the state and type from the load reply. c.kxi was loaded
// only for Emberly 11, so for Loomwright 11 both are unknown.
TEST_F(CliMovieRun, TheListSaysWhetherEachIsEnabledAndItsType) {
  TempDir dir;
  const std::string store = dir.path();
  std::ofstream(store + "/a.kxi") << "<quillory-extension name=\"A\" version=\"1\">";
  std::ofstream(store + "/b.kxi") << "<quillory-extension name=\"B\" version=\"2\">";
  std::ofstream(store + "/c.kxi") << "<quillory-extension name=\"C\" version=\"3\">";
  startWith("list\n-CurrDir=\"/\"");
  const std::string id = last("externalGetSupportedProducts")[0];
  program("brioCallBack", {id, "0", "0", "Loomwright 11", "Loomwright", "11.0.3", "/A/LW", "d", "i",
                           "d", "Web", store, "1", "0", "h", "p", "g", "0"});
  // c.kxi is in the store but the engine did not load it.
  answerLoad({"Loomwright 11", "a.kxi", "1", "Command", "Loomwright 11", "b.kxi", "0",
              "Floating panel", "Emberly 11", "c.kxi", "1", "Command"});
  EXPECT_EQ(out.str(),
            "Loomwright 11\tA\t1\ta.kxi\tenabled\tCommand\n"
            "Loomwright 11\tB\t2\tb.kxi\tdisabled\tFloating panel\n"
            "Loomwright 11\tC\t3\tc.kxi\tunknown\tunknown\n");
  EXPECT_EQ(exitCode(), "0");
}

TEST_F(CliMovieRun, TheProgramsOwnVersionDoesNotTakeTheExtensionsOption) {
  // The global app path is replaced so the version is read from the Info.plist in the Contents
  // folder above MacOS.
  const std::string saved = gAppPath;
  TempDir dir;
  const std::string contents = dir.path() + "/Plexar.app/Contents";
  std::filesystem::create_directories(contents + "/MacOS");
  std::ofstream(contents + "/Info.plist")
      << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
         "<key>CFBundleShortVersionString</key><string>5.0.1</string></dict></plist>";
  gAppPath = contents + "/MacOS";
  startWith("--about\n-CurrDir=\"/\"");
  // Restored right after the run, so a failing check cannot leave later tests with the temporary
  // path.
  gAppPath = saved;
  EXPECT_EQ(out.str(), "Plexar 5.0.1\n");
  EXPECT_EQ(exitCode(), "0");
  // "-V" and the word "about" both select about, while "--version" stays an option that gives the
  // extension's version.
  EXPECT_EQ(CliOptions::parse({"-V"}, "/").operation, "about");
  EXPECT_EQ(CliOptions::parse({"about"}, "/").operation, "about");
  // --version still names the extension's version.
  const CliOptions remove = CliOptions::parse({"remove", "X", "--version", "2.0"}, "/");
  EXPECT_EQ(remove.operation, "remove");
  EXPECT_EQ(remove.version, "2.0");
}

// rfind(said, 0) == 0 checks that the refusal starts with the expected text. The last case checks
// only the start of the message.
TEST(CliMovieDecisions, ConvertSaysWhyNothingWasWritten) {
  TempDir dir;
  const std::string description = dir.path() + "/x.kxi";
  std::ofstream(description) << "<quillory-extension/>";
  const struct {
    std::string source;
    std::string folder;
    std::string said;
  } cases[] = {
      {description, dir.path() + "/missing",
       dir.path() + "/missing: not converted: there is no such folder"},
      {description, description, description + ": not converted: it is not a folder"},
      {dir.path() + "/gone.kxi", dir.path(),
       dir.path() + "/gone.kxi: the description could not be read: No such file or directory"},
      {description, dir.path(), description + ": the description could not be converted into "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CliMovie::convertRefusal(c.source, c.folder).rfind(c.said, 0), 0u)
        << CliMovie::convertRefusal(c.source, c.folder);
}

// The products an extension needs are named as a person would, never as
// the program's raw fields.
TEST(CliMovieDecisions, RequiredProductsAreNamedWithTheirVersions) {
  using Texts = std::vector<std::string>;
  using tamb::wire::RequiredProductsQuestion;
  // Puts the kRequiredProducts marker in front of the texts, as the program's question carries it.
  const auto questionOf = [](const Texts& texts) {
    Texts fields{tamb::question::kRequiredProducts};
    fields.insert(fields.end(), texts.begin(), texts.end());
    return fields;
  };
  const struct {
    Texts texts;
    const char* shown;
  } cases[] = {
      {{"Nonexistent Host Zq", "1", "", "0", "0", "0", "0"}, "Nonexistent Host Zq 1 or later"},
      {{"Lumen", "11", "12", "0", "0", "0", "0"}, "Lumen 11 to 12"},
      {{"Lumen", "11", "12", "1", "1", "0", "0"}, "Lumen later than 11 to before 12"},
      {{"Lumen", "", "12", "0", "1", "1", "2"}, "Lumen before 12 (Mac, 64-bit)"},
      {{"Lumen", "", "", "0", "0", "0", "1"}, "Lumen (32-bit)"},
      {{"Lumen", "", "", "0", "0", "0", "0", "Ember", "3", "", "0", "0", "0", "0"},
       "Lumen and Ember 3 or later"},
      // The product the install was told to use: three texts.
      {{"Lumen", "", "", "0", "0", "0", "0", "Ember", "3", "4"}, "Lumen and Ember 3 to 4"},
      {{"Ember", "3", ""}, "Ember 3 or later"},
      {{}, "a product"},
  };
  // Each product takes a group of seven texts. The case of three texts and the empty case give the
  // texts shown.
  for (const auto& c : cases)
    EXPECT_EQ(CliAnswers::requiredProducts(RequiredProductsQuestion::read(questionOf(c.texts))),
              c.shown)
        << testing::PrintToString(c.texts);
}

TEST_F(CliMovieRun, ALicenceIsAcceptedOnlyWithTheOption) {
  TempDir dir;
  // The config is overridden for the scope of the test, so the licence text is read from the
  // temporary userAppData folder.
  platform::PlatformConfig config = platform::PlatformConfig::current();
  config.userAppData = dir.path();
  const platform::PlatformConfig::Override use(config);
  std::filesystem::create_directories(dir.path() + "/Vesko/Plexar WB5");
  // Where the program writes the agreement of the extension it installs.
  std::ofstream(dir.path() + "/Vesko/Plexar WB5/licenseFile.txt") << "Use it kindly.\n";

  startWith("install\n/x.kxp\n-CurrDir=\"/\"");
  answerProducts();
  const std::string id = last("externalInstallExtension")[0];
  // Without --accept-license the licence is refused, and standard error names the option.
  program("brioCallBack", {id, "7", "Licence of X", ""});
  EXPECT_EQ(last("externalCallBack"), (std::vector<std::string>{id, "1"}));
  EXPECT_NE(err.str().find("--accept-license"), std::string::npos) << err.str();
  // A second line, forwarded meanwhile, accepts it.
  program("brioHandleCommandLine",
          {"-9", "install\n/x.kxp\n--accept-license\n-CurrDir=\"/\"", "0", "1"});
  program("brioCallBack", {id, "2"});
  const std::string second = last("externalInstallExtension")[0];
  ASSERT_NE(second, id);
  program("brioCallBack", {second, "7", "Licence of X", ""});
  EXPECT_EQ(last("externalCallBack"), (std::vector<std::string>{second, "0"}));
}

// A description of the Tools extension in that version.
std::string tools(const std::string& version, const std::string& name = "Tools",
                  const std::string& id = "com.x.tools") {
  // The description has a name, version and id, and is closed properly, unlike the inline ones
  // above.
  return "<?xml version=\"1.0\"?>\n<quillory-extension name=\"" + name + "\" version=\"" + version +
         "\" id=\"" + id + "\">\n</quillory-extension>\n";
}

// Six lines are handed over before the products are answered. Each one runs only after the one
// before has failed with "2".
TEST_F(CliMovieRun, AnUpdateOfTheSameExtensionIsAnsweredAsTheUpdateItIs) {
  TempDir dir;
  const std::string store = dir.path() + "/store";
  std::filesystem::create_directories(store);
  std::ofstream(store + "/Tools.kxi") << tools("1.0.0");
  struct Case {
    const char* what;
    std::string description;  // what the package holds
    std::string options;
    std::string answer;
    std::string said;  // a part of what the movie says, on either stream
  } cases[] = {
      {"newer", tools("1.0.1"), "", "6", "Updating Tools from 1.0.0 to 1.0.1."},
      {"the same", tools("1.0.0"), "", "6", "Installing Tools 1.0.0 again."},
      {"older", tools("0.9"), "", "7", "Tools 1.0.0 is installed, newer than this 0.9"},
      {"older, forced", tools("0.9"), "--force\n", "6", "with the older 0.9"},
      {"another extension", tools("2.0", "Tools", "org.other"), "", "7", "--force answers yes"},
      {"another extension, forced", tools("2.0", "Tools", "org.other"), "--force\n", "6", ""},
  };
  // One line each, handed over together: they run one after the other.
  int run = 0;
  for (const Case& c : cases) {
    // A bare description is installed as it is: the movie reads it directly.
    const std::string file = dir.path() + "/" + std::to_string(++run) + "/Tools.kxi";
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << c.description;
    program("brioHandleCommandLine",
            {"-9", "install\n" + file + "\n" + c.options + "-CurrDir=\"/\"", "0", "1"});
  }
  // The store holds Tools 1.0.0, so every package is compared against that copy.
  answerProducts(store);
  std::set<std::string> ids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    out.str("");
    err.str("");
    const std::string id = last("externalInstallExtension")[0];
    // Each case must see a new install id; a repeated id would mean the next line had not started.
    ASSERT_TRUE(ids.insert(id).second);
    // The program's question for an enabled copy under the same file.
    program("brioCallBack",
            {id, "8", "4",
             std::string(kSameStoreFile) + " Install Tools in place of Tools? (package: Tools.kxi)",
             "4181", "Tools", "Tools", "Tools.kxi"});
    EXPECT_EQ(last("externalCallBack"), (std::vector<std::string>{id, c.answer}));
    // said may appear on either stream, so both are searched together.
    EXPECT_NE((out.str() + err.str()).find(c.said), std::string::npos) << out.str() << err.str();
    program("brioCallBack", {id, "2"});
  }
}

// A name thousands of characters long is cut in what the movie says of it,
// as the program cuts it in its own messages.
TEST_F(CliMovieRun, LongNamesAreCutInWhatTheMovieSays) {
  TempDir dir;
  const std::string store = dir.path() + "/store";
  std::filesystem::create_directories(store);
  const std::string name(5000, 'L');
  // The expected cut is computed with the same shortening and limit the program uses in its
  // messages.
  const std::string cut = ToUtf8Lossy(ShortenedForMessage(FromUtf8(name), kMessageNameLimit));
  std::ofstream(store + "/Tools.kxi") << tools("1.0.0", name);
  const std::string question =
      std::string(kSameStoreFile) + " Install " + cut + " in place of " + cut + "? (package: p)";
  struct Case {
    const char* what;
    std::string line;
    std::string said;
  } cases[] = {
      {"the same version", "install\n" + dir.path() + "/1/Tools.kxi",
       "Installing " + cut + " 1.0.0 again.\n"},
      {"newer", "install\n" + dir.path() + "/2/Tools.kxi",
       "Updating " + cut + " from 1.0.0 to 1.0.1.\n"},
      {"removed", "remove\n" + name, "Removed " + cut + " 1.0.0 (Loomwright 11).\n"},
  };
  for (const char* version : {"1.0.0", "1.0.1"}) {
    // version[4] is the last digit: "1.0.0" goes to folder 1 and "1.0.1" to folder 2, matching the
    // case paths.
    const std::string folder = dir.path() + "/" + (version[4] == '0' ? "1" : "2");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Tools.kxi") << tools(version, name);
  }
  for (const Case& c : cases)
    program("brioHandleCommandLine", {"-9", c.line + "\n-CurrDir=\"/\"", "0", "1"});
  answerProducts(store);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    out.str("");
    err.str("");
    // The remove case is answered with success. The installs get the replacement question and then
    // fail, so the next line starts.
    if (std::string(c.what) == "removed") {
      const std::string id = last("externalRemoveExtension")[0];
      program("brioCallBack", {id, "0"});
    } else {
      const std::string id = last("externalInstallExtension")[0];
      program("brioCallBack", {id, "8", "4", question, "4181", name, name, "p"});
      EXPECT_EQ(last("externalCallBack"), (std::vector<std::string>{id, "6"}));
      program("brioCallBack", {id, "2"});
    }
    EXPECT_NE(out.str().find(c.said), std::string::npos) << out.str().substr(0, 500);
    // Together the streams stay under 1000 bytes, so the 5000-character name never appears whole.
    EXPECT_LT(out.str().size() + err.str().size(), 1000u);
  }
}

// A folder passed to install is refused before any install call is made, and the run exits with
// "1".
TEST_F(CliMovieRun, AFolderIsNoPackage) {
  TempDir dir;
  startWith("install\n" + dir.path() + "\n-CurrDir=\"/\"");
  answerProducts();
  EXPECT_EQ(count("externalInstallExtension"), 0u);
  EXPECT_EQ(exitCode(), "1");
  EXPECT_NE(err.str().find(dir.path() + " is a folder, not a package"), std::string::npos)
      << err.str();
}

TEST_F(CliMovieRun, AFolderTheProgramDidNotTakeEndsWithOneAndTheReason) {
  TempDir dir;
  startWith("import\n" + dir.path() + "\n-CurrDir=\"/\"");
  const std::string id = last("externalImportProduct")[0];
  // The program's failure for the import is explained by the movie's own check of the folder. Here
  // the folder exists but holds no host.
  program("brioCallBack", {id, "2"});
  EXPECT_EQ(exitCode(), "1");
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find(dir.path() + ": not imported: it holds no host"), std::string::npos)
      << err.str();

  // importRefusal describes a path that is not there or is not a folder.
  EXPECT_EQ(CliMovie::importRefusal(dir.path() + "/none"), "there is no such folder");
  std::ofstream(dir.path() + "/file") << "x";
  EXPECT_EQ(CliMovie::importRefusal(dir.path() + "/file"), "it is not a folder");
}

// A copy the program could not write is told with the program's reason,
// not a guess at what may have gone wrong.
TEST_F(CliMovieRun, AConversionThatCouldNotBeWrittenSaysWhy) {
  TempDir dir;
  std::ofstream(dir.path() + "/x.kxi") << "<quillory-extension/>";
  startWith("convert\n" + dir.path() + "/x.kxi\n" + dir.path() + "\n-CurrDir=\"/\"");
  const std::string id = last("externalConvertKxiFileToKxiBrioFile")[0];
  const std::string why =
      "The folder " + dir.path() + " cannot be written to (Read-only file system).";
  // The program's reason comes back as text after "1", and the movie must quote it after "not
  // written." without rewording it.
  program("brioCallBack", {id, "1", why});
  EXPECT_EQ(exitCode(), "1");
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find(dir.path() + "/x.kxi_brio: not written. " + why), std::string::npos)
      << err.str();
  EXPECT_EQ(err.str().find("can't be written to)"), std::string::npos) << err.str();
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
