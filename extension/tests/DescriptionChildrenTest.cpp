/*
 * Tests the child elements of an extension description: file entries, the files container, update
 * info, products, tokens and signatures. Each setter is fed table rows and checked on three
 * things: its return, the code it stores and its refusal message. Those messages are formatted
 * from texts that exttest::StringTable installs, so the pipe-separated arguments show their order.
 * The writer test calls BuildXml on each node at a given indentation level and compares the
 * appended line exactly. The last test checks that Clone and assignment of the files container
 * give copies that outlive the source.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "extension/CZorbExtensionFile.h"
#include "extension/CZorbExtensionFiles.h"
#include "extension/CZorbExtensionProduct.h"
#include "extension/CZorbExtensionSignInfo.h"
#include "extension/CZorbExtensionToken.h"
#include "extension/CZorbExtensionUpdateInfo.h"
#include "extension/tests/ExtensionTestSupport.h"

namespace {
namespace PLEXAR_UNITY_ID {

using exttest::U;

// One row of the file-type table: the word given to the setters, the code both must store and
// whether they accept it.
struct FileTypeCase {
  std::u16string text;
  int32_t code;
  bool accepted;
};

// Matching ignores case, so "Ordinary" and "PLUGIN" are accepted, but not extra characters. A
// hyphen, a trailing space or an empty word is refused and stores -1.
const std::vector<FileTypeCase> kFileTypes = {
    {u"wbxs", 2, true},      {u"Ordinary", 1, true},    {u"PLUGIN", 4, true},
    {u"plug-in", -1, false}, {u"ordinary ", -1, false}, {u"", -1, false},
};

TEST(DescriptionChildren, FileTypeSettersMapTheWordsAndExplainRefusals) {
  // The table must exist during every setter call, because the refusal messages are formatted from
  // its texts inside the call.
  exttest::StringTable strings;
  for (const FileTypeCase& c : kFileTypes) {
    // SCOPED_TRACE takes a narrow string; the words are ASCII, so narrowing each char16_t keeps
    // them readable in failure output.
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    CZorbExtensionFile file;
    CString message;
    EXPECT_EQ(file.SetFileType(CString(c.text.c_str()), message), c.accepted);
    EXPECT_EQ(file.m_fileType, c.code);
    // With the installed text "invalid %s|%s|%s|%s", refusing "plug-in" gives "invalid
    // file-type|file|plug-in|wbxs,ordinary,plugin": attribute, element, the word given, then the
    // accepted words.
    EXPECT_EQ(U(message),
              c.accepted ? u"" : u"invalid file-type|file|" + c.text + u"|wbxs,ordinary,plugin");

    CZorbExtensionFiles files;
    // The message is reused, so it is emptied to check that the container's setter leaves it empty
    // on success.
    message.Empty();
    EXPECT_EQ(files.SetDefaultType(CString(c.text.c_str()), message), c.accepted);
    EXPECT_EQ(files.m_defaultFileType, c.code);
    // The flag is set for refused words too, so it records only that the attribute was present.
    EXPECT_TRUE(files.m_defaultTypeGiven);
    EXPECT_EQ(
        U(message),
        c.accepted ? u"" : u"invalid default-file-type|files|" + c.text + u"|wbxs,ordinary,plugin");
  }
}

TEST(DescriptionChildren, UpdateSettersAcceptOnlyDirectLinksToWebAddresses) {
  exttest::StringTable strings;
  struct MethodCase {
    std::u16string text;
    int32_t code;
    std::u16string message;
  };
  // The method is matched without regard to case, and only "directlink" is accepted. "webservice"
  // is refused and stores -1, although the writer test below writes method 2 as "webservice".
  for (const MethodCase& c : std::vector<MethodCase>{
           {u"directlink", 1, u""},
           {u"DirectLink", 1, u""},
           {u"webservice", -1, u"invalid method|update|webservice|directlink"},
           {u"", -1, u"invalid method|update||directlink"},
       }) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    CZorbExtensionUpdateInfo update;
    CString message;
    EXPECT_EQ(update.SetUpdateMethod(CString(c.text.c_str()), message), c.code == 1);
    EXPECT_EQ(update.m_method, c.code);
    EXPECT_EQ(U(message), c.message);
  }

  struct UrlCase {
    std::u16string url;
    std::u16string message;  // empty when accepted
  };
  for (const UrlCase& c : std::vector<UrlCase>{
           {u"http://example.com/x", u""},
           {u"HTTPS://a", u""},
           {u"http://", u"not a url url|update"},
           {u"https://", u"not a url url|update"},
           {u"ftp://example.com", u"not a url url|update"},
           {u" http://example.com", u"not a url url|update"},
           {u"", u"empty url"},
       }) {
    SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
    CZorbExtensionUpdateInfo update;
    CString message;
    EXPECT_EQ(update.SetURL(CString(c.url.c_str()), message), c.message.empty());
    EXPECT_EQ(U(message), c.message);
    // The text is kept, accepted or not.
    EXPECT_EQ(U(update.m_url), c.url);
    // The flag is set on every call, whatever the outcome.
    EXPECT_TRUE(update.m_urlGiven);
  }
}

TEST(DescriptionChildren, TheWindowsExtensionBelongsToEntriesWithoutPlatform) {
  // Only platform 0 keeps the Windows extension. Platforms 1 and 2, which the writer test below
  // writes as "mac" and "win", get an empty string.
  for (int32_t platform : {0, 1, 2}) {
    CZorbExtensionFile file;
    file.m_winExtension = u"dll";
    file.m_platform = platform;
    EXPECT_EQ(U(file.GetWinExtension()), platform == 0 ? u"dll" : u"") << platform;
  }
}

// Each case names a node, an indentation level and the exact line it must append. Attributes come
// in a fixed order, and one left at its default is omitted.
TEST(DescriptionChildren, ElementsWriteTheirAttributesInOrderAndOnlyWhenSet) {
  CZorbExtensionFile bare;
  CZorbExtensionFile full;
  full.m_source = u"a/b.js";
  full.m_destination = u"$installfolder/x";
  full.m_shared = 1;
  full.m_isResourceFile = true;
  full.m_isEmptyFolder = 1;
  full.m_platform = 1;
  full.m_fileType = 4;
  full.m_systemFile = true;
  full.m_actualPath = u"p";
  full.m_winExtension = u"w";
  full.m_folder = u"f";
  full.m_language = u"de_DE";
  full.m_minVersion = u"9.0.1";
  // The maximum version is written padded to three parts ("10" becomes "10.0.0"), while the
  // minimum "9.0.1" is written as given.
  full.m_maxVersion = u"10";
  full.m_wbxsId = u"id";
  full.m_wbxsVersion = u"1.2";
  CZorbExtensionFile implied;
  implied.m_source = u"s";
  implied.m_destination = u"d";
  implied.m_fileType = 2;
  // With m_typeImplied set, no file-type attribute is written even though m_fileType is 2.
  implied.m_typeImplied = true;
  implied.m_platform = 2;
  CZorbExtensionFile invalid;
  invalid.m_fileType = -1;
  // File type -1 is written as "invalid", and the double quotes in the value come out as single
  // quotes.
  invalid.m_source = u"say \"hi\"";

  CZorbExtensionProduct product;
  product.m_name = u"Loomwright 9";
  product.m_version = u"9";
  product.m_maxVersion = u"9.9";
  product.m_familyName = u"Loomwright";
  product.m_primary = product.m_required = true;
  product.m_platform = 2;
  // m_bit 2 is written as bit="64"; plainProduct's 1 is written as "32".
  product.m_bit = 2;
  product.m_minVersionOpen = product.m_maxVersionOpen = true;
  CZorbExtensionProduct plainProduct;
  plainProduct.m_bit = 1;

  CZorbExtensionToken token;
  token.m_name = u"$dir";
  token.m_prompt = u"Where?";
  token.m_definition = u"$installfolder";
  CZorbExtensionSignInfo sign;
  sign.m_name = u"a.yxp";
  sign.m_signed = true;
  sign.m_publisher = u"Maker";
  // A default signature writes only an empty name and extensiontype; signed and publisher appear
  // only once set.
  CZorbExtensionSignInfo unsigned_;

  CZorbExtensionUpdateInfo noUpdate, direct, webService, badMethod;
  direct.m_method = 1;
  // The expected line keeps this "&" bare in the url attribute.
  direct.m_url = u"http://x/a?b=1&c=2";
  webService.m_method = 2;
  badMethod.m_method = -1;

  struct WrittenCase {
    const char* name;
    const CZorbXmlObject* node;
    int level;
    std::u16string line;
  };
  const std::vector<WrittenCase> cases = {
      {"bare file", &bare, 0, u"<file source=\"\" destination=\"\" />\r"},
      {"full file", &full, 2,
       u"\t\t<file source=\"a/b.js\" destination=\"$installfolder/x\" shared=\"true\" "
       u"isresourcefile=\"true\" isemptyfolder=\"true\" platform=\"mac\" file-type=\"plugin\" "
       u"systemfile=\"true\" actual-path=\"p\" win-extension=\"w\" folder=\"f\" "
       u"xml:lang=\"de_DE\" minVersion=\"9.0.1\" maxVersion=\"10.0.0\" wbxsid=\"id\" "
       u"wbxsversion=\"1.2\" />\r"},
      {"implied type", &implied, 1,
       u"\t<file source=\"s\" destination=\"d\" platform=\"win\" />\r"},
      {"invalid type, quotes", &invalid, 0,
       u"<file source=\"say 'hi'\" destination=\"\" file-type=\"invalid\" />\r"},
      {"full product", &product, 1,
       u"\t<product name=\"Loomwright 9\" version=\"9\" maxversion=\"9.9\" "
       u"familyname=\"Loomwright\" primary=\"true\" required=\"true\" platform=\"win\" "
       u"bit=\"64\" is-min-version-open=\"true\" is-max-version-open=\"true\" />\r"},
      {"plain product", &plainProduct, 0, u"<product name=\"\" bit=\"32\" />\r"},
      {"token", &token, 0,
       u"<token name=\"$dir\" prompt=\"Where?\" definition=\"$installfolder\" />\r"},
      {"signature", &sign, 0,
       u"<signature name=\"a.yxp\" extensiontype=\"\" signed=\"true\" publisher=\"Maker\" />\r"},
      {"unsigned", &unsigned_, 0, u"<signature name=\"\" extensiontype=\"\" />\r"},
      {"no update", &noUpdate, 0, u"<update />\r"},
      {"direct link", &direct, 0, u"<update method=\"directlink\" url=\"http://x/a?b=1&c=2\" />\r"},
      {"web service", &webService, 0, u"<update method=\"webservice\" />\r"},
      {"bad method", &badMethod, 0, u"<update method=\"invalid\" />\r"},
  };
  for (const WrittenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting the output with "before|" shows that BuildXml appends rather than replacing. Each
    // line gets one tab per level and ends in "\r".
    CString out(u"before|");
    c.node->BuildXml(c.level, out);
    EXPECT_EQ(U(out), u"before|" + c.line);
  }
}

TEST(DescriptionChildren, ContainersCopyTheirEntriesDeeply) {
  auto source = std::make_unique<CZorbExtensionFiles>();
  source->m_language = u"fr_FR";
  source->m_defaultFileType = 4;
  source->m_defaultTypeGiven = true;
  for (const char16_t* name : {u"a.js", u"b.js"}) {
    auto* file = new CZorbExtensionFile();
    file->m_source = name;
    source->m_children.push_back(file);
  }

  // Clone hands back an owning raw pointer, which unique_ptr takes over.
  std::unique_ptr<CZorbExtensionFiles> clone(source->Clone());
  CZorbExtensionFiles assigned;
  // After the assignment below, this pre-existing entry must be gone: the copy must hold exactly
  // the source's two entries.
  assigned.m_children.push_back(new CZorbExtensionFile());
  assigned = *source;
  static_cast<CZorbExtensionFile*>(clone->m_children.front())->m_source = u"changed";
  source.reset();  // the copies must not share an entry with it

  // Both copies are read after the source has freed its entries, so a copy sharing an entry
  // pointer would read freed memory here.
  for (const CZorbExtensionFiles* copy : {clone.get(), &assigned}) {
    EXPECT_EQ(U(copy->m_language), u"fr_FR");
    EXPECT_EQ(copy->m_defaultFileType, 4);
    EXPECT_TRUE(copy->m_defaultTypeGiven);
    CString written;
    copy->BuildXml(0, written);
    EXPECT_NE(U(written).find(u"source=\"b.js\""), std::u16string::npos)
        << testing::PrintToString(U(written));
  }
  // The clone's first entry was renamed "changed", yet the assigned copy keeps "a.js", so the two
  // copies share no entry either.
  EXPECT_EQ(U(static_cast<CZorbExtensionFile*>(assigned.m_children.front())->m_source), u"a.js");
  EXPECT_EQ(assigned.m_children.size(), 2u);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
