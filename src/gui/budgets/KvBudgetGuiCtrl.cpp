/*
 * Runs the budget pane in one of two modes, chosen by currentBudgetList_: a single budget with its
 * chart, status and entries, or a folder as a table of charts. Feeding fills currentBudgets_, then
 * updateRelevantTransactionsFromBudget rebuilds entries, chart data, tables and messages from it.
 * The views are built on first hosting, so the pane may be fed before they exist. Notices from the
 * budget manager first remove objects that are gone, because the pane holds plain pointers to
 * them, and then refresh as little as the change needs.
 */
#include "KvBudgetGuiCtrl.h"

#include <QtCore/QEvent>
#include <QtGui/QWheelEvent>

#include <algorithm>
#include <cmath>

#include "BRChartDataSource.h"
#include "FontTable.h"
#include "KvAnalyserSettingsPopoverCtrl.h"
#include "KvBudgetChartViewCell.h"
#include "KvBudgetFolderSettingsGuiCtrl.h"
#include "KvBudgetSettingsGuiCtrl.h"
#include "KvCBudgetManager.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvCOpenDatabaseManager.h"
#include "KvChartView.h"
#include "KvEntryWrapperCell.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvNameTypeAhead.h"
#include "KvOsxTableView.h"
#include "KvScrollView.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "KvTimeGuiCtrl.h"
#include "KvTitleLabel.h"
#include "KvTransactionListRowView.h"
#include "KvViewBorderedContainerView.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "WheelScroll.h"

namespace {

constexpr int32_t kFilledBarChart = 5;
constexpr int kTruncateTail = 4;
constexpr int kWordWrap = 0;
constexpr double kLabelPadding = 4;
const QString kEntryCellIdentifier = QStringLiteral("EntryWrapperCell");
const QString kChartCellIdentifier = QStringLiteral("ChartCell");
const QString kRowViewIdentifier = QStringLiteral("selectionRowView");

QString text(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }

// Null, deleted and context-less objects all count as gone. The test reads the object itself, so
// the pointer must still lead to an existing one.
bool isLive(const kvp::ManagedObject* object) {
  return object && !object->isDeleted() && object->managedObjectContext();
}

// A bar icon: white with a grey border.
std::shared_ptr<SVGData> barIcon(const char* name) {
  const std::shared_ptr<SVGData> shared =
      SVGData::svgNamed(QStringLiteral("svg/") + QString::fromLatin1(name));
  if (!shared) return nullptr;
  // The colours go onto a copy, so the drawing that svgNamed returned keeps its own. A missing
  // drawing gives null, and the button is then added without one.
  std::shared_ptr<SVGData> svg = shared->copyWithZone();
  svg->setMainColor(KvColor::whiteColor().systemColor());
  svg->setBorderColor(KvColor::grayColor().systemColor());
  return svg;
}

// The list's ground: white in the standard theme, the theme's background in others, so the
// cells' theme-coloured texts stay readable.
QColor listBackground() { return KvColor::kavaroBackgroundColor().systemColor(); }

void setListBackground(KvTableView& table) {
  QPalette palette = table.viewport()->palette();
  palette.setColor(QPalette::Base, listBackground());
  palette.setColor(QPalette::Window, listBackground());
  table.viewport()->setPalette(palette);
  table.viewport()->setAutoFillBackground(true);
}

}  // namespace

KvBudgetGuiCtrl::KvBudgetGuiCtrl(KvCOpenDatabaseManager* openDatabaseManager) {
  setOpenDatabaseManager(openDatabaseManager);
  // Both handlers capture this, so they are registered with a context object of their own, which
  // the destructor drops before it takes anything else apart.
  observerContext_ = std::make_unique<QObject>();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::colorsChangedNotification(), nullptr,
      [this](const kvp::Notification&) { appColorsChanged(); }, observerContext_.get());
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, observerContext_.get());
}

KvBudgetGuiCtrl::~KvBudgetGuiCtrl() {
  observerContext_.reset();
  unloadGuiElements();
  setOpenDatabaseManager(nullptr);
  chartDataSources_.clear();
  relevantTransactions_.clear();
  currentBudgets_.clear();
  currentBudgetList_ = nullptr;
}

KvTableView* KvBudgetGuiCtrl::chartsTableView() const { return chartsTableView_.data(); }

KvTitleLabel* KvBudgetGuiCtrl::noTransactionsFoundLabel() const {
  return noTransactionsFoundLabel_.data();
}

KvTimeGuiCtrl* KvBudgetGuiCtrl::timeGuiCtrl() const { return timeGuiCtrl_.data(); }

void KvBudgetGuiCtrl::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  // Leaves the old manager before joining the new one, so the pane is registered with one manager
  // at a time. Null only detaches. If the manager's budget manager is of another type,
  // budgetManager_ stays null, and its users must allow for that.
  if (budgetManager_) budgetManager_->removeBudgetGuiController(this);
  budgetManager_ = nullptr;
  openDatabaseManager_ = manager;
  if (manager) {
    budgetManager_ = dynamic_cast<KvCBudgetManager*>(manager->budgetManager());
    if (budgetManager_) budgetManager_->addBudgetGuiController(this);
  }
}

void KvBudgetGuiCtrl::appColorsChanged() { updateFromBudgetProperties(); }

void KvBudgetGuiCtrl::colorThemeDidChange() {
  if (relevantTransactionsTableView_) setListBackground(*relevantTransactionsTableView_);
  // The charts take the theme's text colours when they are built.
  updateRelevantTransactionsFromBudget();
}

// ---- Hosting --------------------------------------------------------------------------------

void KvBudgetGuiCtrl::addAsSubViewToContainerView(QWidget* container) {
  // The first hosting builds the views and later ones reuse them. The frame is set to the
  // container's size here; the width and height mask set at loading is for later resizes.
  loadGuiElements();
  if (!contentView_ || !container) return;
  contentView_->setParent(container);
  contentView_->setFrame(QRectF(QPointF(), kvp::ViewInterface::sizeOf(container)));
  contentView_->placeWidget();
  contentView_->show();
}

void KvBudgetGuiCtrl::addAsSubViewToScrollView(KvScrollView* scrollView) {
  loadGuiElements();
  if (!contentView_ || !scrollView) return;
  scrollView->addSubviewScrollable(contentView_.data());
  contentView_->show();
}

void KvBudgetGuiCtrl::removeFromSuperView() {
  // The view stays loaded but no longer has a parent that would delete it. Hosting it again reuses
  // it; otherwise unloadGuiElements deletes it.
  if (contentView_) {
    contentView_->hide();
    contentView_->setParent(nullptr);
  }
}

// Needs contentView_, which becomes the chart's owner. The size set here is provisional, since
// layoutContentView places the charts.
KvChartView* KvBudgetGuiCtrl::newChartView() {
  auto* chart = new KvChartView(contentView_.data());
  chart->setGeometry(contentView_->bounds().toRect());
  chart->setChartType(kFilledBarChart);
  chart->show();
  return chart;
}

// Builds the views once; a second call returns at once. Apart from the entries table, which goes
// into the bordered view, the parts are children of contentView_ and are deleted with it. Filling
// comes last, when all the parts it touches exist.
void KvBudgetGuiCtrl::loadGuiElements() {
  if (contentView_) return;
  contentView_ = new KvView(QRectF(0, 0, 800, 600));
  contentView_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  contentView_->setViewDelegate(this);
  contentView_->installEventFilter(this);
  const QRectF bounds = contentView_->bounds();
  titleLabel_ = new KvLabel(bounds, contentView_.data());
  titleLabel_->setFont(kvp::FontTable::fontWithName(QStringLiteral("HelveticaNeue-Medium"), 18)
                           .value_or(kvp::FontTable::boldSystemFont(18)));
  titleLabel_->setLineBreakMode(kTruncateTail);
  titleLabel_->setAlignment(Qt::AlignCenter);
  periodLabel_ = new KvLabel(bounds, contentView_.data());
  periodLabel_->setFont(
      kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"), 14));
  periodLabel_->setLineBreakMode(kTruncateTail);
  periodLabel_->setAlignment(Qt::AlignCenter);
  statusView_ = new KvImageView(QRectF(0, 0, 32, 32), contentView_.data());
  statusView_->setFlipped(true);
  if (const std::shared_ptr<SVGData> shared =
          SVGData::svgNamed(QStringLiteral("svg/budget_status_indicator.svg")))
    statusView_->setSvgData(shared->copyWithZone());
  budgetDescriptionLabel_ = new KvLabel(bounds, contentView_.data());
  budgetDescriptionLabel_->setFont(
      kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Medium"), 12));
  budgetDescriptionLabel_->setAlignment(Qt::AlignCenter);
  budgetDescriptionLabel_->setLineBreakMode(kWordWrap);
  borderView_ = new KvViewBorderedContainerView(bounds, contentView_.data());
  borderView_->setBorderWidth(1);
  borderView_->setBorderColor(
      KvColor::colorWithName(QStringLiteral("kavaroEntryInspectorLabelColor")));
  relevantTransactionsTableView_ = new KvTableView(bounds);
  relevantTransactionsTableView_->setDataSource(this);
  // The filter sits on the inner table widget, where the mouse events arrive; eventFilter swallows
  // presses there.
  relevantTransactionsTableView_->tableViewImplementation()->installEventFilter(this);
  setListBackground(*relevantTransactionsTableView_);
  borderView_->setContentView(relevantTransactionsTableView_);
  chartViews_.push_back(newChartView());
  functionBar_ =
      new KvFunctionBar(QRectF(0, 0, bounds.width(), kFunctionBarHeight), contentView_.data());
  functionBar_->setBarStyle(20);
  functionBar_->setAutoHideBar(true);
  auto add = [this](bool left, const char* icon, const char* action,
                    void (KvBudgetGuiCtrl::*handler)(QObject*), KvFunctionBarButton** field) {
    // The button does not exist yet when this closure is made, so it keeps the address of the
    // member and reads the button when it fires. The address stays good after loading because it
    // points into this object.
    const auto fire = [this, handler, field](const QVariant&) { (this->*handler)(*field); };
    std::shared_ptr<SVGData> svg = barIcon(icon);
    *field = left ? functionBar_->addLeftBarButtonWithSVGData(svg, this,
                                                              QString::fromLatin1(action), fire)
                  : functionBar_->addRightBarButtonWithSVGData(svg, this,
                                                               QString::fromLatin1(action), fire);
  };
  add(true, "analyser_time_control.svg", KvAnalyserSettingsPopoverCtrl::kShowTimeSettingsAction,
      &KvBudgetGuiCtrl::showTimeSettings, &timeSettingsBtn_);
  add(false, "analyser_settings.svg", "showBudgetSettings:", &KvBudgetGuiCtrl::showBudgetSettings,
      &budgetSettingsBtn_);
  add(false, "analyser_accounts.svg",
      "showBudgetAccountSettings:", &KvBudgetGuiCtrl::showBudgetAccountSettings,
      &accountSettingsBtn_);
  add(false, "analyser_contacts.svg",
      "showBudgetContactSettings:", &KvBudgetGuiCtrl::showBudgetContactSettings,
      &contactSettingsBtn_);
  add(false, "analyser_categories.svg",
      "showBudgetCategoriesSettings:", &KvBudgetGuiCtrl::showBudgetCategoriesSettings,
      &categoriesSettingsBtn_);
  add(false, "analyser_tags.svg",
      "showBudgetTagsSettings:", &KvBudgetGuiCtrl::showBudgetTagsSettings, &tagsSettingsBtn_);
  // A folder fed before loading gets its charts table now.
  if (currentBudgetList_) {
    KvCDBudgetList* list = currentBudgetList_;
    // Cleared first, because privateSetCurrentBudgetList returns early when the folder is
    // unchanged and would then build no table. This has to follow the making of labels and bar,
    // which the layout it triggers uses without checking.
    currentBudgetList_ = nullptr;
    privateSetCurrentBudgetList(list);
  }
  layoutContentView();
  updateRelevantTransactionsFromBudget();
}

void KvBudgetGuiCtrl::closeAllPopovers() {
  // The delegate is cleared before closing, so analyserObjectGuiDidClose is not called back while
  // the pane is being taken down. The controllers are destroyed too and are made anew at the next
  // opening.
  auto close = [](auto& ctrl) {
    if (!ctrl) return;
    ctrl->setDelegate(nullptr);
    ctrl->closeSettings();
    ctrl.reset();
  };
  close(budgetSettingsCtrl_);
  close(budgetFolderSettingsCtrl_);
  filterPopovers_.closeAll();
}

// Takes the views down in an order that leaves nothing calling back: popovers first, then data
// sources, delegate and event filter, and only then the view itself. The fed budgets and folder
// are kept, but the database and budget managers are let go at the end. Calling it without loaded
// views is allowed.
void KvBudgetGuiCtrl::unloadGuiElements() {
  hideNoDataLabel();
  closeAllPopovers();
  if (contentView_) {
    if (relevantTransactionsTableView_) relevantTransactionsTableView_->setDataSource(nullptr);
    if (chartsTableView_) chartsTableView_->setDataSource(nullptr);
    for (KvChartView* chart : chartViews_) chart->setDataSource(nullptr);
    contentView_->setViewDelegate(nullptr);
    contentView_->removeEventFilter(this);
    // Deletes the child views as well, so the plain pointers to them are cleared right below.
    delete contentView_.data();
  }
  contentView_ = nullptr;
  functionBar_ = nullptr;
  timeSettingsBtn_ = budgetSettingsBtn_ = accountSettingsBtn_ = contactSettingsBtn_ =
      categoriesSettingsBtn_ = tagsSettingsBtn_ = nullptr;
  titleLabel_ = periodLabel_ = budgetDescriptionLabel_ = nullptr;
  statusView_ = nullptr;
  borderView_ = nullptr;
  relevantTransactionsTableView_ = nullptr;
  chartViews_.clear();
  if (timeGuiCtrl_) {
    timeGuiCtrl_->setTime_delegate(nullptr);
    delete timeGuiCtrl_.data();
  }
  timeGuiCtrl_ = nullptr;
  setOpenDatabaseManager(nullptr);
}

// A folder wins over its budgets, and an unnamed one gets a placeholder title. Without a folder,
// one budget gives the general budget title, while none or several give no title.
std::optional<QString> KvBudgetGuiCtrl::contentHeaderBarTitle() const {
  if (currentBudgetList_) {
    const QString name = currentBudgetList_->name();
    return name.isEmpty() ? text("_FOLDER_WITHOUT_TITLE") : name;
  }
  if (currentBudgets_.size() == 1) return text("_BUDGET");
  return std::nullopt;
}

// ---- Feeding --------------------------------------------------------------------------------

void KvBudgetGuiCtrl::setBudgetsAndBurrentBudgetList(const QList<kvp::ManagedObject*>& elements,
                                                     kvp::ManagedObject* budgetList) {
  // Replaces the whole content: the old budgets go, the parts scroll back to the top, and nested
  // folders are flattened before the mode is set. A null, gone or foreign budgetList leaves the
  // pane in single-budget mode. The rebuild comes last because it depends on both the budgets and
  // the folder.
  currentBudgets_.clear();
  currentBudgets_.reserve(elements.size());
  partsScroll_ = 0;
  privateAddBudgetsFromArray(elements, 0);
  auto* list = dynamic_cast<KvCDBudgetList*>(budgetList);
  privateSetCurrentBudgetList(isLive(list) ? list : nullptr);
  if (timeGuiCtrl_) timeGuiCtrl_->updateFromTimeDelegate();
  updateRelevantTransactionsFromBudget();
}

// Appends budgets depth first and in order: A, a folder with B and C, then D gives A, B, C, D.
// Gone objects and other types are skipped. It neither clears the list nor looks for duplicates,
// so the caller clears first, and a budget met twice is listed twice.
void KvBudgetGuiCtrl::privateAddBudgetsFromArray(const QList<kvp::ManagedObject*>& elements,
                                                 int depth) {
  // Folders nest by the organizer's rules; the bound only guards against a damaged store.
  if (depth > 64) return;
  for (kvp::ManagedObject* element : elements) {
    if (!isLive(element)) continue;
    if (auto* budget = dynamic_cast<KvCDBudget*>(element)) {
      // A budget without a remaining amount or status is calculated before it is shown, unless its
      // analysis is already running or there is no manager to do it.
      if (!budget->budgetAnalyseStillInProgress() &&
          (!budget->current_remaining_amount.isValid() ||
           !budget->current_budget_status.isValid()) &&
          budgetManager_)
        budgetManager_->updateBudget(budget);
      currentBudgets_.append(budget);
    } else if (auto* list = dynamic_cast<KvCDBudgetList*>(element)) {
      QList<kvp::ManagedObject*> members;
      for (KvCDAnalyserListObject* member : list->list_objects()) members.append(member);
      privateAddBudgetsFromArray(members, depth + 1);
    }
  }
}

void KvBudgetGuiCtrl::setCurrentBudgetList(KvCDBudgetList* list) {
  // The same folder again costs nothing. Otherwise the views are switched first, then the content
  // is rebuilt for the new mode.
  if (list == currentBudgetList_) return;
  privateSetCurrentBudgetList(list);
  updateRelevantTransactionsFromBudget();
}

// Switches between the two modes without reloading data, which is left to the callers. One charts
// table serves all folders in turn and is deleted on return to a single budget. Before loading,
// only the folder is remembered, and loadGuiElements calls this again once the views exist.
void KvBudgetGuiCtrl::privateSetCurrentBudgetList(KvCDBudgetList* list) {
  if (list == currentBudgetList_) return;
  currentBudgetList_ = list;
  if (currentBudgetList_ && contentView_) {
    if (!chartsTableView_) {
      chartsTableView_ = new KvTableView(contentView_->bounds(), contentView_.data());
      chartsTableView_->setDataSource(this);
      chartsTableView_->tableViewImplementation()->installEventFilter(this);
      chartsTableView_->setAutoFillBackground(false);
      chartsTableView_->viewport()->setAutoFillBackground(false);
      chartsTableView_->setScrollerBackgroundColor(KvColor::clearColor());
      // The table reaches the pane's foot under the function bar: its last row can be scrolled
      // above the bar.
      chartsTableView_->setBottomInset(kFunctionBarHeight);
      chartsTableView_->lower();
      chartsTableView_->show();
    }
    for (KvChartView* chart : chartViews_) chart->hide();
  } else {
    if (chartsTableView_) {
      // Detached before deletion, so the dying table cannot ask this object for rows.
      chartsTableView_->setDataSource(nullptr);
      delete chartsTableView_.data();
    }
    chartsTableView_ = nullptr;
    for (KvChartView* chart : chartViews_) chart->show();
  }
  layoutContentView();
}

// ---- Layout ---------------------------------------------------------------------------------

void KvBudgetGuiCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF& /*frame*/) {
  if (&view == contentView_.data()) layoutContentView();
}

// Places the parts from top to bottom for the current mode. It must run again whenever a text, the
// mode, the pane's size or the scroll position changes, since positions below the title depend on
// the measured heights above them.
void KvBudgetGuiCtrl::layoutContentView() {
  if (!contentView_) return;
  const QRectF bounds = contentView_->bounds();
  const double x0 = bounds.x(), y0 = bounds.y(), W = bounds.width(), H = bounds.height();
  if (timeGuiCtrl_ && timeGuiCtrl_->isShowing()) {
    const QSizeF size = KvTimeGuiCtrl::neededSize();
    // Centred, with its lower edge on the function bar's upper edge. A control 300 wide in a pane
    // 800 wide starts at x 250. A hidden control is not moved, so showing it must be followed by a
    // layout.
    timeGuiCtrl_->setFrame(QRectF(x0 + std::round((W - size.width()) * 0.5),
                                  y0 + H - kFunctionBarHeight - size.height(), size.width(),
                                  size.height()));
  }
  const double titleHeight = std::ceil(titleLabel_->currentNeededSizeForWidth(W - 40).height());
  if (chartsTableView_) {
    titleLabel_->setFrame(QRectF(x0 + 20, y0 + 20, W - 40, titleHeight));
    // With a title 22 high the table starts 62 below the top; in a pane 600 high it gets the
    // remaining 538, down to the foot.
    const double y = y0 + 20 + titleHeight + 20;
    const QRectF table(x0, y, W, y0 + H - y);
    chartsTableView_->setFrame(table);
    if (noTransactionsFoundLabel_) noTransactionsFoundLabel_->setFrame(table);
  } else {
    const double periodHeight = std::ceil(periodLabel_->currentNeededSizeForWidth(W - 40).height());
    // The width left for the description beside the 32 pt status image and its 4 pt gap: a pane
    // 800 wide leaves 724.
    const double A = W - 40 - 32 - 4;
    const QSizeF needed = budgetDescriptionLabel_->currentNeededSizeForWidth(A);
    // The label draws its text 2 pt in from each side.
    const double dw = std::min(A, std::ceil(needed.width()) + kLabelPadding);
    const double dh = std::ceil(needed.height());
    // Where the list starts when nothing is scrolled. It must add up the same steps as the placing
    // below: title 22, period 17, one chart and description 15 give 20+22+8+17+16+96+15+16 = 210.
    // If one of the two sums changes alone, the scroll range is wrong.
    const double listTop =
        20 + titleHeight + 8 + periodHeight + 16 + 96 * double(chartViews_.size()) + dh + 16;
    // A pane too low to show the parts above one entry row lets them scroll under the
    // function bar and the period control, which stay at its foot; scrolled, the list keeps a
    // usable height and its end can come above the bar.
    partsScrollRange_ = H >= listTop + kEntryRowHeight + 20
                            ? 0
                            : listTop + kScrolledEntryListHeight + kFunctionBarHeight - H;
    // A pane that grew has a smaller range, perhaps none, so an older scroll position is pulled
    // back into it.
    partsScroll_ = std::clamp(partsScroll_, 0.0, partsScrollRange_);
    const double top = y0 - partsScroll_;
    titleLabel_->setFrame(QRectF(x0 + 20, top + 20, W - 40, titleHeight));
    double y = top + 20 + titleHeight + 8;
    periodLabel_->setFrame(QRectF(x0 + 20, y, W - 40, periodHeight));
    y += periodHeight + 16;
    for (KvChartView* chart : chartViews_) {
      // Each chart takes 80 in height plus a gap of 16, the 96 counted above.
      chart->setGeometry(QRectF(x0 + 20, y, W - 40, 80).toRect());
      y += 96;
    }
    // Centres image, gap and text as one group. With 724 available and a text 305 wide, the spare
    // half rounds to 210, so the text starts at 266 and the image at 230, measured from the pane's
    // left edge.
    const double dx = x0 + 20 + 32 + 4 + std::round((A - dw) * 0.5);
    budgetDescriptionLabel_->setFrame(QRectF(dx, y, dw, dh));
    statusView_->setFrame(QRectF(dx - 32 - 4, y, 32, dh));
    y += dh + 16;
    // Unscrolled, the list fills the pane down to 20 above its foot: 600 high with the list at 210
    // leaves 370. Scrolled, it has a fixed height instead, as the remaining space would be too
    // small.
    const double listHeight = partsScrollRange_ > 0 ? kScrolledEntryListHeight : y0 + H - y - 20;
    const QRectF list(x0 + 20, y, W - 40, listHeight);
    if (noTransactionsFoundLabel_) noTransactionsFoundLabel_->setFrame(list);
    borderView_->setFrame(list);
  }
  functionBar_->setFrame(QRectF(x0, y0 + H - kFunctionBarHeight, W, kFunctionBarHeight));
  // Raised on each layout, since tables and scrolled parts reach under the bar; the period control
  // then goes above the bar.
  functionBar_->raise();
  if (timeGuiCtrl_) timeGuiCtrl_->raise();
}

void KvBudgetGuiCtrl::showNoDataLabelWithMessage(const QString& message) {
  if (!contentView_) return;
  // The label is made once and later calls only change its text. A new one needs a layout at once,
  // because its place, the table's or the list's, is worked out there.
  if (!noTransactionsFoundLabel_) {
    noTransactionsFoundLabel_ = new KvTitleLabel(contentView_->bounds(), contentView_.data());
    noTransactionsFoundLabel_->lower();
    noTransactionsFoundLabel_->show();
    layoutContentView();
  }
  noTransactionsFoundLabel_->setText(message);
}

void KvBudgetGuiCtrl::hideNoDataLabel() {
  // Safe to call without a label. The pointer is cleared so that the next message makes a new one.
  if (noTransactionsFoundLabel_) delete noTransactionsFoundLabel_.data();
  noTransactionsFoundLabel_ = nullptr;
}

// ---- Rebuilding -----------------------------------------------------------------------------

void KvBudgetGuiCtrl::updateRelevantTransactionsFromBudget() {
  // Rebuilds the content from currentBudgets_ and currentBudgetList_. Entries are listed only for
  // exactly one live budget without a folder; otherwise the list stays empty. The data part also
  // runs before the views are loaded, and loadGuiElements calls this again to fill them.
  relevantTransactions_.clear();
  if (currentBudgets_.size() == 1 && isLive(currentBudgets_.first()) && !currentBudgetList_) {
    const QList<KvCAnalyserEntryWrapper>& cached =
        currentBudgets_.first()->cachedRelevantTransactions;
    // The entries are copied, so sorting leaves the budget's cached list in its own order.
    relevantTransactions_.assign(cached.begin(), cached.end());
    // Newest first. The sort is stable, so entries of the same date keep the order they had in the
    // cache.
    std::stable_sort(relevantTransactions_.begin(), relevantTransactions_.end(),
                     [](const KvCAnalyserEntryWrapper& a, const KvCAnalyserEntryWrapper& b) {
                       return a.date > b.date;
                     });
  }
  updateFromBudgetProperties();
  updateDatasourcesFromBudget();
  if (!contentView_) return;
  // Reloaded only after the entries and chart sources are in place, because the tables read their
  // row counts and cells from them.
  relevantTransactionsTableView_->reloadData();
  if (chartsTableView_) chartsTableView_->reloadData();
  // A folder is judged by its charts and a single budget by its entries. The bordered list is
  // shown only when it has entries; in the other cases it is hidden, and a message appears if
  // there is nothing to show.
  if (currentBudgetList_) {
    borderView_->hide();
    if (!chartDataSources_.empty())
      hideNoDataLabel();
    else
      showNoDataLabelWithMessage(text("_BUDGET_FOLDER_WITHOUT_BUDGETS"));
  } else if (!relevantTransactions_.empty()) {
    borderView_->show();
    hideNoDataLabel();
  } else {
    borderView_->hide();
    showNoDataLabelWithMessage(text("_BUDGET_NO_TRANSACTIONS_FOUND"));
  }
}

// ---- Function-bar actions -------------------------------------------------------------------

void KvBudgetGuiCtrl::showBudgetSettings() { showBudgetSettings(budgetSettingsBtn_); }

// Covers the settings of the budget or folder itself; the filter popovers are left out, unlike in
// anyPopoverShowing.
bool KvBudgetGuiCtrl::elementSettingsPopoverShown() const {
  return (budgetSettingsCtrl_ && budgetSettingsCtrl_->isShowing()) ||
         (budgetFolderSettingsCtrl_ && budgetFolderSettingsCtrl_->isShowing());
}

void KvBudgetGuiCtrl::focusNameField() {
  // Works for the budget's popover only; with a folder's popover open, or none, it does nothing.
  if (!budgetSettingsCtrl_ || !budgetSettingsCtrl_->isShowing()) return;
  KvNameTypeAhead::editName(budgetSettingsCtrl_->titleTextField());
}

void KvBudgetGuiCtrl::showTimeSettings(QObject* /*sender*/) {
  // Toggles the period control. The first call builds and shows it, later ones hide or show it.
  // Each showing is followed by a layout, because layoutContentView places the control only while
  // it is showing.
  if (!timeGuiCtrl_) {
    if (!contentView_) return;
    timeGuiCtrl_ = new KvTimeGuiCtrl(QRectF(0, 0, 300, 88), contentView_.data());
    timeGuiCtrl_->setClickOutsideCloses(true);
    timeGuiCtrl_->setSupportAutoUpdateTimePeriod(true);
    timeGuiCtrl_->setTime_delegate(this);
    timeGuiCtrl_->showTimePeriodCtrl();
    layoutContentView();
    return;
  }
  if (timeGuiCtrl_->isShowing()) {
    timeGuiCtrl_->hideTimePeriodCtrl();
  } else {
    timeGuiCtrl_->showTimePeriodCtrl();
    layoutContentView();
  }
}

// Toggles the settings of the folder, if there is one, or else of the single budget; with none or
// several budgets and no folder nothing opens. Opening needs a widget as sender to attach the
// popover to, while closing works without. The controllers are made on first use and kept.
void KvBudgetGuiCtrl::showBudgetSettings(QObject* sender) {
  auto* anchor = qobject_cast<QWidget*>(sender);
  bool opened = false;
  if (currentBudgetList_) {
    if (!budgetFolderSettingsCtrl_) {
      budgetFolderSettingsCtrl_ = std::make_unique<KvBudgetFolderSettingsGuiCtrl>();
      budgetFolderSettingsCtrl_->setDelegate(this);
    }
    if (budgetFolderSettingsCtrl_->isShowing()) {
      budgetFolderSettingsCtrl_->closeSettings();
    } else if (anchor) {
      budgetFolderSettingsCtrl_->showSettingsForViewForBudgetListWithBudgetManager(
          anchor, currentBudgetList_, budgetManager_);
      opened = budgetFolderSettingsCtrl_->isShowing();
    }
  } else {
    if (currentBudgets_.size() != 1) return;
    KvCDBudget* budget = currentBudgets_.first();
    if (!budgetSettingsCtrl_) {
      budgetSettingsCtrl_ = std::make_unique<KvBudgetSettingsGuiCtrl>();
      budgetSettingsCtrl_->setDelegate(this);
    }
    // Only a popover showing this same budget is closed. One left open for another budget is
    // pointed at the current one instead.
    if (budgetSettingsCtrl_->isShowing() && budgetSettingsCtrl_->currentBudget() == budget) {
      budgetSettingsCtrl_->closeSettings();
    } else if (anchor) {
      budgetSettingsCtrl_->showSettingsForViewForBudgetWithBudgetManager(anchor, budget,
                                                                         budgetManager_);
      opened = budgetSettingsCtrl_->isShowing();
    }
  }
  // The popover hangs on a button of the bar, so the bar must not hide while it is open;
  // analyserObjectGuiDidClose lets it hide again.
  if (opened && functionBar_) functionBar_->setAutoHideBar(false);
}

void KvBudgetGuiCtrl::toggleFilterPopover(KvAnalyserFilterPopovers::Filter filter,
                                          QObject* sender) {
  // The filters act on the first budget only, so an empty pane has nothing to toggle.
  if (!currentBudgets_.isEmpty())
    filterPopovers_.toggle(filter, sender, currentBudgets_.first(), budgetManager_, functionBar_);
}

void KvBudgetGuiCtrl::showBudgetAccountSettings(QObject* sender) {
  toggleFilterPopover(KvAnalyserFilterPopovers::Filter::Accounts, sender);
}

void KvBudgetGuiCtrl::showBudgetContactSettings(QObject* sender) {
  toggleFilterPopover(KvAnalyserFilterPopovers::Filter::Contacts, sender);
}

void KvBudgetGuiCtrl::showBudgetCategoriesSettings(QObject* sender) {
  toggleFilterPopover(KvAnalyserFilterPopovers::Filter::Categories, sender);
}

void KvBudgetGuiCtrl::showBudgetTagsSettings(QObject* sender) {
  toggleFilterPopover(KvAnalyserFilterPopovers::Filter::Tags, sender);
}

bool KvBudgetGuiCtrl::anyPopoverShowing() const {
  return (budgetSettingsCtrl_ && budgetSettingsCtrl_->isShowing()) ||
         (budgetFolderSettingsCtrl_ && budgetFolderSettingsCtrl_->isShowing()) ||
         filterPopovers_.anyShowing();
}

void KvBudgetGuiCtrl::analyserObjectGuiDidClose(QObject& /*controller*/) {
  // One popover may close while another is still open, so hiding is allowed again only when none
  // is left.
  if (!anyPopoverShowing() && functionBar_) functionBar_->setAutoHideBar(true);
}

// ---- Period control -------------------------------------------------------------------------

KvCDAnalyserObject* KvBudgetGuiCtrl::periodObject() const {
  // The period control works on the first budget, and on none when the pane is empty.
  return currentBudgets_.isEmpty() ? nullptr : currentBudgets_.first();
}

KvCAnalyserObjectManagerProtocol* KvBudgetGuiCtrl::periodManager() const { return budgetManager_; }

void KvBudgetGuiCtrl::neededSizeForTimeControlChanged(KvTimeGuiCtrl& /*control*/) {
  layoutContentView();
}

// This goes through the toggle, so it closes the control only if that is showing; called while
// hidden, it would open it.
void KvBudgetGuiCtrl::closeGuiCtrl() { showTimeSettings(nullptr); }

// A click outside closes the period control. Without this exception a press on its own button
// could close it first, and the button's action would then open it again.
QWidget* KvBudgetGuiCtrl::viewToIgnoreTouch() const { return timeSettingsBtn_; }

// ---- Manager callbacks ----------------------------------------------------------------------

bool KvBudgetGuiCtrl::dropGoneObjects() {
  // Removes what no longer exists and tells the caller whether anything went, in which case the
  // whole pane has to be rebuilt. It does not rebuild by itself.
  bool dropped = false;
  // Runs backwards, so that removing an element does not shift those still to be checked.
  for (qsizetype i = currentBudgets_.size() - 1; i >= 0; --i) {
    if (isLive(currentBudgets_[i])) continue;
    currentBudgets_.removeAt(i);
    dropped = true;
  }
  if (currentBudgetList_ && !isLive(currentBudgetList_)) {
    // A gone folder empties the pane: its budgets went with it or moved elsewhere.
    currentBudgets_.clear();
    privateSetCurrentBudgetList(nullptr);
    dropped = true;
  }
  if (!dropped) return false;
  // Popovers of a gone object close; those of the remaining first budget stay.
  KvCDBudget* first = currentBudgets_.isEmpty() ? nullptr : currentBudgets_.first();
  auto closeUnless = [](auto& ctrl, bool keep) {
    if (ctrl && ctrl->isShowing() && !keep) ctrl->closeSettings();
  };
  // The last test matters when the pane is empty: a popover without a budget would otherwise equal
  // the null first budget and stay open.
  closeUnless(budgetSettingsCtrl_,
              budgetSettingsCtrl_ && budgetSettingsCtrl_->currentBudget() == first && first);
  closeUnless(budgetFolderSettingsCtrl_, currentBudgetList_ != nullptr);
  filterPopovers_.closeExceptFor(first);
  return true;
}

void KvBudgetGuiCtrl::budgetListsUpdated() {
  // If nothing went, there is no rebuild; changes inside a folder or budget come through the
  // key-path notices.
  if (dropGoneObjects()) updateRelevantTransactionsFromBudget();
}

void KvBudgetGuiCtrl::updateBudgetKeyPath(KvCDBudget* budget, const QString& keyPath) {
  // Comes before the budget is looked up, because the notice may concern one that is gone; the
  // full rebuild then covers the rest.
  if (dropGoneObjects()) {
    updateRelevantTransactionsFromBudget();
    return;
  }
  if (!budget || !currentBudgets_.contains(budget)) return;
  // A null key path stands for a change of the whole budget, and an empty but non-null one does
  // not count as that. For "auto_time_period" the period control is refreshed, and below only the
  // properties follow.
  if ((keyPath.isNull() || keyPath == QLatin1String("auto_time_period")) && timeGuiCtrl_)
    timeGuiCtrl_->updateFromTimeDelegate();
  // Only a single budget changed as a whole can alter the entries list, so the costly rebuild is
  // kept for that case. With several budgets, or a named key path, refreshing the properties is
  // enough.
  if (currentBudgets_.size() == 1 && keyPath.isNull())
    updateRelevantTransactionsFromBudget();
  else
    updateFromBudgetProperties();
}

void KvBudgetGuiCtrl::updateBudgetListKeyPath(KvCDBudgetList* list, const QString& /*keyPath*/) {
  if (dropGoneObjects()) {
    updateRelevantTransactionsFromBudget();
    return;
  }
  // Other folders' changes do not show here, so they are ignored.
  if (list && list == currentBudgetList_) updateFromBudgetProperties();
}

void KvBudgetGuiCtrl::budgetManagerWillDeallocate(KvCBudgetManager* manager) {
  // The pointer is only dropped, without unregistering, since the manager is going away. A notice
  // from a manager already replaced leaves the current one alone.
  if (manager && manager == budgetManager_) budgetManager_ = nullptr;
}

// ---- Tables ---------------------------------------------------------------------------------

bool KvBudgetGuiCtrl::isEntriesTable(const KvTableView& table) const {
  // Compares the inner table widgets rather than the addresses of the KvTableView objects. Without
  // a loaded table the answer is no.
  return relevantTransactionsTableView_ &&
         table.tableViewImplementation() ==
             relevantTransactionsTableView_->tableViewImplementation();
}

bool KvBudgetGuiCtrl::isChartsTable(const KvTableView& table) const {
  return chartsTableView_ &&
         table.tableViewImplementation() == chartsTableView_->tableViewImplementation();
}

bool KvBudgetGuiCtrl::eventFilter(QObject* watched, QEvent* event) {
  // The wheel turned over the parts of one budget (a view that leaves it, as a chart does)
  // scrolls them while the pane is too low for them.
  if (watched == contentView_.data()) {
    // Other events, the folder mode and a pane high enough for its parts take the normal path.
    if (event->type() != QEvent::Wheel || chartsTableView_ || partsScrollRange_ <= 0)
      return QObject::eventFilter(watched, event);
    const auto* wheel = static_cast<const QWheelEvent*>(event);
    const double delta = kvp::pointsForWheelAngle(wheel->angleDelta().y(), *contentView_);
    // A positive delta moves towards the top. With a range of 120, a delta of -50 from 0 scrolls
    // to 50, and a following +80 would give -30 and is held at 0.
    partsScroll_ = std::clamp(partsScroll_ - delta, 0.0, partsScrollRange_);
    layoutContentView();
    event->accept();
    return true;
  }
  const bool table = (relevantTransactionsTableView_ &&
                      watched == relevantTransactionsTableView_->tableViewImplementation()) ||
                     (chartsTableView_ && watched == chartsTableView_->tableViewImplementation());
  // Returning true ends the event here, so a click or double-click does not reach the table and
  // selects no row. Wheel events still pass, so the table can scroll.
  if (table &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
    return true;
  return QObject::eventFilter(watched, event);
}

int KvBudgetGuiCtrl::numberOfRowsInTableView(KvTableView& table) {
  // Counts come straight from the two vectors that viewForRow reads, so those must not change
  // without a reload. A table that is neither of the two has no rows.
  if (isEntriesTable(table)) return int(relevantTransactions_.size());
  if (isChartsTable(table)) return int(chartDataSources_.size());
  return 0;
}

std::optional<double> KvBudgetGuiCtrl::heightOfRow(KvTableView& table, int /*row*/) {
  // Anything but the entries table gets the height of a chart row.
  return isEntriesTable(table) ? kEntryRowHeight : kChartRowHeight;
}

QWidget* KvBudgetGuiCtrl::viewForRow(KvTableView& table, int row) {
  if (isEntriesTable(table)) {
    // The negative case is ruled out before the cast to size_t below, which would turn it into a
    // huge index.
    if (row < 0 || row >= int(relevantTransactions_.size())) return nullptr;
    auto* cell = dynamic_cast<KvEntryWrapperCell*>(
        table.osxTableView()->makeViewWithIdentifier(kEntryCellIdentifier));
    // A cell is made only when none can be reused or the reused one has another type. The object
    // name is set to the identifier it is asked for by.
    if (!cell) {
      cell = new KvEntryWrapperCell(QRectF(0, 0, 300, kEntryRowHeight));
      cell->setObjectName(kEntryCellIdentifier);
    }
    // Set on reused cells too, since they still hold the entry of an earlier row.
    cell->setRepresentetObject(relevantTransactions_[size_t(row)]);
    return cell;
  }
  if (!isChartsTable(table) || row < 0 || row >= int(chartDataSources_.size())) return nullptr;
  auto* cell = dynamic_cast<KvBudgetChartViewCell*>(
      table.osxTableView()->makeViewWithIdentifier(kChartCellIdentifier));
  if (!cell) {
    cell = new KvBudgetChartViewCell(QRectF(0, 0, 300, kChartRowHeight));
    cell->setObjectName(kChartCellIdentifier);
  }
  // A reused cell still has the chart data of its former row, so this is set each time.
  cell->setDataSource(chartDataSources_[size_t(row)]);
  return cell;
}

QWidget* KvBudgetGuiCtrl::rowViewForRow(KvTableView& table, int /*row*/) {
  auto* rowView = dynamic_cast<KvTransactionListRowView*>(
      table.osxTableView()->makeRowViewWithIdentifier(kRowViewIdentifier));
  if (!rowView) {
    rowView = new KvTransactionListRowView(QRectF(0, 0, 100, 30));
    rowView->setObjectName(kRowViewIdentifier);
  }
  // Set on reused row views as well, because they may still carry the background of the theme
  // before a change.
  rowView->setKvBackgroundColor(KvColor::kavaroBackgroundColor());
  return rowView;
}
