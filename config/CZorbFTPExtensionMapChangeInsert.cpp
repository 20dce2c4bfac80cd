#include "config/CZorbFTPExtensionMapChangeInsert.h"

#include "config/CZorbFTPExtensionMapChangeRemove.h"
#include "config/CZorbTextConfigFile.h"
#include "config/ConfigTextEdit.h"
#include "config/ConfigXml.h"
#include "config/HostNodeMemory.h"

CZorbFTPExtensionMapChangeInsert::CZorbFTPExtensionMapChangeInsert() {
  m_tag = u"ftp-extension-insert";
}

CZorbFTPExtensionMapChangeInsert::~CZorbFTPExtensionMapChangeInsert() = default;

CZorbXmlObject* CZorbFTPExtensionMapChangeInsert::Clone() const {
  return new CZorbFTPExtensionMapChangeInsert(*this);
}

CZorbConfigChange::ErrorCode CZorbFTPExtensionMapChangeInsert::MakeChange(
    const CZorbConfigChanges*, CZorbXmlFile* xmlFile, const CZorbXmlFile*) const {
  CZorbTextConfigFile* file = cfgtext::AsTextFile(xmlFile);
  if (!file) return kFTPExtensionMapFileMissing;
  if (m_extension.GetLength() == 0) return kFTPExtensionMapInsertFailed;
  // A tab or a line end would split the line into other fields or lines.
  for (const CString* field : {&m_extension, &m_macCreator, &m_macFileType})
    if (field->FindOneOf(u"\t\r\n") >= 0) return kFTPExtensionMapInsertFailed;

  // The host's own line for the extension makes way, and comes back on
  // undo.
  {
    const hostnode::OthersKept kept(*this);
    RemoveMapping(*file, m_extension, this);
  }
  cfgtext::Work work;
  cfgtext::Prepare(*file, work);

  // After every line whose extension does not sort after the new one; lines
  // without a tab do not move the point.
  const std::u16string extension = cfgtext::ToU16(m_extension);
  const std::u16string lowerExtension = cfgtext::Lowered(extension);
  size_t point = 0;
  size_t lineStart = 0;
  while (lineStart < work.text.size()) {
    const size_t lineEnd = cfgtext::LineEnd(work.text, lineStart);
    const size_t next = lineEnd + cfgtext::LineEndLength(work.text, lineEnd);
    const size_t tab = work.lower.find(u'\t', lineStart);
    if (tab < lineEnd) {
      if (work.lower.compare(lineStart, tab - lineStart, lowerExtension) > 0) break;
      point = next;
    }
    lineStart = next;
  }

  const std::u16string line = extension + u"\t" + cfgtext::ToU16(m_macCreator) + u"\t" +
                              cfgtext::ToU16(m_macFileType) + u"\t" +
                              (m_ascii ? u"ASCII" : u"BINARY") + work.eol;
  work.Splice(point, 0, line);
  cfgtext::Store(*file, work);
  return kNoError;
}

CZorbConfigChange::ErrorCode CZorbFTPExtensionMapChangeInsert::UndoChange(
    const CZorbConfigChanges*, CZorbXmlFile* xmlFile, const CZorbXmlFile*) const {
  // The line for the extension goes only while it is this insert's: one
  // another insert put in its place since is that one's.
  if (CZorbTextConfigFile* file = cfgtext::AsTextFile(xmlFile)) {
    std::u16string line;
    if (MappingLine(*file, m_extension, line) &&
        line != cfgtext::ToU16(m_extension) + u"\t" + cfgtext::ToU16(m_macCreator) + u"\t" +
                    cfgtext::ToU16(m_macFileType) + u"\t" + (m_ascii ? u"ASCII" : u"BINARY"))
      return kNoError;
  }
  CZorbFTPExtensionMapChangeRemove remove;
  remove.m_extension = m_extension;
  const ErrorCode code = remove.MakeChange(nullptr, xmlFile, nullptr);
  if (code == kNoError) PutBackMappings(*this, xmlFile);
  return code;
}
