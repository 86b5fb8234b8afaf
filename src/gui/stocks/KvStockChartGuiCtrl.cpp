/*
 * Shows a stock's quotes as a line chart, with a line of data source information and a button bar
 * below it. updateGuiFromStock decides between the chart and the no-data text, fetches the chart's
 * data source from the stock manager and lays the pane out. The period shown is kept in the
 * manager, not here: the period control reads and sets it through this object, and a change
 * fetches a new data source. The stock and the manager can both go away while the pane exists, so
 * methods that use them test them first, the stock through stockIsGone.
 */
#include "KvStockChartGuiCtrl.h"

#include "KvAmountEditorView.h"
#include "KvDateTextView.h"
#include "KvTextField.h"
#include <cmath>

#include "BRChartDataSource.h"
#include "ChartThemeColors.h"
#include "FontTable.h"
#include "KvCDStock.h"
#include "KvCDateFormatter.h"
#include "KvCStockManager.h"
#include "KvChartView.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvLabel.h"
#include "KvStockGuiCtrl.h"
#include "KvTimeGuiCtrl.h"
#include "KvTitleLabel.h"
#include "KvView.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"

namespace {

constexpr int32_t kLineChart = 2;
constexpr int kWordWrap = 0;
constexpr double kBorderMargin = 20;
constexpr double kMargin = 12;

// The bar is drawn in the list background of the theme: its icons take the text colour, so they
// read on the light bar and on the dark one.
KvColor barIconColor() { return KvColor::kavaroMainFontColor(); }

std::shared_ptr<SVGData> icon(const char* name, const KvColor& fill) {
  const std::shared_ptr<SVGData> shared =
      SVGData::svgNamed(QStringLiteral("svg/") + QString::fromLatin1(name));
  if (!shared) return nullptr;
  // The named icon is shared, so the colours are set on a copy; otherwise they would change
  // wherever else the icon is used.
  std::shared_ptr<SVGData> svg = shared->copyWithZone();
  svg->setMainColor(fill.systemColor());
  svg->setBorderColor(KvColor::grayColor().systemColor());
  return svg;
}

}  // namespace

KvStockChartGuiCtrl::KvStockChartGuiCtrl(KvStockGuiCtrl* mainGuiCtrl, KvCDStock* stock)
    : mainGuiCtrl_(mainGuiCtrl), currentStock_(stock) {
  // Without a main controller there is no manager, and the pane then works without syncing or
  // chart data.
  if (mainGuiCtrl_) stockManager_ = mainGuiCtrl_->stockManager();
  contentView_ = new KvView(QRectF(0, 0, 100, 100));
  contentView_->setBackgroundColor(KvColor::kavaroBackgroundColor());
  contentView_->setViewDelegate(this);
  stockChartView_ = new KvChartView(contentView_.data());
  stockChartView_->setGeometry(0, 0, 100, 100);
  stockChartView_->setChartType(kLineChart);
  stockChartView_->setSmoothLines(false);
  stockChartView_->setMinLabelDistance(20);
  // The chart starts hidden with the no-data text showing. Without a stock, updateGuiFromStock
  // returns early and this state remains.
  stockChartView_->hide();
  noDataFoundPlaceholderLabel_ = new KvTitleLabel(QRectF(0, 0, 100, 100), contentView_.data());
  noDataFoundPlaceholderLabel_->setText(kvp::tr("_STOCK_NO_DATA_AVAILABLE"));
  noDataFoundPlaceholderLabel_->setLineBreakMode(kWordWrap);
  noDataFoundPlaceholderLabel_->setTextColor(
      KvColor::colorWithName(QStringLiteral("kavaroOrganizerSubfontColor")));
  noDataFoundPlaceholderLabel_->show();
  additionalInfoLabel_ = new KvLabel(QRectF(0, 0, 100, 100), contentView_.data());
  additionalInfoLabel_->setFont(
      kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"), 12));
  additionalInfoLabel_->setTextColor(
      KvColor::colorWithName(QStringLiteral("kavaroEntryInspectorLabelColor")));
  additionalInfoLabel_->setLineBreakMode(kWordWrap);
  additionalInfoLabel_->show();
  functionBar_ = new KvFunctionBar(QRectF(0, 0, 320, KvStockGuiCtrl::functionBarHeight()),
                                   contentView_.data());
  functionBar_->setBarStyle(3);
  functionBar_->setAutoHideBar(false);
  functionBar_->show();
  toggleTimeCtrlButton_ = functionBar_->addLeftBarButtonWithSVGData(
      icon("analyser_time_control.svg", barIconColor()), this,
      KvStockGuiCtrl::toggleTimeCtrlActionName(), [this](const QVariant&) { toggleTimeCtrl(); });
  // The action reads syncButton_ when it is clicked, not when it is registered, so the member is
  // set by then.
  syncButton_ = functionBar_->addLeftBarButtonWithSVGData(
      icon("sync.svg", barIconColor()), this, KvStockGuiCtrl::reloadStockQuotesActionName(),
      [this](const QVariant&) { reloadStockQuotes(syncButton_); });
  settingsButton_ = functionBar_->addRightBarButtonWithSVGData(
      icon("analyser_settings.svg", barIconColor()), this,
      KvStockGuiCtrl::showStockSettingsActionName(),
      [this](const QVariant&) { showStockSettings(settingsButton_); });
  // Needs the labels, the chart and the sync button, so it runs after all of them are made.
  updateGuiFromStock(currentStock_);
  // The chart's colours are copied into its data source when it is made: a theme change must
  // make them again, or the old theme's plot stays until the pane is rebuilt.
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { themeDidChange(); }, this);
}

void KvStockChartGuiCtrl::themeDidChange() {
  if (!contentView_) return;
  contentView_->setBackgroundColor(KvColor::kavaroBackgroundColor());
  noDataFoundPlaceholderLabel_->setTextColor(
      KvColor::colorWithName(QStringLiteral("kavaroOrganizerSubfontColor")));
  additionalInfoLabel_->setTextColor(
      KvColor::colorWithName(QStringLiteral("kavaroEntryInspectorLabelColor")));
  // The bar's icons were drawn in the old text colour: on the new bar they would fade away.
  if (functionBar_) {
    // The bar finds its buttons by action name, so a button added in the constructor must be added
    // here too, with the call for its side of the bar.
    for (const QString& action : {KvStockGuiCtrl::toggleTimeCtrlActionName(),
                                  KvStockGuiCtrl::reloadStockQuotesActionName()})
      functionBar_->changeLeftBarButtonSVGIconColorWithActionToColor(action, barIconColor());
    functionBar_->changeRightBarButtonSVGIconColorWithActionToColor(
        KvStockGuiCtrl::showStockSettingsActionName(), barIconColor());
  }
  // Fetches the data source again, since that is the step in which the theme's colours are applied
  // to it.
  if (!stockIsGone()) refreshChartDataSourceFromStock(currentStock_);
  contentView_->update();
}

KvStockChartGuiCtrl::~KvStockChartGuiCtrl() {
  // The period control may outlive this statement but not the content view, its parent; it must
  // not ask a half-destroyed object for its period.
  if (timeGuiCtrl_) timeGuiCtrl_->setTime_delegate(nullptr);
  // The pointer is null when the content view has already been deleted elsewhere, for instance by
  // a parent widget; its children are then gone too and must not be used.
  if (contentView_) {
    // Cut before the deletion, so that no frame change on the way calls layoutContentView.
    contentView_->setViewDelegate(nullptr);
    stockChartView_->setDataSource(nullptr);
    delete contentView_.data();
  }
}

QWidget* KvStockChartGuiCtrl::sectionContentView() const { return contentView_.data(); }

// Also clears the pointer to a stock that was deleted or lost its context. After a false result,
// currentStock_ is set and can be used.
bool KvStockChartGuiCtrl::stockIsGone() {
  if (currentStock_ && (currentStock_->isDeleted() || !currentStock_->managedObjectContext()))
    currentStock_ = nullptr;
  return !currentStock_;
}

void KvStockChartGuiCtrl::setStock(KvCDStock* stock) {
  // With null, updateGuiFromStock returns at once and the pane keeps what it last showed.
  currentStock_ = stock;
  updateGuiFromStock(stock);
}

bool KvStockChartGuiCtrl::showStockSettings(QObject* /*sender*/) {
  // The settings button is passed on whoever the sender was.
  if (mainGuiCtrl_) mainGuiCtrl_->showStockSettings(settingsButton_);
  return true;
}

void KvStockChartGuiCtrl::updateGuiFromStock(KvCDStock* stock) {
  // stockIsGone runs first, so currentStock_ is not null in the comparison and an equal stock is
  // not null either. Another stock than the shown one is ignored.
  if (stockIsGone() || stock != currentStock_) return;
  syncButton_->setVisible(stockManager_ && stockManager_->dataSourceIsSyncableOfStock(stock) &&
                          !stock->symbol().isEmpty());
  // A start or end date is enough to show the chart, even while the stock has no entries yet.
  const bool hasData = stock->countOfStock_entries() > 0 || stock->data_start_date().isValid() ||
                       stock->data_end_date().isValid();
  stockChartView_->setVisible(hasData);
  noDataFoundPlaceholderLabel_->setVisible(!hasData);
  QString info = QStringLiteral("%1: %2").arg(
      kvp::tr("_STOCK_DATASOURCE"),
      stockManager_ ? stockManager_->dataSourceNameForStock(stock) : QString());
  // The time of the last update is added only for a data source other than 0; a dash stands for an
  // update time that is not valid.
  if (stock->datasource() != 0) {
    const QDateTime updated = stock->last_update();
    info += QStringLiteral("\t\t%1: %2")
                .arg(kvp::tr("_STOCK_LAST_DATA_UPDATE"),
                     updated.isValid()
                         ? KvCDateFormatter::standardDateFormatterWithShortTime()->stringFromDate(
                               updated)
                         : QStringLiteral("-"));
  }
  additionalInfoLabel_->setText(info);
  refreshChartDataSourceFromStock(stock);
  // Follows the new text, because the height of the information label decides where the chart
  // ends.
  layoutContentView();
}

void KvStockChartGuiCtrl::refreshChartDataSourceFromStock(KvCDStock* stock) {
  if (stockManager_ && stock) {
    const std::shared_ptr<QObject> source = stockManager_->chartDataSourceForStockStartDateEndDate(
        stock, stockManager_->cachedChartIntervallStartDate(),
        stockManager_->cachedChartIntervallEndDate());
    // With no source, or one of another type, the chart keeps the source it had. The colours go on
    // before the chart receives the source.
    if (auto chart = std::dynamic_pointer_cast<BRChartDataSource>(source)) {
      applyChartThemeColors(*chart);
      stockChartView_->setDataSource(chart);
    }
  }
  stockChartView_->update();
}

void KvStockChartGuiCtrl::toggleTimeCtrl() {
  if (!contentView_) return;
  // Made at the first use and then kept, only shown and hidden. As a child of the content view it
  // is deleted with it.
  if (!timeGuiCtrl_) {
    timeGuiCtrl_ = new KvTimeGuiCtrl(QRectF(0, 0, 100, 100), contentView_.data());
    timeGuiCtrl_->setClickOutsideCloses(true);
    timeGuiCtrl_->setTime_delegate(this);
  }
  if (timeGuiCtrl_->isShowing())
    timeGuiCtrl_->hideTimePeriodCtrl();
  else
    timeGuiCtrl_->showTimePeriodCtrl();
  // The chart gives up room to a shown period control and takes it back when the control is
  // hidden.
  layoutContentView();
}

void KvStockChartGuiCtrl::reloadStockQuotes(QObject* sender) {
  if (stockIsGone()) return;
  // A sender that is not a bar button, or is null, only skips the rotation; the quotes are still
  // fetched.
  if (auto* button = dynamic_cast<KvFunctionBarButton*>(sender))
    button->startRotationOfImageViewForDuration(0.5);
  if (stockManager_) stockManager_->refreshRecentStockDataFromDataSource(currentStock_);
}

// Works upwards from the bottom edge: bar, information text, period control if shown, then the
// chart in what is left.
void KvStockChartGuiCtrl::layoutContentView() {
  if (!contentView_) return;
  const double B = contentView_->bounds().width(), H = contentView_->bounds().height();
  const double bar = KvStockGuiCtrl::functionBarHeight();
  const QSizeF period = KvTimeGuiCtrl::neededSize();
  // The label draws its text 2 pt in from each side.
  const QSizeF needed = additionalInfoLabel_->currentNeededSizeForWidth(B - 2 * kBorderMargin);
  // The text wraps within the pane less both margins, and the label is never wider than that.
  const QSizeF info(std::min(B - 2 * kBorderMargin, std::ceil(needed.width()) + 4),
                    std::ceil(needed.height()));
  // With a pane 500 high, a bar of 30 and a text of 15, the chart ends at 443. The text starts at
  // 449 and ends at 464, which leaves 6 above it and 6 below it before the bar at 470.
  double chartBottom = H - bar - kMargin - info.height();
  // A hidden period control is placed too, so it is in position when shown. In the example above,
  // one 100 high starts at 331 and, while shown, makes the chart end at 327.
  if (timeGuiCtrl_) {
    const QRectF frame(std::ceil(B / 2 - period.width() / 2),
                       std::ceil(H - period.height() - bar - kMargin - info.height() - kMargin),
                       std::ceil(period.width()), std::ceil(period.height()));
    timeGuiCtrl_->setFrame(frame);
    timeGuiCtrl_->raise();
    // The shown period control keeps the chart above it: over the chart it covers the dates.
    if (timeGuiCtrl_->isShowing()) chartBottom = frame.top() - 4;
  }
  // In a very low pane the remaining height would be negative, so it stops at 0.
  const QRectF chart(kBorderMargin, kBorderMargin, B - 2 * kBorderMargin,
                     std::max(0.0, chartBottom - kBorderMargin));
  stockChartView_->setGeometry(chart.toRect());
  noDataFoundPlaceholderLabel_->setFrame(chart);
  additionalInfoLabel_->setFrame(QRectF(kBorderMargin,
                                        std::ceil(H - bar - kMargin / 2 - info.height()),
                                        std::ceil(info.width()), std::ceil(info.height())));
  functionBar_->setFrame(QRectF(0, H - bar, B, bar));
}

// ---- Reports --------------------------------------------------------------------------------

void KvStockChartGuiCtrl::updateStockKeyPath(KvCDStock* stock, const QString& keyPath) {
  if (stockIsGone()) return;
  // A report about the entries does not rebuild the pane. Changes in the chart's own source arrive
  // in stockChartDataSourceUpdated, which only repaints.
  if (stock == currentStock_ && keyPath != QLatin1String("stock_entries"))
    updateGuiFromStock(stock);
}

void KvStockChartGuiCtrl::stockManagerWillDeallocate(KvCStockManager* manager) {
  if (manager == stockManager_) stockManager_ = nullptr;
}

void KvStockChartGuiCtrl::stockChartDataSourceUpdated(QObject* dataSource) {
  // Only the source now in the chart counts; a report from one that was replaced is ignored, and a
  // hidden chart is not repainted.
  if (stockChartView_->isVisible() && stockChartView_->dataSource().get() == dataSource)
    stockChartView_->update();
}

void KvStockChartGuiCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF&) {
  if (&view == contentView_.data()) layoutContentView();
}

// ---- Period ---------------------------------------------------------------------------------

qint64 KvStockChartGuiCtrl::timePeriodModus() const {
  // The three period getters read the manager's cache. Without a manager they give 0 and invalid
  // dates.
  return stockManager_ ? stockManager_->cachedChartTimePeriod() : 0;
}

QDateTime KvStockChartGuiCtrl::currentStartDate() const {
  return stockManager_ ? stockManager_->cachedChartIntervallStartDate() : QDateTime();
}

QDateTime KvStockChartGuiCtrl::currentEndDate() const {
  return stockManager_ ? stockManager_->cachedChartIntervallEndDate() : QDateTime();
}

void KvStockChartGuiCtrl::setTimePeriodModusStartDateEndDate(qint64 mode, const QDateTime& start,
                                                             const QDateTime& end) {
  if (!stockManager_) return;
  // Mode, end and start are all stored before the next steps: the period control can ask for them
  // through the getters, and the chart's new data source is fetched with the cached dates.
  stockManager_->setCachedChartTimePeriod(int(mode));
  stockManager_->setCachedChartIntervallEndDate(end);
  stockManager_->setCachedChartIntervallStartDate(start);
  if (timeGuiCtrl_) timeGuiCtrl_->updateFromTimeDelegate();
  if (!stockIsGone()) refreshChartDataSourceFromStock(currentStock_);
}

void KvStockChartGuiCtrl::neededSizeForTimeControlChanged(KvTimeGuiCtrl&) { layoutContentView(); }

// The period control closes on a click outside it. Were the toggle button not excepted, a click on
// it could close the control first, and toggleTimeCtrl would then show it again.
QWidget* KvStockChartGuiCtrl::viewToIgnoreTouch() const { return toggleTimeCtrlButton_; }
