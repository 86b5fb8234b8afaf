/*
 * Opens stores through factories registered by type name, owns them, and passes the contexts'
 * requests on to them under one recursive lock. The type registry is shared by the whole process
 * and has a lock of its own, so a type must be registered before a store of it is added. Stores
 * whose metadata changed stay listed until a save on them succeeds. A read-only copy opens its own
 * instances of the same stores and keeps pairs of source and own store, by which object IDs are
 * translated in both directions.
 */
#include "PersistentStoreCoordinator.h"

#include "EntityDescription.h"
#include "ManagedObjectModel.h"

#include <QtCore/QHash>

namespace kvp {

const QString PersistentStoreCoordinator::ReadOnlyOption =
    QStringLiteral("NSReadOnlyPersistentStoreOption");

namespace {
struct StoreTypeRegistry {
  std::mutex lock;
  QHash<QString, PersistentStoreCoordinator::StoreFactory> factories;
};

StoreTypeRegistry& storeTypes() {
  // Made on first use, so a store type can be registered even during static initialization of
  // another source file.
  static StoreTypeRegistry instance;
  return instance;
}
}  // namespace

PersistentStoreCoordinator::PersistentStoreCoordinator(
    std::shared_ptr<const ManagedObjectModel> model)
    : m_model(std::move(model)) {}

PersistentStoreCoordinator::~PersistentStoreCoordinator() {
  // Destroys the stores while the lock and the other members still exist; left to member
  // destruction, they would go after the lock, which is declared later and so destroyed earlier.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_stores.clear();
}

void PersistentStoreCoordinator::registerStoreType(const QString& type, StoreFactory factory) {
  StoreTypeRegistry& r = storeTypes();
  std::lock_guard<std::mutex> guard(r.lock);
  r.factories.insert(type, std::move(factory));
}

bool PersistentStoreCoordinator::isStoreTypeRegistered(const QString& type) {
  StoreTypeRegistry& r = storeTypes();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.factories.contains(type);
}

IncrementalStore* PersistentStoreCoordinator::addPersistentStore(const QString& type,
                                                                 const QString& configurationName,
                                                                 const QUrl& url,
                                                                 const QVariantMap& options,
                                                                 StoreError* error) {
  // The factory is copied out so that the registry lock is released before it runs. That mutex is
  // not recursive, and a factory that registered a type itself would otherwise deadlock.
  StoreFactory factory;
  {
    StoreTypeRegistry& r = storeTypes();
    std::lock_guard<std::mutex> guard(r.lock);
    factory = r.factories.value(type);
  }
  if (!factory) {
    StoreError::report(
        error, StoreError::withDescription(QStringLiteral("unknown store type \"%1\"").arg(type)));
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  std::unique_ptr<IncrementalStore> store = factory(this, configurationName, url, options);
  if (!store) {
    StoreError::report(error,
                       StoreError::withDescription(
                           QStringLiteral("store of type \"%1\" could not be made").arg(type)));
    return nullptr;
  }
  store->m_type = type;
  // On failure the unique_ptr destroys the new store, which has not joined m_stores yet, so the
  // coordinator stays as it was.
  if (!store->loadMetadata(error)) return nullptr;
  QVariantMap metadata = store->metadata();
  // Hashes already recorded are left alone, even if they differ from the model's; this method does
  // not compare them. Only a store without any gets the current ones, and is then listed as
  // unsaved so that they get written.
  if (!metadata.contains(ManagedObjectModel::StoreModelVersionHashesKey) && m_model) {
    metadata.insert(ManagedObjectModel::StoreModelVersionHashesKey,
                    m_model->entityVersionHashesByName());
    store->setMetadata(metadata);
    m_unsavedMetadata.append(store.get());
  }
  m_stores.push_back(std::move(store));
  return m_stores.back().get();
}

bool PersistentStoreCoordinator::removePersistentStore(IncrementalStore* store, StoreError* error) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (auto it = m_stores.begin(); it != m_stores.end(); ++it) {
    if (it->get() == store) {
      // Must come before the erase, which destroys the store and would leave a dangling pointer in
      // the list.
      m_unsavedMetadata.removeAll(store);
      m_stores.erase(it);
      return true;
    }
  }
  StoreError::report(
      error, StoreError::withDescription(QStringLiteral("store is not part of this coordinator")));
  return false;
}

QList<IncrementalStore*> PersistentStoreCoordinator::persistentStores() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  QList<IncrementalStore*> result;
  for (const auto& store : m_stores) result.append(store.get());
  return result;
}

IncrementalStore* PersistentStoreCoordinator::persistentStoreForURL(const QUrl& url) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (const auto& store : m_stores)
    if (store->url() == url) return store.get();
  return nullptr;
}

QVariantMap PersistentStoreCoordinator::metadataForPersistentStore(
    const IncrementalStore* store) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return store ? store->metadata() : QVariantMap();
}

void PersistentStoreCoordinator::setMetadataForPersistentStore(const QVariantMap& metadata,
                                                               IncrementalStore* store) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!store) return;
  store->setMetadata(metadata);
  // Each store is listed once, however often its metadata is replaced before a save.
  if (!m_unsavedMetadata.contains(store)) m_unsavedMetadata.append(store);
}

QList<IncrementalStore*> PersistentStoreCoordinator::storesWithUnsavedMetadata() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_unsavedMetadata;
}

ObjectID PersistentStoreCoordinator::managedObjectIDForURIRepresentation(const QUrl& uri) const {
  if (uri.scheme() != QLatin1String("x-coredata")) return {};
  const QStringList parts = uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.size() != 2 || !parts[1].startsWith(QLatin1Char('p'))) return {};
  bool ok = false;
  const qint64 key = parts[1].mid(1).toLongLong(&ok);
  if (!ok || key <= 0) return {};
  const EntityDescription* entity = m_model ? m_model->entityNamed(parts[0]) : nullptr;
  if (!entity) return {};
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (const auto& store : m_stores)
    if (store->identifier().compare(uri.host(), Qt::CaseInsensitive) == 0)
      return store->newObjectIDForEntity(entity, key);
  return {};
}

bool PersistentStoreCoordinator::executeRequest(IncrementalStore* store,
                                                const PersistentStoreRequest& request,
                                                ManagedObjectContext* context,
                                                StoreRequestResult* result, StoreError* error) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Stands in when the caller passes no result, so the store always receives a valid pointer.
  StoreRequestResult ignored;
  const bool ok = store->executeRequest(request, context, result ? result : &ignored, error);
  // A failed save or a fetch leaves the store listed, so its metadata is still due with the next
  // save.
  if (ok && request.requestType() == PersistentStoreRequest::RequestType::Save)
    m_unsavedMetadata.removeAll(store);
  return ok;
}

std::optional<IncrementalStoreNode> PersistentStoreCoordinator::newValuesForObjectWithID(
    const ObjectID& objectID, ManagedObjectContext* context, StoreError* error) {
  IncrementalStore* store = objectID.persistentStore();
  // Temporary and null IDs carry no store. They give nullopt without setting an error, so a caller
  // can't take an error for granted.
  if (!store) return std::nullopt;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return store->newValuesForObjectWithID(objectID, context, error);
}

std::optional<QList<ObjectID>> PersistentStoreCoordinator::newValueForRelationship(
    const RelationshipDescription* relationship, const ObjectID& objectID,
    ManagedObjectContext* context, StoreError* error) {
  IncrementalStore* store = objectID.persistentStore();
  if (!store) return std::nullopt;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return store->newValueForRelationship(relationship, objectID, context, error);
}

std::optional<QList<ObjectID>> PersistentStoreCoordinator::obtainPermanentIDsForObjects(
    IncrementalStore* store, const QList<ManagedObject*>& objects, StoreError* error) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return store->obtainPermanentIDsForObjects(objects, error);
}

void PersistentStoreCoordinator::performWithLock(const std::function<void()>& work) {
  // The mutex is recursive, so the work may call this coordinator's other methods on the same
  // thread.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  work();
}

std::shared_ptr<PersistentStoreCoordinator> PersistentStoreCoordinator::newReadOnlyCoordinator(
    const QVariantMap& extraOptions, StoreError* error) const {
  // What is needed to open a store again, copied by value; the pointer serves only as the key for
  // translating IDs.
  struct Source {
    IncrementalStore* store;
    QString type, configuration;
    QUrl url;
    QVariantMap options;
  };
  QList<Source> sources;
  {
    // Held just for the copying. Opening the new stores happens after its release, so other
    // threads can use this coordinator meanwhile.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (const auto& store : m_stores)
      sources.append(Source{store.get(), store->type(), store->configurationName(), store->url(),
                            store->options()});
  }
  auto copy = std::make_shared<PersistentStoreCoordinator>(m_model);
  for (Source& source : sources) {
    source.options.insert(ReadOnlyOption, true);
    // Inserting a map overwrites equal keys, so the extra options take precedence over the store's
    // own options.
    source.options.insert(extraOptions);
    IncrementalStore* store = copy->addPersistentStore(source.type, source.configuration,
                                                       source.url, source.options, error);
    // One failed store gives up the whole copy; those already opened are destroyed with it.
    if (!store) return nullptr;
    copy->m_sourceStores.append(std::make_pair(source.store, store));
  }
  // addPersistentStore lists a store as unsaved when it had to add version hashes. A read-only
  // copy has no save to write them with, so the list is emptied.
  copy->m_unsavedMetadata.clear();
  return copy;
}

ObjectID PersistentStoreCoordinator::objectIDForSourceObjectID(const ObjectID& sourceID) const {
  if (sourceID.isNull() || sourceID.isTemporaryID()) return sourceID;
  // Read without the lock, because the pairs are complete before the copy is handed out and don't
  // change afterwards. Only the store is swapped: entity and key stay, since both coordinators
  // share one model and the stores open the same URL. On a coordinator that is no copy the list is
  // empty and the ID comes back as it was.
  for (const auto& [source, own] : m_sourceStores)
    if (sourceID.persistentStore() == source)
      return ObjectID::permanentID(sourceID.entity(), own, sourceID.referenceObject());
  return sourceID;
}

ObjectID PersistentStoreCoordinator::sourceObjectIDForObjectID(const ObjectID& objectID) const {
  if (objectID.isNull() || objectID.isTemporaryID()) return objectID;
  for (const auto& [source, own] : m_sourceStores)
    if (objectID.persistentStore() == own)
      return ObjectID::permanentID(objectID.entity(), source, objectID.referenceObject());
  return objectID;
}

}  // namespace kvp
