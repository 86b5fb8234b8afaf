/*
 * Runs the form in which a chart's name, data source, grouping, type, value packing and colour are
 * edited. Each menu item carries the value to be stored as its tag, and a choice goes through
 * changeTag to the charts manager, never straight into the chart. The manager's callback then
 * reloads the whole form from the chart, which also brings back the stored value after a refused
 * choice. The controls exist only between loadGui and unloadGui, and the manager is observed
 * between startObservingManager and stopObservingManager.
 */
#include "KvChartSettingsGuiCtrl.h"

#include <cmath>

#include "KvAnalyserDialogGuiSettings.h"
#include "KvCChartsManager.h"
#include "KvCDChart.h"
#include "KvCheckbox.h"
#include "KvColorChooserButton.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvScrollView.h"
#include "KvTextField.h"
#include "Localization.h"

namespace {

constexpr double kWidth = 300;
// Only a starting height; layoutContent works out the height the rows really need.
constexpr double kStartHeight = 350;

const KvAnalyserDialogGuiSettings& settings() {
  return KvAnalyserDialogGuiSettings::defaultSettings();
}

QString text(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }

// One row of a menu: its stored value and title, or a separator (no key).
struct MenuRow {
  // Ignored for separators, which are recognised by their null key; their 0 does not clash with a
  // real value 0.
  qint64 tag;
  const char* key;
};

// The items belong to the menu. The menu itself comes back without an owner, and the caller has to
// pass it on to a button.
KvMenu* buildMenu(std::initializer_list<MenuRow> rows) {
  auto* menu = new KvMenu();
  for (const MenuRow& row : rows) {
    if (!row.key) {
      menu->addSeparator();
      continue;
    }
    auto* item = new KvMenuItem(text(row.key), menu);
    item->setTag(row.tag);
    menu->addItem(item);
  }
  return menu;
}

}  // namespace

KvChartSettingsGuiCtrl::KvChartSettingsGuiCtrl() = default;

// Closing has to happen here: once the base destructor runs, virtual calls no longer reach this
// class's overrides.
KvChartSettingsGuiCtrl::~KvChartSettingsGuiCtrl() { closeSettings(); }

void KvChartSettingsGuiCtrl::showSettingsForViewForChartWithChartsManager(
    QWidget* anchor, KvCDChart* chart, KvCChartsManager* manager) {
  showSettingsForViewForChartWithChartsManagerArrowDirection(anchor, chart, manager, 3);
}

void KvChartSettingsGuiCtrl::showSettingsForViewForChartWithChartsManagerArrowDirection(
    QWidget* anchor, KvCDChart* chart, KvCChartsManager* manager, int arrowDirection) {
  if (!chart || !manager) return;
  showSettingsForViewForAnalyserObjectWithAnalyserManagerArrowDirection(anchor, chart, manager,
                                                                        arrowDirection);
}

// The base class keeps a general analyser object; this gives null when there is none or when it is
// not a chart.
KvCDChart* KvChartSettingsGuiCtrl::currentChart() const {
  return dynamic_cast<KvCDChart*>(currentAnalyserObject());
}

KvCChartsManager* KvChartSettingsGuiCtrl::chartsMgr() const {
  return dynamic_cast<KvCChartsManager*>(analyserObjectMgr());
}

// The tags are the stored data source types, so titles may move within the menu but a value must
// not change. A new highest value also needs the limit in changeChartDatasource raised.
KvMenu* KvChartSettingsGuiCtrl::buildDatasourceMenu() {
  return buildMenu({{0, "_CHART_DATASOURCE_ACCOUNT_BALANCE"},
                    {0, nullptr},
                    {1, "_CHART_DATASOURCE_INCOME"},
                    {2, "_CHART_DATASOURCE_EXPENSES"},
                    {3, "_CHART_DATASOURCE_INCOME_AND_EXPENSES"},
                    {0, nullptr},
                    {4, "_CHART_DATASOURCE_PROFIT"},
                    {5, "_CHART_DATASOURCE_LOSS"},
                    {6, "_CHART_DATASOURCE_PROFIT_AND_LOSS"}});
}

KvMenu* KvChartSettingsGuiCtrl::buildVisualizationModeMenu() {
  return buildMenu({{0, "_CHART_VISUALIZATION_MODE_ACCOUNTS"},
                    {1, "_CHART_VISUALIZATION_MODE_CATEGORIES"},
                    {2, "_CHART_VISUALIZATION_MODE_CONTACTS"}});
}

// Tag 3, the pie, is also tested by number in updateFromCurrentAnalyserObject.
KvMenu* KvChartSettingsGuiCtrl::buildChartTypeMenu() {
  return buildMenu({{0, "_CHART_CHART_TYPE_STEPS"},
                    {1, "_CHART_CHART_TYPE_LINES"},
                    {2, "_CHART_CHART_TYPE_BARS"},
                    {3, "_CHART_CHART_TYPE_PIE"}});
}

KvMenu* KvChartSettingsGuiCtrl::buildCombineValuesMenu() {
  return buildMenu({{0, "_CHART_COMBINE_IN_DAYS"},
                    {1, "_CHART_COMBINE_IN_WEEKS"},
                    {2, "_CHART_COMBINE_IN_MONTHS"},
                    {3, "_CHART_COMBINE_IN_QUARTERS"},
                    {4, "_CHART_COMBINE_IN_YEARS"},
                    {0, nullptr},
                    {5, "_CHART_COMBINE_IN_ONE_VALUE"}});
}

// The returned content view owns the scroll view, and the controls are added inside that. The
// members are plain pointers that unloadGui clears.
std::unique_ptr<KvView> KvChartSettingsGuiCtrl::loadGui() {
  const QRectF frame(0, 0, kWidth, kStartHeight);
  auto content = std::make_unique<KvView>(frame);
  scrollView_ = new KvScrollView(frame, content.get());
  scrollView_->setScrollableContentSize(frame.size());
  // Controls start with the whole frame as a placeholder; layoutContent at the end gives each its
  // row.
  auto makeLabel = [&](const char* key) {
    auto* label = new KvLabel(frame);
    label->setText(text(key));
    label->setFont(settings().labelFont());
    scrollView_->addSubviewScrollable(label);
    return label;
  };
  auto makePopUp = [&](KvMenu* menu, const char* action,
                       void (KvChartSettingsGuiCtrl::*change)(qint64)) {
    auto* popUp = new KvPopUpButton(frame);
    // Every item gets its action before the menu goes to the button. The callback copies the
    // button and the method pointer, since both are locals of this lambda.
    for (KvMenuItem* item : menu->items())
      item->setActionForTarget(QString::fromLatin1(action), this,
                               [this, popUp, change](KvMenuItem& chosen) {
                                 // Selecting comes before the change: a refused change puts the
                                 // stored value back, and selecting afterwards would cover that
                                 // with the refused item.
                                 popUp->selectItem(&chosen);
                                 (this->*change)(chosen.tag());
                               });
    popUp->setMenu(menu);
    scrollView_->addSubviewScrollable(popUp);
    return popUp;
  };
  titleLabel_ = makeLabel("_CHART_NAME_LABEL");
  titleTextField_ = new KvTextField(frame);
  titleTextField_->setFont(settings().textFieldFont());
  titleTextField_->setTargetAction(this, [this](KvTextField&) { nameChangeAction(); });
  scrollView_->addSubviewScrollable(titleTextField_);
  datasourceLabel_ = makeLabel("_CHART_DATASOURCE");
  datasourcePopUp_ =
      makePopUp(buildDatasourceMenu(),
                "changeChartDatasource:", &KvChartSettingsGuiCtrl::changeChartDatasource);
  visualizationModeLabel_ = makeLabel("_CHART_VISUALIZATION_MODE");
  visualizationModePopUp_ = makePopUp(buildVisualizationModeMenu(), "changeChartVisualizationMode:",
                                      &KvChartSettingsGuiCtrl::changeChartVisualizationMode);
  chartTypeLabel_ = makeLabel("_CHART_CHART_TYPE");
  chartTypePopUp_ =
      makePopUp(buildChartTypeMenu(), "changeChartType:", &KvChartSettingsGuiCtrl::changeChartType);
  combineValuesLabel_ = makeLabel("_CHART_COMBINE_VALUES");
  combineValuesPopUp_ =
      makePopUp(buildCombineValuesMenu(),
                "changeChartCombineValues:", &KvChartSettingsGuiCtrl::changeChartCombineValues);
  colorLabel_ = makeLabel("_COLOR");
  colorChooser_ = new KvColorChooserButton(frame);
  colorChooser_->setActionForTarget(QString::fromLatin1(kChangeChartColorAction), this,
                                    [this](const QVariant&) { changeChartColor(colorChooser_); });
  scrollView_->addSubviewScrollable(colorChooser_);
  markColoredCheckbox_ = new KvCheckbox(frame);
  markColoredCheckbox_->setTitle(text("_CHART_COLOR_MARKED"));
  markColoredCheckbox_->setTitleFont(settings().checkboxFont());
  markColoredCheckbox_->setTargetAction(this, [this](KvCheckbox&) { changeColorMarked(); });
  scrollView_->addSubviewScrollable(markColoredCheckbox_);
  layoutContent(frame);
  return content;
}

void KvChartSettingsGuiCtrl::unloadGui() {
  // The controls go with the content view.
  scrollView_ = nullptr;
  // Null members are also the sign that the form is unloaded: layoutContent tests the scroll view,
  // updateFromCurrentAnalyserObject and nameChangeAction test the name field.
  titleLabel_ = nullptr;
  titleTextField_ = nullptr;
  datasourceLabel_ = nullptr;
  datasourcePopUp_ = nullptr;
  visualizationModeLabel_ = nullptr;
  visualizationModePopUp_ = nullptr;
  chartTypeLabel_ = nullptr;
  chartTypePopUp_ = nullptr;
  combineValuesLabel_ = nullptr;
  combineValuesPopUp_ = nullptr;
  colorLabel_ = nullptr;
  colorChooser_ = nullptr;
  markColoredCheckbox_ = nullptr;
}

void KvChartSettingsGuiCtrl::startObservingManager() {
  // Kept apart from chartsMgr() so that the later unregistering goes to the very manager that was
  // registered with, even if the current one has changed by then.
  observedManager_ = chartsMgr();
  if (observedManager_) observedManager_->addChartsGuiController(this);
}

void KvChartSettingsGuiCtrl::stopObservingManager() {
  if (observedManager_) observedManager_->removeChartsGuiController(this);
  observedManager_ = nullptr;
}

void KvChartSettingsGuiCtrl::layoutContent(const QRectF& bounds) {
  if (!scrollView_) return;
  scrollView_->setFrame(bounds);
  const double b = settings().borderDistance(), s = settings().sectionDistance();
  const double d = settings().labelDistance(), hl = settings().labelHeight();
  const double w = bounds.width() - 2 * b;
  double y = b;
  // Places a label with its control below and moves y to the next row. With a border of 10, label
  // height 16, label distance 4, field height 22 and section distance 12, the first label is at y
  // 10, its field at 30 and the next label at 64.
  auto labelThen = [&](KvLabel* label, QWidget* control, double height, double after) {
    label->setFrame(QRectF(b, y, w, hl));
    y += hl + d;
    // The controls have different classes and share setFrame through this interface only. The cast
    // result is used untested, so whatever is passed here must implement it.
    dynamic_cast<kvp::ViewInterface*>(control)->setFrame(QRectF(b, y, w, height));
    y += height + after;
  };
  labelThen(titleLabel_, titleTextField_, settings().textFieldHeight(), s);
  labelThen(datasourceLabel_, datasourcePopUp_, settings().popUpHeight(), s);
  labelThen(visualizationModeLabel_, visualizationModePopUp_, settings().popUpHeight(), s);
  labelThen(chartTypeLabel_, chartTypePopUp_, settings().popUpHeight(), s);
  labelThen(combineValuesLabel_, combineValuesPopUp_, settings().popUpHeight(), s);
  // Ends with the label distance instead of the section distance, which keeps the checkbox close
  // to the colour it belongs to.
  labelThen(colorLabel_, colorChooser_, settings().textFieldHeight(), d);
  // The title may wrap at this width, so the height is asked for and rounded up to keep its last
  // line from being cut.
  const double checkbox = std::ceil(markColoredCheckbox_->neededSizeForWidth(w).height());
  markColoredCheckbox_->setFrame(QRectF(b, y, w, checkbox));
  // The full height of the rows, whatever the bounds are; the scroll view takes it as its content
  // height.
  neededHeight_ = y + checkbox + s;
  scrollView_->setScrollableContentSize(QSizeF(bounds.width(), neededHeight_));
}

void KvChartSettingsGuiCtrl::updateFromCurrentAnalyserObject() {
  KvCDChart* chart = currentChart();
  KvView* content = contentView();
  // The form can be asked to refresh without a chart or before its controls exist; testing one
  // control is enough, since loadGui makes them together.
  if (!chart || !content || !titleTextField_) return;
  // A name being typed stays as typed: the field stores it when its editing ends.
  if (!titleTextField_->isEditing()) {
    titleTextField_->setText(chart->name());
    // The placeholder appears only for a chart without a name.
    titleTextField_->setPlaceholder(chart->name().isEmpty() ? text("_CHART_WITHOUT_NAME")
                                                            : QString());
  }
  // For a chart without a colour the chooser keeps the one it shows.
  if (const std::optional<KvColor> color = chart->colorObject()) colorChooser_->setColor(*color);
  markColoredCheckbox_->setIsON(chart->color_marked());
  datasourcePopUp_->selectItemWithTag(chart->chart_data_source_type());
  // Which items can be chosen is the manager's answer alone.
  for (KvMenuItem* item : visualizationModePopUp_->menu()->items())
    item->setEnabled(
        KvCChartsManager::isChangeAllowedToResultModeForChart(quint64(item->tag()), chart));
  visualizationModePopUp_->selectItemWithTag(chart->chart_result_mode());
  for (KvMenuItem* item : chartTypePopUp_->menu()->items())
    if (item->tag() == 3)
      item->setEnabled(KvCChartsManager::isChangeAllowedToChartTypeForChart(3, chart));
  chartTypePopUp_->selectItemWithTag(chart->chart_type());
  for (KvMenuItem* item : combineValuesPopUp_->menu()->items())
    item->setEnabled(
        KvCChartsManager::isChangeAllowedToPackDataModeForChart(quint64(item->tag()), chart));
  combineValuesPopUp_->selectItemWithTag(chart->chart_pack_data_modus());
  // Must run before the fit, because it computes neededHeight_.
  layoutContent(content->bounds());
  fitContentToHeight(neededHeight_);
}

void KvChartSettingsGuiCtrl::nameChangeAction() {
  if (titleTextField_) applyNameChange(titleTextField_->text());
}

void KvChartSettingsGuiCtrl::changeTag(qint64 tag, qint64 highest,
                                       bool (KvCChartsManager::*change)(quint64, KvCDChart*)) {
  if (!chartsMgr() || !currentChart()) return;
  // Ends text editing first, so a name still being typed is stored before the manager's change
  // reloads the form.
  finishEditing();
  // The tag becomes unsigned below, where -1 would turn into 18446744073709551615. Each caller
  // passes the highest tag of its menu, so 7 is refused for the data source and 6 goes through.
  if (tag < 0 || tag > highest) return;
  // A choice the manager refuses (or one equal to the stored value) shows the stored value.
  applyChange(
      [tag, change](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
        // The static casts rely on the test at the top: chartsMgr() and currentChart() return
        // non-null only for exactly these types.
        return (static_cast<KvCChartsManager&>(manager).*change)(quint64(tag),
                                                                 static_cast<KvCDChart*>(object));
      },
      false);
}

void KvChartSettingsGuiCtrl::changeChartDatasource(qint64 tag) {
  // The limits in these four methods are the highest tags of their menus and must change together
  // with them.
  changeTag(tag, 6, &KvCChartsManager::changeChartDatasourceTypeForChart);
}

void KvChartSettingsGuiCtrl::changeChartVisualizationMode(qint64 tag) {
  changeTag(tag, 2, &KvCChartsManager::changeChartResultModeForChart);
}

void KvChartSettingsGuiCtrl::changeChartType(qint64 tag) {
  changeTag(tag, 3, &KvCChartsManager::changeChartTypeForChart);
}

void KvChartSettingsGuiCtrl::changeChartCombineValues(qint64 tag) {
  changeTag(tag, 5, &KvCChartsManager::changeChartPackDataModeForChart);
}

void KvChartSettingsGuiCtrl::changeChartColor(QObject* sender) {
  applyColorChange(sender, colorChooser_);
}

void KvChartSettingsGuiCtrl::changeColorMarked() { applyColorMarkedChange(markColoredCheckbox_); }

void KvChartSettingsGuiCtrl::updateChartKeyPath(KvCDChart* chart, const QString& /*keyPath*/) {
  // The key path is not looked at, because one changed attribute can alter which items the manager
  // allows in other menus. Changes to other charts are skipped.
  if (chart && chart == currentChart()) refresh();
}

void KvChartSettingsGuiCtrl::chartManagerWillDeallocate(KvCChartsManager* manager) {
  if (!manager || manager != observedManager_) return;
  // Cleared first, so that a stopObservingManager that follows finds null and does not call a
  // manager that is going away.
  observedManager_ = nullptr;
  forgetManager();
}
