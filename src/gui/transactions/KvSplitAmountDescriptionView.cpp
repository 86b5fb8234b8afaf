/*
 * Builds and lays out the hint from three child views: the icon at the top left, the text beside
 * it and the button at the bottom right. A host asks currentNeededHeightForWidth for the height
 * and then sets the frame; a change of size runs layoutSubviews, which uses the same margins.
 * Pressing the button stores the user default and posts a notification, leaving it to observers to
 * take the view away.
 */
#include "KvSplitAmountDescriptionView.h"

#include <cmath>

#include "FontTable.h"
#include "KvButton.h"
#include "KvImageView.h"
#include "KvEntryPaneTexts.h"
#include "KvLabel.h"
#include "KvTransactionListDrawing.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

const QString& KvSplitAmountDescriptionView::hideKey() {
  static const QString key = QStringLiteral("HideSplitAmountInfo");
  return key;
}

const QString& KvSplitAmountDescriptionView::changedName() {
  static const QString name = QStringLiteral("ShowNegativSplitAmountInfoChanged");
  return name;
}

KvSplitAmountDescriptionView::KvSplitAmountDescriptionView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  descLabel_ = new KvLabel(bounds(), this);
  descLabel_->setFont(kvp::FontTable::systemFont(11));
  descLabel_->setLineBreakMode(0);
  descLabel_->setText(KvEntryPaneTexts::core("_SPLIT_NEGATIVE_AMOUNT_HINT"));
  descLabel_->setTextColor(KvColor::kavaroEntryInspectorLabelColor());
  descLabel_->show();
  hideButton_ = new KvButton(bounds(), this);
  hideButton_->setControlType(0);
  hideButton_->setText(KvEntryPaneTexts::core("_HIDE_HINT"));
  hideButton_->setActionForTarget(QStringLiteral("hideAmountInfoAction:"), this,
                                  [this](const QVariant&) { hideAmountInfoAction(); });
  hideButton_->show();
  warningImage_ = new KvImageView(QRectF(0, 0, 16, 16), this);
  warningImage_->setImage(KvTransactionListDrawing::symbolImage(
      QStringLiteral("svg/warning.svg"), KvColor::kavaroWarningColor(), QSizeF(16, 16), 2.0));
  warningImage_->show();
  // The children were made with provisional frames, and the layout touches all three, so it has to
  // come after the last of them exists.
  layoutSubviews();
}

// The text gets the width less 24 (16 for the icon, 8 for the gap); below it come a gap of 8 and
// the button's 22. A text 28 high thus needs 58, from which layoutSubviews gives the label 58 - 30
// = 28 again. With no width left for text, the button's height alone is returned.
double KvSplitAmountDescriptionView::currentNeededHeightForWidth(double width) const {
  if (width - 24 <= 0) return 22;
  return std::ceil(descLabel_->currentNeededSizeForWidth(width - 24).height() + 22 + 8);
}

void KvSplitAmountDescriptionView::layoutSubviews() {
  const QRectF b = bounds();
  warningImage_->setFrame(QRectF(b.x(), b.y(), 16, 16));
  descLabel_->setFrame(QRectF(b.x() + 24, b.y(), b.width() - 24, b.height() - 30));
  const double width = std::ceil(hideButton_->neededWidth());
  hideButton_->setFrame(QRectF(b.x() + b.width() - width, b.y() + b.height() - 22, width, 22));
}

// The sizes are compared before the base call, which overwrites the old frame. A mere move needs
// no layout, as the children sit in the view's own coordinates.
void KvSplitAmountDescriptionView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvSplitAmountDescriptionView::setFrameSize(const QSizeF& size) {
  const bool resized = size != frame().size();
  KvView::setFrameSize(size);
  if (resized) layoutSubviews();
}

void KvSplitAmountDescriptionView::hideAmountInfoAction() {
  // Stored before posting, so that an observer reading the default already finds the new value.
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(true, hideKey());
  kvp::NotificationCenter::defaultCenter().post(changedName());
}
