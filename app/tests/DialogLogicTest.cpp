// What the native dialogs decide without their windows: the column order of
// the extension list, the products offered for a choice, and the icons of
// the extension types.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ChooseProductWindowController.h"
#include "app/ColumnCompare.h"
#include "app/PXIconManager.h"
#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/ScriptedUI.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestProduct.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;

using testsupport::ScriptedUI;
using testsupport::TestProduct;

// Builds a loose extension for the column comparisons: name, author and type are set as fields,
// the version and the on/off state go through their setters, and the caller owns what is returned.
std::unique_ptr<CZorbExtension> Extension(const char16_t* name, const char16_t* version,
                                          const char16_t* author, int type, bool enabled) {
  auto extension = std::make_unique<CZorbExtension>();
  extension->m_name = name;
  extension->SetVersion(version);
  extension->m_authorName = author;
  extension->m_type = type;
  extension->SetEnabled(enabled);
  return extension;
}

// Keeps only the sign of a comparison, so the cases need not know its size: 42 gives 1 - 0 = 1, -3
// gives 0 - 1 = -1, and 0 gives 0.
int Sign(int value) {
  return (value > 0) - (value < 0);
}

TEST(ColumnCompare, OrdersByTheColumnIgnoringCaseInEitherDirection) {
  CZorbPlexar engine(nullptr);
  // The two labels differ in the case of their first letter, so the type column is checked on
  // label text rather than on the type number; type 7 gets no label and, as the case of c against
  // b shows, sorts before a labelled type.
  EngineAccess::typeLabels(engine).SetAt(1, u"command");
  EngineAccess::typeLabels(engine).SetAt(2, u"Behavior");
  const auto a = Extension(u"alpha", u"1.10", u"Zed", 1, true);
  const auto b = Extension(u"Beta", u"1.9", u"ann", 2, false);
  // a and c differ only in the case of name and author, which is why their name and author
  // comparisons must end 0.
  const auto c = Extension(u"ALPHA", u"1.10", u"zed", 7, true);  // type 7 has no label

  struct Case {
    const char16_t* column;
    const CZorbExtension* first;
    const CZorbExtension* second;
    int ascending;  // sign of the comparison when ascending
  };
  // For the version column, the texts "1.10" and "1.9" agree on "1." and then '1' sorts below '9',
  // so a comes first with sign -1.
  const Case cases[] = {
      {u"extensionname", a.get(), b.get(), -1},
      {u"extensionname", a.get(), c.get(), 0},
      {u"author", a.get(), b.get(), 1},
      {u"author", a.get(), c.get(), 0},
      // Versions compare as texts: "1.10" sorts before "1.9".
      {u"version", a.get(), b.get(), -1},
      {u"type", a.get(), b.get(), 1},
      {u"type", c.get(), b.get(), -1},
      {u"onoff", a.get(), b.get(), 1},
      {u"onoff", a.get(), c.get(), 0},
      {u"nosuchcolumn", a.get(), b.get(), 0},
      {u"ExtensionName", a.get(), b.get(), 0},  // column ids are exact
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testsupport::NarrowAscii(CString(k.column)));
    // Direction 1 is ascending and must give the case's sign; direction 0 must give its negation,
    // so a case of 0 stays 0 both ways.
    EXPECT_EQ(Sign(ColumnCompare(&engine, k.column, 1)(k.first, k.second)), k.ascending);
    EXPECT_EQ(Sign(ColumnCompare(&engine, k.column, 0)(k.first, k.second)), -k.ascending);
  }
  // A null extension, or a null engine for the type column whose labels come from the engine,
  // compares as equal.
  EXPECT_EQ(ColumnCompare(&engine, u"author", 1)(nullptr, a.get()), 0);
  EXPECT_EQ(ColumnCompare(nullptr, u"type", 1)(a.get(), b.get()), 0);
}

// The engine talks to a scripted UI and lists products that the fixture owns; the engine's list
// holds raw pointers into m_owned.
class ChooseProduct : public ::testing::Test {
 protected:
  ChooseProduct() { engine.SetUI(&ui); }
  // Members are destroyed after this body in reverse order, m_owned before engine, so the list is
  // emptied first and the engine is not left pointing at destroyed products while it is torn down.
  ~ChooseProduct() override { EngineAccess::products(engine).clear(); }

  // Each product's install folder is its name under "Disk:Applications:" with a trailing colon,
  // e.g. name X gives "Disk:Applications:X:"; the pointer is registered before ownership moves,
  // and moving the unique_ptr leaves the object where it is.
  TestProduct* add(const char16_t* name, const char16_t* family, bool installed = true) {
    auto product = std::make_unique<OwnFolder>(name, family);
    product->m_installed = installed;
    product->m_installFolder = std::u16string(u"Disk:Applications:") + name + u":";
    EngineAccess::products(engine).push_back(product.get());
    m_owned.push_back(std::move(product));
    return m_owned.back().get();
  }

  // A host whose application folder is its install folder and which takes
  // only locations below it.
  struct OwnFolder : TestProduct {
    OwnFolder(const char16_t* name, const char16_t* family) : TestProduct(name, family) {}
    void GetApplicationFolder(CString& out) const override { out = m_installFolder.c_str(); }
    // A folder counts as part of the install when it begins with the install folder, so
    // "Disk:Elsewhere:" is refused; root always reports the install folder.
    bool IsFolderPartOfInstall(const CString& folder, CString& root) const override {
      root = m_installFolder.c_str();
      return folder.Left(root.GetLength()) == root;
    }
  };

  // ui is declared before engine so that it is built first and destroyed last, as the engine holds
  // its address from the constructor on.
  ScriptedUI ui;
  CZorbPlexar engine{nullptr};
  std::vector<std::unique_ptr<TestProduct>> m_owned;
};

// Family and product match ignoring case: both spellings of the family are offered, the product
// not installed and the null entry are left out, and the lower-case product name still selects the
// second title, index 1.
TEST_F(ChooseProduct, OffersInstalledProductsOfTheFamilyAndSelectsTheSetOne) {
  add(u"Lumen 10", u"lumen");
  add(u"Loomwright 9", u"Loomwright");
  add(u"Lumen 9", u"Lumen", false);
  add(u"Lumen 11", u"LUMEN");
  EngineAccess::products(engine).push_back(nullptr);

  ChooseProductWindowController controller(&engine);
  controller.setProductFamily(u"Lumen");
  controller.setProduct(u"lumen 11");
  controller.reset();
  EXPECT_EQ(controller.titles(), (std::vector<CString>{u"Lumen 10", u"Lumen 11"}));
  EXPECT_EQ(controller.selected(), 1);
  EXPECT_EQ(controller.location(), CString(u"Disk:Applications:Lumen 11:"));

  // No family: every installed one; an unknown product: the first.
  controller.setProductFamily(u"");
  controller.setProduct(u"Emberly");
  controller.reset();
  // With no family, the three installed products are offered in list order; the one not installed
  // is still left out.
  EXPECT_EQ(controller.titles().size(), 3u);
  EXPECT_EQ(controller.selected(), 0);
  // Changing the product moves the location to that product's install folder.
  controller.onProductChange(1);
  EXPECT_EQ(controller.location(), CString(u"Disk:Applications:Loomwright 9:"));
  // Index 7 lies past the three titles and leaves the selection where it was.
  controller.onProductChange(7);
  EXPECT_EQ(controller.selected(), 1);
}

TEST_F(ChooseProduct, ALocationOutsideTheProductIsRefusedWithAMessage) {
  // Strings for id 2015 are provided so that the refusal message can be checked by its text.
  testsupport::ScopedStrings strings({}, {2015});
  add(u"Lumen 11", u"Lumen");
  ChooseProductWindowController controller(&engine);
  controller.reset();
  // The location starts as the selected product's install folder, which the product accepts, so OK
  // succeeds.
  EXPECT_TRUE(controller.onOK());

  // The answers are queued before onChoose: the folder prompt is accepted with a folder outside
  // the install, and the message box is answered 0.
  ui.answerPromptForFolder(true, u"Disk:Elsewhere:");
  ui.answerMessageBox(0);
  controller.onChoose();
  // The choice is stored even though it lies outside the install; only OK refuses it.
  EXPECT_EQ(controller.location(), CString(u"Disk:Elsewhere:"));
  EXPECT_FALSE(controller.onOK());
  // Call 0 is the folder prompt and call 1 the message, whose first argument is string 2015 with
  // the product's title.
  ASSERT_EQ(ui.calls().size(), 2u);
  EXPECT_EQ(ui.calls()[1].args[0], u"2015[Lumen 11]");

  // A cancelled choice keeps the location.
  ui.answerPromptForFolder(false, u"Disk:Other:");
  controller.onChoose();
  EXPECT_EQ(controller.location(), CString(u"Disk:Elsewhere:"));

  // This controller is made while the product still exists; the list is emptied before reset, so
  // it has nothing to select and OK fails.
  ChooseProductWindowController empty(&engine);
  EngineAccess::products(engine).clear();
  empty.reset();
  EXPECT_FALSE(empty.onOK());
}

// Types 64, 65 and -1 have no resource name and give null; each named type must give exactly the
// listed text.
TEST(PXIconManager, EveryTypeHasItsResourceAndEachIconIsMadeOnce) {
  struct Case {
    int type;
    const char* name;
  };
  for (const Case& c : {Case{0, "Unknown"}, Case{1, "Command"}, Case{21, "LumenButtonTemplate"},
                        Case{52, "smartshape"}, Case{63, "LumenTool"}, Case{64, nullptr},
                        Case{65, nullptr}, Case{-1, nullptr}}) {
    SCOPED_TRACE(c.type);
    const char* name = PXIconManager::resourceNameForType(c.type);
    if (c.name == nullptr)
      EXPECT_EQ(name, nullptr);
    else
      EXPECT_STREQ(name, c.name);
  }

  // The folder holds only the command type's icon file, so type 1 gets an icon with an image and
  // type 2 gets one without.
  TempDir folder;
  TempDir::write(folder / "Command.icns", "icon");
  // The manager is one shared instance, so the resource folder set here applies to every later
  // call on it.
  PXIconManager& icons = PXIconManager::sharedInstance();
  icons.setResourceFolder(folder.path());
  const PXIcon* command = icons.iconForType(1);
  ASSERT_NE(command, nullptr);
  EXPECT_TRUE(command->hasImage);
  // The second call gives the same pointer, so the icon is made once and kept.
  EXPECT_EQ(icons.iconForType(1), command);
  const PXIcon* object = icons.iconForType(2);
  ASSERT_NE(object, nullptr);
  EXPECT_FALSE(object->hasImage);
  EXPECT_GT(object->typeNumber, command->typeNumber);
  // A type with no resource name gets no icon at all.
  EXPECT_EQ(icons.iconForType(64), nullptr);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
