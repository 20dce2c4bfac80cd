// Installing over what is installed, from a shell, through the real
// program: a newer, the same and an older version of the same extension,
// and another extension under the same description file, answered from the
// options and by a person at the terminal; and paths that hold entity text,
// a newline or name a folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "app/tests/EndToEndTerminal.h"
#include "extension/CZorbExtensionXMLParser.h"
#include "platform/os/Utf.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

using testsupport::contains;
using testsupport::readFile;
using testsupport::sample;

// The sample's description with another version, and for another
// extension another name and id; the description file stays SampleTools.kxi.
std::string description(const std::string& version, const std::string& name = "Sample Tools",
                        const std::string& id = "com.plexar.sampletools") {
  std::string text = sample("SampleTools.kxi");
  const std::string root = "name=\"Sample Tools\" version=\"1.0.0\" id=\"com.plexar.sampletools\"";
  const size_t at = text.find(root);
  if (at == std::string::npos) return {};
  return text.replace(at, root.size(),
                      "name=\"" + name + "\" version=\"" + version + "\" id=\"" + id + "\"");
}

// The description in UTF-16 with its mark, in either byte order.
std::string utf16(const std::string& utf8, bool littleEndian) {
  std::string text = utf8;
  const std::string declared = "encoding=\"UTF-8\"";
  const size_t at = text.find(declared);
  if (at == std::string::npos) return {};
  text.replace(at, declared.size(), "encoding=\"UTF-16\"");
  const std::optional<std::u16string> units = platform::utf8ToUtf16(text);
  if (!units) return {};
  std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char16_t unit : *units) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    out += littleEndian ? std::string{low, high} : std::string{high, low};
  }
  return out;
}

// A name with an ampersand, written as XML writes it; the program reads
// the entity as it stands, and names the extension so in its messages.
constexpr char kAmpersandName[] = "Tools &amp; More";

// What a list of the web host shows for one installed extension.
std::string listed(const std::string& name, const std::string& version) {
  return "Loomwright WB5\t" + name + "\t" + version + "\tSampleTools.kxi\tenabled\tCommand\n";
}

class EndToEndUpdates : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* call :
         {"externalPackageExtension", "externalInstallExtension", "externalImportProduct"})
      if (!endtoend::Machine::hasCommand(call))
        GTEST_SKIP() << "this build has no command behind " << call;
    machine = std::make_unique<endtoend::Machine>();
    const platform::SpawnResult first = run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
    // The installed copy: 1.0.0.
    makePackage("SampleTools.yxp", description("1.0.0"));
    const platform::SpawnResult installed = run({"install", "SampleTools.yxp"});
    ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
    ASSERT_EQ(run({"list"}).output, listed("Sample Tools", "1.0.0"));
  }

  // A package of the sample with this description, in the work folder.
  void makePackage(const std::string& file, const std::string& kxi) const {
    ASSERT_FALSE(kxi.empty());
    testsupport::SignedPackageBuilder()
        .add("SampleTools.kxi", kxi)
        .add("Commands/SampleTools.htm", sample("Commands/SampleTools.htm"))
        .writeZip(machine->work() + "/" + file);
  }
  platform::SpawnResult run(const std::vector<std::string>& arguments) const {
    return machine->run(arguments);
  }
  std::string list() const { return run({"list"}).output; }

  std::unique_ptr<endtoend::Machine> machine;
};

// Each install from the options: its exit status, a part of what it says,
// and what is installed after it.
TEST_F(EndToEndUpdates, FromTheOptions) {
  makePackage("newer.yxp", description("1.0.1"));
  makePackage("older.yxp", description("0.9.0"));
  makePackage("other.yxp", description("2.0.0", "Sample Tools", "com.example.othertools"));
  makePackage("le.yxp", utf16(description("1.0.2"), true));
  makePackage("be.yxp", utf16(description("1.0.3"), false));
  makePackage("amp.yxp", description("1.0.0", kAmpersandName, "com.example.more"));
  makePackage("amp-newer.yxp", description("1.0.1", kAmpersandName, "com.example.more"));
  struct Step {
    const char* what;
    std::vector<std::string> arguments;
    int exitCode;
    std::string said;  // on standard output or error
    std::string after;
  } steps[] = {
      {"1.0.0 to 1.0.1",
       {"install", "newer.yxp"},
       0,
       "Updating Sample Tools from 1.0.0 to 1.0.1.",
       listed("Sample Tools", "1.0.1")},
      {"1.0.1 again",
       {"install", "newer.yxp"},
       0,
       "Installing Sample Tools 1.0.1 again.",
       listed("Sample Tools", "1.0.1")},
      {"older, refused",
       {"install", "older.yxp"},
       1,
       "Sample Tools 1.0.1 is installed, newer than this 0.9.0: it stays (--force installs the "
       "older version)",
       listed("Sample Tools", "1.0.1")},
      {"older, forced",
       {"install", "older.yxp", "--force"},
       0,
       "Replacing Sample Tools 1.0.1 with the older 0.9.0.",
       listed("Sample Tools", "0.9.0")},
      {"UTF-16 LE, newer",
       {"install", "le.yxp"},
       0,
       "Updating Sample Tools from 0.9.0 to 1.0.2.",
       listed("Sample Tools", "1.0.2")},
      {"UTF-16 BE, newer",
       {"install", "be.yxp"},
       0,
       "Updating Sample Tools from 1.0.2 to 1.0.3.",
       listed("Sample Tools", "1.0.3")},
      {"UTF-16 BE, again",
       {"install", "be.yxp"},
       0,
       "Installing Sample Tools 1.0.3 again.",
       listed("Sample Tools", "1.0.3")},
      {"UTF-16 LE, older, refused",
       {"install", "le.yxp"},
       1,
       "Sample Tools 1.0.3 is installed, newer than this 1.0.2: it stays",
       listed("Sample Tools", "1.0.3")},
      {"another extension, refused",
       {"install", "other.yxp"},
       1,
       "(answered no; --force answers yes)",
       listed("Sample Tools", "1.0.3")},
      {"another extension, forced",
       {"install", "other.yxp", "--force"},
       0,
       "Installed SampleTools.kxi for Loomwright WB5.",
       listed("Sample Tools", "2.0.0")},
      // Another name under the same description file is refused unasked:
      // the ampersand's extension comes after a removal.
      {"removed",
       {"remove", "Sample Tools"},
       0,
       "Removed Sample Tools 2.0.0 (Loomwright WB5).",
       "No extensions installed.\n"},
      {"a name with an ampersand",
       {"install", "amp.yxp"},
       0,
       "Installed SampleTools.kxi for Loomwright WB5.",
       listed(kAmpersandName, "1.0.0")},
      {"a name with an ampersand, newer",
       {"install", "amp-newer.yxp"},
       0,
       "Updating Tools &amp; More from 1.0.0 to 1.0.1.",
       listed(kAmpersandName, "1.0.1")},
      {"a name with an ampersand, again",
       {"install", "amp-newer.yxp"},
       0,
       "Installing Tools &amp; More 1.0.1 again.",
       listed(kAmpersandName, "1.0.1")},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const platform::SpawnResult result = run(s.arguments);
    EXPECT_EQ(result.exitCode, s.exitCode) << result.output << result.errorOutput;
    EXPECT_TRUE(contains(result.output + result.errorOutput, s.said))
        << result.output << result.errorOutput;
    EXPECT_EQ(list(), s.after);
  }
  // Whatever was replaced, the host has the file once.
  EXPECT_EQ(readFile(machine->posix(machine->machine().homeRelative() +
                                    "/Library/Application Support/Vesko/Loomwright Marlin A0/"
                                    "en_US/Commands/SampleTools.htm")),
            sample("Commands/SampleTools.htm"));
}

// The person is asked what each case is, and the answer holds.
TEST_F(EndToEndUpdates, AskedAtTheTerminal) {
  makePackage("newer.yxp", description("1.0.1"));
  makePackage("older.yxp", description("0.9.0"));
  makePackage("other.yxp", description("2.0.0", "Sample Tools", "com.example.othertools"));
  makePackage("le.yxp", utf16(description("1.0.2"), true));
  makePackage("be.yxp", utf16(description("1.0.3"), false));
  makePackage("amp.yxp", description("1.0.0", kAmpersandName, "com.example.more"));
  makePackage("amp-newer.yxp", description("1.0.1", kAmpersandName, "com.example.more"));
  struct Step {
    const char* what;
    std::string package;
    std::string question;
    std::string answer;
    std::string after;
    // Commands run from the options before the step.
    std::vector<std::vector<std::string>> before = {};
  } steps[] = {
      {"1.0.0 to 1.0.1", "newer.yxp", "Update Sample Tools from 1.0.0 to 1.0.1? [y/N]", "y",
       listed("Sample Tools", "1.0.1")},
      {"1.0.1 again", "newer.yxp", "Sample Tools 1.0.1 is installed already. Install it again?",
       "y", listed("Sample Tools", "1.0.1")},
      {"older, declined", "older.yxp",
       "Sample Tools 1.0.1 is installed, newer than this 0.9.0. Replace it with the older version?",
       "n", listed("Sample Tools", "1.0.1")},
      {"older, accepted", "older.yxp",
       "Sample Tools 1.0.1 is installed, newer than this 0.9.0. Replace it with the older version?",
       "y", listed("Sample Tools", "0.9.0")},
      {"UTF-16 LE, newer", "le.yxp", "Update Sample Tools from 0.9.0 to 1.0.2? [y/N]", "y",
       listed("Sample Tools", "1.0.2")},
      {"UTF-16 BE, newer", "be.yxp", "Update Sample Tools from 1.0.2 to 1.0.3? [y/N]", "y",
       listed("Sample Tools", "1.0.3")},
      {"another extension, declined", "other.yxp",
       "Another extension, Sample Tools (com.plexar.sampletools), is installed under the "
       "description file SampleTools.kxi. Put Sample Tools (com.example.othertools) in its place?",
       "n", listed("Sample Tools", "1.0.3")},
      {"another extension, accepted", "other.yxp",
       "Another extension, Sample Tools (com.plexar.sampletools), is installed under the "
       "description file SampleTools.kxi. Put Sample Tools (com.example.othertools) in its place?",
       "y", listed("Sample Tools", "2.0.0")},
      // Another name under the same description file is refused unasked:
      // the ampersand's extension comes after a removal.
      {"a name with an ampersand, newer",
       "amp-newer.yxp",
       "Update Tools &amp; More from 1.0.0 to 1.0.1? [y/N]",
       "y",
       listed(kAmpersandName, "1.0.1"),
       {{"remove", "Sample Tools"}, {"install", "amp.yxp"}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    for (const std::vector<std::string>& command : s.before) {
      const platform::SpawnResult result = run(command);
      ASSERT_EQ(result.exitCode, 0) << result.output << result.errorOutput;
    }
    endtoend::Terminal terminal(machine->program(), {"-i", "install", s.package}, machine->work());
    ASSERT_TRUE(terminal.started());
    // An unsigned package: the person is asked whether to go on.
    ASSERT_TRUE(terminal.waitFor("Install it anyway? [y/N]")) << terminal.output();
    terminal.type("y");
    ASSERT_TRUE(terminal.waitFor(s.question)) << terminal.output();
    terminal.type(s.answer);
    const int status = terminal.wait();
    // The run says whether it installed.
    const bool installed = contains(terminal.output(), "Installed SampleTools.kxi");
    EXPECT_EQ(installed, s.answer == "y") << terminal.output();
    if (installed) {
      EXPECT_EQ(status, 0) << terminal.output();
    }
    EXPECT_EQ(list(), s.after);
  }
}

// Paths reach the program as they were typed: entity text stays text, a
// newline stays inside its argument, and a folder is no package.
TEST_F(EndToEndUpdates, PathsAsTyped) {
  fs::copy(std::string(PLEXAR_TESTDATA_DIR) + "/sample/extension", machine->work() + "/extension",
           fs::copy_options::recursive);
  const std::string description = machine->work() + "/extension/SampleTools.kxi";
  ASSERT_EQ(run({"remove", "Sample Tools"}).exitCode, 0);
  struct Case {
    const char* what;
    std::string package;
  } cases[] = {
      {"entity text", "odd&lt;name&gt; &amp;.yxp"},
      {"a newline", "new\nline.yxp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = machine->work() + "/" + c.package;
    const platform::SpawnResult made = run({"package", description, c.package});
    ASSERT_EQ(made.exitCode, 0) << made.output << made.errorOutput;
    EXPECT_TRUE(contains(made.output, "Made " + path + ".\n")) << made.output;
    EXPECT_TRUE(fs::is_regular_file(path));
    const platform::SpawnResult installed = run({"install", c.package});
    EXPECT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
    EXPECT_EQ(list(), listed("Sample Tools", "1.0.0"));
    ASSERT_EQ(run({"remove", "Sample Tools"}).exitCode, 0);
  }
  // Nothing was made under the decoded name.
  EXPECT_FALSE(fs::exists(machine->work() + "/odd<name> &.yxp"));

  // What is no package is refused, and the person is told why.
  std::ofstream(machine->work() + "/not a zip.yxp") << "plain text, not a zip archive";
  struct Refusal {
    const char* what;
    std::string package;
    std::string said;
  } refusals[] = {
      {"a folder", "extension", machine->work() + "/extension is a folder, not a package"},
      {"no zip archive", "not a zip.yxp",
       "The package " + machine->work() +
           "/not a zip.yxp cannot be read: it is not a zip "
           "archive. The extension was not installed."},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    const platform::SpawnResult refused = run({"install", r.package});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(contains(refused.errorOutput, r.said)) << refused.errorOutput;
    EXPECT_FALSE(contains(refused.errorOutput, "does not exist")) << refused.errorOutput;
  }
}

// A description larger than the program reads is refused unread, naming the
// file as the person knows it (inside the package given) and the limit;
// what is installed stays.
TEST_F(EndToEndUpdates, ADescriptionOverTheSizeLimitIsRefusedNamingFileAndLimit) {
  const std::string head = "<quillory-extension name=\"";
  const std::string tail = "\" version=\"1.0.0\"></quillory-extension>";
  const size_t limit = static_cast<size_t>(CZorbExtensionXMLParser::kMaxDescriptionBytes);
  const std::string big = head + std::string(limit + 1 - head.size() - tail.size(), 'n') + tail;
  std::ofstream(machine->work() + "/Big.kxi", std::ios::binary) << big;
  ASSERT_EQ(fs::file_size(machine->work() + "/Big.kxi"), limit + 1);
  testsupport::SignedPackageBuilder().add("Big.kxi", big).writeZip(machine->work() + "/Big.yxp");
  const std::string most = " is larger than " + std::to_string(limit >> 20) +
                           " MB, the most a description may hold. The extension was not installed.";
  struct Case {
    const char* what;
    std::string given;
    std::string said;
  } cases[] = {
      {"a description", "Big.kxi", "The description " + machine->work() + "/Big.kxi" + most},
      {"in a package", "Big.yxp",
       "The description Big.kxi in the package " + machine->work() + "/Big.yxp" + most},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::SpawnResult refused = run({"install", c.given});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(contains(refused.errorOutput, c.said)) << refused.errorOutput.substr(0, 2000);
    EXPECT_LT(refused.errorOutput.size(), 2000u);
    EXPECT_EQ(list(), listed("Sample Tools", "1.0.0"));
  }
}

// A file the installed version wrote and nobody changed is the update's
// to replace, unasked, also where the removal of the older version leaves
// it in place (a system file); one the person changed since is asked about.
TEST_F(EndToEndUpdates, AnUpdateReplacesItsOwnUntouchedFileUnasked) {
  ASSERT_EQ(run({"remove", "Sample Tools"}).exitCode, 0);
  const std::string installed = machine->posix(machine->machine().homeRelative() +
                                               "/Library/Application Support/Vesko/Loomwright "
                                               "Marlin A0/en_US/Commands/SampleTools.htm");
  for (const std::string version : {"1.0.0", "1.0.1", "1.0.2"}) {
    std::string kxi = description(version);
    const std::string entry = "destination=\"$loomwright/Commands\" />";
    ASSERT_NE(kxi.find(entry), std::string::npos);
    kxi.replace(kxi.find(entry), entry.size(),
                "destination=\"$loomwright/Commands\" systemfile=\"true\" />");
    testsupport::SignedPackageBuilder()
        .add("SampleTools.kxi", kxi)
        .add("Commands/SampleTools.htm", "<p>" + version + "</p>")
        .writeZip(machine->work() + "/system-" + version + ".yxp");
  }
  ASSERT_EQ(run({"install", "system-1.0.0.yxp"}).exitCode, 0);
  ASSERT_EQ(readFile(installed), "<p>1.0.0</p>");

  const platform::SpawnResult updated = run({"install", "system-1.0.1.yxp"});
  EXPECT_EQ(updated.exitCode, 0) << updated.output << updated.errorOutput;
  EXPECT_FALSE(contains(updated.errorOutput, "Replace it?")) << updated.errorOutput;
  EXPECT_EQ(readFile(installed), "<p>1.0.1</p>");
  EXPECT_EQ(list(), listed("Sample Tools", "1.0.1"));

  std::ofstream(installed, std::ios::app) << "<p>the person's line</p>";
  const platform::SpawnResult asked = run({"install", "system-1.0.2.yxp"});
  EXPECT_EQ(asked.exitCode, 1) << asked.output << asked.errorOutput;
  // Its date may be within the package's own second: how it compares is
  // not the point, that it is asked about is.
  EXPECT_TRUE(contains(asked.errorOutput, "The file " + installed + " ")) << asked.errorOutput;
  EXPECT_TRUE(contains(asked.errorOutput, "Replace it? (cancelled")) << asked.errorOutput;
  EXPECT_EQ(readFile(installed), "<p>1.0.1</p><p>the person's line</p>");
  EXPECT_EQ(list(), listed("Sample Tools", "1.0.1"));

  // The file was never the host's: its removal has nothing to give back.
  const platform::SpawnResult removed = run({"remove", "Sample Tools"});
  EXPECT_EQ(removed.exitCode, 0) << removed.errorOutput;
  EXPECT_FALSE(contains(removed.output + removed.errorOutput, "could not be put back"))
      << removed.output << removed.errorOutput;
}

// An update over a version that replaced host files, from each kind of
// package, from an enabled and from a disabled version: the files that
// version wrote and nobody changed since are replaced unasked, and the
// host's files go on to the update, whose removal gives them back byte for
// byte and mode for mode.
TEST_F(EndToEndUpdates, AnUpdateTakesOverTheHostFilesTheInstalledVersionReplaced) {
  ASSERT_EQ(run({"remove", "Sample Tools"}).exitCode, 0);
  const std::string userFolder = machine->posix(machine->machine().homeRelative() +
                                                "/Library/Application Support/Vesko/"
                                                "Loomwright Marlin A0/en_US");
  const std::string page = userFolder + "/Commands/HostTool.htm";
  const std::string kit = userFolder + "/Kit/page.htm";
  fs::create_directories(userFolder + "/Commands");
  fs::create_directories(userFolder + "/Kit");
  for (const std::string& file : {page, kit}) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "the host's " << file;
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0) << file;
  }
  const auto host = [&] {
    return std::vector<testsupport::TreeSnapshot>{
        testsupport::TreeSnapshot::take(machine->posix("Applications/Vesko Loomwright Marlin")),
        testsupport::TreeSnapshot::take(fs::path(userFolder).parent_path().string(), {"PXStore"})};
  };
  const auto before = host();
  // The version's description and files in a folder of the work folder.
  const auto lay = [&](const std::string& version) {
    const std::string folder = machine->work() + "/tool-" + version;
    fs::create_directories(folder + "/Commands");
    fs::create_directories(folder + "/Kit");
    std::ofstream(folder + "/Tool.kxi")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<quillory-extension name=\"Tool\" version=\""
        << version
        << "\" id=\"com.plexar.tool\" type=\"command\">\n"
           "\t<author name=\"Ann\" />\n"
           "\t<products>\n"
           "\t\t<product name=\"Loomwright\" version=\"11\" primary=\"true\" />\n"
           "\t</products>\n"
           "\t<files>\n"
           "\t\t<file source=\"Commands/HostTool.htm\" destination=\"$loomwright/Commands\" />\n"
           "\t\t<file source=\"Kit\" destination=\"$loomwright\" />\n"
           "\t</files>\n"
           "</quillory-extension>\n";
    std::ofstream(folder + "/Commands/HostTool.htm") << "the tool's page " << version;
    std::ofstream(folder + "/Kit/page.htm") << "the tool's kit page " << version;
    return folder;
  };
  struct Case {
    const char* kind;
    bool disabled;
  } cases[] = {{"yxp", false}, {"kxp", false}, {"kxi", false}, {"yxp", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.disabled ? ", the installed one disabled" : ""));
    std::vector<std::string> packages;
    for (const std::string version : {"1.0.0", "1.0.1"}) {
      const std::string folder = lay(version);
      const std::string kind = c.kind;
      if (kind == "kxi") {
        packages.push_back(folder + "/Tool.kxi");
        continue;
      }
      const std::string package = machine->work() + "/Tool-" + version + "." + kind;
      const platform::SpawnResult made =
          run({"--type", kind, "package", folder + "/Tool.kxi", package});
      ASSERT_EQ(made.exitCode, 0) << made.output << made.errorOutput;
      packages.push_back(package);
    }
    const platform::SpawnResult first = run({"install", packages[0], "--overwrite", "all"});
    ASSERT_EQ(first.exitCode, 0) << first.output << first.errorOutput;
    ASSERT_EQ(readFile(page), "the tool's page 1.0.0");
    if (c.disabled) {
      ASSERT_EQ(run({"disable", "Tool"}).exitCode, 0);
    }

    const platform::SpawnResult updated = run({"install", packages[1]});
    EXPECT_EQ(updated.exitCode, 0) << updated.output << updated.errorOutput;
    EXPECT_FALSE(contains(updated.errorOutput, "The file ")) << updated.errorOutput;
    EXPECT_EQ(readFile(page), "the tool's page 1.0.1");
    EXPECT_EQ(readFile(kit), "the tool's kit page 1.0.1");

    const platform::SpawnResult removed = run({"remove", "Tool"});
    EXPECT_EQ(removed.exitCode, 0) << removed.output << removed.errorOutput;
    const auto after = host();
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_TRUE(testsupport::sameTree(before[i], after[i])) << "host folder " << i;
    EXPECT_EQ(list(), "No extensions installed.\n");
  }
}

TEST_F(EndToEndUpdates, ImportOfAFolderWithoutAHostEndsWithOne) {
  fs::create_directories(machine->work() + "/NotAHost");
  const platform::SpawnResult result = run({"import", "NotAHost"});
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_FALSE(contains(result.output, "Imported")) << result.output;
  EXPECT_TRUE(contains(result.errorOutput, machine->work() +
                                               "/NotAHost: not imported: it holds no host (no "
                                               "VornConfig.xml in it or in its Configuration "
                                               "folder)"))
      << result.errorOutput;
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
