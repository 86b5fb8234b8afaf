/*
 * Draws a bar as a coloured layer with a texture sublayer above it. The constructor fixes the
 * bar's two texture offsets and takes the shared image; setFrame then sizes the sublayer and holds
 * it to the bar's top edge. The bar is the delegate of both layers, so drawLayerInContext picks
 * the texture path by address and leaves the bar's own layer to the base.
 */
#include "BRChartBarObject.h"

#include "Bundle.h"
#include "GraphicsContext.h"
#include "Layer.h"
#include "Transaction.h"

#include <QtCore/QRandomGenerator>
#include <QtGui/QPainter>

#include <cmath>

namespace {

// The generator of repeatable texture offsets while one is set.
std::optional<QRandomGenerator>& repeatableOffsets() {
  static std::optional<QRandomGenerator> generator;
  return generator;
}

// The one texture image, alive while a bar holds it.
std::weak_ptr<const QImage>& sharedPattern() {
  // A weak pointer shares the image without keeping it loaded: it is freed when the last holder
  // lets go.
  static std::weak_ptr<const QImage> pattern;
  return pattern;
}

}  // namespace

BRChartBarObject::BRChartBarObject() : textureLayer_(std::make_shared<kvp::Layer>()) {
  textureLayer_->setDelegate(this);
  textureLayer_->setNeedsDisplayOnBoundsChange(true);
  textureLayer_->setAnchorPoint(QPointF(0, 1));
  layer()->addSublayer(textureLayer_);
  layer()->setMasksToBounds(true);
  std::optional<QRandomGenerator>& repeatable = repeatableOffsets();
  QRandomGenerator* generator = repeatable ? &*repeatable : QRandomGenerator::global();
  // A remainder of 437 gives 0.437. x is drawn before y, so with a seed set the offsets depend on
  // the order in which bars are created.
  xOffsetTexture_ = (generator->generate() % 1000) / 1000.0;
  yOffsetTexture_ = (generator->generate() % 1000) / 1000.0;
  loadPatternImage();
}

void BRChartBarObject::repeatTextureOffsetsFromSeed(std::optional<quint32> seed) {
  std::optional<QRandomGenerator>& repeatable = repeatableOffsets();
  repeatable.reset();
  if (seed) repeatable.emplace(*seed);
}

BRChartBarObject::~BRChartBarObject() {
  // textureLayer() hands out shared ownership, so the sublayer can outlive the bar and must not
  // keep a pointer to it.
  textureLayer_->setDelegate(nullptr);
  unloadPatternImage();
}

void BRChartBarObject::loadPatternImage() {
  if (patternImage_) return;
  patternImage_ = sharedPattern().lock();
  if (patternImage_) return;
  const QString path = kvp::Bundle::pathForResource(QStringLiteral("tex1"), QStringLiteral("png"),
                                                    QStringLiteral("images"));
  if (path.isEmpty()) return;
  QImage image(path);
  if (image.isNull()) return;
  patternImage_ = std::make_shared<const QImage>(std::move(image));
  sharedPattern() = patternImage_;
}

void BRChartBarObject::unloadPatternImage() { patternImage_.reset(); }

void BRChartBarObject::setFrame(const QRectF& frame) {
  BRChartBaseObject::setFrame(frame);
  kvp::Transaction noActions(true);
  const QRectF b = layer()->bounds();
  // The texture grows but never shrinks in height. A bar going from 100 to 40 keeps a 100-high
  // texture whose lower 60 are clipped, so a lower bar leaves the texture's height as it was.
  const double height = std::max(textureLayer_->bounds().height(), b.height());
  textureLayer_->setBounds(QRectF(0, 0, b.width(), height));
  textureLayer_->setPosition(QPointF(b.x(), b.y() + b.height()));
}

void BRChartBarObject::setContentsScale(double scale) {
  BRChartBaseObject::setContentsScale(scale);
  textureLayer_->setContentsScale(scale);
  textureLayer_->setNeedsDisplay();
}

std::unique_ptr<kvp::Animation> BRChartBarObject::actionForLayerForKey(const kvp::Layer&,
                                                                       const QString&) {
  return nullptr;  // a redrawn texture never cross-fades
}

void BRChartBarObject::drawLayerInContext(kvp::Layer& target, QPainter& painter) {
  if (&target != textureLayer_.get()) {
    BRChartBaseObject::drawLayerInContext(target, painter);
    return;
  }
  kvp::GraphicsContext::push(&painter, false, true, target.bounds().height());
  drawTextureContentWithModeAndZoomFactorInContext(0, static_cast<float>(zoomfactor_), painter);
  kvp::GraphicsContext::pop();
}

void BRChartBarObject::drawTextureContentWithModeAndZoomFactorInContext(int, float,
                                                                        QPainter& context) {
  if (patternImage_) drawPatternInRect(textureLayer_->bounds(), context, QPointF(1, 1));
}

void BRChartBarObject::drawPatternInRect(const QRectF& rect, QPainter& context,
                                         const QPointF& phase) {
  if (!patternImage_ || patternImage_->isNull()) return;
  const double iw = patternImage_->width(), ih = patternImage_->height();
  QTransform pattern;
  // The scale applies to the image before the shift, so the shift is not halved: a 200-wide image
  // with offset 0.437 moves by 87 + 1 = 88. Adding the rectangle's height ties the tiles to the
  // top edge.
  pattern.translate(std::round(xOffsetTexture_ * iw) + phase.x(),
                    rect.height() + std::round(yOffsetTexture_ * ih) + phase.y());
  pattern.scale(0.5, 0.5);
  QBrush brush(*patternImage_);
  brush.setTransform(pattern);
  context.save();
  context.setOpacity(context.opacity() * 0.1);
  context.fillRect(rect, brush);
  context.restore();
}
