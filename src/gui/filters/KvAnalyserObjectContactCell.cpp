/*
 * Shows one contact, or a plain title with an outline symbol when there is none, as a row of a
 * list. Setting the contact refills name and picture and lays the row out again. Symbols come out
 * of this step black, so setCellColor has to be called after the contact is set, not before.
 */
#include "KvAnalyserObjectContactCell.h"

#include <QtGui/QImage>

#include "KvButton.h"
#include "KvCDContact.h"
#include "KvCheckbox.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "Localization.h"
#include "SVGData.h"

namespace {

// The named symbol recoloured, or none when it cannot be read.
std::shared_ptr<SVGData> blackSymbol(const QString& name) {
  const std::shared_ptr<SVGData> shared = SVGData::svgNamed(QStringLiteral("svg/") + name);
  // The colour is set on a copy, so other holders of the object returned by svgNamed keep theirs.
  std::shared_ptr<SVGData> svg = shared ? shared->copyWithZone() : nullptr;
  if (svg) svg->setMainColor(KvColor::blackColor().systemColor());
  return svg;
}

}  // namespace

KvAnalyserObjectContactCell::KvAnalyserObjectContactCell(const QRectF& frame, QWidget* parent)
    : KvAnalyserObjectCell(frame, parent),
      imgView_(new KvImageView(QRectF(QPointF(), frame.size()), this)) {
  imgView_->setFlipped(true);
  finishBuilding();
}

void KvAnalyserObjectContactCell::setContact(KvCDContact* contact) {
  contact_ = contact;
  updateFromContact();
}

void KvAnalyserObjectContactCell::setContactToNilAndTitleTo(const QString& title) {
  setContact(nullptr);
  setTitle(title);
}

void KvAnalyserObjectContactCell::updateFromContact() {
  if (contact_) {
    const QString name = contact_->representation_name_with_other_names();
    setTitle(name.isEmpty() ? kvp::tr("_CONTACT_WITHOUT_NAME", "KvCoreLocalizable") : name);
    // A string is taken as the name of a symbol, anything else as an image. If neither can be
    // read, an empty image replaces the picture, so a reused row does not go on showing the
    // previous contact.
    const QVariant object = contact_->imageObjectForGui();
    if (object.typeId() == QMetaType::QString) {
      if (std::shared_ptr<SVGData> svg = blackSymbol(object.toString()))
        imgView_->setSvgData(svg);
      else
        imgView_->setImage(QImage());
    } else if (object.canConvert<QImage>() && !object.value<QImage>().isNull()) {
      imgView_->setImage(object.value<QImage>());
    } else {
      imgView_->setImage(QImage());
    }
  } else if (std::shared_ptr<SVGData> outline =
                 blackSymbol(QStringLiteral("contact_outline.svg"))) {
    imgView_->setSvgData(outline);
  } else {
    imgView_->setImage(QImage());
  }
  layoutSubviews();
}

void KvAnalyserObjectContactCell::setCellColor(const std::optional<KvColor>& color) {
  KvAnalyserObjectCell::setCellColor(color);
  if (!color) return;
  // Only a symbol is recoloured; a contact's photo keeps its colours.
  if (std::shared_ptr<SVGData> svg = imgView_->svgData()) {
    svg->setMainColor(color->systemColor());
    imgView_->setSvgData(svg);
  }
}

void KvAnalyserObjectContactCell::layoutSubviews() {
  if (!activeCheckbox_) return;
  const double x = 0, y = 0, w = frame().width(), h = frame().height();
  const double s = h - 4;
  double l = x + 8;
  if (showCheckbox()) {
    const double c = checkboxNeededWidth();
    activeCheckbox_->setFrame(QRectF(l, y + 2, c, s));
    l += c + 4;
  }
  // Set before the picture is placed, so the clickable area covers both picture and name.
  invisibleOverlayButton_->setFrame(QRectF(l, 0, w - l, h));
  imgView_->setFrame(QRectF(l, y + 2, s, s));
  // For a row of 300 by 22 without checkbox, the picture takes 8 to 26, and the title starts at 30
  // and is 262 wide, which leaves 8 free on the right.
  titleLabel_->setFrame(QRectF(l + s + 4, y, x + w - (l + s + 4) - 8, h));
}
