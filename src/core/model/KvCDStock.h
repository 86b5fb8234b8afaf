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

 private:
  std::optional<kvp::Decimal> m_numberOfShares;

 public:
 protected:
  // Writes the delete log of kind "Stock".
  void prepareForDeletion() override;
};
