#pragma once

// The engine's window on the person using it: questions, messages and
// progress. The application shell implements it by asking the movie (the
// calling worker waits for the answer); tests use scripted fakes.

#include <cstdint>
#include <vector>

#include "foundation/CString.h"
#include "foundation/CZorbTypedVector.h"
#include "platform/tamb/MovieCalls.h"

class CZorbPlexarUI {
 public:
  // The operation number handed to a product's configuration processing:
  // 0 and 2 put an extension's changes in, 1 and 3 take them out.
  enum OperationType : int32_t {
    kInstall = 0,
    kUninstall = 1,
    kEnable = 2,
    kDisable = 3,
  };

  // Who an install is for, as the person chose it.
  enum AdminInstallType : int32_t {
    kInstallForCurrentUser = 0,
    kInstallForAllUsers = 1,
  };

  // Message box types and answers: the movie's own (tamb::box,
  // tamb::choice), which the questions carry as they are.
  enum : unsigned int {
    kNotice = tamb::box::kNotice,
    kExistingItemDuringBundle = tamb::box::kExistingItemDuringBundle,
    kYesNo = tamb::box::kYesNo,
    kRetryCancel = tamb::box::kRetryCancel,
    kExistingItem = tamb::box::kExistingItem,
    kRetryWhileHostRuns = tamb::box::kRetryWhileHostRuns,
    kQuitRunningHost = tamb::box::kQuitRunningHost,
  };
  enum : int {
    kAnswerOk = tamb::choice::kOk,
    kAnswerCancel = tamb::choice::kCancel,
    kAnswerRetry = tamb::choice::kRetry,
    kAnswerYes = tamb::choice::kYes,
    kAnswerNo = tamb::choice::kNo,
    kAnswerOverwriteAll = tamb::choice::kOverwriteAll,
    // A running host: go on and start it again afterwards, after a retry
    // (kRetryWhileHostRuns) or after quitting it (kQuitRunningHost).
    kAnswerRetryAndRelaunch = tamb::choice::kRetryAndRelaunch,
    kAnswerQuitAndRelaunch = tamb::choice::kQuitAndRelaunch,
  };

  // The message of the strings file a text shows, and the texts that fill
  // its places: a UI decides what was asked by these, never by the words.
  // An id of 0 is a text of no single message.
  struct MessageSource {
    unsigned int id = 0;
    std::vector<CString> values;
  };

  virtual int MessageBox(const char16_t* text, unsigned int type, bool log) const = 0;
  // The same, telling which message the text shows.
  virtual int MessageBoxFor(const MessageSource& /*source*/, const char16_t* text,
                            unsigned int type, bool log) const {
    return MessageBox(text, type, log);
  }
  virtual bool ConfirmInstall(const char16_t* first, const char16_t* second) const = 0;
  virtual bool PromptForFolder(CString title, CString defaultFolder, bool flag,
                               CString& chosen) const = 0;
  // The same, telling which message the title shows (its value the token
  // whose folder is asked for).
  virtual bool PromptForFolderFor(const MessageSource& /*source*/, CString title,
                                  CString defaultFolder, CString& chosen) const {
    return PromptForFolder(title, defaultFolder, true, chosen);
  }
  virtual bool PromptForLocale(CString productName, CString extensionName,
                               CZorbTypedVector<CString> locales, CString& chosen) const = 0;
  virtual void ShowWaitCursor() = 0;
  virtual void HideWaitCursor() = 0;
  virtual bool CreateKXIFromStandaloneWBXS(CString folder, CString packageName,
                                           CString third) const = 0;
  virtual void ShowProgress(const char16_t* title, const char16_t* text, bool flag) = 0;
  virtual void SetProgressCount(int total) = 0;
  virtual int getTotalProgressCount() = 0;
  virtual void UpdateProgress(int index) = 0;
  virtual void HideProgress() = 0;
  virtual bool GetInstallType(AdminInstallType& type) = 0;
  virtual bool Supports(CString productName, CString kxiProductName, CString kxiVersion,
                        CString kxiMaxVersion, bool minOpen, bool maxOpen, int mode) = 0;
  virtual bool validation(CZorbTypedVector<CString> input,
                          CZorbTypedVector<CString>& output) const = 0;
  // Whether the last validation failed because the person declined the
  // warning about its signatures, rather than for the signatures.
  virtual bool ValidationDeclined() const { return false; }
  virtual void ShowRequiredProducts(CZorbTypedVector<CString> products) = 0;
  virtual int ShowFailedPrimaryProduct(CString /*product*/) { return kAnswerYes; }
  virtual void UpdateProgressWithPriProductCount(int /*index*/, int /*primaryCount*/) {}

  virtual ~CZorbPlexarUI() = default;
};
