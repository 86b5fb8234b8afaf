// Drawing checked at known pixels: paints and their inheritance, opacity products, transforms,
// gradient ends, lines, text position and size.

#include "SVGData.h"
#include "SVGRootGroup.h"
#include "SVGText.h"

#include <gtest/gtest.h>

#include <QtGui/QFontDatabase>
#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace {

// The document drawn at scale 1 onto a transparent image (so alphas can be read back).
QImage drawSvg(const QByteArray& svg, int size = 40, const QColor& background = Qt::transparent) {
  // Needs no file: the bytes are parsed straight into a fresh document, which has to happen before
  // drawing. The painter gets no transform and the image size sets no scale, so user unit (x, y)
  // lands on pixel (x, y) and a larger size only adds room round the picture.
  SVGData document;
  document.convertPathesFromXmlData(svg);
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A QImage made from a size alone holds undefined pixels, so without this fill the alphas read
  // back later would mean nothing.
  image.fill(background);
  QPainter painter(&image);
  document.drawInCGContext(painter);
  // Ends the drawing before the image is handed back; the painter's destructor would run only
  // after the return value is made.
  painter.end();
  return image;
}

// The viewBox matches the 40 pixels drawSvg uses by default, so coordinates in a test body are
// pixel indexes too. The root carries no fill or stroke of its own, which the cases about defaults
// depend on.
QByteArray svg(const QByteArray& body) { return "<svg viewBox='0 0 40 40'>" + body + "</svg>"; }

// One row checks one pixel. A drawing that must be looked at in two places takes two rows with the
// same body, as the hairline does.
struct PixelCase {
  const char* name;
  QByteArray body;
  QPoint at;
  QColor expected;  // compared per component within 2
};

// Every row is drawn as a document of its own, so ids such as "g" can be used again in another row
// without meeting each other.
void expectPixels(const PixelCase* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const PixelCase& c = cases[i];
    // The image stores premultiplied colours and pixelColor divides the alpha out again: red at
    // alpha 64 reads as about (255, 0, 0, 64), not (64, 0, 0, 64). The rounding in that step is
    // one reason for the tolerance of 2.
    const QColor got = drawSvg(svg(c.body)).pixelColor(c.at);
    const bool near = std::abs(got.red() - c.expected.red()) <= 2 &&
                      std::abs(got.green() - c.expected.green()) <= 2 &&
                      std::abs(got.blue() - c.expected.blue()) <= 2 &&
                      std::abs(got.alpha() - c.expected.alpha()) <= 2;
    // EXPECT rather than ASSERT, so one wrong pixel does not hide the rows after it. HexArgb keeps
    // the alpha in the message, often the only component that differs.
    EXPECT_TRUE(near) << c.name << ": got " << got.name(QColor::HexArgb).toStdString()
                      << " expected " << c.expected.name(QColor::HexArgb).toStdString();
  }
}

// Differs from opaque black in its alpha alone, so the alpha comparison is what tells "nothing
// painted" from "painted black".
const QColor kNothing(0, 0, 0, 0);

// A fill or stroke of none on a group reaches its children and holds even against a child's own
// gradient; a child's own colour or solid colour lifts it. Strokes are probed where they surely
// cover the pixel: a 4 wide stroke on the edge x = 10 spans 8 to 12, and a line at y = 20 spans 18
// to 22. The hairline at y = 20.5 runs through the middle of pixel row 20, which leaves row 22
// empty.
TEST(SVGDrawingTest, PaintsAndInheritance) {
  // Expected alphas come from products of 255: 0.8 gives 204, where multiplying by the hex alpha
  // 0x80 as well would give about 102; 0.5 × 0.5 gives 64. Two overlapping children at half
  // opacity leave 0.5 × 0.5 of the background, so the alpha is 0.75 × 255 ≈ 191. A group blended
  // as one layer would give 128 instead.
  const PixelCase cases[] = {
      {"root without fill fills black",
       "<rect width='40' height='40'/>",
       {20, 20},
       QColor(0, 0, 0)},
      {"style over attribute",
       "<rect width='40' height='40' fill='#00ff00' style='fill:#ff0000;stroke:none'/>",
       {20, 20},
       QColor(255, 0, 0)},
      {"spaced style value ignored: inherited",
       "<g fill='#0000ff'><rect width='40' height='40' style='fill: #ff0000'/></g>",
       {20, 20},
       QColor(0, 0, 255)},
      {"group none inherited",
       "<g fill='none'><rect width='40' height='40'/></g>",
       {20, 20},
       kNothing},
      {"own colour lifts none",
       "<g fill='none'><rect width='40' height='40' fill='red'/></g>",
       {20, 20},
       QColor(255, 0, 0)},
      {"own gradient does not lift none",
       "<linearGradient id='g'><stop offset='0' stop-color='red'/></linearGradient>"
       "<g fill='none'><rect width='40' height='40' fill='url(#g)'/></g>",
       {20, 20},
       kNothing},
      {"own solid stroke lifts none",
       "<solidColor xml:id='s' solid-color='#00ff00'/>"
       "<g stroke='none'><rect x='10' y='10' width='20' height='20' fill='none' stroke='url(#s)' "
       "stroke-width='4'/></g>",
       {10, 20},
       QColor(0, 255, 0)},
      {"root stroke url forbids inherited strokes",
       "<rect x='10' y='10' width='20' height='20' fill='none'/>",
       {10, 20},
       kNothing},
      {"reference to nothing falls back to colour",
       "<g fill='#0000ff'><rect width='40' height='40' fill='url(#missing)'/></g>",
       {20, 20},
       QColor(0, 0, 255)},
      {"invalid hex leaves the colour unset",
       "<g fill='#0000ff'><rect width='40' height='40' fill='#12345'/></g>",
       {20, 20},
       QColor(0, 0, 255)},
      {"ARGB hex keeps its alpha",
       "<rect width='40' height='40' fill='#80FF0000'/>",
       {20, 20},
       QColor(255, 0, 0, 128)},
      {"fill opacity replaces the hex alpha",
       "<rect width='40' height='40' fill='#80FF0000' fill-opacity='0.8'/>",
       {20, 20},
       QColor(255, 0, 0, 204)},
      {"group fill opacity inherited",
       "<g fill-opacity='0.5'><rect width='40' height='40' fill='#ff0000'/></g>",
       {20, 20},
       QColor(255, 0, 0, 128)},
      {"opacities multiply",
       "<g opacity='0.5'><rect width='40' height='40' fill='#ff0000' opacity='0.5'/></g>",
       {20, 20},
       QColor(255, 0, 0, 64)},
      {"group opacity over overlapping children multiplies per child",
       "<g opacity='0.5'><rect width='40' height='40' fill='#ff0000'/><rect width='40' height='40' "
       "fill='#ff0000'/></g>",
       {20, 20},
       QColor(255, 0, 0, 191)},
      {"zero alpha paints nothing",
       "<rect width='40' height='40' fill='red' fill-opacity='0'/>",
       {20, 20},
       kNothing},
      {"line defaults to black even under a red stroke",
       "<g stroke='red'><line x1='0' y1='20' x2='40' y2='20' stroke-width='4'/></g>",
       {20, 20},
       QColor(0, 0, 0)},
      {"line suppressed only by its own none",
       "<line x1='0' y1='20' x2='40' y2='20' stroke-width='4' stroke='none'/>",
       {20, 20},
       kNothing},
      {"line with a gradient stroke reference: own colour",
       "<linearGradient id='g'><stop offset='0' stop-color='red'/></linearGradient>"
       "<line x1='0' y1='20' x2='40' y2='20' stroke-width='4' stroke='url(#g)'/>",
       {20, 20},
       QColor(0, 0, 0)},
      {"stroke width 0 is a hairline",
       "<line x1='0' y1='20.5' x2='40' y2='20.5' stroke-width='0'/>",
       {20, 20},
       QColor(0, 0, 0)},
      {"stroke width 0: nothing beside the hairline",
       "<line x1='0' y1='20.5' x2='40' y2='20.5' stroke-width='0'/>",
       {20, 22},
       kNothing},
      {"image placeholder in the fill",
       "<image x='10' y='10' width='10' height='10' fill='#00ff00'/>",
       {15, 15},
       QColor(0, 255, 0)},
  };
  expectPixels(cases, std::size(cases));
}

// In the nested groups the square (5, 5)-(7, 7) is doubled to (10, 10)-(14, 14) and then moved to
// (20, 10)-(24, 14); with the outer group acting first it would start at x = 30. Rotating by 90
// about (10, 10) takes (19, 9)-(21, 11) to (9, 19)-(11, 21), which holds pixel (9, 20).
TEST(SVGDrawingTest, TransformsAndGradients) {
  // Gradients are sampled at pixel centres, so the ends are not the pure stop colours: pixel 0
  // lies at 0.5 / 40 = 0.0125, which mixes in 0.0125 × 255 ≈ 3 of blue. The radial centre pixel
  // lies about 0.71 from (20, 20), or 0.035 of a radius of 20, hence 246. The corner pixel is
  // about 26 away, past the radius, and takes the last stop.
  const PixelCase cases[] = {
      // (1, 1)-(2, 2) scaled by 2 then moved by (10, 20): (12, 22)-(14, 24). A swap gives (22, 42).
      {"translate then scale",
       "<rect x='1' y='1' width='1' height='1' fill='red' transform='translate(10,20) scale(2)'/>",
       {13, 23},
       QColor(255, 0, 0)},
      {"translate then scale, nothing where a swap puts it",
       "<rect x='1' y='1' width='1' height='1' fill='red' transform='translate(10,20) scale(2)'/>",
       {23, 3},
       kNothing},
      {"nested groups: own first, then parents",
       "<g transform='translate(10,0)'><g transform='scale(2)'><rect x='5' y='5' width='2' "
       "height='2' fill='red'/></g></g>",
       {21, 11},
       QColor(255, 0, 0)},
      {"rotate about a point",
       "<rect x='19' y='9' width='2' height='2' fill='red' transform='rotate(90 10 10)'/>",
       {9, 20},
       QColor(255, 0, 0)},
      {"linear gradient start colour",
       "<linearGradient id='g'><stop offset='0' stop-color='#ff0000'/><stop offset='1' "
       "stop-color='#0000ff'/></linearGradient><rect x='0' y='0' width='40' height='40' "
       "fill='url(#g)'/>",
       {0, 20},
       QColor(252, 0, 3)},
      {"linear gradient end colour",
       "<linearGradient id='g'><stop offset='0' stop-color='#ff0000'/><stop offset='1' "
       "stop-color='#0000ff'/></linearGradient><rect x='0' y='0' width='40' height='40' "
       "fill='url(#g)'/>",
       {39, 20},
       QColor(3, 0, 252)},
      {"user-space gradient pads its ends",
       "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='15' x2='25'><stop offset='0' "
       "stop-color='#ff0000'/><stop offset='1' stop-color='#0000ff'/></linearGradient><rect "
       "width='40' height='40' fill='url(#g)'/>",
       {35, 20},
       QColor(0, 0, 255)},
      {"radial gradient centre",
       "<radialGradient id='r'><stop offset='0' stop-color='#ffffff'/><stop offset='1' "
       "stop-color='#000000'/></radialGradient><rect width='40' height='40' fill='url(#r)'/>",
       {20, 20},
       QColor(246, 246, 246)},
      {"radial gradient padded corner",
       "<radialGradient id='r'><stop offset='0' stop-color='#ffffff'/><stop offset='1' "
       "stop-color='#000000'/></radialGradient><rect width='40' height='40' fill='url(#r)'/>",
       {1, 1},
       QColor(0, 0, 0)},
      {"gradient without stops: plain fill",
       "<linearGradient id='g'/><rect width='40' height='40' fill='url(#g)'/>",
       {20, 20},
       QColor(0, 0, 0)},
  };
  expectPixels(cases, std::size(cases));
}

// The ink of the text's rows and columns on a transparent image.
QRect ink(const QImage& image) {
  // Starts as a null rectangle, which united() ignores, so the first inked pixel sets the box. An
  // image without ink returns it still null, and the tests ask for that with isNull().
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // The threshold of 64, about a quarter of full coverage, keeps faint antialiased edges from
      // widening the box by a pixel.
      if (image.pixelColor(x, y).alpha() > 64) box = box.united(QRect(x, y, 1, 1));
    }
  }
  return box;
}

// The most opaque pixel of an image.
QColor strongest(const QImage& image) {
  QColor best(0, 0, 0, 0);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // The strict comparison keeps the first of equally opaque pixels, and an empty image gives
      // transparent black. The most opaque pixel is taken because premultiplied colours lose
      // precision as the alpha falls.
      if (image.pixelColor(x, y).alpha() > best.alpha()) best = image.pixelColor(x, y);
    }
  }
  return best;
}

TEST(SVGDrawingTest, TextLineTopLeftAndSize) {
  // The positions below are worked out from this font's metrics. Without the font Qt would
  // substitute another one, so the test stops here.
  ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")));
  const QByteArray text =
      "<text x='10' y='30' font-size='20' font-family=\"'DejaVu Sans'\" fill='#000000'>HH</text>";
  // The 80 pixels leave a margin round the line of text. The scale stays 1, so the box still reads
  // in user units.
  const QImage image = drawSvg(svg(text), 80);
  const QRect box = ink(image);
  // The line's top is y − font-size = 10; DejaVu's capital H sits ascent − cap height below it
  // (0.928 − 0.729 of 20 ≈ 4 units), its base on the baseline 10 + 0.928 × 20 ≈ 28.6.
  EXPECT_NEAR(box.top(), 14, 1);
  // QRect::bottom() is the last row inside the box, so a baseline at 28.6 gives row 28.
  EXPECT_NEAR(box.bottom(), 28, 1);
  EXPECT_NEAR(box.left(), 12, 1);  // the H's left bearing ≈ 0.098 em

  // Font sizes are user units, whatever the device's resolution.
  SVGData document;
  // Repeats the steps of drawSvg by hand, since the helper has no parameter for the resolution.
  document.convertPathesFromXmlData(svg(text));
  QImage hiDpi(80, 80, QImage::Format_ARGB32_Premultiplied);
  hiDpi.setDotsPerMeterX(7559);  // 192 dpi
  hiDpi.setDotsPerMeterY(7559);
  hiDpi.fill(Qt::transparent);
  QPainter painter(&hiDpi);
  document.drawInCGContext(painter);
  painter.end();
  // A font sized in points would grow with the resolution of the device, so an equal box shows
  // that it does not take part.
  EXPECT_EQ(ink(hiDpi), box);

  // Only "x": the line starts at (0, −12), above the picture.
  EXPECT_TRUE(ink(drawSvg(svg("<text x='10'>HH</text>"))).isNull());
  // A half-transparent fill; a span without fill takes the text's colour; its own fill wins.
  const QImage spans = drawSvg(
      svg("<text x='0' y='20' font-size='20' fill='#ff0000' fill-opacity='0.5'>"
          "<tspan x='0' y='20'>H</tspan><tspan x='20' y='20' fill='#0000ff'>H</tspan></text>"),
      40);
  // The spans start at x = 0 and x = 20, and an H of this size is narrower than 20, so each half
  // of the image holds one letter.
  const QColor first = strongest(spans.copy(0, 0, 20, 40));
  // Exact despite the half alpha: in pure red the premultiplied red equals the alpha, and dividing
  // gives 255 back.
  EXPECT_EQ(first.red(), 255);
  // Glyph coverage is partial at this size: half of the opaque text's strongest alpha.
  const QColor opaque = strongest(drawSvg(
      svg("<text x='0' y='20' font-size='20' fill='#ff0000'><tspan x='0' y='20'>H</tspan></text>"),
      40));
  EXPECT_NEAR(first.alpha(), opaque.alpha() / 2.0, 3);
  const QColor second = strongest(spans.copy(20, 0, 20, 40));
  EXPECT_EQ(second.blue(), 255);
  // No red at all, so the span's own fill has replaced the text's colour and is not mixed with it.
  EXPECT_EQ(second.red(), 0);
  // A span still draws inside a text whose fill is none.
  const QImage none = drawSvg(
      svg("<text x='0' y='20' font-size='20' fill='none'>H<tspan x='20' y='20'>H</tspan></text>"),
      40);
  // Columns 0 to 17 hold only the text's own H; the two before the span's start at 20 are left out
  // as a margin.
  EXPECT_TRUE(ink(none.copy(0, 0, 18, 40)).isNull());
  EXPECT_FALSE(ink(none.copy(20, 0, 20, 40)).isNull());

  // Font names: quotes stripped; a list names no family and gives the system font.
  SVGText named;
  // Attributes can be handed to an element directly, without a document round it.
  named.parseSVGElement({{u"font-family"_qs, u"'DejaVu Sans'"_qs}});
  EXPECT_EQ(named.font_family_name(), u"DejaVu Sans"_qs);
  EXPECT_EQ(named.fontToDraw(72).family(), u"DejaVu Sans"_qs);
  SVGText list;
  list.parseSVGElement({{u"font-family"_qs, u"Helvetica, Arial"_qs}});
  // Compared with what Qt reports as the general font, because that family differs between
  // machines.
  EXPECT_EQ(list.fontToDraw(72).family(),
            QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
}

}  // namespace
