/*
 * Builds and places a text line and a button whose click ends in the delegate's openKavaro. The
 * constructor creates both children before it sets the frame, because layoutSubviews measures the
 * label to find its height.
 */
#include "KvWNoAccountsView.h"

#include "KvWAccountEditProtocol.h"
#include "KvWButton.h"
#include "KvWidgetTexts.h"

#include "KvColor.h"
#include "KvLabel.h"

#include <cmath>

KvWNoAccountsView::KvWNoAccountsView(const QRectF& frame, QWidget* parent) {
  if (parent) setParent(parent);
  loadGuiElements();
  // setFrame lays out only when the size changes, so the call after it covers a frame equal to the
  // initial one.
  setFrame(frame);
  layoutSubviews();
}

KvWNoAccountsView::~KvWNoAccountsView() {
  delegate_ = nullptr;
  unloadGuiElements();
}

void KvWNoAccountsView::loadGuiElements() {
  if (!label_) {
    label_ = new KvLabel(QRectF(0, 0, 10, 10), this);  // owned by this view
    label_->setText(KvWidgetTexts::text("_TODAY_EXTENSION_NO_ACCOUNTS_AVAILABLE_TITLE"));
    label_->setTextColor(KvColor::whiteColor());
    label_->setLineBreakMode(4);
  }
  if (!button_) {
    button_ = new KvWButton(QRectF(0, 0, 10, 10), this);  // owned by this view
    button_->setTitle(KvWidgetTexts::text("_TODAY_EXTENSION_OPEN_KAVARO_BUTTON_TITLE"));
    button_->setAction([this] { informDelegateForOpeningKavaro(); });
  }
}

void KvWNoAccountsView::unloadGuiElements() {
  delete label_;
  delete button_;
  label_ = nullptr;
  button_ = nullptr;
}

// Without a delegate the click has no effect.
void KvWNoAccountsView::informDelegateForOpeningKavaro() {
  if (delegate_) delegate_->openKavaro();
}

void KvWNoAccountsView::setText(const QString& text) {
  // New text may wrap to another height, so the label is measured and centred again.
  label_->setText(text);
  layoutSubviews();
}

QString KvWNoAccountsView::text() const { return label_->text(); }

void KvWNoAccountsView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  kvp::View<QWidget>::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvWNoAccountsView::setFrameSize(const QSizeF& size) {
  setFrame(QRectF(frame().topLeft(), size));
}

void KvWNoAccountsView::layoutSubviews() {
  if (!label_) return;
  const QRectF b = bounds();
  // The line ends where the button begins.
  const double width = std::max(0.0, b.width() - 120 - 32);
  const double h = std::ceil(label_->currentNeededSizeForWidth(width).height());
  label_->setFrame(QRectF(32, b.y() + 0.5 * b.height() - std::ceil(0.5 * h), width, h));
  button_->setFrame(QRectF(b.width() - 120, b.y() + 0.5 * b.height() - 11, 110, 22));
}
