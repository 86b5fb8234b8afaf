#pragma once

#include "KvOrganizerTitleBandLayer.h"

// The title row of the budgets section: a shaded band with the word for the budgets. It shows
// no element and is not registered with the budget manager. Main thread only.
class KvBudgetTitleLayer : public KvOrganizerTitleBandLayer {
 public:
  KvBudgetTitleLayer();
};
