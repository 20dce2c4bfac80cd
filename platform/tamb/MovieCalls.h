#pragma once

// The names of the calls between the program and its movie, shared by both
// sides, each filed under the side that makes it. The movie calls the
// program mostly with "external…" names and is answered with "brioCallBack";
// the program calls the movie with "brio…" names (its questions among them)
// and is answered with "externalCallBack". The fields of the calls and
// replies are typed in platform/tamb/MovieWire.h.
namespace tamb::call {

// The movie's calls to the program.
inline constexpr char kBrioCallBackReady[] = "brioCallBackReady";
inline constexpr char kBrioCommandLineRequestReady[] = "brioCommandLineRequestReady";
inline constexpr char kAppExit[] = "externalAppExit";
inline constexpr char kAppWindowOperate[] = "externalAppWindowOperate";
inline constexpr char kBeginLine[] = "externalBeginLine";
inline constexpr char kCallBack[] = "externalCallBack";
inline constexpr char kCancelOperation[] = "externalCancelOperation";
inline constexpr char kConvertKxiFileToKxiBrioFile[] = "externalConvertKxiFileToKxiBrioFile";
inline constexpr char kDisableExtension[] = "externalDisableExtension";
inline constexpr char kEnableExtension[] = "externalEnableExtension";
inline constexpr char kEndLine[] = "externalEndLine";
inline constexpr char kFindInstalled[] = "externalFindInstalled";
inline constexpr char kGetLastVersionPointProducts[] = "externalGetLastVersionPointProducts";
inline constexpr char kGetPlexoConfigPath[] = "externalGetPlexoConfigPath";
inline constexpr char kGetSupportedProducts[] = "externalGetSupportedProducts";
inline constexpr char kGetWindowPreferences[] = "externalGetWindowPreferences";
inline constexpr char kImportProduct[] = "externalImportProduct";
inline constexpr char kInstallExtension[] = "externalInstallExtension";
inline constexpr char kLoadExtension[] = "externalLoadExtension";
inline constexpr char kMigratePreferredExtension[] = "externalMigratePreferredExtension";
inline constexpr char kPackageExtension[] = "externalPackageExtension";
inline constexpr char kPumpArborTalkMessage[] = "externalPumpArborTalkMessage";
inline constexpr char kRemoveExtension[] = "externalRemoveExtension";
inline constexpr char kRequestToRestoreFocus[] = "externalRequestToRestoreFocus";
inline constexpr char kSendAKMessage[] = "externalSendAKMessage";
inline constexpr char kSendDraggableArea[] = "externalSendDraggableArea";
inline constexpr char kSetWindowPreferences[] = "externalSetWindowPreferences";
inline constexpr char kShowHelp[] = "externalShowHelp";
inline constexpr char kUpdateBrioErrorMessageToCLI[] = "externalUpdateBrioErrorMessageToCLI";

// The program's calls to the movie.
inline constexpr char kBrioCallBack[] = "brioCallBack";
inline constexpr char kBrioEnableUI[] = "brioEnableUI";
inline constexpr char kBrioGetLocaleList[] = "brioGetLocaleList";
inline constexpr char kBrioHandleCommandLine[] = "brioHandleCommandLine";
inline constexpr char kBrioNotifyReady[] = "brioNotifyReady";
inline constexpr char kBrioParseLocale[] = "brioParseLocale";
inline constexpr char kBrioParseSuppress[] = "brioParseSuppress";
inline constexpr char kBrioParseXML[] = "brioParseXML";
inline constexpr char kBrioPostExit[] = "brioPostExit";
inline constexpr char kBrioSetLocale[] = "brioSetLocale";
inline constexpr char kBrioShowAboutDialog[] = "brioShowAboutDialog";

}  // namespace tamb::call

// The program's questions to the movie: the code that follows the running
// command's id in "brioCallBack". The codes 0 to 2 are no questions but the
// statuses of replies (tamb::reply). The movie answers a question with
// "externalCallBack" and the same id; progress is not answered.
namespace tamb::question {

// Another product would take the extension: try it? [product]
inline constexpr char kOtherProduct[] = "3";
// No product fits: the products the extension needs. [product...]
inline constexpr char kRequiredProducts[] = "4";
// Does the product take the extension's requirement? [product, name,
// version, highest version, low open, high open, mode]
inline constexpr char kSupports[] = "5";
// Choose a folder. [title, default folder]
inline constexpr char kFolder[] = "6";
// The licence. [heading, text]: the program sends the text empty and writes
// the agreement into kLicenceFile in its per-user data folder before it asks.
inline constexpr char kLicence[] = "7";
inline constexpr char kLicenceFile[] = "licenseFile.txt";
// A message, a notice or a question by its box type. [type, text]
inline constexpr char kMessage[] = "8";
// Progress, without an answer. [percent, primary products]
inline constexpr char kProgress[] = "9";
// Choose a language of the extension. [product, extension, locale...]
inline constexpr char kLocale[] = "10";
// Write the description of a stand-alone bundle. [folder, description,
// package]
inline constexpr char kStandaloneDescription[] = "101";
// The signatures' warning: install anyway? [text...]
inline constexpr char kSignatureWarning[] = "102";

}  // namespace tamb::question

// The box types of a kMessage question (MessageQuestion::type).
namespace tamb::box {

inline constexpr unsigned kNotice = 0;
inline constexpr unsigned kExistingItemDuringBundle = 1;
inline constexpr unsigned kYesNo = 4;
inline constexpr unsigned kRetryCancel = 5;
inline constexpr unsigned kExistingItem = 8;
inline constexpr unsigned kRetryWhileHostRuns = 257;
inline constexpr unsigned kQuitRunningHost = 258;

}  // namespace tamb::box

// The choices that answer a kMessage question (ChoiceAnswer::choice).
namespace tamb::choice {

inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kRetry = 4;
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;
inline constexpr int kOverwriteAll = 10;
// A running host: go on and start it again afterwards, after a retry
// (kRetryWhileHostRuns) or after quitting it (kQuitRunningHost).
inline constexpr int kRetryAndRelaunch = 104;
inline constexpr int kQuitAndRelaunch = 201;

}  // namespace tamb::choice

// The program's replies to the movie's calls: "brioCallBack" with the
// call's id, one of these statuses, then the reply's values.
namespace tamb::reply {

// Done.
inline constexpr char kDone[] = "0";
// Nothing to act on, or refused.
inline constexpr char kNothing[] = "1";
// Failed.
inline constexpr char kFailed[] = "2";
// Whether a code after an id in "brioCallBack" is a reply's status.
inline bool isStatus(const char* code) {
  return code[0] >= '0' && code[0] <= '2' && code[1] == '\0';
}

// Words of the replies after their status.

// Enable of an enabled extension, disable of a disabled one: done, with
// nothing to change. [id, "0", kUnchanged]
inline constexpr char kUnchanged[] = "unchanged";
// A call whose fields don't read. [id, "2", kMalformed, the call's name]
inline constexpr char kMalformed[] = "malformed";

}  // namespace tamb::reply
