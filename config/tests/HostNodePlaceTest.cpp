// A node a change took out goes back between the neighbours it had,
// whatever others put into its container or took out of it meanwhile.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/CZorbHostNode.h"
#include "config/HostNodeMemory.h"

namespace {
namespace PLEXAR_UNITY_ID {

// Siblings by their keys; "-" stands for one without (a separator).
hostnode::Keys Keys(const std::vector<std::u16string>& names) {
  hostnode::Keys keys;
  for (const std::u16string& name : names)
    keys.push_back(name == u"-" ? CString() : CString(name.c_str()));
  return keys;
}

struct Case {
  const char* name;
  std::vector<std::u16string> before;  // the container when the node went
  size_t at;                           // the node's place there
  std::vector<std::u16string> now;     // the container when it comes back
  size_t expected;                     // its place then
};

TEST(HostNodePlace, ANodeGoesBackBetweenItsOwnNeighbours) {
  const Case cases[] = {
      {"nothing changed", {u"A", u"-", u"X", u"B"}, 2, {u"A", u"-", u"B"}, 2},
      {"others inserted before it", {u"A", u"-", u"X", u"B"}, 2, {u"A", u"P", u"Q", u"-", u"B"}, 4},
      {"others inserted after it", {u"A", u"X", u"-", u"B"}, 1, {u"A", u"-", u"P", u"B"}, 1},
      {"a separator of others' before the one after it",
       {u"A", u"X", u"-", u"B"},
       1,
       {u"A", u"-", u"-", u"B"},
       2},
      {"the one after it gone", {u"A", u"-", u"X", u"B"}, 2, {u"A", u"-", u"P"}, 2},
      {"last in its container", {u"A", u"X", u"-"}, 1, {u"A", u"-", u"J"}, 1},
      {"first in its container", {u"-", u"X", u"B"}, 1, {u"P", u"-", u"B"}, 2},
      {"both neighbours gone", {u"A", u"X", u"B"}, 1, {u"P", u"Q", u"R", u"S"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CZorbHostNode record;
    hostnode::NoteNeighbours(record, Keys(c.before), c.at);
    EXPECT_EQ(hostnode::PlaceAmong(record, Keys(c.now), false), c.expected);
  }
}

TEST(HostNodePlace, ARecordThatKnowsOnlyItsPlaceGoesThere) {
  // What earlier copies hold: the place, no neighbours.
  CZorbHostNode record;
  record.SetIndex(2);
  EXPECT_EQ(hostnode::PlaceAmong(record, Keys({u"A", u"P", u"-", u"B"}), false), 2u);
  EXPECT_EQ(hostnode::PlaceAmong(record, Keys({u"A"}), false), 1u);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
