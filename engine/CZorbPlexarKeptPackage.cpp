// The package the store keeps for an extension installed from its bare
// description, and the old stores that kept the description itself under
// a package's name.
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/CZorbPlexar.h"
#include "engine/CZorbPlexarInstallRun.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionFile.h"
#include "extension/ExtensionXml.h"
#include "foundation/CFile.h"
#include "foundation/CZorbFileFinder.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "package/CZorbPackage.h"
#include "package/CZorbPackageUtility.h"
#include "platform/os/FileRef.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;
using logging::Log;

namespace {

constexpr uint32_t kCreator = 0x51717858;  // 'QqXm'
// Names in UTF-8, whatever the system's charset: the package is read back
// on this machine, and maybe after its charset changed.
constexpr int kUtf8Format = 4;

std::u16string Folded(const CString& path) {
  CString folded = path;
  folded.MakeLower();
  return ToU16(folded);
}

}  // namespace

bool CZorbPlexar::MakeKeptPackage(InstallRun& run, const CString& storePackage, CString& made) {
  CZorbPath name(CZorbPath(run.description).GetFileName());
  name.SetExtension(u"kxp");
  made = WithColon(run.temporaryInstallFolder) + CString(name);
  const CString root = WithColon(run.sourceRoot);
  // Many entries share a few folders, and some name files that are not
  // there: each folder is listed once.
  const platform::NameLookupScope names;
  std::unique_ptr<CZorbPackage> packer(CZorbPackageUtility::createPackager(kPackageKxp, nullptr));
  // What could not go in, and why the person must install again: the
  // install stops rather than keep a package an enable could not use.
  auto refuse = [&](const CString& item) {
    Log(Logger::kError, u"Not packed for the store: " + ToU16(item), __LINE__);
    ShowError(Message(msg::kNotPacked, Shown(item)) + u" " +
              Message(msg::kPackageNotCreated, Shown(storePackage)) + u" " +
              Message(msg::kNotInstalled));
    return false;
  };
  if (!packer) return refuse(run.path);
  packer->SetCreator(kCreator);
  if (packer->Create(made, kUtf8Format) != 0) return refuse(made);
  packer->SetRelativeRoot(root);
  // The description as the install wrote it into the host: an enable puts
  // back the same bytes.
  if (packer->PackFile(CZorbPath(run.path).GetFileName(), run.fullDescription, false, false) != 0)
    return refuse(run.path);

  std::set<std::u16string> packed{Folded(run.path)};
  auto packFile = [&](const CString& path) {
    if (!packed.insert(Folded(path)).second) return true;
    return packer->PackFile(path, true, false) == 0;
  };
  // Every file below a folder, links aside (the copy of a folder takes no
  // link either); a package holds no folder of its own.
  auto packTree = [&](const CString& top, CString& failed) {
    std::vector<CString> pending{WithoutColon(top)};
    while (!pending.empty()) {
      const CString folder = pending.back();
      pending.pop_back();
      CZorbFileFinder finder;
      for (bool found = finder.FindFirst(WithColon(folder) + u"*.*"); found;
           found = finder.FindNext()) {
        const CString item = WithColon(folder) + finder.GetFileName();
        const Kind kind = KindOf(item);
        if (kind == Kind::kFolder) {
          pending.push_back(item);
        } else if (kind == Kind::kFile && !packFile(item)) {
          failed = item;
          return false;
        }
      }
      if (finder.m_error) {
        failed = folder;
        return false;
      }
    }
    return true;
  };
  // The placeholder an empty folder travels as, as packages made by the
  // program hold it.
  const CString placeholder = WithColon(run.temporaryInstallFolder) + u"empty-folder";
  // A source the description climbs out of its folder with was refused by
  // the install already: it is no file of the extension's.
  const RefusalTelling silent(*this, RefusalTold::kNothing);
  for (const CZorbXmlObject* child : run.loaded->m_files.m_children) {
    const auto* entry = dynamic_cast<const CZorbExtensionFile*>(child);
    if (entry == nullptr || entry->m_fileType == extcode::kFileTypeNone ||
        entry->m_fileType == extcode::kFileTypeInvalid)
      continue;
    CString failed;
    CZorbPath source(entry->m_source);
    if (entry->m_source.GetLength() && LocalizeSource(source, root) == 0) {
      if (entry->m_isEmptyFolder != 0) {
        // A folder that holds files travels as them.
        if (CZorbOS::DirectoryExists(source) && CZorbOS::IsDirectoryEmpty(source) &&
            packed.insert(Folded(source)).second) {
          if (KindOf(placeholder) == Kind::kNothing) CreateFileWithConstString(placeholder, source);
          if (packer->PackFile(CString(source).Mid(root.GetLength()), placeholder, false, false) !=
              0)
            return refuse(source);
        }
      } else if (CZorbOS::DirectoryExists(source)) {
        if (!packTree(source, failed)) return refuse(failed);
      } else if (CZorbOS::FileExists(source) && !packFile(source)) {
        return refuse(source);
      }
    }
    // The folder of a folder entry is copied whole.
    CZorbPath folder(entry->m_folder);
    if (entry->m_folder.GetLength() && LocalizeSource(folder, root) == 0 &&
        CZorbOS::DirectoryExists(folder) && !packTree(folder, failed))
      return refuse(failed);
  }
  if (packer->PackComplete() != 0) return refuse(made);
  return true;
}

bool CZorbPlexar::KeptPackageIsDescription(const CString& package) {
  // A package starts with its version number (KXP) or "PK" (YXP); a
  // description with "<", after a byte-order mark and blanks, in UTF-8 or
  // UTF-16.
  CFile file;
  if (KindOf(package) != Kind::kFile || !file.Open(package, 0)) return false;
  unsigned char head[64] = {};
  const unsigned int got = file.Read(head, sizeof head);
  file.Close();
  unsigned int at = 0;
  if (got >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) at = 3;
  if (got >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF)))
    at = 2;
  for (; at < got; ++at) {
    const unsigned char byte = head[at];
    if (byte == '<') return true;
    if (byte != ' ' && byte != '\t' && byte != '\r' && byte != '\n' && byte != 0) return false;
  }
  return false;
}
