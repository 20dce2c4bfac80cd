/*
 * Turns the program's replies about host products and installed extensions into the movie's own
 * structs, and answers two questions from them: whether a product meets a description's product
 * element, and whether a path lies in a folder. readProducts and readFound parse with tamb::wire
 * and copy the parsed fields across one by one. supports compares names, bits and version numbers,
 * and isInside compares normalised path strings; neither touches the filesystem.
 */
#include "app/CliStore.h"

#include <filesystem>
#include <utility>

#include "app/CliText.h"
#include "foundation/CZorbVersionNumber.h"
#include "platform/tamb/CallText.h"
#include "platform/tamb/MovieWire.h"

namespace fs = std::filesystem;

bool CliStore::supports(const Product& product, const std::string& kxiName,
                        const std::string& minVersion, const std::string& maxVersion, bool minOpen,
                        bool maxOpen, int bit) {
  // An empty element name never matches any product.
  if (kxiName.empty()) return false;
  if (!tamb::text::equalNoCase(kxiName, product.name) &&
      !tamb::text::equalNoCase(kxiName, product.family))
    return false;
  // The bits are compared only when both are nonzero, so either side's 0 admits any.
  if (bit != 0 && product.bit != 0 && bit != product.bit) return false;
  // A bound, or a host version, that no field holds can't be judged: the
  // requirement is unmet.
  const CZorbVersionNumber version = clitext::versionOf(product.version);
  // A host version that does not read fails any bound, yet an element with no bounds still accepts
  // it.
  if ((!minVersion.empty() || !maxVersion.empty()) && version.IsOutOfRange()) return false;
  if (!minVersion.empty()) {
    const CZorbVersionNumber low = clitext::versionOf(minVersion);
    if (low.IsOutOfRange()) return false;
    const int c = version.Compare(low);
    // An open lower bound also refuses the equal version.
    if (c < 0 || (minOpen && c == 0)) return false;
  }
  if (!maxVersion.empty()) {
    // A bound "12" admits 12.0.5: it names the major version as a whole.
    const CZorbVersionNumber high = clitext::versionOf(maxVersion);
    if (high.IsOutOfRange()) return false;
    int c = version.Compare(high);
    // E.g. bound "12": host 12.0.5 has equal majors, c is 0 and it passes unless the bound is
    // open, while 13.1 gives 1 and fails.
    const bool majorOnly = maxVersion.find('.') == std::string::npos;
    if (majorOnly)
      c = version.GetMajor() < high.GetMajor() ? -1 : version.GetMajor() > high.GetMajor() ? 1 : 0;
    if (c > 0 || (maxOpen && c == 0)) return false;
  }
  return true;
}

// Lexical only: the folder's trailing slashes are trimmed and the next character must be "/", so
// "/a/b/c" is inside "/a/b/" but "/a/bc" is not inside "/a/b"; "/" holds every absolute path.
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
    // A refused entry gives its reason to errors when a list is passed, and is dropped otherwise.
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

// complete and hasIncoming are copied as the wire parser gives them, and incoming is filled only
// when hasIncoming is set.
CliStore::FoundReply CliStore::readFound(const std::vector<std::string>& reply) {
  const tamb::wire::FindInstalledReply found = tamb::wire::FindInstalledReply::read(reply);
  auto installed = [](const tamb::wire::FindInstalledReply::Extension& e) {
    Installed out;
    out.product = e.product;
    out.name = e.name;
    out.version = e.version;
    out.descriptionFile = e.descriptionFile;
    out.id = e.id;
    return out;
  };
  FoundReply out;
  out.complete = found.complete;
  out.hasIncoming = found.hasIncoming;
  if (found.hasIncoming) out.incoming = installed(found.incoming);
  for (const tamb::wire::FindInstalledReply::Extension& e : found.extensions)
    out.extensions.push_back(Found{installed(e), e.known, e.enabled, e.type});
  return out;
}
