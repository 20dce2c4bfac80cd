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

// Each question's fields begin with its code and then its values in order. read takes those same
// fields back into a struct of the same type.
TEST(MovieWire, QuestionsReadBackWhatWasWritten) {
  // Message fields are the code, type, text and message id, followed by every value.
  const MessageQuestion message{4, "Replace?", 4181, {"new", "old", "p.yxp"}};
  EXPECT_EQ(message.fields(), (Texts{"8", "4", "Replace?", "4181", "new", "old", "p.yxp"}));
  const MessageQuestion m = MessageQuestion::read(message.fields());
  EXPECT_EQ(m.type, 4u);
  EXPECT_EQ(m.text, "Replace?");
  EXPECT_EQ(m.messageId, 4181u);
  EXPECT_EQ(m.values, (Texts{"new", "old", "p.yxp"}));

  // Folder fields are the code, title, default folder, message id and token.
  const FolderQuestion folder{"Choose", "/A", 4106, "brushes"};
  EXPECT_EQ(folder.fields(), (Texts{"6", "Choose", "/A", "4106", "brushes"}));
  const FolderQuestion f = FolderQuestion::read(folder.fields());
  EXPECT_EQ(f.title, "Choose");
  EXPECT_EQ(f.defaultFolder, "/A");
  EXPECT_EQ(f.messageId, 4106u);
  EXPECT_EQ(f.token, "brushes");

  // Booleans travel as "1" and "0", and numbers as decimal text.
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

  // After the product and extension come the locales, one field each, as many as there are.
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

  // A texts question carries its code and then the texts unchanged.
  const TextsQuestion other{tamb::question::kOtherProduct, {"Emberly 11"}};
  EXPECT_EQ(other.fields(), (Texts{"3", "Emberly 11"}));
  EXPECT_EQ(TextsQuestion::read(other.fields()).texts, (Texts{"Emberly 11"}));

  // A primaryProducts of -1 writes no field for it, and a frame without that field reads back as
  // -1.
  EXPECT_EQ((ProgressQuestion{40, 2}.fields()), (Texts{"9", "40", "2"}));
  EXPECT_EQ((ProgressQuestion{100, -1}.fields()), (Texts{"9", "100"}));
  EXPECT_EQ(ProgressQuestion::read({"9", "40", "2"}).primaryProducts, 2);
  EXPECT_EQ(ProgressQuestion::read({"9", "40"}).primaryProducts, -1);
}

// A text of no message, and a frame without the fields added since, read
// as no message: nothing is guessed from the words.
TEST(MovieWire, FramesWithoutAMessageIdReadAsNoMessage) {
  // A message id of 0 with no values drops both fields. A folder question with id 0 and an empty
  // token drops both of its last two fields the same way.
  EXPECT_EQ((MessageQuestion{0, "Busy.", 0, {}}.fields()), (Texts{"8", "0", "Busy."}));
  EXPECT_EQ((FolderQuestion{"Where?", "/A", 0, ""}.fields()), (Texts{"6", "Where?", "/A"}));
  const MessageQuestion m = MessageQuestion::read({"8", "4", "An older version of X"});
  EXPECT_EQ(m.messageId, 0u);
  EXPECT_TRUE(m.values.empty());
  // A frame holding only the code reads as an empty title, id 0 and no token.
  const FolderQuestion f = FolderQuestion::read({"6"});
  EXPECT_EQ(f.title, "");
  EXPECT_EQ(f.messageId, 0u);
  EXPECT_EQ(f.token, "");
}

TEST(MovieWire, AnInstallsReplyNamesTheProductTheExtensionAndEachRefusal) {
  // Fields are the status, product and extension, then five fields per refusal: product, version,
  // max version, platform and bit. Two refusals give 3 + 2×5 = 13 fields.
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
  // An empty text keeps its place, so the later fields of a refusal stay aligned.
  EXPECT_EQ(read.refusals[1].version, "");
  EXPECT_EQ(read.refusals[1].maxVersion, "9");

  InstallReply failed;
  // A failed install writes its status alone and reads back as not complete.
  failed.status = tamb::reply::kFailed;
  EXPECT_EQ(failed.fields(), (Texts{"2"}));
  EXPECT_FALSE(InstallReply::read(failed.fields()).complete);
  // Done, but naming neither: no install to report.
  EXPECT_FALSE(InstallReply::read({"0", "Emberly 11"}).complete);
  // A refusal cut short is no refusal.
  EXPECT_TRUE(InstallReply::read({"0", "P", "x.kxi", "a", "b"}).refusals.empty());
}

TEST(MovieWire, TheProductsReplyReadsEachFieldWhereItWasWritten) {
  // After the leading "0", each entry starts with its refused flag. "1" is followed only by the
  // reason; "0" is followed by the product's fifteen fields. So these two entries take 1 + 2 + 16
  // = 19 fields.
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
  // A trailing entry with flag "0" but only one of its fifteen fields is dropped, leaving the two
  // whole entries.
  cut.insert(cut.end(), {"0", "cut short"});
  EXPECT_EQ(ProductsReply::read(cut).entries.size(), 2u);
}

TEST(MovieWire, TheLoadReplyGivesEachExtensionsFourFields) {
  // Fields are the status, then four per extension: product, description file, enabled flag and
  // type. Two extensions give 1 + 2×4 = 9 fields.
  LoadReply sent;
  sent.extensions = {{"Emberly 11", "A.kxi", true, "command"}, {"Lumen", "B.kxi", false, ""}};
  const Texts fields = sent.fields();
  // Each extension takes exactly four fields, even when its type is empty.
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
  // Three fields out of four make no extension.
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
    // done() is true exactly for status "0".
    EXPECT_EQ(read.done(), c.status == "0") << c.what;
  }
  EXPECT_EQ(act("0", true).fields(), (Texts{"0", "unchanged"}));
  EXPECT_EQ(act("2", true).fields(), (Texts{"2"}));
  // On reading, the word after a status other than "0" does not count as unchanged.
  EXPECT_FALSE(ActReply::read({"1", "unchanged"}).unchanged);

  ConvertReply refused;
  // The refusal text follows a status that is not done, and it is left out when empty.
  refused.status = tamb::reply::kNothing;
  refused.refusal = "no room";
  EXPECT_EQ(refused.fields(), (Texts{"1", "no room"}));
  EXPECT_EQ(ConvertReply::read(refused.fields()).refusal, "no room");
  EXPECT_FALSE(ConvertReply::read(refused.fields()).done());
  refused.refusal.clear();
  EXPECT_EQ(refused.fields(), (Texts{"1"}));
  // A default convert reply is done and writes status "0" alone.
  EXPECT_EQ(ConvertReply().fields(), (Texts{"0"}));
  EXPECT_TRUE(ConvertReply::read({"0"}).done());
  // A done reply reads no refusal, even when a second field is present.
  EXPECT_EQ(ConvertReply::read({"0", "stray"}).refusal, "");

  EXPECT_EQ(StatusReply::read({"2"}).status, "2");
  // No fields at all reads as not done, and fields after the status are ignored.
  EXPECT_FALSE(StatusReply::read({}).done());
  EXPECT_TRUE(StatusReply::read({"0", "more"}).done());
}

TEST(MovieWire, TheConfigurationPathsReadEachFieldWhereItWasWritten) {
  // A known configuration writes status "0" and then six paths in this order.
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
  // A reply that is not known writes the status alone, and its paths are dropped. Reading that
  // frame gives known as false.
  unknown.known = false;
  unknown.configFolder = "/ignored";
  EXPECT_EQ(unknown.fields(), (Texts{"0"}));
  EXPECT_FALSE(ConfigPathReply::read(unknown.fields()).known);
}

TEST(MovieWire, OnlyTheCodesZeroToTwoAreRepliesStatuses) {
  // "00" is refused although its value is zero. Question codes such as "8" or "101" are not
  // statuses either.
  for (const char* code : {"0", "1", "2"}) EXPECT_TRUE(tamb::reply::isStatus(code)) << code;
  for (const char* code : {"3", "8", "10", "101", "", "00"})
    EXPECT_FALSE(tamb::reply::isStatus(code)) << code;
}

// Every call of the movie to the program and every answer to the program's
// questions: the frame written is the one the other side has always read,
// and what is read back writes the same frame again. Every field of a case
// holds its own value, so a pair swapped by either side shows.
TEST(MovieWire, TheMoviesCallsAndAnswersReadBackWhatWasWritten) {
  // written comes from a struct's fields() and wire is the expected frame. reread, a capture-free
  // lambda used as a function pointer, reads wire into the struct and writes it again.
  const struct {
    const char* what;
    Texts written;
    Texts (*reread)(const Texts&);
    Texts wire;
  } cases[] = {
      {"install",
       InstallCall{"Lumen 11", "/p/x.yxp", "45"}.fields(),
       [](const Texts& f) { return InstallCall::read(f).fields(); },
       {"Lumen 11", "/p/x.yxp", "45"}},
      {"remove, enable, disable",
       ActCall{"Lumen 11", "", "x.kxi", "1.2", "30"}.fields(),
       [](const Texts& f) { return ActCall::read(f).fields(); },
       {"Lumen 11", "", "x.kxi", "1.2", "30"}},
      {"package",
       PackageCall{"/d/x.kxi", "/d/x.yxp", "yxp"}.fields(),
       [](const Texts& f) { return PackageCall::read(f).fields(); },
       {"/d/x.kxi", "/d/x.yxp", "yxp"}},
      {"convert",
       ConvertCall{"/d/x.kxi", "/out"}.fields(),
       [](const Texts& f) { return ConvertCall::read(f).fields(); },
       {"/d/x.kxi", "/out"}},
      {"import",
       ImportCall{"/Applications/Lumen"}.fields(),
       [](const Texts& f) { return ImportCall::read(f).fields(); },
       {"/Applications/Lumen"}},
      {"find what a name means",
       FindInstalledCall{"Lumen 11", "Tool", "1.2", "/p/x.yxp"}.fields(),
       [](const Texts& f) { return FindInstalledCall::read(f).fields(); },
       {"Lumen 11", "Tool", "1.2", "/p/x.yxp"}},
      {"what was found",
       FindInstalledReply{"0",
                          true,
                          {"Pkg", "New", "2.0", "n.kxi", "id-n", true, true, "bundle"},
                          {{"Lumen 11", "Tool", "1.2", "t.kxi", "id-t", true, true, "command"},
                           {"Ember 3", "Old", "0.9", "o.kxi", "id-o", true, false, "panel"},
                           {"Quill", "Odd", "3", "q.kxi", "id-q", false, false, ""}}}
           .fields(),
       [](const Texts& f) { return FindInstalledReply::read(f).fields(); },
       {"0",    "1",   "Pkg",   "New",   "2.0", "n.kxi",   "id-n",    "1",    "bundle", "Lumen 11",
        "Tool", "1.2", "t.kxi", "id-t",  "1",   "command", "Ember 3", "Old",  "0.9",    "o.kxi",
        "id-o", "0",   "panel", "Quill", "Odd", "3",       "q.kxi",   "id-q", "",       ""}},
      {"nothing found, no package",
       FindInstalledReply{"0", false, {}, {}}.fields(),
       [](const Texts& f) { return FindInstalledReply::read(f).fields(); },
       {"0", "0", "", "", "", "", "", "", ""}},
      {"a line begins",
       BeginLineCall{false, true}.fields(),
       [](const Texts& f) { return BeginLineCall::read(f).fields(); },
       {"0", "1"}},
      {"a line ends",
       EndLineCall{3, true}.fields(),
       [](const Texts& f) { return EndLineCall::read(f).fields(); },
       {"3", "1"}},
      {"exit with a status",
       AppExitCall{true, 5}.fields(),
       [](const Texts& f) { return AppExitCall::read(f).fields(); },
       {"5"}},
      {"exit without one",
       AppExitCall{false, 0}.fields(),
       [](const Texts& f) { return AppExitCall::read(f).fields(); },
       {}},
      {"an error text",
       ErrorTextCall{"it went wrong"}.fields(),
       [](const Texts& f) { return ErrorTextCall::read(f).fields(); },
       {"it went wrong"}},
      {"a host message",
       HostMessageCall{"1", "Lumen 11", "4", "oops", "hello"}.fields(),
       [](const Texts& f) { return HostMessageCall::read(f).fields(); },
       {"1", "Lumen 11", "4", "oops", "hello"}},
      {"window preferences",
       WindowPreferencesCall{10, 20, 300, 400, true}.fields(),
       [](const Texts& f) { return WindowPreferencesCall::read(f).fields(); },
       {"10", "20", "300", "400", "1"}},
      {"the window's place",
       WindowPreferencesReply{"0", 11, 22, 333, 444}.fields(),
       [](const Texts& f) { return WindowPreferencesReply::read(f).fields(); },
       {"0", "11", "22", "333", "444"}},
      {"no window",
       WindowPreferencesReply{"1", 0, 0, 0, 0}.fields(),
       [](const Texts& f) { return WindowPreferencesReply::read(f).fields(); },
       {"1"}},
      {"draggable areas",
       DraggableAreaCall{22, {{1, 2, 3, 4}, {5, 6, 7, 8}}}.fields(),
       [](const Texts& f) { return DraggableAreaCall::read(f).fields(); },
       {"22", "1", "2", "3", "4", "5", "6", "7", "8"}},
      {"a window operation",
       WindowOperateCall{"2"}.fields(),
       [](const Texts& f) { return WindowOperateCall::read(f).fields(); },
       {"2"}},
      {"a malformed call",
       MalformedReply{"externalInstallExtension"}.fields(),
       [](const Texts& f) { return MalformedReply::read(f).fields(); },
       {"2", "malformed", "externalInstallExtension"}},
      {"a button chosen",
       ChoiceAnswer{4, true}.fields(),
       [](const Texts& f) { return ChoiceAnswer::read(f).fields(); },
       {"4"}},
      {"yes",
       YesNoAnswer{true, true}.fields(),
       [](const Texts& f) { return YesNoAnswer::read(f).fields(); },
       {"0"}},
      {"no",
       YesNoAnswer{false, true}.fields(),
       [](const Texts& f) { return YesNoAnswer::read(f).fields(); },
       {"1"}},
      {"a folder chosen",
       ChosenAnswer{true, "/Users/a/Tools", true}.fields(),
       [](const Texts& f) { return ChosenAnswer::read(f).fields(); },
       {"0", "/Users/a/Tools"}},
      {"none chosen",
       ChosenAnswer{false, "", true}.fields(),
       [](const Texts& f) { return ChosenAnswer::read(f).fields(); },
       {"1"}},
      {"required products",
       RequiredProductsQuestion{{{"Lumen", "11", "12", true, false, 1, 2, false},
                                 {"Ember", "3", "4", false, true, 2, 1, false},
                                 {"Quill", "5", "6", false, false, 0, 0, true}},
                                {}}
           .fields(),
       [](const Texts& f) { return RequiredProductsQuestion::read(f).fields(); },
       {"4", "Lumen", "11", "12", "1", "0", "1", "2", "Ember", "3", "4", "0", "1", "2", "1",
        "Quill", "5", "6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.written, c.wire);
    EXPECT_EQ(c.reread(c.wire), c.wire);
  }

  // The typed fields themselves, for the calls whose fields hold numbers
  // and flags.
  const FindInstalledReply found = FindInstalledReply::read(
      {"0",       "1",        "",     "New",   "2.0",   "n.kxi", "id-n", "",
       "",        "Lumen 11", "Tool", "1.2",   "t.kxi", "id-t",  "1",    "command",
       "Ember 3", "Old",      "0.9",  "o.kxi", "id-o",  "0",     "panel"});
  // The layout read here is the status, a package flag, and the incoming package's seven fields,
  // which are always present and left empty when there is none. Seven fields per extension follow:
  // product, name, version, description file, id, state and type. An empty product and state still
  // count as a package, because the flag is "1".
  ASSERT_TRUE(found.hasIncoming);
  EXPECT_EQ(found.incoming.name, "New");
  EXPECT_EQ(found.incoming.id, "id-n");
  ASSERT_EQ(found.extensions.size(), 2u);
  EXPECT_EQ(found.extensions[0].descriptionFile, "t.kxi");
  // The one state field carries two flags. As the written cases show, "1" means known and enabled,
  // "0" means known and disabled, and "" means unknown.
  EXPECT_TRUE(found.extensions[0].known);
  EXPECT_TRUE(found.extensions[0].enabled);
  EXPECT_TRUE(found.extensions[1].known);
  EXPECT_FALSE(found.extensions[1].enabled);
  EXPECT_EQ(found.extensions[1].type, "panel");
  EXPECT_TRUE(found.complete);
  // A reply that does not read says so, and holds nothing to act on.
  const Texts whole =
      FindInstalledReply{"0", false, {}, {{"P", "N", "1", "n.kxi", "i", true, false, "t"}}}
          .fields();
  // Each broken frame differs from the whole one in a single way. Index 14 is the state of the
  // first extension, coming after the status, the flag and the seven incoming fields. Status "2"
  // makes a reply incomplete even when its shape is whole.
  struct Broken {
    const char* what;
    Texts fields;
  } broken[] = {
      {"nothing", {}},
      {"failed", {"2", "0", "", "", "", "", "", "", ""}},
      {"no status", Texts(whole.begin() + 1, whole.end())},
      {"an entry cut short", Texts(whole.begin(), whole.end() - 1)},
      {"a field too many",
       [&] {
         // One field past the last whole extension leaves a count that is not a multiple of seven.
         Texts f = whole;
         f.push_back("x");
         return f;
       }()},
      {"no package flag",
       [&] {
         Texts f = whole;
         // The package flag must read "0" or "1"; a word such as "yes" is neither.
         f[1] = "yes";
         return f;
       }()},
      {"a state that is none",
       [&] {
         Texts f = whole;
         // A state must be "1", "0" or empty, and "on" is none of these.
         f[14] = "on";
         return f;
       }()},
  };
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.what);
    const FindInstalledReply r = FindInstalledReply::read(b.fields);
    // A reply either reads whole or yields nothing: no extensions and no incoming package, even
    // when most of its entries were readable.
    EXPECT_FALSE(r.complete);
    EXPECT_TRUE(r.extensions.empty());
    EXPECT_FALSE(r.hasIncoming);
  }
  // The unbroken frame still reads complete, so each failure above comes from its single change.
  EXPECT_TRUE(FindInstalledReply::read(whole).complete);
  // BeginLineCall fields are suppress, then handed over.
  const BeginLineCall begin = BeginLineCall::read({"0", "1"});
  EXPECT_FALSE(begin.suppress);
  EXPECT_TRUE(begin.handedOver);
  // EndLineCall fields are the status as a number, then cancelled.
  const EndLineCall end = EndLineCall::read({"3", "1"});
  EXPECT_EQ(end.status, 3);
  EXPECT_TRUE(end.cancelled);
  // A required product writes its name, version, max version, min and max open flags, platform and
  // bit. A named one writes only its three texts, and a trailing triple like that reads back as
  // named.
  const RequiredProductsQuestion required = RequiredProductsQuestion::read(
      {"4", "Lumen", "11", "12", "1", "0", "1", "2", "Quill", "5", "6"});
  ASSERT_EQ(required.products.size(), 2u);
  EXPECT_EQ(required.products[0].platform, 1);
  EXPECT_EQ(required.products[0].bit, 2);
  EXPECT_TRUE(required.products[0].minOpen);
  EXPECT_FALSE(required.products[0].maxOpen);
  EXPECT_TRUE(required.products[1].named);
  EXPECT_EQ(required.products[1].maxVersion, "6");
}

// A call without the fields its command needs says so, so that its reply
// can tell the caller rather than leave it waiting.
TEST(MovieWire, ACallWithoutItsFieldsIsNotWellFormed) {
  // A call must carry exactly its own fields; one too few or one too many makes it not well
  // formed.
  EXPECT_FALSE(InstallCall::read({"Lumen 11", "/p/x.yxp"}).wellFormed);
  EXPECT_FALSE(InstallCall::read({"Lumen 11", "/p/x.yxp", "45", "more"}).wellFormed);
  EXPECT_FALSE(ActCall::read({"Lumen 11", "", "x.kxi", "1.2"}).wellFormed);
  EXPECT_FALSE(PackageCall::read({"/d/x.kxi", "/d/x.yxp"}).wellFormed);
  EXPECT_FALSE(ConvertCall::read({"/d/x.kxi"}).wellFormed);
  EXPECT_FALSE(ImportCall::read({}).wellFormed);
  EXPECT_FALSE(FindInstalledCall::read({"Lumen 11", "Tool", "1.2"}).wellFormed);
  EXPECT_FALSE(BeginLineCall::read({"1"}).wellFormed);
  EXPECT_FALSE(EndLineCall::read({}).wellFormed);
  EXPECT_FALSE(WindowPreferencesCall::read({"1", "2", "3", "4"}).wellFormed);
  // Three numbers after the first field make no whole area, so that call is not well formed. One
  // area plus two stray numbers is not complete.
  EXPECT_FALSE(DraggableAreaCall::read({"22", "1", "2", "3"}).wellFormed);
  EXPECT_FALSE(DraggableAreaCall::read({"22", "1", "2", "3", "4", "5"}).complete);
  // An empty choice answer is not complete, and neither is a chosen status "0" without its path.
  EXPECT_FALSE(ChoiceAnswer::read({}).complete);
  EXPECT_FALSE(ChosenAnswer::read({"0"}).complete);
  // A malformed reply is recognized only by status "2" followed by the word "malformed".
  EXPECT_TRUE(MalformedReply::is({"2", "malformed", "x"}));
  EXPECT_FALSE(MalformedReply::is({"2", "unchanged"}));
  EXPECT_FALSE(MalformedReply::is({"0", "malformed"}));
}

// Each field of the program's calls to the movie, and of their replies,
// reads back where it was written; the bytes are those the movie has always
// read. Every field of a case differs from the others, so a swapped pair
// shows.
TEST(MovieWire, TheProgramsCallsReadEachFieldWhereItWasWritten) {
  // Fields are the line, the startup flag, the from-arguments flag, and the hand-over id, written
  // only when it is not zero. The largest 64-bit value survives the round trip.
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
  // Missing fields read as an empty line and id 0, and a line on its own is well formed.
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
  // XmlCall fields are the text, then the key prefix.
  EXPECT_EQ(xml.fields(), (Texts{"/c/Config.xml", "Configuration.Data"}));
  EXPECT_EQ(XmlCall::read(xml.fields()).text, "/c/Config.xml");
  EXPECT_EQ(XmlCall::read(xml.fields()).keyPrefix, "Configuration.Data");

  const struct {
    const char* status;
    bool suppress;
  } suppress[] = {{"0", true}, {"1", false}, {"2", false}, {"", false}};
  // Only status "0" suppresses; any other status, empty text included, does not. The reply writes
  // its status alone.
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
  // Complete needs status "0" and exactly one locale. The locale is still read when one field too
  // many spoils completeness.
  for (const auto& c : locales) {
    const LocaleReply r = LocaleReply::read(c.wire);
    EXPECT_EQ(r.status, c.wire[0]);
    EXPECT_EQ(r.complete, c.complete) << testing::PrintToString(c.wire);
    EXPECT_EQ(r.locale, c.locale);
  }
  // The complete member is not written; the status and locale are the whole frame here.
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
  // Status "0" or "2" with exactly one list is complete. Status "1" still reads its list but is
  // not complete.
  for (const auto& c : lists) {
    const LocaleListReply r = LocaleListReply::read(c.wire);
    EXPECT_EQ(r.status, c.wire[0]);
    EXPECT_EQ(r.complete, c.complete) << testing::PrintToString(c.wire);
    EXPECT_EQ(r.locales, c.locales);
  }
  EXPECT_EQ((LocaleListReply{"0", false, "de_DE"}.fields()), (Texts{"0", "de_DE"}));

  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // XmlReply fields are the status, then each key followed by its value.
  const XmlReply pairs{"0", {{"a", "1"}, {"b", "2"}}};
  EXPECT_EQ(pairs.fields(), (Texts{"0", "a", "1", "b", "2"}));
  EXPECT_EQ(XmlReply::read(pairs.fields()).pairs, (Pairs{{"a", "1"}, {"b", "2"}}));
  // A key left without its value at the end is dropped.
  EXPECT_EQ(XmlReply::read({"0", "a", "1", "lone"}).pairs, (Pairs{{"a", "1"}}));
  EXPECT_EQ((XmlReply{"1", {}}.fields()), (Texts{"1"}));
  EXPECT_EQ(XmlReply::read({"2"}).status, "2");
  // A status on its own reads with no pairs.
  EXPECT_TRUE(XmlReply::read({"2"}).pairs.empty());
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
