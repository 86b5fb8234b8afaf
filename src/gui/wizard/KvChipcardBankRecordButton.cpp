#include "KvChipcardBankRecordButton.h"

#include "KvAdvancedView.h"
#include "KvColor.h"
#include "KvImageView.h"
#include "SVGData.h"

KvChipcardBankRecordButton::KvChipcardBankRecordButton(const QRectF& frame, QWidget* parent)
    : KvButton(frame, parent) {
  setText(QString());
  setHighlightColor(KvColor::whiteColor());
  setBackgroundButtonColor(KvColor::whiteColor());
  circleView_ = new KvAdvancedView(QRectF(), this);
  circleView_->setCornerRadius(10);
  circleView_->setBorderColor(KvColor::lightGrayColor());
  circleView_->setBorderWidth(1.0);
  // The view strokes its border only over a fill.
  circleView_->setBackgroundColor(KvColor::clearColor());
  circleView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  checkmarkView_ = new KvImageView(QRectF(), this);
  checkmarkView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (auto svg = SVGData::svgNamed(QStringLiteral("svg/checkmark.svg"))) {
    const QColor positive = KvColor::kavaroPositiveColor().systemColor();
    svg->setMainColor(positive);
    svg->setBorderColor(positive);
    checkmarkView_->setSvgData(svg);
  }
  checkmarkView_->setAutoresizingMask(kvp::ViewMinYMargin | kvp::ViewMaxYMargin);
  checkmarkView_->setVisible(false);
  layoutSubviews();
}

KvChipcardBankRecordButton::~KvChipcardBankRecordButton() = default;

void KvChipcardBankRecordButton::setIsSelected(bool on) {
  KvButton::setIsSelected(on);
  if (checkmarkView_) checkmarkView_->setVisible(on);
}

void KvChipcardBankRecordButton::setFrame(const QRectF& frame) {
  const QRectF old = this->frame();
  KvButton::setFrame(frame);
  if (frame != old) layoutSubviews();
}

void KvChipcardBankRecordButton::layoutSubviews() {
  if (!circleView_ || !checkmarkView_) return;
  const double circleY = bounds().height() / 2 - 10;
  circleView_->setFrame(QRectF(6, circleY, 20, 20));
  checkmarkView_->setFrame(QRectF(7, circleY - 5, 24, 24));
}
