/*
 * Checks CZorbOS conversion between colon paths, rooted at a volume name such as "Disk", and POSIX
 * paths inside the CZorbOSTest sandbox, along with what those conversions log. It also checks
 * CZorbFolder's rules for parents, emptiness and creation. The Paths fixture has
 * Logger::resetForTest build loggers with CapturingSetUp, which keeps a raw pointer to the
 * in-memory stream in g_log while the Logger owns it. LoggedLines reads that stream back with each
 * time replaced by "T", so tests compare exact log lines.
 */
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "foundation/CZorbFolder.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "foundation/tests/CZorbOSTestFixture.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

// Borrowed pointer to the stream owned by the current capturing Logger; null while no such logger
// has been built.
std::ostringstream* g_log = nullptr;

// Factory handed to Logger::resetForTest; the new Logger takes ownership of the stream.
Logger* CapturingSetUp() {
  auto out = std::make_unique<std::ostringstream>();
  g_log = out.get();
  return new Logger(std::move(out));
}

// The lines logged, each with its time replaced by "T".
std::vector<std::string> LoggedLines() {
  std::vector<std::string> lines;
  // No logger built means nothing was logged.
  if (g_log == nullptr) return lines;
  std::istringstream in(g_log->str());
  std::string line;
  while (std::getline(in, line)) lines.push_back(CZorbOSTest::WithoutTime(line));
  return lines;
}

class Paths : public CZorbOSTest {
 protected:
  void SetUp() override {
    CZorbOSTest::SetUp();
    // Cleared before the reset so a stream from an earlier test is never read.
    g_log = nullptr;
    Logger::resetForTest(&CapturingSetUp);
  }
  void TearDown() override {
    // The capturing logger is dropped before g_log is cleared and before the sandbox is torn down.
    Logger::resetForTest(nullptr);
    g_log = nullptr;
    CZorbOSTest::TearDown();
  }
  // Widens each byte to one char16_t, so only ASCII text converts faithfully.
  std::u16string U(const std::string& s) const { return std::u16string(s.begin(), s.end()); }
};

TEST_F(Paths, ColonToPosixMakesMissingFolders) {
  CString posix(u"unchanged");
  ASSERT_TRUE(CZorbOS::convertPath(C("Users/ann"), posix));
  EXPECT_EQ(Str(posix), sandbox.posix("Users/ann"));
  // A trailing separator is accepted and dropped from the result, and the missing folders along
  // the way are created.
  ASSERT_TRUE(CZorbOS::convertPathWithNoLog(C("new/deeper/"), posix));
  EXPECT_EQ(Str(posix), sandbox.posix("new/deeper"));
  EXPECT_TRUE(sandbox.isFolder("new/deeper"));
  // Names are found ignoring case and given as they are on disk.
  ASSERT_TRUE(CZorbOS::convertPath(C("USERS/Ann"), posix));
  EXPECT_EQ(Str(posix), sandbox.posix("Users/ann"));
  // An existing file converts as it is.
  sandbox.writeFile("pkg.yxp", "zip");
  ASSERT_TRUE(CZorbOS::convertPath(C("pkg.yxp"), posix));
  EXPECT_EQ(Str(posix), sandbox.posix("pkg.yxp"));
  EXPECT_EQ(sandbox.readFile("pkg.yxp"), "zip");
  EXPECT_TRUE(LoggedLines().empty());
}

TEST_F(Paths, ColonToPosixRefusals) {
  // Each refused path must leave the output text untouched.
  const std::u16string refused[] = {
      u"Nowhere:a",                   // unknown volume
      sandbox.colon("a") + u"::b",    // empty component
      sandbox.colon("a") + u":..:b",  // climbing out
      u":relative",
      u"",
  };
  for (const auto& path : refused) {
    CString posix(u"unchanged");
    EXPECT_FALSE(CZorbOS::convertPathWithNoLog(
        CString(path.c_str(), static_cast<uint32_t>(path.size())), posix));
    EXPECT_EQ(Str(posix), "unchanged");
  }
  // Refusals create nothing: the sandbox root still holds only its five standard folders.
  EXPECT_EQ(sandbox.list(""),
            (std::vector<std::string>{"Applications", "Library", "System", "Users", "tmp"}));

  CString posix;
  // The logging variant reports the unknown volume as one FATAL line.
  EXPECT_FALSE(CZorbOS::convertPath(CString(u"Nowhere:a"), posix));
  EXPECT_EQ(LoggedLines(),
            std::vector<std::string>{"[FATAL] T (MacPathConvert,187) -create directory failed"});
}

TEST_F(Paths, PosixToColon) {
  sandbox.writeFile("Users/ann/a:b.txt", "x");
  struct Case {
    std::string posix;
    std::u16string colon;
  } cases[] = {
      {sandbox.root(), u"Disk:"},
      {sandbox.root() + "/", u"Disk:"},
      {sandbox.posix("Users/ann/"), u"Disk:Users:ann"},
      {sandbox.posix("Users/ann/a:b.txt"), u"Disk:Users:ann:a/b.txt"},
      {sandbox.posix("users/ANN"), u"Disk:Users:ann"},                  // as on disk
      {sandbox.posix("Users/ann/new/x:y"), u"Disk:Users:ann:new:x/y"},  // missing parts
      {sandbox.posix("Users/ann/./new//more/"), u"Disk:Users:ann:new:more"},
      {sandbox.posix("Users/ann/../bob/new"), u"Disk:Users:bob:new"},
      {sandbox.posix("Users/ann/x &lt; y"), u"Disk:Users:ann:x < y"},
      {sandbox.posix("Users/ann/&quot;q&apos; &gt;"), u"Disk:Users:ann:\"q' >"},
      // Each entity is decoded once: encoded entity text stays text.
      {sandbox.posix("Users/ann/x &amp;lt; y"), u"Disk:Users:ann:x &lt; y"},
      {sandbox.posix("Users/ann/odd&amp;lt;name&amp;gt;.yxp"),
       u"Disk:Users:ann:odd&lt;name&gt;.yxp"},
      {sandbox.posix("Users/ann/&amp;amp;"), u"Disk:Users:ann:&amp;"},
      {sandbox.posix("Users/ann/a & b &lt"), u"Disk:Users:ann:a & b &lt"},
  };
  for (const auto& c : cases) {
    CString colon(u"unchanged");
    const std::u16string in = U(c.posix);
    // The u16string overload converts POSIX to colon form; true turns on error logging. A colon
    // inside a name becomes '/', e.g. a:b.txt gives a/b.txt, "." and empty components are dropped,
    // ".." steps back, and each entity is decoded once, so "&lt" without its semicolon stays as
    // typed.
    ASSERT_TRUE(CZorbOS::convertPath(in, colon, true)) << c.posix;
    EXPECT_EQ(std::u16string(colon.Get()), c.colon) << c.posix;
  }
  // Nothing was made on the way.
  EXPECT_FALSE(sandbox.exists("Users/ann/new"));
  EXPECT_FALSE(sandbox.exists("Users/bob"));
  EXPECT_TRUE(LoggedLines().empty());
}

TEST_F(Paths, PosixToColonRefusals) {
  CString colon(u"unchanged");
  // A relative path is refused and logged as two FATAL lines, the message and then the path.
  EXPECT_FALSE(CZorbOS::convertPath(U("relative/path"), colon, true));
  EXPECT_EQ(Str(colon), "unchanged");
  EXPECT_EQ(LoggedLines(), (std::vector<std::string>{
                               "[FATAL] T (MacPathConvert,90) -the source path is not correct:",
                               "[FATAL] T (MacPathConvert,91) -relative/path",
                           }));
  // Without logErrors nothing is written.
  EXPECT_FALSE(CZorbOS::convertPath(U(""), colon, false));
  // Still two lines: the refused empty path logged nothing.
  EXPECT_EQ(LoggedLines().size(), 2u);
  // Outside every volume, and climbing out of the sandbox.
  EXPECT_FALSE(CZorbOS::convertPath(U("/"), colon, true));
  EXPECT_FALSE(CZorbOS::convertPath(U(sandbox.root() + "/../../x"), colon, true));
  // A NUL inside the path, four code units with the NUL third, is refused rather than cut short.
  EXPECT_FALSE(CZorbOS::convertPath(std::u16string(u"/a\0b", 4), colon, true));
  EXPECT_EQ(Str(colon), "unchanged");
}

TEST_F(Paths, StartupVolumeRoot) {
  // A machine whose volume is mounted at "/".
  sandbox.config().volumes = {{"Disk", "/"}};
  sandbox.apply();
  CString colon;
  ASSERT_TRUE(CZorbOS::convertPath(U("/"), colon, true));
  EXPECT_EQ(Str(colon), "Disk:");
}

using Folder = CZorbOSTest;

TEST_F(Folder, ParentEmptinessAndCreation) {
  // A trailing colon adds no component, so "Disk:A:B:" and "Disk:A:B" share the parent "Disk:A"; a
  // bare volume or an empty path has an empty parent.
  struct Case {
    std::u16string path, parent;
  } cases[] = {
      {u"Disk:A:B:", u"Disk:A"},
      {u"Disk:A:B", u"Disk:A"},
      {u"Disk:", u""},
      {u"Disk", u""},
      {u"", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::u16string(CZorbFolder(c.path.c_str()).GetParentFolder().Get()), c.parent);

  CZorbFolder folder(C("one/two/three/"));
  EXPECT_TRUE(folder.IsEmpty());  // missing counts as empty
  ASSERT_TRUE(folder.Create());
  EXPECT_TRUE(sandbox.isFolder("one/two/three"));
  EXPECT_TRUE(folder.IsEmpty());
  sandbox.writeFile("one/two/three/f", "");
  EXPECT_FALSE(folder.IsEmpty());
  // Creating a folder that already exists succeeds again.
  EXPECT_TRUE(folder.Create());
  EXPECT_FALSE(CZorbFolder(u"Nowhere:x").Create());
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
