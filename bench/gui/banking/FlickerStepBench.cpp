// One flicker step as the user sees it: the step and a repaint of a 500 × 280 flicker view at
// ratio 2, beside a bare QPainter filling the same rounded field, triangles and bars into an image
// of that size.
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "KvHBCI_HHD_UC_Challenge.h"
#include "KvHbciFlickerStepper.h"
#include "KvHbciOpticalTANChallengeView.h"

namespace {

const QByteArray kChallenge("0288ACF5F1579324046102238618425");
constexpr double kWidth = 500;
constexpr double kHeight = 280;
constexpr double kRatio = 2;

// Makes an image of 1000 × 560 pixels. With the ratio set, painters still work in 500 × 280
// coordinates, so both benchmarks can use the view's own measures.
QImage canvas() {
  QImage image(int(kWidth * kRatio), int(kHeight * kRatio), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(kRatio);
  return image;
}

void BM_FlickerViewStep(benchmark::State& state) {
  KvHbciOpticalTANChallengeView view(QRectF(0, 0, kWidth, kHeight));
  view.resize(int(kWidth), int(kHeight));
  view.setHHD_UC_Challenge(std::make_shared<KvHBCI_HHD_UC_Challenge>(kChallenge));
  QImage image = canvas();
  for (auto _ : state) {
    // Calls the step directly, so the loop does not wait for a timer and each iteration holds
    // exactly one step and one repaint.
    view.timerFired();
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_BarePainter(benchmark::State& state) {
  QImage image = canvas();
  // Takes the triangles and bars from the stepper's own geometry, so the baseline fills the field
  // with the same shapes. It is computed once, outside the timing.
  const auto g = KvHbciFlickerStepper::geometryForBounds(QRectF(0, 0, kWidth, kHeight));
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    QPainterPath field;
    field.addRoundedRect(QRectF(0, 0, kWidth, kHeight), 10, 10);
    painter.fillPath(field, Qt::black);
    painter.setBrush(Qt::white);
    painter.drawPolygon(g.leftTriangle.data(), 3);
    painter.drawPolygon(g.rightTriangle.data(), 3);
    // The rounded field and the slanted triangle edges need smoothing; the upright bars are filled
    // without it.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Flips the bars on every frame: frame 1 paints bars 1 and 3, frame 2 paints bars 0, 2 and 4.
    for (int k = 0; k < 5; ++k)
      if ((frame + k) % 2 == 0) painter.fillRect(g.bars[k], Qt::white);
    // The painter must let go of the image before the next iteration opens another one on it.
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  benchmark::RegisterBenchmark("FlickerStep_vs_QPainter/Ours", BM_FlickerViewStep)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("FlickerStep_vs_QPainter/Baseline", BM_BarePainter)
      ->Unit(benchmark::kMicrosecond);
  return kvbench::runWithRatios(argc, argv, "Baseline");
}
