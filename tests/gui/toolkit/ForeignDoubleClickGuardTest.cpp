// A double click stays with the window of its first click: when that click opens a window under
// the pointer, the second press does not act there (the toolkit counts clicks for the whole
// program, so it arrives in the new window as a double click).
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "KvForeignDoubleClickGuard.h"
#include "TestEnvironment.h"

namespace {

// Counts the clicks that reach it.
class ClickRecorder : public QWidget {
 public:
  int presses = 0;
  int doubleClicks = 0;
  int releases = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
  void mouseDoubleClickEvent(QMouseEvent*) override { ++doubleClicks; }
  void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

// A window with a button that opens a second window (a recorder filling it) right over itself.
struct Windows {
  QWidget opener;
  QPushButton* button = nullptr;
  ClickRecorder opened;

  Windows() {
    opener.setGeometry(100, 100, 300, 200);
    button = new QPushButton(QStringLiteral("Open"), &opener);
    button->setGeometry(20, 20, 120, 40);
    opened.setGeometry(60, 60, 400, 300);
    QObject::connect(button, &QPushButton::clicked, &opened, [this] { opened.show(); });
    opener.show();
  }
  QPoint buttonCentre() const { return button->mapToGlobal(button->rect().center()); }
};

// Presses and releases at `global` in `window`, as the window system delivers a click there.
void clickIn(QWidget& window, const QPoint& global) {
  QWindow* handle = window.windowHandle();
  const QPoint local = handle->mapFromGlobal(global);
  QTest::mousePress(handle, Qt::LeftButton, {}, local);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, local);
}

// The first click on the button opens the second window under the pointer; the second click of
// the double click, as quick as a double click, reaches that window.
void doubleClickThatOpens(Windows& windows) {
  const QPoint at = windows.buttonCentre();
  clickIn(windows.opener, at);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&windows.opened));
  ASSERT_TRUE(windows.opened.geometry().contains(at));
  // The release moved the test clock past the double-click time; a person's second click comes
  // sooner.
  QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
  clickIn(windows.opened, at);
}

}  // namespace

TEST(KvForeignDoubleClickGuards, TheToolkitHandsTheSecondClickToTheNewWindowAsADoubleClick) {
  // Without the guard: the cause, as the toolkit delivers it.
  Windows windows;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&windows.opener));
  doubleClickThatOpens(windows);
  EXPECT_EQ(windows.opened.doubleClicks, 1);
}

TEST(KvForeignDoubleClickGuards, TheSecondClickOfADoubleClickThatOpenedAWindowDoesNotActThere) {
  KvForeignDoubleClickGuard guard;
  Windows windows;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&windows.opener));
  doubleClickThatOpens(windows);
  EXPECT_EQ(windows.opened.presses, 0);
  EXPECT_EQ(windows.opened.doubleClicks, 0);
  EXPECT_EQ(windows.opened.releases, 0);

  // The next click is the user's own, and a double click inside the window is one.
  QWindow* handle = windows.opened.windowHandle();
  const QPoint local(200, 150);
  QTest::mouseClick(handle, Qt::LeftButton, {}, local);
  EXPECT_EQ(windows.opened.presses, 1);
  EXPECT_EQ(windows.opened.releases, 1);
  QTest::mouseDClick(handle, Qt::LeftButton, {}, local);
  EXPECT_EQ(windows.opened.presses, 2);
  EXPECT_EQ(windows.opened.doubleClicks, 1);
  EXPECT_EQ(windows.opened.releases, 3);
}
