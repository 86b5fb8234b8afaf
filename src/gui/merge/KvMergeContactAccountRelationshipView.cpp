#include "KvMergeContactAccountRelationshipView.h"

#include "KvCCountryManager.h"
#include "KvLabel.h"
#include "KvMergeObjectReader.h"
#include "Localization.h"

namespace R = KvMergeObjectReader;

namespace {

constexpr const char* kKeys[6] = {"account_id", "bank_id", "iban", "bic", "bank_name", "country"};
constexpr const char* kHeaders[4] = {"_CONTACT_ACCOUNT_RELATIONSHIP_ABBREVIATION_ACCOUNT_ID",
                                     "_CONTACT_ACCOUNT_RELATIONSHIP_ABBREVIATION_BANK_ID",
                                     "_CONTACT_ACCOUNT_RELATIONSHIP_ABBREVIATION_IBAN",
                                     "_CONTACT_ACCOUNT_RELATIONSHIP_ABBREVIATION_BIC"};

}  // namespace

KvMergeContactAccountRelationshipView::KvMergeContactAccountRelationshipView(const QRectF& frame,
                                                                             QWidget* parent)
    : KvView(frame, parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

KvLabel* KvMergeContactAccountRelationshipView::label() {
  auto* label = new KvLabel(QRectF(0, 0, 10, 10), this);  // owned by the view
  label->setTextColor(KvColor::grayColor());
  label->setLineBreakMode(0);
  label->show();
  return label;
}

void KvMergeContactAccountRelationshipView::setAccountRelationship(
    const std::optional<QVariantMap>& relationship) {
  relationship_ = relationship;
  update();
}

void KvMergeContactAccountRelationshipView::setIsSubCell(bool on) {
  if (on == isSubCell_) return;
  isSubCell_ = on;
  updateLabel();
}

void KvMergeContactAccountRelationshipView::update() {
  QString values[6];
  if (relationship_) {
    const QVariant record(*relationship_);
    for (int i = 0; i < 5; ++i)
      values[i] = R::text(record, QLatin1String(kKeys[i])).value_or(QString());
    if (const auto code = R::integer(record, QStringLiteral("country")))
      if (const auto country = KvCCountryManager::sharedManager().countryForHBCICode(*code))
        values[5] = country->name();
  }
  for (int i = 0; i < 6; ++i) {
    if (values[i].isEmpty()) {
      delete values_[i];
      values_[i] = nullptr;
      if (i < 4) {
        delete headers_[i];
        headers_[i] = nullptr;
      }
      continue;
    }
    if (!values_[i]) values_[i] = label();
    values_[i]->setText(values[i]);
    if (i < 4) {
      if (!headers_[i]) headers_[i] = label();
      headers_[i]->setText(kvp::tr(kHeaders[i]));
    }
  }
  updateLabel();
  layoutSubviews();
}

void KvMergeContactAccountRelationshipView::updateLabel() {
  QFont font;
  if (!isSubCell_) font.setPointSizeF(20);
  for (int i = 0; i < 6; ++i) {
    if (!values_[i]) continue;
    values_[i]->setFont(font);
    if (i < 5) values_[i]->setAlignment(isSubCell_ ? Qt::AlignLeft : Qt::AlignHCenter);
  }
}

KvLabel* KvMergeContactAccountRelationshipView::viewForProperty(const QString& property) const {
  for (int i = 0; i < 6; ++i)
    if (property == QLatin1String(kKeys[i])) return values_[i];
  return nullptr;
}

QStringList KvMergeContactAccountRelationshipView::shownLines() const {
  QStringList lines;
  for (int i = 0; i < 6; ++i) {
    if (!values_[i]) continue;
    lines << (i < 4 && headers_[i] ? headers_[i]->text() + QLatin1Char(' ') : QString()) +
                 values_[i]->text();
  }
  return lines;
}

std::optional<double> KvMergeContactAccountRelationshipView::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

std::optional<double> KvMergeContactAccountRelationshipView::neededHeightForWidth(
    double width) const {
  const double gap = isSubCell_ ? 0 : 10;
  double h = 0;
  for (KvLabel* value : values_)
    if (value) h += value->currentNeededSizeForWidth(width).height() + gap;
  return h;
}

void KvMergeContactAccountRelationshipView::setFrame(const QRectF& frame) {
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvMergeContactAccountRelationshipView::setFrameSize(const QSizeF& size) {
  const bool changed = size != frame().size();
  KvView::setFrameSize(size);
  if (changed) layoutSubviews();
}

void KvMergeContactAccountRelationshipView::layoutSubviews() {
  const double W = bounds().width();
  double y = 0;
  for (int i = 0; i < 4; ++i) {
    if (!values_[i]) continue;
    if (headers_[i])
      headers_[i]->setFrame(QRectF(0, y, 50, headers_[i]->currentNeededSizeForWidth(50).height()));
    const double h = values_[i]->currentNeededSizeForWidth(W - 55).height();
    values_[i]->setFrame(QRectF(55, y, W - 55, h));
    y += h;
  }
  for (int i = 4; i < 6; ++i) {
    if (!values_[i]) continue;
    const double h = values_[i]->currentNeededSizeForWidth(W).height();
    values_[i]->setFrame(QRectF(0, y, W, h));
    y += h;
  }
}
