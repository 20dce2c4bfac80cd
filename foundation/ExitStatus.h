#pragma once

// The program's exit statuses, in one place: what the commands leave in
// g_exitCode from their operations' results, what the command-line movie
// ends a line with, and what the start-up and a second process end with.
namespace exitstatus {

inline constexpr int kDone = 0;
// An operation failed, or a second process's line could not be run.
inline constexpr int kFailed = 1;
// A command line that can't be read, or too long to hand over.
inline constexpr int kBadCommandLine = 2;
// An update of an installed extension failed (a new install gives kFailed).
inline constexpr int kReinstallFailed = 3;
// The package could not be made.
inline constexpr int kNotPackaged = 5;
// The program could not start (a folder it relies on is not the user's
// alone, its resources can't be read, ...): the operation was not done.
inline constexpr int kStartupFailed = kFailed;

}  // namespace exitstatus
