// The preference window: toolbar items in pane order, the first pane on the first opening, the
// window sized to the pane's view below the toolbar with its top edge kept, and the pane told
// of each showing and leaving.
#include <gtest/gtest.h>

#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QWidget>

#include <memory>

#include "BRPreferencePane.h"
#include "BRPreferenceWindowController.h"
#include "KvOsxAutoResponderScrollView.h"
#include "KvOsxStandardWindow.h"
#include "KvScreenKeeper.h"
#include "TestEnvironment.h"

namespace {

// A pane with a plain view of a given size that counts what the window tells it.
class CountingPane : public BRPreferencePane {
 public:
  CountingPane(const QString& identifier, QSize size) : size_(size) {
    setNibName(identifier);
    setPaneName(identifier);
  }
  ~CountingPane() override { delete view_; }
  QWidget* contentView() const override { return view_; }
  void loadNib() override {
    ++loads;
    if (!view_) {
      view_ = new QWidget;  // owned by the pane (deleted above)
      view_->resize(size_);
    }
  }
  void update() override { ++updates; }
  void paneWillBeRemoved() override { ++removals; }

  int loads = 0;
  int updates = 0;
  int removals = 0;

 private:
  QSize size_;
  QWidget* view_ = nullptr;
};

struct Panes {
  BRPreferenceWindowController controller;
  CountingPane* tall = nullptr;
  CountingPane* shortPane = nullptr;
  CountingPane* wide = nullptr;

  Panes() {
    tall = add("TallPane", QSize(460, 500));
    shortPane = add("ShortPane", QSize(460, 120));
    wide = add("WidePane", QSize(660, 200));
  }
  CountingPane* add(const QString& identifier, QSize size) {
    return static_cast<CountingPane*>(
        controller.addPreferencePane(std::make_unique<CountingPane>(identifier, size)));
  }
};

TEST(PreferenceWindow, FirstOpeningShowsTheFirstPaneAndReopeningOnlyRefreshes) {
  Panes panes;
  EXPECT_EQ(panes.tall->loads, 1);
  EXPECT_EQ(panes.controller.window(), nullptr);
  panes.controller.open();
  KvOsxStandardWindow* window = panes.controller.window();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_EQ(panes.controller.currentPane(), panes.tall);
  EXPECT_EQ(panes.tall->updates, 1);
  EXPECT_EQ(panes.controller.toolbar()->actions().size(), 3);
  EXPECT_EQ(panes.controller.toolbarAllowedItemIdentifiers(),
            QStringList({"TallPane", "ShortPane", "WidePane"}));
  // Window height = the pane's view + the toolbar; the view is the whole content below it.
  EXPECT_EQ(window->height(), 500 + panes.controller.toolbarHeight());
  EXPECT_GT(panes.controller.toolbarHeight(), 0);
  EXPECT_EQ(window->width(), 460);
  EXPECT_EQ(panes.tall->contentView()->parentWidget(), panes.controller.paneContainer());

  window->close();
  EXPECT_EQ(panes.tall->removals, 1);
  EXPECT_FALSE(window->isVisible());
  panes.controller.open();
  EXPECT_EQ(panes.controller.window(), window);
  EXPECT_EQ(panes.controller.toolbar()->actions().size(), 3);
  EXPECT_EQ(panes.controller.currentPane(), panes.tall);
  EXPECT_EQ(panes.tall->updates, 2);
  EXPECT_EQ(panes.tall->loads, 1);
  EXPECT_TRUE(window->isVisible());
}

TEST(PreferenceWindow, SwitchingPanesResizesToTheViewAndTellsBothPanes) {
  Panes panes;
  panes.controller.open();
  KvOsxStandardWindow* window = panes.controller.window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  const int toolbar = panes.controller.toolbarHeight();

  panes.controller.selectBRPrefPaneWithIdentifier(QStringLiteral("ShortPane"));
  EXPECT_EQ(panes.controller.currentPane(), panes.shortPane);
  EXPECT_EQ(panes.tall->removals, 1);
  EXPECT_EQ(panes.shortPane->updates, 1);
  EXPECT_EQ(window->size(), QSize(460, 120 + toolbar));
  EXPECT_EQ(panes.tall->contentView()->parentWidget(), nullptr);
  // The window cannot be resized by the user.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());

  // The selected pane again, an unknown identifier or an empty one: nothing happens.
  panes.controller.selectBRPrefPaneWithIdentifier(QStringLiteral("ShortPane"));
  panes.controller.selectBRPrefPaneWithIdentifier(QStringLiteral("NoSuchPane"));
  panes.controller.selectBRPrefPaneWithIdentifier(QString());
  EXPECT_EQ(panes.shortPane->updates, 1);
  EXPECT_EQ(panes.shortPane->removals, 0);
  EXPECT_EQ(panes.controller.currentPane(), panes.shortPane);

  // Its toolbar item again removes and re-adds the view and refreshes the pane.
  panes.controller.toolbarItemWithIdentifier(QStringLiteral("ShortPane"))->trigger();
  EXPECT_EQ(panes.shortPane->removals, 1);
  EXPECT_EQ(panes.shortPane->updates, 2);
  EXPECT_EQ(panes.controller.currentPane(), panes.shortPane);
  EXPECT_EQ(panes.controller.paneForNibName(QStringLiteral("WidePane")), panes.wide);
  EXPECT_EQ(panes.controller.paneForNibName(QStringLiteral("NoSuchPane")), nullptr);
}

// A window system that places windows (X11 under xvfb-run) keeps the top edge and the
// horizontal centre; the offscreen platform does too. Wayland only sizes the window.
TEST(PreferenceWindow, TallToShortKeepsTheTopEdgeAndCentre) {
  Panes panes;
  panes.controller.open();
  KvOsxStandardWindow* window = panes.controller.window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  window->move(300, 200);
  ASSERT_TRUE(kvtest::waitUntil([&] { return window->pos() == QPoint(300, 200); }));
  const QRect before = window->frameGeometry();
  panes.controller.selectBRPrefPaneWithIdentifier(QStringLiteral("ShortPane"));
  ASSERT_TRUE(kvtest::waitUntil([&] { return window->frameGeometry().top() == before.top(); }));
  EXPECT_EQ(window->frameGeometry().top(), before.top());
  EXPECT_EQ(window->height(), 120 + panes.controller.toolbarHeight());
  const int centre = before.center().x();
  panes.controller.selectBRPrefPaneWithIdentifier(QStringLiteral("WidePane"));
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return std::abs(window->frameGeometry().center().x() - centre) <= 1; }));
  EXPECT_EQ(window->frameGeometry().top(), before.top());
  EXPECT_EQ(window->width(), 660);
}

// A pane taller than the screen: the screen keeper shrinks the window to the screen, and the pane
// scrolls inside it, its scroller beside the pane's full width; the pane's last control comes
// into sight under the wheel and takes a click there. A pane that fits shows no scroller.
TEST(PreferenceWindow, APaneTallerThanTheScreenScrollsToItsLastControl) {
  KvScreenKeeper keeper;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const int width = std::min(460, area.width() - 80);
  const QSize fitting(width, 120);
  const QSize tall(width, area.height() + 300);
  BRPreferenceWindowController controller;
  const auto add = [&](const QString& identifier, QSize size) {
    return static_cast<CountingPane*>(
        controller.addPreferencePane(std::make_unique<CountingPane>(identifier, size)));
  };
  add(QStringLiteral("FittingPane"), fitting);
  CountingPane* tallest = add(QStringLiteral("TallestPane"), tall);
  // A control at the pane's head, as real panes have: a window activated after the switch gives
  // the keys to its first control, and a focused control scrolls into sight. With none before it
  // the last control would take the keys and show at once.
  auto* first = new QPushButton(QStringLiteral("First"), tallest->contentView());
  first->setGeometry(20, 20, 120, 24);
  auto* last = new QPushButton(QStringLiteral("Last"), tallest->contentView());
  last->setGeometry(20, tall.height() - 40, 120, 24);
  int clicks = 0;
  QObject::connect(last, &QPushButton::clicked, [&clicks] { ++clicks; });

  controller.open();
  KvOsxStandardWindow* window = controller.window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  KvOsxAutoResponderScrollView* scroll = controller.paneScrollView();
  ASSERT_NE(scroll, nullptr);
  // A pane that fits: no scroller, the window exactly the pane below the toolbar.
  const QSize fittingWindow(width, fitting.height() + controller.toolbarHeight());
  ASSERT_TRUE(kvtest::waitUntil([&] { return window->size() == fittingWindow; }));
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());

  controller.selectBRPrefPaneWithIdentifier(QStringLiteral("TallestPane"));
  ASSERT_TRUE(kvtest::waitUntil([&] { return area.contains(window->frameGeometry()); }))
      << window->frameGeometry().height() << " " << area.height();
  ASSERT_TRUE(kvtest::waitUntil([&] { return scroll->verticalScrollBar()->isVisible(); }));
  // The scroller stands beside the pane: the pane keeps its whole width.
  const int scroller = scroll->verticalScrollBar()->width();
  EXPECT_EQ(window->width(), width + scroller);
  EXPECT_EQ(scroll->viewport()->width(), width);
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  EXPECT_EQ(controller.paneContainer()->size(), tall);
  EXPECT_EQ(scroll->geometry().bottom(), window->rect().bottom());
  // The window system activates the window when it likes: have that done before looking.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QApplication::processEvents();

  // The wheel over the pane scrolls down until the last control shows whole.
  const auto lastShows = [&] {
    const QRect inViewport(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
    return scroll->viewport()->rect().contains(inViewport);
  };
  EXPECT_FALSE(lastShows());
  const QPoint over = scroll->viewport()->rect().center();
  for (int turn = 0; turn < 100 && !lastShows(); ++turn) {
    QWheelEvent wheel(over, scroll->viewport()->mapToGlobal(over), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &wheel);
  }
  ASSERT_TRUE(lastShows());
  // A click where the window shows it reaches it.
  const QPoint at = last->mapTo(window, last->rect().center());
  ASSERT_TRUE(window->rect().contains(at));
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
  EXPECT_EQ(clicks, 1);

  // The pane that fits again: its own size, no scroller.
  controller.selectBRPrefPaneWithIdentifier(QStringLiteral("FittingPane"));
  ASSERT_TRUE(kvtest::waitUntil([&] { return window->size() == fittingWindow; }))
      << window->width() << "x" << window->height();
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
}

TEST(PreferenceWindow, UnknownClassNamesGivePlainPanesAndRegisteredOnesTheirOwn) {
  BRPreferenceWindowController::registerPaneClass(QStringLiteral("CountingPane"), [] {
    return std::make_unique<CountingPane>(QString(), QSize(300, 100));
  });
  BRPreferenceWindowController controller;
  BRPreferencePane* plain =
      controller.addPreferencePaneFromNibFileNamedAndPaneNameAndIconAndCustomPaneClassName(
          QStringLiteral("Plain"), QStringLiteral("Plain name"), QImage(),
          QStringLiteral("NoSuchClass"));
  BRPreferencePane* counting =
      controller.addPreferencePaneFromNibFileNamedAndPaneNameAndIconAndCustomPaneClassName(
          QStringLiteral("Counting"), QStringLiteral("Counting name"), QImage(),
          QStringLiteral("CountingPane"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(dynamic_cast<CountingPane*>(plain), nullptr);
  EXPECT_EQ(plain->paneName(), QStringLiteral("Plain name"));
  auto* made = dynamic_cast<CountingPane*>(counting);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->nibName(), QStringLiteral("Counting"));
  EXPECT_EQ(made->loads, 1);
  // A pane without a view leaves the window's content empty; the toolbar still has both.
  controller.open();
  EXPECT_EQ(controller.currentPane(), plain);
  EXPECT_EQ(controller.toolbar()->actions().size(), 2);
  controller.selectBRPrefPaneWithIdentifier(QStringLiteral("Counting"));
  EXPECT_EQ(controller.window()->width(), 300);
}

}  // namespace
