// Tables of the readers: numbers, colours, style declarations, transforms, path data, shapes,
// gradients and stops.

#include "SVGCircle.h"
#include "SVGEllipse.h"
#include "SVGLine.h"
#include "SVGLinearGradient.h"
#include "SVGPath.h"
#include "SVGPolygon.h"
#include "SVGPolyline.h"
#include "SVGRadialGradient.h"
#include "SVGRect.h"
#include "SVGSolidColor.h"
#include "SVGStop.h"
#include "SystemError.h"

#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>

#include <clocale>
#include <cmath>

namespace {

// Turns a path into text so that the tables can hold it as a string. A QPainterPath stores a curve
// as three elements, the first control point and two data elements; the latter get no letter, so a
// curve reads "C0,10 10,10 10,0". A closed subpath shows up as a line back to its start.
QString describe(const QPainterPath& path) {
  QStringList parts;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    const char* kind = e.type == QPainterPath::MoveToElement    ? "M"
                       : e.type == QPainterPath::LineToElement  ? "L"
                       : e.type == QPainterPath::CurveToElement ? "C"
                                                                : "";
    // arg() writes doubles with six significant digits and, for plain place markers, in the C
    // locale. That is why 1e-5 is expected as "1e-05" in the path table.
    parts.append(QStringLiteral("%1%2,%3").arg(QLatin1String(kind)).arg(e.x).arg(e.y));
  }
  return parts.join(u' ');
}

TEST(SVGNumberTest, LeadingNumberWhateverTheLocale) {
  // A German C locale reads "1,5" as 1.5 and stops strtof at "."; the reader must not care.
  const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  // The C library and Qt keep separate default locales, so both are switched to cover a reader
  // built on either.
  QLocale::setDefault(QLocale(QLocale::German));
  // The number ends at the first character that cannot continue it, and text without a leading
  // number reads 0. An exponent without digits is left off, so "2e" is 2; "0x10" stops at the x.
  // Values pass through a float, so "0.1" is expected as the double nearest to 0.1f, not as 0.1.
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"12.5", 12.5},  {"  -3", -3.0},        {"+4.25px", 4.25},
      {"24px", 24.0},  {"50%", 50.0},         {"1e2", 100.0},
      {"1E-1", 0.1f},  {"2e", 2.0},           {".5", 0.5},
      {"-.5e1", -5.0}, {"abc", 0.0},          {"", 0.0},
      {"0x10", 0.0},   {"inf", 0.0},          {"nan", 0.0},
      {"1,5", 1.0},    {"0.1", double(0.1f)}, {"1e38", double(1e38f)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SVGBasisElement::numberFromString(QString::fromUtf8(c.text)), c.expected) << c.text;
  }
  // 1e39 is beyond the range of a float and becomes infinity, where 1e38 in the table still fits.
  EXPECT_TRUE(std::isinf(SVGBasisElement::numberFromString(u"1e39")));
  // Both settings belong to the whole process, so they are put back for the tests that run
  // afterwards.
  QLocale::setDefault(QLocale::c());
  // setlocale returns null where the German locale is not installed. The C locale was then never
  // changed and needs no reset.
  if (previous) std::setlocale(LC_NUMERIC, "C");
}

struct ColorCase {
  const char* text;
  int r, g, b, a;  // -1: no colour
};

TEST(SVGColorTest, ColourTexts) {
  // The percent sign merely ends the number, so rgb(50%,0,0) gives a red of 50 and not 128. Names
  // match in any case, but the rgb( prefix only in lower case. Words such as none and inherit are
  // no colours here and give an invalid QColor.
  const ColorCase cases[] = {
      {"#FFF", 255, 255, 255, 255},    {"#8000", 0, 0, 0, 136},  // ARGB with the 8 read as 88
      {"#80FF0000", 255, 0, 0, 128},   {"#ff0000", 255, 0, 0, 255},
      {" #00ff00", -1, 0, 0, 0},  // the "#" prefix is tested before trimming
      {"#00ff00\n", 0, 255, 0, 255},   {"#12345", -1, 0, 0, 0},
      {"#GGGGGG", -1, 0, 0, 0},        {"rgb(255,0,0)", 255, 0, 0, 255},
      {"rgb(50%,0,0)", 50, 0, 0, 255}, {"rgb(255,0)", -1, 0, 0, 0},
      {"RGB(255,0,0)", -1, 0, 0, 0},   {"Red", 255, 0, 0, 255},
      {"RED", 255, 0, 0, 255},         {"gray", -1, 0, 0, 0},
      {"cyan", -1, 0, 0, 0},           {"cornflower", 100, 149, 237, 255},
      {"cornflowerblue", -1, 0, 0, 0}, {"currentColor", -1, 0, 0, 0},
      {"none", -1, 0, 0, 0},           {"inherit", -1, 0, 0, 0},
  };
  for (const ColorCase& c : cases) {
    const QColor color = SVGBasisElement::copyColorFromString(QString::fromUtf8(c.text));
    // For a text that must be refused only the -1 in r counts; the other components of the row are
    // not looked at.
    if (c.r < 0) {
      EXPECT_FALSE(color.isValid()) << c.text;
      continue;
    }
    // Stops the whole test at the first unreadable colour, as the components of an invalid QColor
    // would only add misleading failures.
    ASSERT_TRUE(color.isValid()) << c.text;
    EXPECT_EQ(color.red(), c.r) << c.text;
    EXPECT_EQ(color.green(), c.g) << c.text;
    EXPECT_EQ(color.blue(), c.b) << c.text;
    EXPECT_EQ(color.alpha(), c.a) << c.text;
  }
  EXPECT_FALSE(SVGBasisElement::copyColorFromString(QString()).isValid());
  // The mid tones of these few are one half (within QColor's 16 bits), not 128/255.
  EXPECT_NEAR(SVGBasisElement::copyColorFromString(u"navy"_qs).blueF(), 0.5, 1e-4);
  // 128/255 is about 0.502, so a tolerance of 1e-4 is fine enough to tell it from one half.
  EXPECT_NEAR(SVGBasisElement::copyColorFromString(u"grey"_qs).redF(), 0.5, 1e-4);
}

// The colour-name table against ImageMagick's SVG colour keywords: every name we know has the
// standard's value (but for the six exact halves), and we know all but the names left out.
TEST(SVGColorTest, NameTableMatchesImageMagick) {
  // Adding or removing a name changes this count, and usually the number of names checked against
  // the listing at the end of the test as well.
  EXPECT_EQ(SVGBasisElement::colorNameCount(), 138);
  QProcess process;
  process.start(QStringLiteral("/usr/bin/convert"),
                {QStringLiteral("-list"), QStringLiteral("color")});
  // Also false when the program cannot be started, so the test needs ImageMagick installed at this
  // path.
  ASSERT_TRUE(process.waitForFinished(60000));
  const QString listing = QString::fromLocal8Bit(process.readAllStandardOutput());
  // Captures the name, the three channels as whole numbers and, last, the column naming the
  // standards that know the colour. An alpha is accepted but not captured.
  const QRegularExpression line(
      QStringLiteral("^(\\w+)\\s+s?rgba?\\((\\d+),(\\d+),(\\d+)(?:,[\\d.]+)?\\)\\s+(.*)$"));
  const QStringList leftOut = {u"cyan"_qs,
                               u"gray"_qs,
                               u"darkgrey"_qs,
                               u"darkslategrey"_qs,
                               u"dimgrey"_qs,
                               u"lightgray"_qs,
                               u"lightslategrey"_qs,
                               u"slategrey"_qs,
                               u"springgreen"_qs,
                               u"cornflowerblue"_qs,
                               u"lightgoldenrodyellow"_qs};
  const QStringList halves = {u"purple"_qs, u"olive"_qs,  u"teal"_qs, u"green"_qs,
                              u"navy"_qs,   u"maroon"_qs, u"grey"_qs};
  int checked = 0;
  for (const QString& row : listing.split(u'\n')) {
    const auto m = line.match(row.trimmed());
    // Passes over headings and any row in another form, as well as colours the listing does not
    // file under SVG.
    if (!m.hasMatch() || !m.captured(5).contains(u"SVG")) continue;
    const QString name = m.captured(1).toLower();
    const QColor ours = SVGBasisElement::copyColorWithColorNameString(name);
    // Tested before the general skip below, so that a left-out name which starts to be known is
    // reported here.
    if (leftOut.contains(name)) {
      EXPECT_FALSE(ours.isValid()) << name.toStdString();
      continue;
    }
    // ImageMagick's own extras (grey0…grey100, matte, …), and its X11 "grey" of 190.
    if (!ours.isValid() || name == u"grey"_qs) continue;
    // One half lies between 127 and 128 of 255, so these names may differ from the listed value by
    // one step.
    const int tolerance = halves.contains(name) ? 1 : 0;
    EXPECT_NEAR(ours.red(), m.captured(2).toInt(), tolerance) << name.toStdString();
    EXPECT_NEAR(ours.green(), m.captured(3).toInt(), tolerance) << name.toStdString();
    EXPECT_NEAR(ours.blue(), m.captured(4).toInt(), tolerance) << name.toStdString();
    ++checked;
  }
  // All but grey, the two shortened names and greenyellow, which ImageMagick files as X11 only.
  EXPECT_EQ(checked, 134);
  // The table knows this shorter name in place of lightgoldenrodyellow, which is among the names
  // left out above.
  EXPECT_TRUE(SVGBasisElement::copyColorWithColorNameString(u"lightgoldenrod"_qs).isValid());
}

// A transform is judged by where it sends one point. An item that is ignored shows as a point that
// stays where it was, or that only the other items have moved.
struct TransformCase {
  const char* text;
  QPointF in;
  QPointF out;
};

TEST(SVGTransformTest, TransformLists) {
  // In rotate(90 10 10) the point (20, 10) is (10, 0) away from the centre; a quarter turn makes
  // that (0, 10), so it lands on (10, 20). skewX(45) adds y × tan 45° to x, which takes (0, 10) to
  // (10, 10). An item with an unknown name or the wrong number of values is passed over on its
  // own, and the rest of the list still applies.
  const TransformCase cases[] = {
      {"translate(10,20) scale(2)", {1, 1}, {12, 22}},  // scale acts first; a swap gives (22, 42)
      {"translate(10 20)", {0, 0}, {10, 20}},
      {"translate(10, 20)", {0, 0}, {0, 0}},  // three pieces: ignored
      {"rotate(90 10 10)", {20, 10}, {10, 20}},
      {"rotate(90)", {1, 0}, {0, 1}},
      {"scale(2,3)", {1, 1}, {2, 3}},
      {"skewX(45)", {0, 10}, {10, 10}},
      {"skewY(45)", {10, 0}, {10, 10}},
      {"matrix(1 0 0 1 5 6)", {1, 1}, {6, 7}},
      {"matrix(1 0 0 1 5)", {1, 1}, {1, 1}},
      {"foo(1) translate(1,2)", {0, 0}, {1, 2}},
      {"translate(1,2), scale(3)", {1, 1}, {2, 3}},  // the item after ", " begins with a space
      {"translate(1,2)  scale(3)", {1, 1}, {2, 3}},  // likewise with two spaces
      {"translate(10px,1e-5)", {0, 0}, {10, 1}},     // 1e-5 becomes 1-5 and reads 1
      {"translate(1,2", {0, 0}, {0, 0}},             // unbalanced: dropped
      {"scale(1e30)", {1, 1}, {130, 130}},           // cleared to "130"
  };
  for (const TransformCase& c : cases) {
    SVGStandardElement element;
    element.parseSVGElement({{u"transform"_qs, QString::fromUtf8(c.text)}});
    const QPointF mapped = element.transform().map(c.in);
    // The tolerance grows with the expected value, about 1.3e-4 at 130. The constant part is there
    // for expected zeros, which rotations and skews may miss by a rounding error.
    EXPECT_NEAR(mapped.x(), c.out.x(), std::fabs(c.out.x()) * 1e-6 + 1e-6) << c.text;
    EXPECT_NEAR(mapped.y(), c.out.y(), std::fabs(c.out.y()) * 1e-6 + 1e-6) << c.text;
  }
}

TEST(SVGTransformTest, RefReplacesWithBaseAndIgnoresParents) {
  SVGStandardElement element;
  element.parseSVGElement({{u"transform"_qs, u"scale(2) ref(svg, 5, 6)"_qs}});
  EXPECT_TRUE(element.hasRefTransform());
  // (1, 1) is doubled to (2, 2) and then moved by (5, 6). An ordinary "scale(2) translate(5,6)"
  // would move first and give (12, 14).
  EXPECT_EQ(element.transform().map(QPointF(1, 1)), QPointF(7, 8));
}

TEST(SVGStyleTest, StyleDeclarationsAndPresentationAttributes) {
  SVGStandardElement a;
  // The same property stands in both places, and the style declaration wins. A stroke of none is
  // kept as a flag of its own, apart from the stroke colour.
  a.parseSVGElement({{u"fill"_qs, u"#00ff00"_qs}, {u"style"_qs, u"fill:#ff0000;stroke:none"_qs}});
  EXPECT_EQ(a.fillColor(), QColor(255, 0, 0));
  EXPECT_TRUE(a.strokeForbidden());

  SVGStandardElement b;  // untrimmed: " #ff0000" is no colour, "; stroke" no property
  b.parseSVGElement({{u"style"_qs, u"fill: #ff0000; stroke:none"_qs}});
  EXPECT_FALSE(b.fillColor().isValid());
  EXPECT_FALSE(b.strokeForbidden());

  SVGStandardElement c;
  c.parseSVGElement({{u"stroke-width"_qs, u"-2"_qs},
                     {u"stroke-linejoin"_qs, u"arcs"_qs},
                     {u"stroke-linecap"_qs, u"foo"_qs},
                     {u"opacity"_qs, u"3"_qs}});
  // A negative width leaves the width unset instead of turning it into 0, because 0 has a meaning
  // of its own: it draws a hairline. Unknown join and cap words leave the value 0, and an opacity
  // of 3 is clamped to 1.
  EXPECT_FALSE(c.strokeWidth().has_value());
  EXPECT_EQ(c.lineJoinStyle(), 0);
  EXPECT_EQ(c.lineCapStyle(), 0);
  EXPECT_EQ(c.opacity(), 1.0);

  SVGStandardElement d;
  d.parseSVGElement(
      {{u"fill"_qs, u"url(#grad)"_qs}, {u"stroke"_qs, u"url(#s"_qs}, {u"opacity"_qs, u"-1"_qs}});
  EXPECT_EQ(d.fillURL(), u"grad"_qs);
  // The closing bracket is missing in this reference, and the id is still read.
  EXPECT_EQ(d.strokeURL(), u"s"_qs);
  EXPECT_EQ(d.opacity(), 0.0);
}

struct PathCase {
  const char* d;
  const char* expected;  // the path's elements, or "error N" for a syntax error at index N
};

TEST(SVGPathTest, PathGrammar) {
  // Indexes in errors count from 0: in "M10 10,20 20" the comma after a space-separated pair is at
  // 6. A minus sign starts a new number, so "1-2-3" holds three. S mirrors the last control point:
  // (10, 10) about (10, 0) gives (10, -10); after a line it takes the current point instead. A
  // missing y reads 0. Repeated groups of a relative curve each start from the end of the one
  // before, so the second c group counts from (1, 2).
  const PathCase cases[] = {
      {"M10 10 L20 20", "M10,10 L20,20"},
      {"M10,10 20,20", "M10,10 L20,20"},
      {"M10 10,20 20", "error 6"},
      {"L10 10  20 20", "error 8"},
      {"M0 0 L10-5", "M0,0 L10,-5"},
      {"M0 0 L1 1-2-3", "M0,0 L1,1 L-2,-3"},
      {"M0 0 H10 V10", "M0,0 L10,0 L10,10"},
      {"M0 0 C0 10 10 10 10 0 S20 -10 20 0", "M0,0 C0,10 10,10 10,0 C10,-10 20,-10 20,0"},
      {"M0 0 L10 0 S20 10 30 0", "M0,0 L10,0 C10,0 20,10 30,0"},
      {"m5 5 l10 0 z m5 0", "M5,5 L15,5 L5,5 M20,5"},
      {"M0 0 A5 5 10 10 l5 0", "M0,0 L10,10 L5,0"},
      {"M0 0 A5 5 0 0 1 10 10", "error 14"},
      {"M0 0 Q5 5 10 0", "error 5"},
      {"M0 0 L+5 5", "error 6"},
      {"M10", "M10,0"},
      {"M10 L20 20", "M10,0 L20,20"},
      {"M1.2.3 4", "M0,4"},
      {"M1e-5 0", "M1e-05,0"},
      {"m1 1 c1 0 1 1 0 1 1 0 1 1 0 1", "M1,1 C2,1 2,2 1,2 C2,2 2,3 1,3"},
      {"M0 0 a1 1 1 1", "M0,0 L1,1 L2,2"},
      {"   ", ""},
      {"M0 0\tL1 1", "error 4"},
  };
  for (const PathCase& c : cases) {
    // A new error for each row, so a message from one row cannot pass for the result of the next.
    kvp::SystemError error;
    const std::optional<QPainterPath> path =
        SVGPath::copyPathFromDStringError(QString::fromUtf8(c.d), &error);
    // The index is taken as the last word of the error's description, so the message has to go on
    // ending with it.
    const QString got =
        path ? describe(*path)
             : QStringLiteral("error %1").arg(error.localizedDescription().section(u' ', -1));
    EXPECT_EQ(got.toStdString(), c.expected) << c.d;
    if (!path) {
      EXPECT_EQ(error.domain(), u"dStringParseError"_qs);
      EXPECT_EQ(error.code(), 1);
      EXPECT_TRUE(error.localizedDescription().startsWith(u"could not parse "_qs));
    }
  }
}

TEST(SVGPathTest, ElementAcceptsAndRefuses) {
  SVGPath empty;
  // A missing path text is refused, whereas one of blanks only, further down, is accepted as an
  // empty path.
  EXPECT_FALSE(empty.parseSVGElement({{u"d"_qs, QString()}}));
  SVGPath bad;
  EXPECT_FALSE(bad.parseSVGElement({{u"d"_qs, u"M0 0 Q1 1 2 2"_qs}}));
  SVGPath spaces;
  EXPECT_TRUE(spaces.parseSVGElement({{u"d"_qs, u"  "_qs}}));
  SVGPath curve;
  // With control points at y = 100 and both ends at 0, y is 300 × t × (1 - t), which peaks at 75
  // for t = 0.5.
  ASSERT_TRUE(curve.parseSVGElement({{u"d"_qs, u"M0 0 C0 100 10 100 10 0"_qs}}));
  // The bounds of the curve itself, not of its control points (which reach y = 100).
  EXPECT_NEAR(curve.boundingBox().height(), 75.0, 0.01);
  // The copy arrives as a more general type, hence the cast back to SVGPath before the outlines
  // can be compared.
  const auto copy = curve.copyWithZone();
  EXPECT_EQ(static_cast<SVGPath&>(*copy).path(), curve.path());
}

TEST(SVGShapesTest, RectanglesAndRadii) {
  // A rectangle is refused when both sides are zero or one is negative; a single zero side passes.
  // Radii are limited to half a side, and a missing ry takes rx after that limit: in 40 × 100 an
  // rx of 30 becomes 20, and ry becomes 20 although half the height would allow 30. In 100 × 4 the
  // copied 5 is then cut to 2. A given ry of 0 stays 0, a negative rx loses its sign, and an rx
  // that is present but empty counts as given.
  struct Case {
    SVGAttributes attributes;
    bool accepted;
    double rx, ry;
  } cases[] = {
      {{{u"width"_qs, u"10"_qs}, {u"height"_qs, u"0"_qs}}, true, 0, 0},
      {{{u"width"_qs, u"0"_qs}, {u"height"_qs, u"0"_qs}}, false, 0, 0},
      {{{u"width"_qs, u"-5"_qs}, {u"height"_qs, u"0"_qs}}, false, 0, 0},
      {{{u"width"_qs, u"100"_qs}, {u"height"_qs, u"4"_qs}, {u"rx"_qs, u"5"_qs}}, true, 5, 2},
      {{{u"width"_qs, u"40"_qs}, {u"height"_qs, u"100"_qs}, {u"rx"_qs, u"30"_qs}}, true, 20, 20},
      {{{u"width"_qs, u"40"_qs},
        {u"height"_qs, u"40"_qs},
        {u"rx"_qs, u"5"_qs},
        {u"ry"_qs, u"0"_qs}},
       true,
       5,
       0},
      {{{u"width"_qs, u"40"_qs}, {u"height"_qs, u"40"_qs}, {u"rx"_qs, u"-6"_qs}}, true, 6, 6},
      {{{u"width"_qs, u"40"_qs},
        {u"height"_qs, u"40"_qs},
        {u"rx"_qs, QString()},
        {u"ry"_qs, u"4"_qs}},
       true,
       0,
       4},
  };
  for (const Case& c : cases) {
    SVGRect rect;
    EXPECT_EQ(rect.parseSVGElement(c.attributes), c.accepted);
    // Radii mean nothing for a refused rectangle, so only the refusal is checked.
    if (!c.accepted) continue;
    EXPECT_EQ(rect.rx(), c.rx);
    EXPECT_EQ(rect.ry(), c.ry);
  }
  // Rounded corners: the outline keeps inside the rectangle and cuts its corners.
  SVGRect rounded;
  ASSERT_TRUE(rounded.parseSVGElement({{u"width"_qs, u"40"_qs},
                                       {u"height"_qs, u"20"_qs},
                                       {u"rx"_qs, u"10"_qs},
                                       {u"ry"_qs, u"5"_qs}}));
  const QPainterPath outline = *rounded.newCachedPath();
  EXPECT_EQ(outline.boundingRect(), QRectF(0, 0, 40, 20));
  // The corner ellipse has its centre at (10, 5) and radii 10 and 5. For (0.5, 0.5) the sum 0.95²
  // + 0.9² ≈ 1.71 exceeds 1, so the point is cut off; for (5, 2.5) it is 0.25 + 0.25, well inside.
  EXPECT_FALSE(outline.contains(QPointF(0.5, 0.5)));
  EXPECT_TRUE(outline.contains(QPointF(20, 10)));
  EXPECT_TRUE(outline.contains(QPointF(5, 2.5)));
  EXPECT_EQ(rounded.boundingBox(), QRectF(0, 0, 40, 20));
}

TEST(SVGShapesTest, CirclesEllipsesLinesAndPoints) {
  // A circle needs its r and an ellipse both radii, while a missing centre counts as 0. A line is
  // accepted without any attributes and carries black as its own stroke colour.
  SVGCircle noRadius;
  EXPECT_FALSE(noRadius.parseSVGElement({{u"cx"_qs, u"5"_qs}}));
  SVGCircle circle;
  ASSERT_TRUE(circle.parseSVGElement({{u"r"_qs, u"5"_qs}}));
  EXPECT_EQ(circle.boundingBox(), QRectF(-5, -5, 10, 10));
  SVGEllipse ellipse;
  EXPECT_FALSE(
      ellipse.parseSVGElement({{u"cx"_qs, u"1"_qs}, {u"cy"_qs, u"1"_qs}, {u"rx"_qs, u"1"_qs}}));
  SVGLine line;
  EXPECT_TRUE(line.parseSVGElement({}));
  EXPECT_EQ(line.ownStrokeColor(), QColor(Qt::black));

  // With an odd count of numbers a polyline is refused, while a polygon drops the last one and
  // closes what is left. Empty pieces between commas are skipped, and a single number gives
  // neither shape a point. In the tab row 1, 3 and 4 are read, so the polygon keeps the one point
  // (1, 3), and closing it adds no line.
  struct Case {
    const char* points;
    const char* polyline;  // "" = refused
    const char* polygon;
  } cases[] = {
      {"10,10 20,20 30", "", "M10,10 L20,20 L10,10"},
      {"10,10,,20,20", "M10,10 L20,20", "M10,10 L20,20 L10,10"},
      {"5", "", ""},
      {"1\t2 3 4", "", "M1,3"},  // a tab is no separator: "1\t2" reads 1
  };
  for (const auto& c : cases) {
    SVGPolyline polyline;
    const bool a = polyline.parseSVGElement({{u"points"_qs, QString::fromUtf8(c.points)}});
    // A refusal is turned into an empty string, so the table cannot tell it from a shape accepted
    // with an empty path.
    EXPECT_EQ(a ? describe(*polyline.path()).toStdString() : std::string(), c.polyline) << c.points;
    SVGPolygon polygon;
    const bool b = polygon.parseSVGElement({{u"points"_qs, QString::fromUtf8(c.points)}});
    EXPECT_EQ(b ? describe(*polygon.path()).toStdString() : std::string(), c.polygon) << c.points;
  }
}

TEST(SVGGradientTest, GradientsStopsAndSolidColours) {
  SVGLinearGradient plain;
  // A gradient without an id is refused. The same object is then parsed again with one and
  // accepted.
  EXPECT_FALSE(plain.parseSVGElement({}));
  ASSERT_TRUE(plain.parseSVGElement({{u"id"_qs, u"g"_qs}, {u"x2"_qs, u"100%"_qs}}));
  EXPECT_EQ(plain.p1(), QPointF(0, 0));
  // In a coordinate the percent sign only ends the number, so "100%" reads 100; a stop's offset of
  // "50%", by contrast, becomes 0.5.
  EXPECT_EQ(plain.p2(), QPointF(100, 0));
  EXPECT_FALSE(plain.userSpaceOnUse());
  SVGLinearGradient capital;
  capital.parseSVGElement({{u"id"_qs, u"g"_qs}, {u"gradientUnits"_qs, u"UserSpaceOnUse"_qs}});
  // The unit name is matched with its exact case, and another spelling leaves the gradient
  // relative to the shape.
  EXPECT_FALSE(capital.userSpaceOnUse());

  SVGRadialGradient radial;
  ASSERT_TRUE(radial.parseSVGElement({{u"id"_qs, u"r"_qs}, {u"cx"_qs, u"0.3"_qs}}));
  // Without a focal point of its own the gradient uses its centre. 0.3 has no exact float, hence
  // the tolerance; the default 0.5 has one and is compared exactly.
  EXPECT_NEAR(radial.focalPoint().x(), 0.3, 1e-7);
  EXPECT_EQ(radial.focalPoint().y(), 0.5);
  SVGRadialGradient negative;
  // A negative radius refuses the gradient, whereas a radius of zero is accepted.
  EXPECT_FALSE(negative.parseSVGElement({{u"id"_qs, u"r"_qs}, {u"r"_qs, u"-1"_qs}}));
  SVGRadialGradient zero;
  EXPECT_TRUE(zero.parseSVGElement({{u"id"_qs, u"r"_qs}, {u"r"_qs, u"0"_qs}}));

  // A stop keeps its offset as written, even 1.5; limiting it is left to the gradient's list for
  // the painter. Its opacity is clamped, so 2 counts as 1, and an opacity without a colour still
  // leaves the colour invalid. As with fills, the style wins over the attribute.
  struct StopCase {
    SVGAttributes attributes;
    double offset;
    QColor color;
  } stops[] = {
      {{{u"offset"_qs, u"50%"_qs}}, 0.5, QColor()},
      {{{u"offset"_qs, u"150%"_qs},
        {u"stop-color"_qs, u"#ff0000"_qs},
        {u"stop-opacity"_qs, u"2"_qs}},
       1.5,
       QColor(255, 0, 0)},
      {{{u"stop-opacity"_qs, u"0.5"_qs}}, 0, QColor()},
      {{{u"stop-color"_qs, u"#ff0000"_qs},
        {u"style"_qs, u"stop-color:#00ff00;stop-opacity:0.25"_qs}},
       0,
       QColor::fromRgbF(0, 1, 0, 0.25f)},
  };
  for (const auto& c : stops) {
    SVGStop stop;
    EXPECT_TRUE(stop.parseSVGElement(c.attributes));
    EXPECT_DOUBLE_EQ(stop.offset(), c.offset);
    EXPECT_EQ(stop.color(), c.color);
  }

  // Stops reach the painter in document order, clamped and never going back.
  SVGLinearGradient g;
  // Each offset is limited to 0 to 1 and then raised to the one before it: 0.6 stays, 0.2 becomes
  // 0.6, 1.5 becomes 1, and -1 becomes 0 and is raised to 1.
  for (const char* offset : {"0.6", "0.2", "1.5", "-1"}) {
    auto stop = std::make_shared<SVGStop>();
    stop->parseSVGElement(
        {{u"offset"_qs, QString::fromUtf8(offset)}, {u"stop-color"_qs, u"red"_qs}});
    g.addStopElement(stop);
  }
  // A stop without a colour is counted among the gradient's stops but not passed to the painter,
  // hence five stops here and four painted ones.
  auto colourless = std::make_shared<SVGStop>();
  g.addStopElement(colourless);
  EXPECT_EQ(g.countOfStops(), 5u);
  // Index 5 is one past the last stop: asking for it gives 0 and an invalid colour.
  EXPECT_EQ(g.offsetForStopAtIndex(5), 0.0);
  EXPECT_FALSE(g.colorForStopAtIndex(5).isValid());
  const QGradientStops painted = g.gradientStops();
  // Has to stop the test on a wrong size, because the lines below index the list directly.
  ASSERT_EQ(painted.size(), 4);
  EXPECT_FLOAT_EQ(float(painted[0].first), 0.6f);
  EXPECT_FLOAT_EQ(float(painted[1].first), 0.6f);
  EXPECT_DOUBLE_EQ(painted[2].first, 1.0);
  EXPECT_DOUBLE_EQ(painted[3].first, 1.0);

  SVGSolidColor unnamed;
  // A solid colour takes its name from xml:id alone, unlike the gradients above, which are known
  // by their plain id.
  unnamed.parseSVGElement({{u"id"_qs, u"main_color"_qs}, {u"solid-color"_qs, u"red"_qs}});
  EXPECT_TRUE(unnamed.name().isEmpty());
  SVGSolidColor named;
  named.parseSVGElement({{u"xml:id"_qs, u"main_color"_qs},
                         {u"solid-color"_qs, u"red"_qs},
                         {u"solid-opacity"_qs, u"0.5"_qs}});
  EXPECT_EQ(named.name(), u"main_color"_qs);
  EXPECT_NEAR(named.color().alphaF(), 0.5, 0.01);
}

}  // namespace
