#pragma once

#include "KvCDStockBase.h"

// A security of the portfolio.
class KvCDStock : public KvCDStockBase {
public:
    using KvCDStockBase::KvCDStockBase;

    // Drops the cached computed values.
    void clearCachedProperties() {}

protected:
    // Writes the delete log of kind "Stock".
    void prepareForDeletion() override;
};
