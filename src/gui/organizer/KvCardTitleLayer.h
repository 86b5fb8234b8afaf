#pragma once

#include "KvOrganizerTitleBandLayer.h"

// The title row of the card-reader section: a shaded band with the word for chip cards.
// Selection does not change it. Main thread only.
class KvCardTitleLayer : public KvOrganizerTitleBandLayer {
 public:
  KvCardTitleLayer();
};
