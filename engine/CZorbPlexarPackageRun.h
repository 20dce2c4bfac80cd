#pragma once

// The working record of one packaging (CZorbPlexarPackage.cpp only).

#include <memory>

#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "package/CZorbPackage.h"

struct CZorbPlexar::PackageRun : PackageRequest {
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
