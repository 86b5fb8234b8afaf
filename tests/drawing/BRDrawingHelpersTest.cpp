/*
 * Pins down the exact results of the colour, font, geometry, context, path and gradient helpers,
 * including their answers to malformed or degenerate input. Most checks pass literal values to
 * static helpers and compare what comes back. The context test also depends on a shared stack of
 * graphics contexts, so each begin there is paired with a release and the depth is compared at the
 * end. The last test paints into a small image and reads single pixels back.
 */
#include "BRDrawing_CGContextCreationHelper.h"
#include "BRDrawing_CGContextDrawingHelper.h"
#include "BRDrawing_CGContextPathHelper.h"
#include "BRDrawing_ColorsHelper.h"
#include "BRDrawing_FontsHelper.h"
#include "BRDrawing_GeometryHelper.h"
#include "BitmapContext.h"
#include "GraphicsContext.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using Colors = BRDrawing_ColorsHelper;
using Geometry = BRDrawing_GeometryHelper;
using Gradients = BRDrawing_CGContextDrawingHelper;

namespace {
// The validity check comes first because an invalid QColor reads as opaque black and could pass
// for a real one. ASSERT leaves only this function, so the calling test goes on. The tolerance
// absorbs the rounding of QColor's 16-bit channels.
void expectColor(const QColor& c, double r, double g, double b, double a) {
  ASSERT_TRUE(c.isValid());
  EXPECT_NEAR(c.redF(), r, 1e-4);
  EXPECT_NEAR(c.greenF(), g, 1e-4);
  EXPECT_NEAR(c.blueF(), b, 1e-4);
  EXPECT_NEAR(c.alphaF(), a, 1e-4);
}
}  // namespace

TEST(BRDrawingColorsTest, TextForms) {
  expectColor(Colors::plattformColorFromString(QStringLiteral("1;0;0")), 1, 0, 0, 1);
  expectColor(Colors::plattformColorFromString(QStringLiteral("1;0;0;0.5")), 1, 0, 0, 0.5);
  expectColor(Colors::plattformColorFromString(QStringLiteral(" 0.25;x;1")), 0.25, 0, 1,
              1);  // no number reads 0
  // Two parts are too few here: this form needs three or four.
  EXPECT_FALSE(Colors::plattformColorFromString(QStringLiteral("1;0")).isValid());
  // Alpha is left out when it is 1. At 0.999 it is written as a fourth part, hence the three
  // semicolons below.
  EXPECT_EQ(Colors::stringFromPlattformColor(QColor::fromRgbF(1, 0, 0, 1)),
            QStringLiteral("1.000000;0.000000;0.000000"));
  EXPECT_EQ(
      Colors::stringFromPlattformColor(QColor::fromRgbF(1, 0, 0, 0.999f)).count(QLatin1Char(';')),
      3);
  // The hash is optional, and each digit of the short form is doubled: a becomes aa.
  for (const char* hex : {"#abc", "abc", "#aabbcc"})
    EXPECT_EQ(Colors::plattformColorFromHexString(QString::fromLatin1(hex)),
              QColor(0xaa, 0xbb, 0xcc))
        << hex;
  for (const char* bad : {"#abcd", "", "#zz0000"})
    EXPECT_FALSE(Colors::plattformColorFromHexString(QString::fromLatin1(bad)).isValid()) << bad;
  // Reading stops at the first character that isn't a hex digit, so only 12 counts and lands in
  // the lowest byte, blue. "#zz0000" above has no leading digit at all and is refused.
  EXPECT_EQ(Colors::plattformColorFromHexString(QStringLiteral("12zz34")), QColor(0, 0, 0x12));
  EXPECT_EQ(Colors::hexStringFromPlattformColor(QColor::fromRgbF(1, 0, 0)),
            QStringLiteral("#FF0000"));
  // 0.5 * 255 = 127.5 is cut to 127, which is 7F, not rounded up to 80.
  EXPECT_EQ(Colors::hexStringFromPlattformColor(QColor::fromRgbF(0.5, 0.5, 0.5)),
            QStringLiteral("#7F7F7F"));
  // The colour channels run to 255, while alpha is already a fraction.
  expectColor(Colors::plattformColorFromCSSRGBAString(QStringLiteral("rgba(255, 128, 0, 0.5)")), 1,
              128 / 255.0, 0, 0.5);
  EXPECT_FALSE(Colors::plattformColorFromCSSRGBAString(QStringLiteral("rgb(1,2,3)")).isValid());
  EXPECT_EQ(Colors::CSSRGBAStringFromPlattformColor(QColor(Qt::red)),
            QStringLiteral("rgba(255,0,0,1.000000)"));
  // Two numbers mean grey and alpha. Three are refused here, unlike in plattformColorFromString,
  // and the text written back keeps alpha even when it is 1.
  expectColor(Colors::createCGColorRefFromString(QStringLiteral("0.5;1")), 0.5, 0.5, 0.5, 1);
  EXPECT_FALSE(Colors::createCGColorRefFromString(QStringLiteral("1;2;3")).isValid());
  EXPECT_EQ(Colors::stringFromCGColorRef(QColor(Qt::red)),
            QStringLiteral("1.000000;0.000000;0.000000;1.000000"));
}

TEST(BRDrawingColorsTest, PreferencesAndDistinctColours) {
  // Alpha 0.75 must survive the round trip through the preferences; a name that was never stored
  // gives an invalid colour.
  Colors::setPlattformColorForNameInPreferences(QColor::fromRgbF(0.25, 0.5, 1, 0.75),
                                                QStringLiteral("TestColor"));
  expectColor(Colors::plattformColorForNameFromPreferences(QStringLiteral("TestColor")), 0.25, 0.5,
              1, 0.75);
  EXPECT_FALSE(Colors::plattformColorForNameFromPreferences(QStringLiteral("Missing")).isValid());
  EXPECT_TRUE(Colors::generateRandomPlattformColors(0).isEmpty());
  const auto one = Colors::generateRandomPlattformColors(1);
  ASSERT_EQ(one.size(), 1);
  expectColor(one[0], 1, 0, 0, 1);
  const auto many = Colors::generateRandomPlattformColors(150);
  ASSERT_EQ(many.size(), 150);
  int bright = 0, dimmer = 0;
  // Only the brightness is counted, not hue or order: of 150 colours, 100 have full value and the
  // other 50 have 0.75.
  for (const QColor& c : many) {
    if (std::fabs(c.valueF() - 1.0) < 1e-3) ++bright;
    if (std::fabs(c.valueF() - 0.75) < 1e-3) ++dimmer;
  }
  EXPECT_EQ(bright, 100);
  EXPECT_EQ(dimmer, 50);
}

TEST(BRDrawingFontsTest, FontTexts) {
  const auto font = BRDrawing_FontsHelper::plattformFontFromString(QStringLiteral("Helvetica;12"));
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(BRDrawing_FontsHelper::nameOfPlattformFont(*font), QStringLiteral("Helvetica"));
  EXPECT_EQ(BRDrawing_FontsHelper::sizeOfPlattformFont(*font), 12);
  EXPECT_EQ(BRDrawing_FontsHelper::stringFromPlattformFont(*font),
            QStringLiteral("Helvetica;12.000000"));
  // A text without a size and a face that doesn't exist both give no font, rather than a default
  // or a substitute.
  EXPECT_FALSE(
      BRDrawing_FontsHelper::plattformFontFromString(QStringLiteral("Helvetica")).has_value());
  EXPECT_FALSE(
      BRDrawing_FontsHelper::plattformFontFromString(QStringLiteral("NoSuchFace;12")).has_value());
  EXPECT_EQ(BRDrawing_FontsHelper::convertPlattformFontToBold(*font).weight(), QFont::Bold);
}

TEST(BRDrawingGeometryTest, AnglesDistancesAndIntersections) {
  // Angles are measured from the positive x axis and are negative for negative y. The zero vector
  // has no direction and answers pi, where plain atan2(0, 0) would give 0.
  const std::pair<QPointF, double> angles[] = {{{0, 1}, M_PI / 2},
                                               {{-1, 0}, M_PI},
                                               {{1, -1}, -M_PI / 4},
                                               {{-1, -1}, -3 * M_PI / 4},
                                               {{0, 0}, M_PI}};
  for (const auto& [v, a] : angles) EXPECT_NEAR(Geometry::angleOfRay(v), a, 1e-5);
  // The perpendicular from (5, 5) meets the line at (5, 0), inside the segment, so the distance is
  // 5.
  EXPECT_FLOAT_EQ(Geometry::distanceOfPointToLineOriginAbsoluteDestination({5, 5}, {0, 0}, {10, 0}),
                  5);
  // Here the segment ends at x = 2, before the foot of the perpendicular, so the distance to that
  // end counts: the root of 9 + 25, about 5.83.
  EXPECT_FLOAT_EQ(Geometry::distanceOfPointToLineOriginAbsoluteDestination({5, 5}, {0, 0}, {2, 0}),
                  Geometry::distanceOfPointToPoint({5, 5}, {2, 0}));
  // A segment without length answers FLT_MAX, so it can't win a search for the nearest line.
  EXPECT_EQ(Geometry::distanceOfPointToLineOriginAbsoluteDestination({5, 5}, {3, 3}, {3, 3}),
            FLT_MAX);
  EXPECT_EQ(Geometry::intersectLineStartPointEndPointWithLineStartPointEndPoint({0, 0}, {2, 2},
                                                                                {0, 2}, {2, 0}),
            QPointF(1, 1));
  // Touching at a shared end point counts as an intersection; the parallel lines below answer (0,
  // 0).
  EXPECT_EQ(Geometry::intersectLineStartPointEndPointWithLineStartPointEndPoint({0, 0}, {1, 1},
                                                                                {1, 1}, {2, 0}),
            QPointF(1, 1));
  EXPECT_EQ(Geometry::intersectLineStartPointEndPointWithLineStartPointEndPoint({0, 0}, {1, 0},
                                                                                {0, 1}, {1, 1}),
            QPointF(0, 0));
  EXPECT_EQ(Geometry::nearestPointInArrayFromPoint({}, {1, 1}), QPointF(0, 0));
  // (1, 2) and (2, 1) are equally far from the origin, and the earlier one wins.
  EXPECT_EQ(Geometry::nearestPointInArrayFromPoint({{5, 5}, {1, 2}, {2, 1}}, {0, 0}),
            QPointF(1, 2));
  EXPECT_EQ(Geometry::normalize({0, 0}), QPointF(0, 0));
  EXPECT_EQ(Geometry::flipBy90Degrees({1, 2}), QPointF(2, -1));
}

TEST(BRDrawingGeometryTest, RectanglesAndTexts) {
  // The smaller ratio decides: 50 / 200 = 0.25 against 50 / 100 = 0.5. The next case shows that
  // sizes are enlarged too, here by 10.
  EXPECT_EQ(Geometry::proportionallyScaleSizeToFitInSize({200, 100}, {50, 50}), QSizeF(50, 25));
  EXPECT_EQ(Geometry::proportionallyScaleSizeToFitInSize({10, 5}, {100, 100}), QSizeF(100, 50));
  // Content smaller than the bounds keeps its size and is centred: (100 - 10) / 2 = 45 and (100 -
  // 5) / 2 = 47.5.
  EXPECT_EQ(Geometry::fittedRectInBoundsSize({0, 0, 100, 100}, {10, 5}), QRectF(45, 47.5, 10, 5));
  EXPECT_EQ(Geometry::boundsOfPoints({{5, 7}}), QRectF(5, 7, 0, 0));
  EXPECT_EQ(Geometry::boundsOfPoints({{-20000, 0}, {-15000, 0}}), QRectF(-20000, 0, 10000, 0));
  // Each of the four values is rounded by itself, with halves going away from zero: 0.5 to 1, -0.5
  // to -1.
  EXPECT_EQ(Geometry::roundRect({0.5, 1.49, -0.5, 2.5}), QRectF(1, 1, -1, 3));
  const QPointF turned = Geometry::rotatePointAroundPointWithDegrees({1, 0}, {0, 0}, 90);
  EXPECT_NEAR(turned.x(), 0, 1e-12);
  EXPECT_NEAR(turned.y(), 1, 1e-12);
  // Each coordinate is clamped to the rectangle: 15 to 10 and -3 to 0.
  EXPECT_EQ(Geometry::findNearestPointOnRectangleForPoint({0, 0, 10, 10}, {15, -3}),
            QPointF(10, 0));
  EXPECT_EQ(Geometry::stringFromRect({0, 0, 10.5, 20}), QStringLiteral("{{0, 0}, {10.5, 20}}"));
  EXPECT_EQ(Geometry::rectFromString(QStringLiteral("{{1, 2}, {3.5, 4}}")), QRectF(1, 2, 3.5, 4));
  EXPECT_EQ(Geometry::pointFromString(Geometry::stringFromPoint({-1.25, 3})), QPointF(-1.25, 3));
}

TEST(BRDrawingContextTest, BitmapContextsNestAndFail) {
  // Taken before any begin, so the final check holds whatever depth the test starts from.
  const int depth = kvp::GraphicsContext::depth();
  auto outer = BRDrawing_CGContextCreationHelper::beginCGContextWithSize({10.9, 20.2});
  ASSERT_TRUE(outer);
  // Fractional sizes are cut, not rounded: 10.9 gives 10.
  EXPECT_EQ(outer->width(), 10);
  EXPECT_EQ(outer->height(), 20);
  EXPECT_TRUE(kvp::GraphicsContext::current()->isFlipped());
  using Space = BRDrawing_CGContextCreationHelper::ColorSpace;
  // Device RGB without alpha yields no context, though grey without alpha works below. Releasing
  // the empty pointer is allowed and gives a null image.
  auto noAlpha =
      BRDrawing_CGContextCreationHelper::beginCGContextWithSizeWithColorSpaceHasAlphaChannel(
          {4, 4}, Space::DeviceRGB, false);
  EXPECT_FALSE(noAlpha);
  EXPECT_TRUE(BRDrawing_CGContextCreationHelper::releaseCGContextAndCreateImage(std::move(noAlpha))
                  .isNull());
  auto grey =
      BRDrawing_CGContextCreationHelper::beginCGContextWithSizeWithColorSpaceHasAlphaChannel(
          {4, 4}, Space::DeviceGray, false);
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->format(), QImage::Format_Grayscale8);
  BRDrawing_CGContextCreationHelper::releaseCGContextAndCreateImage(std::move(grey));
  // Zero, negative, not-a-number and huge widths must all fail without a context, and each failed
  // begin is still released.
  for (double bad : {0.0, -3.0, std::nan(""), 1e12}) {
    auto none = BRDrawing_CGContextCreationHelper::beginCGContextWithSize({bad, 10});
    EXPECT_FALSE(none) << bad;
    BRDrawing_CGContextCreationHelper::releaseCGContextAndCreateImage(std::move(none));
  }
  // Shows that the failed and nested begins and releases balanced out: the outer context is
  // current again.
  EXPECT_EQ(kvp::GraphicsContext::current()->painter(), &outer->painter());
  const QImage image =
      BRDrawing_CGContextCreationHelper::releaseCGContextAndCreateImage(std::move(outer));
  EXPECT_EQ(image.size(), QSize(10, 20));
  EXPECT_EQ(kvp::GraphicsContext::depth(), depth);
}

TEST(BRDrawingPathTest, RoundRectangles) {
  QPainterPath path;
  path.addRect(0, 0, 1, 1);  // replaced
  // Radius 0 gives a plain rectangle starting at its corner. The bounds would begin at (0, 0) if
  // the earlier unit square were still in the path.
  BRDrawing_CGContextPathHelper::appendRoundRectPathInCGContextInRectWithCornerRadius(
      path, {10, 20, 40, 30}, 0);
  EXPECT_EQ(path.elementAt(0).x, 10);
  EXPECT_EQ(path.elementAt(0).y, 20);
  EXPECT_EQ(path.boundingRect(), QRectF(10, 20, 40, 30));
  BRDrawing_CGContextPathHelper::appendRoundRectPathInCGContextInRectWithCornerRadius(
      path, {0, 0, 40, 30}, 5);
  // The corner arc has its centre at (5, 5) and radius 5. (0.5, 0.5) is about 6.36 away from that
  // centre, so it lies outside, though within the bounding rectangle.
  EXPECT_FALSE(path.contains(QPointF(0.5, 0.5)));
  EXPECT_TRUE(path.contains(QPointF(5, 5)));
  EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 40, 30));
}

TEST(BRDrawingGradientTest, AnglePointsAndStops) {
  const QRectF rect(0, 0, 100, 50);
  struct Case {
    double angle;
    QPointF start, stop;
  };
  // Angle 0 runs towards smaller y along the left edge, and pi / 2 runs towards larger x. Full
  // turns change nothing, and -pi / 2 equals 3 pi / 2.
  const Case cases[] = {{0, {0, 50}, {0, 0}},
                        {M_PI / 2, {0, 0}, {100, 0}},
                        {2 * M_PI, {0, 50}, {0, 0}},
                        {-2 * M_PI, {0, 50}, {0, 0}},
                        {-M_PI / 2, {100, 50}, {0, 50}},
                        {3 * M_PI / 2, {100, 50}, {0, 50}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    const QPointF start = Gradients::startPointForDrawingGradientInRectWithAngle(rect, c.angle);
    const QPointF stop = Gradients::stopPointForDrawingGradientInRectWithAngle(rect, c.angle);
    EXPECT_NEAR(start.x(), c.start.x(), 1e-4);
    EXPECT_NEAR(start.y(), c.start.y(), 1e-4);
    EXPECT_NEAR(stop.x(), c.stop.x(), 1e-4);
    EXPECT_NEAR(stop.y(), c.stop.y(), 1e-4);
  }
  // The drop from 0.55 to 0.45 between the middle stops makes the edge of the gloss. The last
  // argument only changes the end stop here: true lowers its blue from 0.75 to 0.6.
  const QGradientStops glossy = Gradients::glossyStops(QColor::fromRgbF(0.5, 0.5, 0.5), 1, true);
  ASSERT_EQ(glossy.size(), 4);
  expectColor(glossy[0].second, 0.6, 0.6, 0.6, 1);
  expectColor(glossy[1].second, 0.55, 0.55, 0.55, 1);
  expectColor(glossy[2].second, 0.45, 0.45, 0.45, 1);
  expectColor(glossy[3].second, 0.75, 0.75, 0.6, 1);
  expectColor(Gradients::glossyStops(QColor::fromRgbF(0.5, 0.5, 0.5), 1, false)[3].second, 0.75,
              0.75, 0.75, 1);
  // A zero direction answers line 2's location instead of aborting.
  EXPECT_EQ(
      Gradients::
          intersectionPointForLine1DirectionVectorLocationVectorAndLine2DirectionVectorLocationVector(
              {0, 0}, {1, 1}, {1, 0}, {7, 8}),
      QPointF(7, 8));
}

TEST(BRDrawingGradientTest, DrawsWithinItsExtent) {
  QImage image(100, 10, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so the white checks below need this fill.
  image.fill(Qt::white);
  QPainter painter(&image);
  // Mismatched counts draw nothing.
  Gradients::drawGradientFromPointToPointWithPlattformColorsAndLocationsInContext(
      {0, 0}, {100, 0}, {Qt::black, Qt::red, Qt::blue}, {0, 1}, painter);
  EXPECT_EQ(image.pixelColor(50, 5), QColor(Qt::white));
  // Without extensions the band stops at the start and end lines.
  Gradients::drawGradientFromPointToPointWithPlattformStartColorAndPlattformEndColorInContext(
      {20, 0}, {80, 0}, Qt::black, Qt::black, painter);
  painter.end();
  // The band covers x from 20 to 80, so 10 and 90 stay white. Both end colours are black, which
  // keeps the check at 50 independent of interpolation.
  EXPECT_EQ(image.pixelColor(10, 5), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(50, 5), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(90, 5), QColor(Qt::white));
}
