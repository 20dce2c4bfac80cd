#include "foundation/MessageIds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "foundation/AppGlobals.h"
#include "foundation/CStartupCLIParser.h"
#include "foundation/CString.h"
#include "testsupport/SandboxMachine.h"

namespace {

// The program's own strings file, read by the program's own reader from a
// sandboxed program folder; the table, gAppPath and the locale are put back
// afterwards.
class MessageIds : public testsupport::SandboxTest {
 protected:
  MessageIds()
      : m_savedPath(gAppPath), m_savedCode(CStartupCLIParser::getInstance()->getLocaleCode()) {
    std::ifstream in(PLEXAR_SOURCE_DIR "/resources/en.lproj/Localizable.strings", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << "the strings file could not be read";
    sandbox.writeFile("Applications/Plexar.app/Contents/Resources/en.lproj/Localizable.strings",
                      bytes.str());
    CString::g_DataMap.clear();
    gAppPath = sandbox.appFolder();
    CStartupCLIParser::getInstance()->setLocaleCode(CString(u"en_US"));
    CString::processStringDataMap();
  }
  ~MessageIds() override {
    CString::g_DataMap.clear();
    gAppPath = m_savedPath;
    CStartupCLIParser::getInstance()->setLocaleCode(m_savedCode);
  }

  // The text of an id; false when the file has none.
  static bool text(unsigned int id, std::u16string& out) {
    CString s;
    if (!s.LoadString(id)) return false;
    out.assign(s.Get(), static_cast<size_t>(s.GetLength()));
    return true;
  }

 private:
  std::string m_savedPath;
  CString m_savedCode;
};

// Each row names its text, and the text takes as many texts as the row
// says: every "%" of it is one "%s".
TEST_F(MessageIds, EveryIdHasItsTextWithItsNumberOfArguments) {
  ASSERT_FALSE(msg::All().empty());
  for (const msg::Row& row : msg::All()) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.id));
    std::u16string value;
    if (!text(row.id, value)) {
      ADD_FAILURE() << "no text in the strings file";
      continue;
    }
    int percents = 0, arguments = 0;
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] != u'%') continue;
      ++percents;
      if (i + 1 < value.size() && value[i + 1] == u's') ++arguments;
    }
    EXPECT_EQ(percents, arguments) << "a conversion other than %s";
    EXPECT_EQ(arguments, row.texts);
  }
}

// One name per id and one id per name: a second name for a message is how
// two callers come to mean different texts by it.
TEST_F(MessageIds, EachIdAndNameOnce) {
  std::set<unsigned int> ids;
  std::set<std::string> names;
  for (const msg::Row& row : msg::All()) {
    EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
  }
}

// The licence is every text of its range, shown in order.
TEST_F(MessageIds, TheLicenceRangeHasNoGap) {
  static_assert(msg::kLegalFirst < msg::kLegalLast);
  for (unsigned int id = msg::kLegalFirst; id <= msg::kLegalLast; ++id) {
    std::u16string value;
    EXPECT_TRUE(text(id, value)) << id;
  }
}

}  // namespace
