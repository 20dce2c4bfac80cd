// The typed fields of the calls between the program and its movie: what one
// side writes, the other reads back field by field, and a frame of an older
// writer, without the fields added since, still reads.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/tamb/MovieWire.h"

namespace {
namespace PLEXAR_UNITY_ID {

using Texts = std::vector<std::string>;
using namespace tamb::wire;

TEST(MovieWire, QuestionsReadBackWhatWasWritten) {
  const MessageQuestion message{4, "Replace?", 4181, {"new", "old", "p.yxp"}};
  EXPECT_EQ(message.fields(), (Texts{"8", "4", "Replace?", "4181", "new", "old", "p.yxp"}));
  const MessageQuestion m = MessageQuestion::read(message.fields());
  EXPECT_EQ(m.type, 4u);
  EXPECT_EQ(m.text, "Replace?");
  EXPECT_EQ(m.messageId, 4181u);
  EXPECT_EQ(m.values, (Texts{"new", "old", "p.yxp"}));

  const FolderQuestion folder{"Choose", "/A", 4106, "brushes"};
  EXPECT_EQ(folder.fields(), (Texts{"6", "Choose", "/A", "4106", "brushes"}));
  const FolderQuestion f = FolderQuestion::read(folder.fields());
  EXPECT_EQ(f.title, "Choose");
  EXPECT_EQ(f.defaultFolder, "/A");
  EXPECT_EQ(f.messageId, 4106u);
  EXPECT_EQ(f.token, "brushes");

  const SupportsQuestion supports{"Loomwright 11", "Loomwright", "10", "12", true, false, 2};
  EXPECT_EQ(supports.fields(),
            (Texts{"5", "Loomwright 11", "Loomwright", "10", "12", "1", "0", "2"}));
  const SupportsQuestion s = SupportsQuestion::read(supports.fields());
  EXPECT_EQ(s.product, "Loomwright 11");
  EXPECT_EQ(s.name, "Loomwright");
  EXPECT_EQ(s.version, "10");
  EXPECT_EQ(s.maxVersion, "12");
  EXPECT_TRUE(s.minOpen);
  EXPECT_FALSE(s.maxOpen);
  EXPECT_EQ(s.bit, 2);

  const LocaleQuestion locale{"Emberly 11", "Tools", {"de_DE", "en_US"}};
  EXPECT_EQ(locale.fields(), (Texts{"10", "Emberly 11", "Tools", "de_DE", "en_US"}));
  const LocaleQuestion l = LocaleQuestion::read(locale.fields());
  EXPECT_EQ(l.product, "Emberly 11");
  EXPECT_EQ(l.extension, "Tools");
  EXPECT_EQ(l.locales, (Texts{"de_DE", "en_US"}));

  const StandaloneQuestion bundle{"/m.xml", "/d.kxi", "b.yxp"};
  EXPECT_EQ(bundle.fields(), (Texts{"101", "/m.xml", "/d.kxi", "b.yxp"}));
  const StandaloneQuestion b = StandaloneQuestion::read(bundle.fields());
  EXPECT_EQ(b.manifest, "/m.xml");
  EXPECT_EQ(b.description, "/d.kxi");
  EXPECT_EQ(b.package, "b.yxp");

  const TextsQuestion other{tamb::question::kOtherProduct, {"Emberly 11"}};
  EXPECT_EQ(other.fields(), (Texts{"3", "Emberly 11"}));
  EXPECT_EQ(TextsQuestion::read(other.fields()).texts, (Texts{"Emberly 11"}));

  EXPECT_EQ((ProgressQuestion{40, 2}.fields()), (Texts{"9", "40", "2"}));
  EXPECT_EQ((ProgressQuestion{100, -1}.fields()), (Texts{"9", "100"}));
  EXPECT_EQ(ProgressQuestion::read({"9", "40", "2"}).primaryProducts, 2);
  EXPECT_EQ(ProgressQuestion::read({"9", "40"}).primaryProducts, -1);
}

// A text of no message, and a frame without the fields added since, read
// as no message: nothing is guessed from the words.
TEST(MovieWire, FramesWithoutAMessageIdReadAsNoMessage) {
  EXPECT_EQ((MessageQuestion{0, "Busy.", 0, {}}.fields()), (Texts{"8", "0", "Busy."}));
  EXPECT_EQ((FolderQuestion{"Where?", "/A", 0, ""}.fields()), (Texts{"6", "Where?", "/A"}));
  const MessageQuestion m = MessageQuestion::read({"8", "4", "An older version of X"});
  EXPECT_EQ(m.messageId, 0u);
  EXPECT_TRUE(m.values.empty());
  const FolderQuestion f = FolderQuestion::read({"6"});
  EXPECT_EQ(f.title, "");
  EXPECT_EQ(f.messageId, 0u);
  EXPECT_EQ(f.token, "");
}

TEST(MovieWire, AnInstallsReplyNamesTheProductTheExtensionAndEachRefusal) {
  InstallReply sent;
  sent.product = "Emberly 11";
  sent.extension = "x.kxi";
  sent.refusals = {{"Loomwright", "10", "11", "1", "2"}, {"Lumen", "", "9", "0", "0"}};
  EXPECT_EQ(sent.fields(), (Texts{"0", "Emberly 11", "x.kxi", "Loomwright", "10", "11", "1", "2",
                                  "Lumen", "", "9", "0", "0"}));
  const InstallReply read = InstallReply::read(sent.fields());
  EXPECT_TRUE(read.complete);
  EXPECT_EQ(read.product, "Emberly 11");
  EXPECT_EQ(read.extension, "x.kxi");
  ASSERT_EQ(read.refusals.size(), 2u);
  EXPECT_EQ(read.refusals[0].product, "Loomwright");
  EXPECT_EQ(read.refusals[0].version, "10");
  EXPECT_EQ(read.refusals[0].maxVersion, "11");
  EXPECT_EQ(read.refusals[0].platform, "1");
  EXPECT_EQ(read.refusals[0].bit, "2");
  EXPECT_EQ(read.refusals[1].version, "");
  EXPECT_EQ(read.refusals[1].maxVersion, "9");

  InstallReply failed;
  failed.status = tamb::reply::kFailed;
  EXPECT_EQ(failed.fields(), (Texts{"2"}));
  EXPECT_FALSE(InstallReply::read(failed.fields()).complete);
  // Done, but naming neither: no install to report.
  EXPECT_FALSE(InstallReply::read({"0", "Emberly 11"}).complete);
  // A refusal cut short is no refusal.
  EXPECT_TRUE(InstallReply::read({"0", "P", "x.kxi", "a", "b"}).refusals.empty());
}

TEST(MovieWire, TheProductsReplyReadsEachFieldWhereItWasWritten) {
  ProductsReply sent;
  ProductsReply::Entry refused;
  refused.refused = true;
  refused.reason = "a host that can't be read";
  sent.entries.push_back(refused);
  ProductsReply::Entry p;
  p.name = "Emberly 11";
  p.family = "Emberly";
  p.version = "11.0.0";
  p.installFolder = "/A/EM";
  p.productsTitle = "t";
  p.icon = "/icon";
  p.moreProducts = "m";
  p.group = "Graphics";
  p.store = "/S/EM";
  p.showInstalledFiles = true;
  p.lockableExtensions = false;
  p.bundleHost = "h";
  p.pluginConfigFile = "c";
  p.globalName = "g";
  p.bit = 2;
  sent.entries.push_back(p);
  const Texts fields = sent.fields();
  EXPECT_EQ(fields,
            (Texts{"0", "1", "a host that can't be read", "0", "Emberly 11", "Emberly", "11.0.0",
                   "/A/EM", "t", "/icon", "m", "Graphics", "/S/EM", "1", "0", "h", "c", "g", "2"}));
  const ProductsReply read = ProductsReply::read(fields);
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_TRUE(read.entries[0].refused);
  EXPECT_EQ(read.entries[0].reason, "a host that can't be read");
  const ProductsReply::Entry& e = read.entries[1];
  EXPECT_FALSE(e.refused);
  EXPECT_EQ(e.name, "Emberly 11");
  EXPECT_EQ(e.family, "Emberly");
  EXPECT_EQ(e.version, "11.0.0");
  EXPECT_EQ(e.installFolder, "/A/EM");
  EXPECT_EQ(e.productsTitle, "t");
  EXPECT_EQ(e.icon, "/icon");
  EXPECT_EQ(e.moreProducts, "m");
  EXPECT_EQ(e.group, "Graphics");
  EXPECT_EQ(e.store, "/S/EM");
  EXPECT_TRUE(e.showInstalledFiles);
  EXPECT_FALSE(e.lockableExtensions);
  EXPECT_EQ(e.bundleHost, "h");
  EXPECT_EQ(e.pluginConfigFile, "c");
  EXPECT_EQ(e.globalName, "g");
  EXPECT_EQ(e.bit, 2);

  // An entry cut short ends the list.
  Texts cut = fields;
  cut.insert(cut.end(), {"0", "cut short"});
  EXPECT_EQ(ProductsReply::read(cut).entries.size(), 2u);
}

TEST(MovieWire, TheLoadReplyGivesEachExtensionsFourFields) {
  LoadReply sent;
  sent.extensions = {{"Emberly 11", "A.kxi", true, "command"}, {"Lumen", "B.kxi", false, ""}};
  const Texts fields = sent.fields();
  EXPECT_EQ(fields, (Texts{"0", "Emberly 11", "A.kxi", "1", "command", "Lumen", "B.kxi", "0", ""}));
  const LoadReply read = LoadReply::read(fields);
  EXPECT_EQ(read.status, "0");
  ASSERT_EQ(read.extensions.size(), 2u);
  EXPECT_EQ(read.extensions[0].product, "Emberly 11");
  EXPECT_EQ(read.extensions[0].descriptionFile, "A.kxi");
  EXPECT_TRUE(read.extensions[0].enabled);
  EXPECT_EQ(read.extensions[0].type, "command");
  EXPECT_EQ(read.extensions[1].product, "Lumen");
  EXPECT_FALSE(read.extensions[1].enabled);
  // An entry cut short ends the list.
  Texts cut = fields;
  cut.insert(cut.end(), {"Lumen", "C.kxi", "1"});
  EXPECT_EQ(LoadReply::read(cut).extensions.size(), 2u);
}

// Each reply's fields as the program writes them, and what the movie
// reads of them.
TEST(MovieWire, RepliesOfTheOperationsReadBackTheirStatusAndWords) {
  struct Case {
    const char* what;
    Texts fields;
    std::string status;
    bool unchanged;
  };
  auto act = [](const char* status, bool unchanged) {
    ActReply r;
    r.status = status;
    r.unchanged = unchanged;
    return r;
  };
  const Case acts[] = {
      {"done", act("0", false).fields(), "0", false},
      {"done, nothing to change", act("0", true).fields(), "0", true},
      {"not found", act("1", false).fields(), "1", false},
      // The word is a done reply's only.
      {"failed", act("2", true).fields(), "2", false},
  };
  for (const Case& c : acts) {
    const ActReply read = ActReply::read(c.fields);
    EXPECT_EQ(read.status, c.status) << c.what;
    EXPECT_EQ(read.unchanged, c.unchanged) << c.what;
    EXPECT_EQ(read.done(), c.status == "0") << c.what;
  }
  EXPECT_EQ(act("0", true).fields(), (Texts{"0", "unchanged"}));
  EXPECT_EQ(act("2", true).fields(), (Texts{"2"}));
  EXPECT_FALSE(ActReply::read({"1", "unchanged"}).unchanged);

  ConvertReply refused;
  refused.status = tamb::reply::kNothing;
  refused.refusal = "no room";
  EXPECT_EQ(refused.fields(), (Texts{"1", "no room"}));
  EXPECT_EQ(ConvertReply::read(refused.fields()).refusal, "no room");
  EXPECT_FALSE(ConvertReply::read(refused.fields()).done());
  refused.refusal.clear();
  EXPECT_EQ(refused.fields(), (Texts{"1"}));
  EXPECT_EQ(ConvertReply().fields(), (Texts{"0"}));
  EXPECT_TRUE(ConvertReply::read({"0"}).done());
  EXPECT_EQ(ConvertReply::read({"0", "stray"}).refusal, "");

  EXPECT_EQ(StatusReply::read({"2"}).status, "2");
  EXPECT_FALSE(StatusReply::read({}).done());
  EXPECT_TRUE(StatusReply::read({"0", "more"}).done());
}

TEST(MovieWire, TheConfigurationPathsReadEachFieldWhereItWasWritten) {
  ConfigPathReply sent;
  sent.configFolder = "/C";
  sent.version = "5.0.4";
  sent.lastConfigFolder = "/L";
  sent.resources = "file:///R/";
  sent.lastResources = "file:///LR/";
  sent.applications = "/Applications";
  const Texts fields = sent.fields();
  EXPECT_EQ(fields,
            (Texts{"0", "/C", "5.0.4", "/L", "file:///R/", "file:///LR/", "/Applications"}));
  const ConfigPathReply read = ConfigPathReply::read(fields);
  EXPECT_TRUE(read.known);
  EXPECT_EQ(read.configFolder, "/C");
  EXPECT_EQ(read.version, "5.0.4");
  EXPECT_EQ(read.lastConfigFolder, "/L");
  EXPECT_EQ(read.resources, "file:///R/");
  EXPECT_EQ(read.lastResources, "file:///LR/");
  EXPECT_EQ(read.applications, "/Applications");

  // Without an engine: the status alone.
  ConfigPathReply unknown;
  unknown.known = false;
  unknown.configFolder = "/ignored";
  EXPECT_EQ(unknown.fields(), (Texts{"0"}));
  EXPECT_FALSE(ConfigPathReply::read(unknown.fields()).known);
}

TEST(MovieWire, OnlyTheCodesZeroToTwoAreRepliesStatuses) {
  for (const char* code : {"0", "1", "2"}) EXPECT_TRUE(tamb::reply::isStatus(code)) << code;
  for (const char* code : {"3", "8", "10", "101", "", "00"})
    EXPECT_FALSE(tamb::reply::isStatus(code)) << code;
}

// Each field of the program's calls to the movie, and of their replies,
// reads back where it was written; the bytes are those the movie has always
// read. Every field of a case differs from the others, so a swapped pair
// shows.
TEST(MovieWire, TheProgramsCallsReadEachFieldWhereItWasWritten) {
  const struct {
    CommandLineCall call;
    Texts wire;
  } lines[] = {
      {{"-list\n-CurrDir=\"/\"", true, false, 0}, {"-list\n-CurrDir=\"/\"", "1", "0"}},
      {{"-remove\next", false, true, 0}, {"-remove\next", "0", "1"}},
      {{"-list", false, true, 42}, {"-list", "0", "1", "42"}},
      {{"-list", true, false, 18446744073709551615ull},
       {"-list", "1", "0", "18446744073709551615"}},
  };
  for (const auto& c : lines) {
    EXPECT_EQ(c.call.fields(), c.wire) << c.wire[0];
    const CommandLineCall read = CommandLineCall::read(c.wire);
    EXPECT_EQ(read.line, c.call.line);
    EXPECT_EQ(read.startup, c.call.startup) << c.wire[0];
    EXPECT_EQ(read.fromArguments, c.call.fromArguments) << c.wire[0];
    EXPECT_EQ(read.handOverId, c.call.handOverId) << c.wire[0];
  }
  EXPECT_EQ(CommandLineCall::read({}).line, "");
  EXPECT_EQ(CommandLineCall::read({"-list"}).handOverId, 0u);
  EXPECT_TRUE(CommandLineCall::read({"-list"}).wellFormed);
  // A hand-over id that names no connection makes the line nobody's.
  for (const char* id : {"", "0", "x", "12x", "-3", "18446744073709551616"}) {
    const CommandLineCall read = CommandLineCall::read({"-list", "0", "1", id});
    EXPECT_FALSE(read.wellFormed) << id;
    EXPECT_EQ(read.handOverId, 0u) << id;
  }

  const XmlCall xml{"/c/Config.xml", "Configuration.Data"};
  EXPECT_EQ(xml.fields(), (Texts{"/c/Config.xml", "Configuration.Data"}));
  EXPECT_EQ(XmlCall::read(xml.fields()).text, "/c/Config.xml");
  EXPECT_EQ(XmlCall::read(xml.fields()).keyPrefix, "Configuration.Data");

  const struct {
    const char* status;
    bool suppress;
  } suppress[] = {{"0", true}, {"1", false}, {"2", false}, {"", false}};
  for (const auto& c : suppress) {
    EXPECT_EQ(SuppressReply{c.status}.fields(), Texts{c.status});
    EXPECT_EQ(SuppressReply::read({c.status}).suppress(), c.suppress) << c.status;
  }

  const struct {
    Texts wire;
    bool complete;
    const char* locale;
  } locales[] = {
      {{"0", "de_DE"}, true, "de_DE"},
      {{"1"}, false, ""},
      {{"0"}, false, ""},
      {{"0", "de_DE", "more"}, false, "de_DE"},
  };
  for (const auto& c : locales) {
    const LocaleReply r = LocaleReply::read(c.wire);
    EXPECT_EQ(r.status, c.wire[0]);
    EXPECT_EQ(r.complete, c.complete) << testing::PrintToString(c.wire);
    EXPECT_EQ(r.locale, c.locale);
  }
  EXPECT_EQ((LocaleReply{"0", false, "fr_FR"}.fields()), (Texts{"0", "fr_FR"}));
  EXPECT_EQ((LocaleReply{"1", false, ""}.fields()), (Texts{"1"}));

  const struct {
    Texts wire;
    bool complete;
    const char* locales;
  } lists[] = {
      {{"0", "fr_FR,en_US"}, true, "fr_FR,en_US"},
      {{"2", "fr_FR"}, true, "fr_FR"},
      {{"1", "fr_FR"}, false, "fr_FR"},
      {{"0"}, false, ""},
      {{"0", "fr_FR", "more"}, false, "fr_FR"},
  };
  for (const auto& c : lists) {
    const LocaleListReply r = LocaleListReply::read(c.wire);
    EXPECT_EQ(r.status, c.wire[0]);
    EXPECT_EQ(r.complete, c.complete) << testing::PrintToString(c.wire);
    EXPECT_EQ(r.locales, c.locales);
  }
  EXPECT_EQ((LocaleListReply{"0", false, "de_DE"}.fields()), (Texts{"0", "de_DE"}));

  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const XmlReply pairs{"0", {{"a", "1"}, {"b", "2"}}};
  EXPECT_EQ(pairs.fields(), (Texts{"0", "a", "1", "b", "2"}));
  EXPECT_EQ(XmlReply::read(pairs.fields()).pairs, (Pairs{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(XmlReply::read({"0", "a", "1", "lone"}).pairs, (Pairs{{"a", "1"}}));
  EXPECT_EQ((XmlReply{"1", {}}.fields()), (Texts{"1"}));
  EXPECT_EQ(XmlReply::read({"2"}).status, "2");
  EXPECT_TRUE(XmlReply::read({"2"}).pairs.empty());
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
