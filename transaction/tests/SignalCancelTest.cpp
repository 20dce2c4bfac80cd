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

TEST(SignalCancel, TheStepAfterASignalIsRefusedWhileTheSignalsThreadHasNotRun) {
  // The handler's thread waits at the gate, as a busy machine may keep it.
  std::mutex gate;
  std::unique_lock<std::mutex> held(gate);
  ASSERT_EQ(platform::TerminationSignals::install([&](int) {
              std::lock_guard<std::mutex> wait(gate);
              CZorbInstallTransaction::RequestCancel();
            }),
            platform::noErr);
  Journal journal;
  CZorbInstallTransaction transaction;
  {
    CZorbInstallTransaction::Scope scope(transaction);
    EXPECT_EQ(transaction.Add(new NamedStep(journal, "a")), 0);
    // Taken in this thread before raise returns.
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(transaction.Add(new NamedStep(journal, "b")), -1);
    scope.Rollback(nullptr);
  }
  held.unlock();
  platform::TerminationSignals::uninstall();
  CZorbInstallTransaction::ClearCancel();
  EXPECT_EQ(journal, (Journal{"do a", "delete b", "undo a", "release a", "delete a"}));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
