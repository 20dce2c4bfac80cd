/*
 * Tests the connector's application registry at three levels. It checks the defaults and equality
 * of single entries, then lookup, editing and redirect resolution on the entry list. Last, it
 * drives a MemoryConnector through a fixture that installs it for the test's duration. Those tests
 * cover lookups, a failed load that stays cached, registration and removal with store-call counts,
 * launching real and missing bundles, and cache clearing raced against lookups on several threads.
 */
#include "messaging/ArborTalkConnector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "messaging/AKConnectorAppInfoList.h"
#include "messaging/Specifier.h"
#include "messaging/tests/FakeInterAppStream.h"
#include "messaging/tests/MemoryConnector.h"
#include "platform/os/ArchiveSupport.h"
#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using Velt::AKConnectorAppInfo;
using Velt::AKConnectorAppInfoList;
using Velt::VtString;
using Specifier = Velt::ArborTalk::Specifier;

// Copies exactly length() bytes from get() into a std::string, so results compare directly with
// literals.
std::string text(const VtString& s) {
  return std::string(s.get(), static_cast<size_t>(s.length()));
}

// Only the specifier, location and redirect are set; every other field keeps the defaults checked
// in the first test.
AKConnectorAppInfo* entry(const char* specifier, const char* location = "",
                          const char* redirect = "") {
  auto* info = new AKConnectorAppInfo;
  info->mSpecifier = specifier;
  info->mLocation = location;
  info->mRedirectTo = redirect;
  return info;
}

std::string locationOf(const AKConnectorAppInfoList& list, const char* specifier) {
  const AKConnectorAppInfo* found = list.find(specifier);
  return found ? text(found->mLocation) : "<none>";
}

// Equality ignores mProcessID but not the version: setting the process ID to 42 keeps the copies
// equal, while a version of 2.05 makes them differ.
TEST(AKConnectorAppInfo, NewEntriesHaveTheDefaultsAndCompareWithoutTheProcessId) {
  AKConnectorAppInfo a;
  EXPECT_EQ(a.mArborTalkVersion, 2.0);
  EXPECT_EQ(text(a.mExecutableExtension), "app");
  EXPECT_TRUE(a.mMessageAuthentication);
  EXPECT_TRUE(a.mMessageDigest);
  EXPECT_FALSE(a.mIsShellTool);
  AKConnectorAppInfo b(a);
  b.mProcessID = 42;
  EXPECT_EQ(a, b);
  b.mArborTalkVersion = 2.05;
  EXPECT_NE(a, b);
}

// An exact match wins. Otherwise the lookup drops the "_N" instance and lower-cases the text, so
// "name_2-1.0" finds "/a" at index 0. The index output is set to -1 when nothing matches, and
// setProcessID accepts only an exact specifier.
TEST(AKConnectorAppInfoList, FindFallsBackToTheEntryWithoutTheInstance) {
  AKConnectorAppInfoList list;
  EXPECT_TRUE(list.append(entry("name-1.0", "/a")));
  EXPECT_TRUE(list.append(entry("name_3-1.0", "/three")));
  int32_t index = 7;
  EXPECT_EQ(locationOf(list, "name_2-1.0"), "/a");
  EXPECT_EQ(locationOf(list, "name_3-1.0"), "/three");
  EXPECT_NE(list.find("Name-1.0", &index), nullptr);  // the fallback lower-cases
  EXPECT_EQ(index, 0);
  EXPECT_EQ(list.find("name-2.0", &index), nullptr);
  EXPECT_EQ(index, -1);
  // Process ids need the exact text.
  EXPECT_FALSE(list.setProcessID("name_2-1.0", 5));
  EXPECT_TRUE(list.setProcessID("name_3-1.0", 5));
  EXPECT_EQ(list.get(1)->mProcessID, 5u);
}

// append refuses an entry equal to one already present, but the same specifier with another
// location is accepted. update changes entry 0 in place, appends an unknown specifier as a new
// entry, and refuses an entry with an empty specifier. After the removal, index 0 holds "a-1.0" at
// "/other" and index 1 holds "b-1.0".
TEST(AKConnectorAppInfoList, AppendUpdateRemoveAndIndexesOutOfRange) {
  AKConnectorAppInfoList list;
  EXPECT_TRUE(list.append(entry("a-1.0", "/a")));
  EXPECT_FALSE(list.append(entry("a-1.0", "/a")));  // an equal entry is refused
  EXPECT_TRUE(list.append(entry("a-1.0", "/other")));
  EXPECT_EQ(list.length(), 2);

  AKConnectorAppInfo changed = *list.get(0);
  changed.mDisplayName = "A";
  EXPECT_TRUE(list.update(changed));
  EXPECT_EQ(text(list.get(0)->mDisplayName), "A");
  AKConnectorAppInfo fresh;
  fresh.mSpecifier = "b-1.0";
  EXPECT_TRUE(list.update(fresh));
  EXPECT_EQ(list.length(), 3);
  EXPECT_FALSE(list.update(AKConnectorAppInfo()));

  EXPECT_TRUE(list.remove(changed));
  EXPECT_FALSE(list.remove(changed));
  EXPECT_EQ(list.length(), 2);

  AKConnectorAppInfo out;
  // -1, the length (2) and any larger index all give null from get and false from getItemAt.
  for (int32_t index : {-1, 2, 1000}) {
    EXPECT_EQ(list.get(index), nullptr);
    EXPECT_FALSE(list.getItemAt(index, out));
  }
  EXPECT_TRUE(list.getItemAt(1, out));
  EXPECT_EQ(text(out.mSpecifier), "b-1.0");
}

// resolveRedirectTo returns false only when no entry redirects. Each redirecting entry takes the
// location at the end of its chain, and a missing target leaves the last entry found as the end.
// So a→b→(missing c) gives "/b", and adding c moves both a and b to "/c".
TEST(AKConnectorAppInfoList, RedirectsTakeTheLocationAtTheEndOfTheChain) {
  {
    AKConnectorAppInfoList list;
    list.append(entry("a-1.0", "/a", "b-1.0"));
    list.append(entry("b-1.0", "/b", "c-1.0"));
    EXPECT_TRUE(list.resolveRedirectTo());
    EXPECT_EQ(locationOf(list, "a-1.0"), "/b");  // c is missing: b's own location
    EXPECT_EQ(locationOf(list, "b-1.0"), "/b");
    list.append(entry("c-1.0", "/c"));
    EXPECT_TRUE(list.resolveRedirectTo());
    EXPECT_EQ(locationOf(list, "a-1.0"), "/c");
    EXPECT_EQ(locationOf(list, "b-1.0"), "/c");
  }
  {
    AKConnectorAppInfoList list;
    list.append(entry("a-1.0", "/a"));
    EXPECT_FALSE(list.resolveRedirectTo());
    list.append(entry("x-1.0", "/x", "gone-1.0"));
    EXPECT_TRUE(list.resolveRedirectTo());
    EXPECT_EQ(locationOf(list, "x-1.0"), "/x");
  }
}

// A self-redirect keeps its own location. In the three-entry loop, every member, including c with
// its empty location, ends with "/b", and the call still returns true.
TEST(AKConnectorAppInfoList, ARedirectCycleEndsLikeAMissingTarget) {
  AKConnectorAppInfoList list;
  list.append(entry("self-1.0", "/self", "self-1.0"));
  list.append(entry("a-1.0", "/a", "b-1.0"));
  list.append(entry("b-1.0", "/b", "c-1.0"));
  list.append(entry("c-1.0", "", "a-1.0"));
  EXPECT_TRUE(list.resolveRedirectTo());
  EXPECT_EQ(locationOf(list, "self-1.0"), "/self");
  EXPECT_EQ(locationOf(list, "a-1.0"), "/b");
  EXPECT_EQ(locationOf(list, "b-1.0"), "/b");
  EXPECT_EQ(locationOf(list, "c-1.0"), "/b");
}

// connector is declared before scope, so it is set before scope(connector) runs; swapping the two
// declarations would hand ScopedConnector an uninitialised pointer.
class Registry : public ::testing::Test {
 protected:
  Registry() : connector(new MemoryConnector), scope(connector) {}

  // Probes of fixed names reach no other process.
  ScopedFakeStreams fakes;
  ScopedLocale locale{"en_US"};
  MemoryConnector* connector;
  ScopedConnector scope;
};

// Instance and thread forms such as "tool_4-1.0" and "tool-1.0#thread" resolve to the registered
// entry. The display name comes from the location "Tool X.app" as "Tool X". Unknown applications
// get authentication and digest on, no shell tool, process ID 0 and an empty dictionary. Index -1
// gives "plexo-5.0", while other out-of-range indexes give "".
TEST_F(Registry, LookupsAnswerForRegisteredAndUnknownApplications) {
  AKConnectorAppInfo info;
  info.mSpecifier = "tool-1.0";
  info.mLocation = "/Apps/Tool X.app";
  info.mIsShellTool = true;
  info.mMessageAuthentication = false;
  info.mMessageDigest = false;
  info.mBundleIdentifier = "com.vesko.tool";
  info.mExecutableBasename = "Tool";
  info.mRedirectTo = "";
  connector->apps.push_back(info);

  EXPECT_TRUE(connector->isShellTool("tool-1.0"));
  EXPECT_FALSE(connector->getMessageAuthentication("tool-1.0"));
  EXPECT_FALSE(connector->getMessageDigest("tool_4-1.0"));
  EXPECT_EQ(text(connector->getBundleIdentifier("tool-1.0")), "com.vesko.tool");
  EXPECT_EQ(text(connector->getExecutableBasename("tool-1.0")), "Tool");
  EXPECT_EQ(text(connector->getExecutableExtension("tool-1.0")), "app");
  EXPECT_EQ(text(connector->getOMVDictionary("tool-1.0")), "none");
  EXPECT_EQ(text(connector->getApplicationPath("tool-1.0#thread", nullptr)), "/Apps/Tool X.app");
  EXPECT_EQ(text(connector->getDisplayName("tool", "1.0", "")), "Tool X");

  // What the registry does not know.
  EXPECT_FALSE(connector->isShellTool("other-1.0"));
  EXPECT_TRUE(connector->getMessageAuthentication("other-1.0"));
  EXPECT_TRUE(connector->getMessageDigest("other-1.0"));
  EXPECT_EQ(text(connector->getOMVDictionary("other-1.0")), "");
  EXPECT_EQ(text(connector->getApplicationPath("", nullptr)), "");
  EXPECT_EQ(connector->getProcessID("other-1.0"), 0u);
  EXPECT_FALSE(connector->supportsORKT("other-1.0"));

  EXPECT_EQ(connector->getNumberOfRegisteredApplications(), 1);
  EXPECT_EQ(text(connector->getApplicationSpecifier(0)), "tool-1.0");
  EXPECT_EQ(text(connector->getApplicationSpecifier(1)), "");
  EXPECT_EQ(text(connector->getApplicationSpecifier(-7)), "");
  EXPECT_EQ(text(connector->getApplicationSpecifier(-1)), "plexo-5.0");
}

// After a failed load, lookups fall back to their defaults, and removeAll and registerApplication
// fail without any store call. Clearing loadFails alone does not cause a reload, since loads stays
// 1; only clearCache brings the second load.
TEST_F(Registry, AFailedLoadIsNotRetriedUntilTheCacheIsCleared) {
  connector->add("tool-1.0");
  connector->loadFails = true;
  EXPECT_FALSE(connector->isGood());
  EXPECT_EQ(connector->getNumberOfRegisteredApplications(), 0);
  EXPECT_EQ(text(connector->getApplicationSpecifier(-1)), "plexo-5.0");
  EXPECT_TRUE(connector->getMessageDigest("tool-1.0"));
  // Nothing is asked of the store.
  EXPECT_FALSE(connector->removeAll());
  EXPECT_FALSE(
      connector->registerApplication(Specifier("x-1.0", false), "/x", nullptr, false, false));
  EXPECT_EQ(connector->storeCalls, 0);
  connector->loadFails = false;
  EXPECT_FALSE(connector->isGood());
  EXPECT_EQ(connector->loads, 1);
  connector->clearCache();
  EXPECT_TRUE(connector->isGood());
  EXPECT_EQ(connector->loads, 2);
}

// An empty location is refused. Registering the same location again returns false and adds no
// store call, while a new location replaces the entry, so the count stays 1. An imported entry
// without a display name gets one from its location's item name, here "Tool Y".
TEST_F(Registry, RegistrationFillsTheDisplayNameAndRefusesWhatIsThere) {
  const Specifier x("x-1.0", false);
  EXPECT_FALSE(connector->registerApplication(x, "", nullptr, false, false));
  EXPECT_TRUE(connector->registerApplication(x, "/Applications/Tool X.app", nullptr, false, true));
  EXPECT_EQ(text(connector->getDisplayName("x", "1.0", "")), "x-1.0");
  EXPECT_EQ(connector->storeCalls, 1);
  // The same location again: nothing to do, nothing stored.
  EXPECT_FALSE(connector->registerApplication(x, "/Applications/Tool X.app", nullptr, false, true));
  EXPECT_EQ(connector->storeCalls, 1);
  // Another location replaces the entry.
  const VtString name("Tool");
  EXPECT_TRUE(connector->registerApplication(x, "/Other/Tool.app", &name, false, false));
  EXPECT_EQ(text(connector->getApplicationPath("x-1.0", nullptr)), "/Other/Tool.app");
  EXPECT_EQ(connector->getNumberOfRegisteredApplications(), 1);

  // An entry that arrives without a display name gets the item's name.
  AKConnectorAppInfo imported;
  imported.mSpecifier = "y-2.0";
  imported.mLocation = "/Applications/Tool Y.app";
  EXPECT_TRUE(connector->doRegisterApplication(imported));
  EXPECT_EQ(text(connector->getDisplayName("y", "2.0", "")), "Tool Y");
  EXPECT_TRUE(connector->supportsORKT("x") == false);

  // A store that refuses leaves the list alone.
  connector->storeRefuses = true;
  EXPECT_FALSE(
      connector->registerApplication(Specifier("z-1.0", false), "/z.app", nullptr, false, false));
  EXPECT_FALSE(connector->unregisterApplication(Specifier("y-2.0", false), nullptr));
  EXPECT_EQ(connector->getNumberOfRegisteredApplications(), 2);
}

TEST_F(Registry, RemoveAllUnregistersEveryEntryAndGroup) {
  // add and group return the connector, so the calls chain. The store calls come to two
  // applications plus the two "wb/3/..." groups, while "broken" adds no call and makes the result
  // false.
  connector->add("a-1.0").add("b-1.0").group("wb/3/a-1.0").group("wb/3/b-1.0").group("broken");
  // One store call per application and per group entry that splits.
  EXPECT_FALSE(connector->removeAll());  // "broken" does not split
  EXPECT_EQ(connector->storeCalls, 4);
  connector->groups.pop_back();
  connector->storeCalls = 0;
  EXPECT_TRUE(connector->removeAll());
  EXPECT_EQ(connector->storeCalls, 4);
  // removeAll drops the lists; the next use loads them from the store.
  EXPECT_EQ(connector->getNumberOfRegisteredApplications(), 2);
}

// Launching "name_2-1.0" copies the "name-1.0" path into a new instance entry before the launch
// fails on the missing bundle. An unregistered specifier adds nothing.
TEST_F(Registry, LaunchingRecordsTheProcessUnderTheInstanceItWasAskedFor) {
  TempDir dir;
  connector->add("name-1.0", (dir / "Missing.app").c_str());
  // The launch fails; the entry for the instance is made all the same.
  EXPECT_FALSE(connector->launchTarget("name_2-1.0", "", true, nullptr));
  EXPECT_EQ(connector->getNumberOfRegisteredApplications(), 2);
  EXPECT_EQ(text(connector->getApplicationSpecifier(1)), "name_2-1.0");
  EXPECT_EQ(text(connector->getApplicationPath("name_2-1.0", nullptr)), dir / "Missing.app");
  EXPECT_FALSE(connector->launchTarget("unknown-1.0", "", true, nullptr));
  EXPECT_EQ(connector->getNumberOfRegisteredApplications(), 2);

  // A real bundle whose program ends at once.
  const std::string bundle = dir / "Quick.app";
  std::filesystem::create_directories(bundle + "/Contents/MacOS");
  // Info.plist names the program under CFBundleExecutable, and owner_all makes the script
  // executable, so the launch can start a process that ends at once.
  TempDir::write(bundle + "/Contents/Info.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                 "<key>CFBundleExecutable</key><string>quick</string></dict></plist>\n");
  TempDir::write(bundle + "/Contents/MacOS/quick", "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(bundle + "/Contents/MacOS/quick", std::filesystem::perms::owner_all);
  connector->add("quick-1.0", bundle.c_str());
  // The cache is dropped so the next use loads the lists again from the store.
  connector->clearCache();
  EXPECT_TRUE(connector->launchTarget("quick-1.0", "", false, nullptr));
  // A successful launch records a nonzero process ID under the exact specifier that was asked for,
  // including the instance form "quick_5-1.0".
  EXPECT_NE(connector->getProcessID("quick-1.0"), 0u);
  EXPECT_TRUE(connector->launchTarget("quick_5-1.0", "", false, nullptr));
  EXPECT_NE(connector->getProcessID("quick_5-1.0"), 0u);
}

// With no applications running, registerRunningApps and updateCache(true) report false, while
// updateCache(false) reports true.
TEST_F(Registry, NothingRunsSoNothingIsRegisteredAsRunning) {
  EXPECT_FALSE(connector->registerRunningApps());
  EXPECT_TRUE(connector->updateCache(false));
  EXPECT_FALSE(connector->updateCache(true));
}

// Four threads each run 30 rounds. Bare names complete to their registered "-1.0" versions, and
// "app2" must resolve through group "wb" to "app2-1.0". Each thread calls clearCache when i % 10
// == t, for example at i = 1, 11 and 21 for t = 1. That makes 12 reloads racing with the lookups.
TEST_F(Registry, CompletionAndLookupsFromManyThreads) {
  for (int i = 0; i < 20; ++i) connector->add(("app" + std::to_string(i) + "-1.0").c_str());
  connector->group("wb/1/app1-1.0").group("wb/1/app2-1.0");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 30; ++i) {
        const std::string name = "app" + std::to_string((i + t) % 20);
        EXPECT_EQ(text(Specifier(name.c_str(), true)), name + "-1.0");
        EXPECT_EQ(text(connector->findPreferredApp("app1-1.0", "app2", "wb")), "app2-1.0");
        if (i % 10 == t) connector->clearCache();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
