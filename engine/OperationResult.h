#pragma once

#include "foundation/ExitStatus.h"

// What an install, enable or packaging came to. The engine sets no exit
// status of the program: the command that ran the operation maps its
// result to the status (ExitStatusOf) and to its reply.
enum class OperationResult {
  kDone,
  // Failed, or could not start (no UI, nothing to work on).
  kFailed,
  // Installing an extension's kept package again (an enable) failed.
  kReinstallFailed,
  kNotPackaged,
};

// What a failed install comes to: installing the kept package again has
// its own status.
constexpr OperationResult InstallFailure(bool newInstall) {
  return newInstall ? OperationResult::kFailed : OperationResult::kReinstallFailed;
}

constexpr int ExitStatusOf(OperationResult result) {
  switch (result) {
    case OperationResult::kDone:
      return exitstatus::kDone;
    case OperationResult::kFailed:
      return exitstatus::kFailed;
    case OperationResult::kReinstallFailed:
      return exitstatus::kReinstallFailed;
    case OperationResult::kNotPackaged:
      return exitstatus::kNotPackaged;
  }
  return exitstatus::kFailed;
}
