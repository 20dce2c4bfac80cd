#include "transaction/CZorbInstallTransaction.h"

#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "platform/os/ColonPath.h"
#include "platform/os/TemporaryRoot.h"
#include "platform/os/TerminationSignals.h"
#include "platform/os/Utf.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/CZorbPlexarUI.h"
#include "transaction/StepFiles.h"

namespace {

// A person looks for the copy in a file manager: the POSIX form when there
// is one.
CString Shown(const CString& path) {
  const std::optional<std::string> posix = platform::colonToPosix(ToU16(path));
  if (!posix) return path;
  const std::optional<std::u16string> shown = platform::utf8ToUtf16(*posix);
  return shown ? CString(shown->c_str(), static_cast<uint32_t>(shown->size())) : path;
}

}  // namespace

CZorbInstallTransaction::Scope::Scope(CZorbInstallTransaction& transaction,
                                      const std::u16string& operation)
    : m_moves(platform::TemporaryRoot::heldWorkFolder()),
      m_transaction(transaction),
      m_owner(!transaction.m_open) {
  if (!m_owner) return;
  m_transaction.m_open = true;
  m_transaction.m_signalsMayWait = platform::TerminationSignals::blockedHere();
  m_transaction.BeginJournal(operation.empty() ? std::u16string(u"operation") : operation);
}

CZorbInstallTransaction::Scope::~Scope() {
  if (m_owner && !m_finished) Rollback(nullptr);
}

void CZorbInstallTransaction::Scope::Commit(Order order) {
  if (!m_owner || m_finished) return;
  m_finished = true;
  m_transaction.Commit(order);
  m_transaction.m_open = false;
  m_transaction.m_signalsMayWait = true;
  m_transaction.EndJournal();
  std::vector<std::function<void()>> waiting;
  waiting.swap(m_transaction.m_afterCommit);
  for (const std::function<void()>& action : waiting) action();
}

int CZorbInstallTransaction::Scope::Rollback(CZorbPlexarUI* ui) {
  if (!m_owner || m_finished) return 0;
  m_finished = true;
  const int failed = m_transaction.Rollback(ui);
  m_transaction.m_open = false;
  m_transaction.m_signalsMayWait = true;
  m_transaction.EndJournal();
  return failed;
}

CZorbInstallTransaction::CZorbInstallTransaction() = default;

CZorbInstallTransaction::~CZorbInstallTransaction() {
  if (!m_steps.empty()) Rollback(nullptr);
  EndJournal();
}

void CZorbInstallTransaction::SetFolders(std::function<std::vector<CString>()> folders) {
  m_folders = std::move(folders);
}

void CZorbInstallTransaction::BeginJournal(const std::u16string& operation) {
  m_journal = std::make_unique<CZorbOperationJournal>(operation);
  m_journal->SetFolderSource(m_folders);
  CZorbOperationJournal::SetCurrent(m_journal.get());
}

void CZorbInstallTransaction::EndJournal() {
  if (!m_journal) return;
  // Whatever happened, this process's part is over: the file goes only
  // where Commit or Rollback removed it.
  if (CZorbOperationJournal::Current() == m_journal.get())
    CZorbOperationJournal::SetCurrent(nullptr);
  m_journal.reset();
}

namespace {

std::atomic<bool> g_cancelRequested{false};

}  // namespace

void CZorbInstallTransaction::RequestCancel() {
  g_cancelRequested = true;
}

void CZorbInstallTransaction::ClearCancel() {
  g_cancelRequested = false;
}

bool CZorbInstallTransaction::CancelRequested() {
  // A signal counts from the moment it arrives, before the thread that
  // handles it has asked for the cancel.
  return g_cancelRequested || platform::TerminationSignals::arrived();
}

int CZorbInstallTransaction::Add(CZorbExtensionInstallStep* step) {
  if (step == nullptr) return -1;
  // Cancelled: no further change starts, and the operation rolls back. A
  // signal counts here too before its thread has asked for the cancel, or
  // the operation could reach its commit meanwhile.
  // Asking the system costs a call per step: only where a signal can wait
  // unseen by the handler.
  const bool signalled = m_signalsMayWait ? platform::TerminationSignals::arrived()
                                          : platform::TerminationSignals::received();
  if (g_cancelRequested || signalled) {
    Logger::write(Logger::kError, std::string("The operation was cancelled"), __FILE__, __LINE__);
    delete step;
    return -1;
  }
  m_steps.push_back(step);
  return step->Do();
}

void CZorbInstallTransaction::Commit(Order order) {
  // Steps appended while releasing (none are expected) are left for later.
  StepVector steps;
  steps.swap(m_steps);
  // The commit point. Without a mark the journal goes first: the releases
  // below drop the saved copies an undo would need.
  if (m_journal && !m_journal->MarkCommitted()) m_journal->Remove();
  auto finish = [](CZorbExtensionInstallStep* step) {
    if (step == nullptr) return;
    step->Release();
    delete step;
  };
  if (order == Order::kFirstToLast) {
    for (CZorbExtensionInstallStep* step : steps) finish(step);
  } else {
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) finish(*it);
  }
  // Old bytes that a copy could not remove at once go with the operation.
  (void)CZorbOS::RemoveCopyLeftovers();
  if (m_journal) m_journal->Remove();
}

void CZorbInstallTransaction::AfterCommit(std::function<void()> action) {
  if (!action) return;
  if (m_open)
    m_afterCommit.push_back(std::move(action));
  else
    action();
}

int CZorbInstallTransaction::Rollback(CZorbPlexarUI* ui) {
  // Nothing of the operation stands: nobody is told of it.
  m_afterCommit.clear();
  StepVector steps;
  steps.swap(m_steps);
  int failed = 0;
  CString notice;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    CZorbExtensionInstallStep* step = *it;
    if (step == nullptr) continue;
    if (step->Undo() == 0) {
      // Undone for good: a recovery after a crash from here on skips it.
      if (m_journal) m_journal->MarkUndone(step);
      step->Release();
      delete step;
      continue;
    }
    ++failed;
    CString item, backup;
    if (step->GetRestoreInfo(item, backup)) {
      // The folder of saved copies goes with the journal: the copy, perhaps
      // the only one left, goes where it stays.
      backup = stepfiles::KeepSavedCopy(item, backup);
      Logger::write(
          Logger::kError,
          u"Undo failed: " + ToU16(item) + u" was not restored; its copy stays at " + ToU16(backup),
          __FILE__, __LINE__);
      CString format, line;
      if (format.LoadString(msg::kNotRestored))
        line.Format(platform::RuntimeFormat(format.Get()), Shown(item), Shown(backup));
      else
        line = Shown(item) + u" <- " + Shown(backup);
      if (notice.GetLength() > 0) notice += u'\r';
      notice += line;
    } else {
      Logger::write(Logger::kError, u"An install step could not be undone.", __FILE__, __LINE__);
    }
    // Not released: whatever it saved stays where the notice says.
    delete step;
  }
  // A journal that could not be written stopped the operation: the person
  // learns that, unless told already.
  const CString journalFailure = m_journal ? m_journal->TakeFailureMessage() : CString();
  // The rollback is over: the journal's story ends here.
  if (m_journal) m_journal->Remove();
  if (ui != nullptr && journalFailure.GetLength() > 0)
    ui->MessageBox(journalFailure, CZorbPlexarUI::kNotice, true);
  if (ui != nullptr && notice.GetLength() > 0) ui->MessageBox(notice, CZorbPlexarUI::kNotice, true);
  (void)CZorbOS::RemoveCopyLeftovers();
  return failed;
}
