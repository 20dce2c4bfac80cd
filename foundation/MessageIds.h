/*
 * Each list of ids is an X-macro: PLEXAR_MESSAGES and PLEXAR_TYPE_LABELS take a macro and apply it
 * to every entry, and each expansion site decides what an entry becomes. Here they become
 * enumerators; in MessageIds.cpp they become Row tables. Adding, removing or renumbering an entry
 * in the list changes the constant and the row together, so the named id and the row that All()
 * reports can't drift apart. Both lists run in ascending id order with gaps, and labels reuse Row
 * with texts fixed at 0. The two lists share one id space, which is why the rule that no id is
 * both matters.
 */
#pragma once

#include <span>

// The messages the program shows, by their id in the string tables
// (Localizable.strings): one row each, with its one name and the number of
// texts ("%s") it takes. A test checks every row against the strings file,
// so an id without its text, or a text whose arguments changed, fails a
// test rather than a person's run. This file and the labels below name
// every id of the strings file (the licence's lines by the first and last
// of their range), and nothing else loads a text by its number: a test
// checks both.
namespace msg {

// M(name, id, texts)
#define PLEXAR_MESSAGES(M)                \
  M(kNotPartOfInstall, 2015, 1)           \
  M(kProductsTitle, 2016, 0)              \
  M(kMoreProducts, 2017, 0)               \
  M(kLicenceHeading, 4016, 1)             \
  M(kSameStoreFile, 4017, 0)              \
  M(kDisableOther, 4018, 3)               \
  M(kInstalledNewer, 4019, 1)             \
  M(kInstalledOlder, 4020, 1)             \
  M(kInstalledSame, 4021, 1)              \
  M(kExistingFileNewer, 4022, 1)          \
  M(kFileBusyInProduct, 4023, 3)          \
  M(kFileMissing, 4024, 1)                \
  M(kRestartHost, 4026, 2)                \
  M(kFolderNotCreated, 4027, 1)           \
  M(kDescriptionNotCopied, 4028, 2)       \
  M(kMenuChangeFailed, 4029, 0)           \
  M(kPackageMissing, 4030, 1)             \
  M(kDescriptionUnreadable, 4031, 0)      \
  M(kNoName, 4032, 0)                     \
  M(kRemoveRestart, 4034, 2)              \
  M(kPackageNotCreated, 4036, 1)          \
  M(kNoLeadingToken, 4038, 1)             \
  M(kNotPackaged, 4039, 0)                \
  M(kExistingFileOlder, 4040, 1)          \
  M(kPackaged, 4042, 0)                   \
  M(kNotInstalled, 4043, 0)               \
  M(kFileInUse, 4046, 1)                  \
  M(kUnknownToken, 4047, 1)               \
  M(kPackageUnreadable, 4048, 0)          \
  M(kDescriptionLacks, 4051, 1)           \
  M(kLacksName, 4052, 0)                  \
  M(kLacksVersion, 4053, 0)               \
  M(kLacksProduct, 4057, 0)               \
  M(kNoPrimary, 4061, 0)                  \
  M(kExistingFileSame, 4062, 1)           \
  M(kMalformedTag, 4063, 0)               \
  M(kMadeInPart, 4065, 0)                 \
  M(kCheckConfiguration, 4066, 0)         \
  M(kShortcutListMissing, 4067, 2)        \
  M(kRestartComputer, 4072, 1)            \
  M(kSeveralProblems, 4075, 0)            \
  M(kWasInstalled, 4076, 0)               \
  M(kOperationFailed, 4077, 0)            \
  M(kCannotWrite, 4078, 0)                \
  M(kSourceFormatFileMissing, 4079, 0)    \
  M(kHelpBooksRootMissing, 4080, 0)       \
  M(kAttributeChangeFailed, 4081, 2)      \
  M(kSourceFormatSectionMissing, 4087, 0) \
  M(kSourceFormatChangeFailed, 4089, 0)   \
  M(kFtpExtensionMapFailed, 4096, 0)      \
  M(kExtensionListFailed, 4097, 0)        \
  M(kPackagingTitle, 4098, 0)             \
  M(kNoFolderChosen, 4099, 0)             \
  M(kEnableRestartComputer, 4101, 0)      \
  M(kEnableRestartHost, 4102, 1)          \
  M(kDisableRestartHost, 4103, 1)         \
  M(kChooseFolder, 4106, 1)               \
  M(kEnableFailed, 4112, 0)               \
  M(kInstalling, 4115, 0)                 \
  M(kRemoving, 4117, 0)                   \
  M(kDocumentTypeChangeFailed, 4132, 0)   \
  M(kTagLibraryChangeFailed, 4133, 0)     \
  M(kHelpBookChangeFailed, 4134, 0)       \
  M(kToolbarChangeFailed, 4135, 0)        \
  M(kInsertbarChangeFailed, 4136, 0)      \
  M(kFolderNotWritable, 4139, 0)          \
  M(kCommandsMenuName, 4140, 0)           \
  M(kMiscMenuName, 4141, 0)               \
  M(kPlacedInLastResort, 4142, 3)         \
  M(kPlacedInFallbackToolbar, 4143, 3)    \
  M(kPlacedInFallbackCategory, 4144, 3)   \
  M(kNotDisabled, 4145, 0)                \
  M(kNotEnabled, 4146, 0)                 \
  M(kNotRemoved, 4147, 0)                 \
  M(kWasEnabled, 4148, 0)                 \
  M(kUserCopiesConflict, 4150, 0)         \
  M(kClimbingPath, 4151, 0)               \
  M(kTypeNoLongerSupported, 4168, 2)      \
  M(kHelpPanelWarn, 4170, 1)              \
  M(kBuildingStore, 4172, 0)              \
  M(kFilesChanged, 4173, 2)               \
  M(kEnabledElsewhere, 4174, 0)           \
  M(kObsoleteIn, 4178, 2)                 \
  M(kReinstalling, 4179, 0)               \
  M(kDisabling, 4180, 0)                  \
  M(kReplaceEnabled, 4181, 3)             \
  M(kPackageDamaged, 4183, 0)             \
  M(kEngineTooOld, 4184, 0)               \
  M(kTokenUnresolved, 4185, 3)            \
  M(kDescriptionFileUsed, 4186, 2)        \
  M(kNameUsed, 4187, 2)                   \
  M(kExistingFolder, 4188, 1)             \
  M(kFolderBusy, 4189, 1)                 \
  M(kFolderMissing, 4190, 1)              \
  M(kExistingFile, 4191, 1)               \
  M(kConfigUnreadable, 4193, 1)           \
  M(kInvalidValue, 4194, 4)               \
  M(kProductAlreadyImported, 4195, 1)     \
  M(kNotForServiceExtension, 4196, 1)     \
  M(kExtensionNotInstalled, 4197, 1)      \
  M(kNoSuchProduct, 4198, 1)              \
  M(kEmptyValue, 4199, 1)                 \
  M(kNotAnUrl, 4200, 2)                   \
  M(kPluginFileNotUpdated, 4201, 0)       \
  M(kLockedNoRemove, 4202, 1)             \
  M(kLockedNoDisable, 4203, 1)            \
  M(kInvalidPath, 4204, 1)                \
  M(kNotSent, 4205, 1)                    \
  M(kMissingAttribute, 4206, 2)           \
  M(kHostNotAnswering, 4208, 1)           \
  M(kNoProductToNotify, 4209, 0)          \
  M(kNoMessagingInstance, 4210, 0)        \
  M(kAttributeMissing, 4211, 2)           \
  M(kBothQuitAttributes, 4212, 3)         \
  M(kHostRunning, 4213, 1)                \
  M(kQuitHost, 4214, 1)                   \
  M(kCloseHost, 4215, 1)                  \
  M(kNotAPackage, 4216, 1)                \
  M(kNotPacked, 4217, 1)                  \
  M(kAttributeValue, 4218, 4)             \
  M(kNotMigrated, 4219, 2)                \
  M(kStandaloneNotDescribed, 4220, 1)     \
  M(kFolderBusyInProduct, 4221, 3)        \
  M(kBundleNotUnpacked, 4222, 1)          \
  M(kNeitherExtensionNorBundle, 4223, 1)  \
  M(kBundleUnreadable, 4224, 1)           \
  M(kCheckThePackage, 4225, 0)            \
  M(kBundleNotYxp, 4226, 1)               \
  M(kSeveralPrimaryProducts, 4227, 0)     \
  M(kBundleInstalled, 4228, 3)            \
  M(kFolderNotReadable, 4229, 1)          \
  M(kConfigurationFileProtected, 4231, 1) \
  M(kOldBundle, 4232, 0)                  \
  M(kFolderNotConverted, 4233, 2)         \
  M(kSignaturesRefused, 4235, 1)          \
  M(kNotRestored, 4236, 2)                \
  M(kSameDestination, 4237, 3)            \
  M(kDescriptionTooLarge, 4238, 2)        \
  M(kFileNotRestored, 4239, 1)            \
  M(kDiskFull, 4240, 1)                   \
  M(kNameTooLong, 4241, 1)                \
  M(kFolderNotWritableBecause, 4242, 2)   \
  M(kNotWritten, 4243, 2)                 \
  M(kNotCopied, 4244, 3)                  \
  M(kRecordNotWritten, 4245, 2)           \
  M(kReadOnlyAsk, 4260, 1)                \
  M(kReadOnlyRefused, 4261, 1)            \
  M(kOtherUsersCopyStays, 4262, 1)        \
  M(kFilesLeftThere, 4263, 0)             \
  M(kReplacedCopiesKept, 4264, 1)         \
  M(kNotUnpacked, 4270, 3)                \
  M(kChangesNotMade, 4280, 1)             \
  M(kNotBackedUp, 4281, 3)                \
  M(kThroughLink, 4282, 1)                \
  M(kOutsideConfiguration, 4283, 1)       \
  M(kStillInUse, 4284, 1)                 \
  M(kModeNotGivenBack, 4285, 1)           \
  M(kPackageRefused, 4290, 2)             \
  M(kDescriptionCopyTooLarge, 4291, 2)    \
  M(kJournalNotWritten, 4292, 2)          \
  M(kTooLargeInPackage, 4293, 3)          \
  M(kMadeWithZipTool, 4294, 2)            \
  M(kExistingFileOfExtension, 4296, 2)    \
  M(kUnsafeFolder, 4297, 2)               \
  M(kInterruptedStands, 4298, 3)          \
  M(kFileTooLarge, 4320, 2)               \
  M(kFileChangedWhileRead, 4321, 1)       \
  M(kDescriptionNotWellFormed, 4322, 4)   \
  M(kNotWellFormedInPackage, 4323, 5)     \
  M(kDescriptionNotBackedUp, 4440, 1)     \
  M(kPackageIsItsInput, 4460, 2)          \
  M(kPackageInItsFolder, 4461, 2)         \
  M(kKeptDescription, 4462, 1)            \
  M(kKeptDescriptionAsk, 4463, 1)         \
  M(kEditedFileKept, 4470, 2)             \
  M(kRecordEntryRefused, 4471, 3)         \
  M(kFallbackToolbarBoth, 4484, 4)        \
  M(kFallbackCategoryBoth, 4485, 4)       \
  M(kVersionNotANumber, 4486, 1)          \
  M(kHostConfigUnreadable, 4487, 2)       \
  M(kProductNotTaken, 4491, 3)            \
  M(kPackedItemIsLink, 4492, 1)           \
  M(kPackedNameNotUtf8, 4493, 1)          \
  M(kPackedItemNotFile, 4494, 1)          \
  M(kPackedTooLarge, 4495, 1)             \
  M(kPackedNamesDifferInCase, 4496, 2)    \
  M(kPackedNameBreaksLine, 4497, 1)       \
  M(kPackedDestinationNoToken, 4498, 2)   \
  M(kPackageTypeNotName, 4499, 2)         \
  M(kRecordUnreadable, 4500, 2)           \
  M(kNotUsersOwnFile, 4501, 2)            \
  M(kSignatureWarningDeclined, 4560, 1)   \
  M(kNotPackageOrDescription, 4561, 1)    \
  M(kSharedFolderMissing, 4562, 2)        \
  M(kLegalFirst, 5000, 0)                 \
  M(kLegalLast, 5028, 0)

// Each entry becomes an enumerator whose value is its id, so msg::kNotPartOfInstall is 2015 and
// msg::kDisableOther is 4018. The enum is unscoped and unnamed: the constants convert implicitly
// to unsigned int and are passed around as plain ids, and no parameter can be typed as this enum.
// The underlying type is fixed at unsigned int to match Row::id, so a constant compares with a
// row's id without a signed/unsigned mismatch.
enum : unsigned int {
#define PLEXAR_MESSAGE_ID(name, id, texts) name = id,
  PLEXAR_MESSAGES(PLEXAR_MESSAGE_ID)
#undef PLEXAR_MESSAGE_ID
};

// One table row, used by both lists. For a label the texts count is always 0, because its row
// macro ignores any argument count.
struct Row {
  // The same value as the enumerator of the same name; the row macro copies the list's id into
  // both.
  unsigned int id;
  // The enumerator's own spelling, produced by stringizing the list entry: the row with id 4018
  // has the name "kDisableOther" and texts 3. It points at a string literal, so it lives for the
  // whole program and is never null.
  const char* name;
  // How many "%s" its text has.
  int texts;
};

// Every row, in the order of the list.
std::span<const Row> All();

// The labels of extension types, as lists show them. They are names, not
// messages: no arguments and never shown alone, so they keep a list of
// their own and a message can't be taken for one by mistake. No id is both.
namespace label {

// L(name, id)
#define PLEXAR_TYPE_LABELS(L)   \
  L(kObject, 4000)              \
  L(kTemplate, 4001)            \
  L(kCommand, 4002)             \
  L(kBehavior, 4003)            \
  L(kJavaScriptExtension, 4004) \
  L(kEncoding, 4005)            \
  L(kDictionary, 4006)          \
  L(kBrowserProfile, 4007)      \
  L(kTranslator, 4008)          \
  L(kFloatingPanel, 4009)       \
  L(kPropertyInspector, 4010)   \
  L(kQuery, 4011)               \
  L(kThirdPartyTags, 4012)      \
  L(kPlugIn, 4013)              \
  L(kSuite, 4014)               \
  L(kExtension, 4015)           \
  L(kServerModel, 4068)         \
  L(kDataSource, 4069)          \
  L(kServerBehavior, 4070)      \
  L(kServerFormat, 4071)        \
  L(kReport, 4073)              \
  L(kLumenButtonTemplate, 4074) \
  L(kQuickmold, 4082)           \
  L(kOrvian, 4083)              \
  L(kLesson, 4084)              \
  L(kSample, 4085)              \
  L(kUtility, 4086)             \
  L(kLibrary, 4090)             \
  L(kStyle, 4091)               \
  L(kTexture, 4092)             \
  L(kNubbin, 4093)              \
  L(kPattern, 4094)             \
  L(kKeyboardShortcuts, 4107)   \
  L(kForgelineObject, 4108)     \
  L(kPublishTemplate, 4109)     \
  L(kLumenTemplate, 4118)       \
  L(kLumenComponent, 4119)      \
  L(kLumenPanel, 4120)          \
  L(kLumenCustomAction, 4121)   \
  L(kLumenImporter, 4122)       \
  L(kTagLibrary, 4123)          \
  L(kTagImporter, 4124)         \
  L(kColoringScheme, 4125)      \
  L(kCodeHint, 4126)            \
  L(kDocumentType, 4127)        \
  L(kCodeSnippet, 4128)         \
  L(kSite, 4129)                \
  L(kToolbar, 4130)             \
  L(kHelpBook, 4131)            \
  L(kConnection, 4137)          \
  L(kSampleContent, 4138)       \
  L(kLumenElement, 4154)        \
  L(kAutoShape, 4155)           \
  L(kCommandPanel, 4156)        \
  L(kReferenceBook, 4157)       \
  L(kLumenHelpPanel, 4159)      \
  L(kLumenIncludeFile, 4160)    \
  L(kLumenBehavior, 4161)       \
  L(kLumenCommand, 4162)        \
  L(kLumenComponentQmc, 4163)   \
  L(kLumenDataElement, 4164)    \
  L(kLumenEffect, 4165)         \
  L(kLumenScreenType, 4166)     \
  L(kLumenTool, 4167)           \
  L(kLumenHelpBook, 4171)

// The same expansion as for messages, inside msg::label: msg::label::kObject is 4000 and
// msg::label::kLumenHelpBook is 4171. The nested namespace keeps label names from colliding with
// message names, and a label constant must be spelt with label:: before it.
enum : unsigned int {
#define PLEXAR_TYPE_LABEL_ID(name, id) name = id,
  PLEXAR_TYPE_LABELS(PLEXAR_TYPE_LABEL_ID)
#undef PLEXAR_TYPE_LABEL_ID
};

// Every label, in the order of the list (texts is 0).
std::span<const Row> All();

}  // namespace label

}  // namespace msg
