/*
 * Puts three services behind the one KvHBCIControllerBackend interface: starting and cancelling
 * jobs, answering questions from cached parameter data, and looking up banks. Cache questions
 * identify an account by its online settings, while directory questions go by bank ID, BIC or
 * name. The cache and the directory are held by shared pointers and can be handed in from outside;
 * the job queue belongs to this object alone. Optional results leave room to tell no answer from
 * an empty one.
 */
#pragma once

#include "../syntax/KvHBCIControllerBackend.h"

#include "../../core/helper/KvCTransportSettings.h"

#include <memory>

class KvBankInfoManager;
class KvHBCICommunicationController;
class KvHBCIFileCacheDataController;

// The FinTS front controller's backend: the job queue, the file-backed parameter-data cache
// (installed as the shared cache when made) and the capability look-ups on the cached
// parameter data, and the bank directory. Main thread only (the directory itself is locked).
class KvHBCIJobsControllerBackend : public KvHBCIControllerBackend {
 public:
  // All arguments have defaults, so this also serves as the default constructor; explicit keeps
  // bare transport settings from silently converting into a backend.
  explicit KvHBCIJobsControllerBackend(
      const KvCTransportSettings& transport = KvCTransportSettings(),
      std::shared_ptr<KvHBCIFileCacheDataController> cache = nullptr,
      std::shared_ptr<KvBankInfoManager> directory = nullptr);
  // Must be defined where KvHBCICommunicationController is complete: the unique_ptr deletes the
  // queue, and this header only forward-declares its type.
  ~KvHBCIJobsControllerBackend() override;

  // Dereferences the queue without a test, so queue_ must be set for the whole life of the object.
  // The reference ends with the backend.
  KvHBCICommunicationController& communicationController() { return *queue_; }
  // Hands out a reference to the member itself; copy the shared_ptr to keep the cache beyond the
  // backend's life.
  const std::shared_ptr<KvHBCIFileCacheDataController>& cache() const { return cache_; }
  // The shared directory unless another was given.
  const std::shared_ptr<KvBankInfoManager>& directory() const { return directory_; }

  // The job and its settings come as shared pointers, the target and the TAN delegate as raw ones,
  // whose lifetime these types do not manage.
  quint64 startJob(const std::shared_ptr<KvHBCIJobValues>& job,
                   const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings,
                   KvHBCICommunicationResultProtocol* target,
                   KvHBCIJobTanChallengeDelegateProtocol* tanDelegate) override;
  bool cancelJobWithID(quint64 jobID) override;
  void cancelAllJobs() override;
  std::optional<QList<quint64>> idsOfRunningJobs() const override;

  void setCachePathsForContextKey(const QString& contextKey, const QString& bpdFile,
                                  const QString& updFolder, const QString& keysFolder) override;
  void setCacheSealerForContextKey(const QString& contextKey,
                                   std::shared_ptr<const KvHBCICacheFileSealer> sealer) override;
  void removeCachesForContextKey(const QString& contextKey) override;
  void saveCachesForContextKey(const QString& contextKey) override;

  // The const on this and the following look-ups covers only the pointers held here, not the cache
  // object they point to.
  std::shared_ptr<KvHBCIUPDAccountObject> updAccountForOnlineAccountSettings(
      const KvHBCIOnlineAccountSettings& settings) const override;
  std::optional<QMap<QString, QString>> getTANMethodsFor(
      const KvHBCIOnlineAccountSettings& settings) const override;
  // Exists beside getTANMethodsFor because a QMap sorts by key: codes offered as 942, 912 would
  // come out of the map as 912, 942.
  QStringList getTANMethodCodesInBankOrderFor(
      const KvHBCIOnlineAccountSettings& settings) const override;
  bool accountSettingsSupportJob(const KvHBCIOnlineAccountSettings& settings,
                                 const QString& jobCode) const override;
  QMap<QString, QString> jobsSupportedByAccount(
      const KvHBCIOnlineAccountSettings& settings) const override;
  bool isUPDAvailableForAccountSettings(const KvHBCIOnlineAccountSettings& settings) const override;
  std::optional<QList<std::shared_ptr<KvHBCITanMedium>>> tanMediaForOnlineSettings(
      const KvHBCIOnlineAccountSettings& settings) const override;
  std::shared_ptr<KvHBCIUPDObject> updForOnlineSettings(
      const KvHBCIOnlineAccountSettings& settings) const override;
  std::shared_ptr<KvHBCIBPDObject> bpdForOnlineSettings(
      const KvHBCIOnlineAccountSettings& settings) const override;
  std::optional<QList<std::shared_ptr<KvHBCIUPDAccountObject>>>
  getAccountsForUserIDBankIDAndCountryContextKey(const QString& userID, const QString& bankID,
                                                 qint64 country,
                                                 const QString& contextKey) const override;
  // Takes the parameter data itself instead of account settings, so it fits a result of
  // bpdForOnlineSettings.
  QMap<QString, QString> jobsSupportedByBank(
      const std::shared_ptr<KvHBCIBPDObject>& bpd) const override;
  std::shared_ptr<KvHBCIParameterObject> parameterForJobAccountSettings(
      const QString& jobCode, const KvHBCIOnlineAccountSettings& settings) const override;

  std::optional<QVariant> mainBankAttribute(const QString& bankID, std::optional<qint64> country,
                                            const QString& attribute) const override;
  std::optional<QVariant> mainBankForBICAttribute(const QString& bic,
                                                  const QString& attribute) const override;
  std::optional<QVariant> bankForBICAttribute(const QString& bic,
                                              const QString& attribute) const override;
  std::optional<QVariant> serviceAttribute(const QString& bankID, std::optional<qint64> country,
                                           qint64 type, const QString& attribute) const override;
  QList<QPair<QString, QString>> namesAndCitiesForBankIDCountry(
      const QString& bankID, std::optional<qint64> country) const override;
  std::optional<Banks> findBanksForBankIDPrefix(const QString& prefix,
                                                std::optional<qint64> country) const override;
  std::optional<Banks> findBanksForBicPrefix(const QString& prefix,
                                             std::optional<qint64> country) const override;
  std::optional<Banks> findBanksForBankname(const QString& name,
                                            std::optional<qint64> country) const override;
  std::optional<QSet<qint64>> allDifferentIBANRuleNumbersForCountry(
      std::optional<qint64> country) const override;

 private:
  // Members are built in this order and destroyed in reverse, so the queue is gone before this
  // reference to the cache is released.
  std::shared_ptr<KvHBCIFileCacheDataController> cache_;
  std::unique_ptr<KvHBCICommunicationController> queue_;
  std::shared_ptr<KvBankInfoManager> directory_;
};
