#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "config/XmlMarkupScanner.h"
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

  // Where a node stood, in units of the text. A large file has one per
  // node: the places are 32-bit (a text of kMostUnits or more is not read
  // so, and is written whole by its own writer) and the flags bits.
  struct Span {
    uint32_t begin = 0;      // the start of its first line
    uint32_t end = 0;        // past the line end of its last line
    uint32_t headEnd = 0;    // past the line end of its start tag's last line
    uint32_t tailBegin = 0;  // the start of its end tag's line
    // Where its markup itself stands, found when exact: from its "<" to
    // past the ">" of its start tag (headMarkEnd), and from the "<" of its
    // end tag (tailMarkBegin; headMarkEnd without one) to past its ">".
    uint32_t markBegin = 0;
    uint32_t headMarkEnd = 0;
    uint32_t tailMarkBegin = 0;
    uint32_t markEnd = 0;
    bool whole : 1 = false;   // the lines hold nothing else
    bool split : 1 = false;   // whole, its tags on lines of their own, and so each child
    bool exact : 1 = false;   // where its markup stands is known
    bool endTag : 1 = false;  // a start tag and an end tag, which children may go between
  };
  // Texts of this many units or more are too long for a span's places.
  static constexpr size_t kMostUnits = UINT32_MAX;

  // What a reading without a tree keeps of a node: its kind, its own part
  // as the file's writer writes it, and where its children are.
  struct Twin {
    const std::type_info* type = nullptr;
    uint32_t ownAt = 0;      // its own part in ownParts
    uint32_t ownLength = 0;  // in bytes
    int32_t firstChild = 0;
    int32_t nextSibling = 0;
    uint32_t children = 0;
    bool wide = false;  // its own part kept as units, else as bytes (all below 0x80)
    bool text = false;  // it held text
    bool present = false;
  };

  // The own parts of a light reading's twins, one after another. They
  // repeat much (tags, attribute names), so all but the last block are
  // kept packed, and unpacked a block at a time when compared.
  class OwnParts {
   public:
    // Appends size bytes; false, nothing appended, where the parts would
    // pass what a twin's place takes.
    bool Append(const char* bytes, size_t size, uint32_t& at);
    // Hands same the parts' bytes from at, size of them, a run at a time
    // (with how many came before it), while it gives true; false when one
    // gives false, or the bytes can't be had.
    bool Same(uint32_t at, uint32_t size,
              const std::function<bool(const char* run, size_t size, size_t done)>& same) const;
    size_t Size() const { return m_size; }

   private:
    static constexpr size_t kBlock = size_t(1) << 16;
    // The unpacked bytes of block index; null when they can't be had.
    const char* Block(size_t index) const;

    std::string m_packed;
    std::vector<uint32_t> m_packedEnds;  // where each packed block ends in m_packed
    std::string m_open;                  // the last block, being filled
    size_t m_size = 0;
    // The block unpacked last.
    mutable std::string m_unpacked;
    mutable size_t m_unpackedIndex = SIZE_MAX;
  };

  // What the reader made of the text: the nodes by their place (the file
  // at 0), each one's parent's place and its span. A whole menus file's
  // reading keeps no tree (light): each node is noted as a twin while the
  // text is read, and let go.
  struct Reading {
    std::unique_ptr<CZorbXmlObject> file;
    std::vector<const CZorbXmlObject*> nodes;
    std::vector<int32_t> parents;
    std::vector<Span> spans;
    // One step of indentation, as the file's nodes show it.
    std::u16string indentUnit = u"\t";
    bool ok = false;
    bool light = false;
    // Something did not read as a light reading expects: read with a tree.
    bool irregular = false;
    std::vector<Twin> twins;
    OwnParts ownParts;

    size_t Size() const { return spans.size(); }
    // A node was read at place.
    bool Has(size_t place) const {
      if (place >= spans.size()) return false;
      return light ? twins[place].present : nodes[place] != nullptr;
    }
    // The places of the children of the node at place, in order (0 for a
    // child without one).
    std::vector<int32_t> ChildPlaces(size_t place) const;
  };

  explicit HostSource(Reader reader);
  // The reading keeps no tree of its own (a whole menus file, whose nodes
  // one writer writes): set before the first Read.
  void ReadWithoutTree() { m_light = m_reader == Reader::kMenus; }
  // Asked while the text is read again and written: true stops the work,
  // which fails (see CZorbXmlFile::m_cancelled).
  void SetCancelled(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }
  bool Cancelled() const { return m_cancelled && m_cancelled(); }
  // A node's text as a change kept it for later (its blank lines before
  // it, its own lines), given to node, as a record gave it back, at place
  // 1: the node is written so while it is as the record gave it. A text
  // that does not read as one node of node's kind with as many nodes below
  // it is not taken (the store is a file like any other).
  static void Attach(CZorbXmlObject& node, std::u16string text);

  // The places among siblings of a node below another, from that one's
  // children down.
  using Path = std::vector<size_t>;
  // A node's kept text (as TextOf gives it) without what stands for the
  // nodes below it at paths, as the text reads: the host's own bytes of the
  // node once those are taken out of it. Empty when the text does not read
  // so.
  static std::u16string Without(const CZorbXmlObject& node, const std::u16string& text,
                                const std::vector<Path>& paths);
  // Text read as a host file reads node's kind: inside the container that
  // kind is read in (an item in a menu, a shortcut in a list, any node of a
  // generic file in a fragment holder). top is the one node the text holds,
  // null when it does not read so; holder is what holds top (the container
  // read, or the file); the source's text is head, the text, then tail.
  struct Alone {
    std::shared_ptr<HostSource> source;
    const CZorbXmlObject* holder = nullptr;
    const CZorbXmlObject* top = nullptr;
    std::u16string head;
    std::u16string tail;
  };
  static Alone ReadAlone(const CZorbXmlObject& node, const std::u16string& text);

  Reader reader() const { return m_reader; }
  bool IsFragment() const { return m_fragment; }
  const std::u16string& Text() const { return m_text; }
  void SetText(std::u16string text) { m_text = std::move(text); }

  // The reading of the whole text (made on first use).
  const Reading& Read();

  // The read node at place and node written alike by write, children left
  // out (write is the file's own writer where the reading keeps no tree).
  bool SameOwnPartAt(const CZorbXmlObject& node, int32_t place, const Writer& write);
  // The same for the whole subtrees, forms and all.
  bool SameSubtreeAt(const CZorbXmlObject& node, int32_t place, const Writer& write);
  // The node read at place, with its subtree; where the reading keeps no
  // tree, the text is read once more for it (a node put back from
  // elsewhere is compared so). Null when there is none.
  const CZorbXmlObject* ReadNodeAt(int32_t place);

  // The text of node (a node read from a host file, or a copy of one) as
  // the host wrote it, with the blank lines before it, while node and its
  // subtree are still as read; empty otherwise.
  static CString TextOf(const CZorbXmlObject& node);
  // The node's own part (children aside) as its file's writer writes it
  // once the file's reader read it back, in one form for elements without
  // content: what a file holds of it after a save.
  static CString OwnPartAsRead(const CZorbXmlObject& node);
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

  // The part of the text that stands for the read node at place among its
  // siblings: its lines with the blank lines before them when it has its
  // lines to itself; else its markup with the blanks that part it from
  // what stands before it on its line (from what follows, when it starts
  // the line). False when its place is not known.
  struct Range {
    size_t begin = 0;
    size_t end = 0;
    bool inLine = false;  // it shares a line
  };
  bool RangeOf(int32_t place, Range& range);

  // Whether a kept text ends with a line end (it had its lines to itself).
  static bool EndsLine(std::u16string_view text) {
    return !text.empty() && (text.back() == u'\r' || text.back() == u'\n');
  }

  // The white space that starts the line at, in the text.
  std::u16string IndentAt(size_t at) const;
  // The host's indentation step: what a whole child's indentation adds to
  // its whole parent's (top: the parent is the document). False when the
  // two show none.
  bool IndentStep(const Span& parent, bool top, const Span& child, std::u16string& unit) const;
  // Where the blank lines right before the line that starts at at begin
  // (at when there are none).
  size_t LeadBeginAt(size_t at) const;

 private:
  // A node's range by its own span (what RangeOf gives).
  bool RawRange(const Span& span, Range& range) const;
  // The reading without a tree; false when the text does not read so.
  bool ReadLight();
  // The span of the document: the whole text.
  Span WholeText() const;

  Reader m_reader;
  bool m_fragment = false;
  bool m_light = false;
  std::function<bool()> m_cancelled;
  // A light reading's tree, read when a comparison needs it, by place.
  std::unique_ptr<CZorbXmlObject> m_tree;
  std::vector<const CZorbXmlObject*> m_treeNodes;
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

  // The text read, in a reading for a save: where each markup stands in it
  // is found there.
  const std::u16string* m_text = nullptr;
  // In a light reading: what holds the top-level nodes, and the file's
  // writer. Each node is noted and let go once read whole.
  CZorbXmlObject* m_root = nullptr;
  HostSource::Writer m_write;
  // Handed to the parser (CZorbXMLParser::m_cancelled).
  std::function<bool()> m_cancelled;
  // How many nodes the reading's lists make room for, at the first node.
  size_t m_room = 0;

  // What a markup is, by how it starts.
  enum class MarkKind : uint8_t { kStart, kEnd, kComment, kSection, kInstruction, kDeclaration };

 private:
  struct Open {
    CZorbXmlObject* node;
    CZorbXMLParser::SourcePlace start;
    bool placed;
    size_t mark;                       // where its start tag starts, or npos
    CZorbXmlObject* parent = nullptr;  // in a light reading
  };
  HostSource::Span* SpanOf(const CZorbXmlObject* node);
  // The span of an element that ends; of markup made whole.
  void PlaceEnd(const CZorbXMLParser& parser, const Open& open);
  void PlaceMarkup(const CZorbXMLParser& parser, CZorbXmlObject* made);
  bool Light() const { return m_reading && m_reading->light; }
  // What holds node, just put last among its parent's children.
  CZorbXmlObject* ParentOf(const CZorbXmlObject* node) const;
  // Notes node, read whole, as a twin and lets it go.
  void Let(CZorbXmlObject* node, CZorbXmlObject* parent);
  // The first markup of a kind not taken yet that starts within the lines
  // of place (npos when none), now taken; the event's own, since events
  // come in the order of the text.
  size_t TakeMark(const CZorbXMLParser::SourcePlace& place, bool (*kind)(MarkKind));
  // Past the markup that starts at at (npos when it does not end).
  size_t MarkEnd(size_t at) const;

  struct Found {
    size_t at;
    MarkKind kind;
  };
  std::vector<Found> m_marks;
  size_t m_scanned = 0;
  size_t m_taken = 0;
  XmlMarkupScanner m_scanner;

  int32_t m_count = 0;
  std::vector<Open> m_open;
  CZorbXMLParser::SourcePlace m_markupStart;
  bool m_markupPlaced = false;
  size_t m_markupMark = std::u16string::npos;
};
