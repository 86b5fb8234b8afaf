/*
 * Places two buttons at the right edge of a bar and shrinks them together when the bar gets
 * narrow. The constructor gives them provisional frames; a change of size through setFrame() then
 * leads to the final layout.
 */
#include "KvTransactionListContentBar.h"

#include <QtGui/QFont>

#include "FontTable.h"

#include <cmath>

#include "KvButton.h"
#include "KvTransactionListDrawing.h"

KvTransactionListContentBar::KvTransactionListContentBar(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  const QFont font = kvp::FontTable::boldSystemFont(12);
  const QRectF b = bounds();
  const auto make = [&](const char* title, const char* shortTitle, double x) {
    auto* button = new KvButton(QRectF(x, b.y(), 150, b.height()), this);
    button->setButtonStyle(1);
    button->setTitleColor(KvColor::kavaroWinTitleBarFontColor());
    button->setFont(font);
    button->setText(KvTransactionListDrawing::core(title));
    button->setTitle_short(KvTransactionListDrawing::core(shortTitle));
    button->setAccessibleName(KvTransactionListDrawing::core(title));
    button->show();
    return button;
  };
  transferButton_ = make("_HBCI_NEW_TRANSFER", "_HBCI_NEW_TRANSFER_SHORT", b.right() - 150);
  bestandButton_ = make("_HBCI_SHOW_STOCK_ORDERS", "_HBCI_SHOW_STOCK_ORDERS", b.right() - 300);
}

void KvTransactionListContentBar::setFrame(const QRectF& rect) {
  // Compared before the base call, which replaces the old frame. A mere move needs no layout,
  // since the children move with the bar.
  const bool resized = rect.size() != frame().size();
  KvView::setFrame(rect);
  if (resized) layoutSubviews();
}

void KvTransactionListContentBar::layoutSubviews() {
  // A layout call may come before the buttons exist.
  if (!transferButton_) return;
  const QRectF b = bounds();
  // 308 is two buttons of 150 plus the gap of 8. A bar 200 wide gives each 96: one from 0 to 96,
  // the other from 104 to 200.
  const double a = b.width() < 308 ? std::ceil((b.width() - 8) / 2) : 150;
  transferButton_->setFrame(QRectF(b.right() - a, b.y(), a, b.height() - 2));
  bestandButton_->setFrame(QRectF(b.right() - 2 * a - 8, b.y(), a, b.height() - 2));
}
