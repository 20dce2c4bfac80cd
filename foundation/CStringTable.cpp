// The localised string table of CString: LoadString and processStringDataMap.
#include <exception>
#include <optional>
#include <string_view>

#include "foundation/AppGlobals.h"
#include "foundation/CStartupCLIParser.h"
#include "foundation/CString.h"
#include "foundation/CZorbFile.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/os/TextEncodings.h"
#include "platform/os/Utf.h"
#include "platform/widechar/WideChar.h"

std::map<uint32_t, std::string> CString::g_DataMap;

namespace {

bool isSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xFEFF;
}

// Reads the entries of a strings file into the table: a quoted id, "=", a
// quoted text and ";", with any white space (and line ends of any kind)
// around them, and comments between entries. Inside the quotes a
// backslash keeps the next unit from ending the text; afterwards "\r"
// becomes a carriage return, \" a quotation mark and \' an apostrophe,
// in that order, and every other backslash stays. A later entry of an id
// replaces an earlier one. Lines that are no entry are skipped; an
// unterminated text ends the reading.
class StringsReader {
 public:
  // text must outlive the reader: it is read in place.
  explicit StringsReader(std::u16string_view text) : m_text(text) {}

  void readInto(std::map<uint32_t, std::string>& table) {
    for (;;) {
      skipBlanks();
      if (m_pos >= m_text.size()) return;
      if (m_text[m_pos] != u'"') {
        skipLine();
        continue;
      }
      std::u16string_view key, value;
      if (!readQuoted(key)) return;
      skipBlanks();
      if (!at(u'=')) {
        skipLine();
        continue;
      }
      ++m_pos;
      skipBlanks();
      if (!at(u'"')) {
        skipLine();
        continue;
      }
      if (!readQuoted(value)) return;
      skipBlanks();
      if (at(u';')) ++m_pos;
      store(key, value, table);
    }
  }

 private:
  bool at(char16_t c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
  bool atPair(char16_t first, char16_t second) const {
    return m_pos + 1 < m_text.size() && m_text[m_pos] == first && m_text[m_pos + 1] == second;
  }

  void skipBlanks() {
    for (;;) {
      while (m_pos < m_text.size() && isSpace(m_text[m_pos])) ++m_pos;
      if (atPair(u'/', u'*')) {
        size_t end = m_text.find(u"*/", m_pos + 2);
        m_pos = end == std::u16string_view::npos ? m_text.size() : end + 2;
      } else if (atPair(u'/', u'/')) {
        skipLine();
      } else {
        return;
      }
    }
  }

  void skipLine() {
    while (m_pos < m_text.size() && m_text[m_pos] != u'\n' && m_text[m_pos] != u'\r') ++m_pos;
  }

  // The raw text between a pair of quotes (escapes still in it).
  bool readQuoted(std::u16string_view& out) {
    const size_t begin = ++m_pos;  // past the opening quote
    while (m_pos < m_text.size()) {
      const char16_t c = m_text[m_pos];
      if (c == u'\\' && m_pos + 1 < m_text.size()) {
        m_pos += 2;
      } else if (c == u'"') {
        out = m_text.substr(begin, m_pos - begin);
        ++m_pos;
        return true;
      } else {
        ++m_pos;
      }
    }
    return false;
  }

  static void replaceAll(std::u16string& text, const std::u16string& from,
                         const std::u16string& to) {
    for (size_t at = text.find(from); at != std::u16string::npos;
         at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }

  static void store(std::u16string_view key, std::u16string_view raw,
                    std::map<uint32_t, std::string>& table) {
    uint32_t id = static_cast<uint32_t>(platform::wtoi(std::u16string(key).c_str()));
    // Only a text with a backslash has escapes to turn.
    std::u16string unescaped;
    if (raw.find(u'\\') != std::u16string_view::npos) {
      unescaped.assign(raw);
      replaceAll(unescaped, u"\\r", u"\r");
      replaceAll(unescaped, u"\\\"", u"\"");
      replaceAll(unescaped, u"\\'", u"'");
      raw = unescaped;
    }
    // A text ends at its first null unit, as a CString of it would.
    raw = raw.substr(0, raw.find(u'\0'));
    std::optional<std::string> utf8 = platform::utf16ToUtf8(raw);
    if (!utf8) return;  // not text: leave the id out
    table.insert_or_assign(id, std::move(*utf8));
  }

  std::u16string_view m_text;
  size_t m_pos = 0;
};

// The language folder name of a locale code: "nb_NO" is "no", a few codes
// stay whole, the others give their language ("en_US" is "en").
CString languageFolder(const CString& code) {
  if (code == u"nb_NO") {
    Logger::write(Logger::kDebug, "1", "MacString", 53);
    return CString(u"no");
  }
  if (code == u"zh_CN" || code == u"zh_TW" || code == u"uk_UA" || code == u"el_GR") return code;
  return code.Left(2);
}

// The colon path of the strings file of a language, when it exists.
bool stringsFile(const std::string& resources, const CString& language, CString& path) {
  CString posix;
  StringUtil::convertStringToWide(resources, posix);
  posix += u"/";
  posix += language;
  posix += u".lproj/Localizable.strings";
  std::u16string text = ToU16(posix);
  return CZorbOS::convertPath(text, path, true) && CZorbOS::FileExists(path);
}

}  // namespace

bool CString::LoadString(unsigned int id) {
  if (g_DataMap.empty()) return false;
  auto it = g_DataMap.find(id);
  if (it == g_DataMap.end()) return false;
  CString text;
  try {
    StringUtil::convertStringToWide(it->second, text);
  } catch (const std::exception&) {
    return false;
  }
  *this = text;
  return true;
}

void CString::processStringDataMap() {
  // The folder of the executable ("…/Contents/MacOS/") becomes the bundle's
  // Resources folder, for every later reader of gAppPath as well.
  if (gAppPath.empty()) return;
  std::string resources = gAppPath;
  resources.pop_back();
  size_t slash = resources.rfind('/');
  if (slash == std::string::npos) return;
  resources.erase(slash);
  resources += "/Resources";
  gAppPath = resources;

  CString language = languageFolder(CStartupCLIParser::getInstance()->getLocaleCode());
  CString path;
  // Only English ships with every text: a language without its own
  // strings file shows English rather than nothing.
  if (!stringsFile(resources, language, path) && !stringsFile(resources, CString(u"en"), path))
    return;

  CZorbFile file(platform::encoding::kUTF8);
  if (!file.Open(path, 0)) return;
  CString text;
  const bool read = file.ReadFile(text) != 0;
  file.Close();
  // A file that cannot be read whole gives no strings rather than some.
  if (read) StringsReader(U16View(text)).readInto(g_DataMap);
}
