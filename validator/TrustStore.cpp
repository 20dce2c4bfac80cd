/*
 * Holds root certificates parsed from PEM text and verifies signer chains against them with
 * OpenSSL. fromFolder and addPem gather roots into m_roots. roots() turns them, plus the system
 * defaults when asked for, into an X509_STORE under a mutex. That store is built at first use and
 * cached until addPem or useSystemRoots drops it. verify builds a chain from the signer through
 * the offered certificates. A callback records the tolerated problems in the ChainVerdict and lets
 * verification go on. Afterwards, extended key usage is checked along the chain that was built.
 */
#include "validator/TrustStore.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace nimbrel {

namespace {

// Larger files are not certificates.
constexpr std::uintmax_t kMaxTrustFileBytes = 1u << 20;

// The verification goes on past the problems that make a warning; any
// other stops it and makes the chain invalid.
int recordProblem(int ok, X509_STORE_CTX* context) {
  // OpenSSL calls back with ok set for each step that passed; only failures need examining.
  if (ok) return 1;
  // The verdict is the app data that verify attaches before calling X509_verify_cert.
  auto* verdict = static_cast<ChainVerdict*>(X509_STORE_CTX_get_app_data(context));
  const int error = X509_STORE_CTX_get_error(context);
  switch (error) {
    // Returning 1 tells OpenSSL to carry on despite the error, so one run can record several
    // flags, such as a chain that is both untrusted and expired.
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      verdict->selfSigned = true;
      return 1;
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      verdict->untrusted = true;
      return 1;
    case X509_V_ERR_CERT_HAS_EXPIRED:
      verdict->expired = true;
      return 1;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      verdict->notYetValid = true;
      return 1;
    // Any other error stops verification with 0 and keeps OpenSSL's description of it as the
    // reason.
    default:
      verdict->valid = false;
      verdict->problem = X509_verify_cert_error_string(error);
      return 0;
  }
}

// An authority without the extension may issue for any use; a signer must
// name code signing.
bool meantForCode(X509* certificate, bool signer) {
  const bool named = (X509_get_extension_flags(certificate) & EXFLAG_XKUSAGE) != 0;
  // Without the extension, an authority passes and a signer fails.
  if (!named) return !signer;
  const uint32_t uses = X509_get_extended_key_usage(certificate);
  // anyExtendedKeyUsage is accepted only from an authority, never from the signer.
  return (uses & XKU_CODE_SIGN) != 0 || (!signer && (uses & XKU_ANYEKU) != 0);
}

}  // namespace

TrustStore::TrustStore() = default;
TrustStore::~TrustStore() = default;
TrustStore::TrustStore(TrustStore&&) noexcept = default;
TrustStore& TrustStore::operator=(TrustStore&&) noexcept = default;

TrustStore TrustStore::systemAndFolder(const std::string& folder) {
  TrustStore store = fromFolder(folder);
  store.m_systemRoots = true;
  return store;
}

TrustStore TrustStore::fromFolder(const std::string& folder) {
  TrustStore store;
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<fs::path> files;
  // Any error ends the listing without a report, so a missing folder gives no files and an empty
  // store. Entries that are not regular files, or that are over 1 MiB, are skipped.
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file(error) && it->file_size(error) <= kMaxTrustFileBytes)
      files.push_back(it->path());
  }
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    // A file that holds no PEM certificate adds nothing.
    store.addPem(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  return store;
}

void TrustStore::useSystemRoots(bool use) {
  m_systemRoots = use;
  // Dropping the cached store makes the next roots() rebuild it with the new setting.
  m_store.reset();
}

std::shared_ptr<X509_STORE> TrustStore::roots() const {
  // The lock makes concurrent verify calls build the store once and then share that same store.
  std::lock_guard<std::mutex> lock(*m_storeMutex);
  if (m_store) return m_store;
  std::shared_ptr<X509_STORE> store(X509_STORE_new(), &X509_STORE_free);
  if (!store) return nullptr;
  // The system's file is read whole here; its folder is looked up by
  // subject hash as chains are built.
  if (m_systemRoots) X509_STORE_set_default_paths(store.get());
  ERR_clear_error();
  // The store takes its own reference to each root; m_roots keeps its references too.
  for (const auto& root : m_roots) X509_STORE_add_cert(store.get(), root.get());
  m_store = store;
  return m_store;
}

size_t TrustStore::addPem(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) return 0;
  size_t added = 0;
  // Reads one certificate after another until parsing fails, so any text after the last
  // certificate is ignored.
  while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    m_roots.emplace_back(certificate, &X509_free);
    ++added;
  }
  // The cached store is dropped only when something was added.
  if (added > 0) m_store.reset();
  return added;
}

ChainVerdict TrustStore::verify(X509* signer, const std::vector<X509*>& others) const {
  ChainVerdict verdict;
  const std::shared_ptr<X509_STORE> store = roots();
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                          &X509_STORE_CTX_free);
  // The stack borrows the certificates.
  auto freeStack = [](STACK_OF(X509) * stack) { sk_X509_free(stack); };
  std::unique_ptr<STACK_OF(X509), decltype(freeStack)> chain(sk_X509_new_null(), freeStack);
  // A null signer or any failed allocation gives an invalid verdict with this one reason.
  if (!signer || !store || !context || !chain) {
    verdict.valid = false;
    verdict.problem = "out of memory";
    return verdict;
  }
  ERR_clear_error();
  for (X509* other : others) sk_X509_push(chain.get(), other);
  if (X509_STORE_CTX_init(context.get(), store.get(), signer, chain.get()) != 1) {
    verdict.valid = false;
    verdict.problem = "the chain can't be built";
    return verdict;
  }
  X509_STORE_CTX_set_app_data(context.get(), &verdict);
  X509_STORE_CTX_set_verify_cb(context.get(), recordProblem);
  // A run whose failures the callback let pass still succeeds. A failure while valid is still true
  // means the callback never rejected anything, so the reason is read from the context.
  if (X509_verify_cert(context.get()) != 1 && verdict.valid) {
    verdict.valid = false;
    verdict.problem = X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()));
  }
  if (!verdict.valid) return verdict;
  // Extended key usage is judged only on valid chains. The signer at index 0 is held to the
  // stricter rule. Every later certificate of the built chain, the root included, is judged as an
  // authority.
  if (!meantForCode(signer, true)) verdict.notForCode = true;
  if (STACK_OF(X509)* built = X509_STORE_CTX_get0_chain(context.get()))
    for (int i = 1; i < sk_X509_num(built); ++i)
      if (!meantForCode(sk_X509_value(built, i), false)) verdict.notForCode = true;
  return verdict;
}

}  // namespace nimbrel
