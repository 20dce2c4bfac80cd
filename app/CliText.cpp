/*
 * Helpers for command-line text: a long name is shortened for messages, version text becomes a
 * version number, and text is escaped for XML.
 */
#include "app/CliText.h"

#include "foundation/CString.h"
#include "foundation/MessageText.h"
#include "foundation/StringUtil.h"
#include "platform/os/Utf.h"
#include "platform/tamb/Invocation.h"

namespace clitext {

std::string shown(const std::string& name) {
  // UTF-8 takes at least a byte a unit.
  if (name.size() <= static_cast<size_t>(kMessageNameLimit)) return name;
  const CString whole = FromUtf8(name);
  // A name this long that converts to nothing is not valid UTF-8, so the byte cut below is used
  // instead.
  if (whole.GetLength() > 0) return ToUtf8Lossy(ShortenedForMessage(whole, kMessageNameLimit));
  // Not UTF-8: cut between characters all the same.
  auto boundary = [&name](size_t at) {
    // Steps back over UTF-8 continuation bytes so that neither cut splits a character; on the tail
    // side this keeps a little more than half.
    while (at > 0 && at < name.size() &&
           platform::utf8::isTrail(static_cast<unsigned char>(name[at])))
      --at;
    return at;
  };
  const size_t half = static_cast<size_t>(kMessageNameLimit) / 2;
  return name.substr(0, boundary(half)) + "\xE2\x80\xA6" +
         name.substr(boundary(name.size() - half));
}

CZorbVersionNumber versionOf(const std::string& text) {
  const CString w = FromUtf8(text);
  return CZorbVersionNumber(w.Get());
}

std::string xmlAttribute(const std::string& text) {
  std::string out;
  tamb::appendXmlEscaped(out, text);
  return out;
}

}  // namespace clitext
