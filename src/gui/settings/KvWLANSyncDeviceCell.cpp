/*
 * Shows one device as a picture beside two lines of text. New device information is stored, turned
 * into label texts and an optional error reason, and then laid out; the pairing state arrives
 * separately and triggers its own layout. The error and the three detail labels exclude each
 * other, so the lower line holds one or the other. Layout works from the bottom up, because the
 * name is centred in the height the lower line leaves.
 */
#include "KvWLANSyncDeviceCell.h"

#include <QtGui/QFontMetricsF>

#include <cmath>

#include "FontTable.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvWLANSyncAlert.h"
#include "Localization.h"
#include "SVGData.h"

namespace {

KvLabel* newLabel(KvView* parent, double fontSize) {
  auto* label = new KvLabel(QRectF(0, 0, 10, 10));
  label->setFont(kvp::FontTable::systemFont(fontSize));
  label->setTextColor(KvColor::kavaroNormalTextColor());
  label->setLineBreakMode(4);
  parent->addSubview(label);
  return label;
}

}  // namespace

KvWLANSyncDeviceCell::KvWLANSyncDeviceCell(const QRectF& frame) : KvView(frame) {
  imageView_ = new KvImageView(QRectF(0, 0, 10, 10));
  addSubview(imageView_);
  nameLabel_ = newLabel(this, 13);
  productLabel_ = newLabel(this, 9);
  systemLabel_ = newLabel(this, 9);
  lastSyncLabel_ = newLabel(this, 9);
  errorLabel_ = newLabel(this, 9);
  pairingLabel_ = newLabel(this, 9);
  pairingLabel_->setHidden(true);
}

KvWLANSyncDeviceCell::~KvWLANSyncDeviceCell() = default;

QString KvWLANSyncDeviceCell::textValue(const QVariantMap& information, const char* key) {
  const QVariant value = information.value(QLatin1String(key));
  // A value of another type is not converted: a number stored under the key gives a null string,
  // hence an empty label.
  return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

std::pair<QString, QString> KvWLANSyncDeviceCell::errorTexts(const QVariantMap& information) {
  const QVariant type = information.value(QStringLiteral("sync_error_type"));
  bool isNumber = false;
  // Only integer types are converted. A missing value, a text such as "1" or a floating-point
  // number leaves isNumber false and so counts as no error.
  const int id = type.typeId() == QMetaType::Int || type.typeId() == QMetaType::LongLong ||
                         type.typeId() == QMetaType::UInt || type.typeId() == QMetaType::ULongLong
                     ? type.toInt(&isNumber)
                     : 0;
  if (!isNumber || id == -1) return {};
  // Any other number, 0 included, is still an error. Its short text stays null, so layout has
  // nothing shorter to switch to and cuts the long one.
  if (id != 1 && id != 2) return {QStringLiteral("Unknown"), QString()};
  const QVariant local = information.value(QStringLiteral("sync_error_local_device"));
  // A missing or non-boolean flag selects the remote device's texts.
  const bool localDevice = local.typeId() == QMetaType::Bool && local.toBool();
  if (localDevice)
    return {kvp::tr("_WLAN_LOCAL_DEVICE_NOT_SYNCHRONIZABLE_DESC"),
            kvp::tr("_WLAN_LOCAL_DEVICE_NOT_SYNCHRONIZABLE_SHORT_DESC")};
  return {kvp::tr("_WLAN_REMOTE_DEVICE_NOT_SYNCHRONIZABLE_DESC"),
          kvp::tr("_WLAN_REMOTE_DEVICE_NOT_SYNCHRONIZABLE_SHORT_DESC")};
}

void KvWLANSyncDeviceCell::setDeviceInformation(const QVariantMap& information) {
  deviceInformation_ = information;
  updateImageForDevice();
  updateLabels();
}

void KvWLANSyncDeviceCell::setBackgroundStyle(bool dark) {
  const KvColor color = dark ? KvColor::whiteColor() : KvColor::kavaroNormalTextColor();
  for (KvLabel* label :
       {nameLabel_, productLabel_, systemLabel_, lastSyncLabel_, errorLabel_, pairingLabel_})
    label->setTextColor(color);
}

void KvWLANSyncDeviceCell::setPaired(std::optional<bool> paired) {
  // This tests whether a value is present, not the value itself: false still shows the "not
  // paired" text, and only an empty optional hides the label.
  pairingLabel_->setHidden(!paired);
  pairingLabel_->setText(
      !paired ? QString() : kvp::tr(*paired ? "_WLAN_DEVICE_PAIRED" : "_WLAN_DEVICE_NOT_PAIRED"));
  layoutSubviews();
}

void KvWLANSyncDeviceCell::updateImageForDevice() {
  imageView_->setSvgData(KvWLANSyncAlert::devicePictureSVG(textValue(deviceInformation_, "dm")));
}

void KvWLANSyncDeviceCell::updateLabels() {
  nameLabel_->setText(textValue(deviceInformation_, "dn"));
  const auto [longText, shortText] = errorTexts(deviceInformation_);
  errorTypeString_ = longText;
  errorTypeShortString_ = shortText;
  // The null long text from errorTexts is the sign for no error; it decides which of the two kinds
  // of lower line is visible.
  const bool error = !longText.isNull();
  errorLabel_->setHidden(!error);
  errorLabel_->setText(longText);
  productLabel_->setHidden(error);
  systemLabel_->setHidden(error);
  lastSyncLabel_->setHidden(error);
  productLabel_->setText(error ? QString() : textValue(deviceInformation_, "kv4av"));
  systemLabel_->setText(error ? QString() : textValue(deviceInformation_, "si"));
  lastSyncLabel_->setText(error ? QString() : textValue(deviceInformation_, "last_sync_date"));
  layoutSubviews();
}

void KvWLANSyncDeviceCell::layoutSubviews() {
  // A layout that arrives before the name label exists has nothing to place.
  if (!nameLabel_) return;
  const QRectF c = bounds();
  const double picture = std::max(0.0, c.height() - 4);
  // In a cell 300 wide and 44 high the picture is 40 square and spans x 10 to 50, the texts start
  // at 60, and textWidth is 230, which leaves 10 free on the right.
  const double x0 = picture + 20;
  const double textWidth = std::max(0.0, c.width() - picture - 30);
  // One line of the label's text in its font, each side rounded up; empty for no text.
  const auto sizeOf = [](KvLabel* label) {
    if (label->text().isEmpty()) return QSizeF();
    const QFontMetricsF metrics(label->font());
    // The label draws its text 2 points in from either side.
    return QSizeF(std::ceil(metrics.horizontalAdvance(label->text())) + 5,
                  std::ceil(metrics.height()));
  };
  // Top edge of the lower line; it stays -1 when no lower label has text.
  double firstLowerY = -1;
  if (!errorLabel_->isHidden() && !errorTypeString_.isEmpty()) {
    // An earlier, narrower layout may have left the short text in the label, so the long one is
    // put back before measuring; otherwise it would not return when the cell grows.
    errorLabel_->setText(errorTypeString_);
    QSizeF size = sizeOf(errorLabel_);
    if (x0 + size.width() > c.width() && !errorTypeShortString_.isEmpty()) {
      errorLabel_->setText(errorTypeShortString_);
      size = sizeOf(errorLabel_);
    }
    const double width = std::min(size.width(), std::max(0.0, c.width() - x0));
    errorLabel_->setFrame(QRectF(x0, c.height() - size.height() - 5, width, size.height()));
    firstLowerY = errorLabel_->frame().y();
  } else {
    double x = x0;
    for (KvLabel* label : {productLabel_, systemLabel_, lastSyncLabel_}) {
      if (label->isHidden() || label->text().isEmpty()) {
        label->setFrame(QRectF());
        continue;
      }
      const QSizeF size = sizeOf(label);
      // A label gets at most the room left up to the cell's edge, which becomes 0 once x has
      // passed it.
      const double width = std::min(size.width(), std::max(0.0, c.width() - x));
      label->setFrame(QRectF(x, c.height() - size.height() - 5, width, size.height()));
      if (firstLowerY < 0) firstLowerY = label->frame().y();
      x += width + 10;
    }
  }
  imageView_->setFrame(QRectF(10, 2, picture, picture));
  const double nameHeight = std::max(sizeOf(nameLabel_).height(), 16.0);
  // With a height of 44 and a name 16 high, a lower line starting at 27 puts the name at ceil(5.5)
  // = 6; without a lower line it sits at 14.
  const double y = firstLowerY >= 0 ? std::ceil((firstLowerY - nameHeight) / 2)
                                    : std::ceil((c.height() - nameHeight) / 2);
  // The pairing state sits at the right end of the name line and takes its room from the name.
  double nameWidth = textWidth;
  if (!pairingLabel_->isHidden() && !pairingLabel_->text().isEmpty()) {
    const QSizeF size = sizeOf(pairingLabel_);
    const double width = std::min(size.width(), textWidth);
    pairingLabel_->setFrame(QRectF(c.width() - 10 - width,
                                   y + std::ceil((nameHeight - size.height()) / 2), width,
                                   size.height()));
    // Continuing with width 300 and x0 60, a pairing text 50 wide starts at 240, so the name keeps
    // 240 - 10 - 60 = 170.
    nameWidth = std::max(0.0, pairingLabel_->frame().x() - 10 - x0);
  }
  nameLabel_->setFrame(QRectF(x0, y, nameWidth, nameHeight));
}
