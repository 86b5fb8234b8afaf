// Section, colour-mark, shadow and divider look-alike views: layout and pixels where the drawing
// formulas put them, at device pixel ratio 1 and 2.
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "KvColorMarkView.h"
#include "KvImageView.h"
#include "KvOsxSplitViewDividerSimulationView.h"
#include "KvSectionView.h"
#include "KvShadowView.h"
#include "ToolkitTestSupport.h"

namespace {

// A new QImage has undefined pixels; fill() sets all of them, so tests may compare any point.
QImage filledImage(int width, int height, const QColor& color) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

TEST(KvSectionViews, ImageIsReducedNeverEnlargedAndSitsThreeFromTheBottomLeft) {
  struct Case {
    QSize image;
    double height;
    QRectF frame;
  };
  // With row height H the image may be H − 6 high and twice that wide, so 24 by 48 for H = 30. The
  // first case divides 64 by 64 ÷ 24 and gets 24 by 24.
  const Case cases[] = {
      {{64, 64}, 30, QRectF(3, 3, 24, 24)},  // scaled down to the largest height
      {{200, 20}, 30, QRectF(3, 3, 48, 4)},  // width capped at 2 × (H − 6), floor(20 ÷ (200 ÷ 48))
      {{10, 12}, 30, QRectF(3, 3, 10, 12)},  // small: kept
      {{100, 48},
       30,
       QRectF(3, 3, 48, 23)},  // scale 2 gives 50 wide: capped, floor(48 ÷ (100 ÷ 48))
      {{99, 48}, 30, QRectF(3, 3, 48, 23)},  // 49.5 → floor 49, then capped
  };
  for (const Case& c : cases) {
    KvSectionView section(QRectF(0, 0, 300, c.height));
    section.setImage(filledImage(c.image.width(), c.image.height(), kBlue));
    ASSERT_NE(section.imageView(), nullptr);
    EXPECT_EQ(section.imageView()->frame(), c.frame) << c.image.width() << "x" << c.image.height();
    // Unflipped: 3 from the bottom edge is this far from the widget's top.
    EXPECT_EQ(section.imageView()->geometry().bottom() + 1, int(c.height - 3));
  }
  // A taller row lays the image out again (layout contract).
  KvSectionView section(QRectF(0, 0, 300, 30));
  // At height 30 this image is 24 points high. At height 40 the limit is 40 − 6 = 34, so a layout
  // kept from before would fail the check.
  section.setImage(filledImage(64, 64, kBlue));
  section.setFrameSize(QSizeF(300, 40));
  EXPECT_EQ(section.imageView()->frame(), QRectF(3, 3, 34, 34));
  EXPECT_EQ(section.autoresizingMask(), unsigned(kvp::ViewWidthSizable));
  // A section that was given no image reports a null image and no SVG data.
  KvSectionView empty(QRectF(0, 0, 100, 30));
  EXPECT_TRUE(empty.image().isNull());
  EXPECT_EQ(empty.svgData(), nullptr);
}

// The parameter is the device pixel ratio. Tests state positions in points and the helpers turn
// them into device pixels, so the same numbers serve for both ratios.
class DecorationPixels : public ::testing::TestWithParam<double> {
 protected:
  double ratio() const { return GetParam(); }
  // Cuts off fractions: at ratio 2 the point (12, 48) reads pixel (24, 96). x and y must lie
  // inside the view, or the pixel read is outside the image.
  QColor at(const QImage& image, double x, double y) const {
    return image.pixelColor(int(x * ratio()), int(y * ratio()));
  }
  // The device columns in [from, to) points of the row at y that are near the colour.
  std::vector<int> columnsNear(const QImage& image, double y, const QColor& color) const {
    // Columns are collected from left to right, so front() is the leftmost hit and back() the
    // rightmost. The result is empty if nothing matches; callers must check that before using
    // either.
    std::vector<int> columns;
    for (int x = 0; x < image.width(); ++x) {
      if (near(image.pixelColor(x, int(y * ratio())), color, 90)) columns.push_back(x);
    }
    return columns;
  }
};

TEST_P(DecorationPixels, SectionViewDrawsBackgroundEdgeLinesAndThemeDefaults) {
  // No colour is set yet, so the first image shows what the view takes from the theme.
  KvSectionView section(QRectF(0, 0, 200, 30));
  const QImage themed = renderAtRatio(section, ratio());
  EXPECT_TRUE(near(at(themed, 100, 15),
                   KvColor::kavaroOrganizerBackgroundColor().shadow2WithLevel(0.025).systemColor(),
                   2));
  EXPECT_TRUE(near(at(themed, 100, 0), KvColor::kavaroOrganizerBorderColor().systemColor(), 2));
  section.setBackgroundColor(KvColor(1, 1, 1, 1));
  section.setBorderColor(KvColor(1, 0, 0, 1));
  const QImage image = renderAtRatio(section, ratio());
  // Device rows in one point. At ratio 2 rows 0 and 1 must be red and row 2 white, so the line is
  // one point thick and no more; the bottom edge is checked the same way from below.
  const int r = int(ratio());
  for (int row = 0; row < r; ++row) {
    EXPECT_TRUE(near(image.pixelColor(100, row), kRed)) << row;                       // top edge
    EXPECT_TRUE(near(image.pixelColor(100, image.height() - 1 - row), kRed)) << row;  // bottom edge
  }
  EXPECT_TRUE(near(image.pixelColor(100, r), Qt::white));
  EXPECT_TRUE(near(image.pixelColor(100, image.height() - 1 - r), Qt::white));
}

TEST_P(DecorationPixels, SectionViewPlacesTitleAfterTheImageAndCountAtTheRight) {
  KvSectionView section(QRectF(0, 0, 240, 30));
  // White background and border leave the coloured texts as the sole source of red and blue, so
  // one row of pixels is enough to find each text.
  section.setBackgroundColor(KvColor(1, 1, 1, 1));
  section.setBorderColor(KvColor(1, 1, 1, 1));
  section.setTitleColor(KvColor(1, 0, 0, 1));
  section.setCountColor(KvColor(0, 0, 1, 1));
  section.setDetailText(QStringLiteral("HH"));
  section.setCountText(QStringLiteral("88"));
  const QImage plain = renderAtRatio(section, ratio());
  const std::vector<int> title = columnsNear(plain, 15, kRed);
  ASSERT_FALSE(title.empty());
  EXPECT_GE(title.front(), int(3 * ratio()));  // x = round(0 + 0 + 3), plus the glyph's bearing
  EXPECT_LE(title.front(), int(6 * ratio()));
  const std::vector<int> count = columnsNear(plain, 15, kBlue);
  ASSERT_FALSE(count.empty());
  EXPECT_LT(count.back(), int(237 * ratio()));  // ends 3 points from the right edge
  // The right end is 240 − 3 = 237 points. The 4 points of play allow for the space beside the
  // last glyph; at ratio 2 the last column must lie from 466 to 473.
  EXPECT_GE(count.back(), int(233 * ratio()));
  // With a 24-point image the title moves by the image's width + 6.
  section.setImage(filledImage(64, 64, kGreen));
  const QImage withImage = renderAtRatio(section, ratio());
  const std::vector<int> moved = columnsNear(withImage, 15, kRed);
  ASSERT_FALSE(moved.empty());
  // The image is drawn 24 points wide, so the title moves by 24 + 6 = 30 points, which is 60
  // columns at ratio 2. Taking the difference of two first columns cancels the bearing of the
  // glyph.
  EXPECT_EQ(moved.front() - title.front(), int(30 * ratio()));
  // The image covers 3 to 27 points both ways, so (15, 15) is its middle.
  EXPECT_TRUE(near(at(withImage, 15, 15), kGreen));
}

TEST_P(DecorationPixels, SectionViewFallsBackToTheShortTitleOnlyWhenOneExists) {
  // Views made here differ in their texts alone, so equal images mean that the same title was
  // drawn.
  const auto render = [this](const QString& detail, const QString& shortDetail) {
    KvSectionView section(QRectF(0, 0, 120, 30));
    section.setBackgroundColor(KvColor(1, 1, 1, 1));
    section.setTitleColor(KvColor(1, 0, 0, 1));
    section.setDetailText(detail);
    section.setShortDetailText(shortDetail);
    return renderAtRatio(section, ratio());
  };
  const QString longTitle = QStringLiteral("A title far too long for a row this narrow");
  const QImage shortOnly = render(QStringLiteral("Short"), QString());
  // The long title does not fit into 120 points, so the result must match a view whose normal
  // title is "Short", pixel for pixel.
  EXPECT_EQ(render(longTitle, QStringLiteral("Short")), shortOnly);
  EXPECT_NE(render(longTitle, QString()), shortOnly);  // no short text: the long one anyway
  // The normal title fits, so giving a short one must change nothing.
  EXPECT_EQ(render(QStringLiteral("Fits"), QStringLiteral("Short")),
            render(QStringLiteral("Fits"), QString()));
}

TEST_P(DecorationPixels, ColourMarkPaintsOnlyInsideItsMask) {
  // The same points are tested for both drawing directions, so the mask has to cover the same area
  // either way.
  for (bool flipped : {true, false}) {
    KvColorMarkView mark(QRectF(0, 0, 24, 96));
    mark.setDrawFlipped(flipped);
    mark.setColor(KvColor(0, 0, 1, 1));
    const QImage image = renderAtRatio(mark, ratio());
    EXPECT_FALSE(mark.maskImage().isNull());
    EXPECT_TRUE(near(at(image, 12, 48), kBlue)) << flipped;  // the bar's middle
    EXPECT_TRUE(near(at(image, 12, 10), kBlue)) << flipped;
    // No background colour is set here, so anything outside the mask has to stay fully
    // transparent.
    EXPECT_EQ(at(image, 1, 48).alpha(), 0) << flipped;   // left of the bar
    EXPECT_EQ(at(image, 22, 48).alpha(), 0) << flipped;  // right of it
    EXPECT_EQ(at(image, 12, 1).alpha(), 0) << flipped;   // above its round end
    EXPECT_EQ(at(image, 1, 1).alpha(), 0) << flipped;
  }
  // Without a colour the mark is red; switched off only the background is drawn.
  KvColorMarkView mark(QRectF(0, 0, 24, 96));
  mark.setBackgroundColor(KvColor(0, 1, 0, 1));
  // The view has a green background but no mark colour; red in the middle can come only from the
  // default.
  EXPECT_TRUE(near(at(renderAtRatio(mark, ratio()), 12, 48), kRed));
  EXPECT_EQ(mark.color(), KvColor::redColor());
  mark.setDrawMark(false);
  EXPECT_TRUE(mark.maskImage().isNull());
  // With the mark off, the centre and the corner are both green: the background fills the area
  // where the bar was.
  const QImage off = renderAtRatio(mark, ratio());
  EXPECT_TRUE(near(at(off, 12, 48), kGreen));
  EXPECT_TRUE(near(at(off, 1, 1), kGreen));
}

TEST_P(DecorationPixels, ShadowFadesFromTheTopOrFromTheLeft) {
  const QColor shadow = KvColor::kavaroShadowColor().systemColor();
  // The fade runs along the 40-point side. Near the start the opacity matches the theme's shadow
  // colour, then it falls and ends close to zero.
  KvShadowView top(QRectF(0, 0, 20, 40));
  const QImage down = renderAtRatio(top, ratio());
  EXPECT_NEAR(at(down, 10, 0).alpha(), shadow.alpha(), 8);
  EXPECT_GT(at(down, 10, 10).alpha(), at(down, 10, 30).alpha());
  // 39.5 reads the last device row at both ratios: row 39 of 40 at ratio 1 and row 79 of 80 at
  // ratio 2.
  EXPECT_LE(at(down, 10, 39.5).alpha(), 8);
  EXPECT_EQ(at(down, 0, 5).alpha(), at(down, 19, 5).alpha());  // the same across the width
  // Width and height change places, so the checks below are the ones above with x and y swapped.
  KvShadowView left(QRectF(0, 0, 40, 20));
  left.setIsLeftShadow(true);
  const QImage right = renderAtRatio(left, ratio());
  EXPECT_NEAR(at(right, 0, 10).alpha(), shadow.alpha(), 8);
  EXPECT_GT(at(right, 10, 10).alpha(), at(right, 30, 10).alpha());
  EXPECT_LE(at(right, 39.5, 10).alpha(), 8);
  EXPECT_EQ(at(right, 5, 0).alpha(), at(right, 5, 19).alpha());
}

TEST_P(DecorationPixels, DividerLookAlikeBlendsFromTheTopEdgeToFortyPointsDown) {
  const QColor border = KvColor::kavaroWinTitleBarBorderColor().systemColor();
  const QColor top = KvColor::kavaroWinTitleBarBackgroundColor2().systemColor();
  // The view is 60 points high so that 20 points remain below the end of the blend, where the
  // border colour has to go on unchanged.
  KvOsxSplitViewDividerSimulationView divider(QRectF(0, 0, 10, 60));
  EXPECT_TRUE(divider.isFlipped());
  EXPECT_FALSE(divider.mouseDownCanMoveWindow());
  const QImage image = renderAtRatio(divider, ratio());
  EXPECT_TRUE(near(at(image, 5, 0), top, 4));
  EXPECT_TRUE(near(at(image, 5, 40), border, 4));
  EXPECT_TRUE(near(at(image, 5, 59), border, 2));  // continued beyond the start point
  // Halfway along the 40 points, so each channel should be close to the mean of the two end
  // colours.
  const QColor middle = at(image, 5, 20);
  EXPECT_NEAR(middle.red(), (border.red() + top.red()) / 2, 6);
  EXPECT_NEAR(middle.green(), (border.green() + top.green()) / 2, 6);
}

// Runs each of the parameterised tests twice, at one and at two device pixels per point.
INSTANTIATE_TEST_SUITE_P(Ratios, DecorationPixels, ::testing::Values(1.0, 2.0));

}  // namespace
