#pragma once

#include <string>

#include "config/CZorbConfigChange.h"

class CZorbTextConfigFile;

// A change to the host's FTP extension map: one line per extension,
// "extension TAB creator TAB file type TAB ASCII|BINARY", sorted by
// extension.
class CZorbFTPExtensionMapChange : public CZorbConfigChange {
 public:
  CZorbFTPExtensionMapChange();
  ~CZorbFTPExtensionMapChange() override;

  // Removes the first line for the extension (ignoring case); a line whose
  // extension merely ends with it stays. False when there is none. With a
  // change to remember it in, the change keeps the line for its undo.
  static bool RemoveMapping(CZorbTextConfigFile& file, const CString& extension,
                            const CZorbXmlObject* rememberIn = nullptr);
  // Puts back the lines change took out (the last taken first).
  static void PutBackMappings(const CZorbXmlObject& change, CZorbXmlFile* file);
  // The text of the first line for extension (without its line end);
  // false when there is none.
  static bool MappingLine(CZorbTextConfigFile& file, const CString& extension,
                          std::u16string& line);
};
