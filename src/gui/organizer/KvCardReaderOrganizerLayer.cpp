/*
 * Combines a title text layer with a nested card row that exists only while a reader is set.
 * Setting a reader stores it and runs updateFromRepresentedElement, which creates, refills or
 * drops the card row and then renews the colours. The card row takes its own height when it is
 * given a card, and layoutSublayers reads that height back, so layout has to follow the setting of
 * a reader.
 */
#include "KvCardReaderOrganizerLayer.h"

#include "KvCardOrganizerLayer.h"
#include "KvColor.h"
#include "KvOrganizerRowSupport.h"
#include "KvSmartCard.h"
#include "KvSmartCardReader.h"
#include "KvTextLayer.h"
#include "Transaction.h"

KvCardReaderOrganizerLayer::KvCardReaderOrganizerLayer()
    : titleLayer_(kvorganizer::makeRowTextLayer()) {
  const kvp::Transaction noActions(true);
  titleLayer_->setFont(kvorganizer::rowFont(QStringLiteral("Helvetica-Bold"), 12, true));
  titleLayer_->setTextColor(KvColor::kavaroOrganizerSubfontColor());
  addSublayer(titleLayer_);
}

KvCardReaderOrganizerLayer::~KvCardReaderOrganizerLayer() = default;

double KvCardReaderOrganizerLayer::neededHeightForCardReaderObject(
    const KvSmartCardReader* reader) {
  // Has to agree with layoutSublayers, which reserves the same 20 points for the title. A reader
  // without a card needs 20 + 16 = 36, one holding a purse card 20 + 64 = 84.
  if (!reader) return 20;
  return 20 + KvCardOrganizerLayer::neededHeightForCardObject(reader->smartCard().get());
}

void KvCardReaderOrganizerLayer::setRepresentedCardReaderObject(
    std::shared_ptr<KvSmartCardReader> reader) {
  reader_ = std::move(reader);
  updateFromRepresentedElement();
}

void KvCardReaderOrganizerLayer::updateFromRepresentedElement() {
  const kvp::Transaction noActions(true);
  if (reader_) {
    titleLayer_->setText(reader_->name());
    // The card row is kept between updates and only its card is exchanged. A new one must catch up
    // on the scale and selection that this row received before it existed.
    if (!cardLayer_) {
      cardLayer_ = std::make_shared<KvCardOrganizerLayer>();
      cardLayer_->setContentsScale(contentsScale());
      addSublayer(cardLayer_);
      cardLayer_->setSelected(selected());
    }
    cardLayer_->setRepresentedCardObject(reader_->smartCard());
  } else {
    titleLayer_->setText(QString());
    if (cardLayer_) cardLayer_->removeFromSuperlayer();
    cardLayer_.reset();
  }
  updateColors();
}

void KvCardReaderOrganizerLayer::updateColors() {
  const kvp::Transaction noActions(true);
  titleLayer_->setTextColor(selected() ? KvColor::kavaroOrganizerSelectedFontColor()
                                       : KvColor::kavaroOrganizerSubfontColor());
}

void KvCardReaderOrganizerLayer::setSelected(bool selected) {
  if (cardLayer_) cardLayer_->setSelected(selected);
  KvOrganizerStdElementLayer::setSelected(selected);
}

void KvCardReaderOrganizerLayer::layoutSublayers() {
  const kvp::Transaction noActions(true);
  const QRectF b = bounds();
  const double d = depth(), H = b.height();
  const double w = b.width() - 8 - d;
  if (w > 0) titleLayer_->setFrame(QRectF(d + 4, H - 20, w, 18));
  if (cardLayer_) {
    // Only position and width are decided here. In a row 84 high with a 64-point card the title
    // starts at y 64 and the card at 84 - 20 - 64 = 0.
    const double hK = cardLayer_->frame().height();
    cardLayer_->setFrame(QRectF(d + 4, H - 20 - hK, w, hK));
    cardLayer_->layoutSublayers();
  }
  titleLayer_->setHidden(w <= 20);
}

void KvCardReaderOrganizerLayer::setContentsScale(double scale) {
  const kvp::Transaction noActions(true);
  KvOrganizerStdElementLayer::setContentsScale(scale);
  titleLayer_->setContentsScale(scale);
  if (cardLayer_) cardLayer_->setContentsScale(scale);
}
