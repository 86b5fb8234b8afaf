/*
 * Checks the text helper through what it leaves behind: counts of cached attributes, dark pixels
 * in a rendered image, measured sizes and the radii returned for text on an arc. Rendering tests
 * draw black text on a white bitmap and look at the rows or columns that hold ink, so they need no
 * reference pictures and allow some slack for different glyph shapes. The helper draws into the
 * current context, which has to be begun or pushed before the drawing call and released or popped
 * after it.
 */
#include "BRDrawing_CGContextCreationHelper.h"
#include "BRDrawing_StringDrawingHelper.h"
#include "BitmapContext.h"
#include "FontTable.h"
#include "GraphicsContext.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPdfWriter>
#include <gtest/gtest.h>

#include <cmath>

using Strings = BRDrawing_StringDrawingHelper;
using kvp::FontTable;

namespace {

// Runs the callback between beginning and releasing a bitmap context and returns the picture. The
// callback gets no context, because the helper finds the current one by itself.
QImage drawn(const std::function<void()>& draw, QSize size = QSize(200, 60)) {
  auto context = BRDrawing_CGContextCreationHelper::beginCGContextWithSize(QSizeF(size));
  context->painter().save();
  // The white background is filled in plain device coordinates. Saving before and restoring after
  // brings back the context's own transform, which the text drawn next relies on.
  context->painter().resetTransform();
  context->painter().fillRect(0, 0, size.width(), size.height(), Qt::white);
  context->painter().restore();
  draw();
  return BRDrawing_CGContextCreationHelper::releaseCGContextAndCreateImage(std::move(context));
}

// The horizontal extent of non-white pixels.
std::pair<int, int> inkColumns(const QImage& image) {
  // These starting values leave left greater than right when there is no ink: a blank image 200
  // wide gives (200, -1). Pixels with a lightness of 200 or more, such as faint edge smoothing, do
  // not count as ink.
  int left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).lightness() < 200) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return {left, right};
}

}  // namespace

TEST(BRDrawingStringsTest, AttributeCacheKeysByValues) {
  const QFont font = FontTable::systemFont(11);
  // The cache is shared by the whole process, so the counts are compared with its size at the
  // start.
  const size_t before = Strings::attributesCacheCount();
  Strings::attributesFor(font, 0, 0, 0, QColor(Qt::red));
  Strings::attributesFor(font, 0, 0, 0, QColor());
  Strings::attributesFor(font, 0, 0, 0, QColor(Qt::red));
  // Three requests add two entries, since the second red one finds the first. An invalid colour is
  // a key of its own and, as the next check shows, stays invalid in the result.
  EXPECT_EQ(Strings::attributesCacheCount(), before + 2);
  EXPECT_FALSE(Strings::attributesFor(font, 0, 0, 0, QColor()).color.isValid());
  // Two colours the platform's hash would mix up still get their own entries.
  Strings::attributesFor(font, 0, 0, 0, QColor(1, 2, 3));
  Strings::attributesFor(font, 0, 0, 0, QColor(3, 2, 1));
  EXPECT_EQ(Strings::attributesCacheCount(), before + 4);
  EXPECT_EQ(Strings::attributesFor(font, 0, 0, 0, QColor(3, 2, 1)).color, QColor(3, 2, 1));
}

TEST(BRDrawingStringsTest, AlignmentAndWrapping) {
  const QFont font = FontTable::systemFont(14);
  const QRectF rect(0, 0, 200, 60);
  // Draws the same word with the given alignment and returns its first and last ink column.
  auto columns = [&](int alignment) {
    return inkColumns(drawn([&] {
      Strings::drawStringInRectWithPlattformFontWithAlignment(QStringLiteral("Abc"), rect, font,
                                                              alignment);
    }));
  };
  // In a rectangle 200 wide, 0 starts at the left edge, 1 has its middle near 100 and 2 ends at
  // the right edge. An alignment without a meaning of its own, such as 7, falls back to left.
  const auto left = columns(0), centre = columns(1), right = columns(2), other = columns(7);
  EXPECT_LT(left.first, 4);
  EXPECT_NEAR((centre.first + centre.second) / 2.0, 100, 3);
  EXPECT_GT(right.second, 194);
  EXPECT_EQ(other, left);
  // Tail truncation ends with an ellipsis on one line; word wrap goes on to further lines.
  const QString longText = QStringLiteral("A long sentence that does not fit");
  // The last argument selects the line break mode: 4 cuts the text off at the end, 0 wraps it at
  // words.
  const QImage truncated = drawn([&] {
    Strings::drawStringInRectWithPlattformFontWithAlignmentWithWordWrap(longText, {0, 0, 120, 60},
                                                                        font, 0, 4);
  });
  const QImage wrapped = drawn([&] {
    Strings::drawStringInRectWithPlattformFontWithAlignmentWithWordWrap(longText, {0, 0, 120, 60},
                                                                        font, 0, 0);
  });
  // Counts the pixel rows with at least one dark pixel. The inner loop stops at the first one
  // found, so a row adds at most 1.
  auto inkRows = [](const QImage& image) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
      bool ink = false;
      for (int x = 0; x < image.width() && !ink; ++x)
        ink = image.pixelColor(x, y).lightness() < 200;
      rows += ink;
    }
    return rows;
  };
  EXPECT_GT(inkRows(wrapped), inkRows(truncated) + 5);
  // The flipped bitmap context draws the first line at the top.
  EXPECT_LT(inkColumns(truncated).second, 121);
}

TEST(BRDrawingStringsTest, MeasuresAndArcs) {
  const QFont font = FontTable::systemFont(12);
  EXPECT_EQ(Strings::sizeOfStringWithPlattformFont(QString(), font), QSizeF(0, 0));
  const QSizeF ab = Strings::sizeOfStringWithPlattformFont(QStringLiteral("Ab"), font);
  EXPECT_NEAR(ab.width(), QFontMetricsF(font).horizontalAdvance(QStringLiteral("Ab")), 1e-9);
  EXPECT_GT(ab.height(), 10);
  // The line break forces two lines even though a width of 1000 would hold all four letters.
  const kvp::Typesetter two(QStringLiteral("xx\nxx"), font);
  const auto lines =
      Strings::createArrayWithCTLinesFromTypesetterWidthAttributedStringForWidth(two, 1000);
  ASSERT_EQ(lines.size(), 2u);
  const double h = lines[0].inkBounds.height();
  // The first line counts with its height cut to a whole number plus a gap of 2, the last with its
  // full height. For a height of 12.4 that makes 12 + 2 + 12.4 = 26.4.
  EXPECT_NEAR(Strings::heightOfAttributedStringForWidthInContext(two, 1000), std::trunc(h) + 2 + h,
              1.0);
  // The arc length is the angle in radians times the radius: a quarter circle at 100 gives 100 *
  // pi / 2, about 157.08. Swapping start and end turns the sign around.
  EXPECT_NEAR(Strings::arcLineWidth(0, 90, 100), 157.08, 0.01);
  EXPECT_NEAR(Strings::arcLineWidth(90, 0, 100), -157.08, 0.01);
  // The image only gives the painter something to draw on. The checks use the returned radii,
  // never its pixels.
  QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  const kvp::Typesetter one(QStringLiteral("abc"), font);
  // The limits of 1e30 and 1e-30 are so wide that they have no effect. A single line then sits 3.5
  // inside the radius of 100, or 3.5 outside it when flipped.
  auto radii = Strings::
      drawAttributedStringOnArcWithStartAngleToEndAngleWithRadiusAndMaxRadiusAndMinRadiusAndFlippedInContext(
          one, 0, 90, 100, 1e30f, 1e-30f, false, painter);
  ASSERT_EQ(radii.size(), 1u);
  EXPECT_FLOAT_EQ(radii[0], 96.5f);
  radii = Strings::
      drawAttributedStringOnArcWithStartAngleToEndAngleWithRadiusAndMaxRadiusAndMinRadiusAndFlippedInContext(
          one, 0, 90, 100, 1e30f, 1e-30f, true, painter);
  EXPECT_FLOAT_EQ(radii[0], 103.5f);
  // Three lines (the arc is too short for more than one word each).
  const kvp::Typesetter three(QStringLiteral("aaaaaaaa bbbbbbbb cccccccc"), font);
  // 45 degrees at radius 100 is an arc of only about 78.5. Flipped, the lines run outwards from
  // 89.5 to 117.5 in steps of 14, which leaves the middle one at 103.5, where a single line would
  // be.
  radii = Strings::
      drawAttributedStringOnArcWithStartAngleToEndAngleWithRadiusAndMaxRadiusAndMinRadiusAndFlippedInContext(
          three, 0, 45, 100, 1e30f, 1e-30f, true, painter);
  ASSERT_EQ(radii.size(), 3u);
  EXPECT_FLOAT_EQ(radii[0], 89.5f);
  EXPECT_FLOAT_EQ(radii[2], 117.5f);
  // Not flipped, the first line is the outermost. The maximum of 120 holds the block in: the first
  // line is at 106, one line step of 14 below the limit, and the others follow at 92 and 78.
  radii = Strings::
      drawAttributedStringOnArcWithStartAngleToEndAngleWithRadiusAndMaxRadiusAndMinRadiusAndFlippedInContext(
          three, 0, 45, 100, 120, 1e-30f, false, painter);
  ASSERT_EQ(radii.size(), 3u);
  EXPECT_FLOAT_EQ(radii[0], 106);
  EXPECT_FLOAT_EQ(radii[1], 92);
  EXPECT_FLOAT_EQ(radii[2], 78);
}

TEST(BRDrawingStringsTest, EmbossOnlyOnScreen) {
  const QFont font = FontTable::boldSystemFont(20);
  auto embossed = [&](bool screen) {
    QImage image(120, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    // The third argument tells the helper whether it draws for a screen. The push has to be
    // matched by the pop below, or later drawing would still find this painter, which ends with
    // the lambda.
    kvp::GraphicsContext::push(&painter, true, screen, 40);
    Strings::
        drawBlackEmbossedStringInRectWithPlattformFontWithAlignmentWithWordWrapWithEmbossStrengthWithOpacityAndMaximumLineHeight(
            QStringLiteral("Emboss"), {0, 0, 120, 40}, font, 0, 0);
    kvp::GraphicsContext::pop();
    return image;
  };
  // The background has a lightness of 128, so pixels above 200 can come only from a light edge
  // drawn with the text.
  auto lightPixels = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y).lightness() > 200;
    return n;
  };
  EXPECT_GT(lightPixels(embossed(true)), 20);
  EXPECT_EQ(lightPixels(embossed(false)), 0);
}
