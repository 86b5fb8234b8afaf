#pragma once

#include "KvCDStockListBase.h"

#include <QtCore/QSet>

// A folder of the stock tree.
class KvCDStockList : public KvCDStockListBase {
 public:
  using KvCDStockListBase::KvCDStockListBase;

  // Stocks in this folder and its sub-folders.
  qsizetype countOfIncludedStocks() const;

 private:
  qsizetype countOfIncludedStocksWalking(QSet<const KvCDStockList*>* seen) const;

 public:
 protected:
  // Writes the delete log of kind "StockList".
  void prepareForDeletion() override;
};
