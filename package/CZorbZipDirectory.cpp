#include "package/CZorbZipDirectory.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/CZorbPackageNameSet.h"
#include "pkg/PackageException.h"
#include "pkg/ZipIO.h"
#include "pkg/ZipRecords.h"
#include "pkg/ZpCentralDir.h"
#include "pkg/ZpCentralDirEntry.h"
#include "platform/os/ColonPath.h"
#include "platform/os/Utf.h"

namespace {

using pkg::zip::getLE32;

constexpr uint8_t kEndSignature[4] = {0x50, 0x4b, 0x05, 0x06};
constexpr size_t kEndSize = pkg::zip::EndCentralDirectory::calcStructSize();
constexpr size_t kLocatorSize = pkg::zip::Zip64EndCentralDirectoryLocator::calcStructSize();
constexpr size_t kZip64EndSize = pkg::zip::Zip64EndCentralDirectory::calcStructSize();
constexpr uint16_t kUnicodePathExtraId = 0x7075;
// Hosts whose names are taken as they are (Unix, OS X); others are in a
// code page the tool converts.
constexpr uint8_t kHostUnix = 3;
constexpr uint8_t kHostOSX = 19;
constexpr uint16_t kFlagUtf8 = 1u << 11;
constexpr uint32_t kFileTypeMask = 0170000;
constexpr uint32_t kFileTypeLink = 0120000;
// A deflated byte gives at most this many bytes: a match of 258 bytes
// costs at least 2 bits (a 1-bit length code and a 1-bit distance code),
// and 258 * 8 / 2 = 1032 is deflate's best ratio over any block kind.
constexpr uint64_t kMostInflatedPerByte = 1032;
// The longest match deflate codes; also the most one symbol gives.
constexpr uint64_t kLongestMatch = 258;
// Above this many bytes of data the bound from a block's codes could
// overflow; such an entry is bounded by the ratio alone.
constexpr uint64_t kMostBoundedBytes = 1ull << 40;
// Enough for the codes of any block head: 17 bits, 19 * 3 bits of code
// length codes and at most 318 code lengths of up to 7 + 7 bits each.
constexpr size_t kMostHeadBytes = 640;

// Reads exactly n bytes at an absolute position.
bool ReadAt(pkg::IPkgFSFileCommon& file, uint64_t position, void* out, size_t n) {
  if (position > static_cast<uint64_t>(INT64_MAX)) return false;
  file.seek(static_cast<int64_t>(position), SEEK_SET);
  return pkg::zip::readFully(file, out, n) == n;
}

bool IsCentralRecordAt(pkg::IPkgFSFileCommon& file, uint64_t position) {
  uint8_t bytes[4];
  return ReadAt(file, position, bytes, 4) && getLE32(bytes) == pkg::zip::kCentralDirHeaderSignature;
}

// The reason for a failure of the record reader.
std::string ReasonOf(int code) {
  switch (code) {
    case pkg::kPkgErrSplitZip:
      return "is split over several disks";
    case pkg::kPkgErrReadZip64ECDL:
    case pkg::kPkgErrBadZip64ECDLSignature:
    case pkg::kPkgErrReadZip64ECD:
    case pkg::kPkgErrBadZip64ECDSignature:
      return "has a broken Zip64 end record";
    case pkg::kPkgErrReadECD:
    case pkg::kPkgErrFindECD:
      return "is not a zip archive";
    case pkg::kPkgErrBadCDHSignature:
      return "has no central directory where its end record says";
    case pkg::kPkgErrTooManyCDEntries:
      return "has a central directory that disagrees with its end record";
    default:
      return "is truncated or damaged";
  }
}

// The bound of the ratio alone, for data whose codes are not looked at.
uint64_t RatioBound(uint64_t compressedSize) {
  return compressedSize > (UINT64_MAX - kMostInflatedPerByte) / kMostInflatedPerByte
             ? UINT64_MAX
             : (compressedSize + 1) * kMostInflatedPerByte;
}

// The most a stored block's head can announce.
constexpr uint64_t kLongestStoredBlock = 0xFFFF;

// What MostInflated could give at most, whatever the data's head: the
// ratio's bound, or a stored block's length.
uint64_t MostInflatedAtAll(uint64_t compressedSize) {
  return std::max(RatioBound(compressedSize), kLongestStoredBlock);
}

// Bits of a deflate stream, least significant first; false past the end.
// Each look loads the whole bytes it needs at once.
class BitReader {
 public:
  BitReader(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}
  // The next n bits (at most 32) without taking them; bits past the end
  // read as 0.
  uint32_t Peek(int n) const {
    const uint64_t byte = m_position >> 3;
    uint64_t word = 0;
    if (byte + 8 <= m_size && std::endian::native == std::endian::little) {
      std::memcpy(&word, m_data + byte, sizeof word);
    } else {
      for (uint64_t i = m_size; i > byte; --i) word = (word << 8) | m_data[i - 1];
    }
    return static_cast<uint32_t>((word >> (m_position & 7)) & ((uint64_t{1} << n) - 1));
  }
  // Whether n more bits lie within the data.
  bool Has(int n) const { return m_position + static_cast<uint64_t>(n) <= m_size * 8; }
  void Skip(int n) { m_position += static_cast<uint64_t>(n); }
  bool Take(int n, uint32_t& value) {
    if (!Has(n)) return false;
    value = Peek(n);
    Skip(n);
    return true;
  }
  void ToByte() { m_position = (m_position + 7) & ~uint64_t{7}; }
  uint64_t Position() const { return m_position; }

 private:
  const unsigned char* m_data;
  size_t m_size;
  uint64_t m_position = 0;
};

// The canonical code of the code lengths of a dynamic block, decoded from
// a table of every 7-bit look; only a complete code is taken (an inflater
// refuses others), so every look finds a symbol.
class CodeLengthCode {
 public:
  static constexpr int kSymbols = 19;
  static constexpr int kLongest = 7;
  bool Build(const uint8_t (&lengths)[kSymbols]) {
    int count[kLongest + 1] = {};
    for (const uint8_t l : lengths) ++count[l];
    int left = 1;
    for (int length = 1; length <= kLongest; ++length) {
      left = 2 * left - count[length];
      if (left < 0) return false;
    }
    if (left != 0) return false;
    // The first code of each length; codes of one length follow one
    // another in the order of their symbols.
    count[0] = 0;
    int next[kLongest + 1] = {};
    for (int length = 1, code = 0; length <= kLongest; ++length) {
      code = (code + count[length - 1]) << 1;
      next[length] = code;
    }
    for (int symbol = 0; symbol < kSymbols; ++symbol) {
      const int length = lengths[symbol];
      if (length == 0) continue;
      // The stream gives a code's first bit first.
      const int look = Reversed(next[length]++) >> (kLongest - length);
      for (int at = look; at < (1 << kLongest); at += 1 << length)
        m_table[at] = Slot{static_cast<uint8_t>(symbol), static_cast<uint8_t>(length)};
    }
    return true;
  }
  int Decode(BitReader& in) const {
    const Slot slot = m_table[in.Peek(kLongest)];
    if (!in.Has(slot.length)) return -1;
    in.Skip(slot.length);
    return slot.symbol;
  }

 private:
  struct Slot {
    uint8_t symbol = 0;
    uint8_t length = 0;
  };
  // The 7 bits in the other order.
  static int Reversed(int code) {
    static constexpr std::array<uint8_t, 1 << kLongest> kReversed = [] {
      std::array<uint8_t, 1 << kLongest> table{};
      for (int value = 0; value < (1 << kLongest); ++value)
        for (int bit = 0; bit < kLongest; ++bit)
          table[static_cast<size_t>(value)] |=
              static_cast<uint8_t>(((value >> bit) & 1) << (kLongest - 1 - bit));
      return table;
    }();
    return kReversed[static_cast<size_t>(code)];
  }
  Slot m_table[1 << kLongest];
};

// The most a deflate stream of compressedSize bytes, starting with head,
// can inflate to. A stream whose first block is its last is held by that
// block's codes: every symbol costs at least its code's length (and a
// match its extra bits and the cheapest distance), so the data left after
// the block's head gives at most its bits times the best bytes per bit of
// those codes, and one symbol more for a tool that reads a byte past the
// data. Any other stream is held by deflate's best ratio.
uint64_t MostInflated(const unsigned char* head, size_t headSize, uint64_t compressedSize) {
  const uint64_t fallback = RatioBound(compressedSize);
  if (compressedSize == 0 || compressedSize > kMostBoundedBytes) return fallback;
  BitReader in(head, headSize);
  uint32_t last;
  uint32_t kind;
  if (!in.Take(1, last) || !in.Take(2, kind) || !last) return fallback;
  if (kind == 0) {
    // Stored: exactly the length its head gives.
    uint32_t length;
    uint32_t complement;
    in.ToByte();
    if (!in.Take(16, length) || !in.Take(16, complement) || length != (~complement & 0xFFFFu))
      return fallback;
    return length;
  }
  constexpr int kMostCodes = 288 + 32;
  uint8_t lengths[kMostCodes] = {};
  int literalCodes = 0;
  int distanceCodes = 0;
  // The shortest code of a literal byte (none: 0xFF).
  uint8_t shortestLiteral = 0xFF;
  if (kind == 1) {
    shortestLiteral = 8;
    literalCodes = 288;
    distanceCodes = 32;
    for (int symbol = 0; symbol < literalCodes; ++symbol)
      lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
    for (int symbol = 0; symbol < distanceCodes; ++symbol) lengths[literalCodes + symbol] = 5;
  } else if (kind == 2) {
    uint32_t hlit;
    uint32_t hdist;
    uint32_t hclen;
    if (!in.Take(5, hlit) || !in.Take(5, hdist) || !in.Take(4, hclen)) return fallback;
    literalCodes = static_cast<int>(hlit) + 257;
    distanceCodes = static_cast<int>(hdist) + 1;
    static constexpr uint8_t kOrder[CodeLengthCode::kSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                 11, 4,  12, 3, 13, 2, 14, 1, 15};
    uint8_t codeLengths[CodeLengthCode::kSymbols] = {};
    for (uint32_t i = 0; i < hclen + 4; ++i) {
      uint32_t length;
      if (!in.Take(3, length)) return fallback;
      codeLengths[kOrder[i]] = static_cast<uint8_t>(length);
    }
    CodeLengthCode code;
    if (!code.Build(codeLengths)) return fallback;
    const int total = literalCodes + distanceCodes;
    for (int at = 0; at < total;) {
      const int symbol = code.Decode(in);
      if (symbol < 0) return fallback;
      if (symbol < 16) {
        if (symbol != 0 && at < 256)
          shortestLiteral = std::min(shortestLiteral, static_cast<uint8_t>(symbol));
        lengths[at++] = static_cast<uint8_t>(symbol);
        continue;
      }
      uint32_t repeat;
      uint8_t length = 0;
      if (symbol == 16) {
        if (at == 0 || !in.Take(2, repeat)) return fallback;
        length = lengths[at - 1];
        repeat += 3;
      } else if (symbol == 17) {
        if (!in.Take(3, repeat)) return fallback;
        repeat += 3;
      } else {
        if (!in.Take(7, repeat)) return fallback;
        repeat += 11;
      }
      if (at + static_cast<int>(repeat) > total) return fallback;
      std::memset(lengths + at, length, repeat);
      if (length != 0 && at < 256) shortestLiteral = std::min(shortestLiteral, length);
      at += static_cast<int>(repeat);
    }
  } else {
    return fallback;
  }

  static constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                               15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                               67, 83, 99, 115, 131, 163, 195, 227, 258};
  static constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static constexpr uint8_t kDistanceExtra[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                 4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
  // The cheapest distance; codes no inflater takes count as free.
  uint64_t distanceCost = UINT64_MAX;
  for (int symbol = 0; symbol < distanceCodes; ++symbol)
    if (const uint8_t length = lengths[literalCodes + symbol])
      distanceCost =
          std::min<uint64_t>(distanceCost, length + (symbol < 30 ? kDistanceExtra[symbol] : 0));
  // The best bytes per bit, as bytes over bits.
  uint64_t bestBytes = 0;
  uint64_t bestBits = 1;
  const auto consider = [&](uint64_t bytes, uint64_t bits) {
    if (bytes * bestBits > bestBytes * bits) {
      bestBytes = bytes;
      bestBits = bits;
    }
  };
  // A literal gives one byte: only the shortest counts.
  if (shortestLiteral != 0xFF) consider(1, shortestLiteral);
  for (int symbol = 257; symbol < literalCodes; ++symbol) {
    const uint8_t length = lengths[symbol];
    if (length == 0) continue;
    if (distanceCost != UINT64_MAX) {
      const int index = symbol - 257;
      const uint64_t most =
          index < 29 ? kLengthBase[index] + (1u << kLengthExtra[index]) - 1 : kLongestMatch;
      consider(std::min(most, kLongestMatch),
               length + (index < 29 ? kLengthExtra[index] : 0) + distanceCost);
    }
  }
  const uint64_t headBits = in.Position();
  const uint64_t bits = 8 * (compressedSize + 1);
  const uint64_t dataBits = bits > headBits ? bits - headBits : 0;
  return std::min(fallback, (dataBits * bestBytes + bestBits - 1) / bestBits + kLongestMatch);
}

}  // namespace

bool CZorbZipDirectory::Fail(const std::string& reason) {
  m_reason = reason;
  return false;
}

bool CZorbZipDirectory::Clear() {
  m_entries.clear();
  m_names.clear();
  m_expandedBytes = 0;
  m_length = 0;
  m_reason.clear();
  m_dataInflated = false;
  return true;
}

bool CZorbZipDirectory::ToColonName(std::string_view name, CString& colonName) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  std::string_view text = name;
  if (text.back() == '/') text.remove_suffix(1);
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '/' && text[i] != '\\') {
      if (text[i] == '\0') return false;
      continue;
    }
    const std::string_view component = text.substr(start, i - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = i + 1;
  }
  // A name all ASCII (the usual one) is its own UTF-16, written straight
  // into the storage colonName already has.
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
    const auto length = static_cast<int32_t>(text.size());
    char16_t* const units = colonName.GetBuffer(length);
    for (int32_t i = 0; i < length; ++i) {
      const char c = text[static_cast<size_t>(i)];
      units[i] = c == ':' ? u'/' : c == '/' || c == '\\' ? u':' : static_cast<char16_t>(c);
    }
    colonName.ReleaseBuffer(length);
    return true;
  }
  // The separators are ASCII, so the whole name converts as its components
  // would one by one.
  std::optional<std::u16string> wide = platform::utf8ToUtf16(text);
  if (!wide) return false;
  // ":" inside a name is "/" in a colon path.
  for (char16_t& unit : *wide)
    unit = unit == u':' ? u'/' : unit == u'/' || unit == u'\\' ? u':' : unit;
  colonName.Assign(wide->data(), static_cast<uint32_t>(wide->size()));
  return true;
}

bool CZorbZipDirectory::Read(pkg::IPkgFSFileCommon& file, const CZorbPackage::UnpackLimits& limits,
                             const CString& folder) {
  Clear();
  pkg::zip::ZpCentralDir directory(false);
  try {
    if (!ReadEnd(file, directory, limits)) return false;
    directory.readCDEntries(file, nullptr);
    uint64_t recordBytes = 0;
    if (!CheckDirectoryPlace(file, directory, recordBytes)) return false;
    const size_t count = directory.recordCount();
    m_entries.reserve(count);
    // A name taken lies within its record.
    m_names.reserve(static_cast<size_t>(recordBytes));
    CZorbPackageNameSet names;
    // The folder's own length is worked out once, not once a name.
    FolderRoom room;
    room.given = folder.GetLength() > 0;
    room.colonUnits = folder.GetLength();
    if (room.given) {
      const std::optional<std::string> posix =
          platform::colonToPosix(std::u16string_view(folder.Get(), folder.GetLength()));
      room.usable = posix.has_value();
      room.posixBytes = posix ? posix->size() : 0;
    }
    // Each record is looked at where it lies, not made into an object.
    std::vector<uint32_t> crcs(count);
    CString colonName;
    for (size_t i = 0; i < count; ++i) {
      const pkg::zip::ZpCentralDir::RecordView record = directory.recordView(i);
      crcs[i] = record.header.crc32;
      if (!AddEntry(record, limits, room, names, colonName)) return false;
    }
    // Every header first, each giving what its data could come to; then
    // only the data the limits need inflated.
    std::vector<uint64_t> bounds(m_entries.size(), 0);
    std::vector<uint64_t> starts(m_entries.size(), 0);
    for (size_t i = 0; i < count; ++i) {
      if (m_entries[i].isFolder) continue;
      if (!CheckData(file, crcs[i], m_entries[i], starts[i], bounds[i])) return false;
    }
    // Held to what any head could give, the files mostly stay within the
    // limits already: the codes at the head of each deflated file, which
    // only ever lower its bound, are read only where they do not.
    std::vector<bool> inflate = ToInflate(bounds, limits);
    if (std::find(inflate.begin(), inflate.end(), true) != inflate.end()) {
      for (size_t i = 0; i < count; ++i) {
        const Entry& entry = m_entries[i];
        if (entry.isFolder || entry.method == 0 || (entry.size == 0 && entry.compressedSize == 0))
          continue;
        if (!HeadBound(file, starts[i], entry, bounds[i])) return false;
      }
      inflate = ToInflate(bounds, limits);
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
      if (!inflate[i]) continue;
      m_dataInflated = true;
      if (!Inflates(file, starts[i], m_entries[i])) return false;
    }
  } catch (const pkg::PackageException& error) {
    return Fail(ReasonOf(error.getErrorCode()));
  }
  return true;
}

bool CZorbZipDirectory::ReadEndOnly(pkg::IPkgFSFileCommon& file,
                                    const CZorbPackage::UnpackLimits& limits) {
  Clear();
  pkg::zip::ZpCentralDir directory(false);
  try {
    return ReadEnd(file, directory, limits);
  } catch (const pkg::PackageException& error) {
    return Fail(ReasonOf(error.getErrorCode()));
  }
}

bool CZorbZipDirectory::ReadEnd(pkg::IPkgFSFileCommon& file, pkg::zip::ZpCentralDir& directory,
                                const CZorbPackage::UnpackLimits& limits) {
  directory.readECD(file, nullptr);
  directory.readZip64Data(file);
  m_length = static_cast<uint64_t>(file.seek(0, SEEK_END));
  const uint64_t end = directory.getECDPosition();

  // The tool takes the last end record of the file's tail; the reader may
  // have passed over a later one that did not fit.
  const uint64_t tailStart = end + 4;
  if (m_length >= kEndSize && tailStart <= m_length - kEndSize) {
    std::vector<uint8_t> tail(static_cast<size_t>(m_length - tailStart));
    if (!ReadAt(file, tailStart, tail.data(), tail.size())) return Fail("cannot be read");
    const size_t last = tail.size() - kEndSize + 4;  // positions the tool looks at
    if (std::search(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(last),
                    std::begin(kEndSignature),
                    std::end(kEndSignature)) != tail.begin() + static_cast<std::ptrdiff_t>(last))
      return Fail("has more than one end record");
  }

  // The tool reads Zip64 end records wherever a locator stands before the
  // end record; the reader only where the end record marks a field as held
  // there. Where it did not, they must say what the end record says.
  const pkg::zip::EndCentralDirectory& ecd = directory.getECD();
  const bool marked = ecd.entriesTotal == pkg::zip::kZip64Marker16 ||
                      ecd.entriesThisDisk == pkg::zip::kZip64Marker16 ||
                      ecd.centralDirSize == pkg::zip::kZip64Marker32 ||
                      ecd.centralDirOffset == pkg::zip::kZip64Marker32;
  uint8_t bytes[kZip64EndSize];
  if (!marked && end >= kLocatorSize && ReadAt(file, end - kLocatorSize, bytes, kLocatorSize) &&
      getLE32(bytes) == pkg::zip::kZip64EndCentralDirectoryLocatorSignature) {
    pkg::zip::Zip64EndCentralDirectoryLocator locator;
    locator.fromBytes(bytes);
    pkg::zip::Zip64EndCentralDirectory record;
    if (!ReadAt(file, locator.zip64EndOffset, bytes, kZip64EndSize))
      return Fail("has a broken Zip64 end record");
    record.fromBytes(bytes);
    if (record.signature != pkg::zip::kZip64EndCentralDirectorySignature ||
        record.entriesTotal != ecd.entriesTotal || record.centralDirSize != ecd.centralDirSize ||
        record.centralDirOffset != ecd.centralDirOffset)
      return Fail("has Zip64 end records that disagree with its end record");
  }
  if (directory.getCount() > limits.maxEntries) return Fail("holds more entries than allowed");
  return true;
}

bool CZorbZipDirectory::CheckDirectoryPlace(pkg::IPkgFSFileCommon& file,
                                            const pkg::zip::ZpCentralDir& directory,
                                            uint64_t& recordBytes) {
  // The records end where the last one read ends; the tool reads on while
  // records follow (a count of 65536 is 0 in 16 bits).
  recordBytes = 0;
  for (size_t i = 0; i < directory.recordCount(); ++i) recordBytes += directory.recordView(i).size;
  const uint64_t recordsEnd = directory.getCDOffset() + recordBytes;
  if (IsCentralRecordAt(file, recordsEnd))
    return Fail("has a central directory that disagrees with its end record");

  // The tool looks for the directory right before the end records first
  // (data may precede an archive), then where the end record says.
  uint64_t end = directory.getECDPosition();
  uint8_t bytes[kLocatorSize];
  if (end >= kLocatorSize && ReadAt(file, end - kLocatorSize, bytes, kLocatorSize) &&
      getLE32(bytes) == pkg::zip::kZip64EndCentralDirectoryLocatorSignature) {
    pkg::zip::Zip64EndCentralDirectoryLocator locator;
    locator.fromBytes(bytes);
    end = locator.zip64EndOffset;
  }
  const uint64_t size = directory.getCDSize();
  if (size <= end && end - size != directory.getCDOffset() && IsCentralRecordAt(file, end - size))
    return Fail("has a central directory away from where its end record says");
  if (directory.getCount() > 0 && !IsCentralRecordAt(file, directory.getCDOffset()))
    return Fail("has no central directory where its end record says");
  return true;
}

bool CZorbZipDirectory::FitsBelow(const FolderRoom& room, const CString& name) {
  if (!room.given) return true;
  const int32_t length = name.GetLength();
  if (!room.usable || room.colonUnits + 1 + length > CZorbPackageNameSet::kMaxColonPath)
    return false;
  // The name's bytes of UTF-8, a separator one; a surrogate counts half of
  // its pair's four.
  size_t bytes = 0;
  const char16_t* const units = name.Get();
  for (int32_t i = 0; i < length; ++i) {
    const char16_t unit = units[i];
    bytes += unit < 0x80 ? 1 : unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF) ? 2 : 3;
  }
  return room.posixBytes + 1 + bytes <= CZorbPackageNameSet::kMaxPosixPathBytes;
}

bool CZorbZipDirectory::AddEntry(const pkg::zip::ZpCentralDir::RecordView& record,
                                 const CZorbPackage::UnpackLimits& limits, const FolderRoom& room,
                                 CZorbPackageNameSet& names, CString& colonName) {
  const pkg::zip::CentralDirHeader& header = record.header;
  const std::string_view name = record.name;
  if (header.flags & pkg::zip::kFlagEncrypted) return Fail("holds an encrypted entry");
  // A link would lead the copies that follow out of the package.
  if (((header.externalAttributes >> 16) & kFileTypeMask) == kFileTypeLink)
    return Fail("holds a symbolic link: " + std::string(name));

  // The tool takes a name from the Unicode path field over the stored one.
  // Every spelling must be safe; the stored one comes first, the fields
  // (rarely any) after it.
  std::vector<std::string_view> fields;
  pkg::zip::ExtraFieldWalker walker(record.extra, record.extraSize);
  pkg::zip::ExtraRecord extra;
  while (walker.next(extra))
    if (extra.id == kUnicodePathExtraId && extra.dataSize >= 5)
      fields.emplace_back(reinterpret_cast<const char*>(extra.data + 5), extra.dataSize - 5);

  // A name without the UTF-8 flag is taken in the code page of the system
  // that made it, which only Unix systems keep as it is.
  const uint8_t host = header.versionMadeBy.host;
  const bool utf8 =
      (header.flags & kFlagUtf8) != 0 || !fields.empty() || host == kHostUnix || host == kHostOSX;
  if (!utf8 && std::any_of(name.begin(), name.end(), [](char c) { return c & 0x80; }))
    return Fail("holds a name in an unknown encoding: " + std::string(name));

  Entry entry;
  const std::string_view taken = fields.empty() ? name : fields.back();
  entry.isFolder = !name.empty() && (name.back() == '/' || name.back() == '\\');
  entry.size = entry.isFolder ? 0 : record.uncompressedSize;
  entry.method = header.method;
  entry.compressedSize = record.compressedSize;
  entry.localOffset = record.localHeaderOffset;
  // The tool makes a folder without reading its data.
  if (!entry.isFolder && entry.method != 0 && entry.method != 8)
    return Fail("holds an entry compressed in a way that cannot be checked: " + std::string(name));
  static const CString kNoFolder;
  for (size_t i = 0; i <= fields.size(); ++i) {
    const std::string_view spelling = i == 0 ? std::string_view(name) : fields[i - 1];
    // ToColonName refuses what is not UTF-8.
    if (!ToColonName(spelling, colonName))
      return Fail("holds an unsafe name: " + std::string(spelling));
    if (!CZorbPackageNameSet::Fits(colonName, kNoFolder) || !FitsBelow(room, colonName))
      return Fail("holds a name too long or too deep to unpack: " +
                  std::string(spelling.substr(0, 200)));
  }
  // Only the name the tool takes lands on disk: it must be new (a field that
  // spells the stored name again is the same entry, not a second one).
  if (!names.Add(colonName, entry.isFolder))
    return Fail("holds clashing names: " + std::string(taken));
  m_expandedBytes += entry.size;
  if (entry.size > limits.maxExpandedBytes || m_expandedBytes > limits.maxExpandedBytes)
    return Fail("expands to more bytes than allowed (" + std::to_string(limits.maxExpandedBytes) +
                " bytes)");
  // The storage holds every record's bytes: it never moves while it fills.
  const char* const stored = m_names.data() + m_names.size();
  m_names.insert(m_names.end(), taken.begin(), taken.end());
  entry.name = std::string_view(stored, taken.size());
  m_entries.push_back(entry);
  return true;
}

std::vector<bool> CZorbZipDirectory::ToInflate(std::vector<uint64_t>& bounds,
                                               const CZorbPackage::UnpackLimits& limits) const {
  std::vector<bool> inflate(m_entries.size(), false);
  uint64_t largest = 0;
  for (const Entry& entry : m_entries) largest = std::max(largest, entry.size);
  // What each file could come to, held to the largest announced size; the
  // stored ones are checked to hold exactly their size.
  uint64_t most = 0;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i].isFolder) continue;
    bounds[i] = std::min(largest, bounds[i]);
    most = bounds[i] > UINT64_MAX - most ? UINT64_MAX : most + bounds[i];
  }
  if (most <= limits.maxExpandedBytes) return inflate;
  // An inflated file is known to give exactly its size: inflate those that
  // could hide the most until the rest cannot pass the limit. The sizes
  // alone are within it, so this ends.
  std::vector<size_t> order;
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (bounds[i] > m_entries[i].size) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const uint64_t hiddenA = bounds[a] - m_entries[a].size;
    const uint64_t hiddenB = bounds[b] - m_entries[b].size;
    return hiddenA != hiddenB ? hiddenA > hiddenB : a < b;
  });
  for (const size_t i : order) {
    if (most <= limits.maxExpandedBytes) break;
    inflate[i] = true;
    most -= bounds[i] - m_entries[i].size;
  }
  return inflate;
}

bool CZorbZipDirectory::CheckData(pkg::IPkgFSFileCommon& file, uint32_t crc, const Entry& entry,
                                  uint64_t& start, uint64_t& bound) {
  const auto noHeader = [&] {
    return Fail("has no local header where its directory says: " + std::string(entry.name));
  };
  if (entry.localOffset > m_length) return noHeader();
  // The local header, its name and its extra field, read as the record
  // reader reads them but into storage kept from one entry to the next.
  pkg::zip::LocalFileHeader header;
  constexpr size_t kLocalSize = pkg::zip::LocalFileHeader::calcStructSize();
  uint64_t localCompressed = 0;
  uint64_t localUncompressed = 0;
  try {
    if (entry.localOffset > static_cast<uint64_t>(INT64_MAX)) return noHeader();
    file.seek(static_cast<int64_t>(entry.localOffset), SEEK_SET);
    uint8_t bytes[kLocalSize];
    if (pkg::zip::readFully(file, bytes, kLocalSize) != kLocalSize) return noHeader();
    header.fromBytes(bytes);
    if (!pkg::zip::LocalFileHeader::isSwappedSignature(header.signature)) return noHeader();
    const size_t rest = size_t{header.fileNameLength} + header.extraFieldLength;
    m_local.resize(rest);
    if (pkg::zip::readFully(file, m_local.data(), rest) != rest) return noHeader();
    localCompressed = header.compressedSize;
    localUncompressed = header.uncompressedSize;
    const uint8_t* const extra = m_local.data() + header.fileNameLength;
    pkg::zip::ExtraFieldWalker walker(extra, header.extraFieldLength);
    pkg::zip::ExtraRecord field;
    while (walker.next(field)) {
      if (field.id == pkg::zip::kZip64ExtraId && field.dataSize == 16) {
        pkg::zip::Zip64LocalExtendedInfo sizes;
        sizes.fromBytes(extra + field.offset);
        localUncompressed = sizes.uncompressedSize;
        localCompressed = sizes.compressedSize;
        break;
      }
    }
  } catch (const pkg::PackageException&) {
    return noHeader();
  }
  if (header.method != entry.method)
    return Fail("has a local header that disagrees with its directory: " + std::string(entry.name));
  // Without a data descriptor the tool takes the sizes and the CRC of the
  // local header.
  if (!(header.flags & pkg::zip::kFlagDataDescriptor) &&
      (localCompressed != entry.compressedSize || localUncompressed != entry.size ||
       header.crc32 != crc))
    return Fail("has a local header that disagrees with its directory: " + std::string(entry.name));
  start = entry.localOffset + kLocalSize + m_local.size();
  if (start > m_length || entry.compressedSize > m_length - start) return Fail("is truncated");
  if (entry.method == 0) {
    if (entry.compressedSize != entry.size)
      return Fail("holds an entry of another size than it says: " + std::string(entry.name));
    bound = entry.size;
    return true;
  }
  // An empty entry gives nothing to read, and nothing to inflate.
  if (entry.size == 0 && entry.compressedSize == 0) return true;
  bound = MostInflatedAtAll(entry.compressedSize);
  return true;
}

bool CZorbZipDirectory::HeadBound(pkg::IPkgFSFileCommon& file, uint64_t start, const Entry& entry,
                                  uint64_t& bound) {
  // The head of the data follows the local header.
  const size_t headSize =
      static_cast<size_t>(std::min<uint64_t>(entry.compressedSize, kMostHeadBytes));
  unsigned char head[kMostHeadBytes];
  file.seek(static_cast<int64_t>(start), SEEK_SET);
  if (pkg::zip::readFully(file, head, headSize) != headSize) return Fail("cannot be read");
  bound = MostInflated(head, headSize, entry.compressedSize);
  return true;
}

// Inflates to nowhere, stopping as soon as the data gives more than the
// entry says it holds.
bool CZorbZipDirectory::Inflates(pkg::IPkgFSFileCommon& file, uint64_t start, const Entry& entry) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return Fail("cannot be checked");
  constexpr uint32_t kHalf = 64 * 1024;
  m_buffer.resize(2 * kHalf);
  unsigned char* const in = m_buffer.data();
  unsigned char* const out = in + kHalf;
  uint64_t remaining = entry.compressedSize;
  uint64_t produced = 0;
  int status = Z_OK;
  file.seek(static_cast<int64_t>(start), SEEK_SET);
  bool ok = true;
  while (status == Z_OK) {
    if (stream.avail_in == 0) {
      if (remaining == 0) break;
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(remaining, kHalf));
      if (pkg::zip::readFully(file, in, n) != n) {
        ok = false;
        break;
      }
      remaining -= n;
      stream.next_in = in;
      stream.avail_in = n;
    }
    stream.next_out = out;
    stream.avail_out = kHalf;
    status = inflate(&stream, Z_NO_FLUSH);
    produced += kHalf - stream.avail_out;
    if (produced > entry.size) break;
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && remaining > 0) status = Z_OK;
  }
  inflateEnd(&stream);
  if (!ok) return Fail("cannot be read");
  if (status != Z_STREAM_END || produced != entry.size)
    return Fail("holds an entry of another size than it says, or damaged: " +
                std::string(entry.name));
  return true;
}
