#pragma once

// Reads change sets back from the text ChangeSetWriter writes, through the
// builder the description's reader uses, so that a test can check that
// writing a set and reading it again keeps it whole.

#include <memory>
#include <string>
#include <vector>

#include "config/CZorbConfigChanges.h"
#include "foundation/CString.h"

namespace configtest {

// Every set element of the text (several may stand side by side), in
// order; an empty list when the text does not parse.
std::vector<std::unique_ptr<CZorbConfigChanges>> ReadChangeSets(const CString& text);

// The set's text as a description holds it (ChangeSetWriter), from level 0.
CString Written(const CZorbXmlObject& node);

// The one set of the text (a failure of the test when there is not one
// alone), or null.
std::unique_ptr<CZorbConfigChanges> ReadOne(const CString& text);

// The set's file below the configuration folder, as a POSIX relative path.
std::string PosixPathOf(const CZorbConfigChanges& set);

}  // namespace configtest
