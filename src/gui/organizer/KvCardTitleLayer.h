#pragma once

#include "KvOrganizerStdElementLayer.h"

#include <memory>

class KvTextLayer;

// The title row of the card-reader section: a shaded band with the word for chip cards.
// Selection does not change it. Main thread only.
class KvCardTitleLayer : public KvOrganizerStdElementLayer {
 public:
  KvCardTitleLayer();
  ~KvCardTitleLayer() override;

  void setContentsScale(double scale) override;
  void layoutSublayers() override;
  void drawInContext(QPainter& painter) override;

  KvTextLayer* titleLayer() const { return titleLayer_.get(); }

 private:
  std::shared_ptr<KvTextLayer> titleLayer_;
};
