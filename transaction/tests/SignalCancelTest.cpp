// A termination signal stops the running operation from the moment it
// arrives, also while the thread that handles signals has not run yet.

#include <gtest/gtest.h>
#include <signal.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/os/MacStatus.h"
#include "platform/os/TerminationSignals.h"
#include "transaction/CZorbInstallTransaction.h"

namespace {
namespace PLEXAR_UNITY_ID {

using Journal = std::vector<std::string>;

class NamedStep : public CZorbExtensionInstallStep {
 public:
  NamedStep(Journal& journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
  ~NamedStep() override { m_journal.push_back("delete " + m_name); }
  int Do() override {
    m_journal.push_back("do " + m_name);
    return 0;
  }
  int Undo() override {
    m_journal.push_back("undo " + m_name);
    return 0;
  }
  void Release() override { m_journal.push_back("release " + m_name); }

 private:
  Journal& m_journal;
  std::string m_name;
};

// Taken in this thread before raise returns, or waiting, blocked, where the
// thread that adds the steps blocks the signal from before the operation.
TEST(SignalCancel, TheStepAfterASignalIsRefusedWhileTheSignalsThreadHasNotRun) {
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "blocked in the operation's thread" : "taken by the handler");
    // The handler's thread waits at the gate, as a busy machine may keep it.
    std::mutex gate;
    std::unique_lock<std::mutex> held(gate);
    ASSERT_EQ(platform::TerminationSignals::install([&](int) {
                std::lock_guard<std::mutex> wait(gate);
                CZorbInstallTransaction::RequestCancel();
              }),
              platform::noErr);
    sigset_t term, before;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    if (blocked) {
      ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &before), 0);
    }
    Journal journal;
    CZorbInstallTransaction transaction;
    {
      CZorbInstallTransaction::Scope scope(transaction);
      EXPECT_EQ(transaction.Add(new NamedStep(journal, "a")), 0);
      EXPECT_EQ(transaction.Add(new NamedStep(journal, "b")), 0);
      ASSERT_EQ(::raise(SIGTERM), 0);
      EXPECT_EQ(transaction.Add(new NamedStep(journal, "c")), -1);
      scope.Rollback(nullptr);
    }
    // The waiting signal is taken now, by the handler.
    if (blocked) {
      ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
    }
    held.unlock();
    platform::TerminationSignals::uninstall();
    CZorbInstallTransaction::ClearCancel();
    EXPECT_EQ(journal, (Journal{"do a", "do b", "delete c", "undo b", "release b", "delete b",
                                "undo a", "release a", "delete a"}));
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
