/*
 * Checks the arguments of each request and passes the work to the installed backend, which holds
 * the queue, the caches and the bank directory. The list of registered context keys is the gate
 * for jobs: a key must be registered before startJob... accepts settings that carry it. A job then
 * passes through its own checks, the SEPA account check, the bank code swap and the card search
 * before it is queued. Directory look-ups fetch one attribute as a variant and turn it into an
 * optional text or number. The backend should be installed before keys are registered, as cache
 * places are handed over only at registration.
 */
#include "KavaroHBCIController.h"

#include "KvHBCIControllerBackend.h"
#include "KvHBCIJobValues.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCISegmentNameTable.h"
#include "KvHBCIUPDAccountObject.h"
#include "Localization.h"
#include "NotificationCenter.h"

#include "../chipcard/KvSmartCardController.h"

#include <QtCore/QDir>
#include <QtCore/QVariant>

// Created on the first call. C++ runs the initialisation of a local static once even when several
// threads arrive together, which matters because name and version may be read from any thread.
KavaroHBCIController& KavaroHBCIController::defaultHBCIController() {
  static KavaroHBCIController shared;
  return shared;
}

QString KavaroHBCIController::applicationName() const {
  // The returned copy is made before the lock is released, so a concurrent setter cannot change
  // the text while it is being read.
  const std::lock_guard lock(mutex_);
  return applicationName_;
}

void KavaroHBCIController::setApplicationName(const QString& name) {
  const std::lock_guard lock(mutex_);
  // A name that is too long is replaced as a whole, not cut: 25 characters are kept, 26 give the
  // default. The length is counted in UTF-16 units.
  applicationName_ = name.isEmpty() || name.size() > 25 ? QStringLiteral("BreloraHBCI") : name;
}

QString KavaroHBCIController::applicationVersion() const {
  const std::lock_guard lock(mutex_);
  return applicationVersion_;
}

void KavaroHBCIController::setApplicationVersion(const QString& version) {
  const std::lock_guard lock(mutex_);
  // "1.0.7" just fits with its 5 characters; "1.0.10" has 6 and is therefore stored as "1.0.7".
  applicationVersion_ = version.isEmpty() || version.size() > 5 ? QStringLiteral("1.0.7") : version;
}

namespace {

// Trimming takes all white space off the ends, but inside the text only the plain blank is
// removed; a tab between two digits stays.
QString withoutBlanks(const QString& text) {
  QString cleaned = text.trimmed();
  cleaned.remove(QLatin1Char(' '));
  return cleaned;
}

QString withoutLeadingZeros(const QString& text) {
  return KavaroHBCIController::removePrefixZeros(text);
}

QString hbciText(const char* key) {
  return kvp::Localization::localizedStringOrEmpty(QString::fromLatin1(key),
                                                   QStringLiteral("KvHBCI"));
}

}  // namespace

bool KavaroHBCIController::sameAccountIDID2(const std::optional<QString>& first,
                                            const std::optional<QString>& second) {
  // Two missing numbers are not the same account, whereas two empty texts are, through the plain
  // comparison below.
  if (!first || !second) return false;
  if (*first == *second) return true;
  const QString a = withoutBlanks(*first);
  const QString b = withoutBlanks(*second);
  // "00123 45" and "12345" match: without blanks they are "0012345" and "12345", without leading
  // zeros both "12345". "000" and "0" do not match, since texts of zeros only are left as they
  // are.
  return a == b || withoutLeadingZeros(a) == withoutLeadingZeros(b);
}

bool KavaroHBCIController::doesBankWithBicAllowUmlautCharactersInSepaMessage(
    const std::optional<QString>& bic) {
  // The search is case-sensitive and looks anywhere in the text, so a BIC with a branch part after
  // these eight characters is found too.
  return !bic || !bic->contains(QLatin1String("PBNKDEFF"));
}

QString KavaroHBCIController::sepaCharacterSetForBankWithBIC(const std::optional<QString>& bic) {
  // The blank between "-" and "(" belongs to the set.
  QString set =
      QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789':?,- (+.)/");
  if (doesBankWithBicAllowUmlautCharactersInSepaMessage(bic))
    set += QStringLiteral("\u00e4\u00f6\u00fc\u00c4\u00d6\u00dc\u00df");
  return set;
}

void KavaroHBCIController::installBackend(std::shared_ptr<KvHBCIControllerBackend> backend) {
  // Keys registered earlier are not passed on to the new backend. They stay listed, but their
  // cache places reach it only when registerContextKeyWithSavePath() is called again.
  backend_ = std::move(backend);
}

QString KavaroHBCIController::removePrefixZeros(const QString& text) {
  qsizetype first = 0;
  while (first < text.size() && text.at(first) == QLatin1Char('0')) ++first;
  // For "00120" the scan stops at index 2 and gives "120". For "000" it runs to the end, and the
  // whole text is returned so that a number made of zeros does not turn into an empty one.
  return first == text.size() ? text : text.mid(first);
}

QString KavaroHBCIController::getBlzToUseWithHbciForOriginalBlz(const QString& bankCode) {
  return bankCode == QLatin1String("83094495") ? QStringLiteral("83094494") : bankCode;
}

// --- context keys ---

void KavaroHBCIController::registerContextKeyWithSavePath(
    const QString& contextKey, const QString& savePath,
    std::shared_ptr<const KvHBCICacheFileSealer> sealer) {
  if (contextKey.isEmpty() || savePath.isEmpty()) return;
  const QDir folder(savePath);
  // The sealer goes first so that it is in place when the backend learns where the files lie. It
  // is passed on even when null, on every call.
  if (backend_) backend_->setCacheSealerForContextKey(contextKey, std::move(sealer));
  // With "/data" as save path the bank data goes to the single file "/data/BPDs/allBPDs.bpds",
  // while user data and public keys get the folders "/data/UPDs" and "/data/PublicKeys".
  if (backend_)
    backend_->setCachePathsForContextKey(
        contextKey, folder.filePath(QStringLiteral("%1/allBPDs.bpds").arg(bpdFolderName())),
        folder.filePath(updFolderName()), folder.filePath(publicKeysFolderName()));
  // A repeated registration only refreshes sealer and places. Listing the key twice would make
  // saveCaches() ask for the same caches twice.
  if (managedContextKeys_.contains(contextKey)) return;
  managedContextKeys_.append(contextKey);
  // Posted after the key is listed, so an observer that reads managedContextKeys() finds it there.
  kvp::NotificationCenter::defaultCenter().post(newContextKeyRegisteredNotification(), this);
}

void KavaroHBCIController::unregisterContextKey(const QString& contextKey) {
  if (contextKey.isEmpty()) return;
  if (backend_) backend_->removeCachesForContextKey(contextKey);
  // From here on jobs whose settings still carry this key are refused.
  managedContextKeys_.removeAll(contextKey);
  kvp::NotificationCenter::defaultCenter().post(contextKeyUnregisteredNotification(), this);
}

void KavaroHBCIController::saveCaches() {
  if (!backend_) return;
  for (const QString& key : managedContextKeys_) backend_->saveCachesForContextKey(key);
}

// --- jobs ---

quint64 KavaroHBCIController::startJobWithAccountSettingsResultTargetTanDelegateError(
    const std::shared_ptr<KvHBCIJobValues>& job,
    const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings,
    KvHBCICommunicationResultProtocol* target, KvHBCIJobTanChallengeDelegateProtocol* tanDelegate,
    KvHBCIErrorPtr* error) {
  // 1. Only for an open database.
  if (!settings || !settings->context_key ||
      !managedContextKeys_.contains(*settings->context_key)) {
    // Missing settings, settings without a key and a key that is not listed all end in this one
    // error.
    KvHBCIError::report(
        error, KvHBCIError::errorWithTitleDescription(QStringLiteral("Error starting job"),
                                                      QStringLiteral("Missing context key.")));
    return 0;
  }
  // 2. The job's own values.
  if (job) {
    // A separate pointer keeps the job from writing over an error the caller already has; report()
    // joins the two. If the job fails without giving a reason, the caller gets 0 and no new error.
    KvHBCIErrorPtr own;
    if (!job->validValues(&own)) {
      if (own) KvHBCIError::report(error, own);
      return 0;
    }
  }
  // 3. A SEPA order needs the account's BIC and IBAN from the user parameter data.
  if (job && job->isSepaJob() && !job->isGetterJob()) {
    // Reads the cached user parameter data. Without a backend there is no account, and the order
    // is refused as one without a BIC.
    const auto account = updAccountForOnlineAccountSettings(*settings);
    // A missing account counts as a missing BIC. noIBAN is then false, and the message names one
    // value only: when both are absent it is the BIC.
    const bool noBIC = !account || account->bic.value_or(QString()).isEmpty();
    const bool noIBAN = account && account->iban.value_or(QString()).isEmpty();
    if (noBIC || noIBAN) {
      auto made = KvHBCIError::errorWithTitleDescription(
          hbciText("_SOME_VALUES_ARE_INVALID"),
          QStringLiteral("%1%2").arg(noBIC ? hbciText("_BIC") : hbciText("_IBAN"),
                                     hbciText("_VALUE_FOR_ACCOUNT_NOT_FOUND")));
      made->setSolution(hbciText("_REFRESH_ONLINE_ACCOUNT"));
      KvHBCIError::report(error, made);
      return 0;
    }
  }
  // 4. Some banks answer FinTS under another code.
  if (settings->bank_id) settings->bank_id = getBlzToUseWithHbciForOriginalBlz(*settings->bank_id);
  // 5. A chip-card job takes the first matching card.
  if (settings->securityProfile() && settings->securityProfile()->method() == 2 &&
      !settings->hbciCard()) {
    KvSmartCardController::SearchFailure failure = KvSmartCardController::SearchFailure::None;
    // Runs after the bank code swap, so settings for 83094495 look for a card of 83094494.
    const auto card =
        KvSmartCardController::sharedSmartCardController().findFirstMatchingHBCICardForBankCode(
            settings->bank_id.value_or(QString()), &failure);
    if (card) {
      // The card is kept in the caller's settings object, so a later job with the same settings
      // skips the search.
      settings->setHbciCard(card);
    } else if (error && failure != KvSmartCardController::SearchFailure::None) {
      const bool noReaders = failure == KvSmartCardController::SearchFailure::NoReaders;
      KvHBCIError::report(error,
                          KvHBCIError::errorWithTitleDescription(
                              hbciText(noReaders ? "_SMARTCARD_NO_READERS_FOUND"
                                                 : "_SMARTCARD_NO_MATCHING_CARD_FOUND"),
                              hbciText(noReaders ? "_SMARTCARD_NO_READERS_FOUND_DETAIL"
                                                 : "_SMARTCARD_NO_MATCHING_CARD_FOUND_DETAIL")));
      return 0;
    }
  }
  // 6. The queue.
  return backend_ ? backend_->startJob(job, settings, target, tanDelegate) : 0;
}

bool KavaroHBCIController::cancelJobWithID(quint64 jobID) {
  return backend_ && backend_->cancelJobWithID(jobID);
}

void KavaroHBCIController::cancelAllJobs() {
  if (backend_) backend_->cancelAllJobs();
}

std::optional<QList<quint64>> KavaroHBCIController::idsOfRunningJobs() const {
  // Without a backend the answer is none and not an empty list, so callers must test it before
  // reading.
  return backend_ ? backend_->idsOfRunningJobs() : std::nullopt;
}

// --- capabilities ---

bool KavaroHBCIController::accountSettingsSupportJob(const KvHBCIOnlineAccountSettings& settings,
                                                     const QString& jobCode) const {
  // False can also mean that no backend is installed, not just that the job is unsupported.
  return backend_ && backend_->accountSettingsSupportJob(settings, jobCode);
}

QMap<QString, QString> KavaroHBCIController::jobsSupportedByAccount(
    const KvHBCIOnlineAccountSettings& settings) const {
  return backend_ ? backend_->jobsSupportedByAccount(settings) : QMap<QString, QString>();
}

bool KavaroHBCIController::isUPDAvailableForAccountSettings(
    const KvHBCIOnlineAccountSettings& settings) const {
  return backend_ && backend_->isUPDAvailableForAccountSettings(settings);
}

std::shared_ptr<KvHBCIUPDAccountObject> KavaroHBCIController::updAccountForOnlineAccountSettings(
    const KvHBCIOnlineAccountSettings& settings) const {
  return backend_ ? backend_->updAccountForOnlineAccountSettings(settings) : nullptr;
}

std::optional<QMap<QString, QString>> KavaroHBCIController::getTANMethodsFor(
    const KvHBCIOnlineAccountSettings* settings) const {
  // Settings come as a pointer here and may be null, unlike in the look-ups that take a reference.
  if (!settings || !backend_) return std::nullopt;
  return backend_->getTANMethodsFor(*settings);
}

QStringList KavaroHBCIController::getTANMethodCodesInBankOrderFor(
    const KvHBCIOnlineAccountSettings* settings) const {
  // An empty list stands for missing settings and a missing backend alike; the caller cannot tell
  // them apart.
  if (!settings || !backend_) return {};
  return backend_->getTANMethodCodesInBankOrderFor(*settings);
}

// --- bank directory ---

namespace {

std::optional<QString> textOf(const std::optional<QVariant>& value) {
  // No value, an invalid variant and a null variant all become none, so callers have a single case
  // to test.
  if (!value || !value->isValid() || value->isNull()) return std::nullopt;
  return value->toString();
}

std::optional<qint64> numberOf(const std::optional<QVariant>& value) {
  if (!value || !value->isValid() || value->isNull()) return std::nullopt;
  // A text that is not a number converts to 0, which differs from none: none means that there was
  // no value.
  return value->toLongLong();
}

}  // namespace

// Defines one text look-up per use; the uses differ only in method name and attribute. The
// attribute must be a string literal because QStringLiteral is applied to it. The guard comes
// first, as `*bankID` may only be read when it is set. The bank code is used as given, without the
// swap made when a job starts.
#define KV_MAIN_BANK_TEXT(Method, attribute)                                                 \
  KavaroHBCIController::OptText KavaroHBCIController::Method(const OptText& bankID,          \
                                                             OptCountry country) const {     \
    if (!backend_ || !bankID || !country) return std::nullopt;                               \
    return textOf(backend_->mainBankAttribute(*bankID, country, QStringLiteral(attribute))); \
  }
KV_MAIN_BANK_TEXT(getMainNameForBankIDAndCountry, "name")
KV_MAIN_BANK_TEXT(getBICOfMainSubsidiaryForBankIDAndCountry, "bic")
KV_MAIN_BANK_TEXT(getCityOfMainSubsidiaryForBankIDAndCountry, "city")
KV_MAIN_BANK_TEXT(getHomepageOfMainSubsidiaryForBankIDAndCountry, "homepage")
KV_MAIN_BANK_TEXT(getFollowUpBankIDForBankIDAndCountry, "follow_up_bank_id")
KV_MAIN_BANK_TEXT(pruefzifferMethodeAsStringForBankIDCountry, "pruefziffermethodeAsString")
#undef KV_MAIN_BANK_TEXT

bool KavaroHBCIController::isBankMarkedForDeletionForBankIDCountry(const OptText& bankID,
                                                                   OptCountry country) const {
  if (!backend_ || !bankID || !country) return false;
  const auto value =
      backend_->mainBankAttribute(*bankID, country, QStringLiteral("marked_to_delete"));
  // A bank without a record or without this attribute counts as not marked.
  return value && value->toBool();
}

std::optional<qint64> KavaroHBCIController::pruefzifferMethodeForBankIDCountry(
    const OptText& bankID, OptCountry country) const {
  if (!backend_ || !bankID || !country) return std::nullopt;
  // Read from its own attribute, not converted from the text that
  // pruefzifferMethodeAsStringForBankIDCountry() returns.
  return numberOf(
      backend_->mainBankAttribute(*bankID, country, QStringLiteral("pruefziffermethode")));
}

std::optional<qint64> KavaroHBCIController::ibanRuleForBankIDCountry(const OptText& bankID,
                                                                     OptCountry country) const {
  if (!backend_ || !bankID || !country) return std::nullopt;
  return numberOf(backend_->mainBankAttribute(*bankID, country, QStringLiteral("iban_rule")));
}

KavaroHBCIController::OptText KavaroHBCIController::getPINTANServerURLForBankIDAndCountry(
    const OptText& bankID, OptCountry country) const {
  if (!backend_ || !bankID || !country) return std::nullopt;
  // The service number selects the access: 11 here and for the PIN/TAN protocol version, 0 for
  // both DDV look-ups. Address and version describe the same service only as long as each pair
  // uses the same number.
  return textOf(backend_->serviceAttribute(*bankID, country, 11, QStringLiteral("server_address")));
}

KavaroHBCIController::OptText KavaroHBCIController::getDDVServerURLForBankIDAndCountry(
    const OptText& bankID, OptCountry country) const {
  if (!backend_ || !bankID || !country) return std::nullopt;
  return textOf(backend_->serviceAttribute(*bankID, country, 0, QStringLiteral("server_address")));
}

std::optional<qint64> KavaroHBCIController::getPINTAN_HBCIVersion_ForBankIDAndCountry(
    const OptText& bankID, OptCountry country) const {
  if (!backend_ || !bankID || !country) return std::nullopt;
  return numberOf(
      backend_->serviceAttribute(*bankID, country, 11, QStringLiteral("protocol_version")));
}

std::optional<qint64> KavaroHBCIController::getDDV_HBCIVersion_ForBankIDAndCountry(
    const OptText& bankID, OptCountry country) const {
  if (!backend_ || !bankID || !country) return std::nullopt;
  return numberOf(
      backend_->serviceAttribute(*bankID, country, 0, QStringLiteral("protocol_version")));
}

KavaroHBCIController::OptText KavaroHBCIController::getBankNameForBIC(const OptText& bic) const {
  if (!backend_ || !bic) return std::nullopt;
  return textOf(backend_->bankForBICAttribute(*bic, QStringLiteral("name")));
}

KavaroHBCIController::OptText KavaroHBCIController::getMainBankIDForBIC(const OptText& bic) const {
  // A BIC has 8 characters, or 11 with its branch part. Anything shorter answers none without
  // asking the backend; getBankNameForBIC() has no such limit.
  if (!backend_ || !bic || bic->size() < 8) return std::nullopt;
  return textOf(backend_->mainBankForBICAttribute(*bic, QStringLiteral("bank_id")));
}

std::optional<QStringList> KavaroHBCIController::getPossibleNamesForBankIDAndCountry(
    const OptText& bankID, OptCountry country) const {
  if (!backend_ || !bankID || !country) return std::nullopt;
  QStringList names;
  // Names keep the backend's order, and equal ones are not merged.
  for (const auto& [name, city] : backend_->namesAndCitiesForBankIDCountry(*bankID, country)) {
    if (name.isEmpty()) continue;
    // "Musterbank" with city "Ulm" gives "Musterbank (Ulm)". The two-argument arg() fills both
    // places in one pass, so a "%2" inside a name is not replaced by the city.
    names << (city.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, city));
  }
  // Records that all lack a name give the same answer as no records.
  if (names.isEmpty()) return std::nullopt;
  return names;
}

std::optional<QSet<qint64>> KavaroHBCIController::allDifferentIBANRuleNumbersForCountry(
    OptCountry country) const {
  // The country is not checked here; a missing one is passed on to the backend.
  return backend_ ? backend_->allDifferentIBANRuleNumbersForCountry(country) : std::nullopt;
}

std::optional<KavaroHBCIController::Banks> KavaroHBCIController::findBanksWithPrefixBankIDCountry(
    const OptText& prefix, OptCountry country) const {
  // An empty prefix is refused before the backend is asked, while a missing country is passed on.
  // The prefix is not trimmed.
  if (!backend_ || !prefix || prefix->isEmpty()) return std::nullopt;
  return backend_->findBanksForBankIDPrefix(*prefix, country);
}

std::optional<KavaroHBCIController::Banks> KavaroHBCIController::findBanksWithPrefixBicCountry(
    const OptText& prefix, OptCountry country) const {
  if (!backend_ || !prefix || prefix->isEmpty()) return std::nullopt;
  return backend_->findBanksForBicPrefix(*prefix, country);
}

std::optional<KavaroHBCIController::Banks> KavaroHBCIController::findBanksWithNameCountry(
    const OptText& name, OptCountry country) const {
  if (!backend_ || !name || name->isEmpty()) return std::nullopt;
  return backend_->findBanksForBankname(*name, country);
}

std::optional<QString> KavaroHBCIController::segmentCodeToName(const QString& code) {
  std::optional<QString> name;
  const KvHBCISegmentNameTable::Row* rows = KvHBCISegmentNameTable::rows();
  // The whole table is scanned without stopping at a match, so when a code occurs twice the later
  // row wins. The comparison is exact and case-sensitive.
  for (std::size_t i = 0; i < KvHBCISegmentNameTable::rowCount(); ++i)
    if (code == QLatin1String(rows[i].code)) name = QString::fromUtf8(rows[i].name);
  return name;
}

std::optional<QList<std::shared_ptr<KvHBCITanMedium>>> KavaroHBCIController::getTANMediaFor(
    const KvHBCIOnlineAccountSettings* settings) const {
  if (!settings || !backend_) return std::nullopt;
  return backend_->tanMediaForOnlineSettings(*settings);
}

std::shared_ptr<KvHBCIUPDObject> KavaroHBCIController::updForOnlineSettings(
    const KvHBCIOnlineAccountSettings& settings) const {
  return backend_ ? backend_->updForOnlineSettings(settings) : nullptr;
}

std::shared_ptr<KvHBCIBPDObject> KavaroHBCIController::bpdForOnlineSettings(
    const KvHBCIOnlineAccountSettings& settings) const {
  return backend_ ? backend_->bpdForOnlineSettings(settings) : nullptr;
}

std::optional<QList<std::shared_ptr<KvHBCIUPDAccountObject>>>
KavaroHBCIController::getAccountsForUserIDBankIDAndCountryContextKey(
    const OptTextArg& userID, const OptTextArg& bankID, std::optional<qint64> country,
    const QString& contextKey) const {
  // The context key is passed on as given and is not checked against the registered ones.
  if (!backend_ || !userID || !bankID || !country) return std::nullopt;
  return backend_->getAccountsForUserIDBankIDAndCountryContextKey(*userID, *bankID, *country,
                                                                  contextKey);
}

QMap<QString, QString> KavaroHBCIController::jobsSupportedByBank(
    const std::shared_ptr<KvHBCIBPDObject>& bpd) const {
  // A null `bpd` is not caught here but reaches the backend.
  return backend_ ? backend_->jobsSupportedByBank(bpd) : QMap<QString, QString>();
}

std::shared_ptr<KvHBCIParameterObject> KavaroHBCIController::parameterForJobAccountSettings(
    const QString& jobCode, const KvHBCIOnlineAccountSettings& settings) const {
  // Null without a backend, so the result must be tested before use.
  return backend_ ? backend_->parameterForJobAccountSettings(jobCode, settings) : nullptr;
}
