#include "platform/tamb/MovieWire.h"

#include <cerrno>
#include <cstdlib>

namespace tamb::wire {

namespace {

unsigned wireUnsigned(const std::string& text) {
  return static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
}

int wireInt(const std::string& text) {
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

std::vector<std::string> wireTail(const std::vector<std::string>& fields, size_t from) {
  if (from >= fields.size()) return {};
  return std::vector<std::string>(fields.begin() + static_cast<std::ptrdiff_t>(from), fields.end());
}

}  // namespace

const std::string& field(const std::vector<std::string>& fields, size_t i) {
  static const std::string none;
  return i < fields.size() ? fields[i] : none;
}

std::vector<std::string> MessageQuestion::fields() const {
  std::vector<std::string> out{question::kMessage, std::to_string(type), text};
  // A text of no message goes as it always went.
  if (messageId == 0 && values.empty()) return out;
  out.push_back(std::to_string(messageId));
  out.insert(out.end(), values.begin(), values.end());
  return out;
}

MessageQuestion MessageQuestion::read(const std::vector<std::string>& fields) {
  MessageQuestion q;
  q.type = wireUnsigned(field(fields, 1));
  q.text = field(fields, 2);
  q.messageId = wireUnsigned(field(fields, 3));
  q.values = wireTail(fields, 4);
  return q;
}

std::vector<std::string> FolderQuestion::fields() const {
  if (messageId == 0 && token.empty()) return {question::kFolder, title, defaultFolder};
  return {question::kFolder, title, defaultFolder, std::to_string(messageId), token};
}

FolderQuestion FolderQuestion::read(const std::vector<std::string>& fields) {
  FolderQuestion q;
  q.title = field(fields, 1);
  q.defaultFolder = field(fields, 2);
  q.messageId = wireUnsigned(field(fields, 3));
  q.token = field(fields, 4);
  return q;
}

std::vector<std::string> SupportsQuestion::fields() const {
  return {question::kSupports,
          product,
          name,
          version,
          maxVersion,
          minOpen ? "1" : "0",
          maxOpen ? "1" : "0",
          std::to_string(bit)};
}

SupportsQuestion SupportsQuestion::read(const std::vector<std::string>& fields) {
  SupportsQuestion q;
  q.product = field(fields, 1);
  q.name = field(fields, 2);
  q.version = field(fields, 3);
  q.maxVersion = field(fields, 4);
  q.minOpen = field(fields, 5) == "1";
  q.maxOpen = field(fields, 6) == "1";
  q.bit = wireInt(field(fields, 7));
  return q;
}

std::vector<std::string> LocaleQuestion::fields() const {
  std::vector<std::string> out{question::kLocale, product, extension};
  out.insert(out.end(), locales.begin(), locales.end());
  return out;
}

LocaleQuestion LocaleQuestion::read(const std::vector<std::string>& fields) {
  LocaleQuestion q;
  q.product = field(fields, 1);
  q.extension = field(fields, 2);
  q.locales = wireTail(fields, 3);
  return q;
}

std::vector<std::string> StandaloneQuestion::fields() const {
  return {question::kStandaloneDescription, manifest, description, package};
}

StandaloneQuestion StandaloneQuestion::read(const std::vector<std::string>& fields) {
  StandaloneQuestion q;
  q.manifest = field(fields, 1);
  q.description = field(fields, 2);
  q.package = field(fields, 3);
  return q;
}

std::vector<std::string> TextsQuestion::fields() const {
  std::vector<std::string> out{code};
  out.insert(out.end(), texts.begin(), texts.end());
  return out;
}

TextsQuestion TextsQuestion::read(const std::vector<std::string>& fields) {
  TextsQuestion q;
  q.texts = wireTail(fields, 1);
  return q;
}

std::vector<std::string> ProgressQuestion::fields() const {
  std::vector<std::string> out{question::kProgress, std::to_string(percent)};
  if (primaryProducts != -1) out.push_back(std::to_string(primaryProducts));
  return out;
}

ProgressQuestion ProgressQuestion::read(const std::vector<std::string>& fields) {
  ProgressQuestion q;
  q.percent = wireInt(field(fields, 1));
  if (fields.size() > 2) q.primaryProducts = wireInt(fields[2]);
  return q;
}

namespace {
// An install's reply: the status, the product, the extension, then five
// fields a refusal.
constexpr size_t kInstallFirstRefusal = 3;
constexpr size_t kInstallRefusalFields = 5;
}  // namespace

std::vector<std::string> InstallReply::fields() const {
  std::vector<std::string> out{status};
  if (status != reply::kDone) return out;
  out.push_back(product);
  out.push_back(extension);
  for (const Refusal& r : refusals)
    out.insert(out.end(), {r.product, r.version, r.maxVersion, r.platform, r.bit});
  return out;
}

InstallReply InstallReply::read(const std::vector<std::string>& fields) {
  InstallReply r;
  r.status = field(fields, 0);
  r.complete = r.status == reply::kDone && fields.size() >= kInstallFirstRefusal;
  r.product = field(fields, 1);
  r.extension = field(fields, 2);
  for (size_t i = kInstallFirstRefusal; i + kInstallRefusalFields <= fields.size();
       i += kInstallRefusalFields)
    r.refusals.push_back({fields[i], fields[i + 1], fields[i + 2], fields[i + 3], fields[i + 4]});
  return r;
}

namespace {
// A product entry: its mark, then fifteen fields; a refused host: its mark
// and the reason.
constexpr char kProductEntry[] = "0";
constexpr char kRefusedEntry[] = "1";
constexpr size_t kProductFields = 16;
}  // namespace

std::vector<std::string> ProductsReply::fields() const {
  std::vector<std::string> out{status};
  for (const Entry& e : entries) {
    if (e.refused) {
      out.insert(out.end(), {kRefusedEntry, e.reason});
      continue;
    }
    out.insert(out.end(), {kProductEntry, e.name, e.family, e.version, e.installFolder,
                           e.productsTitle, e.icon, e.moreProducts, e.group, e.store,
                           e.showInstalledFiles ? "1" : "0", e.lockableExtensions ? "1" : "0",
                           e.bundleHost, e.pluginConfigFile, e.globalName, std::to_string(e.bit)});
  }
  return out;
}

ProductsReply ProductsReply::read(const std::vector<std::string>& fields) {
  ProductsReply r;
  r.status = field(fields, 0);
  size_t i = 1;
  while (i < fields.size()) {
    Entry e;
    if (fields[i] == kRefusedEntry) {
      e.refused = true;
      e.reason = field(fields, i + 1);
      // A mark without its reason tells nothing.
      if (i + 1 < fields.size()) r.entries.push_back(std::move(e));
      i += 2;
      continue;
    }
    if (fields[i] != kProductEntry || i + kProductFields > fields.size()) break;
    e.name = fields[i + 1];
    e.family = fields[i + 2];
    e.version = fields[i + 3];
    e.installFolder = fields[i + 4];
    e.productsTitle = fields[i + 5];
    e.icon = fields[i + 6];
    e.moreProducts = fields[i + 7];
    e.group = fields[i + 8];
    e.store = fields[i + 9];
    e.showInstalledFiles = fields[i + 10] == "1";
    e.lockableExtensions = fields[i + 11] == "1";
    e.bundleHost = fields[i + 12];
    e.pluginConfigFile = fields[i + 13];
    e.globalName = fields[i + 14];
    e.bit = wireInt(fields[i + 15]);
    r.entries.push_back(std::move(e));
    i += kProductFields;
  }
  return r;
}

std::vector<std::string> StatusReply::fields() const {
  return {status};
}

StatusReply StatusReply::read(const std::vector<std::string>& fields) {
  StatusReply r;
  r.status = field(fields, 0);
  return r;
}

namespace {
// An installed extension: four fields.
constexpr size_t kLoadedFields = 4;
}  // namespace

std::vector<std::string> LoadReply::fields() const {
  std::vector<std::string> out{status};
  for (const Extension& e : extensions)
    out.insert(out.end(), {e.product, e.descriptionFile, e.enabled ? "1" : "0", e.type});
  return out;
}

LoadReply LoadReply::read(const std::vector<std::string>& fields) {
  LoadReply r;
  r.status = field(fields, 0);
  for (size_t i = 1; i + kLoadedFields <= fields.size(); i += kLoadedFields)
    r.extensions.push_back({fields[i], fields[i + 1], fields[i + 2] == "1", fields[i + 3]});
  return r;
}

std::vector<std::string> ActReply::fields() const {
  std::vector<std::string> out{status};
  if (status == reply::kDone && unchanged) out.push_back(reply::kUnchanged);
  return out;
}

ActReply ActReply::read(const std::vector<std::string>& fields) {
  ActReply r;
  r.status = field(fields, 0);
  r.unchanged = r.status == reply::kDone && field(fields, 1) == reply::kUnchanged;
  return r;
}

std::vector<std::string> ConvertReply::fields() const {
  std::vector<std::string> out{status};
  if (status != reply::kDone && !refusal.empty()) out.push_back(refusal);
  return out;
}

ConvertReply ConvertReply::read(const std::vector<std::string>& fields) {
  ConvertReply r;
  r.status = field(fields, 0);
  if (r.status != reply::kDone) r.refusal = field(fields, 1);
  return r;
}

std::vector<std::string> ConfigPathReply::fields() const {
  if (!known) return {status};
  return {status, configFolder, version, lastConfigFolder, resources, lastResources, applications};
}

ConfigPathReply ConfigPathReply::read(const std::vector<std::string>& fields) {
  ConfigPathReply r;
  r.status = field(fields, 0);
  r.known = fields.size() > 1;
  r.configFolder = field(fields, 1);
  r.version = field(fields, 2);
  r.lastConfigFolder = field(fields, 3);
  r.resources = field(fields, 4);
  r.lastResources = field(fields, 5);
  r.applications = field(fields, 6);
  return r;
}

std::vector<std::string> CommandLineCall::fields() const {
  std::vector<std::string> out{line, startup ? "1" : "0", fromArguments ? "1" : "0"};
  if (handOverId != 0) out.push_back(std::to_string(handOverId));
  return out;
}

CommandLineCall CommandLineCall::read(const std::vector<std::string>& fields) {
  CommandLineCall c;
  c.line = field(fields, 0);
  c.startup = field(fields, 1) == "1";
  c.fromArguments = field(fields, 2) == "1";
  if (fields.size() > 3) {
    const std::string& id = fields[3];
    errno = 0;
    const uint64_t number = std::strtoull(id.c_str(), nullptr, 10);
    const bool digits =
        !id.empty() && id.find_first_not_of("0123456789") == std::string::npos && errno == 0;
    c.handOverId = digits ? number : 0;
    c.wellFormed = c.handOverId != 0;
  }
  return c;
}

std::vector<std::string> SuppressReply::fields() const {
  return {status};
}

SuppressReply SuppressReply::read(const std::vector<std::string>& fields) {
  SuppressReply r;
  r.status = field(fields, 0);
  return r;
}

std::vector<std::string> LocaleReply::fields() const {
  if (status != reply::kDone) return {status};
  return {status, locale};
}

LocaleReply LocaleReply::read(const std::vector<std::string>& fields) {
  LocaleReply r;
  r.status = field(fields, 0);
  r.complete = r.status == reply::kDone && fields.size() == 2;
  r.locale = field(fields, 1);
  return r;
}

std::vector<std::string> LocaleListReply::fields() const {
  return {status, locales};
}

LocaleListReply LocaleListReply::read(const std::vector<std::string>& fields) {
  LocaleListReply r;
  r.status = field(fields, 0);
  r.complete = fields.size() == 2 && r.status != reply::kNothing;
  r.locales = field(fields, 1);
  return r;
}

std::vector<std::string> XmlCall::fields() const {
  return {text, keyPrefix};
}

XmlCall XmlCall::read(const std::vector<std::string>& fields) {
  XmlCall c;
  c.text = field(fields, 0);
  c.keyPrefix = field(fields, 1);
  return c;
}

std::vector<std::string> XmlReply::fields() const {
  std::vector<std::string> out{status};
  for (const auto& [key, value] : pairs) out.insert(out.end(), {key, value});
  return out;
}

XmlReply XmlReply::read(const std::vector<std::string>& fields) {
  XmlReply r;
  r.status = field(fields, 0);
  for (size_t i = 1; i + 1 < fields.size(); i += 2) r.pairs.emplace_back(fields[i], fields[i + 1]);
  return r;
}

}  // namespace tamb::wire
