#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <openssl/types.h>

namespace nimbrel {

// How a signer's certificate chain stands.
struct ChainVerdict {
  bool valid = true;         // false: a forged or malformed chain
  bool untrusted = false;    // it leads to no root of the store
  bool selfSigned = false;   // the signer's certificate is its own issuer
  bool expired = false;      // a certificate of the chain is past its end
  bool notYetValid = false;  // or before its start
  bool notForCode = false;   // a certificate of the chain is not meant for code signing
  std::string problem;       // why it is not valid
};

// The root certificates a signature may lead to: the system's certificate
// store (OpenSSL's default file and folder, which SSL_CERT_FILE and
// SSL_CERT_DIR move) when asked for, and every PEM certificate in the files
// of one folder (Nimbrel's "TrustStore", for the maker's own roots). The
// roots are gathered at the first verify and kept for the later ones: the
// system's file (the whole bundle of ca-certificates) is read once per
// store, and a validation run makes one store.
class TrustStore {
 public:
  TrustStore();
  ~TrustStore();
  TrustStore(TrustStore&&) noexcept;
  TrustStore& operator=(TrustStore&&) noexcept;

  // Reads every file of the folder; files that hold no certificate are
  // passed over, and a missing folder gives an empty store.
  static TrustStore fromFolder(const std::string& folder);
  // The system's roots and those of the folder.
  static TrustStore systemAndFolder(const std::string& folder);

  // Adds the certificates of PEM text; how many there were.
  size_t addPem(const std::string& pem);
  size_t size() const { return m_roots.size(); }
  void useSystemRoots(bool use);

  // A signer must be meant for code signing, and so must every authority
  // of its chain that names its uses.

  // Builds the chain from the signer's certificate through the others to a
  // root of the store, at the current time. Any thread.
  ChainVerdict verify(X509* signer, const std::vector<X509*>& others) const;

 private:
  // The roots as OpenSSL looks them up, made at the first call.
  std::shared_ptr<X509_STORE> roots() const;

  std::vector<std::shared_ptr<X509>> m_roots;
  bool m_systemRoots = false;
  std::unique_ptr<std::mutex> m_storeMutex = std::make_unique<std::mutex>();
  mutable std::shared_ptr<X509_STORE> m_store;
};

}  // namespace nimbrel
