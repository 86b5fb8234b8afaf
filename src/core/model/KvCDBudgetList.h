#pragma once

#include "KvCDBudgetListBase.h"

// A folder of budgets.
class KvCDBudgetList : public KvCDBudgetListBase {
 public:
  using KvCDBudgetListBase::KvCDBudgetListBase;

 protected:
  // Writes the delete log of kind "BudgetList".
  void prepareForDeletion() override;
};
