#pragma once

#include "KvCDStockBuyBase.h"

// A buy or sale of a security.
class KvCDStockBuy : public KvCDStockBuyBase {
 public:
  using KvCDStockBuyBase::KvCDStockBuyBase;

 protected:
  // Writes the delete log of kind "StockBuy".
  void prepareForDeletion() override;
};
