/*
 * Copies a font file to its destination only when nothing stands there, noting in the journal how
 * to undo the copy before making it. Do looks at the destination once; an existing item makes Do
 * succeed without touching it. Undo then does nothing, and otherwise discards the copy and the
 * folders made for it.
 */
#include "transaction/CInstallAddFontResource.h"

#include "foundation/CZorbOS.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;

CInstallAddFontResource::CInstallAddFontResource(const char16_t* source,
                                                 const char16_t* destination)
    : m_source(source), m_destination(destination) {}

CInstallAddFontResource::~CInstallAddFontResource() = default;

int CInstallAddFontResource::Do() {
  if (!m_checked) {
    const Kind kind = KindOf(m_destination);
    // An unreadable destination fails before m_checked is set, so a retried Do looks again.
    if (kind == Kind::kUnknown) return -1;
    m_existed = kind != Kind::kNothing;
    if (!m_existed) m_createdFolders = MissingFolders(m_destination);
    m_checked = true;
  }
  if (m_existed) return 0;
  if (!CZorbOperationJournal::Note(
          this,
          CZorbOperationJournal::Entry().Discard(m_destination).RemoveFolders(m_createdFolders)))
    return -1;
  // Set before the copy so that Undo also discards a failed or partial copy.
  m_copyTried = true;
  return CZorbOS::CopyFile(m_source, m_destination) ? 0 : -1;
}

int CInstallAddFontResource::Undo() {
  if (!m_copyTried) return 0;
  if (!DiscardFile(m_destination))
    LogStepError(u"Cannot remove the font copied to ", m_destination, __FILE__, __LINE__);
  RemoveCreatedFolders(m_createdFolders);
  m_copyTried = false;
  return 0;
}
