/*
 * Adds up a period's expenses per category and shows the largest sums as columns, or a text if
 * there are none. updateContent drives it: it borrows an expenses analyser for the period and
 * currency of settingsObject and passes the lines to chartDataSourceForTransactions, which sums,
 * sorts, cuts and labels them. The result goes to a chart view that is reused while there is data;
 * chart and label replace each other inside one area. A new manager or title font is only stored,
 * so the caller has to call updateContent afterwards.
 */
#include "KvOverviewTopCategoriesChart.h"

#include <QtCore/QDateTime>

#include <algorithm>

#include "BRChartDataSource.h"
#include "KvCAnalyserEntryWrapper.h"
#include "KvCAnalyserManager.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCDCategory.h"
#include "KvCExpensesAnalyser.h"
#include "KvCNumberFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTemporaryAnalyserSettingsObject.h"
#include "KvChartView.h"
#include "KvColor.h"
#include "KvHelper.h"
#include "KvLabel.h"
#include "KvView.h"
#include "Localization.h"

namespace {

// A translation without %1 is returned as it stands, because QString::arg would only log a warning
// for it.
QString overviewFormat(const char* key, const QString& value) {
  const QString format = kvp::tr(key);
  return format.contains(QLatin1String("%1")) ? format.arg(value) : format;
}

QColor overviewGrey() { return QColor::fromRgbF(0.6F, 0.6F, 0.6F, 1.0F); }

}  // namespace

KvOverviewTopCategoriesChart::KvOverviewTopCategoriesChart()
    : view_(new KvView(QRectF(0, 0, 300, 300))) {
  // Lightened towards the theme's background, not white: a dark theme keeps a dark area under
  // its grey labels.
  const KvColor theme = KvColor::colorWithName(QStringLiteral("kavaroCategoryOrganizerColor"));
  view_->setBackgroundColor(
      theme.avgColorWithColorOtherColorFactor(KvColor::kavaroBackgroundColor(), 0.65));
  view_->setViewDelegate(this);
}

KvOverviewTopCategoriesChart::~KvOverviewTopCategoriesChart() {
  settings_.reset();
  if (view_) view_->setViewDelegate(nullptr);
  chartView_ = nullptr;  // goes with the area
  delete view_.data();
}

QWidget* KvOverviewTopCategoriesChart::view() { return view_; }

KvLabel* KvOverviewTopCategoriesChart::noDataLabel() const { return noDataLabel_; }

std::shared_ptr<KvCTemporaryAnalyserSettingsObject> KvOverviewTopCategoriesChart::settingsObject() {
  // The main currency is read on the first call only, so the manager has to be set before. The
  // analyser and the chart's value label both take their currency from this object and therefore
  // agree.
  if (settings_) return settings_;
  settings_ = std::make_shared<KvCTemporaryAnalyserSettingsObject>();
  const QDateTime now = KvHelper::actual_Kv_date();
  KvHelper* helper = KvHelper::helper();
  settings_->setStart_date(
      helper->getFirstDayTimeOfDay(helper->subOneDayRecurrences(now, kPeriodDays)));
  settings_->setEnd_date(helper->getLastDayTimeOfDay(now));
  const QString main = manager_ ? manager_->mainCurrency() : QString();
  settings_->setCurrency(main.isEmpty() ? QStringLiteral("USD") : main);
  return settings_;
}

// Entries are matched by category pointer, with null as a key like the others. Lines of -20 for
// food, not-a-number for rent and -5 for food give food with -25 and rent with no sum.
KvOverviewTopCategoriesChart::CategorySums
KvOverviewTopCategoriesChart::expenensesCatsForTransactions(
    const QList<KvCAnalyserEntryWrapper>& objects) {
  CategorySums sums;
  for (const KvCAnalyserEntryWrapper& object : objects) {
    auto it = std::find_if(sums.begin(), sums.end(),
                           [&](const auto& pair) { return pair.first == object.category; });
    if (it == sums.end()) {
      sums.emplace_back(object.category, std::nullopt);
      // emplace_back may move the vector's storage, so the iterator is taken anew.
      it = sums.end() - 1;
    }
    // Checked after the category is entered, so one without a usable amount still appears, with an
    // empty sum. Adding a not-a-number would spoil the whole sum.
    if (object.amount.isNaN()) continue;
    it->second = it->second ? *it->second + object.amount : object.amount;
  }
  return sums;
}

std::shared_ptr<BRChartDataSource> KvOverviewTopCategoriesChart::chartDataSourceForTransactions(
    const QList<KvCAnalyserEntryWrapper>& objects) {
  if (objects.isEmpty()) return nullptr;
  CategorySums sums = expenensesCatsForTransactions(objects);
  if (sums.empty()) return nullptr;
  // Expenses are negative: ascending order puts the largest first. A missing sum ties.
  std::stable_sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) {
    if (!a.second || !b.second) return false;
    return *a.second < *b.second;
  });
  // The cut must follow the sort, or the first five categories met would be kept instead of the
  // five largest. Sums of -50, -300 and -120 become columns of 300, 120 and 50.
  if (sums.size() > size_t(kMaxCategories)) sums.resize(kMaxCategories);
  const auto count = uint64_t(sums.size());
  auto source = std::make_shared<BRChartDataSource>(1, count, 0);
  KvCNumberFormatter* formatter = KvCNumberFormatter::standardNumberFormatter();
  // The do-nothing deleter leaves the shared formatter alone when the source goes.
  source->setNumberFormatter(std::shared_ptr<kvp::NumberFormatter>(formatter, [](auto*) {}));
  // The 5 is written out here and has to be kept in step with kMaxCategories.
  source->setChartTitle(overviewFormat("_OVERVIEW_TOP_X_CATEGORIES", QString::number(5)));
  if (titleFont_) source->setChartTitleFont(*titleFont_);
  source->setChartSubtitle(
      overviewFormat("_OVERVIEW_EXPENSES_LAST_X_DAYS", QString::number(kPeriodDays)));
  source->setUseAutoMinMaxValues(true);
  source->setColumnsLineLabel(kvp::tr("_CATEGORIES"));
  const QString code = settingsObject()->currency();
  const std::shared_ptr<KvCCurrency> currency = KvCCurrencyManager::sharedCurrencyForIsoCode(code);
  source->setValuesLineLabel(overviewFormat("_OVERVIEW_EXPENSES_IN_CURRENCY_TWO_LINES",
                                            currency ? currency->name() : code));
  source->setTitleColorCG(KvColor::kavaroMainFontColor().systemColor());
  source->setGridColorCG(overviewGrey());
  source->setSubtitleColorCG(overviewGrey());
  // Lets the area's own background, set in the constructor, show through.
  source->setChartBackgroundCGColor(Qt::transparent);
  source->setUseColumnColors(true);
  // Expenses are negative, so the columns take the absolute value; a category without a sum gets a
  // column of zero.
  for (uint64_t i = 0; i < count; ++i) {
    KvCDCategory* category = sums[i].first;
    if (category) {
      source->setColumnLabelStringAtIndex(category->name_for_gui(), i);
      const std::optional<KvColor> color = category->colorObject();
      // Without a colour of its own, the theme's text colour: black would vanish on a dark theme.
      source->setColorCGForColumn(
          color ? color->systemColor() : KvColor::kavaroMainFontColor().systemColor(), i);
    } else {
      source->setColumnLabelStringAtIndex(kvp::tr("_NO_CATEGORY"), i);
      source->setColorCGForColumn(KvColor::grayColor().systemColor(), i);
    }
    // The exact sum decides the scale; its float only draws the column.
    source->setExactValueForRowColumn(sums[i].second ? sums[i].second->abs() : kvp::Decimal::zero(),
                                      0, i);
  }
  return source;
}

void KvOverviewTopCategoriesChart::updateContent() {
  if (!manager_ || !view_) return;
  QList<KvCAnalyserEntryWrapper> objects;
  if (auto* analysers = dynamic_cast<KvCAnalyserManager*>(manager_->analyserManager())) {
    // The analyser lives for this refresh only.
    if (const auto analyser = analysers->addExpensesAnalyserForTemporaryAnalyserSettingsObject(
            settingsObject(), this)) {
      // The lines are taken out before this object signs off as the analyser's user.
      objects = analyser->relevantDataObjects();
      analyser->removeAnalyserUserObject(this);
    }
  }
  const std::shared_ptr<BRChartDataSource> source = chartDataSourceForTransactions(objects);
  const QRectF inner = view_->bounds().adjusted(10, 10, -10, -10);
  if (source) {
    if (!chartView_) {
      chartView_ = new KvChartView(view_);
      chartView_->setGeometry(inner.toRect());
      chartView_->setChartType(3);
      chartView_->show();
    }
    chartView_->setDataSource(source);
    delete noDataLabel_.data();
  } else {
    // chartView_ is a plain pointer, so it must be nulled by hand: viewFrameDidChangeFrame and the
    // next refresh test it before use.
    delete chartView_;
    chartView_ = nullptr;
    showNoDataLabel();
  }
}

void KvOverviewTopCategoriesChart::showNoDataLabel() {
  if (noDataLabel_) return;
  noDataLabel_ = new KvLabel(view_->bounds(), view_);
  noDataLabel_->setAlignment(Qt::AlignCenter);
  if (titleFont_) noDataLabel_->setFont(*titleFont_);
  noDataLabel_->setTextColor(KvColor::kavaroMainFontColor().colorWithNewAlpha(0.5));
  noDataLabel_->setText(
      overviewFormat("_OVERVIEW_NO_RELEVANT_TRANSACTIONS_FOUND_FOR_CAT_ANALYSIS_OF_LAST_X_DAYS",
                     QString::number(kPeriodDays)));
  noDataLabel_->show();
}

// Either the chart or the label may be there, and before the first updateContent neither is, so
// each is tested.
void KvOverviewTopCategoriesChart::viewFrameDidChangeFrame(KvView& view, const QRectF& /*frame*/) {
  const QRectF inner = view.bounds().adjusted(10, 10, -10, -10);
  if (chartView_) chartView_->setGeometry(inner.toRect());
  if (noDataLabel_) noDataLabel_->setFrame(inner);
}
