/*
 * Tests how a second process hands its arguments and working folder to the first, and how those
 * reach the movie. PlexarApp::forwardedCommandLine puts each argument on its own line and ends
 * with -CurrDir="folder", and CliOptions::splitLine must read back exactly the arguments and
 * folder it was given. startupCommandLine uses the launch options when there are any, and
 * otherwise the arguments, and reports which one it used. openEventFor turns a forwarded line or a
 * list of documents into an open event, and the controller passes these on to the movie once the
 * movie has said it is ready.
 */
#include "app/PlexarApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppControllerSimple.h"
#include "app/CLIReadyCommand.h"
#include "app/CliOptions.h"
#include "app/tests/MovieTestSupport.h"

namespace {
namespace PLEXAR_UNITY_ID {

// Each argument gets a line of its own, and the folder is quoted with its quotes and backslashes
// escaped; for example {"-remove", "ext"} in /tmp gives "-remove\next\n-CurrDir=\"/tmp\"". An
// empty argument list still gives an empty first line. UTF-8 bytes pass through as they are.
TEST(PlexarApp, ASecondProcessForwardsItsArgumentsAndItsFolder) {
  const struct {
    std::vector<std::string> arguments;
    std::string folder;
    std::string forwarded;
  } cases[] = {
      {{}, "/tmp", "\n-CurrDir=\"/tmp\""},
      {{"-remove", "ext"}, "/tmp", "-remove\next\n-CurrDir=\"/tmp\""},
      {{"", "a b"}, "/home/ann", "\na b\n-CurrDir=\"/home/ann\""},
      // A folder name with a quote or a backslash reads back unchanged.
      {{"-list"}, "/t/a \"q\" b\\c", "-list\n-CurrDir=\"/t/a \\\"q\\\" b\\\\c\""},
      {{"-install", "/x/\xC3\xA9t\xC3\xA9.kxp"},
       "/\xC3\xA9",
       "-install\n/x/\xC3\xA9t\xC3\xA9.kxp\n-CurrDir=\"/\xC3\xA9\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlexarApp::forwardedCommandLine(c.arguments, c.folder), c.forwarded);
}

// Whatever the arguments hold, the movie reads back the same arguments and
// folder: a newline inside one makes no second argument.
TEST(PlexarApp, ArgumentsAndTheFolderReachTheMovieWhole) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string folder;
    std::string forwarded;  // "" when only the round trip is checked
  } cases[] = {
      {"a newline in a path",
       {"install", "/t/odd\nname.yxp"},
       "/w",
       "install\n\"/t/odd\nname.yxp\"\n-CurrDir=\"/w\""},
      {"a leading quote",
       {"remove", "\"My\" Ext"},
       "/w",
       "remove\n\"\\\"My\\\" Ext\"\n-CurrDir=\"/w\""},
      {"quotes and backslashes inside", {"install", "/a\\b \"c\".kxp"}, "/w", ""},
      {"only a quote", {"install", "\""}, "/w", ""},
      {"newlines at the ends", {"install", "\nx\n"}, "/w", ""},
      {"entity text", {"package", "d.kxi", "odd&lt;name&gt;.yxp"}, "/w", ""},
      {"a newline in the folder", {"list"}, "/w/a\nb \"c\"", ""},
  };
  for (const auto& c : cases) {
    const std::string line = PlexarApp::forwardedCommandLine(c.arguments, c.folder);
    if (!c.forwarded.empty()) {
      EXPECT_EQ(line, c.forwarded) << c.what;
    }
    std::string folder;
    // Passing true makes splitLine take the folder out of the -CurrDir line rather than leave it
    // among the arguments.
    EXPECT_EQ(CliOptions::splitLine(line, true, folder), c.arguments) << c.what;
    EXPECT_EQ(folder, c.folder) << c.what;

    bool fromArguments = false;
    // With no launch options the startup line is built from the arguments. Its fromArguments flag
    // tells splitLine how to read the line once a -CurrDir is appended.
    const std::string startup = PlexarApp::startupCommandLine(c.arguments, "", fromArguments);
    folder.clear();
    EXPECT_EQ(CliOptions::splitLine(startup + "\n-CurrDir=\"/s\"", fromArguments, folder),
              c.arguments)
        << c.what;
  }
  // Read whole, the path is one argument of the install.
  const CliOptions o = CliOptions::parseLine(
      PlexarApp::forwardedCommandLine({"install", "odd\nname.yxp"}, "/w"), true);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.arguments, std::vector<std::string>{"/w/odd\nname.yxp"});
}

TEST(PlexarApp, TheStartupLineIsTheLaunchOptionsOrElseTheArguments) {
  const struct {
    std::vector<std::string> arguments;
    std::string options;
    std::string line;
    bool fromArguments;
  } cases[] = {
      {{}, "", "", false},           {{"-install", "a.kxp"}, "", "-install\na.kxp", true},
      {{""}, "", "", true},          {{"-install", "a.kxp"}, "-remove ext", "-remove ext", false},
      {{}, "-list", "-list", false},
  };
  for (const auto& c : cases) {
    // The flag starts opposite to the expected value, so the test only passes if
    // startupCommandLine sets it.
    bool fromArguments = !c.fromArguments;
    EXPECT_EQ(PlexarApp::startupCommandLine(c.arguments, c.options, fromArguments), c.line);
    EXPECT_EQ(fromArguments, c.fromArguments) << c.line;
  }
}

TEST(PlexarApp, TheResourcesLieBesideTheExecutablesFolder) {
  // The last folder of the executables path is dropped and Resources added, so "/bin/" gives
  // "/Resources".
  EXPECT_EQ(PlexarApp::resourcesFolder("/A/Plexar.app/Contents/MacOS/"),
            "/A/Plexar.app/Contents/Resources");
  EXPECT_EQ(PlexarApp::resourcesFolder("/bin/"), "/Resources");
}

class InstanceMessages : public movietest::MovieTest {
 protected:
  movietest::RecordingSink sink;
};

TEST_F(InstanceMessages, ALaterProcessesLineAndDocumentsReachTheMovie) {
  // The movie first reports itself ready. The sink is then cleared, so only what the two open
  // events send is compared.
  CLIReadyCommand ready;
  ready.setRequestId("m1");
  ready.doComand();
  sink.clear();
  AppControllerSimple controller;
  platform::SingleInstance::Message line;
  line.kind = platform::SingleInstance::Kind::kForward;
  line.text = "-remove\next\n-CurrDir=\"/tmp\"";
  controller.handleOpenEvent(PlexarApp::openEventFor(line));
  platform::SingleInstance::Message documents;
  documents.kind = platform::SingleInstance::Kind::kDocuments;
  documents.paths = {"/a/one.kxp", "/b/t\"wo\".kxi"};
  controller.handleOpenEvent(PlexarApp::openEventFor(documents));
  std::vector<std::vector<std::string>> handed;
  for (const movietest::Sent& s : sink.sent())
    if (s.name == "brioHandleCommandLine") handed.push_back({s.args[1], s.args[2], s.args[3]});
  EXPECT_EQ(handed,
            (std::vector<std::vector<std::string>>{{"-remove\next\n-CurrDir=\"/tmp\"", "0", "1"},
                                                   {"\"/a/one.kxp\"", "0", "1"},
                                                   {"\"/b/t\\\"wo\\\".kxi\"", "0", "1"}}));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
