#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "KvCTransactionsGuiProtocol.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvSortButtonProtocol.h"
#include "KvStdHeaderObject.h"
#include "KvTimePeriodCtrlDelegateProtocol.h"

class KvCDBasisEntry;
class KvCDCategory;
class KvError;
class KvFunctionBarButton;
class KvTransactionListFunctionBar;
class QUrl;
class QWidget;
class KvCOpenDatabaseManager;
class KvMenu;
class KvSortButton;
class KvTransactionListGUIProtocol;

namespace kvp {
class ManagedObjectContext;
class Predicate;
}  // namespace kvp

// The model behind one transaction list: the accounts shown, the search text, the period, the
// sort mode and direction, and the header objects built from them (day balances, or group
// headers holding the matching entries). Change callbacks of the transactions manager only mark
// the header objects stale; the next read rebuilds them once, in full.
//
// The search text reaches the store only as a predicate argument, never as predicate text.
// Settings live in the standard user defaults and are read and written only while the manager
// belongs to an open database. Main thread only. The view controller and the manager are not
// owned; while registered, the model must be unregistered (setTransaction_manager(nullptr))
// before it goes away.
class KvTransactionListCtrl : public QObject,
                              public KvCTransactionsGuiProtocol,
                              public KvSortButtonProtocol,
                              public KvTimePeriodCtrlDelegateProtocol {
 public:
  // A day balance (the date order without filters) or a group header.
  using HeaderObject = std::variant<KvCDDayBalance*, std::shared_ptr<KvStdHeaderObject>>;
  // Draws a category's symbol at a size and scale (the category panes install theirs).
  using CategorySymbolDrawer = std::function<QImage(KvCDCategory*, int, int, double)>;

  static QString sortModeKey();                 // "sortModeTransactionList"
  static QString sortAscendingKey();            // "sortTransactionListAscending"
  static QString searchStringKey();             // "searchStringTransactionList"
  static QString reconcilingAvailabilityKey();  // "ReconcilingAvailabilityKey"
  // Posted by the preferences when reconciling is switched on or off.
  static QString reconcilingAvailabilityChangedNotification();  // "ReconcilingAvailabilityChanged"
  // What a list row shows: its image (0 category symbol, 1 transfer partner, 100 none), the
  // image size (1 big) and the upper text (1 the transfer partner); the preferences post
  // `cellDisplayChangedNotification` when one changes.
  static QString cellShownImageKey();               // "TransactionListCellShownImageKey"
  static QString cellImageSizeKey();                // "TransactionListCellImageSizeKey"
  static QString cellUpperTextKey();                // "TransactionListCellUpperTextKey"
  static QString cellDisplayChangedNotification();  // "TransactionListCellDisplayChanged"
  // Whether a row draws its colour flag as its background.
  static QString showColorFlagsAsBackgroundColorKey();  // "ShowColorFlagsAsBackgroundColor"

  explicit KvTransactionListCtrl(KvCTransactionsManager* manager);
  ~KvTransactionListCtrl() override;
  KvTransactionListCtrl(const KvTransactionListCtrl&) = delete;
  KvTransactionListCtrl& operator=(const KvTransactionListCtrl&) = delete;

  // ---- Wiring ----
  KvTransactionListGUIProtocol* transactionListGUICtrl() const { return guiCtrl_; }
  // A null controller unregisters the model from its manager.
  void setTransactionListGUICtrl(KvTransactionListGUIProtocol* controller);
  KvCTransactionsManager* transaction_manager() const { return manager_; }
  void setTransaction_manager(KvCTransactionsManager* manager);

  // ---- Accounts ----
  // Empties the accounts and header objects; none leaves both empty.
  void setAccounts(const std::optional<QList<KvCDAccount*>>& accounts);
  void addAccount(KvCDAccount* account);
  void removeAccount(KvCDAccount* account);
  const QList<KvCDAccount*>& representetAccounts() const { return accounts_; }
  std::optional<QList<KvCDAccount*>> accounts() const;
  qsizetype countOfAccounts() const { return accounts_.size(); }

  // ---- Filters ----
  // A null text when none is set.
  const QString& searchString() const { return searchString_; }
  void setSearchString(const QString& text);
  const QDateTime& searchStartDate() const { return startDate_; }
  void setSearchStartDate(const QDateTime& date);
  const QDateTime& searchEndDate() const { return endDate_; }
  void setSearchEndDate(const QDateTime& date);
  void timePeriodChangedToMinDateMaxDate(const QDateTime& minDate,
                                         const QDateTime& maxDate) override;
  void selectNearestEntryToToday() override;

  // ---- Results ----
  // Each rebuilds the header objects first when they are stale.
  const QList<HeaderObject>& headerObjects();
  qsizetype numOfHeaderObjects();
  // None beyond the end.
  std::optional<HeaderObject> headerObjectWithIndex(qsizetype index);
  // The entries passing the account, period and search conditions; none when the fetch failed
  // (logged). In object-ID order, followed by the transfer-account matches not among them.
  std::optional<QList<KvCDEntry*>> filteredEntries() const;
  bool useDayBalancesAsHeaderObjects() const;
  void updateInternalDataAndNotifyGUIs();
  bool needsHeaderObjectsUpdate() const { return needsUpdate_; }
  // How often the header objects were built (a measure of laziness).
  int rebuildCount() const { return rebuildCount_; }
  bool inChangeMode() const { return inChangeMode_; }

  // ---- Conditions (null: none) ----
  std::shared_ptr<const kvp::Predicate> searchStringPredicate() const;
  std::shared_ptr<const kvp::Predicate> searchAmountPredicate() const;
  std::shared_ptr<const kvp::Predicate> timePeriodPredicate() const;
  QList<KvCDEntry*> entriesMatchingTransferAccountSearchString() const;

  // ---- Sorting ----
  int sortMode() const { return sortMode_; }
  void setSortMode(int mode) { setSortModeAscending(mode, sortAscending_); }
  bool sortAscending() const { return sortAscending_; }
  void setSortAscending(bool ascending) { setSortModeAscending(sortMode_, ascending); }
  void setSortModeAscending(int mode, bool ascending);
  int nextSortMode();
  static QString sortModeTitle(int mode);  // empty outside 0…7
  KvSortButton* sortButton() const;
  void setSortButton(KvSortButton* button);
  void updateSortButtonStatus();
  // A new sort menu (the caller owns it).
  std::unique_ptr<KvMenu> menuForSortButton();
  // Only a sort-menu item counts as a choice; any other sender is ignored.
  void sortModeDidChangeWithMenuItem(QObject* sender);
  void sortButtonDidClickedShort(KvSortButton& button) override;
  void sortButtonDidClickedLong(KvSortButton& button) override;
  void sortButtonDidChangeSortSequence(KvSortButton& button) override;
  // The menu of the last long press and where it opened, in the sort button's coordinates.
  KvMenu* openSortMenu() const { return sortMenu_.get(); }
  QPointF openSortMenuLocation() const { return sortMenuLocation_; }

  void updateHeaderObjectsArray();
  // Rebuilds the header objects at once (their symbols are tinted in theme colours) and asks the
  // controller to redraw.
  void colorThemeDidChange();
  static QString sortHeaderNameForString(const QString& text);
  void setCategorySymbolDrawer(CategorySymbolDrawer drawer) { categoryDrawer_ = std::move(drawer); }

  // ---- KvCTransactionsGuiProtocol ----
  void entryAdded(KvCDEntry* entry) override;
  void entriesAdded(const QList<KvCDEntry*>& entries) override;
  void entriesDeleted(const QList<KvCDAccount*>& accounts) override;
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;
  void updateTransactionList() override;
  void updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>& dayBalances) override;
  void updateSortOfEntriesForDayBalancesInSet(const QSet<KvCDDayBalance*>& dayBalances) override;
  void transactionsManagerWillDeallocate(KvCTransactionsManager* manager) override;
  void splitAdded(KvCDSplitEntry* split) override;
  void splitsAdded(const QList<KvCDSplitEntry*>& splits) override;
  // Whether a change of `keyPath` (null: several attributes) matters for a sort mode.
  static bool isKeyPathRelevantForSortMode(const QString& keyPath, int mode);

  // ---- Commands ----
  // Questions and errors go to the presenter (the open database's presentError by default).
  using ErrorPresenter = std::function<void(const std::shared_ptr<KvError>&)>;
  // Opens a web address (the desktop's browser by default); false when it could not.
  using URLOpener = std::function<bool(const QUrl&)>;
  void setErrorPresenter(ErrorPresenter presenter) { errorPresenter_ = std::move(presenter); }
  void setURLOpener(URLOpener opener) { urlOpener_ = std::move(opener); }
  void presentError(const std::shared_ptr<KvError>& error) const;
  void addNewTransaction();
  void addNewSplit();
  void addSplitEntryToEntry() { addNewSplit(); }
  void deleteSelectedEntries();
  void deleteEntriesWithCheckForTransferPartnerQuestion(const QList<KvCDBasisEntry*>& objects);
  // Mode 0 unlinks transfer partners, 1 deletes them, 2 deletes them unless imported or a split.
  void deleteEntriesWithoutQuestionDeleteTransferPartner(const QList<KvCDBasisEntry*>& objects,
                                                         quint64 mode);
  void markEntryAsNew(KvCDEntry* entry);
  void markSelectedEntriesAsNew();
  void unmarkSelectedEntriesAsNew();
  void unmarkAsNewForEntry(KvCDEntry* entry);
  void unmarkAllEntriesAsNew();
  void duplicateEntryWithTodaysDate(KvCDEntry* entry);
  void duplicateSelectedEntriesWithTodaysDate();
  // A category sets it; none with tag -10 removes the category.
  void changeCategoryForEntries(KvCDCategory* category, qint64 tag);
  void activateSelectedEntries();
  void deactivateSelectedEntries();
  void logInfoOfSelectedEntries();
  void syncOnlineAccount();
  // The complete update of the one listed account: its login's PIN first when it needs one.
  void completeSyncOnlineAccount(QWidget* sender = nullptr);
  void startAccountSyncWithPINForAccount(const QString& pin, KvCDAccount* account);
  // The single listed account's homepage, or its bank's; none otherwise.
  std::optional<QString> hompageURL() const;
  // The address the homepage button opens: http or https only (scheme-less text gets "http://");
  // none for any other scheme.
  std::optional<QUrl> bankURL() const;
  void openBankURL();
  void mergeSelectedTransations();
  void mergeTransactions(const QList<KvCDBasisEntry*>& objects);
  void kavaroPrint();
  void kavaroPrintTransfer();
  bool isCSVExportAvailable() const { return !headerObjects_.isEmpty(); }
  // Exports the entries of the header objects as last built; false when nothing was written.
  bool exportCSVFileToURL(const QUrl& url);
  void exportCSVFile(QWidget* parent = nullptr);

  // ---- Function bar ----
  void updateFunctionBar();
  void updateOnlineSyncButton();
  // Schedules updateOnlineSyncButton after 0.1 s (an online import started or ended).
  void shouldUpdateOnlineSyncButton();
  std::unique_ptr<KvMenu> syncMenu();
  KvTransactionListFunctionBar* functionBar() const;
  KvFunctionBarButton* addTransactionButton() const { return addTransactionButton_; }
  KvFunctionBarButton* deleteTransactionButton() const { return deleteTransactionButton_; }
  KvFunctionBarButton* addSplitButton() const { return addSplitButton_; }
  KvFunctionBarButton* mergeButton() const { return mergeButton_; }
  KvFunctionBarButton* onlineSyncButton() const { return onlineSyncButton_; }
  KvFunctionBarButton* hbciButton() const { return hbciButton_; }
  KvFunctionBarButton* homepageButton() const { return homepageButton_; }
  KvFunctionBarButton* printTransactionButton() const { return printTransactionButton_; }
  KvFunctionBarButton* printButton() const { return printButton_; }
  KvFunctionBarButton* toggleReconcileButton() const { return toggleReconcileButton_; }
  static QImage homepageImage();

 private:
  KvCOpenDatabaseManager* openDatabaseManager() const;
  kvp::ManagedObjectContext* context() const;
  bool isListed(const KvCDAccount* account) const;
  static bool reconcilingAvailable();

  // Grouping.
  void addDayBalancesAsHeaderObjects();
  void addEntriesArrayToHeaderObjectsStructuredByDate(QList<KvCDEntry*> entries);
  static void sortEntriesOrderedSetFromOneDayBalance(QList<KvCDEntry*>& entries);
  void addEntriesToSeperatedAccountHeaderFromOrderedSet(
      const QList<KvCDEntry*>& entries, const QString& title,
      const KvStdHeaderObject::ImageObject& symbol);
  void groupByFlag(const QList<KvCDEntry*>& entries);
  void groupByCategory(const QList<KvCDEntry*>& entries);
  void groupByKey(const QList<KvCDEntry*>& entries, const QString& keyPath, const char* title);
  void groupByContact(const QList<KvCDEntry*>& entries);
  void groupByTitle(const QList<KvCDEntry*>& entries);
  void groupByReconcileState(const QList<KvCDEntry*>& entries);
  QImage categorySymbol(KvCDCategory* category) const;
  void buildFunctionBar();
  void retintFunctionBar();
  QList<KvCDBasisEntry*> selection() const;

  KvTransactionListGUIProtocol* guiCtrl_ = nullptr;  // not owned
  KvCTransactionsManager* manager_ = nullptr;        // not owned
  QList<KvCDAccount*> accounts_;
  QList<HeaderObject> headerObjects_;
  bool needsUpdate_ = false;
  int rebuildCount_ = 0;
  QString searchString_;
  QDateTime startDate_;
  QDateTime endDate_;
  int sortMode_ = 0;
  bool sortAscending_ = false;
  bool inChangeMode_ = false;
  QPointer<KvSortButton> sortButton_;
  std::unique_ptr<KvMenu> sortMenu_;
  QPointF sortMenuLocation_;
  CategorySymbolDrawer categoryDrawer_;
  ErrorPresenter errorPresenter_;
  URLOpener urlOpener_;
  QPointer<KvTransactionListFunctionBar> functionBar_;
  QPointer<KvFunctionBarButton> addTransactionButton_, deleteTransactionButton_, addSplitButton_,
      mergeButton_, onlineSyncButton_, hbciButton_, homepageButton_, printTransactionButton_,
      printButton_, toggleReconcileButton_;
};
