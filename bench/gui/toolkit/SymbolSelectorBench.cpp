// The user opens the symbol selector of the 80 category symbols: the popover shown (the grid of
// buttons built, the renderer thread started) up to its first painted frame, beside the same
// showing with the renderer switched off, in the same run. The renderer must not hold the first
// frame back.
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>

#include "Bundle.h"
#include "KvSymbolSelectorPopOver.h"
#include "KvSymbolSelectorView.h"
#include "KvView.h"

namespace {

// A resources folder beside the real one whose category symbols are the shipped icons, taken in
// turn: real shapes of the usual size, so the renderer does the work it does in the application.
class SymbolResourcesForBench {
 public:
  SymbolResourcesForBench() {
    const QString real = QStringLiteral(KV_RESOURCES_DIR);
    for (const char* folder : {"/svg", "/images", "/localization", "/themes"})
      QFile::link(real + QLatin1String(folder), folder_.path() + QLatin1String(folder));
    const QDir icons(real + QStringLiteral("/svg"));
    const QStringList shipped = icons.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    QStringList names = KvSymbolSelectorView::categorySymbols();
    names << QStringLiteral("category_placeholder.svg");
    for (int i = 0; i < names.size() && !shipped.isEmpty(); ++i)
      QFile::copy(icons.filePath(shipped.at(i % shipped.size())),
                  folder_.path() + QLatin1Char('/') + names.at(i));
    kvp::Bundle::setResourcesFolderForTesting(folder_.path());
  }
  ~SymbolResourcesForBench() { kvp::Bundle::setResourcesFolderForTesting(QString()); }

 private:
  QTemporaryDir folder_;
};

// Closes the popover and lets the showing finish outside the timing: every icon delivered, the
// popover and its buttons gone, so each showing starts from the same state.
void settle(std::shared_ptr<KvSymbolSelectorPopOver>& popover) {
  popover->close();
  KvSymbolSelectorView* view = popover->symbolSelectorView();
  QElapsedTimer bound;
  bound.start();
  while (view->isRendering() && bound.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QCoreApplication::processEvents();
  popover.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// As the image view does it: a new selector for each showing.
void showToFirstPaint(benchmark::State& state, bool renderer) {
  SymbolResourcesForBench resources;
  KvView anchor(QRectF(0, 0, 400, 400));
  anchor.show();
  QImage frame(300, 300, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    auto popover = std::make_shared<KvSymbolSelectorPopOver>(1);
    KvSymbolSelectorView* view = popover->symbolSelectorView();
    view->setRendererEnabled(renderer);
    popover->showAtPositionOfViewWithArrowDirectionAnimated(QRectF(10, 10, 20, 20), &anchor, 1,
                                                            false);
    frame.fill(Qt::transparent);
    view->render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
    state.PauseTiming();
    settle(popover);
    state.ResumeTiming();
  }
}

void BM_SymbolSelectorShow_Ours(benchmark::State& state) { showToFirstPaint(state, true); }
void BM_SymbolSelectorShow_RendererOff(benchmark::State& state) { showToFirstPaint(state, false); }

}  // namespace

BENCHMARK(BM_SymbolSelectorShow_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SymbolSelectorShow_RendererOff)->Unit(benchmark::kMicrosecond);
