/*
 * Finds, removes and restores lines of the FTP extension map as text. Each lookup lowers the
 * file's text and searches for the lowered extension followed by a tab, accepting a hit only at
 * the start of a line. RemoveMapping takes out the first such line, either remembering it in a
 * change or dropping it outright. PutBackMappings replays the lines a change remembered, newest
 * first.
 */
#include "config/CZorbFTPExtensionMapChange.h"

#include <vector>

#include "config/CZorbTextConfigFile.h"
#include "config/ConfigTextEdit.h"

CZorbFTPExtensionMapChange::CZorbFTPExtensionMapChange() = default;

CZorbFTPExtensionMapChange::~CZorbFTPExtensionMapChange() = default;

bool CZorbFTPExtensionMapChange::RemoveMapping(CZorbTextConfigFile& file, const CString& extension,
                                               const CZorbXmlObject* rememberIn) {
  // An extension with a tab or a line end was never inserted; it must not
  // take a line of the host's that it happens to match.
  if (extension.FindOneOf(u"\t\r\n") >= 0) return false;
  // The tab ends the match at the field's end: "htm" plus a tab does not match a line for "html".
  const std::u16string wanted = cfgtext::Lowered(cfgtext::ToU16(extension)) + u"\t";
  cfgtext::Work work;
  cfgtext::Prepare(file, work);
  for (size_t at = work.lower.find(wanted); at != std::u16string::npos;
       at = work.lower.find(wanted, at + 1)) {
    // A hit that does not start a line belongs to a longer extension, as "htm" inside "shtm"; the
    // search resumes one character further on.
    if (at != 0 && !cfgtext::IsLineEnd(work.lower[at - 1])) continue;
    if (rememberIn) {
      cfgtext::TakeOutLine(*rememberIn, work, at);
    } else {
      const size_t lineEnd = cfgtext::LineEnd(work.text, at);
      // Without a change, the line goes together with its line end, so no empty line is left in
      // its place.
      work.Splice(at, lineEnd - at + cfgtext::LineEndLength(work.text, lineEnd), u"");
    }
    // Only the first line for the extension is removed; any later line for it stays.
    cfgtext::Store(file, work);
    return true;
  }
  return false;
}

bool CZorbFTPExtensionMapChange::MappingLine(CZorbTextConfigFile& file, const CString& extension,
                                             std::u16string& line) {
  if (extension.FindOneOf(u"\t\r\n") >= 0) return false;
  const std::u16string wanted = cfgtext::Lowered(cfgtext::ToU16(extension)) + u"\t";
  cfgtext::Work work;
  cfgtext::Prepare(file, work);
  for (size_t at = work.lower.find(wanted); at != std::u16string::npos;
       at = work.lower.find(wanted, at + 1)) {
    if (at != 0 && !cfgtext::IsLineEnd(work.lower[at - 1])) continue;
    line = work.text.substr(at, cfgtext::LineEnd(work.text, at) - at);
    return true;
  }
  return false;
}

void CZorbFTPExtensionMapChange::PutBackMappings(const CZorbXmlObject& change,
                                                 CZorbXmlFile* xmlFile) {
  CZorbTextConfigFile* file = cfgtext::AsTextFile(xmlFile);
  const std::vector<const CZorbHostNode*> records = cfgtext::LineRecords(change);
  if (!file || records.empty()) return;
  cfgtext::Work work;
  cfgtext::Prepare(*file, work);
  bool changed = false;
  // Records are replayed from the last one taken, so later removals are undone before earlier
  // ones.
  for (auto it = records.rbegin(); it != records.rend(); ++it)
    changed |= cfgtext::PutBackLine(**it, work);
  // The file is stored only when at least one line went back.
  if (changed) cfgtext::Store(*file, work);
}
