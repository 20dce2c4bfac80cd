/*
 * Converts between text forms through std::u16string. The UTF-8 and string_t directions go through
 * the support library's to_utf8 and to_utf16 with back_inserter, so std::string and std::u16string
 * outputs are appended to, not replaced. A CString output is first built in a temporary
 * std::u16string and assigned only after the conversion returns, so a throwing conversion never
 * reaches it.
 */
#include "foundation/StringUtil.h"

#include "messaging/VtString.h"
#include "platform/os/Utf.h"
#include "platform/widechar/WideChar.h"
#include "support/Unicode.h"
#include "support/string_t.h"

#include <iterator>
#include <optional>
#include <vector>

namespace {

// Assign also gives a string whose buffer was freed an empty one back.
void assignUnits(const std::u16string& units, CString& out) {
  // The explicit size copies every unit, including embedded zeros, instead of stopping at the
  // first terminator.
  out.Assign(units.c_str(), static_cast<uint32_t>(units.size()));
}

}  // namespace

void StringUtil::convertStringToSingle(const CString& in, std::string& out) {
  const char16_t* text = in.Get();
  // A CString without storage appends nothing; otherwise conversion stops at the first zero unit.
  if (text) vesko::to_utf8(text, text + platform::wcslen(text), std::back_inserter(out));
}

void StringUtil::convertStringToWide(const std::string& in, std::u16string& out) {
  vesko::to_utf16(in.begin(), in.end(), std::back_inserter(out));
}

void StringUtil::convertStringToWide(const std::string& in, CString& out) {
  std::u16string units;
  convertStringToWide(in, units);
  assignUnits(units, out);
}

void StringUtil::convertStringToWide(const vesko::version_1::string_t& in, std::u16string& out) {
  vesko::to_utf16(in.begin(), in.end(), std::back_inserter(out));
}

void StringUtil::convertStringToWide(const vesko::version_1::string_t& in, CString& out) {
  std::u16string units;
  convertStringToWide(in, units);
  assignUnits(units, out);
}

void StringUtil::convertVTStringToCString(const Velt::VtString& in, CString& out) {
  // At most one character per byte, so length + 1 units always suffice;
  // zero-filled, so the text is terminated even when nothing is written.
  const int32_t length = in.length() > 0 ? in.length() : 0;
  std::vector<char16_t> units(static_cast<size_t>(length) + 1, 0);
  in.convertToUtf16(units.data(), static_cast<uint32_t>(length));
  units.back() = 0;
  out = units.data();
}

std::u16string TSTRING(const CString& text) {
  return text.Get() ? std::u16string(text.Get()) : std::u16string();
}

std::u16string ToU16(const CString& text) {
  // Takes GetLength() units, so embedded zeros survive, unlike TSTRING, which stops at the first
  // zero.
  return std::u16string(text.Get() ? text.Get() : u"", static_cast<size_t>(text.GetLength()));
}

std::u16string_view U16View(const CString& text) {
  return {text.Get() ? text.Get() : u"", static_cast<size_t>(text.GetLength())};
}

CString FromU16(const std::u16string& text) {
  return CString(text.c_str(), static_cast<uint32_t>(text.size()));
}

std::string ToUtf8Lossy(const CString& text) {
  return platform::utf16ToUtf8Lossy(ToU16(text));
}

CString FromUtf8(const std::string& text) {
  const std::optional<std::u16string> wide = platform::utf8ToUtf16(text);
  // Ill-formed UTF-8 makes utf8ToUtf16 give no value, which turns into an empty CString rather
  // than an exception.
  return wide ? FromU16(*wide) : CString();
}
