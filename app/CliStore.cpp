#include "app/CliStore.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/CliText.h"
#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbVersionNumber.h"
#include "foundation/StringUtil.h"
#include "package/CZorbPackageUtility.h"
#include "platform/tamb/MovieWire.h"

namespace fs = std::filesystem;

namespace {
constexpr size_t kMaxStoreEntriesRead = 100000;
}  // namespace

bool CliStore::supports(const Product& product, const std::string& kxiName,
                        const std::string& minVersion, const std::string& maxVersion, bool minOpen,
                        bool maxOpen, int bit) {
  if (kxiName.empty()) return false;
  if (!clitext::equalNoCase(kxiName, product.name) &&
      !clitext::equalNoCase(kxiName, product.family))
    return false;
  if (bit != 0 && product.bit != 0 && bit != product.bit) return false;
  // A bound, or a host version, that no field holds can't be judged: the
  // requirement is unmet.
  const CZorbVersionNumber version = clitext::versionOf(product.version);
  if ((!minVersion.empty() || !maxVersion.empty()) && version.IsOutOfRange()) return false;
  if (!minVersion.empty()) {
    const CZorbVersionNumber low = clitext::versionOf(minVersion);
    if (low.IsOutOfRange()) return false;
    const int c = version.Compare(low);
    if (c < 0 || (minOpen && c == 0)) return false;
  }
  if (!maxVersion.empty()) {
    // A bound "12" admits 12.0.5: it names the major version as a whole.
    const CZorbVersionNumber high = clitext::versionOf(maxVersion);
    if (high.IsOutOfRange()) return false;
    int c = version.Compare(high);
    const bool majorOnly = maxVersion.find('.') == std::string::npos;
    if (majorOnly)
      c = version.GetMajor() < high.GetMajor() ? -1 : version.GetMajor() > high.GetMajor() ? 1 : 0;
    if (c > 0 || (maxOpen && c == 0)) return false;
  }
  return true;
}

bool CliStore::isInside(const std::string& path, const std::string& folder) {
  const std::string p = fs::path(path).lexically_normal().string();
  std::string f = fs::path(folder).lexically_normal().string();
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  if (p == f) return true;
  if (f == "/") return !p.empty() && p[0] == '/';
  return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

std::vector<CliStore::Product> CliStore::readProducts(const std::vector<std::string>& reply,
                                                      std::vector<std::string>* errors) {
  std::vector<Product> products;
  for (const tamb::wire::ProductsReply::Entry& e : tamb::wire::ProductsReply::read(reply).entries) {
    if (e.refused) {
      if (errors) errors->push_back(e.reason);
      continue;
    }
    Product p;
    p.name = e.name;
    p.family = e.family;
    p.version = e.version;
    p.installFolder = e.installFolder;
    p.group = e.group;
    p.store = e.store;
    p.bit = e.bit;
    products.push_back(std::move(p));
  }
  return products;
}

std::vector<CliStore::Installed> CliStore::readStore(const std::string& product,
                                                     const std::string& store) {
  std::vector<Installed> found;
  std::error_code ec;
  fs::directory_iterator it(store, ec);
  size_t seen = 0;
  for (; !ec && it != fs::directory_iterator() && seen < kMaxStoreEntriesRead;
       it.increment(ec), ++seen) {
    const fs::path path = it->path();
    if (clitext::lower(path.extension().string()) != ".kxi") continue;
    // Never through a link: the store holds files.
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) continue;
    Installed e;
    if (!readDescription(path.string(), e)) continue;
    e.product = product;
    found.push_back(std::move(e));
  }
  std::sort(found.begin(), found.end(), [](const Installed& a, const Installed& b) {
    return a.descriptionFile < b.descriptionFile;
  });
  return found;
}

bool CliStore::readDescription(const std::string& path, Installed& out) {
  // As the program reads it: its encoding and mark, its line fix-ups, its
  // size limit.
  CString colon;
  if (path.empty() ||
      !CZorbOS::convertPath(ToU16(FromUtf8(clitext::pathArgument(path))), colon, false))
    return false;
  CZorbExtension::Identity identity;
  if (CZorbExtension::ReadIdentity(colon.Get(), identity) != 0) return false;
  out = Installed();
  // In the form the program's questions reach the movie.
  out.name = ToUtf8Lossy(identity.name);
  out.version = ToUtf8Lossy(identity.version);
  out.id = ToUtf8Lossy(identity.id);
  out.descriptionFile = fs::path(path).filename().string();
  if (out.name.empty()) out.name = fs::path(path).stem().string();
  return true;
}

bool CliStore::readPackageDescription(const std::string& package, Installed& out) {
  const int type = CZorbPackageUtility::getPackageTypeOfFileName(
      FromUtf8(fs::path(package).extension().string()));
  if (type == CZorbPackageUtility::kUnknown) return readDescription(package, out);
  const CString posixPath = FromUtf8(clitext::pathArgument(package));
  CString colon;
  if (posixPath.GetLength() == 0 ||
      !CZorbOS::convertPath(std::u16string(posixPath.Get()), colon, false))
    return false;
  // As an install finds and reads it.
  CString name, version, id, description;
  if (!CZorbPlexar::ReadPackageIdentity(colon, type, name, version, id, description)) return false;
  out = Installed();
  out.name = ToUtf8Lossy(name);
  out.version = ToUtf8Lossy(version);
  out.id = ToUtf8Lossy(id);
  out.descriptionFile = ToUtf8Lossy(description);
  if (out.name.empty()) out.name = fs::path(out.descriptionFile).stem().string();
  return true;
}

std::map<std::pair<std::string, std::string>, CliStore::InstalledState>
CliStore::readInstalledState(const std::vector<std::string>& reply) {
  std::map<std::pair<std::string, std::string>, InstalledState> states;
  const tamb::wire::LoadReply load = tamb::wire::LoadReply::read(reply);
  if (load.status != tamb::reply::kDone) return states;
  for (const tamb::wire::LoadReply::Extension& e : load.extensions)
    states[{e.product, clitext::lower(e.descriptionFile)}] = InstalledState{e.enabled, e.type};
  return states;
}
