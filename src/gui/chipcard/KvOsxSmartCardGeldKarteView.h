#pragma once

#include "Decimal.h"
#include "View.h"

#include <QtWidgets/QWidget>

#include <optional>

// The box of a card's electronic purse: the balance large at the bottom, above it the highest
// balance, the highest payment and the highest payment without MAC, each with its label. Amounts
// are in units of the card's currency and written with it; a missing amount shows as "?". An
// unflipped view (y up). Main thread only.
class KvOsxSmartCardGeldKarteView : public kvp::View<QWidget> {
 public:
  explicit KvOsxSmartCardGeldKarteView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvOsxSmartCardGeldKarteView() override;

  bool isFlipped() const override { return false; }

  // Each setter redraws.
  const std::optional<kvp::Decimal>& amount() const { return amount_; }
  void setAmount(const std::optional<kvp::Decimal>& amount);
  const std::optional<kvp::Decimal>& maxAmount() const { return maxAmount_; }
  void setMaxAmount(const std::optional<kvp::Decimal>& amount);
  const std::optional<kvp::Decimal>& maxTransactionAmount() const { return maxTransaction_; }
  void setMaxTransactionAmount(const std::optional<kvp::Decimal>& amount);
  const std::optional<kvp::Decimal>& maxTransactionWithoutMACAmount() const {
    return maxTransactionWithoutMAC_;
  }
  void setMaxTransactionWithoutMACAmount(const std::optional<kvp::Decimal>& amount);
  // The card's currency code written after each amount; empty: none.
  const QString& currency() const { return currency_; }
  void setCurrency(const QString& currency);

  // An amount as drawn: the shared number formatter's text with the currency, "?" when missing.
  QString textForAmount(const std::optional<kvp::Decimal>& amount) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<kvp::Decimal> amount_;
  std::optional<kvp::Decimal> maxAmount_;
  std::optional<kvp::Decimal> maxTransaction_;
  std::optional<kvp::Decimal> maxTransactionWithoutMAC_;
  QString currency_;
};
