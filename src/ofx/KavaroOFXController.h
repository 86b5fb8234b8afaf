#pragma once

#include "KvCTransportSettings.h"
#include "KvOFXError.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <memory>
#include <optional>

class KvOFXAccount;
class KvOFXBankInfoBank;
class KvOFXBankInfoManager;
class KvOFXCacheController;
class KvOFXCommunicationController;
class KvOFXCommunicationResultHandler;
class KvOFXJob;
class KvOFXMessage;
class KvOFXUserSettings;

// The single entry of the OFX library: registers the context keys under which each open
// database's caches live, checks and starts jobs at the queue, cancels them, answers from the
// caches and reads OFX files. Posts "KvOFXNewContextKeyRegisteredNotification" and
// "KvOFXContextKeyUnregisteredNotification" on the default notification centre with itself as
// sender. No operation raises: failures come back through the error slot.
//
// Main thread only; not copyable. The application uses the shared instance; tests make their own
// with their own cache and transport settings.
class KavaroOFXController {
 public:
  using Banks = QList<std::shared_ptr<KvOFXBankInfoBank>>;

  KavaroOFXController(std::shared_ptr<KvOFXCacheController> cache, KvCTransportSettings transport,
                      std::shared_ptr<KvOFXBankInfoManager> bankDirectory = nullptr);
  ~KavaroOFXController();
  KavaroOFXController(const KavaroOFXController&) = delete;
  KavaroOFXController& operator=(const KavaroOFXController&) = delete;

  // The shared facade on the shared cache, the shared bank directory and the system's trust
  // store, made on first use.
  static KavaroOFXController& defaultOFXController();

  KvOFXCommunicationController& communicationController() const {
    return *communicationController_;
  }
  const std::optional<QStringList>& managedContextKeys() const { return managedContextKeys_; }

  // Sets the key's cache folders ("FIProfiles", "AccountInfos" under `path`) on every call;
  // notifies only for a new key. Nothing for an empty key or path.
  void registerContextKeyWithSavePath(const QString& contextKey, const QString& path);
  // Writes and drops the key's caches, forgets it and always notifies. Nothing for an empty key.
  void unregisterContextKey(const QString& contextKey);

  // The job ID, or none: a missing or unregistered context key ("Missing context key.") or
  // incomplete settings ("Missing information to start job.") fill `error` with "Error
  // starting job" (a held error becomes its sub-error); the queue's refusal sets no error.
  std::optional<quint64> startJobUserSettingsResultTargetError(
      const std::shared_ptr<KvOFXJob>& job,
      const std::shared_ptr<const KvOFXUserSettings>& settings,
      KvOFXCommunicationResultHandler* target, KvOFXErrorPtr* error);
  bool cancelJobWithID(quint64 id);
  void cancelAllJobs();
  std::optional<QList<quint64>> idsOfRunningJobs() const;

  // User ID, FID, ORG, server URL and password all present and non-empty.
  static bool userSettingsValidCheck(const KvOFXUserSettings* settings);
  // The cached account list of the settings, or none.
  std::optional<QList<std::shared_ptr<KvOFXAccount>>> allAccountsForUser(
      const KvOFXUserSettings& settings) const;
  bool isFIProfileAvailableForUser(const KvOFXUserSettings* settings) const;

  // Reads a file or bytes into a message (see KvOFXFileImportServices).
  std::shared_ptr<KvOFXMessage> importOFXFileFromURLError(const QUrl& url,
                                                          KvOFXErrorPtr* error) const;
  std::shared_ptr<KvOFXMessage> importOFXFileFromDataError(const QByteArray& data,
                                                           KvOFXErrorPtr* error) const;

  // The bank directory's answers, unchanged; none without asking when the (first) search text
  // is empty (for the bank name: FID, ORG or server URL; the country may be absent).
  std::optional<Banks> findBanksWithString(const QString& text) const;
  std::optional<QString> bankNameWithFIDORGServerURLCountry(const QString& fid, const QString& org,
                                                            const QString& serverURL,
                                                            std::optional<qint64> country) const;
  std::optional<Banks> findBanksWithNameCountry(const QString& name,
                                                std::optional<qint64> country) const;
  std::optional<Banks> findBanksWithFIDCountry(const QString& fid,
                                               std::optional<qint64> country) const;
  std::optional<Banks> findBanksWithORGCountry(const QString& org,
                                               std::optional<qint64> country) const;
  std::optional<Banks> getBanksForBankName(const QString& name) const;

 private:
  KvOFXBankInfoManager& bankDirectory() const;

  std::shared_ptr<KvOFXCacheController> cache_;
  std::shared_ptr<KvOFXBankInfoManager> bankDirectory_;
  std::unique_ptr<KvOFXCommunicationController> communicationController_;
  std::optional<QStringList> managedContextKeys_;
};
