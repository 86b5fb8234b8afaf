/*
 * Shows the warning in a label that exists only while there is text, and resizes the view to fit
 * it.
 */
#include "WarningInfoView.h"

#include <cmath>

#include "KvLabel.h"
#include "KvPreferencePane.h"

WarningInfoView::WarningInfoView(const QRectF& frame) : KvView(frame) {}

WarningInfoView::~WarningInfoView() = default;

void WarningInfoView::setWarningText(const QString& text) {
  warningText_ = text;
  rebuild();
}

void WarningInfoView::rebuild() {
  double height = 10;
  if (!warningText_.isEmpty()) {
    if (!warningLabel_) {
      auto* label = KvPreferencePane::createSettingsLabelWithText(QString());
      label->setLineBreakMode(0);
      addSubview(label);
      warningLabel_ = label;
    }
    warningLabel_->setTextColor(KvPreferencePane::settingsTextColor());
    warningLabel_->setText(warningText_);
    // At a width of 200 the text wraps at 180; a text height of 33.4 makes 53.4, rounded up to 54.
    const double width = frame().width() - 20;
    const double textHeight = warningLabel_->currentNeededSizeForWidth(width).height();
    warningLabel_->setFrame(QRectF(10, 10, width, textHeight));
    height = textHeight + 20;
  } else if (warningLabel_) {
    // The guarded pointer becomes null by itself, so the next text creates a new label.
    delete warningLabel_.data();
  }
  neededHeight_ = std::ceil(height);
  setFrameSize(QSizeF(frame().width(), neededHeight_));
}
