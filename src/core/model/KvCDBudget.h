#pragma once

#include "KvCDBudgetBase.h"

// A budget.
class KvCDBudget : public KvCDBudgetBase {
public:
    using KvCDBudgetBase::KvCDBudgetBase;

protected:
    // Writes the delete log of kind "Budget".
    void prepareForDeletion() override;
};
