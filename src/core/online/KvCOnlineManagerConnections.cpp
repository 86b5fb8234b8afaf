/*
 * Connects database accounts with online providers, removes such connections and finds the
 * accounts that belong together. A connection is a KvCDOnlineProviderRelation object between one
 * account and its provider, and makeConnectionObject is the place where it is created or
 * redirected. The public methods check first whether the bank's account can be synced and whether
 * bank code and account number fit, then hand over to it. Refusals are added to the caller's error
 * chain, so a batch goes on after a rejected account. The bank's side of each comparison comes
 * from the account list cached for the provider or from an account object passed in.
 */
#include "KvCOnlineManager.h"

#include "KvCAccountsManager.h"
#include "KvCHBCICommunicator.h"
#include "KvCOFXAccountDescription.h"
#include "KvCUPDAccountDescription.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOpenDatabaseManager.h"
#include "KvError.h"
#include "KavaroHBCIController.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvOFXAccount.h"

#include "FetchRequest.h"
#include "Localization.h"
#include "ManagedObjectContext.h"

namespace {

// The English texts stand in until the string table has them; descriptions take %1 and %2.
QString connectionText(const QString& key, const QString& english) {
  // The English text is passed along as the default for a key the table lacks. A translation must
  // keep the placeholders %1 and %2, because the values are filled in afterwards.
  return kvp::Localization::localizedString(key, QStringLiteral("KvCoreLocalizable"), english);
}

// Missing database values read "_UNKNOWN" in the error texts.
QString orUnknown(const QString& value) {
  return value.isEmpty() ? connectionText(QStringLiteral("_UNKNOWN"), QStringLiteral("Unknown"))
                         : value;
}

// The bank's value comes first and the database value second, matching %1 and %2. Both are filled
// in by one arg() call, so a value that itself contains a percent sign and a digit is not replaced
// again.
KvErrorPtr differentBankCodesError(const QString& bankSide, const QString& database) {
  const QString description = connectionText(
      QStringLiteral("_ON_MGR_DIFFERENT_BANK_IDS_DESC"),
      QStringLiteral("The bank code of the online access (%1) differs from the bank code of the "
                     "account (%2)."));
  return KvError::errorWithTitleDescription(
      connectionText(QStringLiteral("_ON_MGR_DIFFERENT_BANK_IDS"),
                     QStringLiteral("Different bank codes")),
      description.arg(bankSide, database));
}

// Keeps a missing number apart from an empty one: null becomes nullopt, while an empty non-null
// string is passed on as it is.
std::optional<QString> presentAccountNumber(const QString& number) {
  if (number.isNull()) return std::nullopt;
  return number;
}

KvErrorPtr differentAccountNumbersError(const QString& bankSide, const QString& database) {
  const QString description = connectionText(
      QStringLiteral("_ON_MGR_DIFFERENT_ACCOUNT_IDS_DESC"),
      QStringLiteral("The account number at the bank (%1) differs from the account number of the "
                     "account (%2)."));
  return KvError::errorWithTitleDescription(
      connectionText(QStringLiteral("_ON_MGR_DIFFERENT_ACCOUNT_IDS"),
                     QStringLiteral("Different account numbers")),
      description.arg(bankSide, database));
}

KvErrorPtr unsupportedAccountError(const QString& account) {
  const QString description = connectionText(
      QStringLiteral("_ON_MGR_UNSUPPORTED_ACCOUNT_DESC"),
      QStringLiteral("The bank offers neither statements nor balances for the account %1, so it "
                     "cannot be connected."));
  return KvError::errorWithTitleDescription(
      connectionText(QStringLiteral("_ON_MGR_UNSUPPORTED_ACCOUNT"),
                     QStringLiteral("Account cannot be connected")),
      description.arg(account));
}

// An OFX account seen as the description the accounts manager makes new accounts from; lives
// only for the call.
class OFXAccountDescription : public KvCOFXAccountDescription {
 public:
  explicit OFXAccountDescription(const KvOFXAccount& account) : account_(account) {}
  QString bankingBankID() const override { return account_.bankingBankID(); }
  QString bankingAccountID() const override { return account_.bankingAccountID(); }
  QString accountDescription() const override { return account_.accountDescription(); }
  QString country() const override { return account_.country(); }

 private:
  // A reference, not a copy: the OFX account must outlive this object.
  const KvOFXAccount& account_;
};

}  // namespace

// The gate for new OFX connections; a null account is refused. syncSupportedForAcount tests the
// same status later, on the cached account.
bool KvCOnlineManager::isOFXAccountConnectSupportedFor(const KvOFXAccount* account) {
  return account && account->bankingServiceStatus() == 3;
}

// Makes one new database account for each supported OFX account and connects it. Null entries are
// skipped, and unsupported ones add an error without stopping the rest. Without an accounts
// manager nothing is created and no error is set.
void KvCOnlineManager::createConnectionsWithToOFXAccountsStartAutoSync(
    KvCDOFXProvider* provider, const QList<const KvOFXAccount*>& ofxAccounts, bool startAutoSync,
    KvErrorPtr* error) {
  if (!provider || ofxAccounts.isEmpty()) return;
  auto* accounts = m_openDatabaseManager
                       ? dynamic_cast<KvCAccountsManager*>(m_openDatabaseManager->accountsManager())
                       : nullptr;
  if (!accounts) return;
  for (const KvOFXAccount* ofxAccount : ofxAccounts) {
    if (!ofxAccount) continue;
    if (!isOFXAccountConnectSupportedFor(ofxAccount)) {
      KvError::chainError(error, unsupportedAccountError(ofxAccount->accountDescription()));
      continue;
    }
    const OFXAccountDescription description(*ofxAccount);
    // The new account is made from this very bank account, so bank code and number fit the
    // provider's cached account list by construction.
    if (KvCDAccount* account =
            accounts->addNewAccountBasedOnOFXAccountToAccountList(&description, nullptr))
      makeConnectionObject(provider, account, false);
  }
  // Called once after the loop, which is why makeConnectionObject gets false above; otherwise the
  // update would run again for each account.
  if (startAutoSync) updateAutomaticOnlineAccountSyncing();
}

// Statements or balances must be on offer, through either the card jobs or the ordinary ones.
bool KvCOnlineManager::isUPDAccountConnectSupportedFor(const KvHBCIUPDAccountObject* updAccount) {
  if (!updAccount) return false;
  const KvCUPDAccountDescription view(*updAccount);
  const KvCUPDAccountDescription* account = &view;
  const QStringList jobs = account->allowedJobCodes();
  const bool card =
      jobs.contains(QStringLiteral("DKKKS")) || jobs.contains(QStringLiteral("DKKKU"));
  // This bank's card accounts answer the card jobs in a form the import cannot read.
  if (card && account->bank_id() == QStringLiteral("12030000")) return false;
  // Reached by card accounts of other banks and by ordinary accounts of any bank. An account at
  // 12030000 with only HKKAZ passes; one that also lists DKKKU has already been refused above, in
  // spite of its HKKAZ.
  return card || jobs.contains(QStringLiteral("HKKAZ")) || jobs.contains(QStringLiteral("HKSAL"));
}

// Both pointers must be valid; the callers here check them first. An account that already has a
// relation keeps it, with its interval and import settings, and is only pointed at the new
// provider. If no context or no new relation is available, the method returns without a connection
// and without an error.
void KvCOnlineManager::makeConnectionObject(KvCDOnlineProvider* provider, KvCDAccount* account,
                                            bool startAutoSync) {
  KvCDOnlineProviderRelation* relation = account->online_relation();
  if (!relation) {
    kvp::ManagedObjectContext* moc = context();
    if (!moc) return;
    relation = KvCDOnlineProviderRelation::insertNewObjectInContext(moc);
    if (!relation) return;
    relation->setAccount(account);
    // The default for new relations, set first so that the provider's standard settings can
    // replace it.
    relation->setAuto_load_time_interval(7200);
    if (const std::optional<QVariantMap> standard = provider->standardImportSettingsDictionary()) {
      const QString intervalKey = QStringLiteral("auto_load_time_interval");
      if (standard->contains(intervalKey))
        relation->setAuto_load_time_interval(standard->value(intervalKey).toLongLong());
      // The interval has its own field in the relation, so it is taken out of the copy before the
      // rest is stored. Standard settings with an interval of 3600 and one other entry leave 3600
      // in the field and only the other entry in the dictionary.
      QVariantMap settings = *standard;
      settings.remove(intervalKey);
      relation->setImportSettingsDictionary(settings);
    }
  }
  // Outside the branch above, so it serves new and existing relations alike.
  relation->setOnline_provider(provider);
  if (auto* accounts = m_openDatabaseManager ? dynamic_cast<KvCAccountsManager*>(
                                                   m_openDatabaseManager->accountsManager())
                                             : nullptr)
    accounts->setNeedsWidgetUpdateForAccount(account);
  if (startAutoSync) updateAutomaticOnlineAccountSyncing();
}

void KvCOnlineManager::createConnectionWithToDBAccountStartAutoSync(KvCDHBCIProvider* provider,
                                                                    KvCDAccount* account,
                                                                    bool startAutoSync,
                                                                    KvErrorPtr* error) {
  if (!provider || !account) return;
  const QString providerBank = provider->bank_id();
  const QString accountBank = account->bank_id();
  // Two missing bank codes fit each other, and so do two equal ones. One missing code alone does
  // not, and leads on to the search below.
  bool fits = (providerBank.isEmpty() && accountBank.isEmpty()) ||
              (!providerBank.isEmpty() && providerBank == accountBank);
  // One access can reach accounts under several bank codes. With 11111111 at the provider and
  // 22222222 at the account, a cached account under 22222222 still makes them fit. The account's
  // own code must not be empty, because a cached entry without a code reads as empty and would
  // match it.
  if (!fits && !accountBank.isEmpty()) {
    for (const auto& cached : cachedAccountInfosForHBCIProvider(provider))
      if (cached && cached->bank_id.value_or(QString()) == accountBank) {
        fits = true;
        break;
      }
  }
  if (!fits) {
    // Either code can be empty at this point, hence orUnknown for both.
    KvError::chainError(error,
                        differentBankCodesError(orUnknown(providerBank), orUnknown(accountBank)));
    return;
  }
  makeConnectionObject(provider, account, startAutoSync);
}

// A null account asks for a new one made from the bank's data; a given account must agree with
// that data in bank code and number. The support test comes first, so an account that cannot be
// synced never leads to a new database account.
void KvCOnlineManager::createConnectionWithToUPDAccountAndDBAccountStartAutoSync(
    KvCDHBCIProvider* provider, const KvHBCIUPDAccountObject* updAccount, KvCDAccount* account,
    bool startAutoSync, KvErrorPtr* error) {
  if (!provider || !updAccount) return;
  const KvCUPDAccountDescription view(*updAccount);
  const KvCUPDAccountDescription* bankAccount = &view;
  if (!isUPDAccountConnectSupportedFor(updAccount)) {
    KvError::chainError(error, unsupportedAccountError(QStringLiteral("%1 (%2)").arg(
                                   bankAccount->accountID(), bankAccount->account_name())));
    return;
  }
  auto* accounts = m_openDatabaseManager
                       ? dynamic_cast<KvCAccountsManager*>(m_openDatabaseManager->accountsManager())
                       : nullptr;
  if (!account) {
    // Without an accounts manager the account stays null, and the test further down then leaves
    // out the connection.
    if (accounts) account = accounts->addNewAccountBasedOnToAccountList(bankAccount, nullptr);
  } else if (account->bank_id() != bankAccount->bank_id()) {
    KvError::chainError(error, differentBankCodesError(orUnknown(bankAccount->bank_id()),
                                                       orUnknown(account->bank_id())));
    return;
  } else if (!KavaroHBCIController::sameAccountIDID2(
                 presentAccountNumber(account->account_id()),
                 presentAccountNumber(bankAccount->accountID()))) {
    KvError::chainError(error, differentAccountNumbersError(orUnknown(bankAccount->accountID()),
                                                            orUnknown(account->account_id())));
    return;
  }
  // The bank code is checked once more on this way, now against the provider, so a connection can
  // still be refused here with an error.
  if (account)
    createConnectionWithToDBAccountStartAutoSync(provider, account, startAutoSync, error);
  if (startAutoSync) updateAutomaticOnlineAccountSyncing();
}

void KvCOnlineManager::createConnectionsWithToUPDAccountsStartAutoSync(
    KvCDHBCIProvider* provider, const QList<const KvHBCIUPDAccountObject*>& bankAccounts,
    bool startAutoSync, KvErrorPtr* error) {
  if (!provider) return;
  // The null account makes each entry ask for a new database account; existing ones are not
  // searched here. To offer those, use possibleAccountsToConnectToForBankAccount first. A null
  // entry is ignored by the called method, and a refused one does not stop the loop.
  for (const KvHBCIUPDAccountObject* bankAccount : bankAccounts)
    createConnectionWithToUPDAccountAndDBAccountStartAutoSync(provider, bankAccount, nullptr,
                                                              startAutoSync, error);
}

void KvCOnlineManager::removeOnlineProviderConnectionForAccount(KvCDAccount* account) {
  if (!account) return;
  KvCDOnlineProviderRelation* relation = account->online_relation();
  if (!relation) return;
  // Read before the links are cut, because the relation no longer knows its provider afterwards
  // and the update below needs it.
  KvCDOnlineProvider* provider = relation->online_provider();
  // Both ends are released before the relation is deleted, so neither is reached through it any
  // more. The account and the provider themselves stay.
  relation->setAccount(nullptr);
  relation->setOnline_provider(nullptr);
  if (kvp::ManagedObjectContext* moc = relation->managedObjectContext())
    moc->deleteObject(relation);
  if (provider) guiUpdateOnlineProviderKeyPath(provider, QString());
  if (auto* accounts = m_openDatabaseManager ? dynamic_cast<KvCAccountsManager*>(
                                                   m_openDatabaseManager->accountsManager())
                                             : nullptr) {
    // The account's balance and the totals of the lists above it are refreshed while the account
    // pointer is still valid; only the relation was deleted.
    accounts->guiUpdateAccountKeyPath(account, QStringLiteral("balance"));
    accounts->updateAccountListBalancesDownFromWithGUIUpdates(account->list(), true);
    accounts->setNeedsWidgetUpdateForAccount(account);
  }
  // Comes last and without condition, so that it works on the state without this connection.
  updateAutomaticOnlineAccountSyncing();
}

// Compares only account numbers, and only within the provider's own relations. Nullopt stands for
// no match as well as for an unsupported account; an empty list is never returned.
std::optional<QList<KvCDAccount*>> KvCOnlineManager::connectedAccountsForBankAccount(
    KvCDHBCIProvider* provider, const KvHBCIUPDAccountObject* updAccount) const {
  if (!provider || !updAccount || !isUPDAccountConnectSupportedFor(updAccount)) return std::nullopt;
  const KvCUPDAccountDescription view(*updAccount);
  const KvCUPDAccountDescription* account = &view;
  QList<KvCDAccount*> found;
  for (KvCDOnlineProviderRelation* relation : provider->account_relations()) {
    KvCDAccount* connected = relation->account();
    if (connected &&
        KavaroHBCIController::sameAccountIDID2(presentAccountNumber(connected->account_id()),
                                               presentAccountNumber(account->accountID())))
      found.append(connected);
  }
  if (found.isEmpty()) return std::nullopt;
  return found;
}

// Finds existing accounts the user could connect instead of creating a new one. A candidate must
// have no relation yet and agree in number, bank code and country. Whether the bank account can be
// synced is not asked here, unlike in connectedAccountsForBankAccount.
std::optional<QList<KvCDAccount*>> KvCOnlineManager::possibleAccountsToConnectToForBankAccount(
    KvCDHBCIProvider* provider, const KvHBCIUPDAccountObject* updAccount) const {
  if (!provider || !updAccount || !provider->managedObjectContext()) return std::nullopt;
  const KvCUPDAccountDescription view(*updAccount);
  const KvCUPDAccountDescription* account = &view;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Account"));
  request.setIncludesSubentities(true);
  // Fetches the accounts of the whole context without a filter; the conditions are applied in the
  // loop, since sameAccountIDID2 is a C++ function and not part of the request.
  const auto objects = provider->managedObjectContext()->executeFetchRequest(request);
  if (!objects) return std::nullopt;
  bool countryOk = false;
  // Text such as " 280 " becomes 280. Unreadable text gives 0 with countryOk false, and the flag
  // keeps that 0 from matching a stored country; no candidate passes then.
  const qint64 country = account->country_code().trimmed().toLongLong(&countryOk);
  QList<KvCDAccount*> found;
  for (kvp::ManagedObject* object : *objects) {
    auto* candidate = dynamic_cast<KvCDAccount*>(object);
    if (!candidate || candidate->isDeleted() || candidate->online_relation()) continue;
    if (!KavaroHBCIController::sameAccountIDID2(presentAccountNumber(candidate->account_id()),
                                                presentAccountNumber(account->accountID())))
      continue;
    // Two empty codes would compare as equal, so an account without a bank code is left out
    // explicitly.
    if (candidate->bank_id().isEmpty() || candidate->bank_id() != account->bank_id()) continue;
    const QVariant candidateCountry = candidate->valueForKey(QStringLiteral("country_id"));
    if (!countryOk || !candidateCountry.isValid() || candidateCountry.toLongLong() != country)
      continue;
    found.append(candidate);
  }
  if (found.isEmpty()) return std::nullopt;
  return found;
}

// Returns an IBAN only if the cached data names exactly one for this bank code and number. Two
// entries with the same IBAN count as one and give it; two different IBANs give a null string, as
// there is no ground to choose between them.
QString KvCOnlineManager::ibanFromUPDAccountInfosForAccount(KvCDAccount* account) {
  if (!account || !account->online_relation()) return QString();
  auto* provider = dynamic_cast<KvCDHBCIProvider*>(account->online_relation()->online_provider());
  if (!provider) return QString();
  QStringList ibans;
  for (const auto& cached : cachedAccountInfosForHBCIProvider(provider)) {
    if (!cached || cached->bank_id.value_or(QString()) != account->bank_id() ||
        !KavaroHBCIController::sameAccountIDID2(cached->accountID,
                                                presentAccountNumber(account->account_id())))
      continue;
    const QString iban = cached->iban.value_or(QString());
    if (!iban.isEmpty() && !ibans.contains(iban)) ibans.append(iban);
  }
  return ibans.size() == 1 ? ibans.first() : QString();
}

// Bank code checks, IBAN lookup and number translation all read the cached list through this
// method. A missing list and a null provider both become an empty list, so callers can loop
// without a test.
QList<std::shared_ptr<KvHBCIUPDAccountObject>> KvCOnlineManager::cachedAccountInfosForHBCIProvider(
    KvCDHBCIProvider* provider) {
  if (!provider) return {};
  return hbciCommunicator()->updAccountsForHBCIProvider(provider).value_or(
      QList<std::shared_ptr<KvHBCIUPDAccountObject>>());
}

// For use without a provider object: the three values identify the access, and all are required.
// The communicator's context key is passed along, so the lookup stays within that context.
QList<std::shared_ptr<KvHBCIUPDAccountObject>>
KvCOnlineManager::cachedAccountInfosForUserIDBankIDAndCountry(const QString& userID,
                                                              const QString& bankID,
                                                              std::optional<qint64> country) {
  if (userID.isEmpty() || bankID.isEmpty() || !country) return {};
  KvCHBCICommunicator* communicator = hbciCommunicator();
  return communicator->hbciManager()
      .getAccountsForUserIDBankIDAndCountryContextKey(userID, bankID, country,
                                                      communicator->contextKey())
      .value_or(QList<std::shared_ptr<KvHBCIUPDAccountObject>>());
}

QList<std::shared_ptr<KvHBCIUPDAccountObject>> KvCOnlineManager::updAccountObjectsForHBCIProvider(
    KvCDHBCIProvider* provider) {
  return cachedAccountInfosForHBCIProvider(provider);
}

// The same search as connectedAccountsForBankAccount, with nullopt turned into an empty list for
// callers that only loop over the result.
QList<KvCDAccount*> KvCOnlineManager::connectedAccountsForUpdAccount(
    KvCDHBCIProvider* provider, const KvHBCIUPDAccountObject& account) {
  return connectedAccountsForBankAccount(provider, &account).value_or(QList<KvCDAccount*>());
}
