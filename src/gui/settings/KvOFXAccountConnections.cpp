/*
 * Matches the bank accounts that an OFX provider reports with accounts in the database and links
 * the two. cachedAccounts() gives the bank's side, connectedAccounts() and possibleAccounts()
 * search the database for partners, and connect() makes the link through a relation object. A
 * caller normally looks for connected accounts first, then for candidates, and passes one of these
 * or null to connect(). No state is kept between calls.
 */
#include "KvOFXAccountConnections.h"

#include "FetchRequest.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOFXCommunicator.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvOFXAccount.h"
#include "ManagedObjectContext.h"

namespace KvOFXAccountConnections {

QList<std::shared_ptr<KvOFXAccount>> cachedAccounts(KvCOnlineManager& online,
                                                    KvCDOFXProvider* provider) {
  if (!provider) return {};
  KvCOFXCommunicator* communicator = online.ofxCommunicator();
  if (!communicator) return {};
  // An unknown list and a known but empty one look the same to the caller: both give an empty
  // list.
  return communicator->userAccountsForOFXProvider(provider).value_or(
      QList<std::shared_ptr<KvOFXAccount>>());
}

QList<KvCDAccount*> connectedAccounts(KvCDOFXProvider* provider, const KvOFXAccount& account) {
  QList<KvCDAccount*> found;
  // An empty number would equal that of a database account without one, so it matches nothing.
  if (!provider || account.bankingAccountID().isEmpty()) return found;
  for (KvCDOnlineProviderRelation* relation : provider->account_relations())
    if (KvCDAccount* connected = relation ? relation->account() : nullptr)
      if (!connected->isDeleted() && connected->account_id() == account.bankingAccountID())
        found.append(connected);
  return found;
}

QList<KvCDAccount*> possibleAccounts(KvCDOFXProvider* provider, const KvOFXAccount& account) {
  QList<KvCDAccount*> found;
  if (!provider || !provider->managedObjectContext() || account.bankingAccountID().isEmpty())
    return found;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Account"));
  // Objects of derived entities come back too, which is why each one is cast and checked below.
  request.setIncludesSubentities(true);
  const auto objects = provider->managedObjectContext()->executeFetchRequest(request);
  if (!objects) return found;
  for (kvp::ManagedObject* object : *objects) {
    auto* candidate = dynamic_cast<KvCDAccount*>(object);
    // An account that already has a relation is no candidate, whichever provider that relation
    // belongs to.
    if (!candidate || candidate->isDeleted() || candidate->online_relation()) continue;
    if (candidate->account_id() != account.bankingAccountID()) continue;
    // Without the test for empty, two missing bank identifiers would count as a match.
    if (candidate->bank_id().isEmpty() || candidate->bank_id() != account.bankingBankID()) continue;
    found.append(candidate);
  }
  return found;
}

void connect(KvCOnlineManager& online, KvCDOFXProvider* provider, const KvOFXAccount& account,
             KvCDAccount* dbAccount, KvErrorPtr* error) {
  if (!provider) return;
  if (!dbAccount) {
    online.createConnectionsWithToOFXAccountsStartAutoSync(provider, {&account}, true, error);
    online.guiUpdateOFXProviderKeyPath(provider, QString());
    return;
  }
  // Checked before a relation is inserted, so a refused account leaves no half-made relation
  // behind.
  if (!KvCOnlineManager::isOFXAccountConnectSupportedFor(&account)) {
    // The same refusal the online manager gives for a new account.
    online.createConnectionsWithToOFXAccountsStartAutoSync(provider, {&account}, false, error);
    return;
  }
  kvp::ManagedObjectContext* context = provider->managedObjectContext();
  KvCDOnlineProviderRelation* relation = dbAccount->online_relation();
  // A relation the account already has is reused: it keeps its import settings and interval and
  // only moves to this provider.
  if (!relation && context) {
    relation = KvCDOnlineProviderRelation::insertNewObjectInContext(context);
    if (relation) {
      relation->setAccount(dbAccount);
      // The fallback interval, replaced when the provider's standard settings bring their own:
      // with 3600 in them the relation ends up with 3600, without the key it stays at 7200.
      relation->setAuto_load_time_interval(7200);
      if (std::optional<QVariantMap> standard = provider->standardImportSettingsDictionary()) {
        const QString intervalKey = QStringLiteral("auto_load_time_interval");
        if (standard->contains(intervalKey))
          relation->setAuto_load_time_interval(standard->value(intervalKey).toLongLong());
        // The interval has its own field in the relation, so it is taken out before the rest is
        // stored as import settings.
        standard->remove(intervalKey);
        relation->setImportSettingsDictionary(*standard);
      }
    }
  }
  if (!relation) return;
  relation->setOnline_provider(provider);
  if (KvCOpenDatabaseManager* database = online.openDatabaseManager())
    if (auto* accounts = dynamic_cast<KvCAccountsManager*>(database->accountsManager()))
      accounts->setNeedsWidgetUpdateForAccount(dbAccount);
  // Runs after the relation has both its account and its provider, so the syncing is worked out
  // from the finished link.
  online.updateAutomaticOnlineAccountSyncing();
  online.guiUpdateOFXProviderKeyPath(provider, QString());
}

}  // namespace KvOFXAccountConnections
