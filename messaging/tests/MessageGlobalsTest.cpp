/*
 * Tests three things about MessageGlobals and ArborTalkConnector: MessageGlobals takes its
 * authentication and digest switches from the connector's entry for this application; with no
 * connector both switches start on; and ArborTalkConnector::set owns and deletes each connector it
 * replaces. FixedConnector answers only for "plexo-5.0" with the switches it was given, and can
 * report its own deletion through a flag, so a test sees exactly when set() destroyed it. The
 * Globals fixture clears the connector and ends the globals after every test, so switches read in
 * one test never reach the next. The final end of the connector is checked in a forked child,
 * because it cannot be undone in the test process.
 */
#include "messaging/MessageGlobals.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "messaging/ArborTalkConnector.h"
#include "messaging/tests/AlertCapture.h"
#include "messaging/tests/MemoryConnector.h"

namespace {
namespace PLEXAR_UNITY_ID {

using Velt::ArborTalkConnector;
using Velt::MessageGlobals;
using Velt::VtString;

// A registry that knows only this application, with its own switches.
class FixedConnector : public MemoryConnector {
 public:
  // When deleted is given, the destructor sets *deleted to true, so the flag must outlive the
  // connector.
  FixedConnector(bool authentication, bool digest, bool* deleted = nullptr)
      : MemoryConnector("plexo-5.0"),
        mAuthentication(authentication),
        mDigest(digest),
        mDeleted(deleted) {}
  ~FixedConnector() override {
    if (mDeleted) *mDeleted = true;
  }

  // Every specifier other than "plexo-5.0" answers true, so only this application's entry carries
  // the switch under test.
  bool getMessageAuthentication(const VtString& specifier) const override {
    return specifier == "plexo-5.0" ? mAuthentication : true;
  }
  bool getMessageDigest(const VtString& specifier) const override {
    return specifier == "plexo-5.0" ? mDigest : true;
  }

 private:
  bool mAuthentication;
  bool mDigest;
  bool* mDeleted;
};

// Leaves the process with no connector and fresh switches.
class Globals : public ::testing::Test {
 protected:
  // Clearing the connector deletes it, as TheCurrentConnectorIsOwnedAndReplaced shows, and exit
  // drops the globals so the next get() builds them afresh.
  ~Globals() override {
    ArborTalkConnector::set(nullptr);
    MessageGlobals::exit();
  }
};

TEST_F(Globals, SwitchesFollowTheConnectorEntryOfThisApplication) {
  const struct {
    bool authentication, digest;
  } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const auto& c : cases) {
    ArborTalkConnector::set(new FixedConnector(c.authentication, c.digest));
    // exit and then init make the globals read the new connector's entry; without exit, the first
    // case's switches could be the ones checked.
    MessageGlobals::exit();
    MessageGlobals::init();
    EXPECT_EQ(MessageGlobals::get()->getAuthentication(), c.authentication);
    EXPECT_EQ(MessageGlobals::get()->getCreateDigest(), c.digest);
  }
}

TEST_F(Globals, WithoutAConnectorBothSwitchesStartOn) {
  ArborTalkConnector::set(nullptr);
  MessageGlobals::exit();
  // get() with no init and no connector builds the globals itself, and both switches come out on.
  MessageGlobals* globals = MessageGlobals::get();
  EXPECT_TRUE(globals->getAuthentication());
  EXPECT_TRUE(globals->getCreateDigest());
  globals->setCreateDigest(false);
  EXPECT_FALSE(MessageGlobals::get()->getCreateDigest());
  // get() hands back the same instance, which is why the setter's change is still seen.
  EXPECT_EQ(MessageGlobals::get(), globals);
}

TEST_F(Globals, TheCurrentConnectorIsOwnedAndReplaced) {
  bool firstDeleted = false, secondDeleted = false;
  auto* first = new FixedConnector(true, true, &firstDeleted);
  ArborTalkConnector::set(first);
  EXPECT_EQ(ArborTalkConnector::get(), first);
  // Setting the connector that is already current must not delete it.
  ArborTalkConnector::set(first);
  EXPECT_FALSE(firstDeleted);
  auto* second = new FixedConnector(true, true, &secondDeleted);
  ArborTalkConnector::set(second);
  EXPECT_TRUE(firstDeleted);
  EXPECT_EQ(ArborTalkConnector::get(), second);
  EXPECT_EQ(second->getApplicationSpecifier(-1), "plexo-5.0");
  ArborTalkConnector::set(nullptr);
  EXPECT_TRUE(secondDeleted);
}

// The end is final for the whole process, so it runs in a child.
TEST(ConnectorEnd, UseAfterTheEndAlertsAndSetsNothing) {
  // The threadsafe style runs the death test in a freshly started copy of the binary, so the ended
  // connector never affects the parent process. The child passes only if all four hold: exit
  // reports true, nothing is current afterwards, the late connector was deleted, and the alert was
  // raised exactly once. std::_Exit skips static destructors and atexit handlers.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AlertCapture alerts;
        bool deleted = false;
        ArborTalkConnector::set(new FixedConnector(true, true));
        const bool ended = ArborTalkConnector::InitTerm::exit();
        ArborTalkConnector::set(new FixedConnector(true, true, &deleted));
        const bool ok = ended && ArborTalkConnector::get() == nullptr && deleted &&
                        alerts.count(
                            "You are using ArborTalkConnector after "
                            "ArborTalkConnector::InitTerm::exit() has been called.") == 1;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
