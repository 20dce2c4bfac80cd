#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "foundation/AppGlobals.h"
#include "foundation/CStartupCLIParser.h"
#include "foundation/CString.h"
#include "foundation/Logger.h"
#include "testsupport/SandboxMachine.h"

namespace {
namespace PLEXAR_UNITY_ID {

// A sandboxed program folder with its strings files; the string table,
// gAppPath and the locale code are put back afterwards.
class StringTableTest : public testsupport::SandboxTest {
 protected:
  StringTableTest()
      : m_savedPath(gAppPath), m_savedCode(CStartupCLIParser::getInstance()->getLocaleCode()) {
    CString::g_DataMap.clear();
    gAppPath = sandbox.appFolder();
  }
  ~StringTableTest() override {
    CString::g_DataMap.clear();
    gAppPath = m_savedPath;
    CStartupCLIParser::getInstance()->setLocaleCode(m_savedCode);
  }

  // Writes Resources/<lang>.lproj/Localizable.strings.
  void writeStrings(const std::string& lang, const std::string& text) {
    sandbox.writeFile(
        "Applications/Plexar.app/Contents/Resources/" + lang + ".lproj/Localizable.strings", text);
  }
  void load(const char16_t* locale) {
    CStartupCLIParser::getInstance()->setLocaleCode(CString(locale));
    CString::processStringDataMap();
  }
  static CString text(unsigned id) {
    CString s(u"<none>");
    s.LoadString(id);
    return s;
  }

  // Reads file as the English table afresh; the texts of ids 1 to N (null
  // where the id has none).
  template <size_t N>
  void expectTexts(const std::string& file, const char16_t* const (&texts)[N]) {
    CString::g_DataMap.clear();
    gAppPath = sandbox.appFolder();
    writeStrings("en", file);
    load(u"en");
    for (unsigned id = 1; id <= N; ++id)
      EXPECT_EQ(text(id), CString(texts[id - 1] ? texts[id - 1] : u"<none>")) << id;
  }

 private:
  std::string m_savedPath;
  CString m_savedCode;
};

TEST_F(StringTableTest, LoadStringWithoutATable) {
  CString s(u"before");
  EXPECT_FALSE(s.LoadString(4039));
  EXPECT_EQ(s, CString(u"before"));
  writeStrings("en", "\"1\" = \"one\";\n");
  load(u"en_US");
  EXPECT_FALSE(s.LoadString(4039));
  EXPECT_EQ(s, CString(u"before"));
  EXPECT_TRUE(s.LoadString(1));
  EXPECT_EQ(s, CString(u"one"));
}

TEST_F(StringTableTest, EntriesAndEscapes) {
  writeStrings("en",
               "\"4039\" = \"Done\";\n"
               "\"4040\" = \"Say \\\"hi\\\"\\rand \\'bye\\'\";\n"
               "\"4041\" = \"keep \\n and \\\\ as written\";\n"
               "\"4042\"=\"tight\";\n"
               "\"4043\" = \"first\";\r\n"
               "\"4044\" = \"after a two-unit line end\";\r\n"
               "\"4043\" = \"again\";\n"
               "/* a comment */ \"4045\" = \"after a comment\";\n"
               "// a line comment\n"
               "\"4046\" = \"semi;colon and = inside\";\"4047\" = \"no line end between\";\n"
               "\t \"4048\"   =\t\"spaced\"  ;\n"
               "junk line\n"
               "\"abc\" = \"no digits\";\n"
               "\"4049\" = \"caf\xC3\xA9 \xE4\xB8\xAD\";\n"
               "\"4050\" = \"last, without a line end\";");
  load(u"en_US");
  EXPECT_EQ(text(4039), CString(u"Done"));
  EXPECT_EQ(text(4040), CString(u"Say \"hi\"\rand 'bye'"));
  EXPECT_EQ(text(4041), CString(u"keep \\n and \\\\ as written"));
  EXPECT_EQ(text(4042), CString(u"tight"));
  EXPECT_EQ(text(4043), CString(u"again"));  // a repeated id: the later text
  EXPECT_EQ(text(4044), CString(u"after a two-unit line end"));
  EXPECT_EQ(text(4045), CString(u"after a comment"));
  EXPECT_EQ(text(4046), CString(u"semi;colon and = inside"));
  EXPECT_EQ(text(4047), CString(u"no line end between"));
  EXPECT_EQ(text(4048), CString(u"spaced"));
  EXPECT_EQ(text(0), CString(u"no digits"));
  EXPECT_EQ(text(4049), CString(u"caf\u00e9 \u4e2d"));
  EXPECT_EQ(text(4050), CString(u"last, without a line end"));
  EXPECT_EQ(text(403), CString(u"<none>"));
}

TEST_F(StringTableTest, AnUnterminatedTextEndsTheReading) {
  struct Case {
    const char* label;
    const char* file;
    const char16_t* texts[4];  // of ids 1 to 4; null when absent
  } cases[] = {
      // The text of 2 runs on to the quote that opens the next id, which is
      // lost with the rest of its line; the lines after it are read again.
      {"closed by the next entry",
       "\"1\" = \"one\";\n\"2\" = \"two;\n\"3\" = \"three\";\n\"4\" = \"four\";\n",
       {u"one", u"two;\n", nullptr, u"four"}},
      // No quote follows: the text is dropped and nothing more is read.
      {"open at the end",
       "\"1\" = \"one\";\n\"2\" = \"two;\n3 = three;\n",
       {u"one", nullptr, nullptr, nullptr}},
      {"an escaped quote keeps it open",
       "\"1\" = \"a\\\";\n\"2\" = \"b\";\n",
       {u"a\";\n", nullptr, nullptr, nullptr}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectTexts(c.file, c.texts);
  }
}

// The bytes of a literal, null bytes in it included.
template <size_t N>
std::string bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

TEST_F(StringTableTest, TextsWithUnitsThatAreNoText) {
  struct Case {
    const char* label;
    std::string file;
    const char16_t* texts[3];  // of ids 1 to 3; null when absent
  } cases[] = {
      // A text ends at a null unit; the entries after it are still read.
      {"a null unit", bytes("\"1\" = \"be\0fore\";\n\"2\" = \"two\";\n"), {u"be", u"two", nullptr}},
      {"a null unit in the id", bytes("\"3\0\" = \"three\";\n"), {nullptr, nullptr, u"three"}},
      // A file in UTF-16 (by its mark) whose text 2 holds half a pair of
      // surrogates: what comes before it is read, that text and the rest
      // are not.
      {"an unpaired surrogate",
       bytes("\xFF\xFE\"\0"
             "1\0\"\0=\0\"\0a\0\"\0;\0\n\0"
             "\"\0"
             "2\0\"\0=\0\"\0\x00\xDC\"\0;\0\n\0"
             "\"\0"
             "3\0\"\0=\0\"\0\x0A\x4E\"\0;\0\n\0"),
       {u"a", nullptr, nullptr}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectTexts(c.file, c.texts);
  }
}

TEST_F(StringTableTest, LanguageFolderOfTheLocale) {
  struct Case {
    const char16_t* locale;
    const char* folder;
  } cases[] = {
      {u"nb_NO", "no"},    {u"zh_TW", "zh_TW"}, {u"zh_CN", "zh_CN"}, {u"uk_UA", "uk_UA"},
      {u"el_GR", "el_GR"}, {u"fr_FR", "fr"},    {u"ja_JP", "ja"},    {u"en_US", "en"},
  };
  writeStrings("en", "\"1\" = \"en\";\n");
  for (const auto& c : cases) {
    writeStrings(c.folder, std::string("\"1\" = \"") + c.folder + "\";\n");
    CString::g_DataMap.clear();
    gAppPath = sandbox.appFolder();
    load(c.locale);
    CString expected;
    for (const char* p = c.folder; *p; ++p) expected += static_cast<char16_t>(*p);
    EXPECT_EQ(text(1), expected) << c.folder;
  }
  // zh_HK has no folder of its own: "zh" is looked for, then English.
  CString::g_DataMap.clear();
  gAppPath = sandbox.appFolder();
  load(u"zh_HK");
  EXPECT_EQ(text(1), CString(u"en"));
}

TEST_F(StringTableTest, AppPathBecomesTheResourcesFolder) {
  writeStrings("en", "\"1\" = \"one\";\n");
  load(u"en_US");
  std::string resources = sandbox.posix("Applications/Plexar.app/Contents/Resources");
  EXPECT_EQ(gAppPath, resources);
  EXPECT_EQ(text(1), CString(u"one"));
  // A second call finds the same folder; the table keeps what it had.
  writeStrings("en", "\"2\" = \"two\";\n");
  load(u"en_US");
  EXPECT_EQ(gAppPath, resources);
  EXPECT_EQ(text(1), CString(u"one"));
  EXPECT_EQ(text(2), CString(u"two"));
}

TEST_F(StringTableTest, NothingLoadsWithoutAUsablePath) {
  writeStrings("en", "\"1\" = \"one\";\n");
  gAppPath.clear();
  load(u"en_US");
  EXPECT_TRUE(CString::g_DataMap.empty());
  gAppPath = "no-slash";
  load(u"en_US");
  EXPECT_TRUE(CString::g_DataMap.empty());
  EXPECT_EQ(gAppPath, "no-slash");
  // No strings file at all.
  gAppPath = sandbox.posix("Users/");
  load(u"en_US");
  EXPECT_TRUE(CString::g_DataMap.empty());
}

TEST_F(StringTableTest, NorwegianIsLogged) {
  static std::ostringstream* log = nullptr;
  Logger::resetForTest([]() -> Logger* {
    auto stream = std::make_unique<std::ostringstream>();
    log = stream.get();
    auto* logger = new Logger(std::move(stream));
    logger->setOn(Logger::kDebug, true);
    return logger;
  });
  writeStrings("no", "\"1\" = \"norsk\";\n");
  load(u"nb_NO");
  EXPECT_EQ(text(1), CString(u"norsk"));
  ASSERT_NE(log, nullptr);
  EXPECT_NE(log->str().find("(MacString,53) -1\n"), std::string::npos) << log->str();
  Logger::finalize();
  Logger::resetForTest(nullptr);
}

TEST(ShippedStrings, EveryTextTheProgramAsksFor) {
  // The strings as the build lays them out beside the program.
  std::string saved = gAppPath;
  CString savedCode = CStartupCLIParser::getInstance()->getLocaleCode();
  CString::g_DataMap.clear();
  gAppPath = std::string(PLEXAR_BINARY_DIR) + "/Plexar.app/Contents/MacOS/";
  CStartupCLIParser::getInstance()->setLocaleCode(CString(u"en_US"));
  CString::processStringDataMap();

  std::vector<unsigned> ids = {2015, 2016, 2017};
  for (unsigned id = 4000; id <= 4236; ++id) {
    // Ids the program never asks for.
    static const unsigned unused[] = {4025, 4033, 4035, 4037, 4041, 4044, 4045, 4049, 4050, 4054,
                                      4055, 4056, 4058, 4059, 4060, 4064, 4088, 4095, 4100, 4104,
                                      4105, 4110, 4111, 4113, 4114, 4116, 4149, 4152, 4153, 4158,
                                      4169, 4175, 4176, 4177, 4182, 4192, 4207, 4230, 4234};
    if (std::find(std::begin(unused), std::end(unused), id) == std::end(unused)) ids.push_back(id);
  }
  for (unsigned id = 5000; id <= 5028; ++id) ids.push_back(id);
  // Messages added for failures the original texts did not cover.
  for (unsigned id : {4237u, 4238u, 4239u, 4260u, 4261u, 4262u, 4263u, 4264u, 4440u})
    ids.push_back(id);
  // Failures named with what the system said.
  for (unsigned id = 4240; id <= 4245; ++id) ids.push_back(id);
  ids.push_back(4270);
  // Configuration changes that failed, with the file they were to change.
  for (unsigned id = 4280; id <= 4285; ++id) ids.push_back(id);
  // Packages refused with the reason, copies of descriptions too large.
  ids.push_back(4290);
  ids.push_back(4291);
  // An operation stopped by a journal that could not be written.
  ids.push_back(4292);
  // A description in a package too large to read.
  ids.push_back(4293);
  // An extension's files zipped with a zip tool instead of packed.
  ids.push_back(4294);
  // A file another extension placed, asked about by that one's name.
  ids.push_back(4296);
  // A folder of the home that another user could change or swap.
  ids.push_back(4297);
  // An interrupted operation that a start could not undo stands in the way.
  ids.push_back(4298);
  // A file refused for its size or for changing while it was read; a
  // description that is not well-formed, given or inside a package.
  for (unsigned id = 4320; id <= 4323; ++id) ids.push_back(id);
  // A package that would replace what it is made from; a description kept
  // in the store where a package belongs.
  for (unsigned id = 4460; id <= 4463; ++id) ids.push_back(id);
  // A removal's copy of a file the person changed; another user's record
  // naming a place outside their folders.
  ids.push_back(4470);
  ids.push_back(4471);
  // A change whose place is missing, a version that is no version, a
  // host's configuration file that can't be read.
  for (unsigned id = 4484; id <= 4487; ++id) ids.push_back(id);
  // A product named that the extension is not made for.
  ids.push_back(4491);
  // What a package cannot hold or no install takes: a link, a name that is
  // not UTF-8, an item that is no file, too many bytes, names clashing in
  // case, a line break, a destination without a token, a type its name
  // does not tell.
  for (unsigned id = 4492; id <= 4499; ++id) ids.push_back(id);
  // Another user's record that can't be read; a file in their folders that
  // is not theirs alone.
  ids.push_back(4500);
  ids.push_back(4501);
  // An install declined at a signature warning, a file that is no package
  // by its name, a host's shared folder that is missing.
  for (unsigned id = 4560; id <= 4562; ++id) ids.push_back(id);
  for (unsigned id : ids) {
    CString s;
    EXPECT_TRUE(s.LoadString(id)) << id;
    EXPECT_GT(s.GetLength(), 0) << id;
  }
  EXPECT_EQ(CString::g_DataMap.size(), ids.size());

  CString::g_DataMap.clear();
  gAppPath = saved;
  CStartupCLIParser::getInstance()->setLocaleCode(savedCode);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
