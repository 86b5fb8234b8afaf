/*
 * Answers what an account or an online access can do, and looks up banks in the German and the OFX
 * directories. Account questions follow the account's relation to its provider, and a dynamic_cast
 * then decides between HBCI and OFX. On the HBCI side the provider is first turned into a settings
 * object, with which the communicator's manager is asked for jobs, bank parameters or TAN data.
 * OFX accounts are found by comparing account numbers with the provider's cached list. A missing
 * provider or missing settings end in false, an empty value or nullopt. The directory lookups need
 * neither an account nor a provider.
 */
#include "KvCOnlineManager.h"

#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCHBCICommunicator.h"
#include "KvCOFXCommunicator.h"

#include "KavaroHBCIController.h"
#include "KavaroOFXController.h"
#include "KvHBCIBPDObject.h"
#include "KvHBCIControllerServices.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCITanMedium.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvOFXAccount.h"
#include "KvOFXUserSettings.h"
#include "KvSmartCardController.h"

#include <algorithm>

namespace {

// The job groups the windows offer actions for.
const QStringList& accountSyncJobCodes() {
  // The list is built on the first call and shared afterwards; callers get a reference, so asking
  // costs no copy.
  static const QStringList codes{QStringLiteral("HKSAL"), QStringLiteral("HKKAZ"),
                                 QStringLiteral("DKKKS"), QStringLiteral("DKKKU")};
  return codes;
}

// One match in this group is enough for transferJobsSupportedForAcount to answer true, so a code
// added here widens that answer.
const QStringList& transferJobCodes() {
  static const QStringList codes{QStringLiteral("HKCCS"), QStringLiteral("HKCDE"),
                                 QStringLiteral("HKCSE"), QStringLiteral("HKCUM"),
                                 QStringLiteral("HKUEB"), QStringLiteral("HKDAE"),
                                 QStringLiteral("HKTUE"), QStringLiteral("HKUMB")};
  return codes;
}

// Returning a reference to one static list matters here:
// administrationJobsSupportedForHBCIProvider takes begin() and end() from two separate calls, and
// they form a valid range only because both calls give the same list.
const QStringList& administrationJobCodes() {
  static const QStringList codes{QStringLiteral("HKPSP"), QStringLiteral("HKPAE")};
  return codes;
}

// Matched against the jobs of one account, unlike the administration codes, which are matched
// against the bank's parameter data for a provider.
const QStringList& orderListJobCodes() {
  static const QStringList codes{QStringLiteral("HKCDB"), QStringLiteral("HKCSB"),
                                 QStringLiteral("HKDAB"), QStringLiteral("HKTUB")};
  return codes;
}

// Absent jobs count as no match, because the test for nullopt comes before the lambda dereferences
// the map. With the jobs HKSAL and HKCCS and the transfer codes, the first code HKCCS already
// matches and the search stops; an empty map gives false after the last code.
bool hasAnyOf(const std::optional<QMap<QString, QString>>& jobs, const QStringList& codes) {
  return jobs && std::any_of(codes.begin(), codes.end(),
                             [&](const QString& code) { return jobs->contains(code); });
}

// A null account, an account without a relation and a relation without a provider all give
// nullptr. Callers pass the result straight to dynamic_cast, which turns nullptr into nullptr, so
// they need only one test.
KvCDOnlineProvider* providerOfAccount(KvCDAccount* account) {
  return account && account->online_relation() ? account->online_relation()->online_provider()
                                               : nullptr;
}

// Only a null number becomes nullopt. An empty but non-null QString stays a present, empty number,
// since isNull() and isEmpty() differ. The account itself must not be null.
std::optional<QString> presentAccountID(KvCDAccount* account) {
  const QString number = account->account_id();
  return number.isNull() ? std::nullopt : std::optional<QString>(number);
}

// The bank lookups below go through this shared controller and not through m_hbciCommunicator, so
// they also work while there is no communicator.
KavaroHBCIController& hbciDirectory() { return KavaroHBCIController::defaultHBCIController(); }

}  // namespace

// ---- An account's capabilities.

bool KvCOnlineManager::syncSupportedForAcount(KvCDAccount* account) {
  // The provider's type picks the rule: HBCI needs at least one account sync job, OFX needs a
  // cached bank account with the right service status. An account without a provider fails both
  // casts and ends in false.
  KvCDOnlineProvider* provider = providerOfAccount(account);
  if (dynamic_cast<KvCDHBCIProvider*>(provider))
    return hasAnyOf(supportedHBCIJobsForAccount(account), accountSyncJobCodes());
  if (dynamic_cast<KvCDOFXProvider*>(provider)) {
    const auto ofxAccount = ofxAccountForDBAccount(account);
    // The same status value is tested in isOFXAccountConnectSupportedFor; the two must change
    // together, or accounts could be connected that then count as not syncable.
    return ofxAccount && ofxAccount->bankingServiceStatus() == 3;
  }
  return false;
}

// OFX accounts and unconnected accounts answer false here, because supportedHBCIJobsForAccount
// gives them nullopt.
bool KvCOnlineManager::transferJobsSupportedForAcount(KvCDAccount* account) {
  return hasAnyOf(supportedHBCIJobsForAccount(account), transferJobCodes());
}

bool KvCOnlineManager::stockOrdersJobsSupportedForAcount(KvCDAccount* account) {
  return hasAnyOf(supportedHBCIJobsForAccount(account), orderListJobCodes());
}

// Nullopt means the question could not be put: no HBCI provider, no settings or no communicator.
// An empty map is a different answer, namely that no job was found, although hasAnyOf treats both
// as false.
std::optional<QMap<QString, QString>> KvCOnlineManager::supportedHBCIJobsForAccount(
    KvCDAccount* account) {
  auto* provider = dynamic_cast<KvCDHBCIProvider*>(providerOfAccount(account));
  if (!provider) return std::nullopt;
  // The account number goes into the settings so that the answer concerns this account and not the
  // access as a whole. PIN, TAN method and TAN medium are left unset, and the null error pointer
  // means that a failure shows only as missing settings.
  const auto settings = onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
      provider, presentAccountID(account), std::nullopt, 0, std::nullopt, nullptr);
  if (!settings || !m_hbciCommunicator) return std::nullopt;
  return m_hbciCommunicator->hbciManager().jobsSupportedByAccount(*settings);
}

// Differs from supportedHBCIJobsForAccount in whom it asks: the shared default controller, not the
// manager of the communicator. It therefore gives an answer without m_hbciCommunicator too.
std::optional<QMap<QString, QString>> KvCOnlineManager::hbciJobsAvailableForAccount(
    KvCDAccount* account) {
  auto* provider = dynamic_cast<KvCDHBCIProvider*>(providerOfAccount(account));
  if (!provider) return std::nullopt;
  const auto settings = onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
      provider, presentAccountID(account), std::nullopt, 0, std::nullopt, nullptr);
  if (!settings) return std::nullopt;
  return KavaroHBCIController::defaultHBCIController().jobsSupportedByAccount(*settings);
}

QStringList KvCOnlineManager::hbciJobsSupportedByKavaroHBCI() {
  QStringList codes = KvHBCIControllerServices::installed()->jobsSupportedBySoftware().keys();
  // Sorting fixes the order of the result, whatever container the keys come from.
  codes.sort();
  return codes;
}

// Runs from the cheap test to the costly one: first the provider's type, then its stored medium,
// and only for chip card accesses the settings and the search for a card.
bool KvCOnlineManager::isHBCICardAvailableForAccount(KvCDAccount* account) {
  auto* provider = dynamic_cast<KvCDHBCIProvider*>(providerOfAccount(account));
  if (!provider) return false;
  const QVariant medium = provider->valueForKey(QStringLiteral("hbci_medium"));
  // An invalid QVariant converts to 0, so validity is tested first; otherwise an unset medium
  // would be compared as if 0 had been stored.
  if (!medium.isValid() || medium.toLongLong() != KvHBCISecurityProfile::kMediumChipcard)
    return false;
  const auto settings = onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
      provider, presentAccountID(account), std::nullopt, 0, std::nullopt, nullptr);
  return settings && isHBCIChipcardAvailableForAccountSettings(*settings);
}

bool KvCOnlineManager::isHBCIChipcardAvailableForAccountSettings(
    const KvHBCIOnlineAccountSettings& settings) const {
  // Without the shared card controller no reader has been seen; asking would start one.
  if (!KvSmartCardController::hasSharedSmartCardController()) return false;
  // The card is matched by bank code alone; the account number in the settings plays no part.
  // Settings without a bank code search with a null string.
  return KvSmartCardController::sharedSmartCardController().findFirstMatchingHBCICardForBankCode(
             settings.bank_id.value_or(QString())) != nullptr;
}

// ---- A provider's capabilities.

bool KvCOnlineManager::isHBCIJobSupportedForOnlineProvider(const QString& jobCode,
                                                           KvCDHBCIProvider* provider) {
  // Asks for the bank as a whole: the settings are built without an account number, and the job is
  // looked up in the bank's parameter data. A job found here may still be missing from
  // supportedHBCIJobsForAccount for a single account.
  if (jobCode.isEmpty() || !provider) return false;
  const auto settings = onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
      provider, std::nullopt, std::nullopt, 0, std::nullopt, nullptr);
  if (!settings || !m_hbciCommunicator) return false;
  // Without parameter data for these settings the answer is false, so false can also mean that
  // nothing is known about the bank yet.
  const auto bpd = m_hbciCommunicator->hbciManager().bpdForOnlineSettings(*settings);
  return bpd && bpd->supportedJobs().contains(jobCode);
}

// Takes the same path as isHBCIJobSupportedForOnlineProvider but fetches the job list once and
// tests the whole group against it, instead of building settings for each code.
bool KvCOnlineManager::administrationJobsSupportedForHBCIProvider(KvCDHBCIProvider* provider) {
  if (!provider) return false;
  const auto settings = onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
      provider, std::nullopt, std::nullopt, 0, std::nullopt, nullptr);
  if (!settings || !m_hbciCommunicator) return false;
  const auto bpd = m_hbciCommunicator->hbciManager().bpdForOnlineSettings(*settings);
  if (!bpd) return false;
  const QStringList jobs = bpd->supportedJobs();
  return std::any_of(administrationJobCodes().begin(), administrationJobCodes().end(),
                     [&](const QString& code) { return jobs.contains(code); });
}

// The && keeps the communicator from being asked when no settings could be built. The settings
// stay owned by the local pointer, which lends them out for the call only.
bool KvCOnlineManager::isUPDAvailableForHBCIProvider(KvCDHBCIProvider* provider) {
  const auto settings = onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
      provider, std::nullopt, std::nullopt, 0, std::nullopt, nullptr);
  return settings && hbciCommunicator()->isUPDAvailableForOnlineSettings(settings.get());
}

bool KvCOnlineManager::isBPDAvailableForHBCIProvider(KvCDHBCIProvider* provider) {
  const auto settings = onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
      provider, std::nullopt, std::nullopt, 0, std::nullopt, nullptr);
  return settings && hbciCommunicator()->isBPDAvailableForOnlineSettings(settings.get());
}

// The empty account ID and the empty PIN buffer ask for settings of the access alone; the question
// concerns data already held for the user, not one account.
bool KvCOnlineManager::isUserDataAvailableForOFXProvider(KvCDOFXProvider* provider) {
  const auto settings = ofxUserSettingsFromOFXProviderAccountIDPINError(
      provider, QString(), kvp::SecureBuffer(), nullptr);
  return settings && ofxCommunicator()->isUserInfoAvailableForOnlineSettings(settings.get());
}

bool KvCOnlineManager::isFiProfileAvailableForOFXProvider(KvCDOFXProvider* provider) {
  const auto settings = ofxUserSettingsFromOFXProviderAccountIDPINError(
      provider, QString(), kvp::SecureBuffer(), nullptr);
  return settings && ofxCommunicator()->isFIProfileAvailableForOnlineSettings(settings.get());
}

// ---- TAN data.

std::optional<QMap<QString, QString>> KvCOnlineManager::tanMethodsForHBCIProviderError(
    KvCDHBCIProvider* provider, KvErrorPtr* error) {
  // A null provider returns nullopt without touching error, so callers must not take an unset
  // error for success. If building the settings fails, the cause can reach the caller through
  // error.
  if (!provider) return std::nullopt;
  const auto settings = onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
      provider, std::nullopt, std::nullopt, 0, std::nullopt, error);
  if (!settings) return std::nullopt;
  return hbciCommunicator()->hbciManager().getTANMethodsFor(settings.get());
}

// An account without an HBCI provider arrives at the provider variant as nullptr and yields
// nullopt there, which is why no test is needed here.
std::optional<QMap<QString, QString>> KvCOnlineManager::tanMethodsForAccountError(
    KvCDAccount* account, KvErrorPtr* error) {
  return tanMethodsForHBCIProviderError(dynamic_cast<KvCDHBCIProvider*>(providerOfAccount(account)),
                                        error);
}

QStringList KvCOnlineManager::tanMethodCodesInBankOrderForAccount(KvCDAccount* account) {
  return tanMethodCodesInBankOrderForHBCIProvider(
      dynamic_cast<KvCDHBCIProvider*>(providerOfAccount(account)));
}

// The map from tanMethodsForHBCIProviderError is ordered by its keys, as every QMap is, and so
// cannot carry the bank's own order. Use this list where the order matters, and the map for what
// belongs to a code.
QStringList KvCOnlineManager::tanMethodCodesInBankOrderForHBCIProvider(KvCDHBCIProvider* provider) {
  if (!provider) return {};
  const auto settings = onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
      provider, std::nullopt, std::nullopt, 0, std::nullopt, nullptr);
  if (!settings) return {};
  return hbciCommunicator()->hbciManager().getTANMethodCodesInBankOrderFor(settings.get());
}

// Follows the rules of tanMethodsForHBCIProviderError: nullopt with error untouched for a null
// provider, nullopt after failed settings.
std::optional<KvCOnlineManager::TanMedia> KvCOnlineManager::tanMediaForHBCIProviderError(
    KvCDHBCIProvider* provider, KvErrorPtr* error) {
  if (!provider) return std::nullopt;
  const auto settings = onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
      provider, std::nullopt, std::nullopt, 0, std::nullopt, error);
  if (!settings) return std::nullopt;
  return hbciCommunicator()->hbciManager().getTANMediaFor(settings.get());
}

std::optional<KvCOnlineManager::TanMedia> KvCOnlineManager::tanMediaForAccountError(
    KvCDAccount* account, KvErrorPtr* error) {
  return tanMediaForHBCIProviderError(dynamic_cast<KvCDHBCIProvider*>(providerOfAccount(account)),
                                      error);
}

// The limit comes from the bank's parameter data, so the settings carry no account number and two
// accounts of one access get the same value. Nullopt means no limit is known, not a limit of 0.
std::optional<quint64> KvCOnlineManager::maxTanLengthForAccount(KvCDAccount* account) {
  auto* provider = dynamic_cast<KvCDHBCIProvider*>(providerOfAccount(account));
  if (!provider) return std::nullopt;
  const auto settings = onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
      provider, std::nullopt, std::nullopt, 0, std::nullopt, nullptr);
  if (!settings || !m_hbciCommunicator) return std::nullopt;
  const auto bpd = m_hbciCommunicator->hbciManager().bpdForOnlineSettings(*settings);
  if (!bpd) return std::nullopt;
  return bpd->maxTANLength();
}

std::optional<std::pair<quint64, quint64>> KvCOnlineManager::pinLengthsForHBCIProvider(
    KvCDHBCIProvider* provider) {
  if (!provider) return std::nullopt;
  const auto settings = onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
      provider, std::nullopt, std::nullopt, 0, std::nullopt, nullptr);
  if (!settings) return std::nullopt;
  const auto bpd = hbciCommunicator()->hbciManager().bpdForOnlineSettings(*settings);
  if (!bpd) return std::nullopt;
  // The shorter limit comes first: parameter data with a minimum of 5 and a maximum of 20 gives
  // the pair (5, 20).
  return std::make_pair(bpd->minPINLength(), bpd->maxPINLength());
}

// ---- Cached account data.

QString KvCOnlineManager::updAccountIDForAccountIDHbciProvider(const QString& accountID,
                                                               KvCDHBCIProvider* provider) {
  // Translates an account number into the form the bank's cached data uses. The comparison goes
  // through sameAccountIDID2, so the returned text can differ from the one passed in; the first
  // match wins, and no match gives a null string.
  if (accountID.isEmpty() || !provider) return QString();
  for (const auto& cached : cachedAccountInfosForHBCIProvider(provider))
    if (cached && KavaroHBCIController::sameAccountIDID2(cached->accountID, accountID))
      return cached->accountID.value_or(QString());
  return QString();
}

// The settings are built for the account and then get its number written in again before the
// lookup. The order counts: the builder may fill in another form of the number, and the lookup
// would then miss the parameters.
std::shared_ptr<KvHBCIParameterObject> KvCOnlineManager::parameterForJobAccountError(
    const QString& jobCode, KvCDAccount* account, KvErrorPtr* error) {
  auto* provider = dynamic_cast<KvCDHBCIProvider*>(providerOfAccount(account));
  if (!provider) return nullptr;
  const auto settings = onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
      provider, presentAccountID(account), std::nullopt, 0, std::nullopt, error);
  if (!settings) return nullptr;
  // The bank's job parameters are kept under the number as the database writes it.
  settings->account_id = presentAccountID(account);
  return hbciCommunicator()->hbciManager().parameterForJobAccountSettings(jobCode, *settings);
}

// Searches only the accounts already cached for the provider. Nullptr therefore stands for no OFX
// provider, no cached list or no entry with this number, and syncSupportedForAcount reads each of
// them as not syncable.
std::shared_ptr<KvOFXAccount> KvCOnlineManager::ofxAccountForDBAccount(KvCDAccount* account) {
  auto* provider = dynamic_cast<KvCDOFXProvider*>(providerOfAccount(account));
  if (!provider) return nullptr;
  const auto cached = ofxCommunicator()->userAccountsForOFXProvider(provider);
  if (!cached) return nullptr;
  // A null number on either side is handed to the comparison as nullopt, so a missing number stays
  // distinct from an empty one.
  for (const auto& candidate : *cached)
    if (candidate && KavaroHBCIController::sameAccountIDID2(
                         candidate->bankingAccountID().isNull()
                             ? std::nullopt
                             : std::optional<QString>(candidate->bankingAccountID()),
                         presentAccountID(account)))
      return candidate;
  return nullptr;
}

// ---- The German bank directory.

QString KvCOnlineManager::bankNameForBankIDAndCountry(const QString& bankID, int country) {
  return hbciDirectory().getMainNameForBankIDAndCountry(bankID, country).value_or(QString());
}

// An empty BIC is answered here, without asking the directory.
QString KvCOnlineManager::bankNameForBIC(const QString& bic) {
  if (bic.isEmpty()) return QString();
  return hbciDirectory().getBankNameForBIC(bic).value_or(QString());
}

// Gives the BIC in its short form where it can. ABCDDEFFXXX has 11 letters and ends in XXX, so it
// becomes ABCDDEFF; ABCDDEFF123 names a branch and stays whole, as does a BIC of 8 letters.
QString KvCOnlineManager::bicForBankIDAndCountry(const QString& bankID, int country) const {
  QString bic = hbciDirectory()
                    .getBICOfMainSubsidiaryForBankIDAndCountry(bankID, country)
                    .value_or(QString());
  // "XXX" names the head office, which the eight-letter form names as well.
  if (bic.size() == 11 && bic.endsWith(QStringLiteral("XXX"))) bic.chop(3);
  return bic;
}

// The way back from bicForBankIDAndCountry, but not an exact inverse: it yields the main bank code
// for the BIC, which need not be the code one started from.
QString KvCOnlineManager::bankIDForBIC(const QString& bic) const {
  if (bic.isEmpty()) return QString();
  return hbciDirectory().getMainBankIDForBIC(bic).value_or(QString());
}

QString KvCOnlineManager::cityNameForBankIDAndCountry(const QString& bankID, int country) const {
  return hbciDirectory()
      .getCityOfMainSubsidiaryForBankIDAndCountry(bankID, country)
      .value_or(QString());
}

QString KvCOnlineManager::hompageURLForBankIDAndCountry(const QString& bankID, int country) const {
  return hbciDirectory()
      .getHomepageOfMainSubsidiaryForBankIDAndCountry(bankID, country)
      .value_or(QString());
}

QString KvCOnlineManager::serverURLForBankIDCountryHbciMedium(const QString& bankID,
                                                              std::optional<qint64> country,
                                                              std::optional<qint64> medium) const {
  // An unset medium gives no address, since the medium decides which of the two servers is meant.
  if (bankID.isEmpty() || !medium) return QString();
  std::optional<QString> url;
  // No medium means PIN and TAN; chip card and key file share the DDV server address. For other
  // values url stays unset and the result is a null string.
  if (*medium == KvHBCISecurityProfile::kMediumNone)
    url = hbciDirectory().getPINTANServerURLForBankIDAndCountry(bankID, country);
  else if (*medium == KvHBCISecurityProfile::kMediumChipcard ||
           *medium == KvHBCISecurityProfile::kMediumKeyFile)
    url = hbciDirectory().getDDVServerURLForBankIDAndCountry(bankID, country);
  return url.value_or(QString());
}

// Mirrors serverURLForBankIDCountryHbciMedium with one difference: a key file has a server address
// there but gets no version here, so callers must be ready for nullopt.
std::optional<qint64> KvCOnlineManager::hbciVersionForBankIDCountryHbciMedium(
    const QString& bankID, std::optional<qint64> country, std::optional<qint64> medium) const {
  if (bankID.isEmpty() || !medium) return std::nullopt;
  if (*medium == KvHBCISecurityProfile::kMediumNone)
    return hbciDirectory().getPINTAN_HBCIVersion_ForBankIDAndCountry(bankID, country);
  if (*medium == KvHBCISecurityProfile::kMediumChipcard)
    return hbciDirectory().getDDV_HBCIVersion_ForBankIDAndCountry(bankID, country);
  return std::nullopt;
}

// An empty search text would list the whole directory; it asks nothing.

KvCOnlineManager::BankRecords KvCOnlineManager::findBanksWithPrefixBankIDCountry(
    const QString& text, int country) {
  // An absent result from the directory becomes an empty list, so callers can loop over it without
  // a test.
  if (text.isEmpty()) return {};
  return hbciDirectory().findBanksWithPrefixBankIDCountry(text, country).value_or(BankRecords());
}

KvCOnlineManager::BankRecords KvCOnlineManager::findBanksWithPrefixBICCountry(const QString& text,
                                                                              int country) {
  if (text.isEmpty()) return {};
  return hbciDirectory().findBanksWithPrefixBicCountry(text, country).value_or(BankRecords());
}

KvCOnlineManager::BankRecords KvCOnlineManager::findBanksWithNameCountry(const QString& text,
                                                                         int country) {
  if (text.isEmpty()) return {};
  return hbciDirectory().findBanksWithNameCountry(text, country).value_or(BankRecords());
}

// ---- The OFX institution list.

KavaroOFXController* KvCOnlineManager::ofxDirectoryController() {
  // Can give nullptr; the OFX lookups below test for it before use.
  return ofxControllerForCommunicator();
}

QString KvCOnlineManager::ofxBankNameWithFIDORGServerURLCountry(const QString& fid,
                                                                const QString& org,
                                                                const QString& serverURL,
                                                                std::optional<qint64> country) {
  // The three values identify an institution together, so a single empty one already ends the
  // lookup.
  if (fid.isEmpty() || org.isEmpty() || serverURL.isEmpty()) return QString();
  KavaroOFXController* directory = ofxDirectoryController();
  if (!directory) return QString();
  return directory->bankNameWithFIDORGServerURLCountry(fid, org, serverURL, country)
      .value_or(QString());
}

// Turns the plain int into the optional the directory lookup takes: 49 is passed on as 49, while 0
// and negative numbers become nullopt.
QString KvCOnlineManager::bankNameWithFIDORGServerURLCountry(const QString& fid, const QString& org,
                                                             const QString& serverURL,
                                                             int country) {
  // Windows pass 0 for a provider without country: then any country will do.
  return ofxBankNameWithFIDORGServerURLCountry(
      fid, org, serverURL, country > 0 ? std::optional<qint64>(country) : std::nullopt);
}

KvCOnlineManager::OFXBankRecords KvCOnlineManager::findOFXBanksWithString(const QString& text) {
  // Folds two cases into one null test: for an empty text the controller is not even requested,
  // and a missing controller gives the same empty list.
  KavaroOFXController* directory = text.isEmpty() ? nullptr : ofxDirectoryController();
  if (!directory) return {};
  return directory->findBanksWithString(text).value_or(OFXBankRecords());
}

// Here nullopt for the country is passed on as it is; unlike bankNameWithFIDORGServerURLCountry,
// no number stands in for a missing country.
KvCOnlineManager::OFXBankRecords KvCOnlineManager::findOFXBanksWithNameCountry(
    const QString& text, std::optional<qint64> country) {
  KavaroOFXController* directory = text.isEmpty() ? nullptr : ofxDirectoryController();
  if (!directory) return {};
  return directory->findBanksWithNameCountry(text, country).value_or(OFXBankRecords());
}

KvCOnlineManager::OFXBankRecords KvCOnlineManager::findOFXBanksWithFIDCountry(
    const QString& text, std::optional<qint64> country) {
  KavaroOFXController* directory = text.isEmpty() ? nullptr : ofxDirectoryController();
  if (!directory) return {};
  return directory->findBanksWithFIDCountry(text, country).value_or(OFXBankRecords());
}

KvCOnlineManager::OFXBankRecords KvCOnlineManager::findOFXBanksWithORGCountry(
    const QString& text, std::optional<qint64> country) {
  KavaroOFXController* directory = text.isEmpty() ? nullptr : ofxDirectoryController();
  if (!directory) return {};
  return directory->findBanksWithORGCountry(text, country).value_or(OFXBankRecords());
}
