#pragma once

#include "BRChartDataSource.h"
#include "BRChartMainLayer.h"
#include "LayerRenderer.h"
#include "Transaction.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <functional>
#include <memory>

namespace charttest {

// A main layer of the size with a chart type and data source, laid out as the view does.
inline std::shared_ptr<BRChartMainLayer> makeChart(int type,
                                                   std::shared_ptr<BRChartDataSource> data,
                                                   double w, double h) {
  auto layer = std::make_shared<BRChartMainLayer>();
  layer->setFrame(QRectF(0, 0, w, h));
  layer->setChartType(type);
  layer->setDataSource(std::move(data));
  kvp::Transaction noActions(true);
  layer->layoutContent();
  return layer;
}

// The layer tree on white at `time` (animations are stamped at their first rendering).
inline QImage renderLayers(BRChartMainLayer& layer, double time = 1000.0) {
  const QSize size = layer.bounds().size().toSize();
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  kvp::LayerRenderer::render(painter, layer, size.height(), time);
  return image;
}

// Renders twice: at 0 (stamping the animations) and then at `time`.
inline QImage renderLayersAfter(BRChartMainLayer& layer, double time) {
  renderLayers(layer, 0.0);
  return renderLayers(layer, time);
}

// The printing sequence into an image on white.
inline QImage renderPrint(BRChartMainLayer& layer) {
  const QSize size = layer.bounds().size().toSize();
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.translate(0, size.height());
  painter.scale(1, -1);
  layer.setIsInPDFOrPrintingMode(true);
  layer.layoutContent();
  layer.drawForPDFOrPrintingInContext(painter);
  layer.setIsInPDFOrPrintingMode(false);
  return image;
}

// Pixel at (x, y) counted from the bottom-left corner, as the charts count.
inline QColor at(const QImage& image, double x, double y) {
  return image.pixelColor(static_cast<int>(x), image.height() - 1 - static_cast<int>(y));
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 8) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace charttest
