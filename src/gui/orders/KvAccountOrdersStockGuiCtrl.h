#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "KvAlert.h"
#include "KvCAccountsGuiProtocol.h"
#include "KvContentControllerProtocol.h"
#include "KvFinancesContentCtrl.h"
#include "KvHeldOrder.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvView.h"

class KvAccountOrdersOnline;
class KvAccountOrdersStockContentsBar;
class KvCAccountsManager;
class KvCDAccount;
class KvCDContact;
class KvCDHBCIProvider;
class KvCOpenDatabaseManager;
class KvFunctionBar;
class KvFunctionBarButton;
class KvHBCIJobValues;
class KvHBCIParameterObject;
class KvHbciJobProgressSheet;
class KvLabel;
class KvMultiPopUpAlert;
class KvStdHeaderObject;
class KvTableView;

// The finances section's pane of the orders the bank holds for the selected accounts: standing
// orders and scheduled transfers, domestic and SEPA, grouped per account and kind under header
// rows. The orders live in the accounts' caches, which the online manager fills; the pane loads
// them (one PIN request per account, once per account without any list, or for all on the sync
// button), opens the payment-order window for a new or a changed order, and deletes an order
// with the bank's delete job in a job progress sheet (the TAN method chosen first for PIN/TAN
// accesses, a question for chip cards). PINs reach only the job start and are wiped after it.
// Main thread only; the database, its managers, the accounts and the section are not owned.
class KvAccountOrdersStockGuiCtrl : public QObject,
                                    public KvFinancesContentCtrl,
                                    public KvContentControllerProtocol,
                                    public KvCAccountsGuiProtocol,
                                    public KvTableViewDataSource,
                                    public KvAlertProtocol {
 public:
  static constexpr double kFunctionBarHeight = 36;
  static constexpr double kGroupRowHeight = 24;
  static constexpr double kOrderRowHeight = 60;

  // One row: a group header (with its account) or an order of the account.
  struct Row {
    std::shared_ptr<KvStdHeaderObject> header;
    KvTransactionListHeldOrder order;
    KvCDAccount* account = nullptr;
    bool isHeader() const { return header != nullptr; }
  };
  // What a delete travels with from the chooser or question to the PIN and the job start.
  struct DeleteRequest {
    KvTransactionListHeldOrder order;
    std::optional<qint64> tanMethod;
    std::optional<QString> tanMedium;
  };

  // `online` answers the online banking (null: the database's online manager).
  explicit KvAccountOrdersStockGuiCtrl(KvCOpenDatabaseManager* openDatabaseManager,
                                       std::shared_ptr<KvAccountOrdersOnline> online = nullptr);
  ~KvAccountOrdersStockGuiCtrl() override;

  // What the header bar's button does: back to the transaction list.
  void setShowTransactionListAction(std::function<void()> action) {
    showTransactionListAction_ = std::move(action);
  }

  // Where errors and informations go (by default the database's presentError).
  void setPresentErrorHandler(std::function<void(const KvErrorPtr&)> handler) {
    presentErrorHandler_ = std::move(handler);
  }

  // ---- KvFinancesContentCtrl / KvContentControllerProtocol
  Kind kind() const override { return Kind::AccountOrdersStock; }
  KvContentControllerProtocol* contentController() override { return this; }
  QWidget* contentView() override;
  void setAccounts(const QList<kvp::ManagedObject*>& accounts) override;
  void addAsSubViewToContainerView(QWidget* container) override;
  void addAsSubViewToScrollView(KvScrollView* scrollView) override;
  void removeFromSuperView() override;
  void loadGuiElements() override;
  void unloadGuiElements() override;
  QWidget* contentHeaderBarView() override;

  // ---- Rows
  const QList<KvCDAccount*>& accounts() const { return accounts_; }
  const QList<Row>& rows() const { return rows_; }
  // The rows at the selected indexes (headers included); empty when none is selected.
  QList<Row> selectedElements() const;
  void selectRow(int row);
  void recreateDataObjects();
  // The account whose cache of the order's kind holds it; null when none.
  KvCDAccount* accountForObject(const KvTransactionListHeldOrder& order) const;
  // The contact with a bank account of exactly this IBAN (cleaned); null when none.
  KvCDContact* findMatchingContactForIBAN(const QString& iban) const;

  // ---- Loading
  bool isRelevantGetStocksJobSupportedForAccount(KvCDAccount* account) const;
  void autoLoadOrders();
  // Loads the orders of every loadable account (only those without any list when asked).
  void updateOrders(bool onlyMissing);
  void syncButtonAction() { updateOrders(false); }
  void updateFunctionBar();
  void updatePlaceholderLabel();
  void updateOnlineSyncButton();

  // ---- Adding and editing
  void addButtonAction();
  void editSelectedElement();
  void editOrderElement(const KvTransactionListHeldOrder& order);
  void showTransactionList();

  // ---- Deleting
  void deleteSelectedElement();
  void deleteOrderElement(const KvTransactionListHeldOrder& order);
  void askToDeleteSelectedElementForNonPinTanMethod(const KvTransactionListHeldOrder& order);
  void deleteElementWithDictionaryDesc(const DeleteRequest& request);
  void deleteSelectedElementTanMethodTanMedium(const DeleteRequest& request);
  // The PIN request's answer: starts the delete job (the PIN is wiped afterwards).
  void startDeleteElementWithPIN(QString pin, const DeleteRequest& request);
  void jobProgressSheetWillClose();
  void alertDidCloseWithResult(KvAlert& alert, int32_t result, const QVariant& userInput,
                               const QVariant& contextInfo) override;
  // The delete job of the order's kind filled from the order; null for a non-order.
  static std::shared_ptr<KvHBCIJobValues> deleteJobValuesForOrder(
      const KvTransactionListHeldOrder& order, std::shared_ptr<KvHBCIParameterObject> parameter);
  // The question's text for chip-card accounts.
  static QString deleteQuestionText(const KvTransactionListHeldOrder& order);

  // ---- Views and dialogs (tests)
  KvView* mainView() const { return mainView_; }
  KvTableView* tableView() const;
  KvFunctionBar* functionBar() const;
  KvFunctionBarButton* addButton() const { return addButton_; }
  KvFunctionBarButton* syncButton() const { return syncButton_; }
  KvFunctionBarButton* editButton() const { return editButton_; }
  KvFunctionBarButton* deleteButton() const { return deleteButton_; }
  // The placeholders, present only while shown (wrapped, centred texts).
  KvLabel* noOnlineProviderLabel() const;
  KvLabel* noEntriesLabel() const;
  KvMultiPopUpAlert* selectTanMethodAlert() const;
  KvAlert* questionAlert() const { return questionAlert_.get(); }
  // The chip-card question last asked (its text and buttons).
  const KvErrorPtr& chipCardQuestion() const { return questionError_; }
  KvHbciJobProgressSheet* jobProgressSheet() const { return jobProgressSheet_.get(); }
  KvAccountOrdersOnline* online() const { return online_.get(); }

  // ---- KvCAccountsGuiProtocol
  void accountsListUpdated() override {}
  void updateAccountKeyPath(KvCDAccount* account, const QString& keyPath) override;
  void updateAccountListKeyPath(KvCDAccountList*, const QString&) override {}
  void updateAccountListsKeyPath(const QSet<KvCDAccountList*>&, const QString&) override {}
  void accountsManagerWillDeallocate(KvCAccountsManager* manager) override;

  // ---- KvTableViewDataSource
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;
  QWidget* rowViewForRow(KvTableView& table, int row) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void tableViewSelectionDidChange();
  // Drops accounts deleted meanwhile; true when any was dropped.
  bool dropGoneAccounts();
  KvCDHBCIProvider* hbciProviderOfAccount(const KvCDAccount* account) const;
  QWidget* window() const;
  void presentError(const KvErrorPtr& error);
  bool pinForAccount(KvCDAccount* account, std::function<void(const QString&)> answer,
                     std::function<void()> cancelled, KvErrorPtr* error);
  void askPinForNextAccount(QList<KvCDAccount*> accounts);
  bool deletionOffered(const KvTransactionListHeldOrder& order, KvCDAccount* account);

  KvCOpenDatabaseManager* openDatabaseManager_ = nullptr;
  KvCAccountsManager* accountsManager_ = nullptr;
  std::shared_ptr<KvAccountOrdersOnline> online_;
  std::function<void()> showTransactionListAction_;
  std::function<void(const KvErrorPtr&)> presentErrorHandler_;
  QList<KvCDAccount*> accounts_;
  QList<Row> rows_;
  // The kind lines of the rows shown since the last rebuild (by row) and the date and rule texts
  // they were made of: a row painted again, or another order of the same day, reads and formats
  // no date anew.
  QHash<int, QString> kindLines_;
  KvHeldOrder::RowTexts rowTexts_;
  QPointer<KvView> mainView_;
  QPointer<KvAccountOrdersStockContentsBar> contentHeaderBar_;
  QPointer<QWidget> tableView_;  // the KvTableView
  QPointer<QWidget> functionBar_;
  KvFunctionBarButton* addButton_ = nullptr;
  KvFunctionBarButton* deleteButton_ = nullptr;
  KvFunctionBarButton* editButton_ = nullptr;
  KvFunctionBarButton* syncButton_ = nullptr;
  QPointer<QWidget> noOnlineProviderLabel_;
  QPointer<QWidget> noEntriesLabel_;
  std::shared_ptr<KvAlert> selectTanMethodAlert_;
  std::shared_ptr<KvAlert> questionAlert_;
  KvErrorPtr questionError_;
  std::shared_ptr<KvHbciJobProgressSheet> jobProgressSheet_;
  quint64 sheetObserver_ = 0;
  quint64 importStartObserver_ = 0;
  quint64 importEndObserver_ = 0;
  KvTransactionListHeldOrder pendingDeletion_;  // the order of the open chooser
};
