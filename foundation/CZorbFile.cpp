/*
 * Reads and writes text in a chosen encoding on top of CFile, converting between UTF-16 and the
 * file's bytes through CZorbUnicodeConverter. Writes convert UTF-16 into a buffer sized by the
 * converter's estimate; line writes split the text on CR and LF and put one CR for each line end.
 * Line reads scan raw code units for a line end, decode that line, and keep what does not fit the
 * caller's buffer in m_pending, tied to the file position. Block reads decode with a decoder that
 * lives across calls and carry unfinished bytes in m_carry, valid only while the position equals
 * m_carryPosition. Open, Close and ReadFile drop all of this through ForgetReadState.
 */
#include "foundation/CZorbFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/CString.h"
#include "foundation/CZorbUnicodeConverter.h"
#include "foundation/StringUtil.h"
#include "platform/os/TextConverter.h"

namespace {

namespace textstatus = platform::textstatus;

// Raw reads go through this many bytes at a time.
constexpr size_t kChunk = 4096;
// ReadFileDecode's block.
constexpr size_t kBlock = 4096;

// The code unit of width bytes at p, in the encoding's byte order.
uint32_t unitAt(const char* p, unsigned width, bool littleEndian) {
  uint32_t v = 0;
  // Builds the unit from its bytes, most significant first: with width 2, little-endian, bytes
  // 0x0A 0x00 give p[1] then p[0], so 0x000A.
  for (unsigned k = 0; k < width; ++k)
    v = (v << 8) | static_cast<unsigned char>(p[littleEndian ? width - 1 - k : k]);
  return v;
}

bool isLineEnd(uint32_t unit) {
  return unit == '\r' || unit == '\n';
}

bool isHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}

}  // namespace

CZorbFile::CZorbFile(uint32_t encoding) : m_encoding(encoding) {}

CZorbFile::~CZorbFile() = default;

bool CZorbFile::Open(const char16_t* path, unsigned int flags, bool raw) {
  // A pending line or carried bytes from the previous file must not be served for the new one.
  ForgetReadState();
  return CFile::Open(path, flags, raw);
}

void CZorbFile::Close() {
  ForgetReadState();
  CFile::Close();
}

void CZorbFile::ForgetReadState() {
  m_pending.clear();
  // -1 marks no position; the pending line and the carried bytes go together with the decoder.
  m_pendingPosition = -1;
  m_carry.clear();
  m_blockDecoder.reset();
  m_carryPosition = -1;
}

void CZorbFile::SetScriptCode(uint32_t encoding) {
  m_encoding = encoding;
  // The decoder was made for the old encoding; DecodeBlock makes a new one when it next runs.
  m_blockDecoder.reset();
}

uint32_t CZorbFile::GetScriptCode() const {
  return m_encoding;
}

unsigned CZorbFile::UnitWidth() const {
  return CZorbUnicodeConverter::GetCodeUnitSize(m_encoding);
}

// ---------------------------------------------------------------- writing

int CZorbFile::Write(const void* text, unsigned int length) {
  const auto* units = static_cast<const char16_t*>(text);
  if (!units) return 0;
  // A length of 0 means the text ends at its first zero unit, which is counted here.
  if (length == 0)
    while (units[length]) ++length;
  return WriteEncoded(units, length);
}

int CZorbFile::WriteEncoded(const char16_t* text, size_t length) {
  // Nothing to convert counts as success; the line writers take any nonzero result as a failure.
  if (length == 0) return 0;
  // The estimate holds every encoding's worst case; should a converter
  // still need more, convert again into a larger buffer rather than write
  // part of the text.
  size_t size = static_cast<size_t>(CZorbUnicodeConverter::GetMaxBufSizeToConvertToScript(
                    m_encoding, static_cast<uint32_t>(length))) +
                1;
  std::vector<char> bytes;
  // Each kOutputBufferFull doubles the buffer and converts the whole text again: an estimate of
  // 100 gives 101, then 202, then 404 bytes.
  for (;;) {
    bytes.resize(size);
    int32_t status = 0;
    uint32_t written = 0;
    CZorbUnicodeConverter::ConvertUTF16ToScriptText(m_encoding, text, static_cast<uint32_t>(length),
                                                    bytes.data(), static_cast<uint32_t>(size),
                                                    status, &written);
    if (status == textstatus::kOutputBufferFull) {
      size *= 2;
      continue;
    }
    // Statuses other than buffer-full and -1 still write what was converted.
    if (status == -1) return textstatus::kNoConversionPath;
    return CFile::Write(bytes.data(), written);
  }
}

int CZorbFile::WriteBytes(const void* bytes, unsigned int count) {
  return CFile::Write(bytes, count);
}

int CZorbFile::WriteLineRaw(const char* text) {
  if (!text) return 0;
  return CFile::Write(text, static_cast<unsigned int>(std::strlen(text)));
}

int CZorbFile::WriteLine(const char16_t* text, unsigned int length, bool lineEnd) {
  return WriteLineEncode(text, length, lineEnd);
}

int CZorbFile::WriteString(const char16_t* text) {
  unsigned int length = 0;
  if (text)
    while (text[length]) ++length;
  return WriteLineEncode(text, length, true);
}

int CZorbFile::WriteLineEncode(const char16_t* text, unsigned int length, bool lineEnd) {
  // Lines are split on the UTF-16 text and each piece converted on its own,
  // so that an encoding whose characters hold 0x0D or 0x0A bytes (UTF-16,
  // UTF-32) is never cut inside a character.
  const char16_t cr = u'\r';
  // An empty or null text writes just a CR when a line end is asked for.
  if (!text || length == 0) return lineEnd ? WriteEncoded(&cr, 1) : 0;
  // A text that already ends in CR or LF gets no further line end.
  if (lineEnd && isLineEnd(text[length - 1])) lineEnd = false;

  size_t start = 0;
  size_t i = 0;
  while (i < length) {
    const char16_t c = text[i];
    if (!isLineEnd(c)) {
      ++i;
      continue;
    }
    // The piece before the line end is written, then one CR in its place.
    if (int status = WriteEncoded(text + start, i - start)) return status;
    if (int status = WriteEncoded(&cr, 1)) return status;
    const char16_t other = c == u'\r' ? u'\n' : u'\r';
    // CR LF or LF CR counts as one line end; two CRs count as two. For "a\r\nb" this writes "a",
    // CR, then "b" after the loop.
    i += (i + 1 < length && text[i + 1] == other) ? 2 : 1;
    start = i;
  }
  if (int status = WriteEncoded(text + start, length - start)) return status;
  return lineEnd ? WriteEncoded(&cr, 1) : 0;
}

uint32_t CZorbFile::WriteByteOrderMark() {
  unsigned char mark[4];
  const uint32_t n =
      CZorbUnicodeConverter::GetEncodingsByteOrderMark(mark, sizeof mark, m_encoding);
  // 0 when the encoding has no mark or the write fails; otherwise the mark's byte count.
  if (n == 0 || CFile::Write(mark, n) != 0) return 0;
  return n;
}

// ---------------------------------------------------------------- reading

unsigned int CZorbFile::ReadBytes(void* buffer, unsigned int count) {
  return CFile::Read(buffer, count);
}

// Appends the bytes before the next line end to out and leaves the file behind that line end and
// its partner unit. maxBytes 0 means no limit. False only when nothing could be read; ended tells
// whether a line end was taken.
bool CZorbFile::ReadRawLine(std::string& out, size_t maxBytes, unsigned width, bool& ended) {
  ended = false;
  // A one-byte unit has no byte order.
  const bool little = width > 1 && CZorbUnicodeConverter::CodeUnitsAreLittleEndian(m_encoding);
  // Every seek is computed from start, since a chunk read runs past the line end.
  const int64_t start = GetPosition();
  size_t consumed = 0;
  bool any = false;
  char chunk[kChunk];
  // The two units behind a line end: a line end alone, or with its partner.
  auto lineEndLength = [&](int64_t at, uint32_t unit) -> size_t {
    char next[4];
    Seek(at, kFromStart);
    const uint32_t partner = unit == '\r' ? '\n' : '\r';
    if (CFile::Read(next, width) == width && unitAt(next, width, little) == partner) return width;
    return 0;
  };
  // Short lines are the rule: start small, grow for long ones.
  size_t chunkSize = 256;
  for (;;) {
    size_t want = chunkSize;
    chunkSize = std::min(chunkSize * 2, kChunk);
    if (maxBytes != 0) want = std::min(want, maxBytes - consumed);
    // A chunk never ends inside a unit: with width 2 and 7 bytes of allowance left, 6 are read.
    want -= want % width;
    if (want == 0) break;
    const unsigned n = CFile::Read(chunk, static_cast<unsigned>(want));
    if (n == 0) break;
    any = true;
    // A trailing part of a unit from a short read is not examined; it is appended below with the
    // rest of the chunk.
    for (size_t i = 0; i + width <= n; i += width) {
      const uint32_t unit = unitAt(chunk + i, width, little);
      if (!isLineEnd(unit)) continue;
      out.append(chunk, i);
      const int64_t afterEnd = start + static_cast<int64_t>(consumed + i + width);
      const size_t extra = lineEndLength(afterEnd, unit);
      // Skips the line end and its partner; the rest of the chunk is read again next time.
      Seek(afterEnd + static_cast<int64_t>(extra), kFromStart);
      ended = true;
      return true;
    }
    out.append(chunk, n);
    consumed += n;
    // A short read is taken as the end of the file; ended stays false.
    if (n < want) return true;  // end of file
  }
  // Reached only when want became 0 or a read gave nothing; the full-allowance case is told by
  // consumed.
  if (any && maxBytes != 0 && consumed == maxBytes) {
    // The piece is full: when the line ends right behind it, take the
    // line end now rather than hand out an empty line next time.
    const int64_t at = start + static_cast<int64_t>(consumed);
    char next[4];
    if (CFile::Read(next, width) == width && isLineEnd(unitAt(next, width, little))) {
      const int64_t afterEnd = at + width;
      const size_t extra = lineEndLength(afterEnd, unitAt(next, width, little));
      Seek(afterEnd + static_cast<int64_t>(extra), kFromStart);
      ended = true;
    } else {
      // The next unit is no line end, or there is none: step back so the next read starts there.
      Seek(at, kFromStart);
    }
  }
  return any;
}

bool CZorbFile::ReadLineRaw(char* buffer, unsigned int size) {
  if (!buffer || size < 2) return false;
  std::string line;
  bool ended = false;
  // One-byte units and room for size - 1 bytes plus the terminator; a longer line comes out over
  // several calls, and the line end itself is never copied.
  if (!ReadRawLine(line, size - 1, 1, ended)) return false;
  std::memcpy(buffer, line.data(), line.size());
  buffer[line.size()] = 0;
  return true;
}

bool CZorbFile::ReadDecodedLine(std::u16string& line) {
  std::string raw;
  bool ended = false;
  // The whole line is read before decoding, so decoding sees every byte of it at once.
  if (!ReadRawLine(raw, 0, UnitWidth(), ended)) return false;
  CString decoded;
  CZorbUnicodeConverter::ConvertScriptTextToUTF16(m_encoding, raw.data(),
                                                  static_cast<uint32_t>(raw.size()), decoded);
  line.assign(U16View(decoded));
  return true;
}

bool CZorbFile::ReadLineDecode(char16_t* buffer, unsigned int size) {
  if (!buffer || size < 2) return false;
  std::u16string line;
  // A remainder is served only when the file has not moved since it was cut; otherwise a fresh
  // line is read and the remainder dropped.
  if (!m_pending.empty() && GetPosition() == m_pendingPosition) {
    line.swap(m_pending);
  } else if (!ReadDecodedLine(line)) {
    m_pending.clear();
    buffer[0] = 0;
    return false;
  }
  m_pending.clear();
  // Room for size - 1 units and the terminator.
  size_t fit = std::min<size_t>(line.size(), size - 1);
  // With size 5, fit is 4; when line[3] is a high surrogate and the line goes on, fit becomes 3
  // and the pair comes out together next call.
  if (fit < line.size() && fit > 1 && isHighSurrogate(line[fit - 1]))
    --fit;  // keep a surrogate pair together
  std::copy(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(fit), buffer);
  buffer[fit] = 0;
  if (fit < line.size()) {
    // The rest is kept with the position at which it was cut.
    m_pending = line.substr(fit);
    m_pendingPosition = GetPosition();
  }
  return true;
}

bool CZorbFile::ReadLine(char16_t* buffer, unsigned int size) {
  return ReadLineDecode(buffer, size);
}

char16_t* CZorbFile::ReadString(char16_t* buffer, unsigned int size) {
  return ReadLineDecode(buffer, size) ? buffer : nullptr;
}

bool CZorbFile::ReadString(CString& line) {
  std::u16string text;
  // The same remainder rule as ReadLineDecode; here the whole line is taken, without a size limit.
  if (!m_pending.empty() && GetPosition() == m_pendingPosition) {
    text.swap(m_pending);
  } else if (!ReadDecodedLine(text)) {
    m_pending.clear();
    line.Empty();
    return false;
  }
  m_pending.clear();
  line.Empty();
  line.Append(text.c_str(), static_cast<uint32_t>(text.size()));
  return true;
}

uint32_t CZorbFile::ReadFile(CString& out) {
  // The position jumps to the start, so pending lines and carried bytes no longer hold.
  ForgetReadState();
  out.Empty();
  if (!IsOpen()) return 0;
  SeekToBegin();
  ReadPastByteOrderMark();
  const int64_t position = GetPosition();
  // The bytes behind a mark are in the encoding it announces, whatever the
  // file was opened for.
  uint32_t encoding = m_encoding;
  // A mark was skipped: it is looked at again to learn its encoding.
  if (position > 0) {
    char head[4];
    const uint32_t n = FilePeekStartBytes(*this, head, sizeof head);
    (void)CZorbUnicodeConverter::GetBuffersByteOrderMarkLength(head, n, encoding);
  }
  const int64_t length = GetLength();
  if (length <= position) return 0;
  const uint64_t expected = static_cast<uint64_t>(length - position);
  // The count must fit the 32-bit sizes of Read and the converter.
  if (expected >= UINT32_MAX) return 0;
  // One byte more than expected, so that a file that grew since GetLength shows as got greater
  // than expected.
  std::vector<char> bytes(static_cast<size_t>(expected) + 1);
  const unsigned got = CFile::Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  // Part of a text is no text: a caller could take it for the whole file.
  // Nor is a text that grew while it was read.
  if (got != expected || GetLength() != length) return 0;
  return CZorbUnicodeConverter::ConvertScriptTextToUTF16(encoding, bytes.data(), got, out);
}

// Decodes up to rawBytes of file bytes into at most units UTF-16 units. Bytes the decoder cannot
// finish are carried to the next call. Returns the units written; *end becomes true once the file
// is used up and nothing is carried.
uint32_t CZorbFile::DecodeBlock(size_t rawBytes, char16_t* out, size_t units, bool* end) {
  // Carry and decoder hold only while the file is where the last block left it; after any seek
  // both are dropped.
  if (GetPosition() != m_carryPosition) {
    m_carry.clear();
    m_blockDecoder.reset();
  }
  // A pending line remainder is tied to a position that block reading moves.
  m_pending.clear();
  if (!out || units == 0) {
    if (end) *end = m_carry.empty() && GetPosition() >= GetLength();
    return 0;
  }

  // The bytes carried from the last block come first; the block never
  // grows beyond rawBytes.
  std::string data;
  data.swap(m_carry);
  // Only enough is read to make up rawBytes: with 3 carried bytes and rawBytes 4096, 4093 are
  // read.
  if (data.size() < rawBytes) {
    const size_t old = data.size();
    data.resize(rawBytes);
    // Shrinks the block to what Read delivered.
    data.resize(old + CFile::Read(data.data() + old, static_cast<unsigned>(rawBytes - old)));
  }
  const bool atEnd = GetPosition() >= GetLength();

  if (!m_blockDecoder)
    m_blockDecoder = std::make_unique<platform::TextConversion>(
        CZorbUnicodeConverter::NormalizeEncoding(m_encoding), platform::TextDirection::ToUnicode);
  size_t read = 0;
  size_t written = 0;
  bool keepRest = false;
  while (read < data.size() && m_blockDecoder->valid()) {
    const platform::TextConvertResult r = m_blockDecoder->convert(
        data.data() + read, data.size() - read, out + written, (units - written) * 2);
    read += r.bytesRead;
    written += r.bytesWritten / 2;
    // kOk: all of the block was converted.
    if (r.status == textstatus::kOk) break;
    // An incomplete element at the end of the file is not carried; it falls through to the skip
    // below.
    if (r.status == textstatus::kOutputBufferFull ||
        (r.status == textstatus::kIncompleteElement && !atEnd)) {
      keepRest = true;  // the rest goes into the next block
      break;
    }
    // Any other status: one byte is dropped and conversion resumes behind it.
    ++read;  // a malformed byte: skip it
  }
  if (keepRest) m_carry.assign(data, read, std::string::npos);
  // At the end, with nothing carried, the decoder's state goes; the next call starts a new one.
  if (atEnd && m_carry.empty()) m_blockDecoder.reset();
  m_carryPosition = GetPosition();
  // The terminator goes in only when there is room for it.
  if (written < units) out[written] = 0;
  if (end) *end = atEnd && m_carry.empty();
  return static_cast<uint32_t>(written);
}

unsigned int CZorbFile::Read(void* out, unsigned int size) {
  // Size is in bytes: size 100 reads at most 50 file bytes and writes at most 50 units. The result
  // is a count of units.
  return DecodeBlock(size / 2, static_cast<char16_t*>(out), size / 2, nullptr);
}

uint32_t CZorbFile::ReadFileDecode(char16_t* buffer, unsigned int size, bool* end) {
  // Size is in units; each call reads at most kBlock file bytes, carried bytes included.
  return DecodeBlock(kBlock, buffer, size, end);
}

// ---------------------------------------------------------------- marks and declarations

void CZorbFile::ReadPastByteOrderMark() {
  // A mark exists only at the file's start.
  if (GetPosition() != 0) return;
  char bytes[4];
  const unsigned n = CFile::Read(bytes, sizeof bytes);
  uint32_t encoding = 0;
  const uint32_t mark = CZorbUnicodeConverter::GetBuffersByteOrderMarkLength(bytes, n, encoding);
  // Lands behind the mark, or back at 0 when there is none.
  Seek(mark != 0 ? CZorbUnicodeConverter::GetByteOrderMarkLength(encoding) : 0, kFromStart);
}

bool CZorbFile::SetEncodingFromByteOrderMark() {
  uint32_t encoding = 0;
  if (!FileGetEncodingFromByteOrderMark(*this, encoding)) return false;
  SetScriptCode(encoding);
  return true;
}

bool CZorbFile::SetEncodingFromXMLDecl() {
  uint32_t encoding = 0;
  if (!FileGetEncodingFromXMLDecl(*this, encoding)) return false;
  SetScriptCode(encoding);
  return true;
}

uint32_t CZorbFile::FilePeekStartBytes(CFile& file, void* buffer, uint32_t count) {
  if (!buffer || count == 0 || !file.IsOpen()) return 0;
  const int64_t position = file.GetPosition();
  file.Seek(0, kFromStart);
  // CFile's own Read: a CZorbFile's would decode.
  const uint32_t n = file.CFile::Read(buffer, count);
  file.Seek(position, kFromStart);
  return n;
}

uint32_t CZorbFile::FilePeekBytes(CFile& file, void* buffer, uint32_t count) {
  if (!buffer || count == 0 || !file.IsOpen()) return 0;
  const int64_t position = file.GetPosition();
  // Reads from the current position, then returns to it.
  const uint32_t n = file.CFile::Read(buffer, count);
  file.Seek(position, kFromStart);
  return n;
}

bool CZorbFile::FileGetEncodingFromByteOrderMark(CFile& file, uint32_t& encoding) {
  char bytes[10];
  // Needs a full 10 bytes: a shorter file gives false, even if it starts with a mark.
  if (FilePeekStartBytes(file, bytes, sizeof bytes) < sizeof bytes) return false;
  return CZorbUnicodeConverter::GetBuffersEncodingFromByteOrderMark(bytes, sizeof bytes, encoding);
}

uint32_t CZorbFile::FileGetXMLDecl(CFile& file, char16_t* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  // The bytes go into a buffer of their own, so that widening them cannot
  // overwrite bytes not yet looked at.
  std::vector<char> bytes(size);
  // size - 1 bytes, so that the terminator at bytes[n] fits.
  const uint32_t n = FilePeekStartBytes(file, bytes.data(), size - 1);
  bytes[n] = 0;
  const uint32_t count = CZorbUnicodeConverter::GetXMLDecl(bytes.data(), n, buffer, size);
  // Terminated only when the declaration leaves room.
  if (count < size) buffer[count] = 0;
  return count;
}

bool CZorbFile::FileGetEncodingFromXMLDecl(CFile& file, uint32_t& encoding) {
  char16_t decl[CZorbUnicodeConverter::kXmlDeclUnits];
  const uint32_t n = FileGetXMLDecl(file, decl, CZorbUnicodeConverter::kXmlDeclUnits);
  // False when no declaration is found or no encoding is read from it.
  return n != 0 && CZorbUnicodeConverter::GetEncodingFromCharsetName(decl, n, encoding);
}
