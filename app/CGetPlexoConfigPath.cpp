/*
 * Answers the movie's configuration-path call with folders of the current and previous editions.
 * execute finds the engine through CTAMBFrontController::m_manager and sends either BuildReply's
 * fields or a reply marked unknown. BuildReply reads the own product's extensions folder, version
 * and last-version folder, and converts each to POSIX form. It removes a previous-edition folder
 * again when converting created it where none existed before. Conversion failures are logged, and
 * the reply still goes out with whatever text was produced.
 */
#include "app/CGetPlexoConfigPath.h"

#include <string>

#include "app/CTAMBFrontController.h"
#include "app/IEngine.h"
#include "engine/CZorbPlexar.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbPath.h"
#include "foundation/CZorbVersionNumber.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "foundation/SuiteNames.h"
#include "platform/os/Utf.h"
#include "products/CZorbPlexarProduct.h"

namespace {

void log(Logger::Level level, const std::string& text, const CString& value, int line) {
  // __FILE__ names this file; the caller passes its own line.
  Logger::write(level, text + ToUtf8Lossy(value), __FILE__, line);
}

// The folder above a folder path, with its ":" ("A:B:C:" gives "A:B:").
CString parentFolder(CString folder) {
  // The trailing ':' is dropped so GetFolder treats the last folder as the file name and returns
  // its parent.
  if (folder.GetLength() && folder.GetAt(folder.GetLength() - 1) == u':')
    folder.Delete(folder.GetLength() - 1, 1);
  return CZorbPath(folder).GetFolder();
}

}  // namespace

void CGetPlexoConfigPath::getResourceFolder(CString& out, const char16_t* sub) {
  out = CString();
  CZorbPath folder;
  if (!CZorbOS::GetCommonAppPath(folder)) return;
  folder.Append(sub);
  CString posix;
  if (!CZorbOS::convertPath(folder, posix)) return;
  // out stays empty when there is no shared folder or the conversion fails.
  out = CString(u"file://") + posix + u"/";
}

void CGetPlexoConfigPath::getLastResourceFolderOSX(CString& out) {
  CZorbPath folder;
  if (CZorbOS::GetCommonAppPath(folder)) {
    // Without the shared folder, out receives the default-constructed path.
    folder.Append(u"Vesko");
    folder.Append(u"Plexar2");
  }
  out = folder;
}

tamb::wire::ConfigPathReply CGetPlexoConfigPath::BuildReply(const CZorbPlexar& engine) {
  tamb::wire::ConfigPathReply reply;
  const auto* own = dynamic_cast<const CZorbPlexarProduct*>(engine.OwnProduct());

  // The configuration folder is the one above "Configuration:Extensions:".
  CString extensions;
  if (own) own->GetExtensionsFolder(extensions);
  const CString folder =
      extensions.GetLength() ? parentFolder(parentFolder(extensions)) : CString();
  CString posix;
  if (!CZorbOS::convertPath(folder, posix))
    log(Logger::kFatal, "Get Plexo config path failed: Convert path error", folder, __LINE__);
  reply.configFolder = ToUtf8Lossy(posix);
  log(Logger::kDebug, "GetPlexo Config Path: ", posix, __LINE__);

  CZorbVersionNumber version;
  if (own) own->GetVersion(version);
  reply.version = ToUtf8Lossy(CString(version));
  log(Logger::kDebug, "Version number is:", CString(version), __LINE__);

  CString last;
  if (own) own->getLastVersionInstallerCreateFolder(last);
  CString lastFolder = last;
  bool lastExists = false;
  if (lastFolder.GetLength()) {
    // The trailing separator is removed before the existence test; the result is recorded before
    // convertPath below can create the folder.
    lastFolder.Delete(lastFolder.GetLength() - 1, 1);
    lastExists = CZorbOS::DirectoryExists(lastFolder);
    if (lastExists) log(Logger::kInfo, "Plexo's last version exists", lastFolder, __LINE__);
  }
  // Making the POSIX form creates the folder; one that was not there is
  // removed again below.
  CString lastPosix;
  if (!CZorbOS::convertPath(last, lastPosix))
    log(Logger::kFatal, "Get Plexo Last Version's config path failed: Convert path error", last,
        __LINE__);
  reply.lastConfigFolder = ToUtf8Lossy(lastPosix);
  // Deleted only when it did not exist before conversion; an empty last folder skips both the test
  // and the delete.
  if (lastFolder.GetLength() && !lastExists) {
    log(Logger::kInfo, "Plexo's last version does not exist", lastFolder, __LINE__);
    (void)CZorbOS::DeleteDirectory(lastFolder, true);
  }

  CString resources;
  getResourceFolder(resources, suite::kProgramDataColon);
  reply.resources = ToUtf8Lossy(resources);

  CString lastResources;
  getLastResourceFolderOSX(lastResources);
  // Checked before getResourceFolder converts this same "Vesko:Plexar2" path below, which may
  // create it.
  const bool lastResourcesExist =
      lastResources.GetLength() && CZorbOS::DirectoryExists(lastResources);
  if (lastResourcesExist)
    log(Logger::kInfo, "Plexo's last version's reource folder does exists", lastResources,
        __LINE__);
  // resources is reused here; its earlier value is already in the reply.
  getResourceFolder(resources, u"Vesko:Plexar2");
  reply.lastResources = ToUtf8Lossy(resources);
  if (lastResources.GetLength() && !lastResourcesExist) {
    log(Logger::kInfo, "Plexo's last version's reource folder does not exist", lastResources,
        __LINE__);
    (void)CZorbOS::DeleteDirectory(lastResources, true);
  }

  reply.applications = "/Applications";
  return reply;
}

void CGetPlexoConfigPath::execute() {
  IEngine* engine = CTAMBFrontController::m_manager;
  const CZorbPlexar* plexar = engine ? engine->GetPlexar() : nullptr;
  // With no engine or Plexar object, only known = false is set on the reply.
  tamb::wire::ConfigPathReply unknown;
  unknown.known = false;
  sendReply((plexar ? BuildReply(*plexar) : unknown).fields());
}
