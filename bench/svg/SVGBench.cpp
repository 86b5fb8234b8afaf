// Reading and drawing a typical icon (paths, a gradient, group transforms) beside QSvgRenderer
// loading and rendering the same file, at 64 × 64 and 256 × 256.

#include "SVGData.h"
#include "SVGViewPainter.h"

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

namespace {

// Times SVG handling in two pairs: one reads and paints the icon in every iteration, the other
// reads it once before the loop and times the painting alone. All four cases take the same file
// from `iconPath` and paint onto a fresh `canvas`, so what differs within a pair is the SVG code.
// The image's side in pixels comes from `state.range(0)`.
const char kIcon[] =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64" width="64" height="64">
  <defs>
    <linearGradient id="body" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#5b8def"/><stop offset="1" stop-color="#2a4fa8"/>
    </linearGradient>
  </defs>
  <g transform="translate(4 4)">
    <rect x="0" y="6" width="56" height="44" rx="6" fill="url(#body)" stroke="#1c356f" stroke-width="2"/>
    <path d="M8 16 L48 16 L48 20 L8 20 Z M8 26 L40 26 L40 30 L8 30 Z" fill="#ffffff" fill-opacity="0.8"/>
    <g transform="rotate(-12 28 40) scale(0.9)">
      <path d="M10 40 C10 30 24 30 24 40 S38 50 38 40 L46 40 L46 48 L10 48 Z" fill="#f5c542" stroke="#8a6a10" stroke-width="1.5"/>
    </g>
    <circle cx="46" cy="12" r="7" fill="#e0483e" stroke="#ffffff" stroke-width="2"/>
    <path d="M43 12 h6 M46 9 v6" fill="none" stroke="#ffffff" stroke-width="2" stroke-linecap="round"/>
  </g>
</svg>)svg";

// The file is written on the first call only; later calls return the same path. `dir` is declared
// before `path` because the lambda uses it, and as a static it keeps the folder until the program
// ends. Each benchmark calls this ahead of its loop, so the writing is not timed.
QString iconPath() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString p = dir.filePath(QStringLiteral("icon.svg"));
    QFile file(p);
    file.open(QIODevice::WriteOnly);
    file.write(kIcon);
    return p;
  }();
  return path;
}

QImage canvas(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, so without the fill the icon would be blended over
  // leftover memory.
  image.fill(Qt::transparent);
  return image;
}

void OursReadAndDraw(benchmark::State& state) {
  const int size = int(state.range(0));
  const QString path = iconPath();
  for (auto _ : state) {
    // Made anew in each iteration, so that reading and converting count, as loading does in
    // `QtSvgLoadAndRender`.
    SVGData document(QUrl::fromLocalFile(path));
    document.convertPathesFromXmlDoc();
    QImage image = canvas(size);
    QPainter painter(&image);
    SVGViewPainter::drawSVGDataInBounds(painter, &document, QRectF(0, 0, size, size), true);
    // Painting has to be finished before the pixels are handed on; `constBits` then gives them
    // without detaching the image.
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

void QtSvgLoadAndRender(benchmark::State& state) {
  const int size = int(state.range(0));
  const QString path = iconPath();
  for (auto _ : state) {
    QSvgRenderer renderer(path);
    QImage image = canvas(size);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

void OursDraw(benchmark::State& state) {
  const int size = int(state.range(0));
  SVGData document(QUrl::fromLocalFile(iconPath()));
  // Done once ahead of the loop: the iterations reuse the converted document and time only the
  // canvas and the drawing.
  document.convertPathesFromXmlDoc();
  for (auto _ : state) {
    QImage image = canvas(size);
    QPainter painter(&image);
    SVGViewPainter::drawSVGDataInBounds(painter, &document, QRectF(0, 0, size, size), true);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

void QtSvgRender(benchmark::State& state) {
  const int size = int(state.range(0));
  QSvgRenderer renderer(iconPath());
  for (auto _ : state) {
    QImage image = canvas(size);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

// From 64 to 256 the pixels grow sixteenfold (4,096 to 65,536) while the file stays the same,
// which separates the cost of painting from that of reading.
BENCHMARK(OursReadAndDraw)->Arg(64)->Arg(256);
BENCHMARK(QtSvgLoadAndRender)->Arg(64)->Arg(256);
BENCHMARK(OursDraw)->Arg(64)->Arg(256);
BENCHMARK(QtSvgRender)->Arg(64)->Arg(256);

}  // namespace

int main(int argc, char** argv) {
  // Must be set before the application object, which picks its platform plugin when constructed;
  // "offscreen" needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
