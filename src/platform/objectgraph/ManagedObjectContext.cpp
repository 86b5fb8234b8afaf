/*
 * Manages a graph of objects over persistent stores: makes and owns them, reads their values on
 * demand, fetches, and saves. Edits update the pending lists, m_pendingInfo and, while undo
 * registration is on, m_pendingChanges; they also queue one processPendingChanges(). That turn
 * runs the delete rules, registers the recorded edits as one undo step and then announces them.
 * save() runs it first, since it needs the cascaded deletions. Fetches work with IDs, merge
 * unsaved changes into the store's answer and turn the IDs into objects. A child context sends its
 * reads to the parent's thread instead of a store.
 */
#include "ManagedObjectContext.h"

#include "EntityDescription.h"
#include "IncrementalStore.h"
#include "ManagedObject.h"
#include "ManagedObjectFactory.h"
#include "ManagedObjectModel.h"
#include "NotificationCenter.h"
#include "PersistentStoreCoordinator.h"
#include "SaveChangesRequest.h"
#include "UndoManager.h"
#include "ValueComparison.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>

#include <algorithm>
#include <array>

namespace kvp {

// One recorded edit, kept until the next processing and then registered for undo.
struct ManagedObjectContext::Change {
  // Attribute, ToOne and the two Member kinds edit one property of the object; the last three
  // concern the object as a whole. replay() reverses each kind by its opposite: Inserted and
  // Undeleted by a deletion, Deleted by bringing the object back.
  enum class Kind { Attribute, ToOne, MemberAdded, MemberRemoved, Inserted, Deleted, Undeleted };
  Change(Kind k, ManagedObject* o, int i = -1) : kind(k), object(o), index(i) {}
  Kind kind;
  // Stays valid while the change waits on the undo stack, even for a deleted object, because the
  // context keeps its objects for its whole life.
  ManagedObject* object = nullptr;  // not owned
  // Property index within the object's entity; stays -1 for the kinds that concern the whole
  // object.
  int index = -1;
  QVariant oldValue;
  ManagedObject* oldObject = nullptr;
  ManagedObject* newObject = nullptr;  // to-one: new value; members: the member
  // Place of the member in its list, so that undoing a removal puts it back there: B, removed at
  // position 1 of [A, B, C], returns between A and C. Slot::insert appends when the position is
  // negative or past the end.
  qsizetype position = -1;
  // Set for Deleted when the object was still unsaved. replay() then inserts it again instead of
  // taking it off the list of rows to delete.
  bool wasInserted = false;
};

const QString ManagedObjectContext::ObjectsDidChangeNotification =
    QStringLiteral("ManagedObjectContextObjectsDidChangeNotification");
const QString ManagedObjectContext::DidSaveNotification =
    QStringLiteral("ManagedObjectContextDidSaveNotification");
const QString ManagedObjectContext::InsertedObjectsKey = QStringLiteral("inserted");
const QString ManagedObjectContext::UpdatedObjectsKey = QStringLiteral("updated");
const QString ManagedObjectContext::DeletedObjectsKey = QStringLiteral("deleted");
const QString ManagedObjectContext::RefreshedObjectsKey = QStringLiteral("refreshed");

namespace {

// The notification centre belongs to the main thread; contexts on worker threads (a merge, an
// import) announce their changes by signal only.
bool onMainThread() {
  // Without an application object there is no main thread to compare with: the answer is false and
  // no notification is posted, while the signals are still emitted.
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Counterpart of changeInfoFromUserInfo(): both sides must agree on the keys and on
// QList<ManagedObject*> as the value type. An empty set gets no key.
QVariantMap userInfoFor(const ObjectsDidChangeInfo& info) {
  QVariantMap userInfo;
  auto put = [&userInfo](const QString& key, const QSet<ManagedObject*>& objects) {
    if (!objects.isEmpty())
      userInfo.insert(key,
                      QVariant::fromValue(QList<ManagedObject*>(objects.cbegin(), objects.cend())));
  };
  put(ManagedObjectContext::InsertedObjectsKey, info.inserted);
  put(ManagedObjectContext::UpdatedObjectsKey, info.updated);
  put(ManagedObjectContext::DeletedObjectsKey, info.deleted);
  put(ManagedObjectContext::RefreshedObjectsKey, info.refreshed);
  return userInfo;
}

}  // namespace

ObjectsDidChangeInfo ManagedObjectContext::changeInfoFromUserInfo(const QVariantMap& userInfo) {
  auto take = [&userInfo](const QString& key) {
    // A missing key yields an invalid QVariant, which reads as an empty list and so gives back the
    // empty set that userInfoFor() left out.
    const QList<ManagedObject*> list = userInfo.value(key).value<QList<ManagedObject*>>();
    return QSet<ManagedObject*>(list.cbegin(), list.cend());
  };
  ObjectsDidChangeInfo info;
  info.inserted = take(InsertedObjectsKey);
  info.updated = take(UpdatedObjectsKey);
  info.deleted = take(DeletedObjectsKey);
  info.refreshed = take(RefreshedObjectsKey);
  return info;
}

ManagedObjectContext::ManagedObjectContext(QObject* parent) : QObject(parent) {}

// The parent is remembered but not made the QObject parent, so the unique_ptr from
// newReadOnlyChildContext() stays the sole owner. The const is cast away because reading for a
// child makes the parent register objects and fill faults. The bool is not read; it tells this
// overload apart.
ManagedObjectContext::ManagedObjectContext(const ManagedObjectContext* parent, bool)
    : QObject(nullptr),
      m_coordinator(parent->m_coordinator),
      m_parent(const_cast<ManagedObjectContext*>(parent)) {}

ManagedObjectContext::~ManagedObjectContext() {
  // The registered actions capture `this` and raw object pointers, so they must leave the undo
  // manager before the context and its objects are gone.
  if (m_undoManager) m_undoManager->removeAllActionsWithTarget(this);
}

void ManagedObjectContext::setPersistentStoreCoordinator(
    std::shared_ptr<PersistentStoreCoordinator> coordinator) {
  m_coordinator = std::move(coordinator);
}

const std::shared_ptr<PersistentStoreCoordinator>&
ManagedObjectContext::persistentStoreCoordinator() const {
  return m_coordinator;
}

const ManagedObjectModel* ManagedObjectContext::managedObjectModel() const {
  return m_coordinator ? m_coordinator->managedObjectModel().get() : nullptr;
}

const EntityDescription* ManagedObjectContext::entityForName(const QString& name) const {
  const ManagedObjectModel* model = managedObjectModel();
  return model ? model->entityNamed(name) : nullptr;
}

std::unique_ptr<ManagedObjectContext> ManagedObjectContext::newReadOnlyChildContext() const {
  // Children do not nest: asked for a child of its own, a child returns null, so callers have to
  // check the result.
  if (m_parent) return nullptr;
  return std::unique_ptr<ManagedObjectContext>(new ManagedObjectContext(this, true));
}

// Pending changes ---------------------------------------------------------------------------------

namespace {

// The IDs of related objects; an unsaved object deleted before its relationships were
// nullified is left out (the snapshot does not hold it).
bool keptInSnapshot(const ManagedObject* o) {
  // In the receiving context the temporary ID of such an object would find nothing, and
  // objectWithID() would log it. A deleted object with a permanent ID is kept. The null test
  // covers an empty to-one relationship.
  return o && !(o->isDeleted() && o->objectID().isTemporaryID());
}

QList<ObjectID> idsOf(const QList<ManagedObject*>& objects) {
  QList<ObjectID> ids;
  ids.reserve(objects.size());
  for (const ManagedObject* o : objects)
    if (keptInSnapshot(o)) ids.append(o->objectID());
  return ids;
}

QList<ObjectID> idsOf(const ManagedObject* object) {
  return keptInSnapshot(object) ? QList<ObjectID>{object->objectID()} : QList<ObjectID>();
}

QList<ObjectID> idsOf(const QVariant& value) {
  // A to-one value is told by its metatype; other values are read as a list, which is empty when
  // the value holds none. An emptied relationship thus gives no IDs, and layPendingChanges() turns
  // that back into a null object or an empty member list.
  if (value.metaType() == QMetaType::fromType<ManagedObject*>())
    return idsOf(value.value<ManagedObject*>());
  return idsOf(value.value<QList<ManagedObject*>>());
}

}  // namespace

std::shared_ptr<const PendingChanges> ManagedObjectContext::pendingChangesSnapshot() const {
  // Copies the unsaved state as IDs, property indexes and values, without object pointers, so that
  // another context can lay it over its own objects. Inserted objects are written with all they
  // hold, updated ones only with what differs from the saved state, deleted ones by ID alone.
  auto changes = std::make_shared<PendingChanges>();
  for (ManagedObject* o : m_inserted) {
    if (o->m_deleted) continue;
    PendingChanges::Object object;
    object.objectID = o->objectID();
    object.inserted = true;
    for (const PropertyDescription* p : o->entity()->properties()) {
      const ManagedObject::Slot& s = o->slot(p->index());
      if (p->isAttribute()) {
        // Nil attributes and empty relationships of a new object can be left out, since
        // layPendingChanges() starts new objects with empty slots.
        if (s.value.isValid()) object.attributes.append({p->index(), s.value});
      } else if (static_cast<const RelationshipDescription*>(p)->isToMany()) {
        if (s.memberCount() > 0) object.relationships.append({p->index(), idsOf(s.members())});
      } else if (QList<ObjectID> ids = idsOf(s.toOne); !ids.isEmpty()) {
        object.relationships.append({p->index(), std::move(ids)});
      }
    }
    changes->objects.append(std::move(object));
  }
  for (ManagedObject* o : m_updated) {
    // m_updated may still list objects that were deleted, or came back as inserted, after their
    // last edit. Those are not updates of an existing row.
    if (o->m_deleted || o->m_inserted) continue;
    const QVariantMap changed = o->changedValues();
    if (changed.isEmpty()) continue;
    PendingChanges::Object object;
    object.objectID = o->objectID();
    // Unlike for new objects, nil values and emptied relationships are kept here, because they
    // have to override what the store holds.
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
      const PropertyDescription* p = o->entity()->propertyNamed(it.key());
      if (!p) continue;
      if (p->isAttribute())
        object.attributes.append({p->index(), it.value()});
      else
        object.relationships.append({p->index(), idsOf(it.value())});
    }
    changes->objects.append(std::move(object));
  }
  for (ManagedObject* o : m_deleted)
    if (o->m_inStore) changes->deleted.append(o->objectID());
  return changes;
}

std::unique_ptr<ManagedObjectContext> ManagedObjectContext::newReadOnlyContext(
    std::shared_ptr<PersistentStoreCoordinator> coordinator, const PendingChanges& changes,
    const std::function<ObjectID(const ObjectID&)>& translate) {
  auto context = std::make_unique<ManagedObjectContext>();
  // Needed before the changes are laid: updated objects read their saved values through the
  // coordinator. The laid values go straight into the slots, without undo records or
  // notifications.
  context->m_coordinator = std::move(coordinator);
  context->m_readOnly = true;
  context->layPendingChanges(changes, translate);
  return context;
}

void ManagedObjectContext::layPendingChanges(
    const PendingChanges& changes, const std::function<ObjectID(const ObjectID&)>& translate) {
  // `translate` maps the IDs in the changes to those of this context's stores; without one they
  // are used as they are. Related and deleted IDs pass through it too, or one object could end up
  // registered under two IDs.
  auto map = [&translate](const ObjectID& id) { return translate ? translate(id) : id; };
  // The inserted objects first, so that relationships find them.
  for (const PendingChanges::Object& given : changes.objects) {
    if (!given.inserted) continue;
    const ObjectID id = map(given.objectID);
    // An ID that maps to null is dropped, and one already registered keeps its object, which the
    // second pass then finds under the same ID.
    if (id.isNull() || m_byID.contains(id)) continue;
    std::unique_ptr<ManagedObject> object = ManagedObjectFactory::create(id.entity(), this);
    object->m_objectID = id;
    // Taken while the slots are still empty, so that the values laid below differ from the saved
    // state and count as unsaved.
    object->keepSnapshot();
    // A new object has no row to read relationships from. Marked as loaded, they stay empty unless
    // the second pass fills them.
    for (const PropertyDescription* p : id.entity()->properties())
      object->slot(p->index()).loaded = true;
    object->m_inserted = true;
    object->m_awake = true;
    ManagedObject* raw = registerObject(std::move(object));
    m_inserted.append(raw);
  }
  for (const PendingChanges::Object& given : changes.objects) {
    const ObjectID id = map(given.objectID);
    ManagedObject* object = nullptr;
    if (given.inserted) {
      object = m_byID.value(id);
    } else if (!given.attributes.isEmpty()) {
      // The unchanged attributes are the saved ones.
      StoreError error;
      // The saved values have to be in place first, since the changed attributes are laid over
      // them below.
      object = existingObjectWithID(id, &error);
      if (!object)
        qWarning().noquote() << QStringLiteral("cannot read the saved values of %1: %2")
                                    .arg(id.URIRepresentation().toString(),
                                         error.localizedDescription());
    } else {
      // With only relationships changed the object may stay a fault: its attributes can wait for
      // their first access, and the changed relationships are marked as loaded below, so they are
      // not read from the store.
      object = objectWithID(id);
    }
    if (!object) continue;
    const QList<const PropertyDescription*>& properties = object->entity()->properties();
    // Guards the index before it is used on this entity's property list; a change whose index is
    // out of range is ignored.
    auto propertyAt = [&properties](int index) {
      return index >= 0 && index < properties.size() ? properties.at(index) : nullptr;
    };
    for (const auto& [index, value] : given.attributes)
      if (const PropertyDescription* p = propertyAt(index); p && p->isAttribute())
        object->slot(p->index()).value = value;
    for (const auto& [index, ids] : given.relationships) {
      const PropertyDescription* p = propertyAt(index);
      if (!p || !p->isRelationship()) continue;
      QList<ManagedObject*> related;
      // objectWithID() makes a fault for an object not met yet, so laying a relationship reads no
      // values of its members.
      for (const ObjectID& relatedID : ids)
        if (ManagedObject* o = objectWithID(map(relatedID))) related.append(o);
      ManagedObject::Slot& s = object->slot(p->index());
      if (static_cast<const RelationshipDescription*>(p)->isToMany())
        s.setMembers(related);
      else
        s.toOne = related.isEmpty() ? nullptr : related.first();
      s.loaded = true;
    }
    // Being listed here makes fetchIDs() test the object with its laid values instead of relying
    // on the store's match.
    if (!given.inserted) m_updated.append(object);
  }
  for (const ObjectID& given : changes.deleted) {
    ManagedObject* object = objectWithID(map(given));
    if (!object || object->m_deleted) continue;
    object->m_deleted = true;
    // Marked as processed so that no delete rules run here; what they did to other objects arrives
    // as changes of those objects.
    object->m_deletionProcessed = true;
    m_deleted.append(object);
  }
}

void ManagedObjectContext::setUndoManager(UndoManager* undoManager) {
  // Setting the same manager again must not go on, as the code below would drop this context's
  // undo history.
  if (m_undoManager == undoManager) return;
  if (m_undoManager) {
    disconnect(m_undoManager, nullptr, this, nullptr);
    m_undoManager->removeAllActionsWithTarget(this);
  }
  m_undoManager = undoManager;
  // The connection is direct so that the edits recorded so far are registered before the manager
  // continues after its checkpoint; a queued call would register them too late.
  if (m_undoManager)
    connect(m_undoManager, &UndoManager::checkpoint, this,
            &ManagedObjectContext::processPendingChanges, Qt::DirectConnection);
}

// Objects ---------------------------------------------------------------------------------------

ManagedObject* ManagedObjectContext::registerObject(std::unique_ptr<ManagedObject> object) {
  // m_objects owns the object, m_byID only finds it. Taking an ID out of m_byID, as save() does
  // for deleted rows, therefore leaves pointers to the object valid.
  ManagedObject* raw = object.get();
  m_objects.push_back(std::move(object));
  if (!raw->m_objectID.isNull()) m_byID.insert(raw->m_objectID, raw);
  return raw;
}

ManagedObject* ManagedObjectContext::insertNewObjectForEntityForName(const QString& entityName) {
  if (isReadOnly()) {
    qWarning() << "a read-only context cannot insert objects";
    return nullptr;
  }
  const EntityDescription* entity = entityForName(entityName);
  if (!entity || entity->isAbstract()) {
    qWarning().noquote()
        << QStringLiteral("cannot insert an object of entity \"%1\"").arg(entityName);
    return nullptr;
  }
  std::unique_ptr<ManagedObject> object = ManagedObjectFactory::create(entity, this);
  object->m_objectID = ObjectID::temporaryID(entity);
  // An inserted object has no saved values: its snapshot is nil throughout.
  object->keepSnapshot();
  // Defaults go straight into the slots after the empty snapshot was made: they count as unsaved
  // values, but are not recorded as edits of their own. Relationships are marked as loaded because
  // no store has anything to read for them.
  for (const PropertyDescription* p : entity->properties()) {
    ManagedObject::Slot& s = object->slot(p->index());
    s.loaded = true;
    if (p->isAttribute()) s.value = static_cast<const AttributeDescription*>(p)->defaultValue();
  }
  ManagedObject* raw = registerObject(std::move(object));
  insertObjectInternal(raw, true);
  return raw;
}

void ManagedObjectContext::insertObjectInternal(ManagedObject* object, bool awake) {
  // Serves a fresh insertion as well as an undo that brings back an unsaved object, so the flags
  // of an earlier deletion are cleared here and the ID is registered only if it is missing.
  object->m_inserted = true;
  object->m_deleted = false;
  object->m_deletionProcessed = false;
  m_inserted.append(object);
  if (!m_byID.contains(object->m_objectID)) m_byID.insert(object->m_objectID, object);
  m_pendingInfo.deleted.remove(object);
  m_pendingInfo.inserted.insert(object);
  ++m_changeCount;
  if (m_undoManager && m_undoManager->isUndoRegistrationEnabled())
    m_pendingChanges.push_back({Change::Kind::Inserted, object});
  scheduleProcessing();
  // Comes after the Inserted change was recorded, so that edits made by the hook are recorded
  // later and undone before the insertion itself. m_awake limits the hook to one call per object.
  if (awake && !object->m_awake) {
    object->m_awake = true;
    object->awakeFromInsert();
  }
}

void ManagedObjectContext::deleteObject(ManagedObject* object) {
  if (!object || object->m_context != this) return;
  if (isReadOnly()) {
    qWarning() << "a read-only context cannot delete objects";
    return;
  }
  if (object->m_deleted) return;
  const bool wasInserted = object->m_inserted;
  object->m_deleted = true;
  object->m_deletionProcessed = false;
  // An unsaved object just leaves m_inserted: no store has a row for it, so it does not enter
  // m_deleted either. Inserting an object and deleting it before a save thus leaves neither list
  // with an entry for it.
  if (wasInserted) {
    object->m_inserted = false;
    m_inserted.remove(object);
  } else if (object->m_inStore) {
    m_deleted.append(object);
  }
  // Only queued here. The delete rules run in the next processPendingChanges(), and until then
  // related objects still refer to the deleted one.
  m_unprocessedDeletes.append(object);
  ++m_changeCount;
  m_pendingInfo.inserted.remove(object);
  m_pendingInfo.updated.remove(object);
  m_pendingInfo.deleted.insert(object);
  if (m_undoManager && m_undoManager->isUndoRegistrationEnabled()) {
    Change change{Change::Kind::Deleted, object};
    change.wasInserted = wasInserted;
    m_pendingChanges.push_back(change);
  }
  scheduleProcessing();
}

void ManagedObjectContext::undeleteObject(ManagedObject* object) {
  if (!object->m_deleted) return;
  object->m_deleted = false;
  object->m_deletionProcessed = false;
  m_unprocessedDeletes.remove(object);
  m_deleted.remove(object);
  // save() clears m_inStore once a deletion has reached the store, so the flag tells whether the
  // row is still there.
  if (!object->m_inStore) {
    // Its deletion was saved already: the object comes back as a new row with its ID.
    object->m_inserted = true;
    m_inserted.append(object);
    m_byID.insert(object->m_objectID, object);
  } else if (!object->changedValues().isEmpty()) {
    // noteUpdated() passes over edits replayed while the object was still deleted, so it is
    // entered in m_updated now that its values turn out to differ from the saved ones.
    noteUpdated(object);
  }
  m_pendingInfo.deleted.remove(object);
  // Receivers see the return of the object as an insertion, even when its row never left the
  // store.
  m_pendingInfo.inserted.insert(object);
  ++m_changeCount;
  if (m_undoManager && m_undoManager->isUndoRegistrationEnabled())
    m_pendingChanges.push_back({Change::Kind::Undeleted, object});
  scheduleProcessing();
}

// Change tracking ---------------------------------------------------------------------------------

void ManagedObjectContext::noteUpdated(ManagedObject* object) {
  ++m_changeCount;
  // A deleted object does not enter m_updated, whatever is edited on it; undeleteObject() makes up
  // for that when the object returns.
  if (object->m_deleted) return;
  if (object->m_inserted) {
    // An inserted object changed after its insertion was announced counts as updated.
    if (!m_pendingInfo.inserted.contains(object)) m_pendingInfo.updated.insert(object);
    return;
  }
  m_updated.append(object);
  m_pendingInfo.updated.insert(object);
}

void ManagedObjectContext::noteAttributeChange(ManagedObject* object, int index,
                                               const QVariant& oldValue, const QVariant&) {
  object->markChanged(index);
  noteUpdated(object);
  if (m_undoManager && m_undoManager->isUndoRegistrationEnabled()) {
    // Only the old value is recorded, as that is all replay() puts back; the new value in the
    // unnamed parameter is not needed.
    Change change{Change::Kind::Attribute, object, index};
    change.oldValue = oldValue;
    m_pendingChanges.push_back(std::move(change));
  }
  scheduleProcessing();
}

void ManagedObjectContext::noteToOneChange(ManagedObject* object, int index,
                                           ManagedObject* oldValue, ManagedObject* newValue) {
  object->markChanged(index);
  noteUpdated(object);
  if (m_undoManager && m_undoManager->isUndoRegistrationEnabled()) {
    Change change{Change::Kind::ToOne, object, index};
    change.oldObject = oldValue;
    change.newObject = newValue;
    m_pendingChanges.push_back(std::move(change));
  }
  scheduleProcessing();
}

void ManagedObjectContext::noteMemberChange(ManagedObject* object, int index, ManagedObject* member,
                                            qsizetype position, bool added) {
  object->markChanged(index);
  noteUpdated(object);
  if (m_undoManager && m_undoManager->isUndoRegistrationEnabled()) {
    Change change{added ? Change::Kind::MemberAdded : Change::Kind::MemberRemoved, object, index};
    change.newObject = member;
    change.position = position;
    m_pendingChanges.push_back(std::move(change));
  }
  scheduleProcessing();
}

void ManagedObjectContext::scheduleProcessing() {
  // The flag joins the edits of one event loop turn: three setters called in a row queue a single
  // call, which announces all three together.
  if (m_processingScheduled || isReadOnly()) return;
  m_processingScheduled = true;
  QMetaObject::invokeMethod(
      this,
      [this]() {
        // A direct call, from save() or from the undo manager's checkpoint, may have done the work
        // already and cleared the flag; the queued call then has nothing to do.
        if (m_processingScheduled) processPendingChanges();
      },
      Qt::QueuedConnection);
}

// Processing ------------------------------------------------------------------------------------

void ManagedObjectContext::processDeletion(ManagedObject* object, QList<ManagedObject*>* cascade) {
  object->m_deletionProcessed = true;
  // Runs before the relationships are read below, so the rules act on what the hook leaves behind.
  object->prepareForDeletion();
  for (const RelationshipDescription* r : object->entity()->relationships()) {
    QList<ManagedObject*> related;
    if (r->isToMany())
      related = object->relatedObjects(r->name());
    else if (ManagedObject* o = object->relatedObject(r->name()))
      related.append(o);
    for (ManagedObject* other : related) {
      switch (r->deleteRule()) {
        case DeleteRule::Cascade:
          // Ends cycles: when A cascades to B and B back to A, A is already deleted by the time
          // the rules of B run.
          if (!other->m_deleted) {
            // This only queues the object. Its own rules run in a later round of the loop in
            // processPendingChanges(), so a deep cascade does not recurse.
            deleteObject(other);
            cascade->append(other);
          }
          other->inverseRemove(r->inverseRelationship(), object);
          break;
        case DeleteRule::Nullify:
          other->inverseRemove(r->inverseRelationship(), object);
          break;
        // Deny has no effect at this point; save() checks it and refuses while a related object
        // that is not deleted remains.
        case DeleteRule::Deny:
        case DeleteRule::NoAction:
          break;
      }
    }
  }
}

void ManagedObjectContext::processPendingChanges() {
  // Hooks called during the turn, such as prepareForDeletion(), may lead back here. The inner call
  // returns at once, and the deletions they queue are picked up by the loop below.
  if (m_processing || isReadOnly()) return;
  m_processing = true;
  m_processingScheduled = false;
  // Repeats until the queue is empty, because cascades add to it. It runs before the undo
  // registration so that the edits of the delete rules join the deletion that caused them:
  // deleting an object with three cascaded parts is undone in one step.
  while (!m_unprocessedDeletes.isEmpty()) {
    ManagedObject* object = m_unprocessedDeletes.takeFirst();
    if (!object->m_deleted || object->m_deletionProcessed) continue;
    QList<ManagedObject*> cascade;
    processDeletion(object, &cascade);
  }
  if (!m_pendingChanges.empty()) {
    std::vector<Change> changes;
    changes.swap(m_pendingChanges);
    // The next turn is likely as long as this one (the batches of an import): made room for at
    // once, its changes are not moved again and again while the list grows.
    m_pendingChanges.reserve(changes.size());
    registerUndoForChanges(std::move(changes));
  }
  ObjectsDidChangeInfo info;
  // Takes the record out before it is announced, so that edits made by receivers go into a fresh
  // one and get a turn of their own.
  std::swap(info, m_pendingInfo);
  // An insertion or deletion outweighs an update in the same turn, so receivers do not find the
  // object in both sets.
  for (ManagedObject* o : info.inserted) info.updated.remove(o);
  for (ManagedObject* o : info.deleted) info.updated.remove(o);
  // Cleared a second time because edits made by the delete rules set it again through
  // scheduleProcessing(). They are already part of this turn, so the call they queued may pass
  // without effect.
  m_processingScheduled = false;
  m_processing = false;
  if (!info.isEmpty()) {
    emit objectsDidChange(info);
    if (onMainThread())
      NotificationCenter::defaultCenter().post(ObjectsDidChangeNotification, this,
                                               userInfoFor(info));
  }
}

void ManagedObjectContext::registerUndoForChanges(std::vector<Change> changes) {
  if (!m_undoManager || !m_undoManager->isUndoRegistrationEnabled()) return;
  // A turn much shorter than the one before keeps no room it did not use on the undo stack.
  if (changes.capacity() > 2 * changes.size()) changes.shrink_to_fit();
  // Held through a shared pointer, so that copying the undo action does not copy the list of
  // changes.
  auto shared = std::make_shared<const std::vector<Change>>(std::move(changes));
  m_undoManager->registerUndo(this, [this, shared]() { replay(*shared); });
}

void ManagedObjectContext::replay(const std::vector<Change>& changes) {
  ++m_replaying;
  // Collects the event bits per object, so that each hook runs once and only after the whole step
  // is reversed. An object whose insertion and attribute edit are both undone gets 2 | 8 = 10.
  QHash<ManagedObject*, int> events;
  // Goes backwards, so each edit is reversed in the state it left behind. For an insertion
  // followed by a title change, the old title returns first and the object is deleted after that.
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    const Change& c = *it;
    ManagedObject* o = c.object;
    switch (c.kind) {
      case Change::Kind::Attribute:
        o->writeAttribute(c.index, c.oldValue, true);
        events[o] |= ManagedObject::SnapshotEventUndoUpdate;
        break;
      case Change::Kind::ToOne:
        // The last argument turns inverse upkeep off, here and for the members below: the other
        // side of the relationship has a recorded change of its own, and keeping it in step as
        // well would edit it twice.
        o->writeToOne(c.index, c.oldObject, true, false);
        events[o] |= ManagedObject::SnapshotEventUndoUpdate;
        break;
      case Change::Kind::MemberAdded:
        o->removeMember(c.index, c.newObject, true, false);
        events[o] |= ManagedObject::SnapshotEventUndoUpdate;
        break;
      case Change::Kind::MemberRemoved:
        o->addMember(c.index, c.newObject, c.position, true, false);
        events[o] |= ManagedObject::SnapshotEventUndoUpdate;
        break;
      case Change::Kind::Inserted:
        // deleteObject() and the calls that bring objects back record changes again, so a replay
        // leaves its own entries for the next processing to register.
        deleteObject(o);
        events[o] |= ManagedObject::SnapshotEventUndoInsertion;
        break;
      case Change::Kind::Deleted:
        // An object that was unsaved when deleted becomes a new one again, without a second
        // awakeFromInsert(). Otherwise undeleteObject() decides by m_inStore whether a row is
        // still there.
        if (c.wasInserted)
          insertObjectInternal(o, false);
        else
          undeleteObject(o);
        events[o] |= ManagedObject::SnapshotEventUndoDeletion;
        break;
      case Change::Kind::Undeleted:
        deleteObject(o);
        events[o] |= ManagedObject::SnapshotEventUndoInsertion;
        break;
    }
  }
  for (auto it = events.cbegin(); it != events.cend(); ++it)
    it.key()->awakeFromSnapshotEvents(it.value());
  --m_replaying;
}

// State -----------------------------------------------------------------------------------------

QSet<ManagedObject*> ManagedObjectContext::insertedObjects() const { return m_inserted.asSet(); }

QSet<ManagedObject*> ManagedObjectContext::updatedObjects() const {
  // Filters m_updated, which keeps objects that were deleted or re-inserted after an edit. Objects
  // whose values went back to the saved ones are still included here, unlike in hasChanges().
  QSet<ManagedObject*> result;
  for (ManagedObject* o : m_updated)
    if (!o->m_deleted && !o->m_inserted) result.insert(o);
  return result;
}

QSet<ManagedObject*> ManagedObjectContext::deletedObjects() const { return m_deleted.asSet(); }

QSet<ManagedObject*> ManagedObjectContext::registeredObjects() const {
  // Built from m_byID, so objects whose deletion was saved are missing although the context still
  // owns them.
  QSet<ManagedObject*> result;
  for (ManagedObject* o : m_byID) result.insert(o);
  return result;
}

bool ManagedObjectContext::hasChanges() const {
  if (!m_inserted.isEmpty() || !m_deleted.isEmpty()) return true;
  // m_updated lists candidates only, and the values decide: a title changed from "A" to "B" and
  // back to "A" is no change.
  for (ManagedObject* o : m_updated)
    if (!o->m_deleted && !o->m_inserted && !o->changedValues().isEmpty()) return true;
  return false;
}

// Reading -----------------------------------------------------------------------------------------

namespace {
// Runs `work` on the thread of `target` and waits for its result, so lambdas may capture the
// caller's locals by reference. That thread has to run its event loop, and must not be waiting for
// the caller, or the call does not return.
template <typename F>
auto onThreadOf(QObject* target, F work) -> decltype(work()) {
  // A direct call is required here: a blocking queued call to the current thread would deadlock.
  if (QThread::currentThread() == target->thread()) return work();
  decltype(work()) result{};
  QMetaObject::invokeMethod(
      target, [&]() { result = work(); }, Qt::BlockingQueuedConnection);
  return result;
}
}  // namespace

bool ManagedObjectContext::loadValues(ManagedObject* object, StoreError* error) {
  std::optional<IncrementalStoreNode> node;
  // A child reads the parent's present values, unsaved ones included. Only IDs and values cross
  // between the threads; each context keeps to its own objects.
  if (m_parent) {
    const ObjectID id = object->objectID();
    ManagedObjectContext* parent = m_parent;
    node =
        onThreadOf(parent, [parent, id, error]() { return parent->valuesNodeForChild(id, error); });
  } else if (m_coordinator) {
    // A temporary ID has no row in a store, so the coordinator is not asked.
    if (object->objectID().isTemporaryID()) return false;
    node = m_coordinator->newValuesForObjectWithID(object->objectID(), this, error);
  }
  if (!node) {
    // Fills in a general message only when the caller wants an error and the read left none, so a
    // more exact one is kept.
    if (error && error->isNull())
      StoreError::report(error, StoreError::withDescription(
                                    QStringLiteral("no values for %1")
                                        .arg(object->objectID().URIRepresentation().toString())));
    return false;
  }
  object->setValues(*node);
  return true;
}

std::optional<QList<ObjectID>> ManagedObjectContext::loadRelationship(
    ManagedObject* object, const RelationshipDescription* relationship, StoreError* error) {
  if (m_parent) {
    const ObjectID id = object->objectID();
    ManagedObjectContext* parent = m_parent;
    return onThreadOf(parent, [parent, relationship, id, error]() {
      return parent->relationshipForChild(relationship, id, error);
    });
  }
  if (!m_coordinator) return std::nullopt;
  return m_coordinator->newValueForRelationship(relationship, object->objectID(), this, error);
}

std::optional<IncrementalStoreNode> ManagedObjectContext::valuesNodeForChild(
    const ObjectID& objectID, StoreError* error) {
  // Runs on the parent's thread. Filling the fault first lets the loop below read the slots
  // directly; nil attributes are left out of the node.
  ManagedObject* object = existingObjectWithID(objectID, error);
  if (!object) return std::nullopt;
  IncrementalStoreNode node;
  node.objectID = objectID;
  for (const AttributeDescription* a : object->entity()->attributes()) {
    const QVariant v = object->slot(a->index()).value;
    if (v.isValid()) node.values.insert(a->name(), v);
  }
  return node;
}

std::optional<QList<ObjectID>> ManagedObjectContext::relationshipForChild(
    const RelationshipDescription* relationship, const ObjectID& objectID, StoreError* error) {
  ManagedObject* object = existingObjectWithID(objectID, error);
  if (!object) return std::nullopt;
  QList<ObjectID> ids;
  if (relationship->isToMany()) {
    // The IDs may be temporary ones of unsaved objects in the parent. objectWithID() of the child
    // accepts those, as it can ask the parent for their values.
    for (ManagedObject* o : object->relatedObjects(relationship->name())) ids.append(o->objectID());
  } else if (ManagedObject* o = object->relatedObject(relationship->name())) {
    ids.append(o->objectID());
  }
  return ids;
}

ManagedObject* ManagedObjectContext::objectRegisteredForID(const ObjectID& objectID) const {
  return m_byID.value(objectID);
}

ManagedObject* ManagedObjectContext::objectWithID(const ObjectID& objectID) {
  if (objectID.isNull()) return nullptr;
  if (ManagedObject* o = m_byID.value(objectID)) return o;
  // A temporary ID is known only to the context that made the object, so without a parent to ask
  // there is nowhere to read it from.
  if (objectID.isTemporaryID() && !m_parent) {
    qWarning().noquote() << QStringLiteral("no object for the temporary ID %1")
                                .arg(objectID.URIRepresentation().toString());
    return nullptr;
  }
  std::unique_ptr<ManagedObject> object = ManagedObjectFactory::create(objectID.entity(), this);
  object->m_objectID = objectID;
  // Made as a fault without touching the store: an ID whose row no longer exists still gives an
  // object here. existingObjectWithID() is the call that checks by reading.
  object->m_fault = true;
  object->m_inStore = !objectID.isTemporaryID();
  return registerObject(std::move(object));
}

ManagedObject* ManagedObjectContext::existingObjectWithID(const ObjectID& objectID,
                                                          StoreError* error) {
  if (objectID.isNull()) {
    StoreError::report(error, StoreError::withDescription(QStringLiteral("no object ID")));
    return nullptr;
  }
  ManagedObject* object = m_byID.value(objectID);
  // An object already read is returned as it is, without asking the store again and with its
  // unsaved values.
  if (object && !object->m_fault) return object;
  if (!object && objectID.isTemporaryID() && !m_parent) {
    StoreError::report(
        error, StoreError::withDescription(QStringLiteral("no object for the temporary ID %1")
                                               .arg(objectID.URIRepresentation().toString())));
    return nullptr;
  }
  if (!object) object = objectWithID(objectID);
  if (!object) return nullptr;
  // Lowered while the values are read in and raised again on failure, so that a later access tries
  // the read once more. awakeFromFetch() sees the object as a filled one.
  object->m_fault = false;
  if (!loadValues(object, error)) {
    object->m_fault = true;
    return nullptr;
  }
  object->awakeFromFetch();
  return object;
}

// Fetching ----------------------------------------------------------------------------------------

const EntityDescription* ManagedObjectContext::requestEntity(const FetchRequest& request,
                                                             StoreError* error) const {
  // An entity set on the request wins over its entity name.
  const EntityDescription* entity = request.entity();
  if (!entity) entity = entityForName(request.entityName());
  if (!entity) {
    StoreError::report(
        error,
        StoreError::withDescription(
            QStringLiteral("unknown entity \"%1\" in a fetch request").arg(request.entityName())));
    return nullptr;
  }
  if (request.predicate() && !request.predicate()->validateForEntity(entity, error)) return nullptr;
  // Walks each sort key from the entity: the steps before the last must be to-one relationships,
  // the last an attribute or a to-one. In "account.title", `account` moves on to its destination
  // entity and `title` is looked up there. A to-many step is refused, as it gives no single value
  // to sort by.
  for (const SortDescriptor& sort : request.sortDescriptors()) {
    const EntityDescription* current = entity;
    const QStringList parts = sort.keyPathComponents();
    for (qsizetype i = 0; i < parts.size(); ++i) {
      const PropertyDescription* p = current->propertyNamed(parts[i]);
      const bool last = i + 1 == parts.size();
      const bool ok =
          p &&
          (last ? (p->isAttribute() || !static_cast<const RelationshipDescription*>(p)->isToMany())
                : (p->isRelationship() &&
                   !static_cast<const RelationshipDescription*>(p)->isToMany()));
      if (!ok) {
        StoreError::report(error, StoreError::withDescription(
                                      QStringLiteral("unknown sort key \"%1\" for entity %2")
                                          .arg(sort.key(), entity->name())));
        return nullptr;
      }
      if (!last) current = static_cast<const RelationshipDescription*>(p)->destinationEntity();
    }
  }
  return entity;
}

bool ManagedObjectContext::hasPendingChangesFor(const EntityDescription* entity,
                                                bool includeSubentities) const {
  // A deletion matters as much as an insertion: the store still reports the row, and only the
  // merge in fetchIDs() drops it.
  return m_inserted.hasObjectsOf(entity, includeSubentities) ||
         m_updated.hasObjectsOf(entity, includeSubentities) ||
         m_deleted.hasObjectsOf(entity, includeSubentities) ||
         m_unprocessedDeletes.hasObjectsOf(entity, includeSubentities);
}

std::optional<QList<ObjectID>> ManagedObjectContext::storeFetchIDs(const FetchRequest& request,
                                                                   StoreError* error) {
  QList<ObjectID> ids;
  // Without a coordinator the answer is an empty list, not a failure; nullopt means that a store
  // reported one.
  if (!m_coordinator) return ids;
  for (IncrementalStore* store : m_coordinator->persistentStores()) {
    StoreRequestResult result;
    if (!m_coordinator->executeRequest(store, request, this, &result, error)) return std::nullopt;
    ids.append(result.objectIDs);
  }
  return ids;
}

qint64 ManagedObjectContext::storeCount(const FetchRequest& request, StoreError* error) {
  qint64 count = 0;
  if (!m_coordinator) return 0;
  for (IncrementalStore* store : m_coordinator->persistentStores()) {
    StoreRequestResult result;
    // -1 marks a failure, as 0 is a valid count. One failing store fails the whole count.
    if (!m_coordinator->executeRequest(store, request, this, &result, error)) return -1;
    count += result.count;
  }
  return count;
}

namespace {

QVariant sortValue(const ManagedObject* object, const QStringList& path, bool* missingJoin) {
  const ManagedObject* current = object;
  // Follows all steps but the last, which is read as the value. `missingJoin` is set but not
  // cleared here, so one flag can gather the result of several sort keys.
  for (qsizetype i = 0; i + 1 < path.size(); ++i) {
    current = current->relatedObject(path[i]);
    if (!current) {
      *missingJoin = true;
      return {};
    }
  }
  return current->primitiveValueForKey(path.last());
}

}  // namespace

std::optional<QList<ObjectID>> ManagedObjectContext::fetchIDs(const FetchRequest& request,
                                                              const EntityDescription* entity,
                                                              StoreError* error) {
  FetchRequest storeRequest = request;
  storeRequest.setEntity(entity);
  storeRequest.setResultType(FetchRequest::ResultType::ObjectIDs);
  const bool merge = request.includesPendingChanges() &&
                     hasPendingChangesFor(entity, request.includesSubentities());
  // With no unsaved changes of this entity the store does all the work, including sort order,
  // offset and limit.
  if (!merge) return storeFetchIDs(storeRequest, error);

  // Offset and limit have to wait until the merge is done, because unsaved changes can add or
  // remove objects ahead of the window.
  storeRequest.setFetchLimit(0);
  storeRequest.setFetchOffset(0);
  const std::optional<QList<ObjectID>> stored = storeFetchIDs(storeRequest, error);
  if (!stored) return std::nullopt;

  const PredicatePtr& predicate = request.predicate();
  // The request's entity has been checked against the predicate: its key paths hold for the
  // entity's objects and those of its subentities alike.
  const PredicateMatcher matcher(predicate);
  auto matches = [&matcher](const ManagedObject* o) { return matcher.matches(o); };

  QList<ManagedObject*> results;
  QSet<ManagedObject*> inResults;
  for (const ObjectID& id : *stored) {
    ManagedObject* o = objectWithID(id);
    if (!o || o->m_deleted || inResults.contains(o)) continue;
    // The store matched the saved values. An object with unsaved edits must match with its present
    // ones, or it drops out.
    if (m_updated.contains(o) && !matches(o)) continue;
    results.append(o);
    inResults.insert(o);
  }
  const bool subentities = request.includesSubentities();
  // The opposite case: objects whose saved values did not match but whose edited ones do.
  // `inResults` keeps those found by the store from being added twice.
  for (ManagedObject* o : m_updated.objectsOf(entity, subentities)) {
    if (o->m_deleted || o->m_inserted || inResults.contains(o)) continue;
    if (matches(o)) {
      results.append(o);
      inResults.insert(o);
    }
  }
  // New objects are unknown to the store and are tested in memory. Without sort descriptors they
  // come last, after the store's results and the updated objects.
  for (ManagedObject* o : m_inserted.objectsOf(entity, subentities)) {
    if (o->m_deleted || inResults.contains(o)) continue;
    if (matches(o)) {
      results.append(o);
      inResults.insert(o);
    }
  }

  const QList<SortDescriptor>& sorts = request.sortDescriptors();
  if (!sorts.isEmpty()) {
    struct Keyed {
      ManagedObject* object;
      QVariantList keys;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(results.size()));
    // With an OR in the predicate the object stays in the result, and its missing sort value takes
    // part as nil.
    const bool innerJoin = !(predicate && predicate->containsOr());
    for (ManagedObject* o : results) {
      Keyed k{o, {}};
      bool missing = false;
      for (const SortDescriptor& sort : sorts)
        k.keys.append(sortValue(o, sort.keyPathComponents(), &missing));
      // A sort through a nil relationship drops the object, as the store's join does.
      if (missing && innerJoin) continue;
      keyed.push_back(std::move(k));
    }
    // The first key that differs decides, turned round for a descending sort. Objects equal in all
    // keys keep the order in which they were collected.
    std::stable_sort(keyed.begin(), keyed.end(), [&sorts](const Keyed& a, const Keyed& b) {
      for (qsizetype i = 0; i < sorts.size(); ++i) {
        const int c = SortDescriptor::compareValues(a.keys[i], b.keys[i]);
        if (c != 0) return sorts[i].ascending() ? c < 0 : c > 0;
      }
      return false;
    });
    results.clear();
    for (const Keyed& k : keyed) results.append(k.object);
  }

  QList<ObjectID> ids;
  const qint64 offset = request.fetchOffset();
  const qint64 limit = request.fetchLimit();
  // Cuts the window from the merged list: offset 1 and limit 2 over [A, B, C, D] give B and C. A
  // limit of 0 means no limit, and an offset past the end gives an empty list.
  for (qsizetype i = qsizetype(offset); i < results.size(); ++i) {
    if (limit > 0 && ids.size() >= limit) break;
    ids.append(results[i]->objectID());
  }
  return ids;
}

std::optional<QList<ObjectID>> ManagedObjectContext::executeFetchRequestForObjectIDs(
    const FetchRequest& request, StoreError* error) {
  if (m_parent) {
    ManagedObjectContext* parent = m_parent;
    // The request may be captured by reference because onThreadOf() waits until the parent has
    // finished with it.
    return onThreadOf(parent, [parent, &request, error]() {
      return parent->executeFetchRequestForObjectIDs(request, error);
    });
  }
  const EntityDescription* entity = requestEntity(request, error);
  if (!entity) return std::nullopt;
  return fetchIDs(request, entity, error);
}

std::optional<QList<ManagedObject*>> ManagedObjectContext::executeFetchRequest(
    const FetchRequest& request, StoreError* error) {
  // Only IDs come back, from the parent too; the objects are then found or made in this context,
  // so a child does not hand out objects of its parent.
  const std::optional<QList<ObjectID>> ids = executeFetchRequestForObjectIDs(request, error);
  if (!ids) return std::nullopt;
  QList<ManagedObject*> objects;
  objects.reserve(ids->size());
  // Grown once for a long list rather than step by step while its objects are made.
  if (ids->size() > m_byID.capacity() - m_byID.size()) m_byID.reserve(m_byID.size() + ids->size());
  for (const ObjectID& id : *ids)
    if (ManagedObject* o = objectWithID(id)) objects.append(o);
  return objects;
}

qint64 ManagedObjectContext::countForFetchRequest(const FetchRequest& request, StoreError* error) {
  if (m_parent) {
    ManagedObjectContext* parent = m_parent;
    return onThreadOf(parent, [parent, &request, error]() {
      return parent->countForFetchRequest(request, error);
    });
  }
  const EntityDescription* entity = requestEntity(request, error);
  if (!entity) return -1;
  if (request.includesPendingChanges() &&
      hasPendingChangesFor(entity, request.includesSubentities())) {
    // The store alone cannot count unsaved changes, so the merged list is counted, after offset
    // and limit were applied to it.
    const std::optional<QList<ObjectID>> ids = fetchIDs(request, entity, error);
    return ids ? ids->size() : -1;
  }
  FetchRequest storeRequest = request;
  storeRequest.setEntity(entity);
  storeRequest.setResultType(FetchRequest::ResultType::Count);
  return storeCount(storeRequest, error);
}

// Saving ------------------------------------------------------------------------------------------

IncrementalStore* ManagedObjectContext::storeForObject(const ManagedObject* object) const {
  // An ID that names a store settles the choice; new objects without one go to the coordinator's
  // first store.
  if (IncrementalStore* store = object->objectID().persistentStore()) return store;
  if (!m_coordinator) return nullptr;
  const QList<IncrementalStore*> stores = m_coordinator->persistentStores();
  return stores.isEmpty() ? nullptr : stores.first();
}

void ManagedObjectContext::assignObjectID(ManagedObject* object, const ObjectID& newID) {
  if (object->m_objectID == newID) return;
  ++m_changeCount;
  // The old key goes before the ID changes, so the object is found under its new ID only and the
  // temporary one no longer leads to it.
  m_byID.remove(object->m_objectID);
  object->m_objectID = newID;
  m_byID.insert(newID, object);
}

bool ManagedObjectContext::obtainPermanentIDsForObjects(const QList<ManagedObject*>& objects,
                                                        StoreError* error) {
  if (!m_coordinator) {
    StoreError::report(error,
                       StoreError::withDescription(QStringLiteral("context has no coordinator")));
    return false;
  }
  QHash<IncrementalStore*, QList<ManagedObject*>> byStore;
  // Keeps the stores in the order in which they were first met, since iterating over the hash
  // would give an arbitrary one.
  QList<IncrementalStore*> order;
  for (ManagedObject* o : objects) {
    // Objects that already have a permanent ID are passed over, so the call can be repeated for
    // the same list.
    if (!o || !o->objectID().isTemporaryID()) continue;
    IncrementalStore* store = storeForObject(o);
    if (!store) {
      StoreError::report(error,
                         StoreError::withDescription(QStringLiteral("no store for new objects")));
      return false;
    }
    if (!byStore.contains(store)) order.append(store);
    byStore[store].append(o);
  }
  for (IncrementalStore* store : order) {
    const QList<ManagedObject*>& list = byStore[store];
    const std::optional<QList<ObjectID>> ids =
        m_coordinator->obtainPermanentIDsForObjects(store, list, error);
    if (!ids || ids->size() != list.size()) {
      if (ids)
        StoreError::report(error, StoreError::withDescription(
                                      QStringLiteral("store returned a wrong number of IDs")));
      return false;
    }
    // IDs are matched to objects by position, which is why their number was checked above.
    for (qsizetype i = 0; i < list.size(); ++i) assignObjectID(list[i], (*ids)[i]);
  }
  return true;
}

bool ManagedObjectContext::save(StoreError* error) {
  if (isReadOnly()) {
    StoreError::report(
        error, StoreError::withDescription(QStringLiteral("a read-only context cannot save")));
    return false;
  }
  // Runs the outstanding delete rules first, so that cascaded deletions and cleared relationships
  // are in the lists built below.
  processPendingChanges();
  QList<ManagedObject*> inserted;
  for (ManagedObject* o : m_inserted)
    if (!o->m_deleted) inserted.append(o);
  QList<ManagedObject*> updated;
  for (ManagedObject* o : m_updated)
    if (!o->m_deleted && !o->m_inserted && !o->changedValues().isEmpty()) updated.append(o);
  QList<ManagedObject*> deleted;
  for (ManagedObject* o : m_deleted)
    if (o->m_inStore) deleted.append(o);
  const QList<IncrementalStore*> metadataStores =
      m_coordinator ? m_coordinator->storesWithUnsavedMetadata() : QList<IncrementalStore*>();
  if (inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty()) {
    // What is left here are objects without a net change, such as a value that was changed and set
    // back.
    m_updated.clear();
    // Changed metadata still reaches the storage.
    for (IncrementalStore* store : metadataStores) {
      if (store->isReadOnly()) continue;
      SaveChangesRequest request({}, {}, {});
      if (!m_coordinator->executeRequest(store, request, this, nullptr, error)) {
        if (error && error->isNull())
          StoreError::report(
              error, StoreError::withDescription(QStringLiteral("the store refused the save")));
        return false;
      }
    }
    return true;
  }
  if (!m_coordinator || m_coordinator->persistentStores().isEmpty()) {
    StoreError::report(
        error, StoreError::withDescription(QStringLiteral("context has no store to save to")));
    return false;
  }
  // Deny rules: a deleted object may not keep related objects through such a relationship.
  for (ManagedObject* o : deleted) {
    for (const RelationshipDescription* r : o->entity()->relationships()) {
      if (r->deleteRule() != DeleteRule::Deny) continue;
      bool related = false;
      if (r->isToMany()) {
        // A related object that is deleted as well does not block the save.
        for (ManagedObject* m : o->relatedObjects(r->name()))
          if (!m->m_deleted) related = true;
      } else if (ManagedObject* m = o->relatedObject(r->name())) {
        related = !m->m_deleted;
      }
      if (related) {
        StoreError::report(error, StoreError::withDescription(
                                      QStringLiteral("%1 cannot be deleted while %2 holds objects")
                                          .arg(o->entity()->name(), r->name())));
        return false;
      }
    }
  }
  QList<ManagedObject*> all = inserted + updated + deleted;
  for (ManagedObject* o : all) {
    // Checked before the willSave() hooks run and before any store is written, so one read-only
    // store stops the save while nothing has been written.
    IncrementalStore* store = storeForObject(o);
    if (store && store->isReadOnly()) {
      StoreError::report(
          error, StoreError::withDescription(
                     QStringLiteral("the store at %1 is read-only").arg(store->url().toString())));
      return false;
    }
  }
  for (ManagedObject* o : all) o->willSave();
  // willSave may change objects: take those changes into this save.
  processPendingChanges();
  // New objects need their permanent IDs before a store writes them, because other objects in the
  // same save may refer to them.
  if (!obtainPermanentIDsForObjects(inserted, error)) return false;

  QList<IncrementalStore*> stores;
  QHash<IncrementalStore*, std::array<QList<ManagedObject*>, 3>> parts;
  // Sorts the objects by store: `which` is 0 for inserted, 1 for updated and 2 for deleted, the
  // order in which SaveChangesRequest takes them below.
  auto add = [&](ManagedObject* o, int which) {
    IncrementalStore* store = storeForObject(o);
    if (!parts.contains(store)) stores.append(store);
    parts[store][size_t(which)].append(o);
  };
  for (ManagedObject* o : inserted) add(o, 0);
  for (ManagedObject* o : updated) add(o, 1);
  for (ManagedObject* o : deleted) add(o, 2);
  for (IncrementalStore* store : metadataStores) {
    if (!store->isReadOnly() && !parts.contains(store)) {
      stores.append(store);
      // The bare access creates three empty lists, so a store with nothing but changed metadata
      // still gets a request.
      parts[store];
    }
  }
  for (IncrementalStore* store : stores) {
    const auto& p = parts[store];
    SaveChangesRequest request(p[0], p[1], p[2]);
    if (!m_coordinator->executeRequest(store, request, this, nullptr, error)) {
      if (error && error->isNull())
        StoreError::report(
            error, StoreError::withDescription(QStringLiteral("the store refused the save")));
      return false;
    }
  }

  ObjectsDidChangeInfo info;
  // Reached only after all stores accepted their requests; until then the objects keep their
  // unsaved state.
  for (ManagedObject* o : inserted) {
    o->m_inserted = false;
    o->m_inStore = true;
    o->resetSnapshot();
    info.inserted.insert(o);
  }
  for (ManagedObject* o : updated) {
    o->resetSnapshot();
    info.updated.insert(o);
  }
  for (ManagedObject* o : m_updated)
    if (!o->m_deleted) o->resetSnapshot();
  for (ManagedObject* o : deleted) {
    // Undoing the deletion later relies on this flag: undeleteObject() then brings the object back
    // as a new row.
    o->m_inStore = false;
    m_byID.remove(o->m_objectID);
    info.deleted.insert(o);
  }
  // Cleared before the didSave() hooks and the signal, so that edits made there are tracked as
  // unsaved changes for the next save.
  m_inserted.clear();
  m_updated.clear();
  m_deleted.clear();
  ++m_changeCount;
  for (ManagedObject* o : all) o->didSave();
  emit didSave(info);
  if (onMainThread())
    NotificationCenter::defaultCenter().post(DidSaveNotification, this, userInfoFor(info));
  return true;
}

void ManagedObjectContext::refreshObject(ManagedObject* object, bool mergeChanges) {
  // Only objects with a row can be refreshed; an unsaved one would lose values that exist nowhere
  // else.
  if (!object || object->m_context != this || object->m_inserted || !object->m_inStore) return;
  const QVariantMap changes = object->changedValues();
  // With nothing to keep, or nothing that should be kept, the object simply becomes a fault and is
  // read again on its next access. Unsaved changes are lost when `mergeChanges` is false.
  if (!mergeChanges || changes.isEmpty()) {
    if (object->m_fault) return;
    m_updated.remove(object);
    object->turnIntoFault();
    ++m_changeCount;
    m_pendingInfo.refreshed.insert(object);
    scheduleProcessing();
    return;
  }
  StoreError error;
  std::optional<IncrementalStoreNode> node;
  if (m_coordinator)
    node = m_coordinator->newValuesForObjectWithID(object->objectID(), this, &error);
  if (!node) {
    qWarning().noquote() << QStringLiteral("cannot refresh %1: %2")
                                .arg(object->objectID().URIRepresentation().toString(),
                                     error.localizedDescription());
    return;
  }
  // The snapshot takes the stored values while the unchanged properties are replaced.
  object->keepSnapshot();
  for (const AttributeDescription* a : object->entity()->attributes()) {
    bool ok = true;
    const QVariant stored = a->coerce(node->valueNamed(a->name()), &ok);
    // The saved value is replaced even for an attribute with an unsaved edit, so that the edit is
    // from now on compared with what the store holds.
    object->committedValueToWrite(a->index()) = stored;
    if (changes.contains(a->name())) continue;
    ManagedObject::Slot& s = object->slot(a->index());
    // Equal values are left alone, which spares the entity class will/did-change calls for a value
    // that stays the same.
    if (s.value.metaType() == stored.metaType() && s.value == stored &&
        s.value.isValid() == stored.isValid())
      continue;
    object->willChangeValueForKey(a->name());
    s.value = stored;
    object->didChangeValueForKey(a->name());
  }
  for (const RelationshipDescription* r : object->entity()->relationships()) {
    if (changes.contains(r->name())) continue;
    ManagedObject::Slot& s = object->slot(r->index());
    // An emptied slot counts as not loaded, so the relationship is read again on its next access.
    // Relationships with unsaved changes were skipped above and keep them.
    s.clear();
  }
  object->awakeFromSnapshotEvents(ManagedObject::SnapshotEventRefresh);
  ++m_changeCount;
  m_pendingInfo.refreshed.insert(object);
  scheduleProcessing();
}

}  // namespace kvp
