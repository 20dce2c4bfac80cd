// The engine's own install steps (the removal and the disable of an older
// copy, and the path file), failed at each of their file-system calls in
// turn inside an operation: the operation's rollback gives the host's tree,
// the store and the installed lists back exactly as they were.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/CInstallCreateExtensionPathFile.h"
#include "engine/CInstallDisableExtension.h"
#include "engine/CInstallRemoveExtension.h"
#include "engine/CZorbPlexar.h"
#include "engine/tests/OneHostTest.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionPaths.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "testsupport/ScopedStrings.h"
#include "testsupport/ScriptedUI.h"
#include "testsupport/TreeSnapshot.h"
#include "transaction/CZorbInstallTransaction.h"
#include "transaction/CZorbPlexarUI.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::ScriptedUI;
using testsupport::TreeSnapshot;

// More file-system calls than any of the steps makes.
constexpr int kMaxCalls = 800;

// Fixture that installs the tool into the one host, plants an older path file and fails the chosen
// step's file calls one at a time, comparing the host tree, the work tree and the installed lists
// with a snapshot taken before.
class EngineStepFaults : public enginetest::OneHostTest {
 protected:
  void SetUp() override {
    OneHostTest::SetUp();
    AnswerYesToATrustedTool();
    ASSERT_TRUE(PackTool());
    // These paths are what the path-file step writes, and its check looks for the WBXS id in the
    // written file.
    paths.InsertAbsoluteFilePath(C("Host/Commands/a.htm"), 1);
    paths.InsertWBXSId(u"com.example.tool");
  }

  // The host with the extension installed, and an older path file in the
  // store.
  void Arrange() {
    // Each arrangement starts from a reset host, so a retry after a rollback that left things
    // changed begins from the same state.
    ResetHost();
    CZorbProduct* slot = &host;
    ASSERT_NE(engine.InstallExtension(InstallRequest{
                  .products = &slot, .path = C("pkg/Tool.yxp"), .showProgress = false}),
              nullptr);
    // Written after the install, so the path-file step always writes over an existing file rather
    // than making a new one.
    sandbox.writeFile("work/store/Tool.kxi_path", "<Paths>older</Paths>\r");
  }

  // The installed list as the engine holds it.
  std::string Lists() {
    std::ostringstream out;
    CZorbTypedList<CZorbExtension*> list;
    engine.GetExtensions(&host, &list);
    for (const CZorbExtension* e : list)
      out << testsupport::NarrowAscii(e->m_name) << " " << e->Enabled() << " "
          << testsupport::NarrowAscii(e->m_path) << ";";
    return out.str();
  }
  struct State {
    TreeSnapshot hostTree;
    TreeSnapshot store;
    std::string lists;
  };
  State Take() {
    return {TreeSnapshot::take(sandbox.posix("Host")), TreeSnapshot::take(sandbox.posix("work")),
            Lists()};
  }

  // One step under test: make returns a new step for every attempt, since each attempt adds its
  // own to the transaction.
  struct StepCase {
    const char* name;
    std::function<CZorbExtensionInstallStep*()> make;
    // What a successful Do leaves.
    std::function<void()> checkDone;
  };
  std::vector<StepCase> Cases() {
    return {
        {"RemoveAnOlderCopy",
         [this] { return new CInstallRemoveExtension(&engine, &host, Listed(), 30); },
         [this] {
           EXPECT_EQ(Listed(), nullptr);
           EXPECT_FALSE(sandbox.exists("Host/Commands/a.htm"));
           EXPECT_FALSE(sandbox.exists("work/store/Tool.kxi"));
         }},
        {"DisableAnOlderCopy",
         [this] { return new CInstallDisableExtension(&engine, &host, Listed(), 30); },
         [this] {
           ASSERT_NE(Listed(), nullptr);
           EXPECT_FALSE(Listed()->Enabled());
           EXPECT_FALSE(sandbox.exists("Host/Commands/Tool"));
           EXPECT_TRUE(sandbox.exists("work/store/Tool.kxi"));
         }},
        {"WriteThePathFileOverAnOlderOne",
         [this] {
           return new CInstallCreateExtensionPathFile(&paths, C("work/store/Tool.kxi_path"));
         },
         [this] {
           EXPECT_NE(sandbox.readFile("work/store/Tool.kxi_path").find("com.example.tool"),
                     std::string::npos);
         }},
    };
  }

  enginetest::OperationStrings strings;
  CZorbExtensionPaths paths;
};

TEST_F(EngineStepFaults, TheOperationsRollbackAfterAFailureAtAnyCallGivesEverythingBack) {
  const std::vector<StepCase> cases = Cases();
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    Arrange();
    const State before = Take();
    // k is the number of the file-system call made to fail; counting from 1 upward, the loop stops
    // at the first k the step never reaches.
    int k = 1;
    for (; k < kMaxCalls; ++k) {
      SCOPED_TRACE("failing call " + std::to_string(k));
      // A new fault file system for every attempt, so its call count and injected failures start
      // at zero.
      platform::FaultInjectingFileSystem fs;
      int result;
      {
        CZorbInstallTransaction::Scope scope(engine.GetTransaction());
        {
          // The override covers only the Add, so the rollback below runs on the unfaulted file
          // system.
          platform::FileSystemOverride use(fs);
          fs.failNth(k, EIO, platform::kFsAllOps);
          result = engine.GetTransaction().Add(c.make());
        }
        // The rollback must succeed whether the step's Do failed or got through.
        EXPECT_EQ(scope.Rollback(nullptr), 0);
      }
      // No failure injected means the step made fewer than k calls and ran to its end, so its
      // result must be 0 and the search stops.
      const bool injected = fs.injectedFailures() > 0;
      const State after = Take();
      const ::testing::AssertionResult same =
          testsupport::sameTree(before.hostTree, after.hostTree) &&
                  testsupport::sameTree(before.store, after.store)
              ? ::testing::AssertionSuccess()
              : ::testing::AssertionFailure()
                    << testsupport::sameTree(before.hostTree, after.hostTree).message()
                    << testsupport::sameTree(before.store, after.store).message();
      EXPECT_TRUE(same);
      EXPECT_EQ(after.lists, before.lists);
      EXPECT_TRUE(std::filesystem::is_empty(sandbox.workFolder()));
      if (!injected) {
        EXPECT_EQ(result, 0);
        break;
      }
      // Re-arranged only after a mismatch, so every attempt starts from the snapshot taken before;
      // otherwise the arrangement is reused and an install is saved.
      if (!same || after.lists != before.lists) Arrange();
    }
    EXPECT_LT(k, kMaxCalls) << "the step never got through";
    // Breaking only at k of 4 or more means at least three calls were faulted, so the step did
    // reach the file system.
    EXPECT_GT(k, 3) << "the step makes file calls";

    // And without faults: done, then committed, nothing is left over.
    Arrange();
    {
      CZorbInstallTransaction::Scope scope(engine.GetTransaction());
      ASSERT_EQ(engine.GetTransaction().Add(c.make()), 0);
      // Checked after the Do and before the commit, while the step's effects are in place but not
      // yet final.
      c.checkDone();
      scope.Commit(CZorbInstallTransaction::Order::kFirstToLast);
    }
    EXPECT_TRUE(std::filesystem::is_empty(sandbox.workFolder()));
    // After the commit the engine holds no steps from the operation.
    EXPECT_EQ(engine.GetSteps().size(), 0u);
  }
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
