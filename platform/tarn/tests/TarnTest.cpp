/*
 * Exercises the library through its exported C functions, bound by name into the Tarn struct of
 * function pointers the way its callers bind them. Each TarnTest case builds a fresh temporary
 * directory and a TarnFixture over it, which supplies the functions and the database files the
 * cases seed and change behind a session's back. The TarnConfig cases load a copy of the library
 * directly, or call parseConfig itself.
 */
#include "platform/tarn/Tarn.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/DynamicLibrary.h"
#include "platform/tarn/TarnConfig.h"
#include "testsupport/OpenFiles.h"
#include "testsupport/TarnFixture.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::TarnFixture;

// The library's functions, bound by name as its callers bind them.
struct Tarn {
  explicit Tarn(const TarnFixture& fixture)
      : Tarn([&](const char* name) { return fixture.function(name); }) {}
  // Lookup is any callable from a name to a symbol address; both the fixture's and a directly
  // opened library's serve. Each pointer is cast to its type unchecked, so complete() is what
  // reports a missing export.
  template <class Lookup>
  explicit Tarn(Lookup lookup)
      : pdbOpen(reinterpret_cast<pdbOpenSessionNoCreateFunc>(lookup("pdbOpenSessionNoCreate"))),
        pdbClose(reinterpret_cast<pdbCloseSessionFunc>(lookup("pdbCloseSession"))),
        subdomains(
            reinterpret_cast<pdbGetDomainDataSubdomainsFunc>(lookup("pdbGetDomainDataSubdomains"))),
        keys(reinterpret_cast<pdbGetDomainDataKeysFunc>(lookup("pdbGetDomainDataKeys"))),
        get(reinterpret_cast<pdbGetDomainDataFunc>(lookup("pdbGetDomainData"))),
        set(reinterpret_cast<pdbSetDomainDataFunc>(lookup("pdbSetDomainData"))),
        remove(reinterpret_cast<pdbRemoveDomainDataFunc>(lookup("pdbRemoveDomainData"))),
        tarnOpen(reinterpret_cast<tarnOpenSessionFunc>(lookup("tarnOpenSession"))),
        tarnClose(reinterpret_cast<tarnCloseSessionFunc>(lookup("tarnCloseSession"))),
        collectionPayloads(
            reinterpret_cast<tarnGetCollectionPayloadsFunc>(lookup("tarnGetCollectionPayloads"))),
        payloadKeys(reinterpret_cast<tarnGetPayloadDataKeysFunc>(lookup("tarnGetPayloadDataKeys"))),
        payloadData(reinterpret_cast<tarnGetPayloadDataFunc>(lookup("tarnGetPayloadData"))),
        payloads(reinterpret_cast<tarnGetPayloadsFunc>(lookup("tarnGetPayloads"))),
        tarnTime(reinterpret_cast<tarnGetLastModTimeFunc>(lookup("tarnGetLastModTime"))),
        pdbTime(reinterpret_cast<pdbGetLastModTimeFunc>(lookup("pdbGetLastModTime"))),
        testPaths(
            reinterpret_cast<tarnTestSetDatabasePathsFunc>(lookup("tarnTestSetDatabasePaths"))) {}

  // True only when all sixteen lookups gave a non-null pointer.
  bool complete() const {
    return pdbOpen && pdbClose && subdomains && keys && get && set && remove && tarnOpen &&
           tarnClose && collectionPayloads && payloadKeys && payloadData && payloads && tarnTime &&
           pdbTime && testPaths;
  }

  pdbOpenSessionNoCreateFunc pdbOpen;
  pdbCloseSessionFunc pdbClose;
  pdbGetDomainDataSubdomainsFunc subdomains;
  pdbGetDomainDataKeysFunc keys;
  pdbGetDomainDataFunc get;
  pdbSetDomainDataFunc set;
  pdbRemoveDomainDataFunc remove;
  tarnOpenSessionFunc tarnOpen;
  tarnCloseSessionFunc tarnClose;
  tarnGetCollectionPayloadsFunc collectionPayloads;
  tarnGetPayloadDataKeysFunc payloadKeys;
  tarnGetPayloadDataFunc payloadData;
  tarnGetPayloadsFunc payloads;
  tarnGetLastModTimeFunc tarnTime;
  pdbGetLastModTimeFunc pdbTime;
  tarnTestSetDatabasePathsFunc testPaths;
};

// Copies a null-ended list into strings, stopping at the first null pointer; a null list gives an
// empty vector.
std::vector<std::string> texts(tarnTextList list) {
  std::vector<std::string> out;
  for (; list && *list; ++list) out.emplace_back(*list);
  return out;
}

using Texts = std::vector<std::string>;

class TarnTest : public ::testing::Test {
 protected:
  // Declared in this order so that construction runs dir, fixture, tarn: the fixture needs the
  // directory's path, and the functions come from the fixture.
  TempDir dir;
  TarnFixture fixture{dir.path()};
  Tarn tarn{fixture};

  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a helper that returns a
  // value; on failure the session comes back null and the caller's ASSERT_NE stops the case.
  tarniSession openProduct() {
    tarniSession session = nullptr;
    EXPECT_EQ(tarn.pdbOpen(&session), kTarnSuccess);
    return session;
  }
  tarniSession openInstaller() {
    tarniSession session = nullptr;
    EXPECT_EQ(tarn.tarnOpen(&session), kTarnSuccess);
    return session;
  }
};

TEST_F(TarnTest, ExportsEveryFunction) {
  EXPECT_TRUE(tarn.complete());
}

// Trace: the subdomains of domain 1 are /z then /a, the order they first appeared, and /other in
// domain 2 is left out. The keys of /z are b then a, and the later set of b changes only its
// value.
TEST_F(TarnTest, ListsKeepTheOrderOfFirstInsertion) {
  tarniSession s = openProduct();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(tarn.set(s, 1, "/z", "b", "1"), kTarnSuccess);
  ASSERT_EQ(tarn.set(s, 1, "/a", "x", "2"), kTarnSuccess);
  ASSERT_EQ(tarn.set(s, 1, "/z", "a", "3"), kTarnSuccess);
  ASSERT_EQ(tarn.set(s, 2, "/other", "k", "4"), kTarnSuccess);
  // An update keeps the key's place and its subdomain's.
  ASSERT_EQ(tarn.set(s, 1, "/z", "b", "changed"), kTarnSuccess);

  tarnTextList list = nullptr;
  ASSERT_EQ(tarn.subdomains(s, 1, &list), kTarnSuccess);
  EXPECT_EQ(texts(list), (Texts{"/z", "/a"}));
  ASSERT_EQ(tarn.keys(s, 1, "/z", &list), kTarnSuccess);
  EXPECT_EQ(texts(list), (Texts{"b", "a"}));
  const char* value = nullptr;
  ASSERT_EQ(tarn.get(s, 1, "/z", "b", &value), kTarnSuccess);
  EXPECT_STREQ(value, "changed");
  EXPECT_EQ(tarn.pdbClose(s), kTarnSuccess);
}

// Status 8 comes for an empty domain, for an unknown domain, subdomain or key, and for removing
// what is already gone, since the second remove changes no row. Once the only key of domain 1 is
// removed, the domain has no subdomains left.
TEST_F(TarnTest, NoDataIsStatusEight) {
  tarniSession s = openProduct();
  ASSERT_NE(s, nullptr);
  tarnTextList list = nullptr;
  const char* value = nullptr;
  EXPECT_EQ(tarn.subdomains(s, 1, &list), kTarnNoData);
  ASSERT_EQ(tarn.set(s, 1, "/a", "k", ""), kTarnSuccess);
  EXPECT_EQ(tarn.subdomains(s, 3, &list), kTarnNoData);
  EXPECT_EQ(tarn.keys(s, 1, "/b", &list), kTarnNoData);
  EXPECT_EQ(tarn.get(s, 1, "/a", "other", &value), kTarnNoData);
  EXPECT_EQ(list, nullptr);  // a failing call leaves its out-argument alone
  EXPECT_EQ(value, nullptr);
  // An empty value is data.
  ASSERT_EQ(tarn.get(s, 1, "/a", "k", &value), kTarnSuccess);
  EXPECT_STREQ(value, "");

  EXPECT_EQ(tarn.remove(s, 1, "/a", "k"), kTarnSuccess);
  EXPECT_EQ(tarn.remove(s, 1, "/a", "k"), kTarnNoData);
  EXPECT_EQ(tarn.subdomains(s, 1, &list), kTarnNoData);
  tarn.pdbClose(s);
}

// Fifty subdomains, /s0 to /s49, are stored; the first list and value are then held across 200
// further calls, each adding to the session's storage. The held pointers must still read the old
// texts, so that storage may only grow without moving what it holds.
TEST_F(TarnTest, DeliveredTextsLiveUntilTheSessionCloses) {
  tarniSession s = openProduct();
  ASSERT_NE(s, nullptr);
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(tarn.set(s, 1, ("/s" + std::to_string(i)).c_str(), "k", std::to_string(i).c_str()),
              kTarnSuccess);
  tarnTextList first = nullptr;
  const char* firstValue = nullptr;
  ASSERT_EQ(tarn.subdomains(s, 1, &first), kTarnSuccess);
  ASSERT_EQ(tarn.get(s, 1, "/s0", "k", &firstValue), kTarnSuccess);
  // Many later calls, and a change of the stored value, leave them as they were.
  for (int i = 0; i < 200; ++i) {
    tarnTextList list = nullptr;
    const char* value = nullptr;
    ASSERT_EQ(tarn.subdomains(s, 1, &list), kTarnSuccess);
    ASSERT_EQ(tarn.get(s, 1, "/s1", "k", &value), kTarnSuccess);
  }
  // The database now holds 'new', yet firstValue must still read '0': delivered texts are the
  // session's copies.
  ASSERT_EQ(tarn.set(s, 1, "/s0", "k", "new"), kTarnSuccess);
  const Texts all = texts(first);
  ASSERT_EQ(all.size(), 50u);
  EXPECT_EQ(all.front(), "/s0");
  EXPECT_EQ(all.back(), "/s49");
  EXPECT_STREQ(firstValue, "0");
  tarn.pdbClose(s);
}

// A session asks the same questions many times; between calls it holds no
// lock and every answer is the database's at that moment.
TEST_F(TarnTest, QueriesAskedAgainSeeWhatOthersStoredMeanwhile) {
  // Each get below must see what the fixture's own connection wrote, so the statement kept since
  // the first get cannot still be holding its earlier read.
  tarniSession s = openProduct();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(tarn.set(s, 1, "/a", "k", "1"), kTarnSuccess);
  const char* value = nullptr;
  tarnTextList list = nullptr;
  ASSERT_EQ(tarn.get(s, 1, "/a", "k", &value), kTarnSuccess);
  ASSERT_EQ(tarn.subdomains(s, 1, &list), kTarnSuccess);
  // Another connection, which does not wait for locks, writes at once.
  fixture.productSql("UPDATE domain_data SET value = '2' WHERE key = 'k'");
  ASSERT_EQ(tarn.get(s, 1, "/a", "k", &value), kTarnSuccess);
  EXPECT_STREQ(value, "2");
  // A change of the schema meanwhile leaves every question answerable.
  fixture.productSql(
      "CREATE INDEX by_value ON domain_data (value);"
      "INSERT INTO domain_data (domain, subdomain, key, value) VALUES (1, '/b', 'k', '3')");
  // Trace: the kept subdomains query, prepared before the index existed, now lists /b after /a,
  // the row the other connection inserted.
  ASSERT_EQ(tarn.subdomains(s, 1, &list), kTarnSuccess);
  EXPECT_EQ(texts(list), (Texts{"/a", "/b"}));
  // A call refused for its arguments leaves nothing behind for the next.
  EXPECT_EQ(tarn.get(s, 1, "/b", nullptr, &value), kTarnBadArgument);
  // This get reuses the statement of the refused one above and must find it ready for fresh
  // arguments.
  ASSERT_EQ(tarn.get(s, 1, "/b", "k", &value), kTarnSuccess);
  EXPECT_STREQ(value, "3");
  EXPECT_EQ(tarn.pdbClose(s), kTarnSuccess);
}

// The payloads and payloadData calls leave kept statements behind, and closing must finalize these
// too before the file is let go.
TEST_F(TarnTest, ClosingASessionLetsGoOfItsFile) {
  fixture.addPayload("{A}");
  tarniSession s = openInstaller();
  ASSERT_NE(s, nullptr);
  tarnTextList list = nullptr;
  ASSERT_EQ(tarn.payloads(s, kTarnInstalled, &list), kTarnSuccess);
  const char* value = nullptr;
  EXPECT_EQ(tarn.payloadData(s, "{A}", 4, "none", &value), kTarnNoData);
  EXPECT_TRUE(testsupport::processHoldsOpen(fixture.installerDatabase()));
  EXPECT_EQ(tarn.tarnClose(s), kTarnSuccess);
  EXPECT_FALSE(testsupport::processHoldsOpen(fixture.installerDatabase()));
}

// Payloads added without a state come back as installed, while {OLD} with state 2 is left out.
// Installed payloads list in the order added, {B} then {A}; within Opal the order is the
// collection's, {A} then {B}. Values are kept apart by domain: {A} holds one KMTConfigPath under 4
// and another under 0.
TEST_F(TarnTest, InstallerPayloadsByStateAndCollection) {
  fixture.addPayload("{B}");
  fixture.addPayload("{A}");
  fixture.addPayload("{OLD}", 2);
  fixture.addToCollection("Opal", "{A}");
  fixture.addToCollection("Opal", "{OLD}");
  fixture.addToCollection("Opal", "{B}");
  fixture.setPayloadData("{A}", 4, "KMTConfigPath", "/a/b.xml");
  fixture.setPayloadData("{A}", 4, "Another", "x");
  fixture.setPayloadData("{A}", 0, "KMTConfigPath", "/zero.xml");

  tarniSession s = openInstaller();
  ASSERT_NE(s, nullptr);
  tarnTextList list = nullptr;
  ASSERT_EQ(tarn.payloads(s, kTarnInstalled, &list), kTarnSuccess);
  EXPECT_EQ(texts(list), (Texts{"{B}", "{A}"}));
  ASSERT_EQ(tarn.collectionPayloads(s, kTarnInstalled, "Opal", &list), kTarnSuccess);
  EXPECT_EQ(texts(list), (Texts{"{A}", "{B}"}));
  EXPECT_EQ(tarn.collectionPayloads(s, kTarnInstalled, "None", &list), kTarnNoData);
  ASSERT_EQ(tarn.payloadKeys(s, "{A}", 4, &list), kTarnSuccess);
  EXPECT_EQ(texts(list), (Texts{"KMTConfigPath", "Another"}));
  const char* value = nullptr;
  ASSERT_EQ(tarn.payloadData(s, "{A}", 0, "KMTConfigPath", &value), kTarnSuccess);
  EXPECT_STREQ(value, "/zero.xml");
  EXPECT_EQ(tarn.payloadData(s, "{B}", 4, "KMTConfigPath", &value), kTarnNoData);
  EXPECT_EQ(tarn.tarnClose(s), kTarnSuccess);
}

// A session of the other database is refused as a bad argument, even by the close function of the
// wrong kind; each session is then closed by its own.
TEST_F(TarnTest, RefusesMissingFilesWrongSessionsAndNullArguments) {
  tarniSession product = openProduct();
  tarniSession installer = openInstaller();
  ASSERT_NE(product, nullptr);
  ASSERT_NE(installer, nullptr);
  tarnTextList list = nullptr;
  const char* value = nullptr;
  EXPECT_EQ(tarn.subdomains(installer, 1, &list), kTarnBadArgument);
  EXPECT_EQ(tarn.payloads(product, kTarnInstalled, &list), kTarnBadArgument);
  EXPECT_EQ(tarn.subdomains(nullptr, 1, &list), kTarnBadArgument);
  EXPECT_EQ(tarn.subdomains(product, 1, nullptr), kTarnBadArgument);
  EXPECT_EQ(tarn.get(product, 1, nullptr, "k", &value), kTarnBadArgument);
  EXPECT_EQ(tarn.set(product, 1, "/a", "k", nullptr), kTarnBadArgument);
  EXPECT_EQ(tarn.pdbClose(installer), kTarnBadArgument);
  EXPECT_EQ(tarn.pdbOpen(nullptr), kTarnBadArgument);
  EXPECT_EQ(tarn.pdbClose(product), kTarnSuccess);
  EXPECT_EQ(tarn.tarnClose(installer), kTarnSuccess);

  // Opening never creates a database.
  const std::string missing = dir / "missing.db";
  // Both paths name a file that does not exist: each open fails with kTarnNoDatabase and leaves
  // session null, and the product's modification time fails the same way.
  ASSERT_EQ(tarn.testPaths(missing.c_str(), missing.c_str()), kTarnSuccess);
  tarniSession session = nullptr;
  EXPECT_EQ(tarn.pdbOpen(&session), kTarnNoDatabase);
  EXPECT_EQ(tarn.tarnOpen(&session), kTarnNoDatabase);
  EXPECT_EQ(session, nullptr);
  EXPECT_FALSE(TempDir::exists(missing));
  uint32_t time = 7;
  EXPECT_EQ(tarn.pdbTime(&time), kTarnNoDatabase);

  // A file that is no database of this kind.
  TempDir::write(dir / "text.db", "not a database");
  // The product path now names the installer database, a real database without the product tables,
  // and the installer path names a text file; both opens fail with kTarnDatabaseError while
  // checking their tables.
  ASSERT_EQ(tarn.testPaths(fixture.installerDatabase().c_str(), (dir / "text.db").c_str()),
            kTarnSuccess);
  EXPECT_EQ(tarn.pdbOpen(&session), kTarnDatabaseError);
  EXPECT_EQ(tarn.tarnOpen(&session), kTarnDatabaseError);
  EXPECT_EQ(session, nullptr);
}

// Each function returns the time set on its own file, unchanged.
TEST_F(TarnTest, ModificationTimesAreThoseOfTheFiles) {
  fixture.setModificationTimes(1700000000, 1600000000);
  uint32_t product = 0;
  uint32_t installer = 0;
  ASSERT_EQ(tarn.pdbTime(&product), kTarnSuccess);
  ASSERT_EQ(tarn.tarnTime(&installer), kTarnSuccess);
  EXPECT_EQ(product, 1700000000u);
  EXPECT_EQ(installer, 1600000000u);
  EXPECT_EQ(tarn.pdbTime(nullptr), kTarnBadArgument);
}

// Only the product line counts: the comment, the unknown key and the line without '=' are skipped,
// and trimming turns the padded line into the fixture's product path.
TEST(TarnConfig, ReadsPathsFromTheFileBesideTheLibrary) {
  TempDir dir;
  TarnFixture fixture(dir.path());
  // A copy of the library is a library of its own, without the fixture's
  // paths: it reads the configuration beside it.
  const std::string copy = dir / "libvesko_tarn.so";
  std::filesystem::copy_file(TarnFixture::libraryPath(), copy);
  TempDir::write(dir / "vesko_tarn.conf",
                 "# fixture\n"
                 "  product_database =  " +
                     fixture.productDatabase() +
                     "  \n"
                     "unknown = x\n"
                     "no equals sign\n");
  platform::DynamicLibrary library;
  ASSERT_TRUE(library.open(copy)) << library.error();
  Tarn tarn([&](const char* name) { return library.symbol(name); });
  ASSERT_TRUE(tarn.complete());
  tarniSession session = nullptr;
  ASSERT_EQ(tarn.pdbOpen(&session), kTarnSuccess);
  tarn.pdbClose(session);
  // The installer database stays at its built-in place, which this machine lacks.
  EXPECT_EQ(tarn.tarnOpen(&session), kTarnNoDatabase);
}

// Trace: the installer line's trailing carriage return is trimmed, leaving /x/i.db. The line
// starting with '#' is skipped, and 'product_database =' has an empty value, so the product stays
// 'p'.
TEST(TarnConfig, ParsesKeyValueLines) {
  tarn::DatabasePaths paths{"p", "i"};
  tarn::parseConfig("installer_database=/x/i.db\r\n#product_database = /no\nproduct_database =\n",
                    paths);
  EXPECT_EQ(paths.product, "p");
  EXPECT_EQ(paths.installer, "/x/i.db");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
