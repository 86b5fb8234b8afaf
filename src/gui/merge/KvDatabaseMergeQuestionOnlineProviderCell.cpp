/*
 * Lists the connection values of one online provider as captioned rows under a title and a
 * protocol stamp. setOnlineProviderObject starts from a cleaned cell, derives the protocol from
 * the object's class, fills the rows that suit it and lays the cell out. The key table, the
 * captions and the row array share one index, so an entry added, removed or moved in one must be
 * changed in all three. neededHeightForWidth measures for an offered width, while layOut works
 * from the current bounds.
 */
#include "KvDatabaseMergeQuestionOnlineProviderCell.h"

#include <cmath>

#include "KvCCountryManager.h"
#include "KvDescriptionTitleView.h"
#include "KvLabel.h"
#include "KvMergeObjectReader.h"
#include "KvScrollView.h"
#include "KvTransactionTypeView.h"
#include "Localization.h"

namespace R = KvMergeObjectReader;

namespace {

// The index carries meaning in setOnlineProviderObject: 1, 2 and 6 are read as integers, 4 to 6
// are filled for HBCI only, and 7 to 9 are skipped for it.
constexpr const char* kKeys[10] = {"server_url",  "country_id",  "version", "user_id", "bank_id",
                                   "customer_id", "hbci_medium", "fid",     "org",     "app_id"};

QFont systemFontOfSize(double size) {
  QFont font;
  font.setPointSizeF(size);
  return font;
}

}  // namespace

KvDatabaseMergeQuestionOnlineProviderCell::KvDatabaseMergeQuestionOnlineProviderCell(
    const QRectF& frame, int presentationStyle, QWidget* parent)
    : KvDatabaseMergeQuestionCell(frame, presentationStyle, parent) {
  makeScrollView();
  typeView_ = makeRow<KvTransactionTypeView>(QRectF(0, 0, 10, 10));
  typeView_->setFont(systemFontOfSize(15));
  titleLabel_ = labelWithCenterAlignmentAndBigSize(this);
  adoptRow(titleLabel_);
  const char* captions[10] = {"_HBCI_SETTINGS_SERVER_URL",    "_HBCI_WIZARD_TITLE_COUNTRY",
                              "_HBCI_SETTINGS_HBCI_VERSION",  "_HBCI_SETTINGS_USER_ID",
                              "_HBCI_SETTINGS_BANK_ID",       "_HBCI_SETTINGS_CUSTOMER_ID",
                              "_HBCI_SETTINGS_ACCESS_METHOD", "_OFX_WIZARD_TITLE_FID",
                              "_OFX_WIZARD_TITLE_ORG",        "_OFX_SETTINGS_CONNECT_AS"};
  for (int i = 0; i < 10; ++i) rows_[i] = makeTitleRow(captions[i], 1, 0);
}

void KvDatabaseMergeQuestionOnlineProviderCell::setProviderType(quint64 type) {
  if (type == providerType_) return;
  providerType_ = type;
  // Any value other than 1 gets the OFX texts; for 0, setOnlineProviderObject keeps the stamp out
  // of the rows.
  typeView_->setKindString(type == 1 ? QStringLiteral("HBCI") : QStringLiteral("OFX"));
  // The version row serves both protocols under different captions.
  rows_[2]->setDescription(type == 1 ? kvp::tr("_HBCI_SETTINGS_HBCI_VERSION")
                                     : kvp::tr("_OFX_WIZARD_TITLE_OFX_VERSION"));
}

void KvDatabaseMergeQuestionOnlineProviderCell::setOnlineProviderObject(
    const QVariant& provider, const QString& property, const std::optional<QVariantMap>&,
    bool asContextCell) {
  cleanUpForReuse();
  setRepresentingObject(provider);
  setIsContextCell(asContextCell);
  // Without a dictionary there is nothing to read. The cell stays as cleaned, but is still laid
  // out so that its frames match the rows now shown.
  if (!R::dictionary(provider)) {
    layoutSubviews();
    return;
  }
  const QString className = R::objectClass(provider);
  if (className == QLatin1String("KvCDHBCIProvider"))
    setProviderType(1);
  else if (className == QLatin1String("KvCDOFXProvider"))
    setProviderType(2);
  QString title = R::text(provider, QStringLiteral("title")).value_or(QString());
  if (title.isEmpty()) title = kvp::tr("_NO_TITLE");
  titleLabel_->setText(title);
  showRow(titleLabel_);
  setRowShown(typeView_, providerType_ != 0);
  const bool hbci = providerType_ == 1;
  for (int i = 0; i < 10; ++i) {
    const QString key = QLatin1String(kKeys[i]);
    // For an OFX provider this leaves indexes 0 to 3 and 7 to 9, for HBCI 0 to 6.
    if ((i >= 4 && i <= 6 && !hbci) || (i >= 7 && hbci)) continue;
    if (asContextCell && property == key) continue;
    QString text;
    if (i == 1) {
      // A missing code, or one the country manager does not know, leaves the text empty.
      if (const auto code = R::integer(provider, key))
        if (const auto country = KvCCountryManager::sharedManager().countryForHBCICode(*code))
          text = country->name();
    } else if (i == 2) {
      if (const auto version = R::integer(provider, key)) text = QString::number(*version);
    } else if (i == 6) {
      if (const auto medium = R::integer(provider, key)) {
        text = *medium == 0   ? kvp::tr("_HBCI_SETTINGS_MEDIUM_PINTAN")
               : *medium == 1 ? kvp::tr("_HBCI_SETTINGS_MEDIUM_CHIPCARD")
               : *medium == 2 ? kvp::tr("_HBCI_SETTINGS_MEDIUM_KEYFILE")
                              : QString();
        // An unknown method keeps its row, without a value.
        rows_[i]->setTitle(text);
        showRow(rows_[i]);
        continue;
      }
    } else {
      text = R::text(provider, key).value_or(QString());
    }
    setTitleRow(rows_[i], text);
  }
  layoutSubviews();
}

void KvDatabaseMergeQuestionOnlineProviderCell::cleanUpForReuse() {
  KvDatabaseMergeQuestionCell::cleanUpForReuse();
  titleLabel_->setText(QString());
  for (KvDescriptionTitleView* row : rows_) setTitleRow(row, QString());
}

// Walks the column once and returns its bottom edge; with place set it also gives the widgets
// their frames. For a title 24 high and a stamp 18 high the first row starts at 20 + 24 + 10 + 18
// + 5 + 20 = 97.
double KvDatabaseMergeQuestionOnlineProviderCell::layOut(bool place) const {
  auto* self = const_cast<KvDatabaseMergeQuestionOnlineProviderCell*>(this);
  const double W = bounds().width() - 40;
  const double th = titleLabel_->currentNeededSizeForWidth(W).height();
  if (place) titleLabel_->setFrame(QRectF(20, 20, W, th));
  double y = 20 + th + 10;
  if (isRowShown(typeView_)) {
    const QSizeF stamp = typeView_->neededTextSize();
    if (place)
      typeView_->setFrame(
          QRectF(std::ceil((W - stamp.width()) / 2) + 20, y, stamp.width(), stamp.height()));
    y += stamp.height() + 5;
  }
  y += 20;
  for (KvDescriptionTitleView* row : rows_) {
    if (!isRowShown(row)) continue;
    y += (place ? self->placeRow(row, 20, y, W) : rowHeight(row, W)) + 5;
  }
  return y;
}

std::optional<double> KvDatabaseMergeQuestionOnlineProviderCell::neededHeightForWidth(
    double x) const {
  // The sums mirror layOut; if they drift apart, the height reported here no longer matches the
  // content that layoutSubviews places.
  const double W = x - 40;
  double y = 20 + titleLabel_->currentNeededSizeForWidth(W).height() + 10;
  if (isRowShown(typeView_)) y += typeView_->neededTextSize().height() + 5;
  y += 20;
  for (KvDescriptionTitleView* row : rows_)
    if (isRowShown(row)) y += rowHeight(row, W) + 5;
  return y;
}

void KvDatabaseMergeQuestionOnlineProviderCell::layoutSubviews() {
  scrollView()->setFrame(bounds());
  const double y = layOut(true);
  scrollView()->setScrollableContentSize(QSizeF(bounds().width(), y));
  showHighlightLayerForObject(nullptr);
}
