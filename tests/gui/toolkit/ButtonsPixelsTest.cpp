// The buttons' pixels where their drawing formulas put them, at device pixel ratio 1 and 2.
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "KvAccountRepresentationButton.h"
#include "KvButton.h"
#include "KvCheckbox.h"
#include "KvColorChooserButton.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvImageView.h"
#include "KvSegmentedControl.h"
#include "KvSortButton.h"
#include "ShapeLayer.h"
#include "ToolkitTestSupport.h"

namespace {

QColor rgb(const KvColor& c) { return c.systemColor(); }

// Source-over of a colour with alpha onto an opaque one, as the screen composites it.
QColor over(const QColor& top, const QColor& bottom) {
  const double a = top.alphaF();
  return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                          float(top.greenF() * a + bottom.greenF() * (1 - a)),
                          float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// Renders onto an opaque background, so translucent drawing shows as the screen would show it.
QImage renderOver(QWidget& widget, double ratio, const QColor& background) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(background);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

class ButtonPixels : public ::testing::TestWithParam<double> {
 protected:
  double ratio() const { return GetParam(); }
  QColor at(const QImage& image, double x, double y) const {
    return image.pixelColor(int(x * ratio()), int(y * ratio()));
  }
  // Whether some pixel of the rectangle (in points) satisfies the test.
  bool any(const QImage& image, const QRectF& r,
           const std::function<bool(const QColor&)>& test) const {
    for (int y = int(r.top() * ratio()); y < int(r.bottom() * ratio()); ++y) {
      for (int x = int(r.left() * ratio()); x < int(r.right() * ratio()); ++x) {
        if (x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
            test(image.pixelColor(x, y)))
          return true;
      }
    }
    return false;
  }
};

TEST_P(ButtonPixels, StandardLookFillsInsideARoundedOutlineAndTheDefaultButtonTakesItsColour) {
  KvButton button(QRectF(0, 0, 80, 24));
  const QImage image = renderAtRatio(button, ratio());
  EXPECT_TRUE(near(at(image, 40, 12), rgb(KvColor::kavaroButtonBackgroundColor())));
  // The outline at 0.5 with width 1 covers the first point: one device column at ratio 1, two at 2.
  EXPECT_TRUE(
      near(image.pixelColor(0, int(12 * ratio())), rgb(KvColor::kavaroButtonBorderColor()), 12))
      << image.pixelColor(0, int(12 * ratio())).name().toStdString();
  EXPECT_TRUE(near(image.pixelColor(int(ratio()) - 1, int(12 * ratio())),
                   rgb(KvColor::kavaroButtonBorderColor()), 12));
  // Outside the radius-3 arc the corner stays untouched.
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);

  button.setKeyEquivalent(QStringLiteral("\r"));
  EXPECT_TRUE(near(at(renderAtRatio(button, ratio()), 40, 12),
                   rgb(KvColor::kavaroButtonDefaultButtonBackgroundColor())));
  // A caller's own background wins over the default button's colour.
  button.setBackgroundButtonColor(KvColor(0.9, 0.2, 0.1, 1));
  EXPECT_TRUE(near(at(renderAtRatio(button, ratio()), 40, 12), QColor::fromRgbF(0.9f, 0.2f, 0.1f)));
}

TEST_P(ButtonPixels, PressedDarkensAndDisabledMixesWithGreyAtAThird) {
  KvButton button(QRectF(0, 0, 80, 24));
  const KvColor background = KvColor::kavaroButtonBackgroundColor();
  button.setDown(true);
  EXPECT_TRUE(
      near(at(renderAtRatio(button, ratio()), 40, 12), rgb(background.shadow2WithLevel(0.2))));
  button.setDown(false);
  button.setEnabled(false);
  const QColor behind(20, 120, 40);
  const QColor expected =
      over(rgb(background.avgColorWithColor(KvColor::grayColor()).colorWithNewAlpha(0.3)), behind);
  const QColor seen = at(renderOver(button, ratio(), behind), 40, 12);
  EXPECT_TRUE(near(seen, expected, 3))
      << seen.name().toStdString() << " " << expected.name().toStdString();
}

TEST_P(ButtonPixels, HighlightsByStyle) {
  const KvColor highlight(0.1, 0.6, 0.2, 1);
  struct Case {
    const char* what;
    int style;
    int roundedBorder;
    QPointF inside;
    std::optional<QPointF> untouched;
  };
  const Case cases[] = {
      {"image style rounded both sides: two points in", 5, 3, QPointF(3, 12), QPointF(1, 12)},
      {"normal style: the full bounds", 1, 3, QPointF(0.2, 12), std::nullopt},
      {"image style without rounding: the full bounds", 5, 0, QPointF(0.2, 12), std::nullopt},
  };
  for (const Case& c : cases) {
    KvButton button(QRectF(0, 0, 80, 24));
    button.setButtonStyle(c.style);
    button.setRoundedBorder(c.roundedBorder);
    button.setHighlightColor(highlight);
    button.setIsSelected(true);
    const QImage image = renderAtRatio(button, ratio());
    EXPECT_TRUE(near(at(image, c.inside.x(), c.inside.y()), rgb(highlight))) << c.what;
    if (c.untouched) {
      EXPECT_EQ(at(image, c.untouched->x(), c.untouched->y()).alpha(), 0) << c.what;
    }
  }
  // The first pressed look without a colour keeps the function-bar highlight for good.
  KvButton normal(QRectF(0, 0, 80, 24));
  normal.setButtonStyle(1);
  normal.setDown(true);
  EXPECT_TRUE(near(at(renderAtRatio(normal, ratio()), 40, 12),
                   rgb(KvColor::kavaroFuncionBarButtonHighlightColor())));
  ASSERT_TRUE(normal.highlightColor());
  EXPECT_EQ(*normal.highlightColor(), KvColor::kavaroFuncionBarButtonHighlightColor());
  // A selected segment without a highlight colour: its background darkened by 0.3.
  KvButton segment(QRectF(0, 0, 80, 24));
  segment.setButtonStyle(2);
  segment.setIsSelected(true);
  EXPECT_TRUE(near(at(renderAtRatio(segment, ratio()), 40, 12),
                   rgb(KvColor::kavaroButtonBackgroundColor().shadowWithLevel(0.3))));
  // Control type 2 draws a segment like the normal style: nothing while idle.
  KvButton plain(QRectF(0, 0, 80, 24));
  plain.setButtonStyle(2);
  plain.setControlType(2);
  EXPECT_EQ(at(renderAtRatio(plain, ratio()), 40, 12).alpha(), 0);
}

TEST_P(ButtonPixels, CameraGradientAndWizardGlow) {
  KvButton camera(QRectF(0, 0, 80, 100));
  camera.setButtonStyle(3);
  camera.setRoundedBorder(0);  // no outline to stroke
  camera.setBackgroundButtonColor(KvColor(0.8, 0.6, 0.4, 1));
  camera.setIsSelected(true);
  const QColor seen = at(renderAtRatio(camera, ratio()), 40, 38);
  EXPECT_TRUE(near(seen, rgb(KvColor(0.8, 0.6, 0.4, 1).shadowWithLevel(0.10)), 3))
      << seen.name().toStdString();

  KvButton wizard(QRectF(0, 0, 80, 60));
  wizard.setButtonStyle(4);
  wizard.setIsSelected(true);
  EXPECT_TRUE(
      near(at(renderAtRatio(wizard, ratio()), 40, 30), QColor::fromRgbF(0.9f, 0.9f, 0.9f), 2));
}

TEST_P(ButtonPixels, WizardAndContentBarTitleBandsOnlyOnTallButtons) {
  for (int style : {4, 6}) {
    for (double height : {60.0, 40.0}) {
      KvButton button(QRectF(0, 0, 120, height));
      button.setButtonStyle(style);
      button.setText(QStringLiteral("MWMWMW"));
      button.setTitleColor(KvColor(0, 0, 0, 1));
      const QImage image = renderAtRatio(button, ratio());
      const bool inked =
          any(image, QRectF(0, 0, 120, height), [](const QColor& c) { return c.alpha() > 128; });
      EXPECT_EQ(inked, height > 45) << style << " " << height;
      if (height > 45) {
        // The title lies in the bottom band, none of it above.
        EXPECT_FALSE(any(image, QRectF(0, 0, 120, 28), [](const QColor& c) {
          return c.alpha() > 0;
        })) << style;
      }
    }
  }
}

TEST_P(ButtonPixels, CheckboxBoxAndTick) {
  KvCheckbox box(QRectF(0, 0, 60, 20));
  box.setClockTime(0);
  // The box sits at the left edge, centred: (0, 3, 14, 14).
  EXPECT_TRUE(near(at(renderAtRatio(box, ratio()), 7, 10), Qt::white));
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(7, 10));
  ASSERT_EQ(box.checkboxState(), 1);
  const QColor during = at(renderAtRatio(box, ratio()), 3, 6);
  EXPECT_GT(during.red(), 200) << "the old white box still covers the new one when the fade starts";
  box.setClockTime(0.3);
  const QImage on = renderAtRatio(box, ratio());
  EXPECT_TRUE(near(at(on, 3, 6), QColor(59, 153, 252), 3)) << at(on, 3, 6).name().toStdString();
  // The tick's corner at (0.45 w, 0.75 h) of the box, white.
  const QColor tick = on.pixelColor(int(std::floor(0.45 * 14 * ratio())),
                                    int(std::floor((3 + 0.75 * 14) * ratio())));
  EXPECT_GT(tick.red(), 150) << tick.name().toStdString();

  KvCheckbox flat(QRectF(0, 0, 60, 20));
  flat.setCheckboxStyle(2);
  flat.setIsON(true);
  const QImage flatOn = renderAtRatio(flat, ratio());
  // The long stroke goes past the box's upper right corner (14, 3).
  const QColor beyond = at(flatOn, 14.6, 2.5);
  EXPECT_GT(beyond.alpha(), 100) << beyond.name(QColor::HexArgb).toStdString();
  EXPECT_LT(beyond.red(), 100);
  EXPECT_EQ(at(flatOn, 16, 12).alpha(), 0);
}

TEST_P(ButtonPixels, SegmentSeparatorsFallIntoTheGaps) {
  KvSegmentedControl control(QRectF(0, 0, 102, 24));
  for (const char* title : {"A", "B", "C"}) {
    control.addButtonWithTitleSvg(QString::fromLatin1(title), nullptr, QString(), nullptr, nullptr);
  }
  control.setBorderColor(KvColor(1, 0, 0, 1));
  control.setButtonsBackgroundColor(KvColor(0, 0, 1, 1));
  const QImage image = renderAtRatio(control, ratio());
  for (double gap : {34.0, 68.0}) {
    EXPECT_TRUE(near(at(image, gap + 0.25, 12), Qt::red)) << gap;
    EXPECT_TRUE(near(at(image, gap - 0.5, 12), Qt::blue)) << gap;
    EXPECT_TRUE(near(at(image, gap + 1.5, 12), Qt::blue)) << gap;
  }
  EXPECT_TRUE(near(at(image, 0.25, 12), Qt::red));  // the outline
}

TEST_P(ButtonPixels, SortArrowPointsTheWayOfTheDirection) {
  KvSortButton sort(QRectF(0, 0, 200, 24));
  const auto inked = [](const QColor& c) { return c.alpha() > 100; };
  // The triangle: left 6, top round((24 − 10) / 2) = 7, 10 × 10.
  struct Case {
    bool ascending;
    double apexRow, baseRow;
  };
  for (const Case& c : {Case{true, 8.5, 16.5}, Case{false, 15.5, 7.5}}) {
    sort.setSortAscending(c.ascending);
    const QImage image = renderAtRatio(sort, ratio());
    EXPECT_TRUE(inked(at(image, 11, c.apexRow))) << c.ascending;
    EXPECT_FALSE(inked(at(image, 7, c.apexRow))) << c.ascending;
    EXPECT_TRUE(inked(at(image, 7, c.baseRow))) << c.ascending;
    EXPECT_TRUE(inked(at(image, 15, c.baseRow))) << c.ascending;
    EXPECT_FALSE(inked(at(image, 3, c.baseRow))) << c.ascending;
  }
}

TEST_P(ButtonPixels, ColourChooserContrasts) {
  struct Case {
    KvColor color;
    QColor outline;
    QColor caption;
  };
  const Case cases[] = {
      {KvColor(1, 0, 0, 1), QColor::fromRgbF(0.5f, 0, 0), Qt::white},
      {KvColor(0, 0, 0, 1), QColor::fromRgbF(0.5f, 0.5f, 0.5f), Qt::white},
      {KvColor(1, 1, 1, 1), QColor::fromRgbF(0.5f, 0.5f, 0.5f), Qt::black},
  };
  for (const Case& c : cases) {
    KvColorChooserButton chooser(QRectF(0, 0, 140, 30));
    chooser.setButtonText(QStringLiteral("Change"));
    chooser.setColor(c.color);
    const QImage image = renderAtRatio(chooser, ratio());
    EXPECT_TRUE(near(at(image, 4, 15), rgb(c.color))) << c.color.description().toStdString();
    EXPECT_TRUE(near(at(image, 1.25, 15), c.outline, 3))
        << at(image, 1.25, 15).name().toStdString();
    EXPECT_TRUE(any(image, QRectF(10, 4, 120, 22), [&](const QColor& p) {
      return near(p, c.caption, 16);
    })) << c.color.description().toStdString();
  }
}

// A narrow swatch (the contact pane's in a small window) takes a caption size at which no word
// is wider than the text area. The caption is drawn clipped to that area: a word wider than it
// would be cut at the area's sides, leaving ink in the area's outermost columns.
TEST_P(ButtonPixels, ColourChooserCaptionStaysInsideANarrowSwatch) {
  // The contact pane's swatch in a small window, and swatches narrower than a word of the caption
  // at the sizes whose lines fit their height.
  const QSizeF sizes[] = {{70, 46}, {90, 46}, {140, 46}, {60, 80}, {50, 120}};
  for (const QSizeF& size : sizes) {
    const double width = size.width(), height = size.height();
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    KvColorChooserButton chooser(QRectF(QPointF(0, 0), size));
    chooser.setButtonText(QStringLiteral("Change colour"));
    chooser.setColor(KvColor(1, 1, 1, 1));
    const QImage image = renderAtRatio(chooser, ratio());
    const auto ink = [](const QColor& p) { return std::max({p.red(), p.green(), p.blue()}) < 96; };
    EXPECT_TRUE(any(image, QRectF(10, 4, width - 20, height - 8), ink)) << "the caption shows";
    EXPECT_FALSE(any(image, QRectF(10, 4, 1, height - 8), ink)) << "cut at the left";
    EXPECT_FALSE(any(image, QRectF(width - 11, 4, 1, height - 8), ink)) << "cut at the right";
  }
}

TEST_P(ButtonPixels, AccountCardShowsTheCheckMarkOnlyWhileActive) {
  KvAccountRepresentationButton card(QRectF(0, 0, 220, 50));
  auto account = std::make_shared<KvHBCIUPDAccountObject>();
  account->account_name = QStringLiteral("Giro");
  account->accountID = QStringLiteral("1234567");
  card.setAccountObj(account);
  ASSERT_TRUE(card.checkmarkView()->svgData()) << "the check mark's picture is a resource";
  const QColor positive = rgb(KvColor::kavaroPositiveColor());
  const QRectF mark = card.checkmarkView()->frame();
  const auto green = [&](const QColor& c) { return near(c, positive, 24); };
  EXPECT_TRUE(any(renderAtRatio(card, ratio()), mark, green));
  card.setActive(false);
  EXPECT_FALSE(any(renderAtRatio(card, ratio()), mark, green));
  // The card takes the theme's button background (white in the standard theme).
  EXPECT_TRUE(
      near(at(renderAtRatio(card, ratio()), 215, 45), rgb(KvColor::kavaroButtonBackgroundColor())));
  // The circle's grey outline at its left edge, (6, 15, 20, 20).
  EXPECT_TRUE(near(at(renderAtRatio(card, ratio()), 6.6, 25), rgb(KvColor::lightGrayColor()), 40));
}

INSTANTIATE_TEST_SUITE_P(Ratios, ButtonPixels, ::testing::Values(1.0, 2.0));

}  // namespace
