// The journal of an operation outlives a process that dies in the middle:
// the next start rolls the operation back from it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "foundation/CZorbOS.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FaultInjectingFileSystem.h"
#include "platform/os/MacStatus.h"
#include "platform/os/SpecialFolders.h"
#include "testsupport/CrashProbe.h"
#include "testsupport/PlantedJournal.h"
#include "testsupport/SandboxMachine.h"
#include "testsupport/TreeSnapshot.h"
#include "transaction/CInstallBackupFile.h"
#include "transaction/CInstallCopyDirectory.h"
#include "transaction/CInstallCopyFile.h"
#include "transaction/CInstallCreateFolder.h"
#include "transaction/CInstallDeleteDirectory.h"
#include "transaction/CInstallDeleteFile.h"
#include "transaction/CInstallDeleteFolder.h"
#include "transaction/CZorbInstallTransaction.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/tests/StepTestSupport.h"

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;
using steptest::Colon;
using Order = CZorbInstallTransaction::Order;

constexpr char kEdited[] = "<config edited/>\r";

class OperationJournal : public testsupport::SandboxTest {
 protected:
  // A site with one item of each kind an operation changes.
  void Lay() {
    steptest::RemoveTree(sandbox, "site");
    steptest::RemoveTree(sandbox, "src");
    steptest::ClearTemp(sandbox);
    for (const std::string& name : JournalFolderItems())
      fs::remove_all(CZorbOperationJournal::Folder() + "/" + name);
    sandbox.writeFile("src/new.txt", "new bytes");
    sandbox.writeFile("src/tree/x.txt", "x of the new tree");
    sandbox.writeFile("site/a.txt", "the host's a");
    fs::permissions(sandbox.posix("site/a.txt"), fs::perms(0640));
    sandbox.writeFile("site/b.txt", "the host's b");
    fs::permissions(sandbox.posix("site/b.txt"), fs::perms(0600));
    sandbox.writeFile("site/old/inner.txt", "old tree");
    sandbox.writeFile("site/config.xml", "<config/>\r");
    sandbox.makeFolder("site/gone");
    fs::permissions(sandbox.posix("site/gone"), fs::perms(0750));
  }

  // The operation: every kind of step, the configuration file backed up
  // and then rewritten in place.
  bool Operate(const std::function<void()>& beforeCommit = nullptr) {
    CZorbInstallTransaction transaction;
    CZorbInstallTransaction::Scope scope(transaction, u"test operation");
    const bool ok =
        transaction.Add(new CInstallCopyFile(Colon(sandbox, "src/new.txt"),
                                             Colon(sandbox, "site/made/deep/new.txt"), false,
                                             false)) == 0 &&
        transaction.Add(new CInstallCopyFile(Colon(sandbox, "src/new.txt"),
                                             Colon(sandbox, "site/a.txt"), false, false)) == 0 &&
        transaction.Add(new CInstallDeleteFile(Colon(sandbox, "site/b.txt"))) == 0 &&
        transaction.Add(new CInstallDeleteDirectory(Colon(sandbox, "site/old"))) == 0 &&
        transaction.Add(new CInstallCopyDirectory(
            Colon(sandbox, "src/tree"), Colon(sandbox, "site/tree"), false, false)) == 0 &&
        transaction.Add(new CInstallCreateFolder(Colon(sandbox, "site/empty:inner"))) == 0 &&
        transaction.Add(new CInstallDeleteFolder(Colon(sandbox, "site/gone"))) == 0 &&
        transaction.Add(new CInstallBackupFile(Colon(sandbox, "site/config.xml"),
                                               Colon(sandbox, "site/config.bak"))) == 0 &&
        platform::atomicWriteFile(sandbox.posix("site/config.xml"), kEdited, sizeof kEdited - 1) ==
            0;
    if (!ok) {
      (void)scope.Rollback(nullptr);
      return false;
    }
    if (beforeCommit) beforeCommit();
    scope.Commit(Order::kFirstToLast);
    return true;
  }

  // The journal files.
  std::vector<std::string> Journals() const {
    std::vector<std::string> out;
    for (const std::string& name : JournalFolderItems())
      if (name.find('.') != std::string::npos) out.push_back(name);
    return out;
  }
  // Everything in the folder of journals: the journals and the folders of
  // their saved copies.
  std::vector<std::string> JournalFolderItems() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(CZorbOperationJournal::Folder(), ec))
      out.push_back(entry.path().filename().string());
    return out;
  }

  CZorbOperationJournal::Recovery Recover() {
    return CZorbOperationJournal::RecoverInterrupted(
        [this](const std::string& line) { said.push_back(line); });
  }

  // A start of the program: the recovery, then the sweep of the temporary
  // root.
  void Start() {
    (void)Recover();
    (void)CZorbOperationJournal::SweepTemporaryRoot();
  }

  std::string TemporaryRoot() const {
    std::string root;
    EXPECT_EQ(platform::findSpecialFolder(platform::SpecialFolder::TemporaryItems, false, root),
              platform::noErr);
    return root;
  }

  // The work folder in the temporary root of the process that wrote the
  // journal.
  std::string WorkFolderOf(const std::string& journal) const {
    const std::string name = journal.substr(0, journal.rfind('-'));
    return TemporaryRoot() + "/work/" + name;
  }
  // The folder beside the journal that holds its saved copies.
  std::string SavedFolderOf(const std::string& journal) const {
    return CZorbOperationJournal::Folder() + "/" + journal.substr(0, journal.rfind('.'));
  }

  static std::string ReadPosix(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string Said() const {
    std::string out;
    for (const std::string& line : said) out += line + "\n";
    return out;
  }

  // Runs the operation in a child that ends just before the commit.
  void DieBeforeCommit() {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      (void)Operate([] { ::_exit(0); });
      ::_exit(1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::vector<std::string> said;
};

TEST_F(OperationJournal, AKillBeforeTheCommitIsUndoneByTheNextStart) {
  Lay();
  const auto before = testsupport::TreeSnapshot::take(sandbox.posix("site"));
  DieBeforeCommit();
  ASSERT_EQ(Journals().size(), 1u);
  EXPECT_NE(sandbox.readFile("site/a.txt"), "the host's a");

  const CZorbOperationJournal::Recovery recovery = Recover();
  EXPECT_EQ(recovery.undone, 1);
  EXPECT_TRUE(
      testsupport::sameTree(before, testsupport::TreeSnapshot::take(sandbox.posix("site"))));
  // The saved copies went with the journal.
  EXPECT_TRUE(JournalFolderItems().empty());
  EXPECT_TRUE(steptest::TempItems(sandbox).empty());
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("test operation was interrupted"), std::string::npos) << said[0];

  // Nothing is left to do at the start after.
  said.clear();
  EXPECT_EQ(Recover().undone, 0);
  EXPECT_TRUE(said.empty());
}

// The units that end a field or a line of the journal ("%", tab, carriage
// return, line feed) in a path are read back as they were.
TEST_F(OperationJournal, APathWithTheJournalsSeparatorsIsReadBackAsItWas) {
  Lay();
  const std::string name = "site/a%25\t\r\nz%.txt";
  sandbox.writeFile(name, "odd name");
  const auto before = testsupport::TreeSnapshot::take(sandbox.posix("site"));
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    CZorbInstallTransaction transaction;
    CZorbInstallTransaction::Scope scope(transaction, u"test operation");
    ::_exit(transaction.Add(new CInstallDeleteFile(Colon(sandbox, name))) == 0 ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(sandbox.exists(name));

  EXPECT_EQ(Recover().undone, 1) << Said();
  EXPECT_EQ(sandbox.readFile(name), "odd name");
  EXPECT_TRUE(
      testsupport::sameTree(before, testsupport::TreeSnapshot::take(sandbox.posix("site"))));
}

TEST_F(OperationJournal, ACommittedOrRolledBackOperationLeavesNoJournal) {
  Lay();
  ASSERT_TRUE(Operate());
  EXPECT_TRUE(JournalFolderItems().empty());
  EXPECT_EQ(sandbox.readFile("site/a.txt"), "new bytes");
  EXPECT_TRUE(steptest::TempItems(sandbox).empty());

  Lay();
  const auto before = testsupport::TreeSnapshot::take(sandbox.posix("site"));
  {
    CZorbInstallTransaction transaction;
    CZorbInstallTransaction::Scope scope(transaction, u"test operation");
    ASSERT_EQ(transaction.Add(new CInstallDeleteFile(Colon(sandbox, "site/b.txt"))), 0);
    EXPECT_EQ(Journals().size(), 1u);
    (void)scope.Rollback(nullptr);
  }
  EXPECT_TRUE(JournalFolderItems().empty());
  EXPECT_TRUE(
      testsupport::sameTree(before, testsupport::TreeSnapshot::take(sandbox.posix("site"))));
}

TEST_F(OperationJournal, TheJournalOfARunningOperationIsLeftAlone) {
  Lay();
  CZorbInstallTransaction transaction;
  CZorbInstallTransaction::Scope scope(transaction, u"test operation");
  ASSERT_EQ(transaction.Add(new CInstallDeleteFile(Colon(sandbox, "site/b.txt"))), 0);
  const CZorbOperationJournal::Recovery recovery = Recover();
  EXPECT_EQ(recovery.live, 1);
  EXPECT_EQ(recovery.undone, 0);
  EXPECT_FALSE(sandbox.exists("site/b.txt"));
  EXPECT_EQ(Journals().size(), 1u);
  scope.Commit(Order::kFirstToLast);
  EXPECT_TRUE(Journals().empty());
}

TEST_F(OperationJournal, AJournalThatCannotBeReadIsKeptAndReported) {
  Lay();
  DieBeforeCommit();
  ASSERT_EQ(Journals().size(), 1u);
  const std::string path = CZorbOperationJournal::Folder() + "/" + Journals()[0];
  // A flipped byte in the middle.
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(bytes.size(), 100u);
  bytes[bytes.size() / 2] ^= 0x20;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  const auto damaged = testsupport::TreeSnapshot::take(sandbox.posix("site"));

  const CZorbOperationJournal::Recovery recovery = Recover();
  EXPECT_EQ(recovery.kept, 1);
  EXPECT_EQ(recovery.undone, 0);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(
      testsupport::sameTree(damaged, testsupport::TreeSnapshot::take(sandbox.posix("site"))));
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find(path), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("damaged"), std::string::npos) << said[0];
}

// Against a power loss the journal reaches the disk when it is made (its
// name too), before a save that makes a change durable, and around the
// commit mark, each time after the saved copies its lines name; not after
// each line, which would make every operation many times slower.
TEST_F(OperationJournal, TheJournalIsFlushedWhereADurableChangeNeedsItAndNotPerLine) {
  Lay();
  platform::FaultInjectingFileSystem log;
  {
    platform::FileSystemOverride use(log);
    ASSERT_TRUE(Operate());
  }
  const std::string folder = CZorbOperationJournal::Folder();
  auto inFolder = [&](const platform::FaultInjectingFileSystem::Call& call) {
    return call.path.rfind(folder + "/", 0) == 0;
  };
  auto journal = [&](const platform::FaultInjectingFileSystem::Call& call) {
    return inFolder(call) &&
           (call.path.size() > 8 && (call.path.rfind(".journal") == call.path.size() - 8 ||
                                     call.path.rfind(".partial") == call.path.size() - 8));
  };
  std::vector<char> seq;  // w: journal line, s: journal flush, d: its folder flushed,
                          // c: a saved copy or their folder flushed,
                          // S: the configuration file's save made durable
  int lines = 0, flushes = 0;
  for (const auto& call : log.calls()) {
    if (call.op == platform::kFsSync && inFolder(call) && !journal(call)) {
      seq.push_back('c');
    } else if (call.op == platform::kFsWrite && journal(call)) {
      seq.push_back('w');
      ++lines;
    } else if (call.op == platform::kFsSync && journal(call)) {
      seq.push_back('s');
      ++flushes;
    } else if (call.op == platform::kFsSync && call.path == folder) {
      seq.push_back('d');
    } else if (call.op == platform::kFsSync &&
               call.path.find("site/.config.xml") != std::string::npos) {
      seq.push_back('S');
    }
  }
  const std::string text(seq.begin(), seq.end());
  SCOPED_TRACE(text);
  // Made: the header flushed, then the name.
  EXPECT_EQ(text.rfind("ws", 0), 0u);
  EXPECT_NE(text.find("wsd"), std::string::npos);
  // The save has every line before it on disk, and the saved copies they
  // name before them.
  ASSERT_NE(text.find('S'), std::string::npos);
  for (size_t at = text.find('S'); at != std::string::npos; at = text.find('S', at + 1)) {
    const size_t lastLine = text.rfind('w', at);
    ASSERT_NE(lastLine, std::string::npos);
    const std::string since = text.substr(lastLine, at - lastLine);
    ASSERT_NE(since.find('s'), std::string::npos) << at;
    EXPECT_LT(since.find('c'), since.rfind('s')) << at;
  }
  // The commit mark: what came before flushed, then the mark itself.
  const size_t mark = text.rfind('w');
  ASSERT_NE(mark, std::string::npos);
  EXPECT_NE(text.find('s', mark), std::string::npos);
  const size_t step = text.rfind('w', mark - 1);
  EXPECT_NE(text.substr(step, mark - step).find('s'), std::string::npos);
  EXPECT_LT(flushes * 2, lines);
}

// A kept journal still needs what its operation saved: the start leaves the
// folder of its saved copies, and once the journal can be read again the
// next start undoes the operation whole.
TEST_F(OperationJournal, AKeptJournalsSavedCopiesSurviveTheStart) {
  Lay();
  const auto before = testsupport::TreeSnapshot::take(sandbox.posix("site"));
  DieBeforeCommit();
  ASSERT_EQ(Journals().size(), 1u);
  const std::string path = CZorbOperationJournal::Folder() + "/" + Journals()[0];
  const std::string work = SavedFolderOf(Journals()[0]);
  const auto saved = testsupport::TreeSnapshot::take(work);
  ASSERT_FALSE(saved.items().empty()) << work;
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string damaged = bytes;
  damaged[damaged.size() / 2] ^= 0x20;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;

  Start();
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(testsupport::sameTree(saved, testsupport::TreeSnapshot::take(work)));

  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  said.clear();
  Start();
  EXPECT_EQ(said.size(), 1u) << Said();
  EXPECT_TRUE(
      testsupport::sameTree(before, testsupport::TreeSnapshot::take(sandbox.posix("site"))));
  EXPECT_TRUE(JournalFolderItems().empty());
  EXPECT_FALSE(fs::exists(work));
}

// A step whose undo fails stops the recovery there: the steps after it
// are undone, none before it, and the journal stays with every saved copy.
// The person is told which step, where the copy lies, and that the next
// start tries again; it then undoes the rest.
TEST_F(OperationJournal, AStepThatCannotBeUndoneStopsTheRecoveryThere) {
  Lay();
  const auto before = testsupport::TreeSnapshot::take(sandbox.posix("site"));
  DieBeforeCommit();
  ASSERT_EQ(Journals().size(), 1u);
  const std::string work = SavedFolderOf(Journals()[0]);
  {
    platform::FaultInjectingFileSystem faults;
    platform::FileSystemOverride use(faults);
    faults.failPath("site/a.txt", EIO);
    const CZorbOperationJournal::Recovery recovery = Recover();
    EXPECT_EQ(recovery.kept, 1);
    EXPECT_EQ(recovery.undone, 0);
  }
  (void)CZorbOperationJournal::SweepTemporaryRoot();
  EXPECT_EQ(Journals().size(), 1u);
  EXPECT_EQ(sandbox.readFile("site/a.txt"), "new bytes");
  // The first step, before the one that failed, stands; the later ones
  // were undone.
  EXPECT_EQ(sandbox.readFile("site/made/deep/new.txt"), "new bytes");
  EXPECT_EQ(sandbox.readFile("site/b.txt"), "the host's b");
  EXPECT_EQ(sandbox.readFile("site/config.xml"), "<config/>\r");
  // The copy the message names is there.
  const std::string text = Said();
  EXPECT_NE(text.find("step 2 of it: " + sandbox.posix("site/a.txt")), std::string::npos) << text;
  const size_t at = text.find("its saved copy is kept at " + work + "/");
  ASSERT_NE(at, std::string::npos) << text;
  const size_t from = at + std::string("its saved copy is kept at ").size();
  const std::string copy = text.substr(from, text.find(')', from) - from);
  std::ifstream in(copy, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "the host's a")
      << copy;
  EXPECT_NE(text.find("the steps after it were undone; nothing before it was undone"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("is kept with its saved copies, and the next start tries again"),
            std::string::npos)
      << text;

  said.clear();
  Start();
  EXPECT_NE(Said().find("test operation was interrupted"), std::string::npos) << Said();
  EXPECT_TRUE(
      testsupport::sameTree(before, testsupport::TreeSnapshot::take(sandbox.posix("site"))));
  EXPECT_TRUE(JournalFolderItems().empty());
  EXPECT_FALSE(fs::exists(work));
}

// The saved copies lie beside the journal, not in the temporary root: a
// restart or a cleaner that empties the temporary root before the next
// start loses none, and the operation is undone whole.
TEST_F(OperationJournal, AnEmptiedTemporaryRootLosesNoSavedCopy) {
  Lay();
  const auto before = testsupport::TreeSnapshot::take(sandbox.posix("site"));
  DieBeforeCommit();
  ASSERT_EQ(Journals().size(), 1u);
  const std::string root = TemporaryRoot();
  for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());

  const CZorbOperationJournal::Recovery recovery = Recover();
  EXPECT_EQ(recovery.undone, 1) << Said();
  EXPECT_EQ(recovery.kept, 0) << Said();
  EXPECT_TRUE(
      testsupport::sameTree(before, testsupport::TreeSnapshot::take(sandbox.posix("site"))));
  EXPECT_TRUE(JournalFolderItems().empty());
}

// A saved copy that is gone (deleted by hand, or lost with the temporary
// root where a journal of the earlier form kept it): nothing of the
// operation is undone, so no step stands without the later ones; the
// journal is kept and the message names the copy as missing, never as
// kept where nothing lies.
TEST_F(OperationJournal, ASavedCopyThatIsGoneKeepsTheJournalWithNothingUndone) {
  Lay();
  DieBeforeCommit();
  ASSERT_EQ(Journals().size(), 1u);
  const std::string work = SavedFolderOf(Journals()[0]);
  // The copy of a.txt, which the second step replaced.
  std::string copy;
  for (const auto& entry : fs::directory_iterator(work))
    if (entry.is_regular_file() && ReadPosix(entry.path().string()) == "the host's a")
      copy = entry.path().string();
  ASSERT_FALSE(copy.empty()) << work;
  fs::remove(copy);
  const auto crashed = testsupport::TreeSnapshot::take(sandbox.posix("site"));

  const CZorbOperationJournal::Recovery recovery = Recover();
  EXPECT_EQ(recovery.kept, 1);
  EXPECT_EQ(Journals().size(), 1u);
  EXPECT_TRUE(
      testsupport::sameTree(crashed, testsupport::TreeSnapshot::take(sandbox.posix("site"))));
  const std::string text = Said();
  EXPECT_EQ(text.find("its saved copy is kept at"), std::string::npos) << text;
  EXPECT_NE(text.find("step 2 of it would put back " + sandbox.posix("site/a.txt") +
                      " (its saved copy at " + copy + " is missing)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("nothing of it was undone"), std::string::npos) << text;
  EXPECT_NE(text.find("is kept with its saved copies, and the next start tries again"),
            std::string::npos)
      << text;
}

// Each undo action, written by a process that then ended, is read back and
// done by the next start; a saved copy dropped in the same entry as
// another action does not swallow it.
TEST_F(OperationJournal, EachActionIsReadBackAndDoneByTheNextStart) {
  using Entry = CZorbOperationJournal::Entry;
  // The folder of the journal's saved copies, relative to the sandbox.
  std::string temp;
  auto saved = [&](const std::string& name) { return Colon(sandbox, temp + "/" + name); };
  struct Case {
    const char* name;
    std::function<Entry()> lay;  // makes what the entry undoes
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"restore a file",
       [&] {
         fs::copy_file(sandbox.posix("site/a.txt"), sandbox.posix(temp + "/saved-a"));
         sandbox.writeFile("site/a.txt", "changed");
         return Entry()
             .RestoreFile(Colon(sandbox, "site/a.txt"), saved("saved-a"))
             .Release(saved("saved-a"));
       },
       [&] {
         EXPECT_EQ(sandbox.readFile("site/a.txt"), "the host's a");
         EXPECT_EQ(fs::status(sandbox.posix("site/a.txt")).permissions(), fs::perms(0640));
         EXPECT_FALSE(sandbox.exists(temp + "/saved-a"));
       }},
      {"put back a file moved aside",
       [&] {
         fs::rename(sandbox.posix("site/b.txt"), sandbox.posix(temp + "/aside-b"));
         return Entry().PutBack(Colon(sandbox, "site/b.txt"), saved("aside-b"));
       },
       [&] {
         EXPECT_EQ(sandbox.readFile("site/b.txt"), "the host's b");
         EXPECT_EQ(fs::status(sandbox.posix("site/b.txt")).permissions(), fs::perms(0600));
         EXPECT_FALSE(sandbox.exists(temp + "/aside-b"));
       }},
      {"a file never moved aside stays",
       [&] { return Entry().PutBack(Colon(sandbox, "site/b.txt"), saved("aside-b")); },
       [&] { EXPECT_EQ(sandbox.readFile("site/b.txt"), "the host's b"); }},
      {"a dropped copy and a put-back in one entry",
       [&] {
         sandbox.writeFile(temp + "/dropped", "x");
         fs::rename(sandbox.posix("site/b.txt"), sandbox.posix(temp + "/aside-b"));
         return Entry()
             .Release(saved("dropped"))
             .PutBack(Colon(sandbox, "site/b.txt"), saved("aside-b"));
       },
       [&] {
         EXPECT_EQ(sandbox.readFile("site/b.txt"), "the host's b");
         EXPECT_FALSE(sandbox.exists(temp + "/dropped"));
       }},
      {"restore a folder",
       [&] {
         fs::create_directories(sandbox.posix(temp + "/fresh"));
         fs::copy(sandbox.posix("site/old"), sandbox.posix(temp + "/fresh/old"),
                  fs::copy_options::recursive);
         sandbox.writeFile("site/old/added.txt", "added");
         return Entry()
             .RestoreFolder(Colon(sandbox, "site/old"), saved("fresh/old"))
             .Release(saved("fresh"));
       },
       [&] {
         EXPECT_EQ(sandbox.list("site/old"), std::vector<std::string>{"inner.txt"});
         EXPECT_EQ(sandbox.readFile("site/old/inner.txt"), "old tree");
         EXPECT_FALSE(sandbox.exists(temp + "/fresh"));
       }},
      {"discard what was made",
       [&] {
         sandbox.writeFile("site/made.txt", "made");
         return Entry().Discard(Colon(sandbox, "site/made.txt"));
       },
       [&] { EXPECT_FALSE(sandbox.exists("site/made.txt")); }},
      {"remove folders made",
       [&] {
         sandbox.makeFolder("site/made/deep");
         return Entry().RemoveFolders(
             {Colon(sandbox, "site/made/deep"), Colon(sandbox, "site/made")});
       },
       [&] { EXPECT_FALSE(sandbox.exists("site/made")); }},
      {"make a folder removed",
       [&] {
         fs::remove(sandbox.posix("site/gone"));
         return Entry().MakeFolder(Colon(sandbox, "site/gone"), 0750);
       },
       [&] {
         ASSERT_TRUE(sandbox.isFolder("site/gone"));
         EXPECT_EQ(fs::status(sandbox.posix("site/gone")).permissions(), fs::perms(0750));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lay();
    {
      // Written, then the process's part ends without a commit or rollback.
      CZorbOperationJournal journal(u"round trip");
      const std::optional<std::string> folder =
          platform::colonToPosix(std::u16string(journal.SavedFolder().Get()));
      ASSERT_TRUE(folder);
      temp = fs::relative(*folder, sandbox.root()).string();
      const int step = 0;
      ASSERT_TRUE(journal.Record(&step, c.lay()));
    }
    said.clear();
    const CZorbOperationJournal::Recovery recovery = Recover();
    EXPECT_EQ(recovery.undone, 1) << Said();
    EXPECT_EQ(recovery.kept, 0) << Said();
    c.check();
    EXPECT_TRUE(JournalFolderItems().empty());
  }
}

TEST_F(OperationJournal, ALineCutOffAtTheEndWasNeverActedOn) {
  Lay();
  const auto before = testsupport::TreeSnapshot::take(sandbox.posix("site"));
  DieBeforeCommit();
  ASSERT_EQ(Journals().size(), 1u);
  const std::string path = CZorbOperationJournal::Folder() + "/" + Journals()[0];
  std::ofstream(path, std::ios::binary | std::ios::app) << "S\t99\tZ\t";
  EXPECT_EQ(Recover().undone, 1);
  EXPECT_TRUE(
      testsupport::sameTree(before, testsupport::TreeSnapshot::take(sandbox.posix("site"))));
}

// The process ends at every mutating call of the operation: the next start
// leaves the site as before or, once committed, as after.
TEST_F(OperationJournal, ACrashAtAnyCallOfTheOperationIsPutRight) {
  testsupport::CrashProbe::Case c;
  c.prepare = [&] { Lay(); };
  c.run = [&] { return Operate(); };
  c.recover = [&] { Start(); };
  c.roots = {sandbox.posix("site"), CZorbOperationJournal::Folder()};
  c.world = sandbox.root();
  c.temporaryRoot = TemporaryRoot();
  const testsupport::CrashProbe::Result result = testsupport::CrashProbe::run(c);
  EXPECT_TRUE(result.ok()) << result.report();
  EXPECT_GT(result.endedBefore, 10) << result.report();
  EXPECT_GT(result.endedAfter, 0) << result.report();
}

// The recovery itself ends at every one of its mutating calls: the start
// after it finishes the job.
TEST_F(OperationJournal, ACrashDuringTheRecoveryIsFinishedByTheNextStart) {
  testsupport::CrashProbe::Case c;
  c.prepare = [&] {
    Lay();
    DieBeforeCommit();
  };
  c.run = [&] { return Recover().undone == 1; };
  c.recover = [&] { Start(); };
  c.roots = {sandbox.posix("site"), CZorbOperationJournal::Folder()};
  c.world = sandbox.root();
  c.temporaryRoot = TemporaryRoot();
  const testsupport::CrashProbe::Result result = testsupport::CrashProbe::run(c);
  EXPECT_TRUE(result.ok()) << result.report();
  EXPECT_GT(result.calls, 10);
  // Every crash of the recovery ends as a whole recovery does.
  EXPECT_EQ(result.endedBefore, 0) << result.report();
}

// A journal names what its recovery will change. Whoever wrote it (another
// user, a damaged disk, a fault of ours), an entry is acted on only where
// its operation may act: its items below the folders the journal names and
// reached without a link, never a volume root; its saved copies and
// releases inside the dead process's own work folder; its counts and modes
// numbers within their range. One entry out of bounds keeps the journal
// with nothing of it done, and the person is told the journal and the
// entry.
class PlantedJournals : public OperationJournal {
 protected:
  static constexpr char kProcess[] = "999999-0a0b0c0d";

  void LayAll() {
    Lay();
    steptest::RemoveTree(sandbox, "outside");
    sandbox.writeFile("outside/secret.txt", "not the operation's");
    fs::create_directory_symlink(sandbox.posix("outside"), sandbox.posix("site/link"));
    fs::remove_all(Work());
    fs::create_directories(Work());
    std::ofstream(Work() + "/saved.txt") << "planted bytes";
    fs::remove_all(TemporaryRoot() + "/work/888888-0e0e0e0e");
    fs::create_directories(TemporaryRoot() + "/work/888888-0e0e0e0e");
    std::ofstream(TemporaryRoot() + "/work/888888-0e0e0e0e/saved.txt") << "another's bytes";
    fs::create_directories(CZorbOperationJournal::Folder());
    said.clear();
  }
  std::string Work() const { return TemporaryRoot() + "/work/" + kProcess; }
  std::u16string C(const std::string& relative) const { return sandbox.colon(relative); }
  std::u16string ColonOf(const std::string& posix) const {
    return platform::posixToColon(posix).value_or(u"");
  }
  // A journal of an install into site whose first step deletes a.txt.
  testsupport::PlantedJournal Base(const std::u16string& header = u"PlexarJournal 2") const {
    testsupport::PlantedJournal journal(kProcess, u"install of Tool.yxp", header);
    journal.folder(C("site")).step({u"Z", C("site/a.txt")});
    return journal;
  }
  std::vector<testsupport::TreeSnapshot> World() const {
    std::vector<testsupport::TreeSnapshot> out;
    for (const std::string& root : {sandbox.posix("site"), sandbox.posix("outside"), Work(),
                                    TemporaryRoot() + "/work/888888-0e0e0e0e"})
      out.push_back(testsupport::TreeSnapshot::take(root));
    return out;
  }
  void ExpectSame(const std::vector<testsupport::TreeSnapshot>& before) const {
    const std::vector<testsupport::TreeSnapshot> after = World();
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_TRUE(testsupport::sameTree(before[i], after[i])) << i;
  }
};

TEST_F(PlantedJournals, AnEntryOutOfBoundsKeepsTheJournalAndNothingOfItIsDone) {
  const std::string root = sandbox.root();
  const std::string work = Work();
  const std::string other = TemporaryRoot() + "/work/888888-0e0e0e0e/saved.txt";
  struct Case {
    const char* what;
    std::vector<std::u16string> actions;  // of the second step
    std::string said;
  };
  const std::vector<Case> cases = {
      {"a release of the volume root",
       {u"R", u"Disk:"},
       "its entry for step 2 (R " + root + "/) names the volume root " + root + "/."},
      {"the volume root discarded",
       {u"Z", u"Disk:"},
       "its entry for step 2 (Z " + root + "/) names the volume root " + root + "/."},
      {"an item outside its operation's folders",
       {u"Z", C("outside/secret.txt")},
       "its entry for step 2 (Z " + root + "/outside/secret.txt) names " + root +
           "/outside/secret.txt, which lies outside the folders its operation may change"},
      {"a folder's mode outside its operation's folders",
       {u"M", u"777", C("outside")},
       "(M 777 " + root + "/outside) names " + root +
           "/outside, which lies outside the folders its operation may change"},
      {"a saved copy outside the work folder",
       {u"P", C("site/b.txt"), C("outside/secret.txt")},
       "(P " + root + "/site/b.txt " + root + "/outside/secret.txt) takes its saved copy from " +
           root + "/outside/secret.txt, which lies outside " + work +
           ", the work folder of its process"},
      {"a saved copy in another process's work folder",
       {u"F", C("site/a.txt"), ColonOf(other)},
       "takes its saved copy from " + other + ", which lies outside " + work},
      {"a release outside the work folder",
       {u"R", C("outside")},
       "(R " + root + "/outside) drops " + root + "/outside, which lies outside " + work},
      {"a count with letters",
       {u"E", u"1x", C("site/old")},
       "its entry for step 2 (E 1x) has a count that is not a number"},
      {"a count past 64 bits",
       {u"E", u"18446744073709551616", C("site/old")},
       "(E 18446744073709551616) has a count past 64 bits"},
      {"a count beyond its folders",
       {u"E", u"18446744073709551615", C("site/old")},
       "(E 18446744073709551615) names fewer folders than its count"},
      {"a mode of twenty nines",
       {u"M", u"99999999999999999999", C("site/gone")},
       "(M 99999999999999999999 " + root + "/site/gone) has a mode that is not an octal number"},
      {"a mode beyond 7777",
       {u"M", u"17777", C("site/gone")},
       "(M 17777 " + root + "/site/gone) has a mode beyond 7777"},
      {"an item through a link",
       {u"Z", C("site/link/secret.txt")},
       "reaches " + root + "/site/link/secret.txt through the link " + root + "/site/link"},
      {"a folder's mode set through a link",
       {u"M", u"777", C("site/link")},
       "reaches " + root + "/site/link through the link " + root + "/site/link"},
      {"a file restored through a link",
       {u"F", C("site/link/secret.txt"), ColonOf(work + "/saved.txt")},
       "through the link " + root + "/site/link"},
      {"the leftovers of the volume root",
       {u"W", u"Disk:"},
       "its entry for step 2 (W " + root + "/) names the volume root " + root + "/."},
      {"the leftovers of a folder outside its operation's folders",
       {u"W", C("outside")},
       "(W " + root + "/outside) names " + root +
           "/outside, which lies outside the folders its operation may change"},
      {"an action this program does not know",
       {u"X", C("site/a.txt")},
       "its entry for step 2 (X " + root + "/site/a.txt) is no action this program knows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayAll();
    testsupport::PlantedJournal journal = Base();
    journal.step(c.actions);
    const std::string path = journal.writeIn(CZorbOperationJournal::Folder());
    const auto before = World();

    const CZorbOperationJournal::Recovery recovery = Recover();
    EXPECT_EQ(recovery.kept, 1) << Said();
    EXPECT_EQ(recovery.undone, 0) << Said();
    ExpectSame(before);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              journal.text());
    ASSERT_EQ(said.size(), 1u) << Said();
    EXPECT_NE(said[0].find("Plexar: the journal " + path +
                           " of the interrupted install of Tool.yxp is kept and nothing of it "
                           "was undone: "),
              std::string::npos)
        << said[0];
    EXPECT_NE(said[0].find(c.said), std::string::npos) << said[0];
    fs::remove(path);
  }

  // The same journal without its second step is undone: what was planted
  // would have acted.
  LayAll();
  Base().writeIn(CZorbOperationJournal::Folder());
  EXPECT_EQ(Recover().undone, 1) << Said();
  EXPECT_FALSE(sandbox.exists("site/a.txt"));
  EXPECT_TRUE(Journals().empty());
}

// A journal of this form takes its saved copies only from the private
// folder beside it; one of the earlier form whose copies are gone from the
// temporary root is not undone in part. Either is kept, nothing of it
// done, and the person is told why.
TEST_F(PlantedJournals, SavedCopiesThatCannotBeTakenKeepTheJournalWithNothingUndone) {
  const std::string work = Work();
  struct Case {
    const char* what;
    testsupport::PlantedJournal journal;
    std::function<void(const std::string& beside)> lay;  // beside: its folder of copies
    std::string said;
  };
  const std::string beside = CZorbOperationJournal::Folder() + "/" + kProcess + "-00000001";
  const std::vector<Case> cases = {
      {"a copy in the temporary root, where the earlier form kept them",
       [&] {
         testsupport::PlantedJournal journal = Base(u"PlexarJournal 3");
         journal.step({u"F", C("site/b.txt"), ColonOf(work + "/saved.txt")});
         return journal;
       }(),
       [](const std::string&) {},
       "takes its saved copy from " + work + "/saved.txt, which lies outside " + beside +
           ", the folder of its saved copies"},
      {"a folder of copies open to others",
       [&] {
         testsupport::PlantedJournal journal = Base(u"PlexarJournal 3");
         journal.step({u"F", C("site/b.txt"), ColonOf(beside + "/saved.txt")});
         return journal;
       }(),
       [](const std::string& folder) {
         fs::create_directories(folder);
         std::ofstream(folder + "/saved.txt") << "planted bytes";
         fs::permissions(folder, fs::perms(0777));
       },
       "its folder of saved copies " + beside + " is open to other users"},
      {"a copy gone from the temporary root",
       [&] {
         testsupport::PlantedJournal journal = Base();
         journal.step({u"F", C("site/b.txt"), ColonOf(work + "/gone.txt")});
         return journal;
       }(),
       [](const std::string&) {},
       "step 2 of it would put back " + sandbox.posix("site/b.txt") + " (its saved copy at " +
           work + "/gone.txt is missing)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayAll();
    fs::remove_all(beside);
    c.lay(beside);
    const std::string path = c.journal.writeIn(CZorbOperationJournal::Folder());
    const auto before = World();
    const CZorbOperationJournal::Recovery recovery = Recover();
    EXPECT_EQ(recovery.kept, 1) << Said();
    EXPECT_EQ(recovery.undone, 0) << Said();
    // The first step's file is there: nothing was undone.
    ExpectSame(before);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_NE(Said().find(c.said), std::string::npos) << Said();
    fs::remove(path);
    fs::remove_all(beside);
  }
}

// The start's sweep of the temporary root leaves the work folder a kept
// journal of the earlier form takes its saved copies from; a kept journal
// of this form needs nothing there, and keeps the folder beside it.
TEST_F(PlantedJournals, TheSweepLeavesOnlyWhatAKeptJournalTakesItsCopiesFrom) {
  const std::string beside = CZorbOperationJournal::Folder() + "/" + kProcess + "-00000001";
  for (const bool earlierForm : {true, false}) {
    SCOPED_TRACE(earlierForm ? "a journal of the earlier form" : "a journal of this form");
    LayAll();
    fs::remove_all(beside);
    fs::create_directories(beside);
    std::ofstream(beside + "/saved.txt") << "beside";
    fs::permissions(beside, fs::perms(0700));
    // Kept: its second step acts outside its operation's folders.
    testsupport::PlantedJournal journal = earlierForm ? Base() : Base(u"PlexarJournal 3");
    journal.step({u"Z", C("outside/secret.txt")});
    const std::string path = journal.writeIn(CZorbOperationJournal::Folder());

    Start();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::exists(Work() + "/saved.txt"), earlierForm);
    EXPECT_TRUE(fs::exists(beside + "/saved.txt"));
    fs::remove(path);
  }
  // Once no journal names it, the folder beside goes.
  Start();
  EXPECT_FALSE(fs::exists(beside));
}

// What is wrong with the journal as a whole is said as plainly.
TEST_F(PlantedJournals, AJournalThatNamesNoSafeFoldersIsKept) {
  const std::string root = sandbox.root();
  struct Case {
    const char* what;
    testsupport::PlantedJournal journal;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"a volume root as its operation's folder",
       [&] {
         testsupport::PlantedJournal journal = Base();
         journal.folder(u"Disk:").step({u"Z", C("outside/secret.txt")});
         return journal;
       }(),
       "it names " + root + "/ as a folder its operation may change, which is a volume root"},
      {"a journal of an earlier version, which names no folders", Base(u"PlexarJournal 1"),
       "it was written by an earlier version of this program, which did not record the folders "
       "its operation may change"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayAll();
    const std::string path = c.journal.writeIn(CZorbOperationJournal::Folder());
    const auto before = World();
    const CZorbOperationJournal::Recovery recovery = Recover();
    EXPECT_EQ(recovery.kept, 1) << Said();
    EXPECT_EQ(recovery.undone, 0) << Said();
    ExpectSame(before);
    EXPECT_TRUE(fs::exists(path));
    ASSERT_EQ(said.size(), 1u) << Said();
    EXPECT_NE(said[0].find(path), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(c.said), std::string::npos) << said[0];
    fs::remove(path);
  }
}

// Run as root with a user's home, the journals are what that user could
// have written: a journal, or its folder, that is not the effective user's
// own, or that is reached through a link or a folder of another user, is
// not read at all.
TEST_F(PlantedJournals, AJournalAnotherUserCouldHaveWrittenIsNotRead) {
  if (::geteuid() != 0) {
    std::printf("skipped: needs root to give a journal to another user\n");
    return;
  }
  constexpr uid_t kNobody = 65534;
  const std::string journals = CZorbOperationJournal::Folder();
  const std::string data = fs::path(journals).parent_path().string();  // Plexar WB5
  const std::string vesko = fs::path(data).parent_path().string();     // Vesko
  const std::string home = sandbox.posix(sandbox.homeRelative());
  struct Case {
    const char* what;
    std::function<void(const std::string& journal)> make;
    std::function<void(const std::string& journal)> undo;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"the journal is another user's",
       [&](const std::string& journal) {
         ASSERT_EQ(::chown(journal.c_str(), kNobody, kNobody), 0);
       },
       [&](const std::string& journal) { (void)::chown(journal.c_str(), 0, 0); },
       " is not read: it belongs to another user."},
      {"the journal is a link to one elsewhere",
       [&](const std::string& journal) {
         fs::rename(journal, sandbox.posix("outside/planted.journal"));
         fs::create_symlink(sandbox.posix("outside/planted.journal"), journal);
       },
       [&](const std::string& journal) { fs::remove(journal); }, " is not read: it is a link."},
      {"the journal folder is another user's",
       [&](const std::string&) { ASSERT_EQ(::chown(journals.c_str(), kNobody, kNobody), 0); },
       [&](const std::string&) { (void)::chown(journals.c_str(), 0, 0); },
       "the journals of interrupted operations in " + journals +
           " are not read: it belongs to another user."},
      {"a folder on the way is another user's",
       [&](const std::string&) { ASSERT_EQ(::chown(data.c_str(), kNobody, kNobody), 0); },
       [&](const std::string&) { (void)::chown(data.c_str(), 0, 0); },
       "are not read: it lies in " + data + ", which another user may change."},
      {"a folder on the way is a link",
       [&](const std::string&) {
         fs::rename(vesko, sandbox.posix("outside/Vesko"));
         fs::create_directory_symlink(sandbox.posix("outside/Vesko"), vesko);
       },
       [&](const std::string&) {
         fs::remove(vesko);
         fs::rename(sandbox.posix("outside/Vesko"), vesko);
       },
       "are not read: it lies in " + vesko + ", which is a link."},
      {"the home is another user's",
       [&](const std::string&) { ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0); },
       [&](const std::string&) { (void)::chown(home.c_str(), 0, 0); },
       "are not read: it lies in " + home + ", which another user may change."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayAll();
    const std::string path = Base().writeIn(journals);
    ASSERT_NO_FATAL_FAILURE(c.make(path));
    const auto before = World();
    const CZorbOperationJournal::Recovery recovery = Recover();
    EXPECT_EQ(recovery.undone, 0) << Said();
    ExpectSame(before);
    EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
    ASSERT_EQ(said.size(), 1u) << Said();
    EXPECT_NE(said[0].find(c.said), std::string::npos) << said[0];
    c.undo(path);
    fs::remove(path);
  }
}

// The program's own journals keep within those bounds: a step names the
// folders of its items before it, a saved copy or release outside the
// process's work folder is never recorded (the step does not go on), and
// what was recorded is undone by the next start.
TEST_F(OperationJournal, AStepIsRecordedOnlyWhereARecoveryWillActOnIt) {
  using Entry = CZorbOperationJournal::Entry;
  Lay();
  steptest::RemoveTree(sandbox, "other");
  steptest::RemoveTree(sandbox, "outside");
  sandbox.writeFile("outside/secret.txt", "not the operation's");
  sandbox.writeFile("other/made.txt", "made");
  const std::string outside = sandbox.posix("outside/secret.txt");
  std::string path;
  {
    CZorbOperationJournal journal(u"bounds");
    journal.MayChangeBelow(Colon(sandbox, "site"));
    const int steps[5] = {};
    ASSERT_TRUE(journal.Record(&steps[0], Entry().Discard(Colon(sandbox, "other/made.txt"))));
    EXPECT_FALSE(journal.Record(&steps[1], Entry().Release(Colon(sandbox, "outside"))));
    EXPECT_FALSE(journal.Record(&steps[2], Entry().PutBack(Colon(sandbox, "site/b.txt"),
                                                           Colon(sandbox, "outside/secret.txt"))));
    EXPECT_FALSE(journal.Record(&steps[3], Entry().Discard(CString(u"Disk:loose.txt"))));
    path = journal.Path();
  }
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto at = [&text](const std::string& line) { return text.find("\n" + line + "\t"); };
  // The folders: the one named at the start after the header, the other's
  // just before the entry that needs it, and nothing of the refused ones.
  ASSERT_NE(at("O\tDisk:site"), std::string::npos) << text;
  ASSERT_NE(at("O\tDisk:other"), std::string::npos) << text;
  EXPECT_LT(at("O\tDisk:site"), at("O\tDisk:other")) << text;
  EXPECT_LT(at("O\tDisk:other"), at("S\t1")) << text;
  EXPECT_EQ(text.find("outside"), std::string::npos) << text;
  EXPECT_EQ(text.find("loose"), std::string::npos) << text;

  EXPECT_EQ(Recover().undone, 1) << Said();
  EXPECT_FALSE(sandbox.exists("other/made.txt"));
  EXPECT_EQ(sandbox.readFile("outside/secret.txt"), "not the operation's");

  // The folders its owner works in follow the header, before any step.
  Lay();
  {
    CZorbInstallTransaction transaction;
    transaction.SetFolders([&] {
      return std::vector<CString>{Colon(sandbox, "site"), Colon(sandbox, "src"), CString(u"Disk:")};
    });
    CZorbInstallTransaction::Scope scope(transaction, u"test operation");
    ASSERT_EQ(transaction.Add(new CInstallDeleteFile(Colon(sandbox, "site/b.txt"))), 0);
    ASSERT_EQ(Journals().size(), 1u);
    std::ifstream in(CZorbOperationJournal::Folder() + "/" + Journals()[0], std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line.substr(0, line.rfind('\t')));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("PlexarJournal 3\t", 0), 0u) << lines[0];
    // A volume root is never one of them.
    EXPECT_EQ(lines[1], "O\tDisk:site");
    EXPECT_EQ(lines[2], "O\tDisk:src");
    EXPECT_EQ(lines[3].rfind("S\t1\tP\tDisk:site:b.txt\t", 0), 0u) << lines[3];
    (void)scope.Rollback(nullptr);
  }
}

// A journal's lines keep their bytes from one version to the next, so that
// one a crash left is read by the program that starts after: the separators
// escaped, text in UTF-8 (a surrogate without its pair as U+FFFD), names
// matched without regard to case, and lines longer than any buffer.
TEST_F(OperationJournal, ItsLinesKeepTheirBytes) {
  using Entry = CZorbOperationJournal::Entry;
  const std::u16string operation = u"install of caf\u00e9\t%.yxp";
  std::u16string longName = u"Disk:g:";
  std::string longBytes = "S\t4\tZ\tDisk:g:";
  for (int i = 0; i < 400; ++i) {
    longName += u"abc\u00e9\u4e2d%\t \U0001F600";
    longBytes += "abc\xc3\xa9\xe4\xb8\xad%25%09 \xf0\x9f\x98\x80";
  }
  longName += u"end";
  longBytes += "end\t119badb7\n";
  const char16_t lone[] = {u'D', u'i',   u's', u'k',   u':', u'g',  u':',
                           u'x', 0xD800, u'y', 0xDC00, u'z', 0xD83D};
  std::string path, text;
  {
    CZorbOperationJournal journal(operation);
    const int steps[4] = {};
    ASSERT_TRUE(journal.Record(&steps[0], Entry().Discard(CString(u"Disk:g:plain name.txt"))));
    const char16_t tail[] = {u'D', u'i', u's', u'k', u':', u'g', u':', u'w', 0xD83D};
    ASSERT_TRUE(journal.Record(
        &steps[1], Entry()
                       .Discard(CString(u"Disk:g:caf\u00e9 %25\t\r\n\u4e2d\U0001F600.txt"))
                       .Discard(CString(tail, static_cast<uint32_t>(std::size(tail))))));
    journal.MarkUndone(&steps[0]);
    ASSERT_TRUE(journal.Record(
        &steps[2],
        Entry()
            .RestoreFile(CString(u"Disk:\u00dcn\u00ef:a.txt"), CString(u"Disk:\u00fcN\u00cf:a.bak"))
            .RemoveFolders({CString(u"Disk:\u00fcn\u00ef:i:j"), CString(u"Disk:\u00dcN\u00ef:i")})
            .MakeFolder(CString(u"Disk:\u00dcn\u00ef:m"), 0750)));
    ASSERT_TRUE(journal.Record(
        &steps[1], Entry().Discard(CString(lone, static_cast<uint32_t>(std::size(lone))))));
    ASSERT_TRUE(journal.Record(&steps[3], Entry().Discard(CString(longName.c_str()))));
    ASSERT_TRUE(journal.MarkCommitted());
    path = journal.Path();
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    journal.Remove();
  }
  // The header names the process, which differs from run to run.
  testsupport::PlantedJournal header("1-0");
  header.line({u"PlexarJournal 3", testsupport::PlantedJournal::ToU16(std::to_string(::getpid())),
               operation});
  const std::string first = header.text().substr(header.text().find('\n') + 1);
  ASSERT_EQ(text.substr(0, first.size()), first);
  EXPECT_EQ(text.substr(first.size()),
            "O\tDisk:g\tcb9b168c\n"
            "S\t1\tZ\tDisk:g:plain name.txt\t2f95adc5\n"
            "S\t2\tZ\tDisk:g:caf\xc3\xa9 %2525%09%0D%0A\xe4\xb8\xad\xf0\x9f\x98\x80"
            ".txt\tZ\tDisk:g:w\xef\xbf\xbd\t5a1f9b6f\n"
            "U\t1\t152a8e3a\n"
            "O\tDisk:\xc3\x9cn\xc3\xaf\t96a5fa20\n"
            "S\t3\tF\tDisk:\xc3\x9cn\xc3\xaf:a.txt\tDisk:\xc3\xbcN\xc3\x8f:a.bak\tE\t2\t"
            "Disk:\xc3\xbcn\xc3\xaf:i:j\tDisk:\xc3\x9cN\xc3\xaf:i\tM\t750\tDisk:\xc3\x9cn\xc3\xaf"
            ":m\t8b023a09\n"
            "S\t2\tZ\tDisk:g:x\xef\xbf\xbdy\xef\xbf\xbdz\xef\xbf\xbd\t5f874026\n" +
                longBytes + "C\t3dd7ffa7\n");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
