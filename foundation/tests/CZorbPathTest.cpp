/*
 * Table-driven tests for CZorbPath's colon-separated path operations, the _splitpath function and
 * CZorbPath::Split, and the move behaviour of the path and string types. run builds a CZorbPath
 * from each case and applies the named operation. Getters return the part asked for; modifiers
 * return the changed path as a CString. The result is compared as UTF-8 with the expected text,
 * and null path or argument pointers print as empty text in failure messages.
 */
#include "foundation/CZorbPath.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <utility>

#include "foundation/CZorbFolder.h"
#include "platform/os/Utf.h"

namespace {
namespace PLEXAR_UNITY_ID {

// Accepts null because many cases carry a nullptr argument that still has to be printed in failure
// messages.
std::string u8(const char16_t* s) {
  return platform::utf16ToUtf8(s ? s : u"").value_or("<bad>");
}
std::string u8(const CString& s) {
  return u8(s.Get());
}

struct Case {
  const char* op;
  const char16_t* path;
  const char16_t* arg;
  const char16_t* expected;
};

// Getter names return at once; every modifier falls through to the final return. An unknown name
// records a failure, so a misspelt operation in the table is reported even if the untouched path
// happens to equal the expectation.
CString run(const Case& c) {
  CZorbPath p(c.path);
  std::string op = c.op;
  if (op == "GetFileName") return p.GetFileName();
  if (op == "GetExtension") return p.GetExtension();
  if (op == "GetFolder") return p.GetFolder();
  if (op == "Append")
    p.Append(c.arg);
  else if (op == "SetFolder")
    p.SetFolder(c.arg);
  else if (op == "SetExtension")
    p.SetExtension(c.arg);
  else if (op == "SetFileName")
    p.SetFileName(c.arg);
  else if (op == "TerminateWithSeparator")
    p.TerminateWithSeparator();
  else if (op == "LocalizePathSeparators")
    p.LocalizePathSeparators();
  else
    ADD_FAILURE() << "unknown op " << op;
  // Returning the CZorbPath as its CString base gives the caller the whole modified text.
  return p;
}

TEST(CZorbPath, Operations) {
  // Rules the table fixes: GetFolder of a bare name returns the name itself, and Append joins with
  // exactly one colon whichever side has it. An empty Append argument leaves a trailing colon,
  // while null changes nothing. SetFileName keeps the old extension when the new name has none.
  // Only a dot in the last component starts an extension. LocalizePathSeparators turns slash,
  // backslash and U+00A5 into colons.
  const Case cases[] = {
      {"GetFileName", u"Disk:a:file.txt", nullptr, u"file.txt"},
      {"GetFileName", u"file.txt", nullptr, u"file.txt"},
      {"GetFileName", u"Disk:a:", nullptr, u""},
      {"GetExtension", u"Disk:a:file.txt", nullptr, u"txt"},
      {"GetExtension", u"Disk:my.folder:file", nullptr, u""},
      {"GetExtension", u"Disk:a:file.", nullptr, u""},
      {"GetExtension", u".hidden", nullptr, u"hidden"},
      {"GetExtension", u"a.tar.gz", nullptr, u"gz"},
      {"GetFolder", u"Disk:a:file.txt", nullptr, u"Disk:a:"},
      {"GetFolder", u"file.txt", nullptr, u"file.txt"},
      {"Append", u"Disk:a:", u":b", u"Disk:a:b"},
      {"Append", u"Disk:a", u":b", u"Disk:a:b"},
      {"Append", u"Disk:a", u"b", u"Disk:a:b"},
      {"Append", u"Disk:a:", u"b", u"Disk:a:b"},
      {"Append", u"", u"b", u"b"},
      {"Append", u"Disk:a", nullptr, u"Disk:a"},
      {"Append", u"Disk:a", u"", u"Disk:a:"},
      {"SetFolder", u"Disk:old:f.txt", u"Disk:new", u"Disk:new:f.txt"},
      {"SetFolder", u"f.txt", u"Disk:new:", u"Disk:new:f.txt"},
      {"SetExtension", u"Disk:f.txt", u"", u"Disk:f"},
      {"SetExtension", u"Disk:f.txt", nullptr, u"Disk:f"},
      {"SetExtension", u"Disk:f", u"kxi", u"Disk:f.kxi"},
      {"SetExtension", u"Disk:a.b:f", u"kxi", u"Disk:a.b:f.kxi"},
      {"SetExtension", u"Disk:f.txt", u"kxp", u"Disk:f.kxp"},
      {"SetFileName", u"Disk:old.txt", u"new", u"Disk:new.txt"},
      {"SetFileName", u"Disk:old.txt", u"new.kxi", u"Disk:new.kxi"},
      {"SetFileName", u"file.txt", u"x", u"x.txt"},
      {"SetFileName", u"Disk:a:old", u"new", u"Disk:a:new"},
      {"SetFileName", u"Disk:a:old.txt", u"", u"Disk:a:"},
      {"TerminateWithSeparator", u"Disk:a", nullptr, u"Disk:a:"},
      {"TerminateWithSeparator", u"Disk:a:", nullptr, u"Disk:a:"},
      {"TerminateWithSeparator", u"", nullptr, u":"},
      {"LocalizePathSeparators", u"a/b\\c\u00A5d", nullptr, u"a:b:c:d"},
  };
  for (const auto& c : cases) {
    CString got = run(c);
    EXPECT_EQ(u8(got), u8(c.expected)) << c.op << "(" << u8(c.path) << ", " << u8(c.arg) << ")";
  }
}

// p.Get() + 5 points at "a" inside p's own buffer, so Append must copy that text before the buffer
// grows or moves; the result is "Disk:a:a".
TEST(CZorbPath, AppendOfItsOwnText) {
  CZorbPath p(u"Disk:a");
  p.Append(p.Get() + 5);
  EXPECT_EQ(u8(p), "Disk:a:a");
}

// _splitpath uses the drive/dir/fname/ext split: the text before the first colon is the drive, dir
// keeps its leading and trailing colons, and ext keeps its dot. A leading colon gives an empty
// drive.
TEST(CZorbPath, SplitPath) {
  struct SplitCase {
    const char16_t* path;
    const char16_t *drive, *dir, *fname, *ext;
  } cases[] = {
      {u"Disk:Users:me:file.txt", u"Disk", u":Users:me:", u"file", u".txt"},
      {u"Disk:file", u"Disk", u"", u"file", u""},
      {u"file.txt", u"", u"", u"file", u".txt"},
      {u"Disk:a:", u"Disk", u":a:", u"", u""},
      {u":file", u"", u"", u"file", u""},
      {u"Disk:a.b:c", u"Disk", u":a.b:", u"c", u""},
      {u"Disk:a:file.", u"Disk", u":a:", u"file", u"."},
      {u"", u"", u"", u"", u""},
  };
  for (const auto& c : cases) {
    // Every output starts as "x", so each part that comes back empty proves the function wrote it
    // rather than skipping it.
    char16_t drive[kZorbMaxPath + 1] = u"x", dir[kZorbMaxPath + 1] = u"x",
                                  fname[kZorbMaxPath + 1] = u"x", ext[kZorbMaxPath + 1] = u"x";
    _splitpath(c.path, drive, dir, fname, ext);
    EXPECT_EQ(u8(drive), u8(c.drive)) << u8(c.path);
    EXPECT_EQ(u8(dir), u8(c.dir)) << u8(c.path);
    EXPECT_EQ(u8(fname), u8(c.fname)) << u8(c.path);
    EXPECT_EQ(u8(ext), u8(c.ext)) << u8(c.path);

    CString d(u"x"), f(u"x"), n(u"x"), e(u"x");
    // Split must agree with _splitpath on drive, folder and name; only the extension differs, as
    // the check below shows.
    CZorbPath(c.path).Split(d, f, n, e);
    EXPECT_EQ(u8(d), u8(c.drive));
    EXPECT_EQ(u8(f), u8(c.dir));
    EXPECT_EQ(u8(n), u8(c.fname));
    // Split drops the extension's "."
    EXPECT_EQ(u8(e), u8(c.ext[0] ? c.ext + 1 : c.ext)) << u8(c.path);
  }

  // With a null path, the one non-null output is emptied and the null outputs are skipped.
  char16_t out[4] = u"xyz";
  _splitpath(nullptr, out, nullptr, nullptr, nullptr);
  EXPECT_EQ(out[0], 0);
  _splitpath(u"Disk:a:b.c", nullptr, nullptr, nullptr, nullptr);  // all outputs optional
}

TEST(CZorbPath, SplitPathCutsOverlongPartsToTheBuffer) {
  std::u16string longName(3000, u'n');
  // The name and the extension each have 3000 units, far over kZorbMaxPath, so both must be cut to
  // fit their buffers.
  std::u16string path = u"Disk:" + longName + u"." + longName;
  std::vector<char16_t> fname(kZorbMaxPath + 1 + 16, u'#'), ext(kZorbMaxPath + 1 + 16, u'#');
  _splitpath(path.c_str(), nullptr, nullptr, fname.data(), ext.data());
  // The name is cut to exactly kZorbMaxPath units, leaving room for the terminator at index
  // kZorbMaxPath; the '#' units after that act as guards.
  EXPECT_EQ(std::u16string(fname.data()).size(), static_cast<size_t>(kZorbMaxPath));
  EXPECT_EQ(fname[kZorbMaxPath + 1], u'#');  // nothing written past the buffer
  // The extension keeps its dot and is cut to kZorbMaxPath units in all, the dot included.
  EXPECT_EQ(ext[0], u'.');
  EXPECT_EQ(std::u16string(ext.data()).size(), static_cast<size_t>(kZorbMaxPath));
}

// The path kinds hand their buffers over as the plain text does, from
// each other and from a plain text about to go.
TEST(CZorbPath, MovesHandTheBufferOver) {
  // The static_asserts pin noexcept moves at compile time; standard containers move elements only
  // when the move cannot throw, and copy them otherwise.
  static_assert(std::is_nothrow_move_constructible_v<CZorbPath>);
  static_assert(std::is_nothrow_move_assignable_v<CZorbPath>);
  static_assert(std::is_nothrow_move_constructible_v<CZorbFolder>);
  static_assert(std::is_nothrow_move_assignable_v<CZorbString>);

  CString plain(u"Disk:Folder:file.txt");
  const char16_t* buffer = plain.Get();
  CZorbPath path(std::move(plain));
  // The same pointer proves the buffer was handed over, not copied; the moved-from CString reads
  // as empty.
  EXPECT_EQ(path.Get(), buffer);
  EXPECT_EQ(u8(plain), "");
  EXPECT_EQ(u8(path.GetFileName()), "file.txt");

  CZorbPath other(std::move(path));
  EXPECT_EQ(other.Get(), buffer);
  path = std::move(other);
  EXPECT_EQ(path.Get(), buffer);
  path.Append(u"more");  // a moved-from path works as any other
  // other was moved from and reads as empty, so Append gives "fresh" with no leading colon, like
  // the table's Append on an empty path.
  other.Append(u"fresh");
  EXPECT_EQ(u8(path), "Disk:Folder:file.txt:more");
  EXPECT_EQ(u8(other), "fresh");

  // kept copies the folder text "Disk:Folder:file.txt:" before folder is replaced by the moved
  // path "Disk:Folder:file.txt:more"; GetParentFolder then drops the last component.
  CZorbFolder folder(path.GetFolder());
  CString kept(folder);
  folder = std::move(path);
  EXPECT_EQ(u8(folder.GetParentFolder()), "Disk:Folder:file.txt");
  EXPECT_EQ(u8(kept), "Disk:Folder:file.txt:");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
