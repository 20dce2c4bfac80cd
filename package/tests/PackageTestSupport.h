#pragma once

// Helpers shared by the package tests.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/CString.h"
#include "foundation/CZorbTypedVector.h"
#include "platform/os/Process.h"
#include "platform/os/Utf.h"
#include "testsupport/SandboxMachine.h"

namespace packagetest {

// The bytes the fixture generators write: (i * seed + 3) mod 251.
inline std::string Pattern(size_t n, unsigned seed) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * seed + 3) % 251);
  return out;
}

// Bytes that do not compress, from a linear congruential generator.
inline std::string Noise(size_t n, uint32_t seed) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    out[i] = static_cast<char>(seed >> 24);
  }
  return out;
}

inline std::string ReadBytes(const std::string& posixPath) {
  std::ifstream in(posixPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& posixPath, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(posixPath).parent_path());
  std::ofstream(posixPath, std::ios::binary) << bytes;
}

inline std::string TestData(const std::string& relative) {
  return std::string(PLEXAR_TESTDATA_DIR) + "/" + relative;
}

// Copies a fixture into the sandbox (colon paths only reach the sandbox's
// volume) and returns its colon path.
inline CString CopyFixture(testsupport::SandboxMachine& sandbox, const std::string& fixture,
                           const std::string& relative) {
  WriteBytes(sandbox.posix(relative), ReadBytes(TestData(fixture)));
  return CString(sandbox.colon(relative).c_str());
}

inline CString Colon(testsupport::SandboxMachine& sandbox, const std::string& relative) {
  return CString(sandbox.colon(relative).c_str());
}

// Every path below a folder, relative to it, "/"-separated, folders ending
// in "/", sorted; links are listed, not followed.
inline std::vector<std::string> Tree(const std::string& posixFolder) {
  std::vector<std::string> out;
  std::error_code ec;
  const std::filesystem::path root(posixFolder);
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string name = std::filesystem::relative(it->path(), root).string();
    if (it->is_directory() && !it->is_symlink()) name += "/";
    out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline std::vector<std::string> Utf8(const CZorbTypedVector<CString>& names) {
  std::vector<std::string> out;
  for (const CString& name : names)
    out.push_back(platform::utf16ToUtf8Lossy(std::u16string_view(name.Get(), name.GetLength())));
  return out;
}

// True when some item below the folder has this name.
inline bool AnyNamed(const std::string& posixFolder, const std::string& name) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(posixFolder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename() == name) return true;
  return false;
}

// The shipped programs as the build lays them out.
inline const std::string kResources =
    std::string(PLEXAR_BINARY_DIR) + "/Plexar.app/Contents/Resources";

inline platform::SpawnResult Spawn(const std::vector<std::string>& arguments,
                                   const std::string& folder = std::string()) {
  platform::SpawnOptions options;
  options.arguments = arguments;
  options.workingFolder = folder;
  return platform::runProcess(options);
}

// Raw deflate data of the given level and strategy, as one stream.
inline std::string Deflated(const std::string& data, int level, int strategy) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// One entry of an archive laid out by hand: its data as stored, and the
// size and CRC its records claim.
struct RawEntry {
  std::string name;
  uint16_t method;
  std::string data;
  uint32_t claimedSize;
  uint32_t crc;
  // The extra fields of its directory record and of its local header.
  std::string centralExtra = {};
  std::string localExtra = {};
  // The system that made it (high byte) and its version, its external
  // attributes (a Unix mode in the high half), its flags and its DOS time
  // and date (1980-01-01 00:00 by default).
  uint16_t madeBy = (3u << 8) | 30;
  uint32_t external = 0100644u << 16;
  uint16_t flags = 0;
  uint16_t time = 0;
  uint16_t date = 0x21;
};

inline RawEntry Honest(const std::string& name, const std::string& content, bool deflate) {
  const auto crc = static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                                                 static_cast<uInt>(content.size())));
  return {name, static_cast<uint16_t>(deflate ? 8 : 0),
          deflate ? Deflated(content, Z_DEFAULT_COMPRESSION, Z_DEFAULT_STRATEGY) : content,
          static_cast<uint32_t>(content.size()), crc};
}

// A plain archive: local headers, the directory, the end record.
inline std::string RawZip(const std::vector<RawEntry>& entries) {
  const auto put = [](std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  std::string archive;
  std::string directory;
  for (const RawEntry& entry : entries) {
    std::string common;
    put(common, 20, 2);  // version needed
    put(common, entry.flags, 2);
    put(common, entry.method, 2);
    put(common, entry.time, 2);
    put(common, entry.date, 2);
    put(common, entry.crc, 4);
    put(common, static_cast<uint32_t>(entry.data.size()), 4);
    put(common, entry.claimedSize, 4);
    put(common, static_cast<uint32_t>(entry.name.size()), 2);
    const auto offset = static_cast<uint32_t>(archive.size());
    put(archive, 0x04034b50, 4);
    archive += common;
    put(archive, static_cast<uint32_t>(entry.localExtra.size()), 2);
    archive += entry.name + entry.localExtra + entry.data;
    put(directory, 0x02014b50, 4);
    put(directory, entry.madeBy, 2);
    directory += common;
    put(directory, static_cast<uint32_t>(entry.centralExtra.size()), 2);
    put(directory, 0, 2);  // comment
    put(directory, 0, 2);  // disk
    put(directory, 0, 2);  // internal attributes
    put(directory, entry.external, 4);
    put(directory, offset, 4);
    directory += entry.name + entry.centralExtra;
  }
  const auto directoryOffset = static_cast<uint32_t>(archive.size());
  archive += directory;
  put(archive, 0x06054b50, 4);
  put(archive, 0, 4);  // disks
  put(archive, static_cast<uint32_t>(entries.size()), 2);
  put(archive, static_cast<uint32_t>(entries.size()), 2);
  put(archive, static_cast<uint32_t>(directory.size()), 4);
  put(archive, directoryOffset, 4);
  put(archive, 0, 2);  // comment
  return archive;
}

// A directory record's Unicode path field: the name spelled in UTF-8, for
// the record whose own name field holds name.
inline std::string UnicodePath(const std::string& name, const std::string& spelling) {
  const auto crc = static_cast<uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size())));
  std::string field;
  const auto put = [&field](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) field += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  put(0x7075, 2);
  put(static_cast<uint32_t>(5 + spelling.size()), 2);
  put(1, 1);  // version
  put(crc, 4);
  return field + spelling;
}

}  // namespace packagetest
