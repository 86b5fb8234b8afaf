/*
 * Shows the balances of a database's active accounts as line charts stacked in one view.
 * updateContent drops the old charts, groups the accounts by currency, chooses one chart per
 * currency or one for all, and has addChart fetch and style each; layoutCharts then spreads them
 * over the view. A change of the view's frame enters at layoutCharts, which goes back to
 * updateContent only if the new height asks for the other arrangement. charts_ keeps each chart
 * view together with the analysis it draws. A theme change recolours the charts without a rebuild.
 */
#include "KvOverviewAccountBalancesController.h"

#include <QtCore/QMap>
#include <QtCore/QObject>

#include <algorithm>

#include "BRChartDataSource.h"
#include "ChartSourceOfMatrix.h"
#include "KvCAccountBalanceAnalyser.h"
#include "KvCAccountsManager.h"
#include "KvCAnalyserManager.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCMocUndoManager.h"
#include "KvCNumberFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvChartView.h"
#include "KvColor.h"
#include "KvHelper.h"
#include "KvLabel.h"
#include "KvOrganizerRowSupport.h"
#include "KvView.h"
#include "Localization.h"
#include "NotificationCenter.h"

namespace {

// Does not depend on the theme, so addChart sets it once and applyTheme leaves it alone.
QColor balancesGrey() { return QColor::fromRgbF(0.6F, 0.6F, 0.6F, 1.0F); }

// The charts stand on the theme's background (the chart library's plot would otherwise be
// white), so their title, value grid and the no-data text take the theme's text colour: fixed
// black vanishes on a dark theme.
QColor groundColor() { return KvColor::kavaroBackgroundColor().systemColor(); }
QColor titleColor() { return KvColor::kavaroMainFontColor().systemColor(); }
QColor gridLineColor() {
  return KvColor::kavaroMainFontColor().colorWithNewAlpha(0.1).systemColor();
}
KvColor noDataColor() { return KvColor::kavaroMainFontColor().colorWithNewAlpha(0.5); }

// "Name - symbol", the name alone without a symbol, the code without a known currency.
QString currencyTitle(const QString& code) {
  const std::shared_ptr<KvCCurrency> currency = KvCCurrencyManager::sharedCurrencyForIsoCode(code);
  if (!currency) return code;
  const QString symbol = currency->symbol();
  return symbol.isEmpty() ? currency->name() : currency->name() + QStringLiteral(" - ") + symbol;
}

// Holds just the colours that follow the theme: addChart applies them to a new chart, applyTheme
// again to one already shown.
void styleChart(BRChartDataSource& source) {
  source.setChartBackgroundCGColor(groundColor());
  source.setTitleColorCG(titleColor());
  source.setGridLineColorCG(gridLineColor());
}

}  // namespace

KvOverviewAccountBalancesController::KvOverviewAccountBalancesController()
    : view_(new KvView(QRectF(0, 0, 300, 300))),
      context_(std::make_unique<QObject>()),
      themeContext_(std::make_unique<QObject>()) {
  view_->setViewDelegate(this);
  applyTheme();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { applyTheme(); }, themeContext_.get());
}

KvOverviewAccountBalancesController::~KvOverviewAccountBalancesController() {
  // Both observations end first, so no notification can start a rebuild during the teardown. The
  // charts go while the controller is still whole, because releasing their holders passes this to
  // the analysers. The delegate is cleared before the view is deleted, so the view cannot call
  // back into a half-destroyed object.
  themeContext_.reset();
  context_.reset();
  removeAllCharts();
  if (view_) view_->setViewDelegate(nullptr);
  delete view_.data();
}

QWidget* KvOverviewAccountBalancesController::view() { return view_; }

KvLabel* KvOverviewAccountBalancesController::noDataLabel() const { return noDataLabel_; }

std::vector<KvChartView*> KvOverviewAccountBalancesController::chartViews() const {
  std::vector<KvChartView*> views;
  for (const Chart& chart : charts_) views.push_back(chart.view);
  return views;
}

QSizeF KvOverviewAccountBalancesController::minSizeNeeded() const {
  if (charts_.empty()) return QSizeF(0, 0);
  return QSizeF(200, 100.0 * double(charts_.size()));
}

// With a now on 30 June the end is 23:59:59 that day; 7775940 seconds earlier is 00:00:59 on 2
// April, which getFirstDayTimeOfDay takes back to the start of 2 April. Both end days count, which
// makes 90 days.
std::pair<QDateTime, QDateTime> KvOverviewAccountBalancesController::periodForNow(
    const QDateTime& now) {
  KvHelper* helper = KvHelper::helper();
  const QDateTime end = helper->getLastDayTimeOfDay(now);
  // 90 days less a minute back from the day's last second: the day 89 days before today.
  return {helper->getFirstDayTimeOfDay(end.addSecs(-7775940)), end};
}

void KvOverviewAccountBalancesController::applyTheme() {
  if (!view_) return;
  // The page beneath is white in every theme; the charts stand on the theme's own background.
  view_->setBackgroundColor(KvColor::kavaroBackgroundColor());
  if (noDataLabel_) noDataLabel_->setTextColor(noDataColor());
  for (const Chart& chart : charts_) {
    if (!chart.view || !chart.view->dataSource()) continue;
    styleChart(*chart.view->dataSource());
    chart.view->update();
  }
}

void KvOverviewAccountBalancesController::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  if (manager == manager_) return;
  manager_ = manager;
  kvp::NotificationCenter& center = kvp::NotificationCenter::defaultCenter();
  context_ = std::make_unique<QObject>();  // ends an earlier observation
  if (manager_)
    center.addObserver(
        KvCMocUndoManager::DidUpdateGuiNotification, nullptr,
        [this](const kvp::Notification&) { updateContent(); }, context_.get());
  updateContent();
}

// A chart gets its title font only while addChart builds it, so a new font needs a rebuild; an
// equal one is spared it.
void KvOverviewAccountBalancesController::setTitleFont(const QFont& font) {
  if (titleFont_ && *titleFont_ == font) return;
  titleFont_ = font;
  updateContent();
}

// Views go before the analyses they draw from. A view already deleted elsewhere reads as null in
// its QPointer, and deleting null does nothing.
void KvOverviewAccountBalancesController::removeAllCharts() {
  for (Chart& chart : charts_) delete chart.view.data();
  // Releasing the holders drops this controller as the analysers' user.
  charts_.clear();
}

// A source_ that is set replaces the database's analysers altogether. Otherwise a missing manager
// or analyser gives an empty Analysis, which ends as no chart.
KvOverviewAccountBalancesController::Analysis KvOverviewAccountBalancesController::analyse(
    const QList<KvCDAccount*>& accounts, const QDateTime& from, const QDateTime& to,
    const QString& currency) {
  if (source_) return source_(accounts, from, to, currency);
  auto* analysers =
      manager_ ? dynamic_cast<KvCAnalyserManager*>(manager_->analyserManager()) : nullptr;
  if (!analysers) return {};
  const std::shared_ptr<KvCAccountBalanceAnalyser> analyser =
      analysers->addAccountBalanceAnalyserForAccounts(accounts, from, to, currency, false, this);
  if (!analyser) return {};
  Analysis analysis;
  analysis.chart = analyser->chartDataSource();
  // The deleter keeps a shared reference to the analyser and, when the last copy of the holder
  // goes, signs this controller off as its user. It uses this, so a holder must not outlive the
  // controller.
  analysis.holder = std::shared_ptr<void>(
      analyser.get(), [analyser, this](void*) { analyser->removeAnalyserUserObject(this); });
  return analysis;
}

// Relies on updateContent having set largeFont_ and smallFont_ before. Without a chart source it
// returns early, and the local analysis then releases its analyser at once.
void KvOverviewAccountBalancesController::addChart(const QList<KvCDAccount*>& accounts,
                                                   const QDateTime& from, const QDateTime& to,
                                                   const QString& currency, const QString& title,
                                                   const QString& subtitle) {
  Analysis analysis = analyse(accounts, from, to, currency);
  const std::shared_ptr<BRChartDataSource> source = chartSourceOfMatrix(analysis.chart);
  if (!source) return;
  source->setUseAutoMinMaxValues(true);
  KvCNumberFormatter* formatter = KvCNumberFormatter::standardNumberFormatter();
  // The formatter is a shared instance, so the deleter does nothing; a default one would delete it
  // along with the chart's source.
  source->setNumberFormatter(std::shared_ptr<kvp::NumberFormatter>(formatter, [](auto*) {}));
  source->setChartTitle(title);
  source->setChartSubtitle(subtitle);
  if (titleFont_) source->setChartTitleFont(*titleFont_);
  source->setChartSubtitleFont(largeFont_);
  source->setValuesLabelFont(smallFont_);
  source->setColumnsLabelFont(smallFont_);
  source->setColumnsLineLabelFont(largeFont_);
  source->setValuesLineLabelFont(largeFont_);
  source->setRowLabelsFont(largeFont_);
  source->setGridColorCG(balancesGrey());
  source->setSubtitleColorCG(balancesGrey());
  styleChart(*source);
  auto* chartView = new KvChartView(view_);
  // A placeholder size until layoutCharts sets the real one.
  chartView->setGeometry(0, 0, 150, 150);
  chartView->setChartType(2);
  chartView->setDataSource(source);
  chartView->setMinLabelDistance(20);
  chartView->setSmoothLines(true);
  chartView->show();
  chartView->update();
  charts_.push_back(Chart{std::move(analysis), chartView});
}

void KvOverviewAccountBalancesController::updateContent() {
  removeAllCharts();
  if (!view_) return;
  const auto [from, to] = periodForNow(KvHelper::actual_Kv_date());
  auto* accounts =
      manager_ ? dynamic_cast<KvCAccountsManager*>(manager_->accountsManager()) : nullptr;
  const QList<KvCDAccount*> active =
      accounts ? accounts->allActiveAccounts() : QList<KvCDAccount*>();
  countOfRelevantCurrencies_ = 0;
  QMap<QString, QList<KvCDAccount*>> groups;
  for (KvCDAccount* account : active) {
    const QString code = account->currency();
    // Accounts without a currency code get no group and no chart of their own, but they stay in
    // active, which feeds the combined chart.
    if (!code.isEmpty()) groups[code].append(account);
  }
  countOfRelevantCurrencies_ = uint64_t(groups.size());
  largeFont_ = kvorganizer::rowFont(QStringLiteral("HelveticaNeue-Light"), 12, false);
  smallFont_ = kvorganizer::rowFont(QStringLiteral("HelveticaNeue-Light"), 9, false);
  if (!groups.isEmpty()) {
    const QString main = manager_ ? manager_->mainCurrency() : QString();
    const QString lastDays = [] {
      const QString format = kvp::tr("_OVERVIEW_ACCOUNT_BALANCE_LAST_X_DAYS");
      return format.contains(QLatin1String("%1")) ? format.arg(kPeriodDays) : format;
    }();
    const auto isoOrNone = [](const QString& code) {
      return KvCCurrencyManager::sharedCurrencyForIsoCode(code) ? code : QString();
    };
    const double height = view_->bounds().height();
    // Two currencies need a height of 400: at 400 each gets its chart, at 399 all accounts share
    // one. layoutCharts repeats this test to detect a change, so both must use the same formula.
    perCurrency_ = height >= double(groups.size()) * kHeightPerChart;
    if (perCurrency_) {
      QStringList codes = groups.keys();
      // The main currency comes first and the rest follow by code: with EUR as main, CHF, EUR and
      // USD become EUR, CHF, USD.
      std::sort(codes.begin(), codes.end(), [&main](const QString& a, const QString& b) {
        if ((a == main) != (b == main)) return a == main;
        return a.compare(b, Qt::CaseInsensitive) < 0;
      });
      for (const QString& code : codes) {
        // With one currency the period is the title and there is no subtitle; with several the
        // currency is the title and the period moves below it.
        if (groups.size() == 1)
          addChart(groups[code], from, to, isoOrNone(code), lastDays, QString());
        else
          addChart(groups[code], from, to, isoOrNone(code), currencyTitle(code), lastDays);
      }
    } else {
      const bool known = KvCCurrencyManager::sharedCurrencyForIsoCode(main) != nullptr;
      addChart(active, from, to, isoOrNone(main), known ? currencyTitle(main) : QString(),
               lastDays);
    }
  } else {
    perCurrency_ = true;
  }
  // Without an analysis (or without data) the text stands in for the charts.
  if (charts_.empty())
    showNoDataLabel();
  else
    delete noDataLabel_.data();
  // When layoutCharts started this rebuild, isLayouting_ makes this call return at once and the
  // outer call places the new charts.
  layoutCharts();
}

void KvOverviewAccountBalancesController::showNoDataLabel() {
  if (noDataLabel_) return;
  noDataLabel_ = new KvLabel(view_->bounds().adjusted(10, 10, -10, -10), view_);
  noDataLabel_->setAlignment(Qt::AlignCenter);
  noDataLabel_->setTextColor(noDataColor());
  if (titleFont_) noDataLabel_->setFont(*titleFont_);
  noDataLabel_->setText(kvp::tr("_OVERVIEW_NO_RELEVANT_ACCOUNTS_FOUND"));
  noDataLabel_->show();
}

void KvOverviewAccountBalancesController::layoutCharts() {
  if (isLayouting_ || !view_) return;
  isLayouting_ = true;
  // Only a change of arrangement rebuilds: a chart too low for its currency stays as it is.
  const double height = view_->bounds().height();
  const bool wanted = height >= double(countOfRelevantCurrencies_) * kHeightPerChart;
  if (countOfRelevantCurrencies_ > 0 && wanted != perCurrency_) updateContent();
  const QRectF inner = view_->bounds().adjusted(10, 10, -10, -10);
  const auto count = double(charts_.size());
  if (!charts_.empty()) {
    // The charts share the inset height with gaps of 40. A view 460 high leaves 440; two charts
    // get (440 - 40) / 2 = 200 each, at y 10 and 250.
    const double h = (inner.height() - 40 * (count - 1)) / count;
    for (size_t i = 0; i < charts_.size(); ++i)
      if (charts_[i].view)
        charts_[i].view->setGeometry(
            QRectF(inner.x(), inner.y() + double(i) * (h + 40), inner.width(), h).toRect());
  }
  if (noDataLabel_) noDataLabel_->setFrame(inner);
  isLayouting_ = false;
}

void KvOverviewAccountBalancesController::viewFrameDidChangeFrame(KvView&, const QRectF&) {
  layoutCharts();
}
