#pragma once

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KvCardReaderOrganizerLayer;
class KvCardTitleLayer;
class KvLayer;
class KvSmartCardReader;

// The chip-card part of the organizer: a title row on top and one row per card reader, each
// with the card inserted in it. It has no folders, no row sizes and no manager: every rebuild
// reads the readers again and reuses the rows by position. Points named "superlayer" are in the
// organizer's main layer (y down); inside the section layer y runs upwards. Main thread only.
class KvCardSectionCtrl {
 public:
  using Readers = QList<std::shared_ptr<KvSmartCardReader>>;
  // Where the readers come from; none: the shared chip-card controller's, while it exists (the
  // section never starts the chip-card service itself).
  using ReaderSource = std::function<Readers()>;

  explicit KvCardSectionCtrl(ReaderSource source = {});
  ~KvCardSectionCtrl();
  KvCardSectionCtrl(const KvCardSectionCtrl&) = delete;
  KvCardSectionCtrl& operator=(const KvCardSectionCtrl&) = delete;

  const std::shared_ptr<KvLayer>& cardSectionLayer() const { return sectionLayer_; }
  KvCardTitleLayer* titleLayer() const { return titleLayer_.get(); }
  const Readers& cardReaderObjects() const { return readers_; }
  const std::vector<std::shared_ptr<KvCardReaderOrganizerLayer>>& rows() const { return rows_; }

  void reloadAvailableCards();
  // The sum of the reader rows' heights and a 2-point gap before each.
  static uint64_t neededHeightForListObjects(const Readers& readers);
  // Rebuilds the rows; returns the section's height.
  double rebuiltObjects();
  // Makes one row per reader and stacks them downwards from `pos`; returns the last row's bottom.
  double buildCardReaderLayersFor(const Readers& readers, double pos, double depth);
  double neededHeight() const;
  // Takes the superlayer's x and width; gives the title and every row that width.
  void layoutSublayers();
  // Ignored unless greater than 0.
  void setScaleFactor(double scale);
  double scaleFactor() const { return scaleFactor_; }

  QRectF frameOfElementLayer(const KvSmartCardReader* reader) const;
  KvSmartCardReader* firstElementInList() const;
  KvSmartCardReader* elementAtSuperlayerLayerPosition(const QPointF& point) const;
  KvCardReaderOrganizerLayer* layerForElement(const KvSmartCardReader* reader) const;
  void setElementToSelected(const KvSmartCardReader* reader, bool selected);

 private:
  ReaderSource source_;
  Readers readers_;
  std::vector<std::shared_ptr<KvCardReaderOrganizerLayer>> rows_;
  std::shared_ptr<KvLayer> sectionLayer_;
  std::shared_ptr<KvCardTitleLayer> titleLayer_;
  double scaleFactor_ = 1.0;
};
