// The install's positional form and the request it makes.

#include "engine/InstallRequest.h"

#include <gtest/gtest.h>

#include "engine/CZorbPlexar.h"
#include "extension/CZorbExtension.h"
#include "extension/CZorbExtensionProduct.h"
#include "foundation/CString.h"

namespace {
namespace PLEXAR_UNITY_ID {

// Keeps the request it was given instead of installing.
class RecordingEngine : public CZorbPlexar {
 public:
  RecordingEngine() : CZorbPlexar(nullptr) {}
  using CZorbPlexar::InstallExtension;
  // The request is copied and the address of `result` is returned, so a caller getting
  // `&engine.result` back knows the call reached this override.
  CZorbExtension* InstallExtension(const InstallRequest& request) override {
    seen = request;
    return &result;
  }
  InstallRequest seen;
  CZorbExtension result;
};

TEST(InstallRequest, ThePositionalFormHandsEachArgumentToItsField) {
  RecordingEngine engine;
  CZorbProduct* slot = nullptr;
  CZorbExtension* replaced = nullptr;
  CZorbExtension* clone = nullptr;
  CZorbExtension given;
  CZorbExtensionProduct primary;
  CZorbExtensionProduct chosen;
  bool accepted = true;
  bool mayRetry = true;
  bool askLicence = true;
  int restart = 0;
  CString chosenName;
  const CString hostName(u"Host");
  const CString path(u"Disk:pkg:Tool.yxp");

  // One flag on at a time: two flags handed to each other's field show.
  bool InstallRequest::*const flags[] = {&InstallRequest::quiet,
                                         &InstallRequest::newInstall,
                                         &InstallRequest::resolveUserFolders,
                                         &InstallRequest::strictProduct,
                                         &InstallRequest::replaceInstalled,
                                         &InstallRequest::showProgress};
  constexpr int kFlags = static_cast<int>(sizeof(flags) / sizeof(flags[0]));
  for (int flag = 0; flag < kFlags; ++flag) {
    SCOPED_TRACE(flag);
    // Only one flag is on in each pass. For example, flag 3 gives on = {0,0,0,1,0,0}, so only
    // strictProduct may come out true.
    bool on[kFlags] = {};
    on[flag] = true;
    // In the argument list, `restart` sits between the third and fourth flag. The six flags are
    // therefore not contiguous, and a shifted mapping would show up as the wrong field turning
    // true.
    ASSERT_EQ(engine.InstallExtension(&slot, path, &replaced, on[0], on[1], on[2], restart, on[3],
                                      on[4], on[5], askLicence, 7, &given, &clone, &primary,
                                      &chosen, &accepted, &chosenName, &hostName, &mayRetry),
              &engine.result);
    // Each field is read through its member pointer and compared with its own entry in `on`.
    for (int i = 0; i < kFlags; ++i) EXPECT_EQ(engine.seen.*flags[i], on[i]) << "field " << i;
  }

  // `seen` holds the last pass's request. The non-flag arguments are identical in every pass, so
  // checking them once is enough.
  const InstallRequest& r = engine.seen;
  EXPECT_EQ(r.products, &slot);
  EXPECT_EQ(r.path, path);
  EXPECT_EQ(r.replaced, &replaced);
  // Although `restart` and `askLicence` go in as plain arguments, the request keeps their
  // addresses, so the positional form must take them by reference.
  EXPECT_EQ(r.restartFlags, &restart);
  EXPECT_EQ(r.askLicence, &askLicence);
  EXPECT_EQ(r.timeOut, 7);
  EXPECT_EQ(r.extension, &given);
  EXPECT_EQ(r.clone, &clone);
  EXPECT_EQ(r.primaryRequirement, &primary);
  EXPECT_EQ(r.chosenRequirement, &chosen);
  EXPECT_EQ(r.primaryAccepted, &accepted);
  EXPECT_EQ(r.chosenProductName, &chosenName);
  EXPECT_EQ(r.primaryProductName, &hostName);
  EXPECT_EQ(r.mayRetry, &mayRetry);
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
