#pragma once

#include "KvCDStockListObjectBase.h"

// An element of the stock tree (a security or a folder); gives sync identity at insertion for
// both.
class KvCDStockListObject : public KvCDStockListObjectBase {
public:
    using KvCDStockListObjectBase::KvCDStockListObjectBase;

    // Drops the cached colour objects (after a change that bypassed the setters).
    virtual void clearColorCache() {}
};
