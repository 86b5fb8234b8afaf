#pragma once

#include "KvCDStockBase.h"

#include <optional>

// A security of the portfolio.
class KvCDStock : public KvCDStockBase {
 public:
  using KvCDStockBase::KvCDStockBase;

  // Shares held: the buys' quantities minus the sales', never below zero; cached until
  // `clearCachedNumberOfShares` (changes of the buys do not drop it).
  kvp::Decimal numberOfShares();
  void clearCachedNumberOfShares() { m_numberOfShares.reset(); }
  // Drops the cached colour and number of shares.
  void clearCachedProperties();
  // `value_of_shares` and `win_or_loss_value` as stored, none (NaN) where nothing is stored:
  // shares held while no price is known have neither (the plain accessors read none as 0).
  kvp::Decimal storedValueOfShares() const;
  kvp::Decimal storedWinOrLossValue() const;
  // Whether shares are held, or a buy is being entered (one whose quantity is not typed yet):
  // a holding whose value needs a price.
  bool isHeldOrBeingBought();

 private:
  std::optional<kvp::Decimal> m_numberOfShares;

 public:
 protected:
  // Writes the delete log of kind "Stock".
  void prepareForDeletion() override;
};
