// The PIN window as the application shows it: from the application delegate hearing
// chipCardWillStartRequestingPIN to the window's first painted frame, and the window closed again
// on chipCardDidStopRequestingPIN ("…/Ours"), beside showing a plain standard window of the same
// size with the same label, painting its first frame and closing it ("…/Plain"), in the same run.
// Goal: at most 1.5 times the plain window. Run from the source root, optimised.
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "Bundle.h"
#include "FontTable.h"
#include "KvColor.h"
#include "KvAppServices.h"
#include "KvLabel.h"
#include "KvOsxAppDelegate.h"
#include "KvOsxSmartCardPinAlertWindow.h"
#include "KvOsxStandardWindow.h"
#include "KvSmartCard.h"
#include "KvSmartCardReader.h"

namespace {

std::shared_ptr<KvSmartCard> cardInReader() {
  auto reader = std::make_shared<KvSmartCardReader>();
  reader->setName(QStringLiteral("REINER SCT cyberJack RFID komfort 00 00"));
  auto card = std::make_shared<KvSmartCard>();
  card->setCardReader(reader);
  return card;
}

// Notes the first paint of the window it watches.
class FirstPaint : public QObject {
 public:
  bool painted = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return QObject::eventFilter(watched, event);
  }
};

// Runs the event loop until the shown window has painted its first frame (into the window
// system's backing store).
bool waitForFirstFrame(QWidget& window) {
  FirstPaint watcher;
  window.installEventFilter(&watcher);
  for (int turn = 0; turn < 1000 && !watcher.painted; ++turn)
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  window.removeEventFilter(&watcher);
  return watcher.painted;
}

void BM_PinWindow(benchmark::State& state) {
  KvOsxAppDelegate delegate;
  const auto card = cardInReader();
  for (auto _ : state) {
    delegate.chipCardWillStartRequestingPIN(card.get());
    KvOsxSmartCardPinAlertWindow* window = delegate.pinAlertWindow();
    if (!window) return state.SkipWithError("no PIN window");
    if (!waitForFirstFrame(*window)) return state.SkipWithError("the PIN window did not paint");
    delegate.chipCardDidStopRequestingPIN(card.get());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void BM_PlainWindow(benchmark::State& state) {
  const auto card = cardInReader();
  const QString text = KvOsxSmartCardPinAlertWindow::textForReaderName(card->cardReader()->name());
  for (auto _ : state) {
    auto window = std::make_unique<KvOsxStandardWindow>();
    window->setFixedSize(KvOsxSmartCardPinAlertWindow::kWidth,
                         KvOsxSmartCardPinAlertWindow::kHeight);
    // The PIN window's label: its font, colour, alignment and wrapping.
    auto* label = new KvLabel(QRectF(156, 20, 274, 20), window.get());
    label->setFont(kvp::FontTable::systemFont(13));
    label->setTextColor(KvColor::kavaroMainFontColor());
    label->setLineBreakMode(0);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(text);
    label->setFrame(QRectF(156, 20, 274, label->currentNeededSizeForWidth(274).height()));
    window->show();
    if (!waitForFirstFrame(*window)) return state.SkipWithError("the window did not paint");
    window->close();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  KvAppServices::installServices();
  benchmark::RegisterBenchmark("PinWindowFirstFrame/Ours", BM_PinWindow)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("PinWindowFirstFrame/Plain", BM_PlainWindow)
      ->Unit(benchmark::kMicrosecond);
  return kvbench::runWithRatios(argc, argv, "Plain");
}
