#pragma once

#include "KvOrganizerStdElementLayer.h"

#include <memory>

class KvCardOrganizerLayer;
class KvSmartCardReader;
class KvTextLayer;

// One chip-card reader in the organizer: the reader's name on top and under it the card row of
// the card in the reader. The reader is not an object of the database: the row holds it itself
// while it shows it. Coordinates are the row's own, y up. Main thread only.
class KvCardReaderOrganizerLayer : public KvOrganizerStdElementLayer {
 public:
  KvCardReaderOrganizerLayer();
  ~KvCardReaderOrganizerLayer() override;

  // 20 without a reader, else 20 and the height of the card row of the reader's card.
  static double neededHeightForCardReaderObject(const KvSmartCardReader* reader);

  const std::shared_ptr<KvSmartCardReader>& representedCardReaderObject() const { return reader_; }
  void setRepresentedCardReaderObject(std::shared_ptr<KvSmartCardReader> reader);

  void updateFromRepresentedElement() override;
  void updateColors() override;
  // Passes the flag on to the card row first.
  void setSelected(bool selected) override;
  void layoutSublayers() override;
  void setContentsScale(double scale) override;

  KvTextLayer* titleLayer() const { return titleLayer_.get(); }
  KvCardOrganizerLayer* cardLayer() const { return cardLayer_.get(); }

 private:
  std::shared_ptr<KvSmartCardReader> reader_;
  std::shared_ptr<KvTextLayer> titleLayer_;
  std::shared_ptr<KvCardOrganizerLayer> cardLayer_;
};
