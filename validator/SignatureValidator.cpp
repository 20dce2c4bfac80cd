/*
 * Checks packages and folder bundles in two stages. First come the container's own rules: for a
 * package, a stored "mimetype" entry at offset zero; for a folder, readable and holding only files
 * and folders. Then checkContent checks the names and the signature file, and hands that file's
 * text to the SignedCheck given at construction. That check judges signature, coverage and chain.
 * Failures become invalid verdicts carrying one reason. Unsigned content gets a warning verdict.
 */
#include "validator/SignatureValidator.h"

#include <filesystem>
#include <set>

#include "pkg/PackageException.h"
#include "validator/EntryName.h"
#include "validator/FolderContent.h"
#include "validator/PackageContent.h"
#include "validator/XmlSignatureVerifier.h"

namespace nimbrel {

namespace {

constexpr char kMimetypeName[] = "mimetype";
constexpr uint16_t kStored = 0;

// Names that make the content unsafe to unpack or ambiguous to check.
std::string nameProblem(const std::vector<std::string>& names) {
  // Names are compared byte for byte, so "a" and "A" count as two different entries.
  std::set<std::string> seen;
  for (const std::string& name : names) {
    if (!isSafeEntryName(name))
      return "the entry name " + SignatureVerdict::quoted(name) + " is not allowed";
    if (!seen.insert(name).second)
      return "the entry " + SignatureVerdict::quoted(name) + " appears more than once";
  }
  return {};
}

std::string readAll(ContentReader& reader, size_t limit, bool* complete) {
  std::string data;
  char buffer[16384];
  *complete = false;
  // Reads in 16384-byte pieces until the reader returns 0 (end) or a negative value (error). On an
  // error, or once the limit is passed, what was read so far comes back with complete left false.
  // The caller tells the two cases apart by size: with a limit of 100, a first piece of 16384
  // bytes returns at once with size 16384 > 100.
  for (;;) {
    const int n = reader.read(buffer, sizeof(buffer));
    if (n < 0) return data;
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
    if (data.size() > limit) return data;
  }
  *complete = true;
  return data;
}

}  // namespace

SignatureValidator::SignatureValidator(SignedCheck checkSigned)
    : m_checkSigned(std::move(checkSigned)) {}

SignatureVerdict SignatureValidator::checkPath(const std::string& path) const {
  std::error_code error;
  // symlink_status does not follow links, so a link to a folder is checked as a package. On an
  // error the status is not a directory, and the path goes to checkPackage.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, error)))
    return checkFolder(path);
  return checkPackage(path);
}

SignatureVerdict SignatureValidator::checkPackage(const std::string& path) const {
  return checkOpened([&] { return std::make_unique<PackageContent>(path); });
}

SignatureVerdict SignatureValidator::checkPackage(std::shared_ptr<pkg::IPkgFSFile> file) const {
  return checkOpened([&] { return std::make_unique<PackageContent>(std::move(file)); });
}

SignatureVerdict SignatureValidator::checkOpened(
    const std::function<std::unique_ptr<PackageContent>()>& open) const {
  std::unique_ptr<PackageContent> content;
  try {
    // Opening may throw a PackageException for a package that can't be read; its message goes into
    // the reason.
    content = open();
  } catch (const pkg::PackageException& e) {
    return SignatureVerdict::invalid(std::string("the package can't be read (") + e.what() + ")");
  }
  const auto& records = content->records();
  // The first record must be named "mimetype" and its local header must sit at offset 0. kStored
  // (method 0) means the entry is uncompressed.
  if (records.empty() || records.front().name != kMimetypeName ||
      records.front().localHeaderOffset != 0)
    return SignatureVerdict::invalid("the package does not start with its \"mimetype\" entry");
  if (records.front().method != kStored)
    return SignatureVerdict::invalid("the \"mimetype\" entry is compressed");
  return checkContent(*content);
}

SignatureVerdict SignatureValidator::checkFolder(const std::string& path) const {
  FolderContent content(path);
  if (!content.readable()) return SignatureVerdict::invalid("the bundle's folder can't be read");
  if (!content.problems().empty())
    return SignatureVerdict::invalid("the bundle's item " +
                                     SignatureVerdict::quoted(content.problems().front()) +
                                     " is not a file or a folder");
  return checkContent(content);
}

SignatureVerdict SignatureValidator::checkContent(SignedContent& content) const {
  if (std::string problem = nameProblem(content.names()); !problem.empty())
    return SignatureVerdict::invalid(std::move(problem));

  // Content without a signature file is unsigned: isSigned stays false, the certificate type is
  // "none", and the status is a warning.
  if (!content.hasFile(kSignatureFileName)) {
    SignatureVerdict verdict;
    verdict.status = SignatureVerdict::Status::kWarning;
    verdict.certificateType = "none";
    verdict.messages.push_back("the package is not signed");
    return verdict;
  }

  SignatureVerdict verdict;
  verdict.isSigned = true;
  std::unique_ptr<ContentReader> reader = content.open(kSignatureFileName);
  bool complete = false;
  // With no reader, xml is empty and complete stays false, so the file is reported as unreadable.
  const std::string xml =
      reader ? readAll(*reader, XmlSignatureVerifier::kMaxSignatureFileBytes, &complete) : "";
  if (!complete) {
    // Only a read that went past the limit can be larger than it; a failed read always stops at or
    // below the limit.
    return SignatureVerdict::invalid(xml.size() > XmlSignatureVerifier::kMaxSignatureFileBytes
                                         ? "the signature file is too large"
                                         : "the signature file can't be read",
                                     verdict);
  }

  return m_checkSigned(content, xml);
}

}  // namespace nimbrel
