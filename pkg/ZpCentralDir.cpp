/*
 * Reads and writes a zip archive's central directory. readECD scans back from the file's end for
 * the end record and picks one by whether it ends the file and whether its directory or Zip64
 * records lie right before it. readZip64Data then swaps in the 64-bit count, size and offset when
 * the end record holds markers. readCDEntries keeps the records as one byte buffer with offsets
 * (RawRecords), so look-ups, views and record lists make record objects only when asked. Anything
 * needing them all (getEntries, buildIndex, adding, deleting, writing) turns the bytes into
 * m_entries once through makeAllRecords, after which m_raw is null. writeECD must follow
 * writeCDEntries, since it writes the count, size and offset that writeCDEntries sets.
 */
#include "pkg/ZpCentralDir.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "pkg/BasePkgHexStrings.h"
#include "pkg/PackageException.h"
#include "pkg/PkgPropertyMgr.h"
#include "pkg/ZipIO.h"

namespace pkg::zip {

namespace {

constexpr size_t kECDSize = EndCentralDirectory::calcStructSize();
constexpr size_t kLocatorSize = Zip64EndCentralDirectoryLocator::calcStructSize();
constexpr size_t kZip64ECDSize = Zip64EndCentralDirectory::calcStructSize();
// Each backward block ends kBlockOverlap bytes into the block after it, so a 4-byte signature that
// straddles the boundary still lies whole in one block.
constexpr size_t kBlockSize = 4096;
constexpr size_t kBlockOverlap = 3;
// Upper limit on the record count that readCDEntries accepts, checked beside the 32-bit limit.
constexpr uint64_t kMaxEntries = 0x1FFFFFFF;

const uint8_t kECDSignatureBytes[4] = {0x50, 0x4b, 0x05, 0x06};

// Any disk number other than 0 counts as another disk, except the 16-bit Zip64 marker, which is
// not taken as a split here.
bool isSplitDisk(uint16_t disk) {
  return disk != 0 && disk != kZip64Marker16;
}

// What more the reader asks of the file at once when a record runs past
// the bytes read so far.
constexpr size_t kReadAhead = 64 * 1024;

// Reads a little-endian 16-bit length at a byte offset within a record.
uint16_t lengthAt(const uint8_t* record, size_t field) {
  return getLE16(record + field);
}

// Offsets, within the fixed header, of the name, extra and comment lengths that follow it.
constexpr size_t kNameLengthField = 28;
constexpr size_t kExtraLengthField = 30;
constexpr size_t kCommentLengthField = 32;

}  // namespace

// bytes holds the records back to back and offsets[i] is where record i starts. shared_from_this
// lets each record's deleter reach back and drop its entry in m_live.
class ZpCentralDir::RawRecords : public std::enable_shared_from_this<RawRecords> {
 public:
  std::vector<uint8_t> bytes;
  std::vector<uint64_t> offsets;

  size_t size() const { return offsets.size(); }
  const uint8_t* record(size_t i) const { return bytes.data() + offsets[i]; }
  // The name starts right after the fixed header; its length comes from the name-length field.
  std::string_view name(size_t i) const {
    const uint8_t* at = record(i);
    return std::string_view(reinterpret_cast<const char*>(at) + CentralDirHeader::calcStructSize(),
                            lengthAt(at, kNameLengthField));
  }
  // Whether any record made by at is still held.
  bool anyHeld() const { return !m_live.empty(); }
  // The record object at that position: the one made before while anyone
  // still holds it, else a new one. Only records in use are remembered.
  std::shared_ptr<ZpCentralDirEntry> at(size_t i) const {
    // For example, two calls at(5) while the first result is still held return the same object.
    // Once its last owner lets go, the deleter erases position 5, so m_live only remembers records
    // in use.
    auto found = m_live.find(i);
    if (found != m_live.end())
      if (std::shared_ptr<ZpCentralDirEntry> alive = found->second.lock()) return alive;
    // make_shared cannot take a deleter, so the object is made first and then handed to a
    // shared_ptr with its own deleter.
    auto made = std::make_unique<ZpCentralDirEntry>();
    made->readCDH(record(i), nullptr);
    std::weak_ptr<const RawRecords> owner = weak_from_this();
    std::shared_ptr<ZpCentralDirEntry> entry(made.release(), [owner, i](ZpCentralDirEntry* gone) {
      // The lock fails once the RawRecords is gone; then only the object is deleted.
      if (std::shared_ptr<const RawRecords> records = owner.lock()) records->forget(i);
      delete gone;
    });
    m_live[i] = entry;
    return entry;
  }

 private:
  void forget(size_t i) const {
    auto found = m_live.find(i);
    // The expired check keeps a live object made later for the same position from being forgotten.
    if (found != m_live.end() && found->second.expired()) m_live.erase(found);
  }
  mutable std::unordered_map<size_t, std::weak_ptr<ZpCentralDirEntry>> m_live;
};

// Reads from the shared raw records when the list was made while the directory was still bytes,
// otherwise from its own copy of the pointers.
size_t ZpCentralDir::RecordList::size() const {
  return m_raw ? m_raw->size() : m_copy.size();
}

std::shared_ptr<ZpCentralDirEntry> ZpCentralDir::RecordList::at(size_t i) const {
  return m_raw ? m_raw->at(i) : m_copy[i];
}

// Sharing the RawRecords raises its use count, which makeAllRecords reads as a holder. Copying the
// pointer vector keeps later adds and deletes out of the list.
ZpCentralDir::RecordList ZpCentralDir::records() const {
  RecordList list;
  if (m_raw) {
    list.m_raw = m_raw;
  } else {
    list.m_copy = m_entries;
  }
  return list;
}

// On bytes, the header is parsed in place and name and extra point into the buffer; resolveZip64
// fills the 64-bit sizes and offset from the extra field. For example, name 8, extra 20 and
// comment 0 give size 46 + 8 + 20 + 0 = 74.
ZpCentralDir::RecordView ZpCentralDir::recordView(size_t i) const {
  RecordView view;
  if (m_raw) {
    const uint8_t* at = m_raw->record(i);
    view.header.fromBytes(at);
    at += CentralDirHeader::calcStructSize();
    view.name = std::string_view(reinterpret_cast<const char*>(at), view.header.fileNameLength);
    view.extra = at + view.header.fileNameLength;
    view.extraSize = view.header.extraFieldLength;
    view.size = CentralDirHeader::calcStructSize() + view.header.fileNameLength +
                view.header.extraFieldLength + view.header.fileCommentLength;
    ZpCentralDirEntry::resolveZip64(view.header, view.extra, view.extraSize, view.uncompressedSize,
                                    view.compressedSize, view.localHeaderOffset);
    return view;
  }
  // Once the records are objects, the view's pointers point into the entry, so they last only as
  // long as it stays in m_entries.
  const ZpCentralDirEntry& entry = *m_entries[i];
  view.header = entry.header;
  view.name = entry.getFilename();
  view.extra = entry.extra.data();
  view.extraSize = entry.extra.size();
  view.uncompressedSize = entry.uncompressedSize;
  view.compressedSize = entry.compressedSize;
  view.localHeaderOffset = entry.localHeaderOffset;
  view.size = entry.getSize();
  return view;
}

// The answer is cached. It sorts views of every name and looks for equal neighbours: names a, b, a
// sort to a, a, b, adjacent_find hits, and the answer is false.
bool ZpCentralDir::hasUniqueNames() const {
  if (m_uniqueNames) return *m_uniqueNames;
  // Sorting positions costs little memory beside a table of names, and the
  // answer lets a listing forget the entries it made.
  const size_t count = recordCount();
  std::vector<std::string_view> names(count);
  for (size_t i = 0; i < count; ++i)
    names[i] = m_raw ? m_raw->name(i) : std::string_view(m_entries[i]->getFilename());
  std::sort(names.begin(), names.end());
  m_uniqueNames = std::adjacent_find(names.begin(), names.end()) == names.end();
  return *m_uniqueNames;
}

// Counts without making any record object.
size_t ZpCentralDir::recordCount() const {
  return m_raw ? m_raw->size() : m_entries.size();
}

const std::vector<std::shared_ptr<ZpCentralDirEntry>>& ZpCentralDir::getEntries() const {
  // Must run first so the returned vector holds every record, not an empty vector beside live
  // bytes.
  makeAllRecords();
  return m_entries;
}

void ZpCentralDir::makeAllRecords() const {
  if (!m_raw) return;
  // Moving m_raw out leaves the directory without bytes, whatever happens below.
  std::shared_ptr<RawRecords> raw = std::move(m_raw);
  // m_rawByName's keys are views into the raw bytes, which may be freed when the local raw goes
  // out of scope, so the map is emptied with them.
  m_rawByName.clear();
  m_entries.clear();
  m_entries.reserve(raw->size());
  // With a record object held, or a RecordList sharing the bytes (use count above the local's
  // one), records come through at so each holder's object is the one in m_entries.
  if (raw->anyHeld() || raw.use_count() > 1) {
    for (size_t i = 0; i < raw->size(); ++i) m_entries.push_back(raw->at(i));
    return;
  }
  // Nobody holds a record or a list of them: each is made once, with
  // nothing to track.
  for (size_t i = 0; i < raw->size(); ++i) {
    auto entry = std::make_shared<ZpCentralDirEntry>();
    entry->readCDH(raw->record(i), nullptr);
    m_entries.push_back(std::move(entry));
  }
}

ZpCentralDir::ZpCentralDir(bool reserveRoom) {
  // reserveRoom only reserves room for 10 record pointers.
  if (reserveRoom) m_entries.reserve(10);
}

ZpCentralDir::~ZpCentralDir() = default;

namespace {

// Any of the four fields at its marker means the Zip64 records hold the real value.
bool markersIn(const EndCentralDirectory& ecd) {
  return ecd.entriesTotal == kZip64Marker16 || ecd.entriesThisDisk == kZip64Marker16 ||
         ecd.centralDirSize == kZip64Marker32 || ecd.centralDirOffset == kZip64Marker32;
}

}  // namespace

bool ZpCentralDir::hasZip64Markers() const {
  return markersIn(m_ecd);
}

// Checks there is room for a locator and a Zip64 end record before the end record, reads the
// locator just before it, and checks its signature and the Zip64 record's signature at the offset
// it gives. This moves the file position; readECD seeks before every later read.
bool ZpCentralDir::zip64RecordsBefore(IPkgFSFileCommon& file, uint64_t ecdPosition) {
  if (ecdPosition < kLocatorSize + kZip64ECDSize) return false;
  uint8_t bytes[kLocatorSize];
  file.seek(static_cast<int64_t>(ecdPosition - kLocatorSize), SEEK_SET);
  if (readFully(file, bytes, kLocatorSize) != kLocatorSize) return false;
  Zip64EndCentralDirectoryLocator locator;
  locator.fromBytes(bytes);
  if (locator.signature != kZip64EndCentralDirectoryLocatorSignature) return false;
  // The offset must leave a whole Zip64 end record before the locator.
  if (locator.zip64EndOffset > ecdPosition - kLocatorSize - kZip64ECDSize) return false;
  file.seek(static_cast<int64_t>(locator.zip64EndOffset), SEEK_SET);
  if (readFully(file, bytes, 4) != 4) return false;
  return getLE32(bytes) == kZip64EndCentralDirectorySignature;
}

void ZpCentralDir::readECD(IPkgFSFileCommon& file, PkgPropertyMgr* properties) {
  if (!file.isSeekable()) throw PackageIOException(kPkgErrReadECD);
  int64_t end = file.seek(0, SEEK_END);
  if (end < static_cast<int64_t>(kECDSize)) throw PackageIOException(kPkgErrReadECD);
  const uint64_t fileSize = static_cast<uint64_t>(end);
  m_fileSize = fileSize;

  struct Candidate {
    uint64_t position;
    EndCentralDirectory ecd;
  };
  std::optional<Candidate> accepted;
  std::optional<Candidate> fallback;
  std::optional<Candidate> trailingFallback;
  bool commentPastEnd = false;

  // A record should end the file with its comment, and its directory (or
  // its Zip64 records) should lie right before it. The first record found
  // from the end that does both wins; failing that, one that ends the file;
  // failing that, one with a comment and its directory before it that has
  // bytes behind it. One whose comment runs past the end never counts.
  auto evaluate = [&](uint64_t position, const uint8_t* bytes) {
    EndCentralDirectory ecd;
    ecd.fromBytes(bytes);
    uint64_t recordEnd = position + kECDSize + ecd.commentLength;
    if (recordEnd > fileSize) {
      commentPastEnd = true;
      return;
    }
    bool consistent =
        markersIn(ecd)
            ? zip64RecordsBefore(file, position)
            : static_cast<uint64_t>(ecd.centralDirOffset) + ecd.centralDirSize == position;
    if (recordEnd == fileSize) {
      if (consistent) {
        accepted = Candidate{position, ecd};
      } else if (!fallback) {
        fallback = Candidate{position, ecd};
      }
    } else if (ecd.commentLength > 0 && consistent && !trailingFallback) {
      trailingFallback = Candidate{position, ecd};
    }
  };

  // The common case: no comment, one read of the last 22 bytes.
  uint8_t last[kECDSize];
  file.seek(static_cast<int64_t>(fileSize - kECDSize), SEEK_SET);
  if (readFully(file, last, kECDSize) != kECDSize) throw PackageIOException(kPkgErrReadECD);
  // Only the first four bytes are compared; evaluate decides whether the record is usable.
  if (std::memcmp(last, kECDSignatureBytes, 4) == 0) evaluate(fileSize - kECDSize, last);

  if (!accepted) {
    // Scan backwards in overlapping blocks, never further than a record
    // with the longest comment can lie.
    const uint64_t windowStart = fileSize > kMaxECDSearch ? fileSize - kMaxECDSearch : 0;
    // Also moved down to every signature found, so no position is evaluated twice.
    uint64_t searchedFrom = fileSize - kECDSize;  // positions at or above were looked at
    uint64_t blockEnd = fileSize;
    std::vector<uint8_t> block(kBlockSize);
    while (!accepted && blockEnd > windowStart) {
      // A block spans kBlockSize bytes below its end, or starts at windowStart when less remains.
      uint64_t blockStart =
          blockEnd - windowStart > kBlockSize ? blockEnd - kBlockSize : windowStart;
      size_t length = static_cast<size_t>(blockEnd - blockStart);
      if (length < 4) break;
      file.seek(static_cast<int64_t>(blockStart), SEEK_SET);
      if (readFully(file, block.data(), length) != length) throw PackageIOException(kPkgErrReadECD);
      // i runs from length − 4 down to 0, so positions nearer the end are evaluated first, which
      // the first-from-the-end order depends on.
      for (size_t i = length - 4 + 1; i-- > 0 && !accepted;) {
        uint64_t position = blockStart + i;
        if (position >= searchedFrom) continue;
        if (std::memcmp(&block[i], kECDSignatureBytes, 4) != 0) continue;
        searchedFrom = position;
        // A signature too near the end for a whole record is passed over.
        if (position + kECDSize > fileSize) continue;
        uint8_t bytes[kECDSize];
        // A record wholly in the block is copied from it; one running past the block's end is read
        // again from the file.
        if (i + kECDSize <= length) {
          std::memcpy(bytes, &block[i], kECDSize);
        } else {
          file.seek(static_cast<int64_t>(position), SEEK_SET);
          if (readFully(file, bytes, kECDSize) != kECDSize)
            throw PackageIOException(kPkgErrReadECD);
        }
        evaluate(position, bytes);
      }
      if (blockStart == windowStart) break;
      // The next block ends three bytes into this one, so its last scanned position is just below
      // this block's start.
      blockEnd = blockStart + kBlockOverlap;
    }
  }

  // Preference: consistent and ending the file, then ending the file, then a consistent record
  // with a comment and bytes behind it.
  if (!accepted) accepted = fallback;
  if (!accepted) accepted = trailingFallback;
  if (!accepted) {
    // Past-the-end comments are reported only when no record could be used at all.
    if (commentPastEnd) throw PackageIOException(kPkgErrReadComment);
    throw PackageException(kPkgErrFindECD);
  }

  m_ecd = accepted->ecd;
  m_ecdPosition = accepted->position;
  // The directory must end before the end record; readZip64Data lowers this to the Zip64 record's
  // offset.
  m_directoryLimit = m_ecdPosition;
  if (isSplitDisk(m_ecd.diskNumber) || isSplitDisk(m_ecd.centralDirDisk)) {
    throw PackageException(kPkgErrSplitZip);
  }

  // evaluate only accepts records whose comment ends at or before the file's end, so this read
  // covers bytes that exist.
  m_comment.resize(m_ecd.commentLength);
  file.seek(static_cast<int64_t>(m_ecdPosition + kECDSize), SEEK_SET);
  if (readFully(file, m_comment.data(), m_comment.size()) != m_comment.size()) {
    throw PackageIOException(kPkgErrReadComment);
  }
  if (properties) {
    properties->setZipProperty(PkgPropertyMgr::s_packagePath, kZipPropArchiveComment,
                               std::string(m_comment.begin(), m_comment.end()), true);
  }
  // These may still be markers until readZip64Data replaces them.
  m_count = m_ecd.entriesTotal;
  m_cdSize = m_ecd.centralDirSize;
  m_cdOffset = m_ecd.centralDirOffset;
}

void ZpCentralDir::readZip64Data(IPkgFSFileCommon& file) {
  // Without markers the 16/32-bit values from readECD stand.
  if (!hasZip64Markers()) return;
  if (!file.isSeekable() || m_ecdPosition < kLocatorSize) {
    throw PackageIOException(kPkgErrReadZip64ECDL);
  }
  const uint64_t locatorPosition = m_ecdPosition - kLocatorSize;
  uint8_t bytes[kZip64ECDSize];
  file.seek(static_cast<int64_t>(locatorPosition), SEEK_SET);
  if (readFully(file, bytes, kLocatorSize) != kLocatorSize) {
    throw PackageIOException(kPkgErrReadZip64ECDL);
  }
  m_zip64Locator.fromBytes(bytes);
  if (m_zip64Locator.signature != kZip64EndCentralDirectoryLocatorSignature) {
    throw PackageException(kPkgErrBadZip64ECDLSignature);
  }
  if (m_zip64Locator.zip64EndDisk != 0 || m_zip64Locator.totalDisks > 1) {
    throw PackageException(kPkgErrSplitZip);
  }
  // The record must lie whole before its locator.
  uint64_t offset = m_zip64Locator.zip64EndOffset;
  // For example, a locator at 10,000 pointing at 9,990 leaves 10 bytes, fewer than a Zip64 end
  // record, so the read is refused.
  if (offset > locatorPosition || locatorPosition - offset < kZip64ECDSize) {
    throw PackageIOException(kPkgErrReadZip64ECD);
  }
  file.seek(static_cast<int64_t>(offset), SEEK_SET);
  if (readFully(file, bytes, kZip64ECDSize) != kZip64ECDSize) {
    throw PackageIOException(kPkgErrReadZip64ECD);
  }
  m_zip64Ecd.fromBytes(bytes);
  if (m_zip64Ecd.signature != kZip64EndCentralDirectorySignature) {
    throw PackageException(kPkgErrBadZip64ECDSignature);
  }
  if (m_zip64Ecd.diskNumber != 0 || m_zip64Ecd.centralDirDisk != 0) {
    throw PackageException(kPkgErrSplitZip);
  }
  m_count = m_zip64Ecd.entriesTotal;
  m_cdSize = m_zip64Ecd.centralDirSize;
  m_cdOffset = m_zip64Ecd.centralDirOffset;
  // From here the directory must end before the Zip64 end record.
  m_directoryLimit = offset;
}

void ZpCentralDir::readCDEntries(IPkgFSFileCommon& file, PkgPropertyMgr* properties,
                                 bool datesWhenAsked) {
  if (m_count >= (uint64_t{1} << 32) || m_count > kMaxEntries) {
    throw PackageIOException(kPkgErrTooManyCDEntries);
  }
  // Check the count against what the directory and the file can hold before
  // making room for it: every record takes at least 46 bytes.
  if (m_cdOffset > m_directoryLimit || m_cdSize > m_directoryLimit - m_cdOffset ||
      m_count > m_cdSize / CentralDirHeader::calcStructSize()) {
    throw PackageIOException(kPkgErrTooManyCDEntries);
  }
  // A new read replaces the records, so every cache built on the old ones is reset.
  m_raw.reset();
  m_entries.clear();
  m_uniqueNames.reset();
  m_byName.clear();
  m_rawByName.clear();
  m_indexed = false;
  m_walkedOnce = false;
  // A stream that cannot seek is read from its current position.
  if (file.isSeekable()) file.seek(static_cast<int64_t>(m_cdOffset), SEEK_SET);

  // The records' bytes, read as one block (more only for records that run
  // past the size the directory states); a record becomes an object when
  // asked for.
  constexpr size_t kHeader = CentralDirHeader::calcStructSize();
  // No more than the records could take, whatever size the directory
  // claims.
  const uint64_t stated = std::min<uint64_t>(m_cdSize, m_count * (kHeader + 3 * kMaxFieldLength));
  auto raw = std::make_shared<RawRecords>();
  std::vector<uint8_t>& bytes = raw->bytes;
  bytes.reserve(static_cast<size_t>(stated));
  raw->offsets.reserve(static_cast<size_t>(m_count));
  size_t pos = 0;
  // Grows the buffer until need bytes lie past pos; false when a read returns nothing. With a
  // stated size of 500, the first call reads up to 500 bytes at once. A record running past them
  // makes later calls read at least 64 KiB.
  const auto ensure = [&](size_t need) {
    while (bytes.size() - pos < need) {
      // The stated directory first, no more: the buffer is zeroed as it
      // grows, and a small directory would otherwise pay for a whole
      // read-ahead.
      const size_t rest = stated > bytes.size() ? static_cast<size_t>(stated) - bytes.size() : 0;
      const size_t want = std::max(need - (bytes.size() - pos), rest > 0 ? rest : kReadAhead);
      const size_t old = bytes.size();
      bytes.resize(old + want);
      const size_t got = readFully(file, bytes.data() + old, want);
      bytes.resize(old + got);
      if (got == 0) return false;
    }
    return true;
  };
  for (uint64_t i = 0; i < m_count; ++i) {
    if (!ensure(kHeader)) throw PackageIOException(kPkgErrShortCDH);
    // The three lengths are copied out before the next ensure, since growing the buffer can move
    // it and leave at dangling.
    const uint8_t* at = bytes.data() + pos;
    if (getLE32(at) != kCentralDirHeaderSignature) throw PackageIOException(kPkgErrBadCDHSignature);
    const size_t nameLength = lengthAt(at, kNameLengthField);
    const size_t extraLength = lengthAt(at, kExtraLengthField);
    const size_t commentLength = lengthAt(at, kCommentLengthField);
    // Separate checks let the error name the part that was cut short.
    if (!ensure(kHeader + nameLength)) throw PackageIOException(kPkgErrReadFileName);
    if (!ensure(kHeader + nameLength + extraLength))
      throw PackageIOException(kPkgErrReadExtraField);
    if (!ensure(kHeader + nameLength + extraLength + commentLength))
      throw PackageIOException(kPkgErrReadComment);
    // A record's offset is stored only once all its bytes are in the buffer.
    raw->offsets.push_back(pos);
    // The Macintosh type and creator of the extra field are properties.
    if (properties && extraLength > 0 && nameLength > 0) {
      // The record object is dropped at the end of the block; it is made only for what readCDH
      // does with properties.
      ZpCentralDirEntry record;
      record.readCDH(bytes.data() + pos, properties);
    }
    pos += kHeader + nameLength + extraLength + commentLength;
  }
  // Drops read-ahead bytes past the last record.
  bytes.resize(pos);
  // Leaves the file just after the records actually parsed.
  if (file.isSeekable()) file.seek(static_cast<int64_t>(m_cdOffset + pos), SEEK_SET);
  m_raw = std::move(raw);

  // Here hasUniqueNames is worked out from the raw bytes and cached.
  if (!properties || (datesWhenAsked && hasUniqueNames())) return;
  const RawRecords& records = *m_raw;
  // In file order, so that the last record of a name sets its dates.
  auto* hex = BasePkgHexStrings::getInstance();
  // Reserves room only when every name's dates are set now.
  if (!datesWhenAsked) properties->reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string name(records.name(i));
    // A record with an empty name gets no date properties.
    if (name.empty()) continue;
    CentralDirHeader header;
    header.fromBytes(records.record(i));
    properties->setZipProperty(name, kZipPropDOSDate, hex->iToHexString(header.date), true);
    properties->setZipProperty(name, kZipPropDOSTime, hex->iToHexString(header.time), true);
  }
}

void ZpCentralDir::writeCDEntries(IPkgFSFileCommon& file, PkgPropertyMgr* properties) {
  // Every record must be an object to write itself.
  makeAllRecords();
  int64_t start = file.tell();
  for (const auto& entry : m_entries) entry->writeCDH(file, properties);
  m_cdOffset = static_cast<uint64_t>(start);
  // The records may have changed size while being written (properties,
  // Zip64 records); the directory's size is what was written.
  m_cdSize = static_cast<uint64_t>(file.tell() - start);
  // The count becomes the records written, replacing what was read or added.
  m_count = m_entries.size();
}

void ZpCentralDir::writeECD(IPkgFSFileCommon& file, PkgPropertyMgr* properties) {
  std::vector<uint8_t> comment = m_comment;
  // With a properties manager, its comment text replaces the stored comment.
  if (properties) {
    std::string text =
        properties->getZipProperty(PkgPropertyMgr::s_packagePath, kZipPropArchiveComment);
    comment.assign(text.begin(), text.end());
  }
  // The comment must fit the end record's 16-bit length field.
  if (comment.size() > kMaxFieldLength) throw PackageException(kPkgErrBadArgument);

  // A value at or above its field's marker is written as the marker. For example, 70,000 records
  // give entriesThisDisk = kZip64Marker16, and Zip64 records follow.
  bool zip64 =
      m_count >= kZip64Marker16 || m_cdSize >= kZip64Marker32 || m_cdOffset >= kZip64Marker32;
  EndCentralDirectory ecd;
  ecd.entriesThisDisk = m_count >= kZip64Marker16 ? kZip64Marker16 : static_cast<uint16_t>(m_count);
  // One disk, so the total equals this disk's count.
  ecd.entriesTotal = ecd.entriesThisDisk;
  ecd.centralDirSize =
      m_cdSize >= kZip64Marker32 ? kZip64Marker32 : static_cast<uint32_t>(m_cdSize);
  ecd.centralDirOffset =
      m_cdOffset >= kZip64Marker32 ? kZip64Marker32 : static_cast<uint32_t>(m_cdOffset);
  ecd.commentLength = static_cast<uint16_t>(comment.size());

  if (zip64) {
    m_zip64Ecd = Zip64EndCentralDirectory();
    // Filled from the end record, then given the full 64-bit values.
    m_zip64Ecd.updateFromECD(ecd);
    m_zip64Ecd.versionNeeded = {45, 0};
    m_zip64Ecd.entriesThisDisk = m_count;
    m_zip64Ecd.entriesTotal = m_count;
    m_zip64Ecd.centralDirSize = m_cdSize;
    m_zip64Ecd.centralDirOffset = m_cdOffset;
    // The Zip64 record goes first, its locator after it and the end record last, the layout
    // readZip64Data and zip64RecordsBefore look for.
    int64_t position = file.tell();
    uint8_t bytes[kZip64ECDSize];
    m_zip64Ecd.toBytes(bytes);
    writeFully(file, bytes, kZip64ECDSize);
    m_zip64Locator = Zip64EndCentralDirectoryLocator();
    m_zip64Locator.zip64EndOffset = static_cast<uint64_t>(position);
    m_zip64Locator.totalDisks = 1;
    m_zip64Locator.toBytes(bytes);
    writeFully(file, bytes, kLocatorSize);
  }
  // m_ecd becomes what was written.
  m_ecd = ecd;
  std::vector<uint8_t> out(kECDSize + comment.size());
  ecd.toBytes(out.data());
  std::copy(comment.begin(), comment.end(), out.begin() + kECDSize);
  writeFully(file, out.data(), out.size());
}

void ZpCentralDir::buildIndex() const {
  makeAllRecords();
  if (m_indexed) return;
  m_byName.reserve(m_entries.size());
  // emplace keeps an existing key, so the index holds the first record of each name.
  for (const auto& entry : m_entries) m_byName.emplace(entry->getFilename(), entry);
  m_indexed = true;
}

std::shared_ptr<ZpCentralDirEntry> ZpCentralDir::getCDirEntry(const std::string& name) const {
  // With records a, b, a, a look-up of a gives position 0 either by the walk or from m_rawByName,
  // whose emplace keeps the first position.
  if (m_raw) {
    const RawRecords& records = *m_raw;
    // A package that is only listed asks once (for its mimetype): the
    // first look-up walks the records rather than index them all.
    if (!m_walkedOnce) {
      m_walkedOnce = true;
      for (size_t i = 0; i < records.size(); ++i)
        if (records.name(i) == name) return records.at(i);
      return nullptr;
    }
    // Built once; its keys view the raw bytes, so makeAllRecords empties it when they go.
    if (m_rawByName.empty()) {
      m_rawByName.reserve(records.size());
      for (size_t i = 0; i < records.size(); ++i)
        m_rawByName.emplace(records.name(i), static_cast<uint32_t>(i));
    }
    auto found = m_rawByName.find(name);
    return found == m_rawByName.end() ? nullptr : records.at(found->second);
  }
  // Once the records are objects, the first look-up still walks them, and later ones build the
  // index.
  if (!m_indexed && !m_walkedOnce) {
    m_walkedOnce = true;
    for (const auto& entry : m_entries)
      if (entry->getFilename() == name) return entry;
    return nullptr;
  }
  buildIndex();
  auto found = m_byName.find(name);
  return found == m_byName.end() ? nullptr : found->second;
}

void ZpCentralDir::addCDirEntry(std::shared_ptr<ZpCentralDirEntry> entry) {
  // A null entry is ignored.
  if (!entry) return;
  makeAllRecords();
  // An earlier record of the same name stays in the index, so look-ups still find the first.
  if (m_indexed) m_byName.emplace(entry->getFilename(), entry);
  m_uniqueNames = false;
  m_cdSize += entry->getSize();
  ++m_count;
  m_entries.push_back(std::move(entry));
}

bool ZpCentralDir::deleteCDirEntry(const std::string& name) {
  // The answer stays that of the records read.
  (void)hasUniqueNames();
  buildIndex();
  auto found = m_byName.find(name);
  if (found == m_byName.end()) return false;
  ZpCentralDirEntry* target = found->second.get();
  m_byName.erase(found);
  auto it = std::find_if(m_entries.begin(), m_entries.end(),
                         [target](const auto& e) { return e.get() == target; });
  if (it == m_entries.end()) return false;
  m_entries.erase(it);
  // The count never drops below zero.
  if (m_count > 0) --m_count;
  // A later record of the same name becomes the one found by name.
  for (const auto& entry : m_entries) {
    if (entry->getFilename() == name) {
      m_byName.emplace(name, entry);
      break;
    }
  }
  return true;
}

}  // namespace pkg::zip
