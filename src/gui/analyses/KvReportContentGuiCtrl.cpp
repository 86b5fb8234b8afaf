/*
 * Puts a report together as a page of blocks and hosts it in a scrolling pane with a function bar,
 * popovers and printing. loadGui builds the views; from then on a new report or a manager callback
 * leads to updateFromReport, which empties the page, refills it through composeReportPage and goes
 * on to layoutContentView. composeReportPage uses nothing of the pane, so the print job can call
 * it for a page of its own. Report and manager are not owned; the pane is registered with the
 * manager from setReportMgr on, whether or not its views are loaded.
 */
#include "KvReportContentGuiCtrl.h"

#include <cmath>
#include <optional>

#include "KvAnalyserSettingsPopoverCtrl.h"
#include "KvAnalysesPrintJob.h"
#include "KvCDReport.h"
#include "KvCReportsManager.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvOsxScroller.h"
#include "KvPrintController.h"
#include "KvReportBalanceSubview.h"
#include "KvReportHeaderSubview.h"
#include "KvReportMainView.h"
#include "KvReportOverviewBalanceSubview.h"
#include "KvReportOverviewIncomeExpensesSubview.h"
#include "KvReportOverviewSubview.h"
#include "KvReportPrintCtrl.h"
#include "KvReportSettingsGuiCtrl.h"
#include "KvReportTimeSubview.h"
#include "KvReportTopCategoriesSplitSubview.h"
#include "KvReportTopCategoriesSubview.h"
#include "KvReportTopContactsSplitSubview.h"
#include "KvReportTopContactsSubview.h"
#include "KvReportTopTagsSplitSubview.h"
#include "KvReportTopTagsSubview.h"
#include "KvReportViewSettingsGuiCtrl.h"
#include "KvScrollView.h"
#include "KvTimeGuiCtrl.h"
#include "Localization.h"

namespace {

constexpr qint64 kBalanceReport = 6;

// A missing key gives an invalid QVariant, which reads as false: a block without a setting is left
// out.
bool isOn(const QVariantMap& settings, const char* key) {
  return settings.value(QLatin1String(key)).toBool();
}

// The period tables: view-setting key, title key, list of the income and expense types, list of
// the balance type.
struct PeriodRow {
  const char* settingKey;
  const char* titleKey;
  const char* listKey;
  const char* balanceListKey;
};

// Gone through in this order by composeReportPage: with show_weeks on, report type 0 lists
// weekArray and type 6 weekBalanceArray. Days are not here because only type 6 has a table for
// them.
constexpr PeriodRow kPeriodRows[] = {
    {"show_weeks", "_WEEKS", "weekArray", "weekBalanceArray"},
    {"show_months", "_MONTHS", "monthArray", "monthBalanceArray"},
    {"show_quarters", "_QUARTERS", "quarterArray", "quarterBalanceArray"},
    {"show_years", "_YEARS", "yearArray", "yearBalanceArray"},
};

QString coreText(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }

}  // namespace

KvReportContentGuiCtrl::KvReportContentGuiCtrl() = default;

// The order matters. The print job holds plain pointers to report and manager, so it is ended
// first; the popovers close while reportMgr_ is still set; and the manager is left before the
// views go.
KvReportContentGuiCtrl::~KvReportContentGuiCtrl() {
  cancelPrintJob();
  closeAllPopovers();
  if (reportMgr_) reportMgr_->removeReportGuiController(this);
  reportMgr_ = nullptr;
  unloadGui();
  report_ = nullptr;
}

// ---- Composition --------------------------------------------------------------------------

void KvReportContentGuiCtrl::composeReportPage(KvReportMainView& page, KvCDReport* report) {
  if (!report) return;
  const double W = page.bounds().width();
  const QRectF frame(0, 0, W, 100);
  // Without stored settings the map is empty, isOn is false for each key, and only the header is
  // added.
  const QVariantMap S = report->gui_settings_dict().value_or(QVariantMap());
  // The type picks the blocks. Types 0, 1, 3 and 4 get single top lists, 2 and 5 split ones, and 6
  // gets balance tables instead. With all settings on, type 2 gives the header, the overview and
  // three split lists; type 6 gives the header, the overview and tables for days, weeks, months,
  // quarters and years.
  const qint64 T = report->report_type();
  auto add = [&page](KvReportGeneralSubview* block) {
    page.addReportSubview(block);
    block->updateViewData();
  };
  add(new KvReportHeaderSubview(frame, report, isOn(S, "show_filter")));
  // The header stays for a type outside the range, such as 7 or -1; the blocks below have no case
  // for it.
  if (T < 0 || T > kBalanceReport) return;
  const bool split = T == 2 || T == 5;
  const bool profitLossMode = T == 5;
  if (isOn(S, "show_overview")) {
    if (T == 2)
      add(new KvReportOverviewIncomeExpensesSubview(frame, report));
    else if (T == kBalanceReport)
      add(new KvReportOverviewBalanceSubview(frame, report));
    else
      add(new KvReportOverviewSubview(frame, report));
  }
  if (T == kBalanceReport && isOn(S, "show_days"))
    add(new KvReportBalanceSubview(frame, report, coreText("_DAYS"),
                                   QStringLiteral("dayBalanceArray")));
  if (T != kBalanceReport) {
    if (isOn(S, "show_cats")) {
      if (split)
        add(new KvReportTopCategoriesSplitSubview(frame, report, profitLossMode));
      else
        add(new KvReportTopCategoriesSubview(frame, report));
    }
    if (isOn(S, "show_tags")) {
      if (split)
        add(new KvReportTopTagsSplitSubview(frame, report, profitLossMode));
      else
        add(new KvReportTopTagsSubview(frame, report, true));
    }
    if (isOn(S, "show_contacts")) {
      if (split)
        add(new KvReportTopContactsSplitSubview(frame, report, profitLossMode));
      else
        add(new KvReportTopContactsSubview(frame, report));
    }
  }
  // Income and expenses together have no period lists.
  if (T == 2) return;
  for (const PeriodRow& row : kPeriodRows) {
    if (!isOn(S, row.settingKey)) continue;
    if (T == kBalanceReport) {
      add(new KvReportBalanceSubview(frame, report, coreText(row.titleKey),
                                     QString::fromLatin1(row.balanceListKey)));
      continue;
    }
    auto* table = new KvReportTimeSubview(frame, report, coreText(row.titleKey),
                                          QString::fromLatin1(row.listKey));
    // Only types 3, 4 and 5 can pass this test: 2 has returned and 6 has gone on to the next row.
    // The options are set before add, because add fills the table at once.
    if (T >= 3) {
      table->setShowPercentValues(false);
      table->setDisplayTopNegativValues(true);
    }
    add(table);
  }
}

void KvReportContentGuiCtrl::updateFromReport() {
  ++compositionCount_;
  if (reportMainView_) {
    // The old blocks go first, since composeReportPage only appends.
    reportMainView_->removeAllReportSubviews();
    composeReportPage(*reportMainView_, report_);
    // Type 6 has no contact, category or tag lists, so the buttons for those settings are hidden.
    // This is set again on each call, since the next report may be of another type.
    const bool balance = report_ && report_->report_type() == kBalanceReport;
    for (KvFunctionBarButton* button :
         {contactSettingsBtn_, categoriesSettingsBtn_, tagsSettingsBtn_})
      if (button) button->setHidden(balance);
    reportMainView_->layoutSubviews();
  }
  layoutContentView();
  if (KvTimeGuiCtrl* time = timeGuiCtrl()) time->updateFromTimeDelegate();
}

// ---- Hosting ------------------------------------------------------------------------------

void KvReportContentGuiCtrl::loadGui() {
  // A second call while the views exist does nothing, so they are not built twice.
  if (chrome_.contentView()) return;
  KvView* content = chrome_.makeContentView(this);
  scrollView_ = new KvScrollView(QRectF(0, 0, 300, 300), content);
  scrollView_->setStretchDocumentViewWidth(false);
  if (KvOsxScroller* scroller = scrollView_->verticalScroller())
    scroller->setBackgroundColor(KvColor::whiteColor());
  reportMainView_ = new KvReportMainView(QRectF(0, 0, 300, 600));
  // setReportMgr may have run before there was a page, so the manager is handed on here.
  reportMainView_->setReportsMgr(reportMgr_);
  scrollView_->addSubviewScrollable(reportMainView_);
  chrome_.makeFunctionBar();
  // field is the address of the member, copied into the handler. The button does not exist yet
  // when the handler is made, so *field is read at the click and then gives the button as sender
  // and popover anchor.
  auto add = [this](bool left, const char* icon, const char* tooltip, const char* action,
                    void (KvReportContentGuiCtrl::*handler)(QObject*),
                    KvFunctionBarButton** field) {
    *field = chrome_.addBarButton(left, icon, tooltip, action,
                                  [this, handler, field] { (this->*handler)(*field); });
  };
  add(true, "analyser_time_control.svg", "_RC_TIME_SETTINGS_BTN",
      KvAnalyserSettingsPopoverCtrl::kShowTimeSettingsAction,
      &KvReportContentGuiCtrl::showTimeSettings, &timeSettingsBtn_);
  add(true, "analyser_view_settings.svg", "_REPORT_VIEW_SETTINGS_BTN",
      "showViewSettings:", &KvReportContentGuiCtrl::showViewSettings, &viewSettingsBtn_);
  add(false, "analyser_settings.svg", "_REPORT_SETTINGS_BTN",
      "showReportSettings:", &KvReportContentGuiCtrl::showReportSettings, &reportSettingsBtn_);
  add(false, "analyser_accounts.svg", "_RC_ACCOUNT_SETTINGS_BTN",
      "showReportAccountSettings:", &KvReportContentGuiCtrl::showReportAccountSettings,
      &accountSettingsBtn_);
  add(false, "analyser_contacts.svg", "_RC_CONTACT_SETTINGS_BTN",
      "showReportContactSettings:", &KvReportContentGuiCtrl::showReportContactSettings,
      &contactSettingsBtn_);
  add(false, "analyser_categories.svg", "_RC_CATEGORY_SETTINGS_BTN",
      "showReportCategoriesSettings:", &KvReportContentGuiCtrl::showReportCategoriesSettings,
      &categoriesSettingsBtn_);
  add(false, "analyser_tags.svg", "_RC_TAG_SETTINGS_BTN",
      "showReportTagsSettings:", &KvReportContentGuiCtrl::showReportTagsSettings,
      &tagsSettingsBtn_);
  updateFromReport();
}

void KvReportContentGuiCtrl::addToContainerView(QWidget* container) {
  if (!container || !chrome_.contentView()) return;
  chrome_.addToContainerView(container);
  layoutContentView();
}

void KvReportContentGuiCtrl::removeFromSuperView() { chrome_.removeFromSuperView(); }

void KvReportContentGuiCtrl::unloadGui() {
  if (!chrome_.contentView()) return;
  // The page lets go of the manager before chrome_ takes the views down. The pointers are cleared
  // afterwards, and the null checks in the other methods depend on that.
  if (reportMainView_) reportMainView_->setReportsMgr(nullptr);
  chrome_.unload();
  scrollView_ = nullptr;
  reportMainView_ = nullptr;
  timeSettingsBtn_ = viewSettingsBtn_ = reportSettingsBtn_ = accountSettingsBtn_ =
      contactSettingsBtn_ = categoriesSettingsBtn_ = tagsSettingsBtn_ = nullptr;
}

QString KvReportContentGuiCtrl::titleOfPane() const { return coreText("_REPORT"); }

void KvReportContentGuiCtrl::setReport(KvCDReport* report) {
  if (report == report_) return;
  report_ = report;
  updateFromReport();
}

void KvReportContentGuiCtrl::setReportMgr(KvCReportsManager* manager) {
  if (manager == reportMgr_) return;
  if (reportMgr_) reportMgr_->removeReportGuiController(this);
  reportMgr_ = manager;
  if (reportMgr_) reportMgr_->addReportGuiController(this);
  if (reportMainView_) reportMainView_->setReportsMgr(manager);
}

double KvReportContentGuiCtrl::mainViewZoomFactor() const {
  return reportMainView_ ? reportMainView_->zoom_factor() : 1.0;
}

void KvReportContentGuiCtrl::setMainViewZoomFactor(double zoom) {
  if (!reportMainView_) return;
  reportMainView_->setZoom_factor(zoom);
  layoutContentView();
}

void KvReportContentGuiCtrl::layoutContentView() {
  const KvView* content = chrome_.contentView();
  if (!content) return;
  const QRectF B = content->bounds();
  scrollView_->setFrame(B);
  double V = B.width();
  if (reportMainView_) {
    // The page is as wide as the visible area; a vertical scroller that comes or goes with the
    // page's new height changes that width, and the page is laid out once more for it.
    V = scrollView_->documentVisibleRect().width();
    // For example, the page is laid out 800 points wide and turns out too tall; a scroller of 15
    // points then leaves 785, and the second pass lays the page out for 785. Had 800 stayed
    // visible, the loop would have ended after one pass. The limit of two keeps the page from
    // switching endlessly between widths when the scroller comes and goes.
    for (int pass = 0; pass < 2; ++pass) {
      reportMainView_->setFrame(
          QRectF(QPointF(0, 0), QSizeF(V, reportMainView_->frame().height())));
      // Asked after the width is set, as the height depends on it; only then does the page get its
      // frame for this pass.
      const double N = reportMainView_->neededReportViewHeight();
      reportMainView_->setFrame(QRectF(0, 0, V, N));
      // Room below the page for the function bar, which comes up over the pane's foot: the
      // page's last lines can be scrolled above it.
      const double bar = functionBar() ? KvAnalysesPaneChrome::kFunctionBarHeight : 0;
      scrollView_->setScrollableContentSize(QSizeF(V, N + bar));
      const double visible = scrollView_->documentVisibleRect().width();
      if (visible == V) break;
      V = visible;
    }
  }
  chrome_.layoutBars(B, V);
}

// ---- Bar actions --------------------------------------------------------------------------

void KvReportContentGuiCtrl::showTimeSettings(QObject* /*sender*/) {
  if (chrome_.toggleTimeControl(this)) layoutContentView();
}

void KvReportContentGuiCtrl::openReportSettings(QObject* sender,
                                                std::optional<int> arrowDirection) {
  if (!report_ || !reportMgr_) return;
  // Made on first use and kept for later; the delegate link is what brings
  // analyserObjectGuiDidClose back here.
  if (!reportSettingsCtrl_) {
    reportSettingsCtrl_ = std::make_unique<KvReportSettingsGuiCtrl>();
    reportSettingsCtrl_->setDelegate(this);
  }
  // A second click for the same report closes the popover. If it is open for another report, the
  // method goes on and shows it for the current one.
  if (reportSettingsCtrl_->isShowing() && reportSettingsCtrl_->currentReport() == report_) {
    reportSettingsCtrl_->closeSettings();
    return;
  }
  auto* anchor = qobject_cast<QWidget*>(sender);
  // The arrow direction counts only with a widget to point at; without one the popover opens at
  // reportSettingsBtn_ and the direction is dropped.
  if (anchor && arrowDirection)
    reportSettingsCtrl_->showSettingsForViewForReportWithChartsManagerArrowDirection(
        anchor, report_, reportMgr_, *arrowDirection);
  else
    reportSettingsCtrl_->showSettingsForViewForReportWithChartsManager(
        anchor ? anchor : reportSettingsBtn_, report_, reportMgr_);
  if (!reportSettingsCtrl_->isShowing()) return;
  // The bar stays up while a popover is open; analyserObjectGuiDidClose lets it hide again.
  if (functionBar()) functionBar()->setAutoHideBar(false);
  reportSettingsCtrl_->setReportContentGuiCtrl(this);
}

void KvReportContentGuiCtrl::showReportSettings(QObject* sender) {
  openReportSettings(sender, std::nullopt);
}

void KvReportContentGuiCtrl::showReportSettingsWithArrowDirection(QObject* sender,
                                                                  int arrowDirection) {
  openReportSettings(sender, arrowDirection);
}

void KvReportContentGuiCtrl::showViewSettings(QObject* sender) {
  if (!report_ || !reportMgr_) return;
  if (!viewSettingsCtrl_) {
    viewSettingsCtrl_ = std::make_unique<KvReportViewSettingsGuiCtrl>();
    viewSettingsCtrl_->setDelegate(this);
  }
  // When open, it closes whichever report it shows. Unlike the report settings, opening it needs a
  // widget as sender; there is no button to fall back on.
  if (viewSettingsCtrl_->isShowing()) {
    viewSettingsCtrl_->closeSettings();
    return;
  }
  auto* anchor = qobject_cast<QWidget*>(sender);
  if (!anchor) return;
  viewSettingsCtrl_->showSettingsForViewForReportWithChartsManager(anchor, report_, reportMgr_);
  if (viewSettingsCtrl_->isShowing() && functionBar()) functionBar()->setAutoHideBar(false);
}

void KvReportContentGuiCtrl::toggleFilterPopover(KvAnalyserFilterPopovers::Filter filter,
                                                 QObject* sender) {
  if (report_ && reportMgr_)
    filterPopovers_.toggle(filter, sender, report_, reportMgr_, functionBar());
}

void KvReportContentGuiCtrl::showReportAccountSettings(QObject* sender) {
  toggleFilterPopover(KvAnalyserFilterPopovers::Filter::Accounts, sender);
}

void KvReportContentGuiCtrl::showReportContactSettings(QObject* sender) {
  toggleFilterPopover(KvAnalyserFilterPopovers::Filter::Contacts, sender);
}

void KvReportContentGuiCtrl::showReportCategoriesSettings(QObject* sender) {
  toggleFilterPopover(KvAnalyserFilterPopovers::Filter::Categories, sender);
}

void KvReportContentGuiCtrl::showReportTagsSettings(QObject* sender) {
  toggleFilterPopover(KvAnalyserFilterPopovers::Filter::Tags, sender);
}

bool KvReportContentGuiCtrl::anyPopoverShowing() const {
  return (reportSettingsCtrl_ && reportSettingsCtrl_->isShowing()) ||
         (viewSettingsCtrl_ && viewSettingsCtrl_->isShowing()) || filterPopovers_.anyShowing();
}

void KvReportContentGuiCtrl::closeAllPopovers() {
  auto close = [](auto& ctrl) {
    if (!ctrl) return;
    // The delegate goes first, so that closing does not call analyserObjectGuiDidClose on a pane
    // that may be in its destructor.
    ctrl->setDelegate(nullptr);
    ctrl->closeSettings();
    ctrl.reset();
  };
  close(reportSettingsCtrl_);
  close(viewSettingsCtrl_);
  filterPopovers_.closeAll();
}

void KvReportContentGuiCtrl::analyserObjectGuiDidClose(QObject& /*controller*/) {
  // The bar may hide only after the last popover has closed: closing the view settings while the
  // report settings are still open changes nothing.
  if (!anyPopoverShowing() && functionBar()) functionBar()->setAutoHideBar(true);
}

// ---- Manager callbacks --------------------------------------------------------------------

void KvReportContentGuiCtrl::updateReportKeyPath(KvCDReport* report, const QString& keyPath) {
  if (!report || report != report_) return;
  // A null key path passes both tests of this method. auto_time_period refreshes only the time
  // control; name recomposes the page, which updates the time control as well. isNull is not
  // isEmpty: an empty but non-null path matches neither.
  if (timeGuiCtrl() && (keyPath.isNull() || keyPath == QLatin1String("auto_time_period")))
    timeGuiCtrl()->updateFromTimeDelegate();
  // The header shows the name; other changes arrive with the data-change callback.
  if (keyPath.isNull() || keyPath == QLatin1String("name")) updateFromReport();
}

void KvReportContentGuiCtrl::dataChangedForReport(KvCDReport* report) {
  if (report && report == report_) updateFromReport();
}

void KvReportContentGuiCtrl::reportManagerWillDeallocate(KvCReportsManager* manager) {
  // The manager is going away, so it is not asked to drop the pane; with reportMgr_ null the
  // destructor and setReportMgr skip that call as well.
  if (manager && manager == reportMgr_) reportMgr_ = nullptr;
}

// ---- Period control -----------------------------------------------------------------------

KvCDAnalyserObject* KvReportContentGuiCtrl::periodObject() const { return report_; }

KvCAnalyserObjectManagerProtocol* KvReportContentGuiCtrl::periodManager() const {
  return reportMgr_;
}

void KvReportContentGuiCtrl::neededSizeForTimeControlChanged(KvTimeGuiCtrl& /*control*/) {
  layoutContentView();
}

// showTimeSettings toggles, so this closes the control only if it is open.
void KvReportContentGuiCtrl::closeGuiCtrl() { showTimeSettings(nullptr); }

QWidget* KvReportContentGuiCtrl::viewToIgnoreTouch() const { return timeSettingsBtn_; }

void KvReportContentGuiCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF& /*frame*/) {
  // Only the pane's own content view counts; frame changes of other views do not start a layout.
  if (&view == chrome_.contentView()) layoutContentView();
}

// ---- Printing -----------------------------------------------------------------------------

void KvReportContentGuiCtrl::print(QObject* sender) {
  KvPrintController* controller = KvPrintController::getSharedPrintCtrl();
  if (!controller || controller->isPrinting() || !report_ || !reportMgr_) return;
  if (contentView() && contentView()->window()) controller->setModalWindow(contentView()->window());
  // Local copies, so that the job keeps the report it was started with when setReport changes the
  // pane's.
  KvCDReport* report = report_;
  KvCReportsManager* manager = reportMgr_;
  // The printing object composes its own page for the paper; the pane ends the job before it
  // goes, so report and manager outlive it.
  printer_ = std::make_shared<KvReportPrintCtrl>([report, manager](KvReportMainView& page) {
    page.setReportsMgr(manager);
    composeReportPage(page, report);
  });
  controller->setPrintingObjAndStartPrintWithSender(printer_, sender);
}

void KvReportContentGuiCtrl::cancelPrintJob() { cancelPrintJobOfPrintingObject(printer_); }
