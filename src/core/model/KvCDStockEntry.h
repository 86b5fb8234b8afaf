#pragma once

#include "KvCDStockEntryBase.h"

// One price of a security's price history.
class KvCDStockEntry : public KvCDStockEntryBase {
 public:
  using KvCDStockEntryBase::KvCDStockEntryBase;

 protected:
  // Writes the delete log of kind "StockEntry".
  void prepareForDeletion() override;
};
