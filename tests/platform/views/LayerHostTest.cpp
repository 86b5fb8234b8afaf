/*
 * Checks layers from geometry to pixels: hit testing and point conversion, display requests and
 * cached drawing, and finally a widget that hosts a layer tree. Layers count y upwards while
 * images and widgets count rows downwards, so many expected values are mirrored by the height.
 * FillDelegate ties the parts together by marking the bottom edge of a layer and counting its
 * draws, which shows both orientation and whether the cache was used.
 */
#include "Layer.h"
#include "LayerDelegate.h"
#include "LayerHostWidget.h"
#include "LayerRenderer.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include <memory>

using namespace kvp;

namespace {

// Fills its layer's bounds in one colour and counts how often it drew.
class FillDelegate : public LayerDelegate {
 public:
  explicit FillDelegate(QColor color) : color_(color) {}
  void drawLayerInContext(Layer& layer, QPainter& painter) override {
    ++draws;
    // Paints only a strip one unit high at the lowest y, so a picture drawn upside down would show
    // it at the wrong edge.
    painter.fillRect(QRectF(layer.bounds().x(), layer.bounds().y(), layer.bounds().width(), 1),
                     color_);
  }
  // Grows only when the renderer asks the delegate to draw, so it stays the same when a cached
  // picture is reused.
  int draws = 0;

 private:
  QColor color_;
};

std::shared_ptr<Layer> layerWithFrame(const QRectF& frame) {
  auto layer = std::make_shared<Layer>();
  layer->setFrame(frame);
  return layer;
}

}  // namespace

// Geometry in y-up space: a flipped layer places its sublayers from its top edge.
TEST(LayerHitTestTest, FindsTheDeepestLayerAndFollowsFlippedGeometry) {
  auto root = layerWithFrame(QRectF(0, 0, 100, 100));
  auto flipped = layerWithFrame(QRectF(0, 0, 100, 100));
  flipped->setGeometryFlipped(true);
  auto top = layerWithFrame(QRectF(0, 0, 20, 10));  // the top strip once flipped
  auto plain = layerWithFrame(QRectF(50, 0, 20, 10));
  // Has the same frame as plain and is added after it, so it would be the one hit if hidden layers
  // counted.
  auto hidden = layerWithFrame(QRectF(50, 0, 20, 10));
  hidden->setHidden(true);
  root->addSublayer(flipped);
  flipped->addSublayer(top);
  root->addSublayer(plain);
  root->addSublayer(hidden);

  // In the flipped layer y = 95 becomes 100 - 95 = 5, inside the strip from 0 to 10. For y = 5 it
  // becomes 95, outside the strip, so the flipped layer itself is hit.
  EXPECT_EQ(root->hitTest(QPointF(5, 95)), top.get());  // near the top, y up
  EXPECT_EQ(root->hitTest(QPointF(5, 5)), flipped.get());
  EXPECT_EQ(root->hitTest(QPointF(55, 5)), plain.get());  // the hidden one is skipped
  EXPECT_EQ(root->hitTest(QPointF(150, 5)), nullptr);

  const QPointF inTop = top->convertPointFromLayer(QPointF(5, 95), root.get());
  EXPECT_DOUBLE_EQ(inTop.x(), 5);
  EXPECT_DOUBLE_EQ(inTop.y(), 5);  // 5 below the flipped parent's top edge
  const QPointF back = top->convertPointToLayer(inTop, root.get());
  EXPECT_DOUBLE_EQ(back.y(), 95);
}

TEST(LayerDisplayTest, RootCallbackHearsEveryRequestAndCacheRedrawsOnlyWhenMarked) {
  auto root = layerWithFrame(QRectF(0, 0, 10, 10));
  auto child = layerWithFrame(QRectF(0, 0, 10, 10));
  root->addSublayer(child);
  int calls = 0;
  root->setNeedsDisplayCallback([&calls] { ++calls; });
  // Both requests are made on the child, yet each one reaches the callback set on the root, giving
  // two calls.
  child->setNeedsDisplay();
  child->setNeedsLayout();
  EXPECT_EQ(calls, 2);

  FillDelegate delegate(Qt::red);
  child->setDelegate(&delegate);
  child->setCachesContents(true);
  QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
  // Starts from white each time, so old pixels cannot pass for new ones. The painter ends with the
  // lambda, before the image is read.
  auto paint = [&] {
    image.fill(Qt::white);
    QPainter painter(&image);
    LayerRenderer::render(painter, *root, 10);
  };
  paint();
  paint();
  EXPECT_EQ(delegate.draws, 1);
  EXPECT_EQ(image.pixel(0, 9), qRgb(255, 0, 0));  // the bottom row (y = 0 up)
  EXPECT_EQ(image.pixel(0, 8), qRgb(255, 255, 255));
  child->setNeedsDisplay();
  paint();
  EXPECT_EQ(delegate.draws, 2);
  child->setBounds(QRectF(0, 0, 10, 5));  // a new size redraws too
  paint();
  EXPECT_EQ(delegate.draws, 3);
}

// A cached 1-pt line at contents scale 2 fills two device rows, not a blurred pair.
TEST(LayerDisplayTest, CacheDrawsAtTheContentsScale) {
  for (const double scale : {1.0, 2.0}) {
    auto root = layerWithFrame(QRectF(0, 0, 10, 10));
    FillDelegate delegate(Qt::blue);
    root->setDelegate(&delegate);
    root->setCachesContents(true);
    root->setContentsScale(scale);
    // At scale 2 the image is 20 pixels wide but still 10 units for the painter. The line must
    // fill rows 19 and 18, and row 17 must stay white.
    const int side = int(10 * scale);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    LayerRenderer::render(painter, *root, 10);
    painter.end();
    for (int row = 0; row < int(scale); ++row)
      EXPECT_EQ(image.pixel(3, side - 1 - row), qRgb(0, 0, 255)) << scale << " row " << row;
    EXPECT_EQ(image.pixel(3, side - 1 - int(scale)), qRgb(255, 255, 255)) << scale;
  }
}

TEST(LayerHostWidgetTest, PlacesTheRootMapsPointsAndRepaintsOnRequest) {
  LayerHostWidget host;
  host.resize(40, 30);
  auto root = std::make_shared<Layer>();
  auto badge = layerWithFrame(QRectF(0, 20, 10, 10));  // top-left corner in y-up space
  badge->setBackgroundColor(Qt::green);
  root->addSublayer(badge);
  host.setRootLayer(root);
  EXPECT_EQ(root->frame(), QRectF(0, 0, 40, 30));
  EXPECT_EQ(root->contentsScale(), host.devicePixelRatioF());
  // Widget y = 5 is layer y = 30 - 5 = 25, inside the badge's range of 20 to 30. Widget y = 25
  // becomes 5, below the badge, and hits the root.
  EXPECT_EQ(host.hitTestWidgetPoint(QPointF(5, 5)), badge.get());
  EXPECT_EQ(host.hitTestWidgetPoint(QPointF(5, 25)), root.get());
  EXPECT_EQ(host.layerPointFromWidgetPoint(QPointF(5, 5)), QPointF(5, 25));

  const QImage shot = host.grab().toImage();
  // The grabbed image is in device pixels, so widget positions are multiplied by its ratio before
  // reading a colour.
  const double r = shot.devicePixelRatio();
  EXPECT_EQ(shot.pixelColor(int(5 * r), int(5 * r)), QColor(Qt::green));
  EXPECT_NE(shot.pixelColor(int(5 * r), int(25 * r)), QColor(Qt::green));

  host.show();
  host.resize(60, 30);
  EXPECT_EQ(root->frame(), QRectF(0, 0, 60, 30));
  // The test still shares ownership of the root, so the tree outlives its removal from the host
  // and passes requests to a newly set callback.
  host.setRootLayer(nullptr);
  int calls = 0;
  root->setNeedsDisplayCallback([&calls] { ++calls; });
  badge->setNeedsDisplay();
  EXPECT_EQ(calls, 1);
}
