/*
 * Reads a request from a stream as NUL-terminated texts and parses them into named paths: one
 * package or several bundles. It then builds the answer from each path's signature verdict. The
 * answer starts with an invalid flag, a warning flag and the item count. Four texts follow for
 * each item (name, signed flag, publisher, certificate type), then one text for each verdict
 * message. Every name and message is flattened to one line first.
 */
#include "validator/ValidationRequest.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/os/Utf.h"

namespace nimbrel {

namespace {

constexpr char kPackageKind[] = "0";
constexpr char kBundleKind[] = "1";
constexpr char kYes[] = "1";
constexpr char kNo[] = "0";
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr char kEllipsis[] = "\u2026";
// Three bytes, the UTF-8 ellipsis; sizeof also counts the terminating NUL, which is taken off.
constexpr size_t kEllipsisBytes = sizeof kEllipsis - 1;
constexpr size_t kReadChunk = 64u << 10;

bool continuationByte(char c) {
  return platform::utf8::isTrail(static_cast<unsigned char>(c));
}

}  // namespace

std::string ValidationRequest::oneLine(const std::string& text) {
  std::string line = text;
  for (char& c : line) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes and DEL become spaces. Bytes of 0x80 and above are kept, so UTF-8 text passes
    // through unchanged.
    if (byte < kFirstPrintable || byte == kDelete) c = ' ';
  }
  return line;
}

std::string ValidationRequest::shortened(const std::string& text, size_t limit) {
  // A limit smaller than the ellipsis leaves the text whole, so the subtraction below never wraps
  // around.
  if (text.size() <= limit || limit < kEllipsisBytes) return text;
  // Example: a 20-byte text with limit 11 gives head = (11-3)/2 = 4 and tail = 20-(8-4) = 16. That
  // keeps 4 bytes, the ellipsis and the last 4 bytes, 11 in all. The loops then move the cuts off
  // UTF-8 continuation bytes, so no character is split, which can leave the result shorter than
  // the limit.
  size_t head = (limit - kEllipsisBytes) / 2;
  size_t tail = text.size() - (limit - kEllipsisBytes - head);
  while (head > 0 && continuationByte(text[head])) --head;
  while (tail < text.size() && continuationByte(text[tail])) ++tail;
  return text.substr(0, head) + kEllipsis + text.substr(tail);
}

bool ValidationRequest::read(std::FILE* input, std::vector<std::string>& texts,
                             std::string* reason) {
  auto refuse = [&](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  std::string bytes;
  // Left unfilled: a request is a few hundred bytes, and zeroing the whole
  // chunk would touch every page of it.
  const auto buffer = std::make_unique_for_overwrite<char[]>(kReadChunk);
  // Only a short read ends the loop, so ferror is examined only after fread returns less than a
  // full chunk.
  for (;;) {
    const size_t n = std::fread(buffer.get(), 1, kReadChunk, input);
    // The size is checked before append, so bytes never grows past kMaxRequestBytes. Shifting by
    // 20 gives the limit in whole MB.
    if (bytes.size() + n > kMaxRequestBytes)
      return refuse("the validation request is larger than " +
                    std::to_string(kMaxRequestBytes >> 20) + " MB");
    bytes.append(buffer.get(), n);
    if (n == kReadChunk) continue;
    if (std::ferror(input))
      return refuse(std::string("the validation request could not be read: ") +
                    std::strerror(errno));
    break;
  }
  // Every text, the last included, must end in NUL. An empty input passes and adds no texts.
  if (!bytes.empty() && bytes.back() != '\0') return refuse("the validation request breaks off");
  size_t start = 0;
  for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
    texts.push_back(bytes.substr(start, end - start));
  return true;
}

bool ValidationRequest::parse(const std::vector<std::string>& arguments, std::vector<Item>& items,
                              std::string* reason) {
  auto refuse = [&](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  items.clear();
  // The suppress flag, the kind, the name and at least one path.
  if (arguments.size() < 4) return refuse("the validation request is incomplete");
  const std::string& kind = arguments[1];
  const std::string& name = arguments[2];
  if (kind == kPackageKind) {
    if (arguments.size() != 4) return refuse("the validation request names more than one package");
    items.push_back({name, arguments[3]});
    return true;
  }
  if (kind == kBundleKind) {
    // After the flag, kind and name, the rest must pair up as name then path. For example, 7
    // arguments give two bundles, from indexes 3-4 and 5-6. The name at index 2 is not used for
    // bundles.
    if ((arguments.size() - 3) % 2 != 0)
      return refuse("the validation request has a bundle without its folder");
    for (size_t i = 3; i < arguments.size(); i += 2)
      items.push_back({arguments[i], arguments[i + 1]});
    return true;
  }
  return refuse("the validation request is of an unknown kind");
}

std::vector<std::string> ValidationRequest::answer(const std::vector<std::string>& arguments,
                                                   const SignatureValidator& validator) {
  std::vector<Item> items;
  std::string reason;
  // A request that can't be parsed is answered as invalid, with zero items and its reason as the
  // only message.
  if (!parse(arguments, items, &reason))
    return {kYes, kNo, "0", oneLine("Nimbrel: " + reason + ".")};

  bool anyInvalid = false;
  bool anyWarning = false;
  std::vector<std::string> groups;
  std::vector<std::string> messages;
  for (const Item& item : items) {
    const SignatureVerdict verdict = validator.checkPath(item.path);
    anyInvalid = anyInvalid || verdict.status == SignatureVerdict::Status::kInvalid;
    anyWarning = anyWarning || verdict.status == SignatureVerdict::Status::kWarning;
    groups.push_back(oneLine(item.name));
    groups.push_back(verdict.isSigned ? kYes : kNo);
    groups.push_back(oneLine(verdict.publisher));
    groups.push_back(verdict.certificateType);
    for (const std::string& message : verdict.messages)
      messages.push_back(oneLine(shortened(item.name) + ": " + message + "."));
  }
  // A warning is reported only when nothing is invalid, so the two flags are never both set.
  std::vector<std::string> texts = {anyInvalid ? kYes : kNo, !anyInvalid && anyWarning ? kYes : kNo,
                                    std::to_string(items.size())};
  texts.insert(texts.end(), groups.begin(), groups.end());
  texts.insert(texts.end(), messages.begin(), messages.end());
  return texts;
}

}  // namespace nimbrel
