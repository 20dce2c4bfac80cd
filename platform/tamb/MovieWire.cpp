/*
 * Turns each typed call, reply and question between the program and its movie into its list of
 * text fields, and back. Each type has fields(), which writes the values in wire order, and
 * read(), which has no failure result: missing fields read as empty text through field, and
 * numbers that don't read become 0. Counts are judged afterwards into wellFormed or complete flags
 * for the caller to check. Questions start with their code and replies with their status;
 * fixed-width groups repeat after them, and read drops a trailing partial group.
 */
#include "platform/tamb/MovieWire.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace tamb::wire {

namespace {

// strtoul stops at the first non-digit, so "12x" reads 12, and "" or "x" read 0.
unsigned wireUnsigned(const std::string& text) {
  return static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
}

// The same for a signed number: "-7" reads -7, and text without digits reads 0.
int wireInt(const std::string& text) {
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// A number as atoi reads it (blanks, a sign, digits up to the first other
// character, 0 without digits), kept within 32 bits instead of overflowing.
int wireNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  // kLimit is one past INT32_MAX, so "-2147483648" reaches INT32_MIN exactly; larger magnitudes
  // stick at kLimit, so "99999999999" clamps to 2147483647 and "-99999999999" gives -2147483648.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min(kLimit, value * 10 + (text[i] - '0'));
  if (negative) value = -value;
  return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max()));
}

// A start at or past the end gives an empty list instead of an invalid range.
std::vector<std::string> wireTail(const std::vector<std::string>& fields, size_t from) {
  if (from >= fields.size()) return {};
  return std::vector<std::string>(fields.begin() + static_cast<std::ptrdiff_t>(from), fields.end());
}

}  // namespace

// An out-of-range index gives a shared empty string that every reader treats as an empty field;
// being a function-local static, it stays valid for the rest of the program.
const std::string& field(const std::vector<std::string>& fields, size_t i) {
  static const std::string none;
  return i < fields.size() ? fields[i] : none;
}

std::vector<std::string> MessageQuestion::fields() const {
  // Example: type 4 and text "Sure?", with no messageId and no values, give {"8", "4", "Sure?"};
  // messageId 12 gives {"8", "4", "Sure?", "12"}, followed by the values.
  std::vector<std::string> out{question::kMessage, std::to_string(type), text};
  // A text of no message goes as it always went.
  if (messageId == 0 && values.empty()) return out;
  out.push_back(std::to_string(messageId));
  out.insert(out.end(), values.begin(), values.end());
  return out;
}

// Index 0 is the question code and is skipped; when fields are absent, messageId reads 0 and
// values stays empty, which matches the short form that fields() writes.
MessageQuestion MessageQuestion::read(const std::vector<std::string>& fields) {
  MessageQuestion q;
  q.type = wireUnsigned(field(fields, 1));
  q.text = field(fields, 2);
  q.messageId = wireUnsigned(field(fields, 3));
  q.values = wireTail(fields, 4);
  return q;
}

std::vector<std::string> FolderQuestion::fields() const {
  // As with messages, the short three-field form is used when there is neither a messageId nor a
  // token.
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

// Flags go as "1" and "0"; read takes anything other than "1" as false.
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

// The locales are every field after the extension, in any number, including none.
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

// fields() writes code first, while read skips index 0 and fills only texts, so code keeps
// whatever value a new object holds.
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

namespace {
// A requirement: seven fields; the product the program was told to use,
// after them: three.
constexpr size_t kRequirementFields = 7;
constexpr size_t kNamedFields = 3;
}  // namespace

// All full requirements come first and named products last, whatever their order in products, so
// read can find the named group from the length alone.
std::vector<std::string> RequiredProductsQuestion::fields() const {
  std::vector<std::string> out{question::kRequiredProducts};
  for (const Product& p : products)
    if (!p.named)
      out.insert(out.end(),
                 {p.name, p.version, p.maxVersion, p.minOpen ? "1" : "0", p.maxOpen ? "1" : "0",
                  std::to_string(p.platform), std::to_string(p.bit)});
  for (const Product& p : products)
    if (p.named) out.insert(out.end(), {p.name, p.version, p.maxVersion});
  out.insert(out.end(), unread.begin(), unread.end());
  return out;
}

RequiredProductsQuestion RequiredProductsQuestion::read(const std::vector<std::string>& fields) {
  RequiredProductsQuestion q;
  const std::vector<std::string> texts = wireTail(fields, 1);
  // Groups of seven, then (only for the product that was to be used) one
  // of three.
  const bool lastNamed = texts.size() % kRequirementFields == kNamedFields;
  const size_t requirementsEnd =
      lastNamed ? texts.size() - kNamedFields : texts.size() - texts.size() % kRequirementFields;
  size_t i = 0;
  for (; i + kRequirementFields <= requirementsEnd; i += kRequirementFields) {
    Product p;
    p.name = texts[i];
    p.version = texts[i + 1];
    p.maxVersion = texts[i + 2];
    p.minOpen = texts[i + 3] == "1";
    p.maxOpen = texts[i + 4] == "1";
    p.platform = wireInt(texts[i + 5]);
    p.bit = wireInt(texts[i + 6]);
    q.products.push_back(std::move(p));
  }
  if (lastNamed) {
    Product p;
    p.name = texts[i];
    p.version = texts[i + 1];
    p.maxVersion = texts[i + 2];
    p.named = true;
    q.products.push_back(std::move(p));
    i += kNamedFields;
  }
  // Whatever the groups don't cover is kept, so fields() can write it back after them.
  q.unread.assign(texts.begin() + static_cast<std::ptrdiff_t>(i), texts.end());
  return q;
}

std::vector<std::string> ProgressQuestion::fields() const {
  std::vector<std::string> out{question::kProgress, std::to_string(percent)};
  // -1 stands for no primary-products count; read sets the count only when a third field is
  // present.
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
  // A reply other than done carries only its status.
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
  // complete needs done plus at least the status, product and extension; refusals then come in
  // fives from index 3, and a shorter tail is dropped, so 10 fields give one refusal.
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
    // A product entry is its "0" mark and fifteen values, sixteen fields in all, matching
    // kProductFields.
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
    // A "1" mark takes its reason from the next field; when there is no next field, i moves past
    // the end and the loop stops.
    if (fields[i] == kRefusedEntry) {
      e.refused = true;
      e.reason = field(fields, i + 1);
      // A mark without its reason tells nothing.
      if (i + 1 < fields.size()) r.entries.push_back(std::move(e));
      i += 2;
      continue;
    }
    // An unknown mark or a product entry cut short stops reading; the entries read before it are
    // kept.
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
  // Extensions come in groups of four after the status; a partial last group is dropped.
  for (size_t i = 1; i + kLoadedFields <= fields.size(); i += kLoadedFields)
    r.extensions.push_back({fields[i], fields[i + 1], fields[i + 2] == "1", fields[i + 3]});
  return r;
}

std::vector<std::string> ActReply::fields() const {
  std::vector<std::string> out{status};
  // "unchanged" is written and read only together with done, so a reply with any other status
  // never reports it.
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
  // A refusal is sent only with a status other than done, and an empty one is left off.
  if (status != reply::kDone && !refusal.empty()) out.push_back(refusal);
  return out;
}

ConvertReply ConvertReply::read(const std::vector<std::string>& fields) {
  ConvertReply r;
  r.status = field(fields, 0);
  // With done, the refusal stays empty even if a second field is present.
  if (r.status != reply::kDone) r.refusal = field(fields, 1);
  return r;
}

std::vector<std::string> ConfigPathReply::fields() const {
  // When the path is unknown, the status goes alone; read counts any field after the status as
  // known, and missing ones read empty.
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

namespace {

std::string wireFlag(bool value) {
  return value ? "1" : "0";
}

}  // namespace

std::vector<std::string> InstallCall::fields() const {
  return {product, package, timeout};
}

InstallCall InstallCall::read(const std::vector<std::string>& fields) {
  InstallCall c;
  // The count must be exact: a fourth field makes the call not well formed.
  c.wellFormed = fields.size() == 3;
  c.product = field(fields, 0);
  c.package = field(fields, 1);
  c.timeout = field(fields, 2);
  return c;
}

std::vector<std::string> ActCall::fields() const {
  return {product, unused, descriptionFile, version, timeout};
}

ActCall ActCall::read(const std::vector<std::string>& fields) {
  ActCall c;
  // Exactly five fields, the second kept as it arrives.
  c.wellFormed = fields.size() == 5;
  c.product = field(fields, 0);
  c.unused = field(fields, 1);
  c.descriptionFile = field(fields, 2);
  c.version = field(fields, 3);
  c.timeout = field(fields, 4);
  return c;
}

std::vector<std::string> PackageCall::fields() const {
  return {description, package, type};
}

PackageCall PackageCall::read(const std::vector<std::string>& fields) {
  PackageCall c;
  // At least three fields; any extra fields are ignored.
  c.wellFormed = fields.size() >= 3;
  c.description = field(fields, 0);
  c.package = field(fields, 1);
  c.type = field(fields, 2);
  return c;
}

std::vector<std::string> ConvertCall::fields() const {
  return {description, folder};
}

ConvertCall ConvertCall::read(const std::vector<std::string>& fields) {
  ConvertCall c;
  // At least the description and folder; any extra fields are ignored.
  c.wellFormed = fields.size() >= 2;
  c.description = field(fields, 0);
  c.folder = field(fields, 1);
  return c;
}

std::vector<std::string> ImportCall::fields() const {
  return {folder};
}

ImportCall ImportCall::read(const std::vector<std::string>& fields) {
  ImportCall c;
  // Only the first field counts; any more are ignored.
  c.wellFormed = !fields.empty();
  c.folder = field(fields, 0);
  return c;
}

std::vector<std::string> FindInstalledCall::fields() const {
  return {product, name, version, package};
}

FindInstalledCall FindInstalledCall::read(const std::vector<std::string>& fields) {
  FindInstalledCall c;
  // Exactly four fields.
  c.wellFormed = fields.size() == 4;
  c.product = field(fields, 0);
  c.name = field(fields, 1);
  c.version = field(fields, 2);
  c.package = field(fields, 3);
  return c;
}

namespace {
// An extension: its product, name, version, description file, id, state
// ("1" enabled, "0" disabled, "" not loaded) and type.
constexpr size_t kFoundFields = 7;

// The state slot is empty when e.known is false, and otherwise "1" or "0" for enabled.
void writeFound(std::vector<std::string>& out, const FindInstalledReply::Extension& e) {
  out.insert(out.end(), {e.product, e.name, e.version, e.descriptionFile, e.id,
                         e.known ? wireFlag(e.enabled) : std::string(), e.type});
}

FindInstalledReply::Extension readFound(const std::vector<std::string>& fields, size_t i) {
  FindInstalledReply::Extension e;
  e.product = fields[i];
  e.name = fields[i + 1];
  e.version = fields[i + 2];
  e.descriptionFile = fields[i + 3];
  e.id = fields[i + 4];
  // An empty state means not loaded; enabled is then false as well.
  e.known = !fields[i + 5].empty();
  e.enabled = fields[i + 5] == "1";
  e.type = fields[i + 6];
  return e;
}
}  // namespace

std::vector<std::string> FindInstalledReply::fields() const {
  std::vector<std::string> out{status, wireFlag(hasIncoming)};
  // A slot of seven fields for the incoming extension is written every time, blank when there is
  // none, so the list always starts at index 9.
  writeFound(out, hasIncoming ? incoming : Extension());
  for (const Extension& e : extensions) writeFound(out, e);
  return out;
}

FindInstalledReply FindInstalledReply::read(const std::vector<std::string>& fields) {
  FindInstalledReply r;
  r.status = field(fields, 0);
  constexpr size_t kFirst = 2 + kFoundFields;
  auto isFlag = [](const std::string& f) { return f == "0" || f == "1"; };
  // Example: with 16 fields, 16 - 9 is 7, giving one listed extension at index 9; 15 fields leave
  // a remainder, so the reply is incomplete and nothing is read.
  r.complete = r.status == reply::kDone && fields.size() >= kFirst &&
               (fields.size() - kFirst) % kFoundFields == 0 && isFlag(fields[1]);
  // The loop starts at 2, so the incoming slot's state is checked too; each state must be empty,
  // "0" or "1".
  for (size_t i = 2; r.complete && i < fields.size(); i += kFoundFields)
    r.complete = fields[i + 5].empty() || isFlag(fields[i + 5]);
  // An incomplete reply keeps only its status.
  if (!r.complete) return r;
  r.hasIncoming = fields[1] == "1";
  if (r.hasIncoming) r.incoming = readFound(fields, 2);
  for (size_t i = kFirst; i < fields.size(); i += kFoundFields)
    r.extensions.push_back(readFound(fields, i));
  return r;
}

std::vector<std::string> BeginLineCall::fields() const {
  return {wireFlag(suppress), wireFlag(handedOver)};
}

BeginLineCall BeginLineCall::read(const std::vector<std::string>& fields) {
  BeginLineCall c;
  // Exactly two flags; anything other than "1" reads as false.
  c.wellFormed = fields.size() == 2;
  c.suppress = field(fields, 0) == "1";
  c.handedOver = field(fields, 1) == "1";
  return c;
}

std::vector<std::string> EndLineCall::fields() const {
  return {std::to_string(status), wireFlag(cancelled)};
}

EndLineCall EndLineCall::read(const std::vector<std::string>& fields) {
  EndLineCall c;
  // Exactly two fields: a status number and the cancelled flag.
  c.wellFormed = fields.size() == 2;
  c.status = wireInt(field(fields, 0));
  c.cancelled = field(fields, 1) == "1";
  return c;
}

std::vector<std::string> AppExitCall::fields() const {
  if (!hasStatus) return {};
  return {std::to_string(status)};
}

AppExitCall AppExitCall::read(const std::vector<std::string>& fields) {
  AppExitCall c;
  // No fields means no status; status then reads 0 from the empty field.
  c.hasStatus = !fields.empty();
  c.status = wireNumber(field(fields, 0));
  return c;
}

std::vector<std::string> ErrorTextCall::fields() const {
  return {text};
}

ErrorTextCall ErrorTextCall::read(const std::vector<std::string>& fields) {
  ErrorTextCall c;
  c.wellFormed = !fields.empty();
  c.text = field(fields, 0);
  return c;
}

std::vector<std::string> HostMessageCall::fields() const {
  return {type, product, exitCode, errorText, message};
}

HostMessageCall HostMessageCall::read(const std::vector<std::string>& fields) {
  HostMessageCall c;
  c.wellFormed = fields.size() >= 5;
  c.type = field(fields, 0);
  c.product = field(fields, 1);
  c.exitCode = field(fields, 2);
  c.errorText = field(fields, 3);
  c.message = field(fields, 4);
  return c;
}

std::vector<std::string> WindowPreferencesCall::fields() const {
  return {std::to_string(left), std::to_string(top), std::to_string(width), std::to_string(height),
          wireFlag(zoomed)};
}

WindowPreferencesCall WindowPreferencesCall::read(const std::vector<std::string>& fields) {
  WindowPreferencesCall c;
  // wireNumber holds out-of-range coordinates at the 32-bit limits instead of letting them
  // overflow.
  c.wellFormed = fields.size() == 5;
  c.left = wireNumber(field(fields, 0));
  c.top = wireNumber(field(fields, 1));
  c.width = wireNumber(field(fields, 2));
  c.height = wireNumber(field(fields, 3));
  c.zoomed = field(fields, 4) == "1";
  return c;
}

std::vector<std::string> WindowPreferencesReply::fields() const {
  // Only done carries the four numbers; read gives 0 for any that are missing.
  if (status != reply::kDone) return {status};
  return {status, std::to_string(left), std::to_string(top), std::to_string(width),
          std::to_string(height)};
}

WindowPreferencesReply WindowPreferencesReply::read(const std::vector<std::string>& fields) {
  WindowPreferencesReply r;
  r.status = field(fields, 0);
  r.left = wireNumber(field(fields, 1));
  r.top = wireNumber(field(fields, 2));
  r.width = wireNumber(field(fields, 3));
  r.height = wireNumber(field(fields, 4));
  return r;
}

namespace {
constexpr size_t kAreaFields = 4;
}  // namespace

std::vector<std::string> DraggableAreaCall::fields() const {
  std::vector<std::string> out{std::to_string(titleBarHeight)};
  for (const Area& a : areas)
    out.insert(out.end(), {std::to_string(a.top), std::to_string(a.left), std::to_string(a.bottom),
                           std::to_string(a.right)});
  return out;
}

DraggableAreaCall DraggableAreaCall::read(const std::vector<std::string>& fields) {
  DraggableAreaCall c;
  // At least the title-bar height and one area are needed; complete also demands no leftover
  // fields, so 7 fields read one area and leave complete false.
  c.wellFormed = fields.size() >= 1 + kAreaFields;
  c.titleBarHeight = wireNumber(field(fields, 0));
  size_t i = 1;
  for (; i + kAreaFields <= fields.size(); i += kAreaFields)
    c.areas.push_back({wireNumber(fields[i]), wireNumber(fields[i + 1]), wireNumber(fields[i + 2]),
                       wireNumber(fields[i + 3])});
  c.complete = i == fields.size();
  return c;
}

std::vector<std::string> WindowOperateCall::fields() const {
  return {operation};
}

WindowOperateCall WindowOperateCall::read(const std::vector<std::string>& fields) {
  WindowOperateCall c;
  c.wellFormed = !fields.empty();
  c.operation = field(fields, 0);
  return c;
}

std::vector<std::string> MalformedReply::fields() const {
  return {reply::kFailed, reply::kMalformed, call};
}

// Recognised by its first two fields alone; any further fields don't matter.
bool MalformedReply::is(const std::vector<std::string>& fields) {
  return field(fields, 0) == reply::kFailed && field(fields, 1) == reply::kMalformed;
}

MalformedReply MalformedReply::read(const std::vector<std::string>& fields) {
  MalformedReply r;
  // call stays empty unless the fields really form a malformed reply.
  if (is(fields)) r.call = field(fields, 2);
  return r;
}

std::vector<std::string> ChoiceAnswer::fields() const {
  return {std::to_string(choice)};
}

ChoiceAnswer ChoiceAnswer::read(const std::vector<std::string>& fields) {
  ChoiceAnswer a;
  // Exactly one field is expected; a choice that doesn't read as a number becomes 0.
  a.complete = fields.size() == 1;
  a.choice = wireInt(field(fields, 0));
  return a;
}

std::vector<std::string> YesNoAnswer::fields() const {
  // Yes goes as the done status "0" and no as "1"; read counts only "0" as yes.
  return {yes ? reply::kDone : reply::kNothing};
}

YesNoAnswer YesNoAnswer::read(const std::vector<std::string>& fields) {
  YesNoAnswer a;
  a.complete = fields.size() == 1;
  a.yes = field(fields, 0) == reply::kDone;
  return a;
}

std::vector<std::string> ChosenAnswer::fields() const {
  if (!chosen) return {reply::kNothing};
  return {reply::kDone, value};
}

ChosenAnswer ChosenAnswer::read(const std::vector<std::string>& fields) {
  ChosenAnswer a;
  a.chosen = field(fields, 0) == reply::kDone;
  // A chosen answer needs exactly the status and its value; any other answer needs just a status.
  a.complete = a.chosen ? fields.size() == 2 : !fields.empty();
  if (a.chosen) a.value = field(fields, 1);
  return a;
}

std::vector<std::string> CommandLineCall::fields() const {
  std::vector<std::string> out{line, startup ? "1" : "0", fromArguments ? "1" : "0"};
  // A zero handOverId is left off, so read sees only three fields.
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
    // errno is cleared first, so only a range error from this strtoull counts.
    errno = 0;
    const uint64_t number = std::strtoull(id.c_str(), nullptr, 10);
    // The id must be all decimal digits, fit in 64 bits and be nonzero: "+5", "" and
    // "18446744073709551616" each give 0 and a call that is not well formed. wellFormed is set
    // only when a fourth field exists.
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
  // complete needs done and exactly two fields, the status and the locale.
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
  // complete needs exactly two fields and any status other than nothing.
  r.complete = fields.size() == 2 && r.status != reply::kNothing;
  r.locales = field(fields, 1);
  return r;
}

std::vector<std::string> XmlCall::fields() const {
  return {text, keyPrefix};
}

XmlCall XmlCall::read(const std::vector<std::string>& fields) {
  XmlCall c;
  // No count is checked here; missing fields read empty.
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
  // The fields after the status pair up as key and value; an odd last key is dropped.
  for (size_t i = 1; i + 1 < fields.size(); i += 2) r.pairs.emplace_back(fields[i], fields[i + 1]);
  return r;
}

}  // namespace tamb::wire
