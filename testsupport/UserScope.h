#pragma once

// The sandbox's user set to one kind for a test, and the program's view of
// the users made from it; the view is taken back when the scope ends, so
// that the next test starts from a plain user.

#include "foundation/CZorbOS.h"
#include "testsupport/SandboxMachine.h"

namespace testsupport {

class UserScope {
 public:
  UserScope(SandboxMachine& sandbox, SandboxMachine::User user) {
    sandbox.setUser(user);
    CZorbOS::ResetMultiUserMembersForTest();
    CZorbOS::InitMultiUserMembers();
  }
  ~UserScope() { CZorbOS::ResetMultiUserMembersForTest(); }
  UserScope(const UserScope&) = delete;
  UserScope& operator=(const UserScope&) = delete;
};

}  // namespace testsupport
