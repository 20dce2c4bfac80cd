#pragma once

// One packaging: the description and the files it lists become a KXP or
// YXP package, in phases over one PackageRun, which CZorbPlexar::CreatePackage
// runs in their order inside its journal's scope. A phase that fails has
// told why and set the run's result; the description comes back whatever
// happened.

#include <memory>

#include "engine/OperationRequests.h"
#include "extension/CZorbExtension.h"
#include "foundation/CString.h"
#include "package/CZorbPackage.h"

class CZorbPlexar;

// The working record of one packaging.
struct PackageRun : PackageRequest {
  explicit PackageRun(const PackageRequest& request) : PackageRequest(request) {}
  PackageRun(const PackageRun&) = delete;
  PackageRun& operator=(const PackageRun&) = delete;

  // 0, or what stopped the packing: the phase that failed has told why.
  int result = 0;
  // Ends every failure's message.
  CString notPackaged;
  // The description's saved copy (empty when there is none), and whether
  // the description has its bytes back from it.
  CString backup;
  bool restored = false;
  // The description was saved in place or given the package's type: it
  // needs its bytes and Finder info back.
  bool touched = false;
  // The description as loaded and saved in place for packing.
  CZorbExtension extension;
  int formatVersion = 0;
  // The package being written, beside the temporary folder; it goes
  // whatever happens, once the packer was asked to make it.
  std::unique_ptr<CZorbPackage> packager;
  CString temporary;
  bool temporaryMade = false;
  bool progressShown = false;
  int elements = 0;
  // The description's folder: every source lies below it.
  CString sourceRoot;
};

class Packaging {
 public:
  // The engine lends its UI (which must be set) and its path rules.
  Packaging(CZorbPlexar& engine, PackageRun& run) : m_engine(engine), m_run(run) {}
  Packaging(const Packaging&) = delete;
  Packaging& operator=(const Packaging&) = delete;

  // The phases, in their order.
  bool Entry();
  bool DescriptionPresent();
  bool BackUp();
  bool Load();
  bool Checks();
  bool Open();
  bool Description();
  bool Files();
  void Complete();
  void DiscardTemporary();
  void RestoreDescription();
  void TellOutcome();

 private:
  // The package must not take the place of what it is made from: the
  // description, a file it lists or a folder it packs, under any name.
  bool OutputApart();
  // Tells the person text (a notice) and sets the run's result.
  void Failed(const CString& text, int result = -1);

  CZorbPlexar& m_engine;
  PackageRun& m_run;
};
