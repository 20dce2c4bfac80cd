/*
 * Tests CZorbLibrary against a shared test library named by a colon path. TestLibrary supplies the
 * bundle path through GetBundlePath, and want records, by symbol name, where each looked-up
 * function pointer is to be stored. Load opens the bundle and fills those slots in name order, and
 * a failed lookup leaves the library unloaded. Unload leaves the filled variables as they are, a
 * later Load fills them again, and deleting through the base pointer runs the subclass destructor.
 */
#include "foundation/CZorbLibrary.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/os/ColonPath.h"

namespace {
namespace PLEXAR_UNITY_ID {

using AddFunction = int (*)(int, int);
using NameFunction = const char* (*)();

// The test library, with the functions a test asks for.
class TestLibrary : public CZorbLibrary {
 public:
  // The default path is PLEXAR_TEST_LIBRARY converted from a POSIX path to a colon path, or empty
  // when it cannot be converted.
  explicit TestLibrary(std::u16string path = colonPathOf(PLEXAR_TEST_LIBRARY))
      : m_path(std::move(path)) {}

  // The slot pointer is stored, not what it points to, so Load writes straight into the test's
  // local variable.
  void want(const std::u16string& name, void** slot) { m_functions.SetAt(name, slot); }

  static std::u16string colonPathOf(const std::string& posix) {
    auto colon = platform::posixToColon(posix);
    return colon ? *colon : u"";
  }

  // When set, the destructor counts itself into this counter, so a test can see that it ran.
  int* destroyed = nullptr;
  ~TestLibrary() override {
    if (destroyed) ++*destroyed;
  }

 protected:
  void GetBundlePath(CString& path) const override { path = m_path.c_str(); }

 private:
  std::u16string m_path;
};

TEST(CZorbLibrary, LoadFillsEveryListedFunction) {
  TestLibrary lib;
  void* add = nullptr;
  void* name = nullptr;
  lib.want(u"plexar_test_add", &add);
  lib.want(u"plexar_test_name", &name);
  ASSERT_TRUE(lib.Load());
  EXPECT_TRUE(lib.IsLoaded());
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(reinterpret_cast<AddFunction>(add)(20, 22), 42);
  EXPECT_STREQ(reinterpret_cast<NameFunction>(name)(), "plexar test library");

  // A second Load does nothing.
  void* before = add;
  add = nullptr;
  EXPECT_TRUE(lib.Load());
  EXPECT_EQ(add, nullptr);
  add = before;

  // Unload keeps the variables; a new Load fills them again.
  lib.Unload();
  EXPECT_FALSE(lib.IsLoaded());
  EXPECT_EQ(add, before);
  name = nullptr;
  EXPECT_TRUE(lib.Load());
  EXPECT_NE(name, nullptr);
}

TEST(CZorbLibrary, AMissingFunctionFailsTheLoad) {
  TestLibrary lib;
  void* add = nullptr;
  void* missing = nullptr;
  void* name = nullptr;
  // Name order: plexar_test_add, plexar_test_missing, plexar_test_name.
  lib.want(u"plexar_test_add", &add);
  lib.want(u"plexar_test_missing", &missing);
  lib.want(u"plexar_test_name", &name);
  EXPECT_FALSE(lib.Load());
  EXPECT_NE(add, nullptr);  // before the missing one
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(name, nullptr);
  // Nothing is held that would let a later Load claim success.
  EXPECT_FALSE(lib.IsLoaded());
  EXPECT_FALSE(lib.Load());
  // MapFunctionPointers also fails, since the failed Load left no library loaded.
  EXPECT_FALSE(lib.MapFunctionPointers());

  TestLibrary noSlot;
  // A null slot for a name that exists still fails the load.
  noSlot.want(u"plexar_test_add", nullptr);
  EXPECT_FALSE(noSlot.Load());
}

TEST(CZorbLibrary, BundleThatCannotBeLoaded) {
  TestLibrary empty;  // no functions listed: the code alone decides
  EXPECT_TRUE(empty.Load());

  // A path that leads nowhere, an empty path, an unknown volume and a path that climbs with ".."
  // all fail to load and leave the library unloaded.
  for (const std::u16string& path :
       {std::u16string(u"Disk:no:such:library.so"), std::u16string(u""),
        std::u16string(u"Nowhere:lib.so"), std::u16string(u"Disk:tmp:..:etc")}) {
    TestLibrary lib(path);
    EXPECT_FALSE(lib.Load()) << std::string(path.begin(), path.end());
    EXPECT_FALSE(lib.IsLoaded());
  }
}

TEST(CZorbLibrary, DeletedThroughTheBase) {
  int destroyed = 0;
  auto* lib = new TestLibrary();
  lib->destroyed = &destroyed;
  ASSERT_TRUE(lib->Load());
  // Resetting a base-class pointer must reach ~TestLibrary, which is what raises the counter to 1.
  std::unique_ptr<CZorbLibrary> base(lib);
  base.reset();
  EXPECT_EQ(destroyed, 1);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
