/*
 * Draws a fixed 360 by 240 picture with the drawing helpers and holds it against a stored PNG. The
 * picture is built in a bitmap context whose painter the helpers use, then released as an image.
 * The test saves that image to a temporary file and lets ImageMagick's compare count the differing
 * pixels. With KV_WRITE_GOLDEN set, it writes the stored PNG instead and compares nothing.
 */
#include "BRDrawing_CGContextCreationHelper.h"
#include "BRDrawing_CGContextDrawingHelper.h"
#include "BRDrawing_StringDrawingHelper.h"
#include "BitmapContext.h"
#include "DrawingOracles.h"
#include "FontTable.h"
#include "GraphicsContext.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using Strings = BRDrawing_StringDrawingHelper;
using kvp::FontTable;

namespace {

// Embossed black and white text on a glossy band, and text set along arcs both ways.
QImage goldenPicture() {
  auto context = BRDrawing_CGContextCreationHelper::beginCGContextWithSize({360, 240});
  QPainter& p = context->painter();
  p.fillRect(QRectF(0, 0, 360, 240), Qt::white);
  BRDrawing_CGContextDrawingHelper::
      drawGlossyGradientFromPointToPointWithPlattformColorAndGlossyStrengthInContext(
          {0, 240}, {0, 150}, QColor::fromRgbF(0.35f, 0.45f, 0.6f), 1.0f, p);
  // The embossed text calls take no painter, so they rely on the context pushed here. Its pop must
  // come before the bitmap context is released.
  kvp::GraphicsContext::push(&p, true, true, 240);  // a screen context: the edge shows
  Strings::
      drawBlackEmbossedStringInRectWithPlattformFontWithAlignmentWithWordWrapWithEmbossStrengthWithOpacityAndMaximumLineHeight(
          QStringLiteral("Black embossed"), {10, 12, 340, 30}, FontTable::boldSystemFont(22), 1, 0);
  Strings::
      drawWhiteEmbossedStringInRectWithPlattformFontWithAlignmentWithWordWrapWithEmbossStrengthWithOpacityAndMaximumLineHeight(
          QStringLiteral("White embossed"), {10, 50, 340, 30}, FontTable::boldSystemFont(22), 1, 0);
  kvp::GraphicsContext::pop();
  p.save();
  // Arc text is set for a flipped (y-down) view: the centre near the bottom, the text above it.
  p.setTransform(QTransform(1, 0, 0, -1, 0, 240) * p.transform());
  // Puts the origin at the arc centre, which the arc calls don't take as an argument. The flip
  // above maps y 230 to 240 - 230 = 10 in the previous coordinates.
  p.translate(180, 230);
  const kvp::Typesetter outer(QStringLiteral("Text along an arc"),
                              FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica"), 14));
  Strings::drawAttributedStringOnArcWithStartAngleToEndAngleWithRadiusAndFlippedInContext(
      outer, 20, 160, 120, false, p);
  const kvp::Typesetter inner(QStringLiteral("and the other way"), FontTable::systemFont(12));
  Strings::drawAttributedStringOnArcWithStartAngleToEndAngleWithRadiusAndFlippedInContext(
      inner, 20, 160, 70, true, p);
  p.restore();
  return BRDrawing_CGContextCreationHelper::releaseCGContextAndCreateImage(std::move(context));
}

}  // namespace

// Reviewed by eye when made (KV_WRITE_GOLDEN=1 writes it); at most 1 % of the pixels may differ.
TEST(BRDrawingGoldenTest, EmbossedAndArcText) {
  const QImage image = goldenPicture();
  const QString golden = QStringLiteral(KV_TEST_DATA_DIR "/golden/emboss_arc.png");
  if (qEnvironmentVariableIsSet("KV_WRITE_GOLDEN")) {
    QDir().mkpath(QStringLiteral(KV_TEST_DATA_DIR "/golden"));
    ASSERT_TRUE(image.save(golden));
    return;
  }
  QTemporaryDir dir;
  const QString made = dir.filePath(QStringLiteral("made.png"));
  ASSERT_TRUE(image.save(made));
  QProcess compare;
  // AE counts the pixels that differ by more than the fuzz, and null: drops the difference
  // picture. The exit code isn't tested, since compare also returns 1 for images that merely
  // differ.
  compare.start(QStringLiteral("/usr/bin/compare"),
                {QStringLiteral("-metric"), QStringLiteral("AE"), QStringLiteral("-fuzz"),
                 QStringLiteral("10%"), made, golden, QStringLiteral("null:")});
  ASSERT_TRUE(compare.waitForFinished(30000));
  bool ok = false;
  // compare prints the metric to standard error, with the count as first word. An error message
  // there fails the conversion and clears ok.
  const long differing = QString::fromUtf8(compare.readAllStandardError())
                             .trimmed()
                             .split(QLatin1Char(' '))
                             .first()
                             .toLong(&ok);
  ASSERT_TRUE(ok);
  // Integer division gives a limit of 864 pixels.
  EXPECT_LE(differing, 360 * 240 / 100);
}
