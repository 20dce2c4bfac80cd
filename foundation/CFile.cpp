/*
 * Opens one fork of a file named by a colon path and reads or writes it through a CMacFileBuffer.
 * Open splits the path into a POSIX folder and name and resolves them through the reference cache.
 * With kCreate it first deletes any existing file and makes an empty one with m_type and
 * m_creator. It then builds the stream, whose open failure arrives as an exception. Read and Write
 * cut requests into int32 chunks for the stream, and Read never goes past the size limit set
 * before Open; every failure comes back as a status, a zero or a short count.
 */
#include "foundation/CFile.h"

#include <limits>
#include <optional>
#include <string>

#include "foundation/CZorbOSFileHelpers.h"
#include "foundation/FSRefCache.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/os/Catalog.h"
#include "platform/os/ColonPath.h"
#include "platform/os/Fork.h"
#include "platform/os/FourCharCode.h"
#include "platform/os/MacStatus.h"
#include "platform/widechar/WideChar.h"

using logging::Log;

namespace {

// Default Finder creator for files that Open creates; the constructor pairs it with kTextFileType.
constexpr uint32_t kCreatorTtxt = platform::fourCC("ttxt");

// Splits a colon path into the POSIX paths of its folder and its last name.
bool SplitPath(const char16_t* path, std::string& folder, std::string& name) {
  // A path with no POSIX form fails the split, and Open fails with it.
  const auto posix = platform::colonToPosix(std::u16string_view(path, platform::wcslen(path)));
  if (!posix) return false;
  std::string p = *posix;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Trailing slashes are gone by now, except for a path that is only "/"; a path with no slash, or
  // with nothing after the last one, has no name and is refused.
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos || slash + 1 >= p.size()) return false;
  // Example: "/Users/ann/" trims to "/Users/ann", giving folder "/Users" and name "ann"; "/x"
  // gives folder "/".
  folder = slash == 0 ? std::string("/") : p.substr(0, slash);
  name = p.substr(slash + 1);
  return true;
}

}  // namespace

CFile::CFile() : m_creator(kCreatorTtxt), m_type(platform::kTextFileType) {}

CFile::~CFile() {
  Close();
}

bool CFile::Open(const char16_t* path, unsigned int flags, bool raw) {
  // A second Open on a file that is still open is refused; Close must come first.
  if (!path || m_fileBuffer) return false;
  m_refusedSize = -1;
  // kReadBuffered is plain reading, so it takes the same flags == 0 path.
  if (flags == kReadBuffered) flags = 0;
  std::string folderPath, posixName;
  if (!SplitPath(path, folderPath, posixName)) return false;

  // A new file gets at most the first 255 units of the name.
  platform::HFSUniStr255 hfsName;
  std::string newName;
  // The name must survive the trip to the HFS form and back; newName, the round-tripped name, is
  // the one that creation uses.
  if (!platform::posixNameToHfs(posixName, hfsName) || !platform::hfsNameToPosix(hfsName, newName))
    return false;

  platform::FSRef folder;
  platform::FSRef file;
  if (flags == 0) {
    // Reading needs no reference to the folder: the whole path is looked up
    // at once, every name on the way as the folder's own look-up finds it.
    const CString colon(path);
    // A path ending in ':' is looked up by the POSIX folder and name that SplitPath rebuilt, the
    // rest by the colon text as given.
    const bool plain = colon.GetLength() > 0 && colon.GetAt(colon.GetLength() - 1) != u':';
    if (!(plain ? GetFSRefCached(colon, file)
                : GetFSRefCached(platform::joinPath(folderPath, posixName), file)))
      return false;
  } else if (!GetFSRefCached(folderPath, folder)) {
    return false;
  }
  // When reading, the file reference was already found above; writers look the name up inside the
  // resolved folder.
  const bool exists =
      flags == 0 || GetFSRefCached(platform::joinPath(folder.path, posixName), file);

  if (flags & kCreate) {
    // An existing file that cannot be deleted stops the create, so an old file is never silently
    // kept.
    if (exists && platform::deleteObject(file) != platform::noErr) return false;
    uint8_t info[platform::kFinderInfoSize] = {};
    platform::setFinderInfoType(info, m_type);
    platform::setFinderInfoCreator(info, m_creator);
    if (platform::createFile(folder, newName, info, file) != platform::noErr) return false;
  }

  // Only an access value of exactly kWriteAccess writes; any other value in the low two bits opens
  // for reading.
  const bool write = (flags & kAccessMask) == kWriteAccess;
  platform::HFSUniStr255 forkName;
  if (GetForkName(forkName) != platform::noErr) return false;
  try {
    // The stream throws its status when the fork cannot be opened, and that exception is turned
    // into false here.
    m_fileBuffer = new CMacFileBuffer(file, forkName, write, raw);
  } catch (...) {
    m_fileBuffer = nullptr;
    return false;
  }
  if (m_sizeLimit > 0) {
    // The length of what was opened, not of what a look-up found before.
    int64_t length = 0;
    // Example: limit 100 and an opened length of 150 give RefusedSize 150, a closed file and
    // false; a length that cannot be read is refused too.
    if (m_fileBuffer->GetEof(length) != platform::noErr || length > m_sizeLimit) {
      m_refusedSize = length;
      Close();
      return false;
    }
  }
  return true;
}

void CFile::Close() {
  // Deleting the buffer flushes its stream; on a closed file this deletes null and does nothing.
  delete m_fileBuffer;
  m_fileBuffer = nullptr;
}

void CFile::Remove(const char16_t* path) {
  if (!path) return;
  platform::FSRef ref;
  // A path that does not resolve is skipped silently; only a failed delete is logged.
  if (!GetFSRefCached(CString(path), ref)) return;
  if (const int32_t status = platform::deleteObject(ref)) {
    CString message;
    message.Format(u"Removing %ls failed : %d", path, status);
    Log(Logger::kDebug, ToU16(message), __LINE__);
  }
}

int CFile::Write(const void* buf, unsigned int n) {
  if (n == 0) return 0;
  // A zero-byte write succeeds even on a closed file; any other write needs an open stream.
  if (!m_fileBuffer) return platform::rfNumErr;
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    // The stream takes int32 counts, so 3,000,000,000 bytes go as 2,147,483,647 and then
    // 852,516,353.
    const int32_t chunk =
        static_cast<int32_t>(n > static_cast<unsigned int>(std::numeric_limits<int32_t>::max())
                                 ? std::numeric_limits<int32_t>::max()
                                 : n);
    if (int32_t status = m_fileBuffer->Write(p, chunk)) return status;
    p += chunk;
    n -= static_cast<unsigned int>(chunk);
  }
  return 0;
}

unsigned int CFile::Read(void* buf, unsigned int n) {
  if (n == 0 || !m_fileBuffer) return 0;
  if (m_sizeLimit > 0) {
    const int64_t position = GetPosition();
    if (position >= m_sizeLimit) return 0;
    // Example: limit 100, position 90 and n 50 shrink the request to 10 bytes.
    if (static_cast<uint64_t>(n) > static_cast<uint64_t>(m_sizeLimit - position))
      n = static_cast<unsigned int>(m_sizeLimit - position);
  }
  char* p = static_cast<char*>(buf);
  unsigned int total = 0;
  while (n > 0) {
    const int32_t chunk =
        static_cast<int32_t>(n > static_cast<unsigned int>(std::numeric_limits<int32_t>::max())
                                 ? std::numeric_limits<int32_t>::max()
                                 : n);
    int32_t got = 0;
    const int32_t status = m_fileBuffer->Read(p + total, chunk, &got);
    // Only the bytes the stream reports are counted; a negative count adds nothing.
    if (got < 0) got = 0;
    total += static_cast<unsigned int>(got);
    n -= static_cast<unsigned int>(got);
    // An error or a short chunk ends the loop, and the bytes already delivered still count in the
    // result.
    if (status != platform::noErr || got < chunk) break;
  }
  return total;
}

int64_t CFile::GetPosition() const {
  int64_t pos = 0;
  // A closed file and a failed query both report 0, the same as the start of the file.
  if (!m_fileBuffer || m_fileBuffer->GetPosition(pos) != platform::noErr) return 0;
  return pos;
}

int64_t CFile::GetLength() const {
  int64_t size = 0;
  if (!m_fileBuffer || m_fileBuffer->GetEof(size) != platform::noErr) return 0;
  return size;
}

int32_t CFile::GetForkName(platform::HFSUniStr255& name) {
  name = platform::dataForkName();
  return platform::noErr;
}

int64_t CFile::Seek(int64_t offset, unsigned int origin) {
  if (!m_fileBuffer) return 0;
  int64_t base = 0;
  int32_t status = platform::noErr;
  // Any other origin, kFromStart included, measures from 0.
  if (origin == kFromEnd)
    status = m_fileBuffer->GetEof(base);
  else if (origin == kFromCurrent)
    status = m_fileBuffer->GetPosition(base);
  // Without its base, or before the start, the position stays where it is;
  // the caller sees that in the result.
  if (status == platform::noErr) (void)m_fileBuffer->SetPosition(base + offset);
  // The returned position is read back from the stream, so a move that was refused shows as the
  // old position.
  return GetPosition();
}
