/*
 * Picks the stream for an opened fork, CRawFile only for a read-only raw data fork and
 * CBufferedFile otherwise, and owns it until destruction.
 */
#include "foundation/CMacFileBuffer.h"

#include "foundation/CBufferedFile.h"
#include "foundation/CRawFile.h"

CMacFileBuffer::CMacFileBuffer(const platform::FSRef& file, const platform::HFSUniStr255& forkName,
                               bool write, bool raw) {
  if (raw && !write && platform::isDataForkName(forkName))
    m_file = new CRawFile(file, forkName, false);
  else
    m_file = new CBufferedFile(file, forkName, write);
}

CMacFileBuffer::~CMacFileBuffer() {
  delete m_file;
  m_file = nullptr;
}
