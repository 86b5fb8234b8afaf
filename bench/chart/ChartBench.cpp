// A line chart of 10,000 points with date column labels, laid out and rendered into 1000 × 600,
// beside raw QPainter stroking of the same polyline with the same pen into the same image: the
// chart should stay within 2× of the raw stroke. A relayout of unchanged data should cost at
// most 0.2× of the first layout.
#include "BRChartBaseShapeObject.h"
#include "BRChartBaseShapeObjectLayer.h"
#include "BRChartDataSource.h"
#include "BRChartLineCtrl.h"
#include "BRChartMainLayer.h"
#include "LayerRenderer.h"
#include "Transaction.h"

#include <QtCore/QDate>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Times a one-row line chart in five benchmarks: layout with rendering, first layout, relayout,
// rendering alone, and a plain polyline stroke as the yardstick. Each builds its own data, and a
// chart is laid out before it is drawn or its path is read. The target ratios are not checked
// here; they come from comparing the reported times.
constexpr int kPoints = 10000;

std::shared_ptr<BRChartDataSource> makeData() {
  auto data = std::make_shared<BRChartDataSource>(1, kPoints, 1);
  const QDate start(2000, 1, 1);
  for (int i = 0; i < kPoints; ++i) {
    // The sines swing by at most 400 and 50 around 500, so values stay within 50 to 950, inside
    // the 0 to 1000 display range set below.
    data->setDoubleValueForRowColumn(500 + 400 * std::sin(i / 300.0) + 50 * std::sin(i / 7.0), 0,
                                     i);
    data->setColumnLabelStringAtIndex(start.addDays(i).toString(Qt::ISODate), i);
  }
  data->setMinValueToDisplay(0);
  data->setMaxValueToDisplay(1000);
  data->setRowLabelStringAtIndex(QStringLiteral("Balance"), 0);
  return data;
}

std::shared_ptr<BRChartMainLayer> makeChart(const std::shared_ptr<BRChartDataSource>& data) {
  auto layer = std::make_shared<BRChartMainLayer>();
  layer->setFrame(QRectF(0, 0, 1000, 600));
  layer->setChartType(2);
  layer->setDataSource(data);
  return layer;
}

void layout(BRChartMainLayer& layer) {
  // The transaction needs a name: it then lives until the function returns and spans
  // layoutContent, where an unnamed temporary would already be gone.
  kvp::Transaction noActions(true);
  layer.layoutContent();
}

void BM_ChartLayoutAndRender(benchmark::State& state) {
  auto data = makeData();
  QImage image(1000, 600, QImage::Format_ARGB32_Premultiplied);
  {
    // Warm the font and glyph caches once: the steady state is measured.
    auto warm = makeChart(data);
    layout(*warm);
  }
  for (auto _ : state) {
    // A new layer each time keeps every pass a first layout; reusing one would time a relayout
    // instead.
    auto layer = makeChart(data);
    layout(*layer);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    kvp::LayerRenderer::render(painter, *layer, 600, 0.0);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_ChartLayoutAndRender)->Unit(benchmark::kMillisecond);

void BM_RawPolylineStroke(benchmark::State& state) {
  auto data = makeData();
  auto layer = makeChart(data);
  layout(*layer);
  auto* ctrl = dynamic_cast<BRChartLineCtrl*>(layer->chartCtrl());
  const QRectF plot = ctrl->plotArea();
  const QPainterPath path = ctrl->lineObjects()[0]->path();
  QPolygonF polyline;
  // Path points are relative to the plot area with y upwards, while the image counts y from the
  // top. With plot.y() at 40, a path y of 100 lands at 600 - 140 = 460. Converting before the loop
  // keeps this out of the timing.
  for (int i = 0; i < path.elementCount(); ++i)
    polyline << QPointF(path.elementAt(i).x + plot.x(), 600 - (path.elementAt(i).y + plot.y()));
  const QPen pen(data->colorForRow(0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  QImage image(1000, 600, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The same flip for a rectangle: a plot at y 40 with height 500 gets its top at 60 and its
    // bottom at 560.
    painter.setClipRect(
        QRectF(plot.x(), 600 - plot.y() - plot.height(), plot.width(), plot.height()));
    painter.setPen(pen);
    painter.drawPolyline(polyline);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_RawPolylineStroke)->Unit(benchmark::kMillisecond);

void BM_FirstLayout(benchmark::State& state) {
  auto data = makeData();
  for (auto _ : state) {
    auto layer = makeChart(data);
    layout(*layer);
    benchmark::DoNotOptimize(layer.get());
  }
}
BENCHMARK(BM_FirstLayout)->Unit(benchmark::kMillisecond);

void BM_RenderOnly(benchmark::State& state) {
  auto data = makeData();
  auto layer = makeChart(data);
  layout(*layer);
  QImage image(1000, 600, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    kvp::LayerRenderer::render(painter, *layer, 600, 0.0);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_RenderOnly)->Unit(benchmark::kMillisecond);

void BM_Relayout(benchmark::State& state) {
  auto data = makeData();
  auto layer = makeChart(data);
  // This first layout stays untimed, so the loop measures repeats alone.
  layout(*layer);
  for (auto _ : state) layout(*layer);
}
BENCHMARK(BM_Relayout)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while QGuiApplication is constructed, so this must come first;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
