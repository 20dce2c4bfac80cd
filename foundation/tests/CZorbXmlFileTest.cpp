/*
 * Tests writing and reading XML documents through `TreeFile`, `CZorbXmlObject` and the static
 * encoders of `CZorbXmlFile`, using colon paths into a fresh temporary folder. They check the
 * exact bytes each encoding produces and that encoding text in parts matches encoding it whole.
 * They also cover how characters an encoding lacks are replaced, Load/Save round trips, Finder
 * type and creator, copies and clones, and the depth limit. Failed saves, whether injected, from a
 * bad target or from a too-deep tree, must return -1 and leave the old file, its permissions and
 * the folder unchanged.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "foundation/CZorbUnicodeConverter.h"
#include "foundation/CZorbXmlFile.h"
#include "platform/os/Catalog.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/FileRef.h"
#include "platform/os/TextEncodings.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeFile.h"

namespace {
namespace PLEXAR_UNITY_ID {

// Builds a string from a literal including embedded NULs, which a plain char pointer would stop
// at; sizeof counts the terminator, hence the minus one, so BYTES("a\0\xFF\r") has 4 bytes.
#define BYTES(literal) std::string(literal, sizeof(literal) - 1)

class XmlFileTest : public ::testing::Test {
 protected:
  // Save and Load take colon paths, so every POSIX path in the temporary folder is converted here,
  // and the converted value is taken without a check.
  std::u16string Colon(const std::string& posix) { return platform::posixToColon(posix).value(); }

  // Names in the folder other than the given ones (left-over temporaries).
  std::vector<std::string> Others(const std::string& keep) {
    std::vector<std::string> out;
    // Called after saves to prove no temporary file was left behind: an empty result means only
    // the kept name exists.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename() != keep) out.push_back(entry.path().filename().string());
    return out;
  }

  // Only the owner write bit counts; a file whose owner can read but not write is treated as
  // locked.
  static bool Locked(const std::string& posix) {
    return (std::filesystem::status(posix).permissions() & std::filesystem::perms::owner_write) ==
           std::filesystem::perms::none;
  }

  // A document root with one child and text that needs every encoding rule.
  static TreeFile Sample(uint32_t encoding) {
    // The accented attribute value gives a known byte in each encoding: C3 A9 in UTF-8, 8E in Mac
    // Roman, 00 E9 in UTF-16.
    TreeFile file;
    file.m_encoding = encoding;
    auto* root = new CZorbXmlObject(u"r");
    root->SetAttribute(u"a", u"\u00e9");
    root->m_children.push_back(new CZorbXmlObject(u"c"));
    file.m_children.push_back(root);
    return file;
  }

  TempDir dir;
};

TEST_F(XmlFileTest, SaveWritesTheMarkAndTheTextInTheEncoding) {
  // Expected output ends lines with CR, indents children with a tab and writes the empty child as
  // "<c />". UTF-8 starts with EF BB BF and UTF-16 big-endian with FE FF, while Mac Roman has no
  // mark. The UTF-16 case uses BYTES because of its NULs.
  struct Case {
    const char* name;
    uint32_t encoding;
    std::string bytes;
  } cases[] = {
      {"UTF-8", CZorbUnicodeConverter::kUTF8, "\xEF\xBB\xBF<r a=\"\xC3\xA9\">\r\t<c />\r</r>\r"},
      {"Mac Roman", platform::encoding::kMacRoman, "<r a=\"\x8E\">\r\t<c />\r</r>\r"},
      {"UTF-16", CZorbUnicodeConverter::kUTF16,
       BYTES(
           "\xFE\xFF\0<\0r\0 \0a\0=\0\"\0\xE9\0\"\0>\0\r\0\t\0<\0c\0 \0/\0>\0\r\0<\0/\0r\0>\0\r")},
  };
  for (const Case& c : cases) {
    TreeFile file = Sample(c.encoding);
    // The same path is reused, so each case also checks that a save fully overwrites the previous
    // case's longer or shorter file.
    const std::string posix = dir / "out.xml";
    ASSERT_EQ(file.Save(Colon(posix).c_str()), 0) << c.name;
    EXPECT_EQ(TempDir::read(posix), c.bytes) << c.name;
  }
}

// UTF-8 is written sized to the text: every width of character, a pair
// at the very end, and broken surrogates (given a substitute each) come out
// whole, neither cut nor padded.
TEST_F(XmlFileTest, UTF8TakesEachCharacterAtItsWidth) {
  struct Case {
    const char* what;
    std::u16string value;
    std::string bytes;
  } cases[] = {
      {"one to four bytes", u"a\u00e9\u65e5\U0001F600", "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"},
      {"a pair last", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"a lone high surrogate", u"x\xD83Dy", "x\xEF\xBF\xBDy"},
      {"a lone low surrogate", u"x\xDE00y", "x\xEF\xBF\xBDy"},
      {"a high one last", u"x\xD83D", "x\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    TreeFile file = Sample(CZorbUnicodeConverter::kUTF8);
    // Only the attribute changes, so the expected bytes are the fixed frame around the case's
    // bytes; each broken surrogate becomes EF BF BD, the UTF-8 form of U+FFFD.
    file.m_children.front()->SetAttribute(u"a", c.value.c_str());
    const std::string posix = dir / "utf8.xml";
    ASSERT_EQ(file.Save(Colon(posix).c_str()), 0) << c.what;
    EXPECT_EQ(TempDir::read(posix), "\xEF\xBB\xBF<r a=\"" + c.bytes + "\">\r\t<c />\r</r>\r")
        << c.what;
  }
}

// A text encoded a part at a time, each part appended, gives the bytes the
// whole gives, wherever the parts end outside a surrogate pair; they are
// written as given.
TEST_F(XmlFileTest, TextEncodedInPartsIsTheTextEncodedWhole) {
  // Mixes ASCII, a percent sign, CR LF, two- and three-byte characters, a valid pair (D83D DE00),
  // a lone high and a lone low surrogate, and a pair at the very end.
  const std::u16string text = u"a%\u00e9\r\n\u65e5\U0001F600x\xD83Dy\xDE00z\U0001F600";
  for (const uint32_t encoding :
       {static_cast<uint32_t>(CZorbUnicodeConverter::kUTF8), platform::encoding::kMacRoman}) {
    // Starting from "kept" proves AppendEncoded appends after existing bytes rather than replacing
    // them.
    std::string whole = "kept";
    ASSERT_TRUE(CZorbXmlFile::AppendEncoded(text.data(), static_cast<uint32_t>(text.size()),
                                            encoding, whole));
    const std::string posix = dir / "whole.txt";
    // The file must hold exactly what AppendEncoded appended, so with this last argument
    // WriteDocument adds no mark of its own.
    ASSERT_EQ(
        CZorbXmlFile::WriteDocument(Colon(posix).c_str(), CString(text.c_str()), encoding, false),
        0);
    EXPECT_EQ("kept" + TempDir::read(posix), whole) << encoding;
    // The cut runs from 0 to size inclusive, so an empty first or second part is covered too.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      // Not between the units of a pair.
      if (cut > 0 && cut < text.size() && text[cut - 1] == 0xD83D && text[cut] == 0xDE00) continue;
      std::string parts = "kept";
      ASSERT_TRUE(
          CZorbXmlFile::AppendEncoded(text.data(), static_cast<uint32_t>(cut), encoding, parts));
      ASSERT_TRUE(CZorbXmlFile::AppendEncoded(
          text.data() + cut, static_cast<uint32_t>(text.size() - cut), encoding, parts));
      EXPECT_EQ(parts, whole) << encoding << " cut at " << cut;
    }
  }
  std::string bytes = "kept";
  // An encoding with no writer makes AppendEncoded return false and leaves the target string
  // exactly as it was.
  EXPECT_FALSE(
      CZorbXmlFile::AppendEncoded(text.data(), static_cast<uint32_t>(text.size()), 0x7FFF, bytes));
  EXPECT_EQ(bytes, "kept");

  const std::string posix = dir / "bytes.txt";
  // The earlier text is longer, so the check also shows WriteBytes truncates rather than
  // overlaying, and writes NUL and FF bytes unchanged.
  TempDir::write(posix, "an earlier, longer text");
  ASSERT_EQ(CZorbXmlFile::WriteBytes(Colon(posix).c_str(), BYTES("a\0\xFF\r")), 0);
  EXPECT_EQ(TempDir::read(posix), BYTES("a\0\xFF\r"));
}

TEST_F(XmlFileTest, CharactersTheEncodingLacksDoNotCutTheText) {
  TreeFile file = Sample(platform::encoding::kMacRoman);
  // U+65E5 has no Mac Roman form and comes out as '?' while the characters around it survive.
  file.m_children.front()->SetAttribute(u"a", u"x\u65e5y");
  const std::string posix = dir / "sub.xml";
  ASSERT_EQ(file.Save(Colon(posix).c_str()), 0);
  EXPECT_EQ(TempDir::read(posix), "<r a=\"x?y\">\r\t<c />\r</r>\r");

  // An encoding nothing can write fails the save and leaves the file.
  TempDir::write(posix, "kept");
  file.m_encoding = 0x7FFF;
  EXPECT_EQ(file.Save(Colon(posix).c_str()), -1);
  EXPECT_EQ(TempDir::read(posix), "kept");
}

TEST_F(XmlFileTest, LoadAndSaveRoundTrip) {
  TreeFile file;
  const std::string source = std::string(PLEXAR_TESTDATA_DIR) + "/xml/menus.xml";
  // The source file's declaration and UTF-8 encoding are kept on the document and reused by Save.
  ASSERT_EQ(file.Load(Colon(source).c_str(), nullptr), 0);
  EXPECT_EQ(file.m_xmlDecl, u"<?xml version=\"1.0\" encoding=\"utf-8\"?>");
  EXPECT_EQ(file.m_encoding, CZorbUnicodeConverter::kUTF8);

  const std::string out = dir / "menus.xml";
  ASSERT_EQ(file.Save(Colon(out).c_str()), 0);
  // Output is compared with a separate expected file, since Save's formatting need not match the
  // source byte for byte.
  EXPECT_EQ(TempDir::read(out),
            TempDir::read(std::string(PLEXAR_TESTDATA_DIR) + "/xml/menus.expected.xml"));

  // What was written reads back into the same tree.
  TreeFile again;
  ASSERT_EQ(again.Load(Colon(out).c_str(), nullptr), 0);
  // The trees are compared through their BuildXml text rather than node by node.
  CString first, second;
  file.BuildXml(0, first);
  again.BuildXml(0, second);
  EXPECT_EQ(first, second);
}

TEST_F(XmlFileTest, SaveReplacesALockedFileAndKeepsItWritable) {
  const std::string posix = dir / "locked.xml";
  TempDir::write(posix, "old");
  // Only read bits remain, so the owner cannot write the file before the save.
  std::filesystem::permissions(
      posix, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  ASSERT_TRUE(Locked(posix));

  TreeFile file = Sample(platform::encoding::kMacRoman);
  ASSERT_EQ(file.Save(Colon(posix).c_str()), 0);
  EXPECT_EQ(TempDir::read(posix), "<r a=\"\x8E\">\r\t<c />\r</r>\r");
  // The saved file ends up writable, and no temporary copy remains beside it.
  EXPECT_FALSE(Locked(posix));
  EXPECT_EQ(Others("locked.xml"), std::vector<std::string>{});
}

TEST_F(XmlFileTest, InjectedFailureLeavesTheOriginal) {
  const std::string posix = dir / "host.xml";
  // Each file operation of a save fails once with ENOSPC, on both a writable and a locked
  // original.
  for (uint32_t op :
       {platform::kFsOpenWrite, platform::kFsWrite, platform::kFsSync, platform::kFsRename}) {
    for (bool locked : {false, true}) {
      TempDir::write(posix, "original bytes");
      std::filesystem::permissions(
          posix, locked ? std::filesystem::perms::owner_read
                        : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
      platform::FaultInjectingFileSystem fs;
      platform::FileSystemOverride use(fs);
      // Only the first call of the chosen operation fails; injectedFailures proves that fault was
      // actually reached.
      fs.failNth(1, ENOSPC, op);

      TreeFile file = Sample(CZorbUnicodeConverter::kUTF8);
      EXPECT_EQ(file.Save(Colon(posix).c_str()), -1) << op;
      EXPECT_EQ(fs.injectedFailures(), 1) << op;
      EXPECT_EQ(TempDir::read(posix), "original bytes") << op;
      EXPECT_EQ(Locked(posix), locked) << op;
      EXPECT_EQ(Others("host.xml"), std::vector<std::string>{}) << op;
      // Write permission is restored so the next iteration's TempDir::write can replace the file.
      std::filesystem::permissions(posix, std::filesystem::perms::owner_all);
    }
  }
}

TEST_F(XmlFileTest, NewFilesAreTextFiles) {
  const std::string posix = dir / "new.xml";
  TreeFile file = Sample(CZorbUnicodeConverter::kUTF8);
  ASSERT_EQ(file.Save(Colon(posix).c_str()), 0);
  // A new file gets type TEXT and creator ttxt.
  uint8_t info[platform::kFinderInfoSize];
  ASSERT_EQ(platform::readFinderInfo(posix, info), 0);
  EXPECT_EQ(platform::finderInfoType(info), 0x54455854u);     // 'TEXT'
  EXPECT_EQ(platform::finderInfoCreator(info), 0x74747874u);  // 'ttxt'

  // An existing file keeps its own type and creator.
  platform::setFinderInfoType(info, 0x584D4C20);  // 'XML '
  ASSERT_EQ(platform::writeFinderInfo(posix, info), 0);
  ASSERT_EQ(file.Save(Colon(posix).c_str()), 0);
  ASSERT_EQ(platform::readFinderInfo(posix, info), 0);
  EXPECT_EQ(platform::finderInfoType(info), 0x584D4C20u);
}

TEST_F(XmlFileTest, SaveRefusesWhatItCannotWrite) {
  TreeFile file = Sample(CZorbUnicodeConverter::kUTF8);
  // A null path, a missing folder, an unknown volume and a folder as target all return -1, and the
  // folder is left in place.
  EXPECT_EQ(file.Save(nullptr), -1);
  EXPECT_EQ(file.Save(Colon(dir / "no folder/x.xml").c_str()), -1);
  EXPECT_EQ(file.Save(u"NoSuchVolume:x.xml"), -1);
  std::filesystem::create_directory(dir / "sub");
  EXPECT_EQ(file.Save(Colon(dir / "sub").c_str()), -1);  // a folder
  EXPECT_TRUE(std::filesystem::is_directory(dir / "sub"));
}

TEST_F(XmlFileTest, SaveMatchesNamesAsTheFileLayerDoes) {
  std::filesystem::create_directory(dir / "Config");
  TempDir::write(dir / "Config/Menus.xml", "old");
  TreeFile file = Sample(platform::encoding::kMacRoman);
  // The name differs only in case from the existing file, and the save goes into that file without
  // creating a new "config" entry.
  ASSERT_EQ(file.Save(Colon(dir / "config/MENUS.XML").c_str()), 0);
  EXPECT_EQ(TempDir::read(dir / "Config/Menus.xml"), "<r a=\"\x8E\">\r\t<c />\r</r>\r");
  EXPECT_FALSE(TempDir::exists(dir / "config"));
}

TEST_F(XmlFileTest, NodesSaveInAnEncodingOfTheCaller) {
  CZorbXmlObject node(u"n");
  node.m_text = u"\u00e9";
  const std::string posix = dir / "n.xml";
  // A lone node is written with the caller's encoding and its mark, with the text inline and no
  // indent.
  ASSERT_EQ(node.Save(Colon(posix).c_str(), CZorbUnicodeConverter::kUTF8), 0);
  EXPECT_EQ(TempDir::read(posix), "\xEF\xBB\xBF<n>\xC3\xA9</n>\r");
  EXPECT_EQ(node.Save(nullptr, CZorbUnicodeConverter::kUTF8), -1);
}

TEST_F(XmlFileTest, CopiesKeepTheDeclarationAndEncoding) {
  TreeFile file = Sample(platform::encoding::kMacRoman);
  file.m_xmlDecl = u"<?xml version=\"1.0\"?>";
  // The copy holds its own children (different pointers) but the same declaration and encoding.
  TreeFile copy(file);
  EXPECT_EQ(copy.m_xmlDecl, u"<?xml version=\"1.0\"?>");
  EXPECT_EQ(copy.m_encoding, platform::encoding::kMacRoman);
  ASSERT_EQ(copy.m_children.size(), 1u);
  EXPECT_NE(copy.m_children.front(), file.m_children.front());

  // Cloned through the node's slot, a document becomes a plain node.
  CZorbXmlObject* clone = file.Clone();
  EXPECT_EQ(dynamic_cast<CZorbXmlFile*>(clone), nullptr);
  delete clone;
}

// Nests depth elements below parent.
void Nest(CZorbXmlObject& parent, int depth) {
  CZorbXmlObject* at = &parent;
  // Each new element goes under the previous one, so Nest(parent, 3) makes a chain of three below
  // parent.
  for (int i = 0; i < depth; ++i) {
    auto* child = new CZorbXmlObject(u"e");
    at->m_children.push_back(child);
    at = child;
  }
}

// A tree nested deeper than a document may be is never written: its text
// would grow with the square of its depth, and the readers would refuse it.
// Save then gives -1, leaves the file as it was and throws nothing.
TEST_F(XmlFileTest, TreesDeeperThanTheLimitAreNeverSaved) {
  const std::string posix = dir / "deep.xml";
  // One case is just past the limit and one is far past it; both must fail the same way.
  for (int depth : {CZorbXmlObject::kMaxDepth + 1, 50000}) {
    SCOPED_TRACE(depth);
    TempDir::write(posix, "original");
    TreeFile file;
    file.m_encoding = CZorbUnicodeConverter::kUTF8;
    Nest(file, depth);
    EXPECT_EQ(file.Save(Colon(posix).c_str()), -1);
    EXPECT_EQ(TempDir::read(posix), "original");
    // The first child with the tree below it is still too deep, so the node-level Save refuses it
    // too.
    EXPECT_EQ(file.m_children.front()->Save(Colon(posix).c_str(), CZorbUnicodeConverter::kUTF8),
              -1);
    EXPECT_EQ(TempDir::read(posix), "original");
    EXPECT_EQ(Others("deep.xml"), std::vector<std::string>{});
  }

  // At the limit it is written, and reads back.
  TreeFile file;
  file.m_encoding = CZorbUnicodeConverter::kUTF8;
  // The document itself does not count as a level: kMaxDepth nested elements save, and the reload
  // reports a depth of exactly kMaxDepth.
  Nest(file, CZorbXmlObject::kMaxDepth);
  ASSERT_EQ(file.Save(Colon(posix).c_str()), 0);
  TreeFile again;
  ASSERT_EQ(again.Load(Colon(posix).c_str(), nullptr), 0);
  EXPECT_TRUE(again.IsNestedDeeperThan(CZorbXmlObject::kMaxDepth - 1));
  EXPECT_FALSE(again.IsNestedDeeperThan(CZorbXmlObject::kMaxDepth));
  CZorbXmlObject node(u"n");
  // For a lone node the node itself counts, so kMaxDepth-1 levels below it make kMaxDepth in all,
  // which is allowed.
  Nest(node, CZorbXmlObject::kMaxDepth - 1);
  EXPECT_EQ(node.Save(Colon(posix).c_str(), CZorbUnicodeConverter::kUTF8), 0);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
