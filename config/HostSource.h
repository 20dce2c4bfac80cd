#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CString.h"
#include "foundation/CZorbXMLParser.h"
#include "foundation/CZorbXmlObject.h"

class CZorbXmlFile;

// A host file's text as its reader read it. The nodes read from it keep
// it, so that a save writes every node no change touched with the host's
// own bytes, and a change that takes a host node away keeps those bytes to
// give back. What the reader made of the text, and where each node stood
// in it, is found only when a save or a change asks (the text is read once
// more then), so a load that nothing edits costs no more than before.
class HostSource : public CZorbXmlSource {
 public:
  enum class Reader : uint8_t { kMenus, kGeneric };
  // Writes a node as its file's writer does, at level 0.
  using Writer = std::function<void(const CZorbXmlObject&, CString&)>;

  // Where a node stood, in units of the text.
  struct Span {
    size_t begin = 0;      // the start of its first line
    size_t end = 0;        // past the line end of its last line
    size_t headEnd = 0;    // past the line end of its start tag's last line
    size_t tailBegin = 0;  // the start of its end tag's line
    bool whole = false;    // the lines hold nothing else
    bool split = false;    // whole, its tags on lines of their own, and so each child
  };

  // What the reader made of the text: the nodes by their place (the file
  // at 0), each one's parent's place and its span.
  struct Reading {
    std::unique_ptr<CZorbXmlObject> file;
    std::vector<const CZorbXmlObject*> nodes;
    std::vector<int32_t> parents;
    std::vector<Span> spans;
    // One step of indentation, as the file's nodes show it.
    std::u16string indentUnit = u"\t";
    bool ok = false;
  };

  explicit HostSource(Reader reader);
  // A node's text as a change kept it for later (its blank lines before
  // it, its own lines), given to node, as a record gave it back, at place
  // 1: the node is written so while it is as the record gave it. A text
  // that does not read as one node of node's kind with as many nodes below
  // it is not taken (the store is a file like any other).
  static void Attach(CZorbXmlObject& node, std::u16string text);

  Reader reader() const { return m_reader; }
  bool IsFragment() const { return m_fragment; }
  const std::u16string& Text() const { return m_text; }
  void SetText(std::u16string text) { m_text = std::move(text); }

  // The reading of the whole text (made on first use).
  const Reading& Read();

  // The text of node (a node read from a host file, or a copy of one) as
  // the host wrote it, with the blank lines before it, while node and its
  // subtree are still as read; empty otherwise.
  static CString TextOf(const CZorbXmlObject& node);
  // The node's writer for the file kind it was read in.
  static Writer WriterFor(Reader reader);
  // The reader a node's kind is read by.
  static Reader ReaderOf(const CZorbXmlObject& node);

  // Node and other written alike by write, children left out.
  static bool SameOwnPart(const CZorbXmlObject& node, const CZorbXmlObject& other,
                          const Writer& write);
  // The whole subtrees written alike, whatever form their elements
  // without content take.
  static bool SameWritten(const CZorbXmlObject& node, const CZorbXmlObject& other,
                          const Writer& write);
  // The same for the whole subtrees, forms and all.
  static bool SameSubtree(const CZorbXmlObject& node, const CZorbXmlObject& other,
                          const Writer& write);

  // The white space that starts the line at, in the text.
  std::u16string IndentAt(size_t at) const;
  // Where the blank lines right before the line that starts at at begin
  // (at when there are none).
  size_t LeadBeginAt(size_t at) const;

 private:
  Reader m_reader;
  bool m_fragment = false;
  std::u16string m_text;
  std::unique_ptr<Reading> m_reading;
  // A fragment's node as its writer wrote it when the record gave it back.
  CString m_fragmentNode;
};

// What a reader of host files notes as it reads: every node it makes gets
// the source and its place; in a reading for a save, where each stood.
class HostReading {
 public:
  // Given to each node; null in a reading for a save (its nodes would
  // keep their own source alive).
  std::shared_ptr<HostSource> m_source;
  // Filled in a reading for a save, by place.
  HostSource::Reading* m_reading = nullptr;

  // A node the reader made and placed.
  void Made(CZorbXmlObject* node);
  // Every element start, with the node it made (null when none); and
  // every element end.
  void Opened(const CZorbXMLParser& parser, CZorbXmlObject* node);
  void Closed(const CZorbXMLParser& parser);
  // A comment, whole in one event.
  void Leaf(const CZorbXMLParser& parser, CZorbXmlObject* node);
  // A piece of markup that expat hands over in pieces; made is the node
  // once the last piece came.
  void MarkupPiece(const CZorbXMLParser& parser, bool first, CZorbXmlObject* made);

 private:
  struct Open {
    CZorbXmlObject* node;
    CZorbXMLParser::SourcePlace start;
    bool placed;
  };
  HostSource::Span* SpanOf(const CZorbXmlObject* node);

  int32_t m_count = 0;
  std::vector<Open> m_open;
  CZorbXMLParser::SourcePlace m_markupStart;
  bool m_markupPlaced = false;
};
