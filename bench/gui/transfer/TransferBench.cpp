// Transfer-form templates of 200 elements: loading one (parse, check, sort) beside parsing the
// same "data.tempdat" with the property-list reader alone, and one repaint of the editor canvas
// with all 200 elements and a selection beside painting 200 plain rectangles with QPainter into
// the same image.

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "Bundle.h"
#include "KvTransferPrintingEditView.h"
#include "KvTransferTemplateKeys.h"
#include "KvTransferTemplateStore.h"
#include "PropertyList.h"

namespace {

namespace K = KvTransferTemplateKeys;
// Every case starts from the bytes that templateData() builds, made before its timed loop. The
// load cases hand those bytes to the template store or to the bare reader in each round, while the
// repaint cases load the template once and time only the filling and drawing of an image. main
// also registers the printing window's cases, which keep a fixture of their own that has to be
// released while the application object still exists.
constexpr int kElements = 200;

// A 21 × 10 cm form with 200 elements in shuffled order, as a binary property list.
QByteArray templateData() {
  // The fixed seed makes each call return the same form, so separately built data for two cases
  // stays comparable.
  std::mt19937 random(20261215);
  // The limits keep each element on the form: the right edge stays below 17 + 3.5 = 20.5 of 21 cm,
  // and the far edge in y below 9.5 + 0.45 = 9.95 of 10 cm.
  std::uniform_real_distribution<double> x(0, 17), y(0, 9.5);
  QVariantList elements;
  for (int i = 0; i < kElements; ++i) {
    QVariantMap element{{K::kX, x(random)},         {K::kY, y(random)},
                        {K::kWidth, 3.5},           {K::kHeight, 0.45},
                        {K::kType, i % 30},         {K::kMaxChars, 27},
                        {K::kUseBoxes, i % 2 == 0}, {K::kNumBoxes, 8},
                        {K::kPrefix, QString()},    {K::kAlignment, QStringLiteral("left")}};
    elements.append(element);
  }
  const QVariantMap root{{K::kName, QStringLiteral("Bench")},
                         {K::kCountry, QStringLiteral("Deutschland")},
                         {K::kUnit, K::kUnitCm},
                         {K::kDocumentWidth, 21.0},
                         {K::kDocumentHeight, 10.0},
                         {K::kPrinterRight, true},
                         {K::kTextElements, elements}};
  return kvp::PropertyList::dataFromPropertyList(root, kvp::PropertyList::Format::Binary);
}

void BM_LoadTemplate(benchmark::State& state) {
  const QByteArray data = templateData();
  for (auto _ : state) {
    auto dict = KvTransferTemplateStore::templateFromData(data);
    benchmark::DoNotOptimize(dict->textElements.size());
  }
}

void BM_ParseOnly(benchmark::State& state) {
  const QByteArray data = templateData();
  for (auto _ : state) {
    // The parsed tree is destroyed at the end of each round, so freeing it is timed too.
    const QVariant root = kvp::PropertyList::propertyListFromData(data);
    benchmark::DoNotOptimize(root.isValid());
  }
}

void BM_CanvasRepaint(benchmark::State& state) {
  const auto dict = KvTransferTemplateStore::templateFromData(templateData());
  const QRectF form = KvTransferTemplateStore::templateRectOf(*dict);
  KvTransferPrintingEditView canvas(form, dict, nullptr);
  // Index 100 of the list as loaded, which need not be the element generated at i = 100, since
  // loading sorts.
  canvas.setSelectedTextFieldElement(dict->textElements.value(kElements / 2));
  QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    canvas.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_PlainRectangles(benchmark::State& state) {
  const auto dict = KvTransferTemplateStore::templateFromData(templateData());
  const QRectF form = KvTransferTemplateStore::templateRectOf(*dict);
  // Converted to points before the loop, so the timed part holds no template work, just the fill
  // and the 200 drawRect calls.
  QList<QRectF> rects;
  for (const auto& element : dict->textElements)
    rects.append(*KvTransferTemplateStore::elementRectInPoints(*element, true));
  QImage image(form.size().toSize(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::red, 1));
    for (const QRectF& rect : rects) painter.drawRect(rect);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

}  // namespace

// The printing window's cases (TransferPrintingBench.cpp).
void registerTransferPrintingBenchmarks();
void releaseTransferPrintingBenchmarks();

int main(int argc, char** argv) {
  // Qt chooses its platform plugin while QApplication is constructed, so this has to come first;
  // "offscreen" needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  benchmark::RegisterBenchmark("Load200_vs_parse/Ours", BM_LoadTemplate)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Load200_vs_parse/Baseline", BM_ParseOnly)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Repaint200_vs_rects/Ours", BM_CanvasRepaint)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Repaint200_vs_rects/Baseline", BM_PlainRectangles)
      ->Unit(benchmark::kMicrosecond);
  registerTransferPrintingBenchmarks();
  // The result is kept instead of returned at once, because the printing fixture owns a window
  // controller and must be released before app is destroyed on leaving main.
  const int result = kvbench::runWithRatios(argc, argv, "Baseline");
  releaseTransferPrintingBenchmarks();
  return result;
}
