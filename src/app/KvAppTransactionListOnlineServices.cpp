/*
 * Answers the transaction list's online questions and starts its online actions by passing them to
 * the online manager of the database an account or provider belongs to. onlineManagerFor finds
 * that manager through the object's context, and the yes-or-no questions answer false when it
 * finds none. Methods that return an error collect it in a local variable filled by the call they
 * make, so null can also mean that nothing was started. The payment-order windows are built from a
 * database passed in instead.
 */
#include "KvAppTransactionListOnlineServices.h"

#include "KvAccountsSectionGuiCtrl.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHBCIAdministrationJobGuiCtrl.h"
#include "KvHbciJobProgressSheet.h"
#include "KvHbciTransferGuiCtrl.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvPasswordController.h"
#include "KvTransferTemplatePrintingCtrl.h"
#include "ManagedObject.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QWidget>

// Walks the open databases and stops at the first whose context equals the object's. Null comes
// back for a null object, when no open database matches, and when the matching database's manager
// is not a KvCOnlineManager, so callers check the result before using it.
KvCOnlineManager* KvAppTransactionListOnlineServices::onlineManagerFor(
    const kvp::ManagedObject* object) {
  KvCMainAppManager* app = KvCMainAppManager::defaultManager();
  KvCDatabaseManager* databases = app ? app->theDatabaseManager() : nullptr;
  if (!object || !databases) return nullptr;
  for (const QUrl& url : databases->openDatabaseURLs()) {
    KvCOpenDatabaseManager* database = databases->openDatabaseManagerForURL(url);
    // Availability is tested first, so a database that reports no context is never asked for it.
    if (database && database->isManagedObjectContextAvailable() &&
        database->managedObjectContext() == object->managedObjectContext())
      return dynamic_cast<KvCOnlineManager*>(database->onlineManager());
  }
  return nullptr;
}

bool KvAppTransactionListOnlineServices::syncSupportedForAcount(KvCDAccount* account) {
  KvCOnlineManager* online = onlineManagerFor(account);
  return online && online->syncSupportedForAcount(account);
}

bool KvAppTransactionListOnlineServices::transferJobsSupportedForAcount(KvCDAccount* account) {
  KvCOnlineManager* online = onlineManagerFor(account);
  return online && online->transferJobsSupportedForAcount(account);
}

bool KvAppTransactionListOnlineServices::stockOrdersJobsSupportedForAcount(KvCDAccount* account) {
  KvCOnlineManager* online = onlineManagerFor(account);
  return online && online->stockOrdersJobsSupportedForAcount(account);
}

// Goes from the database to its window and from there to the accounts section. A null or a
// different type at either step ends the walk, and nothing is shown.
void KvAppTransactionListOnlineServices::showStockOrders(KvCOpenDatabaseManager* database) {
  auto* window =
      database ? dynamic_cast<KvOpenDatabaseGuiCtrl*>(database->openDatabaseGuiCtrl()) : nullptr;
  auto* section =
      window ? dynamic_cast<KvAccountsSectionGuiCtrl*>(window->accountsSectionGuiCtrl()) : nullptr;
  if (section) section->showAccountOrdersStock(nullptr);
}

bool KvAppTransactionListOnlineServices::isImportingForAccount(KvCDAccount* account) {
  KvCOnlineManager* online = onlineManagerFor(account);
  return online && online->isImportingForAccount(account);
}

// No account comes with the question, so the first open database with an online manager answers
// for all of them; later ones are not tried, even when its answer is empty. Without such a
// database the result is a null string.
QString KvAppTransactionListOnlineServices::hompageURLForBankIDAndCountry(const QString& bankID,
                                                                          qint64 country) {
  KvCMainAppManager* app = KvCMainAppManager::defaultManager();
  KvCDatabaseManager* databases = app ? app->theDatabaseManager() : nullptr;
  if (!databases) return QString();
  for (const QUrl& url : databases->openDatabaseURLs())
    if (KvCOpenDatabaseManager* database = databases->openDatabaseManagerForURL(url))
      if (auto* online = dynamic_cast<KvCOnlineManager*>(database->onlineManager()))
        return online->hompageURLForBankIDAndCountry(bankID, int(country));
  return QString();
}

// Unlike the provider question below, this fetches the account's whole job list and searches it; a
// null list counts as not supported.
bool KvAppTransactionListOnlineServices::isHBCIJobSupportedForAccount(const QString& job,
                                                                      KvCDAccount* account) {
  KvCOnlineManager* online = onlineManagerFor(account);
  if (!online) return false;
  const auto jobs = online->supportedHBCIJobsForAccount(account);
  return jobs && jobs->contains(job);
}

bool KvAppTransactionListOnlineServices::isHBCIJobSupportedForOnlineProvider(
    const QString& job, KvCDHBCIProvider* provider) {
  KvCOnlineManager* online = onlineManagerFor(provider);
  return online && online->isHBCIJobSupportedForOnlineProvider(job, provider);
}

bool KvAppTransactionListOnlineServices::administrationJobsSupportedForHBCIProvider(
    KvCDHBCIProvider* provider) {
  KvCOnlineManager* online = onlineManagerFor(provider);
  return online && online->administrationJobsSupportedForHBCIProvider(provider);
}

// Null means either that the sync call reported no error or that it was not made, because the
// account has no online manager or no online relation. A caller that must tell these apart has to
// check beforehand.
KvErrorPtr KvAppTransactionListOnlineServices::startOptimizedOnlineSyncForAccount(
    KvCDAccount* account) {
  KvCOnlineManager* online = onlineManagerFor(account);
  if (!online || !account || !account->online_relation()) return nullptr;
  KvErrorPtr error;
  online->startOptimizedOnlineSyncForRelationError(account->online_relation(), &error);
  return error;
}

// Null has the same two meanings here, but only a missing online manager prevents the call: the
// online relation is not checked.
KvErrorPtr KvAppTransactionListOnlineServices::startAccountSyncForAccountWithPIN(
    KvCDAccount* account, const QString& pin) {
  KvCOnlineManager* online = onlineManagerFor(account);
  if (!online) return nullptr;
  KvErrorPtr error;
  online->startAccountSyncForPinError(account, pin, &error);
  return error;
}

// The provider's type picks the PIN window: HBCI is tried first, then OFX. A provider of neither
// type opens nothing, returns null and never calls `done`. The PIN reaches the caller only through
// `done`, while the return value carries just the error from starting the prompt.
KvErrorPtr KvAppTransactionListOnlineServices::askForPINOfProvider(
    KvCDOnlineProvider* provider, QWidget* window, std::function<void(const QString&)> done) {
  KvCOnlineManager* online = onlineManagerFor(provider);
  KvPasswordController::Answer answer;
  // The answer goes while the window lives (the application without one).
  answer.target = window ? static_cast<QObject*>(window) : QCoreApplication::instance();
  // `done` is captured by copy, so it is still valid if the answer comes after this method has
  // returned. An empty `done` is allowed, and a cancelled prompt calls nothing.
  answer.result = [done](const QString& secret, const QVariant&) {
    if (done) done(secret);
  };
  answer.cancel = [](const QVariant&) {};
  KvErrorPtr error;
  if (auto* hbci = dynamic_cast<KvCDHBCIProvider*>(provider))
    KvPasswordController::startHbciPinForHBCIProvider(hbci, online, window, QImage(), &error,
                                                      answer);
  else if (auto* ofx = dynamic_cast<KvCDOFXProvider*>(provider))
    KvPasswordController::startOfxPinForOFXProvider(ofx, online, window, QImage(), &error, answer);
  return error;
}

void KvAppTransactionListOnlineServices::showTransferGui(KvCOpenDatabaseManager* database,
                                                         KvCDAccount* account,
                                                         KvCDEntry* payeeFrom) {
  if (!database) return;
  // The shown window keeps its controller alive.
  const auto ctrl = std::make_shared<KvHbciTransferGuiCtrl>(database, account);
  if (payeeFrom) ctrl->fillInPayeeDataFromEntry(payeeFrom);
  ctrl->showGUI();
}

void KvAppTransactionListOnlineServices::showTransferTemplatePrinting(KvCDBasisEntry* entry) {
  // A split is handed over as it is: the window fills nothing from it.
  KvTransferTemplatePrintingCtrl::showWithEntry(entry);
}

// The window opens with no account chosen by the caller; only the payee side is filled in, before
// the window shows.
void KvAppTransactionListOnlineServices::showTransferGuiForAccountRelation(
    KvCOpenDatabaseManager* database, KvCDAccountRelationship* relation) {
  if (!database) return;
  const auto ctrl = std::make_shared<KvHbciTransferGuiCtrl>(database, nullptr);
  ctrl->fillInPayeeDataFromAccountRelationChangeJobToSepaIfPossible(relation, true);
  ctrl->showGUI();
}

void KvAppTransactionListOnlineServices::showTransferGuiEditingOrder(
    KvCOpenDatabaseManager* database, KvCDAccount* account,
    const KvTransactionListHeldOrder& order) {
  // A monostate is the variant's empty state: there is no order to edit, so no window opens.
  if (!database || std::holds_alternative<std::monostate>(order)) return;
  const auto ctrl = std::make_shared<KvHbciTransferGuiCtrl>(database, account, order);
  ctrl->showGUI();
}

// A provider is required, and null is returned without one or without its online manager. The
// account is only passed on; otherwise the caller owns the new controller.
std::unique_ptr<KvTransactionListAdministrationJob>
KvAppTransactionListOnlineServices::newAdministrationJobGuiCtrl(KvCDHBCIProvider* provider,
                                                                KvCDAccount* account) {
  // The cast gives the conditional a common base type, since it cannot combine two different
  // pointer types by itself.
  KvCOnlineManager* online =
      onlineManagerFor(provider ? static_cast<kvp::ManagedObject*>(provider) : account);
  if (!online || !provider) return nullptr;
  return std::make_unique<KvHBCIAdministrationJobGuiCtrl>(online, provider, account);
}

// The caller receives the reference made here and should hold it for as long as it needs the
// sheet.
std::shared_ptr<KvHbciJobProgressSheet> KvAppTransactionListOnlineServices::newJobProgressSheet(
    KvCOnlineManager* onlineManager, KvCDAccount* account) {
  if (!onlineManager) return nullptr;
  return std::make_shared<KvHbciJobProgressSheet>(onlineManager, account);
}
