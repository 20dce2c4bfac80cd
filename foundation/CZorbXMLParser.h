#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/CString.h"
#include "foundation/FileLimits.h"

struct XML_ParserStruct;

// The event-driven XML reader over expat. Readers derive from it, take the
// object they fill in their constructor and override the events.
//
// ParseFile does not hand the file to expat as it stands: it decodes it
// (byte-order mark, then the declaration's charset, else the default text
// encoding), trims every line, drops blank ones, lets the reader correct or
// reject each line, puts a fixed declaration in front and, on request, wraps
// everything in one <wrapper> element; then expat parses that text and the
// events arrive in document order. Every line is fixed up before the first
// event; the text expat reads is then made from the source and the lines'
// changes a few lines at a time, so it is never held whole.
//
// A document whose mark or declaration names an encoding it does not decode
// in, and one nested deeper than CZorbXmlObject::kMaxDepth elements, is
// refused as malformed, with the place of the fault.
//
// One parser object is used by one thread at a time; parsers on different
// threads share nothing.
class CZorbXMLParser {
 public:
  // ParseFile's result when expat refused the document. The reader has seen
  // the events before the error; its model must not be used or saved.
  static constexpr int kMalformedDocument = -4;
  // GetErrorCode of a document that holds no element at all (expat's).
  static constexpr int kErrorNoElements = 3;

  CZorbXMLParser();
  virtual ~CZorbXMLParser();
  CZorbXMLParser(const CZorbXMLParser&) = delete;
  CZorbXMLParser& operator=(const CZorbXMLParser&) = delete;

  // A source line (trimmed, never empty) before expat sees it. May change
  // the line; a non-zero result stops the whole parse with that result and
  // no event is delivered.
  virtual int OnPreProcessLine(CString& line) const;
  // The same for the lines of a CDATA section that spans lines, from the
  // line that opens it to the line that closes it.
  virtual int OnPreProcessCDATALine(CString& line) const;
  // Appends a source line, as expat is to see it, to text; cdata says which
  // of the two above it goes to. By default it goes to them through scratch;
  // a reader may write straight into text instead, which spares a long line
  // two more copies. A non-zero result stops the parse with that result.
  virtual int PreProcessLineInto(std::u16string_view line, bool cdata, CString& scratch,
                                 std::u16string& text) const;
  // A source line past the head (see SetHead), which expat never sees: the
  // result PreProcessLineInto would give it. By default it is put together
  // and thrown away; a reader whose fix-ups fail on a test of the line alone
  // says so cheaper.
  virtual int CheckLine(std::u16string_view line, bool cdata) const;

  // attrs is expat's array: name, value, name, value, ..., null.
  virtual void OnElementStart(const char16_t* name, const char16_t** attrs) = 0;
  virtual void OnElementEnd(const char16_t* name);
  // Character data; text is not terminated.
  virtual void OnCData(const char16_t* text, int length);
  virtual void OnCDataSectionStart();
  virtual void OnCDataSectionEnd();
  virtual void OnComment(const char16_t* text);
  // Whatever expat hands its default handler: declarations, processing
  // instructions, references to entities it does not expand.
  virtual void OnDefault(const char16_t* text, int length);
  // Steps the attribute cursor onto the current attribute's value and
  // returns it; null past the end.
  virtual const char16_t* GetValue();

  // path is a colon path. 0 when the document parsed; -1 when the file
  // cannot be read, is empty, is larger than the size limit or changed
  // while it was read (ReadOutcome tells which); a pre-processing
  // operation's non-zero result; kMalformedDocument when expat refused it
  // (the error is logged and kept, see below).
  int ParseFile(const char16_t* path, bool wrap);
  // The most bytes ParseFile reads of a file, checked on the descriptor it
  // reads (foundation/FileLimits.h): a host's configuration file's unless
  // the reader reads another kind.
  void SetSizeLimit(int64_t limit) { m_sizeLimit = limit; }
  // How ParseFile's read of its file ended, and the size the file's
  // descriptor told.
  filelimit::Outcome ReadOutcome() const { return m_readOutcome; }
  int64_t FileSize() const { return m_fileSize; }
  // Hands text held in memory to expat (incremental); expat's status: 1
  // for success, 0 for an error.
  int Parse(const char16_t* text, int length, bool isFinal);

  // The attribute walk: GetFirstAttr returns the first name (null when
  // there is none), GetValue that name's value, GetNextAttr the next name
  // or null at the end.
  const char16_t* GetFirstAttr(const char16_t** attrs);
  const char16_t* GetNextAttr();

  // Copies length units of source to dest (which holds length + 1) and
  // terminates it, steps source by one unit, and maps the copy between Mac
  // Roman and cp1252 by the parser's switches. Does nothing without a parser.
  static void ConvertUTF8(const char16_t*& source, char16_t* dest, int& length,
                          CZorbXMLParser* parser);

  // Inside an event: the units of the text handed to expat that the event
  // stands for (a start tag whole, an end tag; nothing for the end of an
  // empty-element tag). Empty outside events.
  std::u16string_view CurrentMarkup() const;

  // Set before a parse, the parser keeps the source text as it decoded it
  // (TakeSource) and, with places, tells where each event's markup stands
  // in it (CurrentPlace). Lines are what the source's line ends delimit.
  void KeepSource(bool places);
  // Places only, for a caller that holds the text itself: the parser's
  // copy goes before expat runs.
  void KeepPlaces();
  // The decoded source of the last parse (empty unless kept); once.
  std::u16string TakeSource();
  // Asked at the first element and then every few thousand: true ends the
  // parse, which fails (the work it serves was cancelled). Unset, never.
  std::function<bool()> m_cancelled;
  struct SourcePlace {
    size_t lineBegin = 0;     // where the line of the markup's first unit starts
    size_t lineEnd = 0;       // past the line end of the line of its last unit
    bool startsLine = false;  // nothing but white space before it on its line
    bool endsLine = false;    // nothing but white space after it on its line
  };
  // Inside an event, with places kept: where its markup stands in the
  // source. False for an event without markup or markup the parse added.
  bool CurrentPlace(SourcePlace& place) const;
  // For a reader that stops at its first elements: the next parses hand
  // expat only the lines that start within the first units of the decoded
  // text (0, the default: all of them); every later line is only checked
  // (CheckLine), so the parse still fails where a whole one would before
  // expat runs. HeadCut tells whether the last parse left lines out; a
  // document that ended early in it is then to be read whole.
  void SetHead(size_t units) { m_headUnits = units; }
  bool HeadCut() const { return m_headCut; }
  // Parses text held in memory, decoded already, as ParseFile parses a
  // file's text; name names it in messages. The text is read while the
  // call lasts (and copied only when the source is kept).
  int ParseSource(const char16_t* name, std::u16string_view text, bool wrap);
  // How many units of text expat is handed at a time (whole lines, at
  // least one); tests make it small to put its ends everywhere.
  void SetPieceUnitsForTest(size_t units) { m_pieceUnits = units > 0 ? units : 1; }

  // expat's error of the last parse (0 when there was none), with the line
  // and column in the source file (both 1-based) where ParseFile found it.
  int GetErrorCode() const { return m_errorCode; }
  uint32_t GetErrorLine() const { return m_errorLine; }
  uint32_t GetErrorColumn() const { return m_errorColumn; }
  const CString& GetErrorText() const { return m_errorText; }
  // Only what was wrong, as the reader words it ("not well-formed (invalid
  // token)"), without the code and the place.
  const CString& GetErrorReason() const { return m_errorReason; }

  // 1 (Windows to Mac, the default) or 2 (Mac to Windows).
  int m_mode = 1;
  // The source's XML declaration, as ParseFile found it.
  CString m_xmlDecl;
  // Free for readers (the menus reader keeps an "xmlns:QQString" value).
  CString m_xmlns;
  bool m_convertEnabled = true;
  bool m_convertToWindows = false;
  // The encoding in which ParseFile decoded the source.
  uint32_t m_encoding;

 protected:
  // Inside an event: no event follows this one, and the parse ends as if
  // the document had ended well there.
  void StopParsing();

  XML_ParserStruct* m_parser = nullptr;
  const char16_t** m_attrCursor = nullptr;
  // Scratch text of GetValue; each parser has its own.
  CString m_convertBuffer;

 private:
  struct LineOrigin;
  struct LineChange;
  struct CopyText;

  void InstallHandlers();
  // Makes the expat parser ready for a new document.
  void Restart();
  // inExpatBuffer: text lies in the buffer XML_GetBuffer gave.
  int ParseText(const char16_t* text, size_t length, bool isFinal, bool inExpatBuffer = false);
  // Consumes the file's bytes.
  int ParseDecoded(const char16_t* path, std::string& bytes, bool wrap);
  // Parses the decoded text; owned, when given, holds it and is consumed.
  int ParseText16(const char16_t* path, std::u16string_view text, std::u16string* owned,
                  bool declared, bool named, uint32_t working, bool wrap);
  // Hands the text the lines make to expat, a piece at a time.
  int ParseCopy(const char16_t* path, const CopyText& copy);
  void ReportError(const char16_t* path, const LineOrigin* origins, size_t originCount);

  static void StartElement(void* userData, const unsigned short* name,
                           const unsigned short** attrs);
  static void EndElement(void* userData, const unsigned short* name);
  static void CharacterData(void* userData, const unsigned short* text, int length);
  static void StartCData(void* userData);
  static void EndCData(void* userData);
  static void Comment(void* userData, const unsigned short* text);
  static void Default(void* userData, const unsigned short* text, int length);
  // Keeps an exception from a reader's event until expat has returned.
  void Fail(std::exception_ptr error);
  // Refuses the document at a place of the source found before expat ran.
  int Refuse(const char16_t* path, int code, uint32_t line, uint32_t column,
             const std::string& what);

  bool m_used = false;
  int64_t m_sizeLimit = filelimit::kHostConfiguration;
  filelimit::Outcome m_readOutcome = filelimit::Outcome::kRead;
  int64_t m_fileSize = 0;
  size_t m_headUnits = 0;
  bool m_headCut = false;
  bool m_keepSource = false;
  bool m_keepPlaces = false;
  std::u16string m_source;
  // With places kept: each line of the text handed to expat, where it
  // starts there and where it came from.
  std::vector<LineOrigin> m_lines;
  std::vector<size_t> m_lineStarts;
  size_t m_copyLength = 0;
  // The text of the XML_Parse call under way.
  const char16_t* m_input = nullptr;
  // Events delivered (a piece that brings none grows the next one).
  uint64_t m_events = 0;
  size_t m_pieceUnits = size_t{1} << 16;
  // Open elements, and how many of them the document may have (the wrapper
  // element of ParseFile is not the document's).
  int m_depth = 0;
  int m_maxDepth = 0;
  bool m_tooDeep = false;
  bool m_stopped = false;
  uint32_t m_cancelAsks = 0;
  bool m_parseCancelled = false;
  std::exception_ptr m_eventError;
  int m_errorCode = 0;
  uint32_t m_errorLine = 0;
  uint32_t m_errorColumn = 0;
  CString m_errorText;
  CString m_errorReason;
};
