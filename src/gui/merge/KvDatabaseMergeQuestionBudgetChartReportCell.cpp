/*
 * Shows a budget, chart or report through one common set of rows, hiding those the object has no
 * value for. setAnalyserObject clears the cell, takes the kind from the object's class name, and
 * then switches rows on one by one as it finds values. Most values come from the object itself,
 * but the account, contact and category names come from userInfo. layoutSubviews stacks the shown
 * rows, and neededHeightForWidth repeats its sums, so the two must be changed together.
 */
#include "KvDatabaseMergeQuestionBudgetChartReportCell.h"

#include <cmath>

#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvDescriptionTitleView.h"
#include "KvHelper.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvMergeObjectReader.h"
#include "KvScrollView.h"
#include "Localization.h"
#include "SVGData.h"

namespace R = KvMergeObjectReader;

namespace {

struct TypeRow {
  const char* text;
  const char* icon;
};
// The position is the stored chart_type, so 2 means bars. setAnalyserObject holds the lengths of
// this table and the next as the literals 4 and 7, which have to grow with them.
constexpr TypeRow kChartTypes[] = {{"_CHART_CHART_TYPE_STEPS", "step_chart.svg"},
                                   {"_CHART_CHART_TYPE_LINES", "line_chart.svg"},
                                   {"_CHART_CHART_TYPE_BARS", "bar_chart.svg"},
                                   {"_CHART_CHART_TYPE_PIE", "pie_chart.svg"}};
// Indexed by the stored report_type: 3 is profit, 6 is accounts.
constexpr TypeRow kReportTypes[] = {
    {"_REPORT_TYPE_EXPENSES", "expenses_report.svg"},
    {"_REPORT_TYPE_INCOME", "income_report.svg"},
    {"_REPORT_TYPE_INCOME_AND_EXPENSES", "income_and_expenses_report.svg"},
    {"_REPORT_TYPE_PROFIT", "profit_report.svg"},
    {"_REPORT_TYPE_LOSS", "loss_report.svg"},
    {"_REPORT_TYPE_PROFIT_AND_LOSS", "profit_and_loss_report.svg"},
    {"_REPORT_TYPE_ACCOUNTS", "accounts_report.svg"}};

QString yesNo(bool value) { return value ? kvp::tr("_YES") : kvp::tr("_NO"); }

}  // namespace

// Creates the full set of rows whatever the presentation style, so the other methods need no null
// checks. The rule is shown here once, and no method of this class hides it.
KvDatabaseMergeQuestionBudgetChartReportCell::KvDatabaseMergeQuestionBudgetChartReportCell(
    const QRectF& frame, int presentationStyle, QWidget* parent)
    : KvDatabaseMergeQuestionCell(frame, presentationStyle, parent) {
  makeScrollView();
  imageView_ = makeRow<KvImageView>(QRectF(0, 0, 10, 10));
  titleLabel_ = labelWithCenterAlignmentAndBigSize(this);
  adoptRow(titleLabel_);
  borderView_ = makeRow<KvView>(QRectF(0, 0, 10, 10));
  borderView_->setBackgroundColor(KvColor::lightGrayColor());
  showRow(borderView_);
  // The order fixes the meaning of rows_: setAnalyserObject addresses the rows by number, for
  // example 5 for transfers and 11 for colour marking.
  const char* captions[12] = {"_CHART_CHART_TYPE",
                              "_CURRENCY",
                              "_REPORT_PERIOD_NAME",
                              "_AUTO_UPDATE_TIME_PERIOD_TITLE",
                              "_ACCOUNTS",
                              "_TRANSFERS_LABEL",
                              "_CONTACTS",
                              "_CATEGORIES",
                              "_ANALYSER_USE_POSITIVE_TAGS",
                              "_ANALYSER_USE_NEGATIVE_TAGS",
                              "_ANALYSER_USE_AND_TAGS",
                              "_FLAG_COLOR_FLAG_MENU_TITLE"};
  for (int i = 0; i < 12; ++i) rows_[i] = makeTitleRow(captions[i], 2, 1);
  // Takes the colons out of the captions of the two tag rows, positive and negative.
  for (int i : {8, 9}) rows_[i]->setDescription(rows_[i]->description().remove(QLatin1Char(':')));
  colorLabel_ = labelWithLeftAlignmentAndMediumSize(this);
  colorLabel_->setText(kvp::tr("_COLOR"));
  adoptRow(colorLabel_);
  colorView_ = colorView(this);
  adoptRow(colorView_);
}

// Changes only the caption of the first row; what the cell displays depends on the object's class
// name. Type 1 leaves the caption alone, as a budget has no type text to show under it.
void KvDatabaseMergeQuestionBudgetChartReportCell::setCellType(quint64 type) {
  if (type == cellType_) return;
  cellType_ = type;
  if (type == 2) rows_[0]->setDescription(kvp::tr("_CHART_CHART_TYPE"));
  if (type == 3) rows_[0]->setDescription(kvp::tr("_REPORT_TYPE"));
}

void KvDatabaseMergeQuestionBudgetChartReportCell::setAnalyserObject(
    const QVariant& object, const QString&, const std::optional<QVariantMap>& userInfo,
    bool asContextCell) {
  // Clearing comes first because many rows below are touched only when a value exists. Without it,
  // a report with no period would keep the dates of the object shown before.
  cleanUpForReuse();
  setRepresentingObject(object);
  setIsContextCell(asContextCell);
  if (!R::dictionary(object)) {
    layoutSubviews();
    return;
  }
  const QString className = R::objectClass(object);
  // An object of another class gets kind 0: no substitute title, icon or type text, though the
  // remaining rows are still filled from whatever values it has.
  const int kind = className == QLatin1String("KvCDBudget")   ? 1
                   : className == QLatin1String("KvCDChart")  ? 2
                   : className == QLatin1String("KvCDReport") ? 3
                                                              : 0;
  QString title = R::text(object, QStringLiteral("name")).value_or(QString());
  if (title.isEmpty() && kind == 1) title = kvp::tr("_BUDGET_WITHOUT_NAME");
  if (title.isEmpty() && kind == 2) title = kvp::tr("_CHART_WITHOUT_NAME");
  if (title.isEmpty() && kind == 3) title = kvp::tr("_REPORT_WITHOUT_NAME");
  titleLabel_->setText(title);
  setRowShown(titleLabel_, !title.isEmpty());

  QString icon, typeText;
  if (kind == 1) {
    icon = QStringLiteral("budget.svg");
  } else if (kind == 2 || kind == 3) {
    const auto type = R::integer(
        object, kind == 2 ? QStringLiteral("chart_type") : QStringLiteral("report_type"));
    const TypeRow* table = kind == 2 ? kChartTypes : kReportTypes;
    const qint64 count = kind == 2 ? 4 : 7;
    // The range check guards the table access. A missing or unknown type leaves icon and text
    // empty, so the picture is hidden and the type row receives an empty text, just as when it is
    // cleared.
    if (type && *type >= 0 && *type < count) {
      icon = QLatin1String(table[*type].icon);
      typeText =
          kind == 2 ? kvp::tr(table[*type].text) : kvp::tr(table[*type].text, "KvCCategories");
    }
  }
  std::shared_ptr<SVGData> svg =
      icon.isEmpty() ? nullptr : KvDatabaseMergeQuestionCell::svgNamed(icon);
  if (svg) {
    // Recolours a copy, leaving the object returned by svgNamed as it was.
    svg = svg->copyWithZone();
    svg->setMainColor(
        KvColor::colorWithName(QStringLiteral("kavaroOrganizerStdSymbolColor")).cgColor());
    svg->setBorderColor(KvColor::clearColor().cgColor());
  }
  imageView_->setSvgData(svg);
  setRowShown(imageView_, svg != nullptr);
  setTitleRow(rows_[0], typeText);
  const QString code = R::text(object, QStringLiteral("currency")).value_or(QString());
  if (!code.isEmpty())
    if (const auto currency = KvCCurrencyManager::sharedManager().currencyForIsoCode(code))
      setTitleRow(rows_[1],
                  QStringLiteral("%1 (%2)").arg(currency->symbol(), currency->iso_code()));
  const auto start = R::date(object, QStringLiteral("start_date"));
  const auto end = R::date(object, QStringLiteral("end_date"));
  // A period needs both ends; with only one date the row stays cleared.
  if (start && end)
    setTitleRow(rows_[2], KvHelper::helper()->periodDescriptionForDate1Date2(*start, *end));
  if (const auto automatic = R::boolean(object, QStringLiteral("auto_time_period")))
    setTitleRow(rows_[3], yesNo(*automatic));
  const QVariant info = userInfo ? QVariant(*userInfo) : QVariant();
  // Without userInfo, or without a list under the key, the reader's result falls back to an empty
  // list and the row stays hidden. These rows take a list of titles, so they bypass setTitleRow.
  auto names = [this, &info](int row, const char* key) {
    const QStringList list = R::texts(info, QLatin1String(key)).value_or(QStringList());
    if (list.isEmpty()) return;
    rows_[row]->setTitles(list);
    showRow(rows_[row]);
  };
  names(4, "AccountNameStrings");
  names(6, "ContactNameStrings");
  names(7, "CategoryNameStrings");
  // Only a missing option leaves the row out: 1 and 2 have texts of their own, and any other
  // number, 0 included, reads as transfers being included.
  if (const auto option = R::integer(object, QStringLiteral("transfer_entry_option")))
    setTitleRow(rows_[5], *option == 1 ? kvp::tr("_TRANSFER_OPTION_IGNORE")
                          : *option == 2
                              ? kvp::tr("_TRANSFER_OPTION_IGNORE_BETWEEN_ACTIVE_ACCOUNTS")
                              : kvp::tr("_TRANSFER_OPTION_INCLUDE"));
  // Tag settings count only when "use_tags" has a value at all.
  if (R::dictionary(object)->contains(QStringLiteral("use_tags"))) {
    setTitleRow(rows_[8], R::text(object, QStringLiteral("tags")).value_or(QString()));
    setTitleRow(rows_[9], R::text(object, QStringLiteral("tags_negative")).value_or(QString()));
    if (const auto andTags = R::boolean(object, QStringLiteral("use_AND_tags")))
      setTitleRow(rows_[10], yesNo(*andTags));
  }
  if (const auto marked = R::boolean(object, QStringLiteral("color_marked")))
    setTitleRow(rows_[11], yesNo(*marked));
  // The caption and the colour square are shown or hidden together, both depending on whether a
  // colour could be read.
  const auto color = R::color(object, QStringLiteral("color"));
  colorView_->setBackgroundColor(color);
  setRowShown(colorLabel_, color.has_value());
  setRowShown(colorView_, color.has_value());
  layoutSubviews();
}

// The colour caption keeps its text, which the constructor sets once and nothing here sets again;
// the other rows lose their content as well as their place in the layout.
void KvDatabaseMergeQuestionBudgetChartReportCell::cleanUpForReuse() {
  KvDatabaseMergeQuestionCell::cleanUpForReuse();
  titleLabel_->setText(QString());
  removeRow(titleLabel_);
  imageView_->setSvgData(nullptr);
  removeRow(imageView_);
  for (KvDescriptionTitleView* row : rows_) setTitleRow(row, QString());
  colorView_->setBackgroundColor(std::nullopt);
  removeRow(colorView_);
  removeRow(colorLabel_);
}

// Starts at 94 below a picture (20 margin, 64 picture, 10 gap) or at 20 without one. At scale 2,
// with a picture, a 24 point title and two 20 point rows, the height is 94 + 29 + 10.5 + 50 =
// 183.5.
std::optional<double> KvDatabaseMergeQuestionBudgetChartReportCell::neededHeightForWidth(
    double x) const {
  const double w = x - 40;
  double h = isRowShown(imageView_) ? 94 : 20;
  if (isRowShown(titleLabel_)) h += rowHeight(titleLabel_, w) + 5;
  h += 1.0 / scale() + 10;
  for (KvDescriptionTitleView* row : rows_)
    if (isRowShown(row)) h += rowHeight(row, w) + 5;
  if (isRowShown(colorLabel_)) h += rowHeight(colorLabel_, w) + 5;
  if (isRowShown(colorView_)) h += 40;
  return h;
}

void KvDatabaseMergeQuestionBudgetChartReportCell::layoutSubviews() {
  const double W = bounds().width();
  const double w = W - 40;
  scrollView()->setFrame(bounds());
  double y = 20;
  if (isRowShown(imageView_)) {
    // Centres the 64 point picture between the 20 point margins, rounded up to a whole point.
    imageView_->setFrame(QRectF(20 + std::ceil((w - 64) / 2), 20, 64, 64));
    y = 94;
  }
  if (isRowShown(titleLabel_)) y += placeRow(titleLabel_, 20, y, w) + 5;
  const double pixel = 1.0 / scale();
  borderView_->setFrame(QRectF(20, y, w, pixel));
  y += pixel + 10;
  for (KvDescriptionTitleView* row : rows_)
    if (isRowShown(row)) y += placeRow(row, 20, y, w) + 5;
  if (isRowShown(colorLabel_)) y += placeRow(colorLabel_, 20, y, w) + 5;
  if (isRowShown(colorView_)) {
    // Right-aligned with the rows, below the caption: at width 340, w is 300 and the square runs
    // from 280 to 320, where the rows end too.
    colorView_->setFrame(QRectF(w - 20, y, 40, 40));
    y += 40;
  }
  scrollView()->setScrollableContentSize(QSizeF(w, y));
  // Passing null means no row is outlined, whichever property the question is about.
  showHighlightLayerForObject(nullptr);
}
