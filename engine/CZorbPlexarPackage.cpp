// Package creation: a description and the files it lists become a KXP or
// YXP package, the phases run by Packaging.
#include "engine/CZorbPlexar.h"
#include "engine/Packaging.h"
#include "extension/CZorbExtension.h"
#include "foundation/CZorbOS.h"
#include "foundation/MessageIds.h"
#include "transaction/CZorbInstallTransaction.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/CZorbPlexarUI.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;

OperationResult CZorbPlexar::CreatePackage(const PackageRequest& request) {
  PackageRun run(request);
  Packaging packaging(*this, run);
  if (!packaging.Entry()) return OperationResult::kNotPackaged;
  // The description is rewritten and empty folders become placeholder
  // files while packing: the journal gives them back after a crash.
  // Whether a host runs is asked once in the operation.
  CZorbOS::RunningAnswerScope runningAnswers;
  CZorbInstallTransaction::Scope journal(
      m_transaction, CZorbOperationJournal::Label(u"packaging of", run.description));
  if (packaging.DescriptionPresent() && packaging.BackUp() && packaging.Load() &&
      packaging.Checks() && packaging.Sources() && packaging.Open() && packaging.Description() &&
      packaging.Files())
    packaging.Complete();
  packaging.DiscardTemporary();
  // Hiding shows the progress full: a failed packing has told why instead.
  if (run.progressShown && run.result == 0) m_pUI->HideProgress();
  packaging.RestoreDescription();
  // Everything the packing changed is back, or its copy kept beside the
  // program's data: the journal goes, and the copy of a description given
  // back only then, since until the commit a recovery may still need it.
  journal.Commit(CZorbInstallTransaction::Order::kFirstToLast);
  if (run.restored) (void)DiscardFile(run.backup);
  packaging.TellOutcome();
  return run.result == 0 ? OperationResult::kDone : OperationResult::kNotPackaged;
}

CString CZorbPlexar::VersionRefusal(const CZorbExtension& extension) {
  switch (extension.GetVersionGiven()) {
    case CZorbExtension::VersionGiven::kLacking:
      return Message(msg::kDescriptionLacks, Message(msg::kLacksVersion));
    case CZorbExtension::VersionGiven::kNotANumber:
      return Message(msg::kVersionNotANumber, CString(u"\"") + extension.m_versionText + u"\"");
    default:
      return CString();
  }
}
