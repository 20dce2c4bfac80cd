// Messages that name their cause, as a person reads them from a shell: a
// change whose place the host lacks names that place, the file and where
// its items went; a version that is no version is refused alike by the
// packaging and by every install; a host folder imported twice (in any
// spelling), or a host the program knows by another route, is registered
// and listed once; a host whose configuration file can't be read is named
// with the file and why.

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/EndToEndMachine.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/StringUtil.h"
#include "package/CZorbKxpPackage.h"
#include "testsupport/FakeMachine.h"
#include "testsupport/FilesAndTexts.h"
#include "testsupport/TreeSnapshot.h"
#include "testsupport/signing/SignedPackageBuilder.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

using testsupport::contains;
using testsupport::count;
using testsupport::readFile;
using testsupport::sample;

// The sample's description with its root's version attribute as given
// (the whole attribute, so that it may be left out) and these changes.
std::string Description(const std::string& versionAttribute, const std::string& changes) {
  std::string text = sample("SampleTools.kxi");
  const std::string version = " version=\"1.0.0\"";
  text.replace(text.find(version), version.size(), versionAttribute);
  const size_t from = text.find("\t<configuration-changes>");
  const std::string end = "</configuration-changes>\n";
  const size_t to = text.find(end) + end.size();
  return text.replace(from, to - from, changes);
}

constexpr char kMenuChanges[] =
    "\t<configuration-changes>\n"
    "\t\t<menu-insert appendTo=\"LWMenu_File\">\n"
    "\t\t\t<menuitem name=\"Sample Tools\" id=\"Sample_Tools_Item\" "
    "file=\"Commands/SampleTools.htm\" />\n"
    "\t\t</menu-insert>\n"
    "\t</configuration-changes>\n";

class NamedCauses : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* call : {"externalInstallExtension", "externalPackageExtension",
                             "externalImportProduct", "externalGetSupportedProducts"})
      if (!endtoend::Machine::hasCommand(call))
        GTEST_SKIP() << "this build has no command behind " << call;
    machine = std::make_unique<endtoend::Machine>();
    const platform::SpawnResult first = machine->run({"list"});
    ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
  }

  std::string userFolder() const {
    return machine->posix(machine->machine().homeRelative() +
                          "/Library/Application Support/Vesko/Loomwright Marlin A0");
  }
  std::string configuration() const { return userFolder() + "/en_US/Configuration"; }
  std::string work() const { return machine->work(); }
  // What an operation may touch of the web host.
  std::vector<testsupport::TreeSnapshot> hostTrees() const {
    return {testsupport::TreeSnapshot::take(machine->posix("Applications/Vesko Loomwright Marlin")),
            testsupport::TreeSnapshot::take(userFolder())};
  }
  static void expectSame(const std::vector<testsupport::TreeSnapshot>& before,
                         const std::vector<testsupport::TreeSnapshot>& after) {
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_TRUE(before[i] == after[i])
          << "host folder " << i << ": " << testsupport::sameTree(before[i], after[i]);
  }

  // The sample extension as a YXP, with this description.
  void yxp(const std::string& name, const std::string& description) const {
    testsupport::SignedPackageBuilder()
        .add("SampleTools.kxi", description)
        .add("Commands/SampleTools.htm", sample("Commands/SampleTools.htm"))
        .writeZip(work() + "/" + name);
  }
  // The same as a KXP, packed as the program packs one.
  void kxp(const std::string& name, const std::string& description) const {
    const std::string folder = work() + "/kxp-source";
    fs::create_directories(folder + "/Commands");
    std::ofstream(folder + "/SampleTools.kxi", std::ios::binary) << description;
    std::ofstream(folder + "/Commands/SampleTools.htm", std::ios::binary)
        << sample("Commands/SampleTools.htm");
    auto colon = [](const std::string& posix) {
      CString path;
      EXPECT_TRUE(CZorbOS::convertPath(std::u16string(FromUtf8(posix).Get()), path, false))
          << posix;
      return path;
    };
    CZorbKxpPackage package;
    ASSERT_EQ(package.Create(colon(work() + "/" + name), 4), 0);
    ASSERT_EQ(
        package.PackFile(u"SampleTools.kxi", colon(folder + "/SampleTools.kxi"), false, false), 0);
    ASSERT_EQ(package.PackFile(u"Commands:SampleTools.htm",
                               colon(folder + "/Commands/SampleTools.htm"), false, false),
              0);
    ASSERT_EQ(package.PackComplete(), 0);
    fs::remove_all(folder);
  }
  // The same as a bare description with its file beside it.
  void kxi(const std::string& folder, const std::string& description) const {
    fs::create_directories(work() + "/" + folder + "/Commands");
    std::ofstream(work() + "/" + folder + "/SampleTools.kxi", std::ios::binary) << description;
    std::ofstream(work() + "/" + folder + "/Commands/SampleTools.htm", std::ios::binary)
        << sample("Commands/SampleTools.htm");
  }

  std::unique_ptr<endtoend::Machine> machine;
};

// A change whose place the host lacks: the extension is installed, and the
// person hears which place of which file was missing and where its items
// went instead, or that they were left out; each such change is told, and
// the removal gives the host its files back.
TEST_F(NamedCauses, AChangeWhosePlaceIsMissingNamesThePlaceTheFileAndWhereItsItemsWent) {
  const std::string menus = configuration() + "/Menus/Menus.xml";
  const std::string toolbars = configuration() + "/Toolbars/toolbars.xml";
  const std::string insertbar = configuration() + "/Objects/insertbar.xml";
  const std::string menuItem =
      "\t\t<menu-insert appendTo=\"LWMenu_Flie\">\n"
      "\t\t\t<menuitem name=\"Sample Tools\" id=\"Sample_Tools_Item\" "
      "file=\"Commands/SampleTools.htm\" />\n"
      "\t\t</menu-insert>\n";
  const std::string menuAndSeparator =
      "\t\t<menu-insert insertAfter=\"LWMenu_Nowhere\">\n"
      "\t\t\t<separator id=\"Sample_Separator\" />\n"
      "\t\t\t<menu id=\"Sample_Menu\" name=\"Samples\" />\n"
      "\t\t</menu-insert>\n";
  const std::string toolbarItem =
      "\t\t<toolbar-changes>\n"
      "\t\t\t<toolbar-item-insert insertAfter=\"LW_Nope\" toolbar=\"LW_Gone\">\n"
      "\t\t\t\t<button id=\"Sample_Button\" command=\"a()\" />\n"
      "\t\t\t</toolbar-item-insert>\n"
      "\t\t</toolbar-changes>\n";
  const std::string insertbarButton =
      "\t\t<insertbar-changes>\n"
      "\t\t\t<insertbar-item-insert appendTo=\"LW_Insertbar_Nope\">\n"
      "\t\t\t\t<button id=\"Sample_Insert\" label=\"S\" />\n"
      "\t\t\t</insertbar-item-insert>\n"
      "\t\t</insertbar-changes>\n";
  const std::string shortcut =
      "\t\t<shortcut-insert listid=\"LWShortcuts_Nope\">\n"
      "\t\t\t<shortcut key=\"Cmd+K\" command=\"a()\" id=\"Sample_Key\" />\n"
      "\t\t</shortcut-insert>\n";
  const std::string menuPlace = "A menu change's place \"LWMenu_Flie\" is missing from " + menus +
                                ": its items were placed in the menu \"Befehle > Miscellaneous\".";
  const std::string separatorPlace =
      "A menu change's place \"LWMenu_Nowhere\" is missing from " + menus +
      ": its items were placed in the menu \"Befehle > Miscellaneous\".";
  const struct {
    const char* what;
    std::string changes;
    std::vector<std::string> said;  // parts of standard error, in order
  } cases[] = {
      {"a menu item", menuItem, {menuPlace + " The extension was installed."}},
      {"a separator and a menu",
       menuAndSeparator,
       {separatorPlace + " The extension was installed."}},
      {"toolbar items",
       toolbarItem,
       {"A toolbar change's place \"LW_Nope\" and its toolbar \"LW_Gone\" are missing from " +
        toolbars +
        ": its items were placed in the toolbar \"Miscellaneous\". The extension was installed."}},
      {"insert bar buttons",
       insertbarButton,
       {"An insert bar change's place \"LW_Insertbar_Nope\" is missing from " + insertbar +
        ": its items were placed in the category \"Allgemein\". The extension was installed."}},
      {"keyboard shortcuts",
       shortcut,
       {"A shortcut change's list \"LWShortcuts_Nope\" is missing from " + menus +
        ": its keyboard shortcuts were not added. The extension was installed."}},
      {"several",
       menuItem + menuAndSeparator + toolbarItem,
       {"Several problems occurred: The extension was installed.\n" + menuPlace + "\n",
        separatorPlace + "\n", "A toolbar change's place \"LW_Nope\""}},
  };
  // As a host holds it, the folder of its common category stands.
  fs::create_directories(
      machine->posix("Applications/Vesko Loomwright Marlin/Configuration/Objects/Common"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    yxp("Missing.yxp", Description(" version=\"1.0.0\"", "\t<configuration-changes>\n" + c.changes +
                                                             "\t</configuration-changes>\n"));
    const auto before = hostTrees();
    const platform::SpawnResult installed = machine->run({"install", "Missing.yxp"});
    EXPECT_EQ(installed.exitCode, 0) << installed.errorOutput;
    size_t from = 0;
    for (const std::string& part : c.said) {
      const size_t at = installed.errorOutput.find(part, from);
      EXPECT_NE(at, std::string::npos) << "\"" << part << "\" in\n" << installed.errorOutput;
      if (at != std::string::npos) from = at + part.size();
    }
    EXPECT_FALSE(contains(installed.errorOutput, "substitute")) << installed.errorOutput;
    const platform::SpawnResult removed = machine->run({"remove", "Sample Tools"});
    EXPECT_EQ(removed.exitCode, 0) << removed.errorOutput;
    expectSame(before, hostTrees());
  }
}

// What the packaging refuses as a version, every install refuses too, with
// the same reason, and the person reads it with its spaces; what it takes,
// they take.
TEST_F(NamedCauses, AVersionThatIsNoVersionIsRefusedAlikeByThePackagingAndEveryInstall) {
  const std::string lacks = "The extension description lacks: a version.";
  auto notANumber = [](const std::string& version) {
    return "The version \"" + version +
           "\" of the extension is not a version number: up to three whole numbers from 0 to "
           "32767 with a dot between them, and any text after a third dot.";
  };
  // The rule is the description's, whatever carries it: every kind of
  // install is run for the first cases, the bare description for all.
  const struct {
    const char* what;
    std::string attribute;
    std::string reason;  // empty: taken
    std::string listed;  // the version a list shows when taken
    bool everyKind;
  } cases[] = {
      {"missing", "", lacks, "", true},
      {"empty", " version=\"\"", lacks, "", true},
      {"a word", " version=\"one\"", notANumber("one"), "", true},
      {"a rest after the third dot", " version=\"1.2.3.4.5\"", "", "1.2.3.4.5", true},
      {"zero", " version=\"0.0\"", lacks, "", false},
      {"an empty number", " version=\"1..2\"", notANumber("1..2"), "", false},
      {"a negative number", " version=\"-1.0\"", notANumber("-1.0"), "", false},
      {"a number too large", " version=\"70000\"", notANumber("70000"), "", false},
      {"the largest numbers", " version=\"32767.0.1\"", "", "32767.0.1", false},
  };
  const std::string listed = machine->run({"list"}).output;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string description = Description(c.attribute, kMenuChanges);
    ASSERT_NO_FATAL_FAILURE(kxi("bare", description));
    if (c.everyKind) {
      yxp("Version.yxp", description);
      ASSERT_NO_FATAL_FAILURE(kxp("Version.kxp", description));
    }

    const platform::SpawnResult packaged =
        machine->run({"package", "bare/SampleTools.kxi", "Made.yxp"});
    if (c.reason.empty()) {
      EXPECT_EQ(packaged.exitCode, 0) << packaged.errorOutput;
    } else {
      EXPECT_EQ(packaged.exitCode, 5) << packaged.errorOutput;
      EXPECT_TRUE(contains(packaged.errorOutput, c.reason + " The extension was not packaged."))
          << packaged.errorOutput;
      EXPECT_FALSE(fs::exists(work() + "/Made.yxp"));
    }
    fs::remove(work() + "/Made.yxp");

    for (const char* package : {"bare/SampleTools.kxi", "Version.yxp", "Version.kxp"}) {
      SCOPED_TRACE(package);
      if (!c.everyKind && std::string(package) != "bare/SampleTools.kxi") continue;
      const auto before = hostTrees();
      const platform::SpawnResult installed =
          machine->run({"install", package, "--overwrite", "all"});
      if (c.reason.empty()) {
        EXPECT_EQ(installed.exitCode, 0) << installed.errorOutput;
        EXPECT_TRUE(contains(machine->run({"list"}).output, "\tSample Tools\t" + c.listed + "\t"));
        const platform::SpawnResult removed = machine->run({"remove", "Sample Tools"});
        EXPECT_EQ(removed.exitCode, 0) << removed.errorOutput;
      } else {
        EXPECT_EQ(installed.exitCode, 1) << installed.errorOutput;
        EXPECT_TRUE(contains(installed.errorOutput, c.reason + " The extension was not installed."))
            << installed.errorOutput;
        EXPECT_EQ(machine->run({"list"}).output, listed);
      }
      expectSame(before, hostTrees());
    }
    fs::remove_all(work() + "/bare");
  }
}

// What the packaging says a description lacks is a list with its spaces.
TEST_F(NamedCauses, WhatADescriptionLacksIsReadWithItsSpaces) {
  std::string description = Description("", kMenuChanges);
  const std::string name = " name=\"Sample Tools\"";
  description.erase(description.find(name), name.size());
  ASSERT_NO_FATAL_FAILURE(kxi("bare", description));
  const platform::SpawnResult packaged =
      machine->run({"package", "bare/SampleTools.kxi", "Made.yxp"});
  EXPECT_EQ(packaged.exitCode, 5) << packaged.errorOutput;
  EXPECT_TRUE(contains(packaged.errorOutput,
                       "The extension description lacks: a name, a version. The extension was "
                       "not packaged."))
      << packaged.errorOutput;
}

// A host folder is registered once, whatever spelling names it again, and
// the second import says so and ends as an operation not done; hosts a
// file of an earlier version lists twice are listed once.
TEST_F(NamedCauses, AHostFolderImportedAgainInAnySpellingIsRegisteredAndListedOnce) {
  testsupport::FakeMachine& fake = machine->machine();
  fake.writeVornConfig("Hosts/Tessel",
                       testsupport::FakeMachine::commonHostConfig("Tessel", "Tessel WB5", "2.0"));
  const std::string host = machine->posix("Hosts/Tessel");
  fs::create_directory_symlink(host, work() + "/TesselLink");
  const std::string derived = machine->posix(fake.homeRelative() +
                                             "/Library/Application Support/Vesko/Plexar WB5/"
                                             "VornDerive.xml");

  const platform::SpawnResult first = machine->run({"import", host});
  ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
  EXPECT_TRUE(contains(first.output, "Imported " + host + ".")) << first.output;
  const std::string registered = readFile(derived);
  EXPECT_EQ(count(registered, "<Data "), 1u) << registered;

  std::string upper = host;
  upper.replace(upper.rfind("Tessel"), 6, "TESSEL");
  for (const std::string& again : {host, host + "/", work() + "/TesselLink", upper}) {
    SCOPED_TRACE(again);
    const platform::SpawnResult second = machine->run({"import", again});
    EXPECT_EQ(second.exitCode, 1) << second.output << second.errorOutput;
    EXPECT_FALSE(contains(second.output, "Imported")) << second.output;
    EXPECT_TRUE(contains(second.errorOutput, "is already registered")) << second.errorOutput;
    EXPECT_EQ(readFile(derived), registered);
    const platform::SpawnResult products = machine->run({"products"});
    EXPECT_EQ(count(products.output, "Tessel WB5\t"), 1u) << products.output;
  }

  // A file of an earlier version that holds the host twice.
  std::string twice = registered;
  const size_t entry = twice.find("<Data ");
  const size_t line = twice.find('\r', entry) + 1;
  std::string copy = twice.substr(entry, line - entry);
  copy.replace(copy.find("key=\"") + 5, 0, "again ");
  twice.insert(line, "    " + copy);
  std::ofstream(derived, std::ios::binary | std::ios::trunc) << twice;
  const platform::SpawnResult products = machine->run({"products"});
  EXPECT_EQ(count(products.output, "Tessel WB5\t"), 1u) << products.output << readFile(derived);
}

// A host the program knows by another route than the derived file (the
// built-in web and graphics hosts, a Lumen found through the product
// database) is not added again by an import of its folder, in any
// spelling or by its configuration folder: the import says it is
// registered, ends as an operation not done and changes nothing; the host
// and its extension are listed once, and the extension is installed again,
// disabled, enabled and removed as before.
TEST_F(NamedCauses, AHostKnownByAnyRouteIsNotImportedAgain) {
  testsupport::FakeMachine& fake = machine->machine();
  testsupport::ConfigPairs lumenConfig =
      testsupport::FakeMachine::commonHostConfig("Lumen", "Lumen WB5", "11.0");
  lumenConfig.emplace_back("$userbinfolder", "$userdatafolder/Vesko/Lumen 11/Configuration");
  lumenConfig.emplace_back("$userextensionfolder", "$userbinfolder/Extensions");
  lumenConfig.emplace_back("pxstorepath", "$userdatafolder/Vesko/Lumen 11/PXStore");
  testsupport::FakeHost lumen;
  lumen.name = "Vesko Lumen WB5";
  lumen.folder = "Applications/Vesko Cobalt";
  lumen.signature = "QNQ2";
  lumen.version = "11.0.3";
  lumen.specifier = "lumen-11.0";
  lumen.config = lumenConfig;
  fake.addHost(lumen);
  // Its user folder, as the host makes it when it first runs.
  fs::create_directories(machine->posix(fake.homeRelative() +
                                        "/Library/Application Support/Vesko/Lumen 11/"
                                        "Configuration/Extensions"));
  const std::string derived = machine->posix(fake.homeRelative() +
                                             "/Library/Application Support/Vesko/Plexar WB5/"
                                             "VornDerive.xml");
  const std::string registered = fs::exists(derived) ? readFile(derived) : std::string();

  const struct {
    const char* family;
    const char* product;  // as the description names it
    const char* listed;   // as products and list show it
    std::string folder;
  } hosts[] = {
      {"web host", "Loomwright", "Loomwright WB5",
       machine->posix("Applications/Vesko Loomwright Marlin")},
      {"graphics host", "Emberly", "Emberly WB5", machine->posix("Applications/Vesko Emberly WB5")},
      {"Lumen", "Lumen", "Lumen WB5", machine->posix("Applications/Vesko Cobalt")},
  };
  for (const auto& h : hosts) {
    SCOPED_TRACE(h.family);
    const std::string once = std::string(h.listed) + "\t";
    ASSERT_EQ(count(machine->run({"products"}).output, once), 1u)
        << machine->run({"products"}).output;
    testsupport::SignedPackageBuilder()
        .add("Tool.kxi",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<quillory-extension name=\"Tool\" version=\"1.0.0\" id=\"com.plexar.tool\" "
             "type=\"command\">\n\t<author name=\"Ann\" />\n\t<products>\n"
             "\t\t<product name=\"" +
                 std::string(h.product) +
                 "\" version=\"11\" primary=\"true\" />\n\t</products>\n\t<files>\n"
                 "\t\t<file source=\"Tool.htm\" destination=\"$userextensionfolder\" />\n"
                 "\t</files>\n</quillory-extension>\n")
        .add("Tool.htm", "<p>tool</p>")
        .writeZip(work() + "/Tool.yxp");
    const platform::SpawnResult installed = machine->run({"install", "Tool.yxp"});
    ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errorOutput;
    const std::string listed = machine->run({"list"}).output;
    ASSERT_EQ(count(listed, "\tTool\t"), 1u) << listed;

    fs::remove(work() + "/HostLink");
    fs::create_directory_symlink(h.folder, work() + "/HostLink");
    for (const std::string& again :
         {h.folder, h.folder + "/", work() + "/HostLink", h.folder + "/Configuration"}) {
      SCOPED_TRACE(again);
      const platform::SpawnResult imported = machine->run({"import", again});
      EXPECT_EQ(imported.exitCode, 1) << imported.output << imported.errorOutput;
      EXPECT_FALSE(contains(imported.output, "Imported")) << imported.output;
      EXPECT_TRUE(contains(imported.errorOutput, "is already registered")) << imported.errorOutput;
      EXPECT_EQ(fs::exists(derived) ? readFile(derived) : std::string(), registered);
      const platform::SpawnResult products = machine->run({"products"});
      EXPECT_EQ(count(products.output, once), 1u) << products.output;
      EXPECT_EQ(machine->run({"list"}).output, listed);
    }

    for (const std::vector<std::string>& line :
         {std::vector<std::string>{"install", "Tool.yxp", "--force"},
          std::vector<std::string>{"disable", "Tool", "--product", h.listed},
          std::vector<std::string>{"enable", "Tool"},
          std::vector<std::string>{"remove", "Tool", "--product", h.listed, "--version",
                                   "1.0.0"}}) {
      const platform::SpawnResult result = machine->run(line);
      EXPECT_EQ(result.exitCode, 0) << line[0] << ": " << result.output << result.errorOutput;
    }
    EXPECT_EQ(machine->run({"list"}).output, "No extensions installed.\n");
  }
}

// A host whose configuration file can't be read is named with the file
// and why; hosts that are simply not installed are not mentioned.
TEST_F(NamedCauses, AHostWhoseConfigurationFileCantBeReadIsNamedWithTheFileAndWhy) {
  const std::string web =
      machine->posix("Applications/Vesko Loomwright Marlin/Configuration/VornConfig.xml");
  const std::string graphics =
      machine->posix("Applications/Vesko Emberly WB5/Configuration/VornConfig.xml");
  ASSERT_TRUE(fs::exists(web) && fs::exists(graphics));
  const std::string webBytes = readFile(web);
  // Root reads any file: what stands there, or what it holds, is why.
  const struct {
    const char* what;
    std::function<void(const std::string&)> spoil;
    std::string why;
  } cases[] = {
      {"a folder",
       [](const std::string& file) {
         fs::remove(file);
         fs::create_directory(file);
       },
       "is a folder, not a file"},
      {"not XML",
       [](const std::string& file) {
         std::ofstream(file, std::ios::binary | std::ios::trunc) << "<Configuration><";
       },
       "is not well-formed XML"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(graphics);
    std::ofstream(graphics, std::ios::binary) << webBytes;
    c.spoil(graphics);
    const std::string said = "Plexar: The configuration file " + graphics + " of a host " + c.why +
                             ": the host is left out.\n";
    // Another host listed, or none.
    for (const bool webToo : {false, true}) {
      if (webToo) c.spoil(web);
      const platform::SpawnResult products = machine->run({"products"});
      EXPECT_EQ(products.exitCode, 0) << products.errorOutput;
      EXPECT_FALSE(contains(products.output, "Emberly WB5\t")) << products.output;
      EXPECT_EQ(contains(products.output, "Loomwright WB5\t"), !webToo) << products.output;
      // Nothing of hosts that are not there.
      EXPECT_EQ(products.errorOutput, webToo
                                          ? said + "Plexar: The configuration file " + web +
                                                " of a host " + c.why + ": the host is left out.\n"
                                          : said);
      fs::remove_all(web);
      std::ofstream(web, std::ios::binary) << webBytes;
    }
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
