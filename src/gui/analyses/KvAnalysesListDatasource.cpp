/*
 * Shows a database's folder tree of charts and reports as a flat, indented table and turns what
 * the user does there into selections, moves, copies and deletions. The tree is walked into
 * visibleObjects_, whose indexes are the table's row numbers, so a change of the tree or of a
 * folder's open state leads back to rebuildData. Selection changes pass through
 * checkSelectionChange, which compares them with lastSelection_ and switches the content pane only
 * on a difference. Menu actions and drops go to the charts and reports managers, whose callbacks
 * bring the rows up to date. Both a table and a charts manager must be set before any rows appear.
 */
#include "KvAnalysesListDatasource.h"

#include <QtCore/QSet>
#include <QtGui/QMouseEvent>

#include <algorithm>
#include <typeinfo>

#include "KvAnalysesFolderCell.h"
#include "KvAnalysesRowView.h"
#include "KvAnalysesSectionGuiCtrl.h"
#include "KvCChartsManager.h"
#include "KvCDAnalysesList.h"
#include "KvCDChart.h"
#include "KvCDReport.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCReportsManager.h"
#include "KvChartCell.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOsxTableView.h"
#include "KvReportCell.h"
#include "KvTableView.h"
#include "Localization.h"

namespace {

using Objects = QList<KvCDAnalyserListObject*>;

// The popover's code for the anchor's maximum-x edge: settings open beside the row.
constexpr int kArrowBesideRow = 0;

bool isLive(const KvCDAnalyserListObject* object) {
  // An object counts as usable only while it is not marked deleted and still belongs to a context.
  // Null is simply not live, so callers need no check of their own.
  return object && !object->isDeleted() && object->managedObjectContext();
}

// The exact class: the walk over every object of the tree asks it of each, and a comparison of
// types is much cheaper than a cast through the deep entity hierarchy.
template <typename Kind>
Kind* exactly(KvCDAnalyserListObject* object) {
  // The null test comes first because typeid on a dereferenced null pointer throws. An instance of
  // a class derived from Kind gives nullptr here, unlike with dynamic_cast.
  return object && typeid(*object) == typeid(Kind) ? static_cast<Kind*>(object) : nullptr;
}

KvCDAnalysesList* parentFolder(const KvCDAnalyserListObject* object) {
  // Null for a null object, for one without a list, and for one whose list is not exactly a
  // KvCDAnalysesList.
  return object ? exactly<KvCDAnalysesList>(object->list()) : nullptr;
}

// True when `object` lies (at any depth) inside a folder among `objects`.
bool liesInsideAnyFolder(const KvCDAnalyserListObject* object, const Objects& objects) {
  return std::any_of(objects.begin(), objects.end(), [object](KvCDAnalyserListObject* other) {
    auto* folder = dynamic_cast<KvCDAnalysesList*>(other);
    // The object itself is skipped, so a folder that is part of the list does not count as lying
    // inside itself.
    return folder && other != object && object->isIncludedInAnalyserList(folder);
  });
}

// The top of an object's folder chain (the root of its tree).
KvCDAnalysesList* rootOf(const KvCDAnalyserListObject* object) {
  // The search starts at the parent, so an object without a parent folder, the root folder
  // included, gives nullptr and not itself.
  KvCDAnalysesList* root = parentFolder(object);
  QSet<const KvCDAnalysesList*> seen;
  // The seen set ends the climb when damaged parent links form a circle; without it the loop would
  // never finish.
  while (root && parentFolder(root) && !seen.contains(root)) {
    seen.insert(root);
    root = parentFolder(root);
  }
  return root;
}

// Element by element: QList's own comparison hands empty lists' null data to memcmp.
bool sameObjects(const Objects& a, const Objects& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a.at(i) != b.at(i)) return false;
  return true;
}

QString nameForQuestion(const KvCDAnalyserListObject* object) { return object->name_for_gui(); }

}  // namespace

const QString& KvAnalysesListDatasource::dragType() {
  static const QString type = QStringLiteral("kavaro.analyser.list_object");
  return type;
}

const QString& KvAnalysesListDatasource::cacheKey() {
  static const QString key = QStringLiteral("cachedChartsAndReports");
  return key;
}

KvAnalysesListDatasource::KvAnalysesListDatasource()
    : KvTableRowDragAndDrop(dragType(), QByteArrayLiteral("AnalyserListObject")) {}

KvAnalysesListDatasource::~KvAnalysesListDatasource() {
  // The table is detached first, so the rebuild that setOpenDatabaseManager triggers finds no
  // table and only clears the rows. Both calls are needed: the table, its event filter and the
  // managers would otherwise keep pointing at a destroyed object.
  setTableViewToManage(nullptr);
  setOpenDatabaseManager(nullptr);
}

void KvAnalysesListDatasource::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  // Setting the same manager again does nothing, not even a rebuild.
  if (manager == openDatabaseManager_) return;
  // The controllers must be taken off the old managers before the pointers are reset, as nothing
  // else here remembers where they were added.
  if (chartsManager_) chartsManager_->removeChartsGuiController(this);
  if (reportsManager_) reportsManager_->removeReportGuiController(this);
  chartsManager_ = nullptr;
  reportsManager_ = nullptr;
  openDatabaseManager_ = manager;
  // Both lists point at objects of the previous database, so they must not outlive the switch.
  dragAndDropObjects_.clear();
  lastSelection_.clear();
  if (manager) {
    // A manager of another type becomes null. Without a charts manager rebuildData shows no rows;
    // without a reports manager only the report actions do nothing.
    chartsManager_ = dynamic_cast<KvCChartsManager*>(manager->chartsManager());
    reportsManager_ = dynamic_cast<KvCReportsManager*>(manager->reportsManager());
    if (chartsManager_) chartsManager_->addChartsGuiController(this);
    if (reportsManager_) reportsManager_->addReportGuiController(this);
  }
  rebuildData();
}

KvTableView* KvAnalysesListDatasource::tableViewToManage() const { return tableViewToManage_; }

void KvAnalysesListDatasource::setTableViewToManage(KvTableView* table) {
  if (table == tableViewToManage_) return;
  // Everything set up on a table below is undone here for the previous one, so two tables never
  // feed the same datasource.
  if (KvTableView* old = tableViewToManage_) {
    old->setDataSource(nullptr);
    old->setKvTableViewDelegate(nullptr);
    if (KvOsxTableView* inner = old->tableViewImplementation()) {
      inner->removeEventFilter(this);
      inner->setAcceptDrops(false);
    }
  }
  tableViewToManage_ = table;
  lastSelection_.clear();
  // Without a table the rows are emptied directly, since there is nothing to reload.
  if (!table) {
    visibleObjects_.clear();
    return;
  }
  table->setDataSource(this);
  table->setKvTableViewDelegate(this);
  if (KvOsxTableView* inner = table->tableViewImplementation()) {
    inner->setDefaultRowHeight(rowHeight());
    // The filter lets eventFilter see mouse, key and drag events before the table does; following
    // the selection, double clicks and drops depend on it.
    inner->installEventFilter(this);
    inner->setAcceptDrops(true);
  }
  rebuildData();
}

// ---- Rows ------------------------------------------------------------------------------------

int KvAnalysesListDatasource::depthOf(const KvCDAnalyserListObject* object) {
  // Counts the folders between the object and the root, the root itself not counted. A direct
  // member of the root gives 0, since the root has no parent; a chart in folder A directly below
  // the root gives 1, because A has a parent and the root ends the loop.
  int depth = 0;
  QSet<const KvCDAnalysesList*> seen;
  for (KvCDAnalysesList* up = parentFolder(object); up && parentFolder(up) && !seen.contains(up);
       up = parentFolder(up)) {
    seen.insert(up);
    ++depth;
  }
  return depth;
}

// Appends the members in stored order, each open folder followed at once by its own content. A
// root holding an open folder A with chart c, and then chart d, gives the rows A, c, d; with A
// closed it gives A, d.
void KvAnalysesListDatasource::addObjectsFromListToArrayDepth(
    KvCDAnalysesList* list, Objects& rows, QSet<const KvCDAnalysesList*>& walked) const {
  // Marked before its members are read, so a folder that contains itself is listed but not entered
  // again.
  walked.insert(list);
  static const QString key = QStringLiteral("list_objects");
  // The members as stored, told apart by their exact class (the entity accessor casts each).
  for (kvp::ManagedObject* member : list->relatedObjects(key)) {
    KvCDAnalyserListObject* object = nullptr;
    KvCDAnalysesList* folder = nullptr;
    if (!member) continue;
    // The exact types allow a plain static_cast for the common kinds. Anything else that is still
    // a list object gets a row through the dynamic_cast, but folder stays null for it, so its
    // members are never walked.
    const std::type_info& type = typeid(*member);
    if (type == typeid(KvCDChart))
      object = static_cast<KvCDChart*>(member);
    else if (type == typeid(KvCDReport))
      object = static_cast<KvCDReport*>(member);
    else if (type == typeid(KvCDAnalysesList))
      object = folder = static_cast<KvCDAnalysesList*>(member);
    else
      object = dynamic_cast<KvCDAnalyserListObject*>(member);
    if (!object) continue;
    rows << object;
    // A damaged tree whose folders lead back to a walked one is not walked again.
    if (folder && folder->is_open() && !walked.contains(folder))
      addObjectsFromListToArrayDepth(folder, rows, walked);
  }
}

void KvAnalysesListDatasource::rebuildData() {
  // Without a table or charts manager the rows must be emptied before the reload, because the
  // table asks back for the row count from visibleObjects_.
  if (!tableViewToManage_ || !chartsManager_) {
    visibleObjects_.clear();
    if (tableViewToManage_) tableViewToManage_->reloadData();
    return;
  }
  // The selection is remembered as objects, since row numbers shift when the tree changes. It has
  // to be read before the rows are cleared, because selectedObjects looks the rows up in
  // visibleObjects_.
  const Objects remembered = selectedObjects();
  visibleObjects_.clear();
  if (KvCDAnalysesList* root = chartsManager_->mainAnalysesList()) {
    QSet<const KvCDAnalysesList*> walked;
    addObjectsFromListToArrayDepth(root, visibleObjects_, walked);
  }
  tableViewToManage_->reloadData();
  // One object that is no longer live drops the whole selection. Live objects that merely lost
  // their row, such as those in a folder just closed, are skipped by selectObjects.
  if (remembered.isEmpty() ||
      std::any_of(remembered.begin(), remembered.end(),
                  [](KvCDAnalyserListObject* object) { return !isLive(object); }))
    selectObject(nullptr);
  else
    selectObjects(remembered);
}

void KvAnalysesListDatasource::refreshVisibleFolderCells() {
  KvOsxTableView* inner =
      tableViewToManage_ ? tableViewToManage_->tableViewImplementation() : nullptr;
  if (!inner) return;
  // The cast also weeds out rows that show a chart or report and rows without a view.
  for (int row = 0; row < visibleObjects_.size(); ++row)
    if (auto* cell = dynamic_cast<KvAnalysesFolderCell*>(inner->viewAtRow(row)))
      cell->updateFromAnalysesList();
}

// ---- Selection -------------------------------------------------------------------------------

Objects KvAnalysesListDatasource::selectedObjects() const {
  // The table's row set is ordered, so the result runs from top to bottom whatever the order of
  // clicking. That lets checkSelectionChange compare two selections element by element.
  Objects selected;
  if (!tableViewToManage_ || visibleObjects_.isEmpty()) return selected;
  for (int row : tableViewToManage_->tableViewImplementation()->selectedRowIndexes())
    if (row >= 0 && row < visibleObjects_.size()) selected << visibleObjects_.at(row);
  return selected;
}

// Null and an object without a visible row both mean "select nothing". The result is true either
// way, so it does not tell whether the object was found.
bool KvAnalysesListDatasource::selectObject(KvCDAnalyserListObject* object) {
  KvOsxTableView* inner =
      tableViewToManage_ ? tableViewToManage_->tableViewImplementation() : nullptr;
  const qsizetype row = object ? visibleObjects_.indexOf(object) : -1;
  if (!inner || row < 0) {
    if (inner) inner->deselectAll();
    checkSelectionChange();
    // Asked for explicitly, because checkSelectionChange stays silent when the selection was
    // already empty and the pane might still show something.
    if (sectionGuiCtrl_) sectionGuiCtrl_->showContentGuiForNoSelection();
    return true;
  }
  inner->selectRowIndexes({int(row)}, false);
  inner->scrollRowToVisible(int(row));
  checkSelectionChange();
  return true;
}

bool KvAnalysesListDatasource::selectObjects(const Objects& objects) {
  if (objects.isEmpty()) return selectObject(nullptr);
  KvOsxTableView* inner =
      tableViewToManage_ ? tableViewToManage_->tableViewImplementation() : nullptr;
  if (!inner) return selectObject(nullptr);
  std::set<int> rows;
  int first = -1;
  for (KvCDAnalyserListObject* object : objects) {
    const qsizetype row = visibleObjects_.indexOf(object);
    // Objects without a row, for example inside a closed folder, are left out and the others are
    // still selected.
    if (row < 0) continue;
    rows.insert(int(row));
    // Scrolling follows the caller's first visible object, not the topmost row: objects at rows 7
    // and 3, in that order, scroll to row 7.
    if (first < 0) first = int(row);
  }
  inner->selectRowIndexes(rows, false);
  if (first >= 0) inner->scrollRowToVisible(first);
  checkSelectionChange();
  return true;
}

// May be called after any action that could have changed the selection; an unchanged one costs a
// comparison and does not load the pane again.
void KvAnalysesListDatasource::checkSelectionChange() {
  const Objects now = selectedObjects();
  if (sameObjects(now, lastSelection_)) return;
  tableViewSelectionDidChange();
}

void KvAnalysesListDatasource::tableViewSelectionDidChange() {
  const Objects selected = selectedObjects();
  // Stored before the pane is switched, so a check made during the switch finds nothing new. It is
  // stored even without a section controller.
  lastSelection_ = selected;
  if (!sectionGuiCtrl_) return;
  if (selected.size() == 1) {
    KvCDAnalyserListObject* object = selected.first();
    if (auto* chart = dynamic_cast<KvCDChart*>(object))
      sectionGuiCtrl_->showContentGuiForChart(chart);
    else if (auto* report = dynamic_cast<KvCDReport*>(object))
      sectionGuiCtrl_->showContentGuiForReport(report);
    else if (auto* folder = dynamic_cast<KvCDAnalysesList*>(object))
      sectionGuiCtrl_->showContentGuiForAnalysesList(folder);
    cacheSelectedObjectsForRestore(selected);
  } else {
    // Several selected rows are treated like none: the pane is emptied and the entry for restoring
    // is removed.
    sectionGuiCtrl_->showContentGuiForNoSelection();
    cacheSelectedObjectsForRestore({});
  }
}

void KvAnalysesListDatasource::cacheSelectedObjectsForRestore(const Objects& objects) {
  // Only a single live object is remembered. Any other selection removes the entry, so an older
  // object does not come back later.
  if (!openDatabaseManager_) return;
  // Kept by the object's sync identity, which outlives saving (its object ID does not).
  if (objects.size() == 1 && isLive(objects.first()))
    openDatabaseManager_->cacheDictionary().insert(cacheKey(),
                                                   QVariantList{objects.first()->sync_unique_id()});
  else
    openDatabaseManager_->cacheDictionary().remove(cacheKey());
}

// Searches the visible rows only, so the rows must be built first. An object that is gone or sits
// in a closed folder is not found, and the selection is then cleared.
void KvAnalysesListDatasource::restoreCachedObjects() {
  const QVariantList cached =
      openDatabaseManager_ ? openDatabaseManager_->cacheDictionary().value(cacheKey()).toList()
                           : QVariantList();
  if (cached.isEmpty()) {
    if (sectionGuiCtrl_) sectionGuiCtrl_->showContentGuiForNoSelection();
    return;
  }
  const QString id = cached.first().toString();
  KvCDAnalyserListObject* found = nullptr;
  // The const view keeps the loop from detaching the shared list. An empty identity is refused, as
  // it could match an object that has none either.
  for (KvCDAnalyserListObject* object : std::as_const(visibleObjects_))
    if (!id.isEmpty() && isLive(object) && object->sync_unique_id() == id) {
      found = object;
      break;
    }
  selectObject(found);
}

// ---- Duplicating and deleting ----------------------------------------------------------------

KvCDAnalyserListObject* KvAnalysesListDatasource::duplicateObject(KvCDAnalyserListObject* object) {
  // Gives nullptr for an object that is not live, for an unknown kind and when the manager in
  // charge is missing, so callers must check the result.
  if (!isLive(object)) return nullptr;
  if (auto* report = dynamic_cast<KvCDReport*>(object))
    return reportsManager_ ? reportsManager_->duplicateReport(report) : nullptr;
  if (auto* chart = dynamic_cast<KvCDChart*>(object))
    return chartsManager_ ? chartsManager_->duplicateChart(chart) : nullptr;
  if (auto* folder = dynamic_cast<KvCDAnalysesList*>(object))
    return chartsManager_ ? chartsManager_->duplicateAnalysesListWithContent(folder) : nullptr;
  return nullptr;
}

// Copies only the outermost objects, as a folder is copied with its content. With folder A and a
// chart inside A selected, only A is passed on; otherwise the chart would be copied twice.
Objects KvAnalysesListDatasource::duplicateItemsInArray(const Objects& objects) {
  Objects kept;
  for (KvCDAnalyserListObject* object : objects) {
    const bool known = dynamic_cast<KvCDChart*>(object) || dynamic_cast<KvCDReport*>(object) ||
                       dynamic_cast<KvCDAnalysesList*>(object);
    if (known && isLive(object) && !liesInsideAnyFolder(object, objects)) kept << object;
  }
  Objects copies;
  for (KvCDAnalyserListObject* object : kept)
    if (KvCDAnalyserListObject* copy = duplicateObject(object)) copies << copy;
  // The copies become the new selection; if nothing was copied, the old selection stays.
  if (!copies.isEmpty()) selectObjects(copies);
  return copies;
}

// Builds the question without showing it. The result is null when no live object is left or a
// single one is of an unknown kind, and present() ignores a null question.
KvErrorPtr KvAnalysesListDatasource::deleteQuestionForObjects(const Objects& objects) {
  Objects live;
  for (KvCDAnalyserListObject* object : objects)
    if (isLive(object)) live << object;
  if (live.isEmpty()) return nullptr;
  KvErrorPtr question;
  if (live.size() == 1) {
    KvCDAnalyserListObject* object = live.first();
    if (dynamic_cast<KvCDChart*>(object))
      question = KvError::questionWithInfoText(
          kvp::tr("_CHART_DELETE_QUESTION").arg(nameForQuestion(object)), QString());
    else if (dynamic_cast<KvCDReport*>(object))
      question = KvError::questionWithInfoText(
          kvp::tr("_REPORT_DELETE_QUESTION").arg(nameForQuestion(object)), QString());
    else if (dynamic_cast<KvCDAnalysesList*>(object))
      question = KvError::questionWithInfoText(
          kvp::tr("_ANALYSES_FOLDER_DELETE_QUESTION").arg(nameForQuestion(object)),
          kvp::tr("_ANALYSES_FOLDER_DELETE_DESC"));
    else
      return nullptr;
  } else {
    // The extra text about folder content is added only if at least one of the objects is a
    // folder.
    const bool withFolder = std::any_of(live.begin(), live.end(), [](KvCDAnalyserListObject* o) {
      return dynamic_cast<KvCDAnalysesList*>(o) != nullptr;
    });
    question = KvError::questionWithInfoText(
        kvp::tr("_MULTIBLE_DELETE_QUESTION").arg(quint64(live.size())),
        withFolder ? kvp::tr("_MULTIBLE_FOLDER_DELETE_DESC") : QString());
  }
  // The button carries its own list, so the answer applies to the objects the question named even
  // if the selection has changed by then. Their state is tested again in
  // deleteElementsWithoutQuestion.
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_DELETE"), this,
      [live](QObject* target, const QVariant&) {
        if (auto* list = dynamic_cast<KvAnalysesListDatasource*>(target))
          list->deleteElementsWithoutQuestion(live);
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  question->addCancelButton();
  return question;
}

void KvAnalysesListDatasource::present(const KvErrorPtr& question) const {
  if (openDatabaseManager_ && question) openDatabaseManager_->presentError(question);
}

void KvAnalysesListDatasource::askToDeleteSelectedObjects() {
  present(deleteQuestionForObjects(selectedObjects()));
}

void KvAnalysesListDatasource::askToDeleteElement(KvCDAnalyserListObject* object) {
  present(deleteQuestionForObjects({object}));
}

// Sorts the objects by kind, then deletes charts, reports and folders in that order. A chart
// selected together with its folder is therefore deleted on its own first.
void KvAnalysesListDatasource::deleteElementsWithoutQuestion(const Objects& objects) {
  QList<KvCDChart*> charts;
  QList<KvCDReport*> reports;
  QList<KvCDAnalysesList*> folders;
  for (KvCDAnalyserListObject* object : objects) {
    if (!isLive(object)) continue;
    if (auto* chart = dynamic_cast<KvCDChart*>(object)) {
      charts << chart;
    } else if (auto* report = dynamic_cast<KvCDReport*>(object)) {
      reports << report;
    } else if (auto* folder = dynamic_cast<KvCDAnalysesList*>(object)) {
      // Only the outermost folders: one inside a kept folder goes with it.
      if (std::any_of(folders.begin(), folders.end(), [folder](KvCDAnalysesList* kept) {
            return folder->isIncludedInAnalyserList(kept);
          }))
        continue;
      // Handles the opposite order. With B inside A and the list B, A, folder B is kept at first,
      // then removed when A arrives, which leaves only A.
      folders.removeIf(
          [folder](KvCDAnalysesList* kept) { return kept->isIncludedInAnalyserList(folder); });
      folders << folder;
    }
  }
  // Each deletion may delete more (a folder its content): every object is checked again first.
  for (KvCDChart* chart : charts)
    if (chartsManager_ && isLive(chart)) chartsManager_->deleteChart(chart);
  for (KvCDReport* report : reports)
    if (reportsManager_ && isLive(report)) reportsManager_->deleteReport(report);
  for (KvCDAnalysesList* folder : folders)
    if (chartsManager_ && isLive(folder)) chartsManager_->deleteAnalysesList(folder);
}

Objects KvAnalysesListDatasource::subjectOfMenuItem(const KvMenuItem& item) const {
  // The cast is unchecked: it holds only for items whose represented object is an Objects list, as
  // contextMenuForRow sets it. An item without one gives an empty list.
  const auto* subject = static_cast<const Objects*>(item.representedObject().get());
  return subject ? *subject : Objects();
}

void KvAnalysesListDatasource::duplicateItem(KvMenuItem& item) {
  const Objects subject = subjectOfMenuItem(item);
  if (subject.isEmpty()) return;
  if (subject.size() > 1) {
    duplicateItemsInArray(subject);
    return;
  }
  if (KvCDAnalyserListObject* copy = duplicateObject(subject.first())) {
    // The section controller gets the first say over selecting a single copy; without one the
    // table selects it directly. Several copies are selected by duplicateItemsInArray.
    if (sectionGuiCtrl_)
      sectionGuiCtrl_->selectAnalysesObject(copy);
    else
      selectObject(copy);
  }
}

void KvAnalysesListDatasource::deleteItem(KvMenuItem& item) {
  const Objects subject = subjectOfMenuItem(item);
  if (subject.isEmpty()) return;
  if (subject.size() > 1)
    askToDeleteSelectedObjects();
  else
    askToDeleteElement(subject.first());
}

void KvAnalysesListDatasource::doubleActionOnTableView(int row) {
  if (row < 0 || row >= visibleObjects_.size() || !sectionGuiCtrl_ || !tableViewToManage_) return;
  // The settings belong to the pane on display, so eventFilter updates the selection before it
  // calls this for a double click.
  if (!sectionGuiCtrl_->currentContentGuiCtrl()) return;
  QWidget* rowView = tableViewToManage_->tableViewImplementation()->rowViewAtRow(row);
  if (!rowView) return;
  sectionGuiCtrl_->showSettingsOfCurrentPane(rowView, kArrowBesideRow);
}

// ---- Table -----------------------------------------------------------------------------------

int KvAnalysesListDatasource::numberOfRowsInTableView(KvTableView& table) {
  // Any table other than the managed one is told that it has no rows.
  return &table == tableViewToManage_.data() ? int(visibleObjects_.size()) : 0;
}

std::optional<double> KvAnalysesListDatasource::heightOfRow(KvTableView&, int) {
  return rowHeight();
}

// Cells are reused by identifier, and a new one is made only when none of the right type is
// offered. A reused cell still carries its last row's state, so indentation, manager and object
// are set every time. An object of none of the three exact classes gets no view.
QWidget* KvAnalysesListDatasource::viewForRow(KvTableView& table, int row) {
  if (row < 0 || row >= visibleObjects_.size()) return nullptr;
  KvCDAnalyserListObject* object = visibleObjects_.at(row);
  KvOsxTableView* inner = table.tableViewImplementation();
  // Indentation grows with depth: a row at depth 2 is shifted by twice indentationPerLevel(), a
  // direct member of the root by 0.
  const double shifting = indentationPerLevel() * depthOf(object);
  const QRectF frame(0, 0, 200, rowHeight());
  if (auto* chart = exactly<KvCDChart>(object)) {
    auto* cell =
        dynamic_cast<KvChartCell*>(inner->makeViewWithIdentifier(QStringLiteral("ChartCellView")));
    if (!cell) cell = new KvChartCell(frame);
    cell->setShifting(shifting);
    cell->setChartsManager(chartsManager_);
    cell->setChart(chart);
    return cell;
  }
  if (auto* report = exactly<KvCDReport>(object)) {
    auto* cell = dynamic_cast<KvReportCell*>(
        inner->makeViewWithIdentifier(QStringLiteral("ReportCellView")));
    if (!cell) cell = new KvReportCell(frame);
    cell->setShifting(shifting);
    cell->setReportsManager(reportsManager_);
    cell->setReport(report);
    return cell;
  }
  if (auto* folder = exactly<KvCDAnalysesList>(object)) {
    auto* cell = dynamic_cast<KvAnalysesFolderCell*>(
        inner->makeViewWithIdentifier(QStringLiteral("AnalysesFolderCellView")));
    if (!cell) cell = new KvAnalysesFolderCell(frame);
    cell->setShifting(shifting);
    cell->setChartsManager(chartsManager_);
    cell->setAnalysesList(folder);
    return cell;
  }
  return nullptr;
}

QWidget* KvAnalysesListDatasource::rowViewForRow(KvTableView& table, int) {
  KvTableRowView* view =
      table.tableViewImplementation()->makeRowViewWithIdentifier(QStringLiteral("AnalysesRowView"));
  if (dynamic_cast<KvAnalysesRowView*>(view)) return view;
  auto* made = new KvAnalysesRowView();
  made->resize(200, int(rowHeight()));
  made->setSelected(false);
  return made;
}

void KvAnalysesListDatasource::deleteSelectedRows(KvTableView& table) {
  if (&table == tableViewToManage_.data()) askToDeleteSelectedObjects();
}

std::unique_ptr<QMenu> KvAnalysesListDatasource::contextMenuForTableView(KvTableView& table,
                                                                         QMouseEvent* event) {
  if (&table != tableViewToManage_.data() || !event) return nullptr;
  KvOsxTableView* inner = table.tableViewImplementation();
  const int row = inner->rowAtPoint(
      QPointF(event->position().x(), event->position().y() + inner->scrollOffset()));
  return contextMenuForRow(row);
}

std::unique_ptr<QMenu> KvAnalysesListDatasource::contextMenuForRow(int row) {
  if (!tableViewToManage_ || row < 0 || row >= visibleObjects_.size()) return nullptr;
  const std::set<int>& selected =
      tableViewToManage_->tableViewImplementation()->selectedRowIndexes();
  Objects subject;
  // A click on one of several selected rows applies the menu to the whole selection. A click
  // elsewhere applies it to the clicked row alone and leaves the selection as it is.
  if (selected.size() > 1 && selected.count(row)) {
    subject = selectedObjects();
    if (subject.isEmpty()) return nullptr;
  } else {
    KvCDAnalyserListObject* object = visibleObjects_.at(row);
    if (!dynamic_cast<KvCDChart*>(object) && !dynamic_cast<KvCDReport*>(object) &&
        !dynamic_cast<KvCDAnalysesList*>(object))
      return nullptr;
    subject = {object};
  }
  auto menu = std::make_unique<KvMenu>();
  // Both items share one list, which lives as long as either of them holds it. The type must stay
  // the one subjectOfMenuItem casts to.
  const auto represented = std::make_shared<const Objects>(subject);
  auto add = [&](const char* key, const char* action, KvMenuItem::Action run) {
    auto* item = new KvMenuItem(kvp::tr(key), QImage(), QString::fromLatin1(action), this,
                                std::move(run), menu.get());
    item->setRepresentedObject(represented);
    menu->addItem(item);
  };
  // The actions capture this datasource, so the menu must not be used after the datasource is
  // gone.
  add("_DUPLICATE", "duplicateItem:", [this](KvMenuItem& item) { duplicateItem(item); });
  add("_DELETE", "deleteItem:", [this](KvMenuItem& item) { deleteItem(item); });
  return menu;
}

// ---- Drag and drop ---------------------------------------------------------------------------

bool KvAnalysesListDatasource::writeRowsWithIndexes(const QList<int>& indexes) {
  if (!tableViewToManage_ || indexes.isEmpty()) return false;
  QList<int> sorted = indexes;
  std::sort(sorted.begin(), sorted.end());
  Objects collected;
  for (int row : sorted) {
    // The rows are ascending, so after the first one past the end no valid row can follow. A
    // negative row sorts to the front and leaves nothing to drag.
    if (row < 0 || row >= visibleObjects_.size()) break;
    collected << visibleObjects_.at(row);
  }
  Objects dragged;
  // A folder travels with its content.
  for (KvCDAnalyserListObject* object : collected)
    if (!liesInsideAnyFolder(object, collected)) dragged << object;
  if (dragged.isEmpty()) return false;
  dragAndDropObjects_ = dragged;
  return true;
}

bool KvAnalysesListDatasource::dropAllowed(const QObject* source) const {
  // The source must be this datasource's own table, because the drop moves the remembered objects
  // and does not read them from the event.
  return !dragAndDropObjects_.isEmpty() && openDatabaseManager_ && chartsManager_ &&
         tableViewToManage_ && source && source == tableViewToManage_->tableViewImplementation();
}

// Decides without changing anything, so it can be asked repeatedly during a drag. One unsuitable
// object refuses the whole drop; the rest is not moved without it.
bool KvAnalysesListDatasource::validateDrop(const QObject* source, int row,
                                            DropOperation operation) const {
  if (!dropAllowed(source)) return false;
  const Objects& dragged = dragAndDropObjects_;
  if (std::any_of(dragged.begin(), dragged.end(),
                  [](KvCDAnalyserListObject* object) { return !isLive(object); }))
    return false;
  if (row >= 0 && row < visibleObjects_.size()) {
    KvCDAnalyserListObject* target = visibleObjects_.at(row);
    // A dragged folder never goes into or next to something inside itself.
    if (liesInsideAnyFolder(target, dragged)) return false;
    // Dropping on a row means moving into it, so the target must be a folder that does not already
    // include any of the dragged objects.
    if (operation == DropOn) {
      auto* folder = dynamic_cast<KvCDAnalysesList*>(target);
      if (!folder) return false;
      if (std::any_of(dragged.begin(), dragged.end(), [folder](KvCDAnalyserListObject* object) {
            return object->isIncludedInAnalyserList(folder);
          }))
        return false;
    }
    if (dragged.contains(target)) return false;
    if (operation == DropAbove && dragged.size() == 1) {
      KvCDAnalyserListObject* only = dragged.first();
      // Just above the row that follows it in its own folder: nothing would change.
      if (row > 0 && visibleObjects_.at(row - 1) == only &&
          parentFolder(target) == parentFolder(only))
        return false;
    }
    // A row without a parent folder offers no list to insert into.
    if (operation == DropAbove && !parentFolder(target)) return false;
    return true;
  }
  // The place below the last row stands for the end of the root, and only a single object may go
  // there. A chart inside the root's last folder may be dropped here, since the root's last member
  // is the folder; the last member itself may not.
  if (row == visibleObjects_.size() && operation == DropAbove && dragged.size() == 1) {
    KvCDAnalyserListObject* only = dragged.first();
    KvCDAnalysesList* root = rootOf(only);
    return root && !root->list_objects().isEmpty() && root->list_objects().last() != only;
  }
  return false;
}

bool KvAnalysesListDatasource::acceptDrop(const QObject* source, int row, DropOperation operation) {
  // Validation reads the remembered objects, so it must come before they are cleared. They are
  // cleared whether or not the drop is valid, so each drag can be dropped only once.
  const bool valid = validateDrop(source, row, operation);
  const Objects dragged = dragAndDropObjects_;
  dragAndDropObjects_.clear();
  if (!valid) return false;
  return moveDraggedObjects(dragged, row, operation);
}

// Relies on a successful validateDrop: the manager is set, the row is in range and a drop below
// the last row carries exactly one object. Returns true if at least one object was moved.
bool KvAnalysesListDatasource::moveDraggedObjects(const Objects& dragged, int row,
                                                  DropOperation operation) {
  KvCChartsManager* charts = chartsManager_;
  bool moved = false;
  if (row == visibleObjects_.size()) {
    KvCDAnalyserListObject* only = dragged.first();
    KvCDAnalysesList* root = rootOf(only);
    return root && charts->moveAnalyserListObjectToIndexInAnalysesList(
                       only, quint64(root->countOfList_objects()), root);
  }
  // Target and folder are looked up once, before any move, because a move can rebuild the rows and
  // the same number may then name another object.
  KvCDAnalyserListObject* target = visibleObjects_.at(row);
  KvCDAnalysesList* folder =
      operation == DropOn ? dynamic_cast<KvCDAnalysesList*>(target) : parentFolder(target);
  if (!folder) return false;
  // Each object goes in front of the target as it stands after the moves before it (or to the
  // folder's end), so the dragged objects keep their order.
  for (KvCDAnalyserListObject* object : dragged) {
    if (!isLive(object)) continue;
    // Dragging a and b above t in a folder x, t, a, b: t is at 1, so a goes there and gives x, a,
    // t, b. Now t is at 2, so b goes there and gives x, a, b, t.
    const qsizetype index = operation == DropOn ? folder->countOfList_objects()
                                                : folder->list_objects().indexOf(target);
    // The target is no longer in the folder, so there is no place left to insert before.
    if (index < 0) break;
    if (charts->moveAnalyserListObjectToIndexInAnalysesList(object, quint64(index), folder))
      moved = true;
  }
  return moved;
}

void KvAnalysesListDatasource::dragEnded() { dragAndDropObjects_.clear(); }

KvOsxTableView* KvAnalysesListDatasource::rowDragTable() const {
  return tableViewToManage_ ? tableViewToManage_->tableViewImplementation() : nullptr;
}

bool KvAnalysesListDatasource::eventFilter(QObject* watched, QEvent* event) {
  KvOsxTableView* inner =
      tableViewToManage_ ? tableViewToManage_->tableViewImplementation() : nullptr;
  // Events of other objects, and those arriving while no table is set, take the default path.
  if (!inner || watched != inner) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress: {
      int row = -1;
      if (event->type() != QEvent::KeyPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        row = inner->rowAtPoint(
            QPointF(mouse->position().x(), mouse->position().y() + inner->scrollOffset()));
        if (event->type() == QEvent::MouseButtonPress) {
          // A button other than the left one passes -1 in place of a row.
          dragStart_.press(mouse->button() == Qt::LeftButton ? row : -1,
                           mouse->position().toPoint());
          const std::set<int>& selected = inner->selectedRowIndexes();
          pendingSingleSelection_ = -1;
          // A plain press on one of several selected rows is kept from the table, which could
          // otherwise reduce the selection before the user can drag all of it. The row is
          // remembered, and the release selects it alone if no drag began. Focus is set by hand
          // because the table does not see this press.
          if (mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier &&
              selected.size() > 1 && selected.count(row)) {
            pendingSingleSelection_ = row;
            inner->setFocus(Qt::MouseFocusReason);
            return true;
          }
        }
      }
      // The table acts first; the pane then follows its selection.
      const QPointer<KvOsxTableView> alive(inner);
      const QPointer<KvAnalysesListDatasource> guard(this);
      // Calling event() directly does not pass through the event filters again. Returning true
      // afterwards stops Qt from delivering the same event a second time.
      watched->event(event);
      if (!alive || !guard) return true;
      checkSelectionChange();
      // Comes after the selection check, so the settings open for the pane of the row just
      // clicked.
      if (event->type() == QEvent::MouseButtonDblClick &&
          static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        doubleActionOnTableView(row);
      return true;
    }
    case QEvent::MouseMove: {
      const int row = dragStart_.rowStartingDrag(*static_cast<QMouseEvent*>(event));
      if (row < 0) break;
      // Once a drag starts, the release must not reduce the selection to the pressed row any more.
      pendingSingleSelection_ = -1;
      startDrag(row);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      dragStart_.release();
      const int row = pendingSingleSelection_;
      pendingSingleSelection_ = -1;
      // The rows may have been rebuilt since the press, so the remembered row is checked against
      // the current list. The release itself still goes on to the table.
      if (row >= 0 && row < visibleObjects_.size()) {
        inner->selectRowIndexes({row}, false);
        checkSelectionChange();
      }
      break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return answerDragEvent(*inner, event);
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// ---- Manager callbacks -----------------------------------------------------------------------

void KvAnalysesListDatasource::analysesListsUpdated() {
  rebuildData();
  // A folder cell listens to the charts manager only; a report added to or taken from a folder
  // changes its count too.
  refreshVisibleFolderCells();
}

void KvAnalysesListDatasource::updateAnalysesListKeyPath(KvCDAnalysesList* /*list*/,
                                                         const QString& keyPath) {
  // Of a folder's properties, only its open state changes which rows exist.
  if (keyPath == QLatin1String("is_open")) rebuildData();
}

void KvAnalysesListDatasource::objectWillBeDeleted(KvCDAnalyserListObject* object) {
  // The selection is dropped while the object still exists, so the pane stops showing it. This
  // clears the whole selection even if the object was one of several.
  if (selectedObjects().contains(object)) selectObject(nullptr);
  // An object deleted in the middle of a drag must not stay among those a later drop would move.
  dragAndDropObjects_.removeAll(object);
}

void KvAnalysesListDatasource::chartWillBeDeleted(KvCDChart* chart) { objectWillBeDeleted(chart); }

void KvAnalysesListDatasource::reportWillBeDeleted(KvCDReport* report) {
  objectWillBeDeleted(report);
}

void KvAnalysesListDatasource::analysesListWillBeDeleted(KvCDAnalysesList* list) {
  objectWillBeDeleted(list);
}

void KvAnalysesListDatasource::chartManagerWillDeallocate(KvCChartsManager* manager) {
  // Only the pointer is dropped, as the manager is going away itself. A different manager's notice
  // is ignored; without a charts manager the next rebuild empties the rows.
  if (manager == chartsManager_) chartsManager_ = nullptr;
}

void KvAnalysesListDatasource::reportManagerWillDeallocate(KvCReportsManager* manager) {
  if (manager == reportsManager_) reportsManager_ = nullptr;
}
