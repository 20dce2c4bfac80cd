#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/HostFileForm.h"
#include "config/HostSource.h"
#include "foundation/CString.h"

// Writes a host file that was read from source back with the host's own
// bytes wherever the tree is as read: a node no change touched keeps its
// lines (indentation, attribute order and quoting, empty attributes, line
// ends), the text between nodes stays (a text, a CDATA section, a comment
// the tree does not keep), a node whose children changed keeps its own tags
// as read, a node a change took out goes with the blank lines right before
// it (or, sharing a line, with the blanks that part it from its
// neighbour), and a node a change kept for later is written as the host
// wrote it while it still reads so. Nodes a change made or altered are
// written by the file's own writer, indented like their neighbours and
// ended as the file's lines end; beside a neighbour that shares its line,
// within that line.
class HostFileWriter {
 public:
  HostFileWriter(HostSource& source, HostSource::Writer write, const HostFileForm& form);

  // The document text of file, whose children are the top-level nodes of
  // the document. False when the source does not serve (a text whose
  // top-level nodes share lines, or one that no longer reads): the file is
  // then written whole by its own writer.
  bool Write(const CZorbXmlObject& file, CString& out);
  // The same into a text of the standard kind, which takes the writer's
  // own without a copy.
  bool Write(const CZorbXmlObject& file, std::u16string& out);
  // Saves file to path in encoding, the byte-order mark first when mark is
  // set, through the file layer's atomic save: the save's result (-1 for
  // an encoding it can't write, a failed write or a cancel, the file as it
  // was), or nothing when the source does not serve and the file is to be
  // written whole by its own writer. In UTF-8 the text is encoded as it is
  // written and each part goes to the file at once, so a large file's text
  // and bytes are never held whole.
  std::optional<int> Save(const CZorbXmlObject& file, const char16_t* path, uint32_t encoding,
                          bool mark);

  // Text, a node's kept text (as HostSource::TextOf gave it), with node as
  // it stands now written into it: the nodes below node that added names
  // are new, written by the file's writer among the host's bytes as a save
  // writes them; the others are the text's own, in their order. Empty when
  // the text does not read so.
  static std::u16string WriteInto(const CZorbXmlObject& node, const std::u16string& text,
                                  const std::function<bool(const CZorbXmlObject&)>& added);

 private:
  class ChildWalk;

  // The text encoded in encoding, appended to bytes (see Save).
  enum class Encoded : uint8_t { kWritten, kNotServed, kUnencodable };
  Encoded Write(const CZorbXmlObject& file, uint32_t encoding, std::string& bytes);
  // Whether the source serves (see Write), its reading made.
  bool Serves();
  // The document text into m_out; false as Write gives it.
  bool WriteText(const CZorbXmlObject& file);
  // Encodes what is written so far into m_bytes, all but the line ends it
  // ends with (a text may still go before them) and half a surrogate pair;
  // with a sink, hands those bytes on.
  void EncodeWritten();
  // Node's place in the source, or 0 when it was not read from it.
  int32_t PlaceOf(const CZorbXmlObject& node) const;
  // Node and its subtree are as read.
  bool AsRead(const CZorbXmlObject& node);
  // range: where a read node stands, as its container's writing takes it.
  void WriteNode(const CZorbXmlObject& node, const std::u16string& indent,
                 const HostSource::Range* range = nullptr);
  // A read node that shares its line, whose range is range.
  void WriteInLine(const CZorbXmlObject& node, int32_t place, const HostSource::Range& range,
                   const std::u16string& indent);
  // The children of node, whose place is place (-1 for none), between
  // begin and end of the source (what stands between its tags).
  void WriteChildren(const CZorbXmlObject& node, int32_t place, const std::u16string& indent,
                     size_t begin, size_t end);
  // Whether the children of the node at place can be written between the
  // host's text around and between them: each has a known range, in
  // order, between its start and end tags.
  bool Spliceable(int32_t place, bool exact);
  // The ranges of the read children of the node at place (end for one
  // without). Blanks between two that share a line go with whichever of
  // them a change takes out, so they are left out of both and shared
  // notes them before the second.
  std::vector<HostSource::Range> ChildRanges(int32_t place, size_t end,
                                             std::vector<bool>* shared = nullptr);
  // Node as the file's writer writes it, its lines indented by indent;
  // with a place, the children keep what they can of the source.
  // leadWritten: the blank lines before it are written already.
  void WriteNew(const CZorbXmlObject& node, int32_t place, const std::u16string& indent,
                bool leadWritten);
  // A node that is not the host's written within a line: its kept text,
  // or as the file's writer writes it, without the indentation and line
  // end around it.
  void WriteNewInLine(const CZorbXmlObject& node, const std::u16string& indent);
  // A piece the file's writer made (carriage returns, tabs for levels):
  // indented by indent and a unit a level, ended as the file's lines.
  // indentFirst: its first line starts a line of the file.
  void AppendMade(const CString& piece, const std::u16string& indent, bool indentFirst = true);
  void AppendSource(size_t begin, size_t end);
  // Text put at the end of the last line written, before its line end.
  void AppendAtEndOfLine(const CString& text);
  // Where a new node goes at the top level when none read is left there.
  size_t TopLevelEnd() const;
  // What is written so far ends a line (or nothing is).
  bool AtLineStart() const;

  HostSource& m_source;
  const HostSource::Reading* m_reading = nullptr;
  HostSource::Writer m_write;
  const HostFileForm& m_form;
  // What is written and not yet encoded (all of it without m_bytes).
  std::u16string m_out;
  // Where the text is encoded as it is written, in m_encoding; whether any
  // was, and whether the encoding failed.
  std::string* m_bytes = nullptr;
  // Where a save hands each part of m_bytes once encoded (null: kept).
  const std::function<int(std::string_view)>* m_sink = nullptr;
  uint32_t m_encoding = 0;
  bool m_encodedAny = false;
  bool m_unencodable = false;
  // AsRead's answers by place, for the node asked (a copy of it, at the
  // same place, is asked anew).
  std::vector<const CZorbXmlObject*> m_asReadNode;
  std::vector<bool> m_asReadSame;
  // Where the next read node's own text is to start when a node that
  // shares its line was put in front of it (npos: at its range).
  size_t m_resume = std::u16string::npos;
  // Nodes written, for the source's cancel asked now and then; once
  // cancelled, nothing more is written and Write fails.
  uint32_t m_written = 0;
  bool m_cancelled = false;
};
