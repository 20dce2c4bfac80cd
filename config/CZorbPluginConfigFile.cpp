/*
 * Reads a host's plug-in configuration into a map from section header to entries, edits it in
 * memory and writes it back. Lines are split into sections by five exact header lines; lines
 * before any header form an unnamed section, and within a section entries are unique ignoring
 * case. load fills m_sections; keepSource then rereads the raw bytes and keeps every line with its
 * own line end when they split into the same lines; the loaded sections are snapshotted for
 * comparison at save. The update methods move a quoted path between the include and exclude
 * sections and drop relative entries naming the same file. saveTo takes a safety copy of the old
 * bytes, writes either the kept lines with only changed sections altered or a plain layout, and
 * restores the copy when the folder flush fails.
 */
#include "config/CZorbPluginConfigFile.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/CZorbFile.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbUnicodeConverter.h"
#include "foundation/CZorbXmlFile.h"
#include "foundation/EncodingDetector.h"
#include "foundation/FileLimits.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileRef.h"
#include "platform/os/MacStatus.h"
#include "platform/os/SmallFiles.h"

const char16_t* const CZorbPluginConfigFile::kPathToken = u"=Path";
const char16_t* const CZorbPluginConfigFile::kIncludeToken = u"=Include";
const char16_t* const CZorbPluginConfigFile::kExcludeToken = u"=Exclude";
const char16_t* const CZorbPluginConfigFile::kExcludeRequiredToken = u"=ExcludeRequired";
const char16_t* const CZorbPluginConfigFile::kMorePluginConfigurationToken =
    u"=MorePluginConfiguration";

using logging::Log;

namespace {

constexpr char16_t kQuote = u'"';
constexpr char16_t kByteOrderMark = 0xFEFF;

// A file without a mark is UTF-8 unless its bytes say otherwise; such a
// file is read in the application's encoding so that no letter is dropped.
bool HoldsUtf8(CZorbFile& file) {
  // The whole file is peeked, not only its head, so a non-UTF-8 byte far into the file still
  // switches the encoding; an empty file counts as UTF-8.
  const int64_t length = file.GetLength();
  if (length <= 0) return true;
  std::vector<char> bytes(static_cast<size_t>(length));
  const uint32_t got =
      CZorbFile::FilePeekStartBytes(file, bytes.data(), static_cast<uint32_t>(bytes.size()));
  UTF8Detector detector;
  for (uint32_t i = 0; i < got; ++i)
    if (!detector.ScanByte(static_cast<unsigned char>(bytes[i]))) break;
  return detector.GetEncoding() != EncodingDetector::kNoEncoding;
}

// The last component of a path; a trailing separator is ignored.
CString LastComponent(const CString& path, bool colonOnly) {
  // The separator is ':' when asked for or when the path holds one, else '/'. For example "a:b:c:"
  // gives "c", and "/x/y.plugin" gives "y.plugin".
  const bool colon = colonOnly || path.Find(u':') >= 0;
  auto isSeparator = [colon](char16_t ch) { return colon ? ch == u':' : ch == u'/'; };
  int32_t end = path.GetLength();
  while (end > 0 && isSeparator(path.GetAt(end - 1))) --end;
  int32_t start = end;
  while (start > 0 && !isSeparator(path.GetAt(start - 1))) --start;
  return path.Mid(start, end - start);
}

std::optional<std::string> PosixOf(const CString& path) {
  // Empty when the colon path cannot be converted; callers then treat the file as neither surely
  // missing nor readable.
  return platform::colonToPosix(U16View(path));
}

bool IsMissingStatus(int32_t status) {
  return status == platform::fnfErr || status == platform::dirNFErr;
}

// Only a file that is surely not there may be made anew from empty
// sections; one that could not be read may still be there.
bool IsMissing(const CString& path) {
  // A path that cannot be converted counts as present, so load marks its failure and a later save
  // refuses to overwrite.
  const std::optional<std::string> posix = PosixOf(path);
  if (!posix) return false;
  platform::FSRef ref;
  return IsMissingStatus(platform::resolvePath(*posix, ref));
}

// Replaces the file at posixPath by the bytes as one step; 0 only when the
// folder was flushed after the rename, else an errno.
int ReplaceDurably(const std::string& posixPath, const std::string& bytes) {
  platform::AtomicFileWriter writer(posixPath);
  int error = writer.begin();
  if (!error) error = writer.write(bytes.data(), bytes.size());
  if (!error) error = writer.commit();
  // A failed folder flush counts as failure too, so a restore is reported as done only once it
  // will last.
  if (!error) error = writer.folderSyncError();
  return error;
}

CString Unquoted(const CString& text) {
  // Only a quoted entry of three or more characters loses its quotes: "\"a\"" gives "a", while a
  // bare or two-character text is returned unchanged.
  if (CZorbPluginConfigFile::isValidFilePath(text)) return text.Mid(1, text.GetLength() - 2);
  return text;
}

CString Quoted(const CString& path) {
  // Quotes inside path are not escaped; the result is the path between two double quotes.
  CString quoted(u"\"");
  quoted += path;
  quoted += kQuote;
  return quoted;
}

bool IsRelativeEntry(const CString& entry) {
  // Reads the first two characters, so callers first check isValidFilePath, which guarantees at
  // least three.
  return entry.GetAt(0) == kQuote && entry.GetAt(1) == u':';
}

}  // namespace

CZorbPluginConfigFile::CZorbPluginConfigFile() = default;

CZorbPluginConfigFile::~CZorbPluginConfigFile() = default;

bool CZorbPluginConfigFile::isHeader(const CString& line) const {
  // A whole line must equal a token, so a different case or a trailing space makes an ordinary
  // entry, not a header.
  for (const char16_t* token : {kPathToken, kIncludeToken, kExcludeToken, kExcludeRequiredToken,
                                kMorePluginConfigurationToken})
    if (line == token) return true;
  return false;
}

CZorbPluginConfigFile::EntryList& CZorbPluginConfigFile::section(const CString& name) {
  // The map's operator[] creates an empty list for a new name, so a header with no entries still
  // leaves its section in m_sections.
  return m_sections[name];
}

const CZorbPluginConfigFile::EntryList* CZorbPluginConfigFile::getEntries(
    const CString& section) const {
  const auto it = m_sections.find(section);
  return it == m_sections.end() ? nullptr : &it->second;
}

bool CZorbPluginConfigFile::load(const CString& path) {
  // Every piece of state from an earlier load is dropped first, so a failed load leaves empty
  // sections and no kept source.
  m_sections.clear();
  m_loadedSections.clear();
  m_source.clear();
  m_haveSource = false;
  m_loadFailed = false;
  m_filePath = path;

  CZorbFile file(CZorbUnicodeConverter::kUTF8);
  file.SetSizeLimit(filelimit::kHostConfiguration);
  if (!file.Open(path, 0)) {
    Log(Logger::kError, u"Can not open file under read mode, file name is " + ToU16(path),
        __LINE__);
    // Saving the empty sections over a file that is there would lose it.
    m_loadFailed = !IsMissing(path);
    return false;
  }
  // Encoding is chosen by the byte order mark, else UTF-8 when the bytes scan as UTF-8, else the
  // application's default.
  if (!file.SetEncodingFromByteOrderMark() && !HoldsUtf8(file))
    file.SetScriptCode(CZorbUnicodeConverter::GetDefaultEncoding());

  CString current;
  CString line;
  bool first = true;
  std::vector<CString> lines;
  while (file.ReadString(line)) {
    // Only a real mark is dropped; a file without one keeps its first letter.
    if (first && line.GetAt(0) == kByteOrderMark) line.Delete(0, 1);
    first = false;
    lines.push_back(line);
    if (isHeader(line)) {
      current = line;
      section(current);
    } else {
      // Lines before the first header go to the unnamed section (current is empty). Blank lines
      // become entries too, and a repeated entry, ignoring case, stays once at its later position.
      addFilePathUnderToken(line, current, false);
    }
  }
  file.Close();
  keepSource(path, lines);
  // The snapshot is taken whether or not keepSource kept the lines, so an unedited file compares
  // equal at save.
  m_loadedSections = m_sections;
  return true;
}

void CZorbPluginConfigFile::keepSource(const CString& path, const std::vector<CString>& lines) {
  const std::optional<std::string> posix = PosixOf(path);
  std::string bytes;
  if (!posix || platform::readWholeFile(*posix, bytes, filelimit::kHostConfiguration) != 0) return;
  using Conv = CZorbUnicodeConverter;
  uint32_t encoding = 0;
  // The mark is looked for in at most the first four bytes; its length is skipped so the first
  // line matches the one load read with its mark removed.
  const uint32_t head = static_cast<uint32_t>(std::min<size_t>(bytes.size(), 4));
  const uint32_t markLength = Conv::GetBuffersByteOrderMarkLength(bytes.data(), head, encoding);
  if (markLength == 0) {
    UTF8Detector detector;
    for (const char byte : bytes)
      if (!detector.ScanByte(static_cast<unsigned char>(byte))) break;
    // Without a mark the encoding is chosen as in load, so the same bytes give the same text here.
    encoding = bytes.empty() || detector.GetEncoding() != EncodingDetector::kNoEncoding
                   ? Conv::kUTF8
                   : Conv::GetDefaultEncoding();
  }
  CString text;
  Conv::ConvertScriptTextToUTF16(encoding, bytes.data() + markLength,
                                 static_cast<uint32_t>(bytes.size() - markLength), text);
  const std::u16string_view all(text.Get() ? text.Get() : u"",
                                static_cast<size_t>(text.GetLength()));
  std::vector<SourceLine> source;
  CString current;
  size_t at = 0;
  while (at < all.size()) {
    size_t stop = at;
    while (stop < all.size() && all[stop] != u'\r' && all[stop] != u'\n') ++stop;
    size_t next = stop;
    if (next < all.size())
      next += all[next] == u'\r' && next + 1 < all.size() && all[next + 1] == u'\n' ? 2 : 1;
    SourceLine line;
    if (stop > at) line.text = CString(all.data() + at, static_cast<uint32_t>(stop - at));
    line.end = std::u16string(all.substr(stop, next - stop));
    line.header = isHeader(line.text);
    if (line.header) current = line.text;
    line.section = current;
    source.push_back(std::move(line));
    at = next;
  }
  // Only lines that are the ones the load read are kept.
  if (source.size() != lines.size()) return;
  for (size_t i = 0; i < lines.size(); ++i)
    if (source[i].text != lines[i]) return;
  // The first non-empty line end becomes the one for new lines; a file with none keeps the default
  // carriage return.
  for (const SourceLine& line : source)
    if (!line.end.empty()) {
      m_lineEnd = line.end;
      break;
    }
  m_source = std::move(source);
  m_sourceEncoding = encoding;
  m_sourceMark = markLength > 0;
  m_haveSource = true;
}

void CZorbPluginConfigFile::buildKeepingSource(CString& out) const {
  struct Out {
    CString text;
    std::u16string end;
  };
  std::vector<Out> lines;
  const auto same = [](const CString& a, const CString& b) { return a.CompareNoCase(b) == 0; };
  if (m_sections != m_loadedSections) {
    // Per section that changed: the host's lines of the entries that stay
    // in their order (the longest run the new list keeps), the others'
    // lines out, new entries after the line of the entry before them.
    std::map<CString, std::vector<size_t>> keptLines;  // source lines kept, by section
    std::map<CString, std::vector<std::pair<size_t, CString>>> added;  // after source line
    std::map<CString, std::vector<CString>> atFront;
    for (const auto& [name, entries] : m_sections) {
      const auto loaded = m_loadedSections.find(name);
      // Sections equal to their loaded form keep all their lines and are left out of keptLines.
      if (loaded != m_loadedSections.end() && loaded->second == entries) continue;
      std::vector<size_t> sourceLines;
      for (size_t i = 0; i < m_source.size(); ++i)
        if (!m_source[i].header && m_source[i].section == name) sourceLines.push_back(i);
      const std::vector<CZorbString> wanted(entries.begin(), entries.end());
      // The longest common run of the section's lines and the new list.
      const size_t n = sourceLines.size();
      const size_t m = wanted.size();
      // runs[i][j] is the length of the longest common run of the section's lines from i and the
      // new entries from j, filled from the back, comparing ignoring case.
      std::vector<std::vector<uint32_t>> runs(n + 1, std::vector<uint32_t>(m + 1, 0));
      for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
          runs[i][j] = same(m_source[sourceLines[i]].text, wanted[j])
                           ? runs[i + 1][j + 1] + 1
                           : std::max(runs[i + 1][j], runs[i][j + 1]);
      std::vector<size_t> kept;
      std::vector<long> lineOf(m, -1);
      // Walks the table forward, taking equal pairs and on a tie dropping the file's line. For
      // lines A, B, C and new list A, C, D it keeps A and C and drops B.
      for (size_t i = 0, j = 0; i < n && j < m;) {
        if (same(m_source[sourceLines[i]].text, wanted[j])) {
          kept.push_back(sourceLines[i]);
          lineOf[j] = static_cast<long>(sourceLines[i]);
          ++i;
          ++j;
        } else if (runs[i + 1][j] >= runs[i][j + 1]) {
          ++i;
        } else {
          ++j;
        }
      }
      keptLines[name] = kept;
      long previous = -1;
      // Each new entry goes after the line of the nearest kept entry before it; with none, it goes
      // to the front. Continuing the example, D goes after C's line; a new list X, A puts X at the
      // front.
      for (size_t j = 0; j < m; ++j) {
        if (lineOf[j] >= 0) {
          previous = lineOf[j];
        } else if (previous >= 0) {
          added[name].emplace_back(static_cast<size_t>(previous), wanted[j]);
        } else {
          atFront[name].push_back(wanted[j]);
        }
      }
    }
    const auto changed = [&](const CString& name) { return keptLines.count(name) > 0; };
    const auto addAfter = [&](const CString& name, size_t line) {
      const auto found = added.find(name);
      if (found == added.end()) return;
      for (const auto& [after, entry] : found->second)
        if (after == line) lines.push_back({entry, m_lineEnd});
    };
    std::map<CString, bool> fronted;
    const auto addFront = [&](const CString& name) {
      if (fronted[name]) return;
      fronted[name] = true;
      if (const auto found = atFront.find(name); found != atFront.end())
        for (const CString& entry : found->second) lines.push_back({entry, m_lineEnd});
    };
    // New leading entries of the unnamed section go at the very top of the file, since it has no
    // header line.
    addFront(CString());
    for (size_t i = 0; i < m_source.size(); ++i) {
      const SourceLine& line = m_source[i];
      // Headers and lines of unchanged sections are copied with their own line ends; a header also
      // places its section's front entries right after it, once only.
      if (line.header || !changed(line.section)) {
        lines.push_back({line.text, line.end});
        if (line.header) addFront(line.section);
        continue;
      }
      const std::vector<size_t>& kept = keptLines[line.section];
      // A line of a changed section outside the kept run is left out; a kept one is followed by
      // the entries placed after it.
      if (std::find(kept.begin(), kept.end(), i) == kept.end()) continue;
      lines.push_back({line.text, line.end});
      addAfter(line.section, i);
    }
    // Sections the file did not have, in their order.
    for (const char16_t* token : {kPathToken, kIncludeToken, kExcludeToken, kExcludeRequiredToken,
                                  kMorePluginConfigurationToken}) {
      const CString name(token);
      const EntryList* entries = getEntries(name);
      // A section whose header line was met was already written; only non-empty sections the file
      // lacked get a header and their entries here.
      if (!entries || entries->empty() || fronted[name]) continue;
      lines.push_back({name, m_lineEnd});
      for (const CZorbString& entry : *entries) lines.push_back({entry, m_lineEnd});
    }
  } else {
    for (const SourceLine& line : m_source) lines.push_back({line.text, line.end});
  }
  // A file whose last line had no line end keeps that form.
  if (!m_source.empty() && m_source.back().end.empty() && !lines.empty()) lines.back().end.clear();
  out.Empty();
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i].text;
    // A line the file ended with gets a line end once another follows it.
    if (!lines[i].end.empty())
      out.Append(lines[i].end.data(), static_cast<uint32_t>(lines[i].end.size()));
    else if (i + 1 < lines.size())
      out.Append(m_lineEnd.data(), static_cast<uint32_t>(m_lineEnd.size()));
  }
}

bool CZorbPluginConfigFile::save() {
  return saveTo(m_filePath);
}

void CZorbPluginConfigFile::flushFilePathForToken(const CString& name, CString& out) const {
  if (name.GetLength() > 0) {
    out += name;
    out += u'\r';
  }
  if (const EntryList* entries = getEntries(name)) {
    for (const CZorbString& entry : *entries) {
      out += entry;
      out += u'\r';
    }
  }
}

bool CZorbPluginConfigFile::saveTo(const CString& path) {
  // m_loadFailed is set only when load found the file but could not read it; a file that is surely
  // missing may be made anew.
  if (m_loadFailed) {
    Log(Logger::kError,
        u"Can not save a file that could not be read, file name is " + ToU16(m_filePath), __LINE__);
    return false;
  }
  if (path.GetLength() == 0) {
    Log(Logger::kError, u"Can not open file under write mode, file name is " + ToU16(path),
        __LINE__);
    return false;
  }
  // Without the old bytes in hand a save that cannot be made to last could
  // not be taken back: nothing is written then.
  if (!keepSafetyCopy(path)) {
    Log(Logger::kError, u"Can not make the safety copy, file name is " + ToU16(path), __LINE__);
    Log(Logger::kError, u"Can not open file under write mode, file name is " + ToU16(path),
        __LINE__);
    return false;
  }

  CString text;
  uint32_t encoding = CZorbUnicodeConverter::kUTF8;
  bool mark = true;
  // With kept lines the file's own encoding and mark are reused; without them the text is UTF-8
  // with a mark.
  if (m_haveSource) {
    buildKeepingSource(text);
    encoding = m_sourceEncoding;
    mark = m_sourceMark;
  } else {
    // The plain layout writes the unnamed entries without a header, then all five headers in fixed
    // order, empty sections included, each line ended by '\r'.
    flushFilePathForToken(CString(), text);
    for (const char16_t* token : {kPathToken, kIncludeToken, kExcludeToken, kExcludeRequiredToken,
                                  kMorePluginConfigurationToken})
      flushFilePathForToken(CString(token), text);
  }

  // The new text goes to a temporary sibling that replaces the file only
  // when it is complete, so a failed write leaves the old file in place.
  int folderSyncError = 0;
  if (CZorbXmlFile::WriteDocument(path, text, encoding, mark, &folderSyncError) != 0) {
    Log(Logger::kError, u"Can not open file under write mode, file name is " + ToU16(path),
        __LINE__);
    return false;
  }
  if (folderSyncError != 0) {
    // The host may find either file after a crash: the old one goes back.
    Log(Logger::kError, u"Can not flush the folder of the new file, file name is " + ToU16(path),
        __LINE__);
    Log(Logger::kError, u"Can not open file under write mode, file name is " + ToU16(path),
        __LINE__);
    // Returns false even when the restore succeeds, since the new text did not stay.
    if (!recoverPluginFile())
      Log(Logger::kError, u"Can not restore the file, file name is " + ToU16(path), __LINE__);
    return false;
  }
  return true;
}

bool CZorbPluginConfigFile::keepSafetyCopy(const CString& path) {
  // State is reset first, so a failed call leaves no stale copy for recoverPluginFile to put back.
  m_haveSafetyCopy = false;
  m_safetyPath = path;
  m_safetyBytes.reset();
  const std::optional<std::string> posix = PosixOf(path);
  if (!posix) return false;
  platform::FSRef ref;
  const int32_t status = platform::resolvePath(*posix, ref);
  // A lookup that fails for any reason but absence stops the save, since the old bytes could not
  // be known.
  if (status != platform::noErr && !IsMissingStatus(status)) return false;
  if (status == platform::noErr) {
    std::string bytes;
    std::string why;
    if (platform::readWholeFile(ref.path, bytes, filelimit::kHostConfiguration, true, &why) != 0) {
      if (!why.empty()) Log(Logger::kError, ToU16(FromUtf8(ref.path + " " + why)), __LINE__);
      return false;
    }
    m_safetyBytes = std::move(bytes);
  }
  // A missing file still counts as a copy, with no bytes: recovery then deletes what the save
  // made.
  m_haveSafetyCopy = true;
  return true;
}

bool CZorbPluginConfigFile::recoverPluginFile() {
  if (!m_haveSafetyCopy) return false;
  const std::optional<std::string> posix = PosixOf(m_safetyPath);
  if (!posix) return false;
  platform::FSRef ref;
  const int32_t status = platform::resolvePath(*posix, ref);
  if (!m_safetyBytes) {
    // There was no file: the one the save made goes again.
    return IsMissingStatus(status) || CZorbOS::DeleteFile(m_safetyPath, true);
  }
  // The name as the save found it, which may differ from ours in case.
  return ReplaceDurably(status == platform::noErr ? ref.path : *posix, *m_safetyBytes) == 0;
}

bool CZorbPluginConfigFile::addFilePathUnderToken(const CString& entry, const CString& name,
                                                  bool atFront) {
  // Rebuilds the list so every equal entry, in any case, goes. Adding "B" at the front of "A",
  // "b", "C" gives "B", "A", "C".
  EntryList& entries = section(name);
  EntryList rebuilt;
  if (atFront) rebuilt.push_back(entry);
  for (const CZorbString& existing : entries)
    if (existing.CompareNoCase(entry) != 0) rebuilt.push_back(existing);
  if (!atFront) rebuilt.push_back(entry);
  entries.swap(rebuilt);
  return true;
}

bool CZorbPluginConfigFile::removeFilePathUnderToken(const CString& entry, const CString& name) {
  const auto it = m_sections.find(name);
  // A missing section is not created.
  if (it == m_sections.end()) return true;
  it->second.remove_if(
      [&entry](const CZorbString& existing) { return existing.CompareNoCase(entry) == 0; });
  return true;
}

bool CZorbPluginConfigFile::removeFilePathsUnderToken(const EntryList& entries,
                                                      const CString& name) {
  // removeFilePathUnderToken always returns true, so every entry is removed and the result is
  // true.
  for (const CZorbString& entry : entries)
    if (!removeFilePathUnderToken(entry, name)) return false;
  return true;
}

bool CZorbPluginConfigFile::isValidFilePath(const CString& entry) {
  const int32_t length = entry.GetLength();
  // "\"\"" fails on length, "\"a\"" passes; the characters between the quotes are not checked.
  return length > 2 && entry.GetAt(0) == kQuote && entry.GetAt(length - 1) == kQuote;
}

bool CZorbPluginConfigFile::filePathExistUnderToken(const CString& path,
                                                    const CString& name) const {
  const EntryList* entries = getEntries(name);
  if (!entries) return false;
  for (const CZorbString& entry : *entries)
    if (isValidFilePath(entry) && entry.GetLength() > 4 && !IsRelativeEntry(entry) &&
        entry.CompareNoCase(path) == 0)
      return true;
  return false;
}

bool CZorbPluginConfigFile::fileRelativePathExistUnderToken(const CString& quotedPath,
                                                            const CString& name,
                                                            EntryList& matches) const {
  const EntryList* entries = getEntries(name);
  if (!entries) return false;
  // The file name is taken with '/' or ':' as path shows. For "\"/Apps/Plug-ins/Foo.plugin\"" it
  // is "Foo.plugin", which matches the entry "\":Plug-ins:foo.plugin\"".
  const CString fileName = LastComponent(Unquoted(quotedPath), false);
  if (fileName.GetLength() == 0) return false;
  bool found = false;
  for (const CZorbString& entry : *entries) {
    if (!isValidFilePath(entry) || entry.GetLength() <= 3 || !IsRelativeEntry(entry)) continue;
    if (LastComponent(Unquoted(entry), true).CompareNoCase(fileName) == 0) {
      // matches is appended to, not cleared, so earlier contents stay.
      matches.push_back(entry);
      found = true;
    }
  }
  return found;
}

void CZorbPluginConfigFile::removeRelativeMatches(const CString& quoted, const CString& name) {
  EntryList matches;
  if (fileRelativePathExistUnderToken(quoted, name, matches))
    removeFilePathsUnderToken(matches, name);
}

bool CZorbPluginConfigFile::updateFilePathToIncludeList(const CString& path) {
  const CString quoted = Quoted(path);
  // The exact path leaves the exclude list and relative entries naming the same file leave both
  // lists, so the path ends up only as a full entry at the front of the include list.
  removeFilePathUnderToken(quoted, CString(kExcludeToken));
  removeRelativeMatches(quoted, CString(kExcludeToken));
  removeRelativeMatches(quoted, CString(kIncludeToken));
  return addFilePathUnderToken(quoted, CString(kIncludeToken), true);
}

bool CZorbPluginConfigFile::updateFilePathToExcludeList(const CString& path) {
  const CString quoted = Quoted(path);
  // The mirror of the include update, except the path is appended at the end of the exclude list.
  removeFilePathUnderToken(quoted, CString(kIncludeToken));
  removeRelativeMatches(quoted, CString(kIncludeToken));
  removeRelativeMatches(quoted, CString(kExcludeToken));
  return addFilePathUnderToken(quoted, CString(kExcludeToken), false);
}

bool CZorbPluginConfigFile::removeFilePathInExcludeList(const CString& path) {
  // Only the exact quoted path is removed; relative entries naming the same file stay.
  return removeFilePathUnderToken(Quoted(path), CString(kExcludeToken));
}
