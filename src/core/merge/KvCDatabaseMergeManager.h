#pragma once

#include "KvCDatabaseMergeEngineInterface.h"
#include "KvCFileEncryptDecrypt.h"
#include "KvError.h"
#include "KvMapTable.h"
#include "SecureBuffer.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class CryptStoreKey;
class KvCDCategory;
class KvCDUser;
class KvCMergeWorkingCopyLock;
class KvCMergeConflictQuest;
class KvDatabaseMergeGuiCtrlProtocol;
class QColor;
class QImage;
class QTemporaryDir;
class QThread;

namespace kvp {
class ManagedObject;
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStoreCoordinator;
}  // namespace kvp

// Merges database B into a copy of database A on a thread of its own and hands the copy (the
// result store) to its delegate. The store files of A and B are never written: A's store is
// copied before anything is opened for writing and B is opened read-only; key files and
// resource files travel only through the delegate. Every start that returns true ends with
// exactly one of the delegate's failed, cancelled or finished reports; the result store is
// removed unless the merge finished.
//
// Threads: the object lives on the main thread (creation, setters, start, answers, every call
// of the delegate and the GUI). The merge thread runs the steps and owns the two contexts and
// every object in them; questions reach the GUI as snapshots. Answers come back through one slot
// guarded by `m_answerMutex` with a condition variable; the merge thread waits for each answer
// without a time-out. While the thread runs the manager keeps itself alive, so the delegate may
// release it in its end report. Not copyable.
class KvCDatabaseMergeManager : public QObject,
                                public KvCDatabaseMergeEngineInterface,
                                public std::enable_shared_from_this<KvCDatabaseMergeManager> {
  Q_OBJECT

 public:
  // Answer codes of the questions.
  enum Answer : quint64 {
    AnswerCancel = 0,
    AnswerKeepA = 1,
    AnswerTakeB = 2,
    AnswerBoth = 3,
    AnswerAlwaysA = 4,
    AnswerAlwaysB = 5,
    AnswerSameObject = 6,
    AnswerNotSameObject = 7
  };
  enum class Winner { None, A, B };

  // Pruning of delete logs: logs that stay per kind once they are older than 465 days.
  static constexpr qint64 kPruneStartCount = 9999;
  static constexpr qint64 kPruneAgeSeconds = 40176000;
  static constexpr qint64 kWinnerMaxDistanceSeconds = 27648000;

  // Removes the working copies and result containers of merges that ended without cleaning up
  // (a crash, power loss, a killed process) from the merge folder; never those of a merge that
  // still runs in any process. Done at start-up and before each merge makes its copy. Returns
  // the number of entries removed.
  static int removeAbandonedWorkingCopies();

  // Made with shared ownership (the running merge keeps itself alive through it).
  static std::shared_ptr<KvCDatabaseMergeManager> create(const QUrl& databaseAURL,
                                                         const QUrl& databaseBURL);
  ~KvCDatabaseMergeManager() override;
  KvCDatabaseMergeManager(const KvCDatabaseMergeManager&) = delete;
  KvCDatabaseMergeManager& operator=(const KvCDatabaseMergeManager&) = delete;

  // ---- KvCDatabaseMergeEngineInterface.
  QUrl databaseAURL() const override { return m_databaseAURL; }
  QUrl databaseBURL() const override { return m_databaseBURL; }
  void setMergeDelegate(KvDatabaseMergeDelegateProtocol* delegate) override {
    m_delegate = delegate;
  }
  KvDatabaseMergeDelegateProtocol* mergeDelegate() const override { return m_delegate; }
  void setIgnoreMergeOfResourceFilesFromDatabase_A_To_B(bool ignore) override;
  bool ignoreMergeOfResourceFilesFromDatabase_A_To_B() const override { return m_ignoreAToB; }
  void setLastSyncDateBetweenDatabases(const QDateTime& date) override;
  QDateTime lastSyncDateBetweenDatabases() const override { return m_lastSyncDate; }
  void setExtraDevicesInformation(const std::optional<QVariantMap>& info) override {
    m_extraDevicesInformation = info;
  }
  std::optional<QVariantMap> extraDevicesInformation() const override {
    return m_extraDevicesInformation;
  }
  QVariantMap& delegateCacheDict() override { return m_delegateCacheDict; }
  bool isMergeInProgress() const override { return m_inProgress.load(); }
  bool startMergeWithError(KvErrorPtr* error) override;
  // Removes the working copy's lock file (main thread, inside an end report: the merge thread
  // waits for the report meanwhile).
  void releaseWorkingCopy() override;
  void cancelMerge() override;
  void questionFinishedWithAnswer(quint64 answer) override;
  void fileURLAnswer(const QUrl& url) override;
  void fileNamesArrayForContentsOfFolderAnswer(const std::optional<QStringList>& names) override;
  void databasePasswordAnswer(const QString& password) override;
  QUrl databaseURLOfPasswordQuestion() const override;

  using ObjectMapTable = KvMapTable<kvp::ManagedObject*>;

  // ---- Names.
  QString nameDatabaseAWithDesc() const { return m_nameA; }
  QString nameDatabaseBWithDesc() const { return m_nameB; }
  QString displayNameForDatabaseA() const;
  QString displayNameForDatabaseB() const;
  QDateTime currentSyncDate() const { return m_currentSyncDate; }
  // The time of the merge; before the start only (tests, the synchronisation's clock).
  void setCurrentSyncDate(const QDateTime& date);
  // The pause after the sync-log phase (0.5 s, so the step can be read); before the start only.
  void setSyncLogsPauseMilliseconds(int milliseconds);
  bool isThreadCancelled() const { return m_cancelled.load(); }

  // ---- The winner rule, as a function of the dates alone.
  static Winner winnerForSyncDates(const QDateTime& dateA, const QDateTime& dateB,
                                   const QDateTime& lastSyncDate, const QDateTime& currentSyncDate,
                                   bool completeDifferentDatabases);
  kvp::ManagedObject* winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(
      const QDateTime& dateA, kvp::ManagedObject* objectA, const QDateTime& dateB,
      kvp::ManagedObject* objectB) const;
  // A kept against B (by its own date, equal values or the user's answer) is left no older than
  // B: B's later date would otherwise stand, and the next synchronisation would hand the object
  // to the B values just kept out. Never later than the merge's time.
  void raiseKeptDateToB(kvp::ManagedObject* a, const kvp::ManagedObject* b) const;
  bool isMergeOfCompleteDifferentDatabases() const { return m_isMergeOfCompleteDifferentDatabases; }
  qint64 autoConflictSolvingValue() const { return m_autoConflictSolvingValue; }

  // ---- Shared primitives of the kinds (merge thread).
  std::optional<QList<kvp::ManagedObject*>> allObjectsOfEntityNamedOfMocWithError(
      const QString& entityName, kvp::ManagedObjectContext* context, KvErrorPtr* error);
  std::optional<QSet<QString>> deletedSyncIDsForKindWithError(const QString& kind,
                                                              KvErrorPtr* error);
  // Objects: a kvp::ManagedObject* or a plain value standing for it. Answers 1, 2 or 3 (4 and
  // 5 come back as 1 and 2 and are remembered), 0 when the merge is cancelled.
  quint64
  askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
      const QString& question, const QVariant& objectA, const QVariant& objectB, bool allowBoth,
      const QString& propertyToHighlight, const std::optional<QVariantMap>& userDict,
      const QVariant& contextObject);
  // Answers 6 or 7, 0 when the merge is cancelled.
  quint64 askTheUserAboutSameObjectsObjectAObjectBUserDict(
      const QString& question, const QVariant& objectA, const QVariant& objectB,
      const std::optional<QVariantMap>& userDict);

  // ---- Sync logs.
  static std::optional<QList<kvp::ManagedObject*>> allDeleteLogsOfMocWithError(
      kvp::ManagedObjectContext* context, KvErrorPtr* error);
  bool mergeDeleteLogsWithError(KvErrorPtr* error);
  // B's delete logs that A does not know yet, copied into A (unsaved); false on a failed fetch.
  static bool copyDeleteLogsOfMocBIntoMocAWithError(kvp::ManagedObjectContext* mocB,
                                                    kvp::ManagedObjectContext* mocA,
                                                    KvErrorPtr* error);
  bool mergeSyncLogsWithErrorMinProgressMaxProgress(KvErrorPtr* error, float min, float max);
  // Prunes old delete logs when there are more than 9999; the caller saves. `now` is the
  // current time unless given.
  static bool deleteOldDeleteSyncLogsWithErrorManagedObjectContext(
      KvErrorPtr* error, kvp::ManagedObjectContext* context, const QDateTime& now = QDateTime());
  static void setLastSyncLogCheckDateForUserInMoc(kvp::ManagedObjectContext* context,
                                                  const QDateTime& now = QDateTime());

  // ---- User records.
  static KvCDUser* userOfMoc(kvp::ManagedObjectContext* context);
  bool mergeUserWithError(KvErrorPtr* error);
  bool mergeUserBIntoUserA();

  // ---- The phases of the kinds; each answers true until its kind is merged.
  bool mergeCategoriesWithErrorMinProgressMaxProgress(KvErrorPtr* error, float min, float max);
  bool mergeContactsWithErrorMinProgressMaxProgress(KvErrorPtr* error, float min, float max);
  bool mergeAccountsAndTransactionsAndOnlineProviderWithErrorMinProgressMaxProgress(
      KvErrorPtr* error, float min, float max);
  bool mergeStocksWithErrorMinProgressMaxProgress(KvErrorPtr* error, float min, float max);
  bool mergeBudgetsChartsAndReportsWithErrorMinProgressMaxProgress(KvErrorPtr* error, float min,
                                                                   float max);

  // ---- Opening (merge thread).
  std::shared_ptr<const kvp::ManagedObjectModel> managedObjectModel();
  bool openDatabaseBResultWithError(KvErrorPtr* error);
  bool openDatabaseAResultWithError(KvErrorPtr* error);
  bool createCopyOfDatabaseAStoreFile(KvErrorPtr* error);
  void closeDatabaseA();
  void closeDatabaseB();
  bool getKeyFileForDatabaseAWithError(KvErrorPtr* error);
  bool getKeyFileForDatabaseBWithError(KvErrorPtr* error);
  bool saveKeyFileForDatabaseAWithError(KvErrorPtr* error);
  bool saveKeyFileForDatabaseBWithError(KvErrorPtr* error);
  // The password the user gave (empty when none or cancelled), in a wiped buffer.
  kvp::SecureBuffer askGuiFromMergedThreadForPasswordOfDatabaseWithLocalizedQuestion(
      const QString& question, const QUrl& database);
  // The database manager's wait and count of wrong passwords, asked on the main thread: a
  // password typed into the merge's question waits and counts as one typed at the open.
  int secondsBeforePasswordTryOfDatabase(const QUrl& database);
  void notePasswordTriedForDatabase(const QUrl& database, bool wrong);

  // Benchmarks: the steps of the kinds on two contexts opened elsewhere, without a merge thread.
  // Steps that ask the user or the delegate must then be called from another thread while this
  // one runs its event loop. The user records of the two contexts become the merge's. Before any
  // merge only.
  void adoptContextsForBenchmark(std::unique_ptr<kvp::ManagedObjectContext> a,
                                 std::unique_ptr<kvp::ManagedObjectContext> b,
                                 bool completeDifferentDatabases, const QString& passwordA = {},
                                 const std::optional<QVariantMap>& keysA = std::nullopt);
  kvp::ManagedObjectContext* mocA() const { return m_mocA.get(); }
  kvp::ManagedObjectContext* mocB() const { return m_mocB.get(); }
  KvCDUser* userA() const { return m_userA; }
  KvCDUser* userB() const { return m_userB; }
  QUrl database_A_Result_SQLStoreURL() const { return m_resultStoreURL; }
  bool saveMocA(KvErrorPtr* error);

  // ---- Resource files (images of categories, contacts and accounts; attachments). One path
  // for the four kinds; every listing, file and hand-over goes through the delegate.
  enum class ResourceFileKind { CategoryImages, ContactImages, AccountImages, MediaFiles };
  // True when every file named by the result's objects of `kind` is present in A (and in B
  // unless that direction is off) or was handed to the delegate; false on a fetch error or an
  // encrypted side without key file.
  bool mergeResourceFilesOfKindWithError(ResourceFileKind kind, KvErrorPtr* error);
  bool mergeCategoryImageFiles(KvErrorPtr* error) {
    return mergeResourceFilesOfKindWithError(ResourceFileKind::CategoryImages, error);
  }
  bool mergeContactImageFiles(KvErrorPtr* error) {
    return mergeResourceFilesOfKindWithError(ResourceFileKind::ContactImages, error);
  }
  bool mergeAccountImageFiles(KvErrorPtr* error) {
    return mergeResourceFilesOfKindWithError(ResourceFileKind::AccountImages, error);
  }
  bool mergeMediaFiles(KvErrorPtr* error) {
    return mergeResourceFilesOfKindWithError(ResourceFileKind::MediaFiles, error);
  }
  // The picture of one file of database `databaseURL` for a question: the plain file, else the
  // encrypted one decrypted with the kind's password; null when there is none.
  QImage askDelegateForImageOfKindWithNameForDatabaseURL(ResourceFileKind kind, const QString& name,
                                                         const QUrl& databaseURL);
  QImage askDelegateForCategoryImageWithNameForDatabaseURL(const QString& name,
                                                           const QUrl& databaseURL);
  // The names of pictures and attachments the merge left out because they are not plain file
  // names (each also logged); read it once the merge has ended (the merge thread fills it).
  QStringList skippedResourceFileNames() const { return m_skippedResourceFileNames; }

  // ---- Categories.
  std::optional<QList<kvp::ManagedObject*>> allCatergoriesOfMocWithError(
      kvp::ManagedObjectContext* context, KvErrorPtr* error);
  bool buildCategoriesMapTableWithWithBCatgeoriesWithError(
      const QList<kvp::ManagedObject*>& categoriesB, KvErrorPtr* error);
  bool fillMapTableWithNameMappingForCategoriesAAndCategoriesB(
      const QList<kvp::ManagedObject*>& categoriesA, const QList<kvp::ManagedObject*>& categoriesB);
  bool mergeCategoryAWithCategoryBWithError(KvCDCategory* a, KvCDCategory* b, KvErrorPtr* error);
  // Renders a built-in symbol ("#name" without the "#") tinted with a colour for questions; the
  // application installs the SVG renderer. Without one, symbols are shown by their names.
  using SymbolRenderer = std::function<QImage(const QString& name, const QColor& color)>;
  void setSymbolRenderer(SymbolRenderer renderer) { m_symbolRenderer = std::move(renderer); }

  // ---- Contacts. Matching: by sync ID within one family, else by unique bank accounts, e-mail
  // addresses, phone numbers or other names, then names and nicknames, each confirmed by the
  // user; B contacts without a partner are copied into A with B's identity.
  bool buildContactsMapTableWithWithBCContactsWithError(const QList<kvp::ManagedObject*>& contactsB,
                                                        KvErrorPtr* error);
  // False when the matching was ended by the cancelled merge or a cancelled answer.
  bool fillMapTableWithNameAndAccountRelationMappingForContactsAAndContactsB(
      const QList<kvp::ManagedObject*>& contactsA, const QList<kvp::ManagedObject*>& contactsB);
  // 6 the same, 7 not the same, 0 cancelled.
  quint64 askTheUserAboutSameContactAAndContactB(kvp::ManagedObject* a, kvp::ManagedObject* b);
  bool mergeContactAWithContactBWithError(kvp::ManagedObject* a, kvp::ManagedObject* b,
                                          KvErrorPtr* error);
  QImage askDelegateForContactImageWithNameForDatabaseURL(const QString& name,
                                                          const QUrl& databaseURL);
  // The contact picture of that name from A, else from B; null when neither has it.
  QImage contactImageNamed(const QString& name);
  // The details of the contacts, one kind each; false only on a failed fetch.
  bool mergeEmailsWithError(KvErrorPtr* error);
  bool mergePhoneNumbersWithError(KvErrorPtr* error);
  bool mergeOtherNamesWithError(KvErrorPtr* error);
  bool mergeAddressesWithError(KvErrorPtr* error);
  bool mergeContactAccountRelationsWithError(KvErrorPtr* error);

  // ---- The account tree: folders (the two roots paired by their role), then accounts.
  bool buildAccountListsMapTableWithBAccountListsWithAccountListsMapTable(
      const QList<kvp::ManagedObject*>& listsB, KvMapTable<kvp::ManagedObject*>& map,
      KvErrorPtr* error);
  void fillMapTableByCreateNewAccountListsForAccountListsFromBWithAccountListsMapTable(
      const QList<kvp::ManagedObject*>& listsB, KvMapTable<kvp::ManagedObject*>& map);
  bool mergeAccountListAWithAccountListBWithAccountListsMapTable(
      kvp::ManagedObject* a, kvp::ManagedObject* b, KvMapTable<kvp::ManagedObject*>& map,
      KvErrorPtr* error);
  bool buildAccountsMapTableWithBAccountsWithErrorWithAccountListsMapTable(
      const QList<kvp::ManagedObject*>& accountsB, KvErrorPtr* error,
      KvMapTable<kvp::ManagedObject*>& lists);
  void fillMapTableByCreateNewAccountsForAccountsFromBWithAccountListsMapTable(
      const QList<kvp::ManagedObject*>& accountsB, KvMapTable<kvp::ManagedObject*>& lists);
  // An account or folder made from B without a currency takes A's main currency.
  void giveMainCurrencyWhereNone(kvp::ManagedObject* object) const;
  bool mergeAccountAWithAccountBWithAccountListsMapTable(kvp::ManagedObject* a,
                                                         kvp::ManagedObject* b,
                                                         KvMapTable<kvp::ManagedObject*>& lists,
                                                         KvErrorPtr* error);
  // Folders, the deleted entries and splits, then accounts; false on a failed fetch.
  bool mergeAccountTreeWithError(KvErrorPtr* error);
  // ---- Reconcile periods.
  bool buildReconcileMapTableWithBReconcileObjectsWithReconcileMapTable(
      const QList<kvp::ManagedObject*>& periodsB, KvMapTable<kvp::ManagedObject*>& map,
      KvErrorPtr* error);
  void fillMapTableByCreateNewReconcileForReconcileFromBWithReconcileMapTable(
      const QList<kvp::ManagedObject*>& periodsB, KvMapTable<kvp::ManagedObject*>& map);
  void transferAttributesFromReconcileBToReconcileA(kvp::ManagedObject* b, kvp::ManagedObject* a);
  bool mergeReconcileAWithReconcileBWithReconcileMapTable(kvp::ManagedObject* a,
                                                          kvp::ManagedObject* b,
                                                          KvMapTable<kvp::ManagedObject*>& map,
                                                          KvErrorPtr* error);
  // The periods of B, with the progress value shown when there are any.
  bool mergeReconcilePeriodsWithError(KvErrorPtr* error, float progress);

  // ---- Online access: HBCI and OFX providers (one map for both kinds), then the relations of
  // the accounts to them.
  bool buildHBCIProviderMapTableWithBHBCIProviderWithOnlineProviderMapTable(
      const QList<kvp::ManagedObject*>& providersB, ObjectMapTable& map, KvErrorPtr* error);
  bool buildOFXProviderMapTableWithBOFXProviderWithOnlineProviderMapTable(
      const QList<kvp::ManagedObject*>& providersB, ObjectMapTable& map, KvErrorPtr* error);
  void transferAttributesFromHBCIProviderBToHBCIProviderA(kvp::ManagedObject* b,
                                                          kvp::ManagedObject* a);
  void transferAttributesFromOFXProviderBToOFXProviderA(kvp::ManagedObject* b,
                                                        kvp::ManagedObject* a);
  bool mergeHBCIProviderAWithHBCIProviderBWithOnlineProviderMapTable(kvp::ManagedObject* a,
                                                                     kvp::ManagedObject* b,
                                                                     ObjectMapTable& map,
                                                                     KvErrorPtr* error);
  bool mergeOFXProviderAWithOFXProviderBWithOnlineProviderMapTable(kvp::ManagedObject* a,
                                                                   kvp::ManagedObject* b,
                                                                   ObjectMapTable& map,
                                                                   KvErrorPtr* error);
  bool buildOnlineRelationsMapTableWithBOnlineRelationsWithOnlineRelationsMapTable(
      const QList<kvp::ManagedObject*>& relationsB, ObjectMapTable& relations,
      ObjectMapTable& providers, KvErrorPtr* error);
  void fillMapTableByCreateNewOnlineRelationForOnlineRelationsFromB(
      const QList<kvp::ManagedObject*>& relationsB, ObjectMapTable& relations,
      ObjectMapTable& providers);
  bool mergeOnlineRelationAWithOnlineRelationB(kvp::ManagedObject* a, kvp::ManagedObject* b,
                                               KvErrorPtr* error);
  // The localised text of an automatic fetch interval in seconds (0 manual, -1 at start-up, -2
  // the application's setting).
  static QString loadTimeIntervalDescriptionStringForSecounds(qint64 seconds);
  // Providers of both kinds into `providers` (B to A); false on a failed fetch.
  bool mergeOnlineProvidersWithError(ObjectMapTable& providers, KvErrorPtr* error);
  bool mergeOnlineRelationsWithError(ObjectMapTable& providers, KvErrorPtr* error);

  // ---- Recurring rules and their splits. The structure-change sets tell the transaction merge
  // which side's schedule prevails.
  bool mapAndMergeRecurringsRulesFromBWithRuleMapTable(const QList<kvp::ManagedObject*>& rulesB,
                                                       ObjectMapTable& rules, KvErrorPtr* error);
  bool buildRecurringRuleMapTableWithBRecurringRules(const QList<kvp::ManagedObject*>& rulesB,
                                                     ObjectMapTable& rules, KvErrorPtr* error);
  void fillMapTableByCreateNewRecurringRulesForRecuringRulesFromB(
      const QList<kvp::ManagedObject*>& rulesB, ObjectMapTable& rules);
  bool mergeRecurringRuleAWithRecurringRuleB(kvp::ManagedObject* a, kvp::ManagedObject* b,
                                             KvErrorPtr* error);
  bool isRecurringRuleAEqualToRecurringRuleB(const kvp::ManagedObject* a,
                                             const kvp::ManagedObject* b) const;
  bool isThereAStructureChangeBetweenRuleAAndRuleB(const kvp::ManagedObject* a,
                                                   const kvp::ManagedObject* b) const;
  void transferAttributesFromRecurringRuleBToRecurringRuleA(kvp::ManagedObject* b,
                                                            kvp::ManagedObject* a);
  bool buildRecurringSplitMapTableWithBRecurringSplits(const QList<kvp::ManagedObject*>& splitsB,
                                                       ObjectMapTable& rules,
                                                       ObjectMapTable& splits, KvErrorPtr* error);
  bool mergeRecurringSplitAWithRecurringSplitB(kvp::ManagedObject* a, kvp::ManagedObject* b,
                                               ObjectMapTable& rules, KvErrorPtr* error);
  bool isRecurringSplitAEqualToRecurringSplitB(const kvp::ManagedObject* a,
                                               const kvp::ManagedObject* b) const;
  void transferAttributesFromRecurringSplitBToRecurringSplitA(kvp::ManagedObject* b,
                                                              kvp::ManagedObject* a,
                                                              ObjectMapTable& rules);
  QSet<kvp::ManagedObject*> structureChangeRecRulesBWinnerB, structureChangeRecRulesAWinnerA;

  // ---- Contents of one pair of accounts: day balances by sync ID and day, transactions by sync
  // ID (also across day balances and accounts), by the generated prefix of a recurring rule and
  // by the bank's import data, new ones created at B's position; splits likewise. Deletions
  // recorded by either side are honoured unless a rule kept its structure. A search that fails
  // with an error fails the merge: a transaction is never deleted because it was not read.
  bool mergeContentsOfAccountBAndAccountARecurringRulesMapTableWithError(
      kvp::ManagedObject* accountB, kvp::ManagedObject* accountA, ObjectMapTable& rules,
      KvErrorPtr* error);
  bool buildAndMergeDayBalancesMapTableForAccountBAndAccountARecurringRulesMapTableWithError(
      kvp::ManagedObject* accountB, kvp::ManagedObject* accountA, ObjectMapTable& rules,
      KvErrorPtr* error);
  bool fillMapTableByCreateNewDayBalancesForDayBalancesFromBForAccountAWithDayBalancesMapTable(
      const QList<kvp::ManagedObject*>& daysB, kvp::ManagedObject* accountA, ObjectMapTable& map);
  bool mergeDayBalanceAWithDayBalanceBWithError(kvp::ManagedObject* a, kvp::ManagedObject* b,
                                                KvErrorPtr* error);
  // False when a search failed with an error (the transaction is then kept) or a delete log
  // could not be removed.
  bool checkForDeletedTransactionsForDayBalanceRecurringRulesMapTable(kvp::ManagedObject* dayA,
                                                                      ObjectMapTable& rules);
  bool checkForDeletedSplitTransactionsInSetRecurringRulesMapTable(
      const QList<kvp::ManagedObject*>& splitsA, ObjectMapTable& rules);
  bool mergeTransactionsOfDayBalanceBWithDayBalanceARecurringRulesMapTableError(
      kvp::ManagedObject* dayB, kvp::ManagedObject* dayA, ObjectMapTable& rules, KvErrorPtr* error);
  // The transaction of `context` with that sync ID, else one with the same generated prefix
  // (the user picks among several); null when there is none or the fetch failed (the error is
  // then in `error`).
  kvp::ManagedObject* searchEntryWithSyncIDExistingEntryInOtherMocInManagedObjectContextError(
      const QString& syncID, kvp::ManagedObject* existing, kvp::ManagedObjectContext* context,
      KvErrorPtr* error);
  // Removes A's delete logs of that ID; false for no ID, a failed fetch or no log.
  bool deleteSyncDeleteLogObjectForSyncID(const QString& syncID);
  kvp::ManagedObject* createNewEntryAFromEntryBDayBalanceARecurringRulesMapTableError(
      kvp::ManagedObject* b, kvp::ManagedObject* dayA, ObjectMapTable& rules, KvErrorPtr* error);
  kvp::ManagedObject* createNewSplitEntryAFromSplitEntryBMainEntryAError(kvp::ManagedObject* b,
                                                                         kvp::ManagedObject* entryA,
                                                                         KvErrorPtr* error);
  // Writes a delete log in A for an object of that kind ("Entry", "SplitEntry").
  void writeDeleteLogInAForSyncIDOfKind(const QString& syncID, const QString& kind);
  // "#r#<rule>#d#<day>" of a generated ID "…#id#<own>" (empty when there is none), and the rule
  // part between "#r#" and "#d#".
  static QString generatedPrefixOfSyncID(const QString& syncID);
  static QString rulePartOfSyncID(const QString& syncID);

  // ---- Differences of a recognised transaction or split pair: the winner rule or the user.
  bool solveConflictsBetweenEntryAAndEntryBRecurringRulesMapTableMappedTransactionsWithError(
      kvp::ManagedObject* a, kvp::ManagedObject* b, ObjectMapTable& rules,
      ObjectMapTable& mappedTransactions, KvErrorPtr* error);
  void transferRelevantAttributesFromEntryBToEntryA(kvp::ManagedObject* b, kvp::ManagedObject* a);
  bool mergeSplitsOfEntryBWithSplitsOfEntryARecurringRulesMapTableMappedTransactionsError(
      kvp::ManagedObject* b, kvp::ManagedObject* a, ObjectMapTable& rules,
      ObjectMapTable& mappedTransactions, KvErrorPtr* error);
  kvp::ManagedObject*
  searchSplitEntryWithSyncIDExistingSplitEntryInOtherMocMappedTransactionsInManagedObjectContextError(
      const QString& syncID, kvp::ManagedObject* existing, const ObjectMapTable* mappedTransactions,
      kvp::ManagedObjectContext* context, KvErrorPtr* error);
  bool isSplitAEqualToSplitBMappedTransactions(kvp::ManagedObject* a, kvp::ManagedObject* b,
                                               const ObjectMapTable* mappedTransactions) const;
  bool solveConflictsBetweenSplitAAndSplitBMappedTransactionsWithError(
      kvp::ManagedObject* a, kvp::ManagedObject* b, ObjectMapTable& mappedTransactions,
      KvErrorPtr* error);
  void transferRelevantAttributesFromSplitBToSplitA(kvp::ManagedObject* b, kvp::ManagedObject* a);

  // ---- After all accounts: moves to another day balance or main transaction, and transfer
  // partners, each run first over the conflicts (asked) and then over B's wins. A member of the
  // first two sets without counterpart fails the check without an error object.
  bool analyseDayBalanceConflictOfTransactionsFromBVersionBISWinnerError(
      const QSet<kvp::ManagedObject*>& transactionsB, bool versionBIsWinner, KvErrorPtr* error);
  bool analyseMainEntryConflictOfSplitsFromBVersionBIsWinnerError(
      const QSet<kvp::ManagedObject*>& splitsB, bool versionBIsWinner, KvErrorPtr* error);
  bool analyseTransferStatusOfTransactionsFromBVersionBISWinnerError(
      const QSet<kvp::ManagedObject*>& objectsB, bool versionBIsWinner, KvErrorPtr* error);

  // ---- Attachments: created only under a transaction that has a surviving counterpart,
  // deleted ones removed at once, then the files.
  bool mergeMediaObjectsWithErrorMinProgressMaxProgress(KvErrorPtr* error, float min, float max);
  bool buildMediaMapTableWithBMediaObjectsWithMediaMapTableWithError(
      const QList<kvp::ManagedObject*>& mediaB, ObjectMapTable& map, KvErrorPtr* error);
  void fillMapTableByCreateNewMediaForMediasFromBWithMediaMapTable(
      const QList<kvp::ManagedObject*>& mediaB, ObjectMapTable& map);
  bool mergeMediaAWithMediaBWithMediaMapTableWithError(kvp::ManagedObject* a, kvp::ManagedObject* b,
                                                       ObjectMapTable& map, KvErrorPtr* error);
  void transferAttributesFromMediaBToMediaA(kvp::ManagedObject* b, kvp::ManagedObject* a);
  // At most 128 × 128: the file as a picture, else its type's icon, else the file symbol; null
  // when none can be made (no clear file, no symbol).
  QImage previewImageForMediaObject(kvp::ManagedObject* media);

  // The check sets of the transaction merge (B objects; their counterparts are in
  // specialTransactionsMapTable).
  QSet<kvp::ManagedObject*> transactionsFromBToCheckTransfersWithBWinner,
      transactionsFromBToCheckTransfersWithConflict, transactionsFromBToCheckDayBalancesWithBWinner,
      transactionsFromBToCheckDayBalancesWithConflict, splitsFromBToCheckMainEntryWithBWinner,
      splitsFromBToCheckMainEntryWithConflict;
  // The IDs of the deleted entries and splits while the accounts are merged; none outside.
  std::optional<QSet<QString>> deletedTransactionIDs, deletedSplitTransactionIDs;

  // Tests: a fetch of the transaction merge's searches in `context` for that entity fails when
  // the hook answers true.
  using FetchFailureHook =
      std::function<bool(kvp::ManagedObjectContext* context, const QString& entityName)>;
  void setSearchFetchFailureForTesting(FetchFailureHook hook) {
    m_searchFetchFailure = std::move(hook);
  }

  // ---- After the contents of the accounts: balances from the start amounts and the active
  // entries, and the last creation dates of the rules from their entries.
  void recomputeBalancesOfAccountsInA();
  bool updateLastCreationDatesOfRecurringRulesWithError(KvErrorPtr* error);

  // ---- Stocks: folders (the two roots paired by role), stocks, their prices by day and their
  // buys by sync ID.
  bool buildStockFolderMapTableWithBStockFolders(const QList<kvp::ManagedObject*>& foldersB,
                                                 ObjectMapTable& folders, KvErrorPtr* error);
  bool mergeStockFolderAWithStockFolderB(kvp::ManagedObject* a, kvp::ManagedObject* b,
                                         ObjectMapTable& folders, KvErrorPtr* error);
  bool buildStocksMapTableWithBStocks(const QList<kvp::ManagedObject*>& stocksB,
                                      ObjectMapTable& stocks, KvErrorPtr* error,
                                      ObjectMapTable& folders, const QSet<QString>& deletedEntryIDs,
                                      const QSet<QString>& deletedBuyIDs);
  bool mergeStockAWithStockB(kvp::ManagedObject* a, kvp::ManagedObject* b, ObjectMapTable& folders,
                             const QSet<QString>& deletedEntryIDs,
                             const QSet<QString>& deletedBuyIDs, KvErrorPtr* error);
  bool buildStockEntriesMapTableWithBStocksEntries(const QList<kvp::ManagedObject*>& entriesB,
                                                   const QList<kvp::ManagedObject*>& entriesA,
                                                   ObjectMapTable& map,
                                                   const QSet<QString>& deletedEntryIDs,
                                                   kvp::ManagedObject* stockA, KvErrorPtr* error);
  bool mergeStockEntryAWithStockEntryB(kvp::ManagedObject* a, kvp::ManagedObject* b,
                                       KvErrorPtr* error);
  bool buildStockBuyMapTableWithBStocksBuys(const QList<kvp::ManagedObject*>& buysB,
                                            const QList<kvp::ManagedObject*>& buysA,
                                            ObjectMapTable& map, const QSet<QString>& deletedBuyIDs,
                                            kvp::ManagedObject* stockA, KvErrorPtr* error);
  bool mergeStockBuyAWithStockBuyB(kvp::ManagedObject* a, kvp::ManagedObject* b, KvErrorPtr* error);

  // ---- Budgets, charts and reports: two trees of folders (roots paired by role) and objects
  // that share the analyser settings.
  enum class AnalyserKind { BudgetFolder, Budget, AnalysesFolder, Chart, Report };
  bool buildAnalyserFolderMapTable(AnalyserKind kind, const QList<kvp::ManagedObject*>& foldersB,
                                   ObjectMapTable& folders, KvErrorPtr* error);
  bool mergeAnalyserFolderAWithFolderB(AnalyserKind kind, kvp::ManagedObject* a,
                                       kvp::ManagedObject* b, ObjectMapTable& folders,
                                       KvErrorPtr* error);
  bool buildAnalyserObjectMapTable(AnalyserKind kind, const QList<kvp::ManagedObject*>& objectsB,
                                   ObjectMapTable& objects, KvErrorPtr* error,
                                   ObjectMapTable& folders);
  void transferAttributesFromAnalyserObjectBToAnalyserObjectA(AnalyserKind kind,
                                                              kvp::ManagedObject* b,
                                                              kvp::ManagedObject* a);
  bool mergeAnalyserObjectAWithObjectB(AnalyserKind kind, kvp::ManagedObject* a,
                                       kvp::ManagedObject* b, ObjectMapTable& folders,
                                       KvErrorPtr* error);

  // ---- Analyser settings: filter sets expressed as objects of A, the same-settings test, and
  // the copy with B's filter members replaced by their counterparts.
  void transferAttributesExceptListFromAnalyserObjectBToAnalyserObjectA(kvp::ManagedObject* b,
                                                                        kvp::ManagedObject* a);
  bool sameAnalyserObjectAAndAnalyserObjectB(kvp::ManagedObject* a, kvp::ManagedObject* b);
  std::optional<QList<kvp::ManagedObject*>> assignedContactsInAForAnalyserObjectAorB(
      kvp::ManagedObject* object);
  std::optional<QList<kvp::ManagedObject*>> assignedCategoriesInAForAnalyserObjectAorB(
      kvp::ManagedObject* object);
  std::optional<QList<kvp::ManagedObject*>> activeAccountsInAForAnalyserObjectAorB(
      kvp::ManagedObject* object);
  std::optional<QList<kvp::ManagedObject*>> inactiveAccountsInAForAnalyserObjectAorB(
      kvp::ManagedObject* object);
  std::optional<QList<kvp::ManagedObject*>> oldAccountsInAForAnalyserObjectAorB(
      kvp::ManagedObject* object);
  std::optional<QStringList> assingedAccountNamesInAForAnalyserObjectAorB(
      kvp::ManagedObject* object);
  std::optional<QStringList> assingedCategoryNamesInAForAnalyserObjectAorB(
      kvp::ManagedObject* object);
  std::optional<QStringList> assingedContactNamesInAForAnalyserObjectAorB(
      kvp::ManagedObject* object);

  // ---- Map tables and working sets of the kinds (merge thread; released by removeCacheObjects).
  // Each maps an object of database B to its counterpart in database A.
  ObjectMapTable mappedAccounts, mappedCategories, mappedContacts, mappedContactAccountRelations,
      mappedDayBalances, specialTransactionsMapTable, specialTransactionsMappingWithAKeys,
      specialTransactionsMappingWithBKeys;
  QSet<kvp::ManagedObject*> addedCategoriesInDatabaseA, addedContactsInDatabaseA;
  // The trash sets, deleted in this order after the last phase.
  QSet<kvp::ManagedObject*> analyserObjectsToDelete, reconcileObjectsToDelete,
      transactionObjectsToDelete, contactObjectsToDelete, categoriesToDelete,
      onlineRelationsToDelete, onlineProviderObjectsToDelete, recurringRuleObjectsToDelete,
      accountObjectsToDelete, stockObjectsToDelete;
  bool deleteTrashSets();
  void removeCacheObjects();

 private:
  KvCDatabaseMergeManager(const QUrl& databaseAURL, const QUrl& databaseBURL);

  // Threads.
  void runMerge();
  void runMergeSteps();
  void finishMergeThread();
  void runOnMainThreadAndWait(const std::function<void()>& work);
  void runOnMainThread(std::function<void()> work);

  // Questions and the answer slot.
  std::optional<QVariantMap> askAndWait(std::function<void()> askOnMainThread);
  std::optional<QVariantMap> waitAndGetGuiAnswer();
  void guiAnswerFromAndOnMainThread(const std::optional<QVariantMap>& answer);
  void askUserOnMainThread(const std::shared_ptr<const KvCMergeConflictQuest>& question);
  std::optional<QVariantMap> askQuestion(const std::shared_ptr<KvCMergeConflictQuest>& question);
  void cancelPasswordQuest();

  // Resource files: requests to the delegate, each waited for (merge thread).
  std::optional<QStringList> askDelegateForContentsOfFolder(int delegateKind,
                                                            const QUrl& databaseURL);
  QUrl askDelegateForFileURL(int delegateKind, const QString& name, const QUrl& databaseURL);
  void handOverFolder(int delegateKind, std::unique_ptr<QTemporaryDir> dir,
                      const QUrl& databaseURL);
  // Categories.
  QVariantMap categoryImagesUserInfo(kvp::ManagedObject* a, kvp::ManagedObject* b);
  QVariant symbolPicture(const QString& imageName, const QColor& color, bool isA);
  void mergeSuperCategories(const QList<kvp::ManagedObject*>& categoriesB);
  // Contacts.
  std::optional<QList<kvp::ManagedObject*>> allContactsOfMocWithError(
      kvp::ManagedObjectContext* context, KvErrorPtr* error);
  std::optional<QVariantMap> contactImagesUserInfo(kvp::ManagedObject* a, kvp::ManagedObject* b);
  kvp::ManagedObject* copyContactIntoDatabaseA(kvp::ManagedObject* b);
  QVariant contactPictureForQuestion(kvp::ManagedObject* contact, bool isA,
                                     kvp::ManagedObject* tintFrom);
  struct ContactDetailKind;
  bool mergeContactDetailsOfKindWithError(const ContactDetailKind& kind, KvErrorPtr* error);

  // GUI.
  void createAndOpenMergeGuiCtrl();
  void closeMergeGuiCtrl();
  void updateGuiProgressTo(float progress);
  void updateGuiProgressDescription(const QString& text);

  // Opening.
  std::shared_ptr<kvp::PersistentStoreCoordinator>
  persistentStoreCoordinatorErrorPasswordFailedBecauseOfWrongPassword(bool isA, KvErrorPtr* error,
                                                                      const QString& password,
                                                                      bool* wrongPassword);
  kvp::ManagedObjectContext* managedObjectContextErrorDatabasePasswordFailedBecauseOfWrongPassword(
      bool isA, KvErrorPtr* error, const QString& password, bool* wrongPassword);
  bool openDatabaseResultWithError(bool isA, KvErrorPtr* error);
  // False, with an error naming B, when B's store file is empty, when opening it met damaged
  // pages or, with `contentsToo` (B open), when its pages do not read whole (a file cut short).
  bool storeOfDatabaseBIsWholeWithError(bool contentsToo, KvErrorPtr* error);
  bool getKeyFileForDatabaseWithError(bool isA, KvErrorPtr* error);
  bool saveKeyFileForDatabaseWithError(bool isA, KvErrorPtr* error);

  QUrl m_databaseAURL;
  QUrl m_databaseBURL;
  QString m_nameA;
  QString m_nameB;
  std::optional<QVariantMap> m_extraDevicesInformation;
  std::atomic<KvDatabaseMergeDelegateProtocol*> m_delegate{nullptr};  // not owned
  std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> m_guiCtrl;
  std::unique_ptr<QThread> m_thread;
  std::shared_ptr<KvCDatabaseMergeManager> m_keepAlive;  // while the thread runs
  std::atomic<bool> m_inProgress{false};
  std::atomic<bool> m_cancelled{false};
  QDateTime m_currentSyncDate;
  QDateTime m_lastSyncDate;
  bool m_isMergeOfCompleteDifferentDatabases = true;
  bool m_ignoreAToB = false;
  qint64 m_autoConflictSolvingValue = 0;
  int m_syncLogsPauseMs = 500;
  QVariantMap m_delegateCacheDict;
  SymbolRenderer m_symbolRenderer;

  // Merge thread only.
  KvErrorPtr m_error;
  QUrl m_storeAURL;
  QUrl m_storeBURL;
  QUrl m_resultStoreURL;
  std::shared_ptr<const kvp::ManagedObjectModel> m_model;
  std::shared_ptr<kvp::PersistentStoreCoordinator> m_coordinatorA;
  std::shared_ptr<kvp::PersistentStoreCoordinator> m_coordinatorB;
  std::unique_ptr<kvp::ManagedObjectContext> m_mocA;
  std::unique_ptr<kvp::ManagedObjectContext> m_mocB;
  // The passwords of the two databases, masked in wiped buffers, only until their keys are
  // derived (both stores open, both key files read): forgetPasswords() wipes them, and from then
  // on the merge works with the keys alone.
  kvp::SecureBuffer m_passwordA;
  kvp::SecureBuffer m_passwordB;
  // Whether the database opened with a password (its resource files are encrypted); outlives
  // the password.
  bool m_protectedA = false;
  bool m_protectedB = false;
  std::optional<QVariantMap> m_keyFileDictionaryA;
  std::optional<QVariantMap> m_keyFileDictionaryB;
  // The keys derived for a database in this merge, each once per password: its store's (for
  // the metadata, the store and the check of B's pages) and its key file's (read, or derived
  // afresh when the file's was of an older form or count, to write the merged key file). Wiped
  // when the merge's caches go.
  struct DerivedKeys {
    std::shared_ptr<const CryptStoreKey> store;
    KvCFileEncryptDecrypt::SaltedKey keyFile;
  };
  DerivedKeys m_derivedKeysA;
  DerivedKeys m_derivedKeysB;
  std::shared_ptr<const CryptStoreKey> storeKeyOfDatabase(bool isA, const QString& password);
  // Wipes both passwords, also from the store keys, which keep what they derived.
  void forgetPasswords();
  KvCDUser* m_userA = nullptr;  // owned by m_mocA
  KvCDUser* m_userB = nullptr;  // owned by m_mocB
  QStringList m_skippedResourceFileNames;
  bool m_storeBDamaged = false;
  // Held from the making of A's working copy until the copy is gone or the delegate took the
  // merged store out of the merge folder.
  std::unique_ptr<KvCMergeWorkingCopyLock> m_workingCopyLock;

  FetchFailureHook m_searchFetchFailure;
  // The stored transactions and splits that have splits or attachments, by primary key and side
  // ("SplitEntryA", "MediaObjectB"), read once per merge with one statement each, so that a
  // pair without them costs no query; none when the statement failed.
  QHash<QString, std::optional<QSet<qint64>>> m_ownersWithMembers;
  bool basisEntryHasMembersOfEntity(kvp::ManagedObject* owner, const QString& memberEntity,
                                    const QString& relationship);
  // Turns an object of A that this merge has not changed (so far) back into a fault: a merge
  // reads every transaction of both databases, and keeping the values of those it left alone
  // would hold both databases in memory at once. Read again, the values come from A's store,
  // which still has them.
  void releaseUnchangedObjectOfA(kvp::ManagedObject* object);
  std::optional<QList<kvp::ManagedObject*>> searchFetchOfEntityInContext(
      const QString& entityName, const QString& predicateFormat, const QString& argument,
      kvp::ManagedObjectContext* context, KvErrorPtr* error);
  bool matchesBWinnerStructureChange(kvp::ManagedObject* ruleA, const QString& syncID,
                                     ObjectMapTable& rules) const;
  bool isCounterpartOfBWinnerStructureChange(kvp::ManagedObject* ruleA,
                                             ObjectMapTable& rules) const;
  void copyRelationsOfBasisEntryBToNewA(kvp::ManagedObject* b, kvp::ManagedObject* a);
  // The values of a transaction (or split, without the transaction's own ones) differ.
  bool basisEntryValuesDiffer(kvp::ManagedObject* a, kvp::ManagedObject* b, bool transaction) const;
  // Comments and tags of a pair without winner, asked with these question keys.
  void mergeCommentsAndTagsOfAAndB(kvp::ManagedObject* a, kvp::ManagedObject* b,
                                   const char* commentKey, const char* tagsKey,
                                   const QVariant& contextObject);
  void takeCommentAndTagsOfBIntoA(kvp::ManagedObject* b, kvp::ManagedObject* a);
  void transferRelevantBasisAttributesFromBToA(kvp::ManagedObject* b, kvp::ManagedObject* a);
  void setFinalChangeDateOfA(kvp::ManagedObject* a, const QDateTime& dateA, const QDateTime& dateB);
  // The icon of a file's type, at most 128 × 128; null when there is none.
  static QImage fileTypeIconForPath(const QString& path);

  // The answer slot.
  mutable std::mutex m_answerMutex;
  std::condition_variable m_answerCondition;
  bool m_questionPending = false;
  QUrl m_passwordQuestionURL;  // the database of the open password question
  bool m_answerStored = false;
  std::optional<QVariantMap> m_answer;
};
