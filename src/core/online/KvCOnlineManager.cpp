/*
 * Serves the online banking side of one open database: it hands out the HBCI and OFX communicators
 * and the sync manager, edits the stored provider records, and tells the registered controllers
 * what changed. The communicators and the sync manager are made on first use, draw their keys,
 * folders and password source from the open database manager, and are dropped again when the
 * database closes. An edit follows one path: compare with the stored value, write it to the
 * provider, then send the key path to the controllers. Bank logos are passed on to the shared
 * image manager, which is shut down together with this object.
 */
#include "KvCOnlineManager.h"

#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCHBCICommunicator.h"
#include "KvCOFXCommunicator.h"
#include "KvCOnlineAccountSyncManager.h"
#include "KvCOnlineGuiProtocol.h"
#include "KvCOnlineImageManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHBCICommunicationController.h"

#include "KavaroOFXController.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"

#include <QtCore/QFileInfo>

#include <algorithm>

namespace {

// Absent and present texts differ; two present ones differ when their texts do.
bool onlineTextsDiffer(const QString& oldValue, const QString& newValue) {
  // QString's == treats a null text and an empty one as equal, so the null state has to be
  // compared first. Null against "" differs here, while "" against "" does not.
  if (oldValue.isNull() != newValue.isNull()) return true;
  return oldValue != newValue;
}

// Empty texts are stored as null, so a cleared field and one that was never filled look the same
// in the database.
QString onlineStoredText(const QString& value) { return value.isEmpty() ? QString() : value; }

// Fetches the objects of an entity, subentities included, keeps those that really are a T and
// sorts them by index. The answer is none for a missing context, a failed fetch and an empty
// result alike, so a list that is returned has at least one element and callers cannot tell
// failure from "no providers".
template <typename T>
std::optional<QList<T*>> fetchOnlineProviders(kvp::ManagedObjectContext* context,
                                              const QString& entity) {
  if (!context) return std::nullopt;
  kvp::FetchRequest request;
  request.setEntityName(entity);
  request.setIncludesSubentities(true);
  const auto objects = context->executeFetchRequest(request);
  if (!objects) return std::nullopt;
  QList<T*> providers;
  // The cast drops objects of another class instead of letting a null pointer into the list; the
  // sort below dereferences every element.
  for (kvp::ManagedObject* object : *objects)
    if (auto* provider = dynamic_cast<T*>(object)) providers.append(provider);
  if (providers.isEmpty()) return std::nullopt;
  // Stable, so providers with the same index keep the order in which the fetch returned them.
  std::stable_sort(providers.begin(), providers.end(),
                   [](const T* a, const T* b) { return a->index() < b->index(); });
  return providers;
}

}  // namespace

// Makes no communicator and no sync manager; both wait for first use. The observer's lambda
// captures this object, so its token is kept for the destructor to remove.
KvCOnlineManager::KvCOnlineManager(KvCOpenDatabaseManager* openDatabaseManager)
    : m_openDatabaseManager(openDatabaseManager) {
  m_intervalObserver = kvp::NotificationCenter::defaultCenter().addObserver(
      standardOnlineLoadIntervalChangedNotification(), nullptr,
      [this](const kvp::Notification&) { stdandardUserPrefsChanged(); });
}

// Teardown order matters: first the notification that calls into this object is cut off, then the
// controllers are told while the communicators still exist, then the sync manager goes, and the
// communicators it was built on go last.
KvCOnlineManager::~KvCOnlineManager() {
  kvp::NotificationCenter::defaultCenter().removeObserver(m_intervalObserver);
  // The image manager is shared by the process, not owned here, so this ends logo requests for any
  // other user of the shared instance too.
  KvCOnlineImageManager::shutdown();
  // The walk uses a copy because a controller may unregister itself while it is told, which would
  // change the list under the loop. Unlike the update notices, there is no check for controllers
  // that left during the walk.
  const QList<KvCOnlineGuiProtocol*> controllers = m_controllers;
  for (KvCOnlineGuiProtocol* controller : controllers)
    controller->onlineManagerWillDeallocate(this);
  m_controllers.clear();
  if (m_syncManager) m_syncManager->databaseWillBeClosed();
  m_syncManager.reset();
  if (m_hbciCommunicator) m_hbciCommunicator->cancelAllJobs();
  m_hbciCommunicator.reset();
  if (m_ofxCommunicator) m_ofxCommunicator->cancelAllJobs();
  m_ofxCommunicator.reset();
}

// ---- Communicators.

KvCHBCICommunicator* KvCOnlineManager::hbciCommunicator() {
  // The member is set before the notification below is posted. An observer that calls back into
  // this method therefore gets the finished communicator instead of making a second one.
  if (!m_hbciCommunicator) {
    m_hbciCommunicator = std::make_unique<KvCHBCICommunicator>(
        m_openDatabaseManager ? m_openDatabaseManager->contextKey() : QString());
    // Without an open database manager the communicator still exists, but with an empty context
    // key and no folder, password or orders-in-doubt database set.
    if (m_openDatabaseManager) {
      m_hbciCommunicator->setHbciFolderURL(m_openDatabaseManager->databaseHBCIURL());
      m_hbciCommunicator->setFilePassword(m_openDatabaseManager->bankingFilePassword());
      m_hbciCommunicator->setOrdersInDoubtDatabase(m_openDatabaseManager);
    }
    // The bank parameters of this database become readable only now: what was asked before
    // (which accounts can be synchronised, which jobs an account offers) is asked again.
    kvp::NotificationCenter::defaultCenter().post(
        KvHBCICommunicationController::updAndBPDUpdatedNotification(), m_hbciCommunicator.get());
  }
  return m_hbciCommunicator.get();
}

// Made on first use like its HBCI counterpart, but no notification is posted when it appears.
KvCOFXCommunicator* KvCOnlineManager::ofxCommunicator() {
  if (!m_ofxCommunicator) {
    m_ofxCommunicator = std::make_unique<KvCOFXCommunicator>(
        m_openDatabaseManager ? m_openDatabaseManager->contextKey() : QString(),
        ofxControllerForCommunicator());
    if (m_openDatabaseManager) {
      m_ofxCommunicator->setOfxFolderURL(m_openDatabaseManager->databaseOFXURL());
      m_ofxCommunicator->setFilePassword(m_openDatabaseManager->bankingFilePassword());
    }
  }
  return m_ofxCommunicator.get();
}

// Runs while the OFX communicator is being constructed. It must not call ofxCommunicator() itself:
// the member is still null then and the two would recurse.
KavaroOFXController* KvCOnlineManager::ofxControllerForCommunicator() {
  return &KavaroOFXController::defaultOFXController();
}

// Does the destructor's teardown of the sync manager and communicators early, while controllers
// stay registered. The members are null afterwards, so the destructor's own steps for them are
// skipped unless something was made again in between.
void KvCOnlineManager::databaseWillBeClosed() {
  if (m_syncManager) m_syncManager->databaseWillBeClosed();
  m_syncManager.reset();
  // Released one at a time: a cancellation report may reach back into this manager.
  if (m_hbciCommunicator) m_hbciCommunicator->cancelAllJobs();
  // Reset only after the cancellation: a report that asks for the communicator meanwhile still
  // finds this one, where a cleared member would make it build a new one.
  m_hbciCommunicator.reset();
  if (m_ofxCommunicator) m_ofxCommunicator->cancelAllJobs();
  m_ofxCommunicator.reset();
}

// Making the sync manager also makes both communicators, since it receives them as plain pointers.
// They have to outlive it, which is why both teardown paths reset the sync manager before either
// communicator.
KvCOnlineAccountSyncManager* KvCOnlineManager::onlineAccountSyncManager() {
  if (!m_syncManager)
    m_syncManager = std::make_shared<KvCOnlineAccountSyncManager>(
        m_openDatabaseManager, this, hbciCommunicator(), ofxCommunicator());
  return m_syncManager.get();
}

// The status questions from here on use the member directly and do not create anything: without a
// sync manager nothing can be running, so the answer is false.
bool KvCOnlineManager::isImportingTransactionsOrOtherData() {
  return m_syncManager && m_syncManager->isImportingTransactionsOrOtherData();
}

bool KvCOnlineManager::isSynchronisingWithBank() {
  // A sync counts as running until its results are stored: when the last bank job has ended but
  // its transactions are still being imported, the answer is still true.
  return m_syncManager &&
         (m_syncManager->hasRunningJobs() || m_syncManager->isImportingTransactionsOrOtherData());
}

bool KvCOnlineManager::isImportingForAnyAccount() {
  return m_syncManager && m_syncManager->isImportingForAnyAccount();
}

bool KvCOnlineManager::isImportingForAccount(KvCDAccount* account) {
  return m_syncManager && m_syncManager->isImportingForAccount(account);
}

// Answers false as long as no sync manager exists, whatever the account could do, so a false here
// is not a lasting statement about the account.
bool KvCOnlineManager::isHBCIJobSupportedForAccount(const QString& jobCode, KvCDAccount* account) {
  return m_syncManager && m_syncManager->isHBCIJobSupportedForAccount(jobCode, account);
}

// Does nothing without a sync manager; starting the automatic sync is what creates one.
void KvCOnlineManager::updateAutomaticOnlineAccountSyncing() {
  if (m_syncManager) m_syncManager->updateAutomaticOnlineAccountSyncing();
}

void KvCOnlineManager::startAutomaticOnlineAccountSyncing() {
  onlineAccountSyncManager()->startAutomaticOnlineAccountSyncing();
}

// Creates the sync manager when needed; the result and the error are those of the sync manager,
// passed on unchanged.
bool KvCOnlineManager::startOptimizedOnlineSyncForRelationError(
    KvCDOnlineProviderRelation* relation, KvErrorPtr* error) {
  return onlineAccountSyncManager()->startOptimizedOnlineSyncForRelationError(relation, error);
}

bool KvCOnlineManager::importOFXTransactionsFromFileImportToAccountWithImportSettings(
    const QList<std::shared_ptr<KvOFXStatementTransaction>>& transactions, KvCDAccount* account,
    const QVariantMap& settings, KvErrorPtr* /*error*/) {
  // Nothing to import or no account counts as success and returns before a sync manager is
  // created. The result is true on every path and the error argument is left untouched, so callers
  // learn nothing about the import itself from either.
  if (transactions.isEmpty() || !account) return true;
  onlineAccountSyncManager()->importOFXTransactionsFromFileImportToAccountWithImportSettings(
      transactions, account, settings);
  return true;
}

// Creates the sync manager if there is none, so that the suspension has an object to be recorded
// in before the first sync starts.
void KvCOnlineManager::suspendStartingNewJobs() {
  onlineAccountSyncManager()->suspendStartingNewJobs();
}

void KvCOnlineManager::resumeStartingNewJobsWithOption(bool option) {
  onlineAccountSyncManager()->resumeStartingNewJobsWithOption(option);
}

// ---- Banking logs.

bool KvCOnlineManager::logOnlineCommunicationErrors() {
  // Two switches are shown as one. When they agree, that value is the answer; when they differ,
  // say HBCI off and OFX on, both are turned on and the answer is true. Reading can therefore
  // change the setting, and it creates both communicators.
  const bool hbci = hbciCommunicator()->logHBCIErrors();
  if (hbci == ofxCommunicator()->logOFXErrors()) return hbci;
  setLogOnlineCommunicationErrors(true);
  return true;
}

// Writes both switches together, which keeps them equal for the getter above.
void KvCOnlineManager::setLogOnlineCommunicationErrors(bool value) {
  hbciCommunicator()->setLogHBCIErrors(value);
  ofxCommunicator()->setLogOFXErrors(value);
}

bool KvCOnlineManager::logCompleteOnlineCommunication() {
  // Same rule as for the error log: if the two communicators disagree, complete logging is
  // switched on for both and true is returned.
  const bool hbci = hbciCommunicator()->logHBCICompleteCommunication();
  if (hbci == ofxCommunicator()->logOFXCompleteCommunication()) return hbci;
  setLogCompleteOnlineCommunication(true);
  return true;
}

void KvCOnlineManager::setLogCompleteOnlineCommunication(bool value) {
  hbciCommunicator()->setLogHBCICompleteCommunication(value);
  ofxCommunicator()->setLogOFXCompleteCommunication(value);
}

std::optional<QStringList> KvCOnlineManager::hbciLogFiles() {
  return hbciCommunicator()->hbciLogFiles();
}

std::optional<QStringList> KvCOnlineManager::ofxLogFiles() {
  return ofxCommunicator()->ofxLogFiles();
}

QString KvCOnlineManager::logFilesPassword() const {
  // bankingFilePassword() returns a callable, and the second pair of parentheses runs it to get
  // the text. The communicators are given the callable itself instead. Without a database manager
  // the password is a null text.
  return m_openDatabaseManager ? m_openDatabaseManager->bankingFilePassword()() : QString();
}

bool KvCOnlineManager::deleteLogFileAtPathError(const QString& path, KvErrorPtr* error) {
  // The owner of a log is chosen by the start of the file name alone, case-sensitively, not by its
  // folder: "logs/KvOFX1.txt" goes to the OFX communicator, "KvOFX/other.txt" to the HBCI one, as
  // does every name without that prefix.
  if (QFileInfo(path).fileName().startsWith(QStringLiteral("KvOFX")))
    return ofxCommunicator()->deleteLogFileAtPathError(path, error);
  return hbciCommunicator()->deleteLogFileAtPathError(path, error);
}

quint64 KvCOnlineManager::maxCountOfHBCILogs() { return hbciCommunicator()->maxCountOfHBCILogs(); }

void KvCOnlineManager::setMaxCountOfHBCILogs(quint64 count) {
  hbciCommunicator()->setMaxCountOfHBCILogs(count);
}

quint64 KvCOnlineManager::maxCountOfOFXLogs() { return ofxCommunicator()->maxCountOfOFXLogs(); }

void KvCOnlineManager::setMaxCountOfOFXLogs(quint64 count) {
  ofxCommunicator()->setMaxCountOfOFXLogs(count);
}

// Null without an open database manager; the fetches then answer none and the add methods return
// null.
kvp::ManagedObjectContext* KvCOnlineManager::context() const {
  return m_openDatabaseManager ? m_openDatabaseManager->managedObjectContext() : nullptr;
}

// ---- Windows.

bool KvCOnlineManager::addOnlineSettingsGuiController(KvCOnlineGuiProtocol* controller) {
  // Adding a controller twice keeps one entry, so it is told once per change and one removal is
  // enough. The list holds plain pointers and owns nothing: a controller must be removed before it
  // is destroyed.
  if (!controller) return false;
  if (!m_controllers.contains(controller)) m_controllers.append(controller);
  return true;
}

bool KvCOnlineManager::removeOnlineSettingsGuiController(KvCOnlineGuiProtocol* controller) {
  // False when the controller was not registered, which makes a repeated removal harmless.
  return m_controllers.removeOne(controller);
}

// Every notice walks a snapshot, so a controller may register or unregister while it is told;
// one that unregistered during the walk is not told any more.
void KvCOnlineManager::guiUpdateOnlineProviderAddedOrDeleted() {
  const QList<KvCOnlineGuiProtocol*> controllers = m_controllers;
  for (KvCOnlineGuiProtocol* controller : controllers)
    if (m_controllers.contains(controller)) controller->onlineProviderAddedOrDeleted();
}

// The notice carries the provider and the name of the changed field, not the new value, so it has
// to be sent after the provider was written.
void KvCOnlineManager::guiUpdateHBCIProviderKeyPath(KvCDHBCIProvider* provider,
                                                    const QString& keyPath) {
  const QList<KvCOnlineGuiProtocol*> controllers = m_controllers;
  for (KvCOnlineGuiProtocol* controller : controllers)
    if (m_controllers.contains(controller))
      controller->updateHBCIProviderKeyPath(provider, keyPath);
}

void KvCOnlineManager::guiUpdateOFXProviderKeyPath(KvCDOFXProvider* provider,
                                                   const QString& keyPath) {
  const QList<KvCOnlineGuiProtocol*> controllers = m_controllers;
  for (KvCOnlineGuiProtocol* controller : controllers)
    if (m_controllers.contains(controller)) controller->updateOFXProviderKeyPath(provider, keyPath);
}

void KvCOnlineManager::guiUpdateOnlineProviderKeyPath(KvCDOnlineProvider* provider,
                                                      const QString& keyPath) {
  // Picks the notice by the object's actual class. A null provider or one of another class matches
  // neither cast and nobody is told.
  if (auto* hbci = dynamic_cast<KvCDHBCIProvider*>(provider))
    guiUpdateHBCIProviderKeyPath(hbci, keyPath);
  else if (auto* ofx = dynamic_cast<KvCDOFXProvider*>(provider))
    guiUpdateOFXProviderKeyPath(ofx, keyPath);
}

void KvCOnlineManager::guiUpdateOnlineProviderRelationKeyPath(KvCDOnlineProviderRelation* relation,
                                                              const QString& keyPath) {
  // This notice is optional for controllers, so each is asked whether it handles it before it is
  // called.
  const QList<KvCOnlineGuiProtocol*> controllers = m_controllers;
  for (KvCOnlineGuiProtocol* controller : controllers)
    if (m_controllers.contains(controller) && controller->respondsToUpdateOnlineProviderRelation())
      controller->updateOnlineProviderRelationKeyPath(relation, keyPath);
}

// ---- Providers.

std::optional<QList<KvCDOnlineProvider*>> KvCOnlineManager::allOnlineProviders() const {
  return fetchOnlineProviders<KvCDOnlineProvider>(context(), QStringLiteral("OnlineProvider"));
}

// Turns "none" into an empty list, unlike the two neighbouring fetches, so callers can loop over
// the result without a check.
QList<KvCDHBCIProvider*> KvCOnlineManager::allHBCIProviders() {
  return fetchOnlineProviders<KvCDHBCIProvider>(context(), QStringLiteral("HBCIProvider"))
      .value_or(QList<KvCDHBCIProvider*>());
}

std::optional<QList<KvCDOFXProvider*>> KvCOnlineManager::allOFXProviders() const {
  return fetchOnlineProviders<KvCDOFXProvider>(context(), QStringLiteral("OFXProvider"));
}

// Builds the import settings a new provider starts with and sets them as one dictionary. Meant for
// freshly inserted providers: on an existing one it would hand over these defaults in place of the
// user's choices.
void KvCOnlineManager::giveStandardImportSettings(KvCDOnlineProvider* provider) {
  QVariantMap standard;
  standard.insert(QStringLiteral("format_words"), false);
  standard.insert(QStringLiteral("kill_spaces"), true);
  standard.insert(QStringLiteral("auto_assign_contacts"), true);
  standard.insert(QStringLiteral("auto_create_contacts"), true);
  standard.insert(QStringLiteral("push_to_user_notification_center"), false);
  standard.insert(QStringLiteral("auto_load_time_interval"), qint32(3600));
  provider->setStandardImportSettingsDictionary(standard);
}

// Inserts the provider, fills it and only then tells the controllers, so they see it with its
// settings and index in place. Null when there is no context or the insertion fails, and then no
// notice is sent.
KvCDHBCIProvider* KvCOnlineManager::addNewHBCIProvider() {
  kvp::ManagedObjectContext* moc = context();
  if (!moc) return nullptr;
  KvCDHBCIProvider* provider = KvCDHBCIProvider::insertNewObjectInContext(moc);
  if (!provider) return nullptr;
  giveStandardImportSettings(provider);
  // The index is the number of providers of both kinds that the fetch reports after the insertion:
  // with three reported it becomes 3. If the fetch answers none, the index stays as inserted.
  if (const auto all = allOnlineProviders()) provider->setIndex(all->size());
  guiUpdateOnlineProviderAddedOrDeleted();
  return provider;
}

KvCDOFXProvider* KvCOnlineManager::addNewOFXProvider() {
  kvp::ManagedObjectContext* moc = context();
  if (!moc) return nullptr;
  KvCDOFXProvider* provider = KvCDOFXProvider::insertNewObjectInContext(moc);
  if (!provider) return nullptr;
  giveStandardImportSettings(provider);
  // Counted over all online providers, not just the OFX ones, because HBCI and OFX providers share
  // one ordering in allOnlineProviders().
  if (const auto all = allOnlineProviders()) provider->setIndex(all->size());
  guiUpdateOnlineProviderAddedOrDeleted();
  return provider;
}

// Removes the provider's account connections first and the provider last, then tells the
// controllers. The caller's pointer must not be used afterwards.
void KvCOnlineManager::deleteProviderWithConnections(KvCDOnlineProvider* provider) {
  if (!provider) return;
  // A copy of the list, because removing a connection may change the provider's own relations
  // during the loop.
  const QList<KvCDOnlineProviderRelation*> relations = provider->account_relations();
  for (KvCDOnlineProviderRelation* relation : relations) {
    // A relation with an account is undone through that account's removal method; one without an
    // account has no such route and is deleted from its context directly.
    if (KvCDAccount* account = relation->account())
      removeOnlineProviderConnectionForAccount(account);
    else if (kvp::ManagedObjectContext* moc = relation->managedObjectContext())
      moc->deleteObject(relation);
  }
  if (kvp::ManagedObjectContext* moc = provider->managedObjectContext())
    moc->deleteObject(provider);
  guiUpdateOnlineProviderAddedOrDeleted();
}

// The result is true even for a null provider, for which nothing is deleted and no notice is sent.
bool KvCOnlineManager::deleteHBCIProvider(KvCDHBCIProvider* provider) {
  deleteProviderWithConnections(provider);
  return true;
}

bool KvCOnlineManager::deleteOFXProvider(KvCDOFXProvider* provider) {
  deleteProviderWithConnections(provider);
  return true;
}

// ---- Connection data.

bool KvCOnlineManager::changeTitleForOnlineProvider(const QString& title,
                                                    KvCDOnlineProvider* provider) {
  if (!provider) return false;
  const QString old = provider->title();
  // An empty title means "no title" and is stored as null. If the stored title is null already,
  // neither a write nor a notice follows, and the call still succeeds.
  if (title.isEmpty()) {
    if (old.isNull()) return true;
    provider->setTitle(QString());
  } else {
    if (old == title) return true;
    provider->setTitle(title);
  }
  guiUpdateOnlineProviderKeyPath(provider, QStringLiteral("title"));
  return true;
}

bool KvCOnlineManager::changeBankIdFor(const QString& bankID, KvCDHBCIProvider* provider) {
  if (!provider) return false;
  const QString old = provider->bank_id();
  // An unchanged value returns true without a write or a notice; false is kept for a missing
  // provider.
  if (!onlineTextsDiffer(old, bankID)) return true;
  // Clearing a present bank ID stores null: "123" changed to "" becomes a null text. Any other
  // value is stored as given.
  provider->setBank_id(bankID.isEmpty() && !old.isNull() ? QString() : bankID);
  guiUpdateHBCIProviderKeyPath(provider, QStringLiteral("bank_id"));
  return true;
}

bool KvCOnlineManager::changeUserIdFor(const QString& userID, KvCDHBCIProvider* provider) {
  if (!provider) return false;
  // Compared before the write, since afterwards the provider would return the new value and no
  // change could be seen. The write itself happens either way; only the notice depends on the
  // difference.
  const bool differ = onlineTextsDiffer(provider->user_id(), userID);
  provider->setUser_id(onlineStoredText(userID));
  if (differ) guiUpdateHBCIProviderKeyPath(provider, QStringLiteral("user_id"));
  return true;
}

bool KvCOnlineManager::changeCustomerIdFor(const QString& customerID, KvCDHBCIProvider* provider) {
  if (!provider) return false;
  const bool differ = onlineTextsDiffer(provider->customer_id(), customerID);
  provider->setCustomer_id(onlineStoredText(customerID));
  if (differ) guiUpdateHBCIProviderKeyPath(provider, QStringLiteral("customer_id"));
  return true;
}

bool KvCOnlineManager::changeServerURLFor(const QString& url, KvCDHBCIProvider* provider) {
  if (!provider) return false;
  // The comparison uses the text as passed, before empty becomes null. The address is not checked
  // for form here; any text is stored.
  const bool differ = onlineTextsDiffer(provider->server_url(), url);
  provider->setServer_url(onlineStoredText(url));
  if (differ) guiUpdateHBCIProviderKeyPath(provider, QStringLiteral("server_url"));
  return true;
}

bool KvCOnlineManager::changeHBCIVersionFor(std::optional<qint64> version,
                                            KvCDHBCIProvider* provider) {
  if (!version || !provider) return false;
  // Read by key because an unset version comes back as an invalid QVariant, which toLongLong()
  // alone would turn into 0.
  const QVariant old = provider->valueForKey(QStringLiteral("version"));
  if (old.isValid() && old.toLongLong() == *version) return true;
  // Only these versions are stored. 300 is written and answers true; 301 leaves the old version in
  // place and answers false.
  static const QList<qint64> accepted = {201, 210, 220, 300, 400};
  const bool ok = accepted.contains(*version);
  if (ok) provider->setVersion(*version);
  // Sent for a refused version too, so that a window showing the rejected entry can go back to the
  // stored one.
  guiUpdateHBCIProviderKeyPath(provider, QStringLiteral("version"));
  return ok;
}

bool KvCOnlineManager::changeAccessMediumFor(qint64 medium, KvCDHBCIProvider* provider) {
  // Accepts 0, 1 and 2. The range is tested first, so 3 is refused even without a provider.
  if (medium < 0 || medium > 2) return false;
  // The provider is not tested before the range; a null provider has nothing to change.
  if (!provider) return true;
  const QVariant old = provider->valueForKey(QStringLiteral("hbci_medium"));
  // The validity test matters for medium 0: an unset value also converts to 0, and without the
  // test choosing 0 on a new provider would count as unchanged and never be stored.
  if (old.isValid() && old.toLongLong() == medium) return true;
  provider->setHbci_medium(medium);
  // Windows listen for the medium under this key path.
  guiUpdateHBCIProviderKeyPath(provider, QStringLiteral("hbci_mode"));
  return true;
}

// The OFX text setters work like the HBCI ones: compare, store with empty as null, then tell the
// controllers through the OFX notice if the texts differed.
bool KvCOnlineManager::changeUserIdForOFXProvider(const QString& userID,
                                                  KvCDOFXProvider* provider) {
  if (!provider) return false;
  const bool differ = onlineTextsDiffer(provider->user_id(), userID);
  provider->setUser_id(onlineStoredText(userID));
  if (differ) guiUpdateOFXProviderKeyPath(provider, QStringLiteral("user_id"));
  return true;
}

bool KvCOnlineManager::changeFIDForOFXProvider(const QString& fid, KvCDOFXProvider* provider) {
  if (!provider) return false;
  // The difference must be taken before setFid(), which overwrites the value it is compared with.
  const bool differ = onlineTextsDiffer(provider->fid(), fid);
  provider->setFid(onlineStoredText(fid));
  if (differ) guiUpdateOFXProviderKeyPath(provider, QStringLiteral("fid"));
  return true;
}

bool KvCOnlineManager::changeOrgForOFXProvider(const QString& org, KvCDOFXProvider* provider) {
  if (!provider) return false;
  const bool differ = onlineTextsDiffer(provider->org(), org);
  provider->setOrg(onlineStoredText(org));
  if (differ) guiUpdateOFXProviderKeyPath(provider, QStringLiteral("org"));
  return true;
}

bool KvCOnlineManager::changeServerURLForOFXProvider(const QString& url,
                                                     KvCDOFXProvider* provider) {
  if (!provider) return false;
  const bool differ = onlineTextsDiffer(provider->server_url(), url);
  provider->setServer_url(onlineStoredText(url));
  if (differ) guiUpdateOFXProviderKeyPath(provider, QStringLiteral("server_url"));
  return true;
}

bool KvCOnlineManager::changeOFXVersionForOFXProvider(std::optional<qint64> version,
                                                      KvCDOFXProvider* provider) {
  if (!version || !provider) return false;
  const QVariant old = provider->valueForKey(QStringLiteral("version"));
  if (old.isValid() && old.toLongLong() == *version) return true;
  // OFX has its own set of accepted versions: 102 passes here but not for HBCI, and 220 the other
  // way round. A refused one changes nothing, answers false and still sends the notice.
  static const QList<qint64> accepted = {102, 103, 200, 203, 211};
  const bool ok = accepted.contains(*version);
  if (ok) provider->setVersion(*version);
  guiUpdateOFXProviderKeyPath(provider, QStringLiteral("version"));
  return ok;
}

bool KvCOnlineManager::changeAppIDForOFXProvider(const QString& appID, KvCDOFXProvider* provider) {
  if (!provider) return false;
  // Unlike the other OFX texts, the app ID is written only when it differs, and an empty text is
  // stored as it is, not turned into null.
  if (!onlineTextsDiffer(provider->app_id(), appID)) return true;
  provider->setApp_id(appID);
  guiUpdateOFXProviderKeyPath(provider, QStringLiteral("app_id"));
  return true;
}

// ---- Bank logos.

QImage KvCOnlineManager::imageForBankIDAndCountry(const QString& bankID,
                                                  std::optional<qint64> country) {
  // Without a bank ID or a country there is no bank to look up, so a null image is returned and
  // the shared image manager is not even created.
  if (bankID.isEmpty() || !country) return {};
  return KvCOnlineImageManager::sharedManager()->imageForBankIDAndCountry(bankID, country);
}

QImage KvCOnlineManager::imageForBankIDAndCountryMaxSizeScaling(const QString& bankID,
                                                                std::optional<qint64> country,
                                                                const QSizeF& maxSize,
                                                                double scaling) {
  // The same guard as for the unscaled logo; size and scaling are passed on without a check.
  if (bankID.isEmpty() || !country) return {};
  return KvCOnlineImageManager::sharedManager()->imageForBankIDAndCountryMaxSizeScaling(
      bankID, country, maxSize, scaling);
}

QImage KvCOnlineManager::imageForBIC(const QString& bic) {
  // No check for an empty BIC here: it is passed on, and the image manager decides the answer.
  return KvCOnlineImageManager::sharedManager()->imageForBIC(bic);
}

QImage KvCOnlineManager::imageForBICMaxSizeScaling(const QString& bic, const QSizeF& maxSize,
                                                   double scaling) {
  return KvCOnlineImageManager::sharedManager()->imageForBICMaxSizeScaling(bic, maxSize, scaling);
}

QImage KvCOnlineManager::imageForFIDORGCountry(const QString& fid, const QString& org,
                                               std::optional<qint64> country) {
  // FID, ORG and a possibly absent country all go through unchecked, unlike the bank ID lookup,
  // which insists on a country.
  return KvCOnlineImageManager::sharedManager()->imageForFIDORGAndCountry(fid, org, country);
}

QImage KvCOnlineManager::imageForFIDORGCountryMaxSizeScaling(const QString& fid, const QString& org,
                                                             std::optional<qint64> country,
                                                             const QSizeF& maxSize,
                                                             double scaling) {
  return KvCOnlineImageManager::sharedManager()->imageForFIDORGAndCountryMaxSizeScaling(
      fid, org, country, maxSize, scaling);
}
