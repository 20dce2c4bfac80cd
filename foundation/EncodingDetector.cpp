/*
 * Byte-at-a-time encoding detectors: each ScanByte takes the next byte of the input, updates
 * m_encoding as its current answer, and returns whether it still wants bytes. The ASCII and UTF-8
 * detectors start out claiming their encoding and drop to kNoEncoding at the first byte that rules
 * it out. MetaTagDetector lowercases bytes into a short window to spot "<meta", then "charset=",
 * before "</head>", collects the value and resolves it through CZorbUnicodeConverter.
 * JapaneseDetector sets its answer from byte ranges and always asks for more, so the caller
 * decides when to stop.
 */
#include "foundation/EncodingDetector.h"

#include "foundation/CZorbUnicodeConverter.h"
#include "platform/os/Utf.h"

namespace {

bool isSpace(unsigned char b) {
  return b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == '\f';
}

bool isQuote(unsigned char b) {
  return b == '"' || b == '\'';
}

unsigned char lower(unsigned char b) {
  return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + 32) : b;
}

bool inRange(unsigned char b, unsigned char lo, unsigned char hi) {
  return b >= lo && b <= hi;
}

}  // namespace

AsciiDetector::AsciiDetector() : EncodingDetector(CZorbUnicodeConverter::GetDefaultEncoding()) {}

bool AsciiDetector::ScanByte(unsigned char byte) {
  // Bytes 0x80 and up, and controls other than tab, LF and CR, rule out ASCII; DEL (0x7F) still
  // passes.
  if (byte >= 0x80 || (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')) {
    m_encoding = kNoEncoding;
    return false;
  }
  return true;
}

UTF8Detector::UTF8Detector() : EncodingDetector(CZorbUnicodeConverter::kUTF8) {}

bool UTF8Detector::ScanByte(unsigned char byte) {
  // m_expected counts the trail bytes the current sequence still owes.
  if (m_expected > 0) {
    if (!platform::utf8::isTrail(byte)) {
      m_encoding = kNoEncoding;
      return false;
    }
    --m_expected;
    return true;
  }
  // A continuation byte outside a sequence, or a byte that never starts
  // one, is not UTF-8: taking such text for UTF-8 would drop its letters.
  const int length = platform::utf8::wellFormedLength(byte);
  if (length == 0) {
    m_encoding = kNoEncoding;
    return false;
  }
  // A lead whose well-formed length is 3 leaves 2 trail bytes expected; a single-byte character
  // leaves 0.
  m_expected = length - 1;
  return true;
}

MetaTagDetector::MetaTagDetector() : EncodingDetector(kNoEncoding) {}

// Matches the tail of the lowercased 16-byte window, so word must be lowercase and no longer than
// 16.
bool MetaTagDetector::EndsWith(const char* word) const {
  const std::string_view w(word);
  return m_recent.size() >= w.size() &&
         m_recent.compare(m_recent.size() - w.size(), w.size(), w) == 0;
}

void MetaTagDetector::FinishValue() {
  if (m_value.empty()) return;
  std::u16string name(m_value.begin(), m_value.end());
  for (size_t i = 0; i < m_value.size(); ++i) name[i] = static_cast<unsigned char>(m_value[i]);
  m_value.clear();
  uint32_t encoding = 0;
  // An unknown name leaves the state the caller set, so scanning goes on and a later charset can
  // still answer.
  if (CZorbUnicodeConverter::GetEncodingFromCharsetName(
          name.c_str(), static_cast<uint32_t>(name.size()), encoding)) {
    m_encoding = encoding;
    m_state = State::Done;
  }
}

bool MetaTagDetector::ScanByte(unsigned char byte) {
  if (m_state == State::Done) return false;
  m_recent.push_back(static_cast<char>(lower(byte)));
  // Keeping only the last 16 bytes is enough for the longest word matched, "charset=".
  if (m_recent.size() > 16) m_recent.erase(0, m_recent.size() - 16);

  switch (m_state) {
    case State::Outside:
      // Reaching the end of the head without a charset ends with kNoEncoding.
      if (EndsWith("</head>")) {
        m_state = State::Done;
        return false;
      }
      if (EndsWith("<meta")) m_state = State::MetaName;
      break;
    case State::MetaName:
      // "<meta" must be the whole element name.
      m_state = isSpace(byte) || byte == '/' ? State::InMeta : State::Outside;
      break;
    case State::InMeta:
      if (byte == '>')
        m_state = State::Outside;
      else if (EndsWith("charset=")) {
        m_state = State::Value;
        m_value.clear();
      }
      break;
    case State::Value:
      // Only a quote met before any value byte is skipped, whichever quote it is.
      if (m_value.empty() && isQuote(byte)) break;
      if (isSpace(byte) || isQuote(byte) || byte == '>') {
        m_state = byte == '>' ? State::Outside : State::InMeta;
        FinishValue();
      } else {
        m_value.push_back(static_cast<char>(byte));
        // A value reaching 512 bytes is tried as it stands and the rest of the tag is scanned as
        // InMeta.
        if (m_value.size() >= 512) {
          m_state = State::InMeta;
          FinishValue();
        }
      }
      break;
    case State::Done:
      break;
  }
  return m_state != State::Done;
}

JapaneseDetector::JapaneseDetector() : EncodingDetector(kNoEncoding) {}

bool JapaneseDetector::ScanByte(unsigned char b) {
  const uint32_t sjis = CZorbUnicodeConverter::kShiftJIS;
  const uint32_t euc = CZorbUnicodeConverter::kEUCJP;
  switch (m_state) {
    case State::Start:
      // ESC settles on ISO-2022-JP; 0x81–0x8D or 0x8F–0x9F on Shift JIS; 0xF0–0xFE on EUC-JP;
      // 0x8E, 0xA1–0xDF and 0xE0–0xEF wait on the next byte.
      if (b == 0x1B)
        m_encoding = CZorbUnicodeConverter::kISO2022JP;
      else if (inRange(b, 0x81, 0x8D) || inRange(b, 0x8F, 0x9F))
        m_encoding = sjis;
      else if (inRange(b, 0xF0, 0xFE))
        m_encoding = euc;
      else if (b == 0x8E)
        m_state = State::After8E;
      else if (inRange(b, 0xA1, 0xDF))
        m_state = State::AfterA1toDF;
      else if (inRange(b, 0xE0, 0xEF))
        m_state = State::AfterE0toEF;
      break;
    case State::After8E:
      if (inRange(b, 0x40, 0x7E) || inRange(b, 0x80, 0xA0) || inRange(b, 0xE0, 0xFC))
        m_encoding = sjis;
      break;
    case State::AfterE0toEF:
      if (inRange(b, 0x40, 0x7E) || inRange(b, 0x80, 0xA0))
        m_encoding = sjis;
      else if (b == 0xFD || b == 0xFE)
        m_encoding = euc;
      break;
    case State::AfterA1toDF:
      if (inRange(b, 0xF0, 0xFE))
        m_encoding = euc;
      else if (inRange(b, 0xE0, 0xEF))
        m_state = State::AfterA1toDFThenE0toEF;
      break;
    case State::AfterA1toDFThenE0toEF:
      if (inRange(b, 0x81, 0x8D) || inRange(b, 0x8F, 0x9F))
        m_encoding = sjis;
      else if (b == 0xFD || b == 0xFE)
        m_encoding = euc;
      break;
  }
  // A later decisive byte can replace an answer already set.
  return true;
}
