/*
 * Builds a list row from a picture and two labels and colours the texts by three things: the row's
 * style, its kind and whether the name is a placeholder. The style and the placeholder flag are
 * remembered, because a change of either has to recolour the name; setContactName therefore ends
 * in setBackgroundStyle. The badge is created and deleted on demand, unlike the other subviews.
 */
#include "KvContactCellView.h"

#include <QtGui/QPainter>

#include "FontTable.h"
#include "KvImage.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "Localization.h"
#include "SVGData.h"

KvContactCellView::KvContactCellView(const QRectF& frame, QWidget* parent, Kind kind)
    : KvView(frame, parent), kind_(kind) {
  setAutoresizingMask(kvp::ViewWidthSizable);
  initializeWithFrame(frame);
}

void KvContactCellView::initializeWithFrame(const QRectF& frame) {
  const double W = frame.width(), H = frame.height();
  // With the default frame of 200 by 40 the picture is 32 by 32 at (4, 4). The name takes y 4 to
  // 20 and the second line y 23 to 39, both 156 wide from x 40.
  auto* image = new KvImageView(QRectF(4, 4, 32, H - 8));
  addSubview(image);
  contactImageView_ = image;
  auto* name = new KvLabel(QRectF(40, 4, W - 44, (H - 8) / 2));
  name->setAutoresizingMask(kvp::ViewWidthSizable);
  name->setFont(kvp::FontTable::boldSystemFont(12));
  name->setLineBreakMode(4);
  name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  name->setTextColor(KvColor::kavaroContactPlaceholderFontColor());
  addSubview(name);
  nameTextField_ = name;
  auto* second = new KvLabel(QRectF(40, 4 + (H - 8) / 2 + 3, W - 44, (H - 8) / 2));
  second->setAutoresizingMask(kvp::ViewWidthSizable);
  second->setFont(kvp::FontTable::systemFont(10));
  second->setLineBreakMode(4);
  second->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  second->setTextColor(KvColor::kavaroContactLabelFontColor());
  addSubview(second);
  additionalTextField_ = second;
}

void KvContactCellView::setContactName(const QString& name) {
  // Only null makes a placeholder; an empty name that is not null is shown as it is, in the normal
  // text colour.
  isPlaceholderName_ = name.isNull();
  nameTextField_->setText(isPlaceholderName_ ? kvp::tr("_CONTACT_WITHOUT_NAME") : name);
  setBackgroundStyle(backgroundStyle_);
}

QString KvContactCellView::contactName() const { return nameTextField_->text(); }

void KvContactCellView::setAdditionalText(const QString& text) {
  additionalTextField_->setText(text.isNull() ? QString(QLatin1String("")) : text);
}

QString KvContactCellView::additionalText() const { return additionalTextField_->text(); }

void KvContactCellView::setContactImage(const QImage& image) { contactImageView_->setImage(image); }
QImage KvContactCellView::contactImage() const { return contactImageView_->image(); }

void KvContactCellView::setContactSVG(std::shared_ptr<SVGData> svg) {
  if (kind_ == Kind::Plain) return;
  contactImageView_->setSvgData(std::move(svg));
}

std::shared_ptr<SVGData> KvContactCellView::contactSVG() const {
  return contactImageView_->svgData();
}

void KvContactCellView::setBgColor(const std::optional<KvColor>& color) {
  bgColor_ = color;
  update();
}

void KvContactCellView::setIsAddressbookContact(bool on) {
  // The badge pointer itself is the state: deleting the widget clears it, so isAddressbookContact
  // answers false from then on. The early return keeps a second badge from being added.
  if (on == isAddressbookContact()) return;
  if (!on) {
    delete addressBookImageView_.data();
    return;
  }
  const QRectF picture = contactImageView_->frame();
  // For a picture at (4, 4) of 32 by 32 the badge lies at (26, 24) and ends at (42, 40): it sticks
  // out 6 to the right and 4 below, level with the bottom of a row 40 high.
  auto* badge = new KvImageView(
      QRectF(picture.x() + picture.width() - 10, picture.y() + picture.height() - 12, 16, 16));
  badge->setImage(KvImage::imageNamed(QStringLiteral("abook")));
  addSubview(badge);
  badge->raise();
  addressBookImageView_ = badge;
}

void KvContactCellView::setBackgroundStyle(int style) {
  // Kept so that setContactName can apply the same style again after the placeholder flag has
  // changed. In style 1 the selected colour also covers a placeholder name.
  backgroundStyle_ = style;
  if (style == 1) {
    const KvColor selected =
        kind_ == Kind::Plain
            ? KvColor::kavaroContactTextFontColor()
            : KvColor::colorWithName(QStringLiteral("kavaroContactSelectionFontColor"));
    nameTextField_->setTextColor(selected);
    additionalTextField_->setTextColor(selected);
    return;
  }
  nameTextField_->setTextColor(isPlaceholderName_ ? KvColor::kavaroContactPlaceholderFontColor()
                                                  : KvColor::kavaroContactTextFontColor());
  additionalTextField_->setTextColor(KvColor::kavaroContactLabelFontColor());
}

void KvContactCellView::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  if (bgColor_) painter.fillRect(bounds(), bgColor_->systemColor());
}
