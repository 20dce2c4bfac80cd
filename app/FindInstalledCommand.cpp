/*
 * Answers the find-installed call. It lists the extensions whose description files lie in each
 * product's store and keeps those that match the call's product, name and version. BuildReply
 * reads the engine's product list and loaded rows, then Find walks each store through ReadStore
 * and joins each hit with its loaded state by product and lower-cased file name. Description files
 * are read through the program's own readers, so names and versions agree with what it reports
 * elsewhere. When a package is named and a copy is already installed, the package's description is
 * added as the incoming one.
 */
#include "app/FindInstalledCommand.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "app/CGetProductsCommand.h"
#include "app/CTAMBFrontController.h"
#include "app/IEngine.h"
#include "app/LoadExtensionCommand.h"
#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbVersionNumber.h"
#include "foundation/StringUtil.h"
#include "package/CZorbPackageUtility.h"
#include "platform/os/XmlEscape.h"
#include "platform/tamb/CallText.h"

namespace fs = std::filesystem;

namespace {

// Caps the entries walked in one store folder; every entry counts, not only description files.
constexpr size_t kMaxStoreEntriesRead = 100000;

// Whether the wanted name means the extension: its name, or its description
// file with or without ".kxi", ignoring case.
bool means(const tamb::wire::InstalledExtension& e, const std::string& wanted) {
  // The suffix test is done on the lower-cased name, so "Foo.KXI" is cut to "Foo" too, and "foo"
  // then matches it.
  const std::string bareFile = tamb::text::endsWith(tamb::text::lower(e.descriptionFile), ".kxi")
                                   ? e.descriptionFile.substr(0, e.descriptionFile.size() - 4)
                                   : e.descriptionFile;
  return tamb::text::equalNoCase(e.name, wanted) ||
         tamb::text::equalNoCase(e.descriptionFile, wanted) ||
         tamb::text::equalNoCase(bareFile, wanted);
}

CZorbVersionNumber versionOf(const std::string& text) {
  return CZorbVersionNumber(FromUtf8(text).Get());
}

// Only the identity fields are copied; known, enabled and type keep their defaults until Find sets
// them.
tamb::wire::FindInstalledReply::Extension onWire(const tamb::wire::InstalledExtension& e) {
  tamb::wire::FindInstalledReply::Extension out;
  out.product = e.product;
  out.name = e.name;
  out.version = e.version;
  out.descriptionFile = e.descriptionFile;
  out.id = e.id;
  return out;
}

}  // namespace

bool FindInstalledCommand::parseArguments() {
  m_call = tamb::wire::FindInstalledCall::read(argumentFields());
  return m_call.wellFormed;
}

void FindInstalledCommand::execute() {
  IEngine* manager = CTAMBFrontController::m_manager;
  const CZorbPlexar* engine = manager ? manager->GetPlexar() : nullptr;
  // Without an engine the reply carries only the failed status.
  if (!engine) {
    tamb::wire::FindInstalledReply none;
    none.status = tamb::reply::kFailed;
    sendReply(none.fields());
    return;
  }
  sendReply(BuildReply(*engine, m_call).fields());
}

tamb::wire::FindInstalledReply FindInstalledCommand::BuildReply(
    const CZorbPlexar& engine, const tamb::wire::FindInstalledCall& call) {
  // The product list goes through the same reply the products call builds, so stores and refusals
  // match what the movie was told.
  return Find(tamb::wire::ProductsReply::read(CGetProductsCommand::BuildReply(engine)),
              LoadExtensionCommand::InstalledRows(engine), call);
}

tamb::wire::FindInstalledReply FindInstalledCommand::Find(
    const tamb::wire::ProductsReply& products,
    const std::vector<tamb::wire::LoadReply::Extension>& rows,
    const tamb::wire::FindInstalledCall& call) {
  tamb::wire::FindInstalledReply reply;
  // What the engine's load said of each, by product and description file.
  std::map<std::pair<std::string, std::string>, tamb::wire::LoadReply::Extension> loaded;
  for (const tamb::wire::LoadReply::Extension& e : rows)
    loaded[{e.product, tamb::text::lower(e.descriptionFile)}] = e;
  for (const tamb::wire::ProductsReply::Entry& p : products.entries) {
    if (p.refused || p.store.empty()) continue;
    // The product filter matches the name exactly, case included.
    if (!call.product.empty() && p.name != call.product) continue;
    for (const tamb::wire::InstalledExtension& e : ReadStore(p.name, p.store)) {
      if (!call.name.empty() && !means(e, call.name)) continue;
      // Versions are compared as version numbers, not as text.
      if (!call.version.empty() && versionOf(e.version).Compare(versionOf(call.version)) != 0)
        continue;
      tamb::wire::FindInstalledReply::Extension found = onWire(e);
      const auto state = loaded.find({e.product, tamb::text::lower(e.descriptionFile)});
      // A stored extension the load never reported stays unknown, with no enabled state or type.
      if (state != loaded.end()) {
        found.known = true;
        found.enabled = state->second.enabled;
        found.type = state->second.type;
      }
      reply.extensions.push_back(std::move(found));
    }
  }
  // What a package brings matters only beside a copy installed: without
  // one, the install alone reads the package.
  tamb::wire::InstalledExtension incoming;
  // The package is read last, and only when the filters left at least one match.
  if (!call.package.empty() && !reply.extensions.empty() &&
      ReadPackageDescription(call.package, incoming)) {
    reply.hasIncoming = true;
    reply.incoming = onWire(incoming);
  }
  return reply;
}

std::vector<tamb::wire::InstalledExtension> FindInstalledCommand::ReadStore(
    const std::string& product, const std::string& store) {
  std::vector<tamb::wire::InstalledExtension> found;
  std::error_code ec;
  fs::directory_iterator it(store, ec);
  size_t seen = 0;
  // A directory error, whether at opening or while stepping, ends the walk with what was found so
  // far; an unopenable folder gives nothing.
  for (; !ec && it != fs::directory_iterator() && seen < kMaxStoreEntriesRead;
       it.increment(ec), ++seen) {
    const fs::path path = it->path();
    if (tamb::text::lower(path.extension().string()) != ".kxi") continue;
    // Never through a link: the store holds files.
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) continue;
    tamb::wire::InstalledExtension e;
    if (!ReadDescription(path.string(), e)) continue;
    e.product = product;
    found.push_back(std::move(e));
  }
  // Sorting by file name makes the result independent of the order the directory lists its entries
  // in.
  std::sort(found.begin(), found.end(),
            [](const tamb::wire::InstalledExtension& a, const tamb::wire::InstalledExtension& b) {
              return a.descriptionFile < b.descriptionFile;
            });
  return found;
}

bool FindInstalledCommand::ReadPackageDescription(const std::string& package,
                                                  tamb::wire::InstalledExtension& out) {
  // Read back once: escaping it again would name another file.
  const std::string path = platform::decodeXmlEntities(package);
  const int type =
      CZorbPackageUtility::getPackageTypeOfFileName(FromUtf8(fs::path(path).extension().string()));
  // An unknown package type means the path is taken to be a description file itself.
  if (type == CZorbPackageUtility::kUnknown) return ReadDescription(path, out);
  const CString posixPath = FromUtf8(tamb::text::pathArgument(path));
  CString colon;
  // An empty result from pathArgument or a failed convertPath means no description.
  if (posixPath.GetLength() == 0 ||
      !CZorbOS::convertPath(std::u16string(posixPath.Get()), colon, false))
    return false;
  // As an install finds and reads it.
  CString name, version, id, description;
  if (!CZorbPlexar::ReadPackageIdentity(colon, type, name, version, id, description)) return false;
  // Reset so that no field of an earlier value survives.
  out = tamb::wire::InstalledExtension();
  out.name = ToUtf8Lossy(name);
  out.version = ToUtf8Lossy(version);
  out.id = ToUtf8Lossy(id);
  out.descriptionFile = ToUtf8Lossy(description);
  // A description without a name is named after its file, so "Foo.kxi" gives "Foo".
  if (out.name.empty()) out.name = fs::path(out.descriptionFile).stem().string();
  return true;
}

bool FindInstalledCommand::ReadDescription(const std::string& path,
                                           tamb::wire::InstalledExtension& out) {
  // As the program reads it: its encoding and mark, its line fix-ups, its
  // size limit.
  CString colon;
  if (path.empty() ||
      !CZorbOS::convertPath(ToU16(FromUtf8(tamb::text::pathArgument(path))), colon, false))
    return false;
  CZorbExtension::Identity identity;
  // Any nonzero result counts as unreadable.
  if (CZorbExtension::ReadIdentity(colon.Get(), identity) != 0) return false;
  out = tamb::wire::InstalledExtension();
  // In the form the program's questions reach the movie.
  out.name = ToUtf8Lossy(identity.name);
  out.version = ToUtf8Lossy(identity.version);
  out.id = ToUtf8Lossy(identity.id);
  // Only the file name is kept, and that is what the join in Find and the name matching use.
  out.descriptionFile = fs::path(path).filename().string();
  if (out.name.empty()) out.name = fs::path(path).stem().string();
  return true;
}
