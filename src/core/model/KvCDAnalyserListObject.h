#pragma once

#include "KvCDAnalyserListObjectBase.h"

// An element of the budget, chart and report trees; gives sync identity at insertion for all of
// them.
class KvCDAnalyserListObject : public KvCDAnalyserListObjectBase {
public:
    using KvCDAnalyserListObjectBase::KvCDAnalyserListObjectBase;

    // Drops the cached colour objects (after a change that bypassed the setters).
    virtual void clearColorCache() {}
};
