// The accounts section's heights, row frames, hit tests and row-size modes.
#include <gtest/gtest.h>

#include "KvAccountListOrganizerLayer.h"
#include "KvAccountOrganizerLayer.h"
#include "KvAmountLayerCtrl.h"
#include "KvFundsOrganizerLayer.h"
#include "KvImageLayer.h"
#include "KvTextLayer.h"
#include "Layer.h"
#include "OrganizerTestSupport.h"

using namespace organizertest;

namespace {

// Checks the geometry of the accounts section: its total height, where rows and their parts lie,
// and which element a point hits. Tests build folders and accounts with the fixture's helpers,
// choose a row-size mode on the section and compare the result with sums of row heights and gaps.
// Mode 1 gives folder rows 54 points, account rows 64 and a gap of 8; mode 2 gives 44 and a gap of
// 1; mode 3 gives 22 and no gap. To see whether a rebuild ran, a test moves a row to a marker
// frame and looks whether it was put back. Frames in the sidebar and of a row's parts are read
// after a layout call.
class SectionLayoutTest : public OrganizerFixture {};

struct HeightCase {
  uint64_t mode;
  bool open;
  double height;
};

TEST_F(SectionLayoutTest, FolderWithTwoAccountsHasTheHeightOfItsModeAndOpenState) {
  KvCDAccountList* f = folder(QStringLiteral("Household"));
  KvCDAccount* a = account(QStringLiteral("Giro"), f);
  KvCDAccount* b = account(QStringLiteral("Savings"), f);
  // The leading 20 is the funds row. The gap also follows the last row, so mode 1 open is 20 + 62
  // + 72 + 72 = 226, and mode 2 counts 45 for a 44-point row.
  const HeightCase cases[] = {
      {1, true, 20 + (54 + 8) + 2 * (64 + 8)},  // 226
      {1, false, 20 + 62},                      // 82
      {2, true, 20 + 45 + 2 * 45},
      {3, true, 20 + 3 * 22},
      {3, false, 20 + 22},
      {0, true, 226},  // unknown modes are the default size
      {7, true, 226},
  };
  for (const HeightCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.open ? " open" : " closed"));
    accounts->changeIsOpenForAccountList(c.open, f);
    section()->setCellMode(c.mode);
    // rebuiltObjects() both rebuilds and returns the new height; neededHeight() must then report
    // the same number without another rebuild.
    EXPECT_EQ(section()->rebuiltObjects(), c.height);
    EXPECT_EQ(section()->neededHeight(), c.height);
    EXPECT_EQ(section()->countOfDisplayedObjects(), 3);  // hidden member rows count
    if (!c.open) {
      // Member rows stay, stacked on the folder's row.
      EXPECT_EQ(rowFrame(a), rowFrame(f));
      EXPECT_EQ(rowFrame(b), rowFrame(f));
    }
  }
}

TEST_F(SectionLayoutTest, AnEmptyDatabaseShowsOnlyTheFundsRowAndTheHint) {
  // With no accounts the section is still 20 points tall, because the funds row is part of it.
  // That row is not counted as a displayed object.
  EXPECT_EQ(section()->neededHeight(), 20);
  EXPECT_EQ(section()->countOfDisplayedObjects(), 0);
  EXPECT_EQ(section()->firstElementInList(), nullptr);
  ASSERT_NE(section()->fundsLayer(), nullptr);
  EXPECT_EQ(section()->fundsLayer()->frame(), QRectF(0, 0, 300, 20));
  EXPECT_NE(ctrl->hintView(), nullptr);
  account(QStringLiteral("Giro"));
  EXPECT_EQ(ctrl->hintView(), nullptr);
}

TEST_F(SectionLayoutTest, AnUnsetOpenStateCountsAsClosed) {
  KvCDAccountList* f = accounts->addNewAccountListToAccountList(nullptr);
  // An invalid QVariant clears the attribute, which is different from storing false. The folder
  // must then be laid out as closed, so the account inside adds no height: 20 + 54 + 8 = 82.
  f->setValueForKey(QVariant(), QStringLiteral("is_open"));
  account(QStringLiteral("Inside"), f);
  EXPECT_EQ(section()->rebuiltObjects(), 20 + 62);
}

TEST_F(SectionLayoutTest, SettingTheSameModeAgainDoesNotRebuild) {
  account(QStringLiteral("Giro"));
  // The raw pointer is used across the later mode changes, so this relies on a rebuild keeping the
  // row's layer and just giving it a new frame.
  KvOrganizerStdElementLayer* before = section()->rows().front().get();
  const QRectF frame = before->frame();
  before->setFrame(QRectF(0, 0, 1, 1));  // a rebuild would put it back
  section()->setCellMode(1);
  // 9 is an unknown mode and resolves to the default size. What decides is whether the metrics
  // differ, not whether the number does.
  section()->setCellMode(9);  // the same metrics: no rebuild either
  EXPECT_EQ(before->frame(), QRectF(0, 0, 1, 1));
  section()->setCellMode(2);
  EXPECT_NE(before->frame(), frame);
  EXPECT_EQ(before->frame().height(), 44);
}

TEST_F(SectionLayoutTest, GapWideningAndTheRegionBelowTheLastRow) {
  KvCDAccount* a = account(QStringLiteral("Giro"));
  KvCDAccount* b = account(QStringLiteral("Cash"));
  ctrl->updateLayout();
  // Mode 1 (gap 8): rows at y 20–84 and 92–156 of the main layer (y down).
  EXPECT_EQ(ctrl->frameOfElement(a), QRectF(0, 20, 300, 64));
  // The second row starts at 20 + 64 + 8 = 92.
  EXPECT_EQ(ctrl->frameOfElement(b), QRectF(0, 92, 300, 64));
  // Widening gives half the gap to either side: 20 - 4 = 16 for the top and 64 + 8 = 72 for the
  // height. Neighbouring widened rows meet at y 88 without overlapping.
  EXPECT_EQ(ctrl->frameOfElementIgnoreSpaces(a, true), QRectF(0, 16, 300, 72));
  EXPECT_EQ(ctrl->elementAtPoint(QPointF(10, 86)), nullptr);  // in the gap
  EXPECT_EQ(ctrl->elementAtPointIgnoreSpaces(QPointF(10, 86), true), a);
  // The rows and their gaps end at 20 + 2 * 72 = 164. One point below counts as the region after
  // the last row; 13 points below no longer does.
  EXPECT_TRUE(section()->isLastElementRegionAtPosition(QPointF(10, 165)));
  EXPECT_FALSE(section()->isLastElementRegionAtPosition(QPointF(10, 177)));
  // Below the section's frame nothing is hit, whatever a widened frame would take.
  EXPECT_EQ(ctrl->elementAtPointIgnoreSpaces(QPointF(10, 161), true), nullptr);
  section()->setCellMode(3);
  ctrl->updateLayout();
  // Without a gap there is nothing to share out, so the widened frame equals the plain one and no
  // sampled height falls in a last-row region.
  EXPECT_EQ(ctrl->frameOfElementIgnoreSpaces(a, true), ctrl->frameOfElement(a));
  for (double y = 0; y < 200; y += 3)
    EXPECT_FALSE(section()->isLastElementRegionAtPosition(QPointF(10, y))) << y;
}

TEST_F(SectionLayoutTest, InsetFollowsTheFolderDepth) {
  KvCDAccountList* f = folder(QStringLiteral("Outer"));
  KvCDAccountList* inner = folder(QStringLiteral("Inner"), f);
  KvCDAccount* top = account(QStringLiteral("Top"));
  KvCDAccount* deep = account(QStringLiteral("Deep"), inner);
  EXPECT_EQ(ctrl->insetValueForElement(top), 0);
  EXPECT_EQ(ctrl->insetValueForElement(f), 0);
  // One folder level is worth 20 points. The row's depth() holds the same value in points, not the
  // number of levels, so an account two folders down has 40.
  EXPECT_EQ(ctrl->insetValueForElement(inner), 20);
  EXPECT_EQ(ctrl->insetValueForElement(deep), 40);
  EXPECT_EQ(section()->layerForElement(deep)->depth(), 40);
  EXPECT_EQ(ctrl->insetValueForElement(root()), 0);  // no row
}

TEST_F(SectionLayoutTest, OnlyAnIsOpenChangeOfAFolderRebuilds) {
  KvCDAccountList* f = folder(QStringLiteral("Household"));
  account(QStringLiteral("Giro"), f);
  KvOrganizerStdElementLayer* row = section()->layerForElement(f);
  row->setFrame(QRectF(0, 0, 1, 1));
  section()->updateAccountListKeyPath(f, QStringLiteral("title"));
  EXPECT_EQ(row->frame(), QRectF(0, 0, 1, 1));
  // The value of is_open has not changed here; naming the key path is enough to rebuild. The
  // folder's row then goes from the marker height of 1 back to 54.
  section()->updateAccountListKeyPath(f, QStringLiteral("is_open"));
  EXPECT_EQ(row->frame().height(), 54);
}

TEST_F(SectionLayoutTest, ScaleFactorsOfZeroOrBelowAreIgnored) {
  KvCDAccount* a = account(QStringLiteral("Giro"));
  section()->setScaleFactor(2);
  // Neither call may replace the 2 set before, and the row's contents scale must keep it as well.
  section()->setScaleFactor(0);
  section()->setScaleFactor(-1);
  EXPECT_EQ(section()->scaleFactor(), 2);
  EXPECT_EQ(section()->layerForElement(a)->contentsScale(), 2);
}

// Frames of the parts of a row at depth 0, in the row's coordinates (y up).
struct PartCase {
  uint64_t mode;
  // With y up, QRectF::bottom(), which is y + height, is the upper edge on screen, so the Top
  // values are compared with it. A title from 40 to 58 is 18 points high.
  double titleY, titleTop, holderY, holderTop, numberY, numberTop, iconY, iconTop, amountY;
};

TEST_F(SectionLayoutTest, AccountRowPartsSitWhereTheModeSays) {
  KvCDAccount* a = account(QStringLiteral("Giro"));
  accounts->changeHolderNameForAccount(QStringLiteral("A. Holder"), a);
  // The icon is 42 points high and centred: 11 + 42 + 11 = 64 in mode 1 and 1 + 42 + 1 = 44 in
  // mode 2. The amount starts one point below the title's lower edge.
  const PartCase cases[] = {{1, 40, 58, 24, 42, 8, 26, 11, 53, 39},
                            {2, 28, 44, 15, 28, 3, 16, 1, 43, 27}};
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.mode);
    section()->setCellMode(c.mode);
    ctrl->updateLayout();
    auto* row = dynamic_cast<KvAccountOrganizerLayer*>(section()->layerForElement(a));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->frame().height(), c.mode == 1 ? 64 : 44);
    EXPECT_EQ(row->titleLayer()->frame().y(), c.titleY);
    EXPECT_EQ(row->titleLayer()->frame().bottom(), c.titleTop);
    EXPECT_EQ(row->subtext2Layer()->frame().y(), c.holderY);
    EXPECT_EQ(row->subtext2Layer()->frame().bottom(), c.holderTop);
    EXPECT_EQ(row->subtext1Layer()->frame().y(), c.numberY);
    EXPECT_EQ(row->subtext1Layer()->frame().bottom(), c.numberTop);
    EXPECT_EQ(row->imageLayer()->frame().y(), c.iconY);
    EXPECT_EQ(row->imageLayer()->frame().bottom(), c.iconTop);
    EXPECT_EQ(row->amountLayerCtrl()->frame().y(), c.amountY);
    EXPECT_EQ(row->subtext2Layer()->text(), QStringLiteral("A. Holder"));
  }
}

TEST_F(SectionLayoutTest, FolderRowPartsSitWhereTheModeSays) {
  KvCDAccountList* f = folder(QStringLiteral("Household"));
  // Folder rows have one subtext, checked through the holder values; the number values stay 0 and
  // are not read.
  const PartCase cases[] = {{1, 28, 46, 10, 28, 0, 0, 6, 48, 27},
                            {2, 20, 36, 7, 20, 0, 0, 1, 43, 19}};
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.mode);
    section()->setCellMode(c.mode);
    ctrl->updateLayout();
    auto* row = dynamic_cast<KvAccountListOrganizerLayer*>(section()->layerForElement(f));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->frame().height(), c.mode == 1 ? 54 : 44);
    EXPECT_EQ(row->titleLayer()->frame().y(), c.titleY);
    EXPECT_EQ(row->titleLayer()->frame().bottom(), c.titleTop);
    EXPECT_EQ(row->subtextLayer()->frame().y(), c.holderY);
    EXPECT_EQ(row->subtextLayer()->frame().bottom(), c.holderTop);
    EXPECT_EQ(row->imageLayer()->frame().y(), c.iconY);
    EXPECT_EQ(row->imageLayer()->frame().bottom(), c.iconTop);
    EXPECT_EQ(row->amountLayerCtrl()->frame().y(), c.amountY);
    EXPECT_EQ(row->folderClickZone(), row->imageLayer()->frame());
  }
}

TEST_F(SectionLayoutTest, NarrowAndDeepRowsHideTheAmountAndWidenTheTitle) {
  // Four folder levels put the account at depth 80: on a 200-point sidebar its amount's left
  // edge falls to d + 42 or less, so the amount hides and the title runs to the right edge.
  KvCDAccountList* parent = nullptr;
  // Each new folder becomes the parent of the next, so the account ends up four levels down, at 4
  // * 20 = 80 points.
  for (int i = 0; i < 4; ++i) parent = folder(QStringLiteral("F%1").arg(i), parent);
  KvCDAccount* deep = account(QStringLiteral("Deep"), parent);
  accounts->changeStartAmountForAccount(dec("-123456789.12"), deep);
  view()->resize(200, 600);
  ctrl->updateLayout();
  auto* row = dynamic_cast<KvAccountOrganizerLayer*>(section()->layerForElement(deep));
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->amountLayerCtrl()->layer()->isHidden());
  // Left margin 6, depth 80, icon 42 and space 6 put the text at 134. The title is then 200 - 5 -
  // 134 - 2 = 59 points wide.
  const double xS = 6 + 80 + 42 + 6;
  EXPECT_EQ(row->titleLayer()->frame().x(), xS);
  EXPECT_EQ(row->titleLayer()->frame().width(), 200 - 5 - xS - 2);
}

TEST_F(SectionLayoutTest, SmallRowsKeepThirtyTwoPointsBeforeTheAmount) {
  KvCDAccount* a = account(QStringLiteral("Giro"));
  accounts->changeStartAmountForAccount(dec("1234.56"), a);
  section()->setCellMode(3);
  auto* row = dynamic_cast<KvAccountOrganizerLayer*>(section()->layerForElement(a));
  ASSERT_NE(row, nullptr);
  const double amountWidth = row->amountLayerCtrl()->neededSize().width();
  const double xS = 6 + 18 + 6;  // no count badge
  // Wide enough: the amount shows; one point narrower than text start + 32: it hides and the
  // title runs to 5 points before the right edge.
  for (const double width : {xS + 32 + amountWidth + 6, xS + 32 + amountWidth + 5}) {
    SCOPED_TRACE(width);
    // The frame is set on the row itself to hit the exact limit. With an amount of width w, a row
    // of 68 + w leaves its left edge at 62, which is 30 + 32, and shows it; 67 + w leaves 61 and
    // hides it.
    row->setFrame(QRectF(0, 0, width, 22));
    row->layoutSublayers();
    const bool shown = width >= xS + 32 + amountWidth + 6;
    EXPECT_EQ(!row->amountLayerCtrl()->layer()->isHidden(), shown);
    // A shown amount limits the title to 62 - 5 - 30 - 2 = 25 points; a hidden one frees its space
    // and leaves 24 + w.
    const double right = shown ? width - amountWidth - 6 : width - 6;
    EXPECT_EQ(row->titleLayer()->frame().width(), right - 5 - xS - 2);
    EXPECT_FALSE(row->titleLayer()->isHidden());
  }
}

}  // namespace
