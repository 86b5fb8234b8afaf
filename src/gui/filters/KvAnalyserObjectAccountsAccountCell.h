#pragma once

#include "KvAnalyserObjectCell.h"

class KvCDAccount;
class KvImageView;

// An account row of the accounts filter: checkbox (its place kept when hidden, so rows align),
// the account's symbol, its title and, when the account keeps another currency than the
// analysed one, that currency in red brackets at the right edge.
class KvAnalyserObjectAccountsAccountCell : public KvAnalyserObjectCell {
 public:
  explicit KvAnalyserObjectAccountsAccountCell(const QRectF& frame = QRectF(0, 0, 300, 22),
                                               QWidget* parent = nullptr);

  KvCDAccount* account() const { return account_; }
  void setAccount(KvCDAccount* account);
  bool showCurrency() const;
  void setShowCurrency(bool show);
  KvImageView* imgView() const { return imgView_; }
  KvLabel* currencyLabel() const { return currencyLabel_; }

  void updateFromAccount();
  void setCellColor(const std::optional<KvColor>& color) override;
  void layoutSubviews() override;

 private:
  KvCDAccount* account_ = nullptr;
  KvImageView* imgView_;
  KvLabel* currencyLabel_ = nullptr;
};
