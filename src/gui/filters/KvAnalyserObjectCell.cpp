/*
 * Builds the title, checkbox and overlay button of a list row and turns a click on either control
 * into one callback to the owner. The constructor makes only the title; a subclass creates its own
 * views and then calls finishBuilding, which adds the two controls and does the first layout.
 * Until then the checkbox pointer is null, so the methods that read or set its state must not be
 * called earlier.
 */
#include "KvAnalyserObjectCell.h"

#include <cmath>

#include "FontTable.h"
#include "KvButton.h"
#include "KvCheckbox.h"
#include "KvLabel.h"

namespace {

constexpr int kTruncateTail = 4;

}  // namespace

KvAnalyserObjectCell::KvAnalyserObjectCell(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent), titleLabel_(new KvLabel(QRectF(QPointF(), frame.size()), this)) {
  titleLabel_->setFont(kvp::FontTable::boldSystemFont(14));
  titleLabel_->setLineBreakMode(kTruncateTail);
}

void KvAnalyserObjectCell::finishBuilding() {
  const QRectF bounds(QPointF(), frame().size());
  activeCheckbox_ = new KvCheckbox(bounds, this);
  activeCheckbox_->setTitle(QString());
  activeCheckbox_->setTargetAction(this, [this](KvCheckbox& sender) { checkBoxAction(&sender); });
  invisibleOverlayButton_ = new KvButton(bounds, this);
  invisibleOverlayButton_->setButtonStyle(1);
  invisibleOverlayButton_->setDrawsBackground(false);
  invisibleOverlayButton_->setHighlightColor(KvColor::clearColor());
  invisibleOverlayButton_->setActionForTarget(
      QStringLiteral("checkBoxAction:"), this,
      [this](const QVariant&) { checkBoxAction(invisibleOverlayButton_); });
  // On top of the title and the subclass's picture, so that clicks there reach the button.
  invisibleOverlayButton_->raise();
  // Reaches the subclass's layout, since finishBuilding is called from the subclass's constructor,
  // when the base part is already complete.
  layoutSubviews();
}

double KvAnalyserObjectCell::checkboxNeededWidth() const {
  // Rounded up so that no fraction is cut off: a needed width of 17.2 gives 18.
  return std::ceil(activeCheckbox_->neededSize().width());
}

QString KvAnalyserObjectCell::title() const { return titleLabel_->text(); }

void KvAnalyserObjectCell::setTitle(const QString& title) { titleLabel_->setText(title); }

bool KvAnalyserObjectCell::showCheckbox() const { return !activeCheckbox_->isHidden(); }

void KvAnalyserObjectCell::setShowCheckbox(bool show) {
  if (show == showCheckbox()) return;
  activeCheckbox_->setHidden(!show);
  layoutSubviews();
}

bool KvAnalyserObjectCell::isOn() const { return activeCheckbox_->isON(); }

void KvAnalyserObjectCell::setIsOn(bool on) { activeCheckbox_->setIsON(on); }

void KvAnalyserObjectCell::setCheckboxTargetAndAction(const QObject* target,
                                                      CheckboxAction action) {
  checkboxTarget_ = target;
  checkboxAction_ = std::move(action);
}

void KvAnalyserObjectCell::setCellColor(const std::optional<KvColor>& color) {
  if (color) titleLabel_->setTextColor(*color);
}

void KvAnalyserObjectCell::setTitleFont(const std::optional<QFont>& font) {
  if (font) titleLabel_->setFont(*font);
}

void KvAnalyserObjectCell::checkBoxAction(QObject* sender) {
  if (sender == invisibleOverlayButton_) activeCheckbox_->setIsON(!activeCheckbox_->isON());
  // Without a living target the checkbox keeps its new state and nobody is told.
  if (!checkboxTarget_ || !checkboxAction_) return;
  // The owner may reload the table from inside and reuse this cell: keep the action alive.
  const CheckboxAction action = checkboxAction_;
  action(*activeCheckbox_);
}

void KvAnalyserObjectCell::resizeEvent(QResizeEvent* event) {
  KvView::resizeEvent(event);
  layoutSubviews();
}
