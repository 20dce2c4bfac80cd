/*
 * Loads the database library at construction and binds each entry point by name. Calls then go
 * either to the product database, whose pdb functions use a session opened at once, or to the
 * installer database, whose tarn functions use a session opened on first need. An entry point that
 * stays null makes its wrapper return kLibraryNotLoaded instead of calling. A non-master wrapper,
 * or a failed product session, unloads the library and clears every pointer, so isGood() then
 * reports false. Writing installer payloads returns kNotSupported.
 */
#include "messaging/PDBWrapper.h"

#include "messaging/DebugAlert.h"
#include "messaging/SharedLib.h"

namespace Velt {

using ArborTalkUtils::SharedLib;

namespace {

template <class F>
void bind(SharedLib* library, F& function, const char* name) {
  // F must be the function-pointer type of the field; the looked-up address is cast to it
  // unchecked.
  function = reinterpret_cast<F>(SharedLib::getFunctionPtr(library, name));
}

}  // namespace

PDBWrapper::PDBWrapper(bool master, tarnDomain domain) : mDomain(domain), mMaster(master) {
  mLibrary = SharedLib::loadPDBLibrary(kLibraryName);
  // Without the library nothing is bound, and isGood() stays false.
  if (mLibrary == nullptr) return;
  Functions& f = mFunctions;
  bind(mLibrary, f.pdbOpenSessionNoCreate, "pdbOpenSessionNoCreate");
  bind(mLibrary, f.pdbCloseSession, "pdbCloseSession");
  bind(mLibrary, f.pdbGetDomainDataSubdomains, "pdbGetDomainDataSubdomains");
  bind(mLibrary, f.pdbGetDomainDataKeys, "pdbGetDomainDataKeys");
  bind(mLibrary, f.pdbGetDomainData, "pdbGetDomainData");
  bind(mLibrary, f.pdbSetDomainData, "pdbSetDomainData");
  bind(mLibrary, f.pdbRemoveDomainData, "pdbRemoveDomainData");
  bind(mLibrary, f.tarnOpenSession, "tarnOpenSession");
  bind(mLibrary, f.tarnCloseSession, "tarnCloseSession");
  bind(mLibrary, f.tarnGetCollectionPayloads, "tarnGetCollectionPayloads");
  bind(mLibrary, f.tarnGetPayloadDataKeys, "tarnGetPayloadDataKeys");
  bind(mLibrary, f.tarnGetPayloadData, "tarnGetPayloadData");
  bind(mLibrary, f.tarnGetPayloads, "tarnGetPayloads");
  bind(mLibrary, f.tarnGetLastModTime, "tarnGetLastModTime");
  bind(mLibrary, f.pdbGetLastModTime, "pdbGetLastModTime");

  // The installer database waits for its first question: most runs ask it
  // none.
  if (master && f.pdbOpenSessionNoCreate != nullptr &&
      f.pdbOpenSessionNoCreate(&mProductSession) == kTarnSuccess)
    return;
  // Reached for a non-master wrapper, a missing open function or a failed open.
  mProductSession = nullptr;
  VT_DEBUG_ALERT("PDBWrapper - pdbOpenSessionNoCreate() failed.");
  // unload clears the pointers, so every later call returns kLibraryNotLoaded.
  unload();
}

PDBWrapper::~PDBWrapper() {
  if (mProductSession != nullptr) {
    // A missing close function yields kCloseFunctionMissing, so the alert is still raised.
    const tarnStatus status = mFunctions.pdbCloseSession
                                  ? mFunctions.pdbCloseSession(mProductSession)
                                  : tarnStatus{kCloseFunctionMissing};
    if (status != kTarnSuccess) VT_DEBUG_ALERT("PDBWrapper - pdbCloseSession() failed.");
  }
  if (mInstallerSession != nullptr) {
    const tarnStatus status = mFunctions.tarnCloseSession
                                  ? mFunctions.tarnCloseSession(mInstallerSession)
                                  : tarnStatus{kCloseFunctionMissing};
    if (status != kTarnSuccess) VT_DEBUG_ALERT("PDBWrapper - tarnCloseSession() failed.");
  }
  // Unloaded only after both sessions are closed, because closing calls into the library.
  unload();
}

tarniSession PDBWrapper::installerSession() {
  // Without the installer database, locations come from the product
  // database alone; it is looked for once.
  std::call_once(mInstallerOnce, [this] {
    // Needs the product session, so a wrapper whose product session failed never opens the
    // installer one.
    if (mProductSession == nullptr || mFunctions.tarnOpenSession == nullptr ||
        mFunctions.tarnOpenSession(&mInstallerSession) != kTarnSuccess)
      mInstallerSession = nullptr;
  });
  return mInstallerSession;
}

void PDBWrapper::unload() {
  SharedLib::unloadPDBLibrary(mLibrary);
  mLibrary = nullptr;
  // Resets every function pointer, so the wrappers report kLibraryNotLoaded.
  mFunctions = Functions();
}

bool PDBWrapper::isGood() const {
  return mLibrary != nullptr;
}

bool PDBWrapper::useDomainData(tarnDomain domain) const {
  // Domain data is used only by a master with a non-zero domain; every other call reads installer
  // payloads instead.
  return mMaster && domain != 0;
}

tarnStatus PDBWrapper::pdbGetDomainDataSubdomains(tarnDomain domain, tarnTextList* subdomains) {
  // In the fallback, the installed payloads of the domain collection stand as the subdomains.
  if (!useDomainData(domain))
    return tarnGetCollectionPayloads(kInstalledState, kDomainCollection, subdomains);
  if (mFunctions.pdbGetDomainDataSubdomains == nullptr) return kLibraryNotLoaded;
  return mFunctions.pdbGetDomainDataSubdomains(mProductSession, domain, subdomains);
}

tarnStatus PDBWrapper::pdbGetDomainDataKeys(tarnDomain domain, const char* subdomain,
                                            tarnTextList* keys) {
  // In the fallback, the subdomain is named as the payload.
  if (!useDomainData(domain)) return tarnGetPayloadDataKeys(subdomain, domain, keys);
  if (mFunctions.pdbGetDomainDataKeys == nullptr) return kLibraryNotLoaded;
  return mFunctions.pdbGetDomainDataKeys(mProductSession, domain, subdomain, keys);
}

tarnStatus PDBWrapper::pdbGetDomainData(tarnDomain domain, const char* subdomain, const char* key,
                                        const char** value) {
  // The fallback reads the payload with domain 0, not the given domain.
  if (!useDomainData(domain)) return tarnGetPayloadData(subdomain, 0, key, value);
  if (mFunctions.pdbGetDomainData == nullptr) return kLibraryNotLoaded;
  return mFunctions.pdbGetDomainData(mProductSession, domain, subdomain, key, value);
}

tarnStatus PDBWrapper::pdbSetDomainData(tarnDomain domain, const char* subdomain, const char* key,
                                        const char* value) {
  // Writes have no fallback and go only to the product session. After an unload the pointer is
  // null, so the result is kLibraryNotLoaded.
  if (mFunctions.pdbSetDomainData == nullptr) return kLibraryNotLoaded;
  return mFunctions.pdbSetDomainData(mProductSession, domain, subdomain, key, value);
}

tarnStatus PDBWrapper::pdbRemoveDomainData(tarnDomain domain, const char* subdomain,
                                           const char* key) {
  if (mFunctions.pdbRemoveDomainData == nullptr) return kLibraryNotLoaded;
  return mFunctions.pdbRemoveDomainData(mProductSession, domain, subdomain, key);
}

tarnStatus PDBWrapper::tarnGetCollectionPayloads(tarnInstallState state, const char* collection,
                                                 tarnTextList* payloads) {
  if (mFunctions.tarnGetCollectionPayloads == nullptr) return kLibraryNotLoaded;
  tarniSession session = installerSession();
  // kNoInstallerSession means the installer session could not be opened.
  if (session == nullptr) return kNoInstallerSession;
  return mFunctions.tarnGetCollectionPayloads(session, state, collection, payloads);
}

tarnStatus PDBWrapper::tarnGetPayloadDataKeys(const char* payload, tarnDomain domain,
                                              tarnTextList* keys) {
  if (mFunctions.tarnGetPayloadDataKeys == nullptr) return kLibraryNotLoaded;
  tarniSession session = installerSession();
  if (session == nullptr) return kNoInstallerSession;
  return mFunctions.tarnGetPayloadDataKeys(session, payload, domain, keys);
}

tarnStatus PDBWrapper::tarnGetPayloadData(const char* payload, tarnDomain domain, const char* key,
                                          const char** value) {
  if (mFunctions.tarnGetPayloadData == nullptr) return kLibraryNotLoaded;
  tarniSession session = installerSession();
  if (session == nullptr) return kNoInstallerSession;
  return mFunctions.tarnGetPayloadData(session, payload, domain, key, value);
}

tarnStatus PDBWrapper::tarnGetPayloads(tarnInstallState state, tarnTextList* payloads) {
  if (mFunctions.tarnGetPayloads == nullptr) return kLibraryNotLoaded;
  tarniSession session = installerSession();
  if (session == nullptr) return kNoInstallerSession;
  return mFunctions.tarnGetPayloads(session, state, payloads);
}

tarnStatus PDBWrapper::tarnSetPayloadData(const char*, tarnDomain, const char*, const char*) {
  return kNotSupported;
}

tarnStatus PDBWrapper::tarnRemovePayloadData(const char*, tarnDomain, const char*) {
  return kNotSupported;
}

tarnStatus PDBWrapper::tarnAddPayload(const char*) {
  return kNotSupported;
}

tarnStatus PDBWrapper::tarnRemovePayload(const char*) {
  return kNotSupported;
}

tarnStatus PDBWrapper::tarnGetLastModTime(uint32_t* time) {
  // The output is zeroed first, so the caller sees 0 even when kLibraryNotLoaded is returned.
  if (time != nullptr) *time = 0;
  if (mFunctions.tarnGetLastModTime == nullptr) return kLibraryNotLoaded;
  return mFunctions.tarnGetLastModTime(time);
}

tarnStatus PDBWrapper::pdbGetLastModTime(uint32_t* time) {
  // This works the same as tarnGetLastModTime, but for the product database.
  if (time != nullptr) *time = 0;
  if (mFunctions.pdbGetLastModTime == nullptr) return kLibraryNotLoaded;
  return mFunctions.pdbGetLastModTime(time);
}

}  // namespace Velt
