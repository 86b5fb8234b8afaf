#pragma once

#include "KvOrganizerStdElementLayer.h"

#include <memory>

class KvAmountLayerCtrl;
class KvImageLayer;
class KvSmartCard;
class KvTextLayer;

// The card inside a reader row of the organizer: a card picture, the card's name, its card
// number and, for a card with an electronic purse, the purse balance; without a card the notice
// that none is inserted. The card is not an object of the database: the row holds it itself
// while it shows it. Coordinates are the row's own, y up. Main thread only.
class KvCardOrganizerLayer : public KvOrganizerStdElementLayer {
 public:
  KvCardOrganizerLayer();
  ~KvCardOrganizerLayer() override;

  // 16 without a card, 64 with an electronic purse, 44 for any other card.
  static double neededHeightForCardObject(const KvSmartCard* card);

  const std::shared_ptr<KvSmartCard>& representedCardObject() const { return card_; }
  // Shows the card (null: none inserted) and takes the height it needs.
  void setRepresentedCardObject(std::shared_ptr<KvSmartCard> card);

  void updateFromRepresentedElement() override;
  void updateColors() override;
  void layoutSublayers() override;
  void setContentsScale(double scale) override;

  KvTextLayer* infoTextLayer() const { return infoTextLayer_.get(); }
  KvTextLayer* titleTextLayer() const { return titleTextLayer_.get(); }
  KvImageLayer* imageLayer() const { return imageLayer_.get(); }
  KvImageLayer* geldkarteImageLayer() const { return geldkarteImageLayer_.get(); }
  KvTextLayer* geldkarteTextLayer() const { return geldkarteTextLayer_.get(); }
  KvAmountLayerCtrl* geldkarteAmountLayerCtrl() const { return geldkarteAmountLayerCtrl_.get(); }

 private:
  void removePurse();

  std::shared_ptr<KvSmartCard> card_;
  std::shared_ptr<KvTextLayer> infoTextLayer_;
  std::shared_ptr<KvTextLayer> titleTextLayer_;
  std::shared_ptr<KvImageLayer> imageLayer_;
  std::shared_ptr<KvImageLayer> geldkarteImageLayer_;
  std::shared_ptr<KvTextLayer> geldkarteTextLayer_;
  std::unique_ptr<KvAmountLayerCtrl> geldkarteAmountLayerCtrl_;
};
