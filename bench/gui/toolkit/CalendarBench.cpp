// The user clicks through months in the date picker: a month switch (Next on a shown calendar,
// the new month's 42 tiles set up and one frame painted) and each frame of the cascading flip
// (the clock moved on by 16 ms, painted), beside one paint of the still calendar in the same run.
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <benchmark/benchmark.h>

#include "KvCalendarLayer.h"
#include "KvCalendarView.h"
#include "KvDayLayer.h"
#include "KvHelper.h"
#include "KvSwitchLayer.h"
#include "LayerRenderer.h"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 145;

void paintCalendar(KvCalendarView& view, QImage& target) {
  QPainter painter(&target);
  painter.setRenderHint(QPainter::Antialiasing, true);
  view.calendarLayer()->dayLayer()->advanceToTime(view.layerTime());
  kvp::LayerRenderer::render(painter, *view.rootLayer(), kHeight, view.layerTime());
}

struct ShownCalendar {
  ShownCalendar()
      : calendar(KvCalendarLayer::layerWithDate(
            KvHelper::helper()->getDateForDayMonthYear(15, 3, 2024))),
        view(QRect(0, 0, kWidth, kHeight), calendar),
        target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied) {
    view.setClockTime(time);
    paintCalendar(view, target);  // the tiles' texts drawn into their caches
  }
  double time = 1e6;
  std::shared_ptr<KvCalendarLayer> calendar;
  KvCalendarView view;
  QImage target;
};

void BM_CalendarStillFrame(benchmark::State& state) {
  ShownCalendar shown;
  for (auto _ : state) {
    shown.time += 0.016;
    shown.view.setClockTime(shown.time);
    paintCalendar(shown.view, shown.target);
    benchmark::DoNotOptimize(shown.target.constBits());
  }
}

// Next, then the flip's end (all 42 tiles show the new month), then one painted frame.
void BM_CalendarMonthSwitch(benchmark::State& state) {
  ShownCalendar shown;
  for (auto _ : state) {
    shown.calendar->nextPressed(shown.calendar->monthLayer().get());
    shown.time += 2.0;
    shown.view.setClockTime(shown.time);
    paintCalendar(shown.view, shown.target);
    benchmark::DoNotOptimize(shown.target.constBits());
  }
}

// One frame in the middle of a flip: tiles turning with perspective.
void BM_CalendarFlipFrame(benchmark::State& state) {
  ShownCalendar shown;
  int frame = 0;
  for (auto _ : state) {
    if (frame % 40 == 0) {
      state.PauseTiming();
      shown.time += 2.0;
      shown.view.setClockTime(shown.time);
      shown.calendar->nextPressed(shown.calendar->monthLayer().get());
      state.ResumeTiming();
    }
    ++frame;
    shown.time += 0.016;
    shown.view.setClockTime(shown.time);
    paintCalendar(shown.view, shown.target);
    benchmark::DoNotOptimize(shown.target.constBits());
  }
}

}  // namespace

BENCHMARK(BM_CalendarStillFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CalendarMonthSwitch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CalendarFlipFrame)->Unit(benchmark::kMicrosecond);
