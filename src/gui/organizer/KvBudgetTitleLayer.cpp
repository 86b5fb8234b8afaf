/*
 * Passes the localized budgets heading to the shared title band.
 */
#include "KvBudgetTitleLayer.h"

#include "Localization.h"

KvBudgetTitleLayer::KvBudgetTitleLayer() : KvOrganizerTitleBandLayer(kvp::tr("_BUDGETS"), 20) {}
