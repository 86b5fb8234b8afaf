#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

#include "KvCNeedsUpdateManagerProtocol.h"
#include "KvCTransactionsGuiProtocol.h"
#include "KvProgressSpinner.h"
#include "KvSectionGuiControllerProtocol.h"
#include "KvViewDelegateProtocol.h"

class KvOpenDatabaseGuiCtrl;
class KvOverviewChartInterface;
class KvOverviewTransactionListInterface;
class KvProgressSpinner;
class KvView;

// The overview section: one white page with the account balances of the last 90 days, the top
// expense categories and the newest entries. It follows the database through the transactions
// manager's callbacks, which only queue it with the deferred-update manager: however many
// arrive in one turn of the event loop, the page refreshes once on the next. It has no content
// pane. Main thread only.
class KvOverviewSectionGuiCtrl : public QObject,
                                 public KvSectionGuiControllerProtocol,
                                 public KvViewDelegateProtocol,
                                 public KvCTransactionsGuiProtocol,
                                 public KvCNeedsUpdateManagerProtocol {
 public:
  explicit KvOverviewSectionGuiCtrl(KvOpenDatabaseGuiCtrl* openDBGuiCtrl);
  ~KvOverviewSectionGuiCtrl() override;

  KvOpenDatabaseGuiCtrl* openDBGuiCtrl() const { return openDBGuiCtrl_; }
  KvCOpenDatabaseManager* openDatabaseManager() const { return manager_; }
  KvCTransactionsManager* transactionsManager() const { return transactionsManager_; }
  // Leaves the old manager's GUI controllers and joins the new one's (null: none).
  void setTransactionsManager(KvCTransactionsManager* manager);

  // ---- Section contract.
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override;
  void loadOrganizerGuiElements() override;
  void unloadOrganizerGuiElements() override;
  QWidget* currentOrganizerView() override;
  QWidget* currentOrganizerBar() override { return nullptr; }
  void organizerViewIsVisibleNow() override {}
  std::optional<KvColor> sectionBorderColor() override;
  bool hasContentViews() override { return false; }
  void loadContentGuiElements() override {}
  void unloadContentGuiElements() override {}
  void fireFirstResponderActionsBeforeUnload() override;
  QWidget* currentContentView() override { return nullptr; }
  QWidget* currentContentBarView() override { return nullptr; }

  // ---- The page's parts (null while not loaded).
  KvView* organizerContainerView() const;
  KvOverviewTransactionListInterface* newestTransactionsView() const { return list_.get(); }
  KvOverviewChartInterface* accountBalancesController() const { return balances_.get(); }
  KvOverviewChartInterface* topCategoriesChartController() const { return topCategories_.get(); }
  KvView* transactionsBorderView() const;
  KvView* catBorderView() const;
  KvProgressSpinner* newestTransactionsProgressIndicator() const { return listSpinner_; }
  KvProgressSpinner* topCategoriesProgressIndicator() const { return categoriesSpinner_; }
  // The refreshes done so far (each reads the lists and recomputes both charts once).
  int refreshCount() const { return refreshCount_; }

  void layoutOrganizer();
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;
  void perfomUpdateNow() override;

  // ---- Transactions manager callbacks: each only queues a refresh.
  void entryAdded(KvCDEntry* entry) override;
  void entriesAdded(const QList<KvCDEntry*>& entries) override;
  void entriesDeleted(const QList<KvCDAccount*>& accounts) override;
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;
  void updateTransactionList() override;
  void updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>& dayBalances) override;
  void updateSortOfEntriesForDayBalancesInSet(const QSet<KvCDDayBalance*>& dayBalances) override;
  void transactionsManagerWillDeallocate(KvCTransactionsManager* manager) override;

 private:
  void needsUpdate();

  KvOpenDatabaseGuiCtrl* openDBGuiCtrl_;                   // not owned
  KvCOpenDatabaseManager* manager_ = nullptr;              // not owned
  KvCTransactionsManager* transactionsManager_ = nullptr;  // not owned
  bool organizerGuiIsLoaded_ = false;
  QPointer<KvView> page_;
  std::unique_ptr<KvOverviewTransactionListInterface> list_;
  std::unique_ptr<KvOverviewChartInterface> balances_;
  std::unique_ptr<KvOverviewChartInterface> topCategories_;
  QPointer<KvProgressSpinner> listSpinner_;
  QPointer<KvProgressSpinner> categoriesSpinner_;
  QPointer<KvView> transactionsBorder_;
  QPointer<KvView> catBorder_;
  int refreshCount_ = 0;
};
