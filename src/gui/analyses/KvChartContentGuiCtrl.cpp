/*
 * Shows one chart with its bar of settings buttons, and prints that chart alone on a page.
 * Everything hangs on two borrowed pointers, the chart and its manager: setting either rebuilds
 * the view, and the manager's callbacks come back here to refresh the part a change touches.
 * updateChartView is the one path for screen data: it asks the manager for values, turns them into
 * a chart source, colours it and hands it to the view. Printing lends that same source to a second
 * chart view that lives for one job. View pointers are null until loadGui and again after
 * unloadGui, so methods test them first.
 */
#include "KvChartContentGuiCtrl.h"

#include <QtGui/QPainter>

#include <cmath>

#include "BRChartDataSource.h"
#include "ChartThemeColors.h"
#include "KvColor.h"
#include "ChartSourceOfMatrix.h"
#include "KvAnalyserSettingsPopoverCtrl.h"
#include "KvAnalysesPrintJob.h"
#include "KvCChartsManager.h"
#include "KvCDChart.h"
#include "KvChartSettingsGuiCtrl.h"
#include "KvChartView.h"
#include "KvChartViewSettingsGuiCtrl.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvPrintController.h"
#include "KvPrintControllerProtocol.h"
#include "KvTimeGuiCtrl.h"
#include "Localization.h"
#include "NotificationCenter.h"

namespace {

// Two numberings meet here: this one is the chart view's type, the next one the stored chart type.
// Stored 1 (lines) becomes view type 2, while stored 3 (pie) becomes view type 4, so neither
// constant may be compared with the other kind of value.
constexpr int32_t kLinesViewType = 2;
constexpr qint64 kPieChartType = 3;

}  // namespace

// The pane's printing object: one page without margins, drawn by the pane's print chart view.
// It reaches the pane through a pointer the pane clears when it goes.
class KvChartContentGuiCtrlPrinter : public KvPrintControllerProtocol {
 public:
  explicit KvChartContentGuiCtrlPrinter(KvChartContentGuiCtrl* pane) : pane_(pane) {}
  void forgetPane() { pane_ = nullptr; }

  // Names the calls this object answers; an operation added below needs its flag here too.
  unsigned implementedOperations() const override {
    return InitializeLayout | GetMarginsForBorder | DrawPage | NumberOfPages | DrawNextPage |
           HasMorePages | PrintDidFinish | ResetPagesArray;
  }
  void printCtrlInitializeLayoutWithSize(KvPrintController& /*controller*/,
                                         const QSizeF& size) override {
    // The print controller shares ownership of this object and can outlive the pane, so each call
    // that reaches the pane tests the pointer first.
    if (pane_) pane_->printInitializeLayoutWithSize(size);
  }
  int printMehodsToUse() override { return 1; }
  KvPrintMargins getMarginsForBorder() override { return {0, 0, 0, 0}; }
  bool printCtrlDrawPageContentInContextWithRect(KvPrintController& /*controller*/, qint64 /*page*/,
                                                 QPainter* context, const QRectF& rect) override {
    if (pane_) pane_->printDrawPage(context, rect);
    // Reports the page as drawn even when the pane is gone and nothing was painted.
    return true;
  }
  qint64 numberOfPages() override { return 1; }
  bool printCtrlDrawNextPageContentInContextWithRect(KvPrintController& /*controller*/,
                                                     QPainter* /*context*/,
                                                     const QRectF& /*rect*/) override {
    return true;
  }
  // The job is a single page: the count is 1, nothing follows it, and the next-page call paints
  // nothing.
  bool hasMorePages() override { return false; }
  void kavaroPrintDidFinish(KvPrintController& /*controller*/) override {
    if (pane_) pane_->printDidFinish();
  }
  void resetPagesArray() override {}

 private:
  KvChartContentGuiCtrl* pane_;  // not owned; cleared when the pane goes
};

KvChartContentGuiCtrl::KvChartContentGuiCtrl() = default;

// The order matters: the print job ends while the pane is still whole, then popovers and the print
// view go, then the manager is told, and the screen views are dropped last.
KvChartContentGuiCtrl::~KvChartContentGuiCtrl() {
  // A job still drawing from this pane ends first; the printing object forgets the pane.
  cancelPrintJobOfPrintingObject(printer_);
  // The static cast holds because print() is the one place that fills printer_, and it makes this
  // type.
  if (auto* printer = static_cast<KvChartContentGuiCtrlPrinter*>(printer_.get()))
    printer->forgetPane();
  closeAllPopovers();
  printChartView_.reset();
  // Does nothing when the section has already detached the pane or the manager went first, since
  // both leave the pointer null.
  if (chartMgr_) chartMgr_->removeChartsGuiController(this);
  chartMgr_ = nullptr;
  unloadGui();
  chart_ = nullptr;
}

int32_t KvChartContentGuiCtrl::chartViewTypeOfChartType(qint64 chartType) {
  switch (chartType) {
    case 0:
      return 1;  // steps
    case 1:
      return 2;  // lines, smoothed
    case 2:
      return 3;  // bars
    case 3:
      return 4;  // pie
    default:
      return 0;  // the view's base type
  }
}

// ---- Hosting ----------------------------------------------------------------------------------

void KvChartContentGuiCtrl::loadGui() {
  // A second call while loaded changes nothing, so buttons and the theme observer are not added
  // twice.
  if (chrome_.contentView()) return;
  KvView* content = chrome_.makeContentView(this);
  // The chart stands on the theme's background (a report keeps its white page).
  content->setBackgroundColor(KvColor::kavaroBackgroundColor());
  chartView_ = new KvChartView(content);
  // A placeholder size; layoutContentView at the end of this method sets the real one.
  chartView_->setGeometry(0, 0, 300, 300);
  chartView_->setMinLabelDistance(20);
  // Holds until updateChartView finds both a chart and a manager; with either missing the view
  // keeps this type and has no data.
  chartView_->setChartType(2);
  chartView_->show();
  // The theme's colours are copied into the chart's data source when it is made, and into the
  // ground here: a theme change makes both again, or the old theme stays until the pane is
  // rebuilt. The observer goes with the content view.
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { themeDidChange(); }, content);
  chrome_.makeFunctionBar();
  // Makes a bar button and stores it in the given member. The inner callback copies the handler
  // and the member's address, because the parameters are gone by the time of a click; it reads the
  // member at the click, so the handler gets the current button as its sender and popover anchor.
  auto add = [this](bool left, const char* icon, const char* tooltip, const char* action,
                    void (KvChartContentGuiCtrl::*handler)(QObject*), KvFunctionBarButton** field) {
    *field = chrome_.addBarButton(left, icon, tooltip, action,
                                  [this, handler, field] { (this->*handler)(*field); });
  };
  add(true, "analyser_time_control.svg", "_RC_TIME_SETTINGS_BTN",
      KvAnalyserSettingsPopoverCtrl::kShowTimeSettingsAction,
      &KvChartContentGuiCtrl::showTimeSettings, &timeSettingsBtn_);
  add(true, "analyser_view_settings.svg", "_CHART_VIEW_SETTINGS_BTN",
      "showChartViewSettings:", &KvChartContentGuiCtrl::showChartViewSettings,
      &chartViewSettingsBtn_);
  add(false, "analyser_settings.svg", "_CHART_SETTINGS_BTN",
      "showChartSettings:", &KvChartContentGuiCtrl::showChartSettings, &chartSettingsBtn_);
  add(false, "analyser_accounts.svg", "_RC_ACCOUNT_SETTINGS_BTN",
      "showChartAccountSettings:", &KvChartContentGuiCtrl::showChartAccountSettings,
      &accountSettingsBtn_);
  add(false, "analyser_contacts.svg", "_RC_CONTACT_SETTINGS_BTN",
      "showChartContactSettings:", &KvChartContentGuiCtrl::showChartContactSettings,
      &contactSettingsBtn_);
  add(false, "analyser_categories.svg", "_RC_CATEGORY_SETTINGS_BTN",
      "showChartCategoriesSettings:", &KvChartContentGuiCtrl::showChartCategoriesSettings,
      &categoriesSettingsBtn_);
  add(false, "analyser_tags.svg", "_RC_TAG_SETTINGS_BTN",
      "showChartTagsSettings:", &KvChartContentGuiCtrl::showChartTagsSettings, &tagsSettingsBtn_);
  // The members filled above are what these calls work on, so they come after the last button. The
  // layout is last because it places the chart above the bar.
  updateFunctionBar();
  updateChartView();
  layoutContentView();
}

void KvChartContentGuiCtrl::addToContainerView(QWidget* container) {
  // Needs loadGui first: without a content view there is nothing to add and the call is ignored.
  if (!container || !chrome_.contentView()) return;
  chrome_.addToContainerView(container);
  layoutContentView();
}

void KvChartContentGuiCtrl::removeFromSuperView() { chrome_.removeFromSuperView(); }

void KvChartContentGuiCtrl::unloadGui() {
  if (!chrome_.contentView()) return;
  // Lets go of the chart data while the view still exists; after the unload the pointer may no
  // longer be used.
  if (chartView_) chartView_->setDataSource(nullptr);
  chrome_.unload();
  chartView_ = nullptr;
  // Cleared so that updateFunctionBar skips the buttons until the next loadGui makes new ones.
  timeSettingsBtn_ = chartViewSettingsBtn_ = chartSettingsBtn_ = accountSettingsBtn_ =
      contactSettingsBtn_ = categoriesSettingsBtn_ = tagsSettingsBtn_ = nullptr;
}

QString KvChartContentGuiCtrl::titleOfPane() const {
  return kvp::tr("_CHART", "KvCoreLocalizable");
}

// ---- Chart and manager --------------------------------------------------------------------

void KvChartContentGuiCtrl::setChart(KvCDChart* chart) {
  // Setting the same chart again refreshes nothing; changes within a chart arrive through
  // updateChartKeyPath and dataSourceChangedForChart.
  if (chart == chart_) return;
  chart_ = chart;
  updateFunctionBar();
  updateChartView();
  // The period control edits the current chart's period, so it has to read the new one.
  if (KvTimeGuiCtrl* time = timeGuiCtrl()) time->updateFromTimeDelegate();
}

void KvChartContentGuiCtrl::setChartMgr(KvCChartsManager* manager) {
  // Returning early keeps the pane from being unregistered and registered again with the same
  // manager.
  if (manager == chartMgr_) return;
  if (chartMgr_) chartMgr_->removeChartsGuiController(this);
  chartMgr_ = manager;
  if (chartMgr_) chartMgr_->addChartsGuiController(this);
  // The function bar needs no refresh here, since its buttons depend on the chart alone.
  updateChartView();
}

void KvChartContentGuiCtrl::updateFunctionBar() {
  if (!functionBar()) return;
  // Without a chart both values count as 0, so the contact, category and tag buttons hide and the
  // view settings button stays visible.
  const qint64 source = chart_ ? chart_->chart_data_source_type() : 0;
  const qint64 type = chart_ ? chart_->chart_type() : 0;
  // The account balance knows no contacts, categories or tags; a pie has no value axis.
  for (KvFunctionBarButton* button :
       {contactSettingsBtn_, categoriesSettingsBtn_, tagsSettingsBtn_})
    if (button) button->setHidden(source == 0);
  if (chartViewSettingsBtn_) chartViewSettingsBtn_->setHidden(type == kPieChartType);
  for (KvFunctionBarButton* button : {timeSettingsBtn_, chartSettingsBtn_, accountSettingsBtn_})
    if (button) button->setHidden(false);
}

void KvChartContentGuiCtrl::updateChartView() {
  if (!chartView_) return;
  if (chart_ && chartMgr_) {
    // For example, stored type 2 gives view type 3, bars.
    const int32_t type = chartViewTypeOfChartType(chart_->chart_type());
    chartView_->setChartType(type);
    std::shared_ptr<BRChartDataSource> source =
        chartSourceOfMatrix(chartMgr_->chartDataSourceForChart(chart_));
    // Colours go in before the view gets the source. Each update asks the manager again, so the
    // colours have to be applied every time.
    if (source) applyChartThemeColors(*source);
    chartView_->setDataSource(source);
    if (type == kLinesViewType) chartView_->setSmoothLines(true);
  } else {
    // With no chart or no manager the old data must not stay on screen.
    chartView_->setDataSource(nullptr);
  }
  chartView_->update();
}

void KvChartContentGuiCtrl::themeDidChange() {
  KvView* content = chrome_.contentView();
  if (!content) return;
  content->setBackgroundColor(KvColor::kavaroBackgroundColor());
  // Fetches the source again and colours it with the new theme.
  updateChartView();
  content->update();
}

void KvChartContentGuiCtrl::layoutContentView() {
  const KvView* content = chrome_.contentView();
  if (!content) return;
  const QRectF B = content->bounds();
  // The bars are placed first because their frames are read below to find the chart's lower edge.
  chrome_.layoutBars(B, B.width());
  // The shown period control keeps the chart above it: over the chart it covered the bars, the
  // column labels and the legend.
  double bottom = B.y() + B.height() - kChartInset;
  // For bounds of 600 by 400 at the origin, bottom starts at 380. A period control whose top is at
  // 300 lowers it to 296, and a bar top at 360 would allow 356, so 296 stays. The chart then gets
  // x 20, y 20, width 560 and height 276.
  if (const KvTimeGuiCtrl* time = timeGuiCtrl(); time && time->isShowing())
    bottom = std::min(bottom, time->frame().top() - 4);
  // Nor does the function bar cover its legend and column labels.
  if (const KvFunctionBar* bar = functionBar()) bottom = std::min(bottom, bar->frame().top() - 4);
  // In a very low pane bottom can lie above the chart's top edge; the maximum with 0 keeps the
  // height from turning negative.
  if (chartView_)
    chartView_->setGeometry(QRectF(B.x() + kChartInset, B.y() + kChartInset,
                                   B.width() - 2 * kChartInset,
                                   std::max(0.0, bottom - B.y() - kChartInset))
                                .toRect());
}

// ---- Bar actions --------------------------------------------------------------------------

void KvChartContentGuiCtrl::showTimeSettings(QObject* /*sender*/) {
  // Shown or hidden, the chart's room changes with it.
  chrome_.toggleTimeControl(this);
  layoutContentView();
}

bool KvChartContentGuiCtrl::closedChartSettingsOfThisChart() {
  // The controller is made before any test, so callers can use chartSettingsCtrl_ without a null
  // check after this returns false.
  if (!chartSettingsCtrl_) {
    chartSettingsCtrl_ = std::make_unique<KvChartSettingsGuiCtrl>();
    chartSettingsCtrl_->setDelegate(this);
  }
  // Settings open for a different chart are not closed here; the caller goes on to show them for
  // the current one.
  if (!chartSettingsCtrl_->isShowing() || chartSettingsCtrl_->currentChart() != chart_)
    return false;
  chartSettingsCtrl_->closeSettings();
  return true;
}

void KvChartContentGuiCtrl::showChartSettings(QObject* sender) {
  // The tests run from left to right, so without a chart or manager no controller is made and
  // nothing is closed.
  if (!chart_ || !chartMgr_ || closedChartSettingsOfThisChart()) return;
  QWidget* anchor = qobject_cast<QWidget*>(sender);
  if (!anchor) anchor = chartSettingsBtn_;
  chartSettingsCtrl_->showSettingsForViewForChartWithChartsManager(anchor, chart_, chartMgr_);
  // The bar stays up while the popover shows; analyserObjectGuiDidClose lets it hide again.
  if (chartSettingsCtrl_->isShowing() && functionBar()) functionBar()->setAutoHideBar(false);
}

void KvChartContentGuiCtrl::showChartSettingsWithArrowDirection(QObject* sender,
                                                                int /*arrowDirection*/) {
  if (!chart_ || !chartMgr_) return;
  auto* anchor = qobject_cast<QWidget*>(sender);
  if (!anchor) {
    // A null sender makes showChartSettings fall back to its button, and it does the whole toggle
    // itself.
    showChartSettings(nullptr);
    return;
  }
  if (closedChartSettingsOfThisChart()) return;
  // Beside the list row, whatever direction was asked.
  chartSettingsCtrl_->showSettingsForViewForChartWithChartsManagerArrowDirection(anchor, chart_,
                                                                                 chartMgr_, 0);
}

void KvChartContentGuiCtrl::showChartViewSettings(QObject* sender) {
  if (!chart_ || !chartMgr_) return;
  if (!chartViewSettingsCtrl_) {
    chartViewSettingsCtrl_ = std::make_unique<KvChartViewSettingsGuiCtrl>();
    chartViewSettingsCtrl_->setDelegate(this);
  }
  // Unlike the chart settings, an open popover is closed whichever chart it shows. This comes
  // before the sender is examined, so closing works without an anchor while opening needs one.
  if (chartViewSettingsCtrl_->isShowing()) {
    chartViewSettingsCtrl_->closeSettings();
    return;
  }
  auto* anchor = qobject_cast<QWidget*>(sender);
  if (!anchor) return;
  chartViewSettingsCtrl_->showSettingsForViewForChartWithChartsManager(anchor, chart_, chartMgr_);
  if (chartViewSettingsCtrl_->isShowing() && functionBar()) functionBar()->setAutoHideBar(false);
}

void KvChartContentGuiCtrl::toggleFilterPopover(KvAnalyserFilterPopovers::Filter filter,
                                                QObject* sender) {
  // All four filter buttons end here, and a click without a chart or manager is ignored.
  if (chart_ && chartMgr_) filterPopovers_.toggle(filter, sender, chart_, chartMgr_, functionBar());
}

void KvChartContentGuiCtrl::showChartAccountSettings(QObject* sender) {
  toggleFilterPopover(KvAnalyserFilterPopovers::Filter::Accounts, sender);
}

void KvChartContentGuiCtrl::showChartContactSettings(QObject* sender) {
  toggleFilterPopover(KvAnalyserFilterPopovers::Filter::Contacts, sender);
}

void KvChartContentGuiCtrl::showChartCategoriesSettings(QObject* sender) {
  toggleFilterPopover(KvAnalyserFilterPopovers::Filter::Categories, sender);
}

void KvChartContentGuiCtrl::showChartTagsSettings(QObject* sender) {
  toggleFilterPopover(KvAnalyserFilterPopovers::Filter::Tags, sender);
}

bool KvChartContentGuiCtrl::anyBarPopoverShowing() const {
  return (chartSettingsCtrl_ && chartSettingsCtrl_->isShowing()) || filterPopovers_.anyShowing();
}

void KvChartContentGuiCtrl::closeAllPopovers() {
  auto close = [](auto& ctrl) {
    if (!ctrl) return;
    // The delegate is cleared before closing so that the close does not call back into a pane that
    // is being torn down.
    ctrl->setDelegate(nullptr);
    ctrl->closeSettings();
    ctrl.reset();
  };
  close(chartSettingsCtrl_);
  close(chartViewSettingsCtrl_);
  filterPopovers_.closeAll();
}

void KvChartContentGuiCtrl::analyserObjectGuiDidClose(QObject& /*controller*/) {
  // One popover closing is not enough: the bar may hide only when no other one counted by
  // anyBarPopoverShowing is still open.
  if (!anyBarPopoverShowing() && functionBar()) functionBar()->setAutoHideBar(true);
}

// ---- Manager callbacks --------------------------------------------------------------------

void KvChartContentGuiCtrl::updateChartKeyPath(KvCDChart* chart, const QString& keyPath) {
  // The manager reports on its other charts too; only the shown one matters here.
  if (!chart || chart != chart_) return;
  // A null key path refreshes everything, a named one only its own part, and other names are
  // ignored. An empty but non-null string matches no branch and does nothing.
  if (keyPath.isNull()) {
    if (KvTimeGuiCtrl* time = timeGuiCtrl()) time->updateFromTimeDelegate();
    updateFunctionBar();
    updateChartView();
  } else if (keyPath == QLatin1String("auto_time_period")) {
    if (KvTimeGuiCtrl* time = timeGuiCtrl()) time->updateFromTimeDelegate();
  } else if (keyPath == QLatin1String("chart_data_source_type")) {
    updateFunctionBar();
  } else if (keyPath == QLatin1String("chart_type")) {
    updateChartView();
  }
}

void KvChartContentGuiCtrl::dataSourceChangedForChart(KvCDChart* chart) {
  if (chart && chart == chart_) updateChartView();
}

void KvChartContentGuiCtrl::chartManagerWillDeallocate(KvCChartsManager* manager) {
  // Only forgets the pointer: the manager is on its way out, so the pane does not unregister from
  // it.
  if (manager && manager == chartMgr_) chartMgr_ = nullptr;
}

// ---- Period control -----------------------------------------------------------------------

KvCDAnalyserObject* KvChartContentGuiCtrl::periodObject() const { return chart_; }

KvCAnalyserObjectManagerProtocol* KvChartContentGuiCtrl::periodManager() const { return chartMgr_; }

void KvChartContentGuiCtrl::neededSizeForTimeControlChanged(KvTimeGuiCtrl& /*control*/) {
  layoutContentView();
}

// The period control asks to be closed while it shows, so the toggle hides it and the chart gets
// the room back.
void KvChartContentGuiCtrl::closeGuiCtrl() { showTimeSettings(nullptr); }

QWidget* KvChartContentGuiCtrl::viewToIgnoreTouch() const { return timeSettingsBtn_; }

void KvChartContentGuiCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF& /*frame*/) {
  if (&view == chrome_.contentView()) layoutContentView();
}

// ---- Printing -----------------------------------------------------------------------------

void KvChartContentGuiCtrl::print(QObject* sender) {
  KvPrintController* controller = KvPrintController::getSharedPrintCtrl();
  // The controller is shared, so a job started elsewhere also blocks this one.
  if (!controller || controller->isPrinting() || !chart_ || !chartMgr_) return;
  if (chartView_ && chartView_->window()) controller->setModalWindow(chartView_->window());
  // Made at the first print and used again for later ones.
  if (!printer_) printer_ = std::make_shared<KvChartContentGuiCtrlPrinter>(this);
  controller->setPrintingObjAndStartPrintWithSender(printer_, sender);
}

void KvChartContentGuiCtrl::printInitializeLayoutWithSize(const QSizeF& size) {
  if (!printChartView_) printChartView_ = std::make_unique<KvChartView>();
  // Widget geometry is in whole pixels: a page of 595.3 by 841.9 gives a view of 595 by 842. The
  // exact page size is passed again when drawing.
  printChartView_->setGeometry(QRectF(QPointF(), size).toRect());
  // The screen view's settings are copied so the page matches the screen. With the pane unloaded
  // there is nothing to copy, and a new print view stays without data.
  if (chartView_) {
    printChartView_->setChartType(chartView_->chartType());
    // The same data, not a copy.
    printChartView_->setDataSource(chartView_->dataSource());
    printChartView_->setZoomfactor(chartView_->zoomfactor());
    printChartView_->setMinLabelDistance(chartView_->minLabelDistance());
    printChartView_->setSmoothLines(chartView_->smoothLines());
  }
  printChartView_->update();
}

void KvChartContentGuiCtrl::printDrawPage(QPainter* context, const QRectF& rect) {
  if (!printChartView_ || !context) return;
  // Pages are drawn in points with y growing downward, as the chart draws: it goes into the
  // page rectangle as it is, without the mirror a y-up page would need.
  // The screen's chart data in paper colours while the page is drawn.
  const std::shared_ptr<BRChartDataSource> source = printChartView_->dataSource();
  // The source is shared with the screen view and is recoloured in place, so the theme colours
  // must be put back at the end or the screen would go on with paper colours.
  if (source) applyChartPaperColors(*source);
  context->save();
  // The chart draws from its own origin: with a page rectangle starting at (36, 48), its point (0,
  // 0) lands there. The save and restore around it keep this shift from leaking into later
  // drawing.
  context->translate(rect.topLeft());
  printChartView_->drawForPrintingIntoCGContext(*context, rect.size());
  context->restore();
  if (source) applyChartThemeColors(*source);
}

// Also gives up the print view's share of the data source; the next job's layout call makes a new
// view.
void KvChartContentGuiCtrl::printDidFinish() { printChartView_.reset(); }
