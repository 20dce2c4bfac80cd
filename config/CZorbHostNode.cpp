/*
 * Keeps a remembered host node as a host-node record. The attribute table maps each record
 * attribute to a text or flag field, and BuildXml writes those attributes ahead of the remembered
 * child. The host's text of the node is stored percent-encoded in m_hostText so that it can stand
 * as an attribute value, and Node() attaches the decoded text to a child that was read back
 * without a source. Places and gaps are held as digit strings that Number and Text convert, with
 * -1 or an empty string meaning none.
 */
#include "config/CZorbHostNode.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "config/ConfigXml.h"
#include "config/HostSource.h"

namespace {

using cfgnode::Form;
using Self = CZorbHostNode;

// Each row gives an attribute name, its form, a flag that is true on every row except "text", and
// either a text accessor or a flag accessor, with the other one null.
const cfgnode::Attribute kRows[] = {
    {u"parent", Form::kText, true, cfgnode::Text<Self, Self, &Self::m_parent>, nullptr},
    {u"index", Form::kText, true, cfgnode::Text<Self, Self, &Self::m_index>, nullptr},
    {u"removed", Form::kTrueWhenTrue, true, nullptr, cfgnode::Flag<Self, Self, &Self::m_removed>},
    {u"text", Form::kText, false, cfgnode::Text<Self, Self, &Self::m_hostText>, nullptr},
    {u"neighbours", Form::kTrueWhenTrue, true, nullptr,
     cfgnode::Flag<Self, Self, &Self::m_neighbours>},
    {u"after", Form::kText, true, cfgnode::Text<Self, Self, &Self::m_after>, nullptr},
    {u"afterGap", Form::kText, true, cfgnode::Text<Self, Self, &Self::m_afterGap>, nullptr},
    {u"before", Form::kText, true, cfgnode::Text<Self, Self, &Self::m_before>, nullptr},
    {u"beforeGap", Form::kText, true, cfgnode::Text<Self, Self, &Self::m_beforeGap>, nullptr},
    {u"escaped", Form::kTrueWhenTrue, true, nullptr, cfgnode::Flag<Self, Self, &Self::m_escaped>},
    {u"owner", Form::kText, true, cfgnode::Text<Self, Self, &Self::m_owner>, nullptr},
    {u"own", Form::kTrueWhenTrue, true, nullptr, cfgnode::Flag<Self, Self, &Self::m_own>},
    {u"place", Form::kTrueWhenTrue, true, nullptr, cfgnode::Flag<Self, Self, &Self::m_place>},
};

// Only ASCII digits and letters, and every unit at or above 0x80, pass through EncodeText
// unchanged.
bool IsPlain(char16_t ch) {
  return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') ||
         ch >= 0x80;
}

// Returns -1 for anything that is not a hex digit. Both cases of A-F are accepted, so DecodeText
// also reads lower-case escapes.
int HexValue(char16_t ch) {
  if (ch >= u'0' && ch <= u'9') return ch - u'0';
  if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
  if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
  return -1;
}

// A place or a count as the record writes it; -1 when it is none.
int32_t Number(const CString& text) {
  // Any non-digit, a sign included, gives -1. from_chars also gives -1 on overflow, so
  // "2147483648" reads as none.
  if (text.GetLength() == 0) return -1;
  std::string digits;
  for (int32_t i = 0; i < text.GetLength(); ++i) {
    const char16_t ch = text.GetAt(i);
    if (ch < u'0' || ch > u'9') return -1;
    digits += static_cast<char>(ch);
  }
  int32_t value = -1;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size() ? value : -1;
}

// A negative number gives the empty string, the reverse of Number's -1.
CString Text(int32_t number) {
  if (number < 0) return CString();
  const std::string digits = std::to_string(number);
  return CString(std::u16string(digits.begin(), digits.end()).c_str());
}

}  // namespace

CZorbHostNode::CZorbHostNode() = default;

// The host's text is taken from HostSource::TextOf when the record is built and is stored encoded.
CZorbHostNode::CZorbHostNode(CZorbXmlObject* node) {
  if (!node) return;
  m_children.push_back(node);
  m_hostText = EncodeText(HostSource::TextOf(*node));
}

// The base is default-constructed, so only the listed fields carry over. Each child goes through
// cfgxml::DeepClone, and a child whose clone comes back null is skipped.
CZorbHostNode::CZorbHostNode(const CZorbHostNode& other)
    : CZorbXmlObject(),
      m_parent(other.m_parent),
      m_index(other.m_index),
      m_removed(other.m_removed),
      m_hostText(other.m_hostText),
      m_after(other.m_after),
      m_afterGap(other.m_afterGap),
      m_before(other.m_before),
      m_beforeGap(other.m_beforeGap),
      m_neighbours(other.m_neighbours),
      m_escaped(other.m_escaped),
      m_owner(other.m_owner),
      m_own(other.m_own),
      m_place(other.m_place) {
  // A menu node's own copy leaves its children behind; a removed menu must
  // come back whole.
  for (const CZorbXmlObject* child : other.m_children)
    if (CZorbXmlObject* copy = cfgxml::DeepClone(child)) m_children.push_back(copy);
}

CZorbHostNode::~CZorbHostNode() = default;

CZorbXmlObject* CZorbHostNode::Clone() const {
  return new CZorbHostNode(*this);
}

void CZorbHostNode::GetTag(CString& tag) const {
  tag = u"host-node";
}

void CZorbHostNode::BuildXml(int level, CString& out) const {
  CString attributes;
  cfgnode::WriteAttributes(AttributeTable(), *this, attributes);
  cfgxml::AppendElement(*this, CString(u"host-node"), attributes, level, out);
}

const cfgnode::Table& CZorbHostNode::AttributeTable() {
  // Built on the first call and shared by every record after that.
  static const cfgnode::Table table{nullptr, kRows, std::size(kRows)};
  return table;
}

CZorbXmlObject* CZorbHostNode::Node() const {
  // Only the first child counts as the remembered node. Text is attached only when that node has
  // no source yet, so a node read from the host's file keeps its own source, and an empty
  // m_hostText attaches nothing.
  CZorbXmlObject* node = m_children.empty() ? nullptr : m_children.front();
  // A record read back knows the node's text only from itself.
  if (node && !node->m_source && m_hostText.GetLength() > 0)
    HostSource::Attach(*node, DecodeText(m_hostText));
  return node;
}

CString CZorbHostNode::EncodeText(const CString& text) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(static_cast<size_t>(text.GetLength()) * 2);
  for (int32_t i = 0; i < text.GetLength(); ++i) {
    const char16_t ch = text.GetAt(i);
    if (IsPlain(ch)) {
      out += ch;
    } else {
      out += u'%';
      // Every unit that is not plain is below 0x80, so two hex digits hold it: a space becomes
      // "%20" and "&" becomes "%26".
      out += kHex[(ch >> 4) & 0xF];
      out += kHex[ch & 0xF];
    }
  }
  return CString(out.data(), static_cast<uint32_t>(out.size()));
}

std::u16string CZorbHostNode::DecodeText(const CString& encoded) {
  std::u16string out;
  out.reserve(static_cast<size_t>(encoded.GetLength()));
  const int32_t length = encoded.GetLength();
  for (int32_t i = 0; i < length; ++i) {
    const char16_t ch = encoded.GetAt(i);
    // A "%" is decoded only when two more units follow it and both are hex digits; otherwise it is
    // copied as it stands. So "%41" gives "A", while "%4" at the end and "%zz" stay as written.
    if (ch == u'%' && i + 2 < length) {
      const int high = HexValue(encoded.GetAt(i + 1));
      const int low = HexValue(encoded.GetAt(i + 2));
      if (high >= 0 && low >= 0) {
        out += static_cast<char16_t>(high << 4 | low);
        i += 2;
        continue;
      }
    }
    out += ch;
  }
  return out;
}

int32_t CZorbHostNode::Index() const {
  return Number(m_index);
}

void CZorbHostNode::SetIndex(int32_t index) {
  m_index = Text(index);
}

int32_t CZorbHostNode::AfterGap() const {
  // A gap that is missing, negative or unreadable reads as 0.
  return std::max<int32_t>(Number(m_afterGap), 0);
}

int32_t CZorbHostNode::BeforeGap() const {
  return std::max<int32_t>(Number(m_beforeGap), 0);
}

void CZorbHostNode::SetGaps(int32_t after, int32_t before) {
  // Gaps of zero or less are stored empty rather than as "0", and AfterGap and BeforeGap read both
  // forms as 0.
  m_afterGap = after > 0 ? Text(after) : CString();
  m_beforeGap = before > 0 ? Text(before) : CString();
}
