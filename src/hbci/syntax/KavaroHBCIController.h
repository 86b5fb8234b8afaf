#pragma once

#include "KvHBCIError.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <mutex>
#include <optional>

class KvBankInfoBank;
class KvHBCICacheFileSealer;
class KvHBCIChipcardProtocol;
class KvHBCICommunicationResultProtocol;
class KvHBCIControllerBackend;
class KvHBCIJobTanChallengeDelegateProtocol;
class KvHBCIJobValues;
class KvHBCIOnlineAccountSettings;
class KvHBCIBPDObject;
class KvHBCIParameterObject;
class KvHBCITanMedium;
class KvHBCIUPDAccountObject;
class KvHBCIUPDObject;

// The public face of the FinTS library: product name and version sent to banks, the context
// keys of the open databases, starting and cancelling jobs, what a bank and an account can do,
// and the bank directory. Queue, caches and directory sit behind the installed backend; without
// one jobs are refused and look-ups answer none.
//
// One shared instance. Name and version are guarded by a lock (the segments read them from any
// thread); everything else is for the main thread only.
class KavaroHBCIController {
 public:
  using OptTextArg = std::optional<QString>;
  static KavaroHBCIController& defaultHBCIController();

  // Installs the queue, caches and directory; null removes them (jobs are refused again).
  void installBackend(std::shared_ptr<KvHBCIControllerBackend> backend);
  const std::shared_ptr<KvHBCIControllerBackend>& backend() const { return backend_; }

  // Not owned; told when a chip card starts and stops asking for its PIN.
  KvHBCIChipcardProtocol* chipcardDelegate() const { return chipcardDelegate_; }
  void setChipcardDelegate(KvHBCIChipcardProtocol* delegate) { chipcardDelegate_ = delegate; }
  // There is one parser.
  static bool useNewParser() { return false; }

  // --- context keys ---
  // Sets the key's cache places under `savePath` ("BPDs/allBPDs.bpds", "UPDs", "PublicKeys") on
  // every call; a new key is listed and "KvHBCINewContextKeyRegisteredNotification" posted.
  // The cache files are written and read through `sealer` when one is given. Nothing when
  // either is empty.
  void registerContextKeyWithSavePath(
      const QString& contextKey, const QString& savePath,
      std::shared_ptr<const KvHBCICacheFileSealer> sealer = nullptr);
  // Writes and forgets the key's caches, unlists it and posts
  // "KvHBCIContextKeyUnregisteredNotification" (also for a key never registered). Nothing for
  // an empty key.
  void unregisterContextKey(const QString& contextKey);
  const QStringList& managedContextKeys() const { return managedContextKeys_; }
  static QString newContextKeyRegisteredNotification() {
    return QStringLiteral("KvHBCINewContextKeyRegisteredNotification");
  }
  static QString contextKeyUnregisteredNotification() {
    return QStringLiteral("KvHBCIContextKeyUnregisteredNotification");
  }
  static QString bpdFolderName() { return QStringLiteral("BPDs"); }
  static QString updFolderName() { return QStringLiteral("UPDs"); }
  static QString publicKeysFolderName() { return QStringLiteral("PublicKeys"); }
  // Asks the caches of every registered key to be written.
  void saveCaches();

  // --- jobs ---
  // Checks and queues a job: the new job's ID, or 0 with the reason in `error` (when given; an
  // error already there becomes the new one's sub-error). A refusal of the queue (missing job,
  // settings or target) gives 0 without error. The bank code 83094495 in `settings` becomes
  // 83094494. Target and TAN delegate are not owned.
  quint64 startJobWithAccountSettingsResultTargetTanDelegateError(
      const std::shared_ptr<KvHBCIJobValues>& job,
      const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings,
      KvHBCICommunicationResultProtocol* target, KvHBCIJobTanChallengeDelegateProtocol* tanDelegate,
      KvHBCIErrorPtr* error = nullptr);
  bool cancelJobWithID(quint64 jobID);
  void cancelAllJobs();
  std::optional<QList<quint64>> idsOfRunningJobs() const;

  // --- capabilities (cached parameter data only) ---
  bool accountSettingsSupportJob(const KvHBCIOnlineAccountSettings& settings,
                                 const QString& jobCode) const;
  QMap<QString, QString> jobsSupportedByAccount(const KvHBCIOnlineAccountSettings& settings) const;
  bool isUPDAvailableForAccountSettings(const KvHBCIOnlineAccountSettings& settings) const;
  std::shared_ptr<KvHBCIUPDAccountObject> updAccountForOnlineAccountSettings(
      const KvHBCIOnlineAccountSettings& settings) const;
  std::optional<QMap<QString, QString>> getTANMethodsFor(
      const KvHBCIOnlineAccountSettings* settings) const;
  // The allowed TAN method codes in the bank's order; empty when unknown.
  QStringList getTANMethodCodesInBankOrderFor(const KvHBCIOnlineAccountSettings* settings) const;
  // The TAN media kept with the user parameter data; none without them or without settings.
  std::optional<QList<std::shared_ptr<KvHBCITanMedium>>> getTANMediaFor(
      const KvHBCIOnlineAccountSettings* settings) const;
  std::shared_ptr<KvHBCIUPDObject> updForOnlineSettings(
      const KvHBCIOnlineAccountSettings& settings) const;
  std::shared_ptr<KvHBCIBPDObject> bpdForOnlineSettings(
      const KvHBCIOnlineAccountSettings& settings) const;
  // None when user, bank or country is missing or nothing is cached.
  std::optional<QList<std::shared_ptr<KvHBCIUPDAccountObject>>>
  getAccountsForUserIDBankIDAndCountryContextKey(const OptTextArg& userID, const OptTextArg& bankID,
                                                 std::optional<qint64> country,
                                                 const QString& contextKey) const;
  QMap<QString, QString> jobsSupportedByBank(const std::shared_ptr<KvHBCIBPDObject>& bpd) const;
  std::shared_ptr<KvHBCIParameterObject> parameterForJobAccountSettings(
      const QString& jobCode, const KvHBCIOnlineAccountSettings& settings) const;

  // The readable name of a segment code from the segment-name table, or none.
  static std::optional<QString> segmentCodeToName(const QString& code);

  // The text without its leading zeros; empty and all-zero texts come back unchanged.
  static QString removePrefixZeros(const QString& text);
  // "83094494" for "83094495", every other code unchanged.
  static QString getBlzToUseWithHbciForOriginalBlz(const QString& bankCode);

  // --- bank directory (none when an argument is missing or nothing matches) ---
  using OptText = std::optional<QString>;
  using OptCountry = std::optional<qint64>;
  OptText getPINTANServerURLForBankIDAndCountry(const OptText& bankID, OptCountry country) const;
  OptText getDDVServerURLForBankIDAndCountry(const OptText& bankID, OptCountry country) const;
  std::optional<qint64> getPINTAN_HBCIVersion_ForBankIDAndCountry(const OptText& bankID,
                                                                  OptCountry country) const;
  std::optional<qint64> getDDV_HBCIVersion_ForBankIDAndCountry(const OptText& bankID,
                                                               OptCountry country) const;
  OptText getMainNameForBankIDAndCountry(const OptText& bankID, OptCountry country) const;
  OptText getBICOfMainSubsidiaryForBankIDAndCountry(const OptText& bankID,
                                                    OptCountry country) const;
  OptText getCityOfMainSubsidiaryForBankIDAndCountry(const OptText& bankID,
                                                     OptCountry country) const;
  OptText getHomepageOfMainSubsidiaryForBankIDAndCountry(const OptText& bankID,
                                                         OptCountry country) const;
  OptText getFollowUpBankIDForBankIDAndCountry(const OptText& bankID, OptCountry country) const;
  bool isBankMarkedForDeletionForBankIDCountry(const OptText& bankID, OptCountry country) const;
  std::optional<qint64> pruefzifferMethodeForBankIDCountry(const OptText& bankID,
                                                           OptCountry country) const;
  OptText pruefzifferMethodeAsStringForBankIDCountry(const OptText& bankID,
                                                     OptCountry country) const;
  std::optional<qint64> ibanRuleForBankIDCountry(const OptText& bankID, OptCountry country) const;
  OptText getBankNameForBIC(const OptText& bic) const;
  OptText getMainBankIDForBIC(const OptText& bic) const;
  // "name (city)" or "name" per record of the code; none without names.
  std::optional<QStringList> getPossibleNamesForBankIDAndCountry(const OptText& bankID,
                                                                 OptCountry country) const;
  std::optional<QSet<qint64>> allDifferentIBANRuleNumbersForCountry(OptCountry country) const;
  using Banks = QList<std::shared_ptr<KvBankInfoBank>>;
  std::optional<Banks> findBanksWithPrefixBankIDCountry(const OptText& prefix,
                                                        OptCountry country) const;
  std::optional<Banks> findBanksWithPrefixBicCountry(const OptText& prefix,
                                                     OptCountry country) const;
  std::optional<Banks> findBanksWithNameCountry(const OptText& name, OptCountry country) const;

  QString applicationName() const;
  // Stores "BreloraHBCI" instead of an empty text or one longer than 25 characters.
  void setApplicationName(const QString& name);
  QString applicationVersion() const;
  // Stores "1.0.7" instead of an empty text or one longer than 5 characters.
  void setApplicationVersion(const QString& version);

  // Whether two account numbers name the same account: equal, or equal once white space and line
  // ends are trimmed at both ends and every blank removed, or equal once leading zeros are also
  // dropped (a number of zeros only keeps them). False when either is none.
  static bool sameAccountIDID2(const std::optional<QString>& first,
                               const std::optional<QString>& second);

  // Whether a bank takes umlauts in the texts of SEPA documents: every bank but the one whose BIC
  // contains "PBNKDEFF" (a missing BIC included).
  static bool doesBankWithBicAllowUmlautCharactersInSepaMessage(const std::optional<QString>& bic);
  // The characters a bank accepts in SEPA text fields: letters, digits, "':?,- (+.)/" and, where
  // the bank takes them, the German umlauts and "ß".
  static QString sepaCharacterSetForBankWithBIC(const std::optional<QString>& bic);

 private:
  KavaroHBCIController() = default;

  mutable std::mutex mutex_;
  std::shared_ptr<KvHBCIControllerBackend> backend_;
  KvHBCIChipcardProtocol* chipcardDelegate_ = nullptr;
  QStringList managedContextKeys_;
  QString applicationName_ = QStringLiteral("BreloraHBCI");
  QString applicationVersion_ = QStringLiteral("1.0.7");
};
