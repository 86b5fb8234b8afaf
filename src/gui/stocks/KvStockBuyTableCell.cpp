/*
 * Draws one row of a stock's purchases and sales as four text columns above a thin line.
 * setStockBuy stores the record and copies its values into the labels as formatted text, so a
 * later change shows only after updateGuiFromStockBuyObject is called again. Selection changes
 * nothing but the text colour, and a resize only places the labels anew.
 */
#include "KvStockBuyTableCell.h"

#include <cmath>

#include "FontTable.h"
#include "KvCDStockBuy.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"
#include "KvLabel.h"
#include "Localization.h"

namespace {

constexpr int kTruncateTail = 4;

// The parent owns the label. The frame is a placeholder until layoutCell sets the real one.
KvLabel* newLabel(QWidget* parent, Qt::Alignment alignment) {
  auto* label = new KvLabel(QRectF(0, 0, 50, 20), parent);
  label->setFont(kvp::FontTable::systemFont(12));
  label->setLineBreakMode(kTruncateTail);
  label->setAlignment(alignment | Qt::AlignVCenter);
  label->setBackgroundColor(KvColor::clearColor());
  label->show();
  return label;
}

}  // namespace

KvStockBuyTableCell::KvStockBuyTableCell(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  dateLabel_ = newLabel(this, Qt::AlignHCenter);
  buySellLabel_ = newLabel(this, Qt::AlignHCenter);
  quantityLabel_ = newLabel(this, Qt::AlignRight);
  priceLabel_ = newLabel(this, Qt::AlignRight);
  bottomBorder_ = new KvView(QRectF(0, 0, 10, 1), this);
  bottomBorder_->setBackgroundColor(KvColor(0.7, 0.7, 0.7, 0.3));
  bottomBorder_->show();
  // Gives the labels their first text colour, so it has to follow their creation.
  setSelected(false);
  layoutCell();
}

KvStockBuyTableCell::~KvStockBuyTableCell() = default;

void KvStockBuyTableCell::setStockBuy(KvCDStockBuy* buy) {
  // The same buy is not skipped, so setting it again refreshes the row.
  stockBuy_ = buy;
  updateGuiFromStockBuyObject();
}

void KvStockBuyTableCell::updateGuiFromStockBuyObject() {
  KvCDStockBuy* buy = stockBuy_;
  // A null or gone buy is not read; the labels keep their last texts.
  if (!buy || buy->isDeleted() || !buy->managedObjectContext()) return;
  dateLabel_->setText(KvCDateFormatter::standardDateFormatter()->stringFromDate(buy->date()));
  buySellLabel_->setText(kvp::tr(buy->is_sale() ? "_STOCK_SALE" : "_STOCK_BUY"));
  quantityLabel_->setText(KvCNumberFormatter::stock_Quantity_Formatter()->stringForObjectValue(
      QVariant(buy->quantity())));
  priceLabel_->setText(
      KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(buy->price()));
}

void KvStockBuyTableCell::setDrawsBottomBorder(bool draws) {
  drawsBottomBorder_ = draws;
  bottomBorder_->setVisible(draws);
}

void KvStockBuyTableCell::setSelected(bool selected) {
  selected_ = selected;
  const KvColor color =
      selected ? KvColor::kavaroOrganizerSelectedFontColor() : KvColor::kavaroNormalTextColor();
  for (KvLabel* label : {dateLabel_, buySellLabel_, quantityLabel_, priceLabel_})
    label->setTextColor(color);
}

void KvStockBuyTableCell::layoutCell() {
  const double w = bounds().width(), h = bounds().height();
  // The 50 are five gaps of 10: one at each edge and three between the columns. A width of 250
  // gives columns of 50 starting at 10, 70, 130 and 190, the last ending at 240. Rounding keeps
  // the edges on whole units and can shift the right gap a little: at 200 a column is 38 and the
  // last ends at 192.
  const double c = std::round((w - 50) / 4);
  dateLabel_->setFrame(QRectF(10, 0, c, h - 1));
  buySellLabel_->setFrame(QRectF(20 + c, 0, c, h - 1));
  quantityLabel_->setFrame(QRectF(30 + 2 * c, 0, c, h - 1));
  priceLabel_->setFrame(QRectF(40 + 3 * c, 0, c, h - 1));
  // Takes the one unit of height that the labels leave free, so text never covers the line.
  bottomBorder_->setFrame(QRectF(0, h - 1, w, 1));
}

void KvStockBuyTableCell::resizeEvent(QResizeEvent* event) {
  KvView::resizeEvent(event);
  layoutCell();
}
