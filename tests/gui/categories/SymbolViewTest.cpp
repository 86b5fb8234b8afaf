// The category symbol: ring, dashed ring, built-in symbols, pictures, dictionaries, pies and the
// cached images for menus, at device pixel ratios 1 and 2; the drawn symbols against librsvg.
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <numbers>

#include "CategoriesGuiTestSupport.h"
#include "KvCategorySymbolView.h"
#include "KvSymbolSelectorView.h"
#include "SVGData.h"

namespace {

using namespace categoriesgui;

// Gives a 36-point symbol view a category, a dictionary or a transaction, renders it into an image
// and probes single pixels in points, so the same coordinates serve both pixel ratios. The pie
// test first checks the shares computed by splitEntryDrawingForTransaction and then the arcs
// painted from them, using these three colours, which are far enough apart for a wide tolerance.
// The menu images bypass the view's instances and are checked through a counter of renderings. The
// last test needs no store: it draws the symbol files through SVGData and compares them with the
// output of rsvg-convert.
const QColor kX(200, 40, 40), kY(40, 160, 60), kOwn(40, 60, 200);

class SymbolView : public CategoriesFixture {
 protected:
  QImage render(KvCategorySymbolView& view, double ratio) { return renderWidget(view, ratio); }
  // The colour on the ring's middle circle of a 36-point view at an angle (degrees,
  // counter-clockwise from the positive x axis, y up).
  static QColor ringAt(const QImage& image, double degrees) {
    // The radius 14.3 is the outer radius 35.75 / 2 = 17.875 less half the ring's thickness, 7.15
    // / 2 = 3.575. Image rows grow downwards, so the sine is subtracted: 90 degrees is the point
    // (18, 3.7) at the top.
    const double a = degrees * std::numbers::pi / 180, r = 14.3;
    return pixelAt(image, 18 + r * std::cos(a), 18 - r * std::sin(a));
  }
};

TEST_F(SymbolView, RingsSymbolsPicturesAndDictionariesAtBothRatios) {
  KvCDCategory* blue = colored(QStringLiteral("Blue"), KvColor(0.1, 0.2, 0.8, 1));
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    KvCategorySymbolView view(QRectF(0, 0, 36, 36));
    // The ring: a fifth of the width thick around a hole of three fifths.
    view.setCategory(blue);
    QImage image = render(view, ratio);
    // Summing alpha as a fraction lets partly covered edge pixels count for their part, so the sum
    // can be compared with an exact area.
    double covered = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) covered += qAlpha(image.pixel(x, y)) / 255.0;
    // The annulus with its outline, stroked 0.25 wide across both edges.
    const double outer = 35.75 / 2 + 0.125, inner = 35.75 / 2 - 7.15 - 0.125;
    // The radii are 18 and 10.6, which gives about 665 square points; at ratio 2 the same ring
    // covers four times as many pixels.
    const double area = std::numbers::pi * (outer * outer - inner * inner) * ratio * ratio;
    EXPECT_NEAR(covered / area, 1.0, 0.02);
    EXPECT_EQ(pixelAt(image, 18, 18).alpha(), 0) << "the hole";
    EXPECT_TRUE(near(ringAt(image, 45), QColor(26, 51, 204)));

    // No subject: a dashed outline only (some of the circle drawn, much of it not).
    view.setCategory(nullptr);
    const QImage dashed = render(view, ratio);
    int drawn = 0, samples = 360;
    for (int i = 0; i < samples; ++i) {
      const double a = i * 2 * std::numbers::pi / samples, r = 35.75 / 2;
      if (pixelAt(dashed, 18 + r * std::cos(a), 18 - r * std::sin(a)).alpha() > 0) ++drawn;
    }
    // With one sample per degree, more than 90 and fewer than 324 hits are required. The wide
    // bounds allow for antialiasing and do not fix the dash length, but a full circle or an empty
    // view fails.
    EXPECT_GT(drawn, samples / 4);
    EXPECT_LT(drawn, samples * 9 / 10);
    EXPECT_EQ(ringAt(dashed, 45).alpha(), 0);

    // A dictionary of another kind draws the same dashed ring; a category dictionary its colour.
    QVariantMap dict{{QStringLiteral("ObjectClass"), QStringLiteral("KvCDContact")},
                     {QStringLiteral("color"), KvColor(0.1, 0.2, 0.8, 1).data()}};
    view.setManagedObjectDict(dict);
    // The dictionary carries a colour as well, so equal images show that the object class decides
    // before the colour is used.
    EXPECT_EQ(render(view, ratio), dashed);
    dict.insert(QStringLiteral("ObjectClass"), QStringLiteral("KvCDCategory"));
    view.setManagedObjectDict(dict);
    EXPECT_TRUE(near(ringAt(render(view, ratio), 45), QColor(26, 51, 204)));
  }
}

TEST_F(SymbolView, BuiltInSymbolsAreRecolouredAndUnknownNamesDrawTheRing) {
  struct Case {
    const char* name;
    KvColor color;
    bool symbol;
    QColor centre;  // the money symbol's middle dot has the border colour
  };
  const KvColor light(0.9, 0.8, 0.7, 1), dark(0.7, 0.1, 0.1, 1);
  // The same symbol gets a border darker than a light colour but a white one on a dark colour. The
  // last three names match no symbol, a path after the # included, so the ring's transparent hole
  // is expected at the centre.
  const Case cases[] = {
      {"#money", light, true, light.avgColorWithColor(KvColor::blackColor()).systemColor()},
      {"#money", dark, true, Qt::white},
      {"#../svg/money", dark, false, QColor(0, 0, 0, 0)},
      {"#no_such_symbol", dark, false, QColor(0, 0, 0, 0)},
      {"#", dark, false, QColor(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvCDCategory* category = colored(QString::fromLatin1(c.name), c.color);
    category->setImage_name(QString::fromLatin1(c.name));
    for (double ratio : {1.0, 2.0}) {
      KvCategorySymbolView view(QRectF(0, 0, 36, 36));
      view.setCategory(category);
      EXPECT_EQ(view.hasImage(), c.symbol);
      const QImage image = renderWidget(view, ratio);
      EXPECT_TRUE(near(pixelAt(image, 18, 18), c.centre, 30))
          << pixelAt(image, 18, 18).name(QColor::HexArgb).toStdString();
      // The disc (or ring) at the edge has the category's colour.
      EXPECT_TRUE(near(pixelAt(image, 18, 3.5), c.color.systemColor(), 30));
    }
  }
  // A dictionary's border colour: light colours averaged with black, others white.
  KvCategorySymbolView view(QRectF(0, 0, 36, 36));
  view.setManagedObjectDict(
      QVariantMap{{QStringLiteral("ObjectClass"), QStringLiteral("KvCDCategory")},
                  {QStringLiteral("image_name"), QStringLiteral("#money")},
                  {QStringLiteral("color"), light.data()}});
  EXPECT_TRUE(near(pixelAt(renderWidget(view, 1), 18, 18),
                   light.avgColorWithColor(KvColor::blackColor()).systemColor(), 30));
  // A dictionary's picture is its "image" only, never a file looked up by its name.
  QImage green(8, 8, QImage::Format_ARGB32);
  green.fill(Qt::green);
  view.setManagedObjectDict(
      QVariantMap{{QStringLiteral("ObjectClass"), QStringLiteral("KvCDCategory")},
                  {QStringLiteral("image_name"), QStringLiteral("/etc/picture.png")},
                  {QStringLiteral("image"), green},
                  {QStringLiteral("color"), dark.data()}});
  EXPECT_TRUE(near(pixelAt(renderWidget(view, 1), 18, 18), Qt::green));
}

TEST_F(SymbolView, APictureFillsTheView) {
  KvCDCategory* category = colored(QStringLiteral("Photo"), KvColor(0.2, 0.2, 0.2, 1));
  QImage picture(64, 64, QImage::Format_ARGB32);
  picture.fill(QColor(250, 200, 0));
  ASSERT_TRUE(cm->setImageForCategory(picture, category));
  for (double ratio : {1.0, 2.0}) {
    KvCategorySymbolView view(QRectF(0, 0, 36, 36));
    view.setCategory(category);
    EXPECT_TRUE(near(pixelAt(renderWidget(view, ratio), 18, 18), QColor(250, 200, 0)));
    // The corner sample is about 22.6 from the centre, beyond the ring's radius of 18, so a
    // picture clipped to a circle would fail here.
    EXPECT_TRUE(near(pixelAt(renderWidget(view, ratio), 2, 2), QColor(250, 200, 0)));
  }
}

TEST_F(SymbolView, PiesFollowTheSplitShares) {
  KvCDCategory* x = colored(QStringLiteral("X"), KvColor::colorWithSystemColor(kX));
  KvCDCategory* y = colored(QStringLiteral("Y"), KvColor::colorWithSystemColor(kY));
  KvCDCategory* own = colored(QStringLiteral("Own"), KvColor::colorWithSystemColor(kOwn));
  struct Sample {
    double degrees;
    QColor color;
  };
  struct Case {
    const char* name;
    KvCDEntry* entry;
    // The values are fractions of the base, not hundredths, and their order counts because they
    // are compared index by index.
    std::vector<float> percents;  // sorted
    std::vector<Sample> samples;
  };
  const QColor none(0, 0, 0, 0);
  // Arcs start at the top and run counter-clockwise. In the "own" case X takes 0.6 * 360 = 216
  // degrees, from 90 to 306, and the own category shows in the rest up to 450; it gets no segment,
  // so only 0.6 is expected.
  const Case cases[] = {
      // Base 50: Y 0.4 from the top (90 to 234 degrees), then X 0.6 (234 to 450).
      {"30/20",
       splitEntry("50", nullptr, {{"30", x}, {"20", y}}),
       {0.4f, 0.6f},
       {{100, kY}, {225, kY}, {245, kX}, {0, kX}, {80, kX}}},
      // N 20, A 50, T 50: base 70, X the whole ring, Y nothing.
      {"+70/-20",
       splitEntry("50", nullptr, {{"70", x}, {"-20", y}}),
       {0.0f, 1.0f},
       {{0, kX}, {90, kX}, {180, kX}, {270, kX}}},
      // The own category's share shows in its colour.
      {"own",
       splitEntry("50", own, {{"30", x}, {"20", own}}),
       {0.6f},
       {{100, kX}, {300, kX}, {330, kOwn}, {60, kOwn}}},
      // A zero base: no segments, and nothing of its own.
      {"zero base",
       splitEntry("0", nullptr, {{"10", x}, {"-10", nullptr}}),
       {0.0f},
       {{0, none}, {180, none}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<KvSplitEntryArcObjects> segments =
        KvCategorySymbolView::splitEntryDrawingForTransaction(c.entry);
    // The loop below indexes both lists, so a differing count has to stop the test here.
    ASSERT_EQ(segments.size(), c.percents.size());
    for (size_t i = 0; i < segments.size(); ++i)
      EXPECT_NEAR(segments[i].percent(), c.percents[i], 1e-6);
    for (double ratio : {1.0, 2.0}) {
      KvCategorySymbolView view(QRectF(0, 0, 36, 36));
      view.setTransaction(c.entry);
      EXPECT_TRUE(view.drawsSplitSegments());
      const QImage image = renderWidget(view, ratio);
      for (const Sample& s : c.samples)
        EXPECT_TRUE(near(ringAt(image, s.degrees), s.color, 30))
            << s.degrees << " " << ringAt(image, s.degrees).name(QColor::HexArgb).toStdString();
    }
  }
  // A share of 10 (T = N + A = 10) is drawn once around: a half-transparent colour stays half.
  KvCDCategory* glass = colored(QStringLiteral("Glass"), KvColor(0.8, 0.1, 0.1, 0.5));
  KvCDEntry* ten = splitEntry("10", nullptr, {{"100", glass}, {"-90", nullptr}});
  const auto segments = KvCategorySymbolView::splitEntryDrawingForTransaction(ten);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_FLOAT_EQ(segments[0].percent(), 10.0f);
  KvCategorySymbolView view(QRectF(0, 0, 36, 36));
  view.setTransaction(ten);
  // An alpha of 0.5 is 128 of 255, while a second pass over the same place would raise it to about
  // 191. The sample at 91 degrees is just past the start of the arc, where an overlap would show
  // first.
  for (double degrees : {0.0, 91.0, 200.0, 300.0})
    EXPECT_NEAR(ringAt(renderWidget(view, 1), degrees).alpha(), 128, 8) << degrees;
  // A pie's own symbol sits small in the middle.
  own->setImage_name(QStringLiteral("#money"));
  KvCategorySymbolView pie(QRectF(0, 0, 36, 36));
  pie.setTransaction(splitEntry("50", own, {{"30", x}}));
  // The frame is centred, 11 + 14 + 11 = 36, and its corners are about 9.9 from the middle, so the
  // symbol fits into the hole of radius 10.6.
  EXPECT_EQ(pie.imageFrame(), QRectF(11, 11, 14, 14));
}

TEST_F(SymbolView, MenuImagesAreRenderedOnceAndCached) {
  KvCDCategory* category = colored(QStringLiteral("Menu"), KvColor(0.1, 0.6, 0.3, 1));
  EXPECT_TRUE(KvCategorySymbolView::categoryImageWithWidthHeightScaleFactorForIOSForCategory(
                  0, 16, 1, category)
                  .isNull());
  // A request without an area must not leave an empty image in the category's cache.
  EXPECT_TRUE(category->cachedImageForWidthHeightScaleFactor(0, 16, 1).isNull());
  // The counter is static and may already have counted other renderings, so only the difference is
  // checked.
  const quint64 before = KvCategorySymbolView::renderedCategoryImageCount();
  const QImage first =
      KvCategorySymbolView::categoryImageWithWidthHeightScaleFactorForIOSForCategory(16, 16, 2,
                                                                                     category);
  EXPECT_EQ(first.size(), QSize(32, 32));
  EXPECT_EQ(first.devicePixelRatio(), 2.0);
  EXPECT_EQ(KvCategorySymbolView::renderedCategoryImageCount(), before + 1);
  const QImage second =
      KvCategorySymbolView::categoryImageWithWidthHeightScaleFactorForIOSForCategory(16, 16, 2,
                                                                                     category);
  EXPECT_EQ(KvCategorySymbolView::renderedCategoryImageCount(), before + 1);
  // Equal cache keys mean that both images share the same pixel data, which a second rendering
  // would not give.
  EXPECT_EQ(second.cacheKey(), first.cacheKey());
  EXPECT_TRUE(KvCategorySymbolView::categoryImageWithWidthHeightScaleFactorForIOSForCategory(
                  16, 16, 1, nullptr)
                  .isNull());
}

// Each shipped symbol, recoloured by the application and by librsvg, gives the same picture.
TEST(CategorySymbolFiles, AgreeWithLibrsvg) {
  if (QStandardPaths::findExecutable(QStringLiteral("rsvg-convert")).isEmpty())
    GTEST_SKIP() << "rsvg-convert is not installed";
  // The folder is set on the bundle class, not on an object, and only after the skip above, so a
  // skipped run leaves it unchanged.
  kvp::Bundle::setResourcesFolderForTesting(QDir(QStringLiteral(KV_RESOURCES_DIR)).absolutePath());
  QTemporaryDir dir;
  const QColor main(51, 102, 204), border(255, 255, 255);
  QStringList names = KvSymbolSelectorView::categorySymbols();
  names << QStringLiteral("category_placeholder.svg");
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    QFile file(QDir(QStringLiteral(KV_RESOURCES_DIR)).filePath(QStringLiteral("svg/") + name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    // The files name their two colours by reference. For librsvg the references are replaced by
    // plain values, here #3366cc, while SVGData gets the same colours through its setters.
    text.replace(QStringLiteral("url(#main_color)"), main.name());
    text.replace(QStringLiteral("url(#border_color)"), border.name());
    const QString svgPath = dir.filePath(QStringLiteral("s.svg")),
                  pngPath = dir.filePath(QStringLiteral("s.png"));
    QFile out(svgPath);
    // Each symbol reuses this path; without truncation a shorter file would keep the tail of the
    // one before.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text.toUtf8());
    // Closing writes out the buffered text before the other process reads the file.
    out.close();
    ASSERT_EQ(QProcess::execute(QStringLiteral("rsvg-convert"),
                                {QStringLiteral("-w"), QStringLiteral("64"), QStringLiteral("-h"),
                                 QStringLiteral("64"), QStringLiteral("-o"), pngPath, svgPath}),
              0);
    const QImage oracle = QImage(pngPath).convertToFormat(QImage::Format_ARGB32);
    std::shared_ptr<SVGData> svg = SVGData::svgNamed(QStringLiteral("svg/") + name);
    ASSERT_TRUE(svg);
    svg->setMainColor(main);
    svg->setBorderColor(border);
    QImage ours(64, 64, QImage::Format_ARGB32_Premultiplied);
    ours.fill(Qt::transparent);
    {
      QPainter painter(&ours);
      // The symbol is drawn in a space of 32 units, which the scale of 2 spreads over the 64
      // pixels.
      painter.scale(2, 2);
      svg->drawInCGContext(painter);
    }
    ours = ours.convertToFormat(QImage::Format_ARGB32);
    // A PNG that could not be read gives an image of size 0 x 0 and stops here, before its pixels
    // are used.
    ASSERT_EQ(oracle.size(), ours.size());
    int differing = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const QColor a = ours.pixelColor(x, y), b = oracle.pixelColor(x, y);
        // Colours count only where both pixels are clearly visible, since the colour of an almost
        // transparent pixel is imprecise; there the alpha alone decides.
        const int d =
            std::max({std::abs(a.alpha() - b.alpha()),
                      a.alpha() > 64 && b.alpha() > 64 ? std::abs(a.red() - b.red()) : 0,
                      a.alpha() > 64 && b.alpha() > 64 ? std::abs(a.blue() - b.blue()) : 0});
        if (d > 64) ++differing;
      }
    // The limit is 122 of the 4096 pixels, which leaves room for the two renderers smoothing edges
    // differently but not for a missing shape of some size.
    EXPECT_LT(differing, 64 * 64 * 3 / 100) << differing;
  }
  kvp::Bundle::setResourcesFolderForTesting(QString());
}

}  // namespace
