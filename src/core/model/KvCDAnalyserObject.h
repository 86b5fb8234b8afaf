#pragma once

#include "KvCDAnalyserObjectBase.h"

// What budgets, charts and reports share: the selection of transactions they analyse.
class KvCDAnalyserObject : public KvCDAnalyserObjectBase {
public:
    using KvCDAnalyserObjectBase::KvCDAnalyserObjectBase;
};
