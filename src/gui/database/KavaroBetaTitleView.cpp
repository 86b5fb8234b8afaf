/*
 * Runs the landing of a stamp picture on one image layer. startAnimations sets the start time and
 * attaches a fade and a turn; a 16 ms timer then calls advanceAnimations, which writes the end
 * values into the layer once the landing begins and stops the timer when it is over. Times come
 * from layerTime, which is either the real clock or a fixed time set from outside.
 */
#include "KavaroBetaTitleView.h"

#include "KvImage.h"
#include "KvImageLayer.h"

#include "BasicAnimation.h"
#include "Transaction.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>

#include <cmath>
#include <numbers>

namespace {

QTransform stampRotation(double radians) {
  QTransform t;
  t.rotateRadians(radians);
  return t;
}

// Used both as the turn's last value and as the layer's own value, so the stamp does not jump when
// the animation ends.
QTransform stampEndTransform() { return stampRotation(-std::numbers::pi / 10); }

}  // namespace

KavaroBetaTitleView::KavaroBetaTitleView(QWidget* parent) : kvp::LayerHostWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  clock_.start();
  ticker_ = new QTimer(this);
  ticker_->setInterval(16);
  connect(ticker_, &QTimer::timeout, this, [this] { advanceAnimations(); });
  auto root = std::make_shared<kvp::Layer>();
  betaImage_ = std::make_shared<KvImageLayer>();
  {
    const kvp::Transaction noActions(true);
    // The picture is drawn in the host's y-up space as it is: flipping it again mirrored it.
    betaImage_->setGeometryFlipped(false);
    betaImage_->setImage(KvImage::imageNamed(QStringLiteral("beta_stamp")));
    // Invisible through the delay before the landing.
    betaImage_->setOpacity(0);
    root->addSublayer(betaImage_);
  }
  setRootLayer(root);
  placeStamp();
  // A parent given to the constructor is set while the base class is being built, when this
  // class's event() cannot be reached yet, so the start is made here.
  if (parent) startAnimations();
}

KavaroBetaTitleView::~KavaroBetaTitleView() = default;

void KavaroBetaTitleView::placeStamp() {
  // Frame in the layer's y-up space: 100 from the right edge, 54 below the top edge.
  const kvp::Transaction noActions(true);
  // In a view of 300 × 66 the frame begins at x 200, y 12 and leaves 23 points free at the right
  // and 22 above.
  betaImage_->setFrame(QRectF(width() - 100, height() - 54, 77, 32));
}

void KavaroBetaTitleView::resizeEvent(QResizeEvent* event) {
  kvp::LayerHostWidget::resizeEvent(event);
  placeStamp();
}

double KavaroBetaTitleView::stampOpacity() const { return betaImage_->opacity(); }

QTransform KavaroBetaTitleView::stampTransform() const { return betaImage_->transform(); }

double KavaroBetaTitleView::presentedOpacity() {
  const kvp::AnimationValue value = betaImage_->presentationValue("opacity", layerTime());
  // The animation value is a variant; if it holds no number, the layer's own opacity is returned.
  if (const double* number = std::get_if<double>(&value)) return *number;
  return betaImage_->opacity();
}

void KavaroBetaTitleView::startAnimations() {
  landingBegin_ = layerTime() + kLandingDelay;
  landingStarted_ = false;
  auto fade = std::make_unique<kvp::BasicAnimation>(QStringLiteral("opacity"), kLandingDuration);
  fade->beginTime = landingBegin_;
  fade->fromValue = 0.0;
  fade->toValue = 0.7;
  auto turn = std::make_unique<kvp::BasicAnimation>(QStringLiteral("transform"), kLandingDuration);
  turn->beginTime = landingBegin_;
  // −π/200 is −0.9°, the almost upright start.
  turn->fromValue = stampRotation(-std::numbers::pi / 200) * QTransform::fromScale(1.5, 1.5);
  turn->toValue = stampEndTransform();
  betaImage_->addAnimation(std::move(fade), QStringLiteral("opacity"));
  betaImage_->addAnimation(std::move(turn), QStringLiteral("transform"));
  if (!manualTime_) ticker_->start();
  update();
}

void KavaroBetaTitleView::advanceAnimations() {
  const double now = layerTime();
  // landingBegin_ is −1 until startAnimations has run, which keeps an early call from ending the
  // landing before it was planned.
  if (!landingStarted_ && landingBegin_ >= 0 && now >= landingBegin_) {
    // The animations began: the stamp keeps their end state afterwards.
    landingStarted_ = true;
    const kvp::Transaction noActions(true);
    betaImage_->setOpacity(0.7);
    betaImage_->setTransform(stampEndTransform());
  }
  // With the delay of 2.5 s and the duration of 0.4 s this comes 2.9 s after the start.
  if (landingStarted_ && now >= landingBegin_ + kLandingDuration) ticker_->stop();
  update();
}

double KavaroBetaTitleView::layerTime() const {
  return manualTime_ ? *manualTime_ : double(clock_.nsecsElapsed()) / 1.0e9;
}

void KavaroBetaTitleView::setClockTime(std::optional<double> time) {
  manualTime_ = time;
  if (manualTime_) ticker_->stop();
  advanceAnimations();
}

bool KavaroBetaTitleView::event(QEvent* event) {
  // The event also comes when the view loses its parent; then nothing is started.
  if (event->type() == QEvent::ParentChange && parentWidget()) startAnimations();
  return kvp::LayerHostWidget::event(event);
}
