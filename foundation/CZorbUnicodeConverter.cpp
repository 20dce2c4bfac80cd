/*
 * Converts text between UTF-16 and byte encodings, and works out which encoding a byte buffer is
 * in. Decoding and UTF-8 encoding try a direct path first: UTF-8 and US-ASCII are handled by hand,
 * and everything else goes through the platform's TextConversion. Bytes that cannot be decoded,
 * and characters the target encoding lacks, are skipped or substituted so that the rest still
 * converts. GetBuffersEncoding tries several clues in a fixed order: a byte-order mark, the layout
 * of the first units, the XML declaration, a CSS @charset rule and meta detectors. It falls back
 * to UTF-8 when a declaration names nothing usable.
 */
#include "foundation/CZorbUnicodeConverter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/CString.h"
#include "foundation/EncodingDetector.h"
#include "platform/os/TextConverter.h"
#include "platform/os/TextEncodings.h"
#include "platform/os/Utf.h"

// The class's constants must equal the platform's, because encoding values pass to the platform
// calls without any mapping.
static_assert(CZorbUnicodeConverter::kUTF16LE == platform::encoding::kUTF16LE);
static_assert(CZorbUnicodeConverter::kUTF32LE == platform::encoding::kUTF32LE);

namespace {

using platform::TextConversion;
using platform::TextConvertResult;
using platform::TextDirection;
namespace textstatus = platform::textstatus;

// A charset name travels as a Pascal string.
constexpr size_t kPascalStringBytes = 255;

// Counts units up to the terminator; text must not be null, which utf16Length checks before
// calling it.
size_t unitLength(const char16_t* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

bool isXmlSpace(uint32_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The platform encoding behind an encoding value: every UTF-8 value becomes
// the one UTF-8 encoding.
uint32_t conversionEncoding(uint32_t encoding) {
  return CZorbUnicodeConverter::NormalizeEncoding(encoding);
}

// The statuses after which decoding can go on by skipping one byte; a full output or a missing
// conversion path stops it instead.
bool isSkippableDecodeStatus(int32_t status) {
  return status == textstatus::kMalformedInput || status == textstatus::kUndefinedElement ||
         status == textstatus::kUnmappableElement || status == textstatus::kIncompleteElement ||
         status == textstatus::kUsedFallbacks;
}

// Decodes into out (room units); malformed or undefined bytes are skipped one
// at a time. Returns the units written; status is the last converter status.
size_t decode(uint32_t encoding, const unsigned char* bytes, size_t count, char16_t* out,
              size_t room, int32_t& status) {
  // The direct decoder is tried first; it declines any encoding but UTF-8 and US-ASCII, and those
  // go through the platform converter below.
  status = textstatus::kOk;
  {
    const char* const text = reinterpret_cast<const char*>(bytes);
    size_t at = 0;
    size_t units = 0;
    if (CZorbUnicodeConverter::DecodeDirectly(encoding, text, count, out, room, at, units,
                                              status)) {
      // As below: each byte that begins no character is skipped.
      while (isSkippableDecodeStatus(status) && at + 1 < count) {
        ++at;
        size_t taken = 0;
        size_t got = 0;
        CZorbUnicodeConverter::DecodeDirectly(encoding, text + at, count - at, out + units,
                                              room - units, taken, got, status);
        at += taken;
        units += got;
      }
      return units;
    }
  }
  // The converter measures output in bytes, so room in units is doubled going in and bytesWritten
  // is halved coming out.
  TextConversion conv(conversionEncoding(encoding), TextDirection::ToUnicode);
  if (!conv.valid()) {
    status = CZorbUnicodeConverter::kNoConverter;
    return 0;
  }
  size_t read = 0;
  size_t written = 0;
  while (read < count) {
    TextConvertResult r =
        conv.convert(bytes + read, count - read, out + written, (room - written) * 2);
    read += r.bytesRead;
    written += r.bytesWritten / 2;
    status = r.status;
    if (status == textstatus::kOk) break;
    if (!isSkippableDecodeStatus(status)) break;  // output full or no path
    // Steps past the byte the converter stopped on; the guard keeps read from passing count when
    // the fault was the final byte.
    if (read < count) ++read;                     // skip the offending byte and go on
  }
  // Flushes anything the converter still holds once all input has been given to it.
  written += conv.finish(out + written, (room - written) * 2).bytesWritten / 2;
  return written;
}

template <class Unit>
uint32_t unitValue(Unit u) {
  // Casts through the unsigned type so that a char byte such as 0xFF compares as 255 and not as a
  // negative value.
  return static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(u));
}

// The declaration in in[0..length): from "<?xml" (after white space only) to
// the first "?>" after it. Returns its start and length through the out
// parameters.
template <class Unit>
bool findXmlDecl(const Unit* in, size_t length, size_t& start, size_t& size) {
  size_t i = 0;
  while (i < length && isXmlSpace(unitValue(in[i]))) ++i;
  static const char kOpen[] = "<?xml";
  // Five units are needed for "<?xml"; when i has reached length this is 0 < 5, so text that is
  // all white space is refused here.
  if (length - i < 5) return false;
  for (size_t k = 0; k < 5; ++k) {
    if (unitValue(in[i + k]) != static_cast<uint32_t>(kOpen[k])) return false;
  }
  // "<?xml-stylesheet ...?>" and the like are processing instructions, not
  // the declaration.
  if (length - i > 5 && !isXmlSpace(unitValue(in[i + 5])) && unitValue(in[i + 5]) != '?')
    return false;
  for (size_t j = i + 5; j + 1 < length; ++j) {
    if (unitValue(in[j]) == '?' && unitValue(in[j + 1]) == '>') {
      start = i;
      // The size includes the closing "?>". For example, "  <?xml?>" gives i = 2 and j = 7, so
      // start = 2 and size = 7.
      size = j + 2 - i;
      return true;
    }
  }
  return false;
}

template <class In, class Out>
uint32_t copyXmlDecl(const In* in, size_t length, Out* out, uint32_t outSize) {
  size_t start = 0;
  size_t size = 0;
  if (!in || !out || outSize == 0 || !findXmlDecl(in, length, start, size)) return 0;
  // At most outSize - 1 units are copied, each narrowed or widened to Out's type by its numeric
  // value.
  const size_t n = std::min<size_t>(size, outSize - 1);
  for (size_t k = 0; k < n; ++k) out[k] = static_cast<Out>(unitValue(in[start + k]));
  return static_cast<uint32_t>(n);
}

uint32_t utf16Length(const char16_t* in, uint32_t length) {
  // A length of zero with non-null text means the text is terminated and is measured; a null text
  // keeps its length.
  return length != 0 || !in ? length : static_cast<uint32_t>(unitLength(in));
}

// UTF-8, the form of every description and record the program writes,
// written without the general converter. False, with nothing to count,
// where a surrogate is broken or the room runs short: the converter then
// writes what it can and says why.
bool encodeUtf8Directly(const char16_t* text, uint32_t length, char* out, uint32_t outSize,
                        uint32_t& written) {
  uint32_t at = 0;
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t c = text[i];
    // A high surrogate must be followed by a low one. A lone surrogate, a reversed pair, or a high
    // surrogate at the end returns false, and the platform converter handles it.
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c > 0xDBFF || i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
        return false;
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low unit is
      // consumed by the extra ++i.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    }
    const auto need = static_cast<uint32_t>(platform::utf8::encodedLength(c));
    // Room is checked before each character is written, so out is never overrun; a short buffer
    // returns false, and written is then left untouched.
    if (outSize - at < need) return false;
    platform::putUtf8(out + at, c);
    at += need;
  }
  written = at;
  return true;
}

// Bytes after a byte-order mark.
uint32_t skipMark(const char*& in, uint32_t length) {
  // The in pointer is advanced past the mark, so callers go on scanning from just behind it.
  const uint32_t mark = CZorbUnicodeConverter::GetBuffersByteOrderMarkLength(in, length);
  in += mark;
  return length - mark;
}

void lowerAscii(std::u16string& s) {
  for (char16_t& c : s) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
}

}  // namespace

// Nothing to set up or tear down; each conversion builds its own converter.
void CZorbUnicodeConverter::Initialize() {}

void CZorbUnicodeConverter::Uninitialize() {}

uint32_t CZorbUnicodeConverter::GetDefaultEncoding() {
  return platform::applicationTextEncoding();
}

bool CZorbUnicodeConverter::EncodingIsUTF8(uint32_t encoding) {
  // Besides the two UTF-8 constants, any encoding whose format is 2 counts as UTF-8.
  return encoding == kUTF8 || encoding == kUTF8Alias || platform::textEncodingFormat(encoding) == 2;
}

uint32_t CZorbUnicodeConverter::NormalizeEncoding(uint32_t encoding) {
  return EncodingIsUTF8(encoding) ? kUTF8 : encoding;
}

bool CZorbUnicodeConverter::EquivalentEncodings(uint32_t a, uint32_t b) {
  return NormalizeEncoding(a) == NormalizeEncoding(b);
}

uint32_t CZorbUnicodeConverter::ConvertUTF16ToScriptText(uint32_t encoding, const char16_t* text,
                                                         uint32_t length, char* out,
                                                         uint32_t outSize) {
  int32_t status = 0;
  uint32_t written = 0;
  // Convenience form: the status is dropped and only the bytes written are returned.
  ConvertUTF16ToScriptText(encoding, text, length, out, outSize, status, &written);
  return written;
}

void CZorbUnicodeConverter::ConvertUTF16ToScriptText(uint32_t encoding, const char16_t* text,
                                                     uint32_t length, char* out, uint32_t outSize,
                                                     int32_t& status, uint32_t* writtenOut) {
  status = 0;
  if (writtenOut) *writtenOut = 0;
  length = utf16Length(text, length);
  // A null out is treated as having no room, so nothing is ever written through it.
  if (!out && outSize != 0) outSize = 0;
  if (!text || length == 0) {
    if (outSize > 0) out[0] = 0;
    return;
  }
  // Only a successful direct encode returns here. A broken surrogate or too little room falls
  // through to the converter, which writes what fits and reports why it stopped.
  if (uint32_t direct = 0;
      EncodingIsUTF8(encoding) && encodeUtf8Directly(text, length, out, outSize, direct)) {
    // The terminator is written only when room remains, and it is not counted in written.
    if (direct < outSize) out[direct] = 0;
    if (writtenOut) *writtenOut = direct;
    return;
  }
  TextConversion conv(conversionEncoding(encoding), TextDirection::FromUnicode);
  if (!conv.valid()) {
    status = CZorbUnicodeConverter::kNoConverter;
    if (outSize > 0) out[0] = 0;
    return;
  }

  size_t read = 0;  // units
  size_t written = 0;
  bool full = false;
  int32_t firstProblem = 0;
  while (read < length) {
    TextConvertResult r =
        conv.convert(text + read, (length - read) * 2, out + written, outSize - written);
    read += r.bytesRead / 2;
    written += r.bytesWritten;
    if (r.status == textstatus::kOk) break;
    if (r.status == textstatus::kOutputBufferFull || r.status == textstatus::kNoConversionPath) {
      full = r.status == textstatus::kOutputBufferFull;
      break;
    }
    // A character the encoding lacks, or a broken surrogate: write a
    // substitute through the same run (so a shifted encoding stays in
    // step) and go on behind it.
    if (firstProblem == 0) firstProblem = r.status;
    // An unmappable surrogate pair is skipped as a whole, so one substitute stands for the whole
    // character; any other fault skips a single unit.
    const bool pair = r.status == textstatus::kUnmappableElement && read + 1 < length &&
                      text[read] >= 0xD800 && text[read] <= 0xDBFF;
    read += pair ? 2 : 1;
    bool substituted = false;
    // U+FFFD is tried first and '?' second, for encodings that cannot express the replacement
    // character.
    for (const char16_t sub : {u'\uFFFD', u'?'}) {
      TextConvertResult s = conv.convert(&sub, 2, out + written, outSize - written);
      if (s.status == textstatus::kOk) {
        written += s.bytesWritten;
        substituted = true;
        break;
      }
      if (s.status == textstatus::kOutputBufferFull) {
        full = true;
        break;
      }
    }
    // Stops when the output is full, or when neither substitute could be written.
    if (full || !substituted) break;
  }
  if (!full) {
    TextConvertResult f = conv.finish(out + written, outSize - written);
    written += f.bytesWritten;
    if (f.status == textstatus::kOutputBufferFull) full = true;
  }
  if (written < outSize) out[written] = 0;
  // A full output outranks any other problem; otherwise the first substitution's status is
  // returned, or 0 when every character converted.
  status = full ? textstatus::kOutputBufferFull : firstProblem;
  if (writtenOut) *writtenOut = static_cast<uint32_t>(written);
}

uint32_t CZorbUnicodeConverter::GetMaxBufSizeToConvertToScript(uint32_t encoding, uint32_t length) {
  // For example, 10 units need at most 40 UTF-8 bytes; for UTF-7 the same 10 units give 10 × 5 + 2
  // = 52.
  if (EncodingIsUTF8(encoding)) return length * 4;
  const uint32_t base = platform::textEncodingBase(encoding);
  const uint32_t format = platform::textEncodingFormat(encoding);
  // The Unicode forms: UTF-7, or 2 or 4 bytes a unit according to GetCodeUnitSize.
  if (base >= 0x100 && base <= 0x1FF) {
    if (format == 1) return length * 5 + 2;  // UTF-7: base64 runs with their shifts
    return length * (GetCodeUnitSize(encoding) == 4 ? 4 : 2);
  }
  // Shifted encodings may add an escape before every character and one at
  // the end.
  if (base >= 0x800 && base <= 0x8FF) return length * 8 + 4;
  // EUC-JP (JIS X 0212), EUC-TW and GB18030 take up to four bytes a unit.
  if (base == 0x920 || base == 0x931 || base == 0x632) return length * 4;
  return length * 2;
}

bool CZorbUnicodeConverter::DecodeDirectly(uint32_t encoding, const char* bytes, size_t byteCount,
                                           char16_t* out, size_t outSize, size_t& read,
                                           size_t& written, int32_t& status) {
  const uint32_t normal = NormalizeEncoding(encoding);
  const bool ascii = normal == platform::encoding::kUSASCII;
  // Returns false with read, written and status untouched, so that decode knows to use the
  // platform converter.
  if (normal != kUTF8 && !ascii) return false;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0;
  size_t w = 0;
  status = textstatus::kOk;
  while (i < byteCount) {
    // Runs of ASCII, most of a markup file, eight bytes at a time.
    while (byteCount - i >= 8 && outSize - w >= 8) {
      uint64_t eight;
      std::memcpy(&eight, in + i, 8);
      // The loop stops at any byte with its high bit set; that byte and the rest of the run go
      // through the single-byte path below.
      if (eight & 0x8080808080808080ull) break;
      for (size_t k = 0; k < 8; ++k) out[w + k] = in[i + k];
      i += 8;
      w += 8;
    }
    if (i >= byteCount) break;
    const unsigned char lead = in[i];
    if (lead < 0x80) {
      if (w == outSize) {
        status = textstatus::kOutputBufferFull;
        break;
      }
      out[w++] = lead;
      ++i;
      continue;
    }
    // C0, C1 and F5 to FF begin nothing, even cut off by the end.
    if (ascii || platform::utf8::wellFormedLength(lead) == 0) {
      status = textstatus::kMalformedInput;
      break;
    }
    const platform::utf8::Sequence one = platform::utf8::readSequence(in + i, in + byteCount);
    if (one.fault != platform::utf8::Fault::kNone) {
      // Cut off by the end; or a byte that continues nothing, an overlong
      // form, a surrogate or a value past U+10FFFF.
      status = one.fault == platform::utf8::Fault::kTruncated ? textstatus::kIncompleteElement
                                                              : textstatus::kMalformedInput;
      break;
    }
    const char32_t code = one.value;
    const size_t length = one.length;
    // Code points above U+FFFF take a surrogate pair; for example, U+1F600 is written as D83D
    // DE00.
    const size_t units = code >= 0x10000 ? 2 : 1;
    if (outSize - w < units) {
      status = textstatus::kOutputBufferFull;
      break;
    }
    if (units == 2) {
      out[w++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out[w++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out[w++] = static_cast<char16_t>(code);
    }
    i += length;
  }
  // read and written mark where decoding stopped, so that decode can skip the bad byte and resume
  // there.
  read = i;
  written = w;
  return true;
}

uint32_t CZorbUnicodeConverter::ConvertScriptTextToUTF16(uint32_t encoding, const char* bytes,
                                                         uint32_t byteCount, char16_t* out,
                                                         uint32_t outSize) {
  if (!out || outSize == 0) return 0;
  if (!bytes || byteCount == 0) {
    out[0] = 0;
    return 0;
  }
  int32_t status = 0;
  const size_t written = decode(encoding, reinterpret_cast<const unsigned char*>(bytes), byteCount,
                                out, outSize, status);
  // As in the encoding direction, the terminator goes in only when there is room, and it is not
  // counted.
  if (written < outSize) out[written] = 0;
  return static_cast<uint32_t>(written);
}

uint32_t CZorbUnicodeConverter::ConvertScriptTextToUTF16(uint32_t encoding, const char* bytes,
                                                         uint32_t byteCount, CString& out) {
  if (!bytes || byteCount == 0) {
    out.Empty();
    return 0;
  }
  // One unit per byte is enough for every encoding but a few that
  // decompose characters; grow for those.
  size_t room = static_cast<size_t>(byteCount) + 1;
  for (;;) {
    char16_t* buffer = out.GetBuffer(static_cast<int32_t>(room));
    int32_t status = 0;
    const size_t written = decode(encoding, reinterpret_cast<const unsigned char*>(bytes),
                                  byteCount, buffer, room, status);
    // Any other status, a skipped malformed byte included, is accepted as the result.
    if (status != textstatus::kOutputBufferFull) {
      out.ReleaseBuffer(static_cast<int32_t>(written));
      return static_cast<uint32_t>(written);
    }
    room *= 2;
  }
}

uint32_t CZorbUnicodeConverter::GetCodeUnitSize(uint32_t encoding) {
  if (EncodingIsUTF8(encoding)) return 1;
  const uint32_t base = platform::textEncodingBase(encoding);
  if (base < 0x100 || base > 0x1FF) return 1;
  switch (platform::textEncodingFormat(encoding)) {
    case 0:
      // Format 0 is UTF-16 unless the base is kUTF32Marked.
      return base == kUTF32Marked ? 4 : 2;
    case 3:  // UTF-32
    case 6:  // UTF-32, big-endian
    case 7:  // UTF-32, little-endian
      return 4;
    case 4:  // UTF-16, big-endian
    case 5:  // UTF-16, little-endian
      return 2;
    default:
      return 1;
  }
}

bool CZorbUnicodeConverter::CodeUnitsAreLittleEndian(uint32_t encoding) {
  const uint32_t base = platform::textEncodingBase(encoding);
  const uint32_t format = platform::textEncodingFormat(encoding);
  // Only formats 5 and 7 within the Unicode bases are little-endian; every other encoding reports
  // false.
  return base >= 0x100 && base <= 0x1FF && (format == 5 || format == 7);
}

namespace {

struct Mark {
  const char* bytes;
  uint32_t length;
  uint32_t encoding;
};

// Longer marks first: FF FE 00 00 begins like FF FE.
constexpr Mark kMarks[] = {
    {"\xEF\xBB\xBF", 3, CZorbUnicodeConverter::kUTF8},
    {"\x00\x00\xFE\xFF", 4, CZorbUnicodeConverter::kUTF32Marked},
    {"\xFF\xFE\x00\x00", 4, CZorbUnicodeConverter::kUTF32LE},
    {"\xFE\xFF", 2, CZorbUnicodeConverter::kUTF16},
    {"\xFF\xFE", 2, CZorbUnicodeConverter::kUTF16LE},
};

const Mark* markOf(uint32_t encoding) {
  // Every UTF-8 value maps to the first entry, so the UTF-8 aliases share its mark.
  if (CZorbUnicodeConverter::EncodingIsUTF8(encoding)) return &kMarks[0];
  for (const Mark& mark : kMarks)
    if (mark.encoding == encoding) return &mark;
  return nullptr;
}

}  // namespace

uint32_t CZorbUnicodeConverter::GetEncodingsByteOrderMark(unsigned char* buffer, uint32_t size,
                                                          uint32_t encoding) {
  const Mark* mark = markOf(encoding);
  // Writes nothing and returns 0 when the encoding has no mark, the buffer is null or the mark
  // does not fit.
  if (!mark || !buffer || size < mark->length) return 0;
  std::memcpy(buffer, mark->bytes, mark->length);
  return mark->length;
}

uint32_t CZorbUnicodeConverter::GetByteOrderMarkLength(uint32_t encoding) {
  const Mark* mark = markOf(encoding);
  return mark ? mark->length : 0;
}

bool CZorbUnicodeConverter::GetBuffersEncodingFromByteOrderMark(const char* bytes, uint32_t length,
                                                                uint32_t& encoding) {
  uint32_t found = 0;
  // encoding is assigned only on a match and keeps its old value otherwise.
  if (GetBuffersByteOrderMarkLength(bytes, length, found) == 0) return false;
  encoding = found;
  return true;
}

uint32_t CZorbUnicodeConverter::GetBuffersByteOrderMarkLength(const char* bytes, uint32_t length) {
  uint32_t encoding = 0;
  return GetBuffersByteOrderMarkLength(bytes, length, encoding);
}

uint32_t CZorbUnicodeConverter::GetBuffersByteOrderMarkLength(const char* bytes, uint32_t length,
                                                              uint32_t& encoding) {
  if (!bytes) return 0;
  // The first match in table order wins, which is why the four-byte little-endian mark must come
  // before the two-byte one.
  for (const Mark& mark : kMarks) {
    if (length >= mark.length && std::memcmp(bytes, mark.bytes, mark.length) == 0) {
      encoding = mark.encoding;
      return mark.length;
    }
  }
  return 0;
}

bool CZorbUnicodeConverter::GetBuffersEncodingFromUnitLayout(const char* bytes, uint32_t length,
                                                             uint32_t& encoding) {
  // Markup begins with '<' or white space, and the zero bytes around that first character show the
  // unit width and byte order. For example, "<\0?\0" gives kUTF16LE.
  if (!bytes || length < 2) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  const auto opens = [](unsigned char c) { return c == '<' || isXmlSpace(c); };
  uint32_t found = 0;
  // The four-byte patterns are checked first, because "<\0\0\0" would also pass the UTF-16
  // little-endian test.
  if (length >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0 && opens(b[3]))
    found = kUTF32Marked;
  else if (length >= 4 && opens(b[0]) && b[1] == 0 && b[2] == 0 && b[3] == 0)
    found = kUTF32LE;
  else if (b[0] == 0 && opens(b[1]))
    found = kUTF16;
  else if (opens(b[0]) && b[1] == 0)
    found = kUTF16LE;
  else
    return false;
  encoding = found;
  return true;
}

uint32_t CZorbUnicodeConverter::GetXMLDecl(const char* in, uint32_t length, char* out,
                                           uint32_t outSize) {
  if (!in) return 0;
  // After the mark, the bytes are scanned one unit per byte, so only a declaration in an
  // ASCII-compatible encoding is found this way.
  length = skipMark(in, length);
  return copyXmlDecl(in, length, out, outSize);
}

uint32_t CZorbUnicodeConverter::GetXMLDecl(const char* in, uint32_t length, char16_t* out,
                                           uint32_t outSize) {
  if (!in) return 0;
  length = skipMark(in, length);
  return copyXmlDecl(in, length, out, outSize);
}

uint32_t CZorbUnicodeConverter::GetXMLDecl(const char16_t* in, uint32_t length, char* out,
                                           uint32_t outSize) {
  return copyXmlDecl(in, utf16Length(in, length), out, outSize);
}

uint32_t CZorbUnicodeConverter::GetXMLDecl(const char16_t* in, uint32_t length, char16_t* out,
                                           uint32_t outSize) {
  return copyXmlDecl(in, utf16Length(in, length), out, outSize);
}

bool CZorbUnicodeConverter::GetEncodingFromCharsetName(const char16_t* text, uint32_t length,
                                                       uint32_t& encoding) {
  // Lowercased first, so "Charset", "ENCODING" and the quotes' contents all match in one case.
  if (!text) return false;
  std::u16string s(text, utf16Length(text, length));
  lowerAscii(s);

  const size_t charset = s.find(u"charset");
  if (charset != std::u16string::npos) {
    s.erase(0, charset);
    const size_t eq = s.find(u'=');
    if (eq != std::u16string::npos) s.erase(0, eq + 1);
  } else {
    // In a declaration the value follows "encoding", an "=" and an opening quote. For example,
    // <?xml encoding='Shift_JIS'?> reduces to "shift_jis'?>", and the cut below leaves
    // "shift_jis".
    const size_t enc = s.find(u"encoding");
    if (enc != std::u16string::npos) s.erase(0, enc);
    const size_t eq = s.find(u'=');
    if (eq != std::u16string::npos) s.erase(0, eq + 1);
    const size_t quote = s.find_first_of(u"\"'");
    if (quote != std::u16string::npos) s.erase(0, quote + 1);
  }
  const size_t end = s.find_first_of(u"\"'");
  if (end != std::u16string::npos) s.erase(end);

  // The name travels as a Pascal string: ASCII, at most 255 bytes.
  if (s.size() > kPascalStringBytes) return false;
  std::string name;
  for (char16_t c : s) {
    if (c == 0 || c > 0x7F) return false;
    name += static_cast<char>(c);
  }
  uint32_t found = 0;
  // The platform resolves the name; if that fails, one extra alias is accepted.
  if (platform::textEncodingFromInternetName(name, found)) {
    encoding = found;
    return true;
  }
  if (name == "iso-x-sjis") {
    encoding = kShiftJIS;
    return true;
  }
  return false;
}

bool CZorbUnicodeConverter::GetBuffersEncodingFromXMLDecl(const char* bytes, uint32_t length,
                                                          uint32_t& encoding) {
  // A declaration longer than kXmlDeclUnits - 1 units is cut, and an encoding attribute lying past
  // the cut is not found.
  char16_t decl[kXmlDeclUnits];
  const uint32_t n = GetXMLDecl(bytes, length, decl, kXmlDeclUnits);
  return n != 0 && GetEncodingFromCharsetName(decl, n, encoding);
}

bool CZorbUnicodeConverter::GetBuffersEncodingFromCSSCharset(const char* bytes, uint32_t length,
                                                             uint32_t& encoding) {
  if (!bytes) return false;
  uint32_t i = 0;
  while (i < length && isXmlSpace(static_cast<unsigned char>(bytes[i]))) ++i;
  if (length - i < 9 || std::memcmp(bytes + i, "@charset", 8) != 0) return false;
  i += 8;
  // The rule's name, up to its semicolon (at most 63 bytes), so that a
  // quote or "=" in the style sheet behind it cannot be taken for it.
  char16_t name[64];
  uint32_t n = 0;
  // For example, @charset "UTF-8"; yields the name  "UTF-8" (with its space), which
  // GetEncodingFromCharsetName reduces to "utf-8" by taking the text between the quotes.
  while (i < length && n < 63 && bytes[i] != ';')
    name[n++] = static_cast<unsigned char>(bytes[i++]);
  name[n] = 0;
  return n != 0 && GetEncodingFromCharsetName(name, n, encoding);
}

bool CZorbUnicodeConverter::GetBuffersEncodingFromMetaInfo(const char* bytes, uint32_t length,
                                                           uint32_t& encoding) {
  if (!bytes) return false;
  // All three detectors read the same bytes, each until its ScanByte returns false. The meta
  // detector ends the scan as soon as it stops with an encoding. The results are then preferred in
  // the order meta, ASCII, UTF-8.
  MetaTagDetector meta;
  AsciiDetector ascii;
  UTF8Detector utf8;
  bool metaScanning = true;
  bool asciiScanning = true;
  bool utf8Scanning = true;
  for (uint32_t i = 0; i < length; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (metaScanning) {
      metaScanning = meta.ScanByte(b);
      if (!metaScanning && meta.GetEncoding() != EncodingDetector::kNoEncoding) break;
    }
    if (asciiScanning) asciiScanning = ascii.ScanByte(b);
    if (utf8Scanning) utf8Scanning = utf8.ScanByte(b);
  }
  if (meta.GetEncoding() != EncodingDetector::kNoEncoding) {
    encoding = meta.GetEncoding();
    return true;
  }
  if (ascii.GetEncoding() != EncodingDetector::kNoEncoding) {
    encoding = ascii.GetEncoding();
    return true;
  }
  if (utf8.GetEncoding() != EncodingDetector::kNoEncoding) {
    encoding = utf8.GetEncoding();
    return true;
  }
  return false;
}

bool CZorbUnicodeConverter::GetBuffersEncodingFromAutoDetect(const char*, uint32_t, uint32_t&) {
  // Always false; no detection is done here.
  return false;
}

bool CZorbUnicodeConverter::GetBuffersEncoding(const char* bytes, uint32_t length,
                                               uint32_t& encoding) {
  if (!bytes) return false;
  // The clues are tried from the most explicit to the least, and the first that gives an encoding
  // wins.
  if (GetBuffersEncodingFromByteOrderMark(bytes, length, encoding)) return true;
  if (GetBuffersEncodingFromUnitLayout(bytes, length, encoding)) return true;
  if (GetBuffersEncodingFromXMLDecl(bytes, length, encoding)) return true;
  if (GetBuffersEncodingFromCSSCharset(bytes, length, encoding)) return true;
  if (GetBuffersEncodingFromMetaInfo(bytes, length, encoding)) return true;
  char decl[8];
  // An eight-unit buffer is enough to learn that a declaration exists at all. One that named no
  // usable encoding is read as UTF-8.
  if (GetXMLDecl(bytes, length, decl, sizeof decl) != 0) {
    encoding = kUTF8;
    return true;
  }
  return false;
}
