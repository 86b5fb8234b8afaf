#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <optional>

#include "Decimal.h"
#include "KvCReconcileGuiCtrlProtocol.h"
#include "KvCTransactionsGuiProtocol.h"
#include "KvReconcileFigures.h"
#include "KvReconcileGuiCtrlInterface.h"
#include "KvTimeGuiCtrlDelegateProtocol.h"
#include "KvView.h"
#include "KvViewDelegateProtocol.h"

class KvButton;
class KvCDBasisEntry;
class KvCDDayBalance;
class KvCDReconcile;
class KvCReconcileManager;
class KvCTransactionsManager;
class KvColorableBar;
class KvLabel;
class KvMenuItem;
class KvPopUpButton;
class KvReconcileBalanceInfoView;
class KvReconcileBalanceSettingsView;
class KvReconcileContentHeaderBarView;
class KvReconcileObjectsListView;
class KvReconcileTransactionsListView;
class KvScrollView;
class KvTimeGuiCtrl;

// The reconciliation of one account with the bank's statements, one period at a time: the
// periods list, the entries of the selected period, the balance editors, the state pop-up of
// the selected entries, the time control of the period and the figures strip. It keeps the
// figures of every period of the account and makes every change through the reconcile manager
// and the transactions manager, redrawing when they call back. Figures are read from the
// account's day balances, read afresh whenever the transactions manager reports a change of the
// account. Main thread only; managers, account, periods and entries are not owned.
class KvReconcileGuiCtrl : public QObject,
                           public KvReconcileGuiCtrlInterface,
                           public KvCReconcileGuiCtrlProtocol,
                           public KvCTransactionsGuiProtocol,
                           public KvViewDelegateProtocol,
                           public KvTimeGuiCtrlDelegateProtocol {
 public:
  static constexpr double kRightColumnWidth = 250;
  // The least size the entries keep beside the right column above their figures; a pane that
  // leaves them less stacks the column below the entries and their figures, and the whole
  // scrolls.
  static constexpr double kMinimumListWidth = 180;
  static constexpr double kMinimumListHeight = 140;
  // The periods list shows its title, a few periods and its buttons at least this high.
  static constexpr double kMinimumPeriodsListHeight = 170;
  // The state menu's tags beside the entry states 0, 1 and 2.
  static constexpr qint64 kMultipleValuesTag = -1000;
  static constexpr qint64 kChooseEntryTag = -1001;

  // Registers with `manager` (may be null: nothing is stored then) and builds the views.
  explicit KvReconcileGuiCtrl(KvCReconcileManager* manager);
  ~KvReconcileGuiCtrl() override;

  // ---- KvReconcileGuiCtrlInterface
  KvCDAccount* currentAccount() const override { return currentAccount_; }
  void setCurrentAccount(KvCDAccount* account) override;
  KvView* contentView() override { return contentView_; }
  // Made on first request; each request lets the close button glow once.
  KvView* headerBar() override;
  KvButton* closeButton() override;
  void removeFromReconcileManager() override;

  KvCReconcileManager* reconcileManager() const { return reconcileManager_; }
  void unloadGuiElements();

  // ---- Periods
  KvCDReconcile* currentReconcile() const { return currentSelectedReconcile_; }
  void setCurrentReconcile(KvCDReconcile* reconcile);
  // The periods of the account, newest start first.
  const QList<KvCDReconcile*>& reconcilesForAccount() const { return reconcilesForAccount_; }
  // The figures of a listed period; none for another period or null.
  std::optional<KvReconcileFigures> figuresForReconcile(const KvCDReconcile* reconcile) const;
  // The period's "ReconcileState"; none when the period is null or not listed.
  std::optional<qint64> reconcileStateForReconcileObject(const KvCDReconcile* reconcile) const;
  void addNewReconcileForCurrenAccount();
  void addNewReconcileToCurrentAccountFollowingReconcile(KvCDReconcile* reconcile);
  void removeReconcile(KvCDReconcile* reconcile);
  // A new opening (closing) balance from the editors; none counts as zero, the stored value
  // again changes nothing.
  void changedStartBalanceForReconcile(const std::optional<kvp::Decimal>& amount,
                                       KvCDReconcile* reconcile);
  void changedEndBalanceForReconcile(const std::optional<kvp::Decimal>& amount,
                                     KvCDReconcile* reconcile);

  // ---- Entries
  void setCurrentSelectedTransactions(const QList<KvCDBasisEntry*>& entries);
  const QList<KvCDBasisEntry*>& currentSelectedTransactions() const {
    return currentSelectedTransactions_;
  }
  bool differentValues() const { return differentValues_; }
  // The action of the state menu's items: their tag is the new state of the selected entries.
  void reconcileStateChanged(const KvMenuItem* sender);

  // The figures of a period from day balances sorted by date (old to new); without a period
  // none. A missing opening or closing balance counts as zero.
  static std::optional<KvReconcileFigures> calculateInformationForReconcile(
      const QList<KvCDDayBalance*>& sortedDayBalances, const KvCDReconcile* reconcile);

  // ---- Views
  KvReconcileObjectsListView* reconcileObjectsView() const;
  KvReconcileTransactionsListView* transactionListView() const;
  KvReconcileBalanceSettingsView* balanceSettingsView() const;
  KvReconcileBalanceInfoView* balanceInfoView() const;
  KvPopUpButton* reconcileStatePopUpButton() const;
  KvTimeGuiCtrl* timeControl() const;
  KvView* inspectorContentView() const;
  KvView* contentHeaderBar() const;
  KvReconcileContentHeaderBarView* reconcileHeaderBar() const;

  // ---- KvCReconcileGuiCtrlProtocol
  void updateReconcilesForAccount(KvCDAccount* account) override;
  void updateReconcileForKeyPath(KvCDReconcile* reconcile, const QString& keyPath) override;
  void reconcileManagerWillDeallocate(KvCReconcileManager* manager) override;

  // ---- KvCTransactionsGuiProtocol: a change of the account's entries renews the figures
  void entryAdded(KvCDEntry* entry) override;
  void entriesAdded(const QList<KvCDEntry*>& entries) override;
  void entriesDeleted(const QList<KvCDAccount*>& accounts) override;
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;
  void updateTransactionList() override;
  void updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>& dayBalances) override;
  void updateSortOfEntriesForDayBalancesInSet(const QSet<KvCDDayBalance*>& dayBalances) override;
  void transactionsManagerWillDeallocate(KvCTransactionsManager* manager) override;

  // ---- KvTimeGuiCtrlDelegateProtocol
  qint64 timePeriodModus() const override;
  QDateTime currentStartDate() const override;
  QDateTime currentEndDate() const override;
  bool supportForAutoTimePeriodUpdates() const override { return false; }
  bool isAutoTimePeriodUpdateActive() const override { return false; }
  void setTimePeriodModusStartDateEndDate(qint64 mode, const QDateTime& start,
                                          const QDateTime& end) override;
  void setAutoTimePeriodUpdateActive(bool) override {}
  void neededSizeForTimeControlChanged(KvTimeGuiCtrl&) override {}

  // ---- KvViewDelegateProtocol
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;

 private:
  void loadGuiElements();
  void layoutContentView();
  // Shows the figures strip's values, laying the pane out again when the strip's height changes.
  void showFigures(const std::optional<KvReconcileFigures>& figures);
  // The height the right column's parts need at `w` points wide.
  double inspectorNeededHeightForWidth(double w) const;
  void layoutInspectorContentView();
  // Drops a deleted or context-less account, periods and entries; true when any was dropped.
  bool dropGoneObjects();
  const QList<KvCDDayBalance*>& dayBalancesForCurrentAccount();
  void updateAllReconciles(const QList<KvCDReconcile*>& reconciles);
  // Recomputes the period and every listed period overlapping it, and tells the views.
  void updateBalanceInfoForReconcile(KvCDReconcile* reconcile);
  // Recomputes the figures of a period and of the periods sharing days with it (the balance
  // view follows); answers the periods recomputed.
  QList<KvCDReconcile*> recomputeReconcileAndOverlapping(KvCDReconcile* reconcile);
  // After a change of the account's entries: every period again from fresh day balances.
  void entriesOfAccountChanged();
  // The pop-up for the selected entries; `commonState` when the caller knows they all have it.
  void updateReconcileStatesPopUpButton(std::optional<qint64> commonState = std::nullopt);
  bool concernsCurrentAccount(const KvCDBasisEntry* entry) const;

  KvCReconcileManager* reconcileManager_ = nullptr;
  KvCTransactionsManager* transactionsManager_ = nullptr;
  KvCDAccount* currentAccount_ = nullptr;
  KvCDReconcile* currentSelectedReconcile_ = nullptr;
  QList<KvCDReconcile*> reconcilesForAccount_;
  QList<KvReconcileFigures> informationForReconciles_;  // parallel to reconcilesForAccount_
  QList<KvCDDayBalance*> dayBalancesForAccount_;        // sorted by date
  bool needsEntriesUpdate_ = true;
  QList<KvCDBasisEntry*> currentSelectedTransactions_;
  bool differentValues_ = false;
  bool markingEntries_ = false;  // our own state change: its callbacks are answered afterwards

  QPointer<KvView> contentView_;
  QPointer<KvColorableBar> lowerContainerView_;
  QPointer<KvColorableBar> rightContainerView_;
  // The right column scrolls: on a low window its periods list and their buttons lie below the
  // window's edge otherwise.
  QPointer<KvScrollView> inspectorScrollView_;
  // On a narrow pane: the scroll view the entries, their figures and the column stack in.
  QPointer<KvScrollView> stackScrollView_;
  QPointer<KvView> stackDocumentView_;
  QPointer<KvView> inspectorContentView_;
  QPointer<KvReconcileBalanceInfoView> balanceInfoView_;
  QPointer<KvReconcileBalanceSettingsView> balanceSettingsView_;
  QPointer<KvReconcileObjectsListView> reconcileObjectsView_;
  QPointer<KvReconcileTransactionsListView> transactionListView_;
  QPointer<KvLabel> reconcileStateLabel_;
  QPointer<KvLabel> reconcileBalanceSettingsLabel_;
  QPointer<KvPopUpButton> reconcileStatePopUpButton_;
  QPointer<KvTimeGuiCtrl> timeControl_;
  QPointer<KvReconcileContentHeaderBarView> headerBar_;
};
