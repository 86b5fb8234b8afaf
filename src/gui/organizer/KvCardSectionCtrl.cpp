/*
 * Stacks one row per reader under a title row inside a section layer. rebuiltObjects is the full
 * pass: it fetches the readers, derives the height from them, fits the number of rows to the
 * number of readers and places the rows from the top down. layoutSublayers only stretches the
 * existing rows to the superlayer's width, so a changed set of readers needs a rebuild. The
 * lookups by reader or by point go through the rows and therefore answer as of the last build.
 */
#include "KvCardSectionCtrl.h"

#include "KvCardReaderOrganizerLayer.h"
#include "KvCardTitleLayer.h"
#include "KvLayer.h"
#include "KvOrganizerRowSupport.h"
#include "KvSmartCardController.h"
#include "KvSmartCardReader.h"
#include "Transaction.h"

KvCardSectionCtrl::KvCardSectionCtrl(ReaderSource source)
    : source_(std::move(source)),
      sectionLayer_(std::make_shared<KvLayer>()),
      titleLayer_(std::make_shared<KvCardTitleLayer>()) {
  const kvp::Transaction noActions(true);
  // Flipped against the top-down main layer: inside the section y runs upwards.
  sectionLayer_->setGeometryFlipped(true);
  sectionLayer_->setName(QStringLiteral("cardSection"));
  sectionLayer_->setFrame(QRectF(0, 0, 20, 100));
  titleLayer_->setFrame(QRectF(0, 0, 20, 20));
  sectionLayer_->addSublayer(titleLayer_);
  layoutSublayers();
}

// The layers are shared and may be held elsewhere too, so they are detached explicitly instead of
// relying on the pointers being released.
KvCardSectionCtrl::~KvCardSectionCtrl() {
  const kvp::Transaction noActions(true);
  titleLayer_->removeFromSuperlayer();
  for (const auto& row : rows_) row->removeFromSuperlayer();
  sectionLayer_->removeFromSuperlayer();
}

void KvCardSectionCtrl::reloadAvailableCards() {
  readers_.clear();
  // A given source wins even when it returns no readers. With neither a source nor a shared
  // controller the list stays empty.
  if (source_)
    readers_ = source_();
  else if (KvSmartCardController::hasSharedSmartCardController())
    readers_ = KvSmartCardController::sharedSmartCardController().cardReaders();
}

uint64_t KvCardSectionCtrl::neededHeightForListObjects(const Readers& readers) {
  uint64_t height = 0;
  // A reader without a card and one with a purse card give (36 + 2) + (84 + 2) = 124. The cast
  // drops fractions while buildCardReaderLayersFor steps by the uncut height, so the two agree
  // only as long as row heights are whole numbers.
  for (const auto& reader : readers)
    height +=
        uint64_t(KvCardReaderOrganizerLayer::neededHeightForCardReaderObject(reader.get()) + 2);
  return height;
}

double KvCardSectionCtrl::rebuiltObjects() {
  reloadAvailableCards();
  // The extra 20 is the title row. One reader with an ordinary card gives 20 + 66 = 86: the title
  // starts at y 66 and the row, 64 high below its gap, ends exactly at 0.
  const double height = 20.0 + double(neededHeightForListObjects(readers_));
  {
    const kvp::Transaction noActions(true);
    // Added again it comes to the front.
    titleLayer_->removeFromSuperlayer();
    sectionLayer_->addSublayer(titleLayer_);
    titleLayer_->setFrame(QRectF(0, height - 20, 200, 20));
  }
  buildCardReaderLayersFor(readers_, height - 20, 0);
  // Comes after the build because rows created there do not have the section's scale yet.
  titleLayer_->setContentsScale(scaleFactor_);
  for (const auto& row : rows_) row->setContentsScale(scaleFactor_);
  sectionLayer_->setFrame(QRectF(0, 0, 200, height));
  return height;
}

double KvCardSectionCtrl::buildCardReaderLayersFor(const Readers& readers, double pos,
                                                   double depth) {
  // Surplus rows leave from the end and missing ones join there, so the rows in front keep their
  // layer objects.
  while (rows_.size() > size_t(readers.size())) {
    rows_.back()->removeFromSuperlayer();
    rows_.pop_back();
  }
  while (rows_.size() < size_t(readers.size())) {
    auto row = std::make_shared<KvCardReaderOrganizerLayer>();
    rows_.push_back(row);
    sectionLayer_->addSublayer(row);
  }
  for (qsizetype i = 0; i < readers.size(); ++i) {
    const auto& row = rows_[size_t(i)];
    const double h = KvCardReaderOrganizerLayer::neededHeightForCardReaderObject(readers[i].get());
    // Rows go by position: a row that now shows another reader is not that reader's selection.
    if (row->representedCardReaderObject() != readers[i]) row->setSelected(false);
    row->setRepresentedCardReaderObject(readers[i]);
    row->setDepth(depth);
    // y runs upwards here, so each further row lowers pos by its height and the gap above it.
    pos -= h + 2;
    row->setFrame(QRectF(0, pos, 200, h));
    row->layoutSublayers();
  }
  return pos;
}

double KvCardSectionCtrl::neededHeight() const { return sectionLayer_->frame().height(); }

void KvCardSectionCtrl::layoutSublayers() {
  const kvp::Transaction noActions(true);
  const double width = kvorganizer::fitSectionToSuperlayer(*sectionLayer_);
  const QRectF title = titleLayer_->frame();
  titleLayer_->setFrame(QRectF(title.x(), title.y(), width, 20));
  titleLayer_->layoutSublayers();
  for (const auto& row : rows_) {
    const QRectF frame = row->frame();
    row->setFrame(QRectF(frame.x(), frame.y(), width, frame.height()));
    row->layoutSublayers();
  }
}

void KvCardSectionCtrl::setScaleFactor(double scale) {
  // Written as a negation so that NaN is refused as well.
  if (!(scale > 0)) return;
  scaleFactor_ = scale;
  titleLayer_->setContentsScale(scale);
  for (const auto& row : rows_) row->setContentsScale(scale);
}

QRectF KvCardSectionCtrl::frameOfElementLayer(const KvSmartCardReader* reader) const {
  const KvCardReaderOrganizerLayer* row = layerForElement(reader);
  if (!row) return QRectF();
  return sectionLayer_->transformToSuperlayer().mapRect(row->frame());
}

// Reads the rows, not readers_: after reloadAvailableCards alone the two can differ until the next
// rebuild.
KvSmartCardReader* KvCardSectionCtrl::firstElementInList() const {
  return rows_.empty() ? nullptr : rows_.front()->representedCardReaderObject().get();
}

KvSmartCardReader* KvCardSectionCtrl::elementAtSuperlayerLayerPosition(const QPointF& point) const {
  if (!sectionLayer_->frame().contains(point)) return nullptr;
  // The section's frame is in superlayer coordinates but the row frames are in the section's own,
  // hence the inverse mapping. A point on the title or in a gap between rows finds no reader.
  const QPointF local = sectionLayer_->transformToSuperlayer().inverted().map(point);
  for (const auto& row : rows_)
    if (row->frame().contains(local)) return row->representedCardReaderObject().get();
  return nullptr;
}

KvCardReaderOrganizerLayer* KvCardSectionCtrl::layerForElement(
    const KvSmartCardReader* reader) const {
  // Without this check null would match a row that holds no reader.
  if (!reader) return nullptr;
  for (const auto& row : rows_)
    if (row->representedCardReaderObject().get() == reader) return row.get();
  return nullptr;
}

void KvCardSectionCtrl::setElementToSelected(const KvSmartCardReader* reader, bool selected) {
  if (KvCardReaderOrganizerLayer* row = layerForElement(reader)) row->setSelected(selected);
}
