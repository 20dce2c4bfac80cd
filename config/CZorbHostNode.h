#pragma once

#include <cstdint>
#include <string>

#include "config/ConfigNodeTable.h"
#include "foundation/CString.h"
#include "foundation/CZorbXmlObject.h"

// A node of a host's file as it was before a change merged into it,
// overwrote it or took it out. The change keeps it among its children, so
// it is written with the change into the description copy that the host's
// store keeps, and the undo, in this run or a later one, gives the host
// its node back. Its only child is the remembered node (with its subtree
// where the change took one out).
class CZorbHostNode : public CZorbXmlObject {
 public:
  CZorbHostNode();
  // Takes node over as the remembered node; null leaves it without one.
  explicit CZorbHostNode(CZorbXmlObject* node);
  CZorbHostNode(const CZorbHostNode& other);
  ~CZorbHostNode() override;

  CZorbXmlObject* Clone() const override;
  // "host-node".
  void GetTag(CString& tag) const override;
  // <host-node parent=".." index=".." removed="true" ...>, the
  // remembered node one level deeper, </host-node>.
  void BuildXml(int level, CString& out) const override;

  // parent, index, removed, text, neighbours, after, afterGap, before,
  // beforeGap, escaped, owner, own, place.
  static const cfgnode::Table& AttributeTable();

  // The remembered node, or null. A node that the record keeps the host's
  // text of is written as that text while it still reads so.
  CZorbXmlObject* Node() const;
  // The place as a number; -1 when there is none (or it is not a number).
  int32_t Index() const;
  void SetIndex(int32_t index);
  // The gaps as numbers; 0 when there is none.
  int32_t AfterGap() const;
  int32_t BeforeGap() const;
  void SetGaps(int32_t after, int32_t before);
  // Whether the record knows its neighbours (older records know only
  // their index).
  bool HasNeighbours() const { return m_neighbours; }

  // Where the node stood: the id of the node that held it (empty for the
  // file's top level) and its place among that node's children. A node
  // merged into or overwritten is found again by its id and has no place.
  CString m_parent;
  CString m_index;
  // The change took the node out: the undo puts it back at its place. A
  // node that stayed (a separator that took over another's references)
  // gets its old attributes back there.
  bool m_removed = false;
  // The host's own text of the node (its lines, and the blank lines right
  // before them) when it was taken as read, in a form any reader takes
  // unchanged (see EncodeText); empty when there is none.
  CString m_hostText;

  // Every unit outside letters and digits of ASCII as "%" and two hex
  // digits; DecodeText gives the text back.
  static CString EncodeText(const CString& text);
  static std::u16string DecodeText(const CString& encoded);

  // The node's neighbours where it stood, so that it goes back between
  // them whatever others put beside them meanwhile: the key of the nearest
  // sibling before it and after it that has one (an id; a line's text in a
  // text file), and how many siblings without one stood between. An empty
  // key with the record's neighbours known is the container's start or end.
  CString m_after;
  CString m_afterGap;
  CString m_before;
  CString m_beforeGap;
  // Set once the neighbours are known (written as the attribute
  // "neighbours").
  bool m_neighbours = false;
  // The values of the remembered node are written escaped, so that the
  // description stays well-formed XML; the reader unescapes them
  // (cfgdesc::UnescapeRecord). Older records hold them raw.
  bool m_escaped = false;
  // The other installed extension whose change put the node into the
  // host's file (the name of its description), empty for the host's own:
  // once that one is removed, the node is none of the host's to give back.
  CString m_owner;
  // The change's own node as the person left it, which an undo took out:
  // the next apply puts it in as it stands here.
  bool m_own = false;
  // The node is a container another extension's insert put in (m_owner
  // names it) that the change put its items into: once that one is gone
  // (m_owner emptied), the container goes with the change's undo that
  // leaves nothing but comments in it. The node is kept without children.
  bool m_place = false;
};
