#pragma once

#include "KvCDStockListBase.h"

// A folder of the stock tree.
class KvCDStockList : public KvCDStockListBase {
public:
    using KvCDStockListBase::KvCDStockListBase;

protected:
    // Writes the delete log of kind "StockList".
    void prepareForDeletion() override;
};
