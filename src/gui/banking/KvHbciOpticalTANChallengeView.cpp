/*
 * Plays a challenge's half-bytes as flickering bars: the stepper holds the position and the step
 * interval, a Qt timer advances it and asks for a repaint, and painting reads the stepper's
 * current half-byte and frame. Whatever may alter the interval goes to the stepper first and then
 * through syncTimer(), without which the timer would keep its old pace. Showing or reparenting the
 * view, or moving its window to another screen, feeds the display's refresh rate into the same
 * path.
 */
#include "KvHbciOpticalTANChallengeView.h"

#include "KvHBCI_HHD_UC_Challenge.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

#include <cmath>

KvHbciOpticalTANChallengeView::KvHbciOpticalTANChallengeView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {}

KvHbciOpticalTANChallengeView::~KvHbciOpticalTANChallengeView() {
  // QObject would drop this connection only in its own destructor, after the stepper and timer
  // that the handler uses are gone.
  QObject::disconnect(screenConnection_);
  if (timer_) timer_->stop();
}

void KvHbciOpticalTANChallengeView::setHHD_UC_Challenge(
    std::shared_ptr<const KvHBCI_HHD_UC_Challenge> challenge) {
  challenge_ = std::move(challenge);
  if (challenge_)
    stepper_.startSequence(int32_t(challenge_->HHD_UC_data().size()));
  else
    stepper_.stop();
  syncTimer();
  update();
}

void KvHbciOpticalTANChallengeView::restartTimerWithInterval(double seconds) {
  stepper_.restartWithInterval(seconds);
  syncTimer();
}

void KvHbciOpticalTANChallengeView::increaseBlinkingSpeed() {
  stepper_.faster();
  syncTimer();
}

void KvHbciOpticalTANChallengeView::decreaseBlinkingSpeed() {
  stepper_.slower();
  syncTimer();
}

double KvHbciOpticalTANChallengeView::refreshRateForCurrentDisplay() const {
  if (refreshSource_) return refreshSource_();
  const QWidget* top = window();
  const QScreen* screen = top && top->windowHandle() ? top->windowHandle()->screen() : nullptr;
  // A window not yet created natively has no handle to ask, so the widget's own screen answers.
  if (!screen) screen = this->screen();
  return screen ? screen->refreshRate() : 0;
}

void KvHbciOpticalTANChallengeView::checkRefreshRateAndUpdateTimerIfNeeded() {
  stepper_.applyDisplayFloor(refreshRateForCurrentDisplay());
  syncTimer();
}

void KvHbciOpticalTANChallengeView::timerFired() {
  stepper_.step();
  update();
}

bool KvHbciOpticalTANChallengeView::timerIsActive() const { return timer_ && timer_->isActive(); }

// The Qt timer follows the stepper's interval: absent, no timer; changed, a restart.
void KvHbciOpticalTANChallengeView::syncTimer() {
  const auto interval = stepper_.interval();
  if (!interval) {
    timer_.reset();
    return;
  }
  // QTimer takes whole milliseconds: 0.025 s gives 25. The lower bound of 1 matters because an
  // interval of 0 would fire on every pass of the event loop.
  const int ms = std::max(1, int(std::lround(*interval * 1000)));
  if (!timer_) {
    timer_ = std::make_unique<QTimer>();
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, this, [this] { timerFired(); });
  }
  // start() on a running timer begins its wait anew, so an unchanged interval is left alone and
  // the current step keeps its length.
  if (timer_->interval() != ms || !timer_->isActive()) timer_->start(ms);
}

void KvHbciOpticalTANChallengeView::watchScreenOfWindow() {
  // This runs on every show and reparenting: without the disconnect, handlers would pile up and a
  // former window would still be heard.
  QObject::disconnect(screenConnection_);
  QWidget* top = window();
  if (!top || !top->windowHandle()) return;
  screenConnection_ =
      QObject::connect(top->windowHandle(), &QWindow::screenChanged, this,
                       [this](QScreen*) { checkRefreshRateAndUpdateTimerIfNeeded(); });
}

void KvHbciOpticalTANChallengeView::showEvent(QShowEvent* event) {
  KvView::showEvent(event);
  watchScreenOfWindow();
  checkRefreshRateAndUpdateTimerIfNeeded();
}

bool KvHbciOpticalTANChallengeView::event(QEvent* event) {
  const bool handled = KvView::event(event);
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::ScreenChangeInternal) {
    watchScreenOfWindow();
    checkRefreshRateAndUpdateTimerIfNeeded();
  }
  return handled;
}

void KvHbciOpticalTANChallengeView::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  drawFlickerInRect(painter, bounds());
}

void KvHbciOpticalTANChallengeView::drawFlickerInRect(QPainter& painter,
                                                      const QRectF& bounds) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  QPainterPath field;
  field.addRoundedRect(bounds, KvHbciFlickerStepper::kCornerRadius,
                       KvHbciFlickerStepper::kCornerRadius);
  painter.fillPath(field, Qt::black);
  const auto g = KvHbciFlickerStepper::geometryForBounds(bounds);
  painter.setBrush(Qt::white);
  painter.drawPolygon(g.leftTriangle.data(), 3);
  painter.drawPolygon(g.rightTriangle.data(), 3);
  const QList<quint8> empty;
  const QList<quint8>& code = challenge_ ? challenge_->HHD_UC_data() : empty;
  const int32_t index = stepper_.halfByteNumber();
  // Without a challenge the code is empty, and only the field and its two triangles are drawn.
  if (!code.isEmpty() && index >= 0 && index < code.size()) {
    const auto white = KvHbciFlickerStepper::whiteBars(stepper_.frameNumber(), code[index]);
    // Smoothing would blend bar edges that fall between pixels into grey.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int k = 0; k < 5; ++k)
      if (white[k]) painter.fillRect(g.bars[k], Qt::white);
  }
  painter.restore();
}
