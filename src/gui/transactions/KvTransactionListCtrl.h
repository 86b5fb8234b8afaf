#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "KvCTransactionsGuiProtocol.h"
#include "KvSortButtonProtocol.h"
#include "KvStdHeaderObject.h"
#include "KvTimePeriodCtrlDelegateProtocol.h"

class KvCDCategory;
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

 private:
  KvCOpenDatabaseManager* openDatabaseManager() const;
  kvp::ManagedObjectContext* context() const;
  bool isListed(const KvCDAccount* account) const;
  void updateFunctionBar() {}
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
};
