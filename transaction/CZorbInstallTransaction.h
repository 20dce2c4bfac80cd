#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CString.h"
#include "foundation/CZorbTypedVector.h"
#include "platform/os/FileRef.h"
#include "transaction/CZorbExtensionInstallStep.h"
#include "transaction/StepFiles.h"

class CZorbOperationJournal;
class CZorbPlexarUI;

// The step list of one engine operation and the one place that ends it:
// on success every step is released and deleted; on failure every step is
// undone, released and deleted from the last to the first.
//
// Either end also removes what copies over existing files left aside
// (CZorbOS::RemoveCopyLeftovers).
//
// Creators, here and in other libraries, are handed GetSteps(): they append
// a step and run its Do at once, and never undo, release or delete it.
//
// An operation takes the transaction through a Scope. The first scope owns
// it; a scope taken while it is open (an operation run as part of another)
// joins it, and its Commit and Rollback leave the steps to the owner.
//
// The owner keeps the operation's journal (CZorbOperationJournal): the
// steps announce their undo in it before they change anything, a commit
// marks it and removes it last, a rollback marks each step undone.
class CZorbInstallTransaction {
 public:
  using StepVector = CZorbTypedVector<CZorbExtensionInstallStep*>;
  enum class Order { kFirstToLast, kLastToFirst };

  class Scope {
   public:
    // operation: what the journal calls the operation if the process ends
    // before it does ("install of …").
    explicit Scope(CZorbInstallTransaction& transaction, const std::u16string& operation = {});
    // An owner that neither committed nor rolled back rolls back.
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    bool IsOwner() const { return m_owner; }
    void Commit(Order order);
    // The number of steps whose undo failed (0 for a joined scope).
    int Rollback(CZorbPlexarUI* ui);

   private:
    // Names an operation looks up and does not find yet (most often the
    // ones it is about to make) cost one listing of their folder, not one
    // each.
    platform::NameLookupScope m_lookups;
    // The steps move files out of the operation's own unpacked folders in
    // the process's work folder: each is listed once, not looked at per
    // file.
    platform::MoveListingScope m_moves;
    // The temporary folder is looked up once, not for each file saved.
    stepfiles::TempFolderScope m_temporary;
    CZorbInstallTransaction& m_transaction;
    bool m_owner;
    bool m_finished = false;
  };

  CZorbInstallTransaction();
  // Steps still held are rolled back.
  ~CZorbInstallTransaction();
  CZorbInstallTransaction(const CZorbInstallTransaction&) = delete;
  CZorbInstallTransaction& operator=(const CZorbInstallTransaction&) = delete;

  // What is to be told about the operation once it stands (notices,
  // refreshes of a running host): run at once while no operation is open,
  // else after the owner's commit, in order; dropped by a rollback.
  void AfterCommit(std::function<void()> action);

  // The folders below which the operations of its owner work (hosts,
  // stores, data): asked when an operation's journal is made, so that a
  // recovery acts only there.
  void SetFolders(std::function<std::vector<CString>()> folders);

  StepVector& GetSteps() { return m_steps; }
  const StepVector& GetSteps() const { return m_steps; }
  // Appends the step and runs its Do; Do's result (-1 for null, which is
  // not appended). Once CancelRequested no step is added or run: -1, and
  // the step is deleted.
  int Add(CZorbExtensionInstallStep* step);

  // A person asked to stop (a signal, Ctrl-C): the running operation adds
  // no further step, so it fails and rolls back unless it has committed.
  // Any thread.
  static void RequestCancel();
  static void ClearCancel();
  // Requested, or a termination signal has arrived (before the thread that
  // handles it has asked).
  static bool CancelRequested();
  bool IsOpen() const { return m_open; }

  // Releases and deletes every step in the given order, then empties the
  // list.
  void Commit(Order order);
  // From the last step to the first, skipping null entries: Undo, then
  // Release, then delete. A step whose Undo fails is not released: it keeps
  // its saved copy, the failure is logged, and the person is told (through
  // ui, when given) what could not be restored and where its copy lies. The
  // rest of the steps are still undone. Returns the number of failed undos.
  int Rollback(CZorbPlexarUI* ui);

 private:
  void BeginJournal(const std::u16string& operation);
  void EndJournal();

  StepVector m_steps;
  bool m_open = false;
  // Whether a signal may wait blocked in the thread that adds the steps,
  // where only asking the system sees it; otherwise the handler has taken
  // it before the thread runs on, and its mark answers (learnt when an
  // operation opens; with none open, the system is asked).
  bool m_signalsMayWait = true;
  std::unique_ptr<CZorbOperationJournal> m_journal;
  std::vector<std::function<void()>> m_afterCommit;
  std::function<std::vector<CString>()> m_folders;
};
