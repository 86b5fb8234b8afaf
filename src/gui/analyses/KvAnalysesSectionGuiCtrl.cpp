/*
 * Connects the analyses list, the bar below it and the pane beside it. A selection in the list's
 * datasource comes back here as a request for a pane kind, and the table of pane rows then
 * supplies the calls that fit that kind, so one routine serves charts, reports and folders. The
 * current pane, its kind and its object are shared state that changes together, and code that uses
 * the pane must first check that there is one. List side and content side load and unload
 * independently, each guarded by its own flag, and the pane outlives the content container. Adding
 * an object relies on the selection having switched the pane by the time the select call returns.
 */
#include "KvAnalysesSectionGuiCtrl.h"

#include "KvAnalysesFolderContentGuiCtrl.h"
#include "KvAnalysesFolderSettingsGuiCtrl.h"
#include "KvAnalysesListDatasource.h"
#include "KvAnalysesNoSelectionContentCtrl.h"
#include "KvCChartsManager.h"
#include "KvCDAnalysesList.h"
#include "KvCDChart.h"
#include "KvCDReport.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCReportsManager.h"
#include "KvChartContentGuiCtrl.h"
#include "KvChartSettingsGuiCtrl.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvNameTypeAhead.h"
#include "KvOsxScroller.h"
#include "KvOsxTableView.h"
#include "KvReportContentGuiCtrl.h"
#include "KvReportSettingsGuiCtrl.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "KvView.h"
#include "KvVisualEffectView.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"

namespace {

using PaneKind = KvAnalysesSectionGuiCtrl::PaneKind;
using Pane = KvAnalysesContentPaneProtocol;

// Splits the container between list and bar: of the initial height of 300 the list gets 264, and
// the bar starts at y 264.
constexpr double kBarHeight = 36;
// These strings also identify the buttons: updateBarIconColors finds them by the command given
// when they were made, so both places must use the same constants.
const QString kAddCommand = QStringLiteral("addAnalysesObject:");
const QString kDeleteCommand = QStringLiteral("askToDeleteSelectedAnalysisObject:");

// Null without a database and also when its manager is of another class. The panes take that null
// as a detach, and the add commands take it as a reason to do nothing.
KvCChartsManager* chartsOf(KvCOpenDatabaseManager* database) {
  return database ? dynamic_cast<KvCChartsManager*>(database->chartsManager()) : nullptr;
}

KvCReportsManager* reportsOf(KvCOpenDatabaseManager* database) {
  return database ? dynamic_cast<KvCReportsManager*>(database->reportsManager()) : nullptr;
}

// What the section does with a pane of each kind: one row per kind, one routine for all.
struct PaneRow {
  // The key rowOf searches by; each kind needs its own row.
  PaneKind kind;
  // The manager of the database (none detaches the pane).
  void (*attach)(Pane& pane, KvCOpenDatabaseManager* database);
  // The rows cast the object to the class their pane shows, so an object of another class reaches
  // the pane as null, just like no object.
  void (*setObject)(Pane& pane, KvCDAnalyserListObject* object);
  // Without a direction the pane's plain call is used; with one, the direction goes along to the
  // pane's other call.
  void (*showSettings)(Pane& pane, QObject* sender, std::optional<int> arrowDirection);
  // The name field of the pane's settings popover while it shows, else null.
  KvTextField* (*settingsNameField)(Pane& pane);
};

// Null when a replaced pane maker returned a pane that is not of the standard class or a subclass
// of it. The row functions then do nothing, so such a pane still shows but gets no manager, object
// or settings call.
template <typename Class>
Class* as(Pane& pane) {
  return dynamic_cast<Class*>(&pane);
}

// The no-selection row must stay first, because rowOf falls back to index 0. Its functions are
// empty rather than null, so callers can call through a row without testing it.
const PaneRow kPaneRows[] = {
    {PaneKind::NoSelection, [](Pane&, KvCOpenDatabaseManager*) {},
     [](Pane&, KvCDAnalyserListObject*) {}, [](Pane&, QObject*, std::optional<int>) {},
     [](Pane&) -> KvTextField* { return nullptr; }},
    {PaneKind::Chart,
     [](Pane& pane, KvCOpenDatabaseManager* database) {
       if (auto* chart = as<KvChartContentGuiCtrl>(pane)) chart->setChartMgr(chartsOf(database));
     },
     [](Pane& pane, KvCDAnalyserListObject* object) {
       if (auto* chart = as<KvChartContentGuiCtrl>(pane))
         chart->setChart(dynamic_cast<KvCDChart*>(object));
     },
     [](Pane& pane, QObject* sender, std::optional<int> arrowDirection) {
       auto* chart = as<KvChartContentGuiCtrl>(pane);
       if (!chart) return;
       if (arrowDirection)
         chart->showChartSettingsWithArrowDirection(sender, *arrowDirection);
       else
         chart->showChartSettings(sender);
     },
     [](Pane& pane) -> KvTextField* {
       // Pane, settings controller and popover are tested in turn, since a pane may have no
       // settings controller and the field counts only while the popover is showing.
       auto* chart = as<KvChartContentGuiCtrl>(pane);
       KvChartSettingsGuiCtrl* settings = chart ? chart->chartSettingsCtrl() : nullptr;
       return settings && settings->isShowing() ? settings->titleTextField() : nullptr;
     }},
    {PaneKind::Report,
     [](Pane& pane, KvCOpenDatabaseManager* database) {
       if (auto* report = as<KvReportContentGuiCtrl>(pane))
         report->setReportMgr(reportsOf(database));
     },
     [](Pane& pane, KvCDAnalyserListObject* object) {
       if (auto* report = as<KvReportContentGuiCtrl>(pane))
         report->setReport(dynamic_cast<KvCDReport*>(object));
     },
     [](Pane& pane, QObject* sender, std::optional<int> arrowDirection) {
       auto* report = as<KvReportContentGuiCtrl>(pane);
       if (!report) return;
       if (arrowDirection)
         report->showReportSettingsWithArrowDirection(sender, *arrowDirection);
       else
         report->showReportSettings(sender);
     },
     [](Pane& pane) -> KvTextField* {
       auto* report = as<KvReportContentGuiCtrl>(pane);
       KvReportSettingsGuiCtrl* settings = report ? report->reportSettingsCtrl() : nullptr;
       return settings && settings->isShowing() ? settings->titleTextField() : nullptr;
     }},
    {PaneKind::Folder,
     [](Pane& pane, KvCOpenDatabaseManager* database) {
       // A folder pane works with the charts manager, although addFolder creates the folder itself
       // through the reports manager.
       if (auto* folder = as<KvAnalysesFolderContentGuiCtrl>(pane))
         folder->setChartMgr(chartsOf(database));
     },
     [](Pane& pane, KvCDAnalyserListObject* object) {
       if (auto* folder = as<KvAnalysesFolderContentGuiCtrl>(pane))
         folder->setList(dynamic_cast<KvCDAnalysesList*>(object));
     },
     [](Pane& pane, QObject* sender, std::optional<int> arrowDirection) {
       auto* folder = as<KvAnalysesFolderContentGuiCtrl>(pane);
       if (!folder) return;
       if (arrowDirection)
         folder->showFolderSettingsWithArrowDirection(sender, *arrowDirection);
       else
         folder->showFolderSettings(sender);
     },
     [](Pane& pane) -> KvTextField* {
       auto* folder = as<KvAnalysesFolderContentGuiCtrl>(pane);
       KvAnalysesFolderSettingsGuiCtrl* settings = folder ? folder->folderSettingsCtrl() : nullptr;
       return settings && settings->isShowing() ? settings->titleTextField() : nullptr;
     }},
};

// A kind without a row gets the no-selection row, whose functions do nothing, so the returned
// reference is valid for every value.
const PaneRow& rowOf(PaneKind kind) {
  for (const PaneRow& row : kPaneRows)
    if (row.kind == kind) return row;
  return kPaneRows[0];
}

// Null when no icon of that name is found; callers pass it on as it is. The colour is the one of
// the theme at this moment, so a later theme change needs updateBarIconColors.
std::shared_ptr<SVGData> barIcon(const char* name) {
  std::shared_ptr<SVGData> svg = SVGData::svgNamed(QStringLiteral("svg/") + QLatin1String(name));
  if (svg)
    svg->setMainColor(
        KvColor::colorWithName(QStringLiteral("kavaroAnalysesLabelFontColor")).systemColor());
  return svg;
}

}  // namespace

// The switch has no default, so a compiler can warn when a new kind is not handled. The
// no-selection kind and any value outside the enum end at the last return, so the result is never
// null.
std::unique_ptr<KvAnalysesContentPaneProtocol> KvAnalysesSectionGuiCtrl::makeStandardPane(
    PaneKind kind) {
  switch (kind) {
    case PaneKind::Chart:
      return std::make_unique<KvChartContentGuiCtrl>();
    case PaneKind::Report:
      return std::make_unique<KvReportContentGuiCtrl>();
    case PaneKind::Folder:
      return std::make_unique<KvAnalysesFolderContentGuiCtrl>();
    case PaneKind::NoSelection:
      break;
  }
  return std::make_unique<KvAnalysesNoSelectionContentCtrl>();
}

// The datasource learns of its section before any database or view exists; those follow through
// setOpenDatabaseManager and the two load calls.
KvAnalysesSectionGuiCtrl::KvAnalysesSectionGuiCtrl(KvOpenDatabaseGuiCtrl* openDBGuiCtrl)
    : openDBGuiCtrl_(openDBGuiCtrl),
      analysesListDatasource_(std::make_unique<KvAnalysesListDatasource>()),
      paneMaker_(&KvAnalysesSectionGuiCtrl::makeStandardPane) {
  analysesListDatasource_->setSectionGuiCtrl(this);
}

// The order matters. The views go first, while the datasource still exists to let go of its table;
// then the pane is detached from its manager and unloaded. The datasource loses its pointer to
// this section before it is destroyed, so nothing it does while going can call back into a
// half-destroyed controller.
KvAnalysesSectionGuiCtrl::~KvAnalysesSectionGuiCtrl() {
  unloadContentGuiElements();
  unloadOrganizerGuiElements();
  removeCurrentContentGuiCtrl();
  if (analysesListDatasource_) {
    analysesListDatasource_->setSectionGuiCtrl(nullptr);
    analysesListDatasource_->setOpenDatabaseManager(nullptr);
  }
  analysesListDatasource_.reset();
}

// An empty maker restores the standard one, because calling an empty std::function throws. The
// pane now showing stays; the new maker is used from the next pane on.
void KvAnalysesSectionGuiCtrl::setPaneMaker(PaneMaker maker) {
  paneMaker_ = maker ? std::move(maker) : PaneMaker(&KvAnalysesSectionGuiCtrl::makeStandardPane);
}

// The member is set first, so a pane made while the list takes the manager already gets the new
// one. The current pane is looked up only after that call, so if the list replaced the pane, the
// replacement is attached. Null detaches list and pane alike.
void KvAnalysesSectionGuiCtrl::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  openDatabaseManager_ = manager;
  if (analysesListDatasource_) analysesListDatasource_->setOpenDatabaseManager(manager);
  if (currentContentGuiCtrl_) rowOf(currentPaneKind_).attach(*currentContentGuiCtrl_, manager);
}

// The frames are laid out for a nominal 300 by 300 container; the autoresizing masks adapt them
// once the container gets its real size.
void KvAnalysesSectionGuiCtrl::loadOrganizerGuiElements() {
  if (organizerGuiIsLoaded_) return;
  const double W = 300, H = 300;
  auto* container = new KvVisualEffectView(QRectF(0, 0, W, H));
  container->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  organizerContainerView_ = container;
  const KvColor borderColor = KvColor::colorWithName(QStringLiteral("kavaroAnalysesBorderColor"));
  // An existing table is kept and not built a second time.
  if (!analysesTableView_) {
    auto* listBackground = new KvView(QRectF(0, 0, W, H - kBarHeight));
    listBackground->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    listBackground->setBackgroundColor(
        KvColor::colorWithName(QStringLiteral("kavaroAnalysesBackgroundColor"))
            .colorWithNewAlpha(0.5));
    container->addSubview(listBackground);
    auto* table = new KvTableView(listBackground->bounds());
    table->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    table->setKvTableViewDelegate(this);
    table->setScrollerBackgroundColor(KvColor::clearColor());
    if (KvOsxScroller* scroller = table->verticalScroller())
      scroller->setBorderColor(borderColor.colorWithNewAlpha(0.4));
    if (KvOsxScroller* scroller = table->horizontalScroller())
      scroller->setBorderColor(borderColor.colorWithNewAlpha(0.4));
    table->osxTableView()->setAllowsMultipleSelection(true);
    // No background of its own: the list's themed background shows through.
    table->viewport()->setAutoFillBackground(false);
    listBackground->addSubview(table);
    kvp::NotificationCenter::defaultCenter().addObserver(
        KvColor::themeChangedNotification(), nullptr,
        [listBackground, table](const kvp::Notification&) {
          // The colour is looked up by name again, since the view was given the old theme's
          // colour. The table has no background of its own and must be repainted to show the new
          // one.
          listBackground->setBackgroundColor(
              KvColor::colorWithName(QStringLiteral("kavaroAnalysesBackgroundColor"))
                  .colorWithNewAlpha(0.5));
          table->update();
        },
        listBackground);
    analysesTableView_ = table;
  }
  auto* bar = new KvFunctionBar(QRectF(0, H - kBarHeight, W, kBarHeight));
  bar->setBarStyle(6);
  // Width and upper margin are flexible but the height is not, so the list takes up a change in
  // height and the bar keeps its own.
  bar->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewMinYMargin);
  analysesListFunctionBar_ = bar;
  // The click action is deliberately empty: this button works through the menu that the callback
  // set below builds on request.
  addButton_ = bar->addLeftBarButtonWithSVGData(barIcon("add_submenu.svg"), this, kAddCommand,
                                                [](const QVariant&) {});
  if (addButton_) {
    addButton_->setMenuActionAndTarget(
        [this](KvFunctionBarButton&) -> std::unique_ptr<QObject> {
          return buildMenuForAddAnalysesObjects();
        },
        this);
    addButton_->setToolTip(kvp::tr("ADD_ANALYSES_OBJECT", "KvTooltipsLocalizable"));
  }
  removeButton_ = bar->addLeftBarButtonWithSVGData(
      barIcon("delete.svg"), this, kDeleteCommand,
      [this](const QVariant&) { askToDeleteSelectedAnalysisObject(); });
  if (removeButton_)
    removeButton_->setToolTip(kvp::tr("DELETE_SELECTED_ANALYSES_OBJECTS", "KvTooltipsLocalizable"));
  container->addSubview(bar);
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { updateBarIconColors(); }, bar);
  // Handed over only when the bar and its buttons exist, because a selection change during this
  // call can reach the pane methods, which set the delete button's visibility.
  if (analysesListDatasource_) analysesListDatasource_->setTableViewToManage(analysesTableView_);
  organizerGuiIsLoaded_ = true;
  // Read after the datasource has its table, so the button starts out matching the selection:
  // hidden with no rows selected, shown with one or more.
  if (removeButton_ && analysesListDatasource_)
    removeButton_->setVisible(!analysesListDatasource_->selectedObjects().isEmpty());
}

void KvAnalysesSectionGuiCtrl::updateBarIconColors() {
  if (!analysesListFunctionBar_) return;
  const KvColor color = KvColor::colorWithName(QStringLiteral("kavaroAnalysesLabelFontColor"));
  for (const QString& command : {kAddCommand, kDeleteCommand})
    analysesListFunctionBar_->changeLeftBarButtonSVGIconColorWithActionToColor(command, color);
}

// Datasource and delegate let go of the table before the container is deleted, so neither is left
// with a view that is gone. The container may already have been destroyed with its parent; its
// QPointer is then null and the delete does nothing. Clearing the flag lets the next load build
// everything again.
void KvAnalysesSectionGuiCtrl::unloadOrganizerGuiElements() {
  if (!organizerGuiIsLoaded_) return;
  if (analysesListDatasource_) analysesListDatasource_->setTableViewToManage(nullptr);
  if (analysesTableView_) analysesTableView_->setKvTableViewDelegate(nullptr);
  delete organizerContainerView_.data();
  addButton_ = removeButton_ = nullptr;
  organizerGuiIsLoaded_ = false;
}

QWidget* KvAnalysesSectionGuiCtrl::currentOrganizerView() { return organizerContainerView_; }

std::optional<KvColor> KvAnalysesSectionGuiCtrl::sectionBorderColor() {
  return KvColor::colorWithName(QStringLiteral("kavaroAnalysesBorderColor"));
}

// The container must be stored before the pane is shown, since
// switchContentViewToCurrentContentController returns early without one. A chart, report or folder
// pane kept from an earlier load is replaced by the no-selection pane, while a kept no-selection
// pane is loaded again and moved into the new container.
void KvAnalysesSectionGuiCtrl::loadContentGuiElements() {
  if (contentGuiIsLoaded_) return;
  auto* container = new KvView(QRectF(0, 0, 300, 300));
  container->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  container->setBackgroundColor(KvColor::whiteColor());
  contentContainerView_ = container;
  showContentGuiForNoSelection();
  contentGuiIsLoaded_ = true;
}

void KvAnalysesSectionGuiCtrl::unloadContentGuiElements() {
  if (!contentGuiIsLoaded_) return;
  // The pane keeps its view until it is unloaded itself.
  if (currentContentGuiCtrl_) currentContentGuiCtrl_->removeFromSuperView();
  // Qt deletes child widgets with their parent, so the pane's view has to be out of the container
  // by now. The pane itself, its kind and its object stay as they are.
  delete contentContainerView_.data();
  contentGuiIsLoaded_ = false;
}

void KvAnalysesSectionGuiCtrl::fireFirstResponderActionsBeforeUnload() {
  if (contentContainerView_) KvView::finishFirstResponderOfView(contentContainerView_.data());
}

QWidget* KvAnalysesSectionGuiCtrl::currentContentView() { return contentContainerView_; }

// An object that is not an analyses list object becomes null in the cast and is passed on as null.
void KvAnalysesSectionGuiCtrl::selectAnalysesObject(kvp::ManagedObject* object) {
  if (analysesListDatasource_)
    analysesListDatasource_->selectObject(dynamic_cast<KvCDAnalyserListObject*>(object));
}

void KvAnalysesSectionGuiCtrl::restoreCachedObjects() {
  if (analysesListDatasource_) analysesListDatasource_->restoreCachedObjects();
}

bool KvAnalysesSectionGuiCtrl::isPrintAvailable() {
  return currentContentGuiCtrl_ && currentContentGuiCtrl_->isPrintAvailable();
}

void KvAnalysesSectionGuiCtrl::print(QObject* sender) {
  if (isPrintAvailable()) currentContentGuiCtrl_->print(sender);
}

// Two or more selected objects qualify without a look at their classes. A single one must be a
// report, a chart or a folder, and an empty selection gives false.
bool KvAnalysesSectionGuiCtrl::isDuplicateAvailable() {
  if (!analysesListDatasource_) return false;
  const QList<KvCDAnalyserListObject*> selected = analysesListDatasource_->selectedObjects();
  if (selected.size() >= 2) return true;
  if (selected.size() != 1) return false;
  KvCDAnalyserListObject* object = selected.first();
  return dynamic_cast<KvCDReport*>(object) || dynamic_cast<KvCDChart*>(object) ||
         dynamic_cast<KvCDAnalysesList*>(object);
}

// The check above also guarantees a datasource and at least one selected object, so first() is
// valid. Several objects are duplicated in one call and no copy is selected here; the copy of a
// single object is selected if one was made.
void KvAnalysesSectionGuiCtrl::kavaroDuplicate(QObject* /*sender*/) {
  if (!isDuplicateAvailable()) return;
  const QList<KvCDAnalyserListObject*> selected = analysesListDatasource_->selectedObjects();
  if (selected.size() >= 2) {
    analysesListDatasource_->duplicateItemsInArray(selected);
    return;
  }
  if (KvCDAnalyserListObject* copy = analysesListDatasource_->duplicateObject(selected.first()))
    selectAnalysesObject(copy);
}

// ---- Panes -----------------------------------------------------------------------------------

void KvAnalysesSectionGuiCtrl::showContentGuiForNoSelection() {
  // The button follows the list's selection and not the pane, so it stays visible when this pane
  // is shown while rows are selected.
  if (removeButton_)
    removeButton_->setVisible(analysesListDatasource_ &&
                              !analysesListDatasource_->selectedObjects().isEmpty());
  // The pane is left alone only if its view already sits in the present container. After the
  // container was rebuilt, or with a pane of another class from a replaced maker, it is loaded and
  // placed again.
  if (currentContentGuiCtrl_ && currentPaneKind_ == PaneKind::NoSelection) {
    auto* pane = dynamic_cast<KvAnalysesNoSelectionContentCtrl*>(currentContentGuiCtrl_.get());
    const bool shown = pane && pane->contentView() && contentContainerView_ &&
                       pane->contentView()->parentWidget() == contentContainerView_.data();
    if (shown) return;
    currentContentGuiCtrl_->loadGui();
    switchContentViewToCurrentContentController();
    return;
  }
  // Must run before the kind changes, because it uses the current kind to find the row that
  // detaches the old pane.
  removeCurrentContentGuiCtrl();
  currentContentGuiCtrl_ = paneMaker_(PaneKind::NoSelection);
  currentPaneKind_ = PaneKind::NoSelection;
  // Needed here as well, since the removal returns early without clearing the object when there
  // was no pane.
  currentObject_ = nullptr;
  if (!currentContentGuiCtrl_) return;
  currentContentGuiCtrl_->loadGui();
  switchContentViewToCurrentContentController();
}

void KvAnalysesSectionGuiCtrl::showContentGuiForChart(KvCDChart* chart) {
  showObjectPane(PaneKind::Chart, chart);
}

void KvAnalysesSectionGuiCtrl::showContentGuiForReport(KvCDReport* report) {
  showObjectPane(PaneKind::Report, report);
}

void KvAnalysesSectionGuiCtrl::showContentGuiForAnalysesList(KvCDAnalysesList* list) {
  showObjectPane(PaneKind::Folder, list);
}

// Called for each selected chart, report or folder. The object may be null, which the pane then
// receives.
void KvAnalysesSectionGuiCtrl::showObjectPane(PaneKind kind, KvCDAnalyserListObject* object) {
  const PaneRow& row = rowOf(kind);
  if (currentContentGuiCtrl_ && currentPaneKind_ == kind) {
    // Neither loading nor attaching is repeated: the pane is loaded, and setOpenDatabaseManager
    // passes any change of manager to it directly.
    row.setObject(*currentContentGuiCtrl_, object);
  } else {
    removeCurrentContentGuiCtrl();
    currentContentGuiCtrl_ = paneMaker_(kind);
    currentPaneKind_ = kind;
    if (currentContentGuiCtrl_) {
      currentContentGuiCtrl_->loadGui();
      // The manager comes before the object, so the pane can already use it when the object
      // arrives. Without a database this step is skipped, and setOpenDatabaseManager attaches the
      // pane later.
      if (openDatabaseManager_) row.attach(*currentContentGuiCtrl_, openDatabaseManager_);
      row.setObject(*currentContentGuiCtrl_, object);
      switchContentViewToCurrentContentController();
    }
  }
  // Recorded even if the maker returned no pane, so a set object does not prove that a pane
  // exists.
  currentObject_ = object;
  if (removeButton_) removeButton_->setVisible(true);
}

void KvAnalysesSectionGuiCtrl::showSettingsOfCurrentPane(QObject* sender,
                                                         std::optional<int> arrowDirection) {
  if (currentContentGuiCtrl_)
    rowOf(currentPaneKind_).showSettings(*currentContentGuiCtrl_, sender, arrowDirection);
}

void KvAnalysesSectionGuiCtrl::switchContentViewToCurrentContentController() {
  if (!contentContainerView_ || !currentContentGuiCtrl_) return;
  // A copy of the child list, because setParent below removes entries from the container's own
  // list during the loop.
  const QObjectList children = contentContainerView_->children();
  for (QObject* child : children)
    if (auto* view = qobject_cast<QWidget*>(child)) {
      view->hide();
      // Without a parent a widget counts as a window of its own, which is why it is hidden first.
      // The deletion waits for the event loop, so a call still running inside the view can return.
      view->setParent(nullptr);
      // A view no pane holds any more has nobody else to release it.
      view->deleteLater();
    }
  currentContentGuiCtrl_->addToContainerView(contentContainerView_);
}

// The pane is moved into a local first, so code called back during the teardown finds no current
// pane. It is detached from its manager while its views still exist, then taken out of the
// container and unloaded, and destroyed on return. The kind keeps its old value, so it means
// something only together with a pane.
void KvAnalysesSectionGuiCtrl::removeCurrentContentGuiCtrl() {
  if (!currentContentGuiCtrl_) return;
  const std::unique_ptr<Pane> pane = std::move(currentContentGuiCtrl_);
  rowOf(currentPaneKind_).attach(*pane, nullptr);
  pane->removeFromSuperView();
  pane->unloadGui();
  currentObject_ = nullptr;
}

// ---- Commands --------------------------------------------------------------------------------

std::unique_ptr<KvMenu> KvAnalysesSectionGuiCtrl::buildMenuForAddAnalysesObjects() {
  auto menu = std::make_unique<KvMenu>();
  // The inner lambda copies the method pointer because it outlives this call; the outer one may
  // capture by reference since it is used only within this method.
  auto add = [&](const char* key, const char* action, void (KvAnalysesSectionGuiCtrl::*run)()) {
    menu->addItem(new KvMenuItem(
        kvp::tr(key), QImage(), QString::fromLatin1(action), this,
        [this, run](KvMenuItem&) { (this->*run)(); }, menu.get()));
  };
  add("_ANALYSES_NEW_REPORT", "addReport:", &KvAnalysesSectionGuiCtrl::addReport);
  add("_ANALYSES_NEW_CHART", "addChart:", &KvAnalysesSectionGuiCtrl::addChart);
  menu->addSeparator();
  add("_ANALYSES_NEW_FOLDER", "addFolder:", &KvAnalysesSectionGuiCtrl::addFolder);
  return menu;
}

// Open text editing is finished before anything is created. If it cannot end, for instance because
// a field refuses its value, no chart is added.
void KvAnalysesSectionGuiCtrl::addChart() {
  KvCChartsManager* charts = chartsOf(openDatabaseManager_);
  if (!charts) return;
  if (!KvView::finishTextEditingInWindowOf(addButton())) return;
  if (KvCDChart* chart = charts->addNewChartToAnalysesList(nullptr))
    selectNewObjectAndOpenSettings(chart, PaneKind::Chart);
}

void KvAnalysesSectionGuiCtrl::addReport() {
  KvCReportsManager* reports = reportsOf(openDatabaseManager_);
  if (!reports) return;
  if (!KvView::finishTextEditingInWindowOf(addButton())) return;
  if (KvCDReport* report = reports->addNewReportToAnalysesList(nullptr))
    selectNewObjectAndOpenSettings(report, PaneKind::Report);
}

void KvAnalysesSectionGuiCtrl::addFolder() {
  KvCReportsManager* reports = reportsOf(openDatabaseManager_);
  if (!reports) return;
  if (!KvView::finishTextEditingInWindowOf(addButton())) return;
  if (KvCDAnalysesList* list = reports->addNewAnalysesListToAnalysesList(nullptr))
    selectNewObjectAndOpenSettings(list, PaneKind::Folder);
}

// Selecting must have led through showObjectPane by the time selectObject returns. For a new chart
// this means a chart pane whose object is that very chart; if the list ended up with anything
// else, no settings open, so they cannot appear for the wrong object.
void KvAnalysesSectionGuiCtrl::selectNewObjectAndOpenSettings(KvCDAnalyserListObject* object,
                                                              PaneKind kind) {
  if (analysesListDatasource_) analysesListDatasource_->selectObject(object);
  if (!currentContentGuiCtrl_ || currentPaneKind_ != kind || currentObject_ != object) return;
  // The settings open, the name ready to type, before the menu's choice returns to the event
  // loop: keys typed right after the choice wait behind it and name the new object.
  const PaneRow& row = rowOf(kind);
  row.showSettings(*currentContentGuiCtrl_, nullptr, std::nullopt);
  // The field is asked for only after showSettings, since the row returns null until the popover
  // is showing.
  KvNameTypeAhead::editName(row.settingsNameField(*currentContentGuiCtrl_));
}

void KvAnalysesSectionGuiCtrl::askToDeleteSelectedAnalysisObject() {
  if (analysesListDatasource_) analysesListDatasource_->askToDeleteSelectedObjects();
}

// The delegate call names its table; a request from any other table is ignored.
void KvAnalysesSectionGuiCtrl::deleteSelectedRows(KvTableView& table) {
  if (&table == analysesTableView_.data()) askToDeleteSelectedAnalysisObject();
}

// The view getters read QPointers, so they return null before loading and once the view has been
// destroyed.
KvTableView* KvAnalysesSectionGuiCtrl::analysesTableView() const { return analysesTableView_; }
KvFunctionBar* KvAnalysesSectionGuiCtrl::analysesListFunctionBar() const {
  return analysesListFunctionBar_;
}
KvFunctionBarButton* KvAnalysesSectionGuiCtrl::addButton() const { return addButton_; }
KvFunctionBarButton* KvAnalysesSectionGuiCtrl::removeButton() const { return removeButton_; }
KvView* KvAnalysesSectionGuiCtrl::contentContainerView() const { return contentContainerView_; }
