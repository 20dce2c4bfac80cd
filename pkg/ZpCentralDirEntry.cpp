/*
 * Reads, writes and edits one zip central-directory record, keeping 64-bit sizes and a
 * local-header offset beside the header's 32-bit fields. Reading fills the header, name, extra
 * field and comment, then resolveExtra takes the real values from any Zip64 record and copies a
 * Macintosh type/creator record into the properties manager under the entry's name. Writing goes
 * the other way: date, time and type/creator come from the properties, and the extra field is
 * rebuilt so that a Zip64 record appears only when a value reaches the marker. updateSizes and
 * setLocalHeaderOffset keep the clamped header fields in step with the 64-bit members, and
 * createLocalEntry derives the matching local header.
 */
#include "pkg/ZpCentralDirEntry.h"

#include <cstdint>
#include <cstdio>

#include "pkg/BasePkgHexStrings.h"
#include "pkg/PackageException.h"
#include "pkg/PkgPropertyMgr.h"
#include "pkg/ZipIO.h"
#include "pkg/ZpLocalFileEntry.h"

namespace pkg::zip {

namespace {

// Versions are major times ten plus minor, so 20 is 2.0 and 45 is 4.5; updateSizes moves to 45
// once a Zip64 record is present.
constexpr uint8_t kVersion20 = 20;
constexpr uint8_t kVersion45 = 45;
constexpr uint8_t kHostByte = 63;

// A value equal to the marker also becomes the marker, because a reader would otherwise take it as
// a pointer into a Zip64 record; 0x100000000 likewise becomes the marker.
uint32_t clamp32(uint64_t value) {
  return value >= kZip64Marker32 ? kZip64Marker32 : static_cast<uint32_t>(value);
}

// Adds a 4-byte id/length header and then count little-endian 64-bit values; with count 2 that is
// 20 bytes whose length field says 16.
void appendZip64Record(std::vector<uint8_t>& out, const uint64_t* values, size_t count) {
  size_t start = out.size();
  out.resize(start + 4 + 8 * count);
  ExtraDataHeader{kZip64ExtraId, static_cast<uint16_t>(8 * count)}.toBytes(&out[start]);
  for (size_t i = 0; i < count; ++i) putLE64(&out[start + 4 + 8 * i], values[i]);
}

// The appended size includes the record's own header, so the whole record is calcStructSize bytes.
void append2705Record(std::vector<uint8_t>& out, const FileTypeAndCreator_2705& value) {
  size_t start = out.size();
  out.resize(start + ExtraData_2705::calcStructSize());
  ExtraData_2705(value).toBytes(&out[start]);
}

}  // namespace

// The hex text is decoded into eight zeroed bytes: the first four are the file type and the last
// four the creator, and bytes the text does not supply stay zero. It returns false with no
// manager, an unnamed entry or an empty property, which is how an emptied property drops the
// record on write.
bool macTypeCreatorOf(PkgPropertyMgr* properties, const std::string& name,
                      FileTypeAndCreator_2705& out) {
  if (!properties || name.empty()) return false;
  std::string text = properties->getZipProperty(name, kZipPropMacTypeCreator);
  if (text.empty()) return false;
  uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  uint32_t count = sizeof(bytes);
  BasePkgHexStrings::getInstance()->decodeHexString(text, bytes, count);
  for (int i = 0; i < 4; ++i) {
    out.fileType[i] = bytes[i];
    out.creator[i] = bytes[4 + i];
  }
  return true;
}

// Each value is replaced only when its property is non-empty, so an unset date or time keeps what
// the header already holds.
void applyDateTimeProperties(PkgPropertyMgr* properties, const std::string& name, uint16_t& date,
                             uint16_t& time) {
  if (!properties || name.empty()) return;
  auto* hex = BasePkgHexStrings::getInstance();
  std::string text = properties->getZipProperty(name, kZipPropDOSDate);
  if (!text.empty()) hex->hexStringToI(text, date);
  text = properties->getZipProperty(name, kZipPropDOSTime);
  if (!text.empty()) hex->hexStringToI(text, time);
}

ZpCentralDirEntry::ZpCentralDirEntry() {
  header.versionMadeBy = {kVersion20, kHostByte};
  header.versionNeeded = {kVersion20, 0};
}

ZpCentralDirEntry::ZpCentralDirEntry(const ZpCentralDirEntry&) = default;
ZpCentralDirEntry& ZpCentralDirEntry::operator=(const ZpCentralDirEntry&) = default;
ZpCentralDirEntry::~ZpCentralDirEntry() = default;

// The fixed part is read first because its three lengths size the name, extra and comment reads
// that follow in file order. Each short read throws the code of the field that ran out, and the
// 64-bit values are resolved only after everything has been read.
void ZpCentralDirEntry::readCDH(IPkgFSFileCommon& file, PkgPropertyMgr* properties) {
  uint8_t bytes[CentralDirHeader::calcStructSize()];
  if (readFully(file, bytes, sizeof(bytes)) != sizeof(bytes)) {
    throw PackageIOException(kPkgErrShortCDH);
  }
  header.fromBytes(bytes);
  if (header.signature != kCentralDirHeaderSignature) {
    throw PackageIOException(kPkgErrBadCDHSignature);
  }
  m_name.assign(header.fileNameLength, '\0');
  if (readFully(file, m_name.data(), m_name.size()) != m_name.size()) {
    throw PackageIOException(kPkgErrReadFileName);
  }
  extra.resize(header.extraFieldLength);
  if (readFully(file, extra.data(), extra.size()) != extra.size()) {
    throw PackageIOException(kPkgErrReadExtraField);
  }
  comment.resize(header.fileCommentLength);
  if (readFully(file, comment.data(), comment.size()) != comment.size()) {
    throw PackageIOException(kPkgErrReadComment);
  }
  resolveExtra(properties);
}

void ZpCentralDirEntry::readCDH(const uint8_t* bytes, PkgPropertyMgr* properties) {
  header.fromBytes(bytes);
  if (header.signature != kCentralDirHeaderSignature) {
    throw PackageIOException(kPkgErrBadCDHSignature);
  }
  // Name, extra field and comment follow the fixed header back to back, and each is sized only by
  // the header's lengths.
  const uint8_t* at = bytes + CentralDirHeader::calcStructSize();
  m_name.assign(reinterpret_cast<const char*>(at), header.fileNameLength);
  at += header.fileNameLength;
  extra.assign(at, at + header.extraFieldLength);
  at += header.extraFieldLength;
  comment.assign(at, at + header.fileCommentLength);
  resolveExtra(properties);
}

// Only the first Zip64 record counts. It holds values only for fields that carry the marker,
// always in the order uncompressed, compressed, offset; if only the offset is marked, its value is
// the record's first 8 bytes.
void ZpCentralDirEntry::resolveZip64(const CentralDirHeader& header, const uint8_t* extra,
                                     size_t extraSize, uint64_t& uncompressed, uint64_t& compressed,
                                     uint64_t& localOffset) {
  uncompressed = header.uncompressedSize;
  compressed = header.compressedSize;
  localOffset = header.localHeaderOffset;
  ExtraFieldWalker walker(extra, extraSize);
  ExtraRecord record;
  while (walker.next(record)) {
    if (record.id != kZip64ExtraId) continue;
    size_t pos = 0;
    auto take = [&](uint64_t& value) {
      // A record too short for the next value leaves that field at its header value, and because
      // pos does not advance, every later field is left the same way.
      if (record.dataSize - pos < 8) return;
      value = getLE64(record.data + pos);
      pos += 8;
    };
    if (header.uncompressedSize == kZip64Marker32) take(uncompressed);
    if (header.compressedSize == kZip64Marker32) take(compressed);
    if (header.localHeaderOffset == kZip64Marker32) take(localOffset);
    return;
  }
}

// The 64-bit values are resolved even without a manager. Every 2705 record that parse accepts
// overwrites the property, so the last one wins, and records parse rejects are ignored.
void ZpCentralDirEntry::resolveExtra(PkgPropertyMgr* properties) {
  resolveZip64(header, extra.data(), extra.size(), uncompressedSize, compressedSize,
               localHeaderOffset);
  if (!properties || m_name.empty()) return;
  ExtraFieldWalker walker(extra.data(), extra.size());
  ExtraRecord record;
  while (walker.next(record)) {
    if (record.id != kMacExtraId) continue;
    FileTypeAndCreator_2705 value;
    if (ExtraData_2705::parse(record.data, record.dataSize, value)) {
      std::string text = BasePkgHexStrings::getInstance()->encodeHexString(&value, 8);
      properties->setZipProperty(m_name, kZipPropMacTypeCreator, text, true);
    }
  }
}

// Other records are copied byte for byte in their places. The first Zip64 record is replaced where
// it stood by one holding only the values that now need it, or is dropped when none do, and later
// Zip64 records are dropped. 2705 records are handled the same way from the property, but only
// when a manager is given; otherwise they are copied unchanged. A needed record of either kind
// that was not met in the old field is appended at the end.
std::vector<uint8_t> ZpCentralDirEntry::buildExtraForWrite(PkgPropertyMgr* properties) const {
  // The values that do not fit their 32-bit fields, in the record's order.
  uint64_t big[3];
  size_t bigCount = 0;
  // This order matches what resolveZip64 reads; a large offset alone gives one value and a 12-byte
  // record.
  if (uncompressedSize >= kZip64Marker32) big[bigCount++] = uncompressedSize;
  if (compressedSize >= kZip64Marker32) big[bigCount++] = compressedSize;
  if (localHeaderOffset >= kZip64Marker32) big[bigCount++] = localHeaderOffset;

  FileTypeAndCreator_2705 mac;
  bool haveMac = macTypeCreatorOf(properties, m_name, mac);

  std::vector<uint8_t> out;
  out.reserve(extra.size() + 32);
  bool zip64Written = false;
  bool macWritten = false;
  ExtraFieldWalker walker(extra.data(), extra.size());
  ExtraRecord record;
  while (walker.next(record)) {
    if (record.id == kZip64ExtraId) {
      // Written only when needed, and then exactly as the header needs it.
      if (bigCount > 0 && !zip64Written) appendZip64Record(out, big, bigCount);
      zip64Written = true;
    } else if (record.id == kMacExtraId && properties) {
      if (haveMac && !macWritten) append2705Record(out, mac);
      macWritten = true;
    } else {
      const uint8_t* start = extra.data() + record.offset;
      // record.offset points at the record's 4-byte header, so the header and its data are copied
      // together.
      out.insert(out.end(), start, start + 4 + record.dataSize);
    }
  }
  if (bigCount > 0 && !zip64Written) appendZip64Record(out, big, bigCount);
  if (haveMac && !macWritten) append2705Record(out, mac);
  return out;
}

// Name and comment lengths are checked before anything changes. The rebuilt extra field is swapped
// in, so afterwards extra and getSize describe exactly the bytes that were written.
void ZpCentralDirEntry::writeCDH(IPkgFSFileCommon& file, PkgPropertyMgr* properties) {
  if (m_name.size() > kMaxFieldLength || comment.size() > kMaxFieldLength) {
    throw PackageException(kPkgErrBadArgument);
  }
  applyDateTimeProperties(properties, m_name, header.date, header.time);
  std::vector<uint8_t> written = buildExtraForWrite(properties);
  if (written.size() > kMaxFieldLength) throw PackageException(kPkgErrBadArgument);
  extra.swap(written);

  // All lengths and clamped values are recomputed from the members, so stale header fields left by
  // reading or editing never reach the output.
  header.signature = kCentralDirHeaderSignature;
  header.uncompressedSize = clamp32(uncompressedSize);
  header.compressedSize = clamp32(compressedSize);
  header.localHeaderOffset = clamp32(localHeaderOffset);
  header.fileNameLength = static_cast<uint16_t>(m_name.size());
  header.extraFieldLength = static_cast<uint16_t>(extra.size());
  header.fileCommentLength = static_cast<uint16_t>(comment.size());

  std::vector<uint8_t> out(CentralDirHeader::calcStructSize() + m_name.size() + extra.size() +
                           comment.size());
  header.toBytes(out.data());
  size_t pos = CentralDirHeader::calcStructSize();
  std::copy(m_name.begin(), m_name.end(), out.begin() + static_cast<std::ptrdiff_t>(pos));
  pos += m_name.size();
  std::copy(extra.begin(), extra.end(), out.begin() + static_cast<std::ptrdiff_t>(pos));
  pos += extra.size();
  std::copy(comment.begin(), comment.end(), out.begin() + static_cast<std::ptrdiff_t>(pos));
  writeFully(file, out.data(), out.size());
}

// The local entry becomes Zip64 only for sizes at or above the marker, because a local header
// carries no offset. Its Zip64 local record then sits at position 0 of the extra field, ahead of
// any 2705 record taken from the property.
std::unique_ptr<ZpLocalFileEntry> ZpCentralDirEntry::createLocalEntry(bool useDataDescriptor,
                                                                      PkgPropertyMgr* properties) {
  auto local = std::make_unique<ZpLocalFileEntry>();
  local->name = m_name;
  local->zip64 = uncompressedSize >= kZip64Marker32 || compressedSize >= kZip64Marker32;
  local->uncompressedSize64 = uncompressedSize;
  local->compressedSize64 = compressedSize;
  if (local->zip64) {
    Zip64LocalExtendedInfo info;
    info.uncompressedSize = uncompressedSize;
    info.compressedSize = compressedSize;
    local->extra.resize(Zip64LocalExtendedInfo::calcStructSize());
    info.toBytes(local->extra.data());
    local->zip64ExtraPos = 0;
  }
  FileTypeAndCreator_2705 mac;
  if (macTypeCreatorOf(properties, m_name, mac)) append2705Record(local->extra, mac);

  // The flag is set on this central header before it is copied, which is how both headers carry
  // it; nothing here clears it.
  if (useDataDescriptor) header.flags |= kFlagDataDescriptor;
  local->header = LocalFileHeader(header);
  // Lengths come from the local entry's own name and extra field, which differ from the central
  // ones.
  local->header.fileNameLength = static_cast<uint16_t>(m_name.size());
  local->header.extraFieldLength = static_cast<uint16_t>(local->extra.size());
  if (local->zip64) {
    // With a Zip64 record both 32-bit sizes hold the marker.
    local->header.uncompressedSize = kZip64Marker32;
    local->header.compressedSize = kZip64Marker32;
  }
  return local;
}

// On a file that cannot seek, the local header is read from the current position, so the caller
// must already be there. An offset seek cannot take is refused with the short-header code.
std::unique_ptr<ZpLocalFileEntry> ZpCentralDirEntry::fetchLocalEntry(IPkgFSFileCommon& file) const {
  if (file.isSeekable()) {
    if (localHeaderOffset > static_cast<uint64_t>(INT64_MAX)) {
      throw PackageIOException(kPkgErrShortCDH);
    }
    file.seek(static_cast<int64_t>(localHeaderOffset), SEEK_SET);
  }
  auto local = std::make_unique<ZpLocalFileEntry>();
  local->readLFH(file);
  return local;
}

// The extra field is counted as it stands now, which after writeCDH is its written size.
uint64_t ZpCentralDirEntry::getSize() const {
  return CentralDirHeader::calcStructSize() + m_name.size() + extra.size() + comment.size();
}

void ZpCentralDirEntry::setFilename(const std::string& name) {
  // Names of up to 65535 bytes fit the 16-bit length field.
  if (name.size() >= 65536) throw PackageException(kPkgErrBadArgument);
  m_name = name;
  header.fileNameLength = static_cast<uint16_t>(name.size());
}

void ZpCentralDirEntry::updateSizes(uint64_t uncompressed, uint64_t compressed) {
  // Both sizes zero make the entry stored, whatever method it was written with.
  if (uncompressed == 0 && compressed == 0) header.method = stored;
  uncompressedSize = uncompressed;
  compressedSize = compressed;

  uint64_t big[3];
  size_t bigCount = 0;
  if (uncompressed >= kZip64Marker32) big[bigCount++] = uncompressed;
  if (compressed >= kZip64Marker32) big[bigCount++] = compressed;
  // The offset is included so that the record holds every marked field; set the offset before
  // calling this, because setLocalHeaderOffset does not rebuild the record itself.
  if (localHeaderOffset >= kZip64Marker32) big[bigCount++] = localHeaderOffset;

  // Any earlier Zip64 record gives way to the new one.
  std::vector<uint8_t> kept;
  ExtraFieldWalker walker(extra.data(), extra.size());
  ExtraRecord record;
  while (walker.next(record)) {
    if (record.id == kZip64ExtraId) continue;
    const uint8_t* start = extra.data() + record.offset;
    kept.insert(kept.end(), start, start + 4 + record.dataSize);
  }
  if (bigCount > 0) appendZip64Record(kept, big, bigCount);
  extra.swap(kept);
  header.extraFieldLength = static_cast<uint16_t>(extra.size());

  header.uncompressedSize = clamp32(uncompressed);
  header.compressedSize = clamp32(compressed);
  header.localHeaderOffset = clamp32(localHeaderOffset);
  // Without a Zip64 record both versions go back to 20.
  uint8_t version = bigCount > 0 ? kVersion45 : kVersion20;
  header.versionMadeBy.format = version;
  header.versionNeeded.format = version;
}

void ZpCentralDirEntry::setLocalHeaderOffset(uint64_t offset) {
  localHeaderOffset = offset;
  header.localHeaderOffset = clamp32(offset);
}

bool ZpCentralDirEntry::isEncrypted() const {
  // Either the traditional or the strong encryption flag marks the entry as encrypted.
  return (header.flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0;
}

}  // namespace pkg::zip
