/*
 * Builds the settings objects that the HBCI and OFX communicators need and starts or cancels jobs
 * with them. The connection data comes either from a stored provider or, for the set-up wizard,
 * straight from the entered values. HBCI data is checked for gaps before use, and each gap is
 * chained into the caller's error. Settings are created with the context key of the open database
 * manager, so without one no settings are built. Account and order syncs take another path: they
 * are handed to the account sync manager with the accounts manager of the open database.
 */
#include "KvCOnlineManager.h"

#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCHBCICommunicator.h"
#include "KvCOFXCommunicator.h"
#include "KvCOnlineAccountSyncManager.h"
#include "KvCOpenDatabaseManager.h"

#include "KavaroHBCIController.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCITanMedium.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvOFXAccount.h"
#include "KvOFXUserSettings.h"

#include "Localization.h"
#include "SecureBuffer.h"

namespace {

// The key is read as Latin-1 and the English text as UTF-8, so keys must stay plain while texts
// may hold other characters.
QString jobStartText(const char* key, const char* english) {
  return kvp::Localization::localizedString(
      QString::fromLatin1(key), QStringLiteral("KvCoreLocalizable"), QString::fromUtf8(english));
}

void reportMissing(KvErrorPtr* error, const char* titleKey, const char* title, const char* descKey,
                   const char* description) {
  // Callers may pass a null error; then nothing is built or localized. Otherwise the report is
  // chained, not assigned, so several gaps found in one check can reach the caller together.
  if (!error) return;
  KvError::chainError(error,
                      KvError::informationWithTitleDescription(jobStartText(titleKey, title),
                                                               jobStartText(descKey, description)));
}

// A missing server address is not reported while the bank code, which would find it, is missing.
void reportMissingHBCIData(KvErrorPtr* error, const QString& bankID, const QString& serverURL,
                           const QString& userID) {
  // Bank code and server address share one branch, while the user ID is checked on its own. With
  // bank code, address and user ID all empty, two reports result: bank code and user ID. With only
  // the address and user ID empty, the two are address and user ID.
  if (bankID.isEmpty())
    reportMissing(error, "_HBCI_MISSING_BANK_ID", "Bank code missing", "_HBCI_MISSING_BANK_ID_DESC",
                  "The online access has no bank code.");
  else if (serverURL.isEmpty())
    reportMissing(error, "_HBCI_MISSING_SERVER_URL", "Server address missing",
                  "_HBCI_MISSING_SERVER_URL_DESC",
                  "The online access has no server address and the bank directory knows none.");
  if (userID.isEmpty())
    reportMissing(error, "_HBCI_MISSING_USER_ID", "User ID missing", "_HBCI_MISSING_USER_ID_DESC",
                  "The online access has no user ID.");
}

// The security profile of a medium: PIN/TAN, chip card (method 2, version 1), or none.
std::shared_ptr<KvHBCISecurityProfile> profileForMedium(qint64 medium) {
  // kMediumNone means that no physical medium is used, which is the PIN/TAN case, so it yields a
  // real profile and not null. Callers rely on this when they go on to fill in the TAN details.
  if (medium == KvHBCISecurityProfile::kMediumNone)
    return std::make_shared<KvHBCISecurityProfile>(KvHBCISecurityProfile::initForPINTAN());
  if (medium == KvHBCISecurityProfile::kMediumChipcard)
    return std::make_shared<KvHBCISecurityProfile>(
        KvHBCISecurityProfile::initForChipcardWithMethodAndVersion(2, 1));
  // A medium that is neither of the two gives null, and callers must test for it before setting
  // the profile.
  return nullptr;
}

// Turns an empty string into an unset optional, so that an optional settings field is left without
// a value instead of holding an empty text.
std::optional<QString> presentText(const QString& value) {
  return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

// Keeps "nothing stored" apart from a stored 0, so each caller can choose its own default. The
// object must not be null. A stored value that cannot be read as a number comes back as 0, not as
// unset.
std::optional<qint64> numberOf(const kvp::ManagedObject* object, const QString& key) {
  const QVariant value = object->valueForKey(key);
  return value.isValid() ? std::optional<qint64>(value.toLongLong()) : std::nullopt;
}

// "name;version" gives both; any other form gives none.
void applyAppIdentity(KvOFXUserSettings& settings, const QString& appID) {
  // "App;12" sets the name "App" and the version "12". "App" has one part and "App;1;2" has three,
  // so both leave the settings as they were.
  const QStringList parts = appID.split(QLatin1Char(';'));
  if (parts.size() != 2) return;
  settings.setAuthenticateAsAppName(parts.at(0));
  settings.setAuthenticateAsAppVersion(parts.at(1));
}

// Acts only when an error has really been recorded, so it can be called after every start without
// a success check. The line naming the provider goes in front, so the reader learns which access
// is concerned before the details.
void putProviderInfoFirst(KvErrorPtr* error, KvCDOnlineProvider* provider) {
  if (!error || !*error || !provider) return;
  if (const KvErrorPtr info = KvCOnlineManager::onlineProviderInfoAsErrorFor(provider))
    (*error)->addSubErrorOnFirstPlace(info);
}

}  // namespace

// ---- Settings objects.

std::shared_ptr<KvHBCIOnlineAccountSettings>
KvCOnlineManager::onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
    KvCDHBCIProvider* provider, const std::optional<QString>& accountID,
    const std::optional<kvp::SecureBuffer>& pin, quint64 tanMethod,
    const std::optional<QString>& tanMedium, KvErrorPtr* error) {
  // A null result from here comes without a report in error; only missing connection data is
  // reported, further down.
  if (!provider || !m_openDatabaseManager) return nullptr;
  auto settings =
      std::make_shared<KvHBCIOnlineAccountSettings>(m_openDatabaseManager->contextKey());
  if (accountID) {
    // The account ID known from the bank's UPD data wins over the one passed in, which is used
    // only when the lookup finds nothing. Without any account ID the field keeps its initial
    // value, as when the account list itself is requested.
    const QString upd = updAccountIDForAccountIDHbciProvider(*accountID, provider);
    settings->account_id = upd.isEmpty() ? *accountID : upd;
  }
  // A country or medium that is not stored counts as 0, both for the address lookup and for the
  // settings.
  const qint64 country = numberOf(provider, QStringLiteral("country_id")).value_or(0);
  const qint64 medium = numberOf(provider, QStringLiteral("hbci_medium")).value_or(0);
  const QString bankID = provider->bank_id();
  QString serverURL = provider->server_url();
  // A stored address takes precedence. The lookup needs the bank code, so it is skipped without
  // one.
  if (serverURL.isEmpty() && !bankID.isEmpty())
    serverURL = serverURLForBankIDCountryHbciMedium(bankID, country, medium);
  const QString userID = provider->user_id();
  // This check must follow the lookup: an access with no stored address is still complete if the
  // lookup supplied one.
  if (bankID.isEmpty() || serverURL.isEmpty() || userID.isEmpty()) {
    reportMissingHBCIData(error, bankID, serverURL, userID);
    return nullptr;
  }
  settings->bank_id = bankID;
  settings->user_id = userID;
  settings->customer_id = presentText(provider->customer_id());
  // Clamped at 0 before the cast, because a negative number would wrap in the unsigned type: -1
  // would become 18446744073709551615. A missing version also becomes 0.
  settings->hbci_version = quint64(std::max<qint64>(0, numberOf(provider, "version").value_or(0)));
  settings->server_url = serverURL;
  settings->country = QString::number(country);
  settings->pin = pin;
  const auto profile = profileForMedium(medium);
  // TAN details apply to PIN/TAN only. The profile can be used here without a null test because
  // profileForMedium returns one for this medium.
  if (medium == KvHBCISecurityProfile::kMediumNone) {
    // A TAN method of 0 stands for "none chosen" and leaves the profile's own default in place;
    // 912 would be set as the text "912".
    if (tanMethod != 0) profile->setDefaultTANmethod(QString::number(tanMethod));
    if (tanMedium) {
      // Only the name of the TAN medium is known here, so the medium object carries just that.
      auto named = std::make_shared<KvHBCITanMedium>();
      named->setBezeichnung_des_tan_mediums(*tanMedium);
      profile->setTanMedium(named);
    }
  }
  // For an unrecognized medium the settings are returned without a profile being set.
  if (profile) settings->setSecurityProfile(profile);
  return settings;
}

// Copies a stored OFX access into settings. The account ID and the error are unnamed parameters
// and stay unused, so empty fields are passed on unreported and a null result carries no
// explanation.
std::shared_ptr<KvOFXUserSettings>
KvCOnlineManager::ofxUserSettingsFromOFXProviderAccountIDPINError(KvCDOFXProvider* provider,
                                                                  const QString&,
                                                                  const kvp::SecureBuffer& pin,
                                                                  KvErrorPtr*) {
  if (!provider || !m_openDatabaseManager) return nullptr;
  auto settings = std::make_shared<KvOFXUserSettings>(m_openDatabaseManager->contextKey());
  settings->setUserID(provider->user_id());
  settings->setUserPassword(pin);
  settings->setFinancialInstituteOrganization(provider->org());
  settings->setFinancialInstituteID(provider->fid());
  settings->setServerURL(provider->server_url());
  // Unlike the HBCI settings, which write "0" for a missing country, the country is set here only
  // if one is stored.
  if (const auto country = numberOf(provider, QStringLiteral("country_id")))
    settings->setCountryID(QString::number(*country));
  settings->setOfxVersion(quint64(std::max<qint64>(0, numberOf(provider, "version").value_or(0))));
  if (!provider->app_id().isEmpty()) applyAppIdentity(*settings, provider->app_id());
  return settings;
}

// Variant for connection data that belongs to no stored provider. It sets neither country nor app
// identity; a caller with an app ID applies it afterwards. A missing or negative version becomes
// 0.
std::shared_ptr<KvOFXUserSettings>
KvCOnlineManager::ofxUserSettingsWithUserIDPINOrgFidServerURLOFXVersion(
    const QString& userID, const kvp::SecureBuffer& pin, const QString& org, const QString& fid,
    const QString& serverURL, std::optional<qint64> version) {
  if (!m_openDatabaseManager) return nullptr;
  auto settings = std::make_shared<KvOFXUserSettings>(m_openDatabaseManager->contextKey());
  settings->setUserID(userID);
  settings->setUserPassword(pin);
  settings->setFinancialInstituteOrganization(org);
  settings->setFinancialInstituteID(fid);
  settings->setServerURL(serverURL);
  settings->setOfxVersion(quint64(std::max<qint64>(0, version.value_or(0))));
  return settings;
}

// The key joins bank code and account ID, so equal account numbers at different banks keep
// separate preferences: bank 10020030 and account 4711 give "defaultTanMethod.10020030.4711". A
// null account gives a null string, which callers must not use as a key.
QString KvCOnlineManager::tanMethodPrefKeyForAccount(const KvCDAccount* account) {
  if (!account) return QString();
  return QStringLiteral("defaultTanMethod.%1.%2")
      .arg(account->valueForKey(QStringLiteral("bank_id")).toString(),
           account->valueForKey(QStringLiteral("account_id")).toString());
}

// Builds a one-line notice naming the access, shaped as an error so it can be placed among
// sub-errors. The provider's title is preferred; identifying data is used only when the title is
// empty.
KvErrorPtr KvCOnlineManager::onlineProviderInfoAsErrorFor(KvCDOnlineProvider* provider) {
  const QString unknown = jobStartText("_UNKNOWN", "Unknown");
  QString affected;
  QString text = provider ? provider->title() : QString();
  if (auto* hbci = dynamic_cast<KvCDHBCIProvider*>(provider)) {
    affected = jobStartText("_HBCI_SETTINGS_AFFECTED", "Online access concerned");
    if (text.isEmpty()) {
      const QString bank = hbci->bank_id(), user = hbci->user_id();
      // Bank 10020030 with user u7 gives "10020030, u7"; with only one of them present, that one
      // stands alone.
      text = !bank.isEmpty() && !user.isEmpty() ? QStringLiteral("%1, %2").arg(bank, user)
             : !user.isEmpty()                  ? user
             : !bank.isEmpty()                  ? bank
                                                : unknown;
    }
  } else if (auto* ofx = dynamic_cast<KvCDOFXProvider*>(provider)) {
    affected = jobStartText("_OFX_SETTINGS_AFFECTED", "OFX access concerned");
    if (text.isEmpty()) {
      const QString user = ofx->user_id(), fid = ofx->fid(), org = ofx->org();
      // FID and ORG are shown only as a pair. User u7, FID 3000 and ORG XY give "u7, (3000, XY)";
      // without the ORG it is just "u7", and FID 3000 alone gives the "unknown" text.
      text = !user.isEmpty() && !fid.isEmpty() && !org.isEmpty()
                 ? QStringLiteral("%1, (%2, %3)").arg(user, fid, org)
             : !user.isEmpty()                  ? user
             : !fid.isEmpty() && !org.isEmpty() ? QStringLiteral("(%1, %2)").arg(fid, org)
                                                : unknown;
    }
  } else {
    // Also reached for a null provider, since a dynamic_cast of null yields null in both branches
    // above.
    return nullptr;
  }
  return KvError::informationWithTitleDescription(QStringLiteral("%1: %2").arg(affected, text),
                                                  QString());
}

// ---- Job start.

std::optional<quint64> KvCOnlineManager::startGettingAccountInformationsForTargetPINError(
    KvCDHBCIProvider* provider, const std::shared_ptr<KvCHBCICommunicatorTargetProtocol>& target,
    const std::optional<kvp::SecureBuffer>& pin, KvErrorPtr* error) {
  // No account ID and no TAN choice are passed, because this request asks which accounts the
  // access has.
  const auto settings = onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
      provider, std::nullopt, pin, 0, std::nullopt, error);
  const auto id =
      hbciCommunicator()->startGettingAccountInformationsForTargetError(settings, target, error);
  // Placed after both steps, so the provider line heads the error whether the settings or the
  // communicator reported it.
  putProviderInfoFirst(error, provider);
  return id;
}

std::optional<quint64> KvCOnlineManager::startGettingOFXAccountInformationsForTargetPINError(
    KvCDOFXProvider* provider, const std::shared_ptr<KvCOFXCommunicatorTargetProtocol>& target,
    const kvp::SecureBuffer& pin, KvErrorPtr* error) {
  // The empty account ID is only a filler; the settings builder does not read it.
  const auto settings =
      ofxUserSettingsFromOFXProviderAccountIDPINError(provider, QString(), pin, error);
  const auto id =
      ofxCommunicator()->startGettingAccountInformationsForTargetError(settings, target, error);
  putProviderInfoFirst(error, provider);
  return id;
}

// Starts any HBCI job for one account. The settings carry the chosen TAN method and medium, while
// the job values go to the communicator unchanged. Errors reach the caller without a line naming
// the provider.
std::optional<quint64>
KvCOnlineManager::startJobForProviderAccountIDTargetJobValuesPINTAN_methodTAN_mediumError(
    KvCDHBCIProvider* provider, const std::optional<QString>& accountID,
    const std::shared_ptr<KvCHBCICommunicatorTargetProtocol>& target,
    const std::shared_ptr<KvHBCIJobValues>& jobValues, const std::optional<kvp::SecureBuffer>& pin,
    quint64 tanMethod, const std::optional<QString>& tanMedium, KvErrorPtr* error) {
  const auto settings = onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
      provider, accountID, pin, tanMethod, tanMedium, error);
  return hbciCommunicator()->startJobForAccountSettingsTargetJobValuesError(settings, target,
                                                                            jobValues, error);
}

void KvCOnlineManager::startAccountSyncForPinError(KvCDAccount* account, const QString& pin,
                                                   KvErrorPtr* error) {
  // Without an open database nothing is started and error stays as it was.
  if (!m_openDatabaseManager) return;
  auto* accounts = dynamic_cast<KvCAccountsManager*>(m_openDatabaseManager->accountsManager());
  // The final empty optional means that no special earliest date is asked for.
  onlineAccountSyncManager()->startAccountSyncForTargetPinErrorSpecialMinDate(
      account, accounts, pin, error, std::nullopt);
}

// Syncs several accounts with one PIN, which is why they must all belong to the same provider.
void KvCOnlineManager::startAccountSyncForAccountsPinError(const QList<KvCDAccount*>& accounts,
                                                           const QString& pin, KvErrorPtr* error) {
  if (accounts.isEmpty()) return;
  if (accounts.size() > 1) {
    const auto providerOf = [](KvCDAccount* account) -> KvCDOnlineProvider* {
      return account && account->online_relation() ? account->online_relation()->online_provider()
                                                   : nullptr;
    };
    KvCDOnlineProvider* provider = providerOf(accounts.first());
    if (!provider) return;
    // All accounts are checked before the first sync starts, so a mixed list starts nothing: with
    // two accounts at one provider and a third at another, none of the three is synced. A null
    // account or one without a provider has the same effect.
    for (KvCDAccount* account : accounts)
      if (providerOf(account) != provider) return;
  }
  for (KvCDAccount* account : accounts) startAccountSyncForPinError(account, pin, error);
}

void KvCOnlineManager::startAccountOrdersSyncForPinError(KvCDAccount* account, const QString& pin,
                                                         KvErrorPtr* error) {
  if (!m_openDatabaseManager) return;
  auto* accounts = dynamic_cast<KvCAccountsManager*>(m_openDatabaseManager->accountsManager());
  onlineAccountSyncManager()->startAccountOrdersSyncForTargetPinError(account, accounts, pin,
                                                                      error);
}

// Takes an ID returned by one of the HBCI starts. OFX jobs are run by a different communicator, so
// their IDs belong to cancelOFXJobWithID.
bool KvCOnlineManager::cancelJobWithID(quint64 jobID) {
  return hbciCommunicator()->cancelJobWithID(jobID);
}

bool KvCOnlineManager::cancelOFXJobWithID(quint64 jobID) {
  return ofxCommunicator()->cancelJobWithID(jobID);
}

// ---- The set-up wizard's connection data.

std::optional<quint64> KvCOnlineManager::
    startGettingAccountInformationsForBankIDUserIDCustomerIDCountryIDHbciVersionHbciMediumHbciCardServerURLTargetPINError(
        const QString& bankID, const QString& userID, const QString& customerID,
        std::optional<qint64> countryID, std::optional<qint64> hbciVersion,
        std::optional<qint64> hbciMedium, const std::shared_ptr<KvHBCICard>& hbciCard,
        const QString& serverURL, const std::shared_ptr<KvCHBCICommunicatorTargetProtocol>& target,
        const std::optional<kvp::SecureBuffer>& pin, KvErrorPtr* error) {
  if (!m_openDatabaseManager) return std::nullopt;
  QString url = serverURL;
  // An address typed into the wizard wins; the lookup only fills a gap.
  if (url.isEmpty()) url = serverURLForBankIDCountryHbciMedium(bankID, countryID, hbciMedium);
  if (bankID.isEmpty() || url.isEmpty() || userID.isEmpty()) {
    reportMissingHBCIData(error, bankID, url, userID);
    return std::nullopt;
  }
  auto settings =
      std::make_shared<KvHBCIOnlineAccountSettings>(m_openDatabaseManager->contextKey());
  settings->bank_id = bankID;
  settings->setHbciCard(hbciCard);
  settings->user_id = userID;
  settings->customer_id = presentText(customerID);
  settings->country = QString::number(countryID.value_or(0));
  settings->server_url = url;
  // Here a missing medium is taken as PIN/TAN, whereas a given but unrecognized one leaves the
  // profile unset.
  if (const auto profile =
          profileForMedium(hbciMedium.value_or(KvHBCISecurityProfile::kMediumNone)))
    settings->setSecurityProfile(profile);
  settings->hbci_version = quint64(std::max<qint64>(0, hbciVersion.value_or(0)));
  settings->pin = pin;
  return hbciCommunicator()->startGettingAccountInformationsForTargetError(settings, target, error);
}

std::optional<quint64> KvCOnlineManager::
    startGettingOFXAccountInformationsForUserIDFinancialInstituteOrganizationFinancialInstituteIDOfxVersionServerURLAppIDTargetPINError(
        const QString& userID, const QString& org, const QString& fid,
        std::optional<qint64> ofxVersion, const QString& serverURL, const QString& appID,
        const std::shared_ptr<KvCOFXCommunicatorTargetProtocol>& target,
        const kvp::SecureBuffer& pin, KvErrorPtr* error) {
  if (!m_openDatabaseManager) return std::nullopt;
  // Only the address and the user ID stop the start. ORG, FID and version are reported when the
  // start has already been stopped; if they alone are missing, the job starts with empty values
  // and version 0.
  if (serverURL.isEmpty() || userID.isEmpty()) {
    if (serverURL.isEmpty())
      reportMissing(error, "_OFX_MISSING_SERVER_URL", "Server address missing",
                    "_OFX_MISSING_SERVER_URL_DESC", "The OFX access has no server address.");
    if (userID.isEmpty())
      reportMissing(error, "_OFX_MISSING_USER_ID", "User ID missing", "_OFX_MISSING_USER_ID_DESC",
                    "The OFX access has no user ID.");
    if (org.isEmpty())
      reportMissing(error, "_OFX_MISSING_ORG_ID", "ORG missing", "_OFX_MISSING_ORG_ID_DESC",
                    "The OFX access has no ORG.");
    if (fid.isEmpty())
      reportMissing(error, "_OFX_MISSING_FID", "FID missing", "_OFX_MISSING_FID_DESC",
                    "The OFX access has no FID.");
    if (!ofxVersion)
      reportMissing(error, "_OFX_MISSING_OFXVERSION", "OFX version missing",
                    "_OFX_MISSING_OFXVERSION_DESC", "The OFX access has no OFX version.");
    return std::nullopt;
  }
  auto settings = ofxUserSettingsWithUserIDPINOrgFidServerURLOFXVersion(userID, pin, org, fid,
                                                                        serverURL, ofxVersion);
  // The settings cannot be null here, because the builder returns null only without an open
  // database manager, which was ruled out at the top.
  if (!appID.isEmpty()) applyAppIdentity(*settings, appID);
  return ofxCommunicator()->startGettingAccountInformationsForTargetError(settings, target, error);
}
