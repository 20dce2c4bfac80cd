/*
 * Scans UTF-16 XML text one step at a time to tell markup from plain text. Step reads the unit at
 * i, moves m_state on, and returns how many units it consumed. NextStop gives the next position
 * where Step could change the state, so the units in between can be passed over in the current
 * state. m_state and m_quote carry over between calls, so one scanner must see the text in order.
 * AttributeAt checks whether a token stands at i as a whole blank-delimited word.
 */
#include "config/XmlMarkupScanner.h"

namespace {

constexpr std::u16string_view kSectionStart = u"<![CDATA[";
constexpr std::u16string_view kSectionEnd = u"]]>";

bool IsBlank(char16_t ch) {
  // Only space and tab count; line breaks do not.
  return ch == u' ' || ch == u'\t';
}

bool IsNameStart(char16_t ch) {
  // Any unit at or above 0x80 counts as a name start; digits and '-' do not.
  return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || ch == u'_' || ch == u':' ||
         ch >= 0x80;
}

// The ">" at i closes what opened with the two units before it.
bool ClosesAfter(std::u16string_view in, size_t i, char16_t first, char16_t second) {
  // The i >= 2 guard keeps the lookback in range; for "-->" the units at i-2 and i-1 are both '-'.
  return i >= 2 && in[i - 2] == first && in[i - 1] == second;
}

}  // namespace

size_t XmlMarkupScanner::Step(std::u16string_view in, size_t i) {
  const char16_t ch = in[i];
  switch (m_state) {
    case State::kCData:
      // The cheap ']' test comes first; substr clamps at the end, so a short tail simply fails to
      // match.
      if (ch == u']' && in.substr(i, kSectionEnd.size()) == kSectionEnd) {
        m_state = State::kText;
        return kSectionEnd.size();
      }
      break;
    case State::kText: {
      if (ch != u'<') break;
      // A '<' at the very end yields 0, which matches no branch, so the state stays text.
      const char16_t next = i + 1 < in.size() ? in[i + 1] : 0;
      const bool plus = i > 0 && in[i - 1] == u'+';
      // Both "+<" and "<%" leave the state as text.
      if (plus || next == u'%') break;  // script, not markup
      // CDATA is tested before the "<!" branch because it also starts with "<!".
      if (in.substr(i, kSectionStart.size()) == kSectionStart) {
        m_state = State::kCData;
        return kSectionStart.size();
      }
      // "<!--" opens a comment; any other "<!" form is plain markup that ends at its first '>'.
      if (next == u'!')
        m_state = in.substr(i, 4) == u"<!--" ? State::kComment : State::kMarkup;
      else if (next == u'?')
        m_state = State::kInstruction;
      else if (next == u'/')
        m_state = State::kMarkup;
      else if (IsNameStart(next))
        m_state = State::kStartTag;
      // A '<' followed by anything else, such as a digit or a blank, stays text.
      break;
    }
    case State::kStartTag:
      // Quotes matter only inside a start tag; a '>' within quotes does not close it.
      if (ch == u'"' || ch == u'\'') {
        m_quote = ch;
        m_state = State::kQuoted;
      } else if (ch == u'>') {
        m_state = State::kText;
      }
      break;
    case State::kQuoted:
      if (ch == m_quote) m_state = State::kStartTag;
      break;
    case State::kComment:
      if (ch == u'>' && ClosesAfter(in, i, u'-', u'-')) m_state = State::kText;
      break;
    case State::kInstruction:
      // Only "?>" ends an instruction; i >= 1 keeps the lookback in range.
      if (ch == u'>' && i >= 1 && in[i - 1] == u'?') m_state = State::kText;
      break;
    case State::kMarkup:
      if (ch == u'>') m_state = State::kText;
      break;
  }
  // Every other case consumes exactly one unit.
  return 1;
}

size_t XmlMarkupScanner::NextStop(std::u16string_view in, size_t i) const {
  size_t next = std::u16string_view::npos;
  switch (m_state) {
    case State::kText:
      next = in.find(u'<', i);
      break;
    case State::kStartTag:
      // A plain loop: find_first_of looks each unit up in the set.
      for (next = i; next < in.size(); ++next) {
        const char16_t ch = in[next];
        if (ch == u'"' || ch == u'\'' || ch == u'>') return next;
      }
      return in.size();
    case State::kQuoted:
      next = in.find(m_quote, i);
      break;
    case State::kCData:
      next = in.find(u']', i);
      break;
    case State::kComment:
    case State::kInstruction:
    case State::kMarkup:
      next = in.find(u'>', i);
      break;
  }
  // npos becomes in.size(), so the result is always a usable bound.
  return next == std::u16string_view::npos ? in.size() : next;
}

bool XmlMarkupScanner::AttributeAt(std::u16string_view in, size_t i, std::u16string_view token) {
  // The token must match and begin the input or follow a blank; "xdynamic" is rejected at its 'd'.
  if (in.substr(i, token.size()) != token || (i > 0 && !IsBlank(in[i - 1]))) return false;
  const size_t after = i + token.size();
  // For the token dynamic, "dynamic />" and "dynamic\t" match, while "dynamic=\"true\"" fails
  // because '=' follows.
  return after == in.size() || IsBlank(in[after]) || in[after] == u'/' || in[after] == u'>';
}
