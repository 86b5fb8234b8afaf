#pragma once

#include "Decimal.h"
#include "KvCAccountsManagerInterface.h"
#include "KvCControllerRegistry.h"
#include "KvCOnlineAccountSyncDelegateProtocol.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KvCAccountsGuiProtocol;
class KvCBankAccountDescription;
class KvCDAccount;
class KvCDAccountList;
class KvCDAccountListObject;
class KvCDUser;
class KvCLedgerServicesInterface;
class KvCOFXAccountDescription;
class KvCTransactionsManagerInterface;
class KvCResourceFilesSliceCollector;
class KvColor;
class QImage;
class QTimer;

namespace kvp {
class ManagedObjectContext;
}

// The accounts manager of one open database: the account tree, its queries, the stored balances
// of accounts and the amounts of folders, the changes of accounts and folders, the receiver of
// online-import notices, and the owner of the database's transactions manager (made on first
// use by the maker it was given).
//
// Balances: an account's stored balance is the end balance of its latest day balance not after
// today (its start amount, or 0, without one). A folder's amount is the sum of the shown balances
// of its active accounts (descending only into enabled sub-folders), converted into the folder's
// currency and rounded once to cents; one missing rate leaves it unset, never partial.
//
// Change operations return false, changing nothing, for a null, deleted or context-less object;
// true otherwise, also when the value was already equal ("unchanged": no store, no callback).
//
// Main thread only. Not copyable. Controllers are not owned.
class KvCAccountsManager : public KvCAccountsManagerInterface,
                           public KvCOnlineAccountSyncDelegateProtocol {
 public:
  using TransactionsManagerMaker =
      std::function<std::unique_ptr<KvCTransactionsManagerInterface>(KvCAccountsManager*)>;

  // `database` is the back reference (not owned; may be null in tests that give a context);
  // `services` the later subsystems (null: least behaviour); `maker` makes the transactions
  // manager on first use (null: none).
  KvCAccountsManager(KvCOpenDatabaseManager* database,
                     std::shared_ptr<KvCLedgerServicesInterface> services = nullptr,
                     TransactionsManagerMaker maker = {});
  ~KvCAccountsManager() override;
  KvCAccountsManager(const KvCAccountsManager&) = delete;
  KvCAccountsManager& operator=(const KvCAccountsManager&) = delete;

  KvCOpenDatabaseManager* openDatabaseManager() const { return m_openDatabaseManager; }
  // The transactions manager, which builds entries (null when it cannot be made).
  KvCEntryBuilderInterface* entryBuilder() override;

  void openDatabaseManagerWillDeallocate() override;
  // Made on first use; null without a maker.
  KvCTransactionsManagerInterface* transactionsManager();
  KvCLedgerServicesInterface* services() const { return m_services.get(); }
  // The database's context (null without one).
  kvp::ManagedObjectContext* managedObjectContext() const;
  KvCDUser* currentUser() const;

  // ---- Registry of GUI controllers.
  bool addAccountsGuiController(KvCAccountsGuiProtocol* controller);
  bool removeAccountsGuiController(KvCAccountsGuiProtocol* controller);
  // False without controllers; otherwise `accountsListUpdated` to all.
  bool tellGuiToUpdateAllAccounts() override;
  void guiUpdateAccountsList();
  void guiUpdateAccountKeyPath(KvCDAccount* account, const QString& keyPath) override;
  void guiUpdateAccountListKeyPath(KvCDAccountList* list, const QString& keyPath);
  void guiUpdateAccountListsKeyPath(const QSet<KvCDAccountList*>& lists, const QString& keyPath);
  void guiUpdateImportStartsForAccount(KvCDAccount* account);
  void guiUpdateImportFinishedForAccount(KvCDAccount* account);
  void guiUpdateProgressForAccount(float progress, KvCDAccount* account);
  // Passed on to the transactions manager when it exists (after an undo or redo).
  void guiUpdateTransactionsAddedToTransactionsManager(const QList<KvCDEntry*>& entries) override;
  void guiUpdateSplitsAddedToTransactionsManager(const QList<KvCDSplitEntry*>& splits) override;
  void guiUpdateTransactionsKeyPathToTransactionsManager(const QList<KvCDBasisEntry*>& entries,
                                                         const QString& keyPath) override;
  void guiUpdateForDayBalancesInSetToTransactionsManager(
      const QSet<KvCDDayBalance*>& dayBalances) override;
  void guiUpdateTransactionListToTransactionsManager() override;

  // The recurring rules' creation run and cut back to the creation window, through the
  // transactions manager (made for them when missing).
  bool createMissingReccuringEntriesForAllRulesWithErrorRespectLastAutoUpdateDate(
      KvErrorPtr* error, bool respect) override;
  bool deleteAllRecurringEntriesAfterFutureDateForAllRulesWithDeleteTransferPartnerError(
      int mode, KvErrorPtr* error) override;
  // The attachments' clean-up through the transactions manager (made for it when missing).
  bool mediaObjectsGarbageCollectorSlice() override;
  // Forgets the lists of the attachments' and the account pictures' clean-ups.
  void resetGarbageCollectorCaches() override;

  // ---- Deleting accounts and folders with everything that belongs only to them (day balances,
  // entries, splits, recurring rules, reconcile periods); transfer partners, filters of
  // analyses and links of rules are only unlinked, and the widget file is removed.
  // Without checks: false for null, true otherwise (also for a folder already deleted).
  bool internalDeleteAccount(KvCDAccount* account);
  bool internalDeleteAccountList(KvCDAccountList* list);
  // Refused (false, nothing deleted) while an online import runs for an affected account: the
  // refusals go into `error` (a single one into an empty slot, several under one "_ERROR"
  // error; sub-errors of an error already there). Otherwise true when every deletion succeeded;
  // related budgets are asked for before and updated after.
  bool deleteAccountsError(const QList<KvCDAccount*>& accounts, KvErrorPtr* error);
  bool deleteAccountError(KvCDAccount* account, KvErrorPtr* error);
  // True for a null folder.
  bool deleteAccountListError(KvCDAccountList* list, KvErrorPtr* error);

  // Merges day balances of one calendar day, repairs the chain of start and end balances and the
  // stored balance. `result` (required, empty on entry) receives the report: the balance
  // correction on top, at most 20 day items, then the count of the others; it stays empty for a
  // consistent account. False for a null, deleted or context-less account, or when a day could
  // not be repaired (the repairs done so far stay).
  bool checkAndRepairDataForAccountResultErrorObject(KvCDAccount* account, KvErrorPtr* result);

  // ---- The account pictures' clean-up (files in "AccountImages" and their encrypted copies
  // that no account's `image_name` names): one slice of about 0.1 s; true when the pass is done.
  bool runAccountImagesGarbageCollector();
  bool accountImagesGarbageCollectorSlice() override { return runAccountImagesGarbageCollector(); }
  void clearAccountImagesGarbageCollectorCache();

  // ---- Widget files (format and place: KvCWidgetAccountFiles). An account is shown exactly
  // when its file exists. An account without a sync id counts as null (false / nothing).
  // "OnlineImportForAccountStart" and "OnlineImportForAccountFinished", posted (sender: the
  // manager; "account": the account, when one is named) around an account's online import.
  static QString onlineImportForAccountStartNotification();
  static QString onlineImportForAccountFinishedNotification();

  bool accountIsShownInNotificationCenter(KvCDAccount* account);
  bool balanceOfAccountIsShownInNotificationCenter(KvCDAccount* account);
  bool addAccountToTodayExtensionWidget(KvCDAccount* account);
  bool removeAccountFromTodayExtensionWidget(KvCDAccount* account);
  bool toggleAccountBalanceForAccount(KvCDAccount* account);
  // Full refresh (empty key path) or one value ("balance", "title", "holder_name", "iban",
  // "account_id", "currency", "image"). False only when the account is not shown.
  bool updateAccountInTodayExtensionWithKeyPath(KvCDAccount* account, const QString& keyPath);
  // Queues the account's rewrite; one 1.0 s one-shot timer coalesces. False when the account is
  // not shown, already queued, or updates are disabled.
  bool setNeedsWidgetUpdateForAccount(KvCDAccount* account);
  bool performUpdatesForWidgetNow();
  // Writes the queue, then accepts no new update (the database's context closes).
  void performUpdatesForWidgetNowAndDisableNewUpdates() override;
  bool isWidgetUpdateScheduled() const;
  bool saveAccountInformationForAccountWithIdentifier(const QVariantMap& record,
                                                      const QString& syncID);
  // The record of the file; none when it is missing or cannot be decrypted or read.
  std::optional<QVariantMap> loadAccountInformationForAccountWithIdentifier(const QString& syncID);
  // The "online_relation" and "online_provider" dictionaries; empty without relation/provider.
  QVariantMap onlineProviderRelationForAccount(KvCDAccount* account);
  QVariantMap onlineProviderForOnlineProviderRelationWithAccount(kvp::ManagedObject* relation,
                                                                 KvCDAccount* account);

  // ---- Queries (a failed fetch counts as empty).
  std::optional<QList<KvCDAccount*>> allAccountsUnsorted()
      const override;  // none when the fetch fails
  QList<KvCDAccount*> allActiveAccounts() const;
  std::optional<QList<KvCDAccount*>> allOnlineAccounts() const;  // none when the fetch finds none
  std::optional<QList<KvCDAccount*>> allHBCIAccounts() const;
  std::optional<QList<KvCDAccount*>> allOFXAccounts() const;
  // Accounts with included_in_funds YES in tree order, only through enabled sub-folders.
  static QList<KvCDAccount*> allActiveAccountsInAccountList(const KvCDAccountList* list);
  static QList<KvCDAccount*> allAccountsSortedByAccountListStructureInAccountList(
      const KvCDAccountList* list);
  static QList<KvCDAccount*> allActiveAccountsSortedByAccountListStructureForUser(
      const KvCDUser* user);
  static QList<KvCDAccount*> allInactiveAccountsSortedByAccountListStructureForUser(
      const KvCDUser* user);
  static QList<KvCDAccount*> allOldAccountsSortedByAccountListStructureForUser(
      const KvCDUser* user);
  QList<KvCDAccount*> allActiveAccountsSortedByAccountListStructure() const;
  QList<KvCDAccount*> allInactiveAccountsSortedByAccountListStructure() const;
  QList<KvCDAccount*> allOldAccountsSortedByAccountListStructure() const;
  // None for an empty text or when nothing matches; the user's text is a predicate argument.
  std::optional<QList<KvCDAccount*>> searchAccountsForTransferNotIncludingAccounts(
      const QString& text, const QList<KvCDAccount*>& excluded) const;
  qsizetype countOfSyncableAccounts() const;

  // ---- Balances.
  void updateAccountListBalanceFor(KvCDAccountList* list);
  void updateAccountListBalancesDownFromWithGUIUpdates(KvCDAccountList* list, bool notify);
  // Every folder's amount anew (the rates changed, or the database opened); shown folders are
  // told.
  void updateAllAccountLists() override;
  // The currencies of the folder's counted accounts that cannot be converted into the folder's
  // currency for want of a rate (sorted, each once); empty when the folder's amount is whole.
  QStringList currenciesWithoutRateInAccountList(KvCDAccountList* list) const;
  void updateAllAccountBalancesFromCurrentDayBalances() override;
  // Adds the difference (rounded to cents) to the stored balance, then widget, callback and
  // folder chain when it changed. False for a NaN difference or a null account.
  bool updateAccountBalanceWithDifferenceForAccount(const kvp::Decimal& difference,
                                                    KvCDAccount* account);
  // The same for every account in turn (the end of an import batch); the folders whose amounts
  // changed are announced once at the end, together, instead of once per account.
  void updateAccountBalancesWithDifferences(const QList<KvCDAccount*>& accounts,
                                            const QHash<KvCDAccount*, kvp::Decimal>& differences);

  // ---- Online.
  void startOnlineSyncForAllAccounts();
  void importStartsFor(KvCDAccount* account) override;
  void importFinishedFor(KvCDAccount* account) override;
  void progressUpdateForAccount(float progress, KvCDAccount* account) override;
  void importError(const KvErrorPtr& error) override;
  void updatedHBCIRecurringTransactionsForAccount(KvCDAccount* account) override;
  void updatedHBCIDateBasedTransactionsForAccount(KvCDAccount* account) override;

  // ---- Account attributes.
  bool changeTitleForAccount(const QString& title, KvCDAccount* account);
  bool changeCommentForAccount(const QString& comment, KvCDAccount* account);
  bool changeImageForAccount(const QImage& image, KvCDAccount* account);
  bool changeSymbolToFileNameForAccount(const QString& fileName, KvCDAccount* account);
  bool changeColorForAccount(const std::optional<KvColor>& color, KvCDAccount* account);
  bool changeColorMarkedForAccount(bool marked, KvCDAccount* account);
  bool changeBankIDForAccount(const QString& value, KvCDAccount* account);
  bool changeBICForAccount(const QString& value, KvCDAccount* account);
  bool changeAccountIDForAccount(const QString& value, KvCDAccount* account);
  bool changeIBANForAccount(const QString& value, KvCDAccount* account);
  bool changeHolderNameForAccount(const QString& value, KvCDAccount* account);
  bool changeBankNameForAccount(const QString& value, KvCDAccount* account);
  bool changeHomepageForAccount(const QString& value, KvCDAccount* account);
  bool changeCityForAccount(const QString& value, KvCDAccount* account);
  bool changeIncludedInFundsForAccount(bool included, KvCDAccount* account);
  bool changeOldAccountForAccount(bool old, KvCDAccount* account);
  // False for NaN.
  bool changeStartAmountForAccount(const kvp::Decimal& amount, KvCDAccount* account) override;
  // `isoCode` of the registry's currency; false when empty.
  bool changeCurrencyForAccount(const QString& isoCode, KvCDAccount* account);
  // `hbciCode` of the country, or none to clear.
  bool changeCountryForAccount(std::optional<qint64> hbciCode, KvCDAccount* account);

  // ---- Folder attributes.
  bool changeTitleForAccountList(const QString& title, KvCDAccountList* list);
  bool changeColorForAccountList(const std::optional<KvColor>& color, KvCDAccountList* list);
  bool changeColorMarkedForAccountList(bool marked, KvCDAccountList* list);
  bool changeCurrencyForAccountList(const QString& isoCode, KvCDAccountList* list);
  void changeCurrencyForAccountList(const QString& isoCode, kvp::ManagedObject* list) override;
  bool changeEnabledStateForAccountList(bool enabled, KvCDAccountList* list);
  bool changeIsOpenForAccountList(bool open, KvCDAccountList* list);

  // ---- Creating (null folder: the root); each ends with `guiUpdateAccountsList`.
  KvCDAccount* addNewAccountToAccountList(KvCDAccountList* list) override;
  KvCDAccountList* addNewAccountListToAccountList(KvCDAccountList* list) override;
  KvCDAccount* addNewAccountBasedOnToAccountList(const KvCBankAccountDescription* description,
                                                 KvCDAccountList* list);
  KvCDAccount* addNewAccountBasedOnOFXAccountToAccountList(
      const KvCOFXAccountDescription* description, KvCDAccountList* list);

  // ---- Moving within the tree; false for null arguments, an index past the end, or a folder
  // moved into itself or below itself.
  bool setAccountIndexInAccountListToIndexForAccountInAccountList(qsizetype index,
                                                                  KvCDAccount* account,
                                                                  KvCDAccountList* target);
  bool setAccountListIndexInAccountListToIndexForAccountListInAccountList(qsizetype index,
                                                                          KvCDAccountList* list,
                                                                          KvCDAccountList* target);

  // ---- Resetting.
  bool resetCountOfNewTransactionsForAccount(KvCDAccount* account);
  bool resetAllWarningsForAccount(KvCDAccount* account);

 private:
  bool moveListObject(qsizetype index, KvCDAccountListObject* object, KvCDAccountList* target);
  bool changeStringForAccount(const QString& value, KvCDAccount* account, const QString& key,
                              bool unchangedWhenEqual, bool widget);
  void budgetsChangedForAccount(KvCDAccount* account, const std::function<void()>& change,
                                bool chain, const QString& keyPath);
  KvCDAccount* insertAccount(KvCDAccountList* list);
  KvCDAccountList* rootOr(KvCDAccountList* list) const;
  QList<kvp::ManagedObject*> budgetsFor(const QList<KvCDAccount*>& accounts);
  KvErrorPtr deleteRefusalForAccount(KvCDAccount* account) const;
  void finishDeletion(const QList<kvp::ManagedObject*>& budgets);
  KvCDAccount* accountWithSyncID(const QString& syncID) const;
  bool setWidgetValuesForAccount(QVariantMap* record, KvCDAccount* account, const QString& keyPath);
  QVariantMap dayBalanceValuesForAccount(KvCDAccount* account) const;
  static QVariant widgetImageForAccount(KvCDAccount* account);

  KvCOpenDatabaseManager* m_openDatabaseManager;  // not owned; cleared before it goes away
  std::shared_ptr<KvCLedgerServicesInterface> m_services;
  TransactionsManagerMaker m_maker;
  std::unique_ptr<KvCTransactionsManagerInterface> m_transactionsManager;
  KvCControllerRegistry<KvCAccountsGuiProtocol> m_controllers;
  QSet<KvCDAccountList*>* m_collectedListUpdates = nullptr;  // folders to announce later
  std::unique_ptr<KvCResourceFilesSliceCollector> m_accountImagesCollector;
  QHash<QString, QVariantMap> m_accountsNotificationCenterInformation;  // records by sync id
  std::optional<QStringList> m_widgetAccountsToUpdate;  // sync ids; none once updates are disabled
  std::unique_ptr<QTimer> m_widgetUpdateTimer;
};
