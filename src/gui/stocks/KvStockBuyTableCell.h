#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

class KvCDStockBuy;
class KvLabel;

// A data row of the buys-and-sales list: date, buy or sale, number of shares and price per
// share in four equal columns, a hairline at the bottom and the organizer's selected-text colour
// while selected. The buy is not owned; a gone buy leaves the row as it was. Main thread only.
class KvStockBuyTableCell : public KvView {
 public:
  explicit KvStockBuyTableCell(const QRectF& frame = QRectF(0, 0, 200, 20),
                               QWidget* parent = nullptr);
  ~KvStockBuyTableCell() override;

  KvCDStockBuy* stockBuy() const { return stockBuy_; }
  void setStockBuy(KvCDStockBuy* buy);
  void updateGuiFromStockBuyObject();

  bool drawsBottomBorder() const { return drawsBottomBorder_; }
  void setDrawsBottomBorder(bool draws);
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);

  KvLabel* dateLabel() const { return dateLabel_; }
  KvLabel* buySellLabel() const { return buySellLabel_; }
  KvLabel* quantityLabel() const { return quantityLabel_; }
  KvLabel* priceLabel() const { return priceLabel_; }
  void layoutCell();
  void layoutSubviews() override { layoutCell(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  KvCDStockBuy* stockBuy_ = nullptr;  // not owned
  KvLabel* dateLabel_ = nullptr;
  KvLabel* buySellLabel_ = nullptr;
  KvLabel* quantityLabel_ = nullptr;
  KvLabel* priceLabel_ = nullptr;
  KvView* bottomBorder_ = nullptr;
  bool drawsBottomBorder_ = true;
  bool selected_ = false;
};
