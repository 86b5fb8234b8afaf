#include "KvOrganizerMacView.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>

#include "KvOrganizerGuiCtrl.h"
#include "KvScrollView.h"
#include "Layer.h"

namespace {

double organizerRunningClock() {
  static QElapsedTimer clock = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return 1.0 + double(clock.nsecsElapsed()) / 1e9;
}

}  // namespace

KvOrganizerMacView::KvOrganizerMacView(KvOrganizerGuiCtrl* orgGuiCtrl, QWidget* parent)
    : kvp::LayerHostWidget(parent), orgGuiCtrl_(orgGuiCtrl), ticker_(new QTimer(this)) {
  setAccessibleName(QStringLiteral("organizer"));
  ticker_->setInterval(16);
  connect(ticker_, &QTimer::timeout, this, [this] { tick(); });
}

KvOrganizerMacView::~KvOrganizerMacView() = default;

double KvOrganizerMacView::layerTime() const {
  return clockTime_ ? *clockTime_ : organizerRunningClock();
}

void KvOrganizerMacView::setClockTime(std::optional<double> time) {
  clockTime_ = time;
  tick();
}

void KvOrganizerMacView::startTicker() {
  if (!ticker_->isActive()) ticker_->start();
  update();
}

void KvOrganizerMacView::tick() {
  const double time = layerTime();
  if (orgGuiCtrl_) orgGuiCtrl_->advanceToTime(time);
  update();
  const bool running = (rootLayer() && rootLayer()->hasRunningAnimations(time)) ||
                       (orgGuiCtrl_ && orgGuiCtrl_->hasPendingCompletions());
  if (!running) ticker_->stop();
}

void KvOrganizerMacView::applyContentsScale(double scale) {
  kvp::LayerHostWidget::applyContentsScale(scale);
  if (orgGuiCtrl_) orgGuiCtrl_->setScaleFactor(scale);
}

void KvOrganizerMacView::scrollRectToVisible(const QRectF& rect, KvScrollView* scrollView) {
  if (!scrollView) return;
  const QRectF visible = scrollView->documentVisibleRect();
  double y = visible.y();
  if (rect.bottom() > visible.bottom()) y = rect.bottom() - visible.height();
  if (rect.top() < y) y = rect.top();
  if (y != visible.y()) scrollView->scrollToPoint(QPointF(visible.x(), y));
}

void KvOrganizerMacView::mousePressEvent(QMouseEvent* event) {
  if (!orgGuiCtrl_ || event->button() != Qt::LeftButton) {
    kvp::LayerHostWidget::mousePressEvent(event);
    return;
  }
  // The main layer is the root and counts y downwards: widget points are its points.
  const QPointF point = event->position();
  if (orgGuiCtrl_->handleClickTouchActionAtPoint(point)) return;
  if (orgGuiCtrl_->folderOpenCloseActionAtPoint(point)) return;
  if (event->modifiers() & Qt::ControlModifier)
    orgGuiCtrl_->addSelectionForElementAtPoint(point);
  else
    orgGuiCtrl_->selectElementAtPoint(point);
}

void KvOrganizerMacView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!orgGuiCtrl_ || event->button() != Qt::LeftButton) return;
  if (kvp::ManagedObject* element = orgGuiCtrl_->elementAtPoint(event->position()))
    orgGuiCtrl_->objectDidDoubleClicked(element);
}

void KvOrganizerMacView::paintEvent(QPaintEvent* event) {
  if (orgGuiCtrl_) orgGuiCtrl_->advanceToTime(layerTime());
  kvp::LayerHostWidget::paintEvent(event);
}
