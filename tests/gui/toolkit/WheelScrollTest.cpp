// The mouse wheel over the scroll views, the lists and the preference panes: a notch moves the
// same few lines of text, in points, at any device pixel ratio (the scale2 run has ratio 2).
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "KvOsxAutoResponderScrollView.h"
#include "KvOsxTableView.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvScrollView.h"
#include "KvSimpleTableViewCellView.h"
#include "KvTableView.h"
#include "KvView.h"

namespace {

struct TallRows : KvTableViewDataSource {
  int numberOfRowsInTableView(KvTableView&) override { return 400; }
  std::optional<double> heightOfRow(KvTableView&, int row) override { return 18 + row % 3 * 20; }
  QWidget* viewForRow(KvTableView& table, int row) override {
    auto* cell = static_cast<KvSimpleTableViewCellView*>(
        table.osxTableView()->makeViewWithIdentifier(QStringLiteral("cell")));
    if (!cell) {
      cell = new KvSimpleTableViewCellView(QRectF(0, 0, 100, 20));
      cell->setObjectName(QStringLiteral("cell"));
    }
    cell->setTitle(QStringLiteral("Row %1").arg(row));
    return cell;
  }
};

// A scroll area of each kind in a shown window, with content far taller than the area.
struct Area {
  std::unique_ptr<KvView> window;
  QAbstractScrollArea* area = nullptr;
  std::function<double()> contentTop;  // where the content's top lies in the area, in points
};

Area scrollView(double height) {
  Area made{std::make_unique<KvView>(QRectF(0, 0, 300, 400)), nullptr, {}};
  auto* scroll = new KvScrollView(QRectF(0, 0, 300, height));
  made.window->addSubview(scroll);
  scroll->addSubviewScrollable(new KvView(QRectF(0, 0, 10, 10)));
  scroll->setScrollableContentSize(QSizeF(300, 5000));
  made.area = scroll;
  made.contentTop = [scroll] { return scroll->documentView()->mapTo(scroll, QPoint(0, 0)).y(); };
  return made;
}

Area autoResponderScrollView(double height) {
  Area made{std::make_unique<KvView>(QRectF(0, 0, 300, 400)), nullptr, {}};
  auto* scroll = new KvOsxAutoResponderScrollView(QRectF(0, 0, 300, height));
  made.window->addSubview(scroll);
  auto* document = new KvView(QRectF(0, 0, 280, 5000));
  scroll->setDocumentView(document);
  made.area = scroll;
  made.contentTop = [scroll, document] { return document->mapTo(scroll, QPoint(0, 0)).y(); };
  return made;
}

Area tableView(double height, TallRows& rows) {
  Area made{std::make_unique<KvView>(QRectF(0, 0, 300, 400)), nullptr, {}};
  auto* table = new KvTableView(QRectF(0, 0, 300, height));
  made.window->addSubview(table);
  table->setDataSource(&rows);
  table->reloadData();
  made.area = table;
  made.contentTop = [table] { return -table->osxTableView()->scrollOffset(); };
  return made;
}

// Turns the wheel over the area's viewport by `angle` eighths of a degree (negative: down).
void turn(QAbstractScrollArea& area, int angle) {
  const QPointF over = area.viewport()->rect().center();
  QWheelEvent wheel(over, area.viewport()->mapToGlobal(over), QPoint(), QPoint(0, angle),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(area.viewport(), &wheel);
}

TEST(WheelScrolling, ANotchMovesThreeLinesOfTextInPointsInEveryScrollArea) {
  TallRows rows;
  const struct {
    const char* name;
    std::function<Area(double)> make;
  } kinds[] = {
      {"scroll view", scrollView},
      {"preference pane scroll view", autoResponderScrollView},
      {"list", [&rows](double height) { return tableView(height, rows); }},
  };
  for (const auto& kind : kinds) {
    Area made = kind.make(300);
    made.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(made.window.get())) << kind.name;
    QAbstractScrollArea& area = *made.area;
    const double line = area.fontMetrics().lineSpacing();
    const double notch = QApplication::wheelScrollLines() * line;
    // The desktop's three lines, some 40 points: a quarter of a list row took several notches.
    EXPECT_GE(notch, 30) << kind.name;
    EXPECT_LE(notch, 60) << kind.name;

    turn(area, -120);
    EXPECT_NEAR(made.contentTop(), -notch, 1) << kind.name;
    // Eight eighths of a notch (a wheel with fine steps) move as far as one notch more.
    for (int step = 0; step < 8; ++step) turn(area, -15);
    EXPECT_NEAR(made.contentTop(), -2 * notch, 1) << kind.name;
    // Back up by the two notches.
    turn(area, 240);
    EXPECT_NEAR(made.contentTop(), 0, 1) << kind.name;
  }
}

TEST(WheelScrolling, ANotchMovesAPageAtMostInALowArea) {
  TallRows rows;
  std::vector<Area> areas;
  areas.push_back(scrollView(24));
  areas.push_back(autoResponderScrollView(24));
  areas.push_back(tableView(24, rows));
  for (Area& made : areas) {
    made.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(made.window.get()));
    QAbstractScrollArea& area = *made.area;
    const int page = area.verticalScrollBar()->pageStep();
    ASSERT_GT(page, 0);
    ASSERT_LT(page, QApplication::wheelScrollLines() * area.fontMetrics().lineSpacing());
    turn(area, -120);
    EXPECT_EQ(area.verticalScrollBar()->value(), page) << area.metaObject()->className();
  }
}

}  // namespace
