// The form of a host file (its first line end, its mark, whether its last
// line ends) is read from its head and its last unit, in pieces: a line
// end that stands far in, or across the end of a piece, counts as in a file
// read whole.

#include <gtest/gtest.h>

#include <string>

#include "config/HostFileForm.h"
#include "config/tests/ConfigTestFiles.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using configtest::Colon;

// The file's text in UTF-16LE after a mark, one unit for each byte.
std::string Utf16WithMark(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (char ch : text) {
    out += ch;
    out += '\0';
  }
  return out;
}

TEST(HostFileFormTest, LineEndsAndTheLastUnitCountWhereverTheyStandInTheFile) {
  // Pieces are read 65,536 bytes at a time.
  const std::string::size_type piece = 65536;
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string lineEnd;
    bool finalLineEnd;
    bool mark;
  };
  const std::string line(piece - 1, 'x');
  const Case cases[] = {
      {"CR LF across the end of the first piece", line + "\r\n<a/>\r\n", u"\r\n", true, false},
      {"CR alone at the end of the first piece", line + "\r<a/>\r", u"\r", true, false},
      {"CR as the file's last byte", line + "\r", u"\r", true, false},
      {"LF far in, no final line end", std::string(3 * piece + 7, 'y') + "\n<a/>", u"\n", false,
       false},
      {"no line end in a long file", std::string(2 * piece + 3, 'z'), u"\r", false, false},
      {"UTF-16 CR LF across the end of a piece",
       Utf16WithMark(std::string(piece / 2 - 2, 'u') + "\r\n<a/>\n"), u"\r\n", true, true},
      {"UTF-16 with a stray last byte, last whole unit a line end",
       Utf16WithMark(std::string(piece, 'v') + "\n") + "\x01", u"\n", true, true},
      {"a short file", "<a/>\n<b/>", u"\n", false, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir::write(dir / "Host.xml", c.bytes);
    HostFileForm form;
    ASSERT_TRUE(form.Read(Colon(dir / "Host.xml").c_str()));
    EXPECT_EQ(form.m_lineEnd, c.lineEnd);
    EXPECT_EQ(form.m_finalLineEnd, c.finalLineEnd);
    EXPECT_EQ(form.m_mark, c.mark);
  }
}

TEST(HostFileFormTest, AFileThatCannotBeReadGivesTheDefaultForm) {
  TempDir dir;
  HostFileForm form;
  form.m_lineEnd = u"\n";
  form.m_mark = false;
  EXPECT_FALSE(form.Read(Colon(dir / "Missing.xml").c_str()));
  EXPECT_EQ(form.m_lineEnd, u"\r");
  EXPECT_TRUE(form.m_mark);
  EXPECT_TRUE(form.m_finalLineEnd);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
