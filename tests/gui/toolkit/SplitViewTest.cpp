// Split constraints, resizing, collapsing and dragging from another view's rectangle.
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "KvOsxSplitView.h"
#include "KvOsxStandardSplitView.h"
#include "KvView.h"

namespace {

TEST(KvOsxSplitViews, FirstPaneStaysBetweenItsLimitsAndKeepsItsWidth) {
  KvOsxSplitView split(QRectF(0, 0, 800, 500));
  split.addSubview(new KvView(QRectF(0, 0, 200, 500)));
  split.addSubview(new KvView(QRectF(201, 0, 599, 500)));
  for (const auto& [proposed, expected] :
       {std::pair{50.0, 180.0}, std::pair{250.0, 250.0}, std::pair{700.0, 300.0}}) {
    split.setPositionOfDividerAtIndex(proposed, 0);
    EXPECT_EQ(split.frameOfSubview(0).width(), expected) << proposed;
    EXPECT_EQ(split.frameOfSubview(1).x(), expected + 1);
  }
  EXPECT_EQ(split.firstDividerRect(), QRectF(300, 0, 1, 500));
  split.setFrameSize(QSizeF(1000, 600));
  EXPECT_EQ(split.frameOfSubview(0), QRectF(0, 0, 300, 600));
  EXPECT_EQ(split.frameOfSubview(1), QRectF(301, 0, 699, 600));
  // A drag on the divider goes through the same constraints.
  split.show();
  QTest::mousePress(&split, Qt::LeftButton, Qt::NoModifier, QPoint(300, 100));
  QTest::mouseMove(&split, QPoint(100, 100));
  QTest::mouseRelease(&split, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_EQ(split.frameOfSubview(0).width(), 180);
}

// On a narrow window the first pane gives way to what the second needs, down to its own minimum,
// and comes back to its width when there is room again.
TEST(KvOsxSplitViews, FirstPaneGivesWayToTheSecondPanesMinimum) {
  KvOsxSplitView split(QRectF(0, 0, 1000, 500));
  split.setSecondPaneMinimumWidth(600);
  split.addSubview(new KvView(QRectF(0, 0, 300, 500)));
  split.addSubview(new KvView(QRectF(301, 0, 699, 500)));
  for (const auto& [width, first] : {std::pair{1000.0, 300.0}, std::pair{851.0, 250.0},
                                     std::pair{700.0, 180.0}, std::pair{1200.0, 300.0}}) {
    split.setFrameSize(QSizeF(width, 500));
    EXPECT_EQ(split.frameOfSubview(0).width(), first) << width;
    EXPECT_EQ(split.frameOfSubview(1).x(), first + 1) << width;
  }
  // Nor is it dragged into the second pane's room.
  split.setFrameSize(QSizeF(851, 500));
  split.setPositionOfDividerAtIndex(300, 0);
  EXPECT_EQ(split.frameOfSubview(0).width(), 250);
}

TEST(KvOsxSplitViews, OneOrThreePanesAreNotLaidOut) {
  KvOsxSplitView split(QRectF(0, 0, 800, 500));
  for (int i = 0; i < 3; ++i) split.addSubview(new KvView(QRectF(i * 100, 0, 90, 500)));
  split.setFrameSize(QSizeF(900, 400));
  EXPECT_EQ(split.frameOfSubview(2), QRectF(200, 0, 90, 500));
}

TEST(KvOsxStandardSplitViews, BottomPaneKeepsItsHeightCollapsesAndComesBack) {
  KvOsxStandardSplitView split(QRectF(0, 0, 400, 600));
  auto* top = new KvView(QRectF(0, 0, 400, 450));
  auto* bottom = new KvView(QRectF(0, 450, 400, 150));
  split.addSubview(top);
  split.addSubview(bottom);
  split.setCollapsableSubView(bottom);
  split.setFrameSize(QSizeF(400, 700));
  EXPECT_EQ(split.frameOfSubview(0), QRectF(0, 0, 400, 550));
  EXPECT_EQ(split.frameOfSubview(1), QRectF(0, 550, 400, 150));
  split.setFrameSize(QSizeF(400, 265));  // 15 pt below a 250-pt top pane
  EXPECT_TRUE(bottom->isHidden());
  EXPECT_EQ(split.frameOfSubview(0).height(), 265);
  EXPECT_EQ(split.frameOfSubview(1).y(), 265);
  split.setFrameSize(QSizeF(400, 500));
  EXPECT_FALSE(bottom->isHidden());
  split.setPositionOfDividerAtIndex(100, 0);  // the top pane keeps 250
  EXPECT_EQ(split.frameOfSubview(0).height(), 250);
}

TEST(KvOsxStandardSplitViews, TheBarsDividerAreaDragsTheDivider) {
  QWidget window;
  auto* split = new KvOsxStandardSplitView(QRectF(0, 0, 400, 600), &window);
  auto* top = new KvView(QRectF(0, 0, 400, 400));
  auto* bottom = new KvView(QRectF(0, 400, 400, 200));
  split->addSubview(top);
  split->addSubview(bottom);
  auto* bar = new KvView(QRectF(0, 0, 400, 24));
  bottom->addSubview(bar);  // the bar at the top of the bottom pane
  split->setFunctionBarWithDivider(bar, QRectF(380, 0, 20, 24));
  window.resize(400, 600);
  window.show();
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(390, 10));
  QTest::mouseMove(bar, QPoint(390, -90));
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(390, -90));
  EXPECT_EQ(split->frameOfSubview(0).height(), 310);
  // Outside the divider area the bar keeps its clicks.
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
  EXPECT_EQ(split->frameOfSubview(0).height(), 310);
}

}  // namespace
