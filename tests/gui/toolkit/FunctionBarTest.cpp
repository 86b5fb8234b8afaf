// Function bars and their buttons: layout by style, giving way to the more menu, separators in
// pixels, hiding while the pointer is away; long press, toggle, menu press, turning pictures.
#include <QtCore/QDeadlineTimer>
#include <QtGui/QEnterEvent>
#include <QtWidgets/QApplication>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvImageView.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvView.h"
#include "SVGData.h"
#include "ToolkitTestSupport.h"

namespace {

// Builds small bars and single buttons and checks them by the frames, parents, images and pixels
// they show. The bar tests share BarFixture, which puts a bar in a parent view; the buttons go
// into a left and a right item view, and in the overflow tests the ones that do not fit move into
// the more menu and come back. The auto-hide and long-press tests deliver events straight to the
// widgets and mostly fire the timers by hand, so nearly all of them need no real waiting. The
// rotation test sets the button's clock itself for the same reason. The order of steps counts:
// many checks rest on the state that the steps before them left.
QImage square(int side, QColor color = Qt::red) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

// A bar of the given width inside a parent, so that it lays itself out.
struct BarFixture {
  // The parent is never narrower than 10, even for a narrower bar. The default height of 24 gives
  // buttons 22 high, one point free above and below, and the expected frames in the tests count on
  // that.
  explicit BarFixture(double width, int style = 0, double height = 24) {
    parent = std::make_unique<KvView>(QRectF(0, 0, std::max(width, 10.0), height));
    bar = new KvFunctionBar(QRectF(0, 0, width, height));
    bar->setBarStyle(style);
    parent->addSubview(bar);
  }
  // Only the bar changes its width; the parent keeps the one it was made with. No layout call
  // follows, so the tests that use this also show that a new frame alone lays the bar out.
  void resize(double width) { bar->setFrame(QRectF(0, 0, width, bar->frame().height())); }
  // Adds a button without target, action or title. The default priority of -1 keeps it in the bar
  // however narrow that gets; tests that want it to move pass a value above 0.
  KvFunctionBarButton* icon(bool left, float priority = -1) {
    auto* button = left ? bar->addLeftBarButtonWithIcon(square(16), nullptr, QString(), nullptr)
                        : bar->addRightBarButtonWithIcon(square(16), nullptr, QString(), nullptr);
    button->setMoreButtonPriority(priority);
    return button;
  }
  std::unique_ptr<KvView> parent;
  KvFunctionBar* bar = nullptr;
};

std::vector<QString> titlesOf(const KvMenu& menu) {
  std::vector<QString> titles;
  for (const KvMenuItem* item : menu.items()) titles.push_back(item->text());
  return titles;
}

TEST(FunctionBarLayout, MinimumWidthsAndGroupPlacesByStyle) {
  struct Case {
    int style;
    double minWidth;
  };
  // Style 0 in numbers: the buttons are 22 wide and 1 apart, so a is at 0, b at 23, and the left
  // group ends at 45. The right view then starts at 45 and is 255 wide. Styles with a minimum of
  // 36 put b at 37 and the split at 73.
  for (const Case c :
       {Case{0, 22}, Case{1, 22}, Case{2, 36}, Case{6, 36}, Case{20, 36}, Case{7, 36}}) {
    BarFixture f(300, c.style);
    auto* a = f.icon(true);
    auto* b = f.icon(true);
    auto* r = f.icon(false);
    EXPECT_EQ(f.bar->minimumButtonWidth(), c.minWidth) << c.style;
    EXPECT_EQ(a->frame(), QRectF(0, 1, c.minWidth, 22)) << c.style;
    EXPECT_EQ(b->frame(), QRectF(c.minWidth + 1, 1, c.minWidth, 22)) << c.style;
    // Both groups: the split point is the left width, the right button at the right edge.
    const double leftWidth = 2 * c.minWidth + 1;
    EXPECT_EQ(f.bar->leftItemsView()->frame(), QRectF(0, 0, leftWidth, 24)) << c.style;
    EXPECT_EQ(f.bar->rightItemsView()->frame(), QRectF(leftWidth, 0, 300 - leftWidth, 24))
        << c.style;
    EXPECT_EQ(r->parentWidget(), f.bar->rightItemsView());
    // The frame is relative to the right view, not to the bar: in style 0 x is 300 - 45 - 22 =
    // 233, which is 278 in the bar, so the button ends at 300.
    EXPECT_EQ(r->frame(), QRectF(300 - leftWidth - c.minWidth, 1, c.minWidth, 22)) << c.style;
  }
}

TEST(FunctionBarLayout, SplitPointForOneGroupAndTheHandle) {
  {
    // With left buttons only, the left view takes the whole bar and the right view shrinks to no
    // width at the right edge, not at 0.
    BarFixture f(200);
    f.icon(true);
    EXPECT_EQ(f.bar->leftItemsView()->frame(), QRectF(0, 0, 200, 24));
    EXPECT_EQ(f.bar->rightItemsView()->frame(), QRectF(200, 0, 0, 24));
  }
  {
    BarFixture f(200);
    auto* r1 = f.icon(false);
    auto* r2 = f.icon(false);
    EXPECT_EQ(f.bar->leftItemsView()->frame(), QRectF(0, 0, 0, 24));
    EXPECT_EQ(f.bar->rightItemsView()->frame(), QRectF(0, 0, 200, 24));
    // The first button of the right group sits at the right edge.
    EXPECT_EQ(r1->frame(), QRectF(178, 1, 22, 22));
    // The right group grows to the left: the first button starts at 200 - 22 = 178, the second one
    // at 178 - 1 - 22 = 155.
    EXPECT_EQ(r2->frame(), QRectF(155, 1, 22, 22));
  }
  {
    BarFixture f(200);
    f.icon(true);
    f.icon(false);
    f.bar->setShowHandle(true);
    // The handle's place is worked out during layout, so the test runs one before it reads the
    // divider.
    f.bar->layoutSubviews();
    ASSERT_FALSE(f.bar->handleImage().isNull());
    const QSizeF handle = f.bar->handleImage().deviceIndependentSize();
    // Centred in the free room between the groups (22 on each side).
    const QRectF expected(std::round((200 - 44) * 0.5 + 22 - handle.width() * 0.5),
                          std::round(12 - handle.height() * 0.5), handle.width(), handle.height());
    // The free room is 200 - 44 = 156 wide and starts at 22, so its middle is 78 + 22 = 100; half
    // the handle's width is taken off and the result is rounded to a whole point.
    EXPECT_EQ(f.bar->dividerRect(), expected);
    // With a handle the two views no longer meet: each one ends 4 points away from it.
    EXPECT_EQ(f.bar->leftItemsView()->frame(), QRectF(0, 0, expected.x() - 4, 24));
    EXPECT_EQ(f.bar->rightItemsView()->frame().x(), expected.x() + handle.width() + 4);
  }
}

TEST(FunctionBarLayout, ProvisionalFramesWithoutSuperviewAndNegativeX) {
  // This bar has no parent on purpose. Buttons still get a usable frame as they are added, from
  // the bar's own height: 30 - 2 = 28.
  KvFunctionBar bar(QRectF(0, 0, 300, 30));
  auto* a = bar.addLeftBarButtonWithIcon(square(16), nullptr, QString(), nullptr);
  auto* t = bar.addLeftBarButtonWithTitle(QStringLiteral("Edit"), nullptr, QString(), nullptr);
  auto* r = bar.addRightBarButtonWithIcon(square(16), nullptr, QString(), nullptr);
  EXPECT_EQ(a->frame(), QRectF(0, 1, 22, 28));
  // One point after the first button, 22 + 1 = 23. A title button is as wide as its text plus 16,
  // rounded up, so the expected width is measured with the button's own font and does not depend
  // on the machine's fonts.
  EXPECT_EQ(t->frame().x(), 23);
  EXPECT_EQ(t->frame().width(),
            std::ceil(QFontMetricsF(t->font()).horizontalAdvance(QStringLiteral("Edit")) + 16));
  EXPECT_EQ(r->frame(), QRectF(bar.rightItemsView()->bounds().right() - 22, 1, 22, 28));
  // A negative x is moved to 0, while y and the size stay as given: the bar is shifted, not cut to
  // 295.
  bar.setFrame(QRectF(-5, 3, 300, 30));
  EXPECT_EQ(bar.frame(), QRectF(0, 3, 300, 30));
}

// A null image, missing SVG data, an empty title and a null button each give nullptr. Callers must
// check the result before they use the button, and both element lists stay empty.
TEST(FunctionBarLayout, RefusedAdditionsChangeNothing) {
  BarFixture f(300);
  EXPECT_EQ(f.bar->addLeftBarButtonWithIcon(QImage(), nullptr, QString(), nullptr), nullptr);
  EXPECT_EQ(f.bar->addRightBarButtonWithSVGData(nullptr, nullptr, QString(), nullptr), nullptr);
  EXPECT_EQ(f.bar->addLeftBarButtonWithTitle(QString(), nullptr, QString(), nullptr), nullptr);
  EXPECT_EQ(f.bar->addRightBarButton(nullptr), nullptr);
  EXPECT_TRUE(f.bar->leftBarElements().empty());
  EXPECT_TRUE(f.bar->rightBarElements().empty());
}

// Four 22-wide buttons need T = 4 × 23 = 92; with the distance of 36 they fit from 128 on.
// Tab walks a bar's buttons as they stand, left to right: the left group, then the right group
// from its leftmost button (the last added) to the bar's right end, whatever the order in which
// the two groups were filled.
TEST(FunctionBarKeys, TabWalksTheButtonsFromLeftToRightAsTheyStand) {
  // Left and right buttons are added in turn, so neither the order of adding nor that of the two
  // groups by itself gives the expected walk. Each later right button lands to the left of the
  // earlier ones.
  BarFixture f(400, 20, 44);
  KvFunctionBarButton* add = f.icon(true);
  KvFunctionBarButton* settings = f.icon(false);  // the right end
  KvFunctionBarButton* accounts = f.icon(false);
  KvFunctionBarButton* remove = f.icon(true);
  KvFunctionBarButton* tags = f.icon(false);  // leftmost of the right group
  f.parent->show();
  // Key focus exists only in an active window. Without the wait, focusWidget() could still be null
  // and Tab would have nowhere to start.
  QApplication::setActiveWindow(f.parent.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(f.parent.get()));
  const std::vector<KvFunctionBarButton*> asTheyStand = {add, remove, tags, accounts, settings};
  // Makes sure first that the expected list is really the order on screen. The positions are
  // mapped to the bar because the two groups sit in different parents, whose own x values cannot
  // be compared.
  for (size_t i = 1; i < asTheyStand.size(); ++i)
    ASSERT_LT(asTheyStand[i - 1]->mapTo(f.bar, QPoint(0, 0)).x(),
              asTheyStand[i]->mapTo(f.bar, QPoint(0, 0)).x());
  add->setFocus(Qt::TabFocusReason);
  std::vector<QWidget*> walked{QApplication::focusWidget()};
  for (size_t i = 1; i < asTheyStand.size(); ++i) {
    // The key goes to the window and not to a button, so Qt itself finds the focus widget and
    // moves on from there, as it does for a real key press.
    QTest::keyClick(f.parent->windowHandle(), Qt::Key_Tab);
    walked.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(walked, std::vector<QWidget*>(asTheyStand.begin(), asTheyStand.end()));
  // Shift+Tab goes back the same way.
  QTest::keyClick(f.parent->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
  // The walk ended on settings at the right end, so one step back is accounts.
  EXPECT_EQ(QApplication::focusWidget(), accounts);
}

TEST(FunctionBarOverflow, AtTheEdgeOfTheNeededWidth) {
  struct Case {
    double width;
    std::vector<QString> menu;  // titles, last moved first
  };
  // 127 is one point too narrow, 128 fits exactly and 129 has room to spare. At 127 two buttons
  // leave, not just one.
  const Case cases[] = {{127, {QStringLiteral("B"), QStringLiteral("D")}}, {128, {}}, {129, {}}};
  for (const Case& c : cases) {
    BarFixture f(c.width);
    auto* a = f.bar->addLeftBarButtonWithIcon(square(16), nullptr, QString(), nullptr);
    auto* b = f.bar->addLeftBarButtonWithIcon(square(16), nullptr, QString(), nullptr);
    auto* cc = f.bar->addRightBarButtonWithIcon(square(16), nullptr, QString(), nullptr);
    auto* d = f.bar->addRightBarButtonWithIcon(square(16), nullptr, QString(), nullptr);
    a->setText(QStringLiteral("A"));
    b->setText(QStringLiteral("B"));
    d->setText(QStringLiteral("D"));
    a->setMoreButtonPriority(1);
    b->setMoreButtonPriority(2);
    // Priority 0 keeps this button in the bar. It has no title either, so it would be seen in the
    // menu at once if it ever moved.
    cc->setMoreButtonPriority(0);
    d->setMoreButtonPriority(3);
    f.bar->layoutSubviews();
    if (c.menu.empty()) {
      EXPECT_EQ(f.bar->moreButton(), nullptr) << c.width;
      // Without a more button there is no menu to build, and callers get null rather than an empty
      // menu.
      EXPECT_EQ(f.bar->buildMoreMenu(), nullptr) << c.width;
      continue;
    }
    ASSERT_NE(f.bar->moreButton(), nullptr) << c.width;
    // Highest priorities first, only as many as needed; the more button first at the right.
    EXPECT_EQ(f.bar->moreButtonObjects(), (std::vector<KvFunctionBarButton*>{d, b}));
    // A moved button has no parent widget while it is away, so no parent would delete it. The bar
    // has to keep hold of it, since it is put back further down.
    EXPECT_EQ(d->parentWidget(), nullptr);
    EXPECT_EQ(b->parentWidget(), nullptr);
    // The more button keeps the 44 points it is made with.
    EXPECT_EQ(f.bar->moreButton()->frame(),
              QRectF(c.width - f.bar->rightItemsView()->frame().x() - 44, 1, 44, 22));
    EXPECT_EQ(a->frame(), QRectF(0, 1, 22, 22));
    const std::unique_ptr<KvMenu> menu = f.bar->buildMoreMenu();
    ASSERT_TRUE(menu);
    // The menu runs against the order of leaving: d left first (priority 3), then b (priority 2),
    // and the menu reads B, D.
    EXPECT_EQ(titlesOf(*menu), c.menu);
    // Wide enough again: the more button goes and the moved buttons come back in group order.
    f.resize(400);
    EXPECT_EQ(f.bar->moreButton(), nullptr);
    EXPECT_TRUE(f.bar->moreButtonObjects().empty());
    EXPECT_EQ(b->parentWidget(), f.bar->leftItemsView());
    // b is behind a again, at 22 + 1 = 23, and not at the end of the row where a plain new
    // addition would go.
    EXPECT_EQ(b->frame(), QRectF(23, 1, 22, 22));
    EXPECT_EQ(d->parentWidget(), f.bar->rightItemsView());
    // Qt hides a widget when its parent changes, so the bar has to show a button again after
    // taking it back. Without that the button would have its place but not be seen.
    EXPECT_FALSE(d->isHidden());
  }
}

TEST(FunctionBarOverflow, TiesHiddenButtonsAndASingleCandidate) {
  {
    // Equal priorities leave in the walk's order (right group first), the same every time.
    BarFixture f(60);
    // Both buttons have priority 1, and two of them need 2 × 23 + 36 = 82, more than the 60 there
    // are.
    auto* l = f.icon(true, 1);
    auto* r = f.icon(false, 1);
    l->setText(QStringLiteral("L"));
    r->setText(QStringLiteral("R"));
    // Laying out again starts with buttons already moved away. Repeating it shows that the choice
    // does not flip between the two from one pass to the next.
    for (int pass = 0; pass < 3; ++pass) {
      f.bar->layoutSubviews();
      EXPECT_EQ(f.bar->moreButtonObjects().front(), r) << pass;
    }
  }
  {
    // One movable button never leaves, however narrow the bar.
    BarFixture f(20);
    // Only the first button may move: priorities of 0 and below stay. The bar is far too narrow,
    // yet no more button comes, as it would only take the place of a single button.
    f.icon(true, 5);
    f.icon(true, -1);
    f.icon(false, 0);
    EXPECT_EQ(f.bar->moreButton(), nullptr);
  }
  {
    // A hidden button takes no room and never enters the menu.
    BarFixture f(128 - 23);  // three visible buttons fit exactly
    auto* a = f.icon(true, 1);
    auto* hidden = f.icon(true, 9);
    f.icon(false, 2);
    auto* d = f.icon(false, 3);
    // Before the hiding four buttons count, 4 × 23 + 36 = 128, which is more than 105. With one
    // hidden, 3 × 23 + 36 = 105 fits to the point, so the more button goes.
    EXPECT_NE(f.bar->moreButton(), nullptr);
    hidden->setHidden(true);  // lays the bar out again
    EXPECT_EQ(f.bar->moreButton(), nullptr);
    EXPECT_EQ(a->frame(), QRectF(0, 1, 22, 22));
    EXPECT_EQ(d->parentWidget(), f.bar->rightItemsView());
    f.resize(60);
    // The hidden button has the highest priority, 9, and would be the first to leave if hidden
    // buttons were counted.
    for (auto* moved : f.bar->moreButtonObjects()) EXPECT_NE(moved, hidden);
  }
}

TEST(FunctionBarOverflow, MenuItemsActLikeTheButtonsAndTitlelessOnesReadQuestionMarks) {
  // At 40 points not even one 22-wide button fits with the distance of 36, so all three buttons
  // below, which are all movable, go into the menu.
  BarFixture f(40);
  QObject target;
  std::vector<QObject*> senders;
  auto* titled = f.bar->addLeftBarButtonWithTitle(
      QStringLiteral("Sync"), &target, QStringLiteral("sync:"),
      [&](const QVariant& sender) { senders.push_back(sender.value<QObject*>()); });
  auto* icon = f.bar->addRightBarButtonWithIcon(square(32), &target, QStringLiteral("add:"),
                                                [](const QVariant&) {});
  auto* menuButton = f.bar->addRightBarButtonWithIcon(square(16), nullptr, QString(), nullptr);
  // The function makes a new menu when called and hands over its ownership. Its result is a plain
  // QObject, so the button has to find out for itself whether it got a KvMenu.
  menuButton->setMenuActionAndTarget(
      [](KvFunctionBarButton&) -> std::unique_ptr<QObject> {
        auto menu = std::make_unique<KvMenu>();
        menu->addItem(new KvMenuItem(QStringLiteral("Inner")));
        return menu;
      },
      &target);
  titled->setMoreButtonPriority(1);
  icon->setMoreButtonPriority(2);
  menuButton->setMoreButtonPriority(3);
  f.bar->layoutSubviews();
  const std::unique_ptr<KvMenu> menu = f.bar->buildMoreMenu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(titlesOf(*menu), (std::vector<QString>{QStringLiteral("Sync"), QStringLiteral("???"),
                                                   QStringLiteral("???")}));
  const auto items = menu->items();
  // The button's picture is 32 points wide, but the menu shows it at 16. Sizes are compared in
  // points, so the pixel ratio does not matter.
  EXPECT_EQ(items[1]->image().deviceIndependentSize(), QSizeF(16, 16));
  // A button that opens a menu becomes an item with that menu as its submenu, so its entries can
  // still be reached from the more menu.
  ASSERT_NE(items[2]->submenu(), nullptr);
  EXPECT_EQ(items[2]->submenu()->items().front()->text(), QStringLiteral("Inner"));
  items[0]->trigger();
  ASSERT_EQ(senders.size(), 1u);
  // The action gets the menu item as its sender, not the button. Handlers that look at the sender
  // must cope with both kinds of object.
  EXPECT_EQ(senders.front(), items[0]);
}

class FunctionBarPixels : public ::testing::TestWithParam<int> {};

TEST_P(FunctionBarPixels, SeparatorsOnlyInStylesZeroAndOne) {
  const int style = GetParam();
  BarFixture f(300, style, 30);
  auto* a = f.bar->addLeftBarButtonWithTitle(QStringLiteral("One"), nullptr, QString(), nullptr);
  f.bar->addLeftBarButtonWithTitle(QStringLiteral("Two"), nullptr, QString(), nullptr);
  auto* r1 =
      f.bar->addRightBarButtonWithTitle(QStringLiteral("Three"), nullptr, QString(), nullptr);
  auto* r2 = f.bar->addRightBarButtonWithTitle(QStringLiteral("Four"), nullptr, QString(), nullptr);
  // A ratio of 1 makes one point one pixel, so columns worked out from the frames can be used
  // directly in the image.
  const QImage image = renderAtRatio(*f.parent, 1);
  // A button 30 wide, for example, has its separator at 30.5: ceil(29.5) - 1 = 29. The first line
  // is then in column 29 and the second in column 30.
  const int leftColumn = int(a->frame().width()) - 1;  // c = w + 0.5 → ceil(c − 1) − 1
  // The button added last stands on the left, so the gap lies between r2's right edge and r1's
  // left one. The frames are relative to the right view, so its x is added to get a column of the
  // whole image.
  const double cRight =
      (r2->frame().right() + r1->frame().x()) / 2 + f.bar->rightItemsView()->frame().x();
  const int rightColumn = int(std::ceil(cRight - 1)) - 1;
  const QColor stroke1 = KvColor::kavaroFunctionBarStrokeColor1().systemColor();
  const QColor stroke2 = KvColor::kavaroFunctionBarStrokeColor2().systemColor();
  // A separator is two lines side by side, colour 1 and then colour 2. Both are read at half the
  // bar's height, in the same row as the background they are compared with.
  for (int column : {leftColumn, rightColumn}) {
    const QColor first = image.pixelColor(column, 15);
    const QColor second = image.pixelColor(column + 1, 15);
    if (style == 0 || style == 1) {
      EXPECT_TRUE(near(first, stroke1, 3))
          << style << " " << column << " " << first.name().toStdString();
      EXPECT_TRUE(near(second, stroke2, 3))
          << style << " " << column << " " << second.name().toStdString();
    } else {
      // Nothing but the background: the same colour a few columns away.
      EXPECT_TRUE(near(first, image.pixelColor(column - 4, 15), 2)) << style << " " << column;
    }
  }
  // Style 20 paints no background: the pixel between the two groups stays fully transparent.
  if (style == 20) {
    EXPECT_EQ(image.pixelColor(150, 15).alpha(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, FunctionBarPixels, ::testing::Values(0, 1, 2, 3, 4, 5, 6, 20));

// Row 29 is the bottom of the 30-point bar, as image rows count from the top. The tolerance is 10
// for the gradient, whose outer rows need not hit the end colours exactly, and 3 for the plain
// lines of style 1.
TEST(FunctionBarPixelsBackground, GradientRunsFromTheBottomEdgeUpAndStyleOneHasLines) {
  BarFixture f(200, 0, 30);
  const QImage image = renderAtRatio(*f.parent, 1);
  EXPECT_TRUE(
      near(image.pixelColor(100, 29), KvColor::kavaroFunctionBarBGColor1().systemColor(), 10));
  EXPECT_TRUE(
      near(image.pixelColor(100, 0), KvColor::kavaroFunctionBarBGColor2().systemColor(), 10));
  f.bar->setBarStyle(1);
  const QImage lined = renderAtRatio(*f.parent, 1);
  EXPECT_TRUE(
      near(lined.pixelColor(100, 0), KvColor::kavaroFunctionBarStrokeColor1().systemColor(), 3));
  EXPECT_TRUE(
      near(lined.pixelColor(100, 29), KvColor::kavaroFunctionBarStrokeColor1().systemColor(), 3));
}

// The event goes straight to the widget and is handled before the call returns, so the real
// pointer's place has no part in the test and the state can be checked at once.
void sendEnter(QWidget* widget) {
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(widget, &enter);
}

void sendLeave(QWidget* widget) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(widget, &leave);
}

TEST(FunctionBarAutoHide, FadesAndTheThreeSecondWait) {
  BarFixture f(200);
  f.bar->setAutoHideBar(true);
  EXPECT_EQ(f.bar->alphaValue(), 1.0);
  // Over the superview, not the bar: the 3-second wait runs; each movement restarts it.
  sendEnter(f.parent.get());
  EXPECT_TRUE(f.bar->mouseInSuperView());
  EXPECT_TRUE(f.bar->isAutoHideTimerActive());
  EXPECT_EQ(f.bar->autoHideTimerInterval(), 3000);
  // The timer is stopped by hand so that the next check can only pass if the move starts it again.
  f.bar->invalidateAutoHideTimer();
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(f.parent.get(), &move);
  EXPECT_TRUE(f.bar->isAutoHideTimerActive());
  // Stands in for the 3 seconds running out. The fade takes its own time, so only the alpha that
  // the bar is heading for is checked here.
  f.bar->fireAutoHideTimer();
  EXPECT_EQ(f.bar->targetAlphaValue(), 0.0);
  // Into the bar: it fades in and stays.
  sendEnter(f.bar);
  EXPECT_EQ(f.bar->targetAlphaValue(), 1.0);
  EXPECT_FALSE(f.bar->isAutoHideTimerActive());
  // Out of the bar and the superview: it fades out at once.
  sendLeave(f.bar);
  // The pointer has left the bar but is still over the superview, so the wait runs again; it ends
  // when the pointer leaves the superview too.
  EXPECT_TRUE(f.bar->isAutoHideTimerActive());
  sendLeave(f.parent.get());
  EXPECT_FALSE(f.bar->isAutoHideTimerActive());
  EXPECT_EQ(f.bar->targetAlphaValue(), 0.0);
  // The fade needs the event loop to run. The 5-second bound ends the loop if the fade never
  // finishes, and the check after it then fails instead of hanging.
  QDeadlineTimer bound(5000);
  while (f.bar->alphaValue() > 0 && !bound.hasExpired())
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(f.bar->alphaValue(), 0.0);
  f.bar->setAutoHideBar(false);
  // Switching auto-hide off shows the bar fully at once; no events are processed in between, so
  // this is not a fade.
  EXPECT_EQ(f.bar->alphaValue(), 1.0);
  sendEnter(f.parent.get());
  EXPECT_FALSE(f.bar->isAutoHideTimerActive());
}

// A list or chart inside the superview takes the moves over it (the superview never sees them):
// they still restart the wait, also when the entering went to that view alone; a move elsewhere
// does not, and the bar leaves the views alone once it stops hiding.
TEST(FunctionBarAutoHide, MovesOverAViewInsideTheSuperviewRestartTheWait) {
  BarFixture f(200, 20, 44);
  f.parent->setFrame(QRectF(0, 0, 200, 200));
  auto* list = new KvView(QRectF(0, 0, 200, 150));
  list->setMouseTracking(true);
  f.parent->addSubview(list);
  // This view has no parent, so it lies outside the superview although its moves are built in the
  // same way.
  KvView elsewhere(QRectF(0, 0, 50, 50));
  elsewhere.setMouseTracking(true);
  f.bar->setAutoHideBar(true);
  const auto move = [](QWidget* widget) {
    QMouseEvent event(QEvent::MouseMove, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
  };
  move(list);
  // No enter event was sent to the superview or the list: the move alone tells the bar that the
  // pointer is inside.
  EXPECT_TRUE(f.bar->mouseInSuperView());
  EXPECT_TRUE(f.bar->isAutoHideTimerActive());
  // Stopped by hand, so that each of the next two moves shows by itself whether it starts the
  // wait.
  f.bar->invalidateAutoHideTimer();
  move(&elsewhere);
  EXPECT_FALSE(f.bar->isAutoHideTimerActive());
  move(list);
  EXPECT_TRUE(f.bar->isAutoHideTimerActive());
  EXPECT_EQ(f.bar->targetAlphaValue(), 1.0);
  f.bar->setAutoHideBar(false);
  move(list);
  EXPECT_FALSE(f.bar->isAutoHideTimerActive());
  EXPECT_EQ(f.bar->alphaValue(), 1.0);
}

// ---- The button ---------------------------------------------------------------------------

struct PressRecorder {
  int normal = 0;
  int longPress = 0;
  QObject target;
};

// The actions keep a reference to the recorder, so it must outlive the button; callers declare it
// first. The duration is in seconds: 3.0 becomes an interval of 3000 milliseconds.
std::unique_ptr<KvFunctionBarButton> longPressButton(PressRecorder& r, double duration) {
  auto button = std::make_unique<KvFunctionBarButton>(QRectF(0, 0, 40, 30));
  button->setTargetAndAction(&r.target, QStringLiteral("act:"),
                             [&r](const QVariant&) { ++r.normal; });
  button->setLongPressTargetAndAction(&r.target, [&r](const QVariant&) { ++r.longPress; });
  button->setLongPressDuration(duration);
  return button;
}

TEST(FunctionBarButton, LongPressShortPressAndDragOutside) {
  {
    PressRecorder r;
    auto button = longPressButton(r, 3.0);
    QTest::mousePress(button.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(button->isLongPressPending());
    EXPECT_EQ(button->longPressInterval(), 3000);
    EXPECT_TRUE(button->isHighlighted());
    // Fires the long press without the 3-second wait. The release that follows must not count as a
    // normal click as well, so one press never acts twice.
    button->fireLongPressAction();
    QTest::mouseRelease(button.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(r.longPress, 1);
    EXPECT_EQ(r.normal, 0);
    EXPECT_FALSE(button->isHighlighted());
  }
  {
    PressRecorder r;
    auto button = longPressButton(r, 3.0);
    QTest::mousePress(button.get(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(button.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(r.normal, 1);
    EXPECT_EQ(r.longPress, 0);
    EXPECT_FALSE(button->isLongPressPending());
  }
  {
    PressRecorder r;
    auto button = longPressButton(r, 3.0);
    QTest::mousePress(button.get(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(button.get(), QPoint(100, 10));
    // The drag states that the left button is held. Its x of 100 lies outside the 40-wide button,
    // which drops the pending long press and the highlight, and the release out there acts in
    // neither way.
    QMouseEvent drag(QEvent::MouseMove, QPointF(100, 10), button->mapToGlobal(QPointF(100, 10)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button.get(), &drag);
    EXPECT_FALSE(button->isLongPressPending());
    EXPECT_FALSE(button->isHighlighted());
    QTest::mouseRelease(button.get(), Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_EQ(r.normal + r.longPress, 0);
  }
}

TEST(FunctionBarButton, FiftyMillisecondLongPressFiresOnItsOwn) {
  PressRecorder r;
  auto button = longPressButton(r, 0.05);
  QTest::mousePress(button.get(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(button->longPressInterval(), 50);
  QDeadlineTimer bound(5000);
  // Here the button's own timer does the work, within at most 5 seconds. The release after it must
  // stay without effect, just as when the long press is fired by hand.
  while (r.longPress == 0 && !bound.hasExpired())
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(r.longPress, 1);
  QTest::mouseRelease(button.get(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(r.normal, 0);
}

TEST(FunctionBarButton, ZeroDurationSwitchesLongPressOffAndToggleFlips) {
  PressRecorder r;
  auto button = longPressButton(r, 0);
  // A duration of 0 means no long press at all, not one that fires at once, even though a
  // long-press action is set.
  EXPECT_FALSE(button->isLongPressMode());
  button->setIsPushOnPushOff(true);
  button->setImage(square(16, Qt::blue));
  button->setOnStateImage(square(16, Qt::green));
  QTest::mouseClick(button.get(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(button->isLongPressPending());
  EXPECT_EQ(r.normal, 1);
  EXPECT_TRUE(button->isOnState());
  // The two pictures have different plain colours, so any one pixel tells which is shown: green
  // while on, blue while off. Each click flips the state and still runs the normal action.
  EXPECT_EQ(button->shownImage().pixelColor(2, 2), QColor(Qt::green));
  QTest::mouseClick(button.get(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(button->isOnState());
  EXPECT_EQ(button->shownImage().pixelColor(2, 2), QColor(Qt::blue));
  button->setIsOnState(true);
  button->setIsPushOnPushOff(false);  // a change of mode resets the pushed state
  button->setIsPushOnPushOff(true);
  EXPECT_FALSE(button->isOnState());
}

TEST(FunctionBarButton, MenuPressOpensOnlyAMenu) {
  QObject target;
  KvFunctionBarButton button(QRectF(0, 0, 40, 30));
  int acted = 0;
  button.setTargetAndAction(&target, QStringLiteral("act:"), [&](const QVariant&) { ++acted; });
  button.setMenuActionAndTarget(
      [](KvFunctionBarButton&) -> std::unique_ptr<QObject> { return std::make_unique<QObject>(); },
      &target);
  // The function returns an object that is not a menu, so nothing opens. The normal action stays
  // silent too: a button with a menu action does not fall back on it.
  EXPECT_EQ(button.menuFromMenuAction(), nullptr);
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(button.shownMenu(), nullptr);
  EXPECT_EQ(acted, 0);
  button.setMenuActionAndTarget(
      [](KvFunctionBarButton&) -> std::unique_ptr<QObject> { return std::make_unique<KvMenu>(); },
      &target);
  // The press alone opens the menu, with no release. It is closed again so that no popup stays
  // open and takes the input of later tests.
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_NE(button.shownMenu(), nullptr);
  button.shownMenu()->close();
  EXPECT_EQ(acted, 0);
}

TEST(FunctionBarButton, TargetlessSetKeepsTheControlAction) {
  QObject target;
  KvFunctionBarButton button(QRectF(0, 0, 40, 30));
  int acted = 0;
  button.setTargetAndAction(&target, QStringLiteral("act:"), [&](const QVariant&) { ++acted; });
  button.setTargetAndAction(nullptr, QStringLiteral("other:"), nullptr);
  // A null target does not install "other:". The button reports its own action and has itself as
  // its only target.
  EXPECT_EQ(button.actionName(), QStringLiteral("buttonActionFired:"));
  EXPECT_EQ(button.allTargets(), (std::vector<const QObject*>{&button}));
}

TEST(FunctionBarButton, RotationOnItsClock) {
  KvFunctionBarButton button(QRectF(0, 0, 40, 30));
  button.setImage(square(16));
  // The angles follow from the set clock, not from real time, so the results are exact and
  // repeatable. 0.75 s after the start at 1.5 s per turn is half a turn, π or 180 degrees.
  button.setClockTime(10.0);
  button.startRotationOfImageView();
  ASSERT_TRUE(button.rotatesImageView());
  button.setClockTime(10.75);
  EXPECT_NEAR(button.rotationAngleAtTime(10.75), std::numbers::pi, 1e-5);
  EXPECT_NEAR(button.imgView()->angle(), 180, 1e-3);
  EXPECT_NEAR(button.rotationAngleAtTime(12.25), std::numbers::pi,
              1e-5);                                // endless: 1.5 s per turn
  button.startRotationOfImageViewForDuration(0.5);  // already turning: nothing
  EXPECT_NEAR(button.rotationAngleAtTime(10.75), std::numbers::pi, 1e-5);
  button.stopRotationOfImageView();
  EXPECT_FALSE(button.rotatesImageView());

  // A duration of zero or less starts nothing; it is not taken as endless.
  button.startRotationOfImageViewForDuration(0);
  button.startRotationOfImageViewForDuration(-1);
  EXPECT_FALSE(button.rotatesImageView());
  button.setClockTime(20.0);
  button.startRotationOfImageViewForDuration(0.5);
  EXPECT_NEAR(button.rotationAngleAtTime(20.25), std::numbers::pi / 2,
              1e-5);  // one turn per second
  button.setClockTime(20.49);
  EXPECT_TRUE(button.rotatesImageView());
  // The run ends as soon as the full 0.5 s have passed, here at 20.5. It had then made half a
  // turn, and the picture is put back to 0 rather than left upside down.
  button.setClockTime(20.5);
  EXPECT_FALSE(button.rotatesImageView());
  EXPECT_EQ(button.imgView()->angle(), 0);

  // A resize restarts the endless turn from the start.
  button.startRotationOfImageView();
  button.setClockTime(21.0);
  button.setFrame(QRectF(0, 0, 50, 30));
  EXPECT_TRUE(button.rotatesImageView());
  // The resize at 21.0 is the new start: 0.375 / 1.5 is a quarter turn. Counted from the first
  // start at 20.5 it would be 0.875 / 1.5, more than half a turn.
  EXPECT_NEAR(button.rotationAngleAtTime(21.375), std::numbers::pi / 2, 1e-5);
}

TEST(FunctionBarButton, StandardImageSizeShrinksLargePictures) {
  struct Case {
    int side;
    QSizeF shown;
  };
  // A side of 16 is still shown as it is; from 17 on the picture shrinks to 14, not to 16.
  for (const Case c :
       {Case{20, QSizeF(14, 14)}, Case{16, QSizeF(16, 16)}, Case{17, QSizeF(14, 14)}}) {
    KvFunctionBarButton button(QRectF(0, 0, 40, 30));
    button.setStandardImageSize(true);
    button.setImage(square(c.side));
    EXPECT_EQ(button.shownImage().deviceIndependentSize(), c.shown) << c.side;
    // Only the shown copy shrinks. The button keeps the picture it was given in full size.
    EXPECT_EQ(button.image().deviceIndependentSize(), QSizeF(c.side, c.side)) << c.side;
  }
}

}  // namespace
