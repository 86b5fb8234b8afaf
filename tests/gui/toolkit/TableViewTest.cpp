// The table: rows in virtual coordinates, views for visible rows only, keys and selection drawing.
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtGui/QWindow>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "KvImageView.h"
#include "KvLabel.h"
#include "KvOsxStdSelectionRowView.h"
#include "KvOsxTableView.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvRowDragStart.h"
#include "KvSimpleTableViewCellView.h"
#include "KvTableView.h"
#include "KvView.h"
#include "PreviewPanel.h"
#include "ToolkitTestSupport.h"

namespace {

// Heights repeat every seven rows: 10, 13, …, 28 (133 points a period).
double mixedHeight(int row) { return 10 + (row % 7) * 3; }

struct Rows : KvTableViewDataSource, KvOsxTableViewDelegateProtocol {
  int count = 0;
  bool answersHeights = true;
  int made = 0;
  int deletes = 0;
  bool quickLookAccepted = true;
  int numberOfRowsInTableView(KvTableView&) override { return count; }
  std::optional<double> heightOfRow(KvTableView&, int row) override {
    if (!answersHeights) return std::nullopt;
    return mixedHeight(row);
  }
  QWidget* viewForRow(KvTableView& table, int row) override {
    auto* cell = static_cast<KvSimpleTableViewCellView*>(
        table.osxTableView()->makeViewWithIdentifier(QStringLiteral("cell")));
    if (!cell) {
      cell = new KvSimpleTableViewCellView(QRectF(0, 0, 100, 20));
      cell->setObjectName(QStringLiteral("cell"));
      ++made;
    }
    cell->setTitle(QStringLiteral("Row %1").arg(row));
    return cell;
  }
  void deleteSelectedRows(KvTableView&) override { ++deletes; }
  bool acceptQuickLookPreviewForTableView(KvTableView&) override { return quickLookAccepted; }
  QString quickLookTextForTableView(KvTableView&) override { return QStringLiteral("preview"); }
};

TEST(KvTableViews, RowAtPointOverAMillionMixedHeights) {
  Rows rows;
  rows.count = 1000000;
  KvTableView table(QRectF(0, 0, 300, 400));
  table.setDataSource(&rows);
  table.reloadData();
  KvOsxTableView* inner = table.osxTableView();
  ASSERT_EQ(inner->numberOfRows(), 1000000);
  EXPECT_DOUBLE_EQ(inner->totalHeight(), 1000000 / 7 * 133.0 + 10);  // 142857 periods and one row
  std::mt19937 random(7);
  std::uniform_real_distribution<double> anywhere(0, inner->totalHeight());
  for (int i = 0; i < 2000; ++i) {
    const double y = anywhere(random);
    // Independent answer: whole periods, then a walk through one period.
    int row = int(std::floor(y / 133)) * 7;
    double top = std::floor(y / 133) * 133;
    while (top + mixedHeight(row) <= y) top += mixedHeight(row++);
    ASSERT_EQ(inner->rowAtPoint(QPointF(5, y)), row) << y;
  }
  EXPECT_EQ(inner->rowAtPoint(QPointF(5, -1)), -1);
  EXPECT_EQ(inner->rowAtPoint(QPointF(5, inner->totalHeight())), -1);
  EXPECT_EQ(inner->rowAtPoint(QPointF(5, 10)), 1);  // a row's top edge belongs to it
  table.show();
  QApplication::processEvents();
  // Only the visible rows have views, and scrolling reuses them.
  EXPECT_LE(inner->liveRowViewCount(), 400 / 10 + 1);
  const int madeAtStart = rows.made;
  inner->scrollRowToVisible(999999);
  EXPECT_NE(inner->viewAtRow(999999), nullptr);
  EXPECT_EQ(inner->viewAtRow(0), nullptr);
  EXPECT_LE(rows.made, madeAtStart + 2);
  EXPECT_EQ(table.verticalScrollBar()->value(), table.verticalScrollBar()->maximum());
}

// Counts the cells that are given another parent, and those hidden.
struct ParentChanges : QObject {
  int count = 0;
  int hides = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ParentChange) ++count;
    if (event->type() == QEvent::Hide) ++hides;
    return QObject::eventFilter(watched, event);
  }
};

TEST(KvTableViews, ScrollingReusesCellsInTheirRowViews) {
  Rows rows;
  rows.count = 500;
  rows.answersHeights = false;  // rows of the default height: the pools hold whole rows
  KvTableView table(QRectF(0, 0, 300, 200));
  table.setDataSource(&rows);
  table.reloadData();
  table.show();
  QApplication::processEvents();
  KvOsxTableView* inner = table.osxTableView();
  ParentChanges changes;
  for (QWidget* cell : inner->findChildren<QWidget*>(QStringLiteral("cell")))
    cell->installEventFilter(&changes);
  const int madeAtStart = rows.made;
  // In small steps through more than two pages, then a jump: every visible row shows its own
  // cell, a visible child of its row view, made from the parked ones.
  double offset = 0;
  for (int step = 0; step < 70; ++step) inner->setScrollOffset(offset += 7);
  changes.hides = 0;
  inner->scrollRowToVisible(400);
  // A new page takes back the cells of the last one in place: none is hidden and shown again
  // (one at most, when the new page shows a row less).
  EXPECT_LE(changes.hides, 1);
  for (const double at : {offset, inner->scrollOffset()}) {
    inner->setScrollOffset(at);
    const auto [begin, end] = inner->rowsInRect(QRectF(0, at, 300, 200));
    ASSERT_LT(begin, end);
    for (int row = begin; row < end; ++row) {
      auto* cell = static_cast<KvSimpleTableViewCellView*>(inner->viewAtRow(row));
      ASSERT_NE(cell, nullptr) << row;
      EXPECT_EQ(cell->title(), QStringLiteral("Row %1").arg(row));
      EXPECT_EQ(cell->parentWidget(), static_cast<QWidget*>(inner->rowViewAtRow(row))) << row;
      EXPECT_TRUE(cell->isVisibleTo(inner)) << row;
    }
    // Every other cell is parked out of sight.
    for (QWidget* cell : inner->findChildren<QWidget*>(QStringLiteral("cell"))) {
      bool shown = false;
      for (int row = begin; row < end; ++row) shown = shown || inner->viewAtRow(row) == cell;
      if (!shown) {
        EXPECT_FALSE(cell->isVisibleTo(inner));
      }
    }
  }
  EXPECT_LE(rows.made, madeAtStart + 2);
  // Scrolling row by row keeps each parked cell in the row view that takes it back.
  EXPECT_EQ(changes.count, 0);
}

// Counts the heights asked.
struct CountedHeights : KvTableViewDataSource {
  int count = 0;
  mutable int asked = 0;
  int numberOfRowsInTableView(KvTableView&) override { return count; }
  std::optional<double> heightOfRow(KvTableView&, int row) override {
    ++asked;
    return mixedHeight(row);
  }
};

TEST(KvTableViews, HeightsBelowTheFirstScreenAreAskedAfterTheFirstPaint) {
  CountedHeights rows;
  rows.count = 100000;
  KvTableView table(QRectF(0, 0, 300, 400));
  table.setDataSource(&rows);
  table.reloadData();
  KvOsxTableView* inner = table.osxTableView();
  EXPECT_EQ(inner->numberOfRows(), 100000);
  EXPECT_LT(rows.asked, 1000);  // the first screen and a little more
  // Meanwhile the scroller counts the rest at the average height so far: about right.
  const double exact = 100000 / 7 * 133.0 + 10 + 13 + 16 + 19 + 22;  // whole periods and five rows
  EXPECT_NEAR(inner->estimatedTotalHeight(), exact, exact * 0.05);
  // A question about a row far down asks what it needs and answers exactly.
  EXPECT_EQ(inner->rowAtPoint(QPointF(5, 133.0 * 1000 + 1)), 7000);
  // Once the event loop runs, every height is known and the scroller is exact.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rows.asked >= 100000; }, 5000));
  EXPECT_EQ(rows.asked, 100000);  // each height asked once
  EXPECT_DOUBLE_EQ(inner->estimatedTotalHeight(), exact);
  EXPECT_DOUBLE_EQ(inner->totalHeight(), exact);
  EXPECT_EQ(table.verticalScrollBar()->maximum(),
            int(std::ceil(exact - table.viewport()->height())));
}

// A few tall rows, every one on the first screen; a bar over the table's foot or none. Right
// after the reload the scroll range reaches the last row's bottom (past it by the room kept for
// the bar), the offset stops there, and the last row brought into sight ends above the bar.
struct TallRows : KvTableViewDataSource {
  int count = 0;
  int numberOfRowsInTableView(KvTableView&) override { return count; }
  std::optional<double> heightOfRow(KvTableView&, int) override { return 120; }
  QWidget* viewForRow(KvTableView&, int) override { return new KvView(QRectF(0, 0, 100, 120)); }
};

TEST(KvTableViews, TheScrollRangeReachesTheLastRowAndTheRoomBelowItAtOnce) {
  const struct {
    int rows;
    double visible;
    double inset;
  } cases[] = {{2, 187, 0}, {4, 187, 0}, {4, 187, 44}, {2, 300, 0}, {2, 300, 44}, {1, 300, 44}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.rows << " rows in " << c.visible << " pt, " << c.inset << " pt below");
    TallRows rows;
    rows.count = c.rows;
    KvTableView table(QRectF(0, 0, 300, c.visible));
    table.setBottomInset(c.inset);
    table.setDataSource(&rows);
    table.reloadData();
    KvOsxTableView* inner = table.osxTableView();
    const int range = std::max(0, int(std::ceil(c.rows * 120 + c.inset - c.visible)));
    EXPECT_EQ(table.verticalScrollBar()->maximum(), range);
    inner->setScrollOffset(1e6);
    EXPECT_DOUBLE_EQ(inner->scrollOffset(), range);
    inner->setScrollOffset(0);
    inner->scrollRowToVisible(c.rows - 1);
    EXPECT_LE(inner->rectOfRow(c.rows - 1).bottom() - inner->scrollOffset(), c.visible - c.inset);
    // The rest of the heights, asked once the event loop runs, change nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(table.verticalScrollBar()->maximum(), range);
  }
}

TEST(KvTableViews, KeysSelectionAndNeededHeight) {
  Rows rows;
  rows.count = 5;
  KvTableView table(QRectF(0, 0, 300, 200));
  table.setDataSource(&rows);
  table.setKvTableViewDelegate(&rows);
  table.reloadData();
  EXPECT_DOUBLE_EQ(table.neededHeight(), 10 + 13 + 16 + 19 + 22);
  EXPECT_TRUE(table.isEqualTo(table.osxTableView()));
  KvTableView other;
  EXPECT_FALSE(table.isEqualTo(other.osxTableView()));
  table.show();
  QTest::mouseClick(table.osxTableView(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
  EXPECT_EQ(table.osxTableView()->selectedRow(), 1);
  EXPECT_TRUE(table.osxTableView()->rowViewAtRow(1)->isSelected());
  QTest::keyClick(table.osxTableView(), Qt::Key_Down);
  EXPECT_EQ(table.osxTableView()->selectedRow(), 2);
  QTest::keyClick(table.osxTableView(), Qt::Key_Backspace);
  QTest::keyClick(table.osxTableView(), Qt::Key_Delete);
  EXPECT_EQ(rows.deletes, 2);
  QTest::keyClick(table.osxTableView(), Qt::Key_Space);  // opens the shared preview
  ASSERT_TRUE(kvp::PreviewPanel::sharedPreviewPanelExists());
  EXPECT_TRUE(kvp::PreviewPanel::sharedPreviewPanel().isVisible());
  QTest::keyClick(table.osxTableView(), Qt::Key_Space);  // and closes it
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(kvp::PreviewPanel::sharedPreviewPanelExists());
  rows.quickLookAccepted = false;
  QTest::keyClick(table.osxTableView(), Qt::Key_Space);
  EXPECT_FALSE(kvp::PreviewPanel::sharedPreviewPanelExists());
  rows.answersHeights = false;
  EXPECT_EQ(table.neededHeight(), 0);
}

TEST(KvTableViews, ShiftClickExtendsFromTheRowClickedLast) {
  Rows rows;
  rows.count = 6;
  KvTableView table(QRectF(0, 0, 300, 200));
  table.setDataSource(&rows);
  table.setKvTableViewDelegate(&rows);
  table.osxTableView()->setAllowsMultipleSelection(true);
  table.reloadData();
  table.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
  KvOsxTableView* inner = table.osxTableView();
  // Row tops: 0, 10, 23, 39, 58, 80. Quick clicks through the window, as the desktop sends them.
  const auto click = [&](int y, Qt::KeyboardModifiers modifiers) {
    const QPoint at = inner->mapTo(&table, QPoint(20, y));
    QTest::mousePress(table.windowHandle(), Qt::LeftButton, modifiers, at);
    QTest::mouseRelease(table.windowHandle(), Qt::LeftButton, modifiers, at, 1);
  };
  const struct {
    int y;
    Qt::KeyboardModifiers modifiers;
    std::set<int> selected;
  } steps[] = {
      {15, Qt::NoModifier, {1}},
      {45, Qt::ShiftModifier, {1, 2, 3}},
      {5, Qt::ShiftModifier, {0, 1}},  // from the same row again
      {65, Qt::ControlModifier, {0, 1, 4}},
      {85, Qt::ShiftModifier | Qt::ControlModifier, {0, 1, 4, 5}},
      {30, Qt::ShiftModifier, {2, 3, 4}},
  };
  for (const auto& step : steps) {
    click(step.y, step.modifiers);
    EXPECT_EQ(inner->selectedRowIndexes(), step.selected) << step.y;
  }
}

class SelectionPixels : public ::testing::TestWithParam<double> {};

// A colour as it shows over white (the shadow colours are translucent).
QColor overWhite(const KvColor& color, const std::optional<KvColor>& under = std::nullopt) {
  QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
  pixel.fill(Qt::white);
  QPainter painter(&pixel);
  if (under) painter.fillRect(QRect(0, 0, 1, 1), under->systemColor());
  painter.fillRect(QRect(0, 0, 1, 1), color.systemColor());
  painter.end();
  return pixel.pixelColor(0, 0);
}

QImage renderOverWhite(QWidget& widget, double ratio) {
  QImage image = renderAtRatio(widget, ratio);
  QImage white(image.size(), QImage::Format_ARGB32_Premultiplied);
  white.setDevicePixelRatio(ratio);
  white.fill(Qt::white);
  QPainter painter(&white);
  painter.drawImage(QPointF(0, 0), image);
  painter.end();
  return white;
}

TEST_P(SelectionPixels, GradientWithDarkerLinesAtTopAndBottom) {
  const double ratio = GetParam();
  KvOsxStdSelectionRowView row;
  row.setFrame(QRectF(0, 0, 100, 30));
  row.setSelected(true);
  const QImage image = renderOverWhite(row, ratio);
  const QColor topLine = overWhite(KvColor::kavaroOrganizerSelectionColor().shadowWithLevel(0.1));
  const QColor bottomLine =
      overWhite(KvColor::kavaroOrganizerSelectionShadowColor().shadowWithLevel(0.1),
                KvColor::kavaroOrganizerSelectionShadowColor());  // stroked over the gradient
  const int r = int(ratio);
  for (int y = 0; y < r; ++y) EXPECT_TRUE(near(image.pixelColor(50, y), topLine, 2)) << y;
  for (int y = 30 * r - r; y < 30 * r; ++y)
    EXPECT_TRUE(near(image.pixelColor(50, y), bottomLine, 6)) << y;
  // Inside: the gradient runs from the selection colour down to its shadow.
  EXPECT_TRUE(
      near(image.pixelColor(50, 2 * r), overWhite(KvColor::kavaroOrganizerSelectionColor()), 20));
  EXPECT_TRUE(near(image.pixelColor(50, 28 * r - 1),
                   overWhite(KvColor::kavaroOrganizerSelectionShadowColor()), 20));
  row.setMode(1);
  const QImage contact = renderOverWhite(row, ratio);
  EXPECT_TRUE(near(contact.pixelColor(50, 0),
                   overWhite(KvColor::kavaroContactSelectionColor().shadowWithLevel(0.1)), 2));
}

INSTANTIATE_TEST_SUITE_P(Ratios, SelectionPixels, ::testing::Values(1.0, 2.0));

TEST(KvSimpleTableViewCellViews, LayoutCentresALoneTitleAndSplitsWithASubtitle) {
  KvSimpleTableViewCellView cell(QRectF(0, 0, 300, 44));
  cell.setTitle(QStringLiteral("Title"));
  // R = (0, 2, 300, 40), half = 20: a one-line title centred in a band of half the height.
  EXPECT_EQ(cell.titleLabel()->frame(), QRectF(8, 12, 284, 20));
  cell.setSubTitle(QStringLiteral("Sub"));
  EXPECT_EQ(cell.titleLabel()->frame(), QRectF(8, 2, 284, 20));
  EXPECT_EQ(cell.subTitleLabel()->frame(), QRectF(8, 22, 284, 20));
  QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::red);
  cell.setImage(icon);
  EXPECT_EQ(cell.kvImageView()->frame(), QRectF(8, 2, 40, 40));
  EXPECT_EQ(cell.titleLabel()->frame(), QRectF(56, 2, 236, 20));
  cell.setShifting(10);
  EXPECT_EQ(cell.kvImageView()->frame(), QRectF(18, 2, 40, 40));
  cell.setCellForegroundColor(KvColor(0, 0.5, 0, 1));
  cell.setIsSelected(true);
  EXPECT_EQ(cell.titleLabel()->textColor(), KvColor::kavaroOrganizerSelectedFontColor());
  cell.setIsSelected(false);
  EXPECT_EQ(cell.titleLabel()->textColor(), KvColor(0, 0.5, 0, 1));
}

}  // namespace

// A row drag starts only with the left button held the platform's distance away, once per press.
TEST(KvRowDragStarts, StartOnceTheLeftButtonMovedFarEnough) {
  const int distance = QApplication::startDragDistance();
  const auto move = [](QPoint at, Qt::MouseButtons buttons) {
    return QMouseEvent(QEvent::MouseMove, QPointF(at), QPointF(at), Qt::NoButton, buttons,
                       Qt::NoModifier);
  };
  KvRowDragStart start;
  EXPECT_EQ(start.rowStartingDrag(move(QPoint(100, 100), Qt::LeftButton)), -1);  // no press
  start.press(3, QPoint(10, 10));
  EXPECT_EQ(start.rowStartingDrag(move(QPoint(10 + distance - 1, 10), Qt::LeftButton)), -1);
  EXPECT_EQ(start.rowStartingDrag(move(QPoint(10 + distance, 10), Qt::RightButton)), -1);
  EXPECT_EQ(start.rowStartingDrag(move(QPoint(10, 10 + distance), Qt::LeftButton)), 3);
  EXPECT_EQ(start.rowStartingDrag(move(QPoint(10, 10 + 2 * distance), Qt::LeftButton)), -1);
  start.press(5, QPoint(0, 0));
  start.release();
  EXPECT_EQ(start.rowStartingDrag(move(QPoint(0, 4 * distance), Qt::LeftButton)), -1);
  start.press(-1, QPoint(0, 0));  // a press beside every row
  EXPECT_EQ(start.rowStartingDrag(move(QPoint(0, 4 * distance), Qt::LeftButton)), -1);
}
