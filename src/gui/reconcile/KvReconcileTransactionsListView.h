#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>

#include <set>

#include "KvOsxTableViewDelegateProtocol.h"
#include "KvSortButtonProtocol.h"
#include "KvTransactionSearchBarProtocol.h"
#include "KvView.h"

class KvCDAccount;
class KvCDBasisEntry;
class KvCDEntry;
class KvCDReconcile;
class KvImageView;
class KvReconcileFilterBarView;
class KvReconcileGuiCtrl;
class KvTableView;
class KvTransactionSearchBar;
class QVariantAnimation;

// The entries of the account dated inside the selected reconcile period, newest day first by
// default, under a bar with the period, a date-sort button and a search button; behind the
// transparent table a faint symbol and tint tell whether the period is reconciled. Selected
// entries go to the controller. Main thread only; controller, account, period and entries are
// not owned.
class KvReconcileTransactionsListView : public KvView,
                                        public KvTableViewDataSource,
                                        public KvSortButtonProtocol,
                                        public KvTransactionSearchBarProtocol {
 public:
  explicit KvReconcileTransactionsListView(const QRectF& frame = QRectF(),
                                           QWidget* parent = nullptr);
  ~KvReconcileTransactionsListView() override;

  KvReconcileGuiCtrl* guiCtrl() const { return guiCtrl_; }
  void setGuiCtrl(KvReconcileGuiCtrl* ctrl) { guiCtrl_ = ctrl; }
  KvCDAccount* currentAccount() const { return currentAccount_; }
  void setCurrentAccount(KvCDAccount* account) { currentAccount_ = account; }
  KvCDReconcile* currentReconcile() const { return currentSelectedReconcile_; }
  void setCurrentReconcile(KvCDReconcile* reconcile);
  void updateGuiWithRemovingSelection(bool removeSelection);
  void updateGui() { updateGuiWithRemovingSelection(false); }
  // Redraws the rows that show any of the entries.
  void updateGuiForTransactions(const QList<KvCDBasisEntry*>& entries);
  // Tint and symbol for the period's state.
  void reconcileDidChange(KvCDReconcile* reconcile);

  KvReconcileFilterBarView* headerBar() const;
  KvTableView* transactionTableView() const;
  KvTransactionSearchBar* searchBar() const;
  KvImageView* reconcileStateImageView() const;
  // The rows: the period's entries passing the search.
  const QList<KvCDEntry*>& transactionsToShow() const { return transactionsToShow_; }
  const QList<KvCDEntry*>& originalTransactions() const { return originalTransactions_; }
  const QString& currentSearchString() const { return currentSearchString_; }
  bool showsSearchBar() const { return showsSearchBar_; }
  // The SVG of the symbol behind the table ("" for none) and the tint colour (none: clear).
  const QString& stateSymbolName() const { return stateSymbolName_; }
  const std::optional<KvColor>& tintColor() const { return tintColor_; }
  int filterCount() const { return filterCount_; }

  bool sortAscending() const { return sortAscending_; }
  void setSortAscending(bool ascending);
  void setSearchString(const QString& text);
  void filterTransactionsForSearchString(const QString& text);
  void searchButtonAction();
  // Selects rows as a click would (header rows of other kinds do not exist here).
  void selectRows(const std::set<int>& rows);
  std::optional<double> neededHeight() const override { return 324; }
  void layoutSubviews() override;

  // ---- KvSortButtonProtocol / KvTransactionSearchBarProtocol
  void sortButtonDidClickedShort(KvSortButton& button) override;
  void searchStringDidChange(const QString& searchString) override;

  // ---- KvTableViewDataSource
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;
  QWidget* rowViewForRow(KvTableView& table, int row) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QList<KvCDEntry*> transactionsFromCurrentAccountForCurrentReconcile() const;
  void tableViewSelectionDidChange();
  void animateSearchBar(bool show);
  void layoutTableAndSymbol(double tableTop);

  KvReconcileGuiCtrl* guiCtrl_ = nullptr;
  KvCDAccount* currentAccount_ = nullptr;
  KvCDReconcile* currentSelectedReconcile_ = nullptr;
  QList<KvCDEntry*> originalTransactions_;
  QList<KvCDEntry*> transactionsToShow_;
  std::set<int> selectedRows_;
  QString currentSearchString_;
  bool sortAscending_ = false;
  bool showsSearchBar_ = false;
  QString stateSymbolName_;
  std::optional<KvColor> tintColor_;
  int filterCount_ = 0;
  quint64 colorsObserver_ = 0;
  QPointer<KvTableView> transactionTableView_;
  QPointer<KvImageView> reconcileStateImageView_;
  QPointer<KvReconcileFilterBarView> transactionFilterBarView_;
  QPointer<KvTransactionSearchBar> searchBar_;
  QPointer<QVariantAnimation> searchAnimation_;
};
