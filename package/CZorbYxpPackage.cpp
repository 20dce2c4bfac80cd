#include "package/CZorbYxpPackage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string_view>

#include "foundation/CZorbOS.h"
#include "foundation/CZorbPath.h"
#include "foundation/FSRefCache.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "package/CZorbZipDirectory.h"
#include "platform/os/Catalog.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileRef.h"
#include "platform/os/FileSystem.h"
#include "platform/os/MacStatus.h"
#include "platform/os/Process.h"
#include "platform/os/Utf.h"

#include "foundation/AppGlobals.h"

using logging::Log;

namespace {

constexpr char16_t kZipName[] = u"plexo_raw.zip";
constexpr char16_t kStagingSuffix[] = u"_PACKAGE";
constexpr char16_t kUnpackSuffix[] = u"_UNPACK";
// The unpacker's exit code for a disk that was full while it wrote.
constexpr int kUnzipDiskFull = 50;
// The entry that marks the kind of package, first in the archive and
// stored so that its bytes can be read where they lie.
constexpr char kMimetypeEntry[] = "mimetype";
constexpr uint16_t kStoredMethod = 0;

// Appends a value in the archive's byte order (least significant first).
void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// An archive of the one stored "mimetype" entry, laid out as the zip
// program lays it out with -X -0 (no extra fields, made on Unix by zip 3.0,
// mode 0644, dated now), for the zip program to add the rest to. Made
// here, it spares a run of the zip program for 25 bytes.
std::string MimetypeArchive(const std::string& mimeType, time_t now) {
  struct tm local {};
  ::localtime_r(&now, &local);
  const int year = std::clamp(local.tm_year + 1900, 1980, 2107);
  const uint32_t dosTime =
      static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  const uint32_t dosDate =
      static_cast<uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  const uint32_t crc = static_cast<uint32_t>(::crc32(
      0L, reinterpret_cast<const Bytef*>(mimeType.data()), static_cast<uInt>(mimeType.size())));
  const auto size = static_cast<uint32_t>(mimeType.size());
  const auto nameLength = static_cast<uint32_t>(sizeof kMimetypeEntry - 1);
  // The fields from the version needed to the name's length, the same in
  // both headers.
  std::string common;
  PutLe(common, 10, 2);  // version needed: 1.0, a stored entry
  PutLe(common, 0, 2);   // flags
  PutLe(common, kStoredMethod, 2);
  PutLe(common, dosTime, 2);
  PutLe(common, dosDate, 2);
  PutLe(common, crc, 4);
  PutLe(common, size, 4);
  PutLe(common, size, 4);
  PutLe(common, nameLength, 2);
  PutLe(common, 0, 2);  // extra field
  std::string out;
  PutLe(out, 0x04034b50, 4);
  out += common;
  out += kMimetypeEntry;
  out += mimeType;
  const auto directoryOffset = static_cast<uint32_t>(out.size());
  PutLe(out, 0x02014b50, 4);
  PutLe(out, 0x031e, 2);  // made by: Unix, zip 3.0
  out += common;
  PutLe(out, 0, 2);               // comment
  PutLe(out, 0, 2);               // disk
  PutLe(out, 0, 2);               // internal attributes
  PutLe(out, 0100644u << 16, 4);  // external attributes: the Unix mode
  PutLe(out, 0, 4);               // offset of the local header
  out += kMimetypeEntry;
  const auto directorySize = static_cast<uint32_t>(out.size()) - directoryOffset;
  PutLe(out, 0x06054b50, 4);
  PutLe(out, 0, 2);  // this disk
  PutLe(out, 0, 2);  // the directory's disk
  PutLe(out, 1, 2);
  PutLe(out, 1, 2);
  PutLe(out, directorySize, 4);
  PutLe(out, directoryOffset, 4);
  PutLe(out, 0, 2);  // comment
  return out;
}

std::optional<std::string> Posix(const CString& colon) {
  return platform::colonToPosix(std::u16string_view(colon.Get(), colon.GetLength()));
}

// What tells a file's bytes apart over time: a write changes its size or
// its change time, which nobody can set back.
struct FileIdentity {
  dev_t device = 0;
  ino_t node = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileIdentity& other) const {
    return device == other.device && node == other.node && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// The zip-tool mark of the archive last checked for an unpack, so that the
// checks that follow in the same install do not read its directory again;
// it answers only for the same file with the same bytes.
struct CheckedMark {
  std::mutex lock;
  std::string path;
  FileIdentity identity;
  std::string mark;
};

CheckedMark& LastCheckedMark() {
  static CheckedMark checked;
  return checked;
}

int32_t Length(const char16_t* text) {
  int32_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

void CopyText(char16_t* out, const CString& text) {
  const int32_t n = std::min(text.GetLength(), CZorbPackage::kMaxPath);
  for (int32_t i = 0; i < n; ++i) out[i] = text.GetAt(i);
  out[n] = 0;
}

// The folder the programs live in, as it stands when they run.
std::string ToolFolder() {
  return gAppPath;
}

// Deletes a tree whatever its names: a tool may write names that are not
// UTF-8, which the program's own listing (and so its deletion) cannot see.
int RemoveTree(const std::string& path) {
  platform::IFileSystem& fs = platform::fileSystem();
  const int err = fs.unlink(path);
  if (err == 0 || err == ENOENT) return 0;
  if (err != EISDIR) return err;
  std::vector<platform::RawDirEntry> entries;
  if (const int listed = fs.listDirectory(path, entries)) return listed;
  for (const platform::RawDirEntry& entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;
    if (const int removed = RemoveTree(path + "/" + entry.name)) return removed;
  }
  return fs.rmdir(path);
}

uint32_t GetLe(const unsigned char* p, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

bool ReadAt(platform::IFileSystem& fs, int fd, void* buffer, size_t size, off_t offset) {
  size_t total = 0;
  while (total < size) {
    size_t got = 0;
    if (fs.read(fd, static_cast<char*>(buffer) + total, size - total,
                offset + static_cast<off_t>(total), got) != 0 ||
        got == 0)
      return false;
    total += got;
  }
  return true;
}

// The general-purpose flag that says an entry's name is UTF-8.
constexpr uint16_t kUtf8NameFlag = 0x0800;

// Where the flags of an archive's names beyond ASCII are to be marked
// UTF-8: the offsets of the flag fields of their central and local headers.
// False when the archive cannot be read as one.
bool UnmarkedUtf8Names(platform::IFileSystem& fs, int fd, std::vector<uint64_t>& fields) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return false;
  const auto length = static_cast<uint64_t>(info.st_size);
  // The end record lies in the last 64 KiB and 22 bytes (its comment's room).
  constexpr uint64_t kEndSize = 22;
  const uint64_t tailSize = std::min<uint64_t>(length, 0xFFFF + kEndSize);
  std::vector<unsigned char> tail(tailSize);
  if (tailSize < kEndSize ||
      !ReadAt(fs, fd, tail.data(), tail.size(), static_cast<off_t>(length - tailSize)))
    return false;
  size_t end = tailSize - kEndSize + 1;
  do {
    --end;
  } while (end > 0 && GetLe(&tail[end], 4) != 0x06054b50);
  if (GetLe(&tail[end], 4) != 0x06054b50) return false;
  const uint32_t directorySize = GetLe(&tail[end + 12], 4);
  const uint32_t directoryOffset = GetLe(&tail[end + 16], 4);
  // Archives with 64-bit records are beyond what an install unpacks.
  if (directoryOffset == 0xFFFFFFFFu || directorySize == 0xFFFFFFFFu) return true;
  if (static_cast<uint64_t>(directoryOffset) + directorySize > length) return false;
  std::vector<unsigned char> directory(directorySize);
  if (directorySize > 0 && !ReadAt(fs, fd, directory.data(), directory.size(), directoryOffset))
    return false;
  for (size_t at = 0; at + 46 <= directory.size();) {
    const unsigned char* header = &directory[at];
    if (GetLe(header, 4) != 0x02014b50) return false;
    const uint32_t nameLength = GetLe(header + 28, 2);
    const uint32_t next = 46 + nameLength + GetLe(header + 30, 2) + GetLe(header + 32, 2);
    if (at + next > directory.size()) return false;
    const std::string_view name(reinterpret_cast<const char*>(header + 46), nameLength);
    const bool ascii =
        std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    if (!ascii && platform::isValidUtf8(name) && (GetLe(header + 8, 2) & kUtf8NameFlag) == 0) {
      const uint32_t local = GetLe(header + 42, 4);
      unsigned char localHeader[4];
      if (!ReadAt(fs, fd, localHeader, sizeof localHeader, local) ||
          GetLe(localHeader, 4) != 0x04034b50)
        return false;
      fields.push_back(static_cast<uint64_t>(directoryOffset) + at + 8);
      fields.push_back(static_cast<uint64_t>(local) + 6);
    }
    at += next;
  }
  return true;
}

// Marks every name beyond ASCII in the archive as UTF-8, in its central and
// its local header: the zip program leaves the mark off, and readers then
// take the name for a code page of their own. The flags are no part of an
// entry's checksum. False when the archive cannot be read or written.
bool MarkUtf8Names(const std::string& archive) {
  platform::IFileSystem& fs = platform::fileSystem();
  int fd = -1;
  if (fs.open(archive, O_RDONLY | O_NOFOLLOW, 0, fd) != 0) return false;
  std::vector<uint64_t> fields;
  const bool read = UnmarkedUtf8Names(fs, fd, fields);
  platform::closeQuietly(fs, fd);
  if (!read) return false;
  if (fields.empty()) return true;
  if (fs.open(archive, O_RDWR | O_NOFOLLOW, 0, fd) != 0) return false;
  bool written = true;
  for (const uint64_t field : fields) {
    unsigned char flags[2];
    written = written && ReadAt(fs, fd, flags, sizeof flags, static_cast<off_t>(field));
    const auto marked = static_cast<uint16_t>(GetLe(flags, 2) | kUtf8NameFlag);
    flags[0] = static_cast<unsigned char>(marked & 0xff);
    flags[1] = static_cast<unsigned char>(marked >> 8);
    written =
        written && platform::writeAll(fs, fd, flags, sizeof flags, static_cast<off_t>(field)) == 0;
  }
  if (!written) {
    platform::closeQuietly(fs, fd);
    return false;
  }
  return fs.close(fd) == 0;
}

// Deletes one of the object's own temporary folders.
bool DeleteFolder(const CString& folder) {
  if (!CZorbOS::DirectoryExists(folder)) return true;
  if (CZorbOS::DeleteDirectoryWithoutRollback(folder, true)) return true;
  const std::optional<std::string> posix = Posix(folder);
  return posix && RemoveTree(*posix) == 0;
}

}  // namespace

CZorbYxpPackage::CZorbYxpPackage(const char16_t* fileName) {
  m_tempZipPath[0] = 0;
  m_tempRoot[0] = 0;
  char16_t temp[kMaxPath + 1] = {};
  CZorbOS::GetTempPath(temp, kMaxPath + 1);
  char16_t name[kMaxPath + 1] = {};
  // Without a name the object is refused below.
  if (!CZorbOS::GetTempFileName(temp, u"ZDR", 0, name)) name[0] = 0;
  const CString path(name);
  // Without its root the object has no temporary paths at all, so that
  // every later operation fails rather than work beside the root.
  if (CZorbOS::FileExists(name) && !CZorbOS::DeleteFile(name, false)) {
    Log(Logger::kError,
        ToU16(u"UnExpected Error, temprary file " + path + u" existed and can not be removed"),
        __LINE__);
    return;
  }
  if (CZorbOS::DirectoryExists(name) && !CZorbOS::DeleteDirectoryWithoutRollback(name, false)) {
    Log(Logger::kError,
        ToU16(u"UnExpected Error, temprary directory " + path + u" existed and can not be removed"),
        __LINE__);
    return;
  }
  if (!path.GetLength() || !CZorbOS::EnsureDirectoryExists(name)) {
    Log(Logger::kError, ToU16(u"Directory " + path + u" is failed to create"), __LINE__);
    return;
  }
  CopyText(m_tempRoot, path);
  CZorbPath zip(path);
  zip.Append(kZipName);
  CopyText(m_tempZipPath, zip);
  if (fileName) SetFileName(fileName);
}

CZorbYxpPackage::~CZorbYxpPackage() {
  if (m_tempRoot[0]) DeleteFolder(CString(m_tempRoot));
}

CString CZorbYxpPackage::GetStagingFolder() const {
  return CString(m_tempZipPath) + kStagingSuffix;
}

CString CZorbYxpPackage::GetUnpackFolder() const {
  return CString(m_tempZipPath) + kUnpackSuffix;
}

// ---------------------------------------------------------------------------
// Packing
// ---------------------------------------------------------------------------

int CZorbYxpPackage::Create(const char16_t* fileName, int) {
  if (fileName) {
    if (Length(fileName) > kMaxPath) {
      Log(Logger::kError,
          ToU16(u"Input file name length is greater than _MAX_PATH: " + CString(fileName)),
          __LINE__);
      return -1;
    }
    SetFileName(fileName);
  }
  if (!m_fileName[0] || !m_tempZipPath[0]) {
    Log(Logger::kError, u"Package File or temporary YXP file path with zero length: ", __LINE__);
    return -1;
  }
  if (CZorbOS::FileExists(m_fileName) && !CZorbOS::DeleteFile(m_fileName, false)) {
    Log(Logger::kError,
        ToU16(u"UnExpected Error, packge file " + CString(m_fileName) +
              u" existed and can not be removed"),
        __LINE__);
    return -1;
  }
  const CString staging = GetStagingFolder();
  if (CZorbOS::DirectoryExists(staging) &&
      !CZorbOS::DeleteDirectoryWithoutRollback(staging, false)) {
    Log(Logger::kError,
        ToU16(u"UnExpected Error, packge root folder " + staging +
              u" existed and can not be removed"),
        __LINE__);
    return -1;
  }
  if (!CZorbOS::CreateDirectory(staging, true)) {
    Log(Logger::kError,
        ToU16(u"UnExpected Error, packge root folder " + staging + u" failed to create"), __LINE__);
    return -1;
  }
  return 0;
}

int CZorbYxpPackage::PackFile(const char16_t* sourcePath, bool withResourceFork,
                              bool stripExtension) {
  if (!sourcePath || !sourcePath[0]) {
    Log(Logger::kError, u"source file is empty", __LINE__);
    return -1;
  }
  const CString source(sourcePath);
  // A file named where it lies (the usual case) is looked at once, as it
  // is named; anything else is checked here first.
  if (!stripExtension && source.GetLength() <= kMaxPath) {
    CString relativeName;
    std::string relative;
    if (CutRelativeRoot(sourcePath, relativeName) && relativeName.GetLength() > 0 &&
        relativeName.GetLength() <= kMaxPath && NameBelowRoot(relativeName, sourcePath, relative)) {
      m_named.push_back(relative);
      return 0;
    }
  }
  if (!CZorbOS::FileExists(sourcePath) && !CZorbOS::DirectoryExists(sourcePath)) {
    Log(Logger::kError,
        ToU16(u"UnExpected Error, source file " + source + u" existed and failed to remove"),
        __LINE__);
    return -1;
  }
  if (source.GetLength() > kMaxPath) {
    Log(Logger::kError,
        ToU16(u"UnExpected Error, source file " + source + u", length is greater than _MAX_PATH"),
        __LINE__);
    return -1;
  }
  CString relativeName;
  if (!CutRelativeRoot(sourcePath, relativeName)) return -1;
  return PackFile(relativeName, sourcePath, withResourceFork, stripExtension);
}

int CZorbYxpPackage::PackFile(const char16_t* relativeName, const char16_t* sourcePath, bool,
                              bool stripExtension) {
  if (!sourcePath || !sourcePath[0]) {
    Log(Logger::kError, u"source path file is empty", __LINE__);
    return -1;
  }
  if (!relativeName || !relativeName[0]) {
    Log(Logger::kError, u"relative file path is empty", __LINE__);
    return -1;
  }
  if (Length(relativeName) > kMaxPath || Length(sourcePath) > kMaxPath) {
    Log(Logger::kError, u"Input file name length is greater than _MAX_PATH", __LINE__);
    return -1;
  }
  CString name(relativeName);
  if (stripExtension) getPathFromFileWithNoExtensionName(CString(relativeName), name);
  // Named where it lies, the file is read once, by the zip program.
  std::string relative;
  if (!stripExtension && NameBelowRoot(name, sourcePath, relative)) {
    m_named.push_back(relative);
    return 0;
  }
  m_staged = true;
  const CString destination = GetStagingFolder() + u":" + name;
  if (CZorbOS::DirectoryExists(sourcePath)) {
    if (!CZorbOS::CreateDirectory(destination, true)) {
      Log(Logger::kError,
          ToU16(u"UnExpected Error, destinted folder " + destination + u" failed to create"),
          __LINE__);
      return -1;
    }
    return 0;
  }
  if (!CZorbOS::CopyFile(sourcePath, destination)) {
    Log(Logger::kError,
        ToU16(u"UnExpected Error, destinted file " + CString(sourcePath) + u" failed to create"),
        __LINE__);
    return -1;
  }
  return 0;
}

bool CZorbYxpPackage::NameBelowRoot(const CString& name, const char16_t* sourcePath,
                                    std::string& relative) {
  if (!m_relativeRoot[0] || name.GetLength() == 0) return false;
  const CString root(m_relativeRoot);
  // The whole path must be the root and the name: nothing was cut or moved.
  const CString full = root + name;
  if (CString(sourcePath) != full) return false;
  // The root as given and as the disk spells it, worked out once for the
  // files below it rather than once a file; the name must be spelled so too.
  if (m_resolvedRootPath.empty() || m_resolvedRoot != root) {
    const std::optional<std::string> rootLiteral = Posix(root);
    platform::FSRef rootRef;
    if (!rootLiteral || !GetFSRefCached(root, rootRef) || rootRef.path.empty()) return false;
    m_resolvedRoot = root;
    m_rootLiteral = *rootLiteral;
    m_resolvedRootPath = rootRef.path;
  }
  const std::string& rootLiteral = m_rootLiteral;
  const std::optional<std::string> literal = Posix(full);
  if (!literal || literal->size() <= rootLiteral.size() + 1 ||
      literal->compare(0, rootLiteral.size(), rootLiteral) != 0)
    return false;
  size_t cut = rootLiteral.size();
  if ((*literal)[cut] == '/')
    ++cut;
  else if (rootLiteral.back() != '/')
    return false;
  relative = literal->substr(cut);
  // One name a line on the zip program's input.
  if (relative.empty() || relative.find_first_of("\n\r") != std::string::npos) return false;
  const std::string& rootPath = m_resolvedRootPath;
  if (!m_rootPosix.empty() && m_rootPosix != rootPath) return false;
  const std::string path = platform::joinPath(rootPath, relative);
  // Each folder is listed once: the listing shows a plain file without a
  // look-up of its own, and the sidecar a file with a fork has (such a
  // file is staged, which carries the fork).
  const size_t slash = path.rfind('/');
  const std::string folder = path.substr(0, slash);
  const std::string own = path.substr(slash + 1);
  auto listed = m_listedFolders.find(folder);
  if (listed == m_listedFolders.end()) {
    std::vector<platform::RawDirEntry> entries;
    std::map<std::string, unsigned char> kinds;
    if (platform::fileSystem().listDirectory(folder, entries) == 0) {
      for (platform::RawDirEntry& item : entries) kinds.emplace(std::move(item.name), item.type);
      listed = m_listedFolders.emplace(folder, std::move(kinds)).first;
    }
  }
  const auto kind = listed != m_listedFolders.end()
                        ? listed->second.find(own)
                        : std::map<std::string, unsigned char>::iterator();
  bool isFolder = false;
  if (listed == m_listedFolders.end() || kind == listed->second.end() || kind->second != DT_REG) {
    platform::ItemInfo entry;
    if (platform::getItemInfo(path, entry) != platform::noErr || entry.isSymlink) return false;
    if (!entry.isFolder && !entry.isRegular) return false;
    isFolder = entry.isFolder;
  }
  if (!isFolder && (listed == m_listedFolders.end() || listed->second.count("._" + own) != 0))
    return false;
  m_rootPosix = rootPath;
  return true;
}

bool CZorbYxpPackage::RunZip(const std::string& archive, const std::string& folder,
                             const std::vector<std::string>& options, const std::string& names) {
  platform::SpawnOptions spawn;
  spawn.arguments = {ToolFolder() + "/Zip", "-q"};
  spawn.arguments.insert(spawn.arguments.end(), options.begin(), options.end());
  spawn.arguments.insert(spawn.arguments.end(), {archive, "-@"});
  spawn.workingFolder = folder;
  spawn.input = names;
  const platform::SpawnResult result = platform::runProcess(spawn);
  if (!result.output.empty()) Log(Logger::kInfo, result.output, __LINE__);
  if (!result.errorOutput.empty()) Log(Logger::kInfo, result.errorOutput, __LINE__);
  if (result.succeeded()) return true;
  const int code = result.startError ? -1 : result.exitCode >= 0 ? result.exitCode : -1;
  CString message;
  message.Format(platform::RuntimeFormat(u"Info-zip package failed, error code is: %d"), code);
  Log(Logger::kError, ToU16(message), __LINE__);
  return false;
}

int CZorbYxpPackage::PackComplete() {
  const int result = PackageZipFileImpl();
  if (m_tempRoot[0]) DeleteFolder(CString(m_tempRoot));
  return result;
}

void CZorbYxpPackage::PopulatePackCommandLineParameters(const CString&,
                                                        std::vector<std::string>& out) {
  out = {ToolFolder() + "/Zip",
         "-UN=UTF8",
         "-r",
         "-y",
         "-q",
         Posix(CString(m_tempZipPath)).value_or(std::string()),
         "."};
}

void CZorbYxpPackage::PopulateUnPackCommandLineParameters(const CString& zipPath,
                                                          std::vector<std::string>& out) {
  // Quiet: a line per name would only wake the reader of its output.
  out = {ToolFolder() + "/UnZip", "-q", Posix(zipPath).value_or(std::string()), "-d",
         Posix(GetUnpackFolder()).value_or(std::string())};
}

bool CZorbYxpPackage::RunTool(const std::vector<std::string>& arguments,
                              const std::string& workingFolder, const char16_t* failureFormat,
                              int* code, std::optional<uint64_t> fileSizeLimit) {
  platform::SpawnOptions options;
  options.arguments = arguments;
  options.workingFolder = workingFolder;
  options.fileSizeLimit = fileSizeLimit;
  if (const CancelCheck check = GetCancelCheck()) options.cancelled = check;
  const platform::SpawnResult result = platform::runProcess(options);
  if (!result.output.empty()) Log(Logger::kInfo, result.output, __LINE__);
  if (!result.errorOutput.empty()) Log(Logger::kInfo, result.errorOutput, __LINE__);
  if (result.cancelled) {
    if (code) *code = -1;
    Log(Logger::kError, "Stopped " + arguments.front() + ": the operation was cancelled.",
        __LINE__);
    return false;
  }
  // The code the tool ended with; a tool that could not start (not there,
  // or its working folder cannot be entered) or was killed has none.
  const int ended = result.startError ? -1 : result.exitCode >= 0 ? result.exitCode : -1;
  if (code) *code = ended;
  if (result.succeeded()) return true;
  CString message;
  message.Format(platform::RuntimeFormat(failureFormat), ended);
  Log(Logger::kError, ToU16(message), __LINE__);
  return false;
}

int CZorbYxpPackage::PackageZipFileImpl() {
  const CString staging = GetStagingFolder();
  if (!m_tempZipPath[0] || !m_fileName[0] || !CZorbOS::DirectoryExists(staging)) return -1;
  // The zip program writes the package where it is to stand; it would add
  // to an old one left there.
  if (CZorbOS::FileExists(m_fileName) && !CZorbOS::DeleteFile(m_fileName, true)) return -1;
  if (CZorbOS::DirectoryExists(m_fileName)) return -1;
  platform::FSRef folder;
  platform::HFSUniStr255 hfsName;
  std::string name;
  if (!CZorbOS::GetFSRefFromFilePath(m_fileName, folder, hfsName) ||
      !platform::hfsNameToPosix(hfsName, name))
    return -1;
  const std::string archive = platform::joinPath(folder.path, name);

  if (!m_mimeType.empty()) {
    // Stored and without extra fields, ahead of every other entry; the
    // calls below add theirs after it. The archive is new: nothing in its
    // place is followed or added to.
    platform::IFileSystem& fs = platform::fileSystem();
    const std::string bytes = MimetypeArchive(m_mimeType, std::time(nullptr));
    int fd = -1;
    if (const int err = fs.open(archive, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666, fd)) {
      Log(Logger::kError,
          ToU16(u"Can't create the package " + FromUtf8(archive) + u": " +
                FromUtf8(std::strerror(err))),
          __LINE__);
      return -1;
    }
    const int written = platform::writeAll(fs, fd, bytes.data(), bytes.size(), 0);
    if (fs.close(fd) != 0 || written != 0) {
      Log(Logger::kError, ToU16(u"Can't write the package " + FromUtf8(archive)), __LINE__);
      return -1;
    }
  }
  if (!m_named.empty()) {
    std::string names;
    for (const std::string& item : m_named) names += item + "\n";
    // Names as given: no pattern in them is expanded.
    if (!RunZip(archive, m_rootPosix, {"-UN=UTF8", "-nw"}, names)) return -1;
  }
  if (m_staged || (m_named.empty() && m_mimeType.empty())) {
    const std::optional<std::string> workingFolder = Posix(staging);
    std::vector<std::string> arguments;
    PopulatePackCommandLineParameters(CString(m_fileName), arguments);
    arguments[5] = archive;
    if (!workingFolder) return -1;
    if (!RunTool(arguments, *workingFolder, u"Info-zip package failed, error code is: %d"))
      return -1;
  }
  if (!CZorbOS::FileExists(m_fileName)) {
    Log(Logger::kError,
        ToU16(u"UnExpected Error, packge file " + CString(m_fileName) + u" deos not exist"),
        __LINE__);
    return -1;
  }
  if (!MarkUtf8Names(archive)) {
    Log(Logger::kError, ToU16(u"Can't mark the UTF-8 names of " + FromUtf8(archive)), __LINE__);
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Unpacking
// ---------------------------------------------------------------------------

int CZorbYxpPackage::UnPackFileNames(CZorbTypedVector<CString>& names) {
  if (!m_fileName[0] || !m_tempZipPath[0]) return -1;
  names.clear();
  m_unpacked = false;
  const int result = UnPackageZipFileImpl();
  if (result != 0) return result;
  // A tree that cannot be listed whole is not handed on as unpacked.
  if (!GetFileList(names, GetUnpackFolder())) {
    names.clear();
    return -1;
  }
  m_unpacked = true;
  m_movedOut = false;
  return 0;
}

int CZorbYxpPackage::UnPackageZipFileImpl() {
  m_refusal.clear();
  m_zipToolMark.clear();
  if (!m_fileName[0] || !m_tempZipPath[0]) {
    Log(Logger::kError, u"UnPackage file path is empty", __LINE__);
    return -1;
  }
  // The program's own copy is read where it lies; any other file is copied
  // first, so that it cannot change before the tool reads it.
  const CString zip = m_privateCopy ? CString(m_fileName) : CString(m_tempZipPath);
  if (!m_privateCopy) {
    if (CZorbOS::FileExists(m_tempZipPath) && !CZorbOS::DeleteFile(m_tempZipPath, false)) {
      Log(Logger::kError,
          ToU16(u"Packge file " + CString(m_tempZipPath) + u" existed and can not be removed"),
          __LINE__);
      return -1;
    }
    // A file that is no archive is refused where it lies, before a copy of
    // all its bytes is made.
    if (CZorbZipDirectory end; !end.ReadEndOnly(m_fileName, GetUnpackLimits())) {
      Log(Logger::kError,
          ToU16(u"Package " + CString(m_fileName) + u" refused: it " + FromUtf8(end.GetReason())),
          __LINE__);
      m_refusal = end.GetReason();
      return -1;
    }
    if (!CZorbOS::CopyFile(m_fileName, m_tempZipPath)) {
      Log(Logger::kError,
          ToU16(u"Packge yxp file " + CString(m_fileName) + u" failed to be copied"), __LINE__);
      return -1;
    }
  }
  const CString unpack = GetUnpackFolder();
  if (!DeleteFolder(unpack)) {
    Log(Logger::kError, ToU16(u"Unpack folder " + unpack + u" exited and can not be removed"),
        __LINE__);
    return -1;
  }
  if (!CZorbOS::CreateDirectory(unpack, true)) {
    Log(Logger::kError, ToU16(u"Unpack folder " + unpack + u" failed to create"), __LINE__);
    return -1;
  }

  // A failed unpack leaves no unpack folder: UnPackTo then has nothing,
  // partial or hostile, to copy.
  const auto fail = [&unpack]() {
    DeleteFolder(unpack);
    return -1;
  };
  // Our own copy is checked, so it cannot change before the tool reads it.
  const std::optional<std::string> zipPosix = Posix(zip);
  const std::optional<FileIdentity> before = zipPosix ? IdentityOf(*zipPosix) : std::nullopt;
  CZorbZipDirectory directory;
  if (!directory.Read(zip, GetUnpackLimits(), unpack)) {
    Log(Logger::kError,
        ToU16(u"Package " + CString(m_fileName) + u" refused: it " +
              FromUtf8(directory.GetReason())),
        __LINE__);
    m_refusal = directory.GetReason();
    return fail();
  }
  m_zipToolMark = MimetypeProblem(directory);
  if (before && IdentityOf(*zipPosix) == before) {
    CheckedMark& checked = LastCheckedMark();
    const std::lock_guard<std::mutex> hold(checked.lock);
    checked.path = *zipPosix;
    checked.identity = *before;
    checked.mark = m_zipToolMark;
  }
  std::vector<std::string> arguments;
  PopulateUnPackCommandLineParameters(zip, arguments);
  if (arguments[2].empty() || arguments[4].empty()) return fail();
  // The sizes were checked against the data; should the tool still write
  // more, no file may grow beyond the largest size the directory announces.
  uint64_t largest = 0;
  for (const CZorbZipDirectory::Entry& entry : directory.GetEntries())
    largest = std::max(largest, entry.size);
  int code = -1;
  if (!RunTool(arguments, std::string(), u"Info-zip UnPackage failed, error code is: %d", &code,
               largest)) {
    // The tool's own writes are not ours to see: its code for a full disk
    // is what tells the person why.
    if (code == kUnzipDiskFull) platform::noteWriteError(ENOSPC);
    // The directory was sound: what the tool refused is an entry's data.
    m_refusal = "holds an entry whose data is damaged";
    return fail();
  }
  if (!CheckUnpacked(directory)) {
    Log(Logger::kError,
        ToU16(u"Package " + CString(m_fileName) + u" unpacked to other files than it lists"),
        __LINE__);
    m_refusal = "unpacks to other files than it lists";
    return fail();
  }
  return 0;
}

std::string CZorbYxpPackage::ZipToolMarkOf(const char16_t* path) {
  // Only the order and the methods of the entries tell the mark: their
  // data is not inflated here (the unpack checks it against the limits).
  if (!path) return {};
  // An archive that passed the unpack's stricter check gives the same mark.
  const std::optional<std::string> posix = Posix(CString(path));
  if (const std::optional<FileIdentity> identity = posix ? IdentityOf(*posix) : std::nullopt) {
    CheckedMark& checked = LastCheckedMark();
    const std::lock_guard<std::mutex> hold(checked.lock);
    if (checked.path == *posix && checked.identity == *identity) return checked.mark;
  }
  CZorbZipDirectory directory;
  const UnpackLimits listing{UINT64_MAX, GetUnpackLimits().maxEntries};
  if (!directory.Read(path, listing)) return {};
  return MimetypeProblem(directory);
}

std::string CZorbYxpPackage::MimetypeProblem(const CZorbZipDirectory& directory) {
  const CZorbZipDirectory::Entry* first = nullptr;
  bool named = false;
  for (const CZorbZipDirectory::Entry& entry : directory.GetEntries()) {
    if (entry.localOffset == 0) first = &entry;
    named = named || entry.name == kMimetypeEntry;
  }
  if (!named) return "has no \"" + std::string(kMimetypeEntry) + "\" entry";
  if (!first || first->name != kMimetypeEntry)
    return "does not start with its \"" + std::string(kMimetypeEntry) + "\" entry";
  if (first->method != kStoredMethod)
    return "holds its \"" + std::string(kMimetypeEntry) + "\" entry compressed";
  return {};
}

bool CZorbYxpPackage::CheckUnpacked(const CZorbZipDirectory& directory) {
  const std::optional<std::string> root = Posix(GetUnpackFolder());
  if (!root) return false;
  m_fileModes.clear();
  m_fileModes.reserve(directory.GetEntries().size());
  platform::IFileSystem& fs = platform::fileSystem();
  // Each item is looked up in its folder, opened once for a run of its items.
  std::string openFolder;
  int folderFd = -1;
  struct CloseFolder {
    platform::IFileSystem& fs;
    int& fd;
    ~CloseFolder() {
      if (fd >= 0) platform::closeQuietly(fs, fd);
    }
  } closeFolder{fs, folderFd};
  std::string prefix = *root;
  if (prefix.back() != '/') prefix += '/';
  std::string path;
  std::string leaf;
  for (const CZorbZipDirectory::Entry& entry : directory.GetEntries()) {
    path.assign(prefix).append(entry.name);
    if (entry.isFolder) path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string_view folder = std::string_view(path).substr(0, slash);
    if (folderFd < 0 || folder != openFolder) {
      if (folderFd >= 0) platform::closeQuietly(fs, folderFd);
      folderFd = -1;
      openFolder = folder;
      if (fs.open(folder.empty() ? "/" : openFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0,
                  folderFd) != 0)
        return false;
    }
    leaf.assign(path, slash + 1);
    struct stat info;
    if (fs.statAt(folderFd, leaf, info) != 0) return false;
    const bool isFolder = S_ISDIR(info.st_mode);
    if (S_ISLNK(info.st_mode) || isFolder != entry.isFolder) return false;
    if (!isFolder && (!S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) != entry.size))
      return false;
    // The tool gives each item the mode the archive records. The owner must
    // be able to write it (else a file is locked, and a folder cannot be
    // emptied), and nobody else may.
    const uint32_t current = info.st_mode & 07777u;
    const uint32_t mode = (current & 0755u) | (isFolder ? 0700u : 0600u);
    if (mode != current && fs.chmod(path, mode) != 0) return false;
    if (!isFolder) m_fileModes.emplace_back(std::string(entry.name), mode);
  }
  return true;
}

bool CZorbYxpPackage::GetFileList(CZorbTypedVector<CString>& names, const CString& folder) {
  const std::optional<std::string> posix = Posix(folder);
  if (!posix) return false;
  names.reserve(names.size() + m_fileModes.size());
  std::string path = *posix;
  std::u16string relative;
  return ListTree(path, relative, names);
}

bool CZorbYxpPackage::ListTree(std::string& path, std::u16string& relative,
                               CZorbTypedVector<CString>& names) {
  // What the file finder lists (by name, without sidecars or names that
  // are not UTF-8); the names go straight into their colon form.
  std::vector<platform::DirEntry> entries;
  int err = 0;
  if (platform::listFolder(path, entries, nullptr, &err) != platform::noErr) {
    Log(Logger::kError,
        ToU16(u"Unpack folder " + FromUtf8(path) + u" can't be listed: " +
              FromUtf8(std::strerror(err))),
        __LINE__);
    return false;
  }
  const size_t pathLength = path.size();
  const size_t relativeLength = relative.size();
  bool hasContent = false;
  platform::HFSUniStr255 name;
  for (const platform::DirEntry& entry : entries) {
    if (entry.name == ".DS_Store" || !platform::posixNameToHfs(entry.name, name) ||
        name.length == 0)
      continue;
    hasContent = true;
    relative.resize(relativeLength);
    relative.append(name.unicode, name.length);
    if (!entry.isFolder) {
      names.emplace_back(relative.data(), static_cast<uint32_t>(relative.size()));
      continue;
    }
    relative += u':';
    path.append("/").append(entry.name);
    const bool listed = ListTree(path, relative, names);
    path.resize(pathLength);
    if (!listed) return false;
  }
  relative.resize(relativeLength);
  // An empty folder is listed itself, its name ending in ":".
  if (!hasContent && relativeLength > 0)
    names.emplace_back(relative.data(), static_cast<uint32_t>(relativeLength));
  return true;
}

CZorbYxpPackage::MoveResult CZorbYxpPackage::MoveUnpacked(const std::string& target) {
  const std::optional<std::string> unpack = Posix(GetUnpackFolder());
  if (!unpack) return MoveResult::kFailed;
  platform::FSRef from;
  platform::FSRef to;
  platform::CatalogInfo info;
  if (platform::makeRef(*unpack, from) != platform::noErr ||
      platform::makeRef(target, to) != platform::noErr ||
      platform::getCatalogInfo(to, info) != platform::noErr || info.isSymlink ||
      !(info.nodeFlags & platform::kNodeIsDirectory) || from.device != to.device)
    return MoveResult::kNotHere;
  platform::IFileSystem& fs = platform::fileSystem();
  std::vector<platform::RawDirEntry> present;
  if (fs.listDirectory(target, present) != 0 || !present.empty()) return MoveResult::kNotHere;
  std::vector<platform::RawDirEntry> items;
  if (fs.listDirectory(*unpack, items) != 0) return MoveResult::kFailed;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string source = platform::joinPath(*unpack, items[i].name);
    const int err = fs.rename(source, platform::joinPath(target, items[i].name), true);
    if (err == 0) continue;
    // Put back what went, so that the unpack folder stays whole.
    for (size_t j = 0; j < i; ++j)
      (void)fs.rename(platform::joinPath(target, items[j].name),
                      platform::joinPath(*unpack, items[j].name), true);
    return i == 0 && err == EXDEV ? MoveResult::kNotHere : MoveResult::kFailed;
  }
  return MoveResult::kMoved;
}

int CZorbYxpPackage::TakePrivateCopy(const char16_t* destination) {
  if (!m_fileName[0]) return -1;
  if (CZorbZipDirectory end; !end.ReadEndOnly(m_fileName, GetUnpackLimits())) return 0;
  return CZorbPackage::TakePrivateCopy(destination);
}

int CZorbYxpPackage::UnPackTo(const char16_t* folder) {
  if (!folder || !folder[0] || !m_tempZipPath[0] || !m_fileName[0] || !m_unpacked) return -1;
  if (m_movedOut) {
    // An earlier target took the checked tree: check and unpack anew.
    if (UnPackageZipFileImpl() != 0) return -1;
    m_movedOut = false;
  }
  const CString unpack = GetUnpackFolder();
  if (!CZorbOS::DirectoryExists(folder) || !CZorbOS::DirectoryExists(unpack)) return -1;
  platform::FSRef target;
  const std::optional<std::string> posix = Posix(CString(folder));
  if (!posix || platform::resolvePath(*posix, target) != platform::noErr) return -1;
  // On one file system the checked tree moves into place: the items
  // already have their modes, and nothing is read or written again.
  switch (MoveUnpacked(target.path)) {
    case MoveResult::kMoved:
      m_movedOut = true;
      return 0;
    case MoveResult::kFailed:
      return -1;
    case MoveResult::kNotHere:
      break;
  }
  // Fails when any single item could not be copied.
  if (!CZorbOS::CopyDirectoryToEmptyFolder(unpack, folder)) return -1;
  for (const auto& [name, mode] : m_fileModes)
    if (platform::fileSystem().chmod(platform::joinPath(target.path, name), mode) != 0) return -1;
  return 0;
}
