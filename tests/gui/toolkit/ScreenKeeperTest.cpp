// Every window of the program opens and stays inside the screen's available area: placed past
// an edge, larger than the screen, grown by the program after it showed; menus and pop-ups are
// left where they place themselves.
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "KvScreenKeeper.h"
#include "TestEnvironment.h"

TEST(KvScreenKeepers, WindowsOpenAndStayInsideTheAvailableArea) {
  KvScreenKeeper keeper;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize big(area.width() + 200, area.height() + 150);
  struct Case {
    const char* name;
    std::function<void(QWidget&)> before;  // before it shows
    std::function<void(QWidget&)> after;   // once shown
    Qt::WindowFlags flags;
    bool kept;
  };
  const Case cases[] = {
      {"past the bottom right",
       [&](QWidget& w) {
         w.resize(300, 200);
         w.move(area.right() - 100, area.bottom() - 50);
       },
       nullptr, Qt::Window, true},
      {"larger than the screen", [&](QWidget& w) { w.resize(big); }, nullptr, Qt::Window, true},
      {"a minimum larger than the screen", [&](QWidget& w) { w.setMinimumSize(big); }, nullptr,
       Qt::Window, true},
      {"a dialog past the top left",
       [&](QWidget& w) {
         w.resize(200, 100);
         w.move(area.left() - 80, area.top() - 60);
       },
       nullptr, Qt::Dialog, true},
      {"grown by the program after it showed", [&](QWidget& w) { w.resize(200, 100); },
       [&](QWidget& w) { w.resize(area.width() / 2, area.height() + 40); }, Qt::Window, true},
      {"a pop-up places itself",
       [&](QWidget& w) {
         w.resize(100, 100);
         w.move(area.right() - 50, area.top() + 10);
       },
       nullptr, Qt::Popup, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window(nullptr, c.flags);
    c.before(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    if (c.after) c.after(window);
    const auto inside = [&] { return area.contains(window.frameGeometry()); };
    if (c.kept) {
      EXPECT_TRUE(kvtest::waitUntil(inside));
      EXPECT_GT(window.width(), 0);
    } else {
      QCoreApplication::processEvents();
      EXPECT_FALSE(inside());
    }
  }
  // A window inside the area keeps its place and size.
  QWidget still;
  still.setGeometry(area.left() + 40, area.top() + 30, 200, 150);
  still.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&still));
  QCoreApplication::processEvents();
  EXPECT_EQ(still.geometry(), QRect(area.left() + 40, area.top() + 30, 200, 150));
}

namespace {

// A place inside the area at any ratio (the test screen is 400 x 300 points at ratio 2).
QRect placedInside(const QRect& area) {
  return QRect(area.left() + area.width() / 4, area.top() + area.height() / 4, area.width() / 3,
               area.height() / 3);
}

// Shows `window` at `placed` and lets the window system settle; whether it was exposed.
bool showAt(QWidget& window, const QRect& placed) {
  window.setGeometry(placed);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  QCoreApplication::processEvents();
  return true;
}

}  // namespace

// Mapping a window again, the window manager reports it for a moment at the screen's corner
// before the place it puts it (X11 reparenting): a position held only that moment is none the
// keeper acts on, or its move would win over the real place and the window would jump to the
// corner. A window the window manager leaves off the area is still brought inside.
TEST(KvScreenKeepers, APositionReportedOnlyForAMomentWhileMappingMovesNoWindow) {
  KvScreenKeeper keeper;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget window;
  const QRect placed = placedInside(area);
  ASSERT_TRUE(showAt(window, placed));
  ASSERT_EQ(window.geometry(), placed);
  const QPoint at = window.pos();
  // The moment: reported past the corner, then at its place again.
  const QPoint corner(area.left() - 1, area.top() - 20);
  window.move(corner);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(area.contains(window.frameGeometry()))
      << "the keeper moved the window for a passing position";
  window.move(at);
  QCoreApplication::processEvents();
  EXPECT_EQ(window.geometry(), placed);
  // Left off the area by the window manager: brought inside while it settles.
  window.move(area.right() - 100, area.bottom() - 60);
  EXPECT_TRUE(kvtest::waitUntil([&] { return area.contains(window.frameGeometry()); }));
}

// The window manager's passing place at the screen's corner can hold while the keeper looks at
// a window it just showed (a busy machine, a program resize then): the keeper fits the place the
// program gave the window and issues no move toward the corner, which the window manager would
// obey.
TEST(KvScreenKeepers, APassingPlaceWhileTheWindowSettlesMovesNoWindow) {
  struct ProgramMoves : QObject {
    QList<QPoint> to;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Move && !event->spontaneous())
        to << static_cast<QWidget*>(watched)->pos();
      return false;
    }
  } moves;
  KvScreenKeeper keeper;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget window;
  const QRect placed = placedInside(area);
  ASSERT_TRUE(showAt(window, placed));
  const QPoint framedAt = window.frameGeometry().topLeft();
  window.installEventFilter(&moves);
  // The frame reported at the corner, and the program resizing the window meanwhile.
  window.windowHandle()->setFramePosition(QPoint(area.left() - 1, area.top() - 20));
  QCoreApplication::processEvents();
  window.resize(placed.size() + QSize(10, 10));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(moves.to.isEmpty()) << "the keeper moved the window to " << moves.to.first().x()
                                  << "," << moves.to.first().y();
  // The window manager's real place: the one given.
  window.windowHandle()->setFramePosition(framedAt);
  QCoreApplication::processEvents();
  EXPECT_EQ(window.pos(), framedAt);
}

// A window the program placed at the top of the area before it showed, which the window manager
// frames around that place (its inside where its frame was to stand, the title bar above the
// screen's top), is brought down inside the area, title bar and all, while it settles.
TEST(KvScreenKeepers, AWindowFramedBelowThePlaceGivenComesInsideWithItsFrame) {
  KvScreenKeeper keeper;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget window;
  const QPoint given(area.left() + area.width() / 4, area.top());
  window.resize(area.width() / 3, area.height() / 2);
  window.move(given);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QCoreApplication::processEvents();
  const QMargins frame = window.windowHandle()->frameMargins();
  if (frame.isNull()) GTEST_SKIP() << "the platform draws no frame around windows";
  // The window manager's place: the window's inside at the place given.
  window.windowHandle()->setFramePosition(given - QPoint(frame.left(), frame.top()));
  QCoreApplication::processEvents();
  ASSERT_EQ(window.geometry().topLeft(), given);
  EXPECT_TRUE(kvtest::waitUntil([&] { return area.contains(window.frameGeometry()); }))
      << "the frame stands at " << window.frameGeometry().y() << " above the area's top "
      << area.top();
}
