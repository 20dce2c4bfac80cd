#pragma once

#include "foundation/CString.h"

// Root reads or rewrites a file in another user's folders for them only
// where it is theirs alone: a plain file of the home's owner with no other
// link to it (platform::isHomeOwnersFile). True for any path below no other
// user's home; false, with refusal naming the file and why, otherwise.
[[nodiscard]] bool IsUsersOwnFile(const CString& path, CString& refusal);
