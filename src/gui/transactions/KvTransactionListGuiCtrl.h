#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <variant>

#include "KvDragDropFileView.h"
#include "KvDragDropFileViewDelegate.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvOsxTableView.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvSearchField.h"
#include "KvTableView.h"
#include "KvTitleLabel.h"
#include "KvTransactionFilterBarView.h"
#include "KvTransactionListContentBar.h"
#include "KvTransactionListFunctionBar.h"
#include "KvTransactionListGUIProtocol.h"
#include "KvTransactionListOnlineServices.h"
#include "KvTransactionSearchBar.h"
#include "KvTransactionSearchBarProtocol.h"
#include "KvViewDelegateProtocol.h"

class KvCDBasisEntry;
class KvCDDayBalance;
class KvCMediaObjectDraggingObject;
class KvCMediaObjectsManager;
class KvCOpenDatabaseManager;
class KvCTransactionsManager;
class KvLabel;
class KvMenu;
class KvMenuItem;
class KvReconcileGuiCtrlInterface;
class KvSplitRemainderDummyObject;
class KvStdHeaderObject;
class KvTransactionListHeaderDecorView;
class KvTransactionListCtrl;
class QMenu;
class QMimeData;

// The view controller of the transaction list: owns the list model, the filter bar, the search
// bar, the table with its row array (group headers, entries, the splits of expanded entries and
// their remainder rows), the function bar and the inspector beside the list. The finances
// section creates one per database window and hands it the selected accounts. Remembered
// selections are kept in the open database's cache dictionary as object URIs, so a deleted or
// undone entry is skipped when they are read back. Main thread only; the manager is not owned
// and must outlive the controller.
class KvTransactionListGuiCtrl : public QObject,
                                 public KvTransactionListGUIProtocol,
                                 public KvTableViewDataSource,
                                 public KvOsxTableViewDelegateProtocol,
                                 public KvTransactionSearchBarProtocol,
                                 public KvDragDropFileViewDelegate,
                                 public KvViewDelegateProtocol {
 public:
  // The inspector's width beside the list, and the narrowest list it keeps that width beside:
  // room for a row's date, some of its title and its amount.
  static constexpr double kInspectorWidth = 332;
  static constexpr double kListMinimumWidth = 267;
  using RowObject = std::variant<KvCDDayBalance*, std::shared_ptr<KvStdHeaderObject>, KvCDEntry*,
                                 KvCDSplitEntry*, std::shared_ptr<KvSplitRemainderDummyObject>>;
  // Opens an entry in the database window (the open database's showEntryInGui by default).
  using ShowEntryHandler = std::function<void(KvCDBasisEntry*)>;

  explicit KvTransactionListGuiCtrl(KvCTransactionsManager* manager);
  ~KvTransactionListGuiCtrl() override;
  KvTransactionListGuiCtrl(const KvTransactionListGuiCtrl&) = delete;
  KvTransactionListGuiCtrl& operator=(const KvTransactionListGuiCtrl&) = delete;

  // ---- Views ----
  void loadGuiElements();
  void unloadGuiElements();
  // Builds the views when needed and puts the list into the container at its bounds.
  void addAsSubViewToContainerView(QWidget* container);
  void removeFromSuperView();
  KvView* contentHeaderBarView();
  KvDragDropFileView* listView() const { return listView_; }
  KvTableView* tableView() const { return table_; }
  // The list view's size changed: the list and the inspector share its width anew.
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;
  KvTransactionFilterBarView* filterBar() const { return filterBar_; }
  KvTransactionSearchBar* searchBar() const { return searchBar_; }
  KvEntryInspectorGuiCtrl* inspector() const { return inspector_; }
  KvView* inspectorContainer() const { return inspectorContainer_; }
  KvView* noSelectionInspector() const { return noSelectionInspector_; }
  KvTitleLabel* noEntriesLabel() const { return noEntriesLabel_; }
  KvTransactionListContentBar* contentHeaderBar() const { return contentHeaderBar_; }
  KvTransactionListCtrl* transactionListCtrl() const { return model_.get(); }
  KvCTransactionsManager* transactionsManager() const { return manager_; }
  bool isMultiColumnMode() const { return multiColumn_; }
  void setShowEntryHandler(ShowEntryHandler handler) { showEntry_ = std::move(handler); }
  // Told after the list enters or leaves reconciling mode, whose header bar replaces the list's:
  // the window showing contentHeaderBarView() asks for it again.
  void setReconcilingModeChangedHandler(std::function<void()> handler) {
    reconcilingModeChanged_ = std::move(handler);
  }

  // ---- Accounts ----
  void setAccounts(const QList<KvCDAccount*>& accounts);
  QList<KvCDAccount*> accounts() const;
  void addAccount(KvCDAccount* account);
  void removeAccount(KvCDAccount* account);
  void updateContentHeaderBar();
  bool accountSupportsTransfer(KvCDAccount* account) const;
  bool accountSupportsShowStockOrders(KvCDAccount* account) const;
  // The payment order for the account (or the entry's account), filled from the entry.
  void hbciActionTransferal(KvCDAccount* account, KvCDEntry* entry);
  // The header bar's button: the first shown account that offers a transfer.
  void hbciActionTransferalFromHeaderBar();
  void showHbciAccountOrdersStock();
  KvTransactionListAdministrationJob* administrationJob() const { return adminJob_.get(); }

  // ---- Commands ----
  void searchButtonAction();
  bool isSearchBarShown() const { return showSearchBar_; }
  bool isInReconcilingMode() const { return reconcilingMode_; }
  KvReconcileGuiCtrlInterface* reconcileGuiCtrl() const { return reconcile_.get(); }
  void closeReconciling();
  void searchStringDidChange(const QString& text) override;
  bool isCSVExportAvailable() const;
  void printAction();
  void toggleListMode(int selectedSegment);
  bool cellsDrawInspectorBorder() const { return cellsDrawInspectorBorder_; }
  void setCellsDrawInspectorBorder(bool on);

  // ---- Rows ----
  const QList<RowObject>& tableViewContents() const { return rows_; }
  void recalculateTableViewContents();
  std::optional<RowObject> objectAtIndex(int row) const;
  int indexOfObject(const KvCDBasisEntry* object) const;
  std::set<int> indexSetForEntries(const QList<KvCDBasisEntry*>& objects) const;
  bool isSplitsShownForEntry(KvCDEntry* entry) const { return openEntries_.contains(entry); }
  void showSplitsForEntry(KvCDEntry* entry, bool animated = true);
  static bool isGroupRow(const RowObject& object);
  static bool isSelectableRow(const RowObject& object);

  // ---- Selection ----
  void osx_selectRowsInIndexSet(const std::set<int>& rows);
  void osx_scrollToRowsInIndexSet(const std::set<int>& rows);
  void showEntriesFromArray(const QList<KvCDBasisEntry*>& objects, bool adapt, bool select);
  void selectEntriesFromArrayAdaptSearchSettingsIfNeeded(const QList<KvCDBasisEntry*>& objects,
                                                         bool adapt);
  KvCDEntry* transactionNearestToDate(const QDateTime& date) const;
  void tableViewSelectionDidChange();
  void updateInspector();
  void showNoSelectionInspector();
  void disableUnmarkNewEntries() { unmarkBySelection_ = false; }
  void enableUnmarkNewEntries() { unmarkBySelection_ = true; }

  // ---- Menus ----
  static std::unique_ptr<KvMenu> flagsMenuWithTargetAndAction(const QObject* target,
                                                              std::function<void(int tag)> action);
  void changeColorFlag(int tag);
  void duplicateSelectedEntries();

  // ---- KvTransactionListGUIProtocol ----
  KvTransactionListFunctionBar* functionBar() override { return functionBar_; }
  QList<KvCDBasisEntry*> selectedEntries() const override { return selected_; }
  QList<KvCDBasisEntry*> selectedEntriesForEvent(QMouseEvent* event) override;
  QList<KvCDBasisEntry*> allShownEntries() const override;
  void entryAdded(KvCDEntry* entry) override;
  void selectSplitInGui(KvCDSplitEntry* split) override;
  void selectEntriesFromArray(const QList<KvCDBasisEntry*>& objects) override {
    selectEntriesFromArrayAdaptSearchSettingsIfNeeded(objects, true);
  }
  // Rebuilds the rows, unless a cell of the list is being edited: then the rows wait for the
  // end of the edit, so that a save, a timer or a synchronisation never moves or re-binds the
  // row under the open editor.
  void updateTransactionListVisualization() override;
  // Whether a field in a cell of the list is being edited, or holds text it refused at the end of
  // its edit: the user is still at it, and rebuilt rows would put another object under it.
  bool isCellBeingEdited() const;
  // The entry the user works on stays in view: where its new date lies outside the period shown,
  // the period moves to the one of its kind that holds the date, as it does for an entry shown
  // from elsewhere; the rebuilt list selects the entry there.
  void listedEntriesGotNewDates(const QList<KvCDBasisEntry*>& entries) override;
  // Fits the columns to the amounts now, or once the edit of a cell has ended.
  void shownAmountsChanged() override;
  void splitAdded(KvCDSplitEntry* split) override;
  void splitsAdded(const QList<KvCDSplitEntry*>& splits) override;
  std::unique_ptr<KvMenu> hbciMethodsMenuForAccount(KvCDAccount* account) override;
  void displayHBCIMethodsMenuForAccount(QWidget* view, KvCDAccount* account) override;
  void toggleReconcileAction() override;
  void selectNearestEntryToToday() override;

  // ---- Drag and drop ----
  // The own drag type: one entry or split with its account, as object URIs.
  static const QString&
  transactionDraggingType();                  // "application/x-kavaro-TransactionDraggingObject"
  static const QString& mediaDraggingType();  // "application/x-kavaro-MediaDraggingObject"
  // Writes the dragged row (exactly one entry or split); false for any other rows.
  bool writeRowsWithIndexesToPasteboard(const std::set<int>& rows, QMimeData& data);
  QImage imageForDraggingRow(KvTableView& table, int row) override;
  // The import-queue items of dropped statement files ({"FileUrl", "AccountID"}); none unless
  // exactly one account is shown. The last drop's items are kept for a look.
  QVariantList importQueueItemsForObjects(const QVariantList& objects);
  const QVariantList& lastDropItems() const { return lastDropItems_; }
  // Attachments: a local file larger than this many megabytes asks before it is added.
  static constexpr quint64 kAttachmentSizeLimitMB = 5;
  // The entry or split under the pointer (list view coordinates), else the single selected one.
  KvCDBasisEntry* dropTargetAtPosition(const QPointF& position) const;
  // Several files for one target: a question first when any local one is over the limit.
  void checkSizeOfObjectsForAddingToEntry(const QVariantList& objects, KvCDBasisEntry* target);
  void proceedWithAddingOfFilesToEntry(const QVariantList& objects, KvCDBasisEntry* target);
  bool isAllowedFileExtensionForPasteWithPath(const QString& path) override;
  void viewPasteDidEndWithFilePath(KvDragDropFileView& view, const QString& path) override;
  QVariantList allowedObjectsForDraggingInArrayWithDraggingType(const QVariantList& objects,
                                                                const QString& type) override;
  QRectF rectForAllowedDragAndDropInViewForObjectsAtPositionWithDraggingType(
      KvDragDropFileView& view, const QVariantList& objects, const QPointF& position,
      const QString& type) override;
  void viewDraggingDidEndWithObjectsAtPositionWithDraggingType(KvDragDropFileView& view,
                                                               const QVariantList& objects,
                                                               const QPointF& position,
                                                               const QString& type) override;

  // ---- Table ----
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;
  QWidget* rowViewForRow(KvTableView& table, int row) override;
  QWidget* viewForTableColumnRow(KvTableView& table, KvTableColumn& column, int row) override;
  void deleteSelectedRows(KvTableView& table) override;

  // ---- Columns of the multi-column mode ----
  void addStandardTransactionListColumns();
  // Widens the date and amount columns to what their widest text needs in the user's locale.
  void fitColumnsToTheirTexts();
  void reloadTransactionTableViewColumns() override;
  void updateTableViewSortDescriptors() override;
  // The order default (written with the default order when absent).
  QStringList currentColumnIds() const;
  // The saved width of a column; 0 when none is saved.
  static double savedWidthForTableColumnWithIdentifier(const QString& identifier);
  std::unique_ptr<KvMenu> transactionColumnsMenu();
  void addColumnMenuItemWithNameImageIdentifierToMenuCurrentColumns(const QString& title,
                                                                    const QImage& image,
                                                                    const QString& identifier,
                                                                    KvMenu* menu,
                                                                    const QStringList& current);
  void changeVisibleColumns(KvMenuItem* sender);
  // The columns' display order after a header was dragged; the table is reloaded.
  void tableViewDidDragTableColumn();
  // Moves a column to another place (a header dragged onto another one).
  void moveTableColumn(int from, int to);
  void tableViewColumnDidResize(const QString& identifier);
  void tableViewSortDescriptorsDidChange(const QString& key, bool ascending);
  void headerClickedAtColumn(int column);
  KvTransactionListHeaderDecorView* headerDecorView() const;
  std::unique_ptr<QMenu> contextMenuForTableView(KvTableView& table, QMouseEvent* event) override;

  // ---- Keys in the cells of the multi-column mode ----
  // Tab and Shift+Tab from a cell end its edit, then go to the next or previous control of the
  // same entry's row (around the row's end), found by the entry after what the edit stored has
  // rebuilt the rows; the row is brought into sight and selected. A question the edit raised
  // keeps the keys. False outside the multi-column mode and for a control in no row.
  bool tableViewMoveKeysFromControl(KvTableView& table, QWidget& control, int column, int row,
                                    bool next) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KvCOpenDatabaseManager* openDatabaseManager() const;
  KvCMediaObjectsManager* mediaObjectsManager() const;
  // A dragged attachment names a plain file of this database's media folder and an entry of
  // this store; anything else from a drag is refused.
  bool isAcceptableDraggedAttachment(const KvCMediaObjectDraggingObject& object) const;
  int rowAtListViewPosition(const QPointF& position) const;
  QRectF loadCorrectTableViewMode();
  void updateNoEntriesFoundLabel();
  // Places the bars, the table and the inspector across the list view's width.
  void layoutListAndInspector();
  void layoutSearchBar();
  void syncSelectionFromTable();
  void rememberSelection();
  QList<KvCDBasisEntry*> rememberedObjects(const QVariant& stored) const;
  QVariant storableObjects(const QList<KvCDBasisEntry*>& objects) const;
  int insertSplitsOf(KvCDEntry* entry, int entryRow);

  // Where the keys stand in a row, by what outlives a rebuild of the rows: the row's object, the
  // column and the rank among the key controls of that column's cell.
  struct KeyPlace {
    RowObject object;
    QString column;
    int rank = 0;
  };
  // The control of the list's window that has the keys or gets them back when the window
  // comes forward again, or null.
  QWidget* keysHolder() const;
  // The place of the control that is or holds `control`; none outside the rows' cells.
  std::optional<KeyPlace> keyPlaceOfControl(const QWidget* control) const;
  // The row that shows the place's object now (a split remainder by its entry), or -1.
  int rowOfKeyPlace(const KeyPlace& place) const;
  // Gives the keys to the control `step` places from `place` in its object's row (0: the place
  // itself), around the row's end, with the row in sight and selected. False when the object
  // shows in no row or its row has no control.
  bool giveKeysToPlace(const KeyPlace& place, int step);
  // After a rebuild of the table: keys that stood in a row go back to the same place of the same
  // object, or to the table when the object went.
  void keepKeysAt(const std::optional<KeyPlace>& place);

  KvCTransactionsManager* manager_ = nullptr;  // not owned
  std::unique_ptr<KvTransactionListCtrl> model_;
  QPointer<KvDragDropFileView> listView_;  // deleted by the controller
  QPointer<KvView> inspectorContainer_;
  QPointer<KvEntryInspectorGuiCtrl> inspector_;
  QPointer<KvView> noSelectionInspector_;
  QPointer<KvTransactionFilterBarView> filterBar_;
  QPointer<KvTransactionSearchBar> searchBar_;
  QPointer<KvTableView> table_;
  QPointer<KvTransactionListHeaderDecorView> headerDecor_;  // over the multi-column header
  QPointer<KvTransactionListFunctionBar> functionBar_;
  QPointer<KvView> separatorLine_;
  QPointer<KvTitleLabel> noEntriesLabel_;
  QPointer<KvTransactionListContentBar> contentHeaderBar_;  // deleted by the controller
  QList<RowObject> rows_;
  QSet<KvCDEntry*> openEntries_;
  QList<KvCDBasisEntry*> selected_;
  std::set<int> lastTableSelection_;
  bool multiColumn_ = false;
  bool showSearchBar_ = false;
  bool cellsDrawInspectorBorder_ = false;
  bool unmarkBySelection_ = true;
  bool reconcilingMode_ = false;
  bool inSelectionSync_ = false;
  bool rowsWaitForEditEnd_ = false;
  bool columnsWaitForEditEnd_ = false;
  ShowEntryHandler showEntry_;
  std::function<void()> reconcilingModeChanged_;
  QVariantList lastDropItems_;
  std::unique_ptr<KvReconcileGuiCtrlInterface> reconcile_;
  std::unique_ptr<KvTransactionListAdministrationJob> adminJob_;
};
