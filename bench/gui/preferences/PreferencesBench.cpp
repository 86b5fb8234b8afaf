// The preference window's two costs beside their plain Qt counterparts, in the same run:
// - switching panes (the old view out, the window resized, the new view in, its update) beside
//   hiding and showing the same content widget alone; the goal: at most 5 times as long;
// - a 20-row settings section's needed height beside measuring the same 20 label texts with
//   QFontMetricsF::boundingRect; the goal: at most 3 times as long.
#include <QtCore/QElapsedTimer>
#include <QtGui/QFontMetricsF>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolBar>
#include <benchmark/benchmark.h>

#include <memory>

#include "BRPreferencePane.h"
#include "BRPreferenceWindowController.h"
#include "BenchHome.h"
#include "Bundle.h"
#include "KvAppColorsPreferencePane.h"
#include "KvAppPreferences.h"
#include "KvAppSettingsSectionView.h"
#include "KvAppStocksPreferencePane.h"
#include "KvLabel.h"
#include "KvOsxStandardWindow.h"
#include "KvPreferencePane.h"

namespace {

// Times two jobs of the preference window, switching panes and computing a section's height, each
// next to a plain Qt version of the same work. The World in main opens the window and builds the
// section once, and the benchmarks share it through theWorld. Each plain benchmark leaves its mean
// time in a global, and its counterpart divides its own mean by that value and reports the ratio
// as a counter. The plain one of each pair therefore has to run first, which the order of
// registration in main ensures.
constexpr int kSwitches = 50;
constexpr int kRows = 20;
constexpr double kSectionWidth = 420;

struct World {
  BRPreferenceWindowController controller;
  std::unique_ptr<KvAppSettingsSectionView> section;
  QStringList texts;
  World() {
    KvAppPreferences::setStandardPrefValues();
    controller.addPreferencePane(std::make_unique<KvAppColorsPreferencePane>());
    controller.addPreferencePane(std::make_unique<KvAppStocksPreferencePane>());
    controller.open();
    // Lets events queued by opening the window be handled now, so they do not fall into the first
    // timing.
    QApplication::processEvents();
    section = std::make_unique<KvAppSettingsSectionView>(QRectF(0, 0, kSectionWidth, 10));
    section->setSectionTitle(QStringLiteral("Transaction rows"));
    for (int row = 0; row < kRows; ++row) {
      texts << QStringLiteral(
                   "Row %1: show the transfer partner's picture in every row of the "
                   "transaction list")
                   .arg(row);
      // The label gets the very string just stored in texts, so both height benchmarks measure the
      // same 20 texts.
      section->addViewWithDescriptionView(
          nullptr, KvPreferencePane::createSettingsLabelWithText(texts.last()));
    }
  }
};

World* theWorld = nullptr;
// Mean seconds left by the plain benchmarks; 0 means that one has not run.
double plainSwitchSeconds = 0;
double plainMeasureSeconds = 0;

void BM_ShowAndHideContentWidget(benchmark::State& state) {
  // Fetched once and used for the whole run, so the pane must not be switched while this benchmark
  // is running.
  QWidget* view = theWorld->controller.currentPane()->contentView();
  QWidget* window = theWorld->controller.window();
  double sum = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kSwitches; ++i) {
      view->hide();
      view->show();
      // repaint() paints at once, while update() would merely queue the painting and leave it
      // outside the timer.
      window->repaint();
    }
    // Time for one switch, not for the batch: 10 ms for 50 switches is recorded as 0.2 ms.
    // Batching makes the timer's own cost small.
    const double seconds = double(timer.nsecsElapsed()) / 1e9 / kSwitches;
    state.SetIterationTime(seconds);
    sum += seconds;
  }
  plainSwitchSeconds = sum / double(state.iterations());
}

void BM_SwitchPanes(benchmark::State& state) {
  BRPreferenceWindowController& controller = theWorld->controller;
  QAction* colours = controller.toolbarItemWithIdentifier(KvAppColorsPreferencePane::identifier());
  QAction* stocks = controller.toolbarItemWithIdentifier(KvAppStocksPreferencePane::identifier());
  double sum = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kSwitches; ++i) {
      // Even steps choose stocks and odd ones colours. As kSwitches is even, a batch ends on
      // colours (i = 49), so the next one begins with a real change; an odd count would select
      // stocks twice in a row.
      controller.selectionChanged(i % 2 == 0 ? stocks : colours);
      controller.window()->repaint();
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9 / kSwitches;
    state.SetIterationTime(seconds);
    sum += seconds;
  }
  const double switching = sum / double(state.iterations());
  // Stays 0 when the plain benchmark was left out, for example by a filter, which avoids a
  // division by zero.
  state.counters["switch/plain"] = plainSwitchSeconds > 0 ? switching / plainSwitchSeconds : 0;
}

void BM_MeasureTextsWithFontMetrics(benchmark::State& state) {
  // Needed just for its font. It comes from the same factory as the section's labels, so the
  // metrics match them.
  const std::unique_ptr<KvLabel> probe(KvPreferencePane::createSettingsLabelWithText(QString()));
  const QFontMetricsF metrics(probe->font());
  double sum = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    double height = 0;
    for (const QString& text : theWorld->texts)
      height += metrics
                    .boundingRect(QRectF(0, 0, kSectionWidth - 64, 1e6),
                                  Qt::TextWordWrap | Qt::AlignLeft, text)
                    .height();
    benchmark::DoNotOptimize(height);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    sum += seconds;
  }
  plainMeasureSeconds = sum / double(state.iterations());
}

void BM_SectionNeededHeight(benchmark::State& state) {
  double sum = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    // Uses the width the section was created with. Without DoNotOptimize the unused result could
    // let the call be dropped.
    benchmark::DoNotOptimize(theWorld->section->neededHeightForWidth(kSectionWidth));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    sum += seconds;
  }
  const double measuring = sum / double(state.iterations());
  state.counters["section/plain"] = plainMeasureSeconds > 0 ? measuring / plainMeasureSeconds : 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  World world;
  theWorld = &world;
  // Benchmarks run in the order they are registered, so keep each plain one ahead of the one that
  // divides by its result. With manual time, the reported figure is what SetIterationTime was
  // given.
  benchmark::RegisterBenchmark("ShowAndHideContentWidget", BM_ShowAndHideContentWidget)
      ->UseManualTime()
      ->Iterations(20)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("SwitchPanes", BM_SwitchPanes)
      ->UseManualTime()
      ->Iterations(20)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("MeasureTextsWithFontMetrics", BM_MeasureTextsWithFontMetrics)
      ->UseManualTime()
      ->Iterations(200)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("SectionNeededHeight", BM_SectionNeededHeight)
      ->UseManualTime()
      ->Iterations(200)
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  // Initialize takes out the flags it knows; anything left over ends the program before a
  // benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  theWorld = nullptr;
  return 0;
}
