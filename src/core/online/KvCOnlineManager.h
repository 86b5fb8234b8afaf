#pragma once

#include "KvCOnlineManagerInterface.h"
#include "NotificationCenter.h"
#include "SecureBuffer.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QSizeF>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class KavaroOFXController;
class KvBankInfoBank;
class KvHBCICard;
class KvHBCITanMedium;
class KvOFXBankInfoBank;
class KvCHBCICommunicatorTargetProtocol;
class KvCOFXCommunicatorTargetProtocol;
class KvCOnlineAccountSyncManager;
class KvHBCIJobValues;
class KvHBCIOnlineAccountSettings;
class KvHBCIParameterObject;
class KvOFXAccount;
class KvOFXUserSettings;
class KvCDHBCIProvider;
class KvCDOFXProvider;
class KvCHBCICommunicator;
class KvCOFXCommunicator;
class KvCOnlineGuiProtocol;
class KvHBCIUPDAccountObject;

namespace kvp {
class ManagedObjectContext;
}

// The online banking of one open database: its providers (FinTS and OFX logins), their
// connection data and standard import settings, the connections between providers and database
// accounts, and the windows that show them. The open database owns it and outlives it. Main
// thread only; everything works on the database's managed-object context.
class KvCOnlineManager : public KvCOnlineManagerInterface {
 public:
  explicit KvCOnlineManager(KvCOpenDatabaseManager* openDatabaseManager);
  ~KvCOnlineManager() override;
  KvCOnlineManager(const KvCOnlineManager&) = delete;
  KvCOnlineManager& operator=(const KvCOnlineManager&) = delete;

  KvCOpenDatabaseManager* openDatabaseManager() const { return m_openDatabaseManager; }

  // ---- The communicators, made on first use with the database's context key and banking
  // folders; the manager owns them until the database closes.
  KvCHBCICommunicator* hbciCommunicator();
  KvCOFXCommunicator* ofxCommunicator();
  // Cancels every job of both communicators and releases them.
  void databaseWillBeClosed() override;

  // ---- Banking logs (written by the communicators).
  // When the two communicators disagree, both are switched on and the answer is true.
  bool logOnlineCommunicationErrors();
  void setLogOnlineCommunicationErrors(bool value);
  bool logCompleteOnlineCommunication();
  void setLogCompleteOnlineCommunication(bool value);
  std::optional<QStringList> hbciLogFiles();
  std::optional<QStringList> ofxLogFiles();
  // A file named "KvOFX…" goes to the OFX communicator, any other to the HBCI communicator.
  bool deleteLogFileAtPathError(const QString& path, KvErrorPtr* error);
  // The password the logs of a password-protected database are encrypted with; empty otherwise.
  QString logFilesPassword() const;
  quint64 maxCountOfHBCILogs();
  void setMaxCountOfHBCILogs(quint64 count);
  quint64 maxCountOfOFXLogs();
  void setMaxCountOfOFXLogs(quint64 count);

  // ---- Windows. The manager holds them without owning them.
  // False for a null controller (nothing registered).
  bool addOnlineSettingsGuiController(KvCOnlineGuiProtocol* controller);
  // False when the controller is not registered.
  bool removeOnlineSettingsGuiController(KvCOnlineGuiProtocol* controller);
  void guiUpdateOnlineProviderAddedOrDeleted() override;
  void guiUpdateHBCIProviderKeyPath(KvCDHBCIProvider* provider, const QString& keyPath);
  void guiUpdateOFXProviderKeyPath(KvCDOFXProvider* provider, const QString& keyPath);
  // By the provider's kind; nothing for null or another kind.
  void guiUpdateOnlineProviderKeyPath(KvCDOnlineProvider* provider,
                                      const QString& keyPath) override;
  void guiUpdateOnlineProviderRelationKeyPath(KvCDOnlineProviderRelation* relation,
                                              const QString& keyPath);

  // ---- Providers, sorted by `index` (equal indexes in no fixed order); none without context or
  // without provider.
  std::optional<QList<KvCDOnlineProvider*>> allOnlineProviders() const;
  QList<KvCDHBCIProvider*> allHBCIProviders() override;
  std::optional<QList<KvCDOFXProvider*>> allOFXProviders() const;
  // Null without context.
  KvCDHBCIProvider* addNewHBCIProvider();
  KvCDOFXProvider* addNewOFXProvider();
  // Removes every connection of the provider first; true (also for null).
  bool deleteHBCIProvider(KvCDHBCIProvider* provider);
  bool deleteOFXProvider(KvCDOFXProvider* provider);

  // ---- Connection data of a provider: false for a null provider, true otherwise, unless said.
  bool changeTitleForOnlineProvider(const QString& title, KvCDOnlineProvider* provider);
  bool changeBankIdFor(const QString& bankID, KvCDHBCIProvider* provider);
  bool changeUserIdFor(const QString& userID, KvCDHBCIProvider* provider);
  bool changeCustomerIdFor(const QString& customerID, KvCDHBCIProvider* provider);
  bool changeServerURLFor(const QString& url, KvCDHBCIProvider* provider);
  // True when the stored version now is `version` (201, 210, 220, 300 or 400); false when it was
  // refused (the notice still goes out) or is absent.
  bool changeHBCIVersionFor(std::optional<qint64> version, KvCDHBCIProvider* provider);
  // 0 PIN/TAN, 1 chip card, 2 key file; false for other values. Announced as "hbci_mode".
  bool changeAccessMediumFor(qint64 medium, KvCDHBCIProvider* provider);
  bool changeUserIdForOFXProvider(const QString& userID, KvCDOFXProvider* provider);
  bool changeFIDForOFXProvider(const QString& fid, KvCDOFXProvider* provider);
  bool changeOrgForOFXProvider(const QString& org, KvCDOFXProvider* provider);
  bool changeServerURLForOFXProvider(const QString& url, KvCDOFXProvider* provider);
  // Accepts 102, 103, 200, 203 and 211, answering as changeHBCIVersionFor.
  bool changeOFXVersionForOFXProvider(std::optional<qint64> version, KvCDOFXProvider* provider);
  bool changeAppIDForOFXProvider(const QString& appID, KvCDOFXProvider* provider);

  // ---- Import settings. The application-wide standard interval (user default
  // "StandardOnlineLoadIntervall"); false for -2, which only a provider or connection may hold.
  static bool changeStdAutoLoadTimeInterval(qint64 interval);
  static QString standardOnlineLoadIntervalKey();  // "StandardOnlineLoadIntervall"
  static QString standardOnlineLoadIntervalChangedNotification();
  void stdandardUserPrefsChanged();

  bool changeShowOnlineBalanceFor(bool value, KvCDOnlineProviderRelation* relation);
  bool changeFormatWordsFor(bool value, KvCDOnlineProviderRelation* relation) override;
  bool changeKillSpacesFor(bool value, KvCDOnlineProviderRelation* relation) override;
  bool changeMarkWithFlagFor(bool value, KvCDOnlineProviderRelation* relation) override;
  bool changeAutoAssignCategoriesFor(bool value, KvCDOnlineProviderRelation* relation) override;
  bool changeAutoAssignContactsFor(bool value, KvCDOnlineProviderRelation* relation) override;
  bool changeAutoCreateContactsFor(bool value, KvCDOnlineProviderRelation* relation) override;
  bool changePushToUserNotificationCenterFor(bool value,
                                             KvCDOnlineProviderRelation* relation) override;
  bool changeMaxDaysToImportFor(quint64 days, KvCDOnlineProviderRelation* relation) override;
  bool changeMinImportDateFor(const QDateTime& date, KvCDOnlineProviderRelation* relation) override;
  bool changeAutoLoadTimeIntervalFor(qint64 interval,
                                     KvCDOnlineProviderRelation* relation) override;

  bool changeStdFormatWordsFor(bool value, KvCDOnlineProvider* provider) override;
  bool changeStdKillSpacesFor(bool value, KvCDOnlineProvider* provider) override;
  bool changeStdMarkWithFlagFor(bool value, KvCDOnlineProvider* provider) override;
  bool changeStdAutoAssignCategoriesFor(bool value, KvCDOnlineProvider* provider) override;
  bool changeStdAutoAssignContactsFor(bool value, KvCDOnlineProvider* provider) override;
  bool changeStdAutoCreateContactsFor(bool value, KvCDOnlineProvider* provider) override;
  bool changeStdPushToUserNotificationCenterFor(bool value, KvCDOnlineProvider* provider) override;
  bool changeStdMaxDaysToImportFor(quint64 days, KvCDOnlineProvider* provider) override;
  bool changeStdMinImportDateFor(const QDateTime& date, KvCDOnlineProvider* provider) override;
  bool changeStdAutoLoadTimeIntervalFor(qint64 interval, KvCDOnlineProvider* provider) override;

  // ---- Connections between providers and database accounts.
  // Whether the bank allows statements or balances for the account (never card accounts of
  // the bank code 12030000).
  static bool isUPDAccountConnectSupportedFor(const KvHBCIUPDAccountObject* account);
  // Connects an existing account when the bank codes fit (equal, both absent, or the provider's
  // cached bank accounts know the account's); otherwise adds an error to `error`.
  void createConnectionWithToDBAccountStartAutoSync(KvCDHBCIProvider* provider,
                                                    KvCDAccount* account, bool startAutoSync,
                                                    KvErrorPtr* error);
  // Connects a bank account to `account`, or to a new account made from it when `account` is
  // null; bank code and number must match. Failures go to `error` (chained).
  void createConnectionWithToUPDAccountAndDBAccountStartAutoSync(
      KvCDHBCIProvider* provider, const KvHBCIUPDAccountObject* bankAccount, KvCDAccount* account,
      bool startAutoSync, KvErrorPtr* error);
  // Each bank account gets a new database account; a failure does not stop the others.
  void createConnectionsWithToUPDAccountsStartAutoSync(
      KvCDHBCIProvider* provider, const QList<const KvHBCIUPDAccountObject*>& bankAccounts,
      bool startAutoSync, KvErrorPtr* error);
  // An OFX account is connected only while the bank's banking service for it is active: the
  // synchronisation asks for bank statements only.
  static bool isOFXAccountConnectSupportedFor(const KvOFXAccount* account);
  // Each OFX account gets a new database account connected to the provider; an account that
  // cannot be connected adds an error and does not stop the others.
  void createConnectionsWithToOFXAccountsStartAutoSync(
      KvCDOFXProvider* provider, const QList<const KvOFXAccount*>& ofxAccounts, bool startAutoSync,
      KvErrorPtr* error);
  // Deletes the account's connection; the account and its entries stay.
  void removeOnlineProviderConnectionForAccount(KvCDAccount* account);
  // The provider's connected accounts whose number is the bank account's; none when there is
  // none or the bank account cannot be connected.
  std::optional<QList<KvCDAccount*>> connectedAccountsForBankAccount(
      KvCDHBCIProvider* provider, const KvHBCIUPDAccountObject* account) const;

  // Unconnected database accounts of the bank account's number, bank code and country, in
  // fetch order; none when nothing matches.
  std::optional<QList<KvCDAccount*>> possibleAccountsToConnectToForBankAccount(
      KvCDHBCIProvider* provider, const KvHBCIUPDAccountObject* account) const;
  // The IBAN the provider's cached bank accounts give for the account's number and bank code;
  // empty when none or more than one differing value is known.
  QString ibanFromUPDAccountInfosForAccount(KvCDAccount* account);

  // ---- Settings objects and job start. A PIN or password comes held in a SecureBuffer and goes
  // into the settings only that way: no plain copy of it is made on the way.
  // Settings from a provider: none without provider or database, or (with information objects
  // in `error`) without bank code, server address or user ID. `tanMethod` 0 means none.
  std::shared_ptr<KvHBCIOnlineAccountSettings>
  onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
      KvCDHBCIProvider* provider, const std::optional<QString>& accountID,
      const std::optional<kvp::SecureBuffer>& pin, quint64 tanMethod,
      const std::optional<QString>& tanMedium, KvErrorPtr* error);
  // None without provider or database; missing provider values stay empty.
  std::shared_ptr<KvOFXUserSettings> ofxUserSettingsFromOFXProviderAccountIDPINError(
      KvCDOFXProvider* provider, const QString& accountID, const kvp::SecureBuffer& pin,
      KvErrorPtr* error);
  std::shared_ptr<KvOFXUserSettings> ofxUserSettingsWithUserIDPINOrgFidServerURLOFXVersion(
      const QString& userID, const kvp::SecureBuffer& pin, const QString& org, const QString& fid,
      const QString& serverURL, std::optional<qint64> version);
  // An information error naming the access ("<affected>: <provider text>"); none for another
  // kind of object.
  static KvErrorPtr onlineProviderInfoAsErrorFor(KvCDOnlineProvider* provider);
  // The user default that keeps an account's preferred TAN method:
  // "defaultTanMethod.<bank code>.<account number>"; empty for no account.
  static QString tanMethodPrefKeyForAccount(const KvCDAccount* account);
  // The provider's information object becomes the first sub-error of a failed start's error.
  std::optional<quint64> startGettingAccountInformationsForTargetPINError(
      KvCDHBCIProvider* provider, const std::shared_ptr<KvCHBCICommunicatorTargetProtocol>& target,
      const std::optional<kvp::SecureBuffer>& pin, KvErrorPtr* error);
  std::optional<quint64> startGettingOFXAccountInformationsForTargetPINError(
      KvCDOFXProvider* provider, const std::shared_ptr<KvCOFXCommunicatorTargetProtocol>& target,
      const kvp::SecureBuffer& pin, KvErrorPtr* error);
  // The set-up wizard's account-information jobs for connection data not stored yet. An empty
  // server address is looked up in the bank directory (HBCI); missing data give information
  // objects in `error` and start nothing.
  std::optional<quint64>
  startGettingAccountInformationsForBankIDUserIDCustomerIDCountryIDHbciVersionHbciMediumHbciCardServerURLTargetPINError(
      const QString& bankID, const QString& userID, const QString& customerID,
      std::optional<qint64> countryID, std::optional<qint64> hbciVersion,
      std::optional<qint64> hbciMedium, const std::shared_ptr<KvHBCICard>& hbciCard,
      const QString& serverURL, const std::shared_ptr<KvCHBCICommunicatorTargetProtocol>& target,
      const std::optional<kvp::SecureBuffer>& pin, KvErrorPtr* error);
  // ORG, FID and version are not needed to start, only reported when the start is refused.
  std::optional<quint64>
  startGettingOFXAccountInformationsForUserIDFinancialInstituteOrganizationFinancialInstituteIDOfxVersionServerURLAppIDTargetPINError(
      const QString& userID, const QString& org, const QString& fid,
      std::optional<qint64> ofxVersion, const QString& serverURL, const QString& appID,
      const std::shared_ptr<KvCOFXCommunicatorTargetProtocol>& target, const kvp::SecureBuffer& pin,
      KvErrorPtr* error);
  std::optional<quint64> startJobForProviderAccountIDTargetJobValuesPINTAN_methodTAN_mediumError(
      KvCDHBCIProvider* provider, const std::optional<QString>& accountID,
      const std::shared_ptr<KvCHBCICommunicatorTargetProtocol>& target,
      const std::shared_ptr<KvHBCIJobValues>& jobValues,
      const std::optional<kvp::SecureBuffer>& pin, quint64 tanMethod,
      const std::optional<QString>& tanMedium, KvErrorPtr* error);
  // The accounts manager is the target of these.
  void startAccountSyncForPinError(KvCDAccount* account, const QString& pin, KvErrorPtr* error);
  // Only accounts of one provider; otherwise nothing is started.
  void startAccountSyncForAccountsPinError(const QList<KvCDAccount*>& accounts, const QString& pin,
                                           KvErrorPtr* error);
  void startAccountOrdersSyncForPinError(KvCDAccount* account, const QString& pin,
                                         KvErrorPtr* error);
  bool cancelJobWithID(quint64 jobID);
  bool cancelOFXJobWithID(quint64 jobID);

  // ---- Capabilities and the bank directory. Answered from the banking libraries' caches and
  // directories only: no query contacts a bank. An absent argument, an account without
  // connection or a provider of the other kind gives false or none.
  using JobNames = QMap<QString, QString>;
  using TanMedia = QList<std::shared_ptr<KvHBCITanMedium>>;
  using BankRecords = QList<std::shared_ptr<KvBankInfoBank>>;
  using OFXBankRecords = QList<std::shared_ptr<KvOFXBankInfoBank>>;
  // Balance, statements or their card-account forms (HBCI); a banking service status of 3 (OFX).
  bool syncSupportedForAcount(KvCDAccount* account);
  bool transferJobsSupportedForAcount(KvCDAccount* account);
  // Lists of the standing orders and scheduled transfers held at the bank.
  bool stockOrdersJobsSupportedForAcount(KvCDAccount* account);
  // Job code → readable name of the jobs the bank allows for the account; none before the HBCI
  // communicator exists or without settings.
  std::optional<JobNames> supportedHBCIJobsForAccount(KvCDAccount* account);
  // The same from the process-wide controller, so also before the communicator exists.
  std::optional<JobNames> hbciJobsAvailableForAccount(KvCDAccount* account);
  // The job codes the banking library can run at all, sorted.
  static QStringList hbciJobsSupportedByKavaroHBCI();
  // From the provider's bank parameter data; false before the HBCI communicator exists.
  bool isHBCIJobSupportedForOnlineProvider(const QString& jobCode, KvCDHBCIProvider* provider);
  bool administrationJobsSupportedForHBCIProvider(KvCDHBCIProvider* provider);
  bool isFiProfileAvailableForOFXProvider(KvCDOFXProvider* provider);
  // Only chip-card connections ask whether their card is in a reader.
  bool isHBCICardAvailableForAccount(KvCDAccount* account);
  // TAN method code → name, and the user's TAN media; none without settings (the information
  // objects of the settings then are in `error`).
  std::optional<JobNames> tanMethodsForHBCIProviderError(KvCDHBCIProvider* provider,
                                                         KvErrorPtr* error);
  std::optional<JobNames> tanMethodsForAccountError(KvCDAccount* account, KvErrorPtr* error);
  // The codes of the account's TAN methods in the bank's own order (the first is the bank's
  // preferred one); empty when unknown.
  QStringList tanMethodCodesInBankOrderForAccount(KvCDAccount* account);
  QStringList tanMethodCodesInBankOrderForHBCIProvider(KvCDHBCIProvider* provider);
  std::optional<TanMedia> tanMediaForHBCIProviderError(KvCDHBCIProvider* provider,
                                                       KvErrorPtr* error);
  std::optional<TanMedia> tanMediaForAccountError(KvCDAccount* account, KvErrorPtr* error);
  // The longest TAN the account's bank takes; none before the HBCI communicator exists.
  std::optional<quint64> maxTanLengthForAccount(KvCDAccount* account);
  // The shortest and longest PIN the provider's bank takes (0 where the bank names none); none
  // without provider, settings or bank parameter data.
  std::optional<std::pair<quint64, quint64>> pinLengthsForHBCIProvider(KvCDHBCIProvider* provider);
  // The number as the provider's cached bank accounts write it; empty when none matches.
  QString updAccountIDForAccountIDHbciProvider(const QString& accountID,
                                               KvCDHBCIProvider* provider);
  // The bank's parameters of the job for the account's connection, asked with the account's own
  // number; none without.
  virtual std::shared_ptr<KvHBCIParameterObject> parameterForJobAccountError(const QString& jobCode,
                                                                             KvCDAccount* account,
                                                                             KvErrorPtr* error);
  // The cached OFX account the database account is connected to; none without.
  virtual std::shared_ptr<KvOFXAccount> ofxAccountForDBAccount(KvCDAccount* account);

  // The German bank directory; empty or none when it lists nothing. BICs ending in "XXX" come
  // back in their eight-letter form.
  QString bankNameForBankIDAndCountry(const QString& bankID, int country) override;
  QString bankNameForBIC(const QString& bic) override;
  QString bicForBankIDAndCountry(const QString& bankID, int country) const;
  QString bankIDForBIC(const QString& bic) const;
  QString cityNameForBankIDAndCountry(const QString& bankID, int country) const;
  QString hompageURLForBankIDAndCountry(const QString& bankID, int country) const;
  // The PIN/TAN address for medium 0, the chip-card address for media 1 and 2; empty for
  // another medium or without bank code.
  QString serverURLForBankIDCountryHbciMedium(const QString& bankID, std::optional<qint64> country,
                                              std::optional<qint64> medium) const;
  // Media 0 and 1 only.
  std::optional<qint64> hbciVersionForBankIDCountryHbciMedium(const QString& bankID,
                                                              std::optional<qint64> country,
                                                              std::optional<qint64> medium) const;
  // Searches: empty without asking for an empty text.
  BankRecords findBanksWithPrefixBankIDCountry(const QString& text, int country) override;
  BankRecords findBanksWithPrefixBICCountry(const QString& text, int country) override;
  BankRecords findBanksWithNameCountry(const QString& text, int country) override;
  // The OFX institution list; the same guards, and the name needs FID, ORG and address.
  QString ofxBankNameWithFIDORGServerURLCountry(const QString& fid, const QString& org,
                                                const QString& serverURL,
                                                std::optional<qint64> country);
  QString bankNameWithFIDORGServerURLCountry(const QString& fid, const QString& org,
                                             const QString& serverURL, int country) override;
  OFXBankRecords findOFXBanksWithString(const QString& text) override;
  OFXBankRecords findOFXBanksWithNameCountry(const QString& text, std::optional<qint64> country);
  OFXBankRecords findOFXBanksWithFIDCountry(const QString& text, std::optional<qint64> country);
  OFXBankRecords findOFXBanksWithORGCountry(const QString& text, std::optional<qint64> country);

  // ---- Bank logos of the shared logo keeper; null images without a logo.
  QImage imageForBankIDAndCountry(const QString& bankID, std::optional<qint64> country);
  QImage imageForBankIDAndCountryMaxSizeScaling(const QString& bankID,
                                                std::optional<qint64> country,
                                                const QSizeF& maxSize, double scaling);
  QImage imageForBIC(const QString& bic);
  QImage imageForBICMaxSizeScaling(const QString& bic, const QSizeF& maxSize, double scaling);
  QImage imageForFIDORGCountry(const QString& fid, const QString& org,
                               std::optional<qint64> country);
  QImage imageForFIDORGCountryMaxSizeScaling(const QString& fid, const QString& org,
                                             std::optional<qint64> country, const QSizeF& maxSize,
                                             double scaling);

  // ---- The account-sync queue, made on first use.
  KvCOnlineAccountSyncManager* onlineAccountSyncManager();
  bool isImportingTransactionsOrOtherData() override;
  bool isSynchronisingWithBank() override;
  bool isImportingForAnyAccount();
  bool isImportingForAccount(KvCDAccount* account);
  bool isHBCIJobSupportedForAccount(const QString& jobCode, KvCDAccount* account);
  void suspendStartingNewJobs();
  void resumeStartingNewJobsWithOption(bool option);
  // The statements of an imported OFX file go into the sync queue's import, as an online
  // statement's do: the same entries, and transactions imported before are recognised.
  bool importOFXTransactionsFromFileImportToAccountWithImportSettings(
      const QList<std::shared_ptr<KvOFXStatementTransaction>>& transactions, KvCDAccount* account,
      const QVariantMap& settings, KvErrorPtr* error) override;

  // The interface's names for the cached bank accounts and their connections.
  QList<std::shared_ptr<KvHBCIUPDAccountObject>> updAccountObjectsForHBCIProvider(
      KvCDHBCIProvider* provider) override;
  QList<KvCDAccount*> connectedAccountsForUpdAccount(
      KvCDHBCIProvider* provider, const KvHBCIUPDAccountObject& account) override;

  // ---- What the account-sync queue will provide.
  // Re-plans automatic synchronisation; nothing before the sync queue exists.
  virtual void updateAutomaticOnlineAccountSyncing();
  // The start-up synchronisation (made the queue first).
  void startAutomaticOnlineAccountSyncing() override;
  // True when the connection was queued for its PIN.
  bool startOptimizedOnlineSyncForRelationError(KvCDOnlineProviderRelation* relation,
                                                KvErrorPtr* error);
  // Whether the banking library holds the provider's parameter data or account list (false
  // without provider).
  virtual bool isUPDAvailableForHBCIProvider(KvCDHBCIProvider* provider);
  virtual bool isBPDAvailableForHBCIProvider(KvCDHBCIProvider* provider);
  virtual bool isUserDataAvailableForOFXProvider(KvCDOFXProvider* provider);
  // The bank accounts the banking library cached for the provider's login (the HBCI
  // communicator's user parameter data).
  virtual QList<std::shared_ptr<KvHBCIUPDAccountObject>> cachedAccountInfosForHBCIProvider(
      KvCDHBCIProvider* provider);
  // The same for a login that has no provider yet (the set-up wizard's test): empty without
  // user ID, bank code or country, or when nothing is cached.
  virtual QList<std::shared_ptr<KvHBCIUPDAccountObject>>
  cachedAccountInfosForUserIDBankIDAndCountry(const QString& userID, const QString& bankID,
                                              std::optional<qint64> country);

 protected:
  // The OFX controller the communicator uses: the shared one.
  virtual KavaroOFXController* ofxControllerForCommunicator();
  // The OFX institution list's controller: the communicator's.
  virtual KavaroOFXController* ofxDirectoryController();
  // Whether the chip-card controller finds a card in a reader that matches the settings.
  virtual bool isHBCIChipcardAvailableForAccountSettings(
      const KvHBCIOnlineAccountSettings& settings) const;

 private:
  kvp::ManagedObjectContext* context() const;
  void makeConnectionObject(KvCDOnlineProvider* provider, KvCDAccount* account, bool startAutoSync);
  void deleteProviderWithConnections(KvCDOnlineProvider* provider);
  static void giveStandardImportSettings(KvCDOnlineProvider* provider);
  bool changeNoticedImportSettingFor(const QString& key, const QVariant& value,
                                     KvCDOnlineProviderRelation* relation);
  bool changeStdSettingAndApply(const QString& key, const QVariant& value,
                                KvCDOnlineProvider* provider,
                                const std::function<void(KvCDOnlineProviderRelation*)>& apply);

  KvCOpenDatabaseManager* m_openDatabaseManager = nullptr;
  std::unique_ptr<KvCHBCICommunicator> m_hbciCommunicator;
  std::unique_ptr<KvCOFXCommunicator> m_ofxCommunicator;
  // Shared: the communicators hold their targets weakly.
  std::shared_ptr<KvCOnlineAccountSyncManager> m_syncManager;
  QList<KvCOnlineGuiProtocol*> m_controllers;
  kvp::NotificationCenter::Token m_intervalObserver = 0;
};
