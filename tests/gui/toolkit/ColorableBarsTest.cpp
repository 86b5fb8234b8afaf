// Colourable bars: fills, lines and corners in pixels; the content bar's slots and more button.
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <memory>

#include "KvButton.h"
#include "KvColorableBar.h"
#include "KvContentSelectionBottomBar.h"
#include "KvGradient.h"
#include "KvMenu.h"
#include "KvTitleLabel.h"
#include "KvView.h"
#include "ToolkitTestSupport.h"

namespace {

// The parameter is the device pixel ratio; the suite runs these tests at 1 and at 2.
class BarPixels : public ::testing::TestWithParam<double> {
 protected:
  double ratio() const { return GetParam(); }
  // Takes points and cuts down to a whole pixel. That is why the tests use odd fractions: x =
  // 199.6 is pixel 199 at ratio 1 and 399 at ratio 2, the last column of a bar 200 wide in both
  // cases.
  QColor at(const QImage& image, double x, double y) const {
    return image.pixelColor(int(x * ratio()), int(y * ratio()));
  }
};

TEST_P(BarPixels, GradientRunsFromTheBottomEdgeToTheTop) {
  // Inside a parent, away from its origin: the gradient still covers the whole bar.
  KvView parent(QRectF(0, 0, 400, 100));
  auto* bar = new KvColorableBar(QRectF(150, 40, 200, 30));
  parent.addSubview(bar);
  bar->setBarBackgroundGradient(KvGradient(KvColor(1, 0, 0, 1), KvColor(0, 0, 1, 1)));
  const QImage image = renderAtRatio(parent, ratio());
  // The bar covers x 150 to 350 and y 40 to 70 of the parent, so these are points near its left
  // end, middle and right end. A gradient laid out from the parent's origin would show the wrong
  // colours there.
  for (double x : {151.0, 250.0, 349.0}) {
    EXPECT_GT(at(image, x, 69.6).red(), 230) << x;
    EXPECT_GT(at(image, x, 40.2).blue(), 230) << x;
  }
}

TEST_P(BarPixels, InactiveWindowLightensOrTakesTheThemesColourAndNeverTheGradient) {
  KvColorableBar bar(QRectF(0, 0, 200, 30));
  const KvColor base(0.2, 0.4, 0.6, 1);
  bar.setBarBackgroundColor(base);
  bar.setBarBackgroundGradient(KvGradient(KvColor(1, 0, 0, 1), KvColor(0, 0, 1, 1)));
  // Both a colour and a gradient are set. Without focus the bar is filled from the plain colour,
  // lightened by 0.15.
  bar.setWindowIsFocused(false);
  EXPECT_TRUE(near(at(renderAtRatio(bar, ratio()), 100, 15),
                   base.highlightWithLevel(0.15).systemColor(), 2));
  // The flag wins over the lightened colour: the fill now comes from the theme and the bar's own
  // colour no longer matters.
  bar.setUseInactiveWindowColor(true);
  EXPECT_TRUE(
      near(at(renderAtRatio(bar, ratio()), 100, 15),
           KvColor::colorWithName(QStringLiteral("kavaroWinTitleBarInactiveBackgroundColor"))
               .systemColor(),
           2));
}

TEST_P(BarPixels, EachCornerBitRoundsItsCorner) {
  struct Case {
    quint64 bit;
    QPointF corner;
  };
  // Bit 1 is top left, 2 top right, 4 bottom left and 8 bottom right. The points fall in the
  // outermost pixel of their corner at both ratios.
  const Case cases[] = {{1, QPointF(0.2, 0.2)},
                        {2, QPointF(199.6, 0.2)},
                        {4, QPointF(0.2, 29.6)},
                        {8, QPointF(199.6, 29.6)}};
  for (const Case& c : cases) {
    KvColorableBar bar(QRectF(0, 0, 200, 30));
    bar.setBarBackgroundColor(KvColor(0, 0, 0, 1));
    bar.setDrawCornerMask(c.bit);
    const QImage image = renderAtRatio(bar, ratio());
    // All four corners are checked for each bit, so a bit that rounds the wrong corner fails both
    // there and at its own.
    for (const Case& other : cases) {
      const int alpha = at(image, other.corner.x(), other.corner.y()).alpha();
      if (other.bit == c.bit) {
        // The arc of radius 3 grazes the corner pixel's inner corner: at most a trace of coverage.
        EXPECT_LT(alpha, 16) << c.bit;
      } else {
        EXPECT_EQ(alpha, 255) << c.bit << " at corner " << other.bit;
      }
    }
  }
}

TEST_P(BarPixels, LinesOnTheChosenEdges) {
  KvColorableBar bar(QRectF(0, 0, 200, 30));
  bar.setBarBackgroundColor(KvColor(0, 0, 0, 1));
  bar.setLineColor(KvColor(0, 1, 0, 1));
  bar.setLineAtTop(true);
  bar.setLineAtRightSide(true);
  const QImage image = renderAtRatio(bar, ratio());
  EXPECT_TRUE(near(at(image, 100, 0.2), Qt::green));
  EXPECT_TRUE(near(at(image, 100, 1.5), Qt::black)) << "one point only";
  EXPECT_TRUE(near(at(image, 199.6, 15), Qt::green));
  EXPECT_TRUE(near(at(image, 0.2, 15), Qt::black)) << "no left line";
  // The image above is a snapshot, so the new line needs another rendering to be seen.
  bar.setLineAtBottom(true);
  EXPECT_TRUE(near(at(renderAtRatio(bar, ratio()), 100, 29.6), Qt::green));
}

INSTANTIATE_TEST_SUITE_P(Ratios, BarPixels, ::testing::Values(1.0, 2.0));

TEST(ColorableBar, CornerFlagsAndTitle) {
  KvColorableBar bar(QRectF(0, 0, 200, 30));
  // The two bottom bits, 12 in all. The top flag adds 1 and 2 to make 15, and clearing it takes
  // away just those two, leaving the bottom corners as they were.
  bar.setDrawCornerMask(4 | 8);
  bar.setRoundCornersAtTop(true);
  EXPECT_EQ(bar.drawCornerMask(), 15u);
  bar.setRoundCornersAtTop(false);
  EXPECT_EQ(bar.drawCornerMask(), 12u);
  EXPECT_FALSE(bar.roundCornersAtTop());
  bar.setTitle(QStringLiteral("Accounts"));
  ASSERT_NE(bar.barTitleField(), nullptr);
  // In a bar of 200 by 30 this leaves 40 points at either side and 6 above and below.
  EXPECT_EQ(bar.barTitleField()->frame(), QRectF(40, 6, 120, 18));
  // Passing no title leaves the existing field and its text in place; it does not clear them.
  bar.setTitle(std::nullopt);
  EXPECT_EQ(bar.barTitleField()->text(), QStringLiteral("Accounts"));
}

// Five buttons in a bar 600 wide, which gives them 120 points each with nothing left over.
struct ContentBar {
  KvContentSelectionBottomBar bar{QRectF(0, 0, 600, 30)};
  QObject target;
  ContentBar() {
    for (const char* title : {"A", "B", "C", "D", "E"}) {
      bar.addButtonWithTitleSvg(QString::fromLatin1(title), nullptr, QStringLiteral("show:"),
                                &target, nullptr);
    }
  }
};

TEST(ContentBar, SlotsHiddenButtonsAndTheMoreButton) {
  ContentBar content;
  KvContentSelectionBottomBar& bar = content.bar;
  struct Case {
    double width;
    int shown;
    std::optional<QRectF> more;
  };
  // 600 is exactly 5 * 120. One point less leaves room for four slots, the last of which goes to
  // the more button: 599 / 4 rounded down is 149, so it starts at 3 * 149 = 447 and takes the
  // remaining 152. At 239 there is a single slot, which the more button fills. The step to 700
  // checks that the button goes away again.
  const Case cases[] = {
      {600, 5, std::nullopt},
      {599, 3, QRectF(447, 0, 152, 30)},
      {239, 0, QRectF(0, 0, 239, 30)},
      {700, 5, std::nullopt},
  };
  for (const Case& c : cases) {
    bar.setFrame(QRectF(0, 0, c.width, 30));
    // Lets any events queued by the resize run before the buttons are counted.
    QApplication::processEvents();
    int shown = 0;
    for (KvButton* button : bar.buttons()) shown += button->isHidden() ? 0 : 1;
    EXPECT_EQ(shown, c.shown) << c.width;
    if (c.more) {
      ASSERT_NE(bar.existingMoreButton(), nullptr) << c.width;
      EXPECT_EQ(bar.existingMoreButton()->frame(), *c.more) << c.width;
    } else {
      EXPECT_EQ(bar.existingMoreButton(), nullptr) << c.width;
    }
  }
  // 700 wide: five buttons centred.
  EXPECT_EQ(static_cast<KvView*>(bar.buttonsView())->frame(), QRectF(50, 1, 600, 29));
  // Measured inside the buttons view: 4 * 120 = 480. On the bar itself the button starts at 50 +
  // 480 = 530.
  EXPECT_EQ(bar.buttons()[4]->frame(), QRectF(480, 0, 120, 30));
}

TEST(ContentBar, MoreButtonLightsWhileTheSectionOnDisplayIsHidden) {
  ContentBar content;
  KvContentSelectionBottomBar& bar = content.bar;
  bar.setMoreButtonOnColor(KvColor(1, 0, 0, 1));
  bar.setMoreButtonOffColor(KvColor(0, 0, 1, 1));
  // A tag of 1 marks the section on display. It is set before the resize, whose layout hides D and
  // E and gives the more button its state.
  bar.buttons()[4]->setTag(1);
  bar.setFrame(QRectF(0, 0, 599, 30));
  ASSERT_NE(bar.existingMoreButton(), nullptr);
  EXPECT_EQ(bar.existingMoreButton()->tag(), 1);
  EXPECT_EQ(bar.existingMoreButton()->titleColor(), KvColor(1, 0, 0, 1));
  EXPECT_TRUE(bar.existingMoreButton()->svgData()) << "more_on.svg is a resource";
  bar.buttons()[4]->setTag(0);
  bar.buttons()[0]->setTag(1);
  // After the tag has moved to A, which is visible, the test asks for the refresh itself; the more
  // button then goes back to the off colour.
  bar.updateMoreButtonStatus();
  EXPECT_EQ(bar.existingMoreButton()->tag(), 0);
  EXPECT_EQ(bar.existingMoreButton()->titleColor(), KvColor(0, 0, 1, 1));
  // The menu lists the hidden buttons from the last to the first, with their actions.
  const std::unique_ptr<KvMenu> menu = bar.buildMoreBtnMenu();
  QStringList titles;
  for (QAction* action : menu->actions()) titles << action->text();
  EXPECT_EQ(titles, (QStringList{QStringLiteral("E"), QStringLiteral("D")}));
}

TEST(ContentBar, SetupModeShowsTheTitleInsteadOfTheButtons) {
  ContentBar content;
  KvContentSelectionBottomBar& bar = content.bar;
  // Setup mode swaps what the bar shows: the label covers the whole bar and the buttons view is
  // hidden. Leaving the mode makes the label accessor return null again, so a label pointer must
  // not be kept across the switch.
  bar.setIsSetupMode(true);
  ASSERT_NE(bar.setupDescLabel(), nullptr);
  EXPECT_EQ(bar.setupDescLabel()->frame(), QRectF(0, 0, 600, 30));
  EXPECT_TRUE(bar.buttonsView()->isHidden());
  bar.setIsSetupMode(false);
  EXPECT_EQ(bar.setupDescLabel(), nullptr);
  EXPECT_FALSE(bar.buttonsView()->isHidden());
}

}  // namespace
