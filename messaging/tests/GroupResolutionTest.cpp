/*
 * Tests how the connector reads group entries of the form group/edition/member to find the group
 * of a specifier and to choose which installed target a caller should reach. The fixture makes a
 * MemoryConnector current through ScopedConnector and fixes fake streams and an en_US locale;
 * groupOf and preferred wrap the two lookups. Whenever a test edits groups directly it calls
 * clearCache, so the connector rereads the list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messaging/ArborTalkConnector.h"
#include "messaging/Specifier.h"
#include "messaging/tests/FakeInterAppStream.h"
#include "messaging/tests/MemoryConnector.h"

namespace {
namespace PLEXAR_UNITY_ID {

using Velt::VtString;
using Specifier = Velt::ArborTalk::Specifier;

std::string text(const VtString& s) {
  return std::string(s.get(), static_cast<size_t>(s.length()));
}

class Groups : public ::testing::Test {
 protected:
  Groups() : connector(new MemoryConnector), scope(connector) {}

  std::string groupOf(const char* specifier, std::string* edition = nullptr) {
    // out starts as "stale", so the tests can see that a failed lookup overwrites the edition with
    // an empty string.
    VtString out("stale");
    const VtString group = connector->findGroupForSpecifier(Specifier(specifier, false), &out);
    if (edition) *edition = text(out);
    return text(group);
  }
  std::string preferred(const char* caller, const char* target, const char* group) {
    return text(connector->findPreferredApp(caller, target, group));
  }

  // Probes of fixed names reach no other process.
  ScopedFakeStreams fakes;
  ScopedLocale locale{"en_US"};
  // connector is declared before scope, so the initializer list sets the pointer before scope
  // receives it.
  MemoryConnector* connector;
  ScopedConnector scope;
};

TEST_F(Groups, TheGroupOfASpecifierIsTheOneWithTheHighestEdition) {
  connector->add("arbor-2.0").add("arbor");
  connector->group("wb/3/arbor-2.0").group("wb/4/arbor-2.0").group("zz/4/arbor-2.0");
  connector->group("old/0/arbor-2.0").group("x/arbor-2.0").group("cs/2/tool-1.0");
  std::string edition;
  // Between equal editions the later entry wins.
  EXPECT_EQ(groupOf("arbor-2.0", &edition), "zz");
  EXPECT_EQ(edition, "4");
  // Without a version the member is looked for as version 1.0.
  EXPECT_EQ(groupOf("tool", &edition), "cs");
  EXPECT_EQ(edition, "2");
  // No entry lists arbor-3.0, so both the group and the edition come back empty.
  EXPECT_EQ(groupOf("arbor-3.0", &edition), "");
  EXPECT_EQ(edition, "");
  connector->groups.clear();
  connector->clearCache();
  EXPECT_EQ(groupOf("arbor-2.0"), "");
}

TEST_F(Groups, TheTargetInTheCallersEditionIsPreferred) {
  connector->add("pixmere-10.0-en_us").add("pixmere-11.0-en_us").add("arbor-2.0").add("arbor-3.0");
  connector->group("wb/3/pixmere-10.0")
      .group("wb/3/arbor-2.0")
      .group("wb/4/pixmere-11.0")
      .group("wb/4/arbor-3.0");
  // Edition 4 lists a newer arbor than the caller; edition 3 holds it.
  EXPECT_EQ(preferred("arbor-2.0", "pixmere", "wb"), "pixmere-10.0-en_us");
  EXPECT_EQ(preferred("arbor-3.0", "pixmere", "wb"), "pixmere-11.0-en_us");
  // A caller without a version matches every member of its application.
  EXPECT_EQ(preferred("arbor", "pixmere", "wb"), "pixmere-11.0-en_us");
  // A third argument that names no group resolves the target alone.
  EXPECT_EQ(preferred("arbor-2.0", "pixmere", "2.0"), "pixmere-11.0-en_us");
  EXPECT_EQ(preferred("", "pixmere", "wb"), "pixmere-11.0-en_us");
}

TEST_F(Groups, OfTwoTargetsInTheCallersEditionTheLaterOneWins) {
  connector->add("p-1.0").add("p-1.5").add("c-1.0");
  const struct {
    std::vector<const char*> entries;
    const char* expected;
  } cases[] = {
      {{"g/1/p-1.0", "g/1/c-1.0", "g/1/p-1.5"}, "p-1.5"},
      {{"g/1/c-1.0", "g/1/p-1.5", "g/1/p-1.0"}, "p-1.0"},
      {{"g/1/p-1.5", "g/1/p-1.0", "g/1/c-1.0"}, "p-1.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Each case replaces the whole list and clears the cache, so no entries carry over from the
    // case before.
    connector->groups.assign(c.entries.begin(), c.entries.end());
    connector->clearCache();
    EXPECT_EQ(preferred("c-1.0", "p", "g"), c.expected);
  }
}

TEST_F(Groups, WithoutGroupsEverythingResolvesAlone) {
  connector->add("pixmere-10.0-en_us").add("pixmere-3.5").add("pixmere-3.9");
  // Versions compare as numbers, so 10.0 beats 3.9 and 3.5 even though "3.9" sorts after "10.0" as
  // text.
  EXPECT_EQ(preferred("arbor-2.0", "pixmere", "wb"), "pixmere-10.0-en_us");
  EXPECT_EQ(text(connector->findSpecifierInGroup("pixmere", "wb", "3")), "pixmere-10.0-en_us");
  // An uninstalled target is empty, unless its version ends in ".*".
  EXPECT_EQ(preferred("arbor-2.0", "pixmere-5.0", "wb"), "");
  // "3.*" picks the newest installed 3.x, which is 3.9. No 2.x is installed, so "2.*" comes back
  // as given.
  EXPECT_EQ(preferred("arbor-2.0", "pixmere-3.*", "wb"), "pixmere-3.9");
  EXPECT_EQ(preferred("arbor-2.0", "pixmere-2.*", "wb"), "pixmere-2.*");
  EXPECT_EQ(preferred("arbor-2.0", "nothing", "wb"), "");
}

TEST_F(Groups, TheMemberOfAGroupEditionWhenItIsInstalled) {
  connector->add("lumen-9.0-en_us").add("lumen-10.0-en_us");
  connector->group("st/2/lumen-9.0").group("st/3/lumen-11.0").group("st/2/emberly-9.0");
  // Edition 2 lists lumen-9.0, which is installed, so its full specifier is returned. Edition 3
  // lists an uninstalled 11.0 and edition 9 does not exist; both fall back to the newest installed
  // version, 10.0. No emberly is installed at all.
  EXPECT_EQ(text(connector->findSpecifierInGroup("lumen", "st", "2")), "lumen-9.0-en_us");
  // Edition 3 lists a version that is not installed: the newest one.
  EXPECT_EQ(text(connector->findSpecifierInGroup("lumen", "st", "3")), "lumen-10.0-en_us");
  EXPECT_EQ(text(connector->findSpecifierInGroup("lumen", "st", "9")), "lumen-10.0-en_us");
  EXPECT_EQ(text(connector->findSpecifierInGroup("emberly", "st", "2")), "");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
