/*
 * Turns a coded account into a column of rows and keeps the rows that have nothing to say out of
 * the layout. The constructor creates the rows once; setAccountObject then fills them, decides
 * which are shown and which one is outlined, and ends in layoutSubviews. A property table gives
 * each account field a fixed index and value kind, and a second table links property names to
 * labels. The height calculation and the layout walk the same rows with the same gaps, so a change
 * to one needs the same change in the other.
 */
#include "KvDatabaseMergeQuestionAccountCell.h"

#include <cmath>

#include "KvCCountryManager.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvMergeObjectReader.h"
#include "KvScrollView.h"
#include "Localization.h"
#include "SVGData.h"

namespace R = KvMergeObjectReader;

namespace {

enum Kind { Text, Boolean, Amount, Data, Integer };

struct AccountProperty {
  const char* key;
  Kind kind;
};

// The position in this table is the property's index, and setAccountObject reads by literal index,
// for instance 4 for the start amount and 9 to 16 for the first eight bank rows. Inserting or
// moving an entry means changing those numbers too.
constexpr AccountProperty kProperties[18] = {
    {"title", Text},
    {"image_name", Text},
    {"color", Data},
    {"color_marked", Boolean},
    {"start_amount", Amount},
    {"currency", Text},
    {"included_in_funds", Boolean},
    {"old_account", Boolean},
    {"comment", Text},
    {"holder_name", Text},
    {"account_id", Text},
    {"bank_id", Text},
    {"iban", Text},
    {"bic", Text},
    {"bank_name", Text},
    {"homepage", Text},
    {"city", Text},
    {"country_id", Integer},
};

// Property names and the settings (0–5) or bank-data (10–18) rows they name.
constexpr struct {
  const char* property;
  // Below 10 this is an index into settings_, from 10 on an index into bankData_ plus 10: "bic"
  // with 14 is bankData_[4].
  int row;
} kRowsByProperty[] = {
    {"currency", 0},     {"start_amount", 1}, {"included_in_funds", 2},
    {"old_account", 3},  {"comment", 4},      {"color_marked", 5},
    {"holder_name", 10}, {"account_id", 11},  {"bank_id", 12},
    {"iban", 13},        {"bic", 14},         {"bank_name", 15},
    {"homepage", 16},    {"city", 17},        {"country_id", 18},
};

QString yesNo(bool value) { return value ? kvp::tr("_YES") : kvp::tr("_NO"); }

}  // namespace

// Any style but 0 stops after the picture and the title, so the rule, the colour view, the heading
// and both label arrays stay null there. Methods must check the style before they touch them.
KvDatabaseMergeQuestionAccountCell::KvDatabaseMergeQuestionAccountCell(const QRectF& frame,
                                                                       int presentationStyle,
                                                                       QWidget* parent)
    : KvDatabaseMergeQuestionCell(frame, presentationStyle, parent) {
  KvScrollView* scroll = makeScrollView();
  imageView_ = makeRow<KvImageView>(QRectF(0, 0, 10, 10));
  titleLabel_ = presentationStyle == 0 ? labelWithCenterAlignmentAndBigSize(this)
                                       : labelWithCenterAlignmentAndMediumSize(this);
  adoptRow(titleLabel_);
  if (presentationStyle != 0) {
    scroll->setScrollEnabled(false);
    return;
  }
  borderView_ = makeRow<KvView>(QRectF(0, 0, 10, 10));
  borderView_->setBackgroundColor(KvColor::lightGrayColor());
  colorView_ = colorView(this);
  adoptRow(colorView_);
  for (KvLabel*& label : settings_) {
    label = labelWithCenterAlignmentAndMediumSize(this);
    adoptRow(label);
  }
  dataHeading_ = labelWithCenterAlignmentAndBigSize(this);
  dataHeading_->setText(kvp::tr("_ACC_SETTINGS_DATA"));
  adoptRow(dataHeading_);
  for (KvLabel*& label : bankData_) {
    label = labelWithLeftAlignmentAndMediumSize(this);
    adoptRow(label);
  }
}

// Looks up key and kind by index and asks the reader for that kind. An absent or unsuitable value
// comes back as an invalid QVariant, which lets callers tell a missing flag or amount from a
// stored false or zero.
QVariant KvDatabaseMergeQuestionAccountCell::propertyObjectForAccountObject(const QVariant& account,
                                                                            int index) {
  if (index < 0 || index > 17 || !R::dictionary(account)) return {};
  const QString key = QLatin1String(kProperties[index].key);
  switch (kProperties[index].kind) {
    case Text:
      if (const auto t = R::text(account, key)) return *t;
      return {};
    case Boolean:
      if (const auto b = R::boolean(account, key)) return *b;
      return {};
    case Amount:
      if (const auto a = R::decimal(account, key)) return QVariant::fromValue(*a);
      return {};
    case Data:
      if (const auto d = R::data(account, key)) return *d;
      return {};
    case Integer:
      if (const auto n = R::integer(account, key)) return *n;
      return {};
  }
  return {};
}

// Colour has a view of its own instead of a label, so setAccountObject picks that one itself.
// Names outside the table, such as "title", also give null and are then neither outlined nor left
// out.
KvLabel* KvDatabaseMergeQuestionAccountCell::labelForProperty(const QString& property) const {
  if (property == QLatin1String("color")) return nullptr;
  for (const auto& row : kRowsByProperty)
    if (property == QLatin1String(row.property))
      return row.row < 10 ? settings_[row.row] : bankData_[row.row - 10];
  return nullptr;
}

// Rows are not cleared first when the account is readable: each one is given new content and a new
// shown state below, so nothing from the previous account remains. Only an unreadable object goes
// through cleanUpForReuse.
void KvDatabaseMergeQuestionAccountCell::setAccountObject(
    const QVariant& account, const QString& property, const std::optional<QVariantMap>& userInfo,
    bool asContextCell) {
  setRepresentingObject(account);
  setIsContextCell(asContextCell);
  if (!R::dictionary(account)) {
    cleanUpForReuse();
    layoutSubviews();
    return;
  }
  auto value = [&account](int index) { return propertyObjectForAccountObject(account, index); };
  QString title = value(0).toString();
  if (title.isEmpty()) title = kvp::tr("_ACCOUNT_WITHOUT_TITLE");
  titleLabel_->setText(title);
  showRow(titleLabel_);

  // Picture: a built-in symbol ("#name"), the bank symbol, or the account's own picture.
  const QVariant imageName = value(1);
  // No image name gives the bank symbol, "#car" gives car.svg, and any other name takes the
  // picture from userInfo. If the chosen source yields nothing, the picture row is hidden.
  std::shared_ptr<SVGData> svg;
  QImage picture;
  if (!imageName.isValid()) {
    svg = KvDatabaseMergeQuestionCell::svgNamed(QStringLiteral("bank.svg"));
  } else if (imageName.toString().startsWith(QLatin1Char('#'))) {
    svg =
        KvDatabaseMergeQuestionCell::svgNamed(imageName.toString().mid(1) + QStringLiteral(".svg"));
  } else if (userInfo) {
    picture = R::image(QVariant(*userInfo), QStringLiteral("accountImage")).value_or(QImage());
  }
  if (svg) {
    // The colour is set on a copy so that the object handed out by svgNamed keeps its own.
    svg = svg->copyWithZone();
    svg->setMainColor(
        KvColor::colorWithName(QStringLiteral("kavaroOrganizerStdSymbolColor")).cgColor());
    imageView_->setSvgData(svg);
  } else {
    imageView_->setImage(picture);
  }
  setRowShown(imageView_, svg || !picture.isNull());
  // The embedded form ends here, because the rows used below were not created for it.
  if (presentationStyle() != 0) {
    layoutSubviews();
    return;
  }

  // With property "iban", a context cell hides bankData_[3] and outlines nothing, while an A or B
  // cell shows that row and registers it for the outline. A property without a row leaves both
  // pointers null, and no label equals a null hidden pointer.
  KvLabel* named = labelForProperty(property);
  QWidget* target = property == QLatin1String("color") ? static_cast<QWidget*>(colorView_) : named;
  QWidget* hidden = asContextCell ? target : nullptr;
  setObjectForBackgroundLayer(asContextCell ? nullptr : target);

  auto fill = [this, hidden](KvLabel* label, const QString& text) {
    label->setText(text);
    setRowShown(label, !text.isEmpty() && label != hidden);
  };
  const auto color = R::color(account, QStringLiteral("color"));
  colorView_->setBackgroundColor(color);
  setRowShown(colorView_, color.has_value() && colorView_ != hidden);
  const QString currencyCode = value(5).toString();
  QString currencyText;
  // A code the currency manager does not know leaves the text empty, so the row disappears instead
  // of showing a bare code. A known one reads like "€ (EUR)".
  if (!currencyCode.isEmpty())
    if (const auto currency = KvCCurrencyManager::sharedManager().currencyForIsoCode(currencyCode))
      currencyText = QStringLiteral("%1 (%2)").arg(currency->symbol(), currency->iso_code());
  fill(settings_[0], currencyText);
  const QVariant start = value(4);
  fill(settings_[1],
       start.isValid()
           ? QStringLiteral("%1   %2").arg(
                 kvp::tr("_ACC_SETTINGS_START_BALANCE"),
                 KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrency(
                     start.value<kvp::Decimal>(), nullptr))
           : QString());
  // A stored false still produces a row saying no; only a missing flag gives empty text and hides
  // it.
  auto flagText = [&value](int index, const char* key) {
    const QVariant flag = value(index);
    return flag.isValid() ? QStringLiteral("%1   %2").arg(kvp::tr(key), yesNo(flag.toBool()))
                          : QString();
  };
  fill(settings_[2], flagText(6, "_ACC_SETTINGS_INCLUDE_IN_FUNDS"));
  fill(settings_[3], flagText(7, "_ACC_SETTINGS_OLD_ACCOUNT"));
  fill(settings_[4], value(8).toString());
  fill(settings_[5], flagText(3, "_ACC_SETTINGS_COLOR_MARKED"));
  // Property indexes 9 to 16 match labels 0 to 7 in order, so IBAN, index 12, lands in
  // bankData_[3]. The country follows separately because its number must first be turned into a
  // name.
  for (int i = 0; i < 8; ++i) fill(bankData_[i], value(9 + i).toString());
  QString country;
  if (const QVariant code = value(17); code.isValid())
    if (const auto found = KvCCountryManager::sharedManager().countryForHBCICode(code.toLongLong()))
      country = found->name();
  fill(bankData_[8], country);
  // Must come after the bank rows are filled, since it reads their shown state. If the only bank
  // value is the one a context cell leaves out, the heading goes as well.
  bool anyBankData = false;
  for (KvLabel* label : bankData_) anyBankData = anyBankData || isRowShown(label);
  setRowShown(dataHeading_, anyBankData);
  showRow(borderView_);
  layoutSubviews();
}

void KvDatabaseMergeQuestionAccountCell::cleanUpForReuse() {
  KvDatabaseMergeQuestionCell::cleanUpForReuse();
  titleLabel_->setText(QString());
  imageView_->setImage(QImage());
  imageView_->setSvgData(nullptr);
  removeRow(imageView_);
  if (presentationStyle() != 0) return;
  for (KvLabel* label : settings_) {
    label->setText(QString());
    removeRow(label);
  }
  for (KvLabel* label : bankData_) {
    label->setText(QString());
    removeRow(label);
  }
  removeRow(dataHeading_);
  colorView_->setBackgroundColor(std::nullopt);
  removeRow(colorView_);
}

std::optional<double> KvDatabaseMergeQuestionAccountCell::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

// Adds up what layoutSubviews will use. The 94 is a 20 point margin, the 64 point picture and a 10
// point gap. At scale 2, with a 24 point title, one 18 point setting and no outline, the result is
// 94 + 24 + 10 + 0.5 + 5 + 18 + 5 = 156.5.
std::optional<double> KvDatabaseMergeQuestionAccountCell::neededHeightForWidth(double x) const {
  // Never less than the 20 point picture; the title loses 30 points of width to the picture and
  // the gap beside it.
  if (presentationStyle() != 0)
    return std::max(20.0, titleLabel_->currentNeededSizeForWidth(x - 30).height());
  const double W = x - 40;
  double h = 94 + titleLabel_->currentNeededSizeForWidth(W).height() + 10 + 1.0 / scale() + 5;
  if (objectForBackgroundLayer()) h += 5;
  for (KvLabel* label : settings_)
    if (isRowShown(label)) h += label->currentNeededSizeForWidth(W).height() + 5;
  if (isRowShown(colorView_)) h += 40;
  if (isRowShown(dataHeading_)) h += 10 + dataHeading_->currentNeededSizeForWidth(W).height() + 5;
  for (KvLabel* label : bankData_)
    if (isRowShown(label)) h += label->currentNeededSizeForWidth(W).height() + 5;
  return h;
}

void KvDatabaseMergeQuestionAccountCell::layoutSubviews() {
  const double width = bounds().width(), height = bounds().height();
  scrollView()->setFrame(bounds());
  if (presentationStyle() != 0) {
    const double h = titleLabel_->currentNeededSizeForWidth(width - 30).height();
    titleLabel_->setFrame(QRectF(30, 0, width - 30, h));
    imageView_->setFrame(QRectF(0, std::ceil((height - 20) / 2), 20, 20));
    scrollView()->setScrollableContentSize(bounds().size());
    return;
  }
  const double W = width - 40;
  // Centred and rounded up to a whole point: for width 340, W is 300 and the picture starts at 118
  // + 20 = 138.
  imageView_->setFrame(QRectF(std::ceil((W - 64) / 2) + 20, 20, 64, 64));
  double y = 94 + placeRow(titleLabel_, 20, 94, W) + 10;
  const double pixel = 1.0 / scale();
  borderView_->setFrame(QRectF(20, y, W, pixel));
  y += pixel + 5;
  // Extra room above the settings when a row is to be outlined; neededHeightForWidth adds the same
  // 5 points.
  if (objectForBackgroundLayer()) y += 5;
  for (KvLabel* label : settings_)
    if (isRowShown(label)) y += placeRow(label, 20, y, W) + 5;
  if (isRowShown(colorView_)) {
    colorView_->setFrame(QRectF(std::ceil((W - 40) / 2) + 20, y, 40, 40));
    y += 40;
  }
  if (isRowShown(dataHeading_)) y += 10 + placeRow(dataHeading_, 20, y + 10, W) + 5;
  for (KvLabel* label : bankData_)
    if (isRowShown(label)) y += placeRow(label, 20, y, W) + 5;
  scrollView()->setScrollableContentSize(QSizeF(width, y));
  // Done once the rows have their frames. A registered row that is hidden because its value is
  // missing gets no outline.
  showHighlightLayerForObject(isRowShown(objectForBackgroundLayer()) ? objectForBackgroundLayer()
                                                                     : nullptr);
}
