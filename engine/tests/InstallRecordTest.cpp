// The install record's form: what is written is read back as it was, in
// the bytes other versions read, and damage gives no record.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/InstallRecord.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbTypedVector.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "testsupport/LogCapture.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/ScopedStrings.h"
#include "transaction/CZorbInstallTransaction.h"

namespace {
namespace PLEXAR_UNITY_ID {

class InstallRecordFile : public testsupport::SandboxTest {
 protected:
  void SetUp() override {
    Logger::resetForTest(testsupport::LogToString);
    sandbox.makeFolder("work/store");
  }
  void TearDown() override {
    Logger::finalize();
    Logger::resetForTest(nullptr);
    testsupport::CapturedLogStream() = nullptr;
  }
  CString C(const std::string& relative) const { return CString(sandbox.colon(relative).c_str()); }

  CZorbInstallTransaction transaction;
};

// The record gives back every path as written, whatever it holds (the
// escape character, line ends, blanks, other scripts), with its stamps,
// kept host files (and the other extension whose file a copy holds) and
// chosen folders; line ends another system wrote are
// line ends too; a damaged line or a missing header gives no record.
TEST_F(InstallRecordFile, TheInstallRecordReadsBackWhatWasWritten) {
  InstalledItems items;
  const CString odd[] = {C("Users/ann/Site/100%.htm"), CString(u"Disk:a\r\nb:c %25 d"),
                         CString(u"Disk:\u00c9t\u00e9:\u65e5\u672c.js"), CString(u"Disk:x"),
                         // Units to escape where runs of eight begin and end.
                         CString(u"Disk:abc%bcdefg\n0123456789%")};
  for (const CString& path : odd) items.m_files.push_back(path);
  items.m_folders.push_back(CString(u"Disk:f%0A"));
  items.m_replaced.push_back({CString(u"Disk:host:menu.xml"), CString(u"7"), CString()});
  // A copy of another extension's file names that one's record.
  items.m_replaced.push_back({CString(u"Disk:host:tool 100%.htm"), CString(u"8"),
                              CString(u"Other 2.Lumen 11.kxi_written")});
  items.m_chosenFolders.push_back(CString(u"Disk:chosen\rfolder"));
  items.m_stamps.push_back({odd[1], {12, -3600, 999999999}});
  items.m_stamps.push_back({odd[2], {0, 1700000000, 0}});
  const CString record = C("work/store/Odd.Lumen 11.kxi_written");
  {
    CZorbInstallTransaction::Scope scope(transaction);
    ASSERT_EQ(InstallRecord::Write(transaction, record, items), 0);
    scope.Commit(CZorbInstallTransaction::Order::kFirstToLast);
  }
  auto same = [](const InstalledItems& a, const InstalledItems& b) {
    EXPECT_EQ(a.m_files, b.m_files);
    EXPECT_EQ(a.m_folders, b.m_folders);
    EXPECT_EQ(a.m_chosenFolders, b.m_chosenFolders);
    ASSERT_EQ(a.m_replaced.size(), b.m_replaced.size());
    for (size_t i = 0; i < a.m_replaced.size(); ++i) {
      EXPECT_EQ(a.m_replaced[i].m_path, b.m_replaced[i].m_path);
      EXPECT_EQ(a.m_replaced[i].m_saved, b.m_replaced[i].m_saved);
      EXPECT_EQ(a.m_replaced[i].m_owner, b.m_replaced[i].m_owner);
    }
    ASSERT_EQ(a.m_stamps.size(), b.m_stamps.size());
    for (size_t i = 0; i < a.m_stamps.size(); ++i) {
      EXPECT_EQ(a.m_stamps[i].m_path, b.m_stamps[i].m_path);
      EXPECT_TRUE(a.m_stamps[i].m_stamp == b.m_stamps[i].m_stamp);
    }
  };
  InstalledItems read;
  ASSERT_TRUE(InstallRecord::Read(record, read));
  same(read, items);

  const std::string written = sandbox.readFile("work/store/Odd.Lumen 11.kxi_written");
  // Stored records are read by other versions too: the bytes stay as they are.
  const std::string lines =
      "F Disk:a%0D%0Ab:c %2525 d\n"
      "F Disk:\xC3\x89t\xC3\xA9:\xE6\x97\xA5\xE6\x9C\xAC.js\n"
      "F Disk:x\n"
      "F Disk:abc%25bcdefg%0A0123456789%25\n"
      "D Disk:f%250A\n"
      "R 7 Disk:host:menu.xml\n"
      "R 8 Disk:host:tool 100%25.htm\n"
      "O 8 Other 2.Lumen 11.kxi_written\n"
      "C Disk:chosen%0Dfolder\n"
      "S 12 -3600 999999999 Disk:a%0D%0Ab:c %2525 d\n"
      "S 0 1700000000 0 Disk:\xC3\x89t\xC3\xA9:\xE6\x97\xA5\xE6\x9C\xAC.js\n";
  EXPECT_EQ(written.rfind("PlexarInstallRecord 1\nF ", 0), 0u);
  ASSERT_GE(written.size(), lines.size());
  EXPECT_EQ(written.substr(written.size() - lines.size()), lines);
  EXPECT_NE(written.find("100%25.htm\n" + lines.substr(0, 2)), std::string::npos);
  std::string crlf;
  for (const char c : written) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  sandbox.writeFile("work/store/Odd.Lumen 11.kxi_written", crlf);
  ASSERT_TRUE(InstallRecord::Read(record, read));
  same(read, items);

  // Taken as no record, or refused saying why where the caller asks.
  const testsupport::ScopedStrings strings{{}, {}, {4500}};
  const std::string shown = sandbox.posix("work/store/Odd.Lumen 11.kxi_written");
  const std::string next = std::to_string(std::count(written.begin(), written.end(), '\n') + 1);
  const struct {
    std::string bytes;
    std::string why;
  } damaged[] = {
      {written + "F Disk:a%ZZ\n", "its line " + next + " is damaged"},
      {written + "F Disk:a%00\n", "its line " + next + " is damaged"},
      {written + "F Disk:a%2\n", "its line " + next + " is damaged"},
      {written + "\n\nF \n", "its line " + std::to_string(std::stoi(next) + 2) + " is damaged"},
      {written.substr(written.find('\n') + 1), "it does not begin as an install record does"},
  };
  for (const auto& bad : damaged) {
    sandbox.writeFile("work/store/Odd.Lumen 11.kxi_written", bad.bytes);
    EXPECT_FALSE(InstallRecord::Read(record, read)) << bad.bytes;
    EXPECT_TRUE(read.m_files.empty());
    CString refusal;
    EXPECT_EQ(InstallRecord::ReadShared(record, &refusal), nullptr);
    EXPECT_EQ(refusal, CString());
    EXPECT_EQ(InstallRecord::ReadShared(record, &refusal, InstallRecord::Unreadable::kRefused),
              nullptr);
    EXPECT_EQ(refusal, CString(FromUtf8("4500[" + shown + "|" + bad.why + "]")));
  }
  // Something else standing in its place is no record either.
  sandbox.makeFolder("work/store/Folder.Lumen 11.kxi_written");
  CString refusal;
  EXPECT_EQ(InstallRecord::ReadShared(C("work/store/Folder.Lumen 11.kxi_written"), &refusal,
                                      InstallRecord::Unreadable::kRefused),
            nullptr);
  EXPECT_EQ(refusal,
            CString(FromUtf8("4500[" + sandbox.posix("work/store/Folder.Lumen 11.kxi_written") +
                             "|it is no plain file]")));
  // Nothing there is no record, and nothing to refuse.
  EXPECT_EQ(InstallRecord::ReadShared(C("work/store/Gone.Lumen 11.kxi_written"), &refusal,
                                      InstallRecord::Unreadable::kRefused),
            nullptr);
  EXPECT_EQ(refusal, CString());
}

// A record is read as its whole text decoded would read, a line at a
// time: whatever its mark, bytes that begin no character are passed over
// where they stand (a line of nothing else is an empty one), and a damaged
// line is told by its line on disk.
TEST_F(InstallRecordFile, ARecordReadsAsItsWholeTextDecodedWouldRead) {
  auto utf16 = [](const std::u16string& text, bool little) {
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : text) {
      const char high = static_cast<char>(unit >> 8);
      const char low = static_cast<char>(unit & 0xFF);
      bytes += little ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
  };
  const std::u16string text = u"PlexarInstallRecord 1\nF Disk:\u00e9\U0001F600\n\nF Disk:b%25\n";
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::u16string> files;
    std::string why;  // "" where it reads
  } cases[] = {
      {"a mark of UTF-8", "\xEF\xBB\xBFPlexarInstallRecord 1\nF Disk:a\n", {u"Disk:a"}, ""},
      {"a byte that begins nothing inside a path",
       "PlexarInstallRecord 1\nF Disk:a\xFF"
       "b\n",
       {u"Disk:ab"},
       ""},
      {"a character cut off by its line's end",
       "PlexarInstallRecord 1\nF Disk:c\xE2\x82\nF Disk:d\n",
       {u"Disk:c", u"Disk:d"},
       ""},
      {"a character cut off by the record's end",
       "PlexarInstallRecord 1\nF Disk:e\xE2",
       {u"Disk:e"},
       ""},
      {"line ends of CR alone",
       "PlexarInstallRecord 1\rF Disk:a\rF Disk:b\r",
       {u"Disk:a", u"Disk:b"},
       ""},
      {"a line of bytes that begin nothing, then a damaged one",
       "PlexarInstallRecord 1\nF Disk:a\n\xFF\xFF\nF Disk:%ZZ\n",
       {},
       "its line 4 is damaged"},
      {"a header of bytes that begin nothing",
       "\xFF\xFF\nPlexarInstallRecord 1\nF Disk:a\n",
       {u"Disk:a"},
       ""},
      {"UTF-16 with its mark, little-endian",
       utf16(text, true),
       {u"Disk:\u00e9\U0001F600", u"Disk:b%"},
       ""},
      {"UTF-16 with its mark, big-endian",
       utf16(text, false),
       {u"Disk:\u00e9\U0001F600", u"Disk:b%"},
       ""},
      {"UTF-16 with a damaged line", utf16(text + u"\nF \n", true), {}, "its line 6 is damaged"},
  };
  const testsupport::ScopedStrings strings{{}, {}, {4500}};
  const CString record = C("work/store/Marked.Lumen 11.kxi_written");
  const std::string shown = sandbox.posix("work/store/Marked.Lumen 11.kxi_written");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sandbox.writeFile("work/store/Marked.Lumen 11.kxi_written", c.bytes);
    InstalledItems read;
    ASSERT_EQ(InstallRecord::Read(record, read), c.why.empty());
    std::vector<std::u16string> files;
    for (size_t i = 0; i < read.m_files.size(); ++i) files.push_back(ToU16(read.m_files[i]));
    EXPECT_EQ(files, c.files);
    CString refusal;
    (void)InstallRecord::ReadShared(record, &refusal, InstallRecord::Unreadable::kRefused);
    EXPECT_EQ(refusal,
              c.why.empty() ? CString() : CString(FromUtf8("4500[" + shown + "|" + c.why + "]")));
  }
}

// A stamp that can't be read is passed over, the rest of the record kept:
// each stamp keeps its own path, escapes undone, beside the others.
TEST_F(InstallRecordFile, AStampThatCantBeReadIsPassedOver) {
  sandbox.writeFile("work/store/Stamps.Lumen 11.kxi_written",
                    "PlexarInstallRecord 1\n"
                    "S 5 -7 9 Disk:a %25 b\n"
                    "S x 1 2 Disk:bad\n"
                    "S 1 2 1000000000 Disk:nanoseconds\n"
                    "S 1 2 3\n"
                    "F Disk:f\n"
                    "S 1 2 3 Disk:\xC3\xA9\n");
  InstalledItems read;
  ASSERT_TRUE(InstallRecord::Read(C("work/store/Stamps.Lumen 11.kxi_written"), read));
  ASSERT_EQ(read.m_files.size(), 1u);
  EXPECT_EQ(read.m_files[0], CString(u"Disk:f"));
  ASSERT_EQ(read.m_stamps.size(), 2u);
  EXPECT_EQ(read.m_stamps[0].m_path, CString(u"Disk:a % b"));
  EXPECT_TRUE(read.m_stamps[0].m_stamp == (CZorbOS::FileStamp{5, -7, 9}));
  EXPECT_EQ(read.m_stamps[1].m_path, CString(u"Disk:\u00e9"));
  EXPECT_TRUE(read.m_stamps[1].m_stamp == (CZorbOS::FileStamp{1, 2, 3}));
}

// A record of many files is written a few lines at a time: lines in other
// scripts, and characters outside the basic plane, come out whole wherever
// a part ends, and the stamps of the install's files, which point at its
// list, come before the stamps the record holds.
TEST_F(InstallRecordFile, ALongRecordIsWrittenWholeAndInOrder) {
  InstalledItems items;
  std::string expected = "PlexarInstallRecord 1\n";
  std::string stampLines;
  constexpr int kFiles = 1500;
  items.m_files.reserve(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    const std::u16string number(u"0123456789" + i % 10, 1);
    // A pair of surrogates, a three-byte and a two-byte character.
    items.m_files.push_back(CString(
        (u"Disk:d\u00e9:\U0001F600 \u65e5" + number + u"%" + std::u16string(i % 7, u'x') + u".js")
            .c_str()));
    const std::string name = "Disk:d\xC3\xA9:\xF0\x9F\x98\x80 \xE6\x97\xA5" +
                             std::to_string(i % 10) + "%25" + std::string(i % 7, 'x') + ".js";
    expected += "F " + name + "\n";
    stampLines += "S " + std::to_string(i) + " 1700000000 " + std::to_string(i) + " " + name + "\n";
  }
  std::vector<InstallRecord::StampedFile> stamps;
  for (int i = 0; i < kFiles; ++i)
    stamps.push_back({items.m_files.View(static_cast<size_t>(i)),
                      {static_cast<uint64_t>(i), 1700000000, static_cast<int32_t>(i)}});
  items.m_stamps.push_back({CString(u"Disk:store:T.kxi"), {5, 1, 0}});
  expected += stampLines + "S 5 1 0 Disk:store:T.kxi\n";
  const CString record = C("work/store/Long.Lumen 11.kxi_written");
  {
    CZorbInstallTransaction::Scope scope(transaction);
    ASSERT_EQ(InstallRecord::Write(transaction, record, items, stamps), 0);
    scope.Commit(CZorbInstallTransaction::Order::kFirstToLast);
  }
  // Larger than a part many times over.
  ASSERT_GT(expected.size(), 100000u);
  EXPECT_EQ(sandbox.readFile("work/store/Long.Lumen 11.kxi_written"), expected);
  InstalledItems read;
  ASSERT_TRUE(InstallRecord::Read(record, read));
  EXPECT_EQ(read.m_files, items.m_files);
  ASSERT_EQ(read.m_stamps.size(), static_cast<size_t>(kFiles) + 1);
  EXPECT_EQ(read.m_stamps[7].m_path, items.m_files[7]);
  EXPECT_TRUE(read.m_stamps[7].m_stamp == (CZorbOS::FileStamp{7, 1700000000, 7}));
}

// The install's files are stamped from what the copies knew where they
// knew it, from a look at the file otherwise; a file that is gone gets
// none, and the extra file comes last.
TEST_F(InstallRecordFile, InstalledFilesAreStampedFromWhatIsKnownOrALook) {
  sandbox.writeFile("Users/ann/Site/known.htm", "12345");
  sandbox.writeFile("Users/ann/Site/looked.htm", "123");
  sandbox.writeFile("Users/ann/Site/extra.kxi", "1234567");
  PathStore files;
  files.push_back(C("Users/ann/Site/known.htm"));
  files.push_back(C("Users/ann/Site/gone.htm"));
  files.push_back(C("Users/ann/Site/looked.htm"));
  const CString extra = C("Users/ann/Site/extra.kxi");
  InstallRecord::StampsByPath known;
  // Known by a path built apart from the list's: found by its units.
  known.emplace(std::u16string(C("Users/ann/Site/known.htm").Get()), CZorbOS::FileStamp{99, 42, 7});
  const std::vector<InstallRecord::StampedFile> stamps =
      InstallRecord::StampFiles(files, &extra, &known);
  ASSERT_EQ(stamps.size(), 3u);
  EXPECT_EQ(stamps[0].m_path, files.View(0));
  EXPECT_TRUE(stamps[0].m_stamp == (CZorbOS::FileStamp{99, 42, 7}));
  EXPECT_EQ(stamps[1].m_path, files.View(2));
  EXPECT_EQ(stamps[1].m_stamp.size, 3u);
  EXPECT_EQ(stamps[2].m_path, U16View(extra));
  EXPECT_EQ(stamps[2].m_stamp.size, 7u);
  EXPECT_EQ(InstallRecord::StampFiles(files, nullptr, nullptr).size(), 2u);
}

// A record's name: the description's without its extension (and a final
// dot), then the product's, whose ":" would lead out of the store.
TEST(InstallRecordPath, NamesTheRecordInTheStoreAfterDescriptionAndProduct) {
  struct Case {
    const char16_t* store;
    const char16_t* description;
    const char16_t* product;
    const char16_t* path;
  };
  const Case cases[] = {
      {u"Disk:store:", u"Tool.kxi", u"Lumen 11", u"Disk:store:Tool.Lumen 11.kxi_written"},
      {u"Disk:store", u"Tool.kxi", u"Lumen 11", u"Disk:store:Tool.Lumen 11.kxi_written"},
      {u"Disk:store:", u"Tool..kxi", u"Lumen", u"Disk:store:Tool.Lumen.kxi_written"},
      {u"Disk:store:", u"Tool.kxi", u"Host:10", u"Disk:store:Tool.Host_10.kxi_written"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InstallRecord::PathIn(CString(c.store), CString(c.description), CString(c.product)),
              CString(c.path))
        << testsupport::NarrowAscii(CString(c.description));
}

// A file is unchanged only while it has the stamp the record kept; without
// a stamp, or without the file, nothing is known.
TEST_F(InstallRecordFile, AFileIsChangedOnlyWhenItsStampDiffers) {
  sandbox.writeFile("Users/ann/a.htm", "12345");
  const CString path = C("Users/ann/a.htm");
  CZorbOS::FileStamp now;
  ASSERT_TRUE(CZorbOS::GetFileStamp(path, now));
  CZorbOS::FileStamp other = now;
  other.size += 1;
  EXPECT_EQ(InstallRecord::ChangeSince(&now, path), InstallRecord::FileChange::kUnchanged);
  EXPECT_EQ(InstallRecord::ChangeSince(&other, path), InstallRecord::FileChange::kChanged);
  EXPECT_EQ(InstallRecord::ChangeSince(nullptr, path), InstallRecord::FileChange::kUnknown);
  EXPECT_EQ(InstallRecord::ChangeSince(&now, C("Users/ann/gone.htm")),
            InstallRecord::FileChange::kUnknown);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
