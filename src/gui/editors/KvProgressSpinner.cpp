/*
 * A repeating timer advances a step counter and requests a repaint; painting derives each spoke's
 * opacity from that counter alone.
 */
#include "KvProgressSpinner.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>

#include <algorithm>

namespace {

constexpr int kSpokes = 12;
constexpr int kStepMilliseconds = 80;

}  // namespace

KvProgressSpinner::KvProgressSpinner(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  timer_ = new QTimer(this);
  timer_->setInterval(kStepMilliseconds);
  connect(timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % kSpokes;
    update();
  });
}

KvProgressSpinner::~KvProgressSpinner() = default;

void KvProgressSpinner::startAnimation() { timer_->start(); }
// The step is kept, so the spinner freezes on its current frame and a later start resumes there.
void KvProgressSpinner::stopAnimation() { timer_->stop(); }
bool KvProgressSpinner::isAnimating() const { return timer_->isActive(); }

void KvProgressSpinner::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double side = std::min(width(), height());
  painter.translate(width() / 2.0, height() / 2.0);
  QPen pen;
  pen.setWidthF(side / 10);
  pen.setCapStyle(Qt::RoundCap);
  for (int i = 0; i < kSpokes; ++i) {
    // The spoke at the current step is darkest; the ones behind it fade.
    const int age = (step_ - i + kSpokes) % kSpokes;
    QColor color(60, 60, 60);
    // Alpha runs from 1.0 at age 0 to 0.25 at age 11; at step 0, spoke 11 has age 1.
    color.setAlphaF(1.0 - 0.75 * age / double(kSpokes - 1));
    pen.setColor(color);
    painter.setPen(pen);
    painter.save();
    painter.rotate(360.0 * i / kSpokes);
    // The round cap adds side * 0.05, so a spoke ends 0.47 of the side from the centre, inside the
    // widget.
    painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
    painter.restore();
  }
}
