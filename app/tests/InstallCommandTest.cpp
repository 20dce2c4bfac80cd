// The install command: its arguments, the product it proposes, the walk
// over further primary products and its replies, over an engine whose
// install answers from a script.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CCommandFactory.h"
#include "app/CInstallExCommand.h"
#include "app/tests/MovieTestSupport.h"
#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionProduct.h"
#include "foundation/AppGlobals.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/LogCapture.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/TestProduct.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;

using Texts = std::vector<std::string>;
using testsupport::TestProduct;
const auto Narrow = testsupport::NarrowAscii;

// Builds a heap requirement with version 11, max version 12, platform 1 and bit 2. These four
// values are what each failed entry in an install reply shows as "11","12","1","2".
CZorbExtensionProduct* Requirement(const char16_t* name, const char16_t* family = u"",
                                   bool primary = true) {
  auto* element = new CZorbExtensionProduct;
  element->m_name = name;
  element->m_familyName = family;
  element->m_version = u"11";
  element->m_maxVersion = u"12";
  element->m_primary = primary;
  element->m_platform = 1;
  element->m_bit = 2;
  return element;
}

// One answer of the scripted install.
struct Outcome {
  bool installs = false;
  // The requirement the engine reports as tried (empty name: none).
  std::u16string tried;
  std::u16string triedFamily;
  bool keepRetrying = true;
  bool userGoesOn = true;
  // The product the engine put in the slot, by name.
  std::u16string usedProduct;
};

Outcome Fails(std::u16string tried, std::u16string family = u"", bool retry = true,
              bool goOn = true) {
  Outcome o;
  o.tried = std::move(tried);
  o.triedFamily = std::move(family);
  o.keepRetrying = retry;
  o.userGoesOn = goOn;
  return o;
}
// The tried name also becomes the used product, so the engine puts the registered product of that
// name into the slot before installing.
Outcome Installs(std::u16string tried, std::u16string family = u"") {
  Outcome o = Fails(tried, std::move(family));
  o.installs = true;
  o.usedProduct = std::move(tried);
  return o;
}

// What the command asked of the engine, one line per call.
class ScriptedPlexar : public CZorbPlexar {
 public:
  ScriptedPlexar() : CZorbPlexar(nullptr) {}
  // The products belong to the fixture, which deletes them in TearDown before this object is
  // destroyed, so the list is emptied here to hold no pointer to them.
  ~ScriptedPlexar() override {
    ClearLists();
    EngineAccess::products(*this).clear();
  }

  // A first call typically records "proposed=Lumen 11 path=<colon form> timeout=30". Later calls
  // of a walk add primary=, host= or no-retry-flag as the request carries them.
  CZorbExtension* InstallExtension(const InstallRequest& request) override {
    CZorbProduct** products = request.products;
    std::string line = "proposed=" + (*products ? Name(*products) : std::string("none"));
    line += " path=" + Narrow(request.path);
    line += " timeout=" + std::to_string(request.timeOut);
    if (request.primaryRequirement)
      line += " primary=" + Narrow(request.primaryRequirement->m_name);
    if (request.primaryProductName && request.primaryProductName->GetLength())
      line += " host=" + Narrow(*request.primaryProductName);
    if (!request.mayRetry) line += " no-retry-flag";
    calls.push_back(line);
    EXPECT_TRUE(request.newInstall);
    EXPECT_TRUE(request.showProgress);
    EXPECT_FALSE(request.quiet);
    // The licence is asked once per command (a request without the flag
    // asks every time).
    licenceAsked.push_back(request.askLicence == nullptr || *request.askLicence);
    if (request.askLicence) *request.askLicence = false;
    if (request.restartFlags) *request.restartFlags = 0;
    if (request.replaced) *request.replaced = nullptr;
    if (request.clone) *request.clone = description.Clone();
    // Once the script is used up, every further call fails with null but is still recorded. The
    // "all failed" case relies on this to reach three calls from one outcome.
    if (script.empty()) return nullptr;
    const Outcome o = script.front();
    script.pop_front();
    // The slot is cleared first. The last child matching the tried name, or the tried family,
    // wins, and a primary requirement passed in overrides either.
    if (CZorbExtensionProduct* chosenRequirement = request.chosenRequirement) {
      // The requirement of the description that the product answered.
      *chosenRequirement = CZorbExtensionProduct();
      for (CZorbXmlObject* child : description.m_products.m_children) {
        const auto* element = dynamic_cast<const CZorbExtensionProduct*>(child);
        if (element && !o.tried.empty() &&
            (element->m_name == o.tried.c_str() ||
             (!o.triedFamily.empty() && element->m_familyName == o.triedFamily.c_str())))
          *chosenRequirement = *element;
      }
      if (request.primaryRequirement) *chosenRequirement = *request.primaryRequirement;
    }
    if (request.chosenProductName && !o.tried.empty()) *request.chosenProductName = o.tried.c_str();
    if (request.mayRetry && !o.keepRetrying) *request.mayRetry = false;
    if (request.primaryAccepted && !o.userGoesOn) *request.primaryAccepted = false;
    // The slot moves to the registered product named by usedProduct. When no product has that
    // name, the slot keeps what the command proposed.
    for (CZorbProduct* product : Products())
      if (!o.usedProduct.empty() && Name(product) == Narrow(CString(o.usedProduct.c_str())))
        *products = product;
    if (!o.installs) return nullptr;
    auto* installed = new CZorbExtension;
    installed->m_path = u"Disk:Store:Tool.kxi";
    // The extension is attached to the slot's product, or to the first registered product when the
    // slot is empty.
    AddExtension(*products ? *products : Products().front(), installed);
    return installed;
  }

  static std::string Name(const CZorbProduct* product) {
    CString name;
    product->GetName(name);
    return Narrow(name);
  }

  CZorbExtension description;
  std::deque<Outcome> script;
  Texts calls;
  std::vector<bool> licenceAsked;
};

// Without answer set, InstallOnAnyHost runs the scripted plexar's own walk, so the walk's
// InstallExtension calls land in its script.
class ScriptedEngine final : public IEngine {
 public:
  void SetUI(CZorbPlexarUI*) override {}
  CZorbPlexarUI* GetUI() const override { return nullptr; }
  int32_t Init() override { return 0; }
  void SetLastErrorText(const CString&) override {}
  void SetDefaultProductLocale(const CString&) override {}
  const CZorbPlexar* GetPlexar() const override { return &plexar; }
  CZorbPlexar* GetMutablePlexar() override { return &plexar; }
  // The product is passed by reference, so an answer may move it to another host and the command
  // sees the move.
  HostsInstall InstallOnAnyHost(CZorbProduct*& product, const CString& path, int timeOut) override {
    if (answer) return answer(product);
    return plexar.InstallOnAnyHost(product, path, timeOut);
  }

  ScriptedPlexar plexar;
  // Answers in place of the engine's walk when set.
  std::function<HostsInstall(CZorbProduct*& product)> answer;
};

class InstallCommand : public movietest::MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    CTAMBFrontController::m_manager = &m_engine;
    // The package file must exist for the path conversion to succeed in the tests that use
    // package().
    m_sandbox.writeFile("pkg/Tool.yxp", "zip");
    Logger::resetForTest(testsupport::LogToString);
  }
  void TearDown() override {
    CTAMBFrontController::m_manager = nullptr;
    Logger::finalize();
    Logger::resetForTest(nullptr);
    testsupport::CapturedLogStream() = nullptr;
    for (TestProduct* product : m_owned) delete product;
    MovieTest::TearDown();
  }

  // Registers the product with the engine and returns it so a test can adjust it, for example by
  // clearing m_installed.
  TestProduct* add(const std::u16string& name, const std::u16string& family = u"",
                   const std::u16string& group = u"") {
    auto* product = new TestProduct(name, family, group);
    m_owned.push_back(product);
    EngineAccess::products(plexar()).push_back(product);
    return product;
  }
  ScriptedPlexar& plexar() { return m_engine.plexar; }

  Texts run(Texts args, bool* parsed = nullptr) {
    return movietest::runCommand(m_sink, "externalInstallExtension", std::move(args), parsed);
  }
  std::string package() const { return m_sandbox.posix("pkg/Tool.yxp"); }
  // The colon form is what the engine receives, so call lines are compared against it.
  std::string colonPackage() const {
    return Narrow(CString(m_sandbox.colon("pkg/Tool.yxp").c_str()));
  }

  testsupport::SandboxMachine m_sandbox;
  movietest::RecordingSink m_sink;
  ScriptedEngine m_engine;
  std::vector<TestProduct*> m_owned;
};

// Exactly three arguments must follow the id. Two or four fail to parse, send nothing and never
// reach the engine.
TEST_F(InstallCommand, AWrongArgumentCountGetsNoReply) {
  for (const Texts& args : {Texts{"Host", "/p.yxp"}, Texts{"Host", "/p.yxp", "30", "extra"}}) {
    bool parsed = true;
    EXPECT_EQ(run(args, &parsed), Texts{});
    EXPECT_FALSE(parsed);
  }
  EXPECT_NE(testsupport::CapturedLog().find("Install Extensions: arguments not correct"),
            std::string::npos);
  EXPECT_TRUE(plexar().calls.empty());
}

TEST_F(InstallCommand, TheTimeOutIsReadAsDecimalAndNothingBecomesThirty) {
  struct Case {
    const char* text;
    int32_t timeOut;
  };
  // Leading decimal digits are taken and a leading space or a minus sign is accepted. Zero, no
  // digits, or a value too large for int32 becomes 30.
  for (const Case& c : {Case{"0", 30}, Case{"letters", 30}, Case{"", 30}, Case{"12abc", 12},
                        Case{" 7", 7}, Case{"-5", -5}, Case{"99999999999999999999", 30}}) {
    SCOPED_TRACE(c.text);
    CInstallExCommand command;
    // Product name and path arrive as UTF-8 and come out as the matching UTF-16 text.
    command.setArguments(makeArguments({"-7", "Host \xC3\xA9", "/a/T\xC3\xB6ol.yxp", c.text}));
    ASSERT_TRUE(command.parseArguments());
    EXPECT_EQ(command.timeOut(), c.timeOut);
    EXPECT_EQ(command.productName(), u"Host \u00e9");
    EXPECT_EQ(command.packagePath(), u"/a/T\u00f6ol.yxp");
  }
}

// A product is proposed only on an exact, case-sensitive name match with an installed product, and
// "Emberly 4" is never proposed.
TEST_F(InstallCommand, TheProductIsMatchedExactlyAndNeverAnOldEmberly) {
  add(u"Lumen 11");
  add(u"Emberly 4");
  add(u"Gone")->m_installed = false;
  struct Case {
    const char* argument;
    const char* proposed;
  };
  for (const Case& c : {Case{"Lumen 11", "Lumen 11"}, Case{"lumen 11", "none"},
                        Case{"Emberly 4", "none"}, Case{"Gone", "none"}}) {
    SCOPED_TRACE(c.argument);
    plexar().calls.clear();
    // Even with nothing proposed, the outcome moves the slot to "Lumen 11" and installs, so every
    // case gets the same four-element reply.
    plexar().script = {Installs(u"Lumen 11")};
    const Texts reply = run({c.argument, package(), "30"});
    ASSERT_EQ(plexar().calls.size(), 1u);
    EXPECT_EQ(plexar().calls[0],
              std::string("proposed=") + c.proposed + " path=" + colonPackage() + " timeout=30");
    // Installed at once: exactly four elements.
    EXPECT_EQ(reply, (Texts{"-7", "0", "Lumen 11", "Tool.kxi"}));
  }
  EXPECT_EQ(g_exitCode, 0);
}

TEST_F(InstallCommand, APathWithEntitiesReachesTheEngineInColonForm) {
  add(u"Lumen 11");
  m_sandbox.writeFile("pkg/A & B.yxp", "zip");
  plexar().script = {Installs(u"Lumen 11")};
  // The argument's &amp; is decoded to & before conversion, which is why a file written with a
  // literal & is found.
  run({"Lumen 11", m_sandbox.posix("pkg/A &amp; B.yxp"), "30"});
  ASSERT_EQ(plexar().calls.size(), 1u);
  EXPECT_NE(plexar().calls[0].find(
                " path=" + Narrow(CString(m_sandbox.colon("pkg/A & B.yxp").c_str())) + " "),
            std::string::npos)
      << plexar().calls[0];
}

// Traced: the first call proposes Lumen 11 and fails. The walk skips the non-primary "Other",
// tries Lumen 12 and fails, then Lumen 13 installs. The reply holds status, product and file name,
// then five fields per failure in failure order.
TEST_F(InstallCommand, FailedProductsAreListedInTheOrderTheyFailed) {
  add(u"Lumen 11");
  add(u"Lumen 12");
  add(u"Lumen 13");
  auto& products = plexar().description.m_products.m_children;
  products.push_back(Requirement(u"Lumen 11"));
  products.push_back(Requirement(u"Lumen 12"));
  products.push_back(Requirement(u"Other", u"", false));
  products.push_back(Requirement(u"Lumen 13"));
  plexar().script = {Fails(u"Lumen 11"), Fails(u"Lumen 12"), Installs(u"Lumen 13")};
  const Texts reply = run({"Lumen 11", package(), "30"});
  EXPECT_EQ(reply, (Texts{"-7", "0", "Lumen 13", "Tool.kxi", "Lumen 11", "11", "12", "1", "2",
                          "Lumen 12", "11", "12", "1", "2"}));
  // The first requirement was the one tried first; the licence once.
  ASSERT_EQ(plexar().calls.size(), 3u);
  EXPECT_NE(plexar().calls[1].find("primary=Lumen 12"), std::string::npos);
  EXPECT_NE(plexar().calls[1].find("no-retry-flag"), std::string::npos);
  EXPECT_NE(plexar().calls[2].find("primary=Lumen 13"), std::string::npos);
  EXPECT_EQ(plexar().licenceAsked, (std::vector<bool>{true, false, false}));
}

TEST_F(InstallCommand, WhatEndsTheWalkAnswersTwo) {
  add(u"Lumen 11");
  add(u"Lumen 12");
  auto& products = plexar().description.m_products.m_children;
  products.push_back(Requirement(u"Lumen 11"));
  products.push_back(Requirement(u"Lumen 12"));
  products.push_back(Requirement(u"Lumen 13"));
  struct Case {
    const char* name;
    std::deque<Outcome> script;
    size_t calls;
  };
  // "not retriable" clears the retry flag, and "no product named" leaves the tried name empty.
  // "declined" clears primary-accepted on the second call. In "all failed", the script has one
  // outcome, so calls two and three, for Lumen 12 and 13, return null from the empty script.
  const std::vector<Case> cases = {
      {"not retriable", {Fails(u"Lumen 11", u"", false)}, 1},
      {"no product named", {Fails(u"")}, 1},
      {"declined", {Fails(u"Lumen 11"), Fails(u"Lumen 12", u"", true, false)}, 2},
      {"all failed", {Fails(u"Lumen 11")}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plexar().calls.clear();
    plexar().script = c.script;
    g_exitCode = 1;
    EXPECT_EQ(run({"Lumen 11", package(), "30"}), (Texts{"-7", "2"}));
    EXPECT_EQ(plexar().calls.size(), c.calls);
  }
  EXPECT_NE(testsupport::CapturedLog().find("Install extension failed, return null extension"),
            std::string::npos);
}

// The one requirement has only a family. It is matched through triedFamily, and its failure entry
// is shown under the family name "Ember".
TEST_F(InstallCommand, AFamilyIsWalkedHostByHost) {
  add(u"Plain");
  add(u"Ember A", u"Ember");
  add(u"Ember B", u"Ember");
  auto& products = plexar().description.m_products.m_children;
  products.push_back(Requirement(u"", u"Ember"));
  // The first attempt tried "Ember B" (the last registered); the walk
  // lists it, tries "Ember A" which fails, then nothing is left.
  plexar().script = {Fails(u"Ember B", u"Ember"), Fails(u"Ember A", u"Ember")};
  EXPECT_EQ(run({"Ember B", package(), "30"}), (Texts{"-7", "2"}));
  ASSERT_EQ(plexar().calls.size(), 2u);
  // The second attempt names the remaining family member as its host.
  EXPECT_NE(plexar().calls[1].find("host=Ember A"), std::string::npos) << plexar().calls[1];
  // And when the second host takes it, both earlier ones are listed.
  plexar().calls.clear();
  plexar().script = {Fails(u"Ember B", u"Ember"), Installs(u"Ember A", u"Ember")};
  EXPECT_EQ(run({"Ember B", package(), "30"}),
            (Texts{"-7", "0", "Ember A", "Tool.kxi", "Ember", "11", "12", "1", "2"}));
}

// The command replies and sets the status from what the engine's walk
// came to, whatever engine answers it.
TEST_F(InstallCommand, TheReplyAndStatusAreTheEnginesAnswer) {
  // With answer set, the command installs only through InstallOnAnyHost. The reply is the slot's
  // product and the installed file name, followed by each entry of the answer's list as five
  // fields, and kFailed gives "2" and status 1.
  add(u"Lumen 11");
  TestProduct* other = add(u"Ember A", u"Ember");
  CZorbExtension installed;
  installed.m_path = u"Disk:Store:Other.kxi";
  struct Case {
    const char* name;
    HostsInstall answer;
    bool movesToOther;
    Texts reply;
    int32_t status;
  };
  const Case cases[] = {
      {"taken by another host after two refusals",
       {OperationResult::kDone,
        &installed,
        {{u"Lumen", u"11", u"12", 1, 2}, {u"Ember", u"", u"9", 0, 0}}},
       true,
       {"-7", "0", "Ember A", "Other.kxi", "Lumen", "11", "12", "1", "2", "Ember", "", "9", "0",
        "0"},
       0},
      {"taken by the host asked for",
       {OperationResult::kDone, &installed, {}},
       false,
       {"-7", "0", "Lumen 11", "Other.kxi"},
       0},
      {"refused everywhere",
       {OperationResult::kFailed, nullptr, {{u"Lumen", u"", u"", 0, 0}}},
       false,
       {"-7", "2"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lambda refers to the loop's case and to installed, so answer is cleared after the loop
    // before either goes away.
    m_engine.answer = [&](CZorbProduct*& product) {
      if (c.movesToOther) product = other;
      return c.answer;
    };
    // Preset to 7, so each case proves the command writes the status itself.
    g_exitCode = 7;
    EXPECT_EQ(run({"Lumen 11", package(), "30"}), c.reply);
    EXPECT_EQ(g_exitCode, c.status);
  }
  m_engine.answer = nullptr;
  EXPECT_TRUE(plexar().calls.empty());
}

TEST_F(InstallCommand, APackagePathThatCannotBeConvertedIsToldAndAnswersTwo) {
  add(u"Lumen 11");
  const testsupport::ScopedStrings strings({}, {4204});
  // Only a message whose argument 1 is "8" gets an answer, {"1"}. The expected reply shows such a
  // message carrying string 4204 with the path, followed by the final "2".
  m_sink.setResponder([](const movietest::Sent& sent) -> std::optional<Texts> {
    if (sent.args.size() > 1 && sent.args[1] == "8") return Texts{"1"};
    return std::nullopt;
  });
  EXPECT_EQ(run({"Lumen 11", "relative/none.yxp", "30"}),
            (Texts{"-7", "8", "0", "4204[relative/none.yxp]", "-7", "2"}));
  EXPECT_TRUE(plexar().calls.empty());
  EXPECT_NE(testsupport::CapturedLog().find("Install extension,  convert extension path failed"),
            std::string::npos);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
