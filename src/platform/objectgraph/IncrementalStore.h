#pragma once

#include "IncrementalStoreNode.h"
#include "ObjectID.h"
#include "PersistentStoreRequest.h"
#include "StoreError.h"
#include "StoreRequestResult.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <optional>

namespace kvp {

class EntityDescription;
class ManagedObject;
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStoreCoordinator;
class RelationshipDescription;

// The interface between the object graph and a store that keeps objects somewhere (CryptStore:
// an SQLCipher file). A store type is registered with `PersistentStoreCoordinator::
// registerStoreType`, and the coordinator creates, loads and owns the store.
//
// Threads and locking: the coordinator calls every method below with its lock held, from the
// thread of the calling context, so a store needs no lock of its own; calls never overlap.
// Errors: a failing method fills `error` (which may be null) through `StoreError::report`.
class IncrementalStore {
 public:
  // `coordinator` is not owned (it owns the store); `options` are the options given to
  // `addPersistentStore` (for CryptStore "cryptstore_password").
  IncrementalStore(PersistentStoreCoordinator* coordinator, const QString& configurationName,
                   const QUrl& url, const QVariantMap& options);
  virtual ~IncrementalStore();
  IncrementalStore(const IncrementalStore&) = delete;
  IncrementalStore& operator=(const IncrementalStore&) = delete;

  // Called once by the coordinator right after construction. The store must open or create
  // its storage and then call `setMetadata` with its metadata dictionary; for new storage,
  // a dictionary with `StoreUUIDKey` (from `identifierForNewStoreAtURL(url())`) and
  // `StoreTypeKey` (its type name). Returns false (with an error) when the storage cannot be
  // opened or read; the coordinator then drops the store.
  virtual bool loadMetadata(StoreError* error) = 0;

  // Runs a request of `context`:
  //  - Fetch (`static_cast<const FetchRequest&>(request)`): the store finds the objects of
  //    `entity()` (plus its sub-entities when `includesSubentities()`) whose SAVED values
  //    match `predicate()` (null: all) under the NULL rules of `Predicate`, ordered by
  //    `sortDescriptors()` (in the order of `SortDescriptor::compareValues`; ties in any
  //    stable order), skipping `fetchOffset()` and returning at most `fetchLimit()` (0: all).
  //    For result types ManagedObjects and ObjectIDs it fills `result->objectIDs` with
  //    permanent IDs made by `newObjectIDForEntity` with each row's own entity; for Count it
  //    fills `result->count`. The context merges its unsaved changes itself. Key paths and
  //    sort keys are valid for the entity (the context checks them before).
  //  - Save (`static_cast<const SaveChangesRequest&>(request)`): the store writes all
  //    inserted, updated and deleted objects of the request as one atomic change, and with it
  //    the current `metadata()`; on failure nothing of the request may be left written.
  // Returns false with an error when the request cannot be run; never reports a failure as
  // success. An unknown request type is an error.
  virtual bool executeRequest(const PersistentStoreRequest& request, ManagedObjectContext* context,
                              StoreRequestResult* result, StoreError* error) = 0;

  // The saved attribute values and version of the object with the permanent ID `objectID`
  // (an ID this store made). Returns nullopt, with an error, when the object does not exist
  // in the store; nullopt without an error for a temporary ID.
  virtual std::optional<IncrementalStoreNode> newValuesForObjectWithID(
      const ObjectID& objectID, ManagedObjectContext* context, StoreError* error) = 0;

  // The saved destination of `relationship` (a relationship of the object's entity) for the
  // object `objectID`: for a to-one relationship an empty list (no object) or exactly one
  // ID; for a to-many relationship the IDs of all related objects, for an ordered one in
  // their saved order. Each ID carries the related row's own entity. Nullopt with an error
  // when it cannot be read; nullopt without an error for a temporary ID.
  virtual std::optional<QList<ObjectID>> newValueForRelationship(
      const RelationshipDescription* relationship, const ObjectID& objectID,
      ManagedObjectContext* context, StoreError* error) = 0;

  // Permanent IDs for `objects` (objects of this store about to be saved), in the same order:
  // an object whose ID is still temporary gets a new key of its entity's key space (an entity
  // and its sub-entities share one); an object that has a permanent ID keeps it. Keys handed
  // out are not handed out again by this store object, even when the save fails.
  virtual std::optional<QList<ObjectID>> obtainPermanentIDsForObjects(
      const QList<ManagedObject*>& objects, StoreError* error) = 0;

  // A new globally unique store identifier (a UUID text without braces, upper case).
  static QString identifierForNewStoreAtURL(const QUrl& url);

  // The permanent object ID of this store for `key` and `entity` (the entity of the row).
  ObjectID newObjectIDForEntity(const EntityDescription* entity, qint64 key);
  // The key of one of this store's permanent IDs.
  static qint64 referenceObjectForObjectID(const ObjectID& objectID) {
    return objectID.referenceObject();
  }

  PersistentStoreCoordinator* persistentStoreCoordinator() const { return m_coordinator; }
  // The coordinator's model (valid while the store lives).
  const ManagedObjectModel* model() const;
  const QString& configurationName() const { return m_configurationName; }
  const QUrl& url() const { return m_url; }
  const QVariantMap& options() const { return m_options; }
  // The store type name it was registered under (set by the coordinator).
  const QString& type() const { return m_type; }
  // The `StoreUUIDKey` entry of the metadata.
  QString identifier() const;
  bool isReadOnly() const;

  const QVariantMap& metadata() const { return m_metadata; }
  void setMetadata(const QVariantMap& metadata) { m_metadata = metadata; }

  static const QString StoreUUIDKey;  // "NSStoreUUID"
  static const QString StoreTypeKey;  // "NSStoreType"

 protected:
  // For a store whose own state changes an option it was added with (a new password): a store
  // made later from `options()` (see PersistentStoreCoordinator::newReadOnlyCoordinator) must
  // open the file as it is now. Called under the coordinator's lock where there is one.
  void setOption(const QString& key, const QVariant& value) { m_options.insert(key, value); }

 private:
  friend class PersistentStoreCoordinator;
  PersistentStoreCoordinator* m_coordinator;  // not owned
  QString m_configurationName;
  QUrl m_url;
  QVariantMap m_options;
  QString m_type;
  QVariantMap m_metadata;
};

}  // namespace kvp
