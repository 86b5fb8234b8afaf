#pragma once

#include "Decimal.h"
#include "KvCControllerRegistry.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCTransactionsManagerInterface.h"
#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KvCAccountsManager;
class KvCDAccount;
class KvCDAccountRelationship;
class KvCDBasisEntry;
class KvCDCategory;
class KvCDContact;
class KvCDDayBalance;
class KvCDEntry;
class KvCDSplitEntry;
class KvCTransactionsGuiProtocol;
class KvCDayBalanceIndex;
class KvCDMediaObject;
class KvCDRecurringRule;
class KvCDRecurringSplit;
class KvCDUser;
class KvCMediaObjectsManagerInterface;
class KvCTempMergeTransaction;

namespace kvp {
class CalendarStore;
class ManagedObject;
class ManagedObjectContext;
class UndoManager;
}  // namespace kvp
class QTimer;

// The ledger of one open database: every creation, change, move and deletion of entries and
// splits goes through it, so that these invariants hold after each operation:
//  1. an account has at most one day balance per calendar day;
//  2. every placed entry lies in exactly one day balance (its date and account are the day's);
//  3. a day balance without entries is deleted;
//  4. a day's start balance is the end balance of the account's latest earlier day (the start
//     amount for the first day);
//  5. its end balance is the start plus the amounts of its active entries (splits never count);
//  6. the account's stored balance is the end balance of its latest day not after today;
//  7. sums and differences are rounded to cents.
// Operations that move money report the difference as of today, which goes to the accounts
// manager at once or, in batch mode, summed per account at the outermost end of the batch.
//
// Amounts: NaN means "no amount". Split amounts are stored relative to the sign of their entry:
// the signed value of a split is its amount for an entry of zero or more, the negated amount for
// a negative entry. Transfer partners mirror each other's signed value (converted with the
// day's rate between currencies).
//
// Batch mode (`beginBatchImport` … `endBatchImport`, nestable) collects notifications, balance
// differences and affected accounts, and applies them once at the outermost end. Until then the
// stored balances lag behind the entries, so the whole batch lies in one undo group of the
// context's undo manager (its own, or the group of the event-loop turn): an undo never returns
// to a state in the middle of a batch.
//
// Main thread only (the thread of the database's context). Not copyable. Controllers are not
// owned.
class KvCTransactionsManager : public KvCTransactionsManagerInterface {
 public:
  // The domain of the error that refuses a transfer for want of an exchange rate; its debug
  // infos name the rate the user may give: "from" and "to" (ISO codes) and "date" (the day).
  static const QString kMissingExchangeRateErrorDomain;

  using MediaObjectsManagerMaker =
      std::function<std::unique_ptr<KvCMediaObjectsManagerInterface>(KvCTransactionsManager*)>;

  // `accounts` is the accounts manager that owns this manager (not owned; cleared by
  // accountsManagerWillDeallocate). The attachments manager is made at once with `maker`
  // (null: the least behaviour) and owned.
  explicit KvCTransactionsManager(KvCAccountsManager* accounts,
                                  const MediaObjectsManagerMaker& maker = {});
  ~KvCTransactionsManager() override;
  KvCTransactionsManager(const KvCTransactionsManager&) = delete;
  KvCTransactionsManager& operator=(const KvCTransactionsManager&) = delete;

  void accountsManagerWillDeallocate() override;
  KvCAccountsManager* accountsManager() const { return m_accounts; }
  kvp::ManagedObjectContext* managedObjectContext() const;
  // Never null; owned by this manager.
  KvCMediaObjectsManagerInterface* mediaObjectsManager() const {
    return m_mediaObjectsManager.get();
  }
  bool mediaObjectsGarbageCollectorSlice() override;
  void clearMediaFilesGarbageCollectorCache() override;

  // ---- Attachments of entries and splits: the record joins (leaves) the object's
  // `media_objects`; recorded in batch mode, else "media_objects" to the controllers. False for
  // a null argument.
  bool addMediaObjectForBasisEntry(KvCDMediaObject* mediaObject, KvCDBasisEntry* object);
  bool deleteMediaObjectForBasisEntry(KvCDMediaObject* mediaObject, KvCDBasisEntry* object);
  bool addMediaObjectForTransaction(KvCDMediaObject* mediaObject, KvCDEntry* entry);
  bool addMediaObjectForSplit(KvCDMediaObject* mediaObject, KvCDSplitEntry* split);
  bool deleteMediaObjectForTransaction(KvCDMediaObject* mediaObject, KvCDEntry* entry);
  bool deleteMediaObjectForSplit(KvCDMediaObject* mediaObject, KvCDSplitEntry* split);

  // ---- Registration and dispatch.
  bool addTransactionsGuiController(KvCTransactionsGuiProtocol* controller);
  bool removeTransactionsGuiController(KvCTransactionsGuiProtocol* controller);
  void guiUpdateTransactionAdded(KvCDEntry* entry);
  void guiUpdateTransactionsAdded(const QList<KvCDEntry*>& entries) override;
  void guiUpdateTransactionsDeleted(const QList<KvCDAccount*>& accounts);
  void guiUpdateTransactionsKeyPath(const QList<KvCDBasisEntry*>& entries,
                                    const QString& keyPath) override;
  void guiUpdateTransactionList() override;
  void guiUpdateSplitAdded(KvCDSplitEntry* split);
  void guiUpdateSplitsAdded(const QList<KvCDSplitEntry*>& splits) override;
  void guiUpdateSplitsDeletedForEntries(const QList<KvCDEntry*>& entries);
  void guiUpdateForSortOfDayBalance(KvCDDayBalance* dayBalance);
  void guiUpdateForDayBalancesInSet(const QSet<KvCDDayBalance*>& dayBalances) override;
  void guiUpdateForOutstandingDayBalances() override;

  // ---- Batch mode.
  void beginBatchImport();
  void endBatchImportWithUpdatingBudgets(bool updateBudgets);
  void endBatchImport() { endBatchImportWithUpdatingBudgets(true); }
  bool isBatchImportActive() const { return m_batchImportActive > 0; }
  void addEntryAsBatchChanged(KvCDBasisEntry* object);
  void updateBalanceDiffForAccount(const kvp::Decimal& difference, KvCDAccount* account);
  // The count of new (imported, not yet seen) entries of `account` changed. Outside a batch the
  // account list shows it at once; in a batch the count is only forgotten and the list told once
  // at the outermost end: counting reads every entry of the account, so doing it for each entry
  // would slow an import of many rows down as it goes.
  void newTransactionsCountChangedForAccount(KvCDAccount* account);

  // ---- Day balances.
  // The day balance of the account and calendar day; null when none. Two of one day are merged
  // on the spot (entries to the earliest, the day repaired, later days shifted; logged).
  KvCDDayBalance* dayBalanaceForDateAccount(const QDateTime& date, KvCDAccount* account);
  KvCDDayBalance* latestDayBalanceBeforeDateForAccount(const QDateTime& date, KvCDAccount* account);
  bool updateDayBalanceWithDifferenceAmount(KvCDDayBalance* dayBalance,
                                            const kvp::Decimal& difference);
  void updateDayBalancesInArrayWithDiffAmount(const QList<KvCDDayBalance*>& dayBalances,
                                              const kvp::Decimal& difference) override;
  // Places the entry on the day in the account; the balance difference as of today for the
  // caller to apply; NaN for a missing argument.
  kvp::Decimal setDateForTransactionOnAccountChangedDate(const QDateTime& date, KvCDEntry* entry,
                                                         KvCDAccount* account, bool* changedDate);
  bool sortEntriesForDayBalance(KvCDDayBalance* dayBalance);
  bool isAmountAEqualToAmountB(const kvp::Decimal& a, const kvp::Decimal& b) const override;
  bool checkAndRepairDataForDayBalanceResultErrorObject(KvCDDayBalance* dayBalance,
                                                        KvErrorPtr* error) override;

  // ---- Changing entries and splits (false for a missing object or value).
  bool changeValutaDateToForTransaction(const QDateTime& date, KvCDEntry* entry);
  bool changeKindForTransaction(const QString& kind, KvCDBasisEntry* object);
  bool changeKindForSplit(const QString& kind, KvCDSplitEntry* split);
  bool changeCommentForTransaction(const QString& comment, KvCDBasisEntry* object);
  bool changeCommentForSplit(const QString& comment, KvCDSplitEntry* split);
  bool changeCommentForTransactionsAndSplits(const QString& comment,
                                             const QList<KvCDBasisEntry*>& objects);
  bool changeCheckNumberForTransaction(const QString& number, KvCDBasisEntry* object);
  bool changeCheckNumberForSplit(const QString& number, KvCDSplitEntry* split);
  bool changeCheckNumberForTransactionsAndSplits(const QString& number,
                                                 const QList<KvCDBasisEntry*>& objects);
  bool changeTagsForTransaction(const QString& tags, KvCDBasisEntry* object);
  bool changeTagsForSplit(const QString& tags, KvCDSplitEntry* split);
  bool changeTagsForTransactionsAndSplits(const QString& tags,
                                          const QList<KvCDBasisEntry*>& objects);
  bool setTitleForTransaction(const QString& title, KvCDBasisEntry* object) override;
  bool setTitleForSplit(const QString& title, KvCDSplitEntry* split) override;
  bool setTitleForTransactionsAndSplits(const QString& title,
                                        const QList<KvCDBasisEntry*>& objects);
  bool changeCategoryToForTransaction(KvCDCategory* category, KvCDBasisEntry* object) override;
  bool changeCategoryToForSplit(KvCDCategory* category, KvCDSplitEntry* split) override;
  bool changeCategoryToForTransactionsAndSplits(KvCDCategory* category,
                                                const QList<KvCDBasisEntry*>& objects);
  bool changeReconcileStateToForTransaction(qint64 state, KvCDBasisEntry* object);
  bool changeReconcileStateToForTransactions(qint64 state, const QList<KvCDBasisEntry*>& objects);
  bool setFlagColorToForTransaction(qint64 color, KvCDEntry* entry);
  bool setFlagColorToForTransactions(qint64 color, const QList<KvCDBasisEntry*>& objects);
  bool setFlagNewImportToForTransaction(bool mark, KvCDEntry* entry) override;

  kvp::Decimal internalChangeAmountToForTransactionUpdateTransferPartner(const kvp::Decimal& amount,
                                                                         KvCDEntry* entry,
                                                                         bool updatePartner);
  bool internalChangeAmountToForSplitUpdateTransferPartner(const kvp::Decimal& amount,
                                                           KvCDSplitEntry* split,
                                                           bool updatePartner);
  bool changeAmountToForTransactionUpdateAnalyses(const kvp::Decimal& amount, KvCDEntry* entry,
                                                  bool analyses);
  bool changeAmountToForTransaction(const kvp::Decimal& amount, KvCDEntry* entry) {
    return changeAmountToForTransactionUpdateAnalyses(amount, entry, true);
  }
  bool changeAmountToForSplit(const kvp::Decimal& amount, KvCDSplitEntry* split) override;
  bool changeAmountToForTransactions(const kvp::Decimal& amount, const QList<KvCDEntry*>& entries);
  bool changeAmountToForSplits(const kvp::Decimal& amount, const QList<KvCDSplitEntry*>& splits);
  bool changeAmountSignForTransactions(const QList<KvCDEntry*>& entries);
  bool changeAmountSignForSplits(const QList<KvCDSplitEntry*>& splits);
  bool changeAmountToStringValueForTransaction(const QString& text, KvCDEntry* entry);
  bool changeAmountToStringValueForSplit(const QString& text, KvCDSplitEntry* split);
  // The text is read once; false for a null text, an empty list or a text that does not parse
  // (nothing changes), else the result of the decimal operation for the list.
  bool changeAmountToStringValueForTransactions(const QString& text,
                                                const QList<KvCDEntry*>& entries);
  bool changeAmountToStringValueForSplits(const QString& text,
                                          const QList<KvCDSplitEntry*>& splits);
  // The rate between two ISO codes on a day; 1 without exchange-rate manager, currency or date.
  kvp::Decimal exchangeRateForCurrencyACurrencyB(const QDateTime& date, const QString& currencyA,
                                                 const QString& currencyB);

  bool changeDateToForTransaction(const QDateTime& date, KvCDEntry* entry);
  bool changeDateToForTransactions(const QDateTime& date, const QList<KvCDEntry*>& entries);
  // Date texts, read by KvCDateFormatter::dateFromTypedText as every date field reads them: false
  // for an empty text, an empty list or a text that holds no date (nothing changes).
  bool changeDateToStringValueForTransaction(const QString& text, KvCDEntry* entry);
  bool changeDateToStringValueForTransactions(const QString& text,
                                              const QList<KvCDEntry*>& entries);
  bool changeValutaDateToStringValueForTransaction(const QString& text, KvCDEntry* entry);
  kvp::Decimal internalChangeActiveStateToForTransaction(bool active, KvCDEntry* entry);
  bool changeActiveStateToForTransaction(bool active, KvCDEntry* entry);
  bool changeActiveStateToForTransactions(bool active, const QList<KvCDEntry*>& entries);

  // The variants for entries of a recurring rule hand the change to the rule's question
  // ("parameterName" one of "title", "comment", "tags", "category", "amount", "amount_sign").
  bool setTitleRespectingRecurringRuleForTransaction(const QString& title, KvCDBasisEntry* object);
  bool changeCommentRespectingRecurringRuleForTransaction(const QString& comment,
                                                          KvCDBasisEntry* object);
  bool changeTagsRespectingRecurringRuleForTransaction(const QString& tags, KvCDBasisEntry* object);
  bool changeCategoryToRespectingRecurringRuleForTransaction(KvCDCategory* category,
                                                             KvCDBasisEntry* object);
  bool changeAmountToRespectingRecurringRuleForTransaction(const kvp::Decimal& amount,
                                                           KvCDBasisEntry* object);
  bool changeAmountSignRespectingRecurringRuleForTransaction(KvCDBasisEntry* object);
  bool setTitleRespectingRecurringRuleForSplit(const QString& title, KvCDSplitEntry* split);
  bool changeCommentRespectingRecurringRuleForSplit(const QString& comment, KvCDSplitEntry* split);
  bool changeTagsRespectingRecurringRuleForSplit(const QString& tags, KvCDSplitEntry* split);
  bool changeCategoryToRespectingRecurringRuleForSplit(KvCDCategory* category,
                                                       KvCDSplitEntry* split);
  bool changeAmountToRespectingRecurringRuleForSplit(const kvp::Decimal& amount,
                                                     KvCDSplitEntry* split);
  bool changeAmountSignRespectingRecurringRuleForSplit(KvCDSplitEntry* split);

  // ---- Creating, copying, moving and deleting.
  // Null without account or date (an unplaced entry would break invariant 2).
  KvCDEntry* addNewTransactionWithDateAmountToAccount(const QDateTime& date,
                                                      const kvp::Decimal& amount,
                                                      KvCDAccount* account) override;
  KvCDEntry* addNewTransactionToAccount(KvCDAccount* account);
  KvCDSplitEntry* addNewSplitToTransaction(KvCDEntry* entry) override;
  KvCDSplitEntry* addNewSplitRespectingRecurringRuleToTransaction(KvCDEntry* entry);
  KvCDEntry* duplicateWithCurrentDateForEntry(KvCDEntry* entry);
  KvCDBasisEntry* duplicateEntry(KvCDBasisEntry* object);
  QList<KvCDBasisEntry*> duplicateEntriesInArray(const QList<KvCDBasisEntry*>& objects);
  void transferDuplicateAttributesFromTo(KvCDEntry* source, KvCDEntry* copy);
  bool isChangeAccountAllowedToForEntry(KvCDAccount* account, KvCDEntry* entry);
  bool changeAccountToForEntry(KvCDAccount* account, KvCDEntry* entry);
  // Modes: 0 remove only the transfer link, 1 delete the partner, 2 delete the partner only when
  // it is an entry without import data.
  bool deleteTransactionsOrSplitsDeleteTransferPartner(const QList<KvCDBasisEntry*>& objects,
                                                       quint64 mode);
  bool deleteTransactionDeleteTransferPartner(KvCDEntry* entry, quint64 mode);
  bool deleteSplitDeleteTransferPartner(KvCDSplitEntry* split, quint64 mode);
  bool deleteTransactionRespectingRecurringRuleDeleteTransferPartner(KvCDEntry* entry,
                                                                     quint64 mode);
  bool deleteSplitRespectingRecurringRuleDeleteTransferPartner(KvCDSplitEntry* split, quint64 mode);
  bool changeOnlineEndBalanceForDayBalance(const kvp::Decimal& balance, KvCDDayBalance* dayBalance);
  bool changeOnlineEntriesCountForDayBalance(std::optional<qint64> count,
                                             KvCDDayBalance* dayBalance);
  bool changePrefsDictForDayBalance(const std::optional<QVariantMap>& prefs,
                                    KvCDDayBalance* dayBalance);
  bool resetAllDayBalanceWarningsForAccount(KvCDAccount* account) override;
  std::optional<QList<KvCDAccount*>> relevantAccounts() const;
  std::optional<QSet<KvCDEntry*>> newestTransactions() const;
  std::optional<QSet<KvCDEntry*>> currentTransactionsOfLastXDays(quint64 days) const;

  // ---- Transfers and other partners.
  bool isTransferAllowedForEntryToAccountError(KvCDBasisEntry* object, KvCDAccount* account,
                                               KvErrorPtr* error);
  KvCDBasisEntry* transferEntryToAccountError(KvCDBasisEntry* object, KvCDAccount* account,
                                              KvErrorPtr* error);
  bool transferEntriesToAccountError(const QList<KvCDBasisEntry*>& objects, KvCDAccount* account,
                                     KvErrorPtr* error) override;
  bool transferEntryToExistingEntryB(KvCDBasisEntry* a, KvCDBasisEntry* b);
  bool transferAndRemoveOtherTransfersForEntryRespectingRecurringRuleToAccountError(
      KvCDBasisEntry* object, KvCDAccount* account, KvErrorPtr* error);
  bool removeTransferForEntryDeleteTransferPartner(KvCDBasisEntry* object, quint64 mode);
  void removeSmartTransferEntryConnectionsExcludingTransfersTo(
      const QList<KvCDBasisEntry*>& objects, KvCDAccount* account);
  bool changeTransferContactForEntry(KvCDContact* contact, KvCDBasisEntry* object) override;
  bool changeTransferContactForEntries(KvCDContact* contact, const QList<KvCDBasisEntry*>& objects);
  bool changeTransferAccountRelationForEntry(KvCDAccountRelationship* relation,
                                             KvCDBasisEntry* object) override;
  bool changeTransferAccountRelationForEntries(KvCDAccountRelationship* relation,
                                               const QList<KvCDBasisEntry*>& objects);
  bool changeTransferTextForEntry(const QString& text, KvCDBasisEntry* object) override;
  bool changeTransferTextForEntries(const QString& text, const QList<KvCDBasisEntry*>& objects);
  bool changeTransferContactAndRemoveOtherTransfersRespectingRecurringRuleForEntry(
      KvCDContact* contact, KvCDBasisEntry* object);
  bool changeTransferAccountRelationAndRemoveOtherTransfersRespectingRecurringRuleForEntry(
      KvCDAccountRelationship* relation, KvCDBasisEntry* object);
  bool changeTransferTextAndRemoveOtherTransfersRespectingRecurringRuleForEntry(
      const QString& text, KvCDBasisEntry* object);
  // The distinct free texts containing the fragment (case and diacritics ignored) among objects
  // without another kind of partner; none when there are none. The fragment is an argument.
  std::optional<QStringList> findTransferPartnerStringsForAutocompletion(const QString& text) const;
  void autoAssignContactsOrTransfersForTransactionsAndSplitsError(
      const QList<KvCDBasisEntry*>& objects, KvErrorPtr* error);
  void autoAssignContactsOrTransfersForTransactionsAndSplits(
      const QList<KvCDBasisEntry*>& objects) {
    autoAssignContactsOrTransfersForTransactionsAndSplitsError(objects, nullptr);
  }

  // ---- Calendar reminders of entries. The store is made on first use and owned; every save
  // and removal stays pending until one commit 0.5 s after the last change (and at destruction).
  kvp::CalendarStore* eventStore();
  void restartEventStoreSaveTimer();
  // Commits the store's pending changes (errors are logged); `timer` null or the pending timer.
  void saveEventStore(QTimer* timer = nullptr);
  bool addCalendarReminderWithSettingsToTransaction(const QVariantMap& settings, KvCDEntry* entry);
  // True when exactly one event was found and changed ("title"/"amount": its summary, "date":
  // its day, empty: both).
  bool updateCalendarReminderForEntryForKeyPath(KvCDEntry* entry, const QString& keyPath);
  bool deleteCalendarReminderForTransaction(KvCDEntry* entry);
  bool deleteCalendarReminderForTransactions(const QList<KvCDEntry*>& entries);
  // "Kavaro: " title, partner and amount joined by ", ".
  QString calendarEventTextForEntry(KvCDEntry* entry);

  // ---- Recurring rules and their entries. Occurrence dates are 00:00 UTC of their day.
  // The date `steps` steps after `date` under the rule's code; invalid for a code without a
  // step (any other code, or 101–104 with a factor below 1) or a missing rule or date.
  QDateTime getDateAfterThisDateStepsRecurringRule(const QDateTime& date, quint64 steps,
                                                   const KvCDRecurringRule* rule) const;
  void computeLastCreationDateForRule(KvCDRecurringRule* rule);
  void createMissingRecurringEntriesAfterLastCreationDateForError(KvCDRecurringRule* rule,
                                                                  KvErrorPtr* error);
  bool createMissingReccuringEntriesForAllRulesWithErrorRespectLastAutoUpdateDate(
      KvErrorPtr* error, bool respect) override;
  void createAllMissingRecurringEntries_whichNotExist_untilTodayOrEnd_forRuleError(
      KvCDRecurringRule* rule, KvErrorPtr* error);
  KvCDEntry* createNewRecurringEntryForDateAndRuleError(const QDateTime& date,
                                                        KvCDRecurringRule* rule, KvErrorPtr* error);
  static bool setRecurringSyncIDForNewRecurringEntryRuleCreationDate(KvCDEntry* entry,
                                                                     const KvCDRecurringRule* rule,
                                                                     const QDateTime& date);
  static bool setRecurringSyncIDForNewRecurringSplitEntryRecurringSplitDefinitionRuleCreationDate(
      KvCDSplitEntry* split, const KvCDRecurringSplit* definition, const KvCDRecurringRule* rule,
      const QDateTime& date);
  void deleteAllRecurringEntriesAfterDateForRuleDeleteTransferPartner(const QDateTime& date,
                                                                      KvCDRecurringRule* rule,
                                                                      quint64 mode);
  bool deleteAllRecurringEntriesAfterFutureDateForAllRulesWithDeleteTransferPartnerError(
      quint64 mode, KvErrorPtr* error) override;
  void deleteAllEntriesNotInRepeatModusByOriginalDateForRuleDeleteTransferPartner(
      KvCDRecurringRule* rule, quint64 mode);
  KvCDRecurringRule* createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(
      KvCDEntry* entry, qint64 code, qint64 factor, KvErrorPtr* error) override;
  void removeRecurringRuleFromTransactionDeleteTransferPartner(KvCDEntry* entry, quint64 mode);
  void deleteRuleAndAllConnectedTransactionsDeleteTransferPartner(KvCDRecurringRule* rule,
                                                                  quint64 mode);

  // ---- Changing recurring rules.
  void changeRepeatModusToRepeatFactorForRuleDeleteTransferPartnerError(qint64 code, qint64 factor,
                                                                        KvCDRecurringRule* rule,
                                                                        quint64 mode,
                                                                        KvErrorPtr* error);
  void changeEndModeToNeverForRuleError(KvCDRecurringRule* rule, KvErrorPtr* error);
  void changeEndModeToXTimesForRuleDeleteTransferPartnerError(qint64 times, KvCDRecurringRule* rule,
                                                              quint64 mode, KvErrorPtr* error);
  // False (rule unchanged) when the last second of the date lies before the start date.
  bool changeEndModeToDateForRuleDeleteTransferPartnerError(const QDateTime& date,
                                                            KvCDRecurringRule* rule, quint64 mode,
                                                            KvErrorPtr* error);
  KvCDRecurringRule* splitRuleOnReccuringEntry(KvCDEntry* entry);
  std::optional<QVariantMap> calendarReminderSettingsFromEntry(KvCDEntry* entry);
  bool addCalendarReminderWithSettingsForAllExistingTransactionsWithRecurringRuleFromTransaction(
      const QVariantMap& settings, KvCDEntry* entry);
  bool
  addCalendarReminderWithSettingsForThisAndFollowingTransactionsWithRecurringRuleFromTransaction(
      const QVariantMap& settings, KvCDEntry* entry);
  bool deleteCalendarReminderFromTransactionWithRecurringRule(KvCDEntry* entry);

  // ---- Questions on recurring entries. Parameters hold object IDs: an answer whose objects
  // are gone, deleted or without context does nothing (logged).
  void askRecurringAttributeChangeQuestionForEntryParameterDict(KvCDBasisEntry* object,
                                                                const QVariantMap& parameters);
  void askRecurringAddSplitQuestionForEntry(KvCDEntry* entry);
  void askRecurringDeleteSplitQuestionForSplitDeleteTransferPartner(KvCDSplitEntry* split,
                                                                    quint64 mode);
  void askRecurringDeleteQuestionForTransactionDeleteTransferPartner(KvCDEntry* entry,
                                                                     quint64 mode);
  void askRecurringDeleteCalendarReminderForTransaction(KvCDEntry* entry);
  void recurringAnswerOnlyThisEntry(const QVariantMap& parameters);
  void recurringAnswerAll(const QVariantMap& parameters);
  void recurringAnswerThisAndFuture(const QVariantMap& parameters);
  void recurringAnswerCancel(const QVariantMap& parameters);
  void recurringAnswerAddSplitToAll(KvCDEntry* entry);
  void recurringAnswerAddSplitToThisAndFuture(KvCDEntry* entry);
  void recurringAnswerDeleteSplitOnlyFromThis(const QVariantMap& parameters);
  void recurringAnswerDeleteSplitFromAll(const QVariantMap& parameters);
  void recurringAnswerDeleteSplitFromThisAndFuture(const QVariantMap& parameters);
  void recurringAnswerDeleteTransactionOnlyThisTransaction(const QVariantMap& parameters);
  void recurringAnswerDeleteAllTransactions(const QVariantMap& parameters);
  void recurringAnswerDeleteThisAndFutureTransactions(const QVariantMap& parameters);
  void recurringAnswerDeleteReminderOnlyForThisTransaction(const QVariantMap& parameters);
  void recurringAnswerDeleteReminderForAllTransactions(const QVariantMap& parameters);
  void recurringAnswerDeleteReminderForThisAndFutureTransactions(const QVariantMap& parameters);
  KvCDRecurringSplit* recurringSplitForSplitEntry(KvCDSplitEntry* split) const;
  KvCDSplitEntry* searchIdenticalSplitEntryInEntry(KvCDSplitEntry* split, KvCDEntry* entry) const;
  void setTitleForAllMatchingSplitsInEntriesSetMatchingSplitEntry(const QString& title,
                                                                  const QList<KvCDEntry*>& entries,
                                                                  KvCDSplitEntry* split);
  void changeCommentForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
      const QString& comment, const QList<KvCDEntry*>& entries, KvCDSplitEntry* split);
  void changeTagsForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
      const QString& tags, const QList<KvCDEntry*>& entries, KvCDSplitEntry* split);
  void changeAmountToForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
      const kvp::Decimal& amount, const QList<KvCDEntry*>& entries, KvCDSplitEntry* split);
  void changeAmountSignForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
      const QList<KvCDEntry*>& entries, KvCDSplitEntry* split);
  void changeCategoryToForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
      KvCDCategory* category, const QList<KvCDEntry*>& entries, KvCDSplitEntry* split);
  void changeTransferTextAndRemoveOtherTransfersForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
      const QString& text, const QList<KvCDEntry*>& entries, KvCDSplitEntry* split);
  void
  changeTransferContactAndRemoveOtherTransfersForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
      KvCDContact* contact, const QList<KvCDEntry*>& entries, KvCDSplitEntry* split);
  void
  changeTransferAccountRelationAndRemoveOtherTransfersForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
      KvCDAccountRelationship* relation, const QList<KvCDEntry*>& entries, KvCDSplitEntry* split);
  void
  changeTransferAccountAndRemoveOtherTransfersForAllMatchingSplitsInEntriesSetMatchingSplitEntry(
      KvCDAccount* account, const QList<KvCDEntry*>& entries, KvCDSplitEntry* split);

  // ---- Merging two transactions (steps and answers; each ignores a null state).
  void mergeTransactionsATransactionB(KvCDBasisEntry* a, KvCDBasisEntry* b);
  void chooseDateA(const std::shared_ptr<KvCTempMergeTransaction>& merge);
  void chooseDateB(const std::shared_ptr<KvCTempMergeTransaction>& merge);
  void chooseEntryAToSolvedEntry(const std::shared_ptr<KvCTempMergeTransaction>& merge);
  void chooseEntryBToSolvedEntry(const std::shared_ptr<KvCTempMergeTransaction>& merge);
  void ceckTitle(const std::shared_ptr<KvCTempMergeTransaction>& merge);
  void chooseTitleA(const std::shared_ptr<KvCTempMergeTransaction>& merge);
  void chooseTitleB(const std::shared_ptr<KvCTempMergeTransaction>& merge);
  void chooseTitleAandB(const std::shared_ptr<KvCTempMergeTransaction>& merge);
  void checkCategory(const std::shared_ptr<KvCTempMergeTransaction>& merge);
  void chooseCategoryA(const std::shared_ptr<KvCTempMergeTransaction>& merge);
  void chooseCategoryB(const std::shared_ptr<KvCTempMergeTransaction>& merge);
  void checkCheckNumber(const std::shared_ptr<KvCTempMergeTransaction>& merge);
  void chooseCheckNumberA(const std::shared_ptr<KvCTempMergeTransaction>& merge);
  void chooseCheckNumberB(const std::shared_ptr<KvCTempMergeTransaction>& merge);
  void checkPayee(const std::shared_ptr<KvCTempMergeTransaction>& merge);
  void choosePayeeA(const std::shared_ptr<KvCTempMergeTransaction>& merge);
  void choosePayeeB(const std::shared_ptr<KvCTempMergeTransaction>& merge);
  void performMergeWithoutMoreQuests(const std::shared_ptr<KvCTempMergeTransaction>& merge);

  // The signed value of an entry or split (NaN without amount).
  static kvp::Decimal signedValue(const KvCDBasisEntry* object);
  // A split of an expense: stored positive, it leaves the account, and is shown and typed with
  // its entry's sign.
  static bool splitCountsAgainstItsStoredSign(const KvCDBasisEntry* object);
  // The account of an entry (its day's) or a split (its entry's).
  static KvCDAccount* accountOf(const KvCDBasisEntry* object);

 private:
  KvCLedgerServicesInterface* services() const;
  // The database's user record; null without one.
  KvCDUser* currentUser() const;
  // The end of the creation window of a rule (end mode 1 stores its end date); none when the
  // rule creates nothing (end mode 1 below one time).
  std::optional<QDateTime> creationLimitForRule(KvCDRecurringRule* rule);
  // `finished` from the first date beyond the creation window.
  void setFinishedForRuleStoppedAt(KvCDRecurringRule* rule, const QDateTime& stop);
  void reportChanged(KvCDBasisEntry* object, const QString& keyPath);
  void presentError(const KvErrorPtr& error);
  // Shows a question; its answers run through `answer` only while this manager lives.
  void addAnswerButton(const KvErrorPtr& question, const QString& name,
                       const std::function<void(KvCTransactionsManager*, const QVariant&)>& answer,
                       const QVariant& parameter);
  // The live object of an ID parameter (not deleted, with a context); null otherwise (logged).
  kvp::ManagedObject* liveObject(const QVariant& id) const;
  // The parameter dictionary of a question with its objects read back; empty when one is gone.
  QVariantMap liveParameters(const QVariantMap& parameters) const;
  // Marks that a save is wanted; made at once outside a batch, else at the outermost end.
  void requestDatabaseSave();
  // The rule's entries ordered by original date (entries without one last).
  static QList<KvCDEntry*> entriesByOriginalDate(const KvCDRecurringRule* rule);
  bool isMergeStateLive(const std::shared_ptr<KvCTempMergeTransaction>& merge) const;
  void askMergeQuestion(
      const QString& title, const QString& text,
      const QList<QPair<QString, void (KvCTransactionsManager::*)(
                                     const std::shared_ptr<KvCTempMergeTransaction>&)>>& buttons,
      const std::shared_ptr<KvCTempMergeTransaction>& merge);
  void applyAttributeToOne(KvCDBasisEntry* object, const QString& name, const QVariant& value);
  void applyAttributeToAll(KvCDBasisEntry* object, const QString& name, const QVariant& value);
  void addSplitToAllOfRule(KvCDEntry* entry);
  void deleteSplitFromAllOfRule(KvCDSplitEntry* split, quint64 mode);
  void deleteReminderForAllOfRule(KvCDEntry* entry);

  void cleanUpReports();
  void updateBudgetsForAccounts(const QList<KvCDAccount*>& accounts);
  void applyToAccount(const kvp::Decimal& difference, KvCDAccount* account);
  void notifyOrRecord(const QList<KvCDBasisEntry*>& objects, const QString& keyPath, bool analyses,
                      bool tagBudgets = false);
  bool isRecurring(KvCDBasisEntry* object);
  bool askRecurring(KvCDBasisEntry* object, const QString& parameter, const QVariant& value);
  KvCDDayBalance* newDayBalance(const QDateTime& date, KvCDAccount* account);
  void removeEntryFromDay(KvCDEntry* entry);
  void deleteObject(kvp::ManagedObject* object);
  void forgetInBatch(KvCDBasisEntry* object);
  KvErrorPtr transferRefusal(const char* descriptionKey, const char* solutionKey) const;
  KvCDBasisEntry* copySplitInto(KvCDSplitEntry* source, KvCDEntry* entry);
  void setPartnerSignedValue(KvCDBasisEntry* partner, const kvp::Decimal& signedValue);
  // The account's days dated after `after` (and before `before` when valid), through the batch's
  // day index when one serves, else by walking the account's days.
  QList<KvCDDayBalance*> daysOfAccountBetween(KvCDAccount* account, const QDateTime& after,
                                              const QDateTime& before = QDateTime());
  // The account's days after the calendar day of `date`.
  QList<KvCDDayBalance*> laterDaysOfAccount(KvCDAccount* account, const QDateTime& date);
  // Takes an emptied day out of its account and deletes it.
  void dropEmptyDay(KvCDDayBalance* day);
  // 23:59:59 of the day of `actual_Kv_date` (kept while that day lasts; within a batch, the
  // day the batch began on).
  QDateTime endOfToday();
  // Batch mode: a new entry's amount for every later day of its account is noted here and
  // added once per day before the undo manager closes its group (so the entry and its shifts
  // are undone together), before anything reads whole balances of the account, and at the
  // outermost end of the batch, instead of rewriting the later days for each entry.
  void addPendingShift(KvCDAccount* account, qint64 dayKey, const kvp::Decimal& amount);
  void applyPendingShifts(KvCDAccount* account);
  void applyAllPendingShifts();

  KvCAccountsManager* m_accounts;  // not owned; cleared when it goes away
  mutable KvCLedgerServicesInterface
      m_noServices;  // the least behaviour once the accounts manager is gone
  KvCControllerRegistry<KvCTransactionsGuiProtocol> m_controllers;
  const kvp::Decimal m_smallAmount;
  QSet<KvCDDayBalance*> m_dayBalancesToUpdateInGui;
  quint64 m_batchImportActive = 0;
  // Batch collections; `has…` tells whether the collection exists.
  QSet<KvCDEntry*> m_addedTransactions;
  QSet<KvCDSplitEntry*> m_addedSplits;
  QSet<KvCDBasisEntry*> m_changedTransactions;
  QSet<KvCDAccount*> m_affectedAccounts;
  QSet<KvCDAccount*> m_newTransactionsCountAccounts;  // told at the batch's end
  bool m_hasAddedTransactions = false;
  bool m_hasAddedSplits = false;
  bool m_hasChangedTransactions = false;
  bool m_hasAffectedAccounts = false;
  QList<KvCDAccount*> m_diffAccounts;  // the accounts of m_accountBalanceDiffs in order
  QHash<KvCDAccount*, kvp::Decimal> m_accountBalanceDiffs;
  bool m_hasAccountBalanceDiffs = false;
  // In batch mode only: the touched accounts' days by calendar day; dropped at the outermost end.
  std::unique_ptr<KvCDayBalanceIndex> m_dayIndex;
  std::unique_ptr<KvCMediaObjectsManagerInterface> m_mediaObjectsManager;
  QDateTime m_todayEndFrom, m_todayEnd;  // cache of endOfToday
  // A batch is one moment: its entries are all placed against the day it began on, so the
  // clock and the system time zone are asked once per batch rather than once per entry.
  bool m_todayFixedForBatch = false;
  // Per account: day key → amount to add to both balances of every day after that day.
  QHash<KvCDAccount*, QMap<qint64, kvp::Decimal>> m_pendingShifts;
  QMetaObject::Connection m_undoCheckpoint;  // to the context's undo manager during a batch
  // The undo manager whose group the outermost batch opened; null when it opened none.
  QPointer<kvp::UndoManager> m_batchUndoManager;
  // Reminders: the calendar store and the pending commit timer (both owned).
  std::unique_ptr<kvp::CalendarStore> m_cachedEventStore;
  std::unique_ptr<QTimer> m_eventStoreSaveTimer;
  bool m_saveAfterBatch = false;  // a reminder asked for a database save inside a batch
  // Expires with this manager: question answers hold it weakly.
  std::shared_ptr<KvCTransactionsManager*> m_alive;
};
