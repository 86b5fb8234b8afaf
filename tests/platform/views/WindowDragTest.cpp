// Dragging a window by its title or bar areas: only a press there that the pointer then carries
// away moves the window; a click, however quick, stays a click, and a pane inside the bar never
// moves it.
#include "View.h"
#include "WindowDragTracker.h"

#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

using namespace kvp;

namespace {

// A view that may drag its window, or not.
class DragView : public View<QWidget> {
 public:
  explicit DragView(bool canMove, QWidget* parent = nullptr)
      : View<QWidget>(parent), canMove_(canMove) {}
  bool mouseDownCanMoveWindow() const override { return canMove_; }

 private:
  bool canMove_;
};

}  // namespace

TEST(WindowDrag, OnlyAPressCarriedAwayInTheBarMovesTheWindow) {
  const int far = QApplication::startDragDistance() + 10;
  const struct {
    const char* name;
    QPoint press;
    QPoint moveTo;  // null: no move between press and release
    bool doubleClick;
    int moves;
  } rows[] = {
      {"a quick click in the bar", QPoint(20, 10), QPoint(), false, 0},
      {"a double click in the bar", QPoint(20, 10), QPoint(), true, 0},
      {"a tremble within the drag distance", QPoint(20, 10), QPoint(21, 11), false, 0},
      {"a drag in the bar", QPoint(20, 10), QPoint(20 + far, 10), false, 1},
      {"a drag in a bar area inside the bar", QPoint(220, 10), QPoint(220 + far, 10), false, 1},
      {"a drag in a pane inside the bar", QPoint(250, 150), QPoint(250 + far, 150), false, 0},
      {"a drag on a plain widget of the pane", QPoint(100, 100), QPoint(100 + far, 100), false, 0},
      {"a quick click in a pane inside the bar", QPoint(30, 180), QPoint(), false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    DragView bar(true);
    bar.setFrame(QRectF(0, 0, 300, 200));
    auto* pane = new DragView(false, &bar);
    pane->setFrame(QRectF(0, 40, 300, 160));
    auto* field = new QWidget(pane);  // a plain widget of the pane that takes no press
    field->setGeometry(50, 40, 100, 40);
    auto* title = new DragView(true, &bar);
    title->setFrame(QRectF(200, 0, 100, 40));
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QWindow* window = bar.windowHandle();
    int moves = 0;
    // Every tracker a press makes reports its move here instead of to the window system.
    const auto watch = [&] {
      for (DragView* view : {&bar, title})
        for (WindowDragTracker* tracker : view->findChildren<WindowDragTracker*>())
          tracker->setMoveStarter([&moves](QWindow&) { ++moves; });
    };
    if (row.doubleClick) {
      QTest::mousePress(window, Qt::LeftButton, {}, row.press);
      watch();
      QTest::mouseRelease(window, Qt::LeftButton, {}, row.press, 1);
      QTest::mouseDClick(window, Qt::LeftButton, {}, row.press, 1);
    } else {
      QTest::mousePress(window, Qt::LeftButton, {}, row.press);
      watch();
      if (!row.moveTo.isNull()) QTest::mouseMove(window, row.moveTo, 1);
      QTest::mouseRelease(window, Qt::LeftButton, {}, row.moveTo.isNull() ? row.press : row.moveTo,
                          1);
    }
    EXPECT_EQ(moves, row.moves);
    // Nothing is left following the pointer: later moves with no button held move nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bar.findChildren<WindowDragTracker*>().isEmpty());
    EXPECT_TRUE(title->findChildren<WindowDragTracker*>().isEmpty());
  }
}
