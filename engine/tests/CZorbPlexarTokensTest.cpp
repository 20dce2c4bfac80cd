#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionToken.h"
#include "foundation/CString.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/ScriptedUI.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;

using testsupport::ScriptedUI;

void addToken(CZorbExtension& extension, const char16_t* name, const char16_t* definition) {
  auto* token = new CZorbExtensionToken;
  token->m_name = name;
  token->m_definition = definition;
  extension.m_tokens.m_children.push_back(token);
}

class Tokens : public ::testing::Test {
 protected:
  Tokens() {
    EngineAccess::systemTokens(m_engine).SetAt(u"system", u"Disk:System:");
    EngineAccess::systemTokens(m_engine).SetAt(u"fonts", u"Disk:Library:Fonts:");
    EngineAccess::systemTokens(m_engine).SetAt(u"userlibraryfolder", u"Disk:Users:ann:Library:");
    EngineAccess::systemTokens(m_engine).SetAt(u"suiteversion", u"WB5");
    addToken(m_extension, u"Chosen", u"Disk:Users:ann:Sites");
    addToken(m_extension, u"ToSystem", u"$system/Extra");
    addToken(m_extension, u"Absolute", u"Disk:etc");
    addToken(m_extension, u"Climbs", u"$system:..:..:etc");
    addToken(m_extension, u"Relative", u"Somewhere:Else");
    addToken(m_extension, u"Loop", u"$loop");
    addToken(m_extension, u"$Written", u"$system/Written");
    m_extension.m_path = u"Disk:tmp:ins:Tool.kxi";
    m_engine.Chosen().Add(u"Disk:Users:ann:Sites", &m_extension);
    m_ui.always(ScriptedUI::Question::MessageBox,
                [](const ScriptedUI::Call&) { return ScriptedUI::Answer{}; });
  }

  struct Result {
    int code;
    std::u16string destination;
  };
  Result localize(const std::u16string& destination, const std::u16string& source = u"a.js") {
    CZorbPath dest(CString(destination.c_str()));
    const CZorbPath src(CString(source.c_str()));
    const int code = m_engine.LocalizeDestination(dest, nullptr, src, CZorbPath(), &m_extension,
                                                  CString(), CString());
    return {code, std::u16string(dest.Get())};
  }

  testsupport::ScopedStrings m_strings{{4043, 4263}, {4047}};
  ScriptedUI m_ui;
  CZorbPlexar m_engine{&m_ui};
  CZorbExtension m_extension;
};

TEST_F(Tokens, DestinationTable) {
  struct Case {
    std::u16string destination;
    int code;
    std::u16string out;  // empty: not checked
  } cases[] = {
      // System tokens, in any case, with the file name appended once.
      {u"$System/Scripts", 0, u"Disk:System:Scripts:a.js"},
      {u"$fonts", 0, u"Disk:Library:Fonts:a.js"},
      {u"$fonts/A.JS", 0, u"Disk:Library:Fonts:a.js"},
      // User-defined: a folder a person chose, and a chain to a system token.
      {u"$chosen/x", 0, u"Disk:Users:ann:Sites:x:a.js"},
      {u"$tosystem", 0, u"Disk:System:Extra:a.js"},
      // A name the description writes with its "$".
      {u"$written/x", 0, u"Disk:System:Written:x:a.js"},
      // Unknown tokens, and a chain past ten tokens.
      {u"$nowhere/x", -6, u""},
      {u"$loop", -6, u""},
      // Refused: package definitions that name a folder or climb, and
      // destinations that leave their folder or name none of ours.
      {u"$absolute", -1, u""},
      {u"$relative", -1, u""},
      {u"$climbs", -1, u""},
      {u"$system/../../etc", -1, u""},
      {u"$system::etc", -1, u""},
      {u"Disk:etc", -1, u""},
      {u"::Library", -1, u""},
      {u"", -1, u""},
      // Without a token a folder of ours comes back as a folder.
      {u":Disk:System:Sub", 0, u"Disk:System:Sub:"},
      {u"Disk:Users:ann:Sites:a.js", 0, u"Disk:Users:ann:Sites:"},
      {u"Disk:Users:ann:SitesX", -1, u""},
      {u"disk:USERS:ann:sites:Sub:a.js", 0, u"disk:USERS:ann:sites:Sub:"},
      {u"Disk:Users:ann:Sites:Sub:..:..:x", -1, u""},
  };
  for (const Case& c : cases) {
    const Result r = localize(c.destination);
    EXPECT_EQ(r.code, c.code) << std::string(c.destination.begin(), c.destination.end());
    if (!c.out.empty()) {
      EXPECT_EQ(r.destination, c.out);
    }
  }
}

// A folder a person chose is the extension's it was chosen for: another
// extension in the same run that defines its token as that folder is
// refused, whatever its description says.
TEST_F(Tokens, AChosenFolderIsTrustedOnlyForItsExtension) {
  CZorbExtension other;
  other.m_path = u"Disk:tmp:ins:Other.kxi";
  addToken(other, u"Chosen", u"Disk:Users:ann:Sites");
  CZorbPath destination(CString(u"$chosen/x"));
  EXPECT_EQ(m_engine.LocalizeDestination(destination, nullptr, CZorbPath(CString(u"a.js")),
                                         CZorbPath(), &other, CString(), CString()),
            -1);
  CZorbPath plain(CString(u"Disk:Users:ann:Sites:a.js"));
  EXPECT_EQ(m_engine.LocalizeDestination(plain, nullptr, CZorbPath(CString(u"a.js")), CZorbPath(),
                                         &other, CString(), CString()),
            -1);
  // Its own extension, under another path of the same description name,
  // keeps it.
  CZorbExtension again(m_extension);
  again.m_path = u"Disk:Users:ann:Library:Store:Tool.kxi";
  CZorbPath own(CString(u"$chosen/x"));
  EXPECT_EQ(m_engine.LocalizeDestination(own, nullptr, CZorbPath(CString(u"a.js")), CZorbPath(),
                                         &again, CString(), CString()),
            0);
  EXPECT_EQ(std::u16string(own.Get()), u"Disk:Users:ann:Sites:x:a.js");
}

// During a removal or disable a refusal says the files there stay; a
// look-up that only keeps files says nothing.
TEST_F(Tokens, ARefusalSaysWhatCameOfIt) {
  {
    const CZorbPlexar::RefusalTelling telling(m_engine, CZorbPlexar::RefusalTold::kLeftInPlace);
    EXPECT_EQ(localize(u"$absolute/x").code, -1);
  }
  {
    const CZorbPlexar::RefusalTelling telling(m_engine, CZorbPlexar::RefusalTold::kNothing);
    EXPECT_EQ(localize(u"$absolute/x").code, -1);
  }
  EXPECT_EQ(localize(u"$absolute/x").code, -1);
  const auto calls = m_ui.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args[0], u"4047[/etc] 4263");
  EXPECT_EQ(calls[1].args[0], u"4047[/etc] 4043");
}

TEST_F(Tokens, ARefusalTellsTheUserOnce) {
  EXPECT_EQ(localize(u"$absolute/x").code, -1);
  const auto calls = m_ui.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<std::u16string>{u"4047[/etc] 4043", u"0", u"1"}));
  // An unknown token is the caller's to report.
  EXPECT_EQ(localize(u"$nowhere").code, -6);
  EXPECT_EQ(m_ui.calls().size(), 1u);
}

TEST_F(Tokens, SourcesStayInTheUnpackFolder) {
  struct Case {
    std::u16string source;
    int code;
    std::u16string out;
  } cases[] = {
      {u"dir/a.js", 0, u"Disk:tmp:ins:dir:a.js"},
      {u"dir\\a.js", 0, u"Disk:tmp:ins:dir:a.js"},
      {u"/dir/a.js", 0, u"Disk:tmp:ins:dir:a.js"},
      {u"", 0, u""},
      {u"../a.js", -1, u""},
      {u"dir/../../a.js", -1, u""},
      {u"dir//a.js", -1, u""},
      {u"::a.js", -1, u""},
  };
  for (const Case& c : cases) {
    CZorbPath source(CString(c.source.c_str()));
    EXPECT_EQ(m_engine.LocalizeSource(source, u"Disk:tmp:ins:"), c.code)
        << std::string(c.source.begin(), c.source.end());
    if (c.code == 0) {
      EXPECT_EQ(std::u16string(source.Get()), c.out);
    }
  }
  // Without an unpack folder a source stays as the description gives it.
  CZorbPath plain(CString(u"/dir/a.js"));
  EXPECT_EQ(m_engine.LocalizeSource(plain, CString()), 0);
  EXPECT_EQ(plain, CString(u":dir:a.js"));

  CZorbPath source(CString(u"../x"));
  CZorbPath destination(CString(u"$system"));
  EXPECT_EQ(m_engine.LocalizeFiles(source, destination, nullptr, CZorbPath(), &m_extension,
                                   CString(), CString(), u"Disk:tmp:ins:"),
            -1);
}

TEST_F(Tokens, FilesInsideCopiedFolders) {
  CString a;
  CString b;
  CZorbPlexar::getFullFolderPath(u"/tmp/pkg/Lib/sub/f.js", u"/tmp/pkg/Lib", u"Disk:A:Lib",
                                 u"Disk:B:Lib", a, b);
  EXPECT_EQ(a, CString(u"Disk:A:Lib:sub:f.js"));
  EXPECT_EQ(b, CString(u"Disk:B:Lib:sub:f.js"));

  CZorbPath plugin;
  CZorbPlexar::getPluginPath(u"/tmp/pkg/Lib/f.js", u"", u"x", u"Disk:B:f.js", plugin);
  EXPECT_EQ(plugin, CString(u"Disk:B:f.js"));
  CZorbPlexar::getPluginPath(u"/tmp/pkg/Lib/f.js", u"/tmp/pkg/Lib", u"x", u"Disk:B:Lib", plugin);
  EXPECT_EQ(plugin, CString(u"Disk:B:Lib:f.js"));

  struct Case {
    std::u16string full, prefix, path, out;
  } cases[] = {
      {u"/p/sub/deeper/f.js", u"/p", u"Disk:D:sub:deeper:", u"Disk:D:"},
      {u"/p/f.js", u"/p", u"Disk:D:", u"Disk:D:"},
      {u"/pf.js", u"/p", u"Disk:D:", u"Dis"},
      {u"/p", u"/p/longer", u"Disk:D:", u"Disk:D:"},
  };
  for (const Case& c : cases) {
    CString path(c.path.c_str());
    CZorbPlexar::handleOrignalDestination(c.full.c_str(), c.prefix.c_str(), path);
    EXPECT_EQ(std::u16string(path.Get()), c.out);
  }
}

// Every entry of one folder entry leads to the same target, whatever it is:
// a file, a file deeper down, an empty folder inside, or the folder itself
// when it is empty and listed alone (as a package's own description lists
// it). A wrong target copied the folder a second time under a made-up name.
TEST_F(Tokens, EveryEntryOfAFolderLeadsToTheFolderItsTreeLandsIn) {
  struct Case {
    std::u16string source, folder, destination, target;
  } cases[] = {
      {u"Tools/a.htm", u"Tools", u"Disk:C:Tools:a.htm", u"Disk:C:Tools"},
      {u"Tools/sub/b.htm", u"Tools", u"Disk:C:Tools:sub:b.htm", u"Disk:C:Tools"},
      {u"Tools/emp", u"Tools", u"Disk:C:Tools:emp", u"Disk:C:Tools"},
      {u"Tools/emp", u"Tools/emp", u"Disk:C:Tools:emp", u"Disk:C:Tools:emp"},
      {u"emp", u"emp", u"Disk:Commands:emp", u"Disk:Commands:emp"},
  };
  for (const Case& c : cases) {
    const CString target =
        CZorbPlexar::FolderEntryTarget(c.source.c_str(), c.folder.c_str(), c.destination.c_str());
    EXPECT_EQ(std::u16string(target.Get()), c.target)
        << std::string(c.source.begin(), c.source.end());
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
