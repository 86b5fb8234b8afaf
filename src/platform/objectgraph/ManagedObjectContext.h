#pragma once

#include "DictionaryRows.h"
#include "FetchRequest.h"
#include "ObjectID.h"
#include "ObjectsDidChangeInfo.h"
#include "PendingChanges.h"
#include "PendingObjectList.h"
#include "StoreError.h"
#include "UndoManager.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kvp {

class EntityDescription;
class IncrementalStore;
class ManagedObject;
class ManagedObjectModel;
class PersistentStoreCoordinator;
class RelationshipDescription;
class UndoManager;
struct IncrementalStoreNode;

// A scratch pad of objects over a coordinator: it makes, tracks, fetches and saves objects.
// It owns every object it registers; objects live as long as the context.
//
// Pending changes are processed (prepareForDeletion, delete rules, undo registration, one
// `objectsDidChange` signal) by `processPendingChanges`, which runs by itself at the end of
// the event-loop turn in which changes were made, at an undo checkpoint and before a save.
//
// A read-only child context (`newReadOnlyChildContext`) is made on and used by a worker
// thread; it fetches and reads values through its parent, on the parent's thread (a blocking
// queued call when the threads differ). It refuses inserts, deletes and saves; value changes on
// its objects are ignored and logged.
//
// A read-only context of its own (`newReadOnlyContext`) reads through a coordinator of its own
// (for a worker: one whose stores have connections of their own) and never calls another
// thread; the unsaved changes of a main context reach it as a `PendingChanges` snapshot, which
// it holds as its own inserted, updated and deleted objects. It refuses changes as a child does.
//
// Thread: the thread that made it.
class ManagedObjectContext : public QObject {
  Q_OBJECT
 public:
  explicit ManagedObjectContext(QObject* parent = nullptr);
  ~ManagedObjectContext() override;

  void setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator);
  const std::shared_ptr<PersistentStoreCoordinator>& persistentStoreCoordinator() const;
  const ManagedObjectModel* managedObjectModel() const;
  // The entity of that name in the model, or null.
  const EntityDescription* entityForName(const QString& name) const;

  // A child context over this one for the calling (worker) thread; null for a child's child.
  std::unique_ptr<ManagedObjectContext> newReadOnlyChildContext() const;
  ManagedObjectContext* parentContext() const { return m_parent; }
  bool isReadOnly() const { return m_parent != nullptr || m_readOnly; }

  // The unsaved changes as plain values; costs time linear in the changed objects (their
  // relationships are read, attributes copied). Thread of this context.
  std::shared_ptr<const PendingChanges> pendingChangesSnapshot() const;
  // Grows with every change of an object, insertion, deletion, undo, refresh and save: two
  // snapshots taken at the same count are equal.
  quint64 changeCount() const { return m_changeCount; }
  // A read-only context for the calling thread over `coordinator`, with `changes` laid over the
  // saved objects: fetches, counts and values answer as if they were its own unsaved changes.
  // `translate` maps the IDs of `changes` to IDs of `coordinator`'s stores (none: unchanged).
  // A changed object whose saved values cannot be read is left out (logged).
  static std::unique_ptr<ManagedObjectContext> newReadOnlyContext(
      std::shared_ptr<PersistentStoreCoordinator> coordinator, const PendingChanges& changes,
      const std::function<ObjectID(const ObjectID&)>& translate = {});

  // Not owned. Subclasses override to observe the undo manager; call the base.
  virtual void setUndoManager(UndoManager* undoManager);
  UndoManager* undoManager() const { return m_undoManager; }

  // Inserting and deleting.
  // A new object of the entity (its class from `ManagedObjectFactory`) with the model's
  // default values and a temporary ID, registered as inserted; `awakeFromInsert` runs before
  // it is returned. Null (logged) for an unknown or abstract entity or a read-only context.
  ManagedObject* insertNewObjectForEntityForName(const QString& entityName);
  template <typename T>
  T* insertNewObject(const QString& entityName) {
    return dynamic_cast<T*>(insertNewObjectForEntityForName(entityName));
  }
  // Marks an object for deletion; `prepareForDeletion` and the delete rules run when the
  // pending changes are processed. Deleting an unsaved object just drops it.
  void deleteObject(ManagedObject* object);

  void processPendingChanges();
  QSet<ManagedObject*> insertedObjects() const;
  QSet<ManagedObject*> updatedObjects() const;
  QSet<ManagedObject*> deletedObjects() const;
  QSet<ManagedObject*> registeredObjects() const;
  bool hasChanges() const;

  // Fetching. The results count unsaved changes: inserted objects that match are added,
  // deleted ones dropped, changed ones evaluated on their current values; then sorted and
  // limited. An entity given only by name is looked up in the model. An unknown entity or key
  // path is an error.
  std::optional<QList<ManagedObject*>> executeFetchRequest(const FetchRequest& request,
                                                           StoreError* error = nullptr);
  std::optional<QList<ObjectID>> executeFetchRequestForObjectIDs(const FetchRequest& request,
                                                                 StoreError* error = nullptr);
  // The number of matching objects; -1 with an error on failure.
  qint64 countForFetchRequest(const FetchRequest& request, StoreError* error = nullptr);
  // The request answered as dictionaries (see FetchRequest::propertiesToFetch): by the store
  // in one statement, or, while the context has unsaved changes that the request includes,
  // from the objects in memory, with the same values.
  std::optional<QList<QVariantMap>> executeFetchRequestForDictionaries(const FetchRequest& request,
                                                                       StoreError* error = nullptr);
  // The same rows by column (see DictionaryRows): the request's properties to fetch, or its
  // properties to group by and then its aggregates' names.
  std::optional<DictionaryRows> executeFetchRequestForRows(const FetchRequest& request,
                                                           StoreError* error = nullptr);
  // The dictionaries of a request over objects already found (the in-memory evaluation).
  static QList<QVariantMap> dictionariesForObjects(const FetchRequest& request,
                                                   const QList<ManagedObject*>& objects);

  // The registered object for the ID or a new fault for it (never null for a non-null ID of
  // this context's stores).
  ManagedObject* objectWithID(const ObjectID& objectID);
  // The registered object for the ID, else null.
  ManagedObject* objectRegisteredForID(const ObjectID& objectID) const;
  // The object with its values read: null with an error when the store has no such object.
  ManagedObject* existingObjectWithID(const ObjectID& objectID, StoreError* error = nullptr);

  // Permanent IDs from the stores for objects that have temporary ones.
  bool obtainPermanentIDsForObjects(const QList<ManagedObject*>& objects,
                                    StoreError* error = nullptr);

  // Processes pending changes, obtains permanent IDs, hands one save request to each store
  // with changes, then makes the saved state the new snapshot. False with an error when a
  // store refuses (nothing is marked saved then).
  bool save(StoreError* error = nullptr);

  // Turns the object back into a fault (dropping its unsaved changes) or, with
  // `mergeChanges` and changes present, reads the saved values again and keeps the changes
  // on top. Reported as refreshed with the next change announcement.
  void refreshObject(ManagedObject* object, bool mergeChanges);

  // Posted to `NotificationCenter::defaultCenter()` by a (non-child) context on the main
  // thread, with the context as sender, together with the signals below (contexts on other
  // threads only emit the signals). User info: the keys "inserted", "updated",
  // "deleted" and "refreshed", each a QList<ManagedObject*> (keys without objects left out).
  static const QString
      ObjectsDidChangeNotification;          // "ManagedObjectContextObjectsDidChangeNotification"
  static const QString DidSaveNotification;  // "ManagedObjectContextDidSaveNotification"
  static const QString InsertedObjectsKey;   // "inserted"
  static const QString UpdatedObjectsKey;    // "updated"
  static const QString DeletedObjectsKey;    // "deleted"
  static const QString RefreshedObjectsKey;  // "refreshed"
  // The user info of a notification as sets.
  static ObjectsDidChangeInfo changeInfoFromUserInfo(const QVariantMap& userInfo);

 signals:
  // One per processing of pending changes that found any change.
  void objectsDidChange(const kvp::ObjectsDidChangeInfo& info);
  // After a successful save, with the objects saved.
  void didSave(const kvp::ObjectsDidChangeInfo& info);

 private:
  friend class ManagedObject;
  struct Change;
  class ChildSource;

  ManagedObjectContext(const ManagedObjectContext* parent, bool readOnlyChild);
  void layPendingChanges(const PendingChanges& changes,
                         const std::function<ObjectID(const ObjectID&)>& translate);

  // Registration and change tracking (called by ManagedObject).
  ManagedObject* registerObject(std::unique_ptr<ManagedObject> object);
  void noteAttributeChange(ManagedObject* object, int index, const QVariant& oldValue,
                           const QVariant& newValue);
  void noteToOneChange(ManagedObject* object, int index, ManagedObject* oldValue,
                       ManagedObject* newValue);
  void noteMemberChange(ManagedObject* object, int index, ManagedObject* member, qsizetype position,
                        bool added);
  void noteUpdated(ManagedObject* object);
  void scheduleProcessing();
  bool isReplaying() const { return m_replaying > 0; }

  // Reading through the coordinator or the parent.
  bool loadValues(ManagedObject* object, StoreError* error);
  std::optional<QList<ObjectID>> loadRelationship(ManagedObject* object,
                                                  const RelationshipDescription* relationship,
                                                  StoreError* error);
  std::optional<IncrementalStoreNode> valuesNodeForChild(const ObjectID& objectID,
                                                         StoreError* error);
  std::optional<QList<ObjectID>> relationshipForChild(const RelationshipDescription* relationship,
                                                      const ObjectID& objectID, StoreError* error);

  // Fetch pieces.
  const EntityDescription* requestEntity(const FetchRequest& request, StoreError* error) const;
  std::optional<QList<ObjectID>> fetchIDs(const FetchRequest& request,
                                          const EntityDescription* entity, StoreError* error);
  std::optional<QList<ObjectID>> storeFetchIDs(const FetchRequest& request, StoreError* error);
  qint64 storeCount(const FetchRequest& request, StoreError* error);
  bool hasPendingChangesFor(const EntityDescription* entity, bool includeSubentities) const;

  // Processing.
  void processDeletion(ManagedObject* object, QList<ManagedObject*>* cascade);
  void registerUndoForChanges(std::vector<Change> changes);
  void replay(const std::vector<Change>& changes);
  void insertObjectInternal(ManagedObject* object, bool awake);
  void undeleteObject(ManagedObject* object);
  void assignObjectID(ManagedObject* object, const ObjectID& newID);
  IncrementalStore* storeForObject(const ManagedObject* object) const;

  std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
  ManagedObjectContext* m_parent = nullptr;  // not owned: a child's parent outlives it
  QPointer<UndoManager> m_undoManager;       // not owned

  std::vector<std::unique_ptr<ManagedObject>> m_objects;  // every object ever registered
  QHash<ObjectID, ManagedObject*> m_byID;
  PendingObjectList m_inserted;  // in insertion order
  PendingObjectList m_updated;   // saved objects with changes, in order of first change
  PendingObjectList m_deleted;   // deleted objects, in order of deletion
  PendingObjectList m_unprocessedDeletes;

  // Since the last processing.
  ObjectsDidChangeInfo m_pendingInfo;
  std::vector<Change> m_pendingChanges;
  bool m_processingScheduled = false;
  bool m_processing = false;
  int m_replaying = 0;
  bool m_readOnly = false;  // a context of its own made by newReadOnlyContext
  quint64 m_changeCount = 0;
};

}  // namespace kvp
