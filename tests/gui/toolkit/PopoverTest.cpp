// The popover: content sizing, edges by arrow direction, placement, delegate order and keeping
// itself alive while shown.
#include <QtTest/QTest>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

#include "KvButton.h"
#include "KvImagePicker.h"
#include "KvImageViewEditable.h"
#include "KvImageViewEditableDelegateProtocol.h"
#include "KvPopover.h"
#include "KvPopoverFrame.h"
#include "KvPopoverDelegate.h"
#include "KvPrintableView.h"
#include "KvSymbolSelectorPopOver.h"
#include "KvView.h"
#include "KvViewDelegateProtocol.h"

namespace {

struct HeightAnswer : KvViewDelegateProtocol {
  std::optional<double> height;
  std::optional<double> neededHeightForView(const KvView&) override { return height; }
};

struct PopoverDelegateRecorder : KvPopoverDelegate {
  QStringList calls;
  void popoverWillShow(KvPopover&) override { calls << QStringLiteral("willShow"); }
  void popoverDidShow(KvPopover&) override { calls << QStringLiteral("didShow"); }
  void popoverWillClose(KvPopover&) override { calls << QStringLiteral("willClose"); }
  void popoverDidClose(KvPopover&) override { calls << QStringLiteral("didClose"); }
};

struct OnlyDidClose : KvPopoverDelegate {
  int closed = 0;
  void popoverDidClose(KvPopover&) override { ++closed; }
};

// Runs the event loop until the condition holds, at most about two seconds.
template <class Condition>
bool waitFor(Condition condition) {
  for (int i = 0; i < 200 && !condition(); ++i) QTest::qWait(10);
  return condition();
}

TEST(KvPopovers, ContentViewTakesItsNeededHeightBeforeTheSizeIsMeasured) {
  HeightAnswer answer;
  auto* kept = new KvView(QRectF(5, 5, 120, 40));
  kept->setViewDelegate(&answer);
  KvPopover keeps(kept);
  EXPECT_EQ(keeps.contentSize(), QSizeF(120, 40));
  answer.height = 90;
  auto* resized = new KvView(QRectF(5, 5, 120, 40));
  resized->setViewDelegate(&answer);
  KvPopover grows(resized);
  EXPECT_EQ(grows.contentSize(), QSizeF(120, 90));
  EXPECT_EQ(grows.contentView(), resized);
  EXPECT_EQ(resized->frame(),
            QRectF(QPointF(grows.popupFrame()->contentOrigin()), QSizeF(120, 90)));
  grows.setContentSizeAnimated(QSizeF(200, 100), true);
  EXPECT_EQ(grows.contentSize(), QSizeF(200, 100));
  EXPECT_EQ(resized->frame().size(), QSizeF(200, 100));
  // The bubble holds the content whole, arrow and border around it.
  EXPECT_TRUE(QRect(QPoint(0, 0), grows.popupWindow()->size()).contains(resized->geometry()));
  EXPECT_EQ(grows.popupWindow()->size(),
            grows.popupFrame()->frameSizeForContentSize(QSizeF(200, 100)));
  EXPECT_FALSE(grows.isOpen());
}

TEST(KvPopovers, ArrowDirectionsChooseTheEdge) {
  using Edge = KvPopover::Edge;
  const std::pair<int, Edge> cases[] = {{0, Edge::MaxX}, {1, Edge::MaxY}, {2, Edge::MinX},
                                        {3, Edge::MinY}, {4, Edge::MaxX}, {5, Edge::MinX},
                                        {7, Edge::MinX}, {-1, Edge::MinX}};
  for (const auto& [direction, edge] : cases) {
    EXPECT_EQ(KvPopover::preferredEdgeForArrowDirection(direction), edge) << direction;
  }
}

TEST(KvPopovers, ShowsBesideTheRectangleAtThePreferredEdge) {
  KvView window(QRectF(0, 0, 400, 300));
  window.move(100, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* anchor = new KvView(QRectF(150, 100, 40, 20));
  window.addSubview(anchor);
  KvPrintableView unflipped(QRectF(0, 0, 100, 100), &window);  // y counts upwards
  unflipped.placeWidget();
  unflipped.show();
  const QRectF rect(0, 0, 40, 20);
  struct Case {
    QWidget* view;
    int direction;
    QPoint tipInView;  // the middle of the chosen edge, in the view's widget coordinates
    KvPopoverFrame::ArrowSide side;  // the bubble's side facing the rectangle
  };
  using Side = KvPopoverFrame::ArrowSide;
  const Case cases[] = {
      {anchor, 0, QPoint(40, 10), Side::Left},        // right of the rectangle
      {anchor, 2, QPoint(0, 10), Side::Right},        // left
      {anchor, 1, QPoint(20, 20), Side::Top},         // max Y of a flipped view: below
      {anchor, 3, QPoint(20, 0), Side::Bottom},       // min Y: above
      {&unflipped, 1, QPoint(20, 80), Side::Bottom},  // max Y of an unflipped view: above
      {&unflipped, 3, QPoint(20, 100), Side::Top},    // min Y: below
  };
  for (const Case& c : cases) {
    auto popover = std::make_shared<KvPopover>(new KvView(QRectF(0, 0, 60, 50)));
    popover->showAtPositionOfViewWithArrowDirectionAnimated(rect, c.view, c.direction, false);
    EXPECT_TRUE(popover->isOpen());
    EXPECT_EQ(popover->positionView(), c.view);
    EXPECT_EQ(popover->rectInPositionView(), rect);
    EXPECT_EQ(popover->lastArrowDirection(), c.direction);
    // The arrow's tip touches the middle of the edge; the bubble lies beyond it.
    EXPECT_EQ(popover->popupFrame()->arrowSide(), c.side) << c.direction;
    const QPointF tip =
        QPointF(popover->popupWindow()->geometry().topLeft()) + popover->popupFrame()->arrowTip();
    const QPointF wanted = QPointF(c.view->mapToGlobal(c.tipInView));
    EXPECT_LE((tip - wanted).manhattanLength(), 1.0)
        << c.direction << (c.view == anchor ? " flipped" : " unflipped") << " tip " << tip.x()
        << "," << tip.y() << " wanted " << wanted.x() << "," << wanted.y();
    popover->close();
    EXPECT_FALSE(popover->isOpen());
  }
}

TEST(KvPopovers, StaysOnTheScreenByShiftingAlongItsEdgeOrFlippingToTheOtherSide) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  KvView window(QRectF(0, 0, screen.width(), screen.height()));
  window.move(screen.topLeft());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const double W = screen.width(), H = screen.height();
  using Side = KvPopoverFrame::ArrowSide;
  struct Case {
    const char* name;
    QPointF anchor;  // top left of a 40 x 20 rectangle in the window
    int direction;
    Side side;            // the bubble's side facing the rectangle after the placement
    double height = 0.4;  // of the bubble's content, in screen heights
  };
  const Case cases[] = {
      {"above, at the right edge: shifted left", {W - 45, H / 2}, 3, Side::Bottom},
      {"above, at the left edge: shifted right", {5, H / 2}, 3, Side::Bottom},
      {"below, at the right edge: shifted left", {W - 45, 5}, 1, Side::Top},
      {"right of it, at the right edge: flipped left", {W - 45, H / 2}, 0, Side::Right},
      {"left of it, at the left edge: flipped right", {5, H / 2}, 2, Side::Left},
      {"above, at the top: flipped below", {W / 2, 5}, 3, Side::Top},
      {"below, at the bottom: flipped above", {W / 2, H - 25}, 1, Side::Bottom},
      {"right of it, at the bottom: shifted up", {5, H - 25}, 0, Side::Left},
      // Too tall for the room above and below a button low at the right: beside it, to the
      // left, shifted up onto the screen; nothing runs off its top.
      {"above, too tall for either: to the left", {W - 45, H * 0.6}, 3, Side::Right, 0.7},
      {"below, too tall for either: to the left", {W - 45, H * 0.35}, 1, Side::Right, 0.7},
      // Too wide for the room right and left of a rectangle in the middle: below it.
      {"right of it, too wide for either: below", {W / 2 - 20, 5}, 0, Side::Top},
      // Taller than the screen: beside the button with the screen's height, its content shorter.
      {"above, taller than the screen: to the left", {W - 45, H * 0.6}, 3, Side::Right, 1.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* anchor = new KvView(QRectF(c.anchor, QSizeF(40, 20)));
    window.addSubview(anchor);
    auto popover = std::make_shared<KvPopover>(new KvView(QRectF(0, 0, W * 0.6, H * c.height)));
    popover->showAtPositionOfViewWithArrowDirectionAnimated(QRectF(0, 0, 40, 20), anchor,
                                                            c.direction, false);
    const QRect placed = popover->popupWindow()->geometry();
    EXPECT_TRUE(screen.contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    EXPECT_EQ(popover->popupFrame()->arrowSide(), c.side);
    // The content lies inside the bubble, shortened where the screen is too short for it.
    const QRectF content = popover->contentView()->frame();
    EXPECT_GE(content.top(), 0);
    EXPECT_LE(content.bottom(), placed.height());
    if (c.height < 1) EXPECT_NEAR(content.height(), H * c.height, 0.5) << "not shortened";
    // The arrow still points at the rectangle: its tip on the facing edge, within its span.
    const QPointF tip = QPointF(placed.topLeft()) + popover->popupFrame()->arrowTip();
    const QRectF target(QPointF(anchor->mapToGlobal(QPoint(0, 0))), QSizeF(40, 20));
    switch (c.side) {
      case Side::Left:
        EXPECT_NEAR(tip.x(), target.right(), 1.0);
        break;
      case Side::Right:
        EXPECT_NEAR(tip.x(), target.left(), 1.0);
        break;
      case Side::Top:
        EXPECT_NEAR(tip.y(), target.bottom(), 1.0);
        break;
      case Side::Bottom:
        EXPECT_NEAR(tip.y(), target.top(), 1.0);
        break;
    }
    if (c.side == Side::Top || c.side == Side::Bottom) {
      EXPECT_NEAR(tip.x(), target.center().x(), 1.0);
    } else {
      EXPECT_GE(tip.y(), target.top() - 1);
      EXPECT_LE(tip.y(), target.bottom() + 1);
    }
    popover->close();
    delete anchor;
  }
}

// A bubble that fits in its window stays inside it, shifted or flipped as at the screen's edges;
// one too large for the window keeps to the screen only.
TEST(KvPopovers, StaysInsideItsWindowWhereItFitsThere) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // A window in the middle of the screen, with room around it.
  const double W = std::round(screen.width() * 0.6), H = std::round(screen.height() * 0.6);
  KvView window(QRectF(0, 0, W, H));
  window.move(screen.topLeft() + QPoint(screen.width() / 5, screen.height() / 5));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QRect inWindow = window.frameGeometry();
  ASSERT_TRUE(screen.contains(inWindow));
  using Side = KvPopoverFrame::ArrowSide;
  struct Case {
    const char* name;
    QPointF anchor;  // top left of a 40 x 20 rectangle in the window
    int direction;
    QSizeF content;
    std::optional<Side> side;
    bool inside;  // within the window, else only on the screen
  };
  const QSizeF fitting(W * 0.4, H * 0.3);
  const Case cases[] = {
      {"below, at the window's right edge: shifted left",
       {W - 50, 10},
       1,
       fitting,
       Side::Top,
       true},
      {"right of it, at the window's right edge: flipped left",
       {W - 50, H / 2},
       0,
       fitting,
       Side::Right,
       true},
      {"below, at the window's bottom: flipped above",
       {W / 2, H - 30},
       1,
       fitting,
       Side::Bottom,
       true},
      {"taller than the window: beyond it on the screen",
       {W / 2, 10},
       1,
       {W * 0.4, H * 1.2},
       std::nullopt,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* anchor = new KvView(QRectF(c.anchor, QSizeF(40, 20)));
    window.addSubview(anchor);
    auto popover = std::make_shared<KvPopover>(new KvView(QRectF(QPointF(0, 0), c.content)));
    popover->showAtPositionOfViewWithArrowDirectionAnimated(QRectF(0, 0, 40, 20), anchor,
                                                            c.direction, false);
    const QRect placed = popover->popupWindow()->geometry();
    EXPECT_TRUE(screen.contains(placed));
    EXPECT_EQ(inWindow.contains(placed), c.inside)
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    if (c.side) EXPECT_EQ(popover->popupFrame()->arrowSide(), *c.side);
    popover->close();
    delete anchor;
  }
}

TEST(KvPopovers, TellsTheDelegateInOrderAndKeepsItselfAliveWhileShown) {
  KvView window(QRectF(0, 0, 200, 200));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  PopoverDelegateRecorder recorder;
  auto popover = std::make_shared<KvPopover>(new KvView(QRectF(0, 0, 50, 50)));
  popover->setDelegate(&recorder);
  const std::weak_ptr<KvPopover> watch = popover;
  popover->showAtPositionOfViewWithArrowDirectionAnimated(QRectF(10, 10, 5, 5), &window, 1, true);
  EXPECT_TRUE(popover->animates());
  popover.reset();  // the creator lets go right after showing
  EXPECT_FALSE(watch.expired());
  watch.lock()->performClose(nullptr);
  EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("willShow"), QStringLiteral("didShow"),
                                         QStringLiteral("willClose"), QStringLiteral("didClose")}));
  EXPECT_TRUE(waitFor([&] { return watch.expired(); }));

  // A dismissal from outside (the platform closing the popup) closes it the same way.
  OnlyDidClose only;
  auto second = std::make_shared<KvPopover>(new KvView(QRectF(0, 0, 50, 50)));
  second->setDelegate(&only);
  second->showAtPositionOfViewWithArrowDirectionAnimated(QRectF(10, 10, 5, 5), &window, 0, false);
  second->popupWindow()->close();
  EXPECT_FALSE(second->isOpen());
  EXPECT_EQ(only.closed, 1);
  second->close();  // already closed: nothing more
  EXPECT_EQ(only.closed, 1);
  // Shown again, it works again.
  second->showAtPositionOfViewWithArrowDirectionAnimated(QRectF(10, 10, 5, 5), &window, 0, false);
  EXPECT_TRUE(second->popupWindow()->isVisible());
  second->close();
  EXPECT_EQ(only.closed, 2);
}

// The click outside an open popover closes it and acts where it lands, as on a window without
// a popover: the first click after a settings popover was a lost click.
TEST(KvPopovers, TheClickThatClosesThePopoverActsWhereItLands) {
  KvView window(QRectF(0, 0, 400, 300));
  auto* button = new KvButton(QRectF(250, 230, 120, 30), &window);
  button->setText(QStringLiteral("Purchases and sales"));
  int acted = 0;
  button->setActionForTarget(QStringLiteral("act:"), &window, [&](const QVariant&) { ++acted; });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &window; }));
  const QPoint onButton = button->geometry().center();
  for (const bool animated : {false, true}) {
    SCOPED_TRACE(animated);
    auto popover = std::make_shared<KvPopover>(new KvView(QRectF(0, 0, 80, 60)));
    popover->showAtPositionOfViewWithArrowDirectionAnimated(QRectF(20, 20, 10, 10), &window, 1,
                                                            animated);
    ASSERT_TRUE(popover->isOpen());
    ASSERT_FALSE(popover->popupWindow()->geometry().contains(window.mapToGlobal(onButton)));
    const int before = acted;
    // Through the window as the window system sends it, so the open popover sees it first.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, onButton);
    EXPECT_FALSE(popover->isOpen());
    ASSERT_TRUE(waitFor([&] { return acted > before; })) << "the click did nothing";
    EXPECT_EQ(acted, before + 1);
    // The next click acts once, as always.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, onButton);
    EXPECT_EQ(acted, before + 2);
  }
  // A click inside the popover leaves it open and reaches nothing behind it.
  auto popover = std::make_shared<KvPopover>(new KvView(QRectF(0, 0, 80, 60)));
  popover->showAtPositionOfViewWithArrowDirectionAnimated(QRectF(20, 20, 10, 10), &window, 1,
                                                          false);
  QWidget* frame = popover->popupWindow();
  QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    popover->contentView()->geometry().center());
  EXPECT_TRUE(popover->isOpen());
  popover->close();
}

TEST(KvPopovers, ReplacingTheContentViewKeepsTheNewOne) {
  KvPopover popover(new KvView(QRectF(0, 0, 50, 50)));
  QPointer<KvView> old = popover.contentView();
  auto* replacement = new KvView(QRectF(0, 0, 80, 30));
  popover.setContentView(replacement);
  EXPECT_EQ(popover.contentView(), replacement);
  EXPECT_EQ(replacement->parentWidget(), popover.popupWindow());
  EXPECT_TRUE(waitFor([&] { return old.isNull(); }));  // the old view goes
}

}  // namespace

namespace {

struct ImageChanges : KvImageViewEditableDelegateProtocol {
  QStringList names;
  void imageViewDidChangeImage(KvImageViewEditable&, const QImage&) override {}
  void imageViewDidChangeImageToSVGNamed(KvImageViewEditable&, const QString& name) override {
    names << name;
  }
};

TEST(KvSymbolSelectorPopOvers, OpensFromTheEditableImageViewAndIsReleasedWhenItCloses) {
  KvView window(QRectF(0, 0, 300, 200));
  auto* view = new KvImageViewEditable(QRectF(20, 20, 80, 80));
  window.addSubview(view);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ImageChanges changes;
  view->setImageChangingDelegate(&changes);
  view->setIsEditable(true);
  view->setActivateSymbolSelector(true);
  view->setSectionForSymbolSelector(0);
  view->chooseImageForImageView();
  KvSymbolSelectorPopOver* selector = view->symbolSelector();
  ASSERT_NE(selector, nullptr);
  EXPECT_TRUE(selector->isOpen());
  EXPECT_EQ(selector->section(), 0u);
  EXPECT_EQ(selector->contentSize(), QSizeF(300, 300));
  EXPECT_EQ(selector->positionView(), view);
  EXPECT_EQ(selector->lastArrowDirection(), 1);
  const std::weak_ptr<KvPopover> watch = selector->shared_from_this();
  // Choosing a symbol reports its name and closes the popover, which the view then lets go.
  selector->chooseSymbol(QStringLiteral("device_book.svg"));
  EXPECT_EQ(changes.names, QStringList{QStringLiteral("device_book.svg")});
  EXPECT_EQ(view->symbolSelector(), nullptr);
  EXPECT_TRUE(waitFor([&] { return watch.expired(); }));
  // The picture choice closes the selector and starts the image picker instead.
  view->chooseImageForImageView();
  ASSERT_NE(view->symbolSelector(), nullptr);
  view->symbolSelector()->pictureButton()->click();
  EXPECT_EQ(view->symbolSelector(), nullptr);
  ASSERT_NE(view->imagePicker(), nullptr);
}

}  // namespace
