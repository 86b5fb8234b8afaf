/*
 * Shows a folder as a centred symbol and title above a thin rule, with its settings below. The
 * folder type decides which keys are read and whether currency and inclusion apply, so it has to
 * be set before setFolderObject. That method clears the setting rows, shows again those that have
 * a value, chooses the row to outline and lays out. The height calculation repeats the steps of
 * the layout and has to change along with it.
 */
#include "KvDatabaseMergeQuestionFolderCell.h"

#include <cmath>

#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvMergeObjectReader.h"
#include "KvScrollView.h"
#include "Localization.h"
#include "SVGData.h"

namespace R = KvMergeObjectReader;

KvDatabaseMergeQuestionFolderCell::KvDatabaseMergeQuestionFolderCell(const QRectF& frame,
                                                                     int presentationStyle,
                                                                     QWidget* parent)
    : KvDatabaseMergeQuestionCell(frame, presentationStyle, parent) {
  makeScrollView();
  imageView_ = makeRow<KvImageView>(QRectF(0, 0, 10, 10));
  titleLabel_ = labelWithCenterAlignmentAndBigSize(this);
  adoptRow(titleLabel_);
  borderView_ = makeRow<KvView>(QRectF(0, 0, 10, 10));
  borderView_->setBackgroundColor(KvColor::lightGrayColor());
  // Iterates over the addresses of the fields, so that each new label is stored in its member.
  for (KvLabel** label : {&currencyLabel_, &enabledLabel_, &colorMarkedLabel_}) {
    *label = labelWithCenterAlignmentAndMediumSize(this);
    adoptRow(*label);
  }
  colorView_ = colorView(this);
  adoptRow(colorView_);
}

// A changed type only triggers a new layout. Texts already filled in were read with the keys of
// the old type and stay until the next setFolderObject.
void KvDatabaseMergeQuestionFolderCell::setCellFolderType(quint64 type) {
  if (type == folderType_) return;
  folderType_ = type;
  layoutSubviews();
}

// Reads one property with the key that fits the current folder type. Type 0 uses "title" and
// "enabled", type 1 "name" and "included_in_funds"; from type 2 on, the name is read but indexes 3
// and 4 give null even if the folder holds such values. Null also stands for a missing value or an
// unknown index.
QVariant KvDatabaseMergeQuestionFolderCell::propertyObjectForFolderObject(const QVariant& folder,
                                                                          int index) const {
  if (!R::dictionary(folder)) return {};
  const bool accountFolder = folderType_ == 0, withFunds = folderType_ <= 1;
  switch (index) {
    case 0:
      if (const auto t =
              R::text(folder, accountFolder ? QStringLiteral("title") : QStringLiteral("name")))
        return *t;
      return {};
    case 1:
      // Returns the stored data as it is; the fill reads the colour through R::color instead.
      if (const auto d = R::data(folder, QStringLiteral("color"))) return *d;
      return {};
    case 2:
      if (const auto b = R::boolean(folder, QStringLiteral("color_marked"))) return *b;
      return {};
    case 3:
      if (!withFunds) return {};
      if (const auto b = R::boolean(folder, accountFolder ? QStringLiteral("enabled")
                                                          : QStringLiteral("included_in_funds")))
        return *b;
      return {};
    case 4:
      if (!withFunds) return {};
      if (const auto t = R::text(folder, QStringLiteral("currency"))) return *t;
      return {};
    default:
      return {};
  }
}

// Relies on cleanUpForReuse having removed the setting rows: the code below does not touch the
// currency and inclusion labels for types above 1, so without the clean-up they would keep showing
// the previous folder's values.
void KvDatabaseMergeQuestionFolderCell::setFolderObject(const QVariant& folder,
                                                        const QString& property,
                                                        const std::optional<QVariantMap>&,
                                                        bool asContextCell) {
  setRepresentingObject(folder);
  setIsContextCell(asContextCell);
  cleanUpForReuse();
  setRepresentingObject(folder);
  if (!R::dictionary(folder)) {
    layoutSubviews();
    return;
  }
  QString title = propertyObjectForFolderObject(folder, 0).toString();
  if (title.isEmpty()) title = kvp::tr("_FOLDER_WITHOUT_TITLE");
  titleLabel_->setText(title);
  showRow(titleLabel_);
  std::shared_ptr<SVGData> svg =
      KvDatabaseMergeQuestionCell::svgNamed(QStringLiteral("folder.svg"));
  if (svg) {
    // Coloured on a copy, which leaves the object returned by svgNamed unchanged.
    svg = svg->copyWithZone();
    svg->setMainColor(
        KvColor::colorWithName(QStringLiteral("kavaroOrganizerFolderColor")).cgColor());
    svg->setBorderColor(
        KvColor::colorWithName(QStringLiteral("kavaroOrganizerFolderBorderColor")).cgColor());
  }
  imageView_->setSvgData(svg);
  showRow(imageView_);
  showRow(borderView_);
  // A context cell keeps the setting rows hidden, whatever values the folder has, and gets no
  // outline.
  const bool allowed = !asContextCell;
  const auto color = R::color(folder, QStringLiteral("color"));
  colorView_->setBackgroundColor(color);
  setRowShown(colorView_, allowed && color.has_value());
  auto yesNo = [](bool value) { return value ? kvp::tr("_YES") : kvp::tr("_NO"); };
  const QVariant marked = propertyObjectForFolderObject(folder, 2);
  // A stored false is still a valid value and shows as "No"; only a missing one hides the row.
  // Both arguments go into one arg call, so a percent sign in the translated label is not taken
  // for a placeholder.
  colorMarkedLabel_->setText(
      marked.isValid()
          ? QStringLiteral("%1:   %2")
                .arg(kvp::tr("_ACC_FOLDER_SETTINGS_COLOR_MARKED"), yesNo(marked.toBool()))
          : QString());
  setRowShown(colorMarkedLabel_, allowed && marked.isValid());
  if (folderType_ <= 1) {
    // An empty code, or one the currency manager does not know, leaves the text empty and the row
    // hidden. A currency with symbol € and code EUR gives "€ (EUR)".
    const QString code = propertyObjectForFolderObject(folder, 4).toString();
    QString currencyText;
    if (!code.isEmpty())
      if (const auto currency = KvCCurrencyManager::sharedManager().currencyForIsoCode(code))
        currencyText = QStringLiteral("%1 (%2)").arg(currency->symbol(), currency->iso_code());
    currencyLabel_->setText(currencyText);
    setRowShown(currencyLabel_, allowed && !currencyText.isEmpty());
    const QVariant enabled = propertyObjectForFolderObject(folder, 3);
    enabledLabel_->setText(enabled.isValid() ? QStringLiteral("%1:   %2")
                                                   .arg(kvp::tr("_ACC_SETTINGS_INCLUDE_IN_FUNDS"),
                                                        yesNo(enabled.toBool()))
                                             : QString());
    setRowShown(enabledLabel_, allowed && enabled.isValid());
  }
  QWidget* target = nullptr;
  if (allowed) {
    if (property == QLatin1String("color"))
      target = titleLabel_;
    else if (property == QLatin1String("color_marked"))
      target = colorMarkedLabel_;
    else if (property == QLatin1String("currency"))
      target = currencyLabel_;
    else if (property == QLatin1String("enabled") || property == QLatin1String("included_in_funds"))
      target = enabledLabel_;
  }
  setObjectForBackgroundLayer(target);
  layoutSubviews();
}

// Empties and removes the title and setting rows, so a fill only has to show what the new folder
// has.
void KvDatabaseMergeQuestionFolderCell::cleanUpForReuse() {
  KvDatabaseMergeQuestionCell::cleanUpForReuse();
  for (KvLabel* label : {titleLabel_, currencyLabel_, enabledLabel_, colorMarkedLabel_}) {
    label->setText(QString());
    removeRow(label);
  }
  colorView_->setBackgroundColor(std::nullopt);
  removeRow(colorView_);
}

// The 89 is the top margin of 20, the symbol's 64 and a gap of 5. With a title 24 high, a scale of
// 2 and no settings, the result is 89 + 24 + 10 + 0.5 + 5 = 128.5.
std::optional<double> KvDatabaseMergeQuestionFolderCell::neededHeightForWidth(double x) const {
  const double W = x - 40;
  double h = (isRowShown(imageView_) ? 89 : 20) +
             titleLabel_->currentNeededSizeForWidth(W).height() + 10 + 1.0 / scale() + 5;
  for (KvLabel* label : {currencyLabel_, enabledLabel_, colorMarkedLabel_})
    if (isRowShown(label)) h += label->currentNeededSizeForWidth(W).height() + 10;
  if (isRowShown(colorView_)) h += 40;
  return h;
}

void KvDatabaseMergeQuestionFolderCell::layoutSubviews() {
  const double width = bounds().width();
  const double W = width - 40;
  scrollView()->setFrame(bounds());
  double y = 20;
  if (isRowShown(imageView_)) {
    // Centred between the margins and rounded up to a whole coordinate: at a width of 301, W is
    // 261 and x is 99 + 20 = 119.
    imageView_->setFrame(QRectF(std::ceil((W - 64) / 2) + 20, 20, 64, 64));
    y = 89;
  }
  if (isRowShown(titleLabel_)) y += placeRow(titleLabel_, 20, y, W) + 10;
  // One device pixel, so 0.5 at a ratio of 2. The lower limit of 1 for the ratio keeps the rule
  // from growing thicker than 1.
  const double pixel = 1.0 / std::max(1.0, devicePixelRatioF());
  borderView_->setFrame(QRectF(20, y, W, pixel));
  y += pixel + 5;
  for (KvLabel* label : {currencyLabel_, enabledLabel_, colorMarkedLabel_})
    if (isRowShown(label)) y += placeRow(label, 20, y, W) + 10;
  if (isRowShown(colorView_)) {
    colorView_->setFrame(QRectF(std::ceil((W - 40) / 2) + 20, y, 40, 40));
    y += 40;
  }
  scrollView()->setScrollableContentSize(QSizeF(width, y));
  // A row chosen for the outline may be hidden because the folder has no such value; then no
  // outline is drawn.
  showHighlightLayerForObject(isRowShown(objectForBackgroundLayer()) ? objectForBackgroundLayer()
                                                                     : nullptr);
}
