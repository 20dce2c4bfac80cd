#include <gtest/gtest.h>

#include <memory>

#include "engine/InstallRecord.h"
#include "engine/InstallRecordMemo.h"
#include "foundation/CString.h"
#include "foundation/CZorbOS.h"

namespace {
namespace PLEXAR_UNITY_ID {

// A removal lets go of its large record once its files are done: the memo
// forgets those items under every path it kept them by, and nothing else,
// nor a refusal, which stays for the whole operation.
TEST(InstallRecordMemoTest, LettingGoOfItemsForgetsThemByEveryPathAndKeepsRefusals) {
  InstallRecordMemo memo;
  const CZorbOS::FileStamp stamp{64, 1, 2};
  const auto items = std::make_shared<const InstalledItems>();
  const auto other = std::make_shared<const InstalledItems>();
  memo.Keep(CString(u"Ann:PXStore:one.kxi_written"), stamp, items);
  memo.Keep(CString(u"/Users/ann/PXStore/one.kxi_written"), stamp, items);
  memo.Keep(CString(u"Ann:PXStore:two.kxi_written"), stamp, other);
  memo.KeepRefusal(CString(u"Ann:PXStore:three.kxi_written"), CString(u"too large"));
  memo.LetGo(items.get());
  EXPECT_EQ(memo.Find(CString(u"Ann:PXStore:one.kxi_written"), stamp), nullptr);
  EXPECT_EQ(memo.Find(CString(u"/Users/ann/PXStore/one.kxi_written"), stamp), nullptr);
  EXPECT_EQ(memo.Find(CString(u"Ann:PXStore:two.kxi_written"), stamp), other);
  EXPECT_EQ(memo.RefusalOf(CString(u"Ann:PXStore:three.kxi_written")), CString(u"too large"));
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
