#include "foundation/FSRefCopyFile.h"

#include <cerrno>
#include <memory>
#include <mutex>

#include "foundation/CString.h"
#include "foundation/CZorbOSFileHelpers.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/os/AppleDouble.h"
#include "platform/os/Catalog.h"
#include "platform/os/FileCopy.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Fork.h"
#include "platform/os/HeldFolder.h"
#include "platform/os/MacStatus.h"

using logging::Log;

namespace {

constexpr uint32_t kCopyBufferSize = 131072;
constexpr uint32_t kCopyBlock = 4096;
// Read and written by its owner alone.
constexpr mode_t kPrivateFileMode = 0600;

// A drop box: the user may make changes there but sees neither its folders
// nor its files.
constexpr uint8_t kAccessBits =
    platform::kNoSeeFolders | platform::kNoSeeFiles | platform::kNoMakeChanges;
constexpr uint8_t kDropBoxAccess = platform::kNoSeeFolders | platform::kNoSeeFiles;

// One buffer serves every copy; the lock keeps two copies from sharing it.
uint8_t gCopyFileBuffer[kCopyBufferSize];
std::mutex gCopyFileBufferLock;

// The settable attributes of source onto dest; with owner, that one's
// owner and group in place of source's.
int32_t CopyAttributes(const platform::FSRef& source, const platform::FSRef& dest, bool copyLockBit,
                       const platform::CatalogInfo* owner) {
  platform::CatalogInfo info;
  if (int32_t status = platform::getCatalogInfo(source, info)) return status;
  if (owner != nullptr) {
    info.uid = owner->uid;
    info.gid = owner->gid;
  }
  platform::setFinderInfoFlags(
      info.finderInfo, platform::finderInfoFlags(info.finderInfo) & ~platform::kFinderFlagInited);
  if (!copyLockBit) {
    info.nodeFlags &= ~platform::kNodeLocked;
    info.mode |= platform::kModeOwnerWrite;
  }
  return platform::setCatalogInfo(dest, platform::kCatSettable, info);
}

// Makes the new file in folder, another user's, for the folder's owner
// (see makesForOtherUser): mode 0600 and that owner before it is handed
// out open for writing, and so its sidecar where withRsrc; removed again
// where it can't be given or a name is taken.
int32_t CreateForFolderOwner(const platform::FSRef& folder, const platform::CatalogInfo& info,
                             const std::string& name, bool withRsrc,
                             std::unique_ptr<platform::Fork>& fork,
                             std::unique_ptr<platform::Fork>& rsrcFork, platform::FSRef& created) {
  using namespace platform;
  HeldFolder held;
  if (const int err = HeldFolder::open(folder.path, held)) return macStatusFromErrno(err);
  if (int32_t status = Fork::createNew(held.fd(), folder.path, name, fork, kPrivateFileMode))
    return status;
  const std::string path = joinPath(folder.path, name);
  int32_t status =
      macStatusFromErrno(fileSystem().setFileOwner(fork->dataDescriptor(), info.uid, info.gid));
  if (status == noErr && withRsrc)
    status = Fork::createNewSidecar(held.fd(), folder.path, name, info.uid, info.gid, rsrcFork,
                                    kPrivateFileMode);
  if (status == noErr) status = makeRef(path, created);
  if (status != noErr) {
    fork.reset();
    // Only what was made here goes: a namesake of the sidecar stays.
    if (rsrcFork) {
      rsrcFork.reset();
      (void)fileSystem().unlink(sidecarPath(path));
    }
    (void)fileSystem().unlink(path);
  }
  return status;
}

}  // namespace

uint64_t FSCopyBlocksNeeded(uint64_t size, uint64_t blockSize, uint64_t clumpBytes) {
  if (blockSize == 0) return 0;
  uint64_t blocks = size / blockSize + (size % blockSize ? 1 : 0);
  // A clump smaller than a block would count as no block at all.
  uint64_t clumpBlocks = clumpBytes / blockSize;
  if (clumpBlocks == 0) clumpBlocks = 1;
  const uint64_t clumps = blocks / clumpBlocks + (blocks % clumpBlocks ? 1 : 0);
  return clumps * clumpBlocks;
}

int32_t FSCopyFork(platform::Fork& sourceFork, platform::Fork& destFork, void* buffer,
                   uint32_t bufferSize) {
  if (!buffer || bufferSize == 0) return platform::paramErr;
  int64_t size = 0;
  if (int32_t status = sourceFork.getSize(size)) return status;
  if (int32_t status = destFork.setSize(size)) return status;
  if (int32_t status = sourceFork.setPosition(0)) return status;
  if (int32_t status = destFork.setPosition(0)) return status;
  // Whole blocks, once the buffer holds at least one.
  if (bufferSize >= kCopyBlock && bufferSize % kCopyBlock != 0)
    bufferSize -= bufferSize % kCopyBlock;

  // The source stays in the cache: dropping it costs a call per read, and
  // the next step often reads it again.
  for (;;) {
    uint32_t got = 0;
    const int32_t readStatus = sourceFork.read(buffer, bufferSize, got);
    if (got > 0) {
      if (int32_t writeStatus = destFork.write(buffer, got)) return writeStatus;
    }
    if (readStatus == platform::eofErr) return platform::noErr;
    if (readStatus) return readStatus;
  }
}

int32_t FSCopyFileMgrAttributes(const platform::FSRef& source, const platform::FSRef& dest,
                                bool copyLockBit) {
  return CopyAttributes(source, dest, copyLockBit, nullptr);
}

int32_t FSRefCopyFile(const platform::FSRef& source, const platform::FSRef& destFolder,
                      const platform::HFSUniStr255& newName) {
  using namespace platform;

  CatalogInfo sourceInfo;
  if (int32_t status = getCatalogInfo(source, sourceInfo)) return status;
  const uint64_t rsrcSize = sourceInfo.rsrcLogicalSize;

  CatalogInfo folderInfo;
  if (int32_t status = getCatalogInfo(destFolder, folderInfo)) return status;
  if (!(folderInfo.nodeFlags & kNodeIsDirectory)) return dirNFErr;
  uint8_t privileges = 0;
  if (int32_t status = getUserPrivileges(destFolder, privileges)) return status;
  const bool dropBox = (privileges & kAccessBits) == kDropBoxAccess;

  std::string name;
  if (!hfsNameToPosix(newName, name)) return bdNamErr;

  std::lock_guard<std::mutex> lock(gCopyFileBufferLock);
  // What is measured, checked for room and copied is what this one
  // descriptor reads: a file swapped meanwhile is not the one copied.
  std::unique_ptr<Fork> sourceData;
  if (int32_t status = Fork::open(source, Fork::Kind::Data, false, sourceData)) return status;
  CopySize dataSize;
  if (const int error = measureForCopy(sourceData->dataDescriptor(), dataSize); error != 0)
    return macStatusFromErrno(error);
  // Room on the destination volume for the data the copy writes: a sparse
  // file's holes take none.
  if (const int error = roomForCopy(dataSize, destFolder.path, rsrcSize); error != 0)
    return macStatusFromErrno(error);

  FSRef created;
  std::unique_ptr<Fork> newData, newRsrc, sourceRsrc;
  // A copy root makes in another user's folders is theirs from the start:
  // made through the folder held open, readable by nobody else, given to
  // the folder's owner before a byte is written, and written through that
  // one descriptor, whatever comes to stand at its name meanwhile.
  const bool forOtherUser = makesForOtherUser(destFolder.path);
  if (forOtherUser) {
    if (int32_t status = CreateForFolderOwner(destFolder, folderInfo, name, rsrcSize > 0, newData,
                                              newRsrc, created))
      return status;
  } else if (int32_t status = createFile(destFolder, name, nullptr, created)) {
    return status;
  }

  auto step = [&]() -> int32_t {
    if (dropBox && !forOtherUser) {
      if (int32_t status = FSCopyFileMgrAttributes(source, created, false)) return status;
    }
    if (dataSize.length > 0 && !newData) {
      if (int32_t status = Fork::open(created, Fork::Kind::Data, true, newData)) return status;
    }
    if (rsrcSize > 0 && !newRsrc) {
      if (int32_t status = Fork::open(created, Fork::Kind::Resource, true, newRsrc)) return status;
    }
    if (dataSize.length > 0) {
      if (const int error =
              copyKeepingHoles(sourceData->dataDescriptor(), newData->dataDescriptor(), dataSize);
          error != 0) {
        noteWriteError(error);
        return macStatusFromErrno(error);
      }
    }
    if (newData) {
      if (int32_t status = newData->close()) return status;
    }
    sourceData.reset();
    if (rsrcSize > 0) {
      if (int32_t status = Fork::open(source, Fork::Kind::Resource, false, sourceRsrc))
        return status;
      if (int32_t status = FSCopyFork(*sourceRsrc, *newRsrc, gCopyFileBuffer, kCopyBufferSize))
        return status;
      if (int32_t status = newRsrc->close()) return status;
      sourceRsrc.reset();
    }
    return noErr;
  };

  if (int32_t status = step()) {
    // Close whatever is open, then remove the partial copy with its sidecar.
    sourceData.reset();
    sourceRsrc.reset();
    newData.reset();
    newRsrc.reset();
    // The copy's own failure is what the caller must hear; a partial copy
    // that cannot be removed is only logged.
    if (const int32_t removed = deleteObject(created)) {
      CString message;
      message.Format(u"A partial copy stays at %ls : %d", zorbos::PosixToColon(created.path).Get(),
                     removed);
      Log(Logger::kDebug, ToU16(message), __LINE__);
    }
    return status;
  }

  // The copy stands even when some attribute cannot be set; one made for
  // another user stays the folder owner's.
  (void)CopyAttributes(source, created, true, forOtherUser ? &folderInfo : nullptr);
  return noErr;
}
