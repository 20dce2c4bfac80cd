/*
 * Checks the engine's product factories: CreateProduct from display names, MakeBuiltInHost from
 * specifiers of the form family-version, the host-line table, and start-up through Init. The
 * built-in host maker and the own-product maker are static settings that every engine reads, so a
 * test that sets one must clear it again, and the fixture clears the host maker in its destructor.
 * The XML proxy instance is global in the same way and is installed for the lifetime of each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/CZorbHostLines.h"
#include "engine/CZorbPlexar.h"
#include "foundation/CString.h"
#include "foundation/CZorbGetXMLProxy.h"
#include "foundation/CZorbXmlPairs.h"
#include "products/CZorbDevTool.h"
#include "products/CZorbEmberly.h"
#include "products/CZorbLoomwrightVersions.h"
#include "products/CZorbLumen.h"
#include "products/CZorbPlexarProduct.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/FakeMachine.h"
#include "testsupport/ScriptedUI.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;

// Joins product names in order, each followed by "|", so that a whole product list can be compared
// as one string. An empty vector gives an empty string.
std::u16string names(const std::vector<CZorbProduct*>& products) {
  std::u16string out;
  for (const CZorbProduct* p : products) {
    CString name;
    p->GetName(name);
    out += std::u16string(name.Get()) + u"|";
  }
  return out;
}

class Makers : public ::testing::Test {
 protected:
  // The destructor body runs before the members are destroyed, so the global proxy pointer is
  // cleared while m_proxy still exists.
  Makers() { CZorbGetXMLProxy::SetInstance(&m_proxy); }
  ~Makers() override {
    CZorbGetXMLProxy::SetInstance(nullptr);
    CZorbPlexar::SetBuiltInHostMaker(nullptr);
  }
  testsupport::FakeMachine m_machine;
  CZorbXmlPairsProxy m_proxy;
  testsupport::ScriptedUI m_ui;
};

// Display names match in any case, and each one must produce exactly the class named, with typeid
// taken from the dynamic object. The product then reports the same name, ignoring case. A family
// without a version, an unsupported version, the hyphenated specifier form, a partial name and an
// empty string all give null.
TEST_F(Makers, CreateProductByDisplayNameInAnyCase) {
  struct Case {
    const char16_t* name;
    std::type_index type;  // the class is the version
  };
  const Case cases[] = {
      {u"loomwright 3", typeid(CZorbLoomwright3)},
      {u"LOOMWRIGHT QV 2004", typeid(CZorbLoomwright7)},
      {u"Loomwright WB3", typeid(CZorbLoomwright9)},
      {u"loomwright wb4", typeid(CZorbLoomwright10)},
      {u"Loomwright wB5", typeid(CZorbLoomwright11)},
      {u"emberly qv", typeid(CZorbEmberly6)},
      {u"EMBERLY WB3", typeid(CZorbEmberly9)},
      {u"Emberly WB4", typeid(CZorbEmberly10)},
      {u"emberly wb5", typeid(CZorbEmberly11)},
      {u"lumen 8", typeid(CZorbLumen8)},
      {u"Lumen WB4", typeid(CZorbLumen10)},
      {u"LUMEN WB5", typeid(CZorbLumen11)},
      {u"tessel builder", typeid(CZorbTesselBuilder1)},
      {u"Tessel Builder 1.5", typeid(CZorbTesselBuilder1_5)},
      {u"plexar", typeid(CZorbPlexarProduct)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    // The caller owns the product that is returned.
    std::unique_ptr<CZorbProduct> product(CZorbPlexar::CreateProduct(c.name, CString()));
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(std::type_index(typeid(*product)), c.type);
    CString name;
    product->GetName(name);
    EXPECT_EQ(name.CompareNoCase(c.name), 0);
  }
  for (const char16_t* unknown : {u"", u"Loomwright", u"Lumen WB6", u"loomwright-10.0", u"Tessel"})
    EXPECT_EQ(CZorbPlexar::CreateProduct(unknown, CString()), nullptr);
}

TEST_F(Makers, CreateProductSetsPathsFromTheFolderGiven) {
  // With an empty folder the product keeps its own default install folder, and with a folder given
  // that folder becomes the install folder.
  std::unique_ptr<CZorbProduct> bare(CZorbPlexar::CreateProduct(u"Loomwright 8", CString()));
  CString folder = u"Disk:Applications:Loomwright 8";
  std::unique_ptr<CZorbProduct> product(CZorbPlexar::CreateProduct(u"Loomwright 8", folder));
  ASSERT_NE(product, nullptr);
  CString bareFolder, installFolder;
  bare->GetInstallFolder(bareFolder);
  product->GetInstallFolder(installFolder);
  EXPECT_EQ(installFolder, folder);
  EXPECT_NE(bareFolder, folder);
}

TEST_F(Makers, BuiltInSpecifiersMakeTheirClasses) {
  const CString folder = u"Disk:Shared";
  // Specifiers match the family in any case. An unsupported version or family gives null, and the
  // folder argument may be empty.
  std::unique_ptr<CZorbProduct> lw(CZorbPlexar::MakeBuiltInHost(u"Loomwright-11.0", folder));
  EXPECT_NE(dynamic_cast<CZorbLoomwright11*>(lw.get()), nullptr);
  std::unique_ptr<CZorbProduct> em(CZorbPlexar::MakeBuiltInHost(u"emberly-9.0", CString()));
  EXPECT_NE(dynamic_cast<CZorbEmberly9*>(em.get()), nullptr);
  std::unique_ptr<CZorbProduct> lu(CZorbPlexar::MakeBuiltInHost(u"lumen-10.0", CString()));
  EXPECT_NE(dynamic_cast<CZorbLumen10*>(lu.get()), nullptr);
  EXPECT_EQ(CZorbPlexar::MakeBuiltInHost(u"lumen-12.0", CString()), nullptr);
  EXPECT_EQ(CZorbPlexar::MakeBuiltInHost(u"tessel-10.0", CString()), nullptr);
}

TEST_F(Makers, StartUpMakesTheBuiltInLinesOfEachFamily) {
  // Init uses this maker, and the fixture destructor clears it again.
  CZorbPlexar::SetBuiltInHostMaker(&CZorbPlexar::MakeBuiltInHost);
  {
    // The inner engine is destroyed before the marker file is written, so the second engine starts
    // up separately. Without the marker, Init yields versions 10 and 11 of each family, in family
    // order.
    CZorbPlexar engine(&m_ui);
    EXPECT_EQ(engine.Init(), 0);
    EXPECT_EQ(names(EngineAccess::products(engine)),
              u"Loomwright WB4|Loomwright WB5|Emberly WB4|Emberly WB5|Lumen WB4|Lumen WB5|");
  }
  // The marker adds the version 9 object ahead of each line.
  m_machine.writeFile("wb3.display", "");
  // Init returning 0 is treated as success.
  CZorbPlexar engine(&m_ui);
  EXPECT_EQ(engine.Init(), 0);
  EXPECT_EQ(names(EngineAccess::products(engine)),
            u"Loomwright WB3|Loomwright WB4|Loomwright WB5|Emberly WB3|Emberly WB4|Emberly WB5|"
            u"Lumen WB3|Lumen WB4|Lumen WB5|");
}

// The host line spells a version's specifier and the product's version row
// its messaging name; a host answers to the one it was made from.
TEST_F(Makers, EveryHostLineVersionNamesItsProductsMessagingName) {
  using Made = CZorbHostLines::Made;
  // Only versions marked kAlways carry a messaging name, which equals the specifier for their line
  // and version. Every other version must leave it empty.
  int named = 0;
  for (const CZorbHostLines::Line& line : CZorbHostLines::Lines()) {
    for (const CZorbHostLines::Version& version : line.versions) {
      // Each version is made with an empty folder and is owned by the unique_ptr.
      std::unique_ptr<CZorbProduct> product(version.make(CString()));
      ASSERT_NE(product, nullptr);
      CString name;
      product->GetName(name);
      SCOPED_TRACE(testing::PrintToString(name));
      if (version.made != Made::kAlways) {
        // Found by signature or made by name: no messaging name.
        EXPECT_EQ(product->m_arborName, CString());
        continue;
      }
      EXPECT_EQ(product->m_arborName, CZorbHostLines::Specifier(line, version));
      ++named;
    }
  }
  EXPECT_EQ(named, 6);  // versions 10 and 11 of three lines
}

TEST_F(Makers, AnEngineOwnsTheProgramAsAProductOnlyWithTheMaker) {
  {
    CZorbPlexar engine(&m_ui);
    // Without the own-product maker, an engine has no product for itself.
    EXPECT_EQ(engine.OwnProduct(), nullptr);
  }
  CZorbPlexar::SetOwnProductMaker(&CZorbPlexar::MakeOwnProduct);
  CZorbPlexar engine(&m_ui);
  // Clearing the maker right after construction leaves the engine's product in place, so the maker
  // is read only when the engine is built.
  CZorbPlexar::SetOwnProductMaker(nullptr);
  EXPECT_NE(dynamic_cast<const CZorbPlexarProduct*>(engine.OwnProduct()), nullptr);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
