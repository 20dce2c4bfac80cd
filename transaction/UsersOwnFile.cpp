#include "transaction/UsersOwnFile.h"

#include <optional>
#include <string>

#include "foundation/CZorbOSFileHelpers.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "platform/os/ColonPath.h"
#include "platform/os/HeldFolder.h"
#include "transaction/CZorbBusyFileHelper.h"

bool IsUsersOwnFile(const CString& path, CString& refusal) {
  refusal.Empty();
  const std::optional<std::string> posix = platform::colonToPosix(ToU16(WithoutColon(path)));
  // Only root reaches what another user may not: a user's own run works on
  // their folders as before.
  if (!posix || !platform::makesForOtherUser(*posix)) return true;
  std::string why;
  if (platform::isHomeOwnersFile(*posix, why)) return true;
  CString format;
  if (format.LoadString(msg::kNotUsersOwnFile))
    refusal.Format(platform::RuntimeFormat(format.Get()), CZorbBusyFileHelper::ShownPath(path),
                   FromUtf8(why));
  return false;
}
