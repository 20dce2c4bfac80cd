/*
 * Tests how the engine handles host configuration files in a sandboxed home folder. Start-up
 * creates the derived file VornDerive.xml from a template and reads host entries from it, and an
 * import appends an entry to that file. The tests also cover the master file, which picks one host
 * folder by key order, along with folder validation and token expansion. Each test builds
 * CZorbPlexar instances with a scripted UI, and the XML proxy stays installed for the fixture's
 * life. A fresh engine stands for a restart, since the only state carried from one run to the next
 * is in the files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "engine/CZorbPlexar.h"
#include "foundation/CString.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbXmlPairs.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/LogCapture.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/ScriptedUI.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;

using testsupport::ScriptedUI;

// Sandbox-relative path of the derived file under ann's home; the tests read and write it byte for
// byte.
constexpr const char* kDerived =
    "Users/ann/Library/Application Support/Vesko/Plexar WB5/VornDerive.xml";
// The exact bytes start-up writes when the derived file is missing, with CR line ends and an empty
// VariableForPlexo element.
constexpr const char* kTemplate =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<Configuration>\r  <VariableForPlexo>\r"
    "  </VariableForPlexo>\r</Configuration>\r";

// Widens each byte to one char16_t, so it gives a faithful CString only for ASCII input, such as
// the sandbox paths and keys used here.
CString text(const std::string& s) {
  return CString(std::u16string(s.begin(), s.end()).c_str());
}

class ConfigFiles : public testsupport::SandboxTest {
 protected:
  // The proxy is installed as the global XML instance for the fixture's lifetime, and the
  // destructor clears it so no pointer to this fixture's proxy outlives it.
  ConfigFiles() { CZorbGetXMLProxy::SetInstance(&m_proxy); }
  ~ConfigFiles() override { CZorbGetXMLProxy::SetInstance(nullptr); }

  // A host folder under Applications with its "VornConfig.xml", either in
  // "Configuration" or directly in it.
  std::string host(const std::string& name, bool inConfiguration = true) {
    const std::string folder = "Applications/" + name;
    sandbox.writeFile(folder + (inConfiguration ? "/Configuration" : "") + "/VornConfig.xml",
                      "<Configuration/>");
    return folder;
  }

  // 4195 is the message the duplicate-import test expects to see, shown as "4195[path]".
  testsupport::ScopedStrings m_strings{{}, {4195}};
  CZorbXmlPairsProxy m_proxy;
  ScriptedUI m_ui;
};

// The first engine finds no derived file and writes the template without registering a product.
// The second engine finds the user's edited copy and must keep its extra comment.
TEST_F(ConfigFiles, StartUpWritesTheTemplateOnceAndRegistersNothing) {
  CZorbPlexar engine(&m_ui);
  engine.ProcessVornDrivedProducts();
  EXPECT_EQ(sandbox.readFile(kDerived), kTemplate);
  EXPECT_TRUE(EngineAccess::derivedProducts(engine).empty());

  // A file that is there is never rewritten.
  sandbox.writeFile(kDerived, std::string(kTemplate) + "<!-- mine -->");
  CZorbPlexar again(&m_ui);
  again.ProcessVornDrivedProducts();
  EXPECT_EQ(sandbox.readFile(kDerived), std::string(kTemplate) + "<!-- mine -->");
}

// Of four entries, only those naming a folder with VornConfig.xml, either directly or under
// Configuration, survive. a-host is in colon form and loses its trailing colon. b-host is in POSIX
// form and keeps its trailing slash. c-host, an empty folder, and d-host, an unexpanded token, are
// both dropped.
TEST_F(ConfigFiles, DerivedEntriesNeedAFolderWithAConfigurationFile) {
  host("Direct", false);
  host("Sub");
  sandbox.makeFolder("Applications/Empty");
  sandbox.writeFile(kDerived,
                    "<Configuration><VariableForPlexo>"
                    "<Data key=\"b-host\">" +
                        std::string(sandbox.posix("Applications/Sub")) +
                        "/</Data>"
                        "<Data key=\"a-host\">Disk:Applications:Direct:</Data>"
                        "<Data key=\"c-host\">Disk:Applications:Empty</Data>"
                        "<Data key=\"d-host\">$userdatafolder</Data>"
                        "</VariableForPlexo></Configuration>");
  CZorbPlexar engine(&m_ui);
  engine.ProcessVornDrivedProducts();
  CZorbPlexar::TextMap expected = {
      {text(std::string("a-host")), text(std::string("Disk:Applications:Direct"))},
      {text(std::string("b-host")), text(sandbox.posix("Applications/Sub") + "/")},
  };
  EXPECT_EQ(EngineAccess::derivedProducts(engine), expected);
}

TEST_F(ConfigFiles, FolderValidity) {
  host("Direct", false);
  host("Sub");
  sandbox.makeFolder("Applications/Empty");
  CZorbPlexar engine(&m_ui);
  struct Case {
    std::string folder;
    bool valid;
    std::string out;
  } cases[] = {
      {"Disk:Applications:Direct", true, "Disk:Applications:Direct"},
      {"Disk:Applications:Direct:", true, "Disk:Applications:Direct"},
      {"Disk:Applications:Sub:", true, "Disk:Applications:Sub"},
      {"Disk:Applications:Empty:", false, "unchanged"},
      {"Disk:Applications:Missing", false, "unchanged"},
      {"", false, "unchanged"},
  };
  for (const Case& c : cases) {
    // Seeded so a false result can be shown to leave out untouched; on success the folder comes
    // back without its trailing colon.
    CString out = u"unchanged";
    EXPECT_EQ(engine.processValidVornConfigFile(text(c.folder), out), c.valid) << c.folder;
    EXPECT_EQ(out, text(c.out)) << c.folder;
  }
}

// Keys are visited in the order a, b, c, not in file order. a names a missing folder and b names
// First, which is valid, so First wins even though c comes first in the file. The stale entry
// planted beforehand is replaced, and $installfolder takes the host folder passed in.
TEST_F(ConfigFiles, MasterFileGivesTheFirstValidFolderInKeyOrder) {
  host("Host");
  host("First");
  host("Second");
  sandbox.writeFile("Applications/Host/Configuration/VornMaster.xml",
                    "<Configuration><VariableForPlexo>"
                    "<Data key=\"c\">Disk:Applications:Second</Data>"
                    "<Data key=\"a\">Disk:Applications:Nowhere</Data>"
                    "<Data key=\"b\">Disk:Applications:First</Data>"
                    "</VariableForPlexo></Configuration>");
  CZorbPlexar engine(&m_ui);
  EngineAccess::masterEntry(engine).SetAt(text(std::string("stale")), text(std::string("x")));
  engine.ProcessMasterConfigManagedProducts(u"Disk:Applications:Host", "lumen-11.0");
  CZorbPlexar::TextMap expected = {
      {text(std::string("lumen-11.0")), text(std::string("Disk:Applications:First"))}};
  EXPECT_EQ(EngineAccess::masterEntry(engine), expected);
  EXPECT_EQ(EngineAccess::dollarTokens(engine)[text(std::string("$installfolder"))],
            text(std::string("Disk:Applications:Host")));

  // Without a master file the entry is only cleared.
  CZorbPlexar other(&m_ui);
  EngineAccess::masterEntry(other).SetAt(text(std::string("stale")), text(std::string("x")));
  // First has a VornConfig.xml but no VornMaster.xml, so the planted entry is removed and nothing
  // takes its place.
  other.ProcessMasterConfigManagedProducts(u"Disk:Applications:First", "x");
  EXPECT_TRUE(EngineAccess::masterEntry(other).empty());
}

TEST_F(ConfigFiles, ImportTwiceInAnotherCaseAsksOnceAndWritesOnce) {
  host("Some Host");
  CZorbPlexar engine(&m_ui);
  // Start-up runs first, so the import appends to the template: key and value are both the POSIX
  // path, indented four spaces, ending in the template's CR.
  engine.ProcessVornDrivedProducts();
  ASSERT_EQ(engine.AddIntegratedProductByPath(u"Disk:Applications:Some Host:"), 0);
  const std::string once = sandbox.readFile(kDerived);
  const std::string posix = sandbox.posix("Applications/Some Host");
  EXPECT_EQ(once,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<Configuration>\r  <VariableForPlexo>\r"
            "    <Data key=\"" +
                posix + "\">" + posix +
                "</Data>\r"
                "  </VariableForPlexo>\r</Configuration>\r");

  // Scripts the answer to the one question the duplicate import asks. The folder differs only in
  // case and trailing colon, yet it still counts as already registered and leaves the file's bytes
  // alone.
  m_ui.answerMessageBox(0);
  EXPECT_EQ(engine.AddIntegratedProductByPath(u"Disk:applications:SOME HOST"),
            CZorbPlexar::kAlreadyRegistered);
  EXPECT_EQ(sandbox.readFile(kDerived), once);
  // Exactly one UI call across both imports: the first import asks nothing.
  ASSERT_EQ(m_ui.calls().size(), 1u);
  EXPECT_EQ(m_ui.calls()[0].args[0], u"4195[" + std::u16string(posix.begin(), posix.end()) + u"]");
}

TEST_F(ConfigFiles, AnImportKeepsTheUsersFileAsItWasAroundTheNewEntry) {
  // The user's own file, with a comment, in each form a user's editor may
  // have left it: the new entry takes the file's line end and nothing else
  // changes.
  struct Form {
    const char* name;
    std::string mark;
    std::string eol;
  } forms[] = {
      {"LF", "", "\n"},      {"LF with a mark", "\xEF\xBB\xBF", "\n"},
      {"CR LF", "", "\r\n"}, {"CR LF with a mark", "\xEF\xBB\xBF", "\r\n"},
      {"CR", "", "\r"},      {"CR with a mark", "\xEF\xBB\xBF", "\r"},
  };
  // Each form gets a fresh derived file with or without a UTF-8 byte order mark and with LF, CR LF
  // or CR line ends. The entry must go just before the closing VariableForPlexo tag, using the
  // file's own line end, and the non-ASCII comment must come through unchanged.
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    const std::string& n = f.eol;
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + n + "<Configuration>" +
                             n + "  <!-- m\xC3\xAEne -->" + n + "  <VariableForPlexo>" + n;
    const std::string tail = "  </VariableForPlexo>" + n + "</Configuration>" + n;
    host("Some Host");
    sandbox.writeFile(kDerived, f.mark + head + tail);
    CZorbPlexar engine(&m_ui);
    ASSERT_EQ(engine.AddIntegratedProductByPath(u"Disk:Applications:Some Host"), 0);
    const std::string posix = sandbox.posix("Applications/Some Host");
    const std::string entry = "    <Data key=\"" + posix + "\">" + posix + "</Data>" + n;
    EXPECT_EQ(sandbox.readFile(kDerived), f.mark + head + entry + tail);
    // A restarted engine must read the edited file back as exactly one derived product.
    CZorbPlexar restarted(&m_ui);
    restarted.ProcessVornDrivedProducts();
    EXPECT_EQ(EngineAccess::derivedProducts(restarted).size(), 1u);
    // A second import of the same host finds it and leaves the bytes alone.
    m_ui.answerMessageBox(0);
    CZorbPlexar again(&m_ui);
    EXPECT_EQ(again.AddIntegratedProductByPath(u"Disk:Applications:Some Host"),
              CZorbPlexar::kAlreadyRegistered);
    EXPECT_EQ(sandbox.readFile(kDerived), f.mark + head + entry + tail);
  }
}

TEST_F(ConfigFiles, AnImportedHostIsFoundAfterARestart) {
  // A folder name containing an ampersand must survive being written into the XML and read back
  // after the restart. Other is imported in POSIX form with its configuration file directly in the
  // folder.
  host("A & B");
  host("Other", false);
  {
    CZorbPlexar engine(&m_ui);
    engine.ProcessVornDrivedProducts();
    ASSERT_EQ(engine.AddIntegratedProductByPath(u"Disk:Applications:A & B"), 0);
    // The movie's folders come in POSIX form.
    const std::string other = sandbox.posix("Applications/Other");
    ASSERT_EQ(engine.AddIntegratedProductByPath(text(other)), 0);
  }
  CZorbPlexar restarted(&m_ui);
  restarted.ProcessVornDrivedProducts();
  ASSERT_EQ(EngineAccess::derivedProducts(restarted).size(), 2u);
  for (const auto& [key, folder] : EngineAccess::derivedProducts(restarted)) {
    // After a restart each entry's key equals its folder, and each folder still passes validation.
    EXPECT_EQ(key, folder);
    CString out;
    // The streamed length appears only when validation fails.
    EXPECT_TRUE(restarted.processValidVornConfigFile(folder, out))
        << std::u16string(folder.Get()).size();
  }
}

TEST_F(ConfigFiles, ImportRefusesWhatItCannotListSafely) {
  host("Host");
  CZorbPlexar engine(&m_ui);
  // No "VornConfig.xml" in the folder, or a folder that cannot exist.
  sandbox.makeFolder("Applications/Plain");
  // A folder without VornConfig.xml and a path that cannot resolve are both refused before any
  // derived file is created.
  EXPECT_EQ(engine.AddIntegratedProductByPath(u"Disk:Applications:Plain"), -1);
  EXPECT_EQ(engine.AddIntegratedProductByPath(u"/no/such/volume/../x"), -1);
  EXPECT_FALSE(sandbox.exists(kDerived));

  // A derived file of another shape is left as it is.
  for (const std::string& bad :
       {std::string("<Configuration><VariableForPlexo/></Configuration>"),
        std::string("<Configuration><VariableForPlexo>"), std::string("")}) {
    sandbox.writeFile(kDerived, bad);
    EXPECT_EQ(engine.AddIntegratedProductByPath(u"Disk:Applications:Host"), -1) << bad;
    EXPECT_EQ(sandbox.readFile(kDerived), bad);
  }
}

TEST_F(ConfigFiles, AnImportRefusesAFifoInPlaceOfTheDerivedFileAndNamesIt) {
  // Log output is captured to a string so the refusal's message can be checked, then the logger is
  // reset before any assertion.
  Logger::resetForTest(&testsupport::LogToString);
  host("Host");
  sandbox.makeFolder("Users/ann/Library/Application Support/Vesko/Plexar WB5");
  // Nobody writes to the FIFO: a read that waited for a writer would hang.
  ASSERT_EQ(::mkfifo(sandbox.posix(kDerived).c_str(), 0666), 0);
  CZorbPlexar engine(&m_ui);
  EXPECT_EQ(engine.AddIntegratedProductByPath(u"Disk:Applications:Host"), -1);
  const std::string log = testsupport::CapturedLog();
  Logger::resetForTest(nullptr);
  // The log must name the path as a FIFO, and the FIFO must still be there afterwards.
  EXPECT_NE(log.find(sandbox.posix(kDerived) + " is a FIFO, not a file"), std::string::npos) << log;
  struct stat st;
  ASSERT_EQ(::lstat(sandbox.posix(kDerived).c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(ConfigFiles, CreateFileWithConstStringWritesOnlyNewFiles) {
  CZorbPlexar engine(&m_ui);
  // An empty path writes nothing. A new file gets the text as UTF-8, so é becomes two bytes. An
  // existing file keeps its contents.
  engine.CreateFileWithConstString(u"", u"x");
  engine.CreateFileWithConstString(u"Disk:new.txt", u"caf\u00e9");
  EXPECT_EQ(sandbox.readFile("new.txt"), "caf\xc3\xa9");
  engine.CreateFileWithConstString(u"Disk:new.txt", u"other");
  EXPECT_EQ(sandbox.readFile("new.txt"), "caf\xc3\xa9");
}

TEST_F(ConfigFiles, TokensExpandThroughTheLowerCasedKey) {
  // Token names are matched after lower-casing, so $UserDataFolder finds $userdatafolder.
  // Expansions nest: $a gives $b/x, which gives /root/x. Unknown tokens stay as written. $loop,
  // which expands to itself, ends rather than repeating, and $bb is an unknown token of its own,
  // not $b followed by b.
  CZorbPlexar engine(&m_ui);
  EngineAccess::dollarTokens(engine).SetAt(u"$userdatafolder", u"/home/ann/data");
  EngineAccess::dollarTokens(engine).SetAt(u"$a", u"$b/x");
  EngineAccess::dollarTokens(engine).SetAt(u"$b", u"/root");
  EngineAccess::dollarTokens(engine).SetAt(u"$loop", u"$loop");
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"$UserDataFolder/Vesko", u"/home/ann/data/Vesko"},
      {u"$userdatafolder/a/$userdatafolder", u"/home/ann/data/a//home/ann/data"},
      {u"$a/y", u"/root/x/y"},
      {u"$unknown/$a", u"$unknown/$a"},
      {u"no token", u"no token"},
      {u"$loop", u"$loop"},
      {u"$b/$bb/$b", u"/root/$bb//root"},
  };
  for (const Case& c : cases) {
    CString value(c.in.c_str());
    engine.processTokenString(value);
    EXPECT_EQ(value, CString(c.out.c_str()));
  }
}

// A Latin-1 byte or a UTF-16 mark would not survive a UTF-8 round trip. Each import is refused
// with -1 and the file's bytes stay exactly as written.
TEST_F(ConfigFiles, AnImportLeavesAFileItCannotGiveBackWholeAlone) {
  // Read as UTF-8 these files would lose bytes on the way back: they are
  // refused and stay as they are.
  const std::string body =
      "<Configuration>\n  <VariableForPlexo>\n  </VariableForPlexo>\n</Configuration>\n";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"a Latin-1 byte", "<?xml version=\"1.0\"?>\n<!-- caf\xE9 -->\n" + body},
      {"a UTF-16 mark", "\xFE\xFF" + body},
  };
  host("Some Host");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox.writeFile(kDerived, c.bytes);
    CZorbPlexar engine(&m_ui);
    EXPECT_EQ(engine.AddIntegratedProductByPath(u"Disk:Applications:Some Host"), -1);
    EXPECT_EQ(sandbox.readFile(kDerived), c.bytes);
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
