/*
 * Shows the inserted chip card, or a note that there is none, as one organizer row. Setting a card
 * runs updateFromRepresentedElement, which creates or drops the optional layers, fills them, sets
 * the row's height and lays it out. Title and image exist while there is a card, and the three
 * purse layers while that card has an electronic purse. The info text is permanent and carries
 * either the card number or the note. Colours and layout test which layers exist, so the purse
 * layers must come and go together.
 */
#include "KvCardOrganizerLayer.h"

#include <QtGui/QImage>

#include "Decimal.h"
#include "KvAmountLayerCtrl.h"
#include "KvCNumberFormatter.h"
#include "KvColor.h"
#include "KvHBCICard.h"
#include "KvImage.h"
#include "KvImageLayer.h"
#include "KvOrganizerRowSupport.h"
#include "KvSmartCard.h"
#include "KvTextLayer.h"
#include "Localization.h"
#include "Transaction.h"

namespace {

QFont cardFont(bool bold, double size) {
  return kvorganizer::rowFont(bold ? QStringLiteral("Helvetica-Bold") : QStringLiteral("Helvetica"),
                              size, bold);
}

}  // namespace

KvCardOrganizerLayer::KvCardOrganizerLayer() : infoTextLayer_(kvorganizer::makeRowTextLayer()) {
  const kvp::Transaction noActions(true);
  setFrame(QRectF(0, 0, 200, 16));
  infoTextLayer_->setFont(cardFont(false, 10));
  infoTextLayer_->setTextColor(KvColor::kavaroOrganizerSubfontColor());
  addSublayer(infoTextLayer_);
}

KvCardOrganizerLayer::~KvCardOrganizerLayer() = default;

double KvCardOrganizerLayer::neededHeightForCardObject(const KvSmartCard* card) {
  // Each text line takes 20: with a purse the lines start at 64 - 22 = 42, 64 - 42 = 22 and 64 -
  // 62 = 2; without one, at 22 and 2. The single note needs 16.
  if (!card) return 16;
  return card->hasElectronicPurseApplication() ? 64 : 44;
}

void KvCardOrganizerLayer::setRepresentedCardObject(std::shared_ptr<KvSmartCard> card) {
  // There is no early return for the same card, so setting it again reads its values anew.
  card_ = std::move(card);
  updateFromRepresentedElement();
}

// Drops all three purse parts at once. The refresh tests the image alone and the layout tests the
// amount alone before using the others. Calling it without a purse does nothing.
void KvCardOrganizerLayer::removePurse() {
  if (geldkarteImageLayer_) geldkarteImageLayer_->removeFromSuperlayer();
  if (geldkarteTextLayer_) geldkarteTextLayer_->removeFromSuperlayer();
  if (geldkarteAmountLayerCtrl_) geldkarteAmountLayerCtrl_->layer()->removeFromSuperlayer();
  geldkarteImageLayer_.reset();
  geldkarteTextLayer_.reset();
  geldkarteAmountLayerCtrl_.reset();
}

void KvCardOrganizerLayer::updateFromRepresentedElement() {
  const kvp::Transaction noActions(true);
  if (card_) {
    const auto* hbci = dynamic_cast<const KvHBCICard*>(card_.get());
    // A card of another kind has no number to show here, so the text is emptied.
    infoTextLayer_->setText(hbci ? hbci->cardNumber() : QString());
    infoTextLayer_->setFont(cardFont(false, 12));
    if (!titleTextLayer_) {
      titleTextLayer_ = kvorganizer::makeRowTextLayer();
      titleTextLayer_->setFont(cardFont(true, 14));
      // setContentsScale reaches the layers that exist at that moment, so one created later has to
      // take over the current scale itself.
      titleTextLayer_->setContentsScale(contentsScale());
      addSublayer(titleTextLayer_);
    }
    if (!imageLayer_) {
      imageLayer_ = std::make_shared<KvImageLayer>();
      imageLayer_->setImage(KvImage::imageNamed(QStringLiteral("hbci_card")));
      imageLayer_->setContentsScale(contentsScale());
      addSublayer(imageLayer_);
    }
    const QString name = card_->cardName();
    // The replacement is for a null name; a name that is empty but not null is shown as it is.
    titleTextLayer_->setText(name.isNull() ? kvp::tr("_UNKNOWN_CHIPCARD") : name);
    if (card_->hasElectronicPurseApplication()) {
      if (!geldkarteImageLayer_) {
        geldkarteImageLayer_ = std::make_shared<KvImageLayer>();
        geldkarteImageLayer_->setImage(KvImage::imageNamed(QStringLiteral("geldkarte")));
        geldkarteImageLayer_->setContentsScale(contentsScale());
        addSublayer(geldkarteImageLayer_);
        geldkarteTextLayer_ = kvorganizer::makeRowTextLayer();
        geldkarteTextLayer_->setText(QStringLiteral("GeldKarte"));
        geldkarteTextLayer_->setFont(cardFont(false, 12));
        geldkarteTextLayer_->setTextColor(KvColor::kavaroOrganizerSubfontColor());
        geldkarteTextLayer_->setContentsScale(contentsScale());
        addSublayer(geldkarteTextLayer_);
        geldkarteAmountLayerCtrl_ = std::make_unique<KvAmountLayerCtrl>();
        geldkarteAmountLayerCtrl_->setFontSize(12);
        geldkarteAmountLayerCtrl_->setContentsScale(contentsScale());
        addSublayer(geldkarteAmountLayerCtrl_->layer());
      }
      // The purse counts cents.
      const quint64 cents = card_->electronicPurseAmount();
      // An empty purse is shown in the neutral colour. The colour is set here and not in
      // updateColors, so selecting the row does not change it.
      geldkarteAmountLayerCtrl_->setColor(
          (cents != 0 ? KvColor::kavaroPositiveColor() : KvColor::kavaroNeutralColor())
              .shadow2WithLevel(0.2));
      // The exponent -2 turns cents into whole units: 1234 becomes 12.34.
      geldkarteAmountLayerCtrl_->setNumValue(
          kvp::Decimal(static_cast<unsigned long long>(cents), -2, false)
              .roundingAccordingToBehavior(KvCNumberFormatter::standardKavaroNumberHandler()));
    } else {
      removePurse();
    }
    updateColors();
  } else {
    infoTextLayer_->setFont(cardFont(false, 10));
    if (imageLayer_) imageLayer_->removeFromSuperlayer();
    if (titleTextLayer_) titleTextLayer_->removeFromSuperlayer();
    imageLayer_.reset();
    titleTextLayer_.reset();
    removePurse();
    infoTextLayer_->setText(kvp::tr("_NO_CHIPCARD_FOUND"));
  }
  const QRectF old = frame();
  // Position and width stay; the height follows the content, for example from 16 to 64 when a card
  // with a purse is set.
  setFrame(QRectF(old.x(), old.y(), old.width(), neededHeightForCardObject(card_.get())));
  layoutSublayers();
}

void KvCardOrganizerLayer::updateColors() {
  const kvp::Transaction noActions(true);
  const KvColor selectedFont = KvColor::kavaroOrganizerSelectedFontColor();
  // Title and purse text may be missing, the info text may not.
  if (titleTextLayer_)
    titleTextLayer_->setTextColor(selected() ? selectedFont : KvColor::kavaroOrganizerFontColor());
  infoTextLayer_->setTextColor(selected() ? selectedFont : KvColor::kavaroOrganizerSubfontColor());
  if (geldkarteTextLayer_)
    geldkarteTextLayer_->setTextColor(selected() ? selectedFont
                                                 : KvColor::kavaroOrganizerSubfontColor());
}

void KvCardOrganizerLayer::layoutSublayers() {
  const kvp::Transaction noActions(true);
  const QRectF b = bounds();
  const double W = b.width(), H = b.height(), d = depth();
  // Here a is the width left for text and c its left edge. With W = 200 and depth 0 they become
  // 156 and 44 once the image takes its 40 plus a gap of 4.
  double a = W - d, c = d;
  if (imageLayer_) {
    imageLayer_->setFrame(QRectF(d, kvorganizer::roundPoint((H - 40) / 2), 40, 40));
    a = W - d - 44;
    c = d + 44;
  }
  double yP = H - 42;
  if (titleTextLayer_) {
    titleTextLayer_->setFrame(QRectF(c, H - 22, a, 20));
    if (a > 0) {
      infoTextLayer_->setFrame(QRectF(c, H - 42, a, 18));
      yP = H - 62;
    }
  } else if (a > 0) {
    // Without a title the note has the full height of the row to itself.
    infoTextLayer_->setFrame(QRectF(c, 0, a, H));
  }
  if (geldkarteAmountLayerCtrl_) {
    const double wN = geldkarteAmountLayerCtrl_->neededSize().width();
    // The amount is set against the right edge and the text takes what is left. With c = 44, a =
    // 156 and an amount 50 wide, the amount starts at 150 and the text runs from 62 to 148,
    // leaving a gap of 2.
    geldkarteAmountLayerCtrl_->setFrame(QRectF(c + a - wN, yP, wN, 18));
    geldkarteImageLayer_->setFrame(QRectF(c, yP + 1, 16, 16));
    geldkarteTextLayer_->setFrame(QRectF(c + 18, yP, a - 16 - 2 - wN - 2, 18));
  }
  // At a width of 0 or less the info text kept its old frame above, so it has to be hidden; up to
  // 20 it is too narrow to show.
  infoTextLayer_->setHidden(a <= 20);
}

void KvCardOrganizerLayer::setContentsScale(double scale) {
  const kvp::Transaction noActions(true);
  KvOrganizerStdElementLayer::setContentsScale(scale);
  for (const auto& layer : sublayers()) layer->setContentsScale(scale);
  // The controller is told as well as its layer, which the loop above reaches as a sublayer.
  if (geldkarteAmountLayerCtrl_) geldkarteAmountLayerCtrl_->setContentsScale(scale);
}
