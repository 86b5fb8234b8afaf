#include "KvMergeContactAddressView.h"

#include "KvCCountryManager.h"
#include "KvLabel.h"
#include "KvMergeObjectReader.h"

namespace R = KvMergeObjectReader;

namespace {

constexpr const char* kKeys[5] = {"street", "zip", "city", "state", "country"};

}  // namespace

KvMergeContactAddressView::KvMergeContactAddressView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KvMergeContactAddressView::setAddressObject(const std::optional<QVariantMap>& address) {
  address_ = address;
  update();
}

void KvMergeContactAddressView::setIsSubCell(bool on) {
  if (on == isSubCell_) return;
  isSubCell_ = on;
  updateLabel();
}

void KvMergeContactAddressView::update() {
  QString values[5];
  if (address_) {
    const QVariant address(*address_);
    for (int i = 0; i < 4; ++i)
      values[i] = R::text(address, QLatin1String(kKeys[i])).value_or(QString());
    const QString code = R::text(address, QStringLiteral("country")).value_or(QString());
    if (!code.isEmpty())
      if (const auto country = KvCCountryManager::sharedManager().countryForIsoCode(code))
        values[4] = country->name();
  }
  for (int i = 0; i < 5; ++i) {
    if (values[i].isEmpty()) {
      delete labels_[i];
      labels_[i] = nullptr;
      continue;
    }
    if (!labels_[i]) {
      labels_[i] = new KvLabel(QRectF(0, 0, 10, 10), this);  // owned by the view
      labels_[i]->setTextColor(KvColor::grayColor());
      labels_[i]->setLineBreakMode(0);
      labels_[i]->show();
    }
    labels_[i]->setText(values[i]);
  }
  updateLabel();
  layoutSubviews();
}

void KvMergeContactAddressView::updateLabel() {
  QFont font;
  if (!isSubCell_) font.setPointSizeF(20);
  for (KvLabel* label : labels_) {
    if (!label) continue;
    label->setFont(font);
    label->setAlignment(isSubCell_ ? Qt::AlignLeft : Qt::AlignHCenter);
  }
}

KvLabel* KvMergeContactAddressView::viewForProperty(const QString& property) const {
  for (int i = 0; i < 5; ++i)
    if (property == QLatin1String(kKeys[i]))
      return labels_[i] && !labels_[i]->text().isEmpty() ? labels_[i] : nullptr;
  return nullptr;
}

QStringList KvMergeContactAddressView::shownLines() const {
  QStringList lines;
  for (KvLabel* label : labels_)
    if (label) lines << label->text();
  return lines;
}

std::optional<double> KvMergeContactAddressView::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

std::optional<double> KvMergeContactAddressView::neededHeightForWidth(double width) const {
  const double gap = isSubCell_ ? 0 : 10;
  double h = 0;
  for (KvLabel* label : labels_)
    if (label) h += label->currentNeededSizeForWidth(width).height() + gap;
  return h;
}

void KvMergeContactAddressView::setFrame(const QRectF& frame) {
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvMergeContactAddressView::setFrameSize(const QSizeF& size) {
  const bool changed = size != frame().size();
  KvView::setFrameSize(size);
  if (changed) layoutSubviews();
}

void KvMergeContactAddressView::layoutSubviews() {
  const double W = bounds().width();
  double y = 0;
  for (KvLabel* label : labels_) {
    if (!label) continue;
    const double h = label->currentNeededSizeForWidth(W).height();
    label->setFrame(QRectF(0, y, W, h));
    y += h;
  }
}
