// What the person names on the command line is what the program acts on,
// from a shell on a fake machine with a web host and a graphics host: the
// host given with --product, the folders given with --folder or typed at a
// folder question (never one the program itself removes), and the copies
// of the description an enable puts back, which are the install's.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;
using Snapshots = std::vector<testsupport::TreeSnapshot>;

using testsupport::contains;
using testsupport::count;
using testsupport::readFile;
using testsupport::writeFile;

constexpr char kWeb[] = "Loomwright WB5";
constexpr char kGraphics[] = "Emberly WB5";

// A description of "Tool" whose product elements are given, with a file
// for an extensions folder and more as given.
std::string Description(const std::string& products, const std::string& more = "",
                        const std::string& tokens = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<quillory-extension name=\"Tool\" version=\"1.0.0\" id=\"com.plexar.tool\" "
         "type=\"command\">\n"
         "\t<author name=\"Ann\" />\n"
         "\t<products>\n" +
         products + "\t</products>\n" + tokens +
         "\t<files>\n"
         "\t\t<file source=\"Tool.htm\" destination=\"$userextensionfolder\" />\n" +
         more + "\t</files>\n</quillory-extension>\n";
}

std::string Primary(const std::string& host) {
  return "\t\t<product name=\"" + host + "\" version=\"11\" primary=\"true\" />\n";
}

class EndToEndNamed : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!endtoend::Machine::hasCommand("externalInstallExtension"))
      GTEST_SKIP() << "this build has no command behind externalInstallExtension";
    machine = std::make_unique<endtoend::Machine>();
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
  }

  platform::SpawnResult run(const std::vector<std::string>& arguments,
                            const std::string& input = std::string()) const {
    return machine->run(arguments, input);
  }
  std::string home(const std::string& relative) const {
    return machine->posix(machine->machine().homeRelative() + "/" + relative);
  }
  std::string webApplication() const {
    return machine->posix("Applications/Vesko Loomwright Marlin");
  }
  std::string graphicsApplication() const {
    return machine->posix("Applications/Vesko Emberly WB5");
  }
  std::string webUser() const {
    return home("Library/Application Support/Vesko/Loomwright Marlin A0");
  }
  std::string graphicsUser() const { return home("Library/Application Support/Vesko/Emberly WB5"); }
  // Both hosts' folders and the person's, stores and all.
  Snapshots everything() const {
    return {testsupport::TreeSnapshot::take(webApplication()),
            testsupport::TreeSnapshot::take(graphicsApplication()),
            testsupport::TreeSnapshot::take(webUser()),
            testsupport::TreeSnapshot::take(graphicsUser()),
            testsupport::TreeSnapshot::take(home("Chosen"))};
  }
  static void expectSame(const Snapshots& expected, const Snapshots& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_TRUE(testsupport::sameTree(expected[i], actual[i])) << "folder " << i;
  }
  // A package of the description and its files, in the work folder.
  void package(const std::string& name, const std::string& description,
               const std::vector<std::pair<std::string, std::string>>& files = {}) const {
    testsupport::SignedPackageBuilder builder;
    builder.add("Tool.kxi", description).add("Tool.htm", "<p>tool</p>");
    for (const auto& [path, bytes] : files) builder.add(path, bytes);
    builder.writeZip(machine->work() + "/" + name);
  }
  std::string list() const { return run({"list"}).output; }

  std::unique_ptr<endtoend::Machine> machine;
};

// ---------------------------------------------------------------------------
// --product
// ---------------------------------------------------------------------------

using EndToEndNamedProduct = EndToEndNamed;

// The product named is installed for when the description has it as a
// host, first or further; otherwise the install is refused, saying why,
// and nothing changes. Without --product the description's first host
// takes it, as before.
TEST_F(EndToEndNamedProduct, TheProductNamedIsTheOneInstalledForOrTheInstallIsRefused) {
  struct Case {
    const char* what;
    std::string products;
    std::string named;     // "" for no --product
    std::string installs;  // the host it is installed for, "" when refused
    std::string said;      // a part of standard error when refused
  } cases[] = {
      {"web host, named", Primary("Loomwright"), kWeb, kWeb, ""},
      {"web host, not named", Primary("Loomwright"), "", kWeb, ""},
      {"web host, graphics host named", Primary("Loomwright"), kGraphics, "",
       "Emberly WB5 does not take Tool: the extension is made for Loomwright."},
      {"graphics host, named", Primary("Emberly"), kGraphics, kGraphics, ""},
      {"graphics host, web host named", Primary("Emberly"), kWeb, "",
       "Loomwright WB5 does not take Tool: the extension is made for Emberly."},
      {"both, the second named", Primary("Loomwright") + Primary("Emberly"), kGraphics, kGraphics,
       ""},
      {"both, the first named", Primary("Loomwright") + Primary("Emberly"), kWeb, kWeb, ""},
      {"both, none named", Primary("Loomwright") + Primary("Emberly"), "", kWeb, ""},
      {"a host not on the machine", Primary("Loomwright"), "Lumen 11", "",
       "no host product is called \"Lumen 11\""},
  };
  // The copy of the description in the host installed for.
  const std::string web = webUser() + "/en_US/Configuration/Extensions/Tool.kxi";
  const std::string graphics = graphicsUser() + "/Extensions/Tool.kxi";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    package("Tool.yxp", Description(c.products));
    const Snapshots before = everything();
    std::vector<std::string> arguments{"install", "Tool.yxp"};
    if (!c.named.empty()) arguments.insert(arguments.end(), {"--product", c.named});
    const platform::SpawnResult installed = run(arguments);
    if (c.installs.empty()) {
      EXPECT_EQ(installed.exitCode, 1) << installed.output << installed.errorOutput;
      EXPECT_TRUE(contains(installed.errorOutput, c.said)) << installed.errorOutput;
      EXPECT_EQ(installed.output, "");
      expectSame(before, everything());
      EXPECT_EQ(list(), "No extensions installed.\n");
      continue;
    }
    EXPECT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
    EXPECT_EQ(installed.output, "Installed Tool.kxi for " + c.installs + ".\n");
    EXPECT_EQ(fs::exists(web), c.installs == kWeb);
    EXPECT_EQ(fs::exists(graphics), c.installs == kGraphics);
    EXPECT_TRUE(contains(list(), c.installs + "\tTool\t1.0.0\tTool.kxi\tenabled"));
    const platform::SpawnResult removed = run({"remove", "Tool"});
    ASSERT_EQ(removed.exitCode, 0) << removed.errorOutput;
    expectSame(before, everything());
  }
}

// An extension installed for one host: an install of it named for the
// other one neither asks about that copy nor touches it, with --force too.
TEST_F(EndToEndNamedProduct, ACopyOnAnotherHostIsNeitherAskedAboutNorTouched) {
  struct Case {
    const char* what;
    std::string products;
    std::string said;  // why it is refused
  } cases[] = {
      {"made for the web host only", Primary("Loomwright"),
       "Emberly WB5 does not take Tool: the extension is made for Loomwright."},
      // Its description file is in the web host's store.
      {"made for both", Primary("Loomwright") + Primary("Emberly"),
       "The description file is already used by the extension Tool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    package("Tool.yxp", Description(c.products));
    ASSERT_EQ(run({"install", "Tool.yxp"}).exitCode, 0);
    const std::string listed = list();
    ASSERT_TRUE(contains(listed, std::string(kWeb) + "\tTool")) << listed;
    const Snapshots installed = everything();
    for (const bool force : {false, true}) {
      SCOPED_TRACE(force ? "--force" : "asked");
      std::vector<std::string> arguments{"install", "Tool.yxp", "--product", kGraphics};
      if (force) arguments.push_back("--force");
      const platform::SpawnResult again = run(arguments);
      EXPECT_EQ(again.exitCode, 1) << again.output << again.errorOutput;
      EXPECT_TRUE(contains(again.errorOutput, c.said)) << again.errorOutput;
      EXPECT_FALSE(contains(again.errorOutput, "answered")) << again.errorOutput;
      EXPECT_FALSE(contains(again.errorOutput, "Replac")) << again.errorOutput;
      EXPECT_FALSE(contains(again.output, "Installed")) << again.output;
      expectSame(installed, everything());
      EXPECT_EQ(list(), listed);
    }
    ASSERT_EQ(run({"remove", "Tool"}).exitCode, 0);
  }
}

// Every other operation that takes --product acts on that product only.
TEST_F(EndToEndNamedProduct, OtherOperationsActOnTheProductNamedOnly) {
  package("Tool.yxp", Description(Primary("Loomwright") + Primary("Emberly")));
  ASSERT_EQ(run({"install", "Tool.yxp"}).exitCode, 0);
  const Snapshots installed = everything();
  const std::string listed = list();
  const std::string products = run({"products"}).output;
  const size_t graphics = products.find(std::string(kGraphics) + "\t");
  ASSERT_NE(graphics, std::string::npos) << products;
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string output;
    std::string said;  // a part of standard error
  } cases[] = {
      {{"remove", "Tool", "--product", kGraphics},
       1,
       "",
       "no installed extension \"Tool\" for Emberly WB5"},
      {{"disable", "Tool", "--product", kGraphics},
       1,
       "",
       "no installed extension \"Tool\" for Emberly WB5"},
      {{"enable", "Tool", "--product", kGraphics},
       1,
       "",
       "no installed extension \"Tool\" for Emberly WB5"},
      {{"list", "--product", kGraphics}, 0, "No extensions installed.\n", ""},
      {{"products", "--product", kGraphics},
       0,
       products.substr(graphics, products.find('\n', graphics) + 1 - graphics),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const platform::SpawnResult done = run(c.arguments);
    EXPECT_EQ(done.exitCode, c.exitCode) << done.output << done.errorOutput;
    EXPECT_EQ(done.output, c.output);
    EXPECT_TRUE(contains(done.errorOutput, c.said)) << done.errorOutput;
    expectSame(installed, everything());
    EXPECT_EQ(list(), listed);
  }
}

// A destination named by a token each host gives a folder of its own by is
// that folder of the host installed for: the other host's folders are never
// touched, and a host that has no such folder refuses the file, naming the
// token, rather than borrow the other host's.
TEST_F(EndToEndNamedProduct, AHostsOwnFolderTokenIsTheFolderOfTheHostInstalledFor) {
  const std::string data = home("Library/Application Support");
  const std::string sharedData =
      machine->machine().config().sharedUserFolder() + "/Library/Application Support";
  const std::string shared = sharedData + "/Vesko/";
  const std::vector<std::string> webFolders = {webApplication(), webUser(),
                                               shared + "Loomwright Marlin A0"};
  const std::vector<std::string> graphicsFolders = {graphicsApplication(), graphicsUser(),
                                                    shared + "Emberly WB5"};
  // The web host's folder for every user, as the host makes it.
  fs::create_directories(shared + "Loomwright Marlin A0/Configuration/Extensions");
  auto take = [](const std::vector<std::string>& folders) {
    Snapshots trees;
    for (const std::string& folder : folders)
      trees.push_back(testsupport::TreeSnapshot::take(folder));
    return trees;
  };
  struct Case {
    std::string token;
    std::string host;     // the only host the description names
    std::string landsIn;  // "" when that host has no such folder
  } cases[] = {
      {"$userextensionfolder", "Loomwright", webUser() + "/en_US/Configuration/Extensions"},
      {"$userextensionfolder", "Emberly", graphicsUser() + "/Extensions"},
      {"$sharedextensionfolder", "Loomwright",
       shared + "Loomwright Marlin A0/Configuration/Extensions"},
      {"$sharedextensionfolder", "Emberly", ""},
      {"$userbinfolder", "Loomwright", webUser() + "/en_US"},
      {"$userbinfolder", "Emberly", ""},
      {"$installfolder", "Loomwright", webApplication()},
      {"$installfolder", "Emberly", graphicsApplication()},
      {"$userdatafolder", "Loomwright", data},
      {"$userdatafolder", "Emberly", data},
      {"$shareddatafolder", "Loomwright", sharedData},
      {"$shareddatafolder", "Emberly", sharedData},
      {"$ExtensionSpecificPXStore", "Loomwright", webUser() + "/PXStore/Tool.kxi.dir"},
      {"$ExtensionSpecificPXStore", "Emberly", graphicsUser() + "/PXStore/Tool.kxi.dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token + " for " + c.host);
    std::string description = Description(Primary(c.host));
    const std::string written = "$userextensionfolder";
    description.replace(description.find(written), written.size(), c.token);
    package("Tool.yxp", description);
    const bool web = c.host == "Loomwright";
    const std::vector<std::string>& acted = web ? webFolders : graphicsFolders;
    const std::vector<std::string>& other = web ? graphicsFolders : webFolders;
    const Snapshots actedBefore = take(acted);
    const Snapshots otherBefore = take(other);
    const platform::SpawnResult installed = run({"install", "Tool.yxp"});
    expectSame(otherBefore, take(other));
    if (c.landsIn.empty()) {
      EXPECT_EQ(installed.exitCode, 1) << installed.output << installed.errorOutput;
      EXPECT_TRUE(contains(installed.errorOutput, c.token)) << installed.errorOutput;
      expectSame(actedBefore, take(acted));
      EXPECT_EQ(list(), "No extensions installed.\n");
      continue;
    }
    ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
    EXPECT_EQ(readFile(c.landsIn + "/Tool.htm"), "<p>tool</p>");
    const platform::SpawnResult removed = run({"remove", "Tool"});
    ASSERT_EQ(removed.exitCode, 0) << removed.errorOutput;
    expectSame(actedBefore, take(acted));
    expectSame(otherBefore, take(other));
  }
}

// The lines of a text in order, whatever order it gives them in.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t from = 0; from < text.size();) {
    const size_t end = std::min(text.find('\n', from), text.size());
    out.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  std::sort(out.begin(), out.end());
  return out;
}

// "Tool" on each host, from two descriptions: an operation named for one
// host acts on its copy only, and one named for none asks which.
TEST_F(EndToEndNamedProduct, OperationsOnAnExtensionOnBothHostsTakeTheOneNamed) {
  for (const auto& [file, host] :
       {std::pair<std::string, std::string>{"Tool", "Loomwright"}, {"ToolE", "Emberly"}}) {
    // Files of their own: the hosts may share a folder.
    std::string description = Description(Primary(host));
    const std::string page = file + ".htm";
    description.replace(description.find("Tool.htm"), 8, page);
    testsupport::SignedPackageBuilder builder;
    builder.add(file + ".kxi", description).add(page, "<p>tool</p>");
    builder.writeZip(machine->work() + "/" + file + ".yxp");
    const platform::SpawnResult installed = run({"install", file + ".yxp"});
    ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
  }
  const std::string web = std::string(kWeb) + "\tTool\t1.0.0\tTool.kxi\t";
  const std::string graphics = std::string(kGraphics) + "\tTool\t1.0.0\tToolE.kxi\t";
  const std::string both = web + "enabled\tCommand\n" + graphics + "enabled\tCommand\n";
  ASSERT_EQ(lines(list()), lines(both));
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string listed;  // what "list" shows after it
  } cases[] = {
      {{"disable", "Tool"}, 1, both},
      {{"disable", "Tool", "--product", kGraphics},
       0,
       web + "enabled\tCommand\n" + graphics + "disabled\tCommand\n"},
      {{"enable", "Tool", "--product", kGraphics}, 0, both},
      {{"disable", "Tool", "--product", kWeb},
       0,
       web + "disabled\tCommand\n" + graphics + "enabled\tCommand\n"},
      {{"enable", "Tool", "--product", kWeb}, 0, both},
      {{"remove", "Tool", "--product", kGraphics}, 0, web + "enabled\tCommand\n"},
      {{"remove", "Tool", "--product", kWeb}, 0, "No extensions installed.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
    const platform::SpawnResult done = run(c.arguments);
    EXPECT_EQ(done.exitCode, c.exitCode) << done.output << done.errorOutput;
    if (c.exitCode != 0) {
      EXPECT_TRUE(contains(done.errorOutput, "choose with --product")) << done.errorOutput;
    }
    EXPECT_EQ(lines(list()), lines(c.listed));
  }
}

// ---------------------------------------------------------------------------
// Folder questions and --folder
// ---------------------------------------------------------------------------

class EndToEndFolderQuestions : public EndToEndNamed {
 protected:
  // A tool whose script goes into the folder of a token without a default;
  // the token as the description names it.
  void packageWithToken(const std::string& token = "tools",
                        const std::string& attributes = "") const {
    const std::string bare = token[0] == '$' ? token.substr(1) : token;
    package("Tool.yxp",
            Description(Primary("Loomwright"),
                        "\t\t<file source=\"c.js\" destination=\"$" + bare + "\" />\n",
                        "\t<file-tokens>\n\t\t<token name=\"" + token + "\" prompt=\"Where?\"" +
                            attributes + " />\n\t</file-tokens>\n"),
            {{"c.js", "the tool's script"}});
  }
  std::string chosen() const { return home("Chosen"); }
  // The temporary root, as the machine's settings give it.
  std::string temporaryRoot() const { return machine->machine().config().tempRootFolder(); }
};

// Nothing the program removes is proposed: a token without a default gets
// no proposal, Enter asks again and the end of the input is a no. Without
// -i the refusal says how to give the folder.
TEST_F(EndToEndFolderQuestions, AFolderQuestionProposesNoFolderTheProgramRemoves) {
  packageWithToken();
  const Snapshots before = everything();
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string input;
    size_t asked;  // how often the question was put
  } cases[] = {
      {"-i, Enter, then the end of input", {"-i", "install", "Tool.yxp"}, "y\n\n\n", 3},
      {"-i, the end of input at once", {"-i", "install", "Tool.yxp"}, "y\n", 1},
      {"without -i", {"install", "Tool.yxp"}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::SpawnResult refused = run(c.arguments, c.input);
    EXPECT_EQ(refused.exitCode, 1) << refused.output << refused.errorOutput;
    EXPECT_EQ(count(refused.output, "Choose the folder for tools."), c.asked) << refused.output;
    EXPECT_FALSE(contains(refused.output + refused.errorOutput, temporaryRoot()))
        << refused.output << refused.errorOutput;
    EXPECT_FALSE(contains(refused.output, "tools. [")) << refused.output;
    EXPECT_FALSE(contains(refused.output, "Installed")) << refused.output;
    if (c.asked == 0) {
      EXPECT_TRUE(contains(refused.errorOutput, "give it with --folder tools=FOLDER"))
          << refused.errorOutput;
      EXPECT_FALSE(contains(refused.errorOutput, "proposes")) << refused.errorOutput;
    }
    expectSame(before, everything());
    EXPECT_EQ(list(), "No extensions installed.\n");
  }

  // A folder typed after an Enter is taken.
  fs::create_directories(chosen());
  const platform::SpawnResult typed = run({"-i", "install", "Tool.yxp"}, "y\n\n" + chosen() + "\n");
  EXPECT_EQ(typed.exitCode, 0) << typed.output << typed.errorOutput;
  EXPECT_EQ(readFile(chosen() + "/c.js"), "the tool's script");
}

// The extension's default for a folder is proposed, as the folder it
// names, where it lasts: Enter takes it, and without -i the refusal names
// it. One in the temporary root is not proposed.
TEST_F(EndToEndFolderQuestions, ADefaultIsProposedOnlyWhereItLasts) {
  // The program's temporary root, where the second default lies.
  const fs::path conf =
      fs::path(machine->posix("Applications/Plexar.app")) / "Contents/Resources/platform.conf";
  std::string settings = readFile(conf.string());
  const size_t line = settings.find("temp_root = ");
  ASSERT_NE(line, std::string::npos);
  settings.replace(line, settings.find('\n', line) - line,
                   "temp_root = " + home("Library/Caches/Plexar Work"));
  fs::remove(conf);
  writeFile(conf.string(), settings);
  const std::string inHost = webUser() + "/en_US/Tools";

  packageWithToken("tools", " default=\"$loomwright/Tools\"");
  const platform::SpawnResult proposed = run({"install", "Tool.yxp"});
  EXPECT_EQ(proposed.exitCode, 1) << proposed.output << proposed.errorOutput;
  EXPECT_TRUE(contains(proposed.errorOutput, "(the extension proposes " + inHost + ")"))
      << proposed.errorOutput;
  // The package is not signed: go on; then Enter.
  const platform::SpawnResult taken = run({"-i", "install", "Tool.yxp"}, "y\n\n");
  EXPECT_EQ(taken.exitCode, 0) << taken.output << taken.errorOutput;
  EXPECT_TRUE(contains(taken.output, "Choose the folder for tools. [" + inHost + "] "))
      << taken.output;
  EXPECT_EQ(readFile(inHost + "/c.js"), "the tool's script");
  ASSERT_EQ(run({"remove", "Tool"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(inHost + "/c.js"));

  packageWithToken("tools", " default=\"$userlibraryfolder/Caches/Plexar Work/Tools\"");
  const Snapshots before = everything();
  const platform::SpawnResult refused = run({"-i", "install", "Tool.yxp"}, "y\n\n");
  EXPECT_EQ(refused.exitCode, 1) << refused.output << refused.errorOutput;
  EXPECT_EQ(count(refused.output, "Choose the folder for tools."), 2u) << refused.output;
  EXPECT_FALSE(contains(refused.output + refused.errorOutput, "Plexar Work"))
      << refused.output << refused.errorOutput;
  expectSame(before, everything());
}

// --folder names a token with or without its "$", in any case; a plain
// folder answers every question; a folder that is not one is refused
// once, before anything is done.
TEST_F(EndToEndFolderQuestions, FolderOptionsNameTheTokenAndAFolderThereIs) {
  fs::create_directories(chosen());
  writeFile(home("Good.htm"), "<p>good</p>");
  struct Case {
    const char* what;
    std::string token;   // as the description names it
    std::string option;  // the value of --folder
    std::string said;    // a part of standard error when refused, "" when installed
    bool interactive = false;
  } cases[] = {
      {"the token", "tools", "tools=" + chosen(), ""},
      {"the token with its $", "tools", "$tools=" + chosen(), ""},
      {"a token named with its $", "$tools", "tools=" + chosen(), ""},
      {"in another case", "tools", "TOOLS=" + chosen(), ""},
      {"a plain folder", "tools", chosen(), ""},
      // Only the unsigned package is asked about.
      {"the token, with -i", "tools", "tools=" + chosen(), "", true},
      {"a file", "tools", "tools=" + home("Good.htm"),
       "--folder tools=" + home("Good.htm") + ": it is a file, not a folder"},
      {"nothing there", "tools", "$tools=" + home("Nowhere"),
       "--folder tools=" + home("Nowhere") + ": there is no such folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    packageWithToken(c.token);
    const Snapshots before = everything();
    std::vector<std::string> arguments{"install", "Tool.yxp", "--folder", c.option};
    if (c.interactive) arguments.insert(arguments.begin(), "-i");
    const platform::SpawnResult done = run(arguments, c.interactive ? "y\n" : "");
    if (!c.said.empty()) {
      EXPECT_EQ(done.exitCode, 1) << done.output << done.errorOutput;
      EXPECT_EQ(done.errorOutput, "Plexar: " + c.said + "\n");
      expectSame(before, everything());
      continue;
    }
    EXPECT_EQ(done.exitCode, 0) << done.output << done.errorOutput;
    EXPECT_FALSE(contains(done.output, "Choose the folder")) << done.output;
    EXPECT_EQ(readFile(chosen() + "/c.js"), "the tool's script");
    ASSERT_EQ(run({"remove", "Tool"}).exitCode, 0);
    expectSame(before, everything());
  }
  // A token lost to an unquoted "$" in a shell is no folder.
  packageWithToken();
  const platform::SpawnResult lost = run({"install", "Tool.yxp", "--folder", "=" + chosen()});
  EXPECT_EQ(lost.exitCode, 2) << lost.errorOutput;
  EXPECT_TRUE(contains(lost.errorOutput, "names no token")) << lost.errorOutput;
}

// ---------------------------------------------------------------------------
// The description copies an enable puts back
// ---------------------------------------------------------------------------

class EndToEndDescriptionCopies : public EndToEndNamed {
 protected:
  std::string store() const { return webUser() + "/PXStore"; }
  std::string hostCopy() const {
    return webUser() + "/en_US/Configuration/Extensions/SampleTools.kxi";
  }
  // The copies of the description by where they lie.
  std::vector<std::pair<std::string, std::string>> copies() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& path :
         {hostCopy(), store() + "/SampleTools.kxi", store() + "/SampleTools.kxi_brio"})
      out.emplace_back(path, readFile(path));
    return out;
  }
  Snapshots hosts() const {
    return {testsupport::TreeSnapshot::take(webApplication()),
            testsupport::TreeSnapshot::take(webUser(), {"PXStore"})};
  }
};

// Installed from its description, a KXP or a YXP, disabled and enabled
// with what it came from still there or gone: the host's and the store's
// copies of the description are the install's, byte for byte, and so is
// every host file.
TEST_F(EndToEndDescriptionCopies, AnEnablePutsBackTheCopiesTheInstallWrote) {
  struct Case {
    const char* what;
    std::string installed;  // in the work folder
    bool sourceGone;
  } cases[] = {
      {"description", "extension/SampleTools.kxi", false},
      {"description, its folder gone", "extension/SampleTools.kxi", true},
      {"KXP", "SampleTools.kxp", false},
      {"KXP, gone", "SampleTools.kxp", true},
      {"YXP", "SampleTools.yxp", false},
      {"YXP, gone", "SampleTools.yxp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = machine->work() + "/extension";
    fs::remove_all(folder);
    fs::copy(std::string(PLEXAR_TESTDATA_DIR) + "/sample/extension", folder,
             fs::copy_options::recursive);
    if (c.installed != "extension/SampleTools.kxi") {
      fs::remove(machine->work() + "/" + c.installed);
      const platform::SpawnResult made = run({"package", "extension/SampleTools.kxi", c.installed});
      ASSERT_EQ(made.exitCode, 0) << made.errorOutput;
    }
    const Snapshots before = hosts();
    const platform::SpawnResult installed = run({"install", c.installed});
    ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
    const Snapshots afterInstall = hosts();
    const auto written = copies();
    ASSERT_FALSE(written.front().second.empty());

    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const platform::SpawnResult disabled = run({"disable", "Sample Tools"});
      ASSERT_EQ(disabled.exitCode, 0) << disabled.errorOutput;
      if (c.sourceGone) {
        fs::remove_all(folder);
        fs::remove(machine->work() + "/" + c.installed);
      }
      const platform::SpawnResult enabled = run({"enable", "Sample Tools"});
      ASSERT_EQ(enabled.exitCode, 0) << enabled.output << enabled.errorOutput;
      const auto now = copies();
      for (size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(now[i].second, written[i].second) << written[i].first;
      expectSame(afterInstall, hosts());
    }
    ASSERT_EQ(run({"remove", "Sample Tools"}).exitCode, 0);
    expectSame(before, hosts());
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
