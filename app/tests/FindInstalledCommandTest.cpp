// Which installed extensions a name means, as the program answers the
// movie: by name or description file, with or without ".kxi", ignoring
// case; on the product named, in the version named; from the stores of the
// products it lists, with the load's state of each.

#include "app/FindInstalledCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tamb/CallText.h"
#include "platform/tamb/MovieWire.h"
#include "testsupport/TempDir.h"

namespace {

using tamb::wire::FindInstalledCall;
using tamb::wire::FindInstalledReply;
using tamb::wire::LoadReply;
using tamb::wire::ProductsReply;

std::string description(const std::string& name, const std::string& version) {
  return "<quillory-extension name=\"" + name + "\" version=\"" + version +
         "\" id=\"com.x\"></quillory-extension>";
}

ProductsReply::Entry product(const std::string& name, const std::string& store) {
  ProductsReply::Entry p;
  p.name = name;
  p.store = store;
  return p;
}

TEST(FindInstalledCommand, SaysWhichInstalledExtensionsANameMeans) {
  TempDir dir;
  const std::string lw = dir.path() + "/lw";
  const std::string em = dir.path() + "/em";
  const std::string other = dir.path() + "/other";
  for (const std::string& f : {lw, em, other}) std::filesystem::create_directories(f);
  std::ofstream(lw + "/Tools.kxi") << description("Sample Tools", "1.0");
  std::ofstream(lw + "/Brush.KXI") << description("Brush", "2.0");
  std::ofstream(em + "/Tools.kxi") << description("Sample Tools", "1.1");
  std::ofstream(other + "/Tools.kxi") << description("Sample Tools", "9");
  ProductsReply products;
  products.entries = {product("Loomwright 11", lw), product("Emberly 11", em),
                      product("No store", "")};
  // A host that can't be used holds nothing the program acts on.
  ProductsReply::Entry refused = product("Refused", other);
  refused.refused = true;
  products.entries.push_back(refused);
  const std::vector<LoadReply::Extension> loaded{{"Loomwright 11", "tools.KXI", true, "Command"},
                                                 {"Emberly 11", "Tools.kxi", false, "Panel"}};

  struct Case {
    const char* what;
    FindInstalledCall call;
    // product and version of each found, in order
    std::vector<std::string> found;
  } cases[] = {
      {"everything",
       {"", "", "", ""},
       {"Loomwright 11 2.0", "Loomwright 11 1.0", "Emberly 11 1.1"}},
      {"one product", {"Emberly 11", "", "", ""}, {"Emberly 11 1.1"}},
      {"by name, on both", {"", "sample tools", "", ""}, {"Loomwright 11 1.0", "Emberly 11 1.1"}},
      {"by file name", {"", "TOOLS.kxi", "", ""}, {"Loomwright 11 1.0", "Emberly 11 1.1"}},
      {"by file name without .kxi", {"", "brush", "", ""}, {"Loomwright 11 2.0"}},
      {"by name and product", {"Loomwright 11", "Sample Tools", "", ""}, {"Loomwright 11 1.0"}},
      {"by name and version", {"", "Tools", "1.1.0", ""}, {"Emberly 11 1.1"}},
      {"a version not installed", {"", "Tools", "3", ""}, {}},
      {"a name not installed", {"", "Sample", "", ""}, {}},
      {"a product not listed", {"Lumen 9", "Tools", "", ""}, {}},
      {"a refused host's", {"Refused", "", "", ""}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FindInstalledReply reply = FindInstalledCommand::Find(products, loaded, c.call);
    EXPECT_TRUE(reply.complete);
    EXPECT_FALSE(reply.hasIncoming);
    std::vector<std::string> found;
    for (const FindInstalledReply::Extension& e : reply.extensions)
      found.push_back(e.product + " " + e.version);
    EXPECT_EQ(found, c.found);
  }

  // Each as the store holds it, with the load's state where it has one.
  const FindInstalledReply all = FindInstalledCommand::Find(products, loaded, {});
  ASSERT_EQ(all.extensions.size(), 3u);
  const FindInstalledReply::Extension& brush = all.extensions[0];
  EXPECT_EQ(brush.name, "Brush");
  EXPECT_EQ(brush.descriptionFile, "Brush.KXI");
  EXPECT_EQ(brush.id, "com.x");
  EXPECT_FALSE(brush.known);
  const FindInstalledReply::Extension& tools = all.extensions[1];
  EXPECT_EQ(tools.descriptionFile, "Tools.kxi");
  EXPECT_TRUE(tools.known);
  EXPECT_TRUE(tools.enabled);
  EXPECT_EQ(tools.type, "Command");
  EXPECT_TRUE(all.extensions[2].known);
  EXPECT_FALSE(all.extensions[2].enabled);
  EXPECT_EQ(all.extensions[2].type, "Panel");
}

// The package's path comes as the movie sends it, its markup characters
// escaped; the folder's name holds each of them.
TEST(FindInstalledCommand, SaysWhatAPackageBringsBesideACopyInstalled) {
  TempDir dir;
  const std::string folder = dir.path() + "/R&D <v2> \"q\" 'a' &amp;";
  std::filesystem::create_directories(folder);
  const std::string onDisk = folder + "/New.kxi";
  std::ofstream(onDisk) << description("New", "3.0");
  const std::string bare = tamb::text::pathArgument(onDisk);
  const std::string store = dir.path() + "/store";
  std::filesystem::create_directories(store);
  ProductsReply products;
  products.entries = {product("Loomwright 11", store)};
  // Nothing installed: no question can need it, and the install alone
  // reads the package.
  EXPECT_FALSE(
      FindInstalledCommand::Find(products, {}, FindInstalledCall{"", "", "", bare}).hasIncoming);
  std::ofstream(store + "/New.kxi") << description("New", "2.0");
  const FindInstalledReply read =
      FindInstalledCommand::Find(products, {}, FindInstalledCall{"", "", "", bare});
  ASSERT_TRUE(read.hasIncoming);
  EXPECT_EQ(read.incoming.name, "New");
  EXPECT_EQ(read.incoming.version, "3.0");
  EXPECT_EQ(read.incoming.id, "com.x");
  EXPECT_EQ(read.incoming.descriptionFile, "New.kxi");
  for (const std::string& unreadable :
       {dir.path() + "/none.kxi", dir.path() + "/none.yxp", dir.path() + "/none.kxp",
        // Escaped a second time: another file's name.
        tamb::text::pathArgument(bare)}) {
    SCOPED_TRACE(unreadable);
    const FindInstalledReply reply =
        FindInstalledCommand::Find(products, {}, FindInstalledCall{"", "", "", unreadable});
    EXPECT_FALSE(reply.hasIncoming);
    EXPECT_TRUE(reply.complete);
    EXPECT_EQ(reply.extensions.size(), 1u);
  }
}

}  // namespace
