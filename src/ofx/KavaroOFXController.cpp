/*
 * Ties the cache, the job queue and the bank directory together behind one object. A context key
 * has to be registered before a job can start, because starting checks the settings' key against
 * the managed list and only then hands the job to the communication controller. Cache and queue
 * work on the same cache object. File imports and bank searches are passed through, the searches
 * after a test for empty text.
 */
#include "KavaroOFXController.h"

#include "KvOFXBankInfoBank.h"
#include "KvOFXBankInfoManager.h"
#include "KvOFXCacheController.h"
#include "KvOFXCommunicationController.h"
#include "KvOFXFileImportServices.h"
#include "KvOFXMessage.h"
#include "KvOFXUserAccountInfo.h"
#include "KvOFXUserSettings.h"
#include "NotificationCenter.h"

#include <QtCore/QDir>

#include <utility>

// The initialisers run in the order the members are declared, so cache_ already holds the moved
// pointer when the communication controller is made from it. Declaring cache_ after that
// controller would pass on an object not yet constructed.
KavaroOFXController::KavaroOFXController(std::shared_ptr<KvOFXCacheController> cache,
                                         KvCTransportSettings transport,
                                         std::shared_ptr<KvOFXBankInfoManager> bankDirectory)
    : cache_(std::move(cache)),
      bankDirectory_(std::move(bankDirectory)),
      communicationController_(
          std::make_unique<KvOFXCommunicationController>(cache_, std::move(transport))) {}

// Defined here because the header only forward-declares the communication controller, and the
// unique_ptr needs the complete type to delete it.
KavaroOFXController::~KavaroOFXController() = default;

KavaroOFXController& KavaroOFXController::defaultOFXController() {
  // No bank directory is given, so searches fall back to the shared one.
  static KavaroOFXController instance(KvOFXCacheController::defaultOFXCacheController(),
                                      KvCTransportSettings());
  return instance;
}

void KavaroOFXController::registerContextKeyWithSavePath(const QString& contextKey,
                                                         const QString& path) {
  if (contextKey.isEmpty() || path.isEmpty()) return;
  const QDir folder(path);
  // The folders are set before the test for a known key, so registering a key again with another
  // path redirects its caches without a second notification. For the path /data/a the profiles go
  // to /data/a/FIProfiles.
  cache_->setFIProfileSavePathForContextKey(folder.filePath(QStringLiteral("FIProfiles")),
                                            contextKey);
  cache_->setAccountInfoSavePathForContextKey(folder.filePath(QStringLiteral("AccountInfos")),
                                              contextKey);
  // The list is unset until the first registration. After the last key is removed it is empty, not
  // unset.
  if (!managedContextKeys_) managedContextKeys_.emplace();
  if (managedContextKeys_->contains(contextKey)) return;
  managedContextKeys_->append(contextKey);
  // Posted after the append, so a receiver that reads managedContextKeys finds the new key.
  kvp::NotificationCenter::defaultCenter().post(
      QStringLiteral("KvOFXNewContextKeyRegisteredNotification"), this);
}

void KavaroOFXController::unregisterContextKey(const QString& contextKey) {
  if (contextKey.isEmpty()) return;
  // The caches go first, then the key; receivers of the notification find both done. A key that
  // was never registered takes the same path and is announced as well.
  cache_->removeCachesForContextKey(contextKey);
  if (managedContextKeys_) managedContextKeys_->removeAll(contextKey);
  kvp::NotificationCenter::defaultCenter().post(
      QStringLiteral("KvOFXContextKeyUnregisteredNotification"), this);
}

std::optional<quint64> KavaroOFXController::startJobUserSettingsResultTargetError(
    const std::shared_ptr<KvOFXJob>& job, const std::shared_ptr<const KvOFXUserSettings>& settings,
    KvOFXCommunicationResultHandler* target, KvOFXErrorPtr* error) {
  QString fault;
  // Null settings are reported as a missing context key. This branch must come first, since it is
  // also what lets the next one rely on non-null settings.
  if (!settings || settings->contextKey().isEmpty() || !managedContextKeys_ ||
      !managedContextKeys_->contains(settings->contextKey()))
    fault = QStringLiteral("Missing context key.");
  else if (!userSettingsValidCheck(settings.get()))
    fault = QStringLiteral("Missing information to start job.");
  // The queue's answer is returned as it is, so an empty result with an untouched error slot means
  // that the queue declined the job.
  if (fault.isEmpty())
    return communicationController_->startJobUserSettingsResultTarget(job, settings, target);
  if (error) {
    auto created =
        KvOFXError::errorWithTitleDescription(QStringLiteral("Error starting job"), fault);
    // An error already in the slot is nested before the slot is overwritten. If it held A, it then
    // holds the new error with A as its sub-error.
    if (*error) created->addSubError(*error);
    *error = created;
  }
  return std::nullopt;
}

bool KavaroOFXController::cancelJobWithID(quint64 id) {
  return communicationController_->cancelJobWithID(id);
}

void KavaroOFXController::cancelAllJobs() { communicationController_->cancelAllJobs(); }

std::optional<QList<quint64>> KavaroOFXController::idsOfRunningJobs() const {
  return communicationController_->idsOfRunningJobs();
}

bool KavaroOFXController::userSettingsValidCheck(const KvOFXUserSettings* settings) {
  // Only presence is tested, not whether the values are correct. The context key is not part of
  // this test; starting a job checks it separately.
  return settings && !settings->userID().isEmpty() && !settings->financialInstituteID().isEmpty() &&
         !settings->financialInstituteOrganization().isEmpty() &&
         !settings->serverURL().isEmpty() && !settings->userPassword().isEmpty();
}

std::optional<QList<std::shared_ptr<KvOFXAccount>>> KavaroOFXController::allAccountsForUser(
    const KvOFXUserSettings& settings) const {
  const auto infos = cache_->accountInfosForUserSettings(settings);
  // No cached entry gives none, which callers can tell apart from a cached entry with an empty
  // account list.
  if (!infos) return std::nullopt;
  return infos->allAccounts();
}

bool KavaroOFXController::isFIProfileAvailableForUser(const KvOFXUserSettings* settings) const {
  // Null settings answer false; otherwise the profile must be cached under this exact combination
  // of FID, ORG and context key.
  return settings &&
         cache_->fiProfileForFIDOrgContextKey(settings->financialInstituteID(),
                                              settings->financialInstituteOrganization(),
                                              settings->contextKey()) != nullptr;
}

std::shared_ptr<KvOFXMessage> KavaroOFXController::importOFXFileFromURLError(
    const QUrl& url, KvOFXErrorPtr* error) const {
  return KvOFXFileImportServices::importOFXFileFromURLError(url, error);
}

std::shared_ptr<KvOFXMessage> KavaroOFXController::importOFXFileFromDataError(
    const QByteArray& data, KvOFXErrorPtr* error) const {
  return KvOFXFileImportServices::importOFXFileFromDataError(data, error);
}

// --- bank directory ----------------------------------------------------------------------------

KvOFXBankInfoManager& KavaroOFXController::bankDirectory() const {
  // Resolved on each call, so the shared manager is not touched until a search needs it.
  return bankDirectory_ ? *bankDirectory_ : *KvOFXBankInfoManager::sharedBankInfoManager();
}

std::optional<KavaroOFXController::Banks> KavaroOFXController::findBanksWithString(
    const QString& text) const {
  if (text.isEmpty()) return std::nullopt;
  return bankDirectory().findBanksForString(text);
}

std::optional<QString> KavaroOFXController::bankNameWithFIDORGServerURLCountry(
    const QString& fid, const QString& org, const QString& serverURL,
    std::optional<qint64> country) const {
  // All three texts are required; a single empty one ends the search with none. Only the country
  // may be missing.
  if (fid.isEmpty() || org.isEmpty() || serverURL.isEmpty()) return std::nullopt;
  return bankDirectory().bankNameWithFIDORGServerURLCountry(fid, org, serverURL, country);
}

std::optional<KavaroOFXController::Banks> KavaroOFXController::findBanksWithNameCountry(
    const QString& name, std::optional<qint64> country) const {
  if (name.isEmpty()) return std::nullopt;
  return bankDirectory().findBanksForBankNameCountry(name, country);
}

std::optional<KavaroOFXController::Banks> KavaroOFXController::findBanksWithFIDCountry(
    const QString& fid, std::optional<qint64> country) const {
  if (fid.isEmpty()) return std::nullopt;
  return bankDirectory().findBanksWithFIDCountry(fid, country);
}

std::optional<KavaroOFXController::Banks> KavaroOFXController::findBanksWithORGCountry(
    const QString& org, std::optional<qint64> country) const {
  if (org.isEmpty()) return std::nullopt;
  return bankDirectory().findBanksWithORGCountry(org, country);
}

// Unlike findBanksWithNameCountry, this search takes no country and uses a different directory
// query.
std::optional<KavaroOFXController::Banks> KavaroOFXController::getBanksForBankName(
    const QString& name) const {
  if (name.isEmpty()) return std::nullopt;
  return bankDirectory().banksForBankName(name);
}
