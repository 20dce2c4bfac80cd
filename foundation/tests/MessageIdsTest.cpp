#include "foundation/MessageIds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/AppGlobals.h"
#include "foundation/CStartupCLIParser.h"
#include "foundation/CString.h"
#include "testsupport/Layering.h"
#include "testsupport/SandboxMachine.h"

namespace {
namespace PLEXAR_UNITY_ID {

const char kStringsFile[] = PLEXAR_SOURCE_DIR "/resources/en.lproj/Localizable.strings";

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The ids the strings file gives a text, from its lines '"id" = "text";'.
std::set<unsigned int> idsOfTheStringsFile() {
  std::set<unsigned int> ids;
  std::istringstream lines(fileText(kStringsFile));
  for (std::string line; std::getline(lines, line);) {
    const size_t open = line.find_first_not_of(" \t");
    if (open == std::string::npos || line[open] != '"') continue;
    const size_t close = line.find('"', open + 1);
    const std::string id = line.substr(open + 1, close - open - 1);
    if (close == std::string::npos || id.empty() || id.size() > 6 ||
        id.find_first_not_of("0123456789") != std::string::npos)
      continue;
    if (line.find_first_not_of(" \t", close + 1) != line.find('=', close + 1)) continue;
    ids.insert(static_cast<unsigned int>(std::stoul(id)));
  }
  return ids;
}

// Whether the quote at i separates the digits of a number (1'000), rather
// than opening a character literal (u8'x').
bool inNumber(const std::string& text, size_t i) {
  size_t start = i;
  while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) ||
                       text[start - 1] == '\'' || text[start - 1] == '.'))
    --start;
  return start < i && std::isdigit(static_cast<unsigned char>(text[start]));
}

// Code as the compiler sees it: comments and the contents of string and
// character literals become blanks, lines stay where they are.
std::string withoutCommentsAndLiterals(const std::string& text) {
  std::string out = text;
  enum { kCode, kLine, kBlock, kString, kChar } state = kCode;
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (state) {
      case kCode:
        if (c == '/' && next == '/')
          state = kLine;
        else if (c == '/' && next == '*')
          state = kBlock;
        else if (c == '"')
          state = kString;
        else if (c == '\'' && !inNumber(text, i))
          state = kChar;
        else
          continue;
        out[i] = ' ';
        break;
      case kLine:
        if (c == '\n')
          state = kCode;
        else
          out[i] = ' ';
        break;
      case kBlock:
        if (c == '*' && next == '/') {
          out[i] = out[i + 1] = ' ';
          ++i;
          state = kCode;
        } else if (c != '\n') {
          out[i] = ' ';
        }
        break;
      case kString:
      case kChar:
        if (c == '\\') {
          out[i] = ' ';
          if (i + 1 < out.size()) out[++i] = ' ';
          break;
        }
        if ((state == kString && c == '"') || (state == kChar && c == '\'')) state = kCode;
        if (c != '\n') out[i] = ' ';
        break;
    }
  }
  return out;
}

// The decimal numbers of a line of code: runs of digits that are not part
// of a name, a hexadecimal or a floating-point number.
std::vector<std::string> numbersOf(const std::string& line) {
  auto word = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
  };
  std::vector<std::string> numbers;
  for (size_t i = 0; i < line.size();) {
    if (!word(line[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < line.size() && word(line[end])) ++end;
    const std::string token = line.substr(i, end - i);
    if (token.find_first_not_of("0123456789") == std::string::npos) numbers.push_back(token);
    i = end;
  }
  return numbers;
}

// The program's own strings file, read by the program's own reader from a
// sandboxed program folder; the table, gAppPath and the locale are put back
// afterwards.
class MessageIds : public testsupport::SandboxTest {
 protected:
  MessageIds()
      : m_savedPath(gAppPath), m_savedCode(CStartupCLIParser::getInstance()->getLocaleCode()) {
    const std::string bytes = fileText(kStringsFile);
    EXPECT_FALSE(bytes.empty()) << "the strings file could not be read";
    sandbox.writeFile("Applications/Plexar.app/Contents/Resources/en.lproj/Localizable.strings",
                      bytes);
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
  ASSERT_FALSE(msg::label::All().empty());
  for (const msg::Row& row : msg::label::All()) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.id));
    std::u16string value;
    EXPECT_TRUE(text(row.id, value)) << "no text in the strings file";
    EXPECT_EQ(value.find(u'%'), std::u16string::npos) << "a label takes no arguments";
  }
}

// One name per id and one id per name: a second name for a message is how
// two callers come to mean different texts by it. No id is both a message
// and a label.
TEST_F(MessageIds, EachIdAndNameOnce) {
  std::set<unsigned int> ids;
  for (const auto& list : {msg::All(), msg::label::All()}) {
    std::set<std::string> names;
    for (const msg::Row& row : list) {
      EXPECT_TRUE(ids.insert(row.id).second) << row.id;
      EXPECT_TRUE(names.insert(row.name).second) << row.name;
    }
  }
}

// Every text of the strings file has its name: a message, a label, or a
// line of the licence's range.
TEST(MessageIdList, NamesEveryIdOfTheStringsFile) {
  std::set<unsigned int> named;
  for (const auto& list : {msg::All(), msg::label::All()})
    for (const msg::Row& row : list) named.insert(row.id);
  const std::set<unsigned int> ids = idsOfTheStringsFile();
  ASSERT_GT(ids.size(), 100u) << "the strings file could not be read";
  for (unsigned int id : ids) {
    const bool licence = id >= msg::kLegalFirst && id <= msg::kLegalLast;
    EXPECT_TRUE(licence || named.count(id) != 0) << id << " has no name in MessageIds.h";
  }
}

// Outside MessageIds.h no source names a text by its number: every id is
// written through its name, so a search for the name finds every use. The
// numbers that also serve as sizes, open modes and waits (4096, 4097,
// 5000) can't be told from ids here and are left out.
TEST(MessageIdList, NoSourceNamesATextByItsNumber) {
  namespace fs = std::filesystem;
  std::set<unsigned int> ids = idsOfTheStringsFile();
  ASSERT_GT(ids.size(), 100u) << "the strings file could not be read";
  for (unsigned int common : {4096u, 4097u, 5000u}) ids.erase(common);
  std::vector<std::string> found;
  int files = 0;
  for (const auto& [library, uses] : testsupport::projectLayers()) {
    (void)uses;
    const fs::path root = fs::path(PLEXAR_SOURCE_DIR) / library;
    if (!fs::is_directory(root)) continue;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
      const std::string name = it->path().filename().string();
      if (it->is_directory() && (name == "tests" || name == "fuzz")) {
        it.disable_recursion_pending();
        continue;
      }
      const std::string ext = it->path().extension().string();
      if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string relative = fs::relative(it->path(), PLEXAR_SOURCE_DIR).string();
      if (relative.starts_with("foundation/MessageIds.")) continue;
      ++files;
      std::istringstream lines(withoutCommentsAndLiterals(fileText(it->path())));
      int number = 0;
      for (std::string line; std::getline(lines, line);) {
        ++number;
        for (const std::string& digits : numbersOf(line))
          if (digits.size() <= 6 && ids.count(static_cast<unsigned int>(std::stoul(digits))) != 0)
            found.push_back(relative + ":" + std::to_string(number) + ": " + digits);
      }
    }
  }
  EXPECT_GT(files, 100);
  std::string text;
  for (const std::string& f : found) text += f + "\n";
  EXPECT_TRUE(found.empty()) << text;
}

// The scan sees through comments and literals, and finds the numbers that
// stand alone.
TEST(MessageIdList, TheScanSkipsCommentsAndLiterals) {
  EXPECT_EQ(withoutCommentsAndLiterals("f(4046); // 4047\n"), "f(4046);        \n");
  EXPECT_EQ(withoutCommentsAndLiterals("/* 4048\n */ g(u\"4049\\\"\", u8'\\'', 1'000);"),
            "       \n    g(u        , u8    , 1'000);");
  EXPECT_EQ(numbersOf("f(4046, x4047, 0x4048, 4.049, 4050u, -4051)"),
            (std::vector<std::string>{"4046", "4051"}));
}

// The licence is every text of its range, shown in order.
TEST_F(MessageIds, TheLicenceRangeHasNoGap) {
  static_assert(msg::kLegalFirst < msg::kLegalLast);
  for (unsigned int id = msg::kLegalFirst; id <= msg::kLegalLast; ++id) {
    std::u16string value;
    EXPECT_TRUE(text(id, value)) << id;
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
