#include "engine/CInstallDisableExtension.h"

#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "foundation/Logger.h"

CInstallDisableExtension::CInstallDisableExtension(CZorbPlexar* engine, const CZorbProduct* product,
                                                   CZorbExtension* extension, int timeOut)
    : m_engine(engine), m_product(product), m_extension(extension), m_timeOut(timeOut) {}

CInstallDisableExtension::~CInstallDisableExtension() = default;

int CInstallDisableExtension::Do() {
  if (m_engine == nullptr || m_product == nullptr || m_extension == nullptr) return -1;
  if (m_done) return 0;
  // Outside an operation the disable would own the list this step is in,
  // and its commit would delete the step while it runs.
  if (!m_engine->GetTransaction().IsOpen()) {
    Logger::write(Logger::kError, u"A disable step runs only inside an operation", __FILE__,
                  __LINE__);
    return -1;
  }
  m_saved.emplace(*m_extension);
  const int result =
      m_engine->DisableExtension(m_product, m_extension, DisableRequest{.timeOut = m_timeOut});
  m_done = result == 0;
  return result;
}

int CInstallDisableExtension::Undo() {
  if (m_engine == nullptr || m_product == nullptr || m_extension == nullptr) return -1;
  // A failed disable rolled itself back and changed nothing in memory.
  if (!m_done) return 0;
  m_done = false;
  // The owner's rollback restores the files; the list entry gets its state.
  if (m_saved) m_saved->GiveBack(*m_extension);
  return 0;
}
