/*
 * Shows one message or picture at a time in a small layer tree. A container holds the background
 * and, above it, the foreground, and the presented layer is a sublayer of the background, so the
 * foreground is drawn over it. Each present method first removes the current layer, then attaches
 * and fills a new one. For a scrolling message a timer only asks for repaints; painting moves the
 * text to the clock's time and then decides whether the timer keeps running.
 */
#include "KvInfoView.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>

#include "KvColor.h"
#include "KvInfoBackgroundLayer.h"
#include "KvInfoContextMessageLayer.h"
#include "KvInfoContextTextLayer.h"
#include "KvInfoForegroundLayer.h"
#include "NotificationCenter.h"
#include "Transaction.h"

namespace {

// The count starts at the first call and is shared by the views without a set time: 2.5 seconds
// after that call the result is 3.5.
double runningClock() {
  static QElapsedTimer clock = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  // Never 0: a starting time of 0 means that no pass runs.
  return 1.0 + double(clock.nsecsElapsed()) / 1e9;
}

}  // namespace

KvInfoView::KvInfoView(const QRectF& frame, QWidget* parent)
    : kvp::LayerHostWidget(parent),
      container_(std::make_shared<kvp::Layer>()),
      background_(std::make_shared<KvInfoBackgroundLayer>()),
      foreground_(std::make_shared<KvInfoForegroundLayer>()) {
  setGeometry(frame.toAlignedRect());
  container_->setMasksToBounds(true);
  container_->addSublayer(background_);
  container_->addSublayer(foreground_);
  {
    const kvp::Transaction noActions(true);
    // Qt holds back the resize event of a widget that is not shown yet, so the layers get their
    // first size here and not from resizeEvent.
    background_->setFrame(QRectF(QPointF(0, 0), frame.size()));
    foreground_->setFrame(QRectF(QPointF(0, 0), frame.size()));
  }
  setRootLayer(container_);
  frameTimer_.setInterval(16);
  // A tick moves nothing itself. The position comes from the clock at paint time, so late or
  // merged ticks do not slow the scroll.
  connect(&frameTimer_, &QTimer::timeout, this, [this] { update(); });
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
}

KvInfoView::~KvInfoView() { removePresentingLayer(); }

// The optional is tested, not its value, so a set time of 0 also replaces the running clock.
double KvInfoView::layerTime() const { return clockTime_ ? *clockTime_ : runningClock(); }

void KvInfoView::setClockTime(std::optional<double> time) {
  clockTime_ = time;
  update();
}

KvInfoContextMessageLayer* KvInfoView::currentMessageLayer() const {
  return dynamic_cast<KvInfoContextMessageLayer*>(current_.get());
}

// The layer is only prepared here, neither attached nor remembered as current. Its clock refers to
// this view, so it must not be read once the view is gone.
std::shared_ptr<KvInfoContextMessageLayer> KvInfoView::standardMessageLayer() const {
  auto layer = KvInfoContextMessageLayer::layerWithString(QString());
  layer->setContentsScale(background_->contentsScale());
  layer->setBackgroundColor(Qt::transparent);
  layer->textLayer()->setClock([this] { return layerTime(); });
  return layer;
}

void KvInfoView::removePresentingLayer() {
  if (current_) current_->removeFromSuperlayer();
  current_.reset();
  // Runs after the reset: with no current message the timer is stopped.
  updateFrameTimer();
}

// The caller must have removed the previous layer, since only current_ is replaced here. The frame
// leaves 2 points free on each side: a 200 by 40 panel gives a layer of 196 by 36 at (2, 2).
void KvInfoView::presentMessageLayer(const std::shared_ptr<KvInfoContextMessageLayer>& layer) {
  const kvp::Transaction noActions(true);
  background_->addSublayer(layer);
  layer->setFrame(background_->frame().adjusted(2, 2, -2, -2));
  current_ = layer;
}

void KvInfoView::presentMessageAsTickerDuration(const QString& message, bool ticker,
                                                double seconds) {
  removePresentingLayer();
  auto layer = standardMessageLayer();
  presentMessageLayer(layer);
  layer->setMessage(message);
  layer->setDisplayDuration(seconds);
  layer->setShowAsTicker(ticker);
  // Has to follow setShowAsTicker, because the timer starts only for a layer already marked as
  // scrolling.
  updateFrameTimer();
  update();
}

void KvInfoView::presentMessageAsTickerCalculateDuration(const QString& message, bool ticker,
                                                         bool calculate) {
  removePresentingLayer();
  auto layer = standardMessageLayer();
  presentMessageLayer(layer);
  layer->setMessage(message);
  layer->setShouldCalculateDuration(calculate);
  layer->setShowAsTicker(ticker);
  updateFrameTimer();
  update();
}

void KvInfoView::presentStandardObject(const QVariant& object) {
  removePresentingLayer();
  if (object.typeId() == QMetaType::QString) {
    presentMessageAsTickerDuration(object.toString(), false, 0);
    return;
  }
  // A value of another type, also an invalid one, leaves the panel with no presented layer.
  if (object.typeId() != QMetaType::QImage) return;
  auto layer = KvInfoContextLayer::standardContextLayer();
  layer->setContents(object.value<QImage>());
  layer->setContentsScale(background_->contentsScale());
  const kvp::Transaction noActions(true);
  background_->addSublayer(layer);
  layer->setFrame(background_->frame().adjusted(2, 2, -2, -2));
  current_ = layer;
  update();
}

double KvInfoView::neededDurationFromCurrentLayer() const {
  return current_ ? current_->neededDuration() : 0;
}

void KvInfoView::colorThemeDidChange() {
  container_->setNeedsDisplay();
  background_->setNeedsDisplay();
  foreground_->setNeedsDisplay();
  if (current_) current_->setNeedsDisplay();
  if (auto* message = currentMessageLayer()) {
    message->textLayer()->setForegroundColor(std::nullopt);  // the theme's colour again
  }
  update();
}

void KvInfoView::advanceAnimations() {
  if (auto* message = currentMessageLayer(); message && message->showAsTicker()) {
    message->textLayer()->advanceToTime(layerTime());
  }
}

void KvInfoView::updateFrameTimer() {
  const auto* message = currentMessageLayer();
  if (message && message->showAsTicker() && isVisible()) {
    // Starting an active timer would begin its interval anew, and this runs after each paint, so a
    // running timer is left alone.
    if (!frameTimer_.isActive()) frameTimer_.start();
  } else {
    frameTimer_.stop();
  }
}

void KvInfoView::paintEvent(QPaintEvent* event) {
  advanceAnimations();
  kvp::LayerHostWidget::paintEvent(event);
  // A message presented while the view was hidden left the timer stopped; the first paint after
  // showing starts it.
  updateFrameTimer();
}

void KvInfoView::resizeEvent(QResizeEvent* event) {
  kvp::LayerHostWidget::resizeEvent(event);
  const kvp::Transaction noActions(true);
  const QRectF b(0, 0, width(), height());
  background_->setFrame(b);
  foreground_->setFrame(b);
}
