// The cache of documents (hits, copies, trims with the event loop driven), the view's drawing
// and the source the core asks for pictures.

#include "Bundle.h"
#include "KvSVGSource.h"
#include "SVGCache.h"
#include "SVGData.h"
#include "SVGDataSource.h"
#include "SVGView.h"
#include "SVGViewPainter.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <thread>

namespace {

const QByteArray kIcon = R"svg(<svg viewBox="0 0 24 24">
  <solidColor xml:id="main_color" solid-color="#000000"/>
  <rect width="24" height="24" fill="url(#main_color)"/>
</svg>)svg";

class SVGCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = kvtest::temporaryHome() + QStringLiteral("/resources-%1").arg(++counter_);
    QDir().mkpath(folder_ + QStringLiteral("/sub"));
    for (int i = 0; i < 60; ++i) write(QStringLiteral("i%1.svg").arg(i), kIcon);
    write(QStringLiteral("sub/nested.svg"), kIcon);
    write(QStringLiteral("norooted.svg"), "<g/>");
    kvp::Bundle::setResourcesFolderForTesting(folder_);
  }
  void TearDown() override { kvp::Bundle::setResourcesFolderForTesting(QString()); }

  void write(const QString& name, const QByteArray& bytes) {
    QFile file(folder_ + u'/' + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  static QColor topLeft(const SVGData& document) {
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    document.drawInCGContext(painter);
    painter.end();
    return image.pixelColor(12, 12);
  }

  QString folder_;
  static inline int counter_ = 0;
};

TEST_F(SVGCacheTest, HitsCopiesAndMisses) {
  SVGCache cache;
  EXPECT_EQ(cache.svgNamed(QString()), nullptr);
  EXPECT_EQ(cache.svgNamed(u"missing.svg"_qs), nullptr);
  EXPECT_EQ(cache.svgNamed(u"norooted.svg"_qs), nullptr);
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_NE(cache.svgNamed(u"sub/nested.svg"_qs), nullptr);

  std::shared_ptr<SVGData> first = cache.svgNamed(u"i0.svg"_qs);
  ASSERT_NE(first, nullptr);
  first->setMainColor(Qt::red);
  // Held by the first caller: the second gets a copy, recoloured on its own.
  std::shared_ptr<SVGData> second = cache.svgNamed(u"i0.svg"_qs);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  second->setMainColor(Qt::blue);
  EXPECT_EQ(topLeft(*first), QColor(Qt::red));
  EXPECT_EQ(topLeft(*second), QColor(Qt::blue));

  // Let go: the cached document itself comes back, with the colour it was last given, and the
  // changed file is not read again.
  SVGData* cached = first.get();
  first.reset();
  second.reset();
  write(u"i0.svg"_qs, "<svg viewBox='0 0 1 1'/>");
  std::shared_ptr<SVGData> again = cache.svgNamed(u"i0.svg"_qs);
  EXPECT_EQ(again.get(), cached);
  EXPECT_EQ(again->mainColor(), QColor(Qt::red));
  EXPECT_EQ(again->viewBox(), QRectF(0, 0, 24, 24));

  // URLs share the maps.
  const QUrl url = QUrl::fromLocalFile(folder_ + u"/i1.svg"_qs);
  EXPECT_NE(cache.svgAtURL(url), nullptr);
  EXPECT_TRUE(cache.contains(url.toString()));
  EXPECT_EQ(cache.svgAtURL(QUrl::fromLocalFile(folder_ + u"/none.svg"_qs)), nullptr);
}

TEST_F(SVGCacheTest, NamesThatLeaveTheResourcesFolderReadNothing) {
  // A readable picture beside the resources folder and one at an absolute path: names from a
  // database or a theme must not reach either.
  write(u"../outside.svg"_qs, kIcon);
  const QString outside = QDir(folder_ + u"/.."_qs).absoluteFilePath(u"outside.svg"_qs);
  ASSERT_TRUE(QFile::exists(outside));
  const QString resourceLike = u":/outside.svg"_qs;
  SVGCache cache;
  for (const QString& name :
       {outside, u"../outside.svg"_qs, u"sub/../../outside.svg"_qs, u"sub/../i2.svg"_qs,
        u"./i2.svg"_qs, u"sub//nested.svg"_qs, u"/i2.svg"_qs, u"i2.svg/"_qs, u"sub\\nested.svg"_qs,
        resourceLike, u":i2.svg"_qs, u"sub/:nested.svg"_qs, u"i2.svg\n"_qs}) {
    EXPECT_EQ(cache.svgNamed(name), nullptr) << name.toStdString();
    EXPECT_EQ(SVGData::svgNamed(name), nullptr) << name.toStdString();
  }
  EXPECT_EQ(cache.count(), 0u);
  // Plain names, with or without a sub-folder, still read.
  EXPECT_NE(cache.svgNamed(u"i2.svg"_qs), nullptr);
  EXPECT_NE(cache.svgNamed(u"sub/nested.svg"_qs), nullptr);
}

TEST_F(SVGCacheTest, StoresScheduleAndRunTrims) {
  SVGCache cache;
  for (int i = 0; i < 17; ++i) cache.svgNamed(QStringLiteral("i%1.svg").arg(i));
  EXPECT_FALSE(cache.isCleanCacheTimerActive());
  cache.cleanCacheNormal();  // 17 entries: nothing to do
  EXPECT_EQ(cache.count(), 17u);

  cache.svgNamed(u"i17.svg"_qs);  // the 18th store finds 17 > 16 entries: schedules
  ASSERT_TRUE(cache.isCleanCacheTimerActive());
  EXPECT_GT(cache.cleanCacheRemainingTime(), std::chrono::milliseconds(9000));
  const auto remaining = cache.cleanCacheRemainingTime();
  cache.svgNamed(u"i18.svg"_qs);  // already scheduled: not again
  EXPECT_LE(cache.cleanCacheRemainingTime(), remaining);

  // Up to 50 entries, then the 51st store trims first: 17 newest remain, plus the new one.
  for (int i = 19; i < 50; ++i) cache.svgNamed(QStringLiteral("i%1.svg").arg(i));
  EXPECT_EQ(cache.count(), 50u);
  cache.svgNamed(u"i50.svg"_qs);
  EXPECT_EQ(cache.count(), 18u);
  for (int i = 33; i <= 50; ++i) EXPECT_TRUE(cache.contains(QStringLiteral("i%1.svg").arg(i))) << i;
}

TEST_F(SVGCacheTest, TimedTrimKeepsDocumentsInUse) {
  SVGCache cache(std::chrono::milliseconds(20));
  std::vector<std::shared_ptr<SVGData>> held;
  for (int i = 0; i < 19; ++i) {
    auto document = cache.svgNamed(QStringLiteral("i%1.svg").arg(i));
    if (i == 0 || i == 8) held.push_back(document);  // the oldest, and one among 6th…17th newest
  }
  ASSERT_TRUE(cache.isCleanCacheTimerActive());
  ASSERT_TRUE(kvtest::waitUntil([&] { return !cache.isCleanCacheTimerActive(); }));
  // i0 and i1 are older than the 17th newest (i2): i1 is unused and goes, i0 is in use and
  // stays. The five newest stay. The document in use among the 6th…17th newest may cost one
  // unused one of them, depending on the walk's order.
  EXPECT_TRUE(cache.contains(u"i0.svg"_qs));
  EXPECT_FALSE(cache.contains(u"i1.svg"_qs));
  EXPECT_TRUE(cache.contains(u"i8.svg"_qs));
  for (int i = 14; i < 19; ++i) EXPECT_TRUE(cache.contains(QStringLiteral("i%1.svg").arg(i)));
  EXPECT_GE(cache.count(), 17u);
  EXPECT_LE(cache.count(), 18u);

  held.clear();
  cache.cleanCacheHardcore();
  EXPECT_EQ(cache.count(), 0u);
}

TEST_F(SVGCacheTest, OffTheMainThreadReadsAndLeavesTheCacheAlone) {
  SVGCache cache;
  std::shared_ptr<SVGData> fromWorker;
  std::thread worker([&] { fromWorker = cache.svgNamed(u"i3.svg"_qs); });
  worker.join();
  ASSERT_NE(fromWorker, nullptr);
  EXPECT_EQ(cache.count(), 0u);
}

TEST_F(SVGCacheTest, SharedSourceServesTheCache) {
  SVGDataSource::installSharedSource();
  const auto source = KvSVGSource::sharedSource();
  ASSERT_NE(source, nullptr);
  const auto document = source->svgNamed(u"i4.svg"_qs);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->viewBox(), QRectF(0, 0, 24, 24));
  EXPECT_EQ(source->svgNamed(u"missing.svg"_qs), nullptr);
  KvSVGSource::setSharedSource(nullptr);
}

// The rows of an image that hold anything but white, and the columns.
QRect painted(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) != QColor(Qt::white)) box = box.united(QRect(x, y, 1, 1));
    }
  }
  return box;
}

TEST(SVGViewTest, ScalesAndCentres) {
  SVGData icon;
  icon.convertPathesFromXmlData(
      "<svg viewBox='0 0 24 24'><rect width='24' height='24' fill='#ff0000'/></svg>");
  const auto drawInto = [](const SVGData* document, const QRectF& bounds, bool scale) {
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    SVGViewPainter::drawSVGDataInBounds(painter, document, bounds, scale);
    painter.end();
    return image;
  };
  EXPECT_TRUE(painted(drawInto(nullptr, QRectF(0, 0, 48, 96), true)).isNull());
  // 24 × 24 into 48 × 96: scale 2, moved down by 12 user units (24 pixels).
  EXPECT_EQ(painted(drawInto(&icon, QRectF(0, 0, 48, 96), true)), QRect(0, 24, 48, 48));
  EXPECT_EQ(painted(drawInto(&icon, QRectF(10, 0, 48, 96), false)), QRect(22, 36, 24, 24));
  SVGData noViewBox;
  noViewBox.convertPathesFromXmlData("<svg><rect width='10' height='10' fill='#ff0000'/></svg>");
  EXPECT_EQ(painted(drawInto(&noViewBox, QRectF(5, 7, 48, 96), true)), QRect(5, 7, 10, 10));

  // The widget draws the same, and redraws when given a document.
  SVGView view;
  view.resize(48, 96);
  EXPECT_TRUE(view.useViewPortScale());
  auto shared = std::make_shared<SVGData>();
  shared->convertPathesFromXmlData(
      "<svg viewBox='0 0 24 24'><rect width='24' height='24' fill='#ff0000'/></svg>");
  view.setSvgData(shared);
  QImage grabbed = view.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage expected = drawInto(shared.get(), QRectF(0, 0, 48, 96), true).copy(0, 0, 48, 96);
  EXPECT_EQ(grabbed.pixelColor(24, 48), QColor(Qt::red));
  EXPECT_NE(grabbed.pixelColor(24, 10), QColor(Qt::red));
  EXPECT_EQ(grabbed.pixelColor(24, 10), view.palette().window().color());
  EXPECT_EQ(expected.pixelColor(24, 48), QColor(Qt::red));
}

}  // namespace
