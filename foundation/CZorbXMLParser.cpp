#include "foundation/CZorbXMLParser.h"

#ifndef XML_UNICODE
#define XML_UNICODE
#endif
#include <expat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/CZorbString.h"
#include "foundation/CZorbUnicodeConverter.h"
#include "foundation/CZorbXmlObject.h"
#include "foundation/FileLimits.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/os/ColonPath.h"
#include "platform/os/TextConverter.h"
#include "platform/widechar/WideChar.h"

static_assert(sizeof(XML_Char) == sizeof(char16_t), "expat must be the UTF-16 build");
static_assert(CZorbXMLParser::kErrorNoElements == XML_ERROR_NO_ELEMENTS);

namespace {

// How a line handed to expat is made (LineOrigin::made): a reader's change
// of the source line has its index, below these.
constexpr uint32_t kAsItIs = UINT32_MAX;  // the trimmed source line
constexpr uint32_t kDeclarationLine = UINT32_MAX - 1;
constexpr uint32_t kWrapperOpen = UINT32_MAX - 2;
constexpr uint32_t kWrapperClose = UINT32_MAX - 3;

}  // namespace

// Where a line of the text handed to expat came from (for error reports
// and places) and how it is made.
struct CZorbXMLParser::LineOrigin {
  uint32_t line;        // 1-based line of the source; 0 for lines ParseFile adds
  uint32_t column;      // units trimmed from the front of the source line
  uint32_t begin = 0;   // where the source line starts
  uint32_t end = 0;     // past its line end (with places kept)
  uint32_t length = 0;  // units of the trimmed source line
  uint32_t made = kAsItIs;
  bool blankBefore = false;  // only white space before its content
};

// A line the reader changed: the units of the trimmed source line it kept
// at either end, and where what stands between them lies in CopyText's
// changed text.
struct CZorbXMLParser::LineChange {
  uint32_t keepFront = 0;
  uint32_t keepBack = 0;
  size_t at = 0;
  size_t length = 0;
};

namespace {

constexpr char16_t kWrapperOpenText[] = u"<wrapper>";
constexpr char16_t kWrapperCloseText[] = u"</wrapper>";

// The declaration every parse starts with (readers recognise it and skip it).
constexpr char16_t kFixedDeclaration[] = u"<?xml  version='1.0'  encoding='utf-8'  ?>";
constexpr char16_t kCDataOpen[] = u"<![CDATA[";
constexpr char16_t kCDataClose[] = u"]]>";
constexpr char16_t kDeclarationStart[] = u"<?xml";
// A declaration must end within this many units of the start of the file.
constexpr size_t kDeclarationSearch = 4096;

// UTF-16 in the byte order of this machine: the text goes to expat as it
// lies in memory.
const XML_Char* NativeUTF16Name() {
  static const XML_Char le[] = {'U', 'T', 'F', '-', '1', '6', 'L', 'E', 0};
  static const XML_Char be[] = {'U', 'T', 'F', '-', '1', '6', 'B', 'E', 0};
  return std::endian::native == std::endian::little ? le : be;
}

inline const char16_t* U16(const XML_Char* p) {
  return reinterpret_cast<const char16_t*>(p);
}

// Where the last "<![CDATA[" and the last "]]>" of a line start (-1 when
// absent).
struct CDataMarks {
  long lastOpen = -1;
  long lastClose = -1;
};

// The end of the line that starts at p (end when it is the last), and
// where the last "<![CDATA[" and the last "]]>" on it start, in one pass.
const char16_t* FindLineEnd(const char16_t* p, const char16_t* end, const char16_t*& lastOpen,
                            const char16_t*& lastClose) {
  static constexpr size_t kOpenLength = std::char_traits<char16_t>::length(kCDataOpen);
  // The units that end a line or may start a mark.
  static constexpr auto kStops = [] {
    std::array<bool, 128> stops{};
    stops[u'\r'] = stops[u'\n'] = stops[u'<'] = stops[u']'] = true;
    return stops;
  }();
  for (; p < end; ++p) {
    const char16_t ch = *p;
    if (ch >= 128 || !kStops[ch]) continue;
    if (ch == u'<') {
      if (static_cast<size_t>(end - p) >= kOpenLength && p[1] == u'!' &&
          std::equal(kCDataOpen, kCDataOpen + kOpenLength, p))
        lastOpen = p;
    } else if (ch == u']') {
      if (end - p >= 3 && p[1] == u']' && p[2] == u'>') lastClose = p;
    } else {
      break;
    }
  }
  return p;
}

bool IsXmlSpace(char16_t ch) {
  return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

// Finds, line by line as expat is to see them, where the prolog ends: past
// white space, processing instructions, comments and a document-type
// declaration (its internal subset and quoted texts included). None of
// the marks it looks for holds a line end, and a line end changes nothing
// inside a declaration, so no line is looked at twice.
class PrologScan {
 public:
  bool Done() const { return m_state == State::kDone; }
  // The line that goes to expat as line index.
  void Feed(std::u16string_view line, size_t index);
  // Where the prolog ended: the line and the unit in it. Lines ended it
  // when the text did; a construct that never ends puts it at the first
  // line, so expat reports the construct where it stands.
  void End(size_t lines, size_t& line, size_t& unit) const;

 private:
  enum class State { kBetween, kInstruction, kComment, kDoctype, kDone };
  State m_state = State::kBetween;
  char16_t m_quote = 0;
  int m_depth = 0;
  size_t m_line = 0;
  size_t m_unit = 0;
};

void PrologScan::Feed(std::u16string_view line, size_t index) {
  size_t i = 0;
  while (i < line.size()) {
    switch (m_state) {
      case State::kBetween:
        while (i < line.size() && IsXmlSpace(line[i])) ++i;
        if (i == line.size()) return;
        if (line.substr(i).starts_with(u"<?")) {
          m_state = State::kInstruction;
          i += 2;
        } else if (line.substr(i).starts_with(u"<!--")) {
          m_state = State::kComment;
          i += 4;
        } else if (line.substr(i).starts_with(u"<!DOCTYPE")) {
          m_state = State::kDoctype;
          m_quote = 0;
          m_depth = 0;
          i += 9;
        } else {
          m_state = State::kDone;
          m_line = index;
          m_unit = i;
          return;
        }
        break;
      case State::kInstruction:
      case State::kComment: {
        const std::u16string_view close = m_state == State::kInstruction ? u"?>" : u"-->";
        const size_t at = line.find(close, i);
        if (at == std::u16string_view::npos) return;
        i = at + close.size();
        m_state = State::kBetween;
        break;
      }
      case State::kDoctype:
        for (; i < line.size(); ++i) {
          const char16_t ch = line[i];
          if (m_quote) {
            if (ch == m_quote) m_quote = 0;
          } else if (ch == u'"' || ch == u'\'') {
            m_quote = ch;
          } else if (ch == u'[') {
            ++m_depth;
          } else if (ch == u']') {
            if (m_depth > 0) --m_depth;
          } else if (ch == u'>' && m_depth == 0) {
            m_state = State::kBetween;
            ++i;
            break;
          }
        }
        break;
      case State::kDone:
        return;
    }
  }
}

void PrologScan::End(size_t lines, size_t& line, size_t& unit) const {
  line = m_state == State::kDone ? m_line : m_state == State::kBetween ? lines : 1;
  unit = m_state == State::kDone ? m_unit : 0;
}

bool IsLineEnd(char16_t ch) {
  return ch == u'\r' || ch == u'\n';
}

std::u16string Widen(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

using logging::Log;

// Decodes the bytes in the encoding, stopping at the first sequence the
// encoding does not allow. False when there was one; out then holds what
// came before it. An encoding without a converter decodes as the converter
// class decodes it.
bool DecodeStrictly(uint32_t encoding, const char* bytes, size_t size, std::u16string& out) {
  namespace textstatus = platform::textstatus;
  {
    // UTF-8 gives at most one unit a byte.
    out.resize(size);
    size_t read = 0;
    size_t written = 0;
    int32_t status = 0;
    if (CZorbUnicodeConverter::DecodeDirectly(encoding, bytes, size, out.data(), out.size(), read,
                                              written, status)) {
      out.resize(written);
      return status == textstatus::kOk && read >= size;
    }
  }
  platform::TextConversion conversion(CZorbUnicodeConverter::NormalizeEncoding(encoding),
                                      platform::TextDirection::ToUnicode);
  if (!conversion.valid()) {
    CString text;
    CZorbUnicodeConverter::ConvertScriptTextToUTF16(encoding, bytes, static_cast<uint32_t>(size),
                                                    text);
    out.assign(text.Get() ? text.Get() : u"", static_cast<size_t>(text.GetLength()));
    return true;
  }
  out.resize(size + 16);
  size_t read = 0;
  size_t written = 0;
  for (;;) {
    const platform::TextConvertResult result = conversion.convert(
        bytes + read, size - read, out.data() + written, (out.size() - written) * 2);
    read += result.bytesRead;
    written += result.bytesWritten / 2;
    if (result.status == textstatus::kOutputBufferFull) {
      out.resize(out.size() * 2);
      continue;
    }
    const bool ok = result.status == textstatus::kOk || result.status == textstatus::kUsedFallbacks;
    if (!ok || read >= size) {
      out.resize(written);
      return ok && read >= size;
    }
  }
}

// The 1-based line and column just after text, lines ending in CR, LF or
// CR LF.
void EndPlace(const std::u16string& text, uint32_t& line, uint32_t& column) {
  line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsLineEnd(text[i])) continue;
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    ++line;
    lineStart = i + 1;
  }
  column = static_cast<uint32_t>(text.size() - lineStart) + 1;
}

}  // namespace

CZorbXMLParser::CZorbXMLParser() : m_encoding(CZorbUnicodeConverter::GetDefaultEncoding()) {
  m_parser = XML_ParserCreate(NativeUTF16Name());
  InstallHandlers();
}

CZorbXMLParser::~CZorbXMLParser() {
  if (m_parser) XML_ParserFree(m_parser);
}

void CZorbXMLParser::InstallHandlers() {
  if (!m_parser) return;
  XML_SetUserData(m_parser, this);
  XML_SetElementHandler(m_parser, &StartElement, &EndElement);
  XML_SetCharacterDataHandler(m_parser, &CharacterData);
  XML_SetCdataSectionHandler(m_parser, &StartCData, &EndCData);
  XML_SetCommentHandler(m_parser, &Comment);
  XML_SetDefaultHandler(m_parser, &Default);
  // Nothing outside the document is ever read.
  XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

void CZorbXMLParser::Restart() {
  if (m_used && m_parser) {
    XML_ParserReset(m_parser, NativeUTF16Name());
    InstallHandlers();
  }
  m_used = true;
  m_input = nullptr;
  m_events = 0;
  m_depth = 0;
  m_maxDepth = CZorbXmlObject::kMaxDepth;
  m_tooDeep = false;
  m_stopped = false;
  m_cancelAsks = 0;
  m_parseCancelled = false;
  m_attrCursor = nullptr;
  m_eventError = nullptr;
  m_errorCode = 0;
  m_errorLine = 0;
  m_errorColumn = 0;
  m_errorText.Empty();
  m_errorReason.Empty();
}

// ---------------------------------------------------------------------------
// Default events

int CZorbXMLParser::OnPreProcessLine(CString&) const {
  return 0;
}
int CZorbXMLParser::OnPreProcessCDATALine(CString&) const {
  return 0;
}

int CZorbXMLParser::CheckLine(std::u16string_view line, bool cdata) const {
  CString scratch;
  std::u16string text;
  return PreProcessLineInto(line, cdata, scratch, text);
}

int CZorbXMLParser::PreProcessLineInto(std::u16string_view source, bool cdata, CString& line,
                                       std::u16string& text) const {
  line.Assign(source.data(), static_cast<uint32_t>(source.size()));
  const int result = cdata ? OnPreProcessCDATALine(line) : OnPreProcessLine(line);
  if (result != 0) return result;
  if (line.GetLength() > 0) text.append(U16View(line));
  return 0;
}
void CZorbXMLParser::OnElementEnd(const char16_t*) {}
void CZorbXMLParser::OnCData(const char16_t*, int) {}
void CZorbXMLParser::OnCDataSectionStart() {}
void CZorbXMLParser::OnCDataSectionEnd() {}
void CZorbXMLParser::OnComment(const char16_t*) {}
void CZorbXMLParser::OnDefault(const char16_t*, int) {}

const char16_t* CZorbXMLParser::GetValue() {
  m_convertBuffer.Empty();
  // Never step past the terminating null entry.
  if (!m_attrCursor || !*m_attrCursor) return nullptr;
  ++m_attrCursor;
  return *m_attrCursor;
}

const char16_t* CZorbXMLParser::GetFirstAttr(const char16_t** attrs) {
  m_attrCursor = attrs;
  return attrs ? attrs[0] : nullptr;
}

const char16_t* CZorbXMLParser::GetNextAttr() {
  if (!m_attrCursor || !*m_attrCursor) return nullptr;
  ++m_attrCursor;
  return *m_attrCursor;
}

std::u16string_view CZorbXMLParser::CurrentMarkup() const {
  if (!m_parser || !m_input) return {};
  // The event's markup may have begun in an earlier piece: expat holds it
  // whole in its buffer.
  int offset = 0;
  int size = 0;
  const char* context = XML_GetInputContext(m_parser, &offset, &size);
  const int count = XML_GetCurrentByteCount(m_parser);
  if (!context || offset < 0 || count <= 0 || count > size - offset || offset % 2 != 0 ||
      count % 2 != 0)
    return {};
  return std::u16string_view(reinterpret_cast<const char16_t*>(context + offset),
                             static_cast<size_t>(count) / 2);
}

void CZorbXMLParser::ConvertUTF8(const char16_t*& source, char16_t* dest, int& length,
                                 CZorbXMLParser* parser) {
  if (!parser || !source || !dest) return;
  const int count = std::max(length, 0);
  std::copy(source, source + count, dest);
  dest[count] = 0;
  ++source;
  length = count;
  if (parser->m_convertEnabled) {
    if (parser->m_convertToWindows && parser->m_mode == 2) CZorbString::MacToWin(dest);
  } else if (parser->m_mode == 1) {
    CZorbString::WinToMac(dest);
  }
}

// ---------------------------------------------------------------------------
// expat's handlers

void CZorbXMLParser::StopParsing() {
  if (!m_parser || m_stopped) return;
  m_stopped = true;
  XML_StopParser(m_parser, XML_FALSE);
}

void CZorbXMLParser::Fail(std::exception_ptr error) {
  if (!m_eventError) m_eventError = error;
  XML_StopParser(m_parser, XML_FALSE);
}

#define PLEXAR_XML_EVENT(call)                         \
  auto* self = static_cast<CZorbXMLParser*>(userData); \
  if (!self) return;                                   \
  ++self->m_events;                                    \
  if (self->m_eventError || self->m_stopped) return;   \
  try {                                                \
    call;                                              \
  } catch (...) {                                      \
    self->Fail(std::current_exception());              \
  }

void CZorbXMLParser::StartElement(void* userData, const XML_Char* name, const XML_Char** attrs) {
  auto* parser = static_cast<CZorbXMLParser*>(userData);
  // A large document is read for seconds: a cancel is asked now and then.
  constexpr uint32_t kCancelAskEvery = 4096;
  if (parser && parser->m_cancelled && parser->m_cancelAsks++ % kCancelAskEvery == 0 &&
      parser->m_cancelled()) {
    parser->m_parseCancelled = true;
    XML_StopParser(parser->m_parser, XML_FALSE);
    return;
  }
  // Every model built from the events is as deep as the document.
  if (parser && ++parser->m_depth > parser->m_maxDepth) {
    parser->m_tooDeep = true;
    XML_StopParser(parser->m_parser, XML_FALSE);
    return;
  }
  PLEXAR_XML_EVENT(self->OnElementStart(U16(name), reinterpret_cast<const char16_t**>(attrs)))
}

void CZorbXMLParser::EndElement(void* userData, const XML_Char* name) {
  if (auto* parser = static_cast<CZorbXMLParser*>(userData)) --parser->m_depth;
  PLEXAR_XML_EVENT(self->OnElementEnd(U16(name)))
}

void CZorbXMLParser::CharacterData(void* userData, const XML_Char* text, int length) {
  PLEXAR_XML_EVENT(self->OnCData(U16(text), length))
}

void CZorbXMLParser::StartCData(void* userData) {
  PLEXAR_XML_EVENT(self->OnCDataSectionStart())
}

void CZorbXMLParser::EndCData(void* userData) {
  PLEXAR_XML_EVENT(self->OnCDataSectionEnd())
}

void CZorbXMLParser::Comment(void* userData, const XML_Char* text) {
  PLEXAR_XML_EVENT(self->OnComment(U16(text)))
}

void CZorbXMLParser::Default(void* userData, const XML_Char* text, int length) {
  PLEXAR_XML_EVENT(self->OnDefault(U16(text), length))
}

#undef PLEXAR_XML_EVENT

// ---------------------------------------------------------------------------
// Parsing

int CZorbXMLParser::Parse(const char16_t* text, int length, bool isFinal) {
  if (!m_used) Restart();
  if (length < 0) length = 0;
  return ParseText(text, static_cast<size_t>(length), isFinal);
}

int CZorbXMLParser::ParseText(const char16_t* text, size_t length, bool isFinal,
                              bool inExpatBuffer) {
  if (!m_parser) return XML_STATUS_ERROR;
  if (length > static_cast<size_t>(INT_MAX / 2)) return XML_STATUS_ERROR;
  m_input = text;
  const int bytes = static_cast<int>(length * 2);
  const XML_Bool final = isFinal ? XML_TRUE : XML_FALSE;
  const XML_Status status =
      inExpatBuffer ? XML_ParseBuffer(m_parser, bytes, final)
                    : XML_Parse(m_parser, reinterpret_cast<const char*>(text), bytes, final);
  m_input = nullptr;
  if (m_eventError) {
    std::exception_ptr error = m_eventError;
    m_eventError = nullptr;
    std::rethrow_exception(error);
  }
  if (m_stopped) return 1;
  return status == XML_STATUS_ERROR ? 0 : 1;
}

int CZorbXMLParser::ParseFile(const char16_t* path, bool wrap) {
  Restart();
  m_xmlDecl.Empty();
  std::string bytes;
  m_fileSize = 0;
  m_readOutcome = path ? filelimit::ReadWhole(path, m_sizeLimit, bytes, &m_fileSize)
                       : filelimit::Outcome::kFailed;
  if (m_readOutcome != filelimit::Outcome::kRead) {
    const std::u16string shown(path ? path : u"");
    if (m_readOutcome == filelimit::Outcome::kTooLarge)
      Log(Logger::kError,
          u"the XML file " + shown + u" holds " + Widen(std::to_string(m_fileSize)) +
              u" bytes, more than the " + Widen(std::to_string(m_sizeLimit)) +
              u" read of a file of its kind",
          __LINE__);
    else if (m_readOutcome == filelimit::Outcome::kChanged)
      Log(Logger::kError, u"the XML file " + shown + u" changed while it was read", __LINE__);
    else
      Log(Logger::kInfo, u"cannot read the XML file " + shown, __LINE__);
    return -1;
  }
  return ParseDecoded(path, bytes, wrap);
}

int CZorbXMLParser::ParseDecoded(const char16_t* path, std::string& source, bool wrap) {
  const char* const bytes = source.data();
  const size_t size = source.size();
  using Conv = CZorbUnicodeConverter;
  if (size >= static_cast<size_t>(INT_MAX / 2) || !m_parser) {
    Log(Logger::kError, u"the XML file " + std::u16string(path) + u" is too large to parse",
        __LINE__);
    return -1;
  }

  // The encoding: a byte-order mark decides; else the zero bytes of UTF-16
  // or UTF-32 around the first character; else a charset the declaration
  // names; else the default text encoding.
  uint32_t working = Conv::GetDefaultEncoding();
  size_t offset = 0;
  bool marked = false;
  bool named = false;  // by the mark, the layout or the declaration
  {
    const uint32_t head = static_cast<uint32_t>(std::min<size_t>(size, 4));
    uint32_t found = 0;
    const uint32_t markLength = Conv::GetBuffersByteOrderMarkLength(bytes, head, found);
    if (markLength > 0) {
      working = found;
      offset = markLength;
      marked = true;
      named = true;
    } else if (Conv::GetBuffersEncodingFromUnitLayout(bytes, head, found)) {
      working = found;
      named = true;
    }
  }
  if (offset >= size) {
    Log(Logger::kInfo, u"the XML file " + std::u16string(path) + u" is empty", __LINE__);
    return -1;
  }

  bool declared = false;
  // A declaration in single bytes: in a document without a mark or in one
  // marked as UTF-8. Wider units are searched for once decoded.
  if (Conv::GetCodeUnitSize(working) == 1 && (!marked || Conv::EncodingIsUTF8(working))) {
    // The declaration is ASCII; find it in the bytes. It may span lines.
    const uint32_t length =
        static_cast<uint32_t>(std::min<size_t>(size - offset, kDeclarationSearch));
    std::u16string decl(length + 1, u'\0');
    const uint32_t declLength =
        Conv::GetXMLDecl(bytes + offset, length, decl.data(), static_cast<uint32_t>(decl.size()));
    if (declLength > 0) {
      declared = true;
      uint32_t declaredEncoding = 0;
      if (!named && Conv::GetEncodingFromCharsetName(decl.data(), declLength, declaredEncoding)) {
        working = declaredEncoding;
        named = true;
      }
    }
  }

  // Bytes that do not decode in the encoding the document names would be
  // lost, and a save would write the host's file back without them.
  std::u16string text;
  if (named) {
    if (!DecodeStrictly(working, bytes + offset, size - offset, text)) {
      uint32_t line = 0;
      uint32_t column = 0;
      EndPlace(text, line, column);
      return Refuse(path, XML_ERROR_INCORRECT_ENCODING, line, column,
                    "bytes that are not valid in the document's encoding");
    }
  } else {
    CString decoded;
    Conv::ConvertScriptTextToUTF16(working, bytes + offset, static_cast<uint32_t>(size - offset),
                                   decoded);
    text.assign(decoded.Get() ? decoded.Get() : u"", static_cast<size_t>(decoded.GetLength()));
  }
  std::string().swap(source);  // the bytes are no longer needed
  return ParseText16(path, text, &text, declared, named, working, wrap);
}

int CZorbXMLParser::ParseSource(const char16_t* name, std::u16string_view text, bool wrap) {
  Restart();
  m_xmlDecl.Empty();
  return ParseText16(name ? name : u"", text, nullptr, false, false, m_encoding, wrap);
}

void CZorbXMLParser::KeepSource(bool places) {
  m_keepSource = true;
  m_keepPlaces = places;
}

void CZorbXMLParser::KeepPlaces() {
  m_keepSource = false;
  m_keepPlaces = true;
}

std::u16string CZorbXMLParser::TakeSource() {
  return std::move(m_source);
}

bool CZorbXMLParser::CurrentPlace(SourcePlace& place) const {
  if (!m_keepPlaces || !m_parser || !m_input || m_lineStarts.empty()) return false;
  const XML_Index at = XML_GetCurrentByteIndex(m_parser);
  const int count = XML_GetCurrentByteCount(m_parser);
  if (at < 0 || count <= 0) return false;
  const size_t first = static_cast<size_t>(at) / 2;
  const size_t past = first + static_cast<size_t>(count) / 2;
  // The line that holds a unit: the last that starts at or before it.
  const auto lineOf = [&](size_t unit) {
    return static_cast<size_t>(std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), unit) -
                               m_lineStarts.begin() - 1);
  };
  const size_t firstLine = lineOf(first);
  const size_t lastLine = lineOf(past - 1);
  if (lastLine >= m_lines.size() || m_lines[firstLine].line == 0 || m_lines[lastLine].line == 0)
    return false;
  place.lineBegin = m_lines[firstLine].begin;
  place.lineEnd = m_lines[lastLine].end;
  place.startsLine = first == m_lineStarts[firstLine] && m_lines[firstLine].blankBefore;
  // Every line handed to expat ends with one carriage return.
  const size_t next =
      lastLine + 1 < m_lineStarts.size() ? m_lineStarts[lastLine + 1] : m_copyLength;
  place.endsLine = past + 1 == next;
  return true;
}

// The text expat reads, made line by line from the source and the lines'
// changes; it is never held whole.
struct CZorbXMLParser::CopyText {
  std::u16string_view source;
  const std::vector<LineOrigin>* lines = nullptr;
  std::vector<LineChange> changes;
  std::u16string changed;
  // The wrapper's start tag within a line, behind a prolog that ends there.
  size_t wrapLine = SIZE_MAX;
  size_t wrapUnit = 0;

  // The units of line i, without its line end.
  size_t Units(size_t i) const;
  // Writes line i and its line end; returns where they end.
  char16_t* Write(size_t i, char16_t* out) const;
  // Whether a piece may end before line i: expat hands white space between
  // markup over as far as the piece it has goes (all but a last CR), so a
  // piece ends only at a line end with no other white space on either side.
  bool MayEndBefore(size_t i) const;
  // The first or last unit of line i; 0 when it is empty.
  char16_t EndUnit(size_t i, bool first) const;
};

char16_t CZorbXMLParser::CopyText::EndUnit(size_t i, bool first) const {
  const LineOrigin& origin = (*lines)[i];
  const size_t from = static_cast<size_t>(origin.begin) + origin.column;
  switch (origin.made) {
    case kAsItIs:
      if (origin.length == 0) return 0;
      return source[first ? from : from + origin.length - 1];
    case kDeclarationLine:
    case kWrapperOpen:
    case kWrapperClose:
      return first ? u'<' : u'>';
    default: {
      const LineChange& change = changes[origin.made];
      const std::u16string_view middle =
          std::u16string_view(changed).substr(change.at, change.length);
      if (first) {
        if (change.keepFront > 0) return source[from];
        if (!middle.empty()) return middle.front();
        if (change.keepBack > 0) return source[from + origin.length - change.keepBack];
      } else {
        if (change.keepBack > 0) return source[from + origin.length - 1];
        if (!middle.empty()) return middle.back();
        if (change.keepFront > 0) return source[from + change.keepFront - 1];
      }
      return 0;
    }
  }
}

bool CZorbXMLParser::CopyText::MayEndBefore(size_t i) const {
  if (i == 0) return false;
  const char16_t before = EndUnit(i - 1, false);
  const char16_t after = EndUnit(i, true);
  return before != 0 && after != 0 && !IsXmlSpace(before) && !IsXmlSpace(after);
}

size_t CZorbXMLParser::CopyText::Units(size_t i) const {
  const LineOrigin& origin = (*lines)[i];
  size_t units = 0;
  switch (origin.made) {
    case kAsItIs:
      units = origin.length;
      break;
    case kDeclarationLine:
      units = std::char_traits<char16_t>::length(kFixedDeclaration);
      break;
    case kWrapperOpen:
      units = std::char_traits<char16_t>::length(kWrapperOpenText);
      break;
    case kWrapperClose:
      units = std::char_traits<char16_t>::length(kWrapperCloseText);
      break;
    default: {
      const LineChange& change = changes[origin.made];
      units = change.keepFront + change.length + change.keepBack;
    }
  }
  if (i == wrapLine) units += std::char_traits<char16_t>::length(kWrapperOpenText);
  return units;
}

char16_t* CZorbXMLParser::CopyText::Write(size_t i, char16_t* out) const {
  char16_t* const start = out;
  const auto put = [&out](std::u16string_view text) {
    out = std::copy(text.begin(), text.end(), out);
  };
  const LineOrigin& origin = (*lines)[i];
  const size_t from = static_cast<size_t>(origin.begin) + origin.column;
  switch (origin.made) {
    case kAsItIs:
      put(source.substr(from, origin.length));
      break;
    case kDeclarationLine:
      put(kFixedDeclaration);
      break;
    case kWrapperOpen:
      put(kWrapperOpenText);
      break;
    case kWrapperClose:
      put(kWrapperCloseText);
      break;
    default: {
      const LineChange& change = changes[origin.made];
      put(source.substr(from, change.keepFront));
      put(std::u16string_view(changed).substr(change.at, change.length));
      put(source.substr(from + origin.length - change.keepBack, change.keepBack));
    }
  }
  if (i == wrapLine) {
    const std::u16string_view tag = kWrapperOpenText;
    char16_t* const at = start + wrapUnit;
    std::copy_backward(at, out, out + tag.size());
    std::copy(tag.begin(), tag.end(), at);
    out += tag.size();
  }
  *out++ = u'\r';
  return out;
}

int CZorbXMLParser::ParseText16(const char16_t* path, std::u16string_view text,
                                std::u16string* owned, bool declared, bool named, uint32_t working,
                                bool wrap) {
  using Conv = CZorbUnicodeConverter;
  m_source.clear();
  m_lines.clear();
  m_lineStarts.clear();
  m_headCut = false;
  if (text.size() > static_cast<size_t>(INT_MAX / 2) || !m_parser) {
    Log(Logger::kError, u"the XML text " + std::u16string(path) + u" is too large to parse",
        __LINE__);
    return -1;
  }
  if (m_keepSource) {
    // The kept source is the one the lines are read from.
    m_source = owned ? std::move(*owned) : std::u16string(text);
    text = m_source;
  }
  const char16_t* const begin = text.data();
  const char16_t* const end = begin + text.size();

  // The declaration, found again in the decoded text; content goes on after
  // its "?>", on the same line.
  const char16_t* cursor = begin;
  {
    const uint32_t length =
        static_cast<uint32_t>(std::min<ptrdiff_t>(end - begin, kDeclarationSearch));
    std::u16string decl(length + 1, u'\0');
    const uint32_t declLength = length == 0 ? 0
                                            : Conv::GetXMLDecl(begin, length, decl.data(),
                                                               static_cast<uint32_t>(decl.size()));
    if (declLength > 0) {
      declared = true;
      m_xmlDecl = CString(decl.data(), declLength);
      const char16_t* at =
          std::search(begin, begin + length, kDeclarationStart,
                      kDeclarationStart + std::char_traits<char16_t>::length(kDeclarationStart));
      cursor = std::min(at + declLength, end);
    }
  }
  if (declared || named) m_encoding = working;

  // A line to each source line at most (blank ones are dropped, and past
  // the head none is kept).
  const char16_t* const headEnd =
      m_headUnits > 0 && m_headUnits < text.size() ? begin + m_headUnits : end;
  size_t sourceLines = 1;
  for (const char16_t* p = cursor; p < headEnd; ++p)
    if (*p == u'\n' || (*p == u'\r' && (p + 1 == end || p[1] != u'\n'))) ++sourceLines;
  std::vector<LineOrigin> origins;
  origins.reserve(sourceLines + 3);
  origins.push_back({0, 0, 0, 0, 0, kDeclarationLine});
  CopyText copy;
  copy.source = text;
  PrologScan prolog;

  bool inCData = false;
  // Let go before expat runs: a line may be as long as the document.
  std::optional<CString> line(std::in_place);
  std::u16string made;  // a line as expat is to see it
  constexpr size_t kKeptLineUnits = 1 << 16;
  uint32_t lineNumber = 1;
  const char16_t* lineStart = begin;  // for the columns of error reports
  for (const char16_t* p = begin; p < cursor; ++p) {
    if (!IsLineEnd(*p)) continue;
    if (*p == u'\r' && p + 1 < cursor && p[1] == u'\n') ++p;
    ++lineNumber;
    lineStart = p + 1;
  }
  for (;;) {
    const char16_t* lastOpen = nullptr;
    const char16_t* lastClose = nullptr;
    const char16_t* stop = FindLineEnd(cursor, end, lastOpen, lastClose);
    const char16_t* s = cursor;
    const char16_t* e = stop;
    while (s < e && platform::iswspace(*s)) ++s;
    while (e > s && platform::iswspace(e[-1])) --e;

    if (s < e) {
      // The marks hold no white space: trimming leaves them where they are.
      CDataMarks marks;
      if (lastOpen) marks.lastOpen = lastOpen - s;
      if (lastClose) marks.lastClose = lastClose - s;
      const bool cdata = inCData || marks.lastOpen >= 0;
      // On when a section opens after the last close, off when one closes.
      if (cdata)
        inCData = marks.lastOpen >= 0 ? marks.lastOpen > marks.lastClose : marks.lastClose < 0;
      const std::u16string_view view(s, static_cast<size_t>(e - s));
      if (m_headUnits > 0 && static_cast<size_t>(lineStart - begin) >= m_headUnits) {
        // Past the head: only whether the line would stop the parse.
        m_headCut = true;
        const int result = CheckLine(view, cdata);
        if (result != 0) {
          std::u16string().swap(m_source);
          return result;
        }
      } else {
        made.clear();
        const int result = PreProcessLineInto(view, cdata, *line, made);
        if (result != 0) {
          std::u16string().swap(m_source);
          return result;
        }
        LineOrigin origin{lineNumber, static_cast<uint32_t>(s - lineStart)};
        origin.begin = static_cast<uint32_t>(lineStart - begin);
        origin.length = static_cast<uint32_t>(view.size());
        if (made != view) {
          // Only what the reader changed is kept: the units it left alone
          // at either end are read from the source again.
          LineChange change;
          const size_t both = std::min(view.size(), made.size());
          while (change.keepFront < both && view[change.keepFront] == made[change.keepFront])
            ++change.keepFront;
          while (change.keepBack < both - change.keepFront &&
                 view[view.size() - 1 - change.keepBack] == made[made.size() - 1 - change.keepBack])
            ++change.keepBack;
          change.at = copy.changed.size();
          change.length = made.size() - change.keepFront - change.keepBack;
          copy.changed.append(made, change.keepFront, change.length);
          origin.made = static_cast<uint32_t>(copy.changes.size());
          copy.changes.push_back(change);
        }
        if (wrap && !prolog.Done()) prolog.Feed(made, origins.size());
        if (m_keepPlaces) {
          origin.end = static_cast<uint32_t>(stop - begin);
          if (stop < end)
            origin.end += *stop == u'\r' && stop + 1 < end && stop[1] == u'\n' ? 2 : 1;
          origin.blankBefore =
              std::all_of(lineStart, s, [](char16_t ch) { return platform::iswspace(ch); });
        }
        origins.push_back(origin);
        if (made.capacity() > kKeptLineUnits) std::u16string().swap(made);
      }
    }

    if (stop >= end) break;
    // One line end: CR, LF, or CR LF.
    cursor = stop + 1;
    if (*stop == u'\r' && cursor < end && *cursor == u'\n') ++cursor;
    lineStart = cursor;
    ++lineNumber;
  }
  line.reset();
  std::u16string().swap(made);

  if (wrap) {
    // The wrapper the reader adds is not the document's own depth.
    ++m_maxDepth;
    // The wrapper opens behind the prolog: a document-type declaration
    // must come before the first element.
    size_t at = 0;
    size_t unit = 0;
    prolog.End(origins.size(), at, unit);
    if (unit == 0) {
      origins.insert(origins.begin() + static_cast<ptrdiff_t>(at),
                     LineOrigin{0, 0, 0, 0, 0, kWrapperOpen});
    } else {
      copy.wrapLine = at;
      copy.wrapUnit = unit;
    }
    origins.push_back({0, 0, 0, 0, 0, kWrapperClose});
  }
  if (m_keepPlaces) {
    m_lines = std::move(origins);
    copy.lines = &m_lines;
    m_lineStarts.reserve(m_lines.size());
    size_t at = 0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
      m_lineStarts.push_back(at);
      at += copy.Units(i) + 1;
    }
    m_copyLength = at;
  } else {
    copy.lines = &origins;
  }
  return ParseCopy(path, copy);
}

int CZorbXMLParser::ParseCopy(const char16_t* path, const CopyText& copy) {
  const std::vector<LineOrigin>& lines = *copy.lines;
  // Pieces end at line ends, where expat's character data ends anyway, and
  // never within white space: the events are the same as if it read the
  // text in one piece.
  constexpr size_t kLargestPiece = INT_MAX / 4;
  size_t room = m_pieceUnits;
  for (size_t next = 0; next < lines.size();) {
    size_t units = 0;
    size_t last = next;
    for (; last < lines.size(); ++last) {
      const size_t add = copy.Units(last) + 1;
      if (last > next && units + add > room && copy.MayEndBefore(last)) break;
      units += add;
    }
    void* own = units <= static_cast<size_t>(INT_MAX / 2)
                    ? XML_GetBuffer(m_parser, static_cast<int>(units * 2))
                    : nullptr;
    if (!own) {
      Log(Logger::kError, u"no memory to parse the XML file " + std::u16string(path), __LINE__);
      return -1;
    }
    char16_t* out = static_cast<char16_t*>(own);
    for (size_t i = next; i < last; ++i) out = copy.Write(i, out);
    const bool final = last == lines.size();
    const uint64_t eventsBefore = m_events;
    if (ParseText(static_cast<const char16_t*>(own), units, final, true) == 0) {
      if (m_parseCancelled) {
        Log(Logger::kInfo, u"the reading of " + std::u16string(path) + u" stopped: cancelled",
            __LINE__);
        return -1;
      }
      ReportError(path, lines.data(), lines.size());
      return kMalformedDocument;
    }
    if (m_stopped) break;
    next = last;
    // A piece without an event lies within one token (a long comment, a
    // tag over many lines), which expat reads again from its start with
    // each piece: the pieces grow until it ends, so the whole stays linear.
    room = m_events == eventsBefore ? std::min(room * 2, kLargestPiece) : m_pieceUnits;
  }
  return 0;
}

void CZorbXMLParser::ReportError(const char16_t* path, const LineOrigin* origins,
                                 size_t originCount) {
  const XML_Error code = XML_GetErrorCode(m_parser);
  const XML_Size copyLine = XML_GetCurrentLineNumber(m_parser);
  const XML_Size copyColumn = XML_GetCurrentColumnNumber(m_parser);
  m_errorCode = static_cast<int>(code);
  if (copyLine >= 1 && copyLine <= originCount && origins[copyLine - 1].line > 0) {
    m_errorLine = origins[copyLine - 1].line;
    m_errorColumn = static_cast<uint32_t>(copyColumn) + origins[copyLine - 1].column + 1;
  } else {
    // Past the last line (an unclosed element) or in a line ParseFile added.
    uint32_t last = 0;
    for (size_t i = originCount; i-- > 0;)
      if (origins[i].line > 0) {
        last = origins[i].line;
        break;
      }
    m_errorLine = last;
    m_errorColumn = 0;
  }
  const char* message = m_tooDeep ? "elements nested too deeply" : XML_ErrorString(code);
  const std::string reason = message ? message : "unknown error";
  std::string text = reason + " (expat error " + std::to_string(m_errorCode) + ") at line " +
                     std::to_string(m_errorLine) + ", column " + std::to_string(m_errorColumn);
  const std::u16string wide = Widen(text);
  m_errorText = wide.c_str();
  m_errorReason = Widen(reason).c_str();
  Log(Logger::kError, u"XML error in " + std::u16string(path) + u": " + wide, __LINE__);
}

int CZorbXMLParser::Refuse(const char16_t* path, int code, uint32_t line, uint32_t column,
                           const std::string& what) {
  m_errorCode = code;
  m_errorLine = line;
  m_errorColumn = column;
  const std::u16string wide = Widen(what + " (expat error " + std::to_string(code) + ") at line " +
                                    std::to_string(line) + ", column " + std::to_string(column));
  m_errorText = wide.c_str();
  m_errorReason = Widen(what).c_str();
  Log(Logger::kError, u"XML error in " + std::u16string(path) + u": " + wide, __LINE__);
  return kMalformedDocument;
}
