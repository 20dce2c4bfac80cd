/*
 * Assembles the signature document and the zip bytes for the builder declared in the header. Each
 * entry keeps two copies of its bytes, the ones the package holds and the ones its digest covers,
 * so tamper can make them differ. signaturesXml writes SignedInfo by hand in canonical form, signs
 * exactly that text with the chosen key and appends the certificates. packageEntries adds that
 * document as a last deflated entry, and zipBytes and writeFolder both walk the resulting list,
 * one into a single zip with a central directory, the other into plain files.
 */
#include "testsupport/signing/SignedPackageBuilder.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/os/XmlEscape.h"

namespace testsupport {

namespace {

// Algorithm identifiers from the W3C signature and encryption namespaces, written verbatim into
// SignedInfo.
constexpr char kDsigNamespace[] = "http://www.w3.org/2000/09/xmldsig#";
constexpr char kExclusiveC14N[] = "http://www.w3.org/2001/10/xml-exc-c14n#";
constexpr char kEcdsaSha256[] = "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256";
constexpr char kSha256[] = "http://www.w3.org/2001/04/xmlenc#sha256";
// Zip compression method values: 0 keeps the bytes as they are, 8 is deflate.
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflate = 8;
// Version needed to extract, 2.0 in zip terms, which covers deflate; kUtf8Names is general purpose
// flag bit 11, which marks entry names as UTF-8.
constexpr uint16_t kVersion20 = 20;
constexpr uint16_t kUtf8Names = 1 << 11;
constexpr uint16_t kDosTime = 0x6000;  // 12:00
constexpr uint16_t kDosDate = 0x5821;  // 2024-01-01

// EVP_EncodeBlock writes 4 characters per 3 input bytes plus a terminating NUL, hence the +1: for
// 5 bytes the buffer is 4*((5+2)/3)+1 = 9 and n comes back 8, which the resize keeps, dropping the
// NUL.
std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// The raw 32-byte digest, not hex; callers base64 it for DigestValue.
std::string sha256(const std::string& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return std::string(reinterpret_cast<char*>(digest), sizeof(digest));
}

// As canonical XML writes an attribute value.
std::string attributeText(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Characters selected by the three flags come back as entities; every other character falls
    // through to the switch.
    if (const char* entity =
            platform::xmlEntity(c, platform::kXmlAmp | platform::kXmlLt | platform::kXmlQuot)) {
      out += entity;
      continue;
    }
    // Tab, newline and carriage return become character references so that XML attribute
    // normalisation cannot turn them into spaces.
    switch (c) {
      case '\t':
        out += "&#x9;";
        break;
      case '\n':
        out += "&#xA;";
        break;
      case '\r':
        out += "&#xD;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// An entry name as a relative URI: unreserved characters and "/" stay.
std::string uriOf(const std::string& name) {
  // Every other byte, each byte of a multi-byte UTF-8 name and the space among them, becomes %XX
  // in uppercase hex: "a b" gives "a%20b".
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string deflated(const std::string& data) {
  z_stream stream{};
  // Negative window bits give raw deflate without a zlib header, the form zip entries hold.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw std::runtime_error("deflate");
  // deflateBound sizes the buffer for the worst case, so a single Z_FINISH call is expected to
  // finish the stream.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  // total_out is the compressed length; deflateEnd runs before the result check so the stream
  // state is freed on failure too.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

// Zip fields are little-endian: 0x0201 goes out as the bytes 01 02.
void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put32(std::string& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v & 0xFFFF));
  put16(out, static_cast<uint16_t>(v >> 16));
}

}  // namespace

SignedPackageBuilder::SignedPackageBuilder() {
  // Both the held bytes and the digested bytes are the default mimetype, and the entry is stored,
  // not deflated.
  m_entries.push_back({"mimetype", kDefaultMimetype, kDefaultMimetype, false, true, {}});
}

SignedPackageBuilder& SignedPackageBuilder::add(const std::string& name, const std::string& data,
                                                bool compressed) {
  // Both copies start equal, so the digest matches the package until tamper changes data.
  m_entries.push_back({name, data, data, compressed, true, {}});
  return *this;
}

SignedPackageBuilder& SignedPackageBuilder::addUnsigned(const std::string& name,
                                                        const std::string& data) {
  // isSigned false keeps the entry out of SignedInfo while it still goes into the package.
  m_entries.push_back({name, data, data, false, false, {}});
  return *this;
}

SignedPackageBuilder& SignedPackageBuilder::tamper(const std::string& name,
                                                   const std::string& data) {
  // Only data changes; signedData keeps the original bytes, so the digest in SignedInfo no longer
  // matches what the package holds. Every entry of that name changes, and an unknown name changes
  // nothing.
  for (Entry& entry : m_entries)
    if (entry.name == name) entry.data = data;
  return *this;
}

SignedPackageBuilder& SignedPackageBuilder::transform(const std::string& name,
                                                      const std::string& algorithm) {
  // The digest still covers signedData as is; only the reference's Transforms element changes.
  for (Entry& entry : m_entries)
    if (entry.name == name) entry.transform = algorithm;
  return *this;
}

SignedPackageBuilder& SignedPackageBuilder::reference(const std::string& uri,
                                                      const std::string& data) {
  // Extra references come after all entry references in SignedInfo and need no matching entry.
  m_references.push_back({uri, data});
  return *this;
}

SignedPackageBuilder& SignedPackageBuilder::compressMimetype() {
  // Acts on the first entry, which the constructor makes the mimetype.
  m_entries.front().compressed = true;
  return *this;
}

SignedPackageBuilder& SignedPackageBuilder::mimetypeLast() {
  // The name check keeps a second call, or a call after withoutMimetype, from moving some other
  // entry.
  if (!m_entries.empty() && m_entries.front().name == "mimetype") {
    Entry mimetype = m_entries.front();
    m_entries.erase(m_entries.begin());
    m_entries.push_back(mimetype);
  }
  return *this;
}

SignedPackageBuilder& SignedPackageBuilder::withoutMimetype() {
  if (!m_entries.empty() && m_entries.front().name == "mimetype")
    m_entries.erase(m_entries.begin());
  return *this;
}

SignedPackageBuilder& SignedPackageBuilder::signer(const TestCertificate& signer,
                                                   std::vector<TestCertificate> chain) {
  m_hasSigner = true;
  m_certificates.clear();
  m_certificates.push_back(signer);
  for (TestCertificate& certificate : chain) m_certificates.push_back(std::move(certificate));
  return *this;
}

SignedPackageBuilder& SignedPackageBuilder::signingKey(const TestCertificate& key) {
  m_signingKey = {key};
  return *this;
}

std::string SignedPackageBuilder::signaturesXml() const {
  // Without signer() there is no signature document, and packageEntries adds no signature file.
  if (!m_hasSigner) return {};
  // The signed information exactly as exclusive canonicalisation renders
  // it, so the bytes signed are the bytes written.
  std::string info = std::string("<SignedInfo xmlns=\"") + kDsigNamespace + "\">";
  info += std::string("<CanonicalizationMethod Algorithm=\"") + kExclusiveC14N +
          "\"></CanonicalizationMethod>";
  info += std::string("<SignatureMethod Algorithm=\"") + kEcdsaSha256 + "\"></SignatureMethod>";
  auto addReference = [&](const std::string& uri, const std::string& data,
                          const std::string& transform) {
    info += "<Reference URI=\"" + attributeText(uri) + "\">";
    if (!transform.empty())
      info += "<Transforms><Transform Algorithm=\"" + attributeText(transform) +
              "\"></Transform></Transforms>";
    info += std::string("<DigestMethod Algorithm=\"") + kSha256 + "\"></DigestMethod>";
    info += "<DigestValue>" + base64(sha256(data)) + "</DigestValue></Reference>";
  };
  // References follow entry order, so after mimetypeLast the mimetype reference is last as well;
  // entry names are percent-encoded, while extra URIs are written as given apart from attribute
  // escaping.
  for (const Entry& entry : m_entries)
    if (entry.isSigned) addReference(uriOf(entry.name), entry.signedData, entry.transform);
  for (const ExtraReference& extra : m_references) addReference(extra.uri, extra.data, {});
  info += "</SignedInfo>";

  // signingKey replaces only the key that signs; the certificates written stay the signer's chain,
  // so a key that does not match the certificate can be built.
  const TestCertificate& key = m_signingKey.empty() ? m_certificates.front() : m_signingKey.front();
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<signatures>";
  xml += std::string("<Signature xmlns=\"") + kDsigNamespace + "\" Id=\"signature\">";
  xml += info;
  // The signature covers the info string byte for byte, the same text inserted just above, so
  // nothing needs canonicalising afterwards.
  xml += "<SignatureValue>" + base64(key.signSha256(info)) + "</SignatureValue>";
  xml += "<KeyInfo><X509Data>";
  for (const TestCertificate& certificate : m_certificates)
    xml += "<X509Certificate>" + base64(certificate.der()) + "</X509Certificate>";
  xml += "</X509Data></KeyInfo></Signature></signatures>\n";
  return xml;
}

std::vector<SignedPackageBuilder::Entry> SignedPackageBuilder::packageEntries() const {
  // Works on a copy, so m_entries is left untouched and the signature is built afresh on each
  // call.
  std::vector<Entry> entries = m_entries;
  if (m_hasSigner) {
    const std::string xml = signaturesXml();
    entries.push_back({kSignatureFile, xml, xml, true, false, {}});
  }
  return entries;
}

std::string SignedPackageBuilder::zipBytes() const {
  // Local records go into out and the matching central directory records into directory in the
  // same pass; directory and the end record pointing at it are appended afterwards.
  std::string out;
  std::string directory;
  uint16_t count = 0;
  for (const Entry& entry : packageEntries()) {
    const std::string stored = entry.compressed ? deflated(entry.data) : entry.data;
    // The CRC is of the uncompressed bytes, while the two size fields record stored and original
    // lengths separately.
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()),
                                    static_cast<uInt>(entry.data.size())));
    const uint16_t method = entry.compressed ? kDeflate : kStored;
    // The local record's start, taken before it is written, is what its directory record points
    // back to.
    const auto offset = static_cast<uint32_t>(out.size());
    // Fields shared by local and directory records, in the same order in both; an extra field
    // length of 0 puts the name directly before the data.
    auto common = [&](std::string& record) {
      put16(record, kVersion20);
      put16(record, kUtf8Names);
      put16(record, method);
      put16(record, kDosTime);
      put16(record, kDosDate);
      put32(record, crc);
      put32(record, static_cast<uint32_t>(stored.size()));
      put32(record, static_cast<uint32_t>(entry.data.size()));
      put16(record, static_cast<uint16_t>(entry.name.size()));
      put16(record, 0);  // extra field
    };
    // Local record signature, then the common fields, the name and the stored bytes.
    put32(out, 0x04034b50);
    common(out);
    out += entry.name;
    out += stored;

    // The directory record puts a version-made-by field before the common fields, then comment
    // length, disk, attributes and the local record's offset.
    put32(directory, 0x02014b50);
    put16(directory, kVersion20);  // made by
    common(directory);
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += entry.name;
    ++count;
  }
  const auto directoryOffset = static_cast<uint32_t>(out.size());
  out += directory;
  // End record: disk numbers 0, the entry count on this disk and in total, the directory's size
  // and offset, and a zero comment length.
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, count);
  put16(out, count);
  put32(out, static_cast<uint32_t>(directory.size()));
  put32(out, directoryOffset);
  put16(out, 0);
  return out;
}

void SignedPackageBuilder::writeZip(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string bytes = zipBytes();
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state is checked once after writing, which also catches a failure to open the file.
  if (!out) throw std::runtime_error("can't write " + path);
}

void SignedPackageBuilder::writeFolder(const std::string& folder) const {
  namespace fs = std::filesystem;
  for (const Entry& entry : packageEntries()) {
    // Parent folders such as META-INF are created per entry; data, not signedData, is written, so
    // tampered bytes appear, and writing in package order lets a repeated name end with its last
    // data.
    const fs::path path = fs::path(folder) / entry.name;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(entry.data.data(), static_cast<std::streamsize>(entry.data.size()));
    if (!out) throw std::runtime_error("can't write " + path.string());
  }
}

}  // namespace testsupport
