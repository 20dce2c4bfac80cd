/*
 * Tests how CZorbProduct resolves "$name" tokens and reads a product's attributes, using
 * TestProduct to set values and mark keys as defined by the configuration file. processTokenString
 * resolves a value in two passes: tokens the configuration file defines first, then tokens only
 * the product knows. Each pass makes at most ten substitutions. The disk tests check several
 * things: the shared _SystemToken map set through SetSystemToken, the user-defined token copy, and
 * the evaluate readers, which record their failures as texts read back through Error(product). The
 * ProductTokensOnDisk fixture clears _SystemToken after each test because that map is class-wide
 * and would otherwise carry into later tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/CZorbOS.h"
#include "products/CZorbProduct.h"
#include "products/tests/ProductTestSupport.h"
#include "testsupport/SandboxMachine.h"

namespace {
namespace PLEXAR_UNITY_ID {

using producttest::Error;
using producttest::MessageTexts;
using producttest::TestProduct;

// Copies exactly GetLength() UTF-16 units rather than stopping at a terminator, so the result
// compares directly with u"" literals.
std::u16string U(const CString& text) {
  return std::u16string(text.Get(), static_cast<size_t>(text.GetLength()));
}

// Identity overload, so U can wrap a field whether it is a CString, a u16string or a narrow
// string.
std::u16string U(const std::u16string& text) {
  return text;
}

// For traces.
std::string Narrow(const char16_t* text) {
  std::string out;
  // Each unit is cast to char, so only ASCII text comes through unchanged; a null pointer gives
  // "". It is used only for trace labels.
  for (; text && *text; ++text) out += static_cast<char>(*text);
  return out;
}

// Widens each byte to one unit, so sandbox paths must be ASCII to compare equal with what the
// product produces.
std::u16string U(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

// Eleven tokens "$t0/$t1/..." (n of them) and their values.
std::u16string Chain(const char16_t* prefix, int n) {
  // Builds n tokens from prefix and the letters 'a' upward, e.g. Chain(u"$d", 3) gives
  // "$da/$db/$dc".
  std::u16string value;
  for (int i = 0; i < n; ++i) {
    // A slash goes before every token except the first.
    if (i) value += u'/';
    value += prefix + std::u16string(1, static_cast<char16_t>(u'a' + i));
  }
  return value;
}

TEST(ProductTokens, ResolutionTable) {
  // Each case resolves value under the key name. ok is what processTokenString returns, and
  // expected is the text it leaves behind.
  struct Case {
    const char* what;
    const char16_t* name;
    const char16_t* value;
    bool ok;
    std::u16string expected;
  } cases[] = {
      {"a name the configuration file does not define is left alone", u"other", u"$a/x", true,
       u"$a/x"},
      {"two tokens with a / between", u"name", u"$a/$b", true, u"A/B"},
      {"a token at the end is replaced up to the end", u"name", u"x/$b", true, u"x/B"},
      {"capitals are looked up lowered and replaced as written", u"Name", u"$A/x/$A", true,
       u"A/x/A"},
      {"a token defined through a token", u"name", u"$root/x", true, u"/base/sub/x"},
      {"a token is replaced only where it is whole", u"name", u"$a/$ab/$a", true, u"A/AB/A"},
      {"a token only the product knows, in the second pass", u"name", u"$sys/lib", true,
       u"/system/lib"},
      {"an unknown token fails and keeps the rest", u"name", u"$a/$nowhere/y", false,
       u"A/$nowhere/y"},
      {"a token that names itself stops at the cap", u"name", u"$self", false, u""},
  };

  TestProduct product;
  // Only these keys count as defined by the configuration file. "other" is not among them, so its
  // value is left as written.
  product.define({u"name", u"$a", u"$b", u"$root", u"$self", u"$ab"});
  product.set(u"$ab", u"AB");
  product.set(u"$a", u"A");
  product.set(u"$b", u"B");
  // "$root" resolves to "$base/sub", which needs a further lookup of "$base", so "$root/x" ends as
  // "/base/sub/x".
  product.set(u"$root", u"$base/sub");
  product.set(u"$base", u"/base");
  // Each round replaces "$self" with two more copies of itself, so resolution can only end at the
  // substitution cap and fail.
  product.set(u"$self", u"$self/$self");
  // "$sys" is set but never defined, so it is found only in the pass over the product's own
  // tokens.
  product.set(u"$sys", u"/system");
  // Defining "$base" after its value is set still lets the "$root" chain resolve through it.
  product.define({u"$base"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CString value(c.value);
    EXPECT_EQ(product.processTokenString(c.name, value), c.ok);
    // A failing case with an empty expected (the "$self" case) leaves text that is not checked. A
    // failing case with expected text checks the partial result, e.g. "$a/$nowhere/y" keeps
    // "A/$nowhere/y".
    if (c.ok || !c.expected.empty()) {
      EXPECT_EQ(U(value), c.expected);
    }
  }
}

// Defined tokens ("$d…") and product-only tokens ("$s…") are each run at ten and at eleven,
// showing that each pass has its own cap of ten.
TEST(ProductTokens, EachPassMakesAtMostTenSubstitutions) {
  TestProduct product;
  product.define({u"name"});
  // Eleven letters, 'a' to 'k', so a chain of eleven tokens can be built for both prefixes.
  for (int i = 0; i < 11; ++i) {
    const std::u16string letter(1, static_cast<char16_t>(u'a' + i));
    // "$da".."$dk" the configuration file defines; "$sa".."$sk" only the
    // product knows.
    product.define({(u"$d" + letter).c_str()});
    product.set((u"$d" + letter).c_str(), letter.c_str());
    product.set((u"$s" + letter).c_str(), letter.c_str());
  }
  for (const char16_t* prefix : {u"$d", u"$s"}) {
    SCOPED_TRACE(Narrow(prefix));
    CString ten(Chain(prefix, 10).c_str());
    // Ten tokens take exactly ten substitutions, which is still within one pass's cap.
    EXPECT_TRUE(product.processTokenString(u"name", ten));
    EXPECT_EQ(U(ten), u"a/b/c/d/e/f/g/h/i/j");
    CString eleven(Chain(prefix, 11).c_str());
    // The eleventh token would be the eleventh substitution in that pass, so the call fails.
    EXPECT_FALSE(product.processTokenString(u"name", eleven));
  }
}

TEST(ProductTokens, ManyDollarsCostLittle) {
  TestProduct product;
  product.define({u"name", u"$a"});
  product.set(u"$a", u"A");
  // Many "$" in one token, none of them defined: found in one walk.
  std::u16string value(200000, u'$');
  // The string holds 200000 '$' and no name, so there is no defined token to find and nothing can
  // be resolved.
  CString text(value.c_str());
  EXPECT_LT(product.FindTokenDefinedInVornConfig(text), 0);
  EXPECT_FALSE(product.processTokenString(u"name", text));
}

TEST(ProductTokens, FirstDefinedToken) {
  TestProduct product;
  product.define({u"$b"});
  // FindTokenDefinedInVornConfig gives the index of the first token the configuration file
  // defines, or a negative value when there is none.
  EXPECT_LT(product.FindTokenDefinedInVornConfig(u"no token"), 0);
  EXPECT_LT(product.FindTokenDefinedInVornConfig(u"$a/x"), 0);
  // "$a" is not defined and is skipped; "$B" matches the defined "$b" despite its capital and
  // starts at index 3.
  EXPECT_EQ(product.FindTokenDefinedInVornConfig(u"$a/$B/x"), 3);
  // A token need not start a segment: in "x$b" it is found at index 1.
  EXPECT_EQ(product.FindTokenDefinedInVornConfig(u"x$b"), 1);
}

TEST(ProductTokens, LocaleIgnoresTheKeysCase) {
  TestProduct product;
  // The output starts non-empty to show that GetProductLocale overwrites it even when no locale is
  // set.
  CString locale(u"stale");
  product.GetProductLocale(locale);
  EXPECT_EQ(U(locale), u"");
  // The key is set in capitals and is still found by the locale lookup.
  product.set(u"$LOCALE", u"de_DE");
  product.GetProductLocale(locale);
  EXPECT_EQ(U(locale), u"de_DE");
}

// SandboxTest provides the sandbox whose colon and posix forms name the same place on disk.
class ProductTokensOnDisk : public testsupport::SandboxTest {
 protected:
  // _SystemToken is static, so clearing it here stops one test's system tokens from reaching the
  // next.
  void TearDown() override { CZorbProduct::_SystemToken.clear(); }
  MessageTexts texts;
};

TEST_F(ProductTokensOnDisk, SystemTokensArePosixFoldersAndOtherTextsStay) {
  CZorbProduct::TokenMap system;
  // Values are given in colon form. SetSystemToken stores each key with a '$' added and each
  // folder value in POSIX form.
  system.SetAt(u"userhomefolder", U(sandbox.colon("Users/ann")));
  system.SetAt(u"newfolder", U(sandbox.colon("Made/Here")));
  system.SetAt(u"suite", u"WB5");
  // The top-level listing taken before the call shows later that only the folder made for
  // "newfolder" appears.
  const std::vector<std::string> before = sandbox.list("");
  CZorbProduct::SetSystemToken(system);

  const auto& tokens = CZorbProduct::_SystemToken;
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens.at(u"$userhomefolder"), U(sandbox.posix("Users/ann")));
  EXPECT_EQ(tokens.at(u"$newfolder"), U(sandbox.posix("Made/Here")));
  EXPECT_TRUE(sandbox.isFolder("Made/Here"));
  // A suite name is no folder: its text stays and nothing is made for it.
  EXPECT_EQ(tokens.at(u"$suite"), u"WB5");
  std::vector<std::string> after = sandbox.list("");
  // Removing the "Made" entry leaves a listing that must equal the earlier one, so nothing else
  // may be created at the top level.
  std::erase(after, "Made");
  EXPECT_EQ(after, before);

  // Copied into a product, replacing what it had.
  TestProduct product;
  product.set(u"$suite", u"old");
  // The shared map is copied over the product's private tokens, so "$suite", set to "old" just
  // before, now reads "WB5".
  product.MapSystemTokenToPrivateTokenReferrence(CZorbProduct::_SystemToken);
  EXPECT_EQ(product.m_privateTokens.at(u"$suite"), u"WB5");
  EXPECT_EQ(product.m_privateTokens.at(u"$userhomefolder"), U(sandbox.posix("Users/ann")));
}

TEST_F(ProductTokensOnDisk, EveryProductKnowsTheSharedSupportFolder) {
  TestProduct product;
  // A freshly constructed TestProduct already carries both shared-folder tokens, pointing at the
  // sandbox's Library/Application Support.
  const std::u16string shared = U(sandbox.posix("Library/Application Support"));
  EXPECT_EQ(product.m_privateTokens.at(u"$sharedkilndatafolder"), shared);
  EXPECT_EQ(product.m_privateTokens.at(u"$sharedcommondatafolder"), shared);
}

TEST_F(ProductTokensOnDisk, UserDefinedTokensAreResolvedPathsWithoutTheirDollar) {
  TestProduct product;
  const std::u16string data = U(sandbox.posix("Users/ann/Library/Application Support"));
  product.set(u"$userdatafolder", data.c_str());
  product.define({u"$userextensionfolder", u"$locale"});
  product.set(u"$userextensionfolder", u"$userdatafolder/Host/Extensions");
  product.set(u"$locale", u"en_US");
  product.set(u"quitscript", u"-quit");

  // processUserDefinedMappedToken fills out with every '$' private token. Keys lose their '$', and
  // paths come back resolved and in colon form.
  CZorbProduct::TokenMap out;
  product.processUserDefinedMappedToken(out);
  EXPECT_EQ(Error(product), u"");
  EXPECT_EQ(out.at(u"userextensionfolder"),
            U(sandbox.colon("Users/ann/Library/Application Support/Host/Extensions")));
  // "$userdatafolder" is not defined by the configuration file, yet it is copied too, as its
  // resolved path.
  EXPECT_EQ(out.at(u"userdatafolder"), U(sandbox.colon("Users/ann/Library/Application Support")));
  EXPECT_EQ(out.at(u"locale"), u"en_US");
  // "quitscript" has no leading '$', so it is not a token and is left out.
  EXPECT_EQ(out.count(u"quitscript"), 0u);
  EXPECT_EQ(out.count(u"$locale"), 0u);
  // A path is only resolved, never made.
  EXPECT_FALSE(sandbox.exists("Users/ann/Library/Application Support/Host"));

  // The install operation gets them through MapTokens.
  product.m_userDefinedTokens = out;
  CZorbProduct::TokenMap forInstall;
  forInstall.SetAt(u"locale", u"fr_FR");
  product.MapTokens(u"", u"", forInstall);
  EXPECT_EQ(forInstall, out);
}

TEST_F(ProductTokensOnDisk, AnUnresolvedTokenStopsTheCopyWithMessage4185) {
  TestProduct product;
  product.define({u"$bad"});
  product.set(u"$a", u"A");
  product.set(u"$bad", u"$nowhere/x");
  product.set(u"$z", u"Z");
  // Keys are visited in the map's order: "$a" is copied, "$bad" fails, and "$z", which comes after
  // it, is never reached.
  CZorbProduct::TokenMap out;
  product.processUserDefinedMappedToken(out);
  // The message carries the product's name, the key without its '$' and the value that could not
  // be resolved.
  EXPECT_EQ(Error(product), u"4185[Host|bad|$nowhere/x]");
  EXPECT_EQ(out.count(u"a"), 1u);
  EXPECT_EQ(out.count(u"bad"), 0u);
  EXPECT_EQ(out.count(u"z"), 0u);
}

// One reader, the pairs it reads, and what it leaves.
struct ReaderCase {
  // Each case sets pairs on a fresh product, runs read, and compares field and Error(product) with
  // value and error.
  const char* what;
  std::vector<std::pair<const char16_t*, const char16_t*>> pairs;
  std::function<void(TestProduct&)> read;
  std::function<std::u16string(const TestProduct&)> field;
  std::u16string value;
  std::u16string error;
};

std::u16string Flags(const TestProduct& p) {
  // One letter per flag, or '-' when it is off, in the order N, S, L; e.g. "NS-".
  std::u16string flags;
  flags += p.m_needOperationNotification ? u'N' : u'-';
  flags += p.m_showInstalledFiles ? u'S' : u'-';
  flags += p.m_supportsLockableExtension ? u'L' : u'-';
  return flags;
}

void ReadFlags(TestProduct& p) {
  // Runs all three flag evaluators, so one case checks them together.
  p.evaluateWhetherNeedNotification();
  p.evaluateWhetherNeedShowFiles();
  p.evaluateWhetherSupportLockedExtensions();
}

TEST_F(ProductTokensOnDisk, AttributeReaders) {
  const auto quit = [](TestProduct& p) { p.evaluateQuitMessage(); };
  const auto quitField = [](const TestProduct& p) { return U(p.m_quitMessage); };
  const auto bit = [](TestProduct& p) { p.evaluateProductBit(); };
  const auto bitField = [](const TestProduct& p) {
    // Turns the bit number into a digit: "32" gives 1 and shows as "1", "64" gives 2, and a
    // missing bit gives 0.
    return std::u16string(1, static_cast<char16_t>(u'0' + p.m_productBit));
  };
  const auto host = [](TestProduct& p) { p.evaluateHostId(); };
  const auto hostField = [](const TestProduct& p) { return U(p.m_hostNameForWBXS); };
  const auto global = [](TestProduct& p) { p.evaluateGlobalProductName(); };
  const auto globalField = [](const TestProduct& p) { return U(p.m_globalProductName); };

  const ReaderCase cases[] = {
      {"no flags", {}, ReadFlags, Flags, u"---", u""},
      {"flags set",
       {{u"needoperationnotification", u"true"},
        {u"showinstalledfiles", u"true"},
        {u"needlockableextension", u"false"}},
       ReadFlags,
       Flags,
       u"NS-",
       u""},
      {"a flag in capitals is no flag",
       {{u"showinstalledfiles", u"True"}},
       ReadFlags,
       Flags,
       u"---",
       u"4218[ShowInstalledFiles|Host|True|true,false]"},
      {"bit 32", {{u"bit", u"32"}}, bit, bitField, u"1", u""},
      {"bit 64", {{u"bit", u"64"}}, bit, bitField, u"2", u""},
      {"no bit", {}, bit, bitField, u"0", u""},
      {"bit with a blank", {{u"bit", u"32 "}}, bit, bitField, u"0", u"4218[Bit|Host|32 |32,64]"},
      {"standard quit",
       {{u"canacceptstandardquitmessage", u"true"}},
       quit,
       quitField,
       u"-quit",
       u""},
      {"no standard quit",
       {{u"canacceptstandardquitmessage", u"false"}},
       quit,
       quitField,
       u"",
       u""},
      {"standard quit of another value",
       {{u"canacceptstandardquitmessage", u"yes"}},
       quit,
       quitField,
       u"",
       u"4218[CanAcceptStandardQuitMessage|Host|yes|true,false]"},
      {"quit script",
       {{u"quitscript", u"tell host to quit"}},
       quit,
       quitField,
       u"tell host to quit",
       u""},
      {"empty quit script", {{u"quitscript", u""}}, quit, quitField, u"", u"4211[QuitScript|Host]"},
      {"both quit attributes",
       {{u"quitscript", u"q"}, {u"canacceptstandardquitmessage", u"true"}},
       quit,
       quitField,
       u"",
       u"4212[CanAcceptStandardQuitMessage|QuitScript|Host]"},
      {"no quit attribute", {}, quit, quitField, u"", u""},
      {"host name", {{u"hostnameforwbxs", u"lw"}}, host, hostField, u"lw", u""},
      {"missing host name", {}, host, hostField, u"", u"4211[HostNameForWBXS|Host]"},
      {"empty global name",
       {{u"globalproductname", u""}},
       global,
       globalField,
       u"",
       u"4211[GlobalProductName|Host]"},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestProduct product;
    // Keys are set in lower case, while the messages spell attribute names with capitals, e.g.
    // "ShowInstalledFiles".
    for (const auto& [key, value] : c.pairs) product.set(key, value);
    c.read(product);
    EXPECT_EQ(c.field(product), c.value);
    EXPECT_EQ(Error(product), c.error);
  }
}

TEST_F(ProductTokensOnDisk, SuiteIsExactlyTheCurrentOne) {
  struct Case {
    const char16_t* suite;  // null: not given
    bool current;
    bool previous;
  } cases[] = {{u"WB5", true, false},
               {u"wb5", false, false},
               {u"WB5 ", false, false},
               {nullptr, false, true},
               {u"WB4", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suite ? Narrow(c.suite) : "none");
    TestProduct product;
    if (c.suite) product.set(u"supportedinsuite", c.suite);
    // Only the exact "WB5" counts as the current suite: "wb5" and "WB5 " fail. A missing suite or
    // "WB4" counts as the previous one.
    EXPECT_EQ(product.canBeSupportedByCurPlexo(), c.current);
    EXPECT_EQ(product.IsSupportedInLastSuite(), c.previous);
  }
}

TEST_F(ProductTokensOnDisk, FolderAttributesAreResolvedAndMade) {
  TestProduct product;
  const std::u16string data = U(sandbox.posix("Users/ann/Library/Application Support"));
  product.set(u"$userdatafolder", data.c_str());
  product.define({u"pxstorepath", u"preextensionfolder"});
  product.set(u"pxstorepath", u"$userdatafolder/Store");
  product.set(u"preextensionfolder", u"$nowhere/Old");
  // Both attributes are resolved through tokens. A resolved folder is created, while an unresolved
  // one is emptied without any error.
  product.processPXStorePath();
  product.processPreferredExtensionFolder();
  EXPECT_EQ(U(product.m_pxStorePath),
            U(sandbox.colon("Users/ann/Library/Application Support/Store")));
  EXPECT_TRUE(sandbox.isFolder("Users/ann/Library/Application Support/Store"));
  // A folder named after a token that could not be resolved is dropped.
  EXPECT_EQ(U(product.m_preferredExtensionFolder), u"");
  EXPECT_EQ(Error(product), u"");

  // A folder that cannot be made is dropped too.
  sandbox.writeFile("blocker", "a file");
  product.set(u"pxstorepath", U(sandbox.posix("blocker/Store")).c_str());
  product.processPXStorePath();
  EXPECT_EQ(U(product.m_pxStorePath), u"");
}

TEST_F(ProductTokensOnDisk, PluginConfigurationFile) {
  {
    SCOPED_TRACE("resolved: its folder is made");
    TestProduct product;
    product.define({u"pluginconfigfile"});
    product.set(u"$root", U(sandbox.posix("Users/ann")).c_str());
    product.set(u"pluginconfigfile", u"$root/Plugins/config.txt");
    // The path resolves through "$root". Only the file's parent folder is created, never the file
    // itself.
    product.evaluatePluginConfigFilePath();
    EXPECT_EQ(U(product.m_pluginConfigFile), U(sandbox.colon("Users/ann/Plugins/config.txt")));
    EXPECT_TRUE(sandbox.isFolder("Users/ann/Plugins"));
    EXPECT_FALSE(sandbox.exists("Users/ann/Plugins/config.txt"));
    EXPECT_EQ(Error(product), u"");
  }
  {
    SCOPED_TRACE("unresolved");
    TestProduct product;
    product.define({u"pluginconfigfile"});
    product.set(u"pluginconfigfile", u"$nowhere/config.txt");
    product.evaluatePluginConfigFilePath();
    // An unresolved path records the same kind of message as the user-token copy, naming the key
    // and its value.
    EXPECT_EQ(Error(product), u"4185[Host|pluginconfigfile|$nowhere/config.txt]");
  }
  {
    SCOPED_TRACE("empty");
    TestProduct product;
    product.set(u"pluginconfigfile", u"");
    product.evaluatePluginConfigFilePath();
    EXPECT_EQ(Error(product), u"4211[PluginConfigFile|Host]");
  }
  {
    SCOPED_TRACE("missing");
    TestProduct product;
    // A missing attribute is not an error and leaves the path empty, unlike an empty one, which is
    // reported.
    product.evaluatePluginConfigFilePath();
    EXPECT_EQ(Error(product), u"");
    EXPECT_EQ(U(product.m_pluginConfigFile), u"");
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
