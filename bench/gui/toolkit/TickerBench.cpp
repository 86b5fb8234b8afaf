// The information ticker runs in every database window: one frame of a scrolling message (the
// clock moved on by 16 ms, the hosting view painted) beside drawing the same cached text image
// alone, in the same run.
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <benchmark/benchmark.h>

#include "KvInfoContextMessageLayer.h"
#include "KvInfoContextTextLayer.h"
#include "KvInfoView.h"
#include "LayerRenderer.h"

namespace {

constexpr int kTickerWidth = 480;
constexpr int kTickerHeight = 30;
const QString kText = QStringLiteral(
    "Balances of 4 accounts updated - 12 new transactions - quotes of 9 securities loaded");

// What the view's paint event does for a frame: the scroll moved on to the clock, then the
// layer tree painted.
void paintFrame(KvInfoView& view, QImage& target) {
  QPainter painter(&target);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  view.advanceAnimations();
  kvp::LayerRenderer::render(painter, *view.rootLayer(), kTickerHeight, view.layerTime());
}

void BM_TickerFrame_Ours(benchmark::State& state) {
  KvInfoView view(QRectF(0, 0, kTickerWidth, kTickerHeight));
  double time = 1000;
  view.setClockTime(time);
  view.presentMessageAsTickerCalculateDuration(kText, true, true);
  QImage target(kTickerWidth, kTickerHeight, QImage::Format_ARGB32_Premultiplied);
  paintFrame(view, target);  // the first frame draws the text and the panel into their caches
  for (auto _ : state) {
    time += 0.016;
    view.setClockTime(time);
    paintFrame(view, target);
    benchmark::DoNotOptimize(target.constBits());
  }
}

// The same frame through QWidget::render (Qt's paint-event machinery included), for comparison.
void BM_TickerFrameWidgetRender(benchmark::State& state) {
  KvInfoView view(QRectF(0, 0, kTickerWidth, kTickerHeight));
  double time = 1000;
  view.setClockTime(time);
  view.presentMessageAsTickerCalculateDuration(kText, true, true);
  QImage target(kTickerWidth, kTickerHeight, QImage::Format_ARGB32_Premultiplied);
  view.render(&target);
  for (auto _ : state) {
    time += 0.016;
    view.setClockTime(time);
    view.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}

void BM_TickerFrame_DrawImage(benchmark::State& state) {
  KvInfoView view(QRectF(0, 0, kTickerWidth, kTickerHeight));
  view.setClockTime(1000);
  view.presentMessageAsTickerCalculateDuration(kText, true, true);
  QImage target(kTickerWidth, kTickerHeight, QImage::Format_ARGB32_Premultiplied);
  paintFrame(view, target);
  // The same text image the layer caches: its bounds at its scale.
  KvInfoContextTextLayer& text = *view.currentMessageLayer()->textLayer();
  const QSizeF size = text.bounds().size();
  QImage cached(size.toSize(), QImage::Format_ARGB32_Premultiplied);
  cached.fill(Qt::transparent);
  {
    QPainter painter(&cached);
    painter.translate(0, cached.height());
    painter.scale(1, -1);
    text.drawInContext(painter);
  }
  double x = kTickerWidth;
  for (auto _ : state) {
    x = x < -size.width() ? kTickerWidth : x - 1.5;
    QPainter painter(&target);
    painter.drawImage(QPointF(x, 2), cached);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}

BENCHMARK(BM_TickerFrame_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickerFrame_DrawImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickerFrameWidgetRender)->Unit(benchmark::kMicrosecond);

}  // namespace
