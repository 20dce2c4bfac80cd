/*
 * Defines the table of host lines and versions that CZorbHostLines exposes, with each version's
 * maker produced from one template. Three named lines list their versions oldest first, each with
 * the mode in which start-up makes it. A last row without a prefix collects the hosts that are
 * made only by display name. The prefix test and the specifier builder both read this same table.
 */
#include "engine/CZorbHostLines.h"

#include <string>
#include <type_traits>

#include "products/CZorbDevTool.h"
#include "products/CZorbEmberly.h"
#include "products/CZorbLoomwrightVersions.h"
#include "products/CZorbLumen.h"
#include "products/CZorbPlexarProduct.h"

namespace {

using Made = CZorbHostLines::Made;
using Version = CZorbHostLines::Version;

// Versions from 10 on take the folder of a host added by path.
template <class T>
CZorbProduct* make(const CString& folder) {
  // Classes constructible from a folder receive it, and the others are default-constructed with
  // the folder ignored, so every row shares one maker signature.
  if constexpr (std::is_constructible_v<T, const CString&>)
    return new T(folder);
  else
    return new T();
}

constexpr Version kLoomwright[] = {
    {nullptr, Made::kByName, &make<CZorbLoomwright3>},
    {nullptr, Made::kByName, &make<CZorbLoomwright4>},
    {nullptr, Made::kByName, &make<CZorbLoomwright6>},
    {nullptr, Made::kByName, &make<CZorbLoomwright7>},
    {nullptr, Made::kByName, &make<CZorbLoomwright8>},
    {u"9.0", Made::kWithMarker, &make<CZorbLoomwright9>},
    {u"10.0", Made::kAlways, &make<CZorbLoomwright10>},
    {u"11.0", Made::kAlways, &make<CZorbLoomwright11>},
};

constexpr Version kEmberly[] = {
    {nullptr, Made::kByName, &make<CZorbEmberly3>},
    {nullptr, Made::kByName, &make<CZorbEmberly4>},
    {nullptr, Made::kByName, &make<CZorbEmberly6>},
    {nullptr, Made::kByName, &make<CZorbEmberly7>},
    {nullptr, Made::kByName, &make<CZorbEmberly8>},
    {u"9.0", Made::kWithMarker, &make<CZorbEmberly9>},
    {u"10.0", Made::kAlways, &make<CZorbEmberly10>},
    {u"11.0", Made::kAlways, &make<CZorbEmberly11>},
};

constexpr Version kLumen[] = {
    {nullptr, Made::kByName, &make<CZorbLumen6>},  {nullptr, Made::kByName, &make<CZorbLumen7>},
    {nullptr, Made::kByName, &make<CZorbLumen8>},  {u"9.0", Made::kWithMarker, &make<CZorbLumen9>},
    {u"10.0", Made::kAlways, &make<CZorbLumen10>}, {u"11.0", Made::kAlways, &make<CZorbLumen11>},
};

// The null prefix keeps this row out of IsBuiltInLine, and none of its versions has version text.
constexpr Version kByNameOnly[] = {
    {nullptr, Made::kByName, &make<CZorbTesselBuilder1>},
    {nullptr, Made::kByName, &make<CZorbTesselBuilder1_5>},
    {nullptr, Made::kByName, &make<CZorbPlexarProduct>},
};

constexpr CZorbHostLines::Line kLines[] = {
    {u"loomwright", kLoomwright},
    {u"emberly", kEmberly},
    {u"lumen", kLumen},
    {nullptr, kByNameOnly},
};

}  // namespace

std::span<const CZorbHostLines::Line> CZorbHostLines::Lines() {
  return kLines;
}

bool CZorbHostLines::IsBuiltInLine(const CString& specifier) {
  for (const Line& line : kLines) {
    if (!line.prefix) continue;
    // For "loomwright" the length is 10, so "Loomwright-10.0" gives Left(10) as "Loomwright",
    // which matches in any case. Only the start is compared, so any text after the prefix is
    // accepted.
    const auto length = static_cast<int32_t>(std::char_traits<char16_t>::length(line.prefix));
    if (specifier.Left(length).CompareNoCase(line.prefix) == 0) return true;
  }
  return false;
}

CString CZorbHostLines::Specifier(const Line& line, const Version& version) {
  // With line "loomwright" and version "10.0" this gives "loomwright-10.0".
  return CString(line.prefix) + u"-" + version.version;
}
