// The attached window: its size, its place under the target and how it follows the target.
#include <QtTest/QTest>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <memory>

#include "EditorsTestSupport.h"
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "KvAttachedWindow.h"
#include "KvAttachedWindowDelegate.h"
#include "KvView.h"

namespace {

// Where the box's top left corner is on the screen (y down).
QPointF boxCorner(const KvAttachedWindow& window) {
  return window.windowFrame().topLeft() +
         QPointF(window.contentContainerView()->geometry().topLeft());
}

TEST(KvAttachedWindows, TakesTheMinimumWidthOrTheTargetWidthWithMargins) {
  struct Case {
    double target;
    double window;
  };
  for (const Case c : {Case{150, 200}, Case{300, 310}, Case{190, 200}, Case{191, 201}}) {
    KvView root(QRectF(0, 0, 400, 200));
    auto* target = new KvView(QRectF(20, 30, c.target, 22));
    root.addSubview(target);
    KvAttachedWindow window(target);
    EXPECT_EQ(window.windowFrame().width(), c.window) << c.target;
    window.setWidth(50);  // the positioning decides the width again
    EXPECT_EQ(window.windowFrame().width(), c.window) << c.target;
  }
}

TEST(KvAttachedWindows, SetHeightGivesTheBoxExactlyThatHeightUnderTheTarget) {
  KvView root(QRectF(0, 0, 400, 300));
  auto* target = new KvView(QRectF(20, 30, 300, 22));
  root.addSubview(target);
  activate(root);
  KvAttachedWindow window(target);
  window.setHeight(145);
  EXPECT_EQ(window.windowFrame().height(), 159);
  EXPECT_EQ(window.contentContainerView()->frame().height(), 145);
  EXPECT_EQ(window.contentContainerView()->frame().width(), 300);
  // The box's top edge 8 points under the target, its left edge on the target's left edge.
  const QPointF targetCorner = target->mapToGlobal(QPointF(0, 0));
  EXPECT_EQ(boxCorner(window), targetCorner + QPointF(0, 22 + 8));
  window.setDistanceToAttachmentTarget(2);
  window.positionWindowRelativeToAttachmentTarget();
  EXPECT_EQ(boxCorner(window), targetCorner + QPointF(0, 22 + 10));
  // A larger shadow takes larger margins at once; the box keeps its place.
  window.setShadowRadius(4);
  EXPECT_EQ(window.windowFrame().width(), 314);
  EXPECT_EQ(boxCorner(window).x(), targetCorner.x());
}

TEST(KvAttachedWindows, HangsAboveATargetNearTheScreensFootAndStaysInsideSideways) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* name;
    QPoint rootCorner;  // from the area's top left corner, or (negative) from its bottom right
    bool above;
  };
  for (const Case& c :
       {Case{"top left", QPoint(10, 10), false}, Case{"at the foot", QPoint(10, -70), true},
        Case{"at the foot, right", QPoint(-150, -70), true}}) {
    SCOPED_TRACE(c.name);
    KvView root(QRectF(0, 0, 300, 60));
    auto* target = new KvView(QRectF(20, 30, 120, 22));
    root.addSubview(target);
    root.move(c.rootCorner.x() >= 0 ? area.left() + c.rootCorner.x()
                                    : area.right() + 1 + c.rootCorner.x(),
              c.rootCorner.y() >= 0 ? area.top() + c.rootCorner.y()
                                    : area.bottom() + 1 + c.rootCorner.y());
    activate(root);
    KvAttachedWindow window(target);
    window.setMinimumWidth(190);
    window.setHeight(145);
    const QPointF targetCorner = target->mapToGlobal(QPointF(0, 0));
    const QRectF box(boxCorner(window), window.contentContainerView()->frame().size());
    if (c.above)
      EXPECT_EQ(box.bottom(), targetCorner.y() - 8);
    else
      EXPECT_EQ(box.top(), targetCorner.y() + 22 + 8);
    EXPECT_GE(box.top(), area.top());
    EXPECT_LE(box.bottom(), area.bottom() + 1);
    EXPECT_GE(box.left(), area.left());
    EXPECT_LE(box.right(), area.right() + 1);
  }
}

TEST(KvAttachedWindows, FollowsTheTargetItsAncestorsAndTheParentWindow) {
  // Small enough that the box stays under its targets on a screen of 400 × 300 points.
  KvView root(QRectF(0, 0, 320, 200));
  auto* container = new KvView(QRectF(10, 10, 280, 160));
  root.addSubview(container);
  auto* target = new KvView(QRectF(20, 30, 150, 22));
  container->addSubview(target);
  auto* other = new KvView(QRectF(20, 90, 150, 22));
  container->addSubview(other);
  root.move(10, 10);
  activate(root);
  KvAttachedWindow window(target);
  window.show();
  const auto expectUnderTarget = [&](const char* step) {
    EXPECT_EQ(boxCorner(window), target->mapToGlobal(QPointF(0, 0)) + QPointF(0, 30)) << step;
  };
  window.positionWindowRelativeToAttachmentTarget();
  expectUnderTarget("start");
  target->setFrame(QRectF(40, 50, 150, 22));
  expectUnderTarget("target moved");
  container->setFrame(QRectF(30, 20, 280, 160));
  expectUnderTarget("ancestor moved");
  const QRectF before = window.windowFrame();
  root.move(30, 24);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.windowFrame() != before; }, 2000));
  expectUnderTarget("window moved");

  // A new target: the old one is no longer followed.
  window.setAttachmentTarget(other);
  window.positionWindowRelativeToAttachmentTarget();
  const QRectF settled = window.windowFrame();
  target->setFrame(QRectF(0, 0, 150, 22));
  EXPECT_EQ(window.windowFrame(), settled);
  other->setFrame(QRectF(25, 100, 150, 22));
  EXPECT_NE(window.windowFrame(), settled);
  window.close();
  EXPECT_EQ(window.attachmentTarget(), nullptr);
}

struct ScrollRecorder : KvAttachedWindowDelegate {
  int calls = 0;
  void attachedWindowNeedsPositioningInScrollView(KvAttachedWindow&,
                                                  QAbstractScrollArea&) override {
    ++calls;
  }
};

TEST(KvAttachedWindows, ReportsScrollingOfTheObservedScrollViewUntilANewTarget) {
  KvView root(QRectF(0, 0, 400, 300));
  auto* target = new KvView(QRectF(20, 30, 200, 22));
  root.addSubview(target);
  QScrollArea scroll(&root);
  auto* content = new QWidget;
  content->resize(300, 2000);
  scroll.setWidget(content);
  scroll.setGeometry(0, 100, 300, 150);
  root.show();
  KvAttachedWindow window(target);
  ScrollRecorder recorder;
  window.setObservedScrollView(&scroll);
  scroll.verticalScrollBar()->setValue(40);  // without a delegate: ignored
  EXPECT_EQ(recorder.calls, 0);
  window.setAttachedDelegate(&recorder);
  scroll.verticalScrollBar()->setValue(80);
  EXPECT_EQ(recorder.calls, 1);
  window.setAttachmentTarget(target);  // a new target ends the scroll observation too
  EXPECT_EQ(window.observedScrollView(), nullptr);
  scroll.verticalScrollBar()->setValue(120);
  EXPECT_EQ(recorder.calls, 1);
}

TEST(KvAttachedWindows, DrawsABorderedBoxWithAShadowInTheMargins) {
  for (double ratio : {1.0, 2.0}) {
    KvView root(QRectF(0, 0, 400, 300));
    auto* target = new KvView(QRectF(20, 30, 300, 22));
    root.addSubview(target);
    KvAttachedWindow window(target);
    window.setHeight(60);
    window.setBorderColor(KvColor::colorWithRedGreenBlueAlpha(1, 0, 0, 1));
    window.contentContainerView()->setBackgroundColor(KvColor::whiteColor());
    // Everything painted, also what the window's mask keeps off the screen.
    const QImage image = renderAtRatio(window, ratio, QWidget::DrawChildren | QWidget::IgnoreMask);
    const QRectF box = window.contentContainerView()->geometry();
    const auto px = [ratio](double v) { return int(std::lround(v * ratio)); };
    // The border runs along the box's top edge; inside it the box's own background.
    const QRect topEdge(px(box.x() + 10), px(box.y()), px(box.width() - 20), int(ratio));
    EXPECT_GT(countNear(image, topEdge, Qt::red, 60), topEdge.width() * topEdge.height() / 2)
        << ratio;
    EXPECT_TRUE(nearColor(image.pixelColor(px(box.center().x()), px(box.center().y())), Qt::white))
        << ratio;
    // Shadow: a translucent dark fringe just outside the box, painted for a compositor to
    // blend; nothing at the window's corner.
    const QColor fringe = image.pixelColor(px(box.center().x()), px(box.y()) - 2);
    EXPECT_GT(fringe.alpha(), 0) << ratio;
    EXPECT_LT(fringe.alpha(), 255) << ratio;
    EXPECT_LT(fringe.lightness(), 80) << ratio;
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << ratio;
    // Away from Wayland no compositor may blend it: the window shows the box alone.
    EXPECT_EQ(window.mask().boundingRect(), box.toRect()) << ratio;
  }
}

}  // namespace
