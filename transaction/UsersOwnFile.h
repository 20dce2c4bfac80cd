#pragma once

#include "foundation/CString.h"

// Root reads or rewrites a file in another user's folders for them only
// where it is theirs alone: a plain file of the home's owner with no other
// link to it (platform::isHomeOwnersFile), when the process is root. True
// for any path below no other user's home, and in any run but root's;
// false, with refusal naming the file and why, otherwise.
[[nodiscard]] bool IsUsersOwnFile(const CString& path, CString& refusal);
