#pragma once

// The suite the program belongs to, spelled once, and the names built on it.
#define PLEXAR_SUITE_NAME "WB5"

namespace suite {

// What a host must name as its "supportedinsuite", and "$suiteversion".
inline constexpr char16_t kName[] = u"" PLEXAR_SUITE_NAME;
// The program's own folder below "Vesko" in the application-data folders
// (logs, journals, a licence, the shared copies of resources).
inline constexpr char16_t kProgramFolder[] = u"Plexar " PLEXAR_SUITE_NAME;
// The program's name as the log spells it.
inline constexpr char kProgramName[] = "Plexar " PLEXAR_SUITE_NAME;
// The same below an application-data folder, as the tail of a colon path
// and of a POSIX one.
inline constexpr char16_t kProgramDataColon[] = u"Vesko:Plexar " PLEXAR_SUITE_NAME;
inline constexpr char kProgramDataPosix[] = "/Vesko/Plexar " PLEXAR_SUITE_NAME;
// The folder of the suite's service bundles below "Vesko".
inline constexpr char16_t kServiceManagerFolder[] = u"" PLEXAR_SUITE_NAME "ServiceManager";

}  // namespace suite

#undef PLEXAR_SUITE_NAME
