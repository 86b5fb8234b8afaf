/*
 * Checks the layer classes by what shows from outside: rectangles, contents scales, received
 * selections and rendered pixels. The pixel tests put a layer below a plain root in a
 * LayerHostWidget, apply a contents scale and render at that same ratio, so a position in points
 * times the ratio gives the pixel to probe. Layer frames count y from the bottom, images and mouse
 * positions from the top, so expected values are turned over by the host's height where the two
 * meet.
 */
#include "KvChartView.h"
#include "KvCountLayerCtrl.h"
#include "KvImageLayer.h"
#include "KvLayer.h"
#include "KvResponderLayer.h"
#include "KvResponderLayerView.h"
#include "KvTextLayer.h"
#include "LayerHostWidget.h"
#include "ToolkitTestSupport.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The picture keeps QImage's device pixel ratio of 1, so w and h are its size in points as well as
// in pixels.
QImage solid(int w, int h, QColor color) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

// Records the selections that reach it.
class RecordingLayer : public KvResponderLayer {
 public:
  // Does not call the base class, so a selection that climbs this far ends here.
  void selectionUpAtPoint(const QPointF& point) override { ups.push_back(point); }
  // Points in this layer's own coordinates, in the order they arrived.
  std::vector<QPointF> ups;
};

}  // namespace

TEST(KvImageLayerTest, ShrinksToFitCentredAndNeverEnlarges) {
  KvImageLayer layer;
  layer.setFrame(QRectF(0, 0, 100, 100));
  EXPECT_TRUE(layer.isGeometryFlipped());
  layer.setImage(solid(300, 100, Qt::red));
  // The width decides the scale, 100 / 300, and the height of 33.3 becomes 33. The free 67 points
  // halve to 33.5, and the rectangle starts on the whole point 34.
  EXPECT_EQ(layer.imageRect(), QRectF(0, 34, 100, 33));
  layer.setImage(solid(12, 20, Qt::red));
  // Both sides fit, so the size stays and the free space is halved: (100 - 12) / 2 = 44 and (100 -
  // 20) / 2 = 40.
  EXPECT_EQ(layer.imageRect(), QRectF(44, 40, 12, 20));
  // A vertical 2 reads back as 0, even straight after a 1.
  layer.setAlignmentVertical(1);
  layer.setAlignmentVertical(2);
  EXPECT_EQ(layer.alignmentVertical(), 0);
  layer.setAlignmentVertical(4);
  // A horizontal 2 moves the picture to the right edge: 100 - 12 = 88.
  layer.setAlignmentHorizontal(2);
  EXPECT_EQ(layer.imageRect(), QRectF(88, 0, 12, 20));  // 4 is the top in flipped geometry
  // Without the aspect ratio the picture fills the frame, though it is smaller, and the alignments
  // set above no longer matter.
  layer.setKeepAspectRatio(false);
  EXPECT_EQ(layer.imageRect(), QRectF(0, 0, 100, 100));
}

// The 300 x 100 bitmap lands on rows 34 to 66 from the top, at both ratios.
TEST(KvImageLayerTest, PixelsAtRatioOneAndTwo) {
  // 34 points are free above the picture and 33 below, so one drawn with y the wrong way round
  // would be a row off and fail at both edges. At ratio 2 the blue rows are 68 to 133, and rows 67
  // and 134 must be clear.
  for (const double ratio : {1.0, 2.0}) {
    kvp::LayerHostWidget host;
    host.resize(100, 100);
    auto layer = std::make_shared<KvImageLayer>();
    auto root = std::make_shared<kvp::Layer>();
    host.setRootLayer(root);
    layer->setFrame(QRectF(0, 0, 100, 100));
    root->addSublayer(layer);
    layer->setImage(solid(300, 100, Qt::blue));
    host.applyContentsScale(ratio);
    const QImage image = renderAtRatio(host, ratio);
    const auto px = [&](int x, int y) { return image.pixelColor(x, y); };
    const int r = int(ratio);
    EXPECT_TRUE(near(px(50 * r, 34 * r), Qt::blue)) << ratio;
    EXPECT_TRUE(near(px(50 * r, 67 * r - 1), Qt::blue)) << ratio;
    EXPECT_EQ(px(50 * r, 34 * r - 1).alpha(), 0) << ratio;
    EXPECT_EQ(px(50 * r, 67 * r).alpha(), 0) << ratio;
  }
}

TEST(KvLayerTest, PointInRectExcludesEdgesAndScreenRectNeedsAHolder) {
  const QRectF rect(0, 0, 10, 10);
  EXPECT_TRUE(KvLayer::isPointInRect(QPointF(5, 5), rect));
  // The middles of the left, right, top and bottom edges. QRectF::contains() would count them as
  // inside, so it can't stand in for this method.
  for (const QPointF p : {QPointF(0, 5), QPointF(10, 5), QPointF(5, 0), QPointF(5, 10)})
    EXPECT_FALSE(KvLayer::isPointInRect(p, rect)) << p.x() << "," << p.y();
  KvLayer layer;
  layer.setFrame(QRectF(0, 0, 10, 10));
  EXPECT_EQ(layer.getScreenRect(), QRectF());
  QWidget holder;
  holder.resize(50, 40);
  layer.setHolderView(&holder);
  const QPoint origin = holder.mapToGlobal(QPoint(0, 0));
  // The layer sits on the holder's lower edge and is 10 high, so its top is 40 - 10 = 30 points
  // below the holder's top, from where screen coordinates count.
  EXPECT_EQ(layer.getScreenRect(), QRectF(origin.x(), origin.y() + 30, 10, 10));
}

TEST(KvResponderLayerViewTest, SelectionsClimbResponderLayersAndStopElsewhere) {
  auto top = std::make_shared<RecordingLayer>();
  KvResponderLayerView view(QRect(0, 0, 100, 100), top);
  EXPECT_EQ(top->frame(), QRectF(0, 0, 100, 100));
  auto child = std::make_shared<KvResponderLayer>();
  child->setFrame(QRectF(10, 60, 30, 30));  // y up: the top-left region
  top->addSublayer(child);
  auto plain = std::make_shared<kvp::Layer>();
  plain->setFrame(QRectF(60, 60, 30, 30));
  top->addSublayer(plain);
  view.show();

  // 20 from the top is 100 - 20 = 80 from the bottom, inside the child's 60 to 90. That is (10,
  // 20) from the child's origin, and climbing to the top layer adds the origin (10, 60) again.
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 20));  // in the child
  ASSERT_EQ(top->ups.size(), 1u);
  EXPECT_EQ(top->ups[0], QPointF(20, 80));  // back in the top layer's coordinates
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(70, 20));  // a plain layer: dropped
  EXPECT_EQ(top->ups.size(), 1u);
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(70, 70));  // the top layer itself
  ASSERT_EQ(top->ups.size(), 2u);
  EXPECT_EQ(top->ups[1], QPointF(70, 30));

  // Under a plain superlayer a selection ends where it started.
  auto orphan = std::make_shared<KvResponderLayer>();
  plain->addSublayer(orphan);
  orphan->selectionUpAtPoint(QPointF(1, 1));
  EXPECT_EQ(top->ups.size(), 2u);

  view.resize(120, 80);
  EXPECT_EQ(top->frame(), QRectF(0, 0, 120, 80));
  view.applyContentsScale(2);
  EXPECT_EQ(child->contentsScale(), 2);
  // A layer added after the scale was applied takes it over from the tree, without a second
  // applyContentsScale().
  auto late = std::make_shared<kvp::Layer>();
  top->addSublayer(late);
  EXPECT_EQ(late->contentsScale(), 2);
}

TEST(KvChartViewTest, IsTheChartView) {
  KvChartView view;
  EXPECT_NE(view.layer(), nullptr);
}

TEST(KvTextLayerTest, DrawsOneCentredLineAndRedrawsOnlyOnChange) {
  kvp::LayerHostWidget host;
  host.resize(120, 40);
  auto root = std::make_shared<kvp::Layer>();
  host.setRootLayer(root);
  auto layer = std::make_shared<KvTextLayer>();
  layer->setFrame(QRectF(0, 0, 120, 40));
  root->addSublayer(layer);
  EXPECT_EQ(layer->alignment(), 2);
  EXPECT_TRUE(layer->needsDisplayOnBoundsChange());
  layer->setText(QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW WWWWWWWWW"));
  layer->setTextColor(KvColor::colorWithSystemColor(Qt::black));
  const QRectF line = layer->textRect();
  EXPECT_EQ(line.x(), 0);
  EXPECT_EQ(line.width(), 120);
  for (const double ratio : {1.0, 2.0}) {
    host.applyContentsScale(ratio);
    const QImage image = renderAtRatio(host, ratio);
    // Counted because the row checks below run just for inked pixels: an empty image would pass
    // them.
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y).alpha() > 0) {
          ++inked;
          EXPECT_GE(y, int(line.top() * ratio) - 1);
          EXPECT_LE(y, int(line.bottom() * ratio) + 1);
        }
    EXPECT_GT(inked, 0) << ratio;
  }
  // With alignment 1 the offset comes off the width: x stays 0 and 120 - 10 = 110 points are left.
  layer->setHorizontalTextOffset(10);
  layer->setAlignment(1);
  EXPECT_EQ(layer->textRect().x(), 0);
  EXPECT_EQ(layer->textRect().width(), 110);
  EXPECT_EQ(layer->actionForKey(QStringLiteral("contents")), nullptr);
}

TEST(KvCountLayerCtrlTest, ShowsAndHidesTheBadgeAndSizesIt) {
  KvCountLayerCtrl ctrl;
  EXPECT_EQ(ctrl.neededSize(), QSizeF(20, 18));
  EXPECT_TRUE(ctrl.layer()->isHidden());
  ctrl.setFontName(QStringLiteral("HelveticaNeue"));
  ctrl.setFontSize(10);
  ctrl.setColor(KvColor::colorWithSystemColor(QColor(255, 0, 0)));
  ctrl.setFontColor(KvColor::colorWithSystemColor(Qt::white));
  ctrl.setCount(7);
  EXPECT_FALSE(ctrl.layer()->isHidden());
  EXPECT_EQ(ctrl.neededSize().width(), ctrl.neededSize().height());  // one digit: round
  EXPECT_EQ(ctrl.frame().size(), ctrl.neededSize());
  ctrl.setCount(12345);
  EXPECT_GT(ctrl.neededSize().width(), ctrl.neededSize().height());

  kvp::LayerHostWidget host;
  host.resize(60, 30);
  auto root = std::make_shared<kvp::Layer>();
  host.setRootLayer(root);
  root->addSublayer(ctrl.layer());
  // The size has to follow neededSize() after the count has changed. With x = 5, the probe 3
  // points inside the left edge is pixel (5 + 3) * 2 = 16.
  ctrl.setFrame(QRectF(QPointF(5, 5), ctrl.neededSize()));
  const QImage image = renderAtRatio(host, 2);
  const QRectF f = ctrl.frame();
  // The badge's left middle is filled red (y counted from the bottom of 30).
  EXPECT_TRUE(near(image.pixelColor(int((f.x() + 3) * 2), int((30 - f.center().y()) * 2)),
                   QColor(255, 0, 0)));
  ctrl.setCount(0);
  EXPECT_TRUE(ctrl.layer()->isHidden());
}
