#pragma once

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>
#include <optional>

class KvBankInfoBank;
class KvHBCICacheFileSealer;
class KvHBCICommunicationResultProtocol;
class KvHBCIJobTanChallengeDelegateProtocol;
class KvHBCIJobValues;
class KvHBCIOnlineAccountSettings;
class KvHBCIBPDObject;
class KvHBCIParameterObject;
class KvHBCITanMedium;
class KvHBCIUPDAccountObject;
class KvHBCIUPDObject;

// What the FinTS front controller needs of the folders built after it: the job queue, the
// parameter-data caches on disk and the bank directory. The jobs library implements it and the
// application installs it at start-up (`KavaroHBCIController::installBackend`); without one the
// front controller refuses jobs and answers none. Main thread only.
class KvHBCIControllerBackend {
 public:
  virtual ~KvHBCIControllerBackend() = default;

  // The queue: the job's ID (from 1), or 0 when job, settings or target are missing.
  virtual quint64 startJob(const std::shared_ptr<KvHBCIJobValues>& job,
                           const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings,
                           KvHBCICommunicationResultProtocol* target,
                           KvHBCIJobTanChallengeDelegateProtocol* tanDelegate) = 0;
  virtual bool cancelJobWithID(quint64 jobID) = 0;
  virtual void cancelAllJobs() = 0;
  // IDs of queued and running jobs; none when there are none.
  virtual std::optional<QList<quint64>> idsOfRunningJobs() const = 0;

  // The cache files of a context: the bank-parameter file and the user-parameter and key
  // folders. Called on every registration; a changed place reloads the caches.
  virtual void setCachePathsForContextKey(const QString& contextKey, const QString& bpdFile,
                                          const QString& updFolder, const QString& keysFolder) = 0;
  // How the context's cache files are kept at rest (null: as they are); installed before the
  // paths, so that the first reading goes through it. A backend without cache files ignores it.
  virtual void setCacheSealerForContextKey(
      const QString& /*contextKey*/, std::shared_ptr<const KvHBCICacheFileSealer> /*sealer*/) {}
  // Writes pending changes of the context and forgets its caches.
  virtual void removeCachesForContextKey(const QString& contextKey) = 0;
  // Keys at once, parameter data after the cache's delay.
  virtual void saveCachesForContextKey(const QString& contextKey) = 0;

  // The user-parameter account that stands for the settings' account; null when none.
  virtual std::shared_ptr<KvHBCIUPDAccountObject> updAccountForOnlineAccountSettings(
      const KvHBCIOnlineAccountSettings& settings) const = 0;
  // Allowed TAN methods (900-997) with the bank's names; none without parameter data.
  virtual std::optional<QMap<QString, QString>> getTANMethodsFor(
      const KvHBCIOnlineAccountSettings& settings) const = 0;
  // The codes of the allowed TAN methods in the bank's own order (its user parameter data);
  // empty when the backend does not keep it.
  virtual QStringList getTANMethodCodesInBankOrderFor(
      const KvHBCIOnlineAccountSettings& /*settings*/) const {
    return {};
  }
  // Whether bank and user parameter data let the settings' account run the job.
  virtual bool accountSettingsSupportJob(const KvHBCIOnlineAccountSettings& settings,
                                         const QString& jobCode) const = 0;
  // Job code → readable name of the jobs the account may run (empty without data).
  virtual QMap<QString, QString> jobsSupportedByAccount(
      const KvHBCIOnlineAccountSettings& settings) const = 0;
  virtual bool isUPDAvailableForAccountSettings(
      const KvHBCIOnlineAccountSettings& settings) const = 0;
  // The TAN media kept with the user parameter data; none without.
  virtual std::optional<QList<std::shared_ptr<KvHBCITanMedium>>> tanMediaForOnlineSettings(
      const KvHBCIOnlineAccountSettings& settings) const = 0;
  // The cached parameter data of the settings; null when none.
  virtual std::shared_ptr<KvHBCIUPDObject> updForOnlineSettings(
      const KvHBCIOnlineAccountSettings& settings) const = 0;
  virtual std::shared_ptr<KvHBCIBPDObject> bpdForOnlineSettings(
      const KvHBCIOnlineAccountSettings& settings) const = 0;
  // The user's accounts of that country from the cached user parameter data; none without.
  virtual std::optional<QList<std::shared_ptr<KvHBCIUPDAccountObject>>>
  getAccountsForUserIDBankIDAndCountryContextKey(const QString& userID, const QString& bankID,
                                                 qint64 country,
                                                 const QString& contextKey) const = 0;
  // Job code → readable name of every job the bank supports (empty for null).
  virtual QMap<QString, QString> jobsSupportedByBank(
      const std::shared_ptr<KvHBCIBPDObject>& bpd) const = 0;
  // The bank's parameters of the job at the highest usable version; null when there are none.
  virtual std::shared_ptr<KvHBCIParameterObject> parameterForJobAccountSettings(
      const QString& jobCode, const KvHBCIOnlineAccountSettings& settings) const = 0;

  // The bank directory. An attribute of a record by its entity attribute name ("name", "bic",
  // "city", "homepage", "follow_up_bank_id", "marked_to_delete", "pruefziffermethode",
  // "pruefziffermethodeAsString", "iban_rule", "bank_id"); none without record or value.
  virtual std::optional<QVariant> mainBankAttribute(const QString& bankID,
                                                    std::optional<qint64> country,
                                                    const QString& attribute) const = 0;
  virtual std::optional<QVariant> mainBankForBICAttribute(const QString& bic,
                                                          const QString& attribute) const = 0;
  virtual std::optional<QVariant> bankForBICAttribute(const QString& bic,
                                                      const QString& attribute) const = 0;
  // "server_address" or "protocol_version" of the main office's first service of `type`
  // (11 PIN/TAN, 0 DDV).
  virtual std::optional<QVariant> serviceAttribute(const QString& bankID,
                                                   std::optional<qint64> country, qint64 type,
                                                   const QString& attribute) const = 0;
  // Name and city of every record of the code, in the directory's order.
  virtual QList<QPair<QString, QString>> namesAndCitiesForBankIDCountry(
      const QString& bankID, std::optional<qint64> country) const = 0;
  using Banks = QList<std::shared_ptr<KvBankInfoBank>>;
  virtual std::optional<Banks> findBanksForBankIDPrefix(const QString& prefix,
                                                        std::optional<qint64> country) const = 0;
  virtual std::optional<Banks> findBanksForBicPrefix(const QString& prefix,
                                                     std::optional<qint64> country) const = 0;
  virtual std::optional<Banks> findBanksForBankname(const QString& name,
                                                    std::optional<qint64> country) const = 0;
  virtual std::optional<QSet<qint64>> allDifferentIBANRuleNumbersForCountry(
      std::optional<qint64> country) const = 0;
};
