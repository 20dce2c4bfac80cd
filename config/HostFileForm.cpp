#include "config/HostFileForm.h"

#include <algorithm>
#include <climits>
#include <string>

#include "foundation/CFile.h"
#include "foundation/CZorbUnicodeConverter.h"
#include "foundation/FileLimits.h"

namespace {

constexpr char16_t kCR = u'\r';
constexpr char16_t kLF = u'\n';

// Up to want more bytes of file appended to bytes: false when none came.
bool ReadMore(CFile& file, size_t want, std::string& bytes) {
  const size_t from = bytes.size();
  bytes.resize(from + want);
  size_t got = 0;
  while (got < want) {
    const unsigned int n =
        file.Read(bytes.data() + from + got, static_cast<unsigned int>(want - got));
    if (n == 0) break;
    got += n;
  }
  bytes.resize(from + got);
  return got > 0;
}

// The form needs the file's head up to its first line end and its last
// unit: a large file is not read whole for them.
constexpr size_t kChunk = 64 * 1024;

// The code unit at byte offset at, over width bytes in their byte order.
uint32_t UnitAt(const std::string& bytes, size_t at, size_t width, bool littleEndian) {
  uint32_t unit = 0;
  for (size_t i = 0; i < width; ++i)
    unit = unit << 8 | static_cast<unsigned char>(bytes[at + (littleEndian ? width - 1 - i : i)]);
  return unit;
}

}  // namespace

bool HostFileForm::Read(const char16_t* path) {
  *this = HostFileForm();
  CFile file;
  file.SetSizeLimit(filelimit::kHostConfiguration);
  if (!path || !file.Open(path, 0, true)) return false;
  const int64_t length = file.GetLength();
  if (length < 0 || length >= INT_MAX) {
    file.Close();
    return false;
  }
  size_t size = static_cast<size_t>(length);
  std::string bytes;
  // A file that ends early is as long as what could be read.
  const auto more = [&] {
    if (bytes.size() >= size) return false;
    if (ReadMore(file, std::min(kChunk, size - bytes.size()), bytes)) return true;
    size = bytes.size();
    return false;
  };
  more();

  using Conv = CZorbUnicodeConverter;
  uint32_t encoding = 0;
  const uint32_t head = static_cast<uint32_t>(bytes.size() < 4 ? bytes.size() : 4);
  const uint32_t markLength = Conv::GetBuffersByteOrderMarkLength(bytes.data(), head, encoding);
  m_mark = markLength > 0;
  m_markEncoding = m_mark ? encoding : 0;

  // Line ends are found on whole units: those of the mark's encoding, or of
  // UTF-16 or UTF-32 known by their zero bytes.
  uint32_t unitEncoding = 0;
  if (m_mark)
    unitEncoding = encoding;
  else
    (void)Conv::GetBuffersEncodingFromUnitLayout(bytes.data(), head, unitEncoding);
  const size_t width = Conv::GetCodeUnitSize(unitEncoding);
  const bool little = Conv::CodeUnitsAreLittleEndian(unitEncoding);
  bool found = false;
  for (size_t at = markLength;;) {
    bool waiting = false;  // for the unit after a CR
    // Units wholly read lie within the whole units of the file.
    for (; at + width <= bytes.size(); at += width) {
      const uint32_t unit = UnitAt(bytes, at, width, little);
      if (unit == kLF) {
        m_lineEnd = u"\n";
        found = true;
        break;
      }
      if (unit == kCR) {
        if (at + 2 * width > bytes.size() && bytes.size() < size) {
          waiting = true;
          break;
        }
        const bool pair =
            at + 2 * width <= bytes.size() && UnitAt(bytes, at + width, width, little) == kLF;
        m_lineEnd = pair ? u"\r\n" : u"\r";
        found = true;
        break;
      }
    }
    if (found || (!more() && !waiting)) break;
  }
  const size_t end = size - (size - std::min<size_t>(markLength, size)) % width;
  if (end >= markLength + width) {
    std::string last;
    if (end <= bytes.size()) {
      last = bytes.substr(end - width, width);
    } else if (file.Seek(static_cast<int64_t>(end - width), CFile::kFromStart) ==
               static_cast<int64_t>(end - width)) {
      ReadMore(file, width, last);
    }
    if (last.size() == width) {
      const uint32_t unit = UnitAt(last, 0, width, little);
      m_finalLineEnd = unit == kCR || unit == kLF;
    }
  }
  file.Close();
  return true;
}

void HostFileForm::Apply(CString& text) const {
  ApplyLineEnds(text);
  ApplyFinalLineEnd(text);
}

void HostFileForm::ApplyLineEnds(CString& text) const {
  if (m_lineEnd != u"\r" && text.GetLength() > 0) {
    const char16_t* p = text.Get();
    const size_t length = static_cast<size_t>(text.GetLength());
    std::u16string out;
    out.reserve(length + length / 16);
    for (size_t i = 0; i < length; ++i) {
      if (p[i] == kCR || p[i] == kLF)
        out += m_lineEnd;
      else
        out += p[i];
    }
    text = CString(out.data(), static_cast<uint32_t>(out.size()));
  } else if (text.GetLength() > 0) {
    text.Replace(kLF, kCR);
  }
}

void HostFileForm::ApplyFinalLineEnd(std::u16string& text) const {
  if (m_finalLineEnd) return;
  if (!text.empty() && text.back() == kLF) text.pop_back();
  if (!text.empty() && text.back() == kCR) text.pop_back();
}

void HostFileForm::ApplyFinalLineEnd(CString& text) const {
  if (m_finalLineEnd) return;
  int32_t length = text.GetLength();
  const char16_t* p = text.Get();
  if (length > 0 && p[length - 1] == kLF) --length;
  if (length > 0 && p[length - 1] == kCR) --length;
  if (length == text.GetLength()) return;
  text = length > 0 ? CString(p, static_cast<uint32_t>(length)) : CString();
}
