#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "package/tests/PackageTestSupport.h"
#include "platform/os/Process.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;
using packagetest::Honest;
using packagetest::kResources;
using packagetest::Noise;
using packagetest::Pattern;
using packagetest::RawEntry;
using packagetest::RawZip;
using packagetest::ReadBytes;
using packagetest::Spawn;
using packagetest::Tree;
using packagetest::UnicodePath;
using packagetest::WriteBytes;

const std::string kUnZip = kResources + "/UnZip";

// Runs the command under a umask that is not the usual one, so that the
// default modes an unpacker gives show whether it minds the umask.
platform::SpawnResult UnderMask(const std::vector<std::string>& command,
                                const std::string& folder = std::string()) {
  std::vector<std::string> arguments = {"/bin/sh", "-c", "umask 027 && exec \"$@\"", "sh"};
  arguments.insert(arguments.end(), command.begin(), command.end());
  return Spawn(arguments, folder);
}

std::string Octal(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", value);
  return text;
}

// Every item below a folder, one line each: its path ("/" after a
// folder), permission bits, modification time in nanoseconds, and the
// size and CRC of a file's bytes, or where a link points. Links are not
// followed.
std::vector<std::string> Listing(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    const fs::file_status status = fs::symlink_status(path);
    std::string line = fs::relative(path, root).string();
    if (fs::is_symlink(status)) {
      out.push_back(line + " -> " + fs::read_symlink(path).string());
      continue;
    }
    if (fs::is_directory(status)) line += "/";
    line += " " + Octal(static_cast<unsigned>(status.permissions()) & 07777);
    const auto mtime = std::chrono::file_clock::to_sys(fs::last_write_time(path));
    line +=
        " @" +
        std::to_string(
            std::chrono::duration_cast<std::chrono::nanoseconds>(mtime.time_since_epoch()).count());
    if (fs::is_regular_file(status)) {
      const std::string bytes = ReadBytes(path.string());
      const auto crc =
          ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
      line += " " + std::to_string(bytes.size()) + " bytes, crc " + std::to_string(crc);
    }
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void SetTime(const std::string& path, int64_t seconds) {
  fs::last_write_time(path, std::chrono::file_clock::from_sys(
                                std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

uint16_t DosDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// An extra field of the given id holding the bytes.
std::string Extra(uint16_t id, const std::string& data) {
  std::string field;
  for (uint32_t value : {uint32_t{id}, static_cast<uint32_t>(data.size())}) {
    field += static_cast<char>(value & 0xff);
    field += static_cast<char>((value >> 8) & 0xff);
  }
  return field + data;
}

// The extended timestamp field with a modification time alone.
std::string Stamp(uint32_t mtime) {
  std::string data(1, '\1');
  for (int i = 0; i < 4; ++i) data += static_cast<char>((mtime >> (8 * i)) & 0xff);
  return Extra(0x5455, data);
}

class UnZipTest : public testsupport::SandboxTest {
 protected:
  std::string Path(const std::string& relative) { return sandbox.posix(relative); }

  // The source of the conformance archives: many small files in nested
  // folders, names with spaces and beyond ASCII, an empty file and folder,
  // data that does not compress and data that deflates to almost nothing,
  // and several modes; every item has a time of its own.
  void MakeSource(const std::string& root) {
    std::vector<std::string> items;
    const auto file = [&](const std::string& name, const std::string& bytes) {
      WriteBytes(root + "/" + name, bytes);
      items.push_back(name);
    };
    for (int a = 0; a < 4; ++a) {
      for (int b = 0; b < 3; ++b) {
        const std::string folder = "tree " + std::to_string(a) + "/branch" + std::to_string(b);
        for (int f = 0; f < 5; ++f)
          file(folder + "/leaf" + std::to_string(f) + ".txt",
               Pattern(40 + 97 * (a * 15 + b * 5 + f), 3 + a + b + f));
        items.push_back(folder);
      }
      items.push_back("tree " + std::to_string(a));
    }
    file("with space/caf\xC3\xA9 \xE2\x82\xAC.txt", "euro");
    file("\xE6\x97\xA5\xE6\x9C\xAC/\xC3\xBC ber.txt", Pattern(3000, 7));
    items.insert(items.end(), {"with space", "\xE6\x97\xA5\xE6\x9C\xAC"});
    file("empty.txt", "");
    fs::create_directories(root + "/hollow");
    items.push_back("hollow");
    file("noise.bin", Noise(3 << 20, 17));
    file("zeros.bin", std::string(600 << 10, '\0'));
    const struct {
      const char* name;
      unsigned mode;
    } modes[] = {{"private.txt", 0600}, {"group.txt", 0640}, {"run.sh", 0755}};
    for (const auto& m : modes) {
      file(m.name, std::string("mode ") + m.name);
      fs::permissions(root + "/" + m.name, static_cast<fs::perms>(m.mode));
    }
    file("kept/inside.txt", "kept");
    fs::permissions(root + "/kept", static_cast<fs::perms>(0750));
    items.push_back("kept");
    // Even seconds, which the DOS time keeps too; folders after what they hold.
    int64_t when = 1300000000;
    for (const std::string& item : items) SetTime(root + "/" + item, when += 3602);
  }
};

// Archives made by the system's zip in each of its forms, and archives
// laid out by hand, unpack to the same tree as with the system's unzip:
// names, bytes, modes and times.
TEST_F(UnZipTest, UnpacksAsTheSystemsUnzipDoes) {
  const std::string source = Path("src");
  MakeSource(source);
  const std::vector<std::string> expected = Listing(source);
  const std::string archive = Path("a.zip");
  const auto zip = [&](const std::vector<std::string>& options) {
    std::vector<std::string> command = {"/usr/bin/zip", "-q", "-r"};
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), {archive, "."});
    const platform::SpawnResult made = Spawn(command, source);
    ASSERT_TRUE(made.succeeded()) << made.exitCode << " " << made.errorOutput;
  };
  const auto handMade = [&](const std::vector<RawEntry>& entries) {
    WriteBytes(archive, RawZip(entries));
  };

  // Entries made elsewhere than on Unix take the default modes, less the
  // write permissions where marked read-only; an extended timestamp is
  // taken over the DOS time.
  std::vector<RawEntry> elsewhere = {
      {"doc/", 0, "", 0, 0},
      Honest("doc/read me.txt", Pattern(90000, 5), true),
      Honest("top.txt", "top", false),
      Honest("stamped.txt", "stamped", true),
  };
  const uint16_t dates[] = {DosDate(2011, 6, 15), DosDate(1999, 12, 31), DosDate(2020, 2, 29),
                            DosDate(2003, 3, 3)};
  const uint16_t times[] = {DosTime(13, 45, 30), DosTime(23, 59, 58), DosTime(0, 0, 0),
                            DosTime(8, 30, 0)};
  for (size_t i = 0; i < elsewhere.size(); ++i) {
    elsewhere[i].madeBy = 20;  // MS-DOS
    elsewhere[i].external = i == 0 ? 0x10 : i == 2 ? 0x21 : 0x20;
    elsewhere[i].date = dates[i];
    elsewhere[i].time = times[i];
  }
  elsewhere.back().madeBy = (3u << 8) | 30;
  elsewhere.back().external = 0100604u << 16;
  elsewhere.back().centralExtra = elsewhere.back().localExtra = Stamp(1234567890);

  // A directory larger than the window the archive is read through: some
  // record straddles the window's end.
  std::vector<RawEntry> padded;
  for (int i = 0; i < 60; ++i) {
    padded.push_back(Honest("f" + std::to_string(i), Pattern(100 + i, i + 1), i % 2 == 0));
    padded.back().centralExtra = Extra(0x6a6a, std::string(60000, 'p'));
    padded.back().external = (i % 3 == 0 ? 0100755u : 0100644u) << 16;
  }

  const struct {
    const char* what;
    std::function<void()> make;
    bool likeSource;
  } cases[] = {
      {"deflated", [&] { zip({"-9"}); }, true},
      {"stored", [&] { zip({"-0"}); }, true},
      {"without extra fields: DOS times", [&] { zip({"-X"}); }, true},
      {"zip64 records", [&] { zip({"-fz"}); }, true},
      {"streamed, with data descriptors",
       [&] {
         const platform::SpawnResult made =
             Spawn({"/bin/sh", "-c", "/usr/bin/zip -q -r - . | cat > \"$0\"", archive}, source);
         ASSERT_TRUE(made.succeeded()) << made.exitCode << " " << made.errorOutput;
       },
       true},
      {"made elsewhere than on Unix", [&] { handMade(elsewhere); }, false},
      {"a directory larger than the read window", [&] { handMade(padded); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(archive);
    fs::remove_all(Path("ours"));
    fs::remove_all(Path("theirs"));
    c.make();
    if (HasFatalFailure()) return;
    const platform::SpawnResult theirs =
        UnderMask({"/usr/bin/unzip", "-q", "-o", archive, "-d", Path("theirs")});
    ASSERT_TRUE(theirs.succeeded()) << theirs.exitCode << " " << theirs.errorOutput;
    const platform::SpawnResult ours = UnderMask({kUnZip, "-q", archive, "-d", Path("ours")});
    ASSERT_TRUE(ours.succeeded()) << ours.exitCode << " " << ours.errorOutput;
    EXPECT_TRUE(ours.output.empty()) << ours.output;
    const std::vector<std::string> unpacked = Listing(Path("ours"));
    EXPECT_EQ(unpacked, Listing(Path("theirs")));
    if (c.likeSource) {
      EXPECT_EQ(unpacked, expected);
    }
  }
}

// What the unpacker refuses, with the code callers read and a message on
// standard error that names the archive and the trouble; nothing lands
// outside the folder, and nothing at all where the trouble is found before
// any data is read.
TEST_F(UnZipTest, RefusesWhatItMustNotUnpack) {
  const auto one = [](RawEntry entry, const std::function<void(RawEntry&)>& change) {
    change(entry);
    return RawZip({entry});
  };
  const auto named = [](const std::string& name) {
    return RawZip({Honest(name, "escaped", false)});
  };
  const std::string deflatable = Pattern(5000, 3);
  std::string brokenLocal = RawZip({Honest("b.txt", "broken", false)});
  brokenLocal[0] = 'X';
  std::string brokenDirectory = RawZip({Honest("b.txt", "broken", false)});
  brokenDirectory.replace(brokenDirectory.size() - 6, 4, std::string(4, '\0'));

  const struct {
    const char* what;
    std::string archive;
    int code;
    const char* word;
  } cases[] = {
      {"a link",
       one(Honest("l", "../../outside", false), [](RawEntry& e) { e.external = 0120777u << 16; }),
       81, "symbolic link"},
      {"an encrypted entry", one(Honest("e.txt", "secret", true), [](RawEntry& e) { e.flags = 1; }),
       81, "encrypted"},
      {"method 12", one(Honest("o.txt", "other", false), [](RawEntry& e) { e.method = 12; }), 81,
       "cannot unpack: o.txt"},
      {"a name that climbs", named("../x"), 3, "unsafe name: ../x"},
      {"an absolute name", named(Path("cage/abs")), 3, "unsafe name"},
      {"a name that climbs inside", named("a/../b"), 3, "unsafe name"},
      {"an empty part", named("a//b"), 3, "unsafe name"},
      {"a dot part", named("./a"), 3, "unsafe name"},
      {"a zero byte", named(std::string("a\0b", 3)), 3, "unsafe name"},
      {"an empty name", named(""), 3, "unsafe name"},
      {"a Unicode path that climbs",
       one(Honest("fine.txt", "x", false),
           [](RawEntry& e) { e.centralExtra = UnicodePath(e.name, "../escaped.txt"); }),
       3, "unsafe name: ../escaped.txt"},
      {"a broken local header", brokenLocal, 3, "broken local header for b.txt"},
      {"a directory that is not there", brokenDirectory, 3, "broken directory record"},
      {"a CRC mismatch, deflated",
       one(Honest("c.txt", deflatable, true), [](RawEntry& e) { e.crc ^= 1; }), 2,
       "bad CRC for c.txt"},
      {"a CRC mismatch, stored",
       one(Honest("s.txt", "stored", false), [](RawEntry& e) { e.crc ^= 1; }), 2,
       "bad CRC for s.txt"},
      {"more data than claimed",
       one(Honest("m.txt", deflatable, true), [](RawEntry& e) { e.claimedSize = 1000; }), 2,
       "more data"},
      {"less data than claimed",
       one(Honest("m.txt", deflatable, true), [](RawEntry& e) { e.claimedSize = 6000; }), 2,
       "less data"},
      {"deflate data cut short",
       one(Honest("cut.txt", Noise(20000, 5), true),
           [](RawEntry& e) { e.data.resize(e.data.size() / 2); }),
       2, "ends early"},
      {"a stored entry of two sizes",
       one(Honest("two.txt", "stored", false), [](RawEntry& e) { e.claimedSize = 7; }), 2,
       "two sizes: two.txt"},
      {"a name twice", RawZip({Honest("d.txt", "one", false), Honest("d.txt", "two", false)}), 2,
       "cannot create d.txt"},
      {"random bytes", Noise(4096, 9), 9, "no end record"},
      {"an empty file", "", 9, "no end record"},
      {"no entries", RawZip({}), 1, "no entries"},
  };
  const std::string archive = Path("in/p.zip");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Path("cage"));
    fs::create_directories(Path("cage/target"));
    WriteBytes(archive, c.archive);
    const platform::SpawnResult r = Spawn({kUnZip, "-q", archive, "-d", Path("cage/target")});
    EXPECT_EQ(r.exitCode, c.code) << r.errorOutput;
    EXPECT_NE(r.errorOutput.find(archive), std::string::npos) << r.errorOutput;
    EXPECT_NE(r.errorOutput.find(c.word), std::string::npos) << r.errorOutput;
    for (const std::string& item : Tree(Path("cage")))
      EXPECT_EQ(item.rfind("target/", 0), 0u) << item;
    if (c.code != 2) {
      EXPECT_EQ(Tree(Path("cage/target")), std::vector<std::string>{});
    }
  }
}

TEST_F(UnZipTest, RefusesABadCommandLine) {
  const std::string archive = Path("p.zip");
  WriteBytes(archive, RawZip({Honest("a.txt", "a", false)}));
  const std::string target = Path("target");
  const struct {
    std::vector<std::string> arguments;
    int code;
    const char* word;
  } cases[] = {
      {{}, 10, "usage"},
      {{"-q"}, 10, "usage"},
      {{"-x", archive}, 10, "usage"},
      {{archive, "-d"}, 10, "usage"},
      {{archive, archive}, 10, "usage"},
      {{archive, "-d", target, "more"}, 10, "usage"},
      {{Path("missing.zip"), "-d", target}, 9, "cannot be opened"},
      {{Path(""), "-d", target}, 9, "is not a file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> command = {kUnZip};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    const platform::SpawnResult r = Spawn(command, Path(""));
    EXPECT_EQ(r.exitCode, c.code) << testing::PrintToString(c.arguments) << r.errorOutput;
    EXPECT_NE(r.errorOutput.find(c.word), std::string::npos) << r.errorOutput;
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(Path("a.txt")));
  }
}

// Whatever the folder already holds is neither written through nor
// replaced: a link to a folder outside, a link to a file outside, a
// dangling link, a file of its own.
TEST_F(UnZipTest, NeverFollowsALinkNorReplacesWhatIsThere) {
  const std::string outside = Path("cage/outside");
  const std::string target = Path("cage/target");
  const auto folderEntry = [](const std::string& name) {
    RawEntry entry = {name, 0, "", 0, 0};
    entry.external = 040700u << 16;
    entry.time = DosTime(1, 2, 4);
    return entry;
  };
  const struct {
    const char* what;
    std::vector<RawEntry> entries;
  } cases[] = {
      {"a file below a linked folder", {Honest("sub/x", "through", false)}},
      {"a folder below a linked folder", {Honest("sub/deeper/x", "through", true)}},
      {"the linked folder itself", {folderEntry("sub/")}},
      {"the linked folder, then a file in it",
       {folderEntry("sub/"), Honest("sub/x", "through", false)}},
      {"a link to a file", {Honest("a", "through", false)}},
      {"a dangling link", {Honest("dangling", "through", true)}},
      {"a file that is there", {Honest("mine", "replaced", false)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Path("cage"));
    WriteBytes(outside + "/keep.txt", "outside");
    fs::permissions(outside, static_cast<fs::perms>(0755));
    SetTime(outside, 1400000000);
    fs::create_directories(target);
    fs::create_directory_symlink(outside, target + "/sub");
    fs::create_symlink(outside + "/keep.txt", target + "/a");
    fs::create_symlink(outside + "/new.txt", target + "/dangling");
    WriteBytes(target + "/mine", "mine");
    const std::vector<std::string> before = Listing(Path("cage"));
    WriteBytes(Path("p.zip"), RawZip(c.entries));
    const platform::SpawnResult r = Spawn({kUnZip, "-q", Path("p.zip"), "-d", target});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.errorOutput.find(c.entries.back().name), std::string::npos) << r.errorOutput;
    EXPECT_EQ(Listing(Path("cage")), before);
  }
}

// The name a Unicode path field spells is the one written, the last such
// field where there are several; the stored name and the local header's
// fields are not.
TEST_F(UnZipTest, WritesTheNameOfTheLastUnicodePathField) {
  RawEntry file = Honest("plain.txt", "spelled", true);
  file.centralExtra =
      UnicodePath(file.name, "first.txt") + UnicodePath(file.name, "caf\xC3\xA9 \xE2\x82\xAC.txt");
  file.localExtra = UnicodePath(file.name, "local.txt");
  RawEntry folder = {"d/", 0, "", 0, 0};
  folder.external = 040755u << 16;
  folder.centralExtra = UnicodePath(folder.name, "d\xC3\xBC/");
  RawEntry inner = Honest("d/x.txt", "inner", false);
  inner.centralExtra = UnicodePath(inner.name, "d\xC3\xBC/x\xC3\xBF.txt");
  WriteBytes(Path("p.zip"), RawZip({file, folder, inner}));
  const platform::SpawnResult r = Spawn({kUnZip, "-q", Path("p.zip"), "-d", Path("target")});
  ASSERT_TRUE(r.succeeded()) << r.exitCode << " " << r.errorOutput;
  EXPECT_EQ(Tree(Path("target")),
            (std::vector<std::string>{"caf\xC3\xA9 \xE2\x82\xAC.txt", "d\xC3\xBC/",
                                      "d\xC3\xBC/x\xC3\xBF.txt"}));
  EXPECT_EQ(ReadBytes(Path("target/caf\xC3\xA9 \xE2\x82\xAC.txt")), "spelled");
  EXPECT_EQ(ReadBytes(Path("target/d\xC3\xBC/x\xC3\xBF.txt")), "inner");
}

// An end record whose count stands at its ceiling, with no zip64 records
// after it to send to, holds that count itself.
TEST_F(UnZipTest, TakesACountAtItsCeilingWithoutZip64Records) {
  std::vector<RawEntry> entries;
  entries.reserve(65535);
  for (int i = 0; i < 65535; ++i)
    entries.push_back(Honest("d" + std::to_string(i / 1000) + "/" + std::to_string(i), "", false));
  WriteBytes(Path("p.zip"), RawZip(entries));
  const platform::SpawnResult r = Spawn({kUnZip, "-q", Path("p.zip"), "-d", Path("target")});
  ASSERT_TRUE(r.succeeded()) << r.exitCode << " " << r.errorOutput;
  size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(Path("target")))
    files += item.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 65535u);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
