#pragma once

#include "KvCDRecurringRuleBase.h"

// A rule that creates recurring transactions.
class KvCDRecurringRule : public KvCDRecurringRuleBase {
public:
    using KvCDRecurringRuleBase::KvCDRecurringRuleBase;

protected:
    // Writes the delete log of kind "RecurringRule".
    void prepareForDeletion() override;
};
