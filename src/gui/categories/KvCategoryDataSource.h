#pragma once

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>

#include <functional>
#include <memory>

#include "KvCCategoryGuiProtocol.h"
#include "KvCategoryCellViewEditDelegate.h"
#include "KvError.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvRowDragStart.h"
#include "KvTableRowDragAndDrop.h"

class KvCCategoryManager;
class KvCDCategory;
class KvCOpenDatabaseManager;
class KvCategoriesSectionGuiCtrl;
class KvCategoryEditView;
class KvCategoryEditViewCtrl;
class KvFunctionBar;
class KvFunctionBarButton;
class KvMenuItem;
class KvTableView;
class QMimeData;

// The category tree of the categories section: one row per visible category in pre-order (a
// category is a row when all its ancestors are open), the selection feeding the editor, the bar's
// add, add-sub-category, delete and merge buttons, a context menu, and moving categories to
// another parent by drag and drop within this tree. Every change goes through the category
// manager, whose callbacks rebuild the rows; only the open states are set on the categories.
// Database, manager, table and bar are not owned. Main thread only.
class KvCategoryDataSource : public KvTableRowDragAndDrop,
                             public KvCCategoryGuiProtocol,
                             public KvCategoryCellViewEditDelegate,
                             public KvOsxTableViewDelegateProtocol,
                             public KvTableViewDataSource {
 public:
  // The drag type; the payload names no category (the list stays with the data source).
  static const QString& dragType();  // "application/x-kavaro-category"
  // The function bar's commands; the section recolours the buttons by them.
  static QString addCategoryCommand() { return QStringLiteral("addCategory:"); }
  static QString addSubCategoryCommand() { return QStringLiteral("addSubCategory:"); }
  static QString deleteCategoriesCommand() { return QStringLiteral("deleteSelectedCategories:"); }
  static QString mergeCategoriesCommand() { return QStringLiteral("mergeIntoSuperCategory:"); }

  explicit KvCategoryDataSource(KvCategoriesSectionGuiCtrl* guiCtrl);
  ~KvCategoryDataSource() override;

  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager);
  KvCOpenDatabaseManager* openDatabaseManager() const { return openDatabaseManager_; }
  KvCCategoryManager* categoryMgr() const { return categoryMgr_; }
  void setCategoryTableView(KvTableView* table);
  KvTableView* categoryTableView() const;
  void setFunctionBar(KvFunctionBar* bar);
  KvFunctionBar* functionBar() const;
  KvFunctionBarButton* addCategoryButton() const;
  KvFunctionBarButton* addSubCategoryButton() const;
  KvFunctionBarButton* deleteCategoriesButton() const;
  KvFunctionBarButton* mergeCategoryButton() const;
  KvCategoryEditView* categoryEditView();
  KvCategoryEditViewCtrl* editViewCtrl() const { return editViewCtrl_.get(); }
  KvCategoriesSectionGuiCtrl* guiCtrl() const { return guiCtrl_; }

  // The rows in display order.
  const QList<KvCDCategory*>& rootCategories() const { return rows_; }
  QList<KvCDCategory*> selectedCategories() const;
  void selectCategory(KvCDCategory* category);
  void restoreCachedCategories();
  void scrollCategoryVisible(KvCDCategory* category);
  void rebuildData();
  void tableViewSelectionDidChange();
  void updateFunctionBar();
  // The descendants shown below a category (its sorted children, each followed by its own
  // shown descendants when open).
  QList<KvCDCategory*> sortedSubCategoriesRespectingOpenStatesForCategory(
      KvCDCategory* category) const;

  // ---- Actions.
  void addCategory();
  void addSubCategory();
  void deleteSelectedCategories();
  void mergeIntoSuperCategory();
  void mergeWithSuperCategoryFromMenuItem(KvMenuItem& item);
  void addSubCategoryForCategoryFromMenuItem(KvMenuItem& item);
  void deleteCategoryFromMenuItem(KvMenuItem& item);
  // The questions (made, not shown); null when there is nothing to ask.
  KvErrorPtr deleteQuestionForCategories(const QList<KvCDCategory*>& categories);
  KvErrorPtr mergeQuestionForCategory(KvCDCategory* category);
  void deleteCategoryWithoutQuestion(KvCDCategory* category);
  void deleteCategoryAndUseSuperCategoryForTransactionsWithoutQuestion(KvCDCategory* category);
  void deleteCategoriesWithoutQuestion(const QList<KvCDCategory*>& categories);
  void deleteCategoriesAndUseSuperCategoryForTransactionsWithoutQuestion(
      const QList<KvCDCategory*>& categories);
  void mergeCategoryIntoSuperCategoryWithoutQuestion(KvCDCategory* category);

  // ---- Open states (KvCategoryCellViewEditDelegate).
  void changeCategoryOpenStateFor(KvCDCategory* category) override;

  // ---- Drag and drop. `source` is the widget the drag came from (QDrag's source); drags from
  // anywhere but this tree's inner table are refused.
  bool writeRowsWithIndexes(const QList<int>& rows) override;
  bool validateDrop(const QObject* source, int row, DropOperation operation) const override;
  bool acceptDrop(const QObject* source, int row, DropOperation operation) override;
  // The drag ended, dropped or not: the drag list is cleared.
  void dragEnded() override;
  const QList<KvCDCategory*>& dragAndDropCategories() const { return dragged_; }

  // ---- Table.
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;
  QWidget* rowViewForRow(KvTableView& table, int row) override;
  void deleteSelectedRows(KvTableView& table) override;
  std::unique_ptr<QMenu> contextMenuForTableView(KvTableView& table, QMouseEvent* event) override;
  // The menu of the row's category; null outside the rows.
  std::unique_ptr<QMenu> contextMenuForRow(int row);

  // ---- KvCCategoryGuiProtocol.
  void categoryListUpdated() override;
  void updateCategoryKeyPath(KvCDCategory* category, const QString& keyPath) override;
  void categoryWillBeDeleted(KvCDCategory* category) override;
  void categoryManagerWillDeallocate(KvCCategoryManager* manager) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  KvOsxTableView* rowDragTable() const override;
  int rowDragRowCount() const override { return int(rows_.size()); }

 private:
  // A category's children in the manager's order, sorted once per rebuild: opening and closing
  // a branch again reads no names.
  const QList<KvCDCategory*>& sortedChildrenOf(KvCDCategory* category) const;
  bool insertSubCategoriesFor(KvCDCategory* category);
  bool removeSubCategoriesFor(KvCDCategory* category);
  void restoreTableViewSelectionForCatgories(const QList<KvCDCategory*>& categories);
  void storeSelectionCache();
  void present(const KvErrorPtr& question) const;
  bool targetForDrop(int row, DropOperation operation, KvCDCategory** parent) const;
  KvCDCategory* rowCategoryOfMenuItem(const KvMenuItem& item) const;
  void selectRowOnly(int row);
  void checkSelectionChange();

  KvCategoriesSectionGuiCtrl* guiCtrl_;                    // not owned, never called
  KvCOpenDatabaseManager* openDatabaseManager_ = nullptr;  // not owned
  KvCCategoryManager* categoryMgr_ = nullptr;              // not owned
  std::unique_ptr<KvCategoryEditViewCtrl> editViewCtrl_;
  QPointer<KvTableView> table_;
  QPointer<KvFunctionBar> bar_;
  QPointer<KvFunctionBarButton> addButton_, addSubButton_, deleteButton_, mergeButton_;
  QList<KvCDCategory*> rows_;
  mutable QHash<const KvCDCategory*, QList<KvCDCategory*>> sortedChildren_;
  QList<KvCDCategory*> dragged_;
  QList<KvCDCategory*> lastSelection_;
  KvCDCategory* superCatToSelect_ = nullptr;
  KvRowDragStart dragStart_;
};
