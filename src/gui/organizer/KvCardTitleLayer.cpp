/*
 * Gives the base title band its localized caption and the value 44.
 */
#include "KvCardTitleLayer.h"

#include "Localization.h"

KvCardTitleLayer::KvCardTitleLayer() : KvOrganizerTitleBandLayer(kvp::tr("_CHIPCARDS"), 44) {}
