/*
 * Checks the engine's extension lists, which are kept per product key: lookups under their case
 * rules, adding and removing with ownership, clearing, the sort comparators, the texts built for
 * the user, and the marking of products for service-framework extensions. The fixture registers
 * three extensions under one key in a fixed order, so the "first wins" results follow from that
 * order. Products are fake addresses and are never dereferenced. Extensions are heap objects that
 * the engine's list takes over, so a test that removes one must not touch its pointer afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionProduct.h"
#include "extension/ExtensionXml.h"
#include "foundation/CString.h"
#include "testsupport/EngineAccess.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/ScriptedUI.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::EngineAccess;

// The lists never look into a product; distinct addresses stand for them.
int g_slots[3];
// Gives distinct, stable addresses for the indices 0 to 2. Only index 0 gets a list in the
// fixture; 1 and 2 start with none, which the "no list" cases rely on.
const CZorbProduct* productAt(int i) {
  return reinterpret_cast<const CZorbProduct*>(&g_slots[i]);
}

// The result is handed to AddExtension, and the fixture never deletes it. The author defaults to
// one fixed name and the resource id defaults to empty, so only m_a can match a resource-id
// lookup.
CZorbExtension* extension(const char16_t* name, const char16_t* path, const char16_t* version,
                          bool enabled = true, const char16_t* author = u"Ann",
                          const char16_t* resid = u"") {
  auto* e = new CZorbExtension;
  e->m_name = name;
  e->m_path = path;
  e->m_version = version;
  e->SetEnabled(enabled);
  e->m_authorName = author;
  e->m_nameResId = resid;
  return e;
}

class Lists : public ::testing::Test {
 protected:
  // m_a and m_c differ only in the case of their name and author and in their folder, and m_a
  // alone is disabled. Adding them in the order a, b, c is what makes m_a the first match for
  // case-insensitive lookups.
  Lists() {
    m_a = extension(u"Tabs", u"Disk:Store:Tabs.kxi", u"1.0", false, u"Bob", u"tabs.name");
    m_b = extension(u"Gallery", u"Disk:Store:Gallery.kxi", u"2.1.0", true, u"Ann");
    m_c = extension(u"tabs", u"Disk:Other:tabs.kxi", u"1.0", true, u"bob");
    m_engine.AddExtension(productAt(0), m_a);
    m_engine.AddExtension(productAt(0), m_b);
    m_engine.AddExtension(productAt(0), m_c);
  }
  testsupport::ScriptedUI m_ui;
  CZorbPlexar m_engine{&m_ui};
  CZorbExtension* m_a;
  CZorbExtension* m_b;
  CZorbExtension* m_c;
};

TEST_F(Lists, LookupsFollowTheirCaseRulesAndListOrder) {
  // The first product holds all three extensions and `none` holds no list at all.
  const CZorbProduct* p = productAt(0);
  const CZorbProduct* none = productAt(1);
  // FindByName and FindByNameAndAuthor ignore case and return the first match in list order, and
  // the enabled-only flag skips the disabled m_a. FindByProductAndPath with false compares only
  // the file name, case-sensitively, while true compares the whole path ignoring case.
  // GetExtensionByName matches the file name in any case and treats 2.1 as equal to 2.1.0 but not
  // to 2.2. FindByPath searches the lists of every product.
  struct Case {
    const char* what;
    CZorbExtension* found;
    CZorbExtension* expected;
  } cases[] = {
      {"name ignores case, first wins", m_engine.FindByName(p, u"TABS"), m_a},
      {"name absent", m_engine.FindByName(p, u"Tab"), nullptr},
      {"no list", m_engine.FindByName(none, u"Tabs"), nullptr},
      {"null product", m_engine.FindByName(nullptr, u"Tabs"), nullptr},
      {"pure name", m_engine.FindByPureName(p, u"gallery"), m_b},
      {"resource id", m_engine.FindByResID(p, u"TABS.NAME"), m_a},
      {"name and author", m_engine.FindByNameAndAuthor(p, u"tabs", u"BOB", false), m_a},
      {"enabled only skips", m_engine.FindByNameAndAuthor(p, u"tabs", u"BOB", true), m_c},
      {"author must match", m_engine.FindByNameAndAuthor(p, u"Gallery", u"Bob", false), nullptr},
      {"file name exact", m_engine.FindByProductAndPath(p, u"Disk:Else:tabs.kxi", false), m_c},
      {"file name exact 2", m_engine.FindByProductAndPath(p, u"Disk:Else:Tabs.kxi", false), m_a},
      {"file name case", m_engine.FindByProductAndPath(p, u"Disk:Else:TABS.kxi", false), nullptr},
      {"whole path ignores case", m_engine.FindByProductAndPath(p, u"disk:other:TABS.KXI", true),
       m_c},
      {"whole path needed", m_engine.FindByProductAndPath(p, u"Disk:Else:Tabs.kxi", true), nullptr},
      {"file and version",
       m_engine.GetExtensionByName(p, CZorbPath(CString(u"GALLERY.kxi")),
                                   CZorbVersionNumber(u"2.1")),
       m_b},
      {"version differs",
       m_engine.GetExtensionByName(p, CZorbPath(CString(u"Gallery.kxi")),
                                   CZorbVersionNumber(u"2.2")),
       nullptr},
      {"path over all lists", m_engine.FindByPath(u"DISK:STORE:GALLERY.KXI"), m_b},
  };
  // Every lookup has already run while the array was built, in the order listed, so these checks
  // only compare the results.
  for (const Case& c : cases) EXPECT_EQ(c.found, c.expected) << c.what;
}

// Adding m_b a second time leaves the list at a, b, c. RemoveExtension on a list that does not
// hold the pointer, or on a product with no list, leaves the extension alive.
TEST_F(Lists, AddAndRemoveDeleteOnlyWhatTheListHeld) {
  // Adding a held pointer again would have it deleted twice.
  m_engine.AddExtension(productAt(0), m_b);
  CZorbTypedList<CZorbExtension*> out;
  // A nonzero result means the product has a list, and the list's contents are copied into `out`
  // in order.
  ASSERT_NE(m_engine.GetExtensions(productAt(0), &out), 0);
  EXPECT_EQ(out, (CZorbTypedList<CZorbExtension*>{m_a, m_b, m_c}));

  // A pointer of another list stays alive and listed there.
  CZorbExtension* other = extension(u"Other", u"Disk:o.kxi", u"1");
  m_engine.AddExtension(productAt(1), other);
  m_engine.RemoveExtension(productAt(0), other);
  m_engine.RemoveExtension(productAt(2), other);
  EXPECT_EQ(m_engine.FindByName(productAt(1), u"Other"), other);

  // m_b is held by this list, so removing it deletes it, and m_b dangles from here on.
  m_engine.RemoveExtension(productAt(0), m_b);
  out.clear();
  EXPECT_NE(m_engine.GetExtensions(productAt(0), &out), 0);
  EXPECT_EQ(out, (CZorbTypedList<CZorbExtension*>{m_a, m_c}));
  // A product without a list gives 0, and the contents of `out` are not checked in that case.
  EXPECT_EQ(m_engine.GetExtensions(productAt(2), &out), 0);
}

// One call drops every product's list, including the one added under productAt(1), and extension
// lookups across all lists then find nothing. GetExtensions accepts a null output, and clearing
// lists that are already empty is harmless.
TEST_F(Lists, ClearListsEmptiesEverything) {
  m_engine.AddExtension(productAt(1), extension(u"x", u"Disk:x.kxi", u"1"));
  m_engine.ClearLists();
  EXPECT_EQ(m_engine.GetExtensions(productAt(0), nullptr), 0);
  EXPECT_EQ(m_engine.FindByPath(u"Disk:x.kxi"), nullptr);
  m_engine.ClearLists();
}

TEST_F(Lists, CompareFunctions) {
  // Type labels are indexed by m_type, and a type with no label compares as empty text.
  EngineAccess::typeLabels(m_engine).SetAt(1, u"command");
  EngineAccess::typeLabels(m_engine).SetAt(2, u"Behavior");
  m_a->m_type = 1;
  m_b->m_type = 2;
  m_c->m_type = 40;  // no label: empty text
  // Names and authors compare without regard to case, so Tabs and tabs give 0. For enabled, the
  // disabled m_a against the enabled m_b gives 1, so disabled entries sort after enabled ones. A
  // null operand on either side gives 0.
  EXPECT_EQ(m_engine.CompareName(m_a, m_c), 0);
  EXPECT_GT(m_engine.CompareName(m_a, m_b), 0);
  EXPECT_EQ(m_engine.CompareAuthor(m_a, m_c), 0);
  EXPECT_LT(m_engine.CompareVersion(m_a, m_b), 0);
  EXPECT_EQ(m_engine.CompareEnabled(m_a, m_b), 1);
  EXPECT_EQ(m_engine.CompareEnabled(m_b, m_a), -1);
  EXPECT_EQ(m_engine.CompareEnabled(m_b, m_c), 0);
  EXPECT_GT(m_engine.CompareType(m_a, m_b), 0);
  EXPECT_LT(m_engine.CompareType(m_c, m_a), 0);
  EXPECT_EQ(m_engine.CompareName(nullptr, m_a), 0);
  EXPECT_EQ(m_engine.CompareType(m_a, nullptr), 0);
  CString label = u"kept";
  // A missing label returns false and leaves the output string as it was.
  EXPECT_FALSE(m_engine.GetTypeLabel(40, label));
  EXPECT_EQ(label, CString(u"kept"));
}

TEST_F(Lists, TextsForTheUser) {
  CString out = u"old";
  m_a->m_uiAccess = u"Menu &amp;nbsp;A<br>B";
  // The output is replaced rather than appended to. "&amp;" first becomes "&", and then "&nbsp;"
  // becomes a space, which together with the space already there gives two spaces. A <br> tag in
  // either case becomes \r.
  m_engine.GetExtensionDetail(m_a, out);
  EXPECT_EQ(out, CString(u"Menu  A\rB"));
  m_a->m_description = u"Does<BR>this&nbsp;";
  // With a description present, the result is the description, then two \r, then the access text.
  m_engine.GetExtensionDetail(m_a, out);
  EXPECT_EQ(out, CString(u"Does\rthis \r\rMenu  A\rB"));
  // A null extension clears the output to empty.
  m_engine.GetExtensionDetail(nullptr, out);
  EXPECT_EQ(out, CString(u""));

  {
    testsupport::ScopedStrings strings({}, {});
    // Ids 5000 to 5028 inclusive are 29 entries, each ending in \r. Entries 4999 and 5029 are set
    // only to prove that the agreement stops at both ends.
    for (unsigned id = 5000; id <= 5028; ++id) CString::g_DataMap[id] = std::to_string(id) + "\r";
    CString::g_DataMap[4999] = "before";
    CString::g_DataMap[5029] = "after";
    CString legal;
    m_engine.BuildLegalAgreement(legal);
    std::u16string expected;
    for (unsigned id = 5000; id <= 5028; ++id) {
      const std::string digits = std::to_string(id);
      // Each entry's trailing \r comes out as <BR>, with no other separator.
      expected += std::u16string(digits.begin(), digits.end()) + u"<BR>";
    }
    EXPECT_EQ(std::u16string(legal.Get()), expected);
  }

  char buffer[8];
  // The return value is the count of characters written. U+0142 keeps only its low byte, 0x42. The
  // buffer must also hold the terminator that std::string(buffer) reads up to, which is 4 bytes
  // here.
  EXPECT_EQ(CZorbPlexar::wCharToChar(CString(u"a\u0142z"), buffer), 3);
  EXPECT_EQ(std::string(buffer), std::string("a\x42z"));

  testsupport::ScopedStrings strings({}, {4197});
  // Scripts the reply to the single message box that the alert raises.
  m_ui.answerMessageBox(0);
  m_engine.AlertExtensionNotExited(u"Tabs");
  ASSERT_EQ(m_ui.calls().size(), 1u);
  // The first argument is string 4197 with the extension name filled in.
  EXPECT_EQ(m_ui.calls()[0].args, (std::vector<std::u16string>{u"4197[Tabs]", u"0", u"1"}));
}

// The products an extension needs reach the person in the order given,
// each name whole; an engine without a UI shows nothing and goes on.
TEST_F(Lists, RequiredProductsGoToThePersonInTheirOrder) {
  CZorbTypedVector<CString> names;
  names.push_back(CString(u"Loomwright 8"));
  names.push_back(CString(u"Emberly 5, Zeichnen"));
  m_engine.DisplayRequiredProducts(names);
  ASSERT_EQ(m_ui.calls().size(), 1u);
  EXPECT_EQ(m_ui.calls()[0].name, "ShowRequiredProducts");
  EXPECT_EQ(m_ui.calls()[0].args,
            (std::vector<std::u16string>{u"Loomwright 8", u"Emberly 5, Zeichnen"}));

  // An empty list still reaches the UI as one call with no arguments.
  m_engine.DisplayRequiredProducts(CZorbTypedVector<CString>());
  ASSERT_EQ(m_ui.calls().size(), 2u);
  EXPECT_TRUE(m_ui.calls()[1].args.empty());

  CZorbPlexar headless{nullptr};
  // With a null UI nothing is recorded, and the call count stays at 2.
  headless.DisplayRequiredProducts(names);
  EXPECT_EQ(m_ui.calls().size(), 2u);
}

// Only an extension whose file types equal kFileTypeWbxs is changed. After the change, the other
// products become primary and stay required, while the entry that was primary at first, named
// wbxs, loses both its primary and required marks.
TEST_F(Lists, ServiceFrameworkExtensionsMakeEveryOtherProductPrimary) {
  auto product = [](const char16_t* name, bool primary) {
    auto* p = new CZorbExtensionProduct;
    p->m_name = name;
    p->m_primary = primary;
    p->m_required = true;
    return p;
  };
  m_b->m_products.m_children = {product(u"Loomwright", false), product(u"wbxs", true),
                                product(u"Emberly", false)};
  // Without the file type set, nothing changes, and the first product stays non-primary.
  m_engine.ModifyPrimaryIfWBXSExtension(m_b);
  EXPECT_FALSE(static_cast<CZorbExtensionProduct*>(m_b->m_products.m_children.front())->m_primary);

  m_b->m_fileTypes = extcode::kFileTypeWbxs;
  m_engine.ModifyPrimaryIfWBXSExtension(m_b);
  std::vector<std::pair<bool, bool>> marks;
  for (CZorbXmlObject* child : m_b->m_products.m_children) {
    auto* p = static_cast<CZorbExtensionProduct*>(child);
    marks.emplace_back(p->m_primary, p->m_required);
  }
  EXPECT_EQ(marks,
            (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}, {true, true}}));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
