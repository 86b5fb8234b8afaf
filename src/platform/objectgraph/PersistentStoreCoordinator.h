#pragma once

#include "IncrementalStore.h"
#include "ObjectID.h"
#include "StoreError.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kvp {

class FetchRequest;
class ManagedObject;
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStoreRequest;
class RelationshipDescription;

// Connects contexts with the stores of one model. Owns its stores; every call into a store
// goes through the coordinator and holds its lock (a recursive mutex), so contexts on
// different threads may share one coordinator.
class PersistentStoreCoordinator {
 public:
  using StoreFactory = std::function<std::unique_ptr<IncrementalStore>(
      PersistentStoreCoordinator* coordinator, const QString& configurationName, const QUrl& url,
      const QVariantMap& options)>;

  explicit PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model);
  ~PersistentStoreCoordinator();
  PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
  PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;

  // Registers the factory of a store type under `type` ("CryptStore"), for every
  // coordinator of the process; a second registration of a name replaces the first.
  static void registerStoreType(const QString& type, StoreFactory factory);
  static bool isStoreTypeRegistered(const QString& type);
  template <typename Store>
  static void registerStoreClass(const QString& type) {
    registerStoreType(type, [](PersistentStoreCoordinator* c, const QString& config,
                               const QUrl& url, const QVariantMap& options) {
      return std::unique_ptr<IncrementalStore>(std::make_unique<Store>(c, config, url, options));
    });
  }

  const std::shared_ptr<const ManagedObjectModel>& managedObjectModel() const { return m_model; }

  // Creates a store of a registered type and loads its metadata. Option `ReadOnlyOption`
  // (bool) makes every save with changes for the store fail. When the loaded metadata
  // records no model version hashes, those of the model are added (written with the next
  // save). Null with an error for an unknown type or a failed load.
  IncrementalStore* addPersistentStore(const QString& type, const QString& configurationName,
                                       const QUrl& url, const QVariantMap& options,
                                       StoreError* error = nullptr);
  bool removePersistentStore(IncrementalStore* store, StoreError* error = nullptr);
  QList<IncrementalStore*> persistentStores() const;
  IncrementalStore* persistentStoreForURL(const QUrl& url) const;

  QVariantMap metadataForPersistentStore(const IncrementalStore* store) const;
  // Replaces the store's metadata; it reaches the storage with the next save of a context,
  // also when that save has no object changes for the store.
  void setMetadataForPersistentStore(const QVariantMap& metadata, IncrementalStore* store);
  // Stores whose metadata changed since their last successful save.
  QList<IncrementalStore*> storesWithUnsavedMetadata() const;

  // The object ID for a URI of `ObjectID::URIRepresentation` of one of the stores (matched
  // by store identifier and entity name); a null ID for anything else.
  ObjectID managedObjectIDForURIRepresentation(const QUrl& uri) const;

  // Store calls, each under the lock.
  bool executeRequest(IncrementalStore* store, const PersistentStoreRequest& request,
                      ManagedObjectContext* context, StoreRequestResult* result, StoreError* error);
  std::optional<IncrementalStoreNode> newValuesForObjectWithID(const ObjectID& objectID,
                                                               ManagedObjectContext* context,
                                                               StoreError* error);
  std::optional<QList<ObjectID>> newValueForRelationship(
      const RelationshipDescription* relationship, const ObjectID& objectID,
      ManagedObjectContext* context, StoreError* error);
  std::optional<QList<ObjectID>> obtainPermanentIDsForObjects(IncrementalStore* store,
                                                              const QList<ManagedObject*>& objects,
                                                              StoreError* error);

  // Runs `work` with the lock held (for callers that must see a store's state consistently).
  void performWithLock(const std::function<void()>& work);

  // A coordinator of the same model over new instances of this one's stores (same type, URL
  // and options, with ReadOnlyOption and `extraOptions` added, such as a store type's own
  // read-only option): their connections are their own, so a worker thread reads through it
  // without waiting for this coordinator's lock. Null, with an error, when a store cannot be
  // opened so; this coordinator is left unchanged. Any thread.
  std::shared_ptr<PersistentStoreCoordinator> newReadOnlyCoordinator(
      const QVariantMap& extraOptions = {}, StoreError* error = nullptr) const;
  // For a coordinator made by newReadOnlyCoordinator: the ID of the same object in its own
  // stores for an ID of the source's stores, and back (temporary and foreign IDs unchanged).
  ObjectID objectIDForSourceObjectID(const ObjectID& sourceID) const;
  ObjectID sourceObjectIDForObjectID(const ObjectID& objectID) const;

  static const QString ReadOnlyOption;  // "NSReadOnlyPersistentStoreOption"

 private:
  std::shared_ptr<const ManagedObjectModel> m_model;
  std::vector<std::unique_ptr<IncrementalStore>> m_stores;
  QList<IncrementalStore*> m_unsavedMetadata;
  // Of a read-only copy: the source's store beside each of its own (not owned; only compared).
  QList<std::pair<IncrementalStore*, IncrementalStore*>> m_sourceStores;
  mutable std::recursive_mutex m_lock;
};

}  // namespace kvp
