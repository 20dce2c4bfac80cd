#include "engine/Packaging.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionFile.h"
#include "extension/CZorbExtensionProduct.h"
#include "extension/ExtensionXml.h"
#include "foundation/AppGlobals.h"
#include "foundation/CFile.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbPackageNameSet.h"
#include "foundation/CZorbString.h"
#include "foundation/ExitStatus.h"
#include "foundation/FileLimits.h"
#include "foundation/Logger.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "package/CZorbPackage.h"
#include "package/CZorbPackageUtility.h"
#include "package/CZorbYxpPackage.h"
#include "pkg/IPackage.h"
#include "pkg/IXMLParser.h"
#include "pkg/PackageException.h"
#include "pkg/PkgTypes.h"
#include "pkg/ZipPackageFactory.h"
#include "platform/os/AccessProbe.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Catalog.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileRef.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HeldTree.h"
#include "platform/os/Utf.h"
#include "transaction/CZorbBusyFileHelper.h"
#include "transaction/CZorbInstallTransaction.h"
#include "transaction/CZorbOperationJournal.h"
#include "transaction/CZorbPlexarUI.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;

namespace {

constexpr uint32_t kCreator = 0x51717858;  // 'QqXm'
constexpr int kPlainFormat = 3;
constexpr int kWideFormat = 4;
// A restore that fails is tried again this often before the backup is kept.
constexpr int kRestoreAttempts = 3;
constexpr size_t kCopyChunk = 64 * 1024;

// Load results with a message of their own.
constexpr int kLoadMalformedTag = -3;
constexpr int kLoadNotPrimaryOnly = -4;
constexpr int kLoadClimbingPath = -5;

using logging::Log;

// a, one blank, b.
CString Joined(const CString& a, const CString& b) {
  return a + u" " + b;
}

// Fills the buffer as far as the file goes: the count read.
unsigned int ReadFull(CFile& file, char* buffer, unsigned int size) {
  unsigned int total = 0;
  while (total < size) {
    const unsigned int got = file.Read(buffer + total, size - total);
    if (got == 0) break;
    total += got;
  }
  return total;
}

// Compared a chunk at a time: a large description is never held whole.
bool SameBytes(const CString& a, const CString& b) {
  CFile first;
  if (!first.Open(a, 0)) return false;
  CFile second;
  if (!second.Open(b, 0)) {
    first.Close();
    return false;
  }
  bool same = first.GetLength() == second.GetLength();
  std::vector<char> one(kCopyChunk);
  std::vector<char> two(kCopyChunk);
  const auto size = static_cast<unsigned int>(kCopyChunk);
  while (same) {
    const unsigned int got = ReadFull(first, one.data(), size);
    same =
        ReadFull(second, two.data(), size) == got && std::memcmp(one.data(), two.data(), got) == 0;
    if (got < size) break;
  }
  first.Close();
  second.Close();
  return same;
}

// The POSIX form of a file that need not exist yet: its folder's, then
// its own name with "/" for ":".
bool PosixOfFile(const CString& path, std::string& out) {
  CString folderPosix;
  if (!CZorbOS::convertPathWithNoLog(WithoutColon(FolderOf(path)), folderPosix)) return false;
  std::u16string name = ToU16(NameOf(path));
  for (char16_t& unit : name)
    if (unit == u'/') unit = u':';
  if (name.empty()) return false;
  std::u16string full = ToU16(folderPosix);
  if (full.empty() || full.back() != u'/') full += u'/';
  out = platform::utf16ToUtf8Lossy((full + name).c_str());
  return true;
}

// Puts the finished package at destination in one step: its bytes go to a
// sibling that is renamed over the old package, so an existing package
// stays whole until the new one is.
bool ReplaceWith(const CString& finished, const CString& destination) {
  std::string source, target;
  if (!PosixOfFile(finished, source) || !PosixOfFile(destination, target)) return false;
  const uint32_t type = CZorbOS::GetFileType(finished);
  const uint32_t creator = CZorbOS::GetFileCreator(finished);
  // On one volume the finished package itself is flushed and renamed into
  // place; elsewhere its bytes are copied.
  platform::AtomicFileWriter adopted(target);
  const int taken = adopted.adopt(source);
  if (taken == 0) {
    if (adopted.commit() != 0) return false;
    if (CZorbOS::SetFileTypeAndCreator(destination, type, creator) != 0)
      Log(Logger::kDebug, u"Can't set the type of " + ToU16(destination), __LINE__);
    return true;
  }
  if (taken != EXDEV) return false;
  std::ifstream in(source, std::ios::binary);
  if (!in) return false;
  platform::AtomicFileWriter writer(target);
  if (writer.begin() != 0) return false;
  std::vector<char> buffer(kCopyChunk);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = in.gcount();
    if (got > 0 && writer.write(buffer.data(), static_cast<size_t>(got)) != 0) return false;
  }
  if (in.bad() || writer.commit() != 0) return false;
  // The package's kind travels with it; without it the package still opens.
  if (CZorbOS::SetFileTypeAndCreator(destination, type, creator) != 0)
    Log(Logger::kDebug, u"Can't set the type of " + ToU16(destination), __LINE__);
  return true;
}

// What a YXP's leading "mimetype" entry holds.
constexpr char kYxpMimeType[] = "application/vnd.vesko.yxp";

int CountPrimaries(const CZorbExtension& extension) {
  int count = 0;
  for (const CZorbXmlObject* child : extension.m_products.m_children)
    if (const auto* product = dynamic_cast<const CZorbExtensionProduct*>(child))
      count += product->m_primary ? 1 : 0;
  return count;
}

bool IsTyped(const CZorbExtensionFile& entry) {
  return entry.m_fileType != extcode::kFileTypeNone &&
         entry.m_fileType != extcode::kFileTypeInvalid;
}

int FormatVersion(const CZorbExtension& extension) {
  CString licence;
  if (extension.GetLicenseAgreement(licence).GetLength() > 0) return kWideFormat;
  for (const CZorbXmlObject* child : extension.m_files.m_children) {
    const auto* entry = dynamic_cast<const CZorbExtensionFile*>(child);
    if (entry != nullptr && IsTyped(*entry) && !CZorbString(entry->m_source).IsAscii())
      return kWideFormat;
  }
  return kPlainFormat;
}

}  // namespace

// ---------------------------------------------------------------------------
// The phases
// ---------------------------------------------------------------------------

void Packaging::Failed(const CString& text, int result) {
  m_engine.m_pUI->MessageBox(text.Get(), CZorbPlexarUI::kNotice, true);
  m_run.result = result;
}

bool Packaging::Entry() {
  if (m_engine.m_pUI == nullptr) return false;
  m_run.notPackaged = CZorbPlexar::Message(msg::kNotPackaged);
  return true;
}

bool Packaging::DescriptionPresent() {
  if (CZorbOS::FileExists(m_run.description)) return true;
  Failed(Joined(CZorbPlexar::Message(msg::kFileMissing, CZorbPlexar::Shown(m_run.description)),
                m_run.notPackaged));
  return false;
}

bool Packaging::BackUp() {
  // The description is saved in place for packing; without a copy known
  // to hold its bytes it is not touched at all.
  if (BackUpFile(u"KXIBK", m_run.description, m_run.backup) &&
      SameBytes(m_run.description, m_run.backup) &&
      CZorbOperationJournal::Note(&m_run.backup, CZorbOperationJournal::Entry()
                                                     .RestoreFile(m_run.description, m_run.backup)
                                                     .Release(m_run.backup)))
    return true;
  if (m_run.backup.GetLength()) (void)DiscardFile(m_run.backup);
  m_run.backup.Empty();
  Failed(Joined(
      CZorbPlexar::Message(msg::kDescriptionNotBackedUp, CZorbPlexar::Shown(m_run.description)),
      m_run.notPackaged));
  return false;
}

bool Packaging::Load() {
  // The description, and what its load reads below its folder, are read
  // through the folder held open: a link there is refused, not followed.
  if (!HoldSources()) return false;
  CZorbTypedList<CZorbString> errors;
  int loaded = 0;
  {
    filelimit::HeldReads held(m_run.sources);
    loaded = m_run.extension.LoadWithLoadResourceFlagAndCheck(m_run.description, false, &errors,
                                                              nullptr);
    if (held.refusal() != 0) return RefuseSource(held.refusal(), held.stop(), msg::kFileMissing);
  }
  // Refused before the description is touched: nothing changes.
  if (!OutputApart()) return false;
  m_run.touched = loaded == 0;
  if (loaded == 0 && m_run.extension.Save(m_run.description) != 0) {
    Failed(Joined(CZorbPlexar::Message(msg::kNotPacked, CZorbPlexar::Shown(m_run.description)),
                  m_run.notPackaged));
    return false;
  }
  CString firstError;
  m_engine.getFirstErrorMsg(errors, firstError);
  if (firstError.GetLength()) {
    Failed(Joined(firstError, m_run.notPackaged));
    return false;
  }
  if (!(m_run.severalPrimaries && CountPrimaries(m_run.extension) > 1) && loaded != 0 &&
      loaded != kLoadNotPrimaryOnly) {
    const unsigned int id = loaded == kLoadMalformedTag   ? msg::kMalformedTag
                            : loaded == kLoadClimbingPath ? msg::kClimbingPath
                                                          : msg::kDescriptionUnreadable;
    Failed(Joined(CZorbPlexar::Message(id), m_run.notPackaged), loaded);
    return false;
  }
  m_run.formatVersion = FormatVersion(m_run.extension);
  return true;
}

bool Packaging::OutputApart() {
  // What stands at the package's place, every link followed, and the
  // folder it would be written into.
  platform::FSRef output;
  platform::NodeId outputNode;
  const bool outputExists = ItemExists(m_run.package) &&
                            CZorbOS::GetFSRefFromFilePath(m_run.package, output) &&
                            platform::nodeOf(output.path, outputNode);
  platform::FSRef holder;
  platform::HFSUniStr255 unusedName;
  const std::string place = outputExists ? output.path
                            : CZorbOS::GetFSRefFromFilePath(m_run.package, holder, unusedName)
                                ? holder.path
                                : std::string();
  auto isOutput = [&](const CString& input) {
    platform::FSRef ref;
    platform::NodeId node;
    return outputExists && CZorbOS::GetFSRefFromFilePath(input, ref) &&
           platform::nodeOf(ref.path, node) && node == outputNode;
  };
  auto refuse = [&](unsigned int id, const CString& input) {
    Failed(Joined(
        CZorbPlexar::Message(id, CZorbPlexar::Shown(m_run.package), CZorbPlexar::Shown(input)),
        m_run.notPackaged));
    return false;
  };
  if (isOutput(m_run.description)) return refuse(msg::kPackageIsItsInput, m_run.description);
  // Sources the packing refuses are told of then.
  const CZorbPlexar::RefusalTelling silent(m_engine, CZorbPlexar::RefusalTold::kNothing);
  const CString root = FolderOf(m_run.description);
  // A folder the description names is read whole at every load: a package
  // put in it would go into the extension's next package and install.
  std::set<std::u16string> folders;
  auto inFolder = [&](CZorbPath folder) {
    platform::FSRef ref;
    CString key = folder;
    key.MakeLower();
    return !place.empty() && m_engine.LocalizeSource(folder, root) == 0 &&
           folders.insert(ToU16(key)).second && CZorbOS::DirectoryExists(folder) &&
           CZorbOS::GetFSRefFromFilePath(folder, ref) && platform::liesWithin(place, ref.path);
  };
  for (const CZorbXmlObject* child : m_run.extension.m_files.m_children) {
    const auto* entry = dynamic_cast<const CZorbExtensionFile*>(child);
    if (entry == nullptr || !IsTyped(*entry)) continue;
    CZorbPath source = entry->m_source;
    if (m_engine.LocalizeSource(source, root) != 0) continue;
    if (isOutput(source)) return refuse(msg::kPackageIsItsInput, source);
    // A folder source was read as its files and folders, each naming it.
    for (const CString& folder :
         {entry->m_folder, entry->m_isEmptyFolder != 0 ? entry->m_source : CString()}) {
      if (folder.GetLength() && inFolder(CZorbPath(folder))) {
        CZorbPath shown = folder;
        (void)m_engine.LocalizeSource(shown, root);
        return refuse(msg::kPackageInItsFolder, shown);
      }
    }
  }
  return true;
}

bool Packaging::Checks() {
  if (m_run.skipChecks) return true;
  const CZorbExtension& extension = m_run.extension;
  CZorbTypedVector<CString> lacks;
  CString name;
  if (extension.GetName(name).GetLength() == 0)
    lacks.push_back(CZorbPlexar::Message(msg::kLacksName));
  const CZorbExtension::VersionGiven version = extension.GetVersionGiven();
  if (version == CZorbExtension::VersionGiven::kLacking)
    lacks.push_back(CZorbPlexar::Message(msg::kLacksVersion));
  if (extension.m_products.m_children.empty())
    lacks.push_back(CZorbPlexar::Message(msg::kLacksProduct));
  if (!lacks.empty()) {
    CString listed;
    for (const CString& item : lacks) {
      if (listed.GetLength() > 0) listed += u", ";
      listed += item;
    }
    Failed(Joined(CZorbPlexar::Message(msg::kDescriptionLacks, listed), m_run.notPackaged));
    return false;
  }
  if (version != CZorbExtension::VersionGiven::kGiven) {
    Failed(Joined(CZorbPlexar::VersionRefusal(extension), m_run.notPackaged));
    return false;
  }
  if (CountPrimaries(extension) == 0) {
    Failed(Joined(CZorbPlexar::Message(msg::kNoPrimary), m_run.notPackaged));
    return false;
  }
  return true;
}

CString Packaging::ShownSource(const std::string& relative) const {
  const std::string path =
      relative.empty() ? m_run.sourcePosix : platform::joinPath(m_run.sourcePosix, relative);
  const std::u16string text = platform::utf8ToUtf16Lossy(path);
  return CString(text.data(), static_cast<uint32_t>(text.size()));
}

bool Packaging::RefuseSource(int err, const platform::HeldTree::Stop& stop, unsigned int missing) {
  const CString shown = ShownSource(stop.where);
  unsigned int id = msg::kNotPacked;
  switch (err) {
    case ELOOP:
      id = msg::kPackedItemIsLink;
      break;
    case ENOENT:
      id = missing;
      break;
    case EINVAL:
    case ENOTDIR:
      id = msg::kPackedItemNotFile;
      break;
    case EACCES:
    case EPERM:
      id = msg::kFolderNotReadable;
      break;
    case EFBIG:
      Failed(Joined(CZorbPlexar::Message(
                        msg::kPackedTooLarge,
                        FromUtf8(std::to_string(CZorbPackage::GetUnpackLimits().maxExpandedBytes))),
                    m_run.notPackaged));
      return false;
    default:
      break;
  }
  if (id == missing && m_run.quiet) {
    m_run.result = -1;
    return false;
  }
  Failed(Joined(CZorbPlexar::Message(id, shown), m_run.notPackaged));
  return false;
}

bool Packaging::NoteName(const CString& name, bool isFolder) {
  if (m_run.names.Add(name, isFolder)) {
    m_run.packedNames.emplace_back(name, isFolder);
    return true;
  }
  // The name it lands on: the first that clashes with it alone.
  CString other = name;
  for (const auto& [packed, folder] : m_run.packedNames) {
    CZorbPackageNameSet pair;
    (void)pair.Add(packed, folder);
    if (!pair.Add(name, isFolder)) {
      other = packed;
      break;
    }
  }
  auto shown = [this](const CString& colon) {
    std::string posix = ToUtf8Lossy(colon);
    for (char& c : posix) c = c == ':' ? '/' : c == '/' ? ':' : c;
    return ShownSource(posix);
  };
  // Named in one order whatever order the folder lists them in.
  CString first = shown(other);
  CString second = shown(name);
  if (ToU16(second) < ToU16(first)) std::swap(first, second);
  Failed(Joined(CZorbPlexar::Message(msg::kPackedNamesDifferInCase, first, second),
                m_run.notPackaged));
  return false;
}

bool Packaging::Sweep(const std::string& relative) {
  std::vector<platform::RawDirEntry> entries;
  platform::HeldTree::Stop stop;
  if (const int err = m_run.sources.list(relative, entries, stop))
    return RefuseSource(err, stop, msg::kFileMissing);
  for (const platform::RawDirEntry& entry : entries) {
    if (entry.name == ".DS_Store") continue;
    const std::string name = relative.empty() ? entry.name : relative + "/" + entry.name;
    // What the description's reading of the folder leaves out is told, not
    // left out of the package without a word.
    if (!platform::isValidUtf8(entry.name)) {
      Failed(Joined(CZorbPlexar::Message(msg::kPackedNameNotUtf8, ShownSource(name)),
                    m_run.notPackaged));
      return false;
    }
    if (entry.name.find_first_of("\r\n") != std::string::npos) {
      Failed(Joined(CZorbPlexar::Message(msg::kPackedNameBreaksLine, ShownSource(name)),
                    m_run.notPackaged));
      return false;
    }
    if (platform::HeldTree::isFolder(entry)) {
      if (!Sweep(name)) return false;
    } else if (!platform::HeldTree::isFile(entry)) {
      stop.where = name;
      return RefuseSource(platform::HeldTree::isLink(entry) ? ELOOP : EINVAL, stop,
                          msg::kFileMissing);
    }
  }
  return true;
}

bool Packaging::HoldSources() {
  const CString root = FolderOf(m_run.description);
  m_run.sourceRoot = root;
  const CString bare = WithoutColon(root);
  const std::optional<std::string> posix = platform::colonToPosix(U16View(bare));
  platform::HeldTree::Stop stop;
  if (!posix) return RefuseSource(ENOENT, stop, msg::kFileMissing);
  m_run.sourcePosix = *posix;
  if (const int err = m_run.sources.open(*posix)) return RefuseSource(err, stop, msg::kFileMissing);
  return true;
}

bool Packaging::Sources() {
  const CString& root = m_run.sourceRoot;
  const std::optional<std::string> posix = m_run.sourcePosix;
  // What no install would take is refused here, not found out by the
  // person who installs the package.
  const CZorbPlexar::RefusalTelling silent(m_engine, CZorbPlexar::RefusalTold::kNothing);
  std::set<std::u16string> swept;
  for (const CZorbXmlObject* child : m_run.extension.m_files.m_children) {
    const auto* entry = dynamic_cast<const CZorbExtensionFile*>(child);
    if (entry == nullptr || !IsTyped(*entry)) continue;
    const std::u16string_view destination = U16View(entry->m_destination);
    const size_t first = destination.find_first_not_of(u" \t");
    if (first != std::u16string_view::npos && destination[first] != u'$') {
      Failed(Joined(CZorbPlexar::Message(msg::kPackedDestinationNoToken,
                                         CString(u"\"") + entry->m_destination + u"\"",
                                         CString(u"\"") + entry->m_source + u"\""),
                    m_run.notPackaged));
      return false;
    }
    // A folder source was read as its files and folders: the folder is
    // looked at whole, so that nothing in it is left out unsaid.
    if (entry->m_folder.GetLength() == 0) continue;
    CZorbPath folder = entry->m_folder;
    if (m_engine.LocalizeSource(folder, root) != 0) continue;
    if (!swept.insert(ToU16(folder)).second) continue;
    std::string relative;
    const std::optional<std::string> folderPosix =
        platform::colonToPosix(U16View(WithoutColon(folder)));
    if (!folderPosix) continue;
    if (*folderPosix != *posix) {
      if (folderPosix->size() <= posix->size() + 1 ||
          folderPosix->compare(0, posix->size() + 1, *posix + "/") != 0)
        continue;
      relative = folderPosix->substr(posix->size() + 1);
    }
    if (!Sweep(relative)) return false;
  }
  // The private folder the sources are copied into: nobody else's to read
  // or to change.
  m_run.staged = NewTempName(u"PKS");
  const std::optional<std::string> staged =
      m_run.staged.GetLength() ? platform::colonToPosix(U16View(m_run.staged)) : std::nullopt;
  if (!staged || platform::fileSystem().mkdir(*staged, 0700) != 0) {
    m_run.staged.Empty();
    Failed(Joined(CZorbPlexar::Message(msg::kPackageNotCreated, CZorbPlexar::Shown(m_run.package)),
                  m_run.notPackaged));
    return false;
  }
  m_run.stagedPosix = *staged;
  m_run.staged = WithColon(m_run.staged);
  return true;
}

bool Packaging::Stage(const CString& path, CString& staged, bool& isFolder, unsigned int missing) {
  isFolder = false;
  const CString& root = m_run.sourceRoot;
  platform::HeldTree::Stop stop;
  if (path.GetLength() <= root.GetLength() || path.Left(root.GetLength()) != root)
    return RefuseSource(ENOENT, stop, missing);
  const CString colonName = path.Mid(root.GetLength());
  const std::optional<std::string> full = platform::colonToPosix(U16View(path));
  if (!full || full->size() <= m_run.sourcePosix.size() + 1 ||
      full->compare(0, m_run.sourcePosix.size() + 1, m_run.sourcePosix + "/") != 0)
    return RefuseSource(ENOENT, stop, missing);
  std::string relative = full->substr(m_run.sourcePosix.size() + 1);
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  if (relative.find_first_of("\r\n") != std::string::npos) {
    Failed(Joined(CZorbPlexar::Message(msg::kPackedNameBreaksLine, ShownSource(relative)),
                  m_run.notPackaged));
    return false;
  }
  // The folders on the way, private as the folder they are made in.
  platform::IFileSystem& fs = platform::fileSystem();
  for (size_t slash = relative.find('/'); slash != std::string::npos;
       slash = relative.find('/', slash + 1)) {
    const int err =
        fs.mkdir(platform::joinPath(m_run.stagedPosix, relative.substr(0, slash)), 0700);
    if (err != 0 && err != EEXIST) {
      stop.where = relative;
      return RefuseSource(err, stop, missing);
    }
  }
  const std::string target = platform::joinPath(m_run.stagedPosix, relative);
  const uint64_t limit = CZorbPackage::GetUnpackLimits().maxExpandedBytes;
  uint64_t size = 0;
  int err = m_run.sources.copyFile(relative, target, stop, &size, limit - m_run.stagedBytes);
  if (err == EISDIR) {
    int fd = -1;
    err = m_run.sources.folder(relative, fd, stop);
    if (err == 0) err = fs.mkdir(target, 0700);
    if (err == EEXIST) err = 0;
    isFolder = err == 0;
  }
  // A missing source is named whole, wherever its path ends.
  if (err == ENOENT) stop.where = relative;
  if (err != 0) return RefuseSource(err, stop, missing);
  m_run.stagedBytes += size;
  if (!NoteName(colonName, isFolder)) return false;
  staged = m_run.staged + colonName;
  return true;
}

bool Packaging::Open() {
  if (m_run.packageType != CZorbPlexar::kPackageYxp &&
      m_run.packageType != CZorbPlexar::kPackageKxp) {
    Log(Logger::kError, u"createPackage(): unknown file type.", __LINE__);
    if (!m_run.quiet) Failed(m_run.notPackaged);
    m_run.result = -1;
    return false;
  }
  // A package is read back by the type its name tells.
  if (const int named = CZorbPackageUtility::getPackageTypeOfFileName(NameOf(m_run.package));
      named != CZorbPackageUtility::kUnknown && named != m_run.packageType) {
    Failed(Joined(
        CZorbPlexar::Message(
            msg::kPackageTypeNotName, CZorbPlexar::Shown(m_run.package),
            CString(CZorbPackageUtility::getStringTraslationForPackageType(m_run.packageType))),
        m_run.notPackaged));
    return false;
  }
  m_run.temporary =
      NewTempName(CZorbPackageUtility::getStringTraslationForPackageType(m_run.packageType));
  m_run.packager.reset(CZorbPackageUtility::createPackager(m_run.packageType, nullptr));
  if (m_run.temporary.GetLength() == 0 || !m_run.packager) {
    Failed(Joined(CZorbPlexar::Message(msg::kPackageNotCreated, CZorbPlexar::Shown(m_run.package)),
                  m_run.notPackaged));
    return false;
  }
  m_run.packager->SetCreator(kCreator);
  // A YXP starts with its "mimetype" entry, stored; the packer writes it
  // first, so the archive is not written a second time.
  if (auto* yxp = dynamic_cast<CZorbYxpPackage*>(m_run.packager.get()))
    yxp->SetLeadingMimeType(kYxpMimeType);
  m_run.temporaryMade = true;
  const int created = m_run.packager->Create(m_run.temporary, m_run.formatVersion);
  if (created == 0) return true;
  Failed(Joined(CZorbPlexar::Message(msg::kPackageNotCreated, CZorbPlexar::Shown(m_run.package)),
                m_run.notPackaged),
         created);
  return false;
}

bool Packaging::Description() {
  m_run.elements = static_cast<int>(m_run.extension.m_files.m_children.size());
  if (m_run.showProgress) {
    m_engine.m_pUI->ShowProgress(CZorbPlexar::Message(msg::kPackagingTitle).Get(), u"", false);
    m_run.progressShown = true;
    m_engine.m_pUI->SetProgressCount(
        m_run.packageType == CZorbPlexar::kPackageYxp ? (m_run.elements + 1) * 3 : m_run.elements);
  }
  m_run.touched = true;
  if (CZorbOS::SetFileTypeAndCreator(m_run.description, platform::kTextFileType, kCreator) != 0)
    Log(Logger::kDebug, u"Can't set the type of " + ToU16(m_run.description), __LINE__);
  // Packed from the private copies: what is packed is what was read.
  m_run.packager->SetRelativeRoot(m_run.staged);
  CString staged;
  bool isFolder = false;
  if (!Stage(m_run.description, staged, isFolder, msg::kFileMissing)) return false;
  const int packed = m_run.packager->PackFile(staged, false, false);
  if (packed != 0) {
    Failed(Joined(CZorbPlexar::Message(msg::kNotPacked, CZorbPlexar::Shown(m_run.description)),
                  m_run.notPackaged),
           packed);
    return false;
  }
  if (m_run.showProgress) m_engine.m_pUI->UpdateProgress(1);
  return true;
}

bool Packaging::Files() {
  const bool kxp = m_run.packageType == CZorbPlexar::kPackageKxp;
  int packed = 0;
  for (CZorbXmlObject* child : m_run.extension.m_files.m_children) {
    CZorbOS::AllowBackgroundProcessing();
    // Cancelled: the half-made package goes, the description comes back.
    if (CZorbInstallTransaction::CancelRequested()) {
      m_run.result = -1;
      return false;
    }
    const auto* entry = dynamic_cast<const CZorbExtensionFile*>(child);
    if (entry == nullptr || !IsTyped(*entry)) continue;
    CZorbPath path = entry->m_source;
    // A source that leaves the description's folder is refused (the
    // person was told).
    if (m_engine.LocalizeSource(path, m_run.sourceRoot) != 0) {
      m_run.result = -1;
      return false;
    }
    const bool emptyFolder = kxp && entry->m_isEmptyFolder != 0;
    CString staged;
    bool isFolder = false;
    if (!Stage(path, staged, isFolder, emptyFolder ? msg::kFolderMissing : msg::kFileMissing))
      return false;
    bool placeholder = false;
    if (emptyFolder) {
      if (!isFolder) {
        if (!m_run.quiet)
          Failed(Joined(CZorbPlexar::Message(msg::kFolderMissing, CZorbPlexar::Shown(path)),
                        m_run.notPackaged));
        m_run.result = -1;
        return false;
      }
      // The placeholder takes the folder's place in the private copy: the
      // person's folder is left as it is.
      if (!CZorbOS::RemoveDirectory(staged)) {
        Log(Logger::kFatal, u"Can't remove directory: " + ToU16(staged), __LINE__);
        continue;
      }
      m_engine.CreateFileWithConstString(staged, path);
      if (!CZorbOS::FileExists(staged)) {
        Log(Logger::kFatal,
            u"The new dummy file for empty directory: " + ToU16(path) + u" does not exist",
            __LINE__);
        continue;
      }
      placeholder = true;
    }
    if (CZorbOS::FileIsOpenWithExclusive(path)) {
      Failed(CZorbPlexar::Message(msg::kFileInUse, CZorbPlexar::Shown(path)));
      return false;
    }
    const int result = m_run.packager->PackFile(staged, true, false);
    if (placeholder) m_engine.RecoverEmptyDirectory(entry, staged);
    if (result != 0) {
      if (!m_run.quiet)
        Failed(Joined(CZorbPlexar::Message(msg::kNotPacked, CZorbPlexar::Shown(path)),
                      m_run.notPackaged));
      m_run.result = result;
      return false;
    }
    ++packed;
    if (m_run.showProgress) m_engine.m_pUI->UpdateProgress(packed + 1);
  }
  return true;
}

void Packaging::Complete() {
  const bool kxp = m_run.packageType == CZorbPlexar::kPackageKxp;
  const int completed = m_run.packager->PackComplete();
  if (completed != 0) {
    if (!m_run.quiet) Failed(m_run.notPackaged);
    m_run.result = completed;
    return;
  }
  if (m_run.showProgress && !kxp) m_engine.m_pUI->UpdateProgress(m_run.elements * 2);
  m_run.packager.reset();
  // The last moment to stop: replacing the package is the commit.
  // The sibling the new package is written to goes after a crash.
  platform::clearLastWriteError();
  if (CZorbInstallTransaction::CancelRequested()) {
    m_run.result = -1;
  } else if (!CZorbOperationJournal::Note(
                 &m_run.package, CZorbOperationJournal::Entry().SavesIn(FolderOf(m_run.package))) ||
             !ReplaceWith(m_run.temporary, m_run.package)) {
    // Where the package was to go, and what the system said.
    Failed(Joined(CZorbBusyFileHelper::NotWritable(m_run.package, platform::lastWriteError()),
                  m_run.notPackaged),
           1);
  } else if (m_run.showProgress && !kxp) {
    m_engine.m_pUI->UpdateProgress(m_run.elements * 3);
  }
}

void Packaging::DiscardTemporary() {
  m_run.packager.reset();
  // The private copies go with the package's temporary file.
  if (m_run.staged.GetLength()) (void)DiscardTree(WithoutColon(m_run.staged));
  // The finished package was copied, or nothing of it is wanted.
  if (m_run.temporaryMade) (void)DiscardFile(m_run.temporary);
}

void Packaging::RestoreDescription() {
  if (!m_run.backup.GetLength()) return;
  // Never touched: it has its bytes, and only the copy goes.
  if (!m_run.touched) {
    m_run.restored = true;
    return;
  }
  // The person's description gets its own bytes and Finder info back; the
  // copy stays where it is when that cannot be done.
  for (int attempt = 0; !m_run.restored && attempt < kRestoreAttempts; ++attempt)
    m_run.restored = CZorbOS::CopyFile(m_run.backup, m_run.description) &&
                     SameBytes(m_run.backup, m_run.description);
  if (m_run.restored) return;
  Log(Logger::kFatal, u"Can't restore the description " + ToU16(m_run.description), __LINE__);
  // The temporary folder is emptied at a later start: the copy goes where
  // it stays.
  const CString kept = KeepSavedCopy(m_run.description, m_run.backup);
  CString format;
  CString text;
  if (format.LoadString(msg::kNotRestored))
    text.Format(platform::RuntimeFormat(format.Get()), CZorbPlexar::Shown(m_run.description),
                CZorbPlexar::Shown(kept));
  Failed(text, m_run.result == 0 ? -1 : m_run.result);
}

void Packaging::TellOutcome() {
  if (m_run.result == 0)
    m_engine.m_pUI->MessageBoxFor({msg::kPackaged, {}}, CZorbPlexar::Message(msg::kPackaged).Get(),
                                  CZorbPlexarUI::kNotice, false);
}
