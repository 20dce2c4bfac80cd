/*
 * Tests how CZorbLoomwright6::MassageExtension rewrites an extension described in the older
 * format. Each test builds a CZorbExtension in memory with small helpers that append products and
 * files to its child lists, runs the conversion once, and reads back file destinations,
 * config-change sets or XML attributes. The cases cover server-behavior files copied into
 * per-model folders for the Farstage product, reference files moved under Content, object files
 * turned into insertbar buttons, and server-behavior sets renamed to model folders. The boolean
 * argument decides whether the extra Ironbrook and ASP_Js copies are made.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/CZorbInsertbarChangeInsert.h"
#include "config/CZorbInsertbarConfigChanges.h"
#include "config/CZorbMasterConfigChanges.h"
#include "config/CZorbServerBehaviorChanges.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionFile.h"
#include "extension/CZorbExtensionProduct.h"
#include "extension/ExtensionXml.h"
#include "products/CZorbLoomwrightVersions.h"

namespace {
namespace PLEXAR_UNITY_ID {

// Appends a primary product allocated with new; the test keeps no pointer to it and never frees
// it.
void addProduct(CZorbExtension& extension, const char16_t* name) {
  auto* product = new CZorbExtensionProduct();
  product->m_name = name;
  product->m_primary = true;
  extension.m_products.m_children.push_back(product);
}

// The platform defaults to kPlatformNone; passing kPlatformWin marks a file that the conversion
// must leave where it is.
void addFile(CZorbExtension& extension, const char16_t* source, const char16_t* destination,
             int32_t platform = extcode::kPlatformNone) {
  auto* file = new CZorbExtensionFile();
  file->m_source = source;
  file->m_destination = destination;
  file->m_platform = platform;
  extension.m_files.m_children.push_back(file);
}

// Casts every file child to CZorbExtensionFile and keeps list order, because the tests compare
// whole vectors and copies made by the conversion are expected after the originals.
std::vector<std::u16string> destinations(const CZorbExtension& extension) {
  std::vector<std::u16string> out;
  for (const CZorbXmlObject* child : extension.m_files.m_children)
    out.emplace_back(static_cast<const CZorbExtensionFile*>(child)->m_destination.Get());
  return out;
}

// Returns whatever GetAttribute leaves in a fresh CString, so tests compare against the exact
// expected text.
std::u16string attribute(const CZorbXmlObject* object, const char16_t* name) {
  CString value;
  object->GetAttribute(name, value);
  return value.Get();
}

TEST(OldFormatConversion, FormerEditionServerFilesAreCopiedPerModel) {
  const std::u16string asp = u"$farstage:Configuration:ServerBehaviors:ASP:Show.htm";
  const std::u16string ironbrook = u"$farstage:Configuration:ServerBehaviors:Ironbrook:Run.htm";
  // With flag false only the ASP file gains ASP_Vbs and ASP_Js copies; with flag true the
  // Ironbrook file also gains an RQ4-Ironbrook copy. Copies follow the originals in the order
  // shown.
  const struct {
    bool flag;
    std::vector<std::u16string> expected;
  } cases[] = {
      {false,
       {asp, ironbrook, u"$farstage:Configuration:ServerBehaviors:ASP_Vbs:Show.htm",
        u"$farstage:Configuration:ServerBehaviors:ASP_Js:Show.htm"}},
      {true,
       {asp, ironbrook, u"$farstage:Configuration:ServerBehaviors:ASP_Vbs:Show.htm",
        u"$farstage:Configuration:ServerBehaviors:ASP_Js:Show.htm",
        u"$farstage:Configuration:ServerBehaviors:RQ4-Ironbrook:Run.htm"}},
  };
  for (const auto& c : cases) {
    CZorbExtension extension;
    addProduct(extension, u"Farstage");
    addFile(extension, u"Show.htm", asp.c_str());
    addFile(extension, u"Run.htm", ironbrook.c_str());
    addFile(extension, u"Win.htm", u"$farstage:Configuration:ServerBehaviors:ASP:Win.htm",
            extcode::kPlatformWin);
    // Copies are appended after the three files added above, so the Windows file is still the
    // third entry when the list is read back.
    CZorbLoomwright6::MassageExtension(&extension, c.flag);
    auto got = destinations(extension);
    got.erase(got.begin() + 2);  // the file for the other platform stays as it was
    EXPECT_EQ(got, c.expected) << c.flag;
  }

  // Not for the former edition: nothing is copied.
  CZorbExtension current;
  // A Loomwright product is not the former edition, so even with the flag set the single file
  // keeps its one destination.
  addProduct(current, u"Loomwright");
  addFile(current, u"Show.htm", asp.c_str());
  CZorbLoomwright6::MassageExtension(&current, true);
  EXPECT_EQ(destinations(current), std::vector<std::u16string>{asp});
}

TEST(OldFormatConversion, ReferenceFilesMoveIntoContent) {
  // Both products behave the same way here: the conversion does not depend on which edition is
  // named.
  for (const char16_t* product : {u"Loomwright", u"Farstage"}) {
    CZorbExtension extension;
    addProduct(extension, product);
    // Only the singular Reference folder gains a Content level; the plural References path below
    // is left unchanged.
    addFile(extension, u"a.txt", u"$loomwright:Configuration:Reference:LW:a.txt");
    addFile(extension, u"b.txt", u"$loomwright:Configuration:References:b.txt");
    CZorbLoomwright6::MassageExtension(&extension, false);
    EXPECT_EQ(destinations(extension),
              (std::vector<std::u16string>{u"$loomwright:Configuration:Content:Reference:LW:a.txt",
                                           u"$loomwright:Configuration:References:b.txt"}));
  }
}

// One extension named with a space, whose object files sit in two folders; only Grid has an image
// of the same stem beside it.
TEST(OldFormatConversion, ObjectFilesBecomeInsertbarButtons) {
  CZorbExtension extension;
  extension.m_name = u"Table Tools";
  addProduct(extension, u"Loomwright");
  addFile(extension, u"Objects/Common/Grid.htm",
          u"$loomwright:Configuration:Objects:Common:Grid.htm");
  addFile(extension, u"Objects/Common/Grid.gif", u"$loomwright:Configuration:Objects:Common");
  addFile(extension, u"Other Row.html", u"$loomwright:Configuration:Objects:My Stuff");
  CZorbLoomwright6::MassageExtension(&extension, false);

  // The conversion adds a master change first and an insertbar change set second, holding one
  // insert with a category per object folder, in file order.
  ASSERT_EQ(extension.m_configChanges.size(), 2u);
  EXPECT_NE(dynamic_cast<CZorbMasterConfigChanges*>(extension.m_configChanges[0]), nullptr);
  auto* set = dynamic_cast<CZorbInsertbarConfigChanges*>(extension.m_configChanges[1]);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->m_children.size(), 1u);
  auto* insert = dynamic_cast<CZorbInsertbarChangeInsert*>(set->m_children.front());
  ASSERT_NE(insert, nullptr);
  ASSERT_EQ(insert->m_children.size(), 2u);

  const CZorbXmlObject* common = insert->m_children.front();
  // Category id is "LW_Insertbar_" followed by the folder name, for example Common gives
  // LW_Insertbar_Common.
  EXPECT_EQ(attribute(common, u"id"), u"LW_Insertbar_Common");
  EXPECT_EQ(attribute(common, u"folder"), u"Common");
  EXPECT_EQ(attribute(common, u"name"), u"Grid");
  ASSERT_EQ(common->m_children.size(), 1u);
  const CZorbXmlObject* grid = common->m_children.front();
  // Button id joins the extension name, with spaces turned into underscores, and the file stem:
  // "Table Tools" and Grid.htm give Table_Tools_Grid.
  EXPECT_EQ(attribute(grid, u"id"), u"Table_Tools_Grid");
  EXPECT_EQ(attribute(grid, u"name"), u"Grid");
  // File and image are the folder name and file name joined by a backslash; the image is the .gif
  // that shares the stem.
  EXPECT_EQ(attribute(grid, u"file"), u"Common\\Grid.htm");
  EXPECT_EQ(attribute(grid, u"image"), u"Common\\Grid.gif");

  const CZorbXmlObject* mine = insert->m_children.back();
  EXPECT_EQ(attribute(mine, u"id"), u"LW_Inserbar_My_Stuff");
  EXPECT_EQ(attribute(mine, u"folder"), u"My Stuff");
  ASSERT_EQ(mine->m_children.size(), 1u);
  const CZorbXmlObject* row = mine->m_children.front();
  EXPECT_EQ(attribute(row, u"id"), u"Table_Tools_Other_Row");
  EXPECT_EQ(attribute(row, u"file"), u"My Stuff\\Other Row.html");
  // A button whose file has no image of its own falls back to generic.gif.
  EXPECT_EQ(attribute(row, u"image"), u"generic.gif");
}

TEST(OldFormatConversion, NoButtonsWithoutImagesOrWithInsertbarChanges) {
  {
    CZorbExtension extension;
    // No image file anywhere in the extension: no config change is made at all.
    addFile(extension, u"Grid.htm", u"$loomwright:Configuration:Objects:Common");
    CZorbLoomwright6::MassageExtension(&extension, false);
    EXPECT_TRUE(extension.m_configChanges.empty());
  }
  CZorbExtension extension;
  addFile(extension, u"Grid.htm", u"$loomwright:Configuration:Objects:Common");
  addFile(extension, u"Grid.png", u"$loomwright:Configuration:Objects:Common");
  // An insertbar change set already present stops the conversion from adding another one, so the
  // count stays at one.
  extension.m_configChanges.push_back(new CZorbInsertbarConfigChanges());
  CZorbLoomwright6::MassageExtension(&extension, false);
  EXPECT_EQ(extension.m_configChanges.size(), 1u);
}

TEST(OldFormatConversion, FormerEditionServerSetsGetTheirModelFolder) {
  CZorbExtension extension;
  // The product name is lower case here yet still counts as the former edition.
  addProduct(extension, u"farstage");
  const char16_t* models[] = {u"ASP", u"PHP MySQL", u"asp.net c#", u"Other"};
  for (const char16_t* model : models) {
    auto* set = new CZorbServerBehaviorChanges();
    set->m_serverModelFolder = model;
    set->m_children.push_back(new CZorbXmlObject(u"serverbehavior-insert"));
    extension.m_configChanges.push_back(set);
  }
  CZorbLoomwright6::MassageExtension(&extension, true);
  ASSERT_EQ(extension.m_configChanges.size(), 5u);
  std::vector<std::u16string> folders;
  for (CZorbConfigChanges* set : extension.m_configChanges)
    folders.emplace_back(static_cast<CZorbServerConfigChanges*>(set)->m_serverModelFolder.Get());
  // ASP becomes ASP_Vbs, spaces become underscores, "asp.net c#" becomes ASP.NET_CSharp, unknown
  // models stay as given, and an ASP_Js copy of the ASP set is appended fifth.
  EXPECT_EQ(folders, (std::vector<std::u16string>{u"ASP_Vbs", u"PHP_MySQL", u"ASP.NET_CSharp",
                                                  u"Other", u"ASP_Js"}));
  // The copy is a whole set of its own.
  EXPECT_NE(extension.m_configChanges[4], extension.m_configChanges[0]);
  // The copy carries its own insert child, matching the single child of the ASP set it came from.
  EXPECT_EQ(extension.m_configChanges[4]->m_children.size(), 1u);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
