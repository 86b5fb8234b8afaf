/*
 * Builds the header bar above account or folder settings, with a close button kept at the right
 * edge and a short blue glow that draws the eye to it. newClosingSettingsIn does the whole setup:
 * it makes the bar, ties the button to the section, sets the titles, lays out again and starts the
 * glow. The glow is a shadow effect on the button, whose blur radius is moved by an animation the
 * bar owns.
 */
#include "KvSettingsContentHeaderBarView.h"

#include "KvOrganizerEditBarInterface.h"

#include "KvAccountsSectionGuiCtrl.h"

#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QGraphicsDropShadowEffect>

#include <algorithm>

#include "FontTable.h"
#include "KvButton.h"
#include "KvColor.h"
#include "Localization.h"

KvSettingsContentHeaderBarView::KvSettingsContentHeaderBarView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  const QRectF b = bounds();
  // The width of 150 is only a start; layoutSubviews fits the button to its title at the end.
  auto* button = new KvButton(QRectF(b.right() - 150, 0, 150, b.height()), this);
  button->setButtonStyle(1);
  QFont font = QFontDatabase::families().contains(QStringLiteral("HelveticaNeue-Medium"))
                   ? QFont(QStringLiteral("HelveticaNeue-Medium"))
                   : kvp::FontTable::systemFont(12);
  font.setPointSizeF(12);
  button->setFont(font);
  button->setTitleColor(KvColor::kavaroWinTitleBarFontColor());
  button->setText(kvp::tr("_CLOSE"));
  button->show();
  closeButton_ = button;
  layoutSubviews();
}

void KvSettingsContentHeaderBarView::setFrame(const QRectF& frame) {
  // The layout depends on the size alone, so a mere move skips it.
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvSettingsContentHeaderBarView::layoutSubviews() {
  if (!closeButton_) return;
  const QRectF b = bounds();
  // The title's need plus 10, but no more than the bar: a need of 90 gives 100, or 60 in a bar 60
  // wide.
  const double width = std::min(b.width(), closeButton_->neededWidth() + 10);
  closeButton_->setFrame(QRectF(b.right() - width, b.y(), width, b.height()));
}

// ---- Accessors ---------------------------------------------------------------------------------

KvButton* KvSettingsContentHeaderBarView::closeButton() const { return closeButton_; }

void KvSettingsContentHeaderBarView::startAttentionGlow() {
  if (glowStarted_ || !closeButton_) return;
  // Never reset, so the glow runs at most once per bar.
  glowStarted_ = true;
  auto* glow = new QGraphicsDropShadowEffect(closeButton_);
  glow->setColor(QColor(49, 132, 252));
  glow->setOffset(0, 0);
  glow->setBlurRadius(0);
  closeButton_->setGraphicsEffect(glow);
  // The animation belongs to the bar: it ends with it.
  auto* animation = new QVariantAnimation(this);
  animation->setStartValue(0.0);
  animation->setKeyValueAt(0.5, 5.0);
  animation->setEndValue(0.0);
  animation->setDuration(500);
  // The curve bends the progress of the whole run, so the peak of 5 comes at about 354 ms of the
  // 500, where 0.707 squared reaches 0.5.
  animation->setEasingCurve(QEasingCurve::InQuad);
  // The button owns the effect and deletes it when the effect is replaced, so the animation holds
  // it by a guarded pointer.
  QPointer<QGraphicsDropShadowEffect> effect(glow);
  connect(animation, &QVariantAnimation::valueChanged, this, [effect](const QVariant& value) {
    if (effect) effect->setBlurRadius(value.toDouble());
  });
  connect(animation, &QVariantAnimation::finished, this, [this, animation] {
    // The button draws plainly again once the glow is over.
    if (closeButton_) closeButton_->setGraphicsEffect(nullptr);
    animation->deleteLater();
  });
  // With the animation as context, the delayed start is dropped if the bar goes within the 800 ms.
  QTimer::singleShot(800, animation, [animation] { animation->start(); });
}

double KvSettingsContentHeaderBarView::glowRadius() const {
  auto* glow = closeButton_
                   ? qobject_cast<QGraphicsDropShadowEffect*>(closeButton_->graphicsEffect())
                   : nullptr;
  return glow ? glow->blurRadius() : 0;
}

KvSettingsContentHeaderBarView* KvSettingsContentHeaderBarView::newClosingSettingsIn(
    KvAccountsSectionGuiCtrl* section, const char* closeTextKey) {
  auto* bar = new KvSettingsContentHeaderBarView(QRectF(0, 0, 300, 64));
  // Without a section the bar keeps its plain close title and gets neither action nor glow.
  if (!section || !bar->closeButton()) return bar;
  // The bar may outlive the section; a click then does nothing.
  QPointer<KvAccountsSectionGuiCtrl> owner = section;
  bar->closeButton()->setActionForTarget(
      QLatin1String(KvOrganizerEditBarInterface::kOpenCloseSettingsCommand), section,
      [owner](const QVariant&) {
        if (owner) owner->openCloseAccSettings(nullptr);
      });
  bar->closeButton()->setText(kvp::tr(closeTextKey));
  bar->closeButton()->setTitle_short(kvp::tr("_CLOSE"));
  // The new title needs another width.
  bar->layoutSubviews();
  bar->startAttentionGlow();
  return bar;
}
