/*
 * Tests how per-entry properties are kept in META-INF/pkgproperties.xml. Values must round-trip
 * through XML escaping, the file must hold exactly the live properties, broken files must be
 * refused, and over-long values must be refused with the package's error. The Properties fixture
 * opens packages through the shared test factory, either with its own PkgXMLParser or without one.
 * A package opened without a parser stores and returns the properties file as plain entry text, so
 * tests can plant any XML and read back the exact bytes written. Property changes happen between
 * beginUpdate and endUpdate, and a package is closed before the same path is reopened. A separate
 * test drives PkgXMLParser directly through a RecordingHandler.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pkg/BasePackage.h"
#include "pkg/PackageException.h"
#include "pkg/PkgPropertyMgr.h"
#include "pkg/PkgXMLParser.h"
#include "pkg/tests/PackageTestSupport.h"

namespace {
namespace PLEXAR_UNITY_ID {

using namespace pkgtest;
using pkg::kGenPropDateTime;
using pkg::kGenPropMacCreator;
using pkg::kGenPropMacType;

// Path of the properties entry; tests read it raw through propertiesFileOf or plant it through
// makeWithPropertiesFile.
const char kPropertiesEntry[] = "META-INF/pkgproperties.xml";

class Properties : public PackageTest {
 protected:
  // Passing false hands the package a null parser; RulesOfTheStore shows that such a package then
  // refuses getProperty with kPkgErrUnsupportedOperation.
  std::shared_ptr<pkg::IPackage> open(const std::string& name, std::ios_base::openmode mode,
                                      bool withParser = true) {
    return factory().openPackage(path(name), mode, nullptr, nullptr,
                                 withParser ? &m_parser : nullptr);
  }
  // A package holding a.txt and the given properties file, written by a
  // package without a parser (so the text goes in as it is).
  void makeWithPropertiesFile(const std::string& xml) {
    // kOut | kTrunc creates p.zip anew, so each call replaces whatever an earlier case left
    // behind.
    auto package = open("p.zip", kOut | kTrunc, false);
    package->beginUpdate();
    put(*package, "a.txt", "a");
    put(*package, kPropertiesEntry, xml);
    package->endUpdate();
    package->close();
  }
  // Returns the stored bytes of the properties entry, or the marker "(none)" when no such file
  // entry exists. Because no parser is given, the text comes back exactly as written and is not
  // parsed again.
  std::string propertiesFileOf(const std::string& name) {
    auto package = open(name, kIn, false);
    if (package->entryExists(kPropertiesEntry) != pkg::kEntryFile) return "(none)";
    return readAll(*package->getFile(kPropertiesEntry, true));
  }
  // A dynamic_cast to a reference throws std::bad_cast if the package is not a BasePackage. A
  // wrong kind of package therefore fails the test instead of yielding a null manager.
  static pkg::PkgPropertyMgr& managerOf(const std::shared_ptr<pkg::IPackage>& package) {
    return *dynamic_cast<pkg::BasePackage&>(*package).getPropertyMgr();
  }

  // Belongs to the fixture, so it outlives every package a test body opens with it.
  pkg::PkgXMLParser m_parser;
};

// Records the events it gets; can throw from one of them.
class RecordingHandler : public pkg::IXMLParser_EventHandler {
 public:
  // throwAt is checked before recording, so the element that throws never appears in events.
  // stopAt is recorded first and then answered with -1, so the stopping element does appear, as
  // "<b" does in the stop case.
  int startElement(const std::string& name, const std::map<std::string, std::string>&) override {
    if (name == throwAt) throw std::runtime_error("thrown in a callback");
    events.push_back("<" + name);
    return name == stopAt ? -1 : 0;
  }
  int endElement(const std::string& name) override {
    events.push_back(">" + name);
    return 0;
  }
  // Each call is kept as a separate chunk, so comparing chunks also checks how many pieces the
  // text arrived in.
  int characterData(const char* text, int length) override {
    chunks.emplace_back(text, static_cast<size_t>(length));
    return 0;
  }
  int processingInstruction(const std::string&, const char*, int) override { return 0; }
  int comment(const char*, int) override { return 0; }

  std::string throwAt;
  std::string stopAt;
  std::vector<std::string> events;
  std::vector<std::string> chunks;
};

// The name and values hold XML special characters, quotes, a tab, CR/LF, a 5000-character run, the
// literal text "&amp;" and non-ASCII bytes. Each must come back byte for byte after a write and a
// fresh read.
TEST_F(Properties, EscapedCharactersRoundTrip) {
  const std::string name = "dir/a&b <\"c\">.txt";
  const std::map<pkg::UCFPropertyName, std::string> values = {
      {kGenPropDateTime, "2024-1-2 & <now> \"quoted\" 'single'\ttab\r\nnext line"},
      {kGenPropMacType, "T&<>"},
      {kGenPropMacCreator, std::string(5000, 'x') + "&amp;" + "\xC3\xA9\xE2\x82\xAC"},
  };
  {
    auto package = open("p.zip", kOut | kTrunc);
    package->beginUpdate();
    auto file = package->getFile(name, false);
    writeAll(*file, "data");
    // The properties are set after the data is written, inside the same update.
    for (const auto& [property, text] : values) file->setProperty(property, text);
    package->endUpdate();
    package->close();
  }
  // The archive must still be valid to an outside reader once the properties file has been added.
  EXPECT_TRUE(unzipAccepts(path("p.zip")));
  auto package = open("p.zip", kIn);
  auto file = package->getFile(name, true);
  for (const auto& [property, text] : values)
    EXPECT_EQ(file->getProperty(property), text) << property;
  // isLoaded is true only because the getProperty calls above parsed the file successfully.
  EXPECT_TRUE(managerOf(package).isLoaded());
}

TEST_F(Properties, FileHoldsExactlyTheLiveProperties) {
  {
    auto package = open("p.zip", kOut | kTrunc);
    package->beginUpdate();
    put(*package, "a.txt", "a");
    put(*package, "b.txt", "b");
    package->getFile("b.txt", true)->setProperty(kGenPropMacType, "TEXT");
    package->getFile("a.txt", true)->setProperty(kGenPropMacCreator, "ttxt");
    package->getFile("a.txt", true)->setProperty(kGenPropDateTime, "2010-3-10-1-2-4");
    package->endUpdate();
    package->close();
  }
  // Entries appear sorted by path, and keys are sorted within an entry. a.txt precedes b.txt
  // although b.txt got its property first, and datetime precedes mac_creator although it was set
  // later.
  EXPECT_EQ(propertiesFileOf("p.zip"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<pkgProperties xmlns=\"urn:plexar:package-properties:1.0\">\n"
            "<package/>\n"
            "<entries>\n"
            "<entry path=\"a.txt\">\n"
            "<prop key=\"datetime\">2010-3-10-1-2-4</prop>\n"
            "<prop key=\"mac_creator\">ttxt</prop>\n"
            "</entry>\n"
            "<entry path=\"b.txt\">\n"
            "<prop key=\"mac_type\">TEXT</prop>\n"
            "</entry>\n"
            "</entries>\n"
            "</pkgProperties>\n");

  // An update that never asks for a property keeps those of the file.
  {
    // kIn | kOut opens the existing archive for update. Adding c.txt rewrites it without any
    // property being read first.
    auto package = open("p.zip", kIn | kOut);
    package->beginUpdate();
    put(*package, "c.txt", "c");
    package->endUpdate();
    package->close();
  }
  // The date set in the first update survives that rewrite.
  EXPECT_EQ(open("p.zip", kIn)->getFile("a.txt", true)->getProperty(kGenPropDateTime),
            "2010-3-10-1-2-4");

  // A removed entry takes its properties along; with none left the file goes,
  // unless the archive has a comment.
  {
    // Setting a value to "" removes the property. After a.txt goes, b.txt has no properties left,
    // which gives the empty <entries/> below.
    auto package = open("p.zip", kIn | kOut);
    package->beginUpdate();
    package->getFile("a.txt", true)->remove();
    package->getFile("b.txt", true)->setProperty(kGenPropMacType, "");
    package->setProperty(pkg::kZipPropArchiveComment, "a comment");
    package->endUpdate();
    package->close();
  }
  // The file stays even though no entry has properties, because the archive comment is set.
  EXPECT_EQ(propertiesFileOf("p.zip"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<pkgProperties xmlns=\"urn:plexar:package-properties:1.0\">\n"
            "<package>\n</package>\n"
            "<entries/>\n"
            "</pkgProperties>\n");
  {
    auto package = open("p.zip", kIn | kOut);
    // The comment survived closing and reopening.
    EXPECT_EQ(package->getProperty(pkg::kZipPropArchiveComment), "a comment");
    package->beginUpdate();
    package->setProperty(pkg::kZipPropArchiveComment, "");
    package->endUpdate();
    package->close();
  }
  // With the comment cleared and no properties left, the properties entry disappears entirely.
  EXPECT_EQ(propertiesFileOf("p.zip"), "(none)");
  // Only the data entries remain; no META-INF entry is listed.
  EXPECT_EQ(contentsOf(path("p.zip")),
            (std::map<std::string, std::string>{{"b.txt", "b"}, {"c.txt", "c"}}));
}

TEST_F(Properties, PropertiesFirstReadInACancelledUpdateAreKept) {
  {
    auto package = open("p.zip", kOut | kTrunc);
    package->beginUpdate();
    put(*package, "a.txt", "a");
    package->getFile("a.txt", true)->setProperty(kGenPropMacType, "TEXT");
    package->endUpdate();
    package->close();
  }
  {
    // The file is read only inside the update, which is then cancelled.
    auto package = open("p.zip", kIn | kOut);
    package->beginUpdate();
    // This call is the first read of the properties file in this package object, and it happens
    // inside the update that is then cancelled.
    EXPECT_EQ(package->getFile("a.txt", true)->getProperty(kGenPropMacType), "TEXT");
    package->cancelUpdate();
    // The cancel does not throw away properties that were only read.
    EXPECT_EQ(package->getFile("a.txt", true)->getProperty(kGenPropMacType), "TEXT");
    package->beginUpdate();
    package->getFile("a.txt", true)->getProperty(kGenPropMacType);
    package->cancelUpdate();
    // A later update must not write the file anew without them.
    package->beginUpdate();
    put(*package, "b.txt", "b");
    package->endUpdate();
    package->close();
  }
  // Had the cancels dropped what was read, adding b.txt would have rewritten the properties file
  // without a.txt's value.
  EXPECT_EQ(open("p.zip", kIn)->getFile("a.txt", true)->getProperty(kGenPropMacType), "TEXT");
}

TEST_F(Properties, RulesOfTheStore) {
  auto package = open("p.zip", kOut | kTrunc);
  auto noParser = open("q.zip", kOut | kTrunc, false);
  auto file = package->getFile("a.txt", false);
  // setProperty before beginUpdate is refused with kPkgErrNotInUpdate.
  EXPECT_EQ(codeOf([&] { file->setProperty(kGenPropMacType, "TEXT"); }), pkg::kPkgErrNotInUpdate);
  // Without a parser even a read is refused.
  EXPECT_EQ(codeOf([&] { noParser->getFile("a.txt", false)->getProperty(kGenPropMacType); }),
            pkg::kPkgErrUnsupportedOperation);
  package->beginUpdate();
  // A file-level property set on the package itself is a bad argument.
  EXPECT_EQ(codeOf([&] { package->setProperty(kGenPropMacType, "TEXT"); }),
            pkg::kPkgErrBadArgument);
  // XML cannot carry these, so they never reach the file.
  EXPECT_EQ(codeOf([&] { file->setProperty(kGenPropMacType, std::string("\0\0\0\1", 4)); }),
            pkg::kPkgErrBadArgument);
  EXPECT_EQ(codeOf([&] { file->setProperty(kGenPropMacType, "\xFF\xFE"); }),
            pkg::kPkgErrBadArgument);
  // This valid value is accepted, but cancelUpdate discards it, so the read below gets "".
  file->setProperty(kGenPropMacType, "TEXT");
  package->cancelUpdate();
  EXPECT_EQ(file->getProperty(kGenPropMacType), "");
  package->closeWithoutSave();
  // Both packages are dropped without writing anything.
  noParser->closeWithoutSave();
}

TEST_F(Properties, BrokenFilesAreRejectedWithoutHarm) {
  struct Case {
    const char* what;
    const char* xml;
  } cases[] = {
      {"not well-formed", "<pkgProperties><entries><entry path=\"a.txt\">"},
      {"another root", "<other><entries/></other>"},
      {"two package elements", "<pkgProperties><package/><package/></pkgProperties>"},
      {"entry outside entries",
       "<pkgProperties><entry path=\"a.txt\"><prop "
       "key=\"mac_type\">T</prop></entry></pkgProperties>"},
      {"prop too deep",
       "<pkgProperties><entries><entry path=\"a.txt\"><x><prop key=\"mac_type\">T</prop></x>"
       "</entry></entries></pkgProperties>"},
      {"entry without a path",
       "<pkgProperties><entries><entry><prop "
       "key=\"mac_type\">T</prop></entry></entries></pkgProperties>"},
      {"second root element", "<pkgProperties><entries/></pkgProperties><pkgProperties/>"},
  };
  // Each case builds p.zip afresh through a parser-less package, then reads it through the
  // fixture's parser.
  for (const Case& c : cases) {
    // Failures are labelled with the case's description.
    SCOPED_TRACE(c.what);
    makeWithPropertiesFile(std::string("<?xml version=\"1.0\"?>\n") + c.xml);
    auto package = open("p.zip", kIn);
    // Broken XML makes the read return "" rather than throw. Oversized values behave differently,
    // as the next test shows.
    EXPECT_EQ(package->getFile("a.txt", true)->getProperty(kGenPropMacType), "");
    // Not taken as read: the next use tries again.
    EXPECT_FALSE(managerOf(package).isLoaded());
    package->close();
  }

  // Properties at the package level mean nothing and are passed over; the
  // entries' ones count.
  makeWithPropertiesFile(
      "<pkgProperties><package><prop key=\"datetime\">x</prop></package><entries>"
      "<entry path=\"a.txt\"><prop key=\"mac_type\">T</prop><prop key=\"unknown\">u</prop>"
      "<prop key=\"mac_creator\">a<!-- c -->&amp;<![CDATA[<b>]]></prop></entry>"
      "</entries></pkgProperties>");
  // The valid file puts a datetime at package level and an unknown key, and both are ignored.
  // mac_creator is assembled from plain text, an entity and a CDATA section, with the comment
  // dropped: "a" + "&" + "<b>" gives "a&<b>".
  auto package = open("p.zip", kIn);
  auto file = package->getFile("a.txt", true);
  EXPECT_EQ(file->getProperty(kGenPropMacType), "T");
  EXPECT_EQ(file->getProperty(kGenPropMacCreator), "a&<b>");
  EXPECT_TRUE(managerOf(package).isLoaded());
}

TEST_F(Properties, AValuePastTheLimitIsRefusedWithThePackagesError) {
  // The boundary is checked on both sides: a value of exactly this many bytes loads, and one byte
  // more is refused.
  const size_t limit = pkg::PkgPropertyMgr::kMaxPropertyValueBytes;
  auto fileWithValue = [&](size_t size) {
    makeWithPropertiesFile("<pkgProperties><entries><entry path=\"a.txt\"><prop key=\"mac_type\">" +
                           std::string(size, 'v') + "</prop></entry></entries></pkgProperties>");
  };
  fileWithValue(limit);
  auto package = open("p.zip", kIn);
  EXPECT_EQ(package->getFile("a.txt", true)->getProperty(kGenPropMacType).size(), limit);
  package->close();

  fileWithValue(limit + 1);
  package = open("p.zip", kIn);
  auto file = package->getFile("a.txt", true);
  // Past the limit, the read throws kPkgErrNotValidPackage instead of quietly returning "".
  EXPECT_EQ(codeOf([&] { file->getProperty(kGenPropMacType); }), pkg::kPkgErrNotValidPackage);
  EXPECT_FALSE(managerOf(package).isLoaded());
  // The refused load leaves no partial properties behind in the manager.
  EXPECT_EQ(managerOf(package).getAllFileLevelGenPropCount(), 0);
}

TEST(PkgXMLParser, DeliversUtf8AndKeepsExceptionsAwayFromExpat) {
  pkg::PkgXMLParser parser;
  RecordingHandler handler;
  // The length of 18 is given explicitly because the literal holds NUL bytes, where a plain
  // C-string constructor would stop.
  std::istringstream utf16(std::string("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18));
  parser.setEventHandler(&handler);
  // parse returns true on success. endParse after every parse lets the same parser object serve
  // each later document below.
  EXPECT_TRUE(parser.parse(utf16));
  parser.endParse();
  EXPECT_EQ(handler.events, (std::vector<std::string>{"<a", ">a"}));
  // The text arrives as one chunk, in the UTF-8 bytes expected here.
  EXPECT_EQ(handler.chunks, (std::vector<std::string>{"\xC3\xA9"}));

  // A handler that throws stops the parse; the exception arrives after it.
  RecordingHandler thrower;
  thrower.throwAt = "b";
  std::istringstream doc("<a><b/><c/></a>");
  parser.setEventHandler(&thrower);
  // The exception thrown in the callback escapes parse itself.
  EXPECT_THROW(parser.parse(doc), std::runtime_error);
  parser.endParse();
  // Only "<a" is recorded: <b> threw before it was recorded, and <c> was never reached.
  EXPECT_EQ(thrower.events, (std::vector<std::string>{"<a"}));

  // A handler that answers -1 stops it too; the parser serves again after.
  RecordingHandler stopper;
  stopper.stopAt = "b";
  std::istringstream again("<a><b/><c/></a>");
  parser.setEventHandler(&stopper);
  // A -1 answer makes parse return false instead of throwing.
  EXPECT_FALSE(parser.parse(again));
  parser.endParse();
  // <b> is recorded before the -1 answer, and parsing ends there, so no end events follow.
  EXPECT_EQ(stopper.events, (std::vector<std::string>{"<a", "<b"}));

  RecordingHandler broken;
  std::istringstream bad("<a><b></a>");
  parser.setEventHandler(&broken);
  // The mismatched closing tag makes parse return false and leaves a non-empty error text.
  EXPECT_FALSE(parser.parse(bad));
  EXPECT_STRNE(parser.errorText(), "");
  parser.endParse();
}

TEST_F(Properties, AFileMadeAnewInPlaceOfARemovedOneStartsWithoutItsProperties) {
  {
    auto package = open("p.zip", kOut | kTrunc);
    package->beginUpdate();
    auto file = package->getFile("a.txt", false);
    // A ZIP-level property is set before writing, alongside the generic property set after it.
    file->setProperty(pkg::kZipPropDOSDate, "2100");  // 1980-01-01
    writeAll(*file, "old");
    file->setProperty(kGenPropMacType, "OLDT");
    package->endUpdate();
    package->close();
  }
  auto package = open("p.zip", kIn | kOut);
  package->beginUpdate();
  package->getFile("a.txt", true)->remove();
  // Within the same update, asking for the removed name with false yields a new, empty file.
  auto file = package->getFile("a.txt", false);
  // The new file inherits neither the generic nor the ZIP-level property of the removed one.
  EXPECT_EQ(file->getProperty(kGenPropMacType), "");
  EXPECT_EQ(file->getProperty(pkg::kZipPropDOSDate), "");
  writeAll(*file, "new");
  package->endUpdate();
  package->close();

  auto reopened = open("p.zip", kIn);
  auto again = reopened->getFile("a.txt", true);
  EXPECT_EQ(readAll(*again), "new");
  EXPECT_EQ(again->getProperty(kGenPropMacType), "");
  // The rewritten entry carries a date of its own, not the old one.
  EXPECT_NE(again->getProperty(pkg::kZipPropDOSDate), "2100");
  // No property is left anywhere, so no properties file is written.
  EXPECT_EQ(propertiesFileOf("p.zip"), "(none)");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
