/*
 * Puts the job queue, the parameter-data cache and the bank directory behind one backend. Job
 * calls go to the queue unchanged. Questions about accounts, TAN methods and supported jobs are
 * answered from cached bank parameter data (BPD) and user parameter data (UPD), and bank lookups
 * come from the directory. Parameter data is read through the installed cache controller, while
 * paths, sealers and saving go to the backend's own cache, so the constructor must install that
 * cache. Where cached data is missing, the lookups answer with null, false, no value or an empty
 * collection.
 */
#include "KvHBCIJobsControllerBackend.h"

#include "KvBankInfoBank.h"
#include "KvBankInfoManager.h"
#include "KvBankInfoOnlineService.h"
#include "KvHBCICommunicationController.h"

#include "KavaroHBCIController.h"
#include "KvHBCIBPDObject.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCISegmentFactory.h"
#include "KvHBCITANMedien.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCIUPDObject.h"

#include <utility>

namespace {

// The country is a separate argument because the account lookup uses a fixed country code instead
// of the one in the settings. Callers must expect null when there is no user data for the key.
std::shared_ptr<KvHBCIUPDObject> backendUPD(const KvHBCIOnlineAccountSettings& s,
                                            const std::optional<QString>& country) {
  return KvHBCICacheDataController::installed()->UPDForCountryCodeAndBankCodeAndUserIDContextKey(
      country, s.bank_id, s.user_id, s.context_key);
}

std::shared_ptr<KvHBCIBPDObject> backendBPD(const KvHBCIOnlineAccountSettings& s) {
  return KvHBCICacheDataController::installed()->BPDForCountryCodeAndBankCodeContextKey(
      s.country, s.bank_id, s.context_key);
}

}  // namespace

// A missing cache is replaced by a new one of the backend's own, whereas a missing directory falls
// back to the shared instance.
KvHBCIJobsControllerBackend::KvHBCIJobsControllerBackend(
    const KvCTransportSettings& transport, std::shared_ptr<KvHBCIFileCacheDataController> cache,
    std::shared_ptr<KvBankInfoManager> directory)
    : cache_(cache ? std::move(cache) : std::make_shared<KvHBCIFileCacheDataController>()),
      queue_(std::make_unique<KvHBCICommunicationController>(transport)),
      directory_(directory ? std::move(directory) : KvBankInfoManager::sharedBankInfoManager()) {
  // backendUPD and backendBPD read through installed(), so without this step they would not see
  // the data that cache_ manages.
  KvHBCICacheDataController::install(cache_);
}

// Defined where the queue's full type is included, because destroying a std::unique_ptr needs a
// complete type.
KvHBCIJobsControllerBackend::~KvHBCIJobsControllerBackend() = default;

// The queue does not own the target or the TAN delegate, so the caller must keep both alive while
// the job can still report to them.
quint64 KvHBCIJobsControllerBackend::startJob(
    const std::shared_ptr<KvHBCIJobValues>& job,
    const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings,
    KvHBCICommunicationResultProtocol* target, KvHBCIJobTanChallengeDelegateProtocol* tanDelegate) {
  return queue_->startJobWithAccountSettingsResultTargetTanDelegate(job, settings, target,
                                                                    tanDelegate);
}

bool KvHBCIJobsControllerBackend::cancelJobWithID(quint64 jobID) {
  return queue_->cancelJobWithID(jobID);
}

void KvHBCIJobsControllerBackend::cancelAllJobs() { queue_->cancelAllJobs(); }

std::optional<QList<quint64>> KvHBCIJobsControllerBackend::idsOfRunningJobs() const {
  return queue_->idsOfRunningJobs();
}

void KvHBCIJobsControllerBackend::setCachePathsForContextKey(const QString& contextKey,
                                                             const QString& bpdFile,
                                                             const QString& updFolder,
                                                             const QString& keysFolder) {
  cache_->loadContext(contextKey);
  cache_->setBpdSavePathForContextKey(bpdFile, contextKey);
  cache_->setUpdsFolderSavePathForContextKey(updFolder, contextKey);
  cache_->setPublicKeysFolderSavePathForContextKey(keysFolder, contextKey);
}

void KvHBCIJobsControllerBackend::setCacheSealerForContextKey(
    const QString& contextKey, std::shared_ptr<const KvHBCICacheFileSealer> sealer) {
  cache_->setSealerForContextKey(std::move(sealer), contextKey);
}

void KvHBCIJobsControllerBackend::removeCachesForContextKey(const QString& contextKey) {
  cache_->removeCachesForContextKey(contextKey);
}

void KvHBCIJobsControllerBackend::saveCachesForContextKey(const QString& contextKey) {
  cache_->savePublicKeysForContextKey(contextKey);
  cache_->saveBPDsForContextKey(contextKey);
  cache_->saveUPDsForContextKey(contextKey);
}

std::shared_ptr<KvHBCIUPDAccountObject>
KvHBCIJobsControllerBackend::updAccountForOnlineAccountSettings(
    const KvHBCIOnlineAccountSettings& settings) const {
  // Accounts are always filed under the German country code.
  const auto upd = backendUPD(settings, QStringLiteral("280"));
  if (!upd) return nullptr;
  QList<std::shared_ptr<KvHBCIUPDAccountObject>> matches;
  for (const auto& account : upd->getAccountDefinitionsForUserCountryCode(settings.user_id, 280))
    if (account && KavaroHBCIController::sameAccountIDID2(account->accountID, settings.account_id))
      matches << account;
  if (matches.isEmpty()) return nullptr;
  // The same account can be listed more than once. The first entry that allows HKKAZ and has a BIC
  // wins. If entry A has no BIC and entry B has both, B is returned; if neither qualifies, the
  // result is A, the first match.
  if (matches.size() > 1)
    for (const auto& account : matches)
      if (account->isJobAllowed(QStringLiteral("HKKAZ")) &&
          !account->bic.value_or(QString()).isEmpty())
        return account;
  return matches.first();
}

std::optional<QMap<QString, QString>> KvHBCIJobsControllerBackend::getTANMethodsFor(
    const KvHBCIOnlineAccountSettings& settings) const {
  const auto upd = backendUPD(settings, settings.country);
  // No value means that the user data, its list of codes or the bank data is missing. Once all
  // three exist the map is returned even if it ends up empty, so callers have to handle both
  // cases.
  if (!upd || upd->allowed_tan_codes().isEmpty()) return std::nullopt;
  const auto bpd = backendBPD(settings);
  if (!bpd) return std::nullopt;
  QMap<QString, QString> methods;
  for (const QString& code : upd->allowed_tan_codes()) {
    bool ok = false;
    const int number = code.toInt(&ok);
    // Keeps numeric codes from 900 to 997, both included. From "999", "921" and "abc" only "921"
    // remains: the first is above the range and the last is not a number.
    if (!ok || number < 900 || number > 997) continue;
    // A code that the bank data has no name for stays in the map under a placeholder, so it can
    // still be chosen.
    methods.insert(code, bpd->nameForTANCode(code).value_or(QStringLiteral("???")));
  }
  return methods;
}

QStringList KvHBCIJobsControllerBackend::getTANMethodCodesInBankOrderFor(
    const KvHBCIOnlineAccountSettings& settings) const {
  const auto methods = getTANMethodsFor(settings);
  const auto upd = backendUPD(settings, settings.country);
  if (!methods || !upd) return {};
  QStringList codes;
  // QMap sorts by key and loses the bank's order, so the user data's list is walked again and the
  // map serves only as a filter. Allowed codes "942", "921", "942" give a map ordered 921, 942,
  // but this list becomes 942, 921, with the repeat dropped.
  for (const QString& code : upd->allowed_tan_codes())
    if (methods->contains(code) && !codes.contains(code)) codes << code;
  return codes;
}

bool KvHBCIJobsControllerBackend::accountSettingsSupportJob(
    const KvHBCIOnlineAccountSettings& settings, const QString& jobCode) const {
  const auto bpd = backendBPD(settings);
  // Both sides must agree: the bank has to offer the job at all, and the user data has to allow it
  // for this account. Missing data on either side counts as not supported.
  if (!bpd || !bpd->bankSupportsJob(jobCode)) return false;
  const auto upd = backendUPD(settings, settings.country);
  return upd && upd->supportsJobWithoutTANAccountID(jobCode, settings.account_id);
}

QMap<QString, QString> KvHBCIJobsControllerBackend::jobsSupportedByAccount(
    const KvHBCIOnlineAccountSettings& settings) const {
  QMap<QString, QString> jobs;
  const auto bpd = backendBPD(settings);
  const auto upd = backendUPD(settings, settings.country);
  if (!bpd || !upd) return jobs;
  const auto codes = upd->supportedJobsForAccountID(settings.account_id);
  if (!codes) return jobs;
  // Only codes that the bank data supports too are kept, so a job listed for the account but not
  // by the bank is left out. A code without a known name gets a fixed German label instead of
  // being dropped.
  for (const QString& code : *codes)
    if (bpd->bankSupportsJob(code))
      jobs.insert(code, KavaroHBCIController::segmentCodeToName(code).value_or(
                            QStringLiteral("-unbekannter Gesch\u00e4ftsvorfall-")));
  return jobs;
}

bool KvHBCIJobsControllerBackend::isUPDAvailableForAccountSettings(
    const KvHBCIOnlineAccountSettings& settings) const {
  return backendUPD(settings, settings.country) != nullptr;
}

std::optional<QList<std::shared_ptr<KvHBCITanMedium>>>
KvHBCIJobsControllerBackend::tanMediaForOnlineSettings(
    const KvHBCIOnlineAccountSettings& settings) const {
  const auto upd = backendUPD(settings, settings.country);
  // No value tells the caller that there is no TAN media record, which is different from a record
  // whose list is empty.
  if (!upd || !upd->tan_medien()) return std::nullopt;
  return upd->tan_medien()->tan_medien();
}

std::shared_ptr<KvHBCIUPDObject> KvHBCIJobsControllerBackend::updForOnlineSettings(
    const KvHBCIOnlineAccountSettings& settings) const {
  return backendUPD(settings, settings.country);
}

std::shared_ptr<KvHBCIBPDObject> KvHBCIJobsControllerBackend::bpdForOnlineSettings(
    const KvHBCIOnlineAccountSettings& settings) const {
  return backendBPD(settings);
}

std::optional<QList<std::shared_ptr<KvHBCIUPDAccountObject>>>
KvHBCIJobsControllerBackend::getAccountsForUserIDBankIDAndCountryContextKey(
    const QString& userID, const QString& bankID, qint64 country, const QString& contextKey) const {
  // The country is needed in two forms, as text for the cache lookup and as a number for the
  // account query. Unlike updAccountForOnlineAccountSettings, this uses the caller's country for
  // both.
  const auto upd =
      KvHBCICacheDataController::installed()->UPDForCountryCodeAndBankCodeAndUserIDContextKey(
          QString::number(country), bankID, userID, contextKey);
  if (!upd) return std::nullopt;
  return upd->getAccountDefinitionsForUserCountryCode(userID, country);
}

// Works from the bank data passed in and ignores user permissions, so the result can hold jobs
// that a given account may not use.
QMap<QString, QString> KvHBCIJobsControllerBackend::jobsSupportedByBank(
    const std::shared_ptr<KvHBCIBPDObject>& bpd) const {
  QMap<QString, QString> jobs;
  if (!bpd) return jobs;
  for (const QString& code : bpd->supportedJobs())
    jobs.insert(code, KavaroHBCIController::segmentCodeToName(code).value_or(
                          QStringLiteral("-unbekannter Gesch\u00e4ftsvorfall-")));
  return jobs;
}

std::shared_ptr<KvHBCIParameterObject> KvHBCIJobsControllerBackend::parameterForJobAccountSettings(
    const QString& jobCode, const KvHBCIOnlineAccountSettings& settings) const {
  // User data is only a precondition here. Its content is not read, and the parameters come from
  // the bank data alone.
  if (!backendUPD(settings, settings.country)) return nullptr;
  const auto bpd = backendBPD(settings);
  if (!bpd) return nullptr;
  // The highest version listed for the job is used, and 0 means there is none. With versions 5 and
  // 7 listed, the parameters of version 7 are fetched and the factory is told 7, so dictionary and
  // version match.
  const quint64 version = bpd->getHighestVersionForJob(jobCode);
  if (version == 0) return nullptr;
  const auto parameters = bpd->getParametersForJobForVersion(jobCode, version);
  if (!parameters) return nullptr;
  return KvHBCISegmentFactory::parameterForJobParameterDictVersion(jobCode, *parameters,
                                                                   quint32(version));
}

namespace {

// Maps an attribute name to the matching getter. A missing bank, an unknown name and an unset
// attribute all give no value, so the caller cannot tell them apart.
std::optional<QVariant> attributeOf(const std::shared_ptr<KvBankInfoBank>& bank,
                                    const QString& attribute) {
  if (!bank) return std::nullopt;
  const auto text = [](const QString& value) -> std::optional<QVariant> {
    if (value.isEmpty()) return std::nullopt;
    return QVariant(value);
  };
  // Only an unset number is treated as missing; a stored 0 is returned as a value.
  const auto number = [](const std::optional<qint64>& value) -> std::optional<QVariant> {
    if (!value) return std::nullopt;
    return QVariant(*value);
  };
  if (attribute == QLatin1String("name")) return text(bank->name());
  if (attribute == QLatin1String("bic")) return text(bank->bic());
  if (attribute == QLatin1String("city")) return text(bank->city());
  if (attribute == QLatin1String("homepage")) return text(bank->homepage());
  if (attribute == QLatin1String("bank_id")) return text(bank->bank_id());
  if (attribute == QLatin1String("follow_up_bank_id")) return text(bank->follow_up_bank_id());
  // A plain flag without an unset state, so a known bank gives true or false here and never no
  // value.
  if (attribute == QLatin1String("marked_to_delete")) return QVariant(bank->marked_to_delete());
  if (attribute == QLatin1String("pruefziffermethode")) return number(bank->pruefziffermethode());
  if (attribute == QLatin1String("pruefziffermethodeAsString")) {
    const auto code = bank->pruefziffermethodeAsString();
    if (!code) return std::nullopt;
    return QVariant(*code);
  }
  if (attribute == QLatin1String("iban_rule")) return number(bank->iban_rule());
  if (attribute == QLatin1String("change_mark")) return number(bank->change_mark());
  return std::nullopt;
}

}  // namespace

std::optional<QVariant> KvHBCIJobsControllerBackend::mainBankAttribute(
    const QString& bankID, std::optional<qint64> country, const QString& attribute) const {
  return attributeOf(directory_->mainBankForBankIDCountry(bankID, country), attribute);
}

std::optional<QVariant> KvHBCIJobsControllerBackend::mainBankForBICAttribute(
    const QString& bic, const QString& attribute) const {
  return attributeOf(directory_->mainBankForBIC(bic), attribute);
}

std::optional<QVariant> KvHBCIJobsControllerBackend::bankForBICAttribute(
    const QString& bic, const QString& attribute) const {
  return attributeOf(directory_->bankForBIC(bic), attribute);
}

std::optional<QVariant> KvHBCIJobsControllerBackend::serviceAttribute(
    const QString& bankID, std::optional<qint64> country, qint64 type,
    const QString& attribute) const {
  // Any type other than kTypeDDV, including an unknown one, is looked up as a PIN/TAN service.
  const auto service = type == KvBankInfoOnlineService::kTypeDDV
                           ? directory_->ddvServiceForBankIDCountry(bankID, country)
                           : directory_->pinTanServiceForBankIDCountry(bankID, country);
  if (!service) return std::nullopt;
  // Unlike the text attributes of a bank, an empty address is not turned into no value.
  if (attribute == QLatin1String("server_address")) return QVariant(service->server_address());
  if (attribute == QLatin1String("protocol_version")) return QVariant(service->protocol_version());
  return std::nullopt;
}

QList<QPair<QString, QString>> KvHBCIJobsControllerBackend::namesAndCitiesForBankIDCountry(
    const QString& bankID, std::optional<qint64> country) const {
  QList<QPair<QString, QString>> out;
  // One pair per bank record, in the directory's order. Repeated names or cities are kept, so
  // entries need not be unique.
  for (const auto& bank : directory_->banksForBankIDCountry(bankID, country))
    out.append({bank->name(), bank->city()});
  return out;
}

// This search and the ones below hand on the directory's optional result as it is, so no value
// stays distinct from an empty result.
std::optional<KvHBCIControllerBackend::Banks> KvHBCIJobsControllerBackend::findBanksForBankIDPrefix(
    const QString& prefix, std::optional<qint64> country) const {
  return directory_->findBanksForBankIDPrefixCountry(prefix, country);
}

std::optional<KvHBCIControllerBackend::Banks> KvHBCIJobsControllerBackend::findBanksForBicPrefix(
    const QString& prefix, std::optional<qint64> country) const {
  return directory_->findBanksForBicPrefixCountry(prefix, country);
}

std::optional<KvHBCIControllerBackend::Banks> KvHBCIJobsControllerBackend::findBanksForBankname(
    const QString& name, std::optional<qint64> country) const {
  return directory_->findBanksForBanknameCountry(name, country);
}

std::optional<QSet<qint64>> KvHBCIJobsControllerBackend::allDifferentIBANRuleNumbersForCountry(
    std::optional<qint64> country) const {
  return directory_->allDifferentIBANRuleNumbersForCountry(country);
}
