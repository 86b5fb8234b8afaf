/*
 * Shows either one stock or the contents of a stock folder in a single pane. setStocks flattens
 * what it is given into currentStocks_, picks the mode, builds that mode's views, tears down the
 * other mode's and fills them. Folder mode has a table, a combined chart, a period control and a
 * function bar; single-stock mode has figure boxes and a segmented control that swaps one section
 * object. Reports from the stock manager first drop deleted records, then refill the views. All
 * geometry comes from layoutContentView, which runs again whenever sizes, texts or visible parts
 * change.
 */
#include "KvStockGuiCtrl.h"

#include "KvAmountEditorView.h"
#include "KvDateTextView.h"
#include "KvNameTypeAhead.h"
#include "KvTextField.h"
#include <QtCore/QEvent>

#include <algorithm>
#include <cmath>

#include "BRChartDataSource.h"
#include "ChartThemeColors.h"
#include "FontTable.h"
#include "KvAdvancedView.h"
#include "KvCCurrencyManager.h"
#include "KvCDStock.h"
#include "KvCDStockList.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCStockManager.h"
#include "KvChartView.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvHelper.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvOsxTableView.h"
#include "KvScrollView.h"
#include "KvSegmentedControl.h"
#include "KvStockBuyListGuiCtrl.h"
#include "KvStockChartGuiCtrl.h"
#include "KvStockEntryListGuiCtrl.h"
#include "KvStockSettingsGuiCtrl.h"
#include "KvStockTableViewHeader.h"
#include "KvTableView.h"
#include "KvTimeGuiCtrl.h"
#include "KvTitleLabel.h"
#include "KvView.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"

namespace {

constexpr int32_t kLineChart = 2;
constexpr int kTruncateTail = 4;
// The segmented control's height, and the least room a section keeps above its bar in single-stock
// mode (a line of its list, the chart's source line).
constexpr double kSegmentsHeight = 28;
constexpr double kSectionLineHeight = 24;
// These names are the reuse keys of the folder table: viewForRow sets them as the object name of a
// new view and asks for them again through makeViewWithIdentifier. Header and item need different
// names, or one could be handed out in place of the other.
const QString kHeaderIdentifier = QStringLiteral("StockListHeaderView");
const QString kItemIdentifier = QStringLiteral("StockListItem");

QString text(const char* key) { return kvp::tr(key); }

// Reads the record itself, so the pointer must still point to an existing object. A record that is
// marked deleted or has no context left counts as gone, and so does null.
bool isLive(const kvp::ManagedObject* object) {
  return object && !object->isDeleted() && object->managedObjectContext();
}

QFont lightFont(double size) {
  return kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"), size);
}

KvColor inspectorLabelColor() {
  return KvColor::colorWithName(QStringLiteral("kavaroEntryInspectorLabelColor"));
}

// A value that is not a number becomes an empty string, so callers can pass unknown figures
// straight through and get a blank, as updateGuiFromStock does with its `none` value.
QString plainNumber(const kvp::Decimal& value) {
  return value.isNaN() ? QString()
                       : KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(value);
}

QString amountText(const kvp::Decimal& value, const QString& currency) {
  if (value.isNaN()) return QString();
  return KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(value,
                                                                                     currency);
}

// A stock's value or profit: its amount, or, for shares held or being bought while no price is
// known (the value stored as none), the note that there is no price yet.
QString valueText(const kvp::Decimal& value, const QString& currency, KvCDStock& stock) {
  // An unknown value has two meanings here. With shares held or being bought it returns the note;
  // otherwise it falls through and is shown as the default Decimal, which is zero.
  if (value.isNaN() && stock.isHeldOrBeingBought()) return text("_STOCK_NO_DATA_AVAILABLE");
  // Nothing held is worth 0, computed or not.
  const kvp::Decimal shown = value.isNaN() ? kvp::Decimal() : value;
  // The test is for a null string, not an empty one: the folder table passes QString() to get the
  // bare number, while a currency string that is empty but not null still goes through amountText.
  return currency.isNull() ? plainNumber(shown) : amountText(shown, currency);
}

// Returns null when the drawing can't be found. The colours are set on a copy, as the drawing from
// svgNamed is shared and would otherwise change for its other users too.
std::shared_ptr<SVGData> barIcon(const char* name) {
  const std::shared_ptr<SVGData> shared =
      SVGData::svgNamed(QStringLiteral("svg/") + QString::fromLatin1(name));
  if (!shared) return nullptr;
  std::shared_ptr<SVGData> svg = shared->copyWithZone();
  // The text colour: white vanished on the light theme's bar.
  svg->setMainColor(KvColor::kavaroMainFontColor().systemColor());
  svg->setBorderColor(KvColor::grayColor().systemColor());
  return svg;
}

// The frame is a placeholder until the layout sets the real one. The explicit show() matters
// because Qt leaves a child hidden when it is added to a parent that is already on screen.
KvLabel* newLabel(QWidget* parent, const QFont& font) {
  auto* label = new KvLabel(QRectF(0, 0, 100, 20), parent);
  label->setFont(font);
  label->setBackgroundColor(KvColor::clearColor());
  label->show();
  return label;
}

}  // namespace

// The action names double as keys: a button is added to the function bar under its name, and
// colorThemeDidChange finds it again by the same name to recolour its icon. The string is a
// function-local static, so the returned reference stays valid after the call.
const QString& KvStockGuiCtrl::reloadStockQuotesActionName() {
  static const QString name = QStringLiteral("reloadStockQuotes:");
  return name;
}

const QString& KvStockGuiCtrl::showStockSettingsActionName() {
  static const QString name = QStringLiteral("showStockSettings:");
  return name;
}

const QString& KvStockGuiCtrl::toggleTimeCtrlActionName() {
  static const QString name = QStringLiteral("toggleTimeCtrl:");
  return name;
}

// Registers with the stock manager and the notification centre but builds no views. These come on
// demand from loadGuiElements, so the pane can exist before it has a host.
KvStockGuiCtrl::KvStockGuiCtrl(KvCOpenDatabaseManager* openDatabaseManager) {
  setOpenDatabaseManager(openDatabaseManager);
  observerContext_ = std::make_unique<QObject>();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::colorsChangedNotification(), nullptr,
      [this](const kvp::Notification&) { appColorsChanged(); }, observerContext_.get());
  // The chart's colours are copied into its data source when it is made: a theme change must
  // make them again, or the old theme's plot stays until the pane is rebuilt.
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, observerContext_.get());
}

// The icons and the chart live in folder mode, so without a bar or a chart this does nothing for
// them. The single-stock colours are set again by appColorsChanged.
void KvStockGuiCtrl::colorThemeDidChange() {
  // The bar's icons were drawn in the old text colour: on the new bar they would fade away.
  if (contentView_ && functionBar_) {
    const KvColor ink = KvColor::kavaroMainFontColor();
    functionBar_->changeLeftBarButtonSVGIconColorWithActionToColor(toggleTimeCtrlActionName(), ink);
    functionBar_->changeRightBarButtonSVGIconColorWithActionToColor(showStockSettingsActionName(),
                                                                    ink);
  }
  refreshChartDataSource();
}

// The observers were registered with observerContext_ as their context, so it goes first, before
// the views and the manager that their lambdas work on. The settings go before the views, since
// their popover is anchored to one of the buttons.
KvStockGuiCtrl::~KvStockGuiCtrl() {
  observerContext_.reset();
  stockSettingsGuiCtrl_.reset();
  currentStocks_.clear();
  unloadGuiElements();
  setOpenDatabaseManager(nullptr);
}

QWidget* KvStockGuiCtrl::contentView() { return contentView_.data(); }

void KvStockGuiCtrl::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  // Setting the same manager again is skipped so that the pane isn't taken off and put back on its
  // list. Null is let through: it unregisters the pane and leaves stockManager_ null, a state the
  // other methods check for.
  if (manager && manager == openDatabaseManager_) return;
  if (stockManager_) stockManager_->removeStockGuiController(this);
  stockManager_ = nullptr;
  openDatabaseManager_ = manager;
  if (manager) {
    // The cast gives null when the database's manager is of another type. The pane then works
    // without quote refreshes, chart data or a stored period.
    stockManager_ = dynamic_cast<KvCStockManager*>(manager->stockManager());
    if (stockManager_) stockManager_->addStockGuiController(this);
  }
}

// The arrow and the figures get their colours while updateGuiFromStock fills them, so filling them
// again is what brings in the new ones.
void KvStockGuiCtrl::appColorsChanged() {
  if (singleStockMode_) updateGuiFromStock();
}

// The current section is read off the type of section_ and not kept in a second variable, so the
// two can't disagree. With no section each cast gives null and the result is None.
KvStockGuiCtrl::Section KvStockGuiCtrl::currentSection() const {
  if (dynamic_cast<KvStockChartGuiCtrl*>(section_.get())) return Section::Chart;
  if (dynamic_cast<KvStockBuyListGuiCtrl*>(section_.get())) return Section::Buys;
  if (dynamic_cast<KvStockEntryListGuiCtrl*>(section_.get())) return Section::Prices;
  return Section::None;
}

// ---- Hosting --------------------------------------------------------------------------------

void KvStockGuiCtrl::addAsSubViewToContainerView(QWidget* container) {
  // Loading comes before the null check, so a call without a container still builds the views;
  // they just stay without a host.
  loadGuiElements();
  if (!contentView_ || !container) return;
  // setParent hides a widget in Qt, so the show() at the end is needed even when the view was
  // visible in its former host. The frame is set after the parent because it is meant in the
  // container's coordinates.
  contentView_->setParent(container);
  contentView_->setFrame(QRectF(QPointF(), kvp::ViewInterface::sizeOf(container)));
  if (auto* view = dynamic_cast<KvView*>(container))
    contentView_->setBackgroundColor(view->backgroundColor());
  contentView_->placeWidget();
  contentView_->show();
}

void KvStockGuiCtrl::addAsSubViewToScrollView(KvScrollView* scrollView) {
  loadGuiElements();
  if (!contentView_ || !scrollView) return;
  scrollView->addSubviewScrollable(contentView_.data());
  contentView_->show();
}

// Takes the pane off the manager's list and out of its host, but keeps the views built. Hiding
// comes first because a QWidget without a parent is a window of its own. From then on no parent
// deletes the view; unloadGuiElements does.
void KvStockGuiCtrl::removeFromSuperView() {
  if (stockManager_) stockManager_->removeStockGuiController(this);
  if (contentView_) {
    contentView_->hide();
    contentView_->setParent(nullptr);
  }
}

// Does nothing when the content view exists, so each entry point may call it. The first size is
// provisional: as view delegate this object hears of every frame change through
// viewFrameDidChangeFrame and lays the content out again.
void KvStockGuiCtrl::loadGuiElements() {
  if (contentView_) return;
  contentView_ = new KvView(QRectF(0, 0, 320, 320));
  contentView_->setBackgroundColor(KvColor::clearColor());
  contentView_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  contentView_->setViewDelegate(this);
  stockTitleLabel_ = newLabel(contentView_.data(), lightFont(26));
  stockTitleLabel_->setLineBreakMode(kTruncateTail);
  layoutContentView();
}

// The order matters. The settings close while their anchor still exists, the section is
// unregistered while stockManager_ is still set, and the delegate is cleared before the content
// view is deleted, so that no frame report comes back during its destruction. The manager link
// goes last because tearDownSingleStockViews still needs it.
void KvStockGuiCtrl::unloadGuiElements() {
  if (stockSettingsGuiCtrl_) stockSettingsGuiCtrl_->closeSettings();
  stockSettingsGuiCtrl_.reset();
  tearDownFolderViews();
  tearDownSingleStockViews();
  if (contentView_) {
    contentView_->setViewDelegate(nullptr);
    delete contentView_.data();
  }
  contentView_ = nullptr;
  stockTitleLabel_ = nullptr;
  singleStockMode_ = false;
  setOpenDatabaseManager(nullptr);
}

// ---- Feeding --------------------------------------------------------------------------------

void KvStockGuiCtrl::expandIntoCurrentStocks(const QList<kvp::ManagedObject*>& elements,
                                             int depth) {
  // Folders nest by the organizer's rules; the bound only guards against a damaged store.
  if (depth > 64) return;
  // Walks depth first and appends, so the table keeps the folder order: a folder holding A, a
  // subfolder with B and C, and then D gives A, B, C, D. Callers clear currentStocks_ beforehand.
  // Nothing filters duplicates: a stock reached by two paths is listed twice. Objects that are
  // gone or of another type are passed over.
  for (kvp::ManagedObject* element : elements) {
    if (!isLive(element)) continue;
    if (auto* stock = dynamic_cast<KvCDStock*>(element)) {
      currentStocks_.append(stock);
    } else if (auto* list = dynamic_cast<KvCDStockList*>(element)) {
      QList<kvp::ManagedObject*> members;
      for (KvCDStockListObject* member : list->list_objects()) members.append(member);
      expandIntoCurrentStocks(members, depth + 1);
    }
  }
}

// Decides the mode. A single live folder gives folder mode whatever it holds, even one stock or
// none; otherwise exactly one stock after flattening gives single-stock mode.
void KvStockGuiCtrl::setStocks(const QList<kvp::ManagedObject*>& stocks) {
  loadGuiElements();
  // Must be read before the lists are cleared. When one stock follows another, the boxes and the
  // chosen section are kept and just get the new stock; rebuilding would throw the user back to
  // the chart section.
  const bool wasSingleStock =
      singleStockMode_ && currentStocks_.size() == 1 && !currentStockFolder_ && section_;
  currentStocks_.clear();
  currentStockFolder_ = nullptr;
  if (stocks.size() == 1)
    if (auto* folder = dynamic_cast<KvCDStockList*>(stocks.first()); isLive(folder))
      currentStockFolder_ = folder;
  expandIntoCurrentStocks(stocks, 0);
  if (currentStockFolder_) {
    createGuiForStockListViewMode();
    updateGuiFromStockList();
  } else if (currentStocks_.size() == 1) {
    if (!wasSingleStock) createGuiForSingleStockViewMode();
    updateGuiFromStock();
    KvCDStock* stock = currentStocks_.first();
    // A stock is refreshed on being shown when its last update is more than 30 minutes old:
    // updated at 10:00, it isn't refreshed at 10:30 sharp but is at 10:31. One without a symbol or
    // without a valid update time isn't refreshed here. clock_, when set, replaces the system
    // time.
    const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTime();
    if (stockManager_ && stockManager_->dataSourceIsSyncableOfStock(stock) &&
        !stock->symbol().isEmpty() && stock->last_update().isValid() &&
        now > KvHelper::helper()->addMinutesToDate(30, stock->last_update()))
      stockManager_->refreshRecentStockDataFromDataSource(stock);
  }
  layoutContentView();
}

// ---- Folder mode ----------------------------------------------------------------------------

void KvStockGuiCtrl::tearDownSingleStockViews() {
  // The manager keeps the section on its list of controllers, so it has to be taken off before the
  // object is destroyed, or the next report would reach a dead section.
  if (section_) {
    if (stockManager_) stockManager_->removeStockGuiController(section_.get());
    section_.reset();
  }
  // Deleting a box deletes the labels and the image inside it, as Qt parents own their children.
  // Those pointers are therefore just cleared below; deleting them too would free them twice.
  // Pointers that were never set are null, which delete accepts.
  for (QWidget* view :
       std::initializer_list<QWidget*>{segmentedControl_, stockRateBox_, stockInfoBox_,
                                       stockShareValueBox_, stockWinLossValueBox_})
    delete view;
  segmentedControl_ = nullptr;
  stockRateBox_ = stockInfoBox_ = stockShareValueBox_ = stockWinLossValueBox_ = nullptr;
  stockRateLabel_ = stockRateAmountView_ = stockRateChangeLabel_ = nullptr;
  stockRateChangeImage_ = nullptr;
  additionalStockInfoLabel_ = additionalStockInfoValues_ = nullptr;
  stockShareValueLabel_ = stockShareValueAmountView_ = nullptr;
  stockWinLossLabel_ = stockWinLossAmountView_ = nullptr;
  singleStockMode_ = false;
}

// Data sources and the time delegate point back here or to shared data, so they are detached
// before the views go. The function bar takes its buttons with it, which is why the two button
// pointers are cleared and not deleted. The method may run with some or all of the views missing.
void KvStockGuiCtrl::tearDownFolderViews() {
  if (stockListTableView_) stockListTableView_->setDataSource(nullptr);
  if (multiSelectionChartView_) multiSelectionChartView_->setDataSource(nullptr);
  if (timeGuiCtrl_) timeGuiCtrl_->setTime_delegate(nullptr);
  for (QWidget* view : std::initializer_list<QWidget*>{
           emptyFolderPlaceholderLabel_, stockListTableView_, stockListChartDividerView_,
           multiSelectionChartView_, timeGuiCtrl_, functionBar_})
    delete view;
  emptyFolderPlaceholderLabel_ = nullptr;
  stockListTableView_ = nullptr;
  stockListChartDividerView_ = nullptr;
  multiSelectionChartView_ = nullptr;
  timeGuiCtrl_ = nullptr;
  functionBar_ = nullptr;
  toggleTimeCtrlButton_ = settingsButton_ = nullptr;
}

// Can run on a pane already in folder mode: each view is made just when it is missing, so going
// from one folder to another reuses table, chart and bar, while going to an empty folder swaps
// them for the placeholder.
void KvStockGuiCtrl::createGuiForStockListViewMode() {
  if (!contentView_) return;
  tearDownSingleStockViews();
  const bool hasStocks = !currentStocks_.isEmpty();
  if (hasStocks) {
    delete emptyFolderPlaceholderLabel_;
    emptyFolderPlaceholderLabel_ = nullptr;
  } else if (!emptyFolderPlaceholderLabel_) {
    emptyFolderPlaceholderLabel_ = new KvTitleLabel(QRectF(0, 0, 100, 40), contentView_.data());
    emptyFolderPlaceholderLabel_->setFont(kvp::FontTable::systemFont(18));
    emptyFolderPlaceholderLabel_->setTextColor(KvColor::kavaroDisabledFontColor());
    emptyFolderPlaceholderLabel_->setText(text("_FOLDER_IS_EMPTY_DESC"));
    emptyFolderPlaceholderLabel_->show();
  }
  // The bar must exist before the buttons below are added to it, and it is made for empty folders
  // as well, since the settings button sits there.
  if (!functionBar_) {
    functionBar_ = new KvFunctionBar(QRectF(0, 0, 100, 100), contentView_.data());
    functionBar_->setBarStyle(3);
    functionBar_->setAutoHideBar(false);
    functionBar_->show();
  }
  if (hasStocks) {
    if (!stockListTableView_) {
      stockListTableView_ = new KvTableView(QRectF(0, 0, 100, 100), contentView_.data());
      stockListTableView_->setDataSource(this);
      // The filter lets eventFilter act after the inner table has handled a click or key, which is
      // how the header row is kept out of the selection.
      stockListTableView_->osxTableView()->installEventFilter(this);
      stockListTableView_->show();
      stockListTableView_->reloadData();
    }
    if (!stockListChartDividerView_) {
      stockListChartDividerView_ = new KvView(QRectF(0, 0, 100, 1), contentView_.data());
      stockListChartDividerView_->setBackgroundColor(
          KvColor::kavaroOrganizerBorderColor().colorWithNewAlpha(0.4));
      stockListChartDividerView_->show();
    }
    if (!multiSelectionChartView_) {
      multiSelectionChartView_ = new KvChartView(contentView_.data());
      multiSelectionChartView_->setChartType(kLineChart);
      multiSelectionChartView_->setSmoothLines(false);
      multiSelectionChartView_->setMinLabelDistance(20);
      multiSelectionChartView_->show();
    }
    if (!timeGuiCtrl_) {
      timeGuiCtrl_ = new KvTimeGuiCtrl(QRectF(0, 0, 100, 100), contentView_.data());
      timeGuiCtrl_->setClickOutsideCloses(true);
      // With this object as delegate, the control's choices arrive in
      // setTimePeriodModusStartDateEndDate, and the period is read from the three getters further
      // down.
      timeGuiCtrl_->setTime_delegate(this);
    }
    if (!toggleTimeCtrlButton_)
      toggleTimeCtrlButton_ = functionBar_->addLeftBarButtonWithSVGData(
          barIcon("analyser_time_control.svg"), this, toggleTimeCtrlActionName(),
          [this](const QVariant&) { toggleTimeCtrl(); });
    toggleTimeCtrlButton_->show();
  } else {
    // An empty folder has nothing to chart, so the period control goes too. Its button belongs to
    // the bar and is just hidden; the next folder with stocks shows the same button again.
    if (timeGuiCtrl_) {
      timeGuiCtrl_->setTime_delegate(nullptr);
      delete timeGuiCtrl_;
    }
    timeGuiCtrl_ = nullptr;
    if (toggleTimeCtrlButton_) toggleTimeCtrlButton_->hide();
    if (stockListTableView_) stockListTableView_->setDataSource(nullptr);
    if (multiSelectionChartView_) multiSelectionChartView_->setDataSource(nullptr);
    delete stockListTableView_;
    delete stockListChartDividerView_;
    delete multiSelectionChartView_;
    stockListTableView_ = nullptr;
    stockListChartDividerView_ = nullptr;
    multiSelectionChartView_ = nullptr;
  }
  // The lambda reads settingsButton_ when it is clicked, not when it is made, so it gets the
  // finished button although the assignment happens after the lambda is created.
  if (currentStockFolder_ && !settingsButton_)
    settingsButton_ = functionBar_->addRightBarButtonWithSVGData(
        barIcon("analyser_settings.svg"), this, showStockSettingsActionName(),
        [this](const QVariant&) { showStockSettings(settingsButton_); });
  refreshChartDataSource();
  layoutContentView();
}

// Fills the views that exist and creates none. The null checks allow for an empty folder, which
// has neither table nor chart.
void KvStockGuiCtrl::updateGuiFromStockList() {
  if (stockListTableView_) stockListTableView_->reloadData();
  if (currentStockFolder_ && stockTitleLabel_) {
    const QString name = currentStockFolder_->name();
    stockTitleLabel_->setText(name.isEmpty() ? text("_FOLDER_WITHOUT_TITLE") : name);
    stockTitleLabel_->setTextColor(name.isEmpty() ? KvColor::kavaroDisabledFontColor()
                                                  : KvColor::kavaroNormalTextColor());
  }
  if (multiSelectionChartView_) multiSelectionChartView_->setVisible(!currentStocks_.isEmpty());
}

void KvStockGuiCtrl::refreshChartDataSource() {
  if (!multiSelectionChartView_) return;
  if (stockManager_) {
    // The period comes from the values stored in the manager, so a change of period has to be
    // stored there before this is called. If there is no manager or no usable source comes back,
    // the chart keeps the source it has and is just repainted.
    const std::shared_ptr<QObject> source = stockManager_->chartDataSourceForStocksStartDateEndDate(
        currentStocks_, stockManager_->cachedChartIntervallStartDate(),
        stockManager_->cachedChartIntervallEndDate());
    if (auto chart = std::dynamic_pointer_cast<BRChartDataSource>(source)) {
      applyChartThemeColors(*chart);
      chart->setBorderBottom(12);
      chart->setBorderLeft(20);
      chart->setBorderRight(20);
      chart->setBorderTop(12);
      multiSelectionChartView_->setDataSource(chart);
    }
  }
  multiSelectionChartView_->update();
}

void KvStockGuiCtrl::toggleTimeCtrl() {
  if (!timeGuiCtrl_) return;
  if (timeGuiCtrl_->isShowing())
    timeGuiCtrl_->hideTimePeriodCtrl();
  else
    timeGuiCtrl_->showTimePeriodCtrl();
  // A shown period control takes a strip away from the chart, so both showing and hiding it change
  // the chart's height.
  layoutContentView();
}

// ---- Single-stock mode ----------------------------------------------------------------------

KvAdvancedView* KvStockGuiCtrl::newBox() {
  // Boxes start hidden; updateBoxVisibility decides at each layout which ones the stock and the
  // pane's height call for.
  auto* box = new KvAdvancedView(QRectF(0, 0, 100, 60), contentView_.data());
  box->setBackgroundColor(KvColor(0, 0, 0, 0.08));
  box->setCornerRadius(5);
  box->hide();
  return box;
}

// Builds the boxes and the control once; later calls find them and just go back to the chart
// section. Labels are children of their box, so the layout places them in the box's coordinates.
void KvStockGuiCtrl::createGuiForSingleStockViewMode() {
  if (!contentView_) return;
  tearDownFolderViews();
  if (!stockRateBox_) {
    stockRateBox_ = newBox();
    stockRateLabel_ = newLabel(stockRateBox_, lightFont(12));
    stockRateLabel_->setTextColor(inspectorLabelColor());
    stockRateAmountView_ = newLabel(stockRateBox_, lightFont(22));
    stockRateChangeImage_ = new KvImageView(QRectF(0, 0, 16, 16), stockRateBox_);
    stockRateChangeImage_->show();
    stockRateChangeLabel_ = newLabel(stockRateBox_, lightFont(15));
    stockInfoBox_ = newBox();
    additionalStockInfoLabel_ = newLabel(stockInfoBox_, lightFont(12));
    additionalStockInfoLabel_->setTextColor(inspectorLabelColor());
    additionalStockInfoLabel_->setLineBreakMode(0);
    // Four titles on four lines: updateGuiFromStock writes the values into the label beside it in
    // the same order, one per line, and the two texts line up by line number alone.
    additionalStockInfoLabel_->setText(QStringLiteral("%1\n%2\n%3\n%4")
                                           .arg(text("_STOCK_PREV_CLOSING_PRICE"),
                                                text("_STOCK_OPENING_PRICE"),
                                                text("_STOCK_DAY_RANGE"), text("_STOCK_VOLUME")));
    additionalStockInfoValues_ =
        newLabel(stockInfoBox_, kvp::FontTable::fontWithName(QStringLiteral("Helvetica"), 12)
                                    .value_or(kvp::FontTable::boldSystemFont(12)));
    additionalStockInfoValues_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    additionalStockInfoValues_->setLineBreakMode(0);
    additionalStockInfoValues_->setTextColor(inspectorLabelColor());
    stockShareValueBox_ = newBox();
    stockShareValueLabel_ = newLabel(stockShareValueBox_, lightFont(12));
    stockShareValueLabel_->setTextColor(inspectorLabelColor());
    stockShareValueLabel_->setText(
        QStringLiteral("%1 / %2").arg(text("_STOCK_SHARES"), text("_STOCK_SHARES_TOTAL_VALUE")));
    stockShareValueAmountView_ = newLabel(stockShareValueBox_, lightFont(22));
    stockShareValueAmountView_->setAlignment(Qt::AlignCenter);
    // In boxes narrower than their figures (a small window), the figures wrap at words.
    stockWinLossValueBox_ = newBox();
    stockWinLossLabel_ = newLabel(stockWinLossValueBox_, lightFont(12));
    stockWinLossLabel_->setTextColor(inspectorLabelColor());
    stockWinLossLabel_->setText(text("_STOCK_PROFIT_LOSS"));
    stockWinLossAmountView_ = newLabel(stockWinLossValueBox_, lightFont(22));
    stockWinLossAmountView_->setAlignment(Qt::AlignCenter);
    // In boxes narrower than their figures (a small window), the figures wrap at words.
    for (KvLabel* figure :
         {stockRateAmountView_, stockShareValueAmountView_, stockWinLossAmountView_})
      figure->setLineBreakMode(0);
  }
  if (!segmentedControl_) {
    segmentedControl_ = new KvSegmentedControl(QRectF(0, 0, 300, 28), contentView_.data());
    // The order must follow the Section values, as switchToSection takes the value less one as the
    // button's index: the chart is index 0, the transactions 1, the prices 2.
    const std::pair<const char*, void (KvStockGuiCtrl::*)()> buttons[] = {
        {"_STOCK_CHART", &KvStockGuiCtrl::switchToGraphView},
        {"_STOCK_TRANSACTIONS", &KvStockGuiCtrl::switchToTransactionView},
        {"_STOCK_DATA", &KvStockGuiCtrl::switchToStockDataView}};
    // The lambda outlives this loop, so it keeps its own copy of the member pointer. The `action =
    // action` form is needed because C++17 doesn't let a lambda capture a structured binding by
    // name alone.
    for (const auto& [key, action] : buttons)
      segmentedControl_->addButtonWithTitleImage(
          text(key), QImage(), QString::fromLatin1(key), this,
          [this, action = action](const QVariant&) { (this->*action)(); });
    segmentedControl_->setButtonsFontSize(16);
    segmentedControl_->setButtonsTitleColor(KvColor::kavaroNormalTextColor());
    segmentedControl_->setSegmentedStyle(0);
    segmentedControl_->buttonsShouldStaySelected(true);
    segmentedControl_->setButtonsSelectedColor(KvColor(49.0 / 255, 132.0 / 255, 252.0 / 255, 1));
    segmentedControl_->setBorderColor(KvColor::lightGrayColor());
    segmentedControl_->setButtonsBackgroundColor(KvColor::kavaroBackgroundColor());
    segmentedControl_->setButtonsSelectedTitleColor(KvColor::whiteColor());
    segmentedControl_->show();
  }
  // Set before the section is made, because switchToSection ends with a layout, and in any other
  // mode that layout stops before the boxes, the segments and the section.
  singleStockMode_ = true;
  switchToGraphView();
  // switchToSection returns early when the chart is already the current section and then leaves
  // the control alone, so the first button is marked here in each case.
  segmentedControl_->setSelectedIndex(0);
}

std::optional<kvp::Decimal> KvStockGuiCtrl::changePercentage(const kvp::Decimal& rate,
                                                             const kvp::Decimal& change) {
  if (rate.isNaN() || change.isNaN()) return std::nullopt;
  // The percentage refers to the price before the change: a rate of 110 with a change of 10 gives
  // 100 before and so 10 percent; 95 with -5 gives -5 percent. When rate and change are equal the
  // earlier price is zero, and 0 is returned instead of dividing by it. An unknown rate or change
  // gives no percentage at all.
  const kvp::Decimal previous = rate - change;
  if (previous == kvp::Decimal()) return kvp::Decimal();
  return change / previous * kvp::Decimal(100);
}

// Refills all figures from the stock, whatever part of it changed. Gone records are dropped first,
// as the stock may have been deleted since the last call and is read right after.
void KvStockGuiCtrl::updateGuiFromStock() {
  dropGoneObjects();
  if (currentStocks_.isEmpty() || !singleStockMode_ || !stockRateBox_) return;
  KvCDStock* stock = currentStocks_.first();
  const QString currency = stock->currency();
  const QString name = stock->name();
  QString title = name.isEmpty() ? text("_STOCKS_UNNAMED_STOCK") : name;
  if (!stock->symbol().isEmpty()) title = QStringLiteral("%1 (%2)").arg(title, stock->symbol());
  stockTitleLabel_->setText(title);
  stockTitleLabel_->setTextColor(name.isEmpty() ? KvColor::kavaroDisabledFontColor()
                                                : KvColor::kavaroNormalTextColor());
  QString rateLabel = text("_STOCK_LAST_PRICE");
  if (stock->last_stock_rate_date_time().isValid())
    rateLabel += QStringLiteral(" (%1)").arg(
        KvCDateFormatter::standardDateFormatterWithShortTime()->stringFromDate(
            stock->last_stock_rate_date_time()));
  stockRateLabel_->setText(rateLabel);
  // A stock whose prices were never fetched nor entered holds zeros in their place (a new one
  // starts so): it says it has no price, as its chart does, instead of a price of 0.
  const bool hasPrice = stock->last_stock_rate_date_time().isValid() ||
                        stock->countOfStock_entries() > 0 || stock->data_start_date().isValid() ||
                        stock->data_end_date().isValid();
  // Figures without a price are carried on as not-a-number instead of being tested one by one:
  // plainNumber turns them into blanks, changePercentage gives nothing, and the arrow is left out.
  const kvp::Decimal none = kvp::Decimal::notANumber();
  const kvp::Decimal rate = hasPrice ? stock->last_stock_rate() : none;
  const kvp::Decimal change = hasPrice ? stock->last_rate_change() : none;
  const std::optional<kvp::Decimal> percentage = changePercentage(rate, change);
  const kvp::Decimal previous =
      rate.isNaN() || change.isNaN() ? kvp::Decimal::notANumber() : rate - change;
  KvColor changeColor = KvColor::blackColor();
  const char* arrow = nullptr;
  if (!change.isNaN() && change > kvp::Decimal()) {
    changeColor = KvColor::kavaroPositiveColor();
    arrow = "svg/stock_up.svg";
  } else if (!change.isNaN() && change < kvp::Decimal()) {
    changeColor = KvColor::kavaroNegativeColor();
    arrow = "svg/stock_down.svg";
  }
  std::shared_ptr<SVGData> svg;
  if (arrow)
    if (const std::shared_ptr<SVGData> shared = SVGData::svgNamed(QString::fromLatin1(arrow))) {
      // Copied before colouring, as in barIcon: the shared arrow must not take on this stock's
      // colour.
      svg = shared->copyWithZone();
      svg->setMainColor(changeColor.systemColor());
      svg->setBorderColor(changeColor.systemColor());
    }
  // With no change or an unknown one svg is null, which takes away the arrow of the stock shown
  // before; without this a reused box would keep it.
  stockRateChangeImage_->setSvgData(svg);
  stockRateChangeImage_->setVisible(svg != nullptr);
  stockRateChangeLabel_->setTextColor(changeColor);
  // A rate of 102 with a change of 2 was 100 before, so the text is the change 2 followed by 2
  // percent in brackets. With an unknown change both parts are missing and the text is empty.
  QString changeText = plainNumber(change);
  if (percentage) changeText += QStringLiteral("(%1%)").arg(plainNumber(*percentage));
  stockRateChangeLabel_->setText(changeText);
  stockRateAmountView_->setText(rate.isNaN()
                                    ? text("_STOCK_NO_DATA_AVAILABLE")
                                    : QStringLiteral("%1 ").arg(amountText(rate, currency)));
  // Shares held without any price have no value and no profit or loss yet: the pane says so
  // instead of showing the purchase as a loss.
  const kvp::Decimal value = stock->storedValueOfShares();
  stockShareValueAmountView_->setText(QStringLiteral("%1 / %2").arg(
      plainNumber(stock->numberOfShares()), valueText(value, currency, *stock)));
  const kvp::Decimal profit = stock->storedWinOrLossValue();
  stockWinLossAmountView_->setText(valueText(profit, currency, *stock));
  // The unknown case is tested first and shares the neutral title with zero; what is left is less
  // than zero for a loss and greater for a profit.
  stockWinLossLabel_->setText(text(profit.isNaN() || profit == kvp::Decimal() ? "_STOCK_PROFIT_LOSS"
                                   : profit < kvp::Decimal()                  ? "_STOCK_LOSS"
                                                                              : "_STOCK_PROFIT"));
  // Each of the four values gets its line even when it is blank, because the line breaks are what
  // keep the values beside their titles. Leaving out a break for a missing day range would move
  // the volume up beside the wrong title.
  QString info =
      QStringLiteral("%1\n%2\n")
          .arg(plainNumber(previous), plainNumber(hasPrice ? stock->last_opening_rate() : none));
  if (hasPrice && !stock->last_day_low_rate().isNaN() && !stock->last_day_high_rate().isNaN())
    info += QStringLiteral("%1-%2").arg(plainNumber(stock->last_day_low_rate()),
                                        plainNumber(stock->last_day_high_rate()));
  info += QStringLiteral("\n");
  // Asks for the stored raw value to tell a volume that was never set, which stays blank, from a
  // real volume of 0.
  if (hasPrice && stock->primitiveValueForKey(QStringLiteral("last_stock_volume")).isValid())
    info += plainNumber(kvp::Decimal(stock->last_stock_volume()));
  additionalStockInfoValues_->setText(info);
  // Hands the stock on to the section, which is what changes its content when setStocks kept the
  // section of the stock shown before.
  if (section_) section_->setStock(stock);
  // The new texts have new widths, and the value boxes depend on the stock having buys, so the
  // boxes are measured and placed again.
  layoutContentView();
}

// Hides all boxes and then shows the ones that apply, so it also brings back a row that an earlier
// layout hid for lack of room. The compact pass depends on this: it starts again with the full
// set.
void KvStockGuiCtrl::updateBoxVisibility() {
  for (KvAdvancedView* box :
       {stockRateBox_, stockInfoBox_, stockShareValueBox_, stockWinLossValueBox_})
    if (box) box->hide();
  if (!singleStockMode_ || !stockRateBox_ || !contentView_) return;
  stockRateBox_->show();
  // The limit itself is not enough: at a height of 420 the info box stays out, at 421 it comes in.
  if (contentView_->bounds().height() > 420) stockInfoBox_->show();
  if (!currentStocks_.isEmpty() && currentStocks_.first()->countOfBuys() > 0) {
    stockShareValueBox_->show();
    stockWinLossValueBox_->show();
  }
}

QList<KvAdvancedView*> KvStockGuiCtrl::shownBoxes() const {
  QList<KvAdvancedView*> boxes;
  // Tests isHidden and not isVisible: a box set to show counts even while the pane itself is not
  // on screen, so a layout done before the pane appears gives the same result.
  for (KvAdvancedView* box :
       {stockRateBox_, stockInfoBox_, stockShareValueBox_, stockWinLossValueBox_})
    if (box && !box->isHidden()) boxes << box;
  return boxes;
}

void KvStockGuiCtrl::switchToGraphView() { switchToSection(Section::Chart); }
void KvStockGuiCtrl::switchToTransactionView() { switchToSection(Section::Buys); }
void KvStockGuiCtrl::switchToStockDataView() { switchToSection(Section::Prices); }

// Keeps at most one section alive: the old one is unregistered and destroyed before the new one is
// made, so nothing of its state, such as a selection, carries over. Asking for the current section
// does nothing. Without a stock the new section starts with null and gets its stock from
// updateGuiFromStock.
void KvStockGuiCtrl::switchToSection(Section section) {
  if (section == currentSection() || !contentView_) return;
  if (section_) {
    if (stockManager_) stockManager_->removeStockGuiController(section_.get());
    section_.reset();
  }
  KvCDStock* stock = currentStocks_.isEmpty() ? nullptr : currentStocks_.first();
  switch (section) {
    case Section::Chart:
      section_ = std::make_unique<KvStockChartGuiCtrl>(this, stock);
      break;
    case Section::Buys:
      section_ = std::make_unique<KvStockBuyListGuiCtrl>(this, stock);
      break;
    case Section::Prices:
      section_ = std::make_unique<KvStockEntryListGuiCtrl>(this, stock);
      break;
    case Section::None:
      // The former section is already gone at this point, so None leaves the pane without one.
      return;
  }
  // Registered so that the manager's reports reach the section directly. This pairs with the
  // removal above and the one in tearDownSingleStockViews.
  if (stockManager_) stockManager_->addStockGuiController(section_.get());
  // A section chosen by a call (not a click) shows in the control as well.
  if (segmentedControl_) segmentedControl_->setSelectedIndex(qint64(section) - 1);
  if (QWidget* view = section_->sectionContentView()) {
    view->setParent(contentView_.data());
    view->show();
  }
  layoutContentView();
}

// ---- Layout ---------------------------------------------------------------------------------

void KvStockGuiCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF& /*frame*/) {
  // Any other view that reports here is ignored; the pane's parts are sized by the layout itself
  // and must not start it again.
  if (&view == contentView_.data()) layoutContentView();
}

void KvStockGuiCtrl::layoutContentView() {
  // A pane too low for the title, the first row of boxes and the section at their sizes (the
  // window's first size on a small screen): the title moves up and the figures get smaller, so
  // that the boxes show whole above the segments instead of under them.
  if (!layoutContentViewCompactly(false)) layoutContentViewCompactly(true);
}

// One layout pass; returns whether all of it fits above the segments. Folder mode, an empty folder
// and a pane without views return true, so the second, compact pass can follow just in
// single-stock mode. Visibility and fonts are set first because the measurements further down
// depend on both.
bool KvStockGuiCtrl::layoutContentViewCompactly(bool compact) {
  if (!contentView_) return true;
  updateBoxVisibility();
  if (stockRateAmountView_) {
    const QFont figure = lightFont(compact ? 16 : 22);
    // The figures' labels exist in single-stock mode alone, hence the check above. A font is set
    // just when it differs, so repeated layouts at the same size leave the labels untouched.
    for (KvLabel* label :
         {stockRateAmountView_, stockShareValueAmountView_, stockWinLossAmountView_})
      if (label->font() != figure) label->setFont(figure);
    const QFont change = lightFont(compact ? 12 : 15);
    if (stockRateChangeLabel_->font() != change) stockRateChangeLabel_->setFont(change);
  }
  const QRectF bounds = contentView_->bounds();
  const double B = bounds.width(), H = bounds.height();
  // Titles too wide for their segments wrap at their words: the control grows to hold them.
  const double segmentsHeight =
      segmentedControl_
          ? std::max(kSegmentsHeight, segmentedControl_->neededHeightForWidth(B + 2).value_or(0))
          : kSegmentsHeight;
  const double bar = functionBarHeight();
  double y = 20;
  if (stockTitleLabel_) {
    stockTitleLabel_->setFrame(QRectF(20, compact ? 6 : 20, B - 40, 30));
    y = compact ? 40 : 62;
  }
  if (functionBar_) {
    functionBar_->setFrame(QRectF(0, H - bar, B, bar));
    functionBar_->raise();
  }
  if (emptyFolderPlaceholderLabel_)
    emptyFolderPlaceholderLabel_->setFrame(QRectF(bounds.x(), bounds.y() + (H - 60) / 2, B, 60));
  if (stockListTableView_) {
    // The table takes the height of its rows, 32 for the header and 24 for each stock as in
    // heightOfRow, but no more than about 30 percent of the pane. With 512 left above the bar the
    // limit is round(0.3 * 500) = 150: three stocks get 3 * 24 + 32 = 104, while six would need
    // 176 and get 150.
    const double height =
        std::min(double(currentStocks_.size()) * 24 + 32, std::round(0.3 * (H - bar - 12)));
    stockListTableView_->setFrame(QRectF(0, y, B, height));
    if (stockListChartDividerView_)
      stockListChartDividerView_->setFrame(QRectF(0, y + height - 1, B, 1));
    y += height;
  }
  if (multiSelectionChartView_ || timeGuiCtrl_) {
    // The shown period control takes its own strip above the bar and the chart ends above it:
    // over the chart it would cover the legend and the date labels.
    double chartBottom = H - bar;
    if (timeGuiCtrl_) {
      // The control is centred and ends 8 above the bar. With a height of 600, a bar of 40 and a
      // control 120 high its top is at 432, and the chart then ends at 428. The frame is set even
      // while the control is hidden, so it is in place when it shows.
      const QSizeF size = KvTimeGuiCtrl::neededSize();
      const QRectF frame(std::round(B / 2 - size.width() / 2),
                         std::round(H - size.height() - bar - 8), std::round(size.width()),
                         std::round(size.height()));
      timeGuiCtrl_->setFrame(frame);
      timeGuiCtrl_->raise();
      if (timeGuiCtrl_->isShowing()) chartBottom = frame.top() - 4;
    }
    // The chart takes what is left below the table; in a very low pane that could be negative and
    // is held at 0.
    if (multiSelectionChartView_)
      multiSelectionChartView_->setGeometry(
          QRectF(0, y, B, std::max(0.0, chartBottom - y)).toRect());
    return true;
  }
  if (!singleStockMode_) return true;
  // The boxes keep a margin of 20 on each side of the pane.
  const double W = B - 40;
  const QList<KvAdvancedView*> boxes = shownBoxes();
  // A label draws its text 2 pt in from each side: the measured width gets that room back.
  auto measure = [W](const KvLabel* label) {
    const QSizeF size = label->currentNeededSizeForWidth(W);
    return QSizeF(std::ceil(size.width()) + 4, std::ceil(size.height()));
  };
  const QSizeF changeSize = measure(stockRateChangeLabel_);
  QSizeF rateLabelSize = measure(stockRateLabel_);
  QSizeF rateAmountSize = measure(stockRateAmountView_);
  // The change line consists of the 16 wide arrow and its text, so the arrow's width is added even
  // when no arrow is shown. In the height the line counts at least 16 for the same reason.
  const double rateWidth =
      std::max({changeSize.width() + 16, rateAmountSize.width(), rateLabelSize.width()});
  const double rateHeight = std::ceil(std::max(changeSize.height(), 16.0) + rateLabelSize.height() +
                                      rateAmountSize.height());
  const QSizeF infoLabelSize = measure(additionalStockInfoLabel_);
  const QSizeF infoValuesSize = measure(additionalStockInfoValues_);
  const double infoWidth = infoLabelSize.width() + infoValuesSize.width() + 12;
  const double infoHeight = std::max(infoLabelSize.height(), infoValuesSize.height());
  // The two value boxes stay at zero while hidden, so their texts don't widen the boxes that are
  // shown.
  double shareWidth = 0, shareHeight = 0, profitWidth = 0, profitHeight = 0;
  QSizeF shareLabelSize = measure(stockShareValueLabel_);
  QSizeF shareAmountSize = measure(stockShareValueAmountView_);
  QSizeF profitLabelSize = measure(stockWinLossLabel_);
  QSizeF profitAmountSize = measure(stockWinLossAmountView_);
  if (!stockShareValueBox_->isHidden()) {
    shareWidth = std::max(shareLabelSize.width(), shareAmountSize.width());
    shareHeight = shareLabelSize.height() + shareAmountSize.height();
  }
  if (!stockWinLossValueBox_->isHidden()) {
    profitWidth = std::max(profitLabelSize.width(), profitAmountSize.width());
    profitHeight = profitLabelSize.height() + profitAmountSize.height();
  }
  // All boxes share one size, that of the most demanding content plus 6 of padding on each side.
  double boxWidth = std::ceil(std::max({profitWidth, shareWidth, infoWidth, rateWidth}) + 12);
  double boxHeight =
      std::ceil(std::max({profitHeight, shareHeight, infoHeight, double(rateHeight)}) + 12);
  const qsizetype n = boxes.size();
  bool twoPerRow = false;
  if (n > 0) {
    // If the boxes fit side by side they are stretched to fill the row: with W at 760, four boxes
    // that need 150 each pass the test with 618 and become ceil((760 - 36) / 4) = 181 wide. If
    // not, two share a row: with W at 280 each is (280 - 12) / 2 = 134 wide, whatever its content
    // needs.
    if (std::ceil(double(n) * boxWidth + 6.0 * double(n - 1)) <= W) {
      boxWidth = std::ceil((W - 12.0 * double(n - 1)) / double(n));
    } else {
      boxWidth = std::ceil((W - 12) / 2);
      twoPerRow = true;
    }
    // A box narrower than a text it holds ("No price data available" in a narrow window)
    // wraps that text at its width and grows to hold it, rather than cutting it.
    const double inner = std::max(0.0, boxWidth - 12);
    // In a box 134 wide the inner width is 122: a text that needs 100 keeps its size, one that
    // needs 150 gets 122 and the height its wrapped lines take there.
    const auto fit = [inner](const KvLabel* label, const QSizeF& natural) {
      if (natural.width() <= inner) return natural;
      return QSizeF(inner, std::ceil(label->currentNeededSizeForWidth(inner).height()));
    };
    rateLabelSize = fit(stockRateLabel_, rateLabelSize);
    rateAmountSize = fit(stockRateAmountView_, rateAmountSize);
    shareLabelSize = fit(stockShareValueLabel_, shareLabelSize);
    shareAmountSize = fit(stockShareValueAmountView_, shareAmountSize);
    profitLabelSize = fit(stockWinLossLabel_, profitLabelSize);
    profitAmountSize = fit(stockWinLossAmountView_, profitAmountSize);
    // Wrapping may have made the texts higher, so the heights worked out above no longer hold and
    // the common box height is computed again from the fitted sizes.
    const double fittedRate = std::ceil(std::max(changeSize.height(), 16.0) +
                                        rateLabelSize.height() + rateAmountSize.height());
    double fittedShare = 0, fittedProfit = 0;
    if (!stockShareValueBox_->isHidden())
      fittedShare = shareLabelSize.height() + shareAmountSize.height();
    if (!stockWinLossValueBox_->isHidden())
      fittedProfit = profitLabelSize.height() + profitAmountSize.height();
    boxHeight = std::ceil(std::max({fittedProfit, fittedShare, infoHeight, fittedRate}) + 12);
    // The segments and the section below the boxes keep room for the section's bar and a line
    // above it at the pane's foot: a further row of boxes that would push them down stays out
    // of a pane too low for it (the first row always shows).
    const double sectionRoom = segmentsHeight + bar + kSectionLineHeight;
    double x = 20;
    qsizetype inRow = 0;
    bool rowFits = true;
    for (KvAdvancedView* box : boxes) {
      // Two boxes per row: a row is full after its second box (after the info box when it is
      // shown, as the share box then starts the next row).
      if (twoPerRow && inRow == 2) {
        y += boxHeight + 12;
        x = 20;
        inRow = 0;
        // Say the first row is at 62, the boxes are 90 high and sectionRoom is 92. The second row
        // starts at 164 and needs 164 + 90 + 12 + 92 = 358. In a lower pane y goes back to 62 and
        // the boxes of that row are hidden, so the step after the loop counts just the rows that
        // show.
        rowFits = y + boxHeight + 12 + sectionRoom <= H;
        if (!rowFits) y -= boxHeight + 12;
      }
      box->setFrame(QRectF(x, y, boxWidth, boxHeight));
      box->setHidden(!rowFits);
      x += boxWidth + 12;
      ++inRow;
    }
    // Moves past the last row that shows, with the same gap of 12 as between rows, to where the
    // segments would like to start.
    y += boxHeight + 12;
    const double w = boxWidth, h = boxHeight;
    stockRateLabel_->setFrame(
        QRectF(6, 6, std::min(rateWidth, std::max(0.0, w - 12)), rateLabelSize.height()));
    stockRateAmountView_->setFrame(QRectF(std::round(w / 2 - rateAmountSize.width() / 2),
                                          rateLabelSize.height() + 6, rateAmountSize.width(),
                                          rateAmountSize.height()));
    const double belowAmount = rateLabelSize.height() + 6 + rateAmountSize.height();
    // Arrow and text are centred as a pair: in a box 181 wide with a text of 64 the pair is 80
    // wide, so the arrow starts at round(90.5 - 40) = 51 and the text at 67.
    const double imageX = std::round(w / 2 - (changeSize.width() + 16) / 2);
    stockRateChangeImage_->setFrame(QRectF(imageX, belowAmount, 16, 16));
    stockRateChangeLabel_->setFrame(QRectF(imageX + 16, belowAmount, std::ceil(changeSize.width()),
                                           std::ceil(changeSize.height())));
    additionalStockInfoLabel_->setFrame(QRectF(QPointF(6, 6), infoLabelSize));
    additionalStockInfoValues_->setFrame(QRectF(w - 6 - std::ceil(infoValuesSize.width()), 6,
                                                std::ceil(infoValuesSize.width()),
                                                std::ceil(infoValuesSize.height())));
    // A figure stands in the middle of the room below its label: centred on the whole box, a
    // figure wrapped to two lines in a narrow box ran past the box's foot.
    const auto belowLabel = [h](const QSizeF& label, const QSizeF& figure) {
      // In a box 100 high with a label of 15 and a figure of 27, 100 - 12 - 15 - 27 = 46 is free;
      // half of it goes above the figure, which starts at 6 + 15 + 23 = 44. A figure too high for
      // the room starts right below its label.
      return std::round(6 + label.height() +
                        std::max(0.0, h - 12 - label.height() - figure.height()) / 2);
    };
    stockShareValueLabel_->setFrame(QRectF(QPointF(6, 6), shareLabelSize));
    stockShareValueAmountView_->setFrame(
        QRectF(6, belowLabel(shareLabelSize, shareAmountSize), w - 12, shareAmountSize.height()));
    stockWinLossLabel_->setFrame(QRectF(QPointF(6, 6), profitLabelSize));
    stockWinLossAmountView_->setFrame(QRectF(6, belowLabel(profitLabelSize, profitAmountSize),
                                             w - 12, profitAmountSize.height()));
  }
  // In a pane too low even for the first row, the segments and the section rise over it: the
  // section's bar stays at the pane's foot, whole.
  const double lowest = H - segmentsHeight - bar - kSectionLineHeight;
  // Taken before y is limited, as it tells layoutContentView whether to try again compactly. With
  // a height of 500, segments of 28 and a bar of 40 the lowest start is 408: boxes ending at 420
  // give false, and the segments are then put at 408 over their foot.
  const bool fits = y <= lowest;
  y = std::max(0.0, std::min(y, lowest));
  if (segmentedControl_) {
    // One point wider than the pane on either side, so the control's outer left and right borders
    // fall outside it.
    segmentedControl_->setFrame(QRectF(-1, y, B + 2, segmentsHeight));
    segmentedControl_->raise();
    y += segmentsHeight;
  }
  if (section_)
    if (QWidget* widget = section_->sectionContentView()) {
      // The section gets the rest of the pane down to its foot, bar included. A widget without a
      // KvView interface keeps its own size but is still raised, so that it lies above the boxes
      // where they overlap.
      if (auto* view = kvp::ViewInterface::viewOf(widget))
        view->setFrame(QRectF(0, y, B, std::max(0.0, H - y)));
      widget->raise();
    }
  return fits;
}

// ---- Settings -------------------------------------------------------------------------------

void KvStockGuiCtrl::showStockSettings(QObject* sender) {
  // Without a sender the section is asked first, since its own bar holds a settings button to
  // anchor to. If it answers true, the settings have been dealt with there.
  if (!sender && section_ && section_->showStockSettings(nullptr)) return;
  dropGoneObjects();
  if (currentStocks_.isEmpty() && !currentStockFolder_) return;
  if (!stockSettingsGuiCtrl_) stockSettingsGuiCtrl_ = std::make_unique<KvStockSettingsGuiCtrl>();
  // The same command closes the settings when they are open, so one button serves as a switch.
  if (stockSettingsGuiCtrl_->isShowing()) {
    stockSettingsGuiCtrl_->closeSettings();
    return;
  }
  // Without a sender the folder mode's button is the anchor. In single-stock mode that pointer is
  // null, and nothing opens.
  auto* anchor = qobject_cast<QWidget*>(sender ? sender : settingsButton_);
  if (!anchor) return;
  // The folder comes first, as its stocks are listed too. In the other branch first() has an
  // element: the check above returned if both the folder and the list were empty.
  if (currentStockFolder_)
    stockSettingsGuiCtrl_->showSettingsForViewForStockFolderWithStockManager(
        anchor, currentStockFolder_, stockManager_);
  else
    stockSettingsGuiCtrl_->showSettingsForViewForStockWithStockManager(
        anchor, currentStocks_.first(), stockManager_);
}

bool KvStockGuiCtrl::elementSettingsPopoverShown() const {
  return stockSettingsGuiCtrl_ && stockSettingsGuiCtrl_->isShowing();
}

void KvStockGuiCtrl::focusNameField() {
  // This check also ensures that the settings object exists before its name field is asked for.
  if (!elementSettingsPopoverShown()) return;
  KvNameTypeAhead::editName(stockSettingsGuiCtrl_->nameTextField());
}

// ---- Reports --------------------------------------------------------------------------------

bool KvStockGuiCtrl::dropGoneObjects() {
  bool dropped = false;
  const qsizetype before = currentStocks_.size();
  // Has to run before a stored stock is read, which is why the report handlers, the quote refresh
  // and the settings call it first. Callers must expect an empty list afterwards.
  currentStocks_.removeIf([](const KvCDStock* stock) { return !isLive(stock); });
  if (currentStocks_.size() != before) dropped = true;
  // When the folder goes, its stocks leave the pane too, even those that still exist, since they
  // were shown just as its contents.
  if (currentStockFolder_ && !isLive(currentStockFolder_)) {
    currentStockFolder_ = nullptr;
    currentStocks_.clear();
    dropped = true;
  }
  // Table rows are indexes into currentStocks_, so a shorter list has to reach the table at once
  // or its rows would point at other stocks or past the end.
  if (dropped && stockListTableView_) stockListTableView_->reloadData();
  return dropped;
}

void KvStockGuiCtrl::stockListsUpdated() { dropGoneObjects(); }

// A change to any property refills the view, so the key path isn't needed. In single-stock mode
// the whole pane is filled again; in folder mode just the table is, and just if the stock is in
// it.
void KvStockGuiCtrl::updateStockKeyPath(KvCDStock* stock, const QString& /*keyPath*/) {
  dropGoneObjects();
  if (singleStockMode_ && stock && !currentStocks_.isEmpty() && currentStocks_.first() == stock)
    updateGuiFromStock();
  else if (currentStockFolder_ && stock && currentStocks_.contains(stock) && stockListTableView_)
    stockListTableView_->reloadData();
}

void KvStockGuiCtrl::updateStockListKeyPath(KvCDStockList* list, const QString& /*keyPath*/) {
  dropGoneObjects();
  // Compared after the cleanup: if the shown folder itself is gone, currentStockFolder_ is null by
  // now and the call ends here. Otherwise the members may have changed, so the list is built anew
  // from the folder.
  if (!list || list != currentStockFolder_) return;
  currentStocks_.clear();
  expandIntoCurrentStocks({list}, 0);
  updateGuiFromStockList();
}

void KvStockGuiCtrl::stockManagerWillDeallocate(KvCStockManager* manager) {
  // The manager is on its way out, so the pointer is just forgotten. With it null, later teardown
  // doesn't try to unregister from an object that no longer exists.
  if (manager == stockManager_) stockManager_ = nullptr;
}

void KvStockGuiCtrl::stockChartDataSourceUpdated(QObject* dataSource) {
  // Compares addresses without using the object, so a late report from a source that has since
  // been replaced is ignored and causes no repaint.
  if (multiSelectionChartView_ && multiSelectionChartView_->dataSource().get() == dataSource)
    multiSelectionChartView_->update();
}

void KvStockGuiCtrl::reloadStockQuotes(QObject* sender) {
  dropGoneObjects();
  // Refreshes by hand just when exactly one stock is left; a folder with several does nothing
  // here. Unlike in setStocks, the age of the last update plays no part.
  if (currentStocks_.size() != 1) return;
  if (auto* button = dynamic_cast<KvFunctionBarButton*>(sender))
    button->startRotationOfImageViewForDuration(0.5);
  if (stockManager_) stockManager_->refreshRecentStockDataFromDataSource(currentStocks_.first());
}

// ---- Period ---------------------------------------------------------------------------------

qint64 KvStockGuiCtrl::timePeriodModus() const {
  // The period lives in the stock manager, not in this pane, so it outlasts the pane's views.
  // Without a manager the mode is 0 and the two dates are invalid.
  return stockManager_ ? stockManager_->cachedChartTimePeriod() : 0;
}

QDateTime KvStockGuiCtrl::currentStartDate() const {
  return stockManager_ ? stockManager_->cachedChartIntervallStartDate() : QDateTime();
}

QDateTime KvStockGuiCtrl::currentEndDate() const {
  return stockManager_ ? stockManager_->cachedChartIntervallEndDate() : QDateTime();
}

void KvStockGuiCtrl::setTimePeriodModusStartDateEndDate(qint64 mode, const QDateTime& start,
                                                        const QDateTime& end) {
  if (!stockManager_) return;
  // All three values are stored before anything is refreshed, because the chart is built from the
  // stored period. In another order it would be drawn for the old one.
  stockManager_->setCachedChartTimePeriod(int(mode));
  stockManager_->setCachedChartIntervallStartDate(start);
  stockManager_->setCachedChartIntervallEndDate(end);
  if (timeGuiCtrl_) timeGuiCtrl_->updateFromTimeDelegate();
  refreshChartDataSource();
}

void KvStockGuiCtrl::neededSizeForTimeControlChanged(KvTimeGuiCtrl&) { layoutContentView(); }

// The period control closes on a click outside it, and its own button lies outside. If that click
// closed it first, toggleTimeCtrl would find it hidden and open it again.
QWidget* KvStockGuiCtrl::viewToIgnoreTouch() const { return toggleTimeCtrlButton_; }

// ---- Folder table ---------------------------------------------------------------------------

bool KvStockGuiCtrl::eventFilter(QObject* watched, QEvent* event) {
  // Row 0 is the column header: a click there selects nothing.
  if (stockListTableView_ && watched == stockListTableView_->osxTableView() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
    // Handling the event may lead to a rebuild that deletes the table, so both the watched object
    // and the outer table are checked before the selection is read.
    QPointer<QObject> guard(watched);
    // The table handles the event first, as the selection is known just afterwards. Calling
    // event() directly doesn't pass through the event filters again, so there is no recursion;
    // returning true below keeps Qt from delivering the same event a second time. Keys are
    // included because they can move the selection onto row 0.
    watched->event(event);
    if (guard && stockListTableView_ &&
        stockListTableView_->osxTableView()->selectedRowIndexes().count(0))
      stockListTableView_->osxTableView()->selectRowIndexes({}, false);
    return true;
  }
  return QObject::eventFilter(watched, event);
}

int KvStockGuiCtrl::numberOfRowsInTableView(KvTableView& table) {
  if (&table != stockListTableView_) return 0;
  // Row 0 is the header, so row r shows stock r - 1 and the last row equals the number of stocks.
  return int(currentStocks_.size()) + 1;
}

std::optional<double> KvStockGuiCtrl::heightOfRow(KvTableView& /*table*/, int row) {
  // layoutContentViewCompactly counts on these two heights when it sizes the table, so they have
  // to be changed together.
  return row == 0 ? 32.0 : 24.0;
}

QWidget* KvStockGuiCtrl::viewForRow(KvTableView& table, int row) {
  if (&table != stockListTableView_) return nullptr;
  if (row == 0) {
    auto* header = dynamic_cast<KvStockTableViewHeader*>(
        table.osxTableView()->makeViewWithIdentifier(kHeaderIdentifier));
    // Titles and look are set once, when the header is made; a reused one comes back complete. The
    // order of the columns must match the array that the stock rows fill in below.
    if (!header) {
      header = new KvStockTableViewHeader(QRectF(0, 0, 200, 20));
      header->setObjectName(kHeaderIdentifier);
      header->setTitleArray({text("_STOCK_NAME"), text("_STOCK_LAST_PRICE"),
                             text("_STOCK_PRICE_CHANGE"), text("_STOCK_SHARES"),
                             text("_STOCK_SHARES_TOTAL_VALUE")});
      header->setRowBackgroundColor(KvColor::kavaroBackgroundColor());
      header->setDrawsTopBorder(true);
    }
    return header;
  }
  // The table may ask for a row that the list no longer has; it then gets no view.
  if (row < 1 || row > currentStocks_.size()) return nullptr;
  // A reused item may have shown another stock, so texts, colours, border and selection are set
  // below for new and reused items alike.
  auto* item = dynamic_cast<KvStockTableViewHeader*>(
      table.osxTableView()->makeViewWithIdentifier(kItemIdentifier));
  if (!item) {
    item = new KvStockTableViewHeader(QRectF(0, 0, 200, 20));
    item->setObjectName(kItemIdentifier);
  }
  KvCDStock* stock = currentStocks_.at(row - 1);
  QString name = stock->name();
  if (!stock->symbol().isEmpty()) name += QStringLiteral(" (%1)").arg(stock->symbol());
  const kvp::Decimal rate = stock->last_stock_rate();
  const kvp::Decimal change = stock->last_rate_change();
  QString changeText = plainNumber(change);
  // An unknown rate or change gives no percentage, and then the column holds the bare change or
  // nothing.
  if (const std::optional<kvp::Decimal> percentage = changePercentage(rate, change);
      percentage && !changeText.isEmpty())
    changeText += QStringLiteral(" (%1%)").arg(plainNumber(*percentage));
  item->setTitleArray({name, plainNumber(rate), changeText, plainNumber(stock->numberOfShares()),
                       valueText(stock->storedValueOfShares(), QString(), *stock)},
                      kvp::FontTable::systemFont(12));
  item->setLabelBackgroundColor(KvColor::clearColor());
  // Runs after setTitleArray, as the number of columns and labels follows from the titles. The
  // name is aligned to the left, the figures to the right.
  for (qsizetype i = 0; i < item->columnCount(); ++i) {
    KvLabel* label = item->labelAtIndex(i);
    label->setLineBreakMode(kTruncateTail);
    label->setAlignment((i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
  }
  // Colours column 2, the change: green or red is replaced by the app's positive and negative
  // colours, black stands for zero. For an unknown change the text is empty, so no colour is
  // needed.
  if (!change.isNaN())
    item->setFontColorForTitleAtIndex(change > kvp::Decimal()   ? KvColor::kavaroPositiveColor()
                                      : change < kvp::Decimal() ? KvColor::kavaroNegativeColor()
                                                                : KvColor::blackColor(),
                                      2);
  // The last stock has no line of its own; the divider lies along the foot of the table.
  item->setDrawsBottomBorder(row != currentStocks_.size());
  // A view made or reused while its row is selected must take on the selected look here, since it
  // may have been made after the selection changed.
  item->setSelected(table.osxTableView()->selectedRow() == row);
  return item;
}
