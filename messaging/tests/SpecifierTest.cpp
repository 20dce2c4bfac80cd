/*
 * Tests Specifier, which splits a text of the form name_instance-version-locale#suffix into its
 * parts and lower-cases it. When asked to complete, it fills in the version and locale from the
 * registry of the current ArborTalkConnector. The Completion fixture installs a MemoryConnector
 * with the user in en_US and fake streams, so the order of add calls is the registry order. After
 * an entry is removed, clearCache is called before completing again. The Probe fixture opens real
 * ports under unique names to check how isRunning probes a target and which sender name it uses.
 */
#include "messaging/Specifier.h"

#include <gtest/gtest.h>

#include <string>

#include "messaging/ArborTalkConnector.h"
#include "messaging/InterAppStream.h"
#include "messaging/Message.h"
#include "messaging/tests/FakeInterAppStream.h"
#include "messaging/tests/MemoryConnector.h"
#include "messaging/tests/MessagingFixture.h"
#include "messaging/tests/StreamTestSupport.h"
#include "platform/os/ArchiveSupport.h"

namespace {
namespace PLEXAR_UNITY_ID {

using Velt::VtString;
using Specifier = Velt::ArborTalk::Specifier;

// Builds the string from the length rather than a terminating byte, so an empty VtString yields
// "".
std::string text(const VtString& s) {
  return std::string(s.get(), static_cast<size_t>(s.length()));
}

// The first "_" splits name from instance, so "a_b_c-1" gives instance "b_c". A part after "-"
// counts as the version only when it reads like one: "beta" and "en_us" become the locale. The
// locale runs to the first "#" and can include "-", and the suffix is everything after that "#".
TEST(Specifier, TakesTheTextApart) {
  const struct {
    const char* text;
    const char* expected;  // the lower-cased text
    const char* name;
    const char* instance;
    const char* version;
    const char* locale;
    const char* suffix;
  } cases[] = {
      {"Lumen-9.0-EN_US", "lumen-9.0-en_us", "lumen", "", "9.0", "en_us", ""},
      {"plexo-5.0#thread", "plexo-5.0#thread", "plexo", "", "5.0", "", "thread"},
      {"lumen_3-9.0-en_us", "lumen_3-9.0-en_us", "lumen", "3", "9.0", "en_us", ""},
      // A "_" after a "-" belongs to the locale.
      {"lumen-9.0-en_us", "lumen-9.0-en_us", "lumen", "", "9.0", "en_us", ""},
      {"lumen-beta", "lumen-beta", "lumen", "", "", "beta", ""},
      {"lumen-en_us", "lumen-en_us", "lumen", "", "", "en_us", ""},
      {"lumen-9.0", "lumen-9.0", "lumen", "", "9.0", "", ""},
      {"lumen", "lumen", "lumen", "", "", "", ""},
      {"lumen_2", "lumen_2", "lumen", "2", "", "", ""},
      {"lumen_2#ping", "lumen_2#ping", "lumen", "2", "", "", "ping"},
      {"lumen#x-9.0", "lumen#x-9.0", "lumen", "", "", "", "x-9.0"},
      {"lumen-9.0#a#b", "lumen-9.0#a#b", "lumen", "", "9.0", "", "a#b"},
      {"lumen-9.0-en_us-x", "lumen-9.0-en_us-x", "lumen", "", "9.0", "en_us-x", ""},
      {"a_b_c-1", "a_b_c-1", "a", "b_c", "1", "", ""},
      {"", "", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    // Each case must give the same parts with and without completion.
    for (bool complete : {false, true}) {
      SCOPED_TRACE(std::string(c.text) + (complete ? " completed" : ""));
      const Specifier s(c.text, complete);
      EXPECT_EQ(text(s), c.expected);
      EXPECT_EQ(text(s.appName()), c.name);
      EXPECT_EQ(text(s.instance()), c.instance);
      EXPECT_EQ(text(s.version()), c.version);
      EXPECT_EQ(text(s.locale()), c.locale);
      EXPECT_EQ(text(s.suffix()), c.suffix);
    }
  }
}

TEST(Specifier, TextsOf256BytesOrNoneAreRefused) {
  // "a-1.0-" is 6 bytes and 249 more make 255, which is kept. One more byte makes 256, which is
  // refused in both modes and leaves the text empty.
  const std::string longest = "a-1.0-" + std::string(249, 'x');
  ASSERT_EQ(longest.size(), 255u);
  EXPECT_EQ(text(Specifier(longest.c_str(), false)), longest);
  EXPECT_EQ(text(Specifier((longest + "y").c_str(), false)), "");
  EXPECT_EQ(text(Specifier((longest + "y").c_str(), true)), "");
  EXPECT_EQ(text(Specifier(nullptr, true)), "");
  // A default Specifier has no text and reports neither installed, running nor busy.
  const Specifier empty;
  EXPECT_FALSE(empty.isInstalled());
  EXPECT_FALSE(empty.isRunning());
  EXPECT_FALSE(empty.isBusy());
}

TEST(Specifier, SettersRebuildTheText) {
  // Each setter returns true and rebuilds the text. An empty instance or suffix drops its "_" or
  // "#" separator.
  Specifier s("lumen_2-9.0-en_us#thread", false);
  EXPECT_TRUE(s.setSuffix("ping"));
  EXPECT_EQ(text(s), "lumen_2-9.0-en_us#ping");
  EXPECT_TRUE(s.setInstance(""));
  EXPECT_EQ(text(s), "lumen-9.0-en_us#ping");
  EXPECT_TRUE(s.setAppName("Emberly"));  // setters keep the case they are given
  EXPECT_EQ(text(s), "Emberly-9.0-en_us#ping");
  EXPECT_TRUE(s.setSuffix(""));
  EXPECT_TRUE(s.setInstance("7"));
  EXPECT_EQ(text(s), "Emberly_7-9.0-en_us");
}

// A registry in memory, current for the test, with the user in en_US.
class Completion : public ::testing::Test {
 protected:
  // Members are initialized in declaration order, so connector is set before scope is built from
  // it. The raw pointer is kept so tests can add entries to the connector that scope installs.
  Completion() : connector(new MemoryConnector), scope(connector) {}

  std::string complete(const char* what) { return text(Specifier(what, true)); }

  // Probes of fixed names reach no other process.
  ScopedFakeStreams fakes;
  ScopedLocale locale{"en_US"};
  MemoryConnector* connector;
  ScopedConnector scope;
};

TEST_F(Completion, PrefersTheNewestVersionThenTheUsersLocaleInRegistryOrder) {
  connector->add("lumen-9.0-en_us").add("lumen-10.0-de_de").add("lumen-9.5-en_us");
  // 9.5 comes after the newer 10.0 and is skipped, so the locale match
  // found first wins.
  EXPECT_EQ(complete("lumen"), "lumen-9.0-en_us");
  // The suffix survives completion and the name is lower-cased.
  EXPECT_EQ(complete("Lumen#thread"), "lumen-9.0-en_us#thread");
  // The instance is kept while the version and locale are taken from the "lumen" entries.
  EXPECT_EQ(complete("lumen_3"), "lumen_3-9.0-en_us");
  // A name with no registry entry is only lower-cased.
  EXPECT_EQ(complete("Unknown"), "unknown");
}

TEST_F(Completion, NeverChoosesVersion99OrAboveAsTheNewest) {
  connector->add("lumen-99.0-en_us").add("lumen-10.0-en_us").add("lumen-150-en_us");
  // 99.0 and 150 are passed over as newest, so 10.0 is chosen.
  EXPECT_EQ(complete("lumen"), "lumen-10.0-en_us");
  // Asked for exactly, it is found.
  EXPECT_EQ(complete("lumen-99"), "lumen-99.0-en_us");
}

TEST_F(Completion, AGivenVersionPrefersTheUsersLocale) {
  connector->add("lumen-10.0-de_de").add("lumen-10.0-en_us");
  // Both entries have 10.0, and the user's en_us decides.
  EXPECT_EQ(complete("lumen-10"), "lumen-10.0-en_us");
  // pop_back removes the en_us entry added last. clearCache is called so the next completion reads
  // the changed entries.
  connector->apps.pop_back();
  connector->clearCache();
  EXPECT_EQ(complete("lumen-10"), "lumen-10.0-de_de");
  // A locale that is given is not searched for.
  EXPECT_EQ(complete("lumen-10.0-fr_fr"), "lumen-10.0-fr_fr");
  EXPECT_EQ(complete("lumen-fr_fr"), "lumen-fr_fr");
}

TEST_F(Completion, TheUsersLocaleComesFromTheSettings) {
  // The inner locale replaces the fixture's en_US for this test. "de_DE.UTF-8" matches the entry
  // "de_de".
  ScopedLocale german("de_DE.UTF-8");
  connector->add("lumen-10.0-en_us").add("lumen-10.0-de_de");
  EXPECT_EQ(complete("lumen"), "lumen-10.0-de_de");
}

TEST_F(Completion, WithoutAConnectorOnlyTheCaseChanges) {
  // With the connector cleared there is no registry, so completion only lower-cases and nothing is
  // installed.
  Velt::ArborTalkConnector::set(nullptr);
  EXPECT_EQ(complete("Lumen"), "lumen");
  EXPECT_FALSE(Specifier("lumen-9.0-en_us", false).isInstalled());
}

TEST_F(Completion, SetVersionFindsExactOrHighestUpToALimit) {
  connector->add("tool-1.0").add("tool-2.5").add("tool-3.0-de_de").add("tool-3.5").add("tool-4.0");
  const struct {
    const char* request;
    bool found;
    const char* result;
  } cases[] = {
      {"2.5", true, "tool-2.5#x"},   {"2.50", true, "tool-2.5#x"},  // compared as numbers
      {"3.0", false, "tool#x"},                                     // only in another locale
      {"-3.99", true, "tool-3.5#x"},                                // the highest up to 3.99
      {"-2", true, "tool-1.0#x"},    {"-0.5", false, "tool#x"},    {"7", false, "tool#x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    Specifier s("tool#x", false);
    EXPECT_EQ(s.setVersion(c.request), c.found);
    EXPECT_EQ(text(s), c.result);
  }
}

TEST_F(Completion, SetLocaleTakesAMatchingEntry) {
  connector->add("tool-1.0-de_de").add("tool-1.0").add("tool-2.0-en_us");
  Specifier s("tool-1.0", false);
  EXPECT_TRUE(s.setLocale("de_de"));
  EXPECT_EQ(text(s), "tool-1.0-de_de");
  // No entry of 1.0 in French: the entry without a locale serves.
  EXPECT_TRUE(s.setLocale("fr_fr"));
  EXPECT_EQ(text(s), "tool-1.0");
  Specifier other("tool-3.0", false);
  // There is no "tool-3.0" entry, so the call fails and the text is kept.
  EXPECT_FALSE(other.setLocale("en_us"));
  EXPECT_EQ(text(other), "tool-3.0");
}

TEST_F(Completion, TheCallerPrefersTheVersionOfItsGroupEdition) {
  connector->add("arbor").add("pixmere-10.0-en_us").add("pixmere-11.0-en_us");
  // Group entries read group/edition/app-version. The context "arbor" is in edition 3 of "wb",
  // which lists pixmere 10.0.
  connector->group("wb/3/pixmere-10.0").group("wb/3/arbor-1.0").group("wb/4/pixmere-11.0");
  // Without a context there is no preference: the newest wins.
  EXPECT_EQ(complete("pixmere"), "pixmere-11.0-en_us");
  ScopedContext context("arbor");
  EXPECT_EQ(complete("pixmere"), "pixmere-10.0-en_us");
  EXPECT_EQ(complete("pixmere#thread"), "pixmere-10.0-en_us#thread");
  // A version that is given is taken.
  EXPECT_EQ(complete("pixmere-11.0"), "pixmere-11.0-en_us");
  EXPECT_EQ(text(Specifier("arbor", false).group()), "wb");
  VtString edition("stale");
  // group overwrites the edition out-parameter, replacing "stale" with "3".
  EXPECT_EQ(text(Specifier("arbor", false).group(&edition)), "wb");
  EXPECT_EQ(text(edition), "3");
  EXPECT_EQ(text(Specifier("arbor", false).preferred("pixmere", "")), "pixmere-10.0-en_us");
  // preferred returns the bare name when the group lists no version for it.
  EXPECT_EQ(text(Specifier("arbor", false).preferred("nothing", "")), "nothing");
}

TEST_F(Completion, RunningMeansThisApplicationOrALaunchedProcess) {
  connector->add("lumen-9.0-en_us").add("emberly-9.0");
  EXPECT_FALSE(Specifier("lumen-9.0-en_us", false).isRunning());
  ScopedContext context("lumen-9.0");
  // The application asks about itself.
  EXPECT_TRUE(Specifier("lumen-9.0-en_us", false).isRunning());
  EXPECT_FALSE(Specifier("emberly-9.0", false).isRunning());
  // A process the connector launched, while it lives.
  ASSERT_TRUE(connector->setProcessID("emberly-9.0", static_cast<uint32_t>(platform::processId())));
  EXPECT_TRUE(Specifier("emberly-9.0", false).isRunning());
  // The record for "emberly-9.0" does not make the specifier with a suffix running.
  EXPECT_FALSE(Specifier("emberly-9.0#thread", false).isRunning());
  // A running copy is preferred over the newest.
  connector->add("emberly-10.0");
  connector->clearCache();
  // Recorded after clearCache, so the record is in place when the completion runs.
  ASSERT_TRUE(connector->setProcessID("emberly-9.0", static_cast<uint32_t>(platform::processId())));
  // The running 9.0 is chosen over the newer 10.0.
  EXPECT_EQ(complete("emberly"), "emberly-9.0");
}

TEST_F(Completion, RegistryQueriesGoThroughTheConnector) {
  connector->add("lumen-9.0-en_us", "/Apps/Lumen.app");
  const Specifier s("lumen-9.0-en_us#thread", false);
  // The path lookup ignores the "#thread" suffix.
  EXPECT_EQ(text(s.getApplicationPath()), "/Apps/Lumen.app");
  EXPECT_TRUE(s.isInstalled());
  EXPECT_FALSE(Specifier("lumen-8.0", false).isInstalled());
  // Registration needs the shared context.
  const Specifier tool("tool-1.0", false);
  // Without a context the registration is refused. The same call succeeds once a context is set.
  EXPECT_FALSE(tool.registerApplication("/Apps/Tool.app"));
  ScopedContext context("plexo-5.0");
  EXPECT_TRUE(tool.registerApplication("/Apps/Tool.app"));
  EXPECT_TRUE(tool.isInstalled());
  EXPECT_TRUE(tool.unregisterApplication());
  EXPECT_FALSE(tool.isInstalled());
  EXPECT_TRUE(tool.addToGroup("wb"));
  EXPECT_TRUE(tool.removeFromGroup("wb"));
}

TEST_F(Completion, SetGroupCompletesTheNameWithTheGroup) {
  connector->add("lumen-9.0-en_us");
  Specifier s("lumen_2-8.0-de_de#x", false);
  // The instance, locale and suffix are all replaced by the entry "lumen-9.0-en_us".
  EXPECT_TRUE(s.setGroup("9"));
  EXPECT_EQ(text(s), "lumen-9.0-en_us");
}

// Real ports of names of this test's own; the library's process stream
// is one of them too.
class Probe : public MessagingTest {
 protected:
  // The stream layer is started under a name unique to this test and ended in the destructor.
  Probe() { Velt::InterAppStream::InitTerm::init(uniqueSpecifier("self")); }
  ~Probe() override { Velt::InterAppStream::InitTerm::exit(); }

  // The one message that reached stream.
  static void take(Velt::BaseInterAppStream& stream, Velt::ArborTalk::Message& message) {
    // The checks before and after the read demand exactly one pending message. Only the first
    // message in the text is read.
    EXPECT_TRUE(stream.messagePending());
    EXPECT_TRUE(stream.receive());
    const VtString texts = stream.getMessages();
    message.readFromString(texts.get(), static_cast<size_t>(texts.length()));
    EXPECT_FALSE(stream.messagePending());
  }

  ScopedLocale locale{"en_US"};
  MemoryConnector* connector = new MemoryConnector;
  ScopedConnector scope{connector};
};

TEST_F(Probe, ATargetRunsWhenItsThreadOrItsOwnPortTakesAProbe) {
  const std::string app = text(uniqueSpecifier("probed")) + "-1.0";
  // No port of that name exists yet, so neither form is running.
  EXPECT_FALSE(Specifier(app.c_str(), false).isRunning());
  EXPECT_FALSE(Specifier((app + "#x").c_str(), false).isRunning());

  // Without a suffix the background thread's port is asked, with a "ping".
  auto thread = makeStream(vt(app + "#thread"));
  ASSERT_TRUE(thread->isGood());
  EXPECT_TRUE(Specifier(app.c_str(), false).isRunning());
  Velt::ArborTalk::Message ping;
  take(*thread, ping);
  EXPECT_EQ(bytes(ping.mTarget), app + "#thread");
  EXPECT_EQ(bytes(ping.mType), "ping");
  // Without a context the sender is "Unknown" and the time.
  EXPECT_EQ(bytes(ping.mSender).rfind("Unknown", 0), 0u) << bytes(ping.mSender);
  // The last five characters of the sender must be "#ping".
  EXPECT_EQ(bytes(ping.mSender).substr(bytes(ping.mSender).size() - 5), "#ping");

  // With a suffix the port of the specifier itself, with an "Orrery".
  EXPECT_FALSE(Specifier((app + "#x").c_str(), false).isRunning());
  auto endpoint = makeStream(vt(app + "#x"));
  EXPECT_TRUE(Specifier((app + "#x").c_str(), false).isRunning());
  Velt::ArborTalk::Message orrery;
  take(*endpoint, orrery);
  EXPECT_EQ(bytes(orrery.mType), "Orrery");
  EXPECT_EQ(bytes(orrery.mTarget), app + "#x");
}

TEST_F(Probe, TheSenderIsTheCallerOrANumberedNameWhenThatIsTaken) {
  const std::string caller = text(uniqueSpecifier("caller")) + "-2.0";
  const std::string app = text(uniqueSpecifier("target")) + "-1.0";
  ScopedContext context(caller.c_str());
  // With a context set, the probe's sender is the caller's own name plus "#ping".
  auto thread = makeStream(vt(app + "#thread"));
  ASSERT_TRUE(Specifier(app.c_str(), false).isRunning());
  Velt::ArborTalk::Message ping;
  take(*thread, ping);
  EXPECT_EQ(bytes(ping.mSender), caller + "#ping");
  EXPECT_GT(ping.mSerialNumber, 0u);

  // The stream opened here takes the name "caller#ping". The next probe must then send under
  // "caller_…#ping".
  auto taker = makeStream(vt(caller + "#ping"));
  ASSERT_TRUE(taker->isGood());
  ASSERT_TRUE(Specifier(app.c_str(), false).isRunning());
  Velt::ArborTalk::Message retried;
  take(*thread, retried);
  const std::string sender = bytes(retried.mSender);
  EXPECT_EQ(sender.rfind(caller + "_", 0), 0u) << sender;
  EXPECT_EQ(sender.substr(sender.size() - 5), "#ping") << sender;
  EXPECT_NE(sender, caller + "#ping");
  // The caller asking about itself needs no probe.
  EXPECT_TRUE(Specifier(caller.c_str(), false).isRunning());
  // The self check sent nothing, so no message is left for the thread.
  EXPECT_FALSE(thread->messagePending());
}

// Known applications that answer a probe are registered as running; fake
// ports keep their fixed names apart from other test runs.
TEST_F(Probe, RunningKnownApplicationsAreRegistered) {
  ScopedFakeStreams fakes;
  Velt::InterAppStream::InitTerm::init(uniqueSpecifier("self"));
  // lumen is already in the registry, so the first call registers nothing and returns false.
  connector->add("lumen-9.0-en_us");
  EXPECT_FALSE(connector->registerRunningApps());
  auto arbor = makeStream(vt("arbor-2.0#thread"));
  auto lumen = makeStream(vt("lumen-9.0-en_us#thread"));  // registered already
  // Both target ports now exist. arbor is recorded with the path "(running)" and with ORKT
  // support, which makes two registered applications.
  EXPECT_TRUE(connector->registerRunningApps());
  EXPECT_EQ(text(connector->getApplicationPath("arbor-2.0", nullptr)), "(running)");
  EXPECT_TRUE(connector->supportsORKT("arbor-2.0"));
  EXPECT_EQ(connector->getNumberOfRegisteredApplications(), 2);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
