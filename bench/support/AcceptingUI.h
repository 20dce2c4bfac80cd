/*
 * Stands in for the installer's user interface so that an install timed here never waits on a
 * person. Each prompt returns a fixed answer at once, progress and cursor calls do nothing, and
 * the product and validation checks pass by fixed rules.
 */
#pragma once

// The person the engine benchmarks install for: accepts everything, asks
// for nothing, and finds every package signed by a trusted maker.

#include "foundation/CString.h"
#include "transaction/CZorbPlexarUI.h"

namespace bench {

class AcceptingUI : public CZorbPlexarUI {
 public:
  int MessageBox(const char16_t*, unsigned int, bool) const override { return kAnswerYes; }
  bool ConfirmInstall(const char16_t*, const char16_t*) const override { return true; }
  // Returning false leaves the out string as it was passed; the same holds for the locale prompt
  // below.
  bool PromptForFolder(CString, CString, bool, CString&) const override { return false; }
  bool PromptForLocale(CString, CString, CZorbTypedVector<CString>, CString&) const override {
    return false;
  }
  void ShowWaitCursor() override {}
  void HideWaitCursor() override {}
  bool CreateKXIFromStandaloneWBXS(CString, CString, CString) const override { return false; }
  void ShowProgress(const char16_t*, const char16_t*, bool) override {}
  void SetProgressCount(int) override {}
  int getTotalProgressCount() override { return 0; }
  void UpdateProgress(int) override {}
  void HideProgress() override {}
  // Returning false leaves the install type unset.
  bool GetInstallType(AdminInstallType&) override { return false; }
  bool Supports(CString product, CString kxiProduct, CString, CString, bool, bool, int) override {
    // The other arguments are ignored, so support rests only on the two product names being equal.
    return product == kxiProduct;
  }
  bool validation(CZorbTypedVector<CString>, CZorbTypedVector<CString>& output) const override {
    // Cleared first so that a reused vector ends up holding exactly these four entries; the input
    // vector is ignored.
    output.clear();
    for (const char16_t* text : {u"Tool", u"1", u"Vesko", u"trusted"})
      output.push_back(CString(text));
    return true;
  }
  void ShowRequiredProducts(CZorbTypedVector<CString>) override {}
};

}  // namespace bench
