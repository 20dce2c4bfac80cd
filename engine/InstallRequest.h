#pragma once

#include <cstdint>
#include <vector>

#include "engine/OperationRequests.h"
#include "engine/OperationResult.h"
#include "foundation/CString.h"

class CZorbExtension;
class CZorbExtensionProduct;
class CZorbProduct;

// What one install is asked to do, field by field. The defaults are a fresh
// install of a file for a person who is asked what the install needs (the
// licence, folders, what to do with an existing file). A pointer field
// either brings a value in, takes a result out, or both; a null one is not
// wanted.
struct InstallRequest {
  // In: the product proposed (may hold null); out: the one used. Without it
  // nothing is installed.
  CZorbProduct** products = nullptr;
  // The package (".yxp", ".kxp") or the bare description to install.
  CString path;
  // Out: the installed copy disabled or kept to make room; null when it was
  // removed (it no longer exists) and on failure.
  CZorbExtension** replaced = nullptr;
  // No licence, warnings, obsolete check or restart notices.
  bool quiet = false;
  // A fresh install from a file; false: the store's copy again (an enable).
  bool newInstall = true;
  // Ask for the folders of tokens without a value.
  bool resolveUserFolders = true;
  // Out: kRestartHost and kRestartComputer (CZorbPlexar).
  int* restartFlags = nullptr;
  // Fail rather than switch to the primary product found.
  bool strictProduct = false;
  // Only enabled copies count; forces the version question for an enabled
  // older copy.
  bool replaceInstalled = false;
  bool showProgress = true;
  // In: whether the licence is asked (null: it is); out: cleared once the
  // licence phase ran, so that a command installing into several products
  // asks once.
  bool* askLicence = nullptr;
  // Seconds a running host is given to quit.
  int timeOut = kHostQuitSeconds;
  // A description already loaded (not owned), installed in place of the
  // package's.
  CZorbExtension* extension = nullptr;
  // Out: a copy of the description without its file entries (its name,
  // products and the rest), the caller's to delete.
  CZorbExtension** clone = nullptr;
  // The primary requirement an earlier call satisfied, and (out) the one
  // this call satisfied.
  const CZorbExtensionProduct* primaryRequirement = nullptr;
  CZorbExtensionProduct* chosenRequirement = nullptr;
  // Out: cleared when the person declines a differing primary product.
  bool* primaryAccepted = nullptr;
  // In: the product an earlier call chose; out: the one this call chose.
  CString* chosenProductName = nullptr;
  // The host to look for the primary requirement in.
  const CString* primaryProductName = nullptr;
  // Out: cleared when another product cannot mend the failure.
  bool* mayRetry = nullptr;
};

// A primary requirement of a description that no product took: its name
// (a family's, for a host of the family), its versions, platform and bit.
struct InstallRefusal {
  CString name;
  CString version;
  CString maxVersion;
  int32_t platform = 0;
  int32_t bit = 0;
};

// What an install that tries each product its description allows came to.
struct HostsInstall {
  OperationResult result = OperationResult::kFailed;
  // The product's list owns it; null on failure.
  CZorbExtension* installed = nullptr;
  // Each requirement tried that no product took, in the order they failed.
  std::vector<InstallRefusal> refusals;
};
