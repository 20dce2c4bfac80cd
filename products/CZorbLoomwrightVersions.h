#pragma once

#include <memory>
#include <mutex>

#include "foundation/CString.h"
#include "foundation/CZorbPath.h"
#include "foundation/CZorbVersionNumber.h"
#include "products/CZorbLoomwright.h"

class CZoltProductInfoFromArbor;

// The versions of the web host: each picks its row of the version table
// (CZorbLoomwrightVersions.cpp) and adds the rules of its version. Versions
// 3 and 4 are complete but nothing makes them; the engine makes 9, 10 and
// 11.
class CZorbLoomwright3 : public CZorbLoomwright {
 public:
  CZorbLoomwright3();
  // Only "loomwright", always to the install folder.
  void MapTokens(const CString& destination, const CString& userFolder,
                 TokenMap& out) const override;

 protected:
  explicit CZorbLoomwright3(const Version& row);
};

class CZorbLoomwright4 : public CZorbLoomwright3 {
 public:
  CZorbLoomwright4();
};

class CZorbLoomwright6 : public CZorbLoomwright {
 public:
  CZorbLoomwright6();
  bool SupportsMultiUser() const override;
  bool SupportsMultiUserAdmin() const override;
  // The old-format conversion with the server-folder flag set.
  void MassageExtension(CZorbExtension* extension) override;
  // Rewrites an extension written for an older host (or for the former
  // edition) in place (CZorbOldFormatConversion.cpp).
  static void MassageExtension(CZorbExtension* extension, bool serverFolderFlag);

 protected:
  explicit CZorbLoomwright6(const Version& row);
};

class CZorbLoomwright7 : public CZorbLoomwright6 {
 public:
  CZorbLoomwright7();
  // The family's folders; the super-user's own folder is the shared one.
  void SetPaths(const CString& installFolder, const CString& userName) override;
  // Source-control files go to the shared "Common" folder of the year.
  void MassageDestination(CString& path) const override;
  void MassageExtension(CZorbExtension* extension) override;

 protected:
  explicit CZorbLoomwright7(const Version& row);
};

class CZorbLoomwright8 : public CZorbLoomwright7 {
 public:
  CZorbLoomwright8();
  // The major version.
  virtual uint32_t GetAppSignatureVersion() const;

 protected:
  explicit CZorbLoomwright8(const Version& row);
};

class CZorbLoomwright9 : public CZorbLoomwright8 {
 public:
  CZorbLoomwright9();
  bool IsAKInitializeSuccess() const override;
  bool IsProductReservedTokenString(const CString& token) const override;
  // With product information: its folders, the extension store and the
  // attribute readers; else the family's search alone.
  void Initialize() override;
  void MapTokens(const CString& destination, const CString& userFolder,
                 TokenMap& out) const override;
  void BuildBinPath(const CString& base, CZorbPath& out) const override;
  // This host reads no help changes: 0.
  int32_t ProcessHelpChanges(StepVector* steps, CZorbPlexarUI* ui, const CZorbExtension* extension,
                             CString& locale, CZorbPlexarUI::OperationType operation) override;
  using CZorbLoomwright::ProcessHelpChanges;
  // The UI's locale, else "defaultlocale", else the user's preferred
  // language, else "en_US".
  virtual void GetLanguageCode(CString& out) const;

 protected:
  explicit CZorbLoomwright9(const Version& row);
  // Folders of a host described by its configuration file.
  void processPhysicalParam();
  // No install folder, not initialised.
  void fail();

  bool m_akInitialized = true;
  CString m_unused;

 private:
  // The colon form of the token's POSIX folder. An existing folder's names
  // keep their stored spelling, so that one is kept rather than looked up
  // again for each file of an operation.
  CString TokenFolder(const CString& posix) const;
  struct KeptFolder {
    KeptFolder() = default;
    // A copy starts without: the folder is looked up again.
    KeptFolder(const KeptFolder&) {}
    KeptFolder& operator=(const KeptFolder&) { return *this; }
    std::mutex mutex;
    CString posix;
    CString colon;
  };
  mutable KeptFolder m_keptFolder;
};

class CZorbLoomwright10 : public CZorbLoomwright9 {
 public:
  // folder: a host added by path (its configuration file is read there);
  // empty for the one the product database knows.
  explicit CZorbLoomwright10(const CString& folder);
  ~CZorbLoomwright10() override;
  CZorbProductInfo* getProductInfo() override;
  void BuildBinPath(const CString& base, CZorbPath& out) const override;

 protected:
  CZorbLoomwright10(const CString& folder, const Version& row);

  std::unique_ptr<CZoltProductInfoFromArbor> m_productInfo;
};

class CZorbLoomwright11 : public CZorbLoomwright10 {
 public:
  explicit CZorbLoomwright11(const CString& folder);
};
