/*
 * Pins down how KvColor stores, compares, prints, creates and derives colours. Two precisions meet
 * here: components are doubles in memory but single precision in an archive, so exact checks go
 * through expectComponents, while colours that have been through an archive or QColor are mostly
 * compared with isEqualToColor, which rounds to thousandths. Archives are tried both as the bare
 * bytes of data() and inside a keyed archive, which unarchive() turns back into a colour. The seed
 * for random colours is state shared by the whole class, so the test that sets it also clears it.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <cmath>

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvColor.h"
#include "TestEnvironment.h"

namespace {

// The tolerance is tight enough to tell a double from a widened float: 0.2 stored in single
// precision comes back about 3e-9 too high and fails against 0.2. Expected values for colours read
// from an archive must therefore be the widened ones.
void expectComponents(const KvColor& color, double red, double green, double blue, double alpha) {
  EXPECT_NEAR(color.red(), red, 1e-12);
  EXPECT_NEAR(color.green(), green, 1e-12);
  EXPECT_NEAR(color.blue(), blue, 1e-12);
  EXPECT_NEAR(color.alpha(), alpha, 1e-12);
}

// Archives computed once with python3's struct module ('<4f').
TEST(KvColorArchive, MatchesLittleEndianFloatFixtures) {
  QFile fixture(kvtest::fixturePath(QStringLiteral("colour_archives.txt")));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly | QIODevice::Text));
  int rows = 0;
  while (!fixture.atEnd()) {
    const QString line = QString::fromUtf8(fixture.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList parts = line.split(QLatin1Char('|'));
    // Fatal, because parts[1] and parts[2] are indexed below. A row holds the components to write,
    // the archive in hex and the components expected after reading.
    ASSERT_EQ(parts.size(), 3) << line.toStdString();
    const QStringList in = parts[0].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList back = parts[2].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const KvColor color(in[0].toDouble(), in[1].toDouble(), in[2].toDouble(), in[3].toDouble());
    const QByteArray archive = color.data();
    // Four floats of four bytes each.
    EXPECT_EQ(archive.size(), 16);
    EXPECT_EQ(archive.toHex(), parts[1].trimmed().toLatin1()) << line.toStdString();

    const std::optional<KvColor> read = KvColor::initWithData(archive);
    ASSERT_TRUE(read.has_value());
    // Compared with the third column, not the first: the components have lost precision in the
    // archive, and the narrow tolerance would reject the original numbers.
    expectComponents(*read, back[0].toDouble(), back[1].toDouble(), back[2].toDouble(),
                     back[3].toDouble());
    ++rows;
  }
  // Without a minimum, a fixture holding nothing but comments would pass with no colour checked.
  EXPECT_GE(rows, 5);
}

TEST(KvColorArchive, RoundTripIsEqualButSinglePrecision) {
  const KvColor written(0.2, 0.4, 0.6, 1.0);
  const std::optional<KvColor> read = KvColor::initWithData(written.data());
  ASSERT_TRUE(read.has_value());
  // Equality survives the loss because 0.2 and 0.20000000298 both round to 200 thousandths.
  EXPECT_TRUE(read->isEqualToColor(written));
  EXPECT_NE(read->red(), 0.2);  // single precision: 0.20000000298…
  EXPECT_NEAR(read->red(), 0.2, 1e-7);
}

TEST(KvColorArchive, NoDataIsGreyOtherLengthsAreNoColour) {
  // A null array gives the default grey. The length 0 in the loop below makes an array that is
  // empty but not null, and that one gives no colour.
  const std::optional<KvColor> none = KvColor::initWithData(QByteArray());
  ASSERT_TRUE(none.has_value());
  expectComponents(*none, 0.5, 0.5, 0.5, 1.0);
  for (int length : {0, 1, 15, 17, 32}) {
    const QByteArray data(length, '\x01');
    EXPECT_FALSE(KvColor::initWithData(data).has_value()) << length;
  }
}

// A file that cannot be opened yields a null array and no test failure of its own.
QByteArray readFixture(const char* name) {
  QFile file(kvtest::fixturePath(QString::fromLatin1(name)));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The class name is registered with its factory before decoding, so the reader can build the
// object. A root that is missing or of another type leaves the cast null and gives nullopt. The
// colour is returned by value, as the pointer is only good while the decoded object lives.
std::optional<KvColor> unarchive(const QByteArray& archive) {
  kvp::KeyedUnarchiver reader(archive);
  reader.registerClass(QStringLiteral("KvColor"), &KvColor::initWithCoder);
  const QVariant root = reader.decodeTopLevelObject({QStringLiteral("KvColor")});
  const auto object = root.value<kvp::ArchivableObject>();
  const auto* color = dynamic_cast<const KvColor*>(object.get());
  if (!color) return std::nullopt;
  return *color;
}

// Archives written with python3's plistlib in the platform's keyed-archive layout.
TEST(KvColorArchive, KeyedArchiveUnderColorData) {
  const std::optional<KvColor> fromPython = unarchive(readFixture("colour_archive_python.bplist"));
  ASSERT_TRUE(fromPython.has_value());
  EXPECT_TRUE(fromPython->isEqualToColor(KvColor(0.2, 0.4, 0.6, 1.0)));
  EXPECT_FALSE(unarchive(readFixture("colour_archive_short.bplist")).has_value());

  const auto orange = std::make_shared<KvColor>(KvColor::orangeColor());
  const QByteArray archive = kvp::KeyedArchiver::archivedDataWithRootObject(orange);
  ASSERT_FALSE(archive.isEmpty());
  // The key has to appear in the archive as plain text, as a round trip alone would also pass with
  // another key used on both sides.
  EXPECT_TRUE(archive.contains("colorData"));
  const std::optional<KvColor> back = unarchive(archive);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->isEqualToColor(KvColor::orangeColor()));
}

TEST(KvColorCompare, EqualityRoundsToThousandths) {
  const struct {
    double a;
    double b;
    bool equal;
  } cases[] = {
      {0.1234, 0.1231, true},   // both 123
      {0.1234, 0.1236, false},  // 123 and 124
      {0.0, 0.0004, true},     {0.0, 0.0006, false}, {1.0, 0.9996, true},
  };
  for (const auto& c : cases) {
    // The difference is put into one component at a time, the other three staying at 0.3, so a
    // component left out of the comparison shows up. Alpha counts too.
    for (int component = 0; component < 4; ++component) {
      double first[4] = {0.3, 0.3, 0.3, 0.3};
      double second[4] = {0.3, 0.3, 0.3, 0.3};
      first[component] = c.a;
      second[component] = c.b;
      const KvColor x(first[0], first[1], first[2], first[3]);
      const KvColor y(second[0], second[1], second[2], second[3]);
      EXPECT_EQ(x.isEqualToColor(y), c.equal) << c.a << " vs " << c.b << " in " << component;
      EXPECT_EQ(x == y, c.equal);
    }
  }
}

TEST(KvColorCompare, HashPacksRoundedBytes) {
  // Red sits in the highest byte and alpha in the lowest: orange (1, 0.5, 0, 1) packs to FF, 80,
  // 00, FF.
  EXPECT_EQ(KvColor::whiteColor().hash(), 0xFFFFFFFFu);
  EXPECT_EQ(KvColor::clearColor().hash(), 0u);
  EXPECT_EQ(KvColor::orangeColor().hash(), 0xFF8000FFu);  // 127.5 rounds to 128
  // Out of range counts as 255, on either side.
  EXPECT_EQ(KvColor(-0.5, 2.0, 0.0, 1.0).hash(), 0xFFFF00FFu);
}

TEST(KvColorOutput, HexTruncatesAndIgnoresAlpha) {
  // Here 127.5 is cut to 127, or 7F, while the hash of the same orange rounds up to 80. The two
  // must not share one conversion.
  EXPECT_EQ(KvColor::orangeColor().hexColor(), QStringLiteral("#FF7F00"));
  EXPECT_EQ(KvColor(0.2, 0.4, 0.6, 0.0).hexColor(), QStringLiteral("#336699"));
  EXPECT_EQ(KvColor::blackColor().hexColor(), QStringLiteral("#000000"));
}

TEST(KvColorOutput, Description) {
  EXPECT_EQ(KvColor(1, 0.5, 0, 0.25).description(),
            QStringLiteral("KvColor[1.000000, 0.500000, 0.000000, 0.250000]"));
}

TEST(KvColorCreate, ConstantsAndDefault) {
  expectComponents(KvColor(), 0.5, 0.5, 0.5, 1);
  expectComponents(KvColor::lightGrayColor(), 0.75, 0.75, 0.75, 1);
  expectComponents(KvColor::darkGrayColor(), 0.25, 0.25, 0.25, 1);
  expectComponents(KvColor::purpleColor(), 0.5, 0, 0.5, 1);
  expectComponents(KvColor::yellowColor(), 1, 1, 0, 1);
  expectComponents(KvColor::clearColor(), 0, 0, 0, 0);
  // Brown's parts are the single precision values of 0.6 and 0.3, so plain 0.6 would miss the
  // tolerance.
  expectComponents(KvColor::brownColor(), 0.6000000238418579, 0.30000001192092896, 0, 1);
  // The constants are handed out by reference, and repeated calls must give the same object.
  EXPECT_EQ(&KvColor::cyanColor(), &KvColor::cyanColor());
}

TEST(KvColorCreate, SystemColourConversion) {
  // An invalid QColor becomes opaque red.
  expectComponents(KvColor::initWithSystemColor(QColor()), 1, 0, 0, 1);
  const KvColor fromHsv = KvColor::colorWithSystemColor(QColor::fromHsvF(0.0f, 1.0f, 1.0f));
  EXPECT_TRUE(fromHsv.isEqualToColor(KvColor::redColor()));
  const KvColor teal = KvColor::initWithSystemColor(QColor(0, 128, 128, 255));
  // QColor keeps 16 bits a channel, hence the wider tolerance.
  EXPECT_NEAR(teal.green(), 128.0 / 255.0, 1e-4);
  EXPECT_TRUE(KvColor(0.2, 0.4, 0.6, 0.5).systemColor() ==
              QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f));
}

TEST(KvColorCreate, InverseAndRandom) {
  EXPECT_FALSE(KvColor::inverseOfColor(std::nullopt).has_value());
  const std::optional<KvColor> inverse = KvColor::inverseOfColor(KvColor(0.2, 0.4, 1.0, 0.3));
  ASSERT_TRUE(inverse.has_value());
  // Each colour component becomes 1 minus itself; alpha is kept.
  expectComponents(*inverse, 0.8, 0.6, 0.0, 0.3);

  for (int i = 0; i < 200; ++i) {
    const KvColor random = KvColor::randomColorWithAlpha(0.7);
    for (double c : {random.red(), random.green(), random.blue()}) {
      EXPECT_GE(c, 0.0);
      EXPECT_LE(c, 0.999);
      EXPECT_NEAR(c * 1000, std::round(c * 1000), 1e-9);  // steps of 0.001
    }
    EXPECT_DOUBLE_EQ(random.alpha(), 0.7);
  }
}

TEST(KvColorRandom, RepeatsTheSameColoursFromTheSameSeed) {
  const auto takeFive = [] {
    QList<QColor> colors;
    for (int i = 0; i < 5; ++i) colors << KvColor::randomColorWithAlpha(1).systemColor();
    return colors;
  };
  KvColor::repeatRandomColorsFromSeed(7);
  const QList<QColor> first = takeFive();
  KvColor::repeatRandomColorsFromSeed(8);
  const QList<QColor> other = takeFive();
  KvColor::repeatRandomColorsFromSeed(7);
  EXPECT_EQ(takeFive(), first);
  EXPECT_NE(other, first);
  // Without a seed the colours are fresh again: five in a row repeating is all but impossible.
  KvColor::repeatRandomColorsFromSeed(std::nullopt);
  // Clearing the seed also stops later random colours from following the sequence of seed 7.
  EXPECT_NE(takeFive(), first);
}

TEST(KvColorDerive, LevelsAndAverages) {
  const KvColor base(0.4, 0.6, 0.8, 0.5);
  // Shadow blends towards opaque black: 0.4 * (1 - 0.5) = 0.2, and alpha goes from 0.5 halfway to
  // 1, giving 0.75.
  expectComponents(base.shadowWithLevel(0.5), 0.2, 0.3, 0.4, 0.75);
  expectComponents(base.shadowWithLevel(2.0), 0, 0, 0, 1);  // clamped to 1
  expectComponents(base.shadowWithLevel(-1.0), 0.4, 0.6, 0.8, 0.5);
  // The second variant subtracts the level, stops at 0 and leaves alpha alone: 0.4 - 0.5 becomes
  // 0.
  expectComponents(base.shadow2WithLevel(0.5), 0, 0.1, 0.30000000000000004, 0.5);
  expectComponents(base.highlightWithLevel(0.5), 0.7, 0.8, 0.9, 0.75);
  // Adds the level and stops at 1, so 0.8 + 0.3 becomes 1.0; highlightWithLevel instead covers
  // part of the distance to 1.
  expectComponents(base.highlight2WithLevel(0.3), 0.7, 0.8999999999999999, 1.0, 0.5);
  expectComponents(base.avgColorWithColor(KvColor(0, 0, 0, 1)), 0.2, 0.3, 0.4, 0.75);
  // The factor is the other colour's share: 0.4 * 0.75 + 1 * 0.25 = 0.55.
  expectComponents(base.avgColorWithColorOtherColorFactor(KvColor(1, 1, 1, 1), 0.25), 0.55, 0.7,
                   0.85, 0.625);
  // The factor is not clamped.
  expectComponents(KvColor(0, 0, 0, 0).avgColorWithColorOtherColorFactor(KvColor(1, 1, 1, 1), 2), 2,
                   2, 2, 2);
  expectComponents(base.colorWithNewAlpha(0.1), 0.4, 0.6, 0.8, 0.1);
}

TEST(KvColorDraw, SetFillAndStroke) {
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  KvColor::blueColor().setFill(painter);
  KvColor::redColor().setStroke(painter);
  EXPECT_EQ(painter.brush().color(), QColor(Qt::blue));
  EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
  KvColor::greenColor().set(painter);
  EXPECT_EQ(painter.brush().color(), QColor(Qt::green));
  EXPECT_EQ(painter.pen().color(), QColor(Qt::green));
  // With no outline, the pixel read below can only come from the brush.
  painter.setPen(Qt::NoPen);
  painter.drawRect(0, 0, 4, 4);
  // Painting is finished before the image is read.
  painter.end();
  EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::green));
}

}  // namespace
