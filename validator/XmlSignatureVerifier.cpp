/*
 * Verifies the single XML signature of a signature file against the entries of a SignedContent.
 * verify first checks the document's shape itself: exactly one Signature, and each Reference
 * either a plain same-document Id or a safe entry name that the content holds and that has no
 * transforms. The signature must also carry at least one readable certificate. The signature is
 * then handed to xmlsec with an allow-list of transforms and the first certificate's key. During
 * that call a thread-local Session lets the globally registered I/O callbacks open only the
 * checked names, note which they opened and stop once a byte limit is passed.
 */
#include "validator/XmlSignatureVerifier.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <xmlsec/base64.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/io.h>
#include <xmlsec/keys.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <mutex>
#include <vector>

#include "validator/EntryName.h"

namespace nimbrel {

namespace {

// What the input callbacks may read during one verification.
struct Session {
  // The package whose entries openUri opens; verify sets it just before verification.
  SignedContent* content = nullptr;
  // Entry names that passed the reference checks in verify. matchUri accepts a URI only if it is
  // one of these.
  std::set<std::string> allowed;
  // Points into the result, so each entry the library actually opened is reported back as covered.
  std::set<std::string>* covered = nullptr;
  // A running total over all references, compared with limit after every positive read.
  uint64_t bytesRead = 0;
  uint64_t limit = 0;
  // Set when the total passes limit; verify then reports the signature malformed, whatever the
  // library's status.
  bool overLimit = false;
};

// Being thread-local, verifications on different threads each see their own session through the
// same global callbacks. It is null outside a verification, and then matchUri refuses every URI.
thread_local Session* t_session = nullptr;
// Filled by recordError. verify clears it before each verification and adds it to the problem when
// the library fails.
thread_local std::string t_lastError;

// Installs the session only for the span of xmlSecDSigCtxVerify and clears it on leaving,
// including when an exception is thrown, so no callback reaches a session whose frame has gone.
class SessionScope {
 public:
  explicit SessionScope(Session* session) { t_session = session; }
  ~SessionScope() { t_session = nullptr; }
  SessionScope(const SessionScope&) = delete;
  SessionScope& operator=(const SessionScope&) = delete;
};

// A heap box for the reader, since the library carries only a void* between open, read and close.
struct OpenEntry {
  std::unique_ptr<ContentReader> reader;
};

// The library reads reference URIs only through these: nothing outside the
// current content, and only the names the references were checked for.
int matchUri(const char* uri) {
  return t_session && uri && t_session->allowed.count(uri) ? 1 : 0;
}

void* openUri(const char* uri) {
  if (!matchUri(uri)) return nullptr;
  std::unique_ptr<ContentReader> reader = t_session->content->open(uri);
  if (!reader) return nullptr;
  // An entry is recorded as covered when it is opened, before any of its bytes are read.
  t_session->covered->insert(uri);
  return new OpenEntry{std::move(reader)};
}

int readUri(void* context, char* buffer, int length) {
  auto* entry = static_cast<OpenEntry*>(context);
  if (!t_session || !entry) return -1;
  // Zero and negative reader results pass straight to the library; only positive counts add to the
  // total.
  const int n = entry->reader->read(buffer, length);
  if (n > 0) {
    t_session->bytesRead += static_cast<uint64_t>(n);
    // The test is "greater than", so content of exactly limit bytes passes. The read that crosses
    // the limit returns -1, which fails the verification, and overLimit lets verify say why.
    if (t_session->bytesRead > t_session->limit) {
      t_session->overLimit = true;
      return -1;
    }
  }
  return n;
}

int closeUri(void* context) {
  delete static_cast<OpenEntry*>(context);
  return 0;
}

// Keeps only the last error the library reports on this thread: the text for its reason code,
// followed by the message unless that is empty or the literal "NULL".
void recordError(const char*, int, const char*, const char*, const char*, int reason,
                 const char* message) {
  const char* text = xmlSecErrorsGetMsg(static_cast<xmlSecSize>(reason));
  t_lastError = text ? text : "";
  if (message && *message && std::string(message) != "NULL") {
    if (!t_lastError.empty()) t_lastError += ": ";
    t_lastError += message;
  }
}

// Parser diagnostics are dropped, not printed; verify reports problems in its own words.
void silentGeneric(void*, const char*, ...) {}
void silentStructured(void*, xmlErrorPtr) {}

// The setup runs once per process. If any step fails, ready stays false and every later call
// returns false without trying again.
bool initialise() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, silentGeneric);
    xmlSetStructuredErrorFunc(nullptr, silentStructured);
    if (xmlSecInit() < 0) return;
    if (xmlSecCheckVersion() != 1) return;
    xmlSecErrorsSetCallback(recordError);
    if (xmlSecCryptoAppInit(nullptr) < 0) return;
    if (xmlSecCryptoInit() < 0) return;
    // No files of the machine, no network: only the input callbacks above.
    xmlSecIOCleanupCallbacks();
    if (xmlSecIORegisterCallbacks(matchUri, openUri, readUri, closeUri) < 0) return;
    ready = true;
  });
  return ready;
}

// Restricts the context to an allow-list. References may use the canonical forms, SHA-2 digests
// and the enveloped transform; SignedInfo may use the canonical forms with RSA or ECDSA over
// SHA-2. Any failure to enable one of them returns false, so a partly configured context is not
// used.
bool enableTransforms(xmlSecDSigCtxPtr context) {
  const xmlSecTransformId canonical[] = {
      xmlSecTransformInclC14NId,   xmlSecTransformInclC14NWithCommentsId,
      xmlSecTransformExclC14NId,   xmlSecTransformExclC14NWithCommentsId,
      xmlSecTransformInclC14N11Id, xmlSecTransformInclC14N11WithCommentsId,
  };
  const xmlSecTransformId digests[] = {xmlSecTransformSha256Id, xmlSecTransformSha384Id,
                                       xmlSecTransformSha512Id};
  const xmlSecTransformId signatures[] = {
      xmlSecTransformRsaSha256Id,   xmlSecTransformRsaSha384Id,   xmlSecTransformRsaSha512Id,
      xmlSecTransformEcdsaSha256Id, xmlSecTransformEcdsaSha384Id, xmlSecTransformEcdsaSha512Id,
  };
  for (xmlSecTransformId id : canonical) {
    if (xmlSecDSigCtxEnableReferenceTransform(context, id) < 0) return false;
    if (xmlSecDSigCtxEnableSignatureTransform(context, id) < 0) return false;
  }
  for (xmlSecTransformId id : digests)
    if (xmlSecDSigCtxEnableReferenceTransform(context, id) < 0) return false;
  if (xmlSecDSigCtxEnableReferenceTransform(context, xmlSecTransformEnvelopedId) < 0) return false;
  for (xmlSecTransformId id : signatures)
    if (xmlSecDSigCtxEnableSignatureTransform(context, id) < 0) return false;
  return true;
}

bool isDsig(xmlNodePtr node, const xmlChar* name) {
  return node && node->type == XML_ELEMENT_NODE && xmlSecCheckNodeName(node, name, xmlSecDSigNs);
}

// Every Signature element of the document, without recursion.
std::vector<xmlNodePtr> findSignatures(xmlNodePtr root) {
  std::vector<xmlNodePtr> found;
  xmlNodePtr node = root;
  while (node) {
    if (isDsig(node, xmlSecNodeSignature)) found.push_back(node);
    // The walk descends only into element nodes.
    if (node->children && node->type == XML_ELEMENT_NODE) {
      node = node->children;
      continue;
    }
    while (node && node != root && !node->next) node = node->parent;
    if (!node || node == root) break;
    node = node->next;
  }
  return found;
}

// present tells a missing attribute from an empty one, since both return an empty string.
std::string attribute(xmlNodePtr node, const char* name, bool* present) {
  xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
  *present = value != nullptr;
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// Returns null when the text is missing, is not base64 or is not a DER certificate. The result
// owns the X509 and frees it with X509_free.
std::shared_ptr<X509> readCertificate(xmlNodePtr node) {
  xmlChar* text = xmlNodeGetContent(node);
  if (!text) return nullptr;
  // Decoded in place: base64 only shrinks.
  xmlSecSize size = 0;
  const int decoded = xmlSecBase64DecodeInPlace(text, &size);
  // A decoding error yields an empty buffer, which is refused just below.
  std::vector<unsigned char> der(text, text + (decoded < 0 ? 0 : size));
  xmlFree(text);
  if (der.empty()) return nullptr;
  const unsigned char* bytes = der.data();
  X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
  if (!certificate) return nullptr;
  return std::shared_ptr<X509>(certificate, &X509_free);
}

XmlSignatureResult malformed(XmlSignatureResult result, std::string problem) {
  result.outcome = XmlSignatureResult::Outcome::kMalformed;
  result.problem = std::move(problem);
  return result;
}

}  // namespace

XmlSignatureResult XmlSignatureVerifier::verify(const std::string& xml, SignedContent& content,
                                                uint64_t maxContentBytes) {
  XmlSignatureResult result;
  // The size is checked before the library is started or any parse is done.
  if (xml.size() > kMaxSignatureFileBytes)
    return malformed(std::move(result), "the signature file is too large");
  if (!initialise()) return malformed(std::move(result), "the signature library can't start");

  // NONET keeps the parser off the network and NOERROR/NOWARNING keep it quiet. The unique_ptr
  // frees the document on every return path.
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "signatures.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      &xmlFreeDoc);
  if (!doc) return malformed(std::move(result), "the signature file is not well-formed XML");
  // Entities would let a small file grow without bound.
  if (doc->intSubset || doc->extSubset)
    return malformed(std::move(result), "the signature file declares a document type");
  xmlNodePtr root = xmlDocGetRootElement(doc.get());
  const std::vector<xmlNodePtr> signatures = findSignatures(root);
  // Zero and several signatures are both malformed. A signature nested inside another also counts,
  // because the walk visits every Signature element.
  if (signatures.size() != 1) {
    return malformed(
        std::move(result),
        "the signature file holds " + std::to_string(signatures.size()) + " signatures, not one");
  }
  xmlNodePtr signature = signatures.front();

  // Its allowed names are gathered while the references are checked; the rest is filled just
  // before verification.
  Session session;
  xmlNodePtr signedInfo = xmlSecFindChild(signature, xmlSecNodeSignedInfo, xmlSecDSigNs);
  if (!signedInfo) return malformed(std::move(result), "the signature has no signed information");
  size_t references = 0;
  for (xmlNodePtr node = signedInfo->children; node; node = node->next) {
    if (!isDsig(node, xmlSecNodeReference)) continue;
    ++references;
    bool present = false;
    const std::string uri = attribute(node, "URI", &present);
    if (!present || uri.empty())
      return malformed(std::move(result), "a reference of the signature names no entry");
    if (uri[0] == '#') {
      // An element of the signature file itself, by its Id: nothing else.
      if (uri.size() == 1 || uri.find_first_of("()") != std::string::npos)
        return malformed(std::move(result), "the reference \"" + uri + "\" is not an entry");
      continue;
    }
    std::string name;
    // The name must decode from the URI, pass isSafeEntryName and not end in a slash; any failure
    // is reported as leaving the package.
    if (!entryNameOfUri(uri, name) || !isSafeEntryName(name) || name.back() == '/')
      return malformed(std::move(result), "the reference \"" + uri + "\" leaves the package");
    // An entry is signed as the bytes that are installed: a transform
    // would let other bytes pass for them.
    if (xmlNodePtr transforms = xmlSecFindChild(node, xmlSecNodeTransforms, xmlSecDSigNs)) {
      for (xmlNodePtr t = transforms->children; t; t = t->next)
        if (t->type == XML_ELEMENT_NODE)
          return malformed(std::move(result), "the reference to the entry \"" + name +
                                                  "\" transforms it before its digest");
    }
    // A name the package lacks is a mismatch rather than malformed, since the file is well formed
    // but signs something that isn't there. verify stops at the first such reference.
    if (!content.hasFile(name)) {
      result.outcome = XmlSignatureResult::Outcome::kMismatch;
      result.problem = "the reference \"" + uri + "\" names no entry of the package";
      return result;
    }
    session.allowed.insert(name);
  }
  // Only Reference elements are counted; a SignedInfo without one would verify nothing.
  if (references == 0) return malformed(std::move(result), "the signature covers nothing");

  xmlNodePtr keyInfo = xmlSecFindChild(signature, xmlSecNodeKeyInfo, xmlSecDSigNs);
  // Certificates are gathered from every X509Data under KeyInfo, in document order, and one
  // unreadable certificate rejects the whole signature. All of them go into the result, but only
  // the first supplies the key below.
  for (xmlNodePtr data = keyInfo ? keyInfo->children : nullptr; data; data = data->next) {
    if (!isDsig(data, xmlSecNodeX509Data)) continue;
    for (xmlNodePtr node = data->children; node; node = node->next) {
      if (!isDsig(node, xmlSecNodeX509Certificate)) continue;
      std::shared_ptr<X509> certificate = readCertificate(node);
      if (!certificate)
        return malformed(std::move(result), "a certificate of the signature can't be read");
      result.certificates.push_back(std::move(certificate));
    }
  }
  if (result.certificates.empty())
    return malformed(std::move(result), "the signature carries no signer's certificate");

  // Marks the Id attributes as XML IDs, so "#id" references resolve without a DTD, which was
  // refused above.
  const xmlChar* ids[] = {reinterpret_cast<const xmlChar*>("Id"), nullptr};
  xmlSecAddIDs(doc.get(), root, ids);

  std::unique_ptr<xmlSecDSigCtx, decltype(&xmlSecDSigCtxDestroy)> context(
      xmlSecDSigCtxCreate(nullptr), &xmlSecDSigCtxDestroy);
  if (!context || !enableTransforms(context.get()))
    return malformed(std::move(result), "the signature library can't start");
  // X509_get_pubkey returns a new reference. Once xmlSecOpenSSLEvpKeyAdopt succeeds the key data
  // owns it; otherwise it is freed here.
  EVP_PKEY* publicKey = X509_get_pubkey(result.certificates.front().get());
  xmlSecKeyDataPtr keyData = publicKey ? xmlSecOpenSSLEvpKeyAdopt(publicKey) : nullptr;
  if (!keyData) {
    EVP_PKEY_free(publicKey);
    return malformed(std::move(result), "the signer's certificate holds no usable key");
  }
  xmlSecKeyPtr key = xmlSecKeyCreate();
  // If attaching fails, the key data still belongs to this code and is destroyed together with the
  // empty key.
  if (!key || xmlSecKeySetValue(key, keyData) < 0) {
    xmlSecKeyDataDestroy(keyData);
    if (key) xmlSecKeyDestroy(key);
    return malformed(std::move(result), "the signer's certificate holds no usable key");
  }
  // The context owns the key from here.
  context->signKey = key;
  context->flags |= XMLSEC_DSIG_FLAGS_IGNORE_MANIFESTS;
  // Only same-document and remote URI types are enabled. Remote ones can still be resolved only by
  // the callbacks registered in initialise, which accept just session.allowed.
  context->enabledReferenceUris = xmlSecTransformUriTypeSameDocument | xmlSecTransformUriTypeRemote;

  session.content = &content;
  session.covered = &result.covered;
  session.limit = maxContentBytes;
  // Cleared so that an error left by an earlier verification on this thread is not reported for
  // this one.
  t_lastError.clear();
  int status = -1;
  {
    SessionScope scope(&session);
    // The scope closes before the results are read, so t_session is already null when verify
    // inspects the session.
    status = xmlSecDSigCtxVerify(context.get(), signature);
  }
  // Checked before status: passing the limit makes readUri fail, which would otherwise surface as
  // an unspecific library failure.
  if (session.overLimit)
    return malformed(std::move(result), "the package holds more data than can be checked");
  // A negative status means the library could not process the signature at all. That differs from
  // a processed signature that failed, which is handled below.
  if (status < 0) {
    std::string problem = "the signature can't be checked";
    if (!t_lastError.empty()) problem += " (" + t_lastError + ")";
    return malformed(std::move(result), problem);
  }
  // Success is judged by the context status and not by the return value alone; a signature that
  // was processed but did not verify is still a non-negative return.
  if (context->status == xmlSecDSigStatusSucceeded) {
    result.outcome = XmlSignatureResult::Outcome::kVerified;
    return result;
  }
  result.outcome = XmlSignatureResult::Outcome::kMismatch;
  result.problem = "the signature value does not verify with the signer's certificate";
  // The first reference whose status is not success replaces the general problem with one that
  // names its URI. When every reference succeeded, the signature value itself is blamed.
  const xmlSecSize count = xmlSecPtrListGetSize(&context->signedInfoReferences);
  for (xmlSecSize i = 0; i < count; ++i) {
    auto* reference = static_cast<xmlSecDSigReferenceCtxPtr>(
        xmlSecPtrListGetItem(&context->signedInfoReferences, i));
    if (reference && reference->status != xmlSecDSigStatusSucceeded) {
      const std::string uri = reference->uri ? reinterpret_cast<const char*>(reference->uri) : "";
      result.problem = "the entry \"" + uri + "\" does not match the signature";
      break;
    }
  }
  return result;
}

}  // namespace nimbrel
