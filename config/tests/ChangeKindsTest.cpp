#include "config/ConfigChangeKinds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/CZorbXmlObject.h"

namespace {
namespace PLEXAR_UNITY_ID {

std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += static_cast<char>(*text);
  return out;
}

// The table names each element once more than the class does (its tag):
// the two must agree, or a description would be written under a name the
// reader does not know.
TEST(ChangeKinds, EachElementMakesItsClassUnderItsOwnTag) {
  for (const cfgkind::SetKind& kind : cfgkind::SetKinds()) {
    SCOPED_TRACE(Narrow(kind.element));
    std::unique_ptr<CZorbXmlObject> set(kind.create());
    EXPECT_EQ(cfgkind::SetKindOf(*set), &kind);
    EXPECT_EQ(cfgkind::FindSetKind(kind.element), &kind);
    CString tag;
    set->GetTag(tag);
    EXPECT_EQ(tag.CompareNoCase(kind.element), 0);
  }
  for (const cfgkind::ChangeKind& kind : cfgkind::ChangeKinds()) {
    SCOPED_TRACE(Narrow(kind.element));
    std::unique_ptr<CZorbXmlObject> change(kind.create());
    EXPECT_EQ(cfgkind::ChangeKindOf(*change), &kind);
    EXPECT_EQ(cfgkind::FindChangeKind(kind.element), &kind);
    CString tag;
    change->GetTag(tag);
    EXPECT_EQ(tag.CompareNoCase(kind.element), 0);
  }
  EXPECT_EQ(cfgkind::FindChangeKind(u"menu-move"), nullptr);
  EXPECT_EQ(cfgkind::FindSetKind(u"menu-insert"), nullptr);
}

// A failure's message names an attribute the change really has.
TEST(ChangeKinds, EachFailureNamesOneKindAndOneOfItsAttributes) {
  for (const cfgkind::ChangeKind& kind : cfgkind::ChangeKinds())
    for (size_t i = 0; i < kind.failureCount; ++i) {
      SCOPED_TRACE(Narrow(kind.element) + " " + std::to_string(kind.failures[i].code));
      const char16_t* attribute = nullptr;
      EXPECT_EQ(cfgkind::KindOfFailure(kind.failures[i].code, &attribute), &kind);
      EXPECT_EQ(std::u16string(attribute), kind.failures[i].attribute);
      bool known = false;
      for (size_t r = 0; r < kind.count; ++r)
        known = known || std::u16string(kind.rows[r].name) == attribute;
      EXPECT_TRUE(known);
    }
  EXPECT_EQ(cfgkind::KindOfFailure(CZorbConfigChange::kMenuChangeFailed, nullptr), nullptr);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
