// The budget pane's charts and header: what each chart shows and what the header says.

#include <algorithm>

#include "BRChartDataSource.h"
#include "FontTable.h"
#include "KvBudgetGuiCtrl.h"
#include "KvCCurrencyManager.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCNumberFormatter.h"
#include "KvChartView.h"
#include "KvFunctionBarButton.h"
#include "KvHelper.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvTimeGuiCtrl.h"
#include "Localization.h"
#include "SVGData.h"

namespace {

constexpr int32_t kFilledBarChart = 5;
constexpr int32_t kFloatValues = 0;
constexpr double kMaxRowLabelWidth = 150;

QString text(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }

// A null pointer, a deleted object and one that no longer belongs to a context all count as gone.
// The check reads the object itself, so the pointer must still be valid when it is passed in.
bool isLive(const kvp::ManagedObject* object) {
  return object && !object->isDeleted() && object->managedObjectContext();
}

// The amount is optional so that a caller can pass on "no figure", as the header does for a NaN
// remaining amount; the currency manager decides how that is written.
QString amountText(const std::optional<kvp::Decimal>& amount, const QString& currency) {
  return KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(amount,
                                                                                     currency);
}

// The amount written with the currency's symbol (the code where the registry has none).
QString amountWithSymbol(const kvp::Decimal& amount, const QString& currency) {
  // The shared pointer is held in a local until the text is built, because the formatting call
  // below takes only the raw pointer.
  const std::shared_ptr<KvCCurrency> known =
      KvCCurrencyManager::sharedManager().currencyForIsoCode(currency);
  return known ? KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrency(
                     amount, known.get())
               : amountText(amount, currency);
}

// An unexpected type still gets a key, so the amount chart's row label can be built for every
// value.
const char* typeNameKey(qint64 type) {
  switch (type) {
    case 0:
      return "_BUDGET_TYPE_EXPENSES";
    case 1:
      return "_BUDGET_TYPE_LOSS";
    case 2:
      return "_BUDGET_TYPE_INCOME";
    case 3:
      return "_BUDGET_TYPE_PROFIT";
    default:
      return "_UNKNOWN";
  }
}

// Unlike typeNameKey this returns null for an unexpected type, so test the result before handing
// it to text().
const char* typeDescriptionKey(qint64 type) {
  switch (type) {
    case 0:
      return "_BUDGET_TYPE_EXPENSES_DESC";
    case 1:
      return "_BUDGET_TYPE_LOSS_DESC";
    case 2:
      return "_BUDGET_TYPE_INCOME_DESC";
    case 3:
      return "_BUDGET_TYPE_PROFIT_DESC";
    default:
      return nullptr;
  }
}

// Titles and labels in the theme's text colours, so they read on the pane's background.
void applyThemeColors(BRChartDataSource& source) {
  source.setTitleColorCG(KvColor::kavaroMainFontColor().systemColor());
  source.setSubtitleColorCG(KvColor::kavaroMainFontColor().systemColor());
  // The legend's names and amounts: the chart's dark grey vanished on the dark theme.
  source.setGridColorCG(KvColor::kavaroMainFontColor().colorWithNewAlpha(0.75).systemColor());
}

// One bar per category (or contact) with the budget amount as target, largest sum first.
std::shared_ptr<BRChartDataSource> breakdownChart(KvCDBudget& budget, bool categories,
                                                  const QString& title,
                                                  const std::optional<QFont>& titleFont,
                                                  const QFont& subtitleFont) {
  const std::optional<KvMapTable<kvp::Decimal>>& map =
      categories ? budget.cachedCategoryMapTable : budget.cachedContactMapTable;
  const std::optional<QList<KvMapTable<kvp::Decimal>::Key>> keys =
      map ? map->allKeysAsValues() : std::nullopt;
  // Without a cached table, or with an empty one, there is nothing to break down. The null result
  // makes updateDatasourcesFromBudget fall back to the amount chart.
  if (!keys || keys->isEmpty()) return nullptr;
  std::vector<std::pair<KvMapTable<kvp::Decimal>::Key, kvp::Decimal>> rows;
  for (KvMapTable<kvp::Decimal>::Key key : *keys)
    rows.emplace_back(key, map->objectForKey(key).value_or(kvp::Decimal::zero()));
  // For type 0 the ascending order puts the most negative sum first, so -300 comes before -50;
  // otherwise the order is descending and 300 comes before 50. The stable sort leaves equal sums
  // in the order the table listed their keys.
  const bool expenses = budget.budget_type() == 0;
  std::stable_sort(rows.begin(), rows.end(), [expenses](const auto& a, const auto& b) {
    return expenses ? a.second < b.second : a.second > b.second;
  });
  // The source gets one row per sorted entry and a single column, which is why the loop below
  // writes to row i and column 0.
  auto source = std::make_shared<BRChartDataSource>(uint64_t(rows.size()), 1, kFloatValues);
  applyThemeColors(*source);
  source->setChartTitle(title);
  if (titleFont) source->setChartTitleFont(*titleFont);
  source->setMaxRowLabelLines(1);
  source->setMaxRowLabelWidth(kMaxRowLabelWidth);
  source->setTargetValue(budget.budget_amount().toDouble());
  const QString currency = budget.currency();
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& [key, sum] = rows[i];
    QString label;
    QColor color;
    // This key marks the sum of entries that have no category or contact. It must be tested before
    // the branches below, which treat the key as a pointer to a managed object.
    if (key == KvCDBudget::nullObjectKey()) {
      color = QColor::fromRgbF(0, 0, 0, 0.3f);
      label = text(categories ? "_TRANSACTIONS_WITHOUT_ASSIGNED_CATEGORIES"
                              : "_TRANSACTIONS_WITHOUT_ASSIGNED_CONTACTS");
    } else if (categories) {
      // The key is turned back into a managed object pointer, and the dynamic cast then checks its
      // class. An object of another class gives null and ends up with the placeholder title and
      // black instead of failing.
      auto* category = dynamic_cast<KvCDCategory*>(
          const_cast<kvp::ManagedObject*>(static_cast<const kvp::ManagedObject*>(key)));
      const QString name = category ? category->name() : QString();
      label = name.isEmpty() ? text("_CATEGORY_WITHOUT_TITLE") : name;
      const std::optional<KvColor> own = category ? category->colorObject() : std::nullopt;
      color = own ? own->systemColor() : QColor(Qt::black);
    } else {
      auto* contact = dynamic_cast<KvCDContact*>(
          const_cast<kvp::ManagedObject*>(static_cast<const kvp::ManagedObject*>(key)));
      const QString name = contact ? contact->representation_name_with_other_names() : QString();
      label = name.isEmpty() ? text("_CONTACT_WITHOUT_NAME") : name;
      const std::optional<KvColor> own = contact ? contact->colorObject() : std::nullopt;
      color = own ? own->systemColor() : QColor(Qt::black);
    }
    // A float cannot hold every amount exactly, so the decimal is stored beside it. Both keep
    // their sign while the label drops it through abs(): a sum of -42.5 is labelled as 42.5 with
    // the currency.
    source->setFloatValueForRowColumn(float(sum.toDouble()), i, 0);
    source->setExactValueForRowColumn(sum, i, 0);
    source->setColorCGForRow(color, i);
    source->setRowLabelStringAtIndex(
        QStringLiteral("%1\n%2").arg(label, amountWithSymbol(sum.abs(), currency)), i);
  }
  source->setChartSubtitle(text(categories ? "_CATEGORIES" : "_CONTACTS"));
  source->setChartSubtitleFont(subtitleFont);
  return source;
}

// The part of the amount used so far as one bar against the amount.
std::shared_ptr<BRChartDataSource> amountChart(KvCDBudget& budget, const QString& title,
                                               const std::optional<QFont>& titleFont) {
  auto source = std::make_shared<BRChartDataSource>(1, 1, kFloatValues);
  applyThemeColors(*source);
  source->setChartTitle(title);
  if (titleFont) source->setChartTitleFont(*titleFont);
  source->setTargetValue(budget.budget_amount().toDouble());
  source->setMaxRowLabelLines(1);
  source->setMaxRowLabelWidth(kMaxRowLabelWidth);
  // The used part is derived, not stored: an amount of 500 with 120 remaining gives 380, and a
  // remaining amount of -50 gives 550, beyond the target. A NaN remaining amount has no usable
  // figure, so the bar stands at zero.
  const kvp::Decimal remaining = budget.budget_remaining_amount();
  const kvp::Decimal used = remaining.isNaN()
                                ? kvp::Decimal::zero()
                                : budget.budget_amount().subtracting(
                                      remaining, KvCNumberFormatter::standardKavaroNumberHandler());
  source->setFloatValueForRowColumn(float(used.toDouble()), 0, 0);
  source->setExactValueForRowColumn(used, 0, 0);
  source->setRowLabelsFont(kvp::FontTable::systemFont(12));
  // Types 0 and 1 share the negative colour, 2 and 3 the positive one; an unexpected type is drawn
  // neutral.
  const qint64 type = budget.budget_type();
  const KvColor color = type == 0 || type == 1   ? KvColor::kavaroNegativeColor()
                        : type == 2 || type == 3 ? KvColor::kavaroPositiveColor()
                                                 : KvColor::kavaroNeutralColor();
  source->setColorCGForRow(color.systemColor(), 0);
  source->setRowLabelStringAtIndex(
      QStringLiteral("%1\n%2").arg(text(typeNameKey(type)),
                                   amountWithSymbol(used, budget.currency())),
      0);
  return source;
}

}  // namespace

// Rebuilds the list of chart sources from the live budgets, in their current order. The pane's own
// chart views are fed only for a single budget without a folder; otherwise the sources are just
// collected. The views let go of their old sources first, so none holds on to one from the
// previous round.
void KvBudgetGuiCtrl::updateDatasourcesFromBudget() {
  for (KvChartView* chart : chartViews_) chart->setDataSource(nullptr);
  chartDataSources_.clear();
  // Titles are needed where charts of different budgets can stand together: a folder gets them
  // even with one budget, while a single budget without a folder already has its name in the
  // header.
  const bool titled = currentBudgetList_ || currentBudgets_.size() >= 2;
  const std::optional<QFont> titleFont =
      titled ? std::optional<QFont>(
                   kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Medium"), 14))
             : std::nullopt;
  const QFont subtitleFont =
      kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"), 12);
  // Counts the chart views that received a source in this round; the trimming after the loop
  // depends on it.
  size_t fedViews = 0;
  bool changedViews = false;
  for (KvCDBudget* budget : currentBudgets_) {
    if (!isLive(budget)) continue;
    QString title;
    if (titled) {
      title = budget->name();
      if (title.isEmpty()) title = text("_BUDGET_WITHOUT_NAME");
    }
    std::vector<std::shared_ptr<BRChartDataSource>> charts;
    const qint64 type = budget->budget_type();
    // Only types 0 and 2 can be split by category or contact. With both options on and both tables
    // filled, one budget yields two charts, categories first.
    if (type == 0 || type == 2) {
      if (budget->use_categories())
        if (auto chart = breakdownChart(*budget, true, title, titleFont, subtitleFont))
          charts.push_back(chart);
      if (budget->use_contacts())
        if (auto chart = breakdownChart(*budget, false, title, titleFont, subtitleFont))
          charts.push_back(chart);
    }
    // Guarantees at least one source per live budget: types 1 and 3, switched-off options and
    // empty tables all end up here.
    if (charts.empty()) charts.push_back(amountChart(*budget, title, titleFont));
    for (size_t i = 0; i < charts.size(); ++i) {
      chartDataSources_.push_back(charts[i]);
      // The source has already been stored, so the list is complete even while the views are
      // unloaded or when several budgets are current.
      if (titled || !contentView_) continue;
      // One budget: the first chart above, a contact breakdown after categories below it.
      if (i >= chartViews_.size()) {
        chartViews_.push_back(newChartView());
        changedViews = true;
      }
      chartViews_[i]->setDataSource(charts[i]);
      fedViews = std::max(fedViews, i + 1);
    }
  }
  // Surplus views go from the back, but one is kept: after a change from two charts to one, the
  // second view is deleted. With a folder or several budgets nothing was fed, so a single view
  // remains and is hidden below. If no view exists, the loop does not run.
  while (chartViews_.size() > std::max<size_t>(fedViews, 1)) {
    delete chartViews_.back();
    chartViews_.pop_back();
    changedViews = true;
  }
  // A chart view left without data keeps its last drawing: the empty area shows nothing.
  for (KvChartView* chart : chartViews_)
    chart->setHidden(currentBudgetList_ != nullptr || !chart->dataSource());
  // A new layout is needed only when views were added or removed; feeding an existing view leaves
  // the arrangement as it was.
  if (changedViews) layoutContentView();
}

// Fills the header for one of three cases: a folder, exactly one budget, or anything else. Each
// case sets both the texts and the visibility of views and buttons, so nothing carries over from
// the case shown before, and the layout runs last on the final state.
void KvBudgetGuiCtrl::updateFromBudgetProperties() {
  // A folder that is gone must not be asked for its name, so the header stays unchanged.
  if (currentBudgetList_ && !isLive(currentBudgetList_)) return;
  // The labels and the status view are null while the pane is unloaded, and everything below uses
  // them without further checks.
  if (!contentView_) return;
  const std::vector<QWidget*> budgetOnly = {periodLabel_, statusView_, budgetDescriptionLabel_};
  if (currentBudgetList_) {
    const QString name = currentBudgetList_->name();
    titleLabel_->setText(name.isEmpty() ? text("_FOLDER_WITHOUT_TITLE") : name);
    for (QWidget* view : budgetOnly) view->hide();
    setFilterButtonsHidden(true);
  } else if (currentBudgets_.size() == 1) {
    KvCDBudget* budget = currentBudgets_.first();
    const QString name = budget->name();
    titleLabel_->setText(name.isEmpty() ? text("_BUDGET_WITHOUT_NAME") : name);
    // A budget without a stored status is treated as 3, which matches none of the statuses tested
    // below and so shows grey.
    const QVariant stored = budget->budget_status();
    const qint64 status = stored.isValid() ? stored.toLongLong() : 3;
    const QDateTime start = budget->start_date(), end = budget->end_date();
    // One valid date is enough for a period description; the question mark appears only when both
    // are missing.
    periodLabel_->setText(start.isValid() || end.isValid()
                              ? KvHelper::helper()->periodDescriptionForDate1Date2(start, end)
                              : QStringLiteral("?"));
    const KvColor color = status == 2   ? KvColor::kavaroNegativeColor()
                          : status == 1 ? KvColor::kavaroWarningColor()
                          : status == 0 ? KvColor::kavaroPositiveColor()
                                        : KvColor::grayColor();
    // The drawing is recoloured in place and then set again on the view; a view without a drawing
    // is skipped.
    if (std::shared_ptr<SVGData> svg = statusView_->svgData()) {
      svg->setMainColor(color.systemColor());
      svg->setBorderColor(color.shadow2WithLevel(0.2).systemColor());
      statusView_->setSvgData(svg);
    }
    statusView_->update();
    QString description;
    const qint64 type = budget->budget_type();
    const QString currency = budget->currency();
    // While the computation runs, the figures would be provisional, so one sentence replaces the
    // whole description, including the note on missing rates.
    if (budget->budgetAnalyseStillInProgress()) {
      description = text("_BUDGET_STATUS_COMPUTING_DESC");
    } else {
      // An unexpected type has no sentence for its amount, which leaves the first line empty; the
      // status always starts on the second.
      if (const char* key = typeDescriptionKey(type))
        description = text(key).arg(amountText(budget->budget_amount(), currency));
      description += QLatin1Char('\n');
      const kvp::Decimal remaining = budget->budget_remaining_amount();
      // NaN becomes "no amount" here, so the formatter never receives it as a number.
      QString r = amountText(remaining.isNaN() ? std::nullopt : std::optional(remaining), currency);
      if (budget->budget_is_circa_remaining_amount().toBool()) r = QStringLiteral("≈ ") + r;
      // NaN is ruled out before the comparison. Only types 2 and 3 read this flag: a remaining
      // amount of -100 gives them the success sentence instead of the one with the figure.
      const bool reached = !remaining.isNaN() && remaining < kvp::Decimal::zero();
      // Status 2 is tested before the type, so a failed budget of any type gets the same sentence,
      // without the remaining amount.
      if (status == 2) {
        description += text("_BUDGET_STATUS_FAILED");
      } else if (type == 0) {
        description += text("_BUDGET_STATUS_EXPENSES").arg(r);
      } else if (type == 1) {
        description += text("_BUDGET_STATUS_LOSS").arg(r);
      } else if (type == 2) {
        description +=
            reached ? text("_BUDGET_STATUS_SUCCESS") : text("_BUDGET_STATUS_INCOME").arg(r);
      } else if (type == 3) {
        description +=
            reached ? text("_BUDGET_STATUS_SUCCESS") : text("_BUDGET_STATUS_PROFIT").arg(r);
      }
      // Lines no rate converts count as nothing: the figure is said to be incomplete.
      if (!budget->current_missing_rate_currencies.isEmpty())
        description += QStringLiteral("\n") +
                       text("_ANALYSIS_INCOMPLETE_NO_RATE")
                           .arg(budget->current_missing_rate_currencies.join(QStringLiteral(", ")));
    }
    budgetDescriptionLabel_->setText(description);
    for (QWidget* view : budgetOnly) view->show();
    setFilterButtonsHidden(false);
  } else {
    // Several budgets (or none) without a folder: no header reads as one budget's figures.
    titleLabel_->setText(QString());
    periodLabel_->setText(QString());
    budgetDescriptionLabel_->setText(QString());
    for (QWidget* view : budgetOnly) view->hide();
    setFilterButtonsHidden(true);
  }
  layoutContentView();
}

// Covers the period button and the four filter buttons, which act on a single budget. The settings
// button is left out on purpose, as it serves folders too. Buttons may be null while the pane is
// unloaded.
void KvBudgetGuiCtrl::setFilterButtonsHidden(bool hidden) {
  for (KvFunctionBarButton* button : {timeSettingsBtn_, accountSettingsBtn_, contactSettingsBtn_,
                                      categoriesSettingsBtn_, tagsSettingsBtn_})
    if (button) button->setHidden(hidden);
  // An open period control would otherwise stay on screen after its button has vanished.
  if (hidden && timeGuiCtrl_ && timeGuiCtrl_->isShowing()) timeGuiCtrl_->hideTimePeriodCtrl();
}
