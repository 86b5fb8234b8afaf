// The quick-selection menu: which buttons fit, where the window goes (direction, shortened
// arrow, screen edges), paging, and closing once by a button or a click elsewhere.
#include <QtCore/QDeadlineTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "KvOsxClickNotificationView.h"
#include "KvOsxQuickSelectionMenuContentWindow.h"
#include "KvQuickSelectionMenu.h"
#include "KvQuickSelectionMenuCtrl.h"
#include "KvQuickSelectionMenuProtocol.h"
#include "KvQuickSelectionMenuView.h"

namespace {

using Range = KvQuickSelectionMenu::Range;

// Builds a bare menu without a window or controller. The buttons get no target, selector or
// action, so this menu serves for measuring only.
std::unique_ptr<KvQuickSelectionMenu> menuWith(const std::vector<QString>& titles) {
  auto menu = std::make_unique<KvQuickSelectionMenu>(QRectF(0, 0, 300, 32));
  for (const QString& title : titles)
    menu->addButtonWithTitleWithTargetAndSelector(title, nullptr, QString(), nullptr);
  return menu;
}

TEST(QuickSelectionRanges, ForwardAndBackwardWithToleranceAndArrows) {
  const auto menu =
      menuWith({QStringLiteral("Open"), QStringLiteral("Close"), QStringLiteral("Edit"),
                QStringLiteral("Delete"), QStringLiteral("Show in folder")});
  std::vector<double> w;
  // Button widths depend on the font, so the expected ranges are built from measured widths and
  // not from fixed numbers.
  for (int i = 0; i < 5; ++i) w.push_back(menu->widthOfButtonAtIndex(i));
  // Five buttons have four gaps of one point between them, hence the 4.
  const double all = std::accumulate(w.begin(), w.end(), 0.0) + 4;
  // The first three values go into the query. The rest are what it must give back: a range as
  // first index and count, and whether buttons remain before or after it.
  struct Case {
    const char* name;
    double width;
    qint64 start;
    bool reverse;
    Range expected;
    bool prev;
    bool next;
  };
  // A button may overflow the width by up to 10 points: three buttons short by 10 still give {0,
  // 3}, short by 11 they give {0, 2}. Button 4 going forward and button 0 going backward get no
  // such tolerance, so 5 points short already drops them. Going backward, the start is the last
  // button of the range: start 4 with room for three gives {2, 3}, buttons 2 to 4. An unusable
  // start or width gives {-1, 0} with both flags false.
  const Case cases[] = {
      {"all fit", all, 0, false, {0, 5}, false, false},
      {"overflow by 5 kept", w[0] + w[1] + w[2] + 3 - 5, 0, false, {0, 3}, false, true},
      {"overflow by 10 kept", w[0] + w[1] + w[2] + 3 - 10, 0, false, {0, 3}, false, true},
      {"overflow by 11 left", w[0] + w[1] + w[2] + 3 - 11, 0, false, {0, 2}, false, true},
      {"from the middle", 1000, 2, false, {2, 3}, true, false},
      {"last button never squeezed", 23 + w[3] + 1 + w[4] - 5, 3, false, {3, 1}, true, true},
      {"backward exact", w[4] + w[3] + w[2] + 3, 4, true, {2, 3}, true, false},
      {"backward, button 0 never squeezed",
       23 + w[2] + w[1] + 2 + w[0] - 5,
       2,
       true,
       {1, 2},
       true,
       true},
      {"backward overflow kept", 23 + w[2] + w[1] + 2 - 4, 2, true, {1, 2}, true, true},
      {"start below 0", 500, -1, false, {-1, 0}, false, false},
      {"start past the end", 500, 5, false, {-1, 0}, false, false},
      {"no width", 0, 0, false, {-1, 0}, false, false},
  };
  for (const Case& c : cases) {
    bool prev = false;
    bool next = false;
    const Range range = menu->rangeOfButtonsForWidth(c.width, c.start, &prev, &next, c.reverse);
    EXPECT_EQ(range.location, c.expected.location) << c.name;
    EXPECT_EQ(range.length, c.expected.length) << c.name;
    EXPECT_EQ(prev, c.prev) << c.name;
    EXPECT_EQ(next, c.next) << c.name;
  }
  // With ample room the menu asks for exactly its buttons and gaps; a smaller maximum caps the
  // answer.
  EXPECT_EQ(menu->neededWidthWithMaxWidth(10000), all);
  EXPECT_EQ(menu->neededWidthWithMaxWidth(50), 50.0);
}

// A parent window at (100, 100), 400 × 300, with an anchor inside it.
struct WindowFixture {
  // The anchor is created before the window shows, so it becomes visible along with it. The check
  // is an EXPECT because a fatal ASSERT returns from its function, which a constructor does not
  // allow.
  WindowFixture() {
    window.setGeometry(100, 100, 400, 300);
    anchor = new QWidget(&window);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Puts the anchor at a place in the window's coordinates and returns a controller, not yet
  // shown, pointing at the anchor's whole rectangle. Without titles it gets three default buttons.
  std::shared_ptr<KvQuickSelectionMenuCtrl> menu(const QRect& anchorGeometry,
                                                 std::vector<QString> titles = {}) {
    anchor->setGeometry(anchorGeometry);
    auto ctrl = KvQuickSelectionMenuCtrl::quickSelectionMenuForViewToPointAtAndFrameInView(
        anchor, QRectF(QPointF(0, 0), QSizeF(anchorGeometry.size())));
    if (titles.empty())
      titles = {QStringLiteral("Open"), QStringLiteral("Close"), QStringLiteral("Edit")};
    for (const QString& title : titles) {
      // The action keeps a pointer to this fixture, so the fixture must outlive any menu that can
      // still be clicked.
      ctrl->addButtonWithTitleWithTargetAndSelector(
          title, &target, QStringLiteral("act:"),
          [this, title](const QVariant&) { acted.push_back(title); });
    }
    // A large screen around the window, counted with y up.
    ctrl->quickSelectionMainView()->setVisibleFrame(
        KvQuickSelectionMenuView::screenRectFromGlobal(QRectF(0, 0, 1600, 1200)));
    return ctrl;
  }
  QWidget window;
  QWidget* anchor = nullptr;
  QObject target;
  // Titles in the order their buttons acted; a button acting twice would appear twice.
  std::vector<QString> acted;
};

// The width of a menu showing exactly its first three buttons: their widths and the two gaps
// between them.
double threeButtons(const KvQuickSelectionMenuCtrl& ctrl) {
  const KvQuickSelectionMenu& menu = *ctrl.quickSelectionMainView()->quickSelectionMenu();
  return menu.widthOfButtonAtIndex(0) + menu.widthOfButtonAtIndex(1) +
         menu.widthOfButtonAtIndex(2) + 2;
}

TEST(QuickSelectionPlacement, AboveTheAnchorPointingDownAtItsMiddle) {
  WindowFixture f;
  // In global coordinates this anchor covers x 140 to 220 and y 300 to 320, so its middle is at x
  // 180.
  auto ctrl = f.menu(QRect(40, 200, 80, 20));
  KvQuickSelectionMenuView& view = *ctrl->quickSelectionMainView();
  const QRectF frame = view.frameForWindow();
  const double width = threeButtons(*ctrl);
  EXPECT_EQ(view.currentDirection(), 3);
  EXPECT_EQ(frame.size(), QSizeF(width, 32));
  // The window stands on the anchor's top (global y 300): it covers 268…300.
  const QRectF global = KvQuickSelectionMenuView::globalRectFromScreen(frame);
  EXPECT_EQ(global.y(), 268);
  // Half the width is rounded up, which keeps the left edge on a whole point: a width of 151 would
  // give 180 - 76 = 104.
  EXPECT_EQ(global.x(), 180 - std::ceil(width / 2));
  EXPECT_EQ(view.quickSelectionMenu()->positionToPointAt().x(), 180);
  EXPECT_FALSE(view.quickSelectionMenu()->showsNextButton());
}

TEST(QuickSelectionPlacement, BelowWhenTheAnchorTopIsAboveTheScrollArea) {
  WindowFixture f;
  QScrollArea area(&f.window);
  // Without a frame the viewport fills the whole scroll area, so its top is exactly at global y
  // 310, between the anchor's top at 300 and its bottom at 320.
  area.setFrameShape(QFrame::NoFrame);
  area.setGeometry(0, 210, 400, 90);
  area.show();
  auto ctrl = f.menu(QRect(40, 200, 80, 20));
  ctrl->setObservedScrollView(&area);
  KvQuickSelectionMenuView& view = *ctrl->quickSelectionMainView();
  const QRectF global = KvQuickSelectionMenuView::globalRectFromScreen(view.frameForWindow());
  EXPECT_EQ(view.currentDirection(), 1);
  EXPECT_EQ(global.y(), 320);  // hangs from the anchor's bottom
  EXPECT_EQ(global.height(), 32);
}

TEST(QuickSelectionPlacement, ArrowShortensNearTheEdgeAndMenuStaysOnScreen) {
  struct Case {
    double room;    // from the anchor's top down to the bottom of the window's frame
    double height;  // of the menu
  };
  // The heights follow 22 plus the room, with the room held between 0 and 10: 22 + 4 = 26, 22 + 10
  // = 32, and a negative room leaves 22.
  const Case cases[] = {{4, 26}, {10, 32}, {-5, 22}};
  for (const Case& c : cases) {
    WindowFixture f;
    auto ctrl = f.menu(QRect(40, 0, 80, 20));
    KvQuickSelectionMenuView& view = *ctrl->quickSelectionMainView();
    const double frameBottom =
        KvQuickSelectionMenuView::globalRectFromScreen(view.layoutBounds()).bottom();
    const double anchorTop = frameBottom - c.room;
    // The anchor moves in its parent's coordinates, so the window's global top is subtracted. With
    // a frame bottom at 400, a room of 4 puts the anchor's top at 396 and its y in the window at
    // 296.
    f.anchor->move(40, int(anchorTop - f.window.geometry().y()));
    ctrl->anchorFrameDidChange();
    const QRectF global = KvQuickSelectionMenuView::globalRectFromScreen(view.frameForWindow());
    EXPECT_EQ(global.height(), c.height) << c.room;
    // Standing on the anchor's top; with no room at all, on the frame's edge.
    EXPECT_EQ(global.y() + global.height(), c.room < 0 ? frameBottom : anchorTop) << c.room;
  }
  // Near the right edge of the visible frame the window moves left; the tip stays on the anchor.
  WindowFixture f;
  auto ctrl = f.menu(QRect(40, 200, 80, 20));
  KvQuickSelectionMenuView& view = *ctrl->quickSelectionMainView();
  // Only 20 points remain between the anchor's middle at 180 and this right edge, so a menu wider
  // than 40 cannot stay centred.
  view.setVisibleFrame(KvQuickSelectionMenuView::screenRectFromGlobal(QRectF(0, 0, 200, 1200)));
  const QRectF frame = view.frameForWindow();
  EXPECT_EQ(frame.x() + frame.width(), 200);
  EXPECT_EQ(view.quickSelectionMenu()->positionToPointAt().x(), 180);
  // The tip is no longer at the menu's middle: a menu 150 wide would start at x 50 and have its
  // tip at 130.
  EXPECT_EQ(view.quickSelectionMenu()->tipXInView(), 180 - frame.x());
}

TEST(QuickSelectionPaging, NextAndPreviousPages) {
  WindowFixture f;
  std::vector<QString> titles;
  for (int i = 0; i < 12; ++i) titles.push_back(QStringLiteral("Action %1").arg(i));
  auto ctrl = f.menu(QRect(40, 200, 80, 20), titles);
  KvQuickSelectionMenuView& view = *ctrl->quickSelectionMainView();
  view.setVisibleFrame(KvQuickSelectionMenuView::screenRectFromGlobal(QRectF(0, 0, 260, 1200)));
  ctrl->show();
  KvQuickSelectionMenu& menu = *view.quickSelectionMenu();
  EXPECT_TRUE(menu.showsNextButton());
  EXPECT_FALSE(menu.showsPrevButton());
  const Range first = menu.buttonRange();
  EXPECT_EQ(first.location, 0);
  // An empty first page would make the backward query below start at -1, so the test stops here.
  ASSERT_GT(first.length, 0);
  menu.nextButton()->click();
  EXPECT_EQ(menu.buttonRange().location, first.length);
  EXPECT_TRUE(menu.showsPrevButton());
  // Back: the range ending just before the page, laid out forward from its start.
  const Range back =
      menu.rangeOfButtonsForWidth(menu.lastMaxWidth(), first.length - 1, nullptr, nullptr, true);
  menu.prevButton()->click();
  EXPECT_EQ(menu.buttonRange().location, back.location);
  EXPECT_LT(back.location, first.length);
  // Going back need not reach button 0. If the first page held three buttons, the backward range
  // could be {1, 2}, and the previous arrow then stays.
  EXPECT_EQ(menu.showsPrevButton(), back.location > 0);
  EXPECT_TRUE(f.acted.empty());  // the arrows neither act nor close
  EXPECT_FALSE(ctrl->wasClosed());
  // A shown menu holds itself, so letting go of ctrl would not end it, and its actions point into
  // the fixture.
  ctrl->close();
}

struct Delegate : KvQuickSelectionMenuProtocol {
  int closed = 0;
  void menuDidClose(KvQuickSelectionMenuCtrl&) override { ++closed; }
};

// Waits up to five seconds for the window to be destroyed, which clears the QPointer; true if it
// is gone.
bool waitUntilGone(const QPointer<KvOsxQuickSelectionMenuContentWindow>& window) {
  QDeadlineTimer bound(5000);
  while (window && !bound.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents leaves deferred deletions pending, so they are delivered explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return !window;
}

TEST(QuickSelectionClosing, AButtonActsOnceAndClosesOnce) {
  WindowFixture f;
  Delegate delegate;
  // These three watch the objects without keeping them alive, so the test can see when each one
  // goes.
  std::weak_ptr<KvQuickSelectionMenuCtrl> weak;
  QPointer<KvOsxQuickSelectionMenuContentWindow> window;
  QPointer<KvButton> button;
  {
    auto ctrl = f.menu(QRect(40, 200, 80, 20));
    ctrl->setMenuDelegate(&delegate);
    ctrl->show();
    weak = ctrl;
    window = ctrl->contentWindow();
    button = ctrl->quickSelectionMainView()->quickSelectionMenu()->quickSelectionButtons()[1];
  }
  ASSERT_FALSE(weak.expired());  // held by itself while shown
  ASSERT_TRUE(window);
  // QRect::bottom() is the last row inside the rectangle, one less than the edge, which must meet
  // the anchor's top at 300.
  EXPECT_EQ(window->geometry().bottom() + 1, 300);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(f.acted, std::vector<QString>{QStringLiteral("Close")});
  EXPECT_EQ(delegate.closed, 1);
  // Closing may already have destroyed the button. If it still exists, a second click must neither
  // act nor notify again.
  if (button) QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(f.acted.size(), 1u);
  EXPECT_EQ(delegate.closed, 1);
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(waitUntilGone(window));
}

TEST(QuickSelectionClosing, AClickElsewhereClosesWithoutAction) {
  WindowFixture f;
  Delegate delegate;
  auto ctrl = f.menu(QRect(40, 200, 80, 20));
  ctrl->setMenuDelegate(&delegate);
  ctrl->show();
  QPointer<KvOsxQuickSelectionMenuContentWindow> window = ctrl->contentWindow();
  ASSERT_TRUE(window && window->notificationView());
  EXPECT_EQ(window->notificationView()->geometry(), f.window.rect());
  // The point lies above the menu, which covers y 168 to 200 in the window's coordinates, and away
  // from the anchor.
  QTest::mouseClick(window->notificationView(), Qt::LeftButton, {}, QPoint(300, 50));
  EXPECT_TRUE(ctrl->wasClosed());
  EXPECT_FALSE(ctrl->closedByButton());
  EXPECT_EQ(delegate.closed, 1);
  // Closing a closed menu must not notify the delegate again.
  ctrl->close();
  EXPECT_EQ(delegate.closed, 1);
  EXPECT_TRUE(f.acted.empty());
  EXPECT_TRUE(waitUntilGone(window));
  // The catcher went with the menu.
  for (QWidget* child : f.window.findChildren<QWidget*>()) {
    EXPECT_EQ(dynamic_cast<KvOsxClickNotificationView*>(child), nullptr);
  }
}

}  // namespace
