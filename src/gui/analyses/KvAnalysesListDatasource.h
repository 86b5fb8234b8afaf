#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <memory>

#include "KvCChartsGuiProtocol.h"
#include "KvCReportsGuiProtocol.h"
#include "KvError.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvRowDragStart.h"
#include "KvTableRowDragAndDrop.h"

class KvAnalysesSectionGuiCtrl;
class KvCChartsManager;
class KvCDAnalyserListObject;
class KvCDAnalysesList;
class KvCOpenDatabaseManager;
class KvCReportsManager;
class KvMenuItem;
class KvTableView;

// The analyses list of the analyses section: the tree of folders, charts and reports flattened
// into rows (each folder directly followed by its content while it is open, 20 points of
// indentation per folder level), the selection telling the section which pane to show and kept
// in the database's cache, moving objects by drag and drop within this list, a context menu, and
// the duplicate and delete operations. It changes nothing itself: every change goes to the charts
// or reports manager, and the rows are rebuilt only when a manager reports a change of the tree.
// Section, database, managers and table are not owned. Main thread only.
class KvAnalysesListDatasource : public KvTableRowDragAndDrop,
                                 public KvCChartsGuiProtocol,
                                 public KvCReportsGuiProtocol,
                                 public KvOsxTableViewDelegateProtocol,
                                 public KvTableViewDataSource {
 public:
  // The drag type; the drag carries only the marker "AnalyserListObject", the dragged objects
  // stay with the list.
  static const QString& dragType();  // "kavaro.analyser.list_object"
  // The key of the selection in the database's cache dictionary.
  static const QString& cacheKey();  // "cachedChartsAndReports"
  static constexpr double rowHeight() { return 44; }
  static constexpr double indentationPerLevel() { return 20; }

  KvAnalysesListDatasource();
  ~KvAnalysesListDatasource() override;

  KvAnalysesSectionGuiCtrl* sectionGuiCtrl() const { return sectionGuiCtrl_; }
  void setSectionGuiCtrl(KvAnalysesSectionGuiCtrl* section) { sectionGuiCtrl_ = section; }
  KvCOpenDatabaseManager* openDatabaseManager() const { return openDatabaseManager_; }
  // Leaves the old database's managers, registers with the new one's and rebuilds.
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager);
  KvTableView* tableViewToManage() const;
  // Becomes the table's data source and toolkit delegate and rebuilds; none lets the old go.
  void setTableViewToManage(KvTableView* table);
  KvCChartsManager* chartsManager() const { return chartsManager_; }
  KvCReportsManager* reportsManager() const { return reportsManager_; }

  // ---- Rows
  const QList<KvCDAnalyserListObject*>& visibleObjects() const { return visibleObjects_; }
  // The folders between the object and the root.
  static int depthOf(const KvCDAnalyserListObject* object);
  void rebuildData();

  // ---- Selection
  // The objects of the selected rows in row order (empty without rows).
  QList<KvCDAnalyserListObject*> selectedObjects() const;
  // Selects the object's row alone and scrolls to it; none, or an object that is no row,
  // clears the selection and shows the no-selection pane.
  bool selectObject(KvCDAnalyserListObject* object);
  // Selects the rows of those objects that are rows; none or empty acts as selectObject(none).
  bool selectObjects(const QList<KvCDAnalyserListObject*>& objects);
  void restoreCachedObjects();
  // Shows the pane of the selection and keeps a single selected object in the cache.
  void tableViewSelectionDidChange();
  void cacheSelectedObjectsForRestore(const QList<KvCDAnalyserListObject*>& objects);

  // ---- Duplicating and deleting
  // Copies the outermost charts, reports and folders (a folder with its content) and selects the
  // copies; answers them.
  QList<KvCDAnalyserListObject*> duplicateItemsInArray(
      const QList<KvCDAnalyserListObject*>& objects);
  // One object's copy through its manager, or none.
  KvCDAnalyserListObject* duplicateObject(KvCDAnalyserListObject* object);
  // The question for deleting these objects (made, not shown); none when there is nothing to ask.
  KvErrorPtr deleteQuestionForObjects(const QList<KvCDAnalyserListObject*>& objects);
  void askToDeleteSelectedObjects();
  void askToDeleteElement(KvCDAnalyserListObject* object);
  void deleteElementsWithoutQuestion(const QList<KvCDAnalyserListObject*>& objects);
  // The context menu's items (the subject is the item's represented object list).
  void duplicateItem(KvMenuItem& item);
  void deleteItem(KvMenuItem& item);
  // Opens the settings popover of the current pane beside the row (a double click).
  void doubleActionOnTableView(int row);

  // ---- Drag and drop. `source` is where a drag came from (QDrag's source); drags from anywhere
  // but this list's inner table are refused.
  bool writeRowsWithIndexes(const QList<int>& rows) override;
  const QList<KvCDAnalyserListObject*>& dragAndDropObjects() const { return dragAndDropObjects_; }
  bool validateDrop(const QObject* source, int row, DropOperation operation) const override;
  // Moves the dragged objects (keeping their order); true when at least one moved. The dragged
  // objects are forgotten in any case.
  bool acceptDrop(const QObject* source, int row, DropOperation operation) override;
  // The drag ended, dropped or not: the dragged objects are forgotten.
  void dragEnded() override;

  // ---- KvTableViewDataSource
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;
  QWidget* rowViewForRow(KvTableView& table, int row) override;
  // ---- KvOsxTableViewDelegateProtocol
  // The delete keys ask to delete the selection.
  void deleteSelectedRows(KvTableView& table) override;
  std::unique_ptr<QMenu> contextMenuForTableView(KvTableView& table, QMouseEvent* event) override;
  // The menu for a click on a row; none outside the rows.
  std::unique_ptr<QMenu> contextMenuForRow(int row);

  // ---- KvCChartsGuiProtocol and KvCReportsGuiProtocol
  void analysesListsUpdated() override;
  void updateAnalysesListKeyPath(KvCDAnalysesList* list, const QString& keyPath) override;
  void chartWillBeDeleted(KvCDChart* chart) override;
  void reportWillBeDeleted(KvCDReport* report) override;
  void analysesListWillBeDeleted(KvCDAnalysesList* list) override;
  void chartManagerWillDeallocate(KvCChartsManager* manager) override;
  void reportManagerWillDeallocate(KvCReportsManager* manager) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  KvOsxTableView* rowDragTable() const override;
  int rowDragRowCount() const override { return int(visibleObjects_.size()); }

 private:
  // Appends the folder's objects, each open folder directly followed by its own.
  void addObjectsFromListToArrayDepth(KvCDAnalysesList* list, QList<KvCDAnalyserListObject*>& rows,
                                      QSet<const KvCDAnalysesList*>& walked) const;
  void objectWillBeDeleted(KvCDAnalyserListObject* object);
  void checkSelectionChange();
  void refreshVisibleFolderCells();
  void present(const KvErrorPtr& question) const;
  QList<KvCDAnalyserListObject*> subjectOfMenuItem(const KvMenuItem& item) const;
  bool dropAllowed(const QObject* source) const;
  bool moveDraggedObjects(const QList<KvCDAnalyserListObject*>& dragged, int row,
                          DropOperation operation);

  KvAnalysesSectionGuiCtrl* sectionGuiCtrl_ = nullptr;     // not owned
  KvCOpenDatabaseManager* openDatabaseManager_ = nullptr;  // not owned
  KvCChartsManager* chartsManager_ = nullptr;              // not owned
  KvCReportsManager* reportsManager_ = nullptr;            // not owned
  QPointer<KvTableView> tableViewToManage_;
  QList<KvCDAnalyserListObject*> visibleObjects_;
  QList<KvCDAnalyserListObject*> dragAndDropObjects_;
  QList<KvCDAnalyserListObject*> lastSelection_;
  KvRowDragStart dragStart_;
  // A press on one of several selected rows selects it alone only at the release, so that the
  // press can start a drag of all of them.
  int pendingSingleSelection_ = -1;
};
