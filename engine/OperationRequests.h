#pragma once

#include "foundation/CString.h"
#include "platform/tamb/MovieWire.h"

class CZorbProduct;

// What the removal, enable, disable and packaging are asked to do, field by
// field, beside InstallRequest. The defaults are what a person's own
// command asks for.

// Seconds a running host is given to quit before an operation goes on
// without it (the commands' default time-out): the movie's calls name the
// same default.
using tamb::wire::kHostQuitSeconds;

// One removal or disable of an installed extension from one product.
struct UninstallRequest {
  // Asks the running host to take the change in at once.
  bool refreshHost = true;
  // No restart notice; inside an open transaction the files its owner
  // backed up stay known.
  bool quiet = false;
  // Opens, commits or rolls back a transaction of its own; false joins the
  // open one, whose owner decides.
  bool ownTransaction = true;
  // Removes; false disables and keeps the store copies.
  bool remove = true;
  bool deleteStoreCopies = true;
  // Out: kRestartHost (CZorbPlexar) when the host needs a restart for the
  // change, else 0.
  int* restartNeeded = nullptr;
  bool showProgress = true;
  // Seconds a running host is given to quit.
  int timeOut = kHostQuitSeconds;
  // Tells a host that asked for the operation what came of it.
  bool notifyHost = true;
};

// Installing the kept package of a disabled extension again.
struct EnableRequest {
  // Seconds a running host is given to quit.
  int timeOut = kHostQuitSeconds;
};

// Taking an enabled extension's files out while keeping its package.
struct DisableRequest {
  // Seconds a running host is given to quit.
  int timeOut = kHostQuitSeconds;
  // Tells a host that asked for the operation what came of it.
  bool notifyHost = true;
};

// Making a package of a description and the files it names.
struct PackageRequest {
  // The description (colon path).
  CString description;
  // The package to write (colon path); an existing one is replaced only
  // once the new one is complete.
  CString package;
  // CZorbPlexar::kPackageYxp or kPackageKxp.
  int packageType = 0;
  // No checks of the description's files before packing.
  bool skipChecks = false;
  bool showProgress = true;
  // A description may name more than one primary product.
  bool severalPrimaries = true;
  // A missing or unreadable file of the description stops the packing
  // without a message.
  bool quiet = false;
};
