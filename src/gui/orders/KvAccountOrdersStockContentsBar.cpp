/*
 * Places one right-aligned button and runs a short glow on it. Each show event restarts the glow:
 * highlightButtonAnimated replaces the animation left from the last call, waits, then drives the
 * blur radius of one effect that is created once and reused. Button, effect and animation sit in
 * QPointers, so they read as null after Qt has deleted them.
 */
#include "KvAccountOrdersStockContentsBar.h"

#include "FontTable.h"

#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QGraphicsDropShadowEffect>

#include "KvButton.h"
#include "Localization.h"

KvAccountOrdersStockContentsBar::KvAccountOrdersStockContentsBar(const QRectF& frame,
                                                                 QWidget* parent)
    : KvView(frame, parent) {
  const QRectF b = bounds();
  transactionsListButton_ =
      new KvButton(QRectF(b.x() + b.width() - 150, b.y(), 150, b.height()), this);
  transactionsListButton_->setButtonStyle(1);
  transactionsListButton_->setText(kvp::tr("_TRANSACTION_LIST"));
  transactionsListButton_->setFont(kvp::FontTable::boldSystemFont(12));
  transactionsListButton_->setTitleColor(KvColor::kavaroWinTitleBarFontColor());
  transactionsListButton_->show();
  layoutSubviews();
}

KvAccountOrdersStockContentsBar::~KvAccountOrdersStockContentsBar() = default;

KvButton* KvAccountOrdersStockContentsBar::transactionsListButton() const {
  return transactionsListButton_;
}

void KvAccountOrdersStockContentsBar::layoutSubviews() {
  const QRectF b = bounds();
  // A bar 300 wide puts the button at x 150; one 100 wide gives it the full 100 from the left
  // edge.
  const double width = std::min(b.width(), 150.0);
  transactionsListButton_->setFrame(
      QRectF(b.x() + b.width() - width, b.y(), width, std::max(0.0, b.height() - 2)));
}

void KvAccountOrdersStockContentsBar::showEvent(QShowEvent* event) {
  KvView::showEvent(event);
  highlightButtonAnimated();
}

void KvAccountOrdersStockContentsBar::highlightButtonAnimated() {
  if (!transactionsListButton_) return;
  if (!glow_) {
    glow_ = new QGraphicsDropShadowEffect(transactionsListButton_);
    glow_->setColor(QColor(49, 132, 252));
    glow_->setOffset(0, 0);
    transactionsListButton_->setGraphicsEffect(glow_);  // the button owns the effect
  }
  glow_->setBlurRadius(0);
  glow_->setEnabled(false);
  // Deleting the earlier animation also cancels its pending start, because the timer below uses
  // the animation as its context object.
  if (glowAnimation_) delete glowAnimation_.data();
  auto* animation = new QVariantAnimation(this);
  glowAnimation_ = animation;
  animation->setDuration(500);
  animation->setStartValue(0.0);
  // InQuad bends the progress before the key values apply, so the peak of 5 comes at about 354 of
  // the 500 ms, not halfway.
  animation->setKeyValueAt(0.5, 5.0);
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
  QPointer<QVariantAnimation> guard(animation);
  QTimer::singleShot(800, animation, [guard] {
    if (guard) guard->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

double KvAccountOrdersStockContentsBar::glowRadius() const {
  return glow_ && glow_->isEnabled() ? glow_->blurRadius() : 0;
}
