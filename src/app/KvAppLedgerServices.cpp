/*
 * Answers the ledger's questions by finding the responsible manager anew at each call, narrowing
 * it with dynamic_cast and forwarding the request. No manager pointer is kept here, so once the
 * weakly held database is gone the next call notices it. A missing database and a manager of
 * another class end alike: in a zero rate, an empty value, false or no action. Currency and
 * country lookups and the statistics counter use process-wide objects and work without a database.
 * Budget and category calls also need the database's object context to be available.
 */
#include "KvAppLedgerServices.h"

#include "KvAppExchangeRateManager.h"
#include "BreloraStats.h"
#include "KvCAutoAssignContactManager.h"
#include "KvCBudgetManager.h"
#include "KvCCategoryManager.h"
#include "KvCDBudget.h"
#include "KvCCountryManager.h"
#include "KvCCurrencyManager.h"
#include "KvCExchangeRateManager.h"
#include "KvCReportsManager.h"
#include "KvCDHBCIProvider.h"
#include "KvCOnlineManager.h"
#include "KvOFXAccount.h"
#include "KvCOpenDatabaseManager.h"

#include <optional>

namespace {

// The manager answers none for a missing currency or day; the ledger reads every missing rate
// as 0.
kvp::Decimal rateOrZero(const std::optional<kvp::Decimal>& rate) {
  // NaN is treated like a missing rate, because one NaN would spread through every sum it enters.
  // So none gives 0, NaN gives 0 and 1.08 stays 1.08; a caller has to read 0 as "no rate", not as
  // a price.
  return rate && !rate->isNaN() ? *rate : kvp::Decimal::zero();
}

}  // namespace

KvAppLedgerServices::KvAppLedgerServices(KvCOpenDatabaseManager* database) : m_database(database) {}

KvAppLedgerServices::~KvAppLedgerServices() = default;

QString KvAppLedgerServices::currencyIsoCodeForCode(const QString& code) {
  const std::shared_ptr<KvCCurrency> currency = KvCCurrencyManager::sharedCurrencyForIsoCode(code);
  // The text is taken from the found currency and not from the argument, so callers can compare
  // and store one spelling whatever letter case they passed in.
  return currency ? currency->iso_code() : QString();
}

QString KvAppLedgerServices::currencyIsoCodeForCurrentLocale() {
  const std::shared_ptr<KvCCurrency> currency =
      KvCCurrencyManager::sharedManager().currencyForCurrentLocale();
  return currency ? currency->iso_code() : QString();
}

bool KvAppLedgerServices::countryForIsoCode(const QString& isoCode, Country* country) {
  const std::shared_ptr<KvCCountry> found = KvCCountryManager::sharedCountryForIsoCode(isoCode);
  if (!found) return false;
  // A null `country` is allowed and turns the call into a plain test of whether the code is known.
  // Only the two fields below are written; anything else in the structure stays as the caller left
  // it.
  if (country) {
    country->hbciCode = found->hbci_code();
    country->currencyCode = found->currency_code();
  }
  return true;
}

KvCExchangeRateManager* KvAppLedgerServices::exchangeRates() const {
  if (!m_database) return nullptr;
  // The database holds the application's wrapper, and the rates are asked of the manager inside
  // it. dynamic_cast of null gives null, so one check covers both a missing manager and one of
  // another class.
  auto* manager = dynamic_cast<KvAppExchangeRateManager*>(m_database->exchangeRateManager());
  return manager ? manager->manager() : nullptr;
}

bool KvAppLedgerServices::hasExchangeRateManager() { return exchangeRates() != nullptr; }

kvp::Decimal KvAppLedgerServices::currentExchangeRateFromTo(const QString& from,
                                                            const QString& to) {
  KvCExchangeRateManager* rates = exchangeRates();
  if (!rates) return kvp::Decimal::zero();
  // The shared pointers have to stay in local variables: the manager gets raw pointers, and these
  // keep the currencies alive until it has answered. An unknown code is passed on as null and
  // comes back as no rate, hence 0.
  const std::shared_ptr<KvCCurrency> a = KvCCurrencyManager::sharedCurrencyForIsoCode(from);
  const std::shared_ptr<KvCCurrency> b = KvCCurrencyManager::sharedCurrencyForIsoCode(to);
  return rateOrZero(rates->currentExchangeRateFromTo(a.get(), b.get()));
}

kvp::Decimal KvAppLedgerServices::exchangeRateForDayFromTo(const QDateTime& day,
                                                           const QString& from, const QString& to) {
  KvCExchangeRateManager* rates = exchangeRates();
  if (!rates) return kvp::Decimal::zero();
  // Held for the length of the call for the same reason as in currentExchangeRateFromTo(). The day
  // goes through unchecked, as the manager decides what it has for it.
  const std::shared_ptr<KvCCurrency> a = KvCCurrencyManager::sharedCurrencyForIsoCode(from);
  const std::shared_ptr<KvCCurrency> b = KvCCurrencyManager::sharedCurrencyForIsoCode(to);
  return rateOrZero(rates->exchangeRateForDayFromTo(day, a.get(), b.get()));
}

void KvAppLedgerServices::guiUpdateCategoryKeyPath(KvCDCategory* category, const QString& keyPath) {
  // A closed database makes no new manager just to tell nobody.
  if (!m_database || !m_database->isManagedObjectContextAvailable()) return;
  if (auto* categories = dynamic_cast<KvCCategoryManager*>(m_database->categoryManager()))
    categories->guiUpdateCategoryKeyPath(category, keyPath);
}

KvCBudgetManager* KvAppLedgerServices::budgets() const {
  // The context is tested before budgetManager() is called, since that request could make a
  // manager for a database already closed. exchangeRates() and onlineManager() have no such test
  // and depend only on the database being alive.
  if (!m_database || !m_database->isManagedObjectContextAvailable()) return nullptr;
  return dynamic_cast<KvCBudgetManager*>(m_database->budgetManager());
}

QList<kvp::ManagedObject*> KvAppLedgerServices::budgetsWithRelationsToAccounts(
    const QList<KvCDAccount*>& accounts) {
  QList<kvp::ManagedObject*> result;
  // A null manager and an answer of none both leave the result empty, so callers can't tell them
  // apart. The budgets are appended one by one because a QList of KvCDBudget pointers does not
  // convert to a QList of base-class pointers.
  if (KvCBudgetManager* manager = budgets())
    for (KvCDBudget* budget :
         manager->budgetsWithRelationsToAccounts(accounts).value_or(QList<KvCDBudget*>()))
      result.append(budget);
  return result;
}

// The way back from the generic list to budgets: null entries and objects of other classes are
// dropped silently. Of three objects with one budget among them, the manager gets a list of one;
// with none among them it is still called, with an empty list.
void KvAppLedgerServices::updateBudgetsFromArray(const QList<kvp::ManagedObject*>& objects) {
  KvCBudgetManager* manager = budgets();
  if (!manager) return;
  QList<KvCDBudget*> list;
  for (kvp::ManagedObject* object : objects)
    if (auto* budget = dynamic_cast<KvCDBudget*>(object)) list.append(budget);
  manager->updateBudgetsFromArray(list);
}

void KvAppLedgerServices::updateBudgetsWithRelationsToAccounts(
    const QList<KvCDAccount*>& accounts) {
  if (KvCBudgetManager* manager = budgets())
    manager->updateBudgetsWithRelationsToAccounts(accounts);
}

void KvAppLedgerServices::updateBudgetsWithTagsAndRelationsToAccounts(
    const QList<KvCDAccount*>& accounts) {
  if (KvCBudgetManager* manager = budgets())
    manager->updateBudgetsWithTagsAndRelationsToAccounts(accounts);
}

void KvAppLedgerServices::assignContactToEntriesError(const QList<KvCDBasisEntry*>& entries,
                                                      KvErrorPtr* error) {
  // Without a database `error` is left as it was, so an untouched error does not prove that
  // contacts were assigned.
  if (!m_database) return;
  // The assigning object is made for this one call but under shared ownership, so that a question
  // still waiting for its answer can keep it alive after this statement. A plain local object
  // would be destroyed on return.
  std::make_shared<KvCAutoAssignContactManager>(m_database.data())
      ->assignContactToEntriesError(entries, error);
}

void KvAppLedgerServices::cleanUpManagedReports() {
  if (!m_database) return;
  if (auto* reports = dynamic_cast<KvCReportsManager*>(m_database->reportsManager()))
    reports->cleanUpManagedReports();
}

// The online calls below all come through here and handle null themselves, each with its own
// neutral answer.
KvCOnlineManager* KvAppLedgerServices::onlineManager() const {
  return m_database ? dynamic_cast<KvCOnlineManager*>(m_database->onlineManager()) : nullptr;
}

bool KvAppLedgerServices::hasOnlineManager() { return onlineManager() != nullptr; }

void KvAppLedgerServices::removeOnlineProviderConnectionForAccount(KvCDAccount* account) {
  if (KvCOnlineManager* online = onlineManager())
    online->removeOnlineProviderConnectionForAccount(account);
}

bool KvAppLedgerServices::startOptimizedOnlineSyncForRelation(KvCDOnlineProviderRelation* relation,
                                                              KvErrorPtr* error) {
  KvCOnlineManager* online = onlineManager();
  // False has two meanings: the manager refused or failed, or there is no manager. In the second
  // case `error` is not written, so callers must not expect an error with every false.
  return online && online->startOptimizedOnlineSyncForRelationError(relation, error);
}

bool KvAppLedgerServices::isImportingForAccount(KvCDAccount* account) {
  KvCOnlineManager* online = onlineManager();
  return online && online->isImportingForAccount(account);
}

bool KvAppLedgerServices::syncSupportedForAcount(KvCDAccount* account) {
  KvCOnlineManager* online = onlineManager();
  return online && online->syncSupportedForAcount(account);
}

bool KvAppLedgerServices::isHBCICardAvailableForAccount(KvCDAccount* account) {
  KvCOnlineManager* online = onlineManager();
  return online && online->isHBCICardAvailableForAccount(account);
}

QString KvAppLedgerServices::updAccountIDForAccountIDHbciProvider(const QString& accountID,
                                                                  kvp::ManagedObject* provider) {
  KvCOnlineManager* online = onlineManager();
  // The ledger knows the provider only as a generic object. A null provider or one of another
  // class fails this cast and gives an empty ID, just as a missing online manager does.
  auto* hbciProvider = dynamic_cast<KvCDHBCIProvider*>(provider);
  return online && hbciProvider
             ? online->updAccountIDForAccountIDHbciProvider(accountID, hbciProvider)
             : QString();
}

std::optional<qint64> KvAppLedgerServices::firstTanMethodForHBCIProvider(
    kvp::ManagedObject* provider) {
  KvCOnlineManager* online = onlineManager();
  auto* hbciProvider = dynamic_cast<KvCDHBCIProvider*>(provider);
  if (!online || !hbciProvider) return std::nullopt;
  const QStringList codes = online->tanMethodCodesInBankOrderForHBCIProvider(hbciProvider);
  if (codes.isEmpty()) return std::nullopt;
  // The codes arrive as text in the bank's order and only the first is converted: "942", "900"
  // answers 942. The empty list has to be caught above, because first() on it is not allowed. Text
  // that is no number converts to 0, which differs from the nullopt for "no method".
  return codes.first().toLongLong();
}

QString KvAppLedgerServices::serverURLForBankIDCountryHbciMedium(const QString& bankID,
                                                                 qint64 country, qint64 medium) {
  KvCOnlineManager* online = onlineManager();
  return online ? online->serverURLForBankIDCountryHbciMedium(bankID, country, medium) : QString();
}

QVariantMap KvAppLedgerServices::ofxAccountDictForAccount(KvCDAccount* account) {
  KvCOnlineManager* online = onlineManager();
  const std::shared_ptr<KvOFXAccount> ofx =
      online ? online->ofxAccountForDBAccount(account) : nullptr;
  // The map is either empty or holds all five keys, so testing it for emptiness is enough to learn
  // whether the account has OFX data. The key names are the contract with the reader of the map
  // and must change together with it.
  if (!ofx) return {};
  return {{QStringLiteral("ofxAccBankID"), ofx->bankingBankID()},
          {QStringLiteral("ofxAccBranchID"), ofx->bankingBranchID()},
          {QStringLiteral("ofxAccAccountID"), ofx->bankingAccountID()},
          {QStringLiteral("ofxAccAccountType"), ofx->bankingAccountType()},
          {QStringLiteral("ofxAccKeyChecksum"), ofx->bankingAcctKeyChecksum()}};
}

void KvAppLedgerServices::incrementCounterForStatsKey(const QString& key) {
  BreloraStats::sharedStats().incrementCounterForStatsKey(key);
}
