/*
 * Tests CZorbPluginConfigFile against files in a sandbox folder: each test writes bytes under
 * kName, loads them, edits the include and exclude lists, saves, and compares the bytes on disk.
 * Calls go in the order load, edits, save, with recoverPluginFile used only after a save; a failed
 * load still leaves an object that can be edited and saved. Entries turns a section into text,
 * Leftovers shows any file a save left beside the configuration file, and CaptureLog lets a test
 * read the log through g_log. Faults are injected by installing a FaultInjectingFileSystem for one
 * scope through FileSystemOverride.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/CZorbPluginConfigFile.h"
#include "foundation/Logger.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "testsupport/SandboxMachine.h"

namespace {
namespace PLEXAR_UNITY_ID {

// Takes the literal's full size less its final terminator, so embedded zero bytes, as in the
// UTF-16 case, stay in the string; constructing from a plain char pointer would stop at the first
// zero.
#define BYTES(literal) std::string(literal, sizeof(literal) - 1)

// Begins the "UTF-8 with mark" case, and every file the class makes from nothing starts with it.
const std::string kMark = "\xEF\xBB\xBF";

std::string ReadFixture(const std::string& name) {
  // Read in binary so the fixture's mark and CR LF line ends reach the test unchanged, as the byte
  // comparisons need.
  std::ifstream in(std::string(PLEXAR_TESTDATA_DIR) + "/config2/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A section's entries as written, quotes included; the section u"" holds the lines before any
// header, and a section the file lacks gives an empty list because getEntries returns null.
std::vector<std::u16string> Entries(const CZorbPluginConfigFile& file, const char16_t* section) {
  std::vector<std::u16string> out;
  if (const CZorbPluginConfigFile::EntryList* entries = file.getEntries(CString(section)))
    for (const CZorbString& entry : *entries) out.emplace_back(entry.Get());
  return out;
}

// Points at the stream of the logger most recently made by CaptureLog; read it only while that
// logger is installed.
std::ostringstream* g_log = nullptr;

// Handed to Logger::resetForTest as a factory: each call makes a new stream, moves it into the new
// Logger and repoints g_log, so a test sees only its own output.
Logger* CaptureLog() {
  auto stream = std::make_unique<std::ostringstream>();
  g_log = stream.get();
  return new Logger(std::move(stream));
}

class PluginConfigFileTest : public testsupport::SandboxTest {
 protected:
  // Resets the logger so a capture installed by one test does not carry into the next.
  void TearDown() override { Logger::resetForTest(nullptr); }

  const std::string kName = "Users/ann/PlugInConfig.txt";
  // The sandbox path of kName in the colon form that load takes.
  CString Path() const { return CString(sandbox.colon(kName).c_str()); }

  // Every file of the folder but the configuration file itself.
  std::vector<std::string> Leftovers() const {
    // Anything left here is a temporary or a copy that a save left behind.
    std::vector<std::string> out;
    for (const std::string& name : sandbox.list("Users/ann"))
      if (name != "PlugInConfig.txt" && name != "Library" && name != "Applications" &&
          name != ".Trash")
        out.push_back(name);
    return out;
  }
};

TEST_F(PluginConfigFileTest, ASaveWithoutChangesGivesTheFileItsBytesBack) {
  sandbox.writeFile(kName, ReadFixture("PlugInConfig.txt"));
  CZorbPluginConfigFile file;
  ASSERT_TRUE(file.load(Path()));
  // Lines that only look like headers stay entries of the section they stood in.
  EXPECT_EQ(Entries(file, u"=ExcludeRequired"),
            (std::vector<std::u16string>{u"=include", u"\"Disk:Odd:Epsilon.plugin\"", u"=Unknown",
                                         u"\"Disk:Zeta.plugin\""}));
  // Saving with no edits must write back exactly the bytes that were read, including lines that
  // merely look like headers.
  ASSERT_TRUE(file.save());
  EXPECT_EQ(sandbox.readFile(kName), ReadFixture("PlugInConfig.txt"));
}

TEST_F(PluginConfigFileTest, AnEditChangesOnlyTheLinesOfThePathsItMoves) {
  // Disabled and enabled again, in runs of their own: only the plug-in's
  // line comes and goes, in the file's line ends, beside its neighbours.
  struct Case {
    const char* name;
    // Written before both runs of a case; the re-enable must bring these bytes back.
    std::string host;
    // The expected bytes after the disable: the new line ends the exclude list and uses the host's
    // line end, or none when the host's last line has none.
    std::string disabled;
  } cases[] = {
      {"the fixture: a mark and CR LF", ReadFixture("PlugInConfig.txt"),
       ReadFixture("PlugInConfig.txt")
           .replace(ReadFixture("PlugInConfig.txt").find("=ExcludeRequired"), 0,
                    "\"Disk:New.plugin\"\r\n")},
      {"no mark, LF, blank lines and a repeated line kept where no edit goes",
       "# mine\n\n=Include\n\"Disk:A\"\n\"Disk:A\"\n\n=Exclude\n\"Disk:B\"\n",
       "# mine\n\n=Include\n\"Disk:A\"\n\"Disk:A\"\n\n=Exclude\n\"Disk:B\"\n\"Disk:New.plugin\"\n"},
      {"Mac Roman, CR, no last line end", "=Include\r\"Disk:Caf\x8E\"\r=Exclude\r\"Disk:B\"",
       "=Include\r\"Disk:Caf\x8E\"\r=Exclude\r\"Disk:B\"\r\"Disk:New.plugin\""},
      {"no exclude list yet", "=Include\n\"Disk:A\"\n",
       "=Include\n\"Disk:A\"\n=Exclude\n\"Disk:New.plugin\"\n"},
  };
  // Each case runs two objects, so the second load reads what the first save wrote.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox.writeFile(kName, c.host);
    {
      CZorbPluginConfigFile file;
      ASSERT_TRUE(file.load(Path()));
      ASSERT_TRUE(file.updateFilePathToExcludeList(CString(u"Disk:New.plugin")));
      ASSERT_TRUE(file.save());
    }
    EXPECT_EQ(sandbox.readFile(kName), c.disabled);
    {
      CZorbPluginConfigFile file;
      ASSERT_TRUE(file.load(Path()));
      ASSERT_TRUE(file.removeFilePathInExcludeList(CString(u"Disk:New.plugin")));
      ASSERT_TRUE(file.save());
    }
    // (A list the disable made stays, empty: a later run cannot tell it
    // from the host's.)
    const bool madeList = c.host.find("=Exclude") == std::string::npos;
    EXPECT_EQ(sandbox.readFile(kName), madeList ? c.host + "=Exclude\n" : c.host);
  }

  // An enable for all users moves the path to the front of the include
  // list: its line goes from the exclude list to the include list's head.
  sandbox.writeFile(kName, "=Include\r\n\"Disk:A\"\r\n=Exclude\r\n\"Disk:B\"\r\n\"Disk:P\"\r\n");
  CZorbPluginConfigFile file;
  ASSERT_TRUE(file.load(Path()));
  // Disk:P leaves the end of the exclude list and goes before Disk:A, and the CR LF line ends
  // stay.
  ASSERT_TRUE(file.updateFilePathToIncludeList(CString(u"Disk:P")));
  ASSERT_TRUE(file.save());
  EXPECT_EQ(sandbox.readFile(kName),
            "=Include\r\n\"Disk:P\"\r\n\"Disk:A\"\r\n=Exclude\r\n\"Disk:B\"\r\n");
}

TEST_F(PluginConfigFileTest, ReadsEveryEncodingAndLineEndKeepingTheFirstLetter) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-8 with mark, CR LF",
       kMark + "\"Disk:A.plugin\"\r\n=Include\r\n\"Disk:Caf\xC3\xA9.plugin\"\r\n"},
      {"UTF-8 without mark, LF", "\"Disk:A.plugin\"\n=Include\n\"Disk:Caf\xC3\xA9.plugin\"\n"},
      {"UTF-8 without mark, CR, no final line end",
       "\"Disk:A.plugin\"\r=Include\r\"Disk:Caf\xC3\xA9.plugin\""},
      {"UTF-16 with mark, LF",
       BYTES("\xFE\xFF\0\"\0D\0i\0s\0k\0:\0A\0.\0p\0l\0u\0g\0i\0n\0\"\0\n\0=\0I\0n\0c\0l\0u\0d\0e"
             "\0\n\0\"\0D\0i\0s\0k\0:\0C\0a\0f\0\xE9\0.\0p\0l\0u\0g\0i\0n\0\"\0\n")},
      {"Mac Roman, CR LF", "\"Disk:A.plugin\"\r\n=Include\r\n\"Disk:Caf\x8E.plugin\"\r\n"},
  };
  for (const Case& c : cases) {
    sandbox.writeFile(kName, c.bytes);
    CZorbPluginConfigFile file;
    ASSERT_TRUE(file.load(Path())) << c.name;
    // The line before any header belongs to the unnamed section u"".
    EXPECT_EQ(Entries(file, u""), std::vector<std::u16string>{u"\"Disk:A.plugin\""}) << c.name;
    // Every encoding must yield the same UTF-16 name.
    EXPECT_EQ(Entries(file, u"=Include"), std::vector<std::u16string>{u"\"Disk:Caf\u00e9.plugin\""})
        << c.name;
    ASSERT_TRUE(file.save()) << c.name;
    // The save writes the file in its own encoding, mark and line ends, even without a final line
    // end, so the bytes match.
    EXPECT_EQ(sandbox.readFile(kName), c.bytes) << c.name << ": its encoding, mark and line ends";
  }
}

TEST_F(PluginConfigFileTest, RepeatedEntriesKeepTheirLastPlace) {
  // "Disk:A" and "DISK:a" compare equal without regard to case, so only the later one stays; the
  // second "=Include" header continues the same section, so Disk:C follows.
  sandbox.writeFile(kName, "=Include\n\"Disk:A\"\n\"Disk:B\"\n\"DISK:a\"\n=Include\n\"Disk:C\"\n");
  CZorbPluginConfigFile file;
  ASSERT_TRUE(file.load(Path()));
  EXPECT_EQ(Entries(file, u"=Include"),
            (std::vector<std::u16string>{u"\"Disk:B\"", u"\"DISK:a\"", u"\"Disk:C\""}));
  // Entries are looked up with their quotes and without regard to case.
  EXPECT_TRUE(file.filePathExistUnderToken(CString(u"\"disk:b\""), CString(u"=Include")));
  EXPECT_FALSE(file.filePathExistUnderToken(CString(u"\"Disk:B\""), CString(u"=Exclude")));
}

TEST_F(PluginConfigFileTest, EnableMovesThePathToTheFrontOfTheIncludeList) {
  sandbox.writeFile(kName, ReadFixture("PlugInConfig.txt"));
  CZorbPluginConfigFile file;
  ASSERT_TRUE(file.load(Path()));

  // A relative entry with the same file name goes from both lists.
  ASSERT_TRUE(file.updateFilePathToIncludeList(CString(u"Disk:Applications:Host:GAMMA.plugin")));
  // The fixture's relative exclude entry ":Old:Gamma.plugin" goes because its file name equals
  // GAMMA.plugin without regard to case; Delta's full path does not match and stays.
  EXPECT_EQ(Entries(file, u"=Exclude"),
            std::vector<std::u16string>{u"\"Disk:Users:ann:Delta.plugin\""});
  EXPECT_EQ(Entries(file, u"=Include"),
            (std::vector<std::u16string>{u"\"Disk:Applications:Host:GAMMA.plugin\"",
                                         u"\"Disk:Library:Shared:Alpha.plugin\"",
                                         u"\":Extra:Beta.plugin\""}));

  // The quoted full path leaves the exclude list whatever its case.
  ASSERT_TRUE(file.updateFilePathToIncludeList(CString(u"disk:users:ANN:delta.plugin")));
  EXPECT_TRUE(Entries(file, u"=Exclude").empty());
  // The new entry keeps the caller's spelling, not the spelling of the line it replaced.
  EXPECT_EQ(Entries(file, u"=Include").front(), u"\"disk:users:ANN:delta.plugin\"");

  // A relative entry of the include list is replaced by the full path.
  ASSERT_TRUE(file.updateFilePathToIncludeList(CString(u"Disk:Other:beta.plugin")));
  // ":Extra:Beta.plugin" leaves the include list and the full path goes to its front, ahead of the
  // entries added earlier.
  EXPECT_EQ(
      Entries(file, u"=Include"),
      (std::vector<std::u16string>{
          u"\"Disk:Other:beta.plugin\"", u"\"disk:users:ANN:delta.plugin\"",
          u"\"Disk:Applications:Host:GAMMA.plugin\"", u"\"Disk:Library:Shared:Alpha.plugin\""}));
}

TEST_F(PluginConfigFileTest, DisableMovesThePathToTheEndOfTheExcludeList) {
  sandbox.writeFile(kName, ReadFixture("PlugInConfig.txt"));
  CZorbPluginConfigFile file;
  ASSERT_TRUE(file.load(Path()));

  // Alpha leaves the include list and joins the end of the exclude list in the caller's spelling.
  ASSERT_TRUE(file.updateFilePathToExcludeList(CString(u"DISK:library:shared:alpha.plugin")));
  // The include list's relative ":Extra:Beta.plugin" matches by file name, so it goes and the
  // include list is left empty.
  ASSERT_TRUE(file.updateFilePathToExcludeList(CString(u"Disk:Elsewhere:Beta.plugin")));
  EXPECT_TRUE(Entries(file, u"=Include").empty());
  EXPECT_EQ(Entries(file, u"=Exclude"),
            (std::vector<std::u16string>{
                u"\":Old:Gamma.plugin\"", u"\"Disk:Users:ann:Delta.plugin\"",
                u"\"DISK:library:shared:alpha.plugin\"", u"\"Disk:Elsewhere:Beta.plugin\""}));

  // Disabling again keeps one entry, at the end.
  ASSERT_TRUE(file.updateFilePathToExcludeList(CString(u"Disk:Users:ann:Delta.plugin")));
  // Delta already stood second; disabling it again moves it to the end instead of adding a second
  // line, so the count stays 4.
  EXPECT_EQ(Entries(file, u"=Exclude").back(), u"\"Disk:Users:ann:Delta.plugin\"");
  EXPECT_EQ(Entries(file, u"=Exclude").size(), 4u);

  // Enabling for the current user only takes it off the exclude list.
  ASSERT_TRUE(file.removeFilePathInExcludeList(CString(u"disk:users:ann:delta.plugin")));
  // Removal matches without regard to case and does not add the path to the include list.
  EXPECT_EQ(Entries(file, u"=Exclude").size(), 3u);
  EXPECT_TRUE(Entries(file, u"=Include").empty());
  // A path not on the list still counts as success and changes nothing.
  ASSERT_TRUE(file.removeFilePathInExcludeList(CString(u"Disk:Not:There.plugin")));
  EXPECT_EQ(Entries(file, u"=Exclude").size(), 3u);
}

TEST_F(PluginConfigFileTest, RelativeEntriesMatchByFileNameOnly) {
  sandbox.writeFile(kName,
                    "=Exclude\n\":A:Tool.plugin\"\n\":B:tool.PLUGIN\"\n\":\"\n"
                    "\"Disk:C:Tool.plugin\"\n\":D:Toolbox.plugin\"\n");
  CZorbPluginConfigFile file;
  ASSERT_TRUE(file.load(Path()));
  CZorbPluginConfigFile::EntryList matches;
  // Only entries starting with ':' are relative; they match by file name without regard to case,
  // in file order. ":" has no file name, "Disk:C:Tool.plugin" is a full path, and Toolbox.plugin
  // is another name, so two entries match.
  EXPECT_TRUE(file.fileRelativePathExistUnderToken(CString(u"\"Disk:X:Tool.plugin\""),
                                                   CString(u"=Exclude"), matches));
  std::vector<std::u16string> found;
  for (const CZorbString& m : matches) found.emplace_back(m.Get());
  EXPECT_EQ(found, (std::vector<std::u16string>{u"\":A:Tool.plugin\"", u"\":B:tool.PLUGIN\""}));
  EXPECT_FALSE(file.fileRelativePathExistUnderToken(CString(u"\"Disk:X:Tool.plugin\""),
                                                    CString(u"=Include"), matches));
  // A valid path is quoted at both ends with at least one character between the quotes.
  EXPECT_TRUE(CZorbPluginConfigFile::isValidFilePath(CString(u"\"a\"")));
  EXPECT_FALSE(CZorbPluginConfigFile::isValidFilePath(CString(u"\"\"")));
  EXPECT_FALSE(CZorbPluginConfigFile::isValidFilePath(CString(u"\"abc")));
}

TEST_F(PluginConfigFileTest, TheSafetyCopyNeverStandsBesideTheFile) {
  const std::string original = ReadFixture("PlugInConfig.txt");
  sandbox.writeFile(kName, original);
  {
    CZorbPluginConfigFile file;
    ASSERT_TRUE(file.load(Path()));
    // Before any save there are no replaced bytes to restore, so recovery fails.
    EXPECT_FALSE(file.recoverPluginFile()) << "nothing was saved yet";
    ASSERT_TRUE(file.updateFilePathToExcludeList(CString(u"Disk:X.plugin")));
    ASSERT_TRUE(file.save());
    EXPECT_TRUE(Leftovers().empty()) << "a successful save leaves only the file";
    EXPECT_NE(sandbox.readFile(kName), original);
    // The bytes the save replaced can still be put back while the object lives.
    ASSERT_TRUE(file.recoverPluginFile());
    // Recovery writes back the bytes the save replaced and leaves no extra file beside it.
    EXPECT_EQ(sandbox.readFile(kName), original);
    EXPECT_TRUE(Leftovers().empty());
  }
  // Destroying the object does not undo the save or the recovery.
  EXPECT_EQ(sandbox.readFile(kName), original);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PluginConfigFileTest, MissingFileIsMadeWithTheHeadersOnly) {
  Logger::resetForTest(&CaptureLog);
  {
    CZorbPluginConfigFile file;
    // A missing file makes load fail and log an error, but the object can still be edited and
    // saved.
    EXPECT_FALSE(file.load(Path()));
    EXPECT_NE(g_log->str().find("[ERROR]"), std::string::npos);
    EXPECT_NE(g_log->str().find("Can not open file under read mode, file name is "),
              std::string::npos);
    ASSERT_TRUE(file.updateFilePathToIncludeList(CString(u"Disk:P.plugin")));
    ASSERT_TRUE(file.save());
  }
  // The new file gets the mark, CR line ends and the five headers in this order, with the entry
  // under =Include.
  EXPECT_EQ(sandbox.readFile(kName),
            kMark +
                "=Path\r=Include\r\"Disk:P.plugin\"\r=Exclude\r=ExcludeRequired\r"
                "=MorePluginConfiguration\r");
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PluginConfigFileTest, AFileThatCouldNotBeReadIsNeverReplaced) {
  const std::string original = ReadFixture("PlugInConfig.txt");
  sandbox.writeFile(kName, original);
  CZorbPluginConfigFile file;
  {
    platform::FaultInjectingFileSystem fs;
    platform::FileSystemOverride use(fs);
    // Opening and reading fail, so load cannot tell what the file holds.
    fs.failPath("PlugInConfig.txt", EIO, platform::kFsOpenRead | platform::kFsRead);
    EXPECT_FALSE(file.load(Path()));
  }
  ASSERT_TRUE(file.updateFilePathToIncludeList(CString(u"Disk:P.plugin")));
  // Because the load failed on a file that exists, save refuses to write over it; a missing file,
  // as in the test above, may still be created.
  EXPECT_FALSE(file.save());
  EXPECT_EQ(sandbox.readFile(kName), original);
}

TEST_F(PluginConfigFileTest, AFifoPutInPlaceOfTheFileIsRefusedAndNamed) {
  Logger::resetForTest(&CaptureLog);
  CZorbPluginConfigFile file;
  // The file is missing here, so save would create it.
  EXPECT_FALSE(file.load(Path()));
  ASSERT_TRUE(file.updateFilePathToIncludeList(CString(u"Disk:P.plugin")));
  // Another user's FIFO where the file was missing; nobody writes to it, so
  // a read that waited for a writer would never return.
  ASSERT_EQ(::mkfifo(sandbox.posix(kName).c_str(), 0666), 0);
  // Save finds a FIFO where the file should be, fails, and names it in the log instead of waiting
  // on it.
  EXPECT_FALSE(file.save());
  EXPECT_NE(g_log->str().find(sandbox.posix(kName) + " is a FIFO, not a file"), std::string::npos)
      << g_log->str();
  struct stat st;
  ASSERT_EQ(::lstat(sandbox.posix(kName).c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // The FIFO stays in place and no temporary is left beside it.
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PluginConfigFileTest, AFailedWriteLeavesTheFileAsItWas) {
  const std::string original = ReadFixture("PlugInConfig.txt");
  using Rule = platform::FaultInjectingFileSystem::Rule;
  // The flushes come in pairs, the file's own and then its folder's: the
  // save's, then those of the way back.
  const std::string folder = "Users/ann";
  struct Case {
    const char* name;
    // When false the file is removed first, so load fails and the save would create it.
    bool existed;
    // Each rule is added to the fault-injecting file system before the save.
    std::vector<Rule> rules;
  } cases[] = {
      {"the new text cannot be written",
       true,
       {{platform::kFsWrite, ".PlugInConfig.txt.plexar-", 0, -1, ENOSPC}}},
      {"the new file cannot take the old one's place",
       true,
       {{platform::kFsRename, ".PlugInConfig.txt.plexar-", 0, -1, ENOSPC}}},
      {"the disk refuses everything", true, {{platform::kFsMutatingOps, "", 0, -1, ENOSPC}}},
      // The rename happened but may not last: the old bytes go back.
      {"the folder cannot be flushed after the rename",
       true,
       {{platform::kFsSync, folder, 1, 1, EIO}}},
      {"no folder flush passes, not even the one of the way back",
       true,
       {{platform::kFsSync, folder, 1, 1, EIO}, {platform::kFsSync, folder, 3, -1, EIO}}},
      {"a new file whose folder cannot be flushed goes again",
       false,
       {{platform::kFsSync, folder, 1, 1, EIO}}},
  };
  for (const Case& c : cases) {
    if (c.existed)
      sandbox.writeFile(kName, original);
    else
      std::filesystem::remove(sandbox.posix(kName));
    Logger::resetForTest(&CaptureLog);
    {
      CZorbPluginConfigFile file;
      EXPECT_EQ(file.load(Path()), c.existed) << c.name;
      ASSERT_TRUE(file.updateFilePathToExcludeList(CString(u"Disk:X.plugin")));
      {
        platform::FaultInjectingFileSystem fs;
        platform::FileSystemOverride use(fs);
        for (const Rule& rule : c.rules) fs.addRule(rule);
        // Every case must make the save report failure.
        EXPECT_FALSE(file.save()) << c.name;
        // Checks that the rules actually fired, so a pass does not come from a rule that never
        // matched.
        EXPECT_GT(fs.injectedFailures(), 0) << c.name;
      }
      // A file that existed keeps its bytes, even after a rename that happened; a file the save
      // created is removed again.
      if (c.existed) {
        EXPECT_EQ(sandbox.readFile(kName), original) << c.name;
      } else {
        EXPECT_FALSE(sandbox.exists(kName)) << c.name;
      }
      // Every case logs the write-mode error.
      EXPECT_NE(g_log->str().find("Can not open file under write mode, file name is "),
                std::string::npos)
          << c.name;
    }
    // Checked again after the object is gone, so its destruction does not touch the file.
    if (c.existed) {
      EXPECT_EQ(sandbox.readFile(kName), original) << c.name;
    }
    // No temporary or copy survives any of the failures.
    EXPECT_TRUE(Leftovers().empty()) << c.name;
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
