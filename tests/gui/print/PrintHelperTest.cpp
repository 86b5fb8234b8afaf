// The drawing helpers of printed pages, drawn into pictures at 72 dpi (ratio 1) and ratio 2 and
// read back pixel by pixel.
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QFontMetricsF>

#include <cmath>

#include "FontTable.h"
#include "KvPrintAttributedString.h"
#include "KvPrintHelper.h"
#include "PrintTestSupport.h"

using printtest::darkColumns;
using printtest::darkRows;
using printtest::isDark;
using printtest::renderPoints;

namespace {

// The tests measure with QFontMetricsF and draw with the font from this one function, so expected
// widths and drawn widths rest on the same metrics.
QFont helperFont(double size = 10) {
  return kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica"), size);
}

// The parameter is the device pixel ratio. Drawing happens in points while the picture holds
// points times ratio pixels, so a position read back is divided by the ratio before it is
// compared, and a point to probe is multiplied by it.
class PrintHelperRatio : public testing::TestWithParam<double> {};

TEST_P(PrintHelperRatio, AlignmentPlacesTheTextLeftRightOrCentred) {
  const double r = GetParam();
  struct Case {
    int alignment;
    double expectedLeft;  // points, where the text's ink begins (approximately)
  };
  const QString text = QStringLiteral("MMMM");
  const double textWidth = QFontMetricsF(helperFont()).horizontalAdvance(text);
  // The rectangle spans x 10 to 210. Alignment 0 starts at 10, alignment 1 ends at 210, and
  // alignment 2 leaves half of the free width on each side.
  for (const Case& c :
       {Case{0, 10}, Case{1, 210 - textWidth}, Case{2, 10 + (200 - textWidth) / 2}}) {
    QSizeF size;
    const QImage image = renderPoints(220, 30, r, [&](QPainter& p) {
      size = KvPrintHelper::drawStringRectContextFontAlignment(text, QRectF(10, 5, 200, 20), &p,
                                                               helperFont(), c.alignment);
    });
    const auto [first, last] = darkColumns(image, 0, image.height());
    // darkColumns answers -1 when nothing was drawn, which has to stop the test before the value
    // is used as a position.
    ASSERT_GE(first, 0) << c.alignment;
    // Two points of tolerance cover the glyph's side bearing and the soft antialiased edge, which
    // may stay above the darkness threshold.
    EXPECT_NEAR(first / r, c.expectedLeft, 2.0) << "alignment " << c.alignment;
    EXPECT_NEAR(size.width(), textWidth, 0.5);
  }
}

TEST_P(PrintHelperRatio, WrapShowsOnlyWholeLinesButAnswersTheFullHeight) {
  const double r = GetParam();
  const QFont font = helperFont();
  const double line = QFontMetricsF(font).height();
  const QString text = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta");
  // Measured at 80 points, the width of the rectangle drawn into below, so both calls wrap alike
  // and their heights can be compared.
  const QSizeF measured = KvPrintHelper::sizeOfStringWidthFont(text, 80, font);
  ASSERT_GT(measured.height(), 2.5 * line);  // three lines or more
  QSizeF drawn;
  const QImage image = renderPoints(100, 100, r, [&](QPainter& p) {
    drawn = KvPrintHelper::drawStringRectContextFontAlignment(text, QRectF(0, 0, 80, line), &p,
                                                              font, 0);
  });
  EXPECT_DOUBLE_EQ(drawn.height(), measured.height());
  const auto [top, bottom] = darkRows(image);
  ASSERT_GE(top, 0);
  EXPECT_LE(bottom / r, line + 1) << "only the first line is drawn";

  // Tail truncation keeps one line, no wider than the rectangle, ending in an ellipsis.
  QSizeF tail;
  const QImage truncated = renderPoints(100, 100, r, [&](QPainter& p) {
    // The rectangle is 60 points high here instead of one line, so a single-line result has to
    // come from the line break mode and not from a lack of height.
    tail = KvPrintHelper::drawStringRectContextFontAlignmentLineBreakMode(
        text, QRectF(0, 0, 80, 60), &p, font, 0, 4);
  });
  EXPECT_NEAR(tail.height(), line, 0.01);
  EXPECT_LE(tail.width(), 80.0);
  EXPECT_LE(darkRows(truncated).second / r, line + 1);
  // The picture is 100 points wide, so text running past the 80 points of the rectangle would show
  // up here.
  EXPECT_LE(darkColumns(truncated, 0, truncated.height()).second / r, 80.5);
}

TEST_P(PrintHelperRatio, BoxesCentreEachCharacterInItsBox) {
  const double r = GetParam();
  const QFont font = helperFont(12);
  struct Case {
    QString text;
    int alignment;
    qint64 boxes;
    int firstBox;
  };
  // Two characters in eight boxes over 80 points: right-aligned in boxes 6 and 7, centred in 3
  // and 4; an IBAN group with a space keeps one box per character.
  for (const Case& c :
       {Case{QStringLiteral("AB"), 1, 8, 6}, Case{QStringLiteral("AB"), 2, 8, 3},
        Case{QStringLiteral("DE89 3704"), 0, 10, 0}, Case{QStringLiteral("DE89 3704"), 1, 10, 1}}) {
    // Eight boxes over 80 points are 10 points wide each, ten boxes are 8. The first box follows
    // from the free ones: right-aligned 8 - 2 = 6, centred (8 - 2) / 2 = 3, and nine characters in
    // ten boxes start at 0 or 1.
    const double box = 80.0 / double(c.boxes);
    QSizeF size;
    const QImage image = renderPoints(100, 30, r, [&](QPainter& p) {
      size = KvPrintHelper::drawStringRectContextFontAlignmentUsesBoxesMaxBoxes(
          c.text, QRectF(10, 5, 80, 20), &p, font, c.alignment, true, c.boxes);
    });
    // The width counts the occupied boxes only: 2 * 10 = 20 for "AB" and 9 * 8 = 72 for the IBAN
    // group, not the full 80.
    EXPECT_NEAR(size.width(), c.text.size() * box, 1e-9);
    EXPECT_DOUBLE_EQ(size.height(), 20);
    for (qsizetype i = 0; i < c.text.size(); ++i) {
      const double left = 10 + (c.firstBox + double(i)) * box;
      const auto [first, last] = [&] {
        // The dark pixels inside this box's columns only.
        int f = -1, l = -1;
        // Rounding the left edge up and the right edge down leaves out pixels shared with a
        // neighbouring box, whose ink would shift the centre.
        for (int x = int(std::ceil(left * r)); x < int((left + box) * r); ++x)
          for (int y = 0; y < image.height(); ++y)
            if (isDark(image, x, y)) {
              if (f < 0) f = x;
              l = x;
            }
        return std::pair{f, l};
      }();
      // A space takes up a box but must leave it blank; the characters after it still count it in
      // their position.
      if (c.text[i] == QLatin1Char(' ')) {
        EXPECT_EQ(first, -1) << "box " << i << " of " << c.text.toStdString();
        continue;
      }
      ASSERT_GE(first, 0) << "box " << i << " of " << c.text.toStdString();
      // The last pixel reaches to last + 1, hence the added one. For a box from 80 to 90 at ratio
      // 2, ink in pixels 164 to 175 gives 340 / 2 / 2 = 85, the middle of the box.
      const double centre = (first + last + 1) / 2.0 / r;
      EXPECT_NEAR(centre, left + box / 2, 1.6) << "box " << i << " of " << c.text.toStdString();
    }
  }
}

// Runs of dark pixels along the middle row of a horizontal line.
QList<int> runLengths(const QImage& image, int y, bool dark) {
  // Lengths are in device pixels, from left to right. Dark, dark, light, dark gives 2, 1 for dark
  // runs and 1 for light ones. The threshold of 200 is higher than the default, so paler grey
  // counts as dark too.
  QList<int> runs;
  int length = 0;
  for (int x = 0; x < image.width(); ++x) {
    if (isDark(image, x, y, 200) == dark) {
      ++length;
    } else if (length > 0) {
      runs << length;
      length = 0;
    }
  }
  // A run that touches the right edge has no following pixel to close it, so it is added here.
  if (length > 0) runs << length;
  return runs;
}

TEST_P(PrintHelperRatio, DashedAndDottedLinesHaveTheirPatterns) {
  const double r = GetParam();
  const QImage dashed = renderPoints(100, 10, r, [&](QPainter& p) {
    // renderPoints switches antialiasing on. Off, the dashes end on whole pixels, without grey
    // ends that would blur the run lengths.
    p.setRenderHint(QPainter::Antialiasing, false);
    KvPrintHelper::drawLineFromToSegmentedInContextThickness(QPointF(0, 5), QPointF(100, 5), true,
                                                             &p, 1);
  });
  const QList<int> on = runLengths(dashed, int(5 * r), true);
  ASSERT_GE(on.size(), 20);
  // The first and last runs are skipped because the ends of the line may cut them short. A dash of
  // 2 points is 2 pixels at ratio 1 and about 4 at ratio 2.
  for (int i = 1; i < on.size() - 1; ++i) EXPECT_NEAR(on[i] / r, 2.0, 0.6);
  const QImage solid = renderPoints(100, 10, r, [&](QPainter& p) {
    KvPrintHelper::drawLineFromToSegmentedInContextThickness(QPointF(0, 5), QPointF(100, 5), false,
                                                             &p, 1);
  });
  EXPECT_EQ(runLengths(solid, int(5 * r), true).size(), 1);
  const QImage dotted = renderPoints(100, 10, r, [&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    KvPrintHelper::drawPuncationLineFromToInContextThickness(QPointF(0, 5), QPointF(100, 5), &p, 1);
  });
  const QList<int> dots = runLengths(dotted, int(5 * r), true);
  const QList<int> gaps = runLengths(dotted, int(5 * r), false);
  // A dot every 3.5 points: about 28 over 100 points, each far shorter than its gap.
  EXPECT_NEAR(dots.size(), 100 / 3.5, 2);
  // A 3.5 point period cannot fall evenly on whole pixels at ratio 1, so gaps of 2 to 4 pixels
  // pass there.
  for (int i = 1; i < gaps.size() - 1; ++i) EXPECT_NEAR(gaps[i] / r, 3.0, 1.1);
}

TEST_P(PrintHelperRatio, RoundedRectangleLeavesItsCornersOpen) {
  const double r = GetParam();
  const QImage image = renderPoints(60, 40, r, [&](QPainter& p) {
    p.scale(1, 1);
    KvPrintHelper::drawRoundedPathWithRectRadiusContext(QRectF(10, 10, 40, 24), 12, &p);
  });
  // The line is 0.05 points wide: faint, but not white, along the edges.
  const auto touched = [&](double x, double y) {
    // Anything short of pure white counts, since a line this thin would not pass the threshold of
    // isDark.
    return qGray(image.pixel(int(x * r), int(y * r))) < 255;
  };
  EXPECT_TRUE(touched(30, 10));
  // The height of 24 is twice the radius, so the corner curves meet at y = 22, the height at which
  // both sides are probed.
  EXPECT_TRUE(touched(10, 22));
  EXPECT_TRUE(touched(50, 22));
  // The curve's centre is (22, 22). This point lies about 16.7 points from it, well outside the
  // radius of 12.
  EXPECT_FALSE(touched(10.2, 10.2)) << "the corner is cut by the curve";
  EXPECT_FALSE(touched(49.5, 33.5));
  EXPECT_FALSE(touched(30, 22)) << "not filled";
}

TEST_P(PrintHelperRatio, ImageFillsItsRectangleOverThePage) {
  const double r = GetParam();
  // Two by two pixels have to be stretched over 20 by 10 points. The probes at (15, 10) and (29,
  // 14) lie inside, the latter near the far corner; the other two lie left of the rectangle and
  // below it.
  QImage red(2, 2, QImage::Format_ARGB32);
  red.fill(Qt::red);
  const QImage image = renderPoints(40, 30, r, [&](QPainter& p) {
    KvPrintHelper::drawImageInRectContext(red, QRectF(10, 5, 20, 10), &p);
  });
  EXPECT_EQ(QColor(image.pixel(int(15 * r), int(10 * r))), QColor(Qt::red));
  EXPECT_EQ(QColor(image.pixel(int(29 * r), int(14 * r))), QColor(Qt::red));
  EXPECT_EQ(QColor(image.pixel(int(5 * r), int(10 * r))), QColor(Qt::white));
  EXPECT_EQ(QColor(image.pixel(int(15 * r), int(20 * r))), QColor(Qt::white));
}

TEST_P(PrintHelperRatio, AttributedTextColoursItsRange) {
  const double r = GetParam();
  KvPrintAttributedString text;
  text.text = QStringLiteral("Balance: 12.00");
  text.font = helperFont(14);
  text.alignment = 1;
  // "Balance: " takes up positions 0 to 8, so the amount starts at 9 and is five characters long.
  text.coloredRanges << KvPrintAttributedString::ColoredRange{9, 5, QColor(Qt::red)};
  const QImage image = renderPoints(220, 60, r, [&](QPainter& p) {
    KvPrintHelper::drawAttributedStringRectContext(text, QRectF(20, 25, 200, 30), &p);
  });
  int reds = 0, blacks = 0;
  int lastBlack = 0, firstRed = image.width();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c(image.pixel(x, y));
      // Blended edge pixels, such as pink or mid-grey, fall into neither group, so only solid ink
      // decides where a colour begins or ends.
      if (c.red() > 200 && c.green() < 60) {
        ++reds;
        firstRed = std::min(firstRed, x);
      } else if (c.red() < 60 && c.green() < 60) {
        ++blacks;
        lastBlack = std::max(lastBlack, x);
      }
    }
  // Without these counts the order check could pass on an empty picture, because firstRed starts
  // at the picture's width and lastBlack at 0.
  EXPECT_GT(reds, 10);
  EXPECT_GT(blacks, 10);
  EXPECT_LT(lastBlack, firstRed) << "the label is black, the amount after it red";
}

INSTANTIATE_TEST_SUITE_P(Ratios, PrintHelperRatio, testing::Values(1.0, 2.0));

TEST(PrintHelper, MissingTextDrawsNothingAndMeasuresZero) {
  const QImage image = renderPoints(50, 20, 1, [&](QPainter& p) {
    EXPECT_EQ(KvPrintHelper::drawStringRectContextFontAlignment(QString(), QRectF(0, 0, 50, 20), &p,
                                                                helperFont(), 0),
              QSizeF(0, 0));
  });
  EXPECT_EQ(darkRows(image).first, -1);
  EXPECT_EQ(KvPrintHelper::sizeOfStringWidthFont(QString(), 100, helperFont()), QSizeF(0, 0));
  // The painter is null, so the zero size has to be reached without drawing through it.
  EXPECT_EQ(KvPrintHelper::drawAttributedStringRectContext(KvPrintAttributedString{},
                                                           QRectF(0, 0, 9, 9), nullptr),
            QSizeF(0, 0));
}

TEST(PrintHelper, RangeForSizeFitsWholeLinesAndNeverCutsAGrapheme) {
  const QFont font = helperFont();
  const double line = QFontMetricsF(font).height();
  // A height below zero holds no line, and the answer is an empty range at the start.
  EXPECT_EQ(KvPrintHelper::stringRangeForSizeFontAlignment(QStringLiteral("abc"), QSizeF(100, -1),
                                                           font, 0),
            (kvp::TextRange{0, 0}));
  const QString words = QStringLiteral("one two three four five six seven eight nine ten");
  // The half point of slack keeps rounding from pushing the second line out of a height of exactly
  // two lines.
  const kvp::TextRange two =
      KvPrintHelper::stringRangeForSizeFontAlignment(words, QSizeF(60, 2 * line + 0.5), font, 0);
  EXPECT_GT(two.length, 0);
  EXPECT_LT(two.length, words.size());
  // Measuring the returned prefix again at the same width checks the range against the other
  // measuring method.
  EXPECT_LE(KvPrintHelper::sizeOfStringWidthFont(words.left(two.length), 60, font).height(),
            2 * line + 0.5);
  // Unbroken runs of emoji and of "e" with a combining acute accent: every split point found for
  // every width lies on a grapheme boundary.
  const QString emoji = QString::fromUtf8(
      "😀😁😂🤣😃😄😅😆😉😊😋😎😍😘🥰😗😙😚🙂🤗🤩🤔🤨"
      "😐"
      "😑");
  QString accents;
  // Each accented letter is two UTF-16 units, as is each of the emoji, so an odd split position
  // would cut a character apart.
  for (int i = 0; i < 60; ++i) accents += QStringLiteral("e\u0301");
  for (const QString& text : {emoji, accents}) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Seventeen widths from 8 to 120 move the line breaks to different places in the run.
    for (double width = 8; width <= 120; width += 7) {
      const kvp::TextRange range = KvPrintHelper::stringRangeForSizeFontAlignment(
          text, QSizeF(width, line * 2 + 0.5), font, 0);
      finder.setPosition(range.end());
      EXPECT_TRUE(finder.isAtBoundary()) << "width " << width << " end " << range.end();
      // Position 0 is a boundary as well, so an empty range would pass the check above; this one
      // rules it out.
      EXPECT_GT(range.length, 0);
    }
  }
}

}  // namespace
