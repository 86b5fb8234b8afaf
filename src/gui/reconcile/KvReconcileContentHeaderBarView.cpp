/*
 * Places a right-aligned close button and can let a glow swell and fade around it.
 * highlightButtonAnimated prepares a drop shadow effect on the button, makes a new animation for
 * the run and starts it after a delay; the animation drives the blur radius through valueChanged,
 * and its end switches the effect off. glowRadius reads the effect, not the animation, so it is 0
 * while the effect is off.
 */
#include "KvReconcileContentHeaderBarView.h"

#include "FontTable.h"

#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QGraphicsDropShadowEffect>

#include "KvButton.h"
#include "KvTransactionListDrawing.h"

namespace {

QFont mediumFont(double size) {
  return kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Medium"), size);
}

constexpr int kGlowDelayMs = 800;
constexpr int kGlowRiseMs = 250;
constexpr double kGlowRadius = 5;

}  // namespace

KvReconcileContentHeaderBarView::KvReconcileContentHeaderBarView(const QRectF& frame,
                                                                 QWidget* parent)
    : KvView(frame, parent) {
  closeButton_ = new KvButton(QRectF(0, 0, 10, 10), this);
  closeButton_->setButtonStyle(1);
  closeButton_->setTitleColor(KvColor::kavaroWinTitleBarFontColor());
  closeButton_->setFont(mediumFont(12));
  closeButton_->setText(KvTransactionListDrawing::core("_RECONCILE_CLOSE_TITLE"));
  closeButton_->setTitle_short(KvTransactionListDrawing::core("_CLOSE"));
  closeButton_->show();
  layoutSubviews();
}

KvReconcileContentHeaderBarView::~KvReconcileContentHeaderBarView() {
  if (glowAnimation_) glowAnimation_->stop();
}

void KvReconcileContentHeaderBarView::layoutSubviews() {
  const QRectF b = bounds();
  // The needed width plus 10, but no wider than the bar: a button that needs 90 gets 80 in a bar
  // of 80.
  const double width = std::min(b.width(), closeButton_->neededWidth() + 10);
  closeButton_->setFrame(QRectF(b.x() + b.width() - width, b.y(), width, b.height()));
}

void KvReconcileContentHeaderBarView::highlightButtonAnimated() {
  if (!closeButton_) return;
  ++glowCount_;
  if (glowAnimation_) glowAnimation_->stop();
  if (!glow_) {
    glow_ = new QGraphicsDropShadowEffect(closeButton_);
    glow_->setColor(QColor(49, 132, 252));
    glow_->setOffset(0, 0);
    closeButton_->setGraphicsEffect(glow_);  // the button owns the effect
  }
  // Off until the first value comes, so a reused effect does not show its old radius while the new
  // run waits.
  glow_->setBlurRadius(0);
  glow_->setEnabled(false);
  auto* animation = new QVariantAnimation(this);
  glowAnimation_ = animation;
  // Rise and fall: 0 → 5 → 0, each half 0.25 s, eased in.
  animation->setDuration(2 * kGlowRiseMs);
  animation->setStartValue(0.0);
  animation->setKeyValueAt(0.5, kGlowRadius);
  animation->setEndValue(0.0);
  animation->setEasingCurve(QEasingCurve::InQuad);
  QObject::connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    if (!glow_) return;
    glow_->setEnabled(true);
    glow_->setBlurRadius(v.toDouble());
  });
  QObject::connect(animation, &QVariantAnimation::finished, this, [this] {
    if (glow_) glow_->setEnabled(false);
  });
  // The animation is the timer's context as well, so a deleted one is not started.
  // DeleteWhenStopped removes it after its run, which also clears the QPointer in glowAnimation_.
  QPointer<QVariantAnimation> guard(animation);
  QTimer::singleShot(kGlowDelayMs, animation, [guard] {
    if (guard) guard->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

double KvReconcileContentHeaderBarView::glowRadius() const {
  return glow_ && glow_->isEnabled() ? glow_->blurRadius() : 0;
}

KvButton* KvReconcileContentHeaderBarView::closeButton() const { return closeButton_; }
